/*
 * Turns a text key and its arguments into the sentence shown in the interface language. A Bundle
 * is built from a language's embedded JSON table, and a translation whose specifiers don't match
 * its key is left out on the way in, so that lookup falls back to the English in the key.
 * Formatting then goes from lookup, which picks a plural form by the count among the arguments,
 * through the isolation of text arguments to the filling of printf-like specifiers, and last to
 * the optional pseudo text. The current bundle and the pseudo flag are shared under one mutex;
 * bundles are handed out as shared pointers to const, so a caller keeps its bundle while another
 * is being set.
 */
#include "core/localization/L10n.h"

#include "core/localization/DisplayText.h"

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/plurrule.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace varomel::generated {
// Pairs of a language code and its JSON table. The count is part of the type, so it has to change
// together with the definition when a language is added.
extern const std::array<std::pair<std::string_view, std::string_view>, 7> kStringTables;
}

namespace varomel::L10n {

namespace {

// A static inside a function is built on first use, and by one thread only, so the state is ready
// even for a caller that runs during static initialization.
std::mutex& stateMutex() {
    static std::mutex m;
    return m;
}
// Null until bundle() or setBundle() fills it. To be touched only with stateMutex held.
std::shared_ptr<const Bundle>& currentBundle() {
    static std::shared_ptr<const Bundle> b;
    return b;
}
bool& pseudoFlag() {
    static bool on = false;
    return on;
}

std::string_view embeddedTable(const std::string& language) {
    for (const auto& [lang, text] : generated::kStringTables)
        if (lang == language) return text;
    // An empty view stands for "no table"; rawTable turns it into an empty map.
    return {};
}

// One format specifier found in a text: where it is and what it asks for.
struct Spec {
    // `end` is one past the conversion character: in "a %1$lld b" the specifier has begin 2 and
    // end 8.
    size_t begin = 0, end = 0;  // byte range in the text
    int position = 0;           // explicit 1-based position, 0 when sequential
    // The precision keeps its dot (".2"), so flags, width and precision can be joined straight
    // back into a printf format. The formatters don't use the length, since they know the type of
    // the value they hold.
    std::string flags, width, precision, length;
    char conversion = 0;
};

// Plain ASCII whatever the C locale is, and false for every byte of a multi-byte UTF-8 character.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Matches %(\d+\$)?[-+ #0]*\d*(\.\d+)?(ll|l|h|q|z|t|j)?[@dDiuUxXoOfeEgGcCsSpaA%] at text[i].
bool matchSpec(const std::string& t, size_t i, Spec& out) {
    // `i` must be a valid index. `out` is written only on a match, and a false result means that
    // the "%" is ordinary text.
    if (t[i] != '%') return false;
    size_t j = i + 1;
    Spec s;
    s.begin = i;
    // Optional position: digits followed by "$". Without the "$" the digits are the width.
    size_t k = j;
    while (k < t.size() && isDigit(t[k])) ++k;
    // "%2$5d" gives position 2 and leaves "5" for the width; in "%25d" no "$" follows, so `j`
    // stays put and the digits are read again below. "%0$d" ends up with position 0 and counts as
    // sequential.
    if (k > j && k < t.size() && t[k] == '$') {
        s.position = std::atoi(t.substr(j, k - j).c_str());
        j = k + 1;
    }
    while (j < t.size() && (t[j] == '-' || t[j] == '+' || t[j] == ' ' || t[j] == '#' || t[j] == '0')) s.flags += t[j++];
    while (j < t.size() && isDigit(t[j])) s.width += t[j++];
    // The dot needs a digit after it. In "%.f" the dot is left standing where the conversion is
    // expected, and the match fails.
    if (j + 1 < t.size() && t[j] == '.' && isDigit(t[j + 1])) {
        size_t p = j + 1;
        while (p < t.size() && isDigit(t[p])) ++p;
        s.precision = t.substr(j, p - j);
        j = p;
    }
    // The double "l" is tried first; taken as a single "l", the second one would be read as the
    // conversion and "%lld" would not match.
    if (j + 1 < t.size() && t[j] == 'l' && t[j + 1] == 'l') {
        s.length = "ll";
        j += 2;
    } else if (j < t.size() && std::string_view("lhqztj").find(t[j]) != std::string_view::npos) {
        s.length = t[j++];
    }
    // A "%" at the end of a text ("50%") stops here. One in the middle can match, because a space
    // is a flag: "50% done" holds the specifier "% d", so a literal percent sign in a formatted
    // text is written "%%".
    if (j >= t.size()) return false;
    static constexpr std::string_view conversions = "@dDiuUxXoOfeEgGcCsSpaA%";
    if (conversions.find(t[j]) == std::string_view::npos) return false;
    s.conversion = t[j];
    s.end = j + 1;
    out = s;
    return true;
}

std::vector<Spec> findSpecs(const std::string& text) {
    std::vector<Spec> specs;
    for (size_t i = 0; i < text.size();) {
        Spec s;
        if (text[i] == '%' && matchSpec(text, i, s)) {
            specs.push_back(s);
            // Going on after the whole specifier keeps the second "%" of "%%d" from starting one
            // of its own: that text is a percent sign and the letter "d".
            i = s.end;
        } else {
            // Stepping by bytes is enough, as "%" never occurs inside a multi-byte UTF-8
            // character.
            ++i;
        }
    }
    return specs;
}

// Conversions of one kind are interchangeable between a key and its translation, such as "%d" and
// "%lld" or "%@" and "%s". The default would also take in "%%", so callers skip that one first.
char kindOf(char conversion) {
    switch (conversion) {
        case '@': case 's': case 'S': return 's';
        case 'f': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': return 'f';
        case 'c': case 'C': return 'c';
        case 'p': return 'p';
        default: return 'i';
    }
}

// The capital forms become their standard C equivalents, which accept the "ll" added below. "p"
// becomes "x" because the value is an integer and not a pointer.
std::string formatInteger(const Spec& s, long long v) {
    char conv = s.conversion;
    if (conv == 'D') conv = 'd';
    if (conv == 'U') conv = 'u';
    if (conv == 'O') conv = 'o';
    if (conv == 'p') conv = 'x';
    if (conv == 'c' || conv == 'C') {
        // A character argument is a Unicode scalar; write it as UTF-8.
        std::string out;
        auto cp = static_cast<unsigned long>(v);
        // For example 0xE9 ("é") takes the second branch and gives the bytes C3 A9. A value of
        // 0x110000 or more matches no branch and gives an empty text. Flags and width are not
        // applied to characters.
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) { out += static_cast<char>(0xE0 | (cp >> 12)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
        else if (cp < 0x110000) { out += static_cast<char>(0xF0 | (cp >> 18)); out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
        return out;
    }
    // The length is "ll" whatever the text said, since `v` is a long long: "%5d" is printed with
    // "%5lld". Any other length here would misread the argument.
    std::string fmt = "%" + s.flags + s.width + s.precision + "ll" + conv;
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt.c_str(), v);
    return buf;
}

std::string formatDouble(const Spec& s, double v) {
    std::string fmt = "%" + s.flags + s.width + s.precision + s.conversion;
    // Room for the largest double under a plain "%f", which takes 309 digits, a point and 6
    // decimals. A longer result, from a large width or precision, is cut by snprintf.
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt.c_str(), v);
    return buf;
}

// The digits 0 to 9 of a language, taken from the formatter that writes sizes, so that a count in
// a sentence and a size beside it are in one script. nullptr when they are the ASCII digits.
const std::array<std::string, 10>* digitsOf(const std::string& language) {
    static std::mutex lock;
    // An empty optional records that a language uses ASCII digits, so it isn't asked again.
    // Entries are never erased and map nodes don't move, which is why the returned pointer stays
    // good after the lock is released.
    static std::map<std::string, std::optional<std::array<std::string, 10>>> known;
    std::lock_guard guard(lock);
    auto it = known.find(language);
    if (it == known.end()) {
        std::array<std::string, 10> digits;
        bool ascii = true;
        for (int d = 0; d < 10; ++d) {
            digits[static_cast<size_t>(d)] = DisplayText::digits(d, language);
            ascii = ascii && digits[static_cast<size_t>(d)] == std::string(1, static_cast<char>('0' + d));
        }
        it = known.emplace(language, ascii ? std::nullopt : std::optional(digits)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// Only ASCII digits are replaced, so a sign or padding stays: with Arabic-Indic digits "-12"
// becomes "-١٢". The result can be longer in bytes than the input.
std::string inDigitsOf(const std::string& language, std::string ascii) {
    const auto* digits = digitsOf(language);
    if (!digits) return ascii;
    std::string out;
    for (char c : ascii) {
        if (isDigit(c)) out += (*digits)[static_cast<size_t>(c - '0')];
        else out += c;
    }
    return out;
}

std::string asString(const FormatArg::Value& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto i = std::get_if<long long>(&v)) return std::to_string(*i);
    char buf[64];
    // "%g" keeps six significant digits: 0.5 gives "0.5", but 1234567.0 gives "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", std::get<double>(v));
    return buf;
}

// The conversion asks for a form, but the value has the last word: text given to "%d" or "%f" is
// written as text instead of being misread as a number. Language digits are used for integers
// only; doubles keep ASCII digits.
std::string render(const Spec& s, const FormatArg& arg, const std::string& language) {
    const auto& v = arg.value();
    const bool local = !arg.asciiDigits();
    switch (kindOf(s.conversion)) {
        case 's':
            if (local && std::holds_alternative<long long>(v)) return inDigitsOf(language, asString(v));
            return asString(v);
        case 'f':
            if (auto d = std::get_if<double>(&v)) return formatDouble(s, *d);
            // An integer is accepted for a floating conversion: 3 under "%.1f" gives "3.0".
            if (auto i = std::get_if<long long>(&v)) return formatDouble(s, static_cast<double>(*i));
            return asString(v);
        default: {
            std::string text;
            // A double under an integer conversion loses its fraction: 2.9 is written as 2.
            if (auto i = std::get_if<long long>(&v)) text = formatInteger(s, *i);
            else if (auto d = std::get_if<double>(&v)) text = formatInteger(s, static_cast<long long>(*d));
            else return asString(v);
            // Hexadecimal, octal and characters are codes, not counts.
            bool decimal = std::string_view("dDiuU").find(s.conversion) != std::string_view::npos;
            return local && decimal ? inDigitsOf(language, std::move(text)) : text;
        }
    }
}

// The arguments of a key that can be the count choosing a plural form, in the order they are
// tried. In our keys the noun follows its count ("%lld items", "%lld of %lld items", "%lld found
// in %@ items"), so a count followed by a word comes first, the last such one first; any other
// count is tried after those.
std::vector<int> countArgumentsOf(const std::string& key) {
    // The English text is examined, not the translation, because the rule about the noun after its
    // count relies on English word order.
    const std::string english = englishText(key);
    std::vector<int> beforeWord, others;
    int next = 0;
    for (const auto& s : findSpecs(english)) {
        if (s.conversion == '%') continue;
        // Indexes are 0-based here. A specifier with an explicit position doesn't advance the
        // sequential counter, the same as in format() and specifierSignature(), which have to
        // agree with this.
        int index = s.position > 0 ? s.position - 1 : next++;
        char kind = kindOf(s.conversion);
        // Text arguments are kept as candidates because a count may arrive already grouped, as
        // "12,345". Floating arguments never choose a form.
        if (kind != 'i' && kind != 's') continue;
        bool word = s.end + 1 < english.size() && english[s.end] == ' ' &&
                    std::isalpha(static_cast<unsigned char>(english[s.end + 1]));
        (word ? beforeWord : others).push_back(index);
    }
    // In "%lld of %lld items" both specifiers stand before a word, giving 0, 1; reversed, index 1,
    // the count of "items", is tried first.
    std::reverse(beforeWord.begin(), beforeWord.end());
    beforeWord.insert(beforeWord.end(), others.begin(), others.end());
    return beforeWord;
}

// A count given as text is a grouped number ("12,345", "12 345", "١٢٬٣٤٥"): digits of any
// script with grouping marks between them and nothing else. Names and paths that hold a letter
// or a sign are not counts.
std::optional<double> numberInText(const std::string& text) {
    // "12,345" adds up to 12345, the comma being skipped. A point is a grouping mark too, so
    // "1.234" is 1234 and a decimal such as "1.5" would read as 15. Summing in a double keeps very
    // long digit runs from overflowing, at the cost of precision.
    double value = 0;
    bool digits = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for bytes that are not valid UTF-8, as a file name may
        // hold.
        if (c < 0) return std::nullopt;
        if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            value = value * 10 + u_charDigitValue(c);
            digits = true;
        } else if (!digits || !(c == ',' || c == '.' || c == '\'' || c == 0x2019 || c == 0x066C ||
                                u_isUWhiteSpace(c) || u_charType(c) == U_FORMAT_CHAR)) {
            return std::nullopt;
        }
    }
    // An empty text has no digit and is therefore not a count of zero.
    return digits ? std::optional<double>(value) : std::nullopt;
}

// The magnitude is used, so -1 takes the same form as 1. A double is not a count.
std::optional<double> countIn(const FormatArg& arg) {
    if (auto i = std::get_if<long long>(&arg.value())) return std::fabs(static_cast<double>(*i));
    if (auto s = std::get_if<std::string>(&arg.value())) return numberInText(*s);
    return std::nullopt;
}

std::string languageFromEnvironment() {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string value = v;
        // LANGUAGE may list several, separated by ":".
        size_t start = 0;
        // With "<=" a list that ends in ":" yields one more, empty item, which matches no
        // language; substr accepts a start equal to the size.
        while (start <= value.size()) {
            size_t colon = value.find(':', start);
            std::string item = value.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            // Two characters are enough to match: "de_DE.UTF-8" is compared as "de".
            std::string code = item.substr(0, 2);
            for (const auto& lang : interfaceLanguages())
                if (code == lang) return lang;
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        // A LANGUAGE without a known language lets the next variable be tried, but a locale
        // variable doesn't: LC_ALL=ja_JP gives "en" even when LANG is de_DE.
        if (var != std::string("LANGUAGE")) break;  // the first locale variable that is set decides
    }
    return "en";
}

}  // namespace

// The codes must stay two characters long, since languageFromEnvironment compares just that much.
const std::vector<std::string>& interfaceLanguages() {
    static const std::vector<std::string> langs = {"en", "he", "ar", "de", "es", "fr", "ru"};
    return langs;
}

std::vector<std::string> TableValue::variants() const {
    if (forms.empty()) return {text};
    std::vector<std::string> texts;
    for (const auto& [category, form] : forms) texts.push_back(form);
    return texts;
}

std::map<std::string, TableValue> parseTable(std::string_view text) {
    std::map<std::string, TableValue> table;
    // With exceptions turned off, malformed JSON comes back as a discarded value, which is not an
    // object, so the result is an empty table.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return table;
    for (auto it = json.begin(); it != json.end(); ++it) {
        TableValue value;
        if (it.value().is_string()) {
            value.text = it.value().get<std::string>();
        } else if (it.value().is_object()) {
            for (auto form = it.value().begin(); form != it.value().end(); ++form)
                if (form.value().is_string()) value.forms.emplace(form.key(), form.value().get<std::string>());
            // An object without a single text form is skipped, and the key then shows its English
            // text.
            if (value.forms.empty()) continue;
        } else {
            continue;
        }
        table.emplace(it.key(), std::move(value));
    }
    return table;
}

std::map<std::string, TableValue> rawTable(const std::string& language) {
    auto text = embeddedTable(language);
    if (text.empty()) return {};
    return parseTable(text);
}

struct Bundle::Rules {
    std::unique_ptr<icu::PluralRules> icu;

    explicit Rules(const std::string& language) {
        UErrorCode status = U_ZERO_ERROR;
        icu.reset(icu::PluralRules::forLocale(icu::Locale(language.c_str()), status));
        // Without rules pluralCategory answers "other", so a failure in ICU costs the plural forms
        // but not the translations.
        if (U_FAILURE(status)) icu.reset();
    }
};

Bundle::Bundle() : rules_(std::make_shared<const Rules>(language_)) {}

// rules_ reads the member because the parameter has been moved from by then. This needs language_
// to be declared before rules_, as members are initialized in declaration order.
Bundle::Bundle(std::string language, std::unordered_map<std::string, std::string> table)
    : language_(std::move(language)), rules_(std::make_shared<const Rules>(language_)) {
    for (auto& [key, text] : table) add(key, TableValue{std::move(text), {}});
}

Bundle::Bundle(std::string language, const std::map<std::string, TableValue>& table)
    : language_(std::move(language)), rules_(std::make_shared<const Rules>(language_)) {
    for (const auto& [key, value] : table) add(key, value);
}

namespace {

// Whether a plural form of `key` asks for the key's arguments less the count that chooses the
// form, and nothing else: a form that names its number in its word (the Arabic dual, "ملفان", is
// "two files") writes no number before it.
bool leavesOutItsCount(const std::string& key, const std::string& form) {
    const auto counts = countArgumentsOf(key);
    if (counts.empty()) return false;
    auto wanted = specifierSignature(englishText(key));
    // Signatures count positions from 1, countArgumentsOf from 0. For "%lld files" the wanted
    // signature is (1, i); with position 1 erased it is empty, which matches a form that has no
    // specifier.
    const int count = counts.front() + 1;
    const auto before = wanted.size();
    std::erase_if(wanted, [count](const auto& spec) { return spec.first == count; });
    return wanted.size() < before && specifierSignature(form) == wanted;
}

}  // namespace

void Bundle::add(const std::string& key, const TableValue& value) {
    // A translation that asks for other arguments than its key would misplace or drop them.
    const auto signature = specifierSignature(englishText(key));
    // Signatures are sorted by position, so a translation may reorder its arguments with "%2$@ …
    // %1$lld" and still fit.
    auto fits = [&](const std::string& text) { return specifierSignature(text) == signature; };
    Entry entry;
    if (!value.hasForms()) {
        if (!fits(value.text)) return;
        entry.text = value.text;
    } else {
        for (const auto& [category, text] : value.forms) {
            if (fits(text)) {
                // The "other" form has to carry all arguments, because it stands in for any count
                // whose own form is absent; the other categories may leave out their number.
                entry.forms.emplace(category, text);
            } else if (category != "other" && leavesOutItsCount(key, text)) {
                entry.forms.emplace(category, text);
            }
        }
        if (entry.forms.empty()) return;
        auto other = entry.forms.find("other");
        // Without a fitting "other" the English text is the fallback, so entry.text is set for
        // every entry that is stored.
        entry.text = other != entry.forms.end() ? other->second : englishText(key);
        entry.countArguments = countArgumentsOf(key);
    }
    table_.insert_or_assign(key, std::move(entry));
}

// The code must match exactly; unlike the environment's values, "de_DE" is not shortened here and
// gives the English bundle.
std::shared_ptr<const Bundle> Bundle::forLanguage(const std::string& language) {
    std::string lang = "en";
    for (const auto& l : interfaceLanguages())
        if (l == language) lang = l;
    return std::make_shared<const Bundle>(lang, rawTable(lang));
}

// The pointer leads into the bundle's own table and is good only while the bundle lives. For an
// entry with plural forms this is the "other" text.
const std::string* Bundle::lookup(const std::string& key) const {
    auto it = table_.find(key);
    return it == table_.end() ? nullptr : &it->second.text;
}

const std::string* Bundle::lookup(const std::string& key, const std::vector<FormatArg>& args) const {
    auto it = table_.find(key);
    if (it == table_.end()) return nullptr;
    const Entry& entry = it->second;
    if (entry.forms.empty()) return &entry.text;
    // The first candidate that can be read as a number decides, and later ones are not tried.
    for (int index : entry.countArguments) {
        if (index >= static_cast<int>(args.size())) continue;
        auto count = countIn(args[static_cast<size_t>(index)]);
        // For "%lld of %@ items" the second argument is tried first; when it is a word such as
        // "many", the first count chooses. A form that leaves out the second argument would then
        // lose that word, hence the size check below.
        if (!count) continue;
        auto form = entry.forms.find(pluralCategory(*count));
        if (form == entry.forms.end()) return &entry.text;
        // A form that leaves out its count stands only for the count it leaves out.
        if (index != entry.countArguments.front() &&
            specifierSignature(form->second).size() < specifierSignature(entry.text).size())
            return &entry.text;
        return &form->second;
    }
    return &entry.text;
}

std::string Bundle::pluralCategory(double count) const {
    if (!rules_ || !rules_->icu) return "other";
    // Whole numbers in the 32-bit range go to the integer overload of select. The range is tested
    // before the cast, which is undefined for a double that doesn't fit; larger counts and
    // fractions use the double overload.
    icu::UnicodeString keyword = count == std::floor(count) && count <= 2147483647.0 && count >= -2147483647.0
                                     ? rules_->icu->select(static_cast<int32_t>(count))
                                     : rules_->icu->select(count);
    std::string out;
    keyword.toUTF8String(out);
    return out;
}

std::shared_ptr<const Bundle> defaultBundle() { return Bundle::forLanguage(languageFromEnvironment()); }

std::shared_ptr<const Bundle> bundle() {
    // Held while the default is built, so two first callers don't both build one. The mutex is not
    // recursive: nothing reached from defaultBundle may call bundle() or pseudo().
    std::lock_guard lock(stateMutex());
    auto& b = currentBundle();
    if (!b) b = defaultBundle();
    return b;
}

// Setting null makes the next bundle() build the default again.
void setBundle(std::shared_ptr<const Bundle> b) {
    std::lock_guard lock(stateMutex());
    currentBundle() = std::move(b);
}

bool pseudo() {
    std::lock_guard lock(stateMutex());
    return pseudoFlag();
}

void setPseudo(bool on) {
    std::lock_guard lock(stateMutex());
    pseudoFlag() = on;
}

// What follows the first "||" is a note that sets apart keys with equal English: ", ||between the
// items of a list" shows as ", ".
std::string englishText(const std::string& key) {
    auto bar = key.find("||");
    return bar == std::string::npos ? key : key.substr(0, bar);
}


// "%lld in %@" and "%2$@: %1$lld" both give (1, i), (2, s). Width and precision don't count, but
// an argument used twice is listed twice, so a translation that repeats one doesn't fit.
std::vector<std::pair<int, char>> specifierSignature(const std::string& text) {
    std::vector<std::pair<int, char>> sig;
    int next = 1;
    for (const auto& s : findSpecs(text)) {
        if (s.conversion == '%') continue;
        int index = s.position > 0 ? s.position : next++;
        sig.emplace_back(index, kindOf(s.conversion));
    }
    std::sort(sig.begin(), sig.end());
    return sig;
}

// The specifiers are found once, in `text` alone; what an argument brings in is not scanned, so a
// file named "%d" comes out unchanged.
std::string format(const std::string& text, const std::vector<FormatArg>& args, const std::string& language) {
    std::string out;
    out.reserve(text.size() + 32);
    size_t last = 0;
    size_t next = 0;
    for (const auto& s : findSpecs(text)) {
        out.append(text, last, s.begin - last);
        last = s.end;
        if (s.conversion == '%') {
            out += '%';
            continue;
        }
        size_t index = s.position > 0 ? static_cast<size_t>(s.position - 1) : next++;
        // A specifier without an argument is dropped, and the text around it closes up.
        if (index < args.size()) out += render(s, args[index], language);
    }
    out.append(text, last, std::string::npos);
    return out;
}

std::string string(const std::string& key, const std::vector<FormatArg>& args, const Bundle& in, bool on) {
    // The form is chosen from the arguments as given, before they are isolated: a direction mark
    // ahead of the first digit would keep numberInText from reading a count.
    const std::string* translated = in.lookup(key, args);
    std::string text = translated ? *translated : englishText(key);
    // Without arguments the text isn't formatted at all, so specifiers come out as they are
    // written, "%%" included.
    if (!args.empty()) {
        std::vector<FormatArg> prepared;
        prepared.reserve(args.size());
        for (const auto& a : args) {
            if (auto s = std::get_if<std::string>(&a.value()))
                prepared.emplace_back(DisplayText::isolatedArgument(*s));
            else
                prepared.push_back(a);
        }
        text = format(text, prepared, in.language());
    }
    // Pseudo text comes after formatting, so the arguments are accented and counted in the filler
    // too.
    return on ? pseudoText(text) : text;
}

std::string string(const std::string& key, const std::vector<FormatArg>& args) {
    // The local pointer keeps the bundle alive for the whole call, even if another thread sets a
    // new one. bundle() and pseudo() each take the lock and release it, so no lock is held while
    // formatting.
    auto b = bundle();
    return string(key, args, *b, pseudo());
}

std::string listed(const std::vector<std::string>& parts) {
    // Looked up once for the whole list, so the separator follows the interface language. The
    // parts are joined as given, without isolation, and an empty list gives an empty text.
    const std::string separator = string(", ||between the items of a list", {});
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : std::string()) + parts[i];
    return out;
}

namespace {

const std::vector<std::pair<std::u16string, std::u16string>>& accentMap() {
    static const std::vector<std::pair<std::u16string, std::u16string>> map = {
        {u"a", u"á"}, {u"e", u"é"}, {u"i", u"í"}, {u"o", u"ö"}, {u"u", u"ü"}, {u"A", u"Å"},
        {u"E", u"É"}, {u"I", u"Î"}, {u"O", u"Ø"}, {u"U", u"Ü"}, {u"c", u"ç"}, {u"n", u"ñ"},
        {u"s", u"š"}, {u"y", u"ý"}, {u"C", u"Ç"}, {u"N", u"Ñ"}, {u"S", u"Š"}};
    return map;
}

// Visits the extended grapheme clusters of a UTF-16 text.
template <typename F>
void forEachCluster(const icu::UnicodeString& text, F&& f) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without a break iterator the walk goes by code points; moveIndex32 steps over a
        // surrogate pair as one, so no character is split.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
            f(icu::UnicodeString(text, i, text.moveIndex32(i, 1) - i));
        return;
    }
    it->setText(text);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        f(icu::UnicodeString(text, start, end - start));
}

void appendMapped(const std::string& stretch, std::string& out) {
    auto u = icu::UnicodeString::fromUTF8(stretch);
    forEachCluster(u, [&](const icu::UnicodeString& cluster) {
        std::u16string c(cluster.getBuffer(), static_cast<size_t>(cluster.length()));
        for (const auto& [from, to] : accentMap()) {
            // Whole clusters are compared, so an "e" that already carries a combining accent
            // doesn't equal "e" and is copied without a second accent.
            if (c == from) {
                icu::UnicodeString(to.data(), static_cast<int32_t>(to.size())).toUTF8String(out);
                return;
            }
        }
        cluster.toUTF8String(out);
    });
}

}  // namespace

std::string pseudoText(const std::string& text) {
    std::string mapped;
    size_t last = 0;
    for (const auto& s : findSpecs(text)) {
        appendMapped(text.substr(last, s.begin - last), mapped);
        // Specifiers are copied untouched; accenting the "s" of "%s" would leave a text that can
        // no longer be formatted.
        mapped.append(text, s.begin, s.end - s.begin);
        last = s.end;
    }
    appendMapped(text.substr(last), mapped);

    size_t n = 0;
    forEachCluster(icu::UnicodeString::fromUTF8(text), [&](const icu::UnicodeString&) { ++n; });
    // About two fifths are added to imitate longer translations: "Cancel" has 6 clusters, 12 / 5
    // gives 2 dots, and the result is "[Çáñçél ··]". One or two clusters would round down to none,
    // so they get one dot, as does an empty text.
    size_t filler = n > 2 ? (2 * n) / 5 : 1;
    std::string out = "[" + mapped + " ";
    for (size_t i = 0; i < filler; ++i) out += "\u00B7";
    out += "]";
    return out;
}

}  // namespace varomel::L10n
