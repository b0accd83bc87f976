// Level 14's wind zone: its refusals at the first tick, the stream measured
// from the mote cuboid, the motes' restart against a plain model (draws m, u,
// s, f for each), their fade, drift, cut near the camera and the held second
// half, the console words, the push's footing, its ramp against a plain model
// (a ramp of no frames pushing fully at once), its decay, the motes' quads,
// and a headless run of the hero walking through the wind, pinned.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/wind.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace wt_pv = voruziz_wind_pvar;
using test::f32_of;
using test::i32_of;

// The rig uses the same moby for each test: its class, pvars and heading are set on this entry,
// and the update, the motes' step and both hooks are called with this number.
constexpr uint64_t kWindUnit = 1;
constexpr uint16_t kWindHookRecord = 351;
// One tick in seconds, turning speeds per second into steps per tick. Many checks compare floats
// exactly, so the model must multiply by this same rounded value and in the same order as the
// expressions below.
constexpr float kWindTestSixtieth = 0.016666668f;

// The hero-record words the wind tests: the jump block, the movement mode,
// the surface-7 flag and the landing ticks.
struct WindFooting {
    // The defaults give no footing at all: a push needs jump_block at zero, a movement mode other
    // than 13, and either surface7 or landing_ticks set. A test therefore has to name one of the
    // last two to get pushed.
    uint16_t jump_block = 0;
    uint32_t movement_mode = 0;
    uint8_t surface7 = 0;
    uint16_t landing_ticks = 0;
};
// All four words are overwritten on each call, so nothing of an earlier footing remains in the
// hero record.
void wind_put_footing(HeroRecord& hero, const WindFooting& f) {
    hero.jump_block = f.jump_block;
    hero.state_kind = f.movement_mode;
    hero.on_slippery_floor = f.surface7;
    hero.boots.landing_ticks = f.landing_ticks;
}

// Reads two bytes, low byte first, as a signed value. The bytes are joined as unsigned and then
// reinterpreted, so FF FF gives -1. Using at() makes an offset past the block throw instead of
// reading stray memory.
int16_t wind_i16(const MobyRecord& m, uint64_t at) {
    return std::bit_cast<int16_t>(uint16_t(m.pvars.at(at) | (m.pvars.at(at + 1) << 8)));
}
// The counterpart of wind_i16: 0x1234 is stored as 34 then 12. Going through uint16_t first keeps
// the shift and mask well defined for negative values.
void wind_put_i16(MobyRecord& m, uint64_t at, int16_t v) {
    m.pvars.at(at) = uint8_t(uint16_t(v) & 0xFF);
    m.pvars.at(at + 1) = uint8_t(uint16_t(v) >> 8);
}

// The activity cuboid (half 30) around the origin, the push cuboid (half 5)
// at (10, 0, 0), the mote cuboid (axes 3-4-0, 0-2-0, 0-0-1.5) at (-10, 0, 2).
struct WindRig {
    test::VoruzizLevel v;
    int32_t activity = -1, push = -1, motes = -1;

    // Leaves the unit in state 0, so the first update() is the one that measures the stream and
    // starts the motes. Tests that look at a later tick call update() once before they arrange
    // their case.
    explicit WindRig(int16_t ramp = 10, float heading = 0.0f) {
        activity = v.add_cuboid(0, 0, 0, 30.0f);
        push = v.add_cuboid(10, 0, 0, 5.0f);
        // The axes have lengths 5, 2 and 1.5. The first is tilted off the x axis, so a stream
        // measured from one component instead of the whole vector would give a wrong length.
        motes = v.add_anchor({{{3, 4, 0}, {0, 2, 0}, {0, 0, 1.5f}}}, {-10, 0, 2}, {0, 0, 0});
        MobyRecord& m = v.moby(kWindUnit);
        m.class_id = kVoruzizWindClass;
        m.state = 0;
        m.rotation.z = Ps2Float::from_host(heading);
        // Shorter than the full block on purpose of the size check: the 48 motes take 48 * (16 + 4
        // + 3 * 2) = 1248 bytes and the other fields used here at least 59 more. The first tick
        // has to grow it to kVoruzizWindBlockBytes.
        m.pvars.assign(1300, 0);
        test::put_i32(m, wt_pv::kPushCuboid, push);
        test::put_f32(m, wt_pv::kPushSpeed, 6.0f);
        test::put_i32(m, wt_pv::kActivity, activity);
        test::put_i32(m, wt_pv::kMoteCuboid, motes);
        wind_put_i16(m, wt_pv::kRampLength, ramp);
        // Far outside the activity cuboid, so the first update sets the unit up without stepping
        // the motes, queueing hooks or pushing.
        v.put_hero(100, 100, 0);
        // Surface 7 is on from the start, so in most tests moving the hero into the push cuboid is
        // enough to be pushed.
        footing({0, 0, 1, 0});
        // With y at -30 the camera is more than 8 units from each mote's starting place, so the
        // cut near the camera stays out of tests that don't set it up.
        v.level.view_position = {Ps2Float::from_host(0), Ps2Float::from_host(-30), Ps2Float::from_host(5),
                                 Ps2Float::from_host(1)};
    }
    MobyRecord& unit() { return v.moby(kWindUnit); }
    void footing(const WindFooting& f) { wind_put_footing(v.level.hero, f); }
    GameState& game() { return v.level.game; }
    float yaw = 0.0f;
    // Builds a new context for each tick, so changes a test has made to the hero, the view or yaw
    // since the last one are taken up.
    void update() {
        ServicesContext ctx = v.context();
        ctx.camera_yaw = Ps2Float::from_host(yaw);
        voruziz_wind_update(ctx, kWindUnit);
    }
    // Runs the motes' step alone, without the update's check that the hero is in the activity
    // cuboid. Tests can so age the motes while the hero still stands at (100, 100).
    void step() {
        ServicesContext ctx = v.context();
        ctx.camera_yaw = Ps2Float::from_host(yaw);
        voruziz_wind_motes_step(ctx, kWindUnit);
    }
    // The push the tick's snapshot carries (x, y), zero when none was taken.
    std::array<float, 2> pushed() const {
        // The cache pairs a frame number with the snapshot and can still hold one from an earlier
        // tick. Unless the number is v.frame - 1 the push reads as zero, so call this straight
        // after update().
        const auto& c = v.level.game.hero_snapshot_cache;
        if (!c.has_value() || c->first != v.frame - 1) return {0, 0};
        return {c->second.copied_vectors[0].x.to_host(), c->second.copied_vectors[0].y.to_host()};
    }
    int16_t life(uint64_t j) { return wind_i16(unit(), wt_pv::kLife + 2 * j); }
    int16_t alpha(uint64_t j) { return wind_i16(unit(), wt_pv::kAlpha + 2 * j); }
};

TEST(VoruzizWind, IsTheBuiltRoutineOfItsRow) {
    // The routines are looked up by the row's position in kUnitRows, so the two tables must stay
    // in the same order. The assertion on the next line keeps a missing row from being used as an
    // index past the end.
    const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [](const auto& r) { return r.name == "U498 610"; });
    ASSERT_NE(it, kUnitRows.end());
    EXPECT_EQ(unit_routines()[size_t(it - kUnitRows.begin())], &voruziz_wind_update);
    EXPECT_EQ(unit_record_at(14, kVoruzizWindHookAddress), std::optional<uint16_t>(kWindHookRecord));
}

TEST(VoruzizWind, DespawnsWithoutItsCuboidsAtTheFirstTick) {
    struct Case {
        uint64_t at;
        int32_t value;
        bool despawned;
    };
    // The mote cuboid must exist, since the stream is measured from it: both -1 and an index past
    // the cuboids despawn the unit. The other two are refused just for negative values; 99 is
    // kept, and 0 is an ordinary index.
    const Case cases[] = {{wt_pv::kMoteCuboid, 99, true}, {wt_pv::kMoteCuboid, -1, true}, {wt_pv::kPushCuboid, -1, true},
                          {wt_pv::kActivity, -3, true},   {wt_pv::kPushCuboid, 99, false}, {wt_pv::kActivity, 99, false},
                          {wt_pv::kPushCuboid, 0, false}};
    for (const Case& c : cases) {
        WindRig r;
        test::put_i32(r.unit(), c.at, c.value);
        r.update();
        EXPECT_EQ(r.unit().state >= moby_state::kDormant, c.despawned) << c.at << " " << c.value;
        if (!c.despawned) {
            EXPECT_EQ(r.unit().state, 1);
        }
        // Checked for the despawned cases too: the block gets its full size even when the tick
        // refuses the unit.
        EXPECT_EQ(r.unit().pvars.size(), kVoruzizWindBlockBytes);
    }
}

TEST(VoruzizWind, MeasuresItsStreamAndStartsEveryMoteAsThePlainModel) {
    for (const float heading : {0.0f, 1.5707964f, -2.5f}) {
        WindRig r(10, heading);
        const uint32_t seed = r.v.level.seed;
        r.update();
        // Twice the length of the first axis: 2 * sqrt(3 * 3 + 4 * 4) = 10. The spread and rise
        // are the plain lengths of the other two axes, 2 and 1.5.
        EXPECT_EQ(f32_of(r.unit(), wt_pv::kStream), 10.0f);
        EXPECT_EQ(f32_of(r.unit(), wt_pv::kSpread), 2.0f);
        EXPECT_EQ(f32_of(r.unit(), wt_pv::kRise), 1.5f);
        EXPECT_EQ(wind_i16(r.unit(), wt_pv::kRamp), 10);
        EXPECT_EQ(f32_of(r.unit(), wt_pv::kRampRate), 0.1f);
        EXPECT_EQ(test::lcg_steps(seed, r.v.level.seed), 4u * 48u);  // the hero is outside: no step
        // The model runs its own copy of the generator from the seed saved before the tick. The
        // draws must come in the order m, u, size, speed for each mote in turn; swapping two would
        // shift each value after them.
        uint32_t s = seed;
        const float gx = std::cos(heading), gy = std::sin(heading);
        for (uint64_t j = 0; j < 48; ++j) {
            const float m = ps2_rand_signed(s, Ps2Float::from_host(0), Ps2Float::from_host(2)).to_host();
            const float u = ps2_rand_signed(s, Ps2Float::from_host(0), Ps2Float::from_host(1.5f)).to_host();
            const float size = ps2_rand_float(s, Ps2Float::from_host(2), Ps2Float::from_host(6)).to_host();
            const float fast = ps2_rand_float(s, Ps2Float::from_host(15), Ps2Float::from_host(40)).to_host();
            const uint64_t at = wt_pv::kMotes + 16 * j;
            // A mote starts one stream length upwind of the cuboid's centre (-10, 0, 2) and m to
            // the side, along (-sin, cos). At heading 0 that is (-20, m). The tolerance covers the
            // host's sine and cosine; height, size and speed involve neither and must match
            // exactly.
            EXPECT_NEAR(f32_of(r.unit(), at), -10.0f - gx * 10.0f - gy * m, 1e-4f) << j;
            EXPECT_NEAR(f32_of(r.unit(), at + 4), gx * m - gy * 10.0f, 1e-4f) << j;
            EXPECT_EQ(f32_of(r.unit(), at + 8), u + 2.0f) << j;
            EXPECT_EQ(f32_of(r.unit(), at + 12), size) << j;
            const float speed = fast * kWindTestSixtieth;
            EXPECT_EQ(f32_of(r.unit(), wt_pv::kSpeed + 4 * j), speed);
            // A mote lives for the ticks it needs to cover 20 units, twice the stream, cut to a
            // whole number. A draw of 15 gives 0.25 a tick and 80 ticks; faster motes live for
            // fewer.
            EXPECT_EQ(r.life(j), int16_t(20.0f / speed)) << j;
            EXPECT_EQ(wind_i16(r.unit(), wt_pv::kTotalLife + 2 * j), r.life(j));
            EXPECT_EQ(r.alpha(j), 0);
        }
    }
}

TEST(VoruzizWind, WritesItsDriftIntoTheConsoleWordsOnlyWithTheHeroInside) {
    struct Case {
        std::array<float, 3> hero;
        int32_t activity;  // -1: the rig's
        bool written;
    };
    // The activity cuboid reaches x = 30, so the hero is tried just inside and just outside it.
    // Index 99 passes the first tick's check but holds no hero, so nothing is written even at the
    // origin.
    const Case cases[] = {{{0, 0, 0}, -1, true}, {{29.9f, 0, 0}, -1, true}, {{30.1f, 0, 0}, -1, false},
                          {{0, 0, 0}, 99, false}};
    for (const Case& c : cases) {
        WindRig r;
        if (c.activity != -1) test::put_i32(r.unit(), wt_pv::kActivity, c.activity);
        r.v.put_hero(c.hero[0], c.hero[1], c.hero[2]);
        r.update();
        const auto& words = r.game().console_globals;
        EXPECT_EQ(words.count(kVoruzizWindDriftX), c.written ? 1u : 0u);
        EXPECT_EQ(r.game().deferred.calls.size(), c.written ? 2u : 0u);
        // With nothing written the words are absent, not zero, and at() below would throw.
        if (!c.written) continue;
        // The drift for one tick is the heading's direction times 20 units a second, about 0.333
        // along x here. At heading 0 the sine is exactly zero, so the y word is compared as plain
        // zero bits.
        EXPECT_EQ(words.at(kVoruzizWindDriftX), std::bit_cast<uint32_t>(1.0f * 20.0f * kWindTestSixtieth));
        EXPECT_EQ(words.at(kVoruzizWindDriftY), 0u);
        EXPECT_EQ(words.at(kVoruzizWindDriftZ), 0u);
        EXPECT_EQ(words.at(kVoruzizWindDriftOne), 0x3F800000u);
        // The order matters: the frame hook stores the viewpoint that the batch hook then reads to
        // turn the quads towards the eye.
        EXPECT_EQ(r.game().deferred.calls[0].kind, deferred_kind::kFrameHook);
        EXPECT_EQ(r.game().deferred.calls[1].kind, deferred_kind::kBatches);
        EXPECT_EQ(r.game().deferred.calls[1].value, kWindHookRecord);
        EXPECT_EQ(r.game().deferred.calls[1].argument, kWindUnit);
    }
}

TEST(VoruzizWind, MotesFadeInAndOutAndDriftAlongTheHeading) {
    struct Case {
        int16_t left, total;
        int16_t left_after, alpha;
    };
    // The cases fit a rise of age * 50 / 30 over the first 30 ticks, then left * 50 / (total -
    // 30), both cut to whole numbers. For 72 of 100, 71 remain, the age is 29 and alpha 48; one
    // tick later it peaks at 50; with 35 left it is 25. A mote with a total of 30 or less is still
    // brightening when it ends, as 2 of 30 shows with 48.
    const Case cases[] = {{100, 100, 99, 1},  {72, 100, 71, 48}, {71, 100, 70, 50}, {36, 100, 35, 25},
                          {2, 100, 1, 0},     {20, 20, 19, 1},   {2, 30, 1, 48},    {31, 31, 30, 1},
                          {3000, 3000, 2999, 1}};
    for (const Case& c : cases) {
        WindRig r(10, 0.0f);
        r.update();
        // Mote 0 alone gets a chosen life. The step moves the other motes as well, but nothing
        // about them is checked here.
        wind_put_i16(r.unit(), wt_pv::kLife, c.left);
        wind_put_i16(r.unit(), wt_pv::kTotalLife, c.total);
        const float x = f32_of(r.unit(), wt_pv::kMotes), y = f32_of(r.unit(), wt_pv::kMotes + 4);
        const float z = f32_of(r.unit(), wt_pv::kMotes + 8), speed = f32_of(r.unit(), wt_pv::kSpeed);
        r.step();
        EXPECT_EQ(r.life(0), c.left_after) << c.left << "/" << c.total;
        EXPECT_EQ(r.alpha(0), c.alpha) << c.left << "/" << c.total;
        EXPECT_EQ(f32_of(r.unit(), wt_pv::kMotes), x + speed);
        EXPECT_EQ(f32_of(r.unit(), wt_pv::kMotes + 4), y + 0.0f * speed);
        EXPECT_EQ(f32_of(r.unit(), wt_pv::kMotes + 8), z);
    }
}

TEST(VoruzizWind, AMoteEndsAndRestartsUnlessTheHeroHoldsTheSecondHalf) {
    struct Case {
        uint64_t mote;
        bool hero_in_source;
        bool restarted;
    };
    // Motes 23 and 24 lie on either side of the split: with the hero in the mote cuboid, 0 to 23
    // restart and 24 to 47 stay ended.
    const Case cases[] = {{0, false, true}, {47, false, true}, {23, true, true}, {24, true, false}, {47, true, false}};
    for (const Case& c : cases) {
        WindRig r;
        r.update();
        // Long lives keep the other motes from ending in this step, so the random draws counted
        // below can come from the chosen mote alone.
        for (uint64_t j = 0; j < 48; ++j) wind_put_i16(r.unit(), wt_pv::kLife + 2 * j, 1000);
        wind_put_i16(r.unit(), wt_pv::kLife + 2 * c.mote, 1);
        // The mote cuboid spans z from 0.5 to 3.5 around its centre, so the hero is placed at
        // height 1 to be inside.
        if (c.hero_in_source) r.v.put_hero(-10, 0, 1);
        const uint32_t seed = r.v.level.seed;
        r.step();
        EXPECT_EQ(test::lcg_steps(seed, r.v.level.seed), c.restarted ? 4u : 0u) << c.mote;
        EXPECT_EQ(r.life(c.mote) > 0, c.restarted) << c.mote;
        // A restarted mote has its new total life in full, not already reduced by this tick. A
        // held one stays at exactly 0, and its old total is left out of the comparison by the zero
        // factor.
        EXPECT_EQ(r.life(c.mote), wind_i16(r.unit(), wt_pv::kTotalLife + 2 * c.mote) * int16_t(c.restarted ? 1 : 0));
    }
}

TEST(VoruzizWind, CutsTheMotesNearTheCameraLookingAgainstTheWind) {
    struct Case {
        float heading, yaw;
        std::array<float, 2> camera;  // relative to the mote
        bool in_source;
        bool cut;
    };
    // The cut needs the hero in the mote cuboid, a yaw far enough from the heading (2.4 cuts, 2.35
    // doesn't) and the camera less than 8 away on x and on y. The axes are tested separately:
    // (7.9, -7.9) is over 11 away and still cuts. The angle wraps: 4.5 against heading 0 is about
    // -1.78 and doesn't cut, while -2.0 against heading 1 is -3 and does.
    const Case cases[] = {{0, 3.1415927f, {0, 0}, true, true},      {0, 2.4f, {7.9f, -7.9f}, true, true},
                          {0, 2.35f, {0, 0}, true, false},          {0, 3.1415927f, {8.0f, 0}, true, false},
                          {0, 3.1415927f, {0, -8.0f}, true, false}, {0, 3.1415927f, {0, 0}, false, false},
                          {0, -2.4f, {0, 0}, true, true},           {1.0f, 4.1415927f, {0, 0}, true, true},
                          {1.0f, -2.0f, {0, 0}, true, true},        {1.0f, -1.0f, {0, 0}, true, false},
                          {0, 4.5f, {0, 0}, true, false}};
    for (const Case& c : cases) {
        WindRig r(10, c.heading);
        r.update();
        wind_put_i16(r.unit(), wt_pv::kLife, 500);
        wind_put_i16(r.unit(), wt_pv::kTotalLife, 500);
        test::put_vec(r.unit(), wt_pv::kMotes, {-10, 0, 2, 1});
        test::put_f32(r.unit(), wt_pv::kSpeed, 0.0f);  // the mote stays where it is
        const float x = -10.0f, y = 0.0f;
        r.v.level.view_position = {Ps2Float::from_host(x + c.camera[0]), Ps2Float::from_host(y + c.camera[1]),
                                   Ps2Float::from_host(5), Ps2Float::from_host(1)};
        if (c.in_source) r.v.put_hero(-10, 0, 1);
        r.yaw = c.yaw;
        r.step();
        // A cut mote is left with 20 ticks, so it ends soon instead of vanishing at once. An uncut
        // one just loses its ordinary tick, 500 to 499.
        EXPECT_EQ(r.life(0), c.cut ? 20 : 499) << c.yaw << " " << c.camera[0] << " " << c.camera[1];
    }
}

TEST(VoruzizWind, PushesOnlyOnItsFootingInsideThePushCuboid) {
    struct Case {
        WindFooting footing;
        std::array<float, 3> hero;
        bool pushed;
    };
    // Landing ticks can stand in for surface 7, but a jump block or mode 13 refuses the push even
    // with the others in order. Mode 12 is the neighbour that must still pass. The push cuboid
    // ends at x = 15, so 15.5 is just outside.
    const Case cases[] = {{{0, 0, 1, 0}, {10, 0, 0}, true},  {{0, 0, 0, 3}, {10, 0, 0}, true},
                          {{1, 0, 1, 0}, {10, 0, 0}, false}, {{0, 13, 1, 1}, {10, 0, 0}, false},
                          {{0, 12, 1, 0}, {10, 0, 0}, true}, {{0, 0, 0, 0}, {10, 0, 0}, false},
                          {{0, 0, 1, 0}, {15.5f, 0, 0}, false}};
    for (const Case& c : cases) {
        WindRig r;
        // Uses up the first tick with the hero away, so the second update shows the push and not
        // the unit's setup.
        r.update();
        r.footing(c.footing);
        r.v.put_hero(c.hero[0], c.hero[1], c.hero[2]);
        r.update();
        EXPECT_EQ(r.pushed()[0] > 0.0f, c.pushed) << c.footing.jump_block << " " << c.footing.movement_mode;
        EXPECT_EQ(r.unit().pvars.at(wt_pv::kPushActive), c.pushed ? 1 : 0);
        // Each pushed tick sets the decay counter to 30, ready for the hero to leave at any
        // moment.
        EXPECT_EQ(wind_i16(r.unit(), wt_pv::kDecay), c.pushed ? 30 : 0);
    }
}

TEST(VoruzizWind, ThePushRampsUpOverTheRampLengthAsThePlainModel) {
    for (const float heading : {0.0f, 2.0f}) {
        WindRig r(10, heading);
        r.update();
        r.v.put_hero(10, 0, 0);
        const float dx = std::cos(heading), dy = std::sin(heading);
        // Runs four ticks past the ramp length of 10 to show that the counter stops at 0 and the
        // push holds at its full value.
        for (int tick = 1; tick <= 14; ++tick) {
            r.update();
            const int ramp = std::max(10 - tick, 0);
            // The first tick leaves the counter at 9, so it pushes (1 - 0.9) * 6 / 60 = 0.01. From
            // tick 10 on the amount is 0.1.
            const float amount = (1.0f - float(ramp) * 0.1f) * 6.0f * kWindTestSixtieth;
            EXPECT_FLOAT_EQ(r.pushed()[0], amount * dx) << tick;
            EXPECT_FLOAT_EQ(r.pushed()[1], amount * dy) << tick;
            EXPECT_EQ(wind_i16(r.unit(), wt_pv::kRamp), ramp);
        }
        EXPECT_FLOAT_EQ(r.pushed()[0], 6.0f * kWindTestSixtieth * dx);
    }
}

TEST(VoruzizWind, MendARampOfNoFramesPushesFullyAtOnce) {
    for (const int16_t ramp : {0, 1}) {
        WindRig r(ramp);
        r.update();
        // The rate is one over the ramp length, so a length of 0 needs its own value: dividing
        // would give infinity, and infinity times a zero counter is NaN. A rate of 0 makes the
        // factor 1 - 0 = 1. Length 1 reaches the same full push since its counter is already 0
        // after one tick.
        EXPECT_EQ(f32_of(r.unit(), wt_pv::kRampRate), ramp == 0 ? 0.0f : 1.0f);
        r.v.put_hero(10, 0, 0);
        r.update();
        EXPECT_EQ(r.pushed()[0], 1.0f * 6.0f * kWindTestSixtieth) << ramp;
        EXPECT_FALSE(std::isnan(r.pushed()[1])) << ramp;
    }
}

TEST(VoruzizWind, ThePushDiesAwayAfterTheHeroLeaves) {
    struct Case {
        WindFooting footing;
        int16_t first_counter;  // after the first tick outside
        float rate;
    };
    // With footing kept, the counter goes on down from 30, so the first tick outside shows 29.
    // Without it the push dies in half the time, starting at 15 with a rate of 1/15.
    const Case cases[] = {{{0, 0, 1, 0}, 29, 1.0f / 30.0f}, {{0, 0, 0, 0}, 15, 1.0f / 15.0f}, {{2, 0, 1, 0}, 15, 1.0f / 15.0f}};
    for (const Case& c : cases) {
        WindRig r;
        r.update();
        r.v.put_hero(10, 0, 0);
        // Three pushed ticks take the ramp from 10 to 7, well before full strength, so a frozen
        // ramp can be told from a reset one below.
        for (int i = 0; i < 3; ++i) r.update();
        r.v.put_hero(20, 0, 0);  // out of the push, still in the wind
        r.footing(c.footing);
        int16_t counter = c.first_counter;
        for (int tick = 0; counter > 0; ++tick) {
            r.update();
            EXPECT_EQ(wind_i16(r.unit(), wt_pv::kDecay), counter) << tick;
            EXPECT_EQ(f32_of(r.unit(), wt_pv::kDecayRate), c.rate);
            // The decay scales the full push, not the strength the ramp had reached. After three
            // ramp ticks the hero was pushed by 0.03, yet the first tick outside with footing
            // gives 29 * 0.1 / 30, about 0.097.
            EXPECT_EQ(r.pushed()[0], float(counter) * (6.0f * kWindTestSixtieth) * c.rate) << tick;
            EXPECT_EQ(r.unit().pvars.at(wt_pv::kPushActive), 1);
            --counter;
        }
        // The ramp holds still while the push dies away; it goes back to its full length when the
        // decay counter reaches 0.
        EXPECT_EQ(wind_i16(r.unit(), wt_pv::kRamp), 7);
        r.update();  // the last count: the push ends and the ramp starts over
        EXPECT_EQ(wind_i16(r.unit(), wt_pv::kDecay), 0);
        EXPECT_EQ(r.unit().pvars.at(wt_pv::kPushActive), 0);
        EXPECT_EQ(wind_i16(r.unit(), wt_pv::kRamp), 10);
        EXPECT_EQ(r.pushed()[0], 0.0f);
        // One more tick shows that the ended push stays at zero and the counter doesn't start
        // again by itself.
        r.update();
        EXPECT_EQ(r.pushed()[0], 0.0f);
    }
}

TEST(VoruzizWind, TheHooksStoreTheViewpointAndDrawEachLiveMoteFacingIt) {
    WindRig r;
    r.update();
    // Motes with no life left are skipped, so the batch must hold exactly three quads.
    for (uint64_t j = 0; j < 48; ++j) wind_put_i16(r.unit(), wt_pv::kLife + 2 * j, j < 3 ? 40 : 0);
    test::put_vec(r.unit(), wt_pv::kMotes, {1, 2, 3, 0.5f});
    test::put_vec(r.unit(), wt_pv::kMotes + 16, {0, 0, 0, 2.0f});
    test::put_vec(r.unit(), wt_pv::kMotes + 32, {-9, 2, 3, 1.0f});
    wind_put_i16(r.unit(), wt_pv::kAlpha, 37);
    // A value wider than a byte, to show that just the low byte, 0x34, reaches the colour's top
    // byte.
    wind_put_i16(r.unit(), wt_pv::kAlpha + 2, 0x1234);
    // The z bits are infinity and w is 0. The frame hook must store the largest finite float and a
    // w of 1.
    r.v.level.view_position = {Ps2Float::from_host(-9), Ps2Float::from_host(2), Ps2Float::from_bits(0x7F800000u),
                               Ps2Float::from_host(0)};
    ServicesContext ctx = r.v.context();
    LevelUnitHooks hooks;
    // Goes through the record number instead of calling the hook directly, so the dispatch from
    // 351 to this unit's hook is tested too.
    unit_frame_hooks_with(hooks, ctx, kWindHookRecord, kWindUnit);
    EXPECT_EQ(f32_of(r.unit(), wt_pv::kViewPoint + 8), 3.4028235e38f);
    EXPECT_EQ(f32_of(r.unit(), wt_pv::kViewPoint + 12), 1.0f);
    // Replaces the huge stored height with an ordinary eye point, so the corners below come out as
    // exact numbers.
    test::put_vec(r.unit(), wt_pv::kViewPoint, {-9, 2, 3, 1});  // the eye on mote 2

    const std::optional<FxPrimBatch> list = voruziz_wind_fx_hook(r.v.level.table, kWindUnit);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(hooks.voruziz_u498_610_motes_batch_hook(r.v.level.table, r.game(), kWindUnit), list);
    EXPECT_EQ(list->texture, 48u);
    EXPECT_EQ(list->flag_a, 1);
    EXPECT_EQ(list->flag_b, 0);
    ASSERT_EQ(list->prims.size(), 3u);
    // Mote 0 seen along +x: side +y, up +z.
    const FxPrim& a = list->prims[0];
    // The mote is at (1, 2, 3) with size 0.5, and the size is added on both sides: y runs from 1.5
    // to 2.5 and z from 2.5 to 3.5. The quad is thus twice the size across, with its corners
    // ordered side first, then up.
    EXPECT_EQ(a.corners, (std::array<std::array<float, 3>, 4>{{{1, 2.5f, 3.5f}, {1, 2.5f, 2.5f}, {1, 1.5f, 3.5f}, {1, 1.5f, 2.5f}}}));
    EXPECT_EQ(a.uv, (std::array<std::array<float, 2>, 4>{{{1, 1}, {0, 1}, {1, 0}, {0, 0}}}));
    // The alpha of 37 is 0x25 and takes the top byte; the three colour bytes are the same for each
    // mote.
    EXPECT_EQ(a.colours[0], 0x257F7F7Fu);
    EXPECT_EQ(list->prims[1].colours[3], 0x347F7F7Fu);
    // Mote 2 on the eye: no side and no up, a point.
    for (size_t k = 0; k < 4; ++k) {
        // The direction from eye to mote has no length here. It has to collapse the quad to the
        // mote's centre and not put NaN in the corners.
        EXPECT_EQ(list->prims[2].corners[k], (std::array<float, 3>{-9, 2, 3}));
    }

    MobyRecord& m = r.unit();
    // Too short a block makes the batch hook return no list, and an index past the table does the
    // same. The frame hook has to leave such a block as it was, which the byte copy checks.
    m.pvars.resize(1327);
    EXPECT_FALSE(voruziz_wind_fx_hook(r.v.level.table, kWindUnit).has_value());
    EXPECT_FALSE(voruziz_wind_fx_hook(r.v.level.table, r.v.level.table.size()).has_value());
    const std::vector<uint8_t> before = m.pvars;
    ServicesContext again = r.v.context();
    voruziz_wind_frame_hook(again, kWindUnit);
    EXPECT_EQ(m.pvars, before);
}

// ---- Headless ----------------------------------------------------------------------------

// The hero walks along the wind through the activity and push cuboids and
// out again, on surface 7 until tick 200; the hooks run when asked for.
struct WindRun {
    WindRig rig;
    std::optional<FxPrimBatch> drawn;
    std::array<float, 2> push{};
    void tick(uint64_t t) {
        // The hero enters the activity cuboid around tick 40, is in the push cuboid from about 180
        // to 220 and leaves the wind after 280. Losing surface 7 at tick 200, at x = 10, starts
        // the decay while he is still inside the push cuboid.
        const float x = -40.0f + 0.25f * float(t);
        rig.v.put_hero(x, 0.5f, 0.0f);
        rig.footing({0, 0, uint8_t(t < 200 ? 1 : 0), 0});
        rig.yaw = t < 120 ? 0.3f : 3.0f;
        // The list isn't emptied by the update, so without this the loop below would run hooks
        // queued by earlier ticks.
        rig.game().deferred.calls.clear();
        rig.update();
        push = rig.pushed();
        // A tick that queues no batch must leave no list behind; the digest and the last check of
        // the run depend on it.
        drawn.reset();
        for (const DeferredCall& c : rig.game().deferred.calls) {
            if (c.kind == deferred_kind::kFrameHook) {
                ServicesContext ctx = rig.v.context();
                voruziz_wind_frame_hook(ctx, kWindUnit);
            }
            if (c.kind == deferred_kind::kBatches) drawn = voruziz_wind_fx_hook(rig.v.level.table, kWindUnit);
        }
    }
};

// The push and the list are added because the level's fields alone don't say what was pushed or
// drawn. A tick without a list adds nothing for it.
void wind_digest(Digest& d, const std::unique_ptr<WindRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    d.add(r->push);
    if (r->drawn) d.add(*r->drawn);
}

// The 360 must match the run length passed below. A change to the rig, the walk or the order of
// the random draws can change the values.
const test::GoldenDigests kWindGoldens[] = {
    {"VoruzizWind", 360, 0x9813a108414951b7,
     {0x9b8211589431ab64, 0x3e10551c0792daea, 0x44d5dcab9675307f, 0x25274628c0340149, 0x6641ba362d4e2f87,
      0xad8c4efe084d0893, 0xad8c4efe084d0893}},
};

TEST(VoruzizWindHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<WindRun>(); };
    const auto tick = [](std::unique_ptr<WindRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, wind_digest, 360);
    // Compares two fresh runs first, so a result that varies between runs is told apart from one
    // that is steady but differs from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, wind_digest, 360)));
    EXPECT_TRUE(test::matches_golden(kWindGoldens, "VoruzizWind", digests));
    // Matching digests would also come from a run in which nothing happens, so a third run checks
    // that the hero was pushed and motes were drawn.
    auto run = build();
    bool pushed = false, drawn = false;
    for (uint64_t t = 0; t < 360; ++t) {
        tick(run, t);
        pushed = pushed || run->push[0] > 0.0f;
        drawn = drawn || (run->drawn && !run->drawn->prims.empty());
    }
    EXPECT_TRUE(pushed);
    EXPECT_TRUE(drawn);
    // At the last tick, 359, the hero is at x = 49.75, so no hook was queued and the list stayed
    // reset.
    EXPECT_FALSE(run->drawn.has_value());  // the hero is out of the wind at the end
}

}  // namespace
}  // namespace qz::game
