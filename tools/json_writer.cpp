#include "json_writer.h"

#include <charconv>
#include <cmath>

#include "platform/numbers.h"

namespace zev {

std::string jsonEscape(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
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
            default:
                if (c < 0x20)
                    out += cformat("\\u%04x", c);
                else
                    out += ch;
        }
    }
    out += '"';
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
    out_ += jsonEscape(k);
    out_ += indent_ > 0 ? ": " : ":";
    afterKey_ = true;
}

void JsonWriter::value(std::string_view s) {
    beforeValue();
    out_ += jsonEscape(s);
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
