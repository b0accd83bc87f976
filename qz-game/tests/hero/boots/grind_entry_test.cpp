// The entry of the grind, the Reradazozi and the cable slide: the speed
// brought onto the path, what a grind from another grind keeps, the grind
// jumps' heights and refusal, the alternating swings and the cable start.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/hit_surface.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Ps2Float is turned into a host float here so the tests can do plain arithmetic; f() packs the
// results back.
float grind_value(Ps2Float v) { return v.to_host(); }

// The hero on a straight rail along +x through his position (path 1 of the
// level's list; path 0 is another rail).
struct GrindRail {
    // The rail is fixed at construction from the rig's starting position. A test that moves the
    // hero afterwards leaves the rail where it was, unless it also replaces the points in
    // rig.rails[1].
    HeroRig rig;
    GrindRail() {
        HeroRecord& hero = rig.hero;
        const float x = grind_value(hero.position.x), y = grind_value(hero.position.y),
                    z = grind_value(hero.position.z);
        // The second rail is 10 long and starts at the hero, so the point 1.0 ahead is (x + 1, y,
        // z) and the direction toward it is (1, 0, 0). The speed along the rail is then just the x
        // part of his movement.
        rig.rails = {{{Ps2Vec{f(0.0f), f(0.0f), f(0.0f), f(0.0f)}, Ps2Vec{f(1.0f), f(0.0f), f(0.0f), {}}}, {}},
                     {{Ps2Vec{f(x), f(y), f(z), {}}, Ps2Vec{f(x + 10.0f), f(y), f(z), {}}}, {}}};
        // Both indices name the same rail, so one fixture serves the grind states and the cable
        // slide (116).
        hero.grind_path = 1;
        hero.cable_path = 1;
    }
    // Returns whether the state was taken, and can be called repeatedly on one fixture to chain
    // states, as the blocked jump test does.
    bool enter(uint32_t state, bool anim = true) { return hero_set_state(rig.hero, rig.args(), state, anim); }
};

TEST(GrindEntry, TheSpeedBroughtOntoTheRail) {
    struct Case {
        const char* what;
        float dx, dy;
        uint32_t from_kind;
        float speed;
    };
    // With the direction (1, 0, 0), a movement of (0.1, 0) gives 0.1 and (0, 0.1) gives 0. A
    // backward movement keeps its sign: -0.05 is expected, not 0. In the last row the same 0.1
    // movement must be ignored.
    const Case cases[] = {
        {"moving along the rail", 0.1f, 0.0f, 1, 0.1f},
        {"moving across it", 0.0f, 0.1f, 1, 0.0f},
        {"moving away from the point ahead", -0.05f, 0.0f, 1, -0.05f},
        {"standing", 0.0f, 0.0f, 1, 0.0f},
        {"from another grind state: kept", 0.1f, 0.0f, 15, 0.3f},
    };
    for (const Case& c : cases) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        // Kind 15 is also what the entry leaves behind, so it has to be set before entering for
        // the hero to count as already grinding.
        hero.state_kind = c.from_kind;
        hero.frame_displacement = {f(c.dx), f(c.dy), f(0.0f), f(0.0f)};
        // These leftovers differ from what a fresh grind leaves (0.3 matches no fresh row's speed,
        // 0.2 is not 0, 1 is not -1), so a missing reset shows up.
        hero.grind_entry_speed = f(0.3f);
        hero.grind_slope_speed = f(0.2f);
        hero.grind_switch_side = 1;
        ASSERT_TRUE(r.enter(40)) << c.what;
        EXPECT_FLOAT_EQ(grind_value(hero.grind_entry_speed), c.speed) << c.what;
        const bool kept = c.from_kind == 15;
        EXPECT_EQ(hero.grind_switch_side, kept ? 1 : -1) << c.what;
        EXPECT_EQ(hero.grind_slope_speed, kept ? f(0.2f) : f(0.0f)) << c.what;
        EXPECT_EQ(hero.state_kind, 15u) << c.what;
        EXPECT_EQ(hero.grind_direction, 1) << c.what;
        EXPECT_EQ(hero.grind_angle_offset, f(-1.5707964f)) << c.what;
        EXPECT_EQ(r.rig.anim.state.target_seq, 49) << c.what;
    }
    // A path index past the list: the speed part stays 0.
    GrindRail past;
    // The list holds two rails, so 2 is the first index outside it. The state is still entered.
    past.rig.hero.grind_path = 2;
    // The same movement gives 0.1 on a valid rail, so the 0 expected below comes from the missing
    // path and not from standing still.
    past.rig.hero.frame_displacement = {f(0.1f), f(0.0f), f(0.0f), f(0.0f)};
    ASSERT_TRUE(past.enter(40));
    EXPECT_EQ(past.rig.hero.grind_entry_speed, f(0.0f));
}

// The point ahead closer than a thousandth gives no direction, so no speed.
TEST(GrindEntry, APointAheadWithinAThousandthGivesNoSpeed) {
    struct Case {
        float ahead;  // the point 1.0 along the rail, from the hero
        float speed;
    };
    // The two distances lie either side of 0.001. At 0.0015 the direction is still normalised to
    // full length, so the whole 0.1 comes through, not a share scaled by the tiny distance.
    for (const Case c : {Case{0.0015f, 0.1f}, Case{0.0005f, 0.0f}}) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        const float x = grind_value(hero.position.x), y = grind_value(hero.position.y),
                    z = grind_value(hero.position.z);
        // Starting the rail at x + ahead - 1 puts the point 1.0 along it at x + ahead; for 0.0015
        // the rail starts 0.9985 behind the hero.
        const float start = x + c.ahead - 1.0f;
        r.rig.rails[1].points = {Ps2Vec{f(start), f(y), f(z), {}}, Ps2Vec{f(start + 10.0f), f(y), f(z), {}}};
        hero.frame_displacement = {f(0.1f), f(0.0f), f(0.0f), f(0.0f)};
        ASSERT_TRUE(r.enter(40));
        EXPECT_FLOAT_EQ(grind_value(hero.grind_entry_speed), c.speed) << c.ahead;
    }
}

// The entry speed against a plain model: the unit vector toward the point
// 1.0 ahead is d / |d| (a division per component, not a product with the
// reciprocal), dotted with the last movement as z + (y + x).
TEST(GrindEntry, TheEntrySpeedAgainstAPlainModel) {
    // The fixed seed repeats the same draws on each run of a build, so the index printed on
    // failure identifies a case. Adding or reordering draws changes the rails that follow.
    std::mt19937 gen(2645);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), step(-0.2f, 0.2f), along(0.5f, 12.0f);
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        const float x = grind_value(hero.position.x), y = grind_value(hero.position.y),
                    z = grind_value(hero.position.z);
        // A rail from a point near the hero in a random direction.
        const float ox = x + step(gen), oy = y + step(gen), oz = z + step(gen);
        const float l = along(gen);
        // The length factor runs from 0.5 to 12, so some rails are shorter than the 1.0
        // look-ahead. The z part is scaled by 0.3 to keep them flatter.
        const SplineVec a{ox, oy, oz}, b{ox + l * unit(gen), oy + l * unit(gen), oz + 0.3f * l * unit(gen)};
        r.rig.rails[1].points = {Ps2Vec{f(a.x), f(a.y), f(a.z), {}}, Ps2Vec{f(b.x), f(b.y), f(b.z), {}}};
        hero.frame_displacement = {f(step(gen)), f(step(gen)), f(step(gen)), f(0.0f)};
        // Each movement part is at most 0.2, so no projected speed can exceed about 0.35. A
        // leftover 0.75 therefore cannot pass for a computed one.
        hero.grind_entry_speed = f(0.75f);
        ASSERT_TRUE(r.enter(40));

        const SplineVec points[] = {a, b};
        // The point ahead comes from the spline code itself, so this test checks the direction and
        // the projection, not the spline evaluation.
        const std::vector<SplinePoint> spline = spline_segment_lengths(points);
        SplineCursor cursor{};
        const SplineVec p = spline_point_at(spline, spline.size(), false, 1.0f, cursor).point;
        const float dx = p.x - x, dy = p.y - y, dz = p.z - z;
        // The grouping here and in the sum for the speed is deliberate: the result is compared
        // exactly, and adding floats in another order can change the last bit.
        const float length = std::sqrt((dx * dx + dy * dy) + dz * dz);
        // Written as a negation so that a NaN length would also take the no-speed branch.
        if (!(length > 0.001f)) {
            EXPECT_EQ(hero.grind_entry_speed, f(0.0f)) << i;  // a fresh grind starts from 0
            continue;
        }
        const float ux = dx / length, uy = dy / length, uz = dz / length;
        const float mx = grind_value(hero.frame_displacement.x), my = grind_value(hero.frame_displacement.y),
                    mz = grind_value(hero.frame_displacement.z);
        const float speed = uz * mz + (uy * my + ux * mx);
        ASSERT_EQ(grind_value(hero.grind_entry_speed), speed) << i;
        ++checked;
    }
    // Keeps the loop from passing on skipped cases: at most 19 of the 400 may fall in the no-speed
    // branch.
    EXPECT_GT(checked, 380);
}

TEST(GrindEntry, TheGrindJumpsHeights) {
    struct Case {
        const char* what;
        bool surface5;
        float x, y, z;
        float low, high, gravity;
    };
    // The first and last rows share a position and differ in the surface flag, so position alone
    // does not give the high jump. The row exactly 10 away expects the lower pair, so the limit
    // itself counts as outside. In each row the maximum is the low height plus 0.05.
    const Case cases[] = {
        {"the high rail near its point", true, 331.0f, 104.0f, 140.0f, 7.7999997f, 7.8499994f, 0.003888889f},
        {"the high rail elsewhere", true, 331.0f, 104.0f, 134.0f, 7.0999999f, 7.1499996f, 0.003888889f},
        {"the high rail exactly 10 from its point", true, 331.0f, 104.0f, 135.0f, 7.0999999f, 7.1499996f,
         0.003888889f},
        {"another rail", false, 331.0f, 104.0f, 140.0f, 2.4f, 2.45f, 0.0075f},
    };
    for (const Case& c : cases) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        // This moves the hero away from the rail the fixture built; the expected jump values
        // follow from his position and the surface flag.
        hero.position = {f(c.x), f(c.y), f(c.z), f(1.0f)};
        hero.surface_flags[surface_flag::kSurface5] = c.surface5 ? 1 : 0;
        ASSERT_TRUE(r.enter(41)) << c.what;
        EXPECT_EQ(hero.jump_height, f(c.low)) << c.what;
        EXPECT_EQ(hero.jump_base_height, f(c.low)) << c.what;
        EXPECT_EQ(hero.jump_max_height, f(c.high)) << c.what;
        EXPECT_EQ(hero.jump_gravity, f(c.gravity)) << c.what;
        EXPECT_EQ(hero.jump_low_capsule_frame, 5) << c.what;
        EXPECT_EQ(hero.state_kind, 15u) << c.what;
        EXPECT_EQ(r.rig.anim.state.target_seq, 80) << c.what;
    }
}

TEST(GrindEntry, TheSwitchJumpFacesItsWayAndABlockedJumpStaysOnTheRail) {
    // The switch runs from (0, 0) to (1, 0), a heading of 0. Yaw 0 faces along it and picks
    // sequence 30; yaw 3.0 faces almost the opposite way and picks 31. The 1.6 below merely
    // separates these two inputs and does not pin the game's own threshold.
    for (const float yaw : {0.0f, 3.0f}) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        hero.grind_switch_from = {f(0.0f), f(0.0f)};
        hero.grind_switch_to = {f(1.0f), f(0.0f)};
        hero.rotation.z = f(yaw);
        ASSERT_TRUE(r.enter(42));
        EXPECT_EQ(r.rig.anim.state.target_seq, yaw > 1.6f ? 31 : 30) << yaw;
        EXPECT_EQ(hero.jump_low_capsule_frame, 2);
        EXPECT_EQ(hero.jump_gravity, f(0.0066666668f));
    }
    for (const uint32_t jump : {41u, 42u}) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        ASSERT_TRUE(r.enter(40));
        // Non-zero counters are planted after the grind has begun, so a refused jump that still
        // restarted the state would be caught. The block is set last, once state 40 has been
        // entered.
        hero.state_frames = 17;
        hero.state_phase = 2;
        hero.jump_block = 1;
        EXPECT_FALSE(r.enter(jump)) << jump;
        EXPECT_EQ(hero.state, 40u) << jump;
        EXPECT_EQ(hero.state_frames, 17) << jump;
        EXPECT_EQ(hero.state_phase, 2u) << jump;
    }
}

TEST(GrindEntry, ChainedSwingsAlternate) {
    struct Case {
        uint32_t state, prev;
        int32_t step_before;
        int32_t step;
        uint8_t sequence;
        int32_t frame;
    };
    // State 43 alternates steps 0 and 1, state 112 steps 5 and 6. A swing that does not follow its
    // own state starts at the first of the pair. The last row chains 112 from step 0, which is
    // neither of its steps, and expects 6.
    const Case cases[] = {
        {43, 0, 0, 0, 78, 0},  {43, 43, 0, 1, 79, 0},  {43, 43, 1, 0, 78, 0},
        {112, 0, 0, 5, 92, 1}, {112, 112, 5, 6, 93, 0}, {112, 112, 6, 5, 92, 1}, {112, 112, 0, 6, 93, 0},
    };
    for (const Case& c : cases) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        // The previous state is written directly instead of entered, so the step set on the next
        // line reaches the swing unchanged.
        hero.state = c.prev;
        hero.wrench_combo_step = c.step_before;
        hero.held_item_tag = 2;
        hero.held_item = HeldItem{};
        hero.held_item->held_item_class = 71;
        ASSERT_TRUE(r.enter(c.state)) << c.state << " after " << c.prev;
        EXPECT_EQ(hero.wrench_combo_step, c.step) << c.state << " after " << c.prev;
        EXPECT_EQ(r.rig.anim.state.target_seq, c.sequence) << c.state << " after " << c.prev;
        EXPECT_EQ(hero.held_model_anim_request, 1u);
        // The held model's sequence is the hero's less an offset per state. Both states end up on
        // the same pair: 78 - 66 and 92 - 80 give 12, 79 - 66 and 93 - 80 give 13.
        EXPECT_EQ(hero.held_model_anim_seq, c.sequence - (c.state == 43 ? 66 : 80));
        EXPECT_EQ(hero.held_model_anim_start_frame, static_cast<uint32_t>(c.frame));
        // The division is done in the console's number type so that its rounding matches the
        // stored rate exactly.
        EXPECT_EQ(r.rig.anim.state.rate, formats::ps2::kOne / f(c.state == 43 ? 4.0f : 5.0f));
    }
}

TEST(GrindEntry, TheGrindHurt) {
    // With the rail frames at 0 the hit costs one health, 3 to 2; with 5 it costs none. The speed,
    // the velocity and the animation are expected to be the same in both.
    for (const int32_t rail_frames : {0, 5}) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        hero.health = 3;
        hero.grind_rail_frames = rail_frames;
        // The earlier speed must be replaced by the fixed value below, unlike a grind entered from
        // a grind, which keeps its own.
        hero.grind_entry_speed = f(0.2f);
        ASSERT_TRUE(r.enter(66));
        EXPECT_EQ(hero.health, rail_frames == 0 ? 2 : 3);
        EXPECT_EQ(hero.grind_entry_speed, f(0.041666668f));
        EXPECT_EQ(hero.hurt_countdown, 77);
        EXPECT_EQ(hero.velocity, (Ps2Vec{f(0.0f), f(0.0f), f(0.16666667f), f(0.0f)}));
        EXPECT_EQ(r.rig.anim.state.target_seq, 16);
        EXPECT_EQ(r.rig.anim.state.to_frame, 2);
        EXPECT_EQ(r.rig.anim.state.curve, 2) << "blend -3 is the third curve";
    }
}

// The cable slide starts its sequence either way and never backwards.
TEST(GrindEntry, TheCableSlideStart) {
    struct Case {
        float dx;
        bool anim;
        float speed;
    };
    // The rows vary two things at once: a forward movement with the animation flag on, and a
    // backward one with it off. The backward movement gives 0 where the grind entry would keep a
    // negative speed, and sequence 115 is expected in both.
    for (const Case& c : {Case{0.2f, true, 0.1f}, Case{-0.2f, false, 0.0f}}) {
        GrindRail r;
        HeroRecord& hero = r.rig.hero;
        hero.frame_displacement = {f(c.dx), f(0.0f), f(0.0f), f(0.0f)};
        ASSERT_TRUE(r.enter(116, c.anim));
        EXPECT_FLOAT_EQ(grind_value(hero.cable_speed), c.speed) << c.dx;
        EXPECT_EQ(r.rig.anim.state.target_seq, 115) << c.dx;
        EXPECT_EQ(hero.state_kind, 26u);
        EXPECT_EQ(hero.item_stowed, 1);
    }
}

}  // namespace
}  // namespace qz::game::test
