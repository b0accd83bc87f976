// The boss ship's weapons over the zidedi arena (its joints, without class
// data, all at its position): phase 1's burst of eleven missiles, the
// weapon switch and its bursts, phase 5's mines laid on while the shot
// cooldown runs, the beam's start only with every timer run out and the
// hero strictly between 60 and 100, its end and its cooldown, phase 4
// waiting for the escort, the launchers in turn (phase 6 by the seed), the
// aim point, the mine's record; a headless run through the phases, pinned.
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_attacks.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/vizod_ship_fight_fake.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace vzp = vizod_ship_pvar;
namespace vzs = vizod_ship_state;
using formats::Ps2Float;

// The row is stored in links as row + 1, so the boss appears as 3 in the pvars of what it spawns,
// and a link of 0 means there is nothing linked. Tests turn a link back with link - 1, which is
// why they assert that it is above 0 first.
constexpr uint64_t kArmsBoss = 2;
constexpr uint16_t kArmsMissileClass = 82;

Ps2Vec arms_point(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// The boss in row 2 at (500, 500, 300) cruising at 0.5 in phase 1; the
// hero aboard the ship of row 1, 200 away.
struct ArmsRig : test::ZidediArena {
    // The block is zeroed before any field is written, because assigning it later would wipe the
    // speed and the voice. Zero gives timers that are out, weapon 0 (missiles) and launcher 0. The
    // beam voice needs -1, since 0 could pass for a real voice number.
    ArmsRig() {
        MobyRecord& m = moby(kArmsBoss);
        m.class_id = kVizodShipClass;
        m.state = vzs::kCruise;
        m.scene_state = 1;
        m.position = arms_point(500, 500, 300, 1);
        m.pvars.assign(vzp::kBlock, 0);
        set_i32(vzp::kBeamVoice, -1);
        pvar_write_f32(ctx.table, kArmsBoss, vzp::kSpeed, Ps2Float::from_host(0.5f));
        game().controlled.flag = 1;
        game().controlled.row = test::kShipRow;
        ctx.hero.state = 50;
        ship_at(700, 500, 300);
    }
    // Ship and hero move together: the beam's range is measured to the hero, while the aim point
    // reads the ship's row. Moving one alone would make the two disagree.
    void ship_at(float x, float y, float z) {
        moby(test::kShipRow).position = arms_point(x, y, z, 1);
        hero_at(x, y, z);
    }
    // Runs the attack step alone. The boss does not move, the beam's own step does not run and the
    // frame number stays put, so a distance set by a test holds until the test changes it.
    void tick() { vizod_ship_attack_step(ctx, kArmsBoss); }
    MobyRecord& boss() { return moby(kArmsBoss); }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kArmsBoss, at, std::bit_cast<uint32_t>(v)); }
    int32_t i32(uint64_t at) const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kArmsBoss, at)); }
    // Hands out a reference into the pvars vector, so it must not be kept across a new assign of
    // the block. An offset past the end throws instead of writing outside.
    uint8_t& byte(uint64_t at) { return boss().pvars.at(at); }
    size_t count_class(uint16_t c) const {
        size_t k = 0;
        for (const MobyRecord& m : ctx.table.records)
            if (m.class_id == c && m.state != moby_state::kFree) ++k;
        return k;
    }
    // Events pile up over a test, so a shot in one tick is found by comparing the count before and
    // after it. The numbers used here are 2 for a missile, 3 for a mine, 4 for the beam's loop and
    // 5 for a beam's end.
    size_t events_of(int32_t sound) const {
        size_t k = 0;
        for (const MobyEvent& e : ctx.game.moby_events)
            if (e.sound == sound && e.slot == kArmsBoss) ++k;
        return k;
    }
    // Removes the shots and mines made so far (the table holds 48).
    void clear_spawns() {
        for (uint64_t i = 0; i < ctx.table.size(); ++i)
            if (moby(i).class_id == kArmsMissileClass || moby(i).class_id == kVizodShipMineClass) despawn_moby(ctx, i);
    }
};

// ---- Phase 1 ------------------------------------------------------------------------------

TEST(VizodShipAttacks, PhaseOneFiresElevenMissilesSixtyApartThenCruises) {
    ArmsRig r;
    std::vector<int> shots;
    // With the first shot at 30, the eleventh falls at 30 + 10 * 60 = 630 and the twelfth at 630 +
    // 330 = 960. So 1200 ticks are enough to see the second burst open; a longer pause or burst
    // would need a longer loop.
    for (int t = 0; t < 1200; ++t) {
        const size_t before = r.events_of(2);
        r.tick();
        if (r.events_of(2) != before) shots.push_back(t);
        // A launch that finds no free row makes no event, so leftover missiles could hide shots
        // from this count. Clearing after the comparison keeps the timing independent of the
        // table's room.
        r.clear_spawns();
    }
    ASSERT_GE(shots.size(), 12u);
    EXPECT_EQ(shots[0], 30);  // the taunt's 30 first
    for (size_t i = 1; i < 11; ++i) EXPECT_EQ(shots[i] - shots[i - 1], 60) << i;
    EXPECT_EQ(shots[11] - shots[10], 300 + 30);  // cruising 300, then the next burst
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kArmsBoss, vzp::kSaidLines) & 1u, 1u);
}

// ---- The weapon switch ------------------------------------------------------------------

TEST(VizodShipAttacks, TheSwitchDrawsABurstForTheNewWeapon) {
    // Both directions run over 39 seeds because the burst is random: a range slip at either end
    // would rarely show with one seed.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        for (const uint8_t old : {uint8_t{0}, uint8_t{1}}) {
            ArmsRig r;
            r.byte(vzp::kWeapon) = old;
            r.ctx.seed = seed;
            vizod_ship_switch_weapon(r.ctx.table, r.ctx.seed, kArmsBoss);
            // One draw whichever weapon comes next. A second draw on one side would shift all
            // later random results and with them the pinned run.
            EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 1);
            EXPECT_EQ(r.byte(vzp::kWeapon), old ^ 1);
            const uint8_t burst = r.byte(vzp::kBurstLeft);
            // Going from missiles (0) to mines (1) gives a burst of 20 to 50 and a cruising boss;
            // going back gives 4 to 6 missiles and an attacking one. The state is set by the
            // switch itself, so callers need not set it.
            if (old == 0) {
                EXPECT_GE(burst, 20);
                EXPECT_LE(burst, 50);
                EXPECT_EQ(r.boss().state, vzs::kCruise);
            } else {
                EXPECT_GE(burst, 4);
                EXPECT_LE(burst, 6);
                EXPECT_EQ(r.boss().state, vzs::kAttack);
            }
        }
    }
}

TEST(VizodShipAttacks, PhaseFiveLaysMinesOnWhileTheCooldownRuns) {
    ArmsRig r;
    r.boss().scene_state = 5;
    r.boss().state = vzs::kAttack;
    r.byte(vzp::kWeapon) = 1;
    r.byte(vzp::kBurstLeft) = 2;
    r.set_i32(vzp::kBeamTimer, 5000);  // no beam
    std::vector<int> mines;
    for (int t = 0; t < 400; ++t) {
        const size_t before = r.events_of(3);
        r.tick();
        if (r.events_of(3) != before) mines.push_back(t);
        r.clear_spawns();
    }
    // The count is spent after the first, but every mine re-arms the 240
    // cooldown that the 20 between mines never lets run out.
    ASSERT_EQ(mines.size(), 20u);
    // Twenty mines 20 apart span 380 of the 400 ticks, so the laying goes on to the end without a
    // pause. The weapon is still 1 afterwards although the burst count reads 0: a spent count
    // alone does not switch it in this phase.
    for (size_t i = 1; i < mines.size(); ++i) EXPECT_EQ(mines[i] - mines[i - 1], 20);
    EXPECT_EQ(r.byte(vzp::kWeapon), 1);
    EXPECT_EQ(r.byte(vzp::kBurstLeft), 0);
}

TEST(VizodShipAttacks, PhaseTwoSwitchesWhenTheBurstIsSpent) {
    ArmsRig r;
    r.boss().scene_state = 2;
    r.byte(vzp::kWeapon) = 0;
    r.byte(vzp::kBurstLeft) = 2;
    // The timer starts at 0, so the very first tick fires and arms 60.
    r.tick();  // one missile, the count at 1
    EXPECT_EQ(r.events_of(2), 1u);
    EXPECT_EQ(r.i32(vzp::kTimer), 60);
    // A timer set to n acts on the nth tick after, so 60 ticks bring exactly one more decision.
    // That one takes the count from 1 to 0 and switches weapon instead of firing, which is why a
    // count of 2 yields a single missile here.
    for (int t = 0; t < 60; ++t) r.tick();  // the count spent: mines next
    EXPECT_EQ(r.events_of(2), 1u);
    EXPECT_EQ(r.byte(vzp::kWeapon), 1);
    EXPECT_GE(r.byte(vzp::kBurstLeft), 20);
    EXPECT_EQ(r.boss().state, vzs::kCruise);
}

// ---- The beam -----------------------------------------------------------------------------

TEST(VizodShipAttacks, TheBeamStartsOnlyStrictlyBetweenSixtyAndAHundredWithTimersOut) {
    struct Case {
        float distance;
        bool starts;
    };
    for (const Case c : {Case{80, true}, Case{60, false}, Case{100, false}, Case{59, false}, Case{99.5f, true}}) {
        SCOPED_TRACE(c.distance);
        ArmsRig r;
        r.boss().scene_state = 3;
        // The distance lies wholly along x, so 60 and 100 come out exact in floating point and
        // really test the two excluded bounds. 59 and 99.5 check the sides next to them.
        r.ship_at(500 + c.distance, 500, 300);
        r.set_i32(vzp::kTimer, 4);
        for (int t = 0; t < 3; ++t) r.tick();
        EXPECT_EQ(r.events_of(2), 0u);  // timers running: no shot either
        EXPECT_NE(r.boss().state, vzs::kBeam);
        r.tick();  // the timer out
        EXPECT_EQ(r.boss().state == vzs::kBeam, c.starts);
        // The beam takes the place of the shot on the tick the timer runs out. Out of range, the
        // same tick fires a missile instead, so the boss does not lose its turn.
        EXPECT_EQ(r.events_of(2), c.starts ? 0u : 1u);
        if (c.starts) {
            EXPECT_EQ(r.i32(vzp::kBeamTimer), 600);
            // The end point starts at the boss and is later moved out toward the hero by the
            // beam's step. Starting it elsewhere, or with the lock still set from an earlier beam,
            // would catch the ship without a reach.
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, kArmsBoss, vzp::kBeamEnd), r.boss().position);
            EXPECT_EQ(r.byte(vzp::kBeamLocked), 0);
        }
    }
}

TEST(VizodShipAttacks, TheBeamEndsWithItsTimerOnceTheShotCooldownIsOut) {
    ArmsRig r;
    r.boss().scene_state = 5;
    r.boss().state = vzs::kBeam;
    // The beam timer runs out on the first tick, but the cooldown goes 2, 1, 0, so the end has to
    // wait for the second. Both must be out before the state changes.
    r.set_i32(vzp::kBeamTimer, 1);
    r.set_i32(vzp::kShotCooldown, 2);
    r.tick();  // the cooldown still at 1
    EXPECT_EQ(r.boss().state, vzs::kBeam);
    r.tick();
    EXPECT_EQ(r.boss().state, vzs::kAttack);
    // The same field serves twice: 600 ticks as the beam's length while it is on, then 600 again
    // as the wait before another may start. The 120 in the shot timer holds back the next shot as
    // well.
    EXPECT_EQ(r.i32(vzp::kBeamTimer), 600);
    EXPECT_EQ(r.i32(vzp::kTimer), 120);
    EXPECT_EQ(r.events_of(5), 1u);
}

TEST(VizodShipAttacks, ALockedBeamFiresWhenTheTimerIsOut) {
    ArmsRig r;
    r.boss().scene_state = 6;
    r.boss().state = vzs::kBeam;
    r.set_i32(vzp::kBeamTimer, 300);
    // The lock is what allows shots during a beam. The missile arms the shot timer with 60 and the
    // cooldown with 120, and the cooldown also holds back the beam's end.
    r.byte(vzp::kBeamLocked) = 1;
    r.tick();
    EXPECT_EQ(r.events_of(2), 1u);
    EXPECT_EQ(r.i32(vzp::kTimer), 60);
    EXPECT_EQ(r.i32(vzp::kShotCooldown), 120);
    // The timer is forced to 0 again with the lock cleared, so if a second missile came, the timer
    // alone would be deciding. None does.
    r.byte(vzp::kBeamLocked) = 0;
    r.set_i32(vzp::kTimer, 0);
    r.tick();
    EXPECT_EQ(r.events_of(2), 1u);
}

TEST(VizodShipAttacks, PhaseFourWaitsForTheEscort) {
    ArmsRig r;
    r.boss().scene_state = 4;
    r.boss().state = vzs::kAttack;
    // Any escort left keeps phase 4 and turns an attacking boss back to cruising. With the count
    // at 0 the attack step itself moves the phase on to 5, without help from the caller.
    r.byte(vzp::kEscorts) = 2;
    r.tick();
    EXPECT_EQ(r.boss().scene_state, 4);
    EXPECT_EQ(r.boss().state, vzs::kCruise);
    r.byte(vzp::kEscorts) = 0;
    r.tick();
    EXPECT_EQ(r.boss().scene_state, 5);
}

// ---- Missiles and mines ------------------------------------------------------------------

TEST(VizodShipAttacks, TheLaunchersTakeTurnsAndPhaseSixAsksTheSeed) {
    ArmsRig r;
    for (const uint8_t expected : {uint8_t{1}, uint8_t{0}, uint8_t{1}}) {
        vizod_ship_fire_missile(r.ctx, kArmsBoss);
        EXPECT_EQ(r.byte(vzp::kLauncher), expected);
    }
    EXPECT_EQ(r.events_of(2), 3u);
    r.boss().scene_state = 6;
    for (const uint32_t seed : {10u, 11u}) {
        // The launcher is put back to 0 before both shots, so plain alternation would give 1
        // twice. Seed 11 leaving 0 is what shows that the seed's parity decides in phase 6.
        r.byte(vzp::kLauncher) = 0;
        r.ctx.seed = seed;
        vizod_ship_fire_missile(r.ctx, kArmsBoss);
        EXPECT_EQ(r.byte(vzp::kLauncher), seed % 2 == 0 ? 1 : 0) << seed;
    }
}

TEST(VizodShipAttacks, NoMissileNoEvent) {
    ArmsRig r;
    // Marks the free rows as taken so that a spawn must fail. The sound event has to follow a
    // successful spawn; otherwise a missile or mine would be heard that does not exist.
    for (uint64_t i = 0; i < r.ctx.table.size(); ++i)
        if (r.moby(i).state == moby_state::kFree) r.moby(i).state = 1;
    vizod_ship_fire_missile(r.ctx, kArmsBoss);
    EXPECT_EQ(r.events_of(2), 0u);
    vizod_ship_drop_mine(r.ctx, kArmsBoss);
    EXPECT_EQ(r.events_of(3), 0u);
}

TEST(VizodShipAttacks, TheAimPointLeadsTheShipAlongItsCourse) {
    ArmsRig r;
    // The aim needs a ship block of at least the bytes it reads: 316 is refused, 320 is enough. No
    // point means no lead, and the caller must have another way to throw.
    r.moby(test::kShipRow).pvars.assign(316, 0);
    EXPECT_FALSE(vizod_ship_aim_point(r.ctx, 0.5f, arms_point(0, 0, 0)).has_value());  // a short block
    r.moby(test::kShipRow).pvars.assign(320, 0);
    pvar_write_f32(r.ctx.table, test::kShipRow, 100, Ps2Float::from_host(0.5f));
    r.moby(test::kShipRow).rotation.z = Ps2Float::from_host(1.5707964f);
    // 200 from the ship: met after 200 / (0.5 + 0.5) ticks, 100 along +y.
    const std::optional<Ps2Vec> p = vizod_ship_aim_point(r.ctx, 0.5f, arms_point(500, 500, 300));
    ASSERT_TRUE(p.has_value());
    // The ship's heading is a rounded quarter turn, whose cosine is not quite 0, so over 100 units
    // x drifts by a tiny amount. Hence a tolerance here, but an exact check on w, which is set to
    // 1.
    EXPECT_NEAR(p->x.to_host(), 700.0f, 1e-3f);
    EXPECT_NEAR(p->y.to_host(), 600.0f, 1e-3f);
    EXPECT_NEAR(p->z.to_host(), 300.0f, 1e-3f);
    EXPECT_EQ(p->w.to_host(), 1.0f);
}

TEST(VizodShipAttacks, AMineIsLinkedArmedAndCarriedByTheBoss) {
    for (const bool aimed : {false, true}) {
        SCOPED_TRACE(aimed);
        ArmsRig r;
        r.moby(test::kShipRow).class_id = kVizodShipPlayerShipClass;
        // The block size alone picks the branch; the class is the player's ship in both. The fresh
        // block is all zero, so the ship's speed is 0 and the aim point is the ship itself,
        // straight along +x.
        if (aimed) r.moby(test::kShipRow).pvars.assign(320, 0);
        pvar_write_vec4(r.ctx.table, kArmsBoss, vzp::kVelocity, arms_point(1, 0, 0));
        const uint32_t seed = r.ctx.seed;
        vizod_ship_drop_mine(r.ctx, kArmsBoss);
        // Three draws whether the mine is aimed or thrown at random, so the presence of a ship
        // block does not shift the random sequence.
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 3);
        // The table's size stands for not found, and the assertion below stops the test before
        // that value is used as a row.
        uint64_t row = r.ctx.table.size();
        for (uint64_t i = 0; i < r.ctx.table.size(); ++i)
            if (r.moby(i).class_id == kVizodShipMineClass && r.moby(i).state != moby_state::kFree) row = i;
        ASSERT_LT(row, r.ctx.table.size());
        const MobyRecord& m = r.moby(row);
        EXPECT_EQ(m.position, r.boss().position);
        EXPECT_EQ(std::bit_cast<int32_t>(pvar_read_u32(r.ctx.table, row, 116)), int32_t(kArmsBoss + 1));
        EXPECT_EQ(pvar_read_word(r.ctx.table, row, 32).to_host(), 20.0f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, row, 36), 20);
        EXPECT_EQ(m.pvars.at(41), 1);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, row, 112), 360u);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        const Ps2Vec v = pvar_read_vec4(r.ctx.table, row, 96);
        // The boss's own velocity of 1 along x is added to the mine's, so it is taken off before
        // measuring the throw. An aimed mine can then have dx as low as 1/3 - 0.5, about -0.17,
        // and a length of at most about 0.83.
        const float dx = v.x.to_host() - 1.0f, dy = v.y.to_host(), dz = v.z.to_host();
        const float own = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Thrown at random up to 0.5, or aimed at 1/3 toward the ship (+x)
        // with at most 0.5 of jitter.
        if (aimed) {
            EXPECT_GT(dx, 0.33333334f - 0.5f);
            EXPECT_LT(own, 0.33333334f + 0.5f + 1e-5f);
        } else {
            EXPECT_LT(own, 0.5f + 1e-5f);
        }
        EXPECT_EQ(r.events_of(3), 1u);
    }
}

// ---- Headless -------------------------------------------------------------------------------

// The scheduler through phases 1, 2, 3 (700 ticks), 4 (its escort falling
// after 50), 5, 6 and 7, the ship circling the boss between 50 and 130
// away; the shots and mines removed after 120 ticks.
struct ArmsRun {
    ArmsRig rig;
    std::vector<std::pair<uint64_t, uint64_t>> made;  // (row, tick)
    // The seed is fixed because the goldens depend on it, along with the phase times, the ship's
    // path and the tick length of the run. Changing one of these means pinning new digests.
    ArmsRun() { rig.ctx.seed = 388; }
    void tick(uint64_t t) {
        rig.ctx.frame = t;
        // (tick, phase): phase 3 long enough for a whole beam.
        static constexpr std::pair<uint64_t, uint8_t> kArmsPhases[] = {{0, 1},    {300, 2},  {600, 3},
                                                                       {1300, 4}, {1800, 6}, {2200, 7}};
        // Phases are forced at their tick, before the attack step sees them. The list has no entry
        // for 5, because the step moves there by itself once the escort count set below falls to
        // 0.
        for (const auto& [at, phase] : kArmsPhases)
            if (t == at) rig.boss().scene_state = phase;
        if (t == 1300) rig.byte(vzp::kEscorts) = 3;
        if (t == 1350) rig.byte(vzp::kEscorts) = 0;
        // The slow swing carries the ship through the beam's range of 60 to 100 and out of it on
        // both sides. At tick 600, when phase 3 opens, d is 90 + 40 * sin(3), about 95.6, so a
        // beam can start early in that phase.
        const float a = 0.013f * float(t), d = 90.0f + 40.0f * std::sin(0.005f * float(t));
        rig.ship_at(500 + d * std::cos(a), 500 + d * std::sin(a), 300);
        rig.tick();
        // The scan comes after the attack step so that a new shot is noted with the tick it was
        // made in. A fresh spawn has state 0; setting 1 keeps it from being listed again next
        // tick.
        for (uint64_t i = 0; i < rig.ctx.table.size(); ++i) {
            const MobyRecord& m = rig.moby(i);
            if ((m.class_id == kArmsMissileClass || m.class_id == kVizodShipMineClass) && m.state == 0) {
                rig.moby(i).state = 1;  // seen
                made.emplace_back(i, t);
            }
        }
        // Erasing returns the next entry, so the iterator advances only when nothing was erased.
        // At one mine per 20 ticks, a life of 120 leaves about 6 standing, which keeps rows free
        // for new spawns.
        for (auto it = made.begin(); it != made.end();) {
            if (t - it->second >= 120) {
                despawn_moby(rig.ctx, it->first);
                it = made.erase(it);
            } else {
                ++it;
            }
        }
    }
};

void arms_digest(Digest& d, const std::unique_ptr<ArmsRun>& r) {
    const ServicesContext& ctx = r->rig.ctx;
    const MobyRecord& b = ctx.table[kArmsBoss];
    // The fields and their order are part of the goldens: adding, dropping or swapping one changes
    // the digests even if the ship behaves the same. Of the events only their number goes in, not
    // their content.
    d.add(ctx.seed, b.state, b.scene_state, b.pvars, ctx.game.moby_events.size(), ctx.game.dialogue,
          ctx.game.controlled);
    for (const MobyRecord& m : ctx.table.records) d.add(m.class_id, m.state, m.position, m.pvars);
}

const test::GoldenDigests kArmsGoldens[] = {
    {"VizodShipAttacks", 2400, 0x30fc42931f384c8f,
     {0x1979080d0cf13c9e, 0x184ae0889cf25a0d, 0xcabf397947dd2885, 0xc8eb3c4d975ae962, 0xb40562b0e7f9a7b0,
      0x3f5562414f84da56, 0xe192c45a5019330d, 0x4a9d49624df7fd32, 0xdd59122290a2bf50, 0x6f1cc11696cf4e94,
      0x4f3c4b6be3d935bc, 0x539463af80417c62, 0xdf44c755f7216be4, 0x0fc295056caf5114, 0xa9259c84d44398be,
      0x551495f4411f30c2, 0x10900fd3d4097261, 0x6254d7e117bad500, 0x09661c5705865a6e, 0x2dc35e9f5aadbaf9,
      0xce165630ef298d2d, 0xcebbf5318bc4d0b7, 0xdb079e520c221c8d, 0xe84b25e68ef6c567, 0x9fc72565947badd6,
      0x274548a43856f362, 0xf698e7a4889901b5, 0x4d062d8c371a9964, 0x76e149f93c42be11, 0x6b19c6c5d7b53e0a,
      0x71aee779f68f2109, 0x420cbf228b61a367, 0x5b48976138c23427, 0x5211570ae4f2100f, 0x8fca6b34e404301a,
      0x07c2be2c45245440, 0x67a152675f0a8bf9, 0x9980a97315088121, 0x5aa6a66ef9e5f2e4, 0xb4a4a9591eacbc27,
      0x5071f8d2ef179e1a}},
};

TEST(VizodShipAttacksHeadless, ThroughThePhasesRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ArmsRun>(); };
    const auto tick = [](std::unique_ptr<ArmsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, arms_digest, 2400);
    // A second run from a fresh rig must give the same digests. This is checked apart from the
    // goldens, so state leaking between runs can be told from a change in behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, arms_digest, 2400)));
    EXPECT_TRUE(test::matches_golden(kArmsGoldens, "VizodShipAttacks", digests));
    auto r = build();
    // The headless runner hands back digests, not the rig, so the run is repeated here to count
    // events. The counts guard against pinning a run in which a weapon stayed silent.
    for (uint64_t t = 0; t < 2400; ++t) tick(r, t);
    EXPECT_GT(r->rig.events_of(2), 8u);   // missiles
    EXPECT_GT(r->rig.events_of(3), 20u);  // mines
    EXPECT_GT(r->rig.events_of(5), 0u);   // a beam ended
}

// ---- The linked mobys -----------------------------------------------------------------------

TEST(VizodShipLinked, APieceIsSizedLikeTheBossAndHeldAtItsJoint) {
    ArmsRig r;
    MobySpawnTemplate boss, piece;
    boss.scale = Ps2Float::from_host(2.0f);
    piece.scale = Ps2Float::from_host(3.0f);
    r.level.level.classes->templates[kVizodShipClass] = boss;
    r.level.level.classes->templates[uint16_t{395}] = piece;
    r.boss().scale = Ps2Float::from_host(8.0f);
    r.boss().rotation = arms_point(0.1f, 0.2f, 0.3f);
    const int32_t link = vizod_ship_spawn_piece(r.ctx, kArmsBoss, 7, 395);
    ASSERT_GT(link, 0);
    const uint64_t p = uint64_t(link - 1);
    const MobyRecord& m = r.moby(p);
    // The piece's template scale is multiplied by how far the boss has grown from its own
    // template: 3 * (8 / 2) = 12. Equal scales in the setup would hide a swapped ratio.
    EXPECT_EQ(m.scale.to_host(), 12.0f);
    EXPECT_EQ(m.position, r.boss().position);
    EXPECT_EQ(m.rotation, r.boss().rotation);
    EXPECT_EQ(std::bit_cast<int32_t>(pvar_read_u32(r.ctx.table, p, 68)), 7);
    EXPECT_EQ(std::bit_cast<int32_t>(pvar_read_u32(r.ctx.table, p, 60)), int32_t(kArmsBoss + 1));
    EXPECT_EQ(pvar_read_u32(r.ctx.table, p, 64), 600u);
    EXPECT_EQ(m.spawn_mark, 255);
    // Without class data: no size rather than no number.
    ArmsRig bare;
    const int32_t other = vizod_ship_spawn_piece(bare.ctx, kArmsBoss, 0, 396);
    ASSERT_GT(other, 0);
    EXPECT_EQ(bare.moby(uint64_t(other - 1)).scale.to_host(), 0.0f);
}

TEST(VizodShipLinked, ABrokenPieceFliesOffSpinningAndLetGo) {
    ArmsRig r;
    const int32_t link = vizod_ship_spawn_piece(r.ctx, kArmsBoss, 2, 399);
    ASSERT_GT(link, 0);
    // The piece sits at joint 2 but in slot 3, four bytes per slot. The different numbers show
    // that detaching goes by slot, so the call with 2 finds an empty link and must touch neither
    // the piece nor the seed.
    r.set_i32(vzp::kPieces + 4 * 3, link);
    pvar_write_vec4(r.ctx.table, kArmsBoss, vzp::kVelocity, arms_point(2, 0, 0, 1));
    const uint64_t p = uint64_t(link - 1);
    const uint32_t seed = r.ctx.seed;
    vizod_ship_detach_piece(r.ctx, kArmsBoss, 2);  // another slot: nothing
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.moby(p).state, 0);
    vizod_ship_detach_piece(r.ctx, kArmsBoss, 3);
    EXPECT_EQ(r.i32(vzp::kPieces + 12), 0);
    const MobyRecord& m = r.moby(p);
    EXPECT_EQ(m.state, 3);
    EXPECT_EQ(m.damage_slot, 255);
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{64, 64, 64, 0}));
    const Ps2Vec v = pvar_read_vec4(r.ctx.table, p, 16);
    // The piece keeps 0.95 of the boss's velocity: 2 gives 1.9, give or take 0.5 of random kick,
    // while w gets 1 * 0.95 with no kick. The same call already moves the piece by one tick of
    // that velocity.
    EXPECT_NEAR(v.x.to_host(), 1.9f, 0.5f);
    EXPECT_EQ(v.w.to_host(), 0.95f);
    EXPECT_NEAR(m.position.x.to_host(), 500.0f + v.x.to_host(), 1e-3f);
    // The limits are angles in radians: a third of a degree here and three degrees for the other
    // one.
    EXPECT_LE(std::abs(pvar_read_word(r.ctx.table, p, 48).to_host()), 0.0058177644f);
    EXPECT_LE(std::abs(pvar_read_word(r.ctx.table, p, 56).to_host()), 0.052359883f);
    EXPECT_GE(test::steps_between(seed, r.ctx.seed), 6);
}

TEST(VizodShipLinked, TheShieldStandsInPhaseFourAndFadesAfter) {
    ArmsRig r;
    r.boss().scene_state = 4;
    r.set_i32(vzp::kShieldVoice, 5);
    vizod_ship_shield_step(r.ctx, kArmsBoss);
    const int32_t link = r.i32(vzp::kShield);
    ASSERT_GT(link, 0);
    const uint64_t s = uint64_t(link - 1);
    EXPECT_EQ(r.moby(s).class_id, kVizodShipShieldClass);
    EXPECT_EQ(r.moby(s).spawn_mark, 1023);
    EXPECT_EQ(r.moby(s).flags & 0x200, 0x200);
    // A shield caught while fading is set back to state 1 in its own row, with the link unchanged.
    // Spawning a second one would leave the first without a link.
    r.moby(s).state = 4;  // fading: raised again
    vizod_ship_shield_step(r.ctx, kArmsBoss);
    EXPECT_EQ(r.moby(s).state, 1);
    EXPECT_EQ(r.i32(vzp::kShield), link);
    r.boss().scene_state = 5;
    vizod_ship_shield_step(r.ctx, kArmsBoss);
    EXPECT_EQ(r.moby(s).state, 3);
    // The voice was planted as 5 so that its release shows. The link, by contrast, stays while the
    // shield fades and is dropped once the moby's state says it is gone; dropping it sooner would
    // leave the fading shield out of reach.
    EXPECT_EQ(r.i32(vzp::kShieldVoice), -1);
    r.moby(s).state = 254;
    vizod_ship_shield_step(r.ctx, kArmsBoss);
    EXPECT_EQ(r.i32(vzp::kShield), 0);
}

TEST(VizodShipLinked, TheWeakPointFollowsThePhaseAndLeavesForTheBeam) {
    struct Case {
        uint8_t phase, state;
        bool present;
    };
    const Case cases[] = {{0, vzs::kCruise, false}, {1, vzs::kCruise, true}, {3, vzs::kAttack, true},
                          {4, vzs::kCruise, false}, {5, vzs::kBeam, false},  {11, vzs::kCruise, true},
                          {12, vzs::kCruise, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase) * 10 + c.state);
        ArmsRig r;
        // The weak point is made in phase 1 first, so the absent cases test its removal and the
        // present ones test that it is kept. Starting directly in the case's phase would test
        // neither.
        r.boss().scene_state = 1;
        vizod_ship_place_linked(r.ctx, kArmsBoss);  // spawned in phase 1
        const int32_t first = r.i32(vzp::kWeakPoint);
        ASSERT_GT(first, 0);
        EXPECT_EQ(r.moby(uint64_t(first - 1)).class_id, kVizodShipWeakPointClass);
        r.boss().scene_state = c.phase;
        r.boss().state = c.state;
        vizod_ship_place_linked(r.ctx, kArmsBoss);
        EXPECT_EQ(r.i32(vzp::kWeakPoint) != 0, c.present);
        if (c.present) {
            EXPECT_EQ(r.i32(vzp::kWeakPoint), first);  // kept, not spawned again
        } else {
            EXPECT_GE(r.moby(uint64_t(first - 1)).state, 253);
        }
    }
}

TEST(VizodShipLinked, PiecesAreHeldInsideTheArenaTheShieldIsNot) {
    ArmsRig r;
    const int32_t piece = vizod_ship_spawn_piece(r.ctx, kArmsBoss, 0, 395);
    r.set_i32(vzp::kPieces, piece);
    r.boss().scene_state = 4;
    vizod_ship_shield_step(r.ctx, kArmsBoss);
    // The boss is moved after the piece and shield exist, so their places must come from the
    // placing step. The piece is clamped from x 1010 to 1001 and from y 10 to 22, with z and w
    // passed through; the shield takes the boss's position as it is.
    r.boss().position = arms_point(1010, 10, 300, 2);
    r.boss().matrix[5] = Ps2Float::from_host(0.5f);
    r.boss().matrix[12] = Ps2Float::from_host(7.0f);  // past the three rows: not copied
    vizod_ship_place_linked(r.ctx, kArmsBoss);
    EXPECT_EQ(r.moby(uint64_t(piece - 1)).position, arms_point(1001, 22, 300, 2));
    EXPECT_EQ(r.moby(uint64_t(piece - 1)).matrix[5].to_host(), 0.5f);
    EXPECT_NE(r.moby(uint64_t(piece - 1)).matrix[12].to_host(), 7.0f);
    EXPECT_EQ(r.moby(uint64_t(r.i32(vzp::kShield) - 1)).position, arms_point(1010, 10, 300, 2));
}

// ---- The tractor beam --------------------------------------------------------------------

// Beaming in phase 3 with the hero 40 ahead of the boss (+x), the boss
// facing him and shown, its end point at the emitter.
struct ArmsBeamRig : ArmsRig {
    test::RecordingVizodShipFight fight;
    // The base constructor has already set phase 1, cruising and the ship 200 away, so these lines
    // override it. The boss's heading is left alone, and the hero is put straight along +x, within
    // range.
    ArmsBeamRig() {
        boss().scene_state = 3;
        boss().state = vzs::kBeam;
        boss().always_active = 1;
        set_i32(vzp::kBeamTimer, 600);
        pvar_write_vec4(ctx.table, kArmsBoss, vzp::kBeamEnd, boss().position);
        moby(test::kShipRow).class_id = kVizodShipPlayerShipClass;
        ship_at(540, 500, 300);
    }
    // The beam step runs without the attack step, so nothing counts the timers down between calls.
    // A changed timer is therefore the beam's own doing.
    void beam() { vizod_ship_beam(ctx, kArmsBoss, fight); }
    Ps2Vec end() const { return pvar_read_vec4(ctx.table, kArmsBoss, vzp::kBeamEnd); }
};

TEST(VizodShipBeam, TheEndPointReachesForTheHeroAndCatchesHim) {
    ArmsBeamRig r;
    r.beam();
    // One tick moves the end point about 0.667 of the 40 units to the hero, so catching takes many
    // ticks. Until then the ship is not held and the boss keeps its speed of 0.5.
    EXPECT_NEAR(r.end().x.to_host(), 500.6666667f, 1e-4f);
    EXPECT_EQ(r.byte(vzp::kBeamLocked), 0);
    EXPECT_EQ(r.moby(test::kShipRow).scene_state, 0);
    EXPECT_NEAR(pvar_read_word(r.ctx.table, kArmsBoss, vzp::kSpeed).to_host(), 0.5f, 1e-6f);
    // Half a unit short of the hero is near enough to catch him, so the end point need not land on
    // him exactly. The catch arms the shot timer with 120, which delays the locked beam's first
    // missile.
    pvar_write_vec4(r.ctx.table, kArmsBoss, vzp::kBeamEnd, arms_point(539.5f, 500, 300));
    r.game().dialogue = DialogueLines{};
    r.beam();
    EXPECT_EQ(r.byte(vzp::kBeamLocked), 1);
    EXPECT_EQ(r.i32(vzp::kTimer), 120);
}

TEST(VizodShipBeam, ALockedBeamHoldsTheShipThirtyOutMovingAQuarterATick) {
    ArmsBeamRig r;
    r.byte(vzp::kBeamLocked) = 1;
    pvar_write_vec4(r.ctx.table, kArmsBoss, vzp::kBeamEnd, arms_point(540, 500, 300));
    r.set_i32(vzp::kTimer, 50);  // no missile this tick
    r.beam();
    // From 40 toward the hold point 30 out: a quarter.
    EXPECT_NEAR(r.end().x.to_host(), 539.75f, 1e-4f);
    // The ship is put on the beam's end point exactly, so the two cannot drift apart while the
    // lock holds. Holding also slows the boss, from 0.5 to 0.4 in this tick.
    EXPECT_EQ(r.moby(test::kShipRow).position, r.end());
    EXPECT_EQ(r.moby(test::kShipRow).scene_state, 1);
    EXPECT_NEAR(pvar_read_word(r.ctx.table, kArmsBoss, vzp::kSpeed).to_host(), 0.4f, 1e-6f);
}

TEST(VizodShipBeam, TheDragPullsAnAngleOnlyPastTwentyTwoDegrees) {
    // The first angle is the one returned, drawn toward the second. A gap of 0.3 is under the 22
    // degrees (0.38397244) and changes nothing, and a gap of just that size does not either.
    EXPECT_EQ(vizod_ship_drag_angle(0.5f, 0.8f), 0.5f);
    EXPECT_EQ(vizod_ship_drag_angle(0.5f, 0.5f + 0.38397244f), 0.5f);
    // Past it by the difference times its excess in tenths of a radian...
    const float step = 0.45f * ((0.45f - 0.38397244f) / 0.17453292f);
    // Here the gap is 0.45, its excess 0.0660, and the divisor is ten degrees in radians: 0.45 *
    // 0.0660 / 0.1745 is about 0.170, so 0.2 becomes about 0.370. The negative gap below mirrors
    // the sign.
    EXPECT_NEAR(vizod_ship_drag_angle(0.2f, 0.65f), 0.2f + step, 1e-5f);
    EXPECT_NEAR(vizod_ship_drag_angle(0.0f, -0.45f), -step, 1e-5f);
    // ...taken round the circle: a step past pi comes out the other way.
    EXPECT_NEAR(vizod_ship_drag_angle(0.0f, 1.0f), (0.61602756f / 0.17453292f) - 2.0f * 3.1415927f, 1e-4f);
}

TEST(VizodShipBeam, BlockersEndTheBeam) {
    struct Case {
        const char* name;
        float hero_x;
        uint8_t shown;
        bool ends;
    };
    const Case cases[] = {
        {"near and shown", 540, 1, false},
        {"the hero past 100 from the beam's start", 620, 1, true},
        {"out of view and not shown", 540, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArmsBeamRig r;
        r.ship_at(c.hero_x, 500, 300);
        r.boss().always_active = c.shown;
        r.beam();
        // Ending a beam means setting its timer to 0; the state is left for the attack step, which
        // sees the timer out and does the change. The hero at 620 is 120 from the boss, past the
        // limit of 100.
        EXPECT_EQ(r.i32(vzp::kBeamTimer) == 0, c.ends);
    }
}

TEST(VizodShipBeam, TheDrawIsQueuedOnlyWhileTheBossFacesTheHero) {
    // The hero at (+20, +40): the bearing atan2(40, 20).
    for (const float heading : {2.0f, 1.1f, -0.5f, 3.0f}) {
        SCOPED_TRACE(heading);
        ArmsBeamRig r;
        r.ship_at(520, 540, 300);
        r.boss().rotation.z = Ps2Float::from_host(heading);
        r.ctx.frame = 47;
        r.beam();
        // The beam's turn may move the heading a little this tick.
        const float now = r.boss().rotation.z.to_host();
        // The limit is 60 degrees to either side. Headings 2.0 and 1.1 are 0.89 and 0.01 off and
        // queue a draw; -0.5 and 3.0 are 1.6 and 1.9 off and do not. These gaps stay below pi, so
        // the plain difference needs no wrapping.
        const bool faces = std::abs(now - 1.1071487f) < 1.0471976f;
        const auto& calls = r.game().deferred.calls;
        ASSERT_EQ(calls.size(), faces ? 1u : 0u);
        if (faces) {
            EXPECT_EQ(calls[0].value, 575);
            EXPECT_EQ(calls[0].kind, 9);
            // The deferred call carries the plain row, not the row + 1 used in links.
            EXPECT_EQ(calls[0].argument, kArmsBoss);
            EXPECT_EQ(r.i32(352), 7);
        }
    }
}

TEST(VizodShipBeam, ALockedBossTurnsTowardTheHero) {
    // Heading +y; the hero behind-left (-40, +10) or ahead-right (+40, +10).
    for (const float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side);
        ArmsBeamRig r;
        r.byte(vzp::kBeamLocked) = 1;
        r.boss().rotation.z = Ps2Float::from_host(1.5707964f);
        r.ship_at(500 + 40 * side, 510, 300);
        r.set_i32(vzp::kTimer, 50);
        r.beam();
        // From a heading of 90 degrees, the hero on the left bears about 166 and needs a positive
        // rate; on the right he bears about 14 and needs a negative one. Multiplying by side makes
        // both cases negative.
        EXPECT_LT(pvar_read_word(r.ctx.table, kArmsBoss, vzp::kYawRate).to_host() * side, 0.0f);
    }
}

TEST(VizodShipBeam, TheLoopSoundIsAskedForOnce) {
    ArmsBeamRig r;
    r.beam();
    EXPECT_EQ(r.events_of(4), 1u);
    // A voice other than -1 marks the loop as already playing, so the second beam tick must not
    // ask again. Asking each tick would stack up a new sound event for as long as the beam lasts.
    r.set_i32(vzp::kBeamVoice, 3);
    r.ctx.sound = nullptr;
    r.beam();
    EXPECT_EQ(r.events_of(4), 1u);
}

}  // namespace
}  // namespace qz::game
