// The level-18 grind-rail section: its set-up (pieces of their class only, at
// most sixteen, in group order; no group, no set-up), the slide toward the
// goal cuboid and the placement by progress, boarding and the leave
// countdown (the child and the detach word hold it), the fall and the removal
// with pieces and children, the rubble's one-in-trunc(counter) chance, the
// short block, the registry row and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/grind_rail.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vgrt_p = vuduza_grind_rail_pvar;
namespace vgrt_s = vuduza_grind_rail_state;
namespace vgrt_h = creature_host;

// Rows in the moby table. Row 0 is left out on purpose: a zeroed piece entry would name it, so
// later tests watch it to catch an entry that should not have been read.
constexpr uint64_t kVgrtRail = 1, kVgrtPieceA = 2, kVgrtOther = 3, kVgrtPieceB = 4, kVgrtChild = 5;
constexpr uint8_t kVgrtGroup = 3;
// Index into unit_routines() under which the rail's update is registered.
constexpr uint16_t kVgrtRow = 87;

// Builds a rail at (100, 100, 30) with two pieces, one moby of another class and a child of the
// first piece, and a goal cuboid at (140, 120, 40). Pvars start at zero, so progress, fall speed,
// rubble counter and fall word are all 0 unless a test sets them.
struct VgrtRig : test::UnitArena {
    VgrtRig() : UnitArena(8) {
        game().current_level = 18;
        // The level record and its shapes are copied before cuboids are added, and the copy is
        // swapped in afterwards, so the record the arena started with is not changed.
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        formats::ShapeRecord goal = test::cuboid_at(140, 120, 40);
        // These three floats are the goal's rotation: at progress 2 the rail is expected to have
        // exactly 0.5, -0.25 and 1.0 in its first three rotation lanes.
        test::put_shape_float(goal, 112, 0.5f);
        test::put_shape_float(goal, 116, -0.25f);
        test::put_shape_float(goal, 120, 1.0f);
        // A cuboid in front of the goal makes a wrong index land at (90, 90, 8). The goal is
        // pushed last, so goal_index + 1 is the first index past the table, which the placement
        // test uses.
        shapes->cuboids.push_back(test::cuboid_at(90, 90, 8));
        // Must be read before the push: the size at this point is the index the goal is about to
        // get.
        goal_index = int32_t(shapes->cuboids.size());
        shapes->cuboids.push_back(goal);
        record->shapes = shapes;
        game().shared_level_record = record;

        MobyRecord& r = moby(kVgrtRail);
        r.class_id = kGrindPathClass;
        r.state = vgrt_s::kSetup;
        r.group = kVgrtGroup;
        // The smallest block the update works on; one byte less leaves the rail untouched in
        // set-up.
        r.pvars.assign(vgrt_p::kBlock, 0);
        place(kVgrtRail, 100, 100, 30);
        // The fourth lane, 7, is not blended toward the goal; the placement test expects it
        // unchanged at every progress.
        r.rotation = vgrt_h::point(0.1f, 0.2f, 0.3f, 7.0f);
        set_i(vgrt_p::kGoalCuboid, goal_index);
        set_i(vgrt_p::kMarker, -1);
        for (uint64_t s : {kVgrtPieceA, kVgrtPieceB}) {
            moby(s).class_id = kVuduzaRailPieceClass;
            moby(s).state = 1;
            moby(s).pvars.assign(136, 0);
        }
        place(kVgrtPieceA, 104, 100, 30);
        place(kVgrtPieceB, 108, 100, 30);
        moby(kVgrtOther).class_id = 1585;
        moby(kVgrtOther).state = 1;
        place(kVgrtOther, 112, 100, 30);
        moby(kVgrtChild).class_id = kVuduzaRailChildClass;
        moby(kVgrtChild).state = 1;
        place(kVgrtChild, 104, 100, 31);
        // Only piece A names a child. The word holds the row plus one, so row 5 is written as 6
        // and a zeroed word means no child.
        pvar_write_u32(ctx.table, kVgrtPieceA, vgrt_p::kPieceChild, uint32_t(kVgrtChild + 1));
        // The foreign moby sits between the two pieces, so a set-up that failed to skip it would
        // record it as entry 1 instead of piece B.
        group(kVgrtGroup, {kVgrtPieceA, kVgrtOther, kVgrtPieceB});
        hero_at(100, 100, 8);
        ctx.hero.ground_hit_kind = 0;
        ctx.hero.ground_hit_moby = 0;
        ctx.seed = 0x51u;
    }
    int32_t goal_index = 0;
    // Words are stored unsigned and read back signed by i(), so -1 goes in as 0xFFFFFFFF and comes
    // out as -1 again.
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kVgrtRail, at, static_cast<uint32_t>(v)); }
    void set_f(uint64_t at, float v) { vgrt_h::set_pvar_f32(ctx.table, kVgrtRail, at, v); }
    int32_t i(uint64_t at) { return vgrt_h::pvar_i32(ctx.table, kVgrtRail, at); }
    float f(uint64_t at) { return vgrt_h::pvar_f32(ctx.table, kVgrtRail, at); }
    // Row recorded in piece entry j. There is no check against kCount, so an entry beyond the
    // count just gives what the block holds there.
    int32_t piece(int32_t j) { return i(vgrt_p::kPieces + vgrt_p::kPieceStride * uint64_t(j) + vgrt_p::kPieceRow); }
    // Runs one frame of the rail alone, calling the update directly and not through the registry.
    // The frame counter goes up first, and loops elsewhere use it as their limit.
    void tick() {
        ++ctx.frame;
        vuduza_grind_rail_update(ctx, kVgrtRail);
    }
    MobyRecord& rail() { return moby(kVgrtRail); }
    // Boarding needs both fields: a row with contact kind 0 does not count.
    void stand_on(uint64_t row) {
        ctx.hero.ground_hit_kind = 1;
        ctx.hero.ground_hit_moby = row;
    }
    // Row 0 is a real row, so it is the kind of 0 that says the hero touches nothing.
    void step_off() {
        ctx.hero.ground_hit_kind = 0;
        ctx.hero.ground_hit_moby = 0;
    }
    // Counts rubble still in play. The class alone is not enough, because a removed moby can keep
    // its class id; the state test drops those.
    size_t rubble() {
        size_t n = 0;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            n += ctx.table[s].class_id == kVuduzaRubbleClass && ctx.table[s].state < moby_state::kRemovedStatic;
        return n;
    }
    bool gone(uint64_t row) { return moby_state::is_removed(moby(row).state); }
};

// ---- Set-up ----------------------------------------------------------------------

TEST(VuduzaGrindRail, SetsUpWithItsGroupsPiecesInOrderAndTakesItsStart) {
    VgrtRig r;
    // The first update only has to get through set-up; the state it leaves is at rest, and nothing
    // slides until the state is changed from outside.
    r.tick();
    EXPECT_EQ(r.rail().state, vgrt_s::kIntact);
    EXPECT_EQ(r.i(vgrt_p::kCount), 2);
    EXPECT_EQ(r.piece(0), int32_t(kVgrtPieceA));
    EXPECT_EQ(r.piece(1), int32_t(kVgrtPieceB)) << "the member of another class is passed over";
    EXPECT_EQ(r.i(vgrt_p::kLeave), 30);
    EXPECT_EQ(r.i(vgrt_p::kBoarded), 0);
    EXPECT_EQ(vgrt_h::pvar_vec(r.ctx.table, kVgrtRail, vgrt_p::kStart), (vgrt_h::Vec4{100, 100, 30, 0}));
    EXPECT_EQ(vgrt_h::pvar_vec(r.ctx.table, kVgrtRail, vgrt_p::kStartRotation), (vgrt_h::Vec4{0.1f, 0.2f, 0.3f, 7.0f}));
    // At rest it stays at its start, the pieces where they were relative to it.
    EXPECT_EQ(vgrt_h::vec(r.rail().position), (vgrt_h::Vec4{100, 100, 30, 0}));
    // A second frame runs the placement at progress 0, which must give back the recorded start
    // exactly and leave piece B 8 units away at 108.
    r.tick();
    EXPECT_EQ(vgrt_h::vec(r.rail().position), (vgrt_h::Vec4{100, 100, 30, 0}));
    EXPECT_FLOAT_EQ(r.moby(kVgrtPieceB).position.x.to_host(), 108.0f);
}

TEST(VuduzaGrindRail, RecordsAtMostSixteenPieces) {
    VgrtRig r;
    std::vector<uint64_t> rows;
    // Eighteen pieces in rows 8 to 25, two more than fit. The first sixteen in group order are
    // kept, so entry 15 is row 8 + 15 = 23, and rows 24 and 25 are dropped.
    for (uint64_t s = 0; s < 18; ++s) {
        const uint64_t row = 8 + s;
        ASSERT_LT(row, r.ctx.table.size());
        r.moby(row).class_id = kVuduzaRailPieceClass;
        r.moby(row).state = 1;
        rows.push_back(row);
    }
    auto& g = *r.game().groups.groups.at(kVgrtGroup);
    g.clear();
    for (uint64_t row : rows) g.push_back(uint16_t(row | 0x8000u));  // the top bit is no part of the row
    r.tick();
    EXPECT_EQ(r.i(vgrt_p::kCount), 16);
    EXPECT_EQ(r.piece(0), 8);
    EXPECT_EQ(r.piece(15), 23);
}

TEST(VuduzaGrindRail, WithoutAGroupInUseStaysInSetUp) {
    struct Case {
        const char* what;
        uint8_t group;
        bool drop_group;
    };
    // Each case fails differently: two group bytes with the top bit set, a valid number whose
    // group has been dropped, and a number below 128 with no entry behind it.
    for (const Case& c : {Case{"group byte 128", 128, false}, Case{"group byte 200", 200, false},
                          Case{"a group not in use", kVgrtGroup, true}, Case{"a group past the table", 120, false}}) {
        VgrtRig r;
        r.rail().group = c.group;
        if (c.drop_group) r.game().groups.groups.at(kVgrtGroup).reset();
        r.tick();
        // The second frame shows that the rail keeps waiting in set-up and does not move on after
        // one failed try.
        r.tick();
        EXPECT_EQ(r.rail().state, vgrt_s::kSetup) << c.what;
        EXPECT_EQ(r.i(vgrt_p::kCount), 0) << c.what;
        // A completed set-up writes 30 here, so 0 proves that it stopped before writing its
        // fields.
        EXPECT_EQ(r.i(vgrt_p::kLeave), 0) << c.what << ": nothing recorded";
    }
}

TEST(VuduzaGrindRail, AShortBlockIsInertAndTheRowRunsTheUpdate) {
    VgrtRig r;
    r.rail().pvars.resize(vgrt_p::kBlock - 1);
    r.tick();
    EXPECT_EQ(r.rail().state, vgrt_s::kSetup);
    VgrtRig q;
    // Goes through the registry entry, so a routine registered under the wrong row would leave
    // this rail in set-up.
    unit_routines()[kVgrtRow](q.ctx, kVgrtRail);
    EXPECT_EQ(q.rail().state, vgrt_s::kIntact);
}

// ---- Placement and slide ----------------------------------------------------------

TEST(VuduzaGrindRail, SitsBetweenItsStartAndTheGoalByHalfItsProgress) {
    struct Case {
        float progress;
        int32_t cuboid;  // past the goal (-1: none)
        vgrt_h::Vec4 position, rotation;
    };
    // Each lane is start + (goal - start) * progress / 2. At progress 1, x is 100 + 40 * 0.5 =
    // 120, z is 30 + 10 * 0.5 = 35 and the second rotation lane is 0.2 - 0.45 * 0.5 = -0.025.
    // Progress 2 is the goal itself.
    const Case cases[] = {
        {0.0f, 0, {100, 100, 30, 0}, {0.1f, 0.2f, 0.3f, 7}},
        {1.0f, 0, {120, 110, 35, 0}, {0.3f, -0.025f, 0.65f, 7}},
        {2.0f, 0, {140, 120, 40, 0}, {0.5f, -0.25f, 1.0f, 7}},
        {1.0f, 1, {100, 100, 30, 0}, {0.1f, 0.2f, 0.3f, 7}},  // no such cuboid: left where it is
        {1.0f, -1, {100, 100, 30, 0}, {0.1f, 0.2f, 0.3f, 7}},
    };
    for (const Case& c : cases) {
        VgrtRig r;
        // Set-up has to run first with the rail at its start, since that is when the start
        // position and rotation are recorded; only then are cuboid and progress changed.
        r.tick();
        // An offset of 1 gives the index just past the last cuboid, and a negative one gives -1.
        // Both must leave the rail in place even though progress is 1.
        r.set_i(vgrt_p::kGoalCuboid, c.cuboid < 0 ? -1 : r.goal_index + c.cuboid);
        r.set_f(vgrt_p::kProgress, c.progress);
        r.tick();
        const vgrt_h::Vec4 p = vgrt_h::vec(r.rail().position), a = vgrt_h::vec(r.rail().rotation);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(p[k], c.position[k], 1e-4f) << c.progress << " cuboid " << c.cuboid << " lane " << k;
            EXPECT_NEAR(a[k], c.rotation[k], 1e-5f) << c.progress << " cuboid " << c.cuboid << " lane " << k;
        }
        // The pieces come along, as a rigid body.
        const vgrt_h::Vec4 q = vgrt_h::vec(r.moby(kVgrtPieceA).position);
        // Piece A began 4 units from the rail. The rail also turns, so the direction of that
        // offset changes and only its length can be compared.
        EXPECT_NEAR(vgrt_h::gap3(p, q), 4.0f, 1e-3f) << c.progress;
    }
}

TEST(VuduzaGrindRail, SlidesQuicklyToOneAndAHalfThenSlowlyOnAndStartsTheRubble) {
    VgrtRig r;
    r.tick();
    r.rail().state = vgrt_s::kSliding;
    float last = 0.0f, top = 0.0f;
    int rubble_at = -1, past_first = -1;
    for (int n = 0; n < 1200; ++n) {
        r.tick();
        const float p = r.f(vgrt_p::kProgress);
        if (p < 1.99f) {
            EXPECT_GE(p, last) << n;  // the seek may settle onto 2.0 from just past it
        }
        // Only steps that end below 1.5 count toward the top speed, which keeps the slower second
        // leg out of the measurement. The expected limit is one thirtieth per frame.
        if (p < 1.5f) top = std::max(top, p - last);
        // Looks only at the first frame with a nonzero counter. Progress must be past 0.1525 by
        // then, and the counter reads 10 + 0.25 because the step runs in the same frame that
        // starts it.
        if (rubble_at < 0 && r.f(vgrt_p::kRubble) != 0.0f) {
            rubble_at = n;
            EXPECT_GT(p, 0.1525f);
            EXPECT_EQ(r.f(vgrt_p::kRubble), 10.25f) << "set to 10, then the frame's step";
        }
        if (past_first < 0 && p >= 1.5f) past_first = n;
        last = p;
    }
    EXPECT_NEAR(top, 0.033333335f, 1e-6f) << "the first leg's top speed";
    // Also catches a slide that never reached 1.5, since past_first would still be -1.
    ASSERT_GT(past_first, 0);
    EXPECT_LE(r.f(vgrt_p::kProgress), 2.0f);
    EXPECT_GT(r.f(vgrt_p::kProgress), 1.5f);
    // A tenth of the first leg's speed, so the last half unit from 1.5 to 2 takes at least 150
    // frames; 1200 frames leave ample room.
    EXPECT_LE(r.f(vgrt_p::kSpeed), 0.0033333336f) << "the second leg's top speed";
    EXPECT_EQ(r.rail().state, vgrt_s::kSliding) << "without the fall word it never falls by itself";
}

TEST(VuduzaGrindRail, WithItsFallWordFallsOncePastOne) {
    VgrtRig r;
    r.tick();
    // The hero never boards in this test, so the leave countdown cannot start and only this word
    // can end the slide.
    r.set_i(vgrt_p::kFallAtEnd, 1);
    r.rail().state = vgrt_s::kSliding;
    float before = 0.0f;
    while (r.rail().state == vgrt_s::kSliding) {
        // Progress as it was before the frame, so the two checks after the loop pin the switch to
        // the very frame in which progress passes 1.
        before = r.f(vgrt_p::kProgress);
        r.tick();
        // Ends the test if the rail never falls; without it the loop would not stop.
        ASSERT_LT(r.ctx.frame, 400u);
    }
    EXPECT_EQ(r.rail().state, vgrt_s::kFalling);
    EXPECT_LE(before, 1.0f);
    EXPECT_GT(r.f(vgrt_p::kProgress), 1.0f);
}

// ---- Boarding and leaving ---------------------------------------------------------

TEST(VuduzaGrindRail, FallsThirtyFramesAfterTheHeroLeftItUnlessHeldOn) {
    struct Case {
        const char* what;
        bool board;
        uint64_t off_on;  // where the hero stands once off (0: nowhere)
        uint16_t hold;
        bool falls;
    };
    // The countdown runs only once the hero has boarded and is no longer on the rail. Standing on
    // a piece's child still counts as being on it, another class in the same group does not, and a
    // nonzero ground_hold stops the countdown even with no contact.
    const Case cases[] = {
        {"boarded, then left", true, 0, 0, true},
        {"never boarded", false, 0, 0, false},
        {"boarded, then on the piece's child", true, kVgrtChild, 0, false},
        {"boarded, then on another moby", true, kVgrtOther, 0, true},
        {"boarded, the contact not counting", true, 0, 1, false},
    };
    for (const Case& c : cases) {
        VgrtRig r;
        r.tick();
        r.rail().state = vgrt_s::kSliding;
        if (c.board) {
            r.stand_on(kVgrtPieceB);
            r.tick();
            EXPECT_EQ(r.i(vgrt_p::kBoarded), 1) << c.what;
            // Boarding was noted in the frame before; this one shows that the countdown stays at
            // 30 as long as the contact lasts.
            r.tick();
            EXPECT_EQ(r.i(vgrt_p::kLeave), 30) << c.what << ": no countdown while on it";
        }
        if (c.off_on != 0) {
            r.stand_on(c.off_on);
        } else {
            r.step_off();
        }
        r.ctx.hero.ground_hold = c.hold;
        // Pins the exact frame: 29 frames take the countdown from 30 to 1 with the rail still
        // sliding, and the next one takes it to 0 and starts the fall. In the cases that hold, it
        // stays at 30 throughout.
        for (int n = 0; n < 29; ++n) r.tick();
        EXPECT_EQ(r.rail().state, vgrt_s::kSliding) << c.what;
        EXPECT_EQ(r.i(vgrt_p::kLeave), c.falls ? 1 : 30) << c.what;
        r.tick();
        EXPECT_EQ(r.rail().state, c.falls ? vgrt_s::kFalling : vgrt_s::kSliding) << c.what;
        EXPECT_EQ(r.i(vgrt_p::kLeave), c.falls ? 0 : 30) << c.what;
    }
}

TEST(VuduzaGrindRail, TheHeroOnAPieceWithoutContactKindDoesNotBoard) {
    VgrtRig r;
    r.tick();
    r.rail().state = vgrt_s::kSliding;
    r.ctx.hero.ground_hit_kind = 0;
    // A row left over from an earlier contact must not board the hero when the kind says there is
    // none.
    r.ctx.hero.ground_hit_moby = kVgrtPieceA;
    r.tick();
    EXPECT_EQ(r.i(vgrt_p::kBoarded), 0);
}

// ---- Falling and removal ----------------------------------------------------------

TEST(VuduzaGrindRail, FallsFasterEachFrameAndGoesWithItsPiecesBelowTwenty) {
    VgrtRig r;
    r.tick();
    r.rail().state = vgrt_s::kFalling;
    // A head start that keeps the fall short: from 30 the rail is at about 20.26 after 19 frames
    // and about 19.74 after 20, so it goes on the twentieth.
    r.set_f(vgrt_p::kFallSpeed, -0.5f);
    float z = 30.0f, v = -0.5f;
    while (!r.gone(kVgrtRail)) {
        r.tick();
        ASSERT_LT(r.ctx.frame, 200u);
        // The model moves by the old speed and only then makes the speed more negative, in the
        // same order as the update. Swapping the two lines would put every height off by one step.
        z += v;
        v -= 0.001388889f;
        // Leaves after z has taken the last step, so z holds the height that caused the removal,
        // and the removed rail's fields are not compared.
        if (r.gone(kVgrtRail)) break;
        EXPECT_FLOAT_EQ(r.rail().position.z.to_host(), z);
        EXPECT_FLOAT_EQ(r.f(vgrt_p::kFallSpeed), v);
        EXPECT_FALSE(r.gone(kVgrtPieceA));
        EXPECT_NEAR(r.moby(kVgrtPieceA).position.z.to_host(), z, 1e-3f) << "the pieces fall with it";
    }
    EXPECT_LT(z, 20.0f);
    // Undoes the last step of the model. The speed used in it was v + 0.001388889, so z minus that
    // is the height one frame earlier, which must still have been 20 or more.
    EXPECT_GE(z - v - 0.001388889f, 20.0f) << "gone on the first frame below 20";
    EXPECT_TRUE(r.gone(kVgrtPieceA));
    EXPECT_TRUE(r.gone(kVgrtPieceB));
    EXPECT_TRUE(r.gone(kVgrtChild)) << "the piece's child goes with it";
    EXPECT_FALSE(r.gone(kVgrtOther)) << "a member of another class stays";
}

TEST(VuduzaGrindRail, AGroupWithoutPiecesSetsUpEmptyAndMovesNoOtherMoby) {
    VgrtRig r;
    // A group that exists but holds no piece is not the same as no group: set-up completes, with a
    // count of 0.
    r.group(kVgrtGroup, {kVgrtOther});
    const Ps2Vec first = r.moby(0).position;
    r.tick();
    EXPECT_EQ(r.rail().state, vgrt_s::kIntact);
    EXPECT_EQ(r.i(vgrt_p::kCount), 0);
    // Makes the rail really move. If the zeroed entries were used in spite of the count, row 0
    // would be carried along.
    r.set_f(vgrt_p::kProgress, 1.0f);
    r.tick();
    EXPECT_EQ(r.moby(0).position, first) << "no piece entry is read";
    r.rail().state = vgrt_s::kFalling;
    r.rail().position.z = vgrt_h::w(19.0f);
    r.tick();
    EXPECT_TRUE(r.gone(kVgrtRail));
    EXPECT_FALSE(r.gone(0));
}

// The child word names the row + 1: 1 is row 0, 0 and rows past the table are none.
TEST(VuduzaGrindRail, TakesThePiecesChildByItsWord) {
    struct Case {
        int32_t word;
        bool row0_gone, child_gone;
    };
    // The words stand for row 0, no child, row 5, row 99999 and a negative row; the last two must
    // be ignored, not used as an index.
    for (const Case& c : {Case{1, true, false}, Case{0, false, false}, Case{int32_t(kVgrtChild + 1), false, true},
                          Case{100000, false, false}, Case{-3, false, false}}) {
        VgrtRig r;
        r.tick();
        // Written after set-up, and removal still follows the new value, so the child is looked up
        // when the rail goes and is not recorded at the start.
        pvar_write_u32(r.ctx.table, kVgrtPieceA, vgrt_p::kPieceChild, static_cast<uint32_t>(c.word));
        r.rail().state = vgrt_s::kFalling;
        // Already below 20, so the first falling frame removes the rail even though its fall speed
        // is still 0.
        r.rail().position.z = vgrt_h::w(19.0f);
        r.tick();
        EXPECT_TRUE(r.gone(kVgrtRail)) << c.word;
        EXPECT_EQ(r.gone(0), c.row0_gone) << c.word;
        EXPECT_EQ(r.gone(kVgrtChild), c.child_gone) << c.word;
    }
    VgrtRig r;
    r.tick();
    // Cuts the block off right where the child word begins. The piece itself must still be
    // removed.
    r.moby(kVgrtPieceA).pvars.resize(vgrt_p::kPieceChild);  // too short to name a child
    r.rail().state = vgrt_s::kFalling;
    r.rail().position.z = vgrt_h::w(19.0f);
    r.tick();
    EXPECT_TRUE(r.gone(kVgrtPieceA));
    EXPECT_FALSE(r.gone(0));
    EXPECT_FALSE(r.gone(kVgrtChild));
}

TEST(VuduzaGrindRail, RemovesOnlyLivePiecesOfTheirClass) {
    VgrtRig r;
    r.tick();
    // Piece B stays in the recorded entries, so its class has to be tested again at removal or an
    // unrelated moby would be taken away.
    r.moby(kVgrtPieceB).class_id = 1585;  // became something else meanwhile
    pvar_write_u32(r.ctx.table, kVgrtPieceA, vgrt_p::kPieceChild, 0);
    r.rail().state = vgrt_s::kFalling;
    r.rail().position.z = vgrt_h::w(20.0f);
    r.tick();
    EXPECT_FALSE(r.gone(kVgrtRail)) << "the fall speed starts at 0, and 20 is not below 20";
    // The first falling frame moved by 0 and then set the speed to -0.001388889, so this one
    // brings the height just under 20.
    r.tick();
    EXPECT_TRUE(r.gone(kVgrtRail));
    EXPECT_TRUE(r.gone(kVgrtPieceA));
    EXPECT_FALSE(r.gone(kVgrtPieceB));
    EXPECT_FALSE(r.gone(kVgrtChild)) << "no child named";
}

// ---- Rubble ------------------------------------------------------------------------

// One draw decides: the piece falls when the draw mod trunc(counter) is 0.
TEST(VuduzaGrindRail, RubbleFallsOnceInTruncOfTheCounter) {
    struct Case {
        float counter;  // before the frame's step
        int32_t every;
    };
    // The frame adds 0.25 before the counter is truncated: 9.75 becomes 10 and gives 10, 10.5
    // becomes 10.75 and still gives 10, and 13.8 becomes 14.05 and gives 14.
    for (const Case& c : {Case{9.75f, 10}, Case{10.5f, 10}, Case{13.8f, 14}, Case{40.0f, 40}}) {
        int spawned = 0, frames = 0;
        for (uint32_t seed = 1; seed < 400; ++seed) {
            VgrtRig r;
            r.tick();
            r.rail().state = vgrt_s::kIntact;
            r.set_f(vgrt_p::kRubble, c.counter);
            r.ctx.seed = seed;
            // A copy of the seed goes through the same generator, which advances it, so the test
            // knows beforehand whether this frame drops a piece.
            uint32_t model = seed;
            const bool falls = ps2_randi(model, c.every) == 0;
            const size_t before = r.rubble();
            r.tick();
            EXPECT_FLOAT_EQ(r.f(vgrt_p::kRubble), c.counter + 0.25f);
            EXPECT_EQ(r.rubble(), before + (falls ? 1 : 0)) << c.counter << " seed " << seed;
            // The seed is compared only in frames without rubble, where the single deciding draw
            // must be the only one.
            if (!falls) {
                EXPECT_EQ(r.ctx.seed, model) << "one draw only";
            }
            spawned += falls;
            ++frames;
        }
        // A loose check over 399 seeds: for one in ten, a share between 0.05 and 0.15 passes.
        EXPECT_NEAR(double(spawned) / frames, 1.0 / c.every, 0.5 / c.every) << c.counter;
    }
}

TEST(VuduzaGrindRail, RubbleFallsAboveTheHeroWithinTwentyAndNotWhileFalling) {
    VgrtRig r;
    r.tick();
    r.rail().state = vgrt_s::kIntact;
    r.hero_at(120, 110, 9);
    r.ctx.camera_yaw = vgrt_h::w(1.0f);
    size_t seen = 0;
    for (int n = 0; n < 300; ++n) {
        // Put back every frame so the chance stays at one in ten; otherwise the counter would
        // climb by 0.25 a frame and rubble would grow rarer. About 30 of the 300 frames should
        // drop a piece.
        r.set_f(vgrt_p::kRubble, 9.75f);
        r.tick();
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
            MobyRecord& m = r.ctx.table[s];
            if (m.class_id != kVuduzaRubbleClass || m.state >= moby_state::kRemovedStatic) continue;
            const float dx = m.position.x.to_host() - 120.0f, dy = m.position.y.to_host() - 110.0f;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 20.01f);
            // Only the rail's update runs here, so the piece is still at the height where it
            // appeared, 15 above the hero's 9.
            EXPECT_NEAR(m.position.z.to_host(), 24.0f, 1e-4f);
            const float a = std::atan2(dy, dx);
            // With the yaw at 1 radian the allowed angles run from about -0.05 to 2.05, well
            // inside the range of atan2, so a plain difference needs no wrapping.
            EXPECT_LT(std::fabs(a - 1.0f), 1.0472f + 1e-3f) << "within 60 degrees of the view";
            // Taken out of play once checked, so the next frame does not count the same piece
            // again.
            m.state = moby_state::kRemoved;
            m.class_id = 0;
            ++seen;
        }
    }
    EXPECT_GT(seen, 10u);
    VgrtRig q;
    q.tick();
    q.rail().state = vgrt_s::kFalling;
    q.set_f(vgrt_p::kRubble, 10.0f);
    const uint32_t seed = q.ctx.seed;
    q.tick();
    // Neither the 0.25 step nor the draw may happen in this state, hence the unchanged counter and
    // seed.
    EXPECT_EQ(q.f(vgrt_p::kRubble), 10.0f) << "no rubble while falling";
    EXPECT_EQ(q.ctx.seed, seed);
}

// ---- Headless ----------------------------------------------------------------------

struct VgrtRun {
    VgrtRig r;
    void tick(uint64_t t) {
        if (t == 40) r.rail().state = vgrt_s::kSliding;  // the boss cuts it
        if (t >= 60 && t < 300) {
            // Contact alternates between piece A and its child, for example the child at frames 90
            // to 99, so the ride also covers the child holding the countdown.
            r.stand_on(t % 50 < 40 ? kVgrtPieceA : kVgrtChild);
        } else if (t >= 300) {
            // The countdown starts here and reaches 0 at frame 329. A drop from 40 to 20 starting
            // at rest takes about 170 frames, so 600 frames are enough to see the removal.
            r.step_off();
        }
        r.hero_at(100.0f + 0.05f * float(t), 100.0f + 10.0f * std::sin(0.02f * float(t)), 9.0f);
        r.ctx.camera_yaw = vgrt_h::w(0.01f * float(t % 300));
        ++r.ctx.frame;
        unit_routines()[kVgrtRow](r.ctx, kVgrtRail);
    }
};

// Digests every row of the table, so rubble in rows the rig did not fill counts too. The pinned
// values depend on the fields chosen and on their order.
void vgrt_digest(Digest& d, const std::unique_ptr<VgrtRun>& run) {
    const MobyArray& t = run->r.ctx.table;
    for (uint64_t s = 0; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        d.add(m.state, m.class_id, m.position, m.rotation, m.pvars);
    }
    // With the seed included, an extra or missing random draw shows up even when no moby has
    // changed.
    d.add(run->r.ctx.seed);
}

const test::GoldenDigests kVgrtGoldens[] = {
    {"VuduzaGrindRail", 600, 0x218819b43070aaa6,
     {0xcf0e3f81746b801a, 0xde4d7037ca063348, 0x31560b1b30724393, 0x227fce1692a375a3, 0xec47207def09ded9,
      0x621d86dde02761ae, 0x318283fca0678133, 0x1840099f2a77f725, 0x62106d3bd7215b9c, 0x3ebc0c1cee6d8920,
      0xbda4ab4fec205c64}},
};

TEST(VuduzaGrindRailHeadless, ACutSectionSlidesShedsRubbleAndFallsAsPinned) {
    const auto build = [] { return std::make_unique<VgrtRun>(); };
    const auto tick = [](std::unique_ptr<VgrtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vgrt_digest, 600);
    // A second run from a fresh rig must match the first; if it does not, the run is not
    // repeatable and comparing it with pinned values means little.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vgrt_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVgrtGoldens, "VuduzaGrindRail", digests));
    // Guards against pinning a run in which little happens: more than half of the 600 frames have
    // to differ.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // Plays the script once more by hand, because the digests cannot tell which mobies are gone or
    // how much rubble there was.
    VgrtRun run;
    size_t most_rubble = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        most_rubble = std::max(most_rubble, run.r.rubble());
    }
    EXPECT_TRUE(run.r.gone(kVgrtRail)) << "fallen and removed once the hero left it";
    EXPECT_TRUE(run.r.gone(kVgrtPieceB));
    EXPECT_GT(most_rubble, 0u);
}

}  // namespace
}  // namespace qz::game
