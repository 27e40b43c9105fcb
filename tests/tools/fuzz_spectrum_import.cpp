// The CSV and SPE readers take any bytes without a crash, a hang or a huge allocation, and what
// they accept can be written and read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interchange/spectrum_io.h"
#include "spectrum/spectrum_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reader, so one corpus serves both.
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const zev::Frame_qel like(1024, zev::Repers{}, 0);
    const bool csv = data[0] & 1;
    const zev::SpectrumResult read = csv ? zev::parseCsv(text, like) : zev::parseSpe(text, like);
    if (!read) return 0;
    const zev::Frame_qel& record = read->record;
    const zev::SpectrumResult again = csv ? zev::parseCsv(zev::formatCsv(record), like)
                                          : zev::parseSpe(zev::formatSpe(record), like);
    if (!again || again->record.measuredCounts != record.measuredCounts) __builtin_trap();
    return 0;
}
