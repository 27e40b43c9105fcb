/*
 * Cuts blanks and words out of a text without copying: the results are views into the caller's
 * text, which must outlive them.
 */
#include "platform/words.h"

#include "platform/codepage.h"

namespace zev {

std::string_view trim(std::string_view s) {
    return trimRight(trimLeft(s, isBlankByte), isBlankByte);
}

std::string_view nextWord(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlankByte(static_cast<unsigned char>(text[pos])))
        ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !isBlankByte(static_cast<unsigned char>(text[pos])))
        ++pos;
    return text.substr(start, pos - start);
}

}  // namespace zev
