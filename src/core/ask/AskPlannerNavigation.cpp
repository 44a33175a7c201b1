/*
 * Plans the operations that concern folders, panes and the view rather than chosen items, so these
 * plans carry an empty item list. Each branch checks what its step needs, fails if that is absent,
 * and otherwise returns a single step through planned(). Of these branches only find() uses the
 * patterns that resolve() prepared.
 */
#include "core/ask/AskPlanner.h"

namespace varomel::AskPlanning {

AskPlan Resolver::showFolder(bool breakdown) {
    // place() throws when the folder does not exist, so no step is made for a missing one.
    Path folder = place();
    AskPlan::Step step = breakdown ? AskPlan::Step{AskPlan::Breakdown{folder, intent_.inOtherPane}}
                                   : AskPlan::Step{AskPlan::Open{folder, intent_.inOtherPane}};
    return planned({std::move(step)}, {}, "");
}

AskPlan Resolver::find() {
    if (patterns_.empty()) fail(AskPlan::Unclear{AskUnclear::files});
    return planned({AskPlan::Find{patternText_, place()}}, {}, patternText_);
}

AskPlan Resolver::withOtherFolder(bool sync) {
    // Both operations need two different folders; one folder reached through a link counts as the
    // same.
    if (sameFolder(activeFolder_, otherFolder_)) fail(AskPlan::DestinationIsSource{});
    AskPlan::Step step = sync ? AskPlan::Step{AskPlan::Sync{activeFolder_, otherFolder_}}
                              : AskPlan::Step{AskPlan::SameFolder{activeFolder_}};
    return planned({std::move(step)}, {}, "");
}

AskPlan Resolver::paneStep(AskIntent::Operation operation) {
    using Op = AskIntent::Operation;
    AskPlan::Step step;
    switch (operation) {
        case Op::goUp:
            // The root has no parent. The slash in this text makes the message leave out “in this
            // folder”.
            if (activeFolder_.native() == "/") fail(AskPlan::FolderMissing{"/.."});
            step = AskPlan::GoUp{};
            break;
        case Op::goBack: step = AskPlan::GoBack{}; break;
        case Op::goForward: step = AskPlan::GoForward{}; break;
        case Op::newTab: step = AskPlan::NewTab{}; break;
        case Op::closeTab: step = AskPlan::CloseTab{}; break;
        case Op::swapPanes: step = AskPlan::SwapPanes{}; break;
        case Op::invertSelection: step = AskPlan::InvertSelection{}; break;
        case Op::sort:
            if (!intent_.sortBy) fail(AskPlan::Unclear{AskUnclear::option});
            step = AskPlan::Sort{*intent_.sortBy};
            break;
        case Op::showHidden:
            // A bare "show hidden files" toggles what the panes do now.
            step = AskPlan::ShowHidden{intent_.turnOn.value_or(!hiddenShown_)};
            break;
        // Stands for viewOption. An unset turnOn is passed on unset, while showHidden settles it
        // here.
        default:
            if (!intent_.option) fail(AskPlan::Unclear{AskUnclear::option});
            step = AskPlan::ViewOption{*intent_.option, intent_.turnOn};
            break;
    }
    return planned({std::move(step)}, {}, "");
}

}  // namespace varomel::AskPlanning
