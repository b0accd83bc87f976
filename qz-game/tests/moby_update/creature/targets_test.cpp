// Target finding: the hero unless unavailable or outside the creature's
// area, a nearer decoy within range, and the pack creatures' engagement.
#include "qz-game/src/moby_update/creature/region/targets.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/services/animation.hpp"

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/points.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::point_at;

using test::kMe;

// The hero stands about 283 away from the creature, far beyond the ranges used, and the spare rows
// are parked out of reach. His position, head point and look point have different heights (2, 3
// and 2.5), so a pick that mixes them up is noticed.
struct TargetsRig : test::CreatureRig {
    TargetsRig() : CreatureRig(6) {
        moby(kMe).position = point_at(100, 100);
        moby(0).position = point_at(300, 300, 2);
        ctx.hero.position = point_at(300, 300, 2);
        ctx.hero.head_point = point_at(300, 300, 3);
        ctx.hero.look_point = point_at(300, 300, 2.5f);
        for (uint64_t r = 2; r <= 6; ++r) moby(r).position = point_at(900, 900);
    }
    // The signal is kept in scene_state, and it matters only for class 270.
    void decoy(uint64_t row, uint16_t cls, uint8_t state, Ps2Vec p, uint8_t signal = 0) {
        moby(row).class_id = cls;
        moby(row).state = state;
        moby(row).position = p;
        moby(row).scene_state = signal;
    }
    // A cuboid of half size 10 around (x, y, 0) as matrix number n.
    void volume(size_t n, float x, float y) {
        // The level record is shared, so the shapes and then the record are copied, changed and
        // put in place as new objects. Starting from the old shapes keeps the volumes added by
        // earlier calls.
        const auto& old = game().shared_level_record->shapes;
        auto shapes = std::make_shared<formats::LevelShapes>(old ? *old : formats::LevelShapes{});
        formats::ShapeRecord r{};
        const auto put = [&r](size_t a, float v) {
            const uint32_t b = f(v).bits;
            for (size_t i = 0; i < 4; ++i) r.bytes[a + i] = static_cast<uint8_t>(b >> (8 * i));
        };
        // The centre goes to offsets 48 and 52. The values at 64, 84 and 104 are the diagonal of
        // the matrix that takes a point into the cuboid's own space, so they hold the reciprocal
        // of the half size: 0.1 for 10.
        put(48, x), put(52, y), put(64, 0.1f), put(84, 0.1f), put(104, 0.1f);
        if (shapes->cuboids.size() <= n) shapes->cuboids.resize(n + 1);
        shapes->cuboids[n] = r;
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        record->shapes = shapes;
        game().shared_level_record = record;
    }
    // Region n: the rectangle x0..x1, y0..y1 as a closed path of the level.
    void region(size_t n, float x0, float y0, float x1, float y1) {
        // Any region numbers skipped by the resize get empty paths. The corners must go round the
        // rectangle in order, or the closed path would cross itself.
        auto& paths = game().path_table;
        if (paths.size() <= n) paths.resize(n + 1);
        paths[n] = {point_at(x0, y0), point_at(x1, y0), point_at(x1, y1), point_at(x0, y1)};
    }
    // The index starts at 99 so that a failed search can be told from a pick of row 0, the hero:
    // without a target the index is left as it was.
    TargetPick find(float range, std::vector<int32_t> volumes = {}, uint32_t flag = 0, int32_t region = 0) {
        TargetPick p;
        p.index = 99;
        creature_find_target(p, ctx, kMe, range, volumes, flag, region);
        return p;
    }
};

TEST(CreatureFindTarget, TheHeroUnlessUnavailableOrOutside) {
    struct Case {
        const char* what;
        uint32_t state, kind;
        std::vector<int32_t> volumes;
        uint32_t flag;
        bool hero_in_region;
        uint32_t mode;
    };
    // Standing inside a listed volume rules the hero out, and entries of -1 are skipped. The
    // region is tested only when the list is empty and the flag has bit 0 set without bit 1. Even
    // a list of nothing but -1 turns the region test off, as the last case shows with the hero
    // outside region 4.
    const Case cases[] = {
        {"the hero however far", 0, 0, {}, 0, false, target_mode::kHero},
        {"state 114", 114, 0, {}, 0, false, target_mode::kNone},
        {"state kind 24", 0, 24, {}, 0, false, target_mode::kNone},
        {"region flag 1, hero outside", 0, 0, {}, 1, false, target_mode::kNone},
        {"region flag 1, hero inside", 0, 0, {}, 1, true, target_mode::kHero},
        {"region flag 3 allows", 0, 0, {}, 3, false, target_mode::kHero},
        {"a volume switches the region test off", 0, 0, {0}, 1, false, target_mode::kHero},
        {"inside a volume", 0, 0, {-1, 1}, 1, true, target_mode::kNone},
        {"only -1 entries test nothing", 0, 0, {-1, -1}, 1, false, target_mode::kHero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetsRig rig;
        rig.ctx.hero.state = c.state;
        rig.ctx.hero.state_kind = c.kind;
        rig.volume(0, 500, 500);
        rig.volume(1, 300, 300);
        // Without this call region 4 has no path, and the hero counts as outside it.
        if (c.hero_in_region) rig.region(4, 290, 290, 310, 310);
        const TargetPick p = rig.find(10, c.volumes, c.flag, 4);
        EXPECT_EQ(p.mode, c.mode);
        if (c.mode == target_mode::kHero) {
            EXPECT_EQ(p.found, 1u);
            EXPECT_EQ(p.index, 0u);
            EXPECT_EQ(p.position, point_at(300, 300, 2));
            EXPECT_EQ(p.aim_point, point_at(300, 300, 3));
            EXPECT_EQ(p.aim_point_alt, point_at(300, 300, 2.5f));
        } else {
            EXPECT_EQ(p, (TargetPick{0, 99, {}, {}, {}, {}, target_mode::kNone}));
        }
    }
}

TEST(CreatureFindTarget, DecoysInRange) {
    struct Case {
        const char* what;
        std::vector<std::tuple<uint64_t, uint16_t, uint8_t, float, uint8_t>> decoys;  // row, class, state, x, signal
        float range;
        uint64_t index;
        uint32_t mode;
    };
    // The creature is at x 100, so a decoy at 105 is 5 away. The range is exclusive, and a later
    // decoy must be strictly nearer to replace an earlier one: 105 and 95 tie and row 2 stays,
    // while 97 wins. Class 270 needs a signal and a state below 253, and has to beat the distance
    // already found: 1 beats 4, 6 does not. State 255 marks the free slot that hides row 3 from
    // the scan.
    const Case cases[] = {
        {"class 1900 in state 3 at 5", {{2, 1900, 3, 105, 0}}, 10, 2, target_mode::kMoby},
        {"class 203 in state 3", {{2, 203, 3, 105, 0}}, 10, 2, target_mode::kMoby},
        {"state 4 does not count", {{2, 203, 4, 105, 0}}, 10, 0, target_mode::kHero},
        {"exactly at the range", {{2, 1900, 3, 110, 0}}, 10, 0, target_mode::kHero},
        {"a tie goes to the earlier slot", {{2, 1900, 3, 105, 0}, {3, 1900, 3, 95, 0}}, 10, 2, target_mode::kMoby},
        {"a nearer later one wins", {{2, 1900, 3, 105, 0}, {3, 1900, 3, 97, 0}}, 10, 3, target_mode::kMoby},
        {"class 270 needs its signal", {{2, 270, 0, 103, 0}}, 10, 0, target_mode::kHero},
        {"class 270 with a signal", {{2, 270, 252, 103, 1}}, 10, 2, target_mode::kMoby},
        {"class 270 in state 253", {{2, 270, 253, 103, 1}}, 10, 0, target_mode::kHero},
        {"class 270 is searched after the others, within their distance",
         {{2, 270, 0, 101, 1}, {3, 1900, 3, 104, 0}}, 10, 2, target_mode::kMoby},
        {"class 270 farther than the chosen one", {{2, 270, 0, 106, 1}, {3, 1900, 3, 104, 0}}, 10, 3,
         target_mode::kMoby},
        {"the scan ends at the first free slot", {{2, 0, 255, 900, 0}, {3, 1900, 3, 104, 0}}, 10, 0,
         target_mode::kHero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetsRig rig;
        for (const auto& [row, cls, state, x, signal] : c.decoys) rig.decoy(row, cls, state, point_at(x, 100, 1), signal);
        const TargetPick p = rig.find(c.range);
        EXPECT_EQ(p.mode, c.mode);
        EXPECT_EQ(p.index, c.index);
        if (c.mode == target_mode::kMoby) {
            EXPECT_EQ(p.position, rig.moby(c.index).position);
            // The decoys stand at z 1, so the aim point lies 0.6 above them. Unlike the hero, a
            // decoy has one aim point that serves for both fields.
            EXPECT_EQ(p.aim_point, (Ps2Vec{p.position.x, p.position.y, f(1.6f), p.position.w}));
            EXPECT_EQ(p.aim_point_alt, p.aim_point);
        }
    }
}

TEST(CreatureFindTarget, DecoysAndTheCreaturesArea) {
    TargetsRig rig;
    // State 114 takes the hero out of the choice, so each result below depends on the decoy alone.
    rig.ctx.hero.state = 114;
    rig.decoy(2, 1900, 3, point_at(105, 100));
    rig.volume(0, 105, 100);
    EXPECT_EQ(rig.find(10, {0}).mode, target_mode::kNone);   // inside the volume
    EXPECT_EQ(rig.find(10, {-1}).mode, target_mode::kMoby);  // nothing tested
    // Region 4 has no path yet, so the decoy counts as outside it. Once the rectangle around (105,
    // 100) is added, the same search accepts the decoy.
    EXPECT_EQ(rig.find(10, {}, 1, 4).mode, target_mode::kNone);  // outside region 4
    EXPECT_EQ(rig.find(10, {}, 2, 4).mode, target_mode::kMoby);  // bit 0 clear
    rig.region(4, 100, 90, 110, 110);
    EXPECT_EQ(rig.find(10, {}, 1, 4).mode, target_mode::kMoby);
}

// Four members of class 340, parked far off until a test moves them, with the hero at (50, 50).
// The float at pvar 320 is the engage distance that the pack search uses.
struct Pack : test::CreatureRig {
    Pack() : CreatureRig(4) {
        animated(340);
        ctx.hero.position = point_at(50, 50);
        moby(0).position = point_at(50, 50);
        for (uint64_t r = 1; r <= 4; ++r) {
            moby(r).class_id = 340;
            moby(r).activation_distance = 255;
            moby(r).position = point_at(800, 800);
            moby(r).pvars.resize(400);
            pvar_write_f32(ctx.table, r, 320, f(4.0f));
        }
    }
};

TEST(PackNearestToTarget, StrictlyNearestAndNotCrowded) {
    Pack pack;
    // Members 1 and 2 are both exactly 3 from the hero, and a tie beats neither of them. They also
    // stand sqrt(18), about 4.24, apart, which is more than the crowding limit of 3.
    pack.moby(1).position = point_at(53, 50);
    pack.moby(2).position = point_at(50, 47);  // as near, 4.2 apart
    EXPECT_TRUE(pack_nearest_to_target(pack.ctx, 1));
    EXPECT_TRUE(pack_nearest_to_target(pack.ctx, 2));
    // Member 2 is now 1 from the hero, so member 1 loses on distance. Member 2 is nearest but
    // fails as well, because its neighbour is only 2 away.
    pack.moby(2).position = point_at(51, 50);  // nearer
    EXPECT_FALSE(pack_nearest_to_target(pack.ctx, 1));
    EXPECT_FALSE(pack_nearest_to_target(pack.ctx, 2));  // within 3 of each other
    pack.moby(2).position = point_at(50, 45);
    pack.moby(2).class_id = 341;  // another class never counts
    // Member 3 would defeat member 1 on both counts, being about 2.24 from the hero and 1.41 from
    // member 1. The flag is what keeps it from being considered.
    pack.moby(3).position = point_at(52, 51);
    pack.moby(3).flags = moby_flag::kNoUpdate;  // not in the update order
    EXPECT_TRUE(pack_nearest_to_target(pack.ctx, 1));
}

// A decoy 6 away is beyond the engage distance 4 and within twice it: only an
// alerted or engaged creature takes it over the hero. The other member is
// nearer the hero and farther from the decoy.
TEST(PackNearestToTarget, AlertedOrEngagedLooksTwiceAsFar) {
    struct Case {
        const char* what;
        int32_t alerted;
        int16_t engaged;
        bool nearest;
    };
    // With range 4 the target is the hero, and member 1 at distance 10 loses to member 2 at 2.
    // With range 8 it is the decoy, and member 1 at 6 beats member 2 at 14. Any nonzero value
    // counts for either field, so an engaged value of -1 doubles the range too.
    for (const Case& c : {Case{"neither", 0, 0, false}, Case{"alerted", 1, 0, true}, Case{"engaged", 0, 1, true},
                          Case{"both", 5, -1, true}}) {
        Pack pack;
        pack.moby(1).position = point_at(60, 50);
        pack.moby(2).position = point_at(52, 50);
        pack.moby(3).class_id = 203;
        pack.moby(3).state = 3;
        pack.moby(3).position = point_at(66, 50);
        pvar_write_u32(pack.ctx.table, 1, 56, uint32_t(c.alerted));
        pvar_write_u16(pack.ctx.table, 1, 310, uint16_t(c.engaged));
        EXPECT_EQ(pack_nearest_to_target(pack.ctx, 1), c.nearest) << c.what;
    }
}

TEST(CreatureEngageTarget, AlertAttackAndChase) {
    struct Case {
        const char* what;
        float distance;
        int32_t alerted;
        int16_t engaged;
        bool played_before;
        uint16_t timer;
        uint8_t state;
        uint8_t sequence;  // the target sequence afterwards (255: none started)
        uint16_t timer_after;
    };
    // The engage distance is 4, or 8 once alerted or engaged, and the limit itself is outside. The
    // first contact only plays the alert, sequence 6, and sets the timer to 60. After that, less
    // than 2 means an attack (state 7, sequence 7) if the timer is 0, and waiting otherwise; from
    // 2 up to the limit it is a chase in state 3 with sequence 1.
    const Case cases[] = {
        {"too far", 4.5f, 0, 0, false, 0, 0, 255, 0},
        {"engaged doubles the distance: alert first", 7.0f, 0, 1, false, 0, 0, 6, 60},
        {"alerted doubles it as well", 7.9f, 1, 0, true, 0, 3, 1, 0},
        {"alerted, beyond twice", 8.0f, 1, 0, true, 0, 0, 255, 0},
        {"near, the timer run out: attack", 1.5f, 0, 0, true, 0, 7, 7, 60},
        {"near, the timer running: wait", 1.5f, 0, 0, true, 5, 0, 255, 5},
        {"within range: chase", 3.0f, 0, 0, true, 0, 3, 1, 0},
        {"at exactly 2: still a chase", 2.0f, 0, 0, true, 0, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pack pack;
        pack.moby(1).position = point_at(50 + c.distance, 50);
        pack.moby(1).anim.target_sequence = 255;
        pvar_write_u32(pack.ctx.table, 1, 56, static_cast<uint32_t>(c.alerted));
        pvar_write_u16(pack.ctx.table, 1, 310, static_cast<uint16_t>(c.engaged));
        // This is region -1, which is not a valid one, so no region can hold the creature back
        // here.
        pvar_write_u32(pack.ctx.table, 1, 312, 0xFFFFFFFF);
        pvar_write_u16(pack.ctx.table, 1, 334, c.played_before ? 1 : 0);
        pvar_write_u16(pack.ctx.table, 1, 326, c.timer);
        // The 9 here and the 5 in byte 332 are markers: an attack must reset the float at 304 to
        // zero, a chase must clear byte 332, and each must leave the other's field alone.
        pvar_write_f32(pack.ctx.table, 1, 304, f(9.0f));
        pack.moby(1).pvars[332] = 5;
        TargetPick t;
        // The hero is the only candidate, and the creature was placed exactly c.distance from him,
        // so the pick and the distance passed on agree.
        creature_find_target(t, pack.ctx, 1, 4.0f, {}, 0, 0);
        creature_engage_target(pack.ctx, 1, t, c.distance, 1);
        EXPECT_EQ(pack.moby(1).state, c.state);
        EXPECT_EQ(pack.moby(1).anim.target_sequence, c.sequence);
        // A second pack plays the expected sequence directly and the whole animation record is
        // compared, which also covers the start frame and the blend and not just the sequence
        // number.
        if (c.sequence != 255) {
            // Each started sequence from its first frame, blended over 10.
            Pack fresh;
            fresh.moby(1).anim.target_sequence = 255;
            ASSERT_TRUE(moby_play_anim(fresh.ctx, 1, c.sequence, 0, 10));
            EXPECT_EQ(pack.moby(1).anim, fresh.moby(1).anim);
        }
        EXPECT_EQ(pvar_read_u16(pack.ctx.table, 1, 326), c.timer_after);
        // The flag at 334 records that the alert has been played. The engaged creature at 7.0 sets
        // it now, and once set it stays set, even for the alerted one at 8.0 that does nothing.
        EXPECT_EQ(pvar_read_u16(pack.ctx.table, 1, 334), c.distance < 4.0f || c.played_before || c.engaged ? 1 : 0);
        EXPECT_EQ(pvar_read_word(pack.ctx.table, 1, 304), c.state == 7 ? f(0) : f(9.0f));
        EXPECT_EQ(pack.moby(1).pvars[332], c.state == 3 ? 0 : 5);
    }
}

TEST(CreatureEngageTarget, AValidRegionKeepsTheTarget) {
    Pack pack;
    // Region 0 has no points, and region 1 has a single point, which encloses nothing. Region 1
    // still counts as valid, so the hero at (50, 50) is outside it and the creature does not
    // react.
    pack.game().path_table = {{}, {point_at(0, 0)}};
    pack.moby(1).position = point_at(53, 50);
    pvar_write_u32(pack.ctx.table, 1, 312, 1);
    TargetPick t;
    creature_find_target(t, pack.ctx, 1, 4.0f, {}, 0, 0);
    creature_engage_target(pack.ctx, 1, t, 3.0f, 0);
    EXPECT_EQ(pvar_read_u16(pack.ctx.table, 1, 334), 0);  // outside region 1: nothing
    // The same pick now lies inside the square, so the creature plays its alert and the flag at
    // 334 turns to 1.
    pack.game().path_table[1] = {point_at(0, 0), point_at(100, 0), point_at(100, 100), point_at(0, 100)};
    creature_engage_target(pack.ctx, 1, t, 3.0f, 0);
    EXPECT_EQ(pvar_read_u16(pack.ctx.table, 1, 334), 1);
    // A region is valid when its number lies within the table and its path is not empty. Number 2
    // is past the end of the two entries, and a negative number must be refused before it is used
    // as an index.
    EXPECT_TRUE(region_is_valid(pack.game(), 1));
    EXPECT_FALSE(region_is_valid(pack.game(), 0));  // no points
    EXPECT_FALSE(region_is_valid(pack.game(), 2));
    EXPECT_FALSE(region_is_valid(pack.game(), -1));
}

}  // namespace
}  // namespace qz::game
