#include "platform/numbers.h"

#include <locale.h>

#include <bit>

#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace zev {

namespace {

// A C locale for this thread while a number is formatted; the process locale (set by Qt from
// the environment) is left alone.
class CLocaleScope {
  public:
    CLocaleScope() {
        static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        old_ = uselocale(c);
    }
    ~CLocaleScope() { uselocale(old_); }

  private:
    locale_t old_;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string formatG(double v) {
    return formatGeneral(v, 6);
}

namespace {

using Wide = unsigned __int128;

constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

Wide wideTen(int n) {  // 10^n for n <= 38
    return n <= 19 ? Wide{kPow10[n]} : Wide{kPow10[n - 19]} * kPow10[19];
}

// |v| * 10^scale rounded to an integer, halves to even, as printf rounds the exact binary value:
// m * 2^e * 10^scale in 128-bit integers. False when the arithmetic would not fit or the result
// exceeds 64 bits (the caller then lets to_chars round).
bool scaledRound(uint64_t m, int e, int scale, uint64_t& q) {
    Wide num = m, den = 1;
    if (scale >= 0) {
        if (scale > 22) return false;  // m < 2^53 and 10^22 < 2^74
        num *= wideTen(scale);
    } else {
        if (scale < -38) return false;
        den = wideTen(-scale);
    }
    if (e >= 0) {
        if (e > 60 || (num >> (127 - e)) != 0) return false;
        num <<= e;
    } else {
        const int k = -e;
        if (k > 126 || (den >> (127 - k)) != 0) {
            // The value is below 2^-126 of the numerator's scale: it rounds to 0 unless it is
            // large enough to matter, which the callers' ranges exclude.
            return false;
        }
        den <<= k;
    }
    Wide whole, rest;
    if (scale >= 0 && e < 0) {
        // The denominator is a power of two (most figures of a report: fractions scaled up):
        // a shift and a mask instead of a 128-bit division.
        whole = num >> -e;
        rest = num & (den - 1);
    } else {
        whole = num / den;
        rest = num % den;
    }
    if (whole > Wide{UINT64_MAX - 1}) return false;
    uint64_t r = static_cast<uint64_t>(whole);
    const Wide twice = rest * 2;  // rest < den < 2^127
    if (twice > den || (twice == den && (r & 1))) ++r;
    q = r;
    return true;
}

// The mantissa and binary exponent of a finite normal |v| (v = m * 2^e), or false.
bool splitDouble(double v, uint64_t& m, int& e) {
    const auto bits = std::bit_cast<uint64_t>(v);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF) return false;
    m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    e = biased - 1075;
    return true;
}

char* appendDigits(char* out, uint64_t q, int count) {  // q as exactly `count` digits
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    return out + count;
}

// "%.*g" of a finite v (precision 1 ... 17) by exact integer rounding; nullptr when the value
// is out of the range the arithmetic covers. buf holds at least 64 bytes.
char* exactGeneral(char* buf, double v, int precision) {
    char* out = buf;
    if (std::signbit(v)) *out++ = '-';
    if (v == 0.0) {
        *out++ = '0';
        return out;
    }
    uint64_t m = 0;
    int e = 0;
    if (precision < 1 || precision > 17 || !splitDouble(v, m, e)) return nullptr;
    // The decimal exponent of the value rounded to `precision` digits: estimated, then set
    // right by the size of the rounded digits.
    // log10(2) is 78913 / 2^18 closely enough for every binary exponent of a double; the power
    // of two below |v| gives floor(log10 |v|) or one less.
    int x = ((e + 52) * 78913) >> 18;
    if (std::fabs(v) >= powerOfTen(x + 1)) ++x;
    uint64_t q = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt == 3 || !scaledRound(m, e, precision - 1 - x, q)) return nullptr;
        if (q >= kPow10[precision])
            ++x;
        else if (q < kPow10[precision - 1])
            --x;
        else
            break;
    }
    // A value just below a power of ten rounds up to it at the coarser position: the finer one
    // decides whether the digits carry there too.
    if (q == kPow10[precision - 1]) {
        uint64_t finer = 0;
        if (!scaledRound(m, e, precision - x, finer)) return nullptr;
        if (finer < kPow10[precision]) {
            q = finer;
            --x;
        }
    }
    char digits[20];
    appendDigits(digits, q, precision);
    int count = precision;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    if (x < -4 || x >= precision) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<std::size_t>(count - 1));
            out += count - 1;
        }
        *out++ = 'e';
        *out++ = x < 0 ? '-' : '+';
        const int ax = x < 0 ? -x : x;
        if (ax >= 100) *out++ = static_cast<char>('0' + ax / 100);
        *out++ = static_cast<char>('0' + ax / 10 % 10);
        *out++ = static_cast<char>('0' + ax % 10);
        return out;
    }
    if (x < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int z = -1; z > x; --z)
            *out++ = '0';
        std::memcpy(out, digits, static_cast<std::size_t>(count));
        return out + count;
    }
    std::memcpy(out, digits, static_cast<std::size_t>(x + 1));
    out += x + 1;
    if (count > x + 1) {
        *out++ = '.';
        std::memcpy(out, digits + x + 1, static_cast<std::size_t>(count - x - 1));
        out += count - x - 1;
    }
    return out;
}

// "%.*f" of a finite v (precision 0 ... 17) by exact integer rounding, or nullptr.
char* exactFixed(char* buf, double v, int precision) {
    char* out = buf;
    if (std::signbit(v)) *out++ = '-';
    uint64_t q = 0;
    if (v != 0.0) {
        uint64_t m = 0;
        int e = 0;
        if (precision > 17 || !splitDouble(v, m, e) || !scaledRound(m, e, precision, q))
            return nullptr;
    }
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, q);
    int n = static_cast<int>(r.ptr - digits);
    if (n <= precision) {  // below 1: the leading zeros
        const int shift = precision + 1 - n;
        std::memmove(digits + shift, digits, static_cast<std::size_t>(n));
        std::memset(digits, '0', static_cast<std::size_t>(shift));
        n = precision + 1;
    }
    std::memcpy(out, digits, static_cast<std::size_t>(n - precision));
    out += n - precision;
    if (precision > 0) {
        *out++ = '.';
        std::memcpy(out, digits + n - precision, static_cast<std::size_t>(precision));
        out += precision;
    }
    return out;
}

// to_chars of printf's directive for a finite v, the exact integer way first.
char* formatReal(char* buf, std::size_t size, double v, std::chars_format style, int precision) {
    if (style == std::chars_format::general) {
        if (char* end = exactGeneral(buf, v, precision)) return end;
    } else if (style == std::chars_format::fixed) {
        if (char* end = exactFixed(buf, v, precision)) return end;
    }
    const auto r = std::to_chars(buf, buf + size, v, style, precision);
    return r.ec == std::errc() ? r.ptr : nullptr;
}

}  // namespace

std::string formatGeneral(double v, int precision) {
    // printf's text for finite values without the locale and the multiple-precision
    // arithmetic of printf; NaN and infinities keep printf's spelling.
    if (precision >= 0 && precision <= 40 && std::isfinite(v)) {
        char buf[64];
        if (const char* end = formatReal(buf, sizeof buf, v, std::chars_format::general,
                                         precision == 0 ? 1 : precision))
            return std::string(buf, static_cast<std::size_t>(end - buf));
    }
    return cformat("%.*g", precision, v);
}

namespace {

// Appends `body` padded with blanks to `width` bytes, on the left unless `left`.
void appendPadded(std::string& out, std::string_view body, int width, bool left) {
    const std::size_t pad =
        width > 0 && static_cast<std::size_t>(width) > body.size() ? width - body.size() : 0;
    if (!left) out.append(pad, ' ');
    out.append(body);
    if (left) out.append(pad, ' ');
}

// An integer as printf writes it with a precision (the least number of digits; no digits at all
// for zero with precision 0).
void appendInteger(std::string& out, bool negative, unsigned long long magnitude, int precision,
                   int width, bool left) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
    std::size_t n = static_cast<std::size_t>(r.ptr - digits);
    if (precision == 0 && magnitude == 0) n = 0;
    const std::size_t zeros =
        precision > 0 && static_cast<std::size_t>(precision) > n ? precision - n : 0;
    const std::size_t len = (negative ? 1 : 0) + zeros + n;
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > len ? width - len : 0;
    if (!left) out.append(pad, ' ');
    if (negative) out += '-';
    out.append(zeros, '0');
    out.append(digits, n);
    if (left) out.append(pad, ' ');
}

// printf of the directives the program's own formats use: flag '-', a width, a precision,
// d i u c s f e g with the length modifiers l ll z. Each is written as printf writes it in the C
// locale: to_chars gives printf's digits for finite values (the standard defines it so), without
// the locale switch and the multiple-precision arithmetic of printf. False, with `ap` used up,
// for any other directive, a value that is not finite or a null string: the caller then hands
// the whole format to printf.
bool formatDirect(std::string& out, const char* fmt, va_list ap) {
    for (const char* p = fmt; *p;) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const std::size_t n = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        ++p;
        bool left = false;
        while (*p == '-') {
            left = true;
            ++p;
        }
        if (*p == '0' || *p == '+' || *p == ' ' || *p == '#' || *p == '\'' || *p == '*')
            return false;
        int width = 0;
        for (; isDigit(*p); ++p) {
            width = width * 10 + (*p - '0');
            if (width > 4096) return false;
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*' || *p == '-') return false;
            precision = 0;
            for (; isDigit(*p); ++p) {
                precision = precision * 10 + (*p - '0');
                if (precision > 64) return false;
            }
        }
        enum { Int, Long, LongLong, Size } length = Int;
        if (*p == 'l') {
            length = Long;
            if (*++p == 'l') {
                length = LongLong;
                ++p;
            }
        } else if (*p == 'z') {
            length = Size;
            ++p;
        }
        const char conv = *p++;
        switch (conv) {
            case 'd':
            case 'i': {
                const long long v = length == Int    ? va_arg(ap, int)
                                    : length == Long ? va_arg(ap, long)
                                    : length == LongLong
                                        ? va_arg(ap, long long)
                                        : va_arg(ap, std::make_signed_t<std::size_t>);
                const bool negative = v < 0;
                const unsigned long long m = negative ? 0ull - static_cast<unsigned long long>(v)
                                                      : static_cast<unsigned long long>(v);
                appendInteger(out, negative, m, precision, width, left);
                break;
            }
            case 'u': {
                const unsigned long long v = length == Int        ? va_arg(ap, unsigned)
                                             : length == Long     ? va_arg(ap, unsigned long)
                                             : length == LongLong ? va_arg(ap, unsigned long long)
                                                                  : va_arg(ap, std::size_t);
                appendInteger(out, false, v, precision, width, left);
                break;
            }
            case 'c': {
                if (length != Int || precision >= 0) return false;
                const char c = static_cast<char>(va_arg(ap, int));
                appendPadded(out, std::string_view(&c, 1), width, left);
                break;
            }
            case 's': {
                if (length != Int) return false;
                const char* text = va_arg(ap, const char*);
                if (!text) return false;
                const std::size_t n = precision >= 0
                                          ? strnlen(text, static_cast<std::size_t>(precision))
                                          : std::strlen(text);
                appendPadded(out, std::string_view(text, n), width, left);
                break;
            }
            case 'f':
            case 'e':
            case 'g': {
                if (length == LongLong || length == Size) return false;
                const double v = va_arg(ap, double);
                if (!std::isfinite(v)) return false;
                if (precision < 0) precision = 6;
                std::chars_format style = std::chars_format::fixed;
                if (conv == 'e') style = std::chars_format::scientific;
                if (conv == 'g') {
                    style = std::chars_format::general;
                    if (precision == 0) precision = 1;
                }
                char buf[400];
                const char* end = formatReal(buf, sizeof buf, v, style, precision);
                if (!end) return false;
                appendPadded(out, std::string_view(buf, static_cast<std::size_t>(end - buf)), width,
                             left);
                break;
            }
            case '%':
                if (left || width || precision >= 0 || length != Int) return false;
                out += '%';
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

std::string cformat(const char* fmt, ...) {
    std::string out;
    va_list ap;
    va_start(ap, fmt);
    const bool done = formatDirect(out, fmt, ap);
    va_end(ap);
    if (done) return out;
    out.clear();
    CLocaleScope scope;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

double textToNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' ||
                            s[i] == '\v' || s[i] == '\f'))
        ++i;
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j]))
            ++j, ++expDigits;
        if (expDigits > 0) end = j;
    }
    // The validated span holds only characters strtod reads the same in the C locale, and
    // from_chars reads them to the same correctly rounded double without the locale; a value
    // out of the double's range is left to strtod, whose overflow and underflow results stand.
    {
        const std::size_t from = s[start] == '+' ? start + 1 : start;
        double v = 0.0;
        const auto r = std::from_chars(s.data() + from, s.data() + end, v);
        if (r.ec == std::errc() && r.ptr == s.data() + end) return v;
    }
    std::string text(s.substr(start, end - start));
    CLocaleScope scope;
    double v = std::strtod(text.c_str(), nullptr);
    return v;
}

int32_t textToInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int64_t v = 0;
    bool any = false;
    while (i < s.size() && isDigit(s[i])) {
        any = true;
        if (v < (int64_t{1} << 40)) v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (!any) return 0;
    if (neg) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

namespace {
// A finite argument whose result is NaN (domain error) or infinite from a finite argument of a
// function that only overflows upwards is treated by each wrapper below explicitly.
double zeroUnlessFinite(double r) {
    return std::isnan(r) ? 0.0 : r;
}
}  // namespace

double mlog(double x) {
    if (std::isnan(x) || x <= 0.0) return 0.0;  // domain error or singularity
    return std::log(x);
}
double mlog10(double x) {
    if (std::isnan(x) || x <= 0.0) return 0.0;
    return std::log10(x);
}
double mexp(double x) {
    if (std::isnan(x)) return 0.0;
    double r = std::exp(x);
    if (r == 0.0 || (std::fpclassify(r) == FP_SUBNORMAL)) return 0.0;  // underflow
    return r;                                                          // an overflow keeps HUGE_VAL
}
bool scanClockTriple(std::string_view text, int (&parts)[3]) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::size_t i = 0;
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (i >= text.size() || text[i] != ':') return false;
            ++i;
        }
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        // strtol's value: the magnitude saturates at the type's bound.
        constexpr uint64_t kBound = uint64_t{1} << 63;
        uint64_t magnitude = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            const auto digit = static_cast<uint64_t>(text[i] - '0');
            magnitude = magnitude > (kBound - digit) / 10 ? kBound : magnitude * 10 + digit;
        }
        int64_t value = 0;
        if (negative)
            value = magnitude >= kBound ? INT64_MIN : -static_cast<int64_t>(magnitude);
        else
            value = magnitude >= kBound ? INT64_MAX : static_cast<int64_t>(magnitude);
        parts[n] = static_cast<int>(value);
    }
    return true;
}

double powerOfTen(int k) {
    static constexpr double kPowers[45] = {
        1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
        1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
        1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
        1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};
    if (k >= -22 && k <= 22) return kPowers[k + 22];
    return std::pow(10.0, k);
}

double mpow(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return 0.0;
    if (x == 0.0 && y < 0.0) return 0.0;            // singularity
    if (x < 0.0 && std::floor(y) != y) return 0.0;  // domain error
    double r = std::pow(x, y);
    if (r != 0.0 && std::fpclassify(r) == FP_SUBNORMAL) return 0.0;
    if (r == 0.0 && x != 0.0) return 0.0;  // underflow
    return zeroUnlessFinite(r);
}
double matan(double x) {
    if (std::isnan(x)) return 0.0;
    return std::atan(x);
}

}  // namespace zev
