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

// The temporary file name of an atomic write to `path` by process `pid`: ".NAME.tmp<pid>_<n>".
std::string atomicTempName(const std::filesystem::path& path, long pid, unsigned n);

// Removes the temporaries that writes into `dir` (not below it) left when their process died
// before the rename; those of a process still running are left alone. Returns how many went.
int removeStaleTempFiles(const std::filesystem::path& dir);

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

// The first `size` bytes of a regular file (all of a shorter one), by the same rules.
std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t size,
                                        ReadFailure* why = nullptr);

// Test hook: make the next atomic writes fail after `failAtByte` bytes (as a full disk would),
// or never when std::nullopt. Only tests call this.
void setWriteFaultForTesting(std::optional<std::size_t> failAtByte);

}  // namespace zev
