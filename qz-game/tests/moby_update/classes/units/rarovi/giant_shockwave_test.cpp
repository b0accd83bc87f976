// The giant body's shockwave: the ring's radius grows by its growth word
// whatever the class's base scale, its fade from the first tick, the hits on
// what stands inside on the hero's behalf (never the hero's moby, nor moby 0
// when the hero is absent), its end after 25 ticks with a hit on the last;
// and a headless run of the body's shockwave requests, pinned.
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
#include "qz-game/src/moby_update/classes/units/rarovi/giant_shockwave.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace gsw_h = creature_host;

constexpr uint64_t kGswBody = 1, kGswNear = 2, kGswFar = 3;

struct GiantShockwaveRig : test::RaroviArena {
    GiantShockwaveRig() : RaroviArena(6) {
        ctx.seed = 0x2d11u;
        game().current_level = 15;
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        hero_at(100, 100, 8);
        moby(kGswBody).class_id = 419;
        moby(kGswBody).state = 0;
        place(kGswBody, 100, 100, 8);
        for (uint64_t row : {kGswNear, kGswFar}) moby(row).class_id = 60;
        place(kGswNear, 102, 100, 10);
        solid(kGswNear, 0.5f);
        place(kGswFar, 107, 100, 10);
        solid(kGswFar, 0.5f);
        solid(0, 0.5f);
    }
    void base_scale(std::optional<float> s) {
        if (!s) return;
        MobySpawnTemplate t;
        t.scale = gsw_h::w(*s);
        level.level.classes->templates[kGiantShockwaveClass] = t;
    }
    // The body's request at the hero's feet (2 units over the floor, so that
    // the last ring's box stays inside the world): the new ring's row.
    uint64_t request() {
        const std::vector<bool> before = live();
        const auto w = [](float v) { return gsw_h::w(v); };
        BodyNeighboursStandIn none;
        giant_requests_apply(ctx, kGswBody, {GiantShockwaveRequest{{w(100), w(100), w(10)}}}, w(0.016666668f),
                             none);
        return made_since(before);
    }
    // Whether the row holds a fresh hit of the source (flags 0x30000,
    // damage 40, bytes 0 and 1); the hit is taken.
    bool hit_by(uint64_t row, uint64_t source) {
        const std::optional<uint8_t> e = damage_current_entry(ctx.table, game().damage_table, row);
        moby(row).damage_slot = 255;
        if (!e) return false;
        const DamageRecord& d = game().damage_table.records[*e];
        EXPECT_EQ(d.hit_kind, 0x30000);
        EXPECT_FLOAT_EQ(d.strength.to_host(), 40.0f);
        EXPECT_EQ(d.byte_a, 0);
        EXPECT_EQ(d.byte_b, 1);
        return d.source == source;
    }
};

TEST(GiantShockwave, GrowsByItsGrowthWhateverTheBaseScale) {
    const std::optional<float> scales[] = {std::nullopt, 0.5f, 3.0f};
    for (const std::optional<float> s : scales) {
        GiantShockwaveRig r;
        r.base_scale(s);
        const uint64_t ring = r.request();
        ASSERT_LT(ring, r.ctx.table.size());
        const float base = s.value_or(1.0f);
        EXPECT_FLOAT_EQ(r.moby(ring).scale.to_host(), 4.0f * base);
        for (int n = 1; n <= 3; ++n) {
            giant_shockwave_update(r.ctx, ring);
            EXPECT_NEAR(r.moby(ring).scale.to_host() / base * 0.5f, 2.0f + 0.25f * n, 1e-5f) << base;
        }
    }
}

TEST(GiantShockwave, FadesFromItsFirstTick) {
    struct Case {
        int32_t left;
        uint8_t want;  // 0xAA: the alpha untouched
    };
    const Case cases[] = {{25, 79}, {24, 76}, {1, 3}, {39, 123}, {40, 0xAA}, {60, 0xAA}};
    for (const Case& c : cases) {
        GiantShockwaveRig r;
        const uint64_t ring = r.request();
        r.moby(ring).alpha = 0xAA;
        r.moby(ring).pvars.resize(giant_shockwave_pvar::kBlock);  // the spawner's 16 bytes, no more
        pvar_write_u32(r.ctx.table, ring, giant_shockwave_pvar::kLeft, static_cast<uint32_t>(c.left));
        giant_shockwave_update(r.ctx, ring);
        EXPECT_EQ(r.moby(ring).alpha, c.want) << c.left;
    }
}

TEST(GiantShockwave, HitsWhatStandsInsideOnTheHerosBehalfEveryTickUntilItEnds) {
    struct Case {
        const char* name;
        bool hero_present;
        bool in_body;  // the body active, its moby the hero record's
        uint64_t source;
    };
    const Case cases[] = {
        {"hero present", true, false, 0},
        {"hero absent: moby 0 the source", false, false, 0},
        {"hero absent, in the body: the body's moby the source", false, true, kGswBody},
        {"hero present, in the body: the hero's moby the source", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GiantShockwaveRig r;
        r.ctx.hero_found = c.hero_present;
        if (c.in_body) {
            r.ctx.hero.active_body = 2;
            r.ctx.hero.body_moby = kGswBody;
            r.solid(kGswBody, 0.5f);
        }
        // The body faces 30 degrees left of +x, the hero's moby +x: the hits
        // push along the source's facing.
        r.moby(kGswBody).rotation.z = gsw_h::w(0.5235988f);
        const uint64_t ring = r.request();
        if (c.in_body) {
            giant_shockwave_update(r.ctx, ring);
            const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kGswNear);
            ASSERT_TRUE(e.has_value());
            const DamageRecord& d = r.game().damage_table.records[*e];
            EXPECT_EQ(d.source, c.source);
            const float yaw = c.source == kGswBody ? 0.5235988f : 0.0f;
            EXPECT_NEAR(d.direction.x.to_host(), std::cos(yaw), 1e-6f);
            EXPECT_NEAR(d.direction.y.to_host(), std::sin(yaw), 1e-6f);
            EXPECT_EQ(damage_current_entry(r.ctx.table, r.game().damage_table, c.source), std::nullopt)
                << "the source is never hit by its own ring";
            continue;
        }
        int near_hits = 0, far_hits = 0, hero_hits = 0, ticks = 0;
        int first_far = -1;
        while (!r.gone(ring) && ticks < 40) {
            giant_shockwave_update(r.ctx, ring);
            ++ticks;
            near_hits += r.hit_by(kGswNear, c.source);
            if (r.hit_by(kGswFar, c.source)) {
                ++far_hits;
                if (first_far < 0) first_far = ticks;
            }
            hero_hits += damage_current_entry(r.ctx.table, r.game().damage_table, 0).has_value();
        }
        EXPECT_EQ(ticks, 25) << c.name;
        // Within the start radius: every tick, the last included (the
        // damage table keeps one hit a tick: the victim takes it).
        EXPECT_EQ(near_hits, 25) << c.name;
        // 7 units out (radius 0.5): from the tick the ring reaches it.
        EXPECT_EQ(first_far, 18) << c.name;
        EXPECT_EQ(far_hits, 25 - first_far + 1) << c.name;
        EXPECT_EQ(hero_hits, 0) << c.name;
    }
}

// ---- Headless ---------------------------------------------------------------

// The body stomps every 20 ticks while it walks; three mobys stand about
// and take their hits; 600 ticks.
struct GiantShockwaveRun {
    GiantShockwaveRig r;
    void tick(uint64_t t) {
        r.ctx.frame = t;
        const float a = 0.01f * static_cast<float>(t);
        const auto w = [](float v) { return gsw_h::w(v); };
        if (t % 20 == 0) {
            BodyNeighboursStandIn none;
            giant_requests_apply(r.ctx, kGswBody,
                                 {GiantShockwaveRequest{{w(100 + 6 * std::cos(a)), w(100 + 6 * std::sin(a)), w(10)}}},
                                 w(0.016666668f), none);
        }
        for (uint64_t row = 0; row < r.ctx.table.size(); ++row) {
            const MobyRecord& m = r.ctx.table[row];
            if (m.class_id == kGiantShockwaveClass && m.state < 128) giant_shockwave_update(r.ctx, row);
        }
        for (uint64_t row : {kGswNear, kGswFar}) (void)r.hit_by(row, 0);
    }
};

void gsw_digest(Digest& d, const std::unique_ptr<GiantShockwaveRun>& run) {
    for (const MobyRecord& m : run->r.ctx.table.records)
        d.add(m.state, m.class_id, m.position, m.scale, m.alpha, m.damage_slot, m.pvars);
    d.add(run->r.game().damage_table.head);
    for (const DamageRecord& e : run->r.game().damage_table.records) d.add(e.source, e.target, e.strength, e.direction);
    d.add(run->r.ctx.seed);
}

const test::GoldenDigests kGswGoldens[] = {
    {"GiantShockwaves", 600, 0xeec2444c269523d2,
     {0x3169d49ea3f34b34, 0x3d8b2541cf3f6c06, 0x700fd5ce7f576abf, 0x171decf153eeb90f, 0xcabf9d8402d97d6c,
      0x186054603e3c6a6b, 0x1259f3da47ede442, 0x8c9b525c61e59662, 0xba7de8f8b639d1da, 0x8925ef407e82e5c2,
      0x111060aa979bd015}},
};

TEST(GiantShockwaveHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GiantShockwaveRun>(); };
    const auto tick = [](std::unique_ptr<GiantShockwaveRun>& run, uint64_t t) { run->tick(t); };
    const auto digests = test::run_headless(build, tick, gsw_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, gsw_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGswGoldens, "GiantShockwaves", digests));
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
