#include "qz-game/src/core/trace_switches.hpp"

#include <cstring>
#include <optional>
#include <string>

#include "core/src/switches.hpp"

namespace qz::game {

bool trace_switch_value(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

namespace {

// The switch as the program's snapshot holds it.
bool trace_switch(const char* name) {
    const std::optional<std::string> value = switch_raw(name);
    return trace_switch_value(value ? value->c_str() : nullptr);
}

}  // namespace

// Function-local statics: the first caller reads the switch, a second
// first caller waits for it, later callers read the kept value.
bool trace_bots() {
    static const bool on = trace_switch("QZ_TRACE_BOTS");
    return on;
}

bool trace_respawn() {
    static const bool on = trace_switch("QZ_TRACE_RESPAWN");
    return on;
}

}  // namespace qz::game
