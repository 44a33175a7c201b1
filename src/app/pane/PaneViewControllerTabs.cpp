/*
 * Keeps the pane's list of tabs and switches between them. A switch follows one order: the state
 * on screen is saved in the active tab, the index changes, the tab bar is redrawn, and
 * showCurrentTab fills the pane from the tab now active. The list holds at least one tab once
 * start or restore has run, and activeTabIndex_ stays within it.
 */
#include "app/pane/PaneViewController.h"

#include "app/access/FolderAccess.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PaneTabBar.h"
#include "core/paths/DisplayText.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

namespace varomel::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The count must be at least 1, which the callers ensure by adding a home tab first. With 3 tabs,
// a saved index of 7 becomes 2 and -1 becomes 0.
int clampedIndex(long long index, std::size_t count) {
    return static_cast<int>(std::clamp<long long>(index, 0, static_cast<long long>(count) - 1));
}

}  // namespace

// Gives the last part of the path: "/home/user/Music/" becomes "Music", and the root stays "/".
// Without any slash rfind gives npos, which wraps to 0 when 1 is added, so the whole text is
// returned.
std::string PaneViewController::tabTitle(const Path& folder) {
    std::string path = folder.native();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/" || path.empty()) return "/";
    return path.substr(path.rfind('/') + 1);
}

void PaneViewController::start(const std::vector<Path>& folders, long long activeTab) {
    tabs_.clear();
    for (const auto& folder : folders) tabs_.push_back(std::make_unique<PaneTab>(folder));
    if (tabs_.empty()) tabs_.push_back(std::make_unique<PaneTab>(FolderAccess::homeDirectory()));
    activeTabIndex_ = clampedIndex(activeTab, tabs_.size());
    updateTabBar();
    showCurrentTab();
}

void PaneViewController::restore(const PaneSession& session) {
    tabs_.clear();
    for (const auto& saved : session.tabs) {
        // A saved folder may have been removed since, so the nearest one that exists is opened,
        // and home if there is none.
        Path folder = PathTools::nearestExistingDirectory(Path(saved.path)).value_or(FolderAccess::homeDirectory());
        auto tab = std::make_unique<PaneTab>(folder);
        tab->sort = saved.sort;
        tabs_.push_back(std::move(tab));
    }
    if (tabs_.empty()) tabs_.push_back(std::make_unique<PaneTab>(FolderAccess::homeDirectory()));
    activeTabIndex_ = clampedIndex(session.activeTab, tabs_.size());
    updateTabBar();
    showCurrentTab();
}

// Writes what the table shows into the active tab, so it must run before activeTabIndex_ or tabs_
// changes; later it would overwrite another tab's state. Names are kept, not rows, since rows may
// move before the tab is shown again.
void PaneViewController::rememberTabState() {
    PaneTab& tab = activeTab();
    tab.selectedNames = selectedNames();
    tab.scrollY = scrollOffset();
}

void PaneViewController::newTab() {
    rememberTabState();
    // The new tab takes over folder and sort order but not the filter, and opens just right of the
    // current one.
    auto tab = std::make_unique<PaneTab>(activeTab().directory);
    tab->sort = activeTab().sort;
    tabs_.insert(tabs_.begin() + activeTabIndex_ + 1, std::move(tab));
    ++activeTabIndex_;
    updateTabBar();
    showCurrentTab();
}

void PaneViewController::closeTab(int index) {
    const int count = static_cast<int>(tabs_.size());
    if (count < 2 || index < 0 || index >= count) return;
    // The active tab stays when another one closes, and is shown again with what it showed.
    if (index != activeTabIndex_) rememberTabState();
    tabs_.erase(tabs_.begin() + index);
    // With tabs A, B, C and B active: closing A moves the index from 1 to 0, still B; closing B
    // leaves 1, now C. If the last tab is active and closes, its left neighbour takes over.
    if (index < activeTabIndex_ || activeTabIndex_ >= static_cast<int>(tabs_.size()))
        activeTabIndex_ = std::max(activeTabIndex_ - 1, 0);
    updateTabBar();
    showCurrentTab();
}

void PaneViewController::selectAdjacentTab(int step) {
    const int count = static_cast<int>(tabs_.size());
    if (count < 2) return;
    // Truncating division, so a step far below -count lands outside and does nothing.
    const int index = (activeTabIndex_ + step + count) % count;
    if (index < 0 || index >= count || index == activeTabIndex_) return;
    rememberTabState();
    activeTabIndex_ = index;
    updateTabBar();
    showCurrentTab();
}

void PaneViewController::selectTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == activeTabIndex_) return;
    rememberTabState();
    activeTabIndex_ = index;
    updateTabBar();
    showCurrentTab();
}

void PaneViewController::swapTabs(PaneViewController& other) {
    if (&other == this) return;
    // Both panes save their state before the swap, while each table still shows the tab that its
    // own index names.
    rememberTabState();
    other.rememberTabState();
    std::swap(tabs_, other.tabs_);
    std::swap(activeTabIndex_, other.activeTabIndex_);
    updateTabBar();
    showCurrentTab();
    other.updateTabBar();
    other.showCurrentTab();
}

void PaneViewController::updateTabBar() {
    // A single tab needs no bar.
    tabBar_->setVisible(tabs_.size() > 1);
    QStringList titles;
    for (const auto& tab : tabs_) titles << qs(tabTitle(tab->directory));
    tabBar_->update(titles, activeTabIndex_);
}

void PaneViewController::showCurrentTab() {
    closeBreakdown();
    // A read still under way belongs to the tab being left: its result is dropped.
    ++loadGeneration_;
    setLoading(false);

    PaneTab& tab = activeTab();
    header_->pathControl()->setPath(tab.directory);
    header_->pathControl()->setToolTip(qs(DisplayText::displayPath(tab.directory.native())));
    updateFavoriteStar();
    header_->filterField()->setText(qs(tab.filter));

    if (tab.hasLoaded) {
        // The listing held from last time is shown at once with its selection and scroll position.
        // The navigate call below then reads the folder again, as it may have changed while the
        // tab was hidden.
        applyListing(tab.selectedNames, tab.scrollY);
        startWatching();
        updateFreeSpace();
        if (delegate_ && delegate_->activePane() == this) delegate_->updateTitle();
        navigate(tab.directory.lexically_normal(), std::nullopt, HistoryMode::reload, std::nullopt, true);
    } else {
        // The rows of the tab being left are cleared, so they do not stand under the new path
        // while the first read runs.
        model_->setRows(nullptr, std::nullopt, {}, nullptr);
        statusView_->selectionLabel()->clear();
        navigate(tab.directory.lexically_normal(), std::nullopt, HistoryMode::reload);
    }
}

}  // namespace varomel::app
