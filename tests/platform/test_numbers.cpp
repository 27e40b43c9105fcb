/*
 * Tests the number formatting, parsing and conversion helpers, in large part by running the C
 * library on the same input and demanding equal results: snprintf for the formatters, strtod and
 * sscanf for the parsers, pow for the powers of ten. Fixed tables pin the cases where the helpers
 * follow rules of their own, such as ignored nan and hex texts, saturation at the integer limits,
 * and zero for domain errors. Random inputs come from generators with fixed seeds, so a failing
 * value comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/numbers.h"

namespace zev {
namespace {

// The style turns exponential once the decimal exponent falls below -4 or reaches the precision,
// here 6: 100000 has exponent 5 and stays as it is, 1000000 has exponent 6 and becomes 1e+06.
// Trailing zeros go, so 4.0 is written as 4, and the binary tail of 0.1 + 0.2 lies beyond the
// sixth digit.
TEST(FormatG, MatchesTheStreamDefaultOfSixSignificantDigits) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {0.662, "0.662"},
        {4.0, "4"},
        {1e-5, "1e-05"},
        {100000.0, "100000"},
        {1000000.0, "1e+06"},
        {123456789.0, "1.23457e+08"},
        {-2.5, "-2.5"},
        {860.16, "860.16"},
        {0.1 + 0.2, "0.3"},
        {20.0, "20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatG(c.v), c.text) << c.v;
}

TEST(FormatGeneral, WritesWhatPrintfWritesForEveryPrecisionAndMagnitude) {
    // Seeded values over the whole range of magnitudes, both signs, the halfway cases of
    // rounding, and the values printf spells itself.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  9.5,
                                  99999.5,
                                  1e-5,
                                  1e-4,
                                  999999.,
                                  999999.5,
                                  1234567,
                                  0.1 + 0.2,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::infinity()};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    // Both ends leave the normal range: products near 1e-320 are subnormal, and at exponent 308 a
    // mantissa beyond about 1.8 overflows to infinity, which must then be spelt as printf spells
    // it.
    std::uniform_int_distribution<int> exponent(-320, 308);
    for (int i = 0; i < 3000; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (double v : values)
        for (int p : {0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 17}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*g", p, v);
            ASSERT_EQ(formatGeneral(v, p), expected) << "precision " << p;
        }
    // Values read from short decimal texts, as the files and the fields hold them: their
    // shortest form has as many digits as the precision, fewer or more, and exponents at both
    // ends of the fixed style.
    std::uniform_int_distribution<int> digitCount(1, 16), digit(0, 9), shortExponent(-8, 18);
    for (int i = 0; i < 4000; ++i) {
        std::string text = i % 2 ? "-" : "";
        const int n = digitCount(rng);
        for (int d = 0; d < n; ++d) {
            // The first digit must not be zero: draws 0 to 8 become 1 to 9, and 9 wraps round to
            // 1. Later digits may be anything. The point follows the first digit, so a one-digit
            // text reads like "7.e5", which strtod accepts.
            text += static_cast<char>('0' + (d == 0 ? 1 + digit(rng) % 9 : digit(rng)));
            if (d == 0) text += '.';
        }
        text += "e" + std::to_string(shortExponent(rng));
        const double v = std::strtod(text.c_str(), nullptr);
        // Precision 0 counts as 1 for %g, and 17 digits are enough to tell any two doubles apart.
        for (int p = 0; p <= 17; ++p) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*g", p, v);
            ASSERT_EQ(formatGeneral(v, p), expected) << text << " at precision " << p;
        }
    }
    EXPECT_EQ(formatG(0.662), "0.662");
}

TEST(Cformat, GrowsBeyondAnyFixedBuffer) {
    std::string longName(5000, 'x');
    std::string s = cformat("[%s|%-5d|%7.3f]", longName.c_str(), 12, 3.14159);
    // The 16 characters besides the name are two brackets, two bars, the integer padded to 5 and
    // the real padded to 7.
    EXPECT_EQ(s.size(), longName.size() + 16);
    // This tail lies after the 5000-character name, so it is right only if nothing was cut off and
    // the arguments after the long one still arrived in order.
    EXPECT_EQ(s.substr(s.size() - 15), "|12   |  3.142]");
}

// The directives cformat writes without printf, each against printf itself: the rounding of
// halfway and binary-inexact values, negative zero, the ends of every integer type, zero with
// precision 0, widths below and above the text, and the directives handed on to printf.
TEST(Cformat, WritesWhatPrintfWritesForEveryDirective) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  0.375,
                                  -0.04,
                                  0.05,
                                  9.995,
                                  99.95,
                                  999999.5,
                                  1e-5,
                                  1e-4,
                                  1e15,
                                  1e300,
                                  -1e300,
                                  1234567.0,
                                  0.1 + 0.2,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::infinity()};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 400; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    const char* const realFormats[] = {
        "%f",     "%.2f",  "%8.3f", "%-6.3f", "%.0f", "%-4.0f",
        "%-2.1f", "%g",    "%6.3g", "%6.2g",  "%.0g", "%.9g",
        "%-9g",   "%7.5g", "%4.2g", "%e",     "%.3e", "%12.0e",
        "%lf",    "%+.2f", "%.9E",  "%08.3f", "%G",   "A=%7.5g Бк  dA=± %-2.1f %% "};
    for (double v : values)
        for (const char* f : realFormats) {
            // %f writes the largest double with 309 digits before the point and six after it, so
            // 512 bytes hold each expected text whole; a truncated one would make the comparison
            // fail.
            char expected[512];
            // The value is passed twice because the last format has two numeric directives. For
            // the others printf ignores the surplus argument, and cformat has to accept it as
            // well.
            std::snprintf(expected, sizeof expected, f, v, v);
            ASSERT_EQ(cformat(f, v, v), expected) << f << " of " << v;
        }

    const long long integers[] = {
        0,      1,         -1,        7,         -42,       99,         100,        32767,
        -32768, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 1000000007, -999999999, 12};
    for (long long v : integers) {
        // The narrowing keeps the low 32 bits, so INT64_MAX becomes -1 and INT64_MIN becomes 0 for
        // the directives that take an int.
        const int i = static_cast<int>(v);
        const unsigned u = static_cast<unsigned>(v);
        for (const char* f : {"%d", "%.2d", "%.0d", "%3d", "%-3d", "%-2d", "%.4d", "%8d", "%i",
                              "%5.3d", "%-6.4d", "%u", "%.2u", "%x", "%04d"}) {
            char expected[128];
            // %u and %x take an unsigned argument and the other formats a signed one. Searching
            // the format for u or x separates the two groups, and the same search picks the
            // argument for cformat below, so both sides get the same type.
            if (std::string_view(f).find_first_of("ux") != std::string_view::npos)
                std::snprintf(expected, sizeof expected, f, u);
            else
                std::snprintf(expected, sizeof expected, f, i);
            ASSERT_EQ(std::string_view(f).find_first_of("ux") != std::string_view::npos
                          ? cformat(f, u)
                          : cformat(f, i),
                      expected)
                << f << " of " << v;
        }
        char expected[256];
        // Six directives of different lengths and signs share one call, which checks that each
        // takes its own argument at full width. INT64_MIN, for example, prints as
        // 9223372036854775808 through %llu.
        std::snprintf(expected, sizeof expected, "%lld|%-12lld|%7ld|%llu|%zu|%lu", v, v,
                      static_cast<long>(v), static_cast<unsigned long long>(v),
                      static_cast<std::size_t>(v), static_cast<unsigned long>(v));
        EXPECT_EQ(cformat("%lld|%-12lld|%7ld|%llu|%zu|%lu", v, v, static_cast<long>(v),
                          static_cast<unsigned long long>(v), static_cast<std::size_t>(v),
                          static_cast<unsigned long>(v)),
                  expected);
    }

    // Widths and precisions count bytes, not letters. In UTF-8 "среда" takes ten bytes, so %-11s
    // adds a single blank and %.3s stops halfway through the second letter; cformat must cut and
    // pad at the same bytes.
    const char* const texts[] = {"", "a", "среда", "воскресенье", "0123456789abcdef"};
    for (const char* t : texts)
        for (const char* f : {"%s", "%-s", "%-11s", "%-8s", "%11s", "%.3s", "%-6.2s", "[%c]",
                              "%3c|", "%-3c|", "%%%s%%"}) {
            char expected[128];
            // %c gets the first byte of the text. Where there is none, z stands in, because a NUL
            // written by snprintf would end the expected text early in the comparison.
            if (std::string_view(f).find('c') != std::string_view::npos)
                std::snprintf(expected, sizeof expected, f, t[0] ? t[0] : 'z');
            else
                std::snprintf(expected, sizeof expected, f, t);
            ASSERT_EQ(std::string_view(f).find('c') != std::string_view::npos
                          ? cformat(f, t[0] ? t[0] : 'z')
                          : cformat(f, t),
                      expected)
                << f << " of \"" << t << "\"";
        }
    // A NUL character is part of the text, as printf counts it.
    EXPECT_EQ(cformat("a%cb", 0), std::string("a\0b", 3));
}

TEST(Cformat, RoundsTheExactBinaryValueAsPrintfDoes) {
    // Halfway values of every scale (exact in binary, so printf rounds them to even), values
    // one step beside them, and seeded values over the magnitudes the reports print.
    std::vector<double> values;
    for (int j = 0; j <= 12; ++j)
        for (int k = 0; k < 40; ++k) {
            // Dividing by a power of two is exact here. With j = 2 and k = 0 the value is 0.125,
            // halfway between 0.12 and 0.13 at precision 2, and printf picks the even 0.12. The
            // neighbour above gives 0.13 and the one below 0.12, so an implementation that rounds
            // an approximated value shows up at once.
            const double half = (k + 0.5) / std::ldexp(1.0, j);
            values.insert(values.end(),
                          {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300), -half});
        }
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 24);
    for (int i = 0; i < 3000; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (double v : values)
        for (int p = 0; p <= 17; ++p) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f|%.*g", p, v, p, v);
            char format[32];
            // Doubled percent signs come out single, so p = 3 builds "%.3f|%.3g". The expected
            // text takes its precision as an argument through the star, while cformat has to read
            // it from the digits in the format.
            std::snprintf(format, sizeof format, "%%.%df|%%.%dg", p, p);
            ASSERT_EQ(cformat(format, v, v), expected) << format << " of " << v;
        }
}

// Reading skips leading blanks, stops at the first character that cannot extend the number, and
// gives 0 where no number starts. "+3.5e2x" gives 350, and "3,5" ends at the comma. In "1e" and
// "2e+" the exponent has no digits, so it is dropped and 1 and 2 remain. The words nan and inf and
// the hex form are not taken as numbers: "0x1A" gives 0, where strtod would read 26.
TEST(TextToNumber, TakesOnlyALeadingDecimalNumber) {
    struct Case {
        const char* text;
        double v;
    } cases[] = {
        {"8.0", 8.0},    {"  0.662 MeV", 0.662},
        {"-12", -12.0},  {"+3.5e2x", 350.0},
        {"1e", 1.0},     {".5", 0.5},
        {"5.", 5.0},     {"", 0.0},
        {"abc", 0.0},    {"nan", 0.0},
        {"inf", 0.0},    {"-infinity", 0.0},
        {"0x1A", 0.0},   {"3,5", 3.0},
        {"-", 0.0},      {".", 0.0},
        {"1e-3", 0.001}, {"\t7", 7.0},
        {"2e+", 2.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(textToNumber(c.text), c.v) << c.text;
}

TEST(TextToNumber, ReadsEveryDecimalTextAsStrtodDoes) {
    // Correct rounding, long mantissas, and the ends of the range where strtod overflows to
    // infinity or underflows to zero.
    std::vector<std::string> texts = {"1e400",
                                      "-1e400",
                                      "1e-400",
                                      "2.4703282292062328e-324",
                                      "0.1000000000000000055511151231257827",
                                      "+.5e+3",
                                      std::string(400, '9') + ".5"};
    std::mt19937_64 rng(11);
    // Up to 25 digits go beyond the 17 a double needs, which tests the rounding. Exponents from
    // -330 to 310 go beyond both ends of the range, so some texts become zero or infinity.
    std::uniform_int_distribution<int> digit(0, 9), length(1, 25), exponent(-330, 310);
    for (int i = 0; i < 2000; ++i) {
        std::string t = i % 2 ? "-" : "";
        for (int k = length(rng); k > 0; --k)
            t += static_cast<char>('0' + digit(rng));
        // The point goes in just past the middle. The + 1 keeps at least one digit ahead of it,
        // even after a minus sign: "-12" becomes "-1.2", and a lone "5" becomes "5." because the
        // position then equals the size.
        t.insert(t.size() / 2 + 1, ".");
        t += "e" + std::to_string(exponent(rng));
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const double expected = std::strtod(t.c_str(), nullptr);
        const double got = textToNumber(t);
        // Since 0.0 == -0.0 holds, only the sign bit shows whether a negative text that underflows
        // keeps its minus.
        ASSERT_TRUE(got == expected && std::signbit(got) == std::signbit(expected)) << t;
    }
}

TEST(TextToInt, ReadsLeadingDigitsAndSaturates) {
    EXPECT_EQ(textToInt("250"), 250);
    EXPECT_EQ(textToInt(" -7x"), -7);
    EXPECT_EQ(textToInt("x7"), 0);
    // Fourteen nines exceed the int32 range, so the result stops at the nearer limit instead of
    // wrapping round.
    EXPECT_EQ(textToInt("99999999999999"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(textToInt("-99999999999999"), std::numeric_limits<int32_t>::min());
}

TEST(ScanClockTriple, ReadsWhatSscanfReads) {
    // %d skips white space before a number, but the colon must follow the number at once: "
    // 1:\t2:\n3" is read in full, while "1 :2:3" fails after the 1. Text behind the third number
    // is not looked at, so "-5:7:9x" counts as complete. For numbers too large for an int, the
    // expected parts are whatever the platform's sscanf stores.
    const std::string cases[] = {"13:26:40",
                                 "1:2:3",
                                 " 1:\t2:\n3",
                                 "1 :2:3",
                                 "1: 2 :3",
                                 "+1:-0:3",
                                 "-5:7:9x",
                                 "1:2",
                                 "1:2:",
                                 ":1:2:3",
                                 "1::2:3",
                                 "",
                                 "a:1:2",
                                 "+:1:2",
                                 "4294967301:00:00",
                                 "99999999999999999999:1:1",
                                 "-99999999999999999999:1:1",
                                 "9223372036854775807:1:1",
                                 "-9223372036854775808:2:2",
                                 std::string("1:2\0:3", 6),
                                 std::string("1:2:\0"
                                             "3",
                                             6),
                                 "12:34:56.7",
                                 "0x1:2:3"};
    for (const std::string& text : cases) {
        int expected[3] = {}, got[3] = {};
        // sscanf sees the text only up to its first NUL, so the two cases with an embedded NUL
        // give it fewer than three numbers. scanClockTriple receives the whole string and must
        // still answer false for them.
        const bool all =
            std::sscanf(text.c_str(), "%d:%d:%d", &expected[0], &expected[1], &expected[2]) == 3;
        ASSERT_EQ(scanClockTriple(text, got), all) << text;
        // The parts are compared only after a complete match; what a failed scan leaves in got is
        // not laid down.
        for (int i = 0; all && i < 3; ++i)
            EXPECT_EQ(got[i], expected[i]) << text << " part " << i;
    }
}

TEST(Conversions, TruncateRoundAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(truncToInt32(2.9), 2);
    EXPECT_EQ(truncToInt32(-2.9), -2);
    // 2.5 + 0.5 is 3.0 and stays 3, while -2.4 + 0.5 is -1.9, which loses its fraction and becomes
    // -1.
    EXPECT_EQ(roundToInt32(2.5), 3);
    EXPECT_EQ(roundToInt32(-2.4), -1);  // +0.5 then towards zero, as the system rounds
    EXPECT_EQ(truncToInt32(nan), 0);
    EXPECT_EQ(truncToInt32(inf), std::numeric_limits<int32_t>::max());
    // 2147483648 is 2^31, the first value above the int32 range. A plain cast of it would be
    // undefined behaviour, so it has to be clamped to 2147483647; NaN, having no nearer limit,
    // gives 0.
    EXPECT_EQ(truncToInt32(2147483648.0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(truncToInt32(-inf), std::numeric_limits<int32_t>::min());
    // The unsigned range begins at 0, so negative values end there, and 5e9 stops at 4294967295.
    EXPECT_EQ(truncToUint32(-5.0), 0u);
    EXPECT_EQ(truncToUint32(5e9), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(truncToInt16(40000.0), 32767);
}

TEST(MathRule, PowersOfTenAreWhatPowGives) {
    // The range runs past both ends of a double: pow gives 0 from -324 down and infinity from 309
    // up. The comparison is exact, so a result off by one last bit fails.
    for (int k = -330; k <= 330; ++k)
        ASSERT_EQ(powerOfTen(k), std::pow(10.0, k)) << k;
}

// Where the library would give NaN (logarithm or root of a negative number, -8 to the power 0.5)
// or the infinity of a singularity (logarithm of 0, 0 to the power -1), these functions give 0.
// Overflow is the exception and stays infinite.
TEST(MathRule, DomainErrorsSingularitiesAndUnderflowGiveZero) {
    EXPECT_EQ(mlog(0.0), 0.0);
    EXPECT_EQ(mlog(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(mlog(std::exp(2.0)), 2.0);
    EXPECT_EQ(mlog10(-3.0), 0.0);
    EXPECT_DOUBLE_EQ(mlog10(1000.0), 3.0);
    EXPECT_EQ(msqrt(-4.0), 0.0);
    EXPECT_DOUBLE_EQ(msqrt(16.0), 4.0);
    EXPECT_EQ(mexp(-1000.0), 0.0);
    EXPECT_TRUE(std::isinf(mexp(1000.0)));  // an overflow keeps the library's result
    EXPECT_EQ(mpow(0.0, -1.0), 0.0);
    EXPECT_EQ(mpow(-8.0, 0.5), 0.0);
    // A negative base is a domain error only with a fractional exponent; with the whole exponent 3
    // the true result must come through.
    EXPECT_DOUBLE_EQ(mpow(-2.0, 3.0), -8.0);
    EXPECT_EQ(matan(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

}  // namespace
}  // namespace zev
