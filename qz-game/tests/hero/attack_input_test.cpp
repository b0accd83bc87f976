// The attack input: the wrench's ground and air attacks by the pad history,
// the look stance's comet strike and throw, and the hover's double tap.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

constexpr uint32_t kSquare = pad::kSquare;

// The starting values meet every condition for a wrench attack on the ground, so a test changes
// only what it is about. The context holds a pointer to this object's own pad, and args() returns
// pointers to its members, so an Attack is used in place and its arguments must not outlive it.
struct Attack {
    HeroTickContext ctx;
    PadState pad;
    RecordingHeroAnim anim = live_hero_anim();
    uint32_t seed = 11;
    HeroRecord hero;
    Attack() {
        ctx.pad = &pad;
        // More frames than the oldest press used in these tests, which is 18 back.
        pad.frames_seen = 30;
        pad.ring_pos = 5;
        hero.state = 0;
        hero.state_kind = hero_kind::kIdle;
        hero.state_frames = 40;
        // The held item is optional, so it has to be given a value before its fields are written.
        hero.held_item = HeldItem{};
        hero.held_item->held_item_class = 71;
        hero.held_item_tag = 2;
        hero.held_item_id = 8;
        hero.attack_button_mask = kSquare;
    }
    // A press of the mask `age` frames back (0 = this frame).
    void press(uint32_t mask, int age) { press_in_history(pad, mask, age); }
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
};

TEST(HeroAttackInput, TheWrenchOnTheGround) {
    struct Case {
        const char* what;
        uint32_t state, kind;
        int32_t frames;
        int age;
        uint32_t held;
        int16_t gravity;
        uint8_t busy;
        uint32_t after;
    };
    // Age 0 is the current frame, so ages 0 to 6 make a window of seven entries: 6 still attacks
    // and 7 does not. In the look stance the split is by frames in the state: at 20 the press
    // gives state 21, at 21 it throws and the state stays 1.
    const Case cases[] = {
        {"a press this frame", 0, hero_kind::kIdle, 40, 0, 0, 0, 0, 19},
        {"a press 6 frames back", 0, hero_kind::kIdle, 40, 6, 0, 0, 0, 19},
        {"a press 7 frames back is too old", 0, hero_kind::kIdle, 40, 7, 0, 0, 0, 0},
        {"walking", 2, hero_kind::kWalk, 40, 0, 0, 0, 0, 19},
        {"with R1 held", 0, hero_kind::kIdle, 40, 0, pad::kR1, 0, 0, 21},
        {"under gravity mode 1", 0, hero_kind::kIdle, 40, 0, 0, 1, 0, 112},
        {"the model busy", 0, hero_kind::kIdle, 40, 0, 0, 0, 3, 0},
        {"the look stance, early", 1, hero_kind::kIdle, 20, 0, 0, 0, 0, 21},
        {"the look stance, late: the throw", 1, hero_kind::kIdle, 21, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attack a;
        a.hero.state = c.state;
        a.hero.state_kind = c.kind;
        a.hero.state_frames = c.frames;
        a.hero.gravity_mode_request = c.gravity;
        a.hero.held_item->held_item_mode = c.busy;
        a.pad.buttons = c.held;
        a.press(kSquare, c.age);
        const bool changed = hero_attack_input(a.hero, a.args());
        EXPECT_EQ(a.hero.state, c.after);
        // The result reports a change of state only. The throw returns false even though it has
        // queued a command, so a caller cannot learn of a throw from the result.
        EXPECT_EQ(changed, c.after != c.state);
        // Only the throw row begins and ends in state 1. With the state unchanged, its effects are
        // seen in the last command record and in the held item's mode.
        if (c.state == 1 && c.after == 1) {
            ASSERT_FALSE(a.hero.command_records.empty());
            EXPECT_EQ(a.hero.command_records.back().kind, 1);
            EXPECT_EQ(a.hero.command_records.back().sound, 27);
            EXPECT_EQ(a.hero.held_item->held_item_mode, 10);
        }
    }
}

TEST(HeroAttackInput, NothingWithoutTheWrenchInHand) {
    struct Case {
        const char* what;
        bool held_item;
        uint32_t tag, id;
        uint8_t attack_block, body;
    };
    // Each row breaks one condition and leaves the others met, so the same press would give state
    // 19 if that one check were dropped.
    const Case cases[] = {
        {"nothing in hand", false, 2, 8, 0, 0},   {"not an item of the table", true, 1, 8, 0, 0},
        {"attacks blocked", true, 2, 8, 1, 0},    {"a body", true, 2, 8, 0, 1},
        {"another item without a routine", true, 2, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attack a;
        // Tag and id still name the wrench here, so the empty optional alone has to stop the
        // attack, before anything reads through it.
        if (!c.held_item) a.hero.held_item.reset();
        a.hero.held_item_tag = c.tag;
        a.hero.held_item_id = c.id;
        a.hero.attack_block = c.attack_block;
        a.hero.active_body = c.body;
        a.press(kSquare, 0);
        EXPECT_FALSE(hero_attack_input(a.hero, a.args()));
        EXPECT_EQ(a.hero.state, 0u);
    }
}

TEST(HeroAttackInput, TheWrenchInTheAir) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t frames;
        int age;
        float ground_distance;
        int16_t capsule_hold;
        uint8_t pit;
        uint32_t after;
    };
    // Height picks the attack: low gives the combo (19), high the jump attack (20). The limit
    // depends on the state, so 0.3 is high in a jump (limit 0.1) but low when gliding (limit
    // 0.57). With the capsule hold set, a jump at 0.5 counts as low too. Low over a pit gives no
    // attack at all, not the jump attack. The pad window is ten entries, ages 0 to 9.
    const Case cases[] = {
        {"high in a jump: the jump attack", 7, 20, 0, 2.0f, 0, 0, 20},
        {"just off the ground: the combo", 7, 20, 0, 0.05f, 0, 0, 19},
        {"descending at 0.5: the combo", 7, 20, 0, 0.5f, 1, 0, 19},
        {"descending at 0.6: the jump attack", 7, 20, 0, 0.6f, 1, 0, 20},
        {"too early in the jump", 7, 10, 0, 2.0f, 0, 0, 7},
        {"a press 9 frames back", 6, 20, 9, 2.0f, 0, 0, 20},
        {"a press 10 frames back", 6, 20, 10, 2.0f, 0, 0, 6},
        {"low over a pit", 7, 20, 0, 0.05f, 0, 1, 7},
        {"at 0.3 in a jump: above 0.1", 7, 20, 0, 0.3f, 0, 0, 20},
        {"at 0.3 gliding: below 0.57", 8, 20, 0, 0.3f, 0, 0, 19},
        {"at 0.6 gliding", 8, 20, 0, 0.6f, 0, 0, 20},
        {"high in a running jump", 9, 20, 0, 2.0f, 0, 0, 20},
        {"high in a wall jump", 17, 20, 0, 2.0f, 0, 0, 20},
        {"high after a swing", 45, 20, 0, 2.0f, 0, 0, 20},
        {"not an air state: the hurt knockback", 22, 20, 0, 2.0f, 0, 0, 22},
        {"not an air state: the pack jump", 10, 20, 0, 2.0f, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attack a;
        a.hero.state = c.state;
        // The kind comes from the state table so that it agrees with the state; the idle kind set
        // by the constructor would not fit an air state.
        a.hero.state_kind = HERO_STATES[c.state].kind;
        a.hero.state_frames = c.frames;
        a.hero.ground_distance = f(c.ground_distance);
        a.hero.jump_capsule_hold = c.capsule_hold;
        a.hero.pit_floor = c.pit;
        a.press(kSquare, c.age);
        hero_attack_input(a.hero, a.args());
        EXPECT_EQ(a.hero.state, c.after);
    }
}

TEST(HeroAttackInput, TheFlipAndDoubleJumpTakeAttacksOnlyInTheirFrameWindows) {
    // The side or back flip takes the jump attack while its animation frame is
    // not negative and below 20.000002 (jump variant 3) or 18.000002 (the
    // others); the double jump below 32.000004. Both look 18 entries back in
    // the pad history, the other air states 10.
    const Ps2Float flip3 = f(20.000002f), flip = f(18.000002f), twice = f(32.000004f);
    // One less in the bit pattern is the next smaller value only for floats above zero. From zero
    // it would wrap to all bits set, and for a negative number it would step towards zero.
    auto below = [](Ps2Float v) { return Ps2Float::from_bits(v.bits - 1); };
    struct Case {
        const char* what;
        uint32_t state;
        int32_t variant;
        Ps2Float time;
        int age;
        uint32_t after;
    };
    // Frame 19 lies between the two limits, so the same frame attacks in variant 3 and not in
    // variant 0. The upper limit is excluded and 0 is included, while -0.5 fails although it is
    // below both limits. Age 17 is the eighteenth entry, as age 0 is the first, so 18 is already
    // too old.
    const Case cases[] = {
        {"variant 3 just below its limit", 11, 3, below(flip3), 0, 20},
        {"variant 3 at its limit", 11, 3, flip3, 0, 11},
        {"variant 3 between the two limits", 11, 3, f(19.0f), 0, 20},
        {"variant 0 between the two limits", 11, 0, f(19.0f), 0, 11},
        {"variant 0 just below its limit", 11, 0, below(flip), 0, 20},
        {"variant 0 at its limit", 11, 0, flip, 0, 11},
        {"variant 2 at frame 0", 11, 2, f(0.0f), 0, 20},
        {"a negative frame", 11, 3, f(-0.5f), 0, 11},
        {"the flip: a press 17 frames back", 11, 0, f(5.0f), 17, 20},
        {"the flip: a press 18 frames back", 11, 0, f(5.0f), 18, 11},
        {"the double jump just below its limit", 14, 0, below(twice), 0, 20},
        {"the double jump at its limit", 14, 0, twice, 0, 14},
        {"the double jump: a press 17 frames back", 14, 0, f(5.0f), 17, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attack a;
        a.hero.state = c.state;
        a.hero.state_kind = HERO_STATES[c.state].kind;
        a.hero.state_frames = 20;
        a.hero.jump_mode = c.variant;
        // Well above the heights at which the combo is chosen, so a press that is taken gives 20
        // and not 19.
        a.hero.ground_distance = f(2.0f);
        // The windows are measured on the animation's frame, not on the frames spent in the state,
        // which stay at 20 in all rows.
        a.anim.state.time = c.time;
        a.press(kSquare, c.age);
        hero_attack_input(a.hero, a.args());
        EXPECT_EQ(a.hero.state, c.after);
    }
}

TEST(HeroHoverCheck, ADoubleTapOfR1Within29Frames) {
    // The Reradazozi under a gravity mode keeps the pack from hovering.
    struct Case {
        int gap;
        uint32_t kind;
        int32_t grounded;
        int16_t gravity;
        uint8_t reradazozi;
        bool hovers;
    };
    // A gap of 29 frames hovers and 30 does not. In a jump or a fall the double tap counts only
    // with grounded frames, which idle does not need. The Reradazozi and the gravity mode prevent
    // the hover only together: either one alone still hovers.
    const Case cases[] = {{29, hero_kind::kIdle, 0, 0, 0, true}, {30, hero_kind::kIdle, 0, 0, 0, false},
                          {5, hero_kind::kIdle, 0, 0, 0, true},  {5, hero_kind::kJump, 0, 0, 0, false},
                          {5, hero_kind::kJump, 1, 0, 0, true},  {5, hero_kind::kFall, 1, 0, 0, true},
                          {5, hero_kind::kFall, 0, 0, 0, false}, {5, hero_kind::kIdle, 0, 1, 0, true},
                          {5, hero_kind::kIdle, 0, 1, 1, false}, {5, hero_kind::kIdle, 0, 0, 1, true}};
    for (const Case& c : cases) {
        Attack a;
        a.hero.state_kind = c.kind;
        a.hero.grounded_frames = c.grounded;
        a.hero.gravity_mode_request = c.gravity;
        a.hero.has_reradazozi = c.reradazozi;
        // These two fields put the pack on show; without them no tap is counted, as the end of
        // this test checks.
        a.hero.pack_channel_state = 2;
        a.hero.pack_item = 3;
        // The check runs once per frame, also on the frames without a tap, so that the time
        // between taps passes. For a gap of 29 that is 30 calls, with taps in the first and the
        // last. The button is up in between, which makes the second tap a new press.
        for (int t = 0; t <= c.gap; ++t) {
            const bool tap = t == 0 || t == c.gap;
            a.pad.buttons = tap ? pad::kR1 : 0;
            a.pad.pressed = tap ? pad::kR1 : 0;
            hero_thruster_hover_check(a.hero, a.args());
        }
        EXPECT_EQ(a.hero.state == 129, c.hovers) << c.gap << " frames, kind " << c.kind << ", gravity "
                                                 << c.gravity << ", reradazozi " << int{c.reradazozi};
    }
    // While the pack is busy a double tap does not hover.
    Attack busy;
    busy.hero.pack_channel_state = 2;
    busy.hero.pack_item = 3;
    busy.hero.pack_busy = 1;
    // A gap of 5 hovers in the idle row above, so the busy flag is what prevents it here.
    for (int t = 0; t <= 5; ++t) {
        busy.pad.buttons = busy.pad.pressed = t == 0 || t == 5 ? pad::kR1 : 0;
        hero_thruster_hover_check(busy.hero, busy.args());
    }
    EXPECT_NE(busy.hero.state, 129u);
    // The count is still 0 after two taps, so a busy pack does not even remember the first one.
    EXPECT_EQ(busy.hero.hover_retrigger_frames, 0);
    // Without the pack shown nothing counts.
    Attack n;
    n.pad.buttons = n.pad.pressed = pad::kR1;
    hero_thruster_hover_check(n.hero, n.args());
    EXPECT_EQ(n.hero.hover_retrigger_frames, 0);
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

TEST(HeroWrenchThrow, AlongTheFacingUntilFrame20ThenAlongTheView) {
    const Ps2Float pi = ps2::kPi;
    struct Case {
        const char* what;
        int32_t frames;
        float base_yaw;
        uint8_t reradazozi;
        bool aimed;
        Ps2Float heading;  // aimed: the view heading less 0.12217305, wrapped
    };
    // For the wrapped row, -3.1 less 0.12217305 is about -3.2222, below -pi, and a full turn
    // brings it to about 3.0610. The turn is added as pi twice, in console arithmetic, because the
    // heading is compared exactly and another order of sums could round differently.
    const Case cases[] = {
        {"frame 20: the base yaw", 20, 0.5f, 0, false, {}},
        {"frame 20 under the Reradazozi: the rotation's first row", 20, 0.5f, 1, false, {}},
        {"frame 21: aimed, nothing in the way", 21, 1.0f, 0, true,
         formats::ps2_sub(f(1.0f), f(0.12217305f))},
        {"aimed past -pi: wrapped", 21, -3.1f, 0, true,
         formats::ps2_add(formats::ps2_add(formats::ps2_sub(f(-3.1f), f(0.12217305f)), pi), pi)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.state = 1;
        h.state_frames = c.frames;
        h.base_angles.z = f(c.base_yaw);
        // Set apart from every base yaw in the table, so a heading taken from this field would
        // fail.
        h.rotation.z = f(2.0f);
        h.has_reradazozi = c.reradazozi;
        // The gravity mode is raised along with the Reradazozi, so the row under it has both.
        h.gravity_mode_request = c.reradazozi;
        // The row has length 1 (0.36 + 0.64) and points partly up, so it cannot be mistaken for a
        // level direction made from the yaw. Its fourth component is 1, but the direction is
        // expected with 0 there, so the row must not be copied whole.
        h.rotation_matrix[0] = {f(0.0f), f(0.6f), f(0.8f), f(1.0f)};
        h.position = {f(3.0f), f(4.0f), f(5.0f), {}};
        HeroTickContext ctx;
        const WrenchThrow t = hero_wrench_throw(h, ctx);
        EXPECT_EQ(t.aimed, c.aimed);
        // With this plain context the throw starts at the hero's position, aimed or not. In the
        // rig below it starts at the view's eye.
        EXPECT_EQ(t.from, h.position);
        if (c.aimed) {
            EXPECT_EQ(t.heading, c.heading);
            // Level along the view (the console arc tangent is within 2e-7 of 0).
            EXPECT_NEAR(t.elevation.to_host(), 0.0f, 2e-7f);
            const formats::Ps2SinCos sc = formats::ps2_sincos(c.heading);
            EXPECT_EQ(t.direction.x, sc.cos);
            EXPECT_EQ(t.direction.y, sc.sin);
            EXPECT_NEAR(t.direction.z.to_host(), 0.0f, 2e-7f);
        } else if (c.reradazozi != 0) {
            EXPECT_EQ(t.direction, (Ps2Vec{f(0.0f), f(0.6f), f(0.8f), {}}));
        } else {
            const formats::Ps2SinCos sc = formats::ps2_sincos(f(c.base_yaw));
            EXPECT_EQ(t.direction, (Ps2Vec{sc.cos, sc.sin, f(0.0f), {}}));
        }
    }
    // Aimed along the look view down at the room's floor: toward the point
    // the probe meets, from the view's eye.
    HeroRig rig;
    // The eye is 0.5 above the hero's position and looks along -x, 0.6 radians down, so the view
    // meets the floor in front of the hero.
    rig.tick.camera_eye = {f(104.0f), f(102.0f), f(11.5f)};
    rig.tick.camera_values = {pi, f(-0.6f)};
    HeroRecord& h = rig.hero;
    h.state = 1;
    h.state_frames = 30;
    h.position = {f(104.0f), f(102.0f), f(11.0f), {}};
    const WrenchThrow t = hero_wrench_throw(h, rig.context());
    // An unaimed throw would make the numbers below meaningless, so the test stops here.
    ASSERT_TRUE(t.aimed);
    EXPECT_EQ(t.from, (Ps2Vec{f(104.0f), f(102.0f), f(11.5f), {}}));
    // The floor (z 10) is met 1.5 / sin 0.6 along the view, 2.2 units back along -x.
    const float back = 1.5f * std::cos(0.6f) / std::sin(0.6f);
    // A heading along -x may come out as pi or as -pi, so the sign is dropped. The 0.12217305
    // taken off when nothing is in the way is absent here: the throw goes to the point itself.
    EXPECT_NEAR(std::fabs(t.heading.to_host()), 3.14159265f, 1e-3f);
    // The drop is 1.0, from the hero's z of 11 to the floor at 10, and not the eye's 1.5. The
    // elevation is therefore about -0.428, flatter than the view's own -0.6.
    EXPECT_NEAR(t.elevation.to_host(), -std::atan2(1.0f, back), 1e-3f);
    // With that elevation the direction is about -0.910 in x and -0.415 in z, which shows that it
    // follows the corrected angle and not the view.
    EXPECT_NEAR(t.direction.x.to_host(), -std::cos(std::atan2(1.0f, back)), 1e-3f);
    EXPECT_NEAR(t.direction.z.to_host(), -std::sin(std::atan2(1.0f, back)), 1e-3f);
}

}  // namespace
}  // namespace qz::game::test
