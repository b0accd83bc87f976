// The zurorad swinging arm, scene motion effect, particle ring and particle
// row (see swing_arm.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/swing_arm.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zsa = zurorad_swing_arm_pvar;
namespace zpr = zurorad_particle_ring_pvar;
namespace zpw = zurorad_particle_row_pvar;
using host_words::f;
using host_words::h;

// Places in the console globals from which the particle ring reads the x and y drift it adds to
// each particle's velocity.
constexpr uint32_t kZuroradDriftX = 0x162360, kZuroradDriftY = 0x162364;
// The arm's own number is added to this: number 3 sets level byte 51.
constexpr uint64_t kZuroradArmFirstLevelByte = 48;

int32_t zurorad_arm_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
void zurorad_arm_set_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}
float zurorad_arm_f32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return h(pvar_read_word(t, slot, offset));
}

// Clears the sign bit only, so the size of the value is untouched.
float zurorad_arm_abs(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu); }

// Once into -pi..pi: pi or more (or not a number) loses 2 pi, below -pi
// gains 2 pi.
float zurorad_arm_wrap(float a) {
    // Written as a negated less-than so that a value that is not a number takes this branch too.
    // Only one turn is corrected: inputs between -3 pi and 3 pi come out in range, while 5 pi
    // would come out as 3 pi.
    if (!(a < host::kPi)) return a - host::kTwoPi;
    if (a < -host::kPi) return a + host::kTwoPi;
    return a;
}

// The controller's first private float; 0 for an index off the table or a
// block shorter than 4 bytes.
float zurorad_arm_swing(const MobyArray& t, uint64_t slot) {
    // The swing is read from another moby's block, so both the index and that block's size are
    // checked first. The fallback of 0 holds the arm at its start angle.
    const int32_t c = zurorad_arm_i32(t, slot, zsa::kController);
    if (c < 0 || static_cast<uint64_t>(c) >= t.size()) return 0.0f;
    const uint64_t controller = static_cast<uint64_t>(c);
    if (t[controller].pvars.size() < 4) return 0.0f;
    return zurorad_arm_f32(t, controller, 0);
}

// The rotation matrix of the moby's rotation, infinite lanes of the angles
// and of the matrix as the largest finite of their sign.
Ps2Mat34 zurorad_arm_rows(const MobyRecord& m) {
    const Ps2Vec r = to_ieee_lanes(m.rotation);
    return sanitize_mat3x4_ps2(formats::euler_to_matrix(r.x, r.y, r.z));
}

// A stored number is not enough when there is sound: the voice must still belong to this moby.
// Without sound, any number but -1 counts, so the volume bookkeeping goes on.
bool zurorad_arm_voice_ours(const ServicesContext& ctx, int32_t voice, uint64_t slot) {
    if (ctx.sound == nullptr) return voice != -1;
    return voice >= 0 && ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

// Leaves the stored voice number alone; a caller that may start the sound again has to reset it to
// -1.
void zurorad_arm_stop(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    if (ctx.sound != nullptr) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

// While it moves: the sound louder by a step, or started at volume 1.
void zurorad_arm_sound_moving(ServicesContext& ctx, uint64_t slot, int32_t step) {
    MobyArray& t = ctx.table;
    const int32_t voice = zurorad_arm_i32(t, slot, zsa::kVoice);
    if (zurorad_arm_voice_ours(ctx, voice, slot)) {
        const int32_t volume = zurorad_arm_i32(t, slot, zsa::kVolume);
        // The limit is tested before the step is added, so the last step can pass it: from 1 in
        // steps of 17 the volume reaches 1021, then 1038, and stays there.
        if (volume < 1024) zurorad_swing_arm_set_volume(ctx, slot, voice, volume + step);
        return;
    }
    const int32_t started = push_moby_event(ctx, 0, 4, slot);
    // A result of -1 is stored as well, which makes the next moving tick try to start the sound
    // again.
    zurorad_arm_set_i32(t, slot, zsa::kVoice, started);
    if (started >= 0 && ctx.sound != nullptr) ctx.sound->set_voice_second(wrapping_cast<uint32_t>(started), 1);
    zurorad_arm_set_i32(t, slot, zsa::kVolume, 1);
}

// While still: the sound quieter by a step down to 255, then stopped.
void zurorad_arm_sound_still(ServicesContext& ctx, uint64_t slot, int32_t step) {
    MobyArray& t = ctx.table;
    const int32_t voice = zurorad_arm_i32(t, slot, zsa::kVoice);
    if (!zurorad_arm_voice_ours(ctx, voice, slot)) return;
    const int32_t volume = zurorad_arm_i32(t, slot, zsa::kVolume);
    // From 1021 in steps of 17 the volume falls to 256, then 239, and the next still tick stops
    // the voice. A move so short that the volume never passed 255 is cut off on its first still
    // tick.
    if (volume > 255) {
        zurorad_swing_arm_set_volume(ctx, slot, voice, volume - step);
        return;
    }
    zurorad_arm_stop(ctx, slot, voice);
    // Forgets the voice, so the next movement starts a new one at volume 1.
    zurorad_arm_set_i32(t, slot, zsa::kVoice, -1);
}

// Level distance only; height plays no part in the ring's wake and clear tests.
float zurorad_ring_distance(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return host::sqrt_f32(dx * dx + dy * dy);
}

}  // namespace

// Stores the volume in the block even when there is no voice or no sound, because the fades count
// from the stored value and not from the voice.
void zurorad_swing_arm_set_volume(ServicesContext& ctx, uint64_t slot, int32_t voice, int32_t volume) {
    if (voice >= 0 && ctx.sound != nullptr)
        ctx.sound->set_voice_second(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(volume));
    zurorad_arm_set_i32(ctx.table, slot, zsa::kVolume, volume);
}

void zurorad_swing_arm_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Makes the block large enough before any field is read or written.
    pvar_extend(t, slot, zsa::kBlock);
    if (t[slot].state == 0) {
        // The first tick only records the pivot. It has to be saved now, since every later swing
        // overwrites the position with a point away from it.
        pvar_write_vec4(t, slot, zsa::kPivot, t[slot].position);
        t[slot].state = 1;
        return;
    }
    if (t[slot].state != 1) return;
    // Mobys of another class run through the same swing but make no sound, set no level byte and
    // never reach state 2.
    const bool loud = t[slot].class_id == kZuroradSwingArmClass;
    const float swing = zurorad_arm_swing(t, slot);
    const float a0 = host::kPi180 * zurorad_arm_f32(t, slot, zsa::kStartAngle);
    const float a1 = host::kPi180 * zurorad_arm_f32(t, slot, zsa::kEndAngle);
    // Wrapping the difference makes the arm take the short way round. From 170 to -170 degrees the
    // difference of -340 becomes 20, so a swing of 0.75 gives 185, wrapped to -175.
    const float target = zurorad_arm_wrap(a0 + zurorad_arm_wrap(a1 - a0) * swing);
    float d = zurorad_arm_abs(h(t[slot].rotation.y) - target);
    // Measures across the seam: 179 and -179 degrees differ by 358, which becomes 2.
    if (d >= host::kPi) d = host::kTwoPi - d;
    // At least 1, so the division cannot fail. A scaled count of 60 gives a step of 17, about 60
    // ticks for the full volume range.
    const int32_t step = 1024 / std::max(formats::ps2_scale_frames(ctx.game.frame_time_factor, 60), 1);
    // An exact test works because the stored angle is the previous target itself: an unchanged
    // swing gives a difference of zero and counts as still.
    if (d != 0.0f) {
        t[slot].rotation.y = f(target);
        if (loud) zurorad_arm_sound_moving(ctx, slot, step);
    } else if (loud) {
        zurorad_arm_sound_still(ctx, slot, step);
    }
    const Ps2Vec pivot = pvar_read_vec4(t, slot, zsa::kPivot);
    // Must follow the rotation update. The position is worked out from the pivot each tick, never
    // from the last position, so no error builds up.
    const Ps2Vec axis = zurorad_arm_rows(t[slot])[2];
    const float reach = kZuroradSwingArmReach;
    t[slot].position = {f(h(pivot.x) + reach * h(axis.x)), f(h(pivot.y) + reach * h(axis.y)),
                        f(h(pivot.z) + reach * h(axis.z)), f(h(pivot.w) + reach * h(axis.w))};
    // Only a swing of exactly 1 finishes the arm.
    if (swing != 1.0f || !loud) return;
    // A negative number counts as 0 and so sets the first of the arm's level bytes.
    const int32_t number = std::max(zurorad_arm_i32(t, slot, zsa::kLevelByte), 0);
    set_level_byte(ctx, kZuroradArmFirstLevelByte + static_cast<uint64_t>(number), 1);
    // The state test at the top turns away later ticks, so the level byte and the event below
    // happen once.
    t[slot].state = 2;
    push_moby_event(ctx, 1, 0, slot);
    const int32_t voice = zurorad_arm_i32(t, slot, zsa::kVoice);
    // The fade for a still arm no longer runs in state 2, so a sound still playing has to be
    // stopped here.
    if (zurorad_arm_voice_ours(ctx, voice, slot)) zurorad_arm_stop(ctx, slot, voice);
}

void zurorad_scene_motion_fx_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    // The presence of a pending scene is tested before it is dereferenced below.
    if (m.state != 1 || ctx.game.flow_mode != 2 || !ctx.game.pending_scene.has_value()) return;
    const PendingScene& scene = *ctx.game.pending_scene;
    const std::vector<SceneActor> actors = scene.actors;
    // Stands for no actor: it fails the size test below for any list, as does a pick beyond a
    // short list.
    uint64_t pick = ~uint64_t{0};
    if (scene.scene == 4) pick = 3;
    // Scene 1 shows the effect only after its frame count passes 2254, scaled by the frame time
    // factor; scene 4 shows it from the start.
    if (scene.scene == 1 && scene.frame > formats::ps2_scale_frames(ctx.game.frame_time_factor, 2254)) pick = 3;
    if (scene.scene == 2 || scene.scene == 5) pick = 2;
    if (pick < actors.size()) creature_motion_fx(ctx, actors[pick]);
}

void falling_particle_ring_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < zpr::kBlock) return;
    const Ps2Vec hero = to_ieee_lanes(ctx.hero.position);
    const Ps2Vec at = t[slot].position;
    const float x = h(at.x), y = h(at.y);
    const float hx = h(hero.x), hy = h(hero.y);
    // Leaves before any draw, so a sleeping ring does not advance the shared seed. The negated
    // test also stops on a distance that is not a number.
    if (!(zurorad_ring_distance(hx, hy, x, y) < zurorad_arm_f32(t, slot, zpr::kWakeRadius))) return;
    const float wx = std::bit_cast<float>(ps2_global_read(ctx.game.console_globals, kZuroradDriftX));
    const float wy = std::bit_cast<float>(ps2_global_read(ctx.game.console_globals, kZuroradDriftY));
    const int32_t tries = zurorad_arm_i32(t, slot, zpr::kTries);
    // The block holds degrees shifted by 180: 0 to 360 becomes -pi to pi, and 90 becomes -pi/2.
    const float lo = host::kPi * (zurorad_arm_f32(t, slot, zpr::kAngleLow) - 180.0f) / 180.0f;
    const float hi = host::kPi * (zurorad_arm_f32(t, slot, zpr::kAngleHigh) - 180.0f) / 180.0f;
    const float inner = zurorad_arm_f32(t, slot, zpr::kInnerRadius), outer = zurorad_arm_f32(t, slot, zpr::kOuterRadius);
    const float clear = zurorad_arm_f32(t, slot, zpr::kClearRadius);
    // Divided by 60 to turn a rate per second into one per tick, as the fall speed is below: 120
    // becomes -2 a tick.
    const float j = zurorad_arm_f32(t, slot, zpr::kJitter) / 60.0f;
    const float fall_lo = zurorad_arm_f32(t, slot, zpr::kFallLow), fall_hi = zurorad_arm_f32(t, slot, zpr::kFallHigh);
    const Ps2Float floor = f(h(at.z) - zurorad_arm_f32(t, slot, zpr::kFloorDrop));
    const int32_t kind = zurorad_arm_i32(t, slot, zpr::kKind);
    for (int32_t i = 0; i < tries; ++i) {
        const float theta = rand_float_host(ctx.seed, lo, hi);
        const float r = rand_float_host(ctx.seed, inner, outer);
        const float px = x + r * host::cos_f32(theta), py = y + r * host::sin_f32(theta);
        // A spot too close to the hero uses up its try without a replacement, after two draws
        // instead of five, so fewer particles than tries may appear.
        if (zurorad_ring_distance(px, py, hx, hy) <= clear) continue;
        const float jx = rand_float_host(ctx.seed, -j, j);
        const float jy = rand_float_host(ctx.seed, -j, j);
        const float fall = rand_float_host(ctx.seed, fall_lo, fall_hi);
        const std::array<Ps2Float, 3> velocity{f(jx + wx), f(jy + wy), f(-fall / 60.0f)};
        // Counted, like the draws above, before the particle store is looked at, so the count and
        // the seed run the same with or without one.
        particle_type_count(ctx.game, 0);
        if (ctx.particles == nullptr) continue;
        const bool made =
            moby_routines(ctx).particles->particle_type00_spawn(*ctx.particles, ctx.seed, floor, {f(px), f(py), at.z},
                                                                kind, velocity).first;
        if (!made) particle_spawn_failed(ctx.game);
    }
}

void zurorad_particle_row_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < zpw::kBlock) return;
    const Ps2Mat34 rows = zurorad_arm_rows(t[slot]);
    // The row runs along the second matrix row and is set back by one length of the first.
    const Ps2Vec r0 = rows[0], r1 = rows[1];
    const float half = zurorad_arm_f32(t, slot, zpw::kHalfLength);
    // The four limits are rates per second, divided by 60 to give amounts per tick.
    const float p_lo = zurorad_arm_f32(t, slot, zpw::kSecondLow) / 60.0f;
    const float p_hi = zurorad_arm_f32(t, slot, zpw::kSecondHigh) / 60.0f;
    const float q_lo = zurorad_arm_f32(t, slot, zpw::kThirdLow) / 60.0f;
    const float q_hi = zurorad_arm_f32(t, slot, zpw::kThirdHigh) / 60.0f;
    const Ps2Float size = pvar_read_word(t, slot, zpw::kSize);
    const int32_t frames = zurorad_arm_i32(t, slot, zpw::kFrames);
    const int32_t count = zurorad_arm_i32(t, slot, zpw::kCount);
    const Ps2Vec at = t[slot].position;
    for (int32_t i = 0; i < count; ++i) {
        // Three draws for each particle in a fixed order: place along the row, then the second and
        // third velocity parts. Changing the order would change what each part gets from the same
        // seed.
        const float s = rand_float_host(ctx.seed, -half, half);
        const float p = rand_float_host(ctx.seed, p_lo, p_hi);
        const float q = rand_float_host(ctx.seed, q_lo, q_hi);
        // With an unrotated moby at (10, 20, 30) and s at 2, the particle starts at (9, 22, 30).
        const Ps2Vec point{f((h(at.x) - h(r0.x)) + s * h(r1.x)), f((h(at.y) - h(r0.y)) + s * h(r1.y)),
                           f((h(at.z) - h(r0.z)) + s * h(r1.z)), f(h(at.w) + 1.0f)};
        particle_type_count(ctx.game, 77);
        // Skips only the spawn; the draws and the count have already been made, so they do not
        // depend on the particle store.
        if (ctx.particles == nullptr) continue;
        const bool made =
            moby_routines(ctx).particles->particle_type77_spawn(*ctx.particles, size, point, {f(0.0f), f(p), f(q)},
                                                                frames).first;
        if (!made) particle_spawn_failed(ctx.game);
    }
}

}  // namespace qz::game
