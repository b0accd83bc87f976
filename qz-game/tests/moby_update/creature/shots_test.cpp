// Shots spawned as mobys of their own: the turret shell and its sparks, the
// small shot, the laser, and the two units that only take private words.
#include "qz-game/src/moby_update/creature/shots.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
// The row of the moby that fires. The spawned units store it plus one, so here the word reads 2,
// and 0 is left free to mean no owner.
constexpr uint64_t kParent = 1;

struct RecordingShotParticles final : ShotParticles {
    std::vector<ShotSpark> sparks;
    std::vector<BoundParticle> bound;
    void spark21(ServicesContext&, const ShotSpark& s) override { sparks.push_back(s); }
    void bound26(ServicesContext&, const BoundParticle& p) override { bound.push_back(p); }
};

// Builds a level with the given number of free slots for spawned mobys. The class scales differ on
// purpose: the parent's class 60 has 0.5 and the laser's 1009 has 3.0, so a scale taken from the
// wrong class gives another number.
test::SyntheticLevelBuilder shot_classes(uint64_t dynamic) {
    test::SyntheticLevelBuilder b;
    const auto scaled = [](float s) {
        MobySpawnTemplate t;
        t.scale = w(s);
        return t;
    };
    b.dynamic_slots(dynamic)
        .class_template(458, scaled(1.0f))
        .class_template(184, scaled(2.0f))
        .class_template(1009, scaled(3.0f))
        .class_template(60, scaled(0.5f))
        .class_template(848, scaled(1.0f))
        .class_template(1898, scaled(1.0f));
    return b;
}

// level has to stay declared before ctx: members are initialised in declaration order, and ctx is
// made from level.
struct ShotRig {
    test::CreatureLevel level;
    ServicesContext ctx;
    RecordingShotParticles particles;
    explicit ShotRig(uint64_t dynamic = 4) : level(2, shot_classes(dynamic)), ctx(level.ctx()) {
        MobyRecord& p = level.moby(kParent);
        p.class_id = 60;
        // The parent's scale of 1.0 is twice its class's 0.5. That ratio of 2 is what the laser
        // test later finds in the shot's own scale.
        p.scale = w(1.0f);
        ctx.hero.position = point(0, 0, 0, 1);
    }
    // The first spawn lands in the first dynamic slot, so this row is valid for the first one in a
    // rig; a second spawn sits one row further.
    uint64_t spawned() const { return level.level.play->tick.mobys.first_dynamic; }
    MobyRecord& shot() { return level.moby(spawned()); }
};

using test::steps_between;

// Pitch is negative when the shell points upward, and heading is measured from +x towards +y.
// Direction (0, 1, 1) therefore gives a pitch of minus 45 degrees and a heading of 90. A zero
// direction must give plain zeros, not an undefined angle.
TEST(TurretShell, AimsAlongItsDirection) {
    struct Case {
        const char* what;
        Ps2Vec direction;
        float pitch, heading;
    };
    const Case cases[] = {
        {"straight up", point(0, 0, 1), -1.5707964f, 0.0f},
        {"along +x", point(1, 0, 0), 0.0f, 0.0f},
        {"along +y, rising", point(0, 1, 1), -0.7853982f, 1.5707964f},
        {"no direction", point(0, 0, 0), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShotRig rig;
        // The return value 1 means that a slot was found; without it the shot() read below would
        // look at a row that was never filled.
        ASSERT_EQ(spawn_turret_shell(rig.ctx, rig.particles, true, 1, point(5, 6, 7, 1), c.direction, false, 0), 1);
        const MobyRecord& m = rig.shot();
        EXPECT_EQ(m.class_id, 458);
        EXPECT_FLOAT_EQ(creature_host::f(m.rotation.y), c.pitch);
        EXPECT_FLOAT_EQ(creature_host::f(m.rotation.z), c.heading);
        EXPECT_EQ(creature_host::f(m.rotation.x), 0.0f);
        EXPECT_EQ(m.position, point(5, 6, 7, 1));
        EXPECT_EQ((std::array<uint8_t, 3>{m.colour[0], m.colour[1], m.colour[2]}), (std::array<uint8_t, 3>{160, 160, 160}));
        EXPECT_EQ(m.spawn_mark, 255);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        // The direction is stored as passed, without being brought to unit length: (0, 1, 1) stays
        // (0, 1, 1).
        EXPECT_EQ(pvar_read_vec4(rig.ctx.table, rig.spawned(), 0), c.direction);
    }
}

TEST(TurretShell, OwnerSecondSideAndLifetime) {
    // The lifetime is 240 frames times the frame time factor, halved on level 12: a factor of 2
    // gives 480, and on level 12 it gives 240. side is 1 on an odd frame and -1, seen here as
    // 0xFFFFFFFF, on an even one.
    struct Case {
        const char* what;
        bool owner, second;
        uint64_t frame;
        uint32_t level;
        float factor;
        uint32_t owner_word, second_word, side, lifetime;
    };
    const Case cases[] = {
        {"both, odd frame, level 12", true, true, 3, 12, 1.0f, 2, 3, 1, 120},
        {"neither, even frame", false, false, 4, 3, 1.0f, 0, 0, 0xFFFFFFFFu, 240},
        {"twice the frame time", true, false, 4, 3, 2.0f, 2, 0, 0xFFFFFFFFu, 480},
        {"twice the frame time, level 12", true, false, 4, 12, 2.0f, 2, 0, 0xFFFFFFFFu, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShotRig rig;
        // Frame, level and time factor are read while the shell is being spawned, so they have to
        // be set before the call.
        rig.ctx.frame = c.frame;
        rig.level.game().current_level = c.level;
        rig.level.game().frame_time_factor = w(c.factor);
        // The indices 1 and 2 are passed in each row, even when their flags are false. The stored
        // word is then 0 and not index plus one, so the flag decides.
        spawn_turret_shell(rig.ctx, rig.particles, c.owner, 1, point(5, 6, 7, 1), point(1, 0, 0), c.second, 2);
        const MobyArray& t = rig.ctx.table;
        EXPECT_EQ(pvar_read_u32(t, rig.spawned(), 20), c.owner_word);
        EXPECT_EQ(pvar_read_u32(t, rig.spawned(), 16), c.second_word);
        EXPECT_EQ(pvar_read_u32(t, rig.spawned(), 28), c.side);
        EXPECT_EQ(pvar_read_u32(t, rig.spawned(), 24), c.lifetime);
    }
}

// Ten sparks on a ring across the line of flight: each draws an angle, a
// speed, a life and three timers (60 draws), and the type-2 request one more
// without a particle system.
TEST(TurretShell, TenSparksOnARingAcrossTheFlight) {
    for (const Ps2Vec& direction : {point(0, 0, 1), point(1, 0, 0)}) {
        ShotRig rig;
        const uint32_t before = rig.ctx.seed;
        spawn_turret_shell(rig.ctx, rig.particles, false, 0, point(5, 6, 7, 1), direction, false, 0);
        // Ten sparks at seven draws each make 70. The seventh belongs to the smoke request, which
        // must be spent without a particle system too, or the random stream would depend on
        // whether one is present.
        EXPECT_EQ(steps_between(before, rig.ctx.seed), 70);
        ASSERT_EQ(rig.particles.sparks.size(), 10u);
        // The type count rises for each request, even though no particle system takes it.
        EXPECT_EQ(rig.level.game().particle_types.counts.at(2), 10u);
        const std::array<float, 3> d{creature_host::f(direction.x), creature_host::f(direction.y), creature_host::f(direction.z)};
        for (const ShotSpark& s : rig.particles.sparks) {
            const std::array<float, 3> v{s.velocity[0], s.velocity[1], s.velocity[2]};
            // A dot product of 0 with the flight direction means that the spark moves in the plane
            // across it. The direction along x shows that the ring turns with the shell and is not
            // fixed to the ground plane.
            EXPECT_NEAR(dot3(v, d), 0.0f, 1e-6f);
            const float speed = std::sqrt(dot3(v, v));
            // The speed is drawn between 2 and 4 units a second and divided by 60 for one frame.
            // The small margin covers the rounding of three components that are squared, summed
            // and rooted again.
            EXPECT_GE(speed, 2.0f / 60.0f - 1e-6f);
            EXPECT_LT(speed, 4.0f / 60.0f + 1e-6f);
            EXPECT_EQ(s.velocity[3], 2.0f);
            EXPECT_GE(s.life, 10);
            // The life is a whole number with both ends possible, unlike the speed, whose upper
            // end is open.
            EXPECT_LE(s.life, 20);
            EXPECT_EQ(s.size, 20000.0f);
            EXPECT_EQ(s.colour_a, 0x4F0090F0u);
            EXPECT_EQ(s.colour_b, 0x4F0000F0u);
            EXPECT_EQ(s.position, point(5, 6, 7, 1));
        }
    }
}

// With a particle system each spark is followed by its smoke request: the
// spark's velocity as start and end velocity, sizes 2 and 3, a pale colour
// fading to half, and three timers drawn after the spark's life. The draws
// are replayed plainly from the starting seed.
TEST(TurretShell, EachSparkIsFollowedByItsSmokeRequest) {
    ShotRig rig;
    test::RecordingParticles pool;
    // A copy of the default routines with just the particle entry replaced. The context keeps
    // pointers to these locals, so they must live until the spawn has returned.
    MobyRoutines routines = default_moby_routines();
    routines.particles = &pool;
    ParticleSystem system;
    rig.ctx.routines = &routines;
    rig.ctx.particles = &system;
    rig.level.game().frame_time_factor = w(1.5f);
    // The copy is taken before the spawn, as the replay below has to begin at the same point of
    // the random stream.
    uint32_t seed = rig.ctx.seed;
    spawn_turret_shell(rig.ctx, rig.particles, false, 0, point(5, 6, 7, 1), point(0, 1, 0), false, 0);
    ASSERT_EQ(rig.particles.sparks.size(), 10u);
    ASSERT_EQ(pool.type02.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // The angle and the speed are replayed only to move the seed on; their values are not
        // checked here. Leaving one out would shift each later draw of this spark and of those
        // after it.
        ps2_rand_angle(seed);
        ps2_rand_float(seed, w(2.0f), w(4.0f));
        const uint32_t life_step = rand_step(seed);
        seed = life_step;
        const int32_t lo = 15, hi = 30;  // 10 and 20 frames at 1.5
        // The frame time factor stretches the bounds before the draw, so the remainder is taken
        // modulo 16 and gives a life from 15 to 30. Scaling a draw of 10 to 20 afterwards could
        // never give 16, for example.
        EXPECT_EQ(rig.particles.sparks[k].life, lo + int32_t((life_step >> 16) & 0x7FFF) % (hi - lo + 1));
        // The draw is scaled with the console's multiplication and then cut to a whole number. A
        // draw of 8.0 becomes 12 ticks.
        const auto ticks = [&seed](float a, Ps2Float b) {
            return int32_t(creature_host::f(formats::ps2_mul(w(1.5f), ps2_rand_float(seed, w(a), b))));
        };
        // The three declarations in one statement are evaluated from left to right, which keeps
        // the draws in order. As arguments of one call their order would be unspecified.
        const int32_t ta = ticks(7.0f, Ps2Float{0x41066667u}), tb = ticks(8.0f, w(9.6f)), tc = ticks(15.0f, w(22.5f));
        // The recorder makes this draw when it receives a request, so it sits between this spark's
        // last timer and the next spark's angle.
        ps2_rand_float(seed, w(0.0f), w(255.0f));  // the recording pool's own draw
        const ShotSpark& spark = rig.particles.sparks[k];
        const Type02Params& smoke = pool.type02[k];
        const std::array<Ps2Float, 3> v{w(spark.velocity[0]), w(spark.velocity[1]), w(spark.velocity[2])};
        EXPECT_EQ(smoke.position, point(5, 6, 7, 1));
        EXPECT_EQ(smoke.velocity, v);
        EXPECT_EQ(smoke.end_velocity, v);
        EXPECT_EQ(smoke.start_size, w(2.0f));
        EXPECT_EQ(smoke.end_size, w(3.0f));
        // The first colour component is in the lowest byte and the fourth in the highest, so 16
        // appears as the leading 0x10.
        EXPECT_EQ(smoke.start_colour, 0x10B0C0C0u);  // (192, 192, 176, 16)
        EXPECT_EQ(smoke.end_colour, 0x08708080u);    // (128, 128, 112, 8)
        EXPECT_EQ((std::array<int32_t, 3>{smoke.time_a, smoke.time_b, smoke.time_c}),
                  (std::array<int32_t, 3>{ta, tb, tc}));
        EXPECT_EQ(smoke.options, -1);
    }
    // Equal seeds at the end show that the spawn makes no draws beyond those replayed here.
    EXPECT_EQ(seed, rig.ctx.seed);
}

TEST(ShellTimers, ThreeDrawsScaledByTheFrameTime) {
    for (float factor : {1.0f, 1.5f}) {
        GameState g;
        g.frame_time_factor = w(factor);
        // Both seeds start at the same value; one goes through the routine and the other through
        // the draws written out below.
        uint32_t seed = 777, replay = 777;
        ShellTimers out;
        random_timers3(out, seed, g);
        const float a = creature_host::f(ps2_rand_float(replay, w(7.0f), Ps2Float{0x41066667u}));
        const float b = creature_host::f(ps2_rand_float(replay, w(8.0f), w(9.6f)));
        const float c = creature_host::f(ps2_rand_float(replay, w(15.0f), w(22.5f)));
        EXPECT_EQ(seed, replay);
        // The fraction is cut after scaling. At 1.5 a draw of 7.9 gives 11.85 and so 11 ticks;
        // cutting it to 7 first would give 10.
        EXPECT_EQ(out.ticks, (std::array<int32_t, 3>{int32_t(factor * a), int32_t(factor * b), int32_t(factor * c)}));
    }
}

// A failed spawn reports 0 and leaves the seed and the particle requests alone, so a full table
// cannot shift the random numbers of whatever runs next.
TEST(Shots, ASpawnThatFindsNoSlotDrawsNothing) {
    ShotRig rig(0);
    const uint32_t seed = rig.ctx.seed;
    EXPECT_EQ(spawn_turret_shell(rig.ctx, rig.particles, false, 0, point(1, 1, 1), point(1, 0, 0), false, 0), 0);
    EXPECT_EQ(spawn_shot184(rig.ctx, rig.particles, kParent, point(1, 1, 1), point(1, 0, 0), 10), 0);
    EXPECT_EQ(spawn_laser_1009(rig.ctx, 10, 1, kParent, point(1, 0, 0), point(1, 1, 1)), 0);
    // This routine returns a success word and a row. On failure both are 0, so the row has a
    // meaning only when the first value is 1.
    EXPECT_EQ(spawn_class848(rig.ctx, 1, {1, 2, 3}, point(1, 1, 1), 0, 0), (std::pair<int32_t, uint64_t>{0, 0}));
    EXPECT_EQ(spawn_class1898(rig.ctx, point(1, 1, 1), 2, 0, 0), 0);
    EXPECT_EQ(rig.ctx.seed, seed);
    EXPECT_TRUE(rig.particles.sparks.empty());
}

TEST(Shot184, ColoursAndScaleFollowTheParentClass) {
    // c1 and c2 are the colours of the two bound particles, in the order they are requested.
    struct Case {
        uint16_t parent_class;
        float scale;
        uint32_t c1, c2;
    };
    const Case cases[] = {{255, 2.0f, 0x2F7F4F4Fu, 0x4F7F7F7Fu}, {60, 1.0f, 0x2F4F7F7Fu, 0x4F6F7F7Fu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent_class);
        ShotRig rig;
        rig.level.moby(kParent).class_id = c.parent_class;
        // The hero stands 3 and 4 units away from the shot's start along x and y, so the distance
        // stored at byte 32 is exactly 5.
        rig.ctx.hero.position = point(2, 6, 7, 1);
        uint32_t replay = rig.ctx.seed;
        ASSERT_EQ(spawn_shot184(rig.ctx, rig.particles, kParent, point(5, 10, 7, 1), point(0, 2, 0, 9), 10), 1);
        const MobyRecord& m = rig.shot();
        const MobyArray& t = rig.ctx.table;
        const uint64_t row = rig.spawned();
        EXPECT_EQ(creature_host::f(m.scale), c.scale);
        EXPECT_EQ(m.pvars.size(), 128u);
        EXPECT_FLOAT_EQ(creature_host::f(m.rotation.z), 1.5707964f);
        EXPECT_EQ(pvar_read_u32(t, row, 24), kParent + 1);
        // The fourth word, 9, is kept along with the direction; the heading of 90 degrees comes
        // from the 2 in y.
        EXPECT_EQ(pvar_read_vec4(t, row, 0), point(0, 2, 0, 9));
        // The one random value is an angle of up to 1.5 degrees either way, in radians. The equal
        // seeds on the next line show that nothing else is drawn.
        EXPECT_EQ(pvar_read_word(t, row, 16), ps2_rand_float(replay, w(-0.026179941f), w(0.026179941f)));
        EXPECT_EQ(replay, rig.ctx.seed);
        EXPECT_EQ(pvar_read_u16(t, row, 28), 10);
        EXPECT_EQ(pvar_read_u16(t, row, 30), 10);
        EXPECT_EQ(pvar_f32(t, row, 32), 5.0f);
        // The particles last five quarters of the shot's time in whole numbers: 10 * 5 / 4 = 12.
        // The first entry is the larger one, and both are tied to the shot's row.
        EXPECT_EQ(rig.particles.bound, (std::vector<BoundParticle>{{row, 100000.0f, c.c1, 12}, {row, 40000.0f, c.c2, 12}}));
    }
    ShotRig rig;
    spawn_shot184(rig.ctx, rig.particles, kParent, point(5, 10, 7, 1), point(0, 2, 0, 9), -3);
    // Integer division drops the fraction towards zero; an arithmetic shift by two would give -4
    // instead.
    EXPECT_EQ(rig.particles.bound[0].ticks, -3);  // -15 / 4 toward zero
    // Row 99 lies outside the table, so the parent lookup must abort and not read past the end.
    EXPECT_DEATH(spawn_shot184(rig.ctx, rig.particles, 99, point(1, 1, 1), point(1, 0, 0), 1), "index out of bounds");
}

TEST(Laser1009, LifeFromRangeAndSpeed) {
    // A negative speed keeps the direction as the velocity: its length is 5, so a range of 200
    // lasts 40 frames. A given speed of 2 rescales (3, 4) to (1.2, 1.6), which lasts 100. The
    // fourth word, 7, is not scaled in either case.
    struct Case {
        const char* what;
        float range, speed;
        Ps2Vec velocity;
        uint32_t lifetime;
        uint16_t mark;
    };
    const Case cases[] = {
        {"speed from the direction's length", 200.0f, -1.0f, point(3, 4, 0, 7), 40, 200},
        {"a given speed", 200.0f, 2.0f, point(1.2f, 1.6f, 0, 7), 100, 200},
        {"a range past 16 bits", 40000.0f, 5.0f, point(3, 4, 0, 7), 8000, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShotRig rig;
        ASSERT_EQ(spawn_laser_1009(rig.ctx, c.range, c.speed, kParent, point(3, 4, 0, 7), point(1, 2, 3, 1)), 1);
        const MobyArray& t = rig.ctx.table;
        const uint64_t row = rig.spawned();
        const MobyRecord& m = rig.shot();
        EXPECT_EQ(pvar_read_vec4(t, row, 0), c.velocity);
        // The lifetime is stored twice, at 20 and at 24, and both start equal.
        EXPECT_EQ(pvar_read_u32(t, row, 20), c.lifetime);
        EXPECT_EQ(pvar_read_u32(t, row, 24), c.lifetime);
        EXPECT_EQ(pvar_read_u32(t, row, 28), kParent + 1);
        EXPECT_EQ(pvar_f32(t, row, 16), 1.0f);
        // The mark is the range held in a signed 16-bit number, so 40000 stops at 32767. The
        // lifetime still uses the full range: 40000 / 5 = 8000.
        EXPECT_EQ(m.spawn_mark, c.mark);
        EXPECT_EQ(m.flags, 0x200);
        EXPECT_EQ(m.alpha, 24);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{255, 255, 255, 0}));
        EXPECT_EQ(m.position, point(1, 2, 3, 1));
        EXPECT_FLOAT_EQ(creature_host::f(m.rotation.z), std::atan2(4.0f, 3.0f));
        // The parent's scale relative to its class, in the laser's class scale.
        EXPECT_EQ(creature_host::f(m.scale), 1.0f / 0.5f * 3.0f);
    }
}

// A parent whose class has no scale would make the quotient infinite; the
// laser keeps its own class's scale.
TEST(Laser1009, AParentClassWithoutScaleLeavesTheLaserAtItsOwn) {
    ShotRig rig;
    // Class 61 is not among the templates built for the rig, which leaves the parent without a
    // class scale to divide by.
    rig.level.moby(kParent).class_id = 61;  // no template
    spawn_laser_1009(rig.ctx, 10, 1, kParent, point(1, 0, 0), point(1, 1, 1));
    EXPECT_EQ(creature_host::f(rig.shot().scale), 3.0f);
    EXPECT_TRUE(std::isfinite(creature_host::f(rig.shot().scale)));
}

TEST(SmallUnits, Class848AndClass1898TakeTheirWords) {
    ShotRig rig;
    // The first number, 2.5, ends up as the fourth component behind the three vector values. The 6
    // is stored as 7, one higher, while -9 is stored as it is, in its 32-bit pattern.
    const auto [ok, row] = spawn_class848(rig.ctx, 2.5f, {1, 2, 3}, point(4, 5, 6, 1), 6, -9);
    ASSERT_EQ(ok, 1);
    const MobyArray& t = rig.ctx.table;
    EXPECT_EQ(row, rig.spawned());
    EXPECT_EQ(pvar_read_vec4(t, row, 0), point(1, 2, 3, 2.5f));
    EXPECT_EQ(pvar_read_u32(t, row, 16), 7u);
    EXPECT_EQ(pvar_read_u32(t, row, 20), static_cast<uint32_t>(-9));
    EXPECT_EQ(pvar_f32(t, row, 24), 0.0f);
    EXPECT_EQ(t[row].spawn_mark, 126);
    EXPECT_EQ(t[row].state, 1);
    EXPECT_EQ(t[row].position, point(4, 5, 6, 1));

    ASSERT_EQ(spawn_class1898(rig.ctx, point(7, 8, 9, 1), 4, 11, 12), 1);
    // The class 848 unit still holds the first dynamic slot, so the second spawn is found in the
    // next row.
    const uint64_t r2 = row + 1;
    EXPECT_EQ(pvar_f32(t, r2, 4), 0.5f);
    EXPECT_EQ(pvar_read_u32(t, r2, 8), 11u);
    EXPECT_EQ(pvar_read_u32(t, r2, 12), 12u);
    EXPECT_EQ(t[r2].state, 1);
    EXPECT_EQ(t[r2].activation_distance, 255);
    EXPECT_EQ(t[r2].position, point(7, 8, 9, 1));
}

TEST(LaunchSetup, ArmsTheMobyAndMarksTheHerosMotionBlock) {
    ShotRig rig;
    // A factor of 2 makes scaled words differ from unscaled ones: the times 10 and 7 turn into 20
    // and 14 ticks, whereas -3 is stored unchanged.
    rig.level.game().frame_time_factor = w(2.0f);
    MobyRecord& m = rig.level.moby(kParent);
    // 124 bytes is the smallest block the set-up accepts: its last word starts at byte 120.
    m.pvars.assign(124, 0);
    const std::array<Ps2Vec, 5> v{point(1, 2, 3, 4), point(5, 6, 7, 8), point(9, 10, 11, 12), point(13, 14, 15, 16),
                                  point(17, 18, 19, 20)};
    moby_launch_setup(rig.ctx, kParent, v, 10, 7, -3);
    const MobyArray& t = rig.ctx.table;
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(pvar_read_vec4(t, kParent, 16 * i), v[i]) << i;
    EXPECT_EQ(m.state, 2);
    EXPECT_EQ(pvar_f32(t, kParent, 104), 9.250001e-5f);
    // The reciprocal is taken of the scaled time, 10 * 2 = 20 ticks, not of the 10 that was
    // passed.
    EXPECT_EQ(pvar_f32(t, kParent, 112), 1.0f / 20.0f);
    EXPECT_EQ(pvar_read_u32(t, kParent, 116), 14u);
    EXPECT_EQ(pvar_read_u32(t, kParent, 120), static_cast<uint32_t>(-3));
    // The launch leaves a snapshot of the hero in the cache, paired with the frame it belongs to.
    // value() throws if nothing was cached, which would fail the test here.
    const HeroSnapshot& s = rig.level.game().hero_snapshot_cache.value().second;
    EXPECT_EQ(rig.level.game().hero_snapshot_cache->first, rig.ctx.frame);
    // These two components carry integers in the float's raw bits, so the bits are compared; 20 is
    // again the scaled time.
    EXPECT_EQ(s.copied_vectors[0].x.bits, 1u);
    EXPECT_EQ(s.copied_vectors[0].y.bits, 20u);
    // Only the layout's words are written: over a patterned block the bytes
    // 80..95 (after the fifth vector) and 108..111 keep the pattern.
    ShotRig patterned;
    // A fresh rig is used because on the zeroed block above a stray write of 0 would go unnoticed.
    patterned.level.moby(kParent).pvars.assign(124, 0xA5);
    moby_launch_setup(patterned.ctx, kParent, v, 10, 7, -3);
    const std::vector<uint8_t>& block = patterned.level.moby(kParent).pvars;
    for (size_t at : {80u, 84u, 88u, 92u, 108u}) EXPECT_EQ(pvar_read_u32(patterned.ctx.table, kParent, at), 0xA5A5A5A5u) << at;
    EXPECT_EQ(block.size(), 124u);
    // A block shorter than 124 bytes is left alone.
    ShotRig short_rig;
    short_rig.level.moby(kParent).pvars.assign(120, 0);
    // A copy and not a reference: the record has to be kept as it was before the call for the
    // comparison to mean anything.
    const MobyRecord before = short_rig.level.moby(kParent);
    moby_launch_setup(short_rig.ctx, kParent, v, 10, 7, -3);
    EXPECT_EQ(short_rig.level.moby(kParent), before);
    // The refusal covers the hero's side as well. The size is checked before anything is written,
    // so there is no half-finished launch with a marked hero.
    EXPECT_FALSE(short_rig.level.game().hero_snapshot_cache.has_value());
}

}  // namespace
}  // namespace qz::game
