#include "core/listing/FileSorter.h"
#include "core/model/TypeRegistry.h"
#include "core/tools/NameFilter.h"
#include "core/tools/WildcardPattern.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCount = 100'000;

// Names as people have them: words, numbered series, dates, a share of accented, Cyrillic and
// Hebrew names, and a few dozen extensions.
const std::vector<varomel::FileItem>& items() {
    static const std::vector<varomel::FileItem> list = [] {
        const char* stems[] = {"Photo ", "report_v", "IMG_", "Résumé ", "Отчёт ", "תמונה ", "notes-", "Backup ",
                               "draft", "Invoice #", "track ", "éclair "};
        const char* extensions[] = {"jpg", "JPG", "png", "txt", "md", "pdf", "docx", "mp3", "zip", "cpp", "h",
                                    "json", "tar.gz", "mkv", ""};
        std::mt19937 random(42);
        std::vector<varomel::FileItem> out;
        out.reserve(kCount);
        for (int i = 0; i < kCount; ++i) {
            varomel::FileItem item;
            std::string ext = extensions[random() % std::size(extensions)];
            item.name = std::string(stems[random() % std::size(stems)]) + std::to_string(random() % 50000) +
                        (ext.empty() ? "" : "." + ext);
            item.setUrl("/bench/" + item.name);
            item.isDirectory = random() % 10 == 0;
            if (!item.isDirectory) item.size = random() % 1000000;
            out.push_back(std::move(item));
        }
        varomel::TypeRegistry::setDescriptionProvider([](const std::string& ext) -> std::optional<std::string> {
            if (ext.empty()) return std::nullopt;
            return ext + " document";
        });
        return out;
    }();
    return list;
}

// Each run sorts a fresh list handed over as the panes hand over what they read; making that
// copy is not timed, here or in the floor.
void sortBy(benchmark::State& state, varomel::SortColumn column) {
    for (auto _ : state) {
        state.PauseTiming();
        auto list = items();
        state.ResumeTiming();
        auto sorted = varomel::FileSorter::sorted(std::move(list), varomel::SortSpec{column, true}, true);
        benchmark::DoNotOptimize(sorted.data());
        state.PauseTiming();
        sorted = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FileSorterByName(benchmark::State& state) { sortBy(state, varomel::SortColumn::name); }

// Sorting a listing again (a header click, the other direction): its keys were made when it was
// read, so only the order is timed.
void BM_FileSorterResortByName(benchmark::State& state) {
    const auto& list = items();
    const varomel::SortKeys keys(list);
    std::vector<std::uint32_t> all(list.size());
    for (std::uint32_t k = 0; k < all.size(); ++k) all[k] = k;
    bool ascending = false;
    for (auto _ : state) {
        auto order = varomel::FileSorter::order(list, keys, all, varomel::SortSpec{varomel::SortColumn::name, ascending}, true);
        benchmark::DoNotOptimize(order.data());
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
void BM_FileSorterByKind(benchmark::State& state) { sortBy(state, varomel::SortColumn::kind); }

// The floor: a byte-wise std::sort of the same names.
void BM_FloorByteSort(benchmark::State& state) {
    std::vector<std::string> names;
    for (const auto& item : items()) names.push_back(item.name);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = names;
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
        state.PauseTiming();
        copy = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <typename Matcher>
void filter(benchmark::State& state, const Matcher& matcher) {
    const auto& list = items();
    for (auto _ : state) {
        size_t shown = 0;
        for (const auto& item : list) shown += matcher.matches(item.name);
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_NameFilterSubstring(benchmark::State& state) { filter(state, varomel::NameFilter("resume 12")); }
void BM_NameFilterPattern(benchmark::State& state) { filter(state, varomel::NameFilter("*12*.jp?;img_*")); }

// The floor: a byte-wise search for the text, letter case and accents counted.
void BM_FloorByteFind(benchmark::State& state) {
    struct {
        bool matches(const std::string& name) const { return name.find("resume 12") != std::string::npos; }
    } plain;
    filter(state, plain);
}

}  // namespace

BENCHMARK(BM_FileSorterByName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileSorterResortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSorterByKind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorByteSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameFilterSubstring)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameFilterPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorByteFind)->Unit(benchmark::kMillisecond);
