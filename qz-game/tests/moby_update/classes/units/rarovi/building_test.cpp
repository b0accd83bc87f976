// The level-15 buildings: their placing (and their removal when destroyed
// before with progress byte 16 set), the giant body's gate, the hit flag
// that bursts them, the burst centre of a hit without a point, a direction
// that is not finite, the spread of each kind and the wide kind's wreck, the
// first 64 records only, the destroyed set; and a headless run of scripted
// hits, pinned.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/building.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace bdt_h = creature_host;

constexpr uint64_t kBdtHouse = 1;
constexpr int32_t kBdtBuildingHit = 0x80000;

struct BuildingRig : test::RaroviArena {
    ParticleSystem pool;
    BuildingRig() : RaroviArena(4) {
        ctx.seed = 0x3b5u;
        ctx.particles = &pool;
        creature.particles_succeed = true;
        game().current_level = 15;
        ctx.hero.active_body = 2;
        hero_at(100, 100, 8);
    }
    void house(uint16_t cls, uint8_t state = 1, uint64_t row = kBdtHouse, float x = 120, float y = 120) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = state;
        m.scale = bdt_h::w(1.5f);
        m.spawn_id = static_cast<int16_t>(30 + row);
        m.pvars.clear();
        place(row, x, y, 8);
    }
    // A hit on the house from the hero with the flags, at the point along
    // the direction.
    void hit(uint64_t row, int32_t flags, const Ps2Vec& point, const Ps2Vec& direction) {
        DamageRecord& r = game().damage_table.records[game().damage_table.head];
        r = {};
        r.source_kind = 1;
        r.target = row;
        r.hit_kind = flags;
        r.hit_point = point;
        r.direction = direction;
        r.strength = bdt_h::w(20.0f);
        moby(row).damage_slot = game().damage_table.head;
        game().damage_table.head = static_cast<uint8_t>((game().damage_table.head + 1) % 64);
    }
    void run(uint64_t row = kBdtHouse) {
        ++ctx.frame;
        if (moby(row).class_id == kRaroviBuildingLong) rarovi_building_154_update(ctx, row);
        else rarovi_building_update(ctx, row);
    }
    uint64_t of_class(uint16_t cls) {
        uint64_t n = 0;
        for (const MobyRecord& m : ctx.table.records) n += m.class_id == cls && m.state < 128;
        return n;
    }
};

TEST(RaroviBuilding, PlacedOnItsFirstTickAndRemovedWhenDestroyedBefore) {
    struct Case {
        const char* name;
        uint16_t cls;
        bool destroyed, progress;
        float want_scale;
        bool removed;
    };
    const Case cases[] = {
        {"the plain kind doubles its size", kRaroviBuildingPlain, false, false, 3.0f, false},
        {"the wide kind too", kRaroviBuildingWide, false, true, 3.0f, false},
        {"the long kind keeps its size", kRaroviBuildingLong, false, true, 1.5f, false},
        {"destroyed before, progress byte 16 set", kRaroviBuildingPlain, true, true, 3.0f, true},
        {"destroyed before, progress byte 16 clear", kRaroviBuildingPlain, true, false, 3.0f, false},
    };
    for (const Case& c : cases) {
        BuildingRig r;
        r.ctx.hero.active_body = 0;  // placing does not wait for the giant body
        r.house(c.cls, 0);
        if (c.destroyed) r.game().destroyed_ids.insert({15, r.moby(kBdtHouse).spawn_id});
        r.game().level_bytes.assign(128, 0);
        if (c.progress) r.game().level_bytes[16] = 1;
        r.run();
        EXPECT_EQ(r.gone(kBdtHouse), c.removed) << c.name;
        const MobyRecord& m = r.moby(kBdtHouse);
        if (!c.removed) {
            EXPECT_EQ(m.state, 1) << c.name;
            EXPECT_EQ(m.activation_distance, 255) << c.name;
            EXPECT_EQ(m.spawn_mark, 128) << c.name;
            EXPECT_FLOAT_EQ(m.scale.to_host(), c.want_scale) << c.name;
        }
    }
}

TEST(RaroviBuilding, OnlyAFlaggedHitInTheGiantBodyBurstsIt) {
    struct Case {
        const char* name;
        uint8_t body;
        int32_t flags;
        bool bursts, slot_cleared;
    };
    const Case cases[] = {
        {"flagged, in the giant body", 2, kBdtBuildingHit, true, true},
        {"flagged among others", 2, 0x8B0000, true, true},
        {"without the building bit", 2, 0x770000, false, true},
        {"flagged, but the hero in another body", 1, kBdtBuildingHit, false, false},
        {"flagged, no body", 0, kBdtBuildingHit, false, false},
    };
    for (const Case& c : cases) {
        BuildingRig r;
        r.ctx.hero.active_body = c.body;
        r.house(kRaroviBuildingPlain);
        r.hit(kBdtHouse, c.flags, bdt_h::point(120, 118, 10, 1), bdt_h::point(0, 1, 0, 0));
        const uint8_t slot = r.moby(kBdtHouse).damage_slot;
        r.run();
        EXPECT_EQ(r.gone(kBdtHouse), c.bursts) << c.name;
        EXPECT_EQ(r.moby(kBdtHouse).damage_slot, c.slot_cleared ? 255 : slot) << c.name;
        EXPECT_EQ(r.creature.type16.size(), c.bursts ? 20u : 0u) << c.name;
        if (c.bursts) {
            EXPECT_EQ(r.game().destroyed_ids.count({15, r.moby(kBdtHouse).spawn_id}), 1u) << c.name;
        }
    }
}

TEST(RaroviBuilding, OnlyTheFirstSixtyFourRecordsAreSearched) {
    BuildingRig r;
    r.house(kRaroviBuildingPlain);
    // Every record names another moby: nothing is found.
    for (int i = 0; i < 64; ++i) r.hit(2, kBdtBuildingHit, bdt_h::point(1, 1, 1, 1), bdt_h::point(1, 0, 0, 0));
    r.run();
    EXPECT_FALSE(r.gone(kBdtHouse));
    // One of them for the house, the last of the 64: found.
    r.game().damage_table.records[63].target = kBdtHouse;
    r.run();
    EXPECT_TRUE(r.gone(kBdtHouse));
}

TEST(RaroviBuilding, TheSmokeRisesTowardTheBurstCentre) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Ps2Vec point, direction;
        int axis;  // the velocity lane that is positive for every puff
    };
    const Case cases[] = {
        // No point: the centre 6 units over the foot, above every puff.
        {"a hit without a point", {}, {}, 2},
        {"a point far along +x", bdt_h::point(150, 120, 8, 1), {}, 0},
        // An infinite lane becomes the largest float, whose square length
        // overflows: no push along it, but no lane that is not a number.
        {"an infinite direction", {}, bdt_h::point(inf, 0, 0, 0), 2},
        {"a direction along -y beside a point along +y", bdt_h::point(120, 200, 8, 1), bdt_h::point(0, -1, 0, 0), -1},
    };
    for (const Case& c : cases) {
        BuildingRig r;
        r.house(kRaroviBuildingPlain);
        r.hit(kBdtHouse, kBdtBuildingHit, c.point, c.direction);
        r.run();
        ASSERT_EQ(r.creature.type16.size(), 20u) << c.name;
        for (const Type16Request& q : r.creature.type16) {
            const float vx = Ps2Float::from_bits(q.words[4]).to_host();
            const float vy = Ps2Float::from_bits(q.words[5]).to_host();
            const float vz = Ps2Float::from_bits(q.words[6]).to_host();
            EXPECT_TRUE(std::isfinite(vx) && std::isfinite(vy) && std::isfinite(vz)) << c.name;
            const float lane = c.axis == 0 ? vx : c.axis == 2 ? vz : -vy;
            // (Toward +y by 1/12 against -y by 1/6: net -y.)
            EXPECT_GT(lane, 0.0f) << c.name;
            EXPECT_EQ(q.words[11], 180u) << c.name;
            EXPECT_LT(q.words[12], 3u) << c.name;
        }
    }
}

TEST(RaroviBuilding, EachKindSpreadsItsSmokeAndTheWideOneThrowsAWreck) {
    struct Case {
        uint16_t cls;
        float max_x, max_y;  // the farthest a puff starts from the foot along x and y
        float min_far;       // some puff starts at least this far (flat)
        uint64_t wrecks;
    };
    const Case cases[] = {
        {kRaroviBuildingPlain, 1.5f, 1.5f, 0.75f, 0},
        {kRaroviBuildingWide, 4.5f, 4.5f, 2.0f, 1},
        {kRaroviBuildingLong, 3.0f, 3.0f, 1.6f, 0},
    };
    for (const Case& c : cases) {
        BuildingRig r;
        r.house(c.cls);
        r.hit(kBdtHouse, kBdtBuildingHit, {}, {});
        r.run();
        ASSERT_EQ(r.creature.type16.size(), 20u) << c.cls;
        float far = 0.0f;
        for (const Type16Request& q : r.creature.type16) {
            const float dx = Ps2Float::from_bits(q.words[0]).to_host() - 120.0f;
            const float dy = Ps2Float::from_bits(q.words[1]).to_host() - 120.0f;
            const float dz = Ps2Float::from_bits(q.words[2]).to_host() - 8.0f;
            EXPECT_LE(std::fabs(dx), c.max_x + 1e-4f) << c.cls;
            EXPECT_LE(std::fabs(dy), c.max_y + 1e-4f) << c.cls;
            EXPECT_GE(dz, 1.0f) << c.cls;
            EXPECT_LT(dz, 5.5f) << c.cls;
            far = std::max(far, std::sqrt(dx * dx + dy * dy));
        }
        EXPECT_GE(far, c.min_far) << c.cls;
        EXPECT_EQ(r.of_class(201), c.wrecks) << c.cls;
        EXPECT_EQ(r.of_class(200) + r.of_class(205) + r.of_class(206) + r.of_class(210), 25u) << c.cls;
    }
}

TEST(RaroviBuilding, ItsSmokeSettlesHalfAUnitBelowItsFoot) {
    BuildingRig r;
    // The game's own particle spawns, into the pool.
    static_cast<test::CreatureRig&>(r).run.routines.creature = nullptr;
    r.house(kRaroviBuildingPlain);
    r.hit(kBdtHouse, kBdtBuildingHit, {}, {});
    r.run();
    int smoke = 0;
    for (int32_t k = 0; k <= r.pool.highest_used; ++k) {
        const Particle& p = r.pool.particles[static_cast<size_t>(k)];
        if (p.type() != 16) continue;
        ++smoke;
        EXPECT_FLOAT_EQ(p.f32(44).to_host(), 7.5f) << k;
    }
    EXPECT_EQ(smoke, 20);
}

// The wide kind's wreck starts 10 over the foot and flies along twice the
// hit's sixth-unit direction plus a twelfth toward the burst centre and the
// lift, times its speed draw; it spins at 0.35 of the spawn's angles.
TEST(RaroviBuilding, TheWideKindsWreckFliesUpFromItsTopAndSpinsSlower) {
    BuildingRig r;
    r.house(kRaroviBuildingWide);
    const float foot_w = bdt_h::f(r.moby(kBdtHouse).position.w);
    // A direction 7 long; the centre straight over the wreck's start.
    r.hit(kBdtHouse, kBdtBuildingHit, bdt_h::point(120, 120, 8 + 16, 1), bdt_h::point(2, 3, 6, 0));
    uint32_t seed = r.ctx.seed;
    r.run();
    uint64_t wreck = 0;
    for (uint64_t k = 0; k < r.ctx.table.size(); ++k) {
        if (r.moby(k).class_id == 201 && r.moby(k).state < 128) wreck = k;
    }
    ASSERT_NE(wreck, 0u);
    // The 25 pieces with their spawns come first.
    for (int k = 0; k < 25 * 13; ++k) (void)rand_next(seed);
    const float s = ps2_rand_float(seed, bdt_h::w(0.75f), bdt_h::w(1.25f)).to_host();
    const uint32_t life = ((rand_next(seed) >> 16) & 0x7FFF) % 41 + 60;
    const MobyRecord& m = r.moby(wreck);
    EXPECT_FLOAT_EQ(bdt_h::f(m.position.z), 18.0f);
    const float want[3] = {s * (2.0f * 2.0f / 42.0f), s * (2.0f * 3.0f / 42.0f),
                           s * (2.0f * 6.0f / 42.0f + 1.0f / 12.0f + 0.05f)};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(bdt_h::pvar_f32(r.ctx.table, wreck, 4 * static_cast<uint64_t>(k)), want[k], 1e-6f) << k;
    }
    EXPECT_FLOAT_EQ(bdt_h::pvar_f32(r.ctx.table, wreck, 12), s * (1.0f - foot_w));
    EXPECT_EQ(pvar_read_u32(r.ctx.table, wreck, 40), life);
    const float pi = 3.1415927f;
    const float spins[3] = {ps2_rand_float(seed, bdt_h::w(-pi), bdt_h::w(pi)).to_host(),
                            ps2_rand_float(seed, bdt_h::w(-pi), bdt_h::w(pi)).to_host(),
                            ps2_rand_float(seed, bdt_h::w(-pi), bdt_h::w(pi)).to_host()};
    EXPECT_FLOAT_EQ(bdt_h::f(m.rotation.x), spins[0] * 0.35f);
    EXPECT_FLOAT_EQ(bdt_h::f(m.rotation.y), spins[1] * 0.35f);
    EXPECT_FLOAT_EQ(bdt_h::f(m.rotation.z), spins[2] * 0.35f);
    EXPECT_EQ(bdt_h::f(m.rotation.w), 0.0f);
}

// The burst's draws, counted apart from the explosion's. Each piece draws
// its start (spread, angle and height: 3; the long kind's two angles, two
// offsets and height: 5), its speed, class, size, lifetime and gravity; the
// wide kind's wreck its speed and lifetime; each puff its start, speed, two
// colours, size and variant. A piece that finds room adds the spawn's own
// five (three angles, the spin and its sign), and every puff the particle
// spawn's own step. The explosion's draws are
// learnt by running it alone from the seed it meets inside the burst.
TEST(RaroviBuilding, TheBurstDrawsItsCountPerPieceAndPuff) {
    struct Case {
        const char* name;
        uint16_t cls;
        bool room;
        uint32_t before_blast, after_blast;  // the building's own draws around the explosion
    };
    const Case cases[] = {
        {"plain, no room", kRaroviBuildingPlain, false, 25 * 8, 20 * (8 + 1)},
        {"wide, no room", kRaroviBuildingWide, false, 25 * 8 + 2, 20 * (8 + 1)},
        {"long, no room", kRaroviBuildingLong, false, 25 * 10, 20 * (10 + 1)},
        {"plain, room", kRaroviBuildingPlain, true, 25 * (8 + 5), 20 * (8 + 1)},
        {"wide, room", kRaroviBuildingWide, true, 25 * (8 + 5) + 2 + 5, 20 * (8 + 1)},
        {"long, room", kRaroviBuildingLong, true, 25 * (10 + 5), 20 * (10 + 1)},
    };
    const ExplosionRecord blast{0.0f, 0.0f, 10.0f, 5.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 1, 0, 1};
    const Ps2Vec at = bdt_h::point(120, 118, 10, 1);
    const auto rig = [](BuildingRig& r, uint16_t cls, bool room) {
        r.house(cls);
        if (!room) {
            for (MobyRecord& m : r.ctx.table.records) {
                if (m.state == moby_state::kRemoved || m.state == moby_state::kFree) m.state = 1;
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildingRig r;
        rig(r, c.cls, c.room);
        r.hit(kBdtHouse, kBdtBuildingHit, at, bdt_h::point(0, 1, 0, 0));
        const uint32_t start = r.ctx.seed;
        r.run();
        ASSERT_TRUE(r.gone(kBdtHouse));
        // The explosion alone, in a twin rig, from the seed the burst hands it.
        BuildingRig alone;
        rig(alone, c.cls, c.room);
        alone.ctx.seed = start;
        for (uint32_t k = 0; k < c.before_blast; ++k) (void)rand_next(alone.ctx.seed);
        const uint32_t blast_from = alone.ctx.seed;
        explode_at(alone.ctx, blast, kBdtHouse, at, 0);
        const uint32_t blast_steps = test::lcg_steps(blast_from, alone.ctx.seed);
        EXPECT_GT(blast_steps, 0u);
        EXPECT_EQ(test::lcg_steps(start, r.ctx.seed), c.before_blast + blast_steps + c.after_blast);
    }
    // No burst, no draw: a standing building out of the giant body, a hit
    // without the flag, and the placing tick.
    struct Quiet {
        const char* name;
        uint8_t body, state;
        int32_t flags;
    };
    const Quiet quiet[] = {
        {"out of the giant body", 1, 1, kBdtBuildingHit},
        {"a hit without the flag", 2, 1, 0x770000},
        {"placed", 2, 0, 0},
    };
    for (const Quiet& q : quiet) {
        SCOPED_TRACE(q.name);
        BuildingRig r;
        r.ctx.hero.active_body = q.body;
        r.house(kRaroviBuildingLong, q.state);
        if (q.flags != 0) r.hit(kBdtHouse, q.flags, at, bdt_h::point(0, 1, 0, 0));
        const uint32_t start = r.ctx.seed;
        r.run();
        EXPECT_EQ(r.ctx.seed, start);
    }
}

// ---- Headless ---------------------------------------------------------------

// Five buildings of the three kinds; the hero goes in and out of the giant
// body, and every 40 ticks one building takes a flagged hit (every third a
// hit without the flag); the debris and smoke of earlier bursts stay;
// 600 ticks.
struct BuildingRun {
    BuildingRig r;
    BuildingRun() {
        const uint16_t kinds[] = {kRaroviBuildingPlain, kRaroviBuildingWide, kRaroviBuildingLong,
                                  kRaroviBuildingPlain, kRaroviBuildingLong};
        for (uint64_t k = 0; k < 5; ++k) r.house(kinds[k], 0, 1 + k, 105 + 8 * static_cast<float>(k), 120);
        r.game().level_bytes.assign(128, 0);
    }
    void tick(uint64_t t) {
        r.ctx.frame = t;
        r.ctx.hero.active_body = (t / 100) % 3 == 1 ? 0 : 2;
        if (t % 40 == 20) {
            const uint64_t row = 1 + (t / 40) % 5;
            const float a = 0.1f * static_cast<float>(t);
            r.hit(row, (t / 40) % 3 == 2 ? 0x30000 : 0x8B0000,
                  t % 80 == 20 ? Ps2Vec{} : bdt_h::point(110 + 4 * std::cos(a), 118, 9, 1),
                  bdt_h::point(std::cos(a), std::sin(a), 0.2f, 0));
        }
        for (uint64_t row = 1; row <= 5; ++row) {
            const MobyRecord& m = r.ctx.table[row];
            if (m.state >= 128) continue;
            if (m.class_id == kRaroviBuildingLong) rarovi_building_154_update(r.ctx, row);
            else if (m.class_id == kRaroviBuildingPlain || m.class_id == kRaroviBuildingWide)
                rarovi_building_update(r.ctx, row);
        }
    }
};

void bdt_digest(Digest& d, const std::unique_ptr<BuildingRun>& run) {
    for (const MobyRecord& m : run->r.ctx.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.scale, m.damage_slot, m.pvars);
    d.add(static_cast<uint64_t>(run->r.creature.type16.size()));
    for (const Type16Request& q : run->r.creature.type16) d.add(q.words);
    for (const auto& [level, id] : run->r.game().destroyed_ids) d.add(level, id);
    d.add(run->r.ctx.seed);
}

const test::GoldenDigests kBdtGoldens[] = {
    {"RaroviBuildings", 600, 0x8036c2c66828579e,
     {0x1c4ea2d7daa73642, 0x5033475d781a5bf5, 0x83145c4931c64f3b, 0xbb3e8af30281d590, 0xf5c56e00893754be,
      0xddb3f26bfba74e40, 0xbb18388d239c1344, 0x0ddc6edcad210a40, 0x7ceca3fb12168bc7, 0x93c3ff4f53130f7d,
      0x0f68b8715283a389}},
};

TEST(RaroviBuildingHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BuildingRun>(); };
    const auto tick = [](std::unique_ptr<BuildingRun>& run, uint64_t t) { run->tick(t); };
    const auto digests = test::run_headless(build, tick, bdt_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, bdt_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBdtGoldens, "RaroviBuildings", digests));
    // Building 4's flagged hit at tick 140 came while the hero was out of
    // the giant body: it stands, and the record it left in the damage table
    // bursts it when the hero is back in the body (tick 200).
    BuildingRun run;
    for (uint64_t t = 0; t < 200; ++t) run.tick(t);
    EXPECT_FALSE(run.r.gone(4));
    run.tick(200);
    EXPECT_TRUE(run.r.gone(4));
    for (uint64_t t = 201; t < 600; ++t) run.tick(t);
    EXPECT_EQ(run.r.game().destroyed_ids.size(), 5u);
}

}  // namespace
}  // namespace qz::game
