// The level-4 phase follower and departure effect (see phase_follower.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/phase_follower.hpp"

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace pfp = dedaza_phase_follower_pvar;
using host_words::h;

constexpr uint8_t kFollowSequence = 1;
constexpr int32_t kFollowBlend = 300;
constexpr int32_t kMovingSound = 0, kMovingOption = 4;
constexpr int32_t kEndSound = 1, kEndOption = 0;

// The linked moby's progress, none when the link names no class-280 moby
// with a block long enough to hold it.
bool linked_progress(const ServicesContext& ctx, uint64_t slot, float& progress) {
    // The index is checked as signed before it is widened, so a negative link cannot turn into a
    // large slot number. On failure progress is left untouched and the caller has to go by the
    // return value.
    const int32_t linked = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, pfp::kLinked));
    if (linked < 0 || static_cast<uint64_t>(linked) >= ctx.table.size()) return false;
    const uint64_t holder = static_cast<uint64_t>(linked);
    const MobyRecord& m = ctx.table[holder];
    if (m.class_id != kPhaseHolderClass || m.pvars.size() < 4) return false;
    progress = h(pvar_read_word(ctx.table, holder, 0));
    return true;
}

// Runs in state 0 and hands over to the following state, so the sequence is started once. The
// speed is set to zero after the play call because follower_follow writes the phase itself, and
// the cleared voice lets the first moving tick request its sound.
void follower_start(ServicesContext& ctx, uint64_t slot) {
    moby_play_anim(ctx, slot, kFollowSequence, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, kFollowBlend));
    MobyRecord& m = ctx.table[slot];
    m.state = kPhaseFollowing;
    m.anim.speed = formats::ps2::kZero;
    pvar_write_u32(ctx.table, slot, pfp::kVoice, kNoKeptVoice);
    if (m.class_id == kPhaseFollowerIdleClass) moby_change_class(ctx, slot, kPhaseFollowerMovingClass);
}

// Keeps one moving sound per follower. With a sound service, the stored voice blocks a new request
// only while this slot still owns it; without one, any stored value other than kNoKeptVoice blocks
// it.
void follower_moving_sound(ServicesContext& ctx, uint64_t slot) {
    const uint32_t voice = pvar_read_u32(ctx.table, slot, pfp::kVoice);
    if (ctx.sound != nullptr) {
        if (ctx.sound->voice_owned(voice, wrapping_cast<uint32_t>(slot))) return;
    } else if (voice != kNoKeptVoice) {
        return;
    }
    const int32_t started = push_moby_event(ctx, kMovingSound, kMovingOption, slot);
    pvar_write_u32(ctx.table, slot, pfp::kVoice, wrapping_cast<uint32_t>(started));
}

void follower_follow(ServicesContext& ctx, uint64_t slot) {
    float next = 0.0f;
    // With no usable link the tick ends here, leaving the phase and the stored voice as they were.
    if (!linked_progress(ctx, slot, next)) return;
    MobyRecord& m = ctx.table[slot];
    // The phase doubles as the memory of the last tick's value, so it must be read before it is
    // overwritten.
    const float old = h(m.anim.phase);
    m.anim.phase = host_words::f(next);
    // This test comes before the arrival test so that resting at an end does not repeat the end
    // sound. For values 0.9, 1.0, 1.0 the second tick requests it and the third only releases the
    // handle.
    if (old == next) {
        release_pvar_handle(ctx, slot);
        return;
    }
    // Arrival is an exact match; 0.999 still counts as moving.
    if (next == 1.0f || next == 0.0f) {
        release_pvar_handle(ctx, slot);
        push_moby_event(ctx, kEndSound, kEndOption, slot);
        // Arrival at 0.0 keeps the following state, so the follower can move again, while arrival
        // at 1.0 ends in a state that no longer reads the link.
        if (ctx.table[slot].class_id == kPhaseFollowerMovingClass && next == 1.0f) {
            moby_change_class(ctx, slot, kPhaseFollowerIdleClass);
            ctx.table[slot].state = kPhaseFinished;
        }
        return;
    }
    follower_moving_sound(ctx, slot);
}

}  // namespace

void dedaza_phase_follower_update(ServicesContext& ctx, uint64_t slot) {
    const uint64_t size = ctx.table[slot].pvars.size();
    // The empty block is handled before the length check, which would otherwise leave the moby
    // inert instead of removing it.
    if (size == 0) {
        despawn_moby(ctx, slot);
        return;
    }
    if (size < pfp::kBlock) return;
    switch (ctx.table[slot].state) {
        case 0: follower_start(ctx, slot); break;
        case kPhaseFollowing: follower_follow(ctx, slot); break;
        case kPhaseFinished: release_pvar_handle(ctx, slot); break;
        default: break;
    }
}

void dedaza_departure_fx_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // The first tick only sets the state and the activation distance; emission can begin on the
    // next one.
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1 || ctx.game.flow_mode != 2 || !ctx.game.pending_scene) return;
    // A copy for the tick: the actors' shared handles are held while it lives.
    const PendingScene scene = *ctx.game.pending_scene;
    const size_t count = scene.actors.size();
    if (scene.scene == 0 && count > 3) creature_motion_fx(ctx, scene.actors[3]);
    else if (scene.scene == 1 && count > 2) creature_motion_fx(ctx, scene.actors[2]);
}

}  // namespace qz::game
