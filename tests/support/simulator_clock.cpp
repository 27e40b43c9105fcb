/*
 * Looks up the clock function through a counted handle of its own, so closing it leaves a module
 * the program still holds loaded.
 */
#include "support/simulator_clock.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace zev::test {

SimulatorClock::SimulatorClock(const std::filesystem::path& module) {
    handle_ = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("cannot open the simulator: ") + dlerror());
    advance_ = reinterpret_cast<void (*)(double)>(dlsym(handle_, "zev_sim_advance"));
    if (!advance_) {
        // The destructor does not run when the constructor throws, so the handle is released here.
        dlclose(handle_);
        throw std::runtime_error(module.string() + " has no zev_sim_advance");
    }
}

SimulatorClock::~SimulatorClock() {
    dlclose(handle_);
}

}  // namespace zev::test
