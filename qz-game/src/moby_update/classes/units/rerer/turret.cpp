/*
 * Runs a gun turret that the hero mounts, aims and fires, as a state machine stepped once per
 * update. Set-up leads to waiting or dormant, waiting to manned, and manned to won or destroyed. A
 * manned tick goes through target tracking, hits, health, the guarded moby, aim, fire and camera
 * in that order, and an early return drops the rest. The states share the moby's private
 * variables, while the manned and destroyed flags and the ride count live in console globals. The
 * HUD builder only reads health, lock, heading and pitch from the same row.
 */
#include "qz-game/src/moby_update/classes/units/rerer/turret.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rtp = rerer_turret_pvar;
namespace rts = rerer_turret_state;
namespace rtw = rerer_turret_word;
namespace rth = creature_host;
using RererTurretV3 = std::array<float, 3>;

constexpr float kRererTurretPi = 3.1415927f;
constexpr float kRererTurretHalfPi = 1.5707964f;
// The pitch limits are 45 degrees down and 35 degrees up, in radians.
constexpr float kRererTurretPitchLow = -0.785398185f;
constexpr float kRererTurretPitchHigh = 0.610865235f;
// Angular rates are radians per tick. With the stick at 1.0 the yaw rate aims for 2.5 degrees a
// tick, reached from rest in 38 steps of the gain and lost again in 25 steps of the brake. The
// minus sign makes a positive stick value lower the heading.
constexpr float kRererTurretYawPerStick = -0.0436332338f;
constexpr float kRererTurretYawGain = 0.00116355298f;
constexpr float kRererTurretYawBrake = 0.00174532947f;
// Pitch tops out near 1.17 degrees a tick with the stick at 1.0, taking 24 gain steps to reach and
// 6 brake steps to stop.
constexpr float kRererTurretPitchPerStick = 0.020362176f;
constexpr float kRererTurretPitchGain = 0.000872664736f;
constexpr float kRererTurretPitchBrake = 0.00349065894f;
constexpr float kRererTurretShellSpeed = 0.8333334f;
constexpr float kRererTurretNear = 7.0f;
constexpr float kRererTurretMountReach = 1.3f;
constexpr float kRererTurretFullHealth = 200.0f;
constexpr float kRererTurretSegment = 0.1963495f;  // a 32nd of a turn
constexpr uint32_t kRererTurretFireBits = 0x20u | 0x80u;
constexpr uint32_t kRererTurretSparkColour = 0x5F2F4F6Fu;
constexpr uint32_t kRererTurretFlashColour = 0x2F4F7F7Fu;
constexpr uint16_t kRererTurretWideClass = 326;
constexpr uint16_t kRererTurretNarrowClass = 1278;
// Half-widths of the lock-on window: 7 degrees both ways, or 2 in yaw and 3 in pitch for the
// narrow class.
constexpr float kRererTurretWindow = 0.12217305f;
constexpr float kRererTurretNarrowYaw = 0.034906585f;
constexpr float kRererTurretNarrowPitch = 0.05235988f;

// Cooldowns, countdowns and particle lives are scaled by the frame factor here. The angular rates
// and the shell speed are applied per tick without it.
int32_t rerer_turret_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
float rerer_turret_f32(const MobyArray& t, uint64_t row, uint64_t at) { return rth::pvar_f32(t, row, at); }
void rerer_turret_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { rth::set_pvar_f32(t, row, at, v); }
int32_t rerer_turret_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}
void rerer_turret_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
// A console value as a plain float, exponent-255 words as the largest finite
// value of their sign.
float rerer_turret_plain(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
float rerer_turret_heading(const MobyRecord& m) { return rth::f(m.rotation.z); }
// Turns a stored link word into a table row. Negative and past-the-end values give none, so
// callers can index with the result directly, but the moby's state is still theirs to check.
std::optional<uint64_t> rerer_turret_moby(const MobyArray& t, int32_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

// Packs the unit record into the high half and the kind into the low byte, so record 5 with kind 9
// becomes 0x00050009. An address with no record on this level queues nothing.
void rerer_turret_queue(ServicesContext& ctx, uint32_t address, uint8_t kind, uint64_t row) {
    if (const std::optional<uint16_t> rec = unit_record_at(kRererTurretLevel, address))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*rec} << 16 | kind, row));
}

void rerer_turret_no_health_override(ServicesContext& ctx) {
    HeroOverride o;
    o.kind = flow_override::kNoHealth;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
}

// The hero stands on this moby by his ground contact.
bool rerer_turret_stood_on(const ServicesContext& ctx, uint64_t row) {
    // The moby number counts only while the low byte of the contact kind is non-zero; a matching
    // row alone is not enough.
    return (ctx.hero.ground_hit_kind & 0xFFu) != 0 && ctx.hero.ground_hit_moby == row;
}

// Height is ignored, so a hero well above or below the turret can still be within range.
float rerer_turret_flat_distance(const MobyRecord& m, const Ps2Vec& p) {
    const float dx = rth::f(p.x) - rth::f(m.position.x), dy = rth::f(p.y) - rth::f(m.position.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// v scaled to length len; a zero vector gives zero.
RererTurretV3 rerer_turret_to_length(const RererTurretV3& v, float len) {
    const float l = host::sqrt_f32(rth::dot3(v, v));
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = len / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}

// Packs a leading word and three floats as 16 bytes, low byte first. The shifts fix that order
// whatever the host's own byte order; a first word of 1 gives 01 00 00 00.
std::array<uint8_t, 16> rerer_turret_record(uint32_t first, const RererTurretV3& v) {
    std::array<uint8_t, 16> r{};
    const std::array<uint32_t, 4> words{first, std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                        std::bit_cast<uint32_t>(v[2])};
    for (size_t k = 0; k < 16; ++k) r[k] = static_cast<uint8_t>(words[k / 4] >> (8 * (k % 4)));
    return r;
}

// ---- State 0 and 3 ---------------------------------------------------------------

void rerer_turret_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Both flags are cleared before the pending test, so a turret that goes straight to dormant
    // also resets them.
    ctx.game.console_globals[rtw::kManned] = 0;
    ctx.game.console_globals[rtw::kDestroyed] = 0;
    // This is the same group that the won branch of rerer_turret_linked passes to level_request_2.
    if (level_request_pending(ctx, t[row].respawn_group)) {
        t[row].state = rts::kDormant;
        return;
    }
    // Aiming later turns the barrel through this manipulator, so it must be installed before the
    // turret can be manned.
    joint_manip_install(ctx, row, 0, row, rtp::kBarrelManip);
    t[row].state = rts::kWaiting;
    rerer_turret_set_i32(t, row, rtp::kUnused132, 200);
    t[row].rotation.y = rth::w(0.0f);
    // The cooldown runs down only in the manned state, so these 30 frames delay the first shot
    // after mounting, not the wait before it.
    pvar_write_u16(t, row, rtp::kFireCooldown, wrapping_cast<uint16_t>(rerer_turret_frames(ctx, 30)));
    pvar_write_u16(t, row, rtp::kUnused114, 0);
    rerer_turret_set_f32(t, row, rtp::kPitchRate, 0.0f);
    rerer_turret_set_f32(t, row, rtp::kYawRate, 0.0f);
    rerer_turret_set_i32(t, row, rtp::kUnused152, -1);
    // The placed height is kept as the reference from which waiting sinks the turret and to which
    // it rises again.
    pvar_write_f32(t, row, rtp::kRestHeight, t[row].position.z);
    // These are the float bits of pi, half a turn; rerer_turret_linked restores the same heading.
    t[row].rotation.z = Ps2Float{0x40490FDBu};
}

// One-time entry into the manned state. Health is filled here and not at set-up, so a ride begins
// with the full 200.
void rerer_turret_mount(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    {
        const MobyRecord& m = t[row];
        scene_request_0(ctx, {m.position.x, m.position.y, m.position.z}, {m.rotation.x, m.rotation.y, m.rotation.z},
                        1, 0, 0);
    }
    if (t[row].anim.target_sequence != 5) moby_set_anim_frame(ctx, row, 5, 0);
    hero_snapshot_set_slot0(ctx, 50, 1);
    // Requesting the camera now covers this tick, as the manned state does so only from the next
    // one.
    rerer_turret_camera(ctx, row);
    rerer_turret_set_f32(t, row, rtp::kHealth, kRererTurretFullHealth);
    // 255 means no hit. A hit taken while waiting is dropped here, so it cannot be charged to the
    // new ride.
    t[row].damage_slot = 255;
    ctx.game.console_globals[rtw::kRides] = wrapping_add(ps2_global_read(ctx.game.console_globals, rtw::kRides), 1u);
    t[row].state = rts::kManned;
}

// While the hero is near, the turret sinks and swings round; otherwise it rises back to its rest
// height. Mounting is tested last, against the position just updated.
void rerer_turret_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float rest = rerer_turret_f32(t, row, rtp::kRestHeight);
    const bool near = rerer_turret_flat_distance(t[row], ctx.hero.position) < kRererTurretNear ||
                      rerer_turret_stood_on(ctx, row);
    MobyRecord& m = t[row];
    float z = rth::f(m.position.z);
    if (near) {
        // Covers 11 percent of the remaining way to 1.2 below rest each tick. From a rest of 10.0
        // the goal is 8.8 and the first step goes to 9.868.
        z = z + ((rest - 1.2f) - z) * 0.11f;
        const float dx = rth::f(ctx.hero.position.x) - rth::f(m.position.x);
        const float dy = rth::f(ctx.hero.position.y) - rth::f(m.position.y);
        const float heading = rerer_turret_heading(m);
        // The error is zero when the heading is a quarter turn past the bearing to the hero.
        // Shells leave a quarter turn past the heading, so the barrel settles pointing away from
        // the hero.
        const float a = wrap_angle(wrap_angle(host::angle_of(dy, dx) - heading) + kRererTurretHalfPi);
        // A damped spring: each tick adds 1 percent of the error to the turn rate and then keeps
        // 90 percent of it, so the swing builds up and dies out smoothly.
        const float turn = wrap_angle(a * 0.01f + rerer_turret_f32(t, row, rtp::kTurnRate)) * 0.9f;
        rerer_turret_set_f32(t, row, rtp::kTurnRate, turn);
        m.rotation.z = rth::w(wrap_angle(heading + turn));
    } else {
        // Rises a sixtieth of a unit per tick. A last step that overshoots is set to exactly the
        // rest height on the next tick.
        z = z < rest ? z + 0.016666668f : rest;
    }
    m.position.z = rth::w(z);
    // The hero's own moby gives the mounting position when it is in the table; otherwise the hero
    // record does.
    const bool hero_moby = ctx.hero_found && ctx.hero_slot < t.size();
    const Ps2Vec& at = hero_moby ? t[ctx.hero_slot].position : ctx.hero.position;
    // Mounting needs more than 15 scaled grounded frames within 1.3 units, so a brief touch while
    // jumping across does not start it.
    if (rerer_turret_flat_distance(t[row], at) < kRererTurretMountReach &&
        ctx.hero.grounded_frames > rerer_turret_frames(ctx, 15))
        rerer_turret_mount(ctx, row);
}

// ---- State 4 ---------------------------------------------------------------------

void rerer_turret_take_hits(ServicesContext& ctx, uint64_t row) {
    // Charges at most one hit per tick and then ignores hits for a short while. A cooldown of 4
    // goes 3, 2, 1 over three ticks without looking for hits; on the fourth it becomes 0 and the
    // damage slot is read again.
    MobyArray& t = ctx.table;
    const int32_t cooldown = rerer_turret_i32(t, row, rtp::kHitCooldown);
    if (cooldown >= 2) {
        rerer_turret_set_i32(t, row, rtp::kHitCooldown, cooldown - 1);
    } else {
        rerer_turret_set_i32(t, row, rtp::kHitCooldown, 0);
        const uint8_t slot = t[row].damage_slot;
        const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
        // The slot is only an index into a shared table, so it must be in range and its record
        // must still name this moby as the target.
        if (slot != 255 && slot < ring.size() && ring[slot].target == row) {
            const DamageRecord& rec = ring[slot];
            // Only records with bit 0 of the hit kind set and a source kind other than 2 cost
            // health.
            if ((std::bit_cast<uint32_t>(rec.hit_kind) & 1u) != 0 && rec.source_kind != 2) {
                rerer_turret_set_i32(t, row, rtp::kHitCooldown, rerer_turret_frames(ctx, 4));
                rerer_turret_set_f32(t, row, rtp::kHealth,
                                     rerer_turret_f32(t, row, rtp::kHealth) - rerer_turret_plain(rec.strength));
            }
        }
    }
    // Cleared during the cooldown as well, so hits that land in it are discarded and not saved for
    // later.
    t[row].damage_slot = 255;
}

// The health checks; false stops the tick (the turret is destroyed).
bool rerer_turret_health_checks(ServicesContext& ctx, uint64_t row, int32_t h) {
    // Must follow rerer_turret_take_hits, so a hit that empties the health ends the ride in the
    // same tick.
    MobyArray& t = ctx.table;
    const float health = rerer_turret_f32(t, row, rtp::kHealth);
    // A set flag bit ends the ride from outside. If more than half of the 200 health is left, the
    // ride counted at mounting is taken back. Clearing the byte makes this act once per request.
    if ((ctx.game.turret_inputs.flag_byte & 1u) != 0) {
        if (health > 100.0f)
            ctx.game.console_globals[rtw::kRides] =
                wrapping_sub(ps2_global_read(ctx.game.console_globals, rtw::kRides), 1u);
        ctx.game.turret_inputs.flag_byte = 0;
        rerer_turret_no_health_override(ctx);
    }
    if (health <= 0.0f) {
        ctx.game.console_globals[rtw::kDestroyed] = 1;
        // The countdown starts at the caller's 120 scaled frames and is run down by the destroyed
        // state.
        pvar_write_u16(t, row, rtp::kDeathCountdown, wrapping_cast<uint16_t>(h));
        t[row].state = rts::kDestroyed;
        return false;
    }
    return true;
}

// The guarded moby; false stops the tick (the fight is won).
bool rerer_turret_linked(ServicesContext& ctx, uint64_t row) {
    // Without a valid link, or while bit 7 of the linked moby's state is clear, the fight goes on
    // and nothing is changed.
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> linked = rerer_turret_moby(t, rerer_turret_i32(t, row, rtp::kLinked));
    if (!linked || (t[*linked].state & 0x80u) == 0) return true;
    if (ctx.game.flow_mode != 2) {
        level_request_2(ctx, t[row].respawn_group);
        level_request_1(ctx, 13);
        play_cinematic(ctx, 13);
        // The manned tick has already set this flag, so it has to be cleared again on the way out.
        ctx.game.console_globals[rtw::kManned] = 0;
        hero_snapshot_place(ctx, {rth::w(328.4f), rth::w(338.7f), rth::w(60.98f)},
                            {rth::w(0.0f), rth::w(0.0f), rth::w(-1.7f), rth::w(0.0f)}, 0, true);
        t[row].state = rts::kWon;
        return false;
    }
    // In flow mode 2 this branch runs again on every manned tick, so the manipulator and animation
    // are each tested first and changed only once. The height and heading are simply rewritten.
    if (t[row].pvars.at(rtp::kBarrelManip + 1) != 0) joint_manip_remove(ctx, row, row, rtp::kBarrelManip);
    if (t[row].anim.target_sequence != 0) moby_set_anim_frame(ctx, row, 0, 0);
    t[row].position.z = pvar_read_word(t, row, rtp::kRestHeight);
    t[row].rotation.z = Ps2Float{0x40490FDBu};
    return true;
}

// The stick sets a wanted rate, the stored rate steps towards it, and the angle then adds the
// rate. The turret therefore keeps moving briefly after the stick is released.
void rerer_turret_aim(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const PadState& pad = ctx.hero.input.pad;
    const float sx = rerer_turret_plain(pad.game_sticks[2]);
    float sy = rerer_turret_plain(pad.game_sticks[3]);
    // With the stick option at 0, the vertical axis is reversed.
    if (ctx.game.turret_inputs.stick_option == 0) sy = -sy;
    const float yaw_rate = rerer_turret_rate_step(rerer_turret_f32(t, row, rtp::kYawRate),
                                                  sx * kRererTurretYawPerStick, kRererTurretYawGain,
                                                  kRererTurretYawBrake);
    rerer_turret_set_f32(t, row, rtp::kYawRate, yaw_rate);
    t[row].rotation.z = rth::w(wrap_angle(rerer_turret_heading(t[row]) + yaw_rate));
    const float pitch_rate = rerer_turret_rate_step(rerer_turret_f32(t, row, rtp::kPitchRate),
                                                    sy * kRererTurretPitchPerStick, kRererTurretPitchGain,
                                                    kRererTurretPitchBrake);
    rerer_turret_set_f32(t, row, rtp::kPitchRate, pitch_rate);
    float pitch = wrap_angle(rerer_turret_f32(t, row, rtp::kPitch) + pitch_rate);
    // Only the angle is clamped. The stored rate stays as it is and still has to brake after the
    // stick is released at a limit.
    pitch = pitch < kRererTurretPitchLow ? kRererTurretPitchLow : (pitch > kRererTurretPitchHigh ? kRererTurretPitchHigh : pitch);
    rerer_turret_set_f32(t, row, rtp::kPitch, pitch);
    // The joint takes the negated pitch, the same sign change that rerer_turret_camera makes.
    moby_set_joint_axis_rotation(ctx, row, row, rtp::kBarrelManip, -pitch, 1);
}

// The two barrels take turns: barrel value 1 plays animation 4 and fires from joint 2, other
// values play animation 3 and fire from joint 1. The value is switched for the next shot.
void rerer_turret_fire(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t b = pvar_read_u32(t, row, rtp::kBarrel);
    moby_play_anim(ctx, row, b == 1 ? 4 : 3, 0, 1);
    const float yaw = wrap_angle(rerer_turret_heading(t[row]) + kRererTurretHalfPi);
    const float p = rerer_turret_f32(t, row, rtp::kPitch);
    const float cp = host::cos_f32(p);
    // A unit direction from yaw and pitch times the shell speed, so d is also the distance covered
    // in one tick. Positive pitch points up.
    const RererTurretV3 d{cp * host::cos_f32(yaw) * kRererTurretShellSpeed,
                          cp * host::sin_f32(yaw) * kRererTurretShellSpeed, host::sin_f32(p) * kRererTurretShellSpeed};
    HostVec4 muzzle{};
    if (b == 1) {
        pvar_write_u32(t, row, rtp::kBarrel, 0);
        muzzle = moby_joint_world(ctx, row, 2);
    } else {
        muzzle = moby_joint_world(ctx, row, 1);
        pvar_write_u32(t, row, rtp::kBarrel, 1);
    }
    // Moves the start point three shell steps, about 2.5 units, forward from the joint. Adding
    // them one at a time fixes the float rounding, which a single product could change.
    for (size_t i = 0; i < 3; ++i) muzzle[i] = ((muzzle[i] + d[i]) + d[i]) + d[i];
    const Ps2Vec m = rth::point(muzzle[0], muzzle[1], muzzle[2], muzzle[3]);
    const Ps2Vec dv = rth::point(d[0], d[1], d[2], 0.0f);
    ServicesShotParticles particles;
    spawn_turret_shell(ctx, particles, true, row, m, dv, false, 0);
    push_moby_event(ctx, 0, 0, row);
    ctx.game.shake_requests.push_back({rth::w(0.03f), wrapping_cast<uint32_t>(rerer_turret_frames(ctx, 10)), 0});
    ctx.game.shake_requests.push_back({rth::w(0.03f), wrapping_cast<uint32_t>(rerer_turret_frames(ctx, 7)), 1});
    // The manned tick counts down before it tests the trigger, so holding the button gives one
    // shot every 20 scaled frames.
    pvar_write_u16(t, row, rtp::kFireCooldown, wrapping_cast<uint16_t>(rerer_turret_frames(ctx, 20)));
    const float speed = host::sqrt_f32(rth::dot3(d, d));
    const float spread = 0.65f * speed;
    // Each spark's random part is 0.65 of the shell speed before the shell velocity is added.
    // Being shorter than that velocity, it can tilt a spark by about 40 degrees at most, never
    // backwards. The draws share ctx.seed, so reordering them changes all later random values.
    for (int k = 0; k < 5; ++k) {
        RererTurretV3 v{};
        for (float& c : v) c = ps2_rand_float(ctx.seed, rth::w(-1.0f), rth::w(1.0f)).to_host();
        v = rerer_turret_to_length(v, spread);
        v = {v[0] + d[0], v[1] + d[1], v[2] + d[2]};
        // The sum gives only the direction; the speed is drawn anew between about 0.05 and 0.1.
        v = rerer_turret_to_length(v, ps2_rand_float(ctx.seed, Ps2Float{0x3D4CCCCEu}, Ps2Float{0x3DCCCCCEu}).to_host());
        const int32_t life = ps2_rand_range(ctx.seed, rerer_turret_frames(ctx, 5), rerer_turret_frames(ctx, 10));
        spawn_particle_type27(ctx, rth::w(50000.0f), m, rth::point(v[0], v[1], v[2], 0.0f),
                              std::bit_cast<int32_t>(kRererTurretSparkColour), life);
    }
    const RererTurretV3 flash = rerer_turret_to_length(d, 0.008333334f);
    const int32_t life = ps2_rand_range(ctx.seed, rerer_turret_frames(ctx, 4), rerer_turret_frames(ctx, 7));
    spawn_particle_type27(ctx, rth::w(500000.0f), m, rth::point(flash[0], flash[1], flash[2], 0.0f),
                          std::bit_cast<int32_t>(kRererTurretFlashColour), life);
}

// One tick with the hero in the turret. Tracking and hits run first, then the checks that can
// leave the state, and control input comes last, so a turret lost or won this tick neither turns
// nor fires.
void rerer_turret_manned(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t h = rerer_turret_frames(ctx, 120);
    {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.swallowed_bytes = {1, 1};
        s.value_request_b = {1, wrapping_cast<uint32_t>(h)};
        s.value_request_c = {1, wrapping_cast<uint32_t>(h)};
    }
    ctx.game.console_globals[rtw::kManned] = 1;
    // Queued ahead of the checks, so the gauges are also requested on the tick that ends the ride.
    if (ctx.game.flow_mode != 2 && ps2_global_read(ctx.game.console_globals, rtw::kNoAim) == 0)
        rerer_turret_queue(ctx, kRererTurretHudAddress, deferred_kind::kFrameHook, row);
    rerer_turret_track_targets(ctx, row);
    rerer_turret_take_hits(ctx, row);
    if (ps2_global_read(ctx.game.console_globals, rtw::kNoChecks) == 0 && !rerer_turret_health_checks(ctx, row, h))
        return;
    if (!rerer_turret_linked(ctx, row)) return;
    // With this word set, hits and checks have still run, but aim, cooldown, firing and camera
    // stand still.
    if (ps2_global_read(ctx.game.console_globals, rtw::kNoAim) != 0) return;
    rerer_turret_aim(ctx, row);
    // Returns to animation 5, the one set at mounting, after a firing animation has raised this
    // flag.
    if ((t[row].anim.advance_flags & 0x02u) != 0) moby_play_anim(ctx, row, 5, 0, 1);
    const uint16_t cooldown = pvar_read_u16(t, row, rtp::kFireCooldown);
    if (cooldown != 0) pvar_write_u16(t, row, rtp::kFireCooldown, static_cast<uint16_t>(cooldown - 1));
    if ((ctx.hero.input.pad.buttons & kRererTurretFireBits) != 0 && pvar_read_u16(t, row, rtp::kFireCooldown) == 0)
        rerer_turret_fire(ctx, row);
    // Comes after aiming, so the view uses this tick's heading and pitch.
    rerer_turret_camera(ctx, row);
}

// ---- State 7 ---------------------------------------------------------------------

void rerer_turret_explosion(ServicesContext& ctx, uint64_t row) {
    // Sets off a blast 0.7 to 1.2 units from the view position, with yaw and pitch each up to 30
    // degrees off the view angles, so it appears close to the player's eye.
    const float s = ps2_rand_float(ctx.seed, rth::w(0.7f), rth::w(1.2f)).to_host();
    const float a1 = wrap_angle(ps2_rand_signed(ctx.seed, rth::w(0.0f), rth::w(0.52359879f)).to_host() +
                                rerer_turret_plain(ctx.camera_yaw));
    const float a2 = wrap_angle(ps2_rand_signed(ctx.seed, rth::w(0.0f), rth::w(0.52359879f)).to_host() +
                                rerer_turret_plain(ctx.hero.input.camera_vector[1]));
    const float c2 = host::cos_f32(a2);
    const Ps2Vec& v = ctx.view_position;
    const Ps2Vec p = rth::point(rerer_turret_plain(v.x) + c2 * host::cos_f32(a1) * s,
                                rerer_turret_plain(v.y) + c2 * host::sin_f32(a1) * s,
                                rerer_turret_plain(v.z) + host::sin_f32(a2) * s, rerer_turret_plain(v.w));
    const float e = ps2_rand_float(ctx.seed, rth::w(0.5f), rth::w(1.3f)).to_host();
    ExplosionRecord rec;
    // Radius and damage are zero: these blasts are for show and the countdown alone decides when
    // the ride ends.
    rec.blast_radius = 0.0f;
    rec.blast_damage = 0.0f;
    rec.shell_size = e;
    rec.flash_size = e * 0.57f;
    rec.far_distance = 10.0f;
    rec.effect_scale = 0.7f;
    rec.glow_size = 0.0f;
    rec.spark_count = 7;
    rec.fire_count = 15;
    rec.ember_count = 25;
    rec.debris_count = 0;
    rec.blast_sound = 3;
    rec.shake = 0;
    explode_at(ctx, rec, row, p, 0);
    // The remainder is 0 to 8, so the next blast follows after 5 to 13 scaled frames.
    const int32_t n = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 9u);
    pvar_write_u16(ctx.table, row, rtp::kExplosionTimer, wrapping_cast<uint16_t>(rerer_turret_frames(ctx, 5 + n)));
}

void rerer_turret_destroyed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    rerer_turret_queue(ctx, kRererTurretTintAddress, deferred_kind::kBatches, row);
    const uint16_t timer = pvar_read_u16(t, row, rtp::kExplosionTimer);
    // Both 0 and 1 count as run out, so a timer never set gives a blast at once. The explosion
    // then sets the timer anew.
    if (timer == 0 || timer == 1)
        rerer_turret_explosion(ctx, row);
    else
        pvar_write_u16(t, row, rtp::kExplosionTimer, static_cast<uint16_t>(timer - 1));
    const uint16_t countdown = pvar_read_u16(t, row, rtp::kDeathCountdown);
    if (countdown >= 2) {
        pvar_write_u16(t, row, rtp::kDeathCountdown, static_cast<uint16_t>(countdown - 1));
        return;
    }
    // Nothing here leaves the state, so once the countdown has run out the override is added again
    // every tick and the blasts go on.
    pvar_write_u16(t, row, rtp::kDeathCountdown, 0);
    rerer_turret_no_health_override(ctx);
}

// ---- HUD -------------------------------------------------------------------------

using RererTurretCorners = std::array<std::array<float, 2>, 4>;

// The corners of a quad turned about the HUD centre (the shared HUD rule:
// two folds, lanes truncated to sixteenths) as the HUD list holds them.
RererTurretCorners rerer_turret_hud_corners(const std::array<float, 4>& angles, float base, float rx, float ry) {
    const std::array<HudQuadPoint, 4> p = hud_rotated_corners(angles, base, rx, ry);
    RererTurretCorners out{};
    for (size_t k = 0; k < 4; ++k) out[k] = {p[k].x, p[k].y};
    return out;
}

// A point of the health ring: 40 pixels from the gauge's centre at angle a,
// clockwise from the top.
std::array<float, 2> rerer_turret_ring_point(float a) {
    // The offsets are cut to whole pixels. Angle 0 gives (64, 316) and a quarter turn gives (104,
    // 356).
    return {static_cast<float>(64 + saturating_cast<int32_t>(40.0f * host::sin_f32(a))),
            static_cast<float>(356 + saturating_cast<int32_t>(-40.0f * host::cos_f32(a)))};
}

}  // namespace

// Moves a rate one step towards its target. The gain applies when the rate grows away from zero,
// the brake when it shrinks or has to reverse. With gain 0.1 and brake 0.2, a rate of 0.5 goes to
// 0.6 for target 1 and to 0.3 for target 0.
float rerer_turret_rate_step(float rate, float target, float gain, float brake) {
    const bool up = (rate >= 0.0f && target > rate) || (rate <= 0.0f && target < rate);
    const float step = up ? gain : brake;
    const float gap = target - rate;
    // Landing exactly on the target within one step prevents overshoot and jitter around it.
    if (rth::abs_by_compare(gap) <= step) return target;
    return target > rate ? rate + step : rate - step;
}

// Raises the lock value while at least one listed target lies inside its window around the view
// direction, and lowers it otherwise. Only the lock value in the private block is changed.
void rerer_turret_track_targets(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float ex = rerer_turret_plain(ctx.view_position.x), ey = rerer_turret_plain(ctx.view_position.y);
    const float ez = rerer_turret_plain(ctx.view_position.z);
    const float view_yaw = rerer_turret_plain(ctx.camera_yaw);
    const float view_pitch = rerer_turret_plain(ctx.hero.input.camera_vector[1]);
    bool found = false;
    for (uint64_t k = 0; k < rtp::kTargetCount; ++k) {
        const std::optional<uint64_t> target = rerer_turret_moby(t, rerer_turret_i32(t, slot, rtp::kTargets + 4 * k));
        if (!target) continue;
        const MobyRecord& m = t[*target];
        const bool narrow = m.class_id == kRererTurretNarrowClass;
        float tz = rth::f(m.position.z);
        // These two classes are aimed at 1.5 units above their origin.
        if (m.class_id == kRererTurretWideClass || narrow) tz = tz + 1.5f;
        const float yaw_window = narrow ? kRererTurretNarrowYaw : kRererTurretWindow;
        const float pitch_window = narrow ? kRererTurretNarrowPitch : kRererTurretWindow;
        const float dx = rth::f(m.position.x) - ex, dy = rth::f(m.position.y) - ey;
        const float ya = host::angle_of(dy, dx);
        const float pa = host::angle_of(tz - ez, host::sqrt_f32(dx * dx + dy * dy));
        float yaw_gap = rth::abs_by_compare(ya - view_yaw);
        // Folds gaps across the wrap of the circle: angles 3.1 and -3.1 differ by 6.2, which
        // becomes about 0.083.
        if (yaw_gap > kRererTurretPi) yaw_gap = host::kTwoPi - yaw_gap;
        // The view pitch has the opposite sign to the elevation, so the sum is their difference: a
        // target 0.2 up and a view pitch of -0.2 give 0.
        float pitch_gap = rth::abs_by_compare(pa + view_pitch);
        if (pitch_gap > kRererTurretPi) pitch_gap = host::kTwoPi - pitch_gap;
        if (yaw_gap < yaw_window && pitch_gap < pitch_window) found = true;
    }
    const int32_t lock = rerer_turret_i32(t, slot, rtp::kLock);
    const int32_t top = rerer_turret_frames(ctx, 30);
    // Rises by 2 up to 30 scaled frames and falls by 1 down to 0, so an unscaled lock fills in 15
    // ticks and takes 30 to empty. Brief losses of the target cost little.
    if (found)
        rerer_turret_set_i32(t, slot, rtp::kLock, std::min(wrapping_add(lock, 2), top));
    else
        rerer_turret_set_i32(t, slot, rtp::kLock, std::max(lock, 1) - 1);
}

void rerer_turret_camera(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    RererTurretV3 eye{};
    for (size_t i = 0; i < 3; ++i) {
        const float p = i == 0 ? rth::f(m.position.x) : (i == 1 ? rth::f(m.position.y) : rth::f(m.position.z));
        // Places the eye 0.45 along the second and 3.0 along the third axis held in the moby's
        // matrix, so it moves with the turret.
        eye[i] = (p + 0.45f * rth::f(m.matrix.at(4 + i))) + 3.0f * rth::f(m.matrix.at(8 + i));
    }
    const float pitch = rerer_turret_f32(ctx.table, slot, rtp::kPitch);
    const float yaw = wrap_angle(rerer_turret_heading(m) + kRererTurretHalfPi);
    scene_request_1(ctx, rerer_turret_record(1, eye), rerer_turret_record(1, {0.0f, -pitch, yaw}));
}

// Builds 38 quads in a fixed order: four for the backing, 32 ring segments and two pointers. A row
// outside the table or a block that is too short gives an empty list.
std::vector<HudQuad> rerer_turret_hud_items(const ServicesContext& ctx, uint64_t slot) {
    std::vector<HudQuad> items;
    const MobyArray& t = ctx.table;
    if (slot >= t.size() || t[slot].pvars.size() < rtp::kBlock) return items;
    items.reserve(4 + 32 + 2);
    // One quarter image is mirrored into four: the outer corners lie 55 pixels either side of the
    // centre (64, 356).
    for (int i = 0; i < 4; ++i) {
        const float x0 = i % 2 == 0 ? 119.0f : 9.0f, y0 = i < 2 ? 411.0f : 301.0f;
        items.push_back(HudQuad{46,
                                {{{x0, y0}, {x0, 356.0f}, {64.0f, y0}, {64.0f, 356.0f}}},
                                {{{0, 0}, {0, 128}, {128, 0}, {128, 128}}},
                                0x60808080u,
                                0});
    }
    // The ring is green at 200 health, yellow at 100 and red at 0. Both blends meet at yellow, so
    // the colour does not jump at the switch.
    const float health = rerer_turret_f32(t, slot, rtp::kHealth);
    const uint32_t c = health > 100.0f
                           ? rgba_lerp_ps2(rth::w((health - 100.0f) / 100.0f), 0x6000FFFFu, 0x6000FF00u)
                           : rgba_lerp_ps2(rth::w(health / 100.0f), 0x600000FFu, 0x6000FFFFu);
    // Lost health as a number of segments: 150 of 200 gives 0.25 * 32 = 8 dimmed ones. Dimming
    // begins at the top and runs clockwise, changing only alpha from 0x60 to 0x20.
    const int32_t faded = saturating_cast<int32_t>((1.0f - health / 200.0f) * 32.0f);
    const uint32_t dim = (c & 0x00FFFFFFu) | 0x20000000u;
    for (int32_t i = 0; i < 32; ++i) {
        float u = static_cast<float>(i) * kRererTurretSegment;
        // From segment 16 on, the angle is folded to the negative side, matching the wrapped end
        // angle w.
        if (u >= kRererTurretPi) u = u - host::kTwoPi;
        const float w = wrap_angle(u + kRererTurretSegment);
        items.push_back(HudQuad{6,
                                {{rerer_turret_ring_point(w), {64.0f, 356.0f}, rerer_turret_ring_point(u),
                                  {64.0f, 356.0f}}},
                                {{{22, 22}, {10, 10}, {22, 22}, {0, 0}}},
                                i < faded ? dim : c,
                                0});
    }
    const int32_t lock = rerer_turret_i32(t, slot, rtp::kLock);
    const int32_t f15 = rerer_turret_frames(ctx, 15);
    // The same scheme for the lock: green when empty, yellow at 15 scaled frames and red at the
    // full 30 that rerer_turret_track_targets allows.
    const float lf = static_cast<float>(lock), ff = static_cast<float>(f15);
    const uint32_t k = lock > f15 ? rgba_lerp_ps2(rth::w((lf - ff) / ff), 0x5000FFFFu, 0x500000FFu)
                                  : rgba_lerp_ps2(rth::w(lf / ff), 0x5000FF00u, 0x5000FFFFu);
    const std::array<float, 4> angles{0.0f, kRererTurretHalfPi, -kRererTurretHalfPi, kRererTurretPi};
    const std::array<std::array<float, 2>, 4> uv{{{0, 0}, {0, 64}, {64, 0}, {64, 64}}};
    const MobyRecord& m = t[slot];
    // The pointer turns four times as fast as the heading, and the pitch pointer below eight times
    // as fast as the pitch, so small movements show. Both take the lock colour.
    items.push_back(HudQuad{17, rerer_turret_hud_corners(angles, rerer_turret_heading(m) * 4.0f, 40.0f, 40.0f), uv,
                            k, 0});
    items.push_back(HudQuad{18,
                            rerer_turret_hud_corners(angles, rerer_turret_f32(t, slot, rtp::kPitch) * 8.0f, 40.0f,
                                                     40.0f),
                            uv, k, 0});
    return items;
}

void rerer_turret_hud(ServicesContext& ctx, uint64_t slot) {
    const std::vector<HudQuad> items = rerer_turret_hud_items(ctx, slot);
    // Appends to the list, leaving quads queued by others in place.
    ctx.game.hud_quads.insert(ctx.game.hud_quads.end(), items.begin(), items.end());
}

void rerer_turret_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The state handlers read fixed offsets, so the block has to reach full size before any of
    // them runs.
    pvar_extend(t, slot, rtp::kBlock);
    switch (t[slot].state) {
        case rts::kSetUp:
            rerer_turret_set_up(ctx, slot);
            break;
        case rts::kWaiting:
            rerer_turret_wait(ctx, slot);
            break;
        case rts::kManned:
            rerer_turret_manned(ctx, slot);
            break;
        case rts::kWon:
            // Won and leave-level each wait for flow mode 2 to end and then make one request, so
            // the two requests come on separate ticks before the turret goes dormant.
            if (ctx.game.flow_mode != 2) {
                level_request_0(ctx, 1, 0);
                t[slot].state = rts::kLeaveLevel;
            }
            break;
        case rts::kLeaveLevel:
            if (ctx.game.flow_mode != 2) {
                level_request_5(ctx);
                t[slot].state = rts::kDormant;
            }
            break;
        case rts::kDormant:
            // The test keeps animation 0 from being restarted on every dormant tick.
            if (t[slot].anim.target_sequence != 0) moby_set_anim_frame(ctx, slot, 0, 0);
            break;
        case rts::kDestroyed:
            rerer_turret_destroyed(ctx, slot);
            break;
        default:
            break;
    }
}

}  // namespace qz::game
