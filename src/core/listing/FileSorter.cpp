#include "listing/FileSorter.h"

#include "localization/L10n.h"
#include "model/FileKind.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <tuple>

namespace varomel::FileSorter {

namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// Turns texts into byte strings whose plain comparison is the order of names: the collation key
// of the interface language (case ignored, digit runs by value), then, for ties, the exact code
// points of the canonical (NFC) form. ICU ends every key with its only zero byte, so a tie in
// the collation part always falls through to the exact part.
class NameKeys {
public:
    NameKeys() {
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(ucol_open(L10n::bundle()->language().c_str(), &status));
        if (U_FAILURE(status)) {
            collator_.reset();
            return;
        }
        ucol_setStrength(collator_.get(), UCOL_SECONDARY);
        ucol_setAttribute(collator_.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        nfc_ = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) nfc_ = nullptr;
    }

    std::string collationKey(std::string_view text) {
        std::string key;
        appendCollationKey(text, key);
        return key;
    }

    std::string nameKey(std::string_view name) {
        std::string key;
        appendCollationKey(name, key);
        UErrorCode status = U_ZERO_ERROR;
        if (!nfc_ || nfc_->isNormalizedUTF8(name, status) || U_FAILURE(status)) {
            key.append(name);
        } else {
            icu::StringByteSink<std::string> sink(&key);
            status = U_ZERO_ERROR;
            nfc_->normalizeUTF8(0, name, sink, nullptr, status);
        }
        return key;
    }

private:
    void appendCollationKey(std::string_view text, std::string& key) {
        if (!collator_) {
            key.push_back('\0');  // no collator: exact order only
            return;
        }
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, text.data(),
                             static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || length > static_cast<int32_t>(utf16_.size())) {
            utf16_.resize(static_cast<size_t>(length));
            status = U_ZERO_ERROR;
            u_strFromUTF8WithSub(utf16_.data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                                 0xFFFD, nullptr, &status);
        }
        if (U_FAILURE(status)) length = 0;
        size_t start = key.size();
        key.resize(start + bytes_);
        auto* out = reinterpret_cast<uint8_t*>(key.data() + start);
        int32_t needed = ucol_getSortKey(collator_.get(), utf16_.data(), length, out, static_cast<int32_t>(bytes_));
        if (needed > static_cast<int32_t>(bytes_)) {
            bytes_ = static_cast<size_t>(needed);
            key.resize(start + bytes_);
            out = reinterpret_cast<uint8_t*>(key.data() + start);
            needed = ucol_getSortKey(collator_.get(), utf16_.data(), length, out, needed);
        }
        key.resize(start + static_cast<size_t>(std::max(needed, 1)));
        key.back() = '\0';
    }

    std::unique_ptr<UCollator, CollatorCloser> collator_;
    const icu::Normalizer2* nfc_ = nullptr;
    std::vector<UChar> utf16_ = std::vector<UChar>(256);
    size_t bytes_ = 256;
};

// What the kind text of an item depends on: items alike in all of it share one text.
using KindCombination = std::tuple<bool, bool, bool, bool, std::string>;

KindCombination kindCombination(const FileItem& item) {
    std::string extension = item.typeExtension();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return {item.isDirectory, item.isPackage, item.isSymbolicLink, item.isParentLink, std::move(extension)};
}

struct SortKey {
    std::int64_t number = 0;             // size or date
    const std::string* kind = nullptr;  // collation key of the kind text
    std::string name;
};

std::int64_t sizeKey(const FileItem& item, const FolderSizes& folderSizes) {
    if (item.size) return *item.size;
    auto measured = folderSizes.find(item.url);
    return measured != folderSizes.end() ? measured->second : -1;
}

std::int64_t dateKey(const FileItem& item) {
    if (!item.modificationDate) return std::numeric_limits<std::int64_t>::min();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(item.modificationDate->time_since_epoch()).count();
}

}  // namespace

std::vector<FileItem> sorted(std::vector<FileItem> items, const SortSpec& spec, bool directoriesFirst,
                             const FolderSizes& folderSizes) {
    NameKeys keys;
    std::map<KindCombination, std::string> kindKeys;
    std::vector<SortKey> sortKeys(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        const FileItem& item = items[k];
        SortKey& key = sortKeys[k];
        key.name = keys.nameKey(item.name);
        switch (spec.column) {
        case SortColumn::name: break;
        case SortColumn::size: key.number = sizeKey(item, folderSizes); break;
        case SortColumn::date: key.number = dateKey(item); break;
        case SortColumn::kind: {
            auto [it, added] = kindKeys.try_emplace(kindCombination(item));
            if (added) it->second = keys.collationKey(FileKind::describe(item));
            key.kind = &it->second;
            break;
        }
        }
    }

    const bool ascending = spec.ascending;
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        if (directoriesFirst && items[a].isDirectory != items[b].isDirectory) return items[a].isDirectory;
        const SortKey& x = sortKeys[a];
        const SortKey& y = sortKeys[b];
        int order = 0;
        if (x.kind && y.kind) order = x.kind->compare(*y.kind);
        else if (x.number != y.number) order = x.number < y.number ? -1 : 1;
        if (order == 0) order = x.name.compare(y.name);
        return ascending ? order < 0 : order > 0;
    };
    std::vector<std::uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), before);

    std::vector<FileItem> result;
    result.reserve(items.size());
    for (std::uint32_t k : order) result.push_back(std::move(items[k]));
    return result;
}

}  // namespace varomel::FileSorter
