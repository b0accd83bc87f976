// The rerer drone's tick: the rider's head, the hit and its stagger, the
// scale by the hero's body, the engine loop, the battle's and the ending's
// removals, the states, and the hover that carries the rider; the shot it
// fires: its flight, trail, hit and burst.
#include "qz-game/src/moby_update/classes/units/rerer/drone.hpp"

#include <array>
#include <numbers>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/shared/drone_rider.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace rdr_p = rerer_drone_pvar;
namespace rdr_s = rerer_drone_state;
namespace rdr_w = rerer_drone_word;
namespace rdr_h = creature_host;
using RdrVec = rdr_h::Vec4;

// Flies a ridden drone through its attack and, in the second half, the shots it fires. The drone
// goes from setup to waiting, flies in along its approach path, then alternates between firing on
// the spot and crossing its patrol path; a stagger interrupts and hands back the saved state. A
// destroyed drone is removed, except an escort, which returns to setup for another launch. Damage
// is handled ahead of the state switch, and the hover comes last so that the rider is carried to
// the final position. The camera is shared between drones through one console word that names its
// holder.
constexpr uint16_t kRdrHide = 0x0041;
constexpr float kRdrCruise = 0.16666667f;
// From cruise speed, braking to a halt takes 67 ticks and about 5.5 units, while reaching cruise
// from rest takes 86 ticks. The distances at which the approach and the patrol start to brake (5
// and 5.5) go with these rates, so a change to one calls for a look at the others.
constexpr float kRdrAccelerate = 0.0019444447f;
constexpr float kRdrBrake = 0.0025000004f;
// The limit is 0.75 degrees a tick.
constexpr float kRdrTurnGain = 0.004f, kRdrTurnDamping = 0.3f, kRdrTurnLimit = 0.013089971f;
// The tilt is 13 degrees, reached at cruise speed.
constexpr float kRdrTilt = 0.2268928f;
constexpr int32_t kRdrHelpText = 12002;
constexpr uint32_t kRdrHelpSlot = 93;
constexpr uint32_t kRdrLevel = 12;

float rdr_f(const MobyArray& t, uint64_t m, uint64_t at) { return rdr_h::pvar_f32(t, m, at); }
void rdr_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { rdr_h::set_pvar_f32(t, m, at, v); }
int32_t rdr_i(const MobyArray& t, uint64_t m, uint64_t at) { return rdr_h::pvar_i32(t, m, at); }
void rdr_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, wrapping_cast<uint32_t>(v)); }
void rdr_seti16(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u16(t, m, at, wrapping_cast<uint16_t>(v)); }
int32_t rdr_frames(const ServicesContext& ctx, int32_t n) { return rdr_h::scaled_frames(ctx, n); }
RdrVec rdr_pos(const MobyArray& t, uint64_t m) { return rdr_h::vec(t[m].position); }
float rdr_heading(const MobyArray& t, uint64_t m) { return rdr_h::f(t[m].rotation.z); }

int32_t rdr_word(const ServicesContext& ctx, uint32_t address) {
    return wrapping_cast<int32_t>(ps2_global_read(ctx.game.console_globals, address));
}
void rdr_set_word(ServicesContext& ctx, uint32_t address, uint32_t v) { ctx.game.console_globals[address] = v; }

bool rdr_escort(const MobyArray& t, uint64_t m) { return rdr_i(t, m, rdr_p::kEscort) != 0; }

std::optional<uint64_t> rdr_rider(const MobyArray& t, uint64_t m) {
    // The rider is kept as its row plus one, so a zeroed block means no rider: 5 names row 4. The
    // subtraction is done in 64 bits so that the lowest 32-bit value does not overflow.
    const int64_t k = int64_t{rdr_i(t, m, rdr_p::kRider)} - 1;
    if (k < 0 || static_cast<uint64_t>(k) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(k);
}

// A path index and its points; none for an index outside the path list.
const PathPoints* rdr_path(const ServicesContext& ctx, int32_t n) {
    if (!region_index_valid(ctx.game, n)) return nullptr;
    return &qz::at(ctx.game.path_table, static_cast<size_t>(n));
}

// Whether the camera word names a running moby; and whether it names this one.
bool rdr_camera_taken(const ServicesContext& ctx) {
    // The word holds the holder's row plus one, 0 for nobody. A holder in state 128 or above no
    // longer counts, so a hold left behind by a finished moby does not block the camera for the
    // others.
    const int64_t k = int64_t{rdr_word(ctx, rdr_w::kCameraHolder)} - 1;
    return k >= 0 && static_cast<uint64_t>(k) < ctx.table.size() && ctx.table[static_cast<uint64_t>(k)].state < 128;
}
bool rdr_camera_mine(const ServicesContext& ctx, uint64_t m) {
    return int64_t{rdr_word(ctx, rdr_w::kCameraHolder)} == static_cast<int64_t>(m) + 1 && ctx.table[m].state < 128;
}
void rdr_release_camera(ServicesContext& ctx, uint64_t m) {
    // A drone gives back just its own hold; without this test any drone leaving its attack would
    // take the camera from the one that has it.
    if (!rdr_camera_mine(ctx, m)) return;
    rdr_set_word(ctx, rdr_w::kCameraHolder, 0);
    scene_request_15(ctx, 0);
}

void rdr_take_camera(ServicesContext& ctx, uint64_t m) {
    // The test also covers a hold by this same drone, so the states can call this every tick and
    // the requests are made once.
    if (rdr_camera_taken(ctx)) return;
    scene_request_21(ctx, 0);
    rdr_set_word(ctx, rdr_w::kCameraHolder, static_cast<uint32_t>(m + 1));
    scene_request_15(ctx, 1, m);
}

void rdr_stop_sound(ServicesContext& ctx, uint64_t m) {
    const int32_t voice = rdr_i(ctx.table, m, rdr_p::kVoice);
    if (voice >= 0 && ctx.sound != nullptr) {
        // The voice number may have passed to another owner since it was stored, so it is released
        // only if the query still finds this moby behind it. The field goes back to -1 in either
        // case, which lets the update start the loop again later.
        const VoiceOwner owner = sound_voice_query(ctx, voice);
        if (owner.found && owner.owner == m) ctx.sound->release_voice(static_cast<uint32_t>(voice), static_cast<uint32_t>(m));
    }
    rdr_seti(ctx.table, m, rdr_p::kVoice, -1);
}

void rdr_path_lengths(ServicesContext& ctx, int32_t n) {
    if (!region_index_valid(ctx.game, n)) return;
    PathPoints& p = qz::at(ctx.game.path_table, static_cast<size_t>(n));
    // Each point's w becomes the distance to the next point; the approach sums these to know how
    // far it has to go. The last point has no successor and keeps its w. The lengths are written
    // into the level's own path table, not into a copy.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        qz::at(p, i).w = rdr_h::w(rdr_h::gap3(rdr_h::vec(qz::at(p, i)), rdr_h::vec(qz::at(p, i + 1))));
}

void rdr_turn(ServicesContext& ctx, uint64_t m, const RdrVec& toward) {
    // Turns the heading toward the point, with the turn speed carried from tick to tick in
    // kTurnSpeed.
    const RdrVec p = rdr_pos(ctx.table, m);
    moby_turn_damped(ctx, m, creature_angle_to(p[0], p[1], toward[0], toward[1]), kRdrTurnGain, kRdrTurnDamping,
                     kRdrTurnLimit, rdr_p::kTurnSpeed);
}

// The flying speed one step toward the goal, by at most `rate`.
float rdr_speed_toward(MobyArray& t, uint64_t m, float goal, float rate) {
    const float v = rdr_f(t, m, rdr_p::kSpeed);
    // The returned value is the one just stored; callers compare it with exactly 0 to see that
    // braking is over, which works because the last step lands on the goal itself.
    const float next = v + limited_clamp(goal - v, rate);
    rdr_setf(t, m, rdr_p::kSpeed, next);
    return next;
}

// Roll and pitch from this tick's velocity and the flying speed.
void rdr_bank(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const RdrVec v = rdr_h::pvar_vec(t, m, rdr_p::kVelocity);
    // The angle is that of the motion against the heading, since the drone may fly sideways while
    // it faces its target. At cruise speed, flight straight ahead (a = 0) aims at 13 degrees of
    // pitch and no roll; flight at a = 90 degrees aims at no pitch and -13 degrees of roll. Half
    // the speed gives half the tilt.
    const float a = wrap_angle(creature_angle_of(v[0], v[1]) - rdr_heading(t, m));
    const float s = rdr_f(t, m, rdr_p::kSpeed);
    float pitch_speed = rdr_f(t, m, rdr_p::kPitchSpeed);
    const float pitch = angular_approach(rdr_h::f(t[m].rotation.y), host::cos_f32(a) * kRdrTilt * s / kRdrCruise,
                                         0.00014544412f, 0.00029088825f, 0.013089971f, pitch_speed);
    float roll_speed = rdr_f(t, m, rdr_p::kRollSpeed);
    const float roll = angular_approach(rdr_h::f(t[m].rotation.x), -host::sin_f32(a) * kRdrTilt * s / kRdrCruise,
                                        0.00029088825f, 0.0005817765f, 0.020362176f, roll_speed);
    t[m].rotation.y = rdr_h::w(pitch);
    t[m].rotation.x = rdr_h::w(roll);
    rdr_setf(t, m, rdr_p::kPitchSpeed, pitch_speed);
    rdr_setf(t, m, rdr_p::kRollSpeed, roll_speed);
}

// One step toward the point at the flying speed; the step is this tick's
// velocity. The distance to the point afterwards.
float rdr_move_toward(ServicesContext& ctx, uint64_t m, const RdrVec& goal) {
    MobyArray& t = ctx.table;
    const RdrVec p = rdr_pos(t, m);
    const std::array<float, 3> d{goal[0] - p[0], goal[1] - p[1], goal[2] - p[2]};
    const float dist = host::sqrt_f32(rdr_h::dot3(d, d));
    std::array<float, 3> step{};
    // A drone exactly on the point takes a zero step instead of dividing by zero.
    if (dist != 0.0f) {
        const float s = rdr_f(t, m, rdr_p::kSpeed);
        for (size_t k = 0; k < 3; ++k) step[k] = d[k] * s / dist;
    }
    // The step is stored because rdr_bank reads it, so the move has to come before the bank in the
    // same tick.
    rdr_h::set_pvar_vec(t, m, rdr_p::kVelocity, {step[0], step[1], step[2], 0.0f});
    t[m].position = rdr_h::point(p[0] + step[0], p[1] + step[1], p[2] + step[2], p[3]);
    return rdr_h::gap3(rdr_pos(t, m), goal);
}

void rdr_set_hidden(MobyArray& t, uint64_t r, bool hidden) {
    t[r].flags = static_cast<uint16_t>(hidden ? (t[r].flags | kRdrHide) : (t[r].flags & ~kRdrHide));
}

int32_t rdr_relaunch_delay(ServicesContext& ctx) {
    return ps2_rand_range(ctx.seed, rdr_frames(ctx, 240), rdr_frames(ctx, 400));
}

uint8_t rdr_grid_byte(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
    return tpl ? tpl->kept_in_grid : 0;
}

// ---- The hit ---------------------------------------------------------------------------

void rdr_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The record is taken before the reaction is worked out, because both this copy and the
    // reaction's own record are needed below.
    const DamageRecord rec = creature_hit_record(ctx, m);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, rdr_p::kHealth, 0, 4);
    const uint8_t state = t[m].state;
    if (r.response == 1 || state == rdr_s::kDestroyed) return;
    // The reaction's record is used unless it names no hit while the first record names a moby;
    // then the first one tells who attacked.
    const DamageRecord& by = r.record.source_kind == kNoHitKind && rec.source_kind == 1 ? rec : r.record;
    float d = rdr_h::f(r.damage);
    if (by.source_kind == 1 && by.source < t.size()) {
        const uint16_t attacker = t[by.source].class_id;
        // Shots of class 184 and the drones' own shots cost no health, though they can still cause
        // the flash and the stagger. Class 458 counts as 10 whatever the reaction computed, more
        // than the 6 a drone starts with, so a single such hit destroys it.
        if (attacker == 184 || attacker == kRererDroneShotClass) d = 0.0f;
        else if (attacker == 458) d = 10.0f;
    }
    const float health = rdr_f(t, m, rdr_p::kHealth) - d;
    rdr_setf(t, m, rdr_p::kHealth, health);
    if (health <= 0.0f || r.step == 1) {
        push_moby_event(ctx, 2, 0, m);
        // The state switch runs later in the same update, so the blast follows without a tick's
        // delay.
        t[m].state = rdr_s::kDestroyed;
        return;
    }
    if (r.step == 11) return;
    pvar_write_u8(t, m, rdr_p::kFlashLength, 180);
    creature_flash_start(ctx, m, rdr_p::kFlash);
    // The stagger needs a hit that carries the push marker. A drone already staggering is left
    // out: it would save the stagger as the state to return to and never get back to its attack.
    if (rec.direction.w.bits != kPlanarPushMarker || state == rdr_s::kStagger) return;
    const std::array<float, 4> from = vec4_sanitize_ps2(rec.hit_point);
    const RdrVec here = rdr_pos(t, m);
    // The angle runs from the hit point to the drone, relative to the heading, so it is the
    // direction of the push. A hit from straight ahead gives 180 degrees: no roll and -5 degrees
    // of pitch. A hit from the left gives -90 degrees: 20 degrees of roll and no pitch.
    const float a = wrap_angle(creature_angle_to(from[0], from[1], here[0], here[1]) - rdr_heading(t, m));
    const float roll = -0.34906584f * host::sin_f32(a);
    // The jolt replaces the tilt only where it is the larger of the two, so a weak angle does not
    // level a drone that is already leaning. The roll speed is cleared with it, so the return
    // starts from rest.
    if (rdr_h::abs_by_compare(roll) > rdr_h::abs_by_compare(rdr_h::f(t[m].rotation.x))) {
        t[m].rotation.x = rdr_h::w(roll);
        rdr_setf(t, m, rdr_p::kRollSpeed, 0.0f);
    }
    const float pitch = 0.08726646f * host::cos_f32(a);
    if (rdr_h::abs_by_compare(pitch) > rdr_h::abs_by_compare(rdr_h::f(t[m].rotation.y))) {
        t[m].rotation.y = rdr_h::w(pitch);
        rdr_setf(t, m, rdr_p::kPitchSpeed, 0.0f);
    }
    // From here on the flying speed is the speed of the push, which rdr_stagger lets run down.
    rdr_setf(t, m, rdr_p::kSpeed, 0.06666667f);
    rdr_seti16(t, m, rdr_p::kStagger, rdr_frames(ctx, 60));
    t[m].scene_state = state;
    t[m].state = rdr_s::kStagger;
    push_moby_event(ctx, 1, 0, m);
}

// ---- The states --------------------------------------------------------------------------

void rdr_setup(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, m, 40, 2);
    // This state is entered again after an escort's destruction, so health and motion speeds are
    // set here and not just at the first spawn.
    rdr_setf(t, m, rdr_p::kHealth, 6.0f);
    rdr_seti16(t, m, 36, 6);
    pvar_write_u8(t, m, 41, 0);
    for (uint64_t at : {rdr_p::kSpeed, rdr_p::kRollSpeed, rdr_p::kPitchSpeed}) rdr_setf(t, m, at, 0.0f);
    t[m].kept_in_grid = 0;
    // The waiting drone is hidden and out of the grid; rdr_wait undoes both at the launch.
    t[m].flags = static_cast<uint16_t>((t[m].flags & ~moby_flag::kCollected) | kRdrHide);
    const int32_t approach = rdr_i(t, m, rdr_p::kApproachPath);
    rdr_path_lengths(ctx, approach);
    rdr_path_lengths(ctx, approach);
    rdr_path_lengths(ctx, rdr_i(t, m, rdr_p::kPatrolPath));
    // The mark is raised to at least 128, read as signed; a larger value from the level is kept.
    if (static_cast<int16_t>(t[m].spawn_mark) < 128) t[m].spawn_mark = 128;
    // A drone that lost its rider through destruction has a zero here and gets a new one. The
    // rider starts hidden like the drone, and both are shown together at the launch.
    if (!rdr_rider(t, m)) {
        const DroneRiderSpawn s = spawn_drone_rider(ctx, m);
        if (s.spawned != 0) {
            rdr_seti(t, m, rdr_p::kRider, static_cast<int32_t>(s.rider + 1));
            t[s.rider].activation_distance = 0;
            rdr_set_hidden(t, s.rider, true);
        }
    }
    if (const PathPoints* p = rdr_path(ctx, approach); p != nullptr && !p->empty()) t[m].position = p->front();
    // A delay that is already set, such as the one rdr_destroyed leaves for a relaunch, is kept.
    if (rdr_escort(t, m) && rdr_i(t, m, rdr_p::kLaunchDelay) == 0) {
        const int32_t launched = rdr_word(ctx, rdr_w::kLaunched);
        // The extra wait staggers the escorts by the kLaunched word: 0 or 1 adds nothing, 4 adds 3
        // x 35 = 105 scaled ticks, and from 11 on the addition stays at 10 x 35 = 350.
        const int32_t c = launched >= 2 ? launched - 1 : 0;
        const int32_t delay = rdr_relaunch_delay(ctx);
        rdr_seti(t, m, rdr_p::kLaunchDelay, wrapping_add(delay, wrapping_mul(c < 10 ? c : 10, rdr_frames(ctx, 35))));
    }
    rdr_seti(t, m, rdr_p::kPoint, 0);
    t[m].state = rdr_s::kWaiting;
}

void rdr_wait(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The order of the conditions matters: the countdown stands last, so an escort's delay does
    // not run until the battle word is set.
    bool launch = rdr_escort(t, m) && ctx.game.console_globals.contains(rdr_w::kBattleStart) &&
                  rdr_word(ctx, rdr_w::kBattleStart) != 0 && pvar_countdown_u32(t, m, rdr_p::kLaunchDelay) != 0;
    if (!launch) {
        // The cuboid can launch an escort as well, ahead of its delay; -1 means there is no
        // cuboid.
        const int32_t cuboid = rdr_i(t, m, rdr_p::kLaunchCuboid);
        const RdrVec hero = rdr_h::vec(ctx.hero.position);
        launch = cuboid != -1 && point_in_level_cuboid(ctx, cuboid, {hero[0], hero[1], hero[2]});
    }
    if (!launch) return;
    pvar_write_u8(t, m, 88, 22);
    pvar_write_u8(t, m, 89, 1);
    pvar_write_u8(t, m, 90, 7);
    t[m].damage_slot = 255;
    rdr_set_hidden(t, m, false);
    if (const std::optional<uint64_t> rider = rdr_rider(t, m)) rdr_set_hidden(t, *rider, false);
    t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kCollected);
    t[m].state = rdr_s::kApproach;
    // Setup had set this byte to 0, so it is restored from the class template.
    t[m].kept_in_grid = rdr_grid_byte(ctx, t[m].class_id);
}

void rdr_approach(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (rdr_escort(t, m)) {
        int32_t n = rdr_word(ctx, rdr_w::kLaunched) - 3;
        // Escorts hold their first shot back by kLaunched: a value of 6 gives n = 3 and at least
        // 45 scaled ticks, and n stops at 5, or 75 ticks. The countdown does not run during the
        // approach, so the minimum is still whole when the attack begins.
        n = n < 0 ? 0 : (n > 5 ? 5 : n);
        const int32_t least = wrapping_mul(rdr_frames(ctx, 15), n);
        if (rdr_h::pvar_i16(t, m, rdr_p::kFireCountdown) < least) rdr_seti16(t, m, rdr_p::kFireCountdown, least);
    } else {
        rdr_take_camera(ctx, m);
    }
    const PathPoints* path = rdr_path(ctx, rdr_i(t, m, rdr_p::kApproachPath));
    if (path == nullptr || path->empty()) return;
    const int32_t n = static_cast<int32_t>(path->size());
    int32_t k = rdr_i(t, m, rdr_p::kPoint);
    // The stored point is brought inside the path before it is used as an index.
    k = k < 0 ? 0 : (k > n - 1 ? n - 1 : k);
    float remaining = 0.0f;
    // Sums the stored legs from point k to the end; the way still left to point k itself is not
    // part of it. At the last point the sum is 0, so the drone brakes there at the latest.
    for (int32_t i = k; i + 1 < n; ++i) remaining = remaining + rdr_h::f(qz::at(*path, static_cast<size_t>(i)).w);
    const RdrVec point = rdr_h::vec(qz::at(*path, static_cast<size_t>(k)));
    if (remaining > 5.0f) {
        rdr_turn(ctx, m, point);
        rdr_speed_toward(t, m, kRdrCruise, kRdrAccelerate);
    } else {
        TargetPick near;
        // On the last stretch the drone turns to its target instead of the path, so it arrives
        // facing what it will shoot at.
        creature_find_target(near, ctx, m, 48.0f, {}, 0, 0);
        rdr_turn(ctx, m, rdr_h::vec(near.position));
        // The attack begins at a complete stop, and the return skips this tick's move.
        if (rdr_speed_toward(t, m, 0.0f, kRdrBrake) == 0.0f) {
            t[m].state = rdr_s::kAttack;
            return;
        }
    }
    // The index stops at the last point: in a path of 4 points, 2 goes to 3 and 3 stays 3.
    if (rdr_move_toward(ctx, m, point) < 2.0f) rdr_seti(t, m, rdr_p::kPoint, k + 1 < n - 1 ? k + 1 : n - 1);
    rdr_bank(ctx, m);
}

const PathPoints* rdr_patrol_path(const ServicesContext& ctx, uint64_t m) {
    // A patrol path without points has no leg to fly: it counts as none.
    const PathPoints* p = rdr_path(ctx, rdr_i(ctx.table, m, rdr_p::kPatrolPath));
    return p != nullptr && !p->empty() ? p : nullptr;
}

void rdr_muzzle_flash(ServicesContext& ctx, const RdrVec& muzzle, const std::array<float, 3>& unit) {
    // The sparks start half a unit in front of the muzzle along the shot's direction.
    const Ps2Vec at = rdr_h::point(muzzle[0] + 0.5f * unit[0], muzzle[1] + 0.5f * unit[1], muzzle[2] + 0.5f * unit[2],
                                   muzzle[3]);
    const Ps2Float spread = rdr_h::w(0.021666666f);
    for (int i = 0; i < 25; ++i) {
        Type04Params s;
        s.position = at;
        s.velocity.x = ps2_rand_signed(ctx.seed, Ps2Float{}, spread);
        s.velocity.y = ps2_rand_signed(ctx.seed, Ps2Float{}, spread);
        s.velocity.z = ps2_rand_signed(ctx.seed, Ps2Float{}, spread);
        const uint32_t r1 = rand_field15(rand_next(ctx.seed)), r2 = rand_field15(rand_next(ctx.seed));
        const uint32_t r3 = rand_field15(rand_next(ctx.seed)), r4 = rand_field15(rand_next(ctx.seed));
        // The lowest byte runs from 170 to 240 and the next from 110 to 180 (28330 = 110 x 256 +
        // 170). Neither can carry into its neighbour, so the two random parts stay independent.
        s.colour_a = 0x7F000000u | ((r1 % 71u + (r2 % 71u) * 256u + 28330u) & 0xFFFFu);
        s.colour_b = 255;
        // Lifetimes run from 30 to 70 ticks before scaling, and the growth below from 120 to 170.
        s.frames = rdr_frames(ctx, static_cast<int32_t>(r3 % 41u) + 30);
        s.start_size = 30;
        s.growth = static_cast<int16_t>(r4 % 51u + 120u);
        s.blend_index = 1;
        spawn_particle_type04(ctx, s);
    }
}

void rdr_fire(ServicesContext& ctx, uint64_t m, const TargetPick& target) {
    MobyArray& t = ctx.table;
    pvar_write_u16(t, m, rdr_p::kShots, static_cast<uint16_t>(rdr_h::pvar_i16(t, m, rdr_p::kShots) + 1));
    const uint32_t j = pvar_read_u32(t, m, rdr_p::kMuzzle);
    // The joint is read with the old muzzle number before that number flips, so shots alternate
    // between joints 0 and 1.
    const HostVec4 joint = moby_joint_world(ctx, m, j);
    const RdrVec muzzle{joint[0], joint[1], joint[2], joint[3]};
    pvar_write_u32(t, m, rdr_p::kMuzzle, j == 0 ? 1u : 0u);
    RdrVec aim{};
    float speed = 0.25f;
    if (rdr_escort(t, m)) {
        // Escorts aim around the view position, not at the target, with up to 0.5 below, 0.1 above
        // and 0.4 to either side. The height is drawn before the side; both come from the shared
        // seed, so their order affects later draws.
        const float dz = ps2_rand_float(ctx.seed, rdr_h::w(-0.5f), rdr_h::w(0.1f)).to_host();
        const float dx = ps2_rand_signed(ctx.seed, Ps2Float{}, rdr_h::w(0.4f)).to_host();
        const RdrVec view = rdr_h::vec(ctx.view_position);
        aim = {view[0] + dx, view[1], view[2] + dz, view[3]};
        speed = 0.36666667f;
    } else {
        aim = rdr_h::vec(target.aim_point);
    }
    const std::array<float, 3> d{aim[0] - muzzle[0], aim[1] - muzzle[1], aim[2] - muzzle[2]};
    const float len = host::sqrt_f32(rdr_h::dot3(d, d));
    std::array<float, 3> unit{};
    // If the aim falls exactly on the muzzle, the direction stays zero instead of dividing by
    // zero.
    if (len != 0.0f)
        for (size_t k = 0; k < 3; ++k) unit[k] = d[k] / len;
    const Ps2Vec velocity = rdr_h::point(unit[0] * speed, unit[1] * speed, unit[2] * speed);
    const float heading = creature_angle_of(unit[0] * speed, unit[1] * speed);
    rerer_drone_fire(ctx, heading, 0.25f, velocity, rdr_h::words(muzzle), true, m, rdr_frames(ctx, 130));
    push_moby_event(ctx, 0, 0, m);
    rdr_muzzle_flash(ctx, muzzle, unit);
}

void rdr_attack(ServicesContext& ctx, uint64_t m, const TargetPick& target) {
    MobyArray& t = ctx.table;
    const bool escort = rdr_escort(t, m);
    // The hint is asked for while the hero lacks item 11 and the hint's slot has no record yet, so
    // it stops once that record exists.
    if (ctx.game.current_level == kRdrLevel && (ctx.inventory == nullptr || ctx.inventory->item_byte(11) == 0) &&
        hint_slot_record(ctx.game.help_state, kRdrHelpSlot).first == 0)
        help_request(ctx.game, kRdrHelpText, kRdrHelpSlot);
    const RdrVec here = rdr_pos(t, m);
    if (!escort) {
        const RdrVec hero = rdr_h::vec(ctx.hero.position);
        // The camera is held while the hero is within 21 units on the level and more than 1 unit
        // below the drone; otherwise it is given back, and it can be taken again later.
        if (rdr_h::flat_gap(here, hero) >= 21.0f || !(here[2] - hero[2] > 1.0f)) rdr_release_camera(ctx, m);
        else rdr_take_camera(ctx, m);
    }
    const RdrVec aim = rdr_h::vec(target.position);
    const float across = rdr_h::flat_gap(here, aim);
    // An escort attacks at any distance. Other drones need the target within 40 units on the level
    // and no more than 2 above them; until then they wait in this state and their fire countdown
    // stands still.
    if (!(escort || (across < 40.0f && !(aim[2] - here[2] > 2.0f)))) return;
    rdr_turn(ctx, m, aim);
    float pitch_speed = rdr_f(t, m, rdr_p::kPitchSpeed);
    // A target below gives a positive pitch, nose down.
    t[m].rotation.y = rdr_h::w(angular_approach(rdr_h::f(t[m].rotation.y), host::atan2_f32(here[2] - aim[2], across),
                                                kRdrTurnGain, kRdrTurnDamping, kRdrTurnLimit, pitch_speed));
    // The pitch speed has to be stored before rdr_bank, which reads the same field and carries it
    // on.
    rdr_setf(t, m, rdr_p::kPitchSpeed, pitch_speed);
    // The drone hangs still here, so the velocity left from its last move must not feed the bank.
    rdr_h::set_pvar_vec(t, m, rdr_p::kVelocity, {});
    rdr_bank(ctx, m);
    // The countdown returns nonzero on the tick on which it runs out, and that is the tick that
    // fires.
    if (pvar_countdown_u16(t, m, rdr_p::kFireCountdown) == 0) return;
    rdr_fire(ctx, m, target);
    // A burst is 4 shots, or 3 for an escort once kLaunched is 7 or more. A drone without a patrol
    // path has nowhere to go and keeps firing at the same interval.
    const int32_t limit = escort && rdr_word(ctx, rdr_w::kLaunched) >= 7 ? 3 : 4;
    if (rdr_h::pvar_i16(t, m, rdr_p::kShots) < limit || rdr_patrol_path(ctx, m) == nullptr) {
        rdr_seti16(t, m, rdr_p::kFireCountdown, rdr_frames(ctx, 40));
        return;
    }
    rdr_seti16(t, m, rdr_p::kShots, 0);
    t[m].state = rdr_s::kPatrol;
}

void rdr_patrol(ServicesContext& ctx, uint64_t m, const TargetPick& target) {
    MobyArray& t = ctx.table;
    // The drone keeps facing its target while it crosses, which is why rdr_bank splits the tilt
    // into pitch and roll.
    rdr_turn(ctx, m, rdr_h::vec(target.position));
    const PathPoints* path = rdr_patrol_path(ctx, m);
    if (path == nullptr) return;
    const bool back = rdr_h::pvar_i16(t, m, rdr_p::kPatrolBack) != 0;
    // The patrol uses just the two ends of the path, flown in a straight line; points between them
    // are not visited.
    const RdrVec goal = rdr_h::vec(back ? path->front() : path->back());
    // Braking starts 5.5 units out, about the distance a stop from cruise speed needs. At the stop
    // the direction flips for the next crossing and the attack resumes, with 50 scaled ticks
    // before its first shot.
    if (rdr_h::gap3(rdr_pos(t, m), goal) < 5.5f) {
        if (rdr_speed_toward(t, m, 0.0f, kRdrBrake) == 0.0f) {
            rdr_seti16(t, m, rdr_p::kFireCountdown, rdr_frames(ctx, 50));
            rdr_seti16(t, m, rdr_p::kPatrolBack, back ? 0 : 1);
            t[m].state = rdr_s::kAttack;
        }
    } else {
        rdr_speed_toward(t, m, kRdrCruise, kRdrAccelerate);
    }
    rdr_move_toward(ctx, m, goal);
    rdr_bank(ctx, m);
}

void rdr_stagger(MobyArray& t, uint64_t m) {
    const int16_t left = rdr_h::pvar_i16(t, m, rdr_p::kStagger);
    // The last tick hands back the state that rdr_take_hit saved in scene_state, without a further
    // move.
    if (left < 2) {
        rdr_seti16(t, m, rdr_p::kStagger, 0);
        t[m].state = t[m].scene_state;
        return;
    }
    rdr_seti16(t, m, rdr_p::kStagger, left - 1);
    // From the 0.0667 set by the hit, this rate uses up the speed in about 60 ticks, a slide of
    // about 2 units.
    float speed = rdr_f(t, m, rdr_p::kSpeed) - 0.0011111113f;
    if (speed < 0.0f) speed = 0.0f;
    rdr_setf(t, m, rdr_p::kSpeed, speed);
    const float h = rdr_heading(t, m);
    const RdrVec p = rdr_pos(t, m);
    // The slide goes backward along the drone's own heading, whatever side the hit came from; only
    // the tilt shows the side.
    t[m].position.x = rdr_h::w(p[0] - host::cos_f32(h) * speed);
    t[m].position.y = rdr_h::w(p[1] - host::sin_f32(h) * speed);
}

void rdr_free_rider(ServicesContext& ctx, uint64_t m) {
    // The rider stays in the table and is handed to creature_init; clearing the link afterwards
    // stops the drone from carrying it. rdr_remove_with_rider differs in that the rider goes too.
    if (const std::optional<uint64_t> rider = rdr_rider(ctx.table, m)) creature_init(ctx, *rider);
    rdr_seti(ctx.table, m, rdr_p::kRider, 0);
}

void rdr_remove_with_rider(ServicesContext& ctx, uint64_t m) {
    if (const std::optional<uint64_t> rider = rdr_rider(ctx.table, m)) despawn_moby(ctx, *rider);
    rdr_seti(ctx.table, m, rdr_p::kRider, 0);
    despawn_moby(ctx, m);
}

// False when the drone was removed.
bool rdr_destroyed(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The camera goes back first, while the drone's row is still running: rdr_release_camera
    // ignores a row in state 128 or above. The sound likewise stops before the removal.
    rdr_release_camera(ctx, m);
    rdr_free_rider(ctx, m);
    explode_at(ctx, kRererDroneBlast, m, t[m].position, 0);
    if (!rdr_escort(t, m)) {
        moby_on_destroyed(ctx, m, 0, -1);
        rdr_stop_sound(ctx, m);
        despawn_moby(ctx, m);
        return false;
    }
    rdr_stop_sound(ctx, m);
    // The new delay is set before the return to setup, so setup keeps it and does not add the
    // stagger by kLaunched.
    rdr_seti(t, m, rdr_p::kLaunchDelay, rdr_relaunch_delay(ctx));
    t[m].kept_in_grid = 0;
    t[m].state = rdr_s::kSetup;
    t[m].flags = static_cast<uint16_t>((t[m].flags & ~moby_flag::kCollected) | kRdrHide);
    return true;
}

void rdr_hover(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    float phase = rdr_f(t, m, rdr_p::kHoverPhase);
    // Takes away the old offset and adds the new one, so the hover needs no stored base height and
    // the states can move z freely in between. The swing is 0.17 to either side over 120 scaled
    // ticks; replacing the difference by a plain addition would make the drone climb or sink.
    float z = rdr_h::f(t[m].position.z) - 0.17f * host::cos_f32(phase);
    phase = wrap_angle(phase + 2.0f * std::numbers::pi_v<float> / static_cast<float>(rdr_frames(ctx, 120)));
    z = z + 0.17f * host::cos_f32(phase);
    rdr_setf(t, m, rdr_p::kHoverPhase, phase);
    t[m].position.z = rdr_h::w(z);
    if (const std::optional<uint64_t> rider = rdr_rider(t, m)) {
        // The copy comes after the hover so that the rider does not trail a tick behind. Animation
        // and grid are advanced here because the flags set below keep the rider from its own
        // update and refresh.
        t[*rider].position = t[m].position;
        t[*rider].rotation = t[m].rotation;
        moby_anim_advance(ctx, *rider);
        moby_refresh_grid(ctx.game, t, ctx.classes, *rider);
        t[*rider].flags = static_cast<uint16_t>(t[*rider].flags | moby_flag::kNoUpdate | moby_flag::kNoRefresh);
        return;
    }
    // Reached without a rider: the ground shadow is limited to drones other than escorts, in
    // flight, active and within 30 units of the hero.
    if (!rdr_escort(t, m) && t[m].state >= rdr_s::kApproach && t[m].always_active != 0 &&
        rdr_h::gap3(rdr_pos(t, m), rdr_h::vec(ctx.hero.position)) < 30.0f) {
        moby_ground_band(ctx, m);
        t[m].shadow_byte = 24;
    }
}

// ---- The shot ----------------------------------------------------------------------------

namespace rds_p = rerer_drone_shot_pvar;

constexpr uint8_t kRdsFlying = 1, kRdsBursting = 2;
constexpr uint8_t kRdsSpecialHeroState = 50;

struct RdsOwner {
    bool valid = false;
    uint64_t row = 0;
};
RdsOwner rds_owner(const MobyArray& t, uint64_t m) {
    // As with the rider, the owner is stored as its row plus one and 0 means none.
    const int64_t k = int64_t{rdr_i(t, m, rds_p::kOwner)} - 1;
    if (k < 0 || static_cast<uint64_t>(k) >= t.size()) return {};
    return {true, static_cast<uint64_t>(k)};
}

// The burst: away from the view by 0.4, a full blast with a short shake in
// the special case, else the small visual burst; then the shot goes.
void rds_burst(ServicesContext& ctx, uint64_t m, bool special) {
    MobyArray& t = ctx.table;
    const RdrVec p = rdr_pos(t, m);
    const RdrVec view = rdr_h::vec(ctx.view_position);
    const std::array<float, 3> d{p[0] - view[0], p[1] - view[1], p[2] - view[2]};
    const float len = host::sqrt_f32(rdr_h::dot3(d, d));
    if (len != 0.0f)
        t[m].position = rdr_h::point(p[0] + d[0] / len * 0.4f, p[1] + d[1] / len * 0.4f, p[2] + d[2] / len * 0.4f, p[3]);
    if (special) {
        explode_at(ctx, kRererDroneShotBlast, m, t[m].position, 0);
        ctx.game.shake_requests.push_back({rdr_h::w(0.025f), wrapping_cast<uint32_t>(rdr_frames(ctx, 20)), 0});
    } else {
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.25f, 13.0f, m, t[m].position, 0);
    }
    // The removal is last because both kinds of burst take the shot's row as their source.
    despawn_moby(ctx, m);
}

enum class RdsHit { kNone, kFriendly, kHostile };

RdsHit rds_hit(ServicesContext& ctx, uint64_t m, const RdsOwner& owner) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, m);
    if (!e) return RdsHit::kNone;
    const DamageRecord& rec = qz::at(ctx.game.damage_table.records, *e);
    // A hit with none of these bits is dropped and its slot freed, so it does not hide a later
    // one.
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & 0x23u) == 0) {
        t[m].damage_slot = 255;
        return RdsHit::kNone;
    }
    if (rec.source_kind == kNoHitKind) return RdsHit::kNone;
    // A hit counts as friendly when it comes from the shot's own owner, or from source kind 0 when
    // the shot has no owner. The caller lets friendly hits pass and bursts the shot on hostile
    // ones.
    const bool friendly = rec.source_kind == 0 ? !owner.valid : owner.valid && rec.source == owner.row;
    return friendly ? RdsHit::kFriendly : RdsHit::kHostile;
}

void rds_trail(ServicesContext& ctx, const RdrVec& at, const RdrVec& v) {
    const float len = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    std::array<float, 3> off{};
    // The trail starts 0.2 behind the shot and drifts forward along the flight; a shot without
    // speed leaves it at its own place.
    if (len != 0.0f)
        for (size_t k = 0; k < 3; ++k) off[k] = 0.2f * v[k] / len;
    const Ps2Vec start = rdr_h::point(at[0] - off[0], at[1] - off[1], at[2] - off[2], at[3]);
    const Ps2Vec drift = rdr_h::point(off[0], off[1], off[2]);
    const uint32_t r1 = rand_next(ctx.seed), r2 = rand_next(ctx.seed);
    spawn_particle_type04(ctx, Type04Params{start, drift, 0x6F00AFFFu, 0x000000FFu,
                                            rdr_frames(ctx, static_cast<int32_t>((r1 >> 16) & 7u) + 15), 40,
                                            static_cast<int16_t>(((r2 >> 16) & 15u) + 20u), 1});
    const uint32_t r3 = rand_field15(rand_next(ctx.seed)), r4 = rand_field15(rand_next(ctx.seed));
    spawn_particle_type04(ctx, Type04Params{start, drift, 0x1FFFFFFFu, 0x004F4F4Fu,
                                            rdr_frames(ctx, static_cast<int32_t>(r3 % 31u) + 30), 40,
                                            static_cast<int16_t>(r4 % 26u + 50u), 0});
}

void rds_fly(ServicesContext& ctx, uint64_t m, const RdsOwner& owner, bool special) {
    MobyArray& t = ctx.table;
    const RdrVec old = rdr_pos(t, m);
    const RdrVec v = rdr_h::pvar_vec(t, m, rds_p::kVelocity);
    const RdrVec now{old[0] + v[0], old[1] + v[1], old[2] + v[2], old[3] + v[3]};
    t[m].position = rdr_h::words(now);
    const float heading = rdr_f(t, m, rds_p::kHeading);
    t[m].rotation.z = rdr_h::w(heading);
    // The shot spins 6 degrees a tick, a full turn in 60.
    t[m].rotation.x = rdr_h::w(wrap_angle(rdr_h::f(t[m].rotation.x) + 0.104719765f));
    rds_trail(ctx, now, v);
    // The segment covers the whole step just flown, so something thin between two positions is not
    // skipped. The probe of radius 0.2 then catches near misses at the new position.
    CollisionResult hit = collision_segment_query(ctx, rdr_h::words(now), rdr_h::words(old), 0, 1, m);
    if (hit.kind == kHitNone) hit = collision_probe_ctx(ctx, rdr_h::words(now), rdr_h::w(0.2f), 0, 1, m);
    if (hit.kind != kHitNone) {
        // The shot does not damage its owner, yet touching it still ends the flight, as does a hit
        // on the level.
        if (hit.kind == kHitMoby && hit.moby_index < t.size() && !(owner.valid && hit.moby_index == owner.row)) {
            float strength = 1.0f;
            // The strength is 1, but in the special case it is 3 while kLaunched is below 16 and 2
            // from then on.
            if (special) strength = rdr_word(ctx, rdr_w::kLaunched) < 16 ? 3.0f : 2.0f;
            HitTemplate h;
            h.source_kind = 1;
            h.source = m;
            h.direction = rdr_h::point(host::cos_f32(heading), host::sin_f32(heading), 1.0f, 5627.9248f);
            h.hit_kind = 0x10003;
            h.strength = rdr_h::w(strength);
            h.direction_present = 1;
            h.hit_value = static_cast<int16_t>(t[m].class_id);
            h.byte_a = 0x01;
            h.byte_b = 0x01;
            damage_submit(t, ctx.game.damage_table, hit.moby_index, h);
        }
        // This just marks the shot; the burst itself happens at the start of its next update.
        t[m].state = kRdsBursting;
    }
    const int32_t life = rdr_i(t, m, rds_p::kLife);
    // A life of 1 or less ends the flight here, through the same burst as a contact.
    if (life >= 2) {
        rdr_seti(t, m, rds_p::kLife, life - 1);
    } else {
        rdr_seti(t, m, rds_p::kLife, 0);
        t[m].state = kRdsBursting;
    }
}

}  // namespace

void rerer_drone_fire(ServicesContext& ctx, float h, float v, const Ps2Vec& velocity, const Ps2Vec& start, bool owned,
                      uint64_t owner, int32_t life) {
    namespace rds_p = rerer_drone_shot_pvar;
    const SlotSpawn s = spawn_moby(ctx, kRererDroneShotClass);
    // With no slot free there is simply no shot; the drone's shot count has gone up all the same.
    if (!s.taken) return;
    const uint64_t row = s.slot;
    MobyArray& t = ctx.table;
    pvar_extend(t, row, rds_p::kSize);
    MobyRecord& m = t[row];
    m.always_active = 1;
    m.activation_distance = 255;
    m.spawn_mark = 126;
    m.state = 1;
    m.position = start;
    const RdrVec d = rdr_h::vec(velocity);
    m.rotation.z = rdr_h::w(creature_angle_of(d[0], d[1]));
    // A climbing shot gets a negative y rotation, the same sense as the pitch in rdr_attack.
    m.rotation.y = rdr_h::w(-creature_angle_of(host::sqrt_f32(d[0] * d[0] + d[1] * d[1]), d[2]));
    pvar_write_vec4(t, row, rds_p::kVelocity, velocity);
    rdr_seti(t, row, rds_p::kOwner, owned ? wrapping_cast<int32_t>(owner + 1) : 0);
    rdr_seti(t, row, rds_p::kLife, rdr_frames(ctx, life));
    rdr_setf(t, row, 24, 0.0f);
    // The given heading is what the flight writes to the z rotation from the first update on,
    // replacing the value computed above.
    rdr_setf(t, row, rds_p::kHeading, h);
    rdr_setf(t, row, rds_p::kSpeed, v);
    rdr_setf(t, row, 40, 0.0f);
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
}

void rerer_drone_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_extend(t, m, rdr_p::kSize);
    if (ctx.game.flow_mode == 2) return;
    TargetPick target;
    // The target is chosen once, ahead of the states, and handed to the attack and the patrol.
    creature_find_target(target, ctx, m, 70.0f, {}, 0, 0);
    // The manipulator that scales the rider's joint 0 lives in the drone's block, so it is set up
    // anew for whichever rider the drone carries.
    if (const std::optional<uint64_t> rider = rdr_rider(t, m); rider && t[*rider].state < 128)
        joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.7f, *rider, 0, m, rdr_p::kRiderManip);
    rdr_take_hit(ctx, m);
    // The slot is cleared after the hit has been dealt with, so one hit is not counted on two
    // ticks.
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, rdr_p::kFlash);

    const bool giant = hero_body_override(ctx) == 2;
    const float scale = ctx.classes.template_scale(kRererDroneClass);
    // The scale is computed from the class template on every tick, so the halving does not build
    // up and the drone returns to full size when the override ends. The rider follows the same
    // rule.
    t[m].scale = rdr_h::w(giant ? scale * 0.5f : scale);
    if (const std::optional<uint64_t> rider = rdr_rider(t, m)) {
        const float rs = ctx.classes.template_scale(t[*rider].class_id);
        t[*rider].scale = rdr_h::w(giant ? rs * 0.5f : rs);
    }

    const uint8_t state = t[m].state;
    // The engine runs from approach to stagger; this range relies on the numeric order of the
    // states. The loop starts when no voice is held, so it is not restarted each tick.
    if (state >= rdr_s::kApproach && state <= rdr_s::kStagger) {
        if (rdr_i(t, m, rdr_p::kVoice) == -1) rdr_seti(t, m, rdr_p::kVoice, push_moby_event(ctx, 3, 4, m));
    } else {
        rdr_stop_sound(ctx, m);
    }

    const bool escort = rdr_escort(t, m);
    // Once the battle begins, the drones that are not escorts give up the camera, and they are
    // removed with their riders as soon as they are no longer active.
    if (ctx.game.current_level == kRdrLevel && ctx.game.console_globals.contains(rdr_w::kBattleStart) && !escort &&
        rdr_word(ctx, rdr_w::kBattleStart) != 0) {
        rdr_release_camera(ctx, m);
        if (t[m].always_active == 0) {
            rdr_remove_with_rider(ctx, m);
            return;
        }
    }
    if (escort) {
        // The two removals differ in the rider's fate: a pending request for the group takes it
        // away with the drone, while the end signal frees it and removes the drone alone.
        if (level_request_pending(ctx, t[m].respawn_group)) {
            rdr_remove_with_rider(ctx, m);
            return;
        }
        if (rdr_word(ctx, rdr_w::kEndSignal) != 0) {
            rdr_free_rider(ctx, m);
            despawn_moby(ctx, m);
            return;
        }
    }

    switch (t[m].state) {
    case rdr_s::kSetup: rdr_setup(ctx, m); break;
    case rdr_s::kWaiting: rdr_wait(ctx, m); break;
    case rdr_s::kApproach: rdr_approach(ctx, m); break;
    case rdr_s::kAttack: rdr_attack(ctx, m, target); break;
    case rdr_s::kPatrol: rdr_patrol(ctx, m, target); break;
    case rdr_s::kStagger: rdr_stagger(t, m); break;
    case rdr_s::kDestroyed:
        // A removed drone must not reach the hover, which would write to a row already given up.
        if (!rdr_destroyed(ctx, m)) return;
        break;
    default: break;
    }
    rdr_hover(ctx, m);
}

void rerer_drone_shot_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A block too short to hold the flight data cannot be flown, so the shot goes without a burst.
    if (t[m].pvars.size() < rds_p::kSize) {
        despawn_moby(ctx, m);
        return;
    }
    const RdsOwner owner = rds_owner(t, m);
    const bool special = ctx.game.current_level == kRdrLevel && ctx.hero.state == kRdsSpecialHeroState;
    // Tested before anything else, so a marked shot neither moves nor takes another hit before it
    // bursts.
    if (t[m].state == kRdsBursting) {
        rds_burst(ctx, m, special);
        return;
    }
    if (t[m].state != kRdsFlying) return;
    const RdsHit hit = rds_hit(ctx, m, owner);
    if (hit == RdsHit::kHostile) {
        t[m].state = kRdsBursting;
        return;
    }
    if (special && owner.valid) {
        // In the special case the shot follows its owner's fate: it vanishes silently when the
        // owner's row is finished and bursts when the owner is back in state 0 or 1.
        const uint8_t s = t[owner.row].state;
        if (s >= 128) {
            despawn_moby(ctx, m);
            return;
        }
        if (s == 0 || s == 1) {
            t[m].state = kRdsBursting;
            return;
        }
    }
    rds_fly(ctx, m, owner, special);
}

}  // namespace qz::game
