#pragma once
// Whether the monotonic clock as the library sees it is not the kernel's: a tool that fakes the
// date (libfaketime without FAKETIME_DONT_FAKE_MONOTONIC) has moved it. A condition wait with a
// time-out hands the kernel an absolute monotonic deadline, which then never comes, so a test
// that needs such a time-out to expire cannot run there.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace zev::test {

inline bool monotonicClockIsFaked() {
    timespec kernel{};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &kernel);
    const auto library = std::chrono::steady_clock::now().time_since_epoch();
    const auto real =
        std::chrono::seconds(kernel.tv_sec) + std::chrono::nanoseconds(kernel.tv_nsec);
    return std::chrono::abs(library - real) > std::chrono::hours(1);
}

}  // namespace zev::test
