#include "qz-game/src/tick/trace_switches.hpp"

#include <cstdlib>
#include <cstring>

namespace qz::game {

bool trace_switch_value(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

// Function-local statics: the first caller reads the environment, a second
// first caller waits for it, later callers read the kept value.
bool trace_bots() {
    static const bool on = trace_switch_value(std::getenv("QZ_TRACE_BOTS"));
    return on;
}

bool trace_respawn() {
    static const bool on = trace_switch_value(std::getenv("QZ_TRACE_RESPAWN"));
    return on;
}

}  // namespace qz::game
