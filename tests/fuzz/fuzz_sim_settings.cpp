// The simulator's settings file (simulator.ini): any text gives settings whose numbers are
// finite and within the ranges the simulator works in.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "sim_settings.h"

using zev::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const zev::sim::SimSettings s = zev::sim::parseSimSettings(zev::fuzz::bytesOf(data, size));
    for (double v :
         {s.speed, s.deadTimeUs, s.resolution, s.sourceScale, s.backgroundScale, s.temperature,
          s.temperatureDrift, s.temperatureSwing, s.temperaturePeriod, s.gainTempco, s.lightTempco,
          s.pulserRate, s.pulserChannel, s.pulserFwhm, s.battery, s.batteryDischarge, s.doseRate})
        require(std::isfinite(v));
    require(s.speed > 0 && s.resolution > 0);
    (void)zev::sim::scenarioName(s.scenario);
    return 0;
}
