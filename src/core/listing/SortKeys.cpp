#include "core/listing/SortKeys.h"

#include "core/localization/L10n.h"
#include "core/platform/Cores.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace varomel {

namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// Bytes of the key kept as its prefix.
constexpr size_t kPrefixBytes = 16;

// The eight bytes at `bytes` as a big-endian number.
std::uint64_t bigEndian(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (size_t k = 0; k < 8; ++k) value = (value << 8) | bytes[k];
    return value;
}

// The collator's key of plain ASCII text, written without the collator. Opening a large folder
// spends most of its sorting in the collator's keys, and nearly every name is ASCII, whose key is a
// simple function of its characters: each character is one collation element or none, a run of
// digits is one or more elements that order runs by value, and the key is the elements' primary
// weights, a level separator and a count of their (all common) secondary weights. The weights are
// read off the collator itself for each language. A character it cannot key so (one the language
// orders itself or joins with others, or whose weights the collator compresses when they repeat)
// sends the texts that hold it to the collator, and the table is used only after it has written
// the collator's own keys, byte for byte, for a set of probes; a language whose keys it cannot
// reproduce keeps the collator for every name.
class AsciiKeyWriter {
public:
    // The table for a language, learnt once a process; nullptr when the collator keys every text.
    static const AsciiKeyWriter* forLanguage(const std::string& language);

    // Appends the whole collation key of `text`, its terminating zero included, as the collator
    // would; false, with `out` as it was, for a text it cannot key.
    bool append(std::string_view text, std::string& out) const;

private:
    enum class Kind : std::uint8_t { unknown, ignorable, weighted, digit };

    // Writes the elements of a run of digits; gives how many there were.
    size_t writeDigits(std::string_view digits, std::string& out) const;
    size_t writeDigitPart(std::string_view digits, std::string& out) const;

    bool learn(UCollator* collator);
    bool writesAsCollator(UCollator* collator) const;

    std::array<Kind, 128> kinds_{};
    std::array<std::uint32_t, 128> primaries_{};
    std::uint32_t numericPrimary_ = 0;      // the lead byte of digit runs' elements, shifted
    std::vector<std::string> secondaries_;  // the secondary level, by the number of elements
};

// A primary weight as the collator writes one that it does not compress: its bytes up to the first
// zero, the lead byte always.
void writePrimary(std::uint32_t primary, std::string& out) {
    out.push_back(static_cast<char>(primary >> 24));
    const char rest[3] = {static_cast<char>(primary >> 16), static_cast<char>(primary >> 8),
                          static_cast<char>(primary)};
    if (rest[0] != 0) out.append(rest, rest[1] == 0 ? 1 : rest[2] == 0 ? 2 : 3);
}

// The collator's key of `text` without its terminating zero.
std::string collatorKey(UCollator* collator, std::string_view text) {
    std::vector<UChar> utf16(text.begin(), text.end());
    std::vector<uint8_t> key(64 + 4 * text.size());
    int32_t length = ucol_getSortKey(collator, utf16.data(), static_cast<int32_t>(utf16.size()), key.data(),
                                     static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(length));
        length = ucol_getSortKey(collator, utf16.data(), static_cast<int32_t>(utf16.size()), key.data(), length);
    }
    return length > 0 ? std::string(reinterpret_cast<const char*>(key.data()), static_cast<size_t>(length - 1))
                      : std::string();
}

// The collator for names in `language`; none when ICU has no collator at all.
std::unique_ptr<UCollator, CollatorCloser> openNameCollator(const std::string& language) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(language.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) return nullptr;
    return collator;
}

const AsciiKeyWriter* AsciiKeyWriter::forLanguage(const std::string& language) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<AsciiKeyWriter>> tables;
    std::lock_guard lock(mutex);
    auto [it, added] = tables.try_emplace(language);
    if (added) {
        auto collator = openNameCollator(language);
        auto table = std::make_unique<AsciiKeyWriter>();
        if (collator && table->learn(collator.get()) && table->writesAsCollator(collator.get()))
            it->second = std::move(table);
    }
    return it->second.get();
}

bool AsciiKeyWriter::learn(UCollator* collator) {
    // The primary level ends at the level separator, the first byte 01 of a key.
    auto levels = [&](std::string_view text) {
        std::string key = collatorKey(collator, text);
        const size_t separator = key.find('\x01');
        if (separator == std::string::npos) return std::pair<std::string, std::string>{};
        return std::pair{key.substr(0, separator), key.substr(separator + 1)};
    };
    // What the language itself changes (letters it orders apart, or makes one of two, as "ch" in
    // some) the collator keys: ASCII characters alone, and those of sequences all in ASCII, which
    // are the only ones an ASCII text can hold.
    std::array<bool, 128> tailored{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, decltype(&uset_close)> set(ucol_getTailoredSet(collator, &status), &uset_close);
    if (U_FAILURE(status) || !set) return false;
    for (int32_t item = 0, items = uset_getItemCount(set.get()); item < items; ++item) {
        UChar32 start = 0, end = 0;
        UChar text[64];
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(set.get(), item, &start, &end, text, 64, &status);
        if (U_FAILURE(status)) return false;
        if (std::all_of(text, text + length, [](UChar unit) { return unit < 128; }))
            for (int32_t k = 0; k < length; ++k) tailored[text[k]] = true;
        for (UChar32 c = start; length == 0 && c <= end && c < 128; ++c) tailored[c] = true;
    }
    // Each character alone: no element at all, or one whose secondary level is the same for all.
    std::string oneElement;
    char first = 0;  // the first character keyed by its weight
    for (int c = 1; c < 128; ++c) {
        if (tailored[c]) continue;
        if (c >= '0' && c <= '9') {
            kinds_[c] = Kind::digit;
            continue;
        }
        const std::string text(1, static_cast<char>(c));
        const auto [primary, secondary] = levels(text);
        if (primary.empty() && secondary.empty()) {
            kinds_[c] = Kind::ignorable;
        } else if (!primary.empty() && primary.size() <= 4 && !secondary.empty() &&
                   (oneElement.empty() || secondary == oneElement)) {
            // A character whose weight the collator writes shorter when repeated stays unknown.
            if (levels(text + text).first != primary + primary) continue;
            std::uint32_t weight = 0;
            for (size_t k = 0; k < 4; ++k)
                weight = (weight << 8) | (k < primary.size() ? static_cast<unsigned char>(primary[k]) : 0);
            kinds_[c] = Kind::weighted;
            primaries_[c] = weight;
            oneElement = secondary;
            if (!first) first = static_cast<char>(c);
        }
    }
    if (!first) return false;
    // The secondary level depends on the number of elements only: learnt from runs of one
    // character. Names have at most 255 bytes, so at most 255 elements; longer texts go to the
    // collator.
    for (size_t count = 0; count <= 256; ++count) secondaries_.push_back(levels(std::string(count, first)).second);
    // A digit alone is a one-element run whose primary is the numeric lead byte and 02 for zero.
    if (kinds_['0'] != Kind::digit) return false;
    const std::string zero = levels("0").first;
    if (zero.size() != 2 || zero[1] != '\x02') return false;
    numericPrimary_ = std::uint32_t(static_cast<unsigned char>(zero[0])) << 24;
    return true;
}

bool AsciiKeyWriter::writesAsCollator(UCollator* collator) const {
    std::vector<std::string> probes;
    std::string known;
    for (int c = 1; c < 128; ++c)
        if (kinds_[c] != Kind::unknown) known.push_back(static_cast<char>(c));
    if (known.size() < 2) return false;
    // Every known character alone and on either side of a letter, a digit, a space, punctuation
    // and an ignorable character.
    for (char a : known) {
        probes.emplace_back(1, a);
        for (char b : std::string_view("aZ5 _.~\x01"))
            if (kinds_[static_cast<unsigned char>(b)] != Kind::unknown)
                probes.push_back(std::string{a, b}), probes.push_back(std::string{b, a});
    }
    // Numbers at the edges of each form of their weights, with leading zeros, parts of 254 digits,
    // and pairs of zeros within and at the end; then texts of all lengths near the shortest and
    // near a name's longest.
    for (const char* number :
         {"0", "00", "007", "73", "74", "075", "10233", "10234", "10235", "1042489", "1042490", "9999999", "10000000",
          "12345678", "123456789", "100000000", "1000000000000", "1234567890123456789", "20150312000000",
          "000000000001000000000000", "10020030040050060070", "987600001234"})
        for (const char* around : {"", "a", "x_"}) probes.push_back(std::string(around) + number + around);
    for (int value = 0; value < 300; ++value) probes.push_back(std::to_string(value * 3571));
    for (size_t digits : {253, 254, 255, 300, 508, 509})
        probes.push_back(std::string(digits, '7')), probes.push_back("1" + std::string(digits - 1, '0'));
    for (size_t length = 1; length <= 300; length += length < 20 || length > 240 ? 1 : 17) {
        std::string text;
        for (size_t k = 0; k < length; ++k) text.push_back(known[(k * 37 + length) % known.size()]);
        probes.push_back(std::move(text));
    }
    std::string ours;
    for (const std::string& probe : probes) {
        ours.clear();
        if (append(probe, ours)) {
            if (ours != collatorKey(collator, probe) + '\0') return false;
        } else if (probe.size() <= 255 && std::all_of(probe.begin(), probe.end(), [&](char c) {
                       return kinds_[static_cast<unsigned char>(c)] != Kind::unknown;
                   })) {
            // Only a text of more elements than a name can have goes to the collator.
            return false;
        }
    }
    return true;
}

bool AsciiKeyWriter::append(std::string_view text, std::string& out) const {
    const size_t start = out.size();
    size_t elements = 0;
    for (size_t k = 0; k < text.size();) {
        const auto c = static_cast<unsigned char>(text[k]);
        const Kind kind = c < 128 ? kinds_[c] : Kind::unknown;
        if (kind == Kind::digit) {
            size_t end = k;
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 128 &&
                   kinds_[static_cast<unsigned char>(text[end])] == Kind::digit)
                ++end;
            elements += writeDigits(text.substr(k, end - k), out);
            k = end;
            continue;
        }
        if (kind == Kind::unknown) {
            out.resize(start);
            return false;
        }
        if (kind == Kind::weighted) {
            writePrimary(primaries_[c], out);
            ++elements;
        }
        ++k;
    }
    if (elements >= secondaries_.size()) {
        out.resize(start);
        return false;
    }
    out.push_back('\x01');
    out.append(secondaries_[elements]);
    out.push_back('\0');
    return true;
}

size_t AsciiKeyWriter::writeDigits(std::string_view digits, std::string& out) const {
    size_t elements = 0, at = 0;
    do {
        // Leading zeros do not count, but a number of zeros alone is zero.
        while (at + 1 < digits.size() && digits[at] == '0') ++at;
        const size_t length = std::min<size_t>(digits.size() - at, 254);
        elements += writeDigitPart(digits.substr(at, length), out);
        at += length;
    } while (at < digits.size());
    return elements;
}

size_t AsciiKeyWriter::writeDigitPart(std::string_view digits, std::string& out) const {
    // A number below 1,042,490 is one element of two, three or four bytes by its size, the second
    // byte telling the forms apart; larger numbers and longer runs go by pairs of digits.
    if (digits.size() <= 7) {
        std::uint32_t value = 0;
        for (char d : digits) value = value * 10 + static_cast<std::uint32_t>(d - '0');
        if (value < 74) {
            writePrimary(numericPrimary_ | (2 + value) << 16, out);
            return 1;
        }
        value -= 74;
        if (value < 40 * 254) {
            writePrimary(numericPrimary_ | (76 + value / 254) << 16 | (2 + value % 254) << 8, out);
            return 1;
        }
        value -= 40 * 254;
        if (value < 16 * 254 * 254) {
            writePrimary(
                numericPrimary_ | (116 + value / (254 * 254)) << 16 | (2 + value / 254 % 254) << 8 | (2 + value % 254),
                out);
            return 1;
        }
    }
    // Longer numbers: the count of digit pairs in the second byte, then a byte for each pair, two
    // digits to a byte, three bytes to an element after the first two; trailing pairs of zeros are
    // left out, and the last pair's byte is one less, so that a shorter run sorts first.
    const std::uint32_t pairs = static_cast<std::uint32_t>((digits.size() + 1) / 2);
    size_t length = digits.size();
    while (digits[length - 1] == '0' && digits[length - 2] == '0') length -= 2;
    auto pairByte = [&](size_t at, size_t count) {
        std::uint32_t value = static_cast<std::uint32_t>(digits[at] - '0');
        if (count == 2) value = value * 10 + static_cast<std::uint32_t>(digits[at + 1] - '0');
        return 11 + 2 * value;
    };
    size_t at = length % 2 == 1 ? 1 : 2;
    std::uint32_t pair = pairByte(0, at);
    std::uint32_t primary = numericPrimary_ | (128 + pairs) << 16;
    int shift = 8;
    size_t elements = 0;
    for (; at < length; at += 2) {
        if (shift == 0) {
            writePrimary(primary | pair, out);
            ++elements;
            primary = numericPrimary_;
            shift = 16;
        } else {
            primary |= pair << shift;
            shift -= 8;
        }
        pair = pairByte(at, 2);
    }
    writePrimary(primary | (pair - 1) << shift, out);
    return elements + 1;
}
}  // namespace

struct NameCollator::State {
    std::unique_ptr<UCollator, CollatorCloser> collator;
    const icu::Normalizer2* nfc = nullptr;
    std::vector<UChar> utf16 = std::vector<UChar>(256);
    std::vector<uint8_t> sortKey = std::vector<uint8_t>(512);

    // Converts into utf16 and gives the length; bytes that are not UTF-8 become U+FFFD (the
    // exact part of the key keeps them apart).
    int32_t toUtf16(std::string_view text) {
        if (utf16.size() < text.size()) utf16.resize(text.size());
        // ASCII, as most names are, is copied as it is read: one pass.
        size_t k = 0;
        for (; k < text.size() && static_cast<unsigned char>(text[k]) < 0x80; ++k)
            utf16[k] = static_cast<UChar>(text[k]);
        if (k == text.size()) return static_cast<int32_t>(k);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        // UTF-8 never needs more UTF-16 units than it has bytes.
        u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                             static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        return U_SUCCESS(status) ? length : 0;
    }

    // ICU ends every key with its only zero byte, so a tie in the collation part always falls
    // through to what follows it.
    void appendCollationKey(std::string_view text, std::string& key) {
        if (!collator) {
            key.push_back('\0');  // no collator: exact order only
            return;
        }
        int32_t length = toUtf16(text);
        int32_t needed = ucol_getSortKey(collator.get(), utf16.data(), length, sortKey.data(),
                                         static_cast<int32_t>(sortKey.size()));
        if (needed > static_cast<int32_t>(sortKey.size())) {
            sortKey.resize(static_cast<size_t>(needed));
            needed = ucol_getSortKey(collator.get(), utf16.data(), length, sortKey.data(), needed);
        }
        if (needed <= 0) {
            key.push_back('\0');
            return;
        }
        key.append(reinterpret_cast<const char*>(sortKey.data()), static_cast<size_t>(needed - 1));
        key.push_back('\0');
    }
};

NameCollator::NameCollator() : NameCollator(L10n::bundle()->language()) {}

NameCollator::NameCollator(const std::string& language) : state_(std::make_unique<State>()) {
    state_->collator = openNameCollator(language);
    if (!state_->collator) return;
    UErrorCode status = U_ZERO_ERROR;
    state_->nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) state_->nfc = nullptr;
}

NameCollator::~NameCollator() = default;

void NameCollator::appendCollationKey(std::string_view text, std::string& out) { state_->appendCollationKey(text, out); }

std::optional<std::string> NameCollator::canonicalForm(std::string_view name) {
    // Text in ASCII is in canonical form: most names, spared a pass through the normalizer.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!state_->nfc || state_->nfc->isNormalizedUTF8(name, status) || U_FAILURE(status)) return std::nullopt;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    status = U_ZERO_ERROR;
    state_->nfc->normalizeUTF8(0, name, sink, nullptr, status);
    return out;
}

void NameCollator::appendNameKey(std::string_view name, std::string& out) {
    state_->appendCollationKey(name, out);
    if (auto canonical = canonicalForm(name)) out.append(*canonical);
    else out.append(name);
}

std::string NameCollator::collationKey(std::string_view text) {
    std::string key;
    state_->appendCollationKey(text, key);
    return key;
}

SortKeys::SortKeys(const std::vector<FileItem>& items) : SortKeys(items, L10n::bundle()->language()) {}

SortKeys::SortKeys(const std::vector<FileItem>& items, const std::string& language) {
    const size_t count = items.size();
    const size_t blockCount = (count + kBlockMask) >> kBlockBits;
    blocks_.resize(blockCount);
    ends_.resize(count);
    prefixes_.resize(count);
    std::vector<std::vector<std::pair<std::uint32_t, std::string>>> canonical(blockCount);

    // Learning the table takes a millisecond or two once a process, repaid from a few thousand names.
    const AsciiKeyWriter* ascii = count >= 4096 ? AsciiKeyWriter::forLanguage(language) : nullptr;
    // Threads take blocks in turn until none is left; each writes only its blocks' parts.
    std::atomic<size_t> nextBlock{0};
    auto keyBlocks = [&] {
        NameCollator collator(language);
        std::string key;
        for (size_t block; (block = nextBlock.fetch_add(1)) < blockCount;) {
            const size_t begin = block << kBlockBits, end = std::min(count, begin + kBlockMask + 1);
            std::string& out = blocks_[block];
            out.reserve((end - begin) * 24);
            for (size_t k = begin; k < end; ++k) {
                const std::string_view name = items[k].name;
                key.clear();
                // A name the table keys is ASCII, and so in canonical form already.
                const bool keyedAscii = ascii && ascii->append(name, key);
                if (!keyedAscii) collator.appendCollationKey(name, key);
                if (key.size() > kPrefixBytes) out.append(key, kPrefixBytes);
                ends_[k] = static_cast<std::uint32_t>(out.size());
                auto exact = keyedAscii ? std::nullopt : collator.canonicalForm(name);
                // The prefix is taken from the whole key, collation part then exact part, with
                // zeros beyond its end.
                unsigned char head[kPrefixBytes] = {};
                const size_t fromKey = std::min(key.size(), kPrefixBytes);
                std::memcpy(head, key.data(), fromKey);
                if (fromKey < kPrefixBytes) {
                    const std::string_view rest = exact ? std::string_view(*exact) : name;
                    if (!rest.empty())
                        std::memcpy(head + fromKey, rest.data(), std::min(rest.size(), kPrefixBytes - fromKey));
                }
                prefixes_[k] = {bigEndian(head), bigEndian(head + 8)};
                if (exact) canonical[block].emplace_back(static_cast<std::uint32_t>(k), std::move(*exact));
            }
            out.shrink_to_fit();
        }
    };
    // One block a thread at least: below that, starting threads costs more than it saves.
    const size_t threads = std::max<size_t>(1, std::min<size_t>({blockCount, usableCores(), 8u}));
    if (threads <= 1) {
        keyBlocks();
    } else {
        std::vector<std::thread> workers;
        for (size_t t = 1; t < threads; ++t) workers.emplace_back(keyBlocks);
        keyBlocks();
        for (auto& worker : workers) worker.join();
    }
    for (auto& part : canonical)
        for (auto& entry : part) canonical_.push_back(std::move(entry));
}

std::string_view SortKeys::exactPart(std::size_t index, const std::vector<FileItem>& items) const {
    if (!canonical_.empty()) {
        auto it = std::lower_bound(canonical_.begin(), canonical_.end(), index,
                                   [](const auto& entry, std::size_t at) { return entry.first < at; });
        if (it != canonical_.end() && it->first == index) return it->second;
    }
    return items[index].name.view();
}

std::string SortKeys::collationKey(std::size_t index) const {
    std::string key;
    const Prefix& prefix = prefixes_[index];
    for (std::uint64_t half : {prefix.high, prefix.low})
        for (int shift = 56; shift >= 0; shift -= 8) key.push_back(static_cast<char>((half >> shift) & 0xFF));
    const std::string_view rest = collationRest(index);
    // A part no longer than the prefix ends at its marker, the first zero byte.
    if (rest.empty()) key.resize(key.find('\0') + 1);
    else key.append(rest);
    return key;
}

std::string SortKeys::nameKey(std::size_t index, const std::vector<FileItem>& items) const {
    std::string key(collationKey(index));
    key.append(exactPart(index, items));
    return key;
}

}  // namespace varomel
