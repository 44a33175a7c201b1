#include "core/listing/FileSorter.h"

#include "core/localization/L10n.h"
#include "core/model/FileKind.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <limits>
#include <memory>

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

    // Appends the name's key to `out`.
    void appendNameKey(std::string_view name, std::string& out) {
        appendCollationKey(name, out);
        UErrorCode status = U_ZERO_ERROR;
        if (!nfc_ || nfc_->isNormalizedUTF8(name, status) || U_FAILURE(status)) {
            out.append(name);
        } else {
            icu::StringByteSink<std::string> sink(&out);
            status = U_ZERO_ERROR;
            nfc_->normalizeUTF8(0, name, sink, nullptr, status);
        }
    }

private:
    void appendCollationKey(std::string_view text, std::string& key) {
        if (!collator_) {
            key.push_back('\0');  // no collator: exact order only
            return;
        }
        int32_t length = toUtf16(text);
        int32_t needed = ucol_getSortKey(collator_.get(), utf16_.data(), length, sortKey_.data(),
                                         static_cast<int32_t>(sortKey_.size()));
        if (needed > static_cast<int32_t>(sortKey_.size())) {
            sortKey_.resize(static_cast<size_t>(needed));
            needed = ucol_getSortKey(collator_.get(), utf16_.data(), length, sortKey_.data(), needed);
        }
        if (needed <= 0) {
            key.push_back('\0');
            return;
        }
        key.append(reinterpret_cast<const char*>(sortKey_.data()), static_cast<size_t>(needed - 1));
        key.push_back('\0');
    }

    // Converts into utf16_ and gives the length; bytes that are not UTF-8 become U+FFFD.
    int32_t toUtf16(std::string_view text) {
        if (utf16_.size() < text.size()) utf16_.resize(text.size());
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            std::copy(text.begin(), text.end(), utf16_.begin());
            return static_cast<int32_t>(text.size());
        }
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        // UTF-8 never needs more UTF-16 units than it has bytes.
        u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, text.data(),
                             static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        return U_SUCCESS(status) ? length : 0;
    }

    std::unique_ptr<UCollator, CollatorCloser> collator_;
    const icu::Normalizer2* nfc_ = nullptr;
    std::vector<UChar> utf16_ = std::vector<UChar>(256);
    std::vector<uint8_t> sortKey_ = std::vector<uint8_t>(512);
};

// What the kind text of an item depends on, written into `out`: the folder, package, link and
// ".." flags and the lower-cased extension. Items alike in all of it share one text.
void kindCombination(const FileItem& item, std::string& out) {
    out.assign({item.isDirectory ? 'd' : '-', item.isPackage ? 'p' : '-', item.isSymbolicLink ? 'l' : '-',
                item.isParentLink ? 'u' : '-'});
    for (char c : item.typeExtension()) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

// One item's place in the sort, kept small and together so that comparisons stay in the cache.
struct Record {
    std::uint64_t namePrefix;      // the first eight bytes of the name key, for a quick first look
    std::int64_t number;           // size or date
    const std::string* kind;       // collation key of the kind text, for the kind column
    std::size_t nameOffset, nameLength;  // the name key in the shared buffer
    std::uint32_t index;           // the input position: equal items keep their order
    bool directory;
};

std::uint64_t prefixOf(std::string_view key) {
    std::uint64_t prefix = 0;
    for (size_t k = 0; k < 8; ++k)
        prefix = (prefix << 8) | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
    return prefix;
}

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
    std::unordered_map<std::string, std::string> kindKeys;
    std::string combination;
    std::string nameKeys;
    nameKeys.reserve(items.size() * 48);
    std::vector<Record> records(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        const FileItem& item = items[k];
        Record& record = records[k];
        record.index = static_cast<std::uint32_t>(k);
        record.directory = item.isDirectory;
        record.number = 0;
        record.kind = nullptr;
        record.nameOffset = nameKeys.size();
        keys.appendNameKey(item.name, nameKeys);
        record.nameLength = nameKeys.size() - record.nameOffset;
        record.namePrefix = prefixOf(std::string_view(nameKeys).substr(record.nameOffset, record.nameLength));
        switch (spec.column) {
        case SortColumn::name: break;
        case SortColumn::size: record.number = sizeKey(item, folderSizes); break;
        case SortColumn::date: record.number = dateKey(item); break;
        case SortColumn::kind: {
            kindCombination(item, combination);
            auto it = kindKeys.find(combination);
            if (it == kindKeys.end())
                it = kindKeys.emplace(combination, keys.collationKey(FileKind::describe(item))).first;
            record.kind = &it->second;
            break;
        }
        }
    }

    const std::string_view names(nameKeys);
    auto compare = [&](const Record& a, const Record& b) {
        int order = 0;
        if (a.kind != b.kind) order = a.kind->compare(*b.kind);
        else if (a.number != b.number) order = a.number < b.number ? -1 : 1;
        if (order != 0) return order;
        if (a.namePrefix != b.namePrefix) return a.namePrefix < b.namePrefix ? -1 : 1;
        return names.substr(a.nameOffset, a.nameLength).compare(names.substr(b.nameOffset, b.nameLength));
    };
    const bool ascending = spec.ascending;
    std::sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
        if (directoriesFirst && a.directory != b.directory) return a.directory;
        int order = compare(a, b);
        if (order != 0) return ascending ? order < 0 : order > 0;
        return a.index < b.index;
    });

    // Put the items in place by following the permutation's cycles: no second list of items.
    std::vector<std::uint32_t> source(records.size());
    for (size_t k = 0; k < records.size(); ++k) source[k] = records[k].index;
    records = {};
    for (std::uint32_t start = 0; start < source.size(); ++start) {
        if (source[start] == start) continue;
        FileItem held = std::move(items[start]);
        std::uint32_t at = start;
        while (source[at] != start) {
            std::uint32_t from = source[at];
            items[at] = std::move(items[from]);
            source[at] = at;
            at = from;
        }
        items[at] = std::move(held);
        source[at] = at;
    }
    return items;
}

std::vector<std::string> sortedNames(std::vector<std::string> names) {
    NameKeys keys;
    std::vector<std::pair<std::string, std::uint32_t>> order(names.size());
    for (std::uint32_t k = 0; k < names.size(); ++k) {
        keys.appendNameKey(names[k], order[k].first);
        order[k].second = k;
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> result;
    result.reserve(names.size());
    for (const auto& entry : order) result.push_back(std::move(names[entry.second]));
    return result;
}

}  // namespace varomel::FileSorter
