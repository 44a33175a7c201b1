/*
 * Turns the bytes of an image file into a small upright picture, and writes such a picture out as
 * PNG or JPEG. thumbnail wraps its result in a QtPicture, the one kind of Picture that encode
 * accepts. Failures come back as a null pointer or nullopt, without a reason.
 */
#include "app/platform/QtImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace varomel::app {

namespace {

class QtPicture : public ImageCodec::Picture {
public:
    explicit QtPicture(QImage image) : image(std::move(image)) {}
    int width() const override { return image.width(); }
    int height() const override { return image.height(); }

    QImage image;
};

// The pixels alone: a decoded image keeps the file's text chunks (and would write them back),
// so the pixels are copied into an image that never had any.
QImage pixelsOnly(QImage image) {
    // The copy made below carries no colour space, so the values must be sRGB before it is made.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    // Both formats take 32 bits a pixel, so source and copy have rows of equal length.
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage clean(image.size(), image.format());
    if (clean.isNull()) return clean;
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), static_cast<size_t>(image.bytesPerLine()), clean.scanLine(y));
    return clean;
}

}  // namespace

std::unique_ptr<ImageCodec::Picture> QtImageCodec::thumbnail(const std::vector<std::uint8_t>& data,
                                                             int maxSide) const {
    if (data.empty() || maxSide < 1) return nullptr;
    // fromRawData does not copy: `data` has to outlive the buffer and the reader, which are local
    // to this call.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);  // upright, as the orientation tag says
    reader.setAllocationLimit(allocationLimitMB);
    // Checked before the pixels are decoded. The product is taken in long long: 50000 x 50000
    // would overflow an int.
    const QSize claimed = reader.size();
    if (claimed.isValid() && static_cast<long long>(claimed.width()) * claimed.height() > maxPixels) return nullptr;

    QImage image;
    if (!reader.read(&image) || image.isNull()) return nullptr;  // the first frame of an animation
    // Only ever shrinks: with maxSide 256, 4000 x 3000 becomes 256 x 192, while 100 x 80 stays.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = pixelsOnly(std::move(image));
    if (image.isNull()) return nullptr;
    return std::make_unique<QtPicture>(std::move(image));
}

std::optional<std::vector<std::uint8_t>> QtImageCodec::encode(const Picture& picture, Format format,
                                                             double quality) const {
    const auto* qt = dynamic_cast<const QtPicture*>(&picture);
    if (!qt) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, format == Format::png ? "png" : "jpeg");
    // Rounded, since 0.29 * 100 falls just under 29 in a double and a plain cast would give 28.
    if (format == Format::jpeg) writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (!writer.write(qt->image)) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace varomel::app
