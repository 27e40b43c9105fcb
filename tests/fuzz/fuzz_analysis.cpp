// The whole analysis of one spectrum as zev-cli and the program run it (search, identification,
// reference peak, activity by peaks and by the natural radionuclides, protocol entry) on a
// session of the default workspace. The first byte picks how the rest becomes the spectrum:
// as the text of a .QEL file, or as raw 16-bit channel contents with a live time, which reaches
// the peak engine with shapes no file reader would let through.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_record.h"
#include "workflow/signal_analysis.h"
#include "workflow/workstation.h"

using zev::fuzz::require;

namespace {

struct Session {
    zev::SilentInteraction ui;
    zev::ManualClock clock;
    zev::WorkstationSetup setup;
    Session() {
        const std::filesystem::path ws = zev::fuzz::scratchDir() / "analysis";
        require(
            zev::prepareWorkspace(ws, std::filesystem::path(ZEV_SOURCE_RESOURCES) / "workspace"));
        setup = zev::WorkstationSetup::start(zev::Paths::fromWorkspace(ws), ui);
        require(setup.libraryLoaded);
    }
};

bool fillRaw(zev::Frame_qel& r, const uint8_t* data, std::size_t size) {
    if (size < 4) return false;
    uint32_t live = 0;
    std::memcpy(&live, data, 4);
    r.liveTime = live % 100000 + 1;
    data += 4;
    size -= 4;
    const std::size_t n = std::min<std::size_t>(size / 2, r.displayCounts.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t c = data[2 * i] | (data[2 * i + 1] << 8);
        r.displayCounts[i] = r.measuredCounts[i] = c;
    }
    r.integral = r.sumDisplayCounts();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Session session;
    if (size == 0) return 0;
    zev::Workstation station(session.setup, session.ui, session.clock);
    zev::TFrameDocument source(station.spectrumEnv());
    require(source.open());
    zev::Frame_qel* record = source.getRecord();
    require(record != nullptr);
    if (data[0] & 1) {
        if (zev::readQel(*record, zev::fuzz::bytesOf(data + 1, size - 1)) != zev::LoadStatus::Ok)
            return 0;
    } else if (!fillRaw(*record, data + 1, size - 1)) {
        return 0;
    }
    const zev::SignalAnalysis a = zev::analyzeSignal(station.context(), source, "FUZZ.QEL");
    require(a.loaded);
    return 0;
}
