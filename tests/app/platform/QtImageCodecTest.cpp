#include "app/platform/QtImageCodec.h"

#include "core/server/FeedbackImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace varomel;
using varomel::app::QtImageCodec;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(bytes.begin(), bytes.end());
}

QImage decoded(const Bytes& bytes) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

bool contains(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Left half red, right half blue.
QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

// A JPEG with an EXIF block whose orientation says "turn 90° clockwise to view", and a camera
// make that must not leave with the image.
Bytes sidewaysJpeg() {
    Bytes jpeg = encoded(halves(40, 20), "JPEG");
    const std::string make = "SecretCam";
    Bytes tiff{'M', 'M', 0, 42, 0, 0, 0, 8,  // big-endian header, first directory at 8
               0, 2,                          // two entries
               0x01, 0x0F, 0, 2, 0, 0, 0, static_cast<std::uint8_t>(make.size() + 1), 0, 0, 0, 38,  // Make
               0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,  // Orientation = 6
               0, 0, 0, 0};                               // no next directory
    tiff.insert(tiff.end(), make.begin(), make.end());
    tiff.push_back(0);
    Bytes app1{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    const auto length = app1.size() - 2;
    app1[2] = static_cast<std::uint8_t>(length >> 8);
    app1[3] = static_cast<std::uint8_t>(length);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());  // right after SOI
    return jpeg;
}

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
        if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
        gif.push_back(2);  // minimum code size
        gif.push_back(static_cast<std::uint8_t>(packed.size()));
        gif.insert(gif.end(), packed.begin(), packed.end());
        gif.push_back(0);
    }
    gif.push_back(0x3B);
    return gif;
}

void chunk(Bytes& png, const std::string& type, const Bytes& data) {
    const auto n = data.size();
    png.insert(png.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    const auto crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    png.insert(png.end(), body.begin(), body.end());
    png.insert(png.end(), {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                           static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
}

// A file of a few dozen bytes that claims 50,000 × 50,000 pixels.
Bytes pixelBomb() {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(png, "IHDR", {0, 0, 0xC3, 0x50, 0, 0, 0xC3, 0x50, 8, 6, 0, 0, 0});
    Bytes zeros(1000, 0), deflated(2000);
    uLongf size = deflated.size();
    compress(deflated.data(), &size, zeros.data(), zeros.size());
    deflated.resize(size);
    chunk(png, "IDAT", deflated);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace

TEST(QtImageCodec, PreparedImagesAreUprightSmallAndBare) {
    QtImageCodec codec;

    auto sideways = FeedbackImage::prepare(sidewaysJpeg(), codec);
    ASSERT_TRUE(sideways);
    EXPECT_EQ(sideways->type, "image/png");
    QImage upright = decoded(sideways->data);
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
    EXPECT_EQ(decoded(big->data).size(), QSize(2000, 666));

    // Noise does not compress: PNG is too large at 2000, JPEG takes over.
    QImage noise(2400, 1800, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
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
