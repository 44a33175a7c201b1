/*
 * Runs FileSearch over real temporary trees and compares the delivered batches and the summary
 * with an independent source: the find command, a DirectoryReader listing or counts known from the
 * setup. Most tests go through search(), which gathers both into an Outcome and checks the final
 * progress on the way. Tests that need other options or their own callback call FileSearch::run
 * themselves. Several tests then make the surroundings hostile, with refused folders, few
 * descriptors, no new threads or paths beyond PATH_MAX, and demand that results stay complete.
 * Those that lower the descriptor limit change it for the whole process and have to put it back.
 */
#include "core/tools/FileSearch.h"

#include "core/listing/DirectoryReader.h"
#include "core/platform/Cores.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/FaultyFileSystem.h"
#include "support/WalkFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace varomel;
using varomel::test::TempDir;

namespace {

// Keeps the batches as they were delivered, so that tests can check their sizes and order as well
// as their contents.
struct Outcome {
    FileSearchSummary summary;
    std::vector<std::vector<FileItem>> batches;

    std::set<std::string> paths() const {
        std::set<std::string> out;
        for (const auto& b : batches)
            for (const auto& item : b) out.insert(item.url().native());
        return out;
    }
    // Items of the same name in different folders fall together here; paths() keeps them apart.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& b : batches)
            for (const auto& item : b) out.insert(item.name);
        return out;
    }
};

// Hidden items are included unless the caller says otherwise. Each call also checks that progress
// ends in the finished phase with as many completed items as the summary has scanned, so this
// holds for cancelled-free, truncated and failed walks alike.
Outcome search(const std::filesystem::path& root, std::string pattern, bool includeHidden = true,
               std::int64_t maxResults = 20000,
               std::shared_ptr<FileSystem> fileSystem = FileSystem::system()) {
    OperationContext context;
    context.fileSystem = std::move(fileSystem);
    Outcome out;
    out.summary = FileSearch::run(root, {std::move(pattern), includeHidden, false, maxResults}, context,
                                  [&](std::vector<FileItem> batch) { out.batches.push_back(std::move(batch)); });
    auto progress = context.progress->snapshot();
    EXPECT_EQ(progress.phase, OperationProgress::Phase::finished);
    EXPECT_EQ(progress.completedItems, out.summary.scanned);
    return out;
}

}  // namespace

TEST(FileSearch, FindsWhatFindFindsIgnoringCase) {
    TempDir dir;
    const char* names[] = {"PAT", "xPaTy.txt", "pattern", "other", "PA-T", "aTp", ".pat-hidden", "Spat"};
    for (int i = 0; i < 300; ++i) {
        // Spreads matching and non-matching names over three levels. For i = 0 the path is
        // tree/PAT0/PAT/other0: both folders match and the file does not, so the walk has to
        // report a folder and still go below it.
        std::string folder = "tree/" + std::string(names[i % 8]) + std::to_string(i % 7) + "/" + names[(i / 8) % 8];
        dir.write(folder + "/" + names[(i + 3) % 8] + std::to_string(i), "x");
    }
    // The link matches by its own name. Following it would walk the whole system, and the counts
    // below would no longer agree with find, which does not follow links by default.
    std::filesystem::create_symlink("/", dir / "tree/pat-link-to-root");
    auto out = search(dir / "tree", "*pat*");

    std::set<std::string> expected;
    // -mindepth 1 leaves out the starting folder, which the search does not report either. Reading
    // line by line works because no name here holds a line break.
    std::istringstream found(test::shellOutput("find " + test::quoted(dir / "tree") + " -mindepth 1 -iname '*pat*'"));
    for (std::string line; std::getline(found, line);) expected.insert(line);
    // Without a lower bound, two nearly empty sets could agree and prove little.
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(out.paths(), expected);
    EXPECT_EQ(out.summary.matched, static_cast<std::int64_t>(expected.size()));
    EXPECT_FALSE(out.summary.truncated);
    auto all = std::stoll(test::shellOutput("find " + test::quoted(dir / "tree") + " -mindepth 1 | wc -l"));
    // Every entry below the root counts as scanned, whether or not it matches.
    EXPECT_EQ(out.summary.scanned, all);
}

TEST(FileSearch, PatternForms) {
    TempDir dir;
    for (const char* name : {"Résumé.pdf", "resume.txt", "notes.TXT", "a;b", "xa;by", "ab", ".env"}) dir.write(name);
    dir.write(".hidden/inner.txt");
    struct Case {
        const char* pattern;
        bool includeHidden;
        std::set<std::string> found;
    };
    // A pattern without a wildcard is found anywhere in the name, while one with a wildcard has to
    // fit the whole name. Only in the wildcard form does ";" separate alternatives, so "a;b" finds
    // "xa;by" but not "ab".
    const Case cases[] = {
        {"", false, {"Résumé.pdf", "resume.txt", "notes.TXT", "a;b", "xa;by", "ab"}},
        {"", true, {"Résumé.pdf", "resume.txt", "notes.TXT", "a;b", "xa;by", "ab", ".env", ".hidden", "inner.txt"}},
        {"*.txt", false, {"resume.txt", "notes.TXT"}},
        {"*.txt", true, {"resume.txt", "notes.TXT", "inner.txt"}},
        {"RESUME", false, {"Résumé.pdf", "resume.txt"}},  // text: letter case and accents ignored
        {"a;b", false, {"a;b", "xa;by"}},                 // ";" without a wildcard is plain text
        {"*.pdf;*.TXT", false, {"Résumé.pdf", "resume.txt", "notes.TXT"}},
        {"inner", false, {}},                             // nothing below a hidden folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + (c.includeHidden ? " with hidden" : ""));
        EXPECT_EQ(search(dir.path(), c.pattern, c.includeHidden).names(), c.found);
    }
}

TEST(FileSearch, ResultLimitStopsTheWalk) {
    TempDir dir;
    for (int i = 0; i < 50; ++i) dir.write("m" + std::to_string(i));
    for (std::int64_t limit : {std::int64_t{10}, std::int64_t{0}, std::int64_t{-3}}) {
        SCOPED_TRACE(limit);
        auto out = search(dir.path(), "m*", true, limit);
        // A limit below 1 acts as 1: both 0 and -3 give one result. As every entry matches, the
        // walk must have scanned just as many entries as it returned.
        std::int64_t expected = std::max<std::int64_t>(limit, 1);
        EXPECT_EQ(out.summary, (FileSearchSummary{.scanned = expected, .matched = expected, .truncated = true}));
        EXPECT_EQ(static_cast<std::int64_t>(out.paths().size()), expected);
    }
    // Reaching the limit counts as truncated even when nothing is left to find: with 50 files and
    // a limit of 50 the flag is still set.
    auto exact = search(dir.path(), "m*", true, 50);
    EXPECT_TRUE(exact.summary.truncated);
    EXPECT_EQ(exact.paths().size(), 50u);
}

TEST(FileSearch, BatchesAndCancellation) {
    TempDir dir;
    for (int i = 0; i < 1000; ++i) dir.write("f" + std::to_string(i));
    auto all = search(dir.path(), "f");
    EXPECT_EQ(all.paths().size(), 1000u);
    for (const auto& batch : all.batches) {
        EXPECT_FALSE(batch.empty());
        EXPECT_LE(batch.size(), 200u);
    }

    OperationContext context;
    FileSearchSummary summary;
    std::int64_t delivered = 0;
    // The first batch cancels the search from inside its own callback. What the walk finds up to
    // its next check still has to be delivered, so the count goes past the 200 items that one
    // batch may hold.
    summary = FileSearch::run(dir.path(), {"f", true, false, 20000}, context, [&](std::vector<FileItem> batch) {
        delivered += static_cast<std::int64_t>(batch.size());
        context.cancellation->cancel();
    });
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.scanned, 256);  // noticed at the next check
    EXPECT_EQ(summary.matched, delivered);
    EXPECT_EQ(delivered, 256);

    int calls = 0;
    // The context is still cancelled from the run before, so this search ends before it scans or
    // delivers anything.
    summary = FileSearch::run(dir.path(), {"", true, false, 20000}, context, [&](std::vector<FileItem>) { ++calls; });
    EXPECT_EQ(summary, (FileSearchSummary{.cancelled = true}));
    EXPECT_EQ(calls, 0);
}

TEST(FileSearch, UnreadableFoldersAndRoot) {
    TempDir dir;
    dir.write("root/locked/match");
    dir.write("root/open/match");
    auto refusing = test::FaultyFileSystem::make();
    // The refusal comes from the file system object handed to the search, not from permissions on
    // disk, which would not stop a privileged user.
    refusing->refuseOpening("locked");
    auto out = search(dir / "root", "match", true, 20000, refusing);
    // The three scanned entries are locked, open and open/match. The refused folder itself is
    // still counted, but the match inside it is never seen.
    EXPECT_EQ(out.summary, (FileSearchSummary{.scanned = 3, .matched = 1, .unreadableFolders = 1}));

    // A root that cannot be opened is not counted as an unreadable folder: the summary stays at
    // its defaults, just as for a root that does not exist.
    auto locked = search(dir / "root/locked", "", true, 20000, refusing);
    EXPECT_EQ(locked.summary, FileSearchSummary{});
    EXPECT_TRUE(locked.batches.empty());
    EXPECT_EQ(search(dir / "missing", "").summary, FileSearchSummary{});
}

TEST(FileSearch, ItemsOfATreeDeeperThanPathMax) {
    TempDir dir;
    constexpr int kDepth = 3000;
    test::DeepTree tree(dir / "deep", kDepth);
    auto out = search(tree.root(), "f");
    ASSERT_EQ(out.summary.matched, kDepth);
    // At this depth the full path is too long for a single system call, so a size can only be had
    // in another way, such as relative to an open folder.
    for (const auto& batch : out.batches)
        for (const auto& item : batch) ASSERT_EQ(item.size, 1) << item.url().native().size();
}

TEST(FileSearch, ManyMatchesKeepTheWalkOrderAndTheirSizes) {
    // Enough matches that most are completed away from the walking thread, in several parts.
    TempDir dir;
    // Sizes run from 0 to 6 bytes and start again, so neighbours differ, and a size written to the
    // wrong item shows up below.
    for (int i = 0; i < 5000; ++i) dir.write("m" + std::to_string(i), std::string(static_cast<size_t>(i % 7), 'x'));
    auto listed = DirectoryReader::read(dir.path(), true);  // the same readdir order the walk sees
    for (bool readStatus : {true, false}) {
        SCOPED_TRACE(readStatus ? "status read" : "status left unread");
        std::vector<FileItem> got;
        FileSearchSummary summary;
        {
            FileSearchOptions options("m", true, false, 20000);
            options.readStatus = readStatus;
            std::vector<std::vector<FileItem>> batches;
            summary = FileSearch::run(dir.path(), options, OperationContext{},
                                      [&](std::vector<FileItem> batch) { batches.push_back(std::move(batch)); });
            for (const auto& b : batches) {
                EXPECT_FALSE(b.empty());
                EXPECT_LE(b.size(), 200u);
                got.insert(got.end(), b.begin(), b.end());
            }
        }  // the batches are gone: the copies keep their names and paths
        // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
        ASSERT_EQ(got.size(), listed.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].name, listed[i].name) << i;
            EXPECT_EQ(got[i].size, readStatus ? listed[i].size : std::nullopt) << got[i].name;
            EXPECT_EQ(got[i].url(), dir / got[i].name);
            EXPECT_FALSE(got[i].isDirectory);
        }
        EXPECT_EQ(summary.matched, 5000);
    }
}

// Matches waiting to be completed keep their folders open. However far completing falls behind
// the walk, the search must not take the descriptors that the rest of the program needs, nor run
// out of them itself and lose folders or the sizes of what it found.
TEST(FileSearch, MatchesInManyFoldersHoldFewDescriptors) {
    if (usableCores() < 2) GTEST_SKIP() << "one core: every match is completed on the walking thread";
    TempDir dir;
    constexpr int kFolders = 1400;  // past the matches that are completed at once, one in each folder
    for (int i = 0; i < kFolders; ++i) dir.write("root/d" + std::to_string(i) + "/f", "x");
    int open = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it) ++open;
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Puts the old limit back however the test ends, including an early return from a failed
    // assertion. It is declared after dir and so destroyed first, which gives the removal of the
    // tree its descriptors back.
    struct Restore {
        struct rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    struct rlimit tight = saved;
    // Leaves 96 descriptors beyond those in use for 1400 folders with one match each. Holding a
    // folder open for every waiting match would run out long before the end. Only the soft limit
    // is lowered, so it can be raised again without privileges.
    tight.rlim_cur = static_cast<rlim_t>(open + 96);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    auto out = search(dir / "root", "f");
    EXPECT_EQ(out.summary.unreadableFolders, 0);
    EXPECT_EQ(out.summary.matched, kFolders);
    // The matched count alone would not reveal an item whose size could not be read, so the sizes
    // are counted separately.
    int sized = 0;
    for (const auto& b : out.batches)
        for (const auto& item : b) sized += item.size == 1;
    EXPECT_EQ(sized, kFolders);
}

// However few descriptors are left, a result never comes without its size and date: a match whose
// folder cannot be held open for a completing thread is completed at once.
TEST(FileSearch, MatchesKeepSizeAndDateWhenDescriptorsRunShort) {
    if (usableCores() < 2) GTEST_SKIP() << "one core: every match is completed on the walking thread";
    TempDir dir;
    constexpr int kFolders = 3, kPerFolder = 700;  // past the matches that are completed at once
    for (int d = 0; d < kFolders; ++d)
        for (int i = 0; i < kPerFolder; ++i) dir.write("root/d" + std::to_string(d) + "/f" + std::to_string(i), "xy");
    int open = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it) ++open;
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // With very few descriptors a run may deliver nothing and pass the checks in the loop
    // trivially. This flag demands that at least one run finds all 2100 matches with no folder
    // lost.
    bool sawEveryMatch = false;
    // From too few descriptors to walk at all to enough for the walk and a few held folders.
    for (int spare = 0; spare <= 12; ++spare) {
        struct rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(open + spare);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        auto out = search(dir / "root", "f");
        // Lifted again before the results are looked at, so that only the search itself runs under
        // the tight limit.
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        std::int64_t delivered = 0, complete = 0;
        for (const auto& b : out.batches)
            for (const auto& item : b) {
                ++delivered;
                complete += item.size == 2 && item.modificationDate.has_value();
            }
        // Fewer matches are acceptable when folders cannot be opened, but each one delivered must
        // have its size of 2 and a date.
        EXPECT_EQ(complete, delivered) << spare << " spare descriptors";
        EXPECT_EQ(delivered, out.summary.matched) << spare << " spare descriptors";
        sawEveryMatch = sawEveryMatch || (delivered == kFolders * kPerFolder && out.summary.unreadableFolders == 0);
    }
    EXPECT_TRUE(sawEveryMatch);
}

// The completing threads only make a search faster: where none can be started, every match is
// completed on the walking thread, in order, and no exception leaves the search.
TEST(FileSearch, SearchesWholeWhenNoThreadCanStart) {
    if (usableCores() < 2) GTEST_SKIP() << "one core: the search starts no threads";
    TempDir dir;
    // Lets users other than the owner list and enter the folder, so its mode does not stop the
    // child if that runs as another user.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    constexpr int kMatches = 3000;
    for (int i = 0; i < kMatches; ++i) dir.write("d" + std::to_string(i % 3) + "/m" + std::to_string(i), "abc");
    // The outcome comes back only as the returned number: 0 for success, 1 for an item without its
    // size or date, 2 for a wrong count, 3 for an exception. The folders d0 to d2 do not contain
    // "m", so exactly 3000 matches are due.
    const auto code = test::inChild(dir.path(), {.noNewThreads = true}, [] {
        try {
            auto out = search(".", "m");
            std::int64_t delivered = 0;
            for (const auto& b : out.batches)
                for (const auto& item : b) {
                    if (item.size != 3 || !item.modificationDate) return 1;
                    ++delivered;
                }
            return delivered == kMatches && out.summary.matched == kMatches ? 0 : 2;
        } catch (...) {
            return 3;
        }
    });
    // An empty result means that the child could not be set up, which says nothing about the
    // search, so the test is skipped and not failed.
    if (!code) GTEST_SKIP() << "the process limit cannot be set up here";
    EXPECT_EQ(*code, 0);
}

// A window reads a match's size and date when it shows the row, not during the search: what it
// then shows is what the search would have read, or the item as it is by then.
TEST(FileSearch, SizeAndDateReadLaterAreTheItemsOwn) {
    TempDir dir;
    dir.write("m-file", "abc");
    dir.write("m-gone", "ab");
    std::filesystem::create_directory(dir / "m-dir");
    std::filesystem::create_symlink("m-file", dir / "m-link-file");
    std::filesystem::create_symlink("m-dir", dir / "m-link-dir");
    std::filesystem::create_symlink("nowhere", dir / "m-link-broken");
    // Runs the same search with or without reading the status and files the items by name, which
    // is unique in this flat folder.
    auto run = [&](bool readStatus) {
        FileSearchOptions options("m-", true, false, 100);
        options.readStatus = readStatus;
        std::map<std::string, FileItem> found;
        FileSearch::run(dir.path(), options, OperationContext{}, [&](std::vector<FileItem> batch) {
            for (auto& item : batch) found.emplace(item.name, std::move(item));
        });
        return found;
    };
    const auto eager = run(true);
    auto later = run(false);
    // Has to hold before the lookups below, since operator[] on the map would quietly add a
    // default item for a missing name.
    ASSERT_EQ(later.size(), 6u);
    // Links and folders come whole; files without what the listing does not tell.
    for (const char* name : {"m-file", "m-gone"})
        EXPECT_TRUE(!later[name].size && !later[name].modificationDate && !later[name].isDirectory) << name;
    for (const char* name : {"m-link-file", "m-link-dir", "m-link-broken", "m-dir"})
        EXPECT_EQ(later[name].isDirectory, eager.at(name).isDirectory) << name;
    // Items that came whole are read again as well: reading the status must fill what is missing
    // and leave the rest as the eager search had it.
    for (auto& [name, item] : later) {
        DirectoryReader::readStatus(item);
        EXPECT_EQ(item.size, eager.at(name).size) << name;
        EXPECT_EQ(item.modificationDate, eager.at(name).modificationDate) << name;
        EXPECT_EQ(item.isSymbolicLink, eager.at(name).isSymbolicLink) << name;
        EXPECT_EQ(item.isDirectory, eager.at(name).isDirectory) << name;
    }

    // Changed or gone by the time it is shown.
    dir.write("m-file", std::string(10, 'x'));
    // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
    // modification time to 1,000,000,000 seconds and 5 nanoseconds. The odd 5 shows whether the
    // date keeps its full precision.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "m-file").c_str(), times, 0), 0);
    std::filesystem::remove(dir / "m-gone");
    // Both items were already filled by the loop above, so this also checks that a second read
    // replaces old values. For the removed file it has to clear size and date, not keep the stale
    // ones.
    DirectoryReader::readStatus(later["m-file"]);
    DirectoryReader::readStatus(later["m-gone"]);
    EXPECT_EQ(later["m-file"].size, 10);
    EXPECT_EQ(later["m-file"].modificationDate, Date(std::chrono::seconds(1'000'000'000) + std::chrono::nanoseconds(5)));
    EXPECT_FALSE(later["m-gone"].size || later["m-gone"].modificationDate);
}

TEST(FileSearch, SizeReadLaterPastPathMax) {
    TempDir dir;
    test::DeepTree tree(dir / "deep", 3000);
    FileSearchOptions options("f", true, false, 20000);
    options.readStatus = false;
    FileItem deepest;
    size_t longest = 0;
    FileSearch::run(tree.root(), options, OperationContext{}, [&](std::vector<FileItem> batch) {
        for (auto& item : batch)
            if (item.url().native().size() > longest) {
                // The length is taken before the item is moved from, as its path cannot be relied
                // on afterwards.
                longest = item.url().native().size();
                deepest = std::move(item);
            }
    });
    // Confirms the premise: unless the path really exceeds PATH_MAX, an ordinary status call on it
    // would do and the test would prove nothing.
    ASSERT_GT(longest, static_cast<size_t>(PATH_MAX));
    ASSERT_FALSE(deepest.size.has_value());
    // Only the item is handed over, after the walk has ended, so the read has to reach the file
    // without one call on the full path, which would fail with ENAMETOOLONG.
    DirectoryReader::readStatus(deepest);
    EXPECT_EQ(deepest.size, 1);
    EXPECT_TRUE(deepest.modificationDate.has_value());
}
