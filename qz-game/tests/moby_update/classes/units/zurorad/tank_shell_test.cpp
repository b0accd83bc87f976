// The tank's shells over the tank field: the launch on frames 4 and 10 along
// the turret's aim, the flight under gravity until it meets something or its
// 300 frames run out, the owner's own body passed through, the burst of 37
// particles with its draws and the blast's hits; a headless firing run
// pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/tank_shell.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank_combat.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/tank_field.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace ssv = tank_shell_pv;
using test::kTankRow;

// A tank started on patrol, turned to fire with its turret aimed.
struct ShellField : test::TankField {
    ShellField() : TankField(96, 10) {
        tick();
        // Forced after the tick, so that the cases can call the firing routine directly without
        // waiting for the tank to decide to fire.
        me().state = tank_state::kFiring;
    }
    MobyRecord& me() { return moby(kTankRow); }
    std::vector<uint64_t> shells() const { return live_of(kTankShellClass); }
    // The tank's firing animation at the frame (and the phase into it).
    void at_frame(uint8_t frame, float phase = 0.0f) {
        MobyRecord& m = me();
        // Current and target sequence are set alike, so the tank is in its firing animation and
        // not on the way to it.
        m.anim.current_sequence = m.anim.target_sequence = 2;
        m.anim.current_frame = frame;
        m.anim.next_frame = static_cast<uint8_t>(frame + 1);
        m.anim.phase = ch::w(phase);
        m.anim.speed = ch::w(1.0f);
        m.anim.step = ch::w(1.0f);
    }
    // A shell in flight at the point with the velocity, owned by the tank.
    uint64_t shell_at(float x, float y, float z, const ch::Vec4& v) {
        // The shell comes from a real launch, which sets its owner, state and flight time; then
        // position and velocity are overwritten. Frame 4 is needed because other frames may launch
        // nothing, and back() on an empty list is undefined. The launch draws from the generator,
        // so take a seed after this call.
        at_frame(4);
        zurorad_tank_fire(ctx, kTankRow);
        const uint64_t s = shells().back();
        place(s, x, y, z);
        ch::set_pvar_vec(ctx.table, s, ssv::kVelocity, v);
        return s;
    }
    void fly(uint64_t s) { zurorad_tank_shell_update(ctx, s); }
};

// The whole frame decides and the phase does not: 4 with a phase of 0.5 still fires, while 9 with
// 0.5 does not yet count as 10. Frames 3, 5, 9 and 11 guard both sides.
TEST(TankShell, LaunchedOnFrames4And10) {
    struct Case {
        uint8_t frame;
        float phase;
        bool fires;
    };
    const Case cases[] = {{3, 0.0f, false}, {4, 0.0f, true},  {4, 0.5f, true},  {5, 0.0f, false},
                          {9, 0.5f, false}, {10, 0.0f, true}, {11, 0.0f, false}};
    for (const Case& c : cases) {
        ShellField f;
        f.at_frame(c.frame, c.phase);
        const uint32_t seed = f.ctx.seed;
        zurorad_tank_fire(f.ctx, kTankRow);
        // An assert and not an expect, since the code below reads the first shell and must not run
        // without one.
        ASSERT_EQ(f.shells().size(), c.fires ? 1u : 0u) << int(c.frame) << " " << c.phase;
        if (!c.fires) {
            // A frame that does not fire must not draw either, or the random numbers of everything
            // after it would shift.
            EXPECT_EQ(f.ctx.seed, seed);
            continue;
        }
        EXPECT_EQ(test::steps_between(seed, f.ctx.seed), 1) << "the roll";
        const MobyRecord& s = f.moby(f.shells()[0]);
        EXPECT_EQ(s.state, tank_shell_state::kFlying);
        // The owner is kept as row + 1, so whoever reads this word has to take 1 off to get the
        // row.
        EXPECT_EQ(pvar_read_u32(f.ctx.table, f.shells()[0], ssv::kOwner), kTankRow + 1);
        EXPECT_EQ(ch::pvar_i32(f.ctx.table, f.shells()[0], ssv::kFlight), ch::scaled_frames(f.ctx, 300));
        EXPECT_EQ(s.position, f.me().position) << "the muzzle of a class without joints";
    }
}

// The flight's yaw is the tank's heading plus the turret's yaw, brought back into the range by one
// turn at most: 2.5 + 1 = 3.5, less 6.283 gives -2.783. The speed is 1/3 a tick.
TEST(TankShell, AimedAlongTheTurret) {
    struct Case {
        const char* what;
        float heading, yaw, pitch;
        float expect_yaw;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"ahead", 0.0f, 0.0f, 0.0f, 0.0f},
        {"turret turned", 1.0f, 0.5f, 0.0f, 1.5f},
        {"pitched down", 0.0f, 0.0f, 0.3f, 0.0f},
        {"past pi: wrapped once", 2.5f, 1.0f, -0.2f, 3.5f - 2 * pi},
        {"below -pi: wrapped once", -2.5f, -1.0f, 0.1f, -3.5f + 2 * pi},
    };
    for (const Case& c : cases) {
        ShellField f;
        f.me().rotation.z = ch::w(c.heading);
        ch::set_pvar_f32(f.ctx.table, kTankRow, tank_pv::kYaw, c.yaw);
        ch::set_pvar_f32(f.ctx.table, kTankRow, tank_pv::kPitch, c.pitch);
        f.at_frame(10);
        zurorad_tank_fire(f.ctx, kTankRow);
        ASSERT_EQ(f.shells().size(), 1u) << c.what;
        const uint64_t s = f.shells()[0];
        const ch::Vec4 v = ch::pvar_vec(f.ctx.table, s, ssv::kVelocity);
        EXPECT_NEAR(v[0], std::cos(c.pitch) * std::cos(c.expect_yaw) / 3.0f, 1e-6f) << c.what;
        EXPECT_NEAR(v[1], std::cos(c.pitch) * std::sin(c.expect_yaw) / 3.0f, 1e-6f) << c.what;
        // A positive pitch aims down, hence the minus: 0.3 gives -0.2955 / 3 = -0.0985.
        EXPECT_NEAR(v[2], -std::sin(c.pitch) / 3.0f, 1e-6f) << c.what;
        // The shell is turned a quarter turn from its direction of flight, and this sum is not
        // wrapped: in the last case 2.783 + 1.571 = 4.354, which is past pi.
        EXPECT_NEAR(ch::f(f.moby(s).rotation.z), std::atan2(v[1], v[0]) + 1.5707964f, 1e-6f) << c.what;
        EXPECT_LE(std::abs(ch::f(f.moby(s).rotation.x)), pi) << c.what;
    }
}

TEST(TankShell, FlightUnderGravityUntilItsFramesRunOut) {
    ShellField f;
    // High enough that gravity cannot bring it to the floor in time. Over 300 ticks the fall is
    // 0.003 * (0 + 1 + ... + 299), about 134.6, which ends near 465 and so above the 400 checked
    // below.
    const uint64_t s = f.shell_at(100, 100, 600, {0.2f, 0.0f, 0.0f, 0.0f});
    f.fly(s);
    // The first tick moves by the launch velocity exactly; gravity after.
    EXPECT_EQ(ch::vec(f.moby(s).position), (ch::Vec4{100.2f, 100, 600, 0}));
    EXPECT_FLOAT_EQ(ch::pvar_vec(f.ctx.table, s, ssv::kVelocity)[2], -0.0030000005f);
    // Starts at 1 for the tick already flown above; the limit of 1000 ends the loop if the shell
    // never bursts.
    int ticks = 1;
    while (f.moby(s).state == tank_shell_state::kFlying && ticks < 1000) f.fly(s), ++ticks;
    EXPECT_EQ(ticks, ch::scaled_frames(f.ctx, 300)) << "burst in mid-air";
    EXPECT_GT(ch::f(f.moby(s).position.z), 400.0f);
    // Running out of frames only changes the state; the burst and the removal come with the next
    // update.
    f.fly(s);
    EXPECT_GE(f.moby(s).state, moby_state::kRemovedStatic);
}

TEST(TankShell, StoppedByTheFloorWhereItMeetsIt) {
    ShellField f;
    // The first tick goes from 8.3 to 8.1 and gravity makes the speed -0.203. The second would end
    // at 7.897, below the floor at 8, so the shell is put at 8.0 and set to explode.
    const uint64_t s = f.shell_at(100, 100, 8.3f, {0.0f, 0.0f, -0.2f, 0.0f});
    f.fly(s);
    f.fly(s);
    EXPECT_EQ(f.moby(s).state, tank_shell_state::kExploding);
    EXPECT_FLOAT_EQ(ch::f(f.moby(s).position.z), 8.0f) << "at the floor";
    f.fly(s);
    EXPECT_GE(f.moby(s).state, moby_state::kRemovedStatic);
}

TEST(TankShell, ItsOwnTankFirstInTheContactListIsPassed) {
    struct Case {
        const char* what;
        bool tank_solid, other;
        bool bursts;
    };
    // The first listed object decides: the tank's row comes before the
    // other object's.
    const Case cases[] = {
        {"inside its own tank", true, false, false},
        {"its own tank first, another after it", true, true, false},
        {"another object alone", false, true, true},
    };
    for (const Case& c : cases) {
        ShellField f;
        const ch::Vec4 p = ch::vec(f.me().position);
        // A body of its own makes the tank something the shell can touch; the last case leaves it
        // out, so the other object stands alone in the list.
        if (c.tank_solid) f.solid(kTankRow, 2.0f);
        if (c.other) {
            f.moby(5).class_id = 61;
            f.moby(5).state = 1;
            f.place(5, p[0], p[1], p[2]);
            f.solid(5, 1.0f);
        }
        // Half a unit above the tank's position and almost still, so the contact comes from where
        // the shell is and not from how far it flies.
        const uint64_t s = f.shell_at(p[0], p[1], p[2] + 0.5f, {0.01f, 0.0f, 0.0f, 0.0f});
        f.fly(s);
        // An object met here ends the shell within the same tick, while the floor needs one more
        // update after the stop.
        EXPECT_EQ(f.moby(s).state >= moby_state::kRemovedStatic, c.bursts) << c.what;
        // A shell that stops on its own tank (word 20 set) bursts there.
        if (c.tank_solid && !c.other) {
            // Set by hand on the shell that has just passed through its tank: with the word at 1
            // the same contact bursts it on the next tick.
            pvar_write_u32(f.ctx.table, s, ssv::kOwnStop, 1);
            f.fly(s);
            EXPECT_GE(f.moby(s).state, moby_state::kRemovedStatic) << c.what;
        }
    }
}

TEST(TankShell, TheBurstAndItsHits) {
    ShellField f;
    const uint64_t s = f.shell_at(120, 120, 9, {0.0f, 0.0f, 0.0f, 0.0f});
    f.moby(5).class_id = 60;
    f.moby(5).state = 1;
    // The target stands 0.5 to the side of the burst, so the hit checked at the end comes from the
    // blast and not from flight.
    f.place(5, 120.5f, 120, 9);
    f.solid(5, 0.3f);
    // Skips the flight, so that the next update is the burst and nothing else draws.
    f.moby(s).state = tank_shell_state::kExploding;
    const uint32_t seed = f.ctx.seed;
    const size_t events = f.game().moby_events.size();
    f.fly(s);
    EXPECT_GE(f.moby(s).state, moby_state::kRemovedStatic);
    // 50 iterations less the 13 with i % 4 == 1 (1, 5, ..., 49), which make no particle.
    EXPECT_EQ(f.game().particle_types.counts[16], 37u);
    // Five draws an iteration, two more for the particle of iterations 0
    // and 2 (mod 4), six more for those of 3; one for each spawn.
    EXPECT_EQ(test::steps_between(seed, f.ctx.seed), 12 * 30 + 7 + 5 + 37);
    EXPECT_EQ(f.game().moby_events.size(), events + 1);
    EXPECT_NE(f.moby(5).damage_slot, 255) << "the blast's hit";
}

TEST(TankShell, TheBurstAgainstAPlainModel) {
    for (const uint32_t seed : {0x5u, 0x31337u, 0xfeedbeefu}) {
        ShellField f;
        ParticleSystem system;
        f.ctx.particles = &system;
        f.creature.particles_succeed = true;
        const uint64_t s = f.shell_at(120, 121, 9, {0.0f, 0.0f, 0.0f, 0.0f});
        // An odd value in w, to see that it reaches word 3 of each request unchanged.
        f.moby(s).position.w = ch::w(0.5f);
        f.moby(s).state = tank_shell_state::kExploding;
        f.ctx.seed = seed;
        f.fly(s);
        const std::vector<Type16Request>& made = f.creature.type16;
        ASSERT_EQ(made.size(), 37u);
        const MobyEvent& e = f.game().moby_events.back();
        EXPECT_EQ(e.sound, 0);
        EXPECT_EQ(e.kind, 0u);
        uint32_t m = seed;
        const auto rnd = [&m](float a, float b) { return ps2_rand_float(m, ch::w(a), ch::w(b)).to_host(); };
        // The upper limit of the upward speed for each kind i % 4. The last is below the lower
        // limit of 1/15; that kind draws the value but does not use it.
        const float tops[4] = {0.23333335f, 0.36666667f, 0.20000002f, 0.0f};
        // Counts the requests apart from i, because the iterations with i % 4 == 1 make none.
        size_t k = 0;
        for (int i = 0; i < 50; ++i) {
            const float a = rnd(-1.0f / 120, 1.0f / 120), b = rnd(-1.0f / 120, 1.0f / 120);
            const float c = rnd(1.0f / 15, tops[i % 4]), u = rnd(0.0f, 0.25f);
            const float theta = ps2_rand_angle(m).to_host();
            // The jump comes after the five draws: an iteration without a particle still moves the
            // generator on.
            if (i % 4 == 1) continue;
            // The further from the centre, the less it rises: u = 0.25 takes 8 * 0.25 / 60 = 0.033
            // off the speed.
            float vx = a, vy = b, vz = c - 8.0f * u / 60.0f, size = 150000.0f;
            uint32_t first = 0, second = 0;
            int32_t lo = 60, hi = 120;
            if (i % 4 == 0) {
                size = rnd(200000, 300000);
                first = 0x1F101820u, second = 0x101010u;
            } else if (i % 4 == 2) {
                // A 40 in 100 choice by remainder: a draw of 139 leaves 39 and takes the first
                // colour, 140 leaves 40 and takes the second.
                first = ((rand_next(m) >> 16) & 0x7fffu) % 100 < 40 ? 0x5FF8F8F8u : 0x2F486078u;
                second = 0xF000020u, lo = 30, hi = 45;
            } else {
                const float g = rnd(0.25f, 1.0f), fa = rnd(0.5f, 1.0f), sp = rnd(0.0f, 1.0f);
                const float phi = ps2_rand_angle(m).to_host();
                size = rnd(150000, 200000);
                // The top byte stays 127 while g dims the other three, each cut down to a whole
                // number: g = 0.5 gives 12, 16 and 24, so 0x7F0C1018.
                first = 127u << 24 | uint32_t(24 * g) << 16 | uint32_t(32 * g) << 8 | uint32_t(48 * g);
                // The multiplication copies one byte into the three low ones: fa = 0.5 gives 47,
                // so 0x2F2F2F with a top byte of 0.
                second = uint32_t(95 * fa) * 0x010101u;
                // This kind flies out in a direction of its own from theta and phi, which replaces
                // the a, b and c drawn above.
                vx = std::cos(theta) * (sp / 60) * std::cos(phi);
                vy = std::sin(theta) * (sp / 60) * std::cos(phi);
                vz = std::sin(phi) * (sp / 60);
            }
            // Both ends are included, hence the + 1: for 60 to 120 the remainder by 61 runs from 0
            // to 60.
            const int32_t life = lo + int32_t(((rand_next(m) >> 16) & 0x7fffu) % uint32_t(hi - lo + 1));
            rand_next(m);  // the spawn's own
            const Type16Request& q = made.at(k++);
            const auto word = [&q](size_t n) { return std::bit_cast<float>(q.words[n]); };
            // The particle starts on a circle of radius u around the shell and sinks with it: u =
            // 0.25 puts z at 9 - 0.179 = 8.821.
            EXPECT_FLOAT_EQ(word(0), 120.0f + u * std::cos(theta)) << i;
            EXPECT_FLOAT_EQ(word(1), 121.0f + u * std::sin(theta)) << i;
            EXPECT_FLOAT_EQ(word(2), 9.0f - 0.717f * u) << i;
            EXPECT_EQ(word(3), 0.5f) << i;
            EXPECT_NEAR(word(4), vx, 1e-7f) << i;
            EXPECT_NEAR(word(5), vy, 1e-7f) << i;
            EXPECT_NEAR(word(6), vz, 1e-7f) << i;
            EXPECT_EQ(word(8), size) << i;
            EXPECT_EQ(q.words[9], first) << i;
            EXPECT_EQ(q.words[10], second) << i;
            EXPECT_EQ(static_cast<int32_t>(q.words[11]), life) << i;
            EXPECT_EQ(q.words[12], uint32_t(i % 4)) << i;
        }
        EXPECT_EQ(f.ctx.seed, m) << seed;
    }
}

// The tank patrols with the hero near: it fires on its frames, the shells
// fly, meet the floor and burst.
struct FiringRun : test::TankField {
    FiringRun() : TankField(96, 10) {
        ctx.seed = 0x77aau;
        hero_at(112, 104);
    }
    void step(uint64_t t) {
        ctx.frame = t;
        // The hero leaves two thirds through, so the run also covers the tank without him near and
        // the last shells ending.
        if (t == 400) hero_at(400, 400);
        zurorad_tank_tick(ctx, kTankRow, own);
        moby_anim_advance(ctx, kTankRow);
        // The shells go last, after the tank and its animation, so one launched in this step also
        // makes its first flight in it.
        for (uint64_t s : live_of(kTankShellClass)) zurorad_tank_shell_update(ctx, s);
    }
    TankCombatOwn own;
};

// The name and the length are tied to the run below. The digest takes in the number of events as
// well, so one event more or less changes the values.
const test::GoldenDigests kTankShellGoldens[] = {
    {"TankFiring", 600, 0x69a5c61a8ad71e4d,
     {0xe115b1b45e645369, 0x2e4c48d89a8f97c9, 0x8ac6279ceebc9e86, 0x9cce59e8a6ebc18d, 0x164c18bada5bbeb8,
      0xda0603afbc14ebdf, 0xdfec0a5833985763, 0xf3c8bb22a52b875b, 0x228d6536ccd73c4d, 0xcb0571346ef72cee,
      0x4848b36f409e88ce}},
};

TEST(TankShellHeadless, AFiringRunRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<FiringRun>(); };
    auto tick = [](std::unique_ptr<FiringRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<FiringRun>& f) {
        d.add(f->digest(), f->ctx.game.moby_events.size());
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTankShellGoldens, "TankFiring", digests));
    FiringRun run;
    size_t most = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.step(t);
        // Shells are gone again after their burst, so the highest count is kept; the number alive
        // at the end may well be 0.
        most = std::max(most, run.live_of(kTankShellClass).size());
    }
    EXPECT_GT(most, 0u);
    // One burst makes 37 particles of type 16, so a larger count needs a second one.
    EXPECT_GT(run.ctx.game.particle_types.counts[16], 37u) << "more than one burst";
    // Also pins the entry of the routine table through which this update is found; the runs above
    // call the function directly and would not notice a wrong one.
    EXPECT_EQ(unit_routines()[506], &zurorad_tank_shell_update);
}

}  // namespace
}  // namespace qz::game
