// The zurorad ferry: the dock choice (ties, a hero position that is not a
// number, the routes the level flow opens from the common dock, retiring),
// paths it cannot use, the ride texts, boarding (a conversation, a hero off
// the deck, a hero just placed, a box held by another), the trip's progress
// (reached only exactly), the swing about near arrival and the turned hull on
// the way back, an unusable route, the heave and the tilt limits, the deck
// outline against a plainly written model, a ferry without a route, the
// out-of-service display, joint 0's spin, the motion record, and a headless
// trip out along A and back, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/ferry.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ztfp = zurorad_ferry_pvar;
namespace ztfs = zurorad_ferry_state;
namespace ztfd = zurorad_ferry_dock;

// The ferry's row in the moby table. The hero's ground contact must name this same number for him
// to count as aboard.
constexpr uint64_t kZfSlot = 1;
constexpr uint16_t kZfClass = 424;
// Indices into the level's path table. The deck region sits in the same list as the routes, so a
// wrong index can point the ferry at the wrong kind of entry.
constexpr int32_t kZfPathA = 0, kZfPathB = 1, kZfPathC = 2, kZfDeck = 3;
// Indices into the group records' states. They differ from the path indices above, so a mix-up
// between a route and its flag would show.
constexpr uint32_t kZfOpensA = 6, kZfOpensB = 7;

Ps2Vec zf_pt(float x, float y, float z = 0.0f, float w = 1.0f) { return {f(x), f(y), f(z), f(w)}; }
float zf_hv(Ps2Float v) { return v.to_host(); }
// Brings an angle back by one turn at the upper end. That is enough here, since the tests pass it
// the sum of a half turn and a turn between 0 and about pi.
float zf_wrap(float a) { return a >= 3.1415927f ? a - 6.2831855f : a; }

// Path A runs east from the origin to the common dock at (80, 0); path B
// comes down from (0, 60), 10 up, to it; path C's last point, the common
// dock itself, is the end of a two-point spur from (80, 20).
struct ZuroradFerryRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    LevelGroupRecords groups;  // the level flow's flags: 255 opens a route
    // Starts past the first frames: with no route open the dock choice retires the ferry at frame
    // 4 but not at frame 5, so a rig starting lower would meet that rule by accident.
    uint64_t frame = 10;
    ZuroradFerryRig() {
        level.game.current_level = 8;
        groups.level = 8;
        level.game.path_table = {
            {zf_pt(0, 0), zf_pt(20, 0), zf_pt(40, 0), zf_pt(60, 0), zf_pt(80, 0)},
            {zf_pt(0, 60, 10), zf_pt(40, 30), zf_pt(80, 0)},
            {zf_pt(80, 20), zf_pt(80, 0)},
            std::vector<Ps2Vec>(8),
        };
        MobyRecord& m = ferry();
        m.class_id = kZfClass;
        m.state = ztfs::kStart;
        m.position = zf_pt(5, 5, 0);
        // An unturned hull: forward is +x, left is +y and up is +z. The other elements are left
        // alone.
        m.matrix[0] = f(1);
        m.matrix[5] = f(1);
        m.matrix[10] = f(1);
        // Zero is a valid path index, so the three paths and the deck must be written after the
        // block is cleared. Otherwise they would all name entry 0.
        m.pvars.assign(ztfp::kBlock, 0);
        put_i32(ztfp::kPathA, kZfPathA);
        put_i32(ztfp::kPathB, kZfPathB);
        put_i32(ztfp::kPathC, kZfPathC);
        put_i32(ztfp::kDeck, kZfDeck);
        pvar_write_u32(level.table, kZfSlot, ztfp::kFlagRouteA, kZfOpensA);
        pvar_write_u32(level.table, kZfSlot, ztfp::kFlagRouteB, kZfOpensB);
        // The dock choice copies this 3 into the ferry's kept_in_grid when it puts the ferry in
        // service. Tests look for the 3 to tell a ferry in service from a retired one, which has
        // 0.
        level.classes->templates[kZfClass] = MobySpawnTemplate{.kept_in_grid = 3};
        // Three units behind the start of A, so a plain first tick docks the ferry there.
        hero_at(-3, 0, 0);
    }
    MobyRecord& ferry() { return level.table.records[kZfSlot]; }
    void put_i32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kZfSlot, at, uint32_t(v)); }
    void put(uint64_t at, float v) { pvar_write_f32(level.table, kZfSlot, at, f(v)); }
    int32_t pi(uint64_t at) { return int32_t(pvar_read_u32(level.table, kZfSlot, at)); }
    float pv(uint64_t at) { return pvar_read_word(level.table, kZfSlot, at).to_host(); }
    void hero_at(float x, float y, float z) { level.hero.position = zf_pt(x, y, z); }
    // Both fields matter: boarding needs the contact kind set and the contact moby to be the
    // ferry. The boarding table breaks them one at a time.
    void aboard(bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kZfSlot : 0;
    }
    // Stands the hero on the deck, 1.5 ahead of the hull's origin.
    void on_deck() {
        aboard(true);
        // The spot is found from the hull's current position and forward row. After a tick that
        // moved or turned the ferry, rebuild_rows must run first, or the hero is placed along the
        // old heading.
        const MobyRecord& m = ferry();
        hero_at(zf_hv(m.position.x) + 1.5f * zf_hv(m.matrix[0]), zf_hv(m.position.y) + 1.5f * zf_hv(m.matrix[1]),
                zf_hv(m.position.z));
    }
    // The bit stays set until press(false), as nothing in the rig clears it between ticks. Tests
    // clear it after one tick so that a ferry arriving later does not see a second press.
    void press(bool on) { level.hero.input.pad.pressed = on ? 0x10u : 0u; }
    // The runtime's rows of the heading alone (the tilts are small).
    void rebuild_rows() {
        MobyRecord& m = ferry();
        // Row 0 is the forward axis and row 1 the left one. At a heading of a quarter turn c is 0
        // and s is 1, so forward becomes (0, 1) and left (-1, 0), the same rows as the north
        // matrix in the outline test.
        const float c = std::cos(zf_hv(m.rotation.z)), s = std::sin(zf_hv(m.rotation.z));
        m.matrix = {};
        m.matrix[0] = f(c);
        m.matrix[1] = f(s);
        m.matrix[4] = f(-s);
        m.matrix[5] = f(c);
        m.matrix[10] = f(1);
    }
    ServicesContext context(uint64_t at) {
        ServicesContext ctx = level.context(at);
        // The pointer is set on a fresh context for each call, so a rig returned from a helper
        // still points at its own records and not at those of the rig it came from.
        ctx.level_groups = &groups;
        return ctx;
    }
    void tick() {
        ServicesContext ctx = context(frame++);
        zurorad_ferry_update(ctx, kZfSlot);
    }
    void pick() {
        // The frame is not advanced, so a test that sets it knows exactly which frame number the
        // choice sees.
        ServicesContext ctx = context(frame);
        zurorad_ferry_pick_dock(ctx, kZfSlot);
    }
    void open_route(uint32_t flag) { groups.states[flag] = 255; }
};

TEST(ZuroradFerry, TheRegistryRowRunsTheFerry) {
    const auto routines = unit_routines();
    // Guards against a loop that finds no such row and so passes without checking anything.
    bool found = false;
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnitRows[i].name == "U295 424") {
            found = true;
            EXPECT_EQ(routines[i], &zurorad_ferry_update);
        }
    EXPECT_TRUE(found);
}

// ---- The dock choice --------------------------------------------------------

TEST(ZuroradFerry, ChoosesTheDockNearestTheHeroTiesGoingToTheCommonDockThenToAOrC) {
    // Ordered comparisons with it are false, so no distance can come out as the nearer one. The
    // row that uses it expects the common dock.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Ps2Vec hero;
        int32_t dock;
        Ps2Vec base;  // where it docks
        float yaw;
    };
    // The starts of A and B face along their first legs. The common dock faces from C's last point
    // back to the one before it, from (80, 0) to (80, 20), which is a quarter turn. That needs two
    // points on C.
    const float east = 0.0f, north = 1.5707964f, down = std::atan2(-30.0f, 40.0f);
    // The tie between A and C, worked out: from (40, 10) both (0, 0) and (80, 0) are the root of
    // 1700, about 41.2, away, while the start of B is about 64.8 away.
    const Case cases[] = {
        {"near the start of A", zf_pt(3, 1), ztfd::kStartA, zf_pt(0, 0), east},
        {"near the start of B", zf_pt(2, 58), ztfd::kStartB, zf_pt(0, 60, 10), down},
        // 30 from B level with it, 31.6 from A below: the height counts.
        {"level with the start of B", zf_pt(0, 30, 10), ztfd::kStartB, zf_pt(0, 60, 10), down},
        {"near the common dock", zf_pt(78, 2), ztfd::kCommon, zf_pt(80, 0), north},
        {"as far from A as from C", zf_pt(40, 10), ztfd::kCommon, zf_pt(80, 0), north},
        // B as far as the nearer of A and C: not B.
        {"as far from B as from A", zf_pt(0, 30), ztfd::kStartA, zf_pt(0, 0), east},
        {"a hero position not a number", zf_pt(nan, 0), ztfd::kCommon, zf_pt(80, 0), north},
    };
    for (const Case& c : cases) {
        ZuroradFerryRig rig;
        rig.put_i32(ztfp::kDock, ztfd::kNone);
        rig.hero_at(zf_hv(c.hero.x), zf_hv(c.hero.y), zf_hv(c.hero.z));
        // Without an open route the common dock may retire the ferry. In the row at (40, 10) the
        // hero is about 35.4 from the ferry at (5, 5), beyond the limit of 32, and kInService
        // would come out 0.
        rig.open_route(kZfOpensA);
        rig.pick();
        EXPECT_EQ(rig.pi(ztfp::kDock), c.dock) << c.name;
        EXPECT_EQ(pvar_read_vec4(rig.level.table, kZfSlot, ztfp::kBasePosition), c.base) << c.name;
        EXPECT_NEAR(rig.pv(ztfp::kBaseYaw), c.yaw, 1e-6f) << c.name;
        // The common dock is the far end of the routes, so a ferry there has progress 1 and heads
        // for 0. At either start it is the other way round.
        const bool home = c.dock == ztfd::kCommon;
        EXPECT_EQ(rig.pv(ztfp::kProgress), home ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(rig.pv(ztfp::kTarget), home ? 0.0f : 1.0f) << c.name;
        EXPECT_EQ(rig.pi(ztfp::kRoute), c.dock == ztfd::kStartB ? kZfPathB : kZfPathA) << c.name;
        EXPECT_EQ(rig.ferry().kept_in_grid, 3) << c.name;
        EXPECT_EQ(rig.ferry().always_active, 1) << c.name;
        EXPECT_EQ(rig.pi(ztfp::kInService), 1) << c.name;
    }
}

TEST(ZuroradFerry, TheCommonDockTakesTheRouteTheLevelFlowOpenedOrRetires) {
    struct Case {
        const char* name;
        bool open_a, open_b;
        float hero_x, hero_y;
        uint64_t frame;
        int32_t route;  // -5: left as it was
        bool retired;
    };
    // Distances count from the ferry at (80, 10): the hero at (78, 13) is about 3.6 away and the
    // one at (112.5, 10) is 32.5 away, just past the limit. Frames 4 and 5 bracket the rule for
    // the first frames, with the hero near in both.
    const Case cases[] = {
        {"B open", false, true, 78, 13, 10, kZfPathB, false},
        {"both open: B first", true, true, 78, 13, 10, kZfPathB, false},
        {"A open", true, false, 78, 13, 10, kZfPathA, false},
        {"none open, hero near", false, false, 78, 13, 10, -5, false},
        {"none open, hero beyond 32", false, false, 112.5f, 10, 10, -5, true},
        {"none open, hero 31 across", false, false, 80, 41, 10, -5, false},
        {"none open, hero 33 across, 10 above", false, false, 80, 43, 10, -5, true},
        {"none open, the first frames", false, false, 78, 13, 4, -5, true},
        {"none open, frame 5", false, false, 78, 13, 5, -5, false},
    };
    for (const Case& c : cases) {
        ZuroradFerryRig rig;
        rig.frame = c.frame;
        rig.put_i32(ztfp::kDock, ztfd::kNone);
        // A value no path has, so a choice that leaves the route alone can be told from one that
        // writes path 0.
        rig.put_i32(ztfp::kRoute, -5);
        rig.ferry().flags = 0;
        // The horizontal distance counts from the ferry where it stands.
        rig.ferry().position = zf_pt(80, 10, 0);
        // The heroes far along y stand 10 up. At 31 across the straight distance is about 32.6,
        // beyond 32, yet the ferry stays in service, which shows that height does not count here.
        // It does count when the nearest dock is chosen.
        rig.hero_at(c.hero_x, c.hero_y, c.hero_y > 40 ? 10.0f : 0.0f);
        if (c.open_a) rig.open_route(kZfOpensA);
        if (c.open_b) rig.open_route(kZfOpensB);
        rig.pick();
        ASSERT_EQ(rig.pi(ztfp::kDock), ztfd::kCommon) << c.name;
        EXPECT_EQ(rig.pi(ztfp::kRoute), c.route) << c.name;
        EXPECT_EQ(rig.pi(ztfp::kInService), c.retired ? 0 : 1) << c.name;
        EXPECT_EQ(rig.ferry().always_active, c.retired ? 0 : 1) << c.name;
        EXPECT_EQ(rig.ferry().flags & kZuroradFerryOutOfService, c.retired ? 1 : 0) << c.name;
        EXPECT_EQ(rig.ferry().kept_in_grid, c.retired ? 0 : 3) << c.name;
    }
}

TEST(ZuroradFerry, AClassWithoutASpawnTemplateKeepsTheFerryOutOfTheGrid) {
    ZuroradFerryRig rig;
    rig.level.classes->templates.erase(kZfClass);
    rig.put_i32(ztfp::kDock, ztfd::kNone);
    // Neither the template's 3 nor the expected 0, so the check below fails if the choice leaves
    // the field untouched.
    rig.ferry().kept_in_grid = 9;
    rig.hero_at(3, 1, 0);
    rig.pick();
    EXPECT_EQ(rig.pi(ztfp::kDock), ztfd::kStartA);
    EXPECT_EQ(rig.ferry().kept_in_grid, 0);
}

TEST(ZuroradFerry, AChoiceAlreadyMadeOrAPathItCannotUseLeavesTheFerryWhereItIs) {
    {
        ZuroradFerryRig rig;
        rig.put_i32(ztfp::kDock, ztfd::kStartA);
        // Choosing the start of A afresh would set the progress to 0. If it is still 0.5, the
        // choice saw that the dock had not changed and wrote nothing.
        rig.put(ztfp::kProgress, 0.5f);
        rig.hero_at(3, 1, 0);
        rig.pick();
        EXPECT_EQ(rig.pv(ztfp::kProgress), 0.5f) << "the same dock again";
    }
    struct Case {
        const char* name;
        uint64_t at;
        int32_t index;
        bool shorten;  // cut path C down to one point instead
    };
    // The list has four entries, so 4 is the first index past it. The hero stands beside A in each
    // row: a bad B or C stops the choice even when neither would have been picked.
    const Case cases[] = {
        {"A past the list", ztfp::kPathA, 4, false}, {"B negative", ztfp::kPathB, -1, false},
        {"C past the list", ztfp::kPathC, 99, false}, {"C of one point", ztfp::kPathC, kZfPathC, true},
    };
    for (const Case& c : cases) {
        ZuroradFerryRig rig;
        rig.put_i32(ztfp::kDock, ztfd::kNone);
        rig.put_i32(c.at, c.index);
        if (c.shorten) rig.level.game.path_table[kZfPathC].resize(1);
        rig.hero_at(3, 1, 0);
        rig.pick();
        EXPECT_EQ(rig.pi(ztfp::kDock), ztfd::kNone) << c.name;
        EXPECT_EQ(rig.pi(ztfp::kInService), 0) << c.name;
        EXPECT_EQ(pvar_read_vec4(rig.level.table, kZfSlot, ztfp::kBasePosition), Ps2Vec{}) << c.name;
    }
}

// ---- The ride texts and boarding ---------------------------------------------

TEST(ZuroradFerry, TheRideTextNamesTheTripAhead) {
    struct Case {
        const char* name;
        float target;
        int32_t route;
        int32_t text;
    };
    // The limit is strict: 0.90000004f is the next float above 0.9f and counts as outward, while
    // 0.9f itself does not. On the outward trip the route makes no difference to the text; on the
    // way back it picks one of three.
    const Case cases[] = {
        {"outward", 1.0f, kZfPathB, 8013}, {"just above 0.9", 0.90000004f, kZfPathA, 8013},
        {"back along A", 0.0f, kZfPathA, 8016}, {"0.9 is not outward", 0.9f, kZfPathA, 8016},
        {"back along C", 0.0f, kZfPathC, 8015}, {"back along B", 0.0f, kZfPathB, 8014},
    };
    for (const Case& c : cases) {
        ZuroradFerryRig rig;
        rig.put(ztfp::kTarget, c.target);
        rig.put_i32(ztfp::kRoute, c.route);
        // The result tells three cases apart: 1 when the text has just been put up, 2 when the
        // ferry's own text is already showing, and 0 when another owner holds the box.
        EXPECT_EQ(zurorad_ferry_prompt(rig.level.table, rig.level.game, kZfSlot), 1u) << c.name;
        EXPECT_EQ(rig.level.game.message_box_text_id, c.text) << c.name;
        EXPECT_EQ(rig.level.game.message_box_owner, 10u) << c.name;
        EXPECT_EQ(zurorad_ferry_prompt(rig.level.table, rig.level.game, kZfSlot), 2u) << c.name;
    }
    ZuroradFerryRig rig;
    rig.level.game.message_box_owner = 4;
    EXPECT_EQ(zurorad_ferry_prompt(rig.level.table, rig.level.game, kZfSlot), 0u) << "another's text shows";
}

// A docked ferry at the start of A with the hero on its deck.
ZuroradFerryRig zurorad_docked_at_a(bool deck_first = false) {
    ZuroradFerryRig rig;
    if (deck_first) {  // the deck region first in the list, path A last
        // The swap and the two indices go together: path A now lies at entry 3 and the deck at
        // entry 0. This checks that a region index of 0 is taken as a real region and not as none.
        std::swap(rig.level.game.path_table[0], rig.level.game.path_table[kZfDeck]);
        rig.put_i32(ztfp::kPathA, kZfDeck);
        rig.put_i32(ztfp::kDeck, 0);
    }
    rig.hero_at(3, 1, 0);
    // The order matters. The tick docks the ferry at the start of A, the rows are then rebuilt
    // from its new heading, and only after that can the hero be placed on the deck by those rows.
    rig.tick();
    rig.rebuild_rows();
    rig.on_deck();
    return rig;
}

TEST(ZuroradFerry, TheTriangleStartsTheTripOnlyWhenTheHeroMayBoard) {
    struct Case {
        const char* name;
        bool talking, off_deck, just_placed, box_taken, no_deck_region, pressed;
        bool prompted, leaves;
        uint64_t contact_kind = 1, contact_moby = kZfSlot;
        bool deck_first = false;  // the deck region first in the list
    };
    // The first row boards and the others change what stands in the way. Showing the text and
    // leaving are separate: a hero just placed gets the text but the press does nothing yet, and
    // one off the deck gets neither unless there is no deck region to test him against.
    const Case cases[] = {
        {"boards", false, false, false, false, false, true, true, true},
        {"not pressed", false, false, false, false, false, false, true, false},
        {"in a conversation", true, false, false, false, false, true, false, false},
        {"off the deck region", false, true, false, false, false, true, false, false},
        {"off the deck, no deck region", false, true, false, false, true, true, true, true},
        {"just placed", false, false, true, false, false, true, true, false},
        {"another's text holds the box", false, false, false, true, false, true, false, false},
        {"standing on another moby", false, false, false, false, false, true, false, false, 1, 2},
        {"no contact, the ferry named", false, false, false, false, false, true, false, false, 0, kZfSlot},
        {"off a deck region first in the list", false, true, false, false, false, true, false, false, 1, kZfSlot,
         true},
    };
    for (const Case& c : cases) {
        ZuroradFerryRig rig = zurorad_docked_at_a(c.deck_first);
        ASSERT_EQ(rig.ferry().state, ztfs::kDocked) << c.name;
        ASSERT_EQ(rig.pi(ztfp::kDock), ztfd::kStartA) << c.name;
        rig.level.game.interaction_active = c.talking ? 1 : 0;
        // Across the side wall: pushed back by the 0.5 circle.
        if (c.off_deck) rig.hero_at(zf_hv(rig.ferry().position.x) + 1.5f, zf_hv(rig.ferry().position.y) + 1.4f, 0);
        // With no region the deck test counts him aboard, so the same spot by the side wall that
        // refused him above now lets him leave.
        if (c.no_deck_region) rig.put_i32(ztfp::kDeck, -1);
        rig.level.hero.airborne_frames = c.just_placed ? 1 : 0;
        if (c.box_taken) rig.level.game.message_box_owner = 4;
        // Replaces the contact set by the helper, so the last rows can pair a right kind with a
        // wrong moby and the reverse.
        rig.level.hero.ground_hit_kind = c.contact_kind;
        rig.level.hero.ground_hit_moby = c.contact_moby;
        rig.press(c.pressed);
        rig.tick();
        EXPECT_EQ(rig.level.game.message_box_owner == 10u, c.prompted) << c.name;
        EXPECT_EQ(rig.ferry().state, c.leaves ? ztfs::kTravelling : ztfs::kDocked) << c.name;
    }
}

TEST(ZuroradFerry, WhileNobodyIsAboardTheFerryFollowsTheHerosNearestDock) {
    ZuroradFerryRig rig = zurorad_docked_at_a();
    rig.aboard(false);
    // About 10.6 from the start of B, counting its height of 10, and about 57 from the start of A.
    rig.hero_at(2, 57, 0);
    rig.tick();
    EXPECT_EQ(rig.pi(ztfp::kDock), ztfd::kStartB);
    EXPECT_EQ(zf_hv(rig.ferry().position.x), 0.0f);
    EXPECT_EQ(zf_hv(rig.ferry().position.y), 60.0f);
    // Aboard, it stays where it is whatever the nearest dock.
    rig.aboard(true);
    // Now the start of A is nearest, but his contact with the ferry holds the dock choice off.
    // Without this a ferry could move away under its passenger.
    rig.hero_at(3, 1, 0);
    rig.tick();
    EXPECT_EQ(rig.pi(ztfp::kDock), ztfd::kStartB);
}

// ---- The trip -------------------------------------------------------------------

TEST(ZuroradFerry, TheTripReachesItsTargetOnlyExactlyAndTurnsAboutNearTheEnd) {
    ZuroradFerryRig rig = zurorad_docked_at_a();
    rig.press(true);
    // This one tick takes the press and changes the state to travelling. The loop below counts the
    // ticks of the trip itself.
    rig.tick();
    rig.press(false);
    ASSERT_EQ(rig.ferry().state, ztfs::kTravelling);
    float last = 0.0f, turn_max = 0.0f;
    int ticks = 0;
    bool turned_early = false;
    // The limit of 3000 ends the loop if the ferry does not arrive; the state check after it then
    // fails.
    while (rig.ferry().state == ztfs::kTravelling && ticks < 3000) {
        rig.tick();
        rig.rebuild_rows();
        // Keeps the hero on the moving deck. He is still aboard on arrival, so the ferry stays at
        // the common dock it has reached.
        rig.on_deck();
        ++ticks;
        const float p = rig.pv(ztfp::kProgress);
        EXPECT_GE(p, last);
        last = p;
        const float turn = rig.pv(ztfp::kTurn);
        // The swing may begin only with less than 0.2 of the way left, that is above progress 0.8
        // on this outward trip.
        if (1.0f - p >= 0.2f && turn != 0.0f) turned_early = true;
        turn_max = std::max(turn_max, turn);
        // The cap is 1/750 of the route a tick, so a full trip cannot take fewer than 750 ticks.
        // The time spent getting up to speed accounts for the higher count allowed below.
        EXPECT_LE(rig.pv(ztfp::kProgressSpeed), 0.0013333333f);
        const HeroSnapshot& s = rig.level.game.hero_snapshot_cache->second;
        // The tick that docks the ferry is left out, as the snapshot is pinned here for ticks
        // under way.
        if (rig.ferry().state == ztfs::kTravelling) {
            EXPECT_EQ(s.two_values[0], 1);
            EXPECT_EQ(s.two_values[1], kZfDeck);
            EXPECT_EQ(s.two_words[0], 5);
            EXPECT_EQ(s.two_words[1], 5);
        }
    }
    EXPECT_FALSE(turned_early);
    EXPECT_GT(ticks, 750);
    EXPECT_LT(ticks, 900);
    // Compared exactly on purpose: arrival is tested by equality, so a seek that stopped a hair
    // short of 1 would leave the ferry travelling for good.
    EXPECT_EQ(last, 1.0f);
    // The seek's snap leaves a speed that carries it a little past on the
    // next tick.
    EXPECT_NEAR(turn_max, 3.14159f, 0.002f);
    // At the end of A: the common dock, ready to go back along A.
    EXPECT_EQ(rig.ferry().state, ztfs::kDocked);
    EXPECT_EQ(rig.pi(ztfp::kDock), ztfd::kCommon);
    EXPECT_EQ(rig.pv(ztfp::kTarget), 0.0f);
    EXPECT_EQ(rig.pi(ztfp::kRoute), kZfPathA);
    EXPECT_NEAR(zf_hv(rig.ferry().position.x), 80.0f, 1e-3f);
}

TEST(ZuroradFerry, OnTheWayBackTheHullIsTurnedAboutAndTheTurnStartsAgainFromNothing) {
    ZuroradFerryRig rig = zurorad_docked_at_a();
    rig.ferry().state = ztfs::kTravelling;
    // 0.15 from the target is inside the last 0.2, so the turn carries on from the 2.5 set below
    // and is not cleared.
    rig.put(ztfp::kProgress, 0.15f);
    rig.put(ztfp::kTarget, 0.0f);
    rig.put(ztfp::kTurn, 2.5f);
    rig.put(ztfp::kTurnSpeed, 0.05f);
    rig.tick();
    // Within 0.2 of target 0 the turn goes on toward pi.
    EXPECT_GT(rig.pv(ztfp::kTurn), 2.5f);
    // A heads east, yaw 0, so the stored yaw is the half turn for the way back plus the swing.
    // With a turn of 2.55 that is 5.69, which wraps to about -0.59.
    EXPECT_NEAR(rig.pv(ztfp::kBaseYaw), zf_wrap(3.14159f + rig.pv(ztfp::kTurn)), 1e-6f);
    // Far from its target (progress 1 is 1 away from target 0) it is 0 again
    // and the sampled heading of A (east) is turned about.
    rig.put(ztfp::kProgress, 1.0f);
    rig.tick();
    EXPECT_EQ(rig.pv(ztfp::kTurn), 0.0f);
    // 3.14159 lies just under pi, so it is not wrapped and stays positive.
    EXPECT_NEAR(rig.pv(ztfp::kBaseYaw), 3.14159f, 1e-6f);
    EXPECT_NEAR(zf_hv(rig.ferry().rotation.z), 3.14159f, 1e-6f);
    EXPECT_EQ(rig.pv(ztfp::kBaseRotation + 4), 0.0f);
}

TEST(ZuroradFerry, UnderWayAlongBTheBasePoseIsTheRoutesSample) {
    ZuroradFerryRig rig;
    rig.hero_at(2, 57, 0);
    rig.tick();
    ASSERT_EQ(rig.pi(ztfp::kDock), ztfd::kStartB);
    rig.ferry().state = ztfs::kTravelling;
    // B has two legs, so with the legs counted alike 0.25 is the middle of the first, x = 20. The
    // tick then moves on by about 0.001 of the route, some 0.08 in x, which is why x must be above
    // 20 and not equal to it.
    rig.put(ztfp::kProgress, 0.25f);
    rig.put(ztfp::kProgressSpeed, 0.001f);
    rig.tick();
    // On B's first leg, from (0, 60, 10) to (40, 30, 0), headed down it.
    const Ps2Vec base = pvar_read_vec4(rig.level.table, kZfSlot, ztfp::kBasePosition);
    const float x = zf_hv(base.x);
    EXPECT_GT(x, 20.0f);
    EXPECT_LT(x, 22.0f);
    // The leg falls 30 in y and 10 in z over 40 in x, hence the slopes 0.75 and 0.25. The heave is
    // not in the base pose, so z fits the line closely.
    EXPECT_NEAR(zf_hv(base.y), 60.0f - 0.75f * x, 1e-4f);
    EXPECT_NEAR(zf_hv(base.z), 10.0f - 0.25f * x, 1e-4f);
    EXPECT_NEAR(rig.pv(ztfp::kBaseYaw), std::atan2(-30.0f, 40.0f), 1e-5f);
}

TEST(ZuroradFerry, AnUnusableRouteLeavesThePoseUnsampledButStillTurnsTheStoredYaw) {
    ZuroradFerryRig rig = zurorad_docked_at_a();
    rig.ferry().state = ztfs::kTravelling;
    rig.put_i32(ztfp::kRoute, 77);
    // A target of 0 makes this the way back, the direction in which the half turn is added.
    rig.put(ztfp::kTarget, 0.0f);
    rig.put(ztfp::kProgress, 0.5f);
    const Ps2Vec base = pvar_read_vec4(rig.level.table, kZfSlot, ztfp::kBasePosition);
    rig.put(ztfp::kBaseYaw, 0.25f);
    rig.tick();
    EXPECT_EQ(pvar_read_vec4(rig.level.table, kZfSlot, ztfp::kBasePosition), base);
    EXPECT_NEAR(rig.pv(ztfp::kBaseYaw), 0.25f + 3.14159f - 2.0f * 3.1415927f, 1e-6f) << "turned about and wrapped";
    rig.tick();
    // No sample replaces the yaw, so each tick adds a half turn to what the last one stored: 0.25
    // goes to about -2.89 and then back to 0.25.
    EXPECT_NEAR(rig.pv(ztfp::kBaseYaw), 0.25f, 1e-5f) << "turned about again";
}

// ---- The motion and the deck ---------------------------------------------------------

TEST(ZuroradFerry, TheHeaveAndSwayFollowTheirPhasesAndTheTiltsStayWithinTenDegrees) {
    struct Case {
        float roll, pitch;
    };
    // The second and fourth rows start far beyond the limit and stay pressed against it. The third
    // starts at 0.17, just inside: with the swing of 0.087 it would reach 0.257, so it is cut on
    // one side and moves freely on the other.
    for (const Case c : {Case{0.0f, 0.0f}, Case{3.0f, -3.0f}, Case{-0.17f, 0.17f}, Case{1.0f, 2.9f}}) {
        ZuroradFerryRig rig;
        // Without a route the base pose stays as the ferry stood, so what moves is the heave and
        // the two tilts alone.
        rig.put_i32(ztfp::kPathA, -1);
        rig.ferry().rotation = zf_pt(c.roll, c.pitch, 0.5f, 0.0f);
        double heave = 0, pitch = 0, roll = 0;
        const auto wrap = [](double a) { return a >= M_PI ? a - 2 * M_PI : a < -M_PI ? a + 2 * M_PI : a; };
        // The heave takes about 180 ticks a cycle, the pitch 223 and the roll 408, so 400 ticks
        // take the first two past a full cycle and the roll through nearly one.
        for (int n = 1; n <= 400; ++n) {
            rig.tick();
            // The phase steps before it is used, so the first tick already shows the sine of one
            // step. Around tick 45 the heave reaches its top of 0.25.
            heave = wrap(heave + 0.034906588);
            pitch = wrap(pitch + 0.028216157);
            roll = wrap(roll + 0.015417076);
            const MobyRecord& m = rig.ferry();
            EXPECT_NEAR(zf_hv(m.position.z), 0.25 * std::sin(heave), 1e-5) << n;
            // The swing is added to the starting tilt, not to the last tick's result, so the tilt
            // cannot drift. The sum is wrapped first and limited after.
            const double want_pitch = std::clamp(wrap(c.pitch + 0.08726646 * std::sin(pitch)), -0.17453292, 0.17453292);
            const double want_roll = std::clamp(wrap(c.roll + 0.08726646 * std::sin(roll)), -0.17453292, 0.17453292);
            EXPECT_NEAR(zf_hv(m.rotation.y), want_pitch, 1e-5) << n;
            EXPECT_NEAR(zf_hv(m.rotation.x), want_roll, 1e-5) << n;
            // Checked again without a tolerance: the model comparison above would let the tilt
            // pass the limit by 1e-5.
            EXPECT_LE(std::fabs(zf_hv(m.rotation.x)), 0.17453292f);
            EXPECT_LE(std::fabs(zf_hv(m.rotation.y)), 0.17453292f);
            EXPECT_EQ(zf_hv(m.rotation.z), 0.5f);
        }
    }
}

// The outline by a plain model: each point the position plus the axes
// weighted by its coordinates, the fourth lane also adding the point's w.
std::array<Ps2Vec, 8> zurorad_model_outline(const std::array<Ps2Float, 16>& m, const Ps2Vec& p) {
    std::array<Ps2Vec, 8> out{};
    for (size_t i = 0; i < 8; ++i) {
        const auto& d = kZuroradFerryDeck[i];
        const auto lane = [&](size_t l, float base) {
            // The sum runs left to right from the base. Floats round differently in another order,
            // and the results are compared bit for bit, so the order is part of what is pinned.
            return f(base + d[0] * zf_hv(m[l]) + d[1] * zf_hv(m[4 + l]) + d[2] * zf_hv(m[8 + l]));
        };
        out[i] = {lane(0, zf_hv(p.x)), lane(1, zf_hv(p.y)), lane(2, zf_hv(p.z)), lane(3, zf_hv(p.w) + d[3])};
    }
    return out;
}

TEST(ZuroradFerry, TheDeckOutlineMatchesAPlainModelBitForBit) {
    uint32_t seed = 99;
    auto draw = [&seed](float lo, float hi) {
        // A small generator of the test's own, so the 500 cases are the same on every run. The
        // unsigned product wraps by definition, and 16 bits of it give a fraction from 0 up to but
        // not including 1.
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65536.0f;
    };
    for (int n = 0; n < 500; ++n) {
        std::array<Ps2Float, 16> m{};
        // The last four elements are random as well. The model does not read them, so an outline
        // that took a position from the matrix would fail.
        for (auto& v : m) v = f(draw(-1.5f, 1.5f));
        // The order in which these four draws are evaluated is left to the compiler, but both
        // outlines get the same point, so the comparison holds either way.
        const Ps2Vec p = zf_pt(draw(-500, 500), draw(-500, 500), draw(-50, 50), draw(-2, 2));
        const auto got = zurorad_ferry_deck_outline(m, p);
        const auto want = zurorad_model_outline(m, p);
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << n << " point " << i;
    }
    // Headed north (turned a quarter): the bow's starboard corner (3.75,
    // -0.6) lies 0.6 east and 3.75 north of the hull's origin.
    std::array<Ps2Float, 16> north{};
    north[1] = f(1);
    north[4] = f(-1);
    north[10] = f(1);
    const auto deck = zurorad_ferry_deck_outline(north, zf_pt(10, 20, 2, 0));
    // The corner's forward 3.75 goes to y and its -0.6 to x with the sign turned: (10.6, 23.75).
    // The deck lies 0.45 below the origin, so 2 gives 1.55, and the point's own w of 1 is added to
    // 0.
    EXPECT_EQ(deck[3], zf_pt(10.6f, 23.75f, 1.55f, 1.0f));
    EXPECT_EQ(deck[0], zf_pt(11.25f, 19.8f, 1.55f, 1.0f));
}

TEST(ZuroradFerry, TheDeckRegionIsRewrittenOnlyWhenItHoldsEightPoints) {
    struct Case {
        const char* name;
        int32_t index;
        size_t points;
        bool rewritten;
    };
    // Eight is the exact size required, with seven and nine on either side of it. For the indices
    // 4 and -1 the eight points at entry 3 are there but not referred to, and must be left alone.
    const Case cases[] = {
        {"eight points", kZfDeck, 8, true}, {"seven points", kZfDeck, 7, false},
        {"nine points", kZfDeck, 9, false}, {"past the list", 4, 8, false}, {"none", -1, 8, false},
        {"the first of the list", 0, 8, true},
    };
    for (const Case& c : cases) {
        ZuroradFerryRig rig;
        if (c.index == 0) {  // the deck first, path A last
            std::swap(rig.level.game.path_table[0], rig.level.game.path_table[kZfDeck]);
            rig.put_i32(ztfp::kPathA, kZfDeck);
        }
        const uint64_t deck = c.index == 0 ? 0 : kZfDeck;
        // Fills the region with a value the outline would not produce, so an untouched point can
        // be recognised.
        rig.level.game.path_table[deck].assign(c.points, zf_pt(-7, -7, -7, -7));
        rig.put_i32(ztfp::kDeck, c.index);
        rig.tick();
        const std::vector<Ps2Vec>& region = rig.level.game.path_table[deck];
        ASSERT_EQ(region.size(), c.points) << c.name;
        const MobyRecord& m = rig.ferry();
        if (c.rewritten) {
            // Built from the position after the tick, so the region must be written once the heave
            // is in the position. Written earlier, it would lag behind the hull.
            const auto want = zurorad_model_outline(m.matrix, m.position);
            for (size_t i = 0; i < 8; ++i) EXPECT_EQ(region[i], want[i]) << c.name << " " << i;
        } else {
            for (const Ps2Vec& q : region) EXPECT_EQ(q, zf_pt(-7, -7, -7, -7)) << c.name;
        }
    }
}

TEST(ZuroradFerry, TheDeckTestCountsAPointAboardUnlessTheWallsPushItOut) {
    ZuroradFerryRig rig = zurorad_docked_at_a();  // hull at the origin heading east, the region in step
    ServicesContext ctx = rig.context(rig.frame);
    struct Case {
        const char* name;
        Ps2Vec point;
        bool aboard;
    };
    // The port wall is at y = 1.25. At 0.7505 the circle overlaps it by 0.0005, under the 0.001
    // allowed, and the point is aboard; at 0.7515 the overlap is 0.0015 and it is not.
    const Case cases[] = {
        {"mid-deck", zf_pt(1.5f, 0), true},
        {"0.6 inside the port wall", zf_pt(1.5f, 0.65f), true},
        {"0.4 inside the port wall", zf_pt(1.5f, 0.85f), false},
        {"beyond the starboard wall", zf_pt(1.5f, -1.4f), false},
        {"at the stern, which has no wall", zf_pt(-0.2f, 0), true},
        // A circle of 0.5 pushed out by less than 0.001 still counts aboard.
        {"0.4995 inside the port wall", zf_pt(1.5f, 0.7505f), true},
        {"0.4985 inside the port wall", zf_pt(1.5f, 0.7515f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(zurorad_ferry_on_deck(ctx, c.point, kZfDeck), c.aboard) << c.name;
    EXPECT_TRUE(zurorad_ferry_on_deck(ctx, zf_pt(1.5f, 0.85f), -1)) << "no region";
}

// ---- The rest of the tick ------------------------------------------------------------------

TEST(ZuroradFerry, AFerryWithoutARouteStaysPutInServiceAndNeverPrompts) {
    ZuroradFerryRig rig;
    rig.put_i32(ztfp::kPathA, -1);
    rig.ferry().position = zf_pt(30, 40, 2);
    rig.ferry().rotation = zf_pt(0, 0, 1.25f, 0);
    // The hero stands at the ferry with its contact and the button pressed, so the missing route
    // is what keeps the text away.
    rig.hero_at(30, 40, 2);
    rig.aboard(true);
    rig.press(true);
    for (int n = 0; n < 200; ++n) rig.tick();
    const MobyRecord& m = rig.ferry();
    EXPECT_EQ(m.state, ztfs::kFixed);
    EXPECT_EQ(pvar_read_vec4(rig.level.table, kZfSlot, ztfp::kBasePosition), zf_pt(30, 40, 2));
    EXPECT_EQ(zf_hv(m.position.x), 30.0f);
    EXPECT_EQ(zf_hv(m.position.y), 40.0f);
    EXPECT_EQ(zf_hv(m.rotation.z), 1.25f);
    EXPECT_EQ(rig.level.game.message_box_owner, 0u);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.flags & kZuroradFerryOutOfService, 0);
    EXPECT_EQ(rig.pi(ztfp::kDock), 0) << "never chose a dock";
}

TEST(ZuroradFerry, ALevelFlowStepOrARetiredFerryShowsOutOfService) {
    ZuroradFerryRig rig = zurorad_docked_at_a();
    rig.tick();
    EXPECT_EQ(rig.ferry().always_active, 1);
    // The level flow's step hides the ferry just while it lasts: back at 0 the ferry is shown
    // again. Retiring clears kInService, so there the next tick keeps it out of service although
    // the mode is 0.
    rig.level.game.flow_mode = 2;
    rig.tick();
    EXPECT_EQ(rig.ferry().always_active, 0);
    EXPECT_EQ(rig.ferry().flags & kZuroradFerryOutOfService, 1);
    rig.level.game.flow_mode = 0;
    rig.tick();
    EXPECT_EQ(rig.ferry().flags & kZuroradFerryOutOfService, 0);
    zurorad_ferry_retire(rig.level.table, kZfSlot);
    EXPECT_EQ(rig.pi(ztfp::kInService), 0);
    EXPECT_EQ(rig.ferry().kept_in_grid, 0);
    rig.tick();
    EXPECT_EQ(rig.ferry().always_active, 0);
}

TEST(ZuroradFerry, JointZeroTurnsADegreeAndAHalfATickAndWraps) {
    ZuroradFerryRig rig;
    rig.put_i32(ztfp::kPathA, -1);
    rig.ferry().pvars.resize(150);  // a short block: the tick extends it
    rig.tick();
    EXPECT_EQ(rig.ferry().pvars[ztfp::kJointPresent] != 0, true);
    EXPECT_GE(rig.ferry().pvars.size(), ztfp::kBlock);
    // The start zeroes the angle after the first step.
    EXPECT_EQ(rig.pv(ztfp::kJointX), 0.0f);
    // The model starts at 0 after the first tick, to match the angle being cleared then, so the
    // loop begins at tick 2 with one step.
    double angle = 0.0;
    // A step is 1.5 degrees, so 120 steps make the half turn where the angle wraps to about -pi.
    // 300 ticks pass that point and go through a whole turn of 240.
    for (int n = 2; n <= 300; ++n) {
        rig.tick();
        angle += 0.026179941;
        if (angle >= M_PI) angle -= 2 * M_PI;
        EXPECT_NEAR(rig.pv(ztfp::kJointX), angle, 2e-5) << n;
        EXPECT_EQ(rig.pv(ztfp::kJointY), 0.0f);
        // The record holds the turn about x alone, by the stored angle.
        const float half = rig.pv(ztfp::kJointX) / 2;
        // The turn is held as a quaternion: the sine of the half angle in x and the cosine in w,
        // so a quarter turn gives about 0.707 in both. The sign of x is left open. The cosine
        // needs no such care, as half of an angle within pi of 0 has none below 0.
        EXPECT_NEAR(std::fabs(rig.pv(ztfp::kJoint + 16)), std::fabs(std::sin(half)), 1e-6f) << n;
        EXPECT_EQ(rig.pv(ztfp::kJoint + 20), 0.0f) << n;
        EXPECT_EQ(rig.pv(ztfp::kJoint + 24), 0.0f) << n;
        EXPECT_NEAR(rig.pv(ztfp::kJoint + 28), std::cos(half), 1e-6f) << n;
    }
    EXPECT_EQ(rig.ferry().pvars[ztfp::kJoint], 0) << "on joint 0";
}

TEST(ZuroradFerry, TheMotionRecordHoldsTheTicksMove) {
    ZuroradFerryRig rig = zurorad_docked_at_a();
    rig.press(true);
    rig.tick();
    rig.press(false);
    // The hero is left where he boarded, and the trip goes on without him.
    for (int n = 0; n < 200; ++n) {
        const Ps2Vec before = rig.ferry().position;
        rig.tick();
        const Ps2Vec now = rig.ferry().position;
        const Ps2Vec moved = pvar_read_vec4(rig.level.table, kZfSlot, ztfp::kMotion + 16);
        // Exact equality: the record must be the plain difference of the positions before and
        // after the tick, heave included, and not a speed or a value from the route.
        EXPECT_EQ(zf_hv(moved.x), zf_hv(now.x) - zf_hv(before.x)) << n;
        EXPECT_EQ(zf_hv(moved.z), zf_hv(now.z) - zf_hv(before.z)) << n;
    }
    // Without this the loop would also pass for a ferry that stood still in x.
    EXPECT_GT(zf_hv(rig.ferry().position.x), 0.5f) << "under way";
}

// ---- Headless ---------------------------------------------------------------------------

// The hero waits near the start of B, walks to the start of A (the ferry
// follows), boards at tick 40 and presses the triangle at 60; the ferry
// carries him along A to the common dock; he presses again at 1,000 and it
// brings him back along A, turned about; 1,800 ticks.
struct ZuroradFerryRun {
    ZuroradFerryRig rig;
    ZuroradFerryRun() { rig.hero_at(2, 57, 0); }
    void tick(uint64_t t) {
        // Twenty ticks before he boards, which gives the ferry time to come over from B while
        // nobody is aboard.
        if (t == 20) rig.hero_at(3, 1, 0);
        // Uses the rows rebuilt at the end of the last tick, so he stands on the deck as the ferry
        // left it.
        if (t >= 40) rig.on_deck();
        // The button is down for one tick at a time: at any tick other than these two this call
        // clears it.
        rig.press(t == 60 || t == 1000);
        rig.tick();
        rig.rebuild_rows();
    }
};

void zurorad_ferry_digest(Digest& d, const std::unique_ptr<ZuroradFerryRun>& r) {
    const MobyRecord& m = r->rig.ferry();
    // The whole variable block goes in, so phases, progress and the joint are covered without
    // being named. The matrix is left out, as the run rebuilds it from the rotation added here.
    d.add(m.state, m.position, m.rotation, m.flags, m.always_active, m.kept_in_grid, m.pvars);
    for (const Ps2Vec& q : r->rig.level.game.path_table[kZfDeck]) d.add(q);
    d.add(r->rig.level.game.message_box_owner, r->rig.level.game.message_box_text_id);
}

const test::GoldenDigests kZuroradFerryGoldens[] = {
    {"ZuroradFerry", 1800, 0xd7b91c0a5af0ebaf,
     {0x7efd9a3eb7fd7e5a, 0x9a00271f7163c36c, 0x275cc759cd1c0dc2, 0x1614b1fd0d2f6ca1, 0xcc0b5954ee1bdf35,
      0x602d4b2da82a7b59, 0xb80132de30ac4607, 0x8e6d153fd1bd5662, 0xa16faf0e11aaff77, 0xebdddd26a2502761,
      0x66ab695832518823, 0xfa16afcdda3ab08b, 0x1137a26eea47a342, 0x28c265455e211db6, 0x6bb68630c316e941,
      0xd70982b43702aaf8, 0x3d193e8c6de181d1, 0xd2dd0e6f53e57f41, 0xbff4fbf3f1edc3fa, 0x803cc32dbd22751d,
      0x91d6dbb7870bd276, 0x6d24915c9c59500a, 0x6ed459b15b3224c9, 0x874060a71197fcc1, 0xe7c77c4b3828d44a,
      0xca257df60db8043a, 0x802f6f3f8fc51b67, 0xac5a8c6e6b0397fe, 0xaedb9485b0c402ed, 0x249982c233fec8fc,
      0x92ea7aa6282fc90b}},
};

TEST(ZuroradFerryHeadless, WaitsAtTheNearestDockCarriesTheHeroAlongAAndBack) {
    ZuroradFerryRun run;
    // Zero stands for not yet seen, which works because none of these events falls on tick 0.
    uint64_t at_b = 0, left = 0, arrived = 0, back_out = 0, home = 0;
    float far_x = 0.0f;
    for (uint64_t t = 0; t < 1800; ++t) {
        const uint8_t was = run.rig.ferry().state;
        run.tick(t);
        const uint8_t now = run.rig.ferry().state;
        if (t == 10) at_b = uint64_t(run.rig.pi(ztfp::kDock));
        // The first departure goes to left and a later one to back_out. A third would overwrite
        // back_out and fail the check for 1000. Arrivals are sorted the same way on the next line.
        if (was == ztfs::kDocked && now == ztfs::kTravelling) (left == 0 ? left : back_out) = t;
        if (was == ztfs::kTravelling && now == ztfs::kDocked) (arrived == 0 ? arrived : home) = t;
        far_x = std::max(far_x, zf_hv(run.rig.ferry().position.x));
        // Looks at the outward trip alone. A lies on the x axis, so y stays 0 all the way, and the
        // outward text is still the last one set.
        if (left != 0 && arrived == 0 && t % 100 == 0) {
            EXPECT_NEAR(zf_hv(run.rig.ferry().position.y), 0.0f, 1e-4f) << "follows A, " << t;
            EXPECT_EQ(run.rig.level.game.message_box_text_id, 8013);
        }
    }
    EXPECT_EQ(at_b, uint64_t(ztfd::kStartB));
    EXPECT_EQ(left, 60u);
    // Leaving at 60 with at least 750 ticks to go means after 810. The arrival must also come
    // before 1000, or the second press would find no docked ferry.
    EXPECT_GT(arrived, 800u);
    EXPECT_EQ(back_out, 1000u);
    // At least 750 ticks after the press at 1000, and within the 1800 of the run, or home would
    // still be 0.
    EXPECT_GT(home, 1750u);
    EXPECT_NEAR(far_x, 80.0f, 1e-3f);
    EXPECT_EQ(run.rig.pi(ztfp::kDock), ztfd::kStartA);
    EXPECT_EQ(run.rig.ferry().state, ztfs::kDocked);
    EXPECT_NEAR(zf_hv(run.rig.ferry().position.x), 0.0f, 1e-3f);
}

TEST(ZuroradFerryHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ZuroradFerryRun>(); };
    const auto tick = [](std::unique_ptr<ZuroradFerryRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zurorad_ferry_digest, 1800);
    // A second run from a fresh rig must give the same digests. This is checked apart from the
    // pinned values, so a result that varies from run to run can be told from one that has
    // changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zurorad_ferry_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kZuroradFerryGoldens, "ZuroradFerry", digests));
    // A lower bound that catches a digest which stops following the ferry; repeats are allowed
    // for.
    EXPECT_GT(test::distinct_digests(digests), 1500u);
}

}  // namespace
}  // namespace qz::game
