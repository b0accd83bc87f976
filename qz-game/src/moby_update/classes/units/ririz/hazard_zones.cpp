// The ririz hazard zones, floaters and slider (see hazard_zones.hpp). Plain
// single precision throughout.
#include "qz-game/src/moby_update/classes/units/ririz/hazard_zones.hpp"

#include <array>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace hzp = ririz_hazard_zone_pvar;
namespace flp = ririz_floater_pvar;
namespace slp = ririz_slider_pvar;

float hazard_h(Ps2Float v) { return v.to_host(); }
Ps2Float hazard_f(float v) { return Ps2Float::from_host(v); }

// The hero inside the level cuboid a set's word names (negative: unused).
bool hazard_holds_hero(const ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    // The word is reread as signed, so 0xffffffff becomes -1 and marks an unused entry; 0 is a
    // real cuboid index.
    const int32_t n = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, offset));
    if (n < 0) return false;
    const Ps2Vec& p = ctx.hero.position;
    return point_in_level_cuboid(ctx.game.shared_level_record->shapes, {hazard_h(p.x), hazard_h(p.y), hazard_h(p.z)},
                                 n);
}

// Ends the body's run: the level-flow request and the kind-3 override.
void hazard_end_run(ServicesContext& ctx) {
    // The 10 frames are scaled by the game's frame time factor before they go into the request.
    level_request_3(ctx, wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 10)));
    HeroOverride o;
    o.kind = flow_override::kNoHealth;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
}

// Order matters in this test: the row is checked against the table size before it is used as an
// index, so a stale controlled row reads as not mounted. A mount whose state has reached the
// removed range no longer shields the hero.
bool hazard_hero_mounted(const ServicesContext& ctx) {
    const ControlledMoby& c = ctx.game.controlled;
    return ctx.hero.state == kHazardMountedState && c.flag != 0 && c.class_id == kHazardMountClass &&
           c.row < ctx.table.size() && ctx.table[c.row].state < moby_state::kRemovedStatic;
}

}  // namespace

void ririz_hazard_zone_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // Both sets of 32 four-byte words must fit: the last word read is at 0x80 + 4 * 31 = 252 and
    // ends at byte 256, the minimum block. A shorter block leaves the zone inert.
    if (m.pvars.size() < hzp::kMinBlock) return;
    if (m.state == 0) {
        m.activation_distance = 255;
        m.state = 1;
    }
    // Set-up has just moved state 0 to 1, so the first tick already tests the cuboids. Any other
    // state switches the zone off.
    if (ctx.table[slot].state != 1 || hazard_hero_mounted(ctx)) return;
    // Limits the death fall to one override per tick when the hero stands in several overlapping
    // first-set cuboids. Ending a run has no such limit: two overlapping cuboids send two
    // requests.
    bool death_given = false;
    for (uint64_t k = 0; k < hzp::kSetSize; ++k) {
        if (!hazard_holds_hero(ctx, slot, hzp::kFirstSet + 4 * k)) continue;
        // The body decides the outcome, and this branch comes first, so a hero with a body
        // override is never sent into the death fall by this zone. The state test below keeps a
        // hero who is already falling from being given the state again.
        if (hero_body_override(ctx) != 0) {
            hazard_end_run(ctx);
        } else if (!death_given && ctx.hero.state != kHazardDeathFallState) {
            death_given = true;
            HeroOverride o;
            o.kind = flow_override::kState;
            o.byte_arg = 1;
            o.word_arg = kHazardDeathFallState;
            hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
        }
    }
    // The second set is tested even when the first has acted, and whatever the hero's body, so one
    // tick can give both a death fall and the end of a run.
    for (uint64_t k = 0; k < hzp::kSetSize; ++k)
        if (hazard_holds_hero(ctx, slot, hzp::kSecondSet + 4 * k)) hazard_end_run(ctx);
}

void ririz_floater_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Unlike the zone and the slider, which just return, a floater with too short a block is
    // removed.
    if (t[slot].pvars.size() < flp::kMinBlock) {
        despawn_moby(ctx, slot);
        return;
    }
    MobyRecord& m = t[slot];
    const bool held = ctx.hero.state == kFloaterHoldState;
    if (m.state == 0) {
        // The base height lies at 0x0c, which is also the fourth word of the velocity at 0x00. The
        // w tested in state 2 is therefore this height unless the word has been overwritten since.
        pvar_write_f32(t, slot, flp::kBaseHeight, m.position.z);
        m.spawn_mark = 512;
        m.activation_distance = 255;
        m.state = 1;
    } else if (m.state == 1) {
        const Ps2Float base = pvar_read_word(t, slot, flp::kBaseHeight);
        if (held) {
            m.position.z = base;
        } else {
            const int32_t frame = wrapping_cast<int32_t>(ctx.frame);
            // The phase comes from the shared frame counter, so floaters with the same base bob in
            // step. At frame 150 the angle is a quarter turn and the height is base + 3; at frame
            // 450 it is base - 3. Working from the base each tick keeps errors from adding up.
            const float a = float(frame % 600) / 600.0f * 6.28318f;
            m.position.z = hazard_f(hazard_h(base) + 3.0f * host::sin_f32(a));
        }
    } else if (m.state == 2) {
        Ps2Vec v = pvar_read_vec4(t, slot, flp::kVelocity);
        // The slowed velocity is stored before the move, so it already applies this tick; about 46
        // ticks halve it. With w at 1 or below the velocity stays constant.
        if (hazard_h(v.w) > 1.0f) {
            v.x = hazard_f(hazard_h(v.x) * 0.985f);
            v.y = hazard_f(hazard_h(v.y) * 0.985f);
            v.z = hazard_f(hazard_h(v.z) * 0.985f);
            pvar_write_vec4(t, slot, flp::kVelocity, v);
        }
        const Ps2Vec spin = pvar_read_vec4(t, slot, flp::kSpin);
        const auto add = [](Ps2Vec& a, const Ps2Vec& b) {
            a = {hazard_f(hazard_h(a.x) + hazard_h(b.x)), hazard_f(hazard_h(a.y) + hazard_h(b.y)),
                 hazard_f(hazard_h(a.z) + hazard_h(b.z)), hazard_f(hazard_h(a.w) + hazard_h(b.w))};
        };
        add(m.position, v);
        add(m.rotation, spin);
        // The drift lasts as long as the hold. The first state-2 tick without it still moves the
        // moby and then removes it, so nothing may use the record after this call.
        if (!held) despawn_moby(ctx, slot);
    }
}

void ririz_slider_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < slp::kMinBlock) return;
    MobyRecord& m = t[slot];
    if (m.state == 0) {
        pvar_write_vec4(t, slot, slp::kStart, m.position);
        const float ax = hazard_h(m.matrix[4]), ay = hazard_h(m.matrix[5]), az = hazard_h(m.matrix[6]);
        const float len = host::sqrt_f32(ax * ax + ay * ay + az * az);
        // Dividing by the length makes the travel 11 units whatever the scale of the matrix: an
        // axis of (0, 2, 0) gives s = 5.5 and an end 11 units along y. A zero axis gives s = 0, so
        // the end equals the start.
        const float s = len > 0.0f ? 11.0f / len : 0.0f;
        const Ps2Vec end{hazard_f(hazard_h(m.position.x) + ax * s), hazard_f(hazard_h(m.position.y) + ay * s),
                         hazard_f(hazard_h(m.position.z) + az * s),
                         hazard_f(hazard_h(m.position.w) + hazard_h(m.matrix[7]))};
        pvar_write_vec4(t, slot, slp::kEnd, end);
        m.state = 1;
    } else if (m.state == 2) {
        float progress = hazard_h(pvar_read_word(t, slot, slp::kProgress));
        float speed = hazard_h(pvar_read_word(t, slot, slp::kSpeed));
        const float target = hazard_h(pvar_read_word(t, slot, slp::kTarget));
        // Progress and speed are both updated in place and must both be stored, as the speed
        // carries over to the next tick.
        seek_with_braking(target, 0.0027777778f, 0.0027777778f, 0.33333334f, progress, speed);
        pvar_write_f32(t, slot, slp::kProgress, hazard_f(progress));
        pvar_write_f32(t, slot, slp::kSpeed, hazard_f(speed));
        const Ps2Vec a = pvar_read_vec4(t, slot, slp::kStart), b = pvar_read_vec4(t, slot, slp::kEnd);
        // The lambda copies progress, so it has to be created after the seek. Progress 0 is the
        // start, 1 the end, and 0.25 lies 2.75 units along; values outside 0 to 1 are not clamped
        // and overshoot the ends.
        const auto lerp = [progress](Ps2Float from, Ps2Float to) {
            return hazard_f(hazard_h(from) + (hazard_h(to) - hazard_h(from)) * progress);
        };
        m.position.x = lerp(a.x, b.x);
        m.position.y = lerp(a.y, b.y);
        m.position.z = lerp(a.z, b.z);
        // This is an exact comparison, so the slider stays in state 2 until the seek lands on the
        // target itself. The position has been written by then, so it rests at the target.
        if (progress == target) m.state = 1;
    }
}

}  // namespace qz::game
