// The routines dadurude and rerer units share: the boat's start only when
// boarded, its skip request only with a long enough block, the ground
// distance to the hero, the path filter, the three words, the HUD square's
// corners against a plain model (its two folds), the list of one and the
// talk spot in front of a character.
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
// Calls the shared routines one at a time on small arenas and compares the fields they write or
// the values they return. SharedRig sets up a boat in row 1 that is ready to be boarded, and a
// test then changes the one or two things it is about. GrindRig does the same for a carrier with
// attached mobys. Geometry is checked against plain models written out in the tests, with a small
// tolerance where rounding may differ and exact comparison where it may not.
constexpr uint64_t kBoat = 1;

// A boat in state 1 heading to sequence 3, so both a change of state and a switch to sequence 0
// can be seen. Row 2 is there to be the other moby the hero may stand on, and the 512-byte block
// is the shortest the skip request accepts.
struct SharedRig : test::UnitArena {
    SharedRig() : UnitArena(3) {
        moby(kBoat).class_id = 114;
        animated(114, 4, 4);
        moby(kBoat).pvars.assign(512, 0);
        moby(kBoat).state = 1;
        moby(kBoat).anim.target_sequence = 3;
        hero_at(100, 100);
    }
};

TEST(DadurudeRererShared, ABoatStartsOnlyWhenTheHeroStandsOnIt) {
    struct Case {
        const char* what;
        uint8_t state;
        uint64_t kind, moby;
        int16_t airborne;
        bool started;
    };
    // The first row meets every condition and each later row breaks exactly one, so a dropped
    // check shows up under its own name.
    const Case cases[] = {
        {"boarded", 1, 1, kBoat, 0, true},
        {"not waiting", 2, 1, kBoat, 0, false},
        {"on the ground", 1, 0, kBoat, 0, false},
        {"on another moby", 1, 1, 2, 0, false},
        {"in the air", 1, 1, kBoat, 1, false},
    };
    for (const Case& c : cases) {
        SharedRig r;
        r.moby(kBoat).state = c.state;
        r.ctx.hero.ground_hit_kind = c.kind;
        r.ctx.hero.ground_hit_moby = c.moby;
        r.ctx.hero.airborne_frames = c.airborne;
        EXPECT_EQ(boat_start_if_boarded(r.ctx, kBoat), c.started) << c.what;
        // In the "not waiting" row the state is 2 either way, so there the returned value and the
        // untouched sequence 3 are what show that nothing started.
        EXPECT_EQ(r.moby(kBoat).state, c.started ? 2 : c.state) << c.what;
        EXPECT_EQ(r.moby(kBoat).anim.target_sequence, c.started ? 0 : 3) << c.what;
        if (c.started) {
            EXPECT_EQ(r.moby(kBoat).anim.next_frame, 0) << c.what << ": from the first frame";
        }
    }
}

TEST(DadurudeRererShared, ABoatAlreadyHeadingToSequence0StartsWithoutANewPlay) {
    SharedRig r;
    r.moby(kBoat).anim.target_sequence = 0;
    // Differs from the target on purpose: the decision goes by the sequence the boat is heading
    // to, not by the one it is in.
    r.moby(kBoat).anim.current_sequence = 5;
    r.ctx.hero.ground_hit_kind = 1;
    r.ctx.hero.ground_hit_moby = kBoat;
    // The whole animation state is compared, so restarting sequence 0 from its first frame would
    // fail even though the target stays the same.
    const formats::MobyAnimState before = r.moby(kBoat).anim;
    EXPECT_TRUE(boat_start_if_boarded(r.ctx, kBoat));
    EXPECT_EQ(r.moby(kBoat).anim, before);
}

TEST(DadurudeRererShared, TheSkipRequestNeedsA512ByteBlock) {
    // The word at 184 would fit in 511 bytes too; the request still checks the length of the whole
    // block and writes nothing when it is one byte short.
    for (const uint64_t size : {511u, 512u}) {
        SharedRig r;
        r.moby(kBoat).pvars.assign(size, 0);
        boat_skip_to_end(r.ctx, kBoat);
        if (size == 512) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kBoat, 184), 1u);
        } else {
            EXPECT_EQ(r.moby(kBoat).pvars, std::vector<uint8_t>(511, 0));
        }
    }
}

TEST(DadurudeRererShared, TheHeroDistanceIgnoresHeight) {
    SharedRig r;
    // Offsets of 3 and 4 from the hero at (100, 100) give exactly 5, and counting the height of 50
    // would give far more.
    r.place(kBoat, 103, 104, 50);
    EXPECT_EQ(moby_hero_distance_xy(kBoat, r.ctx.table, r.ctx.hero), 5.0f);
    r.place(kBoat, 100, 100, 50);
    EXPECT_EQ(moby_hero_distance_xy(kBoat, r.ctx.table, r.ctx.hero), 0.0f) << "straight above";
}

// The spot against a plain model: gap along the heading, the heading turned
// half round and brought back into [-pi, pi).
TEST(DadurudeRererShared, TheTalkSpotLiesInFrontFacingBack) {
    // Heading 0 turns to pi, which folds to -pi at the closed end of the range. 1.0 gives about
    // -2.142 after folding, while -2.0 gives about 1.142 without it.
    for (const double h : {0.0, 1.0, -2.0, 3.0, -0.25, std::numbers::pi / 2}) {
        SCOPED_TRACE(h);
        SharedRig r;
        r.place(kBoat, 20, 30, 3);
        r.ctx.table[kBoat].rotation.z = ch::w(float(h));
        talker_spot_in_front(r.ctx, kBoat, 2.7f);
        const InteractionSpot& spot = r.ctx.game.interaction_spot;
        EXPECT_EQ(spot.flag, 1);
        // The distance is laid out along the heading in x and y; the height is taken over from the
        // character unchanged.
        EXPECT_NEAR(spot.position[0].to_host(), 20.0 + 2.7 * std::cos(h), 1e-5);
        EXPECT_NEAR(spot.position[1].to_host(), 30.0 + 2.7 * std::sin(h), 1e-5);
        EXPECT_EQ(spot.position[2].to_host(), 3.0f);
        double back = h + std::numbers::pi;
        if (back >= std::numbers::pi) back -= 2 * std::numbers::pi;
        EXPECT_NEAR(spot.heading.to_host(), back, 1e-6);
    }
}

TEST(DadurudeRererShared, OnlyNumbersThatNamePathsAreKept) {
    SharedRig r;
    const uint64_t n = r.game().path_table.size();
    ASSERT_GE(n, 2u);
    const int32_t last = int32_t(n) - 1;
    // Accepted numbers run from 0 to n - 1, so n itself is dropped along with -1 and n + 5. The
    // rest keep the order of the input and are not sorted.
    EXPECT_EQ(keep_valid_paths({1, -1, int32_t(n), last, 0, int32_t(n) + 5}, r.ctx),
              (std::vector<uint64_t>{1, uint64_t(last), 0}));
    // With an empty table even path 0 is out of range, so the result is empty.
    r.game().path_table.clear();
    EXPECT_TRUE(keep_valid_paths({0, 1, 2}, r.ctx).empty()) << "a level without paths";
}

TEST(DadurudeRererShared, TheThreeWordsLie128BytesOn) {
    SharedRig r;
    // These bits read as signed give -7, which shows that the words are returned as signed
    // numbers.
    pvar_write_u32(r.ctx.table, kBoat, 128, 0xFFFFFFF9u);
    pvar_write_u32(r.ctx.table, kBoat, 132, 44);
    // 140 is 128 + 12. The word at 136 is passed over, so the three offsets are applied one by one
    // and not as a run of neighbouring words.
    pvar_write_u32(r.ctx.table, kBoat, 140, 9);
    EXPECT_EQ(pvar_read_i32_triple({0, 4, 12}, r.ctx, kBoat), (std::array<int32_t, 3>{-7, 44, 9}));
}

// A plain model of the corners: the angle folded into [-pi, pi) by whole
// turns, the lanes truncated to sixteenths.
HudQuadPoint corner_model(float angle, float base, float rx, float ry) {
    // The float value of pi, not the double, so that the folds round in single precision.
    const float pi = std::numbers::pi_v<float>;
    float t = angle + base;
    // Two folds take off at most two whole turns: 4 pi goes to 2 pi and then to 0. 5 pi ends at
    // pi, outside the range, but its sine and cosine are the same there up to rounding.
    for (int fold = 0; fold < 2; ++fold) {
        // Not a number fails the ordinary comparisons, so it is tested for by name; it stays not a
        // number through the subtraction.
        if (t >= pi || t != t) t = (t - pi) - pi;
        else if (t < -pi) t = (t + pi) + pi;
    }
    // For an angle of 0.3 and radius 40, 640 * cos gives about 611.4, cut to 611, so x is 256 +
    // 38.1875 = 294.1875. Truncation goes toward zero, which pulls corners on both sides toward
    // the centre.
    const float x = std::trunc(16.0f * rx * std::cos(t)), y = std::trunc(16.0f * ry * std::sin(t));
    return {256.0f + x / 16.0f, 208.0f + y / 16.0f};
}

TEST(DadurudeRererShared, TheHudSquaresCornersMatchAPlainModel) {
    const float pi = std::numbers::pi_v<float>;
    const std::array<float, 4> corners = {0.0f, pi / 2, -pi / 2, pi};
    // The bases cover no fold, one fold in either direction and two folds, where 3.9 pi plus the
    // corner at pi gives 4.9 pi and ends at 0.9 pi.
    for (const float base : {0.0f, 0.3f, -2.9f, 2.5f * pi, 4.0f * pi, -4.0f * pi, 3.9f * pi}) {
        const std::array<HudQuadPoint, 4> got = hud_rotated_corners(corners, base, 40.0f, 40.0f);
        for (uint64_t k = 0; k < 4; ++k) {
            const HudQuadPoint want = corner_model(corners[k], base, 40.0f, 40.0f);
            // One sixteenth of tolerance, because a tiny difference in the sine or cosine can tip
            // the truncation into the neighbouring step.
            EXPECT_NEAR(got[k].x, want.x, 0.0625f) << "base " << base << " corner " << k;
            EXPECT_NEAR(got[k].y, want.y, 0.0625f) << "base " << base << " corner " << k;
            // The tolerance above would let an untruncated value pass, so this checks separately
            // that the result is a whole number of sixteenths.
            EXPECT_EQ(std::fmod(got[k].x * 16.0f, 1.0f), 0.0f) << "sixteenths";
        }
    }
    // Base 0: the square's corners at radius 40 on the axes, exactly.
    EXPECT_EQ(hud_rotated_corners(corners, 0.0f, 40.0f, 40.0f)[0], (HudQuadPoint{296.0f, 208.0f}));
    // A quarter turn adds 40 to y, so positive angles run toward larger y.
    EXPECT_EQ(hud_rotated_corners(corners, 0.0f, 40.0f, 40.0f)[1], (HudQuadPoint{256.0f, 248.0f}));
    // 4 pi folds twice, to 0 up to rounding: the corner stays on the axis.
    const HudQuadPoint folded = hud_rotated_corners(corners, 4.0f * pi, 40.0f, 40.0f)[0];
    // If rounding leaves the cosine just under 1, the lane drops from 640 to 639 sixteenths and x
    // becomes 295.9375, hence the tolerance.
    EXPECT_NEAR(folded.x, 296.0f, 0.0625f);
    EXPECT_NEAR(folded.y, 208.0f, 0.0625f);
    // Not a number lands on 0 for both lanes (the truncation's rule).
    EXPECT_EQ(hud_rotated_corners(corners, std::nanf(""), 40.0f, 40.0f)[0], (HudQuadPoint{256.0f, 208.0f}));
}

TEST(DadurudeRererShared, AListOfOneOrNone) {
    EXPECT_EQ(index_list_of_one(true, 7), (std::vector<uint64_t>{7}));
    // Without the flag the index passed is ignored.
    EXPECT_TRUE(index_list_of_one(false, 7).empty());
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

TEST(DadurudeRererShared, FiveHalfPiFoldsOnceToAQuarterTurn) {
    const float pi = std::numbers::pi_v<float>;
    // The four corner angles are 0, so the base alone decides where the point lands.
    const HudQuadPoint p = hud_rotated_corners({0.0f, 0.0f, 0.0f, 0.0f}, 2.5f * pi, 40.0f, 40.0f)[0];
    EXPECT_NEAR(p.x, 256.0f, 0.0625f);
    // Exact here but not for x: near pi / 2 the sine is flat and rounds to 1, while the cosine
    // follows the small error of the angle.
    EXPECT_EQ(p.y, 248.0f) << "pi / 2: the bottom corner";
}

// A grind-path carrier in row 1 whose sixteen entries at 48.. name rows 2..17
// at (k, 2k, 0.5) from it; a longer block names rows 18 and 19 in the
// slot words of two entries more (past the count's word).
struct GrindRig : test::UnitArena {
    explicit GrindRig(uint16_t class_id, int32_t count, uint64_t block = grind_path_pvar::kBlock) : UnitArena(20) {
        MobyRecord& c = moby(1);
        c.class_id = class_id;
        // Neither the reset's state 1 nor zero, so a carrier that the reset leaves alone can be
        // told apart.
        c.state = 6;
        c.position = {Ps2Float::from_host(10.0f), Ps2Float::from_host(20.0f), Ps2Float::from_host(1.0f),
                      Ps2Float::from_host(0.0f)};
        c.pvars.assign(block, 0);
        for (uint64_t k = 0; k < 16; ++k) {
            // Entries are 48 bytes apart, with the offset in the first three words and the
            // attached row in the word at 32. Entry 1 starts at byte 96 and names row 3.
            const uint64_t at = grind_path_pvar::kAttached + 48 * k;
            pvar_write_f32(ctx.table, 1, at, Ps2Float::from_host(float(k)));
            pvar_write_f32(ctx.table, 1, at + 4, Ps2Float::from_host(2.0f * float(k)));
            pvar_write_f32(ctx.table, 1, at + 8, Ps2Float::from_host(0.5f));
            pvar_write_u32(ctx.table, 1, at + 32, static_cast<uint32_t>(2 + k));
        }
        // Entries 16 and 17 would have their row words at 48 + 48 * 16 + 32 = 848 and at 896. A
        // count not held to 16 would then place rows 18 and 19 too and raise placed().
        if (block >= 912) {
            pvar_write_u32(ctx.table, 1, 848, 18);
            pvar_write_u32(ctx.table, 1, 896, 19);
        }
        // Nonzero markers: the grind-path class has them cleared by the reset, while another class
        // must keep them.
        pvar_write_u32(ctx.table, 1, grind_path_pvar::kWordA, 77);
        pvar_write_u32(ctx.table, 1, grind_path_pvar::kWordB, 88);
        pvar_write_u32(ctx.table, 1, grind_path_pvar::kAttachedCount, static_cast<uint32_t>(count));
    }
    // How many of rows 2.. were placed (moved off the origin).
    uint64_t placed() {
        // Counts rows off the origin, so it is meaningful only after the positions were cleared.
        // Entry 0 still counts, because a zero offset puts its row at the carrier, (10, 20).
        uint64_t n = 0;
        for (uint64_t r = 2; r < ctx.table.size(); ++r)
            if (moby(r).position.x.to_host() != 0.0f || moby(r).position.y.to_host() != 0.0f) ++n;
        return n;
    }
};

TEST(DadurudeRererShared, GrindPathResetPlacesItsAttachedMobys) {
    struct Case {
        const char* what;
        uint16_t class_id;
        int32_t count;
        uint8_t state;
        uint32_t word;
        uint64_t placed;
        uint64_t block = grind_path_pvar::kBlock;
    };
    // The word column is what the first marker must read afterwards: 0 when the carrier itself was
    // reset, 77 when only its attached mobys were placed.
    const Case cases[] = {
        {"the grind-path class", kGrindPathClass, 3, 1, 0, 3},
        {"another class: only its attachments", 1380, 3, 6, 77, 3},
        {"a count held to 16", kGrindPathClass, 40, 1, 0, 16, 1024},
        {"a negative count places none", kGrindPathClass, -2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        GrindRig r(c.class_id, c.count, c.block);
        // Clears whatever positions the arena gave the rows, so that placed() counts the work of
        // the reset alone.
        for (uint64_t k = 2; k < r.ctx.table.size(); ++k) r.moby(k).position = {};
        grind_path_reset(r.ctx, 1);
        EXPECT_EQ(r.moby(1).state, c.state) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, grind_path_pvar::kWordA), c.word) << c.what;
        // The second marker shares the expectation of the first: both are cleared or both are
        // kept.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, grind_path_pvar::kWordB), c.word == 0 ? 0u : 88u) << c.what;
        EXPECT_EQ(r.placed(), c.placed) << c.what;
    }
    GrindRig r(kGrindPathClass, 2);
    for (uint64_t k = 2; k < r.ctx.table.size(); ++k) r.moby(k).position = {};
    grind_path_reset(r.ctx, 1);
    EXPECT_EQ(r.moby(3).position.x.to_host(), 11.0f) << "entry 1 at (1, 2, 0.5) from the carrier";
    EXPECT_EQ(r.moby(3).position.y.to_host(), 22.0f);
    EXPECT_EQ(r.moby(3).position.z.to_host(), 1.5f);

    GrindRig shorter(kGrindPathClass, 3);
    // Cut by one byte after the rig has filled it, so the three entries the count names are still
    // whole. The length check still turns the block down, and neither the carrier nor its attached
    // mobys change.
    shorter.moby(1).pvars.resize(grind_path_pvar::kBlock - 1);
    for (uint64_t k = 2; k < shorter.ctx.table.size(); ++k) shorter.moby(k).position = {};
    grind_path_reset(shorter.ctx, 1);
    EXPECT_EQ(shorter.moby(1).state, 6) << "a block under 848 bytes";
    EXPECT_EQ(shorter.placed(), 0u);
}

}  // namespace
}  // namespace qz::game
