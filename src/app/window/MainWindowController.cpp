#include "app/window/MainWindowController.h"
#include "app/commands/CommandActions.h"
#include "app/commands/CommandCases.h"
#include "app/commands/Commands.h"
#include "app/window/CommandResolver.h"
#include "app/errors/ErrorPresenter.h"

#include "app/access/FolderAccess.h"
#include "app/ask/AskPanelController.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/kit/OnScreen.h"
#include "app/kit/PlainText.h"
#include "app/platform/FreedMemory.h"
#include "app/platform/MountWatcher.h"
#include "app/sidebar/SidebarColumn.h"
#include "app/sidebar/SidebarOutlineView.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/ToolWindowCommands.h"
#include "app/tools/WindowFrame.h"
#include "app/window/AskCommands.h"
#include "app/window/BreakdownCommands.h"
#include "app/window/FileCommands.h"
#include "app/window/FileUndoCommands.h"
#include "app/window/FunctionKeyBar.h"
#include "app/window/NavigationCommands.h"
#include "app/window/PaneSplitView.h"
#include "app/window/TransferCommands.h"
#include "app/window/ViewCommands.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHash>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <cmath>
#include <set>

namespace varomel::app {

namespace {

constexpr const char* frameKey = "MainWindow";
constexpr const char* sidebarDividerKey = "MainWindowSidebar";
// The open sidebar's width, kept apart: the divider's state of a collapsed sidebar holds none.
constexpr const char* sidebarWidthKey = "MainWindowSidebarWidth";
constexpr int defaultSidebarWidth = 220;



QByteArray bytes(const Data& data) { return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())); }
Data data(const QByteArray& bytes) { return Data(bytes.begin(), bytes.end()); }

}  // namespace

class MainWindowController::WindowCases : public CommandCases {
public:
    explicit WindowCases(MainWindowController& window);
    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

private:
    // The commands of a sidebar row's menu, each acting on the row it was sent with.
    static const QStringList& sidebarCommands();
    MainWindowController& window_;
};

MainWindowController::System MainWindowController::System::defaults() {
    System system;
    system.panes = PaneViewController::System::defaults();
    system.sidebar = SidebarViewController::System::defaults();
    system.ask = AskModel::defaultServices();
    system.jobs = std::make_shared<Jobs>();
    system.mounts = MountTable::current;
    system.confirmCloseEditors = [](std::function<void(bool)> done) { done(true); };
    return system;
}

MainWindowController::MainWindowController(const Dialogs& dialogs, QuestionBridge* questions, Launchers launchers,
                                           System system, QObject* parent)
    : QObject(parent),
      dialogs_(dialogs),
      questions_(questions),
      launchers_(std::move(launchers)),
      system_(std::move(system)) {
    if (!system_.settings) throw std::invalid_argument("The main window was made without the application's settings");
    system_.panes.router = system_.router;
    left_ = new PaneViewController(PaneViewController::Side::left, system_.settings, system_.panes);
    right_ = new PaneViewController(PaneViewController::Side::right, system_.settings, system_.panes);
    active_ = left_;
    resolver_ = std::make_unique<CommandResolver>(*this, [this](const QString& id) { return handlerFor(id); });
    buildWindow();
    undo_ = std::make_unique<FileUndoCenter>();
    undo_->setServices(services());
    undo_->setWindow(window_.get());
    QPointer<MainWindowController> self(this);
    undo_->setOnFinished([self](const FileUndoCenter::Done& done) {
        if (!self) return;
        self->refreshShowing(done.places);
        // An undo the panes do not show would change the disk unseen: it says what it did.
        if (auto note = FileUndoCenter::unseenNote(done, {self->left_->directory(), self->right_->directory()}))
            self->dialogs_.alert(note->headline, note->body, {}, self->window_.get());
    });
    undoCommands_ = std::make_unique<FileUndoCommands>(*undo_);
    navigation_ = std::make_unique<NavigationCommands>(commandContext(), [this] { focusSidebar(); });
    breakdown_ = std::make_unique<BreakdownCommands>(commandContext());
    open_ = std::make_unique<OpenCommands>(commandContext(), launchers_, [this] { return searchOwner(); }, system_.settings);
    files_ = std::make_unique<FileCommands>(commandContext());
    transfers_ = std::make_unique<TransferCommands>(commandContext(), *files_);
    for (auto* pane : {left_, right_}) {
        pane->setDelegate(this);
        pane->setDialogs(dialogs_);
        connect(pane, &PaneViewController::loadFinished, this, [this, pane] {
            system_.router->scheduleRevalidation();
            // The listing this one replaced was let go just now.
            FreedMemory::giveBackSoon();
        });
        connect(pane, &PaneViewController::selectionChanged, system_.router.get(),
                &CommandRouter::scheduleRevalidation);
    }
    tools_ = std::make_unique<ToolWindowCommands>(*this, [this] { return toolWindowHost(); },
                                                  [this] { return static_cast<QWidget*>(window_.get()); });
    viewCommands_ = std::make_unique<ViewCommands>(commandContext());
    // The function keys follow every change of what the commands act on.
    connect(system_.router.get(), &CommandRouter::revalidate, this, &MainWindowController::validateFunctionKeyBar);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &MainWindowController::clipboardChanged);
        QTimer::singleShot(0, this, &MainWindowController::clipboardChanged);
    }
    preferencesObserver_ = system_.settings->addObserver([self](const std::string& key) {
        if (self) self->preferencesChanged(key);
    });
    mounts_ = new MountWatcher(system_.mounts, this);
    connect(mounts_, &MountWatcher::mountsChanged, this,
            [this](const std::vector<MountTable::Entry>& unmounted, const std::vector<MountTable::Entry>&) {
                if (!unmounted.empty()) volumeDidUnmount(unmounted);
            });
    installSidebar();
    routeCommands();
    installToolbar();
    restoreFrame();
}

MainWindowController::~MainWindowController() {
    system_.settings->removeObserver(preferencesObserver_);
    system_.router->setWindowHandler(window_.get(), nullptr);
    left_->setDelegate(nullptr);
    right_->setDelegate(nullptr);
    window_->removeEventFilter(this);
}

void MainWindowController::buildWindow() {
    window_ = std::make_unique<QMainWindow>();
    window_->setObjectName(QStringLiteral("MainWindow"));
    window_->setWindowTitle(QStringLiteral("Varomel"));
    window_->setMinimumSize(640, 360);
    window_->installEventFilter(this);
    actions_ = new CommandActions(*system_.router, window_.get());
    for (auto* pane : {left_, right_}) pane->setCommandActions(actions_);

    // The split view runs left to right whatever the interface's direction, so the order of the
    // panes in it is the order on screen; each pane keeps the interface's direction inside.
    split_ = new PaneSplitView();
    for (auto* pane : visualPanes()) {
        split_->addWidget(pane);
        pane->setLayoutDirection(QApplication::layoutDirection());
    }

    // As narrow as its panes allow, which grows with the font.
    paneArea_ = new QWidget();
    auto* stack = new QVBoxLayout(paneArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(split_, 1);
    functionKeyBar_ = new FunctionKeyBar(*actions_);
    stack->addWidget(functionKeyBar_);
    functionKeyBar_->setVisible(system_.settings->showFunctionKeyBar());

    // The sidebar column stands at the leading edge: on the right under right to left.
    sidebarColumn_ = new QWidget();
    sidebarColumn_->setObjectName(QStringLiteral("sidebarColumn"));
    sidebarColumn_->setMinimumWidth(180);
    sidebarColumn_->setMaximumWidth(320);

    layout_ = new QSplitter(Qt::Horizontal);
    layout_->setObjectName(QStringLiteral("MainWindowSidebar"));
    layout_->addWidget(sidebarColumn_);
    layout_->addWidget(paneArea_);
    layout_->setCollapsible(0, true);
    layout_->setCollapsible(1, false);
    layout_->setStretchFactor(0, 0);
    layout_->setStretchFactor(1, 1);
    layout_->setHandleWidth(1);
    window_->setCentralWidget(layout_);
    // A drag that collapses the sidebar passes through its smallest width first: the width to
    // come back to is the one the drag started from.
    layout_->handle(1)->installEventFilter(this);
    layout_->installEventFilter(this);
    connect(layout_, &QSplitter::splitterMoved, this, [this] {
        const int width = layout_->sizes().value(0);
        if (width > 0) sidebarWidthBeforeCollapse_ = width;
        else if (sidebarWidthAtDragStart_ > 0) sidebarWidthBeforeCollapse_ = sidebarWidthAtDragStart_;
    });
    system_.router->setWindowHandler(window_.get(), this);
}

void MainWindowController::setDialogs(const Dialogs& dialogs) {
    dialogs_ = dialogs;
    sidebar_->setDialogs(dialogs);
    left_->setDialogs(dialogs);
    right_->setDialogs(dialogs);
    undo_->setServices(services());
}

void MainWindowController::setMenuBar(QMenuBar* bar) { window_->setMenuBar(bar); }

OperationServices MainWindowController::services(std::optional<std::int64_t> undoTag) const {
    OperationServices s;
    s.dialogs = dialogs_;
    s.questions = questions_;
    s.undo = undo_.get();
    s.replacedItemDisposer = replacedItemDisposer_;
    s.undoTag = undoTag;
    s.jobs = system_.jobs.get();
    return s;
}

// The handlers live no longer than the window that owns them.
WindowCommandContext MainWindowController::commandContext() {
    return WindowCommandContext{*this,
                                dialogs_,
                                *system_.settings,
                                window_.get(),
                                *system_.router,
                                *undo_,
                                [this](std::optional<std::int64_t> undoTag) { return services(undoTag); },
                                [this] { refreshPanes(); },
                                [this](const std::vector<Path>& select, PaneViewController* pane) {
                                    refreshAfterOperation(select, pane);
                                }};
}

QSplitter* MainWindowController::splitView() const { return split_; }

std::vector<PaneViewController*> MainWindowController::visualPanes() const {
    if (QApplication::layoutDirection() == Qt::RightToLeft) return {right_, left_};
    return {left_, right_};
}

double MainWindowController::dividerRatio() const {
    const int width = split_->width();
    if (width <= 0) return 0.5;
    return static_cast<double>(left_->width()) / width;
}

// ---- frame

void MainWindowController::restoreFrame() {
    if (WindowFrame::restore(window_.get(), system_.settings->store().data(frameKey))) return;
    window_->resize(1280, 780);
    OnScreen::centre(window_.get());
}

void MainWindowController::showWindow() {
    window_->show();
    // The widths are needed now, not when the window system gets round to it.
    window_->layout()->activate();
    paneArea_->layout()->activate();
    if (auto width = system_.settings->store().valueAs(sidebarWidthKey, 0LL); width && std::holds_alternative<long long>(*width))
        sidebarWidthBeforeCollapse_ = static_cast<int>(std::clamp<long long>(std::get<long long>(*width), 0, 10000));
    auto saved = system_.settings->store().data(sidebarDividerKey);
    if (!saved || !layout_->restoreState(bytes(*saved)))
        layout_->setSizes({defaultSidebarWidth, std::max(0, layout_->width() - defaultSidebarWidth)});
    paneArea_->layout()->activate();
    // The first time, with nothing saved, the Ask panel gets its share of the column.
    askColumn_->giveAskRoom(!askColumn_->restoreDividerState());
    applyDividerRatio(pendingDividerRatio_.value_or(0.5));
    pendingDividerRatio_.reset();
    activate(active_, true);
}

void MainWindowController::applyDividerRatio(double ratio) {
    if (!std::isfinite(ratio)) ratio = 0.5;
    ratio = std::clamp(ratio, 0.15, 0.85);
    if (visualPanes().front() != left_) ratio = 1 - ratio;
    split_->setFirstShare(ratio);
}

bool MainWindowController::isSidebarCollapsed() const {
    const auto sizes = layout_->sizes();
    return sizes.isEmpty() || sizes.front() == 0;
}

void MainWindowController::focusSidebar() {
    if (isSidebarCollapsed()) toggleSidebar();
    sidebar_->outlineView()->setFocus(Qt::OtherFocusReason);
    sidebar_->selectFirstRowIfNone();
}

void MainWindowController::toggleSidebar() {
    sidebarGaveWay_ = false;
    auto sizes = layout_->sizes();
    if (sizes.size() != 2) return;
    const int total = sizes[0] + sizes[1];
    if (sizes[0] > 0) {
        sidebarWidthBeforeCollapse_ = sizes[0];
        layout_->setSizes({0, total});
    } else {
        const int width = std::clamp(sidebarWidthBeforeCollapse_, 180, 320);
        layout_->setSizes({width, total - width});
        fitPanesToScreen();
    }
}

// ---- session

void MainWindowController::startPanes(PaneViewController* pane, const PaneSession& session) {
    pane->tabs().restore(session);
}

void MainWindowController::restoreSession() {
    auto state = SessionStore::load(*system_.settings);
    if (!state) {
        left_->tabs().start(FolderAccess::homeDirectory());
        right_->tabs().start(FolderAccess::homeDirectory());
        return;
    }
    startPanes(left_, state->left);
    startPanes(right_, state->right);
    active_ = state->activeIsRight ? right_ : left_;
    pendingDividerRatio_ = state->dividerRatio;
}

SessionState MainWindowController::sessionState() const {
    SessionState state;
    auto paneSession = [](PaneViewController* pane) {
        PaneSession session;
        for (const auto& tab : pane->tabs()) session.tabs.push_back({tab->directory.native(), tab->sort});
        session.activeTab = pane->tabs().activeIndex();
        return session;
    };
    state.left = paneSession(left_);
    state.right = paneSession(right_);
    state.activeIsRight = active_ == right_;
    state.dividerRatio = dividerRatio();
    return state;
}

void MainWindowController::saveSession() const { SessionStore::save(*system_.settings, sessionState()); }

void MainWindowController::openFolders(const std::vector<Path>& folders) {
    std::vector<PaneViewController*> panes{left_, right_};
    for (std::size_t i = 0; i < folders.size() && i < panes.size(); ++i) {
        const Path folder = PathTools::lexicallyStandardized(folders[i].is_absolute() ? folders[i] : std::filesystem::absolute(folders[i]));
        if (PathTools::isDirectory(folder)) panes[i]->navigate(folder);
        else if (PathTools::itemExists(folder)) panes[i]->reveal(folder);
        else {
            // Said as plainly as a folder that can't be read; the pane keeps its folder.
            ErrorPresenter::presentMessage(dialogs_, L("“%@” can’t be found.", DisplayText::visibleName(folder.filename().native())),
                                           DisplayText::displayPath(folder.native()), window_.get());
            continue;
        }
        if (i == 0) active_ = left_;
    }
}

// ---- panes

void MainWindowController::refreshPanes() {
    left_->reload(false);
    right_->reload(false);
}

ToolWindowHost MainWindowController::toolWindowHost() {
    ToolWindowHost host(system_.settings);
    host.dialogs = dialogs_;
    host.undo = undo_.get();
    host.jobs = system_.jobs;
    if (replacedItemDisposer_) host.trash = replacedItemDisposer_;
    QPointer<MainWindowController> self(this);
    host.refreshPanes = [self] {
        if (self) self->refreshPanes();
    };
    host.refreshShowing = [self](const std::vector<Path>& items) {
        if (self) self->refreshShowing(items);
    };
    return host;
}

void MainWindowController::runPreset(const Uuid& id, const std::optional<std::vector<Path>>& files) {
    tools_->runPreset(id, files);
}

void MainWindowController::refreshAfterOperation(const std::vector<Path>& select, PaneViewController* pane) {
    refreshPanes();
    if (!pane || select.empty()) return;
    std::set<std::string> names;
    for (const auto& url : select) names.insert(url.filename().native());
    selectOnceLoaded(pane, names);
}

void MainWindowController::refreshShowing(const std::vector<Path>& items) {
    refreshPanes();
    for (PaneViewController* pane : {left_, right_}) {
        std::set<std::string> names;
        const Path folder = pane->directory().lexically_normal();
        for (const auto& url : items)
            if (url.parent_path().lexically_normal() == folder) names.insert(url.filename().native());
        if (!names.empty()) selectOnceLoaded(pane, names);
    }
}

void MainWindowController::selectOnceLoaded(PaneViewController* pane, const std::set<std::string>& names) {
    // Selected once the pane has read its folder again (not after a fixed pause), so a slow
    // reload cannot put the previous selection back over the new items.
    QPointer<PaneViewController> target(pane);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(pane, &PaneViewController::loadFinished, this, [target, names, connection] {
        disconnect(*connection);
        if (target) target->select(names);
    });
}

void MainWindowController::acceptDrop(PaneViewController*, const std::vector<Path>& urls, const Path& into, bool move) {
    transfers_->acceptDrop(urls, into, move);
}

SearchOwner MainWindowController::searchOwner() {
    QPointer<MainWindowController> self(this);
    SearchOwner owner(system_.settings);
    owner.router = system_.router;
    owner.activeFolder = [self]() -> std::optional<Path> {
        if (!self) return std::nullopt;
        return self->paneFor({})->directory();
    };
    owner.reveal = [self](const Path& item) {
        if (!self) return false;
        self->window_->show();
        self->window_->raise();
        self->window_->activateWindow();
        PaneViewController* pane = self->paneFor({});
        pane->reveal(item);
        self->activate(pane, true);
        return true;
    };
    return owner;
}

void MainWindowController::findFilesTagged(const std::string& tag) { SearchWindowController::showTag(tag, searchOwner()); }

void MainWindowController::volumeDidUnmount(const std::vector<MountTable::Entry>& unmounted) {
    for (auto* pane : {left_, right_}) {
        const auto& volume = pane->activeTab().volume;
        if (!volume) continue;  // on the root volume, which stays
        const bool itsVolumeLeft = std::any_of(unmounted.begin(), unmounted.end(), [&](const MountTable::Entry& entry) {
            return entry.mountPoint == volume->mountPoint && entry.source == volume->source;
        });
        // A volume mounted again with other options leaves the table and comes back in one change.
        if (itsVolumeLeft && PaneLoader::missingVolume(volume, mounts_->entries())) pane->reload(true);
    }
}

void MainWindowController::validateFunctionKeyBar() {
    if (functionKeyBar_->isHidden()) return;
    // Under a question or a prompt no key reaches the window and no click the bar, as the
    // toolbar shows by greying its buttons.
    const QWidget* prompt = QApplication::activeModalWidget();
    const bool modal = prompt && (prompt->windowModality() == Qt::ApplicationModal ||
                                  (prompt->parentWidget() && prompt->parentWidget()->window() == window_.get()));
    // With the keyboard in another window of the application (Keyboard Shortcuts, the viewer) the
    // window's keys reach none of its commands, as its toolbar shows too.
    const QWidget* keyboard = QApplication::activeWindow();
    const bool elsewhere = keyboard && keyboard != window_.get();
    functionKeyBar_->validate([this, modal, elsewhere](const QString& command) -> std::optional<bool> {
        if (modal) return false;
        // F1 and F10 belong to the application: on whenever the window can be used.
        if (!handlesCommand(command)) return true;
        return !elsewhere && validateCommand(command, {}).enabled;
    });
}

void MainWindowController::clipboardChanged() {
    transfers_->clipboardChanged();
    system_.router->scheduleRevalidation();
}

void MainWindowController::preferencesChanged(const std::string& key) {
    if (key == Preferences::showFunctionKeyBarKey) functionKeyBar_->setVisible(system_.settings->showFunctionKeyBar());
    // A function key's state may follow any setting.
    validateFunctionKeyBar();
    if (key == Preferences::breakdownFollowsCursorKey) {
        // Following turned on catches up with the cursor at once, without waiting for it to move.
        followCursor(left_, 0);
        followCursor(right_, 0);
    }
}

void MainWindowController::activate(PaneViewController* pane, bool focus) {
    active_ = pane;
    left_->setActive(pane == left_);
    right_->setActive(pane == right_);
    // The focus goes to the pane's breakdown while it shows one, else to its list.
    if (focus && QApplication::focusWidget() != pane->keyView()) pane->focusTable();
    updateTitle();
    system_.router->scheduleRevalidation();
}

void MainWindowController::openPlace(const CommandSender& sender, SidebarOpenMode mode) {
    const QLatin1String id = mode == SidebarOpenMode::otherPane ? Commands::openPlaceInOtherPane
                             : mode == SidebarOpenMode::newTab  ? Commands::openPlaceInNewTab
                                                                : Commands::openPlace;
    if (auto item = sidebar_->commandItem(id, sender.object)) openFolderFrom(paneFor(sender), item->url, mode);
}

void MainWindowController::revealPlace(const CommandSender& sender) {
    if (auto item = sidebar_->commandItem(Commands::revealPlace, sender.object)) revealFrom(paneFor(sender), item->url);
}

void MainWindowController::followCursor(PaneViewController* pane, double delay) { breakdown_->followCursor(pane, delay); }

void MainWindowController::updateTitle() {
    if (sidebar_) sidebar_->setCurrentDirectory(active_->directory());
    if (askPanel_) askPanel_->model()->setFolder(active_->directory());
    // Linux desktops show which program a window belongs to after the document's name.
    window_->setWindowTitle(qs(DisplayText::displayPath(active_->directory().native())) + QStringLiteral(" — Varomel"));
}

// ---- commands

const QHash<QString, SortColumn>& MainWindowController::sortCommands() {
    static const QHash<QString, SortColumn> commands{{Commands::sortByName, SortColumn::name},
                                                     {Commands::sortBySize, SortColumn::size},
                                                     {Commands::sortByDate, SortColumn::date},
                                                     {Commands::sortByKind, SortColumn::kind}};
    return commands;
}

// Each command goes to the one handler whose cases serve it, learnt once from the handlers; every
// row of the table that the window owns must have one.
void MainWindowController::routeCommands() {
    ownCases_ = std::make_unique<WindowCases>(*this);
    for (CommandCases* handler : std::initializer_list<CommandCases*>{
             ownCases_.get(), undoCommands_.get(), navigation_.get(), open_.get(), files_.get(), transfers_.get(),
             viewCommands_.get(), tools_.get(), breakdown_.get(), ask_.get()}) {
        for (const QString& id : handler->commands()) {
#ifndef NDEBUG
            if (routes_.contains(id)) qFatal("The command %s has two handlers in the main window", qPrintable(id));
#endif
            if (!routes_.contains(id)) routes_.insert(id, handler);
        }
    }
#ifndef NDEBUG
    for (const auto& row : Commands::all())
        if (row.owner == CommandOwner::window && !routes_.contains(row.id))
            qFatal("The command %s has no handler in the main window", qPrintable(QString(row.id)));
#endif
}

PaneViewController* MainWindowController::paneFor(const CommandSender& sender) const { return resolver_->pane(sender); }

const QStringList& MainWindowController::WindowCases::sidebarCommands() {
    static const QStringList ids{Commands::openPlace,           Commands::openPlaceInOtherPane, Commands::openPlaceInNewTab,
                                 Commands::revealPlace,         Commands::addPlaceToFavorites,  Commands::ejectVolume,
                                 Commands::removePreset};
    return ids;
}

MainWindowController::WindowCases::WindowCases(MainWindowController& window) : window_(window) {
    for (auto it = sortCommands().begin(); it != sortCommands().end(); ++it)
        addCase(it.key(), window.onPane([column = it.value()](PaneViewController& pane) { pane.setSort(column); }));
    setCases({
        {Commands::refresh, [&window](const CommandSender&) { window.refreshPanes(); }},
        {Commands::toggleSidebar, [&window](const CommandSender&) { window.toggleSidebar(); }},
        {Commands::runToolbarCustomizationPalette, [&window](const CommandSender&) { window.customizeToolbar(); }},
        // The sidebar's rows: each acts on the row it was sent with, if the sidebar still shows it.
        {Commands::openPlace, [&window](const CommandSender& sender) { window.openPlace(sender, SidebarOpenMode::activePane); }},
        {Commands::openPlaceInOtherPane,
         [&window](const CommandSender& sender) { window.openPlace(sender, SidebarOpenMode::otherPane); }},
        {Commands::openPlaceInNewTab, [&window](const CommandSender& sender) { window.openPlace(sender, SidebarOpenMode::newTab); }},
        {Commands::revealPlace, [&window](const CommandSender& sender) { window.revealPlace(sender); }},
        {Commands::addPlaceToFavorites,
         [&window](const CommandSender& sender) {
             if (auto item = window.sidebar_->commandItem(Commands::addPlaceToFavorites, sender.object))
                 window.system_.settings->addFavorites({item->url});
         }},
        {Commands::ejectVolume,
         [&window](const CommandSender& sender) {
             if (auto item = window.sidebar_->commandItem(Commands::ejectVolume, sender.object)) window.sidebar_->eject(*item);
         }},
        {Commands::removePreset,
         [&window](const CommandSender& sender) {
             if (auto item = window.sidebar_->commandItem(Commands::removePreset, sender.object)) window.sidebar_->removePreset(*item);
         }},
        // A package opens as the folder it is. Linux has none, so the command stays off.
        {Commands::showPackageContents, window.onPane([](PaneViewController& pane) {
             if (const auto item = pane.focusedItem(); item && item->isPackage) pane.navigate(item->url());
         })},
    });
}

CommandState MainWindowController::WindowCases::validateCommand(const QString& id, const CommandSender& sender) const {
    CommandState state;
    if (auto it = sortCommands().find(id); it != sortCommands().end()) {
        state.checked = window_.paneFor(sender)->activeTab().sort.column == *it;
    } else if (id == Commands::toggleSidebar) {
        state.title = qs(window_.isSidebarCollapsed() ? L("Show Sidebar") : L("Hide Sidebar"));
    } else if (sidebarCommands().contains(id)) {
        // On while the sidebar shows a row it can act on.
        state.enabled = window_.sidebar_ && window_.sidebar_->commandItem(id, sender.object);
    } else if (id == Commands::showPackageContents) {
        state.enabled = false;  // Linux has no packages
    }
    return state;
}

CommandHandler* MainWindowController::handlerFor(const QString& id) const { return routes_.value(id); }

bool MainWindowController::handlesCommand(const QString& id) const { return routes_.contains(id); }

void MainWindowController::performCommand(const QString& id, const CommandSender& sender) {
    if (CommandHandler* handler = handlerFor(id)) handler->performCommand(id, sender);
}

// ---- closing

// In a window too narrow for the sidebar beside two panes whose names read, the sidebar gives way;
// it comes back when the window is wide enough again.
void MainWindowController::fitSidebar() {
    const QList<int> sizes = layout_->sizes();
    if (sizes.size() != 2) return;
    fitPanesToScreen();
    const int panes = paneArea_->minimumSizeHint().width();
    // Two panes that read beside each other set the window's least width, which grows with the font.
    // Never beyond the screen's room, or a window on a screen of 640 px stands partly off it.
    const int least = std::min(std::max(640, panes + window_->width() - layout_->width()), OnScreen::room(window_.get()).width());
    if (window_->minimumWidth() != least) window_->setMinimumWidth(least);
    // At their least the panes' Name columns hold a dozen letters, too few for names such as
    // "Quarterly report 1.pdf", which would read "Q…1….pdf": beside the sidebar each keeps room for
    // about twenty.
    const int readable = panes + 2 * 8 * paneArea_->fontMetrics().averageCharWidth();
    const int space = layout_->width() - layout_->handleWidth();
    if (sizes[0] > 0 && sizes[1] < readable) {
        // A sidebar squeezed on its way out comes back as wide as the user made it.
        const int chosen = sidebarWidthBeforeCollapse_;
        toggleSidebar();
        if (sizes[0] < chosen) sidebarWidthBeforeCollapse_ = chosen;
        sidebarGaveWay_ = true;
    } else if (sidebarGaveWay_ && sizes[0] == 0 && space - std::clamp(sidebarWidthBeforeCollapse_, 180, 320) >= readable) {
        toggleSidebar();
    }
}

// With the sidebar column shown and unable to give way (Ask is open in it), two panes that read
// may not fit beside it on a small screen: they narrow to share what is left.
void MainWindowController::fitPanesToScreen() {
    const QList<int> sizes = layout_->sizes();
    if (sizes.size() != 2) return;
    const int room = OnScreen::room(window_.get()).width() - (window_->width() - layout_->width());
    const int column = sizes[0] > 0 ? std::max(sizes[0], sidebarColumn_->minimumWidth()) + layout_->handleWidth() : 0;
    const int eachPane = (room - column - split_->handleWidth()) / 2;
    left_->setWidestLeastWidth(eachPane);
    right_->setWidestLeastWidth(eachPane);
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && layout_ && watched == layout_->handle(1))
        sidebarWidthAtDragStart_ = layout_->sizes().value(0);
    if (layout_ && watched == layout_ && event->type() == QEvent::Resize) {
        // After the splitter has shared out its new width.
        QTimer::singleShot(0, this, [this] { fitSidebar(); });
    }
    if (watched == window_.get() && event->type() == QEvent::Close) {
        if (closeAllowed_) {
            windowWillClose();
            return false;
        }
        event->ignore();
        closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowController::closeRequested() {
    if (closing_) return;
    closing_ = true;
    QPointer<MainWindowController> self(this);
    system_.confirmCloseEditors([self](bool proceed) {
        if (!self) return;
        if (!proceed) {
            self->closing_ = false;
            Q_EMIT self->closeDeclined();
            return;
        }
        if (!self->jobs().anyChangingFiles()) return self->stopOperationsAndClose();
        self->dialogs_.confirm(
            L("Stop the running operations and quit?"),
            L("What they finished stays where it is; the item in hand is taken back, so nothing is left half-done."),
            L("Stop and Quit"),
            [self](bool stop) {
                if (!self) return;
                if (stop) {
                    self->stopOperationsAndClose();
                } else {
                    self->closing_ = false;
                    Q_EMIT self->closeDeclined();
                }
            },
            self->window_.get());
    });
}

void MainWindowController::stopOperationsAndClose() {
    // Every token is cancelled and every waiting question answered, the workers are waited for
    // and what they did is recorded; only then do the session and the window go.
    system_.jobs->stopAll();
    closeAllowed_ = true;
    closing_ = false;
    // Not from inside the close being answered: Qt ignores a close of a window that is closing.
    QPointer<MainWindowController> self(this);
    QTimer::singleShot(0, window_.get(), [self] {
        if (self) self->window_->close();
    });
}

void MainWindowController::windowWillClose() {
    closeAllowed_ = false;  // shown again, it asks again
    system_.settings->store().setValue(frameKey, data(window_->saveGeometry()));
    system_.settings->store().setValue(sidebarDividerKey, data(layout_->saveState()));
    system_.settings->store().setValue(sidebarWidthKey,
                                  static_cast<long long>(isSidebarCollapsed() ? sidebarWidthBeforeCollapse_ : layout_->sizes().value(0)));
    askColumn_->saveDividerState();
    if (savesSessionOnClose) saveSession();
    Q_EMIT windowClosed();
}

}  // namespace varomel::app
