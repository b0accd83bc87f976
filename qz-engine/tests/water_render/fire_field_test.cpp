// The fire field's meshes: the quad corner operations, the frame a field is
// drawn in, and the per-frame system on a small world (a camera, the level's
// table and textures, a play state holding fire-field mobys, their cells and
// cuboids): the once-per-tick gate, the cell range, the live list and its
// slots, mirrored cells, the static quads' alphas and leaving the level.
#include "qz-engine/src/water_render/fire_field.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>

#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/water_render/water_buffers.hpp"
#include "qz-engine/src/world/sky_render.hpp"

namespace qz::engine {
namespace {

using platform::Vec2;
using platform::Vec3;
using platform::Vec4;
using platform::Visibility;

Ps2Float fff(float v) { return Ps2Float::from_host(v); }

// Twelve distinct points of each list, six quads (2 and 3 the per-cell ones,
// 5 the reverse of 2), corner alphas 1, 1, 1, 2 and point alphas that hold
// 0x40, 0x80, 0 and 1.
FireFieldTable fft_table() {
    FireFieldTable t;
    const float cx[4] = {0.5f, 0.5f, 0.5f, 0.5f}, cy[4] = {-1, 1, -1, 1}, cz[4] = {-1, -1, 1, 1};
    for (size_t k = 0; k < 4; ++k) {
        t.corners[k] = {fff(cx[k]), fff(cy[k]), fff(cz[k]), fff(9.0f)};
        t.corner_uvs[k] = {fff(float(k % 2)), fff(float(k / 2))};
    }
    for (size_t i = 0; i < 12; ++i) {
        t.points_a[i] = {fff(float(i)), fff(float(i) * 0.5f), fff(1.0f + float(i) * 0.25f), fff(7.0f)};
        t.points_b[i] = {fff(-float(i)), fff(2.0f + float(i)), fff(float(i) * 0.125f), fff(7.0f)};
        t.uvs_a[i] = {fff(0.0625f * float(i)), fff(0.5f + 0.03125f * float(i))};
        t.uvs_b[i] = {fff(0.25f + 0.0625f * float(i)), fff(0.125f * float(i))};
    }
    t.quads = {{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {1, 3, 5, 7}, {0, 2, 4, 6}, {11, 10, 9, 8}}};
    t.corner_alpha = {1, 1, 1, 2};
    t.point_alpha = {0x40, 0x80, 0, 1, 0x40, 0x40, 0x40, 0x40, 0, 0, 0, 0};
    return t;
}

// A cuboid whose axes are twice the units and whose centre is (10, 20, 30).
formats::LevelShape fft_cuboid(float x = 10.0f, float y = 20.0f, float z = 30.0f) {
    formats::LevelShape s;
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, x, y, z, 1};
    std::memcpy(s.bytes.data(), m, sizeof m);
    return s;
}

// A lit flame cell at local (0.5, -0.5, 0, 1) (world (11, 19, 30) in the
// cuboid above), sizes 2 and 3, scroll 0.25 moving by 0.125.
game::FireCell fft_cell(uint8_t flip = 0, uint8_t ember = 0) {
    game::FireCell c;
    c.jitter = {0.5f, -0.5f, 0.0f};
    c.weight = 1.0f;
    c.size_a = 2.0f;
    c.size_b = 3.0f;
    c.scroll = 0.25f;
    c.scroll_speed = 0.125f;
    c.intensity = 127;
    c.hold = 100;
    c.flip = flip;
    c.ember = ember;
    return c;
}

struct FftField {
    int16_t first = 0, flames = 1, embers = 0;
    int32_t record = 0;
    int16_t static_off = 0;
    int32_t texture = 0, static_texture = 1;  // + 40: FX textures 40 and 41
};

void fft_put(std::vector<uint8_t>& p, size_t at, uint32_t v, size_t n) {
    for (size_t k = 0; k < n; ++k) p.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

std::vector<uint8_t> fft_pvars(const FftField& f) {
    std::vector<uint8_t> p(96, 0);
    fft_put(p, 0, uint16_t(f.first), 2);
    fft_put(p, 2, uint16_t(f.flames), 2);
    fft_put(p, 4, uint32_t(f.record), 4);
    fft_put(p, 56, 0xAA102030u, 4);  // the billboard colour, its top byte unused
    fft_put(p, 64, uint16_t(f.embers), 2);
    fft_put(p, 66, uint16_t(f.static_off), 2);
    fft_put(p, 72, std::bit_cast<uint32_t>(1.5f), 4);
    fft_put(p, 76, std::bit_cast<uint32_t>(0.5f), 4);
    fft_put(p, 80, std::bit_cast<uint32_t>(4.0f), 4);
    fft_put(p, 84, uint32_t(f.texture), 4);
    fft_put(p, 88, uint32_t(f.static_texture), 4);
    p[92] = 3;     // group 1's alpha factor
    p[93] = 0x11;  // the colour of groups 1 and 2
    p[94] = 0x22;
    p[95] = 0x33;
    return p;
}

formats::RgbaPicture fft_picture() { return formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4, 200), 4, 4}; }

// The camera at console (60, 20, 30): from a field at (10, 20, 30) it lies
// along +x, so the field's frame is f = x, r = y, u = z. The level's table,
// FX textures 40 and 41, `mobys` fire-field mobys (each cell 0 alone, over
// the first of two cuboids) and 1,200 lit flame cells.
void fft_fill(platform::World& w, size_t mobys) {
    LevelData level;
    level.water.fire_field = fft_table();
    level.particles.banks.emplace();
    level.particles.banks->fx_records.resize(42);
    level.particles.banks->fx_textures.resize(42);
    level.particles.banks->fx_textures[40] = fft_picture();
    level.particles.banks->fx_textures[41] = fft_picture();
    w.insert_resource(std::move(level));
    gameplay::Play play;
    play.game.tick.mobys.records.resize(mobys);
    for (auto& m : play.game.tick.mobys.records) {
        m.position = {fff(10.0f), fff(20.0f), fff(30.0f), fff(1.0f)};
        m.pvars = fft_pvars({});
    }
    play.game.tick.frame = 1;
    auto record = std::make_shared<game::SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {fft_cuboid(), fft_cuboid(-10.0f, 0.0f, 5.0f)};
    record->shapes = shapes;
    play.game.game.shared_level_record = record;
    game::FireCellTable& cells = play.game.game.fire_cells;
    cells.cells.assign(1200, fft_cell());
    cells.fire_fade_out = 60;
    cells.fire_fade_in_rate = 0.1f;
    cells.fire_fade_out_rate = 0.05f;
    cells.fire_scroll = 0.375f;
    for (uint64_t i = 0; i < mobys; ++i) cells.fields.push_back({0, i});
    w.insert_resource(std::move(play));
    const platform::Entity camera = w.spawn();
    w.insert(camera, platform::Camera{});
    w.insert(camera, platform::Camera3d{});
    w.insert(camera, platform::Transform::from_translation({60.0f, 30.0f, -20.0f}));
}

struct FireFieldRig {
    platform::World w;
    FireFieldRig(size_t mobys = 3) {
        fft_fill(w, mobys);
        setup_fire_field(w);
    }
    gameplay::Play& play() { return *w.resource_mut<gameplay::Play>(); }
    game::FireCellTable& cells() { return play().game.game.fire_cells; }
    std::vector<uint8_t>& pvars(size_t moby) { return play().game.tick.mobys.records.at(moby).pvars; }
    void tick() { play().game.tick.frame += 1; }
    void frame() {
        update_fire_field_meshes(w);
        w.apply_commands();
    }
    FireFieldDraw& draw() { return *w.resource_mut<FireFieldDraw>(); }
    const std::optional<FireFieldGroup>& group(size_t m, size_t g) { return draw().slots.at(m).groups.at(g); }
    const platform::Mesh& mesh(size_t m, size_t g) { return *w.res<platform::Meshes>().get(group(m, g)->mesh); }
    std::optional<uint64_t> version(size_t m, size_t g) { return w.res<platform::Meshes>().version(group(m, g)->mesh); }
    Visibility visibility(size_t m, size_t g) {
        if (!group(m, g)) ADD_FAILURE() << "slot " << m << " has no group " << g;
        return group(m, g) ? *w.get<Visibility>(group(m, g)->entity) : Visibility::Inherited;
    }
    std::string name(size_t m, size_t g) { return w.get<platform::Name>(group(m, g)->entity)->value; }
    const FxPrimMaterial& material(size_t m, size_t g) {
        return *w.res<FxPrimMaterials>().get(group(m, g)->material);
    }
};

size_t fft_quads(const platform::Mesh& mesh) { return mesh.indices.size() / 6; }

// ---- the corner operations --------------------------------------------------------

TEST(FireFieldQuadOps, UvsPositionsAndColours) {
    const FireFieldTable t = fft_table();
    const FireFieldQuad q = {5, 0, 11, 3};
    const auto ua = fire_field_quad_uvs_a(q, t, 0.5f);
    const auto ub = fire_field_quad_uvs_b(q, t, -0.25f);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(ua[k][0], t.uvs_a[q[k]][1].to_host() + 0.5f) << k;
        EXPECT_EQ(ua[k][1], t.uvs_a[q[k]][0].to_host()) << k;
        EXPECT_EQ(ub[k][0], t.uvs_b[q[k]][1].to_host() - 0.25f) << k;
        EXPECT_EQ(ub[k][1], t.uvs_b[q[k]][0].to_host()) << k;
    }
    const FireFieldBasis b = {{{1, 2, 3}, {0, -1, 0.5f}, {4, 0, -2}}};
    const auto pa = fire_field_static_quad_positions(q, t, b, {100, 200, 300}, 2.0f, 3.0f);
    const auto pb = fire_field_quad_positions(q, t.points_b, b, {100, 200, 300}, 2.0f, 3.0f);
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 3; ++i) {
            const auto& a = t.points_a[q[k]];
            const auto& p = t.points_b[q[k]];
            EXPECT_EQ(pa[k][i], 100.0f * float(i == 0) + 200.0f * float(i == 1) + 300.0f * float(i == 2) +
                                    a[0].to_host() * b[0][i] + (a[1].to_host() * 2.0f) * b[1][i] +
                                    (a[2].to_host() * 3.0f) * b[2][i])
                << k << " " << i;
            EXPECT_EQ(pb[k][i], (i == 0 ? 100.0f : i == 1 ? 200.0f : 300.0f) + p[0].to_host() * b[0][i] +
                                    (p[1].to_host() * 2.0f) * b[1][i] + (p[2].to_host() * 3.0f) * b[2][i])
                << k << " " << i;
        }
}

TEST(FireFieldQuadOps, AlphaBytes) {
    FireFieldTable t;
    t.point_alpha = {200, 0, 1, 0x40, 0x80, 0xFF, 0, 0, 0, 0, 0, 0};
    struct Case {
        uint32_t point;
        uint8_t factor;
        uint32_t scaled, inverse;  // the alpha bytes of the two operations
    };
    const Case cases[] = {
        {0, 2, 144, 56},     // 400 mod 256; 256 - 200
        {1, 9, 0, 0},        // 0 stays 0 both ways
        {2, 127, 127, 255},  // 256 - 1
        {3, 1, 0x40, 0xC0},
        {4, 3, 0x80, 0x80},  // 384 mod 256
        {5, 255, 1, 1},      // 65025 mod 256
    };
    for (const Case& c : cases) {
        const FireFieldQuad q = {c.point, c.point, c.point, c.point};
        for (uint32_t w : fire_field_quad_colours(q, t, c.factor, 0xFF123456u))
            EXPECT_EQ(w, 0x123456u | c.scaled << 24) << c.point;
        for (uint32_t w : fire_field_static_quad_colours(q, t, 0xAB654321u))
            EXPECT_EQ(w, 0x654321u | c.inverse << 24) << c.point;
    }
}

TEST(FireFieldBasis, TowardsTheEyeAndMirrored) {
    struct Case {
        const char* what;
        std::array<float, 3> eye, position;
        FireFieldBasis want;
    };
    const Case cases[] = {
        {"eye along +x", {60, 20, 30}, {10, 20, 30}, {{{1, 0, 0}, {-0.0f, 1, 0}, {0, -0.0f, 1}}}},
        {"eye along -y", {0, -4, 0}, {0, 0, 0}, {{{0, -1, 0}, {1, 0, 0}, {-0.0f, 0, 1}}}},
        // Straight above: r is the zero vector and stays so, and so does u.
        // Every word compared by its bits: the zeros' signs are the products' own.
        {"eye above", {0, 0, 9}, {0, 0, 1}, {{{0, 0, 1}, {-0.0f, 0, 0}, {0, -0.0f, 0}}}},
        {"eye on the field", {3, 3, 3}, {3, 3, 3}, {{{0, 0, 0}, {-0.0f, 0, 0}, {0, -0.0f, 0}}}},
        // Level, up and to the left: the zero words' signs come from the products in their order.
        {"eye level, -x and +y", {-3, 4, 0}, {0, 0, 0}, {{{-0.6f, 0.8f, 0}, {-0.8f, -0.6f, 0}, {0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        const FireFieldBasis b = fire_field_basis(c.eye, c.position);
        for (size_t a = 0; a < 3; ++a)
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(b[a][i]), std::bit_cast<uint32_t>(c.want[a][i]))
                    << c.what << " axis " << a << " " << i << ": " << b[a][i];
    }
    const FireFieldBasis b = fire_field_basis({5, 9, 2}, {1, 1, 1});
    const float len = std::sqrt(b[0][0] * b[0][0] + b[0][1] * b[0][1] + b[0][2] * b[0][2]);
    EXPECT_NEAR(len, 1.0f, 1e-6f);
    EXPECT_EQ(b[1][2], 0.0f);  // r lies flat
    const FireFieldBasis m = fire_field_mirrored(b);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m[0][i], -b[0][i]);
        EXPECT_EQ(m[1][i], -b[1][i]);
        EXPECT_EQ(m[2][i], b[2][i]);
    }
}

// ---- the system ---------------------------------------------------------------------

TEST(FireFieldMeshes, TwoFramesWithoutATickRebuildOnce) {
    FireFieldRig rig(1);
    rig.frame();
    ASSERT_TRUE(rig.group(0, 0));
    EXPECT_EQ(rig.draw().last_tick, 1u);
    const auto made = rig.version(0, 0);
    const std::vector<Vec3> before = rig.mesh(0, 0).positions;
    rig.cells().cells[0].jitter[0] = 0.75f;  // a rebuild would move the quad
    rig.frame();
    EXPECT_EQ(rig.version(0, 0), made);
    EXPECT_EQ(rig.mesh(0, 0).positions, before);
    rig.tick();
    rig.frame();
    EXPECT_NE(rig.version(0, 0), made);
    EXPECT_NE(rig.mesh(0, 0).positions, before);
    EXPECT_EQ(rig.draw().last_tick, 2u);
    // A tick whose geometry is unchanged rewrites nothing.
    const auto again = rig.version(0, 0);
    rig.tick();
    rig.frame();
    EXPECT_EQ(rig.version(0, 0), again);
}

// Cells 5 and 6 of the table are embers; each draws quad 3 of the table
// (quad 2's point alphas are all 0).
TEST(FireFieldMeshes, TheCellRangeIsCappedAndCutToTheTable) {
    struct Case {
        int16_t first, flames, embers;
        size_t table, flame_quads, ember_quads;
    };
    const Case cases[] = {
        {1190, 10, 10, 1200, 10, 0},  // 1190..1199: the end capped at 1200
        {1190, 20, 0, 1195, 5, 0},    // cut to the cells there are
        {0, 12, 0, 1200, 10, 2},
        {-5, 8, 0, 1200, 3, 0},       // starts at 0
        {3, 2, 2, 1200, 2, 2},
        {1195, 10, 0, 1190, 0, 0},    // nothing left in the table
    };
    for (const Case& c : cases) {
        FireFieldRig rig(1);
        rig.pvars(0) = fft_pvars({c.first, c.flames, c.embers});
        rig.cells().cells.resize(c.table);
        for (size_t i = 0; i < c.table; ++i) rig.cells().cells[i].ember = i == 5 || i == 6 ? 1 : 0;
        rig.frame();
        if (c.flame_quads) EXPECT_EQ(fft_quads(rig.mesh(0, 0)), c.flame_quads) << c.first << " " << c.flames;
        else EXPECT_FALSE(rig.group(0, 0)) << c.first << " " << c.flames;
        if (c.ember_quads) EXPECT_EQ(fft_quads(rig.mesh(0, 1)), c.ember_quads) << c.first;
        else EXPECT_FALSE(rig.group(0, 1)) << c.first;
    }
}

TEST(FireFieldMeshes, ADeadEntryLeavesNoSlot) {
    FireFieldRig rig(3);
    rig.cells().fields[1].tag = 1;
    rig.frame();
    ASSERT_EQ(rig.draw().slots.size(), 2u);
    EXPECT_EQ(rig.name(0, 0), "fire field 0 group 0");
    EXPECT_EQ(rig.name(1, 0), "fire field 1 group 0");
    EXPECT_EQ(rig.name(1, 2), "fire field 1 group 2");
    // Depth biases: 2000000 + 3 m + g; group 0 adds, groups 1 and 2 blend.
    EXPECT_EQ(rig.material(1, 0).depth_bias, 2000003.0f);
    EXPECT_EQ(rig.material(1, 2).depth_bias, 2000005.0f);
    EXPECT_EQ(rig.material(0, 0).params, (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(rig.material(0, 2).params, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(rig.material(0, 0).key().opaque);
    EXPECT_FALSE(rig.material(0, 2).key().subtract);
    // The second live slot draws moby 2.
    rig.pvars(2) = fft_pvars({0, 2, 0});
    rig.tick();
    rig.frame();
    EXPECT_EQ(fft_quads(rig.mesh(1, 0)), 2u);
    EXPECT_EQ(fft_quads(rig.mesh(0, 0)), 1u);
}

TEST(FireFieldMeshes, AShrinkingListHidesItsLastSlot) {
    FireFieldRig rig(3);
    rig.frame();
    ASSERT_EQ(rig.draw().slots.size(), 3u);
    const platform::Entity kept = rig.group(2, 0)->entity;
    rig.cells().fields.pop_back();
    rig.tick();
    rig.frame();
    ASSERT_EQ(rig.draw().slots.size(), 3u);
    EXPECT_FALSE(rig.group(2, 1));  // no embers, no group 1
    for (size_t g : {size_t{0}, size_t{2}}) {
        EXPECT_EQ(rig.visibility(2, g), Visibility::Hidden) << g;
        EXPECT_EQ(rig.visibility(1, g), Visibility::Inherited) << g;
    }
    EXPECT_EQ(rig.group(2, 0)->entity, kept);
    EXPECT_TRUE(rig.w.alive(kept));
    // Back in the list, the same entities are shown again.
    rig.cells().fields.push_back({0, 2});
    rig.tick();
    rig.frame();
    EXPECT_EQ(rig.visibility(2, 0), Visibility::Inherited);
    EXPECT_EQ(rig.group(2, 0)->entity, kept);
}

TEST(FireFieldMeshes, SkippedMobysKeepTheirSlotAsItWas) {
    struct Case {
        const char* what;
        void (*spoil)(FireFieldRig&);
    };
    const Case cases[] = {
        {"short private variables", [](FireFieldRig& r) { r.pvars(1).resize(95); }},
        {"a record past the cuboids", [](FireFieldRig& r) { fft_put(r.pvars(1), 4, 2, 4); }},
        {"a negative record", [](FireFieldRig& r) { fft_put(r.pvars(1), 4, 0xFFFFFFFFu, 4); }},
        {"a moby past the table", [](FireFieldRig& r) { r.cells().fields[1].moby = 3; }},
    };
    for (const Case& c : cases) {
        FireFieldRig rig(3);
        rig.frame();
        const auto made = rig.version(1, 0), neighbour = rig.version(0, 0);
        c.spoil(rig);
        rig.cells().cells[0].jitter[0] = 0.75f;
        rig.tick();
        rig.frame();
        EXPECT_EQ(rig.version(1, 0), made) << c.what;
        EXPECT_NE(rig.version(0, 0), neighbour) << c.what;  // its neighbours do rebuild
        EXPECT_EQ(rig.visibility(1, 0), Visibility::Inherited) << c.what;
        EXPECT_EQ(rig.visibility(2, 0), Visibility::Inherited) << c.what;  // still counted as live
    }
}

// The frame f = x, r = y, u = z about the cell's point (11, 19, 30): corner
// (0.5, -1, -1) with sizes 2 and 3 lies at (11.5, 17, 27); mirrored, its f
// and r offsets turn round: (10.5, 21, 27). Render axes are (x, z, -y).
TEST(FireFieldMeshes, AMirroredCellTurnsItsQuadRound) {
    for (uint8_t flip : {uint8_t{0}, uint8_t{1}, uint8_t{7}}) {
        FireFieldRig rig(1);
        rig.cells().cells[0] = fft_cell(flip);
        rig.frame();
        const platform::Mesh& m = rig.mesh(0, 0);
        ASSERT_EQ(m.positions.size(), 4u);
        const float fx = flip ? -0.5f : 0.5f, ry = flip ? -1.0f : 1.0f;
        const float cy[4] = {-1, 1, -1, 1}, cz[4] = {-1, -1, 1, 1};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(m.positions[k], (Vec3{11.0f + fx, 30.0f + 3.0f * cz[k], -(19.0f + 2.0f * cy[k] * ry)}))
                << int(flip) << " corner " << k;
        }
        EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    }
}

// Group 0 of the stepped cell: uv (corner u - scroll, corner v) with the
// scroll one step on (0.125), colour the billboard word's low 24 bits with
// alpha corner alpha x intensity mod 256 (127 and 254).
TEST(FireFieldMeshes, BillboardUvsAndColours) {
    FireFieldRig rig(1);
    rig.frame();
    const platform::Mesh& m = rig.mesh(0, 0);
    ASSERT_EQ(m.uvs.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(m.uvs[k], (Vec2{float(k % 2) - 0.125f, float(k / 2)})) << k;
        const float a = (k == 3 ? 254.0f : 127.0f) / 128.0f;
        EXPECT_EQ(m.colours[k], (Vec4{0x30 / 128.0f, 0x20 / 128.0f, 0x10 / 128.0f, a})) << k;
    }
    // A dark cell draws no quad, and its group is hidden.
    rig.cells().cells[0].hold = 0;
    rig.cells().cells[0].fade_out = 1;
    rig.tick();
    rig.frame();
    EXPECT_EQ(rig.visibility(0, 0), Visibility::Hidden);
}

// An ember cell: quads 2 (points 8..11, whose alphas are 0: left out) and 3
// (points 1, 3, 5, 7) of points_b about the cell's point, uvs_b + the
// stepped scroll, alpha point alpha x 3 mod 256.
TEST(FireFieldMeshes, EmberQuads) {
    FireFieldRig rig(1);
    rig.cells().cells[0] = fft_cell(0, 1);
    rig.frame();
    EXPECT_FALSE(rig.group(0, 0));
    const platform::Mesh& m = rig.mesh(0, 1);
    ASSERT_EQ(m.positions.size(), 4u);
    const FireFieldTable t = fft_table();
    const uint32_t points[4] = {1, 3, 5, 7};
    for (size_t k = 0; k < 4; ++k) {
        const auto& p = t.points_b[points[k]];
        const Vec3 want{11.0f + p[0].to_host(), 30.0f + p[2].to_host() * 3.0f, -(19.0f + p[1].to_host() * 2.0f)};
        EXPECT_EQ(m.positions[k], want) << k;
        EXPECT_EQ(m.uvs[k], (Vec2{t.uvs_b[points[k]][1].to_host() + 0.125f, t.uvs_b[points[k]][0].to_host()})) << k;
        const uint32_t alpha = (uint32_t{t.point_alpha[points[k]]} * 3u) & 0xFF;
        EXPECT_EQ(m.colours[k].w, float(alpha) / 128.0f) << k;
        EXPECT_EQ(m.colours[k].x, 0x11 / 128.0f) << k;
        EXPECT_EQ(m.colours[k].y, 0x22 / 128.0f) << k;
        EXPECT_EQ(m.colours[k].z, 0x33 / 128.0f) << k;
    }
}

// Level water data whose quads name a point past the twelfth: those quads
// are passed over, in the ember group and among the static quads alike,
// and the others draw as before.
TEST(FireFieldMeshes, AQuadNamingAPointPastElevenIsNotDrawn) {
    FireFieldRig rig(1);
    rig.cells().cells[0] = fft_cell(0, 1);
    rig.draw().table.quads[3][2] = 12;           // the ember quad drawn
    rig.draw().table.quads[1][0] = 0xFFFFFFFFu;  // a static one
    rig.frame();
    EXPECT_TRUE(!rig.group(0, 1) || fft_quads(rig.mesh(0, 1)) == 0u);
    const platform::Mesh& m = rig.mesh(0, 2);
    ASSERT_EQ(fft_quads(m), 2u);
    const FireFieldTable t = fft_table();
    const uint32_t drawn[2] = {0, 4};
    for (size_t j = 0; j < 2; ++j)
        for (size_t k = 0; k < 4; ++k) {
            const auto& p = t.points_a[t.quads[drawn[j]][k]];
            EXPECT_EQ(m.positions[4 * j + k], (Vec3{10.0f + p[0].to_host(), 26.0f + p[2].to_host() * 0.5f,
                                                    -(20.0f + p[1].to_host() * 1.5f)}))
                << j << " " << k;
        }
    // Point 11 is the last one a quad may name.
    rig.draw().table.quads[3] = {11, 3, 5, 7};
    rig.tick();
    rig.frame();
    EXPECT_EQ(fft_quads(rig.mesh(0, 1)), 1u);
}

// The six static quads at the cuboid's centre lowered by 4, scales 1.5 and
// 0.5, uvs_a + the shared scroll, alpha 256 - point alpha: 0x40 gives 0xC0,
// 0x80 stays 0x80, 0 stays 0. Quad 2 (alphas all 0) and its reverse, quad
// 5, are left out.
TEST(FireFieldMeshes, StaticQuadsInvertTheirAlphas) {
    FireFieldRig rig(1);
    rig.frame();
    const platform::Mesh& m = rig.mesh(0, 2);
    ASSERT_EQ(fft_quads(m), 4u);
    const FireFieldTable t = fft_table();
    const uint32_t drawn[4] = {0, 1, 3, 4};
    for (size_t j = 0; j < 4; ++j)
        for (size_t k = 0; k < 4; ++k) {
            const uint32_t i = t.quads[drawn[j]][k];
            const auto& p = t.points_a[i];
            const size_t v = 4 * j + k;
            EXPECT_EQ(m.positions[v], (Vec3{10.0f + p[0].to_host(), 26.0f + p[2].to_host() * 0.5f,
                                            -(20.0f + p[1].to_host() * 1.5f)}))
                << j << " " << k;
            EXPECT_EQ(m.uvs[v], (Vec2{t.uvs_a[i][1].to_host() + 0.375f, t.uvs_a[i][0].to_host()})) << j << " " << k;
            const uint32_t alpha = (256u - t.point_alpha[i]) & 0xFF;
            EXPECT_EQ(m.colours[v].w, float(alpha) / 128.0f) << j << " " << k;
        }
    EXPECT_EQ(m.colours[0].w, 0xC0 / 128.0f);  // point 0: 0x40
    EXPECT_EQ(m.colours[1].w, 1.0f);           // point 1: 0x80
    EXPECT_EQ(m.colours[2].w, 0.0f);           // point 2: 0, in a quad drawn for its other corners
    // The field's colour: bytes +93, +94 and +95, red lowest.
    EXPECT_EQ(m.colours[5], (Vec4{0x11 / 128.0f, 0x22 / 128.0f, 0x33 / 128.0f, m.colours[5].w}));
    // A non-zero word at +66 turns them off.
    fft_put(rig.pvars(0), 66, 1, 2);
    rig.tick();
    rig.frame();
    EXPECT_EQ(rig.visibility(0, 2), Visibility::Hidden);
    EXPECT_EQ(rig.visibility(0, 0), Visibility::Inherited);
}

TEST(FireFieldMeshes, GroupsWithoutATextureStayHidden) {
    struct Case {
        const char* what;
        int32_t word;
        bool bank, drawn;
    };
    const Case cases[] = {
        {"texture 40", 0, true, true},
        {"texture 0", -40, true, true},
        {"a negative number", -41, true, false},
        {"past the list", 2, true, false},
        {"an empty entry", -1, true, false},
        {"no bank", 0, false, false},
        {"a word that would overflow", 0x7FFFFFFF, true, false},
    };
    for (const Case& c : cases) {
        FireFieldRig rig(1);
        FftField f;
        f.texture = c.word;
        rig.pvars(0) = fft_pvars(f);
        if (c.bank) rig.w.resource_mut<LevelData>()->particles.banks->fx_textures[0] = fft_picture();
        else rig.w.resource_mut<LevelData>()->particles.banks.reset();
        rig.frame();
        EXPECT_EQ(rig.group(0, 0).has_value(), c.drawn) << c.what;
        EXPECT_EQ(rig.draw().slots[0].shown[0], c.drawn) << c.what;
        EXPECT_EQ(rig.group(0, 2).has_value(), c.bank) << c.what;  // group 2 has its own word
    }
    // A texture word that changes puts the new image into the material.
    FireFieldRig rig(1);
    rig.frame();
    const platform::ImageHandle first = rig.material(0, 0).texture;
    FftField f;
    f.texture = 1;
    rig.pvars(0) = fft_pvars(f);
    rig.tick();
    rig.frame();
    EXPECT_FALSE(rig.material(0, 0).texture == first);
    EXPECT_TRUE(rig.material(0, 0).texture == rig.material(0, 2).texture);  // one image per texture
    EXPECT_TRUE(rig.group(0, 0)->texture == rig.material(0, 0).texture);
    // An image list that ends just before the texture grows to hold it.
    FireFieldRig short_list(1);
    short_list.draw().images.resize(40);
    short_list.frame();
    EXPECT_TRUE(short_list.group(0, 0).has_value());
    EXPECT_EQ(short_list.draw().images.size(), 42u);
}

TEST(FireFieldMeshes, LeavingTheLevelHidesEveryGroupOnce) {
    FireFieldRig rig(2);
    rig.frame();
    rig.w.remove_resource<gameplay::Play>();
    rig.frame();
    EXPECT_FALSE(rig.draw().last_tick.has_value());
    for (size_t m = 0; m < 2; ++m) {
        for (size_t g : {size_t{0}, size_t{2}}) EXPECT_EQ(rig.visibility(m, g), Visibility::Hidden) << m << " " << g;
        for (bool shown : rig.draw().slots[m].shown) EXPECT_FALSE(shown) << m;
    }
    // Once hidden, the next frames without a play state do nothing.
    *rig.w.get_mut<Visibility>(rig.group(0, 0)->entity) = Visibility::Inherited;
    rig.frame();
    EXPECT_EQ(rig.visibility(0, 0), Visibility::Inherited);
}

TEST(FireFieldMeshes, FogEveryFrameAndNothingWithoutACamera) {
    FireFieldRig rig(1);
    rig.frame();
    // No tick: the fog still reaches the materials, whichever of its words changes.
    struct FogStep {
        const char* what;
        std::array<float, 4> colour, ramp;
    };
    const FogStep steps[] = {
        {"both", {0.5f, 0.25f, 0.125f, 1.0f}, {1, 2, 3, 4}},
        {"the colour alone", {0.5f, 0.25f, 0.75f, 1.0f}, {1, 2, 3, 4}},
        {"the ramp alone", {0.5f, 0.25f, 0.75f, 1.0f}, {1, 2, 3, 8}},
    };
    for (const FogStep& step : steps) {
        GameFog fog;
        fog.uniform.colour = step.colour;
        fog.uniform.ramp = step.ramp;
        rig.w.insert_resource(fog);
        rig.frame();
        for (size_t g : {size_t{0}, size_t{2}}) {
            EXPECT_EQ(rig.material(0, g).fog.colour, step.colour) << step.what << " " << g;
            EXPECT_EQ(rig.material(0, g).fog.ramp, step.ramp) << step.what << " " << g;
        }
        EXPECT_EQ(rig.draw().fog.colour, step.colour) << step.what;
        EXPECT_EQ(rig.draw().fog.ramp, step.ramp) << step.what;
    }
    // Without a camera nothing happens, the fog included.
    FireFieldRig dark(1);
    for (platform::Entity e : dark.w.entities_with<platform::Camera>()) dark.w.despawn(e);
    dark.frame();
    EXPECT_TRUE(dark.draw().slots.empty());
    EXPECT_FALSE(dark.draw().last_tick.has_value());
    // Without the drawing state nothing happens at all.
    platform::World empty;
    update_fire_field_meshes(empty);
    EXPECT_FALSE(empty.has_resource<FxPrimMaterials>());
}

// The sky's camera is passed over: the field's frame follows the world
// camera even when the sky camera comes first.
TEST(FireFieldMeshes, TheSkyCameraIsPassedOver) {
    FireFieldRig rig(1);
    for (platform::Entity e : rig.w.entities_with<platform::Camera>()) rig.w.despawn(e);
    const platform::Entity sky = rig.w.spawn();
    rig.w.insert(sky, platform::Camera{});
    rig.w.insert(sky, platform::Camera3d{});
    rig.w.insert(sky, SkyCamera{});
    rig.w.insert(sky, platform::Transform::from_translation({10.0f, 30.0f, -70.0f}));  // along +y of the field
    const platform::Entity world_camera = rig.w.spawn();
    rig.w.insert(world_camera, platform::Camera{});
    rig.w.insert(world_camera, platform::Camera3d{});
    rig.w.insert(world_camera, platform::Transform::from_translation({60.0f, 30.0f, -20.0f}));
    ASSERT_LT(sky.index, world_camera.index);
    rig.frame();
    EXPECT_EQ(rig.mesh(0, 0).positions[0], (Vec3{11.5f, 27.0f, -17.0f}));
}

// The water plug-in makes the drawing state at the level start and redraws
// the field in its frame's update, once per game tick.
TEST(FireFieldMeshes, TheWaterPluginDrawsTheField) {
    platform::App app;
    app.add_schedule(level_schedule::LevelStartup);
    app.add_plugin<WaterPlugin>();
    platform::World& w = app.world();
    fft_fill(w, 2);
    w.run_schedule(level_schedule::LevelStartup);
    w.apply_commands();
    ASSERT_TRUE(w.has_resource<FireFieldDraw>());
    app.update();
    ASSERT_EQ(w.res<FireFieldDraw>().slots.size(), 2u);
    const auto& group = w.res<FireFieldDraw>().slots[1].groups[0];
    ASSERT_TRUE(group);
    EXPECT_EQ(w.get<platform::Name>(group->entity)->value, "fire field 1 group 0");
    const auto made = w.res<platform::Meshes>().version(group->mesh);
    w.res_mut<gameplay::Play>().game.game.fire_cells.cells[0].size_a = 5.0f;
    app.update();
    EXPECT_EQ(w.res<platform::Meshes>().version(group->mesh), made);
    w.res_mut<gameplay::Play>().game.tick.frame += 1;
    app.update();
    EXPECT_NE(w.res<platform::Meshes>().version(group->mesh), made);
}

}  // namespace
}  // namespace qz::engine
