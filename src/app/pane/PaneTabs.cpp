/*
 * Holds the pane's tabs and the index of the shown one. Where the old tab is kept, rememberActive
 * runs first, while the pane still shows it; then the list or the index changes, and show brings
 * the strip and the pane up to date. Each operation ends with at least one tab and an index within
 * the list, which active() relies on because it does not check.
 */
#include "app/pane/PaneTabs.h"

#include "app/access/FolderAccess.h"
#include "app/pane/PaneTabBar.h"
#include "app/pane/PaneViewController.h"
#include "app/platform/FreedMemory.h"
#include "core/localization/DisplayText.h"
#include "core/paths/PathTools.h"

#include <QStringList>

#include <algorithm>

namespace varomel::app {

namespace {

// Brings an index from outside into range: with 3 tabs, 7 becomes 2 and -1 becomes 0. The count
// must be at least 1, or the bounds passed to std::clamp would be reversed.
int clampedIndex(long long index, std::size_t count) {
    return static_cast<int>(std::clamp<long long>(index, 0, static_cast<long long>(count) - 1));
}

}  // namespace

PaneTabs::PaneTabs(PaneViewController& pane, PaneTabBar* bar) : pane_(pane), bar_(bar) {
    tabs_.push_back(std::make_unique<PaneTab>(FolderAccess::homeDirectory()));
}

std::string PaneTabs::title(const Path& folder) {
    // The name is what follows the last slash, so trailing ones go first: "/srv/docs/" gives
    // "docs".
    std::string path = folder.native();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/" || path.empty()) return "/";
    // Bytes that are no UTF-8 are escaped here, before the title becomes a QString: decoded, they
    // would all read "�", and two folders that differ only in them would share one title.
    return DisplayText::visibleName(path.substr(path.rfind('/') + 1));
}

void PaneTabs::start(const std::vector<Path>& folders, long long activeTab) {
    tabs_.clear();
    for (const auto& folder : folders) tabs_.push_back(std::make_unique<PaneTab>(folder));
    if (tabs_.empty()) tabs_.push_back(std::make_unique<PaneTab>(FolderAccess::homeDirectory()));
    activeIndex_ = clampedIndex(activeTab, tabs_.size());
    show();
}

void PaneTabs::restore(const PaneSession& session) {
    tabs_.clear();
    for (const auto& saved : session.tabs) {
        Path folder = PathTools::nearestExistingDirectory(Path(saved.path)).value_or(FolderAccess::homeDirectory());
        auto tab = std::make_unique<PaneTab>(folder);
        tab->sort = saved.sort;
        tabs_.push_back(std::move(tab));
    }
    if (tabs_.empty()) tabs_.push_back(std::make_unique<PaneTab>(FolderAccess::homeDirectory()));
    activeIndex_ = clampedIndex(session.activeTab, tabs_.size());
    show();
}

// Reads the pane's views, so it must run before tabs_ or activeIndex_ changes; afterwards the old
// selection would be filed under another tab.
void PaneTabs::rememberActive() {
    PaneTab& tab = active();
    tab.selectedNames = pane_.selectedNames();
    tab.scrollY = pane_.scrollOffset();
}

void PaneTabs::newTab() {
    rememberActive();
    auto tab = std::make_unique<PaneTab>(active().directory);
    tab->sort = active().sort;
    tabs_.insert(tabs_.begin() + activeIndex_ + 1, std::move(tab));
    ++activeIndex_;
    show();
}

void PaneTabs::close(int index) {
    const int count = static_cast<int>(tabs_.size());
    if (count < 2 || index < 0 || index >= count) return;
    // The active tab stays when another one closes, and is shown again with what it showed.
    if (index != activeIndex_) rememberActive();
    tabs_.erase(tabs_.begin() + index);
    // Of four tabs with 2 active, closing 0 moves the index to 1, and closing 2 leaves it at 2,
    // now the following tab. With 3 active, closing 3 moves it to 2.
    if (index < activeIndex_ || activeIndex_ >= static_cast<int>(tabs_.size())) activeIndex_ = std::max(activeIndex_ - 1, 0);
    show();
    FreedMemory::giveBackSoon();
}

// Adding count keeps a step of -1 from going negative: with 3 tabs, from 0 it gives (0 - 1 + 3) %
// 3 = 2, and +1 from 2 gives 0.
void PaneTabs::selectAdjacent(int step) {
    const int count = static_cast<int>(tabs_.size());
    if (count < 2) return;
    // Truncating division, so a step far below -count lands outside and does nothing.
    select((activeIndex_ + step + count) % count);
}

void PaneTabs::select(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == activeIndex_) return;
    rememberActive();
    activeIndex_ = index;
    show();
}

void PaneTabs::swap(PaneTabs& other) {
    if (&other == this) return;
    // Both panes are remembered before the trade, while each still shows its own list. The tab
    // objects stay where they are in memory and keep their serials; what changes hands is their
    // ownership.
    rememberActive();
    other.rememberActive();
    std::swap(tabs_, other.tabs_);
    std::swap(activeIndex_, other.activeIndex_);
    show();
    other.show();
}

void PaneTabs::updateBar() {
    bar_->setVisible(tabs_.size() > 1);
    QStringList titles;
    for (const auto& tab : tabs_) titles << QString::fromStdString(title(tab->directory));
    bar_->update(titles, activeIndex_);
}

void PaneTabs::show() {
    updateBar();
    pane_.showActiveTab();
}

}  // namespace varomel::app
