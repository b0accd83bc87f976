// The dodiv drone's shot: the meeting time against a plain model, the homing
// only toward the hero in bodies 1 and 2, the trail's draws, the fly-by
// sound once, the impacts (never the shooter; through walls without one),
// the lost target, the end of its life and the burst; and the drone's fire
// that makes it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/tests/support/dodiv_drones.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace dsv = dodiv_drone_shot_pvar;
namespace ddv = dodiv_drone_pvar;
using test::DroneArena;

// Rows of the moby table; row 0 is the hero's. A target whose state is 254 ends the shot on its
// next update, so tests that aim at kOther set its state to 1 first.
constexpr uint64_t kShot = 3, kShooter = 1, kOther = 2;

Ps2Float shot_w(float v) { return Ps2Float::from_host(v); }

// Runs the shot's own update and nothing else, so target, shooter and hero hold still while it
// flies. The frame counter goes up before each update.
void shot_tick(DroneArena& r, uint64_t row = kShot, int n = 1) {
    for (int k = 0; k < n; ++k) {
        ++r.ctx.frame;
        dodiv_drone_shot_update(r.ctx, row);
    }
}

// The meeting time as the quadratic a t^2 + b t + c = 0 with c = -(h^2 +
// |d|^2): the two roots (-b +- sqrt|b^2 - 4ac|) / 2a, the larger positive.
Ps2Float shot_model_meeting(float f, float dx, float dy, float h, float vx, float vy) {
    // The model works in Ps2Float throughout because its result is compared bit for bit; host
    // floats could round differently.
    const Ps2Float F = shot_w(f), X = shot_w(dx), Y = shot_w(dy), H = shot_w(h), U = shot_w(vx), V = shot_w(vy);
    // Positive when the shot is faster than the target. With c at or below zero the two roots then
    // have opposite signs, so at most one of them is positive.
    const Ps2Float a = F * F - (U * U + V * V);
    const Ps2Float b = shot_w(-2.0f) * (U * X + V * Y);
    // Holding -c turns the -4ac under the root into +4a * minus_c. For the still target at (6, 8)
    // and speed 0.5: a = 0.25, b = 0, minus_c = 100, root = 10, den = 0.5, so t = 20, which is 10
    // / 0.5.
    const Ps2Float minus_c = H * H + X * X + Y * Y;
    // The absolute value keeps the square root defined when the discriminant is negative, which
    // can happen only with a negative a.
    const Ps2Float root = ps2_sqrt(ps2_abs(shot_w(4.0f) * a * minus_c + b * b));
    const Ps2Float den = ps2::kTwo * a;
    Ps2Float best = ps2::kZero;
    for (const Ps2Float t : {(-b + root) / den, (-b - root) / den})
        if (t > ps2::kZero && t > best) best = t;
    // Zero stands for no meeting. Running away at 0.3 from a shot of 0.2 gives a = -0.05, b = -3
    // and root = 2, so the roots are -50 and -10 and neither is taken.
    return best;
}

TEST(DodivDroneShot, MeetingTimeMatchesThePlainModelAndMeetsTheTarget) {
    struct Case {
        const char* what;
        float f, dx, dy, h, vx, vy;
        bool meets;
    };
    const Case cases[] = {
        {"a still target: distance / speed", 0.5f, 6, 8, 0, 0, 0, true},
        {"a still target above", 0.5333f, 3, -4, 2.5f, 0, 0, true},
        {"crossing the line of fire", 0.5333f, 10, 2, -1, 0, 0.1f, true},
        {"coming nearer", 0.5333f, 12, 0, 1, -0.2f, 0.05f, true},
        {"running away, slower than the shot", 0.5333f, 5, 5, 0, 0.2f, 0.2f, true},
        {"running away faster: no positive root", 0.2f, 5, 0, 0, 0.3f, 0, false},
        {"on the spot: none", 0.5333f, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const Ps2Float t = dodiv_drone_shot_meeting_time(shot_w(c.f), shot_w(c.dx), shot_w(c.dy), shot_w(c.h),
                                                         shot_w(c.vx), shot_w(c.vy));
        // Compares the raw bits, so a reordered multiplication that changes only the last bit
        // fails here.
        EXPECT_EQ(t.bits, shot_model_meeting(c.f, c.dx, c.dy, c.h, c.vx, c.vy).bits) << c.what;
        const float tt = t.to_host();
        EXPECT_EQ(tt > 0.0f, c.meets) << c.what;
        if (!c.meets) continue;
        // A check that does not lean on the model: move the target on for tt ticks and see that
        // its distance equals the shot's speed times tt, within a thousandth. The height
        // difference has no velocity, so it stays c.h.
        const float mx = c.dx + c.vx * tt, my = c.dy + c.vy * tt;
        const float reach = std::sqrt(mx * mx + my * my + c.h * c.h);
        EXPECT_NEAR(reach, c.f * tt, 1e-3f * reach) << c.what << ": the shot reaches the point in that time";
    }
}

// ---- Homing ----------------------------------------------------------------------------

TEST(DodivDroneShot, HomesOnlyOnTheHeroInBodiesOneAndTwo) {
    struct Case {
        const char* what;
        uint8_t body;
        bool at_hero;
        bool turns;
    };
    const Case cases[] = {
        {"body 0: straight", 0, true, false},
        {"body 1: turns", 1, true, true},
        {"body 2: turns", 2, true, true},
        {"body 1, another target: straight", 1, false, false},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.moby(kOther).state = 1;
        r.hero_at(120, 110);
        r.ctx.hero.active_body = c.body;
        // After the velocity come the shooter's row, negative where there is none, and the
        // target's row. The shot starts along +x with y exactly 0, so any turn shows up as a
        // nonzero y.
        r.shot(kShot, 100, 100, 12, 0.5333f, 0, 0, -1, c.at_hero ? 0 : int64_t(kOther));
        shot_tick(r);
        const Ps2Vec v = pvar_read_vec4(r.ctx.table, kShot, dsv::kVelocity);
        EXPECT_EQ(v.y.to_host() != 0.0f, c.turns) << c.what;
        EXPECT_EQ(r.moby(kShot).rotation.x.to_host() != 0.0f, c.turns) << c.what << ": the roll";
        if (c.turns) {
            EXPECT_GT(v.y.to_host(), 0.0f) << c.what << ": toward the hero's side";
            EXPECT_NEAR(std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host()), 0.5333f, 1e-5f)
                << c.what << ": the speed kept";
            EXPECT_NEAR(r.f(kShot, dsv::kTurnRate), 0.0017453295f, 1e-9f) << c.what << ": one full-gain step";
        }
        // An exact comparison that fixes the order of steps: the velocity is turned first and then
        // added. Moving by the old velocity would give 100.5333 in the turning cases too.
        EXPECT_EQ(r.moby(kShot).position.x, shot_w(100.0f) + v.x) << c.what << ": moved by the new velocity";
    }
}

TEST(DodivDroneShot, BodyTwoAimsTwoAboveTheGround) {
    // Indexed by body number, so the results sit in slots 1 and 2.
    float pitch[3] = {};
    for (uint8_t body : {1, 2}) {
        DroneArena r;
        r.hero_at(110, 100, 8);
        r.ctx.hero.active_body = body;
        // The height 8.2 is the hero's ground, 8, plus the 0.2 that body 1 aims above it. Body 1
        // therefore flies level, and a pitch in body 2 can come only from its higher aim.
        r.shot(kShot, 100, 100, 8.2f, 0.5333f, 0, 0, -1, 0);
        // Clears the pitch rate so that the pitch after one tick comes from this tick's aim and
        // not from a rate set up with the shot.
        pvar_write_f32(r.ctx.table, kShot, dsv::kPitchRate, shot_w(0));
        shot_tick(r);
        pitch[body] = r.moby(kShot).rotation.y.to_host();
    }
    EXPECT_LT(std::abs(pitch[1]), 1e-6f) << "body 1: the ground + 0.2 is the shot's own height";
    // A negative rotation.y is nose up.
    EXPECT_LT(pitch[2], -0.001f) << "body 2: 2 higher, the nose goes up";
}

// ---- Trail, fly-by, life -----------------------------------------------------------------

TEST(DodivDroneShot, TheTrailDrawsSixStepsAndCountsTwoPuffs) {
    // Run with and without particles because the random draws must not depend on them: a skipped
    // draw would shift the later random values and make the two kinds of run drift apart.
    for (bool with_particles : {false, true}) {
        DroneArena r(with_particles);
        r.moby(kOther).state = 1;
        r.shot(kShot, 100, 100, 12, 0.5333f, 0, 0, -1, int64_t(kOther));
        const uint32_t before = r.ctx.seed;
        shot_tick(r);
        EXPECT_EQ(r.ctx.seed, rand_steps(before, 6)) << with_particles;
        EXPECT_EQ(r.game().particle_types.counts[4], 2u) << with_particles;
    }
}

// The two puffs' records over many ticks: lives and growths inside their
// ranges (15..22 and 30..60 scaled, 20..35 and 50..75), the flame drawn over
// the smoke, both without a velocity of their own.
TEST(DodivDroneShot, TheTrailsRecordsStayInTheirRanges) {
    DroneArena r(true);
    r.moby(kOther).state = 1;
    // At 0.01 per tick the shot covers just 2 units in 200 ticks and its life of 100000 does not
    // run out, so each tick leaves its two puffs: 400 records.
    r.shot(kShot, 100, 100, 12, 0.01f, 0, 0, -1, int64_t(kOther), 100000);
    for (int k = 0; k < 200; ++k) shot_tick(r);
    const std::vector<Type04Params>& puffs = r.run.particles.type04;
    ASSERT_EQ(puffs.size(), 400u);
    // Slot 0 is for the first puff of a tick and slot 1 for the second. The lows start above and
    // the highs below the expected values, so the first record replaces them.
    int32_t lo[2] = {1000, 1000}, hi[2] = {0, 0}, glo[2] = {1000, 1000}, ghi[2] = {0, 0};
    for (size_t k = 0; k < puffs.size(); ++k) {
        const size_t w = k % 2;
        lo[w] = std::min(lo[w], puffs[k].frames);
        hi[w] = std::max(hi[w], puffs[k].frames);
        glo[w] = std::min<int32_t>(glo[w], puffs[k].growth);
        ghi[w] = std::max<int32_t>(ghi[w], puffs[k].growth);
        EXPECT_EQ(puffs[k].start_size, 40);
        EXPECT_EQ(puffs[k].blend_index, w == 0 ? 1 : 0);
        EXPECT_EQ(puffs[k].colour_a, w == 0 ? 0x6f00afffu : 0x1fffffffu);
        EXPECT_EQ(puffs[k].velocity, Ps2Vec{});
    }
    // Both ends of each range must turn up, not merely hold. With 200 samples per puff, a change
    // in the order of the draws can miss an end even though the range itself is still right.
    EXPECT_EQ(lo[0], 15);
    EXPECT_EQ(hi[0], 22);
    EXPECT_EQ(lo[1], 30);
    EXPECT_EQ(hi[1], 60);
    EXPECT_EQ(glo[0], 20);
    EXPECT_EQ(ghi[0], 35);
    EXPECT_EQ(glo[1], 50);
    EXPECT_EQ(ghi[1], 75);
}

TEST(DodivDroneShot, FlyBySoundPlaysOnceWhenItPassesTheHero) {
    DroneArena r;
    r.hero_at(110, 101, 12);
    r.moby(kOther).state = 1;
    r.shot(kShot, 100, 100, 12, 0.5333f, 0, 0, -1, int64_t(kOther));
    int played_at = -1, plays = 0;
    // k counts from zero, so x before step k is 100 + 0.5333k: 110.13 at k = 19 and 110.67 at k =
    // 20, where the gap to the hero's x of 110 first grows.
    for (int k = 0; k < 60; ++k) {
        const size_t before = r.game().moby_events.size();
        shot_tick(r);
        // Looks only at the events added by this tick, so an earlier sound is not counted again.
        for (size_t e = before; e < r.game().moby_events.size(); ++e)
            if (r.game().moby_events[e].class_id_again == kDodivDroneShotClass) {
                ++plays;
                played_at = k;
            }
    }
    EXPECT_EQ(plays, 1);
    // Nearest the hero from x 110.13 (tick 19); the gap grows on tick 20.
    EXPECT_EQ(played_at, 20);
    // The flag stays set once the sound has played and the shot flies on for 39 more ticks without
    // a second one.
    EXPECT_EQ(r.i(kShot, dsv::kFlyBy), 1);
}

TEST(DodivDroneShot, NoFlyByBeyondFive) {
    DroneArena r;
    r.hero_at(110, 106, 12);
    r.moby(kOther).state = 1;
    r.shot(kShot, 100, 100, 12, 0.5333f, 0, 0, -1, int64_t(kOther));
    shot_tick(r, kShot, 60);
    // The closing flag shows that the shot did approach the hero, so it is the distance that holds
    // the sound back. In 60 ticks it travels 32 units, well past the hero 10 ahead.
    EXPECT_EQ(r.i(kShot, dsv::kClosing), 1);
    EXPECT_EQ(r.i(kShot, dsv::kFlyBy), 0) << "6 to the side: never within 5";
}

TEST(DodivDroneShot, TheEndsOfAShot) {
    struct Case {
        const char* what;
        int32_t life;
        uint8_t target_state;
        bool removed_target;
        int ticks_to_burst;
    };
    const Case cases[] = {
        {"life 3", 3, 1, false, 3},
        {"life 1: at once", 1, 1, false, 1},
        {"the target removed", 300, 254, false, 1},
        {"the target row gone", 300, 1, true, 1},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.moby(kOther).state = c.target_state;
        // Row 5000 lies past the end of the table, which must count as a lost target. The slow
        // 0.01 flight keeps the shot clear of anything it could hit.
        r.shot(kShot, 100, 100, 12, 0.01f, 0, 0, -1, c.removed_target ? 5000 : int64_t(kOther), c.life);
        int ticks = 0;
        // State 1 is flight and state 2 the burst. The cap of 10 makes a shot that does not end
        // fail the count below instead of hanging the test.
        while (r.moby(kShot).state == 1 && ticks < 10) {
            shot_tick(r);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks_to_burst) << c.what;
        const size_t events = r.game().moby_events.size();
        // Ending and bursting take separate ticks: the tick that ends the flight only sets state
        // 2, and this next one removes the shot and adds exactly one event, the burst sound.
        shot_tick(r);
        EXPECT_TRUE(r.gone(kShot)) << c.what;
        ASSERT_EQ(r.game().moby_events.size(), events + 1) << c.what;
        EXPECT_EQ(r.game().moby_events.back().class_id_again, kDodivDroneShotBurstSound) << c.what;
    }
}

TEST(DodivDroneShot, TheBurstGlowsOnlyOffLevelTen) {
    for (uint32_t level : {10u, 9u}) {
        DroneArena r;
        r.game().current_level = level;
        r.shot(kShot, 100, 100, 12, 0.01f, 0, 0, -1, 0);
        r.moby(kShot).state = 2;
        // Notes which rows are live before the burst, so that only mobys made by this tick are
        // counted as glows.
        const std::vector<bool> before = r.live();
        shot_tick(r);
        EXPECT_TRUE(r.gone(kShot)) << level;
        size_t glows = 0;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
            if (!before[s] && !r.gone(s) && r.moby(s).class_id == kCreatureFxMobyClass) ++glows;
        EXPECT_EQ(glows, level == 10 ? 0u : 1u) << level;
    }
}

// ---- Impacts ---------------------------------------------------------------------------

TEST(DodivDroneShot, ImpactsNeverTheShooterAndWallsOnlyWithOne) {
    struct Case {
        const char* what;
        float x, y, z, vx, vy, vz;
        bool shooter_alive;
        bool stand_in_path;  // a solid moby 1 ahead
        bool shooter_in_path;
        bool bursts;
    };
    // Each case is a single step of 0.5333. Into the wall it goes from y 159.8 to 160.33, into the
    // floor from z 8.3 to 7.77, and a moby at x 100.3 lies within the first step from x 100.
    const Case cases[] = {
        {"into the wall with a shooter", 100, 159.8f, 12.3f, 0, 0.5333f, 0, true, false, false, true},
        {"into the wall without one: through", 100, 159.8f, 12.3f, 0, 0.5333f, 0, false, false, false, false},
        {"into the floor with a shooter", 100, 100, 8.3f, 0, 0, -0.5333f, true, false, false, true},
        {"through its own shooter", 100, 100, 9, 0.5333f, 0, 0, true, false, true, false},
        {"into another moby", 100, 100, 9, 0.5333f, 0, 0, true, true, false, true},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.moby(kOther).state = 1;
        r.moby(kShooter).state = c.shooter_alive ? 1 : moby_state::kRemovedStatic;
        // Parks the shooter far off the line of flight; the shooter_in_path case then moves it to
        // just ahead of the shot.
        r.stand(kShooter, 50, 50, 9);
        if (c.shooter_in_path) r.stand(kShooter, 100.3f, 100, 9);
        if (c.stand_in_path) r.stand(4, 100.3f, 100, 9);
        r.shot(kShot, c.x, c.y, c.z, c.vx, c.vy, c.vz, c.shooter_alive ? int64_t(kShooter) : -5000, int64_t(kOther));
        shot_tick(r);
        EXPECT_EQ(r.moby(kShot).state == 2, c.bursts) << c.what;
        if (c.stand_in_path) {
            // The hit is looked up from the struck moby's side, row 4, and must exist before its
            // record is read.
            const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, 4);
            ASSERT_TRUE(e.has_value()) << c.what;
            const DamageRecord& d = r.game().damage_table.records[*e];
            EXPECT_EQ(d.hit_kind, 0x10003) << c.what;
            // The damage names the shot's own row as its source, not the row of the shooter.
            EXPECT_EQ(d.source, kShot) << c.what;
            EXPECT_EQ(d.strength.to_host(), 1.0f) << c.what;
            // The direction is not simply the flight direction: x is 1 along the flight, but z is
            // 1 as well although the shot flies level.
            EXPECT_EQ(d.direction.x.to_host(), 1.0f) << c.what;
            EXPECT_EQ(d.direction.z.to_host(), 1.0f) << c.what;
        }
    }
}

// ---- The drone's fire ----------------------------------------------------------------------

TEST(DodivDroneShot, TheDroneFiresOnFramesOneAndSixteen) {
    struct Case {
        const char* what;
        bool clear;
        int32_t kind;
        uint8_t frame;
        bool fires;
    };
    const Case cases[] = {
        {"frame 1, clear", true, 0, 1, true},
        {"frame 16, clear", true, 0, 16, true},
        {"frame 8: no shot", true, 0, 8, false},
        {"frame 1, blocked", false, 0, 1, false},
        {"frame 1, kind 2", true, 2, 1, false},
    };
    for (const Case& c : cases) {
        DroneArena r;
        r.drone(kShooter);
        r.place(kShooter, 110, 120, 12);
        r.set_i(kShooter, ddv::kTargetKind, c.kind);
        // Sequence 3 is the one the drone fires in. The frame is set by hand at phase 0, so the
        // case's frame number decides whether a shot is due.
        r.moby(kShooter).anim.current_sequence = 3;
        r.moby(kShooter).anim.target_sequence = 3;
        r.moby(kShooter).anim.current_frame = c.frame;
        r.moby(kShooter).anim.next_frame = static_cast<uint8_t>(c.frame + 1);
        r.moby(kShooter).anim.phase = shot_w(0.0f);
        r.moby(kShooter).anim.speed = shot_w(1.0f);
        r.moby(kShooter).anim.step = shot_w(0.5f);
        const std::vector<bool> before = r.live();
        dodiv_drone_fire(r.ctx, kShooter, 0, creature_host::point(120, 120, 12, 0), c.clear);
        // When nothing was made the row is not below the table's size, hence the bounds test
        // before the class is read.
        const uint64_t made = r.made_since(before);
        const bool fired = made < r.ctx.table.size() && r.moby(made).class_id == kDodivDroneShotClass;
        EXPECT_EQ(fired, c.fires) << c.what;
        if (!c.fires || !fired) {
            // A blocked line or target kind 2 also ends the firing sequence by asking for sequence
            // 2. Frame 8 is merely between shots, so nothing is asked of it here.
            if (!c.clear || c.kind == 2) {
                EXPECT_EQ(r.moby(kShooter).anim.target_sequence, 2) << c.what << ": back to 2";
            }
            continue;
        }
        // Rows are stored plus one, which leaves 0 free for none. The shooter in row 1 is stored
        // as 2 and the hero in row 0 as 1.
        EXPECT_EQ(r.i(made, dsv::kShooter), int32_t(kShooter + 1)) << c.what;
        EXPECT_EQ(r.i(made, dsv::kTarget), 1) << c.what;
        EXPECT_EQ(r.i(made, dsv::kLife), 300) << c.what;
        const Ps2Vec v = pvar_read_vec4(r.ctx.table, made, dsv::kVelocity);
        EXPECT_NEAR(std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host()), 0.53333336f, 1e-6f) << c.what;
        EXPECT_EQ(r.game().particle_types.counts[44], 24u) << c.what << ": the muzzle ring";
    }
}

TEST(DodivDroneShot, TheRegistryRowRunsTheShot) {
    // Ties the registry to the routine tested above; a row that pointed elsewhere would leave the
    // other tests passing while the scheduler ran something else.
    EXPECT_EQ(test::only_row_routine("U363 819"), &dodiv_drone_shot_update);
}

}  // namespace
}  // namespace qz::game
