/*
 * Walks a text word by word from one shared position and turns words into numbers. Every read goes
 * through word(), which sets the lasting failed_ flag when no word is left, so a caller can chain
 * reads and test failed() once at the end. The number readers write to their output only after the
 * whole word has parsed.
 */
#include "nuclides/token_reader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/words.h"

namespace zev {

std::string_view TokenReader::word() {
    if (failed_) return {};
    const std::string_view w = nextWord(text_, pos_);
    if (w.empty()) failed_ = true;
    return w;
}

bool TokenReader::atEnd() {
    // Works on a copy of the position, so looking ahead consumes nothing and leaves failed_ alone.
    std::size_t p = pos_;
    return nextWord(text_, p).empty();
}

bool TokenReader::skip(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (word().empty()) return false;
    // With n = 0 the loop does not run, and the result only tells whether an earlier read failed.
    return !failed_;
}

bool TokenReader::readInt(int64_t& out) {
    std::string_view w = word();
    if (w.empty()) return false;
    // from_chars takes a minus sign but no plus: "+5" is cut to "5", and a lone "+" becomes empty
    // and fails below.
    if (w.front() == '+') w.remove_prefix(1);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (w.empty() || ec != std::errc() || end != w.data() + w.size()) {
        failed_ = true;
        return false;
    }
    out = v;
    return true;
}

namespace {

template <class T>
bool parseReal(std::string_view w, T& out) {
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    if (w.empty()) return false;
    // from_chars would take "inf" and "nan"; the files only ever hold decimal numbers.
    const char c0 = (w.front() == '-') ? (w.size() > 1 ? w[1] : '\0') : w.front();
    if (!((c0 >= '0' && c0 <= '9') || c0 == '.')) return false;
    T v{};
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

bool TokenReader::readFloat(float& out) {
    std::string_view w = word();
    if (w.empty()) return false;
    if (!parseReal(w, out)) failed_ = true;
    return !failed_;
}

bool TokenReader::readDouble(double& out) {
    std::string_view w = word();
    if (w.empty()) return false;
    if (!parseReal(w, out)) failed_ = true;
    return !failed_;
}

}  // namespace zev
