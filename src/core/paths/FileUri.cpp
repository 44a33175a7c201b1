/*
 * Converts between paths and file URIs one byte at a time, with no assumption about encoding, so
 * an absolute path put through fromPath and then toPath comes back with the same bytes. Only
 * textNaming looks at encoding, and it falls back to the URI form at the first sequence that is
 * not UTF-8.
 */
#include "core/paths/FileUri.h"

#include <unicode/utf8.h>

#include <cctype>
#include <cstdint>

namespace varomel::FileUri {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only `text` is folded, so `lower` must be given in lower case.
bool equalsNoCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
    return true;
}

// Plain ASCII ranges, since isalnum would depend on the locale. "/" is let through so that
// separators stay readable.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string textNaming(const std::string& text, const Path& item) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return fromPath(item);
    }
    return text;
}

std::string percentEncoded(std::string_view bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    // The unsigned type keeps the index below in range: byte 0xC3 takes hex[12] and hex[3], giving
    // "%C3", where a signed char would shift to a negative index.
    for (unsigned char c : bytes) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string fromPath(const Path& file) { return "file://" + percentEncoded(file.native()); }

std::optional<Path> toPath(std::string_view uri) {
    if (uri.size() < 6 || !equalsNoCase(uri.substr(0, 6), "file:/")) return std::nullopt;
    // Drops "file:" but keeps the slash, so "file:/p" leaves "/p".
    std::string_view rest = uri.substr(5);
    if (rest.substr(0, 2) == "//") {  // an authority: only this machine's
        const size_t slash = rest.find('/', 2);
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(2, slash - 2);
        if (!host.empty() && !equalsNoCase(host, "localhost")) return std::nullopt;
        rest = rest.substr(slash);
    }
    // A query or fragment is no part of a file's path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Decoding comes after the cut at "?" and "#", so an escaped "%3F" stays part of the name.
    std::string bytes;
    bytes.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            bytes += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = hexValue(rest[i + 1]), low = hexValue(rest[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // System calls end a path at its first NUL, so such a path would name a different file.
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return Path(std::move(bytes));
}

}  // namespace varomel::FileUri
