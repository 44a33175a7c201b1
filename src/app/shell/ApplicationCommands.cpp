#include "app/shell/ApplicationCommands.h"

#include "app/shell/HelpWindow.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace varomel::app {

namespace {
QWidget* activeWindow() { return QApplication::activeWindow(); }
CommandState needsWindow(const CommandSender&) { return {activeWindow() != nullptr, {}, {}}; }
}  // namespace

ApplicationCommands::ApplicationCommands() {
    add(QStringLiteral("terminate:"), [](const CommandSender&) { QApplication::closeAllWindows(); });
    add(QStringLiteral("showKeyboardShortcuts:"), [](const CommandSender&) { HelpWindow::show(); });
    add(QStringLiteral("orderFrontStandardAboutPanel:"), [](const CommandSender&) {
        QMessageBox box(activeWindow());
        box.setWindowTitle(QString::fromStdString(L("About %@", "Varomel")));
        box.setTextFormat(Qt::PlainText);
        box.setText(QStringLiteral("Varomel"));
        box.setInformativeText(QString::fromStdString(L("Version %@", VAROMEL_VERSION)));
        box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        box.exec();
    });
    add(QStringLiteral("performClose:"), [](const CommandSender&) { if (auto* w = activeWindow()) w->close(); }, needsWindow);
    add(QStringLiteral("performMiniaturize:"), [](const CommandSender&) { if (auto* w = activeWindow()) w->showMinimized(); },
        needsWindow);
    add(
        QStringLiteral("toggleFullScreen:"),
        [](const CommandSender&) {
            if (auto* w = activeWindow()) w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
        },
        [](const CommandSender&) {
            CommandState s;
            s.enabled = activeWindow() != nullptr;
            if (s.enabled && activeWindow()->isFullScreen()) s.title = QString::fromStdString(L("Exit Full Screen"));
            return s;
        });
}

void ApplicationCommands::add(const QString& id, Action action, Validation validation) {
    actions_.insert(id, std::move(action));
    if (validation) validations_.insert(id, std::move(validation));
    else validations_.remove(id);
}

void ApplicationCommands::performCommand(const QString& id, const CommandSender& sender) {
    if (auto it = actions_.find(id); it != actions_.end()) (*it)(sender);
}

CommandState ApplicationCommands::validateCommand(const QString& id, const CommandSender& sender) const {
    auto it = validations_.find(id);
    return it == validations_.end() ? CommandState{} : (*it)(sender);
}

}  // namespace varomel::app
