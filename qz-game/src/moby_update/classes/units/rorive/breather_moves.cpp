// The breather's movement inside its territory, its target tests and its
// breath attack (see breather.hpp).
#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/breather.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace brm_ch = creature_host;
namespace brm_pv = breather_pvar;
using BrmVec = std::array<float, 4>;

constexpr float kBrmTwoPi = 6.2831855f;
constexpr float kBrmHalfPi = 1.5707964f;
// The same clearance goes to the waypoint query and to the wall clamp, so a route that is found
// leaves the room the clamp enforces.
constexpr float kBrmRadius = 0.6f;
constexpr float kBrmSlowSpeed = 0.016666668f, kBrmSpeedStep = 0.0016666669f;

BrmVec brm_pos(const MobyArray& t, uint64_t row) { return brm_ch::vec(t[row].position); }
float brm_bearing(const BrmVec& from, const BrmVec& to) { return creature_angle_to(from[0], from[1], to[0], to[1]); }
float brm_heading(const MobyArray& t, uint64_t row) { return brm_ch::f(t[row].rotation.z); }
// |a - b| folded onto the shorter way round.
float brm_turn_gap(float a, float b) {
    // The fold holds for angles less than a full turn apart: 3.0 and -3.0 differ by 6.0, which
    // becomes about 0.283. A wider difference would come out negative and pass any limit.
    float e = brm_ch::abs_by_compare(a - b);
    if (e >= creature_pi()) e = kBrmTwoPi - e;
    return e;
}
uint64_t brm_territory(const MobyArray& t, uint64_t row) {
    const int32_t n = brm_ch::pvar_i32(t, row, brm_pv::kTerritory);
    return n < 0 ? 0 : uint64_t(n);
}
uint64_t brm_graph(const MobyArray& t, uint64_t row) {
    const int32_t n = brm_ch::pvar_i32(t, row, brm_pv::kGraph);
    return n < 0 ? 0 : uint64_t(n);
}
// The stroll walk's and the approach's step along the heading h.
void brm_walk_ahead(ServicesContext& ctx, uint64_t row, float h) {
    std::array<float, 4> made{};
    creature_walk_step(ctx, row, brm_pv::kWalk, 1.0f, {2.0f * host::cos_f32(h), 2.0f * host::sin_f32(h), 0.0f, 0.0f},
                       made);
}
// The position kept 0.6 from the territory's walls; the clamp's report.
RegionPush brm_clamp(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const RegionPush p = region_nearest_edge_point(ctx, kBrmRadius, brm_territory(t, row), brm_pos(t, row));
    // The position changes only when the clamp pushed, but the report goes back either way,
    // because the approach reads its nearest value even without a push.
    if (p.pushed) t[row].position = brm_ch::words(p.point);
    return p;
}
// The moby's frame count, its product with the frame-time factor taken in
// console floats and truncated (NaN 0, overflow saturated).
int32_t brm_frames(ServicesContext& ctx, float low, float high) {
    const Ps2Float d = ps2_rand_float(ctx.seed, Ps2Float::from_host(low), Ps2Float::from_host(high));
    return saturating_cast<int32_t>(formats::ps2_mul(d, ctx.game.frame_time_factor).to_host());
}

}  // namespace

BrmVec breather_target(const MobyArray& table, uint64_t row) {
    const uint32_t link = pvar_read_u32(table, row, brm_pv::kTarget);
    // The link is the row plus one, so 0 must be ruled out before subtracting. The origin returned
    // here looks like a real position, so a caller that acts on the target has to check the link
    // itself.
    if (link == 0 || uint64_t(link) - 1 >= table.size()) return {};
    return brm_pos(table, uint64_t(link) - 1);
}

// Going from the slow 0.016666668 to the full 0.1 takes about 50 calls. The last step lands
// exactly on the wanted speed instead of swinging around it.
void breather_ramp_top_speed(MobyArray& table, uint64_t row, float wanted) {
    const float top = brm_ch::pvar_f32(table, row, brm_pv::kTopSpeed);
    const float d = wanted - top;
    float next = wanted;
    if (d > kBrmSpeedStep) next = top + kBrmSpeedStep;
    else if (d < -kBrmSpeedStep) next = top - kBrmSpeedStep;
    brm_ch::set_pvar_f32(table, row, brm_pv::kTopSpeed, next);
}

void breather_turn_toward(MobyArray& table, uint64_t row, float angle, float acceleration, float top_rate) {
    float heading = brm_heading(table, row);
    float rate = brm_ch::pvar_f32(table, row, brm_pv::kTurnRate);
    // Heading and rate are both updated in place and must both be stored. The rate carries over to
    // the next call, so stroll and approach share one turning momentum even though their limits
    // differ.
    angle_seek_accel(angle, acceleration, acceleration, top_rate, heading, rate);
    table[row].rotation.z = brm_ch::w(heading);
    brm_ch::set_pvar_f32(table, row, brm_pv::kTurnRate, rate);
}

void breather_begin_attack(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend_frames) {
    MobyArray& t = ctx.table;
    t[row].state = breather_state::kWindUp;
    pvar_write_u16(t, row, brm_pv::kWindUp, static_cast<uint16_t>(brm_ch::scaled_frames(ctx, 35)));
    const int32_t b = brm_ch::scaled_frames(ctx, blend_frames);
    // A sequence that is already the target is left running, so a repeated call reloads the
    // countdown without restarting the animation.
    if (t[row].anim.target_sequence != sequence) moby_play_anim(ctx, row, sequence, 0, b);
}

// Without a target the bearing is taken to the origin, so the answer means something only while a
// target is linked. The same goes for the reach test below.
bool breather_facing_target(const MobyArray& table, uint64_t row, float limit) {
    const float bearing = brm_bearing(brm_pos(table, row), breather_target(table, row));
    return limit > brm_turn_gap(brm_heading(table, row), bearing);
}

bool breather_target_in_reach(const MobyArray& table, uint64_t row) {
    return creature_host::flat_gap(brm_pos(table, row), breather_target(table, row)) < 3.0f;
}

void breather_maybe_stroll(ServicesContext& ctx, uint64_t row, uint16_t counter_start, bool only_with_shadow) {
    MobyArray& t = ctx.table;
    uint8_t s = 0;
    if (!only_with_shadow || t[row].always_active != 0) {
        // The remainder runs from 0 to 254 and 127 of those values are odd, so the chance is just
        // under half. A draw of 300 leaves 45 and starts a stroll; 254 does not.
        if (rand_field15(rand_next(ctx.seed)) % 255u % 2u != 0) {
            Ps2Vec d{};
            ps2_rand_direction(ctx.seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(4.0f), d);
            const BrmVec home = brm_ch::pvar_vec(t, row, brm_pv::kHome);
            // The offset is added to home, not to the current position, so repeated strolls cannot
            // drift away. Its z is dropped and the goal keeps home's height.
            brm_ch::set_pvar_vec(t, row, brm_pv::kWalkGoal,
                                 {home[0] + brm_ch::f(d.x), home[1] + brm_ch::f(d.y), home[2], home[3]});
            pvar_write_u16(t, row, brm_pv::kStroll, counter_start);
            // The old state has to be saved before the next line overwrites it.
            t[row].scene_state = t[row].state;
            t[row].state = breather_state::kStroll;
            s = 1;
        }
    }
    const int32_t b = brm_ch::scaled_frames(ctx, 10);
    if (t[row].anim.target_sequence != s) moby_play_anim(ctx, row, s, 0, b);
}

void breather_stroll_walk(ServicesContext& ctx, uint64_t row, const BrmVec& point) {
    MobyArray& t = ctx.table;
    const float bearing = brm_bearing(brm_pos(t, row), point);
    breather_turn_toward(t, row, bearing, kBreatherSlowTurn, kBreatherSlowTop);
    const float h = brm_heading(t, row);
    // The turn comes first and the step only once the point is less than a quarter turn off, so a
    // point behind makes the creature pivot on the spot. The negated test also stops on a NaN.
    if (!(brm_turn_gap(h, bearing) < kBrmHalfPi)) return;
    brm_walk_ahead(ctx, row, h);
    brm_clamp(ctx, row);
}

void breather_approach_step(ServicesContext& ctx, uint64_t row, float detour, const BrmVec& goal) {
    MobyArray& t = ctx.table;
    const uint64_t territory = brm_territory(t, row);
    // Row 5 refreshes on frames 1, 5, 9 and so on. On the other ticks the waypoint stored last is
    // used again.
    if (((ctx.frame ^ row) & 3u) == 0) {
        const uint64_t obstacles[] = {territory};
        const std::optional<RegionPoint> next =
            region_clip_move(ctx, kBrmRadius, obstacles, brm_graph(t, row), brm_pos(t, row), goal);
        // With no route the sight is cleared but the old waypoint stays, and the rest of this tick
        // still walks toward it.
        if (next) brm_ch::set_pvar_vec(t, row, brm_pv::kWalkGoal, *next);
        else pvar_write_u32(t, row, brm_pv::kSight, kNoTarget);
    }
    const BrmVec w = brm_ch::pvar_vec(t, row, brm_pv::kWalkGoal);
    const BrmVec p = brm_pos(t, row);
    const float bearing = brm_bearing(p, w);
    float g = bearing;
    const float h = creature_host::flat_gap(p, w);
    if (detour != 0.0f && h > 5.0f) {
        // The detour is probed before it is used. With the creature at (0,0), the waypoint at
        // (10,0) and a stored detour of 0.2, the angle is 0.3, q is about (9.55, 2.96) and r about
        // (-0.09, 0.59). The heading is offset only if the territory does not block the segment
        // from q to r.
        const float a = wrap_angle(bearing + 1.5f * brm_ch::pvar_f32(t, row, brm_pv::kDetour));
        const float d = creature_host::gap3(p, w);
        const BrmVec q{p[0] + d * host::cos_f32(a), p[1] + d * host::sin_f32(a), p[2], p[3]};
        const float ux = q[0] - w[0], uy = q[1] - w[1], uz = q[2] - w[2];
        const float l = host::sqrt_f32((ux * ux + uy * uy) + uz * uz);
        BrmVec r = p;
        // When q falls on the waypoint the length is 0; r then stays at the creature's position
        // and the division is avoided.
        if (l != 0.0f) r = {p[0] + 0.6f * (ux / l), p[1] + 0.6f * (uy / l), p[2] + 0.6f * (uz / l), p[3]};
        if (!region_segment_blocked(ctx, territory, {q[0], q[1]}, {r[0], r[1]})) g = wrap_angle(g + detour);
    }
    breather_turn_toward(t, row, g, kBreatherFastTurn, kBreatherFastTop);
    const float turned = brm_heading(t, row);
    // Measured after the turn and against the true waypoint, not the detoured angle. Unlike the
    // stroll, a large angle here only slows the walk and does not stop it.
    const float away = brm_ch::abs_by_compare(wrap_angle(turned - brm_bearing(brm_pos(t, row), w)));
    const float wanted = h <= 3.0f || away >= kBrmHalfPi ? kBrmSlowSpeed : kBreatherFullSpeed;
    breather_ramp_top_speed(t, row, wanted);
    brm_walk_ahead(ctx, row, turned);
    // While the pause is nonzero the clamp is skipped. It is set to 5 scaled frames when the
    // nearest value exceeds 2.0; five ticks at full speed cover only 0.5.
    if (pvar_read_u32(t, row, brm_pv::kWallPause) == 0) {
        const RegionPush c = brm_clamp(ctx, row);
        if (c.nearest > 2.0f)
            pvar_write_u32(t, row, brm_pv::kWallPause, static_cast<uint32_t>(brm_ch::scaled_frames(ctx, 5)));
    }
}

void breather_breath_burst(ServicesContext& ctx, uint64_t row) {
    const float h = wrap_angle(brm_heading(ctx.table, row));
    // The factors come to about 0.1 a tick along the heading, shared by all the particles.
    const float vx = host::cos_f32(h) * 6.0f * 0.016666668f, vy = host::sin_f32(h) * 6.0f * 0.016666668f;
    const HostVec4 j = moby_joint_world(ctx, row, 0);
    const auto request = [&](float start, float end, uint32_t first, uint32_t second) {
        std::array<float, 6> r{};
        // Each draw advances the shared seed, so the order of offsets, end velocities and the
        // three frame counts is part of the result. Reordering them would change every later draw.
        for (size_t k = 0; k < 3; ++k) r[k] = ps2_rand_float(ctx.seed, brm_ch::w(-0.065f), brm_ch::w(0.065f)).to_host();
        for (size_t k = 3; k < 6; ++k)
            r[k] = ps2_rand_float(ctx.seed, brm_ch::w(-0.016666668f), brm_ch::w(0.016666668f)).to_host();
        const int32_t f1 = brm_frames(ctx, 5.0f, 10.0f);
        const int32_t f2 = brm_frames(ctx, 10.0f, 12.0f);
        const int32_t f3 = brm_frames(ctx, 60.0f, 72.0f);
        Type02Params q;
        q.position = brm_ch::point(j[0] + r[0], j[1] + r[1], j[2] + r[2], j[3]);
        q.velocity = {brm_ch::w(vx), brm_ch::w(vy), brm_ch::w(0.0f)};
        q.start_size = brm_ch::w(start);
        // The end velocity is purely random, at most about 0.0167 on each axis, so the forward
        // rush gives way to a slight drift.
        q.end_velocity = {brm_ch::w(r[3]), brm_ch::w(r[4]), brm_ch::w(r[5])};
        q.end_size = brm_ch::w(end);
        q.start_colour = first;
        q.end_colour = second;
        q.time_a = f1;
        q.time_b = f2;
        q.time_c = f3;
        q.options = -1;
        spawn_particle_type02(ctx, q);
    };
    // Large particles come first, then as many at a tenth of the size. Swapping the loops would
    // hand them different draws.
    for (int k = 0; k < 30; ++k) request(0.43f, 0.63f, 0x2010c020u, 0x1010c020u);
    for (int k = 0; k < 30; ++k) request(0.043f, 0.063f, 0x8040ff80u, 0x8040ff80u);
}

void breather_strike(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const formats::MobyBindPose* cls = ctx.classes.class_data(kBreatherClass);
    // Without class data the frame test is skipped and the strike goes on to the position tests.
    if (cls != nullptr && anim_frame_of(*cls, t[row].anim) >= 1.5f) return;
    const BrmVec p = brm_pos(t, row), target = breather_target(t, row);
    const float heading = wrap_angle(brm_heading(t, row));
    // The cone is 15 degrees to either side of the heading. As below, the negated comparison makes
    // a NaN a miss.
    if (!(brm_ch::abs_by_compare(wrap_angle(heading - brm_bearing(p, target))) < 0.2617994f)) return;
    if (!(creature_host::flat_gap(p, target) < 3.0f) || !(brm_ch::abs_by_compare(target[2] - p[2]) < 2.0f)) return;
    const uint32_t link = pvar_read_u32(t, row, brm_pv::kTarget);
    // The tests above also run on the origin that stands for no target, so the link must be
    // checked before it is used as a row.
    if (link == 0 || uint64_t(link) - 1 >= t.size()) return;
    const float raw = brm_heading(t, row);
    // Item mode 6 clears the lowest flag bit. The hit point lies 0.75 above the target's position,
    // and the push is a flat unit vector along the heading with a marker bit pattern in its fourth
    // lane.
    attack_submit(ctx, uint64_t(link) - 1, row, brm_ch::w(1.0f), ctx.hero.item_mode == 6 ? 0x10000 : 0x10001,
                  brm_ch::point(target[0], target[1], target[2] + 0.75f, target[3]),
                  {brm_ch::w(host::cos_f32(raw)), brm_ch::w(host::sin_f32(raw)), brm_ch::w(0.0f),
                   Ps2Float::from_bits(kPlanarPushMarker)});
}

}  // namespace qz::game
