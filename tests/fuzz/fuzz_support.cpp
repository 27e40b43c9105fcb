/*
 * Writes fuzz input to a scratch file for readers that take a path; fclose is checked too, since
 * buffered bytes may fail there.
 */
#include "fuzz_support.h"

#include <cstdio>

namespace zev::fuzz {

std::filesystem::path scratchFile(const std::string& name, std::string_view bytes) {
    const std::filesystem::path p = scratchDir() / name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    require(f != nullptr);
    require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() || bytes.empty());
    require(std::fclose(f) == 0);
    return p;
}

}  // namespace zev::fuzz
