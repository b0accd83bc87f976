// The 27 sea and liquid kinds run headless through the update dispatcher on
// a synthetic level 8: the hero walks about, climbs over the pools' window
// and drops through the lava; one digest a tick of the sea slots, the moby
// bytes the kinds set, the queued draw calls, the snapshot's lava mark, the
// particle counts and the seed. Two runs of 600 ticks agree tick for tick
// and give the run's golden values, and the surfaces that move by themselves
// go through many states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/water/sea/sea_update.hpp"
#include "qz-game/src/water/world/sea_records.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/sea_world.hpp"

namespace qz::game {
namespace {

struct SeaRun {
    std::vector<uint64_t> digests;
    std::array<std::vector<uint64_t>, 27> waves;  // per row, a digest a tick of its slot's moving parts
    int64_t lava_tick = -1;                       // the tick the snapshot was marked
    uint64_t draw_calls = 0;
};

// What moves the surface of a row by itself: phases, heights, wobble, the
// pools' phases and offsets (not the hero's last place, which follows him).
uint64_t wave_digest(const SeaSlot& s) {
    return Digest()
        .add(s.phases, s.phase_pair_b, s.height, s.wobble, s.pool_phases, s.pool_pair_1, s.pool_offsets, s.pool_pair_2,
             s.pool_pair_3, s.pool_pair_4, s.pool_alpha)
        .finish();
}

void add_sea_slot(Digest& d, const SeaSlot& s) {
    d.add(s.phases, s.phase_pair_b, s.height, s.last_hero_xy, s.last_hero_z, s.wobble, s.wobble_base, s.pool_phases,
          s.pool_pair_1, s.pool_offsets, s.pool_pair_2, s.pool_pair_3, s.pool_pair_4, s.pool_alpha, s.pool_pad,
          s.style, s.started);
}

SeaRun run_seas(int ticks) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    ctx.game.current_level = 8;
    ctx.hero.held_voice = 4;
    ctx.seed = 0x5EA5EA;
    SeaRun run;
    float z = 200.0f;
    for (int tick = 0; tick < ticks; ++tick) {
        // The moby run hands the engine last tick's calls and starts afresh.
        ctx.game.deferred = deferred_block_new();
        ctx.frame = static_cast<uint64_t>(tick);
        const float dz = tick < 60 ? 0.0f : -1.0f;
        z = z + dz;
        if (z < 20.0f) z = 200.0f;
        const float x = 100.0f + 40.0f * host::sin_f32(static_cast<float>(tick) * 0.05f);
        l.hero_at(ctx, x, 100.0f, z);
        ctx.hero.frame_displacement = {Ps2Float::from_host(0.0f), Ps2Float::from_host(0.0f),
                                       Ps2Float::from_host(dz), Ps2Float::from_host(0.0f)};
        for (uint64_t row = 0; row < 27; ++row)
            moby_update_dispatch(entry_code(kSeaKind, static_cast<uint32_t>(row)), ctx, test::sea_moby_slot(row));
        Digest d;
        for (const SeaSlot& s : ctx.game.water_state.sea_slots) add_sea_slot(d, s);
        for (uint64_t row = 0; row < 27; ++row) run.waves[row].push_back(wave_digest(ctx.game.water_state.sea_slots[row]));
        for (uint64_t row = 0; row < 27; ++row) {
            const MobyRecord& m = l.level.moby(test::sea_moby_slot(row));
            d.add(m.state, m.activation_distance, m.spawn_mark);
        }
        for (const auto* queue : {&ctx.game.deferred.calls, &ctx.game.deferred.third}) {
            d.add(static_cast<uint64_t>(queue->size()));
            for (const DeferredCall& c : *queue) d.add(c.kind, c.byte, c.value, c.argument);
        }
        d.add(ctx.seed);
        const bool marked = ctx.game.hero_snapshot_cache && ctx.game.hero_snapshot_cache->second.lava_contact == 1;
        d.add(marked);
        for (const auto& [type, count] : ctx.game.particle_types.counts) d.add(type, count);
        run.digests.push_back(d.finish());
        if (marked && run.lava_tick < 0) run.lava_tick = tick;
        run.draw_calls += ctx.game.deferred.calls.size() + ctx.game.deferred.third.size();
    }
    return run;
}

// The run pinned: the hash of its 600 digests and every 60th of them (see
// headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the row).
const test::GoldenDigests kSeaGoldens[] = {
    {"27 sea and liquid kinds", 600, 0xf79fc2d8c48570f6,
     {0x19a5052e157d77eb, 0x825664ac3c36bda9, 0xfde2adae79328acc, 0xfc074a00d67db808, 0x35b0b892f4ab30c8,
      0x42b48b482d764f19, 0x2db4ed2ec96a34cf, 0x2394d0a4b91369e4, 0x1e8968fd9d161581, 0x0d0cf31632b0b826,
      0x1e0fda91c7283751}},
};

// The rows whose surface moves by itself, and the different states of it
// the run must go through: about four fifths of what it gives today. The
// other rows keep their set-up (a grid in another mode) or keep nothing
// (strips, reflections) and only draw.
struct MovingRow {
    uint64_t row;
    size_t min_states;
};
constexpr MovingRow kMovingRows[] = {
    {1, 290},   // a liquid grid in wave mode: its height
    {6, 480},   // the ocean: phases as the hero walks, its wobble
    {7, 480},   // the Rerer liquid's phases
    {11, 480},  // the env overlay's phases
    {12, 95},   // pool overlays: only while the hero is near the pool
    {13, 95},
    {19, 480},
    {20, 480},
};

TEST(SeaHeadless, TwoRunsOfAllKindsAgreeTickForTick) {
    const SeaRun a = run_seas(600);
    const SeaRun b = run_seas(600);
    ASSERT_EQ(a.digests.size(), 600u);
    EXPECT_TRUE(test::same_digests(a.digests, b.digests));
    // The hero drops from 200 from tick 60 on, a unit a tick: he is at 44
    // (under the lava surface at 44 for the first time at 43) on tick 216.
    EXPECT_EQ(a.lava_tick, 216);
    EXPECT_EQ(a.lava_tick, b.lava_tick);
    // Every kind draws on every tick but its first (row 4 on all of them),
    // less the ocean's and the pools' ticks out of reach: far more than none.
    EXPECT_GT(a.draw_calls, 20u * 599u);
    EXPECT_LE(a.draw_calls, 27u * 600u);
    // The digests change from tick to tick (the phases move).
    EXPECT_NE(a.digests[100], a.digests[101]);
    for (const MovingRow& m : kMovingRows)
        EXPECT_GE(test::distinct_digests(a.waves.at(m.row)), m.min_states) << sea_kinds().at(m.row).name;
    EXPECT_TRUE(test::matches_golden(kSeaGoldens, "27 sea and liquid kinds", a.digests));
}

TEST(SeaKinds, ThePoolOverlaysColoursValuesAndHeightWindow) {
    // The two colour sets of the pool overlays, the height window 170..180
    // of the level-11 pools, and the counts of the three strip sets.
    struct Case {
        std::string_view name;
        std::array<std::array<float, 4>, 3> colours;
        std::array<uint16_t, 4> values;
        uint32_t window;
        float lower, upper;
        std::array<uint64_t, 3> counts;  // of the three strip sets
    };
    const std::array<std::array<float, 4>, 3> first{{{0.7f, 1.0f, 0.9f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.7f},
                                                     {0.5f, 0.5f, 0.5f, 1.0f}}};
    const std::array<std::array<float, 4>, 3> second{{{0.5f, 0.5f, 0.65f, 0.5f}, {0.25f, 0.25f, 0.25f, 1.0f},
                                                      {0.5f, 0.5f, 0.5f, 1.0f}}};
    const Case cases[] = {
        {"1903 pool overlay", first, {44, 41, 42, 43}, 1, 170.0f, 180.0f, {4, 8, 11}},
        {"1919 pool overlay", first, {44, 41, 42, 43}, 1, 170.0f, 180.0f, {17, 9, 5}},
        {"600 Zurorad pool overlay", second, {58, 59, 60, 61}, 0, 0.0f, 0.0f, {13, 11, 8}},
        {"1649 Zurorad pool overlay", second, {58, 59, 60, 61}, 0, 0.0f, 0.0f, {8, 6, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SeaPoolDescriptor* pool = nullptr;
        for (const SeaKind& k : sea_kinds())
            if (k.name == c.name) pool = std::get_if<SeaPoolDescriptor>(&k.payload);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->colours, c.colours);
        EXPECT_EQ(pool->values, c.values);
        EXPECT_EQ(pool->height_window, c.window);
        EXPECT_EQ(pool->lower, c.lower);
        EXPECT_EQ(pool->upper, c.upper);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pool->sets[i].count, c.counts[i]) << i;
    }
}
// The reflection and glass rows, as the moved build of the water program
// gives them and as they run: each row's strips found through its routine's
// code (every word of the strip tables reads 16, and a low section of zeros
// holds the points they name), drawn in one shaded layer; on its first tick
// a row that starts its moby at once marks it, on the next it draws.
struct GlassRow {
    uint64_t row;
    size_t strips;
    bool bounds;
    bool starts;
};
constexpr GlassRow kGlassRows[] = {
    {14, 3, true, false}, {15, 1, true, true},  {16, 2, true, true},  {17, 3, false, false},
    {18, 3, true, true},  {21, 2, false, false}, {22, 1, false, false}, {23, 2, false, false},
    {24, 1, false, false}, {25, 2, false, false}, {26, 1, false, false},
};

TEST(SeaKinds, TheReflectionAndGlassRowsDrawTheirStrips) {
    const formats::testing::BuiltProgram* ref =
        formats::testing::overlay_program("water_reference", formats::testing::water_reference_layout());
    const formats::testing::OverlayProgramLayout layout = formats::testing::water_moved_layout();
    const formats::testing::BuiltProgram* moved = formats::testing::overlay_program("water_moved", layout);
    ASSERT_TRUE(ref && moved);
    auto parsed = formats::parse_overlay_image(moved->program.overlay);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    formats::EeImage image = *parsed;
    std::vector<uint8_t> bytes(image.bytes.begin(), image.bytes.end());
    const uint64_t low = bytes.size();
    bytes.resize(low + 0x1000, 0);
    const auto put = [&](uint32_t address, uint32_t value) {
        for (const formats::EeSection& sec : image.sections) {
            if (sec.base <= address && uint64_t{address} + 4 <= uint64_t{sec.base} + sec.size) {
                const uint64_t at = sec.data_offset + (address - sec.base);
                for (uint32_t k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<uint8_t>(value >> (8 * k));
                return;
            }
        }
        FAIL() << fmt::format("{:#x} is in no section", address);
    };
    for (uint32_t a = 0x161ef0; a < 0x162540; a += 4) put(formats::testing::water_address_in(layout.water, a), 16);
    image.sections.push_back({low, 0x1000, 0, 0});
    image.bytes = bytes;

    formats::CodeMatch match = formats::code_match_new(ref->loaded, moved->loaded);
    std::vector<std::string> lines;
    const std::vector<SeaRecord> records = sea_records_build(
        image, moved->loaded, [&](uint32_t) { return &match; }, [&](const std::string& l) { lines.push_back(l); });
    for (const GlassRow& g : kGlassRows) {
        SCOPED_TRACE(sea_kinds().at(g.row).name);
        const auto it = std::find_if(records.begin(), records.end(),
                                     [&](const SeaRecord& r) { return r.kind_index == g.row; });
        ASSERT_NE(it, records.end()) << fmt::format("{}", fmt::join(lines, "\n"));
        EXPECT_EQ(it->kind, 4u);
        const StripMesh& m = std::get<StripMesh>(it->payload);
        ASSERT_EQ(m.strips.size(), g.strips);
        for (const SeaStrip& strip : m.strips) {
            EXPECT_EQ(strip.has_bounds, g.bounds);
            ASSERT_EQ(strip.mesh.strips.size(), 1u);
            EXPECT_EQ(strip.mesh.strips[0].positions.size(), 16u);
        }
        // Reflections: layer parameter 2, texture 41, alpha 64; the glass of
        // level 17: 4, texture 48, alpha 32.
        const bool reflection = g.row <= 18;
        ASSERT_EQ(m.layers.size(), 1u);
        EXPECT_EQ(m.layers[0], (SeaLayer{3, Ps2Float::from_host(reflection ? 2.0f : 4.0f), ps2::kZero, 0,
                                         static_cast<uint16_t>(reflection ? 41 : 48), 0,
                                         static_cast<uint8_t>(reflection ? 64 : 32)}));
        EXPECT_EQ(m.shading, 2u);
        EXPECT_EQ(m.texture_scale, Ps2Float::from_host(512.0f));
    }
}

TEST(SeaKinds, TheReflectionAndGlassRowsStartAndDraw) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    ctx.game.current_level = 8;
    l.hero_at(ctx, 100.0f, 100.0f, 200.0f);
    for (const GlassRow& g : kGlassRows) {
        SCOPED_TRACE(sea_kinds().at(g.row).name);
        const uint64_t slot = test::sea_moby_slot(g.row);
        const MobyRecord before = l.level.moby(slot);
        ASSERT_EQ(before.state, 0);
        ASSERT_NE(before.activation_distance, 255);
        ASSERT_NE(before.spawn_mark, 255);
        ctx.game.deferred = deferred_block_new();
        moby_update_dispatch(entry_code(kSeaKind, static_cast<uint32_t>(g.row)), ctx, slot);
        const MobyRecord& m = l.level.moby(slot);
        EXPECT_EQ(ctx.game.water_state.sea_slots.at(g.row).started, 1);
        EXPECT_EQ(m.activation_distance, g.starts ? 255 : before.activation_distance);
        EXPECT_EQ(m.spawn_mark, g.starts ? 255 : before.spawn_mark);
        EXPECT_EQ(m.state, 1);
        EXPECT_TRUE(ctx.game.deferred.calls.empty());
        moby_update_dispatch(entry_code(kSeaKind, static_cast<uint32_t>(g.row)), ctx, slot);
        EXPECT_EQ(ctx.game.deferred.calls.size(), 1u);
    }
}

}  // namespace
}  // namespace qz::game
