// Level paths of the flyer tests: a closed six-point loop whose last point
// repeats its first (the flyers drop that repeat), and an open line.
#pragma once

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game::test {

// A hexagon of radius 40 around (100, 100) at height 20 to 30, point 5 the
// copy of point 0.
inline PathPoints flyer_closed_loop() {
    const float xy[6][2] = {{140, 100}, {120, 135}, {80, 135}, {60, 100}, {80, 65}, {140, 100}};
    const float z[6] = {20, 24, 30, 26, 22, 20};
    PathPoints p;
    for (int i = 0; i < 6; ++i)
        p.push_back({Ps2Float::from_host(xy[i][0]), Ps2Float::from_host(xy[i][1]), Ps2Float::from_host(z[i]),
                     Ps2Float::from_host(0.0f)});
    return p;
}

// Four points on a line along x at height 12, 15 apart.
inline PathPoints flyer_open_line() {
    PathPoints p;
    for (int i = 0; i < 4; ++i)
        p.push_back({Ps2Float::from_host(10.0f + 15.0f * static_cast<float>(i)), Ps2Float::from_host(50.0f),
                     Ps2Float::from_host(12.0f), Ps2Float::from_host(0.0f)});
    return p;
}

}  // namespace qz::game::test
