// What the moby capture tests share: the square they draw, the moby
// renderer's application around a level, and the world camera in front of
// it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/src/app.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-formats/src/moby/moby_packet.hpp"

namespace qz::engine::test_support {

// A square of side 8 in the game's x-z plane, centred on the moby, with
// every vertex on joint 0, normal byte 0 and the baked colour `colour`.
formats::MobyPacket moby_capture_square(uint32_t colour);

// The capture plug-ins, the level switch, the game camera's fog, the
// occlusion and the moby renderer, over `level`, cleared to its background.
void add_moby_capture_world(platform::App& app, LevelData level);

}  // namespace qz::engine::test_support
