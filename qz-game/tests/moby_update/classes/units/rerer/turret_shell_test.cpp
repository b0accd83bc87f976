// The turret shell: the box test before anything else, the two trail
// particles and their draws, the roll by the spawner's sign, the life
// counter, hits that explode only well inside the box, and the homing turn
// (limited, the speed kept, a lost target dropped for good).
#include "qz-game/src/moby_update/classes/units/rerer/turret_shell.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace tsp = turret_shell_pvar;

// Row of the shell under test. The tests work directly on rows 1 and 2 of the rig's table, so the
// table built below must hold both.
constexpr uint64_t kShellRow = 1;
constexpr uint64_t kShellTargetRow = 2;

// Sets up a shell record by hand, without going through the turret's launch. A tick calls the
// shell's own update and nothing else, so a target stays where it was put, whatever movement its
// block states.
struct TurretShellRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 60);
    uint64_t frame = 1;
    TurretShellRig(std::array<float, 3> at, std::array<float, 3> v, int32_t life = 100, int32_t roll = 1) {
        MobyRecord& m = shell();
        m.class_id = kTurretShellClass;
        m.state = 1;
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        // The indices 0, 5, 10 and 15 get 1, which makes the matrix the identity.
        for (size_t i = 0; i < 16; ++i) m.matrix.at(i) = f(i % 5 == 0 ? 1.0f : 0.0f);
        // The zeroed block also clears the target word, so a shell flies straight unless target()
        // is called.
        m.pvars.assign(tsp::kBlock, 0);
        pvar_write_vec4(level.table, kShellRow, tsp::kVelocity, {f(v[0]), f(v[1]), f(v[2]), f(0.0f)});
        pvar_write_u32(level.table, kShellRow, tsp::kLife, std::bit_cast<uint32_t>(life));
        // Life and roll are signed but are stored through an unsigned word. The bit cast keeps a
        // roll of -1 intact.
        pvar_write_u32(level.table, kShellRow, tsp::kRoll, std::bit_cast<uint32_t>(roll));
    }
    MobyRecord& shell() { return level.table.records[kShellRow]; }
    // A removed moby keeps its record and has a state of 128 or more. That is why position and
    // seed can still be read after the shell is gone.
    bool gone() { return shell().state >= 128; }
    Ps2Vec velocity() { return pvar_read_vec4(level.table, kShellRow, tsp::kVelocity); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        turret_shell_update(ctx, kShellRow);
    }
    // Counts live blast shells. This tells an exploding end from a silent one, since gone() is
    // true for both.
    uint64_t blasts() {
        uint64_t n = 0;
        for (const MobyRecord& m : level.table.records) n += m.class_id == kBlastShellClass && m.state < 128;
        return n;
    }
    void target(uint16_t class_id, std::array<float, 3> at, std::array<float, 3> moving, uint8_t state = 1) {
        MobyRecord& m = level.table.records[kShellTargetRow];
        m.class_id = class_id;
        m.state = state;
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        // 48 bytes are just enough for the movement vector written at offset 32, which fills bytes
        // 32 to 47.
        m.pvars.assign(48, 0);
        pvar_write_vec4(level.table, kShellTargetRow, 32, {f(moving[0]), f(moving[1]), f(0.0f), f(0.0f)});
        // Offset 40 is the third lane of the vector at 32, so this write must follow the vector
        // write, which puts 0 there. In the other order the vertical movement would be lost.
        pvar_write_f32(level.table, kShellTargetRow, 40, f(moving[2]));
        // The target word holds the row plus one, so row 2 is stored as 3 and 0 is left to mean no
        // target.
        pvar_write_u32(level.table, kShellRow, tsp::kTarget, kShellTargetRow + 1);
    }
};

float shell_test_length(const Ps2Vec& v) {
    const float x = v.x.to_host(), y = v.y.to_host(), z = v.z.to_host();
    return std::sqrt(x * x + y * y + z * z);
}

TEST(TurretShellBox, ANewPositionOutsideTenToFiveHundredRemovesTheShellBeforeAnythingElse) {
    struct Case {
        const char* what;
        std::array<float, 3> at, v;
        bool stays;
    };
    // The limits apply to the position after the step and are inclusive: 10.49 - 0.5 = 9.99 is
    // removed, while 10.5 - 0.5 = 10.0 and 499.5 + 0.5 = 500.0 stay.
    const Case cases[] = {
        {"x 9.99", {10.49f, 100, 100}, {-0.5f, 0, 0}, false},
        {"y 500.01", {100, 499.51f, 100}, {0, 0.5f, 0}, false},
        {"z 9.99", {100, 100, 10.49f}, {0, 0, -0.5f}, false},
        {"z 500.01", {100, 100, 499.51f}, {0, 0, 0.5f}, false},
        {"x 10.0", {10.5f, 100, 100}, {-0.5f, 0, 0}, true},
        {"z 500.0", {100, 100, 499.5f}, {0, 0, 0.5f}, true},
    };
    for (const Case& c : cases) {
        TurretShellRig r(c.at, c.v);
        // Seed and roll are noted before the tick. If both are unchanged afterwards, the box test
        // came before the trail draws and the roll.
        const uint32_t seed = r.level.seed;
        const float roll = r.shell().rotation.x.to_host();
        r.tick();
        EXPECT_EQ(!r.gone(), c.stays) << c.what;
        if (c.stays) {
            // Per particle: the angle, the spread, three durations and the
            // particle spawn's own draw.
            EXPECT_EQ(test::steps_between(seed, r.level.seed), 12) << c.what << ": two trail particles drawn";
            continue;
        }
        EXPECT_EQ(r.level.seed, seed) << c.what << ": no draw";
        EXPECT_EQ(r.shell().rotation.x.to_host(), roll) << c.what << ": no roll";
    }
    TurretShellRig shortblock({100, 100, 100}, {1, 0, 0});
    // One byte short of the full block is enough for the shell to be removed, again without a
    // draw.
    shortblock.shell().pvars.resize(tsp::kBlock - 1);
    const uint32_t seed = shortblock.level.seed;
    shortblock.tick();
    EXPECT_TRUE(shortblock.gone()) << "a block under 32 bytes";
    EXPECT_EQ(shortblock.level.seed, seed);
}

TEST(TurretShellFlight, TwoTrailParticlesATickAndTheRollFollowsTheSpawnersSign) {
    struct Case {
        int32_t roll;
        float start, expect;
    };
    const float step = 0.09308423f;
    // The wrap takes pi off twice instead of two pi once, because the results are compared exactly
    // and the rounding must match. Starting at 3.1, one step gives about 3.193, which folds to
    // about -3.090.
    const Case cases[] = {{1, 0.0f, step},
                          {-1, 0.0f, -step},
                          {1, 3.1f, ((3.1f + step) - 3.1415927f) - 3.1415927f},
                          {-1, -3.1f, ((-3.1f - step) + 3.1415927f) + 3.1415927f}};
    for (const Case& c : cases) {
        TurretShellRig r({100, 100, 100}, {0.8f, 0.1f, 0.0f}, 100, c.roll);
        r.shell().rotation.x = f(c.start);
        // The counter is read before the tick because only its growth matters; the rig may have
        // created particles earlier.
        const uint64_t particles_before = r.level.particles->created_count;
        r.tick();
        EXPECT_EQ(r.shell().rotation.x.to_host(), c.expect) << c.roll << " from " << c.start;
        EXPECT_EQ(r.level.particles->created_count - particles_before, 2u);
        EXPECT_EQ(r.shell().position.x.to_host(), 100.8f);
        // One tick takes one from the life: 100 becomes 99.
        EXPECT_EQ(pvar_read_u32(r.level.table, kShellRow, tsp::kLife), 99u);
    }
}

// The two trail requests: half a step back and a whole step back along
// the velocity, their drift across the flight axis made of matrix rows 1
// and 2 scaled to a sixtieth of a random spread (the side part alone as the
// side vector), the colours and sizes of the trail.
TEST(TurretShellFlight, TheTrailLiesHalfAndOneStepBackWithItsDriftAcrossTheFlight) {
    TurretShellRig r({100, 100, 100}, {0.8f, 0.3f, -0.2f});
    for (size_t i = 0; i < 16; ++i) r.shell().matrix.at(i) = f(0.0f);
    // The rows have lengths 2 and 3 on purpose. The update has to divide them out, and the
    // expected values below do so with the / 2 and / 3. Row 1 points along z and row 2 along
    // negative y, so a swap of the two would show.
    const float row1[3] = {0.0f, 0.0f, 2.0f}, row2[3] = {0.0f, -3.0f, 0.0f};
    for (size_t i = 0; i < 3; ++i) {
        r.shell().matrix.at(4 + i) = f(row1[i]);
        r.shell().matrix.at(8 + i) = f(row2[i]);
    }
    r.level.rig->particles.type02.clear();
    // A copy of the seed taken before the tick. The loop below replays the same draws from it, so
    // it has to consume them in the update's order.
    uint32_t seed = r.level.seed;
    r.tick();
    const std::vector<Type02Params>& q = r.level.rig->particles.type02;
    ASSERT_EQ(q.size(), 2u);
    // The position after this tick's step, 100 + 0.8 and so on. The trail is measured back from
    // there, not from where the shell started the tick.
    const float p[3] = {100.8f, 100.3f, 99.8f}, v[3] = {0.8f, 0.3f, -0.2f};
    for (size_t n = 0; n < 2; ++n) {
        const float a = ps2_rand_angle(seed).to_host();
        const float spread = ps2_rand_float(seed, f(0.0f), f(1.0f)).to_host() * 0.016666668f;
        // With the angle and the spread these make the six draws of one particle. Skipping any of
        // them would put the second particle's angle out of step.
        for (int k = 0; k < 4; ++k) rand_next(seed);  // the durations and the spawn's own draw
        const float side = (spread * host::sin_f32(a)) / 2.0f, up = (spread * host::cos_f32(a)) / 3.0f;
        const float back = n == 0 ? 0.5f : 1.0f;
        for (size_t i = 0; i < 3; ++i) {
            const float at = n == 0 ? p[i] - back * v[i] : p[i] - v[i];
            EXPECT_EQ(q[n].position[i].to_host(), at) << n << " " << i;
            EXPECT_EQ(q[n].velocity[i].to_host(), row2[i] * up + row1[i] * side) << n << " " << i;
            EXPECT_EQ(q[n].end_velocity[i].to_host(), row1[i] * side) << n << " " << i;
        }
        EXPECT_EQ(q[n].start_size.to_host(), 0.5f);
        EXPECT_EQ(q[n].end_size.to_host(), 0.5f);
        EXPECT_EQ(q[n].start_colour, 0x30E0FFFFu);
        EXPECT_EQ(q[n].end_colour, 0x1080C0C0u);
        EXPECT_EQ(q[n].options, -1);
    }
}

// The life is counted down before the hit test. With life 1 the count reaches 0 and the shell goes
// at z = 19.5, having passed the floor at 20 unnoticed. With life 2 the same step finds the floor,
// explodes and leaves the shell at z = 20.
TEST(TurretShellLife, AtOneOrZeroTheShellIsRemovedWithoutTestingForAHit) {
    test::LevelBuilder b;
    // The first four arguments are not world units: a shell at x = y = 100 comes down on a floor
    // given as 24 to 26.
    b.floor(24, 26, 24, 26, 20.0);
    struct Case {
        int32_t life;
        bool hit_tested;
    };
    for (const Case& c : {Case{1, false}, Case{0, false}, Case{2, true}}) {
        TurretShellRig r({100, 100, 20.5f}, {0, 0, -1.0f}, c.life);
        r.level.world->level = b.build();
        r.tick();
        EXPECT_TRUE(r.gone()) << c.life << ": removed by the life or by the hit";
        EXPECT_EQ(r.blasts() > 0, c.hit_tested) << c.life;
        EXPECT_EQ(r.shell().position.z.to_host(), c.hit_tested ? 20.0f : 19.5f) << c.life;
    }
}

TEST(TurretShellHit, ExplodesOnlyWhenEveryCoordinateOfTheHitIsAbove15) {
    struct Case {
        double floor;
        float z;
        bool explodes;
    };
    // Each shell starts half a unit above its floor and ends half a unit below it. The limit is
    // strict: a hit at exactly 15.0 gives no blast, one at 15.25 does. The steps end at 14.5 or
    // higher, so the box limit of 10 does not remove the shell first.
    for (const Case& c : {Case{20.0, 20.5f, true}, Case{15.0, 15.5f, false}, Case{15.25, 15.75f, true}}) {
        test::LevelBuilder b;
        b.floor(24, 26, 24, 26, c.floor);
        TurretShellRig r({100, 100, c.z}, {0, 0, -1.0f});
        r.level.world->level = b.build();
        r.tick();
        EXPECT_TRUE(r.gone()) << c.floor;
        EXPECT_EQ(r.blasts() > 0, c.explodes) << c.floor;
        // The shell is moved to the point of the hit even when it does not explode.
        EXPECT_EQ(r.shell().position.z.to_host(), static_cast<float>(c.floor)) << c.floor;
    }
    // The step from 40 to 39 ends well above the floor at 20.
    TurretShellRig miss({100, 100, 40}, {0, 0, -1.0f});
    test::LevelBuilder b;
    b.floor(24, 26, 24, 26, 20.0);
    miss.level.world->level = b.build();
    miss.tick();
    EXPECT_FALSE(miss.gone()) << "nothing in the segment: it flies on";
}

TEST(TurretShellHoming, TheTurnIsLimitedAndTheSpeedKept) {
    TurretShellRig r({100, 100, 100}, {0.8333334f, 0.0f, 0.0f});
    // The target stands a quarter turn off the flight direction and 60 units away. The 40 ticks
    // below cover about 33 units, so the shell has time to turn but does not arrive.
    r.target(kTurretShellHomingClass, {100, 160, 100}, {0.0f, 0.0f, 0.0f});
    const float speed = shell_test_length(r.velocity());
    Ps2Vec before = r.velocity();
    {
        // The first tick step by step: aim at the still target, the
        // change cut to 0.06166667, then the speed restored.
        const auto len = [](float x, float y, float z) { return host::sqrt_f32((x * x + y * y) + z * z); };
        // The shell moves with its old velocity first and aims from the new position, so px
        // already includes the step.
        const float vx = 0.8333334f, px = 100.0f + vx;
        const float q = len(vx, 0.0f, 0.0f);
        const float ax = 100.0f - px, ay = 60.0f;
        // Scales the aim to the shell's speed, so that the difference to the present velocity is a
        // change of direction at equal speed.
        const float ka = q / len(ax, ay, 0.0f);
        float cx = ax * ka - vx, cy = ay * ka;
        const float lc = len(cx, cy, 0.0f);
        // The wanted change is about 1.19 long here, far over the limit, so it is cut. The
        // shortened sum would be slower than before, which is why the speed is restored afterwards
        // through kn.
        const float kc = 0.06166667f / lc;
        cx = cx * kc, cy = cy * kc;
        const float nx = vx + cx, ny = cy;
        const float kn = q / len(nx, ny, 0.0f);
        TurretShellRig first({100, 100, 100}, {vx, 0.0f, 0.0f});
        first.target(kTurretShellHomingClass, {100, 160, 100}, {0.0f, 0.0f, 0.0f});
        first.tick();
        EXPECT_EQ(first.velocity().x.to_host(), nx * kn);
        EXPECT_EQ(first.velocity().y.to_host(), ny * kn);
    }
    // Checks the limit and the speed on each tick against the one before, so small errors of speed
    // cannot pile up unseen.
    for (int k = 0; k < 40; ++k) {
        r.tick();
        ASSERT_FALSE(r.gone());
        const Ps2Vec v = r.velocity();
        const float dx = v.x.to_host() - before.x.to_host(), dy = v.y.to_host() - before.y.to_host();
        const float dz = v.z.to_host() - before.z.to_host();
        // The cut change, then the speed restored: a little over the cut.
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.06166667f * 1.01f) << k;
        EXPECT_NEAR(shell_test_length(v), speed, 1e-6f) << k;
        EXPECT_EQ(v.w.to_host(), 0.0f);
        before = v;
    }
    EXPECT_GT(r.velocity().y.to_host(), 0.79f) << "turned toward the target";
}

TEST(TurretShellHoming, LeadsAMovingTargetWithinTheTurnLimit) {
    // Target dead ahead moving across: the aim point lies ahead of it by the
    // time the shell needs to cover the distance at its speed.
    TurretShellRig r({100, 100, 100}, {0.5f, 0.0f, 0.0f});
    // The target is 9.5 away after the first step, which takes 19 ticks at speed 0.5. In that time
    // it moves 19 * 0.002 = 0.038 across. The change of velocity this needs is about 0.002, far
    // below the turn limit, so the new direction is the aim itself.
    r.target(kTurretShellHomingClass, {110, 100, 100}, {0.0f, 0.002f, 0.0f});
    r.tick();
    const float p[3] = {100.5f, 100.0f, 100.0f};
    const float k = std::sqrt((110.0f - p[0]) * (110.0f - p[0])) / 0.5f;
    const float aim[3] = {110.0f - p[0], (100.0f + k * 0.002f) - p[1], 0.0f};
    const float l = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1]);
    const Ps2Vec v = r.velocity();
    // Compared with a tolerance because this model uses a shorter chain of operations than the
    // update.
    EXPECT_NEAR(v.x.to_host(), aim[0] * 0.5f / l, 1e-6f);
    EXPECT_NEAR(v.y.to_host(), aim[1] * 0.5f / l, 1e-6f);
}

TEST(TurretShellHoming, ATargetGoneOrOfAnotherClassIsDroppedForGood) {
    struct Case {
        const char* what;
        uint16_t class_id;
        uint8_t state;
    };
    const Case cases[] = {{"another class", 434, 1}, {"state 253", kTurretShellHomingClass, 253},
                          {"state 254", kTurretShellHomingClass, 254}};
    for (const Case& c : cases) {
        TurretShellRig r({100, 100, 100}, {0.8333334f, 0.0f, 0.0f});
        r.target(c.class_id, {100, 160, 100}, {0.0f, 0.0f, 0.0f}, c.state);
        r.tick();
        // Dropping the target means writing 0 to the target word. Nothing is left to find it by
        // when the record becomes valid again below.
        EXPECT_EQ(pvar_read_u32(r.level.table, kShellRow, tsp::kTarget), 0u) << c.what;
        // The shell starts with no y movement and the target lies along y, so any y velocity would
        // be a turn toward it.
        EXPECT_EQ(r.velocity().y.to_host(), 0.0f) << c.what;
        r.level.table.records[kShellTargetRow].class_id = kTurretShellHomingClass;
        r.level.table.records[kShellTargetRow].state = 1;
        r.tick();
        EXPECT_EQ(r.velocity().y.to_host(), 0.0f) << c.what << ": not taken up again";
    }
    TurretShellRig past({100, 100, 100}, {0.8333334f, 0.0f, 0.0f});
    // A word that points beyond the table must be cleared without reading a record there.
    pvar_write_u32(past.level.table, kShellRow, tsp::kTarget, 5000);
    past.tick();
    EXPECT_EQ(pvar_read_u32(past.level.table, kShellRow, tsp::kTarget), 0u) << "past the table";
}

}  // namespace
}  // namespace qz::game
