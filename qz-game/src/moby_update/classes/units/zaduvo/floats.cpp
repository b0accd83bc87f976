// The zaduvo riding floats (see floats.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/floats.hpp"

#include <algorithm>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/riding_floats.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

// The values are positional, in the order of the struct. The two sets differ in the wobble rates,
// the rise rate (1.0 against 0.3) and the sound depth (0.3 against 0.25).
const ZaduvoFloatSettings kZaduvoFloatsSunken{0.43633232f, 0.54105204f, 0.1f, 0.35f, 1.0f, 40.0f,
                                              0.01f,       10.0f,       10.0f, 0.01f, 5.0f, 0.3f};
const ZaduvoFloatSettings kZaduvoFloatsResting{0.31415927f, 0.4886922f, 0.1f, 0.35f, 0.3f, 40.0f,
                                               0.01f,       10.0f,      10.0f, 0.01f, 5.0f, 0.25f};

namespace {

namespace zfp = zaduvo_floats_pvar;
namespace zfs = zaduvo_floats_state;
using host_words::f;
using host_words::h;

constexpr float kZaduvoFloatsDegree = 0.017453292f;
constexpr float kZaduvoFloatsPerTick = 0.016666668f;
// 1/60 squared, for springs given in degrees per second squared: a setting of 40 becomes about
// 0.000194 radians per tick per tick.
constexpr float kZaduvoFloatsPerTickSquared = 0.00027777781f;

float zaduvo_floats_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void zaduvo_floats_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
std::array<float, 3> zaduvo_floats_tilt(const MobyArray& t, uint64_t slot) {
    return {zaduvo_floats_f32(t, slot, zfp::kTiltX), zaduvo_floats_f32(t, slot, zfp::kTiltY),
            zaduvo_floats_f32(t, slot, zfp::kTiltX + 8)};
}

// The tilt vector from the rotation, its speeds and the spare words cleared.
void zaduvo_floats_take_tilt(MobyArray& t, uint64_t slot) {
    // Both writes cover four words; the speed one fills bytes 112 to 127 and stops just short of
    // kStarted at 128.
    const Ps2Vec r = t[slot].rotation;
    pvar_write_vec4(t, slot, zfp::kTiltX, r);
    pvar_write_vec4(t, slot, zfp::kTiltSpeedX, Ps2Vec{});
}

void zaduvo_floats_ridden(ServicesContext& ctx, uint64_t slot, const ZaduvoFloatSettings& s, int32_t timer,
                          float z0, float level) {
    MobyArray& t = ctx.table;
    pvar_write_u32(t, slot, zfp::kAboard, wrapping_cast<uint32_t>(std::max(timer - 1, 0)));
    const MobyRecord& m = t[slot];
    const Ps2Vec& hp = ctx.hero.position;
    const creature_host::V3 d{creature_host::finite_or_limit(h(hp.x)) - h(m.position.x),
                              creature_host::finite_or_limit(h(hp.y)) - h(m.position.y),
                              creature_host::finite_or_limit(h(hp.z)) - h(m.position.z)};
    // The hero's offset is projected on the first two rows of the matrix, which gives how far he
    // stands along the float's own axes however it is turned.
    const float a = creature_host::dot3({h(m.matrix[0]), h(m.matrix[1]), h(m.matrix[2])}, d);
    const float b = creature_host::dot3({h(m.matrix[4]), h(m.matrix[5]), h(m.matrix[6])}, d);
    // Kept from before the turns, because riding_carry_hero needs the tilt on both sides of this
    // tick's change.
    const std::array<float, 3> old_tilt = zaduvo_floats_tilt(t, slot);
    const float spring = s.ridden_spring * kZaduvoFloatsDegree * kZaduvoFloatsPerTickSquared;
    const float limit = kZaduvoFloatsDegree * s.ridden_limit * kZaduvoFloatsPerTick;
    // The target grows with his distance: 2 units along the second axis at 0.1 per unit asks for
    // -0.2 radians about x.
    zaduvo_floats_turn_angle(ctx, slot, -s.tilt_per_unit * b, spring, s.ridden_damping, limit, zfp::kTiltX,
                             zfp::kTiltSpeedX);
    zaduvo_floats_turn_angle(ctx, slot, s.tilt_per_unit * a, spring, s.ridden_damping, limit, zfp::kTiltY,
                             zfp::kTiltSpeedY);
    const float before = h(t[slot].position.z);
    const float z = before - kZaduvoFloatsPerTick * s.sink_speed;
    t[slot].position.z = f(z);
    // z0 is the height at the start of the tick, so the event goes out on the tick that crosses
    // the level and not while the float stays below it.
    if (z0 > level && level >= z) push_moby_event(ctx, 1, 0, slot);
    riding_carry_hero(ctx, slot, old_tilt, zaduvo_floats_tilt(t, slot), z - before);
}

void zaduvo_floats_free(ServicesContext& ctx, uint64_t slot, const ZaduvoFloatSettings& s, bool start, float z0,
                        float level) {
    MobyArray& t = ctx.table;
    const float r = s.rise_rate * kZaduvoFloatsPerTick;
    const float base = zaduvo_floats_f32(t, slot, zfp::kBase);
    const float z = h(t[slot].position.z);
    // Closes the fraction r of the gap, so the rise slows near the base: at 1.0 per second a float
    // 3 below climbs 0.05 in the tick.
    float next = (base - z) * r + z;
    // Applies to the sunken float, whose caller passes start as false, while it is still more than
    // 2 below its base after the step. It then gets three times the spring, a limit of 1.5 degrees
    // a tick and the extra r added below: from 5 below the move is 5/60 + 1/60 = 0.1.
    const bool deep = !start && base - 2.0f > next;
    const float spring = (deep ? 3.0f * s.free_spring : s.free_spring) * kZaduvoFloatsDegree * kZaduvoFloatsPerTickSquared;
    const float limit = deep ? 0.026179941f : s.free_limit * kZaduvoFloatsDegree * kZaduvoFloatsPerTick;
    zaduvo_floats_turn_angle(ctx, slot, 0.0f, spring, s.free_damping, limit, zfp::kTiltX, zfp::kTiltSpeedX);
    zaduvo_floats_turn_angle(ctx, slot, 0.0f, spring, s.free_damping, limit, zfp::kTiltY, zfp::kTiltSpeedY);
    if (deep) next += r;
    // The cap keeps the step from passing the base, and brings a float found above the base
    // straight down to it.
    const float now = std::min(base, next);
    t[slot].position.z = f(now);
    if (z0 < level && level <= now) push_moby_event(ctx, 2, 0, slot);
}

}  // namespace

void zaduvo_floats_turn_angle(ServicesContext& ctx, uint64_t slot, float target, float spring, float damping,
                              float limit, uint64_t angle_at, uint64_t speed_at) {
    pvar_turn_toward(ctx, slot, f(target), f(spring), f(damping), f(limit), angle_at, speed_at);
}

void zaduvo_floats_ride(ServicesContext& ctx, uint64_t slot, const ZaduvoFloatSettings& s, bool start) {
    MobyArray& t = ctx.table;
    // Position and rotation are saved before anything moves, since the motion record at the end
    // needs the change over the whole tick.
    const Ps2Vec from = t[slot].position;
    const std::array<Ps2Float, 3> turned_from{t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z};
    const float z0 = h(from.z);
    const float level = zaduvo_floats_f32(t, slot, zfp::kBase) - s.sound_depth;
    // Runs once, guarded by kStarted. The base is the lowered height, so the float settles 0.3
    // under its placement.
    if (start && pvar_read_u32(t, slot, zfp::kStarted) == 0) {
        zaduvo_floats_take_tilt(t, slot);
        const float lowered = h(t[slot].position.z) - 0.3f;
        t[slot].position.z = f(lowered);
        pvar_write_u32(t, slot, zfp::kStarted, 1);
        zaduvo_floats_put(t, slot, zfp::kBase, lowered);
    }
    const int32_t timer = moby_ridden_timer(ctx, slot, zfp::kAboard, 30);
    // A timer still running after the hero has left keeps the float in its ridden branch, so a
    // short hop does not start the rise.
    if (timer != 0) {
        zaduvo_floats_ridden(ctx, slot, s, timer, z0, level);
    } else {
        zaduvo_floats_free(ctx, slot, s, start, z0, level);
    }
    moby_bob_z(ctx, slot, 0.14f, 0.008726647f, zfp::kBobPhase, zfp::kBobOffset);
    moby_wobble_tilt(ctx, slot, 0.08726646f, s.wobble_phase_rate * kZaduvoFloatsPerTick,
                     kZaduvoFloatsPerTick * s.wobble_direction_rate, zfp::kWobblePhase, zfp::kWobbleDirection);
    MobyRecord& m = t[slot];
    // The tilt is added on top of the rotation left by the wobble, so this must follow
    // moby_wobble_tilt.
    m.rotation.x = f(wrap_angle(zaduvo_floats_f32(t, slot, zfp::kTiltX) + h(m.rotation.x)));
    m.rotation.y = f(wrap_angle(zaduvo_floats_f32(t, slot, zfp::kTiltY) + h(m.rotation.y)));
    const std::array<Ps2Float, 4> moved{f(h(m.position.x) - h(from.x)), f(h(m.position.y) - h(from.y)),
                                        f(h(m.position.z) - h(from.z)), f(h(m.position.w) - h(from.w))};
    trigger_record_store(m.pvars, zfp::kMotion, moved, turned_from, {m.rotation.x, m.rotation.y, m.rotation.z});
}

void zaduvo_floats_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, zfp::kBlock);
    zaduvo_floats_ride(ctx, slot, kZaduvoFloatsResting, true);
}

void zaduvo_floats_sunken_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, zfp::kBlock);
    const int32_t link = wrapping_cast<int32_t>(pvar_read_u32(t, slot, zfp::kLink));
    switch (t[slot].state) {
        case zfs::kStart:
            pvar_write_u32(t, slot, zfp::kStarted, 1);
            zaduvo_floats_take_tilt(t, slot);
            // The base is stored before the drop of 5.0 below, so the float later rises to the
            // height it was placed at.
            zaduvo_floats_put(t, slot, zfp::kBase, h(t[slot].position.z));
            if (link == -1) {
                t[slot].state = zfs::kFloating;
                break;
            }
            t[slot].position.z = f(h(t[slot].position.z) - 5.0f);
            // The random turn of up to a quarter circle either way goes into the rotation alone;
            // the stored tilt words keep the placed rotation.
            t[slot].rotation.x = ps2_rand_float(ctx.seed, f(-1.5707964f), f(1.5707964f));
            t[slot].rotation.y = ps2_rand_float(ctx.seed, f(-1.5707964f), f(1.5707964f));
            t[slot].state = zfs::kWaitingBelow;
            break;
        case zfs::kWaitingBelow:
            // An index outside the table counts as a removed moby, so such a link lets the float
            // rise instead of waiting for good.
            if (link < 0 || static_cast<uint64_t>(link) >= t.size() ||
                moby_state::is_removed(t[static_cast<uint64_t>(link)].state))
                t[slot].state = zfs::kFloating;
            break;
        case zfs::kFloating: zaduvo_floats_ride(ctx, slot, kZaduvoFloatsSunken, false); break;
        default: break;
    }
}

}  // namespace qz::game
