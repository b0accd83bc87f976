// The effect requests: every kind's row against the spawn it names, called
// directly with the same fields and a copy of the request's seed (each
// request laid out here at the offsets its kind reads, so a misread offset
// shows); the rows that fill their record here (types 27, 53 and 26); the
// spark type 27's life; the type-53 record fill and its update against a
// plain console model over random inputs; the mend of a kind without a row.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qz-game/src/particles/fx_requests.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type02.hpp"
#include "qz-game/src/particles/type04.hpp"
#include "qz-game/src/particles/type12.hpp"
#include "qz-game/src/particles/type19.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/src/particles/type25.hpp"
#include "qz-game/src/particles/type27.hpp"
#include "qz-game/src/particles/type28.hpp"
#include "qz-game/src/particles/type34.hpp"
#include "qz-game/src/particles/type35.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/particles/type46.hpp"
#include "qz-game/src/particles/type47.hpp"
#include "qz-game/src/particles/type53.hpp"
#include "qz-game/src/particles/type70.hpp"
#include "qz-game/src/particles/type72.hpp"
#include "qz-game/src/particles/type78.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

Ps2Float fxf(float v) { return Ps2Float::from_host(v); }

// A texture table that gives every effect-texture index its own slot.
formats::FxTextureSlots fx_test_textures() {
    formats::FxTextureSlots t;
    // An address less the base is taken as a position in the slot bytes, so index i, at 0x2000 +
    // 2i + 1, lands on byte 2i + 1. Index 27 lands on byte 55, for example, which holds 55 x 3 + 7
    // = 172.
    t.base = 0x2000;
    for (uint32_t i = 0; i < kParticleTypeCount; ++i) t.addresses.push_back(0x2000 + 2 * i + 1);
    // Two bytes per type and two to spare keep the last index, at byte 2 x count - 1, inside the
    // table. The values wrap at 256. fx_slot_of repeats this arithmetic, so the two must change
    // together.
    for (uint32_t j = 0; j < 2 * kParticleTypeCount + 2; ++j) t.slots.push_back(static_cast<uint8_t>(j * 3 + 7));
    return t;
}

ParticleSystem fx_system() {
    ParticleSystem ps = particle_system_new(fx_test_textures(), {});
    // Stale bytes in every record: a field that a spawn leaves unwritten reads back as 0xA5 and
    // not as a zero that might pass for the right value. The fill is the same in every system, so
    // two systems still compare equal byte for byte.
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    ps.hero_point = {fxf(101.0f), fxf(99.0f), fxf(20.0f)};
    ps.view_position = {fxf(90.0f), fxf(95.0f), fxf(30.0f)};
    return ps;
}

// The request as the caller lays it out.
struct FxRequestImage {
    // The setters return the image itself so that they chain. A chain ends in .r, which is copied
    // into its case or passed straight to the call, because the temporary image is gone at the end
    // of the statement.
    FxRequest r;
    explicit FxRequestImage(uint8_t kind) { r.bytes[0] = kind; }
    FxRequestImage& b(uint32_t o, uint8_t v) {
        // The bounds-checked at() makes an offset past the request throw instead of writing over a
        // neighbour.
        r.bytes.at(o) = v;
        return *this;
    }
    FxRequestImage& h(uint32_t o, uint16_t v) {
        // Low byte first, whatever the host's own order: 0x0305 at offset o puts 05 at o and 03 at
        // o + 1.
        for (uint32_t i = 0; i < 2; ++i) r.bytes.at(o + i) = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    FxRequestImage& w(uint32_t o, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i) r.bytes.at(o + i) = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    FxRequestImage& q(uint32_t o, uint64_t v) {
        // The low word goes first: 0x1FFFFFFFF at offset 32 puts 0xFFFFFFFF at 32 and 1 at 36.
        w(o, static_cast<uint32_t>(v));
        return w(o + 4, static_cast<uint32_t>(v >> 32));
    }
    FxRequestImage& f(uint32_t o, Ps2Float v) { return w(o, v.bits); }
    // For the kinds whose parameters are host floats (4 and 16 here): the value's bits go in
    // unchanged, without a pass through Ps2Float.
    FxRequestImage& f(uint32_t o, float v) { return w(o, std::bit_cast<uint32_t>(v)); }
    FxRequestImage& v3(uint32_t o, const std::array<Ps2Float, 3>& v) {
        for (uint32_t i = 0; i < 3; ++i) f(o + 4 * i, v[i]);
        return *this;
    }
    FxRequestImage& v4(uint32_t o, const Ps2Vec& v) {
        f(o, v.x).f(o + 4, v.y).f(o + 8, v.z);
        return f(o + 12, v.w);
    }
};

// The components all differ, and differ from those of the velocities below, so a row that swaps
// two of them or reads four bytes off gives a different record. The fourth words are non-zero so
// that dropping one shows too.
const Ps2Vec kFxAt{fxf(104.5f), fxf(96.25f), fxf(21.0f), fxf(7.0f)};
const Ps2Vec kFxVel{fxf(0.02f), fxf(-0.015f), fxf(0.04f), fxf(0.001f)};
const std::array<Ps2Float, 3> kFxVel3{fxf(0.03f), fxf(0.01f), fxf(-0.02f)};
constexpr uint32_t kFxSeed = 0x1234ABCDu;

void expect_same_systems(const ParticleSystem& a, const ParticleSystem& b, const std::string& name) {
    EXPECT_EQ(a.created_count, b.created_count) << name;
    EXPECT_EQ(a.pool_full_count, b.pool_full_count) << name;
    EXPECT_EQ(a.live_count, b.live_count) << name;
    EXPECT_EQ(a.highest_used, b.highest_used) << name;
    // Eight slots are enough for one spawned particle and the few that may follow it in three
    // updates. A difference in a higher slot would show only through the counts above.
    for (uint32_t s = 0; s < 8; ++s) EXPECT_EQ(a.particles[s].bytes, b.particles[s].bytes) << name << " slot " << s;
}

// One request and the direct spawn call it must equal. The flag goes beside the request, not in
// it, just as apply_fx_request takes it.
struct FxKindCase {
    std::string name;
    FxRequest request;
    uint8_t flag;
    std::function<void(ParticleSystem&)> direct;  // with its own seed copy
};

std::vector<FxKindCase> fx_kind_cases() {
    // Kinds 3, 9 and 10 are left out, as they have field-by-field tests of their own further down.
    // The order matters: the kind 16 test takes its case by index, and kind 12 fills two places.
    std::vector<FxKindCase> cases;
    cases.push_back({"0 drip (type 25)",
                     FxRequestImage(0).b(1, 1).v4(4, kFxAt).v4(20, kFxVel).f(36, fxf(52000.0f)).r, 0,
                     [](ParticleSystem& ps) { particle_type25_spawn(ps, kFxAt, kFxVel, 1, fxf(52000.0f)); }});
    cases.push_back({"1 damped puff (type 47)",
                     FxRequestImage(1).b(1, 5).b(2, 77).f(4, fxf(63000.0f)).v4(8, kFxAt).v4(24, kFxVel).r, 0,
                     [](ParticleSystem& ps) { particle_type47_spawn(ps, fxf(63000.0f), kFxAt, kFxVel, 5, 77); }});
    {
        Type34Params p{fxf(90000.0f), 33, 45, fxf(0.5f), fxf(0.1f), fxf(0.02f)};
        cases.push_back({"2 rising puff (type 34)",
                         FxRequestImage(2)
                             .f(4, fxf(1.25f))
                             .f(8, fxf(24.5f))
                             .v3(12, kFxVel3)
                             .f(24, p.size_cap)
                             .b(28, p.angle)
                             .h(32, 45)
                             .f(36, p.phase)
                             .f(40, p.phase_step)
                             .f(44, p.amplitude)
                             .v4(48, kFxAt)
                             .r,
                         0, [p](ParticleSystem& ps) { particle_type34_spawn(ps, fxf(1.25f), fxf(24.5f), kFxAt, kFxVel3, p); }});
    }
    {
        // Byte 1 is 5, which has bit 2 set, so the level counts: the flag byte 9 scales the 30
        // frames by (9 + 2) / 2 to 165. A row that lost the flag byte would leave 30.
        Type12Params p{30.0f, 0.25f, 0.75f, 2, 0.05f, 40};
        cases.push_back({"4 path flame (type 12) with the flag byte",
                         FxRequestImage(4)
                             .b(1, 5)
                             .f(4, 3.5f)
                             .f(8, p.frames)
                             .f(12, p.t1)
                             .f(16, p.t2)
                             .w(20, 2)
                             .f(24, p.spin_speed)
                             .b(28, p.start_angle)
                             .v4(32, kFxAt)
                             .v4(48, kFxVel)
                             .r,
                         9, [p](ParticleSystem& ps) {
                             Type12Result r;
                             particle_type12_spawn(r, ps, 3.5f, kFxAt, kFxVel, 5, 9, p);
                         }});
    }
    {
        Type02Params p;
        p.position = kFxAt;
        p.velocity = kFxVel3;
        p.start_size = fxf(30000.0f);
        p.end_velocity = {fxf(0.0f), fxf(0.005f), fxf(0.01f)};
        p.end_size = fxf(70000.0f);
        p.start_colour = 0x80402010u;
        p.end_colour = 0x00FFEEDDu;
        p.time_a = 5;
        p.time_b = 7;
        p.time_c = 9;
        p.options = 3;
        cases.push_back({"5 three-phase glow (type 2)",
                         FxRequestImage(5)
                             .w(4, kFxSeed)
                             .v4(8, p.position)
                             .v3(24, p.velocity)
                             .f(36, p.start_size)
                             .v3(40, p.end_velocity)
                             .f(52, p.end_size)
                             .w(56, p.start_colour)
                             .w(60, p.end_colour)
                             .w(64, 5)
                             .w(68, 7)
                             .w(72, 9)
                             .w(76, 3)
                             .r,
                         0, [p](ParticleSystem& ps) {
                             // A local copy, because the request carries its seed by value: the
                             // spawn's draws move this copy on and nothing outside sees it. The
                             // other seeded kinds do the same.
                             uint32_t seed = kFxSeed;
                             particle_type02_spawn(ps, seed, p);
                         }});
    }
    cases.push_back({"6 ripple ring (type 45)",
                     FxRequestImage(6).f(4, fxf(0.6f)).f(8, fxf(5250.0f)).w(12, kFxSeed).v4(16, kFxAt).r, 0,
                     [](ParticleSystem& ps) {
                         uint32_t seed = kFxSeed;
                         // The last two arguments have no field in the request. They are constants
                         // that the row itself must supply.
                         particle_type45_spawn(ps, seed, fxf(0.6f), fxf(5250.0f), kFxAt, 1308224, 0xFFFFFFFFu);
                     }});
    cases.push_back({"7 splash wave (type 46)",
                     FxRequestImage(7).f(4, fxf(0.8f)).f(8, fxf(-2.0f)).w(12, kFxSeed).v4(16, kFxAt).v4(32, kFxVel).r, 0,
                     [](ParticleSystem& ps) {
                         uint32_t seed = kFxSeed;
                         const auto [ok, slot] =
                             particle_type46_spawn(ps, seed, fxf(0.8f), fxf(-2.0f), kFxAt, kFxVel, 0xFF800000u);
                         // This word is not an argument of the spawn, so the row writes it into
                         // the record afterwards. A refused spawn has no slot to write to, hence
                         // the check.
                         if (ok) ps.particles[slot].set_u32(56, 1308224);
                     }});
    cases.push_back({"8 wake drop (type 35)",
                     FxRequestImage(8).w(4, 3).w(8, 95).w(12, kFxSeed).v4(16, kFxAt).v4(32, kFxVel).r, 0,
                     [](ParticleSystem& ps) {
                         uint32_t seed = kFxSeed;
                         particle_type35_spawn(ps, seed, kFxAt, kFxVel, 3, 95);
                     }});
    {
        Type72Params p{fxf(44000.0f), 0x0305, 0x77, 19};
        cases.push_back({"11 owned sprite (type 72)",
                         FxRequestImage(11)
                             .w(4, 0x47000000u)
                             .w(8, 0x60A0B0C0u)
                             .v4(24, kFxAt)
                             .f(40, p.size)
                             .w(44, p.step)
                             .w(48, p.word)
                             .b(52, p.rotation)
                             .r,
                         0, [p](ParticleSystem& ps) {
                             const auto [ok, slot] = particle_type72_spawn(ps, kFxAt, p);
                             if (!ok) return;
                             // The request's words at 4 and 8 replace the record's words at 12 and
                             // 4 once the spawn is done. Written before it, they could be
                             // overwritten by the spawn's own values.
                             ps.particles[slot].set_u32(12, 0x47000000u);
                             ps.particles[slot].set_u32(4, 0x60A0B0C0u);
                         }});
    }
    // Both values of byte 2 are run, since it decides whether the record's byte 3 is changed to 68
    // or keeps what the spawn put there.
    for (const uint8_t additive : {uint8_t{0}, uint8_t{1}}) {
        cases.push_back({std::string("12 timed puff (type 23), byte 2 ") + std::to_string(additive),
                         FxRequestImage(12)
                             .b(1, 0x66)
                             .b(2, additive)
                             .f(4, fxf(0.1f))
                             .f(8, fxf(0.98f))
                             .f(12, fxf(1.02f))
                             .f(16, fxf(30000.0f))
                             .v4(20, kFxAt)
                             .w(36, 4)
                             .v4(40, kFxVel)
                             .w(56, 0x40306080u)
                             .w(60, 0x00AB0C12u)
                             .w(64, kFxSeed)
                             .r,
                         0, [additive](ParticleSystem& ps) {
                             uint32_t seed = kFxSeed;
                             const auto [ok, slot] = particle_type23_spawn(ps, seed, fxf(0.1f), fxf(0.98f), fxf(1.02f),
                                                                           fxf(30000.0f), kFxAt, 4, kFxVel, 0x40306080u);
                             if (!ok) return;
                             Particle& p = ps.particles[slot];
                             // The request's word 0x00AB0C12 is used in parts: its low half 0x0C12
                             // goes to offset 10 and its low byte 0x12 again to offset 43. The
                             // 0x00AB above them is not expected anywhere.
                             p.set_u16(10, 0x0C12);
                             p.set_i32(36, 2);
                             // Byte 1 of the request, which the spawn call above does not take.
                             p.set_u8(42, 0x66);
                             p.set_u8(43, 0x12);
                             if (additive) p.set_u8(3, 68);
                         }});
    }
    {
        Type44Params p;
        p.size = fxf(40000.0f);
        p.growth = fxf(300.0f);
        p.drag = fxf(0.97f);
        p.drift = fxf(0.004f);
        p.fourth = fxf(2.0f);
        p.position = {kFxAt.x, kFxAt.y, kFxAt.z};
        p.velocity = kFxVel3;
        p.frames = 50;
        p.colour = 0x00305070u;
        // Negative on purpose: the request holds it as the full word 0xFFFFFFFD, so a row that
        // read only its low byte without the sign would get 253.
        p.spin = -3;
        p.alpha = 90;
        cases.push_back({"13 smoke (type 44)",
                         FxRequestImage(13)
                             .b(1, 201)
                             .f(4, p.size)
                             .f(8, p.growth)
                             .f(12, p.drag)
                             .f(16, p.drift)
                             .f(20, p.fourth)
                             .v3(24, p.position)
                             .v3(36, p.velocity)
                             .h(48, 50)
                             .w(52, p.colour)
                             .w(56, static_cast<uint32_t>(-3))
                             .w(60, 90)
                             .r,
                         0, [p](ParticleSystem& ps) { particle_type44_spawn(ps, p, 201); }});
    }
    cases.push_back({"14 spark with children (type 21)",
                     FxRequestImage(14)
                         .b(1, 0x3C)
                         .h(2, 1)
                         .f(4, fxf(20000.0f))
                         .w(8, 0x4F007FFFu)
                         .w(12, 0x1FFFFFFFu)
                         .w(16, 14)
                         .v4(20, kFxAt)
                         .v4(36, kFxVel)
                         .r,
                     0, [](ParticleSystem& ps) {
                         particle_type21_spawn(ps, fxf(20000.0f), kFxAt, kFxVel, 0x4F007FFFu, 0x1FFFFFFFu, 14, 1, 0x3C);
                     }});
    {
        // The leading 1 is read from a single byte at 28, while the vectors start at 32. The three
        // bytes between them belong to no field set here.
        Type28Frame frame{1, {fxf(1), fxf(0), fxf(0)}, {fxf(0), fxf(0.5f), fxf(0.5f)}, {fxf(0), fxf(0), fxf(1)}};
        cases.push_back({"15 sparkle in a frame (type 28)",
                         FxRequestImage(15)
                             .f(4, fxf(0.016f))
                             .v4(8, kFxAt)
                             .w(24, kFxSeed)
                             .b(28, 1)
                             .v3(32, frame.a)
                             .v3(44, frame.b)
                             .v3(56, frame.c)
                             .r,
                         0, [frame](ParticleSystem& ps) {
                             uint32_t seed = kFxSeed;
                             particle_type28_spawn(ps, seed, fxf(0.016f), kFxAt, frame);
                         }});
    }
    {
        Type78Params p;
        // The request has no such flag. It has the 64-bit value 0x1000 at offset 56, and the
        // direct call can match it only as linked being true, with the number 6 at offset 64 as
        // the moby.
        p.linked = true;
        p.moby = 6;
        p.position = kFxAt;
        p.size_a = 0.4f;
        p.size_b = 0.25f;
        p.colour = 0x70FFC080u;
        p.rotation_kind = 2;
        p.velocity = {-0.02f, 0.01f, 0.005f};
        p.word = 0xDEAD;
        p.frames = 33;
        p.rotation_step = 4;
        cases.push_back({"16 blob (type 78), always seed 1",
                         FxRequestImage(16)
                             .b(1, 4)
                             .h(2, 33)
                             .f(4, 0.4f)
                             .f(8, 0.25f)
                             .w(12, p.colour)
                             .w(16, 2)
                             .f(20, -0.02f)
                             .f(24, 0.01f)
                             .f(28, 0.005f)
                             .w(32, 0xDEAD)
                             .v4(36, kFxAt)
                             .q(56, 0x1000)
                             .w(64, 6)
                             .r,
                         0, [p](ParticleSystem& ps) {
                             // The request has no seed field for this kind, so the direct call
                             // starts from the constant 1 as the row does. Rotation kind 2 draws
                             // from it.
                             uint32_t seed = 1;
                             particle_type78_spawn(ps, seed, p);
                         }});
    }
    {
        // The -7 travels as the 16-bit pattern 0xFFF9 at offset 54 and must come back with its
        // sign.
        Type04Params p{kFxAt, kFxVel, 0x80FFFFFFu, 0x000070F0u, 40, 120, -7, 1};
        cases.push_back({"17 ageing sprite (type 4)",
                         FxRequestImage(17)
                             .w(4, kFxSeed)
                             .v4(8, p.position)
                             .v4(24, p.velocity)
                             .w(40, p.colour_a)
                             .w(44, p.colour_b)
                             .w(48, 40)
                             .h(52, 120)
                             .h(54, static_cast<uint16_t>(-7))
                             .b(56, 1)
                             .r,
                         0, [p](ParticleSystem& ps) {
                             uint32_t seed = kFxSeed;
                             particle_type04_spawn(ps, seed, p);
                         }});
    }
    // The position has three words here, so it ends at 20 while the velocity starts at 24. Reading
    // the position as four words would pick up the gap.
    cases.push_back({"18 streak (type 19)", FxRequestImage(18).w(4, kFxSeed).v3(8, {kFxAt.x, kFxAt.y, kFxAt.z}).v4(24, kFxVel).r,
                     0, [](ParticleSystem& ps) {
                         uint32_t seed = kFxSeed;
                         particle_type19_spawn(ps, seed, {kFxAt.x, kFxAt.y, kFxAt.z}, kFxVel);
                     }});
    cases.push_back({"19 footprint (type 70)", FxRequestImage(19).f(4, fxf(1.2f)).q(8, 1).v4(16, kFxAt).r, 0,
                     [](ParticleSystem& ps) { particle_type70_spawn(ps, fxf(1.2f), kFxAt, 1); }});
    return cases;
}

TEST(FxRequests, EachKindIsItsSpawnWithTheRequestsFieldsAndACopiedSeed) {
    for (const FxKindCase& c : fx_kind_cases()) {
        ParticleSystem by_request = fx_system();
        ParticleSystem direct = fx_system();
        apply_fx_request(by_request, c.request, c.flag);
        c.direct(direct);
        // Without this check, a row that does nothing and a direct spawn that is refused would
        // leave two equal systems and pass.
        EXPECT_EQ(by_request.created_count, 1u) << c.name;
        expect_same_systems(by_request, direct, c.name);
        // And they live on alike.
        uint32_t seed_a = 77, seed_b = 77;
        for (int t = 0; t < 3; ++t) {
            particles_update(by_request, seed_a);
            particles_update(direct, seed_b);
        }
        // Equal seeds after the updates show that both particles drew equally often, which the
        // records alone might not tell.
        EXPECT_EQ(seed_a, seed_b) << c.name;
        expect_same_systems(by_request, direct, c.name + " after three updates");
    }
}

TEST(FxRequests, AFullPoolConsumesTheRequestAndCountsOnly) {
    for (const FxKindCase& c : fx_kind_cases()) {
        ParticleSystem ps = fx_system();
        // Filled by exactly the pool's size, not until an allocation fails, so the one refusal
        // counted below is the request's own. These bare allocations do not raise created_count,
        // which is why it is still 0 afterwards.
        for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(ps, 3);
        const std::vector<Particle> before = ps.particles;
        apply_fx_request(ps, c.request, c.flag);
        EXPECT_EQ(ps.pool_full_count, 1u) << c.name;
        EXPECT_EQ(ps.created_count, 0u) << c.name;
        // The whole pool is compared, so a row that writes its extra fields without checking that
        // the spawn succeeded is caught, wherever it writes.
        EXPECT_EQ(ps.particles, before) << c.name;
    }
}

TEST(FxRequests, AKindWithoutARowDoesNothing) {
    // 20 is the first kind past the last row and 255 the largest a byte can hold.
    for (const uint32_t kind : {20u, 21u, 100u, 255u}) {
        ParticleSystem ps = fx_system();
        const ParticleSystem before = ps;
        FxRequestImage image(static_cast<uint8_t>(kind));
        // Every other byte is filled, so a row run by mistake has something to read. The values
        // wrap at 256.
        for (uint32_t o = 1; o < kFxRequestSize; ++o) image.b(o, static_cast<uint8_t>(o * 7));
        apply_fx_request(ps, image.r, 3);
        EXPECT_EQ(ps, before) << kind;
    }
}

TEST(FxRequests, AKind16RequestAlwaysSpawnsWithSeedOne) {
    // Index 14 counts from kind 0 with kind 3, 9 and 10 absent and kind 12 listed twice. A case
    // added before it moves it, and the name check below then stops the test.
    const FxKindCase c = fx_kind_cases()[14];
    ASSERT_EQ(c.name.substr(0, 2), "16");
    ParticleSystem ps = fx_system();
    apply_fx_request(ps, c.request, 0);
    // The second request is what tests the rule: had the seed been kept from the first, this one
    // would draw from a later state and get another rotation.
    apply_fx_request(ps, c.request, 0);
    // Rotation kind 2 draws: the same draw twice, r(1 x 1103515245 + 12345) mod 255.
    const uint8_t rotation = static_cast<uint8_t>(((1u * 1103515245u + 12345u) >> 16 & 0x7FFFu) % 255u);
    // In numbers: 1103515245 + 12345 = 1103527590, shifted right by 16 gives 16838, which the mask
    // leaves alone, and 16838 mod 255 = 8.
    EXPECT_EQ(ps.particles[0].u8(8), rotation);
    EXPECT_EQ(ps.particles[1].u8(8), rotation);
}

TEST(FxRequests, AKind4RequestPassesTheFlagByteAsTheLevel) {
    // Flag bit 2 scales the frames by (level + 2) / 2: 30 frames give 30 with
    // level 0 and 45 with level 1.
    for (const auto& [flag, frames] : {std::pair<uint8_t, int16_t>{0, 30}, {1, 45}, {4, 90}}) {
        ParticleSystem ps = fx_system();
        // Byte 1 is 4, the bit that lets the level act. The last case, level 4, gives 30 x 6 / 2 =
        // 90 frames and shows that the whole byte is used, not just whether it is zero.
        apply_fx_request(ps, FxRequestImage(4).b(1, 4).f(4, 3.5f).f(8, 30.0f).v4(32, kFxAt).v4(48, kFxVel).r, flag);
        EXPECT_EQ(ps.particles[0].frames(), frames) << int{flag};
    }
}

// ---- The rows that fill their record here ---------------------------------

struct FxField {
    // The value is 64 bits wide for all widths, so a negative expectation must be cast to its
    // field's width first. A bare -64 would widen to 0xFFFFFFFFFFFFFFC0 and never equal the four
    // bytes read.
    uint32_t offset;
    uint32_t width;
    uint64_t value;
};

uint64_t fx_read(const Particle& p, const FxField& f) {
    if (f.width == 1) return p.u8(f.offset);
    if (f.width == 2) return p.u16(f.offset);
    // Any width other than 1 or 2 is read as four bytes.
    return p.u32(f.offset);
}

void expect_fields(const Particle& p, const std::vector<FxField>& fields, const char* name) {
    for (const FxField& f : fields) EXPECT_EQ(fx_read(p, f), f.value) << name << " +" << f.offset;
}

// The byte that fx_test_textures gives a type's index: 26 gives 53 x 3 + 7 = 166, and 53 gives 107
// x 3 + 7 = 328, which wraps to 72.
uint8_t fx_slot_of(uint32_t type) { return static_cast<uint8_t>((2 * type + 1) * 3 + 7); }

TEST(FxRequests, Kind9FillsASparkWithoutADraw) {
    ParticleSystem ps = fx_system();
    apply_fx_request(ps,
                     FxRequestImage(9).b(1, 0x5A).f(4, fxf(10000.0f)).w(8, 0xC02F4F6Fu).w(12, 7).v4(16, kFxAt).v4(32, kFxVel).r, 0);
    // Byte 8 is the request's own 0x5A, where the type's normal spawn would draw an angle. The 7
    // frames are stored twice, at 48 and 52. The word at 56 is the colour's top byte read as
    // signed: 0xC0 is 192 - 256 = -64.
    expect_fields(ps.particles[0],
                  {{0, 1, 27}, {1, 1, 0}, {2, 1, fx_slot_of(27)}, {3, 1, 72}, {4, 4, 0xC02F4F6Fu}, {8, 1, 0x5A},
                   {9, 1, 68}, {12, 4, fxf(10000.0f).bits}, {16, 4, kFxAt.x.bits}, {20, 4, kFxAt.y.bits},
                   {24, 4, kFxAt.z.bits}, {28, 4, kFxAt.w.bits}, {32, 4, kFxVel.x.bits}, {36, 4, kFxVel.y.bits},
                   {40, 4, kFxVel.z.bits}, {44, 4, kFxVel.w.bits}, {48, 4, 7}, {52, 4, 7},
                   {56, 4, static_cast<uint32_t>(-64)}},
                  "kind 9");
}

TEST(FxRequests, Kind10PinsAGlowToTheMobyPosition) {
    // The record keeps the low 32 bits of the moby value plus one, so these give 1, 13 and, by
    // wrapping, 0. The last value also has a bit above the low word, which must not reach the
    // record.
    for (const uint64_t moby : {uint64_t{0}, uint64_t{12}, uint64_t{0x1FFFFFFFF}}) {
        ParticleSystem ps = fx_system();
        apply_fx_request(ps,
                         FxRequestImage(10)
                             .f(4, fxf(40000.0f))
                             .w(8, 0x90806040u)
                             .w(12, 0x00030025u)
                             .f(16, kFxAt.x)
                             .f(20, kFxAt.y)
                             .f(24, kFxAt.z)
                             .w(28, 3)
                             .q(32, moby)
                             .r,
                         0);
        // Byte 8 is the low byte of one generator step from the request's seed 3: 109 and 57 are
        // the low bytes of 1103515245 and 12345, and 3 x 109 + 57 = 384 leaves 128. Offset 36
        // takes the low half of 0x00030025 while 40 takes all of it. Offset 44 is the colour's top
        // byte as signed: 0x90 is 144 - 256 = -112.
        expect_fields(ps.particles[0],
                      {{0, 1, 26}, {1, 1, 0}, {2, 1, fx_slot_of(26)}, {3, 1, 72}, {4, 4, 0x90806040u},
                       {8, 1, (3 * 109 + 57) & 0xFF}, {9, 1, 116}, {12, 4, fxf(40000.0f).bits}, {16, 4, kFxAt.x.bits},
                       {20, 4, kFxAt.y.bits}, {24, 4, kFxAt.z.bits}, {28, 4, 0},
                       {32, 4, static_cast<uint32_t>(moby + 1)}, {36, 2, 0x0025}, {38, 2, 0xFFFF},
                       {40, 4, 0x00030025u}, {44, 4, static_cast<uint32_t>(-112)}},
                      "kind 10");
    }
}

TEST(FxRequests, Kind3FillsAPuffThroughTheRecordInit) {
    ParticleSystem ps = fx_system();
    apply_fx_request(ps,
                     FxRequestImage(3)
                         .b(1, 0x20)
                         .b(2, 255)
                         .f(4, fxf(0.07f))
                         .f(8, fxf(0.7f))
                         .f(12, fxf(0.003f))
                         .w(16, 0x0005001Eu)
                         .w(20, 0x7F7F7F7Fu)
                         .v3(24, kFxVel3)
                         .v4(36, kFxAt)
                         .r,
                     0);
    // Worked out with the console multiply because the bits are compared and a host product may
    // round differently. The size is about 0.07 x 210000 = 14700.
    const uint32_t a = ps2_mul(fxf(0.07f), fxf(210000.0f)).bits;
    // The first size appears twice, at 12 and 32, and the second, about 147000, at 36. The
    // position's height is raised by 0.05. Of the word 0x0005001E, the low half, 30, fills both 10
    // and 40. Byte 43 repeats the colour's top byte.
    expect_fields(ps.particles[0],
                  {{0, 1, 53}, {1, 1, 0}, {2, 1, fx_slot_of(53)}, {3, 1, 72}, {4, 4, 0x7F7F7F7Fu}, {8, 1, 0x20},
                   {9, 1, 32}, {10, 2, 30}, {12, 4, a}, {16, 4, kFxAt.x.bits}, {20, 4, kFxAt.y.bits},
                   {24, 4, ps2_add(kFxAt.z, fxf(0.05f)).bits}, {28, 4, kFxAt.w.bits}, {32, 4, a},
                   {36, 4, ps2_mul(fxf(0.7f), fxf(210000.0f)).bits}, {40, 2, 30}, {42, 1, 255}, {43, 1, 0x7F},
                   {44, 4, kFxVel3[0].bits}, {48, 4, kFxVel3[1].bits}, {52, 4, kFxVel3[2].bits},
                   {56, 4, fxf(0.003f).bits}},
                  "kind 3");
}

// ---- Type 27 -----------------------------------------------------------------

TEST(Spark27, TheSpawnDrawsTheAngleAndFillsTheTable) {
    ParticleSystem ps = fx_system();
    uint32_t seed = kFxSeed;
    const auto [ok, slot] = particle_type27_spawn(ps, seed, fxf(30000.0f), kFxAt, kFxVel, 0x40102030u, 12);
    ASSERT_TRUE(ok);
    // One step of the generator, wrapping at 32 bits. The angle is its low byte: 0xCD x 0x6D +
    // 0x39 = 22402, which leaves 130. Comparing the seed with this value also proves that there
    // was just one draw.
    const uint32_t next = kFxSeed * 1103515245u + 12345u;
    EXPECT_EQ(seed, next);
    expect_fields(ps.particles[slot],
                  {{0, 1, 27}, {1, 1, 0}, {2, 1, fx_slot_of(27)}, {3, 1, 72}, {4, 4, 0x40102030u}, {8, 1, next & 0xFF},
                   {9, 1, 68}, {12, 4, fxf(30000.0f).bits}, {44, 4, kFxVel.w.bits}, {48, 4, 12}, {52, 4, 12},
                   {56, 4, 0x40}},
                  "spawn");
    // The count starts at 1 because the spark above already holds a slot.
    for (uint32_t i = 1; i < kParticlePoolSize; ++i) particle_alloc(ps, 3);
    uint32_t full = 5;
    // The spawn has to find a slot before it draws. The other way round, a full pool would still
    // move the shared seed and change every later draw.
    EXPECT_FALSE(particle_type27_spawn(ps, full, fxf(1.0f), kFxAt, kFxVel, 0, 3).first);
    EXPECT_EQ(full, 5u) << "a refused spark draws nothing";
}

TEST(Spark27, ItMovesFadesAndIsFreedOnItsLastUpdate) {
    struct Case {
        const char* name;
        uint32_t colour;
        int32_t frames;
        std::vector<uint8_t> alphas;  // after each update while it lives
    };
    // The alpha is start x frames left / frames, cut toward zero, with the frames left taken
    // before the update lowers them. From 0x40 over three frames: 64, then 64 x 2 / 3 = 42 (0x2A).
    // The start is signed, so 0x80 gives -128, then -85, stored as 0xAB. The list is one shorter
    // than the frames because the last update frees the spark; zero frames end on the first
    // update, as one does.
    const Case cases[] = {
        {"three frames, alpha 0x40", 0x40FFFFFFu, 3, {0x40, 0x2A}},
        {"three frames, alpha 0x80 (start -128)", 0x80FFFFFFu, 3, {0x80, 0xAB}},
        {"one frame", 0x40FFFFFFu, 1, {}},
        {"no frames", 0x40FFFFFFu, 0, {}},
        {"five frames, alpha 0x7F", 0x7F000000u, 5, {0x7F, 0x65, 0x4C, 0x32}},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = fx_system();
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type27_spawn(ps, seed, fxf(1.0f), kFxAt, kFxVel, c.colour, c.frames).first);
        // Summed one step at a time, as the update does, because the comparison is exact and start
        // + n x speed could round differently.
        float x = kFxAt.x.to_host(), z = kFxAt.z.to_host();
        for (size_t u = 0; u < c.alphas.size(); ++u) {
            particles_update(ps, seed);
            x += kFxVel.x.to_host();
            z += kFxVel.z.to_host();
            ASSERT_TRUE(particle_slot_live(ps, 0)) << c.name << " update " << u;
            EXPECT_EQ(ps.particles[0].u8(7), c.alphas[u]) << c.name << " update " << u;
            EXPECT_EQ(ps.particles[0].f32(16).to_host(), x) << c.name;
            EXPECT_EQ(ps.particles[0].f32(24).to_host(), z) << c.name;
            EXPECT_EQ(ps.particles[0].f32(28).bits, kFxAt.w.bits) << c.name << ": the fourth word stays";
        }
        particles_update(ps, seed);
        EXPECT_FALSE(particle_slot_live(ps, 0)) << c.name;
        EXPECT_EQ(ps.killed_count, 1u) << c.name;
    }
}

// ---- Type 53 -------------------------------------------------------------------

// The update written out plainly, in console floats.
struct Puff53Model {
    // The life counts down from initial; first and final_size are the sizes the puff starts from
    // and shrinks toward. The model sets released where the system must free the slot.
    uint8_t rotation, step, alpha0;
    int16_t life, initial;
    Ps2Float size, first, final_size;
    std::array<Ps2Float, 3> pos, vel;
    Ps2Float gravity;
    uint8_t alpha = 0;
    bool released = false;

    void step_once() {
        rotation = static_cast<uint8_t>(rotation + step);
        // The life is lowered at the end of a step, so k is the number of steps already done and
        // is 0 on the first.
        const int32_t k = initial - life;
        Ps2Float m = ps2_add(final_size, first);
        // Halves the sum by taking one from its exponent, as 6.0 (0x40C00000) becomes 3.0
        // (0x40400000). With an exponent of 1 or 0 the subtraction would leave the normal range or
        // borrow from the sign, so the result is a zero with the same sign.
        m = m.exponent() < 2 ? Ps2Float::from_bits(m.bits & 0x80000000u) : Ps2Float::from_bits(m.bits - (1u << 23));
        // The half is taken on the integer, so an odd alpha loses its remainder: 0x7F gives 63,
        // not 63.5.
        const Ps2Float a = ps2_int_to_float(alpha0), half = ps2_int_to_float(alpha0 >> 1);
        Ps2Float al;
        // The first six steps go from the first size to the midpoint m, and from full alpha to
        // half, with o running 0, 0.2 up to 1 at k = 5.
        if (k < 6) {
            const Ps2Float o = ps2_div(ps2_int_to_float(k), fxf(5.0f));
            size = ps2_add(first, ps2_mul(o, ps2_sub(m, first)));
            al = ps2_add(a, ps2_mul(o, ps2_sub(half, a)));
        } else {
            // At k = 6 the life equals initial - 6, so t starts at 1 and continues from the
            // midpoint. The divisor cannot be zero here: a puff of six frames or fewer is released
            // before k reaches 6.
            const Ps2Float t = ps2_div(ps2_int_to_float(life), ps2_int_to_float(initial - 6));
            size = ps2_add(final_size, ps2_mul(t, ps2_sub(m, final_size)));
            al = ps2_mul(t, half);
        }
        const int32_t ai = ps2_float_to_int(al);
        // Checked before the narrowing, so a result below 1 becomes 0 and a negative one cannot
        // wrap to a bright value.
        alpha = ai < 1 ? 0 : static_cast<uint8_t>(ai);
        // The move comes before the gravity, so a change of speed is first felt on the next step.
        for (int i = 0; i < 3; ++i) pos[i] = ps2_add(pos[i], vel[i]);
        vel[2] = ps2_sub(vel[2], gravity);
        // The box runs from 2.0 (0x40000000) to 1021.0 (0x447F4000), both ends included. Comparing
        // bits as unsigned numbers keeps the order of positive floats, and a negative one has its
        // top bit set, so it counts as above the upper end.
        for (int i = 0; i < 3; ++i)
            if (pos[i].bits < 0x40000000u || pos[i].bits > 0x447F4000u) released = true;
        // Leaving the box returns before the life is touched. The random test relies on this: a
        // life still above 0 at the end counts as an early release, and 0 as one that lived out.
        if (released) return;
        if (life <= 1) {
            life = 0;
            released = true;
        } else {
            --life;
        }
    }
};

TEST(Puff53, TheUpdateIsThePlainConsoleModelOverRandomPuffs) {
    uint32_t r = 0x5EED53u;
    auto next = [&] { return rand_next(r); };
    // The top 24 bits over 2^24 give a value from 0 up to but not including 1, and 24 bits fit a
    // float exactly.
    auto unit = [&] { return static_cast<float>(next() >> 8) / 16777216.0f; };
    int released_early = 0, lived_out = 0;
    for (int trial = 0; trial < 300; ++trial) {
        ParticleSystem ps = fx_system();
        PuffRecordInit init;
        init.size_a = fxf(0.01f + unit());
        init.size_b = fxf(0.01f + 2.0f * unit());
        init.value = fxf(unit() * 0.01f).bits;
        // 2.0 is the lowest position still inside, so about half of these, the ones moving toward
        // lower x, leave on their first step. Elsewhere a speed below 0.1 a step seldom reaches a
        // side.
        const bool edge = trial % 10 == 0;  // starts at the world's edge
        init.position = {fxf(edge ? 2.0f : 3.0f + 1000.0f * unit()), fxf(3.0f + 1000.0f * unit()),
                         fxf(3.0f + 100.0f * unit()), fxf(1.0f)};
        // From 0 to 39 frames, so the 45 ticks below are enough for any puff to end.
        init.frames = static_cast<uint16_t>(next() % 40);
        init.colour = next();
        init.angle = static_cast<uint8_t>(next());
        init.extra = static_cast<uint8_t>(next());
        init.block = {fxf(unit() * 0.2f - 0.1f).bits, fxf(unit() * 0.2f - 0.1f).bits, fxf(unit() * 0.2f - 0.1f).bits};
        const std::optional<uint32_t> slot = particle_spawn_slot(ps, 53);
        ASSERT_TRUE(slot);
        particle_record_init(ps.particles[*slot], init);
        const Particle& p = ps.particles[*slot];
        // Sizes and position are read back from the filled record, since the fill scales the sizes
        // and raises the position. The test therefore checks the update alone. The order of the
        // sizes matters: offset 36 is the first size and 32 the final one.
        Puff53Model m{init.angle, init.extra, static_cast<uint8_t>(init.colour >> 24),
                      static_cast<int16_t>(init.frames), static_cast<int16_t>(init.frames), p.f32(12), p.f32(36),
                      p.f32(32), {p.f32(16), p.f32(20), p.f32(24)},
                      {Ps2Float::from_bits(init.block[0]), Ps2Float::from_bits(init.block[1]),
                       Ps2Float::from_bits(init.block[2])},
                      Ps2Float::from_bits(init.value)};
        uint32_t seed = 9;
        for (int t = 0; t < 45 && !m.released; ++t) {
            m.step_once();
            // One particle system update for each model step, and both must release on the same
            // tick. The loop then stops before comparing fields, since the model's and the freed
            // slot's contents need not agree.
            particles_update(ps, seed);
            ASSERT_EQ(particle_slot_live(ps, *slot), !m.released) << trial << " tick " << t;
            if (m.released) break;
            EXPECT_EQ(p.u8(8), m.rotation) << trial << " tick " << t;
            EXPECT_EQ(p.u8(7), m.alpha) << trial << " tick " << t;
            EXPECT_EQ(p.f32(12).bits, m.size.bits) << trial << " tick " << t;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(p.f32(16 + 4 * i).bits, m.pos[i].bits) << trial << " tick " << t;
            // Only the third velocity word is compared, as it is the one that gravity changes.
            EXPECT_EQ(p.f32(52).bits, m.vel[2].bits) << trial << " tick " << t;
            EXPECT_EQ(p.i16(10), m.life) << trial << " tick " << t;
        }
        (m.life > 0 ? released_early : lived_out) += 1;
    }
    // These two floors keep the comparison from passing on one kind of ending alone, if the random
    // ranges are ever changed.
    EXPECT_GT(released_early, 10) << "some left the world box";
    EXPECT_GT(lived_out, 100);
}

TEST(Puff53, AFiveTickPuffSwellsForItsWholeLife) {
    ParticleSystem ps = fx_system();
    PuffRecordInit init;
    init.size_a = fxf(0.2f);  // E
    init.size_b = fxf(0.1f);  // F
    init.position = kFxAt;
    init.frames = 5;
    init.colour = 0x80FFFFFFu;
    ASSERT_TRUE(particle_spawn_slot(ps, 53));
    particle_record_init(ps.particles[0], init);
    const float e = ps.particles[0].f32(32).to_host(), f = ps.particles[0].f32(36).to_host();
    // The ends are about 42000 and 21000, so the midpoint is 31500 and the five sizes are 21000,
    // 23100, 25200, 27300 and 29400. The shrinking part, which begins on the seventh update, is
    // not reached.
    const float mid = (e + f) / 2;
    float last = 0;
    uint32_t seed = 1;
    for (int t = 0; t < 5; ++t) {
        particles_update(ps, seed);
        // On the fifth update the slot has already been freed when this reads it. That works
        // because the size is written before the release and freeing leaves the record's bytes in
        // place.
        const float size = ps.particles[0].f32(12).to_host();
        EXPECT_NEAR(size, f + static_cast<float>(t) / 5.0f * (mid - f), 0.5f) << t;
        EXPECT_GE(size, last) << t;
        last = size;
    }
    EXPECT_FALSE(particle_slot_live(ps, 0)) << "released by the life step on its fifth update";
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// A kind-17 sprite of a million frames and a large growth: the size's
// product no longer fits 32 bits, and the update still runs (in 64 bits).
TEST(FxRequests, ALongLivedAgeingSpriteGrowsWithoutOverflow) {
    ParticleSystem ps = fx_system();
    // Offset 48 is written twice and the later million stands. The start size is 120 and the
    // growth 30000, the largest round value near the 16-bit limit.
    apply_fx_request(ps, FxRequestImage(17).w(8 + 40, 0).w(48, 1000000).h(52, 120).h(54, 30000).v4(8, kFxAt).r, 0);
    uint32_t seed = 1;
    particles_update(ps, seed);
    // Frames left: the low 16 bits of 1,000,000 (16960) less one.
    const int64_t grown = (1000000 - 16960) * int64_t{30000} / 1000000 + 120;
    // In numbers: 983040 x 30000 = 29491200000, far above the 32-bit limit of 2147483647. Divided
    // by a million it gives 29491, and with the 120 added 29611, so the size is 29611000, which a
    // float holds exactly.
    EXPECT_EQ(ps.particles[0].f32(12).to_host(), static_cast<float>(grown) * 1000.0f);
}

}  // namespace
}  // namespace qz::game
