/*
 * Opens the batch rename window and ties its model, view and host together. show() closes a window
 * that is still open, builds the model and passes it to a new dialog, which becomes its parent.
 * shared() remembers the open window and is cleared when that window closes or is destroyed. When
 * a run finishes, the model's callback has the host refresh the panes and then closes the window.
 */
#include "app/tools/BatchRenameWindowController.h"

#include "app/kit/OnScreen.h"
#include "app/settings/PresetNaming.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameView.h"
#include "core/localization/L10n.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace varomel::app {

namespace {

QPointer<BatchRenameWindowController>& shared() {
    static QPointer<BatchRenameWindowController> controller;
    return controller;
}

}  // namespace

BatchRenameWindowController* BatchRenameWindowController::show(const std::vector<Path>& items, const Path& folder,
                                                               const ToolWindowHost& host,
                                                               const std::optional<BatchRenameRule>& rule) {
    // Closing forgets it and, as the window deletes itself on close, takes it away.
    if (BatchRenameWindowController* open = shared()) open->close();
    auto* model = new BatchRenameModel(items, folder, host);
    // Set before the controller exists, so the view already starts with this rule when its
    // constructor fills the fields.
    if (rule) model->setRule(*rule);
    auto* controller = new BatchRenameWindowController(model, host);
    shared() = controller;
    // Qualified because the static show() of this class hides the inherited one.
    controller->QDialog::show();
    controller->activateWindow();
    return controller;
}

BatchRenameWindowController* BatchRenameWindowController::current() { return shared(); }

BatchRenameWindowController::BatchRenameWindowController(BatchRenameModel* model, const ToolWindowHost& host)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      model_(model), host_(host) {
    model_->setParent(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    // A folder without a last name part, such as the root, is titled with its whole path.
    const auto name = model_->folder().filename().native();
    setWindowTitle(QString::fromStdString(Dialogs::withoutIsolation(
        L("Batch Rename — %@", name.empty() ? model_->folder().native() : name))));

    view_ = new BatchRenameView(model_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(820, 560);
    OnScreen::centre(this);

    QPointer<BatchRenameWindowController> self(this);
    // The host is captured by value and the window through a guarded pointer, which is checked
    // only after the refresh in case the window has gone by then.
    model_->onFinish = [self, host](const OperationReport& report) {
        // The cursor goes with the items to their new names.
        std::vector<Path> renamed;
        for (const auto& item : report.completed) renamed.push_back(item.destination);
        host.refreshPanesShowing(renamed);
        if (self) self->close();
    };
    model_->window = [self]() -> QWidget* { return self.data(); };

    connect(view_, &BatchRenameView::cancelRequested, this, &QDialog::close);
    connect(view_, &BatchRenameView::savePresetRequested, this,
            [this] { Presets::saveRename(host_.dialogs, host_.settings, model_->rule()); });
}

BatchRenameWindowController::~BatchRenameWindowController() {
    // A closed window is deleted later, when shared() may already point to its successor; the
    // comparison keeps that entry intact.
    if (shared() == this) shared() = nullptr;
    delete view_;  // before the model it shows
}

void BatchRenameWindowController::closeEvent(QCloseEvent* event) {
    if (shared() == this) shared() = nullptr;
    // Not QDialog's, which would reject instead of closing.
    QWidget::closeEvent(event);
}

}  // namespace varomel::app
