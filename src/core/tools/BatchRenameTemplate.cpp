/*
 * Makes the new name of one item from a rule. The old name is split into stem and extension, both
 * templates are expanded with those parts, and the two results are joined with a dot. Find and
 * replace then runs over the joined name, and the change of case comes last, so each step sees
 * what the one before it made. Names arrive and leave as byte strings, and the steps that need
 * characters convert to ICU's UTF-16 strings and back. No state is kept from one item to the next.
 */
#include "core/tools/BatchRename.h"

#include "core/localization/L10n.h"
#include "core/paths/NameGenerator.h"
#include "core/tools/NameUnicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace varomel::BatchRename {

namespace {

using icu::UnicodeString;

using NameUnicode::toName;
using NameUnicode::toUnicode;

// The user-perceived characters of a template.
std::vector<UnicodeString> characters(const UnicodeString& text) {
    // Splitting by grapheme keeps a combining mark with its base, so a "[" that carries an accent
    // is one element, differs from a plain "[" and opens no token.
    std::vector<UnicodeString> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without a break iterator the text is split by code point, which still keeps surrogate
        // pairs whole.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
            out.emplace_back(text, i, text.moveIndex32(i, 1) - i);
        return out;
    }
    it->setText(text);
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.emplace_back(text, start, end - start);
    return out;
}

UnicodeString join(const std::vector<UnicodeString>& chars, size_t from, size_t to) {
    UnicodeString out;
    for (size_t i = from; i < to; ++i) out.append(chars[i]);
    return out;
}

// Token values of one item. The counter is computed only when a template asks for it, so a rule
// whose counter would overflow still renames by its other tokens.
struct Tokens {
    std::string stem, extension, parent;
    std::optional<std::string> counter;

    // The letter must already be upper case. Whatever is not N, E or P falls through to the
    // counter, and expand passes only those three and C. The reference is valid as long as the
    // Tokens object.
    const std::string& value(char letter) const {
        switch (letter) {
            case 'N': return stem;
            case 'E': return extension;
            case 'P': return parent;
            default: break;
        }
        if (!counter) throw BatchRenameTemplateError(L("The counter is out of range."));
        return *counter;
    }
};

// A name holds at most 255 bytes, so more digits than that can only make an invalid name.
constexpr std::int64_t kMaxCounterDigits = 255;

// The value is start + index * step, padded with zeros. Start 5, step 10 and 4 digits give "0025"
// at index 2. The sign is not counted in the width, so -7 with 3 digits is "-007".
std::optional<std::string> counterText(const BatchRenameRule& rule, std::int64_t index) {
    std::int64_t step, n;
    // Signed overflow is undefined in C++, hence the checked builtins. A product that overflows is
    // refused even if adding the start would bring it back into range.
    if (__builtin_mul_overflow(index, rule.counterStep, &step) || __builtin_add_overflow(rule.counterStart, step, &n))
        return std::nullopt;
    if (rule.counterDigits > kMaxCounterDigits) return std::nullopt;
    // The magnitude as unsigned, so the most negative value has one too.
    const std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits = std::to_string(magnitude);
    // The size is cast to signed because a negative counterDigits would otherwise convert to a
    // huge unsigned width.
    if (static_cast<std::int64_t>(digits.size()) < rule.counterDigits)
        digits.insert(0, static_cast<size_t>(rule.counterDigits) - digits.size(), '0');
    return n < 0 ? "-" + digits : digits;
}

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool isBlank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// Returns nothing only when ICU refuses the format. The fixed locale keeps month and day names the
// same whatever the user's language, while the time zone is ICU's default one.
std::optional<std::string> formatDate(BatchRenameDates::Date date, const std::string& format) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(UnicodeString::fromUTF8(format), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::nullopt;
    // ICU takes dates as milliseconds since 1970 in a double.
    const double millis = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
    UnicodeString out;
    formatter.format(millis, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

// The formatted date of a token such as D, DC, DT or D:yyyyMMdd, or nothing when the token is not
// a date token.
std::optional<std::string> dateToken(const std::string& token, const BatchRenameDates& dates) {
    // Only the first colon separates, so D:HH:mm has the format "HH:mm". Without a colon, find
    // gives npos and the head is the whole token.
    const auto colon = token.find(':');
    const std::string head = upperAscii(token.substr(0, colon));
    const std::string format = colon == std::string::npos ? "yyyy-MM-dd" : token.substr(colon + 1);
    // A null pointer stands for the moment of the batch, which always exists. A pointer to an
    // empty optional means that the item lacks that date.
    const std::optional<BatchRenameDates::Date>* date;
    if (head == "D") date = &dates.modified;
    else if (head == "DC") date = &dates.created;
    else if (head == "DT") date = nullptr;
    else return std::nullopt;
    if (isBlank(format)) throw BatchRenameTemplateError(L("The date format in [%@] is empty.", token));
    if (date && !*date)
        throw BatchRenameTemplateError(head == "D" ? L("This item has no modification date.")
                                                   : L("This item has no creation date."));
    const auto formatted = formatDate(date ? **date : dates.now, format);
    if (!formatted) throw BatchRenameTemplateError(L("The date format in [%@] isn’t valid.", token));
    const std::string& text = *formatted;
    // The output is checked, not the format, because only the output ends up in the name. Both
    // characters are one byte long, so substr(bad, 1) quotes a whole one.
    if (const auto bad = text.find_first_of("/:"); bad != std::string::npos)
        throw BatchRenameTemplateError(
            L("The date format in [%@] produces “%@”, which can’t be in a file name.", token, text.substr(bad, 1)));
    return text;
}

// One pass from left to right. Inserted values are not scanned again, so an item whose stem is
// "[C]" keeps that text under [N]. With stem "a" and counter "3", "[N]-[c]" becomes "a-3".
std::string expand(const std::string& templ, const Tokens& tokens, const BatchRenameDates& dates) {
    const auto chars = characters(toUnicode(templ));
    const UnicodeString open("["), close("]");
    std::string out;
    for (size_t i = 0; i < chars.size();) {
        if (chars[i] == open && i + 2 < chars.size() && chars[i + 2] == close && chars[i + 1].length() == 1) {
            const char16_t c = chars[i + 1][0];
            // Clearing bit 0x20 turns an ASCII lower case letter into upper case: 'n' is 0x6E and
            // becomes 0x4E, 'N'. Units outside ASCII become 0 and match no token.
            const char letter = c < 0x80 ? static_cast<char>(c & ~0x20) : 0;
            if (c < 0x80 && (letter == 'N' || letter == 'E' || letter == 'C' || letter == 'P')) {
                out += tokens.value(letter);
                i += 3;
                continue;
            }
        }
        // [D] also reaches this test, since D is not among the letters above. The token runs to
        // the next "]", and with none left the text is copied as it stands.
        if (chars[i] == open && i + 1 < chars.size() && (chars[i + 1] == UnicodeString("D") || chars[i + 1] == UnicodeString("d"))) {
            size_t k = i + 2;
            while (k < chars.size() && chars[k] != close) ++k;
            if (k < chars.size()) {
                // For text such as "[Draft]" dateToken returns nothing. Only the "[" is then
                // copied below and the scan goes on at "D", so the whole text survives.
                if (auto date = dateToken(toName(join(chars, i + 1, k)), dates)) {
                    out += *date;
                    i = k + 1;
                    continue;
                }
            }
        }
        out += toName(chars[i]);
        ++i;
    }
    return out;
}

// Keeps one pathological pattern from freezing the window that plans after every keystroke: a
// match that runs longer than this (in the engine's steps, a few milliseconds) is abandoned.
constexpr int32_t kRegexTimeLimit = 50;

// Serves both compiling and matching. The position in `where` is filled in by compiling, so the
// time and stack limits, which arise while matching, are handled before it is read. An offset
// below 1 is shown as 1.
[[noreturn]] void throwPatternError(UErrorCode status, const UParseError& where) {
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
        throw BatchRenameExpressionError(L("The pattern takes too long to match."), true);
    if (status == U_REGEX_MISMATCHED_PAREN)
        throw BatchRenameExpressionError(L("A parenthesis in the pattern isn’t matched."));
    // ICU counts the characters of the line from 1.
    throw BatchRenameExpressionError(L("The pattern has an error near character %lld.", std::max<int32_t>(where.offset, 1)));
}

// $0 to $9 insert the match and its groups (a group the pattern lacks inserts nothing); a
// backslash makes the next character literal.
UnicodeString expandReplacement(const UnicodeString& templ, icu::RegexMatcher& matcher) {
    // Only one digit is read after the dollar, so "$12" is group 1 followed by "2". A backslash or
    // dollar at the very end is copied as it is.
    UnicodeString out;
    for (int32_t i = 0; i < templ.length();) {
        const UChar32 c = templ.char32At(i);
        const int32_t next = templ.moveIndex32(i, 1);
        if (c == u'\\' && next < templ.length()) {
            const int32_t after = templ.moveIndex32(next, 1);
            out.append(templ, next, after - next);
            i = after;
        } else if (c == u'$' && next < templ.length() && templ[next] >= u'0' && templ[next] <= u'9') {
            const int32_t group = templ[next] - u'0';
            // ICU reports an error for a group number above the count, so such a group is skipped
            // while its two characters are still consumed.
            if (group <= matcher.groupCount()) {
                UErrorCode status = U_ZERO_ERROR;
                out.append(matcher.group(group, status));
            }
            i = next + 1;
        } else {
            out.append(c);
            i = next;
        }
    }
    return out;
}

std::string findAndReplace(const std::string& name, const BatchRenameRule& rule) {
    // Plain text goes through the same engine with its special characters taken literally, so "."
    // finds only a dot and one loop serves both modes.
    uint32_t flags = rule.useRegularExpression ? 0 : UREGEX_LITERAL;
    if (!rule.caseSensitive) flags |= UREGEX_CASE_INSENSITIVE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(toUnicode(rule.find), flags, where, status));
    if (U_FAILURE(status)) throwPatternError(status, where);

    // The matcher refers to this string and to the pattern without copying them, so both must
    // outlive it.
    const UnicodeString input = toUnicode(name);
    const UnicodeString replacement = toUnicode(rule.replace);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) throwPatternError(status, where);
    matcher->setTimeLimit(kRegexTimeLimit, status);

    UnicodeString out;
    int32_t last = 0;
    // Each turn copies the text before the match, then the replacement. "a1b22" with \d+ replaced
    // by "#" gives "a#b#". ICU steps past empty matches itself, so a pattern such as x* still
    // ends.
    while (matcher->find(status)) {
        const int32_t start = matcher->start(status), end = matcher->end(status);
        out.append(input, last, start - last);
        out.append(rule.useRegularExpression ? expandReplacement(replacement, *matcher) : replacement);
        last = end;
    }
    // find also returns false on an error, so the status tells an abandoned search from a finished
    // one. Without this check a half-searched name would be returned.
    if (U_FAILURE(status)) throwPatternError(status, where);
    out.append(input, last, input.length() - last);
    return toName(out);
}

// The root locale makes the result independent of the user's language; Turkish rules, for one,
// would change "i" differently.
std::string changeCase(const std::string& name, BatchRenameRule::CaseChange change) {
    if (change == BatchRenameRule::CaseChange::none) return name;
    UnicodeString text = toUnicode(name);
    const icu::Locale& root = icu::Locale::getRoot();
    switch (change) {
        case BatchRenameRule::CaseChange::lower: text.toLower(root); break;
        case BatchRenameRule::CaseChange::upper: text.toUpper(root); break;
        case BatchRenameRule::CaseChange::title: text.toTitle(nullptr, root); break;
        case BatchRenameRule::CaseChange::none: break;
    }
    return toName(text);
}

}  // namespace

std::string newName(const std::string& name, bool isFolder, const std::string& parent, std::int64_t index,
                    const BatchRenameRule& rule, const BatchRenameDates& dates) {
    // An item without an extension gets an empty one, so [E] expands to nothing and the join below
    // adds no trailing dot.
    auto [oldStem, oldExtension] = NameGenerator::splitExtension(name, isFolder);
    // An out-of-range counter is held here as nothing and throws only when a template reads it.
    Tokens tokens{std::move(oldStem), oldExtension.value_or(""), parent, counterText(rule, index)};
    const std::string stem = expand(rule.nameTemplate, tokens, dates);
    const std::string extension = expand(rule.extensionTemplate, tokens, dates);
    std::string result = extension.empty() ? stem : stem + "." + extension;
    // An empty pattern would match at every position and insert the replacement between all
    // characters, so it means no replacing.
    if (!rule.find.empty()) result = findAndReplace(result, rule);
    if (rule.caseChange == BatchRenameRule::CaseChange::title) {
        // Words are capitalised in the name part only: the extension would otherwise come out
        // as ".Jpg" after a digit and ".txt" after a letter, as word breaks fall.
        auto [newStem, newExtension] = NameGenerator::splitExtension(result, isFolder);
        // The split is made afresh because the templates and the replacement may have moved, added
        // or removed the dot.
        const std::string titled = changeCase(newStem, rule.caseChange);
        return newExtension ? titled + "." + *newExtension : titled;
    }
    // Lower and upper case cover the extension too: "Photo.JPG" becomes "photo.jpg".
    return changeCase(result, rule.caseChange);
}

}  // namespace varomel::BatchRename
