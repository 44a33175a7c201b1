/*
 * Answers a table view's questions about a pane's rows from a borrowed listing, a list of indexes
 * into it and an optional ".." row. setRows() swaps these sources together; after that data()
 * turns a cell into an item through item() and passes the text roles to display() and toolTip(),
 * which both take sizes from shownSize(). The refresh methods store nothing: they only tell the
 * view which cells to ask for again, so the new values must be in the listing or the size map
 * before the call.
 */
#include "app/pane/FileTableModel.h"

#include "app/kit/PlainText.h"
#include "app/pane/FileListCells.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/FileKind.h"

#include <QApplication>
#include <algorithm>
#include <QBrush>
#include <QLocale>
#include <QPalette>

namespace varomel::app {

namespace {


// Numbers follow the interface language, as the rest of the interface does.
QLocale interfaceLocale() { return QLocale(QString::fromStdString(L10n::bundle()->language())); }

}  // namespace

FileTableModel::FileTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileTableModel::setRows(const std::vector<FileItem>* items, std::optional<FileItem> parentRow,
                             std::vector<std::uint32_t> order, const FileSorter::FolderSizes* folderSizes) {
    // The four fields change inside one reset because count() and item() read them together: a
    // view asking halfway could pair the new order with the old listing. A reset also makes the
    // view drop its selection, so whoever calls this has to restore it.
    beginResetModel();
    items_ = items;
    parentRow_ = std::move(parentRow);
    order_ = std::move(order);
    folderSizes_ = folderSizes;
    endResetModel();
}

void FileTableModel::refreshSizes() {
    // An empty list has no last row: index(-1, 1) would be an invalid index in the signal.
    if (count() > 0) Q_EMIT dataChanged(index(0, 1), index(count() - 1, 1));
}

void FileTableModel::refreshItem(std::uint32_t listingIndex) {
    // A listing index is not a row number, so it is looked up in order_, one step per row at
    // worst. With a ".." row, an index found at position 4 is shown in row 5.
    auto at = std::find(order_.begin(), order_.end(), listingIndex);
    if (at == order_.end()) return;
    const int row = static_cast<int>(at - order_.begin()) + (parentRow_ ? 1 : 0);
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

std::optional<QString> FileTableModel::typeSelectString(int row) const {
    // item() does not check its row, so the range is checked before it is called.
    if (row < 0 || row >= count()) return std::nullopt;
    const FileItem& it = item(row);
    if (it.isParentLink) return std::nullopt;
    return qs(DisplayText::visibleName(it.name));
}

int FileTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int FileTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnID::count; }

std::optional<std::int64_t> FileTableModel::shownSize(const FileItem& item) const {
    // The item's own size comes first; a measured folder size is looked up by path only when there
    // is none. With neither, the result is empty, which differs from a size of 0.
    if (item.size) return item.size;
    if (folderSizes_) {
        auto it = folderSizes_->find(item.url());
        if (it != folderSizes_->end()) return it->second;
    }
    return std::nullopt;
}

QVariant FileTableModel::display(const FileItem& item, int column) const {
    switch (ColumnID::at(column)) {
    case SortColumn::name: return qs(DisplayText::visibleName(item.name));
    case SortColumn::size: {
        // Tested before the size, so ".." reads "Up" even if its item carries one.
        if (item.isParentLink) return qs(L("Up"));
        if (auto size = shownSize(item)) return qs(DisplayText::byteCount(*size));
        return item.isDirectory ? qs(L("Folder")) : QString();
    }
    case SortColumn::date: return DateText::shortText(item.modificationDate);
    case SortColumn::kind: return qs(FileKind::describe(item));
    }
    return QString();
}

QVariant FileTableModel::toolTip(const FileItem& item, int column) const {
    switch (ColumnID::at(column)) {
    case SortColumn::name:
        if (item.isParentLink) return {};
        return qs(DisplayText::displayPath(item.url().native()));
    case SortColumn::size:
        if (item.isParentLink) return {};
        if (auto size = shownSize(item)) {
            // The plain count, with its digits written as the interface language writes them.
            return qs(L("%@ bytes", interfaceLocale().toString(static_cast<qlonglong>(*size)).toStdString()));
        }
        return {};
    case SortColumn::date: return DateText::full(item.modificationDate);
    case SortColumn::kind: return {};
    }
    return {};
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const {
    // An index past the last row gets an empty answer, because item() would read outside order_.
    if (!index.isValid() || index.row() >= count() || index.column() >= ColumnID::count) return {};
    const FileItem& it = item(index.row());
    switch (role) {
    case Qt::DisplayRole: return display(it, index.column());
    case Qt::ToolTipRole: {
        QVariant tip = toolTip(it, index.column());
        // An empty string becomes an invalid QVariant, which means "no tooltip" to Qt.
        return tip.toString().isEmpty() ? QVariant() : tip;
    }
    case Qt::DecorationRole:
        if (index.column() != 0) return {};
        return it.isHidden ? IconCache::fadedIcon(it) : IconCache::icon(it);
    case Qt::ForegroundRole:
        if (it.isHidden) return QBrush(QApplication::palette().color(QPalette::PlaceholderText));
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            (ColumnID::at(index.column()) == SortColumn::size ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case FileCell::compactTextRole:
        // Only the date has a shorter form; for the other columns the empty answer says that there
        // is none.
        if (ColumnID::at(index.column()) == SortColumn::date) return DateText::compactText(it.modificationDate);
        return {};
    default: return {};
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnID::count) return {};
    const SortColumn column = ColumnID::at(section);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case SortColumn::name: return qs(L("Name"));
        case SortColumn::size: return qs(L("Size"));
        case SortColumn::date: return qs(L("Date Modified"));
        case SortColumn::kind: return qs(L("Kind"));
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((column == SortColumn::size ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // A first click on any header sorts it ascending; further clicks flip the direction.
    case Qt::InitialSortOrderRole: return Qt::AscendingOrder;
    default: return {};
    }
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // ".." is never dragged along with the items.
    if (index.row() < count() && item(index.row()).isParentLink) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

}  // namespace varomel::app
