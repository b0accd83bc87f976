// Level 14's path platform and tower segment: the platform is the built-in
// path platform in variant 2 on a block grown to 224 bytes (a short block
// from the level included), hidden until the hero enters its cuboid; the
// segment sets up its creature record, answers the folded tower once and
// leaves a short block alone; and a headless run of the tower folding its
// six segments beside the platform, pinned.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/machinery.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/platform.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/small.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace pt_plat = path_platform_pvar;
namespace pt_seg = voruziz_segment_pvar;
namespace pt_tower = voruziz_tower_pvar;

// Table rows, not class numbers. The tower's six segments take rows 5 to 10, apart from the lone
// segment in row 2 that the segment tests use.
constexpr uint64_t kPlatform = 1, kSegment = 2, kPlatformTower = 3, kPlatformPad = 4, kFirstTowerSegment = 5;

Ps2Vec platform_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}

struct PlatformRig {
    test::VoruzizLevel v{12, 8};
    // Indices returned by the level's add functions; the platform's block refers to its path and
    // cuboid by them.
    int32_t wake = 0, path = 0;

    // The default of 100 bytes stands for a level block shorter than the 224 the platform needs,
    // so tests that name no size also exercise the growth.
    explicit PlatformRig(size_t block = 100) {
        path = v.add_path({{10, 10, 2}, {20, 10, 2}, {20, 20, 4}});
        wake = v.add_cuboid(12, 8, 2);
        MobyRecord& p = moby(kPlatform);
        p.class_id = kVoruzizPlatformClass;
        p.state = 0;
        p.spawn_id = 61;
        p.pvars.assign(block, 0);
        p.position = platform_point(10, 10, 2);
        test::put_i32(p, pt_plat::kPath, path);
        test::put_f32(p, pt_plat::kTravel, 2.0f);
        test::put_i32(p, pt_plat::kActivation, -1);
        test::put_i32(p, pt_plat::kWake, wake);
        // The level's block: words past its end are not there.
        p.pvars.resize(block);
        // The hero starts outside the cuboid; otherwise the platform would wake on its first tick.
        v.put_hero(0, 0, 0);
    }
    MobyRecord& moby(uint64_t row) { return v.moby(row); }
    // Shown means that bits 0x40 and 0x01 are both clear; either one set counts as hidden.
    bool shown() { return (moby(kPlatform).flags & 0x41) == 0; }
};

TEST(VoruzizPlatformUnits, AreTheBuiltRoutinesOfTheirRows) {
    const std::pair<std::string_view, UnitRoutine> rows[] = {{"U487 903", &voruziz_platform_update},
                                                             {"U456", &voruziz_tower_segment_update}};
    for (const auto& [name, routine] : rows) {
        // The routine table runs parallel to kUnitRows, so a row's position there is also the
        // index of its routine. The assertion comes first because the end iterator would give an
        // index past the table.
        const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [&](const auto& r) { return r.name == name; });
        ASSERT_NE(it, kUnitRows.end());
        EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], routine) << name;
    }
}

// A short block from the level works: grown to 224 bytes, the platform runs
// as the built-in one does in variant 2 on that block, tick for tick.
TEST(VoruzizPlatform, RunsTheBuiltInPlatformInVariantTwoOnAGrownBlock) {
    // Two sizes below 224, the exact size, and a larger one that must keep its length and not be
    // cut down.
    for (const size_t block : {size_t{100}, size_t{207}, size_t{224}, size_t{300}}) {
        PlatformRig unit(block), plain(block);
        // The reference block is widened with zeros before the run because the built-in routine is
        // given its full block here. The unit has to grow its own with zeros too, or the records
        // would differ from the first tick.
        plain.moby(kPlatform).pvars.resize(std::max<size_t>(block, 224), 0);
        for (int t = 0; t < 240; ++t) {
            // Both heroes move on the same tick, so the two runs receive the same input
            // throughout.
            if (t == 30) {
                unit.v.put_hero(12, 8, 2);
                plain.v.put_hero(12, 8, 2);
            }
            ServicesContext a = unit.v.context();
            voruziz_platform_update(a, kPlatform);
            ServicesContext b = plain.v.context();
            path_platform_update(b, kPlatform, 2);
            ASSERT_EQ(unit.moby(kPlatform), plain.moby(kPlatform)) << block << " tick " << t;
            // The level's seed must agree as well, which catches a differing use of random numbers
            // that has not yet shown in the record.
            ASSERT_EQ(unit.v.level.seed, plain.v.level.seed);
        }
        // Woken near the path's first point, it has come most of the way
        // there from its last, eased.
        EXPECT_LT(unit.moby(kPlatform).position.x.to_host(), 11.5f) << block;
        EXPECT_LT(unit.moby(kPlatform).position.y.to_host(), 11.5f) << block;
        EXPECT_EQ(unit.moby(kPlatform).pvars.size(), std::max<size_t>(block, 224));
    }
}

// Twenty ticks with the hero outside must leave it hidden. The very update that finds the hero
// inside shows it and replaces the cuboid index with -1.
TEST(VoruzizPlatform, StaysHiddenUntilTheHeroEntersItsCuboid) {
    PlatformRig rig;
    for (int t = 0; t < 20; ++t) {
        ServicesContext ctx = rig.v.context();
        voruziz_platform_update(ctx, kPlatform);
        ASSERT_FALSE(rig.shown()) << t;
    }
    rig.v.put_hero(12, 8, 2);
    ServicesContext ctx = rig.v.context();
    voruziz_platform_update(ctx, kPlatform);
    EXPECT_TRUE(rig.shown());
    EXPECT_EQ(test::i32_of(rig.moby(kPlatform), pt_plat::kWake), -1);
}

TEST(VoruzizTowerSegment, SetsUpItsRecordAndAnswersTheFoldedTowerOnce) {
    struct Case {
        size_t block;
        uint8_t state;
        uint8_t state_after;
        uint8_t kind;      // byte 40 after
        uint16_t folded;   // u16 62 after
    };
    // Bytes start as 0xAA, so 0xAA and 0xAAAA in the table mean "not written". State 0 sets up and
    // goes to 1, state 2 answers with 5 and goes to 3, while 1 and 3 change nothing. The u16 at 62
    // ends at byte 63, so 64 is the smallest block that works.
    const Case cases[] = {
        {128, 0, 1, 4, 0}, {64, 0, 1, 4, 0},   {128, 2, 3, 0xAA, 5}, {128, 1, 1, 0xAA, 0xAAAA},
        {128, 3, 3, 0xAA, 0xAAAA}, {63, 0, 0, 0, 0}, {63, 2, 2, 0, 0}, {0, 2, 2, 0, 0},
    };
    for (const Case& c : cases) {
        PlatformRig rig;
        MobyRecord& m = rig.moby(kSegment);
        m.class_id = kVoruzizTowerSegmentClass;
        m.state = c.state;
        m.pvars.assign(c.block, 0xAA);
        const std::vector<uint8_t> before = m.pvars;
        ServicesContext ctx = rig.v.context();
        voruziz_tower_segment_update(ctx, kSegment);
        EXPECT_EQ(m.state, c.state_after) << c.block << "/" << int(c.state);
        EXPECT_EQ(m.pvars.size(), c.block) << "never grown";
        // Below 64 bytes the block must come back byte for byte, and the kind and folded columns
        // of the case are not looked at.
        if (c.block < 64) {
            EXPECT_EQ(m.pvars, before) << c.block;
            continue;
        }
        EXPECT_EQ(m.pvars[pt_seg::kKind], c.kind);
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, kSegment, pt_seg::kFolded), c.folded);
        // Setup also clears the health and one more word, both of which held the 0xAA filler
        // before.
        if (c.state == 0) {
            EXPECT_EQ(pvar_read_u32(rig.v.level.table, kSegment, pt_seg::kHealth), 0u);
            EXPECT_EQ(pvar_read_u16(rig.v.level.table, kSegment, pt_seg::kWord), 0u);
        }
    }
}

TEST(VoruzizTowerSegment, KeepsItsWordAtZeroWhileNeverSetToTwo) {
    PlatformRig rig;
    MobyRecord& m = rig.moby(kSegment);
    m.class_id = kVoruzizTowerSegmentClass;
    m.state = 0;
    m.pvars.assign(128, 0x55);
    // The first tick sets the word to 0 and the state to 1. The remaining ticks show that a
    // segment does not leave state 1 by itself; something else has to put it in state 2.
    for (int t = 0; t < 600; ++t) {
        ServicesContext ctx = rig.v.context();
        voruziz_tower_segment_update(ctx, kSegment);
        ASSERT_EQ(pvar_read_u16(rig.v.level.table, kSegment, pt_seg::kFolded), 0u) << t;
        ASSERT_EQ(m.state, 1);
    }
}

// ---- Headless ----------------------------------------------------------------------------

// The pad pressed at tick 20 folds the tower, whose six segments answer as
// it ends (tick 20 + 6 x 15 + 120); the platform wakes when the hero walks
// into its cuboid near the path's first point at tick 250 and travels there.
struct PlatformRun {
    PlatformRig rig;
    PlatformRun() {
        MobyRecord& tower = rig.moby(kPlatformTower);
        tower.class_id = kVoruzizTowerClass;
        tower.state = 0;
        tower.spawn_id = 62;
        tower.pvars.assign(pt_tower::kBlock, 0);
        tower.position = platform_point(40, 40, 0);
        // Elements 0, 5, 10 and 15 are the diagonal, so the tower starts with an identity matrix.
        for (size_t k : {0, 5, 10, 15}) tower.matrix[k] = Ps2Float::from_host(1.0f);
        // The trigger holds the pad's row number as it is, with no offset.
        test::put_i32(tower, pt_tower::kTrigger, int32_t(kPlatformPad));
        for (uint64_t k = 1; k <= 6; ++k) {
            const uint64_t r = kFirstTowerSegment + k - 1;
            MobyRecord& s = rig.moby(r);
            s.class_id = kVoruzizTowerSegmentClass;
            s.state = 0;
            s.spawn_id = int16_t(70 + k);
            s.pvars.assign(128, 0);
            // k counts from 1, so the links fill the words at +4 to +24 and the word at +0 stays
            // zero.
            test::put_i32(tower, pt_tower::kLevelSegments + 4 * k, int32_t(r));
        }
        MobyRecord& pad = rig.moby(kPlatformPad);
        pad.class_id = kVoruzizPadClass;
        pad.state = 0;
        pad.spawn_id = 63;
        pad.pvars.assign(16, 0);
        test::put_i32(pad, 0, -1);
        pad.position = platform_point(45, 45, 0);
    }
    void tick(uint64_t t) {
        // The hero is placed before the updates run, so the pad sees the change within the same
        // tick. The move at 250 comes after the fold, which ends at 20 + 90 + 120 = 230.
        if (t == 20) rig.v.stand_on(kPlatformPad);
        if (t == 250) rig.v.put_hero(12, 8, 2);
        ServicesContext ctx = rig.v.context();
        // The pad runs first, then the tower it triggers, then the segments the tower names, then
        // the platform. The pinned digests hold for this order, so moving a call may change them.
        voruziz_small_pad_update(ctx, kPlatformPad);
        voruziz_tower_update(ctx, kPlatformTower);
        for (uint64_t k = 0; k < 6; ++k) voruziz_tower_segment_update(ctx, kFirstTowerSegment + k);
        voruziz_platform_update(ctx, kPlatform);
    }
};

// Digests the whole level state, so a change in another moby shows up here as well as one in the
// platform.
void platform_digest(Digest& d, const std::unique_ptr<PlatformRun>& r) { test::digest_fields(d, r->rig.v.level); }

// Found by name and made for a run of 400 ticks, so the name and length must agree with the test
// below. A deliberate change to the rig or to one of the four routines calls for new values.
const test::GoldenDigests kPlatformGoldens[] = {
    {"VoruzizPlatform", 400, 0x2c4f65870b2122d4,
     {0x5e0c42020c97348c, 0xb867453c8a7b504e, 0x014a31c6cc3b0a1c, 0xe9ec2ef3173ddcf0, 0x996fc150d402aaae,
      0x0f64cf6e8e0d5df3, 0x3fbbf33964257b89, 0xbc1145e3470d0440}},
};

TEST(VoruzizPlatformHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PlatformRun>(); };
    const auto tick = [](std::unique_ptr<PlatformRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, platform_digest, 400);
    // Two fresh runs are compared before the pinned values are, which separates a run that does
    // not repeat from one that repeats but has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, platform_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kPlatformGoldens, "VoruzizPlatform", digests));
    // A third run is stepped by hand, since the digests cannot say which state a moby was in.
    auto run = build();
    for (uint64_t t = 0; t < 400; ++t) {
        tick(run, t);
        // The segments answer on the tick after the tower ends its swing.
        const bool folded = run->rig.moby(kPlatformTower).state == 4;
        // Until the tower reaches state 4 the first segment must wait in state 1, so an answer
        // given too early fails at the tick where it happens.
        if (!folded) {
            ASSERT_EQ(run->rig.moby(kFirstTowerSegment).state, 1) << t;
        }
    }
    EXPECT_EQ(run->rig.moby(kPlatformTower).state, 4);
    for (uint64_t k = 0; k < 6; ++k) {
        // State 3 with the word at 5 is the answered state, which a segment reaches by way of
        // state 2. It must hold for all six, so a wrong link in the tower's block would show here.
        EXPECT_EQ(run->rig.moby(kFirstTowerSegment + k).state, 3) << k;
        EXPECT_EQ(pvar_read_u16(run->rig.v.level.table, kFirstTowerSegment + k, pt_seg::kFolded), 5u) << k;
    }
    EXPECT_TRUE(run->rig.shown());
}

}  // namespace
}  // namespace qz::game
