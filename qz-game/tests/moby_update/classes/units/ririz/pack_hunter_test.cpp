// The pack hunter on the unit arena: how it starts (guard, ambush, awake,
// asleep), the group waking together, the alert countdown and its re-arm,
// the hits it takes and ignores, the spread round the target against a
// plainly written model (the lone hunter, two hunters settling on opposite
// sides), the swipe's start and the hero's hurt cooldown, the back-off and
// going home, the ambush and its leap, the guard, the death throw, and a run
// of four hunters pinned tick by tick.
#include "qz-game/src/moby_update/classes/units/ririz/pack_hunter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace hunp = pack_hunter_pvar;
namespace huns = pack_hunter_state;

// The hunters' rows in the moby table. They are consecutive because the headless run loops from
// kHuntA to kHuntD, and kHuntA being 1 enters the contact test's arithmetic on the frame number.
constexpr uint64_t kHuntA = 1, kHuntB = 2, kHuntC = 3, kHuntD = 4;
// The leap point added to the arena's cuboids: inside the territory.
constexpr int32_t kHuntLeapPoint = 5;

// Hunters on the unit arena (territory 0 the square 96..124; cuboid 0
// around (140, 140, 8), cuboid 5 around (112, 108, 8)); the hero far off.
struct HunterArena : test::UnitArena {
    // The level record is reached through shared pointers, so both it and its shapes are copied,
    // the copy is extended, and the pointers are swapped last. Whatever else holds the old record
    // sees no change.
    HunterArena() : UnitArena(8) {
        animated(kPackHunterClass, 11, 10);
        hero_at(150, 150);
        ctx.seed = 0x5EED48u;
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        // The cuboid goes at the end of the list, so kHuntLeapPoint matches it just as long as the
        // arena itself brings five cuboids, 0 to 4. Adding one to the arena moves this one to 6.
        shapes->cuboids.push_back(test::cuboid_at(112, 108, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
    }
    // A hunter in state 0 at the point, facing +x: territory 0, walking 3 a
    // second, pauses of up to 30 frames, jitter 20 degrees, no ambush, no
    // guard, asleep at the start.
    void hunter(uint64_t row, float x, float y) {
        place(row, x, y, 8);
        MobyRecord& m = moby(row);
        m.class_id = kPackHunterClass;
        m.state = huns::kInit;
        m.always_active = 1;
        m.rotation = {};
        m.matrix = {};
        // Ones on the diagonal of the zeroed matrix make it the identity, which agrees with the
        // zero rotation set above.
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        // Zeroing the block leaves the guard and awake words at 0, and with the ambush cuboid at
        // -1 below, the start falls through to the asleep branch.
        m.pvars.assign(hunp::kBlock, 0);
        i32(row, hunp::kRegion, test::kUnitTerritory);
        f32(row, hunp::kRunSpeed, 3.0f);
        u32(row, hunp::kLongestPause, 30);
        f32(row, hunp::kJitterDegrees, 20.0f);
        i32(row, hunp::kAmbushCuboid, -1);
        u32(row, hunp::kLeapPoint, kHuntLeapPoint);
    }
    // These helpers take an offset into the row's pvar block, counted in bytes: the tests read the
    // home point's x at kHome and its y at kHome + 4.
    void f32(uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, test::f32(v)); }
    // The cast stores a negative number as its bit pattern, so -1 is written as 0xffffffff.
    void i32(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    void u32(uint64_t row, uint64_t at, uint32_t v) { pvar_write_u32(ctx.table, row, at, v); }
    float get_f(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    uint32_t get_u(uint64_t row, uint64_t at) { return pvar_read_u32(ctx.table, row, at); }
    void update(uint64_t row) { pack_hunter_update(ctx, row); }
    // A hit of another moby's attack (source kind 1) on the row.
    void hit_by(uint64_t row, uint64_t source, float strength) {
        HitTemplate h;
        h.source_kind = 1;
        h.source = source;
        h.hit_kind = 0x10000;
        h.strength = test::f32(strength);
        h.direction_present = 1;
        h.direction = test::vec(1.0f, 0.0f, 0.0f);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // The sequence completed a cycle this tick.
    void cycle(uint64_t row, uint8_t sequence) {
        moby(row).anim.target_sequence = sequence;
        moby(row).anim.advance_flags |= 2u;
    }
};

// The cases are ordered by precedence. The first sets guard, awake and ambush together and must
// come out as a guard, the second sets awake and ambush and must come out in ambush, so a
// reordered check in the start shows up here.
TEST(PackHunter, StartTakesItsBranch) {
    struct Case {
        const char* what;
        uint32_t guard, awake;
        int32_t ambush;
        uint8_t state;
        float range;  // read after the tick
    };
    const Case cases[] = {
        {"guard, even with an ambush and awake", 1, 1, 0, huns::kGuard, 30.0f},
        {"ambush", 0, 1, 0, huns::kAmbush, 30.0f},
        {"awake", 0, 1, -1, huns::kWaking, 30.0f},
        {"asleep: its range is set to 30 by the start", 0, 0, -1, huns::kAsleep, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HunterArena r;
        r.hunter(kHuntA, 110, 110);
        r.u32(kHuntA, hunp::kGuard, c.guard);
        r.u32(kHuntA, hunp::kStartAwake, c.awake);
        r.i32(kHuntA, hunp::kAmbushCuboid, c.ambush);
        // A sequence other than the expected one is left running beforehand. The frame check at
        // the end reads 1 after a single advance, which fits a sequence begun at frame 0 by the
        // start.
        r.moby(kHuntA).anim.target_sequence = 7;
        r.update(kHuntA);
        const MobyRecord& m = r.moby(kHuntA);
        EXPECT_EQ(int(m.state), int(c.state));
        EXPECT_EQ(m.flags & 0x5000, 0x5000);
        EXPECT_EQ(r.get_f(kHuntA, hunp::kHealth), 4.0f);
        EXPECT_EQ(r.get_f(kHuntA, hunp::kHome), 110.0f);
        EXPECT_EQ(r.get_f(kHuntA, hunp::kHome + 4), 110.0f);
        EXPECT_EQ(r.get_u(kHuntA, hunp::kWalk), 819u);
        // The speed is given per second and kept per tick: 3 times 1/60 is 0.05. The comparison is
        // exact, so the product must be formed with this same float constant.
        EXPECT_EQ(r.get_f(kHuntA, hunp::kTopSpeed), 3.0f * 0.016666668f);
        EXPECT_EQ(r.get_f(kHuntA, hunp::kRange), c.range);
        const float reach = r.get_f(kHuntA, hunp::kTauntReach);
        EXPECT_GE(reach, 0.0f);
        EXPECT_LT(reach, 1.0f);
        const float pulse = r.get_f(kHuntA, hunp::kPulse);
        EXPECT_GE(pulse, -3.1415927f);
        EXPECT_LT(pulse, 3.1415927f);
        if (c.state != huns::kAmbush) {
            moby_anim_advance(r.ctx, kHuntA);
            EXPECT_EQ(moby_anim_frame(r.ctx, kHuntA), 1.0f) << "its sequence started at frame 0";
        }
    }
    // One byte short of the full block is enough to refuse the row. The unchanged seed shows as
    // well that the update returned before making any random draw, so a bad row can't shift the
    // draws of the others.
    HunterArena shortblock;
    shortblock.hunter(kHuntA, 110, 110);
    shortblock.moby(kHuntA).pvars.resize(hunp::kBlock - 1);
    const uint32_t seed = shortblock.ctx.seed;
    shortblock.update(kHuntA);
    EXPECT_EQ(shortblock.moby(kHuntA).state, huns::kInit) << "a block under 544 bytes: nothing";
    EXPECT_EQ(shortblock.ctx.seed, seed);
}

// A sleeping hunter has range 0 and doesn't see the hero, however near he is. What wakes it here
// is the hero's second reference naming its row, and the waking then passes through the group
// list.
TEST(PackHunter, TheGroupWakesTogetherWhenOneIsTouched) {
    HunterArena r;
    r.hunter(kHuntA, 110, 110);
    r.hunter(kHuntB, 104, 114);
    r.hunter(kHuntC, 118, 104);  // of no group
    r.group(0, {kHuntA, kHuntB});
    // This round takes the three through their start; the second round, after the hero has moved
    // up, is the one that could wake them by sight.
    for (uint64_t row : {kHuntA, kHuntB, kHuntC}) r.update(row);
    r.hero_at(111, 110);  // beside A, inside its own range 0? no: the hero must reference it
    for (uint64_t row : {kHuntA, kHuntB, kHuntC}) r.update(row);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kAsleep) << "range 0 while asleep: the hero beside it is not seen";
    r.ctx.hero.second_reference = {1, kHuntA};
    // Only A is updated after the touch, so B's change to kWaking has to be made by A's update and
    // not by B's own.
    r.update(kHuntA);
    EXPECT_EQ(r.get_f(kHuntA, hunp::kRange), 6.0f);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kWaking);
    EXPECT_EQ(r.moby(kHuntB).state, huns::kWaking) << "its group mate wakes with it";
    EXPECT_EQ(r.moby(kHuntC).state, huns::kAsleep) << "a hunter of no group sleeps on";
}

// Woken far from the hero it stands and watches, sequence 2 from a random
// frame of its 10 (the draw 0..9); near him it chases.
TEST(PackHunter, WokenItWatchesFromARandomFrameOrChases) {
    int nonzero = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        HunterArena r;
        r.hunter(kHuntA, 110, 110);
        r.u32(kHuntA, hunp::kStartAwake, 1);
        r.update(kHuntA);
        ASSERT_EQ(r.moby(kHuntA).state, huns::kWaking);
        // The hunter leaves kWaking once sequence 3 has completed its cycle, so the cycle is
        // reported as done before the update under test.
        r.cycle(kHuntA, 3);
        // The seed is set right before the update and copied, so the test can repeat the same draw
        // on the copy. Equal seeds afterwards prove that exactly one number was drawn, and the int
        // cast drops the fraction as the start frame needs.
        r.ctx.seed = seed;
        uint32_t copy = seed;
        const int want = int(ps2_rand_float(copy, test::f32(0.0f), test::f32(9.0f)).to_host());
        // A hunter that started at frame 0 regardless would pass on a seed whose draw truncates to
        // 0. Over four seeds at least one expected frame must differ from 0.
        nonzero += want != 0;
        r.update(kHuntA);
        EXPECT_EQ(r.moby(kHuntA).state, huns::kWatch);
        EXPECT_EQ(r.moby(kHuntA).anim.target_sequence, 2);
        EXPECT_EQ(int(r.moby(kHuntA).anim.next_frame), want);
        EXPECT_EQ(r.ctx.seed, copy) << "one draw";
    }
    EXPECT_GT(nonzero, 0);
    HunterArena near;
    // The hero stands 10 away and inside the territory this time, so the same finished cycle leads
    // into the chase.
    near.hero_at(120, 110);
    near.hunter(kHuntA, 110, 110);
    near.u32(kHuntA, hunp::kStartAwake, 1);
    near.update(kHuntA);
    near.cycle(kHuntA, 3);
    near.update(kHuntA);
    EXPECT_EQ(near.moby(kHuntA).state, huns::kChase);
    EXPECT_EQ(near.moby(kHuntA).anim.target_sequence, 1);
}

// The countdown is followed from 2: the first update leaves 1 with the range at 36, the second
// leaves 0, and the third, finding nothing left, drops the range to 0. The hunter sleeps
// throughout, so the countdown doesn't depend on its being awake.
TEST(PackHunter, AlertCountdownRunsDownAndIsRedrawnOnRequest) {
    HunterArena r;
    r.hunter(kHuntA, 110, 110);
    r.update(kHuntA);
    r.u32(kHuntA, hunp::kAlert, 2);
    r.update(kHuntA);
    EXPECT_EQ(r.get_u(kHuntA, hunp::kAlert), 1u);
    EXPECT_EQ(r.get_f(kHuntA, hunp::kRange), 36.0f) << "36 while the countdown runs";
    r.update(kHuntA);
    EXPECT_EQ(r.get_u(kHuntA, hunp::kAlert), 0u) << "below 2 becomes 0";
    r.update(kHuntA);
    EXPECT_EQ(r.get_f(kHuntA, hunp::kRange), 0.0f);
    // The word is a request and not a length: 7 here and 1 further down both bring a fresh draw.
    // It is cleared in the same update, so one request gives one draw.
    r.u32(kHuntA, hunp::kRearm, 7);
    r.update(kHuntA);
    EXPECT_EQ(r.get_u(kHuntA, hunp::kRearm), 0u);
    const uint32_t alert = r.get_u(kHuntA, hunp::kAlert);
    EXPECT_GE(alert, 179u);
    EXPECT_LT(alert, 240u);
    // The frame-time factor scales the draw: 2.0 gives 358..478.
    r.game().frame_time_factor = test::f32(2.0f);
    r.u32(kHuntA, hunp::kRearm, 1);
    r.update(kHuntA);
    EXPECT_GE(r.get_u(kHuntA, hunp::kAlert), 359u);
    EXPECT_LT(r.get_u(kHuntA, hunp::kAlert), 480u);
}

TEST(PackHunter, EveryTickItsTintPulsesItsScaleFollowsTheClassAndNearTheCameraItsShadowDarkens) {
    HunterArena r;
    // The class template is set before the hunter's first update, and the hunter's scale is
    // expected to be 0.8 of it: 0.8 times 1.5 is 1.2.
    r.level.level.classes->templates[kPackHunterClass] = MobySpawnTemplate{.scale = test::f32(1.5f)};
    r.hunter(kHuntA, 110, 110);
    r.update(kHuntA);
    for (int i = 0; i < 3; ++i) {
        const float before = r.get_f(kHuntA, hunp::kPulse);
        r.update(kHuntA);
        float want = before + 0.052359883f;
        // Past pi the angle is brought back by a whole turn, taken off as pi twice. The comparison
        // is exact, so the model has to subtract in these two steps; taking off 2 pi at once could
        // round differently.
        if (want >= 3.1415927f) want = (want - 3.1415927f) - 3.1415927f;
        EXPECT_EQ(r.get_f(kHuntA, hunp::kPulse), want) << "three degrees a tick";
        // The sine's -1 to 1 becomes a blend weight of 0 to 1: an angle of 0 gives 0.5, halfway
        // between the two colours.
        const float k = (std::sin(want) + 1.0f) * 0.5f;
        EXPECT_EQ(r.moby(kHuntA).colour_override, rgba_lerp_ps2(test::f32(k), 0x80808080u, 0x80604040u));
    }
    EXPECT_EQ(r.moby(kHuntA).scale.to_host(), 0.8f * 1.5f);
    struct Case {
        float camera_z;
        uint8_t shadow;
    };
    // The camera is straight above the hunter, whose z is 8, so the heights are 26.9 and 27.1 over
    // it. The limit lies between them: the shadow byte is 21 below it and 0 beyond.
    for (const Case& c : {Case{8 + 26.9f, 21}, Case{8 + 27.1f, 0}}) {
        HunterArena s;
        s.hunter(kHuntA, 110, 110);
        s.ctx.view_position = test::vec(110, 110, c.camera_z);
        s.update(kHuntA);
        EXPECT_EQ(s.moby(kHuntA).shadow_byte, c.shadow) << c.camera_z;
    }
}

// The tick is picked from the frame number and the row: for row 1, frame 5 gives (5 ^ 1) & 3 = 0
// and frame 9 gives 0 too, while frame 2 gives 3. The kWatch case uses a fitting frame, so it is
// the state that holds the bump back.
TEST(PackHunter, ContactBumpsOnlyWhileMovingAndOneTickInFour) {
    struct Case {
        uint8_t state;
        uint64_t frame;
        bool bumps;
    };
    const Case cases[] = {
        {huns::kHome, 1, true},   // (1 ^ 1) & 3 == 0
        {huns::kHome, 2, false},
        {huns::kHome, 5, true},
        {huns::kWatch, 1, false},
        {huns::kBackOff, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state) * 100 + int(c.frame));
        HunterArena r;
        r.hero_at(110.5f, 110);
        r.solid(r.ctx.hero_slot, 0.6f);
        r.follow(r.ctx.hero_slot);
        r.hunter(kHuntA, 110, 110);
        r.update(kHuntA);
        // The state is forced after the start has run, since an update in kInit would overwrite
        // it.
        r.moby(kHuntA).state = c.state;
        // 255 marks an empty slot. Clearing it here means that an entry found below was made by
        // the one update that follows.
        r.moby(r.ctx.hero_slot).damage_slot = 255;
        r.ctx.frame = c.frame;
        r.update(kHuntA);
        const auto e = damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot);
        EXPECT_EQ(e.has_value(), c.bumps);
        if (e) {
            EXPECT_EQ(r.game().damage_table.records[*e].strength.to_host(), 0.9f);
        }
    }
}

// ---- Hits ---------------------------------------------------------------------------------

TEST(PackHunter, HitsByKindStateAndGuard) {
    struct Case {
        const char* what;
        uint8_t state;
        bool by_sibling;
        float health;
        uint32_t guard;
        bool damaged;
        uint8_t after;
    };
    const Case cases[] = {
        {"another hunter's attack: nothing", huns::kWatch, true, 4.0f, 0, false, huns::kWatch},
        {"in the ambush: ignored", huns::kAmbush, false, 4.0f, 0, false, huns::kAmbush},
        {"in the death throw: ignored", huns::kThrown, false, 4.0f, 0, false, huns::kThrown},
        {"health reaching exactly 0 kills", huns::kWatch, false, 0.5f, 0, true, huns::kThrown},
        {"a guard is never knocked back", huns::kGuard, false, 4.0f, 1, true, huns::kGuard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HunterArena r;
        r.hunter(kHuntA, 110, 110);
        r.hunter(kHuntB, 112, 110);
        r.update(kHuntA);
        r.update(kHuntB);
        r.moby(kHuntA).state = c.state;
        r.f32(kHuntA, hunp::kHealth, c.health);
        r.u32(kHuntA, hunp::kGuard, c.guard);
        // B is set up as a real hunter because the hit's source is a row: the update has to find a
        // pack hunter there to tell a pack mate's attack from another.
        if (c.by_sibling) r.hit_by(kHuntA, kHuntB, 1.0f);
        else r.hit(kHuntA, 1.0f, false);
        r.update(kHuntA);
        EXPECT_EQ(r.moby(kHuntA).damage_slot, 255) << "the slot is cleared in every case";
        EXPECT_EQ(r.get_f(kHuntA, hunp::kHealth) != c.health, c.damaged);
        if (c.state != huns::kThrown) {
            EXPECT_EQ(int(r.moby(kHuntA).state), int(c.after));
        }
        // A guard keeps its state when hurt, so the flash is what shows, besides the health, that
        // the hit was taken.
        if (c.damaged && c.guard != 0) {
            EXPECT_EQ(r.moby(kHuntA).pvars[hunp::kFlashColour], 250);
        }
        if (!c.damaged) {
            EXPECT_EQ(r.moby(kHuntA).pvars[hunp::kFlash], 0) << "no flash";
        }
    }
}

// Follows one hit through its whole course: knocked into the air, landed into the back-off, and
// after the 30 ticks of that, into a swipe at the hero beside it.
TEST(PackHunter, AHitKnocksBackThenTheHunterBacksOffFacingItsTarget) {
    HunterArena r;
    r.hunter(kHuntA, 110, 110);
    r.u32(kHuntA, hunp::kStartAwake, 1);
    r.update(kHuntA);
    r.moby(kHuntA).state = huns::kWatch;
    r.hit(kHuntA, 1.0f, false);
    r.update(kHuntA);
    ASSERT_EQ(r.moby(kHuntA).state, huns::kKnocked);
    EXPECT_LT(r.get_f(kHuntA, hunp::kHealth), 4.0f);
    EXPECT_EQ(r.moby(kHuntA).anim.target_sequence, 9);
    EXPECT_EQ(r.get_f(kHuntA, hunp::kApexFrame), 5.0f);
    EXPECT_EQ(r.get_f(kHuntA, hunp::kLandFrame), 8.5f);
    bool landed = false;
    // The loop stops on the very tick that enters kBackOff, so the timer read after it is still
    // the full 30. The bound of 200 turns a hunter that never lands into a failure instead of an
    // endless loop.
    for (int i = 0; i < 200 && !landed; ++i) {
        r.update(kHuntA);
        landed = r.moby(kHuntA).state == huns::kBackOff;
    }
    ASSERT_TRUE(landed) << "state " << int(r.moby(kHuntA).state);
    EXPECT_EQ(r.get_u(kHuntA, hunp::kTimer), 30u);
    // Backing off: it faces the hero while it walks away from him.
    const float x0 = r.moby(kHuntA).position.x.to_host();
    // The hero is put at the +x side of wherever the hunter landed, so that walking away lowers x
    // while facing him keeps the rotation near 0. A hunter that turned round to flee would face
    // about pi and fail.
    r.hero_at(x0 + 1.5f, r.moby(kHuntA).position.y.to_host());
    for (int i = 0; i < 20; ++i) r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kBackOff);
    EXPECT_LT(r.moby(kHuntA).position.x.to_host(), x0) << "away from the hero at +x";
    EXPECT_LT(std::fabs(r.moby(kHuntA).rotation.z.to_host()), 0.3f) << "facing +x, toward him";
    // 20 ticks above and 9 here make 29 with the hunter still backing off; the single update after
    // them is the 30th and starts the swipe.
    for (int i = 0; i < 9; ++i) r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kBackOff);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kSwipe) << "the timer ran out on its 30th tick";
    EXPECT_EQ(r.moby(kHuntA).anim.target_sequence, 4);
    // The swipe sets a speed of its own in place of the walking 0.05: 5 a second, divided by 60
    // ticks.
    EXPECT_EQ(r.get_f(kHuntA, hunp::kTopSpeed), 0.083333336f);
}

// The landing point is tested against the region. With -1 there is no region to be inside of, and
// that counts as outside, so the hunter is removed just as with a region that doesn't hold the
// point.
TEST(PackHunter, AKnockBackLandingOutsideTheRegionRemovesIt) {
    for (int32_t region : {-1, test::kUnitEntryPath}) {
        SCOPED_TRACE(region);
        HunterArena r;
        r.hunter(kHuntA, 110, 110);
        r.update(kHuntA);
        // The region is changed after the start and before the hit, so the hunter begins like any
        // other and just the landing sees the new number.
        r.i32(kHuntA, hunp::kRegion, region);
        r.moby(kHuntA).state = huns::kWatch;
        r.hit(kHuntA, 1.0f, false);
        r.update(kHuntA);
        ASSERT_EQ(r.moby(kHuntA).state, huns::kKnocked);
        for (int i = 0; i < 200 && !r.gone(kHuntA); ++i) r.update(kHuntA);
        EXPECT_TRUE(r.gone(kHuntA));
    }
}

TEST(PackHunter, DeathThrowBurstsOnLandingOrEndsBelowHeight2) {
    HunterArena r;
    r.hunter(kHuntA, 110, 110);
    r.update(kHuntA);
    r.moby(kHuntA).state = huns::kWatch;
    r.f32(kHuntA, hunp::kHealth, 0.25f);
    // Notes which rows are in use before the death, so that rows filled afterwards can be told
    // apart as the ones it made. The two lists are compared row by row, so the table must keep its
    // size in between.
    const std::vector<bool> before = r.live();
    r.hit(kHuntA, 1.0f, false);
    r.update(kHuntA);
    ASSERT_EQ(r.moby(kHuntA).state, huns::kThrown);
    // The start sets both bits of 0x5000; dying takes 0x1000 away again.
    EXPECT_EQ(r.moby(kHuntA).flags & 0x1000, 0);
    EXPECT_EQ(r.moby(kHuntA).anim.target_sequence, 10);
    for (int i = 0; i < 300 && !r.gone(kHuntA); ++i) {
        r.update(kHuntA);
        // The update can remove the hunter, so its animation is advanced only if it is still
        // there.
        if (!r.gone(kHuntA)) moby_anim_advance(r.ctx, kHuntA);
    }
    EXPECT_TRUE(r.gone(kHuntA));
    std::vector<uint16_t> made;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (!before[s] && r.live()[s]) made.push_back(r.moby(s).class_id);
    EXPECT_NE(std::find(made.begin(), made.end(), 1696), made.end()) << "its parts";
    EXPECT_NE(std::find(made.begin(), made.end(), 1697), made.end());
    // Thrown over no floor: no landing, gone once below 2.
    HunterArena fall;
    fall.hunter(kHuntA, 60, 60);
    fall.update(kHuntA);
    fall.moby(kHuntA).state = huns::kThrown;
    // The height is lowered after the start, which ran at 8. At 1.9 it is already under the limit
    // of 2, so one update must remove it without any landing.
    fall.moby(kHuntA).position.z = test::f32(1.9f);
    fall.update(kHuntA);
    EXPECT_TRUE(fall.gone(kHuntA));
}

// ---- The chase and its spread ---------------------------------------------------------------

// The plain model of the spread: the members' bearings from the target
// relative to the hunter's own, the nearest on either side within a quarter
// turn, and the middle of that free arc (a width of half a turn or more
// measured the other way round).
double spread_model(double tx, double ty, const std::vector<std::array<double, 4>>& members, double x, double y,
                    double z, double tz) {
    const double pi = 3.14159265358979;
    // Brings an angle into the range from -pi up to but not including pi, so a difference of
    // bearings across the back of the circle, such as 350 degrees, counts as -10.
    const auto fold = [pi](double a) {
        while (a >= pi) a -= 2 * pi;
        while (a < -pi) a += 2 * pi;
        return a;
    };
    const double own = std::atan2(y - ty, x - tx);
    const double mine = std::sqrt((x - tx) * (x - tx) + (y - ty) * (y - ty) + (z - tz) * (z - tz));
    // The arc starts as a quarter turn to either side and members can only narrow it. One standing
    // farther round than that, such as the one behind at about 177 degrees, changes nothing.
    double right = pi / 2, left = -pi / 2;
    for (const auto& m : members) {  // x, y, z, chasing (1) or not
        const double d = std::sqrt((m[0] - tx) * (m[0] - tx) + (m[1] - ty) * (m[1] - ty) + (m[2] - tz) * (m[2] - tz));
        // A chaser counts at any distance, another member only when strictly nearer to the target
        // than the hunter. In the last case of the test both are 5 away, by the 3-4-5 triangle, so
        // the watcher is skipped; counted, it would have moved the result by about 18 degrees.
        if (m[3] == 0 && !(d < mine)) continue;
        const double g = fold(std::atan2(m[1] - ty, m[0] - tx) - own);
        // A difference of exactly 0 falls on neither side. The hunter is itself a member of the
        // list, and this is what keeps it from closing its own arc.
        if (g > 0) right = std::min(right, g);
        if (g < 0) left = std::max(left, g);
    }
    double width = right - left;
    // As neither side exceeds a quarter turn, the width reaches pi only when both are fully open,
    // and 2 pi - pi leaves it as it was: the middle is then the hunter's own bearing.
    if (width >= pi) width = 2 * pi - width;
    return fold(own + fold(left + width / 2));
}

// Each case places the members, works out the expected bearing from the same coordinates, and asks
// the real routine once. Nothing is updated between the setup and the call, so the positions are
// still those of the table.
TEST(PackHunter, SpreadBearingMatchesThePlainModel) {
    struct Member {
        float x, y;
        uint8_t state;
    };
    struct Case {
        const char* what;
        std::vector<Member> others;
        bool grouped;
        // The hunter stands on the +x side of the hero at (110, 110), so its own bearing is 0 and
        // the expected result is simply the shift the others cause.
        float hx = 113;
    };
    const Case cases[] = {
        {"a lone hunter: its plain bearing", {{113, 111, huns::kChase}}, false},
        {"alone in its group", {}, true},
        {"one chaser 60 degrees round", {{110 + 3 * 0.5f, 110 + 3 * 0.8660254f, huns::kChase}}, true},
        {"one on each side", {{111, 113, huns::kChase}, {111, 107, huns::kChase}}, true},
        {"a watcher farther off is skipped", {{110, 116, huns::kWatch}}, true},
        {"a watcher nearer the target counts", {{110, 111.5f, huns::kWatch}}, true},
        {"several on one side: the nearest angle wins", {{112, 113, huns::kChase}, {110.5f, 113, huns::kChase},
                                                          {108, 113, huns::kChase}}, true},
        {"behind it, past the quarter turns", {{106, 110.2f, huns::kChase}}, true},
        {"a watcher exactly as near as it is skipped", {{113, 114, huns::kWatch}}, true, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HunterArena r;
        r.hero_at(110, 110);
        r.hunter(kHuntA, c.hx, 110);
        std::vector<uint64_t> rows{kHuntA};
        std::vector<std::array<double, 4>> model;
        uint64_t row = kHuntB;
        for (const Member& m : c.others) {
            r.hunter(row, m.x, m.y);
            rows.push_back(row);
            ++row;
        }
        // The starts run first because they set the state; the states and target links of the case
        // are written over them afterwards.
        for (uint64_t s : rows) r.update(s);
        for (size_t k = 0; k < rows.size(); ++k) {
            r.moby(rows[k]).state = k == 0 ? huns::kChase : c.others[k - 1].state;
            // The link holds the target's row plus 1, as in the decoy test, where row 6 gives 7.
            r.u32(rows[k], hunp::kTargetLink, uint32_t(r.ctx.hero_slot + 1));
        }
        if (c.grouped) {
            auto& groups = r.game().groups.groups;
            // The list and the group number on each row have to agree, so both are written. An
            // ungrouped case skips this block and leaves the model's list empty, although another
            // chaser stands close by.
            groups.assign(1, std::vector<uint16_t>{});
            for (uint64_t s : rows) {
                groups[0]->push_back(uint16_t(s));
                r.moby(s).group = 0;
            }
            // The hunter itself is a member of the list; so are the others.
            for (size_t k = 1; k < rows.size(); ++k)
                model.push_back({c.others[k - 1].x, c.others[k - 1].y, 8.0, c.others[k - 1].state == huns::kChase ? 1.0 : 0.0});
            model.push_back({c.hx, 110, 8, 1});
        }
        const float got = pack_hunter_spread_bearing(r.ctx, kHuntA);
        const double want = spread_model(110, 110, model, c.hx, 110, 8, 8);
        // The model works in doubles and the routine returns a float, so they are compared within
        // a small tolerance.
        EXPECT_NEAR(got, want, 2e-6);
    }
}

// Each aims at the middle of its free arc, which reaches a quarter turn to
// either side at most: two chasers part until a quarter turn lies between
// them and then hold there.
TEST(PackHunter, TwoChasersPartToAQuarterTurnAndHold) {
    HunterArena r;
    r.hero_at(110, 110);
    r.hunter(kHuntA, 114, 111);
    r.hunter(kHuntB, 113, 113);
    r.group(0, {kHuntA, kHuntB});
    for (uint64_t s : {kHuntA, kHuntB}) {
        r.u32(s, hunp::kStartAwake, 1);
        r.update(s);
        r.moby(s).state = huns::kChase;
        r.moby(s).anim.target_sequence = 1;
    }
    // Far above the 9 up to which a swipe may start, so neither hunter leaves the chase when it
    // comes close.
    r.ctx.hero.hurt_countdown = 1000;  // no attack: they keep chasing
    for (int t = 0; t < 400; ++t) {
        r.ctx.frame = uint64_t(t) + 1;
        for (uint64_t s : {kHuntA, kHuntB}) r.update(s);
    }
    ASSERT_EQ(r.moby(kHuntA).state, huns::kChase);
    ASSERT_EQ(r.moby(kHuntB).state, huns::kChase);
    const auto bearing = [&](uint64_t s) {
        return std::atan2(r.moby(s).position.y.to_host() - 110.0f, r.moby(s).position.x.to_host() - 110.0f);
    };
    const auto gap = [&] {
        float g = std::fabs(bearing(kHuntA) - bearing(kHuntB));
        // The bearings jump from pi to -pi behind the target. A plain difference of more than half
        // a turn is measured the other way round: 350 degrees apart is a gap of 10.
        return g > 3.1415927f ? 2 * 3.1415927f - g : g;
    };
    const float settled = gap();
    EXPECT_GT(settled, 1.5f) << "from 0.4 rad apart";
    EXPECT_LT(settled, 1.7f);
    for (int t = 400; t < 600; ++t) {
        r.ctx.frame = uint64_t(t) + 1;
        for (uint64_t s : {kHuntA, kHuntB}) r.update(s);
    }
    EXPECT_NEAR(gap(), settled, 0.05f) << "held";
}

// The hero is 1.5 away in each case, so distance doesn't decide. A cooldown of 9 lets the swipe
// start and 10 doesn't; in the third case the cooldown is 0, but the hero is 1.5 higher and that
// alone prevents it.
TEST(PackHunter, AttackStartsOnlyWhileTheHurtCooldownIsShort) {
    struct Case {
        int32_t cooldown;
        float dz;
        uint8_t state;
    };
    const Case cases[] = {{9, 0, huns::kSwipe}, {10, 0, huns::kChase}, {0, 1.5f, huns::kChase}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cooldown);
        HunterArena r;
        r.hero_at(110, 110, 8 + c.dz);
        r.hunter(kHuntA, 111.5f, 110);
        r.u32(kHuntA, hunp::kStartAwake, 1);
        r.update(kHuntA);
        r.moby(kHuntA).state = huns::kChase;
        r.ctx.hero.hurt_countdown = c.cooldown;
        r.update(kHuntA);
        EXPECT_EQ(int(r.moby(kHuntA).state), int(c.state));
    }
}

// The first chasing update, with the hero inside the territory, is the control: it shows that the
// later change to kHome comes from moving him and not from the state being forced.
TEST(PackHunter, ChaseGivesUpFarFromHomeOrWithoutSight) {
    HunterArena r;
    r.hero_at(114, 114);
    r.hunter(kHuntA, 110, 110);
    r.update(kHuntA);
    r.moby(kHuntA).state = huns::kChase;
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kChase) << "the hero in sight";
    r.hero_at(150, 150);  // out of the territory: no sight
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kHome);
    // Going home it walks back and, there, watches.
    for (int i = 0; i < 400 && r.moby(kHuntA).state == huns::kHome; ++i) r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kWatch);
}

// The hero is out of sight from the beginning, so what happens depends on the alert alone: without
// one the hunter stays in kWatch, with 5 ticks of it the hunter goes hunting.
TEST(PackHunter, HuntingALostTargetEndsWithTheAlert) {
    HunterArena r;
    r.hero_at(150, 150);
    r.hunter(kHuntA, 110, 110);
    r.update(kHuntA);
    r.moby(kHuntA).state = huns::kWatch;
    r.u32(kHuntA, hunp::kAlert, 0);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kWatch) << "no alert: it just stands";
    r.u32(kHuntA, hunp::kAlert, 5);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kHunt);
    // The update above already counted as the first, leaving 4. The next three leave 3, 2 and 1
    // with the hunt going on, the fourth leaves 0 and turns it home, and the counter stands at 5.
    int hunted = 1;
    for (; hunted < 10 && r.moby(kHuntA).state == huns::kHunt; ++hunted) r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kHome) << "the countdown ran out";
    EXPECT_EQ(r.get_u(kHuntA, hunp::kAlert), 0u);
    EXPECT_EQ(hunted, 5) << "4 ticks of 5 frames: hunting while 4, 3, 2, 1 were left";
}

// Hunting a target beyond the region's wall: it taunts when the wall lies
// nearer than its taunt reach, else it keeps hunting.
TEST(PackHunter, HuntingTauntsAtAWallWithinItsReach) {
    struct Case {
        float reach;
        uint8_t state;
    };
    for (const Case& c : {Case{1.0f, huns::kTaunt}, Case{0.3f, huns::kHunt}}) {
        SCOPED_TRACE(c.reach);
        HunterArena r;
        r.hero_at(88, 110);
        r.hunter(kHuntA, 96.6f, 110);
        r.update(kHuntA);
        r.moby(kHuntA).state = huns::kHunt;
        r.u32(kHuntA, hunp::kAlert, 100);
        // Written after the start, which fills in a reach of its own.
        r.f32(kHuntA, hunp::kTauntReach, c.reach);
        r.update(kHuntA);
        EXPECT_EQ(int(r.moby(kHuntA).state), int(c.state));
        EXPECT_GE(r.moby(kHuntA).position.x.to_host(), 96.49f) << "held off the wall";
        if (c.state == huns::kTaunt) {
            EXPECT_EQ(r.moby(kHuntA).anim.target_sequence, 5);
            r.cycle(kHuntA, 5);
            r.update(kHuntA);
            EXPECT_EQ(r.moby(kHuntA).state, huns::kHunt) << "back to the hunt when the taunt is done";
        }
    }
}

// The state is forced, so the swipe's sequence 4 has to be started by hand with it: the update
// judges the strike by the animation frame, and an advance moves that by one.
TEST(PackHunter, SwipeHitsInFrontOfJoint0BetweenFrames1And8) {
    HunterArena r;
    r.hero_at(110.3f, 110);
    r.solid(r.ctx.hero_slot, 0.6f);
    r.follow(r.ctx.hero_slot);
    r.hunter(kHuntA, 110, 110);
    r.update(kHuntA);
    r.moby(kHuntA).state = huns::kSwipe;
    moby_play_anim(r.ctx, kHuntA, 4, 0, 0);
    r.moby(r.ctx.hero_slot).damage_slot = 255;
    r.update(kHuntA);
    EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot)) << "frame 0: no strike";
    // Three advances bring the sequence to frame 3, well inside the striking frames.
    for (int i = 0; i < 3; ++i) moby_anim_advance(r.ctx, kHuntA);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kSwipe);
    const auto e = damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot);
    ASSERT_TRUE(e);
    const DamageRecord& d = r.game().damage_table.records[*e];
    EXPECT_EQ(d.source, kHuntA);
    EXPECT_EQ(d.source_kind, 1u);
    EXPECT_EQ(d.hit_kind, 1);
    EXPECT_EQ(d.strength.to_host(), 1.0f);
    // Strictly between frames 1 and 8: at frame 8 itself, and at frame 1, none.
    for (int frames : {1, 8}) {
        SCOPED_TRACE(frames);
        moby_play_anim(r.ctx, kHuntA, 4, 0, 0);
        for (int i = 0; i < frames; ++i) moby_anim_advance(r.ctx, kHuntA);
        ASSERT_EQ(moby_anim_frame(r.ctx, kHuntA), float(frames));
        // The strike at frame 3 filled the slot, so it is emptied again; otherwise the old entry
        // would pass for a new one.
        r.moby(r.ctx.hero_slot).damage_slot = 255;
        r.update(kHuntA);
        EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot));
    }
}

// The strike's sphere of 0.5: the hero's body (0.6) 1.15 from joint 0 is missed.
TEST(PackHunter, SwipeReachesHalfAUnitFromJoint0) {
    for (float gap : {1.05f, 1.15f}) {
        SCOPED_TRACE(gap);
        HunterArena r;
        r.hero_at(110 + gap, 110);
        r.solid(r.ctx.hero_slot, 0.6f);
        r.follow(r.ctx.hero_slot);
        r.hunter(kHuntA, 110, 110);
        r.update(kHuntA);
        r.moby(kHuntA).state = huns::kSwipe;
        moby_play_anim(r.ctx, kHuntA, 4, 0, 0);
        for (int i = 0; i < 3; ++i) moby_anim_advance(r.ctx, kHuntA);
        r.moby(r.ctx.hero_slot).damage_slot = 255;
        r.update(kHuntA);
        EXPECT_EQ(damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot).has_value(), gap < 1.1f);
    }
}

// A decoy (class 203 in state 3) nearer than the hero is the target: its row
// + 1 and sight 1.
TEST(PackHunter, ANearerDecoyIsTheTarget) {
    HunterArena r;
    r.hero_at(118, 110);
    r.hunter(kHuntA, 110, 110);
    r.place(6, 113, 111, 8);
    r.moby(6).class_id = 203;
    r.moby(6).state = 3;
    r.update(kHuntA);
    r.moby(kHuntA).state = huns::kWatch;
    r.update(kHuntA);
    EXPECT_EQ(r.get_u(kHuntA, hunp::kTargetLink), 7u);
    EXPECT_EQ(r.get_u(kHuntA, hunp::kSight), 1u);
    EXPECT_EQ(r.get_f(kHuntA, hunp::kTarget), 113.0f);
    r.moby(6).state = 2;
    r.update(kHuntA);
    EXPECT_EQ(r.get_u(kHuntA, hunp::kTargetLink), uint32_t(r.ctx.hero_slot + 1)) << "the hero again";
    EXPECT_EQ(r.get_u(kHuntA, hunp::kSight), 0u);
}

// A target exactly at the range from home is still in sight; past it, not.
TEST(PackHunter, SightReachesExactlyTheRangeFromHome) {
    struct Case {
        float hero_x;
        uint8_t state;
    };
    for (const Case& c : {Case{130.0f, huns::kPause}, Case{130.01f, huns::kWatch}}) {
        SCOPED_TRACE(c.hero_x);
        HunterArena r;
        r.hero_at(c.hero_x, 100);
        r.hunter(kHuntA, 100, 100);
        // Without a region the territory's edge at 124 plays no part; with it the hero would be
        // outside in both cases and the range would never decide.
        r.i32(kHuntA, hunp::kRegion, -1);
        r.update(kHuntA);
        r.moby(kHuntA).state = huns::kWatch;
        r.update(kHuntA);
        EXPECT_EQ(r.get_f(kHuntA, hunp::kRange), 30.0f);
        EXPECT_EQ(int(r.moby(kHuntA).state), int(c.state));
    }
}

// ---- Ambush and guard -------------------------------------------------------------------------

TEST(PackHunter, AmbushWaitsForTheHeroInItsCuboidThenLeapsToItsPoint) {
    HunterArena r;
    r.hunter(kHuntA, 120, 118);
    r.i32(kHuntA, hunp::kAmbushCuboid, test::kUnitCuboidA);
    r.update(kHuntA);
    ASSERT_EQ(r.moby(kHuntA).state, huns::kAmbush);
    r.hero_at(130, 130);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kAmbush);
    r.hero_at(130, 140);  // level with the cuboid in y only
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kAmbush);
    r.hero_at(140.5f, 139.5f);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kCrouch);
    EXPECT_EQ(r.moby(kHuntA).anim.target_sequence, 3);
    r.cycle(kHuntA, 3);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).anim.target_sequence, 6) << "the crouch";
    r.cycle(kHuntA, 6);
    r.update(kHuntA);
    ASSERT_EQ(r.moby(kHuntA).state, huns::kLeap);
    // Moving home to the landing point matters for what follows, since the range and the way back
    // are measured from home; the hunter would otherwise return to its hiding place.
    EXPECT_EQ(r.get_f(kHuntA, hunp::kHome), 112.0f) << "home is the leap point";
    EXPECT_EQ(r.get_f(kHuntA, hunp::kHome + 12), 1.0f);
    // From (120, 118) to (112, 108) is 8 by 10, about 12.81. Spread over a flight of 60 ticks that
    // is about 0.213 a tick.
    const float d = std::sqrt(8.0f * 8.0f + 10.0f * 10.0f);
    EXPECT_FLOAT_EQ(r.get_f(kHuntA, hunp::kLaunchSpeed), d / 60.0f);
    // With gravity at 1/180 a tick squared, half of it times 60 ticks is about 0.167 upward, which
    // brings the hunter back to its starting height when the 60 ticks are over.
    EXPECT_FLOAT_EQ(r.get_f(kHuntA, hunp::kLaunchUp), 0.5f * 0.005555556f * 60.0f) << "level ground: g t / 2";
    EXPECT_EQ(r.get_u(kHuntA, hunp::kFlightMode), 5u);
    for (int i = 0; i < 200 && r.moby(kHuntA).state == huns::kLeap; ++i) r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kWatch);
    EXPECT_NEAR(r.moby(kHuntA).position.x.to_host(), 112.0f, 1.5f);
}

// The hunter already stands on the leap point, and in the second case index 99 names no cuboid, so
// it leaps to its old home, the same spot. Both have distance 0 and must launch with both speeds
// 0, not with the usual 0.167 upward.
TEST(PackHunter, ALeapOfNoDistanceHasNoVerticalSpeed) {
    for (bool found : {true, false}) {
        SCOPED_TRACE(found);
        HunterArena r;
        r.hunter(kHuntA, 112, 108);
        r.i32(kHuntA, hunp::kAmbushCuboid, test::kUnitCuboidA);
        if (!found) r.u32(kHuntA, hunp::kLeapPoint, 99);
        r.update(kHuntA);
        r.moby(kHuntA).state = huns::kCrouch;
        r.cycle(kHuntA, 6);
        r.update(kHuntA);
        ASSERT_EQ(r.moby(kHuntA).state, huns::kLeap);
        EXPECT_EQ(r.get_f(kHuntA, hunp::kLaunchSpeed), 0.0f);
        EXPECT_EQ(r.get_f(kHuntA, hunp::kLaunchUp), 0.0f) << "no 0 / 0";
        EXPECT_EQ(r.get_f(kHuntA, hunp::kHome), 112.0f) << "a missing record keeps the old home";
    }
}

// At 5 away the guard just turns: the hero at +y lies at a bearing of half pi, and 120 ticks are
// enough to get there. At 3.9 he is inside the limit of 4 and the next update starts the swipe.
TEST(PackHunter, GuardFacesTheHeroAndSwipesWithin4) {
    HunterArena r;
    r.hunter(kHuntA, 110, 110);
    r.u32(kHuntA, hunp::kGuard, 1);
    r.update(kHuntA);
    ASSERT_EQ(r.moby(kHuntA).state, huns::kGuard);
    r.hero_at(110, 115);  // +y, 5 away
    for (int i = 0; i < 120; ++i) r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kGuard);
    EXPECT_NEAR(r.moby(kHuntA).rotation.z.to_host(), 1.5707964f, 0.01f) << "turned toward the hero";
    EXPECT_EQ(r.moby(kHuntA).position.x.to_host(), 110.0f) << "it stays put";
    r.hero_at(110, 113.9f);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kGuardSwipe);
    EXPECT_EQ(r.moby(kHuntA).anim.target_sequence, 4);
    r.cycle(kHuntA, 4);
    r.update(kHuntA);
    EXPECT_EQ(r.moby(kHuntA).state, huns::kGuard) << "the swipe's cycle done (frame 0)";
}

// The other tests call the routine directly. This compares the function's address with the one in
// the registry, so it fails if the row is missing or bound to another routine.
TEST(PackHunter, TheRegistryRowRunsTheHunter) {
    EXPECT_EQ(test::only_row_routine("U232 1048"), &pack_hunter_update);
}

// ---- Headless -------------------------------------------------------------------------------------

// Four hunters for 1,200 ticks: a group of two asleep in the territory, an
// ambusher waiting for the hero in cuboid 0 (it leaps to the point inside),
// and a guard by the territory's edge. The hero walks in, stands among them,
// circles, goes to the ambush cuboid and past the guard; the group's first
// member is hit at ticks 400 and 700, and the alert re-armed every 300 ticks.
struct HunterRun : HunterArena {
    // The pvars that make the third an ambusher and the fourth a guard are written after hunter()
    // has wiped their blocks and before the first tick, in which the start reads them.
    HunterRun() {
        hunter(kHuntA, 106, 106);
        hunter(kHuntB, 116, 108);
        group(0, {kHuntA, kHuntB});
        hunter(kHuntC, 120, 120);
        i32(kHuntC, hunp::kAmbushCuboid, test::kUnitCuboidA);
        hunter(kHuntD, 100, 120);
        u32(kHuntD, hunp::kGuard, 1);
        solid(ctx.hero_slot, 0.6f);
    }
    // Gives the hero's place as a function of the tick alone, so two runs see the same path
    // without any state being kept.
    void hero_path(uint64_t t) {
        // Used in the circling part: from tick 200 to 500 the angle goes from 2.2 to 5.5 radians,
        // a little over half a turn round (111, 110).
        const float a = 0.011f * float(t);
        // By tick 199 he has come from x = 130 to about 112. In the last part he starts about 3.2
        // from the guard at (100, 120), inside its 4, and drifts out of that at about tick 965, so
        // it both swipes and stops again.
        if (t < 200) hero_at(130 - 0.09f * float(t), 110);
        else if (t < 500) hero_at(111 + 5 * std::cos(a), 110 + 5 * std::sin(a));
        else if (t < 800) hero_at(140, 140);
        else hero_at(101 + 0.01f * float(t - 800), 117);
    }
    // The order is that of a frame: the hero is moved and his body follows, hits and requests are
    // entered, then the hunters update in row order. As they share one random seed, changing that
    // order changes every later draw and with it the pinned digests.
    void tick(uint64_t t) {
        ctx.frame = t;
        hero_path(t);
        follow(ctx.hero_slot);
        if (t == 400 || t == 700) hit(kHuntA, 1.0f, false);
        if (t % 300 == 150) u32(kHuntB, hunp::kRearm, 1);
        // Switches every 90 ticks between 0 and 40. As swipes need a cooldown under 10, the
        // hunters get stretches in which they may attack and stretches in which they can only
        // circle.
        ctx.hero.hurt_countdown = (t / 90) % 2 == 0 ? 0 : 40;
        // Emptied each tick, so a strike on the hero doesn't leave his slot taken for the ticks
        // after it.
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t r = kHuntA; r <= kHuntD; ++r) {
            // Checked before and again after the update, because a hunter may have been removed in
            // an earlier tick or by the update just made.
            if (gone(r)) continue;
            pack_hunter_update(ctx, r);
            if (!gone(r)) moby_anim_advance(ctx, r);
        }
    }
};

// Adds up what a hunter's update can change in its row, along with the seed and the counts of
// events and damage entries. The seed catches an extra or missing draw even when no hunter moves
// differently yet. Adding, dropping or reordering a field here changes the digests, and the pinned
// rows then have to be printed anew.
void hunter_digest(Digest& d, const std::unique_ptr<HunterRun>& f) {
    for (uint64_t r = kHuntA; r <= kHuntD; ++r) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.colour_override,
              m.damage_slot, m.scale);
    }
    d.add(f->ctx.seed, uint64_t{f->game().moby_events.size()}, f->game().damage_table.head);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kHunterGoldens[] = {
    {"PackHunters", 1200, 0xa1dd213b8d001b64,
     {0x3c4241ccfb2876d5, 0x0b4a67f3e880ade5, 0xd8c6e1d771467b10, 0xd3e1be6727efa2a9, 0x0a77307849349a21,
      0xfdd4c6615ceee532, 0xf1e1d9e706914bcc, 0x72a0489877a72d12, 0x44bbca14365d6dad, 0x9f40c1dfc23720f0,
      0xbec1d9633788433d, 0x061782105e2cd617, 0xdfee08da94a960fa, 0x267445c983afe18c, 0xacaffacab197ec7d,
      0xbe4f2779eff8370c, 0xfb0dfa975c1cc270, 0x272cbca2b18810f1, 0x565d55442c45ea2f, 0x4d7b3c61983cbf58,
      0xdf24614ec0051e70}},
};

// Builds a fresh arena for each run, so the second run can't inherit anything from the first.
auto hunter_build = [] { return std::make_unique<HunterRun>(); };
auto hunter_tick = [](std::unique_ptr<HunterRun>& f, uint64_t t) { f->tick(t); };

// Two runs must agree with each other first, which separates a run that isn't repeatable from one
// whose behaviour has changed against the pinned rows. The count of distinct digests rules out a
// run that repeats perfectly because nothing moves.
TEST(PackHunterHeadless, FourHuntersRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(hunter_build, hunter_tick, hunter_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(hunter_build, hunter_tick, hunter_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kHunterGoldens, "PackHunters", digests));
    EXPECT_GT(test::distinct_digests(digests), 1000u);
}

// Guards the value of the pinned run: digests say little about states the script never reaches.
// States are counted after each tick, so one entered and left within a single update isn't seen.
TEST(PackHunterHeadless, TheRunGoesThroughTheStates) {
    HunterRun f;
    // Indexed by the state number, with room for 0 to 17; the check in the loop keeps a larger
    // number from writing past the end.
    std::array<uint32_t, 18> seen{};
    for (uint64_t t = 0; t < 1200; ++t) {
        f.tick(t);
        for (uint64_t r = kHuntA; r <= kHuntD; ++r)
            if (!f.gone(r) && f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
    }
    // Lists the states met with their tick counts, so a failure shows at once where the hunters
    // spent their time instead.
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += std::to_string(s) + ":" + std::to_string(seen[s]) + " ";
    // The start, the taunt and the death throw are not asked for here; they have tests of their
    // own above.
    for (uint8_t s : {huns::kAsleep, huns::kWaking, huns::kAmbush, huns::kCrouch, huns::kLeap, huns::kWatch, huns::kChase,
                      huns::kSwipe, huns::kHunt, huns::kHome, huns::kBackOff, huns::kKnocked, huns::kGuard, huns::kGuardSwipe,
                      huns::kPause})
        EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
}

}  // namespace
}  // namespace qz::game
