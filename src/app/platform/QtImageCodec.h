#pragma once

#include "core/server/ImageCodec.h"

namespace varomel::app {

// Feedback images on Qt's image readers and writers. Decoding is bounded: an image that claims
// more pixels than `maxPixels`, or that would need more memory than the reader's allocation limit,
// is not read at all, however small its file.
class QtImageCodec : public ImageCodec {
public:
    static constexpr long long maxPixels = 100'000'000;
    static constexpr int allocationLimitMB = 512;

    std::unique_ptr<Picture> thumbnail(const std::vector<std::uint8_t>& data, int maxSide) const override;
    std::optional<std::vector<std::uint8_t>> encode(const Picture& picture, Format format,
                                                   double quality) const override;
};

}  // namespace varomel::app
