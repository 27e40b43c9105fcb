// Nuclide library files: any bytes give a bounded, sorted library, and what the editor writes
// from it reads back as the same library.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "nuclides/nuclide_library.h"

using zev::fuzz::require;

namespace {

void checkShape(const zev::NukLib& lib) {
    require(lib.count() <= 20);
    for (std::size_t i = 0; i < lib.count(); ++i) {
        const zev::Nuk& n = lib.at(i);
        require(n.lines.size() <= 20);
        for (std::size_t k = 1; k < n.lines.size(); ++k)
            require(!(n.lines[k].lineEnergy < n.lines[k - 1].lineEnergy));
        if (i > 0) require(!zev::nuclideNameLess(n.name, lib.at(i - 1).name));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const zev::LibraryParse read = zev::parseLibrary(zev::fuzz::bytesOf(data, size));
    checkShape(read.library);
    const std::string written = zev::serializeLibrary(read.library);
    const zev::LibraryParse again = zev::parseLibrary(written);
    require(!again.malformed);
    require(again.library.count() == read.library.count());
    require(zev::serializeLibrary(again.library) == written);
    return 0;
}
