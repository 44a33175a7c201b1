#pragma once

#include <QAbstractTableModel>

namespace varomel::app {

class BatchRenameModel;

// The preview table of the batch rename window: each item's current name, new name and status.
class BatchRenamePreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { currentName, newName, status, columnCount_ };

    explicit BatchRenamePreviewModel(BatchRenameModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    BatchRenameModel* model_;
};

}  // namespace varomel::app
