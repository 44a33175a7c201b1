#include "core/listing/SortKeys.h"

#include "core/localization/L10n.h"
#include "core/platform/Cores.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <thread>

namespace varomel {

namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

std::uint64_t bigEndian(std::string_view key, size_t from) {
    std::uint64_t value = 0;
    for (size_t k = from; k < from + 8; ++k)
        value = (value << 8) | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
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
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            std::copy(text.begin(), text.end(), utf16.begin());
            return static_cast<int32_t>(text.size());
        }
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

void NameCollator::appendNameKey(std::string_view name, std::string& out) {
    state_->appendCollationKey(name, out);
    UErrorCode status = U_ZERO_ERROR;
    if (!state_->nfc || state_->nfc->isNormalizedUTF8(name, status) || U_FAILURE(status)) {
        out.append(name);
    } else {
        icu::StringByteSink<std::string> sink(&out);
        status = U_ZERO_ERROR;
        state_->nfc->normalizeUTF8(0, name, sink, nullptr, status);
    }
}

std::string NameCollator::collationKey(std::string_view text) {
    std::string key;
    state_->appendCollationKey(text, key);
    return key;
}

SortKeys::SortKeys(const std::vector<FileItem>& items) : SortKeys(items, L10n::bundle()->language()) {}

SortKeys::SortKeys(const std::vector<FileItem>& items, const std::string& language) {
    const size_t count = items.size();
    // Below this, starting threads costs more than it saves.
    constexpr size_t perThread = 8192;
    const size_t threads = std::clamp<size_t>(count / perThread, 1, std::min(usableCores(), 8u));

    struct Part {
        std::string buffer;
        std::vector<std::size_t> ends;
    };
    std::vector<Part> parts(threads);
    auto keyPart = [&](size_t part) {
        size_t begin = count * part / threads, end = count * (part + 1) / threads;
        NameCollator collator(language);
        Part& out = parts[part];
        out.buffer.reserve((end - begin) * 40);
        out.ends.reserve(end - begin);
        for (size_t k = begin; k < end; ++k) {
            collator.appendNameKey(items[k].name, out.buffer);
            out.ends.push_back(out.buffer.size());
        }
    };
    if (threads == 1) {
        keyPart(0);
    } else {
        std::vector<std::thread> workers;
        for (size_t part = 1; part < threads; ++part) workers.emplace_back(keyPart, part);
        keyPart(0);
        for (auto& worker : workers) worker.join();
    }

    size_t total = 0;
    for (const auto& part : parts) total += part.buffer.size();
    buffer_.reserve(total);
    offsets_.reserve(count + 1);
    prefixes_.reserve(count);
    offsets_.push_back(0);
    for (auto& part : parts) {
        size_t base = buffer_.size();
        buffer_.append(part.buffer);
        for (size_t end : part.ends) offsets_.push_back(base + end);
        part = {};
    }
    for (size_t k = 0; k < count; ++k) prefixes_.push_back({bigEndian(nameKey(k), 0), bigEndian(nameKey(k), 8)});
}

}  // namespace varomel
