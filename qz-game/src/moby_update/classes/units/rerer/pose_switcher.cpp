// The level-12 pose-switching critter (see pose_switcher.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/pose_switcher.hpp"

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// Cycles a critter between a base pose and two others, with the pause counter kept in scene_state.
// State 0 starts sequence 0 and draws a pause; pose_rest counts it down, lets the hero's distance
// hold it or cut it short, and starts a transition; pose_turn waits for that to end, settles the
// pose it leads to and draws the next pause. The current sequence alone tells which pose or
// transition comes next.
constexpr float kPoseHoldRange = 9.0f;     // the hero holds a resting critter in its base pose
constexpr float kPoseReturnRange = 12.0f;  // the hero sends a posed critter back
constexpr int32_t kPoseLongestPause = 180;

void pose_start(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    moby_play_anim_if_new(ctx, row, sequence, 0, 0);
}

// Rests again for a drawn pause below the scaled 180 ticks, kept as a byte.
void pose_rearm(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.state = kRererPoseSwitcherResting;
    const int32_t limit = formats::ps2_scale_frames(ctx.game.frame_time_factor, kPoseLongestPause);
    m.scene_state = wrapping_cast<uint8_t>(ps2_randi(ctx.seed, limit));
}

void pose_rest(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const uint8_t c = m.anim.current_sequence;
    const float d = moby_hero_distance_xy(row, ctx.table, ctx.hero);
    if (c == 0 && d < kPoseHoldRange) {
        // Keeps the count at 2 or more, so the decrement below leaves 1 and returns. Once the hero
        // steps out of range, that 1 lets the next tick start a transition.
        if (m.scene_state < 2) m.scene_state = 2;
    } else if (c != 0 && c == m.anim.target_sequence && d < kPoseReturnRange) {
        // Zero skips the countdown below, so the way back starts this same tick. The test against
        // target_sequence keeps the normal pause running while the animation is still changing
        // over.
        m.scene_state = 0;
    }
    if (m.scene_state >= 2) {
        --m.scene_state;
        return;
    }
    m.scene_state = 0;
    if (c == 0) {
        pose_start(ctx, row, rand_bit16(rand_next(ctx.seed)) ? 3 : 5);
    } else if (c == 1) {
        pose_start(ctx, row, 4);
    } else if (c == 2) {
        pose_start(ctx, row, 6);
    }
    ctx.table[row].state = kRererPoseSwitcherTurning;
}

void pose_turn(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    if ((m.anim.advance_flags & 0x2u) == 0) return;
    switch (m.anim.current_sequence) {
        case 3: pose_start(ctx, row, 1); break;
        case 4: pose_start(ctx, row, 0); break;
        case 5: pose_start(ctx, row, 2); break;
        case 6: pose_start(ctx, row, 0); break;
        default: break;
    }
    // Reached for a sequence outside 3 to 6 as well, so the critter goes back to resting in each
    // case.
    pose_rearm(ctx, row);
}

}  // namespace

void rerer_pose_switcher_update(ServicesContext& ctx, uint64_t row) {
    switch (ctx.table[row].state) {
        case 0:
            pose_start(ctx, row, 0);
            pose_rearm(ctx, row);
            break;
        case kRererPoseSwitcherResting: pose_rest(ctx, row); break;
        case kRererPoseSwitcherTurning: pose_turn(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
