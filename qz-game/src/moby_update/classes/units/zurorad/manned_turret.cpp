/*
 * Runs a gun turret that the hero boards, aims with a stick and fires, while waves of attackers
 * are called from up to four gunships. Two values carry its progress: scene_state tells who holds
 * the seat (free, seated, left) and state selects the step to run. A tick counts down the boarding
 * cooldown, handles the seat or the approach, runs the step for the state, and last moves the two
 * barrels onto the turret. The steps share the turret's private block, where timers, speeds,
 * health and moby links live. A seated step that returns false has released the hero, and the tick
 * ends there without touching the barrels.
 */
#include "qz-game/src/moby_update/classes/units/zurorad/manned_turret.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace mtp = manned_turret_pvar;
namespace mts = manned_turret_state;
namespace mtu = manned_turret_unit;
namespace mth = creature_host;
using MannedTurretV3 = std::array<float, 3>;

constexpr float kMannedTurretPi = 3.1415927f;
constexpr float kMannedTurretHalfPi = 1.5707964f;
// Full stick asks for 3 degrees of yaw a tick. The gain is only 0.0125 degrees a tick, so full
// speed takes about 240 ticks from rest, while the brake of 0.1 degrees stops it in about 30.
constexpr float kMannedTurretYawPerStick = -0.052359883f;
constexpr float kMannedTurretYawGain = 0.00021816618f;
constexpr float kMannedTurretYawBrake = 0.0017453295f;
constexpr float kMannedTurretPitchPerStick = -0.0065449853f;
constexpr float kMannedTurretPitchGain = 0.00087266474f;
constexpr float kMannedTurretPitchBrake = 0.003490659f;
// Negative pitch points up, because the aim's z is minus the sine of the pitch. The range is 45
// degrees up to 20 degrees down.
constexpr float kMannedTurretPitchLow = -0.7853982f;
constexpr float kMannedTurretPitchHigh = 0.34906584f;
// The cosine of 4 degrees: a larger dot product of two unit vectors means a smaller angle.
constexpr float kMannedTurretLockCone = 0.9975641f;
constexpr float kMannedTurretShellSpeed = 3.0000002f;
constexpr uint32_t kMannedTurretFireBit = pad::kCircle;     // held
constexpr uint32_t kMannedTurretLeaveBit = pad::kTriangle;  // pressed this tick
constexpr uint32_t kMannedTurretSparkColour = 0x5f2f4f6fu;  // (111, 79, 47, 95), red in the low byte
constexpr uint32_t kMannedTurretFlashColour = 0x2f4f7f7fu;  // (127, 127, 79, 47)

// Offsets along rows 0, 1 and 2 of the turret's world matrix.
constexpr MannedTurretV3 kMannedTurretFirstBarrel{3.035f, -1.533f, 5.262f};
constexpr MannedTurretV3 kMannedTurretSecondBarrel{3.035f, 1.533f, 5.262f};
// The muzzles lie 8 units ahead of the barrel points along row 0, with the same side and height
// offsets.
constexpr MannedTurretV3 kMannedTurretFirstMuzzle{11.035f, -1.533f, 5.262f};
constexpr MannedTurretV3 kMannedTurretSecondMuzzle{11.035f, 1.533f, 5.262f};
constexpr MannedTurretV3 kMannedTurretCameraPoint{4.074f, 0.0f, 6.5f};
constexpr MannedTurretV3 kMannedTurretExitPoint{-2.5f, 0.0f, 5.9f};

// Indexed by the number of dead gunships, 0 to 3, so the drones get faster as the gunships fall.
constexpr std::array<float, 4> kMannedTurretDroneSpeeds{10.0f, 12.5f, 15.0f, 17.5f};

int32_t mt_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
int32_t mt_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void mt_set_i32(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}
float mt_f32(const ServicesContext& ctx, uint64_t row, uint64_t at) { return mth::pvar_f32(ctx.table, row, at); }
void mt_set_f32(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { mth::set_pvar_f32(ctx.table, row, at, v); }
uint8_t mt_u8(const ServicesContext& ctx, uint64_t row, uint64_t at) { return ctx.table[row].pvars.at(at); }

// A moby index + 1 word: the moby when it names a slot of the table.
std::optional<uint64_t> mt_plus_one(const ServicesContext& ctx, int32_t v) {
    // Zero means no moby and word 5 names slot 4. Barrels and attackers are stored this way, so a
    // cleared word is an empty one. The sign test comes first because a negative value would turn
    // into a huge index in the cast.
    if (v <= 0 || static_cast<uint64_t>(v) - 1 >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(v) - 1;
}
// A plain index word.
std::optional<uint64_t> mt_plain(const ServicesContext& ctx, int32_t v) {
    // Here 0 is a real slot and only a negative or too large word means none. Gunships and the
    // linked moby are stored this way; reading them with the other helper would pick the slot
    // before.
    if (v < 0 || static_cast<uint64_t>(v) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}

bool mt_group_marked(const ServicesContext& ctx, uint64_t row) {
    // With this mark the hero may board, and leave when he wants, and the loss of the last gunship
    // does not end the ride. Without it, that loss wins the battle and releases him.
    return level_request_pending(ctx, ctx.table[row].respawn_group);
}

// The point at the offsets along the turret's matrix rows, added one row at a
// time to its position.
MannedTurretV3 mt_frame_point(const MobyRecord& m, const MannedTurretV3& k) {
    // With an identity matrix at (10, 20, 0) the first barrel lands at (13.035, 18.467, 5.262).
    // The matrix is used as stored, so a rotation written earlier in the tick moves the point only
    // once the matrix has been rebuilt.
    MannedTurretV3 p{mth::f(m.position.x), mth::f(m.position.y), mth::f(m.position.z)};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) p[c] = p[c] + mth::f(m.matrix.at(4 * r + c)) * k[r];
    return p;
}
std::array<Ps2Float, 3> mt_words3(const MannedTurretV3& v) { return {mth::w(v[0]), mth::w(v[1]), mth::w(v[2])}; }

float mt_heading(const MobyRecord& m) { return mth::f(m.rotation.z); }
float mt_pitch(const MobyRecord& m) { return mth::f(m.rotation.y); }

MannedTurretV3 mt_forward(const MobyRecord& m) {
    const float h = mt_heading(m), p = mt_pitch(m);
    const float cp = host::cos_f32(p);
    // A unit vector: heading 0 and pitch -0.785 give about (0.707, 0, 0.707), which is forward and
    // up.
    return {host::cos_f32(h) * cp, host::sin_f32(h) * cp, -host::sin_f32(p)};
}

// v scaled to length len (a zero vector stays zero).
MannedTurretV3 mt_to_length(const MannedTurretV3& v, float len) {
    const float l = host::sqrt_f32(mth::dot3(v, v));
    // Avoids a division by zero, for instance for a drone exactly at the eye; its zero direction
    // then has a dot product of 0 and cannot pass the lock cone.
    if (l == 0.0f) return v;
    const float k = len / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}

// The speed moved toward the goal: the gain while speeding up in the goal's
// sense, the brake otherwise, landing on the goal when it is that close.
float mt_speed_step(float speed, float goal, float gain, float brake) {
    // Speeding up means moving away from zero toward the goal. From 0 toward -0.052 the gain
    // applies; from -0.03 back to 0, or from 0.01 toward -0.05, the brake applies, so a reversal
    // first brakes and then builds up speed on the other side.
    const bool up = (speed >= 0.0f && speed < goal) || (goal < speed && speed <= 0.0f);
    const float step = up ? gain : brake;
    if (goal > speed) return goal - speed <= step ? goal : speed + step;
    if (goal < speed) return speed - goal <= step ? goal : speed - step;
    return speed;
}

std::array<uint8_t, 16> mt_scene_record(uint32_t flag, const MannedTurretV3& v) {
    std::array<uint8_t, 16> r{};
    // Four 32-bit words, the flag and then x, y, z, are written low byte first by shifting, so the
    // result does not depend on the host's byte order. An x of 1.0 becomes the bytes 00 00 80 3f
    // at offsets 4 to 7.
    const std::array<uint32_t, 4> w{flag, std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                    std::bit_cast<uint32_t>(v[2])};
    for (size_t k = 0; k < 16; ++k) r[k] = static_cast<uint8_t>(w[k / 4] >> (8 * (k % 4)));
    return r;
}

std::array<Ps2Float, 3> mt_angles(const MobyRecord& m) { return {m.rotation.x, m.rotation.y, m.rotation.z}; }

// ---- Seat and approach --------------------------------------------------------

void mt_seat_hero(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const float h = mt_heading(m);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.posed = 1;
    // The hero is posed 0.7 behind the turret's position and 0.4 above it: heading 0 at (10, 20,
    // 5) gives (9.3, 20, 5.4). Pitch plays no part, and the heading is the one from before this
    // tick's turn.
    s.pose_position = {mth::w(mth::f(m.position.x) - 0.7f * host::cos_f32(h)),
                       mth::w(mth::f(m.position.y) - 0.7f * host::sin_f32(h)), mth::w(mth::f(m.position.z) + 0.4f)};
    s.pose_heading = {m.rotation.z, m.rotation.z};
    s.pose_mark = 1;
}

void mt_switch_gunships(ServicesContext& ctx, uint64_t row) {
    for (uint64_t k = 0; k < 4; ++k) {
        const std::optional<uint64_t> g = mt_plain(ctx, mt_i32(ctx, row, mtp::kGunships + 4 * k));
        // Only a gunship in state 2 is moved on, so boarding again does not disturb those that
        // have already left it.
        if (g && ctx.table[*g].state == 2) ctx.table[*g].state = 3;
    }
}

// The seated part of the tick's first step; false stops the tick.
bool mt_seated(ServicesContext& ctx, uint64_t row, MannedTurretInputs& inputs) {
    mt_seat_hero(ctx, row);
    // The test is for exactly 0. Health that has dropped below 0 passes here once, is raised to 0
    // in the seated step, and releases the hero on the following tick.
    if (mt_i32(ctx, row, mtp::kHealth) == 0) {
        turret_release_hero(ctx, row, false);
        return false;
    }
    const bool marked = mt_group_marked(ctx, row);
    MobyArray& t = ctx.table;
    if (marked) {
        if ((ctx.hero.input.pad.pressed & kMannedTurretLeaveBit) != 0 || (inputs.flag_byte(ctx) & 1) != 0) {
            // The flag is cleared as it is used, so one request frees the hero once. The state
            // becomes empty and true is returned, so the seated step is skipped but the barrels
            // still follow the levelled turret.
            inputs.clear_flag_byte(ctx);
            hero_snapshot_set_slot0(ctx, 0, 1);
            t[row].rotation.y = mth::w(0.0f);
            t[row].scene_state = mtu::kLeft;
            const MobyRecord& m = t[row];
            // The exit point is 2.5 behind the turret along row 0, with the hero turned by half a
            // circle. That is farther than the 1 unit he must be away before the turret counts as
            // free again.
            hero_snapshot_place(ctx, mt_words3(mt_frame_point(m, kMannedTurretExitPoint)),
                                {mth::w(0.0f), mth::w(0.0f), mth::w(mt_heading(m) + kMannedTurretPi), mth::w(0.0f)},
                                0, false);
            scene_request_5(ctx, 0);
            t[row].state = mts::kEmpty;
            return true;
        }
    } else if ((inputs.flag_byte(ctx) & 1) != 0) {
        // Without the mark the same bit does not open the seat: it adds a no-health override to
        // the hero's snapshot, and he stays seated.
        HeroOverride o;
        o.kind = flow_override::kNoHealth;
        hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
    }
    // This runs once per boarding, on the first seated tick. A camera count of 2 lets one seated
    // step pass after the opening scene request before the camera starts to follow the aim.
    if (t[row].state != mts::kSeated) {
        pvar_write_u16(t, row, mtp::kCameraCount, 2);
        const MobyRecord& m = t[row];
        // The request also moves the context's camera position onto the turret.
        scene_request_0(ctx, {m.position.x, m.position.y, m.position.z}, mt_angles(m), 1, 0, 0);
        t[row].state = mts::kSeated;
        mt_switch_gunships(ctx, row);
    }
    return true;
}

void mt_approach(ServicesContext& ctx, uint64_t row) {
    if (!ctx.hero_found || ctx.hero_slot >= ctx.table.size()) return;
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    const MobyRecord& hero = t[ctx.hero_slot];
    const float dx = mth::f(hero.position.x) - mth::f(m.position.x);
    const float dy = mth::f(hero.position.y) - mth::f(m.position.y);
    const float u = host::sqrt_f32(dx * dx + dy * dy);
    if (m.scene_state != mtu::kLeft) {
        const float dz = mth::f(ctx.hero.position.z) - mth::f(m.position.z);
        // Boarding needs the group mark, a horizontal distance below 1, a height difference below
        // 7, a finished cooldown and health above 0. A turret whose health has run out therefore
        // stays closed to the hero.
        if (mt_group_marked(ctx, row) && u < 1.0f && dz < 7.0f && pvar_read_u16(t, row, mtp::kCooldown) == 0 &&
            mt_i32(ctx, row, mtp::kHealth) > 0) {
            // Only the seat is claimed here; the next tick's seat step opens the scene and
            // switches the state.
            t[row].scene_state = mtu::kSeated;
            hero_snapshot_set_slot0(ctx, 50, 1);
        }
        return;
    }
    // After leaving, the hero must first move more than 1 unit away, and then 60 frames of
    // cooldown follow. Without both he would be seated again while still standing beside the
    // turret.
    if (u > 1.0f) {
        t[row].scene_state = mtu::kFree;
        pvar_write_u16(t, row, mtp::kCooldown, static_cast<uint16_t>(mt_frames(ctx, 60)));
    }
}

// ---- Seated step ------------------------------------------------------------------

void mt_fire(ServicesContext& ctx, uint64_t row, const MannedTurretLock& first_lock) {
    MobyArray& t = ctx.table;
    const MannedTurretV3 fw = mt_forward(t[row]);
    const MannedTurretV3 vel{fw[0] * kMannedTurretShellSpeed, fw[1] * kMannedTurretShellSpeed,
                             fw[2] * kMannedTurretShellSpeed};
    // The barrels take turns: a select word of 1 fires the first and any other value the second,
    // and it is flipped after the shot.
    const bool first = pvar_read_u16(t, row, mtp::kBarrelSelect) == 1;
    const MannedTurretLock lock = first ? first_lock : turret_lock_check(ctx, row);
    const std::optional<uint64_t> barrel =
        mt_plus_one(ctx, mt_i32(ctx, row, first ? mtp::kFirstBarrel : mtp::kSecondBarrel));
    // A missing barrel costs only its firing sequence. The shell starts from the turret's own
    // matrix, so the shot goes ahead.
    if (barrel) moby_play_anim(ctx, *barrel, 1, 0, 0);
    const MannedTurretV3 muzzle_at =
        mt_frame_point(t[row], first ? kMannedTurretFirstMuzzle : kMannedTurretSecondMuzzle);
    const Ps2Vec muzzle = mth::point(muzzle_at[0], muzzle_at[1], muzzle_at[2], mth::f(t[row].position.w));
    const Ps2Vec velocity = mth::point(vel[0], vel[1], vel[2], 0.0f);
    ServicesShotParticles particles;
    spawn_turret_shell(ctx, particles, true, row, muzzle, velocity, lock.found, lock.moby);
    push_moby_event(ctx, 0, 0, row);
    ctx.game.shake_requests.push_back({mth::w(0.03f), static_cast<uint32_t>(mt_frames(ctx, 10)), 0});
    ctx.game.shake_requests.push_back({mth::w(0.03f), static_cast<uint32_t>(mt_frames(ctx, 7)), 1});
    pvar_write_u16(t, row, mtp::kBarrelSelect, first ? 0 : 1);
    pvar_write_u16(t, row, mtp::kReload, static_cast<uint16_t>(mt_frames(ctx, 20)));
    // The random offset is 0.65 times the shell's speed, about 1.95 against 3. Added to the
    // velocity it can tilt a spark by at most about 40 degrees, so the sparks fly forward and the
    // sum can never be zero.
    const float reach = 0.65f * host::sqrt_f32(mth::dot3(vel, vel));
    for (int k = 0; k < 5; ++k) {
        MannedTurretV3 v{};
        // The shared seed is drawn in a fixed order: three components, then the speed, then the
        // life. Changing that order changes all the later random values too.
        for (float& c : v) c = ps2_rand_float(ctx.seed, mth::w(-1.0f), mth::w(1.0f)).to_host();
        v = mt_to_length(v, reach);
        v = {v[0] + vel[0], v[1] + vel[1], v[2] + vel[2]};
        v = mt_to_length(v, ps2_rand_float(ctx.seed, mth::w(0.050000004f), mth::w(0.10000001f)).to_host());
        const int32_t life = ps2_rand_range(ctx.seed, mt_frames(ctx, 5), mt_frames(ctx, 10));
        spawn_particle_type27(ctx, mth::w(50000.0f), muzzle, mth::point(v[0], v[1], v[2], 0.0f),
                              std::bit_cast<int32_t>(kMannedTurretSparkColour), life);
    }
    const MannedTurretV3 flash = mt_to_length(vel, 0.008333334f);
    const int32_t life = ps2_rand_range(ctx.seed, mt_frames(ctx, 4), mt_frames(ctx, 7));
    spawn_particle_type27(ctx, mth::w(500000.0f), muzzle, mth::point(flash[0], flash[1], flash[2], 0.0f),
                          std::bit_cast<int32_t>(kMannedTurretFlashColour), life);
}

bool mt_gunship_dead(const ServicesContext& ctx, std::optional<uint64_t> g) {
    // An empty or out-of-table link counts as dead, so a turret set up with fewer than four
    // gunships can still be won.
    return !g || (ctx.table[*g].state & 0x80) != 0;
}

// The wave step; false stops the tick (the battle is won).
bool mt_waves(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint16_t timer = pvar_read_u16(t, row, mtp::kWaveTimer);
    // The timer goes down only in this step, so waves wait while the seat is empty. Once it has
    // run out it stays at 0, and the checks below are repeated until a wave can start.
    if (timer >= 2) {
        pvar_write_u16(t, row, mtp::kWaveTimer, static_cast<uint16_t>(timer - 1));
        return true;
    }
    pvar_write_u16(t, row, mtp::kWaveTimer, 0);
    for (uint64_t k = 0; k < 8; ++k) {
        const std::optional<uint64_t> d = mt_plus_one(ctx, mt_i32(ctx, row, mtp::kAttackers + 4 * k));
        // One living drone that is not yet in state 2 holds back the next wave, however long ago
        // the timer ran out.
        if (d && (t[*d].state & 0x80) == 0 && t[*d].state != 2) return true;  // a drone still on its way
    }
    std::array<std::optional<uint64_t>, 4> ships{};
    int32_t dead = 0;
    for (uint64_t k = 0; k < 4; ++k) {
        ships[k] = mt_plain(ctx, mt_i32(ctx, row, mtp::kGunships + 4 * k));
        dead += mt_gunship_dead(ctx, ships[k]);
    }
    if (dead == 4) {
        if (mt_group_marked(ctx, row)) return true;
        turret_release_hero(ctx, row, true);
        // The release has already emptied the seat, so this step does not run again for the battle
        // just won.
        mt_set_f32(ctx, row, mtp::kWon, kMannedTurretHalfPi);
        return false;
    }
    mt_set_f32(ctx, row, mtp::kDroneSpeed, kMannedTurretDroneSpeeds.at(static_cast<size_t>(dead)));
    // The gap between waves shrinks with the losses: 285, 240, 195 and then 150 frames for 0 to 3
    // dead gunships.
    pvar_write_u16(t, row, mtp::kWaveTimer, static_cast<uint16_t>(mt_frames(ctx, 285 - 45 * dead)));
    const uint8_t r = mt_u8(ctx, row, mtp::kWaveRepeat);
    if (r != 0) pvar_write_u8(t, row, mtp::kWaveRepeat, static_cast<uint8_t>(r - 1));
    uint8_t chosen = mt_u8(ctx, row, mtp::kChosen);
    // A repeat count of 2 or more keeps the last gunship for another wave while it lives. A fresh
    // choice sets the count to 1, which makes the next wave choose again.
    if (chosen >= 4 || mt_gunship_dead(ctx, ships[chosen]) || r < 2) {
        pvar_write_u8(t, row, mtp::kWaveRepeat, 1);
        chosen = 255;
        float best = kMannedTurretPi;
        const float hx = mth::f(ctx.hero.position.x), hy = mth::f(ctx.hero.position.y);
        const float hh = mth::f(ctx.hero.rotation.z);
        for (uint64_t k = 0; k < 4; ++k) {
            if (mt_gunship_dead(ctx, ships[k])) continue;
            const MobyRecord& g = t[*ships[k]];
            const float bearing = host::atan2_f32(mth::f(g.position.y) - hy, mth::f(g.position.x) - hx);
            // Picks the gunship nearest to the hero's facing. The wrap matters across the half
            // circle: bearing -3.0 against heading 3.0 is a raw -6.0 but only about 0.28 apart. On
            // a tie the lower slot stays.
            const float diff = mth::abs_by_compare(wrap_angle(bearing - hh));
            if (diff < best) {
                best = diff;
                chosen = static_cast<uint8_t>(k);
            }
        }
        pvar_write_u8(t, row, mtp::kChosen, chosen);
        // With no choice the 255 is stored, which forces a new search next time, and returning
        // here keeps it from being used as an index. The timer is already set, so that search
        // waits a full gap.
        if (chosen == 255) return true;
    }
    // The wave is only requested here, through the gunship's scene_state; no drone is spawned by
    // this step.
    t[*ships[chosen]].scene_state = 1;
    return true;
}

// The seated state's step; false stops the tick.
bool mt_seated_step(ServicesContext& ctx, uint64_t row, const MannedTurretInputs& inputs) {
    MobyArray& t = ctx.table;
    if (mt_i32(ctx, row, mtp::kHealth) < 0) mt_set_i32(ctx, row, mtp::kHealth, 0);
    const PadState& pad = ctx.hero.input.pad;
    float x = pad.game_sticks[2].to_host(), y = pad.game_sticks[3].to_host();
    if (inputs.stick_option(ctx) == 0) y = -y;
    const float len = host::sqrt_f32(x * x + y * y);
    // A diagonal of (1, 1) becomes about (0.707, 0.707), so it turns no faster overall than a
    // straight push, while smaller deflections keep their size.
    if (len > 1.0f) {
        x = x / len;
        y = y / len;
    }
    const float yaw_speed = mt_speed_step(mt_f32(ctx, row, mtp::kYawSpeed), x * kMannedTurretYawPerStick,
                                          kMannedTurretYawGain, kMannedTurretYawBrake);
    const float pitch_speed = mt_speed_step(mt_f32(ctx, row, mtp::kPitchSpeed), y * kMannedTurretPitchPerStick,
                                            kMannedTurretPitchGain, kMannedTurretPitchBrake);
    mt_set_f32(ctx, row, mtp::kYawSpeed, yaw_speed);
    mt_set_f32(ctx, row, mtp::kPitchSpeed, pitch_speed);
    t[row].rotation.z = mth::w(wrap_angle(mt_heading(t[row]) + yaw_speed));
    float pitch = wrap_angle(mt_pitch(t[row]) + pitch_speed);
    // Only the angle is held at the limit. The stored pitch speed is kept, so pushing the other
    // way brakes it first.
    pitch = pitch < kMannedTurretPitchLow ? kMannedTurretPitchLow : (pitch > kMannedTurretPitchHigh ? kMannedTurretPitchHigh : pitch);
    t[row].rotation.y = mth::w(pitch);

    // Checked after the turn, so the lock and a shot this tick both use the new aim.
    const MannedTurretLock lock = turret_lock_check(ctx, row);
    // The count rises by one for a tick with a lock and falls by one without, between 0 and 30
    // frames: 12 ticks on and 5 off leave 7. The shell takes the lock itself, not this count.
    const int32_t count = mt_i32(ctx, row, mtp::kLock);
    if (lock.found)
        mt_set_i32(ctx, row, mtp::kLock, count < mt_frames(ctx, 30) ? count + 1 : count);
    else
        mt_set_i32(ctx, row, mtp::kLock, count > 0 ? count - 1 : 0);

    const uint16_t reload = pvar_read_u16(t, row, mtp::kReload);
    // Counting down before the fire test makes a reload of 20 allow the next shot exactly 20 ticks
    // later, when a stored 1 becomes 0.
    pvar_write_u16(t, row, mtp::kReload, reload >= 2 ? static_cast<uint16_t>(reload - 1) : 0);
    if ((pad.buttons & kMannedTurretFireBit) != 0 && pvar_read_u16(t, row, mtp::kReload) == 0) mt_fire(ctx, row, lock);

    const uint16_t cam = pvar_read_u16(t, row, mtp::kCameraCount);
    if (cam >= 2) {
        pvar_write_u16(t, row, mtp::kCameraCount, static_cast<uint16_t>(cam - 1));
    } else {
        pvar_write_u16(t, row, mtp::kCameraCount, 0);
        const MobyRecord& m = t[row];
        const MannedTurretV3 angles{mth::f(m.rotation.x), mt_pitch(m), mt_heading(m)};
        scene_request_1(ctx, mt_scene_record(1, mt_frame_point(m, kMannedTurretCameraPoint)),
                        mt_scene_record(1, angles));
    }

    if (const std::optional<uint16_t> hud = unit_record_at(kMannedTurretLevel, kMannedTurretHudAddress))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*hud} << 16 | deferred_kind::kFrameHook, row));

    // The waves come last because winning releases the hero, and nothing else in the seated step
    // may run after that.
    return mt_waves(ctx, row);
}

// ---- Set-up and barrels --------------------------------------------------------

void mt_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = mts::kEmpty;
    mt_set_i32(ctx, row, mtp::kHealth, 200);
    mt_set_f32(ctx, row, mtp::kDroneSpeed, 10.0f);
    t[row].rotation.y = mth::w(0.0f);
    pvar_write_u16(t, row, mtp::kReload, static_cast<uint16_t>(mt_frames(ctx, 30)));
    pvar_write_u16(t, row, mtp::kCooldown, 0);
    mt_set_f32(ctx, row, mtp::kPitchSpeed, 0.0f);
    mt_set_f32(ctx, row, mtp::kYawSpeed, 0.0f);
    // The attacker words hold an index plus one, so 0 empties them.
    for (uint64_t k = 0; k < 8; ++k) mt_set_i32(ctx, row, mtp::kAttackers + 4 * k, 0);
    pvar_write_u16(t, row, mtp::kWaveTimer, static_cast<uint16_t>(mt_frames(ctx, 180)));
    pvar_write_u8(t, row, mtp::kChosen, 0);
    pvar_write_u8(t, row, mtp::kWaveRepeat, 0);
    mt_set_f32(ctx, row, mtp::kWon, mt_group_marked(ctx, row) ? kMannedTurretHalfPi : 0.0f);
}

// Both barrels follow the turret; a missing barrel is spawned (false when the
// second cannot be).
bool mt_barrels(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (int b = 0; b < 2; ++b) {
        const uint64_t at = b == 0 ? mtp::kFirstBarrel : mtp::kSecondBarrel;
        const MannedTurretV3 p = mt_frame_point(t[row], b == 0 ? kMannedTurretFirstBarrel : kMannedTurretSecondBarrel);
        const Ps2Vec position = mth::point(p[0], p[1], p[2], mth::f(t[row].position.w));
        const Ps2Vec rotation = t[row].rotation;
        if (const std::optional<uint64_t> barrel = mt_plus_one(ctx, mt_i32(ctx, row, at))) {
            MobyRecord& m = t[*barrel];
            m.position = position;
            m.rotation = rotation;
            // Puts a barrel back to sequence 0 after its firing sequence, once the advance flags
            // carry bit 2.
            if ((m.anim.advance_flags & 2) != 0 && m.anim.target_sequence == 1) moby_play_anim(ctx, *barrel, 0, 0, 0);
            continue;
        }
        const SlotSpawn s = spawn_moby(ctx, kMannedTurretBarrelClass);
        if (!s.taken) {
            // A failed spawn leaves the word at 0, so it is tried again on a later tick. A failure
            // of the first barrel does not keep the second from being handled.
            if (b == 1) return false;
            continue;
        }
        MobyRecord& m = t[s.slot];
        m.activation_distance = 255;
        m.always_active = 1;
        m.spawn_mark = 126;
        m.render_word = t[row].render_word;
        m.colour = t[row].colour;
        m.position = position;
        m.rotation = rotation;
        // Done after the position is written, so the grid is refreshed with the barrel's real
        // place.
        moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
        mt_set_i32(ctx, row, at, static_cast<int32_t>(s.slot + 1));
    }
    return true;
}

}  // namespace

MannedTurretLock turret_lock_check(const ServicesContext& ctx, uint64_t turret) {
    const MannedTurretV3 fw = mt_forward(ctx.table[turret]);
    // The directions start from the view position, not the turret, and are compared with the
    // turret's aim.
    const MannedTurretV3 eye{mth::finite_or_limit(mth::f(ctx.view_position.x)),
                             mth::finite_or_limit(mth::f(ctx.view_position.y)),
                             mth::finite_or_limit(mth::f(ctx.view_position.z))};
    for (uint64_t k = 0; k < 8; ++k) {
        const std::optional<uint64_t> d = mt_plus_one(ctx, mt_i32(ctx, turret, mtp::kAttackers + 4 * k));
        if (!d) continue;
        const MobyRecord& m = ctx.table[*d];
        const MannedTurretV3 dir = mt_to_length(
            {mth::f(m.position.x) - eye[0], mth::f(m.position.y) - eye[1], mth::f(m.position.z) - eye[2]}, 1.0f);
        // The first drone in slot order inside the cone wins, not the nearest or best centred. At
        // 100 units ahead, 6 to the side gives 0.9982 and locks; 8 to the side gives 0.9968 and
        // does not.
        if (mth::dot3(dir, fw) > kMannedTurretLockCone) return {true, *d};
    }
    return {};
}

void turret_notify_link(ServicesContext& ctx, uint64_t linked, bool won) {
    MobyArray& t = ctx.table;
    t[linked].state = 1;
    // The 16-bit word at 54 ends at byte 56, so a shorter block gets only the state change.
    if (t[linked].pvars.size() < 56) return;
    pvar_write_u8(t, linked, 8, 1);
    pvar_write_u16(t, linked, 54, won ? 3 : 4);
}

void turret_release_hero(ServicesContext& ctx, uint64_t turret, bool won) {
    MobyArray& t = ctx.table;
    // Used both for lost health and for a win. The turret is levelled and its seat emptied before
    // the link is looked up, so a missing link still frees it; only the hero's placement and the
    // notice are skipped.
    t[turret].rotation.y = mth::w(0.0f);
    t[turret].scene_state = mtu::kLeft;
    scene_request_5(ctx, 0);
    t[turret].state = mts::kEmpty;
    const std::optional<uint64_t> linked = mt_plain(ctx, mt_i32(ctx, turret, mtp::kLinked));
    if (!linked) return;
    const MobyRecord& l = t[*linked];
    // The hero is put 2.5 units from the linked moby along its row 0, turned by half a circle from
    // its heading.
    const MannedTurretV3 row0 = mt_to_length({mth::f(l.matrix[0]), mth::f(l.matrix[1]), mth::f(l.matrix[2])}, 2.5f);
    const MannedTurretV3 exit{mth::f(l.position.x) + row0[0], mth::f(l.position.y) + row0[1],
                              mth::f(l.position.z) + row0[2]};
    hero_snapshot_place(ctx, mt_words3(exit),
                        {mth::w(0.0f), mth::w(0.0f), mth::w(mth::f(l.rotation.z) + kMannedTurretPi), mth::w(0.0f)}, 0,
                        false);
    turret_notify_link(ctx, *linked, won);
}

uint8_t GameStateTurretInputs::flag_byte(const ServicesContext& ctx) const { return ctx.game.turret_inputs.flag_byte; }

void GameStateTurretInputs::clear_flag_byte(ServicesContext& ctx) { ctx.game.turret_inputs.flag_byte = 0; }

uint32_t GameStateTurretInputs::stick_option(const ServicesContext& ctx) const {
    return ctx.game.turret_inputs.stick_option;
}

void zurorad_turret_update(ServicesContext& ctx, uint64_t slot) {
    GameStateTurretInputs inputs;
    zurorad_turret_update(ctx, slot, inputs);
}

void zurorad_turret_update(ServicesContext& ctx, uint64_t slot, MannedTurretInputs& inputs) {
    MobyArray& t = ctx.table;
    // The block is grown before the first read, so the steps below can use its offsets without
    // checking its size.
    pvar_extend(t, slot, mtp::kBlock);
    const uint16_t cooldown = pvar_read_u16(t, slot, mtp::kCooldown);
    bool seated = false;
    if (cooldown >= 2) {
        pvar_write_u16(t, slot, mtp::kCooldown, static_cast<uint16_t>(cooldown - 1));
    } else {
        pvar_write_u16(t, slot, mtp::kCooldown, 0);
        // The seat counts only when the cooldown is over; until then the approach step runs
        // instead.
        seated = t[slot].scene_state == mtu::kSeated;
    }
    if (seated) {
        if (!mt_seated(ctx, slot, inputs)) return;
    } else {
        mt_approach(ctx, slot);
    }
    // The state is read after the seat step: boarding runs the seated step in the same tick, and
    // leaving skips it.
    switch (t[slot].state) {
        case mts::kSetUp:
            mt_set_up(ctx, slot);
            break;
        case mts::kSeated:
            if (!mt_seated_step(ctx, slot, inputs)) return;
            break;
        case mts::kRemove:
            // The barrels go first because their links are in the turret's own block. Returning at
            // once keeps the barrel step from spawning new ones.
            for (uint64_t at : {mtp::kFirstBarrel, mtp::kSecondBarrel})
                if (const std::optional<uint64_t> b = mt_plus_one(ctx, mt_i32(ctx, slot, at))) despawn_moby(ctx, *b);
            despawn_moby(ctx, slot);
            return;
        default:
            break;
    }
    (void)mt_barrels(ctx, slot);
}

}  // namespace qz::game
