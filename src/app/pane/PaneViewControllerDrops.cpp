/*
 * Turns drags over the file table into copy or move proposals, carries out drops, supplies the
 * data for drags that start here, and opens the preview window for the chosen files. A drop goes
 * through two calls: one proposes an action while the drag hovers, the other works out files,
 * target and action again on release and hands them to the delegate. Nothing is kept between the
 * two, so the modifiers passed with the drop decide.
 */
#include "app/pane/PaneViewController.h"

#include "app/pane/FileTableModel.h"
#include "app/pane/PaneDrop.h"
#include "app/pane/PreviewWindow.h"

#include <QMimeData>

namespace varomel::app {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// Ctrl copies and Shift moves, as on Linux desktops; anything else leaves it to the volumes.
PaneDrop::Intent intentOf(Qt::KeyboardModifiers modifiers) {
    // Other modifier bits, such as the keypad's, are masked off first. Ctrl and Shift held
    // together equal neither key alone and give none.
    const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::ControlModifier) return PaneDrop::Intent::copy;
    if (held == Qt::ShiftModifier) return PaneDrop::Intent::move;
    return PaneDrop::Intent::none;
}

std::vector<Path> draggedFiles(const QMimeData* data) {
    if (!data || !data->hasFormat(kUriList)) return {};
    const QByteArray list = data->data(kUriList);
    return PaneDrop::filesFromUriList(std::string_view(list.constData(), static_cast<size_t>(list.size())));
}

}  // namespace

// A folder row or the parent row takes the drop itself. A file row, or a row outside the list such
// as -1, stands for the pane's own folder.
Path PaneViewController::dropDestination(int row) const {
    if (row >= 0 && row < model_->count() && (model_->item(row).isDirectory || model_->item(row).isParentLink))
        return model_->item(row).url();
    return directory();
}

std::optional<FileTableViewDelegate::DropProposal> PaneViewController::fileTableValidateDrop(
    const QMimeData* data, int row, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers) {
    const auto files = draggedFiles(data);
    const Path destination = dropDestination(row);
    const auto operation = PaneDrop::validate(files, destination, intentOf(modifiers), allowed.testFlag(Qt::CopyAction),
                                              allowed.testFlag(Qt::MoveAction));
    if (operation == PaneDrop::Operation::refuse) return std::nullopt;
    // Row -1 stands for the whole pane: over a file in row 3 the target is the pane's folder, so
    // the proposal carries -1 and not 3.
    const bool ontoRow = destination.native() != directory().native() && row >= 0;
    return DropProposal{operation == PaneDrop::Operation::move ? Qt::MoveAction : Qt::CopyAction, ontoRow ? row : -1};
}

bool PaneViewController::fileTableAcceptDrop(const QMimeData* data, int row, Qt::DropActions allowed,
                                             Qt::KeyboardModifiers modifiers) {
    const auto files = draggedFiles(data);
    if (files.empty()) return false;
    const Path destination = dropDestination(row);
    const auto operation = PaneDrop::operation(files, destination, intentOf(modifiers), allowed.testFlag(Qt::CopyAction),
                                               allowed.testFlag(Qt::MoveAction));
    if (operation == PaneDrop::Operation::refuse) return false;
    if (delegate_) delegate_->acceptDrop(this, files, destination, operation == PaneDrop::Operation::move);
    return true;
}

QMimeData* PaneViewController::fileTableDragData() {
    std::vector<Path> files;
    for (const auto& item : selectedItems()) files.push_back(item.url());
    if (files.empty()) return nullptr;
    // Created without a parent, so the caller owns it. The null returned above means there is
    // nothing to drag.
    auto* data = new QMimeData;
    data->setData(kUriList, QByteArray::fromStdString(PaneDrop::uriListFor(files)));
    return data;
}

void PaneViewController::fileTableDragEnded(Qt::DropAction action) {
    // Items moved elsewhere leave this folder.
    if (action == Qt::MoveAction) reload(true);
}

// ---- preview

std::vector<FileItem> PaneViewController::previewItems() const {
    auto items = selectedItems();
    if (!items.empty()) return items;
    // With nothing selected, the row under the cursor is previewed, except the parent row, which
    // selectedItems leaves out as well.
    if (auto focused = focusedItem(); focused && !focused->isParentLink) return {*focused};
    return {};
}

void PaneViewController::toggleQuickLook() {
    if (auto* shown = PreviewWindow::existing(); shown && shown->isVisible()) {
        shown->hide();
        return;
    }
    const auto items = previewItems();
    if (items.empty()) return;
    PreviewWindow* preview = PreviewWindow::shared(window());
    // The window is shared, so it is told which table its keys belong to each time it opens.
    preview->setController(tableView_);
    preview->showItems(items);
    preview->show();
    preview->raise();
}

}  // namespace varomel::app
