#pragma once

#include <QHash>
#include <QLatin1String>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

class QAction;
class QMenu;

namespace varomel::app {

class CommandRouter;
struct Command;

// How a place shows a row where it differs from the menus: its own words (a toolbar button's
// "Copy" for "Copy to Other Pane…"), its own tooltip, and what the item stands for (a sidebar
// row's folder, a tab of one pane).
struct CommandPlace {
    QString text{};
    QString toolTip{};
    QVariant object{};
    QObject* pane = nullptr;
};

// The actions of one window's commands: one QAction a row of the table of commands, made from its
// row (its title, its keys, the command it sends through the router), made when first asked for.
// The places that list a command add that same action, so its key is installed once and its state
// is the command's wherever it shows.
class CommandActions : public QObject {
    Q_OBJECT
public:
    explicit CommandActions(CommandRouter& router, QObject* parent = nullptr);

    // The row's action (the row with that tag where several share the id). It carries the row's
    // key, or its function key where that is its only one; the application's commands carry both,
    // as their function keys (F1, F10) work in every window. A key the panes keep for themselves
    // is installed for no wider than the action's own widget: only the file lists act on it (they
    // look it up in the table), so typing Return or Tab in a text field never becomes a command.
    QAction* action(QLatin1String id, int tag = 0);
    // The row's action under its function key alone. Where the function key is the row's only key
    // that is the row's action; where the row has a key too, the Commands menu still lists the
    // command under its function key beside the File menu's item under its key ("New Folder…":
    // Ctrl+Shift+N there, F7 here), so it gets a second action of the same title for that.
    QAction* functionKeyAction(QLatin1String id, int tag = 0);
    // Adds the action to `menu`, which validates its items each time it opens.
    QAction* addTo(QMenu* menu, QAction* action);

    // The row's action where the place shows it as the menus do. Elsewhere a stand-in made from
    // the row, owned by `parent`: the same command, tag and validation, the row's key shown (the
    // row's action alone answers it), the place's words kept whatever validation says, and
    // triggering it sends the command with what the item stands for.
    QAction* action(QLatin1String id, const CommandPlace& place, QObject* parent, int tag = 0);
    // The same, added to `menu`.
    QAction* addTo(QMenu* menu, QLatin1String id, const CommandPlace& place = CommandPlace(), int tag = 0);

    CommandRouter& router() const { return router_; }

private:
    QAction* make(const Command& row, bool underFunctionKey);

    CommandRouter& router_;
    QHash<QPair<QString, int>, QAction*> actions_;
    QHash<QPair<QString, int>, QAction*> functionKeyActions_;
};

}  // namespace varomel::app
