// The level-14 cart (class 685): its start checks and the path lengths, the
// call zones, boarding, the rides along paths A and B with their turn, the
// lamp, the sounds and a headless run of both rides, pinned.
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/cart.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace cpv = voruziz_cart_pvar;
namespace cst = voruziz_cart_state;
using test::f32_of;
using test::i32_of;

// The same number serves as the cart's handle in the table and as the hero's ground_hit_moby word,
// so the boarding tests can name the cart, or another moby such as 2 or 5, directly.
constexpr uint64_t kCart = 1;
// This indexes groups.states; a test sets that entry before the first update, because the cart
// reads it on its start tick.
constexpr uint32_t kGroup = 3;
// Path A runs 10 units along x, path B 8 units along y, both from the start
// station at (100, 50, 10).
constexpr std::array<float, 3> kStart = {100, 50, 10}, kEndA = {110, 50, 10}, kEndB = {100, 58, 10};

// A level holding one cart with valid start data, so a test changes only the value it is about.
// The constructor leaves the cart in its start state: the first update() runs the start checks and
// parks it, and a call zone or boarding acts from the second update on.
struct CartRig {
    test::VoruzizLevel v;
    int32_t a = 0, b = 0, outline = 0;

    // Eleven outline points is the count the start check accepts. Other counts are passed only to
    // get the cart removed.
    explicit CartRig(size_t outline_points = 11) {
        // Both paths have three points, hence two segments. A's are 4 and 6 long (10 in all), B's
        // 4 and 4 (8 in all). The unequal split of A lets a test tell its last segment from its
        // first.
        a = v.add_path({kStart, {104, 50, 10}, kEndA});
        b = v.add_path({kStart, {100, 54, 10}, kEndB});
        outline = v.add_path(std::vector<std::array<float, 3>>(outline_points));
        const int32_t start_zone = v.add_cuboid(kStart[0], kStart[1], kStart[2]);
        const int32_t zone_a = v.add_cuboid(kEndA[0], kEndA[1], kEndA[2]);
        const int32_t zone_b = v.add_cuboid(kEndB[0], kEndB[1], kEndB[2]);
        MobyRecord& m = cart();
        m.class_id = kVoruzizCartClass;
        m.state = cst::kStart;
        // The start test for a marked cart puts this same id, 40, in destroyed_ids; the two must
        // stay equal.
        m.spawn_id = 40;
        // The block must have its size before the put calls below write into it. Fields not set
        // here begin as zero, so the -1 values checked after the start come from the cart itself.
        m.pvars.assign(128, 0);
        test::put_i32(m, cpv::kSplineA, a);
        test::put_i32(m, cpv::kSplineB, b);
        test::put_i32(m, cpv::kOutline, outline);
        test::put_i32(m, cpv::kZoneStart, start_zone);
        test::put_i32(m, cpv::kZoneEndA, zone_a);
        test::put_i32(m, cpv::kZoneEndB, zone_b);
        test::put_i32(m, cpv::kGroup, static_cast<int32_t>(kGroup));
        // The start has no tilt or pitch and the three headings differ (0.5, 1.5 and -1.0), so a
        // wrong end or a missing turn shows up in the rotation.
        test::put_vec(m, cpv::kStartRotation, {0.0f, 0.0f, 0.5f, 0.0f});
        test::put_vec(m, cpv::kEndRotationA, {0.4f, 0.2f, 1.5f, 0.0f});
        test::put_vec(m, cpv::kEndRotationB, {-0.4f, 0.1f, -1.0f, 0.0f});
        // The cart's axes: x along the world's x, y along its y.
        m.matrix = {};
        m.matrix[0] = Ps2Float::from_host(1.0f);
        m.matrix[5] = Ps2Float::from_host(1.0f);
        // The hero waits outside the three zones and over 40 units away on both x and y, so
        // nothing calls the cart and its lamp stays dim until a test moves him.
        v.put_hero(0, 0, 0);
    }
    MobyRecord& cart() { return v.moby(kCart); }
    float pv(uint64_t at) { return f32_of(cart(), at); }
    void update() {
        ServicesContext ctx = v.context();
        voruziz_cart_update(ctx, kCart);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) update();
    }
    // Reads the cart's position at the moment of the call, so it works at either end. Boarding
    // itself happens in the next update().
    void board() {
        v.put_hero(cart().position.x.to_host(), cart().position.y.to_host(), cart().position.z.to_host());
        v.stand_on(kCart);
    }
    // Ticks until the state, carrying the hero; the ticks taken (-1: never).
    int until(uint8_t state, int limit = 2000) {
        for (int n = 1; n <= limit; ++n) {
            update();
            // The update writes the movement record, so the hero is carried after it. Carried
            // before, he would lag the cart by one tick's step.
            v.carry_hero(kCart, cpv::kMovement);
            if (cart().state == state) return n;
        }
        return -1;
    }
    std::array<float, 3> position() {
        return {cart().position.x.to_host(), cart().position.y.to_host(), cart().position.z.to_host()};
    }
};

float distance(const std::array<float, 3>& p, const std::array<float, 3>& q) {
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// The row table and the routine table are parallel: the row's index in kUnitRows picks the
// routine. Adding a row to one without the other would shift this match.
TEST(VoruzizCart, IsTheBuiltRoutineOfItsRow) {
    const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [](const auto& r) { return r.name == "U502 685"; });
    // Must stop the test here: with no such row the index below would lie past the end of the
    // routine table.
    ASSERT_NE(it, kUnitRows.end());
    EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], &voruziz_cart_update);
}

// ---- Path lengths -------------------------------------------------------------------

TEST(VoruzizCartSplineLength, WritesSegmentLengthsAndReturnsTheOpenLength) {
    // Each point's fourth lane receives the length to the next point, and the last point's the
    // length back to the first. The returned sum leaves that closing length out: two points 2
    // apart store 2 and 2 but return 2.
    struct Case {
        std::vector<std::array<float, 3>> points;
        std::vector<float> lengths;  // the fourth lanes after the call
        float open;
    };
    const Case cases[] = {
        // 3-4-5, 12 up (5-12-13), back to the start: 13.
        {{{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}, {5, 12, 13}, 17},
        {{{1, 2, 3}}, {0}, 0},
        {{{0, 0, 0}, {0, 0, 2}}, {2, 2}, 2},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        test::VoruzizLevel v;
        const int32_t index = v.add_path(c.points);
        EXPECT_EQ(voruziz_cart_spline_length(v.level.game, index), c.open);
        const PathPoints& p = v.level.game.path_table[static_cast<size_t>(index)];
        // The loop indexes both lists with one counter, so unequal sizes have to end the test
        // first.
        ASSERT_EQ(p.size(), c.lengths.size());
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].w.to_host(), c.lengths[i]) << i;
            EXPECT_EQ(p[i].x.to_host(), c.points[i][0]) << "the points stay";
        }
    }
    test::VoruzizLevel v;
    v.add_path({{0, 0, 0}, {3, 4, 0}});
    // With a single path in the table, 1 is the first index past its end and -1 lies before it.
    // Such an index gives a length of 0 rather than a read outside the table.
    for (int32_t bad : {-1, 1, 7}) EXPECT_EQ(voruziz_cart_spline_length(v.level.game, bad), 0.0f) << bad;
}

// ---- Start ----------------------------------------------------------------------------

TEST(VoruzizCart, StartsParkedAtTheFirstPointOfPathAOrIsRemoved) {
    // For path_a, -1 keeps the rig's good path, 9 is an index with no path behind it, and -2
    // stands for a path that exists but has no points. Both of the latter remove the cart, as does
    // an outline of any tried size but 11.
    struct Case {
        size_t outline_points;
        int32_t path_a;  // -1: the rig's
        bool kept;
    };
    for (const Case& c : {Case{11, -1, true}, Case{10, -1, false}, Case{12, -1, false}, Case{0, -1, false},
                          Case{11, 9, false}, Case{11, -2, false}}) {
        CartRig rig(c.outline_points);
        if (c.path_a == 9) test::put_i32(rig.cart(), cpv::kSplineA, 9);
        if (c.path_a == -2) test::put_i32(rig.cart(), cpv::kSplineA, rig.v.add_path({}));
        rig.update();
        const MobyRecord& m = rig.cart();
        if (!c.kept) {
            // A removed cart is recognised by a state of 253 or higher, not by one exact value.
            EXPECT_GE(m.state, 253) << c.outline_points << " " << c.path_a;
            continue;
        }
        EXPECT_EQ(m.state, cst::kParked);
        EXPECT_EQ(m.scene_state, voruziz_cart_mode::kSplineA);
        EXPECT_EQ(rig.position(), kStart);
        EXPECT_EQ(m.rotation.z.to_host(), 0.5f);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{0x30, 0x30, 0x30, 0x80}));
        // The start tick measures both paths and keeps the lengths; the ride tests divide the
        // travelled distance by them.
        EXPECT_EQ(rig.pv(cpv::kLengthA), 10.0f);
        EXPECT_EQ(rig.pv(cpv::kLengthB), 8.0f);
        EXPECT_EQ(rig.pv(cpv::kDirection), -1.0f);
        // Here -1 means that no voice is held. Zero would not do, since it can be a voice number.
        for (uint64_t at : {cpv::kRollVoice, cpv::kRollParameter, cpv::kBoardParameter}) EXPECT_EQ(i32_of(m, at), -1);
    }
}

// The choice of path B is made once, on the start tick, and kept in kUseB. Only 255 counts as
// done: 254 still gives path A. A marked cart takes A even with the group done.
TEST(VoruzizCart, TheGroupDoneAtTheStartSelectsPathBUnlessTheCartIsMarked) {
    struct Case {
        uint8_t group_state;
        bool marked;
        uint16_t use_b;
    };
    for (const Case& c : {Case{255, false, 1}, Case{0, false, 0}, Case{254, false, 0}, Case{255, true, 0}}) {
        CartRig rig;
        // Has to come before the first update, which is the one that reads the group.
        rig.v.groups.states[kGroup] = c.group_state;
        // The mark is a pair of the level and the cart's spawn id; both must match for it to
        // count.
        if (c.marked) rig.v.level.game.destroyed_ids.insert({int32_t{test::kVoruzizLevel}, int16_t{40}});
        rig.update();
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, kCart, cpv::kUseB), c.use_b) << int(c.group_state) << c.marked;
    }
}

// ---- Call zones and boarding -----------------------------------------------------------

TEST(VoruzizCart, AFarZoneCallsTheCartToThatEndAndTurnsIt) {
    struct Case {
        std::array<float, 3> hero;
        uint8_t mode;
        std::array<float, 3> end;
        float end_heading;
    };
    for (const Case& c : {Case{kEndA, voruziz_cart_mode::kSplineA, kEndA, 1.5f},
                          Case{kEndB, voruziz_cart_mode::kSplineB, kEndB, -1.0f}}) {
        CartRig rig;
        // This tick only parks the cart. The zones are tried on the next one, with the hero
        // already moved.
        rig.update();
        rig.v.put_hero(c.hero[0], c.hero[1], c.hero[2]);
        rig.update();
        EXPECT_EQ(rig.cart().scene_state, c.mode);
        EXPECT_EQ(rig.pv(cpv::kDirection), 1.0f);
        EXPECT_EQ(i32_of(rig.cart(), cpv::kCursorSegment), 1) << "the last segment";
        // The cursor starts at the far end of the path, not at the beginning: segment 1 with 6
        // units on A (4 + 2), or with 4 units on B.
        EXPECT_EQ(rig.pv(cpv::kCursorDistance), 4.0f + (c.mode == 0 ? 2.0f : 0.0f)) << "its length";
        // The glide slows as it nears the end, so the test gives it ample ticks and then compares
        // within 0.01 rather than exactly.
        rig.ticks(900);
        EXPECT_LT(distance(rig.position(), c.end), 0.01f);
        EXPECT_NEAR(rig.cart().rotation.z.to_host(), c.end_heading, 1e-3f);
        // Back in the start zone: the cart glides home, keeping its turn.
        rig.v.put_hero(kStart[0], kStart[1], kStart[2]);
        rig.ticks(900);
        EXPECT_LT(distance(rig.position(), kStart), 0.01f);
        EXPECT_EQ(rig.pv(cpv::kDirection), -1.0f);
        EXPECT_NEAR(rig.cart().rotation.z.to_host(), c.end_heading, 1e-3f);
    }
}

// Two rules of the zone check. When both far zones hold the hero, B's mode is the one left
// standing. And the direction changes even when the path called for can't be found, while the
// cursor and the position do not.
TEST(VoruzizCart, TheLaterFarZoneWinsAndAnInvalidPathStillTurnsTheDirection) {
    CartRig rig;
    rig.update();
    // A's far zone moved onto B's: both hold the hero.
    test::put_i32(rig.cart(), cpv::kZoneEndA, test::i32_of(rig.cart(), cpv::kZoneEndB));
    rig.v.put_hero(kEndB[0], kEndB[1], kEndB[2]);
    rig.update();
    EXPECT_EQ(rig.cart().scene_state, voruziz_cart_mode::kSplineB);

    CartRig invalid;
    invalid.update();
    // Broken only after the start tick, so the cart is already parked when index 30 stops naming a
    // path. With a good path B the cursor would go to segment 1.
    test::put_i32(invalid.cart(), cpv::kSplineB, 30);
    invalid.v.put_hero(kEndB[0], kEndB[1], kEndB[2]);
    invalid.update();
    EXPECT_EQ(invalid.pv(cpv::kDirection), 1.0f);
    EXPECT_EQ(i32_of(invalid.cart(), cpv::kCursorSegment), 0) << "the cursor stays";
    invalid.ticks(50);
    EXPECT_EQ(invalid.position(), kStart) << "no path: no glide";
}

// All the conditions must hold together: ground kind 1, the cart as the moby underfoot, no contact
// frames, and a distance strictly below 1. So 0.99 boards and 1.0 does not. Staying aboard is
// judged more loosely: an occupied cart also accepts ground kind 2.
TEST(VoruzizCart, BoardingNeedsTheHeroOnItNearItsCentreAndOnTheGround) {
    struct Case {
        float offset;  // the hero's distance from the cart's centre on x
        uint64_t kind;
        uint64_t on;
        int16_t contact;
        bool rides;
    };
    const Case cases[] = {
        {0.0f, 1, kCart, 0, true},   {0.99f, 1, kCart, 0, true}, {1.0f, 1, kCart, 0, false},
        {0.5f, 2, kCart, 0, false},  {0.5f, 1, 2, 0, false},     {0.5f, 1, kCart, 1, false},
    };
    for (const Case& c : cases) {
        CartRig rig;
        rig.update();
        rig.v.put_hero(kStart[0] + c.offset, kStart[1], kStart[2]);
        // The three ground fields are written by hand instead of through board(), so that each
        // case can spoil just one condition.
        rig.v.level.hero.ground_hit_kind = c.kind;
        rig.v.level.hero.ground_hit_moby = c.on;
        rig.v.level.hero.contact_frames = c.contact;
        rig.update();
        EXPECT_EQ(rig.cart().state, c.rides ? cst::kRiding : cst::kParked) << c.offset << " " << c.kind << " " << c.on;
    }
}

// A first boarding at the start station always heads outward. The group's state picks the path and
// also the mode: B is entered as kSplineBBoarded, distinct from the kSplineB that a far call zone
// sets, while A uses one mode for both.
TEST(VoruzizCart, BoardingAtTheStartRidesBWithTheGroupDoneElseA) {
    for (const uint8_t done : {uint8_t{255}, uint8_t{0}}) {
        CartRig rig;
        rig.v.groups.states[kGroup] = done;
        rig.update();
        rig.board();
        rig.update();
        EXPECT_EQ(rig.cart().scene_state, done == 255 ? voruziz_cart_mode::kSplineBBoarded : voruziz_cart_mode::kSplineA);
        EXPECT_EQ(rig.pv(cpv::kDirection), 1.0f);
        // The boarding tick only sets up the ride; no distance has been covered yet.
        EXPECT_EQ(rig.pv(cpv::kTravelled), 0.0f);
        // Riding goes through braking before it becomes occupied, so waiting for the two in this
        // order also checks that braking is not skipped.
        ASSERT_GT(rig.until(cst::kBraking), 0);
        ASSERT_GT(rig.until(cst::kOccupied), 0) << "the hero rode along";
        // Stopped (below 0.001 a tick) a little short; the glide goes on.
        const std::array<float, 3> end = done == 255 ? kEndB : kEndA;
        EXPECT_LT(distance(rig.position(), end), 0.07f);
        // The cart stays occupied while the last few hundredths of a unit are covered. The hero
        // has to be carried here too, or he would fall behind by that much.
        for (int n = 0; n < 300; ++n) {
            rig.update();
            rig.v.carry_hero(kCart, cpv::kMovement);
        }
        EXPECT_EQ(rig.cart().state, cst::kOccupied);
        EXPECT_LT(distance(rig.position(), end), 0.01f);
        EXPECT_LT(distance(rig.position(), {rig.v.level.hero.position.x.to_host(), rig.v.level.hero.position.y.to_host(),
                                            rig.v.level.hero.position.z.to_host()}),
                  0.01f)
            << "carried by the movement record";
        // Leaving the cart frees it on the very next update, with no delay.
        rig.v.step_off();
        rig.update();
        EXPECT_EQ(rig.cart().state, cst::kParked);
    }
}

// Ground kinds 1 and 2 both keep the cart occupied as long as the moby is the cart. Kind 0 frees
// it even though the moby word still names the cart, so the kind has to be tested along with the
// moby.
TEST(VoruzizCart, AnOccupiedCartIsFreedWhenTheHeroStandsOnAnythingElse) {
    struct Case {
        uint64_t kind, moby;
        uint8_t state;
    };
    // The hero on another moby, or a stale moby word without a ground hit.
    for (const Case& c : {Case{1, kCart, cst::kOccupied}, Case{2, kCart, cst::kOccupied}, Case{1, 5, cst::kParked},
                          Case{0, kCart, cst::kParked}}) {
        CartRig rig;
        rig.v.groups.states[kGroup] = 0;
        rig.update();
        rig.board();
        rig.update();
        ASSERT_GT(rig.until(cst::kOccupied), 0);
        rig.v.level.hero.ground_hit_kind = c.kind;
        rig.v.level.hero.ground_hit_moby = c.moby;
        rig.update();
        EXPECT_EQ(rig.cart().state, c.state) << c.kind << " " << c.moby;
    }
}

// Boarding at a far end reverses the direction and keeps the path the cart was called along,
// whatever path the group would choose at the start station. Unlike the empty glide home, a
// boarded ride home also turns the heading back, here from 1.5 to 0.5.
TEST(VoruzizCart, BoardingAfterAFarZoneRidesBackAlongThatPath) {
    CartRig rig;
    rig.update();
    rig.v.put_hero(kEndA[0], kEndA[1], kEndA[2]);
    // Lets the called cart settle at A's end first, so the ride that follows covers the whole
    // path.
    rig.ticks(900);
    rig.board();
    rig.update();
    EXPECT_EQ(rig.cart().state, cst::kRiding);
    EXPECT_EQ(rig.pv(cpv::kDirection), -1.0f);
    EXPECT_EQ(rig.cart().scene_state, voruziz_cart_mode::kSplineA);
    ASSERT_GT(rig.until(cst::kOccupied), 0);
    EXPECT_LT(distance(rig.position(), kStart), 0.07f);
    // Riding home, the turn went back to the start's.
    EXPECT_NEAR(rig.cart().rotation.z.to_host(), 0.5f, 1e-3f);
}

// Sets the mode and the direction directly on a parked cart. One update turns the boarded mode
// into plain kSplineB, makes the direction 1 again and puts the cursor at B's last segment, 4
// units along it.
TEST(VoruzizCart, ABoardedBRideTurnedBackGoesOnAlongBFromItsFarEnd) {
    CartRig rig;
    rig.update();
    rig.cart().scene_state = voruziz_cart_mode::kSplineBBoarded;
    test::put_f32(rig.cart(), cpv::kDirection, -1.0f);
    rig.update();
    EXPECT_EQ(rig.cart().scene_state, voruziz_cart_mode::kSplineB);
    EXPECT_EQ(rig.pv(cpv::kDirection), 1.0f);
    EXPECT_EQ(i32_of(rig.cart(), cpv::kCursorSegment), 1);
    EXPECT_EQ(rig.pv(cpv::kCursorDistance), 4.0f);
}

// ---- The ride --------------------------------------------------------------------------

TEST(VoruzizCart, TheTiltFollowsOnlyTheSecondHalfWhileHeadingAndPitchFollowTheWholeRide) {
    CartRig rig;
    // Keeps the ride on path A, whose length of 10 is the divisor used in the loop.
    rig.v.groups.states[kGroup] = 0;
    rig.update();
    rig.board();
    rig.update();
    bool saw_half = false;
    while (rig.cart().state == cst::kRiding) {
        rig.update();
        rig.v.carry_hero(kCart, cpv::kMovement);
        const float travelled = rig.pv(cpv::kTravelled);
        // The share of the ride done, capped at 1. At 7.5 units it is 0.75: the pitch is 0.2 x
        // 0.75 = 0.15, the heading 0.5 + 0.75 = 1.25, and the tilt 0.4 x 0.25 x 2 = 0.2. Up to 5
        // units the tilt is 0.
        const float z = std::min(travelled / 10.0f, 1.0f);
        // The tick that leaves the riding state is not measured against the blend; the check after
        // the loop covers the tilt at the end.
        if (rig.cart().state != cst::kRiding) break;
        if (z <= 0.5f) {
            saw_half = true;
            EXPECT_EQ(rig.cart().rotation.x.to_host(), 0.0f) << travelled;
        } else {
            EXPECT_NEAR(rig.cart().rotation.x.to_host(), 0.4f * (z - 0.5f) * 2.0f, 1e-5f) << travelled;
        }
        EXPECT_NEAR(rig.cart().rotation.y.to_host(), 0.2f * z, 1e-5f);
        EXPECT_NEAR(rig.cart().rotation.z.to_host(), 0.5f + 1.0f * z, 1e-5f);
    }
    // Without this flag a ride whose first reading already lay past the middle would pass with the
    // zero tilt untested.
    EXPECT_TRUE(saw_half);
    EXPECT_EQ(rig.cart().rotation.x.to_host(), 0.4f) << "at the end, the far end's tilt";
}

// From 3.0 to -3.0 the way through the half turn is about 0.28 long, the way through 0 is 6.
// Taking the short way, the heading never gets closer to 0 than 3.0, and it flips to negative
// before reaching pi.
TEST(VoruzizCart, HeadingsAcrossPiBlendTheShortWayRound) {
    CartRig rig;
    rig.v.groups.states[kGroup] = 0;
    // Both rotations are replaced before the start tick, because that tick copies the start
    // heading to the cart.
    test::put_vec(rig.cart(), cpv::kStartRotation, {0, 0, 3.0f, 0});
    test::put_vec(rig.cart(), cpv::kEndRotationA, {0, 0, -3.0f, 0});
    rig.update();
    rig.board();
    rig.update();
    float farthest = 0.0f;
    while (rig.cart().state == cst::kRiding) {
        rig.update();
        const float z = rig.cart().rotation.z.to_host();
        EXPECT_GE(std::fabs(z), 3.0f - 1e-5f) << "never through 0";
        EXPECT_LT(z, 3.1415927f);
        farthest = std::max(farthest, std::fabs(z));
    }
    // Guards against a heading that stays near 3.0 or jumps to -3.0: some tick has to land close
    // to pi.
    EXPECT_GT(farthest, 3.14f) << "it passed the half turn";
}

TEST(VoruzizCart, TheOutlineFollowsTheCartAndNamesItselfInTheSnapshot) {
    CartRig rig;
    rig.update();
    // An absent snapshot passes, and so does one whose first value is not 1. The cached entry must
    // not be read before it is known to exist.
    EXPECT_FALSE(rig.v.level.game.hero_snapshot_cache.has_value() &&
                 rig.v.level.game.hero_snapshot_cache->second.two_values[0] == 1)
        << "parked: no outline";
    rig.board();
    // One tick boards and the rest ride, so the cart has left the station and the points must be
    // measured from where it is now.
    rig.ticks(30);
    const PathPoints& o = rig.v.level.game.path_table[static_cast<size_t>(rig.outline)];
    const std::array<float, 3> p = rig.position();
    // Its points lie round the cart: 1.89 to 2.67 from the centre, the first
    // and last the same, w 1.
    EXPECT_EQ(o.front(), o.back());
    for (const Ps2Vec& q : o) {
        const float r = std::hypot(q.x.to_host() - p[0], q.y.to_host() - p[1]);
        EXPECT_GT(r, 2.5f);
        EXPECT_LT(r, 2.75f);
        EXPECT_EQ(q.z.to_host(), p[2]);
        EXPECT_EQ(q.w.to_host(), 1.0f);
    }
    EXPECT_NEAR(o[3].x.to_host() - p[0], 2.667728f, 1e-4f) << "point 3 ahead on x";
    EXPECT_NEAR(o[8].x.to_host() - p[0], -2.667728f, 1e-4f);
    EXPECT_GT(o[0].y.to_host(), p[1]);
    ASSERT_TRUE(rig.v.level.game.hero_snapshot_cache.has_value());
    EXPECT_EQ(rig.v.level.game.hero_snapshot_cache->first, rig.v.frame - 1);
    // The 1 says that an outline is there, and the second value is the index of the path that
    // holds its points.
    EXPECT_EQ(rig.v.level.game.hero_snapshot_cache->second.two_values, (std::array<int16_t, 2>{1, int16_t(rig.outline)}));
}

// ---- Lamp and sounds ---------------------------------------------------------------------

TEST(VoruzizCartLamp, PulsesBetween32And128NearTheHeroAndDimsAway) {
    CartRig rig;
    rig.update();
    // Exactly 40 away on x and on y still counts as near. The limit applies to each axis by
    // itself: the straight distance here is about 56.6, and yet 40.5 on x alone is already away.
    rig.v.put_hero(kStart[0] + 40.0f, kStart[1] - 40.0f, 0);
    uint8_t low = 255, high = 0;
    for (int n = 0; n < 240; ++n) {
        rig.update();
        const auto& c = rig.cart().colour;
        EXPECT_EQ(c[0], c[1]);
        EXPECT_EQ(c[0], c[2]);
        EXPECT_EQ(c[3], 0x80);
        low = std::min(low, c[0]);
        high = std::max(high, c[0]);
    }
    EXPECT_EQ(low, 32);
    EXPECT_GT(high, 48) << "the pulse brightens it";
    EXPECT_LE(high, 128);
    // The phase is wrapped into the range from -pi up to but not including pi, so it stays bounded
    // however long the hero remains near.
    const float phase = rig.pv(cpv::kLampPhase);
    EXPECT_GE(phase, -3.1415927f);
    EXPECT_LT(phase, 3.1415927f);

    // Away (on x or on y), the lamp settles at a dim grey from above: 47,
    // as the single-precision blend toward 48 leaves it (0.9 x 48 + 0.1 x 48
    // falls just short of 48).
    for (const std::array<float, 2> away : {std::array<float, 2>{40.5f, 0}, std::array<float, 2>{0, -41}}) {
        // Three unequal channels show that each one settles by itself, and that all of them reach
        // the same grey whatever they began with.
        rig.cart().colour = {200, 100, 60, 128};
        rig.v.put_hero(kStart[0] + away[0], kStart[1] + away[1], 0);
        rig.ticks(200);
        EXPECT_EQ(rig.cart().colour, (std::array<uint8_t, 4>{47, 47, 47, 128}));
        EXPECT_EQ(rig.pv(cpv::kLampPhase), phase) << "away, the phase rests";
    }
    CartRig fresh;
    fresh.update();
    fresh.ticks(100);
    EXPECT_EQ(fresh.cart().colour, (std::array<uint8_t, 4>{47, 47, 47, 128})) << "from the start's colour";
}

// A ride makes three sound requests in a fixed order: sound 1 on boarding, the rolling loop as
// sound 0 of kind 4, and sound 1 again on stopping. The loop's voice is held from riding through
// braking and let go at the stop.
TEST(VoruzizCartSounds, BoardingRollingBrakingAndStopping) {
    CartRig rig;
    test::RecordingSound& sound = rig.v.level.rig->sound;
    rig.v.groups.states[kGroup] = 0;
    rig.update();
    rig.board();
    rig.update();
    ASSERT_EQ(rig.v.level.game.moby_events.size(), 1u);
    EXPECT_EQ(rig.v.level.game.moby_events[0].sound, 1) << "boarding";
    EXPECT_EQ(i32_of(rig.cart(), cpv::kBoardParameter), 1024);
    ASSERT_GT(rig.until(cst::kBraking), 0);
    // One rolling loop for the whole ride.
    EXPECT_EQ(rig.v.level.game.moby_events.size(), 2u);
    EXPECT_EQ(rig.v.level.game.moby_events[1].sound, 0);
    EXPECT_EQ(rig.v.level.game.moby_events[1].kind, 4u);
    // Kept now, because the cart's own copy goes back to -1 at the stop and the parameter checks
    // below still need the number.
    const int32_t roll = i32_of(rig.cart(), cpv::kRollVoice);
    ASSERT_GE(roll, 0);
    ASSERT_GT(rig.until(cst::kOccupied), 0);
    EXPECT_EQ(i32_of(rig.cart(), cpv::kRollVoice), -1);
    ASSERT_EQ(rig.v.level.game.moby_events.size(), 3u);
    EXPECT_EQ(rig.v.level.game.moby_events[2].sound, 1) << "stopping";
    // Parameters: the boarding's and the loop's 1024, the braking's falling
    // toward 256, the stop's a third of 1024.
    ASSERT_GE(sound.first_values.size(), 4u);
    EXPECT_EQ(sound.first_values[0].second, 1024u);
    EXPECT_EQ(sound.first_values[1], (std::pair<uint32_t, uint32_t>{uint32_t(roll), 1024u}));
    // A third of 1024 is 341.33, cut to 341. The voice number equals the loop's only because the
    // loop is released before the stop sound asks for a voice; the other order would give it a
    // different one.
    EXPECT_EQ(sound.first_values.back(), (std::pair<uint32_t, uint32_t>{uint32_t(roll), 341u}))
        << "the loop's voice freed, then taken by the stop";
    uint32_t last = 1024;
    // Skips the boarding's and the loop's entries at the front and the stop's at the back, leaving
    // those made while braking. They may repeat a value but never rise.
    for (size_t i = 2; i + 1 < sound.first_values.size(); ++i) {
        EXPECT_EQ(sound.first_values[i].first, uint32_t(roll));
        EXPECT_LE(sound.first_values[i].second, last);
        EXPECT_GE(sound.first_values[i].second, 256u);
        last = sound.first_values[i].second;
    }
    // At least one braking step must have lowered the value; a braking that kept writing 1024
    // would pass the loop above.
    EXPECT_LT(last, 1024u);
}

// The loop is requested whenever no voice is held. With no provider the voice stays -1, so ten
// riding ticks add ten requests, where the ride with sound adds one in all.
TEST(VoruzizCartSounds, WithoutAProviderEveryRidingTickRequestsTheLoop) {
    CartRig rig;
    rig.v.level.with_providers = false;
    rig.v.groups.states[kGroup] = 0;
    rig.update();
    rig.board();
    rig.update();
    EXPECT_EQ(i32_of(rig.cart(), cpv::kBoardParameter), -1) << "no voice";
    const size_t before = rig.v.level.game.moby_events.size();
    rig.ticks(10);
    EXPECT_EQ(rig.v.level.game.moby_events.size(), before + 10);
    EXPECT_EQ(i32_of(rig.cart(), cpv::kRollVoice), -1);
}

// ---- Headless ------------------------------------------------------------------------------

// With the group done from the start: the hero calls the cart to A's far
// end, boards it there and rides home along A; steps off, boards again at
// the start and rides B; steps off, and boards again at B's far end (its
// call zone) to ride home along B.
struct CartRun {
    CartRig rig;
    // Set before the first tick, so that the cart has path B selected for its boarding at the
    // start station.
    CartRun() { rig.v.groups.states[kGroup] = 255; }
    void tick(uint64_t t) {
        GameState& g = rig.v.level.game;
        // The events and the snapshot are emptied before the update, so that after each tick they
        // hold only what that tick wrote.
        g.moby_events.clear();
        g.hero_snapshot_cache.reset();
        if (t == 10) rig.v.put_hero(kEndA[0], kEndA[1], kEndA[2]);
        // All three boardings fall on a cart that has come to rest: at A's far end, at the start,
        // and at B's far end.
        if (t == 500 || t == 1120 || t == 1750) rig.board();
        if (t == 1100) rig.v.step_off();
        if (t == 1700) {
            rig.v.step_off();
            // The hero waits beside the track, 3 units from the start station and 5 from B's far
            // end, until the boarding at 1750.
            rig.v.put_hero(kStart[0], kStart[1] + 3.0f, kStart[2]);
        }
        rig.update();
        rig.v.carry_hero(kCart, cpv::kMovement);
    }
};

// The hero's position is added to the level's fields, so a fault in the movement record that
// carries him changes the digests too.
void cart_digest(Digest& d, const std::unique_ptr<CartRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    d.add(r->rig.v.level.hero.position);
}

// The row is looked up by its name, and its 2300 matches the ticks run below. A change to the
// rig's values, the script or the cart's arithmetic can alter these digests, so they are to be
// renewed only for an intended change in behaviour.
const test::GoldenDigests kCartGoldens[] = {
    {"VoruzizCart", 2300, 0x72cb0e5427f762d3,
     {0x34362dd714bafa7a, 0x2e115e5cf71ffcd9, 0xd1fbab3774b187e5, 0xca862b914741e9f5, 0xe12e424600db1383,
      0x2ac594185c943618, 0x24405943118d3233, 0x6227f066da2293e7, 0x8312c466a44f3bc4, 0x2c0cd5d13847b2b5,
      0xfa6623eed630b1d6, 0x004ee4ed25654655, 0x533f4ba3eb4b2327, 0x34792cf88b313205, 0x6345ad1572cdd5ee,
      0xc1d6a5a24909092a, 0xdafd00b580faba17, 0x08144aee6db4c65e, 0x2f78c80961cd69ec, 0x800d689315e00b2a,
      0xfed1a57f9fac453d, 0x90aa9fe60ce16a8f, 0x0f1077fd877724ab, 0xd281353028b7f24e, 0x25e17c74f877d0e5,
      0x31862d84fb8b7f4b, 0x7e895d4c0e64d74d, 0x294aabe09e5a6732, 0xa7a1966911d2f3e1, 0x17e4a79ed090557e,
      0x3a7891bdcd1ec33d, 0xe5eec4b83c79dcdf, 0xe1b9a0ff620998da, 0xfc22b9e73810f8e8, 0x8a92fe7c08aefc43,
      0xa2cabcc597be9ac3, 0x0dcd0fc302809e8b, 0xabdddcd38668e8af, 0x698b9c7598510379, 0xd0455ded4a74c62f}},
};

// Two runs from separately built rigs have to agree before the pinned values mean anything: state
// carried over from one run to the next would show up here.
TEST(VoruzizCartHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<CartRun>(); };
    const auto tick = [](std::unique_ptr<CartRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, cart_digest, 2300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, cart_digest, 2300)));
    EXPECT_TRUE(test::matches_golden(kCartGoldens, "VoruzizCart", digests));
    // A cart that never moved could still repeat itself perfectly. Over 1000 different digests in
    // 2300 ticks shows that the script keeps things changing.
    EXPECT_GT(test::distinct_digests(digests), 1000u);
}

TEST(VoruzizCartHeadless, TheScriptRidesHomeAlongAThenOutAndHomeAlongB) {
    const auto run = std::make_unique<CartRun>();
    std::vector<uint8_t> order;
    for (uint64_t t = 0; t < 2300; ++t) {
        // Taken before the tick, so that only changes of state are recorded and not every tick
        // spent in one.
        const uint8_t before = run->rig.cart().state;
        run->tick(t);
        if (run->rig.cart().state != before) order.push_back(run->rig.cart().state);
        // Each of these three checks comes ten ticks before the script's next step, at 500, 1100
        // and 1700, when the cart should be at rest.
        if (t == 490) {
            EXPECT_LT(distance(run->rig.position(), kEndA), 0.01f) << t;
        }
        if (t == 1090) {
            EXPECT_LT(distance(run->rig.position(), kStart), 0.01f) << t;
        }
        if (t == 1690) {
            EXPECT_LT(distance(run->rig.position(), kEndB), 0.01f) << t;
        }
    }
    EXPECT_LT(distance(run->rig.position(), kStart), 0.01f);
    // Three rounds of parked, riding, braking and occupied. The first 1 comes from the start tick
    // and the next two from stepping off at 1100 and 1700. The list ends in 4 because the hero
    // stays aboard after the last ride.
    EXPECT_EQ(order, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace qz::game
