#pragma once
// Words of the system's text files as its text streams read them: a word is a run of bytes that
// are not blank in the sense of isBlankByte().
#include <cstddef>
#include <string_view>

namespace zev {

// `s` without the leading (trimLeft), trailing (trimRight) or both (trim) bytes for which
// `blank` holds; by default the blanks of isBlankByte().
template <class Blank>
std::string_view trimLeft(std::string_view s, Blank blank) {
    while (!s.empty() && blank(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    return s;
}
template <class Blank>
std::string_view trimRight(std::string_view s, Blank blank) {
    while (!s.empty() && blank(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}
std::string_view trim(std::string_view s);

// The next word of `text` at or after `pos`, with `pos` moved just past it; empty (and `pos` at
// the end) when only blanks remain.
std::string_view nextWord(std::string_view text, std::size_t& pos);

// Reads the words of a text one after another.
class Words {
  public:
    explicit Words(std::string_view text) : text_(text) {}
    // The next word; false at the end of the text.
    bool next(std::string_view& word) {
        word = nextWord(text_, pos_);
        return !word.empty();
    }
    // Just past the last word read.
    std::size_t position() const { return pos_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace zev
