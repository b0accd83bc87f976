/*
 * Advances one machine by one step per call through rest, turn, three animation stages and back to
 * rest, with a qualifying hit able to cut in at any stage. What must last between ticks lives in
 * the state byte and the pvar block, so the helpers need just the context and the row. Each call
 * tests for a hit first, then hands the stored yaw to the joint manipulator, then runs the state;
 * a yaw changed while turning therefore reaches the joint on the next tick. Random choices here
 * draw from ctx.seed, so adding, removing or reordering a draw changes the ones after it.
 */
#include "qz-game/src/moby_update/classes/units/rarovi/spark_arm.hpp"

#include <bit>
#include <cmath>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rsa_p = rarovi_spark_arm_pvar;
namespace rsa_s = rarovi_spark_arm_state;
using host_words::f;
using host_words::h;

constexpr float kSparkArmPi = 3.1415927f;
constexpr float kSparkArmTwoPi = 6.2831855f;
// Half a degree in radians: a yaw error below this counts as arrived.
constexpr float kSparkArmAtTarget = 0.008726646f;
// Twelve degrees in radians, the largest target yaw to either side.
constexpr float kSparkArmReach = 0.20943952f;
// Three quarters of a degree in radians, the most the head turns in one tick.
constexpr float kSparkArmMaxTurn = 0.013089971f;
constexpr float kSparkArmSixtieth = 0.016666668f;
constexpr float kSparkArmWakeRange = 42.0f;
constexpr float kSparkArmSparkRange = 20.0f;
constexpr float kSparkArmBoltReach = 7.0f;
constexpr uint32_t kSparkArmGrey = 0x40808080u;

float rsa_get(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void rsa_set(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
int16_t rsa_timer(const MobyArray& t, uint64_t row) {
    // The signed view matters: a stored word of 32768 or more reads as negative and so counts as
    // run out.
    return std::bit_cast<int16_t>(pvar_read_u16(t, row, rsa_p::kTimer));
}
void rsa_set_timer(MobyArray& t, uint64_t row, int32_t v) {
    pvar_write_u16(t, row, rsa_p::kTimer, wrapping_cast<uint16_t>(v));
}
int32_t rsa_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
// A console word as a host float, an exponent of 255 as the largest finite
// value of its sign.
float rsa_finite(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

// Into [-pi, pi): pi subtracted twice from pi up (and from NaN), added twice
// below -pi.
float rsa_wrap(float a) {
    if (a >= kSparkArmPi || std::isnan(a)) return a - kSparkArmPi - kSparkArmPi;
    if (a < -kSparkArmPi) return a + kSparkArmPi + kSparkArmPi;
    return a;
}

float rsa_camera_distance(const ServicesContext& ctx, const MobyRecord& m) {
    // All three axes count here, unlike the hero's distance in rsa_destroy, which ignores height.
    const float dx = h(m.position.x) - rsa_finite(ctx.view_position.x);
    const float dy = h(m.position.y) - rsa_finite(ctx.view_position.y);
    const float dz = h(m.position.z) - rsa_finite(ctx.view_position.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// 120 to 1200 frames, scaled, kept as the timer's low 16 bits.
void rsa_rest(ServicesContext& ctx, uint64_t row) {
    const float k = rsa_finite(ctx.game.frame_time_factor);
    // Both bounds grow with the frame time factor: at 1.2 the rest is drawn from 144 to 1440
    // ticks.
    const float r = rand_float_host(ctx.seed, 120.0f * k, 1200.0f * k);
    rsa_set_timer(ctx.table, row, saturating_cast<int32_t>(r));
}

bool rsa_strength_positive(Ps2Float s) {
    const float v = std::bit_cast<float>(s.bits);
    // Infinities and not-a-number patterns are treated as very large numbers, so the sign bit
    // alone decides. Either zero is not positive.
    if (!std::isfinite(v)) return !std::signbit(v);
    return v > 0.0f;
}

// A hit without flag bit 0x01 is dropped; one with it, not of kind 2 and of
// positive strength, destroys the machine. A slot past the table or naming
// a record of another moby is left alone.
void rsa_hit_test(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, row);
    if (!entry) return;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    // The flags are bits 16 to 23 of the hit kind: 0x00010000 gives 0x01.
    const uint32_t hit_flags = (wrapping_cast<uint32_t>(r.hit_kind) >> 16) & 0xFFu;
    if ((hit_flags & 0x01u) == 0) {
        t[row].damage_slot = 255;
        return;
    }
    // The state switch in rarovi_spark_arm_update runs after this test, so the machine is
    // destroyed in the same tick. A flagged hit that fails either condition leaves the damage slot
    // as it is.
    if (r.source_kind != 2 && rsa_strength_positive(r.strength)) t[row].state = rsa_s::kDestroyed;
}

void rsa_resting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t left = rsa_timer(t, row);
    // The count runs out at 1, not 0: a timer of 3 goes to 2, then to 1, and the third tick acts.
    if (left >= 2) {
        rsa_set_timer(t, row, left - 1);
        return;
    }
    // With the timer left at 0, a machine whose camera is too far away repeats the range test
    // every tick and starts as soon as the camera comes near.
    rsa_set_timer(t, row, 0);
    if (rsa_camera_distance(ctx, t[row]) >= kSparkArmWakeRange) return;
    // 255 means the machine belongs to no group and need not wait for a turn.
    if (t[row].group != 255) {
        const std::vector<uint64_t> members = group_members(ctx, t[row].group);
        if (members.empty()) return;
        // This machine is itself resting and so is not counted; a count above zero means another
        // one is active, and the test is put off by 60 scaled frames.
        if (rarovi_spark_arm_busy_count(members, t, t[row].class_id) != 0) {
            rsa_set_timer(t, row, rsa_frames(ctx, 60));
            return;
        }
    }
    rsa_set(t, row, rsa_p::kTargetYaw, rand_float_host(ctx.seed, -kSparkArmReach, kSparkArmReach));
    t[row].state = rsa_s::kTurning;
}

void rsa_turning(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The variant is drawn again on each turning tick, so the one used by the animations is the
    // one drawn on the tick of arrival.
    const uint32_t s = rand_next(ctx.seed);
    const int16_t v = rand_bit16(s) ? 1 : 0;
    pvar_write_u16(t, row, rsa_p::kVariant, wrapping_cast<uint16_t>(v));
    const float yaw = rsa_get(t, row, rsa_p::kYaw), target = rsa_get(t, row, rsa_p::kTargetYaw);
    float d = std::fabs(yaw - target);
    // Takes the shorter way round: 3.1 against -3.1 differs by 6.2, which becomes about 0.083.
    if (d >= kSparkArmPi) d = kSparkArmTwoPi - d;
    if (d < kSparkArmAtTarget) {
        // Variant 0 uses sequences 1, 2 and 3, and variant 1 uses 3, 4 and 5. There is no return
        // after the state change, so the yaw still takes its step on this tick.
        moby_play_anim(ctx, row, wrapping_cast<uint8_t>(2 * v + 1), 0, rsa_frames(ctx, 6));
        t[row].state = rsa_s::kFirstAnim;
    }
    const float e = rsa_wrap(target - yaw);
    // The drive is proportional to the error and full from 0.15707964, or nine degrees, upward.
    float r = e / 0.15707964f;
    if (r > 1.0f) r = 1.0f;
    if (r < -1.0f) r = -1.0f;
    const float speed = rsa_get(t, row, rsa_p::kYawSpeed);
    // A tick adds at most 0.00043633237 and takes off a small share of the current speed as
    // damping. From standstill an error of 0.1 gives r = 0.637 and a speed of about 0.00028.
    float w = (-0.00021816618f * speed + r * 0.00043633237f) + speed;
    if (w > kSparkArmMaxTurn) w = kSparkArmMaxTurn;
    if (w < -kSparkArmMaxTurn) w = -kSparkArmMaxTurn;
    const float reach = std::fabs(e);
    // A step is cut to the remaining error, so a move toward the target lands on it instead of
    // passing it.
    if (w > reach) w = reach;
    if (w < -reach) w = -reach;
    rsa_set(t, row, rsa_p::kYaw, rsa_wrap(yaw + w));
    // The speed is not cleared on arrival; the next turn starts from the value left here.
    rsa_set(t, row, rsa_p::kYawSpeed, w);
}

int16_t rsa_variant(const MobyArray& t, uint64_t row) {
    return std::bit_cast<int16_t>(pvar_read_u16(t, row, rsa_p::kVariant));
}

bool rsa_sequence_done(const MobyRecord& m, int32_t sequence) {
    // The sequence number is checked as well as the flag, so a flag raised by the previous
    // animation does not end this one early.
    return int32_t{m.anim.current_sequence} == sequence && (m.anim.advance_flags & 0x2u) != 0;
}

void rsa_spark(ServicesContext& ctx, uint64_t row) {
    // Speeds are drawn in units per second and divided by 60. The main part follows the direction
    // stored for this cycle and the smaller one a fresh angle, so sparks scatter around one
    // heading.
    const float s1 = rand_float_host(ctx.seed, 2.0f, 10.0f) * kSparkArmSixtieth;
    const float s2 = rand_float_host(ctx.seed, 0.0f, 2.0f) * kSparkArmSixtieth;
    const float theta = h(ps2_rand_angle(ctx.seed));
    const float m = rsa_get(ctx.table, row, rsa_p::kSparkDirection);
    const Ps2Vec velocity{f(host::cos_f32(m) * s1 + host::cos_f32(theta) * s2),
                          f(host::sin_f32(m) * s1 + host::sin_f32(theta) * s2), f(0.0f), f(0.0f)};
    const HostVec4 p = moby_joint_world(ctx, row, 1);
    const Ps2Vec position{f(p[0]), f(p[1]), f(p[2]), f(p[3])};
    const int32_t life = ps2_rand_range(ctx.seed, rsa_frames(ctx, 60), rsa_frames(ctx, 120));
    particle_type_count(ctx.game, 21);
    // The draws and the count above come first, so they happen even when there is no particle
    // system.
    if (ctx.particles == nullptr) return;
    if (!particle_type21_spawn_seeded(*ctx.particles, ctx.seed, f(40000.0f), position, velocity, kSparkArmGrey,
                                      kSparkArmGrey, life, 1))
        particle_spawn_failed(ctx.game);
}

void rsa_working(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (rsa_camera_distance(ctx, t[row]) < kSparkArmSparkRange) {
        // The draw is made just inside the spark range, and before always_active is looked at, so
        // that field does not change how many numbers are used here.
        const uint32_t s = rand_next(ctx.seed);
        if (!rand_bit16(s) && t[row].always_active != 0) rsa_spark(ctx, row);
    }
    const int16_t left = rsa_timer(t, row);
    if (left >= 2) {
        rsa_set_timer(t, row, left - 1);
        return;
    }
    rsa_set_timer(t, row, 0);
    moby_play_anim(ctx, row, wrapping_cast<uint8_t>(2 * rsa_variant(t, row) + 3), 0, rsa_frames(ctx, 6));
    t[row].state = rsa_s::kLastAnim;
}

void rsa_destroy(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 0, 0, row);
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 1.5f, 13.0f, row, t[row].position, -1);
    const float dx = rsa_finite(ctx.hero.position.x) - h(t[row].position.x);
    const float dy = rsa_finite(ctx.hero.position.y) - h(t[row].position.y);
    // This is the flat distance in x and y, so a hero far above or below the machine still counts
    // as near.
    const bool near = host::sqrt_f32(dx * dx + dy * dy) < kSparkArmBoltReach;
    moby_routines(ctx).neighbours->drop_bolts(ctx, row, 4, 7, near ? 2 : 0, -1);
    for (uint16_t piece : kRaroviSparkArmPieces) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, row, piece, t[row].position, t[row].rotation, 0, 0, velocity, spin, Ps2Vec{});
    }
    // Removal comes last because the event, blast, bolts and wreck pieces all use this row's
    // record.
    despawn_moby(ctx, row);
}

}  // namespace

uint32_t rarovi_spark_arm_busy_count(std::span<const uint64_t> members, const MobyArray& table, uint16_t class_id) {
    uint32_t n = 0;
    for (uint64_t m : members) {
        if (m >= table.size()) continue;
        const MobyRecord& r = table[m];
        // A machine still in its start state (0) counts as busy too, since resting (1) is the one
        // low state left out.
        if (r.state < 128 && r.state != rsa_s::kResting && r.class_id == class_id) ++n;
    }
    return n;
}

void rarovi_spark_arm_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The block is read at fixed offsets up to byte 147, so a shorter one must be refused before
    // any other step.
    if (t[slot].pvars.size() < rsa_p::kBlock) return;
    if (t[slot].state != rsa_s::kDestroyed) rsa_hit_test(ctx, slot);
    if (t[slot].state != rsa_s::kStart) {
        // Skipped in the start state because the yaw is not set until that state has run.
        pvar_write_f32(t, slot, rsa_p::kManipYaw, pvar_read_word(t, slot, rsa_p::kYaw));
        joint_manip_update(ctx, slot, slot, rsa_p::kManip, 0, f(0.03f), f(0.3f));
    }
    MobyRecord& m = t[slot];
    switch (m.state) {
        case rsa_s::kStart:
            rsa_rest(ctx, slot);
            rsa_set(t, slot, rsa_p::kYawSpeed, 0.0f);
            rsa_set(t, slot, rsa_p::kYaw, 0.0f);
            pvar_write_u16(t, slot, rsa_p::kVariant, 0);
            t[slot].state = rsa_s::kResting;
            t[slot].activation_distance = 255;
            return;
        case rsa_s::kResting: rsa_resting(ctx, slot); return;
        case rsa_s::kTurning: rsa_turning(ctx, slot); return;
        case rsa_s::kFirstAnim: {
            const int16_t v = rsa_variant(t, slot);
            if (!rsa_sequence_done(m, 2 * v + 1)) return;
            const uint32_t s = rand_next(ctx.seed);
            // The remainder is 0 to 30, so the working stage lasts 15 to 45 frames before scaling.
            rsa_set_timer(t, slot, rsa_frames(ctx, 15 + static_cast<int32_t>(((s >> 16) & 0x7FFFu) % 31u)));
            moby_play_anim(ctx, slot, wrapping_cast<uint8_t>(2 * v + 2), 0, rsa_frames(ctx, 3));
            // Drawn once per cycle and kept in the block, which gives all sparks of the cycle a
            // common main direction.
            rsa_set(t, slot, rsa_p::kSparkDirection, h(ps2_rand_angle(ctx.seed)));
            t[slot].state = rsa_s::kWorking;
            return;
        }
        case rsa_s::kWorking: rsa_working(ctx, slot); return;
        case rsa_s::kLastAnim:
            if (!rsa_sequence_done(m, 2 * rsa_variant(t, slot) + 3)) return;
            // A new rest time is drawn before sequence 0 is played, and the cycle starts over from
            // resting.
            rsa_rest(ctx, slot);
            moby_play_anim(ctx, slot, 0, 0, rsa_frames(ctx, 6));
            t[slot].state = rsa_s::kResting;
            return;
        case rsa_s::kDestroyed: rsa_destroy(ctx, slot); return;
        default: return;
    }
}

}  // namespace qz::game
