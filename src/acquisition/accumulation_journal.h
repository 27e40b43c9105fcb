#pragma once
// The journal of a running accumulation: what a crash must not take away. While the device
// accumulates, the controller writes the spectrum so far with its times and the state needed to
// continue it into one file of the workspace, atomically, replacing the previous one; a normal
// end removes it. At the next start a journal that is still there is the trace of an
// accumulation that never ended, and is offered back to the user.
//
// The file: a header of "key=value" lines (CR LF), beginning with the magic line, ending with
// "qel=<bytes>", followed by exactly that many bytes of a .QEL image of the spectrum whose
// channel contents are the accumulated counts. Units: seconds.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace zev {

class Frame_qel;
struct Paths;

struct AccumulationJournal {
    static constexpr std::string_view kMagic = "ZEV-NAKOP-JOURNAL 1";
    int32_t preset = 0;     // the whole exposure asked for, seconds of real time
    uint32_t realTime = 0;  // accumulated real time
    uint32_t liveTime = 0;  // accumulated live time (dead time corrected, as in the spectrum)
    int32_t channels = 0;
    int stabilizationModel = 0;         // the device's stabilization model flag
    std::optional<double> temperature;  // the detector temperature last read
    std::string device;                 // the driver module's name

    // Exposure still to accumulate; 0 when the preset is reached.
    int32_t remaining() const;
};

// The journal file of the workspace.
std::filesystem::path accumulationJournalPath(const Paths& paths);

// The file bytes for `journal` and the spectrum so far (its displayCounts are written).
std::string journalBytes(const AccumulationJournal& journal, const Frame_qel& spectrum);

// Reads a journal image: the header into `journal`, the spectrum into `record`, whose
// displayCounts and measuredCounts both get the accumulated counts. Anything inconsistent (an
// unknown magic, a header that disagrees with the spectrum, a truncated image) is BadFormat.
LoadStatus readJournal(std::string_view bytes, AccumulationJournal& journal, Frame_qel& record);

// Keeps a journal the user did not take back as a spectrum file in `archiveDir`
// ("NAKOPnnn.QEL", the first number not taken) and removes the journal once the copy is on
// disk. The path written, or std::nullopt (journal untouched) when it could not be kept.
std::optional<std::filesystem::path> keepJournalAside(const std::filesystem::path& journalFile,
                                                      const std::filesystem::path& archiveDir,
                                                      Frame_qel& scratch,
                                                      std::string* error = nullptr);

}  // namespace zev
