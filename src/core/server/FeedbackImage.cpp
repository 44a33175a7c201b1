/*
 * Shrinks and re-encodes a user's image until it fits the attachment size limit, and writes the
 * result as JSON with Base64 data.
 */
#include "core/server/FeedbackImage.h"

#include "core/model/Base64.h"

#include <nlohmann/json.hpp>

namespace varomel {

std::optional<FeedbackImage> FeedbackImage::prepare(const std::vector<std::uint8_t>& data, const ImageCodec& codec) {
    // 2000, 1500, 1125, 843, 632, 474: each pass three quarters of the one before.
    for (int side = maxSide;; side = side * 3 / 4) {
        const auto picture = codec.thumbnail(data, side);
        if (!picture) return std::nullopt;
        // A failed encode is treated like one that is too large: the search moves on to the next
        // quality or size.
        if (auto png = codec.encode(*picture, ImageCodec::Format::png, 1.0); png && png->size() <= maxBytes)
            return FeedbackImage{"image/png", std::move(*png)};
        for (double quality : {0.85, 0.7, 0.55})
            if (auto jpeg = codec.encode(*picture, ImageCodec::Format::jpeg, quality); jpeg && jpeg->size() <= maxBytes)
                return FeedbackImage{"image/jpeg", std::move(*jpeg)};
        // Tested after the tries, so 632 still goes on to 474, and 474 is tried in full before
        // giving up.
        if (side <= 533) return std::nullopt;
    }
}

nlohmann::ordered_json FeedbackImage::toJson() const {
    return nlohmann::ordered_json{{"type", type}, {"data", Base64::encode(data)}};
}

}  // namespace varomel
