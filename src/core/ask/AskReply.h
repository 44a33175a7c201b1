#pragma once

#include "core/ask/AskIntent.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace varomel {

// Which part of a request the server found unclear.
enum class AskUnclear { files, destination, folderName, newName, option };

// Why no intent came back.
enum class AskRefusal {
    off,          // 403 {"error": "off"}: Ask is turned off on the server
    dailyLimit,   // 429 without "monthlyCap": today's limit is reached
    monthlyCap,   // 429 {"error": "monthlyCap"}: the month's limit is reached
    unavailable,  // 500 through 599
    badRequest,   // 400, or the request could not be encoded
    offline,      // the transport failed: no connection, time-out, certificate, cancelled
    noServer,     // the build names no server: nothing was sent
    badReply,     // any other status, and any 200 answer that is not a valid form
};

std::string_view toRaw(AskUnclear unclear);
std::optional<AskUnclear> askUnclearFromRaw(std::string_view raw);

// The outcome of one Ask request: an intent to plan from, perhaps with the part the server found
// unclear, or a refusal. Every answer, however malformed, becomes one of these.
struct AskReply {
    struct Form {
        AskIntent intent;
        std::optional<AskUnclear> unclear;
        bool operator==(const Form&) const = default;
    };
    struct Refused {
        AskRefusal reason;
        bool operator==(const Refused&) const = default;
    };

    std::variant<Form, Refused> value;

    static AskReply form(AskIntent intent, std::optional<AskUnclear> unclear = std::nullopt) {
        return {Form{std::move(intent), unclear}};
    }
    static AskReply refused(AskRefusal reason) { return {Refused{reason}}; }

    // The reply for an HTTP status and the raw bytes of the answer's body. The body is never
    // shown to anyone; a body that is not JSON (empty, not UTF-8, truncated) is read as none.
    static AskReply parse(int status, const std::vector<std::uint8_t>& body);

    const Form* asForm() const { return std::get_if<Form>(&value); }
    const Refused* asRefused() const { return std::get_if<Refused>(&value); }

    bool operator==(const AskReply&) const = default;
};

}  // namespace varomel
