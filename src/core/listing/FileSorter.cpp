#include "core/listing/FileSorter.h"

#include "core/localization/L10n.h"
#include "core/model/FileKind.h"
#include "core/platform/Cores.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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

// How many threads a sort of `count` records is shared out among.
size_t threadsFor(size_t count) { return std::min<size_t>({usableCores(), 8u, std::max<size_t>(count / kPerThread, 1)}); }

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

// Sorts records by `coarse`, then each run of records that `coarse` holds equal by `less`.
template <class Iterator, class Coarse, class Less>
void sortRecords(Iterator first, Iterator end, const Coarse& coarse, const Less& less) {
    std::sort(first, end, coarse);
    for (auto begin = first; begin != end;) {
        auto last = begin + 1;
        while (last != end && !coarse(*(last - 1), *last)) ++last;
        if (last - begin > 1) std::sort(begin, last, less);
        begin = last;
    }
}

// The indexes of `count` records (record(k) makes the k-th) in the order of `coarse`, and of
// `less` among records that `coarse` holds equal. A large listing is shared out by value among
// many more buckets than threads, split at records sampled from it, and the buckets are sorted
// half of them at a time: half of the records is held, never all of them and a buffer to merge
// them (beside the input and the answer, 17 bytes an item where it took 48). Each thread takes one
// bucket after another, so a thread that the machine holds back (other work on every core) takes
// fewer, where the halves of a fixed split would wait for it.
template <class Make, class Coarse, class Less>
std::vector<std::uint32_t> sortIndexes(size_t count, const Make& record, const Coarse& coarse, const Less& less) {
    std::vector<std::uint32_t> out(count);
    const size_t threads = threadsFor(count);
    if (threads < 2) {
        std::vector<Record> records(count);
        for (size_t k = 0; k < count; ++k) records[k] = record(k);
        sortRecords(records.begin(), records.end(), coarse, less);
        for (size_t k = 0; k < count; ++k) out[k] = records[k].index;
        return out;
    }
    // Eight buckets a thread, split at every 32nd of sorted samples.
    const size_t buckets = threads * 8;
    std::vector<Record> splitters;
    {
        constexpr size_t kSamplesPerBucket = 32;
        std::vector<Record> samples(buckets * kSamplesPerBucket);
        for (size_t s = 0; s < samples.size(); ++s) samples[s] = record((2 * s + 1) * count / (2 * samples.size()));
        std::sort(samples.begin(), samples.end(), coarse);
        for (size_t b = 1; b < buckets; ++b) splitters.push_back(samples[b * kSamplesPerBucket]);
    }
    // Records that `coarse` holds equal land in one bucket: the runs never cross a bucket's edge.
    auto bucketOf = [&](const Record& r) {
        return static_cast<std::uint8_t>(std::upper_bound(splitters.begin(), splitters.end(), r, coarse) - splitters.begin());
    };
    std::vector<std::uint8_t> bucket(count);
    // Each thread counts a stripe, so that the stripes' indexes go to each bucket in input order.
    std::vector<std::vector<size_t>> placed(threads, std::vector<size_t>(buckets, 0));
    auto stripe = [&](size_t t) { return std::pair{count * t / threads, count * (t + 1) / threads}; };
    inParallel(threads, [&](size_t t) {
        auto [begin, end] = stripe(t);
        for (size_t k = begin; k < end; ++k) ++placed[t][bucket[k] = bucketOf(record(k))];
    });
    std::vector<size_t> starts(buckets + 1, 0);
    for (size_t b = 0, at = 0; b < buckets; ++b) {
        starts[b] = at;
        for (size_t t = 0; t < threads; ++t) at += std::exchange(placed[t][b], at);
        starts[b + 1] = at;
    }
    // Each half's records are made in one pass through the listing in its order and written
    // straight to their bucket's place: the items of one bucket lie far apart, and fetched bucket
    // by bucket they cost a wait each.
    constexpr size_t kGroups = 2;
    std::vector<Record> records;
    for (size_t group = 0; group < kGroups; ++group) {
        const size_t first = buckets * group / kGroups, last = buckets * (group + 1) / kGroups;
        const size_t base = starts[first];
        records.resize(starts[last] - base);
        inParallel(threads, [&](size_t t) {
            auto [begin, end] = stripe(t);
            for (size_t k = begin; k < end; ++k)
                if (bucket[k] >= first && bucket[k] < last) records[placed[t][bucket[k]]++ - base] = record(k);
        });
        std::atomic<size_t> next{first};
        inParallel(threads, [&](size_t) {
            for (size_t b; (b = next.fetch_add(1)) < last;) {
                auto begin = records.begin() + static_cast<std::ptrdiff_t>(starts[b] - base);
                auto end = records.begin() + static_cast<std::ptrdiff_t>(starts[b + 1] - base);
                sortRecords(begin, end, coarse, less);
                for (auto r = begin; r != end; ++r) out[base + static_cast<size_t>(r - records.begin())] = r->index;
            }
        });
    }
    return out;
}

}  // namespace

std::vector<std::uint32_t> order(const std::vector<FileItem>& items, const SortKeys& keys, std::vector<std::uint32_t> subset,
                                 const SortSpec& spec, bool directoriesFirst, const FolderSizes& folderSizes) {
    // Kind texts are compared once each, here: an item's number is its text's place among them.
    std::vector<std::uint32_t> kindOf;
    std::vector<std::int64_t> places;
    if (spec.column == SortColumn::kind) {
        std::unordered_map<std::string, std::uint32_t> kinds;
        std::vector<std::string> texts;  // collation keys of the kind texts, by the kind's number
        NameCollator collator;
        std::string combination;
        kindOf.resize(subset.size());
        for (size_t k = 0; k < subset.size(); ++k) {
            const FileItem& item = items[subset[k]];
            kindCombination(item, combination);
            auto [it, added] = kinds.try_emplace(combination, static_cast<std::uint32_t>(texts.size()));
            if (added) texts.push_back(collator.collationKey(FileKind::describe(item)));
            kindOf[k] = it->second;
        }
        // Texts that are equal, though of different combinations, share their place.
        std::vector<std::uint32_t> byText(texts.size());
        std::iota(byText.begin(), byText.end(), 0u);
        std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
        places.assign(texts.size(), 0);
        for (size_t k = 1; k < byText.size(); ++k)
            places[byText[k]] = places[byText[k - 1]] + (texts[byText[k - 1]] == texts[byText[k]] ? 0 : 1);
    }
    auto record = [&](size_t k) {
        const std::uint32_t index = subset[k];
        const FileItem& item = items[index];
        Record r;
        r.index = index;
        r.directory = item.isDirectory;
        r.namePrefix = keys.namePrefix(index);
        switch (spec.column) {
        case SortColumn::name: r.number = 0; break;
        case SortColumn::size: r.number = sizeKey(item, folderSizes); break;
        case SortColumn::date: r.number = dateKey(item); break;
        case SortColumn::kind: r.number = places[kindOf[k]]; break;
        }
        return r;
    };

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
    return sortIndexes(subset.size(), record, coarse, withinRun);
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
