#include "app/pane/FileListCells.h"

#include "app/pane/ListHeader.h"
#include "app/platform/FileIcons.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QTableView>
#include <QTextOption>

#include <algorithm>
#include <optional>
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

QString compactText(const std::optional<Date>& date, const Date& now) {
    if (!date) return {};
    QLocale locale = interfaceLocale();
    QDateTime when = local(*date);
    QDate today = local(now).date();
    if (when.date() == today) return locale.toString(when.time(), QLocale::ShortFormat);
    if (when.date() == today.addDays(-1)) return QString::fromStdString(L("Yesterday"));
    return locale.toString(when.date(), QLocale::ShortFormat);
}

QString compactText(const std::optional<Date>& date) { return compactText(date, std::chrono::system_clock::now()); }

namespace {

// The widest of `text`'s forms for the dates that make the longest ones: two-digit days and
// months, morning and evening, today, yesterday and earlier.
template <typename Text>
int widest(const QFontMetrics& metrics, Text text) {
    const auto at = [](int month, int day, int hour) {
        const QDateTime when(QDate(2026, month, day), QTime(hour, 58), Qt::LocalTime);
        return Date(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
    };
    const Date now = at(12, 29, 12);
    int most = 0;
    for (const Date& date : {at(12, 29, 10), at(12, 29, 11), at(12, 28, 10), at(12, 28, 22), at(11, 28, 10), at(11, 28, 22)})
        most = std::max(most, metrics.horizontalAdvance(text(date, now)));
    return most;
}

}  // namespace

int widestShortText(const QFontMetrics& metrics) {
    return widest(metrics, [](const Date& date, const Date& now) { return shortText(date, now); });
}

int widestCompactText(const QFontMetrics& metrics) {
    return widest(metrics, [](const Date& date, const Date& now) { return compactText(date, now); });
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
// The rows before and after a name whose names its cut keeps apart from it.
constexpr int nearbyRows = 40;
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
        // The widest a size gets in each of its units.
        for (const std::string& text : {L("Up"), L("Folder"), DisplayText::byteCount(888), DisplayText::byteCount(888'000),
                                        DisplayText::byteCount(88'800'000), DisplayText::byteCount(888'880'000'000),
                                        DisplayText::byteCount(888'880'000'000'000)})
            content = std::max(content, metrics.horizontalAdvance(QString::fromStdString(text)));
        break;
    }
    case SortColumn::date: content = DateText::widestShortText(metrics); break;
    case SortColumn::name:
    case SortColumn::kind: return 44;
    }
    // The cell keeps a margin on each side of its text, and the style a little more around it.
    return std::max(titled, content + 2 * textMargin + 8);
}

ColumnWidths::Needs ColumnWidths::needs(const QTableView* table) {
    Needs needs;
    for (int c = 1; c < ColumnID::count; ++c) needs.least[static_cast<std::size_t>(c)] = least(ColumnID::at(c), table);
    const QFontMetrics metrics = table->fontMetrics();
    // A narrow Date column's title is cut like any other; its dates are not.
    needs.compactDate = std::min(needs.least[2], DateText::widestCompactText(metrics) + 2 * textMargin + 8);
    needs.kind = metrics.horizontalAdvance(QStringLiteral("Folder")) + 2 * textMargin;
    needs.name = 12 * metrics.averageCharWidth() + 16 + 4 + 2 * textMargin;
    return needs;
}

std::array<int, 4> ColumnWidths::fitted(int room, const std::array<int, 4>& chosen, const Needs& needs, bool kindShown) {
    std::array<int, 4> widths = chosen;
    for (int column : {1, 2}) widths[column] = std::max(widths[column], needs.least[column]);
    if (!kindShown) widths[3] = 0;
    const auto name = [&] { return room - widths[1] - widths[2] - widths[3]; };
    // What a column gives back, at most down to `floor`, to bring the Name column up to its usable
    // width.
    const auto giveBack = [&](int column, int floor) {
        const int short_ = needs.name - name();
        if (short_ > 0 && widths[column] > floor) widths[column] -= std::min(short_, widths[column] - floor);
    };
    for (int column : {1, 2}) giveBack(column, needs.least[column]);
    if (kindShown) {
        giveBack(3, std::min(needs.kind, chosen[3]));
        // A kind narrower than that shows nothing but its ellipsis: the Name column has it all.
        if (name() < needs.name) widths[3] = 0;
    }
    giveBack(2, needs.compactDate);
    widths[0] = std::max(0, name());
    return widths;
}

int ColumnWidths::narrowestTable(const Needs& needs) { return needs.least[1] + needs.compactDate + needs.name; }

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
    const FlatPath path = item.url();
    const QString key = QString::fromLocal8Bit(path.native().data(), qsizetype(path.native().size()));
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
    table->setHorizontalHeader(new ListHeader(table));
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

namespace {

// Where a cell's text goes: beside its icon, if it has one, with a margin on either side.
QRect textArea(const QRect& cell, Qt::LayoutDirection direction, bool hasIcon) {
    // Text keeps a wider margin than the icon: a size aligned to its trailing edge would otherwise
    // run into the date beside it ("12345 9:46").
    QRect area = cell.adjusted(textMargin, 0, -textMargin, 0);
    if (!hasIcon) return area;
    area.setLeft(cell.left() + 2 + 16 + 4);
    return QStyle::visualRect(direction, cell, area);
}

// The cut with no escape of the full text ("‹\xFF›", "‹U+202E›") cut in half: what was left of
// one would read as other text, so a part of an escape at the edge of a cut goes with it. Every
// "‹" of a shown name opens an escape, its own "‹" included, so the escapes are found by it.
QString keepingEscapesWhole(const QString& full, const QString& cut) {
    const QChar opener(0x2039), closer(0x203A), ellipsis(0x2026);
    if (cut == full || !full.contains(opener)) return cut;
    struct Span {
        qsizetype begin, end;
    };
    std::vector<Span> escapes;
    for (qsizetype at = full.indexOf(opener); at >= 0; at = full.indexOf(opener, at + 1)) {
        const qsizetype close = full.indexOf(closer, at);
        if (close < 0) break;
        escapes.push_back({at, close + 1});
        at = close;
    }
    // Each part between the ellipses the cut put in is a piece of the full text, in order; the
    // last one its end.
    const QStringList parts = cut.split(ellipsis);
    QStringList kept;
    qsizetype from = 0;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const QString& part = parts[p];
        qsizetype at = p + 1 == parts.size() && p > 0 && full.endsWith(part) ? full.size() - part.size()
                       : p == 0 && full.startsWith(part)                   ? 0
                                                                            : full.indexOf(part, from);
        if (part.isEmpty() || at < 0) {
            kept << part;
            continue;
        }
        qsizetype begin = at, end = at + part.size();
        for (const Span& escape : escapes) {
            if (escape.begin < begin && begin < escape.end) begin = escape.end;
            if (escape.begin < end && end < escape.end) end = escape.begin;
        }
        kept << (end > begin ? full.mid(begin, end - begin) : QString());
        from = at + part.size();
    }
    QString out = kept.join(ellipsis);
    const QString twice = QString(ellipsis) + ellipsis;
    while (out.contains(twice) && !full.contains(twice)) out.replace(twice, QString(ellipsis));
    return out;
}

}  // namespace

QString FileCell::shownText(const QModelIndex& index, const QRect& cell, const QFontMetrics& metrics) const {
    const bool hasIcon = !qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).isNull();
    const int width = textArea(cell, Qt::LeftToRight, hasIcon).width();
    QString text = index.data(Qt::DisplayRole).toString();
    // Whether the text fits is what its cut says: a text with isolates around its time can measure
    // as fitting by its advance and still be cut by a point.
    QString cut = cutText(text, index, width, metrics);
    if (cut != text) {
        const QVariant compact = index.data(compactTextRole);
        if (compact.isValid()) {
            text = compact.toString();
            cut = cutText(text, index, width, metrics);
        }
    }
    return keepingEscapesWhole(text, cut);
}

QString FileCell::cutText(const QString& text, const QModelIndex& index, int width, const QFontMetrics& metrics) const {
    switch (cut_) {
    case Cut::atWordEnd: return elidedAtWordEnd(text, metrics, width);
    case Cut::nameAtWord: {
        // The names a page around it, where names that look alike stand side by side when sorted
        // by name; a listing of a million is never read whole for one cell.
        QStringList others;
        if (metrics.horizontalAdvance(text) > width && index.model()) {
            const int rows = index.model()->rowCount(index.parent());
            for (int row = std::max(0, index.row() - nearbyRows); row < std::min(rows, index.row() + nearbyRows + 1); ++row)
                if (row != index.row()) others << index.siblingAtRow(row).data(Qt::DisplayRole).toString();
        }
        return elidedNameAtWordEnd(text, metrics, width, others);
    }
    case Cut::elide: break;
    }
    return metrics.elidedText(text, elide_, width);
}

void FileCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The background: selection, alternating rows and the focus of the current row.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const Qt::LayoutDirection direction = opt.direction;
    const QRect cell = opt.rect.adjusted(2, 0, -2, 0);
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
        QRect iconRect(cell.left(), cell.top() + (cell.height() - 16) / 2, 16, 16);
        iconRect = QStyle::visualRect(direction, cell, iconRect);
        icon.paint(painter, iconRect);
    }
    const QRect textRect = textArea(opt.rect, direction, !icon.isNull());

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
    const QString cut = shownText(index, opt.rect, opt.fontMetrics);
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

namespace {

// A word of a name ends before a space, an underscore or a dot: "2026-11-30 Workshop" is cut
// after the date, never inside it.
bool separates(QChar c) { return c.isSpace() || c == QLatin1Char('_') || c == QLatin1Char('.'); }

// The extension a cut keeps after its ellipsis; a "dot" far from the end starts none.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.size() - dot <= 8 ? name.mid(dot) : QString();
}

// Where a name's stem is cut at a word's end to fit, or none.
std::optional<qsizetype> wordEnd(const QString& stem, const QString& extension, const QFontMetrics& metrics, int width) {
    const QString ellipsis(QChar(0x2026));
    for (qsizetype end = stem.size() - 1; end > 0; --end) {
        if (!separates(stem[end]) || separates(stem[end - 1])) continue;
        const int used = metrics.horizontalAdvance(stem.left(end) + ellipsis + extension);
        if (used > width) continue;
        // A first word alone in a wide cell hides more than the middle cut would.
        if (2 * used >= width) return end;
        break;
    }
    return std::nullopt;
}

// The name with the last word of its stem and its extension kept whole and as much of its start
// as fits before them: "Quarterly re…north.pdf". None for a stem of one word, or where not a
// letter of its start fits.
std::optional<QString> keepingStemEnd(const QString& stem, const QString& extension, const QFontMetrics& metrics,
                                      int width) {
    qsizetype last = stem.size();
    while (last > 0 && !separates(stem[last - 1])) --last;
    const QString tail = QString(QChar(0x2026)) + stem.mid(last) + extension;
    for (qsizetype head = last; head > 0; --head) {
        const QString kept = stem.left(head).trimmed() + tail;
        if (!stem.left(head).trimmed().isEmpty() && metrics.horizontalAdvance(kept) <= width) return kept;
    }
    return std::nullopt;
}

// Where even the last word does not fit: a third of the room for the stem's start, the rest for
// its end, and the extension: "Q…rth.pdf" beside "Q…uth.pdf". None where no letter of its end fits.
std::optional<QString> keepingMostOfTheEnd(const QString& stem, const QString& extension, const QFontMetrics& metrics,
                                           int width) {
    const int room = width - metrics.horizontalAdvance(QString(QChar(0x2026)) + extension);
    qsizetype head = 1;
    while (head < stem.size() && metrics.horizontalAdvance(stem.left(head + 1)) <= room / 3) ++head;
    const QString start = stem.left(head) + QChar(0x2026);
    std::optional<QString> kept;
    for (qsizetype tail = 1; head + tail < stem.size(); ++tail) {
        const QString candidate = start + stem.right(tail) + extension;
        if (metrics.horizontalAdvance(candidate) > width) break;
        kept = candidate;
    }
    return kept;
}

// The start's first letter, then the stem from where it differs from the names like it as far as
// fits, and the extension: "Q…part 1…pdf" beside "Q…part 2…pdf", where those names share their end
// too. The kept part starts at its word where that fits. None where no letter of the difference fits.
std::optional<QString> keepingTheDifference(const QString& stem, const QString& extension, const QFontMetrics& metrics,
                                            int width, qsizetype from) {
    const QChar ellipsis(0x2026);
    qsizetype word = from;
    while (word > 0 && !separates(stem[word - 1])) --word;
    for (const qsizetype begin : {word, from}) {
        const QString head = begin > 1 ? stem.left(1) + ellipsis : stem.left(begin);
        std::optional<QString> kept;
        for (qsizetype n = from - begin + 1; begin + n <= stem.size(); ++n) {
            const bool toTheEnd = begin + n == stem.size();
            const QString candidate = head + stem.mid(begin, n) + (toTheEnd ? QString() : QString(ellipsis)) + extension;
            if (metrics.horizontalAdvance(candidate) > width) break;
            // "part 1…", not "part 1 …".
            if (!toTheEnd && separates(stem[begin + n - 1]) && kept) continue;
            kept = candidate;
        }
        if (kept) return kept;
    }
    return std::nullopt;
}

// Whether a cut keeps a letter of the stem's part that differs from the names like it, which share
// its first `sameStart` and last `sameEnd` letters.
bool keepsTheDifference(const QString& cut, const QString& extension, qsizetype sameStart, qsizetype sameEnd) {
    const qsizetype dots = cut.indexOf(QChar(0x2026));
    if (dots < 0) return true;
    const qsizetype lastDots = cut.lastIndexOf(QChar(0x2026));
    const qsizetype tail = cut.size() - lastDots - 1 - extension.size();
    return dots > sameStart || tail > sameEnd || lastDots != dots;
}

}  // namespace

QString FileCell::elidedNameAtWordEnd(const QString& name, const QFontMetrics& metrics, int width,
                                      const QStringList& others) {
    if (metrics.horizontalAdvance(name) <= width) return name;
    const QString extension = extensionOf(name);
    const QString stem = name.left(name.size() - extension.size());
    const QChar ellipsis(0x2026);
    const auto end = wordEnd(stem, extension, metrics, width);
    const auto cutOf = [&](const QString& text, const QString& itsStem, std::optional<qsizetype> itsEnd) {
        return itsEnd ? itsStem.left(*itsEnd) + ellipsis + extension : metrics.elidedText(text, Qt::ElideMiddle, width);
    };
    const QString usual = cutOf(name, stem, end);
    // Numbered names (a series of photos, "report 1", "report 2") differ in their digits.
    bool alike = end && std::any_of(stem.begin() + *end, stem.end(), [](QChar c) { return c.isDigit(); });
    const QString start = usual.left(usual.indexOf(ellipsis));
    // The letters this stem shares with the names that would look the same, at its start and end.
    qsizetype sameStart = 0, sameEnd = 0;
    for (const QString& other : others) {
        if (other == name || !other.startsWith(start) || !other.endsWith(extension)) continue;
        // Alike where the usual cut of the other is the same as this one's.
        const QString otherStem = other.left(other.size() - extension.size());
        if (metrics.horizontalAdvance(other) <= width || cutOf(other, otherStem, wordEnd(otherStem, extension, metrics, width)) != usual)
            continue;
        alike = true;
        qsizetype a = 0, b = 0;
        while (a < stem.size() && a < otherStem.size() && stem[a] == otherStem[a]) ++a;
        while (b < stem.size() - a && b < otherStem.size() && stem[stem.size() - 1 - b] == otherStem[otherStem.size() - 1 - b]) ++b;
        sameStart = std::max(sameStart, a);
        sameEnd = std::max(sameEnd, b);
    }
    if (!alike) return usual;
    for (auto cut : {keepingStemEnd(stem, extension, metrics, width), keepingMostOfTheEnd(stem, extension, metrics, width)})
        if (cut && keepsTheDifference(*cut, extension, sameStart, sameEnd)) return *cut;
    if (sameStart < stem.size())
        if (auto cut = keepingTheDifference(stem, extension, metrics, width, sameStart)) return *cut;
    if (auto cut = keepingStemEnd(stem, extension, metrics, width)) return *cut;
    if (auto cut = keepingMostOfTheEnd(stem, extension, metrics, width)) return *cut;
    return usual;
}

}  // namespace varomel::app
