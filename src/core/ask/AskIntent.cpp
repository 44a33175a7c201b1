/*
 * Reads an `AskIntent` from parsed JSON, all or nothing, and converts its enums to and from their
 * raw names. One name table per enum serves both directions, with a name's position standing for
 * the enumerator's value. `fromJson` first turns away unknown members, then reads the required
 * operation, destination and patterns, and last takes the optional members through a `Reader`,
 * whose `ok` flag gathers their failures for a single check at the end.
 */
#include "core/ask/AskIntent.h"

#include "core/localization/DisplayText.h"
#include "core/server/WireText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace varomel {

namespace {

using Operation = AskIntent::Operation;
using Destination = AskIntent::Destination;
using Source = AskIntent::Source;
using Scope = AskIntent::Scope;
using ViewOption = AskIntent::ViewOption;

// The order must be that of `Operation`: "select" stands at index 2 because `Operation::select` is
// 2. A case added in only one of the two places shifts the names after it. Too few names still
// compile, leaving empty ones at the end.
constexpr std::array<std::string_view, askOperationCount> operationNames{
    "copy", "move", "select", "createFolder", "open", "breakdown", "find", "sort", "showHidden",
    "sameFolder", "swapPanes", "newTab", "folderSizes", "quickLook", "reveal", "newTextFile",
    "duplicate", "newFolderWithItems", "compress", "extract", "trash", "rename", "batchRename", "sync",
    "count", "totalSize", "largest", "smallest", "newest", "oldest", "compare",
    "openFile", "viewFile", "editFile", "copyNames", "copyPaths", "deselect", "invertSelection",
    "goBack", "goForward", "goUp", "addFavorite", "closeTab", "viewOption", "unsupported"};
constexpr std::array<std::string_view, 7> destinationNames{"otherPane", "newFolder", "existingFolder", "current",
                                                            "standardFolder", "path", "none"};
constexpr std::array<std::string_view, 4> sourceNames{"active", "left", "right", "both"};
constexpr std::array<std::string_view, 4> scopeNames{"selection", "matching", "all", "none"};
constexpr std::array<std::string_view, 6> viewOptionNames{"directoriesFirst", "kindColumn", "comfortableRows",
                                                           "functionKeyBar", "sidebar", "breakdownFollowsCursor"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromNames(const std::array<std::string_view, N>& names, std::string_view raw) {
    // The index found becomes the enumerator, which holds only while the enum numbers its cases
    // from 0 without gaps.
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == raw) return static_cast<Enum>(i);
    return std::nullopt;
}

template <std::size_t N, typename Enum>
std::string_view nameOf(const std::array<std::string_view, N>& names, Enum value) {
    // A value beyond the table gives an empty name instead of reading past the array.
    auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view();
}

// The members an intent may have. One that is read below but not listed here would make `fromJson`
// refuse every intent that carries it.
constexpr std::array<std::string_view, 17> keys{
    "operation", "patterns", "destination", "folderName", "reason", "inOtherPane", "newName", "sortBy",
    "turnOn", "textToReplace", "replacement", "source", "scope", "clarify", "includeSubfolders", "limit",
    "option"};

// Reading stops at the first member that does not fit; `ok` then stays false for the whole intent.
struct Reader {
    // Held by reference, so the JSON value must outlive the reader.
    const nlohmann::json& object;
    bool ok = true;

    const nlohmann::json* present(const char* key) const {
        auto it = object.find(key);
        // An explicit null counts as absent, so optional members may be sent either way.
        if (it == object.end() || it->is_null()) return nullptr;
        return &*it;
    }

    // None can mean absent or of the wrong type; only `ok` tells the two apart.
    std::optional<std::string> string(const char* key) {
        const auto* value = present(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return value->get<std::string>();
    }

    std::optional<bool> boolean(const char* key) {
        const auto* value = present(key);
        if (!value) return std::nullopt;
        if (!value->is_boolean()) {
            ok = false;
            return std::nullopt;
        }
        return value->get<bool>();
    }

    // Absent or null gives none; a string that names no case spoils the intent.
    template <typename Enum, typename FromRaw>
    std::optional<Enum> enumeration(const char* key, FromRaw fromRaw) {
        auto raw = string(key);
        if (!raw) return std::nullopt;
        auto value = fromRaw(std::string_view(*raw));
        // An absent member has already returned above, so this marks only a string that names no
        // case.
        if (!value) ok = false;
        return value;
    }

    // A whole number from 1 to 100, written as an integer or as a number with no fraction (5.0).
    std::optional<std::int64_t> limit() {
        const auto* value = present("limit");
        if (!value) return std::nullopt;
        std::optional<std::int64_t> whole;
        // Tested before the general integer case, because `is_number_integer` is true for unsigned
        // values too. The bound is checked before the cast, so a number too large for a signed one
        // leaves `whole` empty and is refused below.
        if (value->is_number_unsigned()) {
            if (value->get<std::uint64_t>() <= 100) whole = static_cast<std::int64_t>(value->get<std::uint64_t>());
        } else if (value->is_number_integer()) {
            whole = value->get<std::int64_t>();
        } else if (value->is_number_float()) {
            double d = value->get<double>();
            // The range is tested before the cast, which is undefined for a double that does not
            // fit: 5.0 gives 5, while 5.5 and 1e300 leave `whole` empty.
            if (std::isfinite(d) && d == std::round(d) && d >= 1 && d <= 100) whole = static_cast<std::int64_t>(d);
        }
        // Catches what the branches let through, such as 0 or -3, and values that are no number at
        // all.
        if (!whole || *whole < 1 || *whole > 100) {
            ok = false;
            return std::nullopt;
        }
        return whole;
    }
};

}  // namespace

std::optional<AskIntent> AskIntent::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    // An unknown member refuses the intent even when its value is null.
    for (const auto& [key, value] : json.items())
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) return std::nullopt;

    AskIntent intent;
    auto operationValue = json.find("operation");
    // Unlike the optional members, a null here is refused, since null is not a string.
    if (operationValue == json.end() || !operationValue->is_string()) return std::nullopt;
    auto operation = askOperationFromRaw(operationValue->get_ref<const std::string&>());
    if (!operation) return std::nullopt;
    intent.operation = *operation;

    auto destinationValue = json.find("destination");
    if (destinationValue == json.end() || !destinationValue->is_string()) return std::nullopt;
    auto destination = askDestinationFromRaw(destinationValue->get_ref<const std::string&>());
    if (!destination) return std::nullopt;
    intent.destination = *destination;

    auto patterns = json.find("patterns");
    // The array must be there but may be empty; one element that is not a string refuses the whole
    // intent.
    if (patterns == json.end() || !patterns->is_array()) return std::nullopt;
    for (const auto& pattern : *patterns) {
        if (!pattern.is_string()) return std::nullopt;
        intent.patterns.push_back(pattern.get<std::string>());
    }

    Reader read{json};
    intent.folderName = read.string("folderName");
    intent.reason = read.string("reason");
    // `value_or` also covers a value of the wrong type, but `ok` is false by then and the intent
    // is dropped below.
    intent.inOtherPane = read.boolean("inOtherPane").value_or(false);
    intent.newName = read.string("newName");
    intent.sortBy = read.enumeration<SortColumn>("sortBy", sortColumnFromRaw);
    intent.turnOn = read.boolean("turnOn");
    intent.textToReplace = read.string("textToReplace");
    intent.replacement = read.string("replacement");
    intent.source = read.enumeration<Source>("source", askSourceFromRaw).value_or(Source::active);
    intent.scope = read.enumeration<Scope>("scope", askScopeFromRaw).value_or(Scope::matching);
    intent.clarify = read.string("clarify");
    intent.includeSubfolders = read.boolean("includeSubfolders").value_or(false);
    intent.limit = read.limit();
    intent.option = read.enumeration<ViewOption>("option", askViewOptionFromRaw);
    // `ok` is only ever cleared, so one check after the last read covers every optional member.
    if (!read.ok) return std::nullopt;
    return intent;
}

std::string AskIntent::shownServerText(const std::string& text) {
    // Cut first, so the limit of 500 counts the characters as received, not as made visible.
    return DisplayText::visibleText(WireText::firstCharacters(text, 500));
}

std::string_view toRaw(Operation operation) { return nameOf(operationNames, operation); }
std::string_view toRaw(Destination destination) { return nameOf(destinationNames, destination); }
std::string_view toRaw(Source source) { return nameOf(sourceNames, source); }
std::string_view toRaw(Scope scope) { return nameOf(scopeNames, scope); }
std::string_view toRaw(ViewOption option) { return nameOf(viewOptionNames, option); }

std::optional<Operation> askOperationFromRaw(std::string_view raw) { return fromNames<Operation>(operationNames, raw); }
std::optional<Destination> askDestinationFromRaw(std::string_view raw) {
    return fromNames<Destination>(destinationNames, raw);
}
std::optional<Source> askSourceFromRaw(std::string_view raw) { return fromNames<Source>(sourceNames, raw); }
std::optional<Scope> askScopeFromRaw(std::string_view raw) { return fromNames<Scope>(scopeNames, raw); }
std::optional<ViewOption> askViewOptionFromRaw(std::string_view raw) {
    return fromNames<ViewOption>(viewOptionNames, raw);
}

bool isQuestion(Operation operation) {
    // Relies on the questions standing together in the enum, from `count` (24) to `compare` (30);
    // a new question must go between them.
    return operation >= Operation::count && operation <= Operation::compare;
}

}  // namespace varomel
