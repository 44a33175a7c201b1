#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace varomel {

// An integer that names something rather than counts it (the number of a compression method, a
// number that becomes part of a file name): written in ASCII digits in every language.
struct AsciiNumber {
    long long value;
};

// One typed argument of a localised text. Strings are names, paths or finished texts (bytes as
// given; they are made safe for display when inserted); integers serve %lld and its kin and are
// written in the digits of the interface language, as sizes and dates are.
class FormatArg {
public:
    using Value = std::variant<std::string, long long, double>;

    FormatArg(const char* s) : value_(std::string(s ? s : "")) {}
    FormatArg(std::string s) : value_(std::move(s)) {}
    FormatArg(std::string_view s) : value_(std::string(s)) {}
    FormatArg(const std::filesystem::path& p) : value_(p.native()) {}
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
    FormatArg(T v) : value_(static_cast<long long>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(AsciiNumber n) : value_(n.value), asciiDigits_(true) {}

    const Value& value() const { return value_; }
    bool asciiDigits() const { return asciiDigits_; }

private:
    Value value_;
    bool asciiDigits_ = false;
};

namespace L10n {

// One value of a string table: a text, or texts by plural category ("zero", "one", "two", "few",
// "many", "other") when the words around a count change with it.
struct TableValue {
    std::string text;                            // a plain value; empty when the value has forms
    std::map<std::string, std::string> forms;    // category → text

    bool hasForms() const { return !forms.empty(); }
    // Every text this value can give.
    std::vector<std::string> variants() const;
};

// The string tables of one interface language: full keys ("View||function key") to texts.
class Bundle {
public:
    // One entry as kept for lookups: a value with forms also knows which arguments of its key
    // can be the count that chooses the form, in the order they are tried.
    struct Entry {
        std::string text;  // a plain text, or the "other" form (else the key's English text)
        std::map<std::string, std::string> forms;
        std::vector<int> countArguments;  // 0-based
    };

    Bundle();
    Bundle(std::string language, std::unordered_map<std::string, std::string> table);
    Bundle(std::string language, const std::map<std::string, TableValue>& table);

    // The bundle of one of the interface languages ("en", "he", …); an unknown code gives English.
    static std::shared_ptr<const Bundle> forLanguage(const std::string& language);

    const std::string& language() const { return language_; }
    // The interface languages in the order this bundle prefers them; the first is its own.
    std::vector<std::string> preferredLocalizations() const { return {language_}; }
    // The translation of a full key, or nullptr when the table has none. A value with plural forms
    // gives its "other" form.
    const std::string* lookup(const std::string& key) const;
    // The text of a key for these arguments: a value with plural forms gives the form that this
    // language's rules choose for the count among the arguments. nullptr when the table has none.
    const std::string* lookup(const std::string& key, const std::vector<FormatArg>& args) const;
    const std::unordered_map<std::string, Entry>& table() const { return table_; }
    // The plural category ("one", "few", "other", …) this language gives a count.
    std::string pluralCategory(double count) const;

private:
    struct Rules;
    void add(const std::string& key, const TableValue& value);

    std::string language_ = "en";
    std::unordered_map<std::string, Entry> table_;
    std::shared_ptr<const Rules> rules_;
};

// The seven interface languages, English first.
const std::vector<std::string>& interfaceLanguages();

// The raw table of one language as stored, without dropping translations whose specifiers differ
// from their key's (used by the check of the tables themselves).
std::map<std::string, TableValue> rawTable(const std::string& language);
// A table in its stored JSON form; values that are neither a text nor an object of texts are left out.
std::map<std::string, TableValue> parseTable(std::string_view json);

// The bundle chosen from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), else English.
std::shared_ptr<const Bundle> defaultBundle();

std::shared_ptr<const Bundle> bundle();
void setBundle(std::shared_ptr<const Bundle> b);
bool pseudo();
void setPseudo(bool on);

std::string string(const std::string& key, const std::vector<FormatArg>& args, const Bundle& in, bool pseudo);
std::string string(const std::string& key, const std::vector<FormatArg>& args);

// The parts one after another as a list of the interface language writes them, with its own
// comma: "6 bytes, modified …", "٦ بايت، …".
std::string listed(const std::vector<std::string>& parts);

// The pseudo-language form of a finished text.
std::string pseudoText(const std::string& text);

// The English text of a key: the part before the first "||".
std::string englishText(const std::string& key);

// Format specifiers of a text, as (argument index, kind) pairs; "%%" is not listed.
// Kinds: 's' string-like, 'i' integer, 'f' floating point, 'c' character, 'p' pointer.
std::vector<std::pair<int, char>> specifierSignature(const std::string& text);

// Formats a text with typed arguments. Never reads an argument it was not given. Integers in
// decimal (%lld, %d, %u, or given for %@) are written in the digits of `language` (an ICU locale
// identifier, "ar" or "ar_EG"), save those given as AsciiNumber.
std::string format(const std::string& text, const std::vector<FormatArg>& args, const std::string& language = "en");

}  // namespace L10n

template <typename... Args>
std::string L(const std::string& key, Args&&... args) {
    return L10n::string(key, std::vector<FormatArg>{FormatArg(std::forward<Args>(args))...});
}

}  // namespace varomel
