#include "core/listing/DirectoryReader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of 100,000 small files, made once per run and removed at exit.
const std::filesystem::path& hundredThousand() {
    static std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/varomel-bench-list-XXXXXX";
        std::filesystem::path p = mkdtemp(tmpl);
        for (int i = 0; i < 100'000; ++i) {
            auto name = p / ("file-" + std::to_string(i) + (i % 3 ? ".txt" : ".jpg"));
            int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
            if (i % 7 == 0) [[maybe_unused]] auto r = ::write(fd, "data", 4);
            ::close(fd);
        }
        return p;
    }();
    // Registered once `dir` is made, so that it runs before `dir` is destroyed: exit handlers and
    // destructors run in the reverse order of their registration.
    static const bool removed = (std::atexit([] { std::filesystem::remove_all(dir); }), true);
    (void)removed;
    return dir;
}

void BM_DirectoryReaderRead(benchmark::State& state) {
    const auto& dir = hundredThousand();
    for (auto _ : state) {
        auto items = varomel::DirectoryReader::read(dir, true);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}

// The floor: readdir plus one lstat per entry and nothing kept.
void BM_FloorReaddirLstat(benchmark::State& state) {
    const auto& dir = hundredThousand();
    for (auto _ : state) {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        DIR* d = fdopendir(fd);
        long long total = 0;
        while (auto* e = readdir(d)) {
            struct stat st;
            if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) total += st.st_size;
        }
        closedir(d);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}

}  // namespace

BENCHMARK(BM_DirectoryReaderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorReaddirLstat)->Unit(benchmark::kMillisecond);
