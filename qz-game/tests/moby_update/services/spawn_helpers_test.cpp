// The spawning helpers: how far each moves the random sequence under each
// condition (a failed spawn none at all), and what it writes into the new
// record and its private block.
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

// The class that the spawning helpers below create; its template scale of 0.5 is the base for the
// expected sizes.
constexpr uint16_t kClass = 101;
// Free slots start right after this one, so the first spawn in a fresh level lands in slot 2,
// which the tests read directly.
constexpr uint64_t kSpawnParent = 1;

// A level with a parent moby in slot 1 and free slots from 2 (none when
// `free_slots` is 0).
test::MobyRunLevel level_with_parent(uint64_t free_slots) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, free_slots);
    MobyRecord& parent = l.table.records[kSpawnParent];
    parent.class_id = 100;
    // With the class template's 1.5 set below, the parent stands at 3 / 1.5 = 2 times its class
    // size. A spread spawn passes that ratio on to the new moby.
    parent.scale = f(3.0f);
    parent.render_word = 0xabcd;
    parent.colour = {1, 2, 3, 4};
    MobySpawnTemplate t;
    t.scale = f(1.5f);
    l.classes->templates[100] = t;
    // The same template object is reused, so the two classes differ in scale alone.
    t.scale = f(0.5f);
    l.classes->templates[kClass] = t;
    return l;
}

// One row of the step table: a call run on a fresh level, with or without a free slot, and the
// number of steps it must advance the seed.
struct SpawnStepCase {
    const char* what;
    bool free_slot;
    std::function<void(ServicesContext&)> call;
    uint32_t steps;
};

// Counts random steps instead of comparing values. A draw added, dropped or made on a failed spawn
// would shift the results of later draws from the same seed.
TEST(SpawnHelpers, DrawOrderSteps) {
    // In order: the switch for a random alpha, the alpha range, the option bits, the size factor
    // range, the class, the switch that combines both flags into scene_state, and the colour.
    const ScatterTemplate plain{0, 0, 0, 0, 0, 0, kClass, 0, {}};
    // With the size not kept, this costs one draw for alpha, two for the spin rates, one for the
    // grow factor and one for the size, 5 in all.
    const ScatterTemplate all{1, 10, 20, 1, 0.5f, 2.0f, kClass, 1, {9, 8, 7}};
    const auto spread = [](int32_t life, Ps2Vec velocity, Ps2Vec spin) {
        // The helper writes defaulted values back into velocity and spin, so the lambda needs its
        // own modifiable copies, hence mutable.
        return [=](ServicesContext& ctx) mutable {
            spawn_moby_spread(ctx, kSpawnParent, kClass, v4(1, 2, 3), v4(0, 0, 0), life, 0, velocity, spin, v4(0, 0, 0));
        };
    };
    // The spread counts add up from gravity (1, drawn in each successful row), life (1 if passed
    // as 0), velocity (3 if x, y and z are zero) and spin (3 under the same test). All defaults
    // give 1 + 1 + 3 + 3 = 8; a given life and spin with a zero velocity give 1 + 3 = 4.
    const SpawnStepCase cases[] = {
        {"spread, every default", true, spread(0, v4(0, 0, 0), v4(0, 0, 0)), 8},
        {"spread, life, velocity and spin given", true, spread(30, v4(1, 0, 0), v4(0, 1, 0)), 1},
        {"spread, a velocity of only w counts as zero", true, spread(30, v4(0, 0, 0, 5), v4(0, 1, 0)), 4},
        {"spread, spin defaulted", true, spread(30, v4(1, 0, 0), v4(0, 0, 0, 2)), 4},
        {"spread, no free slot", false, spread(0, v4(0, 0, 0), v4(0, 0, 0)), 0},
        {"at spread", true, [](ServicesContext& ctx) { spawn_moby_at_spread(ctx, kSpawnParent, kClass, v4(0, 0, 0), v4(0, 0, 0), 0, 1); }, 8},
        {"scattered, keep size, fixed size and alpha", true,
         [&](ServicesContext& ctx) { spawn_moby_scattered(ctx, plain, v4(0, 0, 0), v4(0, 0, 0), 1, 1, 0); }, 2},
        {"scattered, every draw", true,
         [&](ServicesContext& ctx) { spawn_moby_scattered(ctx, all, v4(0, 0, 0), v4(0, 0, 0), 1, 0, 0); }, 5},
        {"scattered, random alpha only", true,
         [&](ServicesContext& ctx) {
             // A copy, because the other rows share the plain template. Alpha adds one draw to the
             // two spin rates, which makes 3.
             ScatterTemplate t = plain;
             t.random_alpha = 1;
             t.alpha_high = 5;
             spawn_moby_scattered(ctx, t, v4(0, 0, 0), v4(0, 0, 0), 1, 1, 0);
         },
         3},
        {"scattered, no free slot", false,
         [&](ServicesContext& ctx) { spawn_moby_scattered(ctx, all, v4(0, 0, 0), v4(0, 0, 0), 1, 0, 0); }, 0},
        {"effect with a grow time", true,
         [](ServicesContext& ctx) { spawn_effect_moby(ctx, {4, kClass}, 2, kSpawnParent, v4(0, 0, 0), v4(0, 0, 0), 20, 1, 2, 3, 4); }, 3},
        {"effect without", true,
         [](ServicesContext& ctx) { spawn_effect_moby(ctx, {0, kClass}, 2, kSpawnParent, v4(0, 0, 0), v4(0, 0, 0), 20, 1, 2, 3, 4); }, 3},
        {"effect, no free slot", false,
         [](ServicesContext& ctx) { spawn_effect_moby(ctx, {4, kClass}, 2, kSpawnParent, v4(0, 0, 0), v4(0, 0, 0), 20, 1, 2, 3, 4); }, 0},
        {"child", true,
         [](ServicesContext& ctx) { spawn_child_moby(ctx, 1, 2, kSpawnParent, v4(0, 0, 0), v4(0, 0, 0), v4(0, 0, 0), kClass, 0); }, 6},
        {"child, no free slot", false,
         [](ServicesContext& ctx) { spawn_child_moby(ctx, 1, 2, kSpawnParent, v4(0, 0, 0), v4(0, 0, 0), v4(0, 0, 0), kClass, 0); }, 0},
        {"random direction", true, [](ServicesContext& ctx) { random_dir_scaled(ctx, 1, 2); }, 3},
        {"jitter of 0", true,
         [](ServicesContext& ctx) {
             // A jitter of 0 still uses its three draws but must leave the point as it was, the
             // fourth lane included.
             Ps2Vec p = v4(1, 2, 3, 4);
             jitter_point(ctx, 0, p);
             EXPECT_EQ(p, v4(1, 2, 3, 4));
         },
         3},
    };
    for (const SpawnStepCase& c : cases) {
        // Each row gets its own level, so an earlier spawn can't use up the slots of a later one.
        // Zero free slots force the spawn to fail.
        test::MobyRunLevel l = level_with_parent(c.free_slot ? 2 : 0);
        ServicesContext ctx = l.context(5);
        // Taken by value before the call, since the draws advance the seed in the context.
        const uint32_t before = ctx.seed;
        c.call(ctx);
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), c.steps) << c.what;
    }
}

TEST(SpawnHelpers, SpreadFillsTheRecordAndTheDebrisBlock) {
    test::MobyRunLevel l = level_with_parent(2);
    ServicesContext ctx = l.context(5);
    // The fourth lanes tell the two paths apart: the given velocity keeps its 9 through to the
    // block, while the spin counts as zero despite its 7 and is replaced, with the lane cleared.
    Ps2Vec velocity = v4(0.5f, 0.25f, 1, 9), spin = v4(0, 0, 0, 7);
    // Unlike velocity and spin, a sphere with just w set counts as given, so the class's sphere
    // does not replace it.
    const Ps2Vec sphere = v4(0, 0, 0, 2);  // w alone: stored as passed
    const SpreadSpawn s =
        spawn_moby_spread(ctx, kSpawnParent, kClass, v4(10, 20, 30, 1), v4(0, 0, 0), 40, 6, velocity, spin, sphere);
    ASSERT_TRUE(s.spawned);
    EXPECT_EQ(s.slot, 2u);
    const MobyRecord& m = l.table.records[s.slot];
    EXPECT_EQ(m.scale, f(1.0f));  // 3 / 1.5 * 0.5
    EXPECT_EQ(m.render_word, 0xabcdu);
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.flags & 0x0100, 0x0100);
    EXPECT_EQ(m.spawn_mark, 128);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.kept_in_grid, 0);
    EXPECT_EQ(m.position, v4(10, 20, 30, 1));
    EXPECT_EQ(velocity, v4(0.5f, 0.25f, 1, 9)) << "a given velocity is left alone";
    EXPECT_EQ(spin.w, f(0)) << "a defaulted spin's fourth lane";
    // The debris block holds velocity at 0, spin at 16, the sphere at 32, life at 48, the argument
    // after life at 52 and gravity at 56.
    EXPECT_EQ(pvar_read_vec4(l.table, s.slot, 0), v4(0.5f, 0.25f, 1, 9));
    EXPECT_EQ(pvar_read_vec4(l.table, s.slot, 16), spin);
    EXPECT_EQ(pvar_read_vec4(l.table, s.slot, 32), sphere);
    EXPECT_EQ(pvar_read_u32(l.table, s.slot, 48), 40u);
    EXPECT_EQ(pvar_read_u32(l.table, s.slot, 52), 6u);
    // Gravity is drawn in 10 to 15 units per second squared and divided by 60 * 60 to give a
    // change per tick. The small slack below allows for float rounding.
    const float gravity = pvar_read_word(l.table, s.slot, 56).to_host();
    EXPECT_GE(gravity, 10.0f / 3600.0f - 1e-7f);
    EXPECT_LT(gravity, 15.0f / 3600.0f);
    // The spin: a direction of length in [pi/60, pi/30).
    const float sx = spin.x.to_host(), sy = spin.y.to_host(), sz = spin.z.to_host();
    const float len = std::sqrt(sx * sx + sy * sy + sz * sz);
    EXPECT_GE(len, 0.0523f);
    EXPECT_LT(len, 0.1048f);
}

TEST(SpawnHelpers, SpreadDefaults) {
    for (uint32_t seed : {1u, 77u, 123456u, 0xdeadbeefu}) {
        test::MobyRunLevel l = level_with_parent(2);
        l.seed = seed;
        // The spawned scale is 3 / 1.5 * 0.5 = 1, so each lane is just divided by 1024: 1024
        // becomes 1, -2048 becomes -2 and 512 becomes 0.5.
        l.game.class_spheres[kClass] = {f(1024), f(0), f(-2048), f(512)};
        ServicesContext ctx = l.context(5);
        Ps2Vec velocity = v4(0, 0, 0, 5), spin{};
        const SpreadSpawn s =
            spawn_moby_spread(ctx, kSpawnParent, kClass, v4(0, 0, 0), v4(0, 0, 0), 0, 0, velocity, spin, Ps2Vec{});
        ASSERT_TRUE(s.spawned);
        const int32_t life = int32_t(pvar_read_u32(l.table, s.slot, 48));
        EXPECT_GE(life, 60) << seed;
        EXPECT_LT(life, 120) << seed;
        EXPECT_EQ(velocity.w, f(0)) << "the caller's fourth lane";
        const float vx = velocity.x.to_host(), vy = velocity.y.to_host();
        // The heading splits the speed into x and y, so their length gives back the drawn 2 to 4
        // units per second over 60 ticks. The lift in z is a separate draw and stays out of it.
        const float speed = std::sqrt(vx * vx + vy * vy);
        EXPECT_GE(speed, 2.0f / 60 - 1e-6f) << seed;
        EXPECT_LT(speed, 4.0f / 60 + 1e-6f) << seed;
        EXPECT_GE(velocity.z.to_host(), 5.0f / 60 - 1e-6f) << seed;
        // The class's sphere from the per-class map, times scale / 1024.
        EXPECT_EQ(pvar_read_vec4(l.table, s.slot, 32), v4(1, 0, -2, 0.5f));
    }
}

// The defaults against the draws made in their order on a copy of the seed:
// life, gravity, heading, speed, lift, then the spin's three.
TEST(SpawnHelpers, SpreadDefaultsFollowTheirDraws) {
    // The factor scales life and none of the other defaults: a life draw of 90 gives 90 ticks at
    // 1.0 and 45 at 0.5.
    for (const float factor : {1.0f, 0.5f}) {
        for (uint32_t seed : {1u, 77u, 0xdeadbeefu}) {
            test::MobyRunLevel l = level_with_parent(2);
            l.seed = seed;
            l.game.frame_time_factor = f(factor);
            ServicesContext ctx = l.context(5);
            // A separate copy of the seed, so the model can repeat the draws after the spawn has
            // advanced the context's own.
            uint32_t model = ctx.seed;
            Ps2Vec velocity{}, spin{};
            const SpreadSpawn s =
                spawn_moby_spread(ctx, kSpawnParent, kClass, v4(0, 0, 0), v4(0, 0, 0), 0, 0, velocity, spin, Ps2Vec{});
            ASSERT_TRUE(s.spawned);
            // The order of the draws from here to the spin is what the test pins down: each one
            // advances the model, so swapping two would change the values of both.
            const Ps2Float r = ps2_rand_float(model, f(60), f(120));
            const int32_t life = formats::ps2_float_to_int(formats::ps2_mul(r, f(factor)));
            // The comparison is bit for bit, so the rounded constant and the host multiply matter;
            // dividing by 3600 could differ in the last bit. Life instead goes through the
            // console's multiply and conversion.
            const float gravity = ps2_rand_float(model, f(10), f(15)).to_host() * 0.00027777781f;
            const float a = ps2_rand_angle(model).to_host();
            const float speed = ps2_rand_float(model, f(2), f(4)).to_host() * 0.016666668f;
            const float lift = ps2_rand_float(model, f(5), f(8)).to_host() * 0.016666668f;
            Ps2Vec w{};
            ps2_rand_direction(model, f(0.05235988f), f(0.10471976f), w);
            w.w = f(0);
            EXPECT_EQ(int32_t(pvar_read_u32(l.table, s.slot, 48)), life) << seed << " " << factor;
            EXPECT_EQ(pvar_read_word(l.table, s.slot, 56), f(gravity)) << seed;
            const Ps2Vec v{f(speed * host::cos_f32(a)), f(speed * host::sin_f32(a)), f(lift), f(0)};
            EXPECT_EQ(velocity, v) << seed;
            EXPECT_EQ(pvar_read_vec4(l.table, s.slot, 0), v) << seed;
            EXPECT_EQ(spin, w) << seed;
            EXPECT_EQ(pvar_read_vec4(l.table, s.slot, 16), w) << seed;
            // Equal seeds at the end show that the spawn made no draw beyond the modelled ones.
            EXPECT_EQ(ctx.seed, model) << seed;
        }
    }
}

// With a grow time the moby starts at full size * grow / life and the mark is life - grow: 4 * 4 /
// 20 = 0.8 and 20 - 4 = 16. Without one it starts at scale 0 with the mark at life. A life of 0
// gives the full size and a mark of 0 - 4 = -4.
TEST(SpawnHelpers, EffectMobyGrowsFromItsMarkOrStartsAtZero) {
    struct Case {
        int32_t grow, life;
        float scale;
        int16_t mark;
    };
    // The class scale 0.5 times the size 8 is the full size 4.
    const Case cases[] = {{0, 20, 0, 20}, {4, 20, 4.0f * 4 / 20, 16}, {4, 4, 4, 0}, {4, 0, 4, -4}};
    for (const Case& c : cases) {
        test::MobyRunLevel l = level_with_parent(2);
        ServicesContext ctx = l.context(5);
        ASSERT_TRUE(spawn_effect_moby(ctx, {c.grow, kClass}, 8, 1, v4(1, 2, 3), v4(4, 5, 6, 7), c.life, 10, 20, 30, 40));
        const MobyRecord& m = l.table.records[2];
        EXPECT_EQ(m.scale, f(c.scale)) << c.grow << " " << c.life;
        // The mark is a signed half, so the raw 0xfffc must be read as -4.
        EXPECT_EQ(int16_t(pvar_read_u16(l.table, 2, 28)), c.mark) << c.grow << " " << c.life;
        EXPECT_EQ(pvar_read_word(l.table, 2, 24), f(4));
        EXPECT_EQ(pvar_read_u32(l.table, 2, 16), 2u);
        EXPECT_EQ(pvar_read_u32(l.table, 2, 20), uint32_t(c.life));
        EXPECT_EQ(pvar_read_vec4(l.table, 2, 0), v4(4, 5, 6, 7));
        // The alpha argument is stored twice, in this byte of the block just after the mark and in
        // the record's alpha, while the colour's fourth byte stays 0.
        EXPECT_EQ(l.table.records[2].pvars[30], 40);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{10, 20, 30, 0}));
        EXPECT_EQ(m.alpha, 40);
        EXPECT_EQ(m.state, 0);
        EXPECT_EQ(m.spawn_mark, 255);
        EXPECT_EQ(m.rotation.w, f(0));
        // Effects are counted in entry 1 and children in entry 0; each level here is fresh, so one
        // spawn gives exactly 1.
        EXPECT_EQ(l.game.spawn_counters[1], 1u);
    }
}

TEST(SpawnHelpers, ChildKeepsTheCallersRotation) {
    test::MobyRunLevel l = level_with_parent(2);
    ServicesContext ctx = l.context(5);
    const SpreadSpawn s = spawn_child_moby(ctx, 2, 2, kSpawnParent, v4(1, 2, 3, 4), v4(5, 6, 7, 8), v4(0.1f, 0.2f, 0.3f, 0.4f),
                                           kClass, -3);
    ASSERT_TRUE(s.spawned);
    const MobyRecord& m = l.table.records[s.slot];
    EXPECT_EQ(m.rotation, v4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m.position, v4(5, 6, 7, 8));
    EXPECT_EQ(m.render_word, 0xabcdu);
    EXPECT_EQ(m.spawn_mark, 126);
    EXPECT_EQ(m.scale, f(1.0f));  // the template's 0.5 times the size 2
    EXPECT_EQ(pvar_read_u32(l.table, s.slot, 0), 2u);
    // The height of the spawn position, kept in the block beside the record's own position.
    EXPECT_EQ(pvar_read_word(l.table, s.slot, 4), f(7));
    EXPECT_EQ(pvar_read_word(l.table, s.slot, 8), f(0.5f));
    EXPECT_EQ(int16_t(pvar_read_u16(l.table, s.slot, 12)), -3);
    EXPECT_EQ(pvar_read_u16(l.table, s.slot, 14), 20);
    EXPECT_EQ(pvar_read_vec4(l.table, s.slot, 16), v4(1, 2, 3, 4));
    // Spin rates: degrees in [-360, 360) as radians per tick.
    for (const uint64_t at : {36u, 40u}) {
        // The limit is 360 degrees in radians over 60 ticks, about 0.105. It is inclusive because
        // -360 itself can be drawn, and the absolute value covers both directions of spin.
        const float rate = pvar_read_word(l.table, s.slot, at).to_host();
        EXPECT_LE(std::abs(rate), 360.0f * 0.017453292f / 60.0f) << at;
    }
    EXPECT_EQ(l.game.spawn_counters[0], 1u);
}

TEST(SpawnHelpers, ScatteredPiece) {
    test::MobyRunLevel l = level_with_parent(2);
    ServicesContext ctx = l.context(5);
    const ScatterTemplate t{0, 0, 0, 0, 0, 0, kClass, 1, {9, 8, 7}};
    // The -2 is the life, and the two ones after it are flag a, which also keeps the size, and
    // flag b.
    ASSERT_TRUE(spawn_moby_scattered(ctx, t, v4(1, 2, 3), v4(4, 5, 6, 7), -2, 1, 1));
    const MobyRecord& m = l.table.records[2];
    // With the random alpha switch off, alpha gets this fixed value and no draw is made for it.
    EXPECT_EQ(m.alpha, 128);
    EXPECT_EQ(m.scene_state, 3);  // keep flag a | flag b << 1
    EXPECT_EQ(m.scale, f(0.5f));  // kept
    EXPECT_EQ(pvar_read_word(l.table, 2, 28), f(0.5f));
    // The life is written to two neighbouring signed halves, and a negative one must survive in
    // both.
    EXPECT_EQ(int16_t(pvar_read_u16(l.table, 2, 24)), -2);
    EXPECT_EQ(int16_t(pvar_read_u16(l.table, 2, 26)), -2);
    EXPECT_EQ(pvar_read_vec4(l.table, 2, 0), v4(4, 5, 6, 7));
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{9, 8, 7, 0}));
    for (const uint64_t at : {16u, 20u}) {
        // The rates lie between pi/30 and pi/15 radians; the bounds are those values rounded
        // slightly outwards.
        const float rate = pvar_read_word(l.table, 2, at).to_host();
        EXPECT_GE(rate, 0.1047f);
        EXPECT_LT(rate, 0.2095f);
    }
}

// Option bit 0 alone draws the size, after the grow factor; the scale before
// it is kept at 28.
TEST(SpawnHelpers, ScatteredSizeAndGrowFollowTheirDraws) {
    struct Case {
        uint8_t options, keep_size;
    };
    // The cases cover both size draws, the grow factor alone, the size alone and neither, for 5,
    // 4, 4 and 3 draws in total. Bit 1 is set in two of them to show that it adds no draw.
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{0, 1}}) {
        test::MobyRunLevel l = level_with_parent(2);
        ServicesContext ctx = l.context(5);
        uint32_t model = ctx.seed;
        const ScatterTemplate t{1, 10, 20, c.options, 2.0f, 3.0f, kClass, 0, {9, 8, 7}};
        ASSERT_TRUE(spawn_moby_scattered(ctx, t, v4(1, 2, 3), v4(0, 0, 0), 5, c.keep_size, 1));
        const int32_t alpha = ps2_rand_range(model, 10, 20);
        const Ps2Float a = ps2_rand_float(model, f(0.10471976f), f(0.20943953f));
        const Ps2Float b = ps2_rand_float(model, f(0.10471976f), f(0.20943953f));
        float scale = 0.5f;
        // A grow factor of 0.6 would turn the class scale 0.5 into 0.3, which is the value kept at
        // 28; a size factor of 2.5 would then make the record's scale 0.75.
        if (c.keep_size == 0) scale = ps2_rand_float(model, f(0.5f), f(0.75f)).to_host() * scale;
        const float kept = scale;
        if (c.options & 1) scale = ps2_rand_float(model, f(2.0f), f(3.0f)).to_host() * scale;
        const MobyRecord& m = l.table.records[2];
        EXPECT_EQ(m.alpha, uint8_t(alpha)) << int(c.options);
        EXPECT_EQ(pvar_read_word(l.table, 2, 16), a);
        EXPECT_EQ(pvar_read_word(l.table, 2, 20), b);
        EXPECT_EQ(pvar_read_word(l.table, 2, 28), f(kept)) << int(c.options);
        EXPECT_EQ(m.scale, f(scale)) << int(c.options);
        EXPECT_EQ(m.scene_state, c.keep_size) << "without the combine switch: flag a alone";
        EXPECT_EQ(ctx.seed, model) << int(c.options);
    }
}

}  // namespace
}  // namespace qz::game
