#pragma once
// What every interchange reader must do with any bytes: give a reason or records that hold
// together, whose file written again reads back with the same counts.
#include <string_view>

#include "fuzz_support.h"
#include "interchange/spectrum_io.h"

namespace zev::fuzz {

inline void checkImport(std::string_view bytes, const char* name, SpectrumFormat format) {
    const Frame_qel like(1024, Repers{}, 0);
    const ImportResult read = importSpectra(bytes, name, like);
    if (!read) {
        require(!read.message().empty() && read.status() != LoadStatus::Ok);
        return;
    }
    const SpectrumImport& imp = *read;
    require(!imp.spectra.empty());
    for (const ImportedSpectrum& s : imp.spectra) {
        const Frame_qel& r = s.record;
        const auto n = static_cast<std::size_t>(r.channelCount);
        require(r.channelCount >= Frame_qel::kMinChannels &&
                r.channelCount <= Frame_qel::kMaxChannels);
        require(r.measuredCounts.size() == n && r.displayCounts.size() == n &&
                r.energyTable.size() == n);
        require(r.points.count >= 1 && r.points.count <= Repers::kMaxPoints);
    }
    if (imp.format != format) return;
    Frame_qel first = imp.spectra[0].record;
    const std::string again = spectrumFileBytes(first, format, imp.spectra[0].times);
    const ImportResult back = importSpectra(again, name, like);
    require(back.ok() && back->spectra.size() == 1);
    if (format == SpectrumFormat::Chn) return;  // negative counts are written as 0
    require(back->spectra[0].record.measuredCounts == first.measuredCounts);
}

}  // namespace zev::fuzz
