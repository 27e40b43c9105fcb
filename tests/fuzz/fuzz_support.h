#pragma once
// What the fuzz targets share: a failed invariant aborts (libFuzzer keeps the input), and
// readers that take a path get the input as a file in a private scratch folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace zev::fuzz {

// The line goes to stderr first: a CI log shows only the tail of a crash report, and a bare
// abort does not say which invariant broke.
inline void require(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken at %s:%d\n", file, line);
    std::abort();
}

inline std::string_view bytesOf(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One folder per fuzzing process, removed at exit.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zev_fuzz_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        static const std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// Writes the bytes as `name` in the scratch folder (plainly: the atomic writer's fsync would
// cost more than the reader under test).
std::filesystem::path scratchFile(const std::string& name, std::string_view bytes);

}  // namespace zev::fuzz
