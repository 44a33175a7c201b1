#pragma once

// Image files for the application's tests (they need Qt's image writers, which the rest of the
// support library does not link).

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace varomel::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(bytes.begin(), bytes.end());
}

inline QImage decoded(const Bytes& bytes) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

inline bool contains(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Left half red, right half blue.
inline QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

inline bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
inline bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

// A 40 × 20 JPEG (left half red) with an EXIF block whose orientation says "turn 90° clockwise
// to view", the camera make "SecretCam" and a GPS block whose area text is "Secret Lane": none of
// them may leave with the image.
inline Bytes sidewaysJpeg() {
    Bytes jpeg = encoded(halves(40, 20), "JPEG");
    const std::string make = "SecretCam";  // 10 bytes with its end, at offset 50
    const std::string area = std::string("ASCII\0\0\0", 8) + "Secret Lane";
    const auto areaLength = static_cast<std::uint8_t>(area.size());
    Bytes tiff{'M', 'M', 0, 42, 0, 0, 0, 8,                                   // big-endian header, first directory at 8
               0, 3,                                                           // three entries
               0x01, 0x0F, 0, 2, 0, 0, 0, static_cast<std::uint8_t>(make.size() + 1), 0, 0, 0, 50,  // Make
               0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,                       // Orientation = 6
               0x88, 0x25, 0, 4, 0, 0, 0, 1, 0, 0, 0, 60,                      // GPS directory at 60
               0, 0, 0, 0};                                                    // no next directory
    tiff.insert(tiff.end(), make.begin(), make.end());
    tiff.push_back(0);
    const Bytes gps{0, 1, 0x00, 0x1C, 0, 7, 0, 0, 0, areaLength, 0, 0, 0, 78, 0, 0, 0, 0};  // GPSAreaInformation
    tiff.insert(tiff.end(), gps.begin(), gps.end());
    tiff.insert(tiff.end(), area.begin(), area.end());
    Bytes app1{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    const auto length = app1.size() - 2;
    app1[2] = static_cast<std::uint8_t>(length >> 8);
    app1[3] = static_cast<std::uint8_t>(length);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());  // right after SOI
    return jpeg;
}

inline void pngChunk(Bytes& png, const std::string& type, const Bytes& data) {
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

// A file of a few dozen bytes that claims `side` × `side` pixels.
inline Bytes pixelBomb(std::uint32_t side = 50'000) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto b = [side](int shift) { return static_cast<std::uint8_t>(side >> shift); };
    pngChunk(png, "IHDR", {b(24), b(16), b(8), b(0), b(24), b(16), b(8), b(0), 8, 6, 0, 0, 0});
    Bytes zeros(1000, 0), deflated(2000);
    uLongf size = deflated.size();
    compress(deflated.data(), &size, zeros.data(), zeros.size());
    deflated.resize(size);
    pngChunk(png, "IDAT", deflated);
    pngChunk(png, "IEND", {});
    return png;
}

}  // namespace varomel::test
