// What each liquid kind draws for one request: the dispatch by the row's
// draw kind and the entry's kind, the liquid grid with its strip groups, the
// pool, the pool overlay's layers, the grid set and the ocean (with its ring
// loop bounded when the step's double overflows).
#include "qz-engine/src/sea_render/liquid_kinds.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/tests/support/shape_records.hpp"

namespace qz::engine {
namespace {

// Mode 3's coordinates as (0, 0), for rigs of the strips alone.
struct LktZeroSphereUv final : SeaSphereUv {
    std::array<float, 2> uv(const std::array<float, 3>&, const std::array<float, 3>&, const std::array<float, 3>&,
                            float, const std::array<float, 2>&) const override {
        return {0.0f, 0.0f};
    }
};

using formats::Ps2Float;
using game::SeaRecord;

uint32_t lkt_bits(float f) { return std::bit_cast<uint32_t>(f); }

// A strip of four vertices in a row along x at height z.
formats::LiquidStrip lkt_strip(float z) {
    formats::LiquidStrip s;
    for (int i = 0; i < 4; ++i) {
        s.positions.push_back({lkt_bits(float(i)), lkt_bits(0.0f), lkt_bits(z)});
        s.colours.push_back(0x40102030u);
        s.pairs.push_back({lkt_bits(0.25f * float(i)), lkt_bits(0.5f)});
    }
    return s;
}

// A strip group of one section holding one mesh with its normals.
game::StripMesh lkt_group(std::vector<game::SeaLayer> passes, uint8_t direction = 0) {
    game::StripMesh g;
    game::SeaStrip section;
    section.mesh.strips.push_back(lkt_strip(1.0f));
    section.mesh.extra.push_back({{lkt_bits(0.0f), lkt_bits(0.0f), lkt_bits(1.0f)}});
    g.strips.push_back(section);
    g.layers = std::move(passes);
    g.byte = direction;
    g.colour = 0x00112233u;
    return g;
}

game::SeaLayer lkt_pass(uint16_t kind, uint32_t value, uint8_t alpha) {
    game::SeaLayer p;
    p.mode = 0;
    p.parameter_1 = Ps2Float::from_host(1.0f);
    p.a = kind;
    p.texture = static_cast<uint16_t>(value & 0xFFFF);
    p.b = static_cast<uint16_t>(value >> 16);
    p.fixed_alpha = alpha;
    return p;
}

constexpr FxAnimKey kLktGridKey = FxAnimKey::of(0, 1, 1);
constexpr FxAnimKey kLktPassKey = FxAnimKey::of(1, 1, 1);

SeaRecord lkt_grid_record(uint64_t row, std::vector<game::StripMesh> groups = {}) {
    game::SeaGrid g;
    g.state.half_60 = kLktGridKey.first();
    g.state.byte_62 = kLktGridKey.count();
    g.state.bytes_48[3] = kLktGridKey.ticks();
    g.state.cell_size = {Ps2Float::from_host(1.0f), Ps2Float::from_host(1.0f)};
    g.state.size = 7u | 7u << 16;
    g.state.visibility = Ps2Float::from_host(1e9f);
    g.state.block_map = {1};
    g.state.blocks.resize(1);
    g.lava = std::move(groups);
    return SeaRecord{0, std::move(g), row};
}

struct LktRig {
    SeaFxBank bank;
    SeaFxRun run;
    SeaFxImages images_state;
    platform::Images images;
    LktZeroSphereUv sphere;
    const SeaSphereUv* sphere_uv = &sphere;  // the mode-3 coordinates
    SeaBuildContext context{run, images_state, images, sphere};
    formats::SharedLevelShapes shapes;
    game::SeaSlot slot;
    std::vector<uint8_t> pvars;
    uint64_t frame = 0;
    std::array<float, 3> forward{0, 1, 0}, side{1, 0, 0};  // the camera's axes in game axes
    LktRig() {
        bank[kLktGridKey] = {FxFrame{}};
        bank[kLktPassKey] = {FxFrame{}};
        run.bank = &bank;
        auto s = std::make_shared<formats::LevelShapes>();
        s->cuboids = {game::test::cuboid_at(0, 0, 0), game::test::cuboid_at(100, 0, 0)};
        shapes = s;
        slot.style = 128;
        slot.height = 5.0f;
    }
    std::vector<SeaDrawItem> build(const SeaRecord& entry, uint64_t row, std::array<float, 3> eye = {50, 50, 50},
                                   float order = 1000.0f) {
        SeaRequest r;
        r.row = row;
        r.pvars = pvars;
        r.entry = &entry;
        r.state = &slot;
        r.shapes = &shapes;
        r.eye = eye;
        r.ocean = ocean_view(eye, forward, side);
        r.frame_fog.colour = {0.5f, 0.5f, 0.5f, 1.0f};
        r.order = order;
        r.frame = frame;
        run.done.clear();
        std::vector<SeaDrawItem> out;
        SeaBuildContext with_uv{run, images_state, images, *sphere_uv};
        build_sea_items(r, with_uv, out);
        return out;
    }
};

std::vector<float> lkt_orders(const std::vector<SeaDrawItem>& items) {
    std::vector<float> out;
    for (const auto& i : items) out.push_back(i.order);
    return out;
}

TEST(SeaKindDispatch, EachDrawKindNeedsItsEntryKind) {
    LktRig rig;
    rig.pvars.assign(48, 0xFF);  // every cuboid entry -1
    struct Case {
        const char* what;
        uint64_t row;
        SeaRecord entry;
        bool draws;
    };
    const std::vector<Case> cases = {
        {"grid row 0, grid entry", 0, lkt_grid_record(0), true},
        {"grid row 0, ocean entry", 0, SeaRecord{1, game::SeaOcean{}, 0}, false},
        {"ocean row 6, grid entry", 6, lkt_grid_record(6), false},
        {"strips row 9 (stored kind 1), strip group", 9, SeaRecord{4, lkt_group({lkt_pass(0, 5, 0x80)}), 9}, true},
        {"strips row 10 (stored kind 0), strip group", 10, SeaRecord{4, lkt_group({lkt_pass(0, 5, 0x80)}), 10}, true},
        {"env overlay row 11, strip group", 11, SeaRecord{4, lkt_group({lkt_pass(0, 5, 0x80)}), 11}, true},
        {"reflection row 14, strip group", 14, SeaRecord{4, lkt_group({lkt_pass(0, 5, 0x80)}), 14}, true},
        {"reflection row 26, grid entry", 26, lkt_grid_record(26), false},
        {"Rerer liquid row 7, grid entry", 7, lkt_grid_record(7), false},
        {"pool overlay row 12, strip group", 12, SeaRecord{4, lkt_group({lkt_pass(0, 5, 0x80)}), 12}, false},
        {"row 27 is past the table", 27, lkt_grid_record(27), false},
    };
    for (const Case& c : cases) EXPECT_EQ(!rig.build(c.entry, c.row).empty(), c.draws) << c.what;
}

// The sphere-map coordinates of uv mode 3 answer the offset they are given.
struct LktOffsetUv final : SeaSphereUv {
    std::array<float, 2> uv(const std::array<float, 3>&, const std::array<float, 3>&, const std::array<float, 3>&,
                            float, const std::array<float, 2>& offset) const override {
        return offset;
    }
};

// A rig whose mode-3 coordinates are the offset, its slot's phases all
// different, and a sphere-mapped (mode 3) pass for its strip groups.
struct LktOffsetRig : LktRig {
    const LktOffsetUv offset_uv;
    game::SeaLayer pass = lkt_pass(0, 5, 0x80);

    LktOffsetRig() {
        sphere_uv = &offset_uv;
        slot.phases = {0.125f, 0.25f, 0.375f, 0.5f};
        slot.phase_pair_b = {0.625f, 0.75f};
        pass.mode = 3;
    }
    LktOffsetRig(const LktOffsetRig&) = delete;
    LktOffsetRig& operator=(const LktOffsetRig&) = delete;
};

// The strip groups (draw kinds 6, 7 and 9) hand the slot's first phase pair
// to the sphere-mapped passes as their offset.
TEST(SeaKindDispatch, AStripGroupTakesTheFirstPhasePair) {
    LktOffsetRig rig;
    for (uint64_t row : {9u, 10u, 11u, 14u, 26u}) {
        const SeaRecord entry{4, lkt_group({rig.pass}), row};
        const auto items = rig.build(entry, row);
        ASSERT_EQ(items.size(), 1u) << row;
        ASSERT_EQ(items[0].buffers.uvs.size(), 4u) << row;
        EXPECT_EQ(items[0].buffers.uvs[1].x, 0.125f) << row;
        EXPECT_EQ(items[0].buffers.uvs[1].y, 0.25f) << row;
    }
}

TEST(SeaLiquidGrid, ExclusionCuboidsOfTheSea) {
    LktRig rig;
    rig.pvars = {1, 0, 0, 0};  // cuboid 1 around x = 100
    const SeaRecord sea = lkt_grid_record(1, {lkt_group({lkt_pass(0, 5, 0x80)})});
    EXPECT_TRUE(rig.build(sea, 1, {100, 0, 0}).empty());
    const auto drawn = rig.build(sea, 1, {50, 0, 0});
    ASSERT_EQ(drawn.size(), 2u);  // the grid and its strip group's pass
    EXPECT_TRUE(drawn[0].animated);
    EXPECT_EQ(drawn[0].fx_key, kLktGridKey);
    EXPECT_EQ(drawn[0].buffers.vertex_count(), 124u);
    // Row 0 draws from inside the same cuboid: only row 1 looks.
    EXPECT_EQ(rig.build(lkt_grid_record(0), 0, {100, 0, 0}).size(), 1u);
}

TEST(SeaLiquidGrid, AlphaAndModeFromTheSlotsStyle) {
    LktRig rig;
    struct Case {
        uint8_t style;
        int8_t mode;
        float alpha;
    };
    const Case cases[] = {{96, 0, 96.0f / 128.0f}, {97, -1, 1.0f}, {0, 0, 0.0f}, {255, -1, 1.0f}};
    for (const Case& c : cases) {
        rig.slot.style = c.style;
        const auto items = rig.build(lkt_grid_record(0), 0);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].mode, c.mode) << int(c.style);
        EXPECT_FLOAT_EQ(items[0].buffers.colours[0].w, c.alpha) << int(c.style);
        // The blocks lie at the slot's height (game z is render y).
        EXPECT_FLOAT_EQ(items[0].buffers.positions[0].y, 5.0f);
    }
}

TEST(SeaLiquidGrid, TheGridsOwnFogUnlessTheFogNotice) {
    LktRig rig;
    SeaRecord entry = lkt_grid_record(0);
    auto& g = std::get<game::SeaGrid>(entry.payload).state;
    g.floats_32 = {Ps2Float::from_host(10.0f), Ps2Float::from_host(90.0f), Ps2Float::from_host(200.0f),
                   Ps2Float::from_host(40.0f)};
    g.bytes_48 = {30, 60, 90, 1};
    LevelFog f;
    f.near = 10.0f;
    f.far = 90.0f;
    f.near_value = 200.0f;
    f.far_value = 40.0f;
    f.colour = {30, 60, 90};
    const FogUniform want = fog_uniform_from_level(f);
    const auto items = rig.build(entry, 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].fog.ramp, want.ramp);
    EXPECT_EQ(items[0].fog.colour, want.colour);
}

TEST(SeaLiquidGrid, AKeyMissingFromTheBankDrawsNothingAtAll) {
    LktRig rig;
    rig.bank.erase(kLktGridKey);
    EXPECT_TRUE(rig.build(lkt_grid_record(0, {lkt_group({lkt_pass(0, 5, 0x80)})}), 0).empty());
}

TEST(SeaLiquidGrid, StripGroupPassesKeysAlphasAndOrders) {
    LktRig rig;
    // Group 0 runs before the grid (direction set), group 1 after it.
    std::vector<game::StripMesh> groups;
    groups.push_back(lkt_group({lkt_pass(1, kLktPassKey.word, 0x10), lkt_pass(1, FxAnimKey::of(9, 1, 1).word, 0x80),
                                lkt_pass(0, 33, 0x20), lkt_pass(2, 0, 0)},
                               1));
    groups.push_back(lkt_group({lkt_pass(0, 34, 0x80)}, 0));
    const auto items = rig.build(lkt_grid_record(0, groups), 0, {50, 50, 50}, 1000.0f);
    // The grid; group 0: the animated pass, the missing key skipped (keeping its
    // position), the level texture, the grid's own; group 1: its level texture.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(lkt_orders(items), (std::vector<float>{1000.0f, 999.0f, 999.5f, 999.75f, 1002.0f}));
    EXPECT_EQ(items[1].fx_key, kLktPassKey);
    EXPECT_EQ(items[1].mode, 0);
    EXPECT_FLOAT_EQ(items[1].buffers.colours[0].w, 16.0f / 128.0f);
    EXPECT_FALSE(items[2].animated);
    EXPECT_EQ(items[2].texture, 33u);
    EXPECT_TRUE(items[2].opaque_texture);  // bit 7 clear
    EXPECT_EQ(items[3].fx_key, kLktGridKey);  // kind 2: the grid's key, alpha and mode
    EXPECT_EQ(items[3].mode, -1);
    EXPECT_EQ(items[4].texture, 34u);
    EXPECT_FALSE(items[4].opaque_texture);
    EXPECT_EQ(items[4].mode, -1);
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i].buffers.vertex_count(), 4u) << i;
        EXPECT_EQ(items[i].buffers.indices.size(), 6u) << i;
    }
    // The group's constant colour with the pass's alpha: 0x112233 -> red 0x33.
    EXPECT_FLOAT_EQ(items[2].buffers.colours[1].x, 0x33 / 128.0f);
    EXPECT_FLOAT_EQ(items[2].buffers.colours[1].w, 0x20 / 128.0f);
}

// A grid's strip groups give their sphere-mapped passes the offset (0, 0),
// whatever the slot's phases.
TEST(SeaLiquidGrid, StripGroupsOfAGridHaveNoOffset) {
    LktOffsetRig rig;
    const auto items = rig.build(lkt_grid_record(0, {lkt_group({rig.pass})}), 0);
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(items[1].buffers.uvs.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(items[1].buffers.uvs[k].x, 0.0f) << k;
        EXPECT_EQ(items[1].buffers.uvs[k].y, 0.0f) << k;
    }
}

// A scrolling pass (uv mode 1, one unit per phase) moves its v by the phase
// 1 - (frame mod 2048) / 2048: the scroll starts again every 2048 frames.
TEST(SeaLiquidGrid, StripGroupScrollRepeatsEvery2048Frames) {
    LktRig rig;
    game::SeaLayer pass = lkt_pass(0, 33, 0x20);
    pass.mode = 1;
    std::vector<game::StripMesh> groups;
    groups.push_back(lkt_group({pass}));
    const SeaRecord record = lkt_grid_record(0, groups);
    const auto v_at = [&](uint64_t frame) {
        rig.frame = frame;
        const auto items = rig.build(record, 0);
        EXPECT_EQ(items.size(), 2u) << frame;
        return items.size() < 2 ? 0.0f : items[1].buffers.uvs[1].y;
    };
    const float start = v_at(0);  // phase 1
    struct Case {
        uint64_t frame;
        float phase;
    };
    const Case cases[] = {{1, 2047.0f / 2048.0f}, {1024, 0.5f}, {2047, 1.0f / 2048.0f}, {2048, 1.0f},
                          {2049, 2047.0f / 2048.0f}, {3072, 0.5f}, {2048 * 1000 + 512, 0.75f}};
    for (const Case& c : cases) EXPECT_NEAR(v_at(c.frame) - start, c.phase - 1.0f, 1e-6f) << c.frame;
}

TEST(SeaPool, TheFirstSetOnlyFromInsideCuboidZero) {
    LktRig rig;
    rig.pvars = {0, 0, 0, 0};
    game::SeaRererLiquid pool;
    pool.set_a = {lkt_strip(0)};
    pool.set_b = {lkt_strip(1)};
    pool.byte = 77;
    rig.slot.phases = {0.1f, 0.2f, 0.3f, 0.4f};
    rig.slot.phase_pair_b = {0.5f, 0.6f};
    const SeaRecord entry{2, pool, 7};
    const auto outside = rig.build(entry, 7, {50, 0, 0}, 10.0f);
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_EQ(lkt_orders(outside), (std::vector<float>{11.0f, 12.0f}));
    const auto inside = rig.build(entry, 7, {0, 0, 0}, 10.0f);
    ASSERT_EQ(inside.size(), 3u);
    EXPECT_EQ(inside[0].texture, 44u);
    EXPECT_EQ(inside[1].texture, 47u);
    EXPECT_EQ(inside[2].texture, 48u);
    EXPECT_TRUE(inside[2].opaque_texture);
    EXPECT_EQ(inside[0].mode, -1);
    EXPECT_EQ(inside[2].mode, 1);
    // Offsets: pair B on the first set, the first phases, then the second.
    EXPECT_FLOAT_EQ(inside[0].buffers.uvs[1].x, 0.25f + 0.5f);
    EXPECT_FLOAT_EQ(inside[1].buffers.uvs[1].x, 0.25f + 0.1f);
    EXPECT_FLOAT_EQ(inside[2].buffers.uvs[1].x, 0.25f + 0.3f);
    EXPECT_FLOAT_EQ(inside[2].buffers.uvs[1].y, 0.5f + 0.4f);
    EXPECT_FLOAT_EQ(inside[1].buffers.colours[0].w, 0x40 / 128.0f);
    EXPECT_FLOAT_EQ(inside[2].buffers.colours[0].w, 77 / 128.0f);
}

TEST(SeaPoolOverlay, LayersByTheInclusionTestAndTheAlphaScale) {
    LktRig rig;
    game::SeaPoolOverlay o;
    o.sets = {std::vector<formats::LiquidStrip>{lkt_strip(0)}, std::vector<formats::LiquidStrip>{lkt_strip(1)},
              std::vector<formats::LiquidStrip>{lkt_strip(2)}};
    o.flag = true;
    o.byte = 50;
    o.half = 0x4020;  // third alpha 0x20, fourth 0x40
    struct Case {
        const char* what;
        uint64_t row;
        std::vector<uint8_t> pvars;
        std::array<float, 3> eye;
        uint8_t scale;
        std::vector<float> orders;
        std::vector<int8_t> modes;
    };
    const std::vector<uint8_t> in0 = {0, 0, 0, 0};
    const std::vector<Case> cases = {
        {"mode 1, outside, scale 0: set B only", 13, in0, {50, 0, 0}, 0, {10.0f, 10.25f}, {1, 1}},
        {"mode 1, inside, scale 0", 13, in0, {0, 0, 0}, 0, {10.0f, 10.25f, 10.5f, 10.75f}, {0, 1, 1, 1}},
        {"mode 1, inside, scale 128", 13, in0, {0, 0, 0}, 128, {10.0f, 10.25f, 10.5f, 10.75f, 11.0f, 11.25f},
         {0, 1, 2, 1, 1, 1}},
        {"mode 0: drawn from anywhere", 12, {}, {50, 0, 0}, 128, {10.0f, 10.25f, 10.5f, 10.75f, 11.0f, 11.25f},
         {0, 1, 2, 1, 1, 1}},
        {"blend bytes 0, 1", 19, {}, {50, 0, 0}, 128, {10.0f, 10.25f, 10.5f, 10.75f, 11.0f, 11.25f},
         {0, 2, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        rig.pvars = c.pvars;
        rig.slot.pool_alpha = c.scale;
        const auto items = rig.build(SeaRecord{5, o, c.row}, c.row, c.eye, 10.0f);
        EXPECT_EQ(lkt_orders(items), c.orders) << c.what;
        std::vector<int8_t> modes;
        for (const auto& i : items) modes.push_back(i.mode);
        EXPECT_EQ(modes, c.modes) << c.what;
    }
    rig.pvars = {};
    rig.slot.pool_alpha = 128;
    rig.slot.pool_phases = {0.125f, 0.25f, 0.375f, 0.5f};
    rig.slot.pool_pair_1 = {1.0f, 2.0f};
    rig.slot.pool_offsets = {3.0f, 4.0f};
    rig.slot.pool_pair_2 = {5.0f, 6.0f};
    rig.slot.pool_pair_3 = {7.0f, 8.0f};
    const auto items = rig.build(SeaRecord{5, o, 12}, 12, {50, 0, 0}, 10.0f);
    ASSERT_EQ(items.size(), 6u);
    // Each layer's texture offset: pair 1, the wobble offsets, pair 2 on set A;
    // the first and the second phase pair on set B; pair 3 on set C.
    const std::array<std::array<float, 2>, 6> offsets = {
        {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}, {0.125f, 0.25f}, {0.375f, 0.5f}, {7.0f, 8.0f}}};
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_FLOAT_EQ(items[i].buffers.uvs[1].x, 0.25f + offsets[i][0]) << i;
        EXPECT_FLOAT_EQ(items[i].buffers.uvs[1].y, 0.5f + offsets[i][1]) << i;
    }
    EXPECT_EQ(items[0].texture, 44u);
    EXPECT_TRUE(items[0].opaque_texture);
    EXPECT_FLOAT_EQ(items[0].buffers.colours[0].w, 50 / 128.0f);
    EXPECT_EQ(items[1].texture, 41u);
    EXPECT_FLOAT_EQ(items[1].buffers.colours[0].w, float((128 * 0x20) >> 8) / 128.0f);
    EXPECT_FLOAT_EQ(items[2].buffers.colours[0].w, float((128 * 0x40) >> 8) / 128.0f);
    for (size_t i : {size_t{0}, size_t{1}, size_t{2}}) EXPECT_FLOAT_EQ(items[i].buffers.positions[0].y, 0.0f) << i;  // set A
    for (size_t i : {size_t{3}, size_t{4}}) EXPECT_FLOAT_EQ(items[i].buffers.positions[0].y, 1.0f) << i;  // set B
    EXPECT_EQ(items[3].texture, 42u);
    EXPECT_EQ(items[5].texture, 43u);
    EXPECT_FLOAT_EQ(items[5].buffers.positions[0].y, 2.0f);  // set C
    // Without the payload's flag the first layer keeps its vertex alphas and
    // its texture's own.
    o.flag = false;
    const auto kept = rig.build(SeaRecord{5, o, 12}, 12, {50, 0, 0}, 10.0f);
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_FALSE(kept[0].opaque_texture);
    EXPECT_FLOAT_EQ(kept[0].buffers.colours[0].w, 0x40 / 128.0f);
}

TEST(SeaGridSet, OneItemForTheGridsTheirCuboidsPass) {
    LktRig rig;
    game::SeaVazeraLiquids set;
    const FxAnimKey key = grid_set_fx_key(set);
    rig.bank[key] = {FxFrame{}};
    const SeaRecord g = lkt_grid_record(8);
    for (uint64_t k = 0; k < 3; ++k) set.records.emplace_back(std::get<game::SeaGrid>(g.payload).state, k);
    rig.pvars = {0, 0, 0, 0, 1, 0, 0, 0};  // entry 0 cuboid 0, entry 1 cuboid 1, no entry 2
    const auto items = rig.build(SeaRecord{3, set, 8}, 8, {0, 0, 0});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].buffers.vertex_count(), 124u);  // only grid 0's cuboid holds the eye
    EXPECT_EQ(items[0].fx_key, key);
    EXPECT_EQ(items[0].mode, -1);
    // The set's fog record: near, far and near value from its three values,
    // the far value from its last word.
    LevelFog fog;
    fog.near = set.values[0].to_host();
    fog.far = set.values[1].to_host();
    fog.near_value = set.values[2].to_host();
    fog.far_value = std::bit_cast<float>(set.zero);
    const FogUniform want = fog_uniform_from_level(fog);
    EXPECT_EQ(items[0].fog.ramp, want.ramp);
    EXPECT_EQ(items[0].fog.colour, want.colour);
    // The set's uv scale is 1/6.
    float six = 6.0f;
    std::memcpy(set.tables.data.data(), &six, 4);
    set.last[1] = 96;
    const auto blended = rig.build(SeaRecord{3, set, 8}, 8, {0, 0, 0});
    ASSERT_EQ(blended.size(), 1u);
    EXPECT_EQ(blended[0].mode, 0);
    EXPECT_FLOAT_EQ(blended[0].buffers.colours[0].w, 96.0f / 128.0f);
    EXPECT_EQ(blended[0].buffers.uvs[0].x, 6.0f * 0.16666667f);
    set.last[1] = 97;
    EXPECT_EQ(rig.build(SeaRecord{3, set, 8}, 8, {0, 0, 0})[0].mode, -1);
    rig.bank.erase(key);
    EXPECT_TRUE(rig.build(SeaRecord{3, set, 8}, 8, {0, 0, 0}).empty());
}

TEST(SeaOcean, RingOffsetsEndAfterFourSteps) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ocean_ring_offsets(1.0f), (std::vector<float>{-2.0f, -1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(ocean_ring_offsets(0.5f), (std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f}));
    EXPECT_TRUE(ocean_ring_offsets(0.0f).empty());
    EXPECT_TRUE(ocean_ring_offsets(-1.0f).empty());
    EXPECT_TRUE(ocean_ring_offsets(std::nanf("")).empty());
    // 2s overflows: b starts at -infinity and stays there; four steps and out.
    const auto huge = ocean_ring_offsets(3.0e38f);
    ASSERT_EQ(huge.size(), 4u);
    EXPECT_EQ(huge[0], -inf);
    EXPECT_EQ(ocean_ring_offsets(inf), (std::vector<float>{-inf}));
}

std::vector<uint8_t> lkt_ocean_pvars(float depth, float wall_base, float wall_limit, float step, int32_t texture,
                                     float fade) {
    std::vector<uint32_t> w(12, 0);
    w[0] = 0x80000000u;
    w[1] = 0x80404040u;
    w[2] = 0x80808080u;
    w[3] = 0x80FFFFFFu;
    w[4] = 0x40000000u;
    w[5] = lkt_bits(wall_limit);
    w[6] = lkt_bits(step);
    w[7] = static_cast<uint32_t>(texture);
    w[9] = lkt_bits(wall_base);
    w[10] = lkt_bits(depth);
    w[11] = lkt_bits(fade);
    std::vector<uint8_t> out(48);
    std::memcpy(out.data(), w.data(), 48);
    return out;
}

// A camera turned off the axes: the far edge lies 500 ahead along the
// horizontal forward axis and 750 to each side along the side axis, both
// components of each (game (x, y) is render (x, -z)).
TEST(SeaOcean, TheFarEdgeFollowsATurnedCamera) {
    struct Case {
        std::array<float, 3> forward, side;
        // Game (x, y) of the near points and of the far edge's two ends.
        std::array<std::array<float, 2>, 4> points;
    };
    const Case cases[] = {
        {{-0.8f, 0.6f, 0}, {0.6f, 0.8f, 0}, {{{60.0f - 52.2f, -45.0f - 69.6f}, {60.0f + 52.2f, -45.0f + 69.6f},
                                              {-400.0f - 450.0f, 300.0f - 600.0f}, {-400.0f + 450.0f, 300.0f + 600.0f}}}},
        // The side turned the other way: its x is minus the forward's y.
        {{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {{{-45.0f + 69.6f, -60.0f - 52.2f}, {-45.0f - 69.6f, -60.0f + 52.2f},
                                              {300.0f + 600.0f, 400.0f - 450.0f}, {300.0f - 600.0f, 400.0f + 450.0f}}}},
    };
    for (const Case& c : cases) {
        LktRig rig;
        rig.forward = c.forward;
        rig.side = c.side;
        game::SeaOcean ocean;
        const SeaRecord entry{1, ocean, 6};
        rig.pvars = lkt_ocean_pvars(500.0f, 10.0f, 5.0f, 1.0f, 0, 100.0f);
        const auto items = rig.build(entry, 6, {0, 0, 20}, 100.0f);
        ASSERT_FALSE(items.empty());
        ASSERT_EQ(items[0].buffers.vertex_count(), 12u);
        const auto& p = items[0].buffers.positions;
        // The near points 75 behind the eye and 87 to each side; the far
        // edge 500 ahead and 750 to each side.
        const size_t at[] = {0, 1, 10, 11};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(p[at[i]].x, c.points[i][0], 1e-2f) << c.forward[0] << " " << at[i];
            EXPECT_NEAR(p[at[i]].z, -c.points[i][1], 1e-2f) << c.forward[0] << " " << at[i];
        }
    }
}

TEST(SeaOcean, FloorWallAndRings) {
    LktRig rig;
    game::SeaOcean ocean;
    ocean.words[4] = lkt_bits(8.0f);
    ocean.words[5] = lkt_bits(12.0f);
    rig.slot.wobble = 2.0f;
    const SeaRecord entry{1, ocean, 6};
    rig.pvars = lkt_ocean_pvars(500.0f, 10.0f, 5.0f, 1.0f, 0, 100.0f);
    // Eye at z 20: the wall stands (20 - 10 > 5), g = 1 - 18 / 100.
    const auto items = rig.build(entry, 6, {0, 0, 20}, 100.0f);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(lkt_orders(items), (std::vector<float>{100.0f, 100.25f, 100.5f, 100.75f}));
    EXPECT_EQ(items[0].buffers.vertex_count(), 12u);
    EXPECT_EQ(items[0].buffers.indices.size(), 30u);
    EXPECT_EQ(items[0].texture, 22u);
    EXPECT_EQ(items[1].buffers.vertex_count(), 4u);
    EXPECT_EQ(items[2].texture, 40u);
    EXPECT_EQ(items[3].texture, 41u);
    EXPECT_EQ(items[2].buffers.vertex_count(), 64u);  // 16 quads
    EXPECT_EQ(items[2].buffers.indices.size(), 96u);
    EXPECT_EQ(items[2].mode, 1);
    // The near floor row: the near points 75 behind, 87 to each side, at the slot's height.
    EXPECT_FLOAT_EQ(items[0].buffers.positions[0].x, -87.0f);
    EXPECT_FLOAT_EQ(items[0].buffers.positions[1].x, 87.0f);
    EXPECT_FLOAT_EQ(items[0].buffers.positions[0].z, 75.0f);  // game y -75 is render z 75
    EXPECT_FLOAT_EQ(items[0].buffers.positions[0].y, 2.0f);
    EXPECT_FLOAT_EQ(items[0].buffers.positions[1].z, 75.0f);
    // Far row: 500 ahead, 750 to each side.
    EXPECT_FLOAT_EQ(items[0].buffers.positions[10].x, -750.0f);
    EXPECT_FLOAT_EQ(items[0].buffers.positions[10].z, -500.0f);
    EXPECT_FLOAT_EQ(items[0].buffers.positions[11].x, 750.0f);
    EXPECT_FLOAT_EQ(items[0].buffers.positions[11].z, -500.0f);
    // The first ring vertex at (eye - 2s + 1, eye - 2s + 1): uv (-2 / 2 x 8 + o).
    EXPECT_FLOAT_EQ(items[2].buffers.positions[0].x, -1.0f);
    EXPECT_FLOAT_EQ(items[2].buffers.uvs[0].x, -8.0f);
    // Its second corner one step further along y: eye.y - 2s + s + 1 = 0 (render z -0).
    EXPECT_FLOAT_EQ(items[2].buffers.positions[0].z, 1.0f);
    EXPECT_FLOAT_EQ(items[2].buffers.positions[1].z, 0.0f);
    EXPECT_FLOAT_EQ(items[2].buffers.positions[2].x, 0.0f);
    EXPECT_FLOAT_EQ(items[3].buffers.uvs[0].x, -12.0f);
    // The wall: corners on the far edge from the height up to eye.z - w9, mode 0.
    EXPECT_EQ(items[1].mode, 0);
    EXPECT_EQ(items[1].texture, 22u);
    const std::array<std::array<float, 3>, 4> wall = {{{-750, 2, -500}, {-750, 10, -500}, {750, 2, -500}, {750, 10, -500}}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(items[1].buffers.positions[k].x, wall[k][0]) << k;
        EXPECT_FLOAT_EQ(items[1].buffers.positions[k].y, wall[k][1]) << k;
        EXPECT_FLOAT_EQ(items[1].buffers.positions[k].z, wall[k][2]) << k;
        EXPECT_EQ(items[1].buffers.uvs[k].x, 0.0f) << k;
        EXPECT_EQ(items[1].buffers.uvs[k].y, 0.0f) << k;
        // w1 (0x80404040) at the foot, w2 (0x80808080) at the top.
        EXPECT_FLOAT_EQ(items[1].buffers.colours[k].x, k % 2 == 0 ? 0.5f : 1.0f) << k;
    }
    EXPECT_EQ((std::vector<uint32_t>(items[2].buffers.indices.begin(), items[2].buffers.indices.begin() + 12)),
              (std::vector<uint32_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    // Ring colours: C = w3 x 0.82 near, D = w4 x 0.82 far, t the distance over 2s
    // (capped at 1): the first vertex at (-1, -1) is 18.06 away, so wholly D.
    EXPECT_FLOAT_EQ(items[2].buffers.colours[0].w, float(uint8_t(float(0x40) * 0.82f)) / 128.0f);
    EXPECT_FLOAT_EQ(items[2].buffers.colours[0].x, 0.0f);
    EXPECT_FLOAT_EQ(items[2].buffers.colours[0].y, 0.0f);
    EXPECT_FLOAT_EQ(items[2].buffers.colours[0].z, 0.0f);
    // An eye off the origin, x and y apart: each ring corner lies at the
    // eye's own x and y plus its offsets and 1.
    {
        const auto moved = rig.build(entry, 6, {3, -5, 20}, 100.0f);
        ASSERT_EQ(moved.size(), 4u);
        const std::array<std::array<float, 2>, 4> corners = {{{2, -6}, {2, -5}, {3, -6}, {3, -5}}};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(moved[2].buffers.positions[k].x, corners[k][0]) << k;
            EXPECT_FLOAT_EQ(moved[2].buffers.positions[k].z, -corners[k][1]) << k;
        }
    }

    // The wall's top exactly at its limit (20 - 10 = 10): no wall.
    rig.pvars = lkt_ocean_pvars(500.0f, 10.0f, 10.0f, 1.0f, 0, 100.0f);
    EXPECT_EQ(rig.build(entry, 6, {0, 0, 20}, 100.0f).size(), 3u);
    // Eye above the fade height: no rings; the wall below its limit: none.
    rig.pvars = lkt_ocean_pvars(500.0f, 10.0f, 50.0f, 1.0f, 0, 10.0f);
    EXPECT_EQ(rig.build(entry, 6, {0, 0, 20}, 100.0f).size(), 1u);
    // Texture w7 = -41: pass 0 drops (-1), pass 1 draws 0.
    rig.pvars = lkt_ocean_pvars(500.0f, 10.0f, 50.0f, 1.0f, -41, 100.0f);
    const auto one_ring = rig.build(entry, 6, {0, 0, 20}, 100.0f);
    ASSERT_EQ(one_ring.size(), 2u);
    EXPECT_EQ(one_ring[1].texture, 0u);
    EXPECT_FLOAT_EQ(one_ring[1].order, 100.25f);
    // A step whose double overflows ends.
    rig.pvars = lkt_ocean_pvars(500.0f, 10.0f, 50.0f, 3.0e38f, 0, 100.0f);
    EXPECT_EQ(rig.build(entry, 6, {0, 0, 20}, 100.0f).size(), 3u);
    // Fewer than 48 bytes: nothing.
    rig.pvars.resize(47);
    EXPECT_TRUE(rig.build(entry, 6, {0, 0, 20}, 100.0f).empty());
}

// The ocean's view of the camera: its horizontal axes made unit (a forward
// straight up has none), the near points 75 behind the eye and 87 to each
// side (the one with -87 s first), the half span 750 along the side axis.
TEST(SeaOcean, TheViewsNearPointsAndSpanFollowItsAxes) {
    struct Case {
        std::array<float, 3> forward, side;
        std::array<std::array<float, 2>, 2> near;
        std::array<float, 2> half_span;
    };
    const std::array<float, 3> eye = {10, 20, 5};
    const Case cases[] = {
        {{1, 0, 0}, {0, -1, 0}, {{{-65, 107}, {-65, -67}}}, {0, -750}},
        {{0, 2, 0}, {3, 0, 0}, {{{-77, -55}, {97, -55}}}, {750, 0}},
        {{3, 4, 9}, {0.8f, -0.6f, 0}, {{{-104.6f, 12.2f}, {34.6f, -92.2f}}}, {600, -450}},
        {{0, 0, 1}, {0.6f, 0.8f, 0}, {{{-42.2f, -49.6f}, {62.2f, 89.6f}}}, {450, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward[0] << "," << c.forward[1] << "," << c.forward[2]);
        const OceanView v = ocean_view(eye, c.forward, c.side);
        for (size_t k = 0; k < 2; ++k)
            for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(v.near[k][i], c.near[k][i], 1e-4f) << k << " " << i;
        EXPECT_NEAR(v.half_span[0], c.half_span[0], 1e-3f);
        EXPECT_NEAR(v.half_span[1], c.half_span[1], 1e-3f);
    }
}

TEST(SeaStripPass, UvModesAndShading) {
    const formats::LiquidStrip mesh = lkt_strip(3.0f);
    const std::vector<std::array<uint32_t, 3>> normals = {{lkt_bits(0.0f), lkt_bits(0.0f), lkt_bits(1.0f)}};
    LktZeroSphereUv sphere;
    game::StripMesh group;
    group.shading = 1;
    struct Case {
        uint32_t mode;
        float u1, v1;  // vertex 1's coordinates
    };
    // Vertex 1: uv (0.25, 0.5); parameters 2 and 0.125; phase 0.5. Mode 3's
    // sphere map is not built: the stand-in answers (0, 0).
    const Case cases[] = {{1, 0.25f, 2.0f * 0.5f + 0.125f + 0.5f}, {0, 0.5f, 1.0f}, {6, 0.5f, 1.0f}, {3, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        game::SeaLayer pass;
        pass.mode = c.mode;
        pass.parameter_1 = Ps2Float::from_host(2.0f);
        pass.parameter_2 = Ps2Float::from_host(0.125f);
        MeshBuffers b;
        sea_strip_pass(b, mesh, normals, pass, 0.5f, {0, 0, 10}, {0.7f, 0.9f}, group, 0x55, sphere);
        ASSERT_EQ(b.vertex_count(), 4u);
        EXPECT_FLOAT_EQ(b.uvs[1].x, c.u1) << c.mode;
        EXPECT_FLOAT_EQ(b.uvs[1].y, c.v1) << c.mode;
        // The ramp: 0x80787070 + 9 x 0x020200 for vertex 1 -> red 0x70, green 0x70 + 18.
        EXPECT_FLOAT_EQ(b.colours[1].x, float(0x70) / 128.0f);
        EXPECT_FLOAT_EQ(b.colours[1].y, float(0x70 + 18) / 128.0f);
        EXPECT_FLOAT_EQ(b.colours[1].w, float(0x55) / 128.0f);
    }
    // Mode 2: the reflection. Vertex 0 at the origin seen from (0, 0, 10), normal up.
    game::SeaLayer reflect;
    reflect.mode = 2;
    MeshBuffers b;
    sea_strip_pass(b, mesh, normals, reflect, 0.5f, {0, 0, 13}, {0, 0}, group, 0x55, sphere);
    EXPECT_FLOAT_EQ(b.uvs[0].x, 0.5f);
    EXPECT_FLOAT_EQ(b.uvs[0].y, 0.5f);
    // Shading 2: the mesh's own colours; past them 0x80808080.
    group.shading = 2;
    formats::LiquidStrip short_colours = mesh;
    short_colours.colours.resize(1);
    MeshBuffers c;
    sea_strip_pass(c, short_colours, normals, reflect, 0.5f, {0, 0, 13}, {0, 0}, group, 0x55, sphere);
    EXPECT_FLOAT_EQ(c.colours[0].x, 0x30 / 128.0f);
    EXPECT_FLOAT_EQ(c.colours[1].x, 1.0f);
    EXPECT_EQ(c.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
}

}  // namespace
}  // namespace qz::engine
