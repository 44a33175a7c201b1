/*
 * Creates, parses, prints and hashes 16-byte identifiers. random() fills all the bytes first and
 * then overwrites the version and variant bits; string() and parse() are inverse conversions
 * between bytes and text.
 */
#include "core/model/Uuid.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

namespace varomel {

Uuid Uuid::random() {
    // One getrandom call: a std::random_device made per name costs about a hundred times more
    // here, which a copy that names every new file this way pays once per file.
    Uuid u;
    std::size_t filled = 0;
    while (filled < u.bytes_.size()) {
        ssize_t n = ::getrandom(u.bytes_.data() + filled, u.bytes_.size() - filled, 0);
        // A partial fill continues from where it stopped and an interrupted call is repeated; any
        // other failure leaves the loop for the fallback.
        if (n > 0) filled += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR) break;
    }
    if (filled < u.bytes_.size()) {
        // The kernel's entropy source, so two processes never share a sequence.
        std::random_device device;
        // Starts again from byte 0; each word fills four bytes, lowest first, so 0x11223344 gives
        // 44 33 22 11.
        for (size_t i = 0; i < u.bytes_.size(); i += 4) {
            auto word = device();
            for (size_t j = 0; j < 4; ++j) u.bytes_[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    // The version and variant bits replace random ones: 0xAB in byte 6 becomes 0x4B, and 0xFF in
    // byte 8 becomes 0xBF.
    u.bytes_[6] = static_cast<std::uint8_t>((u.bytes_[6] & 0x0F) | 0x40);
    u.bytes_[8] = static_cast<std::uint8_t>((u.bytes_[8] & 0x3F) | 0x80);
    return u;
}

std::optional<Uuid> Uuid::parse(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Each group has an even number of digits, so a pair never straddles a hyphen, i + 1 stays
        // within the 36 characters, and exactly 16 bytes are written.
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes_[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return u;
}

std::string Uuid::string() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // These are byte indexes: hyphens fall after 8, 12, 16 and 20 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes_[i] >> 4];
        out += hex[bytes_[i] & 0x0F];
    }
    return out;
}

}  // namespace varomel

size_t std::hash<varomel::Uuid>::operator()(const varomel::Uuid& u) const noexcept {
    size_t h = 0;
    // Order counts: bytes 1, 2 alone would give 133, and 2, 1 would give 263.
    for (auto b : u.bytes()) h = h * 131 + b;
    return h;
}
