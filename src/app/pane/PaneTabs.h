#pragma once

#include "app/pane/PaneTab.h"
#include "core/settings/SessionStore.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace varomel::app {

class PaneTabBar;
class PaneViewController;

// The tabs of one pane and its tab strip: which tab is shown, and what each one keeps while
// another is shown. Every change of the shown tab keeps the active index valid, brings the strip
// in step and has the pane show the tab (showActiveTab). Owned by its pane; UI thread only.
class PaneTabs {
public:
    // The pane starts with one tab on the home folder.
    PaneTabs(PaneViewController& pane, PaneTabBar* bar);

    std::size_t size() const { return tabs_.size(); }
    PaneTab& at(std::size_t index) const { return *tabs_.at(index); }
    int activeIndex() const { return activeIndex_; }
    PaneTab& active() const { return *tabs_[static_cast<std::size_t>(activeIndex_)]; }
    auto begin() const { return tabs_.begin(); }
    auto end() const { return tabs_.end(); }

    // Replaces every tab by one per folder (the home folder when none is given).
    void start(const std::vector<Path>& folders, long long activeTab = 0);
    void start(const Path& folder) { start(std::vector<Path>{folder}, 0); }
    // Rebuilds the tabs from a saved session, each folder or its nearest existing parent.
    void restore(const PaneSession& session);
    // A tab on the shown folder, after the shown one, and shown.
    void newTab();
    // The last tab never closes.
    void close(int index);
    void select(int index);
    // The tab `step` places on, going round at either end.
    void selectAdjacent(int step);
    // The two panes trade their tabs, each showing the tab it gets.
    void swap(PaneTabs& other);
    // Keeps the selection and scroll position of the shown tab in it, before it is left.
    void rememberActive();
    // The title of a tab on `folder`: "/" for the root, else the folder's name as shown.
    static std::string title(const Path& folder);
    void updateBar();

private:
    void show();

    PaneViewController& pane_;
    PaneTabBar* bar_;
    std::vector<std::unique_ptr<PaneTab>> tabs_;
    int activeIndex_ = 0;
};

}  // namespace varomel::app
