#pragma once
// White-space separated items of the system's text files, read the way its text streams read
// them: an item is a run of non-blank bytes; a number must be the whole item. Once an item is
// missing or is not the number asked for, the reader stays failed and delivers nothing more.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zev {

class TokenReader {
  public:
    explicit TokenReader(std::string_view bytes) : text_(bytes) {}

    // The next item; empty (and failed) at the end of the text.
    std::string_view word();
    // A decimal integer with an optional sign; values beyond int64 fail.
    bool readInt(int64_t& out);
    // A finite decimal number (no "inf", "nan", hexadecimal or comma) that fits its type.
    bool readFloat(float& out);
    bool readDouble(double& out);
    // Skips `n` items (fewer at the end of the text, which fails).
    bool skip(std::size_t n);

    bool failed() const { return failed_; }
    bool atEnd();  // only blanks remain

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace zev
