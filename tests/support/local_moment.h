#pragma once
// A calendar moment read in the zone the test runs in. A clock set to it shows the same date and
// time whatever the zone, so an expected stamp is written out once, and a run in another zone
// still goes through the program's own conversion to local time.
#include <ctime>

namespace zev::test {

inline std::time_t localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;  // whatever the zone's rule is on that day
    return std::mktime(&t);
}

// Tuesday 14 November 2023, 22:13:20 where the test runs: far from any change of summer time.
inline std::time_t localStart() {
    return localMoment(2023, 11, 14, 22, 13, 20);
}

}  // namespace zev::test
