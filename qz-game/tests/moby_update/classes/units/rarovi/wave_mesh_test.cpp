// The pools' wave meshes: the first tick's set-up, the draw each later tick
// queues for its own draw row (not when the queue is full), the wave angle
// against a plain model (one turn in the period at 60 ticks a second, the
// frame scale's product saturating), the scroll; the draw's guards, the
// strips of 2 to 5 vertices taken two at a time, both layers and their
// scroll offsets, the colour, the rippled vertices against a plain model and
// strips the ripple cannot reduce; the level hooks drawing the queued calls;
// a headless run of four pools, pinned.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"
#include "qz-game/src/particles/wave_mesh_params.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace wmt_p = wave_mesh_pvar;

constexpr double kWmtPi = 3.14159265358979323846;
constexpr float kWmtX = 10.0f, kWmtY = -4.0f, kWmtZ = 2.0f;

formats::Ps2Float wmt_w(float v) { return formats::Ps2Float::from_host(v); }

// Each pool's update row and draw row, and the (level, draw address, update
// address) its draw is asked with.
struct WmtPool {
    uint16_t update_row;
    uint16_t draw_row;
    uint32_t level;
    uint32_t draw_address;
    uint32_t update_address;
    double period;
    float scroll_rate;
    float scale;
};
constexpr WmtPool kWmtPools[] = {
    {399, 400, 15, 0x2eac90, 0x2eb0a0, 1.14, 0.1f, 1.0f},  {401, 402, 15, 0x2eb108, 0x2eb458, 1.14, 0.025f, 1.0f},
    {403, 404, 15, 0x2edbe0, 0x2edf58, 2.0, 0.1f, 0.5f},   {405, 406, 15, 0x2edfc0, 0x2ee338, 2.0, 0.1f, 1.1f},
    {407, 408, 17, 0x2f04d0, 0x2f08e0, 1.14, 0.1f, 1.0f},  {409, 410, 17, 0x2f0948, 0x2f0ca0, 1.14, 0.025f, 1.0f},
    {411, 412, 17, 0x2f0d08, 0x2f1060, 1.14, 0.025f, 1.0f}, {413, 414, 17, 0x2f10c8, 0x2f1418, 1.14, 0.025f, 1.0f},
};

// A strip of n points whose texture pair names the point: (index, 0.5).
LevelWaterStrip wmt_strip(size_t n, float radius_step = 1.5f) {
    LevelWaterStrip s;
    for (size_t i = 0; i < n; ++i) {
        const float r = radius_step * static_cast<float>(i);
        s.points.push_back({wmt_w(r * 0.6f), wmt_w(r * 0.8f), wmt_w(0.25f * static_cast<float>(i))});
        s.uvs.push_back({wmt_w(static_cast<float>(i)), wmt_w(0.5f)});
    }
    return s;
}

struct WmtRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    uint64_t frame = 1;
    std::shared_ptr<WaterStrips> strips = std::make_shared<WaterStrips>();
    explicit WmtRig(uint32_t current_level = 15) {
        level.game.current_level = current_level;
        for (uint64_t s = 1; s <= 4; ++s) {
            MobyRecord& m = level.table.records[s];
            m.state = 0;
            m.pvars.clear();
            m.colour = {1, 2, 3, 0};
            m.flags = 0x0100;
            m.activation_distance = 77;
            m.spawn_mark = 300;
            m.position = {wmt_w(kWmtX), wmt_w(kWmtY), wmt_w(kWmtZ), wmt_w(1)};
        }
        level.game.water_strips = strips;
    }
    MobyRecord& pool(uint64_t s = 1) { return level.table.records[s]; }
    float fv(uint64_t at, uint64_t s = 1) { return pvar_read_word(level.table, s, at).to_host(); }
    void set_f(uint64_t at, float v, uint64_t s = 1) { pvar_write_f32(level.table, s, at, wmt_w(v)); }
    // One tick of the pool in slot s through its registry row.
    void tick(uint16_t update_row, uint64_t s = 1) {
        level.game.run_frame = frame;
        ServicesContext ctx = level.context(frame++);
        unit_routines()[update_row](ctx, s);
    }
    void share() { level.game.water_strips = strips; }
    FxBatch draw(const WmtPool& p, uint64_t s = 1) {
        return wave_mesh_draw(level.table, level.game, p.level, p.draw_address, s);
    }
};

// ---- The update ----------------------------------------------------------------------------

TEST(WaveMesh, TheFirstTickOnlySetsThePoolUp) {
    for (size_t block : {size_t{0}, size_t{7}, size_t{16}, size_t{40}}) {
        WmtRig r;
        r.pool().pvars.assign(block, 0xAB);
        r.tick(399);
        const MobyRecord& m = r.pool();
        EXPECT_EQ(m.pvars.size(), std::max<size_t>(block, 16)) << block;
        EXPECT_EQ(m.state, 1) << block;
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{64, 64, 64, 0})) << block;
        EXPECT_TRUE(r.level.game.deferred.calls.empty()) << block;
        EXPECT_EQ(m.flags, 0x0100) << block;
        EXPECT_EQ(m.activation_distance, 77) << block;
        EXPECT_EQ(m.spawn_mark, 300) << block;
        // What the block held stays.
        for (size_t k = 0; k < std::min<size_t>(block, 16); ++k) EXPECT_EQ(m.pvars[k], 0xAB) << block;
    }
}

// Every update row turns its own pool and asks for its own draw row; the
// pool is hidden from the moby drawing.
TEST(WaveMesh, EachRowQueuesItsDrawRowAndTurnsInItsPeriod) {
    for (const WmtPool& p : kWmtPools) {
        WmtRig r(p.level);
        r.tick(p.update_row);
        r.set_f(wmt_p::kAngle, 0.5f);
        r.tick(p.update_row);
        const MobyRecord& m = r.pool();
        ASSERT_EQ(r.level.game.deferred.calls.size(), 1u) << p.update_row;
        EXPECT_EQ(r.level.game.deferred.calls[0], (DeferredCall{9, 0, p.draw_row, 0, 1})) << p.update_row;
        EXPECT_EQ(m.flags, 0x0101) << p.update_row;
        EXPECT_EQ(m.spawn_mark, 0) << "not drawn: " << p.update_row;
        EXPECT_EQ(m.activation_distance, 77) << "still updated: " << p.update_row;
        EXPECT_EQ(r.fv(wmt_p::kLastAngle), 0.5f) << p.update_row;
        EXPECT_NEAR(r.fv(wmt_p::kAngle), 0.5 + 2 * kWmtPi / (60.0 * p.period), 1e-6) << p.update_row;
        // Frame counter 2 at the second tick.
        EXPECT_FLOAT_EQ(r.fv(wmt_p::kScroll), 2.0f * p.scroll_rate / 60.0f) << p.update_row;
        EXPECT_EQ(m.state, 1) << p.update_row;
    }
}

TEST(WaveMesh, AFullQueueTakesNoDraw) {
    for (size_t waiting : {size_t{0}, size_t{63}, size_t{64}}) {
        WmtRig r;
        r.tick(403);
        r.level.game.deferred.calls.assign(waiting, DeferredCall{});
        r.tick(403);
        const std::vector<DeferredCall>& q = r.level.game.deferred.calls;
        ASSERT_EQ(q.size(), std::min<size_t>(waiting + 1, 64)) << waiting;
        if (waiting < 64) {
            EXPECT_EQ(q.back(), (DeferredCall{9, 0, 404, 0, 1})) << waiting;
        }
        // The wave turns all the same.
        EXPECT_GT(r.fv(wmt_p::kAngle), 0.0f) << waiting;
    }
}

// The angle against k turns of one in 60 x period x frame scale ticks,
// kept in [-pi, pi).
TEST(WaveMesh, TheWaveComesRoundOnceAPeriod) {
    struct Case {
        const char* what;
        uint16_t row;
        float frame_scale;
        double ticks_a_turn;
        int ticks;
        int wraps;
    };
    const Case cases[] = {
        {"2 seconds: 120 ticks", 403, 1.0f, 120.0, 600, 5},
        {"1.14 seconds", 399, 1.0f, 68.4, 684, 10},
        {"frame scale 0.5: twice as fast", 403, 0.5f, 60.0, 600, 10},
        {"frame scale 2: half as fast", 405, 2.0f, 240.0, 720, 3},
    };
    for (const Case& c : cases) {
        WmtRig r;
        r.level.game.frame_time_factor = wmt_w(c.frame_scale);
        r.tick(c.row);
        int wraps = 0;
        float last = 0.0f;
        for (int k = 1; k <= c.ticks; ++k) {
            r.tick(c.row);
            const float a = r.fv(wmt_p::kAngle);
            ASSERT_GE(a, -3.1415927f) << c.what << " tick " << k;
            ASSERT_LT(a, 3.1415927f) << c.what << " tick " << k;
            const double want = 2 * kWmtPi * k / c.ticks_a_turn;
            EXPECT_NEAR(std::cos(a), std::cos(want), 1e-4) << c.what << " tick " << k;
            EXPECT_NEAR(std::sin(a), std::sin(want), 1e-4) << c.what << " tick " << k;
            EXPECT_EQ(r.fv(wmt_p::kLastAngle), last) << c.what << " tick " << k;
            if (a < last) ++wraps;
            last = a;
        }
        EXPECT_EQ(wraps, c.wraps) << c.what;
    }
}

// The period's product saturates (the console's multiply): a frame scale
// that overflows it leaves a finite period and an angle that barely moves.
TEST(WaveMesh, AnOverflowingFrameScaleKeepsTheAngleFinite) {
    for (uint32_t bits : {0x7F7FFFFFu, 0x7FFFFFFFu, 0xFF7FFFFFu}) {
        WmtRig r;
        r.level.game.frame_time_factor = formats::Ps2Float::from_bits(bits);
        r.tick(399);
        r.set_f(wmt_p::kAngle, 1.0f);
        for (int k = 0; k < 3; ++k) r.tick(399);
        const float a = r.fv(wmt_p::kAngle);
        EXPECT_TRUE(std::isfinite(a)) << std::hex << bits;
        EXPECT_NEAR(a, 1.0f, 1e-6f) << std::hex << bits;
    }
}

// A frame scale of 0, or one so small the product flushes to 0 or the step
// overflows, holds the wave where it is; the next small ones still turn it.
// Either way every drawn vertex is a number.
TEST(WaveMesh, AVanishingPeriodHoldsTheWave) {
    struct Case {
        float frame_scale;
        bool holds;
    };
    const Case cases[] = {
        {0.0f, true},   {-0.0f, true},  {1e-38f, true},  {1.1754944e-38f, true}, {5e-37f, true},
        {-5e-37f, true}, {2e-36f, false}, {-2e-36f, false}, {1e-35f, false},       {1e-30f, false},
    };
    for (const Case& c : cases) {
        WmtRig r;
        r.strips->groups[0].push_back(wmt_strip(5));
        r.level.game.frame_time_factor = wmt_w(c.frame_scale);
        r.tick(399);
        r.set_f(wmt_p::kAngle, 1.0f);
        for (int k = 0; k < 3; ++k) r.tick(399);
        const float a = r.fv(wmt_p::kAngle);
        EXPECT_TRUE(std::isfinite(a)) << c.frame_scale;
        EXPECT_EQ(a == 1.0f, c.holds) << c.frame_scale << " angle " << a;
        EXPECT_EQ(r.fv(wmt_p::kLastAngle) == 1.0f, c.holds) << c.frame_scale;
        const FxBatch b = r.draw(kWmtPools[0]);
        ASSERT_TRUE(b.has_value()) << c.frame_scale;
        ASSERT_EQ(b->prims.size(), 4u) << c.frame_scale;
        for (const FxPrim& p : b->prims)
            for (const auto& corner : p.corners)
                for (float v : corner) EXPECT_TRUE(std::isfinite(v)) << c.frame_scale;
    }
}

TEST(WaveMesh, TheScrollFollowsTheFrameCounter) {
    struct Case {
        uint16_t row;
        uint64_t run_frame;
        float scroll;
    };
    const Case cases[] = {
        {399, 0, 0.0f}, {399, 60, 0.1f}, {401, 60, 0.025f}, {399, 6000, 10.0f}, {409, 2400, 1.0f},
    };
    for (const Case& c : cases) {
        WmtRig r;
        r.tick(c.row);
        r.frame = c.run_frame;
        r.tick(c.row);
        EXPECT_NEAR(r.fv(wmt_p::kScroll), c.scroll, 1e-5f * (1 + c.scroll)) << c.row << " " << c.run_frame;
    }
}

// ---- The draw ------------------------------------------------------------------------------

TEST(WaveMeshDraw, NothingWithoutAnEntryARowABlockOrStrips) {
    struct Case {
        const char* what;
        uint32_t level;
        uint32_t address;
        uint64_t row;
        size_t block;
        bool shared;
        bool drawn;
    };
    const Case cases[] = {
        {"the draw address", 15, 0x2edbe0, 1, 16, true, true},
        {"the update address", 15, 0x2edf58, 1, 16, true, true},
        {"level 17's pair on level 15", 15, 0x2f04d0, 1, 16, true, false},
        {"level 15's pair on level 16", 16, 0x2edbe0, 1, 16, true, false},
        {"another address", 15, 0x2edbe4, 1, 16, true, false},
        {"a row past the table", 15, 0x2edbe0, 99, 16, true, false},
        {"15 bytes", 15, 0x2edbe0, 1, 15, true, false},
        {"no strips", 15, 0x2edbe0, 1, 16, false, false},
        {"an entry without strips", 15, 0x2eac90, 1, 16, true, false},
    };
    for (const Case& c : cases) {
        WmtRig r;
        r.strips->groups[2] = {wmt_strip(4)};
        r.pool().pvars.assign(c.block, 0);
        if (!c.shared) r.level.game.water_strips.reset();
        const FxBatch b = wave_mesh_draw(r.level.table, r.level.game, c.level, c.address, c.row);
        EXPECT_EQ(b.has_value(), c.drawn) << c.what;
    }
}

// Strips of 2 to 5 points, taken two at a time; an odd strip's last quad
// repeats its last point; every strip once for each layer.
TEST(WaveMeshDraw, StripsAreTakenTwoPointsAtATimeInBothLayers) {
    struct Case {
        std::vector<size_t> counts;
        std::vector<std::array<int, 4>> quads;  // the points of each quad, one layer
    };
    const Case cases[] = {
        {{2}, {}},
        {{3}, {{0, 1, 2, 2}}},
        {{4}, {{0, 1, 2, 3}}},
        {{5}, {{0, 1, 2, 3}, {2, 3, 4, 4}}},
        {{6}, {{0, 1, 2, 3}, {2, 3, 4, 5}}},
        {{0, 1, 5, 2, 3}, {{0, 1, 2, 3}, {2, 3, 4, 4}, {0, 1, 2, 2}}},
    };
    for (const Case& c : cases) {
        WmtRig r;
        for (size_t n : c.counts) r.strips->groups[0].push_back(wmt_strip(n));
        r.tick(399);
        const FxBatch b = r.draw(kWmtPools[0]);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->texture, 45u);
        EXPECT_EQ(b->flag_a, 0);
        EXPECT_EQ(b->flag_b, 0);
        ASSERT_EQ(b->prims.size(), 2 * c.quads.size()) << c.counts.size();
        for (size_t layer = 0; layer < 2; ++layer)
            for (size_t q = 0; q < c.quads.size(); ++q) {
                const FxPrim& p = b->prims[layer * c.quads.size() + q];
                for (size_t k = 0; k < 4; ++k) {
                    // Scroll 0: the u names the point.
                    EXPECT_EQ(p.uv[k][0], static_cast<float>(c.quads[q][k])) << q << " " << k;
                    EXPECT_EQ(p.uv[k][1], 0.5f);
                    EXPECT_EQ(p.colours[k], 0x40404040u);
                }
            }
    }
}

// The texture offsets of the two layers: fmodf keeps the sign, so every
// offset lies in (-1, 1).
TEST(WaveMeshDraw, TheLayersScrollApartWithinOneTexture) {
    for (float s : {0.0f, 0.3f, 2.5f, 10.0f, 123.456f, -3.7f}) {
        WmtRig r;
        r.strips->groups[0] = {wmt_strip(4)};
        r.tick(399);
        r.set_f(wmt_p::kScroll, s);
        const FxBatch b = r.draw(kWmtPools[0]);
        ASSERT_TRUE(b.has_value());
        ASSERT_EQ(b->prims.size(), 2u);
        const double du = std::fmod(double{s}, 1.0);
        const double dv[2] = {std::fmod(-0.62831855 * s, 1.0), std::fmod(0.62831855 * s, 1.0)};
        for (size_t layer = 0; layer < 2; ++layer) {
            const FxPrim& p = b->prims[layer];
            for (size_t k = 0; k < 4; ++k) {
                const double u = p.uv[k][0] - static_cast<double>(k), v = p.uv[k][1] - 0.5;
                EXPECT_NEAR(u, du, 1e-4) << s << " layer " << layer;
                EXPECT_NEAR(v, dv[layer], 1e-4) << s << " layer " << layer;
                EXPECT_GT(u, -1.0);
                EXPECT_LT(u, 1.0);
                EXPECT_GT(v, -1.0);
                EXPECT_LT(v, 1.0);
            }
        }
    }
}

TEST(WaveMeshDraw, TheColourComesFromThePoolsColourBytes) {
    WmtRig r;
    r.strips->groups[3] = {wmt_strip(3)};
    r.tick(405);
    r.pool().colour = {0x10, 0x20, 0x30, 0x99};
    const FxBatch b = r.draw(kWmtPools[3]);
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(b->prims.size(), 2u);
    for (const FxPrim& p : b->prims) EXPECT_EQ(p.colours, (std::array<uint32_t, 4>{0x40302010u, 0x40302010u,
                                                                                    0x40302010u, 0x40302010u}));
}

// The placed vertex by a plain model: the ripple's phase a full turn every
// 8 units of radius, plus the wave angle.
std::array<double, 3> wmt_model_vertex(double x, double y, double z, double angle, double scale) {
    const double phase = std::fmod(std::sqrt(x * x + y * y), 8.0) * 2 * kWmtPi / 8 + angle;
    return {kWmtX + x * scale, kWmtY + y * scale, z * scale + kWmtZ + std::sin(phase) * 0.1};
}

TEST(WaveMeshDraw, VerticesRippleWithTheirDistanceFromTheCentre) {
    const std::array<float, 2> points[] = {{0, 0},     {1, 0},   {0, -2},     {3, 4},      {2.4f, 3.2f},
                                           {8, 0},     {0, 7.9f}, {-5.6f, 6.1f}, {12, -9},   {100, 50},
                                           {1e-20f, 0}, {4, 0},   {-4, 0},     {0.001f, 0}};
    for (size_t pool : {size_t{0}, size_t{2}, size_t{3}}) {
        for (float angle : {0.0f, 1.0f, -3.0f, 3.1f}) {
            std::vector<std::array<Ps2Float, 3>> strip;
            for (const auto& p : points) strip.push_back({wmt_w(p[0]), wmt_w(p[1]), wmt_w(0.75f)});
            MobyRecord m;
            m.position = {wmt_w(kWmtX), wmt_w(kWmtY), wmt_w(kWmtZ), wmt_w(1)};
            const auto placed = wave_mesh_vertices(strip, angle, wave_mesh_params[pool], m);
            ASSERT_EQ(placed.size(), strip.size());
            for (size_t i = 0; i < strip.size(); ++i) {
                const auto want = wmt_model_vertex(points[i][0], points[i][1], 0.75, angle, kWmtPools[pool].scale);
                for (size_t l = 0; l < 3; ++l)
                    EXPECT_NEAR(placed[i][l], want[l], 2e-5 * (1 + std::fabs(want[l])))
                        << "pool " << pool << " angle " << angle << " point " << i << " lane " << l;
            }
        }
    }
}

// A point 4 units out has the phase pi itself, reduced to -pi before the
// wave angle is added: its height is exactly that of the phase -pi + angle.
TEST(WaveMeshDraw, APhaseOfPiIsReducedToMinusPi) {
    std::vector<std::array<Ps2Float, 3>> strip = {{wmt_w(4.0f), wmt_w(0.0f), wmt_w(0.75f)},
                                                  {wmt_w(0.0f), wmt_w(-4.0f), wmt_w(0.75f)}};
    MobyRecord m;
    m.position = {wmt_w(kWmtX), wmt_w(kWmtY), wmt_w(kWmtZ), wmt_w(1)};
    int differ = 0;
    for (float angle : {0.3f, 1.0f, 1.7f, 2.9f, -0.4f, -1.3f, -2.2f, 3.1f}) {
        const auto placed = wave_mesh_vertices(strip, angle, wave_mesh_params[0], m);
        const float reduced = wrap_angle(-3.1415927f + angle), kept = wrap_angle(3.1415927f + angle);
        const float want = 0.75f + kWmtZ + host::sin_f32(reduced) * 0.1f;
        for (const auto& p : placed) EXPECT_EQ(p[2], want) << angle;
        if (want != 0.75f + kWmtZ + host::sin_f32(kept) * 0.1f) ++differ;
    }
    EXPECT_GT(differ, 0) << "the angles tell the two phases apart";
}

// Points too far out for the ripple to reduce, or not numbers, end the
// reduction: the draw comes back, one item for each pair.
TEST(WaveMeshDraw, PointsBeyondTheRippleStillDraw) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    for (const std::array<float, 2>& p : {std::array<float, 2>{big, big}, {inf, 0}, {-inf, 3}, {nan, 1},
                                          {1, -nan}, {3e38f, -3e38f}, {1e19f, 1e19f}}) {
        WmtRig r;
        LevelWaterStrip s = wmt_strip(4);
        s.points[1] = {wmt_w(p[0]), wmt_w(p[1]), wmt_w(0.0f)};
        r.strips->groups[1] = {s};
        r.tick(401);
        r.tick(401);
        const FxBatch b = r.draw(kWmtPools[1]);
        ASSERT_TRUE(b.has_value()) << p[0] << " " << p[1];
        ASSERT_EQ(b->prims.size(), 2u);
        // The other points are placed as ever.
        const float a = r.fv(wmt_p::kAngle);
        const auto want = wmt_model_vertex(s.points[2][0].to_host(), s.points[2][1].to_host(),
                                           s.points[2][2].to_host(), a, 1.0);
        EXPECT_NEAR(b->prims[0].corners[2][2], want[2], 1e-5);
    }
}

// A strip whose tables disagree is drawn as far as both reach.
TEST(WaveMeshDraw, AStripIsDrawnAsFarAsBothItsTablesReach) {
    struct Case {
        size_t points, uvs, quads;
    };
    for (const Case& c : {Case{5, 3, 1}, Case{3, 5, 1}, Case{6, 2, 0}, Case{4, 4, 1}}) {
        WmtRig r;
        LevelWaterStrip s = wmt_strip(c.points);
        s.uvs.resize(c.uvs);
        r.strips->groups[0] = {s};
        r.tick(399);
        const FxBatch b = r.draw(kWmtPools[0]);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->prims.size(), 2 * c.quads) << c.points << " " << c.uvs;
    }
}

// The frame's effect drawing asks the level hooks with each queued call:
// every draw row gives its pool's quads.
TEST(WaveMeshDraw, TheLevelHooksDrawTheQueuedCalls) {
    for (size_t e = 0; e < 8; ++e) {
        const WmtPool& p = kWmtPools[e];
        WmtRig r(p.level);
        r.strips->groups[e] = {wmt_strip(5), wmt_strip(3)};
        r.tick(p.update_row);
        r.tick(p.update_row);
        ASSERT_EQ(r.level.game.deferred.calls.size(), 1u);
        const DeferredCall call = r.level.game.deferred.calls[0];
        const FxBatches drawn = unit_fx_hooks_b(r.level.table, r.level.game, call.value, call.argument);
        ASSERT_EQ(drawn.size(), 1u) << e;
        EXPECT_EQ(drawn[0].prims.size(), 6u) << e;
        EXPECT_EQ(drawn[0], *r.draw(p)) << e;
    }
}

// Random strips of any length and any words: the draw never stops, always
// answers, and gives one item for each pair of points in each layer.
TEST(WaveMeshDraw, RandomStripsAlwaysDraw) {
    std::mt19937 gen(20270104);
    for (int round = 0; round < 300; ++round) {
        WmtRig r;
        const size_t e = gen() % 4;
        size_t items = 0;
        const size_t strips = 1 + gen() % 4;
        for (size_t s = 0; s < strips; ++s) {
            LevelWaterStrip strip;
            const size_t n = gen() % 12;
            for (size_t i = 0; i < n; ++i) {
                strip.points.push_back({formats::Ps2Float::from_bits(static_cast<uint32_t>(gen())),
                                        formats::Ps2Float::from_bits(static_cast<uint32_t>(gen())),
                                        formats::Ps2Float::from_bits(static_cast<uint32_t>(gen()))});
                strip.uvs.push_back({formats::Ps2Float::from_bits(static_cast<uint32_t>(gen())),
                                     formats::Ps2Float::from_bits(static_cast<uint32_t>(gen()))});
            }
            items += n >= 3 ? (n - 1) / 2 : 0;
            r.strips->groups[e].push_back(strip);
        }
        r.tick(kWmtPools[e].update_row);
        r.set_f(wmt_p::kAngle, std::bit_cast<float>(static_cast<uint32_t>(gen())));
        r.set_f(wmt_p::kScroll, std::bit_cast<float>(static_cast<uint32_t>(gen())));
        const FxBatch b = r.draw(kWmtPools[e]);
        ASSERT_TRUE(b.has_value()) << round;
        EXPECT_EQ(b->prims.size(), 2 * items) << round;
    }
}

// ---- Headless ------------------------------------------------------------------------------

// Four pools of level 15 over strips of 2 to 5 points (record 0 three
// strips); the frame scale halves at tick 200 and comes back at 400; the
// queue is full on tick 300. Each tick the queued calls are drawn.
struct WmtRun {
    WmtRig rig;
    std::vector<FxPrimBatch> drawn;
    WmtRun() {
        rig.strips->groups[0] = {wmt_strip(5, 1.3f), wmt_strip(4, 2.9f), wmt_strip(3, 3.7f)};
        rig.strips->groups[1] = {wmt_strip(2), wmt_strip(5, 0.9f)};
        rig.strips->groups[2] = {wmt_strip(4, 2.2f)};
        rig.strips->groups[3] = {wmt_strip(5, 4.1f)};
        for (uint64_t s = 1; s <= 4; ++s)
            rig.pool(s).position = {wmt_w(3.0f * static_cast<float>(s)), wmt_w(-1.5f), wmt_w(0.5f), wmt_w(1)};
    }
    void tick(uint64_t t) {
        if (t == 200) rig.level.game.frame_time_factor = wmt_w(0.5f);
        if (t == 400) rig.level.game.frame_time_factor = wmt_w(1.0f);
        rig.level.game.deferred.calls.clear();
        if (t == 300) rig.level.game.deferred.calls.assign(64, DeferredCall{});
        for (uint64_t s = 1; s <= 4; ++s) {
            rig.level.game.run_frame = rig.frame;
            ServicesContext ctx = rig.level.context(rig.frame);
            unit_routines()[kWmtPools[s - 1].update_row](ctx, s);
        }
        ++rig.frame;
        drawn.clear();
        for (const DeferredCall& c : rig.level.game.deferred.calls)
            if (c.kind == deferred_kind::kBatches)
                for (FxPrimBatch& b : unit_fx_hooks_b(rig.level.table, rig.level.game, c.value, c.argument))
                    drawn.push_back(std::move(b));
    }
};

void wmt_digest(Digest& d, const std::unique_ptr<WmtRun>& r) {
    for (uint64_t s = 1; s <= 4; ++s) {
        const MobyRecord& m = r->rig.level.table.records[s];
        d.add(m.state, m.flags, m.activation_distance, m.spawn_mark, m.colour, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->rig.level.game.deferred.calls.size()), r->drawn);
}

const test::GoldenDigests kWmtGoldens[] = {
    {"WaveMeshPools", 600, 0x5b90ff6c8bbb51d1,
     {0xf26fe0e0bcade686, 0x47628253f4bd3a84, 0xc4086de18cd3c37b, 0x5da5f92849e38f40, 0xc09394f7a3453464,
      0x117e5042f059a805, 0x28a60bc0d752233d, 0x2dbd0a3b522484c9, 0x64f69faf36cb0dd7, 0x571ad55bf81cce9e,
      0x2eae23aa5e9d4215}},
};

TEST(WaveMeshHeadless, FourPoolsDrawRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<WmtRun>(); };
    const auto tick = [](std::unique_ptr<WmtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, wmt_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, wmt_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kWmtGoldens, "WaveMeshPools", digests));
    EXPECT_EQ(test::distinct_digests(digests), 600u);
    WmtRun run;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // Nothing drawn on the set-up tick or with the queue full.
        const size_t want = t == 0 || t == 300 ? 0 : 4;
        ASSERT_EQ(run.drawn.size(), want) << t;
        if (want == 0) continue;
        EXPECT_EQ(run.drawn[0].prims.size(), 2u * (2 + 1 + 1)) << t;
        EXPECT_EQ(run.drawn[1].prims.size(), 2u * 2) << t;
        EXPECT_EQ(run.drawn[2].prims.size(), 2u) << t;
        EXPECT_EQ(run.drawn[3].prims.size(), 2u * 2) << t;
    }
}

}  // namespace
}  // namespace qz::game
