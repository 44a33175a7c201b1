/*
 * Keeps the one Sync Folders window from opening to teardown. show() makes a model and a window
 * around it, then stores the window in a weak pointer that current(), closeEvent and the
 * destructor share. Closing is refused while a sync runs; otherwise it cancels the model, clears
 * the pointer and leaves the model to be released once the window is destroyed and the work is
 * idle.
 */
#include "app/tools/SyncWindowController.h"

#include "app/settings/PresetNaming.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncView.h"
#include "app/tools/WindowFrame.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace varomel::app {

namespace {

// The QPointer turns null by itself when the window is deleted, so callers need only test it.
QPointer<SyncWindowController>& shared() {
    static QPointer<SyncWindowController> controller;
    return controller;
}

}  // namespace

SyncModel* SyncWindowController::show(const Path& left, const Path& right, const ToolWindowHost& host) {
    if (auto& open = shared()) {
        if (open->model_->isBusy()) {
            open->QDialog::show();
            open->raise();
            open->activateWindow();
            return nullptr;
        }
        // Not busy here, so closeEvent accepts and clears the shared entry before the new window
        // is stored.
        open->close();
    }
    auto* model = new SyncModel(left, right, host);
    auto* controller = new SyncWindowController(model);
    // The model can outlive its window, so it looks the window up through a weak pointer.
    QPointer<SyncWindowController> self(controller);
    model->window = [self]() -> QWidget* { return self.data(); };
    connect(controller->view_, &SyncView::savePresetRequested, controller, [model, host] {
        Presets::saveSync(host.dialogs, host.settings, model->left(), model->right(), model->options());
    });
    shared() = controller;
    // Qualified because the static show() above hides the inherited one.
    controller->QDialog::show();
    controller->activateWindow();
    return model;
}

SyncWindowController* SyncWindowController::current() { return shared(); }

SyncWindowController::SyncWindowController(SyncModel* model)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint),
      model_(model) {
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    setWindowTitle(QString::fromStdString(L("Sync Folders")));
    view_ = new SyncView(model_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(900, 620);
    WindowFrame::keep(this, frameKey, model_->settings());
}

SyncWindowController::~SyncWindowController() {
    // Delete-on-close defers deletion, so a replaced window is destroyed after its successor was
    // stored; without the comparison it would erase the successor's entry.
    if (shared() == this) shared() = nullptr;
    delete view_;  // before the model it shows can go
}

void SyncWindowController::closeEvent(QCloseEvent* event) {
    if (model_->isRunning()) {
        event->ignore();
        return;
    }
    model_->cancel();
    if (shared() == this) shared() = nullptr;
    // A comparison told to stop may still be on its way back; the model outlives the window
    // until it is.
    model_->window = [] { return static_cast<QWidget*>(nullptr); };
    connect(this, &QObject::destroyed, model_, &SyncModel::releaseWhenIdle);
    // Not QDialog's, which would reject instead of closing.
    QWidget::closeEvent(event);
}

void SyncWindowController::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // The key is consumed even when no button can be pressed, so QDialog never picks a default
        // button of its own.
        if (auto* button = view_->defaultButton(); button && button->isEnabled()) button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SyncWindowController::reject() {
    // Escape stops what runs; with nothing running it closes the window, as in every other.
    if (model_->isBusy()) model_->cancel();
    else close();
}

}  // namespace varomel::app
