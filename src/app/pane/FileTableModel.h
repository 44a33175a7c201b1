#pragma once

#include "core/listing/FileSorter.h"
#include "core/model/FileItem.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <vector>

namespace varomel::app {

// The rows of a pane's file list as Qt sees them. It holds no copies of the items: row i is
// either the ".." row or an index into the listing the pane owns, and every text, tooltip and
// icon is made when Qt asks for it (only rows in sight are asked), so a folder of 100,000 files
// costs an index per row.
class FileTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FileTableModel(QObject* parent = nullptr);

    // Shows `order` (indexes into `items`), after the ".." row when one is given. The listing and
    // the sizes must stay alive and unchanged until the next call.
    void setRows(const std::vector<FileItem>* items, std::optional<FileItem> parentRow,
                 std::vector<std::uint32_t> order, const FileSorter::FolderSizes* folderSizes);
    // Cells of the size column again (after folder sizes were measured).
    void refreshSizes();
    // Every cell of the row that shows item `listingIndex` again, if a row shows it.
    void refreshItem(std::uint32_t listingIndex);

    int count() const { return static_cast<int>(order_.size()) + (parentRow_ ? 1 : 0); }
    const FileItem& item(int row) const {
        if (parentRow_) {
            if (row == 0) return *parentRow_;
            --row;
        }
        return (*items_)[order_[static_cast<size_t>(row)]];
    }
    bool hasParentRow() const { return parentRow_.has_value(); }
    // Where a row's item stands in the listing the rows were made from; none for "..".
    std::optional<std::uint32_t> listingIndex(int row) const {
        if (parentRow_) {
            if (row == 0) return std::nullopt;
            --row;
        }
        return order_[static_cast<size_t>(row)];
    }

    // The text that typing a name matches for a row: its visible name; none for "..".
    std::optional<QString> typeSelectString(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant display(const FileItem& item, int column) const;
    QVariant toolTip(const FileItem& item, int column) const;
    std::optional<std::int64_t> shownSize(const FileItem& item) const;

    const std::vector<FileItem>* items_ = nullptr;
    std::optional<FileItem> parentRow_;
    std::vector<std::uint32_t> order_;
    const FileSorter::FolderSizes* folderSizes_ = nullptr;
};

}  // namespace varomel::app
