#include "spectrum/measurement_time.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/codepage.h"
#include "platform/numbers.h"

namespace zev {

namespace {

// The names fill their columns exactly; four of them pad with a CP1251 no-break space (0xA0)
// right after the word, which is not white space to the file reader.
std::string name(const char* utf8Word, const char* tail) {
    return utf8ToCp1251(utf8Word) + tail;
}

}  // namespace

Mtime::Mtime() {
    text.fill('\0');
}

const std::string& Mtime::dayName(int weekday) {
    static const std::string names[7] = {
        name("воскресенье", ""),    name("понедельник", ""), name("вторник", "    "),
        name("среда", "\xA0     "), name("четверг", "    "), name("пятница", "\xA0   "),
        name("суббота", "\xA0   "),
    };
    return names[std::clamp(weekday, 0, 6)];
}

const std::string& Mtime::monthName(int month) {
    static const std::string names[12] = {
        name("января", "  "), name("февраля", " "), name("марта", "\xA0  "), name("апреля", "  "),
        name("мая", "     "), name("июня", "    "), name("июля", "    "),    name("августа", " "),
        name("сентября", ""), name("октября", " "), name("ноября", "  "),    name("декабря", " "),
    };
    return names[std::clamp(month, 0, 11)];
}

std::string Mtime::format(const std::tm& tm) {
    // "г." is the CP1251 byte 0xE3 and a point.
    return cformat("%-11s %2d %-8s %d\xE3. %.2d:%.2d:%.2d", dayName(tm.tm_wday).c_str(), tm.tm_mday,
                   monthName(tm.tm_mon).c_str(), tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                   tm.tm_sec);
}

void Mtime::setNow(std::time_t t) {
    if (invalid) return;
    time = t;
    std::tm tm{};
    if (!localtime_r(&t, &tm)) tm = std::tm{};
    brokenDown = tm;
    // Every new record of a session is stamped with the same clock second; the text of the last
    // broken-down time is kept rather than formatted again.
    struct LastText {
        std::array<int, 7> fields{-1};
        std::string text;
    };
    thread_local LastText last;
    const std::array<int, 7> fields = {tm.tm_wday, tm.tm_mday, tm.tm_mon, tm.tm_year,
                                       tm.tm_hour, tm.tm_min,  tm.tm_sec};
    if (fields != last.fields) {
        last.text = format(tm);
        last.fields = fields;
    }
    setText(last.text);
}

std::string Mtime::textBytes() const {
    const auto end = std::find(text.begin(), text.end(), '\0');
    return std::string(text.begin(), end);
}

std::string Mtime::textUtf8() const {
    return cp1251ToUtf8(textBytes());
}

void Mtime::copyText(char* out, std::size_t length) const {
    if (!out || length == 0) return;
    const std::size_t n = std::min(length, kTextSize);
    std::memcpy(out, text.data(), n);
    out[n - 1] = '\0';
}

void Mtime::setText(std::string_view bytes) {
    text.fill('\0');
    const std::size_t n = std::min(bytes.size(), kTextSize - 1);
    std::memcpy(text.data(), bytes.data(), n);
}

}  // namespace zev
