/*
 * Steps one placed emitter per call: tests visibility, counts down to the next burst, then builds
 * the burst's type-6 particles from random draws on the caller's seed. The settings and the
 * running state live in the same block, the emitter's definition, so a step reads its ranges from
 * it and writes its index and countdown back. The moby entry point refreshes the record and parts
 * of the definition first and then runs the same step. The order of the draws is part of the
 * result, because the seed is shared with whatever runs next.
 */
#include "qz-game/src/particles/emitters.hpp"

#include "qz-game/src/particles/emitter_step.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/particles/type06.hpp"
#include "qz-game/src/particles/vectors.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// These are indices of 32-bit words: 28 is byte 112 and 50 is byte 200. The four constants below
// are byte offsets instead, and together they fill word 49.
constexpr uint32_t kEmitterStepFlags = 28, kEmitterOwnIndex = 31, kEmitterCountdown = 50;
constexpr uint32_t kBurstCount = 196, kReloadPeriod = 197, kDrawByte = 198, kTextureByte = 199;

// v (x, y, z; w 0) through the rows of the rotation matrix m completed with
// (0, 0, 0, 1): each lane adds +0 · w last; w is carried.
Ps2Vec emitter_step_rotated(const Ps2Mat34& m, const Ps2Vec& v) {
    const Ps2Float w_term = ps2_mul(ps2::kZero, v.w);
    Ps2Vec out = v;
    for (int i = 0; i < 3; ++i) {
        const Ps2Float xy = ps2_add(ps2_mul(m[0][i], v.x), ps2_mul(m[1][i], v.y));
        out[i] = ps2_add(ps2_add(xy, ps2_mul(m[2][i], v.z)), w_term);
    }
    return out;
}

// One subtraction (or addition) of two pi, as two steps of pi.
Ps2Float emitter_step_wrap_once(Ps2Float a) {
    // The range kept is [-pi, pi), but only for input less than one turn outside it, since there
    // is no loop: 4.0 becomes about -2.283, while 10.0 only comes down to about 3.717.
    const Ps2Float pi = Ps2Float::from_host(3.1415927f);
    if (a >= pi) return ps2_sub(ps2_sub(a, pi), pi);
    if (a < ps2_neg(pi)) return ps2_add(ps2_add(a, pi), pi);
    return a;
}

// The view test of mode 1: a sphere of radius 20 around the emitter against
// the view, its nearest point at most 240 units ahead.
bool emitter_step_outside(const ViewRecord& view, const EmitterRecord& e) {
    const Ps2Vec sphere{e.position[0], e.position[1], e.position[2], Ps2Float::from_host(20.0f)};
    return sphere_outside_view(view, Ps2Float::from_host(240.0f), sphere);
}

}  // namespace

void emitter_step(ParticleSystem& ps, uint32_t& seed, uint64_t e, const ViewRecord* view, uint32_t mode) {
    // 1, 2.
    if (e >= ps.emitters.size()) return;
    // This reference stays in use through the spawns below, so nothing called from here may resize
    // ps.emitters.
    EmitterRecord& em = ps.emitters[e];
    if (em.definition.size() < emitter6::kDefinitionBytes) return;
    // Leaving here also skips the countdown, so an emitter out of view is paused and resumes with
    // the count it had.
    if (mode == 1 && (view == nullptr || emitter_step_outside(*view, em))) return;
    // 3, 4: the own index and the reload countdown.
    set_emitter_word(em, kEmitterOwnIndex, wrapping_cast<uint32_t>(e));
    const auto w = [&em](uint32_t k) { return emitter_word(em, k); };
    const int32_t countdown = std::bit_cast<int32_t>(w(kEmitterCountdown).bits);
    if (countdown > 0) {
        set_emitter_word(em, kEmitterCountdown, std::bit_cast<uint32_t>(countdown - 1));
        return;
    }
    // The burst happens on this same call and the reload only delays the next one: with a period
    // of 3, call 1 bursts, calls 2 to 4 count down to 0 and call 5 bursts. A period of 0 bursts on
    // each call that gets this far.
    set_emitter_word(em, kEmitterCountdown, emitter_byte(em, kReloadPeriod));
    const uint8_t count = emitter_byte(em, kBurstCount);
    const uint32_t flags = w(kEmitterStepFlags).bits;
    const std::array<Ps2Float, 3> rotation = em.rotation;
    // The emitter's own rotation matrix, made once a burst when it is asked for.
    std::optional<Ps2Mat34> own;
    const auto own_matrix = [&own, &rotation]() -> const Ps2Mat34& {
        if (!own) own = formats::euler_to_matrix(rotation[0], rotation[1], rotation[2]);
        return *own;
    };
    const Ps2Float to_radians = Ps2Float::from_host(0.017453292f);
    // Braced initialisers are evaluated left to right, so the three offset draws come in the order
    // x, y, z, followed by the three for the velocity or angles, then size, then angle. Swapping
    // any two changes the particles a given seed produces.
    for (uint32_t n = 0; n < count; ++n) {
        // a, b: the point.
        Ps2Vec offset{ps2_rand_float(seed, ps2_neg(w(51)), w(51)), ps2_rand_float(seed, ps2_neg(w(52)), w(53)),
                      ps2_rand_float(seed, ps2_neg(w(53)), w(53)), ps2::kZero};
        if ((flags & 0x2000u) != 0) offset = emitter_step_rotated(own_matrix(), offset);
        const Ps2Vec position{ps2_add(em.position[0], offset.x), ps2_add(em.position[1], offset.y),
                              ps2_add(em.position[2], offset.z), Ps2Float::from_bits(em.fourth)};
        // c, d: the velocity.
        Ps2Vec velocity{};
        // Words 36 to 38 change meaning with this flag. When it is set they are half-ranges in
        // degrees for turning the fixed velocity in words 32 to 34; otherwise they are the second
        // bounds of a random range that starts at words 32 to 34.
        if ((flags & 0x1000u) != 0) {
            std::array<Ps2Float, 3> angles{};
            for (uint32_t k = 0; k < 3; ++k) {
                Ps2Float a = ps2_mul(ps2_rand_float(seed, ps2_neg(w(36 + k)), w(36 + k)), to_radians);
                if ((flags & 0x4000u) != 0) a = emitter_step_wrap_once(ps2_add(a, at(rotation, k)));
                at(angles, k) = a;
            }
            velocity = formats::euler_rotate(angles[0], angles[1], angles[2], {w(32), w(33), w(34), ps2::kZero});
        } else {
            for (uint32_t k = 0; k < 3; ++k)
                velocity[static_cast<int>(k)] = ps2_mul(ps2_rand_float(seed, w(32 + k), w(36 + k)), ps.time_scale);
            if ((flags & 0x4000u) != 0) velocity = emitter_step_rotated(own_matrix(), velocity);
        }
        // e, f: the size, the angle and the particle.
        Type06Spawn s;
        s.size = ps2_rand_float(seed, w(42), w(43));
        s.angle = ps2_rand_float(seed, w(40), w(41));
        s.velocity = {velocity.x, velocity.y, velocity.z};
        s.colour = {w(44), w(45), w(46)};
        s.alpha = w(47);
        s.emitter = wrapping_cast<uint32_t>(e);
        s.position = position;
        // The life is stored as an integer in a word that is otherwise read as a float, so its
        // bits are reinterpreted, not converted.
        s.life = std::bit_cast<int32_t>(w(48).bits);
        s.draw = emitter_byte(em, kDrawByte);
        s.texture = emitter_byte(em, kTextureByte);
        s.blend = 255;
        particle_type06_spawn(ps, s);
    }
}

void emitter_step_from_moby(ParticleSystem& ps, uint32_t& seed, uint64_t e, const ViewRecord* view, uint32_t mode,
                            const MobyRecord& moby) {
    if (e >= ps.emitters.size()) return;
    EmitterRecord& em = ps.emitters[e];
    em.position = {moby.position.x, moby.position.y, moby.position.z};
    em.fourth = moby.position.w.bits;
    em.rotation = {moby.rotation.x, moby.rotation.y, moby.rotation.z};
    // Bytes 112 to 115 are the flag word 28, and 128 to 139 are the velocity words 32 to 34. The
    // index at word 31 and the countdown at word 50 are left alone, so a moby that updates its
    // emitter every frame does not restart the burst timing.
    if (moby.pvars.size() >= 140 && em.definition.size() >= 140) {
        for (uint64_t b = 112; b < 116; ++b) at(em.definition, b) = at(moby.pvars, b);
        for (uint64_t b = 128; b < 140; ++b) at(em.definition, b) = at(moby.pvars, b);
    }
    emitter_step(ps, seed, e, view, mode);
}

void GameEmitterStep::run(ParticleSystem& system, uint32_t& seed, size_t emitter, const ViewRecord* view,
                          int32_t mode) {
    // Only mode 1 asks for the view test.
    emitter_step(system, seed, emitter, view, mode == 1 ? 1u : 0u);
}

}  // namespace qz::game
