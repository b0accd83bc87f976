// What the game logic gets of the engine before a tick besides the pad: the
// free-fly mode's hold on the pad, the game camera as a view record and the
// inventory view; and, after the tick, the free-fly point's move.
#pragma once

#include <array>
#include <optional>

#include "platform/src/math.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/inventory/inventory_view.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::gameplay {

// The view record of a camera transform (render axes): the position, the
// forward (-Z), left (-X) and up (+Y) axes of its rotation, each turned into
// game axes ((x, y, z) -> (x, -z, y)), and the two view tangents.
game::ViewRecord camera_view_record(const platform::Transform& camera, float tan_x, float tan_y);

// The first world camera's view record, with the particle simulation's
// tangents (0.63 and 0.48825 without it); none without a world camera.
std::optional<game::ViewRecord> world_camera_view_record(platform::World& w);

// The inventory view of a tick: the item-to-class table's second list (none
// without the table), the start state's selection (all ones without a start
// state) and the first words of the play state's per-item value records.
game::InventoryCopy tick_inventory_view(const platform::World& w, const Play& play);

// Builds the tick's input (the view record, the inventory snapshot and the
// free-fly move's part of the pad) into `play` and returns the pad the game
// logic sees: while free-fly mode is on (bit 0 of its tag) the chosen pad's
// buttons and left stick are kept for the point's move and the game logic
// gets the neutral pad.
game::PadFrame build_tick_input(platform::World& w, Play& play, const game::PadFrame& chosen);

// After the tick, only when free-fly mode was on before it and its tag is
// exactly 1 after it: moves the point from the follow camera's position,
// puts the hero at it with no velocity and writes the hero into its moby
// (the other body's moby while the hero is in it). A moby slot past the
// table stops the program.
void free_fly_after_tick(Play& play);

}  // namespace qz::engine::gameplay
