// The level-14 swing-target flyer (class 557): its start, the carried
// target, the rotor and engine, the withdraw cuboid, the Vivavezev pull's
// easing (0.005 after 60 frames, back after 90) and the gentle draw of the
// hero in the air, and a headless run, pinned.
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/swing_flyer.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace spv = voruziz_swing_flyer_pvar;
using test::f32_of;
using test::i32_of;

// Runs the flyer's update on a small level built by hand and checks the flyer, its target and the
// draw on the hero after chosen ticks. FlyerRig fills in the two records and their pvars; a test
// then changes a pvar, the hero's place or the pull, calls update() or ticks(), and reads the
// records back. The first update also stores the speed that a later release eases back to, so the
// pull tests run one before they start to pull. FlyerRun scripts a longer course on the same rig,
// which the headless test digests twice and compares with stored values.
constexpr uint64_t kFlyer = 1, kFlyerTarget = 2;
constexpr float kFirstSpeed = 0.3f;

// The hero is parked at (100, 100), far from the withdraw cuboid at the origin, so a fresh rig
// flies freely until a test moves him.
struct FlyerRig {
    test::VoruzizLevel v;
    int32_t zone = 0;
    FlyerRig() {
        v.level.game.path_table.push_back(test::flyer_closed_loop());
        zone = v.add_cuboid(0, 0, 0);
        MobyRecord& m = v.moby(kFlyer);
        m.class_id = kVoruzizSwingFlyerClass;
        m.state = 0;
        m.group = 255;
        m.scale = Ps2Float::from_host(1.0f);
        m.kept_in_grid = 1;
        m.pvars.assign(128, 0);
        test::put_i32(m, spv::kPath, 0);
        test::put_f32(m, spv::kSpeed, kFirstSpeed);
        test::put_f32(m, flyer_pvar::kYawDivisor, 8.0f);
        test::put_f32(m, flyer_pvar::kPitchRate, 90.0f);
        test::put_f32(m, flyer_pvar::kBankRate, 120.0f);
        // Five words, 4 bytes apart. Left at the zero fill they would read as row 0 instead of
        // none.
        for (uint64_t e = 0; e < 5; ++e) test::put_i32(m, flyer_pvar::kEffectRows + 4 * e, -1);
        test::put_i32(m, spv::kTarget, int32_t(kFlyerTarget));
        test::put_i32(m, spv::kCarryJoint, -1);
        test::put_i32(m, spv::kCarrySwitch, int32_t(kVoruzizCarrySwitch));
        // Straight down and 2 long: however the flyer turns, the carried target has to stay 2 away
        // from it.
        test::put_vec(m, spv::kCarryOffset, {0.0f, 0.0f, -2.0f, 0.0f});
        test::put_i32(m, spv::kWithdrawZone, zone);
        MobyRecord& t = v.moby(kFlyerTarget);
        t.class_id = 803;
        t.state = 1;
        t.kept_in_grid = 1;
        // The withdraw test expects exactly this word back once the hero has left the cuboid.
        t.flags = 0x1000;
        v.put_hero(100, 100, 0);
        // 3 and 5 differ from the 1 that both mobies start with, so a restored value is seen to
        // come from the class template and not from the old record.
        v.level.classes->templates[kVoruzizSwingFlyerClass].kept_in_grid = 3;
        v.level.classes->templates[803].kept_in_grid = 5;
    }
    MobyRecord& flyer() { return v.moby(kFlyer); }
    MobyRecord& target() { return v.moby(kFlyerTarget); }
    void update() {
        ServicesContext ctx = v.context();
        voruziz_swing_flyer_update(ctx, kFlyer);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) update();
    }
    float speed() { return f32_of(flyer(), spv::kSpeed); }
    // Letting go clears the state kind and the target kind but leaves the handle on the target, so
    // a release has to be noticed from the kinds, not from the handle.
    void pull(bool on) {
        HeroRecord& hero = v.level.hero;
        hero.state_kind = on ? kHeroVivavezevKind : 0;
        hero.pull_target_kind = on ? 1 : 0;
        hero.pull_target_handle = kFlyerTarget;
    }
};

TEST(VoruzizSwingFlyer, IsTheBuiltRoutineOfItsRow) {
    const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [](const auto& r) { return r.name == "U497 557"; });
    ASSERT_NE(it, kUnitRows.end());
    // The row's position in kUnitRows is the index into unit_routines(), so both tables must keep
    // the same order; the ASSERT above keeps the index in range.
    EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], &voruziz_swing_flyer_update);
}

TEST(VoruzizSwingFlyer, StartsOnItsPathAndWithoutATargetIsGone) {
    FlyerRig rig;
    rig.update();
    EXPECT_LT(rig.flyer().state, 253);
    EXPECT_EQ(f32_of(rig.flyer(), spv::kFirstSpeed), kFirstSpeed);
    EXPECT_EQ(rig.speed(), kFirstSpeed) << "no pull: the first speed";
    FlyerRig none;
    // -1 means no target. The flyer then removes itself in its first update: states from 253 up
    // count as gone.
    test::put_i32(none.flyer(), spv::kTarget, -1);
    none.update();
    EXPECT_GE(none.flyer().state, 253);
}

TEST(VoruzizSwingFlyer, CarriesItsTargetAtTheTurnedOffsetOnlyWithTheSwitch) {
    // 12344 is tried as a word other than the carry switch. The target must then stay where it is
    // put below, at x = 7.
    for (const int32_t sw : {int32_t(kVoruzizCarrySwitch), 12344}) {
        FlyerRig rig;
        test::put_i32(rig.flyer(), spv::kCarrySwitch, sw);
        rig.target().position = {Ps2Float::from_host(7), Ps2Float::from_host(8), Ps2Float::from_host(9), Ps2Float::from_host(1)};
        for (int n = 0; n < 40; ++n) {
            rig.update();
            const Ps2Vec& p = rig.flyer().position;
            const Ps2Vec& q = rig.target().position;
            if (sw != int32_t(kVoruzizCarrySwitch)) {
                EXPECT_EQ(q.x.to_host(), 7.0f);
                continue;
            }
            // Turning the offset (0, 0, -2) keeps its length, so the distance is 2 at every
            // heading, pitch and bank; the tolerance covers the rounding of the turn.
            const float d = std::hypot(q.x.to_host() - p.x.to_host(), q.y.to_host() - p.y.to_host(),
                                       q.z.to_host() - p.z.to_host());
            EXPECT_NEAR(d, 2.0f, 1e-4f) << "the offset turned with the flyer";
            EXPECT_LT(q.z.to_host(), p.z.to_host()) << "hung below it";
            EXPECT_EQ(q.w, p.w);
        }
    }
}

TEST(VoruzizSwingFlyer, SpinsItsRotorAndKeepsOneEngineLoop) {
    FlyerRig rig;
    rig.update();
    float last = f32_of(rig.flyer(), spv::kRotorAngle);
    // 10 degrees in radians: the first update already turns the rotor one step on from 0.
    EXPECT_EQ(last, 0.17453292f);
    for (int n = 0; n < 50; ++n) {
        rig.update();
        const float a = f32_of(rig.flyer(), spv::kRotorAngle);
        EXPECT_GE(a, -3.1415927f);
        EXPECT_LT(a, 3.1415927f);
        // The angle wraps from pi to -pi, and 51 updates of 10 degrees cross that once. There a -
        // last is about -6.1087; less the step it is -6.2831855, whose remainder by a full turn is
        // 0, so the wrap counts as an ordinary step.
        EXPECT_NEAR(std::remainder(a - last - 0.17453292f, 6.2831855f), 0.0f, 1e-5f);
        last = a;
    }
    // 51 updates but one event: with a voice playing, the loop is not requested again.
    EXPECT_EQ(rig.v.level.game.moby_events.size(), 1u);
    FlyerRig silent;
    silent.v.level.with_providers = false;
    silent.ticks(5);
    EXPECT_EQ(silent.v.level.game.moby_events.size(), 5u) << "no voice: a request every tick";
}

TEST(VoruzizSwingFlyer, InItsCuboidBothAreWithdrawnAndNothingElseRuns) {
    FlyerRig rig;
    rig.ticks(3);
    // Copies, not references, since the record is compared with them after more updates. The three
    // ticks before give a flyer under way and a rotor angle other than 0.
    const Ps2Vec at = rig.flyer().position;
    const float angle = f32_of(rig.flyer(), spv::kRotorAngle);
    rig.v.put_hero(0.5f, 0, 0);
    rig.ticks(5);
    EXPECT_EQ(rig.flyer().position, at) << "not moving";
    EXPECT_EQ(f32_of(rig.flyer(), spv::kRotorAngle), angle) << "not spinning";
    EXPECT_EQ(rig.flyer().flags & 0x41, 0x41);
    EXPECT_EQ(rig.flyer().kept_in_grid, 0);
    // The whole word is compared here, where the flyer's flags are masked: the target's 0x1000
    // must be gone as long as the hero is inside.
    EXPECT_EQ(rig.target().flags, 0x41) << "no longer targetable";
    EXPECT_EQ(rig.target().kept_in_grid, 0);
    rig.v.put_hero(100, 100, 0);
    rig.update();
    EXPECT_EQ(rig.flyer().flags & 0x41, 0);
    EXPECT_EQ(rig.flyer().kept_in_grid, 3);
    EXPECT_EQ(rig.target().flags, 0x1000);
    EXPECT_EQ(rig.target().kept_in_grid, 5);
    EXPECT_NE(rig.flyer().position, at) << "flying again";
}

TEST(VoruzizSwingFlyer, ThePullEasesTheSpeedTo0005InSixtyFramesAndBackInNinety) {
    FlyerRig rig;
    rig.update();
    rig.pull(true);
    for (int n = 1; n <= 60; ++n) {
        rig.update();
        // The strict check stops at frame 58, which lets rounding bring the ease to its end a
        // frame early; the exact value is required after frame 60.
        if (n < 59) {
            EXPECT_GT(rig.speed(), 0.005f) << n;
        }
    }
    EXPECT_EQ(rig.speed(), 0.005f) << "60 frames on";
    // Ten more pulled ticks must neither undershoot 0.005 nor start the ease again.
    rig.ticks(10);
    EXPECT_EQ(rig.speed(), 0.005f);
    // Released in the air: still held, the hero drawn toward the target
    // (left uncarried here, so that it stays where the hero is measured from).
    test::put_i32(rig.flyer(), spv::kCarrySwitch, 0);
    rig.pull(false);
    rig.v.level.hero.airborne_frames = 4;
    // 3 and 4 away make a distance of 5, so a draw of 0.05 is about (-0.03, -0.04). The hero gets
    // the flyer's own height, because one too far below it is released.
    rig.v.put_hero(rig.target().position.x.to_host() + 3.0f, rig.target().position.y.to_host() + 4.0f,
                   rig.flyer().position.z.to_host());
    rig.update();
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kFlyer, spv::kHeld), 1);
    // The draw is handed over in the hero snapshot's first copied vector; it is read there and not
    // from the hero's position.
    const Ps2Vec push = rig.v.level.game.hero_snapshot_cache->second.copied_vectors[0];
    EXPECT_NEAR(std::hypot(push.x.to_host(), push.y.to_host()), 0.05f, 1e-6f);
    EXPECT_LT(push.x.to_host(), 0.0f);
    EXPECT_NEAR(push.y.to_host() / push.x.to_host(), 4.0f / 3.0f, 1e-3f);
    EXPECT_EQ(push.z.to_host(), 0.0f) << "never vertically";
    // Landed: released, eased back from 0.005 to the first speed.
    rig.v.level.hero.airborne_frames = 0;
    rig.update();
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kFlyer, spv::kHeld), 0);
    EXPECT_EQ(f32_of(rig.flyer(), spv::kReleaseSpeed), 0.005f);
    float last = rig.speed();
    // The landing update counts as the first frame of the way back, so 89 more make 90. Equal
    // neighbouring speeds are allowed, a drop is not.
    for (int n = 1; n < 90; ++n) {
        rig.update();
        EXPECT_GE(rig.speed(), last);
        last = rig.speed();
    }
    EXPECT_EQ(rig.speed(), kFirstSpeed);
}

TEST(VoruzizSwingFlyer, AHeroCloseToTheTargetIsDrawnOnlyTheRestOfTheWayOrDroppingBelowIsReleased) {
    struct Case {
        float dx, dz;  // the hero from the target on x; from the flyer on z
        float push;    // its length, -1: released
    };
    // The draw is 0.05 a tick but not more than the distance left: 0.03 away gives 0.03, and 0
    // away gives 0. On z, 3.0 below the flyer releases the hero while 2.9 below still holds him.
    for (const Case& c : {Case{0.03f, 0, 0.03f}, Case{0, 0, 0}, Case{0.5f, -3.0f, -1}, Case{0.5f, -2.9f, 0.05f}}) {
        FlyerRig rig;
        rig.update();
        rig.pull(true);
        rig.update();
        rig.pull(false);
        test::put_i32(rig.flyer(), spv::kCarrySwitch, 0);
        rig.v.level.hero.airborne_frames = 2;
        // Emptied so that a draw found afterwards must come from the update under test and not
        // from an earlier one.
        rig.v.level.game.hero_snapshot_cache.reset();
        rig.v.put_hero(rig.target().position.x.to_host() + c.dx, rig.target().position.y.to_host(),
                       rig.flyer().position.z.to_host() + c.dz);
        rig.update();
        const uint16_t held = pvar_read_u16(rig.v.level.table, kFlyer, spv::kHeld);
        if (c.push < 0) {
            EXPECT_EQ(held, 0) << c.dz;
            continue;
        }
        ASSERT_TRUE(rig.v.level.game.hero_snapshot_cache.has_value()) << c.dx;
        const Ps2Vec push = rig.v.level.game.hero_snapshot_cache->second.copied_vectors[0];
        // At distance 0 this also catches a direction divided by zero: a NaN length fails
        // EXPECT_NEAR.
        EXPECT_NEAR(std::hypot(push.x.to_host(), push.y.to_host()), c.push, 2e-3f) << c.dx << " " << c.dz;
    }
}

// ---- Headless ------------------------------------------------------------------------------

// The hero pulls on the target at tick 50, is drawn toward it in the air
// from 150 and lands at 200; at 400 he walks into the withdraw cuboid for 50
// ticks.
struct FlyerRun {
    FlyerRig rig;
    void tick(uint64_t t) {
        GameState& g = rig.v.level.game;
        g.moby_events.clear();
        // Without this reset a draw from an earlier tick would be added to the hero's position
        // again below.
        g.hero_snapshot_cache.reset();
        HeroRecord& hero = rig.v.level.hero;
        if (t == 50) rig.pull(true);
        if (t == 150) {
            rig.pull(false);
            hero.airborne_frames = 3;
            rig.v.put_hero(100, 100, 40);  // above the flyer: drawn along
        }
        if (t == 200) hero.airborne_frames = 0;
        if (t == 400) rig.v.put_hero(0, 0, 0);
        if (t == 450) rig.v.put_hero(100, 100, 0);
        rig.update();
        // The pull moves the hero.
        if (g.hero_snapshot_cache) {
            const Ps2Vec& push = g.hero_snapshot_cache->second.copied_vectors[0];
            hero.position.x = Ps2Float::from_host(hero.position.x.to_host() + push.x.to_host());
            hero.position.y = Ps2Float::from_host(hero.position.y.to_host() + push.y.to_host());
        }
    }
};

void flyer_digest(Digest& d, const std::unique_ptr<FlyerRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    // tick() moves the hero by the draw, so his position carries the sum of all draws into the
    // digest.
    d.add(r->rig.v.level.hero.position);
}

// The name is the key given to matches_golden and 600 is the length of the run; both must agree
// with the test below.
const test::GoldenDigests kFlyerGoldens[] = {
    {"VoruzizSwingFlyer", 600, 0x746256525664e545,
     {0xf377e83829b6fcca, 0xb924f58b04911701, 0x680755ad3eb2c925, 0x794a17c4b2c20431, 0xc650ba418ca63746,
      0x3453410b9083c239, 0x2b4ef31cecda102f, 0xd0e01b8fd743b28a, 0xaa07cb846b1b6760, 0x987b1fd5748cd156,
      0x4ef5d1d2f11ad829}},
};

TEST(VoruzizSwingFlyerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FlyerRun>(); };
    const auto tick = [](std::unique_ptr<FlyerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, flyer_digest, 600);
    // The second run starts from a new rig, so state that leaks from one run into the next would
    // show as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flyer_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFlyerGoldens, "VoruzizSwingFlyer", digests));
    // The flyer stands still for the 50 ticks from 400 to 449, when digests may repeat; that
    // leaves about 550 that should differ, a little above the bound.
    EXPECT_GT(test::distinct_digests(digests), 540u);
    auto run = build();
    float low = 1.0f;
    // Replayed by hand, as the digests do not give the speed. The pull from 50 to 150 is longer
    // than the 60 frames of the ease, and the loop ends before the hero lands at 200.
    for (uint64_t t = 0; t < 200; ++t) {
        tick(run, t);
        low = std::min(low, f32_of(run->rig.flyer(), spv::kSpeed));
    }
    EXPECT_EQ(low, 0.005f);
    EXPECT_NE(run->rig.v.level.hero.position.x.to_host(), 100.0f) << "drawn along";
}

}  // namespace
}  // namespace qz::game
