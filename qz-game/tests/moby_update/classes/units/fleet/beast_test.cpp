// The fleet beast: its set-up and the frame it waits in state 0, the
// activation cuboids, the alarm, hits (while inactive, during the
// knock-back, the strength marker, the throw toward home, a push without a
// direction), the target and the sight byte, the head aim, the eye glow by
// state and its billboards, the states from idle to the burst, and a pinned
// headless run of a pack that notices, taunts, charges, strikes and bursts.
#include "qz-game/src/moby_update/classes/units/fleet/beast.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/fleet_beasts.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace fbtp = fleet_beast_pvar;
namespace fbts = fleet_beast_state;
namespace fbth = creature_host;

// Beasts take rows 1 to 4 and row 5 is a spare moby that plays a hit's source or the decoy. Row 0
// is the hero. Target words hold the row plus one, so the hero reads as 1, kFbtOther reads as 6,
// and 0 means no target.
constexpr uint64_t kFbtBeast = 1, kFbtBeastB = 2, kFbtBeastC = 3, kFbtBeastD = 4, kFbtOther = 5;
// The same number appears in the value field of the queued billboard request and as the record
// argument of unit_fx_hooks_a_with, which is how a queued request finds its way back to the eye
// glows.
constexpr uint16_t kFbtEyesRecord = 391;

// A seed whose next draw (bits 16..30) satisfies the predicate.
uint32_t fbt_seed(const std::function<bool(uint32_t)>& pred) {
    // The search has no upper bound, so a predicate that no draw can satisfy never returns. The
    // predicates used below are remainders by small numbers, which a few tries normally meet.
    for (uint32_t s = 1;; ++s) {
        // rand_next advances the seed it is given, so the draw is made on a copy. The seed
        // returned is the one before the draw, and the code under test then makes the very same
        // draw.
        uint32_t copy = s;
        if (pred(rand_field15(rand_next(copy)))) return s;
    }
}
// Seeds whose first two draws satisfy the predicates.
uint32_t fbt_seed2(const std::function<bool(uint32_t)>& first, const std::function<bool(uint32_t)>& second) {
    // Both draws are made for each candidate before either is judged, and in separate statements,
    // so their order is fixed: the first predicate sees what the update draws first, the second
    // what it draws next.
    for (uint32_t s = 1;; ++s) {
        uint32_t copy = s;
        const uint32_t a = rand_field15(rand_next(copy));
        const uint32_t b = rand_field15(rand_next(copy));
        if (first(a) && second(b)) return s;
    }
}
// Counts draws: the seed is taken by value and advanced n times, so comparing ctx.seed with
// fbt_steps(old seed, n) shows that an update made exactly n draws. One extra or missing draw
// would shift the random choices that follow.
uint32_t fbt_steps(uint32_t seed, int n) {
    for (int k = 0; k < n; ++k) rand_next(seed);
    return seed;
}

// Shorthand over the arena for reading and forcing a beast's state. Many tests run the set-up
// through ready, then write the state, sight, alarm or sequence directly and call
// fleet_beast_update once, so a single transition is examined at a time. The offsets given to f, i
// and setf are bytes into the row's pvar block.
struct FbtRig : test::FleetBeastArena {
    FbtRig() {
        hero_at(200, 110);  // far away: the sight byte keeps its value
        // A fixed seed makes the draws repeatable. Tests that depend on a certain draw overwrite
        // it after ready, because the set-up itself consumes two draws.
        ctx.seed = 0x5eed1u;
    }
    // A beast at the point past its set-up (state 1, home there).
    void ready(uint64_t r, float x, float y) {
        // Home is recorded by this first update, from where the beast stands. Tests that need a
        // beast away from home therefore call place after ready, and anything the first update
        // writes has to be overwritten after it as well.
        beast(r, x, y);
        fleet_beast_update(ctx, r);
    }
    float f(uint64_t r, uint64_t at) { return fbth::pvar_f32(ctx.table, r, at); }
    int32_t i(uint64_t r, uint64_t at) { return fbth::pvar_i32(ctx.table, r, at); }
    void setf(uint64_t r, uint64_t at, float v) { fbth::set_pvar_f32(ctx.table, r, at, v); }
    uint8_t sight(uint64_t r) { return fbth::pvar_u8(ctx.table, r, fbtp::kSight); }
    void set_sight(uint64_t r, uint8_t v) { pvar_write_u8(ctx.table, r, fbtp::kSight, v); }
    // Bit 1 of advance_flags is what the states read as the end of the running sequence. Setting
    // or clearing it by hand lets a test choose the branch without playing the sequence through;
    // the other bits are kept.
    void ended(uint64_t r, bool yes = true) {
        uint8_t& fl = moby(r).anim.advance_flags;
        fl = static_cast<uint8_t>(yes ? (fl | 2u) : (fl & ~2u));
    }
    // One full tick, update first and animation second. The update can remove the beast when it
    // bursts or falls out of the world, so the row is checked again before its animation is
    // advanced.
    void step(uint64_t r) {
        fleet_beast_update(ctx, r);
        if (!gone(r)) moby_anim_advance(ctx, r);
    }
    void heading(uint64_t r, float h) { moby(r).rotation.z = fbth::w(h); }
    uint8_t requested(uint64_t r) { return moby(r).anim.target_sequence; }
    // The frame a sequence was started at (blended in or not).
    uint32_t start_frame(uint64_t r) {
        // The set-up starts its sequence without a blend and the settle blends over 10 frames;
        // next_frame holds the start frame in both cases, so one accessor serves both.
        const formats::MobyAnimState& a = moby(r).anim;
        return a.next_frame;
    }
    // The first vector of the motion block is the velocity. Its x and y give the direction of
    // travel, which the knock-back tests recover with atan2.
    fbth::Vec4 velocity(uint64_t r) { return fbth::pvar_vec(ctx.table, r, fbtp::kMotion); }
    // Looks for a pending hit on the hero, which is target row 0, whose source is the given row.
    // The source only counts as a row when source_kind is 1, so that is checked as well.
    bool attacked(uint64_t source) {
        for (const DamageRecord& d : game().damage_table.records)
            if (d.source_kind == 1 && d.source == source && d.target == 0) return true;
        return false;
    }
    // A hit that names a moby as its source, pushing along (dx, dy). The w lane is 0, so the push
    // carries no strength marker and its length does not scale the launch.
    void hit_from(uint64_t r, uint64_t source, float dx, float dy) {
        HitTemplate h;
        h.source_kind = 1;
        h.source = source;
        h.hit_kind = 0x10000;
        h.strength = fbth::w(1.0f);
        h.direction_present = 1;
        h.direction = fbth::point(dx, dy, 1.0f, 0.0f);
        damage_submit(ctx.table, game().damage_table, r, h);
    }
};

TEST(FleetBeast, SetupWritesItsRecordAndRestartsSequenceZeroAtARandomFrame) {
    FbtRig r;
    r.beast(kFbtBeast, 110, 104);
    // With sequence 0 already requested, the test shows that the set-up restarts it at a new frame
    // instead of leaving it running.
    moby_play_anim(r.ctx, kFbtBeast, 0, 0, 0);  // sequence 0 already requested
    r.moby(kFbtBeast).anim.advance_flags = 0;
    // Dirties the byte so that the 0 expected below can only come from the set-up.
    pvar_write_u8(r.ctx.table, kFbtBeast, 41, 5);
    const uint32_t seed = r.ctx.seed;
    fleet_beast_update(r.ctx, kFbtBeast);
    const MobyRecord& m = r.moby(kFbtBeast);
    EXPECT_EQ(m.state, fbts::kIdle);
    EXPECT_NE(m.flags & moby_flag::kCollected, 0);
    EXPECT_EQ(fbth::pvar_vec(r.ctx.table, kFbtBeast, fbtp::kHome), (fbth::Vec4{110, 104, 8, 0}));
    EXPECT_EQ(r.f(kFbtBeast, fbtp::kHealth), 1.0f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kFbtBeast, fbtp::kHitCount), 1);
    EXPECT_EQ(fbth::pvar_u8(r.ctx.table, kFbtBeast, 41), 0);
    EXPECT_EQ(fbth::pvar_u8(r.ctx.table, kFbtBeast, 88), 8);
    EXPECT_EQ(fbth::pvar_u8(r.ctx.table, kFbtBeast, 90), 7);
    const float charge = r.f(kFbtBeast, fbtp::kChargeSpeed);
    EXPECT_GE(charge, 0.120000005f);
    EXPECT_LE(charge, 0.14500001f);
    EXPECT_EQ(r.i(kFbtBeast, fbtp::kRegionB), test::kFleetBeastRegion) << "copied from the home region";
    EXPECT_EQ(r.ctx.seed, fbt_steps(seed, 2)) << "the charge speed and the start frame";
    // Repeats the set-up's draws on a copy. The first went to the charge speed, so one step is
    // skipped, and the second draw modulo the 36 idle frames gives the start frame.
    uint32_t copy = fbt_steps(seed, 1);
    const uint32_t frame = rand_field15(rand_next(copy)) % 36;
    EXPECT_EQ(r.start_frame(kFbtBeast), frame) << "restarted at draw mod 36";
    // Compared as bits because an IEEE float with the pattern 0x7fffffff is a NaN, which would not
    // compare equal even to itself.
    EXPECT_EQ(m.anim.step.bits, 0x7fffffffu) << "without a blend: the console's quotient by 0 frames";
    // A second region that the level gives is kept.
    FbtRig q;
    // A fresh rig, since the region is settled during the set-up frame and the first beast is
    // already past it.
    q.beast(kFbtBeast, 110, 104);
    pvar_write_u32(q.ctx.table, kFbtBeast, fbtp::kRegionB, 5);
    fleet_beast_update(q.ctx, kFbtBeast);
    EXPECT_EQ(q.i(kFbtBeast, fbtp::kRegionB), 5);
}

// The same alarm request and hit are offered to two updates in a row. The set-up frame must leave
// both untouched, and the next one consumes both: the request word returns to 0 and the hit moves
// the beast to the knock-back.
TEST(FleetBeast, TheFirstFrameLeavesTheAlarmAndAHitWaiting) {
    FbtRig r;
    r.beast(kFbtBeast, 110, 104);
    pvar_write_u32(r.ctx.table, kFbtBeast, fbtp::kAlarmRequest, 1);
    r.hit(kFbtBeast, 1.0f, false);
    const uint8_t slot = r.moby(kFbtBeast).damage_slot;
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kIdle);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kAlarmRequest), 1u);
    EXPECT_EQ(r.moby(kFbtBeast).damage_slot, slot) << "not consumed in state 0";
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kAlarmRequest), 0u);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kKnockedBack);
    // 255 is the slot value of a moby with no hit waiting.
    EXPECT_EQ(r.moby(kFbtBeast).damage_slot, 255);
}

// The rule the rows trace: with a wake index set, the beast is active while the hero is in the
// wake or the override cuboid, and the sleep cuboids are ignored. Without one, it is active unless
// the hero is in a sleep cuboid, and the second sleep cuboid counts only beside the first. An
// index of -1 means none.
TEST(FleetBeast, TheCuboidsSwitchItOnAndOff) {
    struct Case {
        const char* name;
        int32_t wake, over, sleep, sleep_b;
        float hx, hy;
        bool active;
    };
    using test::kFleetBeastOverrideCuboid, test::kFleetBeastSleepCuboid, test::kFleetBeastSleepCuboidB,
        test::kFleetBeastWakeCuboid;
    // The row with index 40 marks the difference between no cuboid and a bad one. -1 switches the
    // wake test off and the beast runs, while 40 still counts as a wake cuboid that the hero is
    // never inside, so the beast stays inactive even with the hero at (112, 112).
    const Case cases[] = {
        {"no cuboids", -1, -1, -1, -1, 150, 116, true},
        {"inside the wake cuboid", kFleetBeastWakeCuboid, -1, -1, -1, 126, 110, true},
        {"outside the wake cuboid", kFleetBeastWakeCuboid, -1, -1, -1, 150, 110, false},
        {"outside it, inside the override", kFleetBeastWakeCuboid, kFleetBeastOverrideCuboid, -1, -1, 150, 104, true},
        {"outside both", kFleetBeastWakeCuboid, kFleetBeastOverrideCuboid, -1, -1, 150, 116, false},
        {"a wake index naming no cuboid", 40, -1, -1, -1, 112, 112, false},
        {"the wake cuboid over the sleep cuboid", kFleetBeastWakeCuboid, -1, kFleetBeastSleepCuboid, -1, 112, 112,
         true},
        {"inside the sleep cuboid", -1, -1, kFleetBeastSleepCuboid, -1, 150, 116, false},
        {"outside the sleep cuboid", -1, -1, kFleetBeastSleepCuboid, -1, 150, 104, true},
        {"inside the second sleep cuboid", -1, -1, kFleetBeastSleepCuboid, kFleetBeastSleepCuboidB, 150, 92, false},
        {"the second alone counts for nothing", -1, -1, -1, kFleetBeastSleepCuboidB, 150, 92, true},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.beast_volumes(kFbtBeast, c.wake, c.over, c.sleep, c.sleep_b);
        r.hero_at(c.hx, c.hy);
        // The colour, the target and the head record's scale are all cleared before the update, so
        // a nonzero value afterwards proves that the matching part of the update ran. Leftovers
        // from the ready call would otherwise pass for results.
        r.moby(kFbtBeast).colour_override = 0;
        pvar_write_u32(r.ctx.table, kFbtBeast, fbtp::kTarget, 0);
        // The head record is only of interest with manipulators on; the 2.1 expected at offset 112
        // is the scale that an active beast writes there.
        r.game().manipulators_enabled = 1;
        r.setf(kFbtBeast, fbtp::kHeadManip + 112, 0.0f);
        // Earlier updates may have queued requests of their own, so the test compares against the
        // count taken here and not against zero.
        const size_t calls = r.game().deferred.calls.size();
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        const MobyRecord& m = r.moby(kFbtBeast);
        EXPECT_EQ(m.always_active, c.active ? 1 : 0);
        // Bit 0 of the flags is the reverse of always_active: the two must change together in
        // every case.
        EXPECT_EQ(m.flags & 1u, c.active ? 0u : 1u);
        EXPECT_EQ(m.colour_override != 0, c.active) << "the glow runs only while active";
        EXPECT_EQ(r.game().deferred.calls.size(), calls + (c.active ? 1 : 0));
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kTarget) != 0, c.active)
            << "an inactive beast does not look for its target";
        EXPECT_EQ(r.f(kFbtBeast, fbtp::kHeadManip + 112), c.active ? 2.1f : 0.0f) << "the head record's scale";
    }
}

TEST(FleetBeast, TheGroundProbeRunsWithinReachOfTheView) {
    // Brackets the limit: 28.9 away still probes, 29.0 does not. The shadow byte and the ground
    // band are cleared below first, because the ready call may already have filled them.
    for (const auto& [dx, probed] : {std::pair{28.9f, true}, std::pair{29.0f, false}}) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.moby(kFbtBeast).shadow_byte = 0;
        r.moby(kFbtBeast).ground_band = {};
        r.hero_at(110 + dx, 110, 8);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(dx);
        EXPECT_EQ(r.moby(kFbtBeast).shadow_byte, probed ? 23 : 0);
        EXPECT_EQ(fbth::f(r.moby(kFbtBeast).ground_band[1]) != 0.0f, probed) << "the floor's band";
    }
}

// The rig state overrides the cuboids: the same wake cuboid with the hero at (150, 110) makes a
// beast in an ordinary state inactive. Here it stays active and looks for its target, but the glow
// is skipped, so the colour set below must survive and no eye request may be queued.
TEST(FleetBeast, TheRigHoldIgnoresTheCuboidsAndLeavesTheGlowAlone) {
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    r.beast_volumes(kFbtBeast, test::kFleetBeastWakeCuboid, -1, -1, -1);
    r.hero_at(150, 110);  // outside the wake cuboid
    r.moby(kFbtBeast).state = fbts::kRig;
    r.moby(kFbtBeast).colour_override = 0x80102030u;
    pvar_write_u32(r.ctx.table, kFbtBeast, fbtp::kTarget, 0);
    r.game().deferred.calls.clear();
    fleet_beast_update(r.ctx, kFbtBeast);
    const MobyRecord& m = r.moby(kFbtBeast);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.flags & 1u, 0u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kTarget), 1u) << "its senses run in full";
    EXPECT_EQ(m.colour_override, 0x80102030u);
    EXPECT_TRUE(r.game().deferred.calls.empty()) << "no eye request";
    EXPECT_EQ(m.state, fbts::kRig) << "held while the rig does not let go";
}

TEST(FleetBeast, AnInactiveBeastStillTakesHitsAndRunsItsKnockBack) {
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    r.beast_volumes(kFbtBeast, test::kFleetBeastWakeCuboid, -1, -1, -1);
    r.hero_at(150, 110);
    // One update first makes the beast inactive, and the assertion below it makes sure of that.
    // The hit then arrives at a beast that is really switched off.
    fleet_beast_update(r.ctx, kFbtBeast);
    ASSERT_EQ(r.moby(kFbtBeast).always_active, 0);
    r.hit(kFbtBeast, 0.25f, false);
    fleet_beast_update(r.ctx, kFbtBeast);
    const MobyRecord& m = r.moby(kFbtBeast);
    EXPECT_EQ(m.state, fbts::kKnockedBack);
    // This holds in the very update that takes the hit, so hits are handled before the choice
    // between active and inactive is made. If that order were turned round, the beast would miss
    // the first frame of its knock-back.
    EXPECT_EQ(m.always_active, 1) << "state 15 runs although the cuboids say inactive";
    EXPECT_EQ(m.flags & 1u, 0u);
    EXPECT_EQ(r.f(kFbtBeast, fbtp::kHealth), 0.75f);
    EXPECT_EQ(r.requested(kFbtBeast), 11);
    EXPECT_EQ(fbth::pvar_u8(r.ctx.table, kFbtBeast, fbtp::kTimerLength), 240);
}

TEST(FleetBeast, AnyHitKnocksItBackOnceWithTheWrittenLaunch) {
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    // A nonzero value here lets the check below show that the launch resets this byte.
    pvar_write_u8(r.ctx.table, kFbtBeast, fbtp::kMotion + 61, 7);
    // A tenth of the health is enough: there is no threshold below which a hit only hurts. The
    // launch values checked below are written by the hit itself and do not depend on the damage.
    r.hit(kFbtBeast, 0.1f, false);
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kKnockedBack) << "whatever the damage";
    EXPECT_FLOAT_EQ(r.f(kFbtBeast, fbtp::kHealth), 0.9f);
    EXPECT_EQ(r.f(kFbtBeast, fbtp::kMotion + 16), 0.011666669f);
    EXPECT_EQ(r.f(kFbtBeast, fbtp::kMotion + 20), 0.0066666678f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kMotion + 36), 9u);
    EXPECT_EQ(fbth::pvar_u8(r.ctx.table, kFbtBeast, fbtp::kMotion + 61), 0);
    EXPECT_EQ(r.f(kFbtBeast, 368), -1.0f);
    EXPECT_EQ(r.f(kFbtBeast, 372), -1.0f);
    EXPECT_EQ(r.moby(kFbtBeast).flags & moby_flag::kCollected, 0) << "cleared by the knock-back state";
    // A second hit during the knock-back is consumed without effect.
    r.hit(kFbtBeast, 0.5f, false);
    // The slot must still be released although the hit has no effect. Health stays at 0.9 where it
    // would have dropped to 0.4, and the slot reads 255 again.
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_FLOAT_EQ(r.f(kFbtBeast, fbtp::kHealth), 0.9f);
    EXPECT_EQ(r.moby(kFbtBeast).damage_slot, 255);
}

TEST(FleetBeast, TheKnockBackHeadsAlongThePushScaledByTheMarker) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float dx, dy, dz;
        bool marked;
        float heading, horizontal, vertical;
    };
    // Without the marker only the direction of the push matters: (0, 3) launches at the same
    // speeds as (1, 0). With it, the planar length scales the horizontal speed and z the vertical
    // one: for (0, 2, 0.5), 0.31666669 times 2 is 0.63333338 and 0.26166669 times 0.5 is
    // 0.13083334. A NaN x counts as the largest float, so y = 1 beside it is negligible and the
    // heading comes out as 0.
    const Case cases[] = {
        {"along +x", 1, 0, 1, false, 0.0f, 0.31666669f, 0.26166669f},
        {"along +y", 0, 3, 1, false, 1.5707964f, 0.31666669f, 0.26166669f},
        {"marked: the planar length and z scale the speeds", 0, 2, 0.5f, true, 1.5707964f, 0.63333338f,
         0.13083334f},
        {"no direction: heading 0", 0, 0, 1, false, 0.0f, 0.31666669f, 0.26166669f},
        {"a NaN lane counts as the largest float", kNan, 1, 1, false, 0.0f, 0.31666669f, 0.26166669f},
        {"an infinite lane too", 1, -kInf, 1, false, -1.5707964f, 0.31666669f, 0.26166669f},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        HitTemplate h;
        h.hit_kind = 0x10000;
        h.strength = fbth::w(1.0f);
        h.direction_present = 1;
        // The marker is a bit pattern carried in the w lane of the direction, not a quantity,
        // which is why it is built from bits. Any other w, such as the 0 here, leaves the push
        // unscaled.
        h.direction = fbth::point(c.dx, c.dy, c.dz, c.marked ? Ps2Float::from_bits(kPlanarPushMarker).to_host() : 0.0f);
        damage_submit(r.ctx.table, r.game().damage_table, kFbtBeast, h);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        ASSERT_EQ(r.moby(kFbtBeast).state, fbts::kKnockedBack);
        EXPECT_FLOAT_EQ(r.f(kFbtBeast, fbtp::kMotion + 24), c.horizontal);
        EXPECT_FLOAT_EQ(r.f(kFbtBeast, fbtp::kMotion + 28), c.vertical);
        const fbth::Vec4 v = r.velocity(kFbtBeast);
        EXPECT_NEAR(std::atan2(v[1], v[0]), c.heading, 1e-5f);
    }
}

TEST(FleetBeast, AHitFromAClass99MobyThrowsItTowardHome) {
    // Class 98 is the control: the setup is the same, but its hit follows the push along +x and
    // gives heading 0, while class 99 ignores the push and sends the beast along -y, a heading of
    // minus half pi.
    for (const uint16_t source_class : {uint16_t{99}, uint16_t{98}}) {
        FbtRig r;
        r.ready(kFbtBeast, 104, 110);
        // Moved after ready, so home stays at (104, 110) and lies 8 away along -y.
        r.place(kFbtBeast, 104, 118, 8);  // home lies along -y
        r.moby(kFbtOther).class_id = source_class;
        r.moby(kFbtOther).state = 1;
        r.place(kFbtOther, 104, 118, 8);
        r.hit_from(kFbtBeast, kFbtOther, 1, 0);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(source_class);
        ASSERT_EQ(r.moby(kFbtBeast).state, fbts::kKnockedBack);
        const fbth::Vec4 v = r.velocity(kFbtBeast);
        EXPECT_NEAR(std::atan2(v[1], v[0]), source_class == 99 ? -1.5707964f : 0.0f, 1e-5f);
    }
}

TEST(FleetBeast, AnAlarmRequestStartsTheTimerAndALaterOneRestartsIt) {
    // The frame time factor scales the length of the alarm, not the rate it runs down: it still
    // loses 1 per update. With a draw of 200.7 and a factor of 2, the timer is set to 401 and
    // reads 400 after the same update, then 397 after three more.
    for (const float factor : {1.0f, 2.0f}) {
        FbtRig r;
        r.game().frame_time_factor = fbth::w(factor);
        r.ready(kFbtBeast, 110, 110);
        pvar_write_u32(r.ctx.table, kFbtBeast, fbtp::kAlarmRequest, 7);
        // Predicts the timer by making the draw on a copy of the seed. This works only while the
        // alarm's draw is the first one in the update, so a new draw placed before it would break
        // the expectation.
        uint32_t copy = r.ctx.seed;
        const float draw = fbth::f(ps2_rand_float(copy, fbth::w(180.0f), fbth::w(240.0f)));
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(factor);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kAlarmRequest), 0u);
        EXPECT_EQ(r.f(kFbtBeast, fbtp::kAlarm), std::trunc(draw * factor) - 1.0f);
        EXPECT_GE(r.f(kFbtBeast, fbtp::kAlarm), 179.0f * factor);
        for (int k = 0; k < 3; ++k) fleet_beast_update(r.ctx, kFbtBeast);
        EXPECT_EQ(r.f(kFbtBeast, fbtp::kAlarm), std::trunc(draw * factor) - 4.0f);
        // Less than one step remains, so a plain subtraction would leave -0.5. The timer has to
        // stop at 0, since a positive value is what lets the beast pursue the hero outside its
        // region.
        r.setf(kFbtBeast, fbtp::kAlarm, 0.5f);
        fleet_beast_update(r.ctx, kFbtBeast);
        EXPECT_EQ(r.f(kFbtBeast, fbtp::kAlarm), 0.0f) << "held at 0";
        pvar_write_u32(r.ctx.table, kFbtBeast, fbtp::kAlarmRequest, 1);
        fleet_beast_update(r.ctx, kFbtBeast);
        EXPECT_GE(r.f(kFbtBeast, fbtp::kAlarm), 179.0f * factor) << "restarted";
    }
}

// The byte has three computed values: 0 when the line to the target is blocked, 1 when it is clear
// but outside the facing cone, 2 when it is clear and within the cone. Beyond the range it is not
// computed and keeps its old value, which the rows show as 3.
TEST(FleetBeast, TheSightByteByLineConeAndRange) {
    struct Case {
        const char* name;
        float bx, by, hx, hy, hz;
        uint8_t sight;
        float bz = 8.0f;
    };
    // The angles are 59 and 61 degrees in radians, one on each side of a 60-degree half cone, with
    // the hero 10 away from a beast that faces along +x.
    const float c59 = 10.0f * std::cos(1.0297443f), s59 = 10.0f * std::sin(1.0297443f);
    const float c61 = 10.0f * std::cos(1.0646508f), s61 = 10.0f * std::sin(1.0646508f);
    // The range ends short of 64: from y 110 a hero at 46.5 is 63.5 away and is computed, while
    // one at 46 is exactly 64 away and is not. The cone comes second to the line, so a hero behind
    // the wall reads 0 whatever the facing.
    const Case cases[] = {
        {"in front", 110, 110, 120, 110, 8, 2},
        {"59 degrees off the facing", 110, 110, 110 + c59, 110 + s59, 8, 2},
        {"61 degrees off", 110, 110, 110 + c61, 110 + s61, 8, 1},
        {"behind", 110, 110, 100, 110, 8, 1},
        {"behind the wall", 110, 150, 110, 170, 8, 0},
        {"63.5 from its aim point", 110, 110, 110, 46.5f, 7, 1},
        {"64 from it: kept", 110, 110, 110, 46, 7, 3},
        {"far: kept", 110, 110, 200, 110, 8, 3},
        // Over the wall's top (z 16) from a beast at z 14: the line starts 1
        // above it.
        {"just under the top", 110, 150, 110, 170, 15.6f, 0, 14.0f},
        {"just over it", 110, 150, 110, 170, 16.6f, 1, 14.0f},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, c.bx, c.by);
        r.place(kFbtBeast, c.bx, c.by, c.bz);
        // 3 is none of the values the update computes, so finding it afterwards proves that the
        // byte was left alone.
        r.set_sight(kFbtBeast, 3);
        r.hero_at(c.hx, c.hy, c.hz);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.sight(kFbtBeast), c.sight);
        // Checked in every case, the far one included: the target and its aim points are written
        // even when the range keeps the sight byte from being computed.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kTarget), 1u) << "the hero (row 0) + 1";
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kTargetKind), 0u);
        EXPECT_EQ(fbth::pvar_vec(r.ctx.table, kFbtBeast, fbtp::kTargetAim), fbth::vec(r.ctx.hero.head_point));
        EXPECT_EQ(fbth::pvar_vec(r.ctx.table, kFbtBeast, fbtp::kTargetAimB), fbth::vec(r.ctx.hero.look_point));
    }
}

TEST(FleetBeast, ADecoyWithin128TakesTheHerosPlace) {
    // The decoy wins by presence and not by nearness: at 127.5 it is farther off than the hero,
    // who stands 90 away, and still becomes the target. At 128.5 it is ignored and the hero is
    // taken again. Kind 0 is the hero and 1 a decoy.
    for (const auto& [distance, decoy] : {std::pair{127.5f, true}, std::pair{128.5f, false}}) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.moby(kFbtOther).class_id = 203;
        r.moby(kFbtOther).state = 3;
        r.place(kFbtOther, 110 - distance, 110, 8);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(distance);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kTargetKind), decoy ? 1u : 0u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kTarget), decoy ? kFbtOther + 1 : 1u);
    }
}

TEST(FleetBeast, TheHomeRegionHoldsTheHero) {
    struct Case {
        const char* name;
        int32_t region;
        float hx;
        bool inside;
    };
    // Valid region indices start at 0, so testing the word for nonzero would lose region 0. Both
    // -1 and an index past the table, such as 40, must answer no without reading a region.
    const Case cases[] = {
        {"inside", test::kFleetBeastRegion, 112, true},
        {"outside", test::kFleetBeastRegion, 126, false},
        {"region 0 is a region", test::kUnitTerritory, 112, true},
        {"none", -1, 112, false},
        {"past the table", 40, 112, false},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.beast(kFbtBeast, 110, 110);
        pvar_write_u32(r.ctx.table, kFbtBeast, fbtp::kRegion, static_cast<uint32_t>(c.region));
        r.hero_at(c.hx, 112);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fleet_beast_hero_in_region(r.ctx, kFbtBeast), c.inside);
    }
}

TEST(FleetBeast, AnUntargetableHeroClearsTheTargetAndKeepsTheSight) {
    // Either condition on its own makes the hero untargetable: state 114 or state kind 24. Both
    // must lead to kind 2, a target word of 0 and a zeroed position.
    for (const bool scripted : {true, false}) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.hero_at(120, 110);
        fleet_beast_update(r.ctx, kFbtBeast);
        // The sight has to be 2 before the hero moves behind the beast. Only then does a 2
        // afterwards mean that the byte was kept.
        ASSERT_EQ(r.sight(kFbtBeast), 2);
        if (scripted) r.ctx.hero.state = 114;
        else r.ctx.hero.state_kind = 24;
        r.hero_at(100, 110);  // behind it: 1 if it were computed
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(scripted);
        EXPECT_EQ(r.sight(kFbtBeast), 2);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kTargetKind), 2u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFbtBeast, fbtp::kTarget), 0u);
        EXPECT_EQ(fbth::pvar_vec(r.ctx.table, kFbtBeast, fbtp::kTargetPosition), (fbth::Vec4{0, 0, 0, 0}));
    }
}

TEST(FleetBeast, TheHeadAimsAtTheHeroWithinItsLimits) {
    struct Case {
        const char* name;
        float heading, hx, hy, hz;
        float pitch, yaw;
    };
    // Negative pitch looks up. The level case is the arctangent of 0.5 over 10, about 0.04996. Yaw
    // is held within 60 degrees and pitch within 30. On the seam row the hero lies at 3.0916 and
    // the beast faces -3.0; the difference of 6.0916 wraps to -0.1916, a small turn to the right
    // instead of a clamped one to the left. Straight overhead there is no planar direction and the
    // yaw stays 0.
    const Case cases[] = {
        {"ahead, the aim point 0.5 above the pivot", 0, 120, 110, 8, -0.049958397f, 0.0f},
        {"to the left: the yaw limit", 0, 110, 120, 8, -0.049958397f, 1.0471976f},
        {"to the right", 0, 110, 100, 8, -0.049958397f, -1.0471976f},
        {"high above: the pitch limit", 0, 120, 110, 30, -0.5235988f, 0.0f},
        {"far below", 0, 120, 110, -10, 0.5235988f, 0.0f},
        {"across the seam, wrapped", -3.0f, 100, 110.5f, 8, -0.04989616f, -0.19155f},
        {"straight overhead", 0, 110, 110, 20, -0.5235988f, 0.0f},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.heading(kFbtBeast, c.heading);
        r.hero_at(c.hx, c.hy, c.hz);
        const FleetBeastHeadAim aim = fleet_beast_head_targets(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(aim.pitch, c.pitch, 2e-5f);
        EXPECT_NEAR(aim.yaw, c.yaw, 2e-5f);
    }
}

// The glow colour's channels packed R, G, B, A from the low byte.
constexpr uint32_t fbt_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

TEST(FleetBeast, TheGlowPulsesByStateTowardItsColour) {
    struct Case {
        const char* name;
        uint8_t state;
        float factor;
        uint64_t frame;
        uint32_t from, to;
    };
    // Grey starts with its alpha already at the 128 that both modes aim for, so only the colour
    // channels move in the rows that use it.
    const uint32_t grey = fbt_rgba(128, 128, 128, 128);
    // At the half period the sine is 0: green mode aims at (50, 180, 20),
    // red mode at (180, 25, 20); a quarter in at -1, three quarters at +1.
    const Case cases[] = {
        {"idle: green, 170 frames", fbts::kIdle, 1, 85, 0, fbt_rgba(5, 18, 2, 12)},
        {"setup", fbts::kSetup, 1, 85 + 170, 0, fbt_rgba(5, 18, 2, 12)},
        {"settle", fbts::kSettle, 1, 85, 0, fbt_rgba(5, 18, 2, 12)},
        {"past the states", 16, 1, 85, 0, fbt_rgba(5, 18, 2, 12)},
        {"tumble: red, 90 frames", fbts::kTumble, 1, 45, 0, fbt_rgba(18, 2, 2, 12)},
        {"taunt in disguise", fbts::kTauntDisguised, 1, 45 + 270, 0, fbt_rgba(18, 2, 2, 12)},
        {"taunt: red, 50 frames", fbts::kTaunt, 1, 25, 0, fbt_rgba(18, 2, 2, 12)},
        {"walk home", fbts::kWalkHome, 1, 75, 0, fbt_rgba(18, 2, 2, 12)},
        {"13", 13, 1, 25, 0, fbt_rgba(18, 2, 2, 12)},
        {"knocked back", fbts::kKnockedBack, 1, 25, 0, fbt_rgba(18, 2, 2, 12)},
        {"scaled period, a quarter in", fbts::kTaunt, 2, 25, 0, fbt_rgba(11, 1, 1, 12)},
        {"scaled period, three quarters in", fbts::kTaunt, 2, 75, 0, fbt_rgba(25, 3, 3, 12)},
        {"green from grey", fbts::kIdle, 1, 85, grey, fbt_rgba(120, 133, 117, 128)},
        {"red from grey", fbts::kCharge, 1, 25, grey, fbt_rgba(133, 117, 117, 128)},
        {"the rig leaves it alone", fbts::kRig, 1, 25, grey, grey},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        // The factor stretches the period: the taunt's 50 frames become 100 at a factor of 2, so
        // frames 25 and 75 fall on the quarter and three-quarter points, where the sine is at its
        // extremes.
        r.game().frame_time_factor = fbth::w(c.factor);
        r.moby(kFbtBeast).state = c.state;
        r.moby(kFbtBeast).colour_override = c.from;
        // The pulse takes its phase from the global frame count and not from a timer of its own,
        // so beasts in the same glow mode with the same period pulse together.
        r.ctx.frame = c.frame;
        const size_t calls = r.game().deferred.calls.size();
        fleet_beast_glow(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kFbtBeast).colour_override, c.to);
        EXPECT_EQ(r.game().deferred.calls.size(), calls + (c.state == fbts::kRig ? 0 : 1));
    }
}

TEST(FleetBeast, TheTruncatingBlendSettlesTheAlphaFromAboveAt128AndFromBelowShortOfIt) {
    // The blend stalls where a tenth of the gap is less than one step. From below, 119 + 0.9
    // truncates back to 119 and never gets further. From above, 129 - 0.1 truncates to 128, which
    // is the target. The starting alpha 0xC8 is 200.
    for (const auto& [from, alpha] : {std::pair{0u, 119u}, std::pair{0xC8000000u, 128u}}) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.moby(kFbtBeast).colour_override = from;
        for (int k = 0; k < 100; ++k) {
            // Every call of the glow queues an eye request, so the queue is emptied on each round
            // to keep it from filling up.
            r.game().deferred.calls.clear();
            fleet_beast_glow(r.ctx, kFbtBeast);
        }
        EXPECT_EQ(r.moby(kFbtBeast).colour_override >> 24, alpha) << from;
    }
}

TEST(FleetBeast, TheEyesAreThreeGlowsOfItsColourBehindTheBlockGuard) {
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    r.hero_at(120, 110);
    r.game().deferred.calls.clear();
    fleet_beast_update(r.ctx, kFbtBeast);
    ASSERT_EQ(r.game().deferred.calls.size(), 1u);
    const DeferredCall& call = r.game().deferred.calls[0];
    EXPECT_EQ(call.kind, deferred_kind::kBillboards);
    EXPECT_EQ(call.value, kFbtEyesRecord);
    EXPECT_EQ(call.argument, kFbtBeast);
    // Changed after the request was queued, so the check on the colour shows that the glows are
    // built from the beast as it is when the hook runs. The red, green and blue bits are taken
    // over and the alpha is replaced by 0x30.
    r.moby(kFbtBeast).colour_override = 0x80112233u;
    LevelUnitHooks hooks;
    const FxBillboards eyes = unit_fx_hooks_a_with(hooks, r.ctx.table, r.game(), kFbtEyesRecord, kFbtBeast);
    ASSERT_EQ(eyes.size(), 3u);
    for (const FxBillboard& b : eyes) {
        EXPECT_EQ(b.half_size, 0.2f);
        EXPECT_EQ(b.camera_offset, 0.08f);
        EXPECT_EQ(b.colour, 0x30112233u);
        // The class has no eye joints: each eye sits at the beast.
        EXPECT_EQ(b.position, (std::array<float, 3>{110, 110, 8}));
    }
    // The eye points are its own: another one moves the glows.
    fbth::set_pvar_vec(r.ctx.table, kFbtBeast, fbtp::kEyes + 32, {1, 2, 3, 0});
    EXPECT_EQ(fleet_beast_eyes(r.moby(kFbtBeast), 0, 3)[2].position, (std::array<float, 3>{1, 2, 3}));
    // The two numbers bound a range of eyes, the end not included: 0 to 3 gives three glows and 1
    // to 3 gives two.
    EXPECT_EQ(fleet_beast_eyes(r.moby(kFbtBeast), 1, 3).size(), 2u);
    // One byte short of the full 704-byte block. The hook runs outside the beast's own update, so
    // it cannot count on the block having been grown and must return nothing for a short block or
    // for a row that does not exist.
    r.moby(kFbtBeast).pvars.resize(703);
    EXPECT_TRUE(unit_fx_hooks_a_with(hooks, r.ctx.table, r.game(), kFbtEyesRecord, kFbtBeast).empty());
    EXPECT_TRUE(unit_fx_hooks_a_with(hooks, r.ctx.table, r.game(), kFbtEyesRecord, 9999).empty());
}

TEST(FleetBeast, AFullDeferredQueueDropsTheEyeRequest) {
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    // Filled with default requests, so the last entry shows whether the new one was dropped or
    // written over an old one. Losing the request must not disturb the rest of the queue.
    r.game().deferred.calls.assign(kDeferredQueueLimit, DeferredCall{});
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.game().deferred.calls.size(), kDeferredQueueLimit);
    EXPECT_EQ(r.game().deferred.calls.back(), DeferredCall{});
}

TEST(FleetBeast, ItNoticesOnlyWhileSeenOneTimeIn31) {
    struct Case {
        const char* name;
        uint8_t sight;
        bool hit31;
        uint8_t state;
        int draws;
    };
    // The order of the tests matters as much as the result: an unseen beast makes no draw at all,
    // so it does not shift the random choices of the others, while a seen one uses up a draw
    // whether or not it notices.
    const Case cases[] = {
        {"unseen: no draw", 0, true, fbts::kIdle, 0},
        {"seen, no luck", 1, false, fbts::kIdle, 1},
        {"seen", 1, true, fbts::kNotice, 1},
        {"seen in front", 2, true, fbts::kNotice, 1},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        // The hero stands 90 away, out of range, so the value forced here is still in place when
        // the idle state reads it.
        r.set_sight(kFbtBeast, c.sight);
        r.ctx.seed = fbt_seed([&](uint32_t d) { return (d % 31 == 0) == c.hit31; });
        const uint32_t seed = r.ctx.seed;
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kFbtBeast).state, c.state);
        EXPECT_EQ(r.ctx.seed, fbt_steps(seed, c.draws));
        if (c.state == fbts::kNotice) {
            EXPECT_EQ(r.requested(kFbtBeast), 1);
        }
    }
}

TEST(FleetBeast, TheNoticeEndsInATauntOrASearch) {
    struct Case {
        const char* name;
        uint8_t sight;
        bool ended;
        uint32_t first;  // the first draw mod 3
        uint8_t body;
        uint8_t state, sequence;
    };
    // Nothing happens until the sequence ends. Then a beast that has the hero in front taunts and
    // any other searches. A first draw divisible by 3 picks the taunt with sequence 2, which
    // leaves the state at the notice, so the same choice comes up again when that sequence ends.
    // The disguise is body 3.
    const Case cases[] = {
        {"still noticing", 2, false, 1, 0, fbts::kNotice, 1},
        {"seen in front: taunt", 2, true, 1, 0, fbts::kTaunt, 8},
        {"in the disguise", 2, true, 1, 3, fbts::kTauntDisguised, 7},
        {"the taunt that keeps the state", 2, true, 0, 0, fbts::kNotice, 2},
        {"seen aside: search", 1, true, 1, 0, fbts::kSearch, 3},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.moby(kFbtBeast).state = fbts::kNotice;
        moby_play_anim(r.ctx, kFbtBeast, 1, 0, 0);
        r.set_sight(kFbtBeast, c.sight);
        r.ended(kFbtBeast, c.ended);
        r.ctx.hero.active_body = c.body;
        r.ctx.seed = fbt_seed([&](uint32_t d) { return d % 3 == c.first; });
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kFbtBeast).state, c.state);
        EXPECT_EQ(r.requested(kFbtBeast), c.sequence);
        if (c.state == fbts::kSearch) {
            // Both counters start from 120 on entry. The hold keeps an unseen target from ending
            // the search, and the countdown keeps a disguised hero from being taunted at once.
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kFbtBeast, fbtp::kSearchHold), 120);
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kFbtBeast, fbtp::kSearchCountdown), 120);
        }
    }
}

TEST(FleetBeast, TauntsAttackByAlarmOrRegionOneTimeIn20) {
    struct Case {
        const char* name;
        uint8_t sight;
        float hx, alarm;
        bool ended;
        uint32_t a, b;  // the first draw mod 20 (mod 3 for the taunt), the second mod 7
        uint8_t state, sequence;
    };
    // With the hero in front, an alarm or a hero in the region allows the attack on a draw
    // divisible by 20. Failing both, the beast waits for its sequence to end and picks another
    // taunt: a draw divisible by 3 gives sequence 2, otherwise a second draw modulo 7 chooses
    // between 8 and 7. Seen but not in front, a draw divisible by 20 leads to the search.
    const Case cases[] = {
        {"the hero in the region", 2, 120, 0, false, 0, 1, fbts::kFace, 1},
        {"no luck", 2, 120, 0, false, 5, 1, fbts::kTaunt, 8},
        {"the alarm outside the region", 2, 200, 90, false, 0, 1, fbts::kFace, 1},
        {"outside, no alarm, the sequence running", 2, 200, 0, false, 0, 1, fbts::kTaunt, 8},
        {"outside, taunt again: sequence 2", 2, 200, 0, true, 0, 1, fbts::kTaunt, 2},
        {"sequence 8", 2, 200, 0, true, 1, 0, fbts::kTaunt, 8},
        {"sequence 7", 2, 200, 0, true, 1, 3, fbts::kTaunt, 7},
        {"not seen in front: search", 1, 200, 0, false, 0, 1, fbts::kSearch, 3},
        {"not seen, no luck", 1, 200, 0, false, 7, 1, fbts::kTaunt, 8},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.moby(kFbtBeast).state = fbts::kTaunt;
        moby_play_anim(r.ctx, kFbtBeast, 8, 0, 0);
        r.hero_at(c.hx, 110);
        r.set_sight(kFbtBeast, c.sight);
        // The update takes 1 off the alarm before the state runs, so one more than the wanted
        // value is written. The state then sees exactly c.alarm, and a row with 0 really has no
        // alarm.
        r.setf(kFbtBeast, fbtp::kAlarm, c.alarm + 1.0f);
        r.ended(kFbtBeast, c.ended);
        // Mirrors the branch the update will take, because the first draw is read modulo 3 when a
        // new taunt is picked and modulo 20 otherwise. The seed has to be searched with the
        // matching remainder.
        const bool taunting = c.ended && c.hx > 150;
        r.ctx.seed = fbt_seed2([&](uint32_t d) { return taunting ? (d % 3 == 0) == (c.a == 0) : d % 20 == c.a; },
                               [&](uint32_t d) { return d % 7 == c.b; });
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kFbtBeast).state, c.state);
        EXPECT_EQ(r.requested(kFbtBeast), c.sequence);
    }
}

TEST(FleetBeast, TheFaceTurnFollowsItsRateRule) {
    struct Case {
        const char* name;
        float error, rate, next;
    };
    // The next rate is the old one less 30 percent, plus 0.03 scaled by the error over 0.15707964
    // (9 degrees) and at most whole. From 0.05 with a large error that is 0.035 + 0.03 = 0.065.
    // The result is held to 7.5 degrees, where 0.2 would give 0.17, and to the error itself, where
    // 0.0369 would overshoot an error of 0.01.
    const Case cases[] = {
        {"from rest", 0.5f, 0.0f, 0.03f},
        {"from rest, to the right", -0.5f, 0.0f, -0.03f},
        {"fast: the 7.5-degree clamp", 0.5f, 0.2f, 0.1308997f},
        {"near: the error's clamp", 0.01f, 0.05f, 0.01f},
        {"a small error's share", 0.1f, 0.0f, 0.1f / 0.15707964f * 0.03f},
        {"the rate decays", 0.5f, 0.05f, 0.05f * -0.3f + 0.03f + 0.05f},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.moby(kFbtBeast).state = fbts::kFace;
        moby_play_anim(r.ctx, kFbtBeast, 1, 0, 0);
        r.ended(kFbtBeast, false);
        r.heading(kFbtBeast, 0.2f);
        // The hero is put 20 away in the direction that differs from the heading by exactly the
        // row's error.
        r.hero_at(110 + 20 * std::cos(0.2f + c.error), 110 + 20 * std::sin(0.2f + c.error));
        r.setf(kFbtBeast, fbtp::kTurnRate, c.rate);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(r.f(kFbtBeast, fbtp::kTurnRate), c.next, 1e-6f);
        // The new rate is applied in the same update in which it is computed, so the heading moves
        // by the new value and not by the old one.
        EXPECT_NEAR(fbth::f(r.moby(kFbtBeast).rotation.z), 0.2f + c.next, 1e-6f);
        EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kFace);
    }
    // The turn across the seam stays wrapped.
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    r.moby(kFbtBeast).state = fbts::kFace;
    r.ended(kFbtBeast, false);
    r.heading(kFbtBeast, 3.1f);
    // The hero lies at about -3.0916, which is 0.0916 to the left of 3.1 across the seam. The rate
    // becomes about 0.0875 and the heading 3.1875, past pi, so it has to be stored as about
    // -3.0957.
    r.hero_at(90, 109);
    r.setf(kFbtBeast, fbtp::kTurnRate, 0.1f);
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_LT(fbth::f(r.moby(kFbtBeast).rotation.z), 0.0f);
}

TEST(FleetBeast, TheFaceEndsInTheChargeOnlyWithAlarmOrRegion) {
    // x 120 is inside the region and 130 is outside. Both outcomes request sequence 9, so only the
    // state tells the charge and the walk home apart.
    for (const auto& [hx, alarm, state] : {std::tuple{120.0f, 0.0f, fbts::kCharge}, std::tuple{130.0f, 0.0f, fbts::kWalkHome},
                                           std::tuple{130.0f, 50.0f, fbts::kCharge}}) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.moby(kFbtBeast).state = fbts::kFace;
        r.hero_at(hx, 110);
        r.setf(kFbtBeast, fbtp::kAlarm, alarm);
        r.ended(kFbtBeast);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(hx + alarm);
        EXPECT_EQ(r.moby(kFbtBeast).state, state);
        EXPECT_EQ(r.requested(kFbtBeast), 9);
    }
}

TEST(FleetBeast, TheChargeKeepsToItsLeashAndStrikesWithin1Point8) {
    struct Case {
        const char* name;
        float bx, hx, hz, alarm;
        uint8_t state;
    };
    // The leash is measured from home: with the beast at 135, a hero at 142.5 is only 7.5 from it
    // but 32.5 from home, over the limit of 32. The strike uses the planar distance alone, so a
    // hero 6 above still triggers it, although 3.5 above ends a pursuit that rests on the alarm.
    const Case cases[] = {
        {"the hero in the region", 110, 120, 8, 0, fbts::kCharge},
        {"within 1.8: the strike", 110, 111.5f, 8, 0, fbts::kStrike},
        {"within 1.8 in the plane, however high", 110, 111.5f, 14, 0, fbts::kStrike},
        {"outside the region without the alarm", 110, 130, 8, 0, fbts::kWalkHome},
        {"outside with the alarm", 110, 140, 8, 60, fbts::kCharge},
        {"more than 32 from home", 110, 143, 8, 60, fbts::kWalkHome},
        {"more than 3 above", 110, 140, 11.5f, 60, fbts::kWalkHome},
        {"the leash is from home, not from it", 135, 140, 8, 60, fbts::kCharge},
        {"past it from home", 135, 142.5f, 8, 60, fbts::kWalkHome},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        // Home was fixed at 110 by the ready call, so this moves the beast out along its leash
        // without moving the leash.
        r.place(kFbtBeast, c.bx, 110, 8);
        r.moby(kFbtBeast).state = fbts::kCharge;
        moby_play_anim(r.ctx, kFbtBeast, 9, 0, 0);
        r.hero_at(c.hx, 110, c.hz);
        r.setf(kFbtBeast, fbtp::kAlarm, c.alarm);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kFbtBeast).state, c.state);
        if (c.state != fbts::kStrike) {
            EXPECT_EQ(fbth::f(r.moby(kFbtBeast).anim.speed), 1.8f);
        }
        if (c.state == fbts::kStrike) {
            EXPECT_EQ(r.requested(kFbtBeast), 10);
            // The strike skips the opening of its sequence, so the time until its hit window is
            // counted from frame 5.
            EXPECT_EQ(r.start_frame(kFbtBeast), 5) << "from frame 5";
        } else {
            EXPECT_EQ(r.requested(kFbtBeast), 9);
        }
    }
}

TEST(FleetBeast, TheStrikeLandsInItsWindowConeReachAndHeight) {
    struct Case {
        const char* name;
        float phase;
        int32_t frame;
        float heading, hx, hz;
        bool lands;
    };
    // The window runs from 17.25 to 17.75 with both ends included, taking the frame plus the
    // phase. The other limits lie between the paired rows: 14 and 16 degrees, 2.7 and 2.8 away,
    // 0.9 and 1 above. On the seam row the hero lies at pi and the heading is -3.1, which is about
    // 2.4 degrees once wrapped.
    const Case cases[] = {
        {"at frame 17.5", 0.5f, 17, 0, 112, 8, true},
        {"17.25", 0.25f, 17, 0, 112, 8, true},
        {"17.75", 0.75f, 17, 0, 112, 8, true},
        {"17.2", 0.2f, 17, 0, 112, 8, false},
        {"17.245", 0.245f, 17, 0, 112, 8, false},
        {"17.755", 0.755f, 17, 0, 112, 8, false},
        {"facing it across the seam", 0.5f, 17, -3.1f, 108, 8, true},
        {"17.8", 0.8f, 17, 0, 112, 8, false},
        {"14 degrees off", 0.5f, 17, 0.24434610f, 112, 8, true},
        {"16 degrees off", 0.5f, 17, 0.27925268f, 112, 8, false},
        {"2.7 away", 0.5f, 17, 0, 112.7f, 8, true},
        {"2.8 away", 0.5f, 17, 0, 112.8f, 8, false},
        {"0.9 above", 0.5f, 17, 0, 112, 8.9f, true},
        {"1 above", 0.5f, 17, 0, 112, 9, false},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 104);
        r.moby(kFbtBeast).state = fbts::kStrike;
        r.heading(kFbtBeast, c.heading);
        moby_play_anim(r.ctx, kFbtBeast, 10, 0, 0);
        // Pins the animation between two frames: 17 and 18 with phase 0.5 read as 17.5. The flags
        // are cleared afterwards so that the sequence does not count as ended, which would send
        // the beast home in place of striking.
        moby_set_anim_frame(r.ctx, kFbtBeast, 10, c.frame);
        formats::MobyAnimState& a = r.moby(kFbtBeast).anim;
        a.next_frame = static_cast<uint8_t>(c.frame + 1);
        a.phase = fbth::w(c.phase);
        a.advance_flags = 0;
        r.hero_at(c.hx, 104, c.hz);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.attacked(kFbtBeast), c.lands);
        EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kStrike);
        if (!c.lands) continue;
        for (const DamageRecord& d : r.game().damage_table.records) {
            if (d.source != kFbtBeast || d.source_kind != 1) continue;
            EXPECT_EQ(d.hit_kind, 1);
            EXPECT_EQ(fbth::f(d.strength), 1.0f);
            EXPECT_EQ(fbth::vec(d.hit_point), (fbth::Vec4{c.hx, 104, c.hz + 0.75f, 1}));
            // The push follows the beast's heading and not the line to the hero, with a planar
            // length of 0.2. At 14 degrees off it is about (0.194, 0.048), although the hero
            // stands straight along +x.
            EXPECT_NEAR(fbth::f(d.direction.x), 0.2f * std::cos(c.heading), 1e-6f);
            EXPECT_NEAR(fbth::f(d.direction.y), 0.2f * std::sin(c.heading), 1e-6f);
        }
    }
    // Its end sends it home walking.
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    r.moby(kFbtBeast).state = fbts::kStrike;
    moby_play_anim(r.ctx, kFbtBeast, 10, 0, 0);
    r.ended(kFbtBeast);
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kWalkHome);
    EXPECT_EQ(r.requested(kFbtBeast), 9);
}

TEST(FleetBeast, TheReachGrowsWithWalkingSpeedAndFrameTime) {
    struct Case {
        float speed, factor, reach;
    };
    // The reach is 1.5 plus half the product of speed and frame time factor: 60 times 2 halved is
    // 60, giving 61.5. The last row guards a product that overflows: as an infinity it would turn
    // into a NaN when multiplied by the speed of 0, while the largest float times 0 is 0 and
    // leaves 1.5.
    const Case cases[] = {
        {0.0f, 1.0f, 1.5f},
        {60.0f, 1.0f, 31.5f},
        {60.0f, 2.0f, 61.5f},
        {6.0f, 1.0f, 4.5f},
        {0.0f, std::numeric_limits<float>::max(), 1.5f},  // an overflowing product is the largest float
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.beast(kFbtBeast, 110, 110);
        r.game().frame_time_factor = fbth::w(c.factor);
        r.setf(kFbtBeast, fbtp::kWalkSpeed, c.speed);
        SCOPED_TRACE(c.speed);
        EXPECT_FLOAT_EQ(fleet_beast_reach(r.ctx, kFbtBeast), c.reach);
    }
}

TEST(FleetBeast, TheWalkHomeSearchesAtHomeAndStrikesOnlyInTheRegionWithinReach) {
    struct Case {
        const char* name;
        float bx, hx;
        bool ended, region;
        uint8_t state;
    };
    // Home at x 110; walking west at 5/60 a frame (reach 1.5417).
    const Case cases[] = {
        {"on its way", 118, 140, true, true, fbts::kWalkHome},
        {"the hero within reach", 118, 119.3f, true, true, fbts::kStrike},
        {"beyond it", 118, 119.6f, true, true, fbts::kWalkHome},
        {"within reach, no region", 118, 119.3f, true, false, fbts::kWalkHome},
        {"within reach, the sequence running", 118, 119.3f, false, true, fbts::kWalkHome},
        {"within 1.4 of home, running", 111.2f, 140, false, true, fbts::kWalkHome},
        {"within 1.4 of home, ended", 111.2f, 140, true, true, fbts::kSearch},
        {"within 0.3", 110.3f, 140, false, true, fbts::kSearch},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        r.place(kFbtBeast, c.bx, 110, 8);
        // Facing west, straight at home, and already at its walking speed, the beast spends no
        // time turning or speeding up, so the length of its step can be checked.
        r.heading(kFbtBeast, 3.1415927f);
        r.moby(kFbtBeast).state = fbts::kWalkHome;
        moby_play_anim(r.ctx, kFbtBeast, 9, 0, 0);
        r.ended(kFbtBeast, c.ended);
        r.setf(kFbtBeast, fbtp::kWalkSpeed, 0.083333336f);
        if (!c.region) pvar_write_u32(r.ctx.table, kFbtBeast, fbtp::kRegion, 0xFFFFFFFFu);
        r.hero_at(c.hx, 110);
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kFbtBeast).state, c.state);
        if (c.state == fbts::kWalkHome) {
            EXPECT_EQ(fbth::f(r.moby(kFbtBeast).anim.speed), 1.35f);
        }
        // The step is taken in every case, also when the state changes in the same update: the
        // walk moves the beast first and decides afterwards.
        EXPECT_NEAR(fbth::f(r.moby(kFbtBeast).position.x), c.bx - 0.083333336f, 1e-4f) << "one step home";
    }
}

TEST(FleetBeast, TheWalkingStepRampsTheSpeedAndTurnsTowardThePoint) {
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    const Ps2Vec goal = fbth::point(110, 130, 8, 0);
    EXPECT_FALSE(fleet_beast_walk_to(r.ctx, kFbtBeast, 0.1f, goal));
    EXPECT_EQ(r.f(kFbtBeast, fbtp::kWalkSpeed), 0.0036111115f);
    EXPECT_FLOAT_EQ(r.f(kFbtBeast, fbtp::kTurnRate), 0.0034906589f);
    // The speed rises by 0.0036111115 per call, so 0.1 is reached after 28 calls. The rest show
    // that it does not overshoot. Asking for 0 afterwards brings it down by the same step and not
    // at once.
    for (int k = 0; k < 60; ++k) fleet_beast_walk_to(r.ctx, kFbtBeast, 0.1f, goal);
    EXPECT_EQ(r.f(kFbtBeast, fbtp::kWalkSpeed), 0.1f) << "held at the speed asked for";
    fleet_beast_walk_to(r.ctx, kFbtBeast, 0.0f, goal);
    EXPECT_FLOAT_EQ(r.f(kFbtBeast, fbtp::kWalkSpeed), 0.1f - 0.0036111115f);
    EXPECT_GT(fbth::f(r.moby(kFbtBeast).rotation.z), 0.5f) << "turned toward +y";
    // Within 0.2 across the ground it has arrived, whatever the height.
    FbtRig q;
    q.ready(kFbtBeast, 110, 110);
    // 0.15 across the ground counts as arrived although the point is 12 higher, and 0.25 at the
    // same height does not. Including the height would leave the beast walking forever under a
    // point it cannot climb to.
    EXPECT_TRUE(fleet_beast_walk_to(q.ctx, kFbtBeast, 0.0f, fbth::point(110.15f, 110, 20, 0)));
    EXPECT_FALSE(fleet_beast_walk_to(q.ctx, kFbtBeast, 0.0f, fbth::point(110.25f, 110, 8, 0)));
}

TEST(FleetBeast, TheSearchHoldsADisguisedHeroUntilTheCountdownEnds) {
    for (const uint8_t body : {uint8_t{3}, uint8_t{0}}) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        fleet_beast_enter_search(r.ctx, kFbtBeast);
        // Shortened from the 120 that entering the search wrote, so the loop below can watch it
        // run out.
        pvar_write_u16(r.ctx.table, kFbtBeast, fbtp::kSearchCountdown, 3);
        r.ctx.hero.active_body = body;
        r.hero_at(120, 110);  // seen in front
        int ticks = 0;
        while (r.moby(kFbtBeast).state == fbts::kSearch && ticks < 10) {
            // Reseeded on every tick to avoid a first draw divisible by 3, which would pick the
            // taunt that does not change the state and leave the loop without its expected end.
            r.ctx.seed = fbt_seed([](uint32_t d) { return d % 3 != 0; });
            fleet_beast_update(r.ctx, kFbtBeast);
            ++ticks;
        }
        SCOPED_TRACE(body);
        // The undisguised hero is taunted in the first update. The disguised one is left alone
        // until the countdown of 3 has run out, and then gets the taunt meant for the disguise.
        EXPECT_EQ(ticks, body == 3 ? 3 : 1);
        EXPECT_EQ(r.moby(kFbtBeast).state, body == 3 ? fbts::kTauntDisguised : fbts::kTaunt);
    }
}

TEST(FleetBeast, TheSearchTurnsWithItsTurningSequences) {
    struct Case {
        const char* name;
        float hx, hy;
        int ticks;
        uint8_t sequence;
    };
    // The hero is 80 away: the sight byte keeps its value (1).
    const Case cases[] = {
        {"the first step is slow", 110, 190, 1, 3},
        {"turning left", 110, 190, 2, 5},
        {"turning right", 110, 30, 2, 4},
        {"facing it", 190, 110, 2, 3},
    };
    for (const Case& c : cases) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        fleet_beast_enter_search(r.ctx, kFbtBeast);
        // Seen but not in front: with a 2 the search would go over to a taunt before the turn
        // could be observed.
        r.set_sight(kFbtBeast, 1);
        r.hero_at(c.hx, c.hy);
        for (int k = 0; k < c.ticks; ++k) fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kSearch);
        EXPECT_EQ(r.requested(kFbtBeast), c.sequence);
        EXPECT_EQ(fbth::f(r.moby(kFbtBeast).anim.speed), 1.7f);
    }
}

TEST(FleetBeast, WithoutATargetTheSearchSettlesOneTimeIn31) {
    for (const bool lucky : {true, false}) {
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        fleet_beast_enter_search(r.ctx, kFbtBeast);
        // State 114 makes the hero untargetable, so the search runs with no target at all and
        // rolls for its end on every update.
        r.ctx.hero.state = 114;
        r.ctx.seed = fbt_seed([&](uint32_t d) { return (d % 31 == 0) == lucky; });
        const uint32_t seed = r.ctx.seed;
        fleet_beast_update(r.ctx, kFbtBeast);
        SCOPED_TRACE(lucky);
        EXPECT_EQ(r.moby(kFbtBeast).state, lucky ? fbts::kSettle : fbts::kSearch);
        // The settle's restart of sequence 0 draws once more.
        EXPECT_EQ(r.ctx.seed, fbt_steps(seed, lucky ? 2 : 1));
        EXPECT_EQ(r.requested(kFbtBeast), lucky ? 0 : 3);
    }
    // With a target but unseen, the hold keeps it searching; a hold of 0 settles it.
    for (const uint16_t hold : {uint16_t{120}, uint16_t{0}}) {
        // This part has a target that is out of sight, and here the hold decides and not a draw:
        // 120 keeps the beast searching and 0 settles it in the same update.
        FbtRig r;
        r.ready(kFbtBeast, 110, 110);
        fleet_beast_enter_search(r.ctx, kFbtBeast);
        pvar_write_u16(r.ctx.table, kFbtBeast, fbtp::kSearchHold, hold);
        r.set_sight(kFbtBeast, 0);
        fleet_beast_update(r.ctx, kFbtBeast);
        EXPECT_EQ(r.moby(kFbtBeast).state, hold == 0 ? fbts::kSettle : fbts::kSearch) << hold;
    }
}

TEST(FleetBeast, TheSettleReturnsToIdleWhenItsSequenceEnds) {
    FbtRig r;
    r.ready(kFbtBeast, 110, 110);
    r.moby(kFbtBeast).state = fbts::kSettle;
    // Starting from another sequence makes the return to 0 a real change, which is what causes the
    // draw for a start frame and the blend.
    moby_play_anim(r.ctx, kFbtBeast, 3, 0, 0);
    r.ended(kFbtBeast, false);
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kSettle);
    r.ended(kFbtBeast);
    const uint32_t seed = r.ctx.seed;
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kIdle);
    EXPECT_EQ(r.requested(kFbtBeast), 0);
    uint32_t copy = seed;
    // The remainder here is 35, one less than the 36 that the set-up uses for the same sequence.
    // The two start frames come from different formulas and must not be merged, or this draw would
    // give other frames.
    EXPECT_EQ(r.start_frame(kFbtBeast), rand_field15(rand_next(copy)) % 35) << "randi of 36 - 1";
    EXPECT_FLOAT_EQ(fbth::f(r.moby(kFbtBeast).anim.step), 0.1f) << "blended over 10 frames";
    // Already on sequence 0: no draw.
    r.moby(kFbtBeast).state = fbts::kSettle;
    r.ended(kFbtBeast);
    const uint32_t before = r.ctx.seed;
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.ctx.seed, before);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kIdle);
}

TEST(FleetBeast, TheIdleFramesComeFromTheClass) {
    FbtRig r;
    r.beast(kFbtBeast, 110, 110);
    EXPECT_EQ(fleet_beast_idle_frames(r.ctx, kFbtBeast), 36);
    r.moby(kFbtBeast).class_id = 1381;  // no class data
    // The set-up takes its draw modulo this count, so the answer for a class without data has to
    // be 1 and not 0: the remainder stays defined and the start frame is 0.
    EXPECT_EQ(fleet_beast_idle_frames(r.ctx, kFbtBeast), 1);
    // Without data the set-up still draws its start frame.
    const uint32_t seed = r.ctx.seed;
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kIdle);
    EXPECT_EQ(r.ctx.seed, fbt_steps(seed, 2));
}

TEST(FleetBeast, AKnockBackBurstsWhereItLandsOrFallsOutOfTheWorld) {
    for (const bool over_floor : {true, false}) {
        // The second pass stands at x 60, away from the floor, and starts at 2.3, just above the
        // height of 2.0 below which a beast is removed. It therefore falls out before it can land.
        FbtRig r;
        r.ready(kFbtBeast, over_floor ? 110.0f : 60.0f, 110);
        if (!over_floor) r.place(kFbtBeast, 60, 110, 2.3f);
        const size_t destroyed = r.game().destroyed_ids.size();
        // Off the floor a flat throw falls below 2 before sequence 11 ends.
        r.hit(kFbtBeast, 1.0f, true, 0.5f, over_floor ? 1.0f : 0.01f);
        int ticks = 0;
        // The tick limit only keeps a beast that never dies from hanging the test; the assertion
        // after the loop then reports it.
        while (!r.gone(kFbtBeast) && ticks < 400) {
            r.step(kFbtBeast);
            ++ticks;
        }
        SCOPED_TRACE(over_floor);
        ASSERT_TRUE(r.gone(kFbtBeast));
        EXPECT_EQ(r.game().destroyed_ids.size(), destroyed + 1);
        // Counts the classes of all live rows, so the pieces a burst spawns show up wherever they
        // were placed. A fall out of the world must make none, while a landing makes two of 1742
        // or 1743 in any mix and one more.
        std::multiset<uint16_t> made;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
            if (!r.gone(s)) made.insert(r.moby(s).class_id);
        EXPECT_EQ(made.count(1742) + made.count(1743), over_floor ? 2u : 0u) << ticks << " ticks";
        EXPECT_GT(ticks, 1) << "alive above 2.0";
        EXPECT_EQ(made.count(1917), over_floor ? 1u : 0u);
        EXPECT_EQ(made.count(1918), 0u) << "one piece of one class";
    }
}

TEST(FleetBeast, ATumbleSearchesWhenItLandsAndDiesBelowTheWorld) {
    for (const bool over_floor : {true, false}) {
        FbtRig r;
        r.ready(kFbtBeast, over_floor ? 110.0f : 60.0f, 110);
        r.place(kFbtBeast, over_floor ? 110.0f : 60.0f, 110, over_floor ? 9.0f : 2.6f);
        r.moby(kFbtBeast).state = fbts::kTumble;
        // The tumble is entered by writing the state, which skips whatever normally prepares the
        // motion. This is the same value that a knock-back writes to this field.
        r.setf(kFbtBeast, fbtp::kMotion + 16, 0.011666669f);
        int ticks = 0;
        // Three ways out: the beast is gone, it has left the tumble, or the limit is reached. The
        // checks below separate them.
        while (!r.gone(kFbtBeast) && r.moby(kFbtBeast).state == fbts::kTumble && ticks < 300) {
            r.step(kFbtBeast);
            ++ticks;
        }
        SCOPED_TRACE(over_floor);
        if (over_floor) {
            EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kSearch);
        } else {
            EXPECT_TRUE(r.gone(kFbtBeast));
            EXPECT_GT(ticks, 1) << "alive above 2.0";
            std::multiset<uint16_t> made;
            for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
                if (!r.gone(s)) made.insert(r.moby(s).class_id);
            EXPECT_EQ(made.count(1742), 0u) << "no burst";
        }
    }
}

TEST(FleetBeast, TheRegistryRowRunsTheBeast) {
    // Fetched by its registry name, so the test covers the binding of the class to its update and
    // not only the function. The pointer is asserted first because calling a null one would crash
    // the run.
    const UnitRoutine routine = test::only_row_routine("U612 1382");
    ASSERT_NE(routine, nullptr);
    FbtRig r;
    r.beast(kFbtBeast, 110, 110);
    routine(r.ctx, kFbtBeast);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kIdle);
}

TEST(FleetBeast, AShortBlockGrowsTo704Bytes) {
    FbtRig r;
    r.beast(kFbtBeast, 110, 110);
    r.moby(kFbtBeast).pvars.resize(100);
    // The words gained by growing the block are zero, and a wake index of 0 is a valid cuboid,
    // unlike -1. The hero has to stand in it or the beast would be inactive.
    r.hero_at(140, 140);  // inside cuboid 0, which the zeroed wake word names
    fleet_beast_update(r.ctx, kFbtBeast);
    EXPECT_EQ(r.moby(kFbtBeast).pvars.size(), fbtp::kBlock);
    EXPECT_EQ(r.moby(kFbtBeast).state, fbts::kIdle);
}

// ---- A headless pack -------------------------------------------------------------------------

// Four beasts around the home region; beast D sleeps behind its wake cuboid
// until the hero walks into it. The hero walks in from x = 150 to the
// region's middle (ticks 0..200), stands there (to 500), wanders out to
// x = 140 (to 700, where only the alarm that B gets at tick 520 keeps B
// after him) and back in (to 900). A is hit at tick 300, C at 760.
float fbt_hero_x(uint64_t t) {
    // The pieces join without a jump: 150 - 38 is 112 at tick 200, 112 + 28 is 140 at tick 700.
    // Halfway out, at tick 600, the hero is at 126, just outside the home region.
    const float k = static_cast<float>(t);
    if (t < 200) return 150 - 38 * k / 200;
    if (t < 500) return 112;
    if (t < 700) return 112 + 28 * (k - 500) / 200;
    return 140 - 28 * (k - 700) / 200;
}

// The scenario shared by both headless tests. The frame run is given a pointer to the particles
// member, so a pack must stay at one address while it runs. The seen array is indexed by row,
// which leaves entry 0 unused.
struct FbtPack : FbtRig {
    ParticleSystem particles;
    std::array<std::set<uint8_t>, 5> seen;
    FbtPack() {
        run.install(ctx, &particles);
        beast(kFbtBeast, 106, 106);
        beast(kFbtBeastB, 118, 106);
        beast(kFbtBeastC, 106, 118);
        beast(kFbtBeastD, 120, 120);
        beast_volumes(kFbtBeastD, test::kFleetBeastWakeCuboid, -1, -1, -1);
        // Replaces the seed of the rig. The pinned digests depend on it, and on the beasts'
        // positions above.
        ctx.seed = 0xbea57u;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        game().deferred.calls.clear();
        hero_at(fbt_hero_x(t), 112, 8);
        // The event ticks are guarded because a beast may already be gone by then, and a hit or a
        // write needs a live row.
        if (t == 300 && !gone(kFbtBeast)) hit(kFbtBeast, 1.0f, true, 0.6f, 1.0f);
        if (t == 520 && !gone(kFbtBeastB)) pvar_write_u32(ctx.table, kFbtBeastB, fbtp::kAlarmRequest, 1);
        if (t == 760 && !gone(kFbtBeastC)) hit(kFbtBeastC, 1.0f, false);
        // The beasts share one seed, so their order is part of the result: each one's draws decide
        // what the next one gets.
        for (uint64_t r : {kFbtBeast, kFbtBeastB, kFbtBeastC, kFbtBeastD}) {
            if (gone(r)) continue;
            step(r);
            // Records the state after each tick, so a state that is entered and left within a
            // single update does not appear.
            if (!gone(r)) seen[r].insert(moby(r).state);
        }
    }
};

TEST(FleetBeastHeadless, APackNoticesTauntsChargesAndBursts) {
    FbtPack p;
    bool struck = false;
    for (uint64_t t = 0; t < 900; ++t) {
        p.tick(t);
        // Collected tick by tick, so a strike counts even if its damage record is no longer in the
        // table at the end of the run.
        for (uint64_t r : {kFbtBeast, kFbtBeastB, kFbtBeastC, kFbtBeastD}) struck = struck || p.attacked(r);
    }
    // Only B and D have to pass through the whole cycle; A and C are struck at set ticks and are
    // checked below for being gone.
    for (uint64_t r : {kFbtBeastB, kFbtBeastD}) {
        std::string states;
        // Puts the visited states into the failure message, which shows at which step a beast got
        // stuck.
        for (uint8_t s : p.seen[r]) states += std::to_string(s) + " ";
        SCOPED_TRACE(states);
        EXPECT_TRUE(p.seen[r].contains(fbts::kNotice));
        EXPECT_TRUE(p.seen[r].contains(fbts::kCharge));
        EXPECT_TRUE(p.seen[r].contains(fbts::kStrike));
        EXPECT_TRUE(p.seen[r].contains(fbts::kWalkHome));
    }
    EXPECT_TRUE(struck) << "a strike on the hero";
    EXPECT_TRUE(p.gone(kFbtBeast));
    EXPECT_TRUE(p.gone(kFbtBeastC));
}

// The name and the 900 ticks must agree with the run below. Anything that alters a digested value,
// one more random draw included, changes these numbers, so they are to be replaced only when the
// change in behaviour is intended.
const test::GoldenDigests kFbtGoldens[] = {
    {"FleetBeastPack", 900, 0xcb1a9285dff7444f,
     {0xa093dac2bb7cfaf8, 0xcc84841b649b3c12, 0x4480a0571506cdfc, 0xd0d5a3394ee897f9, 0x0e7a4da8e8036418,
      0x4903671eef615029, 0x0e0735e455e17dc9, 0x26a183858b920997, 0xff95be0407c37c11, 0xf5692054e377e17a,
      0x2161d22f01778c9f, 0x81b7ee447273c34a, 0xd77da999a4a5aea2, 0x956aad4972c1c368, 0x01b03c383fdb270a,
      0xbb7cc412f22d14f6}},
};

TEST(FleetBeastHeadless, APackRunsRepeatablyAndAsPinned) {
    // Built on the heap so that the pack keeps its address while the runner handles it; only the
    // owning pointer moves.
    auto build = [] { return std::make_unique<FbtPack>(); };
    auto tick = [](std::unique_ptr<FbtPack>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<FbtPack>& v) {
        // Starts at row 1, leaving out the hero, who follows a fixed path. The pvar block is taken
        // whole, so a change in any byte of a beast's record shows up, whether or not it affects
        // the motion.
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.colour_override, m.always_active,
                  m.anim.target_sequence);
        }
        // The seed catches a change in the number of draws at the tick where it happens, even if
        // nothing visible has changed yet.
        d.add(v->ctx.seed, v->game().destroyed_ids.size());
        for (const DeferredCall& c : v->game().deferred.calls) d.add(c.kind, c.value, c.argument);
        for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.hit_kind);
    };
    const auto digests = test::run_headless(build, tick, digest, 900);
    // Each run builds its own pack, so a difference means that the result depends on something
    // outside the pack, such as uninitialised or leftover global data. This is checked apart from
    // the pinned values, so a failure tells an unstable run from a changed one.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kFbtGoldens, "FleetBeastPack", digests));
    // A digest that hardly varied would match its pinned value while testing nothing. More than
    // 300 different values in 900 ticks shows that the pack was really moving.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
