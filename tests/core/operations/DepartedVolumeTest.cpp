#include "support/EngineSupport.h"
#include "support/TempDir.h"
#include "support/TreeFixture.h"

#include "core/localization/L10n.h"
#include "core/platform/UnseenFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <unistd.h>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;
using Kind = TransferAction;
using Call = FileSystem::Call;

namespace {

// The real file system, on which the folder `root` is a volume that leaves during the work: from
// right before the nth call of a kind on an item below it, every call on an item below it fails
// as on a FUSE volume whose process was killed (the call in flight with ECONNABORTED, every later
// one with ENOTCONN). Or, `unmounted`, as a volume unmounted under the work: what is open still
// answers, a path into it leads into the empty mount point, and its mount is gone from the table.
// Nothing is ever cloned, so that data goes in chunks.
class LeavingVolume : public FaultyFileSystem {
public:
    LeavingVolume(fs::path root, Call kind, int nth, bool unmounted = false)
        : root_(root.native()), kind_(kind), nth_(nth), unmounted_(unmounted) {}

    // The system still answers for the status of what is open on the volume from what it keeps
    // of it, as it may for a FUSE volume whose process ended: only calls that reach the process
    // (names looked up, data, changes) fail.
    void answerStatusOfOpenItems() { answersStatus_ = true; }

    bool left() const { return left_; }
    bool isMounted(std::uint64_t mount) override { return !(left_ && unmounted_) && FaultyFileSystem::isMounted(mount); }

protected:
    int faultOn(Call kind, int fd, const char* name) override {
        if (kind == Call::clone) return EOPNOTSUPP;
        if (onVolume(fd, name)) {
            if (!left_ && kind == kind_ && ++calls_ == nth_) left_ = true;
            if (left_ && answersStatus_ && kind == Call::status && (!name || !*name))
                return FaultyFileSystem::faultOn(kind, fd, name);
            if (left_ && unmounted_ && fd == AT_FDCWD) return ENOENT;
            if (left_ && !unmounted_) return std::exchange(inFlight_, false) ? ECONNABORTED : ENOTCONN;
        }
        return FaultyFileSystem::faultOn(kind, fd, name);
    }

private:
    bool onVolume(int fd, const char* name) const {
        std::string path;
        if (name && name[0] == '/') {
            path = name;
        } else {
            char place[PATH_MAX];
            ssize_t n = fd == AT_FDCWD ? (::getcwd(place, sizeof place) ? ssize_t(std::strlen(place)) : -1)
                                       : ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), place, sizeof place);
            if (n < 0) return false;
            path.assign(place, static_cast<std::size_t>(n));
            if (name && *name) path += "/" + std::string(name);
        }
        return path == root_ || path.starts_with(root_ + "/");
    }

    std::string root_;
    Call kind_;
    int nth_;
    bool unmounted_;
    int calls_ = 0;
    bool left_ = false;
    bool inFlight_ = true;
    bool answersStatus_ = false;
};

// Every regular file below `root`, by name, with its contents.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path().filename().native()] = contents(entry.path());
    return files;
}

}  // namespace

// The volume a copy or move reads from goes away in the middle: the work stops at once with one
// sentence that says so, instead of a failure for every item left; nothing half-written has a
// name, what was copied stays whole, a move loses nothing, and the counts match what is there.
TEST(DepartedVolume, ACopyFromAVolumeThatLeavesStopsAndKeepsWhatItCopied) {
    English english;
    struct Case {
        const char* label;
        Kind kind;
        Call call;  // the volume leaves right before the nth call of this kind on it
        int nth;
        bool unmounted = false;
    };
    const Case cases[] = {
        {"copy, between files", Kind::copy, Call::open, 14},
        {"copy, inside a file", Kind::copy, Call::seek, 9},
        {"move, between files", Kind::move, Call::open, 14},
        {"move, inside a file", Kind::move, Call::seek, 9},
        {"copy, unmounted under it", Kind::copy, Call::open, 14, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path stick = dir.mkdir("stick");
        std::map<std::string, std::string> whole;
        for (const char* folder : {"photos", "music"}) {
            fs::create_directories(stick / folder);
            for (int i = 0; i < 12; ++i) {
                const std::string name = std::string(folder) + "-" + std::to_string(i);
                whole[name] = std::string(4096, static_cast<char>('a' + i)) + name;
                dir.write(std::string("stick/") + folder + "/" + name, whole[name]);
            }
        }
        // Data in many pieces with holes between them, so that the volume can leave inside it.
        ASSERT_TRUE(writeSparseFile(stick / "photos" / "scan.raw", 1 << 20, 32 << 10));
        whole["scan.raw"] = contents(stick / "photos" / "scan.raw");
        whole["notes.txt"] = "notes";
        dir.write("stick/notes.txt", whole["notes.txt"]);

        auto volume = std::make_shared<LeavingVolume>(stick, c.call, c.nth, c.unmounted);
        // A move off a stick goes to another volume, so it copies.
        OtherVolumeDir other(dir.path());
        if (c.kind == Kind::move && !other.path()) {
            std::cerr << "[ " << c.label << " skipped: " << other.skipReason() << " ]\n";
            continue;
        }
        const fs::path into = c.kind == Kind::move ? *other.path() / "into" : dir / "into";
        fs::create_directories(into);
        EngineRun run(c.kind, {stick / "notes.txt", stick / "photos", stick / "music"}, into, dir / "holding", volume);
        auto report = run.run();
        ASSERT_TRUE(volume->left());
        if (c.unmounted) {
            // Unmounted under the work, a volume still answers for what is open on it: the copy
            // reads on from the folders it holds and is whole, never led into the empty mount point.
            EXPECT_FALSE(report.abortReason);
            EXPECT_TRUE(report.failures.empty());
            EXPECT_EQ(filesBelow(into), whole);
            EXPECT_EQ(filesBelow(stick), whole);
            continue;
        }

        ASSERT_TRUE(report.abortReason);
        EXPECT_EQ(*report.abortReason, L("The source volume is no longer connected (it may have been unplugged or "
                                         "unmounted). Remaining items were not processed."));
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_NE(report.failures[0].message().find("no longer connected"), std::string::npos)
            << report.failures[0].message();

        // Nothing at the destination is half made, under its name or a hidden one.
        EXPECT_EQ(halfMadeFiles(into, whole), std::vector<std::string>{});
        for (const auto& entry : fs::recursive_directory_iterator(into))
            EXPECT_FALSE(entry.path().filename().native().starts_with(UnseenFile::temporaryPrefix)) << entry.path();

        // What arrived stays, and every file is still somewhere whole: at the source, or copied.
        const auto arrived = filesBelow(into);
        auto atSource = filesBelow(stick);
        if (c.kind == Kind::copy) {
            EXPECT_EQ(atSource, whole);
            EXPECT_FALSE(arrived.empty());
        }
        atSource.insert(arrived.begin(), arrived.end());
        EXPECT_EQ(atSource, whole);

        // The report counts what is there, out of everything chosen.
        ASSERT_TRUE(report.tally);
        EXPECT_EQ(report.tally->total, static_cast<std::int64_t>(whole.size()));
        EXPECT_LT(report.tally->done, report.tally->total);
        if (c.kind == Kind::copy) {
            EXPECT_EQ(report.tally->done, static_cast<std::int64_t>(arrived.size()));
        }
        const auto progress = run.progress()->snapshot();
        EXPECT_LE(progress.completedItems, progress.totalItems.value_or(0));
        EXPECT_LE(progress.completedBytes, progress.totalBytes.value_or(0));
    }
}

// The same where it is the destination that leaves: its own sentence, no other failure, and the
// sources stay. The system may still answer for the status of the destination's open folders,
// so only the calls that failed can tell which volume left.
TEST(DepartedVolume, ACopyOntoAVolumeThatLeavesStopsWithItsOwnSentence) {
    English english;
    struct Case {
        const char* label;
        Kind kind;
        Call call;  // the volume leaves right before the nth call of this kind on it
        int nth;
        bool statusAnswered;
    };
    const Case cases[] = {
        {"move, naming a file", Kind::move, Call::nameFile, 4, false},
        {"copy, inside a file, status answered", Kind::copy, Call::write, 2, true},
        {"move, inside a file, status answered", Kind::move, Call::write, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path from = dir.mkdir("from");
        std::map<std::string, std::string> whole;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "file-" + std::to_string(i);
            whole[name] = std::string(2048, static_cast<char>('k' + i));
            dir.write("from/" + name, whole[name]);
        }
        // Files with holes in a folder, each ending in one: the kernel copies only their data, then
        // lengthens the file over the last hole, a call on the destination alone.
        fs::create_directories(from / "images");
        for (int i = 0; i < 3; ++i) {
            const std::string name = "image-" + std::to_string(i);
            ASSERT_TRUE(writeSparseFile(from / "images" / name, (1 << 20) - 7, 128 << 10));
            whole[name] = contents(from / "images" / name);
        }
        const fs::path stick = dir.mkdir("stick");
        auto volume = std::make_shared<LeavingVolume>(stick, c.call, c.nth);
        if (c.statusAnswered) volume->answerStatusOfOpenItems();
        std::vector<fs::path> sources{from / "images"};
        for (const auto& [name, data] : whole) {
            if (name.starts_with("file-")) sources.push_back(from / name);
        }
        volume->refuseRenamingBetweenFolders();  // a move onto a stick copies
        EngineRun run(c.kind, sources, stick, dir / "holding", volume);
        auto report = run.run();
        ASSERT_TRUE(volume->left());
        ASSERT_TRUE(report.abortReason);
        EXPECT_EQ(*report.abortReason, L("The destination volume is no longer connected (it may have been unplugged or "
                                         "unmounted). Remaining items were not processed."));
        std::string failures;
        for (const auto& failure : report.failures) failures += failure.message() + "\n";
        EXPECT_EQ(report.failures.size(), 1u) << failures;
        auto everywhere = filesBelow(from);
        if (c.kind == Kind::copy) {
            EXPECT_EQ(everywhere, whole);
        }
        const auto arrived = filesBelow(stick);
        everywhere.insert(arrived.begin(), arrived.end());
        EXPECT_EQ(everywhere, whole);
        EXPECT_EQ(halfMadeFiles(stick, whole), std::vector<std::string>{});
    }
}
