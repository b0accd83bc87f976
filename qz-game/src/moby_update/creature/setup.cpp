/*
 * Prepares moby rows for creature behaviour and steps their animation and velocity through private
 * variables. creature_init fills a movement block at offset 32 and hands it to
 * creature_jump_start, which reads its speeds from that block and launches the creature. The idle
 * timer, timed animation and bounce functions work on offsets of their own, the bounce on a
 * velocity at offset 0. moby_reset_at readies a child row for reuse and splits the parent's reward
 * pool with it. The random choices draw from ctx.seed, so adding or reordering a draw changes the
 * later ones.
 */
#include "qz-game/src/moby_update/creature/setup.hpp"

#include <bit>
#include <limits>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using namespace creature_host;

namespace {

// Named here too, so that it overloads any other f in reach.
using creature_host::f;

constexpr uint64_t kInitBase = 32;

}  // namespace

void creature_jump_start(ServicesContext& ctx, uint64_t row, uint64_t base, float heading, uint8_t sequence,
                         int32_t blend, int32_t mode) {
    MobyArray& t = ctx.table;
    const float speed = pvar_f32(t, row, base + 24);
    set_pvar_vec(t, row, base,
                 {host::cos_f32(heading) * speed, host::sin_f32(heading) * speed, pvar_f32(t, row, base + 28), 1.0f});
    set_pvar_f32(t, row, base + 68, 0.0f);
    // The stored angle points against the direction of travel. creature_init passes rotation.z
    // plus half a turn, so here it comes back to rotation.z, apart from wrapping and rounding.
    set_pvar_f32(t, row, base + 64, wrap_angle(heading + creature_pi()));
    pvar_write_u16(t, row, base + 44, static_cast<uint16_t>(scaled_frames(ctx, 300)));
    pvar_write_u16(t, row, base + 62, 0);
    pvar_write_u8(t, row, base + 60, 1);
    const PvarOffset header = moby_target_offsets(t, row)[0];
    // This float is the one moby_reset_at refills from the u16 at +4 of the same header. At
    // exactly 0 the jump also sets bit 0x20 and takes the moby out of those kept in the grid.
    if (header.present && pvar_f32(t, row, header.offset) == 0.0f) {
        pvar_write_u32(t, row, base + 36, pvar_read_u32(t, row, base + 36) | 0x20);
        t[row].kept_in_grid = 0;
    }
    // moby_play_anim takes mode before blend, the reverse of this function's own parameters.
    moby_play_anim(ctx, row, sequence, mode, blend);
}

void creature_init(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Comes before the writes below, which reach byte 120 (32 + 84 + 4).
    pvar_extend(t, row, 128);
    // The 15-bit draw gives 0 to 32767, of which 10923 values divide by 3, so the event is pushed
    // about one time in three.
    if (((rand_next(ctx.seed) >> 16) & 0x7FFF) % 3 == 0) push_moby_event(ctx, 1, 32, row);
    constexpr uint64_t B = kInitBase;
    set_pvar_f32(t, row, B + 16, 0.011111112f);
    set_pvar_f32(t, row, B + 20, 0.027777782f);
    // creature_jump_start reads this and the next value as its ground and vertical speeds, so both
    // must be stored before the call.
    set_pvar_f32(t, row, B + 24, 0.60610324f);
    set_pvar_f32(t, row, B + 28, 0.21081853f);
    pvar_write_u32(t, row, B + 32, 716);
    // Must precede the jump start, which may add 0x20 to this word: 1 then becomes 0x21, whereas a
    // later write would lose the bit.
    pvar_write_u32(t, row, B + 36, 1);
    set_pvar_f32(t, row, B + 40, 0.7f);
    set_pvar_f32(t, row, B + 76, 0.0f);
    set_pvar_f32(t, row, B + 80, -1.0f);
    set_pvar_f32(t, row, B + 84, -1.0f);
    pvar_write_u8(t, row, B + 61, 0);
    MobyRecord& m = t[row];
    m.activation_distance = 255;
    m.flags = static_cast<uint16_t>(m.flags & ~uint16_t{0x6});
    // Half a turn is added so that the creature is launched backwards, away from where its
    // rotation points.
    creature_jump_start(ctx, row, B, f(m.rotation.z) + creature_pi(), 1, 5, 2);
    // B + 76 is 0 throughout the jump start and gets its working value only afterwards.
    set_pvar_f32(t, row, B + 76, 0.033333335f);
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
    moby_play_anim(ctx, row, 1, 0, 0);
}

int32_t creature_idle_timer_reset(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The shift binds tighter than the mask, so bit 16 of the draw decides.
    if ((rand_next(ctx.seed) >> 16 & 1) != 0) {
        // Flipping the top bit of the word negates the float in place. An angle of 90 degrees
        // becomes -90, and 500 then receives about -1.5708 radians.
        pvar_write_u32(t, row, 504, pvar_read_u32(t, row, 504) ^ 0x80000000u);
    }
    set_pvar_f32(t, row, 500, pvar_f32(t, row, 504) * 0.017453292f);
    const float frames = f(ps2_rand_float(ctx.seed, w(30.0f), w(90.0f)));
    // The fraction of the draw is dropped before scaling: 59.8 counts as 59 frames.
    const int32_t timer = scaled_frames(ctx, saturating_cast<int32_t>(frames));
    pvar_write_u32(t, row, 528, static_cast<uint32_t>(timer));
    return timer;
}

// An expired idle countdown takes precedence over the end of the sequence: next_idle then chooses,
// and follow_up is not asked in that call.
void creature_timed_anim(ServicesContext& ctx, uint64_t row, const TimedAnim& anim) {
    MobyArray& t = ctx.table;
    const uint8_t s = t[row].anim.current_sequence;
    std::optional<uint8_t> chosen;
    bool only_ended = true;
    if (anim.is_idle(s)) {
        const uint32_t step = anim.countdown_16 ? pvar_countdown_u16(t, row, anim.countdown_offset)
                                                : pvar_countdown_u32(t, row, anim.countdown_offset);
        if (step != 0) {
            const Ps2Float frames = ps2_rand_float(ctx.seed, w(1200.0f), w(2400.0f)) * ctx.game.frame_time_factor;
            const int32_t n = formats::ps2_float_to_int(frames);
            // The width must match the countdown read above. In 16 bits the largest draw, 2400,
            // fits as long as the frame time factor stays below about 27.
            if (anim.countdown_16) pvar_write_u16(t, row, anim.countdown_offset, wrapping_cast<uint16_t>(n));
            else pvar_write_u32(t, row, anim.countdown_offset, wrapping_cast<uint32_t>(n));
            chosen = anim.next_idle();
            only_ended = false;
        }
    }
    if (only_ended && (t[row].anim.advance_flags & 2) != 0) chosen = anim.follow_up(s);
    // Choosing the sequence already playing does nothing, so it is not restarted.
    if (chosen && *chosen != s) moby_play_anim(ctx, row, *chosen, 0, 10);
}

void pvar_bounce_velocity(ServicesContext& ctx, uint64_t row, const CollisionResult& hit, uint16_t class_id) {
    MobyArray& t = ctx.table;
    // Against a moby of the given class there is no reflection: only the vertical speed changes,
    // by a random factor from 0.9 to 1.1.
    if (hit.kind == kHitMoby && t[hit.moby_index].class_id == class_id) {
        const float k = f(ps2_rand_float(ctx.seed, w(0.9f), w(1.1f)));
        set_pvar_f32(t, row, 8, pvar_f32(t, row, 8) * k);
        return;
    }
    const Ps2Vec bounced = reflect_off_plane_ps2(pvar_read_vec4(t, row, 0), hit.normal);
    Vec4 v = vec(bounced);
    for (size_t i = 0; i < 3; ++i) v[i] = finite_or_limit(v[i]);
    // Stored before the slope test, so a bounce off a steep surface keeps its full reflected
    // speed.
    set_pvar_vec(t, row, 0, v);
    const float nx = f(hit.normal.x), ny = f(hit.normal.y), nz = f(hit.normal.z);
    const float ground = host::sqrt_f32(nx * nx + ny * ny);
    // The angle between the normal and straight up: (0, 0, 1) gives 0 and (1, 0, 0) gives a
    // quarter turn. A zero normal counts as level ground.
    const float tilt = ground == 0.0f && nz == 0.0f ? 0.0f : host::atan2_f32(ground, nz);
    const int32_t surface = static_cast<int32_t>(hit.surface_word);
    const bool no_kind = surface < 0 || (surface & 31) == 31;
    // Only surfaces tilted less than 40 degrees (0.6981317 radians) and without a kind go on to
    // the scaling; a NaN tilt leaves here too.
    if (!(tilt < 0.6981317f) || !no_kind) return;
    // A moby throws the creature back faster, anything else halves its speed.
    const float k = hit.kind == kHitMoby ? 1.2f : 0.5f;
    for (size_t i = 0; i < 3; ++i) v[i] = v[i] * k;
    set_pvar_vec(t, row, 0, v);
    // The speed is measured after the halving, so the creature comes to rest on level geometry
    // once its reflected speed was below 0.05.
    if (hit.kind == kHitLevel && host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]) < 0.025f) t[row].state = 1;
}

void moby_reset_at(ServicesContext& ctx, uint64_t parent, uint64_t child, const std::array<float, 4>& at, bool shrink,
                   uint8_t update_distance, int16_t range) {
    MobyArray& t = ctx.table;
    t[parent];
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[child].class_id);
    MobyRecord& m = t[child];
    m.position = point(at[0], at[1], at[2], 0.0f);
    m.state = 0;
    m.scene_state = 0;
    // Without a template the flags and the scale become zero and kept_in_grid stays as it was. The
    // plain assignment drops the old flags before the override bits are added.
    if (tpl) {
        m.flags = tpl->extra_flags;
        if (tpl->colour_flag != 0) m.flags |= moby_flag::kColourOverride;
        if (tpl->width_b != 0) m.flags |= moby_flag::kWidthB;
        m.scale = shrink ? w(f(tpl->scale) * 0.1f) : tpl->scale;
    } else {
        m.flags = 0;
        m.scale = formats::ps2::kZero;
    }
    m.activation_distance = update_distance;
    m.spawn_mark = static_cast<uint16_t>(range);
    m.always_active = 1;
    m.reserved_7f80 = 0x7F80;
    m.applied_sequence = 255;
    m.damage_slot = 255;

    moby_set_anim_frame(ctx, child, 0, 0);
    if (const std::optional<uint64_t> record = capture_record_offset(ctx, child)) {
        pvar_write_u32(t, child, *record + 108, 0);
        pvar_write_u32(t, child, *record + 148, 0);
        pvar_write_u16(t, child, *record + 104, 0);
    }

    const uint16_t own = static_cast<uint16_t>(t[child].reward_pool_size);
    const uint16_t parents = static_cast<uint16_t>(t[parent].reward_pool_size);
    // The child takes at most what the parent has, but at least 1. Own 5 and parent 12 give 5 and
    // 7; own 5 and parent 0 give 1 and, since 0 - 1 is negative, 1 for the parent as well.
    const uint16_t kept = std::max<uint16_t>(std::min(own, parents), 1);
    t[child].reward_pool_size = static_cast<int16_t>(kept);
    const int32_t left = int32_t{parents} - int32_t{kept};
    t[parent].reward_pool_size = static_cast<int16_t>(left < 0 ? 1 : left);

    if (tpl) t[child].kept_in_grid = tpl->kept_in_grid;
    if (ctx.hero_found) {
        t[child].render_word = t[ctx.hero_slot].render_word;
        t[child].colour = t[ctx.hero_slot].colour;
    }
    // Runs after the position, scale, flags and kept_in_grid have their new values, so the refresh
    // works from those and not from the row's previous use.
    moby_refresh_grid(ctx.game, t, ctx.classes, child);

    const PvarOffset header = moby_target_offsets(t, child)[0];
    if (header.present) {
        set_pvar_f32(t, child, header.offset + 48, 0.0f);
        set_pvar_f32(t, child, header.offset + 52, 0.0f);
        // The u16 at +4 is converted to a float, 40 to 40.0. If it is 0, a later
        // creature_jump_start takes its zero branch.
        set_pvar_f32(t, child, header.offset, static_cast<float>(pvar_read_u16(t, child, header.offset + 4)));
    }
}

// The corners come back in the order i, j, k, so swapping two indices reverses the triangle's
// winding; equal indices give a triangle without area.
std::array<std::array<float, 3>, 3> pick_three_corners(uint32_t i, uint32_t j, uint32_t k,
                                                       const std::array<std::array<float, 3>, 4>& points) {
    return {at(points, i), at(points, j), at(points, k)};
}

}  // namespace qz::game
