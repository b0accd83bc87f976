// The rarovi guard's arm guns and their shot ("U528 934"), the head and
// torso aim, the squad's alert broadcast, the alert glow and the eyes.
// Plain single precision.
#include <algorithm>
#include <array>
#include <cstring>
#include <numbers>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rgarm_p = rarovi_guard_pvar;
namespace rgarm_s = rarovi_guard_state;
namespace rgarm_h = creature_host;
namespace rgarm_shot = rarovi_guard_shot_pvar;

constexpr float kRaguardArmPi = 3.1415927f;
constexpr float kRaguardArmQuarter = 0.7853982f;
constexpr float kRaguardArmSixth = 0.5235988f;
constexpr float kRaguardArmThird = 1.0471976f;
constexpr float kRaguardArmHalf = 1.5707964f;
// Key into the game state's console globals. The value under it is the frame number of the guards'
// last alert broadcast, or 0, and a key that is absent reads as 0.
constexpr uint32_t kRaguardAlertWord = 0x1613e8;
constexpr uint32_t kRaguardEyesAddress = 0x29aba8;
constexpr uint32_t kRaguardLevel = 15;

using RaguardV3 = std::array<float, 3>;

// Brings an angle back into [-pi, pi) by at most one turn, so the input must lie within three pi
// of zero. Pi itself becomes -pi. Example: 4.0 gives 0.858 - 3.142 = -2.283.
float raguard_arm_wrap(float e) {
    if (!(e < kRaguardArmPi)) return (e - kRaguardArmPi) - kRaguardArmPi;
    if (e < -kRaguardArmPi) return (e + kRaguardArmPi) + kRaguardArmPi;
    return e;
}
// The unsigned gap between two headings, taken the short way round. Both must already lie within
// -pi..pi, otherwise the gap could pass a full turn and the result go negative. Example: 3.0 and
// -3.0 differ by 6.0, which folds to about 0.283.
float raguard_arm_fold(float a, float b) {
    float d = rgarm_h::abs_by_compare(a - b);
    if (!(d < kRaguardArmPi)) d = 2.0f * kRaguardArmPi - d;
    return d;
}
int32_t raguard_arm_frames(const ServicesContext& ctx, int32_t n) { return rgarm_h::scaled_frames(ctx, n); }
bool raguard_arm_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
void raguard_arm_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t blend = 10) {
    play_anim_if_new_scaled(ctx, m, s, blend);
}
float raguard_arm_len(const RaguardV3& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// Rescales a vector to the given length. A zero vector has no direction and comes back as zero,
// which also keeps the division below from dividing by zero.
RaguardV3 raguard_arm_to_length(const RaguardV3& v, float length) {
    const float l = raguard_arm_len(v);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = length / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}
float raguard_arm_yaw(const RaguardV3& v) { return creature_angle_of(v[0], v[1]); }
float raguard_arm_elevation(const RaguardV3& v) {
    return host::atan2_f32(v[2], host::sqrt_f32(v[0] * v[0] + v[1] * v[1]));
}

// Turns a stored "index + 1" into a table slot. 0 means nobody, and an index beyond the table
// counts as nobody too, so callers may use the result as a subscript. Example: 5 names slot 4.
std::optional<uint64_t> raguard_arm_named(const MobyArray& t, uint32_t index_plus_one) {
    if (index_plus_one == 0 || uint64_t{index_plus_one} - 1 >= t.size()) return std::nullopt;
    return uint64_t{index_plus_one} - 1;
}

// Fires at most one shot per firing state. The flag at 414 is set below once a shot was tried, and
// cleared when the firing state is entered and again when it ends. The side is 1 or -1 and flips
// the joint's first axis, so that both arms can share this code.
void raguard_arm_fire(ServicesContext& ctx, uint64_t m, uint32_t joint, float side) {
    MobyArray& t = ctx.table;
    if (t[m].pvars[rgarm_p::kShotFired] != 0) return;
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
    if (cls == nullptr) return;
    const float frame = anim_frame_of(*cls, t[m].anim);
    // The shot leaves early in the firing sequence. The window is wider than one frame because the
    // animation need not stop on an exact frame, and the flag keeps the later ticks inside it from
    // firing again. Written as a negated range, the test also turns away a NaN.
    if (!(frame >= 0.85f && frame < 3.0f)) return;
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, m, joint, nullptr);
    const RaguardV3 muzzle{rgarm_h::f(pose[3].x), rgarm_h::f(pose[3].y), rgarm_h::f(pose[3].z)};
    // Row 3 of the pose is the joint's position, row 0 the axis along which the arm points. Axis
    // and aim get the same length, 8 units per second at 60 ticks, or 0.1333 per tick, so the
    // choice below changes the direction only.
    const RaguardV3 axis =
        raguard_arm_to_length({rgarm_h::f(pose[0].x), rgarm_h::f(pose[0].y), rgarm_h::f(pose[0].z)}, side * 8.0f * 0.016666668f);
    const rgarm_h::Vec4 goal = rgarm_h::pvar_vec(t, m, rgarm_p::kTargetAimB);
    const RaguardV3 aim =
        raguard_arm_to_length({goal[0] - muzzle[0], goal[1] - muzzle[1], goal[2] - muzzle[2]}, 0.13333334f);
    // The shot goes straight at the target only if that is within pi / 4 of the arm in both yaw
    // and elevation. Beyond this it follows the arm, so it never leaves the muzzle at a steep
    // angle. Example: an arm at yaw 0 with the target at yaw 0.6 aims, with the target at yaw 1.0
    // it fires along the arm.
    const bool along = raguard_arm_fold(raguard_arm_yaw(aim), raguard_arm_yaw(axis)) <= kRaguardArmQuarter &&
                       raguard_arm_fold(raguard_arm_elevation(aim), raguard_arm_elevation(axis)) <= kRaguardArmQuarter;
    const RaguardV3 v = along ? aim : axis;
    rarovi_guard_spawn_shot(ctx, m, rgarm_h::point(v[0], v[1], v[2], 0.0f), rgarm_h::point(muzzle[0], muzzle[1], muzzle[2], 1.0f));
    // Set whether or not a slot was free: a shot that could not be spawned is dropped, not tried
    // again on the next tick.
    pvar_write_u8(t, m, rgarm_p::kShotFired, 1);
}

// Picks what follows a finished firing sequence, in falling priority: stand down for a walking
// hero, run to the alarm, turn toward the target, aim again, or look around when the target is
// gone.
void raguard_arm_after_shot(ServicesContext& ctx, uint64_t m, uint8_t firing) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, m, rgarm_p::kShotFired, 0);
    if (ctx.hero.state == kRaroviGuardHeroWalkState) {
        t[m].state = rgarm_s::kLook;
        raguard_arm_play(ctx, m, 0);
        return;
    }
    const int32_t alarm_index = rgarm_h::pvar_i32(t, m, rgarm_p::kAlarm);
    // The index must be checked before the alarm question is asked, since a guard may have no
    // alarm (a negative index).
    const bool alarm = alarm_index >= 0 && static_cast<uint64_t>(alarm_index) < t.size();
    if (alarm && rarovi_guard_run_to_alarm_due(ctx, m)) {
        t[m].state = rgarm_s::kRunToAlarm;
        raguard_arm_play(ctx, m, 14, 20);
        return;
    }
    // The numbering makes the arms take turns: 16 leads to 17, this step to 18, that to 19, and
    // this step back to 16. The sequences run along with it as 3, 4, 5, 6.
    const uint8_t next = firing == rgarm_s::kFireLeft ? rgarm_s::kAimLeft : rgarm_s::kAimRight;
    const uint8_t sequence = firing == rgarm_s::kFireLeft ? 5 : 3;
    const rgarm_h::Vec4 p = rgarm_h::vec(t[m].position);
    const rgarm_h::Vec4 target = rgarm_h::pvar_vec(t, m, rgarm_p::kTargetPosition);
    const float direction = creature_angle_to(p[0], p[1], target[0], target[1]);
    // The limit matches the one inside the turn helper, which starts no turn within pi / 4. The
    // next state and sequence are handed over so that the guard resumes aiming with the proper arm
    // after the turn.
    if (raguard_arm_fold(rgarm_h::f(t[m].rotation.z), direction) > kRaguardArmQuarter) {
        rarovi_guard_turn_to(ctx, m, direction, next, sequence);
    } else if (rgarm_h::pvar_i32(t, m, rgarm_p::kTargetResult) != 2) {
        t[m].state = next;
        raguard_arm_play(ctx, m, sequence);
    } else {
        t[m].state = rgarm_s::kLook;
        raguard_arm_play(ctx, m, 0);
    }
}

// The look-at point of the head and torso.
std::optional<rgarm_h::Vec4> raguard_arm_look_point(const ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    // The sources are ranked: a watched fellow that strikes, then the guard that raised this one,
    // then the target. A running counter settles the matter even when its index names nobody; the
    // guard then looks at nothing instead of falling through to the next source.
    if (pvar_read_u16(t, m, rgarm_p::kWatchedStrikes) != 0) {
        const std::optional<uint64_t> w = raguard_arm_named(t, pvar_read_u32(t, m, rgarm_p::kWatched));
        return w ? std::optional(rgarm_h::vec(t[*w].position)) : std::nullopt;
    }
    if (pvar_read_u16(t, m, rgarm_p::kSquadTimer) != 0) {
        const std::optional<uint64_t> w = raguard_arm_named(t, pvar_read_u32(t, m, rgarm_p::kRaisedBy));
        return w ? std::optional(rgarm_h::vec(t[*w].position)) : std::nullopt;
    }
    if (t[m].pvars[rgarm_p::kLookAt] != 0) return rgarm_h::pvar_vec(t, m, rgarm_p::kTargetAimB);
    return std::nullopt;
}

// The glow colour's channel toward its target.
uint32_t raguard_arm_blend(uint32_t old, uint32_t shift, int32_t target) {
    const float c = static_cast<float>((old >> shift) & 0xFFu);
    const int32_t v = saturating_cast<int32_t>(0.9f * c + 0.1f * static_cast<float>(target));
    return (wrapping_cast<uint32_t>(v) & 0xFFu) << shift;
}

}  // namespace

// Sets the wanted angles of the head and torso manipulators and advances both. With nothing to
// look at the angles stay zero, so the joints are still updated and head for their neutral pose
// rather than keeping the last aim.
void rarovi_guard_aim_head(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    float head = 0.0f, pitch = 0.0f, body = 0.0f;
    if (const std::optional<rgarm_h::Vec4> look = raguard_arm_look_point(ctx, m)) {
        const rgarm_h::Vec4 p = rgarm_h::vec(t[m].position);
        const float dx = (*look)[0] - p[0], dy = (*look)[1] - p[1], dz = (*look)[2] - p[2];
        // Both angles lie within -pi..pi, so their difference is less than one turn out of range
        // and a single wrap is enough. Without it, a target just across the pi seam would swing
        // the head the long way round.
        float u = raguard_arm_wrap(creature_angle_of(dx, dy) - rgarm_h::f(t[m].rotation.z));
        // The height is measured from one unit above the guard's position, and the sign is flipped
        // because a positive pitch tips the head down. It is held to pi / 6 either way.
        pitch = std::clamp(-host::atan2_f32(dz - 1.0f, host::sqrt_f32(dx * dx + dy * dy)), -kRaguardArmSixth,
                           kRaguardArmSixth);
        // States 16 and 17 may twist up to pi / 2 and give the torso the first pi / 3, the head
        // only the rest. Other states stop at pi / 3 and split it 3 to 7. Example for 1.4: torso
        // 1.047 and head 0.353 in state 16, torso 0.314 and head 0.733 elsewhere.
        const bool firing = t[m].state == rgarm_s::kAimRight || t[m].state == rgarm_s::kFireLeft;
        const float limit = firing ? kRaguardArmHalf : kRaguardArmThird;
        u = std::clamp(u, -limit, limit);
        if (firing) {
            body = std::clamp(u, -kRaguardArmThird, kRaguardArmThird);
            head = u - body;
        } else {
            body = 0.3f * u;
            head = 0.7f * u;
        }
    }
    rgarm_h::set_pvar_f32(t, m, rgarm_p::kHeadManip + 104, head);
    rgarm_h::set_pvar_f32(t, m, rgarm_p::kHeadManip + 100, pitch);
    rgarm_h::set_pvar_f32(t, m, rgarm_p::kBodyManip + 104, body);
    joint_manip_update(ctx, m, m, rgarm_p::kHeadManip, 1, rgarm_h::w(0.03f), rgarm_h::w(0.3f));
    joint_manip_update(ctx, m, m, rgarm_p::kBodyManip, 0, rgarm_h::w(0.03f), rgarm_h::w(0.3f));
}

bool rarovi_guard_spawn_shot(ServicesContext& ctx, uint64_t guard, const Ps2Vec& v, const Ps2Vec& muzzle) {
    const SlotSpawn spawned = spawn_moby(ctx, kRaroviGuardShotClass);
    if (!spawned.taken) return false;
    const uint64_t s = spawned.slot;
    // A new shot's block has to be grown before the writes below, which reach up to byte 63.
    pvar_ensure_len(ctx, s, rgarm_shot::kBlock);
    MobyArray& t = ctx.table;
    MobyRecord& shot = t[s];
    shot.spawn_mark = 255;
    shot.activation_distance = 255;
    shot.always_active = 1;
    shot.state = 0;
    shot.scale = rgarm_h::w(rgarm_h::f(shot.scale) * 20.0f);
    shot.render_word = t[guard].render_word;
    shot.colour = t[guard].colour;
    shot.position = muzzle;
    shot.alpha = 48;
    shot.flags = static_cast<uint16_t>(shot.flags | 0x200u);
    const float vx = rgarm_h::f(v.x), vy = rgarm_h::f(v.y), vz = rgarm_h::f(v.z);
    // Yaw and negated elevation point the model along its flight; the update then changes only the
    // roll, so this heading holds for the whole flight.
    shot.rotation.z = rgarm_h::w(creature_angle_of(vx, vy));
    shot.rotation.y = rgarm_h::w(-host::atan2_f32(vz, host::sqrt_f32(vx * vx + vy * vy)));
    // With the 0.1333 per tick that the arm code passes in, the shot covers about 0.667 units per
    // tick.
    pvar_write_vec4(t, s, rgarm_shot::kVelocity, rgarm_h::point(vx * 5.0f, vy * 5.0f, vz * 5.0f, rgarm_h::f(v.w) * 5.0f));
    pvar_write_u32(t, s, rgarm_shot::kCountdown, wrapping_cast<uint32_t>(raguard_arm_frames(ctx, 240)));
    // Stored as index + 1, so that 0 can mean no owner. The update uses it to let the shot pass
    // through the guard that fired it.
    pvar_write_u32(t, s, rgarm_shot::kOwner, wrapping_cast<uint32_t>(guard + 1));
    // The grid entry depends on the position, so it is refreshed only after the muzzle has been
    // set.
    moby_refresh_grid(ctx.game, t, ctx.classes, s);
    spawn_particle_type26_at(ctx, 42000.0f, s, 0x600040FFu, -1, 128);
    return true;
}

void rarovi_guard_shot_update(ServicesContext& ctx, uint64_t s) {
    MobyArray& t = ctx.table;
    // A shot without its full block has no velocity or owner to read, so it is removed before
    // anything touches them.
    if (t[s].pvars.size() < rgarm_shot::kBlock) {
        despawn_moby(ctx, s);
        return;
    }
    if (t[s].state != 0) return;
    // About 6 degrees of roll per tick, one full spin in 60 ticks.
    t[s].rotation.x = rgarm_h::w(raguard_arm_wrap(rgarm_h::f(t[s].rotation.x) + 0.104719765f));
    const rgarm_h::Vec4 p = rgarm_h::vec(t[s].position);
    const rgarm_h::Vec4 v = rgarm_h::pvar_vec(t, s, rgarm_shot::kVelocity);
    const Ps2Vec to = rgarm_h::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3]);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = s;
    hit.direction = rgarm_h::point(v[0], v[1], 1.0f, v[3]);
    hit.hit_kind = 1;
    hit.strength = rgarm_h::w(2.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kRaroviGuardShotClass);
    // The ray covers the whole step from the old position to the new one, so a thin moby between
    // them is not skipped. Only if it meets nothing does the probe look around the shot's present
    // position, which catches a moby beside the path.
    CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, t[s].position, to, 0, 1, s, hit);
    if (r.kind == kHitNone) {
        r = collision_probe_ctx(ctx, t[s].position, rgarm_h::w(0.3f), 0, 1, s);
        if (r.kind == kHitNone) {
            const uint32_t left = pvar_read_u32(t, s, rgarm_shot::kCountdown);
            if (left != 0) pvar_write_u32(t, s, rgarm_shot::kCountdown, left - 1);
        }
    }
    const std::optional<uint64_t> owner = raguard_arm_named(t, pvar_read_u32(t, s, rgarm_shot::kOwner));
    // Only a moby other than the owner ends the flight. A hit on level geometry or on the owner
    // falls through to the move below.
    if (r.kind == kHitMoby && !(owner && *owner == r.moby_index)) {
        if (r.moby_index >= t.size() || t[r.moby_index].class_id != 78) {
            collision_query_objects_ctx(ctx, rgarm_h::w(0.5f), rgarm_h::w(2.0f), 0.0f, s, t[s].position, 1, 0, 1, 0);
        }
        // The effect and the event both refer to the shot's slot, so they must come before the
        // slot is given up.
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, s, t[s].position, -1);
        push_moby_event(ctx, 0, 0, s);
        despawn_moby(ctx, s);
        return;
    }
    t[s].position = to;
    if (ctx.frame % 3 == 0) spawn_particle_type61(ctx, rgarm_h::w(30000.0f), {rgarm_h::w(0.1f), rgarm_h::w(0.0f)}, s, 0);
}

// Runs one tick of aiming or firing; a state outside 16..19 is left untouched. Aiming waits for
// its sequence to end, then the firing state tries its shot and hands over to
// raguard_arm_after_shot when its own sequence ends.
bool rarovi_guard_fire_state(ServicesContext& ctx, uint64_t m, const formats::Ps2Vec& /*focus*/) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[m].state;
    if (state < rgarm_s::kAimRight || state > rgarm_s::kFireRight) return true;
    // Both counters outrank the target in the choice of the look-at point, so they are cleared to
    // keep the head from following a fellow guard during the fight.
    pvar_write_u16(t, m, rgarm_p::kSquadTimer, 0);
    pvar_write_u16(t, m, rgarm_p::kWatchedStrikes, 0);
    rarovi_guard_alert_squad(ctx, m);
    if (state == rgarm_s::kAimRight || state == rgarm_s::kAimLeft) {
        if (!raguard_arm_ended(t, m)) return true;
        if (ctx.hero.state == kRaroviGuardHeroWalkState) {
            t[m].state = rgarm_s::kLook;
            raguard_arm_play(ctx, m, 0);
            return true;
        }
        // Relies on each firing state being numbered one above its aiming state: 16 goes to 17 and
        // 18 to 19. The shot flag is cleared here so that the new sequence may fire.
        t[m].state = static_cast<uint8_t>(state + 1);
        pvar_write_u8(t, m, rgarm_p::kShotFired, 0);
        raguard_arm_play(ctx, m, state == rgarm_s::kAimRight ? 4 : 6);
        return true;
    }
    // The shot is tried before the end of the sequence is checked, because the step after the shot
    // changes the state and clears the flag.
    if (state == rgarm_s::kFireLeft) raguard_arm_fire(ctx, m, 3, -1.0f);
    else raguard_arm_fire(ctx, m, 2, 1.0f);
    if (raguard_arm_ended(t, m)) raguard_arm_after_shot(ctx, m, state);
    return true;
}

// Runs the head aim, merges this guard's alert level into the shared hero snapshot, then updates
// the glow and the eyes. Level 2 stands for a running alert timer or a held target, 1 for a seen
// disguise, 0 for calm.
void rarovi_guard_present(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    rarovi_guard_aim_head(ctx, m);
    const uint32_t frame = static_cast<uint32_t>(ctx.frame);
    int16_t level = 2;
    uint32_t stamp = frame;
    if (pvar_read_u16(t, m, rgarm_p::kAlertTimer) == 0) {
        if (rgarm_h::pvar_i32(t, m, rgarm_p::kTargetResult) == 2) {
            level = pvar_read_u16(t, m, rgarm_p::kDisguiseSeen) != 0 ? 1 : 0;
        } else {
            stamp = 0;
        }
    }
    std::map<uint32_t, uint32_t>& words = ctx.game.console_globals;
    const auto found = words.find(kRaguardAlertWord);
    const uint32_t published = found == words.end() ? 0u : found->second;
    // The first guard to bring a new stamp writes its level even if it is lower, which drops the
    // level of an earlier frame. Guards that follow with the same stamp can only raise it.
    // Example: levels 0, 1, 0 within one frame leave 1.
    if (published != stamp || hero_snapshot(ctx).alert_level < level) {
        hero_snapshot_refresh(ctx).alert_level = level;
        words[kRaguardAlertWord] = stamp;
    }
    // The glow pulses faster the higher the level. The lower bound of 1 keeps the modulo and the
    // division below from dividing by zero.
    const int32_t period = std::max(raguard_arm_frames(ctx, level == 2 ? 50 : (level == 1 ? 90 : 170)), 1);
    const float phase = static_cast<float>(static_cast<int64_t>(frame % static_cast<uint32_t>(period))) /
                        static_cast<float>(period);
    // The phase runs from 0 up to but not including 1, so the sine starts at 0, dips to -1 at a
    // quarter of the period and peaks at three quarters. The strong channel thus swings between
    // 110 and 250, the weak one between 30 and 70.
    const float s = host::sin_f32(phase * (2.0f * kRaguardArmPi) - kRaguardArmPi);
    const int32_t strong = std::min(180 + saturating_cast<int32_t>(70.0f * s), 255);
    const int32_t weak = std::min(50 + saturating_cast<int32_t>(20.0f * s), 255);
    const int32_t blue = 20 + saturating_cast<int32_t>(10.0f * s);
    // Level 2 glows red with a little green, the others green with a little red. Levels 0 and 1
    // share their colours and differ only in the pulse.
    const int32_t red = level == 2 ? strong : weak;
    const int32_t green = level == 2 ? weak / 2 : strong;
    const uint32_t old = t[m].colour_override;
    t[m].colour_override = raguard_arm_blend(old, 0, red) | raguard_arm_blend(old, 8, green) |
                           raguard_arm_blend(old, 16, blue) | raguard_arm_blend(old, 24, 128);
    const std::vector<HostVec4> eyes = moby_joints_world(ctx, m, std::array<uint32_t, 3>{4, 5, 6});
    // The eye positions are kept in the block because the billboards are built later from the
    // guard's record alone, by rarovi_guard_eyes_list.
    for (size_t k = 0; k < 3 && k < eyes.size(); ++k) rgarm_h::set_pvar_vec(t, m, rgarm_p::kEyes + 16 * k, eyes[k]);
    const std::optional<uint16_t> row = unit_record_at(kRaguardLevel, kRaguardEyesAddress);
    if (!row) return;
    // The record's row goes into the high half of the word and the kind of call into the low half.
    // Without a row no call is queued, and the eyes do not glow this tick.
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*row} << 16 | deferred_kind::kBillboards, m));
}

// Reads the eye positions stored by the presentation step, so that must have run first. The block
// has room for three eyes, 16 bytes apart from 672; an end above 3 would run into the activation
// cuboids at 720. An empty range gives an empty list.
std::vector<FxBillboard> rarovi_guard_eyes_list(const MobyRecord& guard, uint32_t first, uint32_t end) {
    std::vector<FxBillboard> out;
    // Keeps the guard's pulsing colour but replaces its alpha, so the eyes glow at a fixed
    // strength.
    const uint32_t colour = (guard.colour_override & 0x00FFFFFFu) | 0x30000000u;
    for (uint32_t i = first; i < end; ++i) {
        const uint64_t at = rgarm_p::kEyes + 16 * uint64_t{i};
        FxBillboard b;
        b.half_size = 0.2f;
        b.camera_offset = 0.08f;
        for (uint64_t k = 0; k < 3; ++k) {
            uint32_t bits = 0;
            // Puts the float together from its bytes, lowest first, so the read depends on neither
            // the alignment nor the byte order of the host.
            for (uint64_t j = 0; j < 4; ++j) bits |= uint32_t{qz::at(guard.pvars, at + 4 * k + j)} << (8 * j);
            b.position[k] = std::bit_cast<float>(bits);
        }
        b.colour = colour;
        out.push_back(b);
    }
    return out;
}

}  // namespace qz::game
