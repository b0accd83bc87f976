// The glass controller and the shards: the words the controller leaves for
// the glass hook (read back by the hook in the same frame), which panes it
// asks for by camera cuboids and hero kind, the full queue, the shard's
// flight against a plain model and its end, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/ririz/glass_units.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace gcp = glass_controller_pvar;
namespace gsp = glass_shard_pvar;

// The tests address table rows by fixed number: the controller sits in row 1, the shard of the
// flight test in row 2, and the headless run fills rows 2 to 7 with shards.
constexpr uint64_t kGlassControllerSlot = 1;
constexpr uint64_t kGlassShardSlot = 2;

// Each test or case builds its own rig, so a queue, a word or a grown block left by one never
// reaches the next.
struct GlassRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    std::array<float, 3> camera{0, 0, 0};
    GlassRig() : level(test::MobyRunLevel::plain(6, 8)) {
        level.game.current_level = 6;
        MobyRecord& c = level.table.records[kGlassControllerSlot];
        c.class_id = 1062;
        c.state = 0;
        c.pvars.assign(gcp::kSize, 0);
        // The block is zeroed first, and a zero word would name cuboid 0. Writing -1 into the four
        // words of both sets marks them unused, so a test has to fill in just the cuboids it
        // wants.
        for (uint64_t k = 0; k < 4; ++k) {
            pvar_write_u32(level.table, kGlassControllerSlot, gcp::kFirstSet + 4 * k, uint32_t(-1));
            pvar_write_u32(level.table, kGlassControllerSlot, gcp::kSecondSet + 4 * k, uint32_t(-1));
        }
        // Cuboids 0 (-10, 0, 0), 1 (10, 0, 0), 2 (0, 10, 0), each a box of half-size 2.
        auto record = std::make_shared<SharedLevelRecord>();
        // The shapes are filled through a non-const pointer before they are hung on the record
        // that the game shares.
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(-10, 0, 0), test::cuboid_at(10, 0, 0), test::cuboid_at(0, 10, 0)};
        record->shapes = shapes;
        level.game.shared_level_record = record;
    }
    void set(uint64_t at, int32_t v, uint64_t slot = kGlassControllerSlot) {
        pvar_write_u32(level.table, slot, at, uint32_t(v));
    }
    // The camera is copied into the context here, so it has to be set before this call. The frame
    // number goes up with every context, which makes each one stand for a new frame.
    ServicesContext ctx() {
        ServicesContext c = level.context(frame++);
        c.view_position = {f(camera[0]), f(camera[1]), f(camera[2]), f(1.0f)};
        return c;
    }
    // The panes asked for, in queue order.
    std::vector<uint32_t> panes() {
        // A queued call holds an index into the unit registry, not a pane number. The index gives
        // the entry's address and the address gives the pane. Keeping queue order lets a plain
        // vector comparison check the order of the requests too. The checks are EXPECT because
        // ASSERT can't be used in a function that returns a value.
        std::vector<uint32_t> out;
        for (const DeferredCall& call : level.game.deferred.calls) {
            EXPECT_EQ(call.kind, 9);
            EXPECT_EQ(call.argument, kGlassControllerSlot);
            const uint32_t address = unit_registry()[call.value].address;
            out.push_back(*glass_pane_of_address(address));
        }
        return out;
    }
};

TEST(GlassEffects, AsksForPaneZeroAndForOneAndTwoByCameraCuboidsAndHeroKind) {
    // The words of the two sets are cuboid indices, and panes is the exact queue wanted, order
    // included.
    struct Case {
        const char* what;
        std::array<float, 3> camera;
        std::array<int32_t, 4> first, second;
        uint32_t hero_kind;
        std::vector<uint32_t> panes;
    };
    // Pane 1 belongs to the first set, pane 2 to the second set or hero kind 15, and pane 0 is
    // expected in every row. Cuboid 1 covers x from 8 to 12, so camera x 10 is inside and 12.01
    // just outside. Cuboid 2 covers y from 8 to 12 and holds 11.5. There are three cuboids, so
    // words such as 3, 7 and 99 name none and must be passed over like the negative ones.
    const Case cases[] = {
        {"outside every cuboid", {0, 0, 0}, {1, -1, -1, -1}, {2, -1, -1, -1}, 0, {0}},
        {"inside a cuboid of the first set", {10, 1, 0}, {-1, -1, 0, 1}, {2, -1, -1, -1}, 0, {0, 1}},
        {"inside a cuboid of the second set", {0, 11.5f, 1}, {-1, -1, -1, -1}, {-1, 7, 2, -1}, 0, {0, 2}},
        {"hero kind 15 without a cuboid", {0, 0, 0}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 15, {0, 2}},
        {"both sets hold the camera", {-10, 0, 0}, {0, -1, -1, -1}, {-1, -1, -1, 0}, 0, {0, 1, 2}},
        {"just outside the box", {12.01f, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, 14, {0}},
        {"missing and negative cuboids", {0, 0, 0}, {3, 99, -5, -1}, {3, 99, -5, -1}, 0, {0}},
    };
    for (const Case& c : cases) {
        GlassRig rig;
        rig.camera = c.camera;
        for (uint64_t k = 0; k < 4; ++k) {
            rig.set(gcp::kFirstSet + 4 * k, c.first[k]);
            rig.set(gcp::kSecondSet + 4 * k, c.second[k]);
        }
        rig.level.hero.state_kind = c.hero_kind;
        // The context is made after the camera is placed, as it takes its copy of the position
        // now.
        ServicesContext ctx = rig.ctx();
        // Going through entry 549 of the routine table also checks that the table leads to the
        // glass controller. The other controller tests call the function directly.
        unit_routines()[549](ctx, kGlassControllerSlot);
        EXPECT_EQ(rig.panes(), c.panes) << c.what;
    }
}

TEST(GlassEffects, TheWordsItLeavesAreWhatTheHookReadsInTheSameFrame) {
    GlassRig rig;
    rig.camera = {5.0f, 0.0f, 0.0f};
    // The three angles differ, so a swapped axis would show up: the checks below expect 0.5 and
    // -1, and the 9 in x must not turn up in their place.
    rig.level.hero.view_angles = {f(9.0f), f(0.5f), f(-1.0f)};
    auto panes = std::make_shared<std::vector<OverlayMesh>>(1);
    OverlayMesh& p = (*panes)[0];
    // Vertex k lies at x = k with u = 0.25 * k. Quad 1 uses vertices 4 to 7, so its first corner
    // is (4, 0, 0) and its second has u = 0.25 * 5 = 1.25.
    for (int k = 0; k < 8; ++k) p.positions.push_back({float(k), 0, 0});
    for (int k = 0; k < 8; ++k) p.uvs.push_back({0.25f * float(k), 1.0f});
    p.quads.push_back({{{0, 0}, {1, 1}, {2, 2}, {3, 3}}});
    p.quads.push_back({{{4, 4}, {5, 5}, {6, 6}, {7, 7}}});
    // The camera at +x sees quad 1 (normal +x); quad 0 faces away.
    p.extra = {{{{0, 0, 0}, {-1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}}};
    rig.level.game.glass_meshes = panes;
    ServicesContext ctx = rig.ctx();
    ririz_glass_effects_update(ctx, kGlassControllerSlot);
    // The globals hold raw 32-bit words, so the floats are compared by their bits.
    EXPECT_EQ(rig.level.game.console_globals.at(glass_words::kCameraX), std::bit_cast<uint32_t>(5.0f));
    EXPECT_EQ(rig.level.game.console_globals.at(glass_words::kAngleY), std::bit_cast<uint32_t>(0.5f));
    EXPECT_EQ(rig.level.game.console_globals.at(glass_words::kAngleZ), std::bit_cast<uint32_t>(-1.0f));
    // The hook is handed the game and a pane address but no context, so the camera and the angles
    // can reach it just through the words written above.
    const auto batches = glass_pane_hook(rig.level.game, kGlassPaneAddresses[0]);
    ASSERT_EQ(batches.size(), 2u);
    // One primitive is left of the two quads, the one that faces the camera. For its second corner
    // the slide gives u = 1.25 + (-1 / 2) = 0.75 and v = 1 + 0.5 / 2 = 1.25.
    ASSERT_EQ(batches[0].prims.size(), 1u);
    // The grey layer slides by (angle z / 2, angle y / 2).
    EXPECT_EQ(batches[0].prims[0].uv[1], (std::array<float, 2>{1.25f - 0.5f, 1.25f}));
    // The second batch keeps the mesh's own coordinates, so the slide must not be written back
    // into the shared pane.
    EXPECT_EQ(batches[1].prims[0].uv[1], (std::array<float, 2>{1.25f, 1.0f}));
    EXPECT_EQ(batches[1].prims[0].corners[0], (std::array<float, 3>{4, 0, 0}));
}

TEST(GlassEffects, AFullQueueTakesNothingAndTheBlockGrows) {
    GlassRig rig;
    // Four bytes are too few for the two sets. The update has to lengthen the block before it
    // reads them, and the added bytes are zero, not -1.
    rig.level.table.records[kGlassControllerSlot].pvars.assign(4, 0);
    // With 63 entries present there is room for one more before the limit of 64.
    rig.level.game.deferred.calls.resize(63);
    rig.camera = {10, 0, 0};
    {
        ServicesContext ctx = rig.ctx();
        ririz_glass_effects_update(ctx, kGlassControllerSlot);
    }
    EXPECT_EQ(rig.level.table.records[kGlassControllerSlot].pvars.size(), gcp::kSize);
    // One call fits (pane 0); a grown block of zeros names cuboid 0, which
    // does not hold (10, 0, 0), so nothing else is asked for.
    EXPECT_EQ(rig.level.game.deferred.calls.size(), 64u);
    // On the second pass the queue is already full, so even the request for pane 0 is dropped and
    // the size stays at 64.
    ServicesContext again = rig.ctx();
    ririz_glass_effects_update(again, kGlassControllerSlot);
    EXPECT_EQ(rig.level.game.deferred.calls.size(), 64u);
}

// The shard's tick as a plain model: gravity on z, then the move, then the
// spin wrapped into [-pi, pi).
struct ShardModel {
    float p[3], v[3], r[3], s[3];
    // Gravity goes into the speed before the move, so the first step already falls: z becomes 3 +
    // (0.1 - 0.0041666673), about 3.0958. The test compares floats exactly, so this order and the
    // separate additions have to match the shard's own.
    void step() {
        v[2] = v[2] - 0.0041666673f;
        for (int i = 0; i < 3; ++i) p[i] = p[i] + v[i];
        const float pi = 3.14159274f;
        for (int i = 0; i < 3; ++i) {
            // With pi taken off twice, 3.0 + 0.2 = 3.2 wraps to about -3.083, and -3.0 - 0.3 =
            // -3.3 wraps to about 2.983. Subtracting 2 pi in one go could round differently and
            // miss an exact match. NaN takes the first branch and stays NaN.
            float a = r[i] + s[i];
            if (a >= pi || std::isnan(a)) a = (a - pi) - pi;
            else if (a < -pi) a = (a + pi) + pi;
            r[i] = a;
        }
    }
};

TEST(GlassShard, FliesFallsSpinsAndEndsWithItsLife) {
    GlassRig rig;
    MobyRecord& m = rig.level.table.records[kGlassShardSlot];
    m.class_id = 1086;
    m.state = 0;
    m.pvars.assign(8, 0);
    // This byte is the shard's remaining life in ticks. From 5 it reads 4, 3, 2 and 1 after the
    // four ticks of the loop, and the fifth tick ends the shard.
    m.scene_state = 5;
    // The spins are picked so that x wraps at the upper end and y at the lower end on the first
    // tick, while z has no spin and must stay at 0.5.
    ShardModel model{{1, 2, 3}, {0.05f, -0.02f, 0.1f}, {3.0f, -3.0f, 0.5f}, {0.2f, -0.3f, 0.0f}};
    m.position = {f(1), f(2), f(3), f(1)};
    m.rotation = {f(3.0f), f(-3.0f), f(0.5f), f(0)};
    {
        // The block grows from 8 bytes to full size before the writes, so the velocity and spin
        // words exist.
        rig.level.table.records[kGlassShardSlot].pvars.resize(gsp::kSize);
        for (int i = 0; i < 3; ++i) {
            pvar_write_f32(rig.level.table, kGlassShardSlot, gsp::kVelocity + 4 * i, f(model.v[i]));
            pvar_write_f32(rig.level.table, kGlassShardSlot, gsp::kSpin + 4 * i, f(model.s[i]));
        }
    }
    for (int t = 0; t < 4; ++t) {
        ServicesContext ctx = rig.ctx();
        // Entry 551 of the routine table must lead to the shard's update for this class. The last
        // tick below calls the function by name.
        unit_routines()[551](ctx, kGlassShardSlot);
        model.step();
        const MobyRecord& s = rig.level.table.records[kGlassShardSlot];
        EXPECT_EQ(s.position.x.to_host(), model.p[0]) << t;
        EXPECT_EQ(s.position.y.to_host(), model.p[1]) << t;
        EXPECT_EQ(s.position.z.to_host(), model.p[2]) << t;
        // The rotation is read as consecutive floats starting at x, and the fourth one is not
        // compared.
        for (int i = 0; i < 3; ++i) EXPECT_EQ((&s.rotation.x)[i].to_host(), model.r[i]) << t << " " << i;
        EXPECT_EQ(pvar_read_word(rig.level.table, kGlassShardSlot, gsp::kVelocity + 8).to_host(), model.v[2]);
        EXPECT_EQ(s.scene_state, 4 - t);
        // States from 128 up mean the shard is gone, so it has to stay below that while it has
        // life left.
        EXPECT_LT(s.state, 128) << t;
    }
    // Its last frame: the byte was 1, the shard goes.
    ServicesContext ctx = rig.ctx();
    ririz_glass_shard_update(ctx, kGlassShardSlot);
    EXPECT_GE(rig.level.table.records[kGlassShardSlot].state, 128);
}

// ---- Headless ----------------------------------------------------------------------

// The controller with a camera that sweeps through both cuboid sets and the
// hero's kind switching to 15 for a while, and six shards thrown at tick 0
// with lives of 40 to 140 frames; 600 ticks, the queue emptied each tick.
struct GlassRun {
    GlassRig rig;
    // The first set names cuboid 1, the second cuboids 0 and 2, and the other words stay -1. The
    // shards take classes 1085 to 1088 in turn, with the spin on a different axis from one to the
    // next.
    GlassRun() {
        rig.set(gcp::kFirstSet + 4, 1);
        rig.set(gcp::kSecondSet + 8, 0);
        rig.set(gcp::kSecondSet + 12, 2);
        for (uint64_t k = 0; k < 6; ++k) {
            const uint64_t slot = 2 + k;
            MobyRecord& m = rig.level.table.records[slot];
            m.class_id = uint16_t(1085 + k % 4);
            m.state = 0;
            m.position = {f(float(k)), f(0), f(4), f(1)};
            m.scene_state = uint8_t(40 + 20 * k);
            m.pvars.assign(gsp::kSize, 0);
            pvar_write_f32(rig.level.table, slot, gsp::kVelocity, f(0.01f * float(k + 1)));
            pvar_write_f32(rig.level.table, slot, gsp::kVelocity + 8, f(0.15f));
            pvar_write_f32(rig.level.table, slot, gsp::kSpin + 4 * (k % 3), f(0.07f * float(k + 1)));
        }
    }
    void tick(uint64_t t) {
        // Clearing first means the digest taken after the tick sees the requests of that tick
        // alone, and the limit of 64 is never reached.
        rig.level.game.deferred.calls.clear();
        // Over 200 ticks x runs from -14 to 13.86. At y = 0 that crosses cuboids 0 and 1; in ticks
        // 200 to 399 y is 10 and the path crosses cuboid 2 instead.
        rig.camera = {-14.0f + 0.14f * float(t % 200), (t / 200) % 3 == 1 ? 10.0f : 0.0f, 0.5f};
        // Kind 15 holds in ticks 200 to 299 and 500 to 599, partly while the camera is outside the
        // cuboids.
        rig.level.hero.state_kind = (t / 100) % 3 == 2 ? 15 : 0;
        rig.level.hero.view_angles = {f(0), f(0.001f * float(t)), f(-0.002f * float(t))};
        ServicesContext ctx = rig.ctx();
        ririz_glass_effects_update(ctx, kGlassControllerSlot);
        // A shard that has ended is not ticked again, so its record stays as its last tick left
        // it.
        for (uint64_t s = 2; s < 8; ++s)
            if (rig.level.table.records[s].state < 128) ririz_glass_shard_update(ctx, s);
    }
};

// The digest takes in the records, the queue, the words left for the hook and the level's seed.
// Adding, dropping or reordering a field here changes the pinned values even when the units behave
// the same.
void glass_digest(Digest& d, const std::unique_ptr<GlassRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.position, m.rotation, m.scale, m.scene_state, m.pvars);
    for (const DeferredCall& c : r->rig.level.game.deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const auto& [address, word] : r->rig.level.game.console_globals) d.add(address, word);
    d.add(r->rig.level.seed);
}

// These pins hold for this exact script, rig and digest, so a change to any of the three calls for
// new ones.
const test::GoldenDigests kGlassGoldens[] = {
    {"GlassUnits", 600, 0x8e6ea69697882f7b,
     {0xc96f64d27e6b0af8, 0x534890a4ea78978e, 0x3cf7f69cd378a6fa, 0x3fe837057528e993, 0xdcf4ac3e207a3fd6,
      0x497a6bb946ddc8dd, 0x8d1529aeb8fa51e9, 0xab25e7e8b4b4b6c8, 0xe3ec9d2ed8283fb5, 0x3c11525772cc681c,
      0xd3ebc9fadddaaf77}},
};

// Two runs in one process must agree, which catches state carried over from one to the next. The
// pins catch a change in behaviour, and the count of more than 300 distinct digests catches a run
// in which little moves.
TEST(GlassUnitsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GlassRun>(); };
    const auto tick = [](std::unique_ptr<GlassRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, glass_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, glass_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGlassGoldens, "GlassUnits", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
