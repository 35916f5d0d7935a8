#pragma once

// What an operation that can fail gives back: its value, or the Error that says why it
// failed. Functions of every layer that can fail return a Result (Result<> when there is
// no value to give) rather than a text that is empty on success, an errno or a struct of
// their own. The map loader is the exception: it fails by throwing LoadError.

#include <cstring>
#include <string>
#include <utility>
#include <variant>

namespace mirelt {

struct Error {
    int code = 0;         // the errno of the call that failed; 0 when none did
    std::string message;  // why, in the words the caller shows
    // The D-Bus error name of a system service's refusal; "" for other faults. Its
    // initializer keeps {code, message} a complete Error.
    std::string name = {};
};

// An Error for an errno, in the system's words.
inline Error system_error(int code) {
    return {code, std::strerror(code)};
}

template <typename T = void>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only of a result that is ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Why it failed; only of a result that is not ok().
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }

  private:
    Error error_;
    bool failed_ = false;
};

}  // namespace mirelt
