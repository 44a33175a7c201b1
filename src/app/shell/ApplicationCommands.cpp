/*
 * Keeps a table of command ids with an action each and, for some, a validation that tells whether
 * the command is available. The constructor fills in feedback, quitting, help, the about box and
 * the window commands; add() lets the owner register more. performCommand and validateCommand look
 * an id up in these tables, while window commands find their target anew on each call through the
 * active window.
 */
#include "app/shell/ApplicationCommands.h"
#include "app/commands/Commands.h"

#include "app/kit/Dialogs.h"
#include "app/shell/HelpWindow.h"
#include "app/tools/EditorWindowController.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

namespace varomel::app {

namespace {
QWidget* activeWindow() { return QApplication::activeWindow(); }
// Enabled only while one of the application's windows is active; the other fields stay empty.
CommandState needsWindow(const CommandSender&) { return {activeWindow() != nullptr, {}, {}}; }
}  // namespace

ApplicationCommands::ApplicationCommands(ShowFeedback showFeedback, std::function<void()> quitDeclined) {
    add(Commands::reportBug, [showFeedback](const CommandSender&) { showFeedback(FeedbackReport::Kind::bug); });
    add(Commands::requestFeature, [showFeedback](const CommandSender&) { showFeedback(FeedbackReport::Kind::feature); });
    // Editors with unsaved edits ask first; the first Cancel keeps the application running.
    add(Commands::terminate, [quitDeclined](const CommandSender&) {
        // closeAllWindows only asks: each window still receives its close event and may refuse it.
        // Quitting itself follows from the main window's close, not from this command.
        EditorWindowController::confirmCloseAll([quitDeclined](bool quit) {
            if (quit) QApplication::closeAllWindows();
            else quitDeclined();
        });
    });
    add(Commands::showKeyboardShortcuts, [this](const CommandSender&) { help_.show(); });
    add(Commands::orderFrontStandardAboutPanel, [this](const CommandSender&) { showAbout(); });
    // The null check is needed despite needsWindow, because performCommand runs an action without
    // validating it first.
    add(Commands::performClose, [](const CommandSender&) { if (auto* w = activeWindow()) w->close(); }, needsWindow);
    add(Commands::performMiniaturize, [](const CommandSender&) { if (auto* w = activeWindow()) w->showMinimized(); },
        needsWindow);
    add(
        Commands::toggleFullScreen,
        [](const CommandSender&) {
            // The exclusive or flips the full-screen bit alone, so a maximised window keeps its
            // other bit: 2 (maximised) becomes 6, and 2 again on the way back.
            if (auto* w = activeWindow()) w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
        },
        [](const CommandSender&) {
            CommandState s;
            s.enabled = activeWindow() != nullptr;
            // The title is set only in full screen; otherwise it stays empty.
            if (s.enabled && activeWindow()->isFullScreen()) s.title = QString::fromStdString(L("Exit Full Screen"));
            return s;
        });
}

QMessageBox* ApplicationCommands::showAbout() {
    // about_ is a QPointer and turns null when the box is deleted, also when its parent window
    // takes it along, so the next call builds a new one.
    if (about_) {
        about_->raise();
        about_->activateWindow();
        return about_;
    }
    auto* box = new QMessageBox(activeWindow());
    // A window title is plain text: the isolation marks that keep names apart inside sentences
    // would show as stray characters in a title bar.
    box->setWindowTitle(QString::fromStdString(Dialogs::withoutIsolation(L("About %@", "Varomel"))));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Varomel"));
    QFont name = box->font();
    // Scales the box's own font instead of fixing a size, so the name follows the user's settings:
    // 10 points become 16.
    name.setPointSizeF(name.pointSizeF() * 1.6);
    name.setBold(true);
    // The label is found by the object name Qt gives it internally; if there is no such label, the
    // name just keeps its ordinary look.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setFont(name);
        // The Latin name would sit on the left of a right-to-left box: it goes on the side where
        // the lines under it begin.
        label->setAlignment(Qt::AlignAbsolute | Qt::AlignTop |
                            (box->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    }
    box->setInformativeText(QString::fromStdString(L("Version %@", VAROMEL_VERSION) + "\n\n" +
                                                   L("A file manager with two panes, made for the keyboard.")));
    // QMessageBox makes this label only once an informative text is set, so the lookup has to come
    // after setInformativeText.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->setIconPixmap(QApplication::windowIcon().pixmap(96, 96));
    box->setDefaultButton(box->addButton(QString::fromStdString(L("OK")), QMessageBox::AcceptRole));
    // QMessageBox sizes itself to its shortest line; an about box reads better wider.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    about_ = box;
    Dialogs::show(box);
    return box;
}

// Registering an id again replaces its action. Leaving out the validation also removes an earlier
// one, so a stale check can't go on governing the new action.
void ApplicationCommands::add(const QString& id, Action action, Validation validation) {
    actions_.insert(id, std::move(action));
    if (validation) validations_.insert(id, std::move(validation));
    else validations_.remove(id);
}

// An unknown id is ignored.
void ApplicationCommands::performCommand(const QString& id, const CommandSender& sender) {
    if (auto it = actions_.find(id); it != actions_.end()) (*it)(sender);
}

// An id without a validation, registered or not, gets a default CommandState.
CommandState ApplicationCommands::validateCommand(const QString& id, const CommandSender& sender) const {
    auto it = validations_.find(id);
    return it == validations_.end() ? CommandState{} : (*it)(sender);
}

}  // namespace varomel::app
