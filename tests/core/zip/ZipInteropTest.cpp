// Archives written by common tools extract to the same tree here, and archives written here pass
// their tests and extract with them to the same tree. A tool that is not installed skips its case.
#include "support/Files.h"
#include "support/TempDir.h"

#include "core/zip/ZipReader.h"
#include "core/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sstream>
#include <unistd.h>

namespace varomel {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

int sh(const std::string& command) { return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()); }

// Every item under root: folders, file contents, link targets.
using Tree = std::map<std::string, std::string>;
Tree describe(const Path& root, bool linksAsFiles = false) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).native();
        if (it->is_symlink()) tree[rel] = (linksAsFiles ? "file " : "link ") + fs::read_symlink(it->path()).native();
        else if (it->is_directory()) tree[rel] = "folder";
        else tree[rel] = "file " + test::contents(it->path());
    }
    return tree;
}

// The tree every case starts from: text that deflates, noise that tools store, an empty file and
// folder, a link, a name with a non-ASCII letter.
void makeTree(const TempDir& dir) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
    std::string noise(20000, '\0');
    unsigned x = 12345;
    for (auto& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    dir.write("Tree/text.txt", text);
    dir.write("Tree/noise.bin", noise);
    dir.write("Tree/empty.txt", "");
    dir.mkdir("Tree/Empty folder");
    dir.write("Tree/sub/deeper/caf\xc3\xa9.txt", "UTF-8 name");
    ::symlink("../text.txt", (dir / "Tree/sub/link").c_str());
}

struct Extracted {
    OperationReport report;
    Path root;
};

Extracted extractWithUs(const Path& archive, const Path& into) {
    fs::create_directories(into);
    auto report = ZipReader::extract(archive, into, OperationContext{});
    return {report, report.completed.empty() ? Path() : report.completed[0].destination};
}

TEST(ZipInterop, ArchivesOfOtherToolsExtractToTheSameTree) {
    TempDir dir;
    makeTree(dir);
    Tree expected = describe(dir / "Tree");
    std::string in = "cd '" + dir.path().native() + "' && ";

    // Python writes links only when told; this script does, and streams through a pipe so that
    // every entry gets a data descriptor and a ZIP64-marked local header.
    const char* python = R"PY(
import os, stat, sys, zipfile
with zipfile.ZipFile(sys.stdout.buffer, "w", zipfile.ZIP_DEFLATED) as z:
    for top, dirs, files in os.walk("Tree"):
        dirs.sort()
        z.write(top)
        for name in sorted(files) + [d for d in dirs if os.path.islink(os.path.join(top, d))]:
            path = os.path.join(top, name)
            if os.path.islink(path):
                info = zipfile.ZipInfo(path)
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                z.writestr(info, os.readlink(path))
            else:
                with open(path, "rb") as f, z.open(path, "w", force_zip64=True) as out:
                    out.write(f.read())
)PY";
    dir.write("writer.py", python);

    struct Case {
        const char* tool;
        std::string command;
    } cases[] = {
        {"zip", in + "zip -qry info.zip Tree"},
        {"zip", in + "zip -qry0 info.zip Tree"},  // everything stored
        {"python3", in + "python3 writer.py | cat > info.zip"},
        {"bsdtar", in + "bsdtar -cf info.zip --format zip Tree"},
        {"bsdtar", in + "bsdtar -cf - --format zip Tree | cat > info.zip"},  // streamed: data descriptors
        {"7z", in + "7z a -tzip -snl info.zip Tree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        if (!have(c.tool)) {
            std::cout << "[  SKIPPED ] " << c.tool << " is not installed: " << c.command << "\n";
            continue;
        }
        fs::remove(dir / "info.zip");
        ASSERT_EQ(sh(c.command), 0);
        fs::remove_all(dir / "out");
        auto result = extractWithUs(dir / "info.zip", dir / "out");
        ASSERT_TRUE(result.report.isCompleteSuccess()) << result.report.failures.at(0).message();
        EXPECT_EQ(describe(result.root), expected);
    }
}

// Made on Unix without the UTF-8 flag, a name is the file system's bytes (code page 437 is for
// archives made elsewhere), so a name that is not UTF-8 comes back as it was.
TEST(ZipInterop, NamesThatAreNotUTF8ComeBackAsTheirBytes) {
    if (!have("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir dir;
    dir.write("Old/\x81" "ber.txt", "u");
    ASSERT_EQ(sh("cd '" + dir.path().native() + "' && zip -qr old.zip Old"), 0);
    auto result = extractWithUs(dir / "old.zip", dir / "out");
    ASSERT_TRUE(result.report.isCompleteSuccess());
    EXPECT_EQ(test::contents(result.root / "\x81" "ber.txt"), "u");
}

// Times of the tree below: a file at an odd second, one from before 1980, and two folders.
struct TimedItem {
    const char* path;
    std::time_t when;
};
const TimedItem timedItems[] = {{"T/odd.txt", 1625402097}, {"T/sub/1975.txt", 171979200}, {"T/2040.txt", 2219900889},
                                {"T/sub", 1000000001}, {"T", 1000000003}};

void makeTimedTree(const TempDir& dir) {
    dir.write("T/odd.txt", "o");
    dir.write("T/sub/1975.txt", "b");
    dir.write("T/2040.txt", "c");
    for (const auto& item : timedItems) {
        timespec times[2] = {{item.when, 0}, {item.when, 0}};
        ::utimensat(AT_FDCWD, (dir / item.path).c_str(), times, 0);
    }
}

// The times of the timed items under root, by path; root stands for "T".
std::map<std::string, std::time_t> timesUnder(const Path& root) {
    std::map<std::string, std::time_t> times;
    for (const auto& item : timedItems) {
        std::string rel = std::string(item.path).substr(1);
        struct stat st {};
        times[item.path] = ::lstat((root.native() + rel).c_str(), &st) == 0 ? st.st_mtime : -1;
    }
    return times;
}

std::map<std::string, std::time_t> trueTimes() {
    std::map<std::string, std::time_t> times;
    for (const auto& item : timedItems) times[item.path] = item.when;
    return times;
}

// The time zone of this process for one test.
struct Zone {
    explicit Zone(const char* zone) {
        if (const char* was = std::getenv("TZ")) saved = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone() {
        if (saved) ::setenv("TZ", saved->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> saved;
};

// An archive made in one zone and extracted in another keeps the true times, to the second and
// before 1980, folders included, both ways: the tools' archives here, ours with the tools.
TEST(ZipInterop, TimesSurviveArchivesMadeAndExtractedInOtherZones) {
    Zone utc("UTC");
    for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        TempDir dir;
        makeTimedTree(dir);
        std::string in = "cd '" + dir.path().native() + "' && TZ=" + zone + " ";
        if (have("zip")) {
            ASSERT_EQ(sh(in + "zip -qr theirs.zip T"), 0);
            auto result = extractWithUs(dir / "theirs.zip", dir / "out");
            ASSERT_TRUE(result.report.isCompleteSuccess());
            EXPECT_EQ(timesUnder(result.root), trueTimes());
        } else {
            std::cout << "[  SKIPPED ] zip is not installed\n";
        }

        ASSERT_TRUE(ZipWriter::compress({dir / "T"}, dir / "ours.zip", OperationContext{}).isCompleteSuccess());
        struct Case {
            const char* tool;
            std::string extract;
        } cases[] = {
            {"unzip", in + "unzip -q ours.zip -d byunzip"},
            {"7z", in + "7z x -obyunzip ours.zip"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.extract);
            if (!have(c.tool)) {
                std::cout << "[  SKIPPED ] " << c.tool << " is not installed\n";
                continue;
            }
            fs::remove_all(dir / "byunzip");
            ASSERT_EQ(sh(c.extract), 0);
            EXPECT_EQ(timesUnder(dir / "byunzip/T"), trueTimes());
        }
    }
}

// Every item under root with its mode and modification time.
std::map<std::string, std::string> modesAndTimes(const Path& root) {
    std::map<std::string, std::string> items;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::ostringstream text;
        text << std::oct << (st.st_mode & 07777) << std::dec << " " << st.st_mtime;
        items[it->path().lexically_relative(root).native()] = text.str();
    }
    return items;
}

// Archives of the common writers, made in Tokyo, with a file of 2040 in a private folder, extract
// here as they do with unzip: the same names, modes and times.
TEST(ZipInterop, ArchivesOfOtherToolsExtractAsUnzipExtractsThem) {
    if (!have("unzip")) GTEST_SKIP() << "unzip is not installed";
    Zone tokyo("Asia/Tokyo");
    TempDir dir;
    dir.write("P/private/2040.txt", "future");
    dir.write("P/open.txt", "o");
    // Even seconds, which the DOS words of a writer without exact times hold too.
    const TimedItem items[] = {{"P/private/2040.txt", 2219900888}, {"P/open.txt", 1625402096},
                               {"P/private", 1000000000}, {"P", 1000000002}};
    for (const auto& item : items) {
        timespec times[2] = {{item.when, 0}, {item.when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / item.path).c_str(), times, 0), 0);
    }
    ASSERT_EQ(::chmod((dir / "P/private").c_str(), 0700), 0);
    std::string in = "cd '" + dir.path().native() + "' && TZ=Asia/Tokyo ";
    struct Case {
        const char* tool;
        std::string command;
    } cases[] = {
        {"zip", in + "zip -qr theirs.zip P"},
        {"7z", in + "7z a -tzip theirs.zip P"},
        {"bsdtar", in + "bsdtar -cf theirs.zip --format zip P"},
        {"python3", in + "python3 -m zipfile -c theirs.zip P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        if (!have(c.tool)) {
            std::cout << "[  SKIPPED ] " << c.tool << " is not installed: " << c.command << "\n";
            continue;
        }
        fs::remove(dir / "theirs.zip");
        fs::remove_all(dir / "byunzip");
        fs::remove_all(dir / "out");
        ASSERT_EQ(sh(c.command), 0);
        ASSERT_EQ(sh(in + "unzip -qq theirs.zip -d byunzip"), 0);
        auto result = extractWithUs(dir / "theirs.zip", dir / "out");
        ASSERT_TRUE(result.report.isCompleteSuccess()) << result.report.failures.at(0).message();
        const auto expected = modesAndTimes(dir / "byunzip/P");
        EXPECT_EQ(expected.at("private/2040.txt").substr(4), "2219900888");
        EXPECT_EQ(expected.at("private").substr(0, 3), "700");
        EXPECT_EQ(modesAndTimes(result.root), expected);
    }
}

// A name is its bytes: two names that differ only in their Unicode form, one folder holding both,
// come back from another extractor each under its own bytes.
TEST(ZipInterop, DecomposedAndPrecomposedNamesSurviveARoundTrip) {
    if (!have("unzip")) GTEST_SKIP() << "unzip is not installed";
    TempDir dir;
    dir.write("N/Cafe\xcc\x81.txt", "decomposed");
    dir.write("N/Caf\xc3\xa9.txt", "precomposed");
    auto report = ZipWriter::compress({dir / "N"}, dir / "names.zip", OperationContext{});
    ASSERT_TRUE(report.isCompleteSuccess()) << report.failures.at(0).message();
    ASSERT_EQ(sh("cd '" + dir.path().native() + "' && unzip -qq names.zip -d out"), 0);
    EXPECT_EQ(describe(dir / "out/N"),
              (Tree{{"Cafe\xcc\x81.txt", "file decomposed"}, {"Caf\xc3\xa9.txt", "file precomposed"}}));
}

TEST(ZipInterop, OurArchivesPassOtherToolsAndExtractToTheSameTree) {
    TempDir dir;
    makeTree(dir);
    ASSERT_TRUE(ZipWriter::compress({dir / "Tree"}, dir / "ours.zip", OperationContext{}).isCompleteSuccess());
    Tree expected = describe(dir / "Tree");
    Tree linksAsFiles = describe(dir / "Tree", true);
    std::string in = "cd '" + dir.path().native() + "' && ";

    struct Case {
        const char* tool;
        std::string test, extract;
        bool keepsLinks;
    } cases[] = {
        {"unzip", in + "unzip -tq ours.zip", in + "unzip -q ours.zip -d out", true},
        {"python3", in + "python3 -m zipfile -t ours.zip", in + "python3 -m zipfile -e ours.zip out", false},
        {"bsdtar", in + "bsdtar -tf ours.zip", in + "mkdir out && bsdtar -xf ours.zip -C out", true},
        // 7-Zip refuses links that hold ".." unless told they are expected.
        {"7z", in + "7z t ours.zip", in + "7z x -snl -snld -oout ours.zip", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extract);
        if (!have(c.tool)) {
            std::cout << "[  SKIPPED ] " << c.tool << " is not installed: " << c.test << "\n";
            continue;
        }
        EXPECT_EQ(sh(c.test), 0);
        fs::remove_all(dir / "out");
        ASSERT_EQ(sh(c.extract), 0);
        EXPECT_EQ(describe(dir / "out/Tree"), c.keepsLinks ? expected : linksAsFiles);
    }
}

}  // namespace
}  // namespace varomel
