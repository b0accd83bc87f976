/*
 * Tells whether the four-lane water paths may run, asking the processor once and keeping the
 * answer.
 */
#include "qz-game/src/water/ripple/console_lanes.hpp"

namespace qz::game::water_lanes {

bool water_lanes_available() {
#if QZ_WATER_LANES
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

}  // namespace qz::game::water_lanes
