/*
 * Counts the processors in the scheduler's affinity mask, falling back to the standard library's
 * hint.
 */
#include "core/platform/Cores.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace varomel {

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    // hardware_concurrency may give 0 when it cannot tell.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace varomel
