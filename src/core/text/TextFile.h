#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace varomel {

// The encodings the viewer and editor accept. UTF-16 only ever with its byte order mark; any
// other encoding is refused rather than guessed, so a file is never silently converted.
enum class TextEncodingKind { utf8, utf8BOM, utf16LE, utf16BE };

std::string_view toRaw(TextEncodingKind kind);
std::optional<TextEncodingKind> textEncodingKindFromRaw(std::string_view raw);
std::string displayName(TextEncodingKind kind);

enum class LineEnding { lf, crlf, cr };

std::string_view toRaw(LineEnding ending);
std::optional<LineEnding> lineEndingFromRaw(std::string_view raw);
std::string displayName(LineEnding ending);
// The bytes of the ending: "\n", "\r\n" or "\r".
std::string_view characters(LineEnding ending);

// What a run of bytes is: text in one encoding, binary, or neither.
struct TextClassification {
    struct Text {
        TextEncodingKind encoding;
        bool operator==(const Text&) const = default;
    };
    struct Binary {
        bool operator==(const Binary&) const = default;
    };
    struct UnknownEncoding {
        bool operator==(const UnknownEncoding&) const = default;
    };

    std::variant<Text, Binary, UnknownEncoding> value;

    static TextClassification text(TextEncodingKind encoding) { return {Text{encoding}}; }
    static TextClassification binary() { return {Binary{}}; }
    static TextClassification unknownEncoding() { return {UnknownEncoding{}}; }

    // The encoding when the bytes are text, else nothing.
    std::optional<TextEncodingKind> textEncoding() const;

    bool operator==(const TextClassification&) const = default;
};

struct LineEndingCount {
    LineEnding dominant = LineEnding::lf;
    bool mixed = false;
    bool operator==(const LineEndingCount&) const = default;
};

namespace TextFile {

using Bytes = std::span<const std::uint8_t>;

// Classifies the whole run. `isPrefix` says that the bytes are only the start of a file (the
// viewer's first 8 MiB, the editor's first 64 KiB): a character cut at the end of such a prefix
// is then dropped instead of making valid text look like a foreign encoding.
TextClassification classify(Bytes data, bool isPrefix = false);

// The text of the bytes in `encoding`, its byte order mark dropped, or nothing when the bytes are
// not valid in that encoding. `isPrefix` as for classify.
std::optional<std::string> decode(Bytes data, TextEncodingKind encoding, bool isPrefix = false);

LineEndingCount lineEndings(std::string_view text);

// Every CR LF, then every remaining CR, turned into LF.
std::string normalizeLineEndings(std::string_view text);

inline Bytes bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace TextFile

}  // namespace varomel
