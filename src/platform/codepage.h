#pragma once
// The system's code pages. Files and byte-positioned blocks are CP1251 (DOS-era files CP866);
// text in memory is UTF-8. Any byte sequence converts without failing: a character the target
// cannot hold becomes '?', and invalid UTF-8 becomes '?' as well.
#include <string>
#include <string_view>

namespace zev {

std::string cp1251ToUtf8(std::string_view bytes);
std::string utf8ToCp1251(std::string_view utf8);
std::string cp866ToUtf8(std::string_view bytes);
std::string utf8ToCp866(std::string_view utf8);
std::string cp866ToCp1251(std::string_view bytes);  // OEM to ANSI
std::string cp1251ToCp866(std::string_view bytes);  // ANSI to OEM

// Byte-wise classification the tokenizers use: blank, tab, CR, LF, VT, FF only. In particular
// 0xA0 (the CP1251 no-break space) is not white space.
inline bool isBlankByte(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace zev

namespace zev {
// ASCII letters compared without regard to case, other bytes exactly: the rule for the system's
// fixed file names, settings sections and keys.
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}
}  // namespace zev
