#include "support/ChildProcess.h"
#include "support/EngineSupport.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include "core/localization/L10n.h"
#include "core/operations/FileUndo.h"
#include "core/platform/Trash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;
using Kind = TransferAction;

namespace {

// The undo changes as short text, with file names only: "created a.txt", "moved a.txt>b.txt".
std::vector<std::string> describe(const std::vector<UndoChange>& changes) {
    std::vector<std::string> out;
    for (const auto& change : changes) {
        if (auto* c = std::get_if<UndoChange::Created>(&change.value)) {
            out.push_back("created " + c->url.filename().native());
            EXPECT_TRUE(c->stamp && c->stamp->matches(ItemStamp::of(c->url)));
        } else if (auto* m = std::get_if<UndoChange::Moved>(&change.value)) {
            out.push_back("moved " + m->from.filename().native() + ">" + m->to.filename().native());
            EXPECT_TRUE(m->stamp && m->stamp->matches(ItemStamp::of(m->to)));
        } else if (auto* t = std::get_if<UndoChange::Trashed>(&change.value)) {
            out.push_back("trashed " + t->original.filename().native());
            EXPECT_TRUE(fs::exists(fs::symlink_status(t->inTrash)));
        } else if (auto* r = std::get_if<UndoChange::FolderRemoved>(&change.value)) {
            out.push_back("removed " + r->url.filename().native());
            EXPECT_FALSE(fs::exists(fs::symlink_status(r->url)));
        }
    }
    return out;
}

std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& name : namesIn(folder)) out[name] = contents(folder / name);
    return out;
}

}  // namespace

TEST(TransferConflicts, EveryAnswerOnRealFiles) {
    English english;
    struct Case {
        std::string label;
        Kind kind;
        ConflictChoice choice;
        long existingOffsetNs;  // existing item's time minus the source's
        std::map<std::string, std::string> result;
        bool skipped;
        std::vector<std::string> undo;
    };
    const long s = 1000000000;
    const std::vector<Case> cases = {
        {"skip", Kind::copy, ConflictChoice::skip, -s, {{"a.txt", "old!"}, {"a (old).txt", "x"}}, true, {}},
        {"keep both", Kind::copy, ConflictChoice::keepBoth, -s,
         {{"a.txt", "old!"}, {"a 2.txt", "new!"}, {"a (old).txt", "x"}}, false, {"created a 2.txt"}},
        {"replace (copy)", Kind::copy, ConflictChoice::replace, 0, {{"a.txt", "new!"}, {"a (old).txt", "x"}}, false,
         {"trashed a.txt", "created a.txt"}},
        {"replace (move)", Kind::move, ConflictChoice::replace, 0, {{"a.txt", "new!"}, {"a (old).txt", "x"}}, false,
         {"trashed a.txt", "moved a.txt>a.txt"}},
        {"older by a second", Kind::copy, ConflictChoice::replaceIfOlder, -s, {{"a.txt", "new!"}, {"a (old).txt", "x"}},
         false, {"trashed a.txt", "created a.txt"}},
        {"equally old", Kind::copy, ConflictChoice::replaceIfOlder, 0, {{"a.txt", "old!"}, {"a (old).txt", "x"}}, true, {}},
        {"newer", Kind::copy, ConflictChoice::replaceIfOlder, s, {{"a.txt", "old!"}, {"a (old).txt", "x"}}, true, {}},
        {"1.9 s apart", Kind::copy, ConflictChoice::replaceIfDifferent, -19 * s / 10,
         {{"a.txt", "old!"}, {"a (old).txt", "x"}}, true, {}},
        {"2.0 s apart", Kind::copy, ConflictChoice::replaceIfDifferent, 2 * s, {{"a.txt", "new!"}, {"a (old).txt", "x"}},
         false, {"trashed a.txt", "created a.txt"}},
        {"rename existing (copy)", Kind::copy, ConflictChoice::renameExisting, 0,
         {{"a.txt", "new!"}, {"a (old).txt", "x"}, {"a (old 2).txt", "old!"}}, false,
         {"moved a.txt>a (old 2).txt", "created a.txt"}},
        {"rename existing (move)", Kind::move, ConflictChoice::renameExisting, 0,
         {{"a.txt", "new!"}, {"a (old).txt", "x"}, {"a (old 2).txt", "old!"}}, false,
         {"moved a.txt>a (old 2).txt", "moved a.txt>a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        auto source = dir.write("src/a.txt", "new!");
        auto existing = dir.write("dest/a.txt", "old!");
        dir.write("dest/a (old).txt", "x");
        setModified(source, 1700000000, 0);
        const long long existingTime = 1700000000LL * s + c.existingOffsetNs;
        setModified(existing, static_cast<long>(existingTime / s), static_cast<long>(existingTime % s));

        EngineRun run(c.kind, {source}, dir / "dest", dir / "holding");
        run.order.conflictPolicy = c.choice;
        bool asked = false;
        run.conflictHandler = [&](const NameConflict&) {
            asked = true;
            return ConflictDecision(ConflictChoice::cancel);
        };
        auto report = run.run();

        EXPECT_FALSE(asked) << "a policy answers without asking";
        EXPECT_TRUE(report.failures.empty()) << report.failures[0].message();
        EXPECT_EQ(filesIn(dir / "dest"), c.result);
        EXPECT_EQ(report.skipped.size(), c.skipped ? 1u : 0u);
        EXPECT_EQ(report.completed.size(), c.skipped ? 0u : 1u);
        EXPECT_EQ(describe(report.undoChanges), c.undo);
        bool replaced = c.undo.size() == 2 && c.undo[0] == "trashed a.txt";
        ASSERT_EQ(run.disposed.size(), replaced ? 1u : 0u);
        if (replaced) {
            EXPECT_EQ(contents(run.disposed[0]), "old!");
        }
        if (c.kind == Kind::move && !c.skipped) {
            EXPECT_FALSE(fs::exists(source));
        }
        EXPECT_EQ(run.progress()->snapshot().completedItems, 1);
    }
}

TEST(TransferConflicts, TheSameItemIsAlwaysAskedAndNeverReplaced) {
    English english;
    TempDir dir;
    auto a = dir.write("a.txt", "a");
    for (ConflictChoice answer : {ConflictChoice::keepBoth, ConflictChoice::replace}) {
        EngineRun run(Kind::copy, {a}, dir.path(), dir / ".holding");
        run.order.conflictPolicy = ConflictChoice::replace;
        std::vector<NameConflict> asked;
        run.conflictHandler = [&](const NameConflict& conflict) {
            asked.push_back(conflict);
            return ConflictDecision(answer);
        };
        auto report = run.run();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].isSameItem);
        EXPECT_FALSE(asked[0].canMerge);
        EXPECT_EQ(contents(a), "a");
        if (answer == ConflictChoice::keepBoth) {
            EXPECT_TRUE(report.isCompleteSuccess());
            EXPECT_EQ(contents(dir / "a 2.txt"), "a");
        } else {
            ASSERT_EQ(report.failures.size(), 1u);
            EXPECT_EQ(report.failures[0].message(), "“a.txt” was not replaced: it is the item being copied or contains it.");
            EXPECT_TRUE(report.undoChanges.empty());
        }
    }
}

TEST(TransferConflicts, AnExistingItemThatHoldsTheSourceCanBeNeitherReplacedNorMerged) {
    English english;
    TempDir dir;
    dir.write("D/n/sub/n/file", "f");
    auto file = dir.write("other/D", "not a folder");
    const std::vector<std::pair<ConflictChoice, std::string>> cases = {
        {ConflictChoice::replace, "“n” was not replaced: it is the item being copied or contains it."},
        {ConflictChoice::merge, "“n” was not merged: it is the item being copied or contains it."},
    };
    for (const auto& [choice, message] : cases) {
        EngineRun run(Kind::move, {dir / "D" / "n" / "sub" / "n"}, dir / "D", dir / "holding");
        run.order.conflictPolicy = choice;
        auto report = run.run();
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].message(), message);
        EXPECT_EQ(contents(dir / "D" / "n" / "sub" / "n" / "file"), "f");
    }
    // Only two folders merge.
    EngineRun run(Kind::copy, {dir / "D"}, dir / "other", dir / "holding");
    run.order.conflictPolicy = ConflictChoice::merge;
    auto report = run.run();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].message(), "“D” was not merged: only two folders can be merged.");
    EXPECT_EQ(contents(file), "not a folder");
}

TEST(TransferConflicts, MergeAnsweredForAllMergesLaterFoldersSilentlyButAsksAgainForFiles) {
    English english;
    TempDir dir;
    dir.write("src/f1/one", "1");
    dir.write("src/f2/two", "2");
    dir.write("src/f2/both", "new");
    dir.write("src/x.txt", "new x");
    dir.write("dest/f1/kept", "k");
    dir.write("dest/f2/both", "old");
    dir.write("dest/x.txt", "old x");

    EngineRun run(Kind::copy, {dir / "src" / "f1", dir / "src" / "f2", dir / "src" / "x.txt"}, dir / "dest", dir / "holding");
    std::vector<std::string> asked;
    run.conflictHandler = [&](const NameConflict& conflict) {
        asked.push_back(conflict.existing.filename().native());
        if (conflict.canMerge) return ConflictDecision(ConflictChoice::merge, true);
        return ConflictDecision(ConflictChoice::skip);
    };
    auto report = run.run();
    EXPECT_EQ(asked, (std::vector<std::string>{"f1", "both", "x.txt"}));
    EXPECT_EQ(filesIn(dir / "dest" / "f1"), (std::map<std::string, std::string>{{"kept", "k"}, {"one", "1"}}));
    EXPECT_EQ(filesIn(dir / "dest" / "f2"), (std::map<std::string, std::string>{{"both", "old"}, {"two", "2"}}));
    // f1 merged cleanly; f2 had a skipped child, so it is not a completed item.
    std::vector<fs::path> completedSources;
    for (const auto& item : report.completed) completedSources.push_back(item.source);
    EXPECT_NE(std::find(completedSources.begin(), completedSources.end(), dir / "src" / "f1"), completedSources.end());
    EXPECT_EQ(std::find(completedSources.begin(), completedSources.end(), dir / "src" / "f2"), completedSources.end());
    EXPECT_EQ(report.skipped.size(), 2u);
}

TEST(TransferConflicts, AMoveMergeRemovesTheEmptiedSourceOrLeavesTheSkippedChildWithoutAnExtraFailure) {
    English english;
    for (bool skipOne : {false, true}) {
        SCOPED_TRACE(skipOne);
        TempDir dir;
        dir.write("src/f/a", "a");
        dir.write("src/f/b", "b");
        dir.write("dest/f/b", "old b");
        dir.write("dest/f/c", "c");
        EngineRun run(Kind::move, {dir / "src" / "f"}, dir / "dest", dir / "holding");
        run.order.mergeFolders = true;
        run.order.conflictPolicy = skipOne ? ConflictChoice::skip : ConflictChoice::replace;
        auto report = run.run();
        EXPECT_TRUE(report.failures.empty());
        if (skipOne) {
            ASSERT_EQ(report.completed.size(), 1u);  // the child a, not the folder
            EXPECT_EQ(report.completed[0].source, dir / "src" / "f" / "a");
            EXPECT_EQ(namesIn(dir / "src" / "f"), std::vector<std::string>{"b"});
            EXPECT_EQ(contents(dir / "dest" / "f" / "b"), "old b");
        } else {
            ASSERT_EQ(report.completed.size(), 3u);  // the children a and b, then the merged folder
            EXPECT_EQ(report.completed.back(), (TransferredItem{dir / "src" / "f", dir / "dest" / "f"}));
            EXPECT_FALSE(fs::exists(dir / "src" / "f"));
            EXPECT_EQ(contents(dir / "dest" / "f" / "b"), "b");
        }
        EXPECT_EQ(contents(dir / "dest" / "f" / "a"), "a");
        EXPECT_EQ(contents(dir / "dest" / "f" / "c"), "c");
        // The removed folder is part of what undo and redo replay; a folder left in place is not.
        auto undo = describe(report.undoChanges);
        EXPECT_EQ(std::count(undo.begin(), undo.end(), "removed f"), skipOne ? 0 : 1);
    }
}

TEST(TransferConflicts, CancelStopsTheRunAndIsNeverRemembered) {
    TempDir dir;
    auto a = dir.write("src/a", "a");
    auto b = dir.write("src/b", "b");
    dir.write("dest/a", "old a");
    dir.write("dest/b", "old b");
    EngineRun run(Kind::copy, {a, b}, dir / "dest", dir / "holding");
    int asked = 0;
    run.conflictHandler = [&](const NameConflict&) {
        ++asked;
        return ConflictDecision(ConflictChoice::cancel, true);
    };
    auto report = run.run();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(run.token->isCancelled());
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_EQ(contents(dir / "dest" / "b"), "old b");
}

// When the new item cannot take the name and the moved original cannot go back either, the
// original is under the hidden name: the report says where, and undo can bring it back.
TEST(TransferConflicts, AnOriginalThatCannotGoBackIsNamedAndUndoable) {
    English english;
    TempDir dir;
    auto source = dir.write("src/a.txt", "original");
    dir.write("dest/a.txt", "existing");
    EngineRun run(Kind::move, {source}, dir / "dest", dir / "holding");
    run.order.conflictPolicy = ConflictChoice::replace;
    run.disposer = [&](const fs::path&) -> std::optional<fs::path> {
        dir.write("src/a.txt", "taken meanwhile");
        throw FileOperationError::system(EPERM, SystemAction::move, dir / "dest" / "a.txt");
    };
    auto report = run.run();

    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(report.failures[0].message().rfind("“a.txt” was not replaced: it couldn’t be moved to the Trash (", 0), 0u);
    auto* left = failureCase<FileOperationError::RenameLeftAtTemporaryName>(report.failures[1]);
    ASSERT_TRUE(left);
    fs::path hidden = dir / "dest" / left->temporaryName;
    EXPECT_EQ(left->temporaryName.rfind(".a.txt.vm-replacing-", 0), 0u);
    EXPECT_EQ(contents(hidden), "original");
    EXPECT_EQ(contents(dir / "dest" / "a.txt"), "existing");
    ASSERT_EQ(report.undoChanges.size(), 1u);
    EXPECT_EQ(report.undoChanges[0], UndoChange::moved(source, hidden));
}

// A replacing move whose sources partly stay keeps its copy, which undo must be able to take
// away before it brings the replaced item back.
TEST(TransferConflicts, AReplacingMoveThatKeepsItsSourcesRecordsItsCopy) {
    English english;
    TempDir dir;
    auto source = dir.write("src/a.txt", "new");
    dir.write("dest/a.txt", "existing");
    auto fileSystem = FaultyFileSystem::make();
    fileSystem->refuseRenamingBetweenFolders();  // the move copies
    // The copy is flushed right before the replaced item and the source go.
    fileSystem->beforeNext(FileSystem::Call::sync, [&] { std::ofstream(source, std::ios::app) << " and changed"; });
    EngineRun run(Kind::move, {source}, dir / "dest", dir / "holding", fileSystem);
    run.order.conflictPolicy = ConflictChoice::replace;
    auto report = run.run();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_TRUE(failureCase<FileOperationError::SourceNotRemoved>(report.failures[0]));
    EXPECT_EQ(describe(report.undoChanges), (std::vector<std::string>{"trashed a.txt", "created a.txt"}));
    EXPECT_EQ(contents(source), "new and changed");
    EXPECT_EQ(contents(dir / "dest" / "a.txt"), "new");
}

TEST(TransferConflicts, TheHiddenReplacementNameFitsBesideTheLongestName) {
    const std::vector<std::pair<std::string, size_t>> cases = {
        {std::string(255, 'n'), 223},
        // 1 + 127 two-byte letters: cut before the letter that would cross 200 bytes.
        {"x" + [] { std::string s; for (int i = 0; i < 127; ++i) s += "é"; return s; }(), 222},
    };
    for (const auto& [name, expectedLength] : cases) {
        TempDir dir;
        auto source = dir.write("src/" + name, "new");
        dir.write("dest/" + name, "old");
        EngineRun run(Kind::copy, {source}, dir / "dest", dir / "holding");
        run.order.conflictPolicy = ConflictChoice::replace;
        std::string hidden;
        auto trash = run.disposer;
        run.disposer = [&](const fs::path& item) {
            for (const auto& n : namesIn(dir / "dest"))
                if (n.find(".vm-replacing-") != std::string::npos) hidden = n;
            return trash(item);
        };
        EXPECT_TRUE(run.run().isCompleteSuccess());
        EXPECT_EQ(hidden.size(), expectedLength);
        EXPECT_EQ(hidden.substr(0, 21), "." + name.substr(0, 20));
        EXPECT_EQ(contents(dir / "dest" / name), "new");
        EXPECT_EQ(namesIn(dir / "dest").size(), 1u);
    }
}

// The existing item cannot be taken away, or its name is taken again once it is gone: the new
// item is never lost, and the undo changes say where everything went.
TEST(TransferConflicts, AReplacementThatCannotFinishLosesNothing) {
    English english;
    struct Case {
        std::string label;
        Kind kind;
        bool disposerFails;
        std::string messageStart;
        std::vector<std::string> undo;  // "hidden" stands for the temporary name
    };
    const std::vector<Case> cases = {
        {"copy, trash refused", Kind::copy, true, "“a.txt” was not replaced: it couldn’t be moved to the Trash (", {}},
        {"move, trash refused", Kind::move, true, "“a.txt” was not replaced: it couldn’t be moved to the Trash (", {}},
        {"copy, name retaken", Kind::copy, false,
         "“a.txt” was not replaced: the old item is in the Trash, but the new one couldn’t take its name (File exists). It is in the same folder as “.a.txt.vm-replacing-",
         {"trashed a.txt", "created hidden"}},
        {"move, name retaken", Kind::move, false,
         "“a.txt” was not replaced: the old item is in the Trash, but the new one couldn’t take its name (File exists). It is in the same folder as “.a.txt.vm-replacing-",
         {"trashed a.txt", "moved a.txt>hidden"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        auto source = dir.write("src/a.txt", "new");
        auto existing = dir.write("dest/a.txt", "existing");
        // Where the names are exchanged the name is never free to be taken: only a volume that
        // cannot exchange them has the old item go first.
        EngineRun run(c.kind, {source}, dir / "dest", dir / "holding",
                      std::make_shared<VolumeLikeFileSystem>(VolumeBehaviour::noFlagNoLinks()));
        run.order.conflictPolicy = ConflictChoice::replace;
        auto trash = run.disposer;
        run.disposer = [&](const fs::path& item) -> std::optional<fs::path> {
            if (c.disposerFails) throw FileOperationError::system(EBUSY, SystemAction::move, item);
            auto place = trash(item);
            dir.write("dest/a.txt", "taken meanwhile");
            return place;
        };
        auto report = run.run();

        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].message().rfind(c.messageStart, 0), 0u) << report.failures[0].message();
        EXPECT_TRUE(report.completed.empty());
        auto undo = describe(report.undoChanges);
        for (auto& line : undo)
            if (auto at = line.find(".a.txt.vm-replacing-"); at != std::string::npos) line = line.substr(0, at) + "hidden";
        EXPECT_EQ(undo, c.undo);
        std::string hidden;
        for (const auto& name : namesIn(dir / "dest"))
            if (name.rfind(".a.txt.vm-replacing-", 0) == 0) hidden = name;
        if (c.disposerFails) {
            // Nothing changed: the existing item stays, and the new one is back at its source or gone.
            EXPECT_EQ(contents(existing), "existing");
            EXPECT_TRUE(hidden.empty());
            EXPECT_EQ(contents(source), "new");
        } else {
            EXPECT_EQ(contents(dir / "dest" / hidden), "new");
            EXPECT_EQ(contents(run.disposed.at(0)), "existing");
            EXPECT_EQ(fs::exists(source), c.kind == Kind::copy);
        }
    }
}

namespace {

// The hidden replacement names in `folder`.
std::vector<std::string> replacingNames(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& name : namesIn(folder))
        if (name.find(".vm-replacing-") != std::string::npos) out.push_back(name);
    return out;
}

}  // namespace

// A replace killed on its way, just before the old item goes to the Trash or just after: the name
// holds the whole new item throughout, since the two exchanged names before the old one left.
TEST(TransferConflicts, AReplaceKilledAroundTheTrashLeavesTheNameHoldingTheNewItem) {
    struct Case {
        std::string label;
        Kind kind;
        bool folder;
        bool trashed;  // killed once the old item is in the Trash
    };
    const std::vector<Case> cases = {
        {"copied file, before the Trash", Kind::copy, false, false},
        {"copied file, after the Trash", Kind::copy, false, true},
        {"moved file, after the Trash", Kind::move, false, true},
        {"copied folder, before the Trash", Kind::copy, true, false},
        {"moved folder, after the Trash", Kind::move, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string inner = c.folder ? "/inner.txt" : "";
        dir.write("src/a" + inner, "new");
        dir.write("dest/a" + inner, "existing");
        auto status = inChild(dir.path(), {}, [&] {
            EngineRun run(c.kind, {dir / "src/a"}, dir / "dest", dir / "holding");
            run.order.conflictPolicy = ConflictChoice::replace;
            auto trash = run.disposer;
            run.disposer = [&](const fs::path& item) -> std::optional<fs::path> {
                if (c.trashed) trash(item);
                ::raise(SIGKILL);
                return std::nullopt;
            };
            run.run();
            return 0;
        });
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 128 + SIGKILL);
        EXPECT_EQ(contents(dir / ("dest/a" + inner)), "new");
        const auto hidden = replacingNames(dir / "dest");
        ASSERT_EQ(hidden.size(), c.trashed ? 0u : 1u);
        if (!c.trashed) {
            EXPECT_EQ(contents(fs::path((dir / "dest" / hidden[0]).native() + inner)), "existing");
        }
    }
}

// The old item reaches the Trash under its own name, from the hidden one, and undo brings it
// back to its name; the Trash's record names it, not the hidden name.
TEST(TransferConflicts, AReplacedItemIsInTheTrashUnderItsOwnNameAndComesBackOnUndo) {
    TempDir dir;
    EnvironmentGuard dataHome("XDG_DATA_HOME", dir / "data");
    auto source = dir.write("src/a.txt", "new");
    dir.write("dest/a.txt", "existing");
    EngineRun run(Kind::copy, {source}, dir / "dest", dir / "holding");
    run.order.conflictPolicy = ConflictChoice::replace;
    run.disposer = moveToTrash;
    auto report = run.run();
    ASSERT_TRUE(report.isCompleteSuccess());
    EXPECT_EQ(namesIn(dir / "dest"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(contents(dir / "dest/a.txt"), "new");
    const fs::path trash = dir / "data/Trash";
    EXPECT_EQ(contents(trash / "files/a.txt"), "existing");
    EXPECT_NE(contents(trash / "info/a.txt.trashinfo").find("Path=" + fs::canonical(dir / "dest").native() + "/a.txt\n"),
              std::string::npos);

    auto outcome = FileUndo::revert({"Copy", report.undoChanges}, OperationContext{});
    EXPECT_TRUE(outcome.problems.empty());
    EXPECT_EQ(namesIn(dir / "dest"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(contents(dir / "dest/a.txt"), "existing");
    // The undone copy went to the Trash in its turn; the replaced item left it.
    for (const auto& name : namesIn(trash / "files")) EXPECT_EQ(contents(trash / "files" / name), "new") << name;
}

// The Trash refuses the old item after the exchange: the two take their names back, so the
// existing item is unchanged and the new one is taken away again.
TEST(TransferConflicts, AnOldItemTheTrashRefusesTakesItsNameBack) {
    English english;
    TempDir dir;
    auto source = dir.write("src/a.txt", "new");
    dir.write("dest/a.txt", "existing");
    EngineRun run(Kind::copy, {source}, dir / "dest", dir / "holding");
    run.order.conflictPolicy = ConflictChoice::replace;
    std::string namedWhileAsked;
    run.disposer = [&](const fs::path&) -> std::optional<fs::path> {
        namedWhileAsked = contents(dir / "dest/a.txt");
        throw FileOperationError::system(EBUSY, SystemAction::move, dir / "dest/a.txt");
    };
    auto report = run.run();
    EXPECT_EQ(namedWhileAsked, "new");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].message().rfind("“a.txt” was not replaced: it couldn’t be moved to the Trash (", 0), 0u);
    EXPECT_EQ(namesIn(dir / "dest"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(contents(dir / "dest/a.txt"), "existing");
}

namespace {

// The real file system in a process that dies by SIGKILL right before two names are exchanged.
class KilledAtTheExchange : public FaultyFileSystem {
protected:
    int refuseMaking(Making what, const char* name, unsigned flags) override {
        if (what == Making::renameTarget && (flags & RENAME_EXCHANGE)) ::raise(SIGKILL);
        return FaultyFileSystem::refuseMaking(what, name, flags);
    }
};

}  // namespace

// A replace killed anywhere between the new item's arrival under its hidden name and the old one's
// arrival in the Trash: the next write into the folder (a copy of something else) takes up what it
// left by what its record says. The user's own item moved there comes back under a name and is
// never taken for the old one; only the old one goes to the Trash, and a mere copy goes.
TEST(TransferConflicts, TheSweepAfterAKilledReplaceTrashesOnlyTheOldItem) {
    struct Case {
        std::string label;
        Kind kind;
        bool folder;
        enum { atExchange, atTrash, afterTrashWithoutExchange } killed;
        std::string source;  // what the source's place holds after the sweep ("" when gone)
        std::string named;   // what the name holds
        std::vector<std::string> trash;  // what the Trash holds
    };
    const std::vector<Case> cases = {
        {"moved file, at the exchange", Kind::move, false, Case::atExchange, "new", "existing", {}},
        {"moved folder, at the exchange", Kind::move, true, Case::atExchange, "new", "existing", {}},
        {"copied file, at the exchange", Kind::copy, false, Case::atExchange, "new", "existing", {}},
        {"copied folder, at the exchange", Kind::copy, true, Case::atExchange, "new", "existing", {}},
        {"moved file, at the Trash", Kind::move, false, Case::atTrash, "", "new", {"existing"}},
        {"moved file, no exchange, old one gone", Kind::move, false, Case::afterTrashWithoutExchange, "", "new", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        EnvironmentGuard dataHome("XDG_DATA_HOME", dir / "data");
        EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
        const std::string inner = c.folder ? "/inner.txt" : "";
        dir.write("src/a" + inner, "new");
        dir.write("dest/a" + inner, "existing");
        auto status = inChild(dir.path(), {}, [&] {
            std::shared_ptr<FileSystem> fileSystem = FileSystem::system();
            if (c.killed == Case::atExchange) fileSystem = std::make_shared<KilledAtTheExchange>();
            if (c.killed == Case::afterTrashWithoutExchange)
                fileSystem = std::make_shared<VolumeLikeFileSystem>(VolumeBehaviour::noFlagNoLinks());
            EngineRun run(c.kind, {dir / "src/a"}, dir / "dest", dir / "holding", fileSystem);
            run.order.conflictPolicy = ConflictChoice::replace;
            auto trash = run.disposer;
            run.disposer = [&](const fs::path& item) -> std::optional<fs::path> {
                if (c.killed == Case::afterTrashWithoutExchange) trash(item);
                ::raise(SIGKILL);
                return std::nullopt;
            };
            run.run();
            return 0;
        });
        ASSERT_TRUE(status);
        ASSERT_EQ(*status, 128 + SIGKILL);
        ASSERT_EQ(replacingNames(dir / "dest").size(), 1u);

        dir.write("other.txt", "other");
        EngineRun later(Kind::copy, {dir / "other.txt"}, dir / "dest", dir / "holding2");
        EXPECT_TRUE(later.run().isCompleteSuccess());

        EXPECT_EQ(replacingNames(dir / "dest"), std::vector<std::string>{});
        EXPECT_EQ(contents(dir / ("src/a" + inner)), c.source);
        EXPECT_EQ(contents(dir / ("dest/a" + inner)), c.named);
        std::vector<std::string> trashed;
        for (const auto& name : fs::exists(dir / "data/Trash/files") ? namesIn(dir / "data/Trash/files") : std::vector<std::string>{}) {
            EXPECT_EQ(name, "a");
            trashed.push_back(contents(fs::path((dir / "data/Trash/files" / name).native() + inner)));
        }
        EXPECT_EQ(trashed, c.trash);
        EXPECT_EQ(namesIn(dir / "dest"), (std::vector<std::string>{"a", "other.txt"}));
    }
}

// A move answered Replace, killed between a file's arrival under its hidden name and the
// exchange: the source no longer holds that file. Run again, the move finishes the work: every new
// version under its name, every old one disposed of, the source gone, nothing hidden left. The
// file is the one given (its folder the destination itself) or one in a folder merged into.
TEST(TransferConflicts, AMoveKilledBeforeTheExchangeIsFinishedWhenRunAgain) {
    for (const std::string moved : {"tree", "tree/s0/f1"}) {
        SCOPED_TRACE(moved);
        TempDir dir;
        EnvironmentGuard dataHome("XDG_DATA_HOME", dir / "data");
        EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
        for (const char* name : {"f1", "f2", "f3"}) {
            dir.write(std::string("src/tree/s0/") + name, std::string("new ") + name);
            dir.write(std::string("dest/tree/s0/") + name, std::string("old ") + name);
        }
        const fs::path into = (dir / "dest" / moved).parent_path();
        auto mergeOrReplace = [](const NameConflict& conflict) {
            return ConflictDecision(conflict.canMerge ? ConflictChoice::merge : ConflictChoice::replace, true);
        };
        auto status = inChild(dir.path(), {}, [&] {
            EngineRun run(Kind::move, {dir / "src" / moved}, into, dir / "holding",
                          std::make_shared<KilledAtTheExchange>());
            run.conflictHandler = mergeOrReplace;
            run.run();
            return 0;
        });
        ASSERT_TRUE(status);
        ASSERT_EQ(*status, 128 + SIGKILL);
        ASSERT_EQ(replacingNames(dir / "dest/tree/s0").size(), 1u);

        EngineRun again(Kind::move, {dir / "src" / moved}, into, dir / "holding2");
        again.conflictHandler = mergeOrReplace;
        const auto report = again.run();
        EXPECT_TRUE(report.isCompleteSuccess()) << (report.failures.empty() ? "" : report.failures[0].message());
        EXPECT_FALSE(fs::exists(dir / "src" / moved));
        const bool all = moved == "tree";
        EXPECT_EQ(filesIn(dir / "dest/tree/s0"),
                  (std::map<std::string, std::string>{
                      {"f1", "new f1"}, {"f2", all ? "new f2" : "old f2"}, {"f3", all ? "new f3" : "old f3"}}));
        std::multiset<std::string> old;
        for (const auto& place : again.disposed) old.insert(contents(place));
        EXPECT_EQ(old, all ? (std::multiset<std::string>{"old f1", "old f2", "old f3"})
                           : (std::multiset<std::string>{"old f1"}));
    }
}

// A move answered Replace and killed before the exchange leaves the user's new file under a hidden
// name. Its record knows the destination folder by what it is, not by its path: the next write
// into it finds it renamed, reached by another path, or its volume mounted again elsewhere, all the
// same. The file goes back only to the very folder it came from: once a link stands in that
// folder's place, it takes a free name beside the old one instead, and nothing reaches the folder
// the link leads to.
TEST(TransferConflicts, AKilledReplaceIsTakenUpWhereverItsFolderWentAndNeverThroughALink) {
    enum Change { none, destinationRenamed, destinationByAnotherPath, mountedAgainElsewhere, sourceSwappedForALink };
    struct Case {
        std::string label;
        Change change;
        std::map<std::string, std::string> destination;  // after a later copy of other.txt into it
        std::map<std::string, std::string> source;
        bool killedAtTheTrash = false;
    };
    const std::vector<Case> cases = {
        {"as it was", none, {{"f1", "old"}, {"other.txt", "other"}}, {{"f1", "new"}}},
        {"destination renamed", destinationRenamed, {{"f1", "old"}, {"other.txt", "other"}}, {{"f1", "new"}}},
        {"destination by another path", destinationByAnotherPath, {{"f1", "old"}, {"other.txt", "other"}}, {{"f1", "new"}}},
        {"mounted again elsewhere", mountedAgainElsewhere, {{"f1", "old"}, {"other.txt", "other"}}, {{"f1", "new"}}},
        // Killed after the exchange: the old version, of the new one's size and time, is hidden.
        {"mounted again elsewhere, killed at the Trash", mountedAgainElsewhere, {{"f1", "new"}, {"other.txt", "other"}}, {}, true},
        {"source swapped for a link", sourceSwappedForALink, {{"f1", "old"}, {"f1 2", "new"}, {"other.txt", "other"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        EnvironmentGuard dataHome("XDG_DATA_HOME", dir / "data");
        EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
        // The volume: here the folder itself, or a folder mounted first at one place, then at another.
        std::string at;  // the volume's folder, relative to dir
        fs::path volume = dir.path();
        std::unique_ptr<BindMount> mount;
        if (c.change == mountedAgainElsewhere) {
            dir.mkdir("store");
            at = "stick/";
            volume = dir.mkdir("stick");
            mount = std::make_unique<BindMount>(dir / "store", volume);
            if (!mount->bound) GTEST_SKIP() << "this process may not bind-mount, so no volume can be mounted again";
        }
        dir.write(at + "src/f1", "new");
        dir.write(at + "dest/f1", "old");
        dir.write(at + "Documents/mine.txt", "mine");
        setModified(volume / "src/f1", 1'700'000'000, 0);
        setModified(volume / "dest/f1", 1'700'000'000, 0);
        auto status = inChild(dir.path(), {}, [&] {
            std::shared_ptr<FileSystem> fileSystem = FileSystem::system();
            if (!c.killedAtTheTrash) fileSystem = std::make_shared<KilledAtTheExchange>();
            EngineRun run(Kind::move, {volume / "src/f1"}, volume / "dest", dir / "holding", fileSystem);
            run.order.conflictPolicy = ConflictChoice::replace;
            run.disposer = [](const fs::path&) -> std::optional<fs::path> {
                ::raise(SIGKILL);
                return std::nullopt;
            };
            run.run();
            return 0;
        });
        ASSERT_TRUE(status);
        ASSERT_EQ(*status, 128 + SIGKILL);
        ASSERT_EQ(replacingNames(volume / "dest").size(), 1u);

        fs::path destination = volume / "dest";
        if (c.change == destinationRenamed) {
            fs::rename(dir / "dest", dir / "renamed");
            destination = dir / "renamed";
        } else if (c.change == destinationByAnotherPath) {
            fs::create_directory_symlink(dir / "dest", dir / "shortcut");
            destination = dir / "shortcut";
        } else if (c.change == mountedAgainElsewhere) {
            mount.reset();
            volume = dir.mkdir("media/STICK");
            mount = std::make_unique<BindMount>(dir / "store", volume);
            ASSERT_TRUE(mount->bound);
            destination = volume / "dest";
        } else if (c.change == sourceSwappedForALink) {
            fs::rename(dir / "src", dir / "src.away");
            fs::create_directory_symlink(dir / "Documents", dir / "src");
        }
        dir.write("other.txt", "other");
        EngineRun later(Kind::copy, {dir / "other.txt"}, destination, dir / "holding2");
        EXPECT_TRUE(later.run().isCompleteSuccess());

        EXPECT_EQ(filesIn(destination), c.destination);
        if (c.change != sourceSwappedForALink) {
            EXPECT_EQ(filesIn(volume / "src"), c.source);
        }
        EXPECT_EQ(namesIn(volume / "Documents"), std::vector<std::string>{"mine.txt"});
    }
}

// With the record folder unwritable (a file in its place, read-only, or full) a replace that
// would hide an item is not made: the source and the existing item stay as they were, nothing is
// hidden, and the failure says why.
TEST(TransferConflicts, NoReplaceHidesAnythingWithoutARecord) {
    for (const auto kind : {Kind::move, Kind::copy}) {
        for (const std::string how : {"a file", "read-only"}) {
            SCOPED_TRACE(how);
            // Under /tmp: the ordinary user reaches the state folder by its full path, and the test
            // environment's temporary folder is closed to other accounts.
            TempDir dir("/tmp");
            EnvironmentGuard dataHome("XDG_DATA_HOME", dir / "data");
            EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
            dir.write("src/f1", "new");
            dir.write("dest/f1", "old");
            if (how == "a file") dir.write("state", "not a folder");
            const bool readOnly = how == "read-only";
            if (readOnly) {
                // As an ordinary user, whom permissions bind.
                fs::create_directories(dir / "state");
                fs::create_directories(dir / "holding");
                ::lchown(dir.path().c_str(), 65534, 65534);
                for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
                    ::lchown(entry.path().c_str(), 65534, 65534);
                ::chmod((dir / "state").c_str(), 0500);
            }
            auto status = inChild(dir.path(), {.ordinaryUser = readOnly}, [&] {
                EngineRun run(kind, {dir / "src/f1"}, dir / "dest", dir / "holding");
                run.order.conflictPolicy = ConflictChoice::replace;
                const auto report = run.run();
                if (report.failures.size() != 1) return 3;
                const std::string message = report.failures[0].message();
                // The reason is the state folder's own, not the empty record's.
                const std::string reason = readOnly ? "Permission denied" : "Not a directory";
                return message.find("was left as it was") != std::string::npos &&
                               message.find((dir / "state").native()) != std::string::npos &&
                               message.find(reason) != std::string::npos
                           ? 0
                           : 4;
            });
            ASSERT_TRUE(status);
            EXPECT_EQ(*status, 0);
            EXPECT_EQ(filesIn(dir / "dest"), (std::map<std::string, std::string>{{"f1", "old"}}));
            EXPECT_EQ(filesIn(dir / "src"), (std::map<std::string, std::string>{{"f1", "new"}}));
        }
    }
}

// Only the mark tells a folder a copy left unfinished: a folder of the user's own in the very mode
// copies once made theirs in, merged into, keeps its mode, its attributes and its time's owner, the
// user; a marked one takes its source's.
TEST(TransferConflicts, AMergeFinishesOnlyAFolderThatCarriesTheMark) {
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "the user's");
        TempDir dir;
        dir.write("src/Photos/new.jpg", "new");
        dir.write("dest/Photos/old.jpg", "old");
        ASSERT_EQ(::chmod((dir / "src/Photos").c_str(), 0755), 0);
        ASSERT_EQ(::chmod((dir / "dest/Photos").c_str(), 01700), 0);
        ASSERT_EQ(::setxattr((dir / "dest/Photos").c_str(), "user.origin", "camera", 6, 0), 0);
        if (marked) {
            ASSERT_EQ(::setxattr((dir / "dest/Photos").c_str(), "user.vm-unfinished", "", 0, 0), 0);
        }
        setModified(dir / "src/Photos", 1'590'000'000, 0);
        EngineRun run(Kind::copy, {dir / "src/Photos"}, dir / "dest", dir / "holding");
        run.order.conflictPolicy = ConflictChoice::merge;
        EXPECT_TRUE(run.run().isCompleteSuccess());

        struct stat st {};
        ASSERT_EQ(::lstat((dir / "dest/Photos").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, marked ? 0755u : 01700u);
        EXPECT_EQ(st.st_mtim.tv_sec == 1'590'000'000, marked);
        if (!marked) {
            char origin[16] = {};
            EXPECT_EQ(::getxattr((dir / "dest/Photos").c_str(), "user.origin", origin, sizeof origin), 6);
        }
        EXPECT_EQ(::getxattr((dir / "dest/Photos").c_str(), "user.vm-unfinished", nullptr, 0), -1);
        EXPECT_EQ(namesIn(dir / "dest/Photos"), (std::vector<std::string>{"new.jpg", "old.jpg"}));
    }
}
