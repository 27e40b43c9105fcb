/*
 * Converts text between UTF-8 and the single-byte code pages 1251 and 866, and directly between
 * those two. Bytes below 0x80 are the same in all three and pass unchanged; the upper half goes
 * through two Unicode tables. From each table two lookup forms are derived on first use and then
 * kept: ready UTF-8 bytes for decoding and a reverse map for encoding. Characters the target page
 * lacks become '?', so such conversions cannot be undone.
 */
#include "platform/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace zev {

namespace {

// Upper halves of the two code pages (bytes 0x80..0xFF) as Unicode. CP1251 leaves 0x98
// undefined; it maps to U+0098 here so that every byte survives a round trip through UTF-8.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Indexed, like the table above, by the byte minus 0x80.
const char16_t kCp866[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The UTF-8 bytes of each upper-half byte of a code page, made once.
struct UpperUtf8 {
    // Encodes by size of the code point: U+0410 becomes D0 90 with count 2, and U+2116 becomes E2
    // 84 96 with count 3. The fourth element is the count, not text.
    explicit UpperUtf8(const char16_t* upper) {
        for (int b = 0; b < 128; ++b) {
            const char32_t cp = upper[b];
            auto& e = bytes[static_cast<std::size_t>(b)];
            if (cp < 0x80) {
                e = {static_cast<char>(cp), 0, 0, 1};
            } else if (cp < 0x800) {
                e = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0,
                     2};
            } else {
                e = {static_cast<char>(0xE0 | (cp >> 12)),
                     static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F)), 3};
            }
        }
    }
    std::array<std::array<char, 4>, 128> bytes{};  // three bytes and their count
};

std::string toUtf8(std::string_view bytes, const UpperUtf8& upper) {
    // At most three bytes for each: written into room made at once, then cut to what was written.
    std::string out(bytes.size() * 3, '\0');
    // p never runs past the room: before byte number k, counted from 0, at most 3k bytes have been
    // written, so three more still fit.
    char* p = out.data();
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            *p++ = static_cast<char>(b);
            continue;
        }
        const auto& e = upper.bytes[b - 0x80u];
        // Copying a fixed three bytes avoids a branch on the length. p moves on by the real count,
        // so surplus bytes are overwritten by the next character or cut off by the final resize.
        std::memcpy(p, e.data(), 3);
        p += e[3];
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

// Decodes one UTF-8 sequence at s[i]; an invalid sequence yields U+FFFD and consumes one byte.
char32_t decodeOne(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // Length 0 marks bytes that cannot start a sequence: continuation bytes 0x80..0xBF, and 0xC0
    // and 0xC1, which could begin just overlong forms. The check below also catches a sequence cut
    // off by the end of the text, before anything past it is read.
    int len = (c >= 0xF0 && c <= 0xF4) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC2 && c <= 0xDF) ? 2 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the first byte. For D0 90 the length is 2 and the mask
    // 0x1F, which leaves 0x10; the loop then makes (0x10 << 6) | 0x10 = 0x410.
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            // Steps over the first byte alone, so the byte that broke the sequence is decoded
            // afresh: D0 41 comes out of fromUtf8 as "?A", with the letter kept.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms and surrogates are invalid.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        // The continuation bytes left behind are then invalid on their own, so the surrogate ED A0
        // 80 ends up as three '?'.
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(len);
    return cp;
}

struct Reverse {
    // 0 can stand for no match because the bytes stored are 0x80 and above. The array takes 64
    // KiB, which is why the instances are static rather than made per call.
    std::array<unsigned char, 0x10000> map{};  // Unicode BMP -> byte, 0 = none
    explicit Reverse(const char16_t* upper) {
        for (int b = 0; b < 128; ++b)
            map[upper[b]] = static_cast<unsigned char>(0x80 + b);
    }
};

std::string fromUtf8(std::string_view utf8, const Reverse& rev) {
    std::string out;
    // Enough for the whole result, since each output byte uses up at least one input byte.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = decodeOne(utf8, i);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x10000 && rev.map[cp] != 0) {
            out.push_back(static_cast<char>(rev.map[cp]));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

// Built on the first call, which C++ makes thread-safe, and shared by the UTF-8 and the direct
// conversion into this page.
const Reverse& reverse1251() {
    static const Reverse r(kCp1251);
    return r;
}
const Reverse& reverse866() {
    static const Reverse r(kCp866);
    return r;
}

}  // namespace

std::string cp1251ToUtf8(std::string_view bytes) {
    static const UpperUtf8 upper(kCp1251);
    return toUtf8(bytes, upper);
}
std::string utf8ToCp1251(std::string_view utf8) {
    return fromUtf8(utf8, reverse1251());
}
std::string cp866ToUtf8(std::string_view bytes) {
    static const UpperUtf8 upper(kCp866);
    return toUtf8(bytes, upper);
}
std::string utf8ToCp866(std::string_view utf8) {
    return fromUtf8(utf8, reverse866());
}

namespace {
// Replaces bytes in place, so the length does not change and positions in the text stay valid.
// From 866 to 1251, 0x80 goes through U+0410 to 0xC0, while 0xB0 is U+2591, which 1251 lacks, and
// becomes '?'.
std::string recode(std::string_view bytes, const char16_t* fromUpper, const Reverse& to) {
    std::string out(bytes);
    for (auto& ch : out) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 0x80) {
            unsigned char m = to.map[fromUpper[b - 0x80]];
            ch = static_cast<char>(m ? m : '?');
        }
    }
    return out;
}
}  // namespace

// Needs the forward table of the source page and the reverse map of the target; swapping the pair
// gives the opposite direction below.
std::string cp866ToCp1251(std::string_view bytes) {
    return recode(bytes, kCp866, reverse1251());
}
std::string cp1251ToCp866(std::string_view bytes) {
    return recode(bytes, kCp1251, reverse866());
}

}  // namespace zev
