#pragma once
// Sample and calibration parameter vectors. Vector 0 holds the sample parameters (value 0 the
// sample mass in kg, value 1 the sample volume in cm3, value 2 the polynomial degree); vector 1
// holds an even number of values (efficiency points: energy, ln efficiency); further vectors hold
// efficiency-calibration coefficients. At most 7 vectors of 1..50 values each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zev {

class Interaction;

// ParamVector (вектор параметров): one sample or calibration parameter vector of a spectrum.
struct ParamVector {
    static constexpr int kMaxValues = 50;
    int16_t count = 0;  // n, values in use
    std::array<double, kMaxValues> values{};

    bool operator==(const ParamVector& o) const;
};

constexpr int kMaxParamVectors = 7;
using ParamVectors = std::vector<ParamVector>;  // K = size(), 0..7

// Parses the text of the efficiency-calibration file: the vector count K (1..7), then K vectors,
// each a count n (1..50) and n values; whitespace-separated tokens converted with the program's
// text-to-number rule. A failure, with the first place that is not of that form, when the text
// is not whole (nothing half-read).
Result<ParamVectors> parseParamVectors(std::string_view text);

enum class ParamLoad { Ok, CannotOpen, BadFormat };

// Loads the efficiency-calibration file into `vectors`. The vectors change only when the whole
// file is good. Failures show, once per user command (when `ui` is given), with caption "ZEV":
//   "Невозможно загрузить файл градуировки <path>"   the file cannot be read
//   " Неверный формат файла градуировки <path>"      K, n or the values are not as above
// An empty path counts as a file that cannot be read, without a message.
// The efficiency-calibration file holds at most a few hundred numbers.
inline constexpr std::size_t kMaxParamVectorFileBytes = std::size_t{256} << 10;

ParamLoad loadParamVectorsFromFile(const std::filesystem::path& path, ParamVectors& vectors,
                                   Interaction* ui);

// The text of the file for `vectors` (CR LF lines, "%g" numbers), as the calibration writes it.
std::string formatParamVectors(const ParamVectors& vectors);

}  // namespace zev
