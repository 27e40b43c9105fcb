#pragma once
// A reader's outcome: the value read, or the status the system defines (1 bad format, 2 out of
// memory) with what is wrong in words. What the reader took by default or left out are its
// notes, kept on a failure too, since the caller shows them either way. C++20 has no
// std::expected.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zev {

enum class LoadStatus : int { Ok = 0, BadFormat = 1, OutOfMemory = 2 };

template <class T, class Notes = std::vector<std::string>>
class Result {
  public:
    Result(T value, Notes notes = {}) : value_(std::move(value)), notes_(std::move(notes)) {}
    static Result failure(LoadStatus status, std::string message, Notes notes = {}) {
        Result r;
        r.status_ = status;
        r.message_ = std::move(message);
        r.notes_ = std::move(notes);
        return r;
    }
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    LoadStatus status() const { return status_; }
    // Empty on success.
    const std::string& message() const { return message_; }
    Notes& notes() { return notes_; }
    const Notes& notes() const { return notes_; }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }

  private:
    Result() = default;
    std::optional<T> value_;
    LoadStatus status_ = LoadStatus::Ok;
    std::string message_;
    Notes notes_{};
};

}  // namespace zev
