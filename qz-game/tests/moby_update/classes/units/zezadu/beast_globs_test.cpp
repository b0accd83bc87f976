// The swamp beast's glob and shock ring: the glob's arc under gravity, its
// growth and sparks, what it passes through and what stops it (a burst or
// only the impact's sound), the world box; the ring's growth, its fades, its
// hits on what stands in its band, its draw call; and a headless run of both
// through the units' registry rows.
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
constexpr uint64_t kGlobRow = 1, kGlobTarget = 2, kRingRow = 3;

struct GlobRig : test::SwampArena {
    GlobRig() {
        run.install(ctx, nullptr);
        MobySpawnTemplate tpl;
        tpl.scale = ch::w(0.5f);
        level.level.classes->templates[1049] = tpl;
        hero_at(90, 90);
    }
    // A glob at the point with the velocity, passing through nothing.
    void glob(float x, float y, float z, float vx, float vy, float vz, uint8_t burst = 1) {
        MobyRecord& m = moby(kGlobRow);
        m.class_id = 1049;
        m.state = 1;
        m.pvars.assign(32, 0);
        place(kGlobRow, x, y, z);
        m.scale = ch::w(0.5f);
        m.always_active = burst;
        ch::set_pvar_vec(ctx.table, kGlobRow, 0, {vx, vy, vz, 0});
    }
    void tick_glob() { zezadu_beast_fx_update(ctx, kGlobRow); }
    float z() { return moby(kGlobRow).position.z.to_host(); }
};

TEST(SwampBeastGlob, ItRisesThirtySevenTicksThenFalls) {
    GlobRig r;
    r.glob(100, 100, 20, 0, 0, 0.1f);
    float last = r.z();
    for (int t = 1; t <= 60; ++t) {
        r.tick_glob();
        if (t <= 37) {
            EXPECT_GT(r.z(), last) << t;
        } else {
            EXPECT_LT(r.z(), last) << t;
        }
        last = r.z();
        EXPECT_FALSE(r.gone(kGlobRow)) << t;
    }
    // It spins 6 degrees a tick and grows by a fifth up to 2.8 times its class's scale.
    EXPECT_NEAR(r.moby(kGlobRow).rotation.z.to_host(), 60 * 0.104719765f, 1e-3f);
    EXPECT_FLOAT_EQ(r.moby(kGlobRow).scale.to_host(), 0.5f * 1.2f * 1.2f * 1.2f * 1.2f * 1.2f * 1.2f);
    // Sparks on every third frame (the frame counter stays 0 here).
    EXPECT_EQ(r.game().particle_types.counts[61], 60u);
}

TEST(SwampBeastGlob, WithoutATemplateItKeepsItsSize) {
    GlobRig r;
    r.level.level.classes->templates.clear();
    r.glob(100, 100, 20, 0, 0, 0.1f);
    r.tick_glob();
    EXPECT_EQ(r.moby(kGlobRow).scale.to_host(), 0.5f);
}

TEST(SwampBeastGlob, WhatStopsIt) {
    struct Case {
        const char* what;
        uint16_t target_class;  // 0: no moby in its way
        uint8_t burst;
        bool passes_target;     // the glob's own "passes through" moby
        bool flies_on;
        bool sound;             // the impact's sound event
    };
    const Case cases[] = {
        {"the beast", 1106, 1, false, true, false},
        {"another glob", 1049, 1, false, true, false},
        {"a ring's kin", 1045, 1, false, true, false},
        {"a crate", 500, 0, false, false, true},
        {"a crate, bursting", 500, 1, false, false, false},
        {"the moby it passes through", 500, 1, true, true, false},
    };
    for (const Case& c : cases) {
        GlobRig r;
        r.moby(kGlobTarget).class_id = c.target_class;
        r.stand(kGlobTarget, 101, 100, 12);
        r.glob(100, 100, 12, 0.5f, 0, 0, c.burst);
        if (c.passes_target) pvar_write_u32(r.ctx.table, kGlobRow, 16, kGlobTarget + 1);
        const size_t events = r.game().moby_events.size();
        for (int t = 0; t < 3; ++t)
            if (!r.gone(kGlobRow)) r.tick_glob();
        EXPECT_EQ(!r.gone(kGlobRow), c.flies_on) << c.what;
        EXPECT_EQ(r.game().moby_events.size() > events, c.sound) << c.what;
        // A burst hits what stands within 2 of it.
        const bool hit = damage_current_entry(r.ctx.table, r.game().damage_table, kGlobTarget).has_value();
        EXPECT_EQ(hit, !c.flies_on && c.burst != 0) << c.what;
    }
}

TEST(SwampBeastGlob, TheGroundAndTheWorldsEdgeEndIt) {
    struct Case {
        const char* what;
        float x, z, vx, vz;
        bool gone;
        bool sound;
    };
    const Case cases[] = {
        {"into the floor", 100, 8.5f, 0, -1.0f, true, true},
        {"in the air", 100, 12, 0.5f, 0, false, false},
        {"past x 1021", 1020.8f, 12, 0.5f, 0, true, false},
        {"below z 2", 1000, 2.1f, 0, -0.5f, true, false},
    };
    for (const Case& c : cases) {
        GlobRig r;
        r.glob(c.x, 100, c.z, c.vx, 0, c.vz, 0);
        r.tick_glob();
        EXPECT_EQ(r.gone(kGlobRow), c.gone) << c.what;
        EXPECT_EQ(!r.game().moby_events.empty(), c.sound) << c.what;
    }
    GlobRig r;
    r.glob(100, 100, 12, 0.5f, 0, 0);
    r.moby(kGlobRow).pvars.resize(19);
    r.tick_glob();
    EXPECT_EQ(r.moby(kGlobRow).position.x.to_host(), 100.0f);  // a short block: nothing at all
}

// ---- Ring ----------------------------------------------------------------------

TEST(SwampBeastRing, ItFadesInAndOut) {
    struct Case {
        float t;
        uint8_t opacity;
    };
    const Case cases[] = {
        {0.0f, 0},   {0.1f, 63},  {0.19f, 120}, {0.2f, 128}, {0.5f, 128}, {0.8f, 128},
        {0.9f, 63},  {1.0f, 0},   {-0.5f, 0xc3}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {-1e12f, 0}, {1e12f, 0},
    };
    // Below 0 the byte is the low byte of the negative count; a NaN and the
    // far fractions saturate to bytes of 0.
    for (const Case& c : cases) EXPECT_EQ(beast_ring_opacity(c.t), c.opacity) << c.t;
}

struct RingRig : GlobRig {
    RingRig() {
        ring();
        ctx.frame = 77;
    }
    void ring() {
        MobyRecord& m = moby(kRingRow);
        m.class_id = 1046;
        m.state = 1;
        m.pvars.assign(32, 0);
        place(kRingRow, 110, 110, 8);
        MobyArray& t = ctx.table;
        ch::set_pvar_f32(t, kRingRow, 0, 1.0f);   // start radius
        ch::set_pvar_f32(t, kRingRow, 4, 11.0f);  // end radius
        ch::set_pvar_f32(t, kRingRow, 8, 1.0f);
        ch::set_pvar_f32(t, kRingRow, 12, 0.5f);
        ch::set_pvar_f32(t, kRingRow, 16, 2.0f);  // the band's height
        ch::set_pvar_f32(t, kRingRow, 28, 3.5f);  // the damage
    }
    void tick_ring() { zezadu_beast_fx_ring_update(ctx, kRingRow); }
};

TEST(SwampBeastRing, ItGrowsQueuesItsDrawAndEnds) {
    RingRig r;
    const std::optional<uint16_t> draw = unit_record_at(7, beast_fx_hook::kRing);
    ASSERT_TRUE(draw.has_value());
    for (int t = 1; t <= 20; ++t) {
        r.game().deferred.calls.clear();
        r.tick_ring();
        const float radius = 1.0f + 0.5f * static_cast<float>(t);
        if (t == 20) {
            EXPECT_TRUE(r.gone(kRingRow));
            EXPECT_TRUE(r.game().deferred.calls.empty());
            break;
        }
        EXPECT_FALSE(r.gone(kRingRow)) << t;
        EXPECT_FLOAT_EQ(ch::pvar_f32(r.ctx.table, kRingRow, 8), radius) << t;
        EXPECT_FLOAT_EQ(r.moby(kRingRow).scale.to_host(), radius) << t;
        EXPECT_EQ(r.moby(kRingRow).alpha, beast_ring_opacity((radius - 1.0f) / 10.0f)) << t;
        ASSERT_EQ(r.game().deferred.calls.size(), 1u);
        EXPECT_EQ(r.game().deferred.calls[0],
                  deferred_call_of(uint32_t{*draw} << 16 | deferred_kind::kBatches, kRingRow));
    }
    EXPECT_EQ(r.game().beast_effects.frame_copy, 77u);
    // A full queue keeps its 64 calls.
    RingRig full;
    for (int i = 0; i < 64; ++i) deferred_push(full.game().deferred, deferred_call_of(1, 0));
    full.tick_ring();
    EXPECT_EQ(full.game().deferred.calls.size(), 64u);
    // A short block: nothing.
    RingRig short_block;
    short_block.moby(kRingRow).pvars.resize(31);
    short_block.tick_ring();
    EXPECT_EQ(short_block.moby(kRingRow).alpha, 0x80);
}

TEST(SwampBeastRing, WhatStandsInItsBandIsHit) {
    struct Case {
        const char* what;
        float x, y, z;
        bool hit;
    };
    // After one tick the radius is 1.5 around (110, 110, 8), the band 0.6 high.
    const Case cases[] = {
        {"on the radius", 111.5f, 110, 8, true},
        {"just inside the band", 110, 111.25f, 8, true},
        {"inside the ring", 110.5f, 110, 8, false},
        {"outside the ring", 111.85f, 110, 8, false},
        {"on the radius but above the band", 111.5f, 110, 8.65f, false},
        {"on the radius, just under the band's top", 111.5f, 110, 8.55f, true},
    };
    for (const Case& c : cases) {
        RingRig r;
        r.stand(kGlobTarget, c.x, c.y, c.z);
        r.moby(kGlobTarget).activation_distance = 255;  // updated wherever the camera is
        r.tick_ring();
        const auto entry = damage_current_entry(r.ctx.table, r.game().damage_table, kGlobTarget);
        ASSERT_EQ(entry.has_value(), c.hit) << c.what;
        if (!c.hit) continue;
        const DamageRecord& d = r.game().damage_table.records[*entry];
        EXPECT_EQ(d.source, kRingRow) << c.what;
        EXPECT_EQ(d.hit_kind, 0x10001) << c.what;
        EXPECT_EQ(d.strength.to_host(), 3.5f) << c.what;
        // Pushed outward, the hit point on the ring just inside its radius.
        const float dx = c.x - 110, dy = c.y - 110, dz = c.z - 8;
        const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(d.direction.x.to_host(), dx / n, 1e-6f) << c.what;
        EXPECT_NEAR(d.direction.y.to_host(), dy / n, 1e-6f) << c.what;
        EXPECT_EQ(d.direction.z.to_host(), 1.0f) << c.what;
    }
    // The hero, when found, is hit too.
    RingRig r;
    r.hero_at(111.5f, 110);
    r.tick_ring();
    EXPECT_TRUE(damage_current_entry(r.ctx.table, r.game().damage_table, 0).has_value());
}

// ---- Headless --------------------------------------------------------------------

// Globs spat every 40 ticks over a standing moby and a ring every 90, run
// through their registry rows' routines.
struct GlobRun : RingRig {
    GlobRun() {
        moby(kGlobTarget).class_id = 500;
        stand(kGlobTarget, 108, 100, 8.4f);
        moby(kGlobTarget).activation_distance = 255;
    }
    UnitRoutine routine(const char* name) {
        const auto rows = unit_registry();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return unit_routines()[i];
        return nullptr;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        if (t % 40 == 0) glob(100, 100, 10, 0.2f + 0.01f * static_cast<float>(t % 7), 0, 0, t % 80 == 0 ? 1 : 0);
        if (t % 90 == 0) ring();
        game().deferred.calls.clear();
        if (!gone(kGlobRow)) routine("U254 1049")(ctx, kGlobRow);
        if (!gone(kRingRow)) routine("U254 1046")(ctx, kRingRow);
    }
};

const test::GoldenDigests kGlobGoldens[] = {
    {"BeastGlobs", 400, 0x6d87dada849ef2f9,
     {0x04dd5fa6bae1da85, 0x8763b0f5afe0d457, 0xd768fecf2629850a, 0xf3ed7ee2b37cdb34, 0x3c10596de95f031c,
      0x9c057450e386a0e7, 0xb4ea3bf20103bf68, 0x23229d9707d5fae2}},
};

auto glob_build = [] { return std::make_unique<GlobRun>(); };
auto glob_tick = [](std::unique_ptr<GlobRun>& f, uint64_t t) { f->tick(t); };
auto glob_digest = [](Digest& d, const std::unique_ptr<GlobRun>& f) {
    for (const uint64_t row : {kGlobRow, kGlobTarget, kRingRow}) {
        const MobyRecord& m = f->ctx.table[row];
        d.add(m.position, m.rotation, m.scale, m.alpha, m.state, m.pvars, m.damage_slot);
    }
    d.add(f->ctx.seed, f->game());
};

TEST(SwampBeastGlobsHeadless, SpatGlobsAndRingsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(glob_build, glob_tick, glob_digest, 400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(glob_build, glob_tick, glob_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kGlobGoldens, "BeastGlobs", digests));
    EXPECT_GT(test::distinct_digests(digests), 350u);
    // The rings reach the standing moby and the globs hit it or the floor.
    GlobRun run;
    size_t ring_hits = 0, globs_ended = 0;
    for (uint64_t t = 0; t < 400; ++t) {
        const uint8_t head = run.game().damage_table.head;
        const bool flying = !run.gone(kGlobRow);
        run.tick(t);
        if (run.game().damage_table.head != head &&
            run.game().damage_table.records[head].source == kRingRow)
            ++ring_hits;
        if (flying && run.gone(kGlobRow)) ++globs_ended;
    }
    EXPECT_GT(ring_hits, 0u);
    EXPECT_GE(globs_ended, 9u);
}

}  // namespace
}  // namespace qz::game
