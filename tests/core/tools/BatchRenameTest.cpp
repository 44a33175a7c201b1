#include "core/tools/BatchRename.h"

#include "core/model/FileOperationError.h"
#include "core/operations/FileUndo.h"
#include "core/operations/ItemStamp.h"

#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <iterator>

using namespace varomel;
namespace fs = std::filesystem;
using varomel::test::TempDir;
using Entry = BatchRenameEntry;

namespace {

const auto kNow = std::chrono::system_clock::now();

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

BatchRenameRule templates(std::string name, std::string extension = "[E]") {
    BatchRenameRule rule;
    rule.nameTemplate = std::move(name);
    rule.extensionTemplate = std::move(extension);
    return rule;
}

const Entry::Status ok = Entry::Ok{};
const Entry::Status unchanged = Entry::Unchanged{};
const Entry::Status sameInBatch = Entry::Conflict{"Another item in this batch gets the same name."};
const Entry::Status taken = Entry::Conflict{"An item with this name already exists."};

std::optional<FileOperationError> fileError(const ItemFailure& failure) {
    if (const auto* error = failure.errorAs<FileOperationError>()) return *error;
    return std::nullopt;
}

}  // namespace

TEST(BatchRename, SwapsTwoNamesInOneBatchAndRecordsTheMoves) {
    TempDir dir;
    const auto one = dir.write("1.txt", "first"), two = dir.write("2.txt", "second");
    const auto stampOne = ItemStamp::of(one), stampTwo = ItemStamp::of(two);
    BatchRenameRule rule = templates("[C]");
    rule.counterStart = 2;
    rule.counterStep = -1;

    const auto entries = BatchRename::plan({one, two}, rule, kNow);
    EXPECT_EQ(entries, (std::vector<Entry>{{one, "2.txt", ok}, {two, "1.txt", ok}}));

    const auto report = BatchRename::apply(entries, OperationContext{});
    EXPECT_TRUE(report.isCompleteSuccess());
    EXPECT_EQ(contents(two), "first");
    EXPECT_EQ(contents(one), "second");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"1.txt", "2.txt"}));  // no temporary name left
    EXPECT_EQ(report.completed, (std::vector<TransferredItem>{{one, two}, {two, one}}));

    // The undo changes describe exactly the two moves, each stamped with the item that moved.
    ASSERT_EQ(report.undoChanges.size(), 2u);
    const auto& first = std::get<UndoChange::Moved>(report.undoChanges[0].value);
    const auto& second = std::get<UndoChange::Moved>(report.undoChanges[1].value);
    EXPECT_EQ(first.from, one);
    EXPECT_EQ(first.to, two);
    EXPECT_EQ(second.from, two);
    EXPECT_EQ(second.to, one);
    ASSERT_TRUE(first.stamp && second.stamp && stampOne && stampTwo);
    EXPECT_EQ(first.stamp->inode, stampOne->inode);
    EXPECT_EQ(second.stamp->inode, stampTwo->inode);
    EXPECT_EQ(first.stamp, ItemStamp::of(two));

    // Undo takes the swap back through its staging names, and redo does it again.
    OperationContext noTrash;
    noTrash.trash = [](const fs::path&) -> std::optional<fs::path> { return std::nullopt; };
    const auto undone = FileUndo::revert({"Batch Rename", report.undoChanges}, noTrash);
    EXPECT_TRUE(undone.isComplete());
    EXPECT_EQ(contents(one), "first");
    EXPECT_EQ(contents(two), "second");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"1.txt", "2.txt"}));
    const auto redone = FileUndo::revert(undone.inverse, noTrash);
    EXPECT_TRUE(redone.isComplete());
    EXPECT_EQ(contents(one), "second");
    EXPECT_EQ(contents(two), "first");
}

TEST(BatchRename, FlagsNamesSharedInTheBatchOrTakenInTheFolder) {
    TempDir dir;
    const auto a = dir.write("a.txt"), b = dir.write("b.txt"), c = dir.write("c.txt");
    dir.write("outside.txt");
    dir.write("caf\xC3\xA9.txt");  // é composed
    const auto other = dir.write("sub/a.txt");

    // Two items given one name: both conflict.
    EXPECT_EQ(BatchRename::plan({a, b}, templates("same"), kNow),
              (std::vector<Entry>{{a, "same.txt", sameInBatch}, {b, "same.txt", sameInBatch}}));

    // Renaming onto the unchanged name of another item of the batch: only the renamed one.
    BatchRenameRule rule;
    rule.find = "a.txt";
    rule.replace = "b.txt";
    EXPECT_EQ(BatchRename::plan({a, b}, rule, kNow),
              (std::vector<Entry>{{a, "b.txt", sameInBatch}, {b, "b.txt", unchanged}}));

    // Taken by an item outside the batch, also when spelled in the other Unicode form.
    rule.find = "c";
    rule.replace = "outside";
    EXPECT_EQ(BatchRename::plan({c}, rule, kNow), (std::vector<Entry>{{c, "outside.txt", taken}}));
    rule.replace = "cafe\xCC\x81";  // é decomposed
    EXPECT_EQ(BatchRename::plan({c}, rule, kNow), (std::vector<Entry>{{c, "cafe\xCC\x81.txt", taken}}));

    // Items in different folders never clash.
    const auto mixed = BatchRename::plan({a, other}, templates("x"), kNow);
    EXPECT_EQ(mixed, (std::vector<Entry>{{a, "x.txt", ok}, {other, "x.txt", ok}}));
}

// An item in a folder the user may not change cannot be renamed: the preview says so, rather
// than "OK" for a rename that could only fail.
TEST(BatchRename, AnItemInAFolderTheUserCannotChangeIsFlagged) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can set up a folder of another owner";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    dir.write("locked/a.txt");
    dir.write("open/b.txt");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "open").c_str(), 0777), 0);
    const auto code = varomel::test::inChild(dir.path(), {.ordinaryUser = true}, [] {
        const auto entries = BatchRename::plan({"locked/a.txt", "open/b.txt"}, templates("new [N]"), kNow);
        const auto* refused = std::get_if<Entry::Invalid>(&entries[0].status);
        if (!refused || refused->reason != "its folder can’t be changed (Permission denied).") return 1;
        return entries[1].status == ok ? 0 : 2;
    });
    if (!code) GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(*code, 0);
}

// A name the item's volume refuses is flagged in the preview with the sentence the run gives.
TEST(BatchRename, ANameTheVolumeRefusesIsFlaggedAsTheRunSaysIt) {
    test::English english;
    struct Case {
        test::VolumeBehaviour volume;
        std::string nameTemplate;
        bool refused;
    };
    const std::vector<Case> cases{
        {test::VolumeBehaviour::fatThroughFuse(), "del\x7F[N]", true},
        {test::VolumeBehaviour::fatThroughFuse(), "what?[N]", true},
        {test::VolumeBehaviour::exfatThroughFuse(), "a:[N]", true},
        {test::VolumeBehaviour::exfatThroughFuse(), "del\x7F[N]", false},
    };
    for (const auto& [volume, nameTemplate, refused] : cases) {
        SCOPED_TRACE(volume.label + ": " + nameTemplate);
        TempDir dir;
        const auto photo = dir.write("photo.jpg", "jpeg");
        auto onVolume = std::make_shared<test::VolumeLikeFileSystem>(volume);
        const auto entries = BatchRename::plan({photo}, templates(nameTemplate), kNow, *onVolume);
        ASSERT_EQ(entries.size(), 1u);
        const auto* invalid = std::get_if<Entry::Invalid>(&entries[0].status);
        EXPECT_EQ(invalid != nullptr, refused);
        if (!invalid) continue;
        OperationContext context;
        context.fileSystem = onVolume;
        const OperationReport run = BatchRename::apply({{photo, entries[0].newName, ok}}, context);
        ASSERT_EQ(run.failures.size(), 1u);
        EXPECT_EQ(invalid->reason, run.failures[0].message());
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"photo.jpg"});
    }
}

TEST(BatchRename, CaseOnlyChangeIsARename) {
    TempDir dir;
    const auto photo = dir.write("Photo.JPG", "jpeg");
    BatchRenameRule rule;
    rule.caseChange = BatchRenameRule::CaseChange::lower;
    const auto entries = BatchRename::plan({photo}, rule, kNow);
    EXPECT_EQ(entries, (std::vector<Entry>{{photo, "photo.jpg", ok}}));
    EXPECT_TRUE(BatchRename::apply(entries, OperationContext{}).isCompleteSuccess());
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"photo.jpg"}));
}

TEST(BatchRename, InvalidNamesAndRuleErrorsBecomeEntryProblems) {
    TempDir dir;
    const auto a = dir.write("a.txt");
    auto reasonOf = [](const Entry& e) { return std::get<Entry::Invalid>(e.status).reason; };

    BatchRenameRule slash;
    slash.find = "a";
    slash.replace = "x/y";
    const auto withSlash = BatchRename::plan({a}, slash, kNow).at(0);
    EXPECT_EQ(withSlash.newName, "x/y.txt");
    EXPECT_EQ(reasonOf(withSlash), "a name can’t contain “/”.");  // the name is in the entry already

    BatchRenameRule tooLong;
    tooLong.find = "a";
    tooLong.replace = std::string(300, 'n');
    const auto long_ = BatchRename::plan({a}, tooLong, kNow).at(0);
    EXPECT_EQ(long_.newName.size(), 304u);
    EXPECT_EQ(reasonOf(long_), "the name is longer than 255 bytes.");

    const auto empty = BatchRename::plan({a}, templates("", ""), kNow).at(0);
    EXPECT_EQ(empty.newName, "");
    EXPECT_TRUE(std::holds_alternative<Entry::Invalid>(empty.status));

    const auto badDate = BatchRename::plan({a}, templates("[D:HH:mm]"), kNow).at(0);
    EXPECT_EQ(badDate.newName, "a.txt");
    EXPECT_EQ(reasonOf(badDate), "The date format in [D:HH:mm] produces “:”, which can’t be in a file name.");

    BatchRenameRule regex;
    regex.useRegularExpression = true;
    regex.find = "(";
    const auto badPattern = BatchRename::plan({a}, regex, kNow).at(0);
    EXPECT_EQ(badPattern.newName, "a.txt");
    EXPECT_EQ(reasonOf(badPattern), "Invalid regular expression: A parenthesis in the pattern isn’t matched.");

    // A runaway pattern is given up on for the whole batch once it has run out of time.
    std::vector<Path> many;
    for (int i = 0; i < 20; ++i) many.push_back(dir.write(std::string(40, 'a') + std::to_string(i) + "!"));
    regex.find = "(a+)+$";
    for (const auto& entry : BatchRename::plan(many, regex, kNow))
        EXPECT_EQ(reasonOf(entry), "Invalid regular expression: The pattern takes too long to match.");
}

TEST(BatchRename, DatesComeFromTheItem) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    TempDir dir;
    const auto a = dir.write("a.txt");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1773014400, 0}};  // 2026-03-09 00:00 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
    EXPECT_EQ(BatchRename::plan({a}, templates("[D:yyyyMMdd]"), kNow).at(0).newName, "20260309.txt");

    struct statx st {};
    ASSERT_EQ(::statx(AT_FDCWD, a.c_str(), 0, STATX_BTIME, &st), 0);
    const auto created = BatchRename::plan({a}, templates("[DC:yyyy]"), kNow).at(0);
    if (st.stx_mask & STATX_BTIME) {
        const std::time_t birth = st.stx_btime.tv_sec;
        std::tm utc{};
        gmtime_r(&birth, &utc);
        EXPECT_EQ(created.newName, std::to_string(utc.tm_year + 1900) + ".txt");
    } else {
        EXPECT_EQ(created.status, Entry::Status(Entry::Invalid{"This item has no creation date."}));
    }
}

TEST(BatchRename, ApplyReportsProblemsAndSkipsWithoutTouchingThem) {
    TempDir dir;
    const auto a = dir.write("a.txt"), b = dir.write("b.txt"), c = dir.write("c.txt");
    const std::vector<Entry> entries{{a, "a.txt", unchanged}, {b, "x/y", Entry::Invalid{"bad"}}, {c, "d.txt", taken}};
    const auto report = BatchRename::apply(entries, OperationContext{});
    EXPECT_TRUE(report.completed.empty());
    EXPECT_TRUE(report.undoChanges.empty());
    EXPECT_EQ(report.skipped, std::vector<Path>{a});
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(fileError(report.failures[0]), FileOperationError::invalidName("x/y", "bad"));
    EXPECT_EQ(fileError(report.failures[1]),
              FileOperationError::invalidName("d.txt", "An item with this name already exists."));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // The unchanged item was never to be renamed.
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::renamed, 0, 2}));
}

TEST(BatchRename, ANameTakenAfterPlanningLeavesTheItemInPlace) {
    TempDir dir;
    const auto a = dir.write("a.txt", "A"), b = dir.write("b.txt", "B");
    const auto entries = BatchRename::plan({a, b}, templates("[N]-new"), kNow);
    ASSERT_EQ(entries, (std::vector<Entry>{{a, "a-new.txt", ok}, {b, "b-new.txt", ok}}));
    dir.write("a-new.txt", "intruder");

    const auto report = BatchRename::apply(entries, OperationContext{});
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, a);
    EXPECT_EQ(fileError(report.failures[0]), FileOperationError::itemExists("a-new.txt"));
    EXPECT_EQ(report.completed, (std::vector<TransferredItem>{{b, dir / "b-new.txt"}}));
    EXPECT_EQ(report.undoChanges.size(), 1u);
    EXPECT_EQ(contents(a), "A");
    EXPECT_EQ(contents(dir / "a-new.txt"), "intruder");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a-new.txt", "a.txt", "b-new.txt"}));
}

// A rename that fails in the second phase (an I/O error through the seam) puts its item back
// under its old name; a Cancel given meanwhile does not stop a batch that has begun, and the
// progress counts every entry.
TEST(BatchRename, AFailureInTheSecondPhaseLeavesNoTemporaryNameAndCancelDoesNotStopTheBatch) {
    TempDir dir;
    const auto a = dir.write("a.txt", "A"), b = dir.write("b.txt", "B"), c = dir.write("c.txt", "C");
    const auto entries = BatchRename::plan({a, b, c}, templates("[N]-new"), kNow);
    auto faulty = test::FaultyFileSystem::make();
    faulty->failCall(FileSystem::Call::rename, 5, EIO);  // three renames aside, a's, then b's to its new name
    OperationContext context;
    context.fileSystem = faulty;
    context.cancellation->cancel();

    const auto report = BatchRename::apply(entries, context);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, b);
    EXPECT_EQ(fileError(report.failures[0]), FileOperationError::system(EIO, SystemAction::rename, b));
    EXPECT_EQ(report.completed.size(), 2u);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a-new.txt", "b.txt", "c-new.txt"}));
    EXPECT_EQ(contents(b), "B");
    const auto progress = context.progress->snapshot();
    EXPECT_EQ(progress.completedItems, 3);
    EXPECT_EQ(progress.totalItems, 3);
}

// Each item takes the next one's name (0 → 1, 1 → 2, …) and the third is refused in the first
// phase: it keeps its name, so the item that was to take it goes back to its own, and so does the
// one before. Every item ends under one of its two names; none is left hidden or under a third.
TEST(BatchRename, AnItemRefusedInTheFirstPhaseHoldsBackTheChainThatNeedsItsName) {
    TempDir dir;
    std::vector<Entry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back({dir.write(std::to_string(i) + ".bin", "photo " + std::to_string(i)), std::to_string(i + 1) + ".bin", ok});
    auto faulty = test::FaultyFileSystem::make();
    faulty->failCall(FileSystem::Call::rename, 3, EACCES);  // 2.bin's rename aside
    OperationContext context;
    context.fileSystem = faulty;

    const auto report = BatchRename::apply(entries, context);
    std::vector<std::string> failed;
    for (const auto& failure : report.failures) failed.push_back(failure.url.filename().native());
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{"0.bin", "1.bin", "2.bin"}));
    EXPECT_EQ(report.completed, (std::vector<TransferredItem>{{dir / "3.bin", dir / "4.bin"}}));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"0.bin", "1.bin", "2.bin", "4.bin"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(contents(dir / (std::to_string(i) + ".bin")), "photo " + std::to_string(i));
    EXPECT_EQ(contents(dir / "4.bin"), "photo 3");
}

// Names near the 255-byte limit have no room for anything added to them, yet take a new name.
TEST(BatchRename, ANameAtTheLengthLimitIsRenamed) {
    for (size_t length : {240u, 255u}) {
        TempDir dir;
        const std::string oldName = std::string(length - 4, 'n') + ".txt";
        const auto item = dir.write(oldName, "kept");
        const auto entries = BatchRename::plan({item}, templates("short"), kNow);
        ASSERT_EQ(entries.at(0).status, ok) << length;
        const auto report = BatchRename::apply(entries, OperationContext{});
        EXPECT_TRUE(report.isCompleteSuccess()) << length;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"short.txt"}) << length;
        EXPECT_EQ(contents(dir / "short.txt"), "kept");
        OperationContext noTrash;
        noTrash.trash = [](const fs::path&) -> std::optional<fs::path> { return std::nullopt; };
        EXPECT_TRUE(FileUndo::revert({"Batch Rename", report.undoChanges}, noTrash).isComplete());
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{oldName}) << length;
    }
}

// A folder and an item inside it in one batch (as a search result list can offer them): the item
// is renamed before the folder moves away above it, and undo takes both back.
TEST(BatchRename, AFolderAndAnItemInsideItRenameTogether) {
    TempDir dir;
    const auto inner = dir.write("d/f.txt", "inside");
    const auto folder = dir / "d";
    const auto entries = BatchRename::plan({inner, folder}, templates("[N]-new"), kNow);
    ASSERT_EQ(entries, (std::vector<Entry>{{inner, "f-new.txt", ok}, {folder, "d-new", ok}}));

    const auto report = BatchRename::apply(entries, OperationContext{});
    EXPECT_TRUE(report.isCompleteSuccess());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"d-new"});
    EXPECT_EQ(namesIn(dir / "d-new"), std::vector<std::string>{"f-new.txt"});
    EXPECT_EQ(contents(dir / "d-new" / "f-new.txt"), "inside");
    EXPECT_EQ(report.undoChanges.size(), 2u);

    OperationContext noTrash;
    noTrash.trash = [](const fs::path&) -> std::optional<fs::path> { return std::nullopt; };
    EXPECT_TRUE(FileUndo::revert({"Batch Rename", report.undoChanges}, noTrash).isComplete());
    EXPECT_EQ(contents(inner), "inside");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"d"});
}

// The user's folder stands in a group's folder that another account may write (not sticky); that
// account keeps swapping it for a link to a folder of its own, holding items of the same names.
// The renaming planned in the user's folder renames the user's items there, or says they are no
// longer there: nothing of the other account's is renamed, and the report says what was done.
TEST(BatchRenameRace, AnotherAccountSwappingTheFolderGetsNothingOfItsOwnRenamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    const test::Account user = test::kUser, other = test::kOtherUser;
    TempDir dir(test::kOpenToAllAccounts);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    constexpr int kBatches = 20, kItems = 10;
    std::vector<fs::path> items;
    for (int i = 0; i < kBatches * kItems; ++i) {
        const std::string name = "a" + std::to_string(i) + ".txt";
        items.push_back(dir.write("shared/sub/" + name, "mine"));
        ASSERT_TRUE(test::giveTo(items.back(), user, 0644));
        ASSERT_TRUE(test::giveTo(dir.write("theirs/" + name, "planted"), other, 0666));
    }
    const auto out = dir.mkdir("out");
    fs::create_symlink("../theirs", dir / "shared/.swap");
    ASSERT_TRUE(test::giveTo(dir / "shared", {0, user.group}, 0775));
    ASSERT_TRUE(test::giveTo(dir / "shared/sub", user, 0755));
    ASSERT_TRUE(test::giveTo(dir / "shared/.swap", other, 0));
    ASSERT_TRUE(test::giveTo(dir / "theirs", other, 0777));
    ASSERT_TRUE(test::giveTo(out, user, 0700));
    const auto theirsBefore = test::treeOf(dir / "theirs");
    // Planned as the dialog plans it, before the renaming is asked for.
    const auto entries = BatchRename::plan(items, templates("b[N]"), kNow);

    std::optional<int> code;
    {
        test::Racer racer(dir / "shared", other, [] { ::renameat2(AT_FDCWD, "sub", AT_FDCWD, ".swap", RENAME_EXCHANGE); });
        code = test::inChild(dir.path(), {.account = user}, [&] {
            ::setenv("XDG_STATE_HOME", (out / "state").c_str(), 1);
            std::ofstream results(out / "results");
            // One batch at a time, each reaching the folder anew; a batch that renamed nothing
            // again, while the other account had the folder swapped all along.
            for (int batch = 0; batch < kBatches; ++batch) {
                const std::vector<Entry> some(entries.begin() + batch * kItems, entries.begin() + (batch + 1) * kItems);
                for (int round = 0; test::triedAgainLater(round); ++round) {
                    const auto report = BatchRename::apply(some, OperationContext{});
                    for (const auto& item : report.completed) results << item.destination.filename().native() << '\n';
                    if (!report.completed.empty()) break;
                }
            }
            return results.good() ? 0 : 1;
        });
    }
    ASSERT_TRUE(test::swapBack(dir / "shared", "sub", ".swap"));
    ASSERT_TRUE(code) << "cannot become two accounts here";
    ASSERT_EQ(*code, 0);
    EXPECT_EQ(test::treeOf(dir / "theirs"), theirsBefore) << "the other account's items were renamed";
    std::vector<std::string> reported;
    std::ifstream results(out / "results");
    for (std::string line; std::getline(results, line);) reported.push_back(line);
    std::sort(reported.begin(), reported.end());
    std::vector<std::string> renamed;
    for (const auto& name : namesIn(dir / "shared/sub")) {
        EXPECT_EQ(contents(dir / "shared/sub" / name), "mine") << name;
        if (name.starts_with("b")) renamed.push_back(name);
    }
    EXPECT_EQ(renamed, reported) << "the report names what was renamed in the user's folder";
    EXPECT_FALSE(renamed.empty());
    EXPECT_EQ(namesIn(dir / "shared/sub").size(), items.size());
}
