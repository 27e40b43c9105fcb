// The energy-calibration reference file (ZEV.rep) and the stabilization coefficient file
// (ZEV.pol). The first byte picks the file; a reference list the reader takes is sorted and
// bounded, gives a scale, and reads back from its own writing as the same list.
#include <cstddef>
#include <cstdint>

#include "calibration/energy_calibration.h"
#include "fuzz_support.h"
#include "spectrum/spectrum_record.h"

using zev::fuzz::require;

namespace {

void checkList(const zev::Repers& r) {
    require(r.count >= 1 && r.count <= zev::Repers::kMaxPoints);
    for (int i = 1; i < r.count; ++i)
        require(!(r.at(i).channel < r.at(i - 1).channel));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes = zev::fuzz::bytesOf(data + 1, size - 1);
    zev::Kal_qel kal(1024);
    if (data[0] & 1) {
        const bool ok = kal.loadCoefficientFile(zev::fuzz::scratchFile("ZEV.pol", bytes));
        require(ok == (kal.loadFailures == 0));
        for (int16_t n : {kal.countA, kal.countB, kal.countC})
            require(n >= 0 && n <= zev::Kal_qel::kMaxCoefficients);
        return 0;
    }
    const auto read = zev::parsePointList(bytes);
    require(kal.loadReferenceFile(zev::fuzz::scratchFile("ZEV.rep", bytes), 1024) ==
            read.has_value());
    if (!read) return 0;
    checkList(*read);
    zev::Frame_qel scaled(1024, *read, 0);
    require(scaled.energyTable.size() == 1024);

    const std::string written = zev::formatPointList(*read);
    const auto again = zev::parsePointList(written);
    require(again.has_value());
    checkList(*again);
    require(zev::formatPointList(*again) == written);
    return 0;
}
