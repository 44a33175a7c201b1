#pragma once

#include <QAbstractTableModel>
#include <QIcon>

namespace varomel::app {

class SyncModel;

// The rows of the Sync Folders window: a tick (or a warning for a conflict), the action, the
// item's path and what each side holds there. A tick writes back to the model. Dates stay times
// in the rows and are written out only when a cell is drawn.
class SyncTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { tick, action, item, leftSide, rightSide, columnCount_ };

    explicit SyncTableModel(SyncModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The symbol of an action, drawn in its colour: a plus in a circle, two turning arrows, a
    // bin, a warning triangle.
    enum class Symbol { add, update, trash, conflict };
    static QIcon symbol(Symbol which);

private:
    SyncModel* model_;
};

}  // namespace varomel::app
