#include "json_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// The escape sequence of a byte JSON text cannot hold as it is, written at p; its end.
char* writeEscape(char* p, unsigned char c) {
    *p++ = '\\';
    switch (c) {
        case '"':
        case '\\':
            *p++ = static_cast<char>(c);
            return p;
        case '\n':
            *p++ = 'n';
            return p;
        case '\r':
            *p++ = 'r';
            return p;
        case '\t':
            *p++ = 't';
            return p;
        default: {
            static const char kHex[] = "0123456789abcdef";
            const char u[5] = {'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            std::memcpy(p, u, sizeof u);
            return p + sizeof u;
        }
    }
}

// The longest escape sequence, for a byte below 0x20 that has no short one.
constexpr std::size_t kLongestEscape = 6;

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
        char escape[kLongestEscape];
        out.append(escape, writeEscape(escape, static_cast<unsigned char>(p[i])));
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

std::string JsonWriter::take() {
    out_.resize(size_);
    size_ = 0;
    return std::move(out_);
}

namespace {

// n bytes, W <= n <= 2W, by a word of W bytes from each end (they overlap unless n is 2W).
template <std::size_t W>
void copyEnds(char* d, const char* s, std::size_t n) {
    char head[W], tail[W];
    std::memcpy(head, s, W);
    std::memcpy(tail, s + n - W, W);
    std::memcpy(d, head, W);
    std::memcpy(d + n - W, tail, W);
}

// n bytes from s to d. Runs of a JSON text are mostly a few bytes: copied inline, by loads that
// stay within the source, instead of a call.
void copyRun(char* d, const char* s, std::size_t n) {
    if (n > 32) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        copyEnds<16>(d, s, n);
    } else if (n >= 8) {
        copyEnds<8>(d, s, n);
    } else if (n >= 4) {
        copyEnds<4>(d, s, n);
    } else if (n > 0) {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

}  // namespace

void JsonWriter::grow(std::size_t n) {
    // The string grows its room as it must; what is filled here is the part about to be written,
    // not the whole room a reused buffer has.
    constexpr std::size_t kStep = 4096;
    out_.resize(std::max(size_ + n, std::min(out_.capacity(), size_ + kStep)));
}

void JsonWriter::put(std::string_view s) {
    char* p = beforeValue(room(1 + breakRoom() + s.size()));
    copyRun(p, s.data(), s.size());
    commit(p + s.size());
}

void JsonWriter::putString(std::string_view s) {
    const char* const from = s.data();
    const std::size_t n = s.size();
    char* p = beforeValue(room(1 + breakRoom() + n + 2));
    *p++ = '"';
    std::size_t run = 0;
    // Each run of plain bytes with the escape after it gets its own room, so a long text with
    // many line breaks asks for no more than it takes.
    for (std::size_t i = plainRun(from, 0, n); i < n; i = plainRun(from, run, n)) {
        commit(p);
        p = room(i - run + kLongestEscape + n - i + 1);
        copyRun(p, from + run, i - run);
        p = writeEscape(p + (i - run), static_cast<unsigned char>(from[i]));
        run = i + 1;
    }
    copyRun(p, from + run, n - run);
    p += n - run;
    *p++ = '"';
    commit(p);
}

void JsonWriter::beginObject() {
    put("{");
    first_.push_back(1);
    ++level_;
}

void JsonWriter::endObject() {
    --level_;
    const bool empty = first_.back();
    first_.pop_back();
    char* p = room(breakRoom() + 1);
    if (!empty) p = newline(p);
    *p++ = '}';
    commit(p);
}

void JsonWriter::beginArray() {
    put("[");
    first_.push_back(1);
    ++level_;
}

void JsonWriter::endArray() {
    endObject();
    out_[size_ - 1] = ']';
}

void JsonWriter::value(std::string_view s) {
    putString(s);
}

namespace {

constexpr std::size_t kNumberRoom = 32;

// The shortest texts of the values written last, by their bits. Every file of a batch writes the
// same calibration vectors and scale, a few dozen values, whose shortest forms cost more to find
// than to look up; the slot of a value is taken by a newer one, so a text is always that of the
// bits beside it.
template <class T>
struct ShortestTexts {
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    struct Slot {
        Bits bits = 0;
        uint8_t size = 0;  // 0: empty
        char text[27];
    };
    static constexpr int kSlotBits = 8;

    static char* write(char* p, T v) {
        thread_local Slot slots[1 << kSlotBits];
        const auto bits = std::bit_cast<Bits>(v);
        Slot& s = slots[(static_cast<uint64_t>(bits) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
        if (s.size != 0 && s.bits == bits) {
            std::memcpy(p, s.text, sizeof s.text);
            return p + s.size;
        }
        char* end = std::to_chars(p, p + kNumberRoom, v).ptr;
        const auto size = static_cast<std::size_t>(end - p);
        if (size <= sizeof s.text) {
            s.bits = bits;
            s.size = static_cast<uint8_t>(size);
            // The whole slot: the writer's room past the number is its own memory.
            std::memcpy(s.text, p, sizeof s.text);
        }
        return end;
    }
};

// The shortest text that reads back as the same value of its type; JSON has no NaN or infinity.
template <class T>
char* writeNumber(char* p, T v) {
    if (!std::isfinite(v)) {
        std::memcpy(p, "null", 4);
        return p + 4;
    }
    // A whole number below 10^5 is its digits, as the shortest form writes it: no exponent form
    // of it is shorter. Most counts, channels and times are such numbers.
    if (v > T(-100000) && v < T(100000) && v == static_cast<T>(static_cast<int32_t>(v)) &&
        !(v == 0 && std::signbit(v)))
        return std::to_chars(p, p + kNumberRoom, static_cast<int32_t>(v)).ptr;
    return ShortestTexts<T>::write(p, v);
}

}  // namespace

void JsonWriter::value(double v) {
    char* p = beforeValue(room(1 + breakRoom() + kNumberRoom));
    commit(writeNumber(p, v));
}

void JsonWriter::value(float v) {
    char* p = beforeValue(room(1 + breakRoom() + kNumberRoom));
    commit(writeNumber(p, v));
}

void JsonWriter::value(int64_t v) {
    char* p = beforeValue(room(1 + breakRoom() + kNumberRoom));
    commit(std::to_chars(p, p + kNumberRoom, v).ptr);
}

void JsonWriter::value(bool v) {
    put(v ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::null() {
    put("null");
}

}  // namespace zev
