/*
 * Runs a six-state cycle that empties the listed table rows and later fills them again. State 0
 * despawns the children but leaves their indices in the private block, because the release step
 * rebuilds the records in those same rows. From state 1 on, the target search runs before the
 * state's own step and leaves its range, position and code in the private block, where state 1
 * reads them. States 2 to 4 open, release and close. State 5 has no step of its own, so the cycle
 * does not start again.
 */
#include "qz-game/src/moby_update/classes/units/rerer/hatchery.hpp"

#include <cmath>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type28.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rhp = rerer_hatchery_pvar;
using host_words::f;
using host_words::h;

// Cleared from the moby's flags in state 4, while the hatchery closes.
constexpr uint16_t kRererHatcheryOpenFlag = 0x1000;
constexpr uint32_t kRererHatcheryNoTarget = 2;
constexpr int32_t kRererHatcheryBlend = 2;
constexpr int32_t kRererHatcheryReleaseGap = 40;
constexpr int32_t kRererHatcheryAlertTicks = 180;
constexpr int kRererHatcheryPuffs = 14;

int32_t rerer_hatchery_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void rerer_hatchery_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}
// Scales a tick count to the frame rate and keeps the low 16 bits, because the timers it fills are
// u16 fields.
uint16_t rerer_hatchery_frames(const ServicesContext& ctx, int32_t n) {
    return static_cast<uint16_t>(
        wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, n)) & 0xFFFFu);
}

// The moby row child k names, when k is one of the twelve and the entry
// names a slot of the table.
std::optional<uint64_t> rerer_hatchery_child(const MobyArray& t, uint64_t slot, int32_t k) {
    // The upper bound matters to the release step, whose counter reaches twelve after the last
    // child.
    if (k < 0 || uint64_t(k) >= rhp::kChildCount) return std::nullopt;
    const int32_t index = rerer_hatchery_i32(t, slot, rhp::kChildren + 4 * uint64_t(k));
    if (index < 0 || uint64_t(index) >= t.size()) return std::nullopt;
    return uint64_t(index);
}

// The offset of the moby's target header: flag 0x20, a block of at least 4
// bytes whose first word is not negative and leaves 32 bytes from it.
std::optional<uint64_t> rerer_hatchery_target_header(const MobyRecord& m) {
    if ((m.flags & moby_flag::kTarget) == 0 || m.pvars.size() < 4) return std::nullopt;
    // The offset is stored little-endian and read as signed, so a value with the top bit set is
    // refused below.
    const int32_t o = wrapping_cast<int32_t>(uint32_t{m.pvars[0]} | uint32_t{m.pvars[1]} << 8 |
                                             uint32_t{m.pvars[2]} << 16 | uint32_t{m.pvars[3]} << 24);
    if (o < 0 || uint64_t(o) + 32 > m.pvars.size()) return std::nullopt;
    return uint64_t(o);
}

// Refreshes the alert timer, the range and the target fields. A request that arrives during an
// alert restarts the timer at its full length.
void rerer_hatchery_find_target(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (const uint32_t request = pvar_read_u32(t, slot, rhp::kAlertRequest); request != 0) {
        pvar_write_u16(t, slot, rhp::kAlertTimer, rerer_hatchery_frames(ctx, kRererHatcheryAlertTicks));
        pvar_write_u32(t, slot, rhp::kAlertRequest, 0);
    }
    float range = h(pvar_read_word(t, slot, rhp::kRange));
    const uint16_t alert = pvar_read_u16(t, slot, rhp::kAlertTimer);
    // The timer is loaded above and counted down in the same call. Unscaled, 180 gives 179 widened
    // ticks; the tick that finds 1 sets 0 and uses the plain range.
    if (alert > 1) {
        pvar_write_u16(t, slot, rhp::kAlertTimer, static_cast<uint16_t>(alert - 1));
        range = range + 5.0f;
    } else {
        pvar_write_u16(t, slot, rhp::kAlertTimer, 0);
    }
    pvar_write_f32(t, slot, rhp::kCurrentRange, f(range));
    TargetPick pick;
    creature_find_target(pick, ctx, slot, range, {}, 0, -1);
    pvar_write_vec4(t, slot, rhp::kTargetPosition, pick.position);
    // Stored as index + 1 so that 0 can mean no target while row 0 stays usable.
    pvar_write_u32(t, slot, rhp::kTarget, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    uint32_t code = pick.mode;
    // A target more than 3.0 above or below is coded as no target, yet its index and position stay
    // stored. State 1 therefore has to test the code and not the index.
    if (code != kRererHatcheryNoTarget && std::abs(h(t[slot].position.z) - h(pick.position.z)) > 3.0f)
        code = kRererHatcheryNoTarget;
    pvar_write_u32(t, slot, rhp::kTargetCode, code);
    // Without a pick the hero's row and position fill the fields. The code written above is left
    // as it is, so this alone does not open the hatchery.
    if (pvar_read_u32(t, slot, rhp::kTarget) == 0) {
        pvar_write_u32(t, slot, rhp::kTarget, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
        pvar_write_vec4(t, slot, rhp::kTargetPosition, ctx.hero.position);
    }
}

// Goes through the whole list and skips entries that name no row or a moby already removed. The
// release step differs: it stops at the first such gap in the list.
void rerer_hatchery_hold_back(ServicesContext& ctx, uint64_t slot) {
    for (int32_t k = 0; k < int32_t(rhp::kChildCount); ++k) {
        const std::optional<uint64_t> child = rerer_hatchery_child(ctx.table, slot, k);
        if (child && ctx.table[*child].state < moby_state::kRemovedStatic) despawn_moby(ctx, *child);
    }
    ctx.table[slot].state = 1;
}

// Rebuilds the child's record in row c from its class template, then restarts the release timer.
// Without a template the flags, scale and grid byte are zero.
void rerer_hatchery_release(ServicesContext& ctx, uint64_t slot, uint64_t c) {
    MobyArray& t = ctx.table;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[c].class_id);
    uint16_t flags = 0;
    Ps2Float scale{};
    uint8_t grid = 0;
    if (tpl) {
        flags = tpl->extra_flags;
        if (tpl->colour_flag != 0) flags |= moby_flag::kColourOverride;
        if (tpl->width_b != 0) flags |= moby_flag::kWidthB;
        scale = tpl->scale;
        grid = tpl->kept_in_grid;
    }
    // A copy, used both for the child's position and for the puffs. The child starts 0.35 lower
    // than the puffs.
    const Ps2Vec home = t[slot].position;
    {
        MobyRecord& m = t[c];
        m.position = home;
        m.position.z = f(h(home.z) - 0.35f);
        // State 0 makes the child's own update begin from its first state.
        m.state = 0;
        m.scene_state = 0;
        m.flags = flags;
        m.scale = scale;
        m.damage_slot = 255;
        m.always_active = 1;
        m.kept_in_grid = grid;
        m.reserved_7f80 = 0x7F80;
        m.spawn_mark = 255;
        m.render_word = t[slot].render_word;
        m.colour = t[slot].colour;
        m.free_since = 0;
    }
    // Comes after the position and the grid byte are written, so the refresh works from the new
    // values.
    moby_refresh_grid(ctx.game, t, ctx.classes, c);
    t[c].reserved_pair = {1, slot};
    for (int k = 0; k < kRererHatcheryPuffs; ++k)
        rerer_hatchery_particle(ctx, ps2_rand_float(ctx.seed, f(0.05f), f(0.083333336f)), home);
    // Turns the 16-bit integer at offset 4 of the target header into the float at offset 0. A
    // child without a valid header is left alone.
    if (const std::optional<uint64_t> o = rerer_hatchery_target_header(t[c]); o && t[c].pvars.size() >= *o + 8)
        pvar_write_f32(t, c, *o, f(static_cast<float>(pvar_read_u16(t, c, *o + 4))));
    // Flips between 0 and 1 with each release; a value other than 0 goes back to 0.
    t[slot].scene_state = t[slot].scene_state == 0 ? 1 : 0;
    pvar_write_u16(t, slot, rhp::kReleaseTimer, rerer_hatchery_frames(ctx, kRererHatcheryReleaseGap));
}

// Counts the gap down and releases on the tick that finds 0 or 1. Unscaled, a timer of 40 takes 39
// ticks to reach 1, so releases are 40 ticks apart.
void rerer_hatchery_releasing(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint16_t timer = pvar_read_u16(t, slot, rhp::kReleaseTimer);
    if (timer > 1) {
        pvar_write_u16(t, slot, rhp::kReleaseTimer, static_cast<uint16_t>(timer - 1));
    } else {
        pvar_write_u16(t, slot, rhp::kReleaseTimer, 0);
        const int32_t g = rerer_hatchery_i32(t, slot, rhp::kReleased);
        if (const std::optional<uint64_t> c = rerer_hatchery_child(t, slot, g)) rerer_hatchery_release(ctx, slot, *c);
        // The counter moves on even when the entry named no row, so a bad entry cannot hold the
        // state here.
        rerer_hatchery_put_i32(t, slot, rhp::kReleased, strict_add(g, int32_t{1}));
    }
    const int32_t next = rerer_hatchery_i32(t, slot, rhp::kReleased);
    // Tested on countdown ticks too, and right after a release, so closing starts on the tick
    // after the last child. The list ends at its first gap: with entries 5, 9, -1, 7 the rows 5
    // and 9 come out and 7 does not.
    if (next == int32_t(rhp::kChildCount) || !rerer_hatchery_child(t, slot, next)) t[slot].state = 4;
}

}  // namespace

std::pair<bool, uint32_t> rerer_hatchery_particle(ServicesContext& ctx, Ps2Float speed, const Ps2Vec& point) {
    particle_type_count(ctx.game, 28);
    // The type count above is raised even when there is no particle system; the pool size then
    // stands in for a slot.
    if (ctx.particles == nullptr) return {false, kParticlePoolSize};
    const std::pair<bool, uint32_t> made = particle_type28_spawn(*ctx.particles, ctx.seed, speed, point, {});
    if (!made.first) particle_spawn_failed(ctx.game);
    return made;
}

void rerer_hatchery_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The fields read below reach up to byte 256, so a shorter block is left untouched.
    if (t[slot].pvars.size() < rhp::kBlock) return;
    // Runs during opening, releasing and closing as well, so an alert keeps counting down there.
    if (t[slot].state != 0) rerer_hatchery_find_target(ctx, slot);
    switch (t[slot].state) {
        case 0: rerer_hatchery_hold_back(ctx, slot); return;
        case 1: {
            if (pvar_read_u32(t, slot, rhp::kTargetCode) == kRererHatcheryNoTarget) return;
            const Ps2Vec target = pvar_read_vec4(t, slot, rhp::kTargetPosition);
            const float dx = h(target.x) - h(t[slot].position.x), dy = h(target.y) - h(t[slot].position.y);
            // Distance is level only, since height was judged by the search. With range 10 and an
            // alert the limit is 15: an offset of (9, 12) is exactly 15 and does not open it.
            if (host::sqrt_f32(dx * dx + dy * dy) < h(pvar_read_word(t, slot, rhp::kCurrentRange))) t[slot].state = 2;
            return;
        }
        case 2:
            play_anim_if_new_scaled(ctx, slot, 1, kRererHatcheryBlend);
            // The flag is read after sequence 1 has been requested; once it is set, sequence 2 and
            // the release state follow together.
            if (moby_anim_flag1(t, slot) != 0) {
                play_anim_if_new_scaled(ctx, slot, 2, kRererHatcheryBlend);
                t[slot].state = 3;
            }
            return;
        case 3: rerer_hatchery_releasing(ctx, slot); return;
        case 4:
            // Repeated on each tick of this state, which is harmless because clearing a clear bit
            // changes nothing.
            t[slot].flags = static_cast<uint16_t>(t[slot].flags & ~kRererHatcheryOpenFlag);
            play_anim_if_new_scaled(ctx, slot, 3, kRererHatcheryBlend);
            if (moby_anim_flag1(t, slot) != 0) {
                play_anim_if_new_scaled(ctx, slot, 0, kRererHatcheryBlend);
                t[slot].state = 5;
            }
            return;
        default: return;
    }
}

}  // namespace qz::game
