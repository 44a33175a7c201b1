#include "app/pane/FileListCells.h"

#include "app/platform/FileIcons.h"
#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"

#include <QApplication>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QTableView>
#include <QTextOption>

#include <unordered_map>

namespace varomel::app {

// ---- ColumnID

SortColumn ColumnID::at(int column) { return allSortColumns.at(static_cast<size_t>(column)); }

int ColumnID::indexOf(SortColumn column) { return static_cast<int>(column); }

// ---- DateText

namespace DateText {

namespace {

// Dates read as the interface language writes them.
QLocale interfaceLocale() { return QLocale(QString::fromStdString(L10n::bundle()->language())); }

QDateTime local(const Date& date) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

}  // namespace

QString shortText(const std::optional<Date>& date, const Date& now) {
    if (!date) return {};
    QLocale locale = interfaceLocale();
    QDateTime when = local(*date);
    QDate today = local(now).date();
    QString time = locale.toString(when.time(), QLocale::ShortFormat);
    if (when.date() == today) return time;
    if (when.date() == today.addDays(-1)) return QString::fromStdString(L("Yesterday %@", time.toStdString()));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

QString shortText(const std::optional<Date>& date) { return shortText(date, std::chrono::system_clock::now()); }

int widestShortText(const QFontMetrics& metrics) {
    const auto at = [](int month, int day, int hour) {
        const QDateTime when(QDate(2026, month, day), QTime(hour, 58), Qt::LocalTime);
        return Date(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
    };
    const Date now = at(12, 29, 12);
    int widest = 0;
    // Two-digit days and months, morning and evening: the longest forms of a date and a time.
    for (const Date& date : {at(12, 28, 10), at(12, 28, 22), at(11, 28, 10), at(11, 28, 22)})
        widest = std::max(widest, metrics.horizontalAdvance(shortText(date, now)));
    return widest;
}

QString full(const std::optional<Date>& date) {
    if (!date) return {};
    QLocale locale = interfaceLocale();
    QDateTime when = local(*date);
    return locale.toString(when.date(), QLocale::LongFormat) + QStringLiteral(", ") +
           locale.toString(when.time(), locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed());
}

}  // namespace DateText

// ---- ColumnWidths

namespace {
constexpr int textMargin = 5;
}  // namespace

int ColumnWidths::least(SortColumn column, const QTableView* table) {
    const QFontMetrics metrics = table->fontMetrics();
    const QHeaderView* header = table->horizontalHeader();
    const QVariant title = table->model() ? table->model()->headerData(ColumnID::indexOf(column), Qt::Horizontal)
                                          : QVariant();
    // The title, with room for the sort indicator and the header's own margins.
    const int titled = header->fontMetrics().horizontalAdvance(title.toString()) + 28;
    int content = 0;
    switch (column) {
    case SortColumn::size: {
        const std::string language = L10n::bundle()->language();
        for (const QString& text : {QString::fromStdString(L("Up")), QString::fromStdString(L("Folder")),
                                    QString::fromStdString(DisplayText::compactSize(888888, language)),
                                    QString::fromStdString(DisplayText::compactSize(1022976000, language)),
                                    QString::fromStdString(DisplayText::compactSize(1047527424000, language))})
            content = std::max(content, metrics.horizontalAdvance(text));
        break;
    }
    case SortColumn::date: content = DateText::widestShortText(metrics); break;
    case SortColumn::name:
    case SortColumn::kind: return 44;
    }
    // The cell keeps a margin on each side of its text, and the style a little more around it.
    return std::max(titled, content + 2 * textMargin + 8);
}

std::array<int, 4> ColumnWidths::fitted(int room, const std::array<int, 4>& chosen, const std::array<int, 4>& least,
                                        bool kindShown) {
    std::array<int, 4> widths = chosen;
    for (int column : {1, 2}) widths[column] = std::max(widths[column], least[column]);
    if (!kindShown) widths[3] = 0;
    const auto name = [&] { return room - widths[1] - widths[2] - widths[3]; };
    // What a column gives back, at most down to `floor`, to bring the Name column up to `wanted`.
    const auto giveBack = [&](int column, int floor, int wanted) {
        const int short_ = wanted - name();
        if (short_ > 0 && widths[column] > floor) widths[column] -= std::min(short_, widths[column] - floor);
    };
    const int nameWanted = 120;
    for (int column : {1, 2}) giveBack(column, least[column], nameWanted);
    if (kindShown) {
        giveBack(3, std::min(roomy, chosen[3]), nameWanted);
        giveBack(3, 0, roomy);
        // A sliver of a kind shows nothing but its ellipsis: the Name column has it instead.
        if (widths[3] < least[3]) widths[3] = 0;
    }
    widths[0] = std::max(0, name());
    return widths;
}

// ---- IconCache

namespace IconCache {

namespace {

int& lookupCount() {
    static int count = 0;
    return count;
}

std::unordered_map<std::string, QIcon>& byExtension() {
    static std::unordered_map<std::string, QIcon> map;
    return map;
}

QCache<QString, QIcon>& byPath() {
    static QCache<QString, QIcon> cache(4096);
    return cache;
}

QHash<qint64, QIcon>& faded() {
    static QHash<qint64, QIcon> map;
    return map;
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

QIcon iconByPath(const FileItem& item) {
    ++lookupCount();
    if (item.isSymbolicLink) return FileIcons::link(item.isDirectory);
    if (item.isDirectory) return FileIcons::folder();
    return FileIcons::forFileName(QString::fromStdString(item.name));
}

}  // namespace

QIcon icon(const FileItem& item) {
    if (item.isParentLink) return FileIcons::folder();
    std::string extension = lowered(item.typeExtension());
    if (!item.isDirectory && !item.isPackage && !item.isSymbolicLink && !extension.empty()) {
        auto& map = byExtension();
        auto it = map.find(extension);
        if (it == map.end()) {
            ++lookupCount();
            it = map.emplace(extension, FileIcons::forExtension(QString::fromStdString(extension))).first;
        }
        return it->second;
    }
    const QString key = QString::fromLocal8Bit(item.url.native().data(), qsizetype(item.url.native().size()));
    if (QIcon* cached = byPath().object(key)) return *cached;
    QIcon made = iconByPath(item);
    byPath().insert(key, new QIcon(made));
    return made;
}

QIcon fadedIcon(const FileItem& item) {
    QIcon plain = icon(item);
    auto& map = faded();
    auto it = map.find(plain.cacheKey());
    if (it == map.end()) it = map.insert(plain.cacheKey(), FileIcons::faded(plain, 0.55));
    return *it;
}

int lookups() { return lookupCount(); }

}  // namespace IconCache

// ---- ListTable

void ListTable::configure(QTableView* table) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTabKeyNavigation(false);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setAlternatingRowColors(true);
    table->setFrameShape(QFrame::NoFrame);
    auto* columns = table->horizontalHeader();
    columns->setHighlightSections(false);
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
}

// ---- FileCell

void FileCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The background: selection, alternating rows and the focus of the current row.
    QString text = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const Qt::LayoutDirection direction = opt.direction;
    const QRect cell = opt.rect.adjusted(2, 0, -2, 0);
    // Text keeps a wider margin than the icon: a size aligned to its trailing edge would otherwise
    // run into the date beside it ("12345 9:46").
    QRect textRect = opt.rect.adjusted(textMargin, 0, -textMargin, 0);
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
        QRect iconRect(cell.left(), cell.top() + (cell.height() - 16) / 2, 16, 16);
        iconRect = QStyle::visualRect(direction, cell, iconRect);
        icon.paint(painter, iconRect);
        textRect.setLeft(cell.left() + 16 + 4);
        textRect = QStyle::visualRect(direction, opt.rect, textRect);
    }

    QColor color;
    if (opt.state & QStyle::State_Selected) {
        color = opt.palette.color(opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
                                  QPalette::HighlightedText);
    } else {
        QVariant foreground = index.data(Qt::ForegroundRole);
        color = foreground.isValid() ? qvariant_cast<QBrush>(foreground).color() : opt.palette.color(QPalette::Text);
    }
    painter->save();
    painter->setPen(color);
    painter->setFont(opt.font);
    // Names run left to right even in a right-to-left interface, so "שלום.txt" keeps its extension
    // at its end; the alignment was mirrored above.
    painter->setLayoutDirection(Qt::LeftToRight);
    // A left-to-right mark first: Qt takes a paragraph's direction from its first strong letter, so
    // a Hebrew name would otherwise run right to left and put its extension in front.
    const QString cut = atWordEnd_ ? elidedAtWordEnd(text, opt.fontMetrics, textRect.width())
                                   : opt.fontMetrics.elidedText(text, elide_, textRect.width());
    // A mark after each slash too: the parts of a path ("תיקייה/קובץ") keep their order, where
    // a slash between two right-to-left words would join them into one run, read the other way.
    QString shown = QChar(0x200E) + cut;
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200E"));
    QTextOption layout(QStyle::visualAlignment(direction, opt.displayAlignment) | Qt::AlignAbsolute);
    layout.setTextDirection(Qt::LeftToRight);
    layout.setWrapMode(QTextOption::NoWrap);
    painter->drawText(QRectF(textRect), shown, layout);
    painter->restore();
}

QSize FileCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width() + 2 * textMargin, size.height()};
}

}  // namespace varomel::app

namespace varomel::app {

QString FileCell::elidedAtWordEnd(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    for (qsizetype end = text.lastIndexOf(QLatin1Char(' ')); end > 0; end = text.lastIndexOf(QLatin1Char(' '), end - 1)) {
        const QString kept = text.left(end).trimmed() + ellipsis;
        if (metrics.horizontalAdvance(kept) <= width) return kept;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

}  // namespace varomel::app
