// The error value of everything above the format readers: a message with the
// chain of contexts that callers added on the way out ("outer: inner").
#pragma once

#include <concepts>
#include <string>
#include <utility>
#include <vector>

#include "core/src/result.hpp"

namespace qz {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }
    // Any error type with a message() converts, so QZ_TRY passes them up.
    template <class T>
        requires requires(const T& t) {
            { t.message() } -> std::convertible_to<std::string>;
        }
    Error(const T& cause) : Error(std::string(cause.message())) {}

    // A new error whose message is `outer` and whose cause is this one.
    Error context(std::string outer) && {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }
    Error context(std::string outer) const& { return Error(*this).context(std::move(outer)); }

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
