// The parked hoverboard of level 5 (see hoverboard.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/hoverboard.hpp"

#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rhp = rorive_hoverboard_pvar;
namespace rhs = rorive_hoverboard_state;
using host_words::f;
using host_words::h;

// Each tick runs one state step, mounting or riding, and then the exhaust step. The two state
// steps hand over to each other through the state byte, the activation distance and the parking
// place in the pvar block. The exhaust step keeps its own record of the last position, so it works
// whether or not the hero is riding. Random draws come from the shared seed and happen only on
// ticks that give exhaust.
constexpr float kHoverboardMountReach = 5.5f;
constexpr float kHoverboardWarpStep = 2.0f;
constexpr uint64_t kHoverboardFirstFrame = 4;
constexpr uint8_t kHoverboardParkedAux = 16;
constexpr uint8_t kHoverboardRiddenAux = 255;
constexpr uint8_t kHoverboardNoExhaust = 2;

int32_t hoverboard_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The hero is on a board already, or in the other kind that keeps him off it.
bool hoverboard_hero_busy(const HeroRecord& hero) {
    return hero.state_kind == hero_kind::kLevel16 || hero.state_kind == hero_kind::kHoverboard;
}

// Height counts as much as the flat distance. Offsets of 3, 4 and 2 give about 5.39, which is
// within reach, while 3, 4 and 3 give about 5.83, which is not.
float hoverboard_reach(const MobyRecord& m, const HeroRecord& hero) {
    const float dx = h(m.position.x) - h(hero.position.x);
    const float dy = h(m.position.y) - h(hero.position.y);
    const float dz = h(m.position.z) - h(hero.position.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

bool hoverboard_stays(const MobyArray& t, uint64_t slot) { return pvar_read_u32(t, slot, rhp::kStay) != 0; }

void hoverboard_parked(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (hoverboard_hero_busy(ctx.hero)) return;
    // The negated test also turns away a distance that is not a number, as a plain "reach or more"
    // test would not.
    if (!(hoverboard_reach(t[slot], ctx.hero) < kHoverboardMountReach)) return;
    if (ctx.frame < kHoverboardFirstFrame) return;
    // The refresh comes first because the request is written into the snapshot it returns.
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.state_word = 1;
    s.owner_moby = slot;
    hero_snapshot_set_slot0(ctx, kRoriveHoverboardRideState, 1);
    // The place is saved on the mounting tick, before the ride can move the board. The same flag
    // guards the way back in hoverboard_ridden, so a board that stays neither saves nor restores.
    if (!hoverboard_stays(t, slot)) pvar_write_vec4(t, slot, rhp::kParking, t[slot].position);
    t[slot].state = rhs::kRidden;
    t[slot].activation_distance = kHoverboardRiddenAux;
}

void hoverboard_help(ServicesContext& ctx, uint64_t slot) {
    const GameState& g = ctx.game;
    if (help_record_slot(g, kRoriveHoverboardHelpDoneSlot).shown != 0 || hoverboard_stays(ctx.table, slot)) return;
    if (help_record_slot(g, kRoriveHoverboardHelpSlot).shown != 0) return;
    // The empty test must stay in front, because the second half reads element 0.
    if (g.level_bytes.empty() || g.level_bytes[0] == 0) return;
    if (ctx.hero.hoverboard_flag != 1) return;
    // The comparison is strict, so a ride of exactly the scaled 1200 frames gets no text yet.
    if (!(hoverboard_frames(ctx, 1200) < ctx.hero.kind_frames)) return;
    help_request(ctx.game, kRoriveHoverboardHelpText, kRoriveHoverboardHelpSlot);
}

// The first call comes on the tick after mounting. If the hero has not reached the hoverboard kind
// by then, the board parks again at once, so the ride request has one tick to take effect.
void hoverboard_ridden(ServicesContext& ctx, uint64_t slot) {
    hoverboard_help(ctx, slot);
    if (ctx.hero.state_kind == hero_kind::kHoverboard) return;
    MobyArray& t = ctx.table;
    t[slot].activation_distance = kHoverboardParkedAux;
    t[slot].state = rhs::kParked;
    if (!hoverboard_stays(t, slot)) t[slot].position = pvar_read_vec4(t, slot, rhp::kParking);
}

void hoverboard_exhaust(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const Ps2Vec before = pvar_read_vec4(t, slot, rhp::kPrevious);
    const Ps2Vec now = t[slot].position;
    // The new position is saved before any test. After a jump of 50 units only that tick is
    // without exhaust; the next one measures from the new place.
    pvar_write_vec4(t, slot, rhp::kPrevious, now);
    const float ux = h(now.x) - h(before.x);
    const float uy = h(now.y) - h(before.y);
    const float uz = h(now.z) - h(before.z);
    const uint8_t signal = t[slot].scene_state;
    if (host::sqrt_f32(ux * ux + uy * uy + uz * uz) < kHoverboardWarpStep && signal != kHoverboardNoExhaust) {
        const HostVec4 j = moby_joint_world(ctx, slot, static_cast<uint32_t>(ctx.frame & 1u));
        const Ps2Vec at{f(j[0]), f(j[1]), f(j[2]), f(j[3])};
        // The result is dropped, but the draw moves the shared seed on. Without it every later
        // draw would change.
        rand_next(ctx.seed);
        if (signal != 0) {
            Type04Params puff;
            puff.position = at;
            puff.velocity = {f(0.92f * ux), f(0.92f * uy), f(0.92f * uz), f(8.0f)};
            puff.colour_a = 0x5032f0d2u;
            puff.colour_b = 0x4f0000f0u;
            puff.frames = ps2_rand_range(ctx.seed, hoverboard_frames(ctx, 15), hoverboard_frames(ctx, 18));
            puff.start_size = 30;
            puff.growth = 20;
            puff.blend_index = 1;
            spawn_particle_type04(ctx, puff);
            // The spark's life is drawn after the puff has been spawned. Moving it would change
            // the order in which the seed is used.
            const int32_t life = ps2_rand_range(ctx.seed, hoverboard_frames(ctx, 8), hoverboard_frames(ctx, 17));
            spawn_particle_type21(ctx, f(15000.0f), at, {f(ux), f(uy), f(uz), f(8.0f)}, 0x4f0090f0u, 0x4f0000f0u,
                                  life, 1);
        } else {
            Type04Params puff;
            puff.position = at;
            puff.velocity = {f(ux), f(uy), f(uz), f(8.0f)};
            puff.colour_a = 0x4f0090f0u;
            puff.colour_b = 0x4f0000f0u;
            puff.frames = ps2_rand_range(ctx.seed, hoverboard_frames(ctx, 10), hoverboard_frames(ctx, 13));
            puff.start_size = 15;
            puff.growth = 15;
            puff.blend_index = 1;
            spawn_particle_type04(ctx, puff);
        }
    }
    // This stands outside the test, so a warp tick or a signal of 2 uses the byte up too. A unit
    // that wants a lasting effect has to set it again each tick.
    t[slot].scene_state = 0;
}

}  // namespace

void rorive_hoverboard_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint64_t block = t[slot].pvars.size();
    if (block >= rhp::kBlock) {
        switch (t[slot].state) {
            case rhs::kParked: hoverboard_parked(ctx, slot); break;
            case rhs::kRidden: hoverboard_ridden(ctx, slot); break;
            default: break;
        }
    }
    // Coming after the state step, this sees a board that was just put back. If its parking place
    // is 2 units or more away, the return counts as a warp and leaves no trail.
    if (block >= rhp::kExhaustBlock) hoverboard_exhaust(ctx, slot);
}

}  // namespace qz::game
