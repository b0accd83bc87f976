// The falling weather: the registry rows; the first tick's marker, state and
// wind; the timer's countdown and the reset it brings; the drops, near drops
// and splashes per tick calm and at the wind limit on both variants, with
// their draws; drop positions and velocities bit for bit against a plain
// model; the far drops' slowing with distance; the height grid deciding
// where drops are made and on what ground; the camera shift and floor handed
// to the particle system; refusals; a missing particle system. Headless runs
// of rain and of the slow fall, pinned.
#include "qz-game/src/moby_update/classes/units/shared/weather.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace wfg = weather_fall_global;
using RainSpawn = test::RecordingParticles::RainSpawn;

constexpr uint64_t kWeather = 1;
constexpr float kWtTwoPi = 6.2831855f;

uint32_t wt_bits(float v) { return std::bit_cast<uint32_t>(v); }

struct WeatherRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 2);
    uint64_t frame = 1;
    std::array<float, 3> view{1.0f, 0.0f, 0.0f};
    std::shared_ptr<GroundHeightGrid> grid = std::make_shared<GroundHeightGrid>();
    explicit WeatherRig(uint32_t level_number = 8) {
        level.game.current_level = level_number;
        MobyRecord& m = level.table.records[kWeather];
        m.class_id = kWeatherFallClass;
        m.state = 0;
        m.alpha = 0x80;
        level.view_position = {f(200), f(210), f(20), f(3)};
        // 512 x 512 cells of the lowest height 0 (highest 40).
        grid->bytes.assign(512 * 512, 255);
        grid->width = 512;
        grid->lowest = f(0);
        grid->highest = f(40);
        level.particles->ground_marks.height_grid = grid;
    }
    MobyRecord& m() { return level.table.records[kWeather]; }
    // Running, with the given wind and drops, the timer far from running out.
    void running(float wx, float wy, int32_t count) {
        m().state = 2;
        global(wfg::kWindX, wt_bits(wx));
        global(wfg::kWindY, wt_bits(wy));
        global(wfg::kTimer, wt_bits(100.0f));
        global(wfg::kCount, uint32_t(count));
        pvar_extend(level.table, kWeather, weather_fall_pvar::kBlock);
        pvar_write_vec4(level.table, kWeather, weather_fall_pvar::kLastCamera, level.view_position);
    }
    void global(uint32_t address, uint32_t v) { level.game.console_globals[address] = v; }
    uint32_t global(uint32_t address) { return level.game.console_globals.at(address); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        ctx.view_vector = {f(view[0]), f(view[1]), f(view[2])};
        weather_fall_update(ctx, kWeather);
    }
    test::RecordingParticles& fake() { return level.rig->particles; }
    const std::vector<RainSpawn>& drops() { return fake().rain; }
    const std::vector<Ps2Vec>& landings() { return fake().landings; }
    uint64_t counted(uint8_t type) {
        const auto& c = level.game.particle_types.counts;
        return c.contains(type) ? c.at(type) : 0;
    }
};

TEST(WeatherFall, TheRegistryRowsRunIt) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U317 1400" && kUnitRows[k].name != "U433 1400") continue;
        EXPECT_EQ(unit_routines()[k], &weather_fall_update) << k;
        ++found;
    }
    EXPECT_EQ(found, 3);
}

// The first tick: the marker byte 255, state 2, the wind drawn x then y
// within the variant's limit, the timer drawn from the range scaled by the
// frame-time factor (and at once lowered by a tick), the drops per tick
// from the wind's strength. An infinite factor counts as the largest one.
TEST(WeatherFall, TheFirstTickDrawsTheWind) {
    struct Case {
        uint32_t level;
        float factor;
        float limit, low, high;  // the wind limit and the timer range at the factor
        float base, share, divisor;
    };
    const float big = std::numeric_limits<float>::max();
    for (const Case& c : {Case{8, 1.0f, 0.083333336f, 2.0f, 10.0f, 4.0f, 4.0f, 0.11785114f},
                          Case{14, 2.0f, 0.083333336f, 4.0f, 20.0f, 4.0f, 4.0f, 0.11785114f},
                          Case{12, 1.0f, 0.041666668f, 20.0f, 10.0f, 2.0f, 1.0f, 0.05892557f},
                          Case{12, 0.5f, 0.041666668f, 10.0f, 5.0f, 2.0f, 1.0f, 0.05892557f},
                          Case{8, std::numeric_limits<float>::infinity(), 0.083333336f, big, big, 4.0f, 4.0f,
                               0.11785114f}}) {
        WeatherRig rig(c.level);
        rig.level.game.frame_time_factor = f(c.factor);
        uint32_t s = rig.level.seed;
        rig.level.with_providers = false;  // the drops' own draws aside
        rig.tick();
        EXPECT_EQ(rig.m().alpha, 255) << c.level;
        EXPECT_EQ(rig.m().state, 2) << c.level;
        const float wx = rand_float_host(s, -c.limit, c.limit);
        const float wy = rand_float_host(s, -c.limit, c.limit);
        const float timer = rand_float_host(s, c.low, c.high);
        EXPECT_EQ(rig.global(wfg::kWindX), wt_bits(wx)) << c.level;
        EXPECT_EQ(rig.global(wfg::kWindY), wt_bits(wy)) << c.level;
        EXPECT_EQ(rig.global(wfg::kTimer), wt_bits(timer - 0.016666668f)) << c.level << " " << c.factor;
        const float strength = host::sqrt_f32(wx * wx + wy * wy);
        const int32_t count = int32_t(c.base + c.share * strength / c.divisor);
        EXPECT_EQ(int32_t(rig.global(wfg::kCount)), count) << c.level;
        EXPECT_GE(count, int32_t(c.base));
        EXPECT_LE(count, 2 * int32_t(c.base));
    }
}

// The timer: above a tick it is lowered by a tick and the wind stays; at a
// tick or below, or when the global is absent, the wind is drawn anew (the
// first two draws of the tick) at once.
TEST(WeatherFall, TheTimerBringsANewWind) {
    struct Case {
        bool present;
        float timer;
        bool reset;
    };
    for (const Case c : {Case{true, 0.5f, false}, Case{true, 0.016666668f, true}, Case{true, 0.01f, true},
                         Case{true, -3.0f, true}, Case{false, 0.0f, true}, Case{true, 0.017f, false}}) {
        WeatherRig rig;
        rig.level.with_providers = false;
        rig.running(0.25f, -0.25f, 0);
        if (c.present) rig.global(wfg::kTimer, wt_bits(c.timer));
        else rig.level.game.console_globals.erase(wfg::kTimer);
        uint32_t s = rig.level.seed;
        rig.tick();
        if (!c.reset) {
            EXPECT_EQ(rig.global(wfg::kTimer), wt_bits(c.timer - 0.016666668f)) << c.timer;
            EXPECT_EQ(rig.global(wfg::kWindX), wt_bits(0.25f)) << c.timer;
            EXPECT_EQ(rig.level.seed, s) << "no drops, no draws";
            continue;
        }
        EXPECT_EQ(rig.global(wfg::kWindX), wt_bits(rand_float_host(s, -0.083333336f, 0.083333336f))) << c.timer;
        EXPECT_EQ(rig.global(wfg::kWindY), wt_bits(rand_float_host(s, -0.083333336f, 0.083333336f))) << c.timer;
        EXPECT_EQ(rig.global(wfg::kTimer), wt_bits(rand_float_host(s, 2.0f, 10.0f))) << c.timer;
        EXPECT_GE(int32_t(rig.global(wfg::kCount)), 4);
    }
}

// Per tick, by variant and drops: far drops, near drops (truncate(n x 1.4)),
// splashes far (as many as near drops) and near (half of them) on rain only;
// six draws per drop and four per splash, plus the spawns' own (one per
// rain streak, two per slow drop); each drop counted under its type.
TEST(WeatherFall, DropsAndSplashesPerTick) {
    struct Case {
        uint32_t level;
        int32_t count;
        size_t far, near, splashes;
        uint8_t type;
    };
    for (const Case c : {Case{8, 4, 4, 5, 5 + 2, 0}, Case{14, 4, 4, 5, 7, 0}, Case{8, 8, 8, 11, 11 + 5, 0},
                         Case{8, 1, 1, 1, 1, 0}, Case{8, 2, 2, 2, 2 + 1, 0}, Case{8, 0, 0, 0, 0, 0},
                         Case{8, -5, 0, 0, 0, 0}, Case{12, 2, 2, 2, 0, 73}, Case{12, 4, 4, 5, 0, 73}}) {
        WeatherRig rig(c.level);
        rig.running(0.0f, 0.0f, c.count);
        const uint32_t seed = rig.level.seed;
        rig.tick();
        const size_t drops = c.far + c.near;
        EXPECT_EQ(rig.drops().size(), drops) << c.level << " " << c.count;
        EXPECT_EQ(rig.landings().size(), c.splashes) << c.level << " " << c.count;
        const int spawn_draws = c.type == 73 ? 2 : 1;
        EXPECT_EQ(test::steps_between(seed, rig.level.seed), int(drops) * (6 + spawn_draws) + int(c.splashes) * 4)
            << c.level << " " << c.count;
        EXPECT_EQ(rig.counted(c.type), drops) << c.level;
        EXPECT_EQ(rig.counted(c.type == 0 ? 73 : 0), 0u) << c.level;
        for (const RainSpawn& d : rig.drops()) EXPECT_EQ(d.type, c.type);
    }
}

// One far drop, one near drop and one far splash of rain (n = 1), written
// out from the draws: positions, velocities, modes, floor and the top.
TEST(WeatherFall, OneOfEachAgainstAPlainModel) {
    for (const std::array<float, 2> view : {std::array<float, 2>{1.0f, 0.0f}, {0.6f, -0.8f}, {0.0f, 0.1f}}) {
        WeatherRig rig;
        rig.view = {view[0], view[1], 0.5f};
        const float wx = 0.02f, wy = -0.03f;
        rig.running(wx, wy, 1);
        uint32_t s = rig.level.seed;
        rig.tick();
        ASSERT_EQ(rig.drops().size(), 2u);
        ASSERT_EQ(rig.landings().size(), 1u);
        const float px = 200.0f, py = 210.0f, top = 30.0f, floor = 15.0f;
        const float j = 0.033333335f;
        // Far.
        float a1 = rand_float_host(s, 0, kWtTwoPi), r1 = rand_float_host(s, 0, 18);
        float a2 = rand_float_host(s, 0, kWtTwoPi), r2 = rand_float_host(s, 0, 18);
        const float fx = (16.0f * view[0] + px) + r1 * host::cos_f32(a1);
        const float fy = (16.0f * view[1] + py) + r2 * host::sin_f32(a2);
        const float fvx = rand_float_host(s, -j, j) + wx, fvy = rand_float_host(s, -j, j) + wy;
        rand_next(s);  // the streak's length
        const double dist = std::hypot(double(fx) - px, double(fy) - py);
        const RainSpawn& far = rig.drops()[0];
        EXPECT_EQ(far.position.x.to_host(), fx);
        EXPECT_EQ(far.position.y.to_host(), fy);
        EXPECT_EQ(far.position.z.to_host(), top);
        EXPECT_EQ(far.velocity[0].to_host(), fvx);
        EXPECT_EQ(far.velocity[1].to_host(), fvy);
        EXPECT_EQ(far.kind, dist > 8.0 ? 1 : 0);
        EXPECT_EQ(far.floor.to_host(), floor) << "the floor lies above the grid's ground";
        // Near.
        const float nvx = rand_float_host(s, -j, j) + wx, nvy = rand_float_host(s, -j, j) + wy;
        a1 = rand_float_host(s, 0, kWtTwoPi), r1 = rand_float_host(s, 0, 8);
        a2 = rand_float_host(s, 0, kWtTwoPi), r2 = rand_float_host(s, 0, 8);
        rand_next(s);
        const RainSpawn& near = rig.drops()[1];
        EXPECT_EQ(near.position.x.to_host(), px + r1 * host::cos_f32(a1));
        EXPECT_EQ(near.position.y.to_host(), py + r2 * host::sin_f32(a2));
        EXPECT_EQ(near.velocity[0].to_host(), nvx);
        EXPECT_EQ(near.velocity[1].to_host(), nvy);
        EXPECT_EQ(near.velocity[2].to_host(), -0.3f);
        EXPECT_EQ(near.kind, 0);
        // The far splash: 30 ahead within 30; m / 2 = 0 near ones.
        a1 = rand_float_host(s, 0, kWtTwoPi), r1 = rand_float_host(s, 0, 30);
        a2 = rand_float_host(s, 0, kWtTwoPi), r2 = rand_float_host(s, 0, 30);
        const Ps2Vec& splash = rig.landings()[0];
        EXPECT_EQ(splash.x.to_host(), (px + 30.0f * view[0]) + r1 * host::cos_f32(a1));
        EXPECT_EQ(splash.y.to_host(), (py + 30.0f * view[1]) + r2 * host::sin_f32(a2));
        EXPECT_EQ(splash.z.to_host(), top);
        EXPECT_EQ(splash.w.to_host(), 3.0f);
        EXPECT_EQ(rig.level.seed, s);
    }
}

// A far drop falls slower the farther it starts: (f - (d - 8) x slowing) /
// 60 beyond 8 (18 and 0.15 on rain, 5 and 0.2 on the slow fall), never
// below 0.5 / 60, and f / 60 within 8. At 20 units that is (18 - 12 x 0.15)
// / 60, at 40 (18 - 32 x 0.15) / 60.
TEST(WeatherFall, FarDropsSlowWithDistance) {
    struct Case {
        uint32_t level;
        float ahead;  // the view vector's x: drops centred 16 x ahead
        float fall, slowing;
    };
    size_t floors = 0, within = 0, beyond = 0;
    for (const Case c : {Case{8, 0.0f, 18, 0.15f}, Case{8, 1.25f, 18, 0.15f}, Case{8, 2.5f, 18, 0.15f},
                         Case{8, 10.0f, 18, 0.15f}, Case{12, 0.0f, 5, 0.2f}, Case{12, 1.25f, 5, 0.2f},
                         Case{12, 3.0f, 5, 0.2f}}) {
        WeatherRig rig(c.level);
        rig.view = {c.ahead, 0.0f, 0.0f};
        rig.running(0.0f, 0.0f, 8);
        for (int t = 0; t < 20; ++t) {
            const size_t before = rig.drops().size();
            rig.tick();
            for (size_t k = before; k < before + 8; ++k) {
                const RainSpawn& d = rig.drops()[k];
                const double dist = std::hypot(d.position.x.to_host() - 200.0, d.position.y.to_host() - 210.0);
                const double speed = dist <= 8.0 ? c.fall : std::max(c.fall - (dist - 8.0) * c.slowing, 0.5);
                EXPECT_NEAR(d.velocity[2].to_host(), -speed / 60.0, 2e-6) << c.level << " " << dist;
                EXPECT_EQ(d.kind, dist <= 8.0 ? 0 : 1) << dist;
                floors += speed == 0.5 ? 1 : 0;
                (dist <= 8.0 ? within : beyond) += 1;
            }
        }
    }
    EXPECT_GT(floors, 0u);
    EXPECT_GT(within, 0u);
    EXPECT_GT(beyond, 0u);
}

// The grid decides: the cell's ground g = lowest + (1 - byte / 255) x
// (highest - lowest); no drop unless the top (camera z + 10) lies above g;
// the ground handed over is the floor (camera z - 5) when that is higher,
// else g. Without a grid no drop is made; splashes do not ask the grid.
TEST(WeatherFall, TheHeightGridDecidesTheDrops) {
    struct Case {
        uint8_t byte;
        float lowest, highest;
        bool made;
        float ground;
    };
    for (const Case c : {Case{255, 0, 40, true, 15}, Case{0, 0, 40, false, 0}, Case{0, 0, 29.5f, true, 29.5f},
                         Case{0, 0, 30, false, 0}, Case{51, 10, 30, true, 26}, Case{255, 18, 40, true, 18},
                         Case{128, -100, 100, true, 15}}) {
        WeatherRig rig;
        rig.grid->bytes.assign(512 * 512, c.byte);
        rig.grid->lowest = f(c.lowest);
        rig.grid->highest = f(c.highest);
        rig.running(0.0f, 0.0f, 4);
        rig.tick();
        EXPECT_EQ(rig.drops().size(), c.made ? 9u : 0u) << int(c.byte) << " " << c.highest;
        for (const RainSpawn& d : rig.drops()) EXPECT_FLOAT_EQ(d.floor.to_host(), c.ground) << int(c.byte);
        EXPECT_EQ(rig.landings().size(), 7u);
    }
    {
        WeatherRig rig;
        rig.level.particles->ground_marks.height_grid = nullptr;
        rig.running(0.0f, 0.0f, 4);
        const uint32_t seed = rig.level.seed;
        rig.tick();
        EXPECT_TRUE(rig.drops().empty());
        EXPECT_EQ(rig.landings().size(), 7u);
        EXPECT_EQ(test::steps_between(seed, rig.level.seed), 9 * 6 + 7 * 4);
        EXPECT_EQ(rig.counted(0), 0u);
    }
}

// Drops whose cell index (int(y) x width + int(x)) lies outside the grid,
// or overflows 32 bits, are skipped; those inside are made (an x past the
// width falls in the next row).
TEST(WeatherFall, DropsOffTheGridAreSkipped) {
    struct Case {
        std::array<float, 2> camera;
        uint32_t width;
        size_t rows;
        bool all, none;
    };
    for (const Case c : {Case{{200, 210}, 512, 512, true, false}, Case{{5000, 210}, 512, 512, true, false},
                         Case{{300000, 210}, 512, 512, false, true}, Case{{-30000, 0}, 512, 512, false, true},
                         Case{{200, 210}, 512, 100, false, true}, Case{{200, 3}, 512, 512, false, false},
                         Case{{200, 2097152}, 2048, 512, false, true}}) {
        WeatherRig rig;
        rig.view = {0.0f, 0.0f, 0.0f};
        rig.level.view_position = {f(c.camera[0]), f(c.camera[1]), f(20), f(0)};
        rig.grid->width = c.width;
        rig.grid->bytes.assign(512 * c.rows, 255);
        rig.running(0.0f, 0.0f, 8);
        rig.tick();
        const size_t made = rig.drops().size();
        if (c.all) {
            EXPECT_EQ(made, 19u) << c.camera[0];
        }
        if (c.none) {
            EXPECT_EQ(made, 0u) << c.camera[0] << " " << c.width;
        }
        if (!c.all && !c.none) {
            EXPECT_GT(made, 0u);
            EXPECT_LT(made, 19u);
            for (const RainSpawn& d : rig.drops()) EXPECT_GT(d.position.y.to_host(), -1.0f);
        }
    }
}

// What the particle system keeps: the weather shift (the camera's move since
// the last tick) and the floor; the private position is the camera, in every
// state, infinite lanes as the largest finite of their sign. A state other
// than 0 and 2 draws nothing and makes nothing.
TEST(WeatherFall, TheShiftTheFloorAndTheLastPosition) {
    WeatherRig rig;
    rig.running(0.0f, 0.0f, 4);
    pvar_write_vec4(rig.level.table, kWeather, weather_fall_pvar::kLastCamera, {f(190), f(215), f(18), f(0)});
    rig.tick();
    const ParticleSystem& ps = *rig.level.particles;
    EXPECT_EQ(ps.rain_drift[0].to_host(), 10.0f);
    EXPECT_EQ(ps.rain_drift[1].to_host(), -5.0f);
    EXPECT_EQ(ps.rain_drift[2].to_host(), 2.0f);
    EXPECT_EQ(ps.rain_floor.to_host(), 15.0f);
    EXPECT_EQ(pvar_read_vec4(rig.level.table, kWeather, weather_fall_pvar::kLastCamera), rig.level.view_position);

    const float big = std::numeric_limits<float>::max();
    for (const uint8_t state : {uint8_t{2}, uint8_t{1}, uint8_t{7}}) {
        WeatherRig r;
        r.running(0.0f, 0.0f, 4);
        r.m().state = state;
        r.level.view_position = {f(std::numeric_limits<float>::infinity()), f(-std::numeric_limits<float>::infinity()),
                                 f(20), f(1)};
        const uint32_t seed = r.level.seed;
        r.tick();
        const Ps2Vec kept = pvar_read_vec4(r.level.table, kWeather, weather_fall_pvar::kLastCamera);
        EXPECT_EQ(kept.x.to_host(), big) << int(state);
        EXPECT_EQ(kept.y.to_host(), -big) << int(state);
        EXPECT_EQ(kept.z.to_host(), 20.0f);
        if (state != 2) {
            EXPECT_EQ(r.level.seed, seed) << int(state);
            EXPECT_TRUE(r.drops().empty());
            EXPECT_EQ(r.m().state, state);
            EXPECT_EQ(r.global(wfg::kTimer), wt_bits(100.0f));
        }
    }
}

// Refused spawns are counted as failed, each drop still counted under its
// type; a refused drop draws nothing of its own.
TEST(WeatherFall, RefusedDropsAreCounted) {
    for (const uint32_t level : {8u, 12u}) {
        WeatherRig rig(level);
        rig.fake().full = true;
        rig.running(0.0f, 0.0f, 4);
        const uint32_t seed = rig.level.seed;
        rig.tick();
        const size_t drops = 4 + 5;
        EXPECT_EQ(rig.level.game.particle_types.failed, drops);
        EXPECT_EQ(rig.counted(level == 12 ? 73 : 0), drops);
        EXPECT_EQ(test::steps_between(seed, rig.level.seed), int(drops) * 6 + (level == 12 ? 0 : 7 * 4));
    }
}

// Without a particle system: no drops or splashes, no counts, the globals
// and the last position kept, the drops' and splashes' draws still taken.
TEST(WeatherFall, WithoutAParticleSystem) {
    WeatherRig rig;
    rig.level.with_providers = false;
    rig.running(0.0f, 0.0f, 4);
    const uint32_t seed = rig.level.seed;
    rig.tick();
    EXPECT_TRUE(rig.drops().empty());
    EXPECT_TRUE(rig.landings().empty());
    EXPECT_TRUE(rig.level.game.particle_types.counts.empty());
    EXPECT_EQ(test::steps_between(seed, rig.level.seed), 9 * 6 + 7 * 4);
    EXPECT_EQ(rig.global(wfg::kTimer), wt_bits(100.0f - 0.016666668f));
    EXPECT_EQ(pvar_read_vec4(rig.level.table, kWeather, weather_fall_pvar::kLastCamera), rig.level.view_position);
}

// The slow fall hands its drops to type 73 with the camera's fourth lane.
TEST(WeatherFall, TheSlowFallKeepsTheFourthLane) {
    WeatherRig rig(12);
    rig.running(0.01f, 0.0f, 2);
    rig.tick();
    ASSERT_EQ(rig.drops().size(), 4u);
    for (const RainSpawn& d : rig.drops()) {
        EXPECT_EQ(d.type, 73);
        EXPECT_EQ(d.position.w.to_host(), 3.0f);
        EXPECT_GE(d.velocity[0].to_host(), 0.01f - 0.016666668f);
        EXPECT_LE(d.velocity[0].to_host(), 0.01f + 0.016666668f);
    }
    EXPECT_EQ(rig.drops()[2].velocity[2].to_host(), -5.0f / 60.0f);
}

// Through the game's own particle routines: rain leaves type-0 streaks in
// the pool starting at the drops' points, the slow fall type-73 drops; the
// same draws as the recording rig's (the spawns' own included).
TEST(WeatherFall, TheGamesParticleRoutinesMakeTheDrops) {
    for (const uint32_t level : {8u, 12u}) {
        WeatherRig recorded(level), real(level);
        recorded.running(0.01f, 0.02f, 4);
        real.running(0.01f, 0.02f, 4);
        recorded.tick();
        ServicesContext ctx = real.level.context(1);
        ctx.routines = nullptr;  // the game's routines
        ctx.view_vector = {f(1), f(0), f(0)};
        weather_fall_update(ctx, kWeather);
        EXPECT_EQ(real.level.seed, recorded.level.seed) << level;
        const ParticleSystem& ps = *real.level.particles;
        ASSERT_EQ(ps.live_count, 9) << level;
        const uint8_t type = level == 12 ? 73 : 0;
        for (uint32_t k = 0; k < 9; ++k) {
            const Particle& p = ps.particles[k];
            EXPECT_EQ(p.u8(0), type) << level << " " << k;
            EXPECT_EQ(p.f32(16), recorded.drops()[k].position.x) << level << " " << k;
            EXPECT_EQ(p.f32(20), recorded.drops()[k].position.y) << level << " " << k;
            EXPECT_EQ(p.f32(24).to_host(), 30.0f) << level << " " << k;
        }
    }
}

// ---- Headless -------------------------------------------------------------

// 600 ticks of weather, the camera circling a grid whose east part is low
// water and west part raised ground with ridges, looking along its way; the
// wind starts at its limit (8 far drops a tick on rain) until its timer runs
// out after 300 ticks. The particles fall away every tick (the pool empties);
// from tick 450 the pool takes five a tick.
struct WeatherRun {
    WeatherRig rig;
    size_t drops_before = 0, landings_before = 0;
    explicit WeatherRun(uint32_t level) : rig(level) {
        for (uint32_t y = 0; y < 512; ++y)
            for (uint32_t x = 0; x < 512; ++x)
                rig.grid->bytes[y * 512 + x] = x >= 200 ? 255 : uint8_t(40 + (x * 7 + y * 3) % 160);
        const float limit = level == 12 ? 0.041666668f : 0.083333336f;
        rig.running(limit, limit, level == 12 ? 4 : 8);
        rig.global(wfg::kTimer, wt_bits(5.0f));
    }
    void tick(uint64_t t) {
        drops_before = rig.drops().size();
        landings_before = rig.landings().size();
        const float a = float(t) * 0.01f;
        rig.level.view_position = {f(200.0f + 60.0f * std::cos(a)), f(210.0f + 60.0f * std::sin(a)),
                                   f(20.0f + float(t % 50) * 0.2f), f(1)};
        rig.view = {-std::sin(a), std::cos(a), 0.0f};
        rig.level.particles->first_free = 0;
        if (t == 450) rig.fake().refuse_after = 5;
        rig.tick();
    }
};

void weather_run_digest(Digest& d, const std::unique_ptr<WeatherRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    d.add(l.seed, l.table.records[kWeather].pvars, l.table.records[kWeather].state, l.table.records[kWeather].alpha);
    for (const auto& [address, word] : l.game.console_globals) d.add(address, word);
    d.add(l.particles->rain_drift, l.particles->rain_floor, l.game.particle_types.failed);
    const auto& drops = r->rig.level.rig->particles.rain;
    d.add(uint64_t(drops.size()));
    for (size_t k = r->drops_before; k < drops.size(); ++k)
        d.add(drops[k].type, drops[k].floor, drops[k].position, drops[k].kind, drops[k].velocity);
    const auto& landings = r->rig.level.rig->particles.landings;
    for (size_t k = r->landings_before; k < landings.size(); ++k) d.add(landings[k]);
}

const test::GoldenDigests kWeatherGoldens[] = {
    {"WeatherRain", 600, 0x9ea930c4c7f4be69,
     {0x31891dec37c2446c, 0xf30f6547bdbeb96e, 0xb5d3700229e35ecc, 0xbc47601b65d4181e, 0x05522bed06509cfb,
      0x9347e92545fe055d, 0x85fc5adee44d1ce8, 0xc2dd54df3ba1c11c, 0x03956112b0624a3b, 0x18d106047673410a,
      0x8186822c0789e4ac}},
    {"WeatherSlowFall", 600, 0xff619c5f17de10e3,
     {0x22c84c6fb0bf0b0c, 0x3cd468b1e5052e30, 0xbca840eb497edcc6, 0xe3f9718bfb73f3e6, 0x791009e6d48ad368,
      0x2f4f50edd7ecfb45, 0x294f8b098fbe61b9, 0x918a1349b7aa14aa, 0x9dfc9854b2bd1818, 0x9127a9c9227fb10d,
      0xafe76d6302cf467a}},
};

TEST(WeatherFallHeadless, RainAndSlowFallRunRepeatablyAndAsPinned) {
    for (const auto& [name, level] : {std::pair{"WeatherRain", 8u}, std::pair{"WeatherSlowFall", 12u}}) {
        const uint32_t lv = level;
        const auto build = [lv] { return std::make_unique<WeatherRun>(lv); };
        const auto tick = [](std::unique_ptr<WeatherRun>& r, uint64_t t) { r->tick(t); };
        const auto digests = test::run_headless(build, tick, weather_run_digest, 600);
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, weather_run_digest, 600)));
        EXPECT_TRUE(test::matches_golden(kWeatherGoldens, name, digests));
        EXPECT_EQ(test::distinct_digests(digests), 600u) << name;
    }
}

// The wind at its limit makes twice the calm drops: 8 far and 11 near a
// tick on rain while the timer lasts (5 s: 300 ticks), over water and ground.
TEST(WeatherFallHeadless, TheWindAtItsLimitDoublesTheDrops) {
    WeatherRun run(8);
    size_t made = 0, over_ground = 0;
    for (uint64_t t = 0; t < 290; ++t) {
        run.tick(t);
        EXPECT_EQ(run.rig.landings().size() - run.landings_before, 16u) << t;
        made += run.rig.drops().size() - run.drops_before;
        for (size_t k = run.drops_before; k < run.rig.drops().size(); ++k)
            over_ground += run.rig.drops()[k].position.x.to_host() < 200.0f ? 1 : 0;
    }
    EXPECT_GT(made, 290u * 10);
    EXPECT_LE(made, 290u * 19);
    EXPECT_GT(over_ground, 0u);
    EXPECT_EQ(int32_t(run.rig.global(wfg::kCount)), 8);
}

}  // namespace
}  // namespace qz::game
