#pragma once

// The planner's inner workings, shared by its source files; not used outside src/core/ask.

#include "core/ask/AskPlan.h"
#include "core/tools/WildcardPattern.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varomel::AskPlanning {

// `name` inside `folder`. Names reach here checked (no "/"), but the text is joined rather than
// handed to path's operator/, which would put an absolute name in the folder's place.
Path childOf(const Path& folder, const std::string& name);

// The patterns that name the items: the edited text split at ";" when there is one (the
// server's patterns are then not used, even when the text holds none), else the intent's; each
// trimmed of blanks and tabs, empty ones dropped. Throws InvalidPattern for the first one with
// a "/".
std::vector<std::string> patternList(const AskIntent& intent, const std::optional<std::string>& edited);
std::string patternText(const std::vector<std::string>& patterns);
bool matchesAll(const std::vector<std::string>& patterns);
// One case-insensitive matcher of the patterns; none when there are none.
std::optional<WildcardPattern> matcherOf(const std::vector<std::string>& patterns);

[[noreturn]] void fail(AskPlan::Problem problem);

// The last component of an item's path, as the file system spells it.
std::string nameOf(const Path& item);
// The same, read in place: a pane of many items makes no string for each of them.
std::string_view lastComponent(const std::string& path);
// Whether `name` may name a new item: a valid file name without ":".
bool isAcceptableName(const std::string& name);
// Whether two folders are one, links and "." or ".." resolved.
bool sameFolder(const Path& a, const Path& b);
std::string asciiLowercased(std::string text);

// One planning run of an action: the values every rule sees, the four routines they share, and
// one branch per operation. Each branch fills the plan's steps, items, patterns and other folder.
class Resolver {
public:
    Resolver(const AskIntent& intent, const std::optional<std::string>& patterns, Path activeFolder,
             Path otherFolder, const AskPlan::ItemList& items, const AskPlan::ItemList& selection,
             AskContext::Side side, Path home, bool hiddenShown);

    AskPlan resolve(const std::optional<AskUnclear>& unclear);

private:
    // The folder named `name` inside the active folder (it need not exist).
    Path folderNamed(const std::optional<std::string>& name) const;
    // The one folder that the intent's destination names.
    Path place() const;
    // The items the request means, in pane (or selection) order; an item named like `excluding`
    // is left out. Never empty.
    AskPlan::ItemList matches(const std::optional<Path>& excluding = std::nullopt) const;
    // The path of a new item: the requested name when it is valid and free, else the default
    // made free with a number.
    Path newItemName(const std::optional<std::string>& name, const std::string& defaultName, bool isFolder,
                     const Path& folder) const;
    bool nameMatches(const std::string& path) const;
    // The items of `list` that `keep` takes, in its order, sharing its paths.
    template <typename Keep>
    static AskPlan::ItemList kept(const AskPlan::ItemList& list, Keep keep) {
        std::vector<std::uint32_t> positions;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (keep(list[i])) positions.push_back(static_cast<std::uint32_t>(i));
        return list.picked(std::move(positions));
    }

    AskPlan planned(std::vector<AskPlan::Step> steps, AskPlan::ItemList items, std::string patterns) const;

    // Transfers and new items
    AskPlan transfer(AskPlan::Kind kind);
    AskPlan duplicate();
    AskPlan createFolder();
    AskPlan newTextFile();
    AskPlan newFolderWithItems();
    AskPlan compress();
    AskPlan extract();
    // Actions on chosen items
    AskPlan onTargets(AskIntent::Operation operation);
    AskPlan deselect();
    AskPlan rename();
    AskPlan batchRename();
    AskPlan oneFile(bool edit);
    AskPlan folderSizes();
    AskPlan addFavorite();
    // Folders, panes and view
    AskPlan showFolder(bool breakdown);
    AskPlan find();
    AskPlan withOtherFolder(bool sync);
    AskPlan paneStep(AskIntent::Operation operation);

    const AskIntent& intent_;
    std::optional<std::string> editedPatterns_;
    Path activeFolder_;
    Path otherFolder_;
    // The pane's lists, read in place: a pane of many items is not copied for each plan.
    const AskPlan::ItemList& items_;
    const AskPlan::ItemList& selection_;
    AskContext::Side side_;
    Path home_;
    bool hiddenShown_;
    std::vector<std::string> patterns_;
    std::string patternText_;
    std::optional<WildcardPattern> matcher_;
    bool matchAll_ = true;
};

}  // namespace varomel::AskPlanning
