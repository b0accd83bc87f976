// What the gadgetbots share through the game state: the hero's command to
// the bots near him, the large-bot switch (bots drawn and probing at their
// larger size while it is set), the count of bots that took the command,
// and the bubble's mesh, handed over by the engine at level start (levels 6
// and 10) and read by the bubble's draw hook.
#pragma once

#include <cstdint>
#include <memory>

#include "qz-game/src/core/digest.hpp"

namespace qz::game {

struct BubbleMesh;

struct BotRecords {
    // 1 follow, 2 wait, 3 work, 4 go to a target, else none: the command
    // ring reports it, the hero's side does not store it yet.
    int32_t command = 0;
    uint8_t large_bots = 0;
    int32_t nearby_bots = 0;
    // Level data, replaced whole at level start, never edited.
    std::shared_ptr<const BubbleMesh> bubble_mesh;
    friend bool operator==(const BotRecords&, const BotRecords&) = default;
};

// The command, the switch and the counter (the mesh is level data).
inline void digest_fields(Digest& d, const BotRecords& b) { d.add(b.command, b.large_bots, b.nearby_bots); }

}  // namespace qz::game
