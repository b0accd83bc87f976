// The level-18 patrol tank (see tank.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vtp = vuduza_tank_pvar;
namespace vtst = vuduza_tank_state;
namespace vtch = creature_host;

// Speeds are in units a frame: 1/15 when the hull faces its waypoint, 1/60 while it still has to
// turn.
constexpr float kVtHullFast = 0.06666667f, kVtHullSlow = 0.016666668f;
constexpr float kVtHullCone = 0.2617994f;  // 15 degrees
// Radians: the hull's turning speed changes by 0.05 degrees a frame up to 6 degrees, the turret's
// by 0.2 up to 9.
constexpr float kVtHullTurnRate = 0.00087266474f, kVtHullTurnTop = 0.10471976f;
constexpr float kVtTurretRate = 0.003490659f, kVtTurretTop = 0.15707964f;
// 1/3600 a frame, so going from the slow hull speed to the fast one takes about 180 frames.
constexpr float kVtSpeedStep = 0.0002777778f;
// The phase moves 6 degrees a frame, one full swing in 60 frames, and shifts the aim by at most 5
// degrees to either side.
constexpr float kVtWobbleStep = 0.10471976f, kVtWobbleReach = 0.08726646f;
// Pitch is negative for a target above, so these limits let the barrels rise 45 degrees and dip
// 20.
constexpr float kVtPitchDown = -0.7853982f, kVtPitchUp = 0.34906584f;
constexpr float kVtHeroNear = 10.0f, kVtTargetRange = 30.0f;
constexpr float kVtEngageTop = 30.0f, kVtEngageStep = 0.1f;
constexpr float kVtHealth = 6.0f;
// No blast, only debris.
constexpr ExplosionRecord kVtWreckBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 20, 8, 20, 0, -1, 1};
// A class listed twice or three times is spawned that often.
constexpr std::array<uint16_t, 9> kVtWreckPieces = {1792, 1793, 1794, 1796, 1790, 1790, 1791, 1791, 1791};

// A zero offset gives heading 0 without asking the arctangent.
float vt_heading_to(float dy, float dx) { return dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx); }

// Height is left out, so a target far above or below still counts as near.
float vt_flat_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = vtch::f(b.x) - vtch::f(a.x), dy = vtch::f(b.y) - vtch::f(a.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Track fields hold row + 1. An empty field of 0 wraps to 0xffffffff and fails the size check, as
// does a row past the table; a stored 13 gives row 12. Go through this before touching a track.
std::optional<uint64_t> vt_track(const MobyArray& t, uint64_t row, uint64_t at) {
    const uint64_t n = uint64_t{wrapping_sub(pvar_read_u32(t, row, at), 1u)};
    if (n >= t.size()) return std::nullopt;
    return n;
}

bool vt_hero_near(const ServicesContext& ctx, uint64_t row) {
    return ctx.hero_found && vt_flat_distance(ctx.table[row].position, ctx.table[ctx.hero_slot].position) <= kVtHeroNear;
}

// This frame's hit: the damage record the slot names when it is the tank's
// own and of a kind the tank takes; any other slot is let go.
DamageRecord vt_hit_of(ServicesContext& ctx, uint64_t row) {
    // The record is returned by value, so the caller can clear the slot afterwards and still use
    // the hit.
    const DamageTable& table = ctx.game.damage_table;
    const uint8_t slot = ctx.table[row].damage_slot;
    DamageRecord none;
    none.source_kind = kNoHitKind;
    // The target check matters as much as the range check: a slot number can be in range and name
    // a record that belongs to another moby.
    if (slot >= table.records.size() || table.records[slot].target != row) {
        ctx.table[row].damage_slot = 255;
        return none;
    }
    const DamageRecord& r = table.records[slot];
    // One of the four mask bits is enough for the hit to count.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x330000u) == 0) {
        ctx.table[row].damage_slot = 255;
        return none;
    }
    return r;
}

// The blast, the pieces and the track lookup all read the tank's own row, so they come before its
// despawn. The caller must not touch the row after this returns.
void vt_destroy(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const vtch::Vec4 p = vtch::vec(t[row].position);
    explode_at(ctx, kVtWreckBlast, row, vtch::point(p[0], p[1], p[2] + 1.0f, p[3]), 0);
    for (const uint16_t c : kVtWreckPieces) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, row, c, t[row].position, t[row].rotation, 0, 0, velocity, spin, {});
    }
    moby_on_destroyed(ctx, row, 0, -1);
    // Both track rows are read while the block is still there, because the tank is despawned first
    // and its tracks after it.
    const std::optional<uint64_t> a = vt_track(t, row, vtp::kTrackA), b = vt_track(t, row, vtp::kTrackB);
    despawn_moby(ctx, row);
    if (a) despawn_moby(ctx, *a);
    if (b) despawn_moby(ctx, *b);
}

// The target of the frame: the finder's (range 30), the hero in its place
// when he is within 10, lost beyond 30.
void vt_find_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    TargetPick pick;
    creature_find_target(pick, ctx, row, kVtTargetRange, {}, 0, -1);
    Ps2Vec point = pick.position;
    uint32_t mode = pick.mode;
    // Stored as row + 1, so that 0 can mean that no moby was found.
    uint32_t moby = pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u;
    // A finder result of no target stands even with the hero close by; his nearness only replaces
    // a target that was already picked.
    if (mode != target_mode::kNone) {
        if (vt_hero_near(ctx, row)) {
            point = t[ctx.hero_slot].position;
            moby = narrow<uint32_t>(ctx.hero_slot + 1);
        } else if (pick.found != 0 && vt_flat_distance(t[row].position, pick.position) > kVtTargetRange) {
            mode = target_mode::kNone;
        }
    }
    pvar_write_vec4(t, row, vtp::kTargetPoint, point);
    pvar_write_u32(t, row, vtp::kTargetMoby, moby);
    pvar_write_u32(t, row, vtp::kTargetMode, mode);
}

// The stored yaw is a heading in the world, not relative to the hull. It chases the wanted angle
// with a limited acceleration, and only the last step turns it into a joint rotation. Shots take
// their direction from the same two angles, so they leave where the turret points and not where
// the target is.
void vt_aim_turret(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float heading = vtch::f(t[row].rotation.z);
    // Without a target the turret swings back to the hull's heading and levels out.
    float want_yaw = heading, want_pitch = 0.0f;
    if (pvar_read_u32(t, row, vtp::kTargetMode) != target_mode::kNone) {
        const vtch::Vec4 p = vtch::vec(t[row].position), q = vtch::pvar_vec(t, row, vtp::kTargetPoint);
        const float dx = q[0] - p[0], dy = q[1] - p[1];
        want_yaw = wrap_angle(vt_heading_to(dy, dx) +
                              host::sin_f32(vtch::pvar_f32(t, row, vtp::kWobble)) * kVtWobbleReach);
        // Measured from a point 3 above the tank's position. A target 13 higher and 10 away on the
        // ground gives atan2(10, 10), a pitch of -45 degrees, which is just the upper limit of the
        // barrels.
        const float pitch = -vt_heading_to(q[2] - p[2] - 3.0f, host::sqrt_f32(dx * dx + dy * dy));
        want_pitch = pitch < kVtPitchDown ? kVtPitchDown : (pitch > kVtPitchUp ? kVtPitchUp : pitch);
    }
    float yaw = vtch::pvar_f32(t, row, vtp::kYaw), yaw_speed = vtch::pvar_f32(t, row, vtp::kYawSpeed);
    angle_seek_accel(want_yaw, kVtTurretRate, kVtTurretRate, kVtTurretTop, yaw, yaw_speed);
    vtch::set_pvar_f32(t, row, vtp::kYaw, yaw);
    vtch::set_pvar_f32(t, row, vtp::kYawSpeed, yaw_speed);
    float pitch = vtch::pvar_f32(t, row, vtp::kPitch), pitch_speed = vtch::pvar_f32(t, row, vtp::kPitchSpeed);
    angle_seek_accel(want_pitch, kVtTurretRate, kVtTurretRate, kVtTurretTop, pitch, pitch_speed);
    vtch::set_pvar_f32(t, row, vtp::kPitch, pitch);
    vtch::set_pvar_f32(t, row, vtp::kPitchSpeed, pitch_speed);
    // The hull's heading is taken off, since the joint turns with the hull: a yaw of 120 degrees
    // on a hull at 90 turns the joint by 30. The wrap keeps the difference short across the half
    // turn.
    const Ps2Vec q = tank_turret_rotation(pitch, wrap_angle(yaw - heading));
    joint_manip_store(ctx, row, row, vtp::kTurretManip, {q.x.bits, q.y.bits, q.z.bits, q.w.bits});
}

void vt_spawn_tracks(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (const uint64_t at : {vtp::kTrackA, vtp::kTrackB}) {
        // A track that is already there is kept, so only an empty field gets a spawn.
        if (vt_track(t, row, at)) continue;
        const SlotSpawn s = spawn_moby(ctx, kVuduzaTankTrackClass);
        // With no free slot the field stays without a track, and the tank runs on: driving and
        // destruction skip a track that vt_track does not find.
        if (!s.taken) continue;
        MobyRecord& m = t[s.slot];
        m.activation_distance = 64;  // the 16-bit word 320 with the visible byte
        m.always_active = 1;
        m.spawn_mark = 64;
        // Both tracks share class, place and colours; this flag is the one thing set differently
        // between them.
        m.flags = at == vtp::kTrackA ? 0x4000u : 0x8000u;
        // The tracks take the hero's render word and colour as they are at the spawn; without a
        // hero they get a plain grey.
        if (ctx.hero_found) {
            m.render_word = t[ctx.hero_slot].render_word;
            m.colour = t[ctx.hero_slot].colour;
        } else {
            m.render_word = 0;
            m.colour = {0x40, 0x40, 0x40, 0x40};
        }
        m.position = t[row].position;
        m.kept_in_grid = 0;
        moby_play_anim(ctx, s.slot, 0, 0, 0);
        moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
        pvar_write_u32(t, row, at, narrow<uint32_t>(s.slot + 1));
    }
}

// Runs for one frame, since it ends by setting the patrol state. Health gets its first value here,
// which is why the update takes no damage in the start state.
void vt_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    joint_manip_install(ctx, row, 0, row, vtp::kTurretManip);
    pvar_write_u8(t, row, vtp::kReactWeight, 3);
    pvar_write_u16(t, row, vtp::kReactCount, 6);
    vtch::set_pvar_f32(t, row, vtp::kHealth, kVtHealth);
    pvar_write_u32(t, row, vtp::kStartFrames, wrapping_cast<uint32_t>(vtch::scaled_frames(ctx, 240)));
    pvar_write_u32(t, row, vtp::kWaypoint, 0);
    vt_spawn_tracks(ctx, row);
    play_anim_if_new_scaled(ctx, row, 1, 10);
    t[row].state = vtst::kPatrol;
}

// A shell from the barrel of this animation frame along the turret.
void vt_shoot(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[row].class_id);
    // The shot of frame 4 leaves joint 1 and that of frame 10 joint 2; frame 7 splits the two.
    // Without class data joint 1 is used.
    const uint32_t joint = cls != nullptr && anim_frame_of(*cls, t[row].anim) >= 7.0f ? 2 : 1;
    const HostVec4 muzzle = moby_joint_world(ctx, row, joint);
    const float yaw = vtch::pvar_f32(t, row, vtp::kYaw), pitch = vtch::pvar_f32(t, row, vtp::kPitch);
    const float cp = host::cos_f32(pitch);
    // The direction has length 1, so the shell flies 1/3 unit a frame whatever the pitch; over 240
    // frames that makes 80 units. The minus on the sine turns a negative pitch into a rise.
    const Ps2Vec v = vtch::point(host::cos_f32(yaw) * cp / 3.0f, host::sin_f32(yaw) * cp / 3.0f,
                                 -host::sin_f32(pitch) / 3.0f, 0.0f);
    push_moby_event(ctx, 0, 0, row);
    const Ps2Vec at = vtch::point(muzzle[0], muzzle[1], muzzle[2], muzzle[3]);
    spawn_particle_type44_burst(ctx, row, {at.x, at.y, at.z}, Type44BurstOffset{});
    // Whether the shell homes is settled here, once, by the hero's distance at the moment of
    // firing.
    vuduza_tank_fire(ctx, row, at, v, vt_hero_near(ctx, row) ? 1 : 0);
}

// The tank goes on driving along its path while it fights.
void vt_engage(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_tank_drive(ctx, row);
    const float e = vtch::pvar_f32(t, row, vtp::kEngagement);
    // Closes in on 30 by 0.1 a frame, so a fight that starts at 10 gets there in about 200 frames.
    // The last step snaps to the value, which keeps it from swinging around 30.
    vtch::set_pvar_f32(t, row, vtp::kEngagement,
                       vtch::abs_by_compare(kVtEngageTop - e) <= kVtEngageStep ? kVtEngageTop
                       : e < kVtEngageTop                                     ? e + kVtEngageStep
                                                                              : e - kVtEngageStep);
    vtch::set_pvar_f32(t, row, vtp::kWobble, wrap_angle(vtch::pvar_f32(t, row, vtp::kWobble) + kVtWobbleStep));
    if (anim_frame_reached(ctx, row, 4.0f) || anim_frame_reached(ctx, row, 10.0f)) vt_shoot(ctx, row);
    // Looked at after the shot, so a barrel due on this frame still fires when the target has just
    // been lost.
    if (pvar_read_u32(t, row, vtp::kTargetMode) == target_mode::kNone) {
        play_anim_if_new_scaled(ctx, row, 1, 20);
        t[row].state = vtst::kPatrol;
    }
}

}  // namespace

// Turns the hull, adjusts its speed, moves it, picks a new waypoint if it has arrived, then sets
// the tracks on it. Patrol and engagement both use it. On an empty path it returns before the
// tracks are touched.
void vuduza_tank_drive(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec> points = path_points_clone(ctx.game, vtch::pvar_i32(t, row, vtp::kPath));
    // An empty path leaves the hull standing as a missing one does.
    if (points.empty()) return;
    const int64_t n = static_cast<int64_t>(points.size());
    // The double remainder brings a negative or too large waypoint into the path: with 4 points,
    // -1 becomes 3 and 6 becomes 2.
    const int64_t i = ((int64_t{vtch::pvar_i32(t, row, vtp::kWaypoint)} % n) + n) % n;
    const vtch::Vec4 goal = vtch::vec(points[static_cast<size_t>(i)]);
    const vtch::Vec4 at = vtch::vec(t[row].position);
    const float want = vt_heading_to(goal[1] - at[1], goal[0] - at[0]);
    float heading = vtch::f(t[row].rotation.z), turn = vtch::pvar_f32(t, row, vtp::kTurnSpeed);
    angle_seek_accel(want, kVtHullTurnRate, kVtHullTurnRate, kVtHullTurnTop, heading, turn);
    t[row].rotation.z = vtch::w(heading);
    vtch::set_pvar_f32(t, row, vtp::kTurnSpeed, turn);

    // Judged on the heading after this frame's turn. Outside 15 degrees the hull makes for the
    // slow speed, which tightens its curve towards the waypoint.
    const float aim = vtch::abs_by_compare(wrap_angle(want - heading)) <= kVtHullCone ? kVtHullFast : kVtHullSlow;
    float s = vtch::pvar_f32(t, row, vtp::kSpeed);
    // Snapping within one step stops the speed from flickering around its goal.
    if (vtch::abs_by_compare(aim - s) <= kVtSpeedStep) s = aim;
    else s = s < aim ? s + kVtSpeedStep : s - kVtSpeedStep;
    vtch::set_pvar_f32(t, row, vtp::kSpeed, s);

    // The move follows the first row of the moby's matrix, not the heading just written. Dividing
    // by the row's length makes the step exactly the speed, even for a scaled matrix, and a zero
    // row gives no movement instead of a division by zero.
    const float fx = vtch::f(t[row].matrix[0]), fy = vtch::f(t[row].matrix[1]), fz = vtch::f(t[row].matrix[2]);
    const float len = host::sqrt_f32((fx * fx + fy * fy) + fz * fz);
    const float k = len == 0.0f ? 0.0f : s / len;
    HostPoint4 step{fx * k, fy * k, fz * k, vtch::f(t[row].matrix[3])};
    moby_move_collide(ctx, row, 0.5f, 0.5f, 0.0f, step, 0);

    // Tested on the position after the move. The check for more than one point also guards the
    // remainder by n - 1 below.
    if (vtch::gap3(vtch::vec(t[row].position), goal) <= 1.0f && n > 1) {
        // The next waypoint, at random among the others (a one-point path
        // has none: it stays on its point).
        const int64_t r = int64_t{rand_field15(rand_next(ctx.seed))};
        // Adds 1 to n - 1 places, so the current point cannot come up again: with i = 2 and n = 5
        // the sum is 3 to 6, which gives waypoints 3, 4, 0 or 1.
        pvar_write_u32(t, row, vtp::kWaypoint, wrapping_cast<uint32_t>(static_cast<int32_t>((i + r % (n - 1) + 1) % n)));
    }

    // The tracks run at speed 1 when the hull is at its fast speed and at 0.25 when it is at its
    // slow one.
    float anim_speed = s / kVtHullFast;
    anim_speed = anim_speed < 0.0f ? 0.0f : (anim_speed > 2.0f ? 2.0f : anim_speed);
    for (const uint64_t at_track : {vtp::kTrackA, vtp::kTrackB}) {
        const std::optional<uint64_t> p = vt_track(t, row, at_track);
        if (!p) continue;
        t[*p].anim.speed = vtch::w(anim_speed);
        // Copied after the move, so the tracks do not trail the hull by a frame.
        t[*p].rotation = t[row].rotation;
        t[*p].position = t[row].position;
    }
}

// The given velocity sets both the flight and the first facing. The row passed in becomes the
// shell's owner and lends it its render word and colour.
int32_t vuduza_tank_fire(ServicesContext& ctx, uint64_t row, const Ps2Vec& muzzle, const Ps2Vec& velocity,
                         uint8_t near) {
    MobyArray& t = ctx.table;
    const SlotSpawn s = spawn_moby(ctx, kVuduzaTankShellClass);
    if (!s.taken) return 0;
    MobyRecord& m = t[s.slot];
    m.activation_distance = 255;  // the 16-bit word 511 with the visible byte
    m.always_active = 1;
    m.spawn_mark = 255;
    m.state = 0;
    m.scale = vtch::w(vtch::f(m.scale) * 3.0f);
    m.render_word = t[row].render_word;
    m.colour = t[row].colour;
    m.position = muzzle;
    // Puts a zeroed block in place before the fields are written. The homing field is written as
    // one byte but read by the shell as 16 bits, so its other byte has to be 0.
    m.pvars.assign(vuduza_tank_shell_pvar::kBlock, 0);
    pvar_write_vec4(t, s.slot, vuduza_tank_shell_pvar::kVelocity, velocity);
    pvar_write_u16(t, s.slot, vuduza_tank_shell_pvar::kLife, wrapping_cast<uint16_t>(vtch::scaled_frames(ctx, 240)));
    pvar_write_u8(t, s.slot, vuduza_tank_shell_pvar::kHoming, near);
    pvar_write_u32(t, s.slot, vuduza_tank_shell_pvar::kOwner, narrow<uint32_t>(row + 1));
    const float vx = vtch::f(velocity.x), vy = vtch::f(velocity.y), vz = vtch::f(velocity.z);
    m.rotation.z = vtch::w(vt_heading_to(vy, vx));
    // Negated to match the turret's pitch: a shell that climbs gets a negative angle.
    m.rotation.y = vtch::w(-vt_heading_to(vz, host::sqrt_f32(vx * vx + vy * vy)));
    return 1;
}

// The block is grown before anything reads it. The target is found before the turret aims, and the
// turret aims before the state runs, so a shot uses this frame's angles.
void vuduza_tank_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vtp::kBlock);
    HitReaction r;
    creature_hit_react(r, ctx, row, vt_hit_of(ctx, row), vtp::kHealth, 0, 4);
    // A hit in the start state is dropped, as the health has not been set yet.
    if (r.response != 1 && t[row].state != vtst::kStart) {
        const float health = vtch::pvar_f32(t, row, vtp::kHealth) - vtch::f(r.damage);
        vtch::set_pvar_f32(t, row, vtp::kHealth, health);
        if (health <= 0.0f) {
            vt_destroy(ctx, row);
            // The row has been despawned, so nothing below may run on it.
            return;
        }
        pvar_write_u8(t, row, vtp::kFlashValue, 120);
        creature_flash_start(ctx, row, vtp::kFlash);
    }
    // The hit is used up here, so it cannot count again on the next frame.
    t[row].damage_slot = 255;
    vt_find_target(ctx, row);
    vt_aim_turret(ctx, row);
    creature_flash_tick(ctx, row, vtp::kFlash);
    switch (t[row].state) {
        case vtst::kStart:
            vt_start(ctx, row);
            break;
        case vtst::kPatrol:
            vuduza_tank_drive(ctx, row);
            // The tank drives first and then reacts, so its first engaged frame is the next one.
            // Phase and engagement start afresh with each new fight.
            if (pvar_read_u32(t, row, vtp::kTargetMode) != target_mode::kNone) {
                vtch::set_pvar_f32(t, row, vtp::kWobble, 0.0f);
                vtch::set_pvar_f32(t, row, vtp::kEngagement, 10.0f);
                play_anim_if_new_scaled(ctx, row, 2, 20);
                t[row].state = vtst::kEngage;
            }
            break;
        case vtst::kEngage:
            vt_engage(ctx, row);
            break;
        // Another state value neither drives nor fires, though hits, target and turret above are
        // still handled.
        default:
            break;
    }
}

}  // namespace qz::game
