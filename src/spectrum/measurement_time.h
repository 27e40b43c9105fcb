#pragma once
// The time stamp of a measurement. Its text is CP1251 bytes as stored in files: the day name
// (11 columns), day of month, month name in the genitive (8 columns), year with "г.", and the
// time: "%-11s %2d %-8s %dг. %.2d:%.2d:%.2d", 39 bytes, words at columns 0, 12, 15, 24, 31.
#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "spectrum/object_base.h"

namespace zev {

// Mtime (время измерения): the measurement's time stamp.
class Mtime : public Obj {
  public:
    static constexpr std::size_t kTextSize = 42;

    Mtime();  // empty text, time 0

    std::time_t time = 0;                // calendar time, seconds
    std::array<char, kTextSize> text{};  // CP1251, NUL-terminated
    std::tm brokenDown{};                // transient: local time of the last setNow

    // Sets the stamp to calendar time `t` (local time), formatting the text.
    void setNow(std::time_t t);
    // The text up to its NUL (CP1251 bytes).
    std::string textBytes() const;
    std::string textUtf8() const;
    // Copies the text out: at most min(42, length) bytes, always NUL-terminated when length > 0.
    void copyText(char* out, std::size_t length) const;
    // Sets the text from CP1251 bytes, cut to 41 bytes.
    void setText(std::string_view bytes);

    // The fixed-width CP1251 name tables (day 0 = Sunday; month 0 = January).
    static const std::string& dayName(int weekday);
    static const std::string& monthName(int month);
    // Formats a broken-down time as the stamp text (CP1251).
    static std::string format(const std::tm& tm);
};

}  // namespace zev
