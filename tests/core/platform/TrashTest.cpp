#include "core/model/FileOperationError.h"
#include "core/operations/TrashOperation.h"
#include "core/platform/Trash.h"
#include "core/platform/TrashError.h"

#include "core/localization/L10n.h"

#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/ScratchMount.h"
#include "support/TreeFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using varomel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Points the home Trash into a fresh folder on the same volume as the test's items.
class HomeTrash : public ::testing::Test {
protected:
    void SetUp() override { L10n::setBundle(L10n::Bundle::forLanguage("en")); }
    fs::path trash() const { return dir_ / "data" / "Trash"; }
    static std::string read(const fs::path& p) { return test::contents(p); }

    TempDir dir_;
    varomel::test::EnvironmentGuard dataHome_{"XDG_DATA_HOME", dir_ / "data"};
};

}  // namespace

TEST_F(HomeTrash, TrashedItemGetsAnInfoFileWithItsEncodedPath) {
    auto item = dir_.write("docs/a b%ü.txt", "data");
    auto inTrash = Trash::trashItem(item);
    EXPECT_EQ(inTrash, trash() / "files" / "a b%ü.txt");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(read(inTrash), "data");

    std::string info = read(trash() / "info" / "a b%ü.txt.trashinfo");
    std::string encodedFolder = fs::canonical(dir_.path() / "docs").native();
    std::regex form("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info, m, form)) << info;
    EXPECT_EQ(m[1].str(), encodedFolder + "/a%20b%25%C3%BC.txt");

    struct stat st;
    ASSERT_EQ(::stat((trash() / "info" / "a b%ü.txt.trashinfo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(HomeTrash, NamesTakenInTheTrashGetNumbered) {
    auto first = dir_.write("one/report.txt", "1");
    auto second = dir_.write("two/report.txt", "2");
    auto third = dir_.write("three/report.txt", "3");
    // An info file left without its item still holds its name.
    fs::create_directories(trash() / "info");
    std::ofstream(trash() / "info" / "report 3.txt.trashinfo") << "[Trash Info]\n";

    EXPECT_EQ(Trash::trashItem(first), trash() / "files" / "report.txt");
    EXPECT_EQ(Trash::trashItem(second), trash() / "files" / "report 2.txt");
    EXPECT_EQ(Trash::trashItem(third), trash() / "files" / "report 4.txt");
    EXPECT_NE(read(trash() / "info" / "report 2.txt.trashinfo").find("/two/report.txt\n"), std::string::npos);
    EXPECT_EQ(read(trash() / "files" / "report 4.txt"), "3");
}

// An info file whose item never arrived (its writer was killed in between) goes when the Trash is
// next written; one younger than a few seconds may still be waiting for its item.
TEST_F(HomeTrash, InfoFilesWithoutTheirItemGoWhenTheTrashIsNextWritten) {
    struct Case {
        std::string name;
        bool hasItem;
        bool old;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"lost.txt", false, true, false},
        {"on its way.txt", false, false, true},
        {"here.txt", true, true, true},
    };
    fs::create_directories(trash() / "files");
    fs::create_directories(trash() / "info");
    for (const auto& c : cases) {
        const fs::path info = trash() / "info" / (c.name + ".trashinfo");
        std::ofstream(info) << "[Trash Info]\n";
        if (c.hasItem) std::ofstream(trash() / "files" / c.name) << "item";
        if (c.old) test::setModified(info, 1'000'000'000, 0);
    }
    Trash::trashItem(dir_.write("docs/new.txt", "new"));
    for (const auto& c : cases) EXPECT_EQ(fs::exists(trash() / "info" / (c.name + ".trashinfo")), c.stays) << c.name;
    EXPECT_TRUE(fs::exists(trash() / "info" / "new.txt.trashinfo"));
}

TEST_F(HomeTrash, NameWithAVeryLongExtensionFitsWithItsInfoFile) {
    const std::string name = "1." + std::string(250, 'b');
    auto first = dir_.write("one/" + name, "1");
    auto second = dir_.write("two/" + name, "2");
    const auto firstInTrash = Trash::trashItem(first);
    const auto secondInTrash = Trash::trashItem(second);
    EXPECT_EQ(firstInTrash.filename().native(), "1." + std::string(243, 'b'));
    EXPECT_EQ(secondInTrash.filename().native(), "1 2." + std::string(241, 'b'));
    EXPECT_EQ(read(secondInTrash), "2");
    const auto info = trash() / "info" / (secondInTrash.filename().native() + ".trashinfo");
    EXPECT_NE(read(info).find("/two/" + name + "\n"), std::string::npos);
}

TEST_F(HomeTrash, FoldersAndLinksGoWholeAndAsThemselves) {
    dir_.write("folder/inner.txt", "x");
    fs::create_symlink(dir_ / "folder", dir_ / "link");
    auto link = Trash::trashItem(dir_ / "link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(dir_ / "folder" / "inner.txt"));  // the target stays
    auto folder = Trash::trashItem(dir_ / "folder/");
    EXPECT_EQ(folder, trash() / "files" / "folder");
    EXPECT_TRUE(fs::exists(folder / "inner.txt"));
}

TEST_F(HomeTrash, DataFolderReachedThroughALinkStillServes) {
    auto real = dir_.mkdir("elsewhere");
    fs::create_directory_symlink(real, dir_ / "linked");
    ::setenv("XDG_DATA_HOME", (dir_ / "linked" / "share").c_str(), 1);
    auto inTrash = Trash::trashItem(dir_.write("a.txt", "a"));
    EXPECT_EQ(inTrash, dir_ / "linked" / "share" / "Trash" / "files" / "a.txt");
    EXPECT_TRUE(fs::exists(real / "share" / "Trash" / "info" / "a.txt.trashinfo"));
}

TEST_F(HomeTrash, MissingItemIsReported) {
    try {
        Trash::trashItem(dir_ / "missing");
        FAIL();
    } catch (const FileOperationError& e) {
        EXPECT_EQ(e, FileOperationError::itemMissing(dir_ / "missing"));
    }
}

TEST_F(HomeTrash, PuttingBackRestoresTheItemAndForgetsItsInfo) {
    auto item = dir_.write("deep/folder/a.txt", "a");
    auto inTrash = Trash::trashItem(item);
    fs::remove_all(dir_ / "deep");  // its folder went away meanwhile
    Trash::putBack(inTrash, item);
    EXPECT_EQ(read(item), "a");
    EXPECT_FALSE(fs::exists(inTrash));
    EXPECT_FALSE(fs::exists(trash() / "info" / "a.txt.trashinfo"));

    // The old place taken: both stay as they are.
    inTrash = Trash::trashItem(item);
    dir_.write("deep/folder/a.txt", "newcomer");
    try {
        Trash::putBack(inTrash, item);
        FAIL();
    } catch (const FileOperationError& e) {
        EXPECT_EQ(e, FileOperationError::itemExists("a.txt"));
    }
    EXPECT_EQ(read(item), "newcomer");
    EXPECT_EQ(read(inTrash), "a");
    EXPECT_TRUE(fs::exists(trash() / "info" / "a.txt.trashinfo"));
}

// An item deeper than a path can name (a sync's orphan at the bottom of a deep tree, say) goes to
// the Trash and comes back like any other; its info file records the whole path.
TEST_F(HomeTrash, AnItemDeeperThanAPathCanNameGoesAndComesBack) {
    test::makeDeepTree(dir_ / "deep", 300);
    fs::path folder = dir_ / "deep";
    for (int level = 0; level < 299; ++level) {
        const std::string digits = std::to_string(level);
        folder /= "level-" + std::string(10 - digits.size(), '0') + digits + "-dir";
    }
    const fs::path item = folder / "caf\xE9-\xFF";
    ASSERT_GT(item.native().size(), std::size_t(6000));

    const fs::path inTrash = Trash::trashItem(item);
    EXPECT_EQ(inTrash, trash() / "files" / "caf\xE9-\xFF");
    EXPECT_EQ(read(inTrash), "level-0000000299-dir");
    const std::string info = read(trash() / "info" / "caf\xE9-\xFF.trashinfo");
    EXPECT_NE(info.find("/level-0000000298-dir/caf%E9-%FF\n"), std::string::npos) << info.substr(0, 200);

    Trash::putBack(inTrash, item);
    EXPECT_FALSE(fs::exists(inTrash));
    EXPECT_FALSE(fs::exists(trash() / "info" / "caf\xE9-\xFF.trashinfo"));
    EXPECT_EQ(test::treeOf(dir_ / "deep").size(), 600u);  // every folder and file in its place
}

// Whatever fails on the way into the Trash, the item stays where it was, with its bytes, and no
// info file is left behind; a link planted in place of the Trash's own folder is never followed.
TEST_F(HomeTrash, AFailedStepLeavesTheItemInPlaceAndNoInfoFile) {
    using Call = FileSystem::Call;
    struct Case {
        const char* what;
        Call call;
        int code;
        bool plantLink;
    };
    for (const Case& c : {Case{"rename refused", Call::rename, EIO, false},
                          Case{"info file not written", Call::write, ENOSPC, false},
                          Case{"files folder is a link", Call::open, 0, true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(trash());
        auto item = dir_.write("keep.txt", "kept");
        auto elsewhere = dir_.mkdir("elsewhere");
        if (c.plantLink) {
            fs::create_directories(trash());
            fs::create_directory_symlink(elsewhere, trash() / "files");
        }
        auto faulty = test::FaultyFileSystem::make();
        if (c.code) faulty->failCall(c.call, 1, c.code);
        try {
            Trash::trashItem(item, *faulty);
            ADD_FAILURE() << "trashed";
        } catch (const TrashError& e) {
            EXPECT_EQ(e, c.plantLink ? TrashError::noTrashFolder(item) : TrashError::failed(c.code, item));
        }
        EXPECT_EQ(read(item), "kept");
        EXPECT_TRUE(!fs::exists(trash() / "info") || fs::is_empty(trash() / "info"));
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// A volume too full for the info file keeps the item where it was and no Trash folder of ours
// that the failed step made on it. Needs a second writable volume; /dev/shm serves where it is one.
TEST_F(HomeTrash, AFailedStepOnAnotherVolumeLeavesNoTrashFolderItMade) {
    fs::path shm = "/dev/shm";
    struct stat shmStat, tempStat, root;
    if (::stat(shm.c_str(), &shmStat) != 0 || ::stat(dir_.path().c_str(), &tempStat) != 0 ||
        shmStat.st_dev == tempStat.st_dev || ::access(shm.c_str(), W_OK) != 0 || ::stat("/dev", &root) != 0 ||
        root.st_dev == shmStat.st_dev)
        GTEST_SKIP() << "no second writable volume at the top of /dev/shm";
    const fs::path volumeTrash = shm / (".Trash-" + std::to_string(::getuid()));
    if (fs::exists(volumeTrash)) GTEST_SKIP() << "/dev/shm has a Trash folder already";
    char pattern[] = "/dev/shm/varomel-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    std::ofstream(folder / "full.txt") << "x";
    auto faulty = test::FaultyFileSystem::make();
    faulty->failCall(FileSystem::Call::write, 1, ENOSPC);
    bool refused = false;
    try {
        Trash::trashItem(folder / "full.txt", *faulty);
    } catch (const TrashError&) {
        refused = true;
    }
    const bool kept = fs::exists(folder / "full.txt"), trashLeft = fs::exists(volumeTrash);
    fs::remove_all(folder);
    fs::remove_all(volumeTrash);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(trashLeft);
}

// Putting back reaches the old place one folder at a time: a folder it cannot make keeps the
// item in the Trash with its info, and the error names the real reason.
TEST_F(HomeTrash, PuttingBackThatCannotMakeTheFolderKeepsTheItemInTheTrash) {
    auto item = dir_.write("gone/a.txt", "a");
    auto inTrash = Trash::trashItem(item);
    fs::remove_all(dir_ / "gone");
    auto faulty = test::FaultyFileSystem::make();
    faulty->failCall(FileSystem::Call::makeFolder, 1, EDQUOT);
    try {
        Trash::putBack(inTrash, item, *faulty);
        ADD_FAILURE() << "put back";
    } catch (const FileOperationError& e) {
        EXPECT_EQ(e, FileOperationError::system(EDQUOT, SystemAction::createFolderFor, item));
    }
    EXPECT_EQ(read(inTrash), "a");
    EXPECT_TRUE(fs::exists(trash() / "info" / "a.txt.trashinfo"));
    Trash::putBack(inTrash, item, *faulty);
    EXPECT_EQ(read(item), "a");
}

TEST(VolumeTrash, UsesOnlyFoldersThatCannotBeRedirected) {
    uid_t me = ::getuid();
    std::string mine = std::to_string(me), own = ".Trash-" + mine;
    auto trashOf = [](const fs::path& top, uid_t uid) -> std::optional<fs::path> {
        auto trash = Trash::volumeTrash(top, uid);
        if (!trash) return std::nullopt;
        struct stat held, named;
        EXPECT_EQ(::fstat(trash->folder.get(), &held), 0);
        EXPECT_EQ(::lstat(trash->path.c_str(), &named), 0);
        EXPECT_EQ(held.st_ino, named.st_ino) << "the folder held is the one named";
        EXPECT_EQ(held.st_mode & 0777, 0700);
        return trash->path;
    };
    {
        TempDir top;  // nothing there yet: the user's own folder is made, private
        EXPECT_EQ(trashOf(top.path(), me), top / own);
    }
    {
        TempDir top;  // the user's own folder, left open to others, is closed to them
        ASSERT_EQ(::mkdir((top / own).c_str(), 0777), 0);
        ASSERT_EQ(::chmod((top / own).c_str(), 0777), 0);
        EXPECT_EQ(trashOf(top.path(), me), top / own);
    }
    {
        TempDir top;  // a shared .Trash with the sticky bit holds one folder per user
        auto shared = top.mkdir(".Trash");
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        EXPECT_EQ(trashOf(top.path(), me), shared / mine);
    }
    {
        TempDir top;  // without the sticky bit anyone could swap the user's folder
        top.mkdir(".Trash");
        EXPECT_EQ(trashOf(top.path(), me), top / own);
    }
    {
        TempDir top;  // a link is never followed, even to a proper sticky folder
        auto elsewhere = top.mkdir("elsewhere");
        ASSERT_EQ(::chmod(elsewhere.c_str(), 01777), 0);
        fs::create_symlink(elsewhere, top / ".Trash");
        fs::create_symlink(elsewhere, top / own);
        EXPECT_EQ(trashOf(top.path(), me), std::nullopt);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    {
        TempDir top;  // a folder under the user's name that belongs to someone else
        top.mkdir(".Trash-" + std::to_string(me + 1));
        EXPECT_EQ(trashOf(top.path(), me + 1), std::nullopt);
    }
}

// Another account of the user's group keeps swapping the user's Trash folder on a volume whose top
// the group may write (not sticky) for one of its own while the user trashes a private folder's
// files: nothing reaches the other account's folder, and every file is either in a Trash folder
// of the user's, where the report says it went, or still in its place and reported as failed.
TEST_F(HomeTrash, AnotherAccountSwappingTheTrashFolderGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    const auto [userId, groupId] = test::kUser;
    const uid_t racerId = test::kOtherUser.user;
    const std::string user = std::to_string(userId), own = ".Trash-" + user;
    struct Case {
        const char* what;
        const char* swapped;  // the name the other account exchanges with its ".swap"
        bool theirsIsLink;    // ".swap" is a link to its folder, else that folder itself
    };
    for (const Case& c : {Case{".Trash-UID for a link to their folder", ".Trash-65534", true},
                          Case{".Trash-UID for a folder of their own", ".Trash-65534", false},
                          Case{".Trash for a link to their sticky .Trash", ".Trash", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(own, ".Trash-65534");
        TempDir dir(test::kOpenToAllAccounts);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const fs::path volume = dir / "volume";
        test::ScratchMount mount(volume);
        if (!mount.mounted()) GTEST_SKIP() << "this process may not mount";
        ASSERT_EQ(::chown(volume.c_str(), 0, groupId), 0);
        ASSERT_EQ(::chmod(volume.c_str(), 0775), 0);
        auto give = [](const fs::path& p, uid_t owner, mode_t mode) {
            ASSERT_TRUE(test::giveTo(p, {owner, test::kUser.group}, mode)) << p;
        };
        // The user's private folder, and the user's Trash folder as it stands before the command.
        constexpr int kFiles = 300;
        give(dir.mkdir("volume/mine"), userId, 0700);
        for (int i = 0; i < kFiles; ++i) give(dir.write("volume/mine/f" + std::to_string(i), "secret " + std::to_string(i)), userId, 0600);
        const bool shared = std::string(c.swapped) == ".Trash";
        if (shared) give(dir.mkdir("volume/.Trash"), 0, 01777);
        const fs::path trash = shared ? volume / ".Trash" / user : volume / own;
        fs::create_directories(trash / "files");
        fs::create_directories(trash / "info");
        for (const auto& p : {trash, trash / "files", trash / "info"}) give(p, userId, 0700);
        // The other account's folder, open to all, shaped like what it stands in for.
        const fs::path theirs = volume / "theirs", theirTrash = shared ? theirs / user : theirs;
        fs::create_directories(theirTrash / "files");
        fs::create_directories(theirTrash / "info");
        for (const auto& p : {theirs, theirTrash, theirTrash / "files", theirTrash / "info"})
            give(p, racerId, shared && p == theirs ? 01777 : 0777);
        if (c.theirsIsLink) fs::create_symlink("theirs", volume / ".swap");
        else fs::rename(theirs, volume / ".swap");
        give(volume / ".swap", racerId, 0777);
        const fs::path theirsNow = c.theirsIsLink ? theirs : volume / ".swap";
        const auto theirsBefore = test::treeOf(theirsNow);
        const fs::path out = dir.mkdir("out");
        give(out, userId, 0755);

        std::optional<int> code;
        {
            const std::string swapped = c.swapped;
            test::Racer racer(volume, test::kOtherUser, [swapped] {
                ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, ".swap", RENAME_EXCHANGE);
            });
            code = test::inChild(volume, {.account = test::kUser}, [&] {
                std::vector<fs::path> items;
                for (int i = 0; i < kFiles; ++i) items.push_back(volume / "mine" / ("f" + std::to_string(i)));
                std::ofstream results(out / "results");
                // The failed ones again while the other account had the folder swapped all along
                // (a busy machine may not run both at once).
                for (int round = 0; !items.empty() && test::triedAgainLater(round); ++round) {
                    const auto report = TrashOperation::run(items, OperationContext{});
                    for (const auto& item : report.completed)
                        results << "trashed " << item.source.native() << ' ' << item.destination.native() << '\n';
                    items.clear();
                    for (const auto& failure : report.failures) items.push_back(failure.url);
                    if (!report.completed.empty()) break;
                }
                for (const auto& item : items) results << "failed " << item.native() << '\n';
                return results.good() ? 0 : 1;
            });
        }
        // Whatever the other account had swapped in when it stopped is swapped back.
        struct stat swap;
        ASSERT_EQ(::lstat((volume / ".swap").c_str(), &swap), 0);
        if (swap.st_uid != racerId) {
            ASSERT_EQ(::renameat2(AT_FDCWD, (volume / c.swapped).c_str(), AT_FDCWD, (volume / ".swap").c_str(), RENAME_EXCHANGE), 0);
        }
        ASSERT_TRUE(code) << "cannot become two accounts here";
        ASSERT_EQ(*code, 0);
        EXPECT_EQ(test::treeOf(theirsNow), theirsBefore) << "the other account's folder got something";

        std::map<std::string, std::string> outcome;  // item's name: "trashed" or "failed"
        std::ifstream results(out / "results");
        int trashed = 0;
        for (std::string line; std::getline(results, line);) {
            std::istringstream words(line);
            std::string how, source, destination;
            words >> how >> source >> destination;
            const std::string name = fs::path(source).filename().native();
            EXPECT_TRUE(outcome.emplace(name, how).second) << "reported twice: " << name;
            const std::string secret = "secret " + name.substr(1);
            if (how == "failed") {
                EXPECT_EQ(read(source), secret) << "reported as failed, yet gone: " << name;
                continue;
            }
            ++trashed;
            EXPECT_FALSE(fs::exists(source)) << name;
            // The user's Trash folder, or the user's own one made when the shared one was away.
            EXPECT_TRUE(fs::path(destination).parent_path() == trash / "files" ||
                        fs::path(destination).parent_path() == volume / own / "files") << destination;
            EXPECT_EQ(read(destination), secret) << "reported as trashed, yet not there: " << name;
            EXPECT_TRUE(fs::exists(fs::path(destination).parent_path().parent_path() / "info" / (name + ".trashinfo"))) << name;
        }
        EXPECT_EQ(outcome.size(), std::size_t(kFiles));
        EXPECT_GT(trashed, 0);
        struct stat st;
        for (const auto& folder : {volume / own, volume / ".Trash" / user})
            if (::lstat(folder.c_str(), &st) == 0) {
                EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == userId) << folder;
            }
    }
}

TEST(TrashError, MessagesSayTheItemStayed) {
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    EXPECT_EQ(TrashError::noTrashFolder("/media/usb/photo.jpg").message(),
              "“photo.jpg” can’t be moved to the Trash because its volume has no usable Trash folder. It was left where it is.");
    EXPECT_EQ(TrashError::failed(EACCES, "/x/photo.jpg").message(), "Couldn’t move “photo.jpg” to the Trash: Permission denied.");
    EXPECT_TRUE(TrashError::failed(EPERM, "/x").isPermissionDenied());
    EXPECT_FALSE(TrashError::noTrashFolder("/x").isPermissionDenied());
}

// A read-only volume can have no Trash folder made on it: the refusal says why, whether it had one
// already or not, and the item stays.
TEST_F(HomeTrash, AnItemOnAReadOnlyVolumeIsRefusedForThatReason) {
    for (const bool hadTrash : {false, true}) {
        SCOPED_TRACE(hadTrash);
        const fs::path card = dir_ / ("card" + std::to_string(hadTrash));
        test::ScratchMount mount(card);
        if (!mount.mounted()) GTEST_SKIP() << "this process may not mount";
        std::ofstream(card / "photo.jpg") << "photo";
        if (hadTrash) fs::create_directories(card / (".Trash-" + std::to_string(::getuid())) / "files");
        if (!mount.makeReadOnly()) GTEST_SKIP() << "this process may not mount read-only";
        try {
            Trash::trashItem(card / "photo.jpg");
            ADD_FAILURE() << "trashed";
        } catch (const TrashError& e) {
            EXPECT_EQ(e.message(), "“photo.jpg” can’t be moved to the Trash because its volume is read-only. It was left "
                                   "where it is.");
        }
        EXPECT_EQ(read(card / "photo.jpg"), "photo");
    }
}

TEST_F(HomeTrash, OperationGoesOnPastAFailedItem) {
    auto a = dir_.write("a", "a"), c = dir_.write("c", "c");
    auto missing = dir_ / "b";
    OperationContext context;
    auto report = TrashOperation::run({a, missing, c}, context);

    ASSERT_EQ(report.completed.size(), 2u);
    EXPECT_EQ(report.completed[0], (TransferredItem{a, trash() / "files" / "a"}));
    EXPECT_EQ(report.completed[1], (TransferredItem{c, trash() / "files" / "c"}));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, missing);
    EXPECT_EQ(report.failures[0].message(),
              "“b” no longer exists. It may have been moved or deleted by another application.");
    EXPECT_EQ(report.undoChanges, (std::vector<UndoChange>{UndoChange::trashed(a, trash() / "files" / "a"),
                                                           UndoChange::trashed(c, trash() / "files" / "c")}));
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::trashed, 2, 3}));
    EXPECT_FALSE(report.isCompleteSuccess());

    auto p = context.progress->snapshot();
    EXPECT_EQ(p.completedItems, 3);
    EXPECT_EQ(p.totalItems, 3);
    EXPECT_EQ(p.phase, OperationProgress::Phase::finished);
    EXPECT_EQ(p.currentPath, c.native());
}

// A context given only a file system trashes through it: a rename it refuses leaves the item
// where it is, told as that item's failure.
TEST_F(HomeTrash, ContextWithoutATrashFunctionTrashesThroughItsFileSystem) {
    auto a = dir_.write("a", "a");
    auto faulty = test::FaultyFileSystem::make();
    faulty->failCall(FileSystem::Call::rename, 1, EIO, 100);
    OperationContext context;
    context.fileSystem = faulty;
    auto report = TrashOperation::run({a}, context);

    EXPECT_TRUE(report.completed.empty());
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, a);
    EXPECT_EQ(read(a), "a");
    EXPECT_FALSE(fs::exists(trash() / "files" / "a"));
    EXPECT_GT(faulty->calls(FileSystem::Call::rename), 0);
}

TEST_F(HomeTrash, CancelledOperationStopsBeforeTheNextItem) {
    auto a = dir_.write("a", "a");
    OperationContext cancelled;
    cancelled.cancellation->cancel();

    auto empty = TrashOperation::run({}, cancelled);
    EXPECT_FALSE(empty.cancelled);
    EXPECT_TRUE(empty.isCompleteSuccess());
    EXPECT_EQ(cancelled.progress->snapshot().totalItems, 0);
    EXPECT_EQ(cancelled.progress->snapshot().phase, OperationProgress::Phase::finished);

    cancelled.progress = std::make_shared<OperationProgressTracker>();
    auto report = TrashOperation::run({a, dir_ / "b"}, cancelled);
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(report.completed.empty());
    EXPECT_TRUE(report.failures.empty());
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(cancelled.progress->snapshot().totalItems, 2);
    EXPECT_EQ(cancelled.progress->snapshot().completedItems, 0);
    EXPECT_EQ(cancelled.progress->snapshot().phase, OperationProgress::Phase::finished);
}

// An item on another volume goes to that volume's own Trash, its info naming it relative to the
// volume's top. Needs a second writable volume; /dev/shm serves where it is one.
TEST_F(HomeTrash, ItemOnAnotherVolumeGoesToThatVolumesTrash) {
    fs::path shm = "/dev/shm";
    struct stat shmStat, tempStat;
    if (::stat(shm.c_str(), &shmStat) != 0 || ::stat(dir_.path().c_str(), &tempStat) != 0 ||
        shmStat.st_dev == tempStat.st_dev || ::access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second writable volume at /dev/shm";
    // /dev/shm must be the top of its volume for the expected paths below.
    struct stat root;
    if (::stat("/dev", &root) != 0 || root.st_dev == shmStat.st_dev) GTEST_SKIP() << "/dev/shm is not a volume's top";

    fs::path volumeTrash = shm / (".Trash-" + std::to_string(::getuid()));
    bool hadTrash = fs::exists(volumeTrash);
    char pattern[] = "/dev/shm/varomel-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    fs::path folder = pattern;
    std::ofstream(folder / "shm file.txt") << "x";

    fs::path inTrash;
    try {
        inTrash = Trash::trashItem(folder / "shm file.txt");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    fs::path info = volumeTrash / "info" / (inTrash.filename().native() + ".trashinfo");
    std::string infoText = read(info);
    if (!inTrash.empty()) Trash::putBack(inTrash, folder / "shm file.txt");
    bool restored = fs::exists(folder / "shm file.txt"), infoGone = !fs::exists(info);
    fs::remove_all(folder);
    if (!hadTrash) fs::remove_all(volumeTrash);

    EXPECT_EQ(inTrash.parent_path(), volumeTrash / "files");
    EXPECT_NE(infoText.find("\nPath=" + folder.filename().native() + "/shm%20file.txt\n"), std::string::npos) << infoText;
    EXPECT_TRUE(restored);
    EXPECT_TRUE(infoGone);
    EXPECT_FALSE(fs::exists(trash() / "files"));  // the home Trash was not used
}

// A folder of the home's volume bound at another place shares the home's device, but nothing is
// renamed from one mount into another: an item there goes to the Trash at that mount's top, and
// comes back from it.
TEST_F(HomeTrash, AnItemOfTheHomesVolumeMountedElsewhereGoesToThatMountsTrash) {
    dir_.write("store/photos/a.jpg", "a");
    const fs::path bound = dir_.mkdir("bound");
    const test::BindMount mount(dir_ / "store", bound);
    if (!mount.bound) GTEST_SKIP() << "this process may not bind-mount";
    fs::path inTrash;
    try {
        inTrash = Trash::trashItem(bound / "photos/a.jpg");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(inTrash.parent_path(), bound / (".Trash-" + std::to_string(::getuid())) / "files");
    EXPECT_EQ(read(inTrash), "a");
    EXPECT_FALSE(fs::exists(trash() / "files"));
    if (!inTrash.empty()) Trash::putBack(inTrash, bound / "photos/a.jpg");
    EXPECT_EQ(read(dir_ / "store/photos/a.jpg"), "a");
}

// An item already in a Trash, trashed again, would get an info file naming the Trash as where it
// came from, and its real origin would be lost: it is refused and nothing changes.
TEST_F(HomeTrash, AnItemAlreadyInATrashIsRefusedAndLeftAlone) {
    const auto inTrash = Trash::trashItem(dir_.write("docs/report.txt", "data"));
    dir_.write("docs/folder/inner.txt", "inner");
    const auto folderInTrash = Trash::trashItem(dir_.path() / "docs/folder");
    const auto volumeTrashItem = dir_.write("stick/.Trash-1000/files/photo.jpg", "photo");
    const std::vector<fs::path> refused{inTrash, folderInTrash / "inner.txt", volumeTrashItem,
                                        dir_.write("stick/.Trash/1000/files/old.txt", "old")};
    const auto infoBefore = test::namesIn(trash() / "info");
    for (const auto& item : refused) {
        SCOPED_TRACE(item.native());
        try {
            Trash::trashItem(item);
            ADD_FAILURE() << "an item in a Trash went to the Trash again";
        } catch (const TrashError& e) {
            EXPECT_EQ(e.kind(), TrashError::Kind::alreadyInTrash);
            EXPECT_EQ(e.message(), "“" + item.filename().native() +
                                       "” is already in the Trash. Put it back first to move it elsewhere; it was left "
                                       "where it is.");
        }
        EXPECT_TRUE(fs::exists(item));
    }
    EXPECT_EQ(test::namesIn(trash() / "info"), infoBefore);
}
