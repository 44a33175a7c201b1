#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace varomel {

// A raw DEFLATE stream (no zlib header, no trailing checksum), compressing or decompressing.
// Owned by one operation on one thread.
class DeflateStream {
public:
    using Output = std::function<void(std::span<const std::uint8_t>)>;

    static constexpr std::size_t bufferSize = 256 * 1024;

    // Throws ZipError::corrupt("stream") when the codec cannot start.
    explicit DeflateStream(bool encode);
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    // Feeds input through the codec and hands each produced block to output, in order. The block
    // lives in the stream's own buffer and is valid only during the call. final marks the last
    // input of the stream. Throws ZipError::corrupt("data") on bad data, or when a decompressor's
    // input ends before its stream does; errors thrown by output pass through unchanged.
    void process(std::span<const std::uint8_t> input, bool final, const Output& output);

    // Starts a new stream on the same state and buffer, which is much cheaper than a new object
    // when an archive holds thousands of small files.
    void reset();

    bool encoding() const { return encoding_; }
    bool finished() const { return finished_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    bool encoding_;
    bool finished_ = false;
};

}  // namespace varomel
