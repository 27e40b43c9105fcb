#pragma once
// A loader's outcome: the value, or the status the system defines (0 success, 1 bad format,
// 2 out of memory) with a text for the caller. C++20 has no std::expected.
#include <optional>
#include <string>
#include <utility>

namespace zev {

enum class LoadStatus : int { Ok = 0, BadFormat = 1, OutOfMemory = 2 };

template <class T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(LoadStatus status, std::string message = {}) {
        Result r;
        r.status_ = status;
        r.message_ = std::move(message);
        return r;
    }
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    LoadStatus status() const { return status_; }
    const std::string& message() const { return message_; }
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
};

}  // namespace zev
