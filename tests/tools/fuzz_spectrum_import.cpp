// The CSV and SPE readers take any bytes without a crash, a hang or a huge allocation, and what
// they accept can be written and read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interchange/spectrum_io.h"
#include "spectrum/frame_qel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reader, so one corpus serves both.
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    zev::Frame_qel record(1024, zev::Repers{}, 0);
    const bool csv = data[0] & 1;
    const zev::ImportReport rep = csv ? zev::parseCsv(text, record) : zev::parseSpe(text, record);
    if (!rep.ok()) return 0;
    zev::Frame_qel back(1024, zev::Repers{}, 0);
    const zev::ImportReport again = csv ? zev::parseCsv(zev::formatCsv(record), back)
                                        : zev::parseSpe(zev::formatSpe(record), back);
    if (!again.ok() || back.measuredCounts != record.measuredCounts) __builtin_trap();
    return 0;
}
