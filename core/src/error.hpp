// The error value of everything above the format readers: a message with the
// chain of contexts that callers added on the way out ("outer: inner"), and
// what a caller may need to act on it: a code of the error's own domain (an
// exit status, a kind), the operating system's error and the file concerned.
#pragma once

#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/src/result.hpp"

namespace qz {

class Error;

// A full disk or an exhausted quota.
bool is_disk_full(const std::error_code& ec);

// A domain error that knows how to become an Error with its code and path.
template <class T>
concept ConvertsToError = requires(const T& t) {
    { t.to_error() } -> std::same_as<Error>;
};
// Any other error type with a message() converts by its text alone.
template <class T>
concept HasMessage = requires(const T& t) {
    { t.message() } -> std::convertible_to<std::string>;
};

class Error {
public:
    Error() = default;
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }
    template <class T>
        requires ConvertsToError<T>
    Error(const T& cause) : Error(cause.to_error()) {}
    template <class T>
        requires(!ConvertsToError<T> && HasMessage<T> && !std::same_as<T, Error>)
    Error(const T& cause) : Error(std::string(cause.message())) {}

    // A new error whose message is `outer` and whose cause is this one; the
    // code, the system error and the path stay.
    Error context(std::string outer) && {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }
    Error context(std::string outer) const& { return Error(*this).context(std::move(outer)); }

    Error with_code(int code) && {
        code_ = code;
        return std::move(*this);
    }
    Error with_os_error(std::error_code ec) && {
        os_error_ = ec;
        return std::move(*this);
    }
    Error with_path(std::filesystem::path p) && {
        path_ = std::move(p);
        return std::move(*this);
    }

    // The domain's code; 0 when it has none.
    int code() const { return code_; }
    // The operating system's error, when one caused this.
    const std::error_code& os_error() const { return os_error_; }
    bool disk_full() const;
    // The file the error is about, when there is one.
    const std::optional<std::filesystem::path>& path() const { return path_; }

    // The outermost message alone.
    const std::string& message() const;
    // The messages from outermost to innermost.
    const std::vector<std::string>& chain() const { return chain_; }
    // "outer: middle: inner".
    std::string alternate() const;
    // The message; then, when it has causes, an empty line, "Caused by:" and the
    // causes indented by four spaces, numbered from 0 when there are several.
    std::string debug() const;

private:
    std::vector<std::string> chain_;
    int code_ = 0;
    std::error_code os_error_;
    std::optional<std::filesystem::path> path_;
};

template <class T>
using Res = Result<T, Error>;

// Adds a context to the error of a result, leaving a value untouched.
template <class T, class E>
Res<T> with_context(Result<T, E>&& r, std::string outer) {
    if (r.ok()) {
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(r).value();
        }
    }
    return Err{Error(std::move(r).error()).context(std::move(outer))};
}

}  // namespace qz
