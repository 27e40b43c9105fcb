#include "json_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/numbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zev {

namespace {

// Whether one of the eight bytes at p is below 0x20, '"' or '\\' (exact, by the carry-free
// byte tests: a byte b is below n when (b - n) borrows into its top bit while b's top bit is 0).
bool needsEscape(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    const auto zeroByte = [](uint64_t x) { return (x - ones) & ~x & high; };
    return ((w - 0x20 * ones) & ~w & high) | zeroByte(w ^ ('"' * ones)) |
           zeroByte(w ^ ('\\' * ones));
}

// The bytes JSON text cannot hold as they are.
constexpr bool mustEscape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            static const char kHex[] = "0123456789abcdef";
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(u, sizeof u);
        }
    }
}

// Where the first byte to escape stands in p[from, n), or n.
std::size_t plainRun(const char* p, std::size_t from, std::size_t n) {
    std::size_t i = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte is below 0x20 when subtracting 0x1F saturates it to 0.
    const __m128i controls = _mm_set1_epi8(0x1F), quote = _mm_set1_epi8('"'),
                  backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(x, controls), _mm_setzero_si128()),
                         _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    // Eight bytes at a time while none of them is a control byte, a quote or a backslash.
    while (i + 8 <= n && !needsEscape(p + i))
        i += 8;
    while (i < n && !mustEscape(static_cast<unsigned char>(p[i])))
        ++i;
    return i;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t i = plainRun(p, 0, n);
    // Most strings (every key, most values) need no escape: one reservation, three copies.
    out.reserve(out.size() + n + 2);
    out.push_back('"');
    std::size_t run = 0;
    while (i < n) {
        out.append(p + run, i - run);
        appendEscaped(out, static_cast<unsigned char>(p[i]));
        run = i + 1;
        i = plainRun(p, run, n);
    }
    out.append(p + run, n - run);
    out.push_back('"');
}

std::string jsonEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    appendJsonString(out, s);
    return out;
}

JsonWriter::JsonWriter(int indent, int baseLevel) : indent_(indent), level_(baseLevel) {}

JsonWriter::JsonWriter(std::string buffer, int indent, int baseLevel)
    : out_(std::move(buffer)), indent_(indent), level_(baseLevel) {
    out_.clear();
}

namespace {
// A line break and the indentation of the usual depths, appended in one copy.
constexpr std::size_t kIndentKept = 64;
const std::string kBreakAndBlanks = '\n' + std::string(kIndentKept, ' ');
}  // namespace

void JsonWriter::newline() {
    if (indent_ <= 0) return;
    const auto blanks = static_cast<std::size_t>(level_ * indent_);
    if (blanks <= kIndentKept) {
        out_.append(kBreakAndBlanks.data(), blanks + 1);
        return;
    }
    out_ += '\n';
    out_.append(blanks, ' ');
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = 0;
        newline();
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    first_.push_back(1);
    ++level_;
}

void JsonWriter::endObject() {
    --level_;
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    out_ += '}';
}

void JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    first_.push_back(1);
    ++level_;
}

void JsonWriter::endArray() {
    endObject();
    out_.back() = ']';
}

void JsonWriter::key(std::string_view k) {
    beforeValue();
    appendJsonString(out_, k);
    if (indent_ > 0)
        out_.append(": ", 2);
    else
        out_.push_back(':');
    afterKey_ = true;
}

void JsonWriter::value(std::string_view s) {
    beforeValue();
    appendJsonString(out_, s);
}

namespace {

// The shortest text that reads back as the same value of its type; JSON has no NaN or infinity.
template <class T>
void appendNumber(std::string& out, T v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

void JsonWriter::value(double v) {
    beforeValue();
    appendNumber(out_, v);
}

void JsonWriter::value(float v) {
    beforeValue();
    appendNumber(out_, v);
}

void JsonWriter::value(int64_t v) {
    beforeValue();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void JsonWriter::value(bool v) {
    beforeValue();
    out_ += v ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

}  // namespace zev
