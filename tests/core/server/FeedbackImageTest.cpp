/*
 * Checks how FeedbackImage::prepare walks down a ladder of sizes and encodings until one fits its
 * byte limit. A fake codec replaces real image work: each test sets its size function, prepare
 * calls thumbnail and encode, and both log what they were asked for. The tests compare those logs
 * as well as the result, so they pin the order and number of attempts too.
 */
#include "core/server/FeedbackImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace varomel;
using Format = ImageCodec::Format;

namespace {

// A codec whose pictures are only sizes and whose encodings are only lengths, so each rung of the
// ladder can be set to fit or not.
class FakeCodec : public ImageCodec {
public:
    struct Picture : ImageCodec::Picture {
        int side;
        explicit Picture(int s) : side(s) {}
        int width() const override { return side; }
        int height() const override { return side / 2; }
    };

    // Bytes of an encoding at (side, format, quality); none for an encoding that fails.
    std::function<std::optional<std::size_t>(int, Format, double)> size;
    // Larger than any side asked for below, so thumbnail hands back exactly the side requested:
    // min(4000, 2000) is 2000.
    int original = 4000;
    mutable std::vector<int> sides;
    mutable std::vector<std::string> encodings;

    std::unique_ptr<ImageCodec::Picture> thumbnail(const std::vector<std::uint8_t>& data, int maxSide) const override {
        // Logged before the empty check, so an attempt that yields no picture still counts; the
        // test for unreadable data relies on it.
        sides.push_back(maxSide);
        if (data.empty()) return nullptr;
        return std::make_unique<Picture>(std::min(original, maxSide));
    }

    std::optional<std::vector<std::uint8_t>> encode(const ImageCodec::Picture& picture, Format format,
                                                    double quality) const override {
        // The cast holds because the pictures encoded here come from this codec's own thumbnail.
        const int side = static_cast<const Picture&>(picture).side;
        encodings.push_back(std::to_string(side) + (format == Format::png ? " png" : " jpeg " + std::to_string(quality).substr(0, 4)));
        auto n = size(side, format, quality);
        if (!n) return std::nullopt;
        return std::vector<std::uint8_t>(*n, format == Format::png ? 'p' : 'j');
    }


};

const std::vector<std::uint8_t> someImage{1, 2, 3};

}  // namespace

TEST(FeedbackImage, LadderOfSizesAndQualities) {
    // Each side is three quarters of the one before, rounded down: 1125 gives 843.75, so 843, and
    // 843 gives 632.25, so 632.
    const std::vector<int> allSides{2000, 1500, 1125, 843, 632, 474};
    struct Case {
        const char* what;
        std::function<std::optional<std::size_t>(int, Format, double)> size;
        std::optional<std::string> type;
        std::size_t encodings;
        mutable std::vector<int> sides;
    } cases[] = {
        {"a screenshot fits as PNG at once", [](int, Format, double) { return 400000; }, "image/png", 1, {2000}},
        {"exactly the limit fits", [](int, Format, double) { return 900000; }, "image/png", 1, {2000}},
        {"a photograph fits as JPEG",
         [](int, Format f, double) { return f == Format::png ? 5000000 : 600000; }, "image/jpeg", 2, {2000}},
        {"one byte over moves on to the next quality",
         [](int, Format f, double q) -> std::size_t { return f == Format::png ? 900001 : q > 0.6 ? 900001 : 900000; },
         "image/jpeg", 4, {2000}},
        {"an encoding that fails is passed over",
         [](int, Format f, double q) -> std::optional<std::size_t> {
             // PNG and the first JPEG, whose quality is above 0.8, yield nothing; the second JPEG
             // yields 10 bytes, which makes three encodings at the first side.
             if (f == Format::png || q > 0.8) return std::nullopt;
             return 10;
         },
         "image/jpeg", 3, {2000}},
        {"fits only at the last size", [](int side, Format, double) -> std::size_t { return side > 474 ? 2000000 : 800000; },
         "image/png", 21, allSides},
        {"fits nowhere", [](int, Format, double) { return 900001; }, std::nullopt, 24, allSides},
    };
    for (const auto& c : cases) {
        FakeCodec codec;
        codec.size = c.size;
        auto image = FeedbackImage::prepare(someImage, codec);
        EXPECT_EQ(image ? std::optional(image->type) : std::nullopt, c.type) << c.what;
        // A side where nothing fits costs four encodings, one PNG and three JPEG qualities.
        // Nothing fitting at all gives 6 × 4 = 24; a PNG that fits at the sixth side gives 5 × 4 +
        // 1 = 21.
        EXPECT_EQ(codec.encodings.size(), c.encodings) << c.what;
        EXPECT_EQ(codec.sides, c.sides) << c.what;
        if (image) {
            EXPECT_LE(image->data.size(), FeedbackImage::maxBytes);
        }
    }
}

TEST(FeedbackImage, UnreadableDataGivesNone) {
    FakeCodec codec;
    codec.size = [](int, Format, double) { return 10; };
    EXPECT_FALSE(FeedbackImage::prepare({}, codec));
    EXPECT_EQ(codec.sides, std::vector<int>{2000});  // no smaller size is tried
    EXPECT_TRUE(codec.encodings.empty());
}
