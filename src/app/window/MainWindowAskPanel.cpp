#include "app/settings/PreferencesNotifier.h"
#include "app/window/AskPanelController.h"
#include "app/window/AskView.h"
#include "app/window/MainWindowController.h"
#include "app/window/SidebarColumn.h"
#include "core/settings/Preferences.h"

#include <QApplication>

namespace varomel::app {

const QStringList& MainWindowController::askCommands() {
    static const QStringList commands{QStringLiteral("ask:"), QStringLiteral("toggleAskPanel:")};
    return commands;
}

void MainWindowController::performAskCommand(const QString& id) {
    if (id == QLatin1String("toggleAskPanel:") && isAskPanelShown()) return setAskPanelVisible(false);
    setAskPanelVisible(true);
    askPanel_->model()->requestFocus();
}

bool MainWindowController::isAskPanelShown() const { return askColumn_->isAskShown() && !isSidebarCollapsed(); }

void MainWindowController::setAskPanelVisible(bool visible) {
    // Asked before hiding: Qt moves the focus out of a widget as it hides it.
    QWidget* focus = QApplication::focusWidget();
    AskView* panel = askPanel_->view();
    const bool focusInPanel = focus && (focus == panel || panel->isAncestorOf(focus));
    if (visible && isSidebarCollapsed()) toggleSidebar();
    askColumn_->setAskVisible(visible);
    if (Preferences::store().boolValue(Preferences::showAskPanelKey) != visible) {
        Preferences::store().setValue(Preferences::showAskPanelKey, visible);
        Preferences::postDidChange();
    }
    if (visible) return;
    // Hidden with the keyboard in it, the panel would leave the focus wherever Qt put it.
    if (focusInPanel) activate(active_, true);
}

void MainWindowController::connectAskPanel() {
    AskModel* model = askPanel_->model();
    QPointer<MainWindowController> self(this);
    model->onClose = [self] {
        if (self) self->setAskPanelVisible(false);
    };
    model->onLeave = [self] {
        if (self) self->activate(self->active_, true);
    };
}

}  // namespace varomel::app
