#pragma once
// Numbers in text, always in the C locale: Qt takes the user's locale from the environment, and a
// Russian one would otherwise write and read a decimal comma in the system's files.
#include <cstdint>
#include <string>
#include <string_view>

namespace zev {

// The stream default of the system's files: "%g" with six significant digits.
std::string formatG(double v);

// printf-style formatting in the C locale, returning the whole text (no fixed buffer).
std::string cformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The system's text-to-number rule: a leading decimal number (blanks, sign, digits, point,
// exponent), otherwise 0. Never accepts "nan", "inf", hexadecimal or a decimal comma.
double textToNumber(std::string_view text);

// The profile integer reader: leading blanks, optional sign, decimal digits; otherwise 0.
// Saturates at the int32 range.
int32_t textToInt(std::string_view text);

// Float to integer conversions: truncate towards zero or round half up (+0.5, then truncate),
// NaN gives 0, out-of-range values saturate to the target range.
int32_t truncToInt32(double v);
int32_t roundToInt32(double v);
uint32_t truncToUint32(double v);
int16_t truncToInt16(double v);
int64_t truncToInt64(double v);

// The program-wide math-error rule: a domain error, a singularity or an underflow gives 0; an
// overflow keeps the library's result; nothing is reported.
double mlog(double x);
double mlog10(double x);
double msqrt(double x);
double mexp(double x);
double mpow(double x, double y);
double matan(double x);

}  // namespace zev
