#pragma once

#include "core/model/Uuid.h"
#include "core/server/FeedbackImage.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varomel {

// The body of one bug report or feature request. Building it never fails: texts are trimmed and
// the version, system and language texts cut; whether it may be sent is `problem`'s to say.
struct FeedbackReport {
    enum class Kind { bug, feature };

    static constexpr std::size_t maxTitle = 200;     // UTF-16 code units
    static constexpr std::size_t maxDetails = 5000;  // UTF-16 code units

    std::string installId;  // lower case
    Kind kind = Kind::bug;
    std::string title;
    std::string details;
    std::optional<std::string> email;  // none when the field was left empty
    std::string appVersion;
    std::string system;
    std::string locale;
    std::vector<FeedbackImage> images;

    FeedbackReport(const Uuid& installId, Kind kind, const std::string& title, const std::string& details,
                   const std::string& email, const std::string& appVersion, const std::string& system,
                   const std::string& locale, std::vector<FeedbackImage> images);

    // The first thing that keeps the report from being sent, worded for the user; none when it may
    // be sent.
    std::optional<std::string> problem() const;

    // One "@" with something before it, a domain of at least two non-empty labels, no white space,
    // at most 200 UTF-16 code units. Nothing more is asked of an address.
    static bool looksLikeEmail(const std::string& text);

    // The nine members in order; "email" is null when there is none.
    nlohmann::ordered_json toJson() const;

    bool operator==(const FeedbackReport&) const = default;
};

std::string_view toRaw(FeedbackReport::Kind kind);
std::optional<FeedbackReport::Kind> feedbackKindFromRaw(std::string_view raw);

}  // namespace varomel
