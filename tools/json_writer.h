#pragma once
// A small writer of indented JSON text. Strings are UTF-8 and escaped as JSON requires; numbers
// are written in the shortest form that reads back as the same value (floats as floats), and a
// value that is not finite as null.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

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
    void key(std::string_view k);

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
    void field(std::string_view k, const T& v) {
        key(k);
        value(v);
    }
    void nullField(std::string_view k) {
        key(k);
        null();
    }

    const std::string& text() const { return out_; }
    // The text, moved out; the writer is empty afterwards.
    std::string take() { return std::move(out_); }

  private:
    void beforeValue();
    void newline();

    std::string out_;
    int indent_;
    int level_;
    std::vector<char> first_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

std::string jsonEscape(std::string_view s);
// The same, appended to `out`.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace zev
