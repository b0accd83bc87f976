// Fixed-class spawns: their steps of the random sequence (the debris chunk's
// class drawn even when the spawn fails), the shot's velocity and flight
// time, the burst piece's scale.
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

// Builds a level whose slot 1 is taken, so with one free slot a spawn lands in slot 2, the record
// the tests read directly. With free_slots 0 there is no room, and each spawn takes its failure
// path.
test::MobyRunLevel level_with(uint64_t free_slots) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, free_slots);
    MobySpawnTemplate t;
    t.scale = f(0.5f);
    // The shot test expects flags of exactly 0x0200, so these non-zero template bits prove that
    // the shot replaces them instead of adding to them.
    t.extra_flags = 0x0030;
    for (const uint16_t id : {1085, 1086, 1087, 1088, 1017, 775, 428}) l.classes->templates[id] = t;
    return l;
}

// Counts how far each call moves the random sequence. A spawn that draws one step too many or too
// few would shift every later draw made from the same seed, so the failure paths are pinned as
// well as the successes.
TEST(FixedSpawns, Steps) {
    struct Case {
        const char* what;
        bool free_slot;
        std::function<void(ServicesContext&)> call;
        uint32_t steps;
    };
    // The random burst makes six draws of its own and then spawns a piece, which takes eleven: 6 +
    // 11 = 17 with a slot, and just the 6 without one. The debris chunk draws its class before it
    // looks for a slot, so 1 step remains on failure, while the splash and the burst piece draw
    // nothing until they have a slot.
    const Case cases[] = {
        {"debris chunk", true, [](ServicesContext& ctx) { spawn_debris_chunk(ctx, v4(0, 0, 0), v4(0, 0, 0), 1); }, 5},
        {"debris chunk, no free slot: its class still drawn", false,
         [](ServicesContext& ctx) { spawn_debris_chunk(ctx, v4(0, 0, 0), v4(0, 0, 0), 1); }, 1},
        {"shot", true, [](ServicesContext& ctx) { spawn_moby_class_1017(ctx, 10, 1, 0, 1, v4(1, 0, 0), v4(0, 0, 0)); }, 0},
        {"splash", true, [](ServicesContext& ctx) { spawn_moby_class_775(ctx, 1, v4(0, 0, 0)); }, 1},
        {"splash, no free slot", false, [](ServicesContext& ctx) { spawn_moby_class_775(ctx, 1, v4(0, 0, 0)); }, 0},
        {"burst piece", true, [](ServicesContext& ctx) { spawn_burst_piece(ctx, v4(0, 0, 0), v4(0, 0, 0)); }, 11},
        {"burst piece, no free slot", false,
         [](ServicesContext& ctx) { spawn_burst_piece(ctx, v4(0, 0, 0), v4(0, 0, 0)); }, 0},
        {"random burst", true, [](ServicesContext& ctx) { spawn_burst_random(ctx, v4(0, 0, 0), 2); }, 17},
        {"random burst, no free slot", false, [](ServicesContext& ctx) { spawn_burst_random(ctx, v4(0, 0, 0), 2); }, 6},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh level, because a successful spawn uses up the single free slot.
        test::MobyRunLevel l = level_with(c.free_slot ? 1 : 0);
        ServicesContext ctx = l.context(5);
        const uint32_t before = ctx.seed;
        c.call(ctx);
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), c.steps) << c.what;
    }
}

// Runs the chunk over 199 seeds. The per-seed checks hold the ranges, and the set collected on the
// way shows which classes the first draw can pick.
TEST(FixedSpawns, DebrisChunkClasses) {
    std::set<uint16_t> seen;
    for (uint32_t seed = 1; seed < 200; ++seed) {
        test::MobyRunLevel l = level_with(1);
        l.seed = seed;
        ServicesContext ctx = l.context(5);
        ASSERT_TRUE(spawn_debris_chunk(ctx, v4(1, 2, 3), v4(4, 5, 6, 7), 2));
        const MobyRecord& m = l.table.records[2];
        seen.insert(m.class_id);
        // The size argument 2 times the template scale 0.5 times 0.1 gives 0.1.
        EXPECT_EQ(m.scale, f(2 * 0.5f * 0.1f));
        // The value is drawn from the half-open range 60 to 120, so 60 may occur and 120 may not.
        EXPECT_GE(m.scene_state, 60);
        EXPECT_LT(m.scene_state, 120);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.spawn_mark, 126);
        EXPECT_EQ(m.position, v4(1, 2, 3));
        // The second vector is kept whole at the start of the pvars, including its w of 7.
        EXPECT_EQ(pvar_read_vec4(l.table, 2, 0), v4(4, 5, 6, 7));
    }
    // Comparing whole sets checks both directions: no other class ever appeared, and each of the
    // four came up at least once.
    EXPECT_EQ(seen, (std::set<uint16_t>{1085, 1086, 1087, 1088}));
}

// The velocity is the direction scaled to the given speed, with w carried over unscaled, and the
// flight time is the range divided by the speed. A speed of 0 takes the direction as it stands as
// the velocity and its length as the speed.
TEST(FixedSpawns, Shot) {
    struct Case {
        const char* what;
        float range, speed;
        Ps2Vec direction;
        Ps2Vec velocity;
        int32_t flight;
    };
    // For the first case (3, 0, 4) has length 5, so speed 2 gives (1.2, 0, 1.6) and 20 / 2 = 10
    // frames of flight. With speed 0 the same direction flies at 5, so 20 / 5 = 4. The square of
    // 1e-30 underflows to 0, which is why that direction counts as zero. With neither speed nor
    // direction the division by 0 ends at INT32_MAX.
    const Case cases[] = {
        {"along its direction at its speed", 20, 2, v4(3, 0, 4, 9), v4(1.2f, 0, 1.6f, 9), 10},
        {"speed 0: the direction is the velocity, its length the speed", 20, 0, v4(3, 0, 4, 9), v4(3, 0, 4, 9), 4},
        {"a zero direction: no velocity, range / speed", 20, 4, v4(0, 0, 0, 1), v4(0, 0, 0, 1), 5},
        {"a direction too short to square counts as zero", 20, 4, v4(1e-30f, 0, 0, 1), v4(0, 0, 0, 1), 5},
        {"speed 0 and no direction: the flight time saturates", 20, 0, v4(0, 0, 0, 0), v4(0, 0, 0, 0), INT32_MAX},
        {"straight up", 10, 0.5f, v4(0, 0, 1, 0), v4(0, 0, 0.5f, 0), 20},
        {"sideways, level", 10, 0.5f, v4(0, 1, 0, 0), v4(0, 0.5f, 0, 0), 20},
        {"turned and pitched down", 10, 1, v4(-1, 2, -2, 0), v4(f(-1.0f / 3).to_host(), f(2.0f / 3).to_host(), f(-2.0f / 3).to_host(), 0), 10},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel l = level_with(1);
        ServicesContext ctx = l.context(5);
        const SpreadSpawn s = spawn_moby_class_1017(ctx, c.range, c.speed, 0.25f, 1, c.direction, v4(7, 8, 9, 1));
        ASSERT_TRUE(s.spawned) << c.what;
        EXPECT_EQ(pvar_read_vec4(l.table, s.slot, 0), c.velocity) << c.what;
        EXPECT_EQ(int32_t(pvar_read_u32(l.table, s.slot, 20)), c.flight) << c.what;
        // The word at 24 is the flight time less 13 and may be negative: a flight of 10 gives -3.
        // The subtraction is done unsigned so that it wraps instead of overflowing a signed value.
        EXPECT_EQ(int32_t(pvar_read_u32(l.table, s.slot, 24)), int32_t(uint32_t(c.flight) - 13u)) << c.what;
        EXPECT_EQ(pvar_read_u32(l.table, s.slot, 28), 2u);
        EXPECT_EQ(pvar_read_word(l.table, s.slot, 16), f(1));
        EXPECT_EQ(pvar_read_word(l.table, s.slot, 32), f(0.25f));
        EXPECT_EQ(l.table.records[s.slot].flags, 0x0200) << "whatever the template set";
        EXPECT_EQ(l.table.records[s.slot].spawn_mark, uint16_t(c.range)) << "the range";
        EXPECT_EQ(l.table.records[s.slot].always_active, 1);
        EXPECT_EQ(l.table.records[s.slot].activation_distance, 255);
        EXPECT_EQ(l.table.records[s.slot].kept_in_grid, 0);
        // Pitch and heading from the direction; none from a zero one.
        const float dx = c.direction.x.to_host(), dy = c.direction.y.to_host(), dz = c.direction.z.to_host();
        // The same host math helpers are used for the expected angles so that they can be compared
        // exactly, without a tolerance.
        const float r = host::sqrt_f32(dx * dx + dy * dy);
        const bool none = dz == 0 && r == 0;
        // An upward direction gives a negative pitch: straight up is -atan2(1, 0), a quarter turn
        // below zero. With no direction the result is the negated zero.
        EXPECT_EQ(l.table.records[s.slot].rotation.y, f(none ? -0.0f : -host::atan2_f32(dz, r))) << c.what;
        EXPECT_EQ(l.table.records[s.slot].rotation.z, f(dy == 0 && dx == 0 ? 0.0f : host::atan2_f32(dy, dx))) << c.what;
        EXPECT_EQ(l.table.records[s.slot].rotation.x, f(0)) << c.what;
    }
}

// The random burst against its draws in order: reach, heading, elevation,
// speed, its heading and lift, then the piece's own rise.
TEST(FixedSpawns, BurstRandomFollowsItsDraws) {
    for (const uint32_t seed : {5u, 991u, 0x8000abcdu}) {
        test::MobyRunLevel l = level_with(1);
        l.seed = seed;
        ServicesContext ctx = l.context(5);
        // The model starts from a copy of the seed taken before the spawn and repeats the draws in
        // the same order. Swapping two draws here would hand each the other's random value.
        uint32_t model = ctx.seed;
        const Ps2Vec centre = v4(10, -20, 30, 2);
        const float radius = 4.0f;
        ASSERT_TRUE(spawn_burst_random(ctx, centre, radius));
        const float a = rand_float_host(model, 0, 0.35f);
        const float az = ps2_rand_angle(model).to_host();
        const float el = ps2_rand_angle(model).to_host();
        // The factor is at most 0.35, so with radius 4 the piece starts no more than 1.4 from the
        // centre before the lift and the first movement are added.
        const float reach = a * radius;
        const float m = rand_float_host(model, 0.083333336f, 0.15f);
        const float a3 = ps2_rand_angle(model).to_host();
        const float u = rand_float_host(model, 3.5f, 5.5f);
        const float vx = f((host::cos_f32(a3) * m) * 0.34202015f).to_host();
        const float vy = f((host::sin_f32(a3) * m) * 0.34202015f).to_host();
        // The seventh draw is the first one made by the burst piece itself. Its later draws do not
        // affect the position or the velocity, so the model can stop here.
        const float rise = rand_float_host(model, 0.2f, 0.7f);
        const float x = f(10.0f + (host::cos_f32(az) * reach) * host::cos_f32(el)).to_host();
        const float y = f(-20.0f + (host::sin_f32(az) * reach) * host::cos_f32(el)).to_host();
        // A quarter of the radius is added to the height whatever the angles are: with radius 4
        // the piece is centred on 31, not 30.
        const float z = f(30.0f + (radius * 0.25f + host::sin_f32(el) * reach)).to_host();
        const MobyRecord& piece = l.table.records[2];
        // The piece is placed three steps of its velocity ahead in x and y. In z only the rise is
        // added, and the centre's w of 2 is kept.
        EXPECT_EQ(piece.position, (Ps2Vec{f(x + 3.0f * vx), f(y + 3.0f * vy), f(z + rise), f(2)})) << seed;
        EXPECT_EQ(pvar_read_vec4(l.table, 2, 0), (Ps2Vec{f(vx), f(vy), f(u * 0.016666668f), f(0)})) << seed;
    }
}

// The morph mode doubles the piece's size: the template scale 0.5 gives 4.5 without it and 9 with
// it. The remaining checks bound the random values for both modes.
TEST(FixedSpawns, BurstPieceScale) {
    for (const uint8_t big : {0, 1}) {
        test::MobyRunLevel l = level_with(1);
        l.game.chicken_ring.morph_mode = big;
        ServicesContext ctx = l.context(5);
        ASSERT_TRUE(spawn_burst_piece(ctx, v4(0, 0, 0), v4(1, 1, 0)));
        const MobyRecord& m = l.table.records[2];
        EXPECT_EQ(m.scale, f(big ? 9.0f : 4.5f));
        // Only this one bit is tested, so other flag bits may be set without failing the check.
        EXPECT_EQ(m.flags & 0x1000, 0x1000);
        EXPECT_EQ(m.activation_distance, 64);
        const int32_t life = int32_t(pvar_read_u32(l.table, 2, 28));
        EXPECT_GE(life, 168);
        EXPECT_LE(life, 288);
        const int32_t sign = int32_t(pvar_read_u32(l.table, 2, 36));
        EXPECT_TRUE(sign == 1 || sign == -1);
        EXPECT_LT(pvar_read_word(l.table, 2, 32).to_host(), 0.0f);
    }
}

// The burst piece against its draws in order: the rise, the tilts, the spin,
// the sign, the heading, the roll, two angles, the life and the fall.
TEST(FixedSpawns, BurstPieceFollowsItsDraws) {
    for (const uint32_t seed : {5u, 991u, 0x8000abcdu, 123456789u}) {
        test::MobyRunLevel l = level_with(1);
        l.seed = seed;
        // A factor of one half makes the frame scaling of the life visible in the expected value.
        l.game.frame_time_factor = f(0.5f);
        ServicesContext ctx = l.context(5);
        uint32_t model = ctx.seed;
        ASSERT_TRUE(spawn_burst_piece(ctx, v4(1, 2, 3, 4), v4(0.5f, -0.25f, 7, 8)));
        const float rise = rand_float_host(model, 0.2f, 0.7f);
        Ps2Float tilt_y = ps2_rand_signed(model, f(0.17453292f), f(0.5235988f));
        const Ps2Float tilt_x = ps2_rand_float(model, f(0.17453292f), f(0.7853982f));
        // The expected words are compared exactly, so the order of these multiplications matters
        // for rounding. The spin ends between about 0.058 and 0.108.
        const float spin = rand_float_host(model, 200, 370) * 0.017453292f * 0.016666668f;
        // The low bit of one draw decides two things together: when set, the y tilt is negated,
        // whatever sign it was drawn with, and the word at 36 becomes 1 instead of -1.
        const bool flip = (rand_next(model) & 1) != 0;
        if (flip) tilt_y = formats::ps2_neg(tilt_y);
        const Ps2Float heading = ps2_rand_angle(model);
        const float roll = rand_float_host(model, 200, 550) * 0.017453292f * -0.016666668f;
        const Ps2Float a16 = ps2_rand_angle(model);
        const Ps2Float a20 = ps2_rand_angle(model);
        const uint32_t step = rand_next(model);
        // The remainder is 0 to 120, so the life is 168 to 288 before the frame factor is applied.
        const int32_t life = formats::ps2_scale_frames(f(0.5f), int32_t(168 + rand_field15(step) % 121));
        const float fall = rand_float_host(model, -1.2f, -0.4f) * 0.016666668f;
        // Equal seeds show that the piece made exactly the modelled number of draws, so an extra
        // draw at the end would be caught too.
        EXPECT_EQ(ctx.seed, model) << seed;
        const MobyRecord& m = l.table.records[2];
        // For x this is 1 + 3 * 0.5 = 2.5 and for y 2 - 0.75 = 1.25. The velocity's z of 7 plays
        // no part in the start position, though it is stored.
        EXPECT_EQ(m.position, (Ps2Vec{f(1.0f + 3.0f * 0.5f), f(2.0f + 3.0f * -0.25f), f(3.0f + rise), f(4)})) << seed;
        EXPECT_EQ(m.rotation.x, tilt_x) << seed;
        EXPECT_EQ(m.rotation.y, tilt_y) << seed;
        EXPECT_EQ(m.rotation.z, heading) << seed;
        EXPECT_EQ(m.state, 0);
        EXPECT_EQ(m.scene_state, 0);
        EXPECT_EQ(m.spawn_mark, 32);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(pvar_read_vec4(l.table, 2, 0), v4(0.5f, -0.25f, 7, 8));
        EXPECT_EQ(pvar_read_word(l.table, 2, 16), a16) << seed;
        EXPECT_EQ(pvar_read_word(l.table, 2, 20), a20) << seed;
        EXPECT_EQ(int32_t(pvar_read_u32(l.table, 2, 28)), life) << seed;
        EXPECT_EQ(pvar_read_word(l.table, 2, 32), f(fall)) << seed;
        EXPECT_EQ(int32_t(pvar_read_u32(l.table, 2, 36)), flip ? 1 : -1) << seed;
        EXPECT_EQ(pvar_read_word(l.table, 2, 40), f(roll)) << seed;
        EXPECT_EQ(pvar_read_word(l.table, 2, 44), f(spin)) << seed;
    }
}

}  // namespace
}  // namespace qz::game
