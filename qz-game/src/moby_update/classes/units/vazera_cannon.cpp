/*
 * Runs a cannon that waits, turns to a random heading, fires and recoils, and the shell it fires.
 * The cannon's state goes 0 idle, 1 turning, 2 recoil and back to 0, each step leaving in the
 * private block what the next one reads. Beside that cycle a growing radius delays the sound of
 * the shot until it has reached the hero. The shell is a moby of its own, given its velocity and
 * life at the spawn and updated separately, leaving smoke as it flies. Random draws come from the
 * one context seed, so their number and order are part of the behaviour.
 */
#include "qz-game/src/moby_update/classes/units/vazera_cannon.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// Cannon block.
constexpr uint64_t kTurnSpeed = 0, kTargetHeading = 4, kIdle = 8, kLoopVoice = 12, kReport = 16;
// Shell block.
constexpr uint64_t kShellVelocity = 0, kShellLife = 16;

// In radians per tick squared and per tick: 5/3600 of a degree and 1/6 of a degree. From rest the
// top speed is reached after 120 ticks.
constexpr float kTurnAccel = 2.4240686e-5f;
constexpr float kTurnTop = 0.0029088822f;
// Just under pi, so a drawn target stays inside the half circle from 0 and does not land on the
// wrap point.
constexpr float kHeadingSpan = 3.1415901f;
constexpr float kOneDegree = 0.017453292f;
// Units per tick, and below it the change of vertical speed per tick.
constexpr float kShellSpeed = 1.6666667f;
constexpr float kShellFall = 0.004166667f;
constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kSmokeColour = 0x704020u;
constexpr uint8_t kSmokeDrawFlags = 132;
constexpr uint64_t kSmokeTexture = 23;

Ps2Float cannon_rand(ServicesContext& ctx, float a, float b) { return ps2_rand_float(ctx.seed, f(a), f(b)); }

int32_t cannon_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

float block_f32(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    return h(pvar_read_word(ctx.table, row, offset));
}
void set_block_f32(ServicesContext& ctx, uint64_t row, uint64_t offset, float v) {
    pvar_write_f32(ctx.table, row, offset, f(v));
}
// Read back as signed so that the stored 0xFFFF compares equal to -1, the mark for no voice.
int16_t loop_voice(const ServicesContext& ctx, uint64_t row) {
    return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, row, kLoopVoice));
}
void set_loop_voice(ServicesContext& ctx, uint64_t row, int32_t voice) {
    pvar_write_u16(ctx.table, row, kLoopVoice, wrapping_cast<uint16_t>(voice));
}

int32_t class_sound(ServicesContext& ctx, uint64_t row, int32_t sound, int32_t flags) {
    return push_moby_event(ctx, sound, flags, row);
}

uint32_t owner_of(uint64_t row) { return wrapping_cast<uint32_t>(row); }

// 1. The report front: grown, and heard once it has passed the hero.
void cannon_report(ServicesContext& ctx, uint64_t row) {
    float r = block_f32(ctx, row, kReport);
    // A negative radius means no shot is waiting to be heard; written this way the test also turns
    // away a NaN.
    if (!(r >= 0.0f)) return;
    r = r + kCannonReportStep;
    set_block_f32(ctx, row, kReport, r);
    // Measured from the context's hero point (the view position the frame
    // hands every unit), not from the hero record.
    const Ps2Vec& at_ = ctx.table[row].position;
    const Ps2Vec& hero = ctx.view_position;
    const float dx = h(hero.x) - h(at_.x), dy = h(hero.y) - h(at_.y), dz = h(hero.z) - h(at_.z);
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // The grown radius is already stored, so a front still short of the hero, or one held back by
    // his state, is tried again next tick instead of being lost.
    if (!(r > d) || ctx.hero.state == kCannonDeafHeroState) return;
    const int32_t p = class_sound(ctx, row, cannon_sound::kReportNear, 0x10);
    const int32_t q = class_sound(ctx, row, cannon_sound::kReportFar, 0x10);
    const auto [a, b] = vazera_cannon_report_volumes(d);
    // The volumes can only be set on voices that were really started; a negative voice is skipped.
    if (ctx.sound != nullptr) {
        if (p >= 0) ctx.sound->set_voice_second(wrapping_cast<uint32_t>(p), wrapping_cast<uint32_t>(a));
        if (q >= 0) ctx.sound->set_voice_second(wrapping_cast<uint32_t>(q), wrapping_cast<uint32_t>(b));
    }
    // Ends the report, so each shot is heard at most once.
    set_block_f32(ctx, row, kReport, -1.0f);
}

// Counts down and starts the turn in the tick that finds 1 or 0. A count of 3 waits on two ticks
// and turns on the third; a count of 0 turns at once.
void cannon_idle(ServicesContext& ctx, uint64_t row) {
    const uint16_t c = pvar_read_u16(ctx.table, row, kIdle);
    if (c != 0) pvar_write_u16(ctx.table, row, kIdle, static_cast<uint16_t>(std::max<uint16_t>(c, 1) - 1));
    if (c > 1) return;
    pvar_write_f32(ctx.table, row, kTargetHeading, cannon_rand(ctx, 0.0f, kHeadingSpan));
    ctx.table[row].state = 1;
    class_sound(ctx, row, cannon_sound::kTurnStart, 0);
}

// The unit direction from the breech to the muzzle times the shell speed
// (zero when they coincide); its fourth lane the difference of the w lanes.
Ps2Vec cannon_aim(const HostVec4& muzzle, const HostVec4& breech) {
    const float x = muzzle[0] - breech[0], y = muzzle[1] - breech[1], z = muzzle[2] - breech[2];
    const float w = muzzle[3] - breech[3];
    const float l = host::sqrt_f32(x * x + y * y + z * z);
    if (l == 0.0f) return {f(0.0f), f(0.0f), f(0.0f), f(w)};
    return {f(x / l * kShellSpeed), f(y / l * kShellSpeed), f(z / l * kShellSpeed), f(w)};
}

// Ends the turning sound, arms the report and sends the shell off from joint 1 along the line from
// joint 0. The report first grows on the next tick, since it is handled ahead of the state. A shot
// fired while an older front is still travelling restarts it.
void cannon_fire(ServicesContext& ctx, uint64_t row) {
    const int16_t voice = loop_voice(ctx, row);
    if (voice != -1 && ctx.sound != nullptr) ctx.sound->release_voice(wrapping_cast<uint32_t>(int32_t{voice}), owner_of(row));
    set_loop_voice(ctx, row, -1);
    class_sound(ctx, row, cannon_sound::kFire, 0);
    set_block_f32(ctx, row, kReport, kCannonReportStart);
    ctx.table[row].state = 2;
    if (ctx.table[row].anim.current_sequence != 1) moby_play_anim(ctx, row, 1, 0, 1);
    const HostVec4 m = moby_joint_world(ctx, row, 1);
    const HostVec4 b = moby_joint_world(ctx, row, 0);
    const Ps2Vec direction = cannon_aim(m, b);
    const Ps2Vec muzzle{f(m[0]), f(m[1]), f(m[2]), f(m[3])};
    explode_at(ctx, kCannonExplosion, row, muzzle, 0);
    // The result is not needed: if no slot is free the cannon still sounds, explodes and recoils.
    vazera_cannon_spawn_shell(ctx, row, muzzle, direction);
}

void cannon_turn(ServicesContext& ctx, uint64_t row) {
    const float target = block_f32(ctx, row, kTargetHeading);
    // The same rate serves for speeding up and braking, and the current speed lives in the private
    // block, where the firing test reads it.
    moby_seek_angle(ctx, row, target, kTurnAccel, kTurnAccel, kTurnTop, kTurnSpeed);
    const int16_t voice = loop_voice(ctx, row);
    // With a sound provider the loop is started again whenever its voice no longer belongs to this
    // cannon; without one only the stored -1 can decide.
    const bool start = ctx.sound != nullptr
                           ? !ctx.sound->voice_owned(wrapping_cast<uint32_t>(int32_t{voice}), owner_of(row))
                           : voice == -1;
    if (start) set_loop_voice(ctx, row, class_sound(ctx, row, cannon_sound::kTurnLoop, 4));
    // Both tests are needed: sweeping past the target at speed must not fire, and neither must
    // standing still before the turn has begun.
    if (vazera_cannon_on_target(h(ctx.table[row].rotation.z), target) && block_f32(ctx, row, kTurnSpeed) == 0.0f)
        cannon_fire(ctx, row);
}

// Linear mix, giving the first value at t 0 and the second at t 1.
uint8_t colour_lane(float t, float from, float to) {
    return wrapping_cast<uint8_t>(saturating_cast<int32_t>((1.0f - t) * from + t * to));
}

// Fades the colour override over the first ten frames, then holds it until the sequence ends. At
// frame 5, t is 0.5 and the lanes are 127.5 red before conversion, 75 green, 25 blue and 128
// alpha; from frame 10 on they stay at 0, 150, 50 and 128.
void cannon_recoil(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].flags = static_cast<uint16_t>(ctx.table[row].flags | 0x10u);
    const float frame = moby_anim_frame(ctx, row);
    const float t = std::min(1.0f, frame / 10.0f);
    const uint32_t r = colour_lane(t, 255.0f, 0.0f), g = colour_lane(t, 0.0f, 150.0f), b = colour_lane(t, 0.0f, 50.0f),
                   a = colour_lane(t, 128.0f, 128.0f);
    // Red sits in the lowest byte and alpha in the highest.
    ctx.table[row].colour_override = r | g << 8 | b << 16 | a << 24;
    if ((ctx.table[row].anim.advance_flags & 2u) == 0) return;
    if (ctx.table[row].anim.current_sequence != 0) moby_play_anim(ctx, row, 0, 0, 1);
    ctx.table[row].state = 0;
    // A new wait of 60 to 180 ticks, scaled by the frame time. It has to be written on the way to
    // state 0, because an idle cannon with a count of 0 turns at once.
    const Ps2Float idle = formats::ps2_mul(cannon_rand(ctx, 60.0f, 180.0f), ctx.game.frame_time_factor);
    pvar_write_u16(ctx.table, row, kIdle, wrapping_cast<uint16_t>(formats::ps2_float_to_int(idle)));
}

// ---- The shell ------------------------------------------------------------------

std::array<Ps2Float, 3> cannon_words3(float x, float y, float z) { return {f(x), f(y), f(z)}; }

// One smoke puff; the seed steps once for its spin byte after a made puff,
// or once in its stead without a particle system.
void shell_smoke(ServicesContext& ctx, const Type44Params& puff) {
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return;
    }
    ParticleSystem& ps = *ctx.particles;
    const auto [made, slot] = particle_type44_spawn(ps, puff, 0);
    // A puff the particle system refuses does not step the seed at all.
    if (!made) return;
    Particle& p = at(ps.particles, slot);
    // The remainder keeps the byte in 0 to 254.
    p.set_u8(8, narrow<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255u));
    p.set_u8(2, particle_texture_slot(ps, kSmokeTexture));
    p.set_u8(3, kSmokeDrawFlags);
}

// The life first, then the size.
void shell_smoke_draws(ServicesContext& ctx, Type44Params& puff) {
    // The life is cut to a whole number before it is scaled, not after.
    const int32_t life = saturating_cast<int32_t>(h(cannon_rand(ctx, 20.0f, 60.0f)));
    puff.frames = wrapping_cast<int16_t>(cannon_scaled(ctx, life));
    puff.size = cannon_rand(ctx, 300000.0f, 500000.0f);
}

void shell_trail(ServicesContext& ctx, const std::array<float, 3>& p, const std::array<float, 3>& v) {
    // One parameter set serves all three puffs, so what a later puff does not set again, such as
    // the colour, spin, drag and velocity, carries over from the first.
    Type44Params puff;
    puff.growth = f(10000.0f);
    puff.drag = f(1.0f);
    puff.drift = f(-0.0002f);
    puff.fourth = f(0.0f);
    puff.colour = kSmokeColour;
    puff.spin = 3;
    puff.alpha = 48;
    // The smoke drifts backwards at a tenth of the shell's speed.
    puff.velocity = cannon_words3(-0.1f * v[0], -0.1f * v[1], -0.1f * v[2]);
    // First: at the shell.
    shell_smoke_draws(ctx, puff);
    puff.position = cannon_words3(p[0], p[1], p[2]);
    shell_smoke(ctx, puff);
    // Second: half a frame ahead, scattered.
    Ps2Vec o{};
    // Drawn before the life and size of the second puff; moving it would give all three other
    // values.
    ps2_rand_direction(ctx.seed, f(0.5f), f(1.5f), o);
    shell_smoke_draws(ctx, puff);
    // At a speed of 1.6666667 along x the puff sits about 0.83 ahead, plus a random offset 0.5 to
    // 1.5 long.
    puff.position = cannon_words3(p[0] + 0.5f * v[0] + h(o.x), p[1] + 0.5f * v[1] + h(o.y), p[2] + 0.5f * v[2] + h(o.z));
    shell_smoke(ctx, puff);
    // A direction is drawn and left unused: it keeps the sequence in step.
    Ps2Vec unused{};
    ps2_rand_direction(ctx.seed, f(0.5f), f(1.5f), unused);
    // Third: a small bright puff of fixed size at the shell.
    puff.size = f(250000.0f);
    puff.growth = f(5000.0f);
    puff.drift = f(-0.0004f);
    puff.position = cannon_words3(p[0], p[1], p[2]);
    // A fixed life and size, so this puff draws nothing beyond its spin byte.
    puff.frames = wrapping_cast<int16_t>(cannon_scaled(ctx, 6));
    puff.alpha = 80;
    shell_smoke(ctx, puff);
}

// Moves the shell by its stored velocity, then changes the vertical speed for the next tick; the
// tilt and the trail still use the velocity just flown.
void shell_fly(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec vw = pvar_read_vec4(ctx.table, row, kShellVelocity);
    const std::array<float, 3> v{h(vw.x), h(vw.y), h(vw.z)};
    MobyRecord& m = ctx.table[row];
    m.position.x = f(h(m.position.x) + v[0]);
    m.position.y = f(h(m.position.y) + v[1]);
    m.position.z = f(h(m.position.z) + v[2]);
    float vz = v[2];
    // The vertical speed shrinks toward zero from either side, so the path levels out and x and y
    // keep their speed. Values inside one step go straight to zero: 0.003 would otherwise become
    // about -0.0012 and swing around zero.
    if (std::fabs(vz) <= kShellFall) vz = 0.0f;
    else if (vz < 0.0f) vz = vz + kShellFall;
    else vz = vz - kShellFall;
    pvar_write_vec4(ctx.table, row, kShellVelocity, {vw.x, vw.y, f(vz), vw.w});
    const float level = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    // The tilt is measured from the vertical: pi/2 in level flight, 0 straight up.
    ctx.table[row].rotation.x = f(kHalfPi - host::angle_of(v[2], level));
    const Ps2Vec& now = ctx.table[row].position;
    shell_trail(ctx, {h(now.x), h(now.y), h(now.z)}, v);
    // The life is held while the shell is active and runs down after.
    const uint32_t life_word = pvar_read_u32(ctx.table, row, kShellLife);
    int32_t life = std::bit_cast<int32_t>(life_word);
    if (ctx.table[row].always_active != 0) {
        life = cannon_scaled(ctx, 60);
    } else {
        // Covers a life already at 0; the early return keeps the despawned row from being written.
        if (life == 0) {
            despawn_moby(ctx, row);
            return;
        }
        // Raising the life to at least 1 first means a negative value ends at 0 too, and the shell
        // goes in this same tick.
        life = std::max(life, 1) - 1;
    }
    pvar_write_u32(ctx.table, row, kShellLife, std::bit_cast<uint32_t>(life));
    if (life == 0) despawn_moby(ctx, row);
}

}  // namespace

// Compares the two angles the short way round. A heading of 3.14 and a target of -3.14 differ by
// 6.28, which becomes about 0.003 and counts as on target. Both must lie within one turn of each
// other for the single fold to be enough.
bool vazera_cannon_on_target(float heading, float target) {
    float e = std::fabs(heading - target);
    if (e >= host::kPi) e = host::kTwoPi - e;
    return e < kOneDegree;
}

// Volumes are whole numbers from 0 to 1024, and a negative or NaN input gives 0. The first fades
// with distance: 768 at 50 units, 512 at 100 and 0 from 200 on.
std::pair<int32_t, int32_t> vazera_cannon_report_volumes(float d) {
    const auto volume = [](float x) {
        if (!(x >= 0.0f)) return int32_t{0};
        return std::min(saturating_cast<int32_t>(x), int32_t{1024});
    };
    return {volume((1.0f - d / 200.0f) * 1024.0f), volume(((d + 100.0f) / 100.0f) * 1024.0f)};
}

void vazera_cannon_update(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < kVazeraCannonBlock) return;
    // Handled ahead of the state so that the front keeps growing through recoil, idling and the
    // next turn.
    cannon_report(ctx, row);
    switch (ctx.table[row].state) {
        case 0: cannon_idle(ctx, row); break;
        case 1: cannon_turn(ctx, row); break;
        case 2: cannon_recoil(ctx, row); break;
        default: break;
    }
}

// Sets up a shell with the cannon's flags and the given velocity. When the first value returned is
// false the slot number means nothing.
std::pair<bool, uint64_t> vazera_cannon_spawn_shell(ServicesContext& ctx, uint64_t cannon, const Ps2Vec& muzzle,
                                                    const Ps2Vec& direction) {
    const SlotSpawn s = spawn_moby(ctx, kVazeraCannonShellClass);
    if (!s.taken) return {false, 0};
    const uint16_t flags = ctx.table[cannon].flags;
    MobyRecord& m = ctx.table[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.colour[0] = 208;
    m.colour[1] = 96;
    m.colour[2] = 16;
    m.flags = flags;
    m.position = muzzle;
    const float x = h(direction.x), y = h(direction.y), z = h(direction.z);
    m.rotation.z = f(host::angle_of(y, x));
    m.rotation.x = f(host::angle_of(z, host::sqrt_f32(x * x + y * y)));
    // State 1 is the flying state; a shell left in state 0 would be despawned by its first update.
    m.state = 1;
    // The same size test as in the shell's update, so velocity and life are written only where
    // they will be read.
    if (m.pvars.size() >= kVazeraCannonBlock) {
        pvar_write_vec4(ctx.table, s.slot, kShellVelocity, direction);
        pvar_write_u32(ctx.table, s.slot, kShellLife, std::bit_cast<uint32_t>(cannon_scaled(ctx, 60)));
    }
    return {true, s.slot};
}

void vazera_cannon_shell_update(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < kVazeraCannonBlock) return;
    switch (ctx.table[row].state) {
        case 0: despawn_moby(ctx, row); break;
        case 1: shell_fly(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
