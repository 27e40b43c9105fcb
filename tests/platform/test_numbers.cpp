#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/numbers.h"

namespace zev {
namespace {

TEST(FormatG, MatchesTheStreamDefaultOfSixSignificantDigits) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0.0, "0"},          {0.662, "0.662"},       {4.0, "4"},           {1e-5, "1e-05"},
        {100000.0, "100000"}, {1000000.0, "1e+06"},  {123456789.0, "1.23457e+08"},
        {-2.5, "-2.5"},       {860.16, "860.16"},    {0.1 + 0.2, "0.3"},   {20.0, "20"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatG(c.v), c.text) << c.v;
}

TEST(Cformat, GrowsBeyondAnyFixedBuffer) {
    std::string longName(5000, 'x');
    std::string s = cformat("[%s|%-5d|%7.3f]", longName.c_str(), 12, 3.14159);
    EXPECT_EQ(s.size(), longName.size() + 16);
    EXPECT_EQ(s.substr(s.size() - 15), "|12   |  3.142]");
}

TEST(TextToNumber, TakesOnlyALeadingDecimalNumber) {
    struct Case {
        const char* text;
        double v;
    } cases[] = {
        {"8.0", 8.0},      {"  0.662 MeV", 0.662}, {"-12", -12.0},   {"+3.5e2x", 350.0},
        {"1e", 1.0},       {".5", 0.5},            {"5.", 5.0},      {"", 0.0},
        {"abc", 0.0},      {"nan", 0.0},           {"inf", 0.0},     {"-infinity", 0.0},
        {"0x1A", 0.0},     {"3,5", 3.0},           {"-", 0.0},       {".", 0.0},
        {"1e-3", 0.001},   {"\t7", 7.0},           {"2e+", 2.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(textToNumber(c.text), c.v) << c.text;
}

TEST(TextToInt, ReadsLeadingDigitsAndSaturates) {
    EXPECT_EQ(textToInt("250"), 250);
    EXPECT_EQ(textToInt(" -7x"), -7);
    EXPECT_EQ(textToInt("x7"), 0);
    EXPECT_EQ(textToInt("99999999999999"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(textToInt("-99999999999999"), std::numeric_limits<int32_t>::min());
}

TEST(Conversions, TruncateRoundAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(truncToInt32(2.9), 2);
    EXPECT_EQ(truncToInt32(-2.9), -2);
    EXPECT_EQ(roundToInt32(2.5), 3);
    EXPECT_EQ(roundToInt32(-2.4), -1);  // +0.5 then towards zero, as the system rounds
    EXPECT_EQ(truncToInt32(nan), 0);
    EXPECT_EQ(truncToInt32(inf), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(truncToInt32(2147483648.0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(truncToInt32(-inf), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(truncToUint32(-5.0), 0u);
    EXPECT_EQ(truncToUint32(5e9), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(truncToInt16(40000.0), 32767);
}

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
    EXPECT_DOUBLE_EQ(mpow(-2.0, 3.0), -8.0);
    EXPECT_EQ(matan(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

}  // namespace
}  // namespace zev
