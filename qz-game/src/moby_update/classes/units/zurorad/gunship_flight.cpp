// The gunships' flight: the patrol loop with its bombs, the jump onto the
// combat path, the combat path with its hits, broken parts and launched
// drones, and the break-up.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace gfh = creature_host;
namespace gfp = gunship_pvar;
namespace gfb = gunship_bomber_pvar;

constexpr float kGunshipFlightStep = 0.083333336f;  // 1/12 unit a tick along the paths
constexpr float kGunshipLaunchSpeed = 0.16666667f;  // 1/6: launches and broken parts
// Six times the flight step, so a gunship cannot jump over a point without coming within reach of
// it. It turns to the next point up to half a unit early.
constexpr float kGunshipReach = 0.5f;
constexpr float kGunshipPatrolTurn = 9.696274e-05f;  // pi / 32400
constexpr float kGunshipPatrolTurnTop = 0.026179941f;
constexpr float kGunshipEdgeAzimuth = 0.34f;

float gunship_flight_heading(float dy, float dx) {
    return (dx == 0.0f && dy == 0.0f) ? 0.0f : host::atan2_f32(dy, dx);
}

// (x, y, z) brought to length `length`; a zero vector stays zero.
std::array<float, 3> gunship_scaled_to(float x, float y, float z, float length) {
    // For example (3, 4, 0) brought to 1/6 has r = 5 and k = 1/30, giving (0.1, 0.133, 0).
    const float r = host::sqrt_f32((x * x + y * y) + z * z);
    if (r == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = length / r;
    return {x * k, y * k, z * k};
}

// The velocity a detached part flies off with: away from `from`.
gfh::Vec4 gunship_away(const MobyRecord& part, const MobyRecord& from, float speed) {
    // A part standing exactly on the other moby gets no push and simply falls. The fourth lane is
    // the plain difference, not scaled.
    const gfh::Vec4 a = gfh::vec(part.position), b = gfh::vec(from.position);
    const std::array<float, 3> v = gunship_scaled_to(a[0] - b[0], a[1] - b[1], a[2] - b[2], speed);
    return {v[0], v[1], v[2], a[3] - b[3]};
}

// Hands a part over from the gunship to gunship_part_update. State 1 starts its fall, and the
// zeroed part word stops the gunship from pinning it or counting its hits; without that the part
// would be pulled back each tick. The owner and joint words stay as they were.
void gunship_detach(ServicesContext& ctx, uint64_t gunship, uint64_t k, uint64_t part, const gfh::Vec4& velocity) {
    pvar_extend(ctx.table, part, gunship_part_pvar::kBlock);
    gfh::set_pvar_vec(ctx.table, part, gunship_part_pvar::kVelocity, velocity);
    ctx.table[part].state = 1;
    pvar_write_u32(ctx.table, gunship, gfp::kParts + gfp::kPartRecord * k, 0);
}

// One tick toward T: at most 1/12 unit, the fourth lane taken whole.
struct GunshipStep {
    gfh::Vec4 step{};
    bool reached = false;
};

GunshipStep gunship_move_step(MobyRecord& m, const Ps2Vec& target) {
    const gfh::Vec4 p = gfh::vec(m.position), t = gfh::vec(target);
    const float dx = t[0] - p[0], dy = t[1] - p[1], dz = t[2] - p[2];
    const float r = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    std::array<float, 3> d{dx, dy, dz};
    // Within 1/12 of the target the full difference is used, so the gunship lands exactly on it
    // and a zero distance needs no division.
    if (r > kGunshipFlightStep) d = gunship_scaled_to(dx, dy, dz, kGunshipFlightStep);
    GunshipStep s;
    s.step = {d[0], d[1], d[2], t[3] - p[3]};
    // Judged by the distance before the move: from 0.55 away it moves to about 0.47 and is not
    // there yet, and the next tick reports it.
    s.reached = r < kGunshipReach;
    m.position = gfh::point(p[0] + s.step[0], p[1] + s.step[1], p[2] + s.step[2], p[3] + s.step[3]);
    return s;
}

// The flight direction at 1/6, twice the speed along the path. A gunship that did not move gives
// its launch no speed.
gfh::Vec4 gunship_launch_velocity(const GunshipStep& s) {
    const std::array<float, 3> v = gunship_scaled_to(s.step[0], s.step[1], s.step[2], kGunshipLaunchSpeed);
    return {v[0], v[1], v[2], s.step[3]};
}

float gunship_heading_to(const MobyRecord& m, const Ps2Vec& to) {
    return gunship_flight_heading(gfh::f(to.y) - gfh::f(m.position.y), gfh::f(to.x) - gfh::f(m.position.x));
}

float gunship_segment_heading(const Ps2Vec& from, const Ps2Vec& to) {
    return gunship_flight_heading(gfh::f(to.y) - gfh::f(from.y), gfh::f(to.x) - gfh::f(from.x));
}

float gunship_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = gfh::f(a.x) - gfh::f(b.x), dy = gfh::f(a.y) - gfh::f(b.y), dz = gfh::f(a.z) - gfh::f(b.z);
    return host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
}

uint64_t gunship_wrap_index(int64_t i, uint64_t n) {
    // The remainder takes the sign of i, so -1 with n = 5 gives -1 and is lifted to 4. n must not
    // be 0; the path callers return on an empty path first.
    const int64_t m = i % static_cast<int64_t>(n);
    return static_cast<uint64_t>(m < 0 ? m + static_cast<int64_t>(n) : m);
}

// The hits of the tick on the gunship and its attached parts.
struct GunshipHits {
    int32_t severity = 0;
    int32_t kind = -1;
    uint64_t outer = 0;  // the outer part hit (0: none)
};

// Parts are scanned in rising order, so core comes before mid and mid before outer. Any number of
// core hits counts 1, any mid hit raises that to 2, and the first outer hit adds 4 and blocks the
// rest. On class 444, hits on the hull, hub 7 and piece 12 in one tick go 1, 2, 6 with outer = 12.
GunshipHits gunship_scan_hits(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& c) {
    GunshipHits h;
    const DamageTable& damage = ctx.game.damage_table;
    for (uint64_t k = 0; k < c.parts.size(); ++k) {
        const std::optional<uint64_t> p = gunship_part_moby(ctx, gunship, k);
        if (!p) continue;
        MobyRecord& m = ctx.table[*p];
        if (m.damage_slot == 255 || m.damage_slot >= damage.records.size()) continue;
        const DamageRecord& r = damage.records[m.damage_slot];
        // The damage record may belong to another moby by now; then the part's slot number is left
        // alone.
        if (r.target != *p) continue;
        // A hit without this bit is used up but does no damage.
        if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x10000u) == 0) {
            m.damage_slot = 255;
            continue;
        }
        // Passed over without clearing the slot, unlike the hits above and below.
        if (r.source_kind == 2) continue;
        m.damage_slot = 255;
        if (k < c.core_limit) {
            if (h.severity <= 0) h.kind = 1;
            if (h.severity < 2) h.severity = 1;
        } else if (k < c.mid_limit) {
            if (h.severity < 2) h.kind = 1;
            if (h.severity <= 2) h.severity = 2;
        } else if (h.severity < 4) {
            h.severity += 4;
            h.kind = 2;
            h.outer = k;
        }
    }
    return h;
}

// The damage counter with the tick's hits; once it reaches the threshold a
// part breaks (the outer part hit, else a random breakable one) or, none
// being left, the gunship breaks apart. Whether the tick's event is due.
bool gunship_take_damage(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& c, GunshipHits& h) {
    MobyArray& t = ctx.table;
    // One tick adds at most 6, and the thresholds are 8 and 12, so a counter kept below its
    // threshold never reaches it twice in a tick.
    const uint16_t counter = wrapping_cast<uint16_t>(pvar_read_u16(t, gunship, c.damage_offset) + h.severity);
    pvar_write_u16(t, gunship, c.damage_offset, counter);
    const int32_t signed_counter = static_cast<int16_t>(counter);
    if (signed_counter < c.damage_threshold) return true;
    // Matters only if the gunship breaks apart below, since both ways of breaking a part return
    // false and the caller then sends no event.
    if (c.mode == 0) h.kind = 0;
    // The excess carries over: with a threshold of 8, a counter at 7 and a hit of 6 make 13, and 5
    // remain.
    pvar_write_u16(t, gunship, c.damage_offset, wrapping_cast<uint16_t>(signed_counter % c.damage_threshold));
    if (h.outer != 0) {
        gunship_break_part(ctx, gunship, h.outer);
        return false;
    }
    const int32_t s = saturating_cast<int32_t>(rand_float_host(ctx.seed, 0.0f, 23.0f));
    // Starts at a random piece and goes round once. For class 462, s = 13 gives 5 and so part 10,
    // then 11, 12, 5 and onward. As the tries equal the piece count, falling out of the loop means
    // that no piece is left.
    for (int32_t i = 0; i < c.break_tries; ++i) {
        const uint64_t k = c.first_breakable + gunship_wrap_index(int64_t{s} + i, static_cast<uint64_t>(c.breakable_count));
        if (gunship_part_moby(ctx, gunship, k)) {
            gunship_break_part(ctx, gunship, k);
            return false;
        }
    }
    // The break-up itself waits for the next tick; the rest of this combat tick still runs.
    t[gunship].state = gunship_state::kBreakApart;
    return true;
}

// The drone the turret asked for: from the turret part or the gun part,
// climbing away from the target at a random elevation and azimuth.
void gunship_launch_drone(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& c, const GunshipStep& step) {
    MobyArray& t = ctx.table;
    // The request is cleared before the checks, so one with a bad target or no free slot is
    // dropped, not retried.
    t[gunship].scene_state = 0;
    const int32_t target = gfh::pvar_i32(t, gunship, c.target_offset);
    // This word holds a plain slot number, where 0 is a valid target, unlike the slot + 1 of the
    // part records.
    if (target < 0 || static_cast<uint64_t>(target) >= t.size()) return;
    uint64_t muzzle_part = 4;
    // Only class 444 makes this draw, because part 3 is a turret only there.
    if (c.mode == 0) muzzle_part = (rand_field15(rand_next(ctx.seed)) % 255) % 2 == 1 ? 3 : 4;
    const std::optional<uint64_t> muzzle = gunship_part_moby(ctx, gunship, muzzle_part);
    // If the part is gone, the launch starts from the gunship's own position.
    const std::array<float, 4> point = muzzle ? moby_joint_world(ctx, *muzzle, 1) : gfh::vec(t[gunship].position);
    const float elevation = rand_float_host(ctx.seed, 0.17453292f, 0.5235988f);
    const MobyRecord& aim = t[static_cast<uint64_t>(target)];
    // Adding pi turns the heading to the target into the heading away from it; the draw then
    // shifts it by -15 to +45 degrees.
    float azimuth = wrap_angle(gunship_heading_to(t[gunship], aim.position) + creature_pi());
    azimuth = wrap_angle(azimuth + rand_float_host(ctx.seed, -0.2617994f, 0.7853982f));
    // Keeps the azimuth out of the band around 0 by moving it to the nearer edge: 0.1 becomes
    // 0.34, and -0.1 or 0 becomes -0.34.
    if (azimuth > 0.0f && azimuth < kGunshipEdgeAzimuth) azimuth = kGunshipEdgeAzimuth;
    if (azimuth > -kGunshipEdgeAzimuth && azimuth <= 0.0f) azimuth = -kGunshipEdgeAzimuth;
    const GunshipLaunch l =
        gunship_launch_bomber(ctx, elevation, azimuth, point, true, target, gunship_launch_velocity(step));
    if (!l.spawned) return;
    // Replaces the 0.75 scale that gunship_launch_bomber gave it.
    t[l.slot].scale = gfh::w(ctx.classes.template_scale(kGunshipBomberClass) / 5.0f);
    register_attacker(ctx, static_cast<uint64_t>(target), l.slot);
}

// A patrolling gunship's bomb from the gun part, on its timer.
void gunship_drop_bomb(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& c, const GunshipStep& step) {
    MobyArray& t = ctx.table;
    const uint32_t r = c.short_timer != 0 ? pvar_countdown_u16(t, gunship, c.launch_timer_offset)
                                          : pvar_countdown_u32(t, gunship, c.launch_timer_offset);
    if (r == 0) return;
    // The timer is set again before the gun is looked up, so a missing gun or a full table costs
    // this bomb and the next try waits a full interval.
    const int32_t frames = gfh::scaled_frames(ctx, saturating_cast<int32_t>(rand_float_host(ctx.seed, 300.0f, 600.0f)));
    if (c.short_timer != 0)
        pvar_write_u16(t, gunship, c.launch_timer_offset, wrapping_cast<uint16_t>(frames));
    else
        pvar_write_u32(t, gunship, c.launch_timer_offset, wrapping_cast<uint32_t>(frames));
    const std::optional<uint64_t> gun = gunship_part_moby(ctx, gunship, 4);
    if (!gun) return;
    const std::array<float, 4> point = moby_joint_world(ctx, *gun, 1);
    // 15 to 30 degrees below level, in any direction around the gunship.
    const float elevation = rand_float_host(ctx.seed, -0.5235988f, -0.2617994f);
    const float azimuth = ps2_rand_angle(ctx.seed).to_host();
    const GunshipLaunch l =
        gunship_launch_bomber(ctx, elevation, azimuth, point, false, 0, gunship_launch_velocity(step));
    if (!l.spawned) return;
    // The launch left state 1 and a rotation toward the camera; a bomb instead takes state 5 and
    // lies level along the gun's heading.
    t[l.slot].state = 5;
    t[l.slot].rotation.z = t[*gun].rotation.z;
    t[l.slot].rotation.y = gfh::w(0.0f);
}

// Class 462 seen in a scene: moved on to point 15 of its patrol path.
void gunship_scene_jump(ServicesContext& ctx, uint64_t gunship) {
    MobyArray& t = ctx.table;
    const SmallUnitWords& scene = ctx.game.small_units;
    if (ctx.game.flow_mode != 2 || pvar_read_u16(t, gunship, gfp::kSceneJump) == 0 || scene.scene_word == -1 ||
        scene.scene_stage != 0 || scene.scene_frame != 2)
        return;
    const std::vector<Ps2Vec> path = path_points_clone(ctx.game, gfh::pvar_i32(t, gunship, gfp::kPatrolPath));
    // Point 15 is read below, so the path needs at least 16 points.
    if (path.size() <= 15) return;
    t[gunship].position = path[15];
    pvar_write_u32(t, gunship, gfp::kPatrolPoint, 15);
    t[gunship].rotation.z = gfh::w(gunship_segment_heading(path[15], path[11]));
}

}  // namespace

void gunship_enter_combat(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& c) {
    MobyArray& t = ctx.table;
    // Set before the path is read, so this state lasts one tick even when there is no path;
    // gunship_combat then returns early.
    t[gunship].state = gunship_state::kCombat;
    const std::vector<Ps2Vec> path = path_points_clone(ctx.game, gfh::pvar_i32(t, gunship, gfp::kCombatPath));
    if (!path.empty()) {
        t[gunship].position = path[0];
        if (path.size() >= 2) t[gunship].rotation.z = gfh::w(gunship_heading_to(t[gunship], path[1]));
    }
    if (c.mode == 0) t[gunship].rotation.x = gfh::w(0.0f);
    // The gunship has just jumped to another place, so the parts are brought along in the same
    // tick.
    gunship_parts_follow(ctx, gunship, c.parts.size(), c.mode);
}

void gunship_combat(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& c) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec> path = path_points_clone(ctx.game, gfh::pvar_i32(t, gunship, gfp::kCombatPath));
    if (path.empty()) return;
    // Only the low byte counts and it is signed, so 0xFF runs the path backwards and 0 keeps the
    // same target point.
    const int64_t step_by = static_cast<int8_t>(gfh::pvar_u8(t, gunship, gfp::kCombatStep));
    // With 5 points, point 0 and step -1 give 0 - 1 + 5 = 4, the last point.
    const uint64_t next =
        gunship_wrap_index(int64_t{gfh::pvar_i32(t, gunship, gfp::kCombatPoint)} + step_by + static_cast<int64_t>(path.size()),
                           path.size());
    const Ps2Vec& target = path[next];
    moby_turn_damped(ctx, gunship, gunship_heading_to(t[gunship], target), 0.004f, 0.3f, 0.02f, c.turn_speed_offset);
    GunshipStep step;
    // Mode 2 moves before its parts are pinned, so they sit at this tick's position; the other
    // modes move after the pinning below.
    if (c.mode == 2) {
        step = gunship_move_step(t[gunship], target);
        if (step.reached) pvar_write_u32(t, gunship, gfp::kCombatPoint, narrow<uint32_t>(next));
    }
    GunshipHits hits = gunship_scan_hits(ctx, gunship, c);
    // gunship_take_damage has to be the left operand: it must run even on a tick without hits to
    // report, and it can change the kind that is read after it. It also comes before the pinning,
    // so a part broken off now is no longer pulled back.
    if (gunship_take_damage(ctx, gunship, c, hits) && hits.kind >= 0) push_moby_event(ctx, hits.kind, 0, gunship);
    gunship_parts_follow(ctx, gunship, c.parts.size(), c.mode);
    if (c.mode != 2) {
        step = gunship_move_step(t[gunship], target);
        if (step.reached) pvar_write_u32(t, gunship, gfp::kCombatPoint, narrow<uint32_t>(next));
    }
    // Comes last because the launch takes its direction from this tick's step, which modes 0 and 1
    // only know by now.
    if (t[gunship].scene_state != 0) gunship_launch_drone(ctx, gunship, c, step);
}

// Damage is not looked at here: hits are counted only in gunship_combat.
void gunship_patrol(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& c) {
    MobyArray& t = ctx.table;
    // Runs before the patrol point is read, so the same tick already flies on from point 15.
    if (c.mode == 1) gunship_scene_jump(ctx, gunship);
    const std::vector<Ps2Vec> path = path_points_clone(ctx.game, gfh::pvar_i32(t, gunship, gfp::kPatrolPath));
    if (path.empty()) return;
    const int32_t current = gfh::pvar_i32(t, gunship, gfp::kPatrolPoint);
    const uint64_t n = path.size();
    // A stored -1, meaning no point reached yet, wraps to the last point, which makes point 0 the
    // next one.
    const uint64_t at_point = gunship_wrap_index(current, n);
    const uint64_t next = (at_point + 1) % n, after = (at_point + 2) % n;
    if (c.mode != 0) {
        const float a = gunship_segment_heading(path[at_point], path[next]);
        const float b = gunship_segment_heading(path[next], path[after]);
        // A zero segment (two points at one place) leaves the blend at the
        // next segment's heading instead of dividing by zero.
        const float segment = gunship_distance(path[at_point], path[next]);
        // The share of the segment still to fly: about 1 just after a point, which gives this
        // segment's heading, and near 0 at its end, which gives the next one's.
        const float f =
            (current < 0 || segment == 0.0f) ? 0.0f : gunship_distance(t[gunship].position, path[next]) / segment;
        // Wrapping the difference makes the turn go the short way round. With a = 0, b = pi / 2
        // and half the segment left, the heading is pi / 2 - pi / 4 = pi / 4.
        t[gunship].rotation.z = gfh::w(wrap_angle(b + wrap_angle(a - b) * f));
    } else {
        // Class 444 turns with limited acceleration instead; heading and speed are changed through
        // references, and the speed is stored so the turn carries on next tick.
        float heading = gfh::f(t[gunship].rotation.z);
        float speed = gfh::pvar_f32(t, gunship, c.turn_speed_offset);
        angle_seek_accel(gunship_heading_to(t[gunship], path[next]), kGunshipPatrolTurn, kGunshipPatrolTurn,
                         kGunshipPatrolTurnTop, heading, speed);
        t[gunship].rotation.z = gfh::w(heading);
        gfh::set_pvar_f32(t, gunship, c.turn_speed_offset, speed);
    }
    const GunshipStep step = gunship_move_step(t[gunship], path[next]);
    if (step.reached) pvar_write_u32(t, gunship, gfp::kPatrolPoint, narrow<uint32_t>(next));
    gunship_parts_follow(ctx, gunship, c.parts.size(), c.mode);
    // Follows the pinning, so the bomb leaves from where the gun is now.
    gunship_drop_bomb(ctx, gunship, c, step);
}

void gunship_break_apart(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& c) {
    MobyArray& t = ctx.table;
    for (uint64_t k = 1; k < c.parts.size(); ++k) {
        const std::optional<uint64_t> p = gunship_part_moby(ctx, gunship, k);
        if (!p) continue;
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 3.0f, 13.0f, gunship, t[*p].position, -1);
        // Each part flies from the gunship's centre at 1/12, half the speed of a part shot off,
        // and is detached before the gunship goes, as its position is needed here.
        gunship_detach(ctx, gunship, k, *p, gunship_away(t[*p], t[gunship], kGunshipFlightStep));
    }
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 5.0f, 13.0f, gunship, t[gunship].position, -1);
    // Last, because the loop and the explosions above still read the gunship's record.
    despawn_moby(ctx, gunship);
}

void gunship_break_part(ServicesContext& ctx, uint64_t gunship, uint64_t k) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> p = gunship_part_moby(ctx, gunship, k);
    if (!p) return;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 2.0f, 13.0f, gunship, t[*p].position, -1);
    // The part flies away from its owner, so a hub piece leaves outward from its hub and not from
    // the hull.
    const int32_t owner_ref = gfh::pvar_i32(t, gunship, gfp::kParts + gfp::kPartRecord * k + 4);
    uint64_t owner = gunship;
    if (owner_ref > 0 && static_cast<uint64_t>(owner_ref) - 1 < t.size()) owner = static_cast<uint64_t>(owner_ref) - 1;
    gunship_detach(ctx, gunship, k, *p, gunship_away(t[*p], t[owner], kGunshipLaunchSpeed));
}

GunshipLaunch gunship_launch_bomber(ServicesContext& ctx, float elevation, float azimuth,
                                    const std::array<float, 4>& point, bool has_target, int32_t target,
                                    const std::array<float, 4>& velocity) {
    const SlotSpawn s = spawn_moby(ctx, kGunshipBomberClass);
    // A full table is reported through spawned = false, and callers must check it before using the
    // slot, which is 0 then.
    if (!s.taken) return {};
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, gfb::kBlock);
    const float cx = gfh::finite_or_limit(gfh::f(ctx.view_position.x));
    const float cy = gfh::finite_or_limit(gfh::f(ctx.view_position.y));
    const float cz = gfh::finite_or_limit(gfh::f(ctx.view_position.z));
    MobyRecord& m = t[s.slot];
    m.position = gfh::point(point[0], point[1], point[2], point[3]);
    const float dx = cx - point[0], dy = cy - point[1], dz = cz - point[2];
    // The pitch is the negated climb angle: a camera 10 higher and 10 across gives -pi / 4.
    m.rotation.y = gfh::w(-gunship_flight_heading(dz, host::sqrt_f32(dx * dx + dy * dy)));
    m.rotation.z = gfh::w(gunship_flight_heading(dy, dx));
    m.activation_distance = 255;  // the update distance word 511 with the always-active byte
    m.always_active = 1;
    m.state = 1;
    m.spawn_mark = 255;
    m.scale = gfh::w(0.75f * ctx.classes.template_scale(kGunshipBomberClass));
    m.colour[0] = 0x80;
    m.colour[1] = 0x40;
    m.colour[2] = 0x50;
    gfh::set_pvar_f32(t, s.slot, gfb::kElevation, elevation);
    gfh::set_pvar_f32(t, s.slot, gfb::kRadius, 70.0f);
    gfh::set_pvar_f32(t, s.slot, gfb::kAzimuth, azimuth);
    // Stored as slot + 1 so that 0 can mean "no target"; slot 0 becomes 1.
    pvar_write_u32(t, s.slot, gfb::kTarget, has_target ? wrapping_cast<uint32_t>(strict_add(target, int32_t{1})) : 0u);
    gfh::set_pvar_vec(t, s.slot, gfb::kVelocity, velocity);
    // After the position, rotation and scale are set, so that the refresh sees their new values.
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return {true, s.slot};
}

void register_attacker(ServicesContext& ctx, uint64_t target, uint64_t attacker) {
    MobyArray& t = ctx.table;
    if (t[target].pvars.size() < kAttackerBlock) return;
    for (uint64_t i = 0; i < kAttackerSlotCount; ++i) {
        const uint64_t at = kAttackerSlots + 4 * i;
        // The first zero word is taken without looking for the same attacker further on, so
        // registering one twice uses two slots.
        if (pvar_read_u32(t, target, at) != 0) continue;
        pvar_write_u32(t, target, at, narrow<uint32_t>(attacker + 1));
        return;
    }
}

}  // namespace qz::game
