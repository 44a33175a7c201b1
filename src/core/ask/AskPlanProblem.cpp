/*
 * Turns the reason why a request could not be planned into the sentence the user reads. The
 * problem holds one of several AskPlan alternatives, and message() visits it, choosing a localized
 * sentence by the alternative's type at compile time. File names, folders and patterns pass
 * through visibleName or visibleText before they enter a sentence. The planner decides which
 * problem to raise and which values it carries; the wording is chosen here.
 */
#include "core/ask/AskPlan.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

namespace varomel {

std::string AskPlanProblem::message() const {
    using DisplayText::visibleName;
    using DisplayText::visibleText;
    // std::visit needs one result type for all alternatives, so the lambda states std::string
    // instead of leaving it to be deduced.
    return std::visit(
        [](const auto& p) -> std::string {
            using T = std::decay_t<decltype(p)>;
            // p arrives as a const reference; without the decay to T, none of these type
            // comparisons would hold.
            if constexpr (std::is_same_v<T, AskPlan::Unsupported>) {
                std::string sentence = L("Ask can’t do that.");
                if (!p.reason) return sentence;
                // The server's reason comes first on a line of its own, and the general sentence
                // follows it.
                return AskIntent::shownServerText(*p.reason) + "\n" + sentence;
            } else if constexpr (std::is_same_v<T, AskPlan::Unclear>) {
                switch (p.part) {
                    case AskUnclear::files: return L("Ask couldn’t tell which files you mean.");
                    case AskUnclear::destination: return L("Ask couldn’t tell which folder you mean.");
                    case AskUnclear::folderName: return L("Ask couldn’t tell the folder’s name.");
                    case AskUnclear::newName: return L("Ask couldn’t tell the new name.");
                    case AskUnclear::option: return L("Ask couldn’t tell how to do that (for example, sort by what).");
                }
                // Reached only by a value that none of the cases above names.
                return L("Ask can’t do that.");
            } else if constexpr (std::is_same_v<T, AskPlan::InvalidPattern>) {
                return L("“%@” can’t be used: a pattern matches names in this folder and can’t contain “/”.",
                         visibleText(p.pattern));
            } else if constexpr (std::is_same_v<T, AskPlan::InvalidFolderName>) {
                return L("“%@” can’t be a folder name.", visibleName(p.name));
            } else if constexpr (std::is_same_v<T, AskPlan::FolderMissing>) {
                // A plain name such as “Reports” was looked for in the pane's folder, so the
                // sentence says so. “/tmp/x”, “a/b” and “~/x” are paths and get the general
                // sentence. rfind with position 0 tests only the start of the text.
                if (p.name.find('/') == std::string::npos && p.name.rfind("~", 0) != 0)
                    return L("There’s no folder “%@” in this folder.", visibleName(p.name));
                return L("There’s no folder “%@”.", visibleName(p.name));
            } else if constexpr (std::is_same_v<T, AskPlan::NameTaken>) {
                return L("An item named “%@” already exists here.", visibleName(p.name));
            } else if constexpr (std::is_same_v<T, AskPlan::NoMatch>) {
                return L("No files match %@ in %@.", visibleText(p.patterns), visibleName(p.folder));
            } else if constexpr (std::is_same_v<T, AskPlan::NeedsOneItem>) {
                if (p.count == 0) return L("Ask couldn’t tell which item to rename.");
                return L("Rename works on one item; %lld match. Use Batch Rename for several.", p.count);
            } else if constexpr (std::is_same_v<T, AskPlan::InvalidName>) {
                return L("“%@” can’t be used as a name.", visibleName(p.name));
            } else if constexpr (std::is_same_v<T, AskPlan::NoArchives>) {
                return L("None of the files matching %@ is a ZIP archive.", visibleText(p.patterns));
            } else if constexpr (std::is_same_v<T, AskPlan::NothingSelected>) {
                if (p.side == AskContext::Side::left)
                    return L("Nothing is selected in the left pane (%@). Select the items first, or say which ones, "
                             "for example “all PDF files”.",
                             visibleName(p.folder));
                return L("Nothing is selected in the right pane (%@). Select the items first, or say which ones, "
                         "for example “all PDF files”.",
                         visibleName(p.folder));
            } else if constexpr (std::is_same_v<T, AskPlan::NeedsOneFile>) {
                // Folders are left out of this count, so it is 0 even when the request matched
                // three folders and no file.
                if (p.count == 0) return L("Ask couldn’t tell which file you mean (folders can’t be viewed or edited).");
                return L("This works on one file; %lld match. Select one, or name it.", p.count);
            } else {
                // An alternative added to the variant without a branch of its own stops the build
                // here, instead of silently getting the sentence below.
                static_assert(std::is_same_v<T, AskPlan::DestinationIsSource>);
                return L("Both panes show the same folder. Open the destination in the other pane first.");
            }
        },
        problem_);
}

}  // namespace varomel
