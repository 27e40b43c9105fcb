#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/numbers.h"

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

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    // Runs of bytes that need no escape are copied whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Eight bytes at a time while none of them is a control byte, a quote or a backslash.
        while (i + 8 <= s.size() && !needsEscape(s.data() + i))
            i += 8;
        if (i >= s.size()) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(u, sizeof u);
            }
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

std::string jsonEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    appendJsonString(out, s);
    return out;
}

JsonWriter::JsonWriter(int indent, int baseLevel) : indent_(indent), level_(baseLevel) {}

void JsonWriter::newline() {
    if (indent_ <= 0) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(level_ * indent_), ' ');
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
        newline();
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    first_.push_back(true);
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
    first_.push_back(true);
    ++level_;
}

void JsonWriter::endArray() {
    endObject();
    out_.back() = ']';
}

void JsonWriter::key(std::string_view k) {
    beforeValue();
    appendJsonString(out_, k);
    out_ += indent_ > 0 ? ": " : ":";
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
    out_ += std::to_string(v);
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
