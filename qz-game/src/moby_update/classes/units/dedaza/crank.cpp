// The level-4 crank and floating platform (see crank.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/crank.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dcrp = dedaza_crank_pvar;
namespace dhlp = dedaza_holder_pvar;
namespace dflp = dedaza_float_pvar;

constexpr uint8_t kDcrankSequence = 1;
constexpr int32_t kDcrankBlend = 300;
constexpr int32_t kDcrankTurnSound = 0, kDcrankTurnOption = 4;
constexpr int32_t kDcrankEndSound = 1, kDcrankEndOption = 0;
// All bits set, the same word as -1 in an i32, so a start result of -1 stored in the voice word
// also reads as no voice.
constexpr uint32_t kDcrankNoVoice = 0xFFFFFFFFu;
// Height of the bob to either side of the hover level, so the full travel is 1.5 units.
constexpr float kDfloatBob = 0.75f;
// Animation frames in one full bob.
constexpr float kDfloatCycle = 118.0f;

// Reinterprets the stored word as signed, so a link word of 0xFFFFFFFF reads as -1.
int32_t dcrank_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
float dcrank_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return host_words::h(pvar_read_word(t, slot, at)); }
void dcrank_set_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) {
    pvar_write_f32(t, slot, at, host_words::f(v));
}

// The crank's holder when the link names a class-280 moby with the words the
// crank uses.
bool dcrank_holder(const ServicesContext& ctx, uint64_t slot, uint64_t& holder) {
    // `holder` is written only on success. The size test comes before callers touch the value,
    // angle and turn factor, so they need no checks of their own.
    const int32_t index = dcrank_i32(ctx.table, slot, dcrp::kHolder);
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.table.size()) return false;
    const MobyRecord& m = ctx.table[static_cast<uint64_t>(index)];
    if (m.class_id != kDedazaValueHolderClass || m.pvars.size() < dhlp::kCrankMinimum) return false;
    holder = static_cast<uint64_t>(index);
    return true;
}

float dcrank_phase(const MobyArray& t, uint64_t slot) { return host_words::h(t[slot].anim.phase); }
void dcrank_set_phase(MobyArray& t, uint64_t slot, float v) { t[slot].anim.phase = host_words::f(v); }

// The hero may start a turn: the partner word is not -1, nothing blocks the
// start, the hero stands in state 0, 1, 9 or 12 and interacts as asked (a
// negative word: with nothing; else with that moby).
bool dcrank_hero_starts(const ServicesContext& ctx, uint64_t slot) {
    const int32_t partner = dcrank_i32(ctx.table, slot, dcrp::kPartner);
    if (partner == -1 || pvar_read_u32(ctx.table, slot, dcrp::kBlocked) != 0) return false;
    const uint32_t state = ctx.hero.state;
    if (state != 0 && state != 1 && state != 9 && state != 12) return false;
    const HeroSlotRef& with = ctx.hero.interaction_target;
    if (partner < 0) return with.tag != 1;
    return with.tag == 1 && with.row == static_cast<uint64_t>(partner);
}

// Stopping the animation comes after the play call, so that the phase moves only when the idle and
// turning steps write it. The voice word is cleared before the sound step first reads it.
void dcrank_start(ServicesContext& ctx, uint64_t slot) {
    moby_play_anim(ctx, slot, kDcrankSequence, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, kDcrankBlend));
    MobyRecord& m = ctx.table[slot];
    m.state = kDedazaCrankIdle;
    m.anim.speed = formats::ps2::kZero;
    pvar_write_u32(ctx.table, slot, dcrp::kVoice, kDcrankNoVoice);
}

void dcrank_idle(ServicesContext& ctx, uint64_t slot, float old_phase) {
    uint64_t holder = 0;
    if (!dcrank_holder(ctx, slot, holder)) return;
    MobyArray& t = ctx.table;
    const float value = dcrank_f32(t, holder, dhlp::kValue);
    // While the holder is in its done state the crank follows it: a value of 0.25 puts the phase
    // at 0.75.
    if (t[holder].state == kDedazaHolderDoneState) {
        dcrank_set_phase(t, slot, 1.0f - value);
    } else if (value != 1.0f || dcrank_hero_starts(ctx, slot)) {
        t[slot].state = kDedazaCrankTurning;
    }
    // Outside the done state the phase has not moved, so this call drops a voice still held and
    // starts nothing.
    dedaza_crank_sound(ctx, slot, dcrank_phase(t, slot), old_phase, value);
}

void dcrank_turn(ServicesContext& ctx, uint64_t slot, float old_phase) {
    MobyArray& t = ctx.table;
    const float grown = old_phase + kDedazaCrankStep;
    // Clamped at 1, where the crank stays in the turning state until the holder reports done.
    dcrank_set_phase(t, slot, grown < 1.0f ? grown : 1.0f);
    uint64_t holder = 0;
    // A link that no longer names a holder leaves the turn running silently.
    if (!dcrank_holder(ctx, slot, holder)) return;
    if (t[holder].state == kDedazaHolderDoneState) {
        t[slot].state = kDedazaCrankIdle;
        dcrank_set_phase(t, slot, 1.0f - dcrank_f32(t, holder, dhlp::kValue));
    } else {
        // The value runs opposite to the phase. At phase 0.75 the rest is 0.25, and with a turn
        // factor of 2 the angle becomes 0.25 * 2 * 2pi = pi.
        const float rest = 1.0f - dcrank_phase(t, slot);
        dcrank_set_f32(t, holder, dhlp::kValue, rest);
        dcrank_set_f32(t, holder, dhlp::kAngle, rest * dcrank_f32(t, holder, dhlp::kTurnFactor) * host::kTwoPi);
    }
    dedaza_crank_sound(ctx, slot, dcrank_phase(t, slot), old_phase, dcrank_f32(t, holder, dhlp::kValue));
}

// An angle brought into [-pi, pi) by adding or subtracting pi twice; NaN
// stays as it is.
float dfloat_wrap(float a) {
    // One turn is removed at most, which is enough for the callers here: fmod leaves less than 2pi
    // in size. For example 3.5 becomes about -2.78.
    if (a >= host::kPi) return a - host::kPi - host::kPi;
    if (a < -host::kPi) return a + host::kPi + host::kPi;
    return a;
}

void dfloat_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    // The seed is drawn from four times in a fixed order, the speed and then spins A, B and C;
    // reordering them would change the values and what later users of the seed get.
    m.anim.speed = ps2_rand_float(ctx.seed, host_words::f(0.5f), host_words::f(0.8f));
    // The hover height lies above the placed height by the same amount that a full sink takes
    // away, so a platform with no holder bobs around where it was placed.
    dcrank_set_f32(t, slot, dflp::kHover, host_words::h(m.position.z) + kDedazaFloatHover);
    m.state = 1;
    m.activation_distance = 255;
    pvar_write_u16(t, slot, dflp::kMarker, 13);
    for (const uint64_t at : {dflp::kSpinA, dflp::kSpinB, dflp::kSpinC}) pvar_write_f32(t, slot, at, ps2_rand_angle(ctx.seed));
}

// The sink below the hover height: 15 without a holder, 0 for a link to
// anything but a class-280 moby holding a value, else 15 x the value.
float dfloat_sink(const ServicesContext& ctx, uint64_t slot) {
    const int32_t index = dcrank_i32(ctx.table, slot, dflp::kHolder);
    // Only -1 counts as no holder. Other unusable links give no sink and leave the platform at its
    // full hover height.
    if (index == -1) return kDedazaFloatHover;
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.table.size()) return 0.0f;
    const uint64_t holder = static_cast<uint64_t>(index);
    const MobyRecord& h = ctx.table[holder];
    // Only the value is read here, so the crank's larger set of words is not required.
    if (h.class_id != kDedazaValueHolderClass || h.pvars.size() < 4) return 0.0f;
    return kDedazaFloatHover * dcrank_f32(ctx.table, holder, dhlp::kValue);
}

void dfloat_hover(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float frame = moby_anim_frame(ctx, slot);
    // Frame 59 of 118 gives pi, wrapped to -pi, whose cosine of -1 puts the platform 0.75 below
    // its level; frame 0 puts it 0.75 above.
    const float a = dfloat_wrap(host::fmod_f32(frame * host::kTwoPi / kDfloatCycle, host::kTwoPi));
    struct Part {
        uint64_t spin, aim, record;
        uint32_t joint;
    };
    constexpr Part kDfloatParts[] = {{dflp::kSpinA, dflp::kAimA, dflp::kManipA, 0},
                                     {dflp::kSpinB, dflp::kAimB, dflp::kManipB, 1},
                                     {dflp::kSpinC, dflp::kAimC, dflp::kManipC, 2}};
    for (const Part& p : kDfloatParts) {
        const float spin = dfloat_wrap(dcrank_f32(t, slot, p.spin) + kDedazaFloatSpinStep);
        dcrank_set_f32(t, slot, p.spin, spin);
        // The aim is stored before the manipulator update so that the record is worked on with
        // this tick's angle.
        dcrank_set_f32(t, slot, p.aim, spin);
        joint_manip_update(ctx, slot, slot, p.record, p.joint, host_words::f(0.03f), host_words::f(0.3f));
    }
    const float d = dfloat_sink(ctx, slot);
    // Computed afresh from the stored hover height, so the bob does not accumulate. With a hover
    // height of 35 and a value of 0.4 the sink is 6, and z stays between 28.25 and 29.75.
    t[slot].position.z = host_words::f(host::cos_f32(a) * kDfloatBob + dcrank_f32(t, slot, dflp::kHover) - d);
}

}  // namespace

void dedaza_crank_sound(ServicesContext& ctx, uint64_t slot, float phase, float old_phase, float value) {
    MobyArray& t = ctx.table;
    const uint32_t voice = pvar_read_u32(t, slot, dcrp::kVoice);
    // Without a sound service the stored word alone decides, so a turn still pushes its start
    // event once rather than on each tick.
    const bool playing = ctx.sound != nullptr ? ctx.sound->voice_owned(voice, wrapping_cast<uint32_t>(slot))
                                              : voice != kDcrankNoVoice;
    const bool moved = phase != old_phase;
    // Both ends of the travel and a standstill stop the turning sound. The end event also needs
    // movement, so it sounds on arrival and is not repeated while the phase rests there; a stop
    // partway is silent.
    if (value == 0.0f || value == 1.0f || !moved) {
        if (playing && ctx.sound != nullptr) ctx.sound->release_voice(voice, wrapping_cast<uint32_t>(slot));
        pvar_write_u32(t, slot, dcrp::kVoice, kDcrankNoVoice);
        if (moved) push_moby_event(ctx, kDcrankEndSound, kDcrankEndOption, slot);
        return;
    }
    if (playing) return;
    const int32_t started = push_moby_event(ctx, kDcrankTurnSound, kDcrankTurnOption, slot);
    pvar_write_u32(t, slot, dcrp::kVoice, wrapping_cast<uint32_t>(started));
}

// Puts the partner at the crank's joint 0, leaving its w as it was. A negative or out-of-range
// partner word means nothing is carried.
void dedaza_crank_carry(ServicesContext& ctx, uint64_t slot) {
    const int32_t index = dcrank_i32(ctx.table, slot, dcrp::kPartner);
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.table.size()) return;
    const HostVec4 at = moby_joint_world(ctx, slot, 0);
    Ps2Vec& p = ctx.table[static_cast<uint64_t>(index)].position;
    p.x = host_words::f(at[0]);
    p.y = host_words::f(at[1]);
    p.z = host_words::f(at[2]);
}

void dedaza_crank_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint64_t size = t[slot].pvars.size();
    if (size == 0) {
        despawn_moby(ctx, slot);
        return;
    }
    if (size < dcrp::kBlock) return;
    // Taken before the state step, which may rewrite the phase; the sound step compares the two to
    // tell whether the crank moved.
    const float old_phase = dcrank_phase(t, slot);
    switch (t[slot].state) {
        case 0: dcrank_start(ctx, slot); break;
        case kDedazaCrankIdle: dcrank_idle(ctx, slot, old_phase); break;
        case kDedazaCrankTurning: dcrank_turn(ctx, slot, old_phase); break;
        default: break;
    }
    // Runs after the state step, in unknown states too, so the phase is settled before the joint
    // is read.
    dedaza_crank_carry(ctx, slot);
}

void dedaza_float_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.empty()) {
        despawn_moby(ctx, slot);
        return;
    }
    pvar_extend(t, slot, dflp::kBlock);
    // Copies rather than references, because the steps below overwrite the position and the ride
    // record needs the values from before.
    const Ps2Vec before = t[slot].position;
    const Ps2Vec turned = t[slot].rotation;
    if (t[slot].state == 0) dfloat_start(ctx, slot);
    // Not an else: the start step sets state 1, so the platform already hovers on its first tick.
    if (t[slot].state == 1) dfloat_hover(ctx, slot);
    const MobyRecord& m = t[slot];
    using host_words::h;
    using host_words::f;
    // Stores how far the platform moved this tick together with its rotation before and after, so
    // it must follow the hover step.
    trigger_record_store(t[slot].pvars, dflp::kRide,
                         {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                          f(h(m.position.z) - h(before.z)), f(h(m.position.w) - h(before.w))},
                         {turned.x, turned.y, turned.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
