// The level-5 bobbing prop and cut-scene effect object. The prop: its scale
// from the class template (and 0 without one) in every state, the random
// start phase, the bob against a plainly written model over a full cycle,
// hiding in scenes, two props drifting apart. The effect: its start, and the
// fourth actor's motion effect only in scenes 10 and 11 with four actors or
// more. The registry rows; a headless run of both, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/bobbing_prop.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/scene_fx.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace bp = bobbing_prop_pvar;

// Puts the level-5 prop and effect routines through single ticks on a small level and reads the
// results back from the moby records, their pvars, the shared random seed and the particles.
// RoriveBobRig owns the level and a frame counter; its tick functions build a fresh context from
// both, so every draw advances the one seed in level.seed. A prop needs one tick in state 0 before
// its phase and base height can be read, and the tests that study the bob run that tick first.
// Expected values come from replaying the generator, from a float model, or from a second rig
// driven by hand.
constexpr uint16_t kBobTestBareClass = 985;  // a class without a spawn template

// Props in slots 1 and 2 (class 984, template scale 1.5, at heights 10 and
// 20), a prop of a class without a template in slot 3, the effect object in
// slot 4.
struct RoriveBobRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 1);
    uint64_t frame = 1;
    RoriveBobRig() {
        MobySpawnTemplate tpl;
        tpl.scale = f(1.5f);
        level.classes->templates[kRoriveBobbingPropClass] = tpl;
        for (uint64_t k = 1; k <= 3; ++k) {
            MobyRecord& m = level.table[k];
            // Slot 3 takes the class that has no entry in the template map, so each test that
            // ticks the three props also covers the missing-template path beside two ordinary
            // ones.
            m.class_id = k == 3 ? kBobTestBareClass : kRoriveBobbingPropClass;
            m.state = 0;
            // The block starts empty so that the update has to size it itself; the tests then
            // expect exactly kBlock bytes after a single tick.
            m.pvars.clear();
            m.position = {f(5.0f * static_cast<float>(k)), f(0.0f), f(10.0f * static_cast<float>(k)), f(1.0f)};
        }
        level.table[4].class_id = kRoriveSceneFxClass;
        level.table[4].state = 0;
    }
    float phase(uint64_t k) const { return pvar_read_word(level.table, k, bp::kPhase).to_host(); }
    float z(uint64_t k) const { return level.table[k].position.z.to_host(); }
    // One context serves the three props in slot order, so the random draws come in that order
    // too: slot 1 gets the first, slot 3 the last. The replay in the set-up test relies on this.
    void tick_props() {
        ServicesContext ctx = level.context(frame++);
        for (uint64_t k = 1; k <= 3; ++k) bobbing_prop_update(ctx, k);
    }
    void tick_fx() {
        ServicesContext ctx = level.context(frame++);
        rorive_scene_fx_update(ctx, 4);
    }
    // Actor k gets the number 720 + k and stands at x 12 + 3k, so the fourth one (k = 3) has 723,
    // x 21 and the value 2 that the odd actors carry. With actors = 3 the list ends at k = 2 and
    // index 3 does not exist.
    void scene(int64_t id, uint64_t actors, int32_t at = 0) {
        std::vector<SceneActor> list;
        for (uint64_t k = 0; k < actors; ++k)
            list.push_back(test::scene_test_actor(static_cast<uint16_t>(720 + k), std::nullopt,
                                                  {12.0f + 3.0f * static_cast<float>(k), 8.0f, 2.0f},
                                                  k % 2 == 1 ? 2u : 0u));
        level.play_scene(id, at, std::move(list));
    }
};

TEST(RoriveBobbingProp, SetsUpWithARandomPhaseAndItsPlacedHeight) {
    RoriveBobRig r;
    // Copied before the tick, because the tick advances the level's own seed.
    uint32_t seed = r.level.seed;
    std::vector<float> expected;
    for (int k = 0; k < 3; ++k) {
        // Bits 16 to 27 give 0..4095, shifted to -2048..2047. Scaled by pi / 2048 this is the
        // half-open range [-pi, pi): a field of 1024 gives pi / 2, -2048 gives -pi, and the
        // largest, 2047, stays just below pi. The two bounds checked below follow from this.
        const int32_t field = static_cast<int32_t>((rand_next(seed) >> 16) & 0xfffu) - 2048;
        expected.push_back(static_cast<float>(static_cast<double>(field) * 3.14159265358979 / 2048.0));
    }
    r.tick_props();
    for (uint64_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(r.level.table[k].state, 1);
        EXPECT_NEAR(r.phase(k), expected[k - 1], 2e-6) << k;
        EXPECT_GE(r.phase(k), -3.14159265f);
        EXPECT_LT(r.phase(k), 3.14159265f);
        EXPECT_EQ(pvar_read_word(r.level.table, k, bp::kBase), f(10.0f * static_cast<float>(k)));
        EXPECT_EQ(r.level.table[k].pvars.size(), bp::kBlock);
    }
    // rand_next has stepped the local copy three times, once per prop, so equal seeds also rule
    // out any further draw during set-up.
    EXPECT_EQ(r.level.seed, seed) << "one draw a prop";
    EXPECT_NE(r.phase(1), r.phase(2)) << "two props placed together start apart";
}

TEST(RoriveBobbingProp, ScaleFollowsTheTemplateInEveryState) {
    struct Case {
        const char* what;
        uint8_t state;
    };
    for (const Case& c : {Case{"set-up", 0}, Case{"bobbing", 1}, Case{"state 2", 2}, Case{"state 9", 9}}) {
        RoriveBobRig r;
        for (uint64_t k = 1; k <= 3; ++k) {
            r.level.table[k].state = c.state;
            // A value no case expects, so a state that left the scale alone would show up as 77.
            r.level.table[k].scale = f(77.0f);
        }
        r.tick_props();
        // The template's scale times 2.3: 1.5 * 2.3 = 3.45, and after the change to 2.0 further
        // down, 4.6.
        EXPECT_FLOAT_EQ(r.level.table[1].scale.to_host(), 3.45f) << c.what;
        EXPECT_FLOAT_EQ(r.level.table[2].scale.to_host(), 3.45f) << c.what;
        EXPECT_EQ(r.level.table[3].scale, f(0.0f)) << c.what << ": no template, scale 0";
        // The block is sized in each of these states, not only by the set-up of state 0; the rig
        // had emptied it.
        EXPECT_EQ(r.level.table[1].pvars.size(), bp::kBlock) << c.what;
    }
    RoriveBobRig r;
    r.tick_props();
    r.level.classes->templates[kRoriveBobbingPropClass].scale = f(2.0f);
    r.tick_props();
    EXPECT_FLOAT_EQ(r.level.table[1].scale.to_host(), 4.6f) << "rewritten every tick";
}

TEST(RoriveBobbingProp, BobsOneUnitEachWayOverACycleOf432Ticks) {
    RoriveBobRig r;
    r.tick_props();
    std::vector<float> model_phase;
    // The model takes over the phases the set-up drew, and from here on it steps on its own
    // without reading the prop again.
    for (uint64_t k = 1; k <= 3; ++k) model_phase.push_back(r.phase(k));
    std::vector<float> lo(3, 1e9f), hi(3, -1e9f);
    std::vector<float> first_z;
    for (int t = 0; t < 432; ++t) {
        r.tick_props();
        for (uint64_t k = 1; k <= 3; ++k) {
            float& p = model_phase[k - 1];
            // One step is 2 pi / 432, so 432 ticks close the circle. The wrap keeps the phase in
            // [-pi, pi): 3.14 steps to 3.15454, which becomes -3.12864.
            p += 0.014544412f;
            if (p >= 3.14159265f) p -= 6.2831853f;
            const float base = 10.0f * static_cast<float>(k);
            const float z = r.z(k);
            EXPECT_NEAR(r.phase(k), p, 1e-5) << "prop " << k << " tick " << t;
            // The phase is stepped before the height is formed, so the height belongs to the new
            // phase. Comparing with the phase before the step would be off by up to 0.0145.
            EXPECT_NEAR(z, base + std::sin(p), 1e-5) << "prop " << k << " tick " << t;
            EXPECT_GE(r.phase(k), -3.14159265f);
            EXPECT_LT(r.phase(k), 3.14159265f);
            lo[k - 1] = std::min(lo[k - 1], z - base);
            hi[k - 1] = std::max(hi[k - 1], z - base);
            if (t == 0) first_z.push_back(z);
            EXPECT_EQ(r.level.table[k].state, 1);
        }
    }
    for (size_t k = 0; k < 3; ++k) {
        // The ticks sample the sine every 0.0145 radians, so the sample nearest a peak lies at
        // most 0.0073 from it and falls short by less than 0.00003, well inside the tolerance.
        EXPECT_NEAR(lo[k], -1.0f, 1e-3) << k;
        EXPECT_NEAR(hi[k], 1.0f, 1e-3) << k;
    }
    // first_z was taken on the first tick after set-up, so this one, the 433rd, comes exactly 432
    // steps later and has to repeat it.
    r.tick_props();
    for (uint64_t k = 1; k <= 3; ++k) EXPECT_NEAR(r.z(k), first_z[k - 1], 1e-3) << "a full cycle: back where it was";
    EXPECT_EQ(r.level.table[3].scale, f(0.0f)) << "invisible, and still bobbing";
}

TEST(RoriveBobbingProp, HidesWhileASceneRuns) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        uint16_t flags_before, flags_after;
        uint8_t shadow;
    };
    const Case cases[] = {
        {"scene: hidden, no shadow", 2, 0x4000, 0x4001, 0},
        {"no scene: shown with a shadow", 0, 0x4001, 0x4000, 1},
        {"flow mode 6: shown", 6, 0x0001, 0x0000, 1},
    };
    for (const Case& c : cases) {
        RoriveBobRig r;
        // The set-up tick comes first, since the hiding and the bob are tested in state 1.
        r.tick_props();
        r.level.game.flow_mode = c.flow_mode;
        r.level.table[1].flags = c.flags_before;
        // Preset to the opposite of what the row expects, so the update must really write it. The
        // flags are preset likewise: bit 0x0001 has to change while 0x4000 comes through
        // untouched.
        r.level.table[1].always_active = c.shadow ? 0 : 1;
        const float z = r.z(1);
        r.tick_props();
        EXPECT_EQ(r.level.table[1].flags, c.flags_after) << c.what;
        EXPECT_EQ(r.level.table[1].always_active, c.shadow) << c.what;
        EXPECT_NE(r.z(1), z) << c.what << ": it bobs on";
    }
    RoriveBobRig other;
    other.level.table[1].state = 2;
    other.level.table[1].flags = 0x0001;
    // A height other than the placed 10, so that either a bob or a set-up in state 2 would be
    // noticed.
    other.level.table[1].position.z = f(3.0f);
    other.tick_props();
    EXPECT_EQ(other.level.table[1].flags, 0x0001) << "state 2: only the scale";
    EXPECT_EQ(other.level.table[1].position.z, f(3.0f));
    EXPECT_EQ(other.level.table[1].state, 2);
}

TEST(RoriveSceneFx, StartsThenGivesTheFourthActorItsMotionIn10And11) {
    struct Case {
        const char* what;
        int64_t id;
        uint64_t actors;
        bool plays;
    };
    const Case cases[] = {
        {"scene 10, 3 actors", 10, 3, false}, {"scene 10, 4 actors", 10, 4, true},
        {"scene 11, 5 actors", 11, 5, true},  {"scene 11, 3 actors", 11, 3, false},
        {"scene 5, 5 actors", 5, 5, false},   {"scene 3, 5 actors", 3, 5, false},
        {"scene 8, 5 actors", 8, 5, false},   {"scene 12, 5 actors", 12, 5, false},
    };
    for (const Case& c : cases) {
        RoriveBobRig r;
        r.scene(c.id, c.actors);
        // A twin with the same level and scene. Its effect object is left unticked; the test calls
        // the motion effect on it by hand, so equal seeds and particles mean that the routine did
        // just that and nothing else.
        RoriveBobRig oracle;
        oracle.scene(c.id, c.actors);
        r.tick_fx();
        EXPECT_EQ(r.level.table[4].state, 1) << c.what;
        EXPECT_EQ(r.level.table[4].activation_distance, 255) << c.what;
        EXPECT_EQ(r.level.seed, oracle.level.seed) << c.what << ": the start tick does nothing more";
        // The start tick moved r's counter on, so the twin takes it over. Both contexts then carry
        // the same frame number on each tick, and the increment below keeps them level.
        oracle.frame = r.frame;
        for (int t = 0; t < 3; ++t) {
            r.tick_fx();
            if (c.plays) {
                ServicesContext ctx = oracle.level.context(oracle.frame);
                creature_motion_fx(ctx, oracle.level.game.pending_scene->actors[3]);
            }
            ++oracle.frame;
            // In the rows that do not play, the twin draws nothing, so this equality shows that
            // the effect object drew nothing either.
            EXPECT_EQ(r.level.seed, oracle.level.seed) << c.what << " tick " << t;
            EXPECT_TRUE(*r.level.particles == *oracle.level.particles) << c.what << " tick " << t;
        }
        EXPECT_EQ(r.level.game.pending_scene->actors.size(), c.actors) << c.what << ": the list is left alone";
        if (c.plays) {
            EXPECT_NE(r.level.seed, 1234u) << c.what << ": the effect draws";
        }
    }
}

TEST(RoriveSceneFx, NothingOutsideAScene) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool scene;
        uint8_t state;
    };
    const Case cases[] = {
        {"flow mode 0", 0, true, 1},
        {"flow mode 6", 6, true, 1},
        {"no scene", 2, false, 1},
        {"state 2", 2, true, 2},
    };
    for (const Case& c : cases) {
        RoriveBobRig r;
        if (c.scene) r.scene(10, 5);
        // Set after scene(), so the row's mode is the one the update sees whatever starting the
        // scene left there.
        r.level.game.flow_mode = c.flow_mode;
        // State 1 is written directly to skip the start tick; otherwise the first of the three
        // ticks would do only the set-up.
        r.level.table[4].state = c.state;
        const uint32_t seed = r.level.seed;
        for (int t = 0; t < 3; ++t) r.tick_fx();
        EXPECT_EQ(r.level.seed, seed) << c.what;
        EXPECT_EQ(r.level.particles->live_count, 0) << c.what;
        EXPECT_EQ(r.level.table[4].state, c.state) << c.what;
    }
}

TEST(RoriveBobbingProp, TheRegistryRowsRunTheUnits) {
    struct Row {
        const char* name;
        UnitRoutine routine;
    };
    for (const Row& row : {Row{"U214 984", &bobbing_prop_update}, Row{"U220 1550", &rorive_scene_fx_update}}) {
        EXPECT_EQ(test::only_row_routine(row.name), row.routine) << row.name;
    }
}

// Three props and the effect object under scenes 10, 3, 11 and 5 (five,
// then three actors) in turn, with play between them; the prop of slot 2
// is set back to state 0 at tick 300 and the template's scale changes at
// tick 400.
void rorive_bob_tick(std::unique_ptr<RoriveBobRig>& r, uint64_t t) {
    // The scene changes every 75 ticks: t = 0 starts 10, 75 starts 3, 150 starts 11, 225 starts 5,
    // and 300 starts 10 again. From 300 on there are only three actors, so scenes 10 and 11 no
    // longer have a fourth one to act on.
    if (t % 75 == 0) {
        const int64_t ids[] = {10, 3, 11, 5};
        r->scene(ids[(t / 75) % 4], t < 300 ? 5 : 3, static_cast<int32_t>(t));
    }
    // Each 75 ticks hold 50 of scene and 25 of play; t = 130 is tick 55 of its scene and so runs
    // in mode 0.
    r->level.game.flow_mode = t % 75 < 50 ? 2 : 0;
    if (r->level.game.pending_scene) r->level.game.pending_scene->frame = static_cast<int32_t>(t);
    // Done before the updates, so the prop goes through its set-up again on this very tick and
    // draws a new phase.
    if (t == 300) r->level.table[2].state = 0;
    if (t == 400) r->level.classes->templates[kRoriveBobbingPropClass].scale = f(0.75f);
    ServicesContext ctx = r->level.context(r->frame++);
    for (uint64_t k = 1; k <= 3; ++k) bobbing_prop_update(ctx, k);
    rorive_scene_fx_update(ctx, 4);
}

// The particles enter only by their count, but the seed is hashed with them, so an additional or a
// missing draw changes the digest even when the count stays the same. The order of the values is
// part of the pinned result.
void rorive_bob_digest(Digest& d, const std::unique_ptr<RoriveBobRig>& r) {
    for (uint64_t k = 1; k <= 4; ++k) {
        const MobyRecord& m = r->level.table.records[k];
        d.add(m.state, m.flags, m.always_active, m.activation_distance, m.scale, m.position, m.pvars);
    }
    d.add(r->level.seed, static_cast<uint64_t>(r->level.particles->live_count));
}

const test::GoldenDigests kRoriveBobGoldens[] = {
    {"RoriveBobbingProps", 600, 0x464e1fca4ca63590,
     {0x339d96a302adc216, 0xb6eaa9aeb0b5289d, 0x49cde6823a04bc54, 0x249978e2743ebe09, 0xaf320c552fd6e9ba,
      0x1f13281de22a6eaf, 0xade23ad7848a54ca, 0x21ac6bd4b7a7733e, 0x41bd8168f36698ee, 0x637d3cfd7f2d6d76,
      0x0eebfe0cea2287b4}},
};

TEST(RoriveBobbingPropHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RoriveBobRig>(); };
    const auto digests = test::run_headless(build, rorive_bob_tick, rorive_bob_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, rorive_bob_tick, rorive_bob_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRoriveBobGoldens, "RoriveBobbingProps", digests));
    // A run in which nothing moved would also be repeatable; this asks for more than 500 different
    // digests among the 600 ticks.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
