// The hero's effect requests as the particle system reads them: each typed
// request's 80-byte image at the offsets its kind's row reads, and the drain
// that copies the hero's effect inputs and runs his requests in queue order.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/hero/fx/hero_fx_drain.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game {
namespace {

// The host float goes through Ps2Float's own conversion, so test inputs take the same number type
// as the request fields. Values that must keep an exact bit pattern use from_bits or a raw integer
// instead.
Ps2Float hdf(float v) { return Ps2Float::from_host(v); }
// Gives the raw bits of a host float. Expected words are compared as integers, so a one-bit
// difference or a wrong sign of zero fails where a float comparison could pass.
uint32_t hdb(float v) { return std::bit_cast<uint32_t>(v); }

// One expected read from an image. A case lists only chosen words, so a byte below the case's end
// that no entry covers is not checked.
struct HeroFxWord {
    uint32_t offset;
    uint32_t width;  // 1, 2 or 4
    // Held zero-extended, because narrow reads are compared as unsigned. A signed 16-bit -7 is
    // therefore written 0xFFF9, and a signed 32-bit -3 is 0xFFFFFFFD.
    uint32_t value;
};

// Pairs one request with the words its image must hold. The typed request is converted to
// EffectRequest when the case is built, so the conversion is tested along with the layout.
struct HeroFxImageCase {
    std::string name;
    EffectRequest request;
    std::vector<HeroFxWord> words;
    // The default fits the dust puff, whose last word starts at +64 and ends at 68. A kind that
    // writes further must pass its own end, as the flame glow does.
    uint32_t end = 68;  // the bytes from here on stay 0
};

// Any width other than 1 or 2 is read as 32 bits, so a mistyped width in a table row is not
// reported as such; it just reads four bytes.
uint32_t hero_fx_read(const FxRequest& r, const HeroFxWord& w) {
    if (w.width == 1) return r.u8(w.offset);
    if (w.width == 2) return r.u16(w.offset);
    return r.u32(w.offset);
}

// Each block builds one request with mostly distinct field values, so two swapped fields show up
// as wrong words. Each name starts with the kind number, which must also be the image's byte 0.
std::vector<HeroFxImageCase> hero_fx_image_cases() {
    std::vector<HeroFxImageCase> cases;
    // The fourth components, 1.0 here and -0.5 in v, are non-zero on purpose: a layout that
    // dropped the w word would read 0 where these are expected, as at +20 and +36 of the sink
    // particle.
    const Ps2Vec p{hdf(10.5f), hdf(20.25f), hdf(3.0f), hdf(1.0f)};
    const Ps2Vec v{hdf(0.01f), hdf(-0.02f), hdf(0.03f), hdf(-0.5f)};
    {
        // The last two arguments are the rise and the size. The rise lands at +32, the fourth word
        // of the velocity block, not in its third word at +28.
        SmokePuffRequest r{p, hdf(0.1f), hdf(0.2f), hdf(0.0f), hdf(-0.0022222223f), hdf(42000.0f)};
        cases.push_back({"0 smoke puff: position +4, velocity +20 (rise its fourth word), size +36", r,
                         {{0, 1, 0}, {1, 1, 0}, {4, 4, hdb(10.5f)}, {16, 4, hdb(1.0f)}, {20, 4, hdb(0.1f)},
                          {24, 4, hdb(0.2f)}, {32, 4, hdb(-0.0022222223f)}, {36, 4, hdb(42000.0f)}}});
    }
    {
        SinkParticleRequest r{5, 0xC3, hdf(50000.0f), p, v};
        cases.push_back({"1 sink particle: bytes +1 and +2, size +4, point +8, velocity +24", r,
                         {{0, 1, 1}, {1, 1, 5}, {2, 1, 0xC3}, {3, 1, 0}, {4, 4, hdb(50000.0f)}, {8, 4, hdb(10.5f)},
                          {20, 4, hdb(1.0f)}, {24, 4, hdb(0.01f)}, {36, 4, hdb(-0.5f)}}});
    }
    {
        // Filled by field name because the image order differs from a plain list: the six spark
        // words sit at +24 to +44, between the velocity and the point, which pushes the point out
        // to +48.
        BubbleRequest r;
        r.life = hdf(1.5f);
        r.surface = hdf(30.0f);
        r.velocity = {hdf(0.1f), hdf(0.2f), hdf(0.3f)};
        r.spark = {hdf(1.1f), 7, 100, hdf(0.4f), hdf(0.5f), hdf(0.6f)};
        r.point = p;
        cases.push_back({"2 bubble: scale +4, top +8, velocity +12, six spark words +24, point +48", r,
                         {{0, 1, 2}, {4, 4, hdb(1.5f)}, {8, 4, hdb(30.0f)}, {12, 4, hdb(0.1f)}, {20, 4, hdb(0.3f)},
                          {24, 4, hdb(1.1f)}, {28, 4, 7}, {32, 4, 100}, {36, 4, hdb(0.4f)}, {44, 4, hdb(0.6f)},
                          {48, 4, hdb(10.5f)}, {60, 4, hdb(1.0f)}}});
    }
    {
        // The last argument is the raw bits of 1.0, stored as an integer and expected unchanged at
        // +48, right after the three position floats.
        SparkRequest r{255, hdf(0.07f), hdf(0.7f), hdf(0.003f), 30, 0x7F7F7F7Fu, {hdf(0.1f), hdf(0.2f), hdf(0.3f)},
                       {hdf(4.0f), hdf(5.0f), hdf(6.0f)}, 0x3F800000u};
        EffectRequest e = r;
        // The shift binds before the or, giving 0x2003: the low byte 3 is read at +0 and the next
        // byte, 0x20, at +1. It is set after the conversion because it replaces the kind that the
        // conversion wrote.
        e.kind = 3 | 0x20u << 8;
        cases.push_back({"3 spark glow: angle +1 from the kind, extra +2, sizes, rate +12, frames +16, colour +20, "
                         "velocity +24, position block +36",
                         e,
                         {{0, 1, 3}, {1, 1, 0x20}, {2, 1, 255}, {4, 4, hdb(0.07f)}, {8, 4, hdb(0.7f)},
                          {12, 4, hdb(0.003f)}, {16, 4, 30}, {20, 4, 0x7F7F7F7Fu}, {24, 4, hdb(0.1f)},
                          {32, 4, hdb(0.3f)}, {36, 4, hdb(4.0f)}, {44, 4, hdb(6.0f)}, {48, 4, 0x3F800000u}}});
    }
    {
        RippleRingRequest r{hdf(0.6f), hdf(5250.0f), 0xABCDEF01u, p};
        cases.push_back({"6 ripple ring: size +4, rate +8, seed +12, point +16", r,
                         {{0, 1, 6}, {4, 4, hdb(0.6f)}, {8, 4, hdb(5250.0f)}, {12, 4, 0xABCDEF01u},
                          {16, 4, hdb(10.5f)}, {28, 4, hdb(1.0f)}}});
    }
    {
        // The velocity has only two floats, at +32 and +36. The words at +40 and +44 are listed as
        // zero so that stray data in the rest of the block is caught.
        SplashWaveRequest r{hdf(0.8f), hdf(-2.0f), 0x11223344u, p, {hdf(0.05f), hdf(-0.05f)}, 0};
        cases.push_back({"7 splash wave: seed +12, point +16, velocity +32 with a zero pair", r,
                         {{0, 1, 7}, {4, 4, hdb(0.8f)}, {8, 4, hdb(-2.0f)}, {12, 4, 0x11223344u},
                          {32, 4, hdb(0.05f)}, {36, 4, hdb(-0.05f)}, {40, 4, 0}, {44, 4, 0}}});
    }
    {
        WakeDropRequest r{3, 100, 0x55667788u, p, v};
        cases.push_back({"8 wake drop: mode +4, frames +8, seed +12, start +16, velocity +32", r,
                         {{0, 1, 8}, {4, 4, 3}, {8, 4, 100}, {12, 4, 0x55667788u}, {16, 4, hdb(10.5f)},
                          {32, 4, hdb(0.01f)}, {44, 4, hdb(-0.5f)}}});
    }
    {
        // Argument order is not image order. The frame count 8 comes third here but lands at +12,
        // behind the size at +4 and the colour at +8, while the position given first starts at
        // +16.
        MuzzleSparkRequest r{{hdf(1.0f), hdf(2.0f), hdf(3.0f)}, {hdf(0.1f), hdf(0.2f), hdf(0.3f)}, 8,
                             hdf(10000.0f), 0x5F2F4F6Fu, 0x99};
        cases.push_back({"9 muzzle spark: size +4, colour +8, frames +12, position +16, velocity +32", r,
                         {{0, 1, 9}, {1, 1, 0}, {4, 4, hdb(10000.0f)}, {8, 4, 0x5F2F4F6Fu}, {12, 4, 8},
                          {16, 4, hdb(1.0f)}, {24, 4, hdb(3.0f)}, {28, 4, 0}, {32, 4, hdb(0.1f)}, {40, 4, hdb(0.3f)},
                          {44, 4, 0}}});
    }
    {
        ImpactSparkRequest r;
        r.seed_byte = 0x7E;
        // Read as a 16-bit value at +2, directly after the one-byte angle at +1, so the two must
        // not overlap.
        r.param = 1;
        r.size = hdf(20000.0f);
        r.colour = 0x4F007FFFu;
        r.colour_mask = 0x1FFFFFFFu;
        r.lifetime = 15;
        r.point = {hdf(1.0f), hdf(2.0f), hdf(3.0f)};
        r.w = 0x3F800000u;
        r.velocity = {hdf(0.1f), hdf(0.2f), hdf(0.3f)};
        cases.push_back({"14 impact spark: angle +1, children +2, colours +8 +12, frames +16, point +20, "
                         "velocity +36",
                         r,
                         {{0, 1, 14}, {1, 1, 0x7E}, {2, 2, 1}, {4, 4, hdb(20000.0f)}, {8, 4, 0x4F007FFFu},
                          {12, 4, 0x1FFFFFFFu}, {16, 4, 15}, {20, 4, hdb(1.0f)}, {32, 4, 0x3F800000u},
                          {36, 4, hdb(0.1f)}, {44, 4, hdb(0.3f)}, {48, 4, 0}}});
    }
    {
        DustPuffRequest r;
        r.size = hdf(0.016f);
        r.point = p;
        r.seed = 0xFEEDu;
        r.coloured = 1;
        // The blocks count 1 to 16 and 21 to 36, so checking their end bytes is enough to place
        // them: +32 holds 1, +47 holds 16, +48 holds 21 and +63 holds 36.
        r.colour_a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        r.colour_b = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
        r.last = hdf(2.5f);
        cases.push_back({"15 dust puff: spread +4, point +8, seed +24, frame flag +28, blocks +32 and +48", r,
                         {{0, 1, 15}, {4, 4, hdb(0.016f)}, {8, 4, hdb(10.5f)}, {24, 4, 0xFEEDu}, {28, 4, 1},
                          {32, 1, 1}, {47, 1, 16}, {48, 1, 21}, {63, 1, 36}, {64, 4, hdb(2.5f)}}});
    }
    {
        // The sizes 120 and -7 share one word as two 16-bit halves. At +54 the -7 reads as 65536 -
        // 7 = 65529, or 0xFFF9. The blend flag fills only byte +56, so +57 must stay 0.
        FlameRequest r{0xBEEFu, p, {hdf(0.1f), hdf(0.2f), hdf(0.3f)}, 0, 0x80FF8040u, 0x70F0u, 40, 120, -7, 1};
        cases.push_back({"17 flame: seed +4, position +8, velocity +24, colours +40 +44, frames +48, sizes +52 "
                         "+54, blend +56",
                         r,
                         {{0, 1, 17}, {4, 4, 0xBEEFu}, {8, 4, hdb(10.5f)}, {24, 4, hdb(0.1f)}, {36, 4, 0},
                          {40, 4, 0x80FF8040u}, {44, 4, 0x70F0u}, {48, 4, 40}, {52, 2, 120}, {54, 2, 0xFFF9},
                          {56, 1, 1}, {57, 1, 0}}});
    }
    {
        StreakRequest r{0x1234u, {hdf(1.0f), hdf(2.0f), hdf(3.0f)}, 0x3F800000u, {hdf(0.1f), hdf(0.2f), hdf(0.3f)},
                        hdf(0.0f)};
        cases.push_back({"18 streak: seed +4, point +8, velocity block +24", r,
                         {{0, 1, 18}, {4, 4, 0x1234u}, {8, 4, hdb(1.0f)}, {20, 4, 0x3F800000u}, {24, 4, hdb(0.1f)},
                          {32, 4, hdb(0.3f)}, {36, 4, 0}}});
    }
    {
        FootprintRequest r{hdf(1.25f), 1, {hdf(1.0f), hdf(2.0f), hdf(3.0f)}, 0};
        cases.push_back({"19 footprint: heading +4, frame word +8, position block +16", r,
                         {{0, 1, 19}, {4, 4, hdb(1.25f)}, {8, 4, 1}, {12, 4, 0}, {16, 4, hdb(1.0f)},
                          {24, 4, hdb(3.0f)}, {28, 4, 0}}});
    }
    {
        // The reach is assigned as a plain host float, unlike its Ps2Float neighbours, yet must
        // give the same bits at +4. Position and velocity get three floats each, so their fourth
        // words at +44 and +60 must be 0.
        FlameJetRequest r;
        r.flags = 5;
        r.reach = 12.0f;
        r.params = {hdf(30.5f), hdf(0.25f), hdf(0.75f), -3, hdf(-0.02f), 0xA7};
        r.position = {hdf(1.0f), hdf(2.0f), hdf(3.0f)};
        r.velocity = {hdf(0.1f), hdf(0.2f), hdf(0.3f)};
        cases.push_back({"4 flame-thrower flame: flags +1, reach +4, frames, times, texture, spin +8..+24, angle "
                         "+28, position block +32, velocity block +48",
                         r,
                         {{0, 1, 4}, {1, 1, 5}, {2, 2, 0}, {4, 4, hdb(12.0f)}, {8, 4, hdb(30.5f)}, {12, 4, hdb(0.25f)},
                          {16, 4, hdb(0.75f)}, {20, 4, 0xFFFFFFFDu}, {24, 4, hdb(-0.02f)}, {28, 4, 0xA7},
                          {32, 4, hdb(1.0f)}, {40, 4, hdb(3.0f)}, {44, 4, 0}, {48, 4, hdb(0.1f)},
                          {56, 4, hdb(0.3f)}, {60, 4, 0}, {64, 4, 0}}});
    }
    {
        // Shares kind 0 and its offsets with the smoke puff. What differs is the flag in byte +1,
        // which is 0 for the puff and 1 here, and the word at +32, which is 0 instead of a rise.
        FlameSmokeRequest r{1, {hdf(1.0f), hdf(2.0f), hdf(3.0f)}, {hdf(0.1f), hdf(0.2f), hdf(0.3f)}, hdf(21000.0f)};
        cases.push_back({"0 flame-thrower smoke: gold flag +1, position block +4, velocity block +20, size +36", r,
                         {{0, 1, 0}, {1, 1, 1}, {4, 4, hdb(1.0f)}, {12, 4, hdb(3.0f)}, {16, 4, 0}, {20, 4, hdb(0.1f)},
                          {28, 4, hdb(0.3f)}, {32, 4, 0}, {36, 4, hdb(21000.0f)}, {40, 4, 0}}});
    }
    {
        // Some expected words are not given here, such as 0.06666667 at +48, 10 at +64 and 0x1000C
        // at +76, so the request or its conversion has to supply them. The fields run to +80,
        // leaving no tail to check.
        FlameGlowRequest r{0xC0FFEEu,       {hdf(1.0f), hdf(2.0f), hdf(3.0f)}, {hdf(0.1f), hdf(0.2f), hdf(0.3f)},
                           {hdf(0.01f), hdf(-0.01f)}, 0x30284040u, 0x10304040u, 14, 19};
        cases.push_back({"5 flame glow: seed +4, position block +8, velocity +24, start size +36, drift and its "
                         "rise +40, end size +52, colours +56 +60, times +64 +68 +72, options +76",
                         r,
                         {{0, 1, 5}, {1, 1, 0}, {4, 4, 0xC0FFEEu}, {8, 4, hdb(1.0f)}, {16, 4, hdb(3.0f)}, {20, 4, 0},
                          {24, 4, hdb(0.1f)}, {32, 4, hdb(0.3f)}, {36, 4, hdb(0.2f)}, {40, 4, hdb(0.01f)},
                          {44, 4, hdb(-0.01f)}, {48, 4, hdb(0.06666667f)}, {52, 4, hdb(0.1f)},
                          {56, 4, 0x30284040u}, {60, 4, 0x10304040u}, {64, 4, 10}, {68, 4, 14}, {72, 4, 19},
                          {76, 4, 0x1000Cu}},
                         kFxRequestSize});
    }
    return cases;
}

// EXPECT is used throughout, so one wrong word does not hide the others; each failure prints the
// case name and the byte offset.
TEST(HeroFxImage, EachKindLaysItsFieldsWhereItsRowReadsThem) {
    for (const HeroFxImageCase& c : hero_fx_image_cases()) {
        const FxRequest image = effect_request_image(c.request);
        for (const HeroFxWord& w : c.words)
            EXPECT_EQ(hero_fx_read(image, w), w.value) << c.name << " +" << w.offset;
        // Nothing past the fields.
        for (uint32_t o = c.end; o < kFxRequestSize; ++o) EXPECT_EQ(image.u8(o), 0) << c.name << " +" << o;
    }
}

// A default request has kind 255. The whole system is compared with a copy taken beforehand, so
// even a changed counter would fail, not just a new particle.
TEST(HeroFxImage, ARequestOfNoKindRunsNothing) {
    const FxRequest image = effect_request_image(EffectRequest{});
    EXPECT_EQ(image.kind(), 255);
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    const ParticleSystem before = ps;
    apply_fx_request(ps, image, 0);
    EXPECT_EQ(ps, before);
}

TEST(HeroFxDrain, CopiesTheInputsThenRunsTheRequestsInQueueOrder) {
    HeroRecord hero;
    // 0xFF800000 is negative infinity. The drain must turn it into 0xFF7FFFFF, the most negative
    // finite float, before the particle system sees it.
    hero.position = {hdf(100.0f), Ps2Float::from_bits(0xFF800000u), hdf(20.0f), hdf(1.0f)};
    hero.fx_vectors[0] = {hdf(1.0f), hdf(2.0f), hdf(3.0f), hdf(4.0f)};
    // 0x7FC00000 is a NaN with a positive sign; it must arrive as 0x7F7FFFFF, the largest finite
    // float.
    hero.fx_vectors[1] = {hdf(5.0f), Ps2Float::from_bits(0x7FC00000u), hdf(7.0f), hdf(8.0f)};
    hero.fx_vectors[2] = {hdf(0.0f), hdf(0.0f), hdf(-1.0f), hdf(0.0f)};
    hero.fx_mode = 2;
    // With target 1 the two words below go into the effects entry chosen by the key, so entry 4
    // becomes 0xAA, 0xBB. Target 0, tested further down, writes nothing.
    hero.fx_target = 1;
    hero.fx_key = 4;
    hero.fx_word_a = 0xAA;
    hero.fx_word_b = 0xBB;
    hero.effect_requests.push_back(RippleRingRequest{hdf(0.6f), hdf(5250.0f), 7, {hdf(100), hdf(100), hdf(10), {}}});
    hero.effect_requests.push_back(
        smoke_puff_request({hdf(100), hdf(101), hdf(11), hdf(0)}, hdf(0.01f), hdf(0.0f), hdf(30000.0f)));
    // Placed between real requests to show that a kindless one neither stops the drain nor takes a
    // particle slot.
    hero.effect_requests.push_back(EffectRequest{});
    hero.effect_requests.push_back(
        WakeDropRequest{1, 90, 9, {hdf(99), hdf(100), hdf(10), {}}, {hdf(0.0f), hdf(0.0f), hdf(0.05f), {}}});

    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // Both entries start with known values: 4 must be overwritten and its neighbour 5 must
    // survive.
    ps.effects[4] = {1, 2};
    ps.effects[5] = {3, 4};
    // The result counts the requests handled, not the particles made: four here, including the
    // kindless one, against a created count of three.
    EXPECT_EQ(hero_fx_drain(hero, ps), 4u);
    EXPECT_EQ(ps.hero_point[0].to_host(), 100.0f);
    EXPECT_EQ(ps.hero_point[1].bits, 0xFF7FFFFFu) << "made finite";
    EXPECT_EQ(ps.hero_vec2, hero.fx_vectors[0]);
    EXPECT_EQ(ps.hero_vec3.y.bits, 0x7F7FFFFFu) << "made finite";
    EXPECT_EQ(ps.hero_vec4.z.to_host(), -1.0f);
    EXPECT_EQ(ps.hero_flag, 2);
    EXPECT_EQ(ps.effects[4], (ParticleEffectEntry{0xAA, 0xBB}));
    EXPECT_EQ(ps.effects[5], (ParticleEffectEntry{3, 4}));
    // Ring, drip, then drop: slots in queue order; the kindless one nothing.
    EXPECT_EQ(ps.created_count, 3u);
    // The system is new, so slots fill from 0 and the slot index shows creation order. Kind 6
    // makes type 45, kind 0 type 25 and kind 8 type 35.
    EXPECT_EQ(ps.particles[0].type(), 45);
    EXPECT_EQ(ps.particles[1].type(), 25);
    EXPECT_EQ(ps.particles[2].type(), 35);
    EXPECT_EQ(ps.live_count, 3);
}

// The flame thrower's three kinds reach their particle types: the flame
// type 12, the smoke 25 and the glow 2, in queue order.
TEST(HeroFxDrain, TheFlameThrowersFlameSmokeAndGlowSpawnTheirParticles) {
    HeroRecord hero;
    FlameJetRequest flame;
    flame.flags = 5;
    flame.reach = 12.0f;
    flame.params = {hdf(30.0f), hdf(0.5f), hdf(0.5f), 0, hdf(0.01f), 3};
    flame.position = {hdf(100), hdf(100), hdf(11)};
    flame.velocity = {hdf(0.2f), {}, {}};
    hero.effect_requests.push_back(flame);
    hero.effect_requests.push_back(
        FlameSmokeRequest{0, {hdf(100), hdf(100), hdf(11)}, {hdf(0.01f), {}, {}}, hdf(20000.0f)});
    // The empty braces leave velocity and drift at their defaults; only the resulting particle
    // type matters in this test.
    hero.effect_requests.push_back(FlameGlowRequest{77, {hdf(100), hdf(100), hdf(11)}, {}, {}, 0x30204040u,
                                                    0x10404040u, 12, 15});
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    EXPECT_EQ(hero_fx_drain(hero, ps), 3u);
    // ASSERT stops the test here, since the slot types below mean nothing unless all three
    // particles were created.
    ASSERT_EQ(ps.created_count, 3u);
    EXPECT_EQ(ps.particles[0].type(), 12);
    EXPECT_EQ(ps.particles[1].type(), 25);
    EXPECT_EQ(ps.particles[2].type(), 2);
}

TEST(HeroFxDrain, WithoutRequestsOnlyTheInputsChange) {
    HeroRecord hero;
    hero.fx_target = 0;
    // The key still names entry 4, so only the zero target can be what keeps that entry at 1, 2.
    hero.fx_key = 4;
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    ps.effects[4] = {1, 2};
    EXPECT_EQ(hero_fx_drain(hero, ps), 0u);
    EXPECT_EQ(ps.effects[4], (ParticleEffectEntry{1, 2})) << "target 0 leaves the map";
    EXPECT_EQ(ps.created_count, 0u);
}

}  // namespace
}  // namespace qz::game
