/*
 * Checks how one new name is computed from an old name, a rule, the item's position in the batch
 * and its dates, without touching the file system. The fixture supplies fixed dates and a UTC time
 * zone, and its helpers turn a rule into either a name or the message of the expected error.
 * Together the cases fix the order of the steps: templates build the name, find and replace works
 * on the whole result including the extension, and the case change comes last. Template and
 * pattern errors have separate exception types, which the tests tell apart.
 */
#include "core/localization/L10n.h"
#include "core/tools/BatchRename.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <limits>
#include <utility>
#include <vector>

using namespace varomel;
using namespace std::chrono;

namespace {

// Holds the three dates the tokens read, in the order modified, created, and the one behind [DT].
// They differ in year, so a token that reads the wrong date cannot pass by accident. GoogleTest
// builds a new fixture for each test, so a test may clear a date without affecting the next.
class BatchRenameTemplate : public testing::Test {
protected:
    // ICU takes ownership of the zone and uses it as the default for the whole process. Without it
    // the expected times, such as 14.05, would depend on the machine running the tests.
    void SetUp() override { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC")); }

    // 2026-03-09 14:05 UTC, 2025-12-31 23:59 UTC and 2027-01-02 08:30 UTC.
    BatchRenameDates dates{sys_days{2026y / 3 / 9} + 14h + 5min, sys_days{2025y / 12 / 31} + 23h + 59min,
                           sys_days{2027y / 1 / 2} + 8h + 30min};

    std::string rename(const std::string& name, const BatchRenameRule& rule, std::int64_t index = 0,
                       bool isFolder = false, const std::string& parent = "Trip") {
        return BatchRename::newName(name, isFolder, parent, index, rule, dates);
    }

    // The default [E] keeps the item's own extension, so a test that cares only about the name
    // part can leave it out.
    static BatchRenameRule templates(std::string name, std::string extension = "[E]") {
        BatchRenameRule rule;
        rule.nameTemplate = std::move(name);
        rule.extensionTemplate = std::move(extension);
        return rule;
    }

    template <typename E>
    std::string failure(const std::string& name, const BatchRenameRule& rule, std::int64_t index = 0) {
        // Only E is caught. An error of another type escapes and fails the test, so callers check
        // the type as well as the text.
        try {
            rename(name, rule, index);
        } catch (const E& e) {
            return e.message();
        }
        // Reached only when no error was thrown. ADD_FAILURE does not end the function, so an
        // empty message is returned and the caller's comparison runs too.
        ADD_FAILURE() << "no error for " << rule.nameTemplate << " / " << rule.find;
        return {};
    }
};

}  // namespace

TEST_F(BatchRenameTemplate, ExpandsTokensAndKeepsEverythingElseLiterally) {
    struct Case {
        std::string name, nameTemplate, extensionTemplate, expected;
        bool isFolder = false;
    } cases[] = {
        {"Report.txt", "[N]", "[E]", "Report.txt"},
        {"Photos", "[N]", "[E]", "Photos", true},
        {"Photos.2024", "[N]", "[E]", "Photos.2024", true},
        {"Photos", "[N]", "old", "Photos.old", true},  // folders too get an extension when asked
        {"a.txt", "[N]", "", "a"},
        {"a.txt", "[N]", "[E].bak", "a.txt.bak"},
        {"a.txt", "", "txt", ".txt"},
        {"a.txt", "", "", ""},
        {"img.jpg", "[P]-[N]", "[E]", "Trip-img.jpg"},
        {"img.jpg", "[n]-[p].[e]", "", "img-Trip.jpg"},
        {"img.jpg", "[[N]]", "[E]", "[img].jpg"},
        {"img.jpg", "[X][][N", "[E]", "[X][][N.jpg"},
        {".profile", "[N]", "[E]", ".profile"},
        {"notes.", "x[E]x", "", "xx"},
        {"img.jpg", "[N\u0301]", "", "[N\u0301]"},  // N with a combining accent is not the letter N
        {"img.jpg", "[Dx]-[D-[DATE]", "", "[Dx]-[D-[DATE]"},
        {"img.jpg", "[N] [D", "", "img [D"},
        {"img.jpg", "[D]", "", "2026-03-09"},
        {"img.jpg", "[d:HH.mm]_[D:HH.mm]", "", "14.05_14.05"},
        {"img.jpg", "[DC:yyyy]_[dt:yyyyMMdd]", "", "2025_20270102"},
        {"img.jpg", "[D:yyyy'h'MM]", "", "2026h03"},
        {"caf\xE9.txt", "[N]-[P]", "[E]", "caf\xE9-dossier\xFF.txt"},  // bytes that are not UTF-8 survive
    };
    for (const auto& c : cases) {
        // Only the name with the stray byte gets a parent with one, so the [P] token is checked
        // with invalid UTF-8 as well as [N].
        const std::string parent = c.name.starts_with("caf") ? "dossier\xFF" : "Trip";
        EXPECT_EQ(rename(c.name, templates(c.nameTemplate, c.extensionTemplate), 0, c.isFolder, parent), c.expected)
            << c.name << " with " << c.nameTemplate << " / " << c.extensionTemplate;
    }
}

TEST_F(BatchRenameTemplate, CountsWithStartStepAndDigits) {
    // Expands the counter for items 0 to count - 1. The value is start + index * step, so start 10
    // and step 5 give 10, 15 and 20.
    auto counters = [&](std::int64_t start, std::int64_t step, std::int64_t digits, int count) {
        BatchRenameRule rule = templates("[C]", "");
        rule.counterStart = start;
        rule.counterStep = step;
        rule.counterDigits = digits;
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(rename("x.txt", rule, i));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(counters(1, 1, 3, 2), (V{"001", "002"}));
    EXPECT_EQ(counters(10, 5, 1, 3), (V{"10", "15", "20"}));
    // The digits setting pads the number without its sign: -2 with two digits is -02, and a value
    // reaching zero loses the sign.
    EXPECT_EQ(counters(-2, 1, 2, 4), (V{"-02", "-01", "00", "01"}));
    EXPECT_EQ(counters(-7, 1, 3, 1), (V{"-007"}));
    EXPECT_EQ(counters(123, 1, 1, 1), (V{"123"}));
    EXPECT_EQ(counters(2, -1, 1, 2), (V{"2", "1"}));
    // The magnitude of the smallest value does not fit in the signed type, so simply negating it
    // to drop the sign would overflow.
    EXPECT_EQ(counters(std::numeric_limits<std::int64_t>::min(), 1, 1, 1), (V{"-9223372036854775808"}));

    BatchRenameRule rule = templates("[N]_[C]");
    rule.counterDigits = 3;
    EXPECT_EQ(rename("Report.txt", rule, 0), "Report_001.txt");
    EXPECT_EQ(rename("Report.txt", rule, 1), "Report_002.txt");

    // A counter that leaves the 64-bit range fails in order, and only when a template uses it.
    rule.counterStart = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(failure<BatchRenameTemplateError>("Report.txt", rule, 1), "The counter is out of range.");
    EXPECT_EQ(rename("Report.txt", templates("[N]"), 1), "Report.txt");
    rule = templates("[C]");
    rule.counterStep = std::numeric_limits<std::int64_t>::max();
    // Here the product overflows before the start is added: three times the largest step is
    // already out of range.
    EXPECT_THROW(rename("a", rule, 3), BatchRenameTemplateError);
    rule = templates("[C]");
    // The counter's value is just 1 here, so it is the width alone that is refused; no name of
    // that length is built.
    rule.counterDigits = 1'000'000'000;
    EXPECT_THROW(rename("a", rule), BatchRenameTemplateError);
}

TEST_F(BatchRenameTemplate, DateTokenErrors) {
    struct Case {
        std::string nameTemplate, message;
    } cases[] = {
        {"[D:HH:mm]", "The date format in [D:HH:mm] produces “:”, which can’t be in a file name."},
        {"[D:yyyy/MM]", "The date format in [D:yyyy/MM] produces “/”, which can’t be in a file name."},
        {"[D:]", "The date format in [D:] is empty."},
        // The tab typed shows as a tab in a name does.
        {"[D:  \t ]", "The date format in [D:  ‹U+0009› ] is empty."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure<BatchRenameTemplateError>("a.txt", templates(c.nameTemplate)), c.message) << c.nameTemplate;

    // A missing date is an error only for a token that needs it, which is why [DT] still expands
    // below.
    dates.created.reset();
    dates.modified.reset();
    EXPECT_EQ(failure<BatchRenameTemplateError>("a.txt", templates("[DC]")), "This item has no creation date.");
    EXPECT_EQ(failure<BatchRenameTemplateError>("a.txt", templates("[D:yyyy]")), "This item has no modification date.");
    EXPECT_EQ(rename("a.txt", templates("[DT]")), "2027-01-02.txt");
}

TEST_F(BatchRenameTemplate, FindAndReplaceOverTheWholeName) {
    struct Case {
        std::string name, find, replace;
        bool regex, caseSensitive;
        std::string expected;
    } cases[] = {
        {"img_1.JPG", "IMG", "Photo", false, false, "Photo_1.JPG"},
        {"img_1.JPG", "IMG", "Photo", false, true, "img_1.JPG"},
        {"a.b.txt", ".", "_", false, false, "a_b_txt"},
        {"a+b.txt", "a+b", "$1\\", false, false, "$1\\.txt"},  // plain text: no template, no pattern
        {"a12b3.txt", "(\\d+)", "#$1", true, false, "a#12b#3.txt"},
        {"a12b3.txt", "(\\d+)", "[$0|$9|\\$1|\\\\]", true, false, "a[12||$1|\\]b[3||$1|\\].txt"},
        {"ABC.txt", "b", "x", true, false, "AxC.txt"},
        {"ABC.txt", "b", "x", true, true, "ABC.txt"},
        {"Straße.txt", "STRASSE", "Road", false, false, "Road.txt"},
        {"ab", "x*", "-", true, false, "-a-b-"},  // empty matches
        {"caf\xE9 au lait", "au", "avec", false, false, "caf\xE9 avec lait"},
    };
    // The rule keeps its default templates, so the find step sees the old name with its extension.
    // In the replacement $0 is the whole match, a group the pattern lacks gives nothing, and a
    // backslash makes the next character literal: for the match 12, [$0|$9|\$1|\\] becomes
    // [12||$1|\]. Plain text ignoring case uses full folding, which lets STRASSE match Straße.
    for (const auto& c : cases) {
        BatchRenameRule rule;
        rule.find = c.find;
        rule.replace = c.replace;
        rule.useRegularExpression = c.regex;
        rule.caseSensitive = c.caseSensitive;
        EXPECT_EQ(rename(c.name, rule), c.expected) << c.name << " " << c.find;
    }
}

TEST_F(BatchRenameTemplate, InvalidOrRunawayPatternsFailWithAReason) {
    BatchRenameRule rule;
    rule.useRegularExpression = true;
    rule.find = "(";
    EXPECT_EQ(failure<BatchRenameExpressionError>("a.txt", rule), "A parenthesis in the pattern isn’t matched.");
    // The position names the offending character itself, counted from 1.
    for (const auto& [pattern, position] : std::vector<std::pair<std::string, long long>>{
             {"a**", 3}, {"abc[", 4}, {"x{2,1}", 6}, {"\u00E9\u00E9[z-a]", 6}}) {
        // Positions count characters, not bytes: in éé[z-a] the offending a is the sixth
        // character, though it is the eighth byte in UTF-8.
        rule.find = pattern;
        EXPECT_EQ(failure<BatchRenameExpressionError>("a.txt", rule),
                  L("The pattern has an error near character %lld.", position)) << pattern;
    }
    // Catastrophic backtracking is cut off instead of freezing the caller.
    rule.find = "(a+)+$";
    EXPECT_EQ(failure<BatchRenameExpressionError>(std::string(64, 'a') + "!", rule),
              "The pattern takes too long to match.");
}

TEST_F(BatchRenameTemplate, ChangesCaseLast) {
    struct Case {
        std::string name;
        BatchRenameRule::CaseChange change;
        bool isFolder;
        std::string expected;
    } cases[] = {
        {"notes.txt", BatchRenameRule::CaseChange::upper, false, "NOTES.TXT"},
        {"my HOLIDAY photos", BatchRenameRule::CaseChange::title, true, "My Holiday Photos"},
        // Title case leaves the extension as it was, whatever stands before the dot.
        {"photo 1.JPG", BatchRenameRule::CaseChange::title, false, "Photo 1.JPG"},
        {"read ME.TXT", BatchRenameRule::CaseChange::title, false, "Read Me.TXT"},
        {"old.backup.tar.gz", BatchRenameRule::CaseChange::title, false, "Old.backup.tar.gz"},
        {"v2.0 draft", BatchRenameRule::CaseChange::title, true, "V2.0 Draft"},
        {"ÉTÉ Ǆ.TXT", BatchRenameRule::CaseChange::lower, false, "été ǆ.txt"},
        {"istanbul", BatchRenameRule::CaseChange::upper, false, "ISTANBUL"},  // no Turkish dotted I
        {"stra\xDF" "e", BatchRenameRule::CaseChange::upper, false, "STRA\xDF" "E"},  // a lone byte stays
    };
    for (const auto& c : cases) {
        BatchRenameRule rule;
        rule.caseChange = c.change;
        // The folder flag matters for title case: a folder has no extension to leave alone, so in
        // "v2.0 draft" the word after the dot is capitalized too.
        EXPECT_EQ(rename(c.name, rule, 0, c.isFolder), c.expected) << c.name;
    }
    // Find and replace runs before the case change.
    BatchRenameRule rule;
    // Matches NOTES because a rule ignores case by default. With the steps the other way round,
    // the result would keep the capital of the replacement, as Draft.txt.
    rule.find = "notes";
    rule.replace = "Draft";
    rule.caseChange = BatchRenameRule::CaseChange::lower;
    EXPECT_EQ(rename("NOTES.TXT", rule), "draft.txt");
}
