// A value or an error, for every recoverable failure in the project.
//
// The toolchain has no std::expected, so this is the small subset we use:
// construct from a value or from an error, test, take either side. Taking the
// wrong side is a programming error and stops the program with a message.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "core/src/fatal.hpp"

namespace qz {

// Marks an error explicitly where the value type could also be built from it.
template <class E>
struct Err {
    E error;
};
template <class E>
Err(E) -> Err<E>;

[[noreturn]] inline void result_misuse(const char* what) { fatal("internal error: {}", what); }

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T,
              std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                   !std::is_same_v<std::decay_t<U>, Result> &&
                                   !std::is_same_v<std::decay_t<U>, E>,
                               int> = 0>
    Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}
    template <class F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
    Result(Err<F> err) : v_(std::in_place_index<1>, std::move(err.error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return check_value(), std::get<0>(v_); }
    const T& value() const& { return check_value(), std::get<0>(v_); }
    T&& value() && { return check_value(), std::get<0>(std::move(v_)); }
    T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

    E& error() & { return check_error(), std::get<1>(v_); }
    const E& error() const& { return check_error(), std::get<1>(v_); }
    E&& error() && { return check_error(), std::get<1>(std::move(v_)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

private:
    void check_value() const {
        if (!ok()) result_misuse("value taken from an error result");
    }
    void check_error() const {
        if (ok()) result_misuse("error taken from a successful result");
    }
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : err_(std::move(error)), failed_(true) {}
    template <class F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
    Result(Err<F> err) : err_(std::move(err.error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    void value() const {
        if (failed_) result_misuse("value taken from an error result");
    }
    E& error() & {
        if (!failed_) result_misuse("error taken from a successful result");
        return err_;
    }
    const E& error() const& {
        if (!failed_) result_misuse("error taken from a successful result");
        return err_;
    }
    E&& error() && {
        if (!failed_) result_misuse("error taken from a successful result");
        return std::move(err_);
    }

private:
    E err_{};
    bool failed_ = false;
};

}  // namespace qz

#define QZ_CAT_(a, b) a##b
#define QZ_CAT(a, b) QZ_CAT_(a, b)

// QZ_TRY(decl, expr): evaluate expr (a Result); on error return the error from
// the enclosing function, otherwise bind the value: QZ_TRY(auto x, read(...));
#define QZ_TRY(decl, expr) QZ_TRY_IMPL_(QZ_CAT(qz_try_, __LINE__), decl, expr)
#define QZ_TRY_IMPL_(tmp, decl, expr)                 \
    auto tmp = (expr);                                \
    if (!tmp.ok()) return ::qz::Err{std::move(tmp).error()}; \
    decl = std::move(tmp).value()

// QZ_CHECK(expr): evaluate expr (a Result); on error return the error.
#define QZ_CHECK(expr) QZ_CHECK_IMPL_(QZ_CAT(qz_chk_, __LINE__), expr)
#define QZ_CHECK_IMPL_(tmp, expr)  \
    do {                           \
        auto tmp = (expr);         \
        if (!tmp.ok()) return ::qz::Err{std::move(tmp).error()}; \
    } while (0)
