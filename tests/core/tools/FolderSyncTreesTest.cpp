// The comparison's answers over a table of generated trees, against the answers recorded in
// compare-trees.golden.txt: every entry in its order, and every unreadable folder, for each tree
// under several option sets, read by the system's own file system (with readers ahead of the
// walk) and by a stand-in that ignores letter case and cannot open folders named "locked".

#include "SyncFixture.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace varomel;
using namespace varomel::FolderSync;
using varomel::test::baseTime;
using varomel::test::SyncTrees;

namespace {

// Names that sort, pair and filter in every way the comparison knows: letter case, numbers in
// names, two spellings of one text, bytes that are not UTF-8, hidden and excluded names.
const char* const kNames[] = {"a", "B", "b", "Readme", "README", "caf\xC3\xA9", "cafe\xCC\x81", "\xFF\xFEraw",
                              ".hidden", "x.tmp", "9", "10", "photo 2", "Photo 10", "locked", "z"};

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}
    unsigned next(unsigned n) { return static_cast<unsigned>(random_() % n); }

private:
    std::mt19937 random_;
};

void makeLink(const SyncTrees& t, const std::string& rel, const std::string& target, std::int64_t time) {
    std::filesystem::create_symlink(target, t.dir / rel);
    SyncTrees::setTime(t.dir / rel, time);
}

// One level of both trees: which names each side has, of which kind, size and date.
void fill(Generator& g, const SyncTrees& t, const std::string& rel, int depth, bool onLeft, bool onRight) {
    const unsigned count = depth == 0 ? 8 + g.next(8) : 1 + g.next(6);
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i) {
        std::string name = kNames[g.next(std::size(kNames))];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    for (const auto& name : names) {
        const std::string below = rel.empty() ? name : rel + "/" + name;
        const unsigned presence = g.next(10);
        const bool left = onLeft && presence <= 7;
        const bool right = onRight && (presence <= 5 || presence >= 8);
        const unsigned kind = g.next(10);
        const bool folder = (kind >= 5 && kind <= 8 && depth < 3) || name == "locked";
        // Now and then the other side holds a file where this one holds a folder.
        const bool swapped = g.next(12) == 0;
        const std::int64_t time = baseTime + 5 * g.next(3);
        const std::int64_t shifts[] = {0, 0, 0, 1, 3, -3, 3600};
        const std::int64_t rightTime = time + shifts[g.next(std::size(shifts))];
        const std::string bytes(1 + g.next(3), 'x');
        const std::string rightBytes = g.next(4) == 0 ? bytes + "y" : bytes;
        if (folder) {
            if (left) t.folder("L/" + below);
            if (right && !swapped) t.folder("R/" + below);
            if (right && swapped) t.file("R/" + below, rightBytes, rightTime);
            fill(g, t, below, depth + 1, left, right && !swapped);
        } else if (kind == 9) {
            const std::string target = "t" + std::to_string(g.next(3));
            if (left) makeLink(t, "L/" + below, target, time);
            if (right) makeLink(t, "R/" + below, g.next(3) == 0 ? target + "!" : target, rightTime);
        } else {
            if (left) t.file("L/" + below, bytes, time);
            if (right && !swapped) t.file("R/" + below, rightBytes, rightTime);
            if (right && swapped) t.file("R/" + below + "/inner", rightBytes, rightTime);
        }
    }
}

struct OptionSet {
    const char* label;
    Options options;
};

std::vector<OptionSet> optionSets() {
    std::vector<OptionSet> sets;
    Options o;
    sets.push_back({"left to right", o});
    o.trashOrphans = true;
    o.includeHidden = true;
    o.exclude = "*.tmp";
    sets.push_back({"left to right, orphans to the Trash, hidden, without *.tmp", o});
    o = Options{};
    o.direction = Direction::rightToLeft;
    o.trashOrphans = true;
    o.skipEmptyFolders = false;
    sets.push_back({"right to left, orphans to the Trash, empty folders", o});
    o = Options{};
    o.direction = Direction::bothWays;
    o.comparison = Comparison::size;
    sets.push_back({"both ways by size", o});
    o = Options{};
    o.includeSubfolders = false;
    o.includeHidden = true;
    sets.push_back({"left to right, no subfolders", o});
    o = Options{};
    o.direction = Direction::bothWays;
    o.comparison = Comparison::date;
    o.timeOffsetHours = 1;
    o.trashOrphans = true;
    o.skipEmptyFolders = false;
    sets.push_back({"both ways by date, an hour apart", o});
    return sets;
}

// Bytes outside printable ASCII as \xNN, so the record reads the same everywhere.
std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string answers(const CompareResult& r, const SyncTrees& t) {
    std::ostringstream out;
    for (const auto& line : varomel::test::describe(r)) out << "  " << printable(line) << "\n";
    for (std::string folder : r.unreadable) {
        for (const auto& root : {t.left().native(), t.right().native()})
            if (folder.starts_with(root)) folder = (root == t.left().native() ? "<left>" : "<right>") + folder.substr(root.size());
        out << "  unreadable " << printable(folder) << "\n";
    }
    if (r.cancelled || r.refusal) out << "  stopped\n";
    return out.str();
}

}  // namespace

TEST(Compare, AnswersOverATableOfTrees) {
    std::ostringstream all;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SyncTrees t;
        Generator g(seed);
        fill(g, t, "", 0, true, true);
        for (const auto& set : optionSets()) {
            all << "tree " << seed << ", " << set.label << "\n";
            all << answers(compare(t.left(), t.right(), set.options, OperationContext{}), t);
            auto stand = test::FaultyFileSystem::make();
            stand->presentCaseInsensitive();
            stand->refuseOpening("locked");
            OperationContext context;
            context.fileSystem = stand;
            all << " ignoring case, \"locked\" unreadable\n";
            all << answers(compare(t.left(), t.right(), set.options, context), t);
        }
    }
    const auto recorded = test::contents(test::sourceRoot() / "tests/core/tools/compare-trees.golden.txt");
    if (recorded != all.str()) {
        const std::string actual = std::string(::testing::TempDir()) + "/compare-trees.actual.txt";
        std::ofstream(actual) << all.str();
        ADD_FAILURE() << "the comparison answers otherwise than recorded; its answers are in " << actual;
    }
}
