/*
 * Presents a folder breakdown's entries as a four-column table: a Qt model turns them into texts,
 * icons and colours, a delegate paints shares as bars, and a view routes keys to its owner. The
 * model holds only pointers to the caller's rows and report; setRows swaps them and tells Qt
 * whether the table changed in place or starts again. Painting then pulls its values through data,
 * which gets texts from display and toolTip and hands shares to the delegate through ShareRole.
 * Keys meet handleKey first, and what it declines falls back to the table's own handling.
 */
#include "app/pane/BreakdownTable.h"

#include "app/kit/PlainText.h"
#include "app/pane/FileListCells.h"
#include "app/pane/FolderBreakdownView.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace varomel::app {

namespace {

using FolderBreakdown::Entry;
using Column = FolderBreakdownView::Column;


// Numbers follow the interface language, as the file list's do.
QLocale interfaceLocale() { return QLocale(qs(L10n::bundle()->language())); }
QString grouped(std::int64_t value) { return interfaceLocale().toString(static_cast<qlonglong>(value)); }

// A column's place here is its section number in Qt, so reordering this list reorders the table.
constexpr Column columns[] = {Column::name, Column::size, Column::share, Column::files};
// Must equal the length of the list above: the bounds checks rely on it before they index the
// list.
constexpr int columnTotal = 4;

// What a row stands for to the file list's icon cache.
FileItem asItem(const Entry& entry) {
    FileItem item;
    item.setUrl(entry.url);
    item.name = entry.name;
    item.isDirectory = entry.isDirectory;
    item.isPackage = entry.isPackage;
    item.isSymbolicLink = entry.isSymbolicLink;
    item.isHidden = entry.isHidden;
    return item;
}

}  // namespace

// ---- BreakdownTableModel

QString BreakdownTableModel::identifier(int column) {
    if (column < 0 || column >= columnTotal) return {};
    return QStringLiteral("breakdown.") + QLatin1String(FolderBreakdownView::toRaw(columns[column]));
}

BreakdownTableModel::BreakdownTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Going from 5 rows to 5 changes the table in place; 5 to 6, or 0 to 0, resets it. No persistent
// index is moved here, so a selection keeps its row number rather than its entry.
void BreakdownTableModel::setRows(const std::vector<Entry>* rows, const std::optional<FolderBreakdown::Report>* report) {
    const int count = rows ? static_cast<int>(rows->size()) : 0;
    if (count == shownRows_ && count > 0) {
        // Measuring changes sizes and order, never the set of rows: change them in place.
        Q_EMIT layoutAboutToBeChanged();
        rows_ = rows;
        report_ = report;
        Q_EMIT layoutChanged();
        // The layout signals announce a new order only; this one makes the views read the changed
        // values again.
        Q_EMIT dataChanged(index(0, 0), index(count - 1, columnTotal - 1));
        return;
    }
    beginResetModel();
    rows_ = rows;
    report_ = report;
    shownRows_ = count;
    endResetModel();
}

// Answers with the count last announced to Qt, not the vector's present size. A valid parent has
// no rows, because the table is flat.
int BreakdownTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int BreakdownTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnTotal; }

// The report can be absent in two ways, as a null pointer or an empty optional; both give 0, as
// does a total of 0, which avoids dividing by it. An entry of 250 bytes in a total of 1000 gives
// 0.25.
double BreakdownTableModel::share(const Entry& entry) const {
    if (!report_ || !*report_) return 0;
    const std::int64_t total = (*report_)->totalBytes();
    return total > 0 ? static_cast<double>(entry.size.bytes) / static_cast<double>(total) : 0;
}

// Indexes the column list unchecked, so the caller must have checked the column, as data does. The
// ellipsis marks sizes and file counts that may still grow.
QVariant BreakdownTableModel::display(const Entry& entry, int column) const {
    const QString unfinished = entry.isComplete ? QString() : QStringLiteral("…");
    switch (columns[column]) {
    case Column::name: return qs(DisplayText::visibleName(entry.name));
    case Column::size:
        // The order matters: an entry that is both a link and another volume reads as a link.
        if (entry.isSymbolicLink) return qs(L("Link"));
        if (entry.isOtherVolume) return qs(L("Volume"));
        return qs(DisplayText::byteCount(entry.size.bytes)) + unfinished;
    case Column::share: return ShareCell::percentText(share(entry));
    case Column::files:
        if (!entry.isDirectory || entry.isOtherVolume) return QString();
        return grouped(entry.size.files) + unfinished;
    }
    return {};
}

QVariant BreakdownTableModel::toolTip(const Entry& entry, int column) const {
    switch (columns[column]) {
    case Column::name: return qs(DisplayText::displayPath(entry.url.native()));
    case Column::size:
        if (entry.isSymbolicLink) return {};
        if (entry.isOtherVolume) return qs(L("Another volume is mounted here; its contents aren’t counted."));
        return qs(L("%@ bytes", grouped(entry.size.bytes).toStdString()));
    case Column::share: return {};
    case Column::files:
        if (!entry.isDirectory) return {};
        // Each count chooses its own noun form, so the two are counted apart and joined.
        return qs(L("%@, %@||files and folders", L("%@ files", grouped(entry.size.files).toStdString()),
                    L("%@ folders", grouped(entry.size.folders).toStdString())));
    }
    return {};
}

QVariant BreakdownTableModel::data(const QModelIndex& index, int role) const {
    // Checks both the announced count and the vector's real size, so a vector that has become
    // shorter gives empty cells instead of a read past its end.
    if (!index.isValid() || !rows_ || index.row() >= shownRows_ || index.row() >= static_cast<int>(rows_->size()) ||
        index.column() >= columnTotal)
        return {};
    const Entry& entry = (*rows_)[static_cast<size_t>(index.row())];
    const Column column = columns[index.column()];
    switch (role) {
    case Qt::DisplayRole: return display(entry, index.column());
    case Qt::ToolTipRole: {
        QVariant tip = toolTip(entry, index.column());
        // An empty text becomes an invalid value, which Qt takes as having no tooltip.
        return tip.toString().isEmpty() ? QVariant() : tip;
    }
    case Qt::DecorationRole: {
        if (column != Column::name) return {};
        const FileItem item = asItem(entry);
        return entry.isHidden ? IconCache::fadedIcon(item) : IconCache::icon(item);
    }
    case Qt::ForegroundRole:
        if (entry.isHidden || !entry.isComplete)
            return QBrush(QApplication::palette().color(QPalette::PlaceholderText));
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((column == Column::name ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case ShareRole: return share(entry);
    case CompleteRole: return entry.isComplete;
    default: return {};
    }
}

QVariant BreakdownTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnTotal) return {};
    const Column column = columns[section];
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Column::name: return qs(L("Name"));
        case Column::size: return qs(L("Size"));
        case Column::share: return qs(L("Share"));
        case Column::files: return qs(L("Files"));
        }
        return {};
    case Qt::TextAlignmentRole: {
        // Share's heading sits at the leading edge because ShareCell starts its bar there,
        // although the column's cells report right alignment.
        const bool leading = column == Column::name || column == Column::share;
        return QVariant::fromValue((leading ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    // Names start A to Z; sizes, shares and counts start with the largest.
    case Qt::InitialSortOrderRole: return column == Column::name ? Qt::AscendingOrder : Qt::DescendingOrder;
    default: return {};
    }
}

Qt::ItemFlags BreakdownTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- ShareCell

QString ShareCell::percentText(double share) {
    // In the interface language's digits, decimal sign and percent sign, as the sizes beside it.
    const QLocale locale = interfaceLocale();
    const auto percent = [&](double value, int decimals) { return locale.toString(value, 'f', decimals) + locale.percent(); };
    const double p = share * 100;
    // Only an exact 0 prints as zero; the next line catches tiny shares, so 0.0005 (p = 0.05)
    // shows as less than 0.1 percent. A share of 0.042 gets one decimal, 4.2.
    if (p == 0) return percent(0, 0);
    if (p < 0.1) return QLatin1Char('<') + percent(0.1, 1);
    if (p < 10) return percent(p, 1);
    // Rounding first settles halves before the locale formats the number: 12.5 becomes 13.
    return percent(static_cast<double>(std::lround(p)), 0);
}

std::optional<QRectF> ShareCell::barRect(const QRectF& bounds, double share, bool rightToLeft) {
    // Written as a negation so that NaN gives no bar either.
    if (!(share > 0)) return std::nullopt;
    // On a track 100 wide, a share of 0.5 gives 50, 0.004 rounds to 0 and is raised to 2, and 1.2
    // is cut to 100. The outer minimum wins, so a track narrower than 2 is filled, never overrun.
    const double width = std::min(bounds.width(), std::max(2.0, std::round(bounds.width() * share)));
    const double x = rightToLeft ? bounds.width() - width : 0;
    return QRectF(bounds.x() + x, bounds.y(), width, bounds.height());
}

void ShareCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // This also fills in the model's text, the same percentage that is drawn further down; unless
    // cleared, it would appear twice.
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The background alone: selection and alternating rows.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const double share = index.data(BreakdownTableModel::ShareRole).toDouble();
    const bool complete = index.data(BreakdownTableModel::CompleteRole).toBool();
    const Qt::LayoutDirection direction = opt.direction;
    const bool rightToLeft = direction == Qt::RightToLeft;
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;

    // Laid out left to right, then mirrored: bar from the leading edge, 38 points of percentage at
    // the trailing edge.
    const QRect cell = opt.rect;
    const int labelWidth = 38;
    // QRect's right edge is the last pixel inside. In a cell from 0 to 199 the label covers 160 to
    // 197, leaving 2 pixels free.
    QRect label(cell.right() - 2 - labelWidth + 1, cell.top(), labelWidth, cell.height());
    // In that same cell the track covers 2 to 153, 6 pixels short of the label. A cell too narrow
    // for both gets width 0, and the track is not drawn.
    QRect track(cell.left() + 2, cell.top() + (cell.height() - 8) / 2, std::max(0, label.left() - 6 - (cell.left() + 2)), 8);
    // Mirrors within the cell: under right to left the label at 160 moves to 2 and the track at 2
    // moves to 46.
    label = QStyle::visualRect(direction, cell, label);
    track = QStyle::visualRect(direction, cell, track);

    // Paired with the restore at the end, so that the font, pen and antialiasing set here don't
    // leak into the cells painted next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // On a selected row the bar takes the selection's text colour, so it never vanishes into the
    // selection's background.
    QColor trackColor = selected ? opt.palette.color(group, QPalette::HighlightedText) : opt.palette.color(group, QPalette::Text);
    trackColor.setAlphaF(0.12f);
    // Unselected bars read the active group even in an inactive window, so they keep their colour
    // when the window loses focus.
    QColor barColor = selected ? opt.palette.color(group, QPalette::HighlightedText) : opt.palette.color(QPalette::Active, QPalette::Highlight);
    if (!complete) barColor.setAlphaF(0.45f);
    if (track.width() > 0) {
        QPainterPath trackPath;
        trackPath.addRoundedRect(QRectF(track), 2, 2);
        painter->fillPath(trackPath, trackColor);
        // The track is already mirrored, but its bar still has to be told which end to grow from.
        if (auto bar = barRect(QRectF(track), share, rightToLeft)) {
            QPainterPath barPath;
            barPath.addRoundedRect(*bar, 2, 2);
            painter->fillPath(barPath, barColor);
        }
    }

    QFont font = opt.font;
    // A font sized in pixels reports a point size of -1 and is left as it is; the test also keeps
    // the reduced size above 0.
    if (font.pointSizeF() > 1) font.setPointSizeF(font.pointSizeF() - 1);
    painter->setFont(font);
    painter->setPen(selected ? opt.palette.color(group, QPalette::HighlightedText)
                             : opt.palette.color(group, QPalette::PlaceholderText));
    // The alignment is resolved for the direction here, and AlignAbsolute stops Qt from flipping
    // it a second time.
    QTextOption layout(QStyle::visualAlignment(direction, Qt::AlignRight | Qt::AlignVCenter) | Qt::AlignAbsolute);
    // Keeps the digits and signs in the same order under right to left.
    layout.setTextDirection(Qt::LeftToRight);
    layout.setWrapMode(QTextOption::NoWrap);
    painter->drawText(QRectF(label), ShareCell::percentText(share), layout);
    painter->restore();
}

// ---- BreakdownTableView

BreakdownTableView::BreakdownTableView(QWidget* parent) : QTableView(parent) {
    ListTable::configure(this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// True means the key is used up and must not reach the base class. Without an owner every key is
// declined.
bool BreakdownTableView::handleKey(QKeyEvent* event) {
    if (!owner_) return false;
    const Qt::KeyboardModifiers held = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Return: owner_->openSelected(); return true;
    case Qt::Key_Enter:
        // Keypad Enter only on its own; with a modifier it is the table's.
        if (held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        owner_->openSelected();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Shift-Tab switches too (Qt reports it as Backtab with Shift held); Ctrl-Tab and the like don't.
        if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        // Used up even without a delegate, so Tab doesn't move the focus in that case either.
        if (owner_->delegate()) owner_->delegate()->breakdownRequestsSwitchPane(owner_);
        return true;
    case Qt::Key_Escape:
        if (owner_->delegate()) owner_->delegate()->closeBreakdown();
        return true;
    default: return false;
    }
}

bool BreakdownTableView::event(QEvent* event) {
    // Tab and Shift-Tab go to the other pane rather than along the window's focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Has to happen here: QWidget::event moves the focus on Tab before keyPressEvent would see
        // it. Other keys take the usual way to keyPressEvent.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && handleKey(key)) return true;
    }
    return QTableView::event(event);
}

void BreakdownTableView::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event)) return;
    QTableView::keyPressEvent(event);
}

void BreakdownTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (owner_ && owner_->delegate()) owner_->delegate()->breakdownDidBecomeFirstResponder(owner_);
}

// Letters typed within Qt's keyboard input interval add up to one prefix: "d" then "o" looks for
// "do", but after a longer pause for "o" alone. The search starts at the top each time and takes
// the first match in display order; without a match the selection stays.
void BreakdownTableView::keyboardSearch(const QString& search) {
    if (!owner_ || search.isEmpty() || !model()) {
        QTableView::keyboardSearch(search);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastTypedAt_ > QApplication::keyboardInputInterval()) typed_.clear();
    lastTypedAt_ = now;
    typed_ += search;
    const auto& rows = owner_->rows();
    // The row number found in the owner's list is used as the model's row, so both must be in the
    // same order. The second limit keeps it within the rows the model has announced.
    for (int row = 0; row < static_cast<int>(rows.size()) && row < model()->rowCount(); ++row) {
        // The name as stored, so what the user types meets the name itself.
        if (qs(rows[static_cast<size_t>(row)].name).startsWith(typed_, Qt::CaseInsensitive)) {
            const QModelIndex target = model()->index(row, 0);
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollTo(target);
            return;
        }
    }
}

}  // namespace varomel::app
