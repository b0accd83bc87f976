// A headless run of the shadow systems on a synthetic level: the hero (a
// sphere class) and two scene actors (capsule classes) on a floor at height
// 10 under the level's directional lights, 300 ticks of the slab system and
// the volume system, one digest of the shadow state and the volume list per
// tick. Two runs give the same digests; every 60th and the last are pinned.
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"
#include "qz-engine/src/shadows/shadow_casters.hpp"
#include "qz-engine/src/shadows/shadow_slabs.hpp"
#include "qz-engine/tests/support/shadow_level.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

namespace ts = test_support;
using formats::Ps2Float;

struct ShadowRun {
    std::vector<uint64_t> digests;
    std::vector<std::set<uint64_t>> casters;
    std::vector<size_t> triangles;
    std::vector<ShadowSlab> hero_slabs;
};

ShadowRun shadow_run(int ticks) {
    platform::World world;
    ts::build_shadow_world(world, ts::shadow_fixture_core(), ts::kShadowSphereClass, ts::kShadowCapsuleClass, 2);
    ShadowRun run;
    for (int t = 0; t < ticks; ++t) {
        gameplay::Play& p = *world.resource_mut<gameplay::Play>();
        game::MobyRecord& hero = p.game.tick.mobys[0];
        hero.bounds.x = Ps2Float::from_host(hero.bounds.x.to_host() + 0.02f * 1024);
        if (t == 150) p.game.tick.hero.state_kind = 21;  // no shadow while in phase 21 (a board kind)
        if (t == 180) p.game.tick.hero.state_kind = 0;
        ts::shadow_world_tick(world);
        game::Digest d;
        d.add(*world.resource<ShadowGame>(), *world.resource<ShadowVolumes>());
        run.digests.push_back(d.finish());
        run.casters.push_back(world.resource<ShadowVolumes>()->casters);
        run.triangles.push_back(world.resource<ShadowVolumes>()->vertex_count() / 3);
        run.hero_slabs.push_back(*world.resource<ShadowGame>()->slab(0));
    }
    return run;
}

TEST(ShadowHeadless, HeroAndActorsOnTheFloorFor300Ticks) {
    const ShadowRun run = shadow_run(300);
    const std::vector<uint64_t>& a = run.digests;
    ASSERT_EQ(a, shadow_run(300).digests) << "two runs give the same digests";
    const std::vector<std::pair<size_t, uint64_t>> pins = {
        {0, 0xfe32795f760f7da4ull},   {60, 0x079fbd5bd1606883ull},  {120, 0x1c03f7f518a237d1ull},
        {180, 0xc995392ba20e5138ull}, {240, 0x6b5e9e15642c2921ull}, {299, 0x9d2357b2cb0f5ee2ull},
    };
    for (const auto& [tick, digest] : pins) {
        EXPECT_EQ(a[tick], digest) << "tick " << tick;
    }
}

TEST(ShadowHeadless, TheRunsSlabsCastersAndTriangles) {
    const ShadowRun run = shadow_run(300);
    // The hero's slab on the floor at 10; the sphere (28 triangles) and two
    // capsule classes (28 for the round capsule, 12 for the flat-ended one).
    EXPECT_EQ(run.hero_slabs[0], (ShadowSlab{10.0f - 0.12f, 10.0f + 0.24f, 1}));
    EXPECT_EQ(run.casters[0], (std::set<uint64_t>{0, 1, 2}));
    EXPECT_EQ(run.triangles[0], 28u + 2 * (28u + 12u));
    // Phase 21 from tick 150 to 179: the hero casts nothing, the actors go on.
    EXPECT_EQ(run.casters[160], (std::set<uint64_t>{1, 2}));
    EXPECT_EQ(run.triangles[160], 2 * (28u + 12u));
    EXPECT_EQ(run.casters[200], (std::set<uint64_t>{0, 1, 2}));
    EXPECT_EQ(run.hero_slabs[299], run.hero_slabs[0]) << "flat floor: the same slab all the way";
}

// The slab system reads the hero record: a jump (kind 4) steepens his light
// toward 1.5 rad, 0.052 a tick, where standing stops at 0.97; with no ground
// under him (height 0) the last ground he stood on gives the slab, and with
// neither he has none.
TEST(ShadowHeadless, TheHeroRecordSetsTheElevationAndTheGroundOfTheSlab) {
    const struct {
        const char* what;
        uint32_t kind;
        float ground, last_ground;
        float angle;
        ShadowSlab slab;
    } cases[] = {
        {"standing on the floor", 0, 10, 10, 0.97f, {10 - 0.12f, 10 + 0.24f, 1}},
        {"jumping", 4, 10, 10, 25 * 0.052f, {10 - 0.12f, 10 + 0.24f, 1}},
        {"over a void: the last ground", 0, 0, 10, 0.97f, {10 - 0.12f, 10 + 0.24f, 1}},
        {"no ground at all", 0, 0, 0.5f, 0.97f, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        platform::World world;
        ts::build_shadow_world(world, ts::shadow_fixture_core(), ts::kShadowSphereClass, ts::kShadowCapsuleClass, 0);
        game::HeroRecord& hero = world.resource_mut<gameplay::Play>()->game.tick.hero;
        hero.state_kind = c.kind;
        hero.state_phase = 4 - c.kind;  // the step within the state plays no part
        hero.ground_height = Ps2Float::from_host(c.ground);
        hero.last_ground_point.z = Ps2Float::from_host(c.last_ground);
        for (int t = 0; t < 25; ++t) ts::shadow_world_tick(world);
        const ShadowGame& g = *world.resource<ShadowGame>();
        EXPECT_NEAR(g.angle, c.angle, 1e-5f) << c.what;
        ASSERT_NE(g.slab(0), nullptr) << c.what;
        EXPECT_EQ(*g.slab(0), c.slab) << c.what;
    }
}

// Whose slabs the system computes: the hero's, or the active body's moby
// when a body is active and named; the first actor list only while the
// scene's actor flag is exactly 1, the second always.
TEST(ShadowHeadless, TheSlabSystemReachesTheBodyAndTheListedActors) {
    const struct {
        const char* what;
        uint8_t active_body;
        std::optional<uint64_t> body_moby;
        uint8_t actor_flag;
        bool first_list;
        std::set<uint64_t> slabbed;  // the slots given a slab
        std::set<uint64_t> lit_by_one;  // those on the hero's direction
    } cases[] = {
        {"the hero alone", 0, std::nullopt, 0, false, {0}, {0}},
        {"a named moby without an active body", 0, 2, 0, false, {0}, {0}},
        {"the active body's moby instead of the hero", 1, 2, 0, false, {2}, {2}},
        {"an active body with no moby", 1, std::nullopt, 0, false, {0}, {0}},
        {"a body moby at the table's length", 1, 3, 0, false, {0}, {0}},
        {"a body moby past the table", 1, 9, 0, false, {0}, {0}},
        {"first list, flag 1", 0, std::nullopt, 1, true, {0, 1, 2}, {0}},
        {"first list, flag 2", 0, std::nullopt, 2, true, {0}, {0}},
        {"first list, flag 0", 0, std::nullopt, 0, true, {0}, {0}},
        {"second list, any flag", 0, std::nullopt, 0, false, {0, 1, 2}, {0}},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        platform::World world;
        ts::build_shadow_world(world, ts::shadow_fixture_core(), ts::kShadowSphereClass, ts::kShadowCapsuleClass, 2);
        ActiveScene& scene = *world.resource_mut<ActiveScene>();
        scene.actor_flag = c.actor_flag;
        if (k < 6) scene.actors_b.clear();  // the body cases list no actors
        // Listed slots at and past the table's end are passed over.
        if (k >= 6) scene.actors_b.insert(scene.actors_b.begin(), {{3, nullptr}, {9, nullptr}});
        if (c.first_list) std::swap(scene.actors_a, scene.actors_b);
        game::HeroRecord& hero = world.resource_mut<gameplay::Play>()->game.tick.hero;
        hero.active_body = c.active_body;
        hero.body_moby = c.body_moby;
        ts::shadow_world_tick(world);
        std::set<uint64_t> slabbed, lit_by_one;
        for (const auto& [slot, slab] : world.resource<ShadowGame>()->slabs) {
            if (slab.top > 0) slabbed.insert(slot);
            if (slab.dir == 1) lit_by_one.insert(slot);
        }
        EXPECT_EQ(slabbed, c.slabbed) << c.what;
        EXPECT_EQ(lit_by_one, c.lit_by_one) << c.what;
    }
}

// The hero's slab and elevation move once a game tick: a second run in the
// same tick (a frame without a tick) leaves them as they are, though the
// ground under him has changed.
TEST(ShadowHeadless, TheHeroSlabMovesOnlyWhenTheTickDoes) {
    platform::World world;
    ts::build_shadow_world(world, ts::shadow_fixture_core(), ts::kShadowSphereClass, ts::kShadowCapsuleClass, 0);
    gameplay::Play& play = *world.resource_mut<gameplay::Play>();
    ts::shadow_world_tick(world);
    const ShadowGame& g = *world.resource<ShadowGame>();
    EXPECT_FLOAT_EQ(g.angle, 0.052f);
    play.game.tick.hero.ground_height = Ps2Float::from_host(12.0f);
    play.game.tick.mobys[0].bounds.z = Ps2Float::from_host(12.8f * 1024);
    update_shadow_slabs(world);
    EXPECT_FLOAT_EQ(g.angle, 0.052f) << "the same tick";
    EXPECT_EQ(*g.slab(0), (ShadowSlab{10 - 0.12f, 10 + 0.24f, 1}));
    ts::shadow_world_tick(world);
    EXPECT_FLOAT_EQ(g.angle, 0.104f) << "the next tick";
    EXPECT_EQ(*g.slab(0), (ShadowSlab{12 - 0.12f, 12 + 0.24f, 1}));
}

}  // namespace
}  // namespace qz::engine
