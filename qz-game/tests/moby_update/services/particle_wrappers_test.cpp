// The particle wrappers and the directly spawned types: which counts they
// keep, what they hand the particle system, and how far the random sequence
// moves with and without a particle system (the draws are part of each
// routine's contract, the discarded ones and the mirrors included).
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;

using formats::test::f;

// None means that the context is built without a particle system; Full means that there is one but
// it refuses a slot. The routines treat the two differently, in the counts as well as in the
// draws.
enum class Pool { None, Free, Full };

// Two sets of counts are kept apart here: the game state's own tally for each type, and the
// counters inside the particle system.
struct Outcome {
    uint32_t steps = 0;
    uint64_t type_count = 0;  // the count of the routine's type afterwards
    uint64_t failed = 0;      // the game state's failed-spawn count
    uint64_t system_spawned = 0, system_failed = 0;  // the particle system's own counts
};

// One call of `spawn` on a fresh level, the particle system present with a
// free or a full pool, or absent.
Outcome run(Pool pool, uint8_t type, const std::function<void(ServicesContext&)>& spawn, uint32_t seed = 1234,
            Ps2Float load = {}) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    // This has to be set before the context is built below. The level's particle object can still
    // be read without providers, so its counters are simply expected to stay 0.
    level.with_providers = pool != Pool::None;
    level.rig->particles.full = pool == Pool::Full;
    level.game.load_factor = load;
    level.seed = seed;
    ServicesContext ctx = level.context(1);
    spawn(ctx);
    Outcome o;
    // The draws made through the context show up in the level's seed, so the distance from the
    // starting seed is the number of steps the routine took.
    o.steps = test::lcg_steps(seed, level.seed);
    // A lookup that doesn't insert: a type that was never counted reads as 0 and the map stays as
    // the routine left it.
    const auto hit = level.game.particle_types.counts.find(type);
    o.type_count = hit == level.game.particle_types.counts.end() ? 0 : hit->second;
    o.failed = level.game.particle_types.failed;
    o.system_spawned = level.particles->created_count;
    o.system_failed = level.particles->pool_full_count;
    return o;
}

// Four different lanes, with w 1, so that a mixed up coordinate shows in the fill records.
const Ps2Vec kEmitAt{f(1.0f), f(2.0f), f(3.0f), f(1.0f)};

TEST(ParticleDraws, RoutinesAndConditionsToSteps) {
    struct Case {
        const char* name;
        uint8_t type;
        Pool pool;
        std::function<void(ServicesContext&)> spawn;
        uint32_t steps;
        uint64_t count, failed;
    };
    auto t13 = [](ServicesContext& c) {
        spawn_particle_type13(c, f(0.5f), f(1.0f), f(2.0f), 7, 8, kEmitAt, f(3.0f), 0x11223344u);
    };
    // Returns a callable for one spin mode. The mode is captured by value, because the callable
    // outlives this call inside the case table.
    auto t53 = [](uint32_t mode) {
        return [mode](ServicesContext& c) {
            spawn_particle_type53(c, f(1), f(2), f(3), kEmitAt, f(4), 5, mode, 6, {f(1), f(2), f(3)});
        };
    };
    // Without a particle system there are three groups: types 2, 4, 15, 27, 52 and 74 are counted
    // and take one step; types 5, 8, 23, 61 and 69 are counted without a step; types 11, 13, 53,
    // 60 and 79 do nothing at a load of zero. A zero in the argument that types 5, 8 and 15 test
    // ends the call before the count. A full pool still counts the type and adds a failure.
    const Case cases[] = {
        {"type 13, a free slot: 3 jitters, a raw step, a size", 13, Pool::Free, t13, 5, 1, 0},
        {"type 13, a full pool: counted and failed, no draw", 13, Pool::Full, t13, 0, 1, 1},
        {"type 13 without particle system: nothing", 13, Pool::None, t13, 0, 0, 0},
        {"type 53, spin mode 0", 53, Pool::Free, t53(0), 0, 1, 0},
        {"type 53, spin mode 1", 53, Pool::Free, t53(1), 0, 1, 0},
        {"type 53, spin mode 2: one draw", 53, Pool::Free, t53(2), 1, 1, 0},
        {"type 53, a full pool", 53, Pool::Full, t53(2), 0, 1, 1},
        {"type 53 without particle system", 53, Pool::None, t53(2), 0, 0, 0},
        {"type 2 without: one ps2_rand_float", 2, Pool::None, [](auto& c) { spawn_particle_type02(c, {}); }, 1, 1, 0},
        {"type 4 without: one step", 4, Pool::None, [](auto& c) { spawn_particle_type04(c, {}); }, 1, 1, 0},
        {"type 15 without: one step", 15, Pool::None,
         [](auto& c) { spawn_particle_type15(c, ParticleWords{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}); }, 1, 1, 0},
        {"type 15 with a zero twelfth word: nothing", 15, Pool::None,
         [](auto& c) { spawn_particle_type15(c, ParticleWords{}); }, 0, 0, 0},
        {"type 27 without: one step", 27, Pool::None,
         [](auto& c) { spawn_particle_type27(c, f(1), kEmitAt, kEmitAt, 1, 2); }, 1, 1, 0},
        {"type 52 without: one step", 52, Pool::None,
         [](auto& c) { spawn_particle_type52(c, f(1), f(2), kEmitAt, 1, 2, 3); }, 1, 1, 0},
        {"type 74 without: one step", 74, Pool::None,
         [](auto& c) { spawn_particle_type74(c, 1, {f(1), f(2), f(3), {}, f(2)}, {}, {}, 4); }, 1, 1, 0},
        {"type 23 without: counted only", 23, Pool::None,
         [](auto& c) { spawn_particle_type23(c, {}, kEmitAt, 1, kEmitAt, 2); }, 0, 1, 0},
        {"type 61 without: counted only", 61, Pool::None,
         [](auto& c) { spawn_particle_type61(c, f(1), {f(1), f(2)}, 1, 0); }, 0, 1, 0},
        {"type 69 without: counted only", 69, Pool::None,
         [](auto& c) { spawn_particle_type69(c, kEmitAt, kEmitAt, f(1), 1, 2); }, 0, 1, 0},
        {"type 5 without: counted, no draw", 5, Pool::None,
         [](auto& c) { spawn_particle_type05(c, f(1), f(2), kEmitAt, {1, 2, 3}, 1); }, 0, 1, 0},
        {"type 5 with c 0: nothing", 5, Pool::Free,
         [](auto& c) { spawn_particle_type05(c, f(1), f(2), kEmitAt, {1, 2, 3}, 0); }, 0, 0, 0},
        {"type 8 without: counted, no draw", 8, Pool::None,
         [](auto& c) { spawn_particle_type08(c, f(1), kEmitAt, {}, 1, 2, 3); }, 0, 1, 0},
        {"type 8 with c 0: nothing", 8, Pool::Free, [](auto& c) { spawn_particle_type08(c, f(1), kEmitAt, {}, 1, 2, 0); },
         0, 0, 0},
        {"type 60 without: nothing", 60, Pool::None,
         [](auto& c) { spawn_particle_type60(c, f(1), kEmitAt, kEmitAt, {}); }, 0, 0, 0},
        {"the typed wrapper without: counted, no draw", 23, Pool::None,
         [](auto& c) { spawn_particle_typed(c, 23); }, 0, 1, 0},
        {"type 2, a full pool: the spawn routine's own draw, a failure", 2, Pool::Full,
         [](auto& c) { spawn_particle_type02(c, {}); }, 1, 1, 1},
        {"type 79 from a moby, a full pool", 79, Pool::Full,
         [](auto& c) { spawn_particle_type79(c, 1, 1, {}, {}); }, 0, 1, 1},
        {"type 79 without particle system", 79, Pool::None,
         [](auto& c) { spawn_particle_type79(c, 1, 1, {}, {}); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case runs on a fresh level with the default seed and a load of zero, so neither
        // counts nor draws carry over between rows.
        const Outcome o = run(c.pool, c.type, c.spawn);
        EXPECT_EQ(o.steps, c.steps) << c.name;
        EXPECT_EQ(o.type_count, c.count) << c.name;
        EXPECT_EQ(o.failed, c.failed) << c.name;
        if (c.type == 13 || c.type == 53) {
            // Types 13 and 53 count in the particle system by one, a taken slot or a failure.
            EXPECT_EQ(o.system_spawned, c.pool == Pool::Free ? 1u : 0u) << c.name;
            EXPECT_EQ(o.system_failed, c.pool == Pool::Full ? 1u : 0u) << c.name;
        }
    }
}

TEST(ParticleDraws, TheType11LoadMirror) {
    // Seeds whose first step has a 15-bit field that is, or is not, a
    // multiple of 3, and whose second step has bit 16 set or clear.
    auto field_mod3 = [](uint32_t s) { return rand_field15(rand_step(s)) % 3 == 0; };
    // Looks at the step after the one that field_mod3 examines, so the two conditions describe
    // consecutive draws from one seed.
    auto bit16_next = [](uint32_t s) { return rand_bit16(rand_step(rand_step(s))); };
    // Zero stands for "not found yet", which is why the search starts at seed 1.
    uint32_t multiple = 0, neither_bit = 0, both = 0;
    for (uint32_t s = 1; multiple == 0 || neither_bit == 0 || both == 0; ++s) {
        // Each variable keeps the first seed of its kind. The tests are chained: neither_bit and
        // both are seeds whose first field isn't a multiple of 3, and they differ only in bit 16
        // of the second step.
        if (field_mod3(s)) multiple = multiple ? multiple : s;
        else if (!bit16_next(s)) neither_bit = neither_bit ? neither_bit : s;
        else both = both ? both : s;
    }
    auto t11 = [](ServicesContext& c) { spawn_particle_type11(c, f(1), f(2), kEmitAt, kEmitAt, {0, 0, 1, 0, 0, 0}); };
    // Here the third word is zero and the other five are not, the reverse of the array above. The
    // absence of draws can therefore only be due to that one word.
    auto t11_e0 = [](ServicesContext& c) { spawn_particle_type11(c, f(1), f(2), kEmitAt, kEmitAt, {5, 5, 0, 5, 5, 5}); };
    struct Case {
        const char* name;
        float load;
        uint32_t seed;
        std::function<void(ServicesContext&)> spawn;
        uint32_t steps;
    };
    // Above 0.85 the first step is taken, and a multiple of 3 ends the sequence there. Otherwise a
    // second step follows. A third needs both the higher load and bit 16 set in the second, so the
    // same seed takes two steps at 0.95 and three at 1.25.
    const Case cases[] = {
        {"load 0.8: no draw", 0.8f, both, t11, 0},
        {"load 0.85 is not above", 0.85f, both, t11, 0},
        {"load 0.95, first field a multiple of 3: one", 0.95f, multiple, t11, 1},
        {"load 0.95: a second draw, never a third", 0.95f, both, t11, 2},
        {"load 1.25, bit 16 clear: two", 1.25f, neither_bit, t11, 2},
        {"load 1.25, bit 16 set: three", 1.25f, both, t11, 3},
        {"e = 0: no mirror", 1.25f, both, t11_e0, 0},
    };
    for (const Case& c : cases) {
        const Outcome o = run(Pool::None, 11, c.spawn, c.seed, f(c.load));
        EXPECT_EQ(o.steps, c.steps) << c.name;
        EXPECT_EQ(o.type_count, 0u) << c.name << ": never counted without a particle system";
        // With the particle system the routine draws the same (its drops
        // under load), from the load pair the wrapper hands it.
        const Outcome with = run(Pool::Free, 11, c.spawn, c.seed, f(c.load));
        EXPECT_EQ(with.steps, c.steps) << c.name;
        // The count is 1 in every row, whatever the load, so the type count can't be used to tell
        // how many draws were made.
        EXPECT_EQ(with.type_count, 1u) << c.name;
    }
}

TEST(ParticleWrappers, CountedOnlyWhenTheSystemsCountersMoved) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    level.rig->particles.type11_moves_counters = false;
    level.rig->particles.type60_moves_counters = false;
    ServicesContext ctx = level.context(1);
    spawn_particle_type11(ctx, f(1), f(2), kEmitAt, kEmitAt, {});
    spawn_particle_type60(ctx, f(1), kEmitAt, kEmitAt, {});
    EXPECT_TRUE(level.game.particle_types.counts.empty());
    level.rig->particles.type60_moves_counters = true;
    // A full pool moves the failure counter instead of the spawn counter. That is movement too, so
    // type 60 is counted once and the failure is entered in the game state as well.
    level.rig->particles.full = true;
    spawn_particle_type60(ctx, f(1), kEmitAt, kEmitAt, {});
    EXPECT_EQ(level.game.particle_types.counts.at(60), 1u);
    EXPECT_EQ(level.game.particle_types.failed, 1u);
}

TEST(ParticleWrappers, WhatThePassesHandOn) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    level.game.load_factor = f(0.5f);
    level.game.load_extra = f(0.75f);
    // The x and y patterns have all exponent bits set, which a host float would read as a NaN.
    // They must reach the system as 0x7f7fffff and 0xff7fffff, while the ordinary z passes
    // unchanged.
    level.hero.position = {Ps2Float{0x7f900000}, Ps2Float{0xff800001}, f(3.0f), ps2::kOne};
    ServicesContext ctx = level.context(1);
    // The two calls differ in one argument, 1 and then 2. The log shows 6 for the first and 0 for
    // the second, although both pass the same final 5.
    spawn_particle_type69(ctx, kEmitAt, kEmitAt, f(1), 1, 5);
    spawn_particle_type69(ctx, kEmitAt, kEmitAt, f(1), 2, 5);
    spawn_particle_type11(ctx, f(1), f(2), kEmitAt, kEmitAt, {});
    // The load pair is checked after the type 11 call, because that is the wrapper that hands it
    // over; the hero point below is in the same way the work of the type 60 call.
    EXPECT_EQ(level.particles->frame_load, (std::array<Ps2Float, 2>{f(0.5f), f(0.75f)}));
    spawn_particle_type60(ctx, f(1), kEmitAt, kEmitAt, {});
    EXPECT_EQ(level.particles->hero_point,
              (std::array<Ps2Float, 3>{Ps2Float{0x7f7fffff}, Ps2Float{0xff7fffff}, f(3.0f)}))
        << "the largest exponent becomes the largest IEEE value of its sign";
    spawn_particle_type74(ctx, 1, {f(1), f(2), f(3), {}, f(2)}, {}, {}, 4);
    spawn_particle_type61(ctx, f(1), {f(1), f(2)}, 1, 0);
    // The exact order matters: types 69, 74 and 61 hand over their data before the slot is taken,
    // whereas types 11 and 60 appear in this log only through the slot request.
    EXPECT_THAT(level.rig->log.calls(),
                ElementsAre("type69(6)", "particle_alloc(69)", "type69(0)", "particle_alloc(69)", "particle_alloc(11)",
                            "particle_alloc(60)", "type74(1)", "particle_alloc(74)", "type61(1)",
                            "particle_alloc(61)"));
    // Six calls, six slots: type 69 twice and types 11, 60, 74 and 61 once each.
    EXPECT_EQ(level.particles->created_count, 6u);
}

TEST(ParticleWrappers, TheType23SlotAndTheType74Request) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    // The pool gives out two slots and then refuses. The typed spawn uses slot 0, the first type
    // 23 call gets slot 1, and the second gets none.
    level.rig->particles.refuse_after = 2;
    ServicesContext ctx = level.context(1);
    spawn_particle_typed(ctx, 23);  // takes slot 0
    EXPECT_EQ(spawn_particle_type23(ctx, {}, kEmitAt, 1, kEmitAt, 2), (std::pair<bool, uint32_t>{true, 1}));
    // The pool size is returned as the slot when there is none. It is one past the last valid
    // index, so a caller must look at the flag before using the number.
    EXPECT_EQ(spawn_particle_type23(ctx, {}, kEmitAt, 1, kEmitAt, 2), (std::pair<bool, uint32_t>{false, kParticlePoolSize}));
    EXPECT_EQ(level.game.particle_types.failed, 1u);
    const Type74Offset offset{f(1), f(2), f(3), f(0), f(4)};
    const Type74Template ramp{{1, 2, 3, 4}, {5, 6, 7, 8}, 9, -10, 11};
    MobyRecord& m = level.table.records[1];
    m.position = {f(-1), f(-2), f(-3), f(-4)};
    // The matrix holds 10 to 25 in order, so each value in the expected frame names the lane it
    // came from. The position's w, -4, must not appear there either.
    for (size_t i = 0; i < 16; ++i) m.matrix[i] = f(float(10 + i));
    // The pool already refuses at this point, yet the request is still recorded with all its data,
    // since it is handed over ahead of the slot request.
    spawn_particle_type74(ctx, 1, offset, {f(5), f(6), f(7)}, ramp, 1);
    ASSERT_EQ(level.rig->particles.type74.size(), 1u);
    const auto& got = level.rig->particles.type74[0];
    EXPECT_EQ(got.slot, 1u);
    EXPECT_EQ(got.offset, offset);
    EXPECT_EQ(got.velocity, (std::array<Ps2Float, 3>{f(5), f(6), f(7)}));
    EXPECT_EQ(got.ramp, ramp);
    EXPECT_EQ(got.flag, 1);
    // The frame: the position, then x, y, z of the three matrix rows (the
    // fourth lanes 13, 17 and 21 and the fourth row left out).
    EXPECT_EQ(got.frame, (std::array<Ps2Float, 12>{f(-1), f(-2), f(-3), f(10), f(11), f(12), f(14), f(15), f(16),
                                                    f(18), f(19), f(20)}));
    // Without a particle system: counted, no slot.
    level.with_providers = false;
    // A new context is built after the providers are switched off, because the earlier one was
    // made with them. The result is the same pair as for a refused slot.
    ServicesContext bare = level.context(1);
    EXPECT_EQ(spawn_particle_type23(bare, {}, kEmitAt, 1, kEmitAt, 2), (std::pair<bool, uint32_t>{false, kParticlePoolSize}));
}

TEST(ParticleWrappers, ATypedSpawnTakesASlotUnfilled) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    // One slot only, so the second of the two equal calls meets a full pool.
    level.rig->particles.refuse_after = 1;
    ServicesContext ctx = level.context(1);
    EXPECT_TRUE(spawn_particle_typed(ctx, 23));
    EXPECT_FALSE(spawn_particle_typed(ctx, 23));
    EXPECT_EQ(level.particles->created_count, 1u);
    EXPECT_EQ(level.particles->pool_full_count, 1u);
    // Both attempts are counted, the refused one as well. The particle system records that refusal
    // in its own counter, whereas a refused type 23 spawn also raises the game state's failure
    // count.
    EXPECT_EQ(level.game.particle_types.counts.at(23), 2u);
    EXPECT_EQ(level.game.particle_types.failed, 0u) << "the typed wrapper counts no failed spawn";
}

TEST(ParticleSpawns, Type13FillsItsRecordInDrawOrder) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    level.game.frame_time_factor = f(2.0f);
    // The texture is found through two tables: entry 13 holds address 104, which less the base 100
    // is index 4, and slot 4 holds 9. The other slots have different values, so a wrong index
    // can't give 9.
    formats::FxTextureSlots slots;
    slots.base = 100;
    slots.addresses.assign(20, 0);
    slots.addresses[13] = 104;
    slots.slots = {1, 2, 3, 4, 9};
    level.particles->texture_table = slots;
    const uint32_t before = level.seed;
    ServicesContext ctx = level.context(1);
    spawn_particle_type13(ctx, f(0.5f), f(1.0f), f(2.0f), 7, 8, kEmitAt, f(3.0f), 0x11223344u);
    ASSERT_EQ(level.rig->particles.fills13.size(), 1u);
    const Type13Fill& fill = level.rig->particles.fills13[0];
    // The test replays the sequence from the same seed, and every call moves s on. The order must
    // stay x, y, z, spin sign, size, because swapping two of them would give each a different
    // random value.
    uint32_t s = before;
    const Ps2Float ox = ps2_rand_signed(s, ps2::kZero, f(0.5f));
    const Ps2Float oy = ps2_rand_signed(s, ps2::kZero, f(0.5f));
    const Ps2Float oz = ps2_rand_signed(s, ps2::kZero, f(0.5f));
    // One whole step is spent on the sign: bit 16 set keeps the given spin of 3, and clear turns
    // it into -3.
    const bool positive_spin = rand_bit16(rand_next(s));
    EXPECT_EQ(fill.size, ps2_rand_float(s, f(1.0f), f(2.0f)));
    // The jitter goes to x, y and z only, and w is taken over from the emitter as it is.
    EXPECT_EQ(fill.position, (Ps2Vec{kEmitAt.x + ox, kEmitAt.y + oy, kEmitAt.z + oz, kEmitAt.w}));
    EXPECT_EQ(fill.spin, positive_spin ? f(3.0f) : f(-3.0f));
    EXPECT_EQ(fill.life, 20);
    EXPECT_EQ(fill.colour, 0x11223344u);
    // The same colour without its top byte: 0x11223344 becomes 0x223344.
    EXPECT_EQ(fill.colour_low, 0x223344u);
    EXPECT_EQ(fill.kind, 72);
    EXPECT_EQ(fill.flags, 0x4400);
    EXPECT_EQ(fill.p, 7u);
    EXPECT_EQ(fill.q, 8u);
    EXPECT_EQ(fill.texture, 9) << "the texture slot of the type's table";
    EXPECT_EQ(level.particles->created_count, 1u);
}

TEST(ParticleSpawns, Type53SpinBytes) {
    struct Case {
        uint32_t mode;
        std::function<uint8_t(uint32_t)> spin;  // from the seed before
    };
    // Mode 0 gives 0 and mode 1 gives 32, both without a draw. Mode 7 stands beside 2 to show that
    // larger modes take the random branch as well. The remainder by 255 gives 0 to 254, so 255
    // can't occur.
    const Case cases[] = {{0, [](uint32_t) { return uint8_t(0); }},
                          {1, [](uint32_t) { return uint8_t(32); }},
                          {2, [](uint32_t s) { return uint8_t(rand_field15(rand_step(s)) % 255); }},
                          {7, [](uint32_t s) { return uint8_t(rand_field15(rand_step(s)) % 255); }}};
    for (const Case& c : cases) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
        // Saved before the spawn, since the expected random byte has to be worked out from the
        // seed that the routine started with.
        const uint32_t before = level.seed;
        ServicesContext ctx = level.context(1);
        const auto [spawned, slot] =
            spawn_particle_type53(ctx, f(1), f(2), f(3), kEmitAt, f(4), 5, c.mode, 6, {f(7), f(8), f(9)});
        EXPECT_TRUE(spawned);
        // The level is new in each case, so the first slot handed out is 0.
        EXPECT_EQ(slot, 0u);
        ASSERT_EQ(level.rig->particles.fills53.size(), 1u);
        const Type53Fill& fill = level.rig->particles.fills53[0];
        EXPECT_EQ(fill.spin, c.spin(before)) << c.mode;
        EXPECT_EQ(fill.velocity, (std::array<Ps2Float, 3>{f(7), f(8), f(9)}));
        EXPECT_EQ(fill.e, 5u);
        EXPECT_EQ(fill.g, 6u);
    }
}

}  // namespace
}  // namespace qz::game
