#include "qz-game/src/moby_update/creature/surface_fx.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr uint16_t kSplashClass = 775;

// The creature arena (its pool: water at z 8 over x, y 128..144) with the
// moby in row 1 and free slots for the splash moby; no particle system, so
// every spawn's draws are made in its place.
struct SurfaceRig : test::ArenaRig {
    SurfaceRig() : ArenaRig(2, test::SyntheticLevelBuilder().dynamic_slots(4)) { ctx.seed = 0x2468ACEu; }
    void at(float x, float y, float z) { place(1, x, y, z); }
    uint64_t steps_since(uint32_t start) const {
        uint64_t n = 0;
        for (uint32_t s = start; s != ctx.seed; s = rand_step(s)) ++n;
        return n;
    }
    std::vector<const MobyRecord*> splashes() {
        std::vector<const MobyRecord*> out;
        for (const MobyRecord& m : ctx.table.records)
            if (m.class_id == kSplashClass && m.state < moby_state::kDormant) out.push_back(&m);
        return out;
    }
    uint64_t count(uint8_t type) const {
        const auto it = ctx.game.particle_types.counts.find(type);
        return it == ctx.game.particle_types.counts.end() ? 0 : it->second;
    }
};

TEST(MobySurfaceFx, TheWaterOverTheMoby) {
    struct Case {
        const char* what;
        float x, y, z;
        bool bodies, plane;
        std::optional<float> height;
    };
    // The plane: active, height 5 about (20, -10) with radius 48.
    const Case cases[] = {
        {"in the pool's body", 136, 136, 7.5f, true, false, 8.0f},
        {"over the pool, out of its body's reach", 136, 136, 10.0f, true, false, std::nullopt},
        {"on the dry floor", 100, 100, 8.0f, true, false, std::nullopt},
        {"no bodies, no plane", 136, 136, 7.5f, false, false, std::nullopt},
        {"the plane, 0.4 above it", 30, 0, 5.4f, false, true, 5.0f},
        {"the plane, 0.5 above it: too far", 30, 0, 5.5f, false, true, std::nullopt},
        {"the plane, 0.4 below it", 30, 0, 4.6f, false, true, 5.0f},
        {"40 east of the plane's centre", 60, -10, 5.0f, false, true, 5.0f},
        {"40 south of the plane's centre", 20, -50, 5.0f, false, true, 5.0f},
        {"on the plane's radius", 68, -10, 5.0f, false, true, std::nullopt},
        {"just inside its radius", 67.9f, -10, 5.0f, false, true, 5.0f},
        {"beside the plane's radius", 60, 30, 5.0f, false, true, std::nullopt},
        {"the pool's body before the plane", 136, 136, 7.5f, true, true, 8.0f},
    };
    for (const Case& c : cases) {
        SurfaceRig r;
        if (!c.bodies) r.ctx.game.water_state.water_bodies.reset();
        if (c.plane) r.ctx.game.water_state.water_plane = {20.0f, -10.0f, 0.0f, 5.0f, 48.0f, 1};
        r.at(c.x, c.y, c.z);
        EXPECT_EQ(moby_water_height(r.ctx, 1), c.height) << c.what;
    }
}

TEST(MobySurfaceFx, TheLandingSplashesOnlyOverWater) {
    for (const bool wet : {true, false}) {
        SurfaceRig r;
        r.at(wet ? 136.0f : 100.0f, wet ? 136.0f : 100.0f, 7.5f);
        const WaterBodies before = *r.ctx.game.water_state.water_bodies;
        const uint32_t start = r.ctx.seed;
        moby_landing_fx(r.ctx, 1);
        const std::vector<const MobyRecord*> s = r.splashes();
        if (!wet) {
            EXPECT_EQ(r.ctx.seed, start) << "no draw on dry ground";
            EXPECT_TRUE(s.empty());
            EXPECT_EQ(*r.ctx.game.water_state.water_bodies, before);
            continue;
        }
        // The splash moby's heading, then 16 droplets of seven draws each.
        EXPECT_EQ(r.steps_since(start), 113u);
        EXPECT_EQ(r.count(35), 16u);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0]->position, (Ps2Vec{f(136), f(136), f(8), f(0)})) << "at the water's height, not the moby's";
        WaterBodies want = before;  // the entry's ring: radius 0.5, pushed down by 0.35
        water_bodies_hit(want, f(136), f(136), f(0.5f), f(-0.35f), 0, want.bodies.size(), true);
        EXPECT_NE(want, before);
        EXPECT_EQ(*r.ctx.game.water_state.water_bodies, want);
    }
}

TEST(MobySurfaceFx, TheSurfaceBurstTakesItsSize) {
    struct Case {
        float x, size;
        uint64_t splashes;
    };
    for (const Case c : {Case{136, 1.0f, 1}, Case{136, 2.5f, 1}, Case{100, 2.5f, 0}}) {
        SurfaceRig r;
        r.at(c.x, c.x, 7.9f);
        const uint32_t start = r.ctx.seed;
        const WaterBodies before = *r.ctx.game.water_state.water_bodies;
        moby_surface_burst(r.ctx, 1, c.size);
        const std::vector<const MobyRecord*> s = r.splashes();
        ASSERT_EQ(s.size(), c.splashes) << c.x;
        EXPECT_EQ(*r.ctx.game.water_state.water_bodies, before) << "a burst leaves the water's grid alone";
        if (c.splashes == 0) {
            EXPECT_EQ(r.ctx.seed, start);
            continue;
        }
        EXPECT_EQ(r.steps_since(start), 113u);
        EXPECT_EQ(s[0]->position.z, f(8));
        SurfaceRig twin;
        twin.at(c.x, c.x, 7.9f);
        moby_surface_burst(twin.ctx, 1);  // the size by default
        EXPECT_EQ(s[0]->scale.to_host(), twin.splashes()[0]->scale.to_host() * c.size);
    }
}

// The chance written plainly: one 15-bit draw mod (scale(6) - 1), a ripple
// on 0; no draw when that leaves no range.
TEST(MobySurfaceFx, TheRippleChanceByFrameScale) {
    struct Case {
        float factor;
        int32_t range;  // scale(6) - 1
    };
    struct Spot {
        float x, y, z;
        bool wet;
    };
    // In the pool's body; on the dry floor; over the pool out of its body's
    // reach (the water's grid lies under it but it is not in the water).
    // The wet spot lies 0.255 from a point of the water's grid: inside the
    // ring's radius only when it is at least that.
    const Spot spots[] = {{136.255f, 136, 7.5f, true}, {100, 100, 8.0f, false}, {136, 136, 10.0f, false}};
    for (const Case c : {Case{1.0f, 5}, Case{0.5f, 2}, Case{0.25f, 1}, Case{2.0f, 11}, Case{0.1f, 0}, Case{0.0f, -1}}) {
        for (const Spot& spot : spots) {
            const bool wet = spot.wet;
            SurfaceRig r;
            r.ctx.game.frame_time_factor = f(c.factor);
            r.at(spot.x, spot.y, spot.z);
            uint32_t model = r.ctx.seed;
            uint64_t ripples = 0;
            for (int call = 0; call < 60; ++call) {
                const WaterBodies before = *r.ctx.game.water_state.water_bodies;
                bool expected = true;
                if (c.range >= 1) {
                    model = model * 1103515245u + 12345u;
                    expected = ((model >> 16) & 0x7FFFu) % static_cast<uint32_t>(c.range) == 0;
                }
                const bool got = moby_ripple_try(r.ctx, 1);
                ASSERT_EQ(got, expected) << c.factor << " call " << call;
                ASSERT_EQ(r.ctx.seed, model) << "one draw a call, or none without a range";
                // On the chance over water: a ring of radius 0.25 pushed down by 0.1 at the moby.
                WaterBodies want = before;
                if (got && wet) water_bodies_hit(want, f(spot.x), f(spot.y), f(0.25f), f(-0.1f), 0, want.bodies.size(), true);
                ASSERT_EQ(*r.ctx.game.water_state.water_bodies, want) << c.factor << " call " << call;
                ripples += got;
            }
            EXPECT_EQ(r.splashes().size(), 0u) << "a ripple spawns nothing";
            if (c.range == 5) {
                EXPECT_GT(ripples, 3u);
                EXPECT_LT(ripples, 30u);
            }
            if (c.range <= 1) {
                EXPECT_EQ(ripples, 60u) << "a sure chance";
            }
        }
    }
}

}  // namespace
}  // namespace qz::game
