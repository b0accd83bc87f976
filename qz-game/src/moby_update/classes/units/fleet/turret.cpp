/*
 * Runs a gun turret as a small state machine and launches parked fighters into the hero's view. An
 * update first settles the pending hit, then runs the handler of whatever state that left, so a
 * killing hit breaks the turret up in the same update. Waiting leads to either shelling or
 * fighting, and both fall back to waiting when their mode ends. Both aim through one routine,
 * which keeps turn rate and barrel pitch in the turret's block between updates, and fire by
 * spawning a shot. Random draws share one seed, so their number and order are part of the
 * behaviour.
 */
#include "qz-game/src/moby_update/classes/units/fleet/turret.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret_shot.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type27.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kFleetFighterClass = 1843;
constexpr float kFleetLaunchPitchLimit = 0.17453292f;

// Puts the fighter 6 units from the view position along the first row of the aim matrix, then 12
// units out on a ring spanned by the other two rows. Word 136 picks the place on the ring in
// quarter turns: 0 gives 45 degrees, about 8.5 units along both rows, and 1 gives 135 degrees.
// Fighters holding different words from 0 to 3 therefore do not land on one another.
void fleet_place_fighter(ServicesContext& ctx, uint64_t m, uint16_t cls, const FighterLaunchAim& aim) {
    MobyArray& t = ctx.table;
    // Grown first, because the code below reads word 136 and writes as far as word 188.
    pvar_extend(t, m, 720);
    float pitch = aim.pitch;
    if (pitch > kFleetLaunchPitchLimit) pitch = kFleetLaunchPitchLimit;
    if (pitch < -kFleetLaunchPitchLimit) pitch = -kFleetLaunchPitchLimit;
    const Ps2Mat4 rows = matrix_from_euler_ps2({hv::word(0.0f), hv::word(pitch), hv::word(aim.yaw)});
    const float theta = wrap_angle(hv::load(pvar_read_word(t, m, 136)) * 1.5707964f + 0.7853982f);
    hv::Vec3 at = hv::add(hv::point(ctx.view_position), hv::scale(hv::point(rows[0]), 6.0f));
    at = hv::add(at, hv::scale(hv::point(rows[2]), 12.0f * host::cos_f32(theta)));
    at = hv::add(at, hv::scale(hv::point(rows[1]), 12.0f * host::sin_f32(theta)));
    t[m].position.x = hv::word(at[0]);
    t[m].position.y = hv::word(at[1]);
    t[m].position.z = hv::word(at[2]);
    pvar_write_f32(t, m, 176, ctx.hero.position.x);
    pvar_write_f32(t, m, 180, ctx.hero.position.y);
    pvar_write_f32(t, m, 184, ctx.hero.position.z);
    pvar_write_f32(t, m, 188, hv::word(0.0f));
    t[m].scene_state = 1;
    t[m].state = 5;
    pvar_write_f32(t, m, 108, hv::word(0.33333334f));
    if (cls != kFleetFighterClass) pvar_write_f32(t, m, 152, hv::word(0.0f));
    pvar_write_f32(t, m, 148, hv::word(5.0f));
    // Woken the fighters' way: its first sequence, back in the grid, shown.
    moby_show_again(ctx, m);
}

}  // namespace

bool fleet_turret_launch_fighter(ServicesContext& ctx, int32_t group, uint16_t cls, const FighterLaunchAim& aim) {
    // Refused before any draw, so a group out of range leaves the random sequence where it was.
    if (group < -128 || group > 127) return false;
    for (const uint64_t m : group_members(ctx, group)) {
        const MobyRecord& r = ctx.table[m];
        if (r.class_id != cls || r.state != 4) continue;
        // The class and state test comes before the draw, so members that cannot launch do not
        // move the seed. The first success ends the walk: with five parked members a call launches
        // about 41 percent of the time.
        if (rand_field15(rand_next(ctx.seed)) % 10 != 0) continue;
        fleet_place_fighter(ctx, m, cls, aim);
        return true;
    }
    // False also covers the case where parked members exist but their draws failed.
    return false;
}


namespace {

namespace ftp = fleet_turret_pvar;
namespace fts = fleet_turret_state;

using FtVec = std::array<float, 4>;

constexpr float kFtPi = 3.1415927f;
constexpr float kFtTwoDegrees = 0.034906585f;
// In radians: the top rate is one degree and the acceleration a 120th of that.
constexpr float kFtTurnAccel = 0.00014544412f, kFtTurnTop = 0.017453294f;
constexpr float kFtWatchReach = 254.0f, kFtTargetRange = 512.0f, kFtBarrelReach = 250.0f;
constexpr uint16_t kFtLaserClass = 1009, kFtMissileClass = 295, kFtShipClass = 1379;
constexpr uint16_t kFtPieceA = 1594, kFtPieceB = 1595;
constexpr uint32_t kFtHeroMounted = 50;
constexpr uint32_t kFtFlashColour = 0x80ff8f6fu;

Ps2Float ft_w(float v) { return Ps2Float::from_host(v); }
Ps2Vec ft_word(const FtVec& v) { return {ft_w(v[0]), ft_w(v[1]), ft_w(v[2]), ft_w(v[3])}; }
FtVec ft_vec(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }
float ft_pf(const MobyArray& t, uint64_t row, uint64_t at) { return pvar_read_word(t, row, at).to_host(); }
int32_t ft_pi(const MobyArray& t, uint64_t row, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, row, at)); }
int32_t ft_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// Size of an angle difference taken the short way round: 3.1 against -3.1 differs by 6.2, which
// folds to about 0.08. The difference must stay within one full turn, since a larger one would
// come out negative and pass the less-than tests of the callers.
float ft_fold(float d) {
    const float a = d < 0.0f ? -d : d;
    return a >= kFtPi ? 6.2831855f - a : a;
}
// A zero vector counts as angle 0, which covers a target straight above or at the joint itself.
float ft_angle(float y, float x) { return x == 0.0f && y == 0.0f ? 0.0f : host::atan2_f32(y, x); }
FtVec ft_sub(const FtVec& a, const FtVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
float ft_len3(const FtVec& d) { return host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }
bool ft_live(const MobyArray& t, uint64_t row) { return row < t.size() && t[row].state < moby_state::kRemovedStatic; }

// The hero flies the ship: the ship's status names a live class-1379 moby
// and he is held mounted.
bool ft_hero_flies(const ServicesContext& ctx) {
    const ShipStatus& s = ctx.game.ship_status;
    // The row is checked before its class is read below, and the class test then rejects a slot
    // that holds some other moby.
    if (s.active != 1 || !ft_live(ctx.table, s.ship_row)) return false;
    return ctx.table[s.ship_row].class_id == kFtShipClass && ctx.hero.state == kFtHeroMounted;
}

// Null stands for no target: a negative index or no level record. Callers must test it before
// reading a row.
const formats::LevelShape* ft_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
// Reads four words in a row from the shape. Offsets 0, 16 and 32 give the three axis rows and 48
// the centre.
FtVec ft_shape_row(const formats::LevelShape& box, size_t at) {
    FtVec v{};
    for (size_t k = 0; k < 4; ++k) v[k] = Ps2Float{box.u32(at + 4 * k)}.to_host();
    return v;
}

// The filter turns a refused hit into no hit before the reaction code sees it. Damage counts only
// when the response is not 1 and the turret is not already destroyed, so it cannot be destroyed
// twice.
void ft_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, row, fleet_turret_hit_filter(ctx, creature_hit_record(ctx, row)), ftp::kHealth, 0, 4);
    if (r.response != 1 && t[row].state != fts::kDestroyed) {
        // Reaching exactly zero destroys as well. From 15, hits of 6 leave 9, then 3, then -3.
        const float health = ft_pf(t, row, ftp::kHealth) - r.damage.to_host();
        pvar_write_f32(t, row, ftp::kHealth, ft_w(health));
        if (health <= 0.0f) {
            t[row].state = fts::kDestroyed;
            t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x1000u);
        }
        pvar_write_u8(t, row, ftp::kFlashValue, 240);
        (void)creature_flash_start(ctx, row, ftp::kFlash);
    }
    // Reset whether or not the hit counted, so a refused hit is not left standing in the slot.
    t[row].damage_slot = 255;
    // Outside the branch on purpose of duration: a flash started by an earlier hit has to keep
    // running through updates without one.
    creature_flash_tick(ctx, row, ftp::kFlash);
}

// The live class-1843 members of the escort group spread evenly over the
// escort path.
void ft_spread_escort(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t g = std::bit_cast<int16_t>(pvar_read_u16(t, row, ftp::kEscortGroup));
    if (g < 0 || g > 127) return;
    // Collected first, because the spacing depends on how many members qualify.
    std::vector<uint64_t> kept;
    for (const uint64_t m : group_members(ctx, g))
        if (ft_live(t, m) && t[m].class_id == kFleetFighterClass) kept.push_back(m);
    // Also keeps the division for the step below from dividing by zero.
    if (kept.empty()) return;
    const int32_t path = ft_pi(t, row, ftp::kEscortPath);
    // An index outside the path table is treated like a path with no points.
    const bool has_path = path >= 0 && static_cast<uint64_t>(path) < ctx.game.path_table.size();
    const int64_t n = has_path ? static_cast<int64_t>(ctx.game.path_table[static_cast<uint64_t>(path)].size()) : 0;
    // Whole division: 10 points and 4 fighters give a step of 2 and places 0, 2, 4 and 6. With
    // fewer points than fighters the step is 0 and they all start on point 0.
    const int64_t step = n / static_cast<int64_t>(kept.size());
    for (uint64_t j = 0; j < kept.size(); ++j) {
        const uint64_t m = kept[j];
        const int64_t i = static_cast<int64_t>(j) * step;
        // Without points the fighters go to the world origin, and the remainder by n is not taken.
        if (n == 0) {
            t[m].position = {};
        } else {
            const int64_t k = ((i % n) + n) % n;
            t[m].position = at(ctx.game.path_table[static_cast<uint64_t>(path)], static_cast<uint64_t>(k));
        }
        pvar_extend(t, m, 720);
        // The fighter is given the index of the point it was put on together with its path, so its
        // place and its path words agree. The path number is stored even if it names no path.
        pvar_write_u32(t, m, 100, wrapping_cast<uint32_t>(i));
        pvar_write_u32(t, m, 96, wrapping_cast<uint32_t>(path));
        pvar_write_f32(t, m, 104, ft_w(0.0f));
    }
}

// Runs once, since it leaves the setup state at its start. Hits are not taken until the next
// update, by which time the health is filled in.
void ft_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = fts::kWatch;
    pvar_write_u16(t, row, ftp::kHitGuard, 15);
    pvar_write_f32(t, row, ftp::kHealth, ft_w(15.0f));
    ft_spread_escort(ctx, row);
    // Comes last, so the escort is spread even when the turret itself goes away at once.
    if (level_request_pending(ctx, t[row].respawn_group)) despawn_moby(ctx, row);
}

// The sight line from F (10 above the turret) 90 percent of the way to the
// cuboid's centre, raised 0.5 at its end, is clear.
bool ft_sees_cuboid(ServicesContext& ctx, uint64_t row, const FtVec& c) {
    // The line starts at the raised point, so its end height is measured from there: a turret at
    // height 0 and a centre at 100 give a start of 10 and an end of 10 + 81 + 0.5 = 91.5. Whatever
    // stands in the last tenth of the way does not block the view.
    FtVec f = ft_vec(ctx.table[row].position);
    f[2] += 10.0f;
    const FtVec to{f[0] + 0.9f * (c[0] - f[0]), f[1] + 0.9f * (c[1] - f[1]), f[2] + 0.9f * (c[2] - f[2]) + 0.5f, f[3]};
    return collision_segment_query(ctx, ft_word(f), ft_word(to), 2, 1, row).kind == kHitNone;
}

// The hero's mode chooses the branch: in mode 0 only combat can follow, otherwise only shelling.
void ft_watch(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (ctx.hero.alternate_mode == 0) {
        if (!ft_hero_flies(ctx)) return;
        const float dx = ctx.hero.position.x.to_host() - t[row].position.x.to_host();
        const float dy = ctx.hero.position.y.to_host() - t[row].position.y.to_host();
        // The distance ignores height, so a ship right overhead counts as near. It is tested only
        // on entry: combat goes on at longer distances until the hero stops flying.
        if (host::sqrt_f32(dx * dx + dy * dy) < kFtWatchReach) t[row].state = fts::kCombat;
        return;
    }
    const formats::LevelShape* box = ft_cuboid(ctx, ft_pi(t, row, ftp::kCuboid));
    // A missing cuboid or a blocked line leaves the state alone, and the test is repeated next
    // update. Shelling does not test the line again.
    if (box != nullptr && ft_sees_cuboid(ctx, row, ft_shape_row(*box, 48))) t[row].state = fts::kAmbient;
}

void ft_ambient(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // There is no return here, so this update still aims and may fire; waiting takes over on the
    // next one.
    if (ctx.hero.alternate_mode == 0) t[row].state = fts::kWatch;
    const FtVec j0 = moby_joint_world(ctx, row, 0), j1 = moby_joint_world(ctx, row, 1);
    const formats::LevelShape* box = ft_cuboid(ctx, ft_pi(t, row, ftp::kCuboid));
    if (box == nullptr) return;
    const FtVec c = ft_shape_row(*box, 48);
    FtVec a = c;
    for (size_t axis = 0; axis < 3; ++axis) {
        // One draw per axis scales that whole axis row, added to the centre. A row of (20, 0, 0)
        // with a draw of 0.25 moves the point 5 along x. As draws run from 0 to 1, the point moves
        // only toward the positive end of an axis.
        const float r = ps2_rand_float(ctx.seed, ft_w(0.0f), ft_w(1.0f)).to_host();
        const FtVec row_k = ft_shape_row(*box, 16 * axis);
        for (size_t k = 0; k < 3; ++k) a[k] += r * row_k[k];
    }
    FtVec to_a = ft_sub(a, j0);
    to_a[3] = -j0[3];
    const float e = fleet_turret_aim(ctx, row, ft_word(to_a));
    if (!(e < kFtTwoDegrees)) return;
    // Kept at 1 or more because it divides the frame number. With a period of 90 and a stored
    // phase of 30 the turret may fire at frames 30, 120 and 210; a phase outside 0 to 89 would not
    // match. Combat counts the same word down, so a turret that has fought returns with whatever
    // phase that left.
    const int64_t period = std::max(ft_frames(ctx, 90), 1);
    if (int64_t{ft_pi(t, row, ftp::kFireTiming)} != static_cast<int64_t>(ctx.frame % static_cast<uint64_t>(period))) return;
    // The aim result covers only the barrel's pitch, so the heading is tested here, and against
    // the centre rather than the random point.
    const float bearing = ft_angle(c[1] - t[row].position.y.to_host(), c[0] - t[row].position.x.to_host());
    if (!(ft_fold(t[row].rotation.z.to_host() - bearing) < kFtTwoDegrees)) return;
    const float len = ft_len3(to_a);
    // One unit from the second joint toward the swaying point; with no length it stays at the
    // joint.
    FtVec flash{j1[0], j1[1], j1[2], j1[3] - j0[3]};
    if (len != 0.0f)
        for (size_t k = 0; k < 3; ++k) flash[k] += to_a[k] / len;
    fleet_turret_muzzle_flash(ctx, ft_word(flash));
    (void)push_moby_event(ctx, 0, 0, row);
    fleet_turret_fire(ctx, row, ft_word(j1), ft_word({c[0], c[1], c[2], 0.0f}));
}

void ft_combat(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!ft_hero_flies(ctx)) {
        t[row].state = fts::kWatch;
        return;
    }
    const FtVec j0 = moby_joint_world(ctx, row, 0), j1 = moby_joint_world(ctx, row, 1);
    TargetPick pick;
    creature_find_target(pick, ctx, row, kFtTargetRange, {}, 0, -1);
    const FtVec target = pick.found != 0 ? ft_vec(pick.position) : FtVec{};
    const float e = fleet_turret_aim(ctx, row, ft_word(ft_sub(target, j0)));
    // The countdown is the right-hand side of the test, so it runs only in updates where the
    // barrel's pitch is within two degrees.
    if (e < kFtTwoDegrees && pvar_countdown_u32(t, row, ftp::kFireTiming) != 0) {
        const float bearing = ft_angle(target[1] - t[row].position.y.to_host(), target[0] - t[row].position.x.to_host());
        if (ft_fold(t[row].rotation.z.to_host() - bearing) < kFtTwoDegrees &&
            collision_segment_query(ctx, ft_word(j1), ft_word(target), 2, 1, ctx.game.ship_status.ship_row).kind ==
                kHitNone) {
            // The shot is sent 250 units on from the second joint along the line from the first,
            // not at the target itself. Joints at (0, 0, 0) and (0, 3, 4) give length 5 and an end
            // point of (0, 153, 204).
            const FtVec d = ft_sub(j1, j0);
            const float len = ft_len3(d);
            FtVec p{j1[0], j1[1], j1[2], d[3] + j1[3]};
            if (len != 0.0f)
                for (size_t k = 0; k < 3; ++k) p[k] += d[k] * kFtBarrelReach / len;
            fleet_turret_muzzle_flash(ctx, ft_word(j1));
            // Halved after scaling, in whole frames: 90 gives 45 and 75 gives 37. It is reloaded
            // only when a shot is fired.
            pvar_write_u32(t, row, ftp::kFireTiming, wrapping_cast<uint32_t>(ft_frames(ctx, 90) / 2));
            (void)push_moby_event(ctx, 0, 0, row);
            fleet_turret_fire(ctx, row, ft_word(j1), ft_word(p));
        }
    }
    const uint32_t group = pvar_read_u32(t, row, ftp::kFighterGroup);
    if (group == 0) return;
    // Drawn whether or not the turret fired, but not without a group. The launch then draws again
    // for its members, so five parked fighters yield one launch in about 1,220 updates.
    if (rand_field15(rand_next(ctx.seed)) % 500 != 0) return;
    // No aim of the hero's yet: the fighters are placed level ahead.
    (void)fleet_turret_launch_fighter(ctx, wrapping_cast<int32_t>(group), kFleetFighterClass, FighterLaunchAim{});
}

// The pieces and the explosion take their place from the turret's record, so the turret is removed
// last.
void ft_destroyed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (const uint16_t c : {kFtPieceA, kFtPieceB}) {
        Ps2Vec velocity{}, spin{};
        (void)spawn_moby_spread(ctx, row, c, t[row].position, t[row].rotation, 0, 0, velocity, spin, {});
    }
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 10.0f, 13.0f, row, t[row].position, -1);
    despawn_moby(ctx, row);
}

}  // namespace

DamageRecord fleet_turret_hit_filter(const ServicesContext& ctx, DamageRecord record) {
    const uint64_t kind = record.source_kind;
    bool taken = false;
    if (kind == 0) {
        taken = (record.marker & 1u) == 0;
    } else if (kind != kNoHitKind) {
        // The range test must stay first, as it keeps the class tests from reading past the table.
        taken = record.source >= ctx.table.size() || ctx.table[record.source].class_id == kFtLaserClass ||
                ctx.table[record.source].class_id == kFtMissileClass;
    }
    if (!taken) record.source_kind = kNoHitKind;
    return record;
}

// Both turns are steps, so a caller has to aim again each update until the error is small. The
// turn rate is read from the block and written back, which lets the turret speed up over several
// updates.
float fleet_turret_aim(ServicesContext& ctx, uint64_t row, const Ps2Vec& direction) {
    MobyArray& t = ctx.table;
    const float x = direction.x.to_host(), y = direction.y.to_host(), z = direction.z.to_host();
    float heading = t[row].rotation.z.to_host();
    float rate = ft_pf(t, row, ftp::kTurnRate);
    (void)angle_seek_accel(ft_angle(y, x), kFtTurnAccel, kFtTurnAccel, kFtTurnTop, heading, rate);
    t[row].rotation.z = ft_w(heading);
    pvar_write_f32(t, row, ftp::kTurnRate, ft_w(rate));
    // Up is negative: a direction of (3, 4, 5) has 5 in the plane and 5 in height, giving about
    // -0.785.
    const float pitch = -ft_angle(z, host::sqrt_f32(x * x + y * y));
    pvar_write_f32(t, row, ftp::kBarrelTarget, ft_w(pitch));
    joint_manip_update(ctx, row, row, ftp::kBarrel, 0, ft_w(0.02f), ft_w(0.3f));
    // Added, not subtracted, because the current pitch is held with the opposite sign to the
    // target: -0.50 wanted and 0.48 held leave 0.02. The heading error is not part of the result.
    return ft_fold(pitch + ft_pf(t, row, ftp::kBarrelPitch));
}

void fleet_turret_muzzle_flash(ServicesContext& ctx, const Ps2Vec& point) {
    // Counted before the spawn is tried, so the count rises even when no particle appears.
    particle_type_count(ctx.game, 27);
    if (ctx.particles == nullptr) {
        (void)rand_next(ctx.seed);
        return;
    }
    const auto [ok, slot] = particle_type27_spawn(*ctx.particles, ctx.seed, ft_w(1260000.0f), point, {}, kFtFlashColour, 3);
    if (!ok) {
        particle_spawn_failed(ctx.game);
        return;
    }
    at(ctx.particles->particles, slot).set_u8(9, 116);
}

void fleet_turret_fire(ServicesContext& ctx, uint64_t row, const Ps2Vec& muzzle, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    const SlotSpawn s = spawn_moby(ctx, kFleetTurretShotClass);
    if (!s.taken) return;
    namespace ftsp = fleet_turret_shot_pvar;
    MobyRecord& m = t[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.state = fleet_turret_shot_state::kFlying;
    m.render_word = t[row].render_word;
    m.colour = t[row].colour;
    m.position = muzzle;
    pvar_extend(t, s.slot, ftsp::kBlock);
    // The velocity set below has length 1 to match, so a shot covers one unit per update.
    pvar_write_f32(t, s.slot, ftsp::kSpeed, ft_w(1.0f));
    pvar_write_vec4(t, s.slot, ftsp::kTarget, target);
    pvar_write_u32(t, s.slot, ftsp::kLife, wrapping_cast<uint32_t>(ft_frames(ctx, 600)));
    // Stored as row plus one so that 0 can mean no owner: row 41 is kept as 42.
    pvar_write_u32(t, s.slot, ftsp::kOwner, narrow<uint32_t>(row + 1));
    const FtVec d = ft_sub(ft_vec(target), ft_vec(muzzle));
    const float len = ft_len3(d);
    // If muzzle and target coincide the direction stays zero instead of being divided by a zero
    // length.
    FtVec v{0.0f, 0.0f, 0.0f, d[3]};
    if (len != 0.0f)
        for (size_t k = 0; k < 3; ++k) v[k] = d[k] / len;
    pvar_write_vec4(t, s.slot, ftsp::kVelocity, ft_word(v));
    // The shot's steering compares its target with this heading and does not change it in flight.
    t[s.slot].rotation.z = ft_w(ft_angle(d[1], d[0]));
    t[s.slot].rotation.y = ft_w(-ft_angle(d[2], host::sqrt_f32(d[0] * d[0] + d[1] * d[1])));
}

void fleet_turret_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, ftp::kBlock);
    // In setup the health has not been written yet, so a hit could not be judged.
    if (t[row].state != fts::kSetup) ft_hits(ctx, row);
    switch (t[row].state) {
        case fts::kSetup: ft_setup(ctx, row); return;
        case fts::kWatch: ft_watch(ctx, row); return;
        case fts::kAmbient: ft_ambient(ctx, row); return;
        case fts::kCombat: ft_combat(ctx, row); return;
        case fts::kDestroyed: ft_destroyed(ctx, row); return;
        default: return;
    }
}

}  // namespace qz::game
