#include "core/tools/BatchRenameRule.h"

#include "core/model/StrictJson.h"

#include <nlohmann/json.hpp>

#include <limits>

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
void read(const Json& json, BatchRenameRule& out) {
    BatchRenameRule rule;
    rule.nameTemplate = StrictJson::string(json, "nameTemplate");
    rule.extensionTemplate = StrictJson::string(json, "extensionTemplate");
    rule.find = StrictJson::string(json, "find");
    rule.replace = StrictJson::string(json, "replace");
    rule.useRegularExpression = StrictJson::boolean(json, "useRegularExpression");
    rule.caseSensitive = StrictJson::boolean(json, "caseSensitive");
    rule.caseChange = StrictJson::enumeration(json, "caseChange", caseChangeFromRaw);
    // Any 64-bit start and step are a rule (counting down from 2 by -1 swaps two names); counting
    // past the 64-bit range is refused per item when the names are made. The digits stay within
    // the window's range, so a hand-edited preset or an Ask step can never ask for a
    // billion-digit counter.
    constexpr auto min = std::numeric_limits<std::int64_t>::min(), max = std::numeric_limits<std::int64_t>::max();
    rule.counterStart = StrictJson::integer(json, "counterStart", min, max);
    rule.counterStep = StrictJson::integer(json, "counterStep", min, max);
    rule.counterDigits = StrictJson::integer(json, "counterDigits", 1, BatchRenameRule::maxCounterDigits);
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
