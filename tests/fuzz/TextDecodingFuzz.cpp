// Classification and decoding see every byte of any file the viewer opens.
#include "core/text/TextFile.h"

#include <cstdint>
#include <cstdlib>

using namespace varomel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextFile::Bytes bytes(data, size);
    for (bool isPrefix : {false, true}) {
        const auto classification = TextFile::classify(bytes, isPrefix);
        if (const auto encoding = classification.textEncoding()) {
            const auto text = TextFile::decode(bytes, *encoding, isPrefix);
            // What classify calls UTF-8 text must decode; UTF-16 content is checked only by decode.
            if (!text && (*encoding == TextEncodingKind::utf8 || *encoding == TextEncodingKind::utf8BOM)) std::abort();
            if (text) {
                TextFile::lineEndings(*text);
                const auto encoded = TextFile::encode(*text, *encoding, LineEnding::lf);
                if (!TextFile::decode(encoded, *encoding)) std::abort();
            }
        }
    }
    TextFile::hexDump(bytes, 4096);
    return 0;
}
