#include "core/zip/DeflateStream.h"

#include "core/zip/ZipError.h"

#include <zlib.h>

namespace varomel {

struct DeflateStream::State {
    z_stream z{};
    std::unique_ptr<std::uint8_t[]> buffer{new std::uint8_t[bufferSize]};  // not zeroed: only written into
    bool initialised = false;
};

DeflateStream::DeflateStream(bool encode) : state_(std::make_unique<State>()), encoding_(encode) {
    // Negative window bits select raw DEFLATE.
    int rc = encode ? deflateInit2(&state_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)
                    : inflateInit2(&state_->z, -15);
    if (rc != Z_OK) throw ZipError::corrupt("stream");
    state_->initialised = true;
}

DeflateStream::~DeflateStream() {
    if (!state_->initialised) return;
    if (encoding_) deflateEnd(&state_->z);
    else inflateEnd(&state_->z);
}

void DeflateStream::reset() {
    if (encoding_) deflateReset(&state_->z);
    else inflateReset(&state_->z);
    finished_ = false;
}

void DeflateStream::process(std::span<const std::uint8_t> input, bool final, const Output& output) {
    if (finished_) return;
    z_stream& z = state_->z;
    // zlib never writes through next_in; the cast only satisfies its older signature.
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    int idle = 0;
    for (;;) {
        z.next_out = state_->buffer.get();
        z.avail_out = static_cast<uInt>(bufferSize);
        int rc = encoding_ ? deflate(&z, final ? Z_FINISH : Z_NO_FLUSH) : inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible this pass; the idle count below
        // decides whether that means the data ended too soon.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw ZipError::corrupt("data");
        std::size_t produced = bufferSize - z.avail_out;
        if (produced > 0) output(std::span<const std::uint8_t>(state_->buffer.get(), produced));
        if (rc == Z_STREAM_END) {
            finished_ = true;
            return;
        }
        if (z.avail_in > 0 || produced == bufferSize) continue;
        if (!final) return;
        if (produced > 0) {
            idle = 0;
            continue;
        }
        if (++idle < 3) continue;
        if (encoding_) {
            finished_ = true;
            return;
        }
        throw ZipError::corrupt("data");
    }
}

}  // namespace varomel
