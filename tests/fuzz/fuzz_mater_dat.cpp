// The radiometry settings and material table (mater.dat): any bytes are read, and the file the
// radiometry dialog writes from them reads back as the same settings.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "radiometry/mater_dat.h"

using zev::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const zev::RadiometrySettings read = zev::parseMaterDat(zev::fuzz::bytesOf(data, size));
    for (int layer = 0; layer < 3; ++layer)
        if (const std::string* e = read.layerEntry(layer)) {
            (void)zev::materialCoefficient(*e);
            (void)zev::materialName(*e);
        }
    const std::string written = zev::serializeMaterDat(read);
    require(zev::serializeMaterDat(zev::parseMaterDat(written)) == written);
    return 0;
}
