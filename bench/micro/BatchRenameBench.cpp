/*
 * Times the planning of a batch rename over 5,000 files, with a name template, a case change and a
 * find-and-replace all at work in one rule. The files are made at the first request, before the
 * timed loop starts, and the list of paths is kept for any later run.
 */
#include "core/tools/BatchRename.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 5,000 files in one folder: the batch rename window plans all of them again at each keystroke,
// which should stay within about 50 ms on a local disk.
const std::vector<varomel::Path>& fiveThousand() {
    static std::vector<varomel::Path> items = [] {
        char tmpl[] = "/tmp/varomel-bench-rename-XXXXXX";
        static std::filesystem::path dir = mkdtemp(tmpl);
        std::vector<varomel::Path> out;
        for (int i = 0; i < 5'000; ++i) {
            // Gives both extensions in turn: 0 makes "photo 0.txt", 1 makes "photo 1.JPG".
            auto name = dir / ("photo " + std::to_string(i) + (i % 2 ? ".JPG" : ".txt"));
            ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0644));
            out.push_back(name);
        }
        // A lambda without captures can name `dir` because it is static. Registered after `dir` is
        // made, so it runs before `dir` is destroyed.
        std::atexit([] { std::filesystem::remove_all(dir); });
        return out;
    }();
    return items;
}

void BM_BatchRenamePlanFiveThousand(benchmark::State& state) {
    const auto& items = fiveThousand();
    varomel::BatchRenameRule rule;
    rule.nameTemplate = "Holiday [C] [N]";
    rule.counterDigits = 3;
    rule.caseChange = varomel::BatchRenameRule::CaseChange::lower;
    rule.find = "photo";
    rule.replace = "img";
    for (auto _ : state) {
        auto plan = varomel::BatchRename::plan(items, rule, std::chrono::system_clock::now());
        benchmark::DoNotOptimize(plan.data());
    }
    // Counted in files, so the rate reads as files planned per second.
    state.SetItemsProcessed(state.iterations() * 5'000);
}
BENCHMARK(BM_BatchRenamePlanFiveThousand)->Unit(benchmark::kMillisecond);

}  // namespace
