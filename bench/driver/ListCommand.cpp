/*
 * Two subcommands that list one folder, so that their summary lines can be compared. The first
 * goes through the program's own reader and sorter; the second makes the system calls directly,
 * reading all names first, then their status in parallel, then sorting. Both add themselves to the
 * command table during static initialisation.
 */
#include "Commands.h"

#include "core/listing/DirectoryReader.h"
#include "core/listing/FileSorter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace varomel::bench {
namespace {

int list(const std::vector<std::string>& args) {
    std::string dir;
    bool hidden = false;
    std::optional<SortColumn> column;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--hidden") {
            hidden = true;
        } else if (args[i] == "--sort") {
            // The bounds test comes first, so a trailing --sort never reads past the arguments;
            // the assignment leaves column empty for an unknown word, which lands in the same
            // error.
            if (i + 1 == args.size() || !(column = sortColumnFromRaw(args[i + 1])))
                throw std::runtime_error("list: --sort needs name, size, date or kind");
            ++i;
        } else {
            dir = args[i];
        }
    }
    if (dir.empty()) throw std::runtime_error("list: no folder given");
    auto items = DirectoryReader::read(dir, hidden);
    if (column) items = FileSorter::sorted(std::move(items), SortSpec{*column, true}, true);
    long long bytes = 0;
    // An item without a size counts as 0 bytes.
    for (const auto& item : items) bytes += item.size.value_or(0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, so 51200 prints as 50.0.
    std::printf("items=%zu bytes=%lld failures=0 peak_mb=%.1f\n", items.size(), bytes, usage.ru_maxrss / 1024.0);
    return 0;
}

// The floor a listing is measured against: the least any program does to show a folder. One
// getdents64 call fills a 1 MiB buffer at a time, the names are kept in one buffer of their own,
// each entry gets one statx relative to the folder (on THREADS threads, each a stripe of the
// entries), and with --sort the names are then sorted by their bytes on the calling thread.
int floorList(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("floor-list: no folder given");
    bool sorted = false;
    unsigned threads = 1;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--sort") {
            sorted = true;
        } else if (args[i] == "--threads" && i + 1 < args.size()) {
            // atoi gives 0 for text that is no number, and the lower bound turns that and
            // negatives into 1; the stripes step by this value, so 0 would never advance.
            threads = std::max(1, std::atoi(args[++i].c_str()));
        } else {
            throw std::runtime_error("floor-list: unknown option " + args[i]);
        }
    }
    const int fd = ::open(args[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("floor-list: cannot open " + args[0]);
    std::vector<char> buffer(1 << 20);
    std::string names;             // every name, each ended by its NUL
    std::vector<uint32_t> starts;  // where each name begins in names
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n < 0) throw std::runtime_error("floor-list: cannot read " + args[0]);
        if (n == 0) break;
        for (long at = 0; at < n;) {
            // Mirrors the kernel's record: the name starts at byte 19, straight after type, and
            // runs on past the declared array to its NUL.
            struct Record { uint64_t ino; int64_t off; unsigned short reclen; unsigned char type; char name[1]; };
            const auto* record = reinterpret_cast<const Record*>(buffer.data() + at);
            // Moves on before the dot entries are skipped, since their continue would otherwise
            // meet the same record again. Records vary in length, so reclen is the only way to the
            // next one.
            at += record->reclen;
            const char* name = record->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            // An offset rather than a pointer, because names may reallocate while it grows.
            starts.push_back(static_cast<uint32_t>(names.size()));
            names.append(name, std::strlen(name) + 1);
        }
    }
    std::vector<long long> sizes(threads, 0);
    std::vector<size_t> counts(threads, 0);
    // Thread t takes entries t, t + threads and so on: with 3 threads and 7 entries, thread 0
    // takes 0, 3 and 6. Each writes only its own slot of sizes and counts, so no lock is needed.
    // An entry whose statx fails is left out of both totals.
    auto stripe = [&](unsigned t) {
        struct statx st;
        for (size_t i = t; i < starts.size(); i += threads) {
            if (::statx(fd, names.data() + starts[i], AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &st) == 0) {
                ++counts[t];
                sizes[t] += static_cast<long long>(st.stx_size);
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(stripe, t);
    // The calling thread works stripe 0, so one thread fewer is started than was asked for.
    stripe(0);
    // The joins must come before the descriptor is closed and the totals are read, as the workers
    // use both.
    for (auto& w : workers) w.join();
    ::close(fd);
    if (sorted) {
        std::vector<std::string_view> order;
        order.reserve(starts.size());
        for (auto s : starts) order.emplace_back(names.data() + s);
        std::sort(order.begin(), order.end());
    }
    size_t count = 0;
    long long bytes = 0;
    for (unsigned t = 0; t < threads; ++t) count += counts[t], bytes += sizes[t];
    std::printf("items=%zu bytes=%lld failures=0\n", count, bytes);
    return 0;
}

Register listCommand({"list", "DIR [--sort name|size|date|kind] [--hidden]", list});
Register floorCommand({"floor-list", "DIR [--sort] [--threads N]", floorList});

}  // namespace
}  // namespace varomel::bench
