#pragma once
// The program's version data, shown in the About box.

namespace zev::appinfo {

inline constexpr const char* kProductName = "ZEV - рабочее место гамма-спектрометра-дозиметра";
inline constexpr const char* kCopyright = "Открытый исходный код, проект zev";
inline constexpr const char* kVersionLine = "Версия 3.26";

}  // namespace zev::appinfo
