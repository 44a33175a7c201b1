#include "core/listing/FileSorter.h"

#include "core/localization/L10n.h"
#include "core/model/FileKind.h"
#include "core/platform/Cores.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

namespace varomel::FileSorter {

namespace {

// What the kind text of an item depends on, written into `out`: the folder, package, link and
// ".." flags and the lower-cased extension. Items alike in all of it share one text.
void kindCombination(const FileItem& item, std::string& out) {
    out.assign({item.isDirectory ? 'd' : '-', item.isPackage ? 'p' : '-', item.isSymbolicLink ? 'l' : '-',
                item.isParentLink ? 'u' : '-'});
    for (char c : item.typeExtension()) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

// One item's place in the sort, kept small and together so that comparisons stay in the cache.
struct Record {
    SortKeys::Prefix namePrefix;  // the first bytes of the name key, for a quick first look
    std::int64_t number;       // size, date, or the place of the kind text among the listing's
    std::uint32_t index;       // the input position: equal items keep their order
    bool directory;
};

std::int64_t sizeKey(const FileItem& item, const FolderSizes& folderSizes) {
    if (item.size) return *item.size;
    if (folderSizes.empty()) return -1;  // spares making a Path of each folder's bytes
    auto measured = folderSizes.find(item.url());
    return measured != folderSizes.end() ? measured->second : -1;
}

std::int64_t dateKey(const FileItem& item) {
    if (!item.modificationDate) return std::numeric_limits<std::int64_t>::min();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(item.modificationDate->time_since_epoch()).count();
}

// Below this many records a sort stays on one thread: starting threads costs more than it saves.
constexpr size_t kPerThread = 32768;

// How many parts a sort of `count` records is shared out in: a power of two.
size_t partsFor(size_t count) {
    size_t parts = 1;
    const size_t wanted = std::min<size_t>({usableCores(), 8u, count / kPerThread});
    while (parts * 2 <= wanted) parts *= 2;
    return parts;
}

// Runs job(0) … job(count - 1), one a thread; a thread that cannot be started costs only time.
void inParallel(size_t count, const std::function<void(size_t)>& job) {
    std::vector<std::thread> workers;
    size_t started = 1;
    try {
        for (; started < count; ++started) workers.emplace_back(job, started);
    } catch (const std::system_error&) {
    }
    job(0);
    for (size_t k = started; k < count; ++k) job(k);
    for (auto& worker : workers) worker.join();
}

// Sorts on several threads when there are many records: parts sorted side by side, then merged
// pairwise, also side by side. Records that `less` holds equal may come in any order.
template <class Less>
void sortRecords(std::vector<Record>& records, const Less& less) {
    const size_t parts = partsFor(records.size());
    if (parts < 2) {
        std::sort(records.begin(), records.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    for (size_t p = 0; p <= parts; ++p) bounds[p] = records.size() * p / parts;
    auto at = [&records](size_t offset) { return records.begin() + static_cast<std::ptrdiff_t>(offset); };
    inParallel(parts, [&](size_t p) { std::sort(at(bounds[p]), at(bounds[p + 1]), less); });
    for (size_t width = 1; width < parts; width *= 2) {
        inParallel(parts / (2 * width), [&](size_t k) {
            const size_t first = 2 * width * k;
            std::inplace_merge(at(bounds[first]), at(bounds[first + width]), at(bounds[first + 2 * width]), less);
        });
    }
}

// Sorts each run of records that `coarse` holds equal, in records sorted by `coarse`, by `less`;
// large listings on several threads. Where each thread's share starts, at the first record of a
// run, is found before any thread moves a record: each run is then sorted by one thread, and no
// thread reads the records of another.
template <class Coarse, class Less>
void sortRuns(std::vector<Record>& records, const Coarse& coarse, const Less& less) {
    const size_t count = records.size();
    const size_t parts = partsFor(count);
    std::vector<size_t> starts(parts + 1, count);
    for (size_t p = 0; p < parts; ++p) {
        size_t begin = std::max(count * p / parts, p > 0 ? starts[p - 1] : 0);
        while (begin > 0 && begin < count && !coarse(records[begin - 1], records[begin])) ++begin;
        starts[p] = begin;
    }
    auto at = [&records](size_t offset) { return records.begin() + static_cast<std::ptrdiff_t>(offset); };
    inParallel(parts, [&](size_t p) {
        const size_t end = starts[p + 1];
        for (size_t begin = starts[p]; begin < end;) {
            size_t last = begin + 1;
            while (last < end && !coarse(records[last - 1], records[last])) ++last;
            if (last - begin > 1) std::sort(at(begin), at(last), less);
            begin = last;
        }
    });
}

}  // namespace

std::vector<std::uint32_t> order(const std::vector<FileItem>& items, const SortKeys& keys, std::vector<std::uint32_t> subset,
                                 const SortSpec& spec, bool directoriesFirst, const FolderSizes& folderSizes) {
    // Kind texts are compared once each, here: a record holds its text's place among them.
    struct Kind {
        std::string key;  // collation key of the kind text
        std::int64_t place = 0;
    };
    std::unordered_map<std::string, Kind> kinds;
    std::vector<const Kind*> kindOf;
    if (spec.column == SortColumn::kind) kindOf.resize(subset.size());
    std::optional<NameCollator> collator;
    std::string combination;
    std::vector<Record> records(subset.size());
    for (size_t k = 0; k < subset.size(); ++k) {
        const std::uint32_t index = subset[k];
        const FileItem& item = items[index];
        Record& record = records[k];
        record.index = index;
        record.directory = item.isDirectory;
        record.number = 0;
        record.namePrefix = keys.namePrefix(index);
        switch (spec.column) {
        case SortColumn::name: break;
        case SortColumn::size: record.number = sizeKey(item, folderSizes); break;
        case SortColumn::date: record.number = dateKey(item); break;
        case SortColumn::kind: {
            kindCombination(item, combination);
            auto it = kinds.find(combination);
            if (it == kinds.end()) {
                if (!collator) collator.emplace();
                it = kinds.emplace(combination, Kind{collator->collationKey(FileKind::describe(item))}).first;
            }
            kindOf[k] = &it->second;
            break;
        }
        }
    }
    if (!kindOf.empty()) {
        // Texts that are equal, though of different combinations, share their place.
        std::vector<Kind*> byKey;
        for (auto& [combination, kind] : kinds) byKey.push_back(&kind);
        std::sort(byKey.begin(), byKey.end(), [](const Kind* a, const Kind* b) { return a->key < b->key; });
        for (size_t k = 1; k < byKey.size(); ++k)
            byKey[k]->place = byKey[k - 1]->place + (byKey[k - 1]->key == byKey[k]->key ? 0 : 1);
        for (size_t k = 0; k < records.size(); ++k) records[k].number = kindOf[k]->place;
    }

    const bool ascending = spec.ascending;
    // The names of a large folder often agree in their first letters (IMG_2024…, mail named by
    // the second it came): half the neighbours agree in the first sixteen bytes of their keys. So
    // the records are sorted on what they hold first, and then each run of records that agree in
    // all of it on their whole keys: the keys beyond their prefixes are read within those runs only.
    auto coarse = [&](const Record& a, const Record& b) {
        if (directoriesFirst && a.directory != b.directory) return a.directory;
        int result = 0;
        if (a.number != b.number) result = a.number < b.number ? -1 : 1;
        else if (!(a.namePrefix == b.namePrefix)) result = a.namePrefix < b.namePrefix ? -1 : 1;
        return ascending ? result < 0 : result > 0;
    };
    // Within a run all of that is equal: the whole keys decide, then the place in the input.
    auto withinRun = [&](const Record& a, const Record& b) {
        const int result = keys.compareNames(a.index, b.index, items);
        if (result != 0) return ascending ? result < 0 : result > 0;
        return a.index < b.index;
    };
    sortRecords(records, coarse);
    sortRuns(records, coarse, withinRun);
    for (size_t k = 0; k < records.size(); ++k) subset[k] = records[k].index;
    return subset;
}

std::vector<FileItem> sorted(std::vector<FileItem> items, const SortSpec& spec, bool directoriesFirst,
                             const FolderSizes& folderSizes) {
    std::vector<std::uint32_t> all(items.size());
    std::iota(all.begin(), all.end(), 0u);
    std::vector<std::uint32_t> source = order(items, SortKeys(items), std::move(all), spec, directoriesFirst, folderSizes);

    // Put the items in place by following the permutation's cycles: no second list of items.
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
    NameCollator keys;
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
