/*
 * Reads environment variables in layers: env_raw fetches the bytes, env_text adds the UTF-8 check,
 * and the comparing and number readers build on env_text, so malformed text never reaches a
 * parser.
 */
#include "qz-engine/src/settings/env.hpp"

#include <cstdlib>

namespace qz::engine {

// The prefix picks the source. getenv's result is copied at once, since a later change of the
// environment may invalidate its pointer.
std::optional<std::string> env_raw(const char* name) {
    if (std::string_view(name).starts_with("QZ_")) return switch_raw(name);
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> env_text(const char* name) {
    auto v = env_raw(name);
    if (!v || !valid_utf8(*v)) return std::nullopt;
    return v;
}

std::optional<std::string> env_non_empty(const char* name) {
    auto v = env_raw(name);
    if (!v || v->empty()) return std::nullopt;
    return v;
}

bool env_counts_as(const char* name, std::string_view value) {
    auto v = env_text(name);
    return v && trim_ws(*v) == value;
}

std::optional<std::string> read_env_var(const char* name) {
    auto v = env_text(name);
    if (!v) return std::nullopt;
    return std::string(trim_ws(*v));
}

std::optional<uint32_t> env_int(const char* name) {
    auto v = read_env_var(name);
    if (!v) return std::nullopt;
    auto n = parse_signed(*v, INT32_MIN, INT32_MAX);
    if (!n) return std::nullopt;
    // Parsing as signed first lets -5 clamp to 0 instead of reading as unset; 5000 gives 1024.
    return static_cast<uint32_t>(*n < 0 ? 0 : *n > 1024 ? 1024 : *n);
}

std::optional<uint64_t> env_unsigned(const char* name, uint64_t max) {
    auto v = read_env_var(name);
    if (!v) return std::nullopt;
    return parse_unsigned(*v, max);
}

}  // namespace qz::engine
