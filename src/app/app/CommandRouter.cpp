/*
 * Routes a command, named by its id, to the first handler that takes it: the focused widget and
 * its parents, then the handler registered for the window, then the application's. Menus and
 * dispatch both go through `validate`, so what a menu shows as enabled follows the same rule as
 * what runs. A focus change or a performed command schedules a `revalidate` signal, and a menu
 * also checks its actions just before it opens.
 */
#include "app/CommandRouter.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace varomel::app {

namespace {
const char* kCommandProperty = "command";
const char* kTagProperty = "commandTag";
// Keeps the first title, so that validateAction can put it back once a handler no longer gives its
// own.
const char* kBaseTitleProperty = "commandTitle";
}  // namespace

CommandRouter& CommandRouter::instance() {
    static CommandRouter* router = new CommandRouter();  // lives as long as the application
    return *router;
}

CommandRouter::CommandRouter() {
    connect(qApp, &QApplication::focusChanged, this, [this] { scheduleRevalidation(); });
}

// The handler is kept as a plain pointer: it must live until the window is destroyed or a null
// handler removes the entry.
void CommandRouter::setWindowHandler(QWidget* window, CommandHandler* handler) {
    if (handler) {
        windowHandlers_.insert(window, handler);
        // Without this, a later window at the same address would find the old handler.
        connect(window, &QObject::destroyed, this, [this, window] { windowHandlers_.remove(window); });
    } else {
        windowHandlers_.remove(window);
    }
}

QWidget* CommandRouter::currentWindow() const {
    if (QWidget* focus = QApplication::focusWidget()) return focus->window();
    return QApplication::activeWindow();
}

// The tag plays no part in the choice; only the id decides.
CommandHandler* CommandRouter::target(const QString& id, int) const {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* h = dynamic_cast<CommandHandler*>(w); h && h->handlesCommand(id)) return h;
        // Stops the climb at the window, so a command given in a dialog does not reach the widgets
        // of the window that owns the dialog.
        if (w->isWindow()) break;
    }
    if (QWidget* window = currentWindow()) {
        if (auto* h = windowHandlers_.value(window); h && h->handlesCommand(id)) return h;
    }
    if (appHandler_ && appHandler_->handlesCommand(id)) return appHandler_;
    return nullptr;
}

// A read-only field does not count, so window commands stay available while one has the focus.
bool CommandRouter::isEditingText() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    return false;
}

CommandState CommandRouter::validate(const QString& id, int tag) const {
    CommandHandler* h = target(id, tag);
    if (!h) return {};
    CommandState state = h->validateCommand(id, tag);
    QWidget* window = currentWindow();
    // Typing belongs to the text field: the window's handler is switched off meanwhile, and with
    // it its shortcuts. Handlers found on the focused widget's own chain, or the application's,
    // stay enabled unless they are the window's handler too.
    if (window && h == windowHandlers_.value(window) && isEditingText()) state.enabled = false;
    return state;
}

bool CommandRouter::dispatch(const QString& id, int tag) {
    CommandHandler* h = target(id, tag);
    // Validated again here, since the action may show a state from before the last change.
    if (!h || !validate(id, tag).enabled) return false;
    h->performCommand(id, tag);
    scheduleRevalidation();
    return true;
}

QAction* CommandRouter::addCommand(QMenu* menu, const QString& title, const QString& id, const QKeySequence& key, int tag) {
    QAction* action = menu->addAction(title);
    action->setProperty(kCommandProperty, id);
    action->setProperty(kTagProperty, tag);
    action->setProperty(kBaseTitleProperty, title);
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, action] {
        dispatch(action->property(kCommandProperty).toString(), action->property(kTagProperty).toInt());
    });
    // The first command connects the menu; the property keeps later ones from connecting it again.
    if (!menu->property("validatesCommands").toBool()) {
        menu->setProperty("validatesCommands", true);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    }
    return action;
}

void CommandRouter::validateAction(QAction* action) const {
    QString id = action->property(kCommandProperty).toString();
    if (id.isEmpty()) return;
    CommandState state = validate(id, action->property(kTagProperty).toInt());
    action->setEnabled(state.enabled);
    // Checkable only while the handler gives a checked value, so one action can gain or lose its
    // mark.
    action->setCheckable(state.checked.has_value());
    if (state.checked) action->setChecked(*state.checked);
    action->setText(state.title ? *state.title : action->property(kBaseTitleProperty).toString());
}

void CommandRouter::validateMenu(QMenu* menu) const {
    for (QAction* action : menu->actions()) validateAction(action);
}

void CommandRouter::scheduleRevalidation() {
    // Many requests in one turn of the event loop give one signal. The flag is cleared before the
    // signal, so a listener can ask for another round.
    if (revalidationPending_) return;
    revalidationPending_ = true;
    QTimer::singleShot(0, this, [this] {
        revalidationPending_ = false;
        Q_EMIT revalidate();
    });
}

}  // namespace varomel::app
