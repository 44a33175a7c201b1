#include "tools/BatchRenameRule.h"

#include <nlohmann/json.hpp>

namespace varomel {

namespace {

constexpr std::array<std::string_view, 4> kCaseChangeRaw = {"none", "lower", "upper", "title"};

template <typename Json>
void write(Json& json, const BatchRenameRule& rule) {
    json = Json::object();
    json["nameTemplate"] = rule.nameTemplate;
    json["extensionTemplate"] = rule.extensionTemplate;
    json["find"] = rule.find;
    json["replace"] = rule.replace;
    json["useRegularExpression"] = rule.useRegularExpression;
    json["caseSensitive"] = rule.caseSensitive;
    json["caseChange"] = std::string(toRaw(rule.caseChange));
    json["counterStart"] = rule.counterStart;
    json["counterStep"] = rule.counterStep;
    json["counterDigits"] = rule.counterDigits;
}

template <typename Json>
[[noreturn]] void refuse(const std::string& key, const std::string& why, const Json& json) {
    throw Json::other_error::create(501, "BatchRenameRule: \"" + key + "\" " + why, &json);
}

template <typename Json>
const Json& member(const Json& json, const std::string& key) {
    if (!json.is_object()) refuse("", "is not an object", json);
    return json.at(key);  // throws out_of_range when missing
}

template <typename Json>
std::string string(const Json& json, const std::string& key) {
    const auto& value = member(json, key);
    if (!value.is_string()) refuse(key, "must be a string", json);
    return value.template get<std::string>();
}

template <typename Json>
bool boolean(const Json& json, const std::string& key) {
    const auto& value = member(json, key);
    if (!value.is_boolean()) refuse(key, "must be true or false", json);
    return value.template get<bool>();
}

// Counters are checked against the window's ranges here, so a hand-edited preset or an Ask step
// can never ask for a billion-digit counter.
template <typename Json>
std::int64_t integer(const Json& json, const std::string& key, std::int64_t min, std::int64_t max) {
    const auto& value = member(json, key);
    if (!value.is_number_integer()) refuse(key, "must be an integer", json);
    if (value.is_number_unsigned() && value.template get<std::uint64_t>() > static_cast<std::uint64_t>(max))
        refuse(key, "is out of range", json);
    const auto v = value.template get<std::int64_t>();
    if (v < min || v > max) refuse(key, "is out of range", json);
    return v;
}

template <typename Json>
void read(const Json& json, BatchRenameRule& out) {
    BatchRenameRule rule;
    rule.nameTemplate = string(json, "nameTemplate");
    rule.extensionTemplate = string(json, "extensionTemplate");
    rule.find = string(json, "find");
    rule.replace = string(json, "replace");
    rule.useRegularExpression = boolean(json, "useRegularExpression");
    rule.caseSensitive = boolean(json, "caseSensitive");
    const auto change = caseChangeFromRaw(string(json, "caseChange"));
    if (!change) refuse("caseChange", "names no case change", json);
    rule.caseChange = *change;
    rule.counterStart = integer(json, "counterStart", 0, BatchRenameRule::maxCounterStart);
    rule.counterStep = integer(json, "counterStep", 1, BatchRenameRule::maxCounterStep);
    rule.counterDigits = integer(json, "counterDigits", 1, BatchRenameRule::maxCounterDigits);
    out = std::move(rule);
}

}  // namespace

std::string_view toRaw(BatchRenameRule::CaseChange change) { return kCaseChangeRaw[static_cast<size_t>(change)]; }

std::optional<BatchRenameRule::CaseChange> caseChangeFromRaw(std::string_view raw) {
    for (auto change : BatchRenameRule::allCaseChanges)
        if (toRaw(change) == raw) return change;
    return std::nullopt;
}

void to_json(nlohmann::json& json, const BatchRenameRule& rule) { write(json, rule); }
void to_json(nlohmann::ordered_json& json, const BatchRenameRule& rule) { write(json, rule); }
void from_json(const nlohmann::json& json, BatchRenameRule& rule) { read(json, rule); }
void from_json(const nlohmann::ordered_json& json, BatchRenameRule& rule) { read(json, rule); }

}  // namespace varomel
