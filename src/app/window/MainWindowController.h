#pragma once

#include "app/ask/AskModel.h"
#include "app/commands/CommandRouter.h"
#include "app/jobs/Jobs.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/Dialogs.h"
#include "app/pane/PaneViewController.h"
#include "app/platform/MountTable.h"
#include "app/sidebar/SidebarViewController.h"
#include "app/tools/SearchModel.h"
#include "app/tools/ToolWindowHost.h"
#include "app/window/AskCommands.h"
#include "app/window/FileCommands.h"
#include "app/window/OpenCommands.h"
#include "app/window/WindowCommandContext.h"
#include "core/model/FileItem.h"
#include "core/model/Uuid.h"
#include "core/settings/Preferences.h"
#include "core/settings/SessionStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMainWindow;
class QMenuBar;
class QSplitter;
class QTimer;
class QWidget;

namespace varomel::app {

class AskPanelController;
class BreakdownCommands;
class CommandActions;
class CommandResolver;
class FileUndoCenter;
class FileUndoCommands;
class OpenCommands;
class SidebarColumn;
class TransferCommands;
class MainToolbar;
class FunctionKeyBar;
class MountWatcher;
class NavigationCommands;
class ToolWindowCommands;
class ViewCommands;
class PaneSplitView;
class QuestionBridge;

// The application's one main window and everything in it: the two panes side by side, the
// sidebar column at the leading edge, which pane is active, the window title and the session.
// The commands that act on the panes are carried out by handlers of their own (NavigationCommands,
// OpenCommands, FileCommands, TransferCommands, ViewCommands, BreakdownCommands,
// ToolWindowCommands, AskCommands and FileUndoCommands), each serving the commands of its cases;
// the window routes each command to the one that serves it. Which pane a command acts on and
// whether it is on, its CommandResolver decides.
// "Left" and "right" are the panes' logical sides (the session's); under right to left the right
// pane is shown on the left.
class MainWindowController : public QObject,
                             public PaneViewControllerDelegate,
                             public CommandHandler,
                             public SidebarDelegate {
    Q_OBJECT
public:
    using Launchers = WindowLaunchers;

    // What the window and its parts ask of the system, handed down to the panes and the sidebar.
    struct System {
        PaneViewController::System panes;
        SidebarViewController::System sidebar;
        // What the Ask panel's requests run on and are sent through.
        AskModel::Services ask;
        // The application's running jobs: every operation of the window and its tool windows
        // joins them, and closing the window asks about them.
        std::shared_ptr<Jobs> jobs;
        // The mount table, read again at each change of it (the panes and the sidebar read theirs
        // through their own System).
        MountTable::Reader mounts;
        // Asked first when the window closes or the application quits: the editors' questions
        // about unsaved changes; `done(false)` stops the quit.
        std::function<void(std::function<void(bool)> done)> confirmCloseEditors;
        // Delivers the commands of the window, its menus, toolbar, function keys and panes, and of
        // the editors it opens: the application's one router (the panes are handed it too).
        std::shared_ptr<CommandRouter> router = std::make_shared<CommandRouter>();
        // The settings the window, its panes, its sidebar, its Ask panel and its tool windows
        // read and write; the window hands them to its parts. Never left out: the window refuses
        // to be made without them rather than work on blank ones nobody keeps.
        std::shared_ptr<Settings> settings;
        // The panes', the sidebar's and the Ask panel's own defaults; no editors to ask, and no
        // settings: whoever makes the window hands it the application's (a test, its own).
        static System defaults();
    };

    // `questions` is how operations ask the user from their threads (none: conflicts are skipped).
    explicit MainWindowController(const Dialogs& dialogs, QuestionBridge* questions = nullptr, Launchers launchers = {},
                                  System system = System::defaults(), QObject* parent = nullptr);
    ~MainWindowController() override;

    QMainWindow* window() const { return window_.get(); }
    CommandRouter& router() const { return *system_.router; }
    QSplitter* splitView() const;        // the two panes
    QSplitter* layoutSplitView() const { return layout_; }  // sidebar column | pane area
    QWidget* sidebarColumn() const { return sidebarColumn_; }
    // The sidebar over the Ask panel, inside the sidebar column.
    SidebarColumn* askColumn() const { return askColumn_; }
    AskPanelController* askPanel() const { return askPanel_.get(); }
    SidebarViewController* sidebar() const { return sidebar_; }
    MainToolbar* toolbar() const { return toolbar_; }
    FunctionKeyBar* functionKeyBar() const { return functionKeyBar_; }
    // Sets each function key on or off as its command is now (nothing while the bar is hidden).
    void validateFunctionKeyBar();
    const Dialogs& dialogs() const { return dialogs_; }
    void setDialogs(const Dialogs& dialogs);
    // The file-operation history that Undo and Redo of the Edit menu act on.
    FileUndoCenter& undoCenter() const { return *undo_; }
    Jobs& jobs() const { return *system_.jobs; }
    Settings& settings() const { return *system_.settings; }
    const std::shared_ptr<Settings>& sharedSettings() const { return system_.settings; }
    // What every operation started from this window runs with; `undoTag` goes with the undo entry
    // it records (an Ask run's id, given by the run for each operation it starts).
    OperationServices services(std::optional<std::int64_t> undoTag = std::nullopt) const;
    // What takes away items that a Replace answer displaces, from now on; empty: the Trash. The
    // self-test puts them aside in its own folder while it runs.
    void setReplacedItemDisposer(TrashFunction disposer) { replacedItemDisposer_ = std::move(disposer); }
    // The window's actions, one for each command, which its menu bar lists.
    CommandActions& commandActions() const { return *actions_; }
    // The menu bar belongs to the window once set.
    void setMenuBar(QMenuBar* bar);

    PaneViewController* leftPane() const override { return left_; }
    PaneViewController* rightPane() const override { return right_; }
    PaneViewController* activePane() const override { return active_; }
    PaneViewController* paneFor(const CommandSender& sender) const override;
    // The panes as they stand on screen from left to right.
    std::vector<PaneViewController*> visualPanes() const;
    // The left pane's share of the pane split view's width (0.5 while it has no width).
    double dividerRatio() const;
    std::optional<double> pendingDividerRatio() const { return pendingDividerRatio_; }

    // Session: the saved one into both panes (else both at the home folder), and back.
    void restoreSession();
    void saveSession() const;
    SessionState sessionState() const;
    // Folders named on the command line: the first opens in the left pane, a second in the right.
    void openFolders(const std::vector<Path>& folders);

    // Shows the window; the first time after restoring, with the saved divider ratio.
    void showWindow();
    void applyDividerRatio(double ratio);

    void refreshPanes();
    // What the tool windows (Batch Rename, Sync Folders) use of this window; its functions do
    // nothing once the window is gone.
    ToolWindowHost toolWindowHost();
    // A preset chosen in the sidebar: opened (files none) or with files dropped on its row. A sync
    // preset opens Sync Folders on its folders; a rename preset opens Batch Rename on the files,
    // else on the active pane's selection.
    void runPreset(const Uuid& id, const std::optional<std::vector<Path>>& files);
    // Volumes left the mount table: only a pane whose folder lay on one of them reads again (and
    // moves off it when its folder went with it); the other panes have nothing new to show.
    void volumeDidUnmount(const std::vector<MountTable::Entry>& unmounted);
    void toggleSidebar();
    bool isSidebarCollapsed() const;

    // What every handler of the window's commands is made with (tests make handlers of their own).
    WindowCommandContext commandContext();
    // The handlers that carry out the window's commands; Ask runs and tests use them directly.
    FileCommands& fileCommands() const { return *files_; }
    TransferCommands& transferCommands() const { return *transfers_; }
    OpenCommands& openCommands() const { return *open_; }
    AskCommands& askCommands() const { return *ask_; }

    // PaneViewControllerDelegate
    void activate(PaneViewController* pane, bool focus) override;
    void updateTitle() override;
    // While the other pane shows a breakdown that follows the cursor, it shows the folder under
    // this pane's cursor once the cursor has rested for `delay` seconds.
    void followCursor(PaneViewController* pane, double delay) override;
    void acceptDrop(PaneViewController* pane, const std::vector<Path>& urls, const Path& into, bool move) override;

    // SidebarDelegate (MainWindowSidebar.cpp)
    void sidebarOpen(const Path& folder, SidebarOpenMode mode) override;
    void sidebarRunPreset(const Uuid& id, const std::vector<Path>& files) override;
    void sidebarDrop(const std::vector<Path>& urls, const Path& into, bool move) override;
    void sidebarGiveBackKeyboard() override;
    void sidebarFindTag(const std::string& tag) override;
    void sidebarReveal(const Path& url) override;
    // Opens the sidebar row a command was sent with, as `mode` says, from the command's pane.
    void openPlace(const CommandSender& sender, SidebarOpenMode mode);
    // Shows the sidebar row's item in the command's pane.
    void revealPlace(const CommandSender& sender);

    // CommandHandler
    bool handlesCommand(const QString& id) const override;
    void performCommand(const QString& id, const CommandSender& sender) override;
    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;
    // The same rule for a command sent by a step of an Ask run rather than a key, menu or button:
    // the text field being edited (Ask's own) does not turn it off.
    CommandState validateStep(const QString& id, const CommandSender& sender) const;
    // The window's own rule says which commands stay on while a field is edited.
    bool staysEnabledWhileEditingText(const QString&) const override { return true; }
    // A text field of this window is being edited: file commands are off meanwhile.
    bool isEditingText() const;

    // Reloads both panes and, once `pane` has read its folder again, selects the items there by name.
    void refreshAfterOperation(const std::vector<Path>& select, PaneViewController* pane);
    // Reloads both panes and selects each of these items in a pane that shows its folder.
    void refreshShowing(const std::vector<Path>& items);

    // The Find Files window's way back to this window's panes.
    SearchOwner searchOwner();
    // Opens Find Files on the items tagged `tag` (a sidebar tag row).
    void findFilesTagged(const std::string& tag);
    // Opens a file with its default application; false, and why in `error`, when it could not.
    bool openWithDefault(const Path& file, std::string& error) const { return launchers_.defaultApplication(file, error); }

    // Whether the window may close now. The first close asks (editors, running operations); the
    // close happens once every question is answered. Saving the session can be turned off for
    // runs that must not touch the user's settings.
    bool savesSessionOnClose = true;
    // A close or quit is waiting for the answers to its questions.
    bool isClosing() const { return closing_; }

Q_SIGNALS:
    void windowClosed();
    // Closing was asked for and then declined (an editor's Cancel, running operations kept).
    void closeDeclined();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Selects the items of these names in `pane` once it has read its folder again.
    void selectOnceLoaded(PaneViewController* pane, const std::set<std::string>& names);
    void buildWindow();
    void installSidebar();

    // Opens a collapsed sidebar and gives it the keyboard.
    void focusSidebar();
    // The toolbar and its Customize Toolbar dialog (MainWindowToolbar.cpp).
    void installToolbar();
    void customizeToolbar();
    void restoreFrame();
    void startPanes(PaneViewController* pane, const PaneSession& session);
    void closeRequested();
    void windowWillClose();

    void stopOperationsAndClose();
    void clipboardChanged();
    static const QHash<QString, SortColumn>& sortCommands();
    // The window's own commands: sorting, refresh, the sidebar, the toolbar, package contents.
    class WindowCases;
    std::unique_ptr<WindowCases> ownCases_;
    // Which handler serves each command of the window, learnt from their cases once they are made.
    QHash<QString, CommandHandler*> routes_;
    void routeCommands();
    void preferencesChanged(const std::string& key);
    // The handler that serves a command; none for a command that is not the window's.
    CommandHandler* handlerFor(const QString& id) const;

    // Which pane each command acts on and whether it is on.
    std::unique_ptr<CommandResolver> resolver_;
    void openFolderFrom(PaneViewController* from, const Path& folder, SidebarOpenMode mode);
    void revealFrom(PaneViewController* in, const Path& url);

    Dialogs dialogs_;
    QuestionBridge* questions_;
    Launchers launchers_;
    System system_;
    TrashFunction replacedItemDisposer_;
    std::unique_ptr<QMainWindow> window_;
    CommandActions* actions_ = nullptr;  // the window's child
    std::unique_ptr<FileUndoCenter> undo_;
    std::unique_ptr<FileUndoCommands> undoCommands_;
    PaneViewController* left_ = nullptr;
    PaneViewController* right_ = nullptr;
    PaneViewController* active_ = nullptr;
    PaneSplitView* split_ = nullptr;
    QSplitter* layout_ = nullptr;
    QWidget* sidebarColumn_ = nullptr;
    SidebarViewController* sidebar_ = nullptr;
    std::unique_ptr<AskCommands> ask_;  // the panel's Undo reads the history through it: outlives the panel
    std::unique_ptr<AskPanelController> askPanel_;
    SidebarColumn* askColumn_ = nullptr;
    MainToolbar* toolbar_ = nullptr;
    QWidget* paneArea_ = nullptr;
    FunctionKeyBar* functionKeyBar_ = nullptr;
    Settings::ObserverId preferencesObserver_ = 0;
    MountWatcher* mounts_ = nullptr;
    std::unique_ptr<ToolWindowCommands> tools_;
    std::unique_ptr<ViewCommands> viewCommands_;
    std::unique_ptr<NavigationCommands> navigation_;
    std::unique_ptr<BreakdownCommands> breakdown_;
    std::unique_ptr<OpenCommands> open_;
    std::unique_ptr<FileCommands> files_;
    std::unique_ptr<TransferCommands> transfers_;
    std::optional<double> pendingDividerRatio_;
    int sidebarWidthBeforeCollapse_ = 220;
    int sidebarWidthAtDragStart_ = 0;
    // The sidebar gave way to the panes in a window too narrow for both; it comes back with the room.
    bool sidebarGaveWay_ = false;
    void fitSidebar();
    void fitPanesToScreen();
    bool closeAllowed_ = false;
    bool closing_ = false;  // a close is waiting for answers
};

}  // namespace varomel::app
