/*
 * Ties one pane together: it builds the header, tab strip, file list, status line and breakdown,
 * and passes requests between them and the active tab. navigate hands a folder to the loader, and
 * showLoaded takes in the result, updating the tab's history and listing. showListing then filters
 * and sorts the items, fills the model and puts selection and scroll position back. Switching tabs
 * joins this path at showActiveTab, and a new sort order at relistKeepingSelection. The model
 * works on the active tab's own items, so a change of listing has to be followed by showListing.
 */
#include "app/pane/PaneViewController.h"
#include "app/commands/CommandActions.h"
#include "app/commands/Commands.h"

#include "app/commands/MenuFillers.h"
#include "app/errors/ErrorPresenter.h"
#include "app/kit/ListClipView.h"
#include "app/kit/PlainText.h"
#include "app/kit/ReadableColors.h"
#include "app/pane/BreakdownTable.h"
#include "app/pane/ContextMenu.h"
#include "app/pane/FileListCells.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PaneTabBar.h"
#include "app/pane/PreviewWindow.h"
#include "app/platform/OpenWith.h"
#include "app/settings/PreferencesNotifier.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"
#include "core/tools/NameFilter.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace varomel::app {

namespace {


bool rightToLeft() { return QApplication::layoutDirection() == Qt::RightToLeft; }

}  // namespace

// The router is left as System makes it. The pane's constructor dereferences it, so it must not be
// null by then.
PaneViewController::System PaneViewController::System::defaults() {
    System system;
    system.loader = PaneLoader::System::defaults();
    system.sizes = PaneSizes::System::defaults();
    system.openFile = [](const Path& file) {
        // The error text is dropped here, since open() shows a message of its own whenever false
        // comes back.
        std::string error;
        return OpenWith::openWithDefault(file, error);
    };
    system.applications = OpenWith::applicationsFor;
    system.breakdown = FolderBreakdownView::System::defaults();
    return system;
}

// Turns an action on a pane into a command handler. The pane is looked up each time the command
// runs, not when the handler is made, and without one nothing happens. The handler holds this
// delegate by plain pointer, so it must not outlive it.
std::function<void(const CommandSender&)> PaneViewControllerDelegate::onPane(PaneCase perform) const {
    return [this, perform = std::move(perform)](const CommandSender& sender) {
        if (PaneViewController* pane = paneFor(sender)) perform(*pane, sender);
    };
}

std::function<void(const CommandSender&)> PaneViewControllerDelegate::onPane(std::function<void(PaneViewController&)> perform) const {
    return onPane(PaneCase([perform = std::move(perform)](PaneViewController& pane, const CommandSender&) { perform(pane); }));
}

PaneViewController* PaneViewControllerDelegate::paneShowing(const Path& folder, const PaneViewController* preferred) const {
    // When both panes show the folder, the right one wins only if it is the preferred one. With no
    // preference, or the left pane preferred, the left is tried first.
    const bool preferRight = preferred && preferred == rightPane();
    for (PaneViewController* pane : preferRight ? std::array{rightPane(), leftPane()} : std::array{leftPane(), rightPane()})
        if (pane && PathTools::isSameFolder(pane->directory(), folder)) return pane;
    return nullptr;
}

// Panes whose tab has no identity are left out. emplace keeps an entry already there, so with both
// panes on one path the identity from the left pane stands.
std::map<Path, FileIdentity> PaneViewControllerDelegate::listedFolders() const {
    std::map<Path, FileIdentity> folders;
    for (PaneViewController* pane : {leftPane(), rightPane()})
        if (pane && pane->activeTab().identity) folders.emplace(pane->directory(), *pane->activeTab().identity);
    return folders;
}

PaneViewController::PaneViewController(Side side, std::shared_ptr<Settings> settings, System system, QWidget* parent)
    : QWidget(parent),
      side_(side),
      settings_(std::move(settings)),
      openFile_(std::move(system.openFile)),
      applications_(std::move(system.applications)),
      router_(std::move(system.router)) {
    tabBar_ = new PaneTabBar(this);
    header_ = new PaneHeaderView(this);
    tableView_ = new FileTableView(*router_, this);
    model_ = new FileTableModel(this);
    cells_ = new FileCell(this);
    statusView_ = new PaneStatusView(this);
    breakdownView_ = new FolderBreakdownView(*router_, settings_, std::move(system.breakdown), this);
    breakdownView_->setDelegate(this);
    // No separate flag says which view the pane shows: showsBreakdown asks whether this view is
    // hidden. isHidden reads the explicit state, so the answer is right even before the window is
    // on screen.
    breakdownView_->hide();
    tabs_ = std::make_unique<PaneTabs>(*this, tabBar_);
    loader_ = std::make_unique<PaneLoader>(*this, std::move(system.loader));
    connect(loader_.get(), &PaneLoader::finished, this, &PaneViewController::loadFinished);
    sizes_ = std::make_unique<PaneSizes>(*this, std::move(system.sizes));

    configureTable();

    header_->onClick = [this] { focusTable(); };
    header_->onNavigate = [this](const Path& url) {
        navigate(PathTools::lexicallyStandardized(url));
        focusTable();
    };
    header_->onDoubleClick = [this] {
        // Taking the focus first lets this pane become the active one, through
        // fileTableDidBecomeFirstResponder, before the command goes out.
        focusTable();
        router_->dispatch(Commands::goToFolder);
    };
    // Opens a menu 4 pixels below its button, from the leading edge: x is 0, or the button's full
    // width in a right-to-left layout. The menus are built anew for each click, so they delete
    // themselves on closing.
    auto popUp = [](QToolButton* button, QMenu* menu) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const int x = button->layoutDirection() == Qt::RightToLeft ? button->width() : 0;
        menu->popup(button->mapToGlobal(QPoint(x, button->height() + 4)));
    };
    header_->onFavorites = [this, popUp](QToolButton* button) {
        focusTable();
        auto* menu = new QMenu(qs(L("Favorites")), this);
        FavoritesMenu::fill(*router_, menu, *settings_, true);
        popUp(button, menu);
    };
    header_->onRecents = [this, popUp](QToolButton* button) {
        focusTable();
        auto* menu = new QMenu(qs(L("Recent Locations")), this);
        RecentsMenu::fill(*router_, menu, *settings_);
        popUp(button, menu);
    };
    // Typing, the clear button and Escape all end here; showing a tab's own filter does not.
    connect(header_->filterField(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.toStdString() != activeTab().filter) filterChanged(text);
    });
    // Keys typed in the field pass through eventFilter first, which offers them to
    // filterFieldCommand.
    header_->filterField()->installEventFilter(this);

    tabBar_->onSelect = [this](int index) { tabs_->select(index); };
    tabBar_->contextMenu = [this](int index, QWidget* parent) { return tabMenu(index, parent); };

    // The pane starts with one tab; updateBar brings the strip into sight once there are two.
    tabBar_->hide();

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(tabBar_);
    stack->addWidget(header_);
    stack->addWidget(tableView_, 1);
    stack->addWidget(statusView_);
    // The breakdown and the list have the same stretch, and setBreakdownVisible hides one of them,
    // so the one on show gets the height.
    stack->addWidget(breakdownView_, 1);
    // Holds until fitColumns works out a least width from the font.
    setMinimumWidth(220);

    connect(new PreferencesNotifier(settings_, this), &PreferencesNotifier::preferencesDidChange, this,
            &PaneViewController::preferencesChanged);
}

PaneViewController::~PaneViewController() {
    // The breakdown is a child widget, deleted by the QWidget destructor after this class's
    // members are gone. Without this it could still call a delegate that is half destroyed.
    breakdownView_->setDelegate(nullptr);
    saveColumnLayout();
}

// ---- views

std::string PaneViewController::autosaveName() const {
    // Each side stores its widths under its own key. With a changed key, widths already saved
    // would no longer be found.
    return std::string("Varomel.") + (side_ == Side::left ? "left" : "right") + "Pane";
}

void PaneViewController::configureTable() {
    tableView_->setModel(model_);
    tableView_->setItemDelegate(cells_);
    // In a right-to-left interface a table wider than its pane keeps its Name column in sight.
    new ListClipView(tableView_);
    auto* columns = tableView_->horizontalHeader();
    // The Name and Kind columns may give way entirely in a narrow pane (fitColumns); what the
    // user drags stops at each column's least width (sectionResized below).
    columns->setMinimumSectionSize(0);
    // Starting widths; a saved layout and each column's least width are applied over them below.
    const int widths[ColumnID::count] = {300, 72, 128, 120};
    for (int c = 0; c < ColumnID::count; ++c) columns->resizeSection(c, widths[c]);

    const bool comfortable = settings_->comfortableRows();
    // The font has the last word on the height: at 24 pixels high, both settings give rows of 26.
    const int rowHeight = std::max(comfortable ? 22 : 18, tableView_->fontMetrics().height() + 2);
    tableView_->verticalHeader()->setDefaultSectionSize(rowHeight);
    tableView_->verticalHeader()->setMinimumSectionSize(rowHeight);

    restoreColumnLayout();
    // Column 0, the name, takes the width that is left and has no chosen width recorded. The
    // others are raised to their least width where a saved one falls short, and the outcome is
    // what fitColumns works from. The sectionResized handler is connected further down, so nothing
    // is written to the settings here.
    for (int c = 1; c < ColumnID::count; ++c) {
        columns->resizeSection(c, std::max(columns->sectionSize(c), ColumnWidths::least(ColumnID::at(c), tableView_)));
        chosenWidths_[static_cast<std::size_t>(c)] = columns->sectionSize(c);
    }
    // Hidden only after the widths were read: a hidden section reports a size of 0, which would
    // have been recorded as the chosen width.
    tableView_->setColumnHidden(ColumnID::indexOf(SortColumn::kind),
                                !settings_->showKindColumn());
    // Names and kinds are cut at the end of a word; names keep their extension in sight.
    auto* names = new FileCell(this);
    names->setCut(FileCell::Cut::nameAtWord);
    tableView_->setItemDelegateForColumn(ColumnID::indexOf(SortColumn::name), names);
    auto* kinds = new FileCell(this, Qt::ElideRight);
    kinds->setCutsAtWordEnd(true);
    tableView_->setItemDelegateForColumn(ColumnID::indexOf(SortColumn::kind), kinds);

    tableView_->setFileDelegate(this);
    connect(tableView_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) doubleClicked(index.row());
    });
    connect(columns, &QHeaderView::sortIndicatorChanged, this, &PaneViewController::sortIndicatorChanged);
    connect(columns, &QHeaderView::sectionResized, this, [this, columns](int section, int, int size) {
        if (section == 0 || fittingColumns_) return;
        // Sizes and dates are never cut: a column stops at the width of its widest text.
        const int least = ColumnWidths::least(ColumnID::at(section), tableView_);
        // This resize raises the signal once more, now with the size equal to the least width, and
        // that second call records and saves it.
        if (size < least) return columns->resizeSection(section, least);
        chosenWidths_[static_cast<std::size_t>(section)] = size;
        saveColumnLayout();
    });
    // The summary is kept until something it depends on changes: the rows, their contents, the
    // selection or the current row. A new way of changing the rows has to drop it as well.
    auto dropSummary = [this] { summary_.reset(); };
    connect(model_, &QAbstractItemModel::modelReset, this, dropSummary);
    connect(model_, &QAbstractItemModel::layoutChanged, this, dropSummary);
    connect(model_, &QAbstractItemModel::dataChanged, this, dropSummary);
    connect(model_, &QAbstractItemModel::rowsInserted, this, dropSummary);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, dropSummary);
    // setModel gives the view a new selection model, so these connections have to come after the
    // setModel call above, and another setModel later would leave them on the old one.
    connect(tableView_->selectionModel(), &QItemSelectionModel::currentChanged, this, dropSummary);
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Dropped before the calls below, so that none of them works with the summary of the old
        // selection.
        summary_.reset();
        updateStatus();
        if (delegate_) delegate_->followCursor(this, 0.3);
        // There is one preview window to look up, and it may be showing the other pane's files; it
        // follows this selection only while this table controls it.
        if (auto* preview = PreviewWindow::existing(); preview && preview->isVisible() && preview->controller() == tableView_)
            preview->showItems(previewItems());
        Q_EMIT selectionChanged();
    });
    // Only the Name column follows the width of the table.
    tableView_->viewport()->installEventFilter(this);

    // The sides trade places in a right-to-left interface: the left pane stands on the right
    // there, and the right pane does so in a left-to-right one.
    const bool onTheRight = (side_ == Side::left) == rightToLeft();
    tableView_->setAccessibleName(qs(onTheRight ? L("Right file list") : L("Left file list")));
}

bool PaneViewController::eventFilter(QObject* watched, QEvent* event) {
    // Keys held with Ctrl, Alt or Shift go straight to the field. Of the others, those
    // filterFieldCommand takes stop here and the rest are typed as usual.
    if (watched == header_->filterField() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
            if (filterFieldCommand(key->key())) return true;
    }
    // The viewport already has its new width when this event arrives. The event is not consumed,
    // so the table still handles it afterwards.
    if (watched == tableView_->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

// Sets the cap on the least width that fitColumns may claim for the pane. An unchanged value
// returns early and spares a new layout.
void PaneViewController::setWidestLeastWidth(int width) {
    if (width == widestLeastWidth_) return;
    widestLeastWidth_ = width;
    fitColumns();
}

void PaneViewController::fitColumns() {
    auto* columns = tableView_->horizontalHeader();
    const ColumnWidths::Needs needs = ColumnWidths::needs(tableView_);
    // The narrowest pane still shows a name that reads beside whole sizes and dates; the window's
    // least width grows with the font.
    const int frame = 2 * tableView_->frameWidth() + tableView_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tableView_);
    // The need of the table is held to the cap, and the cap itself never counts as less than 160.
    // A table needing 300 with a frame of 20 asks for 320; a cap of 280 makes it 280, a cap of 100
    // makes it 160.
    const int narrowest = std::min(std::max(220, ColumnWidths::narrowestTable(needs) + frame), std::max(160, widestLeastWidth_));
    if (minimumWidth() != narrowest) setMinimumWidth(narrowest);
    const int kind = ColumnID::indexOf(SortColumn::kind);
    // A pane narrowed below that (Ask open on a small screen) keeps its names readable and scrolls
    // sideways to its sizes and dates.
    const int laidOut = std::max(tableView_->viewport()->width(), ColumnWidths::narrowestTable(needs));
    const auto widths = ColumnWidths::fitted(laidOut, chosenWidths_, needs, !columns->isSectionHidden(kind));
    // Narrowed to fit, not chosen: the widths the user chose come back when there is room again.
    fittingColumns_ = true;
    for (int c = 0; c < ColumnID::count; ++c)
        if (c != kind || !columns->isSectionHidden(kind)) columns->resizeSection(c, widths[static_cast<std::size_t>(c)]);
    fittingColumns_ = false;
}

void PaneViewController::saveColumnLayout() const {
    std::vector<std::string> widths;
    auto* columns = tableView_->horizontalHeader();
    // The name column is left out because its width follows the pane. restoreColumnLayout counts
    // on the same start and order.
    for (int c = 1; c < ColumnID::count; ++c) widths.push_back(std::to_string(columns->sectionSize(c)));
    settings_->store().setValue(autosaveName(), widths);
}

void PaneViewController::restoreColumnLayout() {
    auto widths = settings_->store().stringList(autosaveName());
    // A list of another length cannot be matched to the columns and is ignored as a whole.
    if (!widths || widths->size() != ColumnID::count - 1) return;
    auto* columns = tableView_->horizontalHeader();
    for (int c = 1; c < ColumnID::count; ++c) {
        int width = std::atoi((*widths)[static_cast<size_t>(c - 1)].c_str());
        // A width out of range leaves the column at its starting width. That covers the 0 saved
        // for a hidden Kind column, and text without a number, which atoi reads as 0.
        if (width >= 44 && width <= 2000) columns->resizeSection(c, width);
    }
}

void PaneViewController::setActive(bool active) {
    isActive_ = active;
    header_->setActive(active);
    // The other pane's selection is drawn as an inactive one, so the active pane stands out.
    const QPalette palette = QApplication::palette(tableView_);
    tableView_->setPalette(active ? palette : ReadableColors::inactivePane(palette));
}

void PaneViewController::changeEvent(QEvent* event) {
    // The list's own colours were made from the palette of their time.
    if (event->type() == QEvent::PaletteChange) setActive(isActive_);
    QWidget::changeEvent(event);
}

void PaneViewController::updateFavoriteStar() { header_->setFavorite(settings_->isFavorite(directory())); }

// Applies one changed setting with the work it needs. Hidden files call for a reload, because the
// listing itself leaves them out; folders first is a matter of order, so the items at hand are
// arranged again. Keys not named here are ignored.
void PaneViewController::preferencesChanged(const QString& key) {
    auto is = [&key](const char* one) { return key == QLatin1String(one); };
    if (is(Preferences::showKindColumnKey)) {
        tableView_->setColumnHidden(ColumnID::indexOf(SortColumn::kind), !settings_->showKindColumn());
        fitColumns();
    } else if (is(Preferences::comfortableRowsKey)) {
        const int rowHeight = std::max(settings_->comfortableRows() ? 22 : 18, tableView_->fontMetrics().height() + 2);
        if (tableView_->verticalHeader()->defaultSectionSize() != rowHeight) {
            // The minimum is lowered before the rows shrink and raised again after, so the new
            // default is not below the minimum in force at any step. Going from 22 to 18, the
            // minimum becomes 18 first.
            tableView_->verticalHeader()->setMinimumSectionSize(
                std::min(rowHeight, tableView_->verticalHeader()->minimumSectionSize()));
            tableView_->verticalHeader()->setDefaultSectionSize(rowHeight);
            tableView_->verticalHeader()->setMinimumSectionSize(rowHeight);
        }
    } else if (is(Preferences::showHiddenFilesKey)) {
        reload(false);
    } else if (is(Preferences::directoriesFirstKey)) {
        relistKeepingSelection(scrollOffset());
    } else if (is(Preferences::watchDirectoriesKey)) {
        if (settings_->watchDirectories() != loader_->isWatching()) loader_->startWatching();
    } else if (is(Preferences::favoriteLocationsKey)) {
        updateFavoriteStar();
    }
}

// The focus goes to the breakdown's table while that is shown, since keyView picks the view.
void PaneViewController::focusTable() {
    if (window()) keyView()->setFocus(Qt::OtherFocusReason);
}

// ---- rows and selection

std::vector<FileItem> PaneViewController::rows() const {
    // Copies in the order shown, with the ".." row first when there is one, so a caller can keep
    // them while the list is refilled.
    std::vector<FileItem> out;
    out.reserve(static_cast<size_t>(model_->count()));
    for (int r = 0; r < model_->count(); ++r) out.push_back(model_->item(r));
    return out;
}

// The reference comes from the model, whose rows are replaced with each new listing, so it should
// not be held across one.
const FileItem& PaneViewController::row(int index) const { return model_->item(index); }

int PaneViewController::rowCount() const { return model_->count(); }

bool PaneViewController::firstRowIsParentLink() const { return model_->hasParentRow(); }

std::optional<QString> PaneViewController::typeSelectString(int row) const { return model_->typeSelectString(row); }

// ---- loading

void PaneViewController::navigate(const Path& to, const std::optional<std::string>& select, HistoryMode mode,
                                  std::optional<double> scrollY, bool quiet) {
    // A reload stays in the folder and leaves an open breakdown alone; any other move closes it.
    if (mode != HistoryMode::reload) closeBreakdown();
    loader_->load(to, select, mode, scrollY, quiet);
}

void PaneViewController::showLoaded(PaneLoader::Loaded loaded) {
    PaneTab& tab = activeTab();
    // Worked out, like the history entry below, before anything in the tab changes: both need the
    // folder being left. The first load of a tab counts as entering, even though the tab already
    // names that folder.
    const bool entersNewFolder = loaded.folder.native() != tab.directory.native() || !tab.hasLoaded;
    tab.recordHistory(loaded.mode, currentHistoryEntry(), loaded.folder);
    tab.identity = loaded.identity;

    // A quiet reload that finds the same items leaves the list alone, so the selection and scroll
    // position do not move under the user. The free space is read again, as it can change without
    // the folder doing so.
    if (loaded.quiet && !entersNewFolder && loaded.items == tab.items) {
        sizes_->updateFreeSpace();
        return;
    }
    if (entersNewFolder) {
        tab.folderSizes.clear();
        if (tab.hasLoaded && !tab.filter.empty()) {
            // The tab's filter is cleared before the field. The field's textChanged handler then
            // finds both equal and does not filter the old listing once more.
            tab.filter.clear();
            header_->filterField()->clear();
        }
        tab.volume = loaded.volume;
    }
    // showListing makes the ".." row from this path, so it has to be set before applyListing.
    tab.directory = loaded.folder;
    // setRows was given a pointer to tab.items and row numbers into it. From here until
    // showListing calls setRows again these no longer match, so nothing may read rows in between.
    tab.setItems(std::move(loaded.items), std::move(loaded.keys));
    tab.hasLoaded = true;

    applyListing(loaded.select, loaded.scrollY, loaded.cursorRow);
    header_->pathControl()->setPath(loaded.folder);
    header_->pathControl()->setToolTip(qs(DisplayText::displayPath(loaded.folder.native())));
    header_->setFavorite(settings_->isFavorite(loaded.folder));
    // Watching, the recent locations, the tab's title and the window title depend on the folder,
    // so a reload of the same one skips them.
    if (entersNewFolder) {
        loader_->startWatching();
        settings_->addRecent(loaded.folder);
        tabs_->updateBar();
        if (delegate_ && delegate_->activePane() == this) delegate_->updateTitle();
    }
    sizes_->updateFreeSpace();
}

// Brings the named entries up to date without listing the folder again. It returns false when that
// is not enough: a listed entry is gone, an unlisted one that should show has appeared, or one has
// changed between file, folder and link. The first loop only collects, so on false the tab is
// still unchanged and the caller can reload.
bool PaneViewController::refreshEntries(const std::vector<std::pair<std::string, std::optional<FileItem>>>& entries) {
    PaneTab& tab = activeTab();
    const bool showHidden = settings_->showHiddenFiles();
    std::vector<std::pair<std::uint32_t, const FileItem*>> changes;
    for (const auto& [name, fresh] : entries) {
        // An entry the listing leaves out (hidden) may come and go unseen.
        const bool unlisted = !showHidden && !name.empty() && name[0] == '.';
        auto at = std::find_if(tab.items.begin(), tab.items.end(), [&](const FileItem& item) { return item.name == name; });
        if (at == tab.items.end()) {
            if (unlisted) continue;
            return false;
        }
        if (!fresh || fresh->isDirectory != at->isDirectory || fresh->isSymbolicLink != at->isSymbolicLink) return false;
        // Keeps the position in the listing and a pointer into entries, which stays valid for the
        // length of this call.
        changes.emplace_back(static_cast<std::uint32_t>(at - tab.items.begin()), &*fresh);
    }
    // Only the size and date columns can move a row whose name and kind stayed.
    const bool reorder = tab.sort.column == SortColumn::size || tab.sort.column == SortColumn::date;
    bool changed = false;
    for (const auto& [index, fresh] : changes) {
        FileItem& item = tab.items[index];
        if (item.size == fresh->size && item.modificationDate == fresh->modificationDate && item.isHidden == fresh->isHidden &&
            item.isPackage == fresh->isPackage)
            continue;
        // The item keeps its place in the listing (and its folder); its status is the new one.
        item.size = fresh->size;
        item.modificationDate = fresh->modificationDate;
        item.isHidden = fresh->isHidden;
        item.isPackage = fresh->isPackage;
        changed = true;
        // When the rows are about to be reordered, the whole list is filled again below, so single
        // rows need no refresh.
        if (!reorder) model_->refreshItem(index);
    }
    if (changed) {
        summary_.reset();
        // The items kept their positions in tab.items, which is what relistKeepingSelection uses
        // to find the selected ones again.
        if (reorder) relistKeepingSelection(scrollOffset());
        else updateStatus();
        if (auto* preview = PreviewWindow::existing(); preview && preview->isVisible() && preview->controller() == tableView_)
            preview->showItems(previewItems());
    }
    sizes_->updateFreeSpace();
    return true;
}

// Fills the pane from the active tab. A tab that was loaded before appears at once from what it
// kept and is then read again; a new one starts empty and is filled when its load comes back.
void PaneViewController::showActiveTab() {
    closeBreakdown();
    // A load still waiting was started for the tab shown before, so it is dropped before this tab
    // starts its own.
    loader_->dropPending();

    PaneTab& tab = activeTab();
    header_->pathControl()->setPath(tab.directory);
    header_->pathControl()->setToolTip(qs(DisplayText::displayPath(tab.directory.native())));
    updateFavoriteStar();
    header_->filterField()->setText(qs(tab.filter));

    if (tab.hasLoaded) {
        applyListing(tab.selectedNames, tab.scrollY);
        loader_->startWatching();
        sizes_->updateFreeSpace();
        if (delegate_ && delegate_->activePane() == this) delegate_->updateTitle();
        // Quiet, so that showLoaded leaves the list just applied as it is when the folder has not
        // changed since.
        navigate(tab.directory.lexically_normal(), std::nullopt, HistoryMode::reload, std::nullopt, true);
    } else {
        // The model still points at the items of the tab shown before, so it is emptied now rather
        // than when the load comes back.
        model_->setRows(nullptr, std::nullopt, {}, nullptr);
        statusView_->selectionLabel()->clear();
        navigate(tab.directory.lexically_normal(), std::nullopt, HistoryMode::reload);
    }
}

// Reads the focused row and the scroll offset from the views, so it has to be called before the
// list is refilled for the next place.
HistoryEntry PaneViewController::currentHistoryEntry() const {
    HistoryEntry entry;
    entry.url = directory();
    if (auto focused = focusedItem(); focused && !focused->isParentLink) entry.selectedName = focused->name;
    entry.scrollY = scrollOffset();
    return entry;
}

void PaneViewController::applyListing(const std::set<std::string>& select, std::optional<double> scrollY,
                                      std::optional<int> cursorRow) {
    // Names, unlike positions, still hold after the folder was read again. An empty set matches no
    // row and leaves the choice to cursorRow.
    showListing(
        scrollY, [&](int row) { return !select.empty() && select.count(model_->item(row).name) > 0; }, cursorRow);
}

void PaneViewController::relistKeepingSelection(std::optional<double> scrollY) {
    const PaneTab& tab = activeTab();
    // The selection is noted by position in tab.items, because row numbers change with order and
    // filter: an item at position 5 that moves from row 2 to row 9 is found again through kept[5].
    // This holds only while tab.items itself is unchanged.
    std::vector<bool> kept(tab.items.size(), false);
    for (const auto& [first, last] : tableView_->selectedRuns())
        for (int row = first; row <= last; ++row)
            if (auto index = model_->listingIndex(row); index && *index < kept.size()) kept[*index] = true;
    showListing(scrollY, [&](int row) {
        auto index = model_->listingIndex(row);
        return index && *index < kept.size() && kept[*index];
    });
}

// Fills the model from the active tab, then selects, scrolls and updates the status. keep is asked
// after setRows, so the row it gets is one of the new list, not of the old.
void PaneViewController::showListing(std::optional<double> scrollY, const std::function<bool(int row)>& keep,
                                     std::optional<int> cursorRow) {
    const PaneTab& tab = activeTab();
    // Filtering and sorting work on positions in tab.items; the items themselves are neither moved
    // nor copied, which keeps positions noted elsewhere valid.
    std::vector<std::uint32_t> subset;
    subset.reserve(tab.items.size());
    if (tab.filter.empty()) {
        for (std::uint32_t k = 0; k < tab.items.size(); ++k) subset.push_back(k);
    } else {
        NameFilter filter(tab.filter);
        for (std::uint32_t k = 0; k < tab.items.size(); ++k)
            if (filter.matches(tab.items[k].name)) subset.push_back(k);
    }
    auto order = FileSorter::order(tab.items, tab.sortKeys(), std::move(subset), tab.sort, settings_->directoriesFirst(),
                                   tab.folderSizes);
    std::optional<FileItem> parentRow;
    if (tab.directory.native() != "/") parentRow = FileItem::parentLink(tab.directory);

    syncSortIndicator();
    model_->setRows(&tab.items, std::move(parentRow), std::move(order), &tab.folderSizes);

    const int count = model_->count();
    std::vector<bool> chosen(static_cast<size_t>(count), false);
    // The row that gets the cursor: the first one kept, or else a substitute. With 5 rows, none
    // kept and a cursorRow of 8, it becomes 4; without a cursorRow it becomes 0. It stays -1 when
    // the list is empty.
    int first = -1;
    // The ".." row is not offered to keep, so it can be selected only as the substitute.
    for (int r = model_->hasParentRow() ? 1 : 0; r < count; ++r) {
        if (!keep(r)) continue;
        chosen[static_cast<size_t>(r)] = true;
        if (first < 0) first = r;
    }
    // The item under the cursor gone (an Undo took back the copy it stood on), the cursor stays at
    // its place, on the item that came after it, rather than going back to the top.
    if (first < 0 && count > 0) chosen[static_cast<size_t>(first = cursorRow ? std::clamp(*cursorRow, 0, count - 1) : 0)] = true;
    tableView_->selectMarkedRows(chosen, first);

    if (scrollY) {
        // The view puts its layout off until later. Without this the scroll bar would still have
        // the range of the old rows and cut the value down to it.
        tableView_->doItemsLayout();
        tableView_->verticalScrollBar()->setValue(static_cast<int>(*scrollY));
    }
    // EnsureVisible scrolls only when the row is out of sight, so a restored scroll position
    // otherwise stands.
    if (first >= 0) tableView_->scrollTo(model_->index(first, 0), QAbstractItemView::EnsureVisible);
    updateStatus();
}

// ---- history

void PaneViewController::goBack() {
    auto& back = activeTab().back;
    if (back.empty()) return;
    // A copy, because the stack may change while the load is under way. The entry itself stays on
    // the stack until recordHistory takes it off after a load that succeeded, so a failed one
    // leaves the history as it was.
    const HistoryEntry entry = back.back();
    navigate(entry.url, entry.selectedName, HistoryMode::back, entry.scrollY);
}

void PaneViewController::goForward() {
    auto& forward = activeTab().forward;
    if (forward.empty()) return;
    // Copied and left on the stack for recordHistory, as in goBack.
    const HistoryEntry entry = forward.back();
    navigate(entry.url, entry.selectedName, HistoryMode::forward, entry.scrollY);
}

bool PaneViewController::canGoUp() const { return directory().native() != "/"; }

void PaneViewController::goUp() {
    if (!canGoUp()) return;
    // The folder being left is selected in its parent: from /a/b the pane goes to /a with b
    // selected.
    navigate(directory().parent_path(), directory().filename().native());
}

void PaneViewController::reveal(const Path& url) {
    Path target = PathTools::lexicallyStandardized(url);
    // A folder is entered, while a file is selected in its parent folder. A folder whose name ends
    // in .app is treated like a file here.
    if (PathTools::isDirectory(target) && target.extension() != ".app") navigate(target);
    else navigate(target.parent_path(), target.filename().native());
}

// ---- sorting

void PaneViewController::syncSortIndicator() {
    // Setting the indicator can emit sortIndicatorChanged, whose handler would start another
    // relisting in the middle of showListing. The flag makes it return at once.
    applyingSortDescriptors_ = true;
    const SortSpec& sort = activeTab().sort;
    tableView_->horizontalHeader()->setSortIndicator(ColumnID::indexOf(sort.column),
                                                     sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    applyingSortDescriptors_ = false;
}

void PaneViewController::setSort(SortColumn column) {
    SortSpec& sort = activeTab().sort;
    // A new column starts ascending for names and kinds, and descending for sizes and dates, so
    // the largest or newest come first. Choosing the same column again turns the order round.
    if (sort.column != column) sort = {column, column == SortColumn::name || column == SortColumn::kind};
    else sort.ascending = !sort.ascending;
    relistKeepingSelection(scrollOffset());
}

void PaneViewController::sortIndicatorChanged(int section, Qt::SortOrder order) {
    if (applyingSortDescriptors_) return;
    // A header without a sort indicator reports section -1, which stands for no column.
    if (section < 0 || section >= ColumnID::count) return;
    activeTab().sort = {ColumnID::at(section), order == Qt::AscendingOrder};
    relistKeepingSelection(scrollOffset());
}

// ---- opening

void PaneViewController::openSelection() {
    // The items are copied out first, because opening one can lead the pane elsewhere and replace
    // the rows.
    std::vector<FileItem> items;
    for (const auto& [first, last] : tableView_->selectedRuns())
        for (int r = first; r <= last; ++r) items.push_back(model_->item(r));
    if (items.empty()) return;
    if (items.size() == 1) {
        open(items.front());
        return;
    }
    // Of several items the files are opened and the folders passed over, as the pane can enter
    // just one: two files and a folder open the two files. When there is no file among them, the
    // first item is opened instead.
    bool openedFile = false;
    for (const auto& item : items) {
        if (item.isDirectory || item.isParentLink) continue;
        open(item);
        openedFile = true;
    }
    if (!openedFile) open(items.front());
}

void PaneViewController::doubleClicked(int row) {
    if (row >= 0 && row < model_->count()) open(model_->item(row));
}

// The ".." row is tested first, so that it goes through goUp, which also selects the folder being
// left. A missing openFile_ is reported in the same way as one that fails.
void PaneViewController::open(const FileItem& item) {
    if (item.isParentLink) {
        goUp();
    } else if (item.isDirectory) {
        navigate(PathTools::lexicallyStandardized(item.url()));
    } else if (!openFile_ || !openFile_(item.url())) {
        ErrorPresenter::presentMessage(dialogs_, L("“%@” couldn’t be opened.", item.name.str()),
                                       L("No application is set to open this kind of file, or the file is no longer available."),
                                       window());
    }
}

// ---- the table's requests

void PaneViewController::fileTableDidBecomeFirstResponder(FileTableView*) {
    // Skipped only when the delegate's active pane and this pane's own flag agree; if either is
    // out of step, the pane is activated again.
    if (delegate_ && !(delegate_->activePane() == this && isActive_)) delegate_->activate(this, false);
}

void PaneViewController::fileTableRequestsSwitchPane(FileTableView*) {
    if (!delegate_) return;
    PaneViewController* other = delegate_->leftPane() == this ? delegate_->rightPane() : delegate_->leftPane();
    if (other) delegate_->activate(other, true);
}

void PaneViewController::fileTableToggleQuickLook(FileTableView*) { toggleQuickLook(); }

// ---- the folder breakdown

bool PaneViewController::showsBreakdown() const { return !breakdownView_->isHidden(); }

QWidget* PaneViewController::keyView() const { return keyViewFor(showsBreakdown()); }

QWidget* PaneViewController::keyViewFor(bool breakdown) const {
    return breakdown ? static_cast<QWidget*>(breakdownView_->tableView()) : tableView_;
}

void PaneViewController::setBreakdownVisible(bool visible) {
    // What comes into sight is shown, and takes the focus when the view going away had it, before
    // anything is hidden: a hidden focus widget would pass the focus along the window, to the
    // other pane.
    QWidget* leaving = visible ? static_cast<QWidget*>(tableView_) : breakdownView_->tableView();
    const bool hadFocus = leaving->hasFocus();
    // The tab strip is not among them: it stays in sight beside the breakdown, and updateBar
    // decides whether it shows.
    const std::initializer_list<QWidget*> list{header_, tableView_, statusView_};
    if (visible) breakdownView_->show();
    else
        for (QWidget* view : list) view->show();
    // The target is named by the new state. keyView() would go by the breakdown's hidden state,
    // which on closing has not changed yet, and would give the focus back to the view that is
    // leaving.
    if (hadFocus) keyViewFor(visible)->setFocus(Qt::OtherFocusReason);
    if (visible)
        for (QWidget* view : list) view->hide();
    else breakdownView_->hide();
    // While the breakdown shows, the pane has no selection.
    summary_.reset();
}

void PaneViewController::showBreakdown(const Path& url) {
    setBreakdownVisible(true);
    breakdownView_->showFolder(url);
}

void PaneViewController::closeBreakdown() {
    // navigate and showActiveTab call this without asking first, so with no breakdown on show it
    // must do nothing.
    if (!showsBreakdown()) return;
    breakdownView_->stop();
    setBreakdownVisible(false);
    // The list's selection counts again from here on, so the status text is made anew.
    updateStatus();
}

// The breakdown stands in for the list, so its focus and its request to switch panes take the same
// path as the list's own.
void PaneViewController::breakdownDidBecomeFirstResponder(FolderBreakdownView*) { fileTableDidBecomeFirstResponder(tableView_); }

void PaneViewController::breakdownRequestsSwitchPane(FolderBreakdownView*) { fileTableRequestsSwitchPane(tableView_); }

QMenu* PaneViewController::tabMenu(int index, QWidget* parent) {
    if (!actions_) actions_ = new CommandActions(*router_, this);
    auto* menu = new QMenu(parent);
    // The action carries the index of the tab that was clicked, which need not be the active one,
    // together with this pane.
    actions_->addTo(menu, Commands::closeTab, {.object = index, .pane = this});
    return menu;
}

QMenu* PaneViewController::contextMenu(const std::vector<FileItem>& selected, const std::optional<FileItem>& focused) {
    // A pane on its own (a test's) has actions of its own.
    if (!actions_) actions_ = new CommandActions(*router_, this);
    return ContextMenu::build(*actions_, selected, focused, applications_, *settings_, this);
}

}  // namespace varomel::app
