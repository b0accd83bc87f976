// The rerer manned turret: set-up (active or dormant by its group), the wait
// (lowering and turning toward the near hero, rising back), mounting after
// more than 15 grounded ticks, the aim rates against a plain model, the pitch
// stops, the fire cadence from two barrels, hits at most every 4 ticks, the
// two endings, the lock-on scan, the HUD items, the tint for every countdown,
// and a headless 1,200-tick fight under a pad script, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/turret.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/tint_unit.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret_shell.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rerer_turret_post.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rtp = rerer_turret_pvar;
namespace rts = rerer_turret_state;
namespace rtw = rerer_turret_word;

using test::kTurretGroup;
using test::kTurretRow;
using test::kTurretX;
using test::kTurretY;
using test::kTurretZ;
using test::kGuardedRow;
using test::kTargetRow;
using MannedPostRig = test::RererTurretPost;

// Mounts through the rig and reports if that did not work, so that a later mismatch is not
// mistaken for a fault in the manned behaviour.
void mount_checked(MannedPostRig& r) {
    r.mount();
    EXPECT_EQ(r.turret().state, rts::kManned) << "mounted";
}

// The turret's rate rule written out: the slow step while speeding up away
// from rest, the quick one while braking or turning back; a target within
// the step is taken.
float manned_model_rate(float r, float target, float speeding, float braking) {
    // A rate of 0 counts as rest on both sides, so starting either way takes the slow step. From
    // 0.005 toward -0.01 neither test holds: that is turning back, and it takes the quick step
    // until the rate has reached 0 or passed it.
    const bool away_from_rest = r >= 0.0f ? target > r : false;
    const bool away_below = r <= 0.0f ? target < r : false;
    const float step = away_from_rest || away_below ? speeding : braking;
    const float diff = target - r;
    // Taking the target itself within one step keeps the rate from swinging around it.
    if (std::fabs(diff) <= step) return target;
    if (diff > 0.0f) return r + step;
    return r - step;
}
// Folds an angle into -pi up to but not including pi, for input at most one turn outside. Pi is
// taken off in two subtractions so the rounding agrees with the turret's. Pi itself becomes -pi,
// and a NaN stays a NaN.
float manned_model_wrap(float a) {
    const float pi = 3.1415927f;
    if (a >= pi || std::isnan(a)) return (a - pi) - pi;
    if (a < -pi) return (a + pi) + pi;
    return a;
}

// ---- Set-up and wait -----------------------------------------------------------

TEST(RererTurretSetUp, StartsWaitingWithItsFirstValuesOrDormantWhenItsGroupIsDone) {
    struct Case {
        const char* what;
        bool request_queued;
        uint8_t group_state;
        uint8_t state;
    };
    const Case cases[] = {
        {"a fresh group: waiting", false, 0, rts::kWaiting},
        {"a kind-2 request for its group: dormant", true, 0, rts::kDormant},
        {"the group provider's 255: dormant", false, 255, rts::kDormant},
    };
    for (const Case& c : cases) {
        MannedPostRig r;
        test::RecordingLevelGroups groups;
        groups.state = c.group_state;
        r.groups = &groups;
        // Both words start at a value other than 0, so the zeros checked below must have been
        // written by the set-up, for a dormant turret too.
        r.level.game.console_globals[rtw::kManned] = 7;
        r.level.game.console_globals[rtw::kDestroyed] = 7;
        if (c.request_queued) {
            ServicesContext ctx = r.ctx();
            // The request has to be queued before the first tick, because that is when the turret
            // decides between waiting and dormant.
            level_request_2(ctx, kTurretGroup);
        }
        r.tick();
        EXPECT_EQ(r.turret().state, c.state) << c.what;
        EXPECT_EQ(r.level.game.console_globals[rtw::kManned], 0u) << c.what;
        EXPECT_EQ(r.level.game.console_globals[rtw::kDestroyed], 0u) << c.what;
        // The values below are checked for a waiting turret alone; a dormant one is not expected
        // to have them.
        if (c.state != rts::kWaiting) continue;
        EXPECT_EQ(r.i32(rtp::kUnused132), 200);
        EXPECT_EQ(r.u16(rtp::kFireCooldown), 30);
        EXPECT_EQ(r.i32(rtp::kUnused152), -1);
        EXPECT_EQ(r.f32(rtp::kRestHeight), kTurretZ);
        // The bit pattern is pi as a float, so the starting heading is compared exactly.
        EXPECT_EQ(r.turret().rotation.z.bits, 0x40490FDBu);
        EXPECT_NE(r.turret().pvars[1], 0) << "the barrel manipulator is installed";
    }
}

TEST(RererTurretWait, LowersAndTurnsTowardTheNearHeroAndRisesBackWhenHeIsFar) {
    struct Case {
        const char* what;
        float hx;
        bool stood_on;
        float start_z;
        bool near;
    };
    // The hero also stands 0.5 aside in y, so the first two distances are really about 6.92 and
    // 7.02, one on either side of 7.
    const Case cases[] = {
        {"6.9 away: near", kTurretX + 6.9f, false, kTurretZ, true},
        {"7.0 away: far, at rest", kTurretX + 7.0f, false, kTurretZ, false},
        {"far and low: rises by a sixtieth", kTurretX + 20.0f, false, kTurretZ - 0.5f, false},
        {"far and a hair below rest: a sixtieth up, past rest", kTurretX + 20.0f, false, kTurretZ - 0.001f, false},
        {"standing on it far away: near", kTurretX + 50.0f, true, kTurretZ, true},
    };
    for (const Case& c : cases) {
        MannedPostRig r;
        // The first tick is spent on the set-up, which stores the rest height. The height and turn
        // rate under test are therefore written after it.
        r.tick();
        r.put_hero(c.hx, kTurretY + 0.5f, kTurretZ);
        if (c.stood_on) {
            r.level.hero.ground_hit_kind = 1;
            r.level.hero.ground_hit_moby = kTurretRow;
        }
        r.turret().position.z = f(c.start_z);
        // A turn rate other than 0 shows that a turret with no hero near leaves both the rate and
        // the heading alone.
        r.set_f32(rtp::kTurnRate, 0.02f);
        const float heading = r.turret().rotation.z.to_host();
        r.tick();
        float z = c.start_z, turn = 0.02f, h = heading;
        if (c.near) {
            // Each tick covers 11 percent of what is left to a point 1.2 below rest. From rest the
            // first step is 0.132 down.
            z = c.start_z + ((kTurretZ - 1.2f) - c.start_z) * 0.11f;
            const float a = host::atan2_f32(0.5f, c.hx - kTurretX);
            // The difference to the hero's direction is folded before the quarter turn is added
            // and once more after it, since the sum can leave the range again.
            const float aim = manned_model_wrap(manned_model_wrap(a - heading) + 1.5707964f);
            // One percent of the remaining angle is added to the old rate and the sum is damped by
            // a tenth, so the turret swings round gradually.
            turn = manned_model_wrap(aim * 0.01f + 0.02f) * 0.9f;
            h = manned_model_wrap(heading + turn);
        } else if (c.start_z < kTurretZ) {
            // The rise is not cut at the rest height: from 0.001 below, the turret ends about
            // 0.0157 above it. The branch below models a turret at or above rest, which is set to
            // the rest height.
            z = c.start_z + 0.016666668f;
        } else {
            z = kTurretZ;
        }
        EXPECT_EQ(r.turret().position.z.to_host(), z) << c.what;
        EXPECT_EQ(r.f32(rtp::kTurnRate), turn) << c.what;
        EXPECT_EQ(r.turret().rotation.z.to_host(), h) << c.what;
        EXPECT_EQ(r.turret().state, rts::kWaiting) << c.what;
    }
}

TEST(RererTurretMount, TakesTheHeroBesideItAfterMoreThan15GroundedTicks) {
    struct Case {
        const char* what;
        float record_dx, moby_dx;
        int32_t grounded;
        uint32_t rides_before;
        bool mounts;
    };
    // Both limits are strict: the distance must be under 1.3 and the grounded count over 15. The
    // last two cases put the hero's record and his moby in different places to show that the
    // moby's position decides.
    const Case cases[] = {
        {"1.29 away, 16 grounded ticks", 1.29f, 1.29f, 16, 0, true},
        {"1.29 away, 15 grounded ticks", 1.29f, 1.29f, 15, 0, false},
        {"1.3 away", 1.3f, 1.3f, 16, 0, false},
        {"the hero moby beside it counts, not the record", 5.0f, 0.5f, 40, 5, true},
        {"the record beside it, the moby away", 0.5f, 5.0f, 40, 0, false},
    };
    for (const Case& c : cases) {
        MannedPostRig r;
        r.tick();
        if (c.rides_before != 0) r.level.game.console_globals[rtw::kRides] = c.rides_before;
        r.level.hero.position = {f(kTurretX + c.record_dx), f(kTurretY), f(kTurretZ), f(1.0f)};
        r.t(0).position = {f(kTurretX + c.moby_dx), f(kTurretY), f(kTurretZ), f(1.0f)};
        r.level.hero.grounded_frames = c.grounded;
        // A damage slot left over from the wait. Mounting has to reset it to 255, or the ride
        // would begin with an old hit.
        r.turret().damage_slot = 3;
        r.tick();
        ASSERT_EQ(r.turret().state, c.mounts ? rts::kManned : rts::kWaiting) << c.what;
        if (!c.mounts) continue;
        EXPECT_EQ(r.f32(rtp::kHealth), 200.0f) << c.what;
        EXPECT_EQ(r.turret().damage_slot, 255) << c.what;
        // The ride count goes up by one from whatever it was, so 5 becomes 6.
        EXPECT_EQ(r.level.game.console_globals[rtw::kRides], c.rides_before + 1) << c.what;
        EXPECT_EQ(r.level.view_position.x, r.turret().position.x) << c.what;
        EXPECT_EQ(r.level.view_position.w.to_host(), 1.0f) << c.what;
        // Mounting asks for exactly one hero override, which puts him into state 50.
        const std::vector<HeroOverride> o = r.overrides();
        ASSERT_EQ(o.size(), 1u) << c.what;
        EXPECT_EQ(o[0].kind, flow_override::kState);
        EXPECT_EQ(o[0].word_arg, 50u);
        EXPECT_EQ(o[0].byte_arg, 1);
    }
}

// ---- Aim ----------------------------------------------------------------------------

TEST(RererTurretAim, RateStepTakesTheSlowStepAwayFromRestAndTheQuickOneBack) {
    struct Case {
        float rate, target, expect;
    };
    const float g = 0.001f, b = 0.003f;
    // With steps of 0.001 and 0.003: 0.005 toward 0.01 speeds up to 0.006, 0.005 toward -0.01
    // brakes to 0.002, and 0.005 toward 0.0055 lands on the target because it is less than a step
    // away.
    const Case cases[] = {
        {0.0f, 0.01f, 0.001f},     {0.0f, -0.01f, -0.001f},   {0.005f, 0.01f, 0.006f},
        {0.005f, 0.0f, 0.002f},    {0.005f, -0.01f, 0.002f},  {-0.005f, 0.01f, -0.002f},
        {0.005f, 0.0055f, 0.0055f}, {0.005f, 0.002f, 0.002f}, {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rerer_turret_rate_step(c.rate, c.target, g, b), manned_model_rate(c.rate, c.target, g, b))
            << c.rate << " -> " << c.target;
    // The same cases against numbers worked out by hand. The exact comparison above would also
    // pass if the model and the turret shared a mistake.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(rerer_turret_rate_step(c.rate, c.target, g, b), c.expect);
}

TEST(RererTurretAim, RatesHeadingAndPitchFollowThePlainModelBitForBit) {
    for (uint32_t option : {0u, 1u}) {
        MannedPostRig r;
        mount_checked(r);
        r.level.game.turret_inputs.stick_option = option;
        // The model carries its own rates and angles through the run and never reads them back
        // from the turret, so a single wrong tick shows up in the ones after it.
        float yaw_rate = 0.0f, pitch_rate = 0.0f;
        float heading = r.turret().rotation.z.to_host(), pitch = r.f32(rtp::kPitch);
        for (int k = 0; k < 400; ++k) {
            // The stick is centred for 37 of every 97 ticks, which makes the yaw rate brake toward
            // rest as well as speed up.
            const float sx = host::sin_f32(static_cast<float>(k) * 0.037f) * (k % 97 < 60 ? 1.0f : 0.0f);
            // For 21 of every 71 ticks the sign is turned round at half strength, so the pitch
            // rate has to reverse while still moving.
            const float sy = host::cos_f32(static_cast<float>(k) * 0.051f) * (k % 71 < 50 ? 1.0f : -0.5f);
            r.level.hero.input.pad.game_sticks[2] = f(sx);
            r.level.hero.input.pad.game_sticks[3] = f(sy);
            r.tick();
            // A positive stick value lowers the heading. At full stick the rate reaches its top
            // after 38 slow steps and needs 25 quick ones to come back to rest.
            yaw_rate = manned_model_rate(yaw_rate, sx * -0.0436332338f, 0.00116355298f, 0.00174532947f);
            heading = manned_model_wrap(heading + yaw_rate);
            // Option 0 turns the pitch stick over; option 1 takes it as it is.
            const float y = option == 0 ? -sy : sy;
            pitch_rate = manned_model_rate(pitch_rate, y * 0.020362176f, 0.000872664736f, 0.00349065894f);
            // The stops limit the angle but not the rate. Held against a stop the rate keeps its
            // value, so after the stick is reversed the barrel leaves the stop only once the rate
            // has changed sign.
            pitch = std::fmin(std::fmax(manned_model_wrap(pitch + pitch_rate), -0.785398185f), 0.610865235f);
            // Bit patterns are compared, so even a zero of the wrong sign fails. The assertion
            // ends the test at the first wrong tick, because later ones would only repeat the
            // error.
            ASSERT_EQ(std::bit_cast<uint32_t>(r.f32(rtp::kYawRate)), std::bit_cast<uint32_t>(yaw_rate)) << k;
            ASSERT_EQ(r.turret().rotation.z.bits, std::bit_cast<uint32_t>(heading)) << k;
            ASSERT_EQ(std::bit_cast<uint32_t>(r.f32(rtp::kPitchRate)), std::bit_cast<uint32_t>(pitch_rate)) << k;
            ASSERT_EQ(std::bit_cast<uint32_t>(r.f32(rtp::kPitch)), std::bit_cast<uint32_t>(pitch)) << k;
        }
    }
}

TEST(RererTurretAim, PitchStopsAtMinus45AndPlus35DegreesAndYawWraps) {
    struct Case {
        float sy;
        uint32_t option;
        float stop;
    };
    // The stick direction and the option each turn the pitch over, so reversing both leads to the
    // same stop.
    const Case cases[] = {{1.0f, 1, 0.610865235f}, {1.0f, 0, -0.785398185f}, {-1.0f, 1, -0.785398185f},
                          {-1.0f, 0, 0.610865235f}};
    for (const Case& c : cases) {
        MannedPostRig r;
        mount_checked(r);
        r.level.game.turret_inputs.stick_option = c.option;
        r.level.hero.input.pad.game_sticks[2] = f(1.0f);
        r.level.hero.input.pad.game_sticks[3] = f(c.sy);
        // The starting values lie outside the range of a heading, so the first tick replaces both.
        float lowest = 10.0f, highest = -10.0f;
        // 600 ticks at full stick are about four turns of yaw, and far more than the pitch needs
        // to reach its stop.
        for (int k = 0; k < 600; ++k) {
            r.tick();
            const float h = r.turret().rotation.z.to_host();
            lowest = std::fmin(lowest, h);
            highest = std::fmax(highest, h);
        }
        EXPECT_EQ(r.f32(rtp::kPitch), c.stop) << c.sy << " " << c.option;
        EXPECT_LT(lowest, -3.0f) << "yaw keeps turning through -pi to pi";
        EXPECT_GT(highest, 3.0f);
    }
}

// ---- Fire -----------------------------------------------------------------------------

TEST(RererTurretFire, ShotsLeaveEvery20TicksFromAlternateBarrelsNoEarlierThan30TicksAfterMounting) {
    MannedPostRig r;
    mount_checked(r);
    // The button is held for the whole run, so the cooldown alone spaces the shots.
    r.level.hero.input.pad.buttons = 0x80;  // one of the two fire buttons
    std::vector<int> shots;
    std::vector<uint32_t> barrels;
    for (int k = 1; k <= 100; ++k) {
        const uint64_t before = r.count_class(kTurretShellClass);
        r.tick();
        if (r.count_class(kTurretShellClass) > before) {
            shots.push_back(k);
            // The barrel word is read after the shot, when it has already switched over. A 1 here
            // therefore follows a shot made while the word was 0.
            barrels.push_back(r.u32(rtp::kBarrel));
        }
    }
    // The cooldown of 30 from the set-up has to run out first, and each shot then starts one of 20
    // ticks.
    EXPECT_EQ(shots, (std::vector<int>{30, 50, 70, 90}));
    EXPECT_EQ(barrels, (std::vector<uint32_t>{1, 0, 1, 0}));
    // Two shake requests for each of the four shots, the longer one first.
    EXPECT_EQ(r.level.game.shake_requests.size(), 8u);
    EXPECT_EQ(r.level.game.shake_requests[0].duration, 10u);
    EXPECT_EQ(r.level.game.shake_requests[1].duration, 7u);
    EXPECT_EQ(r.level.game.shake_requests[1].flag, 1);
}

TEST(RererTurretFire, TheShellFliesAlongTheBarrelFromThreeStepsPastTheMuzzle) {
    struct Case {
        float heading, pitch;
    };
    // The second and third headings lie near the ends of the range. With the quarter turn added,
    // 3.0 becomes about 4.571 and has to fold to about -1.712.
    for (const Case& c : {Case{0.4f, 0.2f}, Case{-2.9f, -0.5f}, Case{3.0f, 0.0f}}) {
        MannedPostRig r;
        mount_checked(r);
        r.turret().rotation.z = f(c.heading);
        r.set_f32(rtp::kPitch, c.pitch);
        // A cooldown of 1 runs out within this tick, so the shot leaves at once with the heading
        // and pitch just set.
        r.set_i32(rtp::kFireCooldown, 1);
        r.level.hero.input.pad.buttons = 0x20;
        r.tick();
        // Row 0 belongs to the hero's moby, so 0 can stand for no shell found.
        uint64_t shell = 0;
        for (uint64_t s = 0; s < r.level.table.size(); ++s)
            if (r.t(s).class_id == kTurretShellClass && r.t(s).state < 128) shell = s;
        ASSERT_NE(shell, 0u);
        // No stick: the heading and pitch stand; the class has no joints, so
        // the muzzle is the turret's position.
        const float y = manned_model_wrap(c.heading + 1.5707964f);
        // The cosine of the pitch shortens the horizontal part, so the velocity keeps a length of
        // 0.8333334 at any pitch.
        const float cp = host::cos_f32(c.pitch);
        const float d[3] = {cp * host::cos_f32(y) * 0.8333334f, cp * host::sin_f32(y) * 0.8333334f,
                            host::sin_f32(c.pitch) * 0.8333334f};
        const Ps2Vec v = pvar_read_vec4(r.level.table, shell, turret_shell_pvar::kVelocity);
        EXPECT_EQ(v.x.to_host(), d[0]);
        EXPECT_EQ(v.y.to_host(), d[1]);
        EXPECT_EQ(v.z.to_host(), d[2]);
        const MobyRecord& m = r.t(shell);
        // The three steps are added one by one, as 3 * d can round differently and the comparison
        // is exact.
        EXPECT_EQ(m.position.x.to_host(), ((kTurretX + d[0]) + d[0]) + d[0]);
        // The height is taken from the turret after the tick, not from its rest height, since
        // waiting for the hero lowers it.
        EXPECT_EQ(m.position.z.to_host(), ((r.turret().position.z.to_host() + d[2]) + d[2]) + d[2]);
    }
}

// The draws of a tick by what the turret does in it. A shot: the shell's
// launch (ten sparks: an angle, a spread, a life, the spark's own draw,
// three trail durations and the trail particle's own draw each), then five
// muzzle sparks (three lanes, a speed, a life and the particle's draw each)
// and the flash (a life and the particle's draw).
TEST(RererTurretDraws, EachKindOfTickDrawsItsOwnNumber) {
    struct Case {
        const char* what;
        uint8_t state;
        uint32_t buttons;
        uint16_t fire_cooldown, explosion_timer;
        int steps;
    };
    // A shot comes to 80 + 30 + 2 = 112 draws; the other kinds of tick draw nothing. A change in
    // these counts would shift the random numbers of whatever runs after the turret.
    const Case cases[] = {
        {"waiting", rts::kWaiting, 0, 0, 0, 0},
        {"manned, no button", rts::kManned, 0, 0, 0, 0},
        {"manned, cooling down", rts::kManned, 0x20, 5, 0, 0},
        {"manned, firing", rts::kManned, 0x20, 1, 0, 10 * 8 + 5 * 6 + 2},
        {"destroyed, the explosion timer running", rts::kDestroyed, 0, 0, 9, 0},
    };
    for (const Case& c : cases) {
        MannedPostRig r;
        mount_checked(r);
        if (c.state == rts::kWaiting) {
            r.turret().state = rts::kWaiting;
            // The hero is moved well beyond the near distance, and so cannot mount again in the
            // tick that is measured.
            r.put_hero(kTurretX + 40.0f, kTurretY, kTurretZ);
        }
        r.turret().state = c.state;
        r.level.hero.input.pad.buttons = c.buttons;
        pvar_write_u16(r.level.table, kTurretRow, rtp::kFireCooldown, c.fire_cooldown);
        pvar_write_u16(r.level.table, kTurretRow, rtp::kExplosionTimer, c.explosion_timer);
        // A running countdown keeps the destroyed case short of the hero's death.
        pvar_write_u16(r.level.table, kTurretRow, rtp::kDeathCountdown, 100);
        const uint32_t before = r.level.seed;
        r.tick();
        EXPECT_EQ(test::steps_between(before, r.level.seed), c.steps) << c.what;
    }
}

// ---- Hits and endings ---------------------------------------------------------------

TEST(RererTurretHits, OnlyAPresentHitOnTheTurretOfAKindOtherThan2Counts) {
    struct Case {
        const char* what;
        int32_t flags;
        uint64_t kind, target;
        float health;
    };
    // The first two cases differ in bit 0 alone, which shows that the higher flag bits do not make
    // a hit count. Both 11.5 and 188.5 are exact as floats, so the health can be compared
    // directly.
    const Case cases[] = {
        {"present", 0x330001, 1, kTurretRow, 188.5f},
        {"bit 0 clear", 0x330000, 1, kTurretRow, 200.0f},
        {"kind 2", 1, 2, kTurretRow, 200.0f},
        {"another victim", 1, 1, kGuardedRow, 200.0f},
    };
    for (const Case& c : cases) {
        MannedPostRig r;
        mount_checked(r);
        r.hit(11.5f, c.flags, c.kind, c.target);
        r.tick();
        EXPECT_EQ(r.f32(rtp::kHealth), c.health) << c.what;
        // The slot is emptied for ignored hits as well. One left in place would be looked at again
        // on the next tick.
        EXPECT_EQ(r.turret().damage_slot, 255) << c.what;
        // A hit that counts starts the 4-tick cooldown; an ignored one must not, or it would
        // shield the turret from the next.
        EXPECT_EQ(r.i32(rtp::kHitCooldown), c.health < 200.0f ? 4 : 0) << c.what;
    }
}

TEST(RererTurretHits, AHitCountsAtMostOnceEvery4Ticks) {
    MannedPostRig r;
    mount_checked(r);
    std::vector<int> counted;
    for (int k = 1; k <= 12; ++k) {
        const float before = r.f32(rtp::kHealth);
        // A new hit arrives on each tick. The one on tick 1 counts, those on ticks 2 to 4 fall
        // into the cooldown and are thrown away, and the one on tick 5 counts again.
        r.hit(5.0f);
        r.tick();
        if (r.f32(rtp::kHealth) < before) counted.push_back(k);
        EXPECT_EQ(r.turret().damage_slot, 255) << k;
    }
    EXPECT_EQ(counted, (std::vector<int>{1, 5, 9}));
}

TEST(RererTurretHits, HealthOfExactlyZeroDestroysTheTurretUnlessTheChecksAreOff) {
    struct Case {
        float damage;
        uint32_t no_checks;
        uint8_t state;
    };
    // 200 health less 200 is exactly 0 and destroys the turret, 0.1 left does not, and going below
    // 0 ends the same way. With the checks off, even 0 leaves it manned.
    for (const Case& c : {Case{200.0f, 0, rts::kDestroyed}, Case{199.9f, 0, rts::kManned},
                          Case{250.0f, 0, rts::kDestroyed}, Case{200.0f, 1, rts::kManned}}) {
        MannedPostRig r;
        mount_checked(r);
        r.level.game.console_globals[rtw::kNoChecks] = c.no_checks;
        r.hit(c.damage);
        r.tick();
        EXPECT_EQ(r.turret().state, c.state) << c.damage << " " << c.no_checks;
        if (c.state != rts::kDestroyed) continue;
        EXPECT_EQ(r.u16(rtp::kDeathCountdown), 120);
        EXPECT_EQ(r.level.game.console_globals[rtw::kDestroyed], 1u);
    }
}

TEST(RererTurretHits, TheSignalFlagEndsARideAtMoreThanHalfHealthByTheRideCount) {
    // The limit is strict. Mounting brought the ride count to 1: at 150 health it ends at 0, at
    // exactly 100 it stays 1. The hero loses his health in both cases.
    for (float health : {150.0f, 100.0f}) {
        MannedPostRig r;
        mount_checked(r);
        r.set_f32(rtp::kHealth, health);
        r.level.game.turret_inputs.flag_byte = 0x41;
        r.tick();
        EXPECT_EQ(r.level.game.console_globals[rtw::kRides], health > 100.0f ? 0u : 1u) << health;
        // The flag byte is cleared once it has been acted on, so one signal does not end a second
        // ride.
        EXPECT_EQ(r.level.game.turret_inputs.flag_byte, 0) << health;
        const std::vector<HeroOverride> o = r.overrides();
        ASSERT_EQ(o.size(), 1u);
        EXPECT_EQ(o[0].kind, flow_override::kNoHealth);
    }
}

TEST(RererTurretDestroyed, ExplodesFromTheFirstTickTintsAndKillsTheHero120TicksAfterTheHealthRanOut) {
    MannedPostRig r;
    mount_checked(r);
    r.hit(300.0f);
    r.tick();
    ASSERT_EQ(r.turret().state, rts::kDestroyed);
    // The deferred call carries a record number, not the address, so the expected value is looked
    // up in the same way.
    const std::optional<uint16_t> tint = unit_record_at(12, kRererTurretTintAddress);
    ASSERT_TRUE(tint.has_value());
    std::vector<int> blasts, deaths;
    for (int k = 1; k <= 140; ++k) {
        // A fresh block for each tick makes the call count below the count of that tick alone.
        r.level.game.deferred = deferred_block_new();
        const uint64_t before = r.count_class(kBlastShellClass);
        r.tick();
        // Compares the number of blast shells across one tick, so a tick counts as a blast when
        // more were added than went away.
        if (r.count_class(kBlastShellClass) > before) blasts.push_back(k);
        const std::vector<HeroOverride> o = r.overrides();
        if (!o.empty() && o.back().kind == flow_override::kNoHealth) deaths.push_back(k);
        const std::vector<DeferredCall>& calls = r.level.game.deferred.calls;
        ASSERT_EQ(calls.size(), 1u) << k;
        EXPECT_EQ(calls[0].kind, deferred_kind::kBatches);
        EXPECT_EQ(calls[0].value, *tint);
        EXPECT_EQ(calls[0].argument, kTurretRow);
    }
    ASSERT_FALSE(blasts.empty());
    EXPECT_EQ(blasts[0], 1) << "the timer held 0: the first explosion on the first tick";
    for (size_t i = 1; i < blasts.size(); ++i) {
        // The gap between explosions is drawn anew each time, so the test fixes its bounds and not
        // the exact ticks.
        EXPECT_GE(blasts[i] - blasts[i - 1], 5);
        EXPECT_LE(blasts[i] - blasts[i - 1], 13);
    }
    ASSERT_FALSE(deaths.empty());
    EXPECT_EQ(deaths.front(), 120);
    // From tick 120 to tick 140 inclusive there are 21 requests: the override is asked for again
    // on each tick, not just once.
    EXPECT_EQ(deaths.size(), 21u) << "every tick from then on";
}

TEST(RererTurretTint, ColourForEveryCountdownFrom0To120) {
    for (float factor : {1.0f, 0.5f}) {
        MannedPostRig r;
        r.level.game.frame_time_factor = f(factor);
        // The time factor scales the length of the fade, not its strength: at half the factor the
        // tint sets in at 40 ticks and still reaches the same alpha at 0.
        const int64_t reach = factor == 1.0f ? 80 : 40;  // 80 ticks scaled
        for (uint16_t c = 0; c <= 120; ++c) {
            pvar_write_u16(r.level.table, kTurretRow, rtp::kDeathCountdown, c);
            const std::optional<uint32_t> got = tint_unit_colour(r.level.table, r.level.game, kTurretRow);
            // The countdown starts at 120, so at factor 1 the turret has no tint until it falls
            // below 80.
            if (c >= reach) {
                EXPECT_FALSE(got.has_value()) << c;
                continue;
            }
            // Integer division, cut toward zero. With a reach of 80 the alpha is 80 - c, so 79
            // gives 1. With a reach of 40 it climbs in steps of two: 39 gives 2, 1 gives 78 and 0
            // gives 80.
            const uint32_t alpha = static_cast<uint32_t>((reach - c) * 80 / reach);
            ASSERT_TRUE(got.has_value()) << c;
            EXPECT_EQ(*got, alpha << 24 | 0xAAu) << c << " at " << factor;
        }
    }
}

TEST(RererTurretWon, TheGuardedMobyGoneMovesTheLevelOnThroughItsCinematic) {
    MannedPostRig r;
    mount_checked(r);
    // The high bit puts the state at 128 or above, which marks the guarded moby as gone; the low
    // bits do not matter.
    r.t(kGuardedRow).state = 0x80 | 3;
    r.tick();
    EXPECT_EQ(r.turret().state, rts::kWon);
    const std::vector<FlowRequest>& q = r.level.game.flow_requests;
    ASSERT_GE(q.size(), 2u);
    // The request for the group comes first. It is the same kind that makes a turret start dormant
    // in the set-up test, so the fight is not offered again while it stands.
    EXPECT_EQ(q[0].kind, 2u);
    EXPECT_EQ(q[0].value, kTurretGroup);
    EXPECT_EQ(q[1].kind, 1u);
    EXPECT_EQ(q[1].value, 13);
    ASSERT_GT(r.level.game.cinematic_seen.size(), 13u);
    EXPECT_EQ(r.level.game.cinematic_seen[13], 1);
    EXPECT_EQ(r.level.game.console_globals[rtw::kManned], 0u);
    // The ending moves on one state per tick: won, then leaving the level, then dormant.
    r.tick();
    EXPECT_EQ(r.turret().state, rts::kLeaveLevel);
    EXPECT_EQ(r.level.game.flow_requests.back().kind, 0u);
    EXPECT_EQ(r.level.game.flow_mode, 2u) << "the request holds the flow";
    // Nothing in the rig lowers the flow mode, so the turret has to stay in this state until the
    // test clears it by hand.
    r.tick();
    EXPECT_EQ(r.turret().state, rts::kLeaveLevel) << "waits while the flow is held";
    r.level.game.flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.turret().state, rts::kDormant);
    EXPECT_EQ(r.level.game.flow_requests.back().kind, 5u);
}

TEST(RererTurretWon, DuringAPendingSceneTheTurretRestsAndStaysManned) {
    MannedPostRig r;
    mount_checked(r);
    r.turret().position.z = f(20.0f);
    r.turret().rotation.z = f(0.3f);
    r.t(kGuardedRow).state = 0x80;
    // With a scene pending, the missing guarded moby must not count as a win yet. The turret drops
    // back to its rest height and queues no flow request.
    r.level.game.flow_mode = 2;
    r.tick();
    EXPECT_EQ(r.turret().state, rts::kManned);
    EXPECT_EQ(r.turret().position.z.to_host(), kTurretZ);
    EXPECT_EQ(r.turret().pvars[1], 0) << "the barrel manipulator is removed";
    EXPECT_TRUE(r.level.game.flow_requests.empty());
}

// ---- Camera ----------------------------------------------------------------------------

uint32_t turret_test_word(const std::array<uint8_t, 16>& rec, size_t i) {
    uint32_t v = 0;
    // Puts a word together from four bytes, lowest first. The widening to 32 bits comes before the
    // shift, because a byte of 128 or more shifted by 24 would not fit a signed int. The index i
    // counts words and runs from 0 to 3.
    for (size_t b = 0; b < 4; ++b) v |= uint32_t{rec[4 * i + b]} << (8 * b);
    return v;
}

// Mounting asks for the turret's own view (kind 0, sub-kind 1, its position
// and rotation); every manned tick then hands the camera the eye 0.45 along
// matrix row 1 and 3 along row 2 from the turret, with the barrel's pitch
// turned over and the heading a quarter turn on.
TEST(RererTurretCamera, MountingTakesTheTurretsViewAndEveryMannedTickHandsTheCameraItsEye) {
    MannedPostRig r;
    r.tick();
    // The matrix is cleared and two rows are filled with values that differ in each lane, so a
    // wrong row or lane gives a wrong eye. The set-up tick comes first so that it cannot
    // interfere.
    for (size_t i = 0; i < 16; ++i) r.turret().matrix.at(i) = f(0.0f);
    const float row1[3] = {0.6f, 0.8f, 0.0f}, row2[3] = {-0.1f, 0.2f, 0.97f};
    for (size_t i = 0; i < 3; ++i) {
        r.turret().matrix.at(4 + i) = f(row1[i]);
        r.turret().matrix.at(8 + i) = f(row2[i]);
    }
    r.put_hero(kTurretX + 0.5f, kTurretY, kTurretZ);
    // One more than the 15 ticks that are not enough, so the next tick mounts and its scene
    // request can be examined.
    r.level.hero.grounded_frames = 16;
    r.tick();
    ASSERT_EQ(r.turret().state, rts::kManned);
    const ScenePoints* view = nullptr;
    // Requests pile up over the ticks, so the loop keeps the last one of the wanted kind.
    for (const SceneRequest& q : r.level.game.scene_requests)
        if (const auto* p = std::get_if<ScenePoints>(&q.body)) view = p;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->sub_kind, 1);
    EXPECT_EQ(view->point[0], r.turret().position.x);
    EXPECT_EQ(view->second[2], r.turret().rotation.z);
    // Set after mounting and with the stick at rest, so the pitch is still 0.3 when the camera
    // records are written.
    r.set_f32(rtp::kPitch, 0.3f);
    r.tick();
    const SceneRecordPair* last = nullptr;
    for (const SceneRequest& q : r.level.game.scene_requests)
        if (const auto* p = std::get_if<SceneRecordPair>(&q.body)) last = p;
    ASSERT_NE(last, nullptr);
    const MobyRecord& t = r.turret();
    const float pos[3] = {t.position.x.to_host(), t.position.y.to_host(), t.position.z.to_host()};
    EXPECT_EQ(turret_test_word(last->records[0], 0), 1u);
    // Words 1 to 3 of the first record are the eye. With these rows it lies 0.45 * 0.6 - 3 * 0.1 =
    // -0.03 in x, 0.96 in y and 2.91 in z from the turret.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::bit_cast<float>(turret_test_word(last->records[0], 1 + i)),
                  (pos[i] + 0.45f * row1[i]) + 3.0f * row2[i])
            << i;
    EXPECT_EQ(turret_test_word(last->records[1], 0), 1u);
    EXPECT_EQ(turret_test_word(last->records[1], 1), 0u);
    EXPECT_EQ(std::bit_cast<float>(turret_test_word(last->records[1], 2)), -0.3f);
    // The quarter turn can carry the heading past pi, so it is folded before it is handed over.
    EXPECT_EQ(std::bit_cast<float>(turret_test_word(last->records[1], 3)),
              manned_model_wrap(t.rotation.z.to_host() + 1.5707964f));
}

// ---- Lock-on --------------------------------------------------------------------------

TEST(RererTurretLock, ATargetInTheSightWindowRaisesTheLevelBy2AndNoneLowersItBy1) {
    struct Case {
        const char* what;
        uint16_t class_id;
        float yaw_deg, z;
        int32_t from, to;
    };
    // The view is at height 31 and the targets are 80 away. Class 326 at 20.5 is watched at 22, 9
    // below the view, which is 6.4 degrees; class 500 there is 10.5 below, 7.5 degrees and
    // outside. Class 1278 has a narrower window: 3 degrees aside is already out. The level stops
    // at 30 and at 0, so 29 + 2 gives 30.
    const Case cases[] = {
        {"ahead", 500, 0.0f, 31.0f, 10, 12},
        {"6 degrees aside", 500, 6.0f, 31.0f, 10, 12},
        {"8 degrees aside", 500, 8.0f, 31.0f, 10, 9},
        {"at the top", 500, 0.0f, 31.0f, 29, 30},
        {"none at 0 stays 0", 500, 30.0f, 31.0f, 0, 0},
        {"class 326 is watched 1.5 above its origin: 6.4 degrees down", 326, 0.0f, 20.5f, 10, 12},
        {"another class there lies 7.5 degrees down", 500, 0.0f, 20.5f, 10, 9},
        {"class 1278: 1.5 above, 2.5 degrees down", 1278, 1.0f, 26.0f, 10, 12},
        {"class 1278 2 below that: 3.9 degrees down is out", 1278, 1.0f, 24.0f, 10, 9},
        {"class 1278: 3 degrees aside is out", 1278, 3.0f, 29.5f, 10, 9},
    };
    for (const Case& c : cases) {
        MannedPostRig r;
        r.set_i32(rtp::kTargets + 8, static_cast<int32_t>(kTargetRow));
        // Writes the target's row into the third four-byte entry of the list, and an impossible
        // row into the fourth, which must neither be read nor disturb the result.
        r.set_i32(rtp::kTargets + 12, 999);  // out of range: skipped
        const float a = c.yaw_deg * 0.017453292f;
        r.t(kTargetRow).class_id = c.class_id;
        r.t(kTargetRow).state = 1;
        r.t(kTargetRow).position = {f(100.0f + 80.0f * std::cos(a)), f(100.0f + 80.0f * std::sin(a)), f(c.z), f(1.0f)};
        r.set_i32(rtp::kLock, c.from);
        ServicesContext ctx = r.ctx();
        // View and yaw are set on the context and the scan is called directly, so no tick can move
        // the camera. With yaw 0 the view runs along x, and the targets are placed by their angle
        // from that.
        ctx.view_position = {f(100.0f), f(100.0f), f(31.0f), f(1.0f)};
        ctx.camera_yaw = f(0.0f);
        rerer_turret_track_targets(ctx, kTurretRow);
        EXPECT_EQ(r.i32(rtp::kLock), c.to) << c.what;
    }
}

// ---- HUD --------------------------------------------------------------------------------

// The crosshair's corner k: the angle folded twice, 1/16-pixel steps.
std::array<float, 2> manned_model_corner(float angle, float base) {
    float a = angle + base;
    // Heading times four plus a corner's own angle can reach five pi. Each fold takes off one
    // turn, so two are needed to get back into range.
    a = manned_model_wrap(manned_model_wrap(a));
    // A radius of 40 pixels in sixteenths, cut toward zero. At 45 degrees 640 * 0.7071 = 452.5
    // becomes 452, which is 28.25 pixels from the centre.
    const float x = 16.0f * 40.0f * host::cos_f32(a), y = 16.0f * 40.0f * host::sin_f32(a);
    return {256.0f + static_cast<float>(static_cast<int32_t>(std::trunc(x))) * 0.0625f,
            208.0f + static_cast<float>(static_cast<int32_t>(std::trunc(y))) * 0.0625f};
}

TEST(RererTurretHud, HealthRingAndCrosshairColoursAndTheFadedSegments) {
    struct Case {
        float health;
        int32_t lock;
        uint32_t ring, cross;
        int faded;
    };
    // The lowest byte of a colour is red and the next one green, so full health is green, half is
    // yellow and none is red. The crosshair goes the same way as the lock rises from 0 through 15
    // to 30. At half health, 16 of the 32 segments are faded.
    const Case cases[] = {
        {200.0f, 0, 0x6000FF00u, 0x5000FF00u, 0},
        {100.0f, 15, 0x6000FFFFu, 0x5000FFFFu, 16},
        {0.0f, 30, 0x600000FFu, 0x500000FFu, 32},
    };
    for (const Case& c : cases) {
        MannedPostRig r;
        r.set_f32(rtp::kHealth, c.health);
        r.set_i32(rtp::kLock, c.lock);
        const std::vector<HudQuad> items = rerer_turret_hud_items(r.ctx(), kTurretRow);
        // The order is fixed: four quads with texture 46, 32 ring segments from index 4, then the
        // two crosshair quads at 36 and 37.
        ASSERT_EQ(items.size(), 38u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(items[size_t(i)].texture, 46u);
        int faded = 0;
        for (int i = 0; i < 32; ++i) {
            const HudQuad& q = items[size_t(4 + i)];
            EXPECT_EQ(q.texture, 6u);
            // A faded segment keeps its colour and has its alpha lowered from 0x60 to 0x20.
            if (q.colour == ((c.ring & 0x00FFFFFFu) | 0x20000000u)) {
                ++faded;
                EXPECT_LT(i, c.faded) << "faded from the top, clockwise";
            } else {
                EXPECT_EQ(q.colour, c.ring) << c.health << " segment " << i;
            }
        }
        // Together with the index bound in the loop this proves that exactly the first segments
        // are the faded ones, with no gap between them.
        EXPECT_EQ(faded, c.faded) << c.health;
        EXPECT_EQ(items[36].texture, 17u);
        EXPECT_EQ(items[37].texture, 18u);
        EXPECT_EQ(items[36].colour, c.cross) << c.lock;
        EXPECT_EQ(items[37].colour, c.cross) << c.lock;
    }
    MannedPostRig shortblock;
    // A block one byte short must give an empty list, not a read past its end.
    shortblock.turret().pvars.resize(rtp::kBlock - 1);
    EXPECT_TRUE(rerer_turret_hud_items(shortblock.ctx(), kTurretRow).empty());
}

TEST(RererTurretHud, RingSegmentsAndCrosshairCornersMatchThePlainModel) {
    const float pi = 3.1415927f;
    // Paired by index with the pitches below, so both lists must have the same length. Pi and -pi
    // test the folding at its edges.
    const float headings[] = {0.0f, 0.3f, pi, -pi, 2.5f, -3.1f, 1.5707964f, 0.7853982f};
    const float pitches[] = {0.0f, -0.785398185f, 0.610865235f, 0.2f, -0.4f, 0.5f, 0.1f, -0.1f};
    const float angles[4] = {0.0f, 1.5707964f, -1.5707964f, pi};
    for (size_t n = 0; n < std::size(headings); ++n) {
        MannedPostRig r;
        r.set_f32(rtp::kHealth, 200.0f);
        r.turret().rotation.z = f(headings[n]);
        r.set_f32(rtp::kPitch, pitches[n]);
        const std::vector<HudQuad> items = rerer_turret_hud_items(r.ctx(), kTurretRow);
        ASSERT_EQ(items.size(), 38u);
        for (size_t k = 0; k < 4; ++k) {
            // The first crosshair quad turns four times as fast as the heading and the second
            // eight times as fast as the pitch, so small aim changes can be seen.
            EXPECT_EQ(items[36].corners[k], manned_model_corner(angles[k], headings[n] * 4.0f)) << headings[n] << " " << k;
            EXPECT_EQ(items[37].corners[k], manned_model_corner(angles[k], pitches[n] * 8.0f)) << pitches[n] << " " << k;
        }
    }
    MannedPostRig r;
    r.set_f32(rtp::kHealth, 200.0f);
    const std::vector<HudQuad> items = rerer_turret_hud_items(r.ctx(), kTurretRow);
    const auto q = [](float a) {
        // Angle 0 is the top of the ring and angles grow clockwise. The offset is cut toward zero
        // before it is added to the centre at 64, 356; cutting the sum would round differently on
        // the left and upper sides.
        return std::array<float, 2>{static_cast<float>(64 + static_cast<int32_t>(std::trunc(40.0f * host::sin_f32(a)))),
                                    static_cast<float>(356 + static_cast<int32_t>(std::trunc(-40.0f * host::cos_f32(a))))};
    };
    for (int i = 0; i < 32; ++i) {
        float u = static_cast<float>(i) * 0.1963495f;
        // The angles are kept in the signed range, so from segment 17 on a turn is taken off:
        // about 3.338 becomes about -2.945.
        if (!(u < pi)) u = u - 6.2831855f;
        const float w = manned_model_wrap(u + 0.1963495f);
        const HudQuad& s = items[size_t(4 + i)];
        // Corner 0 is the segment's end and corner 2 its start, with the ring's centre between
        // them at corner 1.
        EXPECT_EQ(s.corners[0], q(w)) << i;
        EXPECT_EQ(s.corners[2], q(u)) << i;
        EXPECT_EQ(s.corners[1], (std::array<float, 2>{64.0f, 356.0f}));
    }
    EXPECT_EQ(items[4].corners[2], (std::array<float, 2>{64.0f, 316.0f})) << "the first segment starts at the top";
}

TEST(RererTurretHud, TheMannedTurretQueuesItsHudHookWhichTheHooksRun) {
    MannedPostRig r;
    mount_checked(r);
    // Throws away whatever the mounting ticks queued, so the single call below comes from this
    // tick.
    r.level.game.deferred = deferred_block_new();
    r.tick();
    const std::optional<uint16_t> hud = unit_record_at(12, kRererTurretHudAddress);
    ASSERT_TRUE(hud.has_value());
    const std::vector<DeferredCall>& calls = r.level.game.deferred.calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, deferred_kind::kFrameHook);
    EXPECT_EQ(calls[0].value, *hud);
    ServicesContext ctx = r.ctx();
    // The hook is run by hand with the queued value and argument, which shows that the call really
    // leads to the HUD's 38 quads.
    unit_frame_hooks_with(default_unit_hooks(), ctx, calls[0].value, calls[0].argument);
    EXPECT_EQ(r.level.game.hud_quads.size(), 38u);
    // No HUD while a scene is pending or the no-aim word is set.
    for (int which = 0; which < 2; ++which) {
        // A new rig for each condition, so neither can hide the effect of the other.
        MannedPostRig q;
        mount_checked(q);
        if (which == 0) q.level.game.flow_mode = 2;
        else q.level.game.console_globals[rtw::kNoAim] = 1;
        q.level.game.deferred = deferred_block_new();
        q.tick();
        EXPECT_TRUE(q.level.game.deferred.calls.empty()) << which;
    }
}

TEST(RererTurretRegistry, TheRowsRunTheTurretAndTheShell) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        // The rows are found by name and not by a fixed index, so the test survives a change in
        // their order.
        if (kUnitRows[k].name == "U405 1267") {
            EXPECT_EQ(unit_routines()[k], &rerer_turret_update);
            ++found;
        }
        if (kUnitRows[k].name == "458 shell") {
            EXPECT_EQ(unit_routines()[k], &turret_shell_update);
            ++found;
        }
    }
    // Without this count a renamed row would be skipped and the test would pass having checked
    // nothing.
    EXPECT_EQ(found, 2);
}

// ---- Headless ---------------------------------------------------------------------------

// The turret with three watched targets (one class 1278), the hero walking
// in, standing still, mounting; a pad script that aims and fires; hits every
// 40 ticks from tick 300 until the turret is destroyed; the shells flying
// over a floor at height 24 and the HUD hooks run each tick; 1,200 ticks.
struct MannedTurretRun {
    MannedPostRig rig;
    MannedTurretRun() {
        test::LevelBuilder b;
        b.floor(20, 30, 20, 30, 24.0);
        rig.level.world->level = b.build();
        // The three targets stand on a circle of radius 30 around 100, 100 at 1.6, 2.0 and 2.4
        // radians, and their rows fill the first three entries of the turret's list.
        for (uint64_t k = 0; k < 3; ++k) {
            const uint64_t row = kTargetRow + k;
            MobyRecord& m = rig.t(row);
            m.class_id = k == 2 ? 1278 : 500;
            m.state = 1;
            m.position = {f(100.0f + 30.0f * host::cos_f32(1.6f + 0.4f * float(k))),
                          f(100.0f + 30.0f * host::sin_f32(1.6f + 0.4f * float(k))), f(31.0f), f(1.0f)};
            rig.set_i32(rtp::kTargets + 4 * k, static_cast<int32_t>(row));
        }
        rig.set_i32(rtp::kLinked, -1);
    }
    void tick(uint64_t t) {
        HeroRecord& hero = rig.level.hero;
        // He walks from 12 away to 0.2 away. His grounded count is held at 0 meanwhile, so he
        // cannot mount on the way; afterwards it rises by one per tick and first exceeds 15 at t =
        // 75.
        if (t < 60) {
            rig.put_hero(kTurretX + 12.0f - 0.2f * float(t), kTurretY, kTurretZ);
            hero.grounded_frames = 0;
        } else if (rig.turret().state == rts::kWaiting) {
            hero.grounded_frames += 1;
        }
        PadState& pad = hero.input.pad;
        // The periods of the two sticks and the button differ, so aiming and firing meet in
        // changing combinations. The button is held for 100 of every 150 ticks.
        pad.game_sticks[2] = f(t % 300 < 150 ? 0.6f : -0.8f);
        pad.game_sticks[3] = f(t % 200 < 90 ? 0.5f : -0.3f);
        pad.buttons = (t / 50) % 3 != 0 ? 0x20u : 0u;
        // The camera vector gets the pitch turned over, the same sign the turret uses in the
        // record it hands to the camera.
        rig.level.hero.input.camera_vector[1] = f(-rig.f32(rtp::kPitch));
        // Calls and quads are emptied before the update, so that the digest sees those of one tick
        // and the lists do not grow over the run.
        rig.level.game.deferred = deferred_block_new();
        rig.level.game.hud_quads.clear();
        // Hits come 40 ticks apart, far outside the 4-tick cooldown, so each can count. Twelve of
        // them make 216, more than the 200 health, which puts the end at about t = 740.
        if (t >= 300 && t % 40 == 0 && rig.turret().state == rts::kManned) rig.hit(18.0f);
        ServicesContext ctx = rig.ctx();
        ++rig.frame;
        ctx.camera_yaw = f(manned_model_wrap(rig.turret().rotation.z.to_host() + 1.5707964f));
        const auto& routines = unit_routines();
        // Starts at 1 because row 0 is the hero's. The size is read again on each pass, so a shell
        // that the turret puts in a later row already flies in the same tick.
        for (uint64_t s = 1; s < rig.level.table.size(); ++s) {
            const MobyRecord& m = rig.t(s);
            if (m.state >= 128) continue;
            // Here and below the number is a position in the routine table, whose order follows
            // the unit rows. If rows are inserted or moved, both numbers have to follow.
            if (m.class_id == kRererTurretClass) routines[341](ctx, s);
            if (m.class_id == kTurretShellClass) routines[580](ctx, s);
        }
        // Runs after the units because they are what queues the calls. Tint batches are left
        // alone; the digest records them as queued.
        for (const DeferredCall& c : rig.level.game.deferred.calls)
            if (c.kind == deferred_kind::kFrameHook) unit_frame_hooks_with(default_unit_hooks(), ctx, c.value, c.argument);
        // The context lasts for one tick, so a view position changed by the turret has to be
        // copied back to reach the next one.
        rig.level.view_position = ctx.view_position;
    }
};

// Takes in the state in a fixed order. Adding, dropping or reordering a field changes every digest
// and so calls for new pinned values. The seed comes last and catches a draw too many or too few
// even when nothing else differs yet.
void manned_turret_run_digest(Digest& d, const std::unique_ptr<MannedTurretRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.pvars, m.damage_slot);
    const GameState& g = r->rig.level.game;
    for (const HudQuad& q : g.hud_quads) {
        d.add(q.texture, q.colour);
        for (const auto& c : q.corners) d.add(std::bit_cast<uint32_t>(c[0]), std::bit_cast<uint32_t>(c[1]));
    }
    for (const DeferredCall& c : g.deferred.calls) d.add(c.kind, c.value, c.argument);
    d.add(static_cast<uint64_t>(g.shake_requests.size()), static_cast<uint64_t>(g.moby_events.size()),
          static_cast<uint64_t>(g.flow_requests.size()), static_cast<uint64_t>(g.scene_requests.size()));
    for (const auto& [k, v] : g.console_globals) d.add(k, v);
    d.add(r->rig.level.seed);
}

// These values depend on the pad script, the hits, the level and the digest's field order as much
// as on the turret itself. A deliberate change to one of them means new values here.
const test::GoldenDigests kMannedTurretRunGoldens[] = {
    {"RererTurret", 1200, 0xb433d43582c54434,
     {0x9d5e104c66ca7024, 0x2154701a4876955a, 0x1fa3bcd6fc1aa112, 0x1594eda630ee6718, 0x73726550a68ea65e,
      0xfa9d1cb1211fa2ec, 0x9d8960f8e9e4588f, 0x96744b1dfd201362, 0x6e7d2f8ae4e0c981, 0xc043da63351c3969,
      0x626928b890aca346, 0x575048b74b4f8388, 0x8471bf0e3174948b, 0x9e78d4a714c02711, 0xd614c86465d4a9f9,
      0xcebf856a19551e53, 0x5fab08cf418ba739, 0x5f96de5d6dbd6606, 0x3e909d57a9d56f6f, 0x71a51d9153d2b58f,
      0x31ba257dbe8d2b51}},
};

TEST(RererTurretHeadless, AFightUnderAPadScriptRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<MannedTurretRun>(); };
    const auto tick = [](std::unique_ptr<MannedTurretRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, manned_turret_run_digest, 1200);
    // A second run from a fresh build must give the same digests, which catches state that leaks
    // from one run to the next or was never initialised.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, manned_turret_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kMannedTurretRunGoldens, "RererTurret", digests));
    // A run that had stopped moving would still repeat itself perfectly; the number of different
    // digests rules that out.
    EXPECT_GT(test::distinct_digests(digests), 1000u);
    // The fight reached its end: mounted, shells fired, destroyed.
    std::unique_ptr<MannedTurretRun> r = build();
    // A third run looks at the state directly, since the digests do not tell whether the fight
    // went through its stages.
    bool manned = false, shells = false;
    for (uint64_t t = 0; t < 1200; ++t) {
        r->tick(t);
        manned = manned || r->rig.turret().state == rts::kManned;
        shells = shells || r->rig.count_class(kTurretShellClass) > 0;
    }
    EXPECT_TRUE(manned);
    EXPECT_TRUE(shells);
    EXPECT_EQ(r->rig.turret().state, rts::kDestroyed);
    // The calls left over are those of the last tick, so the wreck is still queuing its tint when
    // the run ends.
    EXPECT_FALSE(r->rig.level.game.deferred.calls.empty());
}

}  // namespace
}  // namespace qz::game
