/*
 * Parses a JSON text by recursive descent: value() looks at the first character and hands over to
 * the parser of that form, which calls value() again for nested parts. They share one position in
 * the text, which moves forward only, and a false from any of them ends the whole parse, so
 * parseJson() returns either a complete tree or nothing. Lookups in the finished tree do not fail:
 * an absent key or index gives a shared null value.
 */
#include "tools/json_value.h"

#include <cctype>
#include <cstdlib>

namespace zev::test {

namespace {

class Parser {
  public:
    explicit Parser(std::string_view t) : t_(t) {}

    bool document(JsonValue& v) {
        if (!value(v)) return false;
        blanks();
        // Anything but blanks after the first value makes the text invalid, so "{} x" is refused.
        return i_ == t_.size();
    }

  private:
    void blanks() {
        while (i_ < t_.size() &&
               (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t'))
            ++i_;
    }
    // Near the end of the text substr() gives a shorter piece, which compares unequal, so a
    // cut-off "tru" does not match.
    bool literal(std::string_view w) {
        if (t_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    bool value(JsonValue& v) {
        blanks();
        if (i_ >= t_.size()) return false;
        const char c = t_[i_];
        if (c == '{') return object(v);
        if (c == '[') return array(v);
        if (c == '"') {
            v.kind = JsonValue::String;
            return string(v.text);
        }
        if (literal("true")) {
            v.kind = JsonValue::Bool;
            v.boolean = true;
            return true;
        }
        // Only the kind is set, here and for null: v must come in freshly built, as its defaults
        // already are false and Null.
        if (literal("false")) {
            v.kind = JsonValue::Bool;
            return true;
        }
        if (literal("null")) return true;
        // Any other character ends up here and is refused for want of a digit.
        return number(v);
    }
    bool number(JsonValue& v) {
        const std::size_t start = i_;
        if (i_ < t_.size() && t_[i_] == '-') ++i_;
        const std::size_t digits = i_;
        while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_])))
            ++i_;
        // At least one digit is needed, and a leading zero must stand alone: "0.5" passes, "01"
        // has two digits starting with 0 and fails.
        if (i_ == digits || (t_[digits] == '0' && i_ - digits > 1)) return false;
        if (i_ < t_.size() && t_[i_] == '.') {
            const std::size_t f = ++i_;
            while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_])))
                ++i_;
            if (i_ == f) return false;
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
            const std::size_t e = i_;
            while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_])))
                ++i_;
            if (i_ == e) return false;
        }
        v.kind = JsonValue::Number;
        // strtod needs a terminated string, which a view into the text is not, so the checked
        // range is copied first.
        v.number = std::strtod(std::string(t_.substr(start, i_ - start)).c_str(), nullptr);
        return true;
    }
    // Writes cp, at most 0xFFFF from four hex digits, as one to three bytes. For example 0x0424
    // gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x24 = 0xA4.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool string(std::string& out) {
        ++i_;  // the opening quote
        while (i_ < t_.size()) {
            // Unsigned, so that the bytes of UTF-8 text, 0x80 and above, are not taken for control
            // characters below 0x20.
            const unsigned char c = static_cast<unsigned char>(t_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= t_.size()) return false;
            const char e = t_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (i_ + 4 > t_.size()) return false;
                    char* end = nullptr;
                    const std::string hex(t_.substr(i_, 4));
                    const unsigned cp = static_cast<unsigned>(std::strtoul(hex.c_str(), &end, 16));
                    if (*end) return false;
                    i_ += 4;
                    utf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    bool array(JsonValue& v) {
        v.kind = JsonValue::Array;
        ++i_;
        blanks();
        // An empty array is taken here, since value() would refuse the bracket. For the same
        // reason "[1,]" fails: after a comma the loop demands another value.
        if (i_ < t_.size() && t_[i_] == ']') return ++i_, true;
        for (;;) {
            JsonValue item;
            if (!value(item)) return false;
            v.items.push_back(std::move(item));
            blanks();
            if (i_ >= t_.size()) return false;
            if (t_[i_] == ',') {
                ++i_;
                continue;
            }
            if (t_[i_] == ']') return ++i_, true;
            return false;
        }
    }
    bool object(JsonValue& v) {
        v.kind = JsonValue::Object;
        ++i_;
        blanks();
        if (i_ < t_.size() && t_[i_] == '}') return ++i_, true;
        for (;;) {
            blanks();
            std::string key;
            if (i_ >= t_.size() || t_[i_] != '"' || !string(key)) return false;
            blanks();
            if (i_ >= t_.size() || t_[i_] != ':') return false;
            ++i_;
            JsonValue member;
            if (!value(member)) return false;
            // emplace() does not replace an existing key, so a name given twice in one object
            // makes the text invalid.
            if (!v.members.emplace(std::move(key), std::move(member)).second) return false;
            blanks();
            if (i_ >= t_.size()) return false;
            if (t_[i_] == ',') {
                ++i_;
                continue;
            }
            if (t_[i_] == '}') return ++i_, true;
            return false;
        }
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

// One static object, so the reference stays valid and lookups can be chained: doc["a"]["b"] is
// null even when "a" is missing.
const JsonValue& nullValue() {
    static const JsonValue v;
    return v;
}

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto it = members.find(key);
    return it == members.end() ? nullValue() : it->second;
}

const JsonValue& JsonValue::operator[](std::size_t i) const {
    return i < items.size() ? items[i] : nullValue();
}

std::optional<JsonValue> parseJson(std::string_view text) {
    JsonValue v;
    Parser p(text);
    if (!p.document(v)) return std::nullopt;
    return v;
}

}  // namespace zev::test
