// The Vivavezev as an item: the target score and its limits, the choice of
// swing and pull points (3.0 below the feet, 4.0 horizontally, 10.0 for a
// preferred target, the joint box, sight), the press window and the state
// kinds that fire, the hook's phases over ticks (pull, let go, blocked line,
// swing), and a headless pull run pinned to its digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "qz-game/src/hero/gadgets/vivavezev_item.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/item_step.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/items/items.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/tick/level_lists.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

float vz_f(Ps2Float v) { return v.to_host(); }

void vz_put_word(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
void vz_put_float(uint8_t* p, float v) { vz_put_word(p, Ps2Float::from_host(v).bits); }

struct VzPoint {
    uint64_t row = 0;
    uint16_t cls = kPullPointClass;
    std::array<float, 3> at{};
    uint32_t word0 = 0;
    float radius = 0.0f;
    uint8_t preferred = 0;
    uint32_t kind8 = 0;
    uint8_t disabled = 0;
};

SpecialClassRecord vz_record(const VzPoint& p) {
    SpecialClassRecord r;
    r.row = p.row;
    r.class_id = p.cls;
    r.position = {rf(p.at[0]), rf(p.at[1]), rf(p.at[2])};
    vz_put_word(r.block_0.data(), p.word0);
    vz_put_float(r.block_0.data() + 4, 0.75f);
    vz_put_word(r.block_0.data() + 8, p.kind8);
    vz_put_word(r.block_28.data(), 0xFFFFFFFFu);  // no joint
    vz_put_float(r.block_28.data() + 4, p.radius);
    r.always_active = p.preferred;
    r.flag_bit0 = p.disabled;
    return r;
}

// The hero of the rig in the room, facing +x, with the Vivavezev in hand.
struct VzRig {
    HeroRig rig{Ps2Vec{rf(98.0f), rf(102.0f), rf(10.0f), {}}, 77};
    ItemModel model = item_model_set();

    VzRig() {
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        ItemClassRecord hook;
        hook.class_id = kVivavezevHookClass;
        hook.pose = item_class_pose(8, 4);
        classes->push_back(hook);
        model.classes = classes;
        HeroRecord& h = rig.hero;
        h.held_item.emplace();
        h.held_item->held_item_class = 300;
        h.held_item_tag = 2;
        h.held_item_id = kVivavezevItem;
        h.attack_button_mask = pad::kR1;
        h.rotation.z = rf(0.0f);
    }
    void points(const std::vector<VzPoint>& list) {
        rig.tick.special.clear();
        for (const VzPoint& p : list) rig.tick.special.push_back(vz_record(p));
        rig.tick.swing_targets = swing_targets_of(rig.tick.special);
    }
    void press() { press_in_history(rig.pad, pad::kR1, 0); }
    void input() { vivavezev_input(rig.hero, rig.args()); }
    // The handler as the item step runs it, the held model a unit above the hero.
    void handle() {
        HeroRecord& h = rig.hero;
        h.held_item->held_item_position = {h.position.x, h.position.y, rf(vz_f(h.position.z) + 1.0f)};
        vivavezev_handler(h, rig.args(), &model);
    }
    uint8_t phase() const { return rig.hero.vivavezev_state.flags[1]; }
    const VivavezevBlock& block() const { return rig.hero.equipment.vivavezev; }
};

// ---- The score ------------------------------------------------------------------

TEST(VivavezevScore, IsTheAngleTimesTheDistancePlusTheDistanceWithinTheLimits) {
    struct Case {
        const char* name;
        std::array<float, 3> at;
        float yaw, reach, cone, tilt;
        bool usable;
    };
    const Case cases[] = {
        {"straight ahead", {106.0f, 102.0f, 10.0f}, 0.0f, 30.0f, 0.5235988f, -1.0f, true},
        {"off to the side", {106.0f, 106.0f, 10.0f}, 0.0f, 30.0f, 0.5235988f, -1.0f, true},
        {"outside the cone", {106.0f, 108.0f, 10.0f}, 0.0f, 30.0f, 0.5235988f, -1.0f, false},
        {"no cone limit", {98.0f, 110.0f, 10.0f}, 0.0f, 30.0f, 0.0f, -1.0f, true},
        {"beyond the reach", {106.0f, 102.0f, 10.0f}, 0.0f, 7.9f, 0.0f, 0.0f, false},
        {"at the reach", {106.0f, 102.0f, 10.0f}, 0.0f, 8.0f, 0.0f, 0.0f, true},
        {"too steep", {102.0f, 102.0f, 14.5f}, 0.0f, 30.0f, 0.0f, 0.7853982f, false},
        {"steep, no tilt limit", {102.0f, 102.0f, 14.5f}, 0.0f, 30.0f, 0.0f, -1.0f, true},
        {"behind, folded", {90.0f, 102.1f, 10.0f}, 3.0f, 30.0f, 0.5235988f, -1.0f, true},
    };
    VzRig r;
    for (const Case& c : cases) {
        const SpecialClassRecord t = vz_record({1, kPullPointClass, c.at});
        const SwingScore s = swing_target_score(r.rig.hero, {}, t, c.yaw, c.reach, c.cone, c.tilt);
        EXPECT_EQ(s.usable, c.usable) << c.name;
        if (!c.usable) continue;
        // A plain model in doubles: the angle off the yaw folded into [0, pi].
        const double dx = c.at[0] - 98.0, dy = c.at[1] - 102.0, dz = c.at[2] - 10.0;
        double u = std::fabs(std::atan2(dy, dx) - c.yaw);
        if (u >= M_PI) u = 2 * M_PI - u;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(s.score, u * d + d, 1e-4 * (u * d + d)) << c.name;
    }
}

TEST(VivavezevScore, FirstPersonAimsFromTheCameraAndAddsBothAngles) {
    VzRig r;
    r.rig.hero.state = 30;
    SpecialRecordsView list;
    list.camera.eye = {rf(96.0f), rf(102.0f), rf(12.0f)};
    list.camera.values = {rf(0.1f), rf(0.05f)};  // heading, pitch
    const SpecialClassRecord t = vz_record({1, kPullPointClass, {106.0f, 103.0f, 11.0f}});
    const SwingScore s = swing_target_score(r.rig.hero, list, t, 0.0f, 30.0f, 0.0f, 0.0f);
    ASSERT_TRUE(s.usable);
    const double u1 = std::fabs(std::atan2(1.0, 10.0) - 0.1);
    const double w1 = std::fabs(std::atan2(-1.0, std::sqrt(101.0)) + 0.05);
    const double d = std::sqrt(64.0 + 1.0 + 1.0);  // from the hero
    EXPECT_NEAR(s.score, (u1 + w1) * d + d, 1e-4);
    // The cone is the larger of the two angles: the heading is off by 0.0003,
    // the pitch by 0.049.
    EXPECT_FALSE(swing_target_score(r.rig.hero, list, t, 0.0f, 30.0f, 0.045f, 0.0f).usable);
    EXPECT_TRUE(swing_target_score(r.rig.hero, list, t, 0.0f, 30.0f, 0.2f, 0.2f).usable);
}

// ---- The choice -----------------------------------------------------------------

TEST(VivavezevChoice, FollowsTheHeightDistancePreferenceAndRadiusRules) {
    struct Case {
        const char* name;
        std::vector<VzPoint> points;
        uint64_t swing, pull;  // the chosen rows, 0 for none
    };
    const Case cases[] = {
        {"a swing point 3.0 below the feet", {{4, kSwingPointClass, {104.0f, 102.0f, 7.0f}, 1}}, 4, 0},
        {"a swing point further below", {{4, kSwingPointClass, {104.0f, 102.0f, 6.99f}, 1}}, 0, 0},
        {"a swing point whose word 0 is 0", {{4, kSwingPointClass, {104.0f, 102.0f, 12.0f}, 0}}, 0, 0},
        {"a disabled swing point", {{4, kSwingPointClass, {104.0f, 102.0f, 12.0f}, 1, 0, 0, 0, 1}}, 0, 0},
        {"a swing point beyond 16", {{4, kSwingPointClass, {114.5f, 102.0f, 12.0f}, 1}}, 0, 0},
        {"a swing point within its radius", {{4, kSwingPointClass, {114.5f, 102.0f, 12.0f}, 1, 20.0f}}, 4, 0},
        {"a pull point 4.0 away", {{5, kPullPointClass, {102.0f, 102.0f, 12.0f}}}, 0, 5},
        {"a pull point closer than 4.0", {{5, kPullPointClass, {101.99f, 102.0f, 12.0f}}}, 0, 0},
        {"a pull point with word 0 set", {{5, kPullPointClass, {106.0f, 102.0f, 12.0f}, 1}}, 0, 0},
        {"a pull point beyond its radius", {{5, kPullPointClass, {106.0f, 102.0f, 12.0f}, 0, 7.0f}}, 0, 0},
        {"the nearer of two", {{5, kPullPointClass, {110.0f, 102.0f, 12.0f}}, {6, kPullPointClass, {106.0f, 102.0f, 12.0f}}},
         0, 6},
        {"equal scores keep the first",
         {{5, kPullPointClass, {106.0f, 103.0f, 12.0f}}, {6, kPullPointClass, {106.0f, 101.0f, 12.0f}}}, 0, 5},
        {"a preferred one 10 worse still wins",
         {{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}, {6, kPullPointClass, {111.0f, 102.0f, 12.0f}, 0, 0, 1}}, 0, 6},
        {"a preferred one more than 10 worse loses",
         {{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}, {6, kPullPointClass, {118.0f, 102.0f, 12.0f}, 0, 0, 1}}, 0, 5},
    };
    for (const Case& c : cases) {
        VzRig r;
        r.points(c.points);
        r.input();
        const HeroRecord& h = r.rig.hero;
        EXPECT_EQ(h.swing_target_kind != 0 ? h.swing_target_handle : 0, c.swing) << c.name;
        EXPECT_EQ(h.pull_target_kind != 0 ? h.pull_target_handle : 0, c.pull) << c.name;
    }
}

TEST(VivavezevChoice, KeepsTheChosenPointsFieldsAndScores) {
    VzRig r;
    r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}, 0, 0.0f, 0, 3}});
    r.input();
    const HeroRecord& h = r.rig.hero;
    EXPECT_EQ(h.vivavezev_state.pull_point, (std::array<Ps2Float, 3>{rf(106.0f), rf(102.0f), rf(12.0f)}));
    EXPECT_EQ(r.block().pull_kind, 3u);
    EXPECT_EQ(vz_f(r.block().pull_param), 0.75f);
    const float d = std::sqrt(68.0f);
    EXPECT_NEAR(vz_f(r.block().pull_score), d + 10.0f, 1e-4f);
    EXPECT_EQ(r.block().pull_ok, 1);
    // Without a list: no swing point, and the pull point stays as it was.
    VzRig none;
    none.rig.hero.swing_target_kind = 1;
    none.rig.hero.pull_target_kind = 1;
    HeroTickContext ctx = none.rig.context();
    ctx.view = nullptr;
    const HeroFrameArgs args{&ctx, &none.rig.anim, &none.rig.seed, nullptr};
    vivavezev_input(none.rig.hero, args);
    EXPECT_EQ(none.rig.hero.swing_target_kind, 0u);
    EXPECT_EQ(none.rig.hero.pull_target_kind, 1u);
}

TEST(VivavezevChoice, TheJointBoxShutsOutAHeroStandingInIt) {
    for (const float dx : {0.5f, 1.5f}) {
        VzRig r;
        r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
        SpecialClassRecord& t = r.rig.tick.special[0];
        vz_put_word(t.block_28.data(), 0);  // joint 0
        t.entry_found = 1;
        // The joint's frame: centre at the hero's feet plus dx, identity rows.
        vz_put_float(t.entry.data() + 48, 98.0f + dx);
        vz_put_float(t.entry.data() + 52, 102.0f);
        vz_put_float(t.entry.data() + 56, 10.0f);
        vz_put_float(t.entry.data() + 64, 1.0f);
        vz_put_float(t.entry.data() + 84, 1.0f);
        vz_put_float(t.entry.data() + 104, 1.0f);
        r.input();
        EXPECT_EQ(r.rig.hero.pull_target_kind, dx < 1.0f ? 0u : 1u) << dx;
    }
}

TEST(VivavezevChoice, TheLowerScoreFiresAndEqualScoresChooseThePull) {
    struct Case {
        const char* name;
        std::array<float, 3> swing, pull;
        uint32_t state;
    };
    const Case cases[] = {
        {"the swing point nearer", {102.0f, 102.0f, 12.0f}, {108.0f, 102.0f, 12.0f}, 44},
        {"the pull point nearer", {109.0f, 102.0f, 12.0f}, {104.0f, 102.0f, 12.0f}, 36},
        {"the same point", {106.0f, 102.0f, 12.0f}, {106.0f, 102.0f, 12.0f}, 36},
    };
    for (const Case& c : cases) {
        VzRig r;
        r.points({{4, kSwingPointClass, c.swing, 1}, {5, kPullPointClass, c.pull}});
        r.press();
        r.input();
        EXPECT_EQ(r.rig.hero.state, c.state) << c.name;
    }
}

TEST(VivavezevChoice, FiresOnlyOnAPressInTheWindowAndInTheFiringKinds) {
    struct Case {
        const char* name;
        int32_t age;       // of the press in the pad's history; -1 none
        int16_t airborne;  // lengthens the window to 8
        uint32_t kind;
        int16_t countdown;
        bool fires;
    };
    const Case cases[] = {
        {"a fresh press", 0, 0, 0, 0, true},
        {"a press 4 ticks back", 4, 0, 0, 0, true},
        {"a press 5 ticks back", 5, 0, 0, 0, false},
        {"a press 7 ticks back in the air", 7, 3, 2, 0, true},
        {"no press", -1, 0, 0, 0, false},
        {"while blocked", 0, 0, 0, 12, false},
        {"in a walk", 0, 0, 1, 0, true},
        {"in a glide", 0, 0, 5, 0, true},
        {"in a grind", 0, 0, 15, 0, true},
        {"in a ledge hold", 0, 0, 3, 0, false},
        {"in an attack", 0, 0, 6, 0, false},
        {"in a swim", 0, 0, 17, 0, false},
    };
    for (const Case& c : cases) {
        VzRig r;
        r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
        if (c.age >= 0) press_in_history(r.rig.pad, pad::kR1, c.age);
        r.rig.hero.airborne_frames = c.airborne;
        r.rig.hero.state_kind = c.kind;
        r.rig.hero.vivavezev_countdown = c.countdown;
        r.input();
        EXPECT_EQ(r.rig.hero.state == 36, c.fires) << c.name;
    }
    // Held for 16 ticks counts as a press.
    VzRig held;
    held.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
    held.rig.pad.buttons = pad::kR1;
    held.rig.hero.equipment.held_frames = 16;
    held.input();
    EXPECT_EQ(held.rig.hero.state, 36u);
}

// On a rail (kind 15) the pull points are looked for along the grind
// heading; the swing points keep the hero's yaw. The hero faces -x here, the
// rail runs +x toward both points.
TEST(VivavezevChoice, OnARailThePullSearchFollowsTheGrindHeading) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t pull_found;
    };
    const Case cases[] = {{"grinding", 15, 1}, {"walking", 1, 0}};
    for (const Case& c : cases) {
        VzRig r;
        r.points({{4, kSwingPointClass, {104.0f, 102.0f, 12.0f}, 1}, {5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
        r.rig.hero.rotation.z = rf(3.1415f);
        r.rig.hero.boots.grind_yaw = rf(0.0f);
        r.rig.hero.state_kind = c.kind;
        r.input();
        EXPECT_EQ(r.rig.hero.pull_target_kind, c.pull_found) << c.name;
        EXPECT_EQ(r.rig.hero.swing_target_kind, 0u) << c.name;
    }
}

TEST(VivavezevChoice, TheVivavezevStatesNeverSearchForPullPoints) {
    VzRig r;
    r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
    r.rig.hero.state_kind = 13;
    r.press();
    r.input();
    EXPECT_EQ(r.rig.hero.pull_target_kind, 0u);
    EXPECT_EQ(r.block().pull_ok, 0);
}

// ---- The hook ----------------------------------------------------------------------

struct VzTrace {
    std::vector<uint8_t> phases;
    std::vector<std::vector<uint32_t>> events;
    std::vector<uint32_t> states;
    std::vector<uint64_t> digests;
    std::vector<int> rng_steps;
    std::vector<uint8_t> hook_anims;  // the hook's own animation state
};

// n ticks: the hero's frame with the button as given, then the handler.
VzTrace vz_run(VzRig& r, int n, const std::function<uint32_t(int)>& buttons) {
    VzTrace out;
    for (int t = 0; t < n; ++t) {
        r.rig.step(pad_stick(0.0f, 0.0f, buttons(t)));
        r.rig.hero.equipment.deferred_tick = t;
        const uint32_t before = r.rig.seed;
        r.handle();
        out.rng_steps.push_back(steps_between(before, r.rig.seed));
        out.phases.push_back(r.phase());
        out.events.push_back(r.rig.hero.vivavezev_state.targets);
        out.states.push_back(r.rig.hero.state);
        out.hook_anims.push_back(r.block().hook.anim_state);
        Digest d;
        digest_fields(d, r.rig);
        out.digests.push_back(d.finish());
    }
    return out;
}

size_t vz_first(const VzTrace& t, uint8_t phase) {
    for (size_t i = 0; i < t.phases.size(); ++i)
        if (t.phases[i] == phase) return i;
    return t.phases.size();
}

TEST(VivavezevHook, FliesToThePullPointTightensAndPulls) {
    // A pull point of another kind (word 8 not 0) pulls with the arrive state.
    for (const uint32_t kind : {1u, 3u}) {
        VzRig r;
        r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}, 0, 0.0f, 0, kind}});
        const VzTrace t = vz_run(r, 60, [](int) { return pad::kR1; });
        const size_t pull = vz_first(t, 5);
        ASSERT_LT(pull, t.phases.size()) << kind;
        EXPECT_EQ(t.states[pull], 38u) << kind;
    }
    VzRig r;
    r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
    const VzTrace t = vz_run(r, 60, [](int) { return pad::kR1; });
    const size_t shot = vz_first(t, 2), hit = vz_first(t, 3), tight = vz_first(t, 4), pull = vz_first(t, 5);
    ASSERT_LT(pull, t.phases.size());
    EXPECT_EQ(t.events[shot], (std::vector<uint32_t>{vivavezev_event::kFired}));
    EXPECT_EQ(t.states[shot], 36u);
    EXPECT_EQ(hit + 1, tight);
    EXPECT_EQ(t.events[tight], (std::vector<uint32_t>{vivavezev_event::kAttached}));
    // Five ticks at x 0.9 from 0.28 before the rope counts as tight.
    EXPECT_EQ(pull, tight + 5);
    EXPECT_EQ(t.events[pull], (std::vector<uint32_t>{vivavezev_event::kPullStarted}));
    EXPECT_EQ(t.states[pull], 37u);
    // The hook flew 0.4 a tick: about 8.2 from the held model's start.
    EXPECT_NEAR(static_cast<double>(hit - shot), 8.3 / 0.4, 2.0);
    // While pulling the hook stays on the point and the rope is out.
    EXPECT_EQ(r.block().rope.on, 1u);
    for (int s : t.rng_steps) EXPECT_EQ(s, 0);
}

// On its way to a pull point the hook flies at 0.8000001 a tick when the
// hero came from a fall or a jump (kinds 2 and 4) and is more than 2.0 above
// the ground; else at its own speed.
TEST(VivavezevHook, FromAJumpHighAboveTheGroundTheHookFliesFaster) {
    struct Case {
        uint32_t prev_kind;
        float height;
        bool fast;
    };
    const Case cases[] = {{2, 2.5f, true},  {4, 2.01f, true}, {4, 2.0f, false}, {2, 1.0f, false},
                          {0, 2.5f, false}, {5, 2.5f, false}, {3, 2.5f, false}};
    for (const Case& c : cases) {
        VzRig r;
        r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
        const VzTrace shot = vz_run(r, 1, [](int) { return pad::kR1; });
        ASSERT_EQ(shot.phases.back(), 2) << c.prev_kind << " " << c.height;
        const uint32_t own = r.block().hook.speed.bits;
        ASSERT_NEAR(r.block().hook.speed.to_host(), 0.4f, 1e-6f);
        r.rig.hero.prev_state_kind = c.prev_kind;
        r.rig.hero.ground_distance = rf(c.height);
        r.handle();
        ASSERT_EQ(r.phase(), 2) << c.prev_kind << " " << c.height;
        EXPECT_EQ(r.block().hook.speed.bits, c.fast ? Ps2Float::from_host(0.8000001f).bits : own)
            << c.prev_kind << " " << c.height;
    }
}

TEST(VivavezevHook, LettingGoBeforeTheRopeIsTightStopsIdle) {
    VzRig r;
    r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
    const VzTrace t = vz_run(r, 60, [](int tick) { return tick < 3 ? pad::kR1 : 0u; });
    const size_t tight = vz_first(t, 4);
    ASSERT_LT(tight, t.phases.size());
    EXPECT_EQ(t.phases[tight + 5], 6);
    EXPECT_EQ(t.states[tight + 5], 0u);
    EXPECT_EQ(r.rig.hero.vivavezev_state.vivavezev_released, 1u);
    // Then reeled in at 1.3333334 a tick and ready again.
    EXPECT_EQ(t.phases[tight + 6], 7);
    EXPECT_EQ(t.phases.back(), 1);
    EXPECT_EQ(r.rig.hero.vivavezev_state.rope_pose.has_value(), true);
    EXPECT_EQ(r.block().rope.on, 0u);
}

// The hook's own sequences, each frame a tick long, so that its animation
// plays through.
void vz_rate_hook(VzRig& r) {
    auto classes = std::make_shared<std::vector<ItemClassRecord>>(*r.model.classes);
    const uint32_t one = Ps2Float::from_host(1.0f).bits;
    for (ItemClassRecord& c : *classes) {
        if (c.class_id != kVivavezevHookClass) continue;
        for (auto& seq : c.pose.sequences) {
            std::memcpy(seq->header.data() + 24, &one, 4);
            for (formats::MobyFrame& f : seq->frames) std::memcpy(f.header.data(), &one, 4);
        }
    }
    r.model.classes = classes;
}

// With a hook whose sequences play, its animation runs through its states
// in turn over a shot let go before the rope is tight: the rest pose (0),
// ready (1), out (3) once the hook flies, flying (4) when that ends, caught
// (5) from the tick after it hits, reeling in (7) the tick after the let-go,
// and ready again (1) once that sequence ends.
TEST(VivavezevHook, TheHooksOwnAnimationFollowsTheShot) {
    VzRig r;
    vz_rate_hook(r);
    r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
    const VzTrace t = vz_run(r, 60, [](int tick) { return tick < 3 ? pad::kR1 : 0u; });
    std::vector<uint8_t> order;
    for (uint8_t a : t.hook_anims)
        if (order.empty() || order.back() != a) order.push_back(a);
    EXPECT_EQ(order, (std::vector<uint8_t>{0, 1, 3, 4, 5, 7, 1}));
    const auto first = [](const std::vector<uint8_t>& v, uint8_t x) {
        return size_t(std::find(v.begin(), v.end(), x) - v.begin());
    };
    const size_t hit = first(t.phases, 3), let_go = first(t.phases, 6);
    ASSERT_LT(let_go, t.phases.size());
    EXPECT_EQ(first(t.hook_anims, 5), hit + 1) << "caught";
    EXPECT_EQ(first(t.hook_anims, 7), let_go + 1) << "reeling in";
    ASSERT_TRUE(r.rig.hero.vivavezev_state.rope_pose);
    EXPECT_EQ(r.rig.hero.vivavezev_state.rope_pose->anim.target_sequence, 1u);
}

TEST(VivavezevHook, ABlockedLineCancelsTheShot) {
    VzRig r;
    r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
    // The first tick fires; then the point moves beyond the wall across the lane.
    const VzTrace first = vz_run(r, 2, [](int) { return pad::kR1; });
    ASSERT_EQ(first.phases.back(), 2);
    r.rig.tick.special[0].position = {rf(125.0f), rf(102.0f), rf(12.0f)};
    r.rig.tick.swing_targets = swing_targets_of(r.rig.tick.special);
    const VzTrace t = vz_run(r, 1, [](int) { return pad::kR1; });
    EXPECT_EQ(t.phases[0], 6);
    EXPECT_EQ(t.states[0], 0u);
}

// A line blocked while the hook flies drops the hero into the fall (state
// 6) when he is more than half a unit above the ground, else stops him idle.
TEST(VivavezevHook, ABlockedLineHighAboveTheGroundDropsHimIntoTheFall) {
    struct Case {
        float height;
        uint32_t state;
    };
    for (const Case& c : {Case{0.55f, 6}, Case{2.0f, 6}, Case{0.5f, 0}, Case{0.2f, 0}}) {
        VzRig r;
        r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
        const VzTrace first = vz_run(r, 2, [](int) { return pad::kR1; });
        ASSERT_EQ(first.phases.back(), 2) << c.height;
        r.rig.tick.special[0].position = {rf(125.0f), rf(102.0f), rf(12.0f)};
        r.rig.hero.ground_distance = rf(c.height);
        r.handle();
        EXPECT_EQ(r.phase(), 6) << c.height;
        EXPECT_EQ(r.rig.hero.state, c.state) << c.height;
    }
}

TEST(VivavezevHook, SwingsGripsAndReelsBack) {
    VzRig r;
    r.points({{4, kSwingPointClass, {103.0f, 102.0f, 14.0f}, 1}});
    const VzTrace t = vz_run(r, 80, [](int tick) { return tick < 40 ? pad::kR1 : 0u; });
    const size_t shot = vz_first(t, 9), grip = vz_first(t, 11), hang = vz_first(t, 12), let_go = vz_first(t, 13);
    ASSERT_LT(let_go, t.phases.size());
    EXPECT_EQ(t.states[shot], 44u);
    EXPECT_EQ(t.events[shot], (std::vector<uint32_t>{vivavezev_event::kFired}));
    // The hook's speed is a fifth of the distance: five ticks out, or six
    // when the fifth step's single-precision sum falls a hair short of the
    // point (here 5.8382425 / 5 leaves 4e-7 over).
    EXPECT_GE(grip, shot + 5);
    EXPECT_LE(grip, shot + 6);
    EXPECT_EQ(t.events[grip], (std::vector<uint32_t>{vivavezev_event::kAttached}));
    EXPECT_EQ(hang, grip + 1);
    EXPECT_EQ(r.rig.hero.vivavezev_state.swing_control, 1);
    EXPECT_NE(t.states[let_go], 44u);
    EXPECT_EQ(t.phases[let_go + 1], 14);
}

TEST(VivavezevHook, WithoutAHeldModelNothingRuns) {
    VzRig r;
    r.rig.hero.held_item.reset();
    vivavezev_handler(r.rig.hero, r.rig.args(), &r.model);
    EXPECT_EQ(r.rig.hero.vivavezev_state, VivavezevState{});
    // Without the hook's class the hook is made all the same.
    VzRig bare;
    bare.handle();
    ASSERT_TRUE(bare.rig.hero.vivavezev_state.rope_pose.has_value());
    EXPECT_EQ(bare.block().hook.speed.bits, 0x3ECCCCCEu);
    EXPECT_EQ(bare.rig.hero.vivavezev_state.flags, (std::array<uint8_t, 2>{1, 0}));
}

TEST(VivavezevHook, MarksTheAimAndTheTargetInFirstPerson) {
    VzRig r;
    r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}});
    r.rig.hero.state = 30;
    r.rig.hero.state_frames = 2;
    r.rig.hero.pull_target_kind = 1;
    r.rig.hero.pull_target_handle = 5;
    r.rig.hero.equipment.vivavezev.pull_ok = 1;
    r.rig.hero.equipment.deferred_tick = 9;
    r.handle();
    const std::vector<HitListEntry>& list = r.rig.hero.hit_list;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (HitListEntry{0, {}, 36, rf(1.0f), 0, 0xFF0000FFu}));
    EXPECT_EQ(list[1], (HitListEntry{1, {rf(106.0f), rf(102.0f), rf(12.0f)}, 36, rf(0.5f), 0, 0xFF00FF00u}));
    EXPECT_EQ(r.rig.hero.hit_list_tick, 9);
    // One tick into the state: no marks.
    VzRig early;
    early.rig.hero.state = 30;
    early.rig.hero.state_frames = 1;
    early.handle();
    EXPECT_TRUE(early.rig.hero.hit_list.empty());
}

// ---- The program's handlers ---------------------------------------------------------

// The item step of the program runs the hook through the gun handlers' kind-2
// row, with the tick's item model: the same hook as the handler itself;
// another deferred row leaves the hero alone.
TEST(VivavezevItemRun, TheProgramsHandlersRunTheHookAsTheKindTwoRow) {
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers handlers(shots, sounds);
    VzRig direct, stepped;
    for (VzRig* r : {&direct, &stepped}) {
        r->points({{4, kSwingPointClass, {103.0f, 102.0f, 14.0f}, 1}});
        r->press();
        r->input();
        HeroRecord& h = r->rig.hero;
        h.held_item->held_item_position = {h.position.x, h.position.y, rf(vz_f(h.position.z) + 1.0f)};
    }
    // The dispatch's trigger for the kind-2 row.
    stepped.rig.hero.item_trigger_request = 1;
    stepped.rig.hero.item_trigger_item = kVivavezevItem;
    vivavezev_handler(direct.rig.hero, direct.rig.args(), &direct.model);
    TableItemHandlers table(handlers, &stepped.model);
    hero_item_step(stepped.rig.hero, stepped.rig.args(), table);
    ASSERT_TRUE(stepped.rig.hero.vivavezev_state.rope_pose.has_value());
    EXPECT_EQ(stepped.rig.hero.vivavezev_state, direct.rig.hero.vivavezev_state);
    EXPECT_EQ(stepped.block(), direct.block());
    // Without the item model the hook is made all the same, unposed.
    VzRig bare;
    bare.rig.hero.held_item->held_item_position = {bare.rig.hero.position.x, bare.rig.hero.position.y, bare.rig.hero.position.z};
    handlers.run_deferred(kVivavezevItem, bare.rig.hero, bare.rig.args(), nullptr);
    EXPECT_EQ(bare.rig.hero.vivavezev_state.flags, (std::array<uint8_t, 2>{1, 0}));
    VzRig other;
    const HeroRecord before = other.rig.hero;
    handlers.run_deferred(13, other.rig.hero, other.rig.args(), &other.model);
    EXPECT_EQ(other.rig.hero.vivavezev_state, before.vivavezev_state);
    EXPECT_EQ(other.block(), before.equipment.vivavezev);
}

// ---- Headless -----------------------------------------------------------------------

const GoldenDigests kVivavezevItemGoldens[] = {
    {"VivavezevItemRun.PullAndSwing", 150, 0x682fd5e267265a93,
     {0xa27df4193a5a6c81, 0xf02fc479106443d9, 0x8d773502f096e801, 0xb6ed4f2ff527b427}},
};

// A pull point ahead and a swing point beyond it: the pull, then a swing.
std::vector<uint64_t> vz_headless() {
    VzRig r;
    r.points({{5, kPullPointClass, {106.0f, 102.0f, 12.0f}}, {4, kSwingPointClass, {110.0f, 102.0f, 16.0f}, 1}});
    return vz_run(r, 150, [](int tick) { return (tick < 60 || (tick > 80 && tick < 120)) ? pad::kR1 : 0u; })
        .digests;
}

TEST(VivavezevItemRun, TwoRunsAgreeAndMatchTheirPins) {
    const std::vector<uint64_t> first = vz_headless();
    EXPECT_EQ(first, vz_headless());
    EXPECT_GT(distinct_digests(first), 100u);
    EXPECT_TRUE(matches_golden(kVivavezevItemGoldens, "VivavezevItemRun.PullAndSwing", first));
}

}  // namespace
}  // namespace qz::game::test
