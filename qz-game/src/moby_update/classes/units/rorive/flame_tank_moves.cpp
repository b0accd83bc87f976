// The flame tank's path step, reach test, turret step and flames.
#include <algorithm>
#include <numbers>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/flame_tank.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ftm = creature_host;
namespace ftp = flame_tank_pvar;

// Moves the tank one step along its path, tests whether the hero can be flamed, turns turret and
// gun, and spawns the flames. Apart from the angle and path helpers, the functions work on the
// tank's pvar block, which carries their results from call to call: the heading that
// flame_tank_aim_turret leaves in kYaw is the one flame_tank_emit_flames throws along. The random
// draws come from ctx.seed, so their number and order are part of the behaviour.
constexpr float kFlameTankPi = std::numbers::pi_v<float>;
constexpr float kFlameTankTurretStep = 0.02617994f;  // 1.5 degrees
constexpr float kFlameTankSixtieth = 0.016666668f;
constexpr float kFlameTankDegree = 0.017453292f;

// The path's points when p names a path with points.
const PathPoints* flame_tank_path(const ServicesContext& ctx, int32_t p) {
    // Null covers a negative index, an index past the table and an empty path, so callers can take
    // a remainder by the size and use front() and back() without further checks.
    if (p < 0 || static_cast<uint64_t>(p) >= ctx.game.path_table.size()) return nullptr;
    const PathPoints& points = qz::at(ctx.game.path_table, static_cast<size_t>(p));
    return points.empty() ? nullptr : &points;
}

float flame_tank_ground_distance(float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    return host::sqrt_f32(dx * dx + dy * dy);
}

float flame_tank_turn(float angle, float target) {
    // The difference is wrapped before it is clamped, so the turn goes the short way round. From
    // 3.1 toward -3.1 the raw difference of -6.2 wraps to about 0.083, and the step is +0.026
    // across pi instead of a long way back.
    const float e = std::clamp(flame_tank_wrap(target - angle), -kFlameTankTurretStep, kFlameTankTurretStep);
    return flame_tank_wrap(angle + e);
}

float flame_tank_draw(ServicesContext& ctx, float a, float b) {
    return ftm::f(ps2_rand_float(ctx.seed, ftm::w(a), ftm::w(b)));
}

int32_t flame_tank_phase(const ServicesContext& ctx, Ps2Float frames) {
    return ps2_float_to_int(formats::ps2_mul(frames, ctx.game.frame_time_factor));
}

// The nozzle moved by three drawn offsets in [-r, r], its fourth lane kept.
Ps2Vec flame_tank_jitter(ServicesContext& ctx, const HostVec4& n, float r) {
    // Three separate statements fix the order of the draws as x, y, z. Inside one argument list
    // the order of evaluation would be unspecified and the seed could be used up differently.
    const float x = n[0] + flame_tank_draw(ctx, -r, r);
    const float y = n[1] + flame_tank_draw(ctx, -r, r);
    const float z = n[2] + flame_tank_draw(ctx, -r, r);
    return ftm::point(x, y, z, n[3]);
}

}  // namespace

float flame_tank_wrap(float a) {
    // One turn at most is taken off, so the result is in range only for input within [-3 pi, 3
    // pi): 4.0 gives -2.283, but 10.0 gives 3.717, still above pi.
    if (!(a < kFlameTankPi)) return (a + -kFlameTankPi) + -kFlameTankPi;
    if (a < -kFlameTankPi) return (a + kFlameTankPi) + kFlameTankPi;
    return a;
}

void flame_tank_follow_path(ServicesContext& ctx, uint64_t tank) {
    MobyArray& t = ctx.table;
    const PathPoints* points = flame_tank_path(ctx, ftm::pvar_i32(t, tank, ftp::kPath));
    if (points == nullptr) return;
    const int64_t n = static_cast<int64_t>(points->size());
    const int64_t i = pvar_read_u32(t, tank, ftp::kPoint);
    const int64_t d = static_cast<int8_t>(ftm::pvar_u8(t, tank, ftp::kDirection));
    // Adding n keeps a step back from point 0 positive: with n = 5, i = 0 and d = -1 the target is
    // 4, and from point 4 with d = +1 it is 10 % 5 = 0. The check below catches a direction byte
    // so negative that the remainder is negative too.
    int64_t target = (n + i + d) % n;
    if (target < 0) target += n;
    const ftm::Vec4 goal = ftm::vec(qz::at(*points, static_cast<size_t>(target)));
    std::array<float, 4> made{};
    creature_goto_point(ctx, tank, ftp::kMotion, goal, made);
    ftm::set_pvar_vec(t, tank, ftp::kVelocity, made);
    const ftm::Vec4 p = ftm::vec(t[tank].position);
    // Height is left out, so a point above or below the tank counts as reached. The position is
    // read after creature_goto_point, and until it lies closer than 1.0 the stored point stays and
    // the next call heads for the same target.
    if (!(flame_tank_ground_distance(p[0], p[1], goal[0], goal[1]) < 1.0f)) return;
    // The end that matters is the one in the direction of travel: point 0 going backward,
    // otherwise the last point.
    const int64_t end = d < 0 ? 0 : n - 1;
    if (target == end) {
        // Ends further apart than 5.0 make the path open, and the tank drives back the way it
        // came. With closer ends the direction stays, and the remainder above carries the target
        // from the last point on to point 0, so the path is driven as a loop.
        const ftm::Vec4 first = ftm::vec(points->front()), last = ftm::vec(points->back());
        const float dx = last[0] - first[0], dy = last[1] - first[1], dz = last[2] - first[2];
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) > 5.0f)
            pvar_write_u8(t, tank, ftp::kDirection, wrapping_cast<uint8_t>(static_cast<int8_t>(-d)));
    }
    pvar_write_u32(t, tank, ftp::kPoint, static_cast<uint32_t>(target));
}

bool flame_tank_point_in_zone(const ServicesContext& ctx, int32_t path, float x, float y) {
    const PathPoints* points = flame_tank_path(ctx, path);
    // A missing or empty path holds no point.
    if (points == nullptr) return false;
    bool inside = false;
    const size_t n = points->size();
    for (size_t k = 0; k < n; ++k) {
        const ftm::Vec4 a = ftm::vec(qz::at(*points, k));
        const ftm::Vec4 b = ftm::vec(qz::at(*points, (k + 1) % n));
        const float x1 = a[0], y1 = a[1], x2 = b[0], y2 = b[1];
        // An edge takes in its upper end but not its lower one, so a corner where the outline
        // passes through this height is counted once. Level edges are skipped, which also keeps y2
        // - y1 from being zero in the division below.
        if (!((y1 < y && y <= y2) || (y2 < y && y <= y1))) continue;
        // Counts the edges crossed on the side of smaller x. In the square from (0,0) to (4,4) the
        // point (2,1) lies right of the edge at x = 0 but not of the one at x = 4: one crossing,
        // so inside.
        if (x > x1 + (x2 - x1) * (y - y1) / (y2 - y1)) inside = !inside;
    }
    return inside;
}

bool flame_tank_hero_in_reach(ServicesContext& ctx, uint64_t tank, bool inclusive) {
    const MobyArray& t = ctx.table;
    const ftm::Vec4 p = ftm::vec(t[tank].position);
    const ftm::Vec4 h = ftm::vec(ctx.hero.position);
    const float d = flame_tank_ground_distance(p[0], p[1], h[0], h[1]);
    const float range = ftm::pvar_f32(t, tank, ftp::kRange);
    // With a range of 12 and a distance of exactly 12, only a call with inclusive set goes on.
    if (!(d < range || (inclusive && d == range))) return false;
    if (!(ftm::abs_by_compare(p[2] - h[2]) < 4.0f)) return false;
    const int32_t zone = ftm::pvar_i32(t, tank, ftp::kZone);
    // The zone limits where the hero stands, not where the tank is. A zone index other than -1
    // that names no usable path puts him out of reach everywhere.
    if (zone != -1 && !flame_tank_point_in_zone(ctx, zone, h[0], h[1])) return false;
    // The sight line starts 3.0 above the tank's position and ends at the hero's head point; a hit
    // of whatever kind blocks it. It comes last, so the query is made only when the arithmetic
    // tests have passed.
    const CollisionResult sight = collision_segment_query(ctx, ftm::point(p[0], p[1], p[2] + 3.0f, p[3]),
                                                          ctx.hero.head_point, 2, 1, tank);
    return sight.kind == kHitNone;
}

void flame_tank_aim_turret(ServicesContext& ctx, uint64_t tank, float yaw, float pitch) {
    MobyArray& t = ctx.table;
    const float y = flame_tank_turn(ftm::pvar_f32(t, tank, ftp::kYaw), yaw);
    const float g = flame_tank_turn(ftm::pvar_f32(t, tank, ftp::kPitch), pitch);
    ftm::set_pvar_f32(t, tank, ftp::kYaw, y);
    ftm::set_pvar_f32(t, tank, ftp::kPitch, g);
    moby_set_joint_axis_rotation(ctx, tank, tank, ftp::kGunManip, g, 1);
    // kYaw is a world heading while the joint turns relative to the body, so the body's own
    // rotation is taken off: heading 1.5 on a body at 1.0 turns the joint by 0.5. The turret thus
    // keeps its heading while the tank turns beneath it.
    moby_set_joint_axis_rotation(ctx, tank, tank, ftp::kTurretManip, flame_tank_wrap(y - ftm::f(t[tank].rotation.z)),
                                 2);
}

std::pair<bool, uint32_t> flame_tank_emit_flame(ServicesContext& ctx, const Ps2Vec& position,
                                                const std::array<float, 4>& vector_a,
                                                const std::array<float, 4>& vector_b, uint32_t colour_a,
                                                uint32_t colour_b) {
    // The three phase lengths are drawn before the spawn is tried, so a flame that fails to spawn
    // uses up the same draws as one that succeeds.
    const Ps2Float p1 = ps2_rand_float(ctx.seed, ftm::w(20.0f), ftm::w(40.0f));
    const Ps2Float p2 = ps2_rand_float(ctx.seed, ftm::w(15.0f), ftm::w(18.0f));
    const Ps2Float p3 = ps2_rand_float(ctx.seed, ftm::w(40.0f), ftm::w(48.0f));
    Type02Params r;
    r.position = position;
    r.velocity = {ftm::w(vector_a[0]), ftm::w(vector_a[1]), ftm::w(vector_a[2])};
    // The fourth lane of each vector is not a velocity but the particle's size, at the start for
    // vector_a and at the end for vector_b.
    r.start_size = ftm::w(vector_a[3]);
    r.end_velocity = {ftm::w(vector_b[0]), ftm::w(vector_b[1]), ftm::w(vector_b[2])};
    r.end_size = ftm::w(vector_b[3]);
    r.start_colour = colour_a;
    r.end_colour = colour_b;
    r.time_a = flame_tank_phase(ctx, p1);
    r.time_b = flame_tank_phase(ctx, p2);
    r.time_c = flame_tank_phase(ctx, p3);
    r.options = -1;
    return spawn_particle_type02_indexed(ctx, r);
}

void flame_tank_emit_flames(ServicesContext& ctx, uint64_t tank) {
    MobyArray& t = ctx.table;
    const HostVec4 nozzle = moby_joint_world(ctx, tank, 2);
    const float yaw = ftm::pvar_f32(t, tank, ftp::kYaw);
    // The flames leave along the turret's heading at 8.0 / 60, about 0.133.
    const float fx = host::cos_f32(yaw) * 8.0f * kFlameTankSixtieth;
    const float fy = host::sin_f32(yaw) * 8.0f * kFlameTankSixtieth;
    // The first pair are the large flames, growing from 0.75 to 1.5. Their end velocity points up
    // to 90 degrees to either side of the heading, which spreads them out.
    for (int k = 0; k < 2; ++k) {
        const Ps2Vec at = flame_tank_jitter(ctx, nozzle, 0.065f);
        const float vz = flame_tank_draw(ctx, -0.015f, -0.0183333f);
        const float a = flame_tank_wrap(yaw + flame_tank_draw(ctx, -90.0f, 90.0f) * kFlameTankDegree);
        const float r = flame_tank_draw(ctx, 0.03f, 0.0366667f);
        const auto [spawned, index] =
            flame_tank_emit_flame(ctx, at, {fx, fy, vz, 0.75f},
                                  {host::cos_f32(a) * kFlameTankSixtieth, host::sin_f32(a) * kFlameTankSixtieth, r, 1.5f},
                                  0x30108010u, 0x10108010u);
        // Both flames of the pair are spawned on every call; only the first one, on frames 0, 8,
        // 16 and so on, goes on to be recorded.
        if (k != 0 || (ctx.frame & 7u) != 0 || !spawned) continue;
        for (uint64_t s = 0; s < ftp::kFlameSlots; ++s) {
            // The first empty slot takes the index plus one, because 0 marks an empty slot while
            // pool index 0 is a real particle. When all eight slots are taken the flame burns
            // untracked.
            if (pvar_read_u32(t, tank, ftp::kFlames + 4 * s) != 0) continue;
            pvar_write_u32(t, tank, ftp::kFlames + 4 * s, index + 1u);
            break;
        }
    }
    for (int k = 0; k < 2; ++k) {
        const Ps2Vec at = flame_tank_jitter(ctx, nozzle, 0.2f);
        // The second pair are small flames of constant size 0.1, thrown within 10 degrees of the
        // heading and starting from a wider spread around the nozzle. They are never recorded in
        // the slots.
        const float b = flame_tank_wrap(yaw + flame_tank_draw(ctx, -10.0f, 10.0f) * kFlameTankDegree);
        const float vz = flame_tank_draw(ctx, -0.0116667f, -0.025f);
        const float c = flame_tank_wrap(yaw + flame_tank_draw(ctx, -90.0f, 90.0f) * kFlameTankDegree);
        const float r = flame_tank_draw(ctx, 0.0233333f, 0.05f);
        flame_tank_emit_flame(ctx, at, {host::cos_f32(b) * 8.0f * kFlameTankSixtieth,
                                        host::sin_f32(b) * 8.0f * kFlameTankSixtieth, vz, 0.1f},
                              {host::cos_f32(c) * kFlameTankSixtieth, host::sin_f32(c) * kFlameTankSixtieth, r, 0.1f},
                              0x8010ff10u, 0x8010ff10u);
    }
}

}  // namespace qz::game
