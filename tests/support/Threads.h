#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

namespace varomel::test {

// Threads of this process as the kernel lists them.
inline int threadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The threads of this process once those that ended have left the kernel's list. A joined thread
// can stay listed for a moment after pthread_join returns (the kernel wakes the joiner before it
// has released the thread), so a count taken at once can be one too many on a busy machine.
inline int threadsOnceSettled(int expected) {
    int n = threadsOfThisProcess();
    for (int i = 0; i < 200 && n > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = threadsOfThisProcess();
    }
    return n;
}

}  // namespace varomel::test
