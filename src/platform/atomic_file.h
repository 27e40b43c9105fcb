#pragma once
// Every file the program writes goes through here: the bytes go to a temporary file in the same
// folder, are flushed and fsync'ed, and the temporary replaces the target by rename. On any
// failure the temporary is removed and the old file stays byte for byte as it was.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zev {

// Returns false on failure, with a short reason in *error when given.
bool writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     std::string* error = nullptr);

// Reads a whole file; std::nullopt when it cannot be opened or read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// Test hook: make the next atomic writes fail after `failAtByte` bytes (as a full disk would),
// or never when std::nullopt. Only tests call this.
void setWriteFaultForTesting(std::optional<std::size_t> failAtByte);

}  // namespace zev
