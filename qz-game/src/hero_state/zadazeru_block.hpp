// The guided bomb's words in the hero record: whether a launched missile may
// still be flying, its moby, and the wait before the next launch.
#pragma once

#include <cstdint>

namespace qz::game {

struct ZadazeruState {
    uint64_t zadazeru_out = 0;  // 1 while the missile may still fly
    uint64_t zadazeru_moby = 0;
    int32_t zadazeru_wait = 0;  // ticks before the next launch may start
    friend bool operator==(const ZadazeruState&, const ZadazeruState&) = default;
};

}  // namespace qz::game
