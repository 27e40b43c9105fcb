// Writes what the process-level benchmarks analyse:
//   OUT/home/            a workspace with a full efficiency calibration (AKPROB.REP)
//   OUT/bg.QEL           a room background of one hour
//   OUT/calibration.REP  another calibration, for --calibration
//   OUT/series/S*.QEL    N samples of Cs-137 and K-40 on the room background
// With --varied the samples also differ in channel count, continuum and noise, so a comparison
// of outputs covers more than one shape. Every spectrum is seeded: the same N gives the same files.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "spectrum/qel_file.h"
#include "support/sample_spectra.h"

namespace fs = std::filesystem;
using namespace zev;

namespace {

test::SampleSpectrum sample(int i, bool varied) {
    test::SampleSpectrum s = test::caesiumSample(600 + i % 7 * 100, 100 + i, 5.0 + i % 13);
    if (!varied) return s;
    static const int kChannels[] = {1024, 1024, 512, 2048, 1024, 4096};
    s.channels = kChannels[i % 6];
    s.flatRate = i % 4 == 1 ? 0.05 : 0;
    s.noise = i % 5 != 3;
    if (i % 8 == 5) s.lines.push_back({1.173, 4.0, 5.0});
    if (i % 8 == 6) s.lines.clear();
    return s;
}

// The sample's file, measured at a fixed time, so that reports of the files do not change
// with the day they were made on.
void writeSample(const fs::path& path, const test::SampleSpectrum& s, const ParamVectors& vectors,
                 std::time_t measured, const std::string& comment = {}) {
    Frame_qel f = test::makeSpectrum(s, comment);
    f.paramVectors = vectors;
    f.stamp.setNow(measured);
    fs::create_directories(path.parent_path());
    writeFileAtomic(path, writeQel(f));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zev_bench_series OUT N [--varied]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const int n = std::atoi(argv[2]);
    const bool varied = argc > 3 && std::string(argv[3]) == "--varied";
    std::string error;
    if (!prepareWorkspace(out / "home", fs::path(ZEV_SOURCE_RESOURCES) / "workspace", &error)) {
        std::fprintf(stderr, "zev_bench_series: %s\n", error.c_str());
        return 1;
    }
    writeFileAtomic(out / "home" / "AKPROB.REP", test::calibrationFileText(1000, 1000, true));
    writeFileAtomic(out / "calibration.REP", test::calibrationFileText(500, 800, true));
    const std::time_t t0 = 1600000000;
    writeSample(out / "bg.QEL", test::roomBackground(3600, 1),
                test::calibrationVectors(1000, 1000, true), t0);
    for (int i = 0; i < n; ++i)
        writeSample(out / "series" / ("S" + std::to_string(i)).append(".QEL"), sample(i, varied),
                    test::calibrationVectors(500 + i % 11 * 100, 1000, i % 9 != 4),
                    t0 + 3600 * (i + 1),
                    i % 3 == 0 ? std::string("sample ").append(std::to_string(i)) : std::string());
    return 0;
}
