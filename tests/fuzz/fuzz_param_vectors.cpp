// Efficiency-calibration files (AKPROB.REP, the files given to zev-cli --calibration): a text
// the reader takes gives bounded vectors, and the calibration's own writing of them reads back
// as the same vectors.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "spectrum/param_vectors.h"

using zev::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes = zev::fuzz::bytesOf(data, size);
    const auto read = zev::parseParamVectors(bytes);

    // The file reader agrees with the text reader.
    zev::ParamVectors loaded;
    const zev::ParamLoad status =
        zev::loadParamVectorsFromFile(zev::fuzz::scratchFile("AKPROB.REP", bytes), loaded, nullptr);
    require((status == zev::ParamLoad::Ok) == read.ok());
    if (!read) return 0;
    require(loaded == *read);
    require(!read->empty() && read->size() <= zev::kMaxParamVectors);
    for (const zev::ParamVector& v : *read)
        require(v.count >= 1 && v.count <= 50);

    const std::string written = zev::formatParamVectors(*read);
    const auto again = zev::parseParamVectors(written);
    require(again.ok() && again->size() == read->size());
    require(zev::formatParamVectors(*again) == written);
    return 0;
}
