// The swivel gun of level 13: its set-up with the class-36 head, what it
// sees (the arc off its base heading, the range, the sight cuboid), the
// idle and tracking states with the shots' reach, spread and even-frame
// firing, the shot's record, the shut-down and explosion once the head is
// lost, the group byte that forces a state (never 253 to 255), and a
// headless run, pinned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/light_fixture_level.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace gp = gun_emplacement_pvar;
namespace gst = gun_emplacement_state;
using GunRig = test::GunEmplacementLevel;
// Runs the gun's update on a small level and checks its state, its pvars and the head and shots it
// spawns; the sight test and the firing are also called directly. A typical test spends its first
// tick on the set-up and its second on noticing the hero, who starts straight ahead, and then
// changes one thing before the next tick. The frame number matters as well as the order, since
// shots leave on even frames. The last part replays 600 ticks against pinned digests.
constexpr uint64_t kGun = test::kGunSlot;

constexpr float kDegree = 0.017453292f;

TEST(GunEmplacement, TheRegistryRowRunsTheGun) {
    // Ties the update to its registry row, which the direct calls in the other tests would not
    // notice if it were wrong.
    EXPECT_EQ(test::only_row_routine("U407 29"), &gun_emplacement_update);
}

TEST(GunEmplacement, SetUpScalesTheGunAndSpawnsItsHead) {
    GunRig r;
    // Turned before the first tick, because the set-up takes the heading it finds as the base
    // heading that the arc is later measured from.
    r.gun().rotation.z = f(0.75f);
    r.hero({0.0f, 0.0f, 10.0f});  // out of sight: it stays idle
    r.tick();
    EXPECT_EQ(r.gun().state, gst::kIdle);
    // The template scale is 2.0, and 1.5 times that is 3.0.
    EXPECT_EQ(r.gun().scale.to_host(), 3.0f) << "1.5 x its template scale";
    EXPECT_EQ(r.f32(gp::kBaseHeading), 0.75f);
    const std::vector<uint64_t> heads = r.of_class(kGunHeadClass);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(r.head(), heads[0]);
    const MobyRecord& h = r.m(heads[0]);
    EXPECT_EQ(h.position, r.gun().position);
    EXPECT_EQ(h.rotation, r.gun().rotation);
    EXPECT_EQ(h.activation_distance, 200);
    EXPECT_EQ(h.spawn_mark, 300);
    EXPECT_EQ(h.always_active, 1);
    EXPECT_NE(h.flags & 0x20, 0);
    EXPECT_EQ(h.state, 0);
    EXPECT_EQ(h.group, 0);
    // The gun's own scale is 3.0, the head's template 0.5 and the gun's template 2.0, so the head
    // gets 3.0 * 0.5 / 2.0 = 0.75 and keeps its proportion to the enlarged gun.
    EXPECT_EQ(h.scale.to_host(), 3.0f * 0.5f / 2.0f) << "the gun's scale through both templates";
    EXPECT_EQ(h.render_word, 0xabcdu) << "the hero moby's colour words";
    EXPECT_EQ(h.colour, (std::array<uint8_t, 4>{9, 8, 7, 6}));
    const auto w = [&](uint64_t at) { return pvar_read_u32(r.level.table, heads[0], at); };
    // Links between mobys are stored as the slot plus one, which leaves 0 free to mean none.
    EXPECT_EQ(w(112), kGun + 1);
    EXPECT_EQ(w(0), 32u);
    EXPECT_EQ(w(12), 96u);
    EXPECT_EQ(pvar_read_word(r.level.table, heads[0], 48).to_host(), 0.9f);
    EXPECT_EQ(pvar_read_word(r.level.table, heads[0], 32).to_host(), 1.0f);
    EXPECT_EQ(w(36), 1u);
    EXPECT_EQ(h.pvars[40], 0);
    EXPECT_EQ(h.pvars[41], 1);
    EXPECT_EQ(h.pvars[42], 3);
}

// A gun class without a template scale gives its head scale 0, where the
// quotient of the two template scales would be infinite or not a number.
TEST(GunEmplacement, AGunWithoutATemplateScaleGivesItsHeadNone) {
    GunRig r;
    // Removed before the set-up runs, so both the gun's scale and the divisor for the head's scale
    // are 0.
    r.level.classes->templates.erase(kGunEmplacementClass);
    r.tick();
    EXPECT_EQ(r.gun().scale.to_host(), 0.0f);
    // The head is spawned all the same; only its scale is affected. The check on the bits below
    // accepts a plain 0 and no not-a-number.
    ASSERT_GT(r.i32(gp::kHead), 0);
    EXPECT_EQ(r.m(r.head()).scale.bits, 0u);
}

// Calls the sight test without a tick, so no set-up, turning or target search comes in between.
// The target index therefore has to be written by hand in each block.
TEST(GunEmplacement, ItSeesWithinItsArcRangeAndCuboid) {
    struct Case {
        const char* what;
        std::array<float, 3> hero;
        float range;
        bool inclusive;
        int cuboid;  // 0 none, 1 around the hero's aim point, 2 elsewhere
        bool sees;
    };
    // A point 10 away at 89 degrees, just inside the half-turn ahead of the gun; the case after
    // it, at exactly 90, is already outside.
    const float c89 = std::cos(89.0f * kDegree), s89 = std::sin(89.0f * kDegree);
    // The distance is flat: a hero 490 above the gun but 10 ahead is seen. The inclusive flag
    // decides only the case of a distance equal to the range, 20 here, and no range brings back a
    // hero who is behind.
    const Case cases[] = {
        {"ahead", {110, 100, 10}, 20.0f, false, 0, true},
        {"89 degrees off", {100 + 10 * c89, 100 + 10 * s89, 10}, 20.0f, false, 0, true},
        {"90 degrees off", {100, 110, 10}, 20.0f, false, 0, false},
        {"straight behind, near", {99, 100, 10}, 20.0f, false, 0, false},
        {"straight behind, far", {60, 100, 10}, 200.0f, true, 0, false},
        {"at the range, not inclusive", {120, 100, 10}, 20.0f, false, 0, false},
        {"at the range, inclusive", {120, 100, 10}, 20.0f, true, 0, true},
        {"beyond the range", {120.5f, 100, 50}, 20.0f, true, 0, false},
        {"high above, flat distance", {110, 100, 500}, 20.0f, false, 0, true},
        {"aim point in the cuboid", {110, 100, 10}, 20.0f, false, 1, true},
        {"aim point outside it", {110, 100, 10}, 20.0f, false, 2, false},
    };
    for (const Case& c : cases) {
        GunRig r;
        r.hero(c.hero);
        // The aim point is 1.5 above the hero's position, so this cuboid is centred on it. The
        // next one is centred 4.5 higher and does not contain it.
        if (c.cuboid == 1) r.sight_cuboid({c.hero[0], c.hero[1], c.hero[2] + 1.5f});
        if (c.cuboid == 2) r.sight_cuboid({c.hero[0], c.hero[1], c.hero[2] + 6.0f});
        pvar_write_u32(r.level.table, kGun, gp::kTargetIndex, 1);  // the hero moby
        ServicesContext ctx = r.level.context(1);
        EXPECT_EQ(gun_emplacement_sees(ctx, kGun, c.range, c.inclusive), c.sees) << c.what;
    }
    // Off the base heading, not the heading of the moment.
    {
        GunRig r;
        // A quarter turn to the left while the gun's own rotation is left alone, so the two
        // headings disagree and the result shows which one is used.
        pvar_write_f32(r.level.table, kGun, gp::kBaseHeading, f(1.5707964f));  // +y
        pvar_write_u32(r.level.table, kGun, gp::kTargetIndex, 1);
        ServicesContext ctx = r.level.context(1);
        EXPECT_FALSE(gun_emplacement_sees(ctx, kGun, 20.0f, false)) << "the hero along +x, the base +y";
        r.hero({100.0f, 110.0f, 10.0f});
        ServicesContext again = r.level.context(1);
        EXPECT_TRUE(gun_emplacement_sees(again, kGun, 20.0f, false)) << "the hero along +y";
    }
    // The target moby's position counts over the hero record's, the hero
    // moby (index 0) included.
    {
        GunRig r;
        // Moves only the hero's record, to a place behind the gun. The hero moby in slot 0 stays
        // ahead, so being seen proves that the moby's position was taken.
        r.level.hero.position = {f(60.0f), f(100.0f), f(10.0f), f(1.0f)};
        pvar_write_u32(r.level.table, kGun, gp::kTargetIndex, 1);
        ServicesContext ctx = r.level.context(1);
        EXPECT_TRUE(gun_emplacement_sees(ctx, kGun, 20.0f, false));
    }
    // Without a target moby the hero record's position counts.
    GunRig r;
    // The reverse case: the moby goes to the origin, behind the gun, and index 0 names no target,
    // so only the hero's record can make the result true.
    r.level.table.records[0].position = {f(0.0f), f(0.0f), f(0.0f), f(0.0f)};
    pvar_write_u32(r.level.table, kGun, gp::kTargetIndex, 0);
    ServicesContext ctx = r.level.context(1);
    EXPECT_TRUE(gun_emplacement_sees(ctx, kGun, 20.0f, false));
}

// A decoy in reach is the target over the hero: its index + 1 and the moby
// mode, and the gun aims at it.
TEST(GunEmplacement, ADecoyInReachIsTheTarget) {
    GunRig r;
    // With the hero out of the arc, a gun that tracks can only be tracking the decoy.
    r.hero({60.0f, 100.0f, 10.0f});  // behind it: the hero is not seen
    MobyRecord& decoy = r.m(2);
    decoy.class_id = 203;
    decoy.state = 3;
    // 10 ahead and 4 to the side, which is about 10.8 away and 22 degrees off, well inside range
    // and arc.
    decoy.position = {f(110.0f), f(104.0f), f(10.0f), f(1.0f)};
    r.tick();
    r.tick();
    // The decoy is in slot 2, so its index plus one is 3.
    EXPECT_EQ(r.i32(gp::kTargetIndex), 3);
    EXPECT_EQ(r.i32(gp::kTargetMode), 1);
    EXPECT_EQ(pvar_read_word(r.level.table, kGun, gp::kTarget).to_host(), 110.0f);
    EXPECT_EQ(r.gun().state, gst::kTracking) << "it sees the decoy, not the hero behind it";
}

TEST(GunEmplacement, ItTracksWithShotsReachingFurtherEachTick) {
    // Works through the growth of the shot range first, then uses a second gun to look at the
    // first shot on its own.
    GunRig r;
    r.tick();  // set-up
    r.tick();  // it sees the hero ahead
    EXPECT_EQ(r.gun().state, gst::kTracking);
    EXPECT_EQ(r.f32(gp::kShotRange), 8.0f);
    EXPECT_EQ(r.i32(gp::kTargetIndex), 1) << "the hero moby + 1";
    EXPECT_EQ(r.i32(gp::kTargetMode), 0) << "the hero";
    float reach = 8.0f;
    // From 8 to 20 takes about 120 steps of 0.1; the remaining ticks show that the range stays at
    // 20.
    for (int i = 0; i < 130; ++i) {
        r.tick();
        // The same float steps as the gun must take, since the comparison is exact. Once the rest
        // is no larger than a step the value goes straight to 20, so it cannot overshoot.
        reach = std::fabs(20.0f - reach) <= 0.10000001f ? 20.0f : reach + 0.10000001f;
        ASSERT_EQ(r.f32(gp::kShotRange), reach) << i;
    }
    EXPECT_EQ(reach, 20.0f);
    EXPECT_EQ(r.gun().state, gst::kTracking);
    // The first shots reach 8.0: the shot of the first tracking tick.
    GunRig first;
    // The set-up falls on frame 2 and the sighting on frame 3, and the first tracking tick is put
    // on the even frame 4, so it fires.
    first.frame = 2;
    first.tick();
    first.tick();
    first.frame = 4;
    first.tick();
    const std::vector<uint64_t> shots = first.of_class(kGunShotClass);
    ASSERT_EQ(shots.size(), 1u);
    // The range has grown by one step, from 8.0 to 8.1, before the shot takes it.
    EXPECT_EQ(pvar_read_word(first.level.table, shots[0], 40).to_host(), 8.1f);
}

// The idle gun looks 20.0 ahead (not at 20.0 itself); once tracking it keeps
// its target out to 22.0.
TEST(GunEmplacement, ItStartsTrackingWithinTwentyAndKeepsItsTargetToTwentyTwo) {
    struct Case {
        const char* what;
        float distance;
        bool tracks;
    };
    // The limit itself is outside for an idle gun, so 20.0 does not start the tracking.
    const Case cases[] = {{"19.9 ahead", 19.9f, true}, {"20 ahead", 20.0f, false}, {"21 ahead", 21.0f, false}};
    for (const Case& c : cases) {
        GunRig r;
        r.hero({100.0f + c.distance, 100.0f, 10.0f});
        r.tick();
        r.tick();
        EXPECT_EQ(r.gun().state, c.tracks ? gst::kTracking : gst::kIdle) << c.what;
    }
    GunRig r;
    r.tick();
    r.tick();
    ASSERT_EQ(r.gun().state, gst::kTracking);
    // Both distances are beyond the 20 that starts tracking. The second is the keeping limit
    // itself, which still counts as inside.
    for (const float d : {21.0f, 22.0f}) {
        r.hero({100.0f + d, 100.0f, 10.0f});
        r.tick();
        EXPECT_EQ(r.gun().state, gst::kTracking) << d;
        EXPECT_EQ(r.i32(gp::kTargetIndex), 1) << d << ": found within the tracking range";
    }
    // Half a unit past the limit is enough to lose the target in a single tick.
    r.hero({122.5f, 100.0f, 10.0f});
    r.tick();
    EXPECT_EQ(r.gun().state, gst::kIdle) << "lost beyond 22";
}

// With class data the sequences play: set-up settles on sequence 0 over 10
// frames; tracking starts sequence 1 at a drawn frame (0..3) with a drawn
// blend of 7..13 frames; a shot starts its sequence 1 over 5 frames; the
// shut-down settles on sequence 0 with a drawn blend.
TEST(GunEmplacement, ItsSequencesAndBlends) {
    // Four frames, so that each drawn start frame from 0 to 3 exists in the sequence.
    const std::vector<int16_t> four{0, 16, 32, 48};
    const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, four, 0.25f};
    // Has to run before the first tick, because the set-up already settles the gun on a sequence.
    const auto with_data = [&](GunRig& r) {
        r.level.classes->data[kGunEmplacementClass] = test::encoded_class({seq, seq});
        r.level.classes->data[kGunShotClass] = test::encoded_class({seq, seq});
    };
    GunRig r;
    with_data(r);
    r.hero({60.0f, 100.0f, 10.0f});
    // Starts from the other sequence, so finding 0 afterwards shows that the set-up changed it.
    r.gun().anim.target_sequence = 1;
    r.tick();
    EXPECT_EQ(r.gun().anim.target_sequence, 0);
    EXPECT_EQ(r.gun().anim.next_frame, 0);
    EXPECT_NEAR(r.gun().anim.step.to_host(), 0.1f, 1e-6f) << "over 10 frames";
    for (uint32_t seed : {1u, 2u, 3u, 77u, 1234u}) {
        GunRig t;
        with_data(t);
        t.tick();
        // Set after the set-up tick, so the draws counted below belong to the start of tracking
        // alone.
        t.level.seed = seed;
        t.tick();
        ASSERT_EQ(t.gun().state, gst::kTracking);
        uint32_t s = seed;
        // The first draw picks the frame and the second the blend. The two initialisers run from
        // left to right, so the order of the draws is fixed.
        const uint32_t r1 = rand_next(s), r2 = rand_next(s);
        EXPECT_EQ(t.level.seed, s) << "two draws";
        EXPECT_EQ(t.gun().anim.target_sequence, 1);
        EXPECT_EQ(t.gun().anim.next_frame, (r1 >> 16) & 3u) << seed;
        // The blend length is the 15-bit field modulo 7, plus 7. A field of 10 gives 3 + 7 = 10
        // frames and so a step of 0.1.
        EXPECT_NEAR(t.gun().anim.step.to_host(), 1.0f / static_cast<float>(((r2 >> 16) & 0x7fffu) % 7 + 7), 1e-6f)
            << seed;
        // An even frame, so that this tick fires a shot whose sequence can be checked.
        t.frame = 10;
        t.tick();
        const std::vector<uint64_t> shots = t.of_class(kGunShotClass);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(t.m(shots[0]).anim.target_sequence, 1);
        EXPECT_NEAR(t.m(shots[0]).anim.step.to_host(), 0.2f, 1e-6f) << "over 5 frames";
        t.m(t.head()).state = 2;
        uint32_t before = t.level.seed;
        // An odd frame, so no shot and no spread draw: the one draw left is the blend of the
        // shut-down.
        t.frame = 11;
        t.tick();
        ASSERT_EQ(t.gun().state, gst::kShutDown);
        const uint32_t r3 = rand_next(before);
        EXPECT_EQ(t.level.seed, before) << "the settle's draw";
        EXPECT_EQ(t.gun().anim.target_sequence, 0);
        EXPECT_EQ(t.gun().anim.next_frame, 0) << "from its first frame";
        EXPECT_NEAR(t.gun().anim.step.to_host(), 1.0f / static_cast<float>(((r3 >> 16) & 0x7fffu) % 7 + 7), 1e-6f)
            << seed;
    }
}

TEST(GunEmplacement, ShotsLeaveOnEvenFramesOnly) {
    // The later two starts run across the ends of the signed and the unsigned 16-bit range, where
    // a frame number kept in 16 bits would change sign or wrap.
    for (const uint64_t start : {uint64_t{10}, uint64_t{0x7ffe}, uint64_t{0xffff}}) {
        GunRig r;
        r.tick();
        r.tick();
        ASSERT_EQ(r.gun().state, gst::kTracking);
        // Set only once the gun is tracking. The two ticks before it, set-up and sighting, do not
        // fire, so the count of shots starts at 0.
        r.frame = start;
        std::vector<uint64_t> fired;
        size_t before = 0;
        for (int i = 0; i < 6; ++i) {
            // The frame is read before the tick, as the tick moves it on.
            const uint64_t at = r.frame;
            r.tick();
            const size_t now = r.of_class(kGunShotClass).size();
            if (now != before) fired.push_back(at);
            before = now;
        }
        // An odd start is moved up by one. From 10 the shots come at 10, 12 and 14; from 65535
        // they come at 65536, 65538 and 65540, three in six ticks in both cases.
        EXPECT_EQ(fired, (std::vector<uint64_t>{start + (start & 1), start + (start & 1) + 2, start + (start & 1) + 4}))
            << start;
    }
}

// The spread's ends: a draw of field 0 gives -A, the largest field nearly
// +A, with A = 2.5 degrees at distance 20 and 7.5 degrees at the gun.
TEST(GunEmplacement, TheSpreadIsTwoAndAHalfDegreesAtTwentyAndSevenAndAHalfAtTheGun) {
    struct Case {
        const char* what;
        float distance;
        uint32_t field;
        float degrees;
    };
    // The half-width falls evenly with distance, 7.5 - 5 * d / 20 degrees, so at 10 it is 5.0.
    const Case cases[] = {
        {"at 20, lowest draw", 20.0f, 0, -2.5f},
        {"at 20, highest draw", 20.0f, 0x7fff, 2.5f},
        {"at the gun, lowest draw", 0.0f, 0, -7.5f},
        {"at the gun, highest draw", 0.0f, 0x7fff, 7.5f},
        {"at 10, lowest draw", 10.0f, 0, -5.0f},
    };
    for (const Case& c : cases) {
        GunRig r;
        r.hero({100.0f + c.distance, 100.0f, 10.0f});
        r.tick();
        // Forced, so the gun shoots in the next tick without having to sight the hero first; at
        // distance 0 he stands on the gun itself.
        r.gun().state = gst::kTracking;
        pvar_write_f32(r.level.table, kGun, gp::kShotRange, f(20.0f));
        // Tries seeds upwards from 1 until the next draw gives the wanted 15-bit field, which
        // makes an end of the spread happen on purpose. The search works on the seed without
        // advancing it.
        uint32_t s = 1;
        while (rand_field15(rand_step(s)) != c.field) ++s;
        r.level.seed = s;
        r.frame = 8;
        r.tick();
        // If the tick drew anything before the spread, the chosen field would go to that instead,
        // so the single draw is checked as well.
        EXPECT_EQ(test::steps_between(s, r.level.seed), 1) << c.what << ": the spread is the tick's one draw";
        const std::vector<uint64_t> shots = r.of_class(kGunShotClass);
        ASSERT_EQ(shots.size(), 1u) << c.what;
        // Measured from the gun's heading after the tick, which leaves just the spread.
        const float heading = r.m(shots[0]).rotation.z.to_host() - r.gun().rotation.z.to_host();
        // The highest field is 32767 of 32768, so the top end is about 2.4998 rather than 2.5,
        // which the tolerance covers.
        EXPECT_NEAR(heading / kDegree, c.degrees, 0.001f) << c.what;
        const float speed = std::hypot(pvar_read_word(r.level.table, shots[0], 0).to_host(),
                                       pvar_read_word(r.level.table, shots[0], 4).to_host());
        // 40 units a second at 60 ticks a second is about 0.667 a tick. The spread turns the
        // velocity but must not change its length.
        EXPECT_NEAR(speed, 40.0f / 60.0f, 1e-6f) << c.what;
    }
}

TEST(GunEmplacement, ItAimsWithinItsArcAndGoesIdleWhenItLosesSight) {
    GunRig r;
    // The sight reaches to nearly 90 degrees but the gun turns no further than 30 from its base
    // heading, so it sees this hero and cannot point at him.
    r.hero({110.0f, 110.0f, 10.0f});  // 45 degrees off, the arc 30
    r.tick();
    r.tick();
    // More ticks than the turn needs, so the heading has settled when it is read.
    for (int i = 0; i < 200; ++i) r.tick();
    EXPECT_NEAR(r.gun().rotation.z.to_host(), 30.0f * kDegree, 1e-5f) << "held at the arc's edge";
    r.hero({100.0f, 130.0f, 10.0f});  // 90 degrees off: lost
    r.tick();
    EXPECT_EQ(r.gun().state, gst::kIdle);
    // Idle again, the gun must undo the whole 30 degrees and come to rest at 0.
    for (int i = 0; i < 200; ++i) r.tick();
    EXPECT_NEAR(r.gun().rotation.z.to_host(), 0.0f, 1e-5f) << "back to its base heading";
}

TEST(GunEmplacement, TheShotsRecord) {
    GunRig r;
    ServicesContext ctx = r.level.context(1);
    // The arguments are the range, the starting point, the velocity per tick and the slot of the
    // gun. Calling it directly leaves out the spread and the even-frame rule.
    ASSERT_TRUE(gun_emplacement_fire(ctx, 12.0f, {1.0f, 2.0f, 3.0f}, {0.0f, 0.5f, 0.0f}, kGun));
    const std::vector<uint64_t> shots = r.of_class(kGunShotClass);
    ASSERT_EQ(shots.size(), 1u);
    const MobyRecord& s = r.m(shots[0]);
    ASSERT_GE(s.pvars.size(), kGunShotBlock);
    EXPECT_TRUE(std::all_of(s.pvars.begin() + 48, s.pvars.begin() + kGunShotBlock, [](uint8_t b) { return b == 0; }))
        << "grown with zeros";
    const auto word = [&](uint64_t at) { return pvar_read_word(r.level.table, shots[0], at).to_host(); };
    // The velocity begins at byte 0 and the starting point at byte 16, both stored as given.
    EXPECT_EQ(word(0), 0.0f);
    EXPECT_EQ(word(4), 0.5f);
    EXPECT_EQ(word(16), 1.0f);
    EXPECT_EQ(word(24), 3.0f);
    EXPECT_EQ(pvar_read_u32(r.level.table, shots[0], 32), kGun + 1);
    EXPECT_EQ(pvar_read_u32(r.level.table, shots[0], 36), 1u);
    EXPECT_EQ(word(40), 12.0f);
    // The range over the speed gives 24 ticks, and one is added.
    EXPECT_EQ(pvar_read_u32(r.level.table, shots[0], 44), 25u) << "12 / 0.5 + 1";
    EXPECT_EQ(s.position.x.to_host(), 1.0f);
    EXPECT_EQ(s.rotation.z.to_host(), std::atan2(0.5f, 0.0f));
    EXPECT_EQ(s.rotation.y.to_host(), -0.0f);
    EXPECT_EQ(s.spawn_mark, 127);
    EXPECT_EQ(s.activation_distance, 255);
    EXPECT_EQ(s.always_active, 1);
    EXPECT_EQ(s.flags, 0x208);
    EXPECT_EQ(s.alpha, 16);
    // A velocity of length 0.5 that climbs: 0.4 up over 0.3 flat gives a pitch of about -0.927,
    // negative for upwards.
    ASSERT_TRUE(gun_emplacement_fire(ctx, 5.0f, {0, 0, 0}, {0.0f, 0.3f, 0.4f}, kGun));
    EXPECT_EQ(r.m(r.of_class(kGunShotClass).back()).rotation.y.to_host(), -std::atan2(0.4f, 0.3f))
        << "climbing: pitch -atan2(z, flat length)";
    // The flat length is 0 here. atan2 still gives a quarter turn, where a plain quotient would
    // divide by zero.
    ASSERT_TRUE(gun_emplacement_fire(ctx, 5.0f, {0, 0, 0}, {0.0f, 0.0f, -0.5f}, kGun));
    const MobyRecord& down = r.m(r.of_class(kGunShotClass).back());
    EXPECT_NEAR(down.rotation.y.to_host(), 1.5707964f, 1e-6f) << "straight down: pitch -atan2(-0.5, 0)";
    EXPECT_EQ(down.rotation.z.to_host(), 0.0f) << "no flat part: heading 0";
}

TEST(GunEmplacement, ALostHeadShutsItDownThenItExplodes) {
    struct Case {
        const char* what;
        uint8_t head_state;
    };
    // Two ways for the head to be gone: its record is in a removed state, or it is still there but
    // broken.
    const Case cases[] = {{"head removed", 253}, {"head removed (254)", 254}, {"head broken (state 2)", 2}};
    for (const Case& c : cases) {
        GunRig r;
        // A reward is set so that the explosion has something to drop, which the log check at the
        // end looks for.
        r.gun().base_reward = 5;
        r.gun().spawn_id = 3;
        r.tick();
        r.tick();
        ASSERT_EQ(r.gun().state, gst::kTracking);
        // Read before the head is lost, because the gun clears its link once the head is removed.
        const uint64_t head = r.head();
        r.m(head).state = c.head_state;
        r.frame = 5;  // an odd frame: no shot takes the removed head's slot
        r.tick();
        EXPECT_EQ(r.gun().state, gst::kShutDown) << c.what;
        EXPECT_EQ(r.f32(gp::kCountdown), 1.0f) << c.what;
        // A removed head's slot may go to another moby, so its link is set to 0. A broken head
        // still exists and stays linked.
        EXPECT_EQ(r.i32(gp::kHead), c.head_state == 2 ? static_cast<int32_t>(head + 1) : 0) << c.what;
        EXPECT_EQ(r.gun().state, gst::kShutDown) << c.what;
        // The countdown begins at 1.0, so this tick uses it up and moves the gun on to the
        // explosion.
        r.tick();
        EXPECT_EQ(r.gun().state, gst::kExploding) << c.what << ": one tick of countdown";
        const uint32_t before = r.level.seed;
        r.tick();
        EXPECT_GE(r.gun().state, 128) << c.what << ": removed";
        EXPECT_GE(test::steps_between(before, r.level.seed), 3) << c.what << ": the unused direction and more";
        const std::vector<std::string>& calls = r.level.rig->log.calls();
        // Matches just the start and the end of the logged call, so the arguments between them are
        // not tied down.
        const bool dropped = std::any_of(calls.begin(), calls.end(), [](const std::string& line) {
            return line.starts_with("drop_bolts(1, ") && line.ends_with(", -1)");
        });
        EXPECT_TRUE(dropped) << c.what << ": its reward, through the destroyed record";
    }
}

// The group byte forces states above 3, but 253 to 255 are the removed and
// free states: a gun without a group (255) keeps its own state.
TEST(GunEmplacement, OnlyGroupBytesFourTo252ForceTheState) {
    struct Case {
        uint8_t group;
        uint8_t state;
    };
    // 3 and 253 lie just outside the forcing range, 252 is its upper end. After one tick a 5
    // leaves the gun in the exploding state.
    const Case cases[] = {{255, gst::kIdle}, {254, gst::kIdle},      {253, gst::kIdle},
                          {3, gst::kIdle},   {5, gst::kExploding}, {252, 252}};
    for (const Case& c : cases) {
        GunRig r;
        r.hero({60.0f, 100.0f, 10.0f});  // behind it: it stays idle
        r.tick();
        r.tick();
        ASSERT_EQ(r.gun().state, gst::kIdle);
        // Set once the gun is idle, so the set-up cannot have taken part in the result.
        r.gun().group = c.group;
        r.tick();
        EXPECT_EQ(r.gun().state, c.state) << int{c.group};
    }
    GunRig boom;
    boom.tick();
    // Given right after the set-up tick: a single further tick has to carry the gun through to
    // removal, without a shut-down countdown in between.
    boom.gun().group = 4;
    boom.tick();
    EXPECT_GE(boom.gun().state, 128) << "group 4: it explodes at once";
}

// A shut-down forced from outside with a longer countdown winds down for
// that many ticks, turning back to its base heading.
TEST(GunEmplacement, AForcedShutDownRunsItsCountdown) {
    GunRig r;
    r.tick();
    // The head is still in place, so the shut-down comes from the written state and runs on the
    // countdown given next.
    r.gun().state = gst::kShutDown;
    // 3 falls to 2 and then 1 in the two ticks below; the third tick uses up the rest and the gun
    // explodes.
    pvar_write_f32(r.level.table, kGun, gp::kCountdown, f(3.0f));
    r.tick();
    r.tick();
    EXPECT_EQ(r.gun().state, gst::kShutDown);
    EXPECT_EQ(r.f32(gp::kCountdown), 1.0f);
    r.tick();
    EXPECT_EQ(r.gun().state, gst::kExploding);
}

// With the big-head switch on, the head's joint 1 is scaled 2.7 through the
// block at 112 of the gun; off, nothing is installed.
TEST(GunEmplacement, TheBigHeadSwitchScalesTheHeadsJoint) {
    for (const uint8_t on : {uint8_t{0}, uint8_t{1}}) {
        GunRig r;
        // Set before the first tick, so the switch is already in force during the set-up and the
        // tick after it.
        r.level.game.manipulators_enabled = on;
        r.tick();
        r.tick();
        const MobyRecord& g = r.gun();
        if (on == 0) {
            EXPECT_EQ(g.pvars.size(), gp::kBlock) << "nothing installed, the block as it was";
            continue;
        }
        // The three scale factors lie at 32, 36 and 40 of the installed block, so it must reach at
        // least 44 bytes past its start.
        ASSERT_GE(g.pvars.size(), gp::kHeadScale + 44);
        EXPECT_EQ(g.pvars[gp::kHeadScale], 1) << "joint 1 asked for";
        for (uint64_t i = 0; i < 3; ++i)
            EXPECT_EQ(pvar_read_word(r.level.table, kGun, gp::kHeadScale + 32 + 4 * i).to_host(), 2.7f);
    }
}

TEST(GunEmplacement, TheHeadFollowsTheGunAndAShortBlockDoesNothing) {
    GunRig r;
    // About 27 degrees off, inside the 30 the gun can turn, so it really moves and the head has
    // something to follow.
    r.hero({110.0f, 105.0f, 10.0f});
    r.tick();
    for (int i = 0; i < 20; ++i) r.tick();
    const MobyRecord& h = r.m(r.head());
    // Exact equality after a turning tick means the head takes the gun's rotation of the same
    // tick, not that of the one before.
    EXPECT_EQ(h.rotation, r.gun().rotation);
    EXPECT_EQ(h.matrix, r.gun().matrix);
    // Without this, the two comparisons above would also hold for a gun that never turned.
    EXPECT_NE(r.gun().rotation.z.to_host(), 0.0f);

    GunRig shortblock;
    // One byte short of the block is enough: the update must leave before it changes the state or
    // spawns a head.
    shortblock.gun().pvars.resize(gp::kBlock - 1);
    shortblock.tick();
    EXPECT_EQ(shortblock.gun().state, 0);
    EXPECT_TRUE(shortblock.of_class(kGunHeadClass).empty());
}

// ---- Headless ------------------------------------------------------------------------------

// The gun with its head and a sight cuboid over the ground ahead; the hero
// walks across in front of it and back, and at tick 400 the head is
// destroyed; 600 ticks.
struct GunRun {
    // The rig comes without a sight cuboid, so the constructor adds one and points the gun at it
    // before the first tick.
    GunRig rig;
    GunRun() {
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        formats::ShapeRecord wide = test::cuboid_at(112.0f, 100.0f, 11.0f);
        // The three values are 20 bytes apart, the diagonal of a 4 by 4 matrix of floats, and are
        // reciprocals: a smaller number makes the cuboid larger along that axis.
        test::put_shape_float(wide, 64, 1.0f / 10.0f);
        test::put_shape_float(wide, 84, 1.0f / 14.0f);
        test::put_shape_float(wide, 104, 1.0f / 4.0f);
        shapes->cuboids = {wide};
        record->shapes = shapes;
        rig.level.game.shared_level_record = record;
        pvar_write_u32(rig.level.table, kGun, gp::kSightCuboid, 0);
    }
    void tick(uint64_t t) {
        const float a = static_cast<float>(t) * 0.02f;
        // The sideways sweep is 16 to each side and repeats about every 314 ticks, wider than the
        // cuboid's 14, so the hero keeps leaving its sight and coming back. His x stays between
        // 102 and 114, in front of the gun.
        rig.hero({108.0f + 6.0f * std::cos(a * 0.5f), 100.0f + 16.0f * std::sin(a), 10.0f});
        // The link is 0 once the head is gone, and then there is no slot to write to.
        if (t == 400 && rig.i32(gp::kHead) > 0) rig.m(rig.head()).state = 253;
        // From 128 up the gun is removed, and its routine must not run on that record any more.
        // The ticks left over change nothing but the hero's place.
        if (rig.gun().state < 128) rig.tick();
    }
};

void gun_digest(Digest& d, const std::unique_ptr<GunRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    // The seed is included so that an extra or a missing random draw shows at once, even if no
    // moby has moved differently yet.
    d.add(l.seed);
    // Goes over the whole table and so takes in the head and the shots along with the gun.
    for (const MobyRecord& m : l.table.records) d.add(m.class_id, m.state, m.position, m.rotation, m.scale, m.pvars);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()));
}

const test::GoldenDigests kGunGoldens[] = {
    {"GunEmplacement", 600, 0xe6e70408cadbb016,
     {0xcbb1aa472cf7608b, 0xee6fb1080664355f, 0xf60eedd3f50b4325, 0x22532e4ce6394470, 0x0fcdd59b4f2c9271,
      0x2b039bcf1613a293, 0x673e0278a325b418, 0x85fb27d19886ab37, 0xc4232b1da78efc68, 0xdb188563c26ff245,
      0x4183e19d4ee4858e}},
};

TEST(GunEmplacementHeadless, RunsRepeatablyAndAsPinned) {
    // A new run for each call, so the second one cannot start from what the first left behind.
    const auto build = [] { return std::make_unique<GunRun>(); };
    const auto tick = [](std::unique_ptr<GunRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, gun_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, gun_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGunGoldens, "GunEmplacement", digests));
    // A gun that stayed idle or was removed early would repeat its digest and fail this.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // The run did what it says: it tracked and fired, then lost its head.
    GunRun run;
    bool tracked = false;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // Kept once it has been true, since the gun drops out of tracking whenever the hero leaves
        // its sight and has exploded by the end.
        tracked = tracked || run.rig.gun().state == gst::kTracking;
        // The last tick before the head is taken away, so the shots found here come from normal
        // tracking.
        if (t == 399) {
            EXPECT_FALSE(run.rig.of_class(kGunShotClass).empty());
        }
    }
    EXPECT_TRUE(tracked);
    EXPECT_GE(run.rig.gun().state, 128) << "exploded after its head was lost";
}

}  // namespace
}  // namespace qz::game
