#include "platform/numbers.h"

#include <locale.h>

#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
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

std::string cformat(const char* fmt, ...) {
    CLocaleScope scope;
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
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
