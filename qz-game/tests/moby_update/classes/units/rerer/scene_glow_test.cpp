// The scene engine glows of levels 12 and 13: the set-up tick, the flow mode
// and scene that gate the glow, each scene number's actor against a direct
// call of the glow effect, and a headless run through a cut-scene.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/scene_glow.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

// Runs the two glow routines on one moby row of a small level and reads the outcome from the
// level's random seed: an effect that draws numbers moves the seed, silence leaves it. SgRig pairs
// a level with one routine and steps it a frame at a time; the tests open or close one gate
// between ticks, or call the effect straight on the expected actor in a second rig and compare.
// SgRun scripts both rigs over a longer span, and sg_digest folds their state into values compared
// between runs and with pinned ones.
constexpr uint64_t kSgRow = 1;

// Spaces the actors 3 apart in x and 1 in z, so no two in a list coincide: actor 2 stands at (6,
// 5, 3).
std::vector<SceneActor> sg_actors(size_t n) {
    std::vector<SceneActor> out;
    for (size_t k = 0; k < n; ++k)
        out.push_back(test::scene_test_actor(100, std::nullopt, {3.0f * float(k), 5.0f, 1.0f + float(k)}, 2, 1));
    return out;
}

struct SgRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(15, 4);
    uint64_t frame = 1;
    UnitRoutine routine;
    // State 0 makes the first tick the set-up tick; state 1 skips set-up, so the first tick can
    // already glow.
    explicit SgRig(UnitRoutine r, uint8_t state = 0) : routine(r) {
        MobyRecord& m = level.table.records[kSgRow];
        m.class_id = r == &rerer_scene_glow_update ? kRererSceneGlowClass : kZidediSceneGlowClass;
        m.state = state;
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        routine(ctx, kSgRow);
    }
};

TEST(RererSceneGlow, SetsUpFirstThenGlowsOnlyDuringAPendingScene) {
    for (UnitRoutine r : {&rerer_scene_glow_update, &zidedi_scene_glow_update}) {
        SgRig g(r);
        g.level.play_scene(r == &rerer_scene_glow_update ? 1 : 2, 0, sg_actors(3));
        const uint32_t seed = g.level.seed;
        // The scene is already in play, so an unmoved seed shows that set-up takes up the whole
        // tick.
        g.tick();
        EXPECT_EQ(g.level.table.records[kSgRow].state, 1);
        EXPECT_EQ(g.level.table.records[kSgRow].activation_distance, 255);
        EXPECT_EQ(g.level.seed, seed) << "the set-up tick emits nothing";
        for (uint32_t mode : {0u, 1u, 3u, 5u}) {
            g.level.game.flow_mode = mode;
            g.tick();
            EXPECT_EQ(g.level.seed, seed) << "flow mode " << mode;
        }
        // The same scene is still pending, so the mode alone makes the difference.
        g.level.game.flow_mode = 2;
        g.tick();
        EXPECT_NE(g.level.seed, seed) << "a pending scene glows";
        const uint32_t after = g.level.seed;
        // The mode stays 2 while the scene goes, which tests the second gate by itself.
        g.level.game.pending_scene.reset();
        g.tick();
        EXPECT_EQ(g.level.seed, after) << "no scene";
        for (uint8_t state : {uint8_t{2}, uint8_t{200}}) {
            SgRig other(r, state);
            other.level.play_scene(r == &rerer_scene_glow_update ? 1 : 2, 0, sg_actors(3));
            const uint32_t s = other.level.seed;
            other.tick();
            EXPECT_EQ(other.level.seed, s) << "state " << int(state);
            EXPECT_EQ(other.level.table.records[kSgRow].state, state);
        }
    }
}

TEST(RererSceneGlow, EachSceneNumberPicksItsActor) {
    struct Case {
        UnitRoutine routine;
        int64_t scene;
        size_t actors;
        // Index of the actor that should glow; empty where nothing should.
        std::optional<size_t> which;
    };
    const UnitRoutine l12 = &rerer_scene_glow_update, l13 = &zidedi_scene_glow_update;
    // Scene 1 of level 12 and scene 2 of level 13 take the third actor, so they need three; scene
    // 7 of level 12 takes the first. The other numbers lie beside these or belong to the other
    // level.
    const Case cases[] = {
        {l12, 1, 3, 2},
        {l12, 1, 2, std::nullopt},
        {l12, 7, 1, 0},
        {l12, 7, 4, 0},
        {l12, 7, 0, std::nullopt},
        {l12, 2, 3, std::nullopt},
        {l12, 0, 3, std::nullopt},
        {l12, 6, 3, std::nullopt},
        {l12, 8, 3, std::nullopt},
        {l13, 2, 3, 2},
        {l13, 2, 2, std::nullopt},
        {l13, 1, 3, std::nullopt},
        {l13, 7, 3, std::nullopt},
        {l13, 3, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SgRig g(c.routine, 1);
        // No flow mode is set here, so a glow rests on the mode the level holds after play_scene.
        g.level.play_scene(c.scene, 40, sg_actors(c.actors));
        g.tick();
        // Starts from the same seed as g. Where no actor is expected it stays untouched, so equal
        // seeds then mean that g drew nothing.
        SgRig direct(c.routine, 1);
        if (c.which) {
            // Frame 1 is also the frame of g's first tick.
            ServicesContext ctx = direct.level.context(1);
            creature_motion_fx(ctx, sg_actors(c.actors)[*c.which]);
            // Two effects that both drew nothing would agree as well, so the direct call must be
            // seen to move the seed.
            EXPECT_NE(direct.level.seed, SgRig(c.routine).level.seed) << "the glow draws";
        }
        EXPECT_EQ(g.level.seed, direct.level.seed) << c.scene << "/" << c.actors;
        EXPECT_EQ(g.level.game.particle_types.counts, direct.level.game.particle_types.counts)
            << c.scene << "/" << c.actors;
        EXPECT_EQ(g.level.game.pending_scene->actors.size(), c.actors) << "the scene's own list stays";
    }
}

TEST(RererSceneGlow, TheRegistryRowsRunThem) {
    const std::pair<const char*, UnitRoutine> rows[] = {
        {"U445 1557", &rerer_scene_glow_update},
        {"U481 1558", &zidedi_scene_glow_update},
    };
    for (const auto& [name, routine] : rows) {
        EXPECT_EQ(test::only_row_routine(name), routine) << name;
    }
}

// ---- Headless ----------------------------------------------------------------------

// Both glows through 300 ticks: scene 1 with three actors from tick 20 to 120
// (flow mode 2 from tick 30), a gap, then scene 7 with one actor and scene 2
// with three from tick 160 to 260.
struct SgRun {
    SgRig twelve{&rerer_scene_glow_update};
    SgRig thirteen{&zidedi_scene_glow_update};
    void tick(uint64_t t) {
        for (SgRig* g : {&twelve, &thirteen}) {
            // Scene 1 belongs to the level 12 routine; the other rig has the same scene and must
            // stay silent.
            if (t == 20) g->level.play_scene(1, 0, sg_actors(3));
            if (t == 30) g->level.game.flow_mode = 2;
            if (t == 120) {
                g->level.game.pending_scene.reset();
                g->level.game.flow_mode = 0;
            }
            if (t == 160) {
                g->level.play_scene(g == &twelve ? 7 : 2, 0, sg_actors(g == &twelve ? 1 : 3));
                g->level.game.flow_mode = 2;
            }
            // The scene stays pending, so the mode alone ends the glow for the last ticks.
            if (t == 260) g->level.game.flow_mode = 1;
            g->tick();
        }
    }
};

void sg_digest(Digest& d, const std::unique_ptr<SgRun>& r) {
    for (const SgRig* g : {&r->twelve, &r->thirteen}) {
        for (const MobyRecord& m : g->level.table.records) d.add(m.state, m.activation_distance);
        for (const auto& [kind, count] : g->level.game.particle_types.counts) d.add(kind, count);
        // With the seed in the digest, a changed number of draws shows even where the particle
        // counts agree.
        d.add(g->level.seed, g->level.game.flow_mode);
    }
}

const test::GoldenDigests kSgGoldens[] = {
    {"RererSceneGlow", 300, 0x99043549e1587be6,
     {0x01c3858acf1dae28, 0xf56e607a5110f26c, 0x77a02bb73e858c69, 0x7a122cc2b78a2217, 0x23805b7e9e5289de,
      0x1a17a7edc48d09fd}},
};

TEST(RererSceneGlowHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SgRun>(); };
    const auto tick = [](std::unique_ptr<SgRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, sg_digest, 300);
    // Both runs are built afresh, so state leaking from one into the next shows here, and changed
    // behaviour shows in the pinned comparison below.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, sg_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kSgGoldens, "RererSceneGlow", digests));
}

}  // namespace
}  // namespace qz::game
