#include "core/paths/NameEditing.h"

#include "core/localization/DisplayText.h"

#include <gtest/gtest.h>

using namespace varomel;

// A field proposes the visible form of a name; what comes back keeps the bytes the user left.
TEST(NameEditing, AnEditedNameKeepsTheBytesOfThePartsLeftAlone) {
    const std::string latin1 = "a\xFF.txt";                       // shown "a‹\xFF›.txt"
    const std::string rtl = "evil\u202Etxt.exe";                  // shown "evil‹U+202E›txt.exe"
    const std::string twoLines = "two\nlines.txt";                // shown "two‹U+000A›lines.txt"
    const std::string longest = std::string(251, '\xE9') + ".txt"; // 255 bytes, not UTF-8
    const std::string lookAlike = "‹\\xFF›\xFF.txt";             // shown "‹U+2039›\xFF›‹\xFF›.txt"
    struct Case {
        std::string original, typed, out;
    } cases[] = {
        {latin1, "a‹\\xFF›.txt", latin1},  // untouched
        {rtl, "evil‹U+202E›txt.exe", rtl},
        {twoLines, "two‹U+000A›lines.txt", twoLines},
        {longest, DisplayText::visibleName(longest), longest},
        {"/home/u/dst/caf\xE9/a\xFF.txt", "/home/u/dst/caf‹\\xE9›/a‹\\xFF›.txt", "/home/u/dst/caf\xE9/a\xFF.txt"},
        {latin1, "a‹\\xFF›.md", "a\xFF.md"},        // the extension changed
        {latin1, "b‹\\xFF›.txt", "b\xFF.txt"},      // the start changed
        {latin1, "a‹\\xFF› copy.txt", "a\xFF copy.txt"},
        {latin1, "a.txt", "a.txt"},                  // the escape deleted
        {latin1, "a‹\\xFF.txt", "a‹\\xFF.txt"},      // an escape broken is text as typed
        {latin1, "new.txt", "new.txt"},
        {latin1, "", ""},
        {"aXa", "aa", "aa"},
        {"a\xFF\xFE", "a‹\\xFE›", "a\xFE"},
        {rtl, "eviltxt.exe", "eviltxt.exe"},
        {twoLines, "two lines.txt", "two lines.txt"},
        {"", "typed", "typed"},
        {"שלום.txt", "שלום.md", "שלום.md"},
        {lookAlike, DisplayText::visibleName(lookAlike), lookAlike},
        {lookAlike, "‹U+2039›\\xFF›‹\\xFF›.md", "‹\\xFF›\xFF.md"},
        {lookAlike, "‹\\xFF›‹\\xFF›.txt", "‹\\xFF›\xFF.txt"},  // typed text is text
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayText::visibleName(NameEditing::edited(c.original, c.typed)), DisplayText::visibleName(c.out))
            << DisplayText::visibleName(c.original) << " typed as " << c.typed;
}
