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

// Why readFileBytes gave nothing.
enum class ReadFailure { None, Missing, NotRegular, TooLarge, Unreadable };

// A general cap for callers that have no format of their own to size it by.
inline constexpr std::size_t kDefaultReadCap = std::size_t{64} << 20;

// Reads a whole regular file of at most `maxBytes` bytes; std::nullopt when it is missing, is
// not a regular file (a FIFO, a device, a directory: opening those could block or never end),
// is larger than the cap, or cannot be read. *why, when given, says which.
std::optional<std::string> readFileBytes(const std::filesystem::path& path,
                                         std::size_t maxBytes = kDefaultReadCap,
                                         ReadFailure* why = nullptr);

// Test hook: make the next atomic writes fail after `failAtByte` bytes (as a full disk would),
// or never when std::nullopt. Only tests call this.
void setWriteFaultForTesting(std::optional<std::size_t> failAtByte);

}  // namespace zev
