#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varomel {

// One batch rename rule: templates for the new name and extension, then an optional find and
// replace over the whole new name, then an optional change of case.
struct BatchRenameRule {
    enum class CaseChange { none, lower, upper, title };
    static constexpr std::array<CaseChange, 4> allCaseChanges = {CaseChange::none, CaseChange::lower,
                                                                 CaseChange::upper, CaseChange::title};

    std::string nameTemplate = "[N]";
    std::string extensionTemplate = "[E]";
    std::string find;
    std::string replace;
    bool useRegularExpression = false;
    bool caseSensitive = false;
    CaseChange caseChange = CaseChange::none;
    std::int64_t counterStart = 1;
    std::int64_t counterStep = 1;
    std::int64_t counterDigits = 1;

    // The ranges the batch rename window offers. A stored rule may hold any start and step; its
    // digits must be within the window's range.
    static constexpr std::int64_t maxCounterStart = 1'000'000;
    static constexpr std::int64_t maxCounterStep = 1'000;
    static constexpr std::int64_t maxCounterDigits = 10;

    bool operator==(const BatchRenameRule&) const = default;
};

std::string_view toRaw(BatchRenameRule::CaseChange change);
std::optional<BatchRenameRule::CaseChange> caseChangeFromRaw(std::string_view raw);

// The stored form: one object with the ten fields as keys (in field order with ordered_json).
// Reading requires every key with a value of its own type (counters 64-bit signed integers, the
// digits within the window's range); anything else throws
// nlohmann::json::exception and no field falls back to a default.
void to_json(nlohmann::json& json, const BatchRenameRule& rule);
void to_json(nlohmann::ordered_json& json, const BatchRenameRule& rule);
void from_json(const nlohmann::json& json, BatchRenameRule& rule);
void from_json(const nlohmann::ordered_json& json, BatchRenameRule& rule);

}  // namespace varomel
