/*
 * Keeps one process-wide map of the QZ_ environment variables behind a mutex. The first lookup or
 * change fills it from the environment unless set_switch_values has already put a snapshot in
 * place; later changes to the environment itself are not seen.
 */
#include "core/src/switches.hpp"

#include <mutex>

extern char** environ;

namespace qz {

namespace {

std::mutex g_mutex;
std::optional<SwitchValues> g_values;

// Call only with g_mutex held: the test and the fill must be one step, and the returned reference
// may be used only under that lock.
SwitchValues& values_locked() {
    if (!g_values) g_values = SwitchValues::from_environment();
    return *g_values;
}

}  // namespace

SwitchValues SwitchValues::from_environment() {
    SwitchValues out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("QZ_")) continue;
        // The first '=' splits the entry, so "QZ_A=b=c" has the value "b=c", and "QZ_A=" has an
        // empty value, which differs from unset.
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        out.values_.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
}

std::optional<std::string> SwitchValues::raw(std::string_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SwitchValues::set(std::string_view name, std::optional<std::string> value) {
    const auto it = values_.find(name);
    if (!value) {
        if (it != values_.end()) values_.erase(it);
    } else if (it != values_.end()) {
        it->second = std::move(*value);
    } else {
        values_.emplace(std::string(name), std::move(*value));
    }
}

SwitchValues switch_values() {
    std::lock_guard lock(g_mutex);
    return values_locked();
}

void set_switch_values(SwitchValues values) {
    std::lock_guard lock(g_mutex);
    g_values = std::move(values);
}

std::optional<std::string> switch_raw(std::string_view name) {
    std::lock_guard lock(g_mutex);
    return values_locked().raw(name);
}

void set_switch(std::string_view name, std::optional<std::string> value) {
    std::lock_guard lock(g_mutex);
    values_locked().set(name, std::move(value));
}

}  // namespace qz
