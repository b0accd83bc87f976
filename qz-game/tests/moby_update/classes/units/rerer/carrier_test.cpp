// The level-12 carrier: its set-up (place and heading from the path, the
// lift at hero height 52, the removal of a finished group, the capture of
// its attached mobys), the hide and hover of the waiting carrier, the start
// tests, the journey (a 12-point path slows from its first point on, a
// longer one cruises and stops eleven points before its end), the hold's
// turn, the ending camera and the fleet's removal, the fall of the fleet,
// the colour pulse against a plain model, the engine sound, and a headless
// battle from the wait to the carrier's removal, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/carrier.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier_turrets.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rerer_carrier_field.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using test::RererCarrierField;
namespace rcp = rerer_carrier_pvar;
namespace rcs = rerer_carrier_state;
namespace rcw = rerer_carrier_words;
constexpr uint64_t kRcCarrier = RererCarrierField::kCarrierRow;
constexpr float kRcPi = std::numbers::pi_v<float>;

// The height read here includes the tick's bob, so tests that check the hover itself take kBobLast
// off again.
float rc_z(const RererCarrierField& r) { return r.moby(kRcCarrier).position.z.to_host(); }
uint8_t rc_state(const RererCarrierField& r) { return r.moby(kRcCarrier).state; }

// ---- Set-up ------------------------------------------------------------------------

TEST(RererCarrierSetUp, ThePathGivesThePlaceAndHeadingAndAHeroBelow52LiftsIt) {
    // One set-up run: the only path in the table, the path number the carrier asks for, the hero's
    // height, and the place and heading expected after one tick.
    struct Case {
        const char* name;
        std::vector<std::array<float, 2>> path;  // x, y; z 30, w 0.5
        int32_t index;
        float hero_z;
        std::array<float, 3> place;
        float heading;
    };
    // Worked through for the first row: from (2, 3) to (5, 7) the step is (3, 4), so the heading
    // is atan2(4, 3), and a hero at 30 adds 3 to the path's z of 30. With one point, the step runs
    // from (4, -4) to the origin, (-4, 4). Without a usable path the place stays at the origin
    // with heading 0, but a low hero still gives the lift of 3.
    const Case cases[] = {
        {"two points", {{2, 3}, {5, 7}}, 0, 30.0f, {2, 3, 33}, std::atan2(4.0f, 3.0f)},
        {"hero just below 52", {{2, 3}, {5, 7}}, 0, 51.99f, {2, 3, 33}, std::atan2(4.0f, 3.0f)},
        {"hero at 52: no lift", {{2, 3}, {5, 7}}, 0, 52.0f, {2, 3, 30}, std::atan2(4.0f, 3.0f)},
        {"one point: the origin is the second", {{4, -4}}, 0, 60.0f, {4, -4, 30}, std::atan2(4.0f, -4.0f)},
        {"two equal points", {{4, 4}, {4, 4}}, 0, 60.0f, {4, 4, 30}, 0.0f},
        {"no points", {}, 0, 60.0f, {0, 0, 0}, 0.0f},
        {"no points, hero low", {}, 0, 10.0f, {0, 0, 3}, 0.0f},
        {"negative path", {{2, 3}, {5, 7}}, -1, 60.0f, {0, 0, 0}, 0.0f},
        {"path past the list", {{2, 3}, {5, 7}}, 1, 60.0f, {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RererCarrierField r;
        std::vector<Ps2Vec> path;
        for (const auto& p : c.path) path.push_back({formats::test::f(p[0]), formats::test::f(p[1]), formats::test::f(30.0f), formats::test::f(0.5f)});
        // The table holds exactly one path, so index 0 is the only one that finds it; -1 and 1
        // test both ends of the range check.
        r.level.game.path_table = {path};
        r.set_i32(kRcCarrier, rcp::kPath, c.index);
        r.hero_at(0, -100, c.hero_z);
        r.step();
        const MobyRecord& m = r.moby(kRcCarrier);
        EXPECT_EQ(m.state, rcs::kWaiting);
        // The first tick's bob is on top of the place.
        const float bob = r.f32(kRcCarrier, rcp::kBobLast);
        EXPECT_EQ(m.position.x.to_host(), c.place[0]);
        EXPECT_EQ(m.position.y.to_host(), c.place[1]);
        EXPECT_NEAR(m.position.z.to_host() - bob, c.place[2], 0.05f);
        // The condition picks the rows in which no path point was found. There w and the base
        // height stay 0; otherwise w is copied from the point (0.5).
        EXPECT_EQ(m.position.w.to_host(), c.path.empty() || c.index != 0 ? 0.0f : 0.5f);
        // The base height is the path's own 30 even when the carrier stands at 33: the lift is
        // kept out of the base, and the hover later measures its rise from that base.
        EXPECT_EQ(r.f32(kRcCarrier, rcp::kBaseHeight), c.path.empty() || c.index != 0 ? 0.0f : 30.0f);
        EXPECT_FLOAT_EQ(m.rotation.z.to_host(), c.heading);
    }
}

TEST(RererCarrierSetUp, ItArmsTheTurretsClearsTheFallsAndCapturesItsFleet) {
    RererCarrierField r;
    // The slots, the two global words and the hit points get values that set-up must overwrite.
    // Fresh zeros would let the checks below pass even if set-up wrote nothing.
    for (uint32_t j = 0; j < 18; ++j) r.set_global(falling_slots::kSlotWords + 4 * j, 9);
    r.set_global(turret_words::kTurretsBeaten, 1);
    r.set_global(rcw::kUnderWay, 1);
    r.set_i32(kRcCarrier, carrier_block::kHitPoints, 0);
    // The carrier starts away from its path's first point: the offsets are
    // taken where it stands.
    r.moby(kRcCarrier).position = {formats::test::f(5.0f), formats::test::f(1.0f), formats::test::f(28.0f), formats::test::f(1.0f)};
    // Taken before the first tick, because the offsets captured in set-up are the difference
    // between this place and the carrier's place before it moves to the path.
    const std::array<float, 3> first = {r.moby(r.attached(0)).position.x.to_host(),
                                        r.moby(r.attached(0)).position.y.to_host(),
                                        r.moby(r.attached(0)).position.z.to_host()};
    r.step();
    EXPECT_EQ(pvar_read_u16(r.level.table, kRcCarrier, carrier_block::kHitPoints), 100);
    for (uint32_t j = 0; j < 18; ++j) EXPECT_EQ(r.global(falling_slots::kSlotWords + 4 * j), 0u) << j;
    // The bit pattern of the float -1.0, compared as a raw word because the globals are stored as
    // words.
    EXPECT_EQ(r.global(falling_slots::kFirstBlock), 0xBF800000u);
    EXPECT_EQ(r.global(turret_words::kTurretsBeaten), 0u);
    EXPECT_EQ(r.global(rcw::kUnderWay), 0u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.moby(r.turret(i)).pvars.size(), turret_block::kLength) << i;
        EXPECT_EQ(r.f32(r.turret(i), turret_block::kHealth), 10.0f) << i;
    }
    // The first three floats of the carrier's block are part 0's offset: its place less the
    // carrier's starting place (5, 1, 28), not less the path's first point.
    EXPECT_FLOAT_EQ(r.f32(kRcCarrier, 0), first[0] - 5.0f);
    EXPECT_FLOAT_EQ(r.f32(kRcCarrier, 4), first[1] - 1.0f);
    EXPECT_FLOAT_EQ(r.f32(kRcCarrier, 8), first[2] - 28.0f);
    // Set-up leaves them; waiting places them again around the carrier at
    // its path's first point (heading 0).
    EXPECT_EQ(r.moby(r.attached(0)).position.x.to_host(), first[0]);
    r.step();
    const MobyRecord& a = r.moby(r.attached(0));
    // With heading 0 the offset is not rotated, and the path starts at x 0, y 0, so the offset
    // itself is the expected place. In z the carrier's present height is added, with its lift and
    // bob.
    EXPECT_NEAR(a.position.x.to_host(), first[0] - 5.0f, 1e-2f);
    EXPECT_NEAR(a.position.y.to_host(), first[1] - 1.0f, 1e-2f);
    EXPECT_NEAR(a.position.z.to_host(), first[2] - 28.0f + rc_z(r), 1e-2f);
    // The engine sound starts on the first tick.
    ASSERT_GE(r.level.game.moby_events.size(), 1u);
    EXPECT_EQ(r.level.game.moby_events[0].slot, kRcCarrier);
    EXPECT_EQ(r.level.game.moby_events[0].kind, 4u);
    EXPECT_EQ(r.i32(kRcCarrier, rcp::kVoice), 0);
}

// A finished group (its kind-2 request queued, or the group table's 255)
// takes the carrier and all seventeen attached mobys away at once, with no
// pulse and no sound.
TEST(RererCarrierSetUp, AFinishedGroupRemovesTheCarrierAndItsSeventeen) {
    // Group 7 is the carrier's own group in this field, so a request for 8 must leave it alone.
    // The state from the group table and the queued request are two separate ways to learn that
    // the group is finished, and each is tried alone.
    struct Case {
        const char* name;
        uint8_t table_state;
        std::optional<int32_t> queued_group;
        bool removed;
    };
    const Case cases[] = {{"table answers 255", 255, std::nullopt, true},
                          {"kind-2 request of the group", 0, 7, true},
                          {"kind-2 request of another group", 0, 8, false},
                          {"table answers 254", 254, std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RererCarrierField r;
        r.groups.state = c.table_state;
        if (c.queued_group) r.level.game.flow_requests.push_back({2, *c.queued_group, 0});
        // An attached slot already free stays free.
        r.moby(r.attached(16)).state = moby_state::kFree;
        r.step();
        EXPECT_EQ(moby_state::is_removed(rc_state(r)), c.removed);
        // Only the first sixteen are compared with the expected result; the seventeenth was freed
        // beforehand and must keep exactly the free state in both outcomes.
        for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(moby_state::is_removed(r.moby(r.attached(k)).state), c.removed) << k;
        EXPECT_EQ(r.moby(r.attached(16)).state, moby_state::kFree);
        // In the rows where the carrier survives, the same tick must start the engine sound and
        // tint the carrier, so these two checks also show that removal ends the tick before either
        // happens.
        EXPECT_EQ(r.level.game.moby_events.empty(), c.removed);
        EXPECT_EQ(r.moby(kRcCarrier).colour_override == 0, c.removed);
    }
}

// ---- Waiting -----------------------------------------------------------------------

TEST(RererCarrierWait, TheViewInTheHideCuboidHidesTheWholeFleet) {
    RererCarrierField r;
    // Set-up needs a tick of its own: the attached mobys are captured there, and hiding is part of
    // the waiting that follows.
    r.step();
    const auto cub = RererCarrierField::kCuboids[RererCarrierField::kHideCuboid];
    r.view = {formats::test::f(cub[0]), formats::test::f(cub[1]), formats::test::f(cub[2]), formats::test::f(1.0f)};
    r.step();
    // Both bits must be set while hidden and both clear afterwards; a test for either bit alone
    // would let a half-hidden moby through.
    EXPECT_EQ(r.moby(kRcCarrier).flags & 0x41, 0x41);
    for (uint32_t k = 0; k < 17; ++k) EXPECT_EQ(r.moby(r.attached(k)).flags & 0x41, 0x41) << k;
    // Moves the view to the origin, outside the hide cuboid. One tick there is enough to show the
    // fleet again, so hiding is decided afresh each tick and does not latch.
    r.view = {};
    r.step();
    EXPECT_EQ(r.moby(kRcCarrier).flags & 0x41, 0);
    for (uint32_t k = 0; k < 17; ++k) EXPECT_EQ(r.moby(r.attached(k)).flags & 0x41, 0) << k;
    // No hide cuboid: never hidden.
    r.set_i32(kRcCarrier, rcp::kHideCuboid, -1);
    r.view = {formats::test::f(cub[0]), formats::test::f(cub[1]), formats::test::f(cub[2]), formats::test::f(1.0f)};
    r.step();
    EXPECT_EQ(r.moby(kRcCarrier).flags & 0x41, 0);
}

// The hover settles on base + 3 (hero at most 52 high), + 10 (hero in the
// lift cuboid) or + 19 (the climb timer running), and sinks back to the
// base at 1/30 a tick with the hero above 52; the bob rides on top.
TEST(RererCarrierWait, TheHoverFollowsTheHero) {
    struct Case {
        const char* name;
        std::array<float, 3> hero;
        float rise;
    };
    const auto lift = RererCarrierField::kCuboids[RererCarrierField::kLiftCuboid];
    const auto climb = RererCarrierField::kCuboids[RererCarrierField::kClimbCuboid];
    // The limit is inclusive here: a hero at exactly 52 still holds the carrier 3 up, while 52.01
    // lets it sink. Set-up differs, since a hero at 52 gives no lift there.
    const Case cases[] = {{"hero low", {0, -100, 30}, 3},
                          {"hero at 52", {0, -100, 52}, 3},
                          {"hero just above 52", {0, -100, 52.01f}, 0},
                          {"hero in the lift cuboid", {lift[0], lift[1], lift[2]}, 10},
                          {"hero in the climb cuboid", {climb[0], climb[1], climb[2]}, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RererCarrierField r;
        // Starting on the base at 30 makes each case reach its rise by hovering; with a low hero
        // the carrier would start at 33, already at the answer of the first two rows.
        r.hero_at(0, -100, 60);  // no lift at set-up
        r.step();
        r.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        float lowest = 1e9f, highest = -1e9f;
        for (int t = 0; t < 900; ++t) {
            r.step();
            // The first 600 ticks are for settling. Over the last 300 both the lowest and the
            // highest height are kept, so a hover that kept swinging around the right mean would
            // still fail.
            if (t >= 600) {
                lowest = std::min(lowest, rc_z(r) - r.f32(kRcCarrier, rcp::kBobLast));
                highest = std::max(highest, rc_z(r) - r.f32(kRcCarrier, rcp::kBobLast));
            }
        }
        EXPECT_EQ(rc_state(r), rcs::kWaiting);
        EXPECT_NEAR(lowest, 30.0f + c.rise, 0.75f);
        EXPECT_NEAR(highest, 30.0f + c.rise, 0.75f);
    }
}

TEST(RererCarrierWait, AboveHeight52ItSinksAThirtiethATickAndLandsOnTheBase) {
    RererCarrierField r;
    r.step();  // hero low at set-up: 3 above the base
    r.hero_at(0, -100, 80);
    r.set_f32(kRcCarrier, rcp::kBobPhase, 0.0f);
    std::vector<float> z;
    for (int t = 0; t < 100; ++t) {
        // The bob held still to see the sink alone.
        r.set_f32(kRcCarrier, rcp::kBobPhase, -0.020362176f);
        r.set_f32(kRcCarrier, rcp::kBobLast, 0.0f);
        r.step();
        z.push_back(rc_z(r));
    }
    EXPECT_FLOAT_EQ(z[0], 33.0f - 0.033333335f);
    EXPECT_FLOAT_EQ(z[1], 33.0f - 2 * 0.033333335f);
    // From 33 to 30 at 1/30 a tick takes about 90 ticks, so by the hundredth the carrier has
    // arrived. The exact comparison shows that it stops on the base and neither overshoots nor
    // creeps toward it.
    EXPECT_EQ(z[99], 30.0f);
}

// The climb timer is armed to 90 scaled frames while the hero stands in the
// climb cuboid and counts down after he leaves; at 1 it ends.
TEST(RererCarrierWait, TheClimbTimerCountsDownAfterTheHeroLeaves) {
    RererCarrierField r;
    r.step();
    const auto climb = RererCarrierField::kCuboids[RererCarrierField::kClimbCuboid];
    r.hero_at(climb[0], climb[1], climb[2]);
    r.step();
    // Arming and counting happen in the same tick: the timer is set to 90 and stepped once,
    // leaving 89. From there 87 ticks without the hero leave 2.
    EXPECT_EQ(r.i32(kRcCarrier, rcp::kClimbTimer), 89);
    r.hero_at(0, -100, 30);
    for (int t = 0; t < 87; ++t) r.step();
    EXPECT_EQ(r.i32(kRcCarrier, rcp::kClimbTimer), 2);
    r.step();
    EXPECT_EQ(r.i32(kRcCarrier, rcp::kClimbTimer), 1);
    r.step();
    EXPECT_EQ(r.i32(kRcCarrier, rcp::kClimbTimer), 0);
    r.step();
    EXPECT_EQ(r.i32(kRcCarrier, rcp::kClimbTimer), 0);
    // With the hero above 52 the timer is not stepped.
    r.hero_at(climb[0], climb[1], climb[2]);
    r.step();
    r.hero_at(0, -100, 60);
    r.step();
    // Armed again to 90 and stepped to 89 in the cuboid, it then keeps 89 through the tick with
    // the hero at 60, so a hero who goes high pauses the countdown and does not end it.
    EXPECT_EQ(r.i32(kRcCarrier, rcp::kClimbTimer), 89);
}

TEST(RererCarrierWait, TheStartCuboidOrARaisedStartWordSetsItOff) {
    // The start word counts by its value, not by being there: a word present with 0 behaves like
    // no word at all.
    struct Case {
        const char* name;
        bool in_start;
        std::optional<uint32_t> start_word;
        bool starts;
    };
    const Case cases[] = {{"hero in the start cuboid", true, std::nullopt, true},
                          {"start word 1", false, 1u, true},
                          {"start word present with 0", false, 0u, false},
                          {"neither", false, std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RererCarrierField r;
        r.step();
        // A marker value other than 255, so that the reset made at the start is visible. While the
        // carrier keeps waiting, the 4 must survive.
        for (uint32_t i = 0; i < 5; ++i) r.moby(r.turret(i)).damage_slot = 4;
        const auto s = RererCarrierField::kCuboids[RererCarrierField::kStartCuboid];
        if (c.in_start) r.hero_at(s[0], s[1], s[2]);
        if (c.start_word) r.set_global(turret_words::kTurretsForce, *c.start_word);
        r.step();
        EXPECT_EQ(rc_state(r), c.starts ? rcs::kTravelling : rcs::kWaiting);
        EXPECT_EQ(r.global(rcw::kUnderWay), c.starts ? 1u : 0u);
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(r.moby(r.turret(i)).damage_slot, c.starts ? 255 : 4) << i;
    }
}

// ---- Travelling ---------------------------------------------------------------------

TEST(RererCarrierTravel, ATwelvePointPathSlowsFromItsFirstPointOn) {
    // With twelve points the stop, eleven before the end, falls right after the start, so this is
    // the shortest journey: there is no room to cruise.
    RererCarrierField r(12);
    r.step();
    r.set_global(turret_words::kTurretsForce, 1);
    r.step();
    ASSERT_EQ(rc_state(r), rcs::kTravelling);
    float fastest = 0.0f;
    int ticks = 0;
    // The tick limit keeps a carrier that never arrives from hanging the test; the state check
    // after the loop then reports it.
    while (rc_state(r) == rcs::kTravelling && ticks < 50) {
        r.step();
        fastest = std::max(fastest, r.f32(kRcCarrier, rcp::kPathSpeed));
        ++ticks;
    }
    EXPECT_EQ(rc_state(r), rcs::kHolding);
    // One tick of speed-up at point 0, then down by 0.0022222225 a tick.
    EXPECT_FLOAT_EQ(fastest, 0.002777778f);
    // Traced: the first tick reaches 0.002777778, the second leaves about 0.00056, and the third
    // would go below 0, so the speed is held at 0 and the carrier starts to hold.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(r.f32(kRcCarrier, rcp::kPathSpeed), 0.0f);
}

TEST(RererCarrierTravel, ALongPathCruisesAndStopsElevenPointsBeforeItsEnd) {
    RererCarrierField r(30);
    r.step();
    r.set_global(turret_words::kTurretsForce, 1);
    r.step();
    float fastest = 0.0f, previous_x = 0.0f;
    bool x_only_grows = true;
    int ticks = 0;
    while (rc_state(r) == rcs::kTravelling && ticks < 3000) {
        r.step();
        fastest = std::max(fastest, r.f32(kRcCarrier, rcp::kPathSpeed));
        const float x = r.moby(kRcCarrier).position.x.to_host();
        if (x < previous_x) x_only_grows = false;
        previous_x = x;
        ++ticks;
        // Past point 10 it turns toward its holding heading.
        if (r.i32(kRcCarrier, rcp::kPoint) == 19) {
            EXPECT_GT(std::fabs(r.moby(kRcCarrier).rotation.z.to_host()), 0.0f);
        }
    }
    ASSERT_EQ(rc_state(r), rcs::kHolding);
    // The cruising speed is a ceiling that must be met exactly. At 0.002777778 more each tick it
    // is reached after about 48 ticks.
    EXPECT_EQ(fastest, 0.13333334f);
    EXPECT_TRUE(x_only_grows);
    // The point is a signed 16-bit field, so it is read as a half-word and cast. Of 30 points,
    // eleven before the end is 19; up to two more are allowed for the distance covered while
    // slowing down.
    const int16_t point = int16_t(pvar_read_u16(r.level.table, kRcCarrier, rcp::kPoint));
    EXPECT_GE(point, 19);
    EXPECT_LE(point, 21);
    // The attached mobys were carried along.
    EXPECT_GT(r.moby(r.attached(0)).position.x.to_host(), 100.0f);
}

// The heading turns toward each segment's direction: north along a path
// heading north, west along one heading west.
TEST(RererCarrierTravel, TheHeadingFollowsTheSegment) {
    struct Case {
        float dx, dy, heading;
    };
    for (const Case c : {Case{0, 6, 1.5707964f}, Case{0, -6, -1.5707964f}, Case{-6, 0, 3.1415927f}}) {
        SCOPED_TRACE(c.heading);
        RererCarrierField r(30);
        // The field's own path is overwritten in place with points 6 apart along one axis,
        // starting at the origin, so the direction of every segment is known.
        for (uint32_t i = 0; i < 30; ++i)
            r.level.game.path_table[0][i] = {formats::test::f(c.dx * float(i)), formats::test::f(c.dy * float(i)),
                                             formats::test::f(30.0f), formats::test::f(0.0f)};
        r.step();
        r.set_global(turret_words::kTurretsForce, 1);
        for (int t = 0; t < 200; ++t) r.step();
        ASSERT_EQ(rc_state(r), rcs::kTravelling);
        // Compared by size, because a heading due west may come out as pi or as -pi, which are the
        // same direction.
        EXPECT_NEAR(std::fabs(r.moby(kRcCarrier).rotation.z.to_host()), std::fabs(c.heading), 0.05f);
        // Holds exactly when (x, y) lies on the line through the origin along (dx, dy), so one
        // check covers all three directions: the carrier must not drift sideways while it turns.
        EXPECT_NEAR(r.moby(kRcCarrier).position.x.to_host() * c.dy, r.moby(kRcCarrier).position.y.to_host() * c.dx, 1e-3f);
        // About 23 units gone: the points passed are left behind.
        const int16_t point = int16_t(pvar_read_u16(r.level.table, kRcCarrier, rcp::kPoint));
        // Speeding up takes about 48 ticks and covers some 3 units; the other 152 ticks at 0.1333
        // cover about 20. With points 6 apart, 23 units lie between points 3 and 4, so the point
        // being approached is 4.
        EXPECT_GE(point, 4);
        EXPECT_LE(point, 5);
    }
}

TEST(RererCarrierTravel, WithoutAPathItStaysPutButItsTurretsRun) {
    RererCarrierField r;
    // The table has no path 5. The start must still be accepted, and only the movement along the
    // path is left out.
    r.set_i32(kRcCarrier, rcp::kPath, 5);
    r.step();
    r.set_global(turret_words::kTurretsForce, 1);
    r.step();
    ASSERT_EQ(rc_state(r), rcs::kTravelling);
    const Ps2Vec before = r.moby(kRcCarrier).position;
    const float yaw = r.f32(kRcCarrier, carrier_block::part_yaw(12));
    for (int t = 0; t < 30; ++t) r.step();
    EXPECT_EQ(rc_state(r), rcs::kTravelling);
    EXPECT_EQ(r.moby(kRcCarrier).position.x, before.x);
    EXPECT_EQ(r.moby(kRcCarrier).position.y, before.y);
    EXPECT_NE(r.f32(kRcCarrier, carrier_block::part_yaw(12)), yaw);
}

// ---- Holding -------------------------------------------------------------------------

TEST(RererCarrierHold, TheCounterRisesAndTheHeadingTurnsTheNegativeWay) {
    RererCarrierField r;
    r.hero_at(0, -40, 30);  // near enough to keep the turrets' counter
    r.step();
    // The state is set by hand to skip the journey. This works only after the set-up tick, which
    // fills in the offsets and the turrets.
    r.moby(kRcCarrier).state = rcs::kHolding;
    r.moby(kRcCarrier).rotation.z = formats::test::f(0.5f);
    // Removing the word makes the count start from an absent entry, so the next tick must create
    // it with 1; 3000 further ticks then give 3001.
    r.level.game.console_globals.erase(turret_words::kTurretsWake);
    r.step();
    EXPECT_EQ(r.global(turret_words::kTurretsWake), 1u);
    EXPECT_LT(r.moby(kRcCarrier).rotation.z.to_host(), 0.5f);
    for (int t = 0; t < 3000; ++t) r.step();
    EXPECT_EQ(r.global(turret_words::kTurretsWake), 3001u);
    // Settled within a tenth of a degree (closer, the one-way turn stops).
    EXPECT_NEAR(r.moby(kRcCarrier).rotation.z.to_host(), kRererCarrierHoldHeading, 0.0017f);
}

// ---- Beaten ---------------------------------------------------------------------------

struct RcBeaten : RererCarrierField {
    // The base class tick comes first because it runs set-up, and only then is the state forced to
    // beaten. template_byte holds the step the ending has reached, so 0 starts it from the
    // beginning.
    RcBeaten() {
        step();
        moby(kRcCarrier).state = rcs::kBeaten;
        moby(kRcCarrier).template_byte = 0;
    }
    // Empties the queue while handing it over, so that each call returns just the requests made
    // since the last one and the tests can expect one a tick.
    std::vector<SceneRequest> take_requests() {
        std::vector<SceneRequest> out;
        out.swap(level.game.scene_requests);
        return out;
    }
};

// Reads float i of one record from its bytes, lowest byte first, after the four bytes at the
// front: i = 1 is built from bytes 8 to 11. Record 0 carries the camera's place and record 1 its
// angles. The request must hold a record pair, or std::get throws.
float rc_record_float(const SceneRequest& r, size_t record, size_t i) {
    const auto& b = std::get<SceneRecordPair>(r.body).records[record];
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w |= uint32_t(b[4 + 4 * i + k]) << (8 * k);
    return std::bit_cast<float>(w);
}

TEST(RererCarrierEnding, TheCameraMovesBetweenItsCuboidsThenTheFleetGoes) {
    RcBeaten r;
    // The fleet high enough to be falling still when the carrier leaves.
    for (uint32_t k = 0; k < 17; ++k) r.moby(r.attached(k)).position.z = formats::test::f(300.0f);
    const auto from = RererCarrierField::kCuboids[RererCarrierField::kCameraFrom];
    const auto to = RererCarrierField::kCuboids[RererCarrierField::kCameraTo];
    // The first beaten tick already places the camera at the start cuboid and moves the ending on
    // to its next step; the blending begins with the tick after.
    r.step();
    EXPECT_EQ(r.moby(kRcCarrier).template_byte, rerer_carrier_ending::kCameraMove);
    EXPECT_EQ(r.global(rcw::kEndingCamera), 1u);
    EXPECT_EQ(r.level.game.scene_flag, 1);
    std::vector<SceneRequest> q = r.take_requests();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].code, scene_kind::kRecords);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rc_record_float(q[0], 0, i), from[i]) << i;
    EXPECT_EQ(rc_record_float(q[0], 1, 0), 0.2f);
    EXPECT_EQ(rc_record_float(q[0], 1, 1), 3.0f);
    EXPECT_EQ(rc_record_float(q[0], 1, 2), -0.5f);
    // The move: each request between the two cuboids, the blend only rising.
    float last_blend = 0.0f;
    int moves = 0;
    while (r.moby(kRcCarrier).template_byte == rerer_carrier_ending::kCameraMove && moves < 2000) {
        r.step();
        q = r.take_requests();
        const float blend = r.f32(kRcCarrier, rcp::kBlend);
        // The tick that ends the move makes a different request, a level one, so it must not go
        // through the checks for camera records. The loop leaves with that request still in q,
        // where it is examined below.
        if (r.moby(kRcCarrier).template_byte != rerer_carrier_ending::kCameraMove) break;
        ++moves;
        ASSERT_EQ(q.size(), 1u);
        EXPECT_GE(blend, last_blend);
        last_blend = blend;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(rc_record_float(q[0], 0, i), from[i] + (to[i] - from[i]) * blend, 1e-4f) << i;
        EXPECT_EQ(rc_record_float(q[0], 1, 0), 0.2f);
        // Yaw 3.0 to -3.0 goes the short way, through pi.
        const float yaw = rc_record_float(q[0], 1, 1);
        // The short way from 3.0 to -3.0 is only about 0.28 radians across pi. A plain blend of
        // the two numbers would pass through 0 and swing the camera almost a full turn.
        EXPECT_TRUE(yaw >= 3.0f || yaw <= -3.0f) << yaw;
        EXPECT_NEAR(rc_record_float(q[0], 1, 2), -0.5f + 2.0f * blend, 1e-4f);
    }
    // The move must send a request at the full blend before it ends, so the camera is seen at its
    // last place and does not stop short of it.
    EXPECT_EQ(last_blend, 1.0f);
    EXPECT_GT(moves, 100);
    EXPECT_EQ(r.moby(kRcCarrier).template_byte, rerer_carrier_ending::kRemove);
    EXPECT_EQ(r.level.game.scene_flag, 0);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].code, scene_kind::kLevel);
    // The fleet is falling meanwhile; one ship has gone already.
    for (uint32_t k = 0; k < 17; ++k) ASSERT_LT(r.moby(r.attached(k)).state, 128) << k;
    // One ship is taken away by hand before the carrier's last tick, so the removal of the fleet
    // meets a row that is already gone.
    despawn_moby_at(r.level.table, r.level.game, r.attached(4), 0);
    r.step();
    EXPECT_TRUE(moby_state::is_removed(rc_state(r)));
    for (uint32_t k = 0; k < 17; ++k) EXPECT_TRUE(moby_state::is_removed(r.moby(r.attached(k)).state)) << k;
    // The one gone already is not removed a second time.
    EXPECT_EQ(r.moby(r.attached(4)).free_since, 2u);
    EXPECT_EQ(r.global(rcw::kUnderWay), 0u);
    ASSERT_EQ(r.level.game.flow_requests.size(), 1u);
    EXPECT_EQ(r.level.game.flow_requests[0].kind, 0u);
    EXPECT_EQ(r.level.game.flow_requests[0].value, 0);
    EXPECT_EQ(r.level.game.flow_requests[0].extra, 7u);
}

TEST(RererCarrierEnding, TheFirstBeatenTickSendsTheWholeFleetFalling) {
    RcBeaten r;
    // Slot 2 already falls (its ship's row is written there, its record -1).
    r.set_global(falling_slots::kSlotWords + 8, uint32_t(r.attached(2)));
    r.set_i32(kRcCarrier, carrier_block::part_moby(2), -1);
    const uint32_t seed = r.level.seed;
    r.step();
    for (uint32_t k = 0; k < 17; ++k) {
        EXPECT_EQ(r.global(falling_slots::kSlotWords + 4 * k), uint32_t(r.attached(k))) << k;
        EXPECT_EQ(r.i32(kRcCarrier, carrier_block::part_moby(k)), -1) << k;
    }
    EXPECT_EQ(r.global(rcw::kCarrierFalling), 1u);
    EXPECT_EQ(pvar_read_u16(r.level.table, kRcCarrier, rcp::kFallTicks), 1);
    // Three draws a slot, two more for the escort.
    EXPECT_EQ(test::lcg_steps(seed, r.level.seed), 18u * 3u + 2u);
    // The fleet sinks; the carrier falls from where it was.
    const float z = r.moby(r.attached(0)).position.z.to_host();
    for (int t = 0; t < 20; ++t) r.step();
    EXPECT_LT(r.moby(r.attached(0)).position.z.to_host(), z);
    EXPECT_EQ(pvar_read_u16(r.level.table, kRcCarrier, rcp::kFallTicks), 21);
}

// Without both camera cuboids there is no ending camera: the fleet only falls.
TEST(RererCarrierEnding, WithoutItsCameraCuboidsTheFleetOnlyFalls) {
    // Each cuboid is taken away in turn: the camera needs both, and one alone must not start it.
    // The ending step then stays at 0, so the carrier is not removed either, and the fall counter
    // runs through all 400 ticks.
    for (const uint64_t missing : {rcp::kCameraFrom, rcp::kCameraTo}) {
        RcBeaten r;
        r.set_i32(kRcCarrier, missing, -1);
        for (int t = 0; t < 400; ++t) r.step();
        EXPECT_TRUE(r.level.game.scene_requests.empty());
        EXPECT_EQ(r.moby(kRcCarrier).template_byte, 0);
        EXPECT_EQ(rc_state(r), rcs::kBeaten);
        EXPECT_EQ(r.global(rcw::kEndingCamera), 0u);
        EXPECT_EQ(pvar_read_u16(r.level.table, kRcCarrier, rcp::kFallTicks), 400);
    }
}

// The fall counter only tells the first tick: at its top it stays, and the
// fleet is not sent falling again.
TEST(RererCarrierEnding, TheFallCounterStopsAtItsTop) {
    RcBeaten r;
    // Without the camera the carrier stays beaten for as long as the test needs, and no ending
    // step interferes with the counter.
    r.set_i32(kRcCarrier, rcp::kCameraFrom, -1);
    r.step();
    // A counter that wrapped would be 0 after the next tick, and the tick after that would look
    // like the first beaten one. Hence two ticks follow, and the seed must not move, because
    // sending the fleet falling draws random numbers.
    pvar_write_u16(r.level.table, kRcCarrier, rcp::kFallTicks, 0xFFFF);
    const uint32_t seed = r.level.seed;
    r.step();
    EXPECT_EQ(pvar_read_u16(r.level.table, kRcCarrier, rcp::kFallTicks), 0xFFFF);
    r.step();
    EXPECT_EQ(pvar_read_u16(r.level.table, kRcCarrier, rcp::kFallTicks), 0xFFFF);
    EXPECT_EQ(test::lcg_steps(seed, r.level.seed), 0u);
}

TEST(RererCarrierEnding, TheEngineSoundStopsOnceBeaten) {
    RererCarrierField r;
    r.step();
    const int32_t voice = r.i32(kRcCarrier, rcp::kVoice);
    ASSERT_GE(voice, 0);
    r.step();
    // The second tick finds a voice already held and starts nothing, so the event from the first
    // tick remains the only one.
    EXPECT_EQ(r.level.game.moby_events.size(), 1u);  // not started twice
    r.moby(kRcCarrier).state = rcs::kBeaten;
    r.set_i32(kRcCarrier, rcp::kCameraFrom, -1);
    r.step();
    EXPECT_EQ(r.i32(kRcCarrier, rcp::kVoice), -1);
    ASSERT_EQ(r.level.rig->sound.releases.size(), 1u);
    // The release names the voice together with the carrier's row as its owner. Afterwards the
    // field holds -1, which stands for no voice.
    EXPECT_EQ(r.level.rig->sound.releases[0], (std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t(kRcCarrier)}));
}

// ---- Pulse -------------------------------------------------------------------------------

uint32_t rc_pulse_model(double phase, double period) {
    const double s = std::sin(phase / period * 2.0 * std::numbers::pi - std::numbers::pi);
    const int v = std::min(int(s * 70.0) + 180, 255);
    const int b = 70 + int(s * 10.0);
    return uint32_t(v) | uint32_t(v) << 8 | uint32_t(b) << 16 | 0x80000000u;
}

TEST(RererCarrierPulse, TheTintFollowsASineOfPeriod170) {
    for (int64_t phase = 0; phase < 170; ++phase) {
        const uint32_t c = rerer_carrier_pulse_colour(phase, 170);
        const uint32_t m = rc_pulse_model(double(phase), 170.0);
        SCOPED_TRACE(phase);
        EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
        // One step of difference is allowed, because the model works in double and a value close
        // to a whole number can be cut to either side.
        EXPECT_NEAR(double(c & 0xFF), double(m & 0xFF), 1.0);
        EXPECT_NEAR(double((c >> 16) & 0xFF), double((m >> 16) & 0xFF), 1.0);
        EXPECT_GE(c & 0xFF, 110u);
        EXPECT_LE(c & 0xFF, 250u);
        EXPECT_GE((c >> 16) & 0xFF, 60u);
        EXPECT_LE((c >> 16) & 0xFF, 80u);
        EXPECT_EQ(c >> 24, 0x80u);
    }
    // By bytes: 0x80 on top, 0x46 = 70, and 0xB4 = 180 twice, the middle of the swing. Half a
    // period later the low byte is back at 180.
    EXPECT_EQ(rerer_carrier_pulse_colour(0, 170), 0x8046B4B4u);
    EXPECT_EQ(rerer_carrier_pulse_colour(85, 170) & 0xFF, 180u);
}

TEST(RererCarrierPulse, TheFleetIsTintedButForTheSkippedClass) {
    RererCarrierField r;
    // One whole period plus 42, so the tint must come from the remainder of the frame count and
    // not from the count itself.
    r.frame = 170 + 42;
    r.step();
    const uint32_t expected = rerer_carrier_pulse_colour(42, 170);
    EXPECT_EQ(r.moby(kRcCarrier).colour_override, expected);
    EXPECT_NE(r.moby(kRcCarrier).flags & moby_flag::kColourOverride, 0);
    for (uint32_t k = 0; k < 17; ++k) {
        const MobyRecord& m = r.moby(r.attached(k));
        const bool skipped = k == RererCarrierField::kUnpulsedRecord;
        EXPECT_EQ(m.colour_override, skipped ? 0u : expected) << k;
        EXPECT_EQ((m.flags & moby_flag::kColourOverride) != 0, !skipped) << k;
    }
    // A frame factor that scales the period to 0: no tint.
    RererCarrierField z;
    // A factor of 0 makes the scaled period 0, which can be no divisor for the phase; the pulse
    // must be left out for that tick.
    z.level.game.frame_time_factor = formats::test::f(0.0f);
    z.step();
    EXPECT_EQ(z.moby(kRcCarrier).colour_override, 0u);
}

// ---- Headless ------------------------------------------------------------------------------

// The battle: the hero walks into the start cuboid, the carrier travels a
// 24-point path and holds; the start word is raised at tick 900 and hits
// rain on the turrets and their ships until all five are destroyed; the
// ending camera plays and the carrier leaves with its fleet.
struct RcBattle : RererCarrierField {
    RcBattle() : RererCarrierField(24) { level.seed = 0xCA881E5u; }
    void tick(uint64_t t) {
        const auto s = kCuboids[kStartCuboid];
        if (t < 60) hero_at(0, -100, 30);
        else if (t < 120) hero_at(s[0], s[1], s[2]);
        else hero_at(60.0f + 20.0f * std::cos(float(t) * 0.004f), -30.0f, 30.0f);
        const auto h = kCuboids[kHideCuboid];
        // For ticks 20 to 39 the view sits in the hide cuboid, while the carrier still waits; at
        // other times it follows the hero.
        view = t >= 20 && t < 40 ? Ps2Vec{formats::test::f(h[0]), formats::test::f(h[1]), formats::test::f(h[2]), formats::test::f(1.0f)}
                                 : hero;
        if (t == 900) set_global(turret_words::kTurretsForce, 1);
        // A hit lands every seventh tick. The turret goes round by five while the target
        // alternates between the turret and its ship, and since 5 is odd, ten hits in a row give
        // every turret both kinds. At t = 903, t / 7 is 129: turret 4, its ship. At t = 910 it is
        // 130: turret 0 itself.
        if (t >= 900 && t % 7 == 0 && rc_state(*this) == rcs::kHolding) {
            const uint32_t i = uint32_t(t / 7) % 5;
            const uint32_t part = kTurretAssociatedPart[i];
            // Parts 0 to 16 are attached mobys whose rows are read from the carrier's records; 17
            // means the carrier itself. A record of -1 belongs to a ship already sent falling, and
            // the hit is then left out.
            const int32_t m = part == 17 ? int32_t(kRcCarrier) : i32(kRcCarrier, carrier_block::part_moby(part));
            if ((t / 7) % 2 == 0) hit(turret(i));
            else if (m >= 0) hit(uint64_t(m), 0x40000, 0);
        }
        ServicesContext ctx = context();
        // Once removed, the carrier's row must not be updated again, though the battle goes on
        // ticking to its full length.
        if (!moby_state::is_removed(rc_state(*this))) rerer_carrier_update(ctx, kRcCarrier);
        // The shots are not flown here.
        for (uint64_t r = kStatics + 1; r < level.table.size(); ++r)
            if (moby(r).class_id == kShotClass && moby(r).state < 128) despawn_moby(ctx, r);
        // The random draws advance the seed in the context, which lives for one tick only; it is
        // carried back here so that the next tick goes on from it.
        level.seed = ctx.seed;
    }
};

auto rc_build = [] { return std::make_unique<RcBattle>(); };
auto rc_tick = [](std::unique_ptr<RcBattle>& f, uint64_t t) { f->tick(t); };
// Everything added here is pinned by the golden rows: adding, dropping or reordering a field
// changes the digests even when the battle is the same. The bytes of a scene request count only if
// it holds a record pair; for other kinds only the index of the kind is added.
auto rc_digest = [](Digest& d, const std::unique_ptr<RcBattle>& f) {
    d.add(f->level.seed);
    for (const MobyRecord& m : f->level.table.records)
        d.add(m.state, m.position, m.rotation, m.pvars, m.flags, m.colour_override, m.damage_slot, m.template_byte);
    for (const auto& [address, value] : f->level.game.console_globals) d.add(address, value);
    for (const SceneRequest& r : f->level.game.scene_requests) {
        d.add(r.code, r.word, r.argument, r.extra, uint64_t(r.body.index()));
        if (const auto* p = std::get_if<SceneRecordPair>(&r.body)) d.add(p->records);
    }
    for (const FlowRequest& r : f->level.game.flow_requests) d.add(r.kind, r.value, r.extra);
    d.add(f->level.game.moby_events.size(), f->level.game.scene_flag, f->level.game.deferred.calls.size());
    for (const auto& [type, n] : f->level.game.particle_types.counts) d.add(type, n);
};

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kRcGoldens[] = {
    {"RererCarrierBattle", 2400, 0x87fa4623ff5a92a3,
     {0x34f97d4787125cc4, 0x6c872b6c77dbec76, 0x9d2288b04a973534, 0x6643f728b1ce752f, 0x878def3470a25eea,
      0x306365e3e938e825, 0xd2b299cab6ed7c3e, 0x318fe376f366083c, 0x77b0bf4ab81fb059, 0x35314df8f5dc4c3b,
      0xba23cfa788771890, 0x9edac30b1081d286, 0xcf5bc6e0fcc151bb, 0xb8bc2790b61df5d8, 0x9962ec5782f9c173,
      0xa321d6f8d19b98da, 0x9e32f8302ee29339, 0xb273ce44c08e40ef, 0xbb1351bfa40c4e36, 0xaaa8bf621546dad1,
      0x131357feb86a12ea, 0xc98b8ee8bca82e5c, 0xf057e568408112b9, 0xf4ac7c0322e976df, 0xc1316e17480b6bd4,
      0x739a839b9d5c43cf, 0x01f8ec6f232c16d4, 0x58f22e03d8607a20, 0xb545e95791c63a57, 0x86a7ae74d0227e62,
      0x86a7ae74d0227e62, 0x86a7ae74d0227e62, 0x86a7ae74d0227e62, 0x86a7ae74d0227e62, 0x86a7ae74d0227e62,
      0x86a7ae74d0227e62, 0x86a7ae74d0227e62, 0x86a7ae74d0227e62, 0x86a7ae74d0227e62, 0x86a7ae74d0227e62,
      0x86a7ae74d0227e62}},
};

TEST(RererCarrierHeadless, TheBattleRunsRepeatablyAndAsPinned) {
    // Two separate runs are compared first, so a result that varies from run to run is told apart
    // from one that is steady but no longer matches the pinned rows.
    const auto digests = test::run_headless(rc_build, rc_tick, rc_digest, 2400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(rc_build, rc_tick, rc_digest, 2400)));
    EXPECT_TRUE(test::matches_golden(kRcGoldens, "RererCarrierBattle", digests));
    // A third run, ticked by hand, looks at the milestones, so that a changed digest can be judged
    // by what happened in the battle.
    RcBattle f;
    std::array<int64_t, 5> entered{-1, -1, -1, -1, -1};
    int64_t removed = -1;
    bool hidden = false;
    for (uint64_t t = 0; t < 2400; ++t) {
        f.tick(t);
        const uint8_t s = rc_state(f);
        // Keeps the first tick at which each of the states 0 to 4 is seen; the limit also keeps
        // the removed states from indexing past the array. An entry left at -1 was never reached
        // and fails the checks below.
        if (s < 5 && entered[s] < 0) entered[s] = int64_t(t);
        if (moby_state::is_removed(s) && removed < 0) removed = int64_t(t);
        if ((f.moby(kRcCarrier).flags & 0x41) == 0x41) hidden = true;
    }
    EXPECT_TRUE(hidden);
    EXPECT_EQ(entered[rcs::kWaiting], 0);
    // The hero enters the start cuboid at tick 60, so an earlier start would have another cause.
    // In the same way the carrier cannot be beaten before the hits begin, after tick 900.
    EXPECT_GE(entered[rcs::kTravelling], 60);
    EXPECT_GT(entered[rcs::kHolding], entered[rcs::kTravelling] + 300);
    EXPECT_GT(entered[rcs::kBeaten], 900);
    // The ending camera alone takes more than 100 ticks, so a shorter gap would mean that the
    // carrier left without it.
    EXPECT_GT(removed, entered[rcs::kBeaten] + 100);
    EXPECT_EQ(f.global(turret_words::kTurretsBeaten), 1u);
    EXPECT_EQ(f.global(rcw::kUnderWay), 0u);
    for (uint32_t k = 0; k < 17; ++k) EXPECT_TRUE(moby_state::is_removed(f.moby(f.attached(k)).state)) << k;
}

}  // namespace
}  // namespace qz::game
