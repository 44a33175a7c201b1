/*
 * Reduces a server's HTTP status and body to either a usable intent or one refusal reason. The
 * status decides the branch; the body matters only for a form or for telling apart refusals that
 * share a status.
 */
#include "core/ask/AskReply.h"

#include <nlohmann/json.hpp>

#include <array>

namespace varomel {

namespace {

// Listed in the order of the AskUnclear enumerators, since both conversions use the position as
// the enum value.
constexpr std::array<std::string_view, 5> unclearNames{"files", "destination", "folderName", "newName", "option"};

AskReply formOrBadReply(const nlohmann::json& json) {
    const auto badReply = AskReply::refused(AskRefusal::badReply);
    if (!json.is_object()) return badReply;
    // Parsing is strict: a single unexpected key rejects the whole form, even when its intent is
    // valid.
    for (const auto& [key, value] : json.items())
        if (key != "intent" && key != "unclear") return badReply;
    auto intentValue = json.find("intent");
    if (intentValue == json.end()) return badReply;
    auto intent = AskIntent::fromJson(*intentValue);
    if (!intent) return badReply;
    std::optional<AskUnclear> unclear;
    // A null "unclear" is treated like an absent one; any other value must be a known name.
    if (auto unclearValue = json.find("unclear"); unclearValue != json.end() && !unclearValue->is_null()) {
        if (!unclearValue->is_string()) return badReply;
        unclear = askUnclearFromRaw(unclearValue->get_ref<const std::string&>());
        if (!unclear) return badReply;
    }
    return AskReply::form(std::move(*intent), unclear);
}

}  // namespace

std::string_view toRaw(AskUnclear unclear) {
    auto index = static_cast<std::size_t>(unclear);
    // A value beyond the table gives an empty view instead of reading past its end.
    return index < unclearNames.size() ? unclearNames[index] : std::string_view();
}

std::optional<AskUnclear> askUnclearFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < unclearNames.size(); ++i)
        if (unclearNames[i] == raw) return static_cast<AskUnclear>(i);
    return std::nullopt;
}

AskReply AskReply::parse(int status, const std::vector<std::uint8_t>& body) {
    // Without exceptions: a body that is not JSON is simply a discarded value.
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    std::optional<std::string> errorCode;
    if (json.is_object())
        if (auto error = json.find("error"); error != json.end() && error->is_string())
            errorCode = error->get<std::string>();

    if (status == 200) return formOrBadReply(json);
    if (status == 400) return refused(AskRefusal::badRequest);
    // A missing error code compares unequal to any text, so a 403 without "off" becomes a bad
    // reply.
    if (status == 403) return refused(errorCode == "off" ? AskRefusal::off : AskRefusal::badReply);
    if (status == 429) return refused(errorCode == "monthlyCap" ? AskRefusal::monthlyCap : AskRefusal::dailyLimit);
    if (status >= 500 && status <= 599) return refused(AskRefusal::unavailable);
    return refused(AskRefusal::badReply);
}

}  // namespace varomel
