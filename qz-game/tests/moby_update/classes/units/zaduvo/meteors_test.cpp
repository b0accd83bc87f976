// The meteor shower: the controller's first run over paths of five, two and
// one points (and none), the landing of a falling meteor over ground above,
// between and at height 25, the 100-unit drawing rule, the limit of 50 sky
// meteors, a sky meteor's step along its path, the debris pieces, and a
// 1,200-tick shower run pinned tick by tick.
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace zmp = zaduvo_meteors_pvar;

// The controller's table row. Meteors refer to it as row + 1, so their link reads 2.
constexpr uint64_t kShowerController = 1;

// Registers a template for each class the shower uses, at scale 1 and with an update. The argument
// is the number of dynamic slots and so limits how many meteors, chunks and debris pieces can live
// at once.
test::SyntheticLevelBuilder shower_builder(uint64_t dynamic) {
    test::SyntheticLevelBuilder b;
    b.dynamic_slots(dynamic);
    for (uint16_t c : {263, 264, 265, 266, 267, 417}) {
        MobySpawnTemplate t;
        t.scale = Ps2Float::from_host(1.0f);
        t.has_update = 1;
        b.class_template(c, t);
    }
    return b;
}

// A controller at row 1 that has not run yet: its 96 bytes of pvars start at zero, so the first
// update does the first run unless a test sets kStarted beforehand. The default 200 slots leave
// room beyond the 73 meteors which that run makes.
struct ShowerField : test::ArenaRig {
    ParticleSystem particles;
    explicit ShowerField(uint64_t dynamic = 200) : ArenaRig(1, shower_builder(dynamic)) {
        ctx.particles = &particles;
        MobyRecord& c = moby(kShowerController);
        c.class_id = 263;
        c.state = 1;
        c.scale = Ps2Float::from_host(1.0f);
        c.pvars.assign(96, 0);
        pvar_write_u32(ctx.table, kShowerController, zmp::kPath, 0);
        // The hero's place. The sky meteor test uses the same 120 and 120 in its expected
        // positions, so the two must change together.
        ctx.view_position = test::vec(120, 120, 8);
    }
    void path(const std::vector<std::array<float, 3>>& pts) {
        PathPoints p;
        for (const auto& q : pts) p.push_back({test::f32(q[0]), test::f32(q[1]), test::f32(q[2]), test::f32(0)});
        // Replaces the whole table with this one path, which makes 0 the sole valid path index.
        game().path_table.assign(1, p);
    }
    float f(uint64_t row, uint64_t off) { return pvar_read_word(ctx.table, row, off).to_host(); }
    int32_t i(uint64_t row, uint64_t off) { return static_cast<int32_t>(pvar_read_u32(ctx.table, row, off)); }
    bool live(uint64_t row) { return moby(row).state < 128; }
    // Lists live meteor rows by kind. With sky set, the kind argument is ignored and sky meteors
    // are found by elimination: neither kind 1 nor kind 2, with a scene_state of 1. The scan
    // starts at row 2, so the controller is never counted as one of its own meteors.
    std::vector<uint64_t> of_kind(uint32_t kind, bool sky = false) {
        std::vector<uint64_t> out;
        for (uint64_t r = 2; r < ctx.table.size(); ++r) {
            const MobyRecord& m = moby(r);
            // The size test comes before the kind is read, so a row with fewer than 96 bytes of
            // pvars is passed over.
            if (m.state >= 128 || m.class_id < 263 || m.class_id > 267 || m.pvars.size() < 96) continue;
            const uint32_t k = pvar_read_u32(ctx.table, r, zmp::kKind);
            if (sky ? (k != 1 && k != 2 && m.scene_state == 1) : k == kind) out.push_back(r);
        }
        return out;
    }
    uint64_t debris() {
        uint64_t n = 0;
        for (uint64_t r = 2; r < ctx.table.size(); ++r) n += moby(r).state < 128 && moby(r).class_id == 417;
        return n;
    }
    uint64_t fire() { return run.particles.type11.size(); }
    // One tick of every live meteor and piece, in slot order.
    void tick() {
        // The size is taken once. A piece spawned into a free row further on and below this bound
        // gets its first update in the same tick, while one in an earlier row waits for the next.
        const uint64_t n = ctx.table.size();
        for (uint64_t r = 1; r < n; ++r) {
            const MobyRecord& m = moby(r);
            if (m.state >= 128) continue;
            if (m.class_id >= 263 && m.class_id <= 267) zaduvo_meteors_update(ctx, r);
            else if (m.class_id == 417) zaduvo_meteors_debris_update(ctx, r);
        }
        ++ctx.frame;
    }
    // A lone falling meteor from `p` towards `l` at `speed` a tick.
    uint64_t falling(std::array<float, 3> p, std::array<float, 3> l, float speed) {
        // Goes through the real drop, so the row gets its class, kind and pvars the usual way, and
        // then overwrites just the flight. The drop uses up random draws, so a test that replays
        // draws must copy the seed after this call.
        const ZaduvoMeteorSpawn s = zaduvo_meteors_drop(ctx);
        EXPECT_TRUE(s.spawned);
        pvar_write_vec4(ctx.table, s.row, zmp::kTrue, {test::f32(p[0]), test::f32(p[1]), test::f32(p[2]), test::f32(1)});
        pvar_write_vec4(ctx.table, s.row, zmp::kLanding, {test::f32(l[0]), test::f32(l[1]), test::f32(l[2]), {}});
        pvar_write_f32(ctx.table, s.row, zmp::kFallSpeed, test::f32(speed));
        return s.row;
    }
};

struct MeteorFirstRunCase {
    const char* name;
    std::vector<std::array<float, 3>> points;
    int32_t path_index;
    size_t falling, sky;
};

// Runs the first update over paths of several lengths and over two bad indices, one below the
// table and one just past it. A bad index gives no first fill but still marks the controller as
// started.
TEST(ZaduvoMeteors, TheControllersFirstRunFillsTheSky) {
    const std::vector<MeteorFirstRunCase> cases = {
        {"five points", {{0, 0, 80}, {100, 20, 80}, {200, 0, 82}, {300, 30, 80}, {400, 0, 80}}, 0, 23, 50},
        // Only segment 0 exists: taken without a draw over zero segments.
        {"two points", {{0, 0, 80}, {200, 0, 80}}, 0, 23, 50},
        // No second point to string sky meteors along.
        {"one point", {{0, 0, 80}}, 0, 23, 0},
        {"no path", {{0, 0, 80}}, -1, 0, 0},
        {"an index past the table", {{0, 0, 80}}, 1, 0, 0},
    };
    for (const MeteorFirstRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShowerField s;
        s.path(c.points);
        pvar_write_u32(s.ctx.table, kShowerController, zmp::kPath, static_cast<uint32_t>(c.path_index));
        zaduvo_meteors_update(s.ctx, kShowerController);
        const size_t falling = s.of_kind(kMeteorFalling).size();
        // The 1-in-40 chance of the same tick may add one.
        EXPECT_GE(falling, c.falling);
        EXPECT_LE(falling, c.falling + 1);
        const std::vector<uint64_t> sky = s.of_kind(0, true);
        EXPECT_EQ(sky.size(), c.sky);
        // The live count covers sky meteors alone; the 23 falling ones are not part of it.
        EXPECT_EQ(s.i(kShowerController, zmp::kLive), static_cast<int32_t>(c.sky));
        EXPECT_EQ(s.i(kShowerController, zmp::kStarted), 1);
        // Ten units a second at 60 ticks a second: 10 / 60.
        EXPECT_FLOAT_EQ(s.f(kShowerController, zmp::kSpeed), 0.16666667f);
        const uint64_t n = c.points.size();
        for (uint64_t r : sky) {
            // The link is row + 1, so a zero can mean that there is no controller.
            EXPECT_EQ(s.i(r, zmp::kController), int32_t{kShowerController + 1});
            EXPECT_EQ(s.moby(r).alpha, 0);
            EXPECT_EQ(s.moby(r).spawn_mark, 255) << "its draw distance";
            EXPECT_NE(s.moby(r).render_word, 255u) << "its light word is not the draw distance";
            const int32_t k = s.i(r, zmp::kSegment);
            EXPECT_GE(k, 0);
            // A segment of the first N - 2: the last is never drawn.
            EXPECT_LT(k, n == 2 ? 1 : static_cast<int32_t>(n) - 2);
        }
        for (uint64_t r : s.of_kind(kMeteorFalling)) {
            // Bound within 250 of (256, 256), onto no ground: height 25.
            const float lx = s.f(r, zmp::kLanding) - 256.0f, ly = s.f(r, zmp::kLanding + 4) - 256.0f;
            EXPECT_LE(std::sqrt(lx * lx + ly * ly), 250.01f);
            EXPECT_EQ(s.f(r, zmp::kLanding + 8), 25.0f);
            EXPECT_EQ(s.i(r, zmp::kVoice), -1);
            EXPECT_EQ(s.moby(r).spawn_mark, 255) << "its draw distance";
            EXPECT_EQ(s.moby(r).activation_distance, 255);
            EXPECT_NE(s.moby(r).render_word, 255u) << "its light word is not the draw distance";
            EXPECT_EQ(s.f(r, zmp::kTrue + 12), 1.0f);
            // Moved part-way down its fall, still at least 32 from landing.
            const float gx = s.f(r, zmp::kLanding) - s.f(r, zmp::kTrue);
            const float gy = s.f(r, zmp::kLanding + 4) - s.f(r, zmp::kTrue + 4);
            const float gz = s.f(r, zmp::kLanding + 8) - s.f(r, zmp::kTrue + 8);
            // The hundredth below 32 leaves room for rounding in the subtraction and the square
            // root.
            EXPECT_GE(std::sqrt(gx * gx + gy * gy + gz * gz), 31.99f);
        }
    }
}

TEST(ZaduvoMeteors, AFirstRunSkyMeteorSitsOnItsSegmentAboutTheHero) {
    ShowerField s;
    s.path({{0, 0, 80}, {100, 0, 80}, {100, 100, 90}, {0, 100, 80}, {0, 200, 80}});
    zaduvo_meteors_update(s.ctx, kShowerController);
    // The centre: mean x and y, the first point's height less 10.
    EXPECT_FLOAT_EQ(s.f(kShowerController, zmp::kCentre), 40.0f);
    EXPECT_FLOAT_EQ(s.f(kShowerController, zmp::kCentre + 4), 80.0f);
    EXPECT_FLOAT_EQ(s.f(kShowerController, zmp::kCentre + 8), 70.0f);
    const std::vector<uint64_t> sky = s.of_kind(0, true);
    ASSERT_EQ(sky.size(), 50u);
    for (uint64_t r : sky) {
        // Its point lies on its segment (here segments 0..2 are axis-aligned).
        const float px = s.f(r, zmp::kPoint), py = s.f(r, zmp::kPoint + 4);
        const int32_t k = s.i(r, zmp::kSegment);
        if (k == 0) {
            EXPECT_EQ(py, 0.0f);
        }
        if (k == 1) {
            EXPECT_EQ(px, 100.0f);
        }
        if (k == 2) {
            EXPECT_EQ(py, 100.0f);
        }
        // Drawn at hero + first point + offset - centre.
        EXPECT_FLOAT_EQ(s.moby(r).position.x.to_host(), ((0.0f + s.f(r, 0)) + 120.0f) - 40.0f);
        EXPECT_FLOAT_EQ(s.moby(r).position.y.to_host(), ((0.0f + s.f(r, 4)) + 120.0f) - 80.0f);
        // Speed (K / 20 + 10) / 60 with K in -30..30.
        EXPECT_GE(s.f(r, zmp::kSpeed), 8.5f / 60.0f - 1e-6f);
        EXPECT_LE(s.f(r, zmp::kSpeed), 11.5f / 60.0f + 1e-6f);
    }
}

TEST(ZaduvoMeteors, FiftyLiveSkyMeteorsHoldTheLaunches) {
    for (int32_t live : {49, 50}) {
        SCOPED_TRACE(live);
        ShowerField s;
        s.path({{0, 0, 80}, {100, 0, 80}, {200, 0, 80}});
        // Marks the first run as done, so the one launch that can happen here is the timer's.
        pvar_write_u32(s.ctx.table, kShowerController, zmp::kStarted, 1);
        // The count is written by hand with no sky meteors in the table. This shows that the limit
        // goes by the counter and not by a search of the rows, so the counter has to be kept
        // exact.
        pvar_write_u32(s.ctx.table, kShowerController, zmp::kLive, static_cast<uint32_t>(live));
        pvar_write_u32(s.ctx.table, kShowerController, zmp::kTimer, 1);  // runs out this tick
        zaduvo_meteors_update(s.ctx, kShowerController);
        EXPECT_EQ(s.of_kind(0, true).size(), live == 49 ? 1u : 0u);
        EXPECT_EQ(s.i(kShowerController, zmp::kLive), live == 49 ? 50 : 50);
        // The timer restarts only with a launch: 15 + 0..29 ticks.
        const int32_t timer = s.i(kShowerController, zmp::kTimer);
        if (live == 49) {
            EXPECT_GE(timer, 15);
            EXPECT_LE(timer, 44);
        } else {
            // A held launch leaves the timer at 1 rather than restarting it, so the next launch
            // comes on the first tick that has room and not a full wait later.
            EXPECT_EQ(timer, 1);
        }
    }
}

TEST(ZaduvoMeteors, ASkyMeteorStepsAlongItsPathAndLeavesAtTheEnd) {
    ShowerField s;
    s.path({{0, 0, 80}, {100, 0, 80}, {100, 50, 80}});
    pvar_write_u32(s.ctx.table, kShowerController, zmp::kStarted, 1);
    pvar_write_u32(s.ctx.table, kShowerController, zmp::kTimer, 100);
    const ZaduvoMeteorSpawn m = zaduvo_meteors_launch_sky(s.ctx, kShowerController);
    ASSERT_TRUE(m.spawned);
    EXPECT_EQ(s.i(kShowerController, zmp::kLive), 1);
    const float speed = s.f(m.row, zmp::kSpeed);
    // On segment 0: the point moves by its speed along +x, fading in.
    zaduvo_meteors_update(s.ctx, m.row);
    EXPECT_FLOAT_EQ(s.f(m.row, zmp::kPoint), speed);
    EXPECT_EQ(s.f(m.row, zmp::kPoint + 4), 0.0f);
    // The alpha is cut to a whole number. Even the fastest meteor, at about 0.19 a tick, gets 0.19
    // * 128 / 100 = 0.25 here, which is 0, so it is still invisible after its first step.
    EXPECT_EQ(s.moby(m.row).alpha, static_cast<uint8_t>(speed * 128.0f / 100.0f));
    // Near the corner the step carries over onto the next segment.
    pvar_write_vec4(s.ctx.table, m.row, zmp::kPoint, {test::f32(99.99f), {}, test::f32(80), {}});
    zaduvo_meteors_update(s.ctx, m.row);
    EXPECT_EQ(s.i(m.row, zmp::kSegment), 1);
    EXPECT_FLOAT_EQ(s.f(m.row, zmp::kPoint), 100.0f);
    // The step is spent in two parts: 0.01 up to the corner at x = 100 and the rest along +y on
    // the next leg. Stopping at the corner would lose distance there.
    EXPECT_NEAR(s.f(m.row, zmp::kPoint + 4), speed - 0.01f, 1e-4f);
    // Past the last point it leaves and its controller counts it gone.
    pvar_write_vec4(s.ctx.table, m.row, zmp::kPoint, {test::f32(100), test::f32(49.99f), test::f32(80), {}});
    // The last point is at y = 50, just 0.01 ahead, so this step runs out of path.
    zaduvo_meteors_update(s.ctx, m.row);
    EXPECT_FALSE(s.live(m.row));
    EXPECT_EQ(s.i(kShowerController, zmp::kLive), 0);
}

TEST(ZaduvoMeteors, TheControllerWrapsToItsFirstPoint) {
    ShowerField s;
    s.path({{0, 0, 80}, {100, 0, 80}, {100, 50, 80}});
    pvar_write_u32(s.ctx.table, kShowerController, zmp::kStarted, 1);
    // Keeps the launch timer from running out during the update.
    pvar_write_u32(s.ctx.table, kShowerController, zmp::kTimer, 100);
    pvar_write_f32(s.ctx.table, kShowerController, zmp::kSpeed, test::f32(1.0f));
    pvar_write_u32(s.ctx.table, kShowerController, zmp::kSegment, 1);
    pvar_write_vec4(s.ctx.table, kShowerController, zmp::kPoint, {test::f32(100), test::f32(49.5f), test::f32(80), {}});
    // The point is at y = 49.5 and the path ends at 50, so a step of 1 goes half a unit too far.
    // That remainder is dropped: the controller restarts exactly on the first point, at alpha 0.
    zaduvo_meteors_update(s.ctx, kShowerController);
    EXPECT_TRUE(s.live(kShowerController));
    EXPECT_EQ(s.i(kShowerController, zmp::kSegment), 0);
    EXPECT_EQ(s.f(kShowerController, zmp::kPoint), 0.0f);
    EXPECT_EQ(s.f(kShowerController, zmp::kPoint + 4), 0.0f);
    EXPECT_EQ(s.moby(kShowerController).alpha, 0);
}

// Leaving takes both a scene_state of 1 and a link to a controller. With either missing the meteor
// starts the path again, so a row whose controller's count could not be lowered is not removed.
TEST(ZaduvoMeteors, AtItsPathsEndAMeteorWrapsOrLeaves) {
    struct MeteorEndCase {
        const char* name;
        uint8_t alert;
        bool linked;  // names the controller at row 1
        bool leaves;
    };
    for (const MeteorEndCase& c : {MeteorEndCase{"the controller wraps", 0, false, false},
                             MeteorEndCase{"a sky meteor without a controller wraps", 1, false, false},
                             MeteorEndCase{"a sky meteor leaves", 1, true, true}}) {
        SCOPED_TRACE(c.name);
        ShowerField s;
        s.path({{0, 0, 80}, {100, 0, 80}, {100, 50, 80}});
        pvar_write_u32(s.ctx.table, kShowerController, zmp::kStarted, 1);
        pvar_write_u32(s.ctx.table, kShowerController, zmp::kTimer, 100);
        pvar_write_u32(s.ctx.table, kShowerController, zmp::kLive, 5);
        const ZaduvoMeteorSpawn sp = zaduvo_meteors_drop(s.ctx);
        const uint64_t m = sp.row;
        s.moby(m).scene_state = c.alert;
        // Turns a dropped meteor into one that follows a path; the pvars set below replace the
        // state of its fall.
        pvar_write_u32(s.ctx.table, m, zmp::kKind, 0);
        pvar_write_u32(s.ctx.table, m, zmp::kStarted, 1);
        pvar_write_u32(s.ctx.table, m, zmp::kTimer, 100);
        // With a full count and a timer far from its end, this row launches no sky meteors of its
        // own when it acts as a controller.
        pvar_write_u32(s.ctx.table, m, zmp::kLive, 50);
        pvar_write_u32(s.ctx.table, m, zmp::kPath, 0);
        pvar_write_u32(s.ctx.table, m, zmp::kController, c.linked ? uint32_t{kShowerController + 1} : 0u);
        pvar_write_f32(s.ctx.table, m, zmp::kSpeed, test::f32(1.0f));
        pvar_write_u32(s.ctx.table, m, zmp::kSegment, 1);
        pvar_write_vec4(s.ctx.table, m, zmp::kPoint, {test::f32(100), test::f32(49.5f), test::f32(80), {}});
        zaduvo_meteors_update(s.ctx, m);
        EXPECT_EQ(s.live(m), !c.leaves);
        // The controller started at 5, so leaving takes exactly one off and wrapping takes none.
        EXPECT_EQ(s.i(kShowerController, zmp::kLive), c.leaves ? 4 : 5);
        // The path has segments 0 and 1. A meteor that leaves stops with its index one past them,
        // at 2, while one that wraps goes back to 0.
        EXPECT_EQ(s.i(m, zmp::kSegment), c.leaves ? 2 : 0);
        if (!c.leaves) {
            EXPECT_EQ(s.f(m, zmp::kPoint), 0.0f);
            EXPECT_EQ(s.f(m, zmp::kPoint + 4), 0.0f);
            EXPECT_EQ(s.moby(m).alpha, 0);
        }
    }
}

struct MeteorLandingCase {
    const char* name;
    float ground;
    size_t first_fire;  // sprites on the tick it gets below its landing height
    size_t chunks;
    bool impact_sound;
};

TEST(ZaduvoMeteors, AFallingMeteorLandsByItsGround) {
    const std::vector<MeteorLandingCase> cases = {
        {"ground above 26.5 bursts", 30.0f, 8, 10, true},
        {"ground between 25 and 26.5 lands quietly", 26.0f, 0, 0, false},
    };
    for (const MeteorLandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShowerField s;
        // It starts half a unit above its ground and falls 1 a tick, so the very first update
        // takes it to half a unit below.
        const uint64_t m = s.falling({600, 600, c.ground + 0.5f}, {600, 600, c.ground}, 1.0f);
        // Drops what the spawn may have queued, so the events checked below come from the landing.
        s.game().moby_events.clear();
        zaduvo_meteors_update(s.ctx, m);
        EXPECT_EQ(s.moby(m).state, 1);
        EXPECT_EQ(s.fire(), c.first_fire);
        EXPECT_EQ(s.of_kind(kMeteorChunk).size(), c.chunks);
        const bool sound = !s.game().moby_events.empty() && s.game().moby_events.back().sound == 6 &&
                           s.game().moby_events.back().class_id_again == 193;
        EXPECT_EQ(sound, c.impact_sound);
        // The impact's voice is kept, and given its parameter 2048 only when above 0.
        const int32_t voice = s.i(m, zmp::kVoice);
        const auto& firsts = s.run.sound.first_values;
        if (c.impact_sound && voice > 0) {
            ASSERT_EQ(firsts.size(), 1u);
            EXPECT_EQ(firsts[0], (std::pair<uint32_t, uint32_t>{uint32_t(voice), 2048u}));
        } else {
            EXPECT_TRUE(firsts.empty()) << "voice " << voice;
        }
        for (uint64_t r : s.of_kind(kMeteorChunk)) {
            EXPECT_EQ(s.moby(r).alpha, 127);
            // Thrown from within 2 of the meteor, outward at 0.25 beside
            // three tenths of its step (1 a tick straight down).
            const float dx = s.f(r, zmp::kChunkTrue) - 600.0f, dy = s.f(r, zmp::kChunkTrue + 4) - 600.0f;
            // Measured from the meteor's height after its step, which is 0.5 below the ground and
            // not the 0.5 above where it was placed.
            const float dz = s.f(r, zmp::kChunkTrue + 8) - (c.ground - 0.5f);
            EXPECT_LE(std::max({std::abs(dx), std::abs(dy), std::abs(dz)}), 2.0f);
            const float ux = s.f(r, zmp::kChunkVelocity), uy = s.f(r, zmp::kChunkVelocity + 4);
            // The step is (0, 0, -1) and three tenths of it, -0.3, is part of the chunk's
            // velocity. Adding 0.3 takes that out again and leaves the outward part, whose length
            // must be 0.25.
            const float uz = s.f(r, zmp::kChunkVelocity + 8) + 0.3f;
            EXPECT_NEAR(std::sqrt(ux * ux + uy * uy + uz * uz), 0.25f, 1e-5f);
            // Parallel vectors have a cross product of zero; this checks its x-z component.
            EXPECT_NEAR(ux * dz, uz * dx, 1e-4f) << "outward along its offset";
            EXPECT_GE(s.f(r, zmp::kBaseScale), 0.125f * s.moby(m).scale.to_host());
            EXPECT_LE(s.f(r, zmp::kBaseScale), 0.25f * s.moby(m).scale.to_host());
        }
        // Two bursts of three, gone on the second.
        zaduvo_meteors_update(s.ctx, m);
        // For the loud landing the total goes 8, 11, 14, and for the quiet one 0, 3, 6. The bursts
        // after landing are the same in both.
        EXPECT_EQ(s.fire(), c.first_fire + 3);
        EXPECT_TRUE(s.live(m));
        zaduvo_meteors_update(s.ctx, m);
        EXPECT_EQ(s.fire(), c.first_fire + 6);
        EXPECT_FALSE(s.live(m));
    }
}

TEST(ZaduvoMeteors, SomethingAheadBurstsAMeteorEarly) {
    struct MeteorEarlyCase {
        const char* name;
        float x;  // the meteor's x (y is 100 less); at 500 or more nothing is looked for
        size_t fire;
    };
    for (const MeteorEarlyCase& c : {MeteorEarlyCase{"inside 500", 300.0f, 8}, MeteorEarlyCase{"at 500", 500.0f, 0}}) {
        SCOPED_TRACE(c.name);
        ShowerField s;
        // An obstacle below the meteor, on its way down, wider than the
        // look-ahead's 5-unit wobble.
        s.moby(kShowerController).class_id = 50;
        s.place(kShowerController, c.x, c.x - 100.0f, 30.0f);
        s.solid(kShowerController, 8.0f);
        s.follow(kShowerController);
        // One step takes the meteor from 45 to 44, still 24 above its landing height. A burst on
        // this tick can therefore come only from the look-ahead.
        const uint64_t m = s.falling({c.x, c.x - 100.0f, 45.0f}, {c.x, c.x - 100.0f, 20.0f}, 1.0f);
        zaduvo_meteors_update(s.ctx, m);
        EXPECT_EQ(s.fire(), c.fire);
        EXPECT_EQ(s.moby(m).state, c.fire == 0 ? 0 : 1);
        // An early burst's sprites carry 400000 here, while the impact on the ground in the next
        // test gives 1200000.
        for (const auto& p : s.run.particles.type11) EXPECT_EQ(p.a.to_host(), 400000.0f);
    }
}

TEST(ZaduvoMeteors, TheImpactsFirstFireSpriteAsItsDrawsMakeIt) {
    ShowerField s;
    // Beyond x, y 500 (no look-ahead draws), far from the hero (no closeness).
    const uint64_t m = s.falling({600, 600, 30.5f}, {600, 600, 30.0f}, 1.0f);
    // Copied after the drop and before the update, so the first number replayed below is the first
    // one the impact draws.
    uint32_t seed = s.ctx.seed;
    zaduvo_meteors_update(s.ctx, m);
    ASSERT_EQ(s.fire(), 8u);
    // The draws must stay in this order: size, three position offsets, two colours, two lifetimes.
    // Each colour takes a draw of its own, reduced to one of six entries.
    const float g = rand_float_host(seed, 8.0f, 10.0f);
    const float jx = rand_float_host(seed, -3.0f, 3.0f), jy = rand_float_host(seed, -3.0f, 3.0f);
    const float jz = rand_float_host(seed, -3.0f, 3.0f);
    const uint32_t first = kFireColours[0][rand_field15(rand_next(seed)) % 6];
    const uint32_t second = kFireColours[1][rand_field15(rand_next(seed)) % 6];
    const int32_t life1 = ps2_rand_range(seed, 15, 20), life2 = ps2_rand_range(seed, 25, 30);
    const auto& p = s.run.particles.type11[0];
    EXPECT_EQ(p.a.to_host(), 1200000.0f);
    EXPECT_EQ(p.b.to_host(), g * (1.0f / 60.0f) - 0.0f * (1.0f / 60.0f));
    EXPECT_EQ(p.position.x.to_host(), 600.0f + jx);
    EXPECT_EQ(p.position.y.to_host(), 600.0f + jy);
    // The meteor has already moved from 30.5 to 29.5 when the sprite is placed.
    EXPECT_EQ(p.position.z.to_host(), 29.5f + jz);
    // Its velocity: half the meteor's step (straight down, 1 a tick).
    EXPECT_EQ(p.vector.x.to_host(), 0.0f);
    EXPECT_EQ(p.vector.y.to_host(), 0.0f);
    EXPECT_EQ(p.vector.z.to_host(), -0.5f);
    EXPECT_EQ(p.ints, (std::array<int32_t, 6>{int32_t(first), int32_t(second), life1, life2, 0, 0}));
}

TEST(ZaduvoMeteors, AMeteorWithoutGroundSinksIntoDebris) {
    ShowerField s;
    // The first step goes from 27.5 to 26.5, which is below 27 but above the landing height, so
    // the meteor starts to sink without landing.
    const uint64_t m = s.falling({600, 600, 27.5f}, {600, 600, 25.0f}, 1.0f);
    s.game().moby_events.clear();
    // Below 27: five pieces a tick, the fall slowed by 0.9, its sound once.
    zaduvo_meteors_update(s.ctx, m);
    EXPECT_EQ(s.moby(m).state, 0);
    EXPECT_EQ(s.debris(), 5u);
    EXPECT_FLOAT_EQ(s.f(m, zmp::kFallSpeed), 0.9f);
    ASSERT_EQ(s.game().moby_events.size(), 1u);
    EXPECT_EQ(s.game().moby_events[0].class_id_again, 263);
    EXPECT_EQ(s.fire(), 0u);
    // Below 25 it turns inactive and throws two pieces a tick until it goes.
    zaduvo_meteors_update(s.ctx, m);
    // The slowed fall takes two more ticks to pass 25: 26.5 - 0.9 = 25.6, then 25.6 - 0.81 =
    // 24.79. State 1 is set on the second of them.
    zaduvo_meteors_update(s.ctx, m);
    EXPECT_EQ(s.moby(m).state, 1);
    const uint64_t pieces = s.debris();
    zaduvo_meteors_update(s.ctx, m);
    EXPECT_EQ(s.moby(m).always_active, 0);
    // The inactive state adds two pieces a tick where the sinking fall added five.
    EXPECT_EQ(s.debris(), pieces + 2);
    int ticks = 0;
    // The bound ends the loop even if the meteor is never removed, so such a failure shows up as a
    // failed check and not as a hang.
    while (s.live(m) && ticks < 40) {
        zaduvo_meteors_update(s.ctx, m);
        ++ticks;
    }
    EXPECT_FALSE(s.live(m));
    // The update before the loop was already the first inactive one, so the meteor goes on its
    // tenth.
    EXPECT_EQ(ticks, 9) << "removed once its count exceeds 10";
    EXPECT_EQ(s.fire(), 0u);
}

TEST(ZaduvoMeteors, ADebrisPieceDriftsSlowsAndGoesAtTheWrap) {
    ShowerField s;
    // One step of 0.2 takes it to 26.7, just under the height of 27 where pieces begin to be
    // thrown.
    const uint64_t m = s.falling({600, 600, 26.9f}, {600, 600, 25.0f}, 0.2f);
    zaduvo_meteors_update(s.ctx, m);
    uint64_t piece = 0;
    // Keeps the last live piece found. Row 0 is outside the scan, so 0 can stand for none.
    for (uint64_t r = 2; r < s.ctx.table.size(); ++r)
        if (s.live(r) && s.moby(r).class_id == 417) piece = r;
    ASSERT_NE(piece, 0u);
    ASSERT_GE(s.moby(piece).pvars.size(), 16u);
    // Headed along its own velocity.
    EXPECT_EQ(s.moby(piece).rotation.z.to_host(), std::atan2(s.f(piece, 4), s.f(piece, 0)));
    const float vx = s.f(piece, 0), x = s.moby(piece).position.x.to_host();
    zaduvo_meteors_debris_update(s.ctx, piece);
    // A piece moves by its old velocity and is damped afterwards. A chunk does it the other way
    // round, as its test below shows, so the two steps can't be shared as they are.
    EXPECT_FLOAT_EQ(s.moby(piece).position.x.to_host(), x + vx);
    EXPECT_FLOAT_EQ(s.f(piece, 0), vx * 0.98f);
    EXPECT_TRUE(s.live(piece));
    // Sets the flag by hand so that the next update sees the animation wrap without playing it
    // through.
    s.moby(piece).anim.advance_flags = 2;
    zaduvo_meteors_debris_update(s.ctx, piece);
    EXPECT_FALSE(s.live(piece));
}

TEST(ZaduvoMeteors, AChunkFallsSlowsAndFades) {
    ShowerField s;
    // Puts the hero about 10 units from the chunk, well inside 100, so the drawn position equals
    // the true one and can be compared exactly.
    s.ctx.view_position = test::vec(600, 600, 30);
    const uint64_t m = zaduvo_meteors_drop(s.ctx).row;
    // A chunk uses the same row layout as the other kinds, so changing the kind and filling its
    // two vectors is enough to make one.
    pvar_write_u32(s.ctx.table, m, zmp::kKind, kMeteorChunk);
    pvar_write_vec4(s.ctx.table, m, zmp::kChunkVelocity, {test::f32(0.5f), test::f32(-0.25f), test::f32(0.1f), test::f32(1.0f)});
    pvar_write_vec4(s.ctx.table, m, zmp::kChunkTrue, {test::f32(610), test::f32(600), test::f32(30), test::f32(2.0f)});
    s.moby(m).alpha = 5;
    zaduvo_meteors_update(s.ctx, m);
    // Damped by 0.98 in every lane, pulled down by 1/180 a tick.
    EXPECT_EQ(s.f(m, zmp::kChunkVelocity), 0.98f * 0.5f);
    EXPECT_EQ(s.f(m, zmp::kChunkVelocity + 4), 0.98f * -0.25f);
    EXPECT_EQ(s.f(m, zmp::kChunkVelocity + 8), 0.98f * 0.1f - 0.005555556f);
    EXPECT_EQ(s.f(m, zmp::kChunkVelocity + 12), 0.98f);
    // The position takes the velocity already damped this tick: 610 + 0.49 and not 610 + 0.5. The
    // fourth lane follows the same rule, 2 + 0.98, though it is no coordinate.
    EXPECT_EQ(s.f(m, zmp::kChunkTrue), 610.0f + 0.98f * 0.5f);
    EXPECT_EQ(s.f(m, zmp::kChunkTrue + 4), 600.0f + 0.98f * -0.25f);
    EXPECT_EQ(s.f(m, zmp::kChunkTrue + 8), 30.0f + (0.98f * 0.1f - 0.005555556f));
    EXPECT_EQ(s.f(m, zmp::kChunkTrue + 12), 2.0f + 0.98f);
    EXPECT_EQ(s.moby(m).position.x.to_host(), 610.0f + 0.98f * 0.5f);
    EXPECT_EQ(s.moby(m).alpha, 3);
    zaduvo_meteors_update(s.ctx, m);
    // The alpha goes 5, 3, 1. It was 3 when this update began, still above the limit, so the chunk
    // survives with 1 and goes on the next.
    EXPECT_EQ(s.moby(m).alpha, 1);
    EXPECT_TRUE(s.live(m));
    // At 2 or less it goes.
    zaduvo_meteors_update(s.ctx, m);
    EXPECT_FALSE(s.live(m));
}

TEST(ZaduvoMeteors, OnAStraightPathSkyMeteorsKeepToIt) {
    // The path's first and last legs are parallel: no sideways offset.
    ShowerField s;
    s.path({{0, 0, 80}, {100, 0, 80}, {200, 0, 80}});
    pvar_write_u32(s.ctx.table, kShowerController, zmp::kStarted, 1);
    const ZaduvoMeteorSpawn m = zaduvo_meteors_launch_sky(s.ctx, kShowerController);
    ASSERT_TRUE(m.spawned);
    // Parallel legs span no plane and their cross product is zero. The offset has to come out as
    // exact zeros rather than as the result of dividing by a zero length.
    EXPECT_EQ(s.f(m.row, 0), 0.0f);
    EXPECT_EQ(s.f(m.row, 4), 0.0f);
    EXPECT_EQ(s.f(m.row, 8), 0.0f);
    // Over a rise and fall the legs' normal lies across (+y): the offset is
    // K (-30..30, the one that also sets the speed) across and 0..5 down
    // the plane's normal.
    ShowerField b;
    // The legs are (100, 0, 20) and (100, 0, -20). Their cross product points along +y, so the
    // sideways offset shows up in y alone.
    b.path({{0, 0, 80}, {100, 0, 100}, {200, 0, 80}});
    pvar_write_u32(b.ctx.table, kShowerController, zmp::kStarted, 1);
    const ZaduvoMeteorSpawn n = zaduvo_meteors_launch_sky(b.ctx, kShowerController);
    const float ox = b.f(n.row, 0), oy = b.f(n.row, 4), oz = b.f(n.row, 8);
    // Solves speed = (K / 20 + 10) / 60 for K. A speed of 8.5 / 60 gives (8.5 - 10) * 20 = -30.
    // The value has been through a rounded speed, hence the tolerance in the comparison.
    const float k = (b.f(n.row, zmp::kSpeed) * 60.0f - 10.0f) * 20.0f;
    EXPECT_EQ(ox, 0.0f);
    EXPECT_NEAR(oy, k, 1e-3f);
    EXPECT_LE(std::abs(oy), 30.0f);
    EXPECT_LE(oz, 0.0f);
    EXPECT_GE(oz, -5.0f);
}

struct MeteorDrawCase {
    const char* name;
    uint32_t kind;
    float distance;  // from the hero, along +x
    float z_above;   // the point's height above the hero's
    float drawn;     // its drawn distance
};

TEST(ZaduvoMeteors, FarMeteorsAreDrawnAtAHundred) {
    const std::vector<MeteorDrawCase> cases = {
        {"a chunk 150 away", kMeteorChunk, 150.0f, 0.0f, 100.0f},
        {"a chunk 90 away", kMeteorChunk, 90.0f, 0.0f, 90.0f},
        {"a falling meteor above 27 and 150 away", kMeteorFalling, 150.0f, 40.0f, 100.0f},
        {"a falling meteor at 27 and 150 away", kMeteorFalling, 150.0f, 19.0f, 150.0f},
    };
    for (const MeteorDrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShowerField s;
        s.ctx.view_position = test::vec(600, 600, 8);
        // The heights are chosen around the rule's limit of 27: 8 + 40 = 48 is above it, while 8 +
        // 19 = 27 is exactly on it and so is drawn at its true distance.
        const std::array<float, 3> p{600 + c.distance, 600, 8 + c.z_above};
        uint64_t m = 0;
        if (c.kind == kMeteorFalling) {
            // Still, over its own landing point far below.
            m = s.falling(p, {p[0], p[1], -100.0f}, 0.0f);
            pvar_write_f32(s.ctx.table, m, zmp::kBaseScale, test::f32(1.5f));
            // Brings the hero up to the meteor's own height, which makes the distance to it purely
            // the one along x.
            s.ctx.view_position = test::vec(600, 600, p[2]);
        } else {
            const ZaduvoMeteorSpawn sp = zaduvo_meteors_drop(s.ctx);
            m = sp.row;
            pvar_write_u32(s.ctx.table, m, zmp::kKind, kMeteorChunk);
            pvar_write_vec4(s.ctx.table, m, zmp::kChunkVelocity, {});
            pvar_write_vec4(s.ctx.table, m, zmp::kChunkTrue, test::vec(p[0], p[1], p[2] + 0.005555556f * 0.0f));
            pvar_write_f32(s.ctx.table, m, zmp::kBaseScale, test::f32(1.5f));
            // High enough that fading does not remove the chunk on this tick.
            s.moby(m).alpha = 100;
        }
        zaduvo_meteors_update(s.ctx, m);
        const float dx = s.moby(m).position.x.to_host() - s.ctx.view_position.x.to_host();
        const float dz = s.moby(m).position.z.to_host() - s.ctx.view_position.z.to_host();
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), c.drawn, 1e-3f);
        const float true_distance = c.kind == kMeteorChunk ? c.distance : c.distance;
        // A meteor drawn nearer is shrunk in the same proportion, so it looks as large as it would
        // at its true place. At 150 away the scale 1.5 becomes 1.5 * 100 / 150 = 1.
        const float expect_scale = c.drawn < true_distance ? 1.5f * 100.0f / true_distance : 1.5f;
        EXPECT_NEAR(s.moby(m).scale.to_host(), expect_scale, 1e-3f);
    }
}

// ---- The shower run -----------------------------------------------------------

struct ShowerRun {
    // Held by pointer because the field's context keeps the address of the field's own particles.
    // Moving a ShowerRun then moves the pointer alone and that address stays valid.
    std::unique_ptr<ShowerField> f = std::make_unique<ShowerField>(400);
    ShowerRun() {
        f->path({{0, 0, 80}, {150, 40, 85}, {300, -20, 80}, {450, 30, 90}, {600, 0, 80}});
        // A fixed seed, without which the run could not be compared with pinned digests.
        f->ctx.seed = 0x5A7E0u;
    }
};

// Folds the state of a tick into one digest. Removed rows are skipped, so what they leave behind
// does not count. The seed is included, which exposes an added or missing random draw even on a
// tick where no meteor looks different.
void shower_digest(Digest& d, const ShowerRun& r) {
    ShowerField& f = *r.f;
    for (const MobyRecord& m : f.ctx.table.records) {
        if (m.state >= 128) continue;
        d.add(m.class_id, m.state, m.position, m.rotation, m.scale, m.alpha, m.scene_state, m.always_active, m.pvars);
    }
    d.add(f.ctx.seed, uint64_t{f.game().moby_events.size()}, uint64_t{f.run.particles.type11.size()},
          uint64_t{f.game().shake_requests.size()});
}

// These hold for this path, seed, slot count and hero's walk taken together; changing one of them,
// or the order of the random draws, can change the digests.
const test::GoldenDigests kShowerGoldens[] = {
    {"MeteorShower", 1200, 0x3fa89e99aa4c45bc,
     {0x1c5ccea8e5f02453, 0x0d0908079e154716, 0xe4c67d83508f5d25, 0x0552a7544f3b8c29, 0x08295f7fcfec35c0,
      0x3130ec8d84402180, 0xab7db7982e172993, 0xee9c4e9eb43cdf5d, 0xb3f9890dc0a1d022, 0x6e0977fdca43a531,
      0x7343066d4e08c9a3, 0xbe90216a92d5fc81, 0x03ec6f5fb3791b4f, 0x6328450183207287, 0x901a1279ce948186,
      0xb9e71779e510b202, 0xffc80008db358bf8, 0x549e39693037e507, 0x196b69496f600aaa, 0x065a37873cb254b1,
      0x7fec1754c4543479}},
};

TEST(ZaduvoMeteorsHeadless, AShowerRunsRepeatablyAndAsPinned) {
    auto build = [] { return ShowerRun(); };
    auto tick = [](ShowerRun& r, uint64_t t) {
        // The hero walks slowly across the level.
        r.f->ctx.view_position = test::vec(100.0f + 0.2f * static_cast<float>(t), 200.0f, 8.0f);
        r.f->tick();
    };
    const auto digests = test::run_headless(build, tick, shower_digest, 1200);
    // The second run starts from a newly built field. Comparing the two tells a run that is not
    // repeatable apart from one that is repeatable but no longer matches the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shower_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kShowerGoldens, "MeteorShower", digests));
    // Guards against a shower that stands still, which would repeat the same digest and still pass
    // the repeatability check.
    EXPECT_GT(test::distinct_digests(digests), 1190u);
}

TEST(ZaduvoMeteorsHeadless, AShowerKeepsGoing) {
    ShowerRun r;
    size_t most_sky = 0;
    for (uint64_t t = 0; t < 1200; ++t) {
        // The hero goes from x = 100 to about 340 over the run, so the meteors' drawn positions
        // are tried from changing distances.
        r.f->ctx.view_position = test::vec(100.0f + 0.2f * static_cast<float>(t), 200.0f, 8.0f);
        r.f->tick();
        most_sky = std::max(most_sky, r.f->of_kind(0, true).size());
        EXPECT_LE(r.f->i(kShowerController, zmp::kLive), 50);
        // Checked on each tick: the controller's counter must match the live rows. A meteor that
        // left without being counted off would hold its place for good and slowly starve the
        // launches.
        EXPECT_EQ(r.f->i(kShowerController, zmp::kLive), static_cast<int32_t>(r.f->of_kind(0, true).size()));
    }
    // The limit has to be reached as well as kept, or a shower that launched too little would
    // pass.
    EXPECT_EQ(most_sky, 50u);
    // The first 23 and about one every 40 ticks land over no ground: they sink.
    EXPECT_GT(r.f->debris() + r.f->run.particles.type11.size(), 0u);
}

}  // namespace
}  // namespace qz::game
