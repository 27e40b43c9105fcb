#pragma once
// Numbers in text, always in the C locale: Qt takes the user's locale from the environment, and a
// Russian one would otherwise write and read a decimal comma in the system's files.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace zev {

// The stream default of the system's files: "%g" with six significant digits.
std::string formatG(double v);
// "%.*g" with `precision` significant digits (0 counts as 1), as printf writes it in the C locale.
std::string formatGeneral(double v, int precision);

// printf-style formatting in the C locale, returning the whole text (no fixed buffer).
std::string cformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The system's text-to-number rule: a leading decimal number (blanks, sign, digits, point,
// exponent), otherwise 0. Never accepts "nan", "inf", hexadecimal or a decimal comma.
double textToNumber(std::string_view text);

// The profile integer reader: leading blanks, optional sign, decimal digits; otherwise 0.
// Saturates at the int32 range.
int32_t textToInt(std::string_view text);
// What sscanf(text, "%d:%d:%d", ...) reads into three ints, without the library's scanner: true
// when it would assign all three. Blanks before a number, a sign, decimal digits saturating as
// strtol's, then cut to int as the scanner cuts them; the text ends at a NUL.
bool scanClockTriple(std::string_view text, int (&parts)[3]);

// Float to integer conversions: truncate towards zero or round half up (+0.5, then truncate),
// NaN gives 0, out-of-range values saturate to the target range.
// Inline: the peak engine converts once per channel and candidate.
namespace detail {
template <class T>
T saturate(double v, bool roundHalfUp) {
    if (v != v) return 0;
    if (roundHalfUp) v += 0.5;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}
}  // namespace detail
inline int32_t truncToInt32(double v) {
    return detail::saturate<int32_t>(v, false);
}
inline int32_t roundToInt32(double v) {
    return detail::saturate<int32_t>(v, true);
}
inline uint32_t truncToUint32(double v) {
    return detail::saturate<uint32_t>(v, false);
}
inline int16_t truncToInt16(double v) {
    return detail::saturate<int16_t>(v, false);
}
inline int64_t truncToInt64(double v) {
    return detail::saturate<int64_t>(v, false);
}

// The program-wide math-error rule: a domain error, a singularity or an underflow gives 0; an
// overflow keeps the library's result; nothing is reported.
double mlog(double x);
double mlog10(double x);
// Inline: the resolution model takes a root for every channel the peak engine looks at.
inline double msqrt(double x) {
    if (x != x || x < 0.0) return 0.0;
    return __builtin_sqrt(x);
}
double mexp(double x);
double mpow(double x, double y);
// std::pow(10.0, k), read from a table of the exactly rounded powers where pow gives those
// (|k| <= 22), so the rounding of report figures does not pay for a pow call per digit.
double powerOfTen(int k);
double matan(double x);

}  // namespace zev
