// Feeds arbitrary bytes to the N42 reader (through the one entry point, so the detection by
// contents runs too).
#include <cstddef>
#include <cstdint>

#include "fuzz_interchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zev::fuzz::checkImport({reinterpret_cast<const char*>(data), size}, "fuzz.n42",
                           zev::SpectrumFormat::N42);
    return 0;
}
