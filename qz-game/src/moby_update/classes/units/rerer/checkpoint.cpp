// The level-12 checkpoint box (see checkpoint.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/checkpoint.hpp"

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rcp = rerer_checkpoint_pvar;

// Decides whether this box was already used before it tests the hero against its cuboid, so the
// per-level byte is the box's whole memory. A trigger leaves the moby in place: it sets the byte,
// and the next update that passes the frame and flow checks reads it back and despawns the row.
// Testing the cuboid first would store the placement and queue the request again while the hero
// stays inside.
int32_t checkpoint_word(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}

// The entry of checkpoint n, formed in 64 bits: a number near the top of the
// word lies past the table instead of overflowing.
int64_t checkpoint_entry(int32_t n) { return int64_t{n} + kRererCheckpointFirstEntry; }

// Checkpoint -93 gives entry -1, which counts as outside, so such a box is not taken for a used
// one.
bool checkpoint_entry_inside(const GameState& g, int64_t p) {
    return p >= 0 && static_cast<uint64_t>(p) < g.level_bytes.size();
}

void checkpoint_trigger(ServicesContext& ctx, int64_t p, int32_t request) {
    GameState& g = ctx.game;
    // With 128 bytes, checkpoints 0 to 35 have an entry (92 + 35 = 127).
    if (g.level_bytes.size() < kRererCheckpointLevelBytes) g.level_bytes.resize(kRererCheckpointLevelBytes, 0);
    // Past the table only the change is logged.
    set_level_byte(g, wrapping_cast<uint64_t>(p), 1);
    const HeroRecord& hero = ctx.hero;
    InteractionSpot& spot = g.interaction_spot;
    spot.flag = 1;
    // The height is the ground under the hero, so a trigger in mid-air still stores a placement on
    // the floor.
    spot.position = {formats::ps2_to_ieee(hero.position.x), formats::ps2_to_ieee(hero.position.y),
                     formats::ps2_to_ieee(hero.ground_height)};
    spot.heading = formats::ps2_to_ieee(hero.rotation.z);
    if (request >= 0) level_request_0(ctx, static_cast<uint64_t>(request), 0);
}

}  // namespace

void rerer_checkpoint_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, rcp::kBlock);
    if (ctx.frame == 0 || ctx.game.flow_mode != 0) return;
    const int64_t p = checkpoint_entry(checkpoint_word(t, row, rcp::kNumber));
    if (checkpoint_entry_inside(ctx.game, p) && at(ctx.game.level_bytes, static_cast<uint64_t>(p)) != 0) {
        despawn_moby(ctx, row);
        return;
    }
    const int32_t cuboid = checkpoint_word(t, row, rcp::kCuboid);
    if (cuboid < 0 || !hero_in_cuboid(ctx, cuboid)) return;
    checkpoint_trigger(ctx, p, checkpoint_word(t, row, rcp::kRequest));
}

}  // namespace qz::game
