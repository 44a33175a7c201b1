#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QKeySequence;
class QMenu;
class QWidget;

namespace varomel::app {

// What a command looks like right now: enabled or not, a check mark, a changed title.
struct CommandState {
    bool enabled = true;
    std::optional<bool> checked;
    std::optional<QString> title;
};

// Who sent a command: `tag` tells apart items that share one action (the two Find items);
// `object` is what the item stands for (the folder of a favourites item, a preset's id); `pane`
// is the file pane a pane command acts on in place of the active one (an Ask run acts in the pane
// it was asked in, whichever is active by then). `arguments` answer what the command would ask
// first, as a job's flags carry what its dialog would ask: an approved Ask plan's step, which the
// command then acts on without asking; `undoTag` tags the undo entries of what it changes (the Ask
// run's id).
struct CommandSender {
    int tag = 0;
    QVariant object;
    QPointer<QObject> pane;
    std::any arguments;
    std::optional<std::int64_t> undoTag;

    // The arguments when they are a `T`, else none.
    template <typename T>
    const T* argumentsAs() const {
        return std::any_cast<T>(&arguments);
    }
};

// Anything that can carry out commands: a widget, a window's controller, the application.
// Commands are named by their action name, one constant each in Commands.h.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual bool handlesCommand(const QString& id) const = 0;
    virtual void performCommand(const QString& id, const CommandSender& sender) = 0;
    virtual CommandState validateCommand(const QString& id, const CommandSender& sender) const {
        (void)id;
        (void)sender;
        return {};
    }
    // Whether a window controller's command stays available while a text field is being edited
    // (refreshing, going places, toggling a view setting); the others are turned off then.
    virtual bool staysEnabledWhileEditingText(const QString& id) const {
        (void)id;
        return false;
    }
};

// Delivers commands to whoever should act on them, without fixed targets. The application makes
// one and hands it to every window, menu and widget that sends or validates commands; a test
// makes its own.
//
// Menu items, toolbar items, function keys and context-menu items hold only a command id.
// A command goes to the first handler in this chain that handles it:
//   1. the focus widget and its ancestors (a widget that is a CommandHandler),
//   2. the controller registered for the focus widget's window (or the active window),
//   3. the application's handler.
// Validation asks the same chain; an id that nobody handles is disabled. While a text
// field has the focus, the window controllers' commands (the file commands) are disabled, so
// typing never becomes a command (a controller that decides this itself keeps some on); text widgets take their own keys before any menu does.
// Menus made with addCommand() validate when they open, and their items are enabled again
// when they close, so a key equivalent always reaches dispatch(), which validates afresh.
// Toolbars and function keys listen to revalidate(), sent once the event loop is idle after
// each change of focus and each command.
//
// Text fields take their own editing keys before any menu does; the menu items for cut,
// copy, paste, select all, undo and redo reach a focused text field through the chain too
// (undo and redo only while the field has something to undo or redo).
class CommandRouter : public QObject {
    Q_OBJECT
public:
    explicit CommandRouter(QObject* parent = nullptr);
    ~CommandRouter() override;

    void setApplicationHandler(CommandHandler* handler) { appHandler_ = handler; }
    void setWindowHandler(QWidget* window, CommandHandler* handler);

    CommandHandler* target(const QString& id) const;
    bool dispatch(const QString& id, const CommandSender& sender = {});
    CommandState validate(const QString& id, const CommandSender& sender = {}) const;

    // A menu item for a command: it dispatches when triggered, and the menu validates it
    // (enabled, check mark, title) each time it opens. The title is shown as given ("&" is
    // not a mnemonic). `object` is what the item stands for.
    QAction* addCommand(QMenu* menu, const QString& title, const QString& id, const QKeySequence& key,
                        int tag = 0, const QVariant& object = {});
    // The same item before it is in any menu, for whoever places it (a window's CommandActions);
    // a menu it is added to validates it once that menu validates when it opens.
    QAction* makeCommand(const QString& title, const QString& id, const QKeySequence& key, int tag, const QVariant& object,
                         QObject* parent);
    // Where an item made by makeCommand stands for a command in a pane other than the active one
    // (a tab of that pane), `pane` goes with it as its sender's; with `fixedTitle` validation
    // leaves its title as the place words it (a toolbar button's short label).
    static void placeCommand(QAction* action, QObject* pane, bool fixedTitle);
    // Has `menu` validate its command items each time it opens, and enable them again as it closes.
    void validateWhenOpened(QMenu* menu);
    void validateMenu(QMenu* menu) const;
    // Applies the current state of its command to an action made by addCommand (or any
    // action carrying the "command" property).
    void validateAction(QAction* action) const;

    bool isEditingText() const;
    // A title for a menu item: "&" shown as itself, never taken as a mnemonic.
    static QString menuText(const QString& title);
    // Asks listeners to validate again once the event loop is idle.
    void scheduleRevalidation();

Q_SIGNALS:
    void revalidate();

private:
    QWidget* commandFocus() const;
    QWidget* currentWindow() const;

    CommandHandler* appHandler_ = nullptr;
    QHash<QWidget*, CommandHandler*> windowHandlers_;
    bool revalidationPending_ = false;
    // The last focus widget outside a menu.
    QPointer<QWidget> focusBeforeMenus_;
    // The editing commands of the focused text field, when it takes them.
    std::unique_ptr<CommandHandler> fieldCommands_;
};

}  // namespace varomel::app
