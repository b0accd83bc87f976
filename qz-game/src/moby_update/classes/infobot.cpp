/*
 * Runs a four-phase effect for the thruster pack, one step per tick: wait, ramp up, active, ramp
 * down, and back to waiting. The phase is kept in the object's state, while the timer, the
 * parameters and their steps live in its private block, so each tick carries on from the last. The
 * hero's state decides when a ramp starts and when the active phase ends. A helper at the side
 * fills in the segment lengths of a level path.
 */
#include "qz-game/src/moby_update/classes/infobot.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// The thruster pack, worn and running: the pack channel active with item 3.
constexpr uint32_t kInfobotPackActive = 2, kInfobotThrusterPack = 3;
constexpr uint16_t kInfobotNotDrawn = 0x01;

float infobot_param(const MobyArray& t, uint64_t slot, uint64_t base, uint64_t i) {
    return h(pvar_read_word(t, slot, base + 4 * i));
}

void infobot_write_params(MobyArray& t, uint64_t slot, const std::array<float, 4>& values) {
    for (uint64_t i = 0; i < 4; ++i) pvar_write_f32(t, slot, infobot_pvar::kParams + 4 * i, f(values[i]));
}

// Each parameter moves by its step, up (+1) or down (-1).
void infobot_step_params(MobyArray& t, uint64_t slot, float sign) {
    namespace ip = infobot_pvar;
    // Nothing is clamped here. The caller counts the ticks, and writes the exact full values when
    // the ramp up ends, so rounding in the sums does not last.
    for (uint64_t i = 0; i < 4; ++i) {
        const float p = infobot_param(t, slot, ip::kParams, i), s = infobot_param(t, slot, ip::kSteps, i);
        pvar_write_f32(t, slot, ip::kParams + 4 * i, f(sign > 0.0f ? p + s : p - s));
    }
}

// The holding word the alignment reads, and the alignment queued.
void infobot_hold_and_align(ServicesContext& ctx, uint64_t slot) {
    // The word is refreshed before the alignment is queued, so that the deferred call finds this
    // tick's value.
    const bool holding = hero_held_model_attached(ctx.hero);
    pvar_write_u32(ctx.table, slot, infobot_pvar::kHolding, holding ? 1u : 0u);
    deferred_push_second(ctx.game.deferred, {deferred_kind::kWeaponAlign, 0, 0, 0, slot});
}

}  // namespace

void infobot_set_ramp(MobyArray& table, uint64_t slot, int32_t ticks) {
    namespace ip = infobot_pvar;
    pvar_write_u32(table, slot, ip::kRampTimer, wrapping_cast<uint32_t>(ticks));
    // With 2 ticks the first step is 0.0125 / 2 = 0.00625 and the second 0.2 / 2 = 0.1. `ticks` is
    // a divisor here, so it must not be zero.
    const float n = static_cast<float>(ticks);
    for (uint64_t i = 0; i < 4; ++i) pvar_write_f32(table, slot, ip::kSteps + 4 * i, f(kInfobotFull[i] / n));
}

void infobot_set_params(MobyArray& table, uint64_t slot, uint64_t offset, const std::array<uint32_t, 4>& words) {
    for (uint64_t i = 0; i < 4; ++i) pvar_write_u32(table, slot, strict_add(offset, 4 * i), words[i]);
}

// Frame limits are scaled by the frame time before they are compared with the hero's state clock,
// so the windows last equally long at other frame rates.
bool infobot_effect_state(const HeroRecord& hero, formats::Ps2Float scale) {
    if (hero.pack_item != kInfobotThrusterPack) return false;
    const int32_t clock = hero.state_frames;
    switch (hero.state) {
        case 11:
        case 12:
        case 13:
        case 14: return hero.pack_busy == 0;
        case 8:
        case 129: return true;
        case 16: return clock < formats::ps2_scale_frames(scale, 44);
        // Both ledge words must agree and the height must lie in 6 to 16, both ends included.
        case 28:
            return hero.ledge_a == hero.ledge_b && hero.ledge_height >= 6 && hero.ledge_height <= 16 &&
                   hero.pack_busy == 0;
        // Two windows with a gap: before scaled frame 15, then after scaled frame 33 for as long
        // as the descent lasts. Between them the effect is off.
        case 34:
            return clock < formats::ps2_scale_frames(scale, 15) ||
                   (clock > formats::ps2_scale_frames(scale, 33) && hero.stomp_descending != 0);
        default: return false;
    }
}

void path_segment_lengths(GameState& game, int32_t path) {
    if (path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return;
    PathPoints& points = game.path_table[static_cast<size_t>(path)];
    // Writing the bound as i + 2 keeps the unsigned arithmetic from wrapping on paths of fewer
    // than two points. With 5 points, entries 0 to 2 are written.
    for (size_t i = 0; i + 2 < points.size(); ++i) {
        const Ps2Vec& a = points[i];
        const Ps2Vec& b = points[i + 1];
        const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
        points[i].w = f(host::sqrt_f32(dx * dx + dy * dy + dz * dz));
    }
}

void infobot_update(ServicesContext& ctx, uint64_t slot) {
    namespace ip = infobot_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, ip::kBlock);
    const formats::Ps2Float scale = ctx.game.frame_time_factor;
    MobyRecord& m = t[slot];
    switch (m.state) {
        case 0:
            m.state = 1;
            m.spawn_mark = 255;
            m.flags |= kInfobotNotDrawn;
            m.position.z = f(h(m.position.z) + 0.5f);
            return;
        // This is the one state that despawns the object. When the pack stops during a later
        // state, the object has to come back here first.
        case 1:
            if (ctx.hero.pack_channel_state != kInfobotPackActive || ctx.hero.pack_item != kInfobotThrusterPack) {
                despawn_moby(ctx, slot);
                return;
            }
            if (!infobot_effect_state(ctx.hero, scale)) return;
            m.state = 2;
            infobot_set_ramp(t, slot, formats::ps2_scale_frames(scale, 2));
            infobot_write_params(t, slot, {0.0f, 0.0f, 0.0f, 0.0f});
            return;
        case 2: {
            infobot_step_params(t, slot, 1.0f);
            infobot_hold_and_align(ctx, slot);
            // The step above comes before the timer test, so a timer of 2 gives two steps: the
            // first leaves 1 on the timer, the second reaches the full values and moves on to
            // state 3. The hero's state is not looked at until then.
            const int32_t timer = wrapping_cast<int32_t>(pvar_read_u32(t, slot, ip::kRampTimer));
            if (timer > 0) pvar_write_u32(t, slot, ip::kRampTimer, wrapping_cast<uint32_t>(timer - 1));
            if (timer > 1) return;
            t[slot].state = 3;
            infobot_write_params(t, slot, kInfobotFull);
            pvar_write_u32(t, slot, ip::kEffectStarted, 0);
            return;
        }
        case 3:
            infobot_hold_and_align(ctx, slot);
            if (infobot_effect_state(ctx.hero, scale)) {
                // The first parameter is put back to its full value before every effect call; the
                // other three are left as they stand.
                pvar_write_f32(t, slot, ip::kParams, f(kInfobotFull[0]));
                moby_routines(ctx).particles->infobot_effect(ctx, slot);
                return;
            }
            t[slot].state = 4;
            infobot_set_ramp(t, slot, formats::ps2_scale_frames(scale, 8));
            return;
        // A timer of 8 steps down on the ticks that find 8 to 2, seven times in all, leaving an
        // eighth of the full values. The tick that finds 1 clears the timer and returns to state
        // 1. The next ramp up starts by writing zeros, so that remainder does not carry over.
        case 4: {
            const int32_t timer = wrapping_cast<int32_t>(pvar_read_u32(t, slot, ip::kRampTimer));
            if (timer > 1) {
                pvar_write_u32(t, slot, ip::kRampTimer, wrapping_cast<uint32_t>(timer - 1));
                infobot_step_params(t, slot, -1.0f);
                infobot_hold_and_align(ctx, slot);
                return;
            }
            if (timer == 1) pvar_write_u32(t, slot, ip::kRampTimer, 0);
            if (timer == 1 || timer == 0) t[slot].state = 1;
            return;
        }
        default: return;
    }
}

}  // namespace qz::game
