/*
 * Plans the operations that work on items already listed in a pane, such as trashing, renaming,
 * viewing or measuring them. Most branches get their targets from matches(), narrow them by kind
 * or check their number, and return one step through planned() with the same items in the plan.
 * Only the step is described; no item is touched here. The branches read the pattern fields that
 * resolve() sets, so they must run through it.
 */
#include "core/ask/AskPlanner.h"

#include "core/model/Error.h"
#include "core/paths/PathTools.h"

namespace varomel::AskPlanning {

namespace {

bool isRealFolder(const FlatPath& item) { return PathTools::isRealDirectory(item); }

}  // namespace

AskPlan Resolver::onTargets(AskIntent::Operation operation) {
    using Op = AskIntent::Operation;
    auto targets = matches();
    AskPlan::Step step;
    switch (operation) {
        case Op::select: step = AskPlan::Select{targets}; break;
        case Op::trash: step = AskPlan::Trash{targets}; break;
        case Op::openFile: step = AskPlan::OpenFiles{targets}; break;
        case Op::reveal: step = AskPlan::Reveal{targets}; break;
        case Op::quickLook: step = AskPlan::QuickLook{targets}; break;
        case Op::copyNames: step = AskPlan::CopyNames{targets}; break;
        // Stands for copyPaths, the last of the seven operations that resolve() sends here. An
        // operation added to that group needs its own case, or it would copy paths.
        default: step = AskPlan::CopyPaths{targets}; break;
    }
    // The step already holds its own copy of the targets, so the list can be moved into the plan.
    return planned({std::move(step)}, std::move(targets), patternText_);
}

AskPlan Resolver::deselect() {
    // The selection, whatever the scope says: there is nothing else to deselect.
    if (selection_.empty()) fail(AskPlan::NothingSelected{side_, activeFolder_.native()});
    auto chosen = kept(selection_, [&](const FlatPath& item) { return matchAll_ || nameMatches(item.native()); });
    // Without patterns the whole selection stays, so this is reached only with patterns, and their
    // text needs no “*” in its place.
    if (chosen.empty()) fail(AskPlan::NoMatch{patternText_, activeFolder_.native()});
    return planned({AskPlan::Deselect{chosen}}, chosen, patternText_);
}

AskPlan Resolver::rename() {
    auto targets = matches();
    // The number is checked before the new name, so with three matches the user hears about those
    // first.
    if (targets.size() != 1) fail(AskPlan::NeedsOneItem{static_cast<std::int64_t>(targets.size())});
    if (!intent_.newName) fail(AskPlan::Unclear{AskUnclear::newName});
    const std::string& name = *intent_.newName;
    if (!isAcceptableName(name)) fail(AskPlan::InvalidName{name});
    return planned({AskPlan::Rename{targets.front(), name}}, targets, patternText_);
}

AskPlan Resolver::batchRename() {
    auto targets = matches();
    // Either a new name or a text to look for is enough. An empty text gives nothing to look for
    // and counts as missing; a missing replacement is passed on as it is.
    if (!intent_.newName && (!intent_.textToReplace || intent_.textToReplace->empty()))
        fail(AskPlan::Unclear{AskUnclear::newName});
    return planned({AskPlan::BatchRename{targets, intent_.newName, intent_.textToReplace, intent_.replacement}},
                   targets, patternText_);
}

AskPlan Resolver::oneFile(bool edit) {
    auto targets = matches();
    // Folders are dropped before counting, so one file and two folders that match “notes*” still
    // give exactly one file.
    auto files = kept(targets, [](const FlatPath& item) { return !isRealFolder(item); });
    if (files.size() != 1) fail(AskPlan::NeedsOneFile{static_cast<std::int64_t>(files.size())});
    AskPlan::Step step = edit ? AskPlan::Step{AskPlan::EditFile{files.front()}}
                              : AskPlan::Step{AskPlan::ViewFile{files.front()}};
    return planned({std::move(step)}, files, patternText_);
}

AskPlan Resolver::folderSizes() {
    // A bare request for folder sizes means the whole pane. matches() would refuse it as unclear
    // when it has neither patterns nor a scope.
    bool everyListed = patterns_.empty() && intent_.scope != AskIntent::Scope::selection;
    auto folders = kept(everyListed ? items_ : matches(), isRealFolder);
    if (folders.empty()) fail(AskPlan::NoMatch{patternText_.empty() ? "*" : patternText_, activeFolder_.native()});
    return planned({AskPlan::FolderSizes{folders}}, folders, patternText_);
}

AskPlan Resolver::addFavorite() {
    // With no items named, the favorite is the destination folder, which is the pane's own folder
    // unless the request gives another.
    if (patterns_.empty() && intent_.scope != AskIntent::Scope::selection)
        return planned({AskPlan::AddFavorite{place()}}, {}, "");
    auto folders = kept(matches(), isRealFolder);
    if (folders.size() != 1) fail(AskPlan::NeedsOneItem{static_cast<std::int64_t>(folders.size())});
    return planned({AskPlan::AddFavorite{folders.front()}}, folders, patternText_);
}

}  // namespace varomel::AskPlanning
