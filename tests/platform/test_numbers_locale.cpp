#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/numbers.h"

namespace zev {
namespace {

// The program runs with the user's locale (Qt sets it from the environment); a Russian locale
// writes a decimal comma through plain printf, and the system's files must not get one.
TEST(NumbersUnderRussianLocale, FormatAndParseStayInTheCLocale) {
    ::setenv("LOCPATH", ZEV_LOCALE_DIR, 1);
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr)
        << "the ru_RU.UTF-8 locale built by the test setup is missing (LOCPATH="
        << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "") << ")";
    char raw[32];
    std::snprintf(raw, sizeof raw, "%g", 0.5);
    ASSERT_STREQ(raw, "0,5") << "the locale is not in effect, so this test proves nothing";

    EXPECT_EQ(formatG(0.662), "0.662");
    EXPECT_EQ(cformat("%6.4f|%g", 1.25, 1e-5), "1.2500|1e-05");
    EXPECT_DOUBLE_EQ(textToNumber("0.662"), 0.662);
    EXPECT_DOUBLE_EQ(textToNumber("0,662"), 0.0);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace zev
