// The parked ship: only the registered ship runs; the near test's
// hysteresis, the prompt and Triangle; the boarding help scenes; the engine
// pulse with its pose call and shadow; the shadow's alpha with and without a
// camera view and its fade in the fly-away; the glow's draws and squares;
// the trail bands.
#include "qz-game/src/travel/ship/ship.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using P3 = std::array<float, 3>;

// Slots in the moby array. The same numbers key the deferred quad groups and are passed to the
// deferred calls checked below.
constexpr uint64_t kShip = 1;
constexpr uint64_t kOtherShip = 2;

// Two ships of class 531 at (10, 20, 5), facing +x, with their bounding
// sphere (radius 3) on their position; the first registered.
struct ShipRig {
    // Both ships share one place, so where they behave differently the cause is the registration
    // and not the distance to the hero.
    test::SyntheticLevel level = test::SyntheticLevelBuilder()
                                     .static_moby(531, {f(10), f(20), f(5), f(1)})
                                     .static_moby(531, {f(10), f(20), f(5), f(1)})
                                     .build();
    // Leaves the hero about 120 units away, out of reach of the prompt and the shadow; a test that
    // wants either one moves the hero first.
    ShipRig() {
        for (const uint64_t s : {kShip, kOtherShip}) {
            MobyRecord& m = mobys()[s];
            m.matrix = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1), f(0),
                        f(10), f(20), f(5), f(1)};
            // In 1024ths of a unit, unlike the matrix: 10240 is 10, 20480 is 20, 5120 is 5 and
            // 3072 is the radius 3.
            m.bounds = {f(10240), f(20480), f(5120), f(3072)};
            m.state = 1;
        }
        game().ship.present = 1;
        game().ship.slot = kShip;
        // Room for the help flags, the highest of which is index 75 in these tests.
        game().level_bytes.assign(128, 0);
        hero().health = 4;
        hero_at({100, 100, 5});
    }
    GameState& game() { return level.play->game; }
    MobyArray& mobys() { return level.play->tick.mobys; }
    HeroRecord& hero() { return level.play->tick.hero; }
    MobyRecord& ship() { return mobys()[kShip]; }
    void hero_at(const P3& p) { hero().position = {f(p[0]), f(p[1]), f(p[2]), f(1)}; }
    // Takes the seed by reference: the glow test reads the advanced value back from tick.seed.
    // Tests that need a collision world set it on the returned context before the update.
    ServicesContext context() {
        return services_context_new(mobys(), hero(), level.play->tick.seed, *level.classes, game(), 0);
    }
    void update(uint64_t slot = kShip) {
        ServicesContext ctx = context();
        ship_update(ctx, slot);
    }
    // Reads the near flag, a little-endian word in bytes 12 and 13 of the private variables.
    // 0xffff stands for variables too short to hold it, which tells an update that never ran from
    // one that wrote 0.
    uint16_t near_flag(uint64_t slot = kShip) {
        const std::vector<uint8_t>& p = mobys()[slot].pvars;
        return p.size() < 14 ? 0xffff : static_cast<uint16_t>(p[12] | p[13] << 8);
    }
};

// With the registration present only slot 1 may run; without it neither ship does, although the
// slot number still matches. The hero stands 1.5 from the nose, so an update that runs sets the
// near flag.
TEST(Ship, OnlyTheRegisteredShipRuns) {
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered);
        ShipRig rig;
        rig.game().ship.present = registered ? 1 : 0;
        rig.hero_at({12.5f, 20, 5});
        // With its effects on, a pulse that ran by mistake would step the effect byte away from 0.
        rig.mobys()[kOtherShip].effects_on = 1;
        rig.mobys()[kOtherShip].pvars.clear();
        // Emptied so that the update itself has to grow the variables; their size is the trace
        // that it ran.
        rig.ship().pvars.clear();
        rig.update(kOtherShip);
        EXPECT_EQ(rig.near_flag(kOtherShip), 0xffff) << "not even the private variables grown";
        EXPECT_EQ(rig.mobys()[kOtherShip].effect_byte, 0);
        rig.update(kShip);
        EXPECT_EQ(rig.near_flag(), registered ? 1 : 0xffff);
    }
}

// The nose is at (11, 20, 5), so a hero at x = 15.05 is 4.05 away, between the two limits: there
// the flag keeps whatever it was. Below 4 it goes on, above 4.1 it goes off.
TEST(Ship, TheNearFlagSwitchesOnBelowFourAndOffAboveFourPointOne) {
    // The distance in three dimensions is taken from one unit ahead of the ship.
    struct Case {
        const char* what;
        // The whole word as stored before the update. 0x100 has a zero low byte, so a test of byte
        // 12 alone would take it for not near.
        uint16_t before;
        P3 hero;
        uint16_t after;
    } const cases[] = {
        {"3.9 ahead of the nose", 0, {14.9f, 20, 5}, 1},
        {"4.05 from the nose, not near yet", 0, {15.05f, 20, 5}, 0},
        {"4.05 from the nose, stays near", 1, {15.05f, 20, 5}, 1},
        {"4.2 from the nose, leaves", 1, {15.2f, 20, 5}, 0},
        {"3.9 straight above the nose", 0, {11, 20, 8.9f}, 1},
        {"3.9 beside the nose", 0, {11, 23.9f, 5}, 1},
        {"beside and above the nose, 4.1 away", 0, {11, 23, 7.8f}, 0},
        {"behind the ship, 4.5 from the nose", 0, {6.5f, 20, 5}, 0},
        {"any word but 0 counts as near", 0x100, {15.05f, 20, 5}, 1},
        {"and is written back whole", 0x100, {15.2f, 20, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig rig;
        rig.ship().pvars.assign(14, 0);
        // A marker in the byte just below the flag, to catch a write that starts too early or is
        // too wide.
        rig.ship().pvars[11] = 0x5A;
        rig.ship().pvars[12] = static_cast<uint8_t>(c.before & 0xff);
        rig.ship().pvars[13] = static_cast<uint8_t>(c.before >> 8);
        rig.hero_at(c.hero);
        rig.update();
        EXPECT_EQ(rig.near_flag(), c.after);
        EXPECT_EQ(rig.ship().pvars[11], 0x5A) << "only the flag's two bytes";
        // Owner 2 is the ship's own prompt and 0 means that nobody holds the message box.
        EXPECT_EQ(rig.game().message_box_owner, c.after ? 2u : 0u) << "the prompt only when near";
    }
    // A ship scaled five times along its length: its nose 5 ahead. The hero
    // 3.5 beyond the nose is near it in three dimensions but 8.5 from the
    // ship across the ground.
    for (const float x : {18.5f, 15.5f}) {
        ShipRig longer;
        longer.ship().matrix[0] = f(5);
        longer.hero_at({x, 20, 5});
        longer.update();
        EXPECT_EQ(longer.near_flag(), x < 16 ? 1 : 0) << x;
    }
    ShipRig hidden;
    // Bit 0x1 is the hidden flag. The hero is just 1 from the nose, so nothing but this bit can
    // keep the near flag off.
    hidden.ship().flags |= 0x1;
    hidden.hero_at({12, 20, 5});
    hidden.update();
    EXPECT_EQ(hidden.near_flag(), 0) << "a hidden ship is never near";
    EXPECT_EQ(hidden.game().message_box_owner, 0u);
}

// The press counts only while the ship holds the prompt. It normally queues kind request 3 and
// sets the second ship byte, but body 1 on level 10 turns to boarding instead: state 42 and a flow
// request, with no kind request.
TEST(Ship, TrianglePressedAtThePromptAsksForTravel) {
    struct Case {
        const char* what;
        uint32_t pad;
        int32_t box_owner;  // the message box's owner before the update
        uint32_t level;
        uint8_t body;
        std::vector<uint32_t> requests;
        std::array<uint8_t, 2> ship_bytes;
        uint8_t state;
    } const cases[] = {
        {"Triangle", 0x10, 0, 3, 0, {3}, {0, 1}, 1},
        {"no Triangle", 0x40, 0, 3, 0, {}, {0, 0}, 1},
        {"another owner holds the prompt", 0x10, 7, 3, 0, {}, {0, 0}, 1},
        {"the robot on level 10 boards", 0x10, 0, 10, 1, {}, {0, 0}, 42},
        {"the hero on level 10", 0x10, 0, 10, 0, {3}, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig rig;
        rig.game().pad_bits = c.pad;
        rig.game().current_level = c.level;
        rig.hero().active_body = c.body;
        // Must come before the update: owner 7 then already holds the box, so the ship cannot show
        // its prompt and the press is ignored.
        if (c.box_owner != 0) show_message_text(rig.game(), c.box_owner, 5);
        rig.hero_at({12, 20, 5});
        rig.update();
        EXPECT_EQ(rig.game().kind_requests, c.requests);
        EXPECT_EQ(rig.game().ship_bytes, c.ship_bytes);
        EXPECT_EQ(rig.ship().state, c.state);
        if (c.state == 42) {
            // The mask looks at the hidden bit 0x1 and at 0x40 and leaves the ship's other flags
            // unchecked.
            EXPECT_EQ(rig.ship().flags & 0x41, 0x41);
            ASSERT_EQ(rig.game().flow_requests.size(), 1u);
            EXPECT_EQ(rig.game().flow_requests[0].kind, 0u);
            EXPECT_EQ(rig.game().flow_requests[0].value, 9);
            EXPECT_EQ(rig.game().flow_requests[0].extra, 0u);
        } else {
            EXPECT_TRUE(rig.game().flow_requests.empty());
        }
    }
    // (mode, hold, counter after): only mode 2 with a hold counts the dialog on.
    const std::array<std::array<uint32_t, 3>, 3> dialogs = {{{2, 1, 5}, {2, 0, 4}, {1, 1, 4}}};
    for (const auto& [mode, hold, counter] : dialogs) {
        ShipRig rig;
        rig.game().pad_bits = 0x10;
        // The fields are mode, hold, timer and counter. With mode 2 and a hold of 1 the counter
        // goes from 4 to 5 and the timer from 99 to 0; in the other two rows both stay as they
        // were.
        rig.game().dialog = {mode, hold, 99, 4};
        rig.hero_at({12, 20, 5});
        rig.update();
        EXPECT_EQ(rig.game().dialog.counter, counter) << mode << " " << hold;
        EXPECT_EQ(rig.game().dialog.timer, counter == 5 ? 0u : 99u);
    }
}

// One update in the boarding state asks for at most one scene. Flag 72 depends on the hero's byte,
// while 73, 74 and 75 depend on the cinematic and come in that order. When no scene is due, the
// ship leaves boarding in that same update.
TEST(Ship, BoardingPlaysEachHelpSceneOnceThenLeaves) {
    // H: the hero's first-help byte; P: planet 11's cinematic seen; n: help flags.
    struct Case {
        const char* what;
        bool h, p;
        // Sizes of 72 to 75 put the wanted flag one past the end: the scene is still asked for,
        // but there is no byte to mark.
        size_t n;
        std::vector<size_t> set;  // help flags set before
        int32_t flow_kind;        // -1 none
        int32_t flow_value;
        std::vector<size_t> marked;  // help flags set after
        bool left;                   // boarding left: state 0, request 3
    } const cases[] = {
        {"first help", true, false, 128, {}, 0, 4, {72}, false},
        {"first help with 72 flags marks nothing", true, false, 72, {}, 0, 4, {}, false},
        {"first help seen, nothing else", true, false, 128, {72}, -1, 0, {72}, true},
        {"second help", false, true, 128, {}, 0, 5, {73}, false},
        {"second help with 73 flags", false, true, 73, {}, 0, 5, {}, false},
        {"third help", false, true, 128, {73}, 1, 11, {73, 74}, false},
        {"third help with exactly 74 flags", false, true, 74, {73}, 1, 11, {73}, false},
        {"fourth help", false, true, 128, {73, 74}, 0, 6, {73, 74, 75}, false},
        {"fourth help with exactly 75 flags", false, true, 75, {73, 74}, 0, 6, {73, 74}, false},
        {"all seen", true, true, 128, {72, 73, 74, 75}, -1, 0, {72, 73, 74, 75}, true},
        {"no cinematic, no help", false, false, 128, {}, -1, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig rig;
        // Replaces the rig's 128 bytes, so that the array ends exactly where the case wants it to.
        rig.game().level_bytes.assign(c.n, 0);
        for (const size_t i : c.set) rig.game().level_bytes.at(i) = 1;
        rig.hero().boarding_help = c.h ? 1 : 0;
        if (c.p) {
            // Twelve entries make 11 the last valid index. In the other cases the list stays as
            // the rig built it, which counts as not seen.
            rig.game().cinematic_seen.assign(12, 0);
            rig.game().cinematic_seen[11] = 1;
        }
        rig.ship().state = kShipBoardingState;
        // The same two bits that boarding sets at the prompt; leaving has to clear both of them.
        rig.ship().flags = 0x41;
        rig.update();
        if (c.flow_kind < 0) {
            EXPECT_TRUE(rig.game().flow_requests.empty());
        } else {
            ASSERT_EQ(rig.game().flow_requests.size(), 1u);
            EXPECT_EQ(rig.game().flow_requests[0].kind, static_cast<uint32_t>(c.flow_kind));
            EXPECT_EQ(rig.game().flow_requests[0].value, c.flow_value);
            EXPECT_EQ(rig.game().flow_requests[0].extra, 0u);
            // The help flag the request stands for, set through the change log.
            const uint64_t flag = c.flow_value == 4 ? 72 : c.flow_value == 5 ? 73 : c.flow_value == 11 ? 74 : 75;
            // Checked in the short-array cases too: the change is logged even when level_bytes has
            // no byte for the flag.
            EXPECT_EQ(rig.game().change_log, (std::vector<ProgressChange>{{ProgressKind::Flag, 1, 0, flag, 0}}));
        }
        // Comparing the whole array also catches a mark on a wrong flag, or an array that was
        // grown to make room.
        std::vector<uint8_t> expected(c.n, 0);
        for (const size_t i : c.marked) expected.at(i) = 1;
        EXPECT_EQ(rig.game().level_bytes, expected);
        EXPECT_EQ(rig.ship().state, c.left ? 0 : kShipBoardingState);
        EXPECT_EQ(rig.ship().flags, c.left ? 0 : 0x41);
        EXPECT_EQ(rig.game().kind_requests, c.left ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
        // Leaving sets both ship bytes, whereas Triangle at the prompt sets the second one alone.
        EXPECT_EQ(rig.game().ship_bytes, c.left ? (std::array<uint8_t, 2>{1, 1}) : (std::array<uint8_t, 2>{0, 0}));
    }
    ShipRig held;
    // No help is due in this rig, so without the hold this update would leave boarding and queue
    // request 3.
    held.game().flow_mode = 2;
    held.ship().state = kShipBoardingState;
    held.update();
    EXPECT_EQ(held.ship().state, kShipBoardingState) << "nothing while the play mode is 2";
    EXPECT_TRUE(held.game().kind_requests.empty());
}

// The effect byte steps by 2 and wraps at 256, and the new value gives the tint. The expected
// tints fit v = 150 + 50 cos(pi (level - 128) / 128): 128 gives 200 (0xC8), 64 gives 150 (0x96)
// and 0 gives 100 (0x64).
TEST(Ship, ThePulseTintsQueuesThePoseAndCastsTheShadowNearTheHero) {
    struct Case {
        uint16_t class_id;
        uint8_t level;  // before the step of 2
        // Red is the lowest byte: for class 533 it is halved from 200 to 100, hence 0xC8C864.
        uint32_t tint;
    } const cases[] = {
        {531, 126, 0xC8C8C8},  // level 128: cos 0, v = 200
        {533, 126, 0xC8C864},  // half red
        {531, 254, 0x646464},  // wraps to 0: cos(-pi), v = 100
        {531, 62, 0x969696},   // level 64: cos(-pi/2) ~ 0, v = 150
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ShipRig rig;
        rig.ship().class_id = c.class_id;
        rig.ship().effects_on = 1;
        rig.ship().effect_byte = c.level;
        rig.hero_at({30, 20, 5});  // 20 away: the shadow is cast
        rig.update();
        // The cast wraps as the byte does: 254 + 2 becomes 0.
        EXPECT_EQ(rig.ship().effect_byte, static_cast<uint8_t>(c.level + 2));
        EXPECT_EQ(rig.ship().colour_override, c.tint);
        // The pose call goes to the second list and the shadow call to the first. Each is compared
        // whole, so an extra or doubled call fails too.
        EXPECT_EQ(rig.game().deferred.second, (std::vector<DeferredCall>{deferred_call_of(2, kShip)}));
        EXPECT_EQ(rig.game().space_scene.ship_joint_poses.count(kShip), 1u);
        EXPECT_EQ(rig.game().deferred.calls, (std::vector<DeferredCall>{deferred_call_of(13, kShip)}));
        EXPECT_EQ(rig.game().deferred.quad_groups_a.count(kShip), 1u);
    }
    ShipRig far;
    far.ship().effects_on = 1;
    far.hero_at({42.5f, 20, 5});
    far.update();
    EXPECT_TRUE(far.game().deferred.calls.empty()) << "no shadow 32.5 away";
    // The pulse does not depend on the hero's distance: its pose call is queued even where the
    // shadow is dropped.
    EXPECT_EQ(far.game().deferred.second.size(), 1u);
    // Same hero position as in the loop above; effects_on, left unset, is what stops the tint and
    // the pose call.
    ShipRig off;
    off.hero_at({30, 20, 5});
    off.update();
    EXPECT_EQ(off.ship().colour_override, 0u);
    EXPECT_TRUE(off.game().deferred.second.empty()) << "effects off: no pulse";
}

// Without a camera view the alpha falls by 4 per unit of distance: 128 at 0, 64 at 16 and nothing
// at 32. In the fly-away it loses 4 per tick after tick 150: tick 160 gives 128 - 40 = 88, and
// tick 182 gives 0, which means no quad at all.
TEST(Ship, TheShadowsAlphaFallsWithDistanceAndFadesInTheFlyAway) {
    struct Case {
        const char* what;
        float distance;
        bool fading;
        int32_t tick;
        int32_t alpha;  // -1: no quad
    } const cases[] = {
        {"at the centre", 0, false, 0, 128},  {"16 away", 16, false, 0, 64},
        {"32 away", 32, false, 0, -1},        {"fly-away tick 150", 0, true, 150, 128},
        {"fly-away tick 160", 0, true, 160, 88}, {"fly-away tick 182", 0, true, 182, -1},
        {"tick 200 without the fade", 0, false, 200, 128},
    };
    ShipRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The null pointer is the camera view; without one the alpha comes from the distance
        // between the ship and the position passed before it.
        const auto quad =
            ship_shadow_quad(rig.ship(), 0, false, 0, {10 + c.distance, 20, 5}, nullptr, c.fading, c.tick);
        ASSERT_EQ(quad.has_value(), c.alpha >= 0);
        if (!quad) continue;
        ASSERT_EQ(quad->prims.size(), 1u);
        // The shift is 23 and not 24, so the top byte holds half the alpha: 128 becomes 0x40 and
        // 88 becomes 0x2C.
        const uint32_t colour = 0x808080u | static_cast<uint32_t>(c.alpha) << 23;
        EXPECT_EQ(quad->prims[0].colours, (std::array<uint32_t, 4>{colour, colour, colour, colour}));
    }
    const auto full = ship_shadow_quad(rig.ship(), 0, false, 0, {10, 20, 5}, nullptr, false, 0);
    ASSERT_TRUE(full);
    // The same colour written out as a number, so that a mistake in the shift above cannot hide in
    // both sides.
    EXPECT_EQ(full->prims[0].colours[0], 0x40808080u);
}

// The shadow lies 0.1 above its base height. Out of travel the base is the ship's own 5, even with
// a floor below; in mode 6 it is the ground found by the probe, 3 here, or 0 when there is none.
TEST(Ship, TheShadowUpdateProbesTheGroundInTravelAndFadesInTheFlyAway) {
    // A floor at 3 under the ship, a ledge just above the probe's start (5.5).
    CollisionWorld world;
    world.level = test::LevelBuilder().floor(0, 7, 0, 7, 3.0).floor(0, 7, 0, 7, 5.5625).build();
    CollisionWorld empty;
    empty.level = test::LevelBuilder().build();
    struct Case {
        const char* what;
        // The fade needs both mode 6 and kind 3. The last two cases change one of them at tick
        // 182, where the shadow would otherwise be gone, and get the full 128.
        uint32_t mode, kind;
        int16_t tick;
        bool floor;
        float z;
        int32_t alpha;  // -1: no shadow
    } const cases[] = {
        {"out of travel: under the ship", 0, 0, 0, true, 5.1f, 128},
        {"travel: on the floor", 6, 0, 0, true, 3.1f, 128},
        {"travel without ground: at 0", 6, 0, 0, false, 0.1f, 128},
        {"fly-away tick 160", 6, 3, 160, true, 3.1f, 88},
        {"fly-away tick 182: gone", 6, 3, 182, true, 0, -1},
        {"a flight does not fade", 6, 4, 182, true, 3.1f, 128},
        {"out of travel: no fade", 0, 3, 182, true, 5.1f, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig rig;
        rig.game().flow_mode = c.mode;
        rig.game().space_travel_kind = c.kind;
        rig.game().space_travel_elapsed = c.tick;
        // At the ship's own position the distance takes nothing off the alpha, so a value below
        // 128 comes from the fade.
        rig.hero_at({10, 20, 5});
        ServicesContext ctx = rig.context();
        // Has to be set before the update, since the ground probe reads the world from the
        // context.
        ctx.collision_world = c.floor ? &world : &empty;
        ship_shadow_update(ctx, kShip);
        if (c.alpha < 0) {
            // A shadow faded to nothing leaves neither a quad group nor a queued call to draw one.
            EXPECT_TRUE(rig.game().deferred.quad_groups_a.empty());
            EXPECT_TRUE(rig.game().deferred.calls.empty());
            continue;
        }
        EXPECT_EQ(rig.game().deferred.calls, (std::vector<DeferredCall>{deferred_call_of(13, kShip)}));
        ASSERT_EQ(rig.game().deferred.quad_groups_a.count(kShip), 1u);
        const FxPrim& p = rig.game().deferred.quad_groups_a[kShip].prims.at(0);
        EXPECT_NEAR(p.corners[0][2], c.z, 1e-5f);
        EXPECT_EQ(p.colours[0], 0x808080u | static_cast<uint32_t>(c.alpha) << 23);
    }
}

// A corner is the ship's position plus a times row 0 plus b times row 1. Variant 0's first corner,
// a = 4 and b = 1.6, lands at x = 10 + 2.4 - 1.28 = 11.12 and y = 20 + 3.2 + 0.96 = 24.16.
TEST(Ship, TheShadowQuadsCornersFollowTheShipsRowsAtTheGroundOrBelowTheShip) {
    ShipRig rig;
    // Turned: row 0 along (0.6, 0.8), row 1 along (-0.8, 0.6).
    MobyRecord& m = rig.ship();
    m.matrix = {f(0.6f), f(0.8f), f(0), f(0), f(-0.8f), f(0.6f), f(0), f(0),
                f(0),    f(0),    f(1), f(0), f(10),    f(20),   f(5), f(1)};
    // Half lengths along row 0 and half widths along row 1, per variant. Variant 2 is no
    // rectangle: 1.5 to each side at the front and 2.0 at the back.
    const float pairs[3][4][2] = {{{4.0f, 1.6f}, {4.0f, -1.6f}, {-4.0f, 1.6f}, {-4.0f, -1.6f}},
                                  {{4.0f, 2.0f}, {4.0f, -2.0f}, {-4.0f, 2.0f}, {-4.0f, -2.0f}},
                                  {{3.5f, 1.5f}, {3.5f, -1.5f}, {-3.5f, 2.0f}, {-3.5f, -2.0f}}};
    for (uint32_t v = 0; v < 3; ++v) {
        for (const bool ground : {false, true}) {
            // With ground true the given height 2.5 is the base; with false it is ignored and the
            // ship's own height 5 is used.
            const auto quad = ship_shadow_quad(m, v, ground, 2.5f, {10, 20, 5}, nullptr, false, 0);
            ASSERT_TRUE(quad);
            EXPECT_EQ(quad->prims[0].uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}));
            for (size_t k = 0; k < 4; ++k) {
                const float a = pairs[v][k][0], b = pairs[v][k][1];
                // Compared exactly, so the order of the float operations matters; regrouping the
                // sum may change the last bit.
                const P3 expected{10.0f + a * 0.6f + b * -0.8f, 20.0f + a * 0.8f + b * 0.6f,
                                  (ground ? 2.5f : 5.0f) + 0.1f};
                EXPECT_EQ(quad->prims[0].corners[k], expected) << "variant " << v << " corner " << k;
            }
        }
    }
}

// A ship number past the last variant is the last variant (the corners of
// variant 2, not a stop on a fourth row).
TEST(Ship, AShipNumberPastTheLastVariantCastsTheLastVariantsShadow) {
    std::vector<std::array<P3, 4>> corners;
    for (const uint32_t number : {2u, 3u, 7u}) {
        // A new rig per number, so the quad group found afterwards can only come from this
        // number's update.
        ShipRig rig;
        rig.game().ship.ship_number = number;
        rig.hero_at({10, 20, 5});
        ServicesContext ctx = rig.context();
        ship_shadow_update(ctx, kShip);
        ASSERT_EQ(rig.game().deferred.quad_groups_a.count(kShip), 1u) << number;
        corners.push_back(rig.game().deferred.quad_groups_a[kShip].prims.at(0).corners);
    }
    // Entry 0 is number 2, the last real variant; 3 and 7 must give the same corners bit for bit.
    EXPECT_EQ(corners[1], corners[0]);
    EXPECT_EQ(corners[2], corners[0]);
}

// The alpha is (32 - gap) * 8, capped at 128, with the gap measured from the camera to the near
// side of the sphere. At x = 17 the gap is 16 and the product just reaches the cap; at x = 29 the
// gap is 28, which leaves 32.
TEST(Ship, TheShadowsAlphaFromTheCameraView) {
    // The camera at the origin looking along +x; a sphere of radius 1.
    const ViewRecord view = view_frustum_record({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 1.0f);
    struct Case {
        float x;
        // The first member is false when the sphere is out of view, and the alpha is then 0.
        ShipShadowAlpha expected;
    } const cases[] = {
        {10, {true, 128}},  // 9 beyond the surface: opaque
        {17, {true, 128}},  // 16 beyond
        {20, {true, 104}},  // (32 - 19) * 8
        {29, {true, 32}},
        {-5, {false, 0}},  // behind the camera
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(ship_shadow_alpha(view, f(32), {f(c.x), f(0), f(0), f(1)}), c.expected);
    }
    // Looking along +y, left along -x.
    const ViewRecord along_y = view_frustum_record({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 1.0f, 1.0f);
    EXPECT_EQ(ship_shadow_alpha(along_y, f(32), {f(0), f(20), f(0), f(1)}), (ShipShadowAlpha{true, 104}));
    // Looking up, left along +y.
    const ViewRecord up = view_frustum_record({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 1.0f, 1.0f);
    // 29 straight ahead again, now along z, and again 32: the result depends on the view's axes
    // and not on the world's.
    EXPECT_EQ(ship_shadow_alpha(up, f(32), {f(0), f(0), f(29), f(1)}), (ShipShadowAlpha{true, 32}));
    // The input is in 1024ths and the camera position in whole units: 10240 - 1024 = 9216, 0 -
    // 2048 = -2048 and 1024 - 3072 = -2048. The fourth component passes through unchanged.
    EXPECT_EQ(view_offset({f(10240), f(0), f(1024), f(7)}, view_frustum_record({1, 2, 3}, {1, 0, 0}, {0, 1, 0},
                                                                               {0, 0, 1}, 1.0f, 1.0f)),
              (Ps2Vec{f(9216), f(-2048), f(-2048), f(7)}));
}

// The game's random seed is shared state, so the number of draws matters as much as their values.
// A spread of 0 draws nothing, a negative one still draws per emitter, and ship number 5 counts as
// the last variant with its two emitters.
TEST(Ship, TheGlowDrawsOneValuePerEmitterUnlessTheSpreadIsZero) {
    struct Case {
        uint32_t variant;
        int16_t spread;
        size_t quads;
        uint32_t draws;
    } const cases[] = {{0, 10, 8, 8}, {1, 10, 2, 2}, {2, 7, 2, 2}, {0, -1, 8, 8},
                       {0, -2, 8, 8}, {0, 0, 8, 0},  {5, 3, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant * 100 + c.spread);
        ShipRig rig;
        rig.game().ship.ship_number = c.variant;
        rig.ship().effect_byte = 40;
        rig.ship().ship_effect_spread = c.spread;
        rig.level.play->tick.seed = 1234;
        uint32_t model = 1234;
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < c.draws; ++i) {
            // The value is taken from the seed after its step: 15 bits from bit 16 upwards, so it
            // is never negative. The next line then moves the model on by that same step.
            const int32_t r = static_cast<int32_t>((rand_step(model) >> 16) & 0x7fff);
            model = rand_step(model);
            // For -1 the remainder is 0 whatever was drawn, so it is written directly. For -2 the
            // result is 0 or 1, because the remainder takes the sign of the drawn value. A spread
            // of 0 never gets here.
            values.push_back(c.spread == -1 ? 0 : r % c.spread);
        }
        ServicesContext ctx = rig.context();
        ship_glow_update(ctx, kShip);
        // Equal seeds prove that exactly the expected number of steps was taken, even where the
        // values themselves do not show it.
        EXPECT_EQ(rig.level.play->tick.seed, model);
        ASSERT_EQ(rig.game().deferred.quad_groups_b.count(kShip), 1u);
        const FxPrimBatch& b = rig.game().deferred.quad_groups_b[kShip];
        ASSERT_EQ(b.prims.size(), c.quads);
        EXPECT_EQ(b.texture, 5u);
        EXPECT_EQ(b.flag_a, 1);
        for (size_t i = 0; i < b.prims.size(); ++i) {
            // Emitters without a drawn value keep the plain level 40. With a spread of 10 the
            // levels run from 40 to 49, and the level is the colour's top byte.
            const uint32_t level = 40 + static_cast<uint32_t>(i < values.size() ? values[i] : 0);
            EXPECT_EQ(b.prims[i].colours[3], level * 0x1000000u + 0x2058B0u) << i;
        }
    }
}

// An emitter's local point (a, b, c) maps to (10 - b, 20 + a, 5 + c) under these rows. Emitter 0
// has level 40 and half side 1.2, so its first corner is local (-4.75, 0.55, 1.7) and lands at
// (9.45, 15.25, 6.7).
TEST(Ship, TheGlowSquaresFaceAlongTheShipAroundEachEmitter) {
    ShipRig rig;
    MobyRecord& m = rig.ship();
    m.class_id = 533;
    m.effect_byte = 30;
    // Rows: 0 along +y, 1 along -x, 2 up; the centre (10, 20, 5).
    const std::array<Ps2Float, 16> matrix = {f(0), f(1), f(0), f(0), f(-1), f(0), f(0), f(0),
                                             f(0), f(0), f(1), f(0), f(10), f(20), f(5), f(1)};
    // Given directly instead of drawn: emitter 0 glows at 30 + 10 = 40 and emitter 1 at 30, so its
    // half side is 0.9.
    const std::array<int32_t, 2> values = {10, 0};
    const FxPrimBatch b = ship_glow_quads(m, matrix, 1, values);
    ASSERT_EQ(b.prims.size(), 2u);
    // Corner signs along the three rows. The first is 0 throughout, which keeps each square in the
    // plane across the ship's length.
    const float t[4][3] = {{0, -1, 1}, {0, 1, 1}, {0, -1, -1}, {0, 1, -1}};
    const float e[2][4] = {{-4.75f, 1.75f, 0.5f, 1.2f}, {-4.75f, -1.75f, 0.5f, 1.2f}};
    for (size_t i = 0; i < 2; ++i) {
        const float level = static_cast<float>(30 + values[i]);
        const float half = e[i][3] / 40.0f * level;
        for (size_t k = 0; k < 4; ++k) {
            const float a = e[i][0] + half * t[k][0], bb = e[i][1] + half * t[k][1], c = e[i][2] + half * t[k][2];
            EXPECT_EQ(b.prims[i].corners[k], (P3{10.0f - bb, 20.0f + a, 5.0f + c})) << i << " " << k;
        }
        // Class 533 has its own glow colour, 0x308000, where class 531 has 0x2058B0.
        EXPECT_EQ(b.prims[i].colours[0], static_cast<uint32_t>(30 + values[i]) * 0x1000000u + 0x308000u);
    }
    // The registered ship's matrix places the glow of another moby.
    ShipRig other;
    other.mobys()[kShip].matrix = matrix;
    // Without draws and with the effect byte at 0 the squares shrink to points, so corner 0 is the
    // emitter itself, at (-3.3, 1.85, 0.13) in the ship's frame.
    other.mobys()[kOtherShip].ship_effect_spread = 0;
    ServicesContext ctx = other.context();
    ship_glow_update(ctx, kOtherShip);
    const FxPrimBatch& placed = other.game().deferred.quad_groups_b[kOtherShip];
    ASSERT_EQ(placed.prims.size(), 8u);
    EXPECT_FLOAT_EQ(placed.prims[0].corners[0][0], 10.0f - 1.85f) << "row 1 along -x";
    // With the registration gone the same moby falls back on its own matrix, whose row 0 is +x:
    // the emitter's -3.3 now shows in x. The second call also replaces the first group's quads.
    other.game().ship.present = 0;
    ServicesContext own = other.context();
    ship_glow_update(own, kOtherShip);
    EXPECT_FLOAT_EQ(other.game().deferred.quad_groups_b[kOtherShip].prims[0].corners[0][0], 10.0f - 3.3f)
        << "no registered ship: the moby's own rows";
}

// Calls the quad builder directly, without a level, a context or draws, so that a wrong emitter or
// size shows by itself.
TEST(Ship, EveryVariantsEmittersAndSizes) {
    // Identity rows about the origin, level 40 and random value i for emitter
    // i: each glow is a square of side 2h at its emitter, facing along row 0
    // (the x axis), h = size / 40 * (40 + i). Each variant's emitters are an
    // upper set followed by the same set with y negated.
    const std::vector<std::array<float, 4>> upper[3] = {
        {{-3.3f, 1.85f, 0.13f, 0.7f}, {-3.3f, 1.42f, 0.42f, 0.7f}, {-3.3f, 1.42f, -0.15f, 0.7f},
         {-3.3f, 0.8f, 1.6f, 0.7f}},
        {{-4.75f, 1.75f, 0.5f, 1.2f}},
        {{-5.7f, 0.9f, -0.4f, 1.15f}},
    };
    MobyRecord m;
    m.effect_byte = 40;
    const std::array<Ps2Float, 16> identity = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0),
                                               f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
    // Enough values for the eight emitters of variant 0; variants 1 and 2 use the first two and
    // leave the rest.
    const std::array<int32_t, 8> values{0, 1, 2, 3, 4, 5, 6, 7};
    for (uint32_t v = 0; v < 3; ++v) {
        std::vector<std::array<float, 4>> emitters = upper[v];
        // The mirrored set goes after the whole upper set and not pairwise, because the random
        // values are matched to emitters by index.
        for (const auto& e : upper[v]) emitters.push_back({e[0], -e[1], e[2], e[3]});
        const FxPrimBatch b = ship_glow_quads(m, identity, v, values);
        ASSERT_EQ(b.prims.size(), emitters.size());
        for (size_t i = 0; i < emitters.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "variant " << v << " emitter " << i);
            const auto& e = emitters[i];
            // At level 40 the half side equals the listed size, and each level more adds a 40th:
            // 0.7 at emitter 3 gives 0.7 / 40 * 43 = 0.7525.
            const float h = e[3] / 40.0f * float(40 + i);
            const FxPrim& p = b.prims[i];
            // Corners: lower then upper in y, first the pair above in z.
            EXPECT_EQ(p.corners, (std::array<P3, 4>{P3{e[0], e[1] - h, e[2] + h}, P3{e[0], e[1] + h, e[2] + h},
                                                    P3{e[0], e[1] - h, e[2] - h}, P3{e[0], e[1] + h, e[2] - h}}));
            const uint32_t colour = uint32_t(40 + i) << 24 | 0x2058B0u;
            EXPECT_EQ(p.colours, (std::array<uint32_t, 4>{colour, colour, colour, colour}));
            EXPECT_EQ(p.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}));
        }
    }
}

// Fills all 32 points whatever the count, so a mesh that reads outside the counted points finds
// plausible positions and not zeros.
TrailRing straight_trails(uint64_t newest, uint64_t count) {
    // Point i at x = i, the left trail at y = 1, the right one at y = -1.
    TrailRing r;
    for (size_t i = 0; i < 32; ++i) {
        r.left[i] = {f(static_cast<float>(i)), f(1), f(0)};
        r.right[i] = {f(static_cast<float>(i)), f(-1), f(0)};
    }
    r.newest = newest;
    r.count = count;
    return r;
}

// A segment joins two neighbouring points and makes four quads in a fixed order: left cross, left
// flat, right cross, right flat. Segments are counted from the newest point back, so prims[4]
// opens segment 1.
TEST(Ship, TheTrailsAreTwoBandsPerSegmentNarrowingAndBlending) {
    // A pair holds its start colour in the low 32 bits, used at the newest point, and its end
    // colour in the high 32 bits.
    const std::array<uint64_t, 3> colours = {0x10203040'80808080ull, 0x00000000'ff000000ull, 0x80000000'00000080ull};
    // Fewer than two points make no segment, and the result is an empty batch.
    for (const uint64_t count : {0u, 1u})
        EXPECT_TRUE(ship_trail_mesh(straight_trails(5, count), colours, 0, false).prims.empty());
    EXPECT_EQ(ship_trail_mesh(straight_trails(5, 32), colours, 0, false).prims.size(), 31u * 4u);

    const FxPrimBatch b = ship_trail_mesh(straight_trails(2, 3), colours, 0, false);
    EXPECT_EQ(b.texture, 19u);
    EXPECT_EQ(b.flag_a, 1);
    // The last argument swaps texture 19 for texture 0.
    EXPECT_EQ(ship_trail_mesh(straight_trails(2, 3), colours, 0, true).texture, 0u);
    ASSERT_EQ(b.prims.size(), 8u);
    // Segment 0 runs from point 1 (older) to point 2 (newer). Right minus
    // left is (0, -2, 0); across it and the segment's (1, 0, 0) lies +z.
    const float wo = (1.0f - (1.0f / 32) * (1.0f / 32)) * 0.8f, wn = 0.8f;
    const uint32_t co = rgba_lerp_ps2(f(1.0f / 32), 0x80808080u, 0x10203040u);
    const uint32_t cn = rgba_lerp_ps2(f(0.0f), 0x80808080u, 0x10203040u);
    struct Band {
        size_t prim;
        P3 c0, c1, c2, c3;
    } const bands[] = {
        {0, {1, 1, wo}, {1, 1, -wo}, {2, 1, wn}, {2, 1, -wn}},    // left, cross
        {1, {1, 1 - wo, 0}, {1, 1 + wo, 0}, {2, 1 - wn, 0}, {2, 1 + wn, 0}},  // left, flat
        {2, {1, -1, wo}, {1, -1, -wo}, {2, -1, wn}, {2, -1, -wn}},  // right, cross
        {3, {1, -1 - wo, 0}, {1, -1 + wo, 0}, {2, -1 - wn, 0}, {2, -1 + wn, 0}},  // right, flat
    };
    for (const Band& band : bands) {
        SCOPED_TRACE(band.prim);
        const FxPrim& p = b.prims[band.prim];
        EXPECT_EQ(p.corners, (std::array<P3, 4>{band.c0, band.c1, band.c2, band.c3}));
        EXPECT_EQ(p.colours, (std::array<uint32_t, 4>{co, co, cn, cn}));
        EXPECT_EQ(p.uv, (std::array<std::array<float, 2>, 4>{{{0, 0.5f}, {1, 0.5f}, {0, 0.5f}, {1, 0.5f}}}));
    }
    // Segment 1 (points 0 and 1) is narrower and one step further along the colours.
    const float w2 = (1.0f - (2.0f / 32) * (2.0f / 32)) * 0.8f;
    EXPECT_EQ(b.prims[4].corners[0], (P3{0, 1, w2}));
    // The newer end of segment 1 has the width of segment 0's older end, so on straight trails the
    // bands join without a step.
    EXPECT_EQ(b.prims[4].corners[2], (P3{1, 1, wo}));
    EXPECT_EQ(b.prims[4].colours[0], rgba_lerp_ps2(f(2.0f / 32), 0x80808080u, 0x10203040u));
    EXPECT_EQ(ship_trail_mesh(straight_trails(2, 3), colours, 2, false).prims[0].colours[2], 0x00000080u)
        << "pair 2's start colour at the newest point";
}

// A plain builder of the trail mesh, written from the description: per
// segment from the newest back, for the left trail and then the right, a
// cross band and a flat band, each offset (w x) / |x| (none for a zero x).
struct PlainTrailQuad {
    std::array<P3, 4> corners;
    std::array<uint32_t, 4> colours;
};
// Gives the expected quads in the mesh's own order, so that the random test can compare index by
// index. It takes the two colours already split from their pair.
std::vector<PlainTrailQuad> plain_trail_mesh(const TrailRing& r, uint32_t start, uint32_t end) {
    const auto point = [](const std::array<Ps2Float, 3>& p) {
        return P3{p[0].to_host(), p[1].to_host(), p[2].to_host()};
    };
    const auto minus = [](const P3& a, const P3& b) { return P3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto cross = [](const P3& a, const P3& b) {
        return P3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto offset = [](float w, const P3& x) {
        const float len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        // Dividing by a zero length would give NaN, which compares unequal even to itself and
        // would fail each corner check on coincident points.
        if (len == 0.0f) return P3{0, 0, 0};
        // Multiplies before dividing. The results are compared exactly, so w * (x / len) might
        // differ in the last bit.
        return P3{w * x[0] / len, w * x[1] / len, w * x[2] / len};
    };
    const auto band = [](const P3& po, const P3& oo, const P3& pn, const P3& on) {
        return std::array<P3, 4>{P3{po[0] + oo[0], po[1] + oo[1], po[2] + oo[2]},
                                 P3{po[0] - oo[0], po[1] - oo[1], po[2] - oo[2]},
                                 P3{pn[0] + on[0], pn[1] + on[1], pn[2] + on[2]},
                                 P3{pn[0] - on[0], pn[1] - on[1], pn[2] - on[2]}};
    };
    std::vector<PlainTrailQuad> out;
    // Written as b + 1 < count because the count is unsigned: count - 1 would wrap around for an
    // empty ring.
    for (uint64_t b = 0; b + 1 < r.count; ++b) {
        // 32 is added before subtracting so that the unsigned index cannot go below 0. With newest
        // 0, segment 0 gets n = 0 and o = 31; a newest index above 31 is folded back into the
        // ring.
        const size_t n = static_cast<size_t>((r.newest + 32 - b % 32) % 32), o = (n + 31) % 32;
        // A count of 33 makes 32 segments; the last has to = 1, so its older end narrows to width
        // 0.
        const float to = float(b + 1) / 32.0f, tn = float(b) / 32.0f;
        const float wo = (1.0f - to * to) * 0.8f, wn = (1.0f - tn * tn) * 0.8f;
        const uint32_t co = rgba_lerp_ps2(f(to), start, end), cn = rgba_lerp_ps2(f(tn), start, end);
        const P3 u = minus(point(r.right[o]), point(r.left[o])), v = minus(point(r.right[n]), point(r.left[n]));
        for (const auto* trail : {&r.left, &r.right}) {
            const P3 po = point((*trail)[o]), pn = point((*trail)[n]);
            const P3 d = minus(pn, po);
            // The newer end leans on the direction of the next newer segment, which makes
            // neighbouring cross bands share an edge. The newest segment has no such neighbour and
            // uses its own direction; the point after it does not belong to its trail.
            const P3 e = b == 0 ? d : minus(point((*trail)[(n + 1) % 32]), pn);
            out.push_back({band(po, offset(wo, cross(u, d)), pn, offset(wn, cross(v, e))), {co, co, cn, cn}});
            out.push_back({band(po, offset(wo, u), pn, offset(wn, v)), {co, co, cn, cn}});
        }
    }
    return out;
}

// Random rings (every newest index and count, points repeated now and then
// so that segments and widths of zero length occur) against the plain builder.
TEST(Ship, TheTrailMeshAgreesWithAPlainBuilderOverRandomRings) {
    const std::array<uint64_t, 3> colours = {0x10203040'80808080ull, 0x00ff0000'ff00ff00ull, 0x80000000'00000080ull};
    uint32_t seed = 6970;
    // A fixed generator with unsigned wrap-around, so the rings are the same on every run. The
    // results lie between -50 and 50 in steps of 0.005.
    const auto draw = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) % 20001) / 200.0f - 50.0f;
    };
    size_t quads = 0;
    for (int round = 0; round < 200; ++round) {
        TrailRing r;
        for (size_t i = 0; i < 32; ++i) {
            // The elements of a braced list are evaluated from left to right, which fixes the
            // coordinate that each draw goes to.
            r.left[i] = {f(draw()), f(draw()), f(draw())};
            r.right[i] = {f(draw()), f(draw()), f(draw())};
            // Repeats the previous left point, which makes a segment of zero length and so a cross
            // band without a direction.
            if (i > 0 && round % 3 == 0 && i % 5 == 0) r.left[i] = r.left[i - 1];
            // Puts both trails on one point, so the spacing is zero and neither band has a width
            // there.
            if (round % 4 == 1 && i % 7 == 0) r.right[i] = r.left[i];
        }
        // Runs up to 63, twice the ring, so the folding of the newest index is tested too.
        r.newest = static_cast<uint64_t>(round * 7) % 64;
        // Runs from 0 to 33: the empty ring, the single point and one more than the ring holds are
        // all included.
        r.count = static_cast<uint64_t>(round % 34);
        const uint32_t index = static_cast<uint32_t>(round % 3);
        const uint64_t pair = colours[index];
        const std::vector<PlainTrailQuad> want =
            plain_trail_mesh(r, static_cast<uint32_t>(pair), static_cast<uint32_t>(pair >> 32));
        const FxPrimBatch got = ship_trail_mesh(r, colours, index, round % 2 == 0);
        EXPECT_EQ(got.texture, round % 2 == 0 ? 0u : 19u);
        ASSERT_EQ(got.prims.size(), want.size()) << "round " << round;
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got.prims[k].corners, want[k].corners) << "round " << round << " quad " << k;
            EXPECT_EQ(got.prims[k].colours, want[k].colours) << "round " << round << " quad " << k;
        }
        quads += want.size();
    }
    // Guards against a loop that compares next to nothing: the counts used here add up to 12184
    // quads.
    EXPECT_GT(quads, 3000u);
}

// The width of a cross band is taken across the spacing of the trails and a direction of travel.
// At its newer end that direction belongs to the following segment, so the band bends to meet it.
TEST(Ship, AnOlderSegmentsCrossBandLeansOnTheNextNewerSegment) {
    // The trails bend up after point 1: segment 1 (points 0 to 1) is flat,
    // segment 0 (points 1 to 2) climbs; point 3 goes on in another direction.
    TrailRing r = straight_trails(2, 3);
    // Point 3 lies outside the three counted points. Its slope of 2 differs from segment 0's slope
    // of 1, so reading one point too far ahead would show in the corners.
    for (auto* points : {&r.left, &r.right}) {
        (*points)[2][2] = f(1);
        (*points)[3][2] = f(3);
    }
    const FxPrimBatch b = ship_trail_mesh(r, {}, 0, false);
    ASSERT_EQ(b.prims.size(), 8u);
    // At point 1 the newer corners of segment 1 lie across (0, -2, 0) and
    // segment 0's direction (1, 0, 1).
    const float wn = (1.0f - (1.0f / 32) * (1.0f / 32)) * 0.8f;
    const float len = std::sqrt(8.0f);
    // The cross product of (0, -2, 0) and (1, 0, 1) is (-2, 0, 2), of length sqrt(8). Scaled to wn
    // it is about (-0.565, 0, 0.565): the band leans back by 45 degrees.
    const P3 across{wn * -2.0f / len, 0.0f, wn * 2.0f / len};
    EXPECT_EQ(b.prims[4].corners[2], (P3{1.0f + across[0], 1.0f, across[2]}));
    EXPECT_EQ(b.prims[4].corners[3], (P3{1.0f - across[0], 1.0f, -across[2]}));
    // Its older corners lie across its own direction (1, 0, 0): straight up.
    const float wo = (1.0f - (2.0f / 32) * (2.0f / 32)) * 0.8f;
    EXPECT_EQ(b.prims[4].corners[0], (P3{0, 1, wo}));
}

// On twisted trails every cross band stands square to the trails' spacing
// and to its segment (or the newer one), and every band is as wide as its
// point's half width.
TEST(Ship, TheCrossBandsStandSquareOnTwistedTrails) {
    // Curves with different bends on the two sides, so the spacing changes its direction from
    // point to point and no band lies along an axis.
    TrailRing r;
    for (size_t i = 0; i < 32; ++i) {
        const float x = static_cast<float>(i);
        r.left[i] = {f(x), f(1.0f + 0.1f * x * x), f(0.3f * x)};
        r.right[i] = {f(0.5f * x), f(-1.0f), f(-0.2f * x + 0.05f * x * x)};
    }
    r.newest = 9;
    // Points 9 back to 4 make five segments and 20 quads, well inside the array, which is why the
    // indices below need no wrap.
    r.count = 6;
    const FxPrimBatch b = ship_trail_mesh(r, {}, 0, false);
    ASSERT_EQ(b.prims.size(), 20u);
    const auto at = [](const std::array<std::array<Ps2Float, 3>, 32>& p, size_t i) {
        return P3{p[i][0].to_host(), p[i][1].to_host(), p[i][2].to_host()};
    };
    const auto sub = [](const P3& a, const P3& c) { return P3{a[0] - c[0], a[1] - c[1], a[2] - c[2]}; };
    const auto dot = [](const P3& a, const P3& c) { return a[0] * c[0] + a[1] * c[1] + a[2] * c[2]; };
    for (size_t seg = 0; seg < 5; ++seg) {
        const size_t n = 9 - seg, o = n - 1;
        const float wo = (1.0f - std::pow((seg + 1) / 32.0f, 2.0f)) * 0.8f;
        const P3 u = sub(at(r.right, o), at(r.left, o));
        for (size_t side = 0; side < 2; ++side) {
            SCOPED_TRACE(seg * 10 + side);
            const auto& points = side == 0 ? r.left : r.right;
            const P3 d = sub(at(points, n), at(points, o));
            // Four quads per segment, the left pair before the right; within a pair the cross band
            // comes first and the flat band follows at + 1.
            const FxPrim& cross = b.prims[seg * 4 + side * 2];
            // Corner 0 is the older point plus its offset, so the difference gives the offset
            // back.
            const P3 off = sub(cross.corners[0], at(points, o));
            EXPECT_NEAR(dot(off, u), 0.0f, 1e-4f);
            EXPECT_NEAR(dot(off, d), 0.0f, 1e-4f);
            EXPECT_NEAR(std::sqrt(dot(off, off)), wo, 1e-5f);
            const P3 flat = sub(b.prims[seg * 4 + side * 2 + 1].corners[0], at(points, o));
            EXPECT_NEAR(std::sqrt(dot(flat, flat)), wo, 1e-5f);
            // A dot product equals the product of the two lengths only for vectors in the same
            // direction, so this also rules out an offset pointing from right to left.
            EXPECT_NEAR(dot(flat, u), wo * std::sqrt(dot(u, u)), 1e-4f) << "along the spacing";
        }
    }
}

// Covers the two index and direction limits of the mesh: a segment across the ring's seam, and
// trails that have no spacing between them.
TEST(Ship, TheTrailRingWrapsAndCoincidentTrailsLieOnTheirPoints) {
    const std::array<uint64_t, 3> colours{};
    // Newest 0: segment 0 runs from point 31 to point 0.
    const FxPrimBatch wrapped = ship_trail_mesh(straight_trails(0, 2), colours, 0, false);
    ASSERT_EQ(wrapped.prims.size(), 4u);
    // Quad 1 is the left trail's flat band. Its offset runs along y, so x is still the plain index
    // of each end point.
    EXPECT_EQ(wrapped.prims[1].corners[0][0], 31.0f);
    EXPECT_EQ(wrapped.prims[1].corners[2][0], 0.0f);
    TrailRing one_line = straight_trails(3, 4);
    // A zero spacing also makes its cross product with any direction zero, so both bands of a
    // segment collapse onto the trail.
    one_line.right = one_line.left;
    const FxPrimBatch flat = ship_trail_mesh(one_line, colours, 1, false);
    ASSERT_EQ(flat.prims.size(), 12u);
    for (const FxPrim& p : flat.prims) {
        EXPECT_EQ(p.corners[0], p.corners[1]) << "no width without a direction";
        EXPECT_EQ(p.corners[2], p.corners[3]);
    }
}

}  // namespace
}  // namespace qz::game
