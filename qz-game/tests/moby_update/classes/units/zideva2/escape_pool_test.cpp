// The level-18 pool: its set-up count, the start height from the hydro
// gadget and the lowered byte, the rise and the sink with the group kept in
// step, the mesh draws and the wave phase, and a run pinned tick by tick;
// then the mesh draw: its guards, the lift and the slide, the quads kept in
// order and the bad ones left out, the three records alike, and a run of
// the pools' draw lists pinned tick by tick.
#include "qz-game/src/moby_update/classes/units/zideva2/escape_pool.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace ppv = escape_pool_pvar;
namespace pps = escape_pool_state;

constexpr uint64_t kPoolA = 1, kPoolB = 2, kPoolMember = 3;

// Two pools (low 4, high 6, start mode 0, mesh 3: no draw) at z 5; a member
// of pool A's group.
struct PoolArena : test::UnitArena {
    PoolArena() : UnitArena(6) {
        for (uint64_t r : {kPoolA, kPoolB}) {
            MobyRecord& m = moby(r);
            m.class_id = kEscapePoolClass;
            m.state = pps::kSetUp;
            place(r, 100 + 4 * float(r), 100, 5);
            m.pvars.assign(8, 0);  // grown by the update
            m.pvars.resize(ppv::kBlock, 0);
            pvar_write_f32(ctx.table, r, ppv::kLow, test::f32(4.0f));
            pvar_write_f32(ctx.table, r, ppv::kHigh, test::f32(6.0f));
            pvar_write_u32(ctx.table, r, ppv::kMesh, 3);
        }
        moby(kPoolMember).state = 1;
        place(kPoolMember, 110, 104, 1);
        group(2, {kPoolA, kPoolMember});
    }
    void tick(uint64_t row) { pool_level_update(ctx, row); }
    float z(uint64_t row) { return moby(row).position.z.to_host(); }
};

TEST(EscapePool, SetUpCountsTheInstancesAndHidesThem) {
    PoolArena r;
    r.moby(kPoolA).spawn_mark = 7;
    r.moby(kPoolA).kept_in_grid = 1;
    r.tick(kPoolA);
    r.tick(kPoolB);
    EXPECT_EQ(r.moby(kPoolA).spawn_mark, 0);
    EXPECT_EQ(r.moby(kPoolA).kept_in_grid, 0) << "out of the grid";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kPoolA, ppv::kOrder), 0u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kPoolB, ppv::kOrder), 1u);
    EXPECT_EQ(r.game().console_globals[kPoolCountWord], 2u);
    for (uint64_t p : {kPoolA, kPoolB}) {
        EXPECT_EQ(int(r.moby(p).state), int(pps::kChoose));
        EXPECT_EQ(r.moby(p).flags & 1, 1);
        EXPECT_EQ(r.moby(p).activation_distance, 255);
    }
    // The first choosing tick starts the count again.
    r.tick(kPoolA);
    EXPECT_EQ(r.game().console_globals[kPoolCountWord], 0u);
    // Raised before: the hero's hydro gadget is told it is full.
    PoolArena raised;
    raised.game().console_globals[kPoolRaisedWord] = 1;
    raised.tick(kPoolA);
    EXPECT_EQ(hero_snapshot(raised.ctx).hydro_state, 1);
}

TEST(EscapePool, TheStartHeightFollowsTheGadgetAndTheLoweredByte) {
    struct Case {
        const char* what;
        uint32_t mode;
        uint8_t override_byte, record_byte;
        bool lowered;
        bool high;
        uint32_t mode_after;
        size_t table = 128;  // the level byte table's length when lowered
    };
    const Case cases[] = {
        {"mode 0: high", 0, 2, 0, false, true, 0},
        {"mode 1, the gadget full (odd): high", 1, 2, 1, false, true, 1},
        {"mode 1, the gadget empty: low", 1, 2, 0, false, false, 1},
        {"mode 1, the snapshot's byte over the record's", 1, 3, 0, false, true, 1},
        {"mode 1, the snapshot's even byte", 1, 0, 1, false, false, 1},
        {"mode 0 lowered once: now mode 1, empty: low", 0, 2, 0, true, false, 1},
        {"mode 1 lowered once: now mode 0: high", 1, 2, 0, true, true, 0},
        {"mode 6 lowered once: bit 0 inverted, the rest cleared", 6, 2, 0, true, false, 1},
        {"a table of 126 bytes has no entry 126", 0, 2, 0, true, true, 0, 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoolArena r;
        pvar_write_u32(r.ctx.table, kPoolA, ppv::kStartMode, c.mode);
        r.ctx.hero.hydro_full = c.record_byte;
        if (c.lowered) {
            r.game().level_bytes.assign(c.table, 1);
            if (c.table > kPoolLoweredByte) r.game().level_bytes[kPoolLoweredByte] = 1;
        }
        r.tick(kPoolA);
        if (c.override_byte != 2) hero_snapshot_refresh(r.ctx).hydro_state = c.override_byte;
        r.tick(kPoolA);
        EXPECT_EQ(int(r.moby(kPoolA).state), int(c.high ? pps::kHigh : pps::kLow));
        EXPECT_EQ(r.z(kPoolA), c.high ? 6.0f : 4.0f);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kPoolA, ppv::kStartMode), c.mode_after);
    }
}

TEST(EscapePool, ItRisesAndSinksWithItsGroupInStep) {
    PoolArena r;
    pvar_write_u32(r.ctx.table, kPoolA, ppv::kStartMode, 1);
    r.tick(kPoolA);
    r.tick(kPoolA);
    ASSERT_EQ(int(r.moby(kPoolA).state), int(pps::kLow));
    r.tick(kPoolA);
    EXPECT_EQ(r.moby(kPoolA).scene_state, 2);
    // Raised by the gadget: the word set, the height rising at most 1/15 a tick.
    r.moby(kPoolA).scene_state |= 0x08;
    r.tick(kPoolA);
    EXPECT_EQ(int(r.moby(kPoolA).state), int(pps::kHigh));
    EXPECT_EQ(r.game().console_globals[kPoolRaisedWord], 1u);
    EXPECT_EQ(r.moby(kPoolA).scene_state, 2) << "the low state's signal on the tick it turns";
    float last = r.z(kPoolA);
    int ticks = 0;
    while (r.z(kPoolA) < 6.0f && ticks < 400) {
        r.tick(kPoolA);
        EXPECT_LE(r.z(kPoolA) - last, 0.06666667f + 1e-6f);
        EXPECT_EQ(r.z(kPoolMember), r.z(kPoolA)) << "high: the member takes the new height";
        last = r.z(kPoolA);
        ++ticks;
    }
    EXPECT_EQ(r.z(kPoolA), 6.0f);
    EXPECT_EQ(r.moby(kPoolA).scene_state, 1);
    EXPECT_GT(ticks, 30);
    // Lowered: the word cleared; mode 1 leaves the level byte alone.
    r.moby(kPoolA).scene_state |= 0x04;
    r.tick(kPoolA);
    EXPECT_EQ(int(r.moby(kPoolA).state), int(pps::kLow));
    EXPECT_EQ(r.game().console_globals[kPoolRaisedWord], 0u);
    EXPECT_TRUE(r.game().level_bytes.size() <= kPoolLoweredByte || r.game().level_bytes[kPoolLoweredByte] == 0);
    const float top = r.z(kPoolA);
    for (int k = 0; k < 40; ++k) {
        const float before = r.z(kPoolA);
        r.tick(kPoolA);
        EXPECT_EQ(r.z(kPoolMember), before) << "low: the member takes the height before the move";
    }
    EXPECT_LT(r.z(kPoolA), top - 0.5f) << "sinking (after the rise's speed is braked away)";
    // Mode 0 lowered: the level byte remembers it.
    PoolArena m0;
    m0.tick(kPoolA);
    m0.tick(kPoolA);
    ASSERT_EQ(int(m0.moby(kPoolA).state), int(pps::kHigh));
    m0.moby(kPoolA).scene_state = 0x04;
    m0.tick(kPoolA);
    ASSERT_GT(m0.game().level_bytes.size(), kPoolLoweredByte);
    EXPECT_EQ(m0.game().level_bytes[kPoolLoweredByte], 1);
}

TEST(EscapePool, TheMeshDrawsAndTheWavePhase) {
    struct Case {
        uint32_t mesh;
        std::optional<uint16_t> record;
    };
    const Case cases[] = {{0, uint16_t{234}}, {1, uint16_t{235}}, {2, uint16_t{236}}, {3, std::nullopt}, {700, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh);
        PoolArena r;
        pvar_write_u32(r.ctx.table, kPoolA, ppv::kMesh, c.mesh);
        r.tick(kPoolA);
        const auto& calls = r.game().deferred.calls;
        ASSERT_EQ(calls.size(), c.record ? 1u : 0u);
        if (c.record) {
            EXPECT_EQ(calls[0].kind, deferred_kind::kBatches);
            EXPECT_EQ(calls[0].byte, 0);
            EXPECT_EQ(calls[0].value, *c.record);
            EXPECT_EQ(calls[0].argument, kPoolA);
            EXPECT_EQ(calls[0].reserved, 0u);
        }
        const bool waves = r.game().console_globals.contains(kPoolWaveWord);
        EXPECT_EQ(waves, c.mesh == 1) << "only mesh 1 moves the waves";
    }
    // The phase: a twelve-hundredth a tick, wrapped past 1.
    PoolArena r;
    pvar_write_u32(r.ctx.table, kPoolA, ppv::kMesh, 1);
    r.game().console_globals[kPoolWaveWord] = test::f32(0.9995f).bits;
    r.tick(kPoolA);
    EXPECT_NEAR(Ps2Float{r.game().console_globals[kPoolWaveWord]}.to_host(), 0.9995f + 0.00083333341f - 1.0f, 1e-6f);
    r.tick(kPoolA);
    EXPECT_NEAR(Ps2Float{r.game().console_globals[kPoolWaveWord]}.to_host(), 0.9995f + 2 * 0.00083333341f - 1.0f, 1e-6f);
    // A full queue drops the draw.
    r.game().deferred.calls.assign(64, DeferredCall{});
    r.tick(kPoolA);
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
}

// ---- A run ---------------------------------------------------------------------

// Two pools, mesh 1 and mesh 0, the first raised and lowered by the gadget
// every 150 ticks, the second lowered at 200 and raised at 420.
struct PoolRun : PoolArena {
    PoolRun() {
        pvar_write_u32(ctx.table, kPoolA, ppv::kMesh, 1);
        pvar_write_u32(ctx.table, kPoolB, ppv::kMesh, 0);
        pvar_write_u32(ctx.table, kPoolB, ppv::kStartMode, 1);
        ctx.hero.hydro_full = 1;
    }
    void step(uint64_t t) {
        ctx.frame = t;
        game().deferred.calls.clear();
        if (t % 150 == 75) moby(kPoolA).scene_state |= (t / 150) % 2 == 0 ? 0x04 : 0x08;
        if (t == 200) moby(kPoolB).scene_state |= 0x04;
        if (t == 420) moby(kPoolB).scene_state |= 0x08;
        for (uint64_t p : {kPoolA, kPoolB}) pool_level_update(ctx, p);
    }
};

void pool_digest(Digest& d, const std::unique_ptr<PoolRun>& f) {
    for (uint64_t r : {kPoolA, kPoolB, kPoolMember})
        d.add(f->ctx.table[r].position, f->ctx.table[r].pvars, f->ctx.table[r].state, f->ctx.table[r].scene_state);
    for (const auto& [address, word] : f->game().console_globals) d.add(address, word);
    d.add(uint64_t{f->game().deferred.calls.size()}, f->game().level_bytes);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kPoolGoldens[] = {
    {"EscapePools", 600, 0x8efd7e13d98621bb,
     {0x7b2c7c4203047da5, 0x063927e10ceafe03, 0x89cd06dc2076eeae, 0x0a73abeee8808fbe, 0xc815cceac1e0a626,
      0x3213785b9fd3b0fa, 0xabe0df545fd09db8, 0x10d18dd762539dae, 0x4c6b7b41586b39d6, 0x957130f70bdc20f7,
      0x373d1fc88842924a}},
};

auto pool_build = [] { return std::make_unique<PoolRun>(); };
auto pool_tick = [](std::unique_ptr<PoolRun>& f, uint64_t t) { f->step(t); };

TEST(EscapePoolHeadless, TwoPoolsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(pool_build, pool_tick, pool_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(pool_build, pool_tick, pool_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPoolGoldens, "EscapePools", digests));
    EXPECT_GT(test::distinct_digests(digests), 590u) << "the wave phase moves every tick";
}

// ---- The mesh draw -------------------------------------------------------------

constexpr uint64_t kMeshPool = 1;
// Stands for the table's length in a case.
constexpr uint64_t kPoolMeshPastTable = 1u << 20;

// A corner of a quad: the position and texture indexes.
BubbleQuad pool_mesh_quad(std::array<uint16_t, 4> p, std::array<uint16_t, 4> t) {
    BubbleQuad q{};
    for (size_t k = 0; k < 4; ++k) q[k] = {p[k], t[k]};
    return q;
}

// Six positions on two rows and six texture pairs, each distinct, so that a
// corner names its indexes by its values.
OverlayMesh pool_mesh_grid(std::vector<BubbleQuad> quads) {
    OverlayMesh m;
    for (int k = 0; k < 6; ++k) {
        m.positions.push_back({float(k % 3), float(k / 3) + 10.0f, 0.5f * float(k) + 1.0f});
        m.uvs.push_back({0.125f * float(k), 1.0f - 0.125f * float(k)});
    }
    m.quads = std::move(quads);
    return m;
}

// Mesh 0: two good quads; mesh 1: a good one, one with a position past the
// list, one with a texture pair past it, a good one stored in another corner
// order; mesh 2: every quad bad.
std::shared_ptr<const std::vector<OverlayMesh>> pool_mesh_set() {
    auto set = std::make_shared<std::vector<OverlayMesh>>();
    set->push_back(pool_mesh_grid({pool_mesh_quad({0, 1, 3, 4}, {0, 1, 3, 4}), pool_mesh_quad({1, 2, 4, 5}, {1, 2, 4, 5})}));
    set->push_back(pool_mesh_grid({pool_mesh_quad({0, 1, 3, 4}, {5, 4, 3, 2}), pool_mesh_quad({0, 1, 6, 4}, {0, 1, 3, 4}),
                                   pool_mesh_quad({0, 1, 3, 4}, {0, 9, 3, 4}), pool_mesh_quad({5, 4, 2, 1}, {0, 0, 1, 1})}));
    set->push_back(pool_mesh_grid({pool_mesh_quad({6, 1, 3, 4}, {0, 1, 3, 4}), pool_mesh_quad({0, 1, 3, 4}, {0, 1, 3, 6}),
                                   pool_mesh_quad({65535, 0, 0, 0}, {65535, 0, 0, 0})}));
    return set;
}

// One pool (block 32, low height 4, mesh 0) at z 4 over the three meshes.
struct PoolMeshArena : test::UnitArena {
    PoolMeshArena() : UnitArena(3) {
        MobyRecord& m = moby(kMeshPool);
        m.class_id = kEscapePoolClass;
        place(kMeshPool, 100, 100, 4);
        m.pvars.assign(ppv::kBlock, 0);
        pvar_write_f32(ctx.table, kMeshPool, ppv::kLow, test::f32(4.0f));
        game().pool_meshes = pool_mesh_set();
    }
    void mesh(int32_t k) { pvar_write_u32(ctx.table, kMeshPool, ppv::kMesh, std::bit_cast<uint32_t>(k)); }
    std::optional<FxPrimBatch> draw() { return ririz_escape_mesh_hook(ctx.table, game(), kMeshPool); }
};

TEST(EscapePoolMesh, NothingForABadRowBlockMeshSetOrMeshNumber) {
    struct Case {
        const char* what;
        uint64_t row;
        size_t block;
        bool meshes;
        int32_t mesh;
        bool drawn;
    };
    const Case cases[] = {
        {"mesh 0", kMeshPool, 32, true, 0, true},
        {"mesh 2, the last", kMeshPool, 32, true, 2, true},
        {"a longer block", kMeshPool, 196, true, 1, true},
        {"the row just past the table", kPoolMeshPastTable, 32, true, 0, false},
        {"far past it", std::numeric_limits<uint64_t>::max(), 32, true, 0, false},
        {"a block of 31 bytes", kMeshPool, 31, true, 0, false},
        {"no block", kMeshPool, 0, true, 0, false},
        {"no pool meshes", kMeshPool, 32, false, 0, false},
        {"mesh -1", kMeshPool, 32, true, -1, false},
        {"the lowest i32", kMeshPool, 32, true, std::numeric_limits<int32_t>::min(), false},
        {"mesh 3, one past the list", kMeshPool, 32, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoolMeshArena r;
        r.mesh(c.mesh);
        r.moby(kMeshPool).pvars.resize(c.block, 0);
        if (!c.meshes) r.game().pool_meshes = nullptr;
        const uint64_t row = c.row == kPoolMeshPastTable ? r.ctx.table.size() : c.row;
        const auto batch = ririz_escape_mesh_hook(r.ctx.table, r.game(), row);
        ASSERT_EQ(batch.has_value(), c.drawn);
        if (batch) {
            EXPECT_EQ(batch->texture, 43u);
            EXPECT_EQ(batch->flag_a, 0);
            EXPECT_EQ(batch->flag_b, 0);
        }
    }
    // An empty mesh list has no mesh 0.
    PoolMeshArena empty;
    empty.game().pool_meshes = std::make_shared<const std::vector<OverlayMesh>>();
    EXPECT_FALSE(empty.draw());
}

// Each corner against a plain model: x, y as stored, z + (z - base), u + du,
// v as stored, one grey half-transparent colour.
TEST(EscapePoolMesh, LiftedByTheHeightAboveTheBaseAndSlidAlongU) {
    struct Case {
        const char* what;
        float z, base;
        std::optional<float> du;  // the wave phase word, none: absent
    };
    const Case cases[] = {
        {"at its base: the stored heights", 4.0f, 4.0f, 0.0f},
        {"3.25 above it, the word absent", 7.25f, 4.0f, std::nullopt},
        {"below its base", 1.5f, 4.0f, 0.375f},
        {"the lift found first, then added", 16777216.0f, 16777215.0f, 0.75f},
        {"a negative slide", 4.5f, 4.0f, -0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoolMeshArena r;
        r.moby(kMeshPool).position.z = test::f32(c.z);
        pvar_write_f32(r.ctx.table, kMeshPool, ppv::kLow, test::f32(c.base));
        if (c.du) r.game().console_globals[kPoolWaveWord] = std::bit_cast<uint32_t>(*c.du);
        const auto batch = r.draw();
        ASSERT_TRUE(batch);
        const OverlayMesh& mesh = (*r.game().pool_meshes)[0];
        ASSERT_EQ(batch->prims.size(), mesh.quads.size());
        const float dz = c.z - c.base, du = c.du.value_or(0.0f);
        for (size_t q = 0; q < mesh.quads.size(); ++q)
            for (size_t k = 0; k < 4; ++k) {
                const OverlayPoint3& p = mesh.positions[mesh.quads[q][k].position];
                const auto& t = mesh.uvs[mesh.quads[q][k].texture];
                const FxPrim& got = batch->prims[q];
                EXPECT_EQ(got.corners[k], (std::array<float, 3>{p[0], p[1], p[2] + dz})) << q << " " << k;
                EXPECT_EQ(got.uv[k], (std::array<float, 2>{t[0] + du, t[1]})) << q << " " << k;
                EXPECT_EQ(got.colours[k], 0x40505050u) << "R, G, B 80, A 64";
            }
    }
    // The word's bits are the slide: the bits of 2.0 slide by 2.0, not by 0x40000000.
    PoolMeshArena r;
    r.game().console_globals[kPoolWaveWord] = 0x40000000u;
    EXPECT_EQ(r.draw()->prims[0].uv[0][0], 2.0f);
    // At its base the heights are the stored ones exactly.
    EXPECT_EQ(r.draw()->prims[1].corners[3][2], 3.5f);
}

TEST(EscapePoolMesh, QuadsKeepTheirStoredOrderAndBadOnesAreLeftOut) {
    PoolMeshArena r;
    r.mesh(1);
    const auto batch = r.draw();
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->prims.size(), 2u) << "the second and third quads have an index past a list";
    // The first: positions 0, 1, 3, 4 with texture pairs 5, 4, 3, 2.
    EXPECT_EQ(batch->prims[0].corners[0], (std::array<float, 3>{0.0f, 10.0f, 1.0f}));
    EXPECT_EQ(batch->prims[0].corners[2], (std::array<float, 3>{0.0f, 11.0f, 2.5f}));
    EXPECT_EQ(batch->prims[0].uv[0], (std::array<float, 2>{0.625f, 0.375f}));
    EXPECT_EQ(batch->prims[0].uv[3], (std::array<float, 2>{0.25f, 0.75f}));
    // The last, stored as 5, 4, 2, 1: vertices 0..3 in that order.
    const std::array<std::array<float, 3>, 4> stored{{{2.0f, 11.0f, 3.5f}, {1.0f, 11.0f, 3.0f}, {2.0f, 10.0f, 2.0f},
                                                      {1.0f, 10.0f, 1.5f}}};
    EXPECT_EQ(batch->prims[1].corners, stored);
    EXPECT_EQ(batch->prims[1].uv[2], (std::array<float, 2>{0.125f, 0.875f}));
    // Every quad bad: a batch with no quads.
    r.mesh(2);
    const auto none = r.draw();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->prims.empty());
    EXPECT_EQ(none->texture, 43u);
    // One quad on its own: an index of a corner past either list drops it.
    const OverlayMesh& grid = (*r.game().pool_meshes)[1];
    const UnitMesh corners = overlay_unit_mesh(grid);
    EXPECT_TRUE(ririz_escape_mesh_quad(grid.quads[0], corners, 0.0f, 0.0f));
    EXPECT_FALSE(ririz_escape_mesh_quad(grid.quads[1], corners, 0.0f, 0.0f));
    EXPECT_FALSE(ririz_escape_mesh_quad(grid.quads[2], corners, 0.0f, 0.0f));
    EXPECT_TRUE(ririz_escape_mesh_items(OverlayMesh{}, 1.0f, 1.0f).empty());
}

// The three records draw the moby's own mesh, through the level's hooks.
TEST(EscapePoolMesh, TheThreeRecordsDrawTheMobysMeshAlike) {
    for (const int32_t k : {0, 1, 2}) {
        SCOPED_TRACE(k);
        PoolMeshArena r;
        r.mesh(k);
        r.moby(kMeshPool).position.z = test::f32(5.0f);
        r.game().console_globals[kPoolWaveWord] = std::bit_cast<uint32_t>(0.25f);
        const auto own = r.draw();
        ASSERT_TRUE(own);
        LevelUnitHooks hooks;
        for (const uint16_t record : {uint16_t{234}, uint16_t{235}, uint16_t{236}}) {
            const auto got = unit_fx_hooks_b2_with(hooks, r.ctx.table, r.game(), record, kMeshPool);
            ASSERT_TRUE(got) << record;
            EXPECT_EQ(*got, *own) << record;
        }
        EXPECT_EQ(own->prims.size(), (std::array<size_t, 3>{2, 2, 0})[size_t(k)]);
    }
}

// ---- A run of the draws --------------------------------------------------------

// The two pools of the run above over the three meshes, each tick's queued
// draws answered by the level's hooks: pool A lifts mesh 1 and slides it by
// the wave phase it drives, pool B draws mesh 0 and switches to mesh 2 (all
// bad) from tick 300.
struct PoolDrawRun : PoolRun {
    PoolDrawRun() { game().pool_meshes = pool_mesh_set(); }
    std::vector<FxPrimBatch> drawn;
    LevelUnitHooks hooks;
    void draw_step(uint64_t t) {
        if (t == 300) pvar_write_u32(ctx.table, kPoolB, ppv::kMesh, 2);
        step(t);
        drawn.clear();
        for (const DeferredCall& c : game().deferred.calls)
            if (auto b = unit_fx_hooks_b2_with(hooks, ctx.table, game(), uint16_t(c.value), c.argument))
                drawn.push_back(*b);
    }
};

void pool_draw_digest(Digest& d, const std::unique_ptr<PoolDrawRun>& f) {
    d.add(f->drawn);
    for (uint64_t r : {kPoolA, kPoolB}) d.add(f->ctx.table[r].position, f->ctx.table[r].state);
}

const test::GoldenDigests kPoolDrawGoldens[] = {
    {"EscapePoolDraws", 600, 0xf9ff66008a2d2a52,
     {0x32bb2c25857ee27c, 0x79443cf3effd252b, 0xcf9baa8771074cbb, 0x68f9eb1678852daf, 0xca4d13408980e052,
      0xa543db33cb8720af, 0x10107955d6b585d4, 0xffe04cd4f53185b8, 0x7f70db37c693a13a, 0xbbe570e05ce037aa,
      0x65eb0770552c0b03}},
};

auto pool_draw_build = [] { return std::make_unique<PoolDrawRun>(); };
auto pool_draw_tick = [](std::unique_ptr<PoolDrawRun>& f, uint64_t t) { f->draw_step(t); };

TEST(EscapePoolMeshHeadless, TheDrawListsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(pool_draw_build, pool_draw_tick, pool_draw_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(pool_draw_build, pool_draw_tick, pool_draw_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPoolDrawGoldens, "EscapePoolDraws", digests));
    EXPECT_GT(test::distinct_digests(digests), 590u) << "the slide moves every tick";
    // Tick 299 draws two meshes of two quads each, tick 300 on one of two and one empty.
    std::unique_ptr<PoolDrawRun> f = pool_draw_build();
    for (uint64_t t = 0; t < 300; ++t) f->draw_step(t);
    ASSERT_EQ(f->drawn.size(), 2u);
    EXPECT_EQ(f->drawn[0].prims.size() + f->drawn[1].prims.size(), 4u);
    f->draw_step(300);
    ASSERT_EQ(f->drawn.size(), 2u);
    EXPECT_EQ(f->drawn[0].prims.size() + f->drawn[1].prims.size(), 2u);
}

}  // namespace
}  // namespace qz::game
