/*
 * Lists real temporary folders with DirectoryReader and checks the FileItem records that come
 * back: names, paths, sizes, dates, link flags and described kinds. Failures are provoked with
 * missing paths, permissions and a FileSystem passed in its place, and have to surface as
 * SystemError. Cases that need another user or a process limit run in a child process, which
 * reports through its exit code. Large folders check that names and statuses stay with their own
 * items when storage or work is split up. Two short tests cover the parent row and path
 * extensions.
 */
#include "core/listing/DirectoryReader.h"
#include "core/listing/FileSorter.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/model/FileKind.h"
#include "core/model/TypeRegistry.h"

#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using varomel::test::TempDir;

namespace {

// Lets a test look items up without relying on the order of the listing. emplace keeps the first
// of two equal names, so the size checks that follow would also reveal a duplicate.
std::map<std::string, FileItem> byName(const std::vector<FileItem>& items) {
    std::map<std::string, FileItem> m;
    for (const auto& i : items) m.emplace(i.name, i);
    return m;
}

// A small stand-in for the desktop's type database.
struct KindTable {
    // Sets the language and the description provider for the whole process, so that kinds read the
    // same on any desktop.
    KindTable() {
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        TypeRegistry::setDescriptionProvider([](const std::string& ext) -> std::optional<std::string> {
            if (ext == "txt") return "Plain text document";
            if (ext == "app") return std::nullopt;
            return std::nullopt;
        });
    }
    // Removes the provider again so that later tests do not see it. The English bundle stays set.
    ~KindTable() { TypeRegistry::setDescriptionProvider(nullptr); }
};

}  // namespace

TEST(DirectoryReader, ListsHiddenOnlyWhenAsked) {
    TempDir dir;
    dir.write(".hidden", "h");
    dir.write("visible", "v");
    auto shown = DirectoryReader::read(dir.path(), false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "visible");
    EXPECT_FALSE(shown[0].isHidden);
    auto all = byName(DirectoryReader::read(dir.path(), true));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all.at(".hidden").isHidden);
    EXPECT_EQ(all.at(".hidden").url(), dir / ".hidden");
}

TEST(DirectoryReader, RecordsOfFilesFoldersAndLinks) {
    KindTable kinds;
    TempDir dir;
    dir.write("notes.txt", "12345");
    dir.write("README", "x");
    dir.write("data.qqunknown", "x");
    dir.mkdir("Sub");
    // The targets are relative, and the system resolves them against the folder holding the link,
    // not the working directory of the test.
    ASSERT_EQ(symlink("Sub", (dir / "to-sub").c_str()), 0);
    ASSERT_EQ(symlink("notes.txt", (dir / "to-notes.txt").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.txt", (dir / "dangling.txt").c_str()), 0);

    // Three files, one folder and four links; a link with a missing target still counts as an
    // item.
    auto items = byName(DirectoryReader::read(dir.path(), true));
    ASSERT_EQ(items.size(), 8u);

    const auto& file = items.at("notes.txt");
    EXPECT_FALSE(file.isDirectory);
    EXPECT_EQ(file.size, 5);
    EXPECT_TRUE(file.modificationDate.has_value());
    EXPECT_EQ(file.typeExtension(), "txt");
    EXPECT_EQ(FileKind::describe(file), "Plain text document");

    const auto& sub = items.at("Sub");
    EXPECT_TRUE(sub.isDirectory);
    EXPECT_FALSE(sub.size.has_value());
    EXPECT_EQ(sub.typeExtension(), "");
    EXPECT_EQ(FileKind::describe(sub), "Folder");

    const auto& toSub = items.at("to-sub");
    // A link to a folder is a directory and a link at once, and like a folder it has no size.
    EXPECT_TRUE(toSub.isDirectory);
    EXPECT_TRUE(toSub.isSymbolicLink);
    EXPECT_FALSE(toSub.size.has_value());
    EXPECT_EQ(FileKind::describe(toSub), "Folder (link)");

    // The target decides that this is no directory, but the size is that of the link: 9 for the
    // text "notes.txt", not the 5 bytes of the file.
    const auto& toNotes = items.at("to-notes.txt");
    EXPECT_FALSE(toNotes.isDirectory);
    EXPECT_TRUE(toNotes.isSymbolicLink);
    EXPECT_EQ(toNotes.size, static_cast<std::int64_t>(std::string("notes.txt").size()));  // the link's own size
    EXPECT_EQ(FileKind::describe(toNotes), "Plain text document (link)");

    const auto& dangling = items.at("dangling");
    EXPECT_FALSE(dangling.isDirectory);
    EXPECT_FALSE(dangling.isPackage);
    // The length of the stored target "nowhere". With no target to ask, only the extension of the
    // link's own name can give a kind, so "dangling" is a plain "Link" and "dangling.txt" a text
    // document.
    EXPECT_EQ(dangling.size, 7);
    EXPECT_EQ(FileKind::describe(dangling), "Link");
    EXPECT_EQ(FileKind::describe(items.at("dangling.txt")), "Plain text document (link)");

    EXPECT_EQ(FileKind::describe(items.at("README")), "Document");
    EXPECT_EQ(FileKind::describe(items.at("data.qqunknown")), "Document");
}

TEST(DirectoryReader, NamesAreKeptAsBytes) {
    TempDir dir;
    // The first three look alike but differ in bytes: a lone Latin-1 byte, a composed accent and a
    // decomposed one. Normalising or repairing names would merge them or leave paths that open
    // nothing.
    const std::string names[] = {"caf\xE9", "caf\xC3\xA9", "cafe\xCC\x81", "line\nbreak", "rtl\u202Etxt.exe", " lead", "trail "};
    for (const auto& n : names) dir.write(n, "x");
    auto items = byName(DirectoryReader::read(dir.path(), true));
    ASSERT_EQ(items.size(), std::size(names));
    for (const auto& n : names) {
        ASSERT_TRUE(items.count(n)) << n;
        EXPECT_EQ(items.at(n).url().filename().native(), n);
        EXPECT_EQ(items.at(n).url().native(), (dir.path() / n).native());
    }
}

// A listing keeps its names side by side in storage of its own. Items taken out of it (copied,
// moved, given a path of their own) keep their names after the listing is gone, whatever bytes
// the names hold and however many blocks of storage they fill; and the listing sorts as the bare
// names do.
TEST(DirectoryReader, NamesOutliveTheirListing) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        // Mixes invalid UTF-8, valid UTF-8, a tab and plain text. The number in front keeps the
        // names unique.
        std::string n = std::to_string(i) + (i % 5 == 0 ? " r\xE9sum\xE9" : i % 5 == 1 ? " \xC3\xA9t\xC3\xA9" : i % 5 == 2 ? "\ttab" : " plain");
        // Six of the names (0, 500, up to 2500) grow by 200 bytes, still within the usual limit of
        // 255 for a file name.
        if (i % 500 == 0) n += std::string(200, 'x');
        names.push_back(n);
        dir.write(n, "");
    }
    std::vector<FileItem> copies;
    FileItem moved, renamed;
    {
        auto items = DirectoryReader::read(dir.path(), false);
        ASSERT_EQ(items.size(), names.size());
        std::vector<std::string> listed;
        for (const auto& item : FileSorter::sorted(items, SortSpec{}, false)) listed.push_back(item.name);
        EXPECT_EQ(listed, FileSorter::sortedNames(names));
        // The copies are taken before items[20] is moved from, and the inner scope then destroys
        // the listing. Everything checked after it reads names whose original storage has gone.
        copies.assign(items.begin(), items.begin() + 10);
        copies.push_back(items.back());
        moved = std::move(items[20]);
        renamed = items[30];
        // Changes the path only: the item keeps its old name, which the search through names below
        // relies on.
        renamed.setUrl(dir / "elsewhere");
    }
    copies.push_back(moved);
    copies.push_back(renamed);
    for (const auto& item : copies) {
        ASSERT_TRUE(std::find(names.begin(), names.end(), item.name) != names.end()) << item.name;
        // The last copy is the one given a new path, so its path is checked separately after the
        // loop.
        if (&item != &copies.back()) {
            EXPECT_EQ(item.url().native(), (dir / item.name).native());
        }
    }
    EXPECT_EQ(copies.back().url().native(), (dir / "elsewhere").native());
}

TEST(DirectoryReader, FolderThatCannotBeListedThrows) {
    TempDir dir;
    auto file = dir.write("plain", "x");
    struct Case {
        Path path;
        int code;
    } cases[] = {{dir / "missing", ENOENT}, {file, ENOTDIR}};
    for (const auto& c : cases) {
        try {
            DirectoryReader::read(c.path, true);
            ADD_FAILURE() << c.path;
        } catch (const SystemError& e) {
            EXPECT_EQ(e.code(), c.code);
            // The message has to name the item concerned, not just the error.
            EXPECT_NE(e.message().find(c.path.filename().native()), std::string::npos) << e.message();
        }
    }
}

// A folder whose records stop coming (a volume that failed, a network share gone) fails the
// listing rather than showing part of it as the whole, on the first read of its records or after
// some came.
TEST(DirectoryReader, AFolderWhoseRecordsCannotBeReadThrows) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c"}) dir.write(name, "");
    // The second round fails the read after the one that brought records. Even a folder of three
    // files is read again until the system reports its end, so the failure is met there too.
    for (int nth : {1, 2}) {
        auto faulty = test::FaultyFileSystem::make();
        faulty->failCall(FileSystem::Call::readFolder, nth, EIO);
        try {
            DirectoryReader::read(dir.path(), true, *faulty);
            ADD_FAILURE() << "read " << nth << " failed, and the listing did not";
        } catch (const SystemError& e) {
            EXPECT_EQ(e.code(), EIO) << nth;
        }
    }
    EXPECT_EQ(DirectoryReader::read(dir.path(), true, *test::FaultyFileSystem::make()).size(), 3u);
}

// A volume whose driver lists its label as an empty file in its root, as FAT through FUSE does.
class LabelledRootFileSystem : public FileSystem {
public:
    // Remembers the root's device and inode, so the root is recognised through whatever path or
    // descriptor it is opened.
    explicit LabelledRootFileSystem(const Path& root) { ::stat(root.c_str(), &root_); }
    std::optional<std::string> labelEntryIn(int folderFd) override {
        struct stat folder {};
        ::fstat(folderFd, &folder);
        if (folder.st_dev == root_.st_dev && folder.st_ino == root_.st_ino) return "STICK";
        return std::nullopt;
    }

private:
    struct stat root_ {};
};

TEST(DirectoryReader, TheVolumeLabelIsNoItem) {
    TempDir dir;
    dir.write("STICK", "");
    dir.write("a.txt", "alpha");
    dir.write("sub/STICK", "");
    LabelledRootFileSystem fs(dir.path());
    std::vector<std::string> names;
    for (const auto& item : DirectoryReader::read(dir.path(), true, fs)) names.push_back(item.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));
    // Only the root holds the label; an item of the user's of its name, or a folder, stays.
    EXPECT_EQ(DirectoryReader::read(dir.path() / "sub", true, fs).size(), 1u);
    // The same name with four bytes of content is no label, so STICK now counts beside a.txt and
    // sub.
    dir.write("STICK", "kept");
    EXPECT_EQ(DirectoryReader::read(dir.path(), true, fs).size(), 3u);
    // A folder of that name is no label either, so the count stays at three.
    std::filesystem::remove(dir.path() / "STICK");
    std::filesystem::create_directory(dir.path() / "STICK");
    EXPECT_EQ(DirectoryReader::read(dir.path(), true, fs).size(), 3u);

    // A folder read in several parts: every item but the label, wherever it comes.
    TempDir many;
    many.write("STICK", "");
    for (int k = 0; k < 3000; ++k) many.write("item-" + std::to_string(k), "");
    LabelledRootFileSystem manyFs(many.path());
    EXPECT_EQ(DirectoryReader::read(many.path(), true, manyFs).size(), 3000u);
}

// As an ordinary user, whom permissions bind (the superuser's child becomes "nobody").
TEST(DirectoryReader, UnreadableFolderThrows) {
    TempDir dir;
    auto locked = dir.mkdir("locked");
    dir.write("locked/inside", "x");
    // The child may run as another user, who must be able to pass through the outer folder.
    // Otherwise the error could come from there and not from the locked one.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // The callback returns 0 only for EACCES. The path is relative to the folder handed to
    // inChild.
    const auto code = test::inChild(dir.path(), {.ordinaryUser = true}, [] {
        try {
            DirectoryReader::read("locked", true);
            return 1;
        } catch (const SystemError& e) {
            return e.code() == EACCES ? 0 : 2;
        }
    });
    ::chmod(locked.c_str(), 0700);
    ASSERT_TRUE(code) << "cannot become an ordinary user here";
    EXPECT_EQ(*code, 0) << "1: the folder was listed, 2: another error than EACCES";
}

TEST(DirectoryReader, MakeItemOfVanishedItemIsAnUnknownFileRow) {
    TempDir dir;
    // Unlike read(), this gives a row instead of throwing. That it is hidden follows from the
    // leading dot of the name, as there is no status to ask.
    auto item = DirectoryReader::makeItem(dir / ".gone");
    EXPECT_EQ(item.name, ".gone");
    EXPECT_FALSE(item.isDirectory);
    EXPECT_TRUE(item.isHidden);
    EXPECT_FALSE(item.size.has_value());
    EXPECT_FALSE(item.modificationDate.has_value());
}

// Huge folders read their statuses on several threads while the folder is still being listed:
// every item gets its own size, date and kind, the last ones listed too.
TEST(DirectoryReader, HugeFolderGivesEveryItemItsOwnStatus) {
    TempDir dir;
    constexpr int kCount = 40'000;
    for (int i = 0; i < kCount; ++i) {
        // O_EXCL makes the call fail if the name exists, so each pass is sure to create a new
        // file.
        const int fd = ::open((dir / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        // The size follows from the name: file "12" gets 12 % 7 = 5 bytes. Neighbouring files
        // differ in size, so a status given to the wrong item shows up.
        ASSERT_EQ(::write(fd, "abcdefg", static_cast<size_t>(i % 7)), i % 7);
        ::close(fd);
    }
    dir.mkdir("folder");
    ASSERT_EQ(::symlink("folder", (dir / "link").c_str()), 0);
    const auto items = DirectoryReader::read(dir.path(), true);
    ASSERT_EQ(items.size(), size_t(kCount + 2));
    int files = 0;
    for (const auto& item : items) {
        ASSERT_TRUE(item.modificationDate.has_value()) << item.name;
        if (item.name == "folder" || item.name == "link") {
            EXPECT_TRUE(item.isDirectory) << item.name;
            EXPECT_EQ(item.isSymbolicLink, item.name == "link");
            continue;
        }
        ++files;
        // Works the expected size out from the item's own name, so the check holds in whatever
        // order the items come.
        ASSERT_EQ(item.size, std::stoi(item.name) % 7) << item.name;
        ASSERT_FALSE(item.isDirectory);
    }
    EXPECT_EQ(files, kCount);
}

// Huge folders read their statuses on several threads. Where no thread can be started (the user
// is at the process limit) the caller's thread reads them all: never an exception, never an end
// of the process.
TEST(DirectoryReader, HugeFolderIsReadWholeWhenNoThreadCanStart) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    constexpr size_t kCount = 16'384 + 100;
    for (size_t i = 0; i < kCount; ++i) {
        const int fd = ::open((dir / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        ::close(fd);
    }
    // The result tells what went wrong: 1 for a wrong number of items, 2 for an item with a wrong
    // size, date or path. Read as ".", each item has to carry a path such as "./f0".
    const auto code = test::inChild(dir.path(), {.noNewThreads = true}, [] {
        const auto items = DirectoryReader::read(".", true);
        if (items.size() != kCount) return 1;
        for (const auto& item : items)
            if (item.size != 3 || !item.modificationDate || item.url() != Path(".") / item.name) return 2;
        return 0;
    });
    // No code means that the child could not be set up, which says nothing about the reader, so
    // the test is skipped rather than failed.
    if (!code) GTEST_SKIP() << "the process limit cannot be set up here";
    EXPECT_EQ(*code, 0);
}

TEST(FileItem, ParentLink) {
    KindTable kinds;
    // Takes the folder being shown and points to the one above it.
    auto up = FileItem::parentLink("/Users/me/Documents");
    EXPECT_EQ(up.url(), Path("/Users/me"));
    EXPECT_EQ(up.name, "..");
    EXPECT_TRUE(up.isDirectory);
    EXPECT_TRUE(up.isParentLink);
    EXPECT_FALSE(up.size.has_value());
    EXPECT_EQ(up.typeExtension(), "");
    EXPECT_EQ(FileKind::describe(up), "");
    // A trailing slash must not count as a level: std::filesystem's parent_path() of "/Users/"
    // would be "/Users", not "/".
    EXPECT_EQ(FileItem::parentLink("/Users/").url(), Path("/"));
    // Both rows are named "..", so the hash has to draw on more than the name.
    EXPECT_NE(std::hash<FileItem>{}(up), std::hash<FileItem>{}(FileItem::parentLink("/a/b")));
}

TEST(FileItem, PathExtension) {
    // Only the part after the last dot counts. A dot that starts or ends the name gives no
    // extension.
    EXPECT_EQ(pathExtension("a.tar.gz"), "gz");
    EXPECT_EQ(pathExtension(".profile"), "");
    EXPECT_EQ(pathExtension("name."), "");
    EXPECT_EQ(pathExtension("README"), "");
}
