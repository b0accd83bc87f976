// The level-18 pool: its set-up count, the start height from the hydro
// gadget and the lowered byte, the rise and the sink with the group kept in
// step, the mesh draws and the wave phase, and a run pinned tick by tick.
#include "qz-game/src/moby_update/classes/units/zideva2/escape_pool.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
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
    r.tick(kPoolA);
    r.tick(kPoolB);
    EXPECT_EQ(r.moby(kPoolA).spawn_mark, 0);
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

}  // namespace
}  // namespace qz::game
