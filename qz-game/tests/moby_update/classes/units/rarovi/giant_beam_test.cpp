// The giant body's head beam: the sparks the charge draws in ((n / 30)^2 x
// 10 of them), the colour word's alpha ramp (one a tick to 37, full from the
// 50th tick, 37 again from a full one without its companions), the release
// along the hero's heading, the 60-tick flight that ends on the 61st or when
// the hero leaves the giant body, the box exit before the hit, the hit
// radius from 3 units, the spark's draws (with the pool full none), and a
// headless run of charges and flights, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_beam.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace gbt_p = giant_beam_pvar;
namespace gbt_g = giant_beam_global;
namespace gbt_h = creature_host;

constexpr uint64_t kGbtBall = 1, kGbtBody = 2, kGbtStander = 3;

struct GiantBeamRig : test::RaroviArena {
    ParticleSystem pool;
    GiantBeamRig() : RaroviArena(6) {
        ctx.seed = 0x7e21u;
        ctx.particles = &pool;
        game().current_level = 15;
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        hero_at(100, 100, 8);
        ctx.hero.active_body = 2;
        ctx.hero.body_moby = kGbtBody;
        ctx.hero.rotation.z = gbt_h::w(0.0f);
        moby(kGbtBody).class_id = 419;
        moby(kGbtBody).state = 0;
        place(kGbtBody, 100, 100, 8);
        MobyRecord& b = moby(kGbtBall);
        b.class_id = kGiantBeamClass;
        b.state = 0;
        place(kGbtBall, 100, 100, 14);
        b.pvars.assign(gbt_p::kBlock, 0);
        pvar_write_u16(ctx.table, kGbtBall, gbt_p::kLight, 0xFFFF);
        game().console_globals[gbt_g::kBall] = kGbtBall + 1;
    }
    void charging(uint32_t count) {
        pvar_write_u32(ctx.table, kGbtBall, gbt_p::kCharge, count);
        pvar_write_u16(ctx.table, kGbtBall, gbt_p::kCharging, 1);
    }
    void tick() {
        ++ctx.frame;
        giant_beam_update(ctx, kGbtBall);
    }
    uint64_t count(uint8_t type) {
        const auto it = game().particle_types.counts.find(type);
        return it == game().particle_types.counts.end() ? 0 : it->second;
    }
    uint32_t global(uint32_t address) { return game().console_globals[address]; }
};

TEST(GiantBeam, TheChargeDrawsInMoreSparksAsItGrows) {
    struct Case {
        uint32_t n;  // the charge tick
        uint64_t sparks;
    };
    const Case cases[] = {{1, 0}, {9, 0}, {10, 1}, {17, 3}, {29, 9}, {30, 10}, {45, 10}};
    for (const Case& c : cases) {
        GiantBeamRig r;
        r.charging(c.n - 1);
        r.tick();
        EXPECT_EQ(r.count(31), c.sparks) << c.n;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kGbtBall, gbt_p::kCharge), c.n) << c.n;
        EXPECT_EQ(r.moby(kGbtBall).state, 0) << c.n;
        // The charge word is taken each tick.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kGbtBall, gbt_p::kCharging), 0) << c.n;
    }
}

TEST(GiantBeam, TheColourWordsAlphaRampsToThirtySevenThenFull) {
    GiantBeamRig r;
    std::vector<uint32_t> alpha;
    for (int n = 1; n <= 55; ++n) {
        pvar_write_u16(r.ctx.table, kGbtBall, gbt_p::kCharging, 1);
        r.tick();
        alpha.push_back(r.global(gbt_g::kColour) >> 24);
        EXPECT_EQ(r.global(gbt_g::kColour) & 0xFFFFFFu, 0xFFFF00u) << n;
    }
    const std::pair<int, uint32_t> want[] = {{1, 1}, {2, 2}, {10, 10}, {36, 36}, {37, 37}, {38, 37}, {49, 37},
                                             {50, 255}, {55, 255}};
    for (const auto& [n, a] : want) EXPECT_EQ(alpha[n - 1], a) << n;
    EXPECT_EQ(r.global(gbt_g::kCharged), 1u);
    EXPECT_EQ(r.global(gbt_g::kLowA), 66u);
    EXPECT_EQ(r.global(gbt_g::kLowB), 31u);
    // A full alpha met without its companions words falls back to 37.
    GiantBeamRig again;
    again.charging(5);
    again.game().console_globals[gbt_g::kColour] = 0xFFFFFF00u;
    again.tick();
    EXPECT_EQ(again.global(gbt_g::kColour) >> 24, 37u);
}

TEST(GiantBeam, TheChargeKeepsAFlickeringLight) {
    GiantBeamRig r;
    r.ctx.frame = 3;  // the next tick's frame has its two low bits clear
    r.charging(20);
    r.tick();
    const int16_t light = static_cast<int16_t>(pvar_read_u16(r.ctx.table, kGbtBall, gbt_p::kLight));
    ASSERT_GE(light, 0);
    const LightSlot& slot = r.game().light_slots.slots[static_cast<size_t>(light)];
    EXPECT_EQ(slot.state, 1);
    EXPECT_FLOAT_EQ(slot.sphere[3].to_host(), 21.0f * 7.0f / 50.0f);
    EXPECT_FLOAT_EQ(slot.sphere[2].to_host(), 14.0f);
    // On other frames no slot is taken.
    GiantBeamRig odd;
    odd.ctx.frame = 4;
    odd.charging(20);
    odd.tick();
    EXPECT_EQ(pvar_read_u16(odd.ctx.table, kGbtBall, gbt_p::kLight), 0xFFFF);
}

TEST(GiantBeam, WithEveryLightTakenTheChargeTriesAgainLater) {
    GiantBeamRig r;
    for (LightSlot& s : r.game().light_slots.slots) s.state = 1;
    r.ctx.frame = 3;
    r.charging(20);
    r.tick();
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kGbtBall, gbt_p::kLight), 0xFFFF);
    // A slot free again: the next frame with its two low bits clear takes it.
    r.game().light_slots.slots[5].state = 0;
    r.ctx.frame = 7;
    pvar_write_u16(r.ctx.table, kGbtBall, gbt_p::kCharging, 1);
    r.tick();
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kGbtBall, gbt_p::kLight), 5);
    EXPECT_EQ(r.game().light_slots.slots[5].state, 1);
}

TEST(GiantBeam, TheLightLoadValueNotTheEffectLoadRefusesTheLight) {
    struct Case {
        float effect_load, light_load;
        bool taken;
    };
    for (const Case c : {Case{0.0f, 0.0f, true}, Case{0.95f, 0.0f, true}, Case{0.0f, 0.9f, false}}) {
        SCOPED_TRACE(c.light_load);
        GiantBeamRig r;
        r.game().load_factor = Ps2Float::from_bits(std::bit_cast<uint32_t>(c.effect_load));
        r.game().load_extra = Ps2Float::from_bits(std::bit_cast<uint32_t>(c.light_load));
        r.ctx.frame = 3;
        r.charging(20);
        r.tick();
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kGbtBall, gbt_p::kLight) != 0xFFFF, c.taken);
    }
}

TEST(GiantBeam, FliesSixtyTicksAlongTheHerosHeading) {
    struct Case {
        const char* name;
        float heading;
        int body_after;  // the tick of the flight after which the hero leaves the body (0: never)
        int want_ticks;  // flight ticks before the end
    };
    const Case cases[] = {
        {"the whole flight", 0.0f, 0, 60},
        {"heading across", 1.5707964f, 0, 60},
        {"the hero leaves the giant body", 0.0f, 10, 10},
    };
    for (const Case& c : cases) {
        GiantBeamRig r;
        r.ctx.hero.rotation.z = gbt_h::w(c.heading);
        r.tick();  // no charge: released
        ASSERT_EQ(r.moby(kGbtBall).state, 1) << c.name;
        EXPECT_EQ(r.global(gbt_g::kCharged), 0u) << c.name;
        EXPECT_NEAR(gbt_h::pvar_f32(r.ctx.table, kGbtBall, gbt_p::kVelocity), std::cos(c.heading) * 40.0f / 60.0f,
                    1e-6f)
            << c.name;
        int ticks = 0;
        while (!r.gone(kGbtBall) && ticks < 100) {
            if (c.body_after != 0 && ticks == c.body_after) r.ctx.hero.active_body = 0;
            r.tick();
            if (!r.gone(kGbtBall)) ++ticks;
        }
        EXPECT_EQ(ticks, c.want_ticks) << c.name;
        EXPECT_EQ(r.global(gbt_g::kBall), 0u) << c.name;
        if (c.body_after == 0) {
            EXPECT_NEAR(r.moby(kGbtBall).position.x.to_host(), 100.0f + 60 * std::cos(c.heading) * 40.0f / 60.0f, 1e-3f)
                << c.name;
        }
    }
}

TEST(GiantBeam, LeavingTheBoxEndsTheFlightBeforeItsHit) {
    struct Case {
        const char* name;
        float x, y;
        float heading;
        bool ends;
    };
    // At 2/3 of a unit a tick; what ends the flight leaves the glow, the
    // smoke and the sparks of that tick unmade.
    const Case cases[] = {
        {"stays inside, low x", 2.7f, 100, 3.1415927f, false},
        {"below 2 in x", 2.6f, 100, 3.1415927f, true},
        {"stays inside, high y", 100, 1020.3f, 1.5707964f, false},
        {"above 1021 in y", 100, 1020.4f, 1.5707964f, true},
    };
    for (const Case& c : cases) {
        GiantBeamRig r;
        r.ctx.hero.rotation.z = gbt_h::w(c.heading);
        r.place(kGbtBall, c.x, c.y, 14);
        r.tick();
        r.tick();
        EXPECT_EQ(r.gone(kGbtBall), c.ends) << c.name;
        EXPECT_EQ(r.count(26), c.ends ? 0u : 1u) << c.name;
        EXPECT_EQ(r.count(69), c.ends ? 0u : 20u) << c.name;
    }
}

TEST(GiantBeam, TheHitRadiusGrowsFromThreeUnits) {
    struct Case {
        float off;  // the stander's distance from the ball's path
        bool hit_first;
    };
    const Case cases[] = {{3.3f, true}, {3.7f, false}};
    for (const Case& c : cases) {
        GiantBeamRig r;
        r.moby(kGbtStander).class_id = 60;
        r.place(kGbtStander, 100.6666667f, 100 + c.off, 14);
        r.solid(kGbtStander, 0.5f);
        r.tick();  // released
        r.tick();  // the first flight tick: radius 3
        EXPECT_EQ(damage_current_entry(r.ctx.table, r.game().damage_table, kGbtStander).has_value(), c.hit_first)
            << c.off;
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kGbtStander);
        if (e) {
            EXPECT_EQ(r.game().damage_table.records[*e].source, kGbtBall);
        }
    }
}

TEST(GiantBeam, ASparksDrawsAreTakenOnlyWhenItIsMadeOrWithoutAPool) {
    struct Case {
        const char* name;
        bool pool, full;
        uint32_t steps;
        bool made;
        uint64_t failed;
    };
    const Case cases[] = {
        {"no particle system: its draws in its place", false, false, 3, false, 0},
        {"a free pool", true, false, 3, true, 0},
        {"a full pool: no draws", true, true, 0, false, 1},
    };
    for (const Case& c : cases) {
        GiantBeamRig r;
        if (!c.pool) r.ctx.particles = nullptr;
        if (c.full) r.pool.first_free = 2048;
        const uint32_t before = r.ctx.seed;
        const std::optional<uint32_t> made = giant_beam_spark(r.ctx, r.moby(kGbtBall).position, {}, kGbtBall);
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), c.steps) << c.name;
        EXPECT_EQ(made.has_value(), c.made) << c.name;
        EXPECT_EQ(r.count(69), 1u) << c.name;
        EXPECT_EQ(r.game().particle_types.failed, c.failed) << c.name;
    }
    // In flight, a full pool skips the eight trail sparks' size draws and the
    // core sparks' draws with the sparks' own.
    GiantBeamRig free_pool, full_pool;
    full_pool.pool.first_free = 2048;
    for (GiantBeamRig* r : {&free_pool, &full_pool}) r->tick();
    const uint32_t a = free_pool.ctx.seed, b = full_pool.ctx.seed;
    free_pool.tick();
    full_pool.tick();
    EXPECT_GT(test::lcg_steps(a, free_pool.ctx.seed), test::lcg_steps(b, full_pool.ctx.seed) + 8 * 4 + 12 * 3);
}

// ---- Headless ---------------------------------------------------------------

// The body charges its beam for 70 ticks of every 150 (the ball held at its
// head as it turns), then lets it fly; standers about take the hits; 600
// ticks.
struct GiantBeamRun {
    GiantBeamRig r;
    GiantBeamRun() {
        r.ctx.hero.rotation.z = gbt_h::w(0.3f);
        r.moby(kGbtStander).class_id = 60;
        r.place(kGbtStander, 115, 106, 14);
        r.solid(kGbtStander, 0.5f);
        r.moby(kGbtBall).state = moby_state::kFree;
        r.game().console_globals[gbt_g::kBall] = 0;
    }
    void tick(uint64_t t) {
        r.ctx.frame = t;
        const float heading = 0.3f + 0.002f * static_cast<float>(t % 150);
        r.ctx.hero.rotation.z = gbt_h::w(heading);
        // The balls of this tick's update order: one spawned by this tick's
        // request first runs on the next.
        std::vector<uint64_t> balls;
        for (uint64_t row = 0; row < r.ctx.table.size(); ++row) {
            const MobyRecord& m = r.ctx.table[row];
            if (m.class_id == kGiantBeamClass && m.state < 128) balls.push_back(row);
        }
        if (t % 150 < 70) {
            const auto w = [](float v) { return gbt_h::w(v); };
            BodyNeighboursStandIn none;
            giant_requests_apply(r.ctx, kGbtBody, {GiantBeamAimRequest{{w(100), w(100), w(14)}}}, w(0.016666668f),
                                 none);
        }
        for (const uint64_t row : balls)
            if (r.ctx.table[row].class_id == kGiantBeamClass && r.ctx.table[row].state < 128)
                giant_beam_update(r.ctx, row);
        r.moby(kGbtStander).damage_slot = 255;
    }
};

void gbt_digest(Digest& d, const std::unique_ptr<GiantBeamRun>& run) {
    for (const MobyRecord& m : run->r.ctx.table.records) d.add(m.state, m.class_id, m.position, m.pvars);
    const GameState& g = run->r.game();
    for (const auto& [address, value] : g.console_globals) d.add(address, value);
    for (const LightSlot& s : g.light_slots.slots) d.add(s.state, s.colour, s.sphere);
    d.add(g.damage_table.head, g.particle_types.failed);
    for (const auto& [type, n] : g.particle_types.counts) d.add(type, n);
    // The particles the ball made, as they were made.
    const ParticleSystem& pool = run->r.pool;
    for (int32_t k = 0; k <= pool.highest_used; ++k) d.add(pool.particles[static_cast<size_t>(k)].bytes);
    // And the glow and smoke requests handed to the particle routines.
    for (const auto& g5 : run->r.run.particles.type05) d.add(g5.size_a, g5.size_b, g5.position, g5.colour, g5.frames);
    for (const ParticleWords& w : run->r.run.particles.type15) d.add(w);
    d.add(run->r.ctx.seed);
}

const test::GoldenDigests kGbtGoldens[] = {
    {"GiantBeams", 600, 0xf8940ba3cfbed56c,
     {0xd66dfee4936abb5d, 0x8047aa28d093ee80, 0x892b4013545fabd8, 0xf55a2e39e6819feb, 0xcd476bf2831d4e71,
      0x4ebf4671e7106c36, 0xa27bd9523286153b, 0x459464932b8e98d0, 0xcab064559ceafbe4, 0x3cc402b0982bb0ac,
      0x6ddde36a8dd3ef79}},
};

TEST(GiantBeamHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GiantBeamRun>(); };
    const auto tick = [](std::unique_ptr<GiantBeamRun>& run, uint64_t t) { run->tick(t); };
    const auto digests = test::run_headless(build, tick, gbt_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, gbt_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGbtGoldens, "GiantBeams", digests));
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // Four charges, each let fly: the release tick and 60 of flight.
    GiantBeamRun run;
    uint64_t flying = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        for (const MobyRecord& m : run.r.ctx.table.records) flying += m.class_id == kGiantBeamClass && m.state == 1;
    }
    EXPECT_EQ(flying, 4u * 61u);
    EXPECT_GT(run.r.count(31), 0u);
    EXPECT_NE(run.r.game().damage_table.head, 0);
}

}  // namespace
}  // namespace qz::game
