#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varomel::test {

// Items of mode 000 cannot be read, for the superuser too while this lives: it sets aside the
// privilege to read anything (the threads started meanwhile inherit that), and gives it back after.
class WithoutReadingEverything {
public:
    WithoutReadingEverything() {
        if (::syscall(SYS_capget, &header_, data_) != 0) return;
        __user_cap_data_struct lowered[2] = {data_[0], data_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutReadingEverything() {
        if (lowered_) ::syscall(SYS_capset, &header_, data_);
    }
    WithoutReadingEverything(const WithoutReadingEverything&) = delete;
    WithoutReadingEverything& operator=(const WithoutReadingEverything&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data_[2]{};
    bool lowered_ = false;
};

}  // namespace varomel::test
