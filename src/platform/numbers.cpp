#include "platform/numbers.h"

#include <locale.h>

#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdarg>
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

std::string formatGeneral(double v, int precision) {
    // to_chars gives printf's text for finite values without the locale and the
    // multiple-precision arithmetic of printf; NaN and infinities keep printf's spelling.
    if (precision >= 0 && precision <= 40 && std::isfinite(v)) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general,
                                     precision == 0 ? 1 : precision);
        if (r.ec == std::errc()) return std::string(buf, r.ptr);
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
                const auto r = std::to_chars(buf, buf + sizeof buf, v, style, precision);
                if (r.ec != std::errc()) return false;
                appendPadded(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)),
                             width, left);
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
