// The rerer gunner: the short block, its set-up (the group's mirror toggle
// and approach angles), the removal tests, the hits it ignores and the ones
// that knock it back or kill it, thinning held while on guard, the alert on
// an empty patrol path, the stuck gunner's aim, the registry row and a
// headless run of a squad.
#include "qz-game/src/moby_update/classes/units/rerer/gunner.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rgun_p = rerer_gunner_pvar;
namespace rgun_s = rerer_gunner_state;
namespace rgun_h = creature_host;

// Steps the gunner's update one tick at a time in a small arena and checks the state, pvars, flags
// and queued hits it leaves. A typical case places a gunner in the set-up state, spends one step
// on bringing it to guard, changes one input and steps again. RererGunnerRig holds the world these
// cases share in form but not in data, since a new one is built for each table row.
// RererGunnerSquad extends it to three gunners and a moving hero over 1800 ticks, for the digests
// and for a check that the main states are reached.
constexpr uint64_t kRgA = 1, kRgB = 2, kRgC = 3, kRgShooter = 4;
// Paths 2 (a patrol of three points along y = 100) and 3 (no points).
constexpr int32_t kRgPatrol = 2, kRgEmptyPath = 3;

struct RererGunnerRig : test::UnitArena {
    RererGunnerRig() : UnitArena(5) {
        animated(kRererGunnerClass, 14, 24);
        auto& paths = game().path_table;
        auto p = [](float x, float y) { return rgun_h::point(x, y, 8, 0); };
        paths.push_back({p(100, 100), p(106, 100), p(112, 100)});
        paths.push_back({});
        // Sixteen zero bytes give four 32-bit words. The tests use offset 0 for the mirror toggle
        // and offset 4 for the next approach angle, and the expected sequences rely on both
        // starting at 0.
        game().marker_buffer.assign(16, 0);
        // About 57 from a gunner at (110, 110), well beyond the range of 12, so it stays on guard
        // until a test moves the hero or alerts it another way.
        hero_at(150, 150);
        ctx.seed = 0x51f3u;
    }
    // Rewrites the row's whole block, so a test's own pvars have to be set after this call. The -1
    // fields mean "none", because 0 would be a real offset or index.
    void gunner(uint64_t row, float x, float y) {
        MobyRecord& m = moby(row);
        m.class_id = kRererGunnerClass;
        m.state = rgun_s::kSetup;
        m.pvars.assign(rgun_p::kSize, 0);
        place(row, x, y, 8);
        set_i(row, rgun_p::kMirrorWord, -1);
        set_i(row, rgun_p::kAngleWord, -1);
        set_i(row, rgun_p::kPath, -1);
        set_i(row, rgun_p::kAlertCuboid, -1);
        set_i(row, rgun_p::kRegion, -1);
        set_i(row, rgun_p::kActiveCuboid, -1);
        set_i(row, rgun_p::kRemoveCuboid, -1);
        for (uint64_t i = 0; i < 4; ++i) set_i(row, rgun_p::kThinGroups + 4 * i, -1);
        rgun_h::set_pvar_f32(ctx.table, row, rgun_p::kRange, 12.0f);
        // Given in degrees; set-up turns it into radians. A zero here asks set-up to choose the
        // angle instead, from the group's word or by a draw, which is why some tests clear it.
        rgun_h::set_pvar_f32(ctx.table, row, rgun_p::kApproach, 25.0f);
    }
    void set_i(uint64_t row, uint64_t at, int32_t v) {
        pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
    }
    float f(uint64_t row, uint64_t at) { return rgun_h::pvar_f32(ctx.table, row, at); }
    uint8_t state(uint64_t row) { return moby(row).state; }
    // The update can remove the gunner, so the animation is advanced only if it is still there
    // afterwards.
    void step(uint64_t row) {
        rerer_gunner_update(ctx, row);
        if (!gone(row)) moby_anim_advance(ctx, row);
    }
    // Takes a byte offset, not a word index, and it may be at most 12 in the sixteen-byte buffer.
    // The copy avoids reading bytes through an int32_t pointer.
    int32_t word(uint64_t at) {
        int32_t v = 0;
        std::memcpy(&v, &game().marker_buffer[at], 4);
        return v;
    }
    // A hit from the moby in `source`, of the class given.
    void hit_from(uint64_t row, uint16_t source_class, float strength) {
        // The hit names only a row as its source, so the class the gunner tests has to be put in
        // the shooter's record. Submitting just queues the hit in the damage table; the gunner
        // reacts at its next step.
        moby(kRgShooter).class_id = source_class;
        moby(kRgShooter).state = 1;
        HitTemplate h;
        h.source_kind = 1;
        h.source = kRgShooter;
        h.hit_kind = 0x10000;
        h.strength = rgun_h::w(strength);
        h.direction_present = 1;
        h.direction = rgun_h::point(1, 0, 1, 0);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
};

TEST(RererGunner, AShortBlockIsLeftAloneAndAFullOneIsSetUpOnGuard) {
    // One byte under the full block and exactly the full block, to pin the boundary.
    for (const size_t size : {rgun_p::kSize - 1, rgun_p::kSize}) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        r.moby(kRgA).pvars.resize(size);
        // Raised 1 above the floor, so that the two outcomes differ: the short block leaves it at
        // 9 and set-up brings it down to 8.
        r.moby(kRgA).position.z = rgun_h::w(9.0f);
        r.step(kRgA);
        if (size < rgun_p::kSize) {
            EXPECT_EQ(r.state(kRgA), rgun_s::kSetup);
            EXPECT_EQ(rgun_h::f(r.moby(kRgA).position.z), 9.0f);
            continue;
        }
        EXPECT_EQ(r.state(kRgA), rgun_s::kGuard);
        // The block held 0 here before the step, so the 2 comes from set-up.
        EXPECT_EQ(r.f(kRgA, rgun_p::kHealth), 2.0f);
        EXPECT_EQ(r.f(kRgA, rgun_p::kBaseRange), 12.0f);
        EXPECT_EQ(rgun_h::f(r.moby(kRgA).position.z), 8.0f) << "dropped onto the floor";
        // 25 degrees come out as about 0.436 radians.
        EXPECT_FLOAT_EQ(r.f(kRgA, rgun_p::kApproach), 25.0f * 3.14159265f / 180.0f);
        EXPECT_EQ(rgun_h::pvar_vec(r.ctx.table, kRgA, rgun_p::kWalkPoint)[0], 110.0f);
    }
}

TEST(RererGunner, AGroupTogglesTheMirrorAndSpreadsTheApproachAngles) {
    RererGunnerRig r;
    for (uint64_t row : {kRgA, kRgB, kRgC}) {
        r.gunner(row, 100.0f + 4.0f * static_cast<float>(row), 110);
        // Both words are offsets into the marker buffer shared by the three gunners; the state
        // passed from one to the next lives there and not in their own blocks.
        r.set_i(row, rgun_p::kMirrorWord, 0);
        r.set_i(row, rgun_p::kAngleWord, 4);
        // Clears the 25 degrees that gunner() wrote, since an angle already given would be kept
        // and the group's word not used.
        rgun_h::set_pvar_f32(r.ctx.table, row, rgun_p::kApproach, 0.0f);
    }
    r.group(6, {kRgA, kRgB, kRgC});
    const uint32_t seed = r.ctx.seed;
    // The row order decides the result. The angle word goes 0, 20, -20 and back to 0, each gunner
    // taking the value it finds and leaving the next one. The mirror word flips in the same way,
    // so the second gunner alone is mirrored.
    for (uint64_t row : {kRgA, kRgB, kRgC}) r.step(row);
    EXPECT_EQ(r.ctx.seed, seed) << "grouped gunners draw nothing";
    auto mirrored = [&](uint64_t row) { return (r.moby(row).flags & moby_flag::kMirrorMiddleRow) != 0; };
    EXPECT_FALSE(mirrored(kRgA));
    EXPECT_TRUE(mirrored(kRgB));
    EXPECT_FALSE(mirrored(kRgC));
    const float rad = 3.14159265f / 180.0f;
    EXPECT_FLOAT_EQ(r.f(kRgA, rgun_p::kApproach), 0.0f);
    EXPECT_FLOAT_EQ(r.f(kRgB, rgun_p::kApproach), 20.0f * rad);
    EXPECT_FLOAT_EQ(r.f(kRgC, rgun_p::kApproach), -20.0f * rad);
    EXPECT_EQ(r.word(4), 0) << "the third found -20, which steps on by 20";
}

TEST(RererGunner, ALoneGunnerMirrorsByTheSeedsLowBitAndDrawsItsAngle) {
    // The two seeds differ in the low bit only: 0x10 has it clear and mirrors the gunner, 0x11 has
    // it set and does not.
    for (const uint32_t seed : {0x10u, 0x11u}) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        rgun_h::set_pvar_f32(r.ctx.table, kRgA, rgun_p::kApproach, 0.0f);
        r.ctx.seed = seed;
        r.step(kRgA);
        EXPECT_EQ((r.moby(kRgA).flags & moby_flag::kMirrorMiddleRow) != 0, (seed & 1u) == 0) << seed;
        // The angle may fall on either side, so its size is tested: 15 to 35 degrees, with 0.01 of
        // slack for the conversion to radians and back.
        const float deg = std::fabs(r.f(kRgA, rgun_p::kApproach) * 180.0f / 3.14159265f);
        EXPECT_GE(deg, 14.99f) << seed;
        EXPECT_LE(deg, 35.01f) << seed;
    }
}

TEST(RererGunner, TheRemovalTestsTakeTheGunnerAway) {
    struct Case {
        // Names the row when an expectation fails, as the lambdas below cannot be printed.
        const char* what;
        void (*arrange)(RererGunnerRig&);
        bool removed;
    };
    const Case cases[] = {
        {"nothing", [](RererGunnerRig&) {}, false},
        {"byte 46 at 2", [](RererGunnerRig& r) { pvar_write_u8(r.ctx.table, kRgA, rgun_p::kRemove, 2); }, true},
        {"hero in the removal cuboid",
         [](RererGunnerRig& r) {
             r.set_i(kRgA, rgun_p::kRemoveCuboid, test::kUnitCuboidA);
             // The rig's hero starts at (150, 150), outside the cuboid, so this move is what sets
             // the row apart from the next one.
             r.hero_at(140, 140);
         },
         true},
        {"hero outside the removal cuboid",
         [](RererGunnerRig& r) { r.set_i(kRgA, rgun_p::kRemoveCuboid, test::kUnitCuboidA); }, false},
        {"hero leaving state 103 nearby",
         [](RererGunnerRig& r) {
             pvar_write_u8(r.ctx.table, kRgA, rgun_p::kLeaveWithHero, 1);
             // 10 from the gunner. The far row below uses the same flag and the same hero states
             // at about 49 away, so distance alone decides between them.
             r.hero_at(120, 110);
             r.ctx.hero.state = 0;
             r.ctx.hero.prev_state = 103;
         },
         true},
        {"hero leaving state 103 far off",
         [](RererGunnerRig& r) {
             pvar_write_u8(r.ctx.table, kRgA, rgun_p::kLeaveWithHero, 1);
             r.hero_at(145, 145);
             r.ctx.hero.state = 0;
             r.ctx.hero.prev_state = 103;
         },
         false},
    };
    for (const Case& c : cases) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        // The first step completes set-up, and the condition is arranged only after it, so the
        // removal is tested on a gunner already on guard.
        r.step(kRgA);
        c.arrange(r);
        r.step(kRgA);
        EXPECT_EQ(r.gone(kRgA), c.removed) << c.what;
    }
}

TEST(RererGunner, ShotsAndOtherGunnersDoNoHarmWhileOtherHitsKnockBackOrKill) {
    struct Case {
        uint16_t source_class;
        float strength;
        uint8_t state;
        bool hurt;
    };
    // The ignored rows use a strength of 4, eight times the 0.5 that hurts in the third row, so
    // unchanged health shows that the class was refused and not that the hit was weak. 184 is the
    // class of the gunner's shots.
    for (const Case& c : {Case{184, 4.0f, rgun_s::kGuard, false}, Case{kRererGunnerClass, 4.0f, rgun_s::kGuard, false},
                          Case{77, 0.5f, rgun_s::kKnocked, true}, Case{77, 40.0f, rgun_s::kDying, true}}) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        r.step(kRgA);
        r.hit_from(kRgA, c.source_class, c.strength);
        r.step(kRgA);
        EXPECT_EQ(r.state(kRgA), c.state) << c.source_class << " " << c.strength;
        EXPECT_EQ(r.f(kRgA, rgun_p::kHealth) < 2.0f, c.hurt) << c.source_class;
        // 255 means no hit is waiting. An ignored hit has to be taken off as well, or it would
        // still be there at the next tick.
        EXPECT_EQ(r.moby(kRgA).damage_slot, 255);
        if (c.state == rgun_s::kDying) {
            EXPECT_EQ(r.moby(kRgA).flags & moby_flag::kCollected, 0);
        }
        if (c.state == rgun_s::kKnocked) {
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kRgA, rgun_p::kHitTimer), 60);
        }
    }
}

TEST(RererGunner, AHitThatLeavesNoHealthAtAllIsFatal) {
    // The first rig only measures what a hit of 0.5 takes off. The second gives the gunner exactly
    // that much health, so the same hit brings it to 0 and not below, which pins the death test at
    // zero inclusive.
    float damage = 0.0f;
    {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        r.step(kRgA);
        r.hit(kRgA, 0.5f, false);
        r.step(kRgA);
        damage = 2.0f - r.f(kRgA, rgun_p::kHealth);
    }
    ASSERT_GT(damage, 0.0f);
    RererGunnerRig r;
    r.gunner(kRgA, 110, 110);
    r.step(kRgA);
    // Set beforehand, so that the last check sees the flag being cleared and not merely absent.
    r.moby(kRgA).flags = static_cast<uint16_t>(r.moby(kRgA).flags | moby_flag::kCollected);
    rgun_h::set_pvar_f32(r.ctx.table, kRgA, rgun_p::kHealth, damage);
    r.hit(kRgA, 0.5f, false);
    r.step(kRgA);
    EXPECT_EQ(r.f(kRgA, rgun_p::kHealth), 0.0f);
    EXPECT_EQ(r.state(kRgA), rgun_s::kDying);
    EXPECT_EQ(r.moby(kRgA).flags & moby_flag::kCollected, 0);
}

TEST(RererGunner, ARunnerSmashesOnlyBoxClassesAtItsHeight) {
    struct Case {
        uint16_t box_class;
        float box_z;
        bool hit;
    };
    // 500 and 540 are hit while 499 and 541 are not, so both ends of the class range are included.
    // For height, a box 0.5 above the gunner's floor at 8 is hit and one 0.8 above is not.
    for (const Case& c : {Case{500, 8.0f, true}, Case{540, 8.5f, true}, Case{541, 8.0f, false},
                          Case{499, 8.0f, false}, Case{520, 8.8f, false}}) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        pvar_write_u8(r.ctx.table, kRgA, rgun_p::kSmash, 1);
        r.step(kRgA);
        // The run is forced, facing along +x, with the box 1 ahead and the hero on the same line
        // beyond it, so the gunner has no reason to turn away from the box.
        r.moby(kRgA).state = rgun_s::kRun;
        r.moby(kRgA).rotation.z = rgun_h::w(0.0f);
        r.moby(kRgShooter).class_id = c.box_class;
        r.stand(kRgShooter, 111, 110, c.box_z);
        r.moby(kRgShooter).state = 1;
        r.hero_at(130, 110);
        r.step(kRgA);
        // The box is never stepped here, so a hit queued on it is still in its slot.
        EXPECT_EQ(r.moby(kRgShooter).damage_slot != 255, c.hit) << c.box_class << " " << c.box_z;
    }
}

TEST(RererGunner, TheStrengthMarkerScalesTheKnockBack) {
    struct Case {
        bool marked;
        float dx, dy, dz;
    };
    float plain_push = 0.0f;
    // (0.3, 0.4): a horizontal length of 0.5 with both lanes counted.
    for (const Case& c : {Case{false, 1.0f, 0.0f, 1.0f}, Case{true, 0.3f, 0.4f, 0.25f}}) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        r.step(kRgA);
        HitTemplate h;
        h.hit_kind = 0x10000;
        h.strength = rgun_h::w(0.5f);
        h.direction_present = 1;
        // The marker is a bit pattern carried in the direction's fourth lane. It goes through
        // to_host because point() takes host floats.
        h.direction = rgun_h::point(c.dx, c.dy, c.dz, c.marked ? Ps2Float::from_bits(kPlanarPushMarker).to_host() : 0.0f);
        damage_submit(r.ctx.table, r.game().damage_table, kRgA, h);
        r.step(kRgA);
        ASSERT_EQ(r.state(kRgA), rgun_s::kKnocked);
        if (!c.marked) {
            // Offset 136 holds the horizontal push and 140 the upward one; the plain hit sets the
            // full values that the marked one is scaled from.
            plain_push = r.f(kRgA, 136);
            EXPECT_NEAR(plain_push, 0.078333333f, 1e-6f);
            EXPECT_NEAR(r.f(kRgA, 140), 0.12833333f, 1e-6f);
        } else {
            // The push becomes 0.0391667, half the plain one. Counting the x lane alone would give
            // 0.0235, so this row also proves that y is used. The upward part is scaled by the z
            // lane, 0.25, on its own.
            EXPECT_NEAR(r.f(kRgA, 136), 0.078333333f * 0.5f, 1e-6f);
            EXPECT_NEAR(r.f(kRgA, 140), 0.12833333f * 0.25f, 1e-6f);
        }
    }
}

TEST(RererGunner, ThinningCountsOnlyOffGuard) {
    struct Case {
        uint8_t state;
        int32_t counted;
    };
    // The hero is out of range, so the gunner on guard stays there and its count stays at 5000;
    // the other two states step it to 5001.
    for (const Case& c : {Case{rgun_s::kGuard, 0}, Case{rgun_s::kRecover, 1}, Case{20, 1}}) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        r.step(kRgA);
        // Written after the set-up step, like the state below, so that the second step alone
        // accounts for any change in the count.
        r.set_i(kRgA, rgun_p::kThinning, 1);
        r.set_i(kRgA, rgun_p::kThinCount, 5000);
        r.moby(kRgA).state = c.state;
        r.step(kRgA);
        EXPECT_EQ(rgun_h::pvar_i32(r.ctx.table, kRgA, rgun_p::kThinCount), 5000 + c.counted) << int{c.state};
        EXPECT_EQ(r.moby(kRgA).damage_slot, 255) << "with no group counted it never hits itself";
    }
}

TEST(RererGunner, TheAlertPatrolsFromTheNearestPointOrRunsWithoutAPath) {
    struct Case {
        int32_t path;
        uint8_t state;
        int32_t point;
    };
    // From (107, 101) the patrol points lie about 7.1, 1.4 and 5.1 away, so point 1 is the
    // nearest. A path with no points and the number 9, which is past the table, both fall back to
    // running as -1 does, and leave the point at 0.
    for (const Case& c : {Case{-1, rgun_s::kRun, 0}, Case{kRgPatrol, rgun_s::kPatrol, 1}, Case{kRgEmptyPath, rgun_s::kRun, 0},
                          Case{9, rgun_s::kRun, 0}, Case{test::kUnitTerritory, rgun_s::kPatrol, 0}}) {
        RererGunnerRig r;
        r.gunner(kRgA, 107, 101);
        r.step(kRgA);
        r.set_i(kRgA, rgun_p::kPath, c.path);
        // About 5.8 from the gunner, inside its range of 12, which raises the alert.
        r.hero_at(112, 104);
        r.step(kRgA);
        EXPECT_EQ(r.state(kRgA), c.state) << c.path;
        EXPECT_EQ(rgun_h::pvar_i32(r.ctx.table, kRgA, rgun_p::kPatrolPoint), c.point) << c.path;
    }
}

TEST(RererGunner, AHeroBeyondTheRangeLeavesItOnGuardAndTheGroupByteAlertsIt) {
    struct Case {
        float hero_x;
        uint8_t group_byte;
        uint8_t state;
    };
    // At x = 130 the hero is 20 away and beyond the range of 12, so only the group byte can alert
    // the gunner. At 118 he is 8 away and the byte is not needed.
    for (const Case& c : {Case{130, 0, rgun_s::kGuard}, Case{130, 1, rgun_s::kRun}, Case{118, 0, rgun_s::kRun}}) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        r.step(kRgA);
        r.moby(kRgA).scene_state = c.group_byte;
        r.hero_at(c.hero_x, 110);
        r.step(kRgA);
        EXPECT_EQ(r.state(kRgA), c.state) << c.hero_x << " " << int{c.group_byte};
    }
}

TEST(RererGunner, AStuckRunnerAimsOnceItFacesWhateverTheDistance) {
    struct Case {
        uint8_t stuck;
        float hero_y;
        uint8_t state;
    };
    // The hero at y = 110 is dead ahead but 20 away, past the range of 12: the stuck gunner aims
    // all the same and the free one keeps running. At y = 125 he is about 37 degrees off the
    // gunner's heading, so even the stuck one does not aim yet.
    for (const Case& c : {Case{1, 110, rgun_s::kAim}, Case{0, 110, rgun_s::kRun}, Case{1, 125, rgun_s::kRun}}) {
        RererGunnerRig r;
        r.gunner(kRgA, 110, 110);
        r.step(kRgA);
        r.moby(kRgA).state = rgun_s::kRun;
        r.moby(kRgA).rotation.z = rgun_h::w(0.0f);
        pvar_write_u8(r.ctx.table, kRgA, rgun_p::kStuck, c.stuck);
        r.hero_at(130, c.hero_y);
        r.step(kRgA);
        EXPECT_EQ(r.state(kRgA), c.state) << int{c.stuck} << " " << c.hero_y;
    }
}

TEST(RererGunner, TheRegistryRowRunsTheUnit) {
    const UnitRoutine routine = test::only_row_routine("U427 294");
    ASSERT_NE(routine, nullptr);
    RererGunnerRig r;
    r.gunner(kRgA, 110, 110);
    // Called through the registry's pointer and not through step(), so the row itself is shown to
    // lead to the gunner's update.
    routine(r.ctx, kRgA);
    EXPECT_EQ(r.state(kRgA), rgun_s::kGuard);
}

// ---- A headless run --------------------------------------------------------------------------

// Three gunners, two of them a group on the patrol path, while the hero walks
// in from afar, circles them at 6 to 14 and leaves; hits at 700 (a knock-back)
// and 1300 (fatal, on the lone gunner).
struct RererGunnerSquad : RererGunnerRig {
    ParticleSystem particles;
    // The states observed after each step; a set is enough because the test asks whether a state
    // occurred, not when or how often.
    std::set<uint8_t> seen;
    RererGunnerSquad() {
        run.install(ctx, &particles);
        for (uint64_t row : {kRgA, kRgB, kRgC}) {
            gunner(row, 96.0f + 6.0f * static_cast<float>(row), 108);
            moby(row).always_active = 1;
        }
        // These writes must follow gunner(), which sets the same fields to -1. The third gunner
        // keeps -1 and so stays without a path or a shared toggle.
        set_i(kRgA, rgun_p::kPath, kRgPatrol);
        set_i(kRgB, rgun_p::kPath, kRgPatrol);
        set_i(kRgA, rgun_p::kMirrorWord, 0);
        set_i(kRgB, rgun_p::kMirrorWord, 0);
        group(6, {kRgA, kRgB});
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.008f * static_cast<float>(t);
        float d = 10.0f + 4.0f * std::sin(0.011f * static_cast<float>(t));
        // Closes from 40 to 10.15 at tick 199, after which the sine takes over.
        if (t < 200) d = 40.0f - 0.15f * static_cast<float>(t);
        // t is unsigned; the comparison keeps the subtraction from wrapping. The hero is 49.8 away
        // at the last tick, 1799.
        if (t > 1600) d = 10.0f + 0.2f * static_cast<float>(t - 1600);
        hero_at(108 + d * std::cos(a), 108 + d * std::sin(a), 8);
        if (t == 700 && !gone(kRgA)) hit(kRgA, 0.5f, false);
        if (t == 1300 && !gone(kRgC)) hit(kRgC, 40.0f, true, -1.0f, 1.0f);
        for (uint64_t row : {kRgA, kRgB, kRgC}) {
            if (gone(row)) continue;
            step(row);
            // A removed gunner is left out, so its removal state does not enter the set.
            if (!gone(row)) seen.insert(state(row));
        }
    }
};

const test::GoldenDigests kRererGunnerGoldens[] = {
    {"RererGunnerSquad", 1800, 0xdc15a54689458228,
     {0x9867cfb3c0f83970, 0x23bf4738e3e6f9f4, 0x23bf4738e3e6f9f4, 0x23bf4738e3e6f9f4, 0xcf249d59af1be073,
      0xe9d23a0f17030e46, 0xb6f8b944e7493a6d, 0x0a5e8cfe6585538a, 0x063504b397ded926, 0xf8ac6fda75099aee,
      0x9e22c775e11575b0, 0x0529c8cd82e559ef, 0x9c405fc0fc45b47f, 0x12e0a14b8f497cb2, 0xa7db1ef03ce30a9e,
      0x1f195a7b4f1da2db, 0x123824a5fb692b6a, 0xdaa1f8a8c50dd51d, 0xecbac212165bd53b, 0xabbf9a183f7a9705,
      0xa5c840c51514d9cc, 0x06610565e253dadb, 0x413208b87a9006d8, 0x61842889e02088db, 0xb90d02e95b12be5c,
      0x0c78c05b3febe976, 0x956fb338a9e2def6, 0x91fc19f4a0075e2c, 0x6555f9a1d20e8a3d, 0xcc236ea821b685db,
      0xbc3e7c9c5006285e}},
};

auto rerer_gunner_digest = [](Digest& d, const std::unique_ptr<RererGunnerSquad>& v) {
    // Goes by the table's size and not the rig's three rows, so guns and shots count as well. A
    // change to what is added here changes the pinned values even if the gunner behaves as before.
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.class_id, m.flags, m.anim.target_sequence);
    }
    d.add(v->ctx.seed, v->game().moby_events.size(), v->particles.particles.size());
    for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.hit_kind);
};

TEST(RererGunnerHeadless, ASquadRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<RererGunnerSquad>(); };
    auto tick = [](std::unique_ptr<RererGunnerSquad>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, rerer_gunner_digest, 1800);
    // A second run from a fresh squad catches anything that differs between runs; the pinned
    // values then catch a change in behaviour that repeats faithfully.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rerer_gunner_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kRererGunnerGoldens, "RererGunnerSquad", digests));
}

TEST(RererGunnerHeadless, ASquadPatrolsRunsAimsFiresIsKnockedBackAndDies) {
    RererGunnerSquad p;
    for (uint64_t t = 0; t < 1800; ++t) p.tick(t);
    for (const uint8_t s : {rgun_s::kGuard, rgun_s::kPatrol, rgun_s::kRun, rgun_s::kAim, rgun_s::kFire, rgun_s::kRecover,
                            rgun_s::kKnocked, rgun_s::kDying})
        EXPECT_TRUE(p.seen.contains(s)) << int{s};
    EXPECT_TRUE(p.gone(kRgC)) << "the fatal hit";
    EXPECT_GT(p.game().moby_events.size(), 0u) << "the shots' events";
    uint64_t shots = 0;
    for (uint64_t s = 0; s < p.ctx.table.size(); ++s) shots += p.ctx.table[s].class_id == 184 ? 1 : 0;
    EXPECT_GT(shots, 0u) << "shots in flight or spent";
    // The field holds the gun's row plus one, leaving 0 for "no gun": a value of 7 names row 6.
    // The second gunner is used because it takes neither of the scripted hits.
    const int32_t gun = rgun_h::pvar_i32(p.ctx.table, kRgB, rgun_p::kGun);
    ASSERT_GT(gun, 0) << "the gun spawned while in view";
    EXPECT_EQ(p.moby(static_cast<uint64_t>(gun - 1)).class_id, 499);
}

}  // namespace
}  // namespace qz::game
