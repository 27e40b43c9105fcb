#pragma once
// Just enough of a JSON reader for the tests to check what zev-cli writes: a strict parser of
// the whole grammar into a tree. A text that is not JSON gives std::nullopt.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zev::test {

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // Member or item access; a missing one is a static null value.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](std::size_t i) const;
    bool has(const std::string& key) const { return members.count(key) > 0; }
    std::size_t size() const { return kind == Array ? items.size() : members.size(); }
};

std::optional<JsonValue> parseJson(std::string_view text);

}  // namespace zev::test
