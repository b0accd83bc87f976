// The program's effect-list sources: the moby renderer's draw record of a
// row (which instance record draws it, its placement, joint 0 of its pose),
// the world matrix made from it against a plain matrix product, the glow
// ring's colour word, and draw_fx drawing kinds 2 and 5 from them when no
// other sources are given.
#include "qz-engine/src/fx_draw/moby_fx_sources.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/tests/support/fx_list_world.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::engine::moby_fx_sources_tests {
namespace {

using formats::Ps2Float;
using test_support::fx_glass_point;

// The bits of the palette as evaluate_moby_palette writes them.
void put_palette_matrix(MobyAnim& anim, uint64_t matrix, const FxMatrix& m) {
    if (anim.palette.size() < (matrix + 1) * 64) anim.palette.resize((matrix + 1) * 64);
    for (size_t k = 0; k < 16; ++k) {
        const uint32_t bits = Ps2Float::from_host(m[k]).bits;
        std::memcpy(anim.palette.data() + 64 * matrix + 4 * k, &bits, 4);
    }
}

// A quarter turn about z with the joint 2 units up and 1 along x at scale 1
// (model units are 1/1024 of a unit at scale 1).
const FxMatrix kTurnedJoint{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1024, 0, 2048, 1};

// The renderer's state of five instance records: 0 without a drawn class,
// 1 animated with an evaluated pose (palette matrix 3), 2 animated but not
// evaluated, 3 animated with its range past the palette, 4 static. Rows:
// 3 -> 1 and 7 -> 9 (past the records) refreshed, 4 -> 0, 5 -> 2, 6 -> 3 and
// 8 -> 4 waiting for their first change.
struct DrawRecordRig {
    gameplay::InstanceRefresh refresh;
    MobyOcclusion store;
    MobyAnim anim;

    DrawRecordRig() {
        store.slots.resize(5);
        store.anim_links.assign(5, std::nullopt);
        for (size_t i = 1; i < 5; ++i) {
            MobySlot& s = store.slots[i];
            s.occupied = true;
            s.lod.position = {float(10 * i), 2.0f, 3.0f};
            s.lod.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            s.lod.scale = 1.0f;
        }
        store.anim_links[1] = 0;
        store.anim_links[2] = 1;
        store.anim_links[3] = 2;
        anim.instances.resize(3);
        anim.written = {1, 0, 1};
        anim.instances[0].first_matrix = 3;
        anim.instances[0].matrix_count = 2;
        anim.instances[1].first_matrix = 1;
        anim.instances[1].matrix_count = 1;
        anim.instances[2].first_matrix = 5;
        anim.instances[2].matrix_count = 1;
        anim_identity(5);
        put_palette_matrix(anim, 3, kTurnedJoint);
        refresh.dynamic = {{3, 1, 1, 0}, {7, 9, 0, 0}};
        refresh.tracker = {{4, 0, {}}, {5, 2, {}}, {6, 3, {}}, {8, 4, {}}};
    }
    void anim_identity(size_t matrices) {
        for (size_t m = 0; m < matrices; ++m) put_palette_matrix(anim, m, FxMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    }
    MobyDrawSource source() const { return {&refresh, &store, &anim}; }
};

TEST(MobyDrawTransform, TheRecordOfTheInstanceThatDrawsTheRow) {
    const DrawRecordRig rig;
    struct Case {
        uint64_t row;
        std::optional<uint64_t> instance;  // none: no record
        bool posed;
    };
    const Case cases[] = {
        {3, 1, true},              // refreshed, its pose evaluated
        {5, 2, false},             // tracked; its entry holds no evaluated pose
        {6, 3, false},             // its range lies past the palette
        {8, 4, false},             // static: no animation entry
        {4, std::nullopt, false},  // its record draws no class
        {7, std::nullopt, false},  // its record is past the renderer's
        {0, std::nullopt, false},  // in neither list
        {99, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const std::optional<MobyDrawRecord> r = moby_draw_transform(rig.source(), c.row);
        ASSERT_EQ(r.has_value(), c.instance.has_value());
        if (!r) continue;
        EXPECT_EQ(r->instance, *c.instance);
        EXPECT_EQ(r->position[0], float(10 * *c.instance)) << "the record's own placement";
        EXPECT_EQ(r->scale, 1.0f);
        EXPECT_EQ(r->joint0.has_value(), c.posed);
        if (c.posed) {
            EXPECT_EQ(*r->joint0, kTurnedJoint) << "palette matrix 3, the entry's first";
        }
    }
    // Without the animation table the moby is drawn unposed; without the
    // refresh lists or the render state the renderer has no record at all.
    EXPECT_FALSE(moby_draw_transform({&rig.refresh, &rig.store, nullptr}, 3)->joint0.has_value());
    EXPECT_FALSE(moby_draw_transform({nullptr, &rig.store, &rig.anim}, 3).has_value());
    EXPECT_FALSE(moby_draw_transform({&rig.refresh, nullptr, &rig.anim}, 3).has_value());
    EXPECT_FALSE(moby_draw_transform(MobyDrawSource{}, 3).has_value());
}

TEST(MobyDrawTransform, AnEntryWithNoMatricesOrPastTheTableIsUnposed) {
    DrawRecordRig rig;
    rig.anim.instances[0].matrix_count = 0;
    EXPECT_FALSE(moby_draw_transform(rig.source(), 3)->joint0.has_value()) << "no matrices";
    rig.anim.instances[0].matrix_count = 2;
    rig.anim.written.resize(0);
    EXPECT_FALSE(moby_draw_transform(rig.source(), 3)->joint0.has_value()) << "no written flag";
    rig.anim.written = {1, 0, 1};
    rig.store.anim_links[1] = 3;
    EXPECT_FALSE(moby_draw_transform(rig.source(), 3)->joint0.has_value()) << "link past the entries";
    rig.anim.written.push_back(1);
    EXPECT_FALSE(moby_draw_transform(rig.source(), 3)->joint0.has_value()) << "link past the entries, not the flags";
    rig.anim.written.pop_back();
    rig.store.anim_links.resize(1);
    EXPECT_FALSE(moby_draw_transform(rig.source(), 3)->joint0.has_value()) << "no link for the record";
    rig.store.anim_links = {std::nullopt, 0, 1, 2, std::nullopt};
    // A palette that ends one word short of the matrix.
    rig.anim.palette.resize(4 * 64 - 4);
    EXPECT_FALSE(moby_draw_transform(rig.source(), 3)->joint0.has_value()) << "palette too short";
    rig.anim.palette.resize(4 * 64);
    EXPECT_TRUE(moby_draw_transform(rig.source(), 3)->joint0.has_value()) << "exactly long enough";
}

// The plain model: the joint's matrix with its translation brought to world
// units (times scale / 1024) multiplied, as 4 x 4 matrices, by the moby's
// placement (rows 0 to 2 its rotation, row 3 its position).
FxMatrix plain_world_matrix(const MobyDrawRecord& r) {
    FxMatrix joint{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (r.joint0) joint = *r.joint0;
    for (size_t c = 0; c < 3; ++c) joint[12 + c] = joint[12 + c] * (r.scale / 1024.0f);
    FxMatrix place{};
    for (size_t row = 0; row < 3; ++row)
        for (size_t c = 0; c < 3; ++c) place[4 * row + c] = r.rotation[3 * row + c];
    for (size_t c = 0; c < 3; ++c) place[12 + c] = r.position[c];
    place[15] = 1;
    FxMatrix out{};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) {
            double sum = 0;
            for (size_t k = 0; k < 4; ++k) sum += double(joint[4 * i + k]) * double(place[4 * k + j]);
            out[4 * i + j] = float(sum);
        }
    return out;
}

TEST(MobyDrawWorldMatrix, JointZeroTurnedAndPlacedByTheMoby) {
    struct Case {
        const char* what;
        std::array<float, 3> position;
        std::array<float, 9> rotation;
        float scale;
        std::optional<FxMatrix> joint0;
    };
    const std::array<float, 9> upright{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Heading a quarter turn: x to y, y to -x.
    const std::array<float, 9> heading{0, 1, 0, -1, 0, 0, 0, 0, 1};
    // A mirrored, stretched and tilted set of rows.
    const std::array<float, 9> skewed{0.5f, 0, 0.25f, 0, -2, 0, -0.25f, 0, 0.5f};
    const FxMatrix shifted{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 512, -256, 3072, 1};
    const FxMatrix tilted{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 2048, 0, 1};
    const Case cases[] = {
        {"unposed: the moby's own rows and position", {4, 5, 6}, heading, 1, std::nullopt},
        {"identity pose", {4, 5, 6}, skewed, 2, FxMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"joint moved, moby upright", {-8, 0.5f, 2}, upright, 1, shifted},
        {"joint moved at half size", {-8, 0.5f, 2}, upright, 0.5f, shifted},
        {"joint turned and raised, moby turned", {1, 2, 3}, heading, 1, kTurnedJoint},
        {"joint turned, moby skewed at twice the size", {1, 2, 3}, skewed, 2, kTurnedJoint},
        {"joint tilted, moby turned at three times the size", {0, 0, -4}, heading, 3, tilted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MobyDrawRecord r;
        r.position = c.position;
        r.rotation = c.rotation;
        r.scale = c.scale;
        r.joint0 = c.joint0;
        EXPECT_EQ(moby_draw_world_matrix(r), plain_world_matrix(r));
    }
}

TEST(MobyGlowRingColour, TheBlueAndAlphaBytesOfTheColourWord) {
    struct Case {
        std::array<uint8_t, 4> colour;
        uint16_t want;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 0x0403},          {{64, 64, 64, 0}, 0x0040},  // as spawned: alpha 0, no ring drawn
        {{255, 255, 0, 0x80}, 0x8000},   {{0, 0, 0xFF, 0xFF}, 0xFFFF},
        {{0xAA, 0xBB, 0x12, 0x7F}, 0x7F12},
    };
    for (const Case& c : cases) {
        game::MobyRecord m;
        m.colour = c.colour;
        EXPECT_EQ(moby_glow_ring_colour(m), c.want) << fmt::format("{:#x}", c.want);
        MobyFxSources sources{MobyDrawSource{}};
        EXPECT_EQ(sources.glow_ring_colour(m), std::optional<uint16_t>(c.want));
    }
}

// ---- draw_fx with the program's sources ------------------------------------------------

ShipGlass fx_sources_glass() {
    ShipGlass g;
    g.points = {fx_glass_point(-1, 0, -1, 1), fx_glass_point(1, 0, -1, 1), fx_glass_point(-1, 0, 1, 1),
                fx_glass_point(1, 0, 1, 1)};
    g.second_points = {fx_glass_point(0, -1, 0, 0), fx_glass_point(0.5f, -1, 0, 0), fx_glass_point(0, -1, 0.5f, 0),
                       fx_glass_point(0.5f, -1, 0.5f, 0)};
    g.quads = {{0, 1, 2, 3}};
    g.word = 0x80808080u;
    return g;
}

std::array<Ps2Float, 16> fx_sources_ps2(const FxMatrix& m) {
    std::array<Ps2Float, 16> out{};
    for (size_t k = 0; k < 16; ++k) out[k] = Ps2Float::from_host(m[k]);
    return out;
}

// A ship of class 531 in row 2, drawn by instance record 1 (posed), and a
// glowing moby in row 5, with a stored matrix for the ship far from the
// camera that the renderer's record must win over.
struct FxSourcesDrawRig : ::testing::Test {
    platform::World w;
    game::test::CallLog log;
    game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
    const FxPoint3 eye{0, -10, 0};  // the camera at render (0, 0, 10)

    FxSourcesDrawRig() {
        hooks.log = &log;
        test_support::add_fx_list_world(w, hooks, {0, 0, 10}, 8, 5, 22);
        LevelFxMeshes meshes;
        meshes.ship_glass = std::vector<std::optional<FxMeshList>>(kShipGlassClasses);
        meshes.ship_glass->at(1) = fx_sources_glass();
        w.res_mut<LevelData>().water.fx_meshes = std::move(meshes);
        gameplay::Play& p = play();
        game::MobyRecord& ship = p.game.tick.mobys.records.at(2);
        ship.class_id = 531;
        ship.position = {Ps2Float::from_host(100), Ps2Float::from_host(100), Ps2Float::from_host(0), {}};
        p.game.game.deferred.transforms[2] = fx_sources_ps2({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 100, 0, 1});
        game::MobyRecord& glow = p.game.tick.mobys.records.at(5);
        glow.colour = {9, 9, 0x30, 0x80};
        glow.position = {Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_host(3), {}};
        const FxMatrix rows{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glow.matrix = fx_sources_ps2(rows);
        p.game.game.deferred.calls = {{2, 0, 0, 0, 2}, {5, 0, 0, 0, 5}};
        p.refresh.dynamic = {{2, 1, 1, 0}};

        MobyOcclusion store;
        store.slots.resize(2);
        store.slots[1].occupied = true;
        store.slots[1].lod.position = {3, 4, 1};
        store.slots[1].lod.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        store.slots[1].lod.scale = 1;
        store.anim_links = {std::nullopt, 0};
        w.insert_resource(std::move(store));
        MobyAnim anim;
        anim.instances.resize(1);
        anim.instances[0].first_matrix = 0;
        anim.instances[0].matrix_count = 1;
        anim.written = {1};
        put_palette_matrix(anim, 0, kTurnedJoint);
        w.insert_resource(std::move(anim));
    }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    void frame() {
        draw_fx(w);
        w.apply_commands();
    }
    std::vector<platform::Vec3> drawn(size_t i) {
        const FxDraw& fx = w.res<FxDraw>();
        const auto& e = fx.list1.entries.at(i);
        if (!e) return {};
        const platform::Mesh* mesh = w.res<platform::Meshes>().get(e->mesh);
        return mesh ? mesh->positions : std::vector<platform::Vec3>{};
    }
};

TEST_F(FxSourcesDrawRig, KindTwoTakesTheRenderersRecordAndKindFiveTheMobysColour) {
    frame();
    ASSERT_EQ(w.res<FxDraw>().list1.entries.size(), 2u);
    // The record: joint 0 turned a quarter and raised (2 up, 1 along the
    // moby's x), the moby turned a quarter: the glass turned half round, the
    // joint at (3, 4 + 1, 1 + 2).
    const FxMatrix live{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 3, 5, 3, 1};
    MobyDrawRecord record = *moby_draw_transform({&play().refresh, &w.res<MobyOcclusion>(), &w.res<MobyAnim>()}, 2);
    ASSERT_EQ(moby_draw_world_matrix(record), live);
    FxReflectionState fresh;
    EXPECT_EQ(drawn(0), fx_list_mesh(fx_sources_glass(), live, eye, true, fresh).buffers.positions)
        << "the glass where the renderer draws the ship, not at the stored matrix";
    const FxMatrix rows{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<platform::Vec3> ring = fx_glow_ring(rows, {1, 2, 3}, 0x8030, eye).buffers.positions;
    ASSERT_EQ(ring.size(), 16u);
    EXPECT_EQ(drawn(1), ring) << "four glows in the moby's blue and alpha";
}

TEST_F(FxSourcesDrawRig, WithoutTheRenderersRecordTheStoredMatrixServes) {
    w.remove_resource<MobyOcclusion>();
    play().game.tick.mobys.records.at(5).colour[3] = 0;
    frame();
    FxReflectionState fresh;
    const FxMatrix stored{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 100, 0, 1};
    EXPECT_EQ(drawn(0), fx_list_mesh(fx_sources_glass(), stored, eye, false, fresh).buffers.positions);
    EXPECT_TRUE(drawn(1).empty()) << "alpha 0: the ring adds no vertices";
}

}  // namespace
}  // namespace qz::engine::moby_fx_sources_tests
