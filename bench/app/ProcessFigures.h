#pragma once

#include <QTest>

#include <fstream>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace varomel::bench {

// The resident memory of this process, in megabytes.
inline double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The most this process has held resident so far, in megabytes.
inline double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The processor time of this process so far, every thread, user and system, in seconds.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What the C library's allocator holds, in megabytes: in use by the program, and free but kept.
struct Heap {
    double inUse = 0;
    double keptFree = 0;
};
inline Heap heap() {
    const auto info = mallinfo2();
    constexpr double mb = 1024.0 * 1024.0;
    return {double(info.uordblks + info.hblkhd) / mb, double(info.fordblks) / mb};
}

// Lets the event loop run for `milliseconds`, deleting what was let go meanwhile: what a window
// does while the user looks at it. It sleeps between turns, so it spends next to no time itself.
inline void idle(int milliseconds) { QTest::qWait(milliseconds); }

}  // namespace varomel::bench
