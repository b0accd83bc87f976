// The level emitters and their type-6 particles: the spawned record, the
// burst and its reload, the draws of each particle in their order, velocity
// from angles and rotated offsets, the moby's placement and definition
// copied in, the update's colour cycle, fade, speed limit, size, spin and
// survival, and a headless run of two emitters.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/particles/emitters.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type06.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// Expected values go through Ps2Float as well, so the exact comparisons below check the same
// arithmetic as the routines under test instead of host float results.
Ps2Float emf(float v) { return Ps2Float::from_host(v); }
float emh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }

// A 224-byte definition: particles at rest in a wide box, alpha 1, size
// 1000..1000, life 30, one per burst, reload period 0.
struct EmitterDef {
    // 56 little-endian words, word k at bytes 4k to 4k+3. Those the constructor leaves at zero
    // give no flags, no offset range, no velocity and no acceleration, which is why a test sets
    // just the words it is about.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(224, 0);
    // Words 4 to 6 and 8 to 10 are the box's low and high corners, 17 and 18 the alpha bounds, 29
    // and 30 the size bounds, 42 and 43 the range the size is drawn from, 44 to 47 the colour and
    // alpha. Equal size bounds pin the drawn size at 1000, and the 1.0e9 limit keeps growth from
    // being clamped unless a test lowers it.
    EmitterDef() {
        for (uint32_t k = 4; k < 7; ++k) f(k, -1000.0f);
        for (uint32_t k = 8; k < 11; ++k) f(k, 2000.0f);
        f(17, 0.0f).f(18, 1.0f).f(29, 0.0f).f(30, 1.0e9f).f(42, 1000.0f).f(43, 1000.0f);
        f(44, 0.5f).f(45, 0.25f).f(46, 1.0f).f(47, 1.0f).u(48, 30).b(196, 1).b(197, 0);
    }
    // k counts words here, while b() below counts bytes, and k must stay under 56. Word 49 covers
    // bytes 196 to 199, so writing it would replace the burst count, the period, the draw byte and
    // the texture byte together. Returning *this lets the setters chain, a later call overriding
    // an earlier one.
    EmitterDef& u(uint32_t k, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i) bytes[4 * k + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    EmitterDef& f(uint32_t k, float v) { return u(k, std::bit_cast<uint32_t>(v)); }
    EmitterDef& b(uint32_t offset, uint8_t v) {
        bytes[offset] = v;
        return *this;
    }
};

// The fourth word is kept as raw bits and turns up unchanged at offset 28 of each spawned
// particle, so 0.5 serves as a marker for that copy.
EmitterRecord emitter_at(const EmitterDef& d, std::array<float, 3> position = {100.0f, 100.0f, 20.0f},
                         std::array<float, 3> rotation = {0.0f, 0.0f, 0.0f}) {
    EmitterRecord e;
    e.definition = d.bytes;
    e.position = {emf(position[0]), emf(position[1]), emf(position[2])};
    e.fourth = std::bit_cast<uint32_t>(0.5f);
    e.rotation = {emf(rotation[0]), emf(rotation[1]), emf(rotation[2])};
    e.radius = 255;
    return e;
}

// Without a texture table; only the texture test needs one and builds its system itself.
ParticleSystem emitter_system(std::vector<EmitterRecord> emitters) { return particle_system_new(std::nullopt, std::move(emitters)); }

// Slots come back in ascending order, which in a fresh pool is also the order the particles were
// made in.
std::vector<uint32_t> live_of_type6(const ParticleSystem& ps) {
    std::vector<uint32_t> out;
    for (uint32_t s = 0; s < kParticlePoolSize; ++s)
        if (particle_slot_live(ps, s) && ps.particles[s].type() == 6) out.push_back(s);
    return out;
}

// ---- The spawn ---------------------------------------------------------------------

TEST(Type06Spawn, TheRecordByDrawByteAndBlend) {
    struct Case {
        uint8_t draw, blend;
        uint8_t want_blend, want_depth;
    };
    // Blend 255 asks for values derived from the draw byte: bit 0 picks 72 over 68, and the depth
    // byte is ((draw >> 1) & 0x70) | 4. So 0xE1 gives 0x70 | 4 = 0x74 and 0x60 gives 0x34. With
    // another blend both bytes are stored as given, 0 included, as the last two cases show.
    const Case cases[] = {{0x00, 255, 68, 0x04}, {0x01, 255, 72, 0x04}, {0xE1, 255, 72, 0x74},
                          {0x60, 255, 68, 0x34}, {0xE1, 80, 80, 0xE1}, {0x03, 0, 0, 0x03}};
    for (const Case& c : cases) {
        // A new system per case puts the record in slot 0 and lets created_count be compared with
        // 1.
        ParticleSystem ps = emitter_system({});
        Type06Spawn s;
        s.velocity = {emf(0.1f), emf(-0.2f), emf(0.3f)};
        s.size = emf(1500.0f);
        s.angle = emf(0.5f);
        s.colour = {emf(1.0f), emf(0.5f), emf(0.25f)};
        s.alpha = emf(0.75f);
        s.emitter = 3;
        s.position = {emf(1.0f), emf(2.0f), emf(3.0f), emf(0.5f)};
        s.life = 40;
        s.draw = c.draw;
        s.blend = c.blend;
        ASSERT_TRUE(particle_type06_spawn(ps, s));
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.type(), 6);
        EXPECT_EQ(p.flags(), 0);
        EXPECT_EQ(p.blend(), c.want_blend) << int{c.draw};
        EXPECT_EQ(p.depth_window(), c.want_depth) << int{c.draw};
        // Red is the lowest byte and alpha the highest: 0.5 x 255 = 127.5 is stored as 0x7F, 0.75
        // x 255 = 191.25 as 0xBF.
        EXPECT_EQ(p.colour(), 0xBF3F7FFFu) << "255, 127, 63, 191: truncated";
        // The angle byte uses the same scale of 255, so 0.5 becomes 127; the full float stays at
        // kAngle.
        EXPECT_EQ(p.angle(), 127);
        EXPECT_EQ(p.frames(), 40);
        EXPECT_EQ(emh(p, 12), 1500.0f);
        EXPECT_EQ(emh(p, 28), 0.5f);
        EXPECT_EQ(emh(p, emitter6::kVelocity + 4), -0.2f);
        EXPECT_EQ(p.u32(emitter6::kEmitter), 3u);
        EXPECT_EQ(emh(p, emitter6::kAlpha), 0.75f);
        EXPECT_EQ(emh(p, emitter6::kAngle), 0.5f);
        // The fractions: the low bytes of 65535, 32767 and 16383.
        EXPECT_EQ(p.u8(emitter6::kFraction), 0xFF);
        // Each colour channel is held in 16 bits, the high byte in the colour word and the low
        // byte here. Green is 0.5 x 65535 = 32767 = 0x7FFF, hence 0x7F there and 0xFF here. The
        // update needs the low byte to add steps smaller than 1/255.
        EXPECT_EQ(p.u8(emitter6::kFraction + 1), 0xFF);
        EXPECT_EQ(p.u8(emitter6::kFraction + 2), 0xFF);
        EXPECT_EQ(p.u8(emitter6::kDirections), 0);
        EXPECT_EQ(ps.created_count, 1u);
    }
}

// ---- The step ------------------------------------------------------------------------

TEST(EmitterStep, BurstsAndReloads) {
    struct Case {
        const char* name;
        uint8_t count, period;
        std::vector<int> per_frame;  // particles made on frames 0, 1, ...
    };
    // The period counts the silent frames between bursts: with 2, frame 0 bursts, frames 1 and 2
    // pass, and frame 3 bursts again. A new emitter bursts on its first step.
    const Case cases[] = {{"period 0, three each frame", 3, 0, {3, 3, 3, 3}},
                          {"period 2: every third frame", 1, 2, {1, 0, 0, 1, 0, 0, 1}},
                          {"count 0: none, the countdown still reloads", 0, 1, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        ParticleSystem ps = emitter_system({emitter_at(EmitterDef().b(196, c.count).b(197, c.period))});
        uint32_t seed = 11;
        for (size_t frame = 0; frame < c.per_frame.size(); ++frame) {
            const uint64_t before = ps.created_count;
            const uint32_t s0 = seed;
            emitter_step(ps, seed, 0, nullptr, 0);
            EXPECT_EQ(ps.created_count - before, static_cast<uint64_t>(c.per_frame[frame])) << c.name << frame;
            // Eight steps of the generator per particle: three for the offset, three for the
            // velocity, one each for size and angle. They are taken even where both bounds are
            // equal, as they are here, so a shortcut for empty ranges would shift every later
            // draw.
            EXPECT_EQ(test::steps_between(s0, seed), 8 * c.per_frame[frame]) << c.name << frame;
        }
        EXPECT_EQ(emitter_word(ps.emitters[0], 31).bits, 0u);
    }
}

TEST(EmitterStep, IgnoredWithoutAnEmitterAShortDefinitionOrAViewInModeOne) {
    EmitterRecord shorter = emitter_at(EmitterDef());
    // 212 bytes end just before word 53, the last word the step reads.
    shorter.definition.resize(212);
    ParticleSystem ps = emitter_system({emitter_at(EmitterDef()), shorter});
    uint32_t seed = 3;
    // An index past the list, a short definition and mode 1 without a view, in that order. The
    // unchanged seed shows that each is turned away before the first draw.
    emitter_step(ps, seed, 2, nullptr, 0);
    emitter_step(ps, seed, 1, nullptr, 0);
    emitter_step(ps, seed, 0, nullptr, 1);
    EXPECT_EQ(seed, 3u);
    EXPECT_EQ(ps.created_count, 0u);
    EXPECT_EQ(emitter_word(ps.emitters[0], 31).bits, 0u);
    // The same emitter in mode 0 (and any mode but 1) runs, and so does one
    // whose definition holds just the 216 bytes the step reads.
    emitter_step(ps, seed, 0, nullptr, 2);
    EXPECT_EQ(ps.created_count, 1u);
    // The four added zero bytes are word 53, and that is enough for the emitter to run.
    ps.emitters[1].definition.resize(216, 0);
    emitter_step(ps, seed, 1, nullptr, 0);
    EXPECT_EQ(ps.created_count, 2u);
}

TEST(EmitterStep, AViewInModeOneLetsOnlyANearEmitterRun) {
    // Looking along +x from (95, 100, 20): right is -y, down -z.
    ViewRecord view = view_frustum_record({95.0f, 100.0f, 20.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                          {0.0f, 0.0f, 1.0f}, 0.63f, 0.48f);
    // Along the view axis the three stand 5 units ahead of the eye, 35 behind it and 305 ahead.
    ParticleSystem ps = emitter_system({emitter_at(EmitterDef(), {100.0f, 100.0f, 20.0f}),
                                        emitter_at(EmitterDef(), {60.0f, 100.0f, 20.0f}),
                                        emitter_at(EmitterDef(), {400.0f, 100.0f, 20.0f})});
    uint32_t seed = 3;
    for (uint64_t e = 0; e < 3; ++e) emitter_step(ps, seed, e, &view, 1);
    // Each particle carries the index of its emitter, so the list tells which emitters ran, not
    // just how many.
    std::vector<uint32_t> made;
    for (const uint32_t s : live_of_type6(ps)) made.push_back(ps.particles[s].u32(emitter6::kEmitter));
    EXPECT_EQ(made, std::vector<uint32_t>{0u}) << "behind and far emitters are skipped";
}

// The edges of the mode-1 test on the view axis: the sphere of radius 20
// keeps an emitter up to 20 units behind the eye, and its nearest point
// must lie within 240 units ahead, so the emitter itself within 260 (the
// routine's far limit: 240 units ahead of the eye, 245,760 view units).
TEST(EmitterStep, ModeOneEdgesOfTheSphereBehindAndAhead) {
    // All the cases lie on the view axis, so the side planes cannot decide the outcome; only the
    // distance along x does.
    const ViewRecord view = view_frustum_record({95.0f, 100.0f, 20.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                                {0.0f, 0.0f, 1.0f}, 0.63f, 0.48f);
    struct Case {
        float x;
        bool runs;
    };
    const Case cases[] = {
        {80.0f, true},    // 15 behind: the sphere still reaches past the eye
        {70.0f, false},   // 25 behind
        {123.0f, true},   // 28 ahead: nearest point 8 ahead
        {300.0f, true},   // 205 ahead
        {355.0f, true},   // nearest point exactly 240 ahead
        {356.0f, false},  // nearest point 241 ahead
    };
    for (const Case& c : cases) {
        ParticleSystem ps = emitter_system({emitter_at(EmitterDef(), {c.x, 100.0f, 20.0f})});
        uint32_t seed = 3;
        emitter_step(ps, seed, 0, &view, 1);
        EXPECT_EQ(ps.created_count, c.runs ? 1u : 0u) << c.x;
        // A skipped emitter must leave the seed alone as well, or what is in view would change the
        // random numbers drawn after it.
        EXPECT_EQ(seed != 3u, c.runs) << c.x;
        // Any other mode runs it wherever it stands.
        emitter_step(ps, seed, 0, &view, 0);
        EXPECT_EQ(ps.created_count, c.runs ? 2u : 1u) << c.x;
    }
}
// The test replays the generator on a copy of the seed and rebuilds each field from it. If two
// draws were swapped, the values would land in the wrong fields even though the seeds still
// matched at the end.
TEST(EmitterStep, EachParticleDrawsItsOffsetVelocitySizeAndAngleInThatOrder) {
    EmitterDef d;
    // The y range is the uneven one: its low bound is -w52 but its high bound is w53, which z uses
    // for both of its ends.
    d.f(51, 2.0f).f(52, 0.5f).f(53, 3.0f);                // x in [-2, 2], y in [-0.5, 3], z in [-3, 3]
    d.f(32, -0.1f).f(33, 0.0f).f(34, 0.2f);               // velocity lower bounds
    d.f(36, 0.1f).f(37, 0.05f).f(38, 0.4f);               // upper bounds
    d.f(40, -0.5f).f(41, 0.5f).f(42, 900.0f).f(43, 1100.0f).b(196, 2).b(198, 0x21).b(199, 0);
    ParticleSystem ps = emitter_system({emitter_at(d)});
    // A time scale other than 1 shows which fields it touches: the drawn velocity is multiplied by
    // it, while offset, size and angle are not.
    ps.time_scale = emf(0.5f);
    uint32_t seed = 0xC0FFEE;
    uint32_t copy = seed;
    emitter_step(ps, seed, 0, nullptr, 0);
    ASSERT_EQ(ps.live_count, 2);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        // Each draw is a statement of its own because every call advances the copy; this order is
        // the one under test.
        const Ps2Float ox = ps2_rand_float(copy, emf(-2.0f), emf(2.0f));
        const Ps2Float oy = ps2_rand_float(copy, emf(-0.5f), emf(3.0f));
        const Ps2Float oz = ps2_rand_float(copy, emf(-3.0f), emf(3.0f));
        const Ps2Float vx = ps2_rand_float(copy, emf(-0.1f), emf(0.1f)) * emf(0.5f);
        const Ps2Float vy = ps2_rand_float(copy, emf(0.0f), emf(0.05f)) * emf(0.5f);
        const Ps2Float vz = ps2_rand_float(copy, emf(0.2f), emf(0.4f)) * emf(0.5f);
        const Ps2Float size = ps2_rand_float(copy, emf(900.0f), emf(1100.0f));
        const Ps2Float angle = ps2_rand_float(copy, emf(-0.5f), emf(0.5f));
        const Particle& p = ps.particles[slot];
        EXPECT_EQ(p.f32(16), emf(100.0f) + ox) << slot;
        EXPECT_EQ(p.f32(20), emf(100.0f) + oy) << slot;
        EXPECT_EQ(p.f32(24), emf(20.0f) + oz) << slot;
        EXPECT_EQ(emh(p, 28), 0.5f) << "the emitter's fourth word";
        EXPECT_EQ(p.f32(32), vx) << slot;
        EXPECT_EQ(p.f32(36), vy) << slot;
        EXPECT_EQ(p.f32(40), vz) << slot;
        EXPECT_EQ(p.f32(12), size) << slot;
        EXPECT_EQ(p.f32(emitter6::kAngle), angle) << slot;
        EXPECT_EQ(p.blend(), 72);
        // Draw byte 0x21 has bit 0 set, hence blend 72 above, and (0x21 >> 1) & 0x70 = 0x10 with 4
        // added gives 0x14.
        EXPECT_EQ(p.depth_window(), 0x14);
    }
    // Two particles took exactly sixteen draws, with none left over after the angle.
    EXPECT_EQ(seed, copy);
}

// A quarter turn about z takes +x onto +y, so a component on the wrong axis shows at once whether
// a rotation was applied or left out.
TEST(EmitterStep, RotatedVelocitiesOffsetsAndAngles) {
    const float quarter = 1.5707964f;
    struct Case {
        const char* name;
        // 0x4000 turns the velocity by the emitter's rotation. 0x1000 makes words 32 to 34 a base
        // vector turned by angles from words 36 to 38, which are then no longer upper bounds. With
        // both set the angles add up.
        uint32_t flags;
        std::array<float, 3> base;  // w32..34 (and 36..38 equal to it without 0x1000)
        std::array<float, 3> offset;  // w51..53 as a fixed offset is impossible: x range only
        std::array<float, 3> want_velocity;
    };
    const Case cases[] = {
        {"plain", 0x0, {1.0f, 0.0f, 0.0f}, {}, {1.0f, 0.0f, 0.0f}},
        {"rotated by the emitter", 0x4000, {1.0f, 0.0f, 0.0f}, {}, {0.0f, 1.0f, 0.0f}},
        {"from zero angles", 0x1000, {0.0f, 0.0f, 2.0f}, {}, {0.0f, 0.0f, 2.0f}},
        {"from angles plus the emitter's", 0x5000, {1.0f, 0.0f, 0.0f}, {}, {0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        EmitterDef d;
        d.u(28, c.flags).f(32, c.base[0]).f(33, c.base[1]).f(34, c.base[2]);
        // Equal lower and upper bounds make the drawn velocity a fixed one. Under 0x1000 these
        // words stay zero, which means zero angles.
        if ((c.flags & 0x1000u) == 0) d.f(36, c.base[0]).f(37, c.base[1]).f(38, c.base[2]);
        ParticleSystem ps = emitter_system({emitter_at(d, {100.0f, 100.0f, 20.0f}, {0.0f, 0.0f, quarter})});
        uint32_t seed = 5;
        emitter_step(ps, seed, 0, nullptr, 0);
        const Particle& p = ps.particles[0];
        // The turned components pass through sine and cosine of a rounded quarter turn, so they
        // are compared within a tolerance.
        for (uint32_t k = 0; k < 3; ++k) EXPECT_NEAR(emh(p, 32 + 4 * k), c.want_velocity[k], 1e-5f) << c.name << k;
    }
    // Flag 0x2000 turns the offset: an x range only, turned a quarter about z,
    // lands on the y axis.
    EmitterDef d;
    d.u(28, 0x2000).f(51, 3.0f);
    ParticleSystem ps = emitter_system({emitter_at(d, {100.0f, 100.0f, 20.0f}, {0.0f, 0.0f, quarter})});
    uint32_t seed = 77, copy = 77;
    emitter_step(ps, seed, 0, nullptr, 0);
    // The x offset is the first draw of a particle, so one call on the copied seed recovers it.
    const float ox = ps2_rand_float(copy, emf(-3.0f), emf(3.0f)).to_host();
    EXPECT_NEAR(emh(ps.particles[0], 16), 100.0f, 1e-4f);
    EXPECT_NEAR(emh(ps.particles[0], 20), 100.0f + ox, 1e-4f);
    // Without 0x2000 (0x4000 alone) the offset stays on x.
    EmitterDef plain;
    plain.u(28, 0x4000).f(51, 3.0f);
    ParticleSystem unturned = emitter_system({emitter_at(plain, {100.0f, 100.0f, 20.0f}, {0.0f, 0.0f, quarter})});
    // The same seed gives the same x draw, so ox from above still holds; with no rotation of the
    // offset the comparison can be exact.
    seed = 77;
    emitter_step(unturned, seed, 0, nullptr, 0);
    EXPECT_EQ(emh(unturned.particles[0], 16), 100.0f + ox);
    EXPECT_EQ(emh(unturned.particles[0], 20), 100.0f);
    // A quarter turn about x takes a z offset onto -y (and y onto z).
    EmitterDef tilted;
    // Word 53 alone opens two ranges, y in [0, 3] and z in [-3, 3], so both components have to be
    // followed through the turn.
    tilted.u(28, 0x2000).f(53, 3.0f);
    ParticleSystem about_x = emitter_system({emitter_at(tilted, {100.0f, 100.0f, 20.0f}, {quarter, 0.0f, 0.0f})});
    seed = 77;
    copy = 77;
    emitter_step(about_x, seed, 0, nullptr, 0);
    // The x range is empty here but still uses up a draw; without this step oy and oz would be
    // read one draw too early.
    rand_next(copy);
    const float oy = ps2_rand_float(copy, emf(0.0f), emf(3.0f)).to_host();  // y in [-w52, w53]
    const float oz = ps2_rand_float(copy, emf(-3.0f), emf(3.0f)).to_host();
    EXPECT_NEAR(emh(about_x.particles[0], 16), 100.0f, 1e-4f);
    EXPECT_NEAR(emh(about_x.particles[0], 20), 100.0f - oz, 1e-4f);
    EXPECT_NEAR(emh(about_x.particles[0], 24), 20.0f + oy, 1e-4f) << "and a y offset onto z";
}

// The moby's data must be copied before the step runs: the new particle then starts at x = 10, the
// moby's place, and not at the 100 the emitter was built with.
TEST(EmitterStep, TheMobysPlacementAndDefinitionChangesComeFirst) {
    ParticleSystem ps = emitter_system({emitter_at(EmitterDef().u(28, 0).b(196, 1))});
    MobyRecord moby;
    moby.position = {emf(10.0f), emf(20.0f), emf(30.0f), emf(0.25f)};
    moby.rotation = {emf(0.1f), emf(0.2f), emf(0.3f), emf(9.0f)};
    // 140 bytes is the least that lets the words be copied, since word 34 ends at byte 139. The
    // block uses the same offsets as the definition.
    moby.pvars.assign(140, 0);
    // The flags word (112) and words 32 to 34 (128..139) changed by the moby.
    const uint32_t flags = 0x1u;
    for (uint32_t i = 0; i < 4; ++i) moby.pvars[112 + i] = static_cast<uint8_t>(flags >> (8 * i));
    moby.pvars[128 + 3] = 0x3F;  // word 32 = 0.5 (0x3F000000)
    moby.pvars[100] = 0x55;      // not copied
    moby.pvars[116] = 0x55;      // nor this, just past the flags
    uint32_t seed = 1;
    emitter_step_from_moby(ps, seed, 0, nullptr, 0, moby);
    const EmitterRecord& e = ps.emitters[0];
    EXPECT_EQ(e.position[1].to_host(), 20.0f);
    EXPECT_EQ(e.fourth, std::bit_cast<uint32_t>(0.25f));
    EXPECT_EQ(e.rotation[2].to_host(), 0.3f);
    EXPECT_EQ(emitter_word(e, 28).bits, 1u);
    EXPECT_EQ(emitter_word(e, 32).to_host(), 0.5f);
    EXPECT_EQ(e.definition[100], 0);
    EXPECT_EQ(e.definition[116], 0);
    EXPECT_EQ(emh(ps.particles[0], 16), 10.0f) << "spawned at the moby";
    // A private block under 140 bytes copies only the placement.
    moby.pvars.assign(139, 0xFF);
    moby.position.x = emf(11.0f);
    emitter_step_from_moby(ps, seed, 0, nullptr, 0, moby);
    EXPECT_EQ(emitter_word(ps.emitters[0], 28).bits, 1u);
    EXPECT_EQ(ps.emitters[0].position[0].to_host(), 11.0f);
    // An index past the list: nothing.
    emitter_step_from_moby(ps, seed, 1, nullptr, 0, moby);
    EXPECT_EQ(ps.emitters.size(), 1u);
    // A definition of exactly 140 bytes still takes the moby's words (the
    // step then ignores it, being shorter than 216).
    EmitterRecord short_one = emitter_at(EmitterDef());
    short_one.definition.resize(140);
    ParticleSystem shorter = emitter_system({short_one});
    moby.pvars.assign(140, 0);
    // Bytes 112 and 139 are the first and the last of the copied ranges, so both ends are checked.
    moby.pvars[112] = 0x7;
    moby.pvars[139] = 0x42;
    emitter_step_from_moby(shorter, seed, 0, nullptr, 0, moby);
    EXPECT_EQ(shorter.emitters[0].definition[112], 0x7);
    EXPECT_EQ(shorter.emitters[0].definition[139], 0x42);
    EXPECT_EQ(shorter.live_count, 0);
}

// Byte 199 names the sparks' texture: its slot in the level's table.
TEST(EmitterStep, TheTextureByteNamesTheSlot) {
    // Two lookups are chained: the index picks an address, and its distance from the base picks
    // the slot. Index 3 gives 0x4000 + 30, so entry 30 of slots, which holds 130.
    formats::FxTextureSlots table;
    table.base = 0x4000;
    for (uint32_t i = 0; i < 8; ++i) table.addresses.push_back(0x4000 + 10 * i);
    for (uint32_t j = 0; j < 80; ++j) table.slots.push_back(static_cast<uint8_t>(100 + j));
    for (const uint8_t index : {uint8_t{0}, uint8_t{3}, uint8_t{7}}) {
        ParticleSystem ps = particle_system_new(table, {emitter_at(EmitterDef().b(199, index))});
        uint32_t seed = 3;
        emitter_step(ps, seed, 0, nullptr, 0);
        ASSERT_EQ(live_of_type6(ps).size(), 1u);
        EXPECT_EQ(ps.particles[live_of_type6(ps)[0]].u8(2), formats::fx_texture_slot(table, index).value())
            << int(index);
        // The literal check beside the one through fx_texture_slot keeps the test from agreeing
        // with a mistake in that lookup.
        EXPECT_EQ(ps.particles[live_of_type6(ps)[0]].u8(2), 100 + 10 * index) << int(index);
    }
}

// ---- The update ----------------------------------------------------------------------

struct Type06Rig {
    ParticleSystem ps;
    uint32_t slot = 0;
    uint32_t seed = 0;
    // Spawns one particle directly instead of stepping the emitter, so its life, alpha and
    // velocity are chosen and not drawn. The pool is new, so the particle sits in slot 0. The
    // emitter index keeps its default, which has to name the single emitter in the list.
    explicit Type06Rig(const EmitterDef& d, float alpha = 1.0f, int32_t life = 30,
                       std::array<float, 3> velocity = {0.0f, 0.0f, 0.0f})
        : ps(emitter_system({emitter_at(d)})) {
        Type06Spawn s;
        s.velocity = {emf(velocity[0]), emf(velocity[1]), emf(velocity[2])};
        s.size = emf(1000.0f);
        // Red starts at 0.5, between the bounds 0.3 and 0.8 of the colour test, with room to move
        // either way.
        s.colour = {emf(0.5f), emf(0.25f), emf(1.0f)};
        s.alpha = emf(alpha);
        s.position = {emf(100.0f), emf(100.0f), emf(20.0f), emf(0.0f)};
        s.life = life;
        s.blend = 255;
        particle_type06_spawn(ps, s);
    }
    const Particle& p() const { return ps.particles[slot]; }
    bool live() const { return particle_slot_live(ps, slot); }
    // Calls the type-6 update alone, without the pass over the whole pool.
    void update() { particle_type06_update(ps, slot, seed); }
    // The red channel as the update keeps it, 0..1.
    float red() const { return static_cast<float>(p().u8(4) * 256 + p().u8(emitter6::kFraction)) / 65535.0f; }
};

// Flag 0x2 turns the cycle on, 0x100 makes the channel turn round at its top and 0x10 at its
// bottom; without them it stays at the bound. Red rises first, so in the 0x13 case it reaches the
// top, stays there and the bottom flag has no part to play.
TEST(Type06Update, TheRedChannelBouncesOrSticksAtItsBounds) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool bounces;
        float last;  // where it ends after 40 updates; negative: anywhere
    };
    for (const Case c : {Case{"0x112 bounces", 0x112, true, -1.0f}, Case{"0x2 sticks at the top", 0x2, false, 0.8f},
                         Case{"0x102 turns at the top, sticks at the bottom", 0x102, true, 0.3f},
                         Case{"0x13 runs up to the top and sticks", 0x13, false, 0.8f}}) {
        EmitterDef d;
        // Word 19 is red's step, 22 its low bound and 25 its high bound. From 0.5 it takes three
        // steps up to 0.8 and five down to 0.3, so 40 updates cover several full cycles.
        d.u(28, c.flags).f(19, 0.1f).f(22, 0.3f).f(25, 0.8f).f(23, 0.0f).f(26, 1.0f).f(24, 0.0f).f(27, 1.0f);
        // A life of 200 outlasts the 40 updates, so the particle cannot run out of frames during
        // the test.
        Type06Rig r(d, 1.0f, 200);
        float lowest = 1.0f, highest = 0.0f;
        bool fell = false;
        float last = r.red();
        for (int i = 0; i < 40; ++i) {
            r.update();
            ASSERT_TRUE(r.live()) << c.name;
            const float red = r.red();
            EXPECT_GE(red, 0.3f - 1e-4f) << c.name;
            EXPECT_LE(red, 0.8f + 1e-4f) << c.name;
            if (red < last) fell = true;
            lowest = std::min(lowest, red);
            highest = std::max(highest, red);
            last = red;
        }
        EXPECT_EQ(fell, c.bounces) << c.name;
        EXPECT_NEAR(highest, 0.8f, 1e-4f) << c.name;
        if (c.bounces) {
            // The tolerance is one step of 0.1 and a little for rounding, which allows the turn to
            // come a step short of the bound.
            EXPECT_NEAR(lowest, 0.3f, 0.11f) << c.name;
        }
        if (c.last >= 0.0f) {
            EXPECT_NEAR(last, c.last, 1e-4f) << c.name;
        }
        EXPECT_EQ(r.p().u8(7), 255) << c.name << ": the colour's alpha from +48";
    }
}

TEST(Type06Update, SurvivalAlphaFramesBoxAndCollisionFlag) {
    struct Case {
        const char* name;
        uint32_t flags;
        float alpha, alpha_step;
        int32_t life;
        std::array<float, 3> velocity;
        // Counts the updates the particle is still live after. The update that uses up the last
        // frame frees it, so a life of 5 gives 4.
        int updates_alive;
        uint64_t skips;
        float x_low = -1000.0f, x_high = 2000.0f;
    };
    // Alpha 0.15 falling by 0.1 is 0.05 after one update and below zero after two. The climbing
    // particle goes from z = 20 to 520, 1020 and 1520, then to 2020, past the bound of 2000.
    // Collision is counted on the freeing update too: 3 counts for 2 survived. The box's bounds
    // are inclusive, and 100.00001f is the next float above 100.
    const Case cases[] = {
        {"frames run out", 0x0, 1.0f, 0.0f, 5, {}, 4, 0},
        {"alpha zero dies at once with frames left", 0x4, 0.0f, 0.0f, 30, {}, 0, 0},
        {"alpha reaches zero on the second update", 0x84, 0.15f, 0.1f, 30, {}, 1, 0},
        {"leaves the box on the fourth move", 0x0, 1.0f, 0.0f, 30, {0.0f, 0.0f, 500.0f}, 3, 0},
        {"the collision flag is counted, kept or freed", 0x1, 1.0f, 0.0f, 3, {}, 2, 3},
        {"exactly on the box's bounds", 0x0, 1.0f, 0.0f, 5, {}, 4, 0, 100.0f, 100.0f},
        {"just outside the box's lower bound", 0x0, 1.0f, 0.0f, 5, {}, 0, 0, 100.00001f},
    };
    for (const Case& c : cases) {
        EmitterDef d;
        // The lower alpha bound of -1 lets alpha pass below zero, so the death seen is due to
        // alpha itself and not hidden by the clamp.
        d.u(28, c.flags).f(14, c.alpha_step).f(17, -1.0f).f(18, 1.0f).f(4, c.x_low).f(8, c.x_high);
        Type06Rig r(d, c.alpha, c.life, c.velocity);
        // A new particle has its direction bits clear, meaning alpha rises; the falling bit is set
        // by hand so that the step is subtracted.
        if (c.alpha_step != 0.0f) r.ps.particles[0].set_u8(emitter6::kDirections, emitter6::kAlphaFalling);
        int alive = 0;
        // The cap ends the loop should a particle fail to die, turning a hang into a failed
        // comparison.
        while (r.live() && alive < 100) {
            r.update();
            if (r.live()) ++alive;
        }
        EXPECT_EQ(alive, c.updates_alive) << c.name;
        EXPECT_EQ(r.ps.collision_skip_count, c.skips) << c.name;
        EXPECT_EQ(r.ps.killed_count, 1u) << c.name;
    }
}

TEST(Type06Update, TheSpeedLimit) {
    struct Case {
        float vx, limit;
        float want;
    };
    // s at or above the limit is scaled to it; below it stays.
    for (const Case c : {Case{0.5f, 1.0f, 0.5f}, Case{2.0f, 1.0f, 1.0f}, Case{1.0f, 1.0f, 1.0f}, Case{3.0f, 0.0f, 3.0f}}) {
        EmitterDef d;
        // Flag 0x8 switches the limit on and word 16 holds it.
        d.u(28, 0x8).f(16, c.limit);
        Type06Rig r(d, 1.0f, 30, {c.vx, 0.0f, 0.0f});
        r.update();
        const float got = emh(r.p(), 32);
        if (c.limit == 0.0f) EXPECT_EQ(got, 0.0f) << "a limit of 0 stops it";
        else EXPECT_NEAR(got, c.want, 1e-6f) << c.vx;
    }
    // The acceleration, rotated by the emitter's own rotation with bit 31 and 0x8000.
    EmitterDef d;
    // The limit of 100 is far above the speed reached, so the result shows the rotation alone: an
    // acceleration of 0.5 along x, turned a quarter about z, ends up along y.
    d.u(28, 0x80008008u).f(16, 100.0f).f(0, 0.5f);
    // Built without the rig because the emitter needs a rotation, which the rig does not set.
    ParticleSystem ps = emitter_system({emitter_at(d, {100.0f, 100.0f, 20.0f}, {0.0f, 0.0f, 1.5707964f})});
    uint32_t seed = 0;
    emitter_step(ps, seed, 0, nullptr, 0);
    particle_type06_update(ps, 0, seed);
    EXPECT_NEAR(emh(ps.particles[0], 32), 0.0f, 1e-6f);
    EXPECT_NEAR(emh(ps.particles[0], 36), 0.5f, 1e-6f);
}

TEST(Type06Update, SizeClampsSpinAndAMissingEmitter) {
    EmitterDef d;
    d.f(12, 400.0f).f(13, 0.25f).f(29, 500.0f).f(30, 2000.0f);
    Type06Rig r(d);
    // Growth of 400 a step from 1000: the third update would reach 2200 and is held at the upper
    // bound of 2000.
    const std::array<float, 4> sizes{1400.0f, 1800.0f, 2000.0f, 2000.0f};
    // The spin is 0.25 an update and the byte is written before it is added, so it lags by one: 0,
    // then 0.25 x 255 = 63, 127 and 191.
    const std::array<uint8_t, 4> angles{0, 63, 127, 191};
    for (uint32_t i = 0; i < 4; ++i) {
        r.update();
        EXPECT_EQ(emh(r.p(), 12), sizes[i]) << i;
        EXPECT_EQ(r.p().angle(), angles[i]) << "the angle byte before this update's spin" << i;
    }
    // Index 1 is just past the list of one emitter. The update frees such a particle and counts it
    // under its type in unported_killed.
    r.ps.particles[0].set_u32(emitter6::kEmitter, 1);
    r.update();
    EXPECT_FALSE(r.live());
    EXPECT_EQ(r.ps.unported_killed[6], 1u);
    // An emitter whose definition was cut short counts as none.
    Type06Rig cut(d);
    // Cut after the spawn, so that a live particle meets the short definition in its update.
    cut.ps.emitters[0].definition.resize(200);
    cut.update();
    EXPECT_FALSE(cut.live());
    EXPECT_EQ(cut.ps.unported_killed[6], 1u);
}

TEST(Type06Update, FadingWithoutColourCyclingWritesTheAlphaByte) {
    EmitterDef d;
    // Fading is flag 0x4, its step word 14 and its bounds words 17 and 18. The alpha byte shows
    // the value before the step: 0.5 gives 127, then 0.75 gives 191 while the float has already
    // moved on to 1.
    d.u(28, 0x4).f(14, 0.25f).f(17, 0.0f).f(18, 1.0f);
    Type06Rig r(d, 0.5f);
    r.update();
    EXPECT_EQ(r.p().u8(7), 127) << "0.5 x 255, before this update's step";
    EXPECT_EQ(r.p().angle(), 0) << "the angle byte untouched by it";
    EXPECT_EQ(emh(r.p(), emitter6::kAlpha), 0.75f);
    r.update();
    EXPECT_EQ(r.p().u8(7), 191);
    EXPECT_EQ(emh(r.p(), emitter6::kAlpha), 1.0f) << "held at its upper bound";
}

// ---- Headless: two emitters ----------------------------------------------------------

const test::GoldenDigests kEmitterGoldens[] = {
    {"EmitterHeadless.TwoEmittersSixHundredTicks", 600, 0xb804ee7229ee287a,
     {0x65826ec4c4b2327a, 0x3743d8f95d109641, 0x94f6a1f0b5e4bd55, 0x64fc93d087c3110f, 0xb7b744301b07383f,
      0xb00edbcde123989c, 0xae94d30b5baea904, 0x5ccfa90c67262826, 0x4f73d3c2fddba54f, 0x4433e6fb99b26c99,
      0xa732e6228b464f80}},
};

// All the state a run carries from tick to tick. The seed starts at a fixed value, so two runs
// built alike must stay alike.
struct EmitterRun {
    ParticleSystem ps;
    uint32_t seed = 99;
    MobyRecord moby;
};

// The two emitters split the features between them. The first turns velocities and offsets, cycles
// colours and bursts four particles every fourth tick; the second draws velocities from plain
// bounds, carries the collision flag and bursts two on every tick.
std::unique_ptr<EmitterRun> emitter_run_build() {
    EmitterDef a;
    a.u(28, 0x1000 | 0x2000 | 0x4000 | 0x2 | 0x110 | 0x4 | 0x880 | 0x8)
        .f(0, 0.0f).f(2, -0.002f).f(16, 0.3f).f(19, 0.02f).f(20, 0.01f).f(21, 0.03f).f(22, 0.1f).f(23, 0.1f)
        .f(24, 0.1f).f(25, 0.9f).f(26, 0.9f).f(27, 0.9f).f(14, 0.03f).f(17, 0.2f).f(18, 1.0f).f(12, 50.0f)
        .f(13, 0.01f).f(32, 0.0f).f(33, 0.0f).f(34, 0.1f).f(36, 30.0f).f(37, 20.0f).f(38, 10.0f).f(51, 0.5f)
        .f(52, 0.25f).f(53, 0.5f).u(48, 90).b(196, 4).b(197, 3).b(198, 0xA1).b(199, 6);
    EmitterDef b;
    b.u(28, 0x1 | 0x4 | 0x8).f(2, -0.004f).f(16, 0.2f).f(14, 0.01f).f(17, 0.0f).f(18, 1.0f).f(32, -0.05f)
        .f(33, -0.05f).f(34, 0.05f).f(36, 0.05f).f(37, 0.05f).f(38, 0.15f).f(51, 1.0f).f(52, 1.0f).f(53, 0.2f)
        .u(48, 60).b(196, 2).b(197, 0).b(198, 0x40).b(199, 2);
    auto run = std::make_unique<EmitterRun>();
    run->ps = emitter_system({emitter_at(a, {100.0f, 100.0f, 20.0f}, {0.2f, 0.1f, 0.5f}),
                              emitter_at(b, {120.0f, 90.0f, 25.0f})});
    run->moby.position = {emf(100.0f), emf(100.0f), emf(20.0f), emf(1.0f)};
    // The block is the emitter's own definition, long enough at 224 bytes for the words to be
    // copied each tick, and equal to them, so the copy leaves the definition as it was.
    run->moby.pvars = a.bytes;
    return run;
}

// Both emitters step before the update, so a new particle gets its first update in the tick it was
// made. The three calls share one seed, so changing their order changes every draw after it and
// with it the golden digests.
void emitter_run_tick(std::unique_ptr<EmitterRun>& run, uint64_t t) {
    // The first emitter's moby turns and moves; the second steps on its own.
    run->moby.rotation.z = emf(0.01f * static_cast<float>(t % 300));
    // Repeats every 200 ticks, moving from x = 100 to 103.98 and jumping back; the turn above
    // repeats every 300, so together they repeat after 600.
    run->moby.position.x = emf(100.0f + 0.02f * static_cast<float>(t % 200));
    emitter_step_from_moby(run->ps, run->seed, 0, nullptr, 0, run->moby);
    emitter_step(run->ps, run->seed, 1, nullptr, 0);
    particles_update(run->ps, run->seed);
}

// Takes in the seed and the pool's bookkeeping besides the particles, so an extra draw or a
// different slot order shows up even when the particles look the same.
void emitter_run_digest(Digest& d, const std::unique_ptr<EmitterRun>& run) {
    const ParticleSystem& ps = run->ps;
    d.add(run->seed, ps.first_free, ps.highest_used, ps.live_count, ps.created_count, ps.killed_count,
          ps.collision_skip_count, ps.in_use);
    // highest_used is itself a slot to include, and the signed index means a negative value adds
    // nothing.
    for (int32_t i = 0; i <= ps.highest_used; ++i) d.add(ps.particles[static_cast<uint32_t>(i)].bytes);
    for (const EmitterRecord& e : ps.emitters) d.add(e.definition);
}

TEST(EmitterHeadless, TwoEmittersSixHundredTicks) {
    constexpr uint64_t kTicks = 600;
    // run_headless builds its own state through the first function, so the second call below
    // starts afresh and tests that the run is repeatable.
    const auto first = test::run_headless(emitter_run_build, emitter_run_tick, emitter_run_digest, kTicks);
    EXPECT_TRUE(test::same_digests(
        first, test::run_headless(emitter_run_build, emitter_run_tick, emitter_run_digest, kTicks)));
    // Guards against a run that stands still: matching digests would prove little if the state
    // stopped changing. At least 596 of them must differ.
    EXPECT_GT(test::distinct_digests(first), kTicks - 5);
    EXPECT_TRUE(test::matches_golden(kEmitterGoldens, "EmitterHeadless.TwoEmittersSixHundredTicks", first));
    // The digests do not give the counters back, so the run is made once more by hand to look at
    // its final state.
    auto run = emitter_run_build();
    for (uint64_t t = 0; t < kTicks; ++t) emitter_run_tick(run, t);
    // Both emitters stay in the list with full definitions, so no particle may be freed for want
    // of one.
    EXPECT_EQ(run->ps.unported_killed[6], 0u);
    EXPECT_GT(run->ps.collision_skip_count, 1000u) << "the flag-1 emitter's particles";
    // The second emitter asks for 1200 particles over the run, with lives of 60 ticks, and the
    // first for 600 with lives of 90, so well over a thousand should have died by the end.
    EXPECT_GT(run->ps.killed_count, 1000u);
    EXPECT_GT(run->ps.live_count, 50);
}

}  // namespace
}  // namespace qz::game
