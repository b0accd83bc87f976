// The level-15 spark arm: the short block that leaves it inert, its rest
// and the camera's 42 units, the turns of a group's machines, the turning
// step's speed limit and its short way round, the working cycle's timer and
// sparks (none beyond 20 units, none out of view though the generator still
// steps), the hits that destroy it and those that do not, the bolts within 7
// units and the three pieces; and a headless run of a group of two and a
// third machine, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/spark_arm.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rsat_h = creature_host;
namespace rsat_p = rarovi_spark_arm_pvar;
namespace rsat_s = rarovi_spark_arm_state;

// Rows in the moby table, not class ids. A third row is added by the headless run below.
constexpr uint64_t kArm = 1, kArmB = 2;

// Places one arm at (120, 120, 8) in state 0 with the hero 10 units off on both x and y, so a test
// changes just the fields it is about. It hands out a pointer to its own member, so a copied or
// moved rig would still point at the old pool.
struct SparkArmRig : test::RaroviArena {
    ParticleSystem pool;
    SparkArmRig() : RaroviArena(5) {
        ctx.seed = 0x2c1u;
        ctx.particles = &pool;
        creature.particles_succeed = true;
        game().current_level = 15;
        animated(kRaroviSparkArmClass, 8, 6);
        hero_at(110, 110, 8);
        arm(kArm, 120, 120, 0);
    }
    // Rewrites a row as a fresh arm in the given state, with a zeroed block whose size the caller
    // may shorten. Calling it again on kArm discards timers and yaw set earlier, so it has to come
    // before any set() or set_timer().
    void arm(uint64_t row, float x, float y, uint8_t state, uint64_t block = rsat_p::kBlock) {
        MobyRecord& m = moby(row);
        m.class_id = kRaroviSparkArmClass;
        m.state = state;
        // 255 stands for no group: the cases below marked Group::None rely on this value being
        // left in place.
        m.group = 255;
        // This field doubles as the in-view switch: the spark test writes 0 here to put the
        // machine out of view.
        m.always_active = 1;
        m.pvars.assign(block, 0);
        place(row, x, y, 8);
        // Indices 0, 5, 10 and 15 are the multiples of 5, so this writes the identity matrix.
        for (size_t k = 0; k < 16; ++k) m.matrix[k] = rsat_h::w(k % 5 == 0 ? 1.0f : 0.0f);
        m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTakesHits);
    }
    // The distance d is exact for kArm alone, since the view moves along x from its position. With
    // d = 10 the view is at x = 130, which is 8 units from a machine at x = 122.
    void camera(float d) { ctx.view_position = rsat_h::point(120 + d, 120, 8, 1); }
    // Runs the update routine and nothing else. Animations do not advance here, so a test that
    // needs a finished sequence has to fake it with ended().
    void tick(uint64_t row = kArm) {
        ++ctx.frame;
        rarovi_spark_arm_update(ctx, row);
    }
    int16_t timer(uint64_t row = kArm) {
        return static_cast<int16_t>(pvar_read_u16(ctx.table, row, rsat_p::kTimer));
    }
    void set_timer(int16_t v, uint64_t row = kArm) { pvar_write_u16(ctx.table, row, rsat_p::kTimer, uint16_t(v)); }
    float fv(uint64_t at, uint64_t row = kArm) { return rsat_h::pvar_f32(ctx.table, row, at); }
    void set(uint64_t at, float v, uint64_t row = kArm) { rsat_h::set_pvar_f32(ctx.table, row, at, v); }
    // The current sequence, ended.
    void ended(uint8_t sequence, uint64_t row = kArm) {
        // Two conditions are faked together: which sequence is playing, and that it has come
        // round. The working cycle test sets the flags back to 1 to show that the sequence number
        // alone is not enough.
        moby(row).anim.current_sequence = sequence;
        moby(row).anim.advance_flags = 2;
    }
    // The row that receives the slot and the target written in the record are separate arguments,
    // so a test can give a machine a slot whose record names another moby. Strength arrives as raw
    // bits, which lets infinities and NaNs of either sign through unchanged.
    void hit_on(uint64_t row, uint64_t target, uint64_t kind, int32_t flags, uint32_t strength) {
        DamageRecord& r = game().damage_table.records[game().damage_table.head];
        r = {};
        r.source_kind = kind;
        r.target = target;
        r.hit_kind = flags;
        r.strength = Ps2Float{strength};
        // The slot must be stored before the head moves on, or the machine would point at the
        // following record. The head wraps at 64, so 63 is followed by 0.
        moby(row).damage_slot = game().damage_table.head;
        game().damage_table.head = static_cast<uint8_t>((game().damage_table.head + 1) % 64);
    }
    uint64_t sparks() {
        // The count comes from the game state and not from the pool, so it also rises when
        // ctx.particles is null. The contains check covers a run in which type 21 has no entry
        // yet.
        const auto& c = game().particle_types.counts;
        return c.contains(21) ? c.at(21) : 0;
    }
    uint64_t count(uint16_t cls) {
        uint64_t n = 0;
        for (const MobyRecord& m : ctx.table.records) n += m.class_id == cls && m.state < 128;
        return n;
    }
};

// One byte less than the block is enough to stop the routine. With the full block, state 0 is left
// on the first tick, as the next test shows, so an unchanged state here means that the size check
// came first.
TEST(RaroviSparkArm, AShortBlockLeavesItInert) {
    SparkArmRig r;
    r.arm(kArm, 120, 120, 0, rsat_p::kBlock - 1);
    r.camera(1);
    r.hit_on(kArm, kArm, 1, 0x010000, 0x3f800000u);
    const uint32_t seed = r.ctx.seed;
    for (int i = 0; i < 5; ++i) r.tick();
    EXPECT_EQ(r.moby(kArm).state, 0);
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_NE(r.moby(kArm).damage_slot, 255) << "the hit is not taken";
    EXPECT_EQ(r.moby(kArm).pvars.size(), rsat_p::kBlock - 1) << "never grown";
    // Repeated from a working state, since a guard placed only in the starting state would pass
    // the checks above.
    r.moby(kArm).state = 4;
    r.tick();
    EXPECT_EQ(r.moby(kArm).state, 4);
}

TEST(RaroviSparkArm, StartsWithARandomRestOf120To1200ScaledFrames) {
    // The factor scales both ends of the range: 0.5 gives 60 to 600 and 2.0 gives 240 to 2400,
    // which still fits the 16-bit timer.
    for (float factor : {1.0f, 0.5f, 2.0f}) {
        SparkArmRig r;
        r.game().frame_time_factor = rsat_h::w(factor);
        // Values other than zero are planted in the yaw, its speed and the variant, so the zeros
        // expected after the tick prove that the start clears them.
        r.set(rsat_p::kYaw, 0.1f);
        r.set(rsat_p::kYawSpeed, 0.01f);
        pvar_write_u16(r.ctx.table, kArm, rsat_p::kVariant, 1);
        // The local seed is advanced by the model's own draw. Comparing it with ctx.seed after the
        // tick therefore checks the number of generator steps as well as the value drawn.
        uint32_t s = r.ctx.seed;
        const float want = ps2_rand_float(s, rsat_h::w(120.0f * factor), rsat_h::w(1200.0f * factor)).to_host();
        r.tick();
        EXPECT_EQ(r.moby(kArm).state, 1) << factor;
        EXPECT_EQ(r.moby(kArm).activation_distance, 255) << factor;
        EXPECT_EQ(r.timer(), int16_t(std::trunc(want))) << factor;
        EXPECT_GE(r.timer(), int16_t(120 * factor)) << factor;
        EXPECT_LE(r.timer(), int16_t(1200 * factor)) << factor;
        EXPECT_EQ(r.ctx.seed, s) << "one draw";
        EXPECT_EQ(r.fv(rsat_p::kYaw), 0.0f);
        EXPECT_EQ(r.fv(rsat_p::kYawSpeed), 0.0f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kArm, rsat_p::kVariant), 0);
    }
}

// The end of a rest, by the camera's distance and the machine's group.
TEST(RaroviSparkArm, AtTheEndOfItsRestItTurnsWhenTheCameraIsNearAndItsGroupIsIdle) {
    // None keeps group 255, Empty names a group with no members, Alone lists just this machine,
    // and Pair adds kArmB with the state and class of the case.
    enum class Group { None, Empty, Alone, Pair };
    struct Case {
        const char* what;
        float camera;
        Group group;
        uint8_t partner_state;
        uint16_t partner_class;
        uint8_t state;  // after the tick
        int16_t timer;  // after the tick
    };
    // The camera limit is strict: 41.9 passes and 42 does not. A busy partner sets the timer to
    // 60, while a distant camera or an empty group leaves it at 0. State 0 counts as busy, but a
    // state of 128 or more, or another class, does not.
    const Case cases[] = {
        {"no group, camera at 41.9", 41.9f, Group::None, 0, 0, 2, 0},
        {"no group, camera at 42", 42.0f, Group::None, 0, 0, 1, 0},
        {"a group without members", 5.0f, Group::Empty, 0, 0, 1, 0},
        {"alone in its group", 5.0f, Group::Alone, 0, 0, 2, 0},
        {"partner resting", 5.0f, Group::Pair, 1, kRaroviSparkArmClass, 2, 0},
        {"partner turning", 5.0f, Group::Pair, 2, kRaroviSparkArmClass, 1, 60},
        {"partner working", 5.0f, Group::Pair, 4, kRaroviSparkArmClass, 1, 60},
        {"partner in its last animation", 5.0f, Group::Pair, 5, kRaroviSparkArmClass, 1, 60},
        {"partner not yet started", 5.0f, Group::Pair, 0, kRaroviSparkArmClass, 1, 60},
        {"partner removed", 5.0f, Group::Pair, 200, kRaroviSparkArmClass, 2, 0},
        {"partner of another class working", 5.0f, Group::Pair, 4, 222, 2, 0},
    };
    for (const Case& c : cases) {
        SparkArmRig r;
        r.moby(kArm).state = 1;
        // With 1 left on the timer, this tick is the one on which the rest runs out.
        r.set_timer(1);
        r.camera(c.camera);
        if (c.group == Group::Empty) {
            r.group(3, {});
            // The group number is written by hand because the empty member list does not mention
            // this row.
            r.moby(kArm).group = 3;
        } else if (c.group == Group::Alone) {
            r.group(3, {kArm});
        } else if (c.group == Group::Pair) {
            r.arm(kArmB, 124, 120, c.partner_state);
            r.moby(kArmB).class_id = c.partner_class;
            r.group(3, {kArm, kArmB});
        }
        uint32_t s = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.moby(kArm).state, c.state) << c.what;
        EXPECT_EQ(r.timer(), c.timer) << c.what;
        // A refused turn must not consume a random number, or later draws of other machines
        // sharing the seed would shift.
        if (c.state != 2) {
            EXPECT_EQ(r.ctx.seed, s) << c.what << ": no draw";
            continue;
        }
        // 0.20943952 radians is 12 degrees, so the target lies within 12 degrees either side of
        // zero. Exact equality is right here, as the same generator function starts from the same
        // seed.
        const float target = ps2_rand_float(s, rsat_h::w(-0.20943952f), rsat_h::w(0.20943952f)).to_host();
        EXPECT_EQ(r.fv(rsat_p::kTargetYaw), target) << c.what;
        EXPECT_EQ(r.ctx.seed, s) << c.what;
    }
    // The camera is near and there is no group to wait for, so the timer is the one thing holding
    // this machine in its rest.
    SparkArmRig waiting;
    waiting.moby(kArm).state = 1;
    waiting.set_timer(5);
    waiting.camera(1);
    waiting.tick();
    EXPECT_EQ(waiting.timer(), 4) << "the rest runs down first";
    EXPECT_EQ(waiting.moby(kArm).state, 1);
}

// The head's step toward the target: at most 0.75 degrees a tick, never
// past the target, the short way round across the half turn, then the first
// animation of the variant drawn on the tick it arrives.
TEST(RaroviSparkArm, TurnsAtMostThreeQuartersOfADegreeATickAndNeverPastTheTarget) {
    struct Case {
        float from, to;
    };
    // The last: exactly half a turn, taken the negative way.
    const Case cases[] = {{0.0f, 0.2f},   {0.0f, -0.19f},         {0.1f, 0.104f},
                          {3.1f, -3.1f},  {-3.12f, 3.13f},        {-3.1415927f, 0.0f}};
    // The gap is the signed short way round. From 3.1 to -3.1 the plain difference is -6.2, and
    // adding a full turn gives about +0.083. From -pi to 0 it is exactly pi, which the >= turns
    // into -pi, the negative way.
    for (const Case& c : cases) {
        SparkArmRig r;
        r.moby(kArm).state = 2;
        r.set(rsat_p::kYaw, c.from);
        r.set(rsat_p::kTargetYaw, c.to);
        float gap = c.to - c.from;
        if (gap >= 3.1415927f) gap -= 6.2831855f;
        if (gap < -3.1415927f) gap += 6.2831855f;
        // Multiplying by the sign lets one inequality serve both directions: with a gap of -0.19,
        // a speed of -0.013 becomes +0.013 and reads as progress.
        const float sign = gap > 0 ? 1.0f : -1.0f;
        float travelled = 0.0f, last_before = 0.0f;
        int ticks = 0;
        // Half a turn at 0.75 degrees a tick takes about 240 ticks, so 400 leaves room for the
        // longest case and still ends the loop if the head never arrives.
        while (r.moby(kArm).state == 2 && ticks < 400) {
            const float before = r.fv(rsat_p::kYaw);
            // After the loop this holds the yaw from before the arriving tick, which the joint
            // check below compares against.
            last_before = before;
            const uint32_t s = r.ctx.seed;
            r.tick();
            ++ticks;
            // The count is one on the arriving tick too, so the variant costs no extra step.
            EXPECT_EQ(test::lcg_steps(s, r.ctx.seed), 1u) << "one step a turning tick";
            const float w = r.fv(rsat_p::kYawSpeed);
            // The limit is 0.75 degrees in radians, about 0.01308997, with a sliver added for
            // rounding.
            EXPECT_LE(std::fabs(w), 0.013089971f) << c.from << "->" << c.to << " tick " << ticks;
            EXPECT_GE(w * sign, 0.0f) << "toward the target";
            // The sum of the speeds is kept unwrapped, so overshoot can be judged even when the
            // yaw itself jumps between +pi and -pi.
            travelled += w;
            EXPECT_LE(travelled * sign, gap * sign + 1e-5f) << "never past the target";
            // A step across the half turn shows up as a jump of nearly a full turn. Going from
            // 3.13 to -3.14 reads as -6.27 and is corrected to about +0.013.
            float moved = r.fv(rsat_p::kYaw) - before;
            if (moved > 3.1415927f) moved -= 6.2831855f;
            if (moved < -3.1415927f) moved += 6.2831855f;
            EXPECT_NEAR(moved, w, 1e-5f) << "the yaw moves by the speed, wrapped";
            EXPECT_GE(r.fv(rsat_p::kYaw), -3.1415927f);
            EXPECT_LT(r.fv(rsat_p::kYaw), 3.1415927f);
        }
        ASSERT_EQ(r.moby(kArm).state, 3) << c.from << "->" << c.to;
        // Cases that start near the half turn are left out, because the yaw changes sign on their
        // way. The product also needs a yaw other than zero before the last tick, which the cases
        // starting at 0 have since they take several ticks.
        if (std::fabs(c.from) < 1.0f) {
            EXPECT_GT(r.fv(rsat_p::kManip + 72) * last_before, 0.0f) << "the joint turns after the head's yaw";
        }
        const uint16_t v = pvar_read_u16(r.ctx.table, kArm, rsat_p::kVariant);
        EXPECT_LE(v, 1u);
        // Variant 0 plays sequence 1 and variant 1 plays sequence 3.
        EXPECT_EQ(r.moby(kArm).anim.target_sequence, 2 * v + 1);
    }
}

// Follows variant 1 through its sequences 3, 4 and 5, that is 2v + 1 to 2v + 3, and back to rest.
// At 30 units no spark draws take place, so the seed can be checked across the whole working
// state.
TEST(RaroviSparkArm, TheWorkingCycleRunsItsTimerAndItsThreeSequences) {
    SparkArmRig r;
    r.camera(30);  // working, no sparks
    r.moby(kArm).state = 3;
    pvar_write_u16(r.ctx.table, kArm, rsat_p::kVariant, 1);
    r.ended(2);
    const uint32_t before = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.moby(kArm).state, 3) << "another sequence ended: waits";
    EXPECT_EQ(r.ctx.seed, before);
    r.ended(3);
    r.moby(kArm).anim.advance_flags = 1;
    r.tick();
    EXPECT_EQ(r.moby(kArm).state, 3) << "its sequence has not come round";
    r.ended(3);
    // The model restarts from the first snapshot, which holds only if neither waiting tick above
    // drew anything. The seed check after the transition would catch a stray draw.
    uint32_t s = before;
    const uint32_t step = rand_next(s);
    // The remainder by 31 is 0 to 30, so the timer falls between 15 and 45; a 15-bit draw of 100
    // leaves 7 and gives 22. The timer is drawn before the direction, and swapping them would
    // change both values.
    const int16_t want = int16_t(15 + ((step >> 16) & 0x7FFFu) % 31u);
    const float direction = ps2_rand_angle(s).to_host();
    r.tick();
    ASSERT_EQ(r.moby(kArm).state, 4);
    EXPECT_EQ(r.timer(), want);
    EXPECT_EQ(r.fv(rsat_p::kSparkDirection), direction);
    EXPECT_EQ(r.moby(kArm).anim.target_sequence, 4) << "2v + 2";
    EXPECT_EQ(r.ctx.seed, s);
    // The loop stops with the timer at 1, and the tick after it ends the work. A timer of 15 thus
    // takes 14 ticks here and leaves state 4 on the fifteenth.
    for (int16_t k = want; k >= 2; --k) {
        r.tick();
        EXPECT_EQ(r.timer(), k - 1);
        ASSERT_EQ(r.moby(kArm).state, 4);
    }
    r.tick();
    EXPECT_EQ(r.moby(kArm).state, 5);
    EXPECT_EQ(r.moby(kArm).anim.target_sequence, 5) << "2v + 3";
    EXPECT_EQ(r.ctx.seed, s) << "no draws 30 units away";
    EXPECT_EQ(r.sparks(), 0u);
    // Sequence 5 is 2v + 3 for variant 1. Its end sends the machine back to rest with a newly
    // drawn timer and sequence 0, closing the cycle.
    r.ended(5);
    uint32_t rest = s;
    const float t = ps2_rand_float(rest, rsat_h::w(120.0f), rsat_h::w(1200.0f)).to_host();
    r.tick();
    EXPECT_EQ(r.moby(kArm).state, 1);
    EXPECT_EQ(r.timer(), int16_t(std::trunc(t)));
    EXPECT_EQ(r.moby(kArm).anim.target_sequence, 0);
}

// One tick of work: a step, and when its bit 16 is clear and the machine is
// in view a spark of four draws (and the spawn's own step).
TEST(RaroviSparkArm, SparksOnlyNearTheCameraAndInView) {
    struct Case {
        const char* what;
        float camera;
        uint8_t in_view;
        bool particles;
    };
    // The distance limit is strict: 19.9 still sparks and exactly 20 does not. The case without a
    // particle system separates the machine's own draws from the step taken by the spawn.
    const Case cases[] = {
        {"near, in view", 10.0f, 1, true},
        {"near, in view, no particle system", 10.0f, 1, false},
        {"near, out of view", 10.0f, 0, true},
        {"19.9 away", 19.9f, 1, true},
        {"20 away", 20.0f, 1, true},
    };
    for (const Case& c : cases) {
        uint64_t sparked = 0, ticks = 0;
        // Whether a tick sparks depends on one random bit, so each case runs over 40 spread seeds
        // to meet both outcomes.
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SparkArmRig r;
            if (!c.particles) r.ctx.particles = nullptr;
            r.ctx.seed = seed * 0x9e3779b9u;
            r.camera(c.camera);
            r.moby(kArm).state = 4;
            r.moby(kArm).always_active = c.in_view;
            // A timer of 50 keeps the machine in its working state, so the end of the work cannot
            // interfere with the single tick measured.
            r.set_timer(50);
            r.set(rsat_p::kSparkDirection, 0.5f);
            const uint32_t s = r.ctx.seed;
            const uint64_t before = r.sparks();
            r.tick();
            ++ticks;
            const uint32_t n = test::lcg_steps(s, r.ctx.seed);
            const bool near = c.camera < 20.0f;
            if (!near) {
                EXPECT_EQ(n, 0u) << c.what;
                EXPECT_EQ(r.sparks(), before) << c.what;
                continue;
            }
            const bool spark = !rand_bit16(rand_step(s)) && c.in_view != 0;
            EXPECT_EQ(r.sparks() - before, spark ? 1u : 0u) << c.what;
            // One step decides, four more shape the spark, and the spawn adds one: 6 in all.
            // Without a particle system the spawn's step drops out and leaves 5, though the spark
            // is still counted. A tick without a spark takes 1.
            EXPECT_EQ(n, spark ? (c.particles ? 6u : 5u) : 1u) << c.what << " seed " << seed;
            if (spark && c.particles) {
                ++sparked;
                // The model: two speeds, an angle, then the lifetime.
                uint32_t m = rand_step(s);
                // Both speeds are scaled by 1/60, so a draw of 6 becomes 0.1. The faster part
                // follows the machine's stored direction, and the slower one follows an angle
                // drawn for this spark.
                const float s1 = ps2_rand_float(m, rsat_h::w(2.0f), rsat_h::w(10.0f)).to_host() * 0.016666668f;
                const float s2 = ps2_rand_float(m, rsat_h::w(0.0f), rsat_h::w(2.0f)).to_host() * 0.016666668f;
                const float theta = ps2_rand_angle(m).to_host();
                const int32_t life = ps2_rand_range(m, 60, 120);
                const Particle* p = nullptr;
                for (const Particle& q : r.pool.particles)
                    if (q.type() == 21) p = &q;
                ASSERT_NE(p, nullptr) << c.what;
                const Ps2Vec v = p->vec4_at(32);
                EXPECT_NEAR(v.x.to_host(), std::cos(0.5f) * s1 + std::cos(theta) * s2, 2e-7f) << c.what;
                EXPECT_NEAR(v.y.to_host(), std::sin(0.5f) * s1 + std::sin(theta) * s2, 2e-7f) << c.what;
                EXPECT_EQ(v.z.to_host(), 0.0f);
                EXPECT_EQ(v.w.to_host(), 0.0f);
                EXPECT_EQ(p->i16(56), life) << c.what;
            }
        }
        // Guards against an empty pass: had no seed led to a spark, the velocity and lifetime
        // checks above would not have run at all.
        if (c.particles && c.in_view && c.camera < 20.0f) {
            EXPECT_GT(sparked, 5u) << c.what;
        }
        EXPECT_EQ(ticks, 40u);
    }
}

TEST(RaroviSparkArm, HitsThatDestroyItAndThoseThatDoNot) {
    struct Case {
        const char* what;
        uint64_t target;
        uint64_t kind;
        int32_t flags;
        uint32_t strength;
        bool destroyed;
        bool slot_kept;
    };
    constexpr uint32_t kOne = 0x3f800000u;
    // Flag 0x01 sits in the third byte, so 0x830001 contains it and 0x020000 does not. Strength
    // has to be above zero, and a NaN follows its sign bit: the positive one destroys, the
    // negative one does not. A record lacking the flag is the one case in which the slot is
    // released.
    const Case cases[] = {
        {"flag 0x01, kind 1, strength 1", kArm, 1, 0x010000, kOne, true, true},
        {"flag 0x01 among others", kArm, 0, 0x830001, kOne, true, true},
        {"flag 0x01, kind 2", kArm, 2, 0x010000, kOne, false, true},
        {"flag 0x01, strength 0", kArm, 1, 0x010000, 0u, false, true},
        {"flag 0x01, strength -1", kArm, 1, 0x010000, 0xbf800000u, false, true},
        {"flag 0x01, strength +infinity", kArm, 1, 0x010000, 0x7f800000u, true, true},
        {"flag 0x01, strength a positive NaN", kArm, 1, 0x010000, 0x7fc00000u, true, true},
        {"flag 0x01, strength a negative NaN", kArm, 1, 0x010000, 0xffc00000u, false, true},
        {"without flag 0x01", kArm, 1, 0x020000, kOne, false, false},
        {"a record of another moby", kArmB, 1, 0x010000, kOne, false, true},
    };
    for (const Case& c : cases) {
        SparkArmRig r;
        r.moby(kArm).state = 1;
        r.set_timer(100);
        r.hit_on(kArm, c.target, c.kind, c.flags, c.strength);
        r.tick();
        EXPECT_EQ(r.moby(kArm).state >= 128, c.destroyed) << c.what;
        // The slot is checked for survivors only, so slot_kept carries no meaning in the rows that
        // destroy the machine.
        if (!c.destroyed) {
            EXPECT_EQ(r.moby(kArm).damage_slot != 255, c.slot_kept) << c.what;
        }
    }
    SparkArmRig past;
    past.moby(kArm).state = 1;
    past.set_timer(100);
    // The damage table wraps at 64, so slot 100 matches no record. The routine must neither read
    // through it nor reset it to 255.
    past.moby(kArm).damage_slot = 100;
    past.tick();
    EXPECT_EQ(past.moby(kArm).damage_slot, 100) << "a slot past the table is left alone";
    EXPECT_EQ(past.moby(kArm).state, 1);
}

TEST(RaroviSparkArm, DestroyedItExplodesDropsBoltsNearTheHeroAndLeavesThreePieces) {
    struct Case {
        float hero_x;
        int32_t bolt_flags;
    };
    // The machine stands at x = 120, so the hero is 6.9, 8 and 0 units away horizontally. Within 7
    // units the flags argument is 2, otherwise 0.
    const Case cases[] = {{113.1f, 2}, {112.0f, 0}, {120.0f, 2}};
    for (const Case& c : cases) {
        SparkArmRig r;
        r.hero_at(c.hero_x, 120, 30);  // 20 units above counts for nothing
        r.moby(kArm).state = 3;
        r.moby(kArm).rotation.z = rsat_h::w(0.7f);
        r.hit_on(kArm, kArm, 1, 0x010000, 0x3f800000u);
        // The count taken before the tick is the index of the first event the destruction adds,
        // which is how the order of the sounds is checked.
        const size_t events = r.game().moby_events.size();
        r.tick();
        ASSERT_GE(r.moby(kArm).state, 128) << c.hero_x;
        ASSERT_GT(r.game().moby_events.size(), events);
        EXPECT_EQ(r.game().moby_events[events].slot, kArm);
        EXPECT_EQ(r.game().moby_events[events].sound, 0) << "its own sound first";
        const std::string want = "drop_bolts(1, 4, 7, " + std::to_string(c.bolt_flags) + ", -1)";
        EXPECT_EQ(std::count(r.log().calls().begin(), r.log().calls().end(), want), 1) << c.hero_x;
        // The pieces are collected in table order without sorting, so the comparison below also
        // fixes the order in which they are spawned.
        std::vector<uint16_t> pieces;
        for (const MobyRecord& m : r.ctx.table.records)
            if (m.state < 128 && m.class_id >= 1867 && m.class_id <= 1869) {
                pieces.push_back(m.class_id);
                EXPECT_EQ(m.position, r.moby(kArm).position);
            }
        EXPECT_EQ(pieces, (std::vector<uint16_t>{1867, 1868, 1869})) << "in slot order";
    }
}

// Of the listed rows, 2 is working, 3 rests, 4 is removed and 5 starts out as another class, which
// leaves a count of 1.
TEST(RaroviSparkArm, BusyCountTakesLiveMembersOfTheClassOutOfRest) {
    SparkArmRig r;
    r.arm(2, 100, 100, 3);
    r.arm(3, 100, 100, 1);
    r.arm(4, 100, 100, 130);
    r.arm(5, 100, 100, 0);
    r.moby(5).class_id = 7;
    // The last two indices lie outside the table, the first of them just past its end. They have
    // to be skipped and not read.
    const std::vector<uint64_t> members = {2, 3, 4, 5, r.ctx.table.size(), 1000};
    EXPECT_EQ(rarovi_spark_arm_busy_count(members, r.ctx.table, kRaroviSparkArmClass), 1u);
    // Row 5 is in state 0, so giving it the class raises the count to 2: a machine that has not
    // started is not at rest. No listed row has class 7 any more, hence the 0 that follows.
    r.moby(5).class_id = kRaroviSparkArmClass;
    EXPECT_EQ(rarovi_spark_arm_busy_count(members, r.ctx.table, kRaroviSparkArmClass), 2u);
    EXPECT_EQ(rarovi_spark_arm_busy_count(members, r.ctx.table, 7), 0u);
}

// The other tests call the routine directly and would still pass if the registry pointed
// elsewhere. This one ties the row to the function.
TEST(RaroviSparkArm, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U485 221"), &rarovi_spark_arm_update);
}

// ---- Headless ------------------------------------------------------------------------------

// Two machines in group 3 and a third alone, 1,800 ticks with their
// animations advanced: the camera 10 units away, at 30 from tick 600, back
// at tick 900; at tick 1500 the lone machine is hit and destroyed.
struct SparkArmRun {
    SparkArmRig rig;
    static constexpr uint64_t kLone = 3;
    SparkArmRun() {
        // The three machines stand close together and share one seed, so a draw by one shifts the
        // numbers the others get. The lone one keeps group 255 and never waits for the pair.
        rig.arm(kArmB, 122, 120, 0);
        rig.arm(kLone, 118, 124, 0);
        rig.group(3, {kArm, kArmB});
        rig.camera(10);
    }
    void tick(uint64_t t) {
        // Camera moves and the hit are applied before the updates, so they take effect on the very
        // tick named.
        if (t == 600) rig.camera(30);
        if (t == 900) rig.camera(10);
        if (t == 1500) rig.hit_on(kLone, kLone, 1, 0x010000, 0x3f800000u);
        // The frame moves on once for all three machines. Calling the rig's own tick() for each
        // would advance it three times.
        ++rig.ctx.frame;
        // The row order is part of the pinned result, because the machines draw from the same seed
        // in turn.
        for (uint64_t s : {kArm, kArmB, kLone}) {
            if (rig.moby(s).state >= 128) continue;
            rarovi_spark_arm_update(rig.ctx, s);
            // The state is read again because the update may just have destroyed the machine.
            // Advancing after the update means that a sequence ending now is noticed on the next
            // tick.
            if (rig.moby(s).state < 128) moby_anim_advance(rig.ctx, s);
        }
    }
};

void rsat_digest(Digest& d, const std::unique_ptr<SparkArmRun>& r) {
    // Adding, removing or reordering a digested field changes the digests even when the machines
    // behave the same, so the pinned values depend on this list as well.
    for (const MobyRecord& m : r->rig.ctx.table.records) d.add(m.class_id, m.state, m.anim.current_sequence, m.anim.current_frame, m.anim.phase, m.pvars);
    d.add(r->rig.sparks(), r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

// The name and the 1800 ticks have to agree with the test below. A different number of random
// draws, a shifted timer or a changed block layout alters these values.
const test::GoldenDigests kSparkArmGoldens[] = {
    {"RaroviSparkArms", 1800, 0x59fbf40f6eb6ce57,
     {0x945cfa944159c760, 0x87d42724b2b46031, 0xfc55ed1311c7b620, 0x5b569d88c8de1a7f, 0xa5eea23e1a67f9e9,
      0x55b17826fa579924, 0x6767ae8647a70624, 0xbee3ec1b583f0615, 0xc62034031241771d, 0x08103353cb53c4a0,
      0x5247ed9915c7eaf8, 0xa7b49825075900c3, 0x387031199f24d37c, 0x62662a5677b55252, 0x22a2f13131f891ad,
      0x7c5016b17d5f2f3c, 0x36411a770eed2459, 0xcf437965fc50007f, 0x2cd6a13199f41578, 0x8e371a7abc185385,
      0xe20f1bedbe546960, 0x8d8ccc7f8e2f10cd, 0x077c00216d4cbdd7, 0xe91dcec13e0ea8ba, 0x88aef409c7f8311a,
      0x75c53d0e33c7f8f3, 0xae8b091c7aab37da, 0x07a2f539f735e464, 0x2b855460c8c84e21, 0xdf657ab8b3d45532,
      0x02be981e330fd6b3}},
};

TEST(RaroviSparkArmHeadless, AGroupTakesTurnsRepeatablyAndAsPinned) {
    // The run is held by pointer so that the rig stays at one address while the handle moves; its
    // context points into the rig's own particle pool.
    const auto build = [] { return std::make_unique<SparkArmRun>(); };
    const auto tick = [](std::unique_ptr<SparkArmRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rsat_digest, 1800);
    // The second run is built from scratch. A difference here means state leaking between runs or
    // an unset value, which is worth ruling out before looking at the pinned digests.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rsat_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kSparkArmGoldens, "RaroviSparkArms", digests));
    // A run stuck in one state could still repeat itself perfectly, so a minimum number of
    // different digests shows that the machines were active.
    EXPECT_GT(test::distinct_digests(digests), 600u);
}

}  // namespace
}  // namespace qz::game
