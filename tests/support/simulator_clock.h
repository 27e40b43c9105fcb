#pragma once
// The manual clock of the simulator module (`clock = manual` in its scenario), for tests that
// drive the module through the program's binding: the same module file is opened again, which
// gives the instance the program has loaded, and its clock is moved together with the clock the
// program was given. Every call the program makes then meets the device at a time the test
// decided, so a run does not depend on how fast the machine is.
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace zev::test {

class SimulatorClock {
  public:
    // Throws when the module cannot be opened or has no manual clock.
    explicit SimulatorClock(const std::filesystem::path& module);
    ~SimulatorClock();
    SimulatorClock(const SimulatorClock&) = delete;
    SimulatorClock& operator=(const SimulatorClock&) = delete;

    void advance(int64_t ms) { advance_(static_cast<double>(ms) / 1000.0); }

  private:
    void* handle_ = nullptr;
    void (*advance_)(double seconds) = nullptr;
};

// The time-out of one module call for such tests: the stepped device still computes in the
// machine's time, a call may take long on a loaded machine, and only a hung one is a stall.
inline constexpr std::chrono::milliseconds kSteppedCallTimeout{10 * 60 * 1000};

}  // namespace zev::test
