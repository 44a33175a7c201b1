#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace varomel {

// Reading and writing images for feedback attachments. Core decides what is tried; the codec (the
// app's, on the desktop's image library, or a test's) does the pixels.
class ImageCodec {
public:
    enum class Format { png, jpeg };

    // A decoded image, opaque to core.
    class Picture {
    public:
        virtual ~Picture() = default;
        virtual int width() const = 0;
        virtual int height() const = 0;
    };

    virtual ~ImageCodec() = default;

    // The first image in `data` (the first frame of an animation), upright as its orientation tag
    // says, made no larger than `maxSide` on its longer side (never enlarged). None when the data
    // holds no image the codec can read within its memory limits.
    virtual std::unique_ptr<Picture> thumbnail(const std::vector<std::uint8_t>& data, int maxSide) const = 0;

    // The picture's pixels written as one image of `format`, and nothing else (no text, no
    // location, no camera data). `quality` (0 to 1) is for JPEG; PNG ignores it. None when it
    // cannot be written.
    virtual std::optional<std::vector<std::uint8_t>> encode(const Picture& picture, Format format,
                                                           double quality) const = 0;
};

}  // namespace varomel
