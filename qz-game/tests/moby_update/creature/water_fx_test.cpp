/*
 * Checks the water splash, entry splash, burst, bubble and surface-height routines, mostly by
 * replaying their random draws from a copy of the seed. FxRig builds a small level and plugs in
 * two recorders: droplets land in WaterFxFakes, bubbles in the recording neighbours. A test runs
 * an effect on `rig.ctx`, then reads the recorded spawns, the moby table, the type counts and the
 * seed. The effect and the droplet fake advance the same seed, so one extra, missing or reordered
 * draw shifts the values after it. The plain models therefore have to draw in exactly the
 * routine's order.
 */
#include "qz-game/src/moby_update/creature/water_fx.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// A type-34 spawn with size and height as host floats, so that tests can compare them with plain
// arithmetic.
struct Bubble {
    float size, height;
    Ps2Vec position, velocity;
};
struct Droplet {
    Ps2Vec point, velocity;
    uint32_t flag;
    int32_t life;
};

// The droplet spawns are recorded and succeed (drawing as the pool's
// routine does) unless `full`.
struct WaterFxFakes final : WaterFxParticles {
    std::vector<Droplet> droplets;
    bool full = false;

    bool particle_type35_spawn(ParticleSystem&, uint32_t& seed, const Ps2Vec& point, const Ps2Vec& velocity,
                               uint32_t flag, int32_t life) override {
        // Recorded before the `full` test, so a refused droplet still shows up in the list; the
        // full-pool case relies on finding 16 of them.
        droplets.push_back({point, velocity, flag, life});
        if (full) return false;
        // Both values are thrown away. The draws only move the shared seed on by the two steps a
        // successful spawn costs, which a full pool does not spend.
        ps2_rand_float(seed, f(10500.0f), f(16800.0f));
        ps2_rand_float(seed, f(0.0f), f(1.0f));
        return true;
    }
    std::pair<bool, uint32_t> particle_type46_spawn(ParticleSystem&, uint32_t&, Ps2Float, Ps2Float, const Ps2Vec&,
                                                    const Ps2Vec&, Ps2Float) override {
        return {false, 0};
    }
};

// The splash moby's class scales by 0.25.
MobySpawnTemplate water_splash_template() {
    MobySpawnTemplate t;
    t.scale = f(0.25f);
    return t;
}

// Three statics after the hero's row, then `free_slots` dynamic slots.
struct FxRig {
    // `ctx` is made from `level`, and members are initialised in declaration order, so `level` has
    // to stay above it. The constructor then stores pointers to the rig's own members in `ctx` and
    // `routines`; a copied or moved rig would still point into the old one.
    test::CreatureLevel level;
    WaterFxFakes fakes;
    test::RecordingCreatureNeighbours neighbours;  // the bubbles: type-34 spawns
    ParticleSystem particles;
    MobyRoutines routines = default_moby_routines();
    ServicesContext ctx = level.ctx();
    explicit FxRig(bool with_particles = true, uint64_t free_slots = 1)
        : level(3,
                test::SyntheticLevelBuilder().dynamic_slots(free_slots).class_template(775, water_splash_template())) {
        neighbours.particles_succeed = true;
        routines.creature = &neighbours;
        routines.water_fx = &fakes;
        ctx.routines = &routines;
        ctx.particles = with_particles ? &particles : nullptr;
        ctx.seed = 0x1234567u;
    }
    // The pool takes the spawns unless full.
    void fill(bool full) {
        // The two recorders have opposite flags: `full` refuses droplets, while
        // `particles_succeed` accepts bubbles. Setting them together keeps both effects seeing the
        // same pool.
        fakes.full = full;
        neighbours.particles_succeed = !full;
    }
    std::vector<Bubble> bubbles() const {
        std::vector<Bubble> out;
        for (const auto& b : neighbours.type34) out.push_back({b.size.to_host(), b.height.to_host(), b.position, b.velocity});
        return out;
    }
    uint64_t steps_since(uint32_t start) const {
        // Walks the generator from `start` until it meets the current seed, so `start` must be an
        // earlier value of the same sequence. An unchanged seed gives 0.
        uint64_t n = 0;
        for (uint32_t s = start; s != ctx.seed; s = rand_step(s)) ++n;
        return n;
    }
    // The class-775 mobys of the table, in slot order.
    std::vector<uint64_t> splashes() {
        std::vector<uint64_t> out;
        // Free slots are left out because a freed record may still carry its old class number.
        for (uint64_t s = 0; s < level.table().size(); ++s)
            if (level.moby(s).class_id == 775 && level.moby(s).state != moby_state::kFree) out.push_back(s);
        return out;
    }
    uint64_t count(uint8_t type) {
        // Looks the type up with `find`, so asking about a type that was never counted gives 0 and
        // adds no entry to the map.
        const auto it = level.game().particle_types.counts.find(type);
        return it == level.game().particle_types.counts.end() ? 0 : it->second;
    }
};

TEST(WaterSplash, DrawCountsWithAndWithoutParticles) {
    struct Case {
        const char* what;
        bool particles;
        bool full;
        uint64_t free_slots;
        uint64_t steps;
        uint64_t recorded;  // droplets that reached the pool's routine
        uint64_t failed;
    };
    // One droplet costs seven draws: angle, spread, rise, life, flag and the two made by the
    // spawn. With the splash moby's heading that is 1 + 16 * 7 = 113. A full pool drops the last
    // two, 1 + 16 * 5 = 81, and a full moby table drops the heading, 16 * 7 = 112.
    const Case cases[] = {
        {"no particle system: the spawn's draws in its place", false, false, 1, 113, 0, 0},
        {"a pool that takes them", true, false, 1, 113, 16, 0},
        {"a full pool: no spawn draws, 16 failures", true, true, 1, 81, 16, 16},
        {"a full moby table: no splash moby, no heading draw", true, false, 0, 112, 16, 0},
    };
    for (const Case& c : cases) {
        FxRig rig(c.particles, c.free_slots);
        rig.fill(c.full);
        const uint32_t start = rig.ctx.seed;
        water_splash_fx(rig.ctx, 3.0f, {f(1), f(2), f(3), f(0)});
        EXPECT_EQ(rig.steps_since(start), c.steps) << c.what;
        EXPECT_EQ(rig.fakes.droplets.size(), c.recorded) << c.what;
        // The type count goes up for each attempt: it is 16 even when the pool refuses the
        // droplets or there is no particle system.
        EXPECT_EQ(rig.count(35), 16u) << c.what;
        EXPECT_EQ(rig.level.game().particle_types.failed, c.failed) << c.what;
        const std::vector<uint64_t> splashes = rig.splashes();
        ASSERT_EQ(splashes.size(), c.free_slots) << c.what;
        if (splashes.empty()) continue;
        // The splash's scale times its class's, at the point, with the
        // heading it drew first.
        const MobyRecord& m = rig.level.moby(splashes[0]);
        // The requested 3.0 times the class's 0.25 gives 0.75.
        EXPECT_EQ(m.scale, f(0.75f)) << c.what;
        EXPECT_EQ(m.position, (Ps2Vec{f(1), f(2), f(3), f(0)})) << c.what;
        uint32_t s = start;
        EXPECT_EQ(m.rotation.z, ps2_rand_angle(s)) << c.what;
    }
}

TEST(WaterSplash, TheSplashMobyFadesInOnlyWhenItSpawns) {
    FxRig rig;
    // Row 1 is a bystander: the failed second splash must not write its alpha into some other
    // moby's record.
    const uint8_t before = rig.level.moby(1).alpha;
    // The rig has one free dynamic slot by default, so this call takes it and the next one finds
    // the table full.
    water_splash_fx(rig.ctx, 1.0f, {f(0), f(0), f(0), f(0)});
    ASSERT_EQ(rig.splashes().size(), 1u);
    EXPECT_EQ(rig.level.moby(rig.splashes()[0]).alpha, 112);
    water_splash_fx(rig.ctx, 1.0f, {f(0), f(0), f(0), f(0)});  // no slot left: nothing touched
    EXPECT_EQ(rig.splashes().size(), 1u);
    EXPECT_EQ(rig.level.moby(1).alpha, before);
}

// The droplets written out plainly: the draws of each droplet in order from
// a copy of the seed, the velocity from native sine and cosine.
TEST(WaterSplash, DropletsAgainstAPlainModel) {
    for (uint32_t seed : {1u, 0xDEADBEEFu, 77777u}) {
        FxRig rig;
        rig.ctx.seed = seed;
        // The odd w of 0.5 shows that the whole vector reaches the droplet, not just x, y and z.
        const Ps2Vec point{f(10), f(20), f(8), f(0.5f)};
        water_splash_fx(rig.ctx, 1.0f, point);
        uint32_t s = seed;
        ps2_rand_angle(s);  // the splash moby's heading
        ASSERT_EQ(rig.fakes.droplets.size(), 16u);
        for (const Droplet& d : rig.fakes.droplets) {
            const float a = ps2_rand_angle(s).to_host();
            const float spread = ps2_rand_float(s, f(0.0f), Ps2Float::from_bits(0x3D4CCCCE)).to_host();
            const float rise =
                ps2_rand_float(s, Ps2Float::from_bits(0x3D4CCCCE), Ps2Float::from_bits(0x3DDDDDDF)).to_host();
            s = s * 1103515245u + 12345u;
            // The life word is drawn before the flag word. Life takes bits 16 to 30 modulo 31 and
            // adds 90: a word of 0x00200000 gives 32 % 31 = 1, so 91 ticks. The flag is bit 16 of
            // the next word alone.
            const uint32_t life_word = s;
            s = s * 1103515245u + 12345u;
            const uint32_t flag_word = s;
            ps2_rand_float(s, f(10500.0f), f(16800.0f));
            ps2_rand_float(s, f(0.0f), f(1.0f));
            EXPECT_EQ(d.point, point);
            EXPECT_EQ(d.velocity.x.to_host(), host::cos_f32(a) * spread);
            EXPECT_EQ(d.velocity.y.to_host(), host::sin_f32(a) * spread);
            EXPECT_EQ(d.velocity.z.to_host(), rise);
            EXPECT_EQ(d.velocity.w.to_host(), 0.0f);
            EXPECT_GE(rise, 0.05f);
            EXPECT_LT(rise, 0.10833335f);
            EXPECT_EQ(d.flag, (flag_word & 0x10000u) ? 1u : 0u);
            EXPECT_EQ(d.life, int32_t(((life_word >> 16) & 0x7FFFu) % 31u) + 90);
            EXPECT_GE(d.life, 90);
            EXPECT_LE(d.life, 120);
        }
        // Equal seeds at the end show that nothing was drawn after the last droplet.
        EXPECT_EQ(rig.ctx.seed, s);
    }
}

TEST(WaterEntrySplash, RipplesTheBodiesWhenThereAreAny) {
    for (const bool with_water : {true, false}) {
        FxRig rig;
        if (with_water) rig.level.game().water_state.water_bodies = test::creature_arena_water();
        MobyRecord& m = rig.level.moby(1);
        m.position = {f(136.0f), f(136.0f), f(7.0f), f(0.25f)};
        // A copy of the whole optional, taken before the call. Without water both sides are empty
        // and compare equal, which is the expected result for that pass.
        const std::optional<WaterBodies> before = rig.level.game().water_state.water_bodies;
        water_entry_splash(rig.ctx, 1, 8.0f);
        EXPECT_EQ(rig.level.game().water_state.water_bodies != before, with_water);
        ASSERT_EQ(rig.splashes().size(), 1u);
        // A splash of 2 times the class's 0.25 gives 0.5.
        EXPECT_EQ(rig.level.moby(rig.splashes()[0]).scale, f(0.5f)) << "a splash of 2";
        ASSERT_EQ(rig.fakes.droplets.size(), 16u);
        // The droplets start at z 8, the height passed in, and not at the moby's own 7; x, y and w
        // are the moby's. This holds with and without water bodies.
        EXPECT_EQ(rig.fakes.droplets[0].point, (Ps2Vec{f(136.0f), f(136.0f), f(8.0f), f(0.25f)}));
    }
}

TEST(WaterBurst, DirectionsSpeedsAndDraws) {
    struct Case {
        const char* what;
        float upward;
        float speed_scale;
    };
    const Case cases[] = {{"upwards", 2.0f, 1.0f}, {"downwards (bound -2)", -2.0f, 3.0f}};
    for (const Case& c : cases) {
        FxRig rig;
        const uint32_t start = rig.ctx.seed;
        const Ps2Vec point{f(5), f(6), f(7), f(0)};
        water_burst_fx(rig.ctx, point, 9.5f, c.speed_scale, c.upward);
        // Each of the 150 bubbles costs five draws for direction, speed and size and six for its
        // spark parameters, 1650 steps in all.
        EXPECT_EQ(rig.steps_since(start), 150u * (5 + 6)) << c.what;
        EXPECT_EQ(rig.count(34), 150u);
        ASSERT_EQ(rig.bubbles().size(), 150u);
        int rising = 0;
        for (const Bubble& b : rig.bubbles()) {
            EXPECT_EQ(b.height, 9.5f);
            EXPECT_EQ(b.position, point);
            // Sizes run from 0.05 * 210000 = 10500 up to 21000; the 1.0 of slack at the lower end
            // allows for float rounding.
            EXPECT_GE(b.size, 0.05f * 210000.0f - 1.0f);
            EXPECT_LT(b.size, 0.1f * 210000.0f);
            const float vx = b.velocity.x.to_host(), vy = b.velocity.y.to_host(), vz = b.velocity.z.to_host();
            const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
            EXPECT_GE(speed, 0.0666f * c.speed_scale) << c.what;
            EXPECT_LE(speed, 0.13334f * c.speed_scale) << c.what;
            rising += vz > 0.0f;
        }
        // The vertical part is drawn between -0.5 and `upward`. With -2 both ends are negative, so
        // no bubble can rise. With 2 about 2 / 2.5 = 80% rise, some 120 of 150, which leaves 75 as
        // a wide margin.
        if (c.upward < 0.0f) {
            EXPECT_EQ(rising, 0) << c.what;
        } else {
            EXPECT_GT(rising, 75) << c.what;
        }
    }
}

// Each bubble of the burst written out plainly: four draws give the
// direction and the speed, a fifth the size; the spark parameters' draws
// follow (replayed by their own count, which DirectionsSpeedsAndDraws pins).
TEST(WaterBurst, BubblesAgainstAPlainModel) {
    for (const float upward : {2.0f, -2.0f}) {
        FxRig rig;
        const Ps2Vec point{f(5), f(6), f(7), f(0)};
        uint32_t s = rig.ctx.seed;
        water_burst_fx(rig.ctx, point, 9.5f, 1.5f, upward);
        ASSERT_EQ(rig.bubbles().size(), 150u);
        for (size_t k = 0; k < 150; ++k) {
            const Bubble b = rig.bubbles()[k];
            const float e = ps2_rand_float(s, f(-1.0f), f(1.0f)).to_host();
            const float g1 = ps2_rand_float(s, f(-1.0f), f(1.0f)).to_host();
            const float g = ps2_rand_float(s, f(-0.5f), f(upward)).to_host();
            const float h = ps2_rand_float(s, f(0.06666667f), f(0.13333334f)).to_host();
            const float t = ps2_rand_float(s, f(0.05f), f(0.1f)).to_host();
            s = rand_steps(s, 6);  // the spark parameters
            // The comparisons below are exact, so the squares are summed in this order, x and y
            // first and then z; another grouping could round differently.
            const float len = host::sqrt_f32((e * e + g1 * g1) + g * g);
            const float o = h * 1.5f;
            EXPECT_EQ(b.velocity, (Ps2Vec{f((o * e) / len), f((o * g1) / len), f((g * o) / len), f(0.0f)})) << k;
            EXPECT_EQ(b.size, t * 210000.0f) << k;
        }
        EXPECT_EQ(rig.ctx.seed, s);
    }
}

TEST(WaterSurface, TheBodiesThePlaneAndThePointItself) {
    struct Case {
        const char* what;
        bool bodies;
        uint32_t plane_active;
        std::array<float, 3> point;
        float surface;
    };
    // The arena's body covers x, y 128..144 at height 8; the plane sits at
    // (40, 40) with height 20 and radius 48.
    const Case cases[] = {
        {"over a body", true, 1, {136, 136, 7}, 8.0f},
        {"no body here, the plane is near", true, 1, {60, 40, 20.2f}, 20.0f},
        {"no container, the plane is near", false, 1, {40, 70, 19.6f}, 20.0f},
        {"the plane 0.5 below: not near", false, 1, {40, 40, 20.5f}, 20.5f},
        {"past the plane's radius", false, 1, {40, 88.5f, 20}, 20.0f},
        {"just inside the radius", false, 1, {40, 87.9f, 20.1f}, 20.0f},
        {"an inactive plane", false, 0, {40, 40, 20.1f}, 20.1f},
        {"nothing at all", false, 0, {0, 0, -3}, -3.0f},
    };
    for (const Case& c : cases) {
        FxRig rig;
        // Without this line the optional stays empty, which is the "no container" case; with it, a
        // point outside the body still has to fall through to the plane.
        if (c.bodies) rig.level.game().water_state.water_bodies = test::creature_arena_water();
        WaterPlane& plane = rig.level.game().water_state.water_plane;
        plane = {40.0f, 40.0f, 0.0f, 20.0f, 48.0f, c.plane_active};
        // With neither a body nor a near plane the point's own z comes back, so a caller cannot
        // tell "no water" from "exactly at the surface" by the result alone.
        EXPECT_EQ(water_surface_height(rig.ctx, c.point[0], c.point[1], c.point[2]), c.surface) << c.what;
    }
}

TEST(WaterBubbles, OneCallInFiveAndTheSurface) {
    FxRig rig;
    rig.level.game().water_state.water_bodies = test::creature_arena_water();
    rig.level.moby(1).position = {f(136), f(136), f(7), f(0)};  // just under the surface
    int emitted = 0;
    for (int call = 0; call < 400; ++call) {
        const uint32_t before = rig.ctx.seed;
        const size_t had = rig.bubbles().size();
        water_bubble_fx(rig.ctx, 1, {4.0f, -8.0f, 2.0f});
        // The gate is rebuilt from the seed as it was before the call: one step, bits 16 to 30,
        // modulo 5. A call that fails it costs that single draw, while one that passes makes seven
        // more.
        const bool emits = ((rand_step(before) >> 16) & 0x7FFF) % 5 == 0;
        ASSERT_EQ(rig.bubbles().size() - had, emits ? 1u : 0u) << call;
        ASSERT_EQ(rig.steps_since(before), emits ? 8u : 1u) << call;
        if (!emits) continue;
        ++emitted;
        const Bubble b = rig.bubbles().back();
        EXPECT_EQ(b.height, 8.0f);
        // The velocity is a quarter of the argument: 4, -8, 2 becomes 1, -2, 0.5.
        EXPECT_EQ(b.velocity, (Ps2Vec{f(1.0f), f(-2.0f), f(0.5f), f(0.0f)}));
    }
    // 400 calls at one in five make about 80 bubbles; the bounds are loose because the exact
    // pattern is already checked call by call.
    EXPECT_GT(emitted, 50);
    EXPECT_LT(emitted, 120);
    // Away from any water the bubble keeps the moby's own height.
    FxRig dry;
    dry.level.moby(1).position = {f(0), f(0), f(-4), f(0)};
    while (dry.bubbles().empty()) water_bubble_fx(dry.ctx, 1, {0, 0, 0});
    EXPECT_EQ(dry.bubbles()[0].height, -4.0f);
}

TEST(WaterBubbles, FrameFactorsZeroAndTheDivisionStop) {
    FxRig rig;
    rig.level.game().frame_time_factor = f(0.0f);  // no frames: every call bubbles
    for (int i = 0; i < 5; ++i) water_bubble_fx(rig.ctx, 1, {0, 0, 0});
    EXPECT_EQ(rig.bubbles().size(), 5u);
    rig.level.game().frame_time_factor = f(0.2f);  // six frames scale to one tick
    // Here the random range comes down to 0, and the draw stops the process instead of returning a
    // value. The message is matched as a regular expression, hence the escaped brackets.
    EXPECT_DEATH(water_bubble_fx(rig.ctx, 1, {0, 0, 0}), "randi\\(0\\): division by zero \\(break 7 on the PS2\\)");
}

}  // namespace
}  // namespace qz::game
