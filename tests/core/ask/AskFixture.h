/*
 * Provides a real two-folder tree for the Ask tests, a context that describes it as two panes, and
 * a compact text form for plans and problems. A test builds an intent with intentOf and passes it
 * with a context to outcome(), which makes the plan and renders its steps, or renders the problem
 * that was thrown. Paths are written relative to the temporary folder, so expected texts stay the
 * same from run to run.
 */
#pragma once

#include "core/ask/AskPlan.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varomel::test {

// Two pane folders: L holds files, folders, a folder named like an archive, a link to a folder, a
// dangling link and a dot-file; R holds archives that make new names collide.
struct AskFixture {
    // Declared first because L and R are created inside it when they are initialised.
    TempDir dir;
    Path L = dir.mkdir("L");
    Path R = dir.mkdir("R");
    // L's listing, in pane order.
    std::vector<std::string> listed{"Photos",     "x.zip",        "a.zip",  "B.ZIP",
                                    "notes.txt",  "report.pdf",   "Scan 7.pdf", "to-photos",
                                    "dangling",   ".profile",     "New Text File.txt", "New Text File 2.txt"};

    // Creates exactly the twelve names in listed, so a name added to one has to be added to the
    // other. The folder x.zip checks that a name ending in .zip is not enough to be an archive.
    AskFixture() {
        dir.mkdir("L/Photos");
        dir.mkdir("L/x.zip");
        for (auto name : {"a.zip", "B.ZIP", "notes.txt", "report.pdf", "Scan 7.pdf", ".profile", "New Text File.txt",
                          "New Text File 2.txt"})
            dir.write(std::string("L/") + name, "data");
        // The target is relative, so it is resolved from the link's own folder and leads to
        // L/Photos.
        std::filesystem::create_directory_symlink("Photos", L / "to-photos");
        std::filesystem::create_symlink("nowhere", L / "dangling");
        for (auto name : {"Archive.zip", "Backup.zip", "Scan 7.zip", "report.zip"}) dir.write(std::string("R/") + name);
    }

    // Only joins names to the folder and keeps their order; nothing is looked up, so a name that
    // does not exist still gives a path.
    std::vector<Path> in(const Path& folder, const std::vector<std::string>& names) const {
        std::vector<Path> paths;
        for (const auto& name : names) paths.push_back(folder / name);
        return paths;
    }

    // Both panes, the left one active, with these names of L selected.
    AskContext context(const std::vector<std::string>& selected = {}) const {
        AskContext c;
        c.left = L;
        c.right = R;
        c.activeSide = AskContext::Side::left;
        c.leftItems = in(L, listed);
        c.rightItems = in(R, {"Archive.zip", "Backup.zip", "Scan 7.zip", "report.zip"});
        c.leftSelection = in(L, selected);
        c.home = dir.path();
        return c;
    }

    // A path as the tables write it: relative to the fixture's folder.
    std::string rel(const Path& p) const {
        // The trailing slash makes the prefix end at a whole component, so a sibling whose name
        // merely starts the same is left alone. For the root /tmp/t, /tmp/t/L/a becomes L/a, while
        // /tmp/t itself stays whole.
        std::string root = dir.path().native() + "/";
        const std::string& s = p.native();
        return s.rfind(root, 0) == 0 ? s.substr(root.size()) : s;
    }
    std::string rel(const std::vector<Path>& paths) const {
        std::string out;
        for (const auto& p : paths) out += (out.empty() ? "" : ",") + rel(p);
        return "[" + out + "]";
    }

    // A step as "case(payload)": enough to tell every planned item and place apart.
    std::string render(const AskPlan::Step& step) const {
        // Indexed by the variant's index, so the names must stand in the same order as the
        // alternatives of AskPlan::Step, with one entry for each.
        static constexpr std::array<std::string_view, 37> names{
            "createFolder", "transfer",  "select",     "open",          "breakdown",  "find",     "sort",
            "showHidden",   "sameFolder", "folderSizes", "quickLook",  "reveal",     "newTextFile", "duplicate",
            "newFolderWithItems", "compress", "extract", "trash",      "rename",     "batchRename", "sync",
            "answer",       "openFiles", "viewFile",   "editFile",      "copyNames",  "copyPaths", "deselect",
            "addFavorite",  "viewOption", "swapPanes", "newTab",        "invertSelection", "goBack", "goForward",
            "goUp",         "closeTab"};
        std::string out = std::string(names[step.index()]) + "(";
        // One generic lambda serves all step types: each requires test is settled at compile time
        // for the type at hand, so a field the type lacks is skipped. The order of the tests fixes
        // the order of the parts; a copy kind with one item and a place in R reads "copy [L/a.zip]
        // into R".
        std::visit(
            [&](const auto& s) {
                auto add = [&](const std::string& part) { out += (out.back() == '(' ? "" : " ") + part; };
                if constexpr (requires { s.kind; }) add(s.kind == AskPlan::Kind::copy ? "copy" : "move");
                if constexpr (requires { s.items; }) add(rel(s.items));
                if constexpr (requires { s.folder; }) add(rel(s.folder));
                if constexpr (requires { s.file; }) add(rel(s.file));
                if constexpr (requires { s.item; }) add(rel(s.item));
                if constexpr (requires { s.archive; }) add(rel(s.archive));
                if constexpr (requires { s.into; }) add("into " + rel(s.into));
                if constexpr (requires { s.in; }) add(s.patterns + " in " + rel(s.in));
                if constexpr (requires { s.to; }) add("to " + s.to);
                if constexpr (requires { s.otherPane; }) add(s.otherPane ? "other" : "same");
                if constexpr (requires { s.first; }) add(rel(s.first) + " " + rel(s.second));
                if constexpr (requires { s.show; }) add(s.show ? "on" : "off");
                // Three states are kept apart here: no value, on and off.
                if constexpr (requires { s.on; }) add(!s.on ? "nil" : *s.on ? "on" : "off");
                if constexpr (requires { s.column; }) add(std::string(toRaw(s.column)));
                // An absent text prints as nil and an empty one as nothing, so "nil|a|" and
                // "nil|a|nil" are different outcomes.
                if constexpr (requires { s.nameTemplate; })
                    add(s.nameTemplate.value_or("nil") + "|" + s.find.value_or("nil") + "|" + s.replace.value_or("nil"));
            },
            step);
        return out + ")";
    }

    std::string render(const AskPlan::Problem& problem) const {
        // The same rule as for steps: the order has to follow the alternatives of
        // AskPlan::Problem.
        static constexpr std::array<std::string_view, 13> names{
            "unsupported", "unclear",  "invalidPattern",  "invalidFolderName", "folderMissing",
            "nameTaken",   "noMatch",  "needsOneItem",    "invalidName",       "noArchives",
            "nothingSelected", "needsOneFile", "destinationIsSource"};
        std::string out = std::string(names[problem.index()]) + "(";
        std::visit(
            [&](const auto& p) {
                auto add = [&](const std::string& part) { out += (out.back() == '(' ? "" : " ") + part; };
                if constexpr (requires { p.reason; }) add(p.reason.value_or("nil"));
                if constexpr (requires { p.part; }) add(std::string(toRaw(p.part)));
                if constexpr (requires { p.pattern; }) add(p.pattern);
                // The name goes through rel() as a path, so one inside the fixture's folder is
                // shortened and a bare name passes unchanged.
                if constexpr (requires { p.name; }) add(rel(Path(p.name)));
                if constexpr (requires { p.side; }) add(std::string(toRaw(p.side)));
                if constexpr (requires { p.patterns; }) add(p.patterns);
                if constexpr (requires { p.folder; }) add(rel(Path(p.folder)));
                if constexpr (requires { p.count; }) add(std::to_string(p.count));
            },
            problem);
        return out + ")";
    }

    // The plan's steps joined by "; ", or "problem: case(payload)".
    std::string outcome(const AskIntent& intent, const AskContext& context,
                        const std::optional<std::string>& edited = std::nullopt,
                        const std::optional<AskUnclear>& unclear = std::nullopt) const {
        try {
            // make() takes unclear before edited, the reverse of this function's own parameters.
            // Only AskPlanProblem is turned into text below; another exception reaches the test.
            AskPlan plan = AskPlan::make(intent, unclear, edited, context);
            std::string out;
            for (const auto& step : plan.steps) out += (out.empty() ? "" : "; ") + render(step);
            return out;
        } catch (const AskPlanProblem& p) {
            return "problem: " + render(p.problem());
        }
    }
};

// Sets three fields and leaves the rest at their defaults, so a test that needs a scope or a name
// assigns it afterwards.
inline AskIntent intentOf(AskIntent::Operation operation, std::vector<std::string> patterns = {},
                          AskIntent::Destination destination = AskIntent::Destination::none) {
    AskIntent intent;
    intent.operation = operation;
    intent.patterns = std::move(patterns);
    intent.destination = destination;
    return intent;
}

}  // namespace varomel::test
