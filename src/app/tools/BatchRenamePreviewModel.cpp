/*
 * Shows the batch rename plan as a table of current name, new name and status. It keeps no rows of
 * its own: each cell is read from the BatchRenameModel when a view asks, and that model's
 * rowsChanged signal resets the table so that views ask again. The status of an entry decides the
 * text, tooltip and colour of its last column.
 */
#include "app/tools/BatchRenamePreviewModel.h"

#include "app/tools/BatchRenameModel.h"
#include "app/tools/ToolColors.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QPalette>

namespace varomel::app {

BatchRenamePreviewModel::BatchRenamePreviewModel(BatchRenameModel* model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {
    // A full reset, as a new plan can change every row at once; attached views lose their
    // selection with it.
    connect(model_, &BatchRenameModel::rowsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

// The table is flat: a valid parent is a cell, and cells have no children.
int BatchRenamePreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_->rows().size());
}

int BatchRenamePreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant BatchRenamePreviewModel::data(const QModelIndex& index, int role) const {
    // An index kept from a longer plan is answered with nothing: row 4 is out of range once only 3
    // rows are left.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& entry = model_->rows()[static_cast<std::size_t>(index.row())];
    const auto* invalid = std::get_if<BatchRenameEntry::Invalid>(&entry.status);
    const auto* conflict = std::get_if<BatchRenameEntry::Conflict>(&entry.status);
    // Invalid and conflicting entries carry a reason. When this is null, `ok` separates a real
    // rename from an unchanged name.
    const std::string* reason = invalid ? &invalid->reason : conflict ? &conflict->reason : nullptr;
    const bool ok = std::holds_alternative<BatchRenameEntry::Ok>(entry.status);

    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case currentName:
            return QString::fromStdString(DisplayText::visibleName(entry.source.filename().native()));
        case newName:
            return QString::fromStdString(DisplayText::visibleName(entry.newName));
        case status:
            if (reason) {
                // A reason may be the end of a sentence ("the name is longer than 255 bytes.").
                QString shown = QString::fromStdString(DisplayText::visibleText(*reason));
                // "the name is…" becomes "The name is…". The test for empty text is needed because
                // shown[0] must exist.
                if (!shown.isEmpty()) shown[0] = shown[0].toUpper();
                return shown;
            }
            return QString::fromStdString(ok ? L("OK") : L("Unchanged"));
        }
        return {};
    case Qt::ToolTipRole:
        if (index.column() == status && reason) return QString::fromStdString(DisplayText::visibleText(*reason));
        return {};
    case Qt::ForegroundRole:
        if (index.column() != status) return {};
        if (reason) return ToolColors::red();
        if (ok) return ToolColors::green();
        // Unchanged rows are greyed. The palette is read on each call, so a later change of theme
        // is picked up at the next repaint.
        return QApplication::palette().color(QPalette::PlaceholderText);
    }
    return {};
}

QVariant BatchRenamePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case currentName: return QString::fromStdString(L("Current Name"));
    case newName: return QString::fromStdString(L("New Name"));
    case status: return QString::fromStdString(L("Status"));
    }
    return {};
}

}  // namespace varomel::app
