// The manned turret: seating, aiming, the two barrels firing in turn, the
// lock, the attack waves it runs against four gunships, the hero put out at
// zero health or when the battle is won, and a headless battle under a pad
// script.
#include "qz-game/src/moby_update/classes/units/zurorad/manned_turret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/gunship_field.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using test::GunshipField;
using test::kGunshipLinkedRow;
using test::kGunshipTurretRow;
namespace tp = manned_turret_pvar;
namespace tch = creature_host;

constexpr uint8_t kTurretGroup = 3;
// Shots are recognised by this class id alone: the tests count or search for live records of it
// after a tick.
constexpr uint16_t kShellClass = 458;

// The turret's two game-state inputs, with the clears it was asked for.
class TurretInputsFake final : public MannedTurretInputs {
public:
    // The flag stays set until the turret asks for the clear, and `clears` counts those requests,
    // so a test can tell a flag that was consumed from one that was merely read.
    uint8_t flag = 0;
    uint32_t option = 0;
    int clears = 0;
    uint8_t flag_byte(const ServicesContext&) const override { return flag; }
    void clear_flag_byte(ServicesContext&) override {
        flag = 0;
        ++clears;
    }
    uint32_t stick_option(const ServicesContext&) const override { return option; }
};

// The turret at its row with four gunships (444, 462, 463, 463) on patrol
// loops with combat paths, the linked moby beside it and the hero standing
// in the seat.
struct TurretRig {
    GunshipField f{160, 6};
    TurretInputsFake inputs;
    // `marked` decides which rules the group plays by. A marked group takes in a hero who stands
    // in the seat and does not end the battle when the gunships are gone. An unmarked one never
    // seats him by itself but does end the battle then, so tests with `marked` false write the
    // seated byte by hand.
    explicit TurretRig(bool marked = true) { test::gunship_turret_battle(f, kTurretGroup, marked); }
    MobyRecord& turret() { return f.m(kGunshipTurretRow); }
    // The hero's position is held twice, in the hero state and in his moby at row 0. Both have to
    // move together, or the code under test could see him in two places.
    void put_hero(float x, float y, float z) {
        f.level.hero.position = tch::point(x, y, z, 1);
        f.m(0).position = tch::point(x, y, z, 1);
    }
    void refresh(uint64_t row) {
        ServicesContext ctx = f.context(f.frame);
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    }
    PadState& pad() { return f.level.hero.input.pad; }
    int32_t i32(uint64_t at) { return f.i32(at, kGunshipTurretRow); }
    float f32(uint64_t at) { return tch::pvar_f32(f.level.table, kGunshipTurretRow, at); }
    uint16_t u16(uint64_t at) { return pvar_read_u16(f.level.table, kGunshipTurretRow, at); }
    // One tick of the turret alone (the deferred block taken as the moby run does).
    void tick_turret() {
        // The counter is advanced as the context is made, so after this call the tick that just
        // ran is `f.frame - 1`. That is why the tests take their hero snapshots at that frame.
        ServicesContext ctx = f.context(f.frame++);
        // A new block replaces whatever the last tick queued, without running it. After a tick the
        // block therefore holds that tick's calls only, which the test of the HUD hook counts on.
        ctx.game.deferred = deferred_block_new();
        zurorad_turret_update(ctx, kGunshipTurretRow, inputs);
        refresh(kGunshipTurretRow);
    }
    // Set-up, then the hero seated (gunships set up first).
    void seat() {
        f.tick_all();
        tick_turret();  // set-up
        tick_turret();  // the hero steps in
        tick_turret();  // seated
    }
    // States of 128 and above mean the moby is gone, so records left behind in the table with such
    // a state are not counted.
    uint64_t count_class(uint16_t c) {
        uint64_t n = 0;
        for (const MobyRecord& m : f.level.table.records) n += m.class_id == c && m.state < 128;
        return n;
    }
};

// ---- Seat and approach ------------------------------------------------------------

TEST(ZuroradTurretSeat, TheHeroInTheSeatIsTakenInAndThePatrollingGunshipsSwitchToCombatThatTick) {
    TurretRig r;
    r.f.tick_all();
    for (uint64_t g = 1; g <= 4; ++g) ASSERT_EQ(r.f.m(g).state, gunship_state::kPatrol);
    // Gunship 4 is the control: it must still be in kCombat at the end, while 1 to 3 go to
    // kEnterCombat.
    r.f.m(4).state = gunship_state::kCombat;  // not patrolling: left alone
    r.tick_turret();
    EXPECT_EQ(r.turret().state, manned_turret_state::kEmpty);
    EXPECT_EQ(r.i32(tp::kHealth), 200);
    EXPECT_EQ(r.f32(tp::kWon), 1.5707964f);
    r.tick_turret();
    // The scene byte reports the seat as taken one tick before the turret's own state does, so the
    // state is still kEmpty here.
    EXPECT_EQ(r.turret().scene_state, manned_turret_unit::kSeated);
    EXPECT_EQ(r.turret().state, manned_turret_state::kEmpty);
    // Stepping in asks for the hero's seated state, 50.
    {
        const HeroSnapshot in = hero_snapshot(r.f.context(r.f.frame - 1));
        bool asked = false;
        for (const HeroOverride& o : in.overrides)
            asked = asked || (o.kind == flow_override::kState && o.word_arg == 50 && o.byte_arg == 1);
        EXPECT_TRUE(asked);
    }
    r.tick_turret();
    EXPECT_EQ(r.turret().state, manned_turret_state::kSeated);
    for (uint64_t g = 1; g <= 3; ++g) EXPECT_EQ(r.f.m(g).state, gunship_state::kEnterCombat) << g;
    EXPECT_EQ(r.f.m(4).state, gunship_state::kCombat);
    // The HUD hook is queued for the next run with the turret as its moby.
    const std::vector<DeferredCall>& calls = r.f.level.game.deferred.calls;
    // The block was renewed at the start of this tick, so the count of one means the hook is
    // queued once per tick and does not pile up.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, deferred_kind::kFrameHook);
    // The call's value is an index into the unit rows, so the hook is identified by its row name
    // and not by a function address.
    EXPECT_EQ(kUnitRows[calls[0].value].name, "U275 440 hud");
    EXPECT_EQ(calls[0].argument, kGunshipTurretRow);
    // The hero sits 0.7 behind the turret's centre, 0.4 above it.
    const HeroSnapshot s = hero_snapshot(r.f.context(r.f.frame - 1));
    // The turret stands at x 110 and height 40 with heading 0.5, so the seat is at x = 110 - 0.7 *
    // 0.8776, about 109.386, and at z = 40 + 0.4.
    EXPECT_FLOAT_EQ(s.pose_position[0].to_host(), 110.0f - 0.7f * std::cos(0.5f));
    EXPECT_FLOAT_EQ(s.pose_position[2].to_host(), 40.4f);
    // Both barrels stand at their offsets.
    EXPECT_EQ(r.count_class(kMannedTurretBarrelClass), 2u);
}

TEST(ZuroradTurretSeat, TakingTheSeatMovesTheCameraOntoTheTurretWithTinyLanesAsSignedZeros) {
    TurretRig r;
    r.f.tick_all();
    r.tick_turret();
    r.tick_turret();
    // Both values have an all-zero exponent field, so they are denormals, one negative and one
    // positive. The camera must receive them as zeros that keep their sign: 0x80000123 becomes
    // 0x80000000 and 0x00000001 becomes 0. The position is written only now, after the hero has
    // stepped in, so that it cannot disturb the distance check.
    r.turret().position = {Ps2Float::from_bits(0x80000123u), Ps2Float::from_bits(0x00000001u), tch::w(40.0f),
                           tch::w(1.0f)};
    // The context is made here and not through `tick_turret` because the camera position is read
    // back from this same context after the update.
    ServicesContext ctx = r.f.context(r.f.frame++);
    zurorad_turret_update(ctx, kGunshipTurretRow, r.inputs);
    EXPECT_EQ(ctx.view_position.x.bits, 0x80000000u);
    EXPECT_EQ(ctx.view_position.y.bits, 0u);
    EXPECT_EQ(ctx.view_position.z.to_host(), 40.0f);
    EXPECT_EQ(ctx.view_position.w.to_host(), 1.0f);
}

// Once the seat's camera count has run out, every seated tick hands the
// camera two records, each its flag word 1 and three floats in the bytes
// after it: the camera point, then the turret's roll, pitch and heading.
TEST(ZuroradTurretSeat, TheSeatedTurretHandsTheCameraItsPointAndAngles) {
    TurretRig r;
    r.seat();
    for (int k = 0; k < 3; ++k) r.tick_turret();
    // Puts four bytes together with the lowest first, so each 16-byte record reads as words 0 to
    // 3. Comparing raw bits avoids any rounding or float comparison rules.
    const auto word = [](const std::array<uint8_t, 16>& rec, size_t i) {
        uint32_t v = 0;
        for (size_t b = 0; b < 4; ++b) v |= uint32_t{rec[4 * i + b]} << (8 * b);
        return v;
    };
    // The list also holds requests of other kinds and those of earlier ticks, so the scan keeps
    // the last record pair it meets. The pointer leads into the list itself and is read before
    // another tick can add to it.
    const SceneRecordPair* last = nullptr;
    for (const SceneRequest& q : r.f.level.game.scene_requests)
        if (const auto* p = std::get_if<SceneRecordPair>(&q.body)) last = p;
    ASSERT_NE(last, nullptr);
    for (const auto& rec : last->records) EXPECT_EQ(word(rec, 0), 1u);
    const MobyRecord& t = r.turret();
    EXPECT_EQ(word(last->records[1], 1), t.rotation.x.bits);
    EXPECT_EQ(word(last->records[1], 2), t.rotation.y.bits);
    EXPECT_EQ(word(last->records[1], 3), t.rotation.z.bits);
    // Word 3 of the first record is the camera point's z, and the turret's own height is 40.
    EXPECT_GT(std::bit_cast<float>(word(last->records[0], 3)), 40.0f) << "above the turret";
}

TEST(ZuroradTurretSeat, TheSeatWaitsForTheGroupTheDistanceAndTheHeight) {
    struct Case {
        bool marked;
        float dx, dz;
        bool seats;
    };
    // Each row changes one condition against the first. The height limit is exclusive: a hero 6.9
    // above the turret is taken in, one exactly 7.0 above is not. The distance limit lies
    // somewhere between 0.5 and 1.2.
    const Case cases[] = {{true, 0.5f, 0, true}, {false, 0.5f, 0, false}, {true, 1.2f, 0, false},
                          {true, 0.0f, 6.9f, true}, {true, 0.0f, 7.0f, false}};
    for (const Case& c : cases) {
        TurretRig r(c.marked);
        r.put_hero(110 + c.dx, 110, 40 + c.dz);
        // The first tick only sets the turret up, so the second is the earliest on which the hero
        // can be taken in.
        r.tick_turret();
        r.tick_turret();
        EXPECT_EQ(r.turret().scene_state == manned_turret_unit::kSeated, c.seats) << c.dx << " " << c.dz;
    }
}

TEST(ZuroradTurretSeat, TheLeaveButtonPutsTheHeroOutAndTheCoolDownHoldsTheNextEntry) {
    TurretRig r;
    r.seat();
    r.pad().pressed = pad::kTriangle;
    r.tick_turret();
    // Nothing in the rig clears the pad between ticks, so the press has to be taken back by hand
    // or it would count again on the next tick.
    r.pad().pressed = 0;
    EXPECT_EQ(r.turret().state, manned_turret_state::kEmpty);
    EXPECT_EQ(r.turret().scene_state, manned_turret_unit::kLeft);
    // Still in the seat: the unit byte stays 2 until he walks away.
    r.tick_turret();
    EXPECT_EQ(r.turret().scene_state, manned_turret_unit::kLeft);
    // Two units off is outside the seat. This step away is what frees the seat and starts the
    // cool-down, not the button press before it.
    r.put_hero(112, 110, 40);
    r.tick_turret();
    EXPECT_EQ(r.turret().scene_state, manned_turret_unit::kFree);
    EXPECT_EQ(r.u16(tp::kCooldown), 60);
    r.put_hero(110, 110, 40);
    // The cool-down stands at 60 when the hero returns. He is still refused after 58 ticks and
    // must be in by the 60th, so the test brackets the end of the count without fixing the exact
    // tick.
    for (int k = 0; k < 58; ++k) r.tick_turret();
    EXPECT_EQ(r.turret().scene_state, manned_turret_unit::kFree);
    r.tick_turret();
    r.tick_turret();
    EXPECT_EQ(r.turret().scene_state, manned_turret_unit::kSeated);
}

TEST(ZuroradTurretSeat, TheFlagByteForcesTheLeaveWhenMarkedAndDropsTheHealthOverrideWhenNot) {
    for (bool marked : {true, false}) {
        TurretRig r(marked);
        r.f.tick_all();
        r.tick_turret();
        // Written by hand because an unmarked group would not seat him, and both variants should
        // reach the seated state by the same path.
        r.turret().scene_state = manned_turret_unit::kSeated;
        r.tick_turret();
        r.inputs.flag = 1;
        r.tick_turret();
        const HeroSnapshot s = hero_snapshot(r.f.context(r.f.frame - 1));
        int health_overrides = 0;
        // Kind 3 is the health override. With the flag set, a marked group puts the hero out,
        // clears the flag once and sends no such override. An unmarked group keeps him seated,
        // leaves the flag alone and sends exactly one.
        for (const HeroOverride& o : s.overrides) health_overrides += o.kind == 3;
        EXPECT_EQ(r.inputs.clears, marked ? 1 : 0);
        EXPECT_EQ(health_overrides, marked ? 0 : 1);
        EXPECT_EQ(r.turret().state, marked ? manned_turret_state::kEmpty : manned_turret_state::kSeated);
    }
}

TEST(ZuroradTurretSeat, TheRoutineReadsAndClearsTheGameStatesFlagByte) {
    // The one-argument routine (the routine table's) reads the game state's
    // turret inputs: its flag byte forces the leave, and the leave clears the
    // whole byte.
    TurretRig r;
    r.f.tick_all();
    r.tick_turret();
    r.turret().scene_state = manned_turret_unit::kSeated;
    r.tick_turret();
    // Two separate bits are set, so the later check for zero proves that the whole byte is cleared
    // and not just its lowest bit.
    r.f.level.game.turret_inputs.flag_byte = 0x81;
    {
        ServicesContext ctx = r.f.context(r.f.frame++);
        ctx.game.deferred = deferred_block_new();
        // The overload without an inputs argument is the one under test here. The earlier ticks
        // went through the rig's fake, whose flag was 0, so its clear count has to stay at 0.
        zurorad_turret_update(ctx, kGunshipTurretRow);
    }
    EXPECT_EQ(r.f.level.game.turret_inputs.flag_byte, 0);
    EXPECT_EQ(r.turret().state, manned_turret_state::kEmpty);
    EXPECT_EQ(r.inputs.clears, 0);  // the rig's own inputs were not asked
}

// ---- Aiming --------------------------------------------------------------------------

TEST(ZuroradTurretAim, TheStickIsNormalisedAboveLengthOneAndTheTurnSpeedSettlesOnItsGoal) {
    struct Case {
        float x, y;
        float yaw_goal;
    };
    // Sticks (2, 0) and (3, 4) are longer than 1 and are scaled down, to x = 1 and x = 3/5 = 0.6.
    // Sticks (0.5, 0) and (-0.6, 0.8) are not longer than 1 and count as they are. A positive x
    // gives a negative turn speed, hence the flipped signs.
    const Case cases[] = {{2.0f, 0.0f, -0.052359883f}, {0.5f, 0.0f, 0.5f * -0.052359883f},
                          {-0.6f, 0.8f, 0.6f * 0.052359883f}, {3.0f, 4.0f, 0.6f * -0.052359883f}};
    for (const Case& c : cases) {
        TurretRig r;
        r.seat();
        // Entry 2 is the stick's x and entry 3 its y. They keep their values over all the
        // following ticks, since nothing here rewrites the pad.
        r.pad().game_sticks[2] = tch::w(c.x);
        r.pad().game_sticks[3] = tch::w(c.y);
        r.tick_turret();
        // Speeding up from rest takes the small step.
        EXPECT_FLOAT_EQ(r.f32(tp::kYawSpeed), std::copysign(0.00021816618f, c.yaw_goal));
        // At the small step alone the largest goal takes 0.052359883 / 0.00021816618 = 240 ticks,
        // so 400 leave room to settle. The check then shows that the speed stops at the goal and
        // does not run past it.
        for (int k = 0; k < 400; ++k) r.tick_turret();
        EXPECT_NEAR(r.f32(tp::kYawSpeed), c.yaw_goal, 1e-6f) << c.x << " " << c.y;
    }
}

TEST(ZuroradTurretAim, ThePitchStaysBetweenItsLimitsAndTheStickYIsTurnedOverWithoutTheOption) {
    for (uint32_t option : {0u, 1u}) {
        for (float y : {1.0f, -1.0f}) {
            TurretRig r;
            r.inputs.option = option;
            r.seat();
            r.pad().game_sticks[3] = tch::w(y);
            // The stick is held until the pitch rests on its stop. The comparison below is exact
            // because the turret must sit on the limit value itself, not near it.
            for (int k = 0; k < 600; ++k) r.tick_turret();
            const float pitch = r.turret().rotation.y.to_host();
            // Without the option a positive stick y lowers the barrels (positive pitch); with it, raises them.
            const bool lowered = (option == 0) == (y > 0.0f);
            EXPECT_EQ(pitch, lowered ? 0.34906584f : -0.7853982f) << option << " " << y;
        }
    }
}

// ---- Firing --------------------------------------------------------------------------

TEST(ZuroradTurretFire, TheBarrelsFireInTurnWithSparksAFlashAndShakes) {
    TurretRig r;
    r.seat();
    // The reload count has to be at zero for the next tick to fire, so the wait left over from
    // seating is skipped.
    pvar_write_u16(r.f.level.table, kGunshipTurretRow, tp::kReload, 0);
    pvar_write_u16(r.f.level.table, kGunshipTurretRow, tp::kBarrelSelect, 7);  // not 1: the second barrel
    r.pad().buttons = pad::kCircle;
    // The seed and the particle count are taken just before the shot, so the checks below measure
    // this one tick and not what set-up used.
    const uint32_t before = r.f.level.seed;
    const uint64_t particles = r.f.level.rig->particles.type27.size();
    r.tick_turret();
    EXPECT_EQ(r.count_class(kShellClass), 1u);
    EXPECT_EQ(r.u16(tp::kBarrelSelect), 1);
    EXPECT_EQ(r.u16(tp::kReload), 20);
    EXPECT_GT(test::steps_between(before, r.f.level.seed), 26);
    // Five sparks and one flash. The flash is added last, which is how the loop below tells it
    // apart.
    EXPECT_EQ(r.f.level.rig->particles.type27.size() - particles, 6u);
    EXPECT_EQ(r.f.level.game.shake_requests.size(), 2u);
    // Five sparks flying off the muzzle at 0.05 to 0.1 a tick for 5 to 10
    // frames, then the muzzle flash crawling along the shot at 1/120 for 4 to
    // 7 frames, ten times the sparks' size; no velocity has a fourth lane.
    const auto& made = r.f.level.rig->particles.type27;
    for (size_t k = particles; k < made.size(); ++k) {
        const bool flash = k + 1 == made.size();
        const Ps2Vec& v = made[k].vector;
        const float len = std::sqrt(v.x.to_host() * v.x.to_host() + v.y.to_host() * v.y.to_host() +
                                    v.z.to_host() * v.z.to_host());
        EXPECT_EQ(v.w.to_host(), 0.0f) << k;
        EXPECT_EQ(made[k].size.to_host(), flash ? 500000.0f : 50000.0f) << k;
        if (flash) {
            EXPECT_NEAR(len, 1.0f / 120.0f, 1e-6f);
            EXPECT_GE(made[k].b, 4);
            EXPECT_LE(made[k].b, 7);
        } else {
            EXPECT_GE(len, 0.05f - 1e-6f) << k;
            EXPECT_LE(len, 0.1f + 1e-6f) << k;
            EXPECT_GE(made[k].b, 5) << k;
            EXPECT_LE(made[k].b, 10) << k;
            EXPECT_EQ(made[k].a, made[particles].a) << "one spark colour";
        }
    }
    EXPECT_NE(made.back().a, made[particles].a) << "the flash's own colour";
    // Fire is still held, and the shot set the reload to 20, so exactly one more shell appears in
    // these 20 ticks. The selector goes from 1 back to 0, showing that the other barrel fired.
    // Only the turret is ticked, so the first shell is still in the table and the count is 2.
    for (int k = 0; k < 20; ++k) r.tick_turret();
    EXPECT_EQ(r.count_class(kShellClass), 2u);
    EXPECT_EQ(r.u16(tp::kBarrelSelect), 0);
}

TEST(ZuroradTurretFire, ADroneInTheConeIsLockedAndTheShellTakesItAsTarget) {
    TurretRig r;
    r.seat();
    const SlotSpawn d = spawn_moby_slot(r.f.level.table, *r.f.level.classes, kGunshipBomberClass, 1);
    ASSERT_TRUE(d.taken);
    // State 1 is a drone still on its way; the wave tests show that states 2 and 128 are treated
    // differently.
    r.f.m(d.slot).state = 1;
    // Straight ahead of the camera along the turret's heading.
    const float h = r.turret().rotation.z.to_host();
    const Ps2Vec eye = r.f.level.view_position;
    r.f.m(d.slot).position = tch::point(eye.x.to_host() + 50 * std::cos(h), eye.y.to_host() + 50 * std::sin(h),
                                        eye.z.to_host(), 1);
    // The drone is stored as its slot plus one, the same form in which the shell's target word is
    // compared below. The words are four bytes each, so offset 8 is the third attacker entry.
    r.f.set(tp::kAttackers + 8, static_cast<int32_t>(d.slot + 1), kGunshipTurretRow);
    // The lock grows by one for each tick the drone stays in the cone, so five ticks give 5.
    for (int k = 0; k < 5; ++k) r.tick_turret();
    EXPECT_EQ(r.i32(tp::kLock), 5);
    pvar_write_u16(r.f.level.table, kGunshipTurretRow, tp::kReload, 0);
    r.pad().buttons = pad::kCircle;
    r.tick_turret();
    bool found = false;
    for (const MobyRecord& m : r.f.level.table.records)
        if (m.class_id == kShellClass && m.state < 128) {
            found = true;
            // The record's distance from the start of the table is its slot, which is needed to
            // read the pvars. The shell keeps its target at offset 16.
            EXPECT_EQ(pvar_read_u32(r.f.level.table, static_cast<uint64_t>(&m - r.f.level.table.records.data()), 16),
                      d.slot + 1);
        }
    EXPECT_TRUE(found);
    // Turned away, the lock runs down.
    r.turret().rotation.z = tch::w(h + 1.0f);
    r.pad().buttons = 0;
    // The firing tick still had the drone ahead, which takes the lock from 5 to 6. Three ticks
    // turned away bring it down to 3, so it runs down step by step and is not dropped at once.
    for (int k = 0; k < 3; ++k) r.tick_turret();
    EXPECT_EQ(r.i32(tp::kLock), 3);
}

// ---- Waves and the end ---------------------------------------------------------------

TEST(ZuroradTurretWaves, ADroneStillOnItsWayHoldsTheNextWaveBack) {
    for (uint8_t drone_state : {uint8_t{1}, uint8_t{2}, uint8_t{128}}) {
        TurretRig r;
        r.seat();
        const SlotSpawn d = spawn_moby_slot(r.f.level.table, *r.f.level.classes, kGunshipBomberClass, 1);
        r.f.m(d.slot).state = drone_state;
        r.f.set(tp::kAttackers, static_cast<int32_t>(d.slot + 1), kGunshipTurretRow);
        // With the timer at zero a wave is due on the very next tick, so the drone is the only
        // thing that can hold it back.
        pvar_write_u16(r.f.level.table, kGunshipTurretRow, tp::kWaveTimer, 0);
        r.tick_turret();
        uint64_t asked = 0;
        // A scene byte of 1 is the request to attack. Exactly one gunship gets it per wave, so the
        // sum must be 1 for drones in state 2 or 128 and 0 for one in state 1.
        for (uint64_t g = 1; g <= 4; ++g) asked += r.f.m(g).scene_state == 1;
        EXPECT_EQ(asked, drone_state == 1 ? 0u : 1u) << int(drone_state);
    }
}

TEST(ZuroradTurretWaves, TheGunshipNearestTheHerosHeadingIsAskedAndTheDronesSpeedUpAsGunshipsFall) {
    TurretRig r;
    r.seat();
    // The hero faces +x from (110, 110): place gunship 3 dead ahead.
    r.f.level.hero.rotation.z = tch::w(0.0f);
    // Seen from the hero this lies at a bearing of about 1/90 = 0.011 radians, almost exactly
    // along his heading of 0.
    r.f.m(3).position = tch::point(200, 111, 50, 1);
    r.f.m(1).state = 0x80;  // one gunship gone
    pvar_write_u16(r.f.level.table, kGunshipTurretRow, tp::kWaveTimer, 0);
    r.tick_turret();
    EXPECT_EQ(r.f.m(3).scene_state, 1);
    // The choice is stored counting from zero while the gunships sit at rows 1 to 4, so row 3 is
    // kept as 2.
    EXPECT_EQ(r.f.level.table.records[kGunshipTurretRow].pvars.at(tp::kChosen), 2);
    EXPECT_EQ(r.f32(tp::kDroneSpeed), 12.5f);
    EXPECT_EQ(r.u16(tp::kWaveTimer), 240);
}

// Whichever gunship lies dead ahead of the hero is asked, the first as
// well as the last; a gunship word naming the row just past the table counts
// as a gunship gone.
TEST(ZuroradTurretWaves, EachGunshipDeadAheadIsTheOneAskedAndARowPastTheTableIsGone) {
    for (uint64_t ahead = 1; ahead <= 4; ++ahead) {
        TurretRig r;
        r.seat();
        // The hero faces +x from (110.4, 110): the gunship ahead is east of
        // him, the others north.
        r.f.level.hero.rotation.z = tch::w(0.0f);
        // The others stand about 190 units north, roughly a quarter turn off his heading, so the
        // choice cannot hang on a near tie.
        for (uint64_t g = 1; g <= 4; ++g)
            r.f.m(g).position = g == ahead ? tch::point(200, 111, 50, 1) : tch::point(110, 300, 50, 1);
        pvar_write_u16(r.f.level.table, kGunshipTurretRow, tp::kWaveTimer, 0);
        r.tick_turret();
        EXPECT_EQ(r.f.m(ahead).scene_state, 1) << ahead;
        EXPECT_EQ(r.f.level.table.records[kGunshipTurretRow].pvars.at(tp::kChosen), ahead - 1) << ahead;
    }
    TurretRig r;
    r.seat();
    // Only the first of the four gunship words is overwritten. The drone speed of 12.5 is the one
    // the test above gets with a gunship in state 0x80, so both ways of being gone count alike.
    r.f.set(tp::kGunships, static_cast<int32_t>(r.f.level.table.size()), kGunshipTurretRow);
    pvar_write_u16(r.f.level.table, kGunshipTurretRow, tp::kWaveTimer, 0);
    r.tick_turret();
    EXPECT_EQ(r.f32(tp::kDroneSpeed), 12.5f) << "one of the four gone";
    EXPECT_EQ(r.u16(tp::kWaveTimer), 240);
}

// With the hero's row outside the table the turret takes nobody in.
TEST(ZuroradTurretSeat, AHeroRowOutsideTheTableIsNeverSeated) {
    TurretRig r;
    r.f.tick_all();
    r.tick_turret();
    MobyArray& table = r.f.level.table;
    ServicesContext ctx = r.f.context(r.f.frame++);
    ctx.game.deferred = deferred_block_new();
    // The table's size is the first row that does not exist. The hero still stands in the seat of
    // a marked group, so the row number alone must keep him out. It is changed between making the
    // context and running the update, which `tick_turret` does not allow.
    ctx.hero_slot = table.size();
    zurorad_turret_update(ctx, kGunshipTurretRow, r.inputs);
    EXPECT_EQ(r.turret().scene_state, manned_turret_unit::kFree);
    EXPECT_EQ(r.turret().state, manned_turret_state::kEmpty);
}

TEST(ZuroradTurretEnd, AllGunshipsGoneEndTheBattleOnlyWhenTheGroupIsNotMarked) {
    for (bool marked : {true, false}) {
        TurretRig r(marked);
        r.f.tick_all();
        r.tick_turret();
        r.turret().scene_state = manned_turret_unit::kSeated;  // another unit seats him
        r.tick_turret();
        ASSERT_EQ(r.turret().state, manned_turret_state::kSeated);
        // The gunships are marked gone directly, without their own routine, so nothing but the
        // turret's count of them can end the battle.
        for (uint64_t g = 1; g <= 4; ++g) r.f.m(g).state = 0x80;
        pvar_write_u16(r.f.level.table, kGunshipTurretRow, tp::kWaveTimer, 0);
        r.tick_turret();
        EXPECT_EQ(r.turret().state, marked ? manned_turret_state::kSeated : manned_turret_state::kEmpty);
        if (marked) continue;
        EXPECT_EQ(r.turret().scene_state, manned_turret_unit::kLeft);
        EXPECT_EQ(r.f32(tp::kWon), 1.5707964f);
        EXPECT_EQ(r.f.m(kGunshipLinkedRow).state, 1);
        // The half-word at 54 of the linked moby carries the outcome: 3 when the battle is won, 4
        // when the health ran out, and 0 when the hero left by the button.
        EXPECT_EQ(pvar_read_u16(r.f.level.table, kGunshipLinkedRow, 54), 3);
        EXPECT_EQ(r.f.m(kGunshipLinkedRow).pvars.at(8), 1);
    }
}

TEST(ZuroradTurretEnd, HealthAtZeroPutsTheHeroOutNextToTheLinkedMobyWithTheLosingCode) {
    for (int32_t health : {200, 100, 0, -20}) {
        TurretRig r;
        r.seat();
        r.f.set(tp::kHealth, health, kGunshipTurretRow);
        // A negative health is clamped on the first tick and puts him out on the next.
        for (int k = 0; k < 2 && r.turret().state == manned_turret_state::kSeated; ++k) r.tick_turret();
        const bool out = health <= 0;
        EXPECT_EQ(r.turret().state, out ? manned_turret_state::kEmpty : manned_turret_state::kSeated) << health;
        if (!out) continue;
        EXPECT_EQ(pvar_read_u16(r.f.level.table, kGunshipLinkedRow, 54), 4);
        const HeroSnapshot s = hero_snapshot(r.f.context(r.f.frame - 1));
        // 2.5 along the linked moby's first matrix row, facing back.
        EXPECT_NEAR(s.pose_position[0].to_host(), 104.0f + 2.5f * std::cos(1.0f), 1e-4f);
        EXPECT_NEAR(s.pose_position[1].to_host(), 110.0f + 2.5f * std::sin(1.0f), 1e-4f);
        EXPECT_FLOAT_EQ(s.pose_heading[0].to_host(), 1.0f + 3.1415927f);
    }
}

TEST(ZuroradTurretEnd, StateSixRemovesTheTurretAndItsBarrels) {
    TurretRig r;
    r.tick_turret();
    ASSERT_EQ(r.count_class(kMannedTurretBarrelClass), 2u);
    r.turret().state = manned_turret_state::kRemove;
    r.tick_turret();
    EXPECT_EQ(r.count_class(kMannedTurretBarrelClass), 0u);
    EXPECT_GE(r.turret().state, 128);
}

TEST(ZuroradTurretRoutines, TheTurretRowRunsItsRoutine) {
    // The cast picks the two-argument overload, since the bare name also stands for the one that
    // takes inputs. The routine table and the unit rows share their index, so 501 has to mean the
    // same unit in both.
    EXPECT_EQ(unit_routines()[501], static_cast<void (*)(ServicesContext&, uint64_t)>(&zurorad_turret_update));
    EXPECT_EQ(kUnitRows[501].name, "U275 440");
}

// ---- Headless ------------------------------------------------------------------

// The battle under a pad script: the hero steps into the seat, sweeps the
// stick and holds fire in bursts; a shell that flew 20 ticks scores a hit on
// a part of a live gunship drawn from the script's own seed; a drone that
// flew 90 ticks is shot down, or strikes the turret (-60) every `strike_every`
// drones; when all gunships are gone the hero leaves with the button. The
// variant lets every drone strike and its health runs out at tick 1,500: the
// hero is put out with the losing code.
struct TurretBattle {
    TurretRig r;
    // The script draws from its own seed, so choosing what to hit takes no numbers from the
    // level's seed, which the digest covers.
    uint32_t chooser = 4242;
    uint64_t strike_every;
    uint64_t drones_seen = 0;
    std::vector<std::pair<uint64_t, uint64_t>> shells, drones;  // (slot, tick seen)
    std::vector<bool> strikes;  // per drone of `drones`
    explicit TurretBattle(uint64_t strike) : strike_every(strike) { r.put_hero(110.4f, 110, 40); }
    // Entries are known by slot alone. One must be erased when its moby is despawned, or a later
    // shell or drone in the same slot would be taken for the old one and never get an age of its
    // own.
    bool tracked(const std::vector<std::pair<uint64_t, uint64_t>>& v, uint64_t s) {
        for (const auto& e : v)
            if (e.first == s) return true;
        return false;
    }
    void tick(uint64_t t) {
        PadState& pad = r.pad();
        // The peak of 1.3 takes the stick past length 1 in places, so both the scaled and the
        // unscaled aiming paths are run.
        pad.game_sticks[2] = tch::w(1.3f * std::sin(static_cast<float>(t) / 170.0f));
        pad.game_sticks[3] = tch::w(0.9f * std::cos(static_cast<float>(t) / 130.0f));
        pad.buttons = (t % 150) < 100 ? pad::kCircle : 0;
        bool all_gone = true;
        for (uint64_t g = 1; g <= 4; ++g) all_gone = all_gone && r.f.m(g).state >= 128;
        // Once all gunships are gone the button is pressed on every 200th tick only, as a fresh
        // press of one tick.
        pad.pressed = all_gone && t % 200 == 0 ? pad::kTriangle : 0;
        MobyArray& table = r.f.level.table;
        ServicesContext ctx = r.f.context(r.f.frame++);
        // Calls queued in the last tick run before any routine of this one. Here they are really
        // executed, while `tick_turret` throws them away.
        deferred_calls_drain(ctx);
        // Classes that match none of the branches get no update; the loops below remove shells and
        // drones by age.
        for (uint64_t s = 0; s < table.size(); ++s) {
            const MobyRecord& m = table.records[s];
            if (m.state >= 128) continue;
            if (s == kGunshipTurretRow)
                zurorad_turret_update(ctx, s, r.inputs);
            else if (m.class_id == kGunshipLargeClass || m.class_id == kGunshipMidClass ||
                     m.class_id == kGunshipSmallClass)
                zurorad_gunship_update(ctx, s);
            else if (GunshipField::is_part_class(m.class_id))
                gunship_part_update(ctx, s);
        }
        for (uint64_t s = 0; s < table.size(); ++s) {
            const MobyRecord& m = table.records[s];
            if (m.state >= 128) continue;
            if (m.class_id == kShellClass && !tracked(shells, s)) shells.push_back({s, t});
            if (m.class_id == kGunshipBomberClass && !tracked(drones, s)) {
                drones.push_back({s, t});
                ++drones_seen;
                // The counter is raised first, so with `strike_every` 5 the 5th, 10th and 15th
                // drones strike, and with 1 every drone does.
                strikes.push_back(drones_seen % strike_every == 0);
            }
        }
        for (size_t k = 0; k < shells.size();) {
            if (t - shells[k].second < 20) {
                ++k;
                // The index moves on only when an entry is kept. After an erase the next entry has
                // slid into the same place and must be looked at there.
                continue;
            }
            // Each shell gets six draws and each may land a hit. A draw that falls on a gunship
            // already gone is lost and takes no second number for the part, so the script's
            // sequence follows the course of the battle.
            for (int h = 0; h < 6; ++h) {
                const uint64_t g = 1 + (rand_next(chooser) >> 16) % 4;
                if (table.records[g].state < 128) {
                    const uint64_t n = gunship_config(table.records[g].class_id).parts.size();
                    if (const std::optional<uint64_t> p = r.f.part((rand_next(chooser) >> 16) % n, g)) r.f.hit(*p);
                }
            }
            despawn_moby(ctx, shells[k].first);
            shells.erase(shells.begin() + static_cast<std::ptrdiff_t>(k));
        }
        for (size_t k = 0; k < drones.size();) {
            if (t - drones[k].second < 90) {
                ++k;
                continue;
            }
            const uint64_t d = drones[k].first;
            // From the 200 of set-up, three strikes of 60 leave 20 and a fourth goes below zero,
            // which the turret handles on its next tick.
            if (strikes[k]) r.f.set(tp::kHealth, r.i32(tp::kHealth) - 60, kGunshipTurretRow);
            despawn_moby(ctx, d);
            drones.erase(drones.begin() + static_cast<std::ptrdiff_t>(k));
            // `strikes` runs parallel to `drones`, so both lose the same index, or the remaining
            // drones would take over each other's fate.
            strikes.erase(strikes.begin() + static_cast<std::ptrdiff_t>(k));
        }
        // The variant's health runs out as a last strike would leave it.
        if (strike_every == 1 && t == 1500) r.f.set(tp::kHealth, 0, kGunshipTurretRow);
        r.refresh(kGunshipTurretRow);
    }
};

// Covers every record, including those already gone, in table order, then the seed and the lengths
// of the queues. Adding, dropping or reordering a field changes every pinned value. The sizes are
// cast so that each goes in as a 64-bit number.
void turret_battle_digest(Digest& d, const std::unique_ptr<TurretBattle>& b) {
    for (const MobyRecord& m : b->r.f.level.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.scene_state, m.anim.target_sequence, m.pvars);
    const GameState& g = b->r.f.level.game;
    d.add(b->r.f.level.seed, static_cast<uint64_t>(g.scene_requests.size()),
          static_cast<uint64_t>(g.shake_requests.size()), static_cast<uint64_t>(g.deferred.calls.size()),
          static_cast<uint64_t>(b->r.f.level.rig->particles.type27.size()));
}

// Both lists open with the same five values, as the two runs differ only in `strike_every`. The
// first ends in one value repeated, so nothing the digest covers changes any more by then.
const test::GoldenDigests kTurretGoldens[] = {
    {"ZuroradTurretBattle", 5400, 0x5d5fa5425c6c45cf,
     {0xb4649516d9dbd62a, 0x95b03590d01694c5, 0x8e72b9e3efb86b0b, 0xb7ff1a5aff9f3877, 0xa93e36c5ae1f65ec,
      0x7689105b2a5d62ff, 0x3833ffed76911fb5, 0x1ec29ce496be0a93, 0x95ef9667bd266e50, 0x24c42471ed11b3ba,
      0x6dc285ef6b6fc590, 0x608a55207b447268, 0x57e3232fbf1d3d33, 0xc114d6b192a4165d, 0xaed6d8aebfbe3f52,
      0xf085e2ff42a851f0, 0x7ce53afe3dbd229c, 0x074e4b24002a6fe6, 0xd3daaeb2fd0bd5ba, 0xfaef16cefc345b91,
      0x984b9b8073ed4272, 0x1ff4600935ba0cbe, 0x36c9706eed41e948, 0x64309a1447be42e2, 0x99910e0bd56f1e82,
      0x15cbe875ac0647e5, 0x64ae83db3a80622a, 0x9249f28fe2a83fdf, 0x7f4931a7674c53e9, 0xed1e461de61be919,
      0x9ae091af941f7045, 0xa033e959c6146abc, 0x4512ad6081c7cab6, 0x59766678cd9142ac, 0x133dcd44629cd6b9,
      0x04d2cd9ad37aeffe, 0xf09777afd3749e11, 0xa98fa4a0f27ea542, 0x61fea7d99683e9bd, 0xc1801b0a78bf155c,
      0xe0c4d1d1d8517818, 0x82e62f1a2d2de6ba, 0x4ab52a0bc50816c7, 0x342f754e20d0ba46, 0xf42e061480ad2797,
      0x937a65b4fea79c99, 0x6d25aa72e5cc21f3, 0x4667606c8e2d1184, 0xb647be72e8585337, 0x7030ce6ef1b67220,
      0x19508b027ffe2402, 0x7bae131c307612f3, 0xc2dde957ea612972, 0x7804e62878f037af, 0x812758c8d2f631a8,
      0xf7aaa1c1ba265808, 0xa4a3fe9bd3ae94cb, 0x36ae0d0320351b97, 0x67f69b6ce0fbf4b0, 0x3e941cf8d19fc972,
      0xf3a67e9afef4604c, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f,
      0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f,
      0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f,
      0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f,
      0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f,
      0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f, 0xa1375b1dfa61646f,
      0xa1375b1dfa61646f}},
    {"ZuroradTurretBattleHealthOut", 5400, 0xe96bf2124849fe7e,
     {0xb4649516d9dbd62a, 0x95b03590d01694c5, 0x8e72b9e3efb86b0b, 0xb7ff1a5aff9f3877, 0xa93e36c5ae1f65ec,
      0x343566fcca3687bf, 0xde46025179754203, 0xfd4a3d7c89495c1b, 0x69af484db0dda461, 0x8812b06802b22dee,
      0x09b0cfa931e5a2ce, 0xcff4362a811a6059, 0xc56cd326860fa95d, 0x44dd40a56b229763, 0xd6ebc41d7d41c748,
      0xfec4a2810258763a, 0x2aa5d80e72515b08, 0x509026f0647994e0, 0x29d9a5ffd91e5eb1, 0x3dedb576c2729a74,
      0xe5461c590b34a2b2, 0xe9ff4c94ea367a67, 0xe370afda10886982, 0x70e59b6cd3f5f0a5, 0x5cad13cad24e6812,
      0x4c0115a743d2de0a, 0xf87fc76249f6716c, 0xc62525718054d650, 0x0c5acc2f62c131d4, 0x8ea8a82af9d2f205,
      0x93fd912b636dba88, 0x11ed8832b60af60e, 0x4aad4dfd7760f260, 0x594e532f789b463d, 0xb3632bd034388b70,
      0x267c57d2ce9d82d8, 0x7bfe63c2dadad7fc, 0x70f0b107458897a4, 0xfe3b0c4289b8fde4, 0x59635ef8837de7d6,
      0x9677534ce1d7de81, 0x1cac251a674cc18f, 0x7f6aa53e87ce5f2f, 0xda68cd9ed253f415, 0xf055434955a93e82,
      0x11233c6625d98fa9, 0xfb58d12bf050c439, 0x8a4bf18ae5a521f2, 0xf63e98dea2c97dba, 0xbb60e1b3c0ab60d4,
      0x1f4563475ace40b8, 0xc9029a5a873f1074, 0x8d9c8c2f6040a102, 0xe41ea87d3804f7eb, 0x9a5fd8f62d042db1,
      0xcee349f6e9161afd, 0x793d07506e225932, 0x25ac759743e02746, 0x3e6b9e7e7235a236, 0xbf0b0195b4fb7fd9,
      0x3a0079290b29f621, 0xb3df5faa96b86738, 0x1d6e969520562810, 0x2c0f16d3e07777a9, 0x8f5f3951fc96e4bd,
      0xbcc1f98fec4a4b80, 0xab887f44eb298843, 0x630dcfcbf22f67d2, 0x7b53ae512f0da575, 0x2f57543be545eae0,
      0xb396ea1b427f3044, 0x499521f6e76c6ce7, 0x14f887a104bd6bb2, 0xdb01dadb57f490f2, 0x8dc173efd4e3151e,
      0xc94568b2dccf3402, 0x927a9e6fe933098a, 0xee801438c585cc7a, 0xac41ed18f89b5528, 0xe19705e95c0a691e,
      0xb5d868662812f39c, 0xdfe1179c0d6eb654, 0xb0b9afeef0292a68, 0x24f4b58c0c320de0, 0xb48cc76c9923af06,
      0xeaa23964a38e5df0, 0x78de8429798783cf, 0x2252ba44d991cead, 0x27e20b7451b20292, 0x1427515a5c78ed6a,
      0xf3a621149a847886}},
};

struct TurretRun {
    // The name is the key for finding the pinned digests and has to match an entry in
    // `kTurretGoldens` exactly.
    const char* name;
    uint64_t strike_every;
};

TEST(ZuroradTurretHeadless, TheBattleUnderAPadScriptRunsAsPinned) {
    for (const TurretRun run : {TurretRun{"ZuroradTurretBattle", 5}, TurretRun{"ZuroradTurretBattleHealthOut", 1}}) {
        const auto build = [&] { return std::make_unique<TurretBattle>(run.strike_every); };
        const auto tick = [](std::unique_ptr<TurretBattle>& b, uint64_t t) { b->tick(t); };
        const auto digests = test::run_headless(build, tick, turret_battle_digest, 5400);
        // A second run from a fresh rig must give the same digests. This separates a battle that
        // does not repeat itself from one that repeats but no longer matches the pinned values.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, turret_battle_digest, 5400)));
        EXPECT_TRUE(test::matches_golden(kTurretGoldens, run.name, digests));
        auto b = build();
        uint64_t seated = 0, max_drones = 0;
        // The battle is stepped a third time by hand because the checks below need its live state,
        // and the headless runs hand back digests only.
        for (uint64_t t = 0; t < 5400; ++t) {
            b->tick(t);
            seated += b->r.turret().state == manned_turret_state::kSeated;
            max_drones = std::max<uint64_t>(max_drones, b->drones.size());
        }
        // Digests would match just as well for a battle in which nothing happened, so these loose
        // bounds make sure that the hero was seated and drones did come.
        EXPECT_GT(seated, 100u) << run.name;
        EXPECT_GE(b->drones_seen, 2u) << run.name;
        EXPECT_EQ(b->r.turret().state, manned_turret_state::kEmpty) << run.name;
        // The group is marked, so losing all gunships does not end the battle and the hero leaves
        // by the button: the outcome stays 0. The other run ends on the health set to zero at tick
        // 1,500 and gives 4.
        EXPECT_EQ(pvar_read_u16(b->r.f.level.table, kGunshipLinkedRow, 54), run.strike_every == 1 ? 4 : 0) << run.name;
    }
}

}  // namespace
}  // namespace qz::game
