#pragma once
// The .QEL spectrum file. Plain text, CR LF line ends, one value per line, numbers in the C
// locale ("%g" six digits for reals), with a raw 1024-byte description block after the stamp:
//
//   N, 1024, N counts (measuredCounts), live time, sum, sqrt(sum), auxA, auxB, upperEnergy,
//   energyMin, energyMax, stamp text, the 1024-byte block (CR written as a blank), a line
//   break, scale mode, point count, point channels, reserveValue, upperChannel, the points
//   (channel, energy, reserve), K, and K vectors (n, then n values).
//
// Files of the old layout end with the block; their block and stamp are CP866 and the block is
// in rows of 50 bytes. The reader bounds everything it takes from the file: N in 4..16383, at
// most 20 points, 1..7 vectors of 1..50 values, stamp words clipped to their columns; a
// truncated or garbled file gives load status 1, never a partial success.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "spectrum/spectrum_record.h"

namespace zev {

// The file bytes of `record` (sets points.storedCount = points.count). Empty when invalid.
std::string writeQel(Frame_qel& record);

// Reads a file image into `record`; see Frame_qel::read. Returns the load status.
LoadStatus readQel(Frame_qel& record, std::string_view fileBytes);

// Largest .QEL file read: the widest record (16383 channels, every field at its longest, the
// description and parameter vectors) stays well below it.
inline constexpr std::size_t kMaxQelFileBytes = std::size_t{2} << 20;

// Writes `record` to `path` atomically. False (old file untouched) on any error.
bool saveQelFile(Frame_qel& record, const std::filesystem::path& path,
                 std::string* error = nullptr);

// The record a file image holds, read into a copy of `like` (a record of the program's
// environment, whose vectors and scale a file without them takes), or the load status with the
// reason in words.
Result<Frame_qel> parseQel(std::string_view fileBytes, const Frame_qel& like);
// The same for the file at `path`; a file that cannot be read is BadFormat too.
Result<Frame_qel> loadQelFile(const std::filesystem::path& path, const Frame_qel& like);

}  // namespace zev
