#include "core/listing/SortKeys.h"

#include "core/localization/L10n.h"
#include "core/platform/Cores.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <cstring>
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
    UErrorCode status = U_ZERO_ERROR;
    state_->collator.reset(ucol_open(language.c_str(), &status));
    if (U_FAILURE(status)) {
        state_->collator.reset();
        return;
    }
    ucol_setStrength(state_->collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(state_->collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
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
                collator.appendCollationKey(name, key);
                if (key.size() > kPrefixBytes) out.append(key, kPrefixBytes);
                ends_[k] = static_cast<std::uint32_t>(out.size());
                auto exact = collator.canonicalForm(name);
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
