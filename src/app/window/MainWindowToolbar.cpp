/*
 * Adds the main window's toolbar and lets the user choose its items, storing the choice before the
 * toolbar is rebuilt.
 */
#include "app/commands/CommandRouter.h"
#include "app/window/MainToolbar.h"
#include "app/window/MainWindowController.h"
#include "app/window/ToolbarCustomizeDialog.h"

#include <QMainWindow>
#include <QPointer>

namespace varomel::app {

void MainWindowController::installToolbar() {
    toolbar_ = new MainToolbar(*actions_, *system_.settings, window_.get());
    window_->addToolBar(Qt::TopToolBarArea, toolbar_);
}

void MainWindowController::customizeToolbar() {
    auto* dialog = new ToolbarCustomizeDialog(MainToolbar::storedItemIdentifiers(*system_.settings), window_.get());
    QPointer<MainWindowController> self(this);
    // The choice is stored even if the controller is gone by then; only the rebuild needs it, and
    // it comes second so that it can find the new items.
    Dialogs::show(dialog, [self, dialog, settings = system_.settings](int result) {
        if (result != QDialog::Accepted) return;
        MainToolbar::storeItemIdentifiers(*settings, dialog->identifiers());
        if (self) self->toolbar_->rebuild();
    });
}

}  // namespace varomel::app
