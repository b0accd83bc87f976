// The dodiv brawler: the block length that wakes it, its first call (the
// record, the departure under body 1, the linked moby kept or dropped), the
// scale from its spawn template, the gap it takes among its group, the jump
// plan of its death bounce, the hits that count and those that do not, the
// give-up counter, and the three ends of a fall.
#include "qz-game/src/moby_update/classes/units/dodiv/brawler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/tests/support/dodiv_brawler_field.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace dbr_pv = dodiv_brawler_pvar;
namespace dbr_st = dodiv_brawler_state;
// These are row numbers in the moby table. Row 1 holds the brawler under test, row 2 the moby its
// link points at, and row 3 the source of hits sent with strike_from().
constexpr uint64_t kBr = 1, kDodivOther = 2, kDodivHitter = 3;

// The hero starts 40 units from the brawler, past its range of 30, so the first ticks leave it
// dormant. Tests that need a target in reach move the hero themselves. The fixed seed makes the
// random draws the same on each run.
struct DodivRig : test::DodivBrawlerField {
    DodivRig() {
        brawler(kBr, 100, 100);
        hero_at(140, 100);
        ctx.seed = 0x5EED1202u;
    }
    // Runs the first call, which writes the health, the speed limit and the home taken from the
    // current position and heading. Tests therefore set those values after this call, and place
    // the brawler before it when home should move too. The ASSERT inside returns from this helper
    // alone; the calling test carries on after a failure.
    void started() {
        step(kBr);
        ASSERT_EQ(moby(kBr).state, dbr_st::kDormant);
    }
    // A class-code hit from no moby; marked hits carry the push marker (hit
    // class 0), unmarked ones hit class 8.
    void strike(float strength, bool marked) { hit(kBr, strength, marked); }
    // A hit from the hitter row, now of the given class, next to the brawler.
    void strike_from(uint16_t cls, float strength) {
        // The class is set before the hit is submitted, because a damage record can carry its
        // source's class; the punch test reads it back from hit_value.
        moby(kDodivHitter).class_id = cls;
        // One unit away, so that no wall lies between the two: a moby's hit is dropped when its
        // line crosses a surface facing it.
        place(kDodivHitter, 101, 100, 9);
        HitTemplate h;
        h.source_kind = 1;
        h.source = kDodivHitter;
        h.hit_kind = 0x10000;
        h.strength = ch::w(strength);
        h.direction_present = 1;
        h.direction = ch::point(1, 0, 1, 0);
        damage_submit(ctx.table, game().damage_table, kBr, h);
    }
    float health() { return f(kBr, dbr_pv::kHealth); }
    // A removed moby keeps its row, so its state tells that it is gone. States from kRemovedStatic
    // upward count as removed.
    bool gone(uint64_t row = kBr) { return moby(row).state >= moby_state::kRemovedStatic; }
};

TEST(DodivBrawler, ABlockShorterThan692BytesLeavesEverythingAlone) {
    for (const uint64_t size : {691u, 692u}) {
        DodivRig r;
        r.moby(kBr).pvars.resize(size);
        // The whole record and the seed are saved, so with 691 bytes the size check has to come
        // before the first write and the first random draw.
        const MobyRecord before = r.moby(kBr);
        const uint32_t seed = r.ctx.seed;
        dodiv_brawler_update(r.ctx, kBr);
        if (size == 691) {
            EXPECT_EQ(r.moby(kBr), before);
            EXPECT_EQ(r.ctx.seed, seed);
        } else {
            EXPECT_EQ(r.moby(kBr).state, dbr_st::kDormant);
        }
    }
}

TEST(DodivBrawler, TheFirstCallWritesItsRecordAndHome) {
    DodivRig r;
    // Set before the first call, so that the heading shows up as the fourth component of the home
    // vector.
    r.moby(kBr).rotation.z = ch::w(0.5f);
    r.started();
    const MobyRecord& m = r.moby(kBr);
    EXPECT_EQ(r.health(), 5.0f);
    EXPECT_EQ(ch::pvar_u8(r.ctx.table, kBr, dbr_pv::kArmour), 3);
    // Both 0x1000 and 0x4000 have to be set; the mask leaves the other flags out of the check.
    EXPECT_EQ(m.flags & 0x5000, 0x5000);
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kBr, dbr_pv::kHome), (ch::Vec4{100, 100, 8, 0.5f}));
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kBr, dbr_pv::kWalker), 819u);
    EXPECT_EQ(r.f(kBr, 212), 0.8f);
    EXPECT_EQ(r.f(kBr, 216), 2.0f);
    // The limit starts at the top speed, about 0.05 units a tick. It is written as a product so
    // that the float rounding agrees with an exact comparison.
    EXPECT_EQ(r.f(kBr, dbr_pv::kSpeedLimit), 3.0f * 0.016666668f);
    EXPECT_EQ(r.f(kBr, dbr_pv::kRange), 30.0f);
    EXPECT_EQ(ch::f(m.scale), 0.8f * 1.25f);
}

TEST(DodivBrawler, WithoutASpawnTemplateItsScaleIsZero) {
    DodivRig r;
    // With the template gone the scale product becomes 0 instead of 1.0. started() still expects
    // the dormant state, so a missing template does not stop the first call.
    r.level.level.classes->templates.erase(kDodivBrawlerClass);
    r.started();
    EXPECT_EQ(ch::f(r.moby(kBr).scale), 0.0f);
}

TEST(DodivBrawler, ABrawlerMarkedToLeaveGoesOnlyUnderBody1) {
    for (const uint8_t body : {0, 1}) {
        DodivRig r;
        // Written before the first step, since the departure is decided in the first call. Under
        // body 0 the same mark leaves the brawler in place.
        pvar_write_u32(r.ctx.table, kBr, dbr_pv::kLeaveBody1, 1);
        r.ctx.hero.active_body = body;
        r.step(kBr);
        EXPECT_EQ(r.gone(), body == 1) << int(body);
    }
}

TEST(DodivBrawler, TheLinkedMobyIsDroppedWhenItCannotBeThere) {
    struct Case {
        const char* what;
        int32_t link;
        uint8_t linked_state;
        bool destroyed;
        uint8_t group_state;
        int32_t kept;
    };
    // The first case pairs a live moby with a closed group and keeps the link, so the group's
    // state matters only once the moby is destroyed. The last two cases differ in nothing but that
    // state: 1 keeps the link, 255 turns it into -1.
    const Case cases[] = {
        {"a live moby stays linked", int32_t(kDodivOther), 1, false, 255, int32_t(kDodivOther)},
        {"past the table", 999, 1, false, 1, -1},
        {"negative", -7, 1, false, 1, -1},
        {"removed (253)", int32_t(kDodivOther), 253, false, 1, -1},
        {"removed (254)", int32_t(kDodivOther), 254, false, 1, -1},
        {"destroyed, its respawn group open", int32_t(kDodivOther), 1, true, 1, int32_t(kDodivOther)},
        {"destroyed, its respawn group closed", int32_t(kDodivOther), 1, true, 255, -1},
    };
    for (const Case& c : cases) {
        DodivRig r;
        LevelGroupRecords groups;
        groups.level = r.game().current_level;
        groups.states[3] = c.group_state;
        // The context holds the address of this local, so the step has to run while it is in
        // scope.
        r.ctx.level_groups = &groups;
        r.moby(kDodivOther).state = c.linked_state;
        r.moby(kDodivOther).spawn_id = 7;
        r.moby(kDodivOther).respawn_group = 3;
        // Destroyed mobies are keyed by level and spawn id, not by row. The spawn id 7 differs
        // from row 2 on purpose here, so a lookup by row would miss it.
        if (c.destroyed) r.game().destroyed_ids.insert({int32_t(r.game().current_level), 7});
        // The link is stored as 32 raw bits and read back signed, so -7 survives the cast and
        // reaches the check as a negative index.
        pvar_write_u32(r.ctx.table, kBr, dbr_pv::kLinked, uint32_t(c.link));
        r.step(kBr);
        EXPECT_EQ(ch::pvar_i32(r.ctx.table, kBr, dbr_pv::kLinked), c.kept) << c.what;
    }
}

TEST(DodivBrawler, ADestroyedLinkedMobyWakesTheSleeper) {
    DodivRig r;
    pvar_write_u32(r.ctx.table, kBr, dbr_pv::kLinked, uint32_t(kDodivOther));
    // With the wake flag at 0, the flag cannot be what wakes the brawler, which leaves the link as
    // the cause.
    pvar_write_u32(r.ctx.table, kBr, dbr_pv::kWakeFlag, 0);
    r.moby(kDodivOther).state = 1;
    r.moby(kDodivOther).spawn_id = 7;
    r.started();
    r.step(kBr);
    EXPECT_EQ(r.moby(kBr).state, dbr_st::kDormant) << "the hero is far: it sleeps on";
    // The id goes in after the first call, because a link already destroyed at that point can be
    // dropped to -1. The linked row itself stays at state 1; the entry in destroyed_ids alone
    // wakes the sleeper on the next step.
    r.game().destroyed_ids.insert({int32_t(r.game().current_level), 7});
    r.step(kBr);
    EXPECT_EQ(r.moby(kBr).state, dbr_st::kWaking);
}

// The gap between the nearest neighbours on either side, within a quarter
// turn, as a plain model: every bearing taken relative to phi, the
// tightest on each side kept, the middle of the two taken.
float dodiv_spread_model(float phi, const std::vector<float>& others) {
    const double pi = std::numbers::pi;
    // The quarter-turn limits double as the default neighbours. With nobody near, the two cancel
    // out and phi comes back unchanged.
    double left = pi / 2, right = -pi / 2;
    for (float b : others) {
        // The difference is wrapped before it is compared. For phi 3.0 and a neighbour at -3.0 it
        // is -6.0, which wraps to about 0.283: a close neighbour on the left, not one far to the
        // right.
        double a = double(b) - double(phi);
        while (a >= pi) a -= 2 * pi;
        while (a < -pi) a += 2 * pi;
        // The strict comparisons leave out a difference of exactly 0, so the brawler's own entry
        // in the list counts for neither side.
        if (a > 0 && a < left) left = a;
        if (a < 0 && a > right) right = a;
    }
    // With neighbours at 0.4, 0.2, -0.6 and -1.0 around phi 0, left becomes 0.2 and right -0.6, so
    // the result is -0.2. With a single neighbour at 0.5 the right side stays at -pi/2 and the
    // result is about -0.535, away from that neighbour.
    double out = double(phi) + (left + right) / 2;
    while (out >= pi) out -= 2 * pi;
    while (out < -pi) out += 2 * pi;
    return float(out);
}

TEST(DodivBrawler, ABrawlerAimsAtTheMiddleOfTheGapBetweenItsNeighbours) {
    struct Case {
        const char* what;
        float phi;
        std::vector<float> others;
    };
    const Case cases[] = {
        {"alone", 0.3f, {}},
        {"its own entry only", 0.3f, {0.3f}},
        {"one neighbour to the left", 0.0f, {0.5f}},
        {"one to the right", 1.0f, {0.2f}},
        {"both sides, the nearest count", 0.0f, {0.4f, 0.2f, -0.6f, -1.0f}},
        {"beyond a quarter turn ignored", 0.0f, {2.0f, -2.5f}},
        {"across the half turn", 3.0f, {-3.0f}},
        {"across the half turn the other way", -3.0f, {3.1f, -2.5f}},
    };
    for (const Case& c : cases) {
        const float got = dodiv_brawler_spread_bearing(c.phi, c.others);
        EXPECT_NEAR(got, dodiv_spread_model(c.phi, c.others), 2e-6f) << c.what;
        // The result lies in a half-open range: -pi is allowed and +pi is not, matching the wrap
        // loops of the model.
        EXPECT_GE(got, -std::numbers::pi_v<float>) << c.what;
        EXPECT_LT(got, std::numbers::pi_v<float>) << c.what;
    }
    EXPECT_NEAR(dodiv_brawler_spread_bearing(0.3f, {}), 0.3f, 1e-7f) << "alone it keeps its bearing";
}

// The jump plan as the death bounce asks for it, bit for bit against the
// plain formulas: v = sqrt(2 h g), T = 2 v / g, speed 2 d / T, change 2 d / T^2.
TEST(DodivBrawler, TheJumpPlanMatchesItsFormulasBitForBit) {
    struct Case {
        float distance, height, gravity;
    };
    // For the first case v is about 0.1768, the flight lasts about 33.9 ticks, the speed is about
    // 0.118 and the change about 0.00347. In the last case a distance of 0 gives a speed and
    // change of 0 with no division by zero, as the time depends on height and gravity alone.
    const Case cases[] = {{2.0f, 1.5f, 0.0104166679f}, {6.0f, 1.0f, 0.0083333338f}, {1.0f, 0.25f, 0.02f},
                          {0.0f, 1.5f, 0.0104166679f}};
    for (const Case& c : cases) {
        DodivRig r;
        // Gravity is an input read from the flight block at offset 16, so it has to be there
        // before the call. The results land in the same block: the change at 20, the speed at 24
        // and the launch velocity at 28.
        r.setf(kBr, dbr_pv::kFlight + 16, c.gravity);
        pvar_jump_velocity(r.ctx, kBr, c.distance, c.height, dbr_pv::kFlight);
        // The comparisons below are exact, so these expressions stay in float and in this order;
        // regrouping the factors could change the last bit.
        const float v = std::sqrt(2.0f * c.height * c.gravity);
        const float time = 2.0f * v / c.gravity;
        EXPECT_EQ(r.f(kBr, dbr_pv::kFlight + 28), v);
        EXPECT_EQ(r.f(kBr, dbr_pv::kFlight + 24), 2.0f * c.distance / time);
        EXPECT_EQ(r.f(kBr, dbr_pv::kFlight + 20), 2.0f * c.distance / (time * time));
    }
}

TEST(DodivBrawler, HitsCountOrNotAsTheirSourceAndTheHeroSay) {
    struct Case {
        const char* what;
        float strength;
        bool marked;
        uint16_t immunity;
        uint32_t hero_state, hero_prev_state;
        int32_t hero_frames;
        float health;
    };
    // Health starts at 5.0. Hero state 32 is the lunge, and its cap of 2.0 also holds after the
    // hero has left it, while the previous state is 32 and state_frames is below 30. So a hit of
    // 4.0 leaves 3.0 at frame 29 but 1.0 at frame 30.
    const Case cases[] = {
        {"a plain hit", 1.5f, false, 0, 0, 0, 0, 3.5f},
        {"hit class 0 while immune, below 3.0: no damage", 2.9f, true, 20, 0, 0, 0, 5.0f},
        {"hit class 0 while immune, 3.0: full damage", 3.0f, true, 20, 0, 0, 0, 2.0f},
        {"hit class 0 not immune", 2.9f, true, 0, 0, 0, 0, 2.1f},
        {"the hero in its lunge: at most 2.0", 4.0f, false, 0, 32, 0, 0, 3.0f},
        {"just after the lunge: at most 2.0", 4.0f, false, 0, 5, 32, 29, 3.0f},
        {"30 ticks after the lunge: full", 4.0f, false, 0, 5, 32, 30, 1.0f},
    };
    for (const Case& c : cases) {
        DodivRig r;
        r.started();
        // An immunity of 20 is written as 21 and reads 20 when the hit is judged. For the cases
        // without immunity the 1 runs down to 0 in time, and the hit counts in full.
        pvar_write_u16(r.ctx.table, kBr, dbr_pv::kImmunity, uint16_t(c.immunity + 1));  // the step counts it down first
        r.ctx.hero.state = c.hero_state;
        r.ctx.hero.prev_state = c.hero_prev_state;
        r.ctx.hero.state_frames = c.hero_frames;
        r.strike(c.strength, c.marked);
        r.step(kBr);
        EXPECT_EQ(r.health(), c.health) << c.what;
        // 255 means that no hit is pending. The slot is freed even when the hit does no damage;
        // otherwise the same hit would still be pending on the next tick.
        EXPECT_EQ(r.moby(kBr).damage_slot, 255) << c.what;
        if (c.immunity != 0) {
            // This also covers the 3.0 hit, which takes full health but still must not start a new
            // stagger during immunity.
            EXPECT_NE(r.moby(kBr).state, dbr_st::kKnocked) << c.what << ": never restaggered";
        }
    }
}

TEST(DodivBrawler, AnotherBrawlersPunchDoesNothing) {
    // The class is the only difference between the two runs; place, strength and direction are the
    // same, so the class alone decides whether the hit counts.
    for (const uint16_t cls : {uint16_t{kDodivBrawlerClass}, uint16_t{600}}) {
        DodivRig r;
        r.started();
        r.strike_from(cls, 3.1f);
        r.step(kBr);
        // The expected value is written as a subtraction, since 5.0f - 3.1f need not round to the
        // same float as the literal 1.9f.
        EXPECT_EQ(r.health(), cls == kDodivBrawlerClass ? 5.0f : 5.0f - 3.1f) << cls;
    }
}

TEST(DodivBrawler, TheSwingShieldsItFromTheHeroUnderBody1) {
    for (const uint8_t body : {0, 1}) {
        DodivRig r;
        r.started();
        // Only the target sequence is set and the state is left dormant, so the shield has to
        // follow the swing animation rather than kSwing.
        r.moby(kBr).anim.target_sequence = 6;
        r.ctx.hero.active_body = body;
        HitTemplate h;
        h.source_kind = 1;
        // The hit has to name the hero's own row as its source, since the shield holds against the
        // hero and depends on the hero's active body.
        h.source = r.ctx.hero_slot;
        h.hit_kind = 0x10000;
        h.strength = ch::w(1.0f);
        h.direction_present = 1;
        h.direction = ch::point(1, 0, 1, 0);
        damage_submit(r.ctx.table, r.game().damage_table, kBr, h);
        r.step(kBr);
        EXPECT_EQ(r.health(), body == 1 ? 5.0f : 4.0f) << int(body);
    }
}

TEST(DodivBrawler, AKillBlowsItUpInTheSameTick) {
    DodivRig r;
    r.started();
    r.strike(6.0f, false);
    // Read after the strike, so that the count below covers the draws of the update step and not
    // those of submitting the hit.
    const uint32_t seed = r.ctx.seed;
    r.step(kBr);
    EXPECT_TRUE(r.gone()) << "the hit sets state 11, whose step of the same tick blows it up";
    // The kill is recorded under level and spawn id; the rig's brawler has a spawn id equal to its
    // row number.
    EXPECT_TRUE(r.game().destroyed_ids.contains({int32_t(r.game().current_level), int16_t(kBr)}));
    // The count is a loose lower bound. It tells an explosion from a quiet removal without pinning
    // the exact number of draws.
    EXPECT_GT(test::lcg_steps(seed, r.ctx.seed), 100u) << "burst, rings, fire, pieces and two spare draws";
}

// Its live-hit bits are 0xB30000: a row with 0x800000 alone counts, one
// with 0x40000 alone only frees the slot; a slot past the table is no hit.
TEST(DodivBrawler, OnlyRowsWithItsLiveHitBitsCount) {
    struct Case {
        const char* what;
        int32_t hit_kind;
        bool past_table;
        float health;
    };
    // Tested against the mask 0xB30000, both 0x800000 and 0x10000 leave a bit standing, while
    // 0x40000 leaves 0. The hit of 1.5 therefore takes health from 5.0 to 3.5 in the first two
    // cases only.
    const Case cases[] = {
        {"0x800000", 0x800000, false, 3.5f},
        {"0x10000", 0x10000, false, 3.5f},
        {"0x40000", 0x40000, false, 5.0f},
        {"a slot past the table", 0x10000, true, 5.0f},
    };
    for (const Case& c : cases) {
        DodivRig r;
        r.started();
        r.strike(1.5f, false);
        // The strike has to come first, because it fills the record and sets the slot used here to
        // find it. The slot is moved past the table only after this lookup.
        at(r.game().damage_table.records, r.moby(kBr).damage_slot).hit_kind = c.hit_kind;
        if (c.past_table) r.moby(kBr).damage_slot = 100;
        r.step(kBr);
        EXPECT_EQ(r.health(), c.health) << c.what;
        EXPECT_EQ(r.moby(kBr).damage_slot, 255) << c.what;
    }
}

TEST(DodivBrawler, AfterMoreThan300TicksWithoutATargetItGoesHomeOrSleeps) {
    struct Case {
        const char* what;
        uint32_t counter;
        float x;
        uint8_t body;
        uint8_t state;
    };
    // The counter goes up before it is compared with 300. Starting at 299 it reaches 300 and the
    // brawler waits on; starting at 300 it reaches 301 and acts. Half a unit from home still
    // counts as being there, ten units do not.
    const Case cases[] = {
        {"300 ticks: waits on", 299, 110, 0, dbr_st::kFacing},
        {"301 ticks away from home: returns", 300, 110, 0, dbr_st::kReturning},
        {"301 ticks at home: sleeps", 300, 100.5f, 0, dbr_st::kDormant},
        {"301 ticks at home under body 1: stays awake", 300, 100.5f, 1, dbr_st::kFacing},
    };
    for (const Case& c : cases) {
        DodivRig r;
        r.started();
        r.hero_at(150, 150);  // beyond 30 of home: no target in reach
        // Placed after the first call, so home stays at (100, 100) and c.x decides how far the
        // brawler is from it.
        r.place(kBr, c.x, 100, 8);
        r.moby(kBr).state = dbr_st::kFacing;
        r.ctx.hero.active_body = c.body;
        pvar_write_u32(r.ctx.table, kBr, dbr_pv::kGiveUp, c.counter);
        r.step(kBr);
        EXPECT_EQ(r.moby(kBr).state, c.state) << c.what;
        // The counter is not reset on the tick that sends the brawler home or to sleep; it still
        // shows one more than before.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBr, dbr_pv::kGiveUp), c.counter + 1) << c.what;
    }
}

TEST(DodivBrawler, AFallEndsInAnExplosionASilentEndOrADeathBounce) {
    struct Case {
        const char* what;
        float x, y, z;
        bool gone;
        bool exploded;
    };
    // The ground here lies at z 8, so 8.2 and 7.8 are just above and just below it. Being above
    // the floor or having none explodes; being sunk into it ends the fall by the ground's class.
    const Case cases[] = {
        {"nothing below, z not below 0", 60, 60, 3.0f, true, true},
        {"above the floor", 100, 100, 8.2f, true, true},
        {"sunk into ground of class 3: silently", 100, 100, 7.8f, true, false},
        {"sunk into the pit's class-2 floor: the bounce", test::kDodivPitX, test::kDodivPitY, 3.8f, false, false},
    };
    for (const Case& c : cases) {
        DodivRig r;
        r.started();
        r.place(kBr, c.x, c.y, c.z);
        r.moby(kBr).state = dbr_st::kFalling;
        // The random generator tells the endings apart: an explosion draws over a hundred numbers,
        // the silent end and the start of the bounce fewer than five.
        const uint32_t seed = r.ctx.seed;
        r.step(kBr);
        EXPECT_EQ(r.gone(), c.gone) << c.what;
        const uint32_t steps = test::lcg_steps(seed, r.ctx.seed);
        if (c.exploded) {
            EXPECT_GT(steps, 100u) << c.what;
        } else {
            EXPECT_LT(steps, 5u) << c.what;
        }
        if (!c.gone) {
            EXPECT_EQ(r.moby(kBr).state, dbr_st::kDying) << c.what;
            EXPECT_EQ(r.f(kBr, dbr_pv::kGravity), 0.0104166679f) << c.what;
            r.step(kBr);
            EXPECT_TRUE(r.gone()) << c.what << ": blown up on the next tick";
        }
    }
}

TEST(DodivBrawler, ABrawlerOverThePitFallsIntoIt) {
    DodivRig r;
    r.started();
    // The brawler stands at the height of the normal ground, but the floor of the pit is lower, so
    // one step is enough to turn facing into falling.
    r.place(kBr, test::kDodivPitX, test::kDodivPitY, 8.0f);
    r.moby(kBr).state = dbr_st::kFacing;
    r.step(kBr);
    EXPECT_EQ(r.moby(kBr).state, dbr_st::kFalling);
    EXPECT_EQ(r.moby(kBr).anim.target_sequence, 14);
}

// The punch is live on frames 4 to 7 of a swing only, every tick of them.
TEST(DodivBrawler, ThePunchLandsOnlyOnFrames4To7) {
    struct Case {
        uint8_t frame;
        bool lands;
    };
    // Frames 3 and 8 are the nearest misses on either side, so a window shifted by one frame fails
    // here.
    for (const Case c : {Case{3, false}, Case{4, true}, Case{5, true}, Case{7, true}, Case{8, false}}) {
        DodivRig r;
        r.started();
        r.solid(r.ctx.hero_slot, 0.5f);
        r.hero_at(100.4f, 100, 8);
        r.follow(r.ctx.hero_slot);
        // Cleared beforehand, so an entry found after the update can only come from this tick's
        // punch.
        r.moby(r.ctx.hero_slot).damage_slot = 255;
        MobyRecord& m = r.moby(kBr);
        m.state = dbr_st::kSwing;
        // Current and target sequence are both the swing, so the frame set below belongs to a
        // swing already playing and not to a change of sequence.
        m.anim.current_sequence = m.anim.target_sequence = 6;
        m.anim.current_frame = c.frame;
        m.anim.phase = ch::w(0.0f);
        dodiv_brawler_update(r.ctx, kBr);
        const bool hit = damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot).has_value();
        EXPECT_EQ(hit, c.lands) << "frame " << int(c.frame);
        if (hit) {
            const DamageRecord& d = at(r.game().damage_table.records, r.moby(r.ctx.hero_slot).damage_slot);
            // The marker travels in the w component of the direction and is compared as raw bits,
            // not as a float value.
            EXPECT_EQ(d.direction.w.bits, kPlanarPushMarker) << "the push marker";
            EXPECT_EQ(ch::f(d.strength), 3.1f);
            EXPECT_EQ(uint16_t(d.hit_value), kDodivBrawlerClass) << "the source class";
        }
    }
}

TEST(DodivBrawler, UnderBody1TheApproachOnlyTurns) {
    DodivRig r;
    r.started();
    r.hero_at(106, 100);
    pvar_write_vec4(r.ctx.table, kBr, dbr_pv::kTarget, r.ctx.hero.position);  // the last tick's search
    r.ctx.hero.active_body = 1;
    dodiv_brawler_enter_approach(r.ctx, kBr);
    // The hero lies along +x at bearing 0, so a heading of 1.0 radian leaves something to turn.
    // Six units separate the two, so standing still is not explained by having arrived.
    r.moby(kBr).rotation.z = ch::w(1.0f);
    const Ps2Vec before = r.moby(kBr).position;
    r.step(kBr);
    EXPECT_EQ(r.moby(kBr).position, before) << "no step";
    EXPECT_NE(ch::f(r.moby(kBr).rotation.z), 1.0f) << "it turns";
    EXPECT_EQ(r.moby(kBr).anim.target_sequence, 3) << "turning: sequence 3";
}

TEST(DodivBrawler, ATargetRightAboveGivesBearingZeroNotAFault) {
    DodivRig r;
    r.started();
    // The hero has the same x and y as the brawler, so the planar offset has length 0. Dividing by
    // that length would give NaN, which would spread into the heading and the position; the finite
    // checks below catch that.
    r.hero_at(100, 100, 8.5f);
    dodiv_brawler_enter_approach(r.ctx, kBr);
    r.step(kBr);
    EXPECT_LT(r.moby(kBr).state, moby_state::kRemovedStatic);
    EXPECT_TRUE(std::isfinite(ch::f(r.moby(kBr).rotation.z)));
    EXPECT_TRUE(std::isfinite(ch::f(r.moby(kBr).position.x)));
}

// Woken by its group (timer 0) it draws a wait of 0..20 ticks; woken by its
// own check (timer 1) its wake sequence starts on the next tick.
TEST(DodivBrawler, AGroupWokenBrawlerWaitsARandomTimeASelfWokenOneATick) {
    {
        DodivRig r;
        r.started();
        r.moby(kBr).state = dbr_st::kWaking;  // as the group's wake leaves it
        const uint32_t seed = r.ctx.seed;
        r.step(kBr);
        // The draw is repeated on a copy of the seed taken before the step, since ps2_rand_float
        // advances the seed it is given.
        uint32_t x = seed;
        const float draw = ps2_rand_float(x, ch::w(0.0f), ch::w(20.0f)).to_host();
        // The drawn float is cut to a whole number of ticks, so 13.7 becomes 13.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBr, dbr_pv::kTimer), uint32_t(draw));
        EXPECT_EQ(r.moby(kBr).anim.target_sequence, 0);
    }
    {
        DodivRig r;
        r.started();
        // The hero's collision names the brawler's row, which makes the brawler's own check wake
        // it, with no group involved.
        r.ctx.hero.collision_hit_kind = 1;
        r.ctx.hero.collision_hit_moby = kBr;
        r.hero_at(101, 100);
        pvar_write_vec4(r.ctx.table, kBr, dbr_pv::kTarget, r.ctx.hero.position);  // the last tick's search
        r.step(kBr);
        ASSERT_EQ(r.moby(kBr).state, dbr_st::kWaking);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBr, dbr_pv::kTimer), 1u);
        r.step(kBr);
        EXPECT_EQ(r.moby(kBr).anim.target_sequence, 2) << "the wake sequence";
    }
}

TEST(DodivBrawler, TheExplosionThrowsItsSixPieces) {
    DodivRig r;
    r.started();
    // Taken before the kill, so that rows already in use are not counted as pieces. The explosion
    // may also add rows, which is why the loop below treats indices past this list as new.
    std::vector<bool> before = r.live();
    r.strike(6.0f, false);
    r.step(kBr);
    ASSERT_TRUE(r.gone());
    std::vector<uint16_t> thrown;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (s >= before.size() || !before[s])
            if (r.moby(s).state < moby_state::kRemovedStatic && r.moby(s).class_id > 1000)  // not the fire's shells
                thrown.push_back(r.moby(s).class_id);
    // Sorted, because the test pins which classes are thrown and not the rows they land in.
    std::sort(thrown.begin(), thrown.end());
    EXPECT_EQ(thrown, (std::vector<uint16_t>{1571, 1572, 1909, 1914, 1915, 1916}));
}

TEST(DodivBrawler, AtTheEndOfItsWakeSequenceItApproachesAHeroWithin30) {
    // These are 29.5 and 30.5 units from the brawler at x 100, one on each side of its range of
    // 30.
    for (const float x : {129.5f, 130.5f}) {
        DodivRig r;
        r.started();
        r.hero_at(x, 100);
        MobyRecord& m = r.moby(kBr);
        m.state = dbr_st::kWaking;
        m.anim.target_sequence = 2;
        m.anim.advance_flags = 2;  // the sequence ended
        // The update is called directly, so that it sees the end-of-sequence flag exactly as set
        // above.
        dodiv_brawler_update(r.ctx, kBr);
        EXPECT_EQ(r.moby(kBr).state, x < 130.0f ? dbr_st::kApproach : dbr_st::kFacing) << x;
    }
}

// The approach's speed limit: toward the top speed far from the target,
// toward 0.3 of it within 3.57, each by its own step a tick.
TEST(DodivBrawler, TheApproachRampsItsSpeedLimit) {
    struct Case {
        const char* what;
        float hero_x, limit, want;
    };
    const float vmax = 3.0f * 0.016666668f;
    // The top is about 0.05 and 0.3 of it about 0.015. From 0 the limit needs about 23 ticks to
    // reach the top, while braking to 0.015 takes about 7. In the last case the limit is 0.001
    // above its goal, less than a step of 0.0056, so it stops at the goal and does not undershoot.
    const Case cases[] = {
        {"far, from 0", 110.0f, 0.0f, 0.0022222225f},
        {"far, at the top", 110.0f, vmax, vmax},
        {"near, from the top", 102.5f, vmax, vmax - 0.005555556f},
        {"near, within a step of 0.3", 102.5f, vmax * 0.3f + 0.001f, vmax * 0.3f},
    };
    for (const Case& c : cases) {
        DodivRig r;
        r.started();
        r.hero_at(c.hero_x, 100);
        pvar_write_vec4(r.ctx.table, kBr, dbr_pv::kTarget, r.ctx.hero.position);
        dodiv_brawler_enter_approach(r.ctx, kBr);
        // Set after entering the approach, so that nothing the entry writes can replace the limit
        // under test.
        r.setf(kBr, dbr_pv::kSpeedLimit, c.limit);
        dodiv_brawler_update(r.ctx, kBr);
        EXPECT_EQ(r.f(kBr, dbr_pv::kSpeedLimit), c.want) << c.what;
    }
}

// The approach's heading offset is drawn and never read; the swing's
// sequence takes one step of the generator.
TEST(DodivBrawler, TheApproachAndTheSwingEachTakeOneDraw) {
    DodivRig r;
    r.started();
    uint32_t seed = r.ctx.seed;
    dodiv_brawler_start_approach(r.ctx, kBr);
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 1);
    const float offset = r.f(kBr, dbr_pv::kApproachOffset);
    // The offset lies within 10 degrees to either side, about 0.1745 radians.
    EXPECT_TRUE(offset <= 10.0f * 0.017453292f && offset >= -10.0f * 0.017453292f) << offset;
    EXPECT_EQ(r.moby(kBr).state, dbr_st::kApproach);
    EXPECT_EQ(r.moby(kBr).anim.target_sequence, 3);
    seed = r.ctx.seed;
    dodiv_brawler_start_swing(r.ctx, kBr, 7);
    uint32_t x = seed;
    // The bit of the next draw picks the swing: sequence 6 when it is set, 7 when it is clear.
    const uint8_t want = rand_bit16(rand_next(x)) ? 6 : 7;
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 1);
    EXPECT_EQ(r.moby(kBr).anim.target_sequence, want);
    EXPECT_EQ(r.moby(kBr).state, dbr_st::kSwing);
}

// A moby's hit whose line from the attacker crosses a surface facing it
// (|u . n| > 0.5) is ignored; with the wall out of the way it lands.
TEST(DodivBrawler, AHitFromBehindAWallFacingTheAttackIsIgnored) {
    for (const bool behind : {true, false}) {
        DodivRig r;
        // Behind the wall the brawler stands 2 units on one side and the hitter 3 on the other, so
        // the line between them crosses it. In the open both stand on the same side, 2 and 5 units
        // away.
        r.place(kBr, behind ? test::kDodivWallX - 2.0f : test::kDodivWallX + 2.0f, test::kDodivWallY, 8);
        r.started();
        // A class other than the brawler's own, whose hits are ignored anyway and would hide what
        // the wall does.
        r.moby(kDodivHitter).class_id = 600;
        r.place(kDodivHitter, test::kDodivWallX + (behind ? 3.0f : 5.0f), test::kDodivWallY, 9);
        HitTemplate h;
        h.source_kind = 1;
        h.source = kDodivHitter;
        h.hit_kind = 0x10000;
        h.strength = ch::w(1.0f);
        h.direction_present = 1;
        h.direction = ch::point(-1, 0, 1, 0);
        damage_submit(r.ctx.table, r.game().damage_table, kBr, h);
        r.step(kBr);
        EXPECT_EQ(r.health(), behind ? 5.0f : 4.0f) << (behind ? "behind the wall" : "in the open");
    }
}

// A linked index one past the table is no link: the sleeper neither wakes
// nor stops on it.
TEST(DodivBrawler, ALinkOnePastTheTableIsNoLink) {
    DodivRig r;
    r.started();
    // Written after the first call, which would already have dropped a bad link to -1. The table's
    // size is the first index that is not a row, so a check off by one would read past the end
    // here.
    pvar_write_u32(r.ctx.table, kBr, dbr_pv::kLinked, uint32_t(r.ctx.table.size()));
    r.step(kBr);
    EXPECT_EQ(r.moby(kBr).state, dbr_st::kDormant);
}

// Asleep it turns back to its home heading at the dormant rates (gain 0.02,
// damping 0.3, at most 6 degrees a tick).
TEST(DodivBrawler, ASleeperTurnsBackToItsHomeHeading) {
    DodivRig r;
    r.started();
    r.moby(kBr).rotation.z = ch::w(1.0f);
    r.setf(kBr, dbr_pv::kTurn, 0.0f);
    // The turn speed is passed by reference and starts at 0 to match the kTurn value cleared
    // above; a different start would give another heading on the first tick.
    float speed = 0.0f;
    const float want = angular_approach(1.0f, 0.0f, 0.02f, 0.3f, 0.10471976f, speed);
    r.step(kBr);
    EXPECT_EQ(ch::f(r.moby(kBr).rotation.z), want);
    // Guards against a pass in which neither the expected nor the actual heading has moved.
    EXPECT_LT(want, 1.0f);
}

// Blocked, it looks again only when its timer runs out (or it faces away):
// then a clear path sends it back to the approach with a timer of 15.
TEST(DodivBrawler, ABlockedBrawlerLooksAgainWhenItsTimerRunsOut) {
    struct Case {
        uint32_t timer;
        uint8_t state;
        uint32_t timer_after;
    };
    // A timer of 30 only counts down to 29. A timer of 1 runs out on this tick and triggers the
    // look. A timer of 0 has to act the same way, as counting it down unsigned would wrap to a
    // huge wait.
    for (const Case c : {Case{30, dbr_st::kBlocked, 29}, Case{1, dbr_st::kApproach, 15}, Case{0, dbr_st::kApproach, 15}}) {
        DodivRig r;
        r.started();
        r.hero_at(110, 100);
        pvar_write_vec4(r.ctx.table, kBr, dbr_pv::kTarget, r.ctx.hero.position);
        r.moby(kBr).state = dbr_st::kBlocked;
        r.moby(kBr).rotation.z = ch::w(0.0f);  // facing the hero
        pvar_write_u32(r.ctx.table, kBr, dbr_pv::kTimer, c.timer);
        dodiv_brawler_update(r.ctx, kBr);
        EXPECT_EQ(r.moby(kBr).state, c.state) << c.timer;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBr, dbr_pv::kTimer), c.timer_after) << c.timer;
    }
}

}  // namespace
}  // namespace qz::game
