/*
 * Runs generated pictures through FeedbackImage::prepare with a QtImageCodec and decodes the
 * results to judge them by pixels, size and bytes. The first test covers what is turned or
 * dropped: orientation, later frames and embedded text. The second covers the limits on size and
 * input that yields no picture. Refused input gives an empty result, so presence is asserted
 * before the data is read.
 */
#include "app/platform/QtImageCodec.h"

#include "core/server/FeedbackImage.h"
#include "support/ImageFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

using namespace varomel;
using varomel::app::QtImageCodec;
using namespace varomel::test;

namespace {

// Two frames of 2×2: the first red, the second blue. Every pixel is sent after a clear code, so
// the LZW table never grows past the 3-bit codes.
Bytes twoFrameGif() {
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255};
    const Bytes loop{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    gif.insert(gif.end(), loop.begin(), loop.end());
    for (int colour : {0, 1}) {
        const Bytes control{0x21, 0xF9, 4, 0, 10, 0, 0, 0};
        gif.insert(gif.end(), control.begin(), control.end());
        const Bytes descriptor{0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0};
        gif.insert(gif.end(), descriptor.begin(), descriptor.end());
        std::vector<int> codes;
        // With a minimum code size of 2, code 4 clears the table and code 5 ends the data. A frame
        // is thus the pair 4, colour for each of its four pixels, then 5: nine codes of 3 bits, 27
        // bits together.
        for (int i = 0; i < 4; ++i) codes.insert(codes.end(), {4, colour});
        codes.push_back(5);
        Bytes packed;
        unsigned bits = 0, count = 0;
        for (int code : codes) {
            bits |= static_cast<unsigned>(code) << count;
            count += 3;
            while (count >= 8) {
                packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        // Codes are packed from the low bit up. 27 bits fill three bytes and leave 3 bits over,
        // which go out here as a fourth byte.
        if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
        gif.push_back(2);  // minimum code size
        gif.push_back(static_cast<std::uint8_t>(packed.size()));
        gif.insert(gif.end(), packed.begin(), packed.end());
        gif.push_back(0);
    }
    gif.push_back(0x3B);
    return gif;
}

}  // namespace

TEST(QtImageCodec, PreparedImagesAreUprightSmallAndBare) {
    QtImageCodec codec;

    auto sideways = FeedbackImage::prepare(sidewaysJpeg(), codec);
    ASSERT_TRUE(sideways);
    EXPECT_EQ(sideways->type, "image/png");
    QImage upright = decoded(sideways->data);
    // The pixel checks below read fixed positions, so a wrong size has to end the test here.
    ASSERT_EQ(upright.size(), QSize(20, 40));
    EXPECT_TRUE(reddish(upright.pixel(10, 5))) << std::hex << upright.pixel(10, 5);  // the left half is on top now
    EXPECT_TRUE(bluish(upright.pixel(10, 35)));
    EXPECT_FALSE(contains(sideways->data, "SecretCam"));

    auto animated = FeedbackImage::prepare(twoFrameGif(), codec);
    ASSERT_TRUE(animated);
    QImage first = decoded(animated->data);
    ASSERT_EQ(first.size(), QSize(2, 2));
    EXPECT_TRUE(reddish(first.pixel(1, 1)));

    QImage withText = halves(64, 32);
    withText.setText("Comment", "home address: 1 Secret Lane");
    auto png = encoded(withText, "PNG");
    // Proves that the input carries the text readably. Without this, the check on the result would
    // also pass for a picture that never held it.
    ASSERT_TRUE(contains(png, "Secret Lane"));
    auto bare = FeedbackImage::prepare(png, codec);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(contains(bare->data, "Secret Lane"));
    EXPECT_TRUE(decoded(bare->data).text().isEmpty());
}

TEST(QtImageCodec, LargeImagesShrinkAndUnreadableOnesGiveNone) {
    QtImageCodec codec;
    auto big = FeedbackImage::prepare(encoded(halves(3000, 1000), "PNG"), codec);
    ASSERT_TRUE(big);
    // The longer side goes from 3000 to 2000; the other becomes 1000 * 2000 / 3000 = 666.67, cut
    // to 666.
    EXPECT_EQ(decoded(big->data).size(), QSize(2000, 666));

    // Noise does not compress: PNG is too large at 2000, JPEG takes over.
    QImage noise(2400, 1800, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        // The shift keeps the upper 24 bits of the generator, because its lowest bits repeat after
        // a few steps and would give PNG a pattern to compress.
        for (int x = 0; x < noise.width(); ++x) line[x] = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    }
    auto photo = FeedbackImage::prepare(encoded(noise, "PNG"), codec);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->type, "image/jpeg");
    EXPECT_LE(photo->data.size(), FeedbackImage::maxBytes);
    EXPECT_LE(std::max(decoded(photo->data).width(), decoded(photo->data).height()), 2000);

    EXPECT_FALSE(FeedbackImage::prepare({}, codec));
    const std::string text = "just some text, not an image";
    EXPECT_FALSE(FeedbackImage::prepare(Bytes(text.begin(), text.end()), codec));
    EXPECT_FALSE(FeedbackImage::prepare(pixelBomb(), codec));
}
