// The level-18 flip props: hiding in scene 3 and in the level's first ticks
// once the boss has flipped them, the turn over (half a turn about x, the
// height mirrored about 101.6) only at rotation x exactly 0 and never back,
// showing again once no cut-scene plays; and a headless run of the level's
// five small prop units together, pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/flip_props.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/platform.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace vfpts = vuduza_flip_props_state;

constexpr uint64_t kVfptProp = 1;
constexpr float kVfptPi = 3.14159265f;

Ps2Float vfpt_f(float v) { return Ps2Float::from_host(v); }

// One prop in row 1, already shown, at height 100. The flag 0x0100 is there to prove that hiding
// and showing touch only the lowest flag bit. The frame starts at 10, past the early ticks, so a
// test that wants the level-start rule must set it back to 4 or less.
struct VfptRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 4);
    uint64_t frame = 10;
    VfptRig() {
        level.game.current_level = 18;
        MobyRecord& m = level.table.records[kVfptProp];
        m.class_id = 1434;
        m.state = vfpts::kShown;
        m.always_active = 1;
        m.flags = 0x0100;
        m.position = {vfpt_f(50), vfpt_f(60), vfpt_f(100), vfpt_f(1)};
    }
    MobyRecord& m() { return level.table.records[kVfptProp]; }
    void flipped(bool on) { level.game.console_globals[kVuduzaFlippedGlobal] = on ? 1 : 0; }
    void scene(int64_t number) { level.play_scene(number, 0, {}); }
    // Clears both the flow mode and the pending scene, since a scene counts as playing only when
    // the two agree.
    void no_scene() {
        level.game.flow_mode = 0;
        level.game.pending_scene.reset();
    }
    // The unit sees the frame as it was before the increment, so a rig with frame 1 runs its first
    // tick as tick 1.
    void tick() {
        ServicesContext ctx = level.context(frame);
        vuduza_flip_props_update(ctx, kVfptProp);
        ++frame;
    }
    // Hidden and shown each need three fields to agree: the state, always_active and the lowest
    // flag bit. They are not opposites; a half-changed prop fails both, so the tests check each
    // one.
    bool hidden() { return m().state == vfpts::kHidden && m().always_active == 0 && (m().flags & 1) != 0; }
    bool shown() { return m().state == vfpts::kShown && m().always_active == 1 && (m().flags & 1) == 0; }
};

TEST(VuduzaFlipProps, FreshPropIsShownFirst) {
    VfptRig r;
    r.m().state = vfpts::kFresh;
    // Scene 3 is already playing, which would hide a shown prop at once. The fresh tick must
    // ignore it, so the hiding comes one tick later.
    r.scene(3);
    r.tick();
    EXPECT_EQ(r.m().state, vfpts::kShown) << "the fresh tick does nothing else";
    EXPECT_EQ(r.m().always_active, 1);
    r.tick();
    EXPECT_TRUE(r.hidden());
    EXPECT_EQ(r.m().flags, 0x0101) << "other flags kept";
}

TEST(VuduzaFlipProps, AShownPropHidesInSceneThreeOrEarlyOnceFlipped) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool scene;
        int64_t number;
        uint64_t frame;
        bool flipped;
        float rotation_x;
        bool hides;
    };
    // Scene 3 hides the prop whatever its rotation or the flipped flag. The early rule needs three
    // things at once: tick 4 or earlier, flipped, and rotation x still 0. The cases each break one
    // of these, with ticks 4 and 5 marking the edge.
    const Case cases[] = {
        {"scene 3", 2, true, 3, 10, false, 0.5f, true},
        {"scene 4", 2, true, 4, 10, false, 0.0f, false},
        {"scene 3 queued, not playing", 1, true, 3, 10, false, 0.0f, false},
        {"flow 2 without a scene", 2, false, 3, 10, false, 0.0f, false},
        {"flipped at tick 4", 0, false, 0, 4, true, 0.0f, true},
        {"flipped at tick 0", 0, false, 0, 0, true, 0.0f, true},
        {"flipped at tick 5", 0, false, 0, 5, true, 0.0f, false},
        {"flipped early but turned", 0, false, 0, 3, true, 0.5f, false},
        {"early, not flipped", 0, false, 0, 3, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        VfptRig r;
        r.level.game.flow_mode = c.flow_mode;
        // The scene is written by hand rather than through play_scene, so that the flow mode and
        // the scene number can disagree, as in the queued case.
        if (c.scene) r.level.game.pending_scene = PendingScene{{}, c.number, 0};
        r.frame = c.frame;
        r.flipped(c.flipped);
        r.m().rotation.x = vfpt_f(c.rotation_x);
        r.tick();
        EXPECT_EQ(r.hidden(), c.hides) << c.what;
        EXPECT_EQ(r.shown(), !c.hides) << c.what;
        EXPECT_EQ(r.m().position.z.to_host(), 100.0f) << c.what << ": no turn while shown";
    }
}

TEST(VuduzaFlipProps, HiddenPropTurnsOverOnceAndShowsAfterTheScene) {
    VfptRig r;
    // The mirrored height is 2 * 101.6 - z, so 90 becomes 203.2 - 90 = 113.2. Starting away from
    // the rig's 100 makes the move large enough to be plain.
    r.m().position.z = vfpt_f(90.0f);
    r.scene(3);
    r.tick();
    ASSERT_TRUE(r.hidden());
    r.tick();
    EXPECT_TRUE(r.hidden()) << "not flipped yet";
    EXPECT_EQ(r.m().rotation.x.to_host(), 0.0f);
    r.flipped(true);
    r.tick();
    EXPECT_EQ(r.m().rotation.x.to_host(), -kVfptPi) << "0 becomes -pi";
    EXPECT_FLOAT_EQ(r.m().position.z.to_host(), 113.2f) << "mirrored about 101.6";
    EXPECT_TRUE(r.hidden()) << "the scene still plays";
    // The flag is still set, but rotation x is now -pi and no longer 0. The rotation itself is the
    // record that the turn was made; resetting it to 0 would let the prop turn again.
    r.tick();
    EXPECT_EQ(r.m().rotation.x.to_host(), -kVfptPi) << "never turns back";
    EXPECT_FLOAT_EQ(r.m().position.z.to_host(), 113.2f);
    r.no_scene();
    r.tick();
    EXPECT_TRUE(r.shown());
    EXPECT_EQ(r.m().rotation.x.to_host(), -kVfptPi);
}

TEST(VuduzaFlipProps, OnlyRotationXExactlyZeroTurnsOver) {
    // Negative zero compares equal to zero, so it turns as well. The value 1e-7 does not, which
    // shows that no tolerance is applied.
    for (const float x : {0.0f, -0.0f, 1e-7f, 0.5f, -kVfptPi}) {
        VfptRig r;
        r.m().state = vfpts::kHidden;
        r.m().rotation.x = vfpt_f(x);
        r.flipped(true);
        r.tick();
        const bool turns = x == 0.0f;
        EXPECT_EQ(r.m().position.z.to_host(), turns ? 103.2f : 100.0f) << x;
        if (turns) { EXPECT_EQ(r.m().rotation.x.to_host(), -kVfptPi) << x; }
        else { EXPECT_EQ(r.m().rotation.x.to_host(), x); }
        // No scene plays in this rig, so the turn and the showing happen in the same tick. The
        // turn does not hold the prop back.
        EXPECT_TRUE(r.shown()) << x << ": shown again without a cut-scene, turned or not";
    }
}

TEST(VuduzaFlipProps, HiddenAtLevelStartTurnsInItsFirstHiddenTickAndShowsWhenTheSceneEnds) {
    VfptRig r;
    r.m().state = vfpts::kFresh;
    r.flipped(true);
    // Scene 2 does not hide props, so the hiding below comes only from the early rule. It does
    // keep the prop hidden afterwards, because any playing cut-scene delays the showing.
    r.scene(2);
    r.frame = 1;
    r.tick();  // fresh
    r.tick();  // hides: early and flipped
    ASSERT_TRUE(r.hidden());
    // The hiding tick changes no rotation. The turn belongs to the hidden state and comes on the
    // following tick, here tick 3.
    EXPECT_EQ(r.m().rotation.x.to_host(), 0.0f);
    r.tick();
    EXPECT_EQ(r.m().rotation.x.to_host(), -kVfptPi);
    EXPECT_TRUE(r.hidden()) << "a cut-scene plays";
    r.tick();
    r.tick();
    EXPECT_TRUE(r.hidden());
    r.no_scene();
    r.tick();
    EXPECT_TRUE(r.shown());
    EXPECT_FLOAT_EQ(r.m().position.z.to_host(), 103.2f);
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_TRUE(r.shown()) << "past tick 4 it no longer hides";
}

// Both the hiding and the turning conditions are met, so only the unknown state can hold the unit
// back. The whole record is compared, which catches a stray write to a field these tests do not
// otherwise look at.
TEST(VuduzaFlipProps, OtherStatesDoNothing) {
    for (const uint8_t state : {3, 7, 100}) {
        VfptRig r;
        r.m().state = state;
        r.flipped(true);
        r.scene(3);
        const MobyRecord before = r.m();
        r.tick();
        EXPECT_EQ(r.m(), before) << int(state);
    }
}

// ---- Headless ----------------------------------------------------------------------

// The five prop units of the level through their rows: two flip props
// (rotation x 0 and 0.5), the scene sparks, a platform moving in a circle
// that wants a child, a hidden prop and two flow-request mobys. Scene 3
// plays from tick 60 to 180, the boss flips the props at tick 100, scene 1
// plays from 250 to 300 and scene -2 from 330 to 360.
constexpr uint16_t kVfptFlipRow = 229, kVfptSparksRow = 230, kVfptPlatformRow = 11, kVfptHiddenRow = 12,
                   kVfptFlowRow = 192;

// Posed actors whose joint list 9 is empty (the actor's own point).
std::vector<SceneActor> vfpt_actors(size_t n) {
    std::vector<SceneActor> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(test::scene_test_actor(99, std::nullopt, {10.0f * static_cast<float>(i), 5.0f, 2.0f}, 11, 9));
    return out;
}

// Rows 1 to 7 hold the units, in the same order as the routine rows in tick(). The two lists are
// matched by index, so a change to one needs the same change in the other.
struct VfptRun {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 6);
    VfptRun() {
        level.game.current_level = 18;
        const uint16_t classes[] = {1434, 1435, 1799, kVuduzaPlatformClass, 1432, 1750, 1750};
        for (uint64_t i = 0; i < 7; ++i) {
            MobyRecord& m = level.table.records[1 + i];
            m.class_id = classes[i];
            m.state = 0;
            m.always_active = 1;
            m.position = {vfpt_f(40.0f + 5.0f * static_cast<float>(i)), vfpt_f(60), vfpt_f(100), vfpt_f(1)};
        }
        level.table.records[2].rotation.x = vfpt_f(0.5f);
        MobyRecord& p = level.table.records[4];
        // The block must have its size before the wanted field is written into it. Wanting a child
        // and having its template in place before the first tick are what let the platform spawn
        // one.
        p.pvars.assign(vuduza_platform_pvar::kBlock, 0);
        p.template_byte = 1;
        p.scale = vfpt_f(2.0f);
        p.spawn_mark = 86;
        pvar_write_u32(level.table, 4, vuduza_platform_pvar::kWanted, 1);
        MobySpawnTemplate child;
        child.scale = vfpt_f(0.5f);
        level.classes->templates[kVuduzaPlatformChildClass] = child;
    }
    // Scene and flag changes come before the units run, so they count from the tick they are made
    // on: tick 60 already has scene 3 playing and tick 180 no longer does.
    void tick(uint64_t t) {
        if (t == 60) level.play_scene(3, 0, vfpt_actors(6));
        if (t == 100) level.game.console_globals[kVuduzaFlippedGlobal] = 1;
        if (t == 180 || t == 300 || t == 360) {
            level.game.flow_mode = 0;
            level.game.pending_scene.reset();
        }
        if (t == 250) level.play_scene(1, 0, vfpt_actors(6));
        if (t == 330) level.play_scene(-2, 0, vfpt_actors(4));
        if (level.game.pending_scene) level.game.pending_scene->frame = static_cast<int32_t>(t);
        MobyRecord& p = level.table.records[4];
        const float a = 0.02f * static_cast<float>(t);
        p.position.x = vfpt_f(60.0f + 5.0f * std::cos(a));
        p.position.y = vfpt_f(60.0f + 5.0f * std::sin(a));
        // Wraps the angle to the range from -pi up to pi. At tick 400, a = 8, one full turn is
        // taken off and then pi, giving 8 - 6.283 - 3.142 = -1.425.
        p.rotation.z = vfpt_f(a - 6.2831855f * std::floor(a / 6.2831855f) - 3.14159265f);
        // Both lists are emptied before the units run, so what the digest and the counts see
        // afterwards was made in this tick alone.
        level.game.flow_requests.clear();
        level.rig->particles.type23.clear();
        ServicesContext ctx = level.context(t);
        const uint16_t rows[] = {kVfptFlipRow, kVfptFlipRow, kVfptSparksRow, kVfptPlatformRow, kVfptHiddenRow,
                                 kVfptFlowRow, kVfptFlowRow};
        for (uint64_t i = 0; i < 7; ++i) unit_routines()[rows[i]](ctx, 1 + i);
    }
};

// The table's fields miss what the units only send out, so the number of flow requests and the
// sparks are added too. As with the other digest, the order of the adds is part of the pinned
// result.
void vfpt_digest(Digest& d, const std::unique_ptr<VfptRun>& run) {
    digest_fields(d, run->level.table);
    d.add(run->level.game.flow_requests.size(), run->level.seed);
    for (const auto& s : run->level.rig->particles.type23) d.add(s.p, s.q, s.a, s.b);
}

const test::GoldenDigests kVfptGoldens[] = {
    {"VuduzaLevelProps", 420, 0x0fd08250f781806d,
     {0xa2036e88cf3c3cb5, 0x672d74e6ec4ee210, 0x9936bc7e98be745a, 0x1c17a12b5d3c6dd1, 0x591042ab99316843,
      0x5fb71bf4a708ba98, 0x70d4737e806717e9, 0xb5532b3e687696a5}},
};

TEST(VuduzaLevelPropsHeadless, ScenesFlipsAndAMovingPlatformRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VfptRun>(); };
    const auto tick = [](std::unique_ptr<VfptRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vfpt_digest, 420);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vfpt_digest, 420)));
    EXPECT_TRUE(test::matches_golden(kVfptGoldens, "VuduzaLevelProps", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
    const auto run = build();
    size_t spark_ticks = 0;
    for (uint64_t t = 0; t < 420; ++t) {
        run->tick(t);
        spark_ticks += run->level.rig->particles.type23.empty() ? 0 : 1;
        // Each of the two flow-request mobys makes one request per tick, whether or not a scene
        // plays.
        ASSERT_EQ(run->level.game.flow_requests.size(), 2u) << t;
    }
    // The three spans give 120 + 50 + 30 = 200 ticks. Each end tick is left out because the scene
    // is cleared before the sparks unit runs.
    EXPECT_EQ(spark_ticks, (180u - 60u) + (300u - 250u) + (360u - 330u)) << "every tick of scenes 3, 1 and -2";
    const MobyArray& t = run->level.table;
    // Row 1 hides when scene 3 starts at tick 60, turns once the flag is set at tick 100 and shows
    // again at tick 180. Its height goes from 100 to 203.2 - 100 = 103.2, and the later scenes 1
    // and -2 leave it shown.
    EXPECT_EQ(t.records[1].rotation.x.to_host(), -3.14159265f);
    EXPECT_FLOAT_EQ(t.records[1].position.z.to_host(), 103.2f);
    EXPECT_EQ(t.records[2].rotation.x.to_host(), 0.5f) << "never turns";
    EXPECT_EQ(t.records[1].state, vfpts::kShown);
    EXPECT_EQ(t.records[5].always_active, 0) << "the hidden prop";
    // The platform stores the child's row plus one, so 0 can mean no child. That is why the row is
    // read below as child - 1.
    const uint32_t child = pvar_read_u32(t, 4, vuduza_platform_pvar::kChild);
    ASSERT_GT(child, 0u);
    // The platform moves on every tick, so equal positions at the end mean the child was brought
    // along in the last tick and not merely placed when it was spawned.
    EXPECT_EQ(t.records[child - 1].position, t.records[4].position);
    // The child's scale is the platform's 2.0 times the template's 0.5.
    EXPECT_EQ(t.records[child - 1].scale.to_host(), 1.0f);
}

}  // namespace
}  // namespace qz::game
