#pragma once
// A small writer of indented JSON text. Strings are UTF-8 and escaped as JSON requires; numbers
// are written in the shortest form that reads back as the same value (floats as floats), and a
// value that is not finite as null.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

// A key written in the program's text. It is checked when the program is compiled, so writing
// it needs no search for bytes to escape.
class JsonKey {
  public:
    template <std::size_t N>
    consteval JsonKey(const char (&k)[N]) : text_(k), size_(N - 1) {
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (static_cast<unsigned char>(k[i]) < 0x20 || k[i] == '"' || k[i] == '\\')
                throw "a JSON key written in the program must need no escape";
    }
    constexpr const char* data() const { return text_; }
    constexpr std::size_t size() const { return size_; }

  private:
    const char* text_;
    std::size_t size_;
};

class JsonWriter {
  public:
    explicit JsonWriter(int indent = 2, int baseLevel = 0);
    // Writes into `buffer`, emptied first; its room is kept, so a writer per file can reuse the
    // last file's.
    JsonWriter(std::string buffer, int indent, int baseLevel);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Inline: a key's length is known where it is written, so its copy is a few moves.
    void key(JsonKey k) {
        char* p = beforeValue(room(1 + breakRoom() + k.size() + 4));
        *p++ = '"';
        std::memcpy(p, k.data(), k.size());
        p += k.size();
        *p++ = '"';
        *p++ = ':';
        if (indent_ > 0) *p++ = ' ';
        commit(p);
        afterKey_ = true;
    }

    void value(std::string_view s);
    void value(const char* s) { value(std::string_view(s)); }
    void value(const std::string& s) { value(std::string_view(s)); }
    void value(double v);
    void value(float v);
    void value(int v) { value(static_cast<int64_t>(v)); }
    void value(unsigned v) { value(static_cast<int64_t>(v)); }
    void value(int64_t v);
    void value(bool v);
    void null();

    template <class T>
    void field(JsonKey k, const T& v) {
        key(k);
        value(v);
    }
    void nullField(JsonKey k) {
        key(k);
        null();
    }

    std::string_view text() const { return {out_.data(), size_}; }
    // The text, moved out; the writer is empty afterwards.
    std::string take();

  private:
    // Room for n more bytes at the end of the text; the bytes written there count once
    // `commit` is told how many.
    // There are always kSlack bytes more, which fixed-size copies may write over: what lies past
    // the committed end is never part of the text.
    char* room(std::size_t n) {
        if (out_.size() - size_ < n + kSlack) grow(n + kSlack);
        return out_.data() + size_;
    }
    static constexpr std::size_t kSlack = 64;
    void commit(char* end) { size_ = static_cast<std::size_t>(end - out_.data()); }
    void grow(std::size_t n);
    void put(std::string_view s);
    void putString(std::string_view s);
    // Before a value or a key: the comma and line break that part it from the one before.
    // Inline, with the two below: every key and value passes through them.
    char* beforeValue(char* p) {
        if (afterKey_) {
            afterKey_ = false;
            return p;
        }
        if (!first_.empty()) {
            if (!first_.back()) *p++ = ',';
            first_.back() = 0;
            p = newline(p);
        }
        return p;
    }
    char* newline(char* p) const {
        if (indent_ <= 0) return p;
        *p++ = '\n';
        const auto blanks = static_cast<std::size_t>(level_ * indent_);
        // All the usual blanks at once (within the slack), the line's own end after them.
        if (blanks < sizeof kBlanks)
            std::memcpy(p, kBlanks, sizeof kBlanks - 1);
        else
            std::memset(p, ' ', blanks);
        return p + blanks;
    }
    std::size_t breakRoom() const {
        return indent_ > 0 ? 1 + static_cast<std::size_t>(level_ * indent_) : 0;
    }
    // The indentation of the usual depths, copied at once.
    static constexpr char kBlanks[kSlack] =
        "                                                               ";

    // The string holds the text in its first size_ bytes; the rest is room already allocated.
    std::string out_;
    std::size_t size_ = 0;
    int indent_;
    int level_;
    std::vector<char> first_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

std::string jsonEscape(std::string_view s);
// The same, appended to `out`.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace zev
