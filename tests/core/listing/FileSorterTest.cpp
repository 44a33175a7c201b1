#include "core/listing/FileSorter.h"
#include "core/localization/L10n.h"
#include "core/model/TypeRegistry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace varomel;

namespace {

FileItem file(std::string name, std::optional<std::int64_t> size = 0, std::optional<Date> date = Date{}) {
    FileItem item;
    item.setUrl(Path("/d") / name);
    item.name = std::move(name);
    item.size = size;
    item.modificationDate = date;
    return item;
}

FileItem folder(std::string name) {
    FileItem item = file(std::move(name), std::nullopt);
    item.isDirectory = true;
    return item;
}

std::vector<std::string> names(const std::vector<FileItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.name);
    return out;
}

std::vector<std::string> sortedNames(const std::vector<FileItem>& items, SortColumn column, bool ascending,
                                     bool directoriesFirst = false, const FileSorter::FolderSizes& sizes = {}) {
    return names(FileSorter::sorted(items, SortSpec{column, ascending}, directoriesFirst, sizes));
}

using Names = std::vector<std::string>;

}  // namespace

TEST(FileSorter, NamesInNaturalOrderWithExactTies) {
    std::vector<FileItem> items{file("file10"), file("file2"), file("File1")};
    EXPECT_EQ(sortedNames(items, SortColumn::name, true), (Names{"File1", "file2", "file10"}));
    EXPECT_EQ(sortedNames(items, SortColumn::name, false), (Names{"file10", "file2", "File1"}));

    // Letter case alone still gives one definite order, whatever the input order.
    EXPECT_EQ(sortedNames({file("readme"), file("README")}, SortColumn::name, true),
              sortedNames({file("README"), file("readme")}, SortColumn::name, true));
    // Precomposed and decomposed spellings are equal and keep their input order.
    FileItem precomposed = file("caf\u00E9"), decomposed = file("cafe\u0301");
    decomposed.setUrl("/d/second");
    for (bool ascending : {true, false}) {
        auto out = FileSorter::sorted({precomposed, decomposed}, SortSpec{SortColumn::name, ascending}, false);
        EXPECT_EQ(out[0].url(), precomposed.url());
        out = FileSorter::sorted({decomposed, precomposed}, SortSpec{SortColumn::name, ascending}, false);
        EXPECT_EQ(out[0].url(), decomposed.url());
    }
    // Names that are not UTF-8 sort without trouble and stay intact.
    EXPECT_EQ(sortedNames({file("b"), file("a\xFF"), file("a")}, SortColumn::name, true), (Names{"a", "a\xFF", "b"}));
}

TEST(FileSorter, FoldersFirstInBothDirections) {
    std::vector<FileItem> items{file("b.txt"), folder("Alpha"), file("a.txt"), folder("zeta")};
    EXPECT_EQ(sortedNames(items, SortColumn::name, false, true), (Names{"zeta", "Alpha", "b.txt", "a.txt"}));
    EXPECT_EQ(sortedNames(items, SortColumn::name, true, true), (Names{"Alpha", "zeta", "a.txt", "b.txt"}));
    EXPECT_EQ(sortedNames(items, SortColumn::name, true, false), (Names{"a.txt", "Alpha", "b.txt", "zeta"}));
}

TEST(FileSorter, SizesAndDates) {
    std::vector<FileItem> items{file("b", 10), folder("measured"), file("a", 10), folder("unmeasured"),
                                file("empty", 0)};
    FileSorter::FolderSizes sizes{{"/d/measured", 5}};
    EXPECT_EQ(sortedNames(items, SortColumn::size, true, false, sizes),
              (Names{"unmeasured", "empty", "measured", "a", "b"}));
    // Equal sizes go by name in the same direction.
    EXPECT_EQ(sortedNames(items, SortColumn::size, false, false, sizes),
              (Names{"b", "a", "measured", "empty", "unmeasured"}));

    Date t0 = Date{} + std::chrono::seconds(1000);
    std::vector<FileItem> dated{file("new", 0, t0 + std::chrono::seconds(5)), file("undated", 0, std::nullopt),
                                file("old", 0, t0), file("ancient", 0, Date{} - std::chrono::hours(24 * 365 * 100))};
    EXPECT_EQ(sortedNames(dated, SortColumn::date, true), (Names{"undated", "ancient", "old", "new"}));
    EXPECT_EQ(sortedNames(dated, SortColumn::date, false), (Names{"new", "old", "ancient", "undated"}));
}

TEST(FileSorter, KindTextsLookedUpOncePerCombination) {
    int lookups = 0;
    TypeRegistry::setDescriptionProvider([&lookups](const std::string& extension) -> std::optional<std::string> {
        ++lookups;
        if (extension == "txt" || extension == "TXT" || extension == "text") return "Text";
        if (extension == "png") return "Image";
        return std::nullopt;
    });
    // Two extensions of one kind text sort as one kind, by name.
    std::vector<FileItem> items{file("b.txt"), file("c.png"), file("A.TXT"), folder("dir"), file("a.txt"),
                                file("noext"), file("b.text")};
    EXPECT_EQ(sortedNames(items, SortColumn::kind, true),
              (Names{"noext", "dir", "c.png", "A.TXT", "a.txt", "b.text", "b.txt"}));  // Document, Folder, Image, Text
    EXPECT_EQ(lookups, 3);
    EXPECT_EQ(sortedNames(items, SortColumn::kind, false),
              (Names{"b.txt", "b.text", "a.txt", "A.TXT", "c.png", "dir", "noext"}));
    TypeRegistry::setDescriptionProvider(nullptr);
}

TEST(FileSorter, FollowsTheInterfaceLanguage) {
    auto saved = L10n::bundle();
    // Spanish has "ñ" as a letter of its own after "n"; English takes it for an accented "n".
    std::vector<FileItem> items{file("\u00F1u"), file("nz")};
    L10n::setBundle(L10n::Bundle::forLanguage("es"));
    EXPECT_EQ(sortedNames(items, SortColumn::name, true), (Names{"nz", "\u00F1u"}));
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    EXPECT_EQ(sortedNames(items, SortColumn::name, true), (Names{"\u00F1u", "nz"}));
    L10n::setBundle(saved);
}

TEST(SortSpec, StoredFormIsStrict) {
    EXPECT_EQ(nlohmann::json(SortSpec{SortColumn::size, false}), nlohmann::json::parse(R"({"column":"size","ascending":false})"));
    for (SortColumn column : allSortColumns) {
        SortSpec spec{column, false};
        EXPECT_EQ(nlohmann::json(spec).get<SortSpec>(), spec);
    }
    EXPECT_EQ(nlohmann::json::parse(R"({"column":"kind","ascending":true,"extra":1})").get<SortSpec>(),
              (SortSpec{SortColumn::kind, true}));

    for (const char* bad : {R"({"column":"size"})", R"({"ascending":true})", R"({"column":"size","ascending":1})",
                            R"({"column":"size","ascending":"true"})", R"({"column":"Name","ascending":true})",
                            R"({"column":2,"ascending":true})", R"(["name",true])", "null"}) {
        EXPECT_THROW(nlohmann::json::parse(bad).get<SortSpec>(), nlohmann::json::exception) << bad;
    }
    EXPECT_EQ(sortColumnFromRaw("size"), SortColumn::size);
    EXPECT_FALSE(sortColumnFromRaw("Name"));
    EXPECT_EQ(SortSpec{}, (SortSpec{SortColumn::name, true}));
}

TEST(FileSorter, KeysMadeOnceServeEverySortOfTheListing) {
    // Enough names that the keys are made on several threads.
    std::vector<FileItem> items;
    for (int i = 0; i < 40000; ++i) {
        FileItem item = file((i % 3 == 0 ? "Photo " : i % 3 == 1 ? "photo " : "Été ") + std::to_string((i * 7919) % 40000),
                             (i * 31) % 1000);
        item.isDirectory = i % 11 == 0;
        items.push_back(std::move(item));
    }
    items.push_back(file(std::string("a\xFF")));
    const SortKeys keys(items);
    ASSERT_EQ(keys.size(), items.size());
    NameCollator collator;
    for (size_t k : {size_t(0), size_t(12345), size_t(39999), items.size() - 1}) {
        std::string alone;
        collator.appendNameKey(items[k].name, alone);
        EXPECT_EQ(keys.nameKey(k, items), alone) << k;
    }
    for (SortColumn column : allSortColumns) {
        for (bool ascending : {true, false}) {
            const SortSpec spec{column, ascending};
            std::vector<std::uint32_t> all(items.size());
            for (std::uint32_t k = 0; k < all.size(); ++k) all[k] = k;
            auto order = FileSorter::order(items, keys, all, spec, true);
            auto sorted = FileSorter::sorted(items, spec, true);
            ASSERT_EQ(order.size(), sorted.size());
            for (size_t k = 0; k < order.size(); ++k) ASSERT_EQ(items[order[k]], sorted[k]) << toRaw(column) << " " << k;
        }
    }
    // A part of the listing (a filter) sorts in the same order.
    std::vector<std::uint32_t> some{5, 3, 40000, 1};
    auto order = FileSorter::order(items, keys, some, SortSpec{}, false);
    std::vector<std::string> subsetNames;
    for (auto k : order) subsetNames.push_back(items[k].name);
    std::vector<FileItem> subsetItems{items[5], items[3], items[40000], items[1]};
    EXPECT_EQ(subsetNames, names(FileSorter::sorted(subsetItems, SortSpec{}, false)));
}

TEST(FileSorter, ALargePartOfAListingSortsAsTheWholeListingDoes) {
    // A filter's part of a large listing, in an order of its own and large enough to be sorted on
    // several threads, with many items alike in every column: each column and direction puts it
    // in the order the whole listing's sort gives its items.
    std::vector<FileItem> items;
    for (int i = 0; i < 150000; ++i) {
        const std::string name = (i % 4 ? "IMG_2024 " : "img_2024 ") + std::to_string((i * 7919) % 50000) + (i % 5 ? ".jpg" : "");
        FileItem item = i % 17 == 0 ? folder(name) : file(name, (i * 31) % 7, Date{} + std::chrono::seconds(i % 1000));
        items.push_back(std::move(item));
    }
    const SortKeys keys(items);
    std::vector<std::uint32_t> all(items.size()), part;
    for (std::uint32_t k = 0; k < all.size(); ++k) all[k] = k;
    for (std::uint32_t k = static_cast<std::uint32_t>(items.size()); k-- > 0;)
        if (k % 3) part.push_back(k);
    for (SortColumn column : allSortColumns) {
        for (bool ascending : {true, false}) {
            const SortSpec spec{column, ascending};
            std::vector<std::uint32_t> expected;
            for (auto k : FileSorter::order(items, keys, all, spec, true))
                if (k % 3) expected.push_back(k);
            EXPECT_EQ(FileSorter::order(items, keys, part, spec, true), expected) << toRaw(column) << " " << ascending;
        }
    }
}

TEST(FileSorter, LargeListingsKeyEachNameAsTheCollatorDoes) {
    // A large listing keys plain ASCII names without the collator; every key must still be the
    // collator's, byte for byte, in every interface language and in two that join ASCII letters
    // into one ("ch", "aa"), or names would sort apart from the non-ASCII names among them. The names hold every
    // ASCII character, numbers at the edges of each form of their keys, with leading zeros and
    // runs of zeros, runs too long for one part, and the longest names.
    std::vector<std::string> stems;
    for (int c = 1; c < 128; ++c)
        if (c != '/') stems.push_back(std::string("x") + static_cast<char>(c) + "ch" + static_cast<char>(c) + "9");
    for (const char* number :
         {"0", "000", "0073", "74", "10233", "10234", "1042489", "1042490", "9999999", "10000000", "20150312",
          "1600000123", "123456789012345678901234", "100000000000000000000", "000000001234567890"})
        for (const char* around : {"%s", "IMG_%s.jpg", "a%s_%s", "%s.M1P2.mail,S=%s:2,S", "%s\x01%s"}) {
            char name[200];
            std::snprintf(name, sizeof name, around, number, number);
            stems.push_back(name);
        }
    stems.push_back(std::string(255, '9'));
    stems.push_back(std::string(254, '1') + "0");
    stems.push_back("1" + std::string(254, '0'));
    std::string everything;
    for (int k = 0; k < 255; ++k) everything.push_back("aZ0 _-.(9)~!,;Ch"[k % 16]);
    stems.push_back(everything);
    stems.push_back("caf\u00E9 12");
    stems.push_back("r\xE9sum\xE9 3.pdf");
    std::vector<FileItem> items;
    for (int i = 0; items.size() < 6000; ++i) {
        const std::string& stem = stems[i % stems.size()];
        items.push_back(
            file(i < int(stems.size()) ? stem : stem.substr(0, 200) + " (" + std::to_string(i * 7919) + ")"));
    }
    for (const char* language : {"en", "he", "ar", "de", "es", "fr", "ru", "cs", "da"}) {
        const SortKeys keys(items, language);
        NameCollator collator(language);
        for (size_t k = 0; k < items.size(); ++k) {
            std::string alone;
            collator.appendNameKey(items[k].name, alone);
            ASSERT_EQ(keys.nameKey(k, items), alone) << language << " " << items[k].name;
        }
    }
}

TEST(FileSorter, KeptKeysOrderLikeWholeNameKeys) {
    // Names alike but for case, composition or bytes that are not UTF-8, spread over many blocks
    // of keys and enough of them to be sorted on several threads, most agreeing with a neighbour
    // in far more than the first bytes of their keys: the order must be the one whole keys give,
    // name by name, by name and by size, both ways, with folders first or among the files.
    std::vector<FileItem> items;
    const std::string spellings[] = {"caf\u00E9 ", "cafe\u0301 ", "CAF\u00C9 ", "Cafe\u0301 ", "caf\xE9 ", "cafe "};
    for (int i = 0; i < 140000; ++i) {
        const std::string name =
            spellings[(i * 7) % 6] + "IMG_2024-06-01 " + std::to_string((i * 7919) % 3000) + (i % 2 ? ".txt" : "");
        items.push_back(i % 13 == 0 ? folder(name) : file(name, (i * 31) % 5));
    }
    const SortKeys keys(items);
    std::vector<std::uint32_t> all(items.size());
    for (std::uint32_t k = 0; k < all.size(); ++k) all[k] = k;
    NameCollator collator;
    std::vector<std::string> wholeKeys(items.size());
    for (size_t k = 0; k < items.size(); ++k) collator.appendNameKey(items[k].name, wholeKeys[k]);
    for (SortColumn column : {SortColumn::name, SortColumn::size}) {
        for (bool ascending : {true, false}) {
            for (bool directoriesFirst : {false, true}) {
                std::vector<std::uint32_t> expected = all;
                std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                    if (directoriesFirst && items[a].isDirectory != items[b].isDirectory) return items[a].isDirectory;
                    const std::int64_t sa = column == SortColumn::size ? items[a].size.value_or(-1) : 0;
                    const std::int64_t sb = column == SortColumn::size ? items[b].size.value_or(-1) : 0;
                    const int result = sa != sb ? (sa < sb ? -1 : 1) : wholeKeys[a].compare(wholeKeys[b]);
                    return ascending ? result < 0 : result > 0;
                });
                const auto order = FileSorter::order(items, keys, all, SortSpec{column, ascending}, directoriesFirst);
                ASSERT_EQ(order.size(), expected.size());
                for (size_t k = 0; k < order.size(); ++k)
                    ASSERT_EQ(order[k], expected[k])
                        << toRaw(column) << " " << ascending << " " << directoriesFirst << " at " << k;
            }
        }
    }
    std::vector<std::string> ordered;
    for (auto k : FileSorter::order(items, keys, all, SortSpec{}, false)) ordered.push_back(items[k].name);
    EXPECT_EQ(ordered, FileSorter::sortedNames(names(items)));
}
