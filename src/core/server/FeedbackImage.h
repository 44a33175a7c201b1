#pragma once

#include "core/server/ImageCodec.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varomel {

// One image attached to a feedback report: its media type and encoded bytes.
struct FeedbackImage {
    static constexpr std::size_t maxCount = 3;
    static constexpr std::size_t maxBytes = 900000;
    static constexpr int maxSide = 2000;

    std::string type;  // "image/png" or "image/jpeg"
    std::vector<std::uint8_t> data;

    // The attachment for whatever image data the user gave: upright, at most 2000 pixels on its
    // longer side, lossless PNG when that fits in 900,000 bytes, else JPEG at falling quality, then
    // smaller sizes. None when the data is no readable image or nothing fits.
    static std::optional<FeedbackImage> prepare(const std::vector<std::uint8_t>& data, const ImageCodec& codec);

    // {"type": …, "data": Base64}
    nlohmann::ordered_json toJson() const;

    bool operator==(const FeedbackImage&) const = default;
};

}  // namespace varomel
