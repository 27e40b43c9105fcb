// Feeds arbitrary bytes to the CHN reader (through the one entry point, so the detection by
// contents runs too).
#include <cstddef>
#include <cstdint>

#include "fuzz_interchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zev::fuzz::checkImport({reinterpret_cast<const char*>(data), size}, "fuzz.chn",
                           zev::SpectrumFormat::Chn);
    return 0;
}
