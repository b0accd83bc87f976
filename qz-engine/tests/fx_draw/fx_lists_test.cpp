// The effect-list drawing: each kind of the two deferred-call lists turned
// into primitive groups, the per-tick skip test of draw_fx with its two
// caches, and a headless run of changing lists pinned by digest.
#include "qz-engine/src/fx_draw/fx_lists.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/tests/support/fx_list_world.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::engine::fx_lists_tests {
namespace {

using formats::Ps2Float;
using game::DeferredCall;
using test_support::fx_glass_point;
using ::testing::ElementsAre;

// ---- Fakes -----------------------------------------------------------------------

struct RecordingSources final : FxListSources {
    // One line per question asked, in the order asked. The strings hold the row, the class or the
    // level, so a test sees from them which rows a list walk turned away before it came to a
    // source.
    std::vector<std::string> calls;
    std::map<uint64_t, FxMatrix> live;
    std::optional<uint16_t> ring;
    // Answers from `live`, and with nothing for a row a test hasn't put there. Kind 2 then falls
    // back to the matrix in `deferred.transforms`.
    std::optional<FxMatrix> live_matrix(uint64_t row) override {
        calls.push_back(fmt::format("live_matrix({})", row));
        const auto it = live.find(row);
        return it == live.end() ? std::nullopt : std::optional<FxMatrix>(it->second);
    }
    // Gives two groups without geometry whose texture is 40 plus the row, so row 2 gives texture
    // 42 twice. Of the camera only the x goes into the log, which tells that a camera was handed
    // over but leaves its y and z unchecked.
    std::vector<FxPrimGroup> thruster_flame_prims(const ThrusterFlameView& v, uint64_t row, const FxPoint3& c) override {
        calls.push_back(fmt::format("thruster_flame_prims({}, {}, level {})", row, c[0], v.level));
        FxPrimGroup g;
        g.texture = 40 + row;
        return {g, g};
    }
    // Logs the class and not the row, as the row isn't handed over: a test that wants to know the
    // moby again gives it a class of its own first. The answer is the same for any moby.
    std::optional<uint16_t> glow_ring_colour(const game::MobyRecord& m) override {
        calls.push_back(fmt::format("glow_ring_colour({})", m.class_id));
        return ring;
    }
};

// A flat quad about the origin. The corners have 1 as their fourth value, so a ship matrix's
// translation moves them; the second points have 0 there. Corner 3, at (1, 0, 1), is the one the
// tests follow through the matrix.
ShipGlass one_glass_quad() {
    ShipGlass g;
    g.points = {fx_glass_point(-1, 0, -1, 1), fx_glass_point(1, 0, -1, 1), fx_glass_point(-1, 0, 1, 1), fx_glass_point(1, 0, 1, 1)};
    g.second_points = {fx_glass_point(0, -1, 0, 0), fx_glass_point(0.2f, -1, 0, 0), fx_glass_point(0, -1, 0.2f, 0),
                       fx_glass_point(0.2f, -1, 0.2f, 0)};
    g.quads = {{0, 1, 2, 3}};
    g.word = 0x80808080u;
    return g;
}

// Level tables whose four ship glass lists are all absent until a test sets one.
struct GlassTables {
    // Index 0 stands for class 530 and index 3 for class 533. The outer optional is filled from
    // the start, so `glass` may go through it; an absent list is an empty inner optional, and an
    // index past the lists throws.
    LevelFxMeshes tables;
    GlassTables() { tables.ship_glass = std::vector<std::optional<FxMeshList>>(kShipGlassClasses); }
    std::optional<FxMeshList>& glass(size_t index) { return tables.ship_glass->at(index); }
};

// The alpha is the top byte of `rgba`, so 0x00FFFFFF is a white sprite that isn't drawn. Only x
// varies, which lets a test tell several sprites apart by one number.
game::FxBillboard sprite(float x, uint32_t rgba, float size = 0.5f, float push = 0.0f) {
    game::FxBillboard b;
    b.half_size = size;
    b.camera_offset = push;
    b.position = {x, 0.0f, 0.0f};
    b.colour = rgba;
    return b;
}

// A unit square at height `z`, its corners in strip order: the second and third are shared by both
// triangles. All four corners have the one colour, so a top byte of zero makes the whole quad
// dark.
game::FxPrim prim(float z, uint32_t rgba) {
    game::FxPrim p;
    p.corners = {{{0, 0, z}, {1, 0, z}, {0, 1, z}, {1, 1, z}}};
    p.uv = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    p.colours = {rgba, rgba, rgba, rgba};
    return p;
}

// Copies element for element without a transpose: the translation stays in elements 12 to 14,
// where the tests set it.
std::array<Ps2Float, 16> ps2_matrix(const FxMatrix& m) {
    std::array<Ps2Float, 16> out{};
    for (size_t k = 0; k < 16; ++k) out[k] = Ps2Float::from_host(m[k]);
    return out;
}

// The moby's position as the host floats an FxPoint3 holds, still in the game's axes. The fourth
// component is dropped.
FxPoint3 fx_test_position(const game::MobyRecord& m) {
    return {formats::ps2_to_ieee(m.position.x).to_host(), formats::ps2_to_ieee(m.position.y).to_host(),
            formats::ps2_to_ieee(m.position.z).to_host()};
}

// No rotation and a different offset on each axis, so that a swapped axis or a lost sign shows in
// the result: the point (1, 0, 1) comes out at (4, 4, 6).
const FxMatrix kIdentityAt{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};

// A moby table of eight rows, a game state and the sources of one list walk.
struct ListRig : ::testing::Test {
    game::test::CallLog log;
    game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
    RecordingSources sources;
    GlassTables meshes;
    game::MobyArray mobys;
    game::GameState game;
    // Kept from one walk to the next, by moby row. Whether a reflection is drawn live or frozen
    // depends on what the earlier draw left here, so a test that wants a first draw has to clear
    // it.
    std::map<uint64_t, FxReflectionState> reflections;
    // In the game's axes, where z is up. Drawn positions are in render axes, (x, y, z) becoming
    // (x, z, -y), so this camera stands at render (0, 0, 10).
    FxPoint3 camera{0.0f, -10.0f, 0.0f};
    game::HeroRecord hero;
    std::vector<FxAttachedItem> items;
    std::map<uint64_t, game::ArcRecord> arcs;
    // Reaches the thruster flames through the context and shows up in their log line. It is apart
    // from `game.current_level`, which the refresh test of kind 2 goes by.
    uint32_t level = 7;

    ListRig() {
        hooks.log = &log;
        // Eight rows, so row 8 is the first one past the table; the tests use it for the bounds
        // checks.
        mobys.records.resize(8);
        for (size_t i = 0; i < 8; ++i) mobys.records[i].slot_index = uint32_t(i);
    }
    std::vector<FxPrimGroup> walk(std::vector<DeferredCall> list) {
        // Built anew on each walk, so a camera, level or item list changed by a test counts from
        // the next walk on. The order of the values is the order of the struct's fields; a field
        // added in the middle would shift those after it.
        const FxListContext c{mobys, game, hooks, sources, &meshes.tables, camera, reflections, &hero, items,
                              nullptr, level, &arcs};
        std::vector<FxPrimGroup> out;
        append_fx_list_groups(c, list, out);
        return out;
    }
    // Throws for a row past the table, so a wrong row in a test fails there and doesn't write
    // outside the records.
    game::MobyRecord& moby(size_t row) { return mobys.records.at(row); }
};

// ---- Kinds 8 and 9 ---------------------------------------------------------------

TEST_F(ListRig, KindEightMakesOneGroupOfAllItsSprites) {
    struct Case {
        const char* what;
        game::FxBillboards sprites;
        size_t groups, vertices, indices;
    };
    // Four vertices and six indices for each sprite drawn: two of three sprites give 8 and 12. The
    // last sprite of the second case is black with an alpha of 1 and is still drawn, as only an
    // alpha of exactly zero drops one.
    const Case cases[] = {
        {"no sprites", {}, 0, 0, 0},
        {"three, one of alpha 0", {sprite(0, 0x80FFFFFF), sprite(1, 0x00FFFFFF), sprite(2, 0x01000000)}, 1, 8, 12},
        // A sequence of dark sprites still appends its (empty) group.
        {"all of alpha 0", {sprite(0, 0x00FFFFFF), sprite(1, 0x00808080)}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        test_support::fx_sprites(hooks) = c.sprites;
        // A call's first value is its kind, the third the record whose hook is asked and the last
        // the moby's row. Record 17 has a billboard hook.
        const auto out = walk({{8, 0, 17, 0, 3}});
        ASSERT_EQ(out.size(), c.groups) << c.what;
        // Without sprites there is no group at all, so out[0] below would be read from an empty
        // vector.
        if (c.groups == 0) continue;
        EXPECT_EQ(out[0].texture, 11u) << c.what;
        EXPECT_EQ(out[0].mode, 1) << c.what;
        EXPECT_EQ(out[0].subtract, 0) << c.what;
        EXPECT_EQ(out[0].buffers.vertex_count(), c.vertices) << c.what;
        EXPECT_EQ(out[0].buffers.indices.size(), c.indices) << c.what;
    }
}

TEST_F(ListRig, KindEightSquaresUseTheSpritesSizeAndPush) {
    // Size and push differ from each other and from the helper's defaults, so a mix-up of the two
    // or a value left out moves the corners.
    test_support::fx_sprites(hooks) = {sprite(2.0f, 0x80808080, 0.25f, 1.0f)};
    const auto out = walk({{8, 0, 17, 0, 3}});
    ASSERT_EQ(out.size(), 1u);
    MeshBuffers want;
    fx_camera_square(want, {2.0f, 0.0f, 0.0f}, 0.25f, 1.0f, 0x80808080, camera);
    EXPECT_EQ(out[0].buffers.positions, want.positions);
    EXPECT_EQ(out[0].buffers.uvs, want.uvs);
}

TEST_F(ListRig, KindNineMakesOneGroupPerBatchWithQuads) {
    // Has a texture but no quads. It comes first in the list, so if it did make a group, the group
    // would stand at out[0] and the texture check would fail.
    game::FxPrimBatch empty;
    empty.texture = 3;
    game::FxPrimBatch two;
    two.texture = 7;
    two.flag_a = 0xFF;  // the signed mode -1
    two.flag_b = 1;
    two.prims = {prim(0, 0x80808080), prim(1, 0x00FFFFFF)};
    game::FxPrimBatch dark;
    dark.texture = 9;
    dark.prims = {prim(2, 0x00808080)};
    test_support::fx_batches(hooks) = {empty, two, dark};
    const auto out = walk({{9, 0, 564, 0, 4}});
    ASSERT_EQ(out.size(), 2u) << "the batch without quads makes no group";
    EXPECT_EQ(out[0].texture, 7u);
    // The byte 0xFF of flag_a is read as signed. Read as unsigned it would be 255 and choose
    // another mode.
    EXPECT_EQ(out[0].mode, -1);
    EXPECT_EQ(out[0].subtract, 1);
    EXPECT_EQ(out[0].buffers.vertex_count(), 4u) << "the quad of four zero alphas is skipped";
    // Corners in render axes: (1, 0, z) becomes (1, z, -0).
    EXPECT_EQ(out[0].buffers.positions[1], (platform::Vec3{1, 0, 0}));
    EXPECT_EQ(out[1].texture, 9u);
    EXPECT_EQ(out[1].buffers.vertex_count(), 0u) << "a batch whose quads are all dark still appends its group";
}

TEST_F(ListRig, TheHooksAreAskedWithTheCallsRecordAndMoby) {
    test_support::fx_sprites(hooks) = {sprite(0, 0x80808080)};
    // Record 259 is another billboard hook: the recording fake's own answer.
    walk({{8, 0, 17, 0, 1}, {9, 0, 564, 0, 2}, {12, 0, 547, 0, 3}, {8, 0, 259, 0, 4}, {9, 0, 91, 0, 99}});
    // Three things show here: kind 12 asks no hook, both kinds take their hook by the record, and
    // row 99 is handed on though the table has eight rows, as these kinds don't look the moby up.
    EXPECT_THAT(log.calls(), ElementsAre("vuduza_u27_billboard_hook(1)", "ririz_u246_1302_hologram_batch_hook(2)",
                                         "vuduza_u36_1440_eye_billboard_hook(4)", "rorive_u180_823_batch_hook(99)"));
}

// ---- Kind 2: the ships' glass -----------------------------------------------------

TEST_F(ListRig, KindTwoDrawsTheGlassOfShipClassesThatHaveIt) {
    // Index 1 is class 531 and index 3 is class 533. Classes 530 and 532 stay without a list,
    // which gives the case of a class in range that still draws nothing.
    meshes.glass(1) = one_glass_quad();
    meshes.glass(3) = one_glass_quad();
    struct Case {
        const char* what;
        uint16_t class_id;
        bool matrix;
        size_t groups;
    };
    // The list's index is the class less 530. Class 529 falls just below the range and class 534
    // would be index 4, one past the four lists; both must be turned away before the lists are
    // read.
    const Case cases[] = {
        {"class 529", 529, true, 0},     {"class 530, no list", 530, true, 0}, {"class 531", 531, true, 1},
        {"class 533", 533, true, 1},     {"class 534, past the lists", 534, true, 0},
        {"class 531 without a matrix", 531, false, 0},
    };
    for (const Case& c : cases) {
        moby(2).class_id = c.class_id;
        // A matrix from the case before would otherwise still be there, and the last case, which
        // needs none, would draw.
        game.deferred.transforms.clear();
        if (c.matrix) game.deferred.transforms[2] = ps2_matrix(kIdentityAt);
        const auto out = walk({{2, 0, 0, 0, 2}});
        ASSERT_EQ(out.size(), c.groups) << c.what;
        if (c.groups == 0) continue;
        EXPECT_EQ(out[0].texture, 21u);
        EXPECT_EQ(out[0].mode, 0);
        // (1, 0, 1, 1) in the stored matrix: (4, 4, 6), render axes (4, 6, -4).
        EXPECT_EQ(out[0].buffers.positions[3], (platform::Vec3{4, 6, -4})) << c.what;
    }
    // The table is checked first: row 8 has no record to read a class from.
    EXPECT_TRUE(walk({{2, 0, 0, 0, 8}}).empty()) << "a row past the table";
}

// The refresh flag decides whether the reflection freezes; a first draw is
// always live, so each case draws twice and looks at the second.
TEST_F(ListRig, KindTwoRefreshesWhenLiveNearOrInAModeOfTheLevel) {
    meshes.glass(0) = one_glass_quad();
    struct Case {
        const char* what;
        bool live;
        FxPoint3 camera;
        uint32_t level, mode;
        bool refreshed;
    };
    // Near means less than 16 from the ship in x and in y, each on its own: 15.5 counts and 16.0
    // doesn't. The height is left out, so a camera 90 above still counts as near. Level and mode
    // refresh a far ship only when both are other than zero.
    const Case cases[] = {
        {"far", false, {40, 0, 0}, 0, 0, false},
        {"far, level and mode set", false, {40, 0, 0}, 3, 1, true},
        {"far, mode 0", false, {40, 0, 0}, 3, 0, false},
        {"far, level 0", false, {40, 0, 0}, 0, 1, false},
        {"near in x and y", false, {15.5f, -15.5f, 90}, 0, 0, true},
        {"near in x only", false, {15.5f, -16.0f, 0}, 0, 0, false},
        {"near in y only", false, {-16.0f, 15.5f, 0}, 0, 0, false},
        {"live matrix", true, {40, 0, 0}, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Makes the first walk of each case a first draw again. With the state of the case before,
        // that walk could already be a frozen one.
        reflections.clear();
        sources.live.clear();
        moby(1).class_id = 530;
        // The moby stands at the origin while its matrix has the offset (3, 4, 5), so the cases
        // also show which of them the distance is taken from. Camera y -15.5 is 15.5 from the moby
        // but 19.5 from the matrix's translation, and the near case expects a refresh.
        moby(1).position = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(0), {}};
        game.deferred.transforms[1] = ps2_matrix(kIdentityAt);
        if (c.live) sources.live[1] = kIdentityAt;
        game.current_level = c.level;
        game.flow_mode = c.mode;
        camera = c.camera;
        walk({{2, 0, 0, 0, 1}});
        walk({{2, 0, 0, 0, 1}});
        // Checked before the subscript below, which would itself add a fresh state for a missing
        // row and hide that none had been kept.
        ASSERT_EQ(reflections.count(1), 1u);
        // A refreshed reflection has its fade at 0; one that was frozen on the second draw has it
        // at 60.
        EXPECT_EQ(reflections[1].fade, c.refreshed ? 0 : 60) << c.what;
    }
}

TEST_F(ListRig, TheLiveMatrixComesBeforeTheStoredOne) {
    meshes.glass(0) = one_glass_quad();
    moby(1).class_id = 530;
    game.deferred.transforms[1] = ps2_matrix(kIdentityAt);
    FxMatrix moved = kIdentityAt;
    // Element 12 is the x translation. Corner 3 has x 1, so the live matrix puts it at 11 and the
    // stored one would put it at 4.
    moved[12] = 10;
    sources.live[1] = moved;
    const auto out = walk({{2, 0, 0, 0, 1}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].buffers.positions[3].x, 11.0f);
}

// ---- Kinds 3, 5, 7 and 18 ---------------------------------------------------------

TEST_F(ListRig, KindsThreeFiveAndSevenDrawFromTheirSources) {
    // Kind 3 draws the arc of its row from the arc map; a row without one
    // draws nothing.
    game::ArcRecord arc;
    // The direction lies along x, with the axis and the reference along z, at a right angle to it.
    // The remaining components are zero.
    arc.direction = {Ps2Float::from_host(1.0f), {}, {}, {}};
    arc.axis = {{}, {}, Ps2Float::from_host(1.0f), {}};
    arc.reference = {{}, {}, Ps2Float::from_host(1.0f), {}};
    arcs[5] = arc;
    sources.ring = 0x8040;
    moby(6).class_id = 77;
    // Rows 5 and 6 try the arc map with and without an entry. Of the two kind-5 calls, row 8 is
    // past the table and must not reach the source, which is why the log below has a single ring
    // question.
    const auto out = walk({{3, 0, 0, 0, 5}, {3, 0, 0, 0, 6}, {5, 0, 0, 0, 6}, {5, 0, 0, 0, 8}, {7, 0, 0, 0, 2}});
    EXPECT_THAT(sources.calls, ElementsAre("glow_ring_colour(77)", "thruster_flame_prims(2, 0, level 7)"));
    // One group for the arc, one for the ring and two for the flames. The arc without an entry and
    // the ring past the table add none, so the flames stand at indices 2 and 3.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].texture, 14u);
    EXPECT_EQ(out[0].mode, 1);
    EXPECT_EQ(out[0].buffers.vertex_count(), 24u) << "six quads";
    EXPECT_EQ(out[1].texture, 11u);
    EXPECT_EQ(out[1].buffers.vertex_count(), 16u) << "the ring of four glows";
    EXPECT_EQ(out[2].texture, 42u);
    EXPECT_EQ(out[3].texture, 42u);
    sources.ring.reset();
    EXPECT_TRUE(walk({{5, 0, 0, 0, 6}}).empty()) << "no colour: no ring";
}

TEST_F(ListRig, KindEighteenDrawsTheHologramsThreePoints) {
    EXPECT_TRUE(walk({{18, 0, 0, 0, 1}}).empty()) << "flag clear";
    game.hologram.flag = 1;
    game.hologram.colour = 0x80FF8040u;
    // The points differ only in x: (0, 1, 2), (1, 1, 2) and (2, 1, 2).
    for (size_t i = 0; i < 3; ++i)
        game.hologram.points[i] = {Ps2Float::from_host(float(i)), Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f)};
    const auto out = walk({{18, 0, 0, 0, 1}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].texture, 11u);
    EXPECT_EQ(out[0].mode, 1);
    ASSERT_EQ(out[0].buffers.vertex_count(), 12u);
    MeshBuffers want;
    fx_camera_square(want, {2.0f, 1.0f, 2.0f}, 0.2f, 0.08f, 0x80FF8040u, camera);
    // Three squares of four vertices each, so the vertices from index 8 on belong to the last
    // point. A square of half size 0.2 pushed by 0.08 about (2, 1, 2) must match them.
    EXPECT_EQ(std::vector<platform::Vec3>(out[0].buffers.positions.begin() + 8, out[0].buffers.positions.end()),
              want.positions);
}

// ---- Kind 1: the nanotech glow ------------------------------------------------------

std::vector<uint8_t> nano_pvars(float lift, int32_t link) {
    // The private variables as the glow reads them: the lift at byte 0 as the console's float
    // bits, the link at byte 12 as a signed integer. The size of 128 is the smallest the glow
    // accepts.
    std::vector<uint8_t> p(128, 0);
    const uint32_t l = Ps2Float::from_host(lift).bits;
    std::memcpy(p.data(), &l, 4);
    std::memcpy(p.data() + 12, &link, 4);
    return p;
}

TEST_F(ListRig, TheNanotechGlowStateOfAMoby) {
    moby(1).pvars = nano_pvars(2.5f, 0);
    moby(1).state = 1;
    moby(1).position = {Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_host(3), {}};
    moby(1).rotation = {Ps2Float::from_host(0.25f), Ps2Float::from_host(-0.5f), Ps2Float::from_host(1.0f), {}};
    moby(4).state = 2;
    moby(4).position = {Ps2Float::from_host(7), Ps2Float::from_host(8), Ps2Float::from_host(9), {}};
    moby(4).rotation = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(1.5707964f), {}};
    // The expected orientation: the upper 3 by 3 part of the moby's Euler matrix, row after row,
    // made by the game's own function. Going through the console's floats gives the very same
    // values, so the tests can compare for equality.
    const auto rows_of = [](const game::MobyRecord& m) {
        const formats::Ps2Mat4 r = game::matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
        std::array<float, 9> out{};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) out[size_t(3 * i + k)] = formats::ps2_to_ieee(r[size_t(i)][k]).to_host();
        return out;
    };
    const auto own = nanotech_glow_state(mobys, 1);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->position, (FxPoint3{1, 2, 3}));
    EXPECT_EQ(own->lift, 2.5f);
    EXPECT_EQ(own->orientation, rows_of(moby(1)));
    EXPECT_EQ(own->parent_position, (FxPoint3{1, 2, 3}));
    EXPECT_TRUE(own->flag);
    struct Case {
        const char* what;
        int32_t link;
        uint8_t state;
        size_t pvars;
        bool some;
        size_t frame;
    };
    // The link counts from one: 5 means row 4. Zero, a negative link and link 9, whose row 8 is
    // past the table, all fall back on the moby itself. A state with its top bit set gives no
    // glow, and neither do fewer than 128 private bytes.
    const Case cases[] = {
        {"link 5: row 4", 5, 1, 128, true, 4},   {"link 1: row 0", 1, 2, 128, true, 0},
        {"link 0: itself", 0, 2, 200, true, 1},  {"link -3: itself", -3, 1, 128, true, 1},
        {"link 9: past the table", 9, 1, 128, true, 1}, {"state 0x80", 5, 0x80, 128, false, 0},
        {"state 0xFF", 5, 0xFF, 128, false, 0}, {"127 private bytes", 5, 1, 127, false, 0},
    };
    for (const Case& c : cases) {
        moby(1).pvars = nano_pvars(2.5f, c.link);
        // Cut or lengthened only after the values are written, so with 127 bytes the lift and the
        // link are still whole and the size alone decides.
        moby(1).pvars.resize(c.pvars);
        moby(1).state = c.state;
        const auto s = nanotech_glow_state(mobys, 1);
        ASSERT_EQ(s.has_value(), c.some) << c.what;
        if (!s) continue;
        // The position stays the moby's own even when a link is followed; the orientation and the
        // parent position come from the linked row.
        EXPECT_EQ(s->position, (FxPoint3{1, 2, 3})) << c.what;
        EXPECT_EQ(s->orientation, rows_of(moby(c.frame))) << c.what;
        EXPECT_EQ(s->parent_position, fx_test_position(moby(c.frame))) << c.what;
        EXPECT_EQ(s->flag, c.state == 1) << c.what;
    }
    EXPECT_FALSE(nanotech_glow_state(mobys, 8)) << "a row past the table";
}

TEST_F(ListRig, KindOneDrawsTheNanotechGlowWhenTheLevelHasItsTables) {
    moby(3).pvars = nano_pvars(0.5f, 0);
    moby(3).state = 1;
    EXPECT_TRUE(walk({{1, 0, 0, 0, 3}}).empty()) << "no tables";
    // The smallest tables the test needs: a strip of 290 entries in three arrays of equal length,
    // and one vertex each for the glow and the second part.
    NanotechGlowTables t;
    t.strip_vertices.assign(290, {});
    t.strip_uvs.assign(290, {});
    t.strip_colours.assign(290, 0x80808080u);
    t.glow_vertices = {{}};
    t.second_vertices = {{}};
    t.strip_texture = 30;
    t.second_texture = 31;
    t.glow_range = Ps2Float::from_host(1);
    meshes.tables.nanotech_glow = t;
    // Only the first of the three calls has a glow state. The two others must be dropped without a
    // group, or the indices below no longer fit.
    const auto out = walk({{1, 0, 0, 0, 3}, {1, 0, 0, 0, 9}, {1, 0, 0, 0, 5}});
    ASSERT_EQ(out.size(), 3u) << "rows 9 (past the table) and 5 (no private variables) add nothing";
    // Built directly from the same tables, state and camera, so this checks that the call passes
    // them on rightly, not the glow's own geometry.
    const auto want = fx_nanotech_glow(t, *nanotech_glow_state(mobys, 3), camera);
    for (size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(out[g].texture, want[g].texture);
        EXPECT_EQ(out[g].buffers.positions, want[g].buffers.positions);
    }
    EXPECT_EQ(out[0].buffers.vertex_count(), 293u);
    EXPECT_EQ(out[2].texture, 31u);
    EXPECT_EQ(out[2].buffers.vertex_count(), 16u) << "state byte 1: the refraction quads";
}

// ---- Kinds 13, 14 and 16: the game state's quads -----------------------------------

TEST_F(ListRig, KindsThirteenAndFourteenDrawTheirMapsEntryOfTheMoby) {
    game::FxPrimBatch a;
    a.texture = 13;
    // As a signed byte 0xFE is -2, the mode expected below.
    a.flag_a = 0xFE;
    a.flag_b = 1;
    a.prims = {prim(0, 0x80808080), prim(1, 0x00808080)};
    game::FxPrimBatch b;
    b.texture = 14;
    b.prims = {prim(2, 0x80808080)};
    // Row 3 is in the first map only, with no quads, and row 4 is in neither. A kind-14 call for
    // row 3 therefore also shows that the second map isn't filled up from the first.
    game.deferred.quad_groups_a = {{2, a}, {3, game::FxPrimBatch{}}};
    game.deferred.quad_groups_b = {{2, b}};
    const auto out = walk({{13, 0, 0, 0, 2}, {14, 0, 0, 0, 2}, {13, 0, 0, 0, 3}, {13, 0, 0, 0, 4}, {14, 0, 0, 0, 3}});
    ASSERT_EQ(out.size(), 2u) << "an entry without quads and missing entries add nothing";
    EXPECT_EQ(out[0].texture, 13u);
    EXPECT_EQ(out[0].mode, -2);
    EXPECT_EQ(out[0].subtract, 1);
    EXPECT_EQ(out[0].buffers.vertex_count(), 4u) << "the dark quad is skipped";
    EXPECT_EQ(out[1].texture, 14u);
    // The corner (0, 0, 2) in the game's axes: its height becomes render y.
    EXPECT_EQ(out[1].buffers.positions[0], (platform::Vec3{0, 2, 0}));
}

TEST_F(ListRig, KindFifteenDrawsTheShipsTrailsInItsVariantsColours) {
    game::TrailRing& ring = game.space_scene.trail_ring;
    const auto f = [](float v) { return formats::Ps2Float::from_host(v); };
    // All 32 places of both rings are filled, so a wrong index shows as a wrong position and not
    // as a zero. The two sides lie at y 1 and y -1.
    for (size_t i = 0; i < 32; ++i) {
        ring.left[i] = {f(static_cast<float>(i)), f(1), f(0)};
        ring.right[i] = {f(static_cast<float>(i)), f(-1), f(0)};
    }
    ring.newest = 3;
    ring.count = 1;
    EXPECT_TRUE(walk({{15, 0, 0, 0, 2}}).empty()) << "one point: no segment";
    // Three points make two segments; with one point, as above, there is none.
    ring.count = 3;
    // One colour pair for each variant, the same word in both halves. Their bytes over 128 give
    // 1.0, 0.5 and 0.25, so the red of the first vertex tells which entry was taken.
    game.space_scene.trail_colours = {0x80808080'80808080ull, 0x40404040'40404040ull, 0x20202020'20202020ull};
    struct Case {
        // Variant 7 is past the three colours and takes the last. Texture 0 needs mode 6 and kind
        // 4 together: mode 0 with kind 4, or mode 6 with kind 3, keeps texture 19.
        uint32_t variant, mode, kind;
        uint64_t texture;
        float red;
    } const cases[] = {
        {0, 0, 0, 19, 1.0f}, {1, 0, 4, 19, 0.5f}, {2, 6, 4, 0, 0.25f}, {7, 6, 3, 19, 0.25f}, {0, 6, 4, 0, 1.0f},
    };
    for (const Case& c : cases) {
        // The case as one number in a failure's text: variant 2, mode 6 and kind 4 read as 264.
        SCOPED_TRACE(c.variant * 100 + c.mode * 10 + c.kind);
        game.ship.ship_number = c.variant;
        game.flow_mode = c.mode;
        game.space_travel_kind = c.kind;
        const auto out = walk({{15, 0, 0, 0, 2}});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].texture, c.texture);
        EXPECT_EQ(out[0].mode, 1);
        EXPECT_EQ(out[0].buffers.vertex_count(), 2u * 4u * 4u) << "two segments of four bands";
        EXPECT_FLOAT_EQ(out[0].buffers.colours[0].x, c.red);
    }
}

TEST_F(ListRig, KindSixteenDrawsTheColouredQuads) {
    EXPECT_TRUE(walk({{16, 0, 0, 0, 0}}).empty()) << "no quads";
    game::FxColourQuad lit;
    lit.corners = {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
    lit.colour = 0x40102030u;
    game::FxColourQuad dark = lit;
    dark.colour = 0x00FFFFFFu;
    // The lit quad stands between two dark ones, so its indices must start at 0: the dark ones may
    // not use up any vertices.
    game.deferred.colour_quads = {dark, lit, dark};
    const auto out = walk({{16, 0, 0, 0, 0}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].texture, 8u);
    EXPECT_EQ(out[0].mode, 1);
    EXPECT_EQ(out[0].subtract, 0);
    ASSERT_EQ(out[0].buffers.vertex_count(), 4u);
    EXPECT_EQ(out[0].buffers.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(out[0].buffers.uvs, (std::vector<platform::Vec2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(out[0].buffers.positions[3], (platform::Vec3{1, 1, -1}));
    // The lowest byte is red and the highest alpha, each over 128: from 0x40102030, red is 0x30 /
    // 128 and alpha is 0x40 / 128 = 0.5.
    EXPECT_EQ(out[0].buffers.colours[2], (platform::Vec4{0x30 / 128.0f, 0x20 / 128.0f, 0x10 / 128.0f, 0.5f}));
    game.deferred.colour_quads = {dark};
    const auto none = walk({{16, 0, 0, 0, 0}});
    ASSERT_EQ(none.size(), 1u) << "a list of dark quads still appends its group";
    EXPECT_EQ(none[0].buffers.vertex_count(), 0u);
}

// ---- Kind 19: the attached glows ------------------------------------------------------

game::FxAttachedSprite glow_at(float x, uint8_t anchor = 0, uint32_t rgba = 0x80808080u) {
    // Size and push are the same as those the body glow is given below, so a single call for the
    // expected square serves both.
    game::FxAttachedSprite s;
    s.anchor = anchor;
    s.position = {x, 0, 0};
    s.size = 0.25f;
    s.push = 0.5f;
    s.colour = rgba;
    return s;
}

TEST_F(ListRig, KindNineteenWalksTheSpritesOfTheMode) {
    hero.body_glow = game::BodyGlow::point(Ps2Float::from_host(1), Ps2Float::from_host(0), Ps2Float::from_host(0),
                                           Ps2Float::from_host(0.25f), Ps2Float::from_host(0.5f), 0x80808080u);
    // The sprite at x 3 has alpha zero and must be missing from every case's centres.
    hero.attached_sprites = {glow_at(2), glow_at(3, 0, 0x00808080u), glow_at(4)};
    game.deferred.attached_sprites = {glow_at(5), glow_at(6)};
    struct Case {
        const char* what;
        uint32_t mode;
        uint8_t body_kind;
        uint8_t active_body;
        std::vector<float> xs;  // the squares' centres, in order
    };
    // Modes 0 and 1 draw the hero's own sprites, with the body glow first. With another body
    // active only the body glow is left. In modes 2 and 6 the list of the game state is drawn, and
    // the active body plays no part.
    const Case cases[] = {
        {"mode 0", 0, 0, 0, {1, 2, 4}},
        {"mode 1, another body", 1, 0, 3, {1}},
        {"no body glow", 0, 255, 0, {2, 4}},
        {"mode 2", 2, 0, 0, {5, 6}},
        {"mode 6, another body", 6, 0, 3, {5, 6}},
    };
    for (const Case& c : cases) {
        game.flow_mode = c.mode;
        // Set after `point` has filled the rest in, so 255 turns the glow off while its position
        // stays.
        hero.body_glow.kind = c.body_kind;
        hero.active_body = c.active_body;
        const auto out = walk({{19, 0, 0, 0, 0}});
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].texture, 11u);
        EXPECT_EQ(out[0].mode, 1);
        MeshBuffers want;
        for (float x : c.xs) fx_camera_square(want, {x, 0, 0}, 0.25f, 0.5f, 0x80808080u, camera);
        EXPECT_EQ(out[0].buffers.positions, want.positions) << c.what;
    }
    game.flow_mode = 2;
    game.deferred.attached_sprites.clear();
    const auto empty = walk({{19, 0, 0, 0, 0}});
    ASSERT_EQ(empty.size(), 1u) << "nothing to draw still appends the group";
    EXPECT_EQ(empty[0].buffers.vertex_count(), 0u);
}

TEST_F(ListRig, KindNineteenResolvesAnchorsOnTheHerosItems) {
    game.flow_mode = 2;
    FxAttachedItem antenna;
    antenna.kind = 5;
    antenna.active = true;
    // The sprite's x offset of 2 is added to the height and not to x, so the square belongs at
    // (10, 0, 2).
    antenna.translation = {10, 0, 0};
    items = {antenna};
    // Anchor 4: above the antenna by x; anchor 1: no shown hand item, dropped.
    game.deferred.attached_sprites = {glow_at(2, 4), glow_at(3, 1)};
    const auto out = walk({{19, 0, 0, 0, 0}});
    ASSERT_EQ(out.size(), 1u);
    MeshBuffers want;
    fx_camera_square(want, {10, 0, 2}, 0.25f, 0.5f, 0x80808080u, camera);
    EXPECT_EQ(out[0].buffers.positions, want.positions);
}

TEST_F(ListRig, KindsNotDrawnHereAddNothing) {
    // Kind 15 is among them because a new game state has no trail segment to draw. The raised
    // hologram flag makes a kind that wrongly reached the hologram's drawing show up.
    for (uint8_t kind : {0, 4, 6, 10, 11, 12, 15, 17, 20, 255}) {
        game.hologram.flag = 1;
        EXPECT_TRUE(walk({{kind, 0, 17, 0, 1}}).empty()) << int{kind};
    }
    EXPECT_TRUE(sources.calls.empty());
    EXPECT_TRUE(log.calls().empty());
}

// ---- draw_fx: the skip test and the two caches -------------------------------------

struct DrawRig : ::testing::Test {
    platform::World w;
    game::test::CallLog log;
    game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
    platform::Entity camera;

    DrawRig() {
        hooks.log = &log;
        test_support::fx_sprites(hooks) = {sprite(0, 0x80808080)};
        camera = test_support::add_fx_list_world(w, hooks, {0, 0, 10}, 8, 5, 12);
        auto& game = play().game.game;
        // Each call has a moby row of its own, so the hook's log tells which list it came from.
        // The third list is there to show that it isn't walked.
        game.deferred.calls = {{8, 0, 17, 0, 1}, {8, 0, 17, 0, 2}};
        game.deferred.second = {{8, 0, 17, 0, 3}};
        game.deferred.third = {{8, 0, 17, 0, 6}};
    }
    // What the drawing queues as commands is in the world only after they are applied, so the
    // tests look at entities and components after both steps.
    void frame() {
        draw_fx(w);
        w.apply_commands();
    }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    const FxDraw& fx() { return w.res<FxDraw>(); }
    // Holds only for an entry that has an entity: a place in the cache may be empty, as it is when
    // the level has no effect textures.
    platform::Visibility visibility(const FxPrimCache& cache, size_t i) {
        return *w.get<platform::Visibility>(cache.entries.at(i)->entity);
    }
};

TEST_F(DrawRig, TheListsAreDrawnThroughTheirOwnCaches) {
    frame();
    // The third list never reaches the effect drawing.
    EXPECT_THAT(log.calls(), ElementsAre("vuduza_u27_billboard_hook(1)", "vuduza_u27_billboard_hook(2)",
                                         "vuduza_u27_billboard_hook(3)"));
    ASSERT_EQ(fx().list1.entries.size(), 2u);
    ASSERT_EQ(fx().list2.entries.size(), 1u);
    EXPECT_EQ(w.get<platform::Name>(fx().list1.entries[1]->entity)->value, "list-1 callback draw 1");
    EXPECT_EQ(w.get<platform::Name>(fx().list2.entries[0]->entity)->value, "list-2 callback draw 0");
    const auto& materials = w.res<FxPrimMaterials>();
    // The bias is the list's base plus the place in the list: 900000 + 1 here, 3000000 + 0 for the
    // second list. A later group thus has its own depth order, and floats of this size still hold
    // whole steps exactly.
    EXPECT_EQ(materials.get(fx().list1.entries[1]->material)->depth_bias, 900001.0f);
    EXPECT_EQ(materials.get(fx().list2.entries[0]->material)->depth_bias, 3000000.0f);
    EXPECT_TRUE(fx().had_play);
    EXPECT_EQ(fx().last_tick, 5u);
    // The lists stay for the next moby run to clear; the drawing only reads them.
    EXPECT_EQ(w.res<gameplay::Play>().game.game.deferred.calls.size(), 2u);
}

TEST_F(DrawRig, AFrameWithoutATickChangesNothing) {
    frame();
    // Changes the list without moving the tick. If the skip test looked at the lists and not at
    // the counter, this would already hide the entities.
    play().game.game.deferred.calls.clear();
    frame();
    EXPECT_EQ(log.calls().size(), 3u) << "no tick ran: the hooks are not asked again";
    EXPECT_EQ(visibility(fx().list1, 0), platform::Visibility::Inherited);
    play().game.tick.frame = 6;
    frame();
    // Three calls from the first tick and one from this one: the first list is empty now, while
    // the second still holds its call.
    EXPECT_EQ(log.calls().size(), 4u) << "the next tick draws the lists as they now stand";
    // An entity whose group is gone stays in the cache and is hidden, ready for a later tick with
    // more groups.
    EXPECT_EQ(visibility(fx().list1, 0), platform::Visibility::Hidden);
    EXPECT_EQ(visibility(fx().list2, 0), platform::Visibility::Inherited);
    EXPECT_EQ(fx().last_tick, 6u);
}

TEST_F(DrawRig, LeavingPlayHidesEveryListEntity) {
    frame();
    w.remove_resource<gameplay::Play>();
    frame();
    EXPECT_EQ(visibility(fx().list1, 0), platform::Visibility::Hidden);
    EXPECT_EQ(visibility(fx().list1, 1), platform::Visibility::Hidden);
    EXPECT_EQ(visibility(fx().list2, 0), platform::Visibility::Hidden);
    EXPECT_FALSE(fx().had_play);
    EXPECT_EQ(fx().last_tick, 0u);
    // Back in play at the same tick counter: drawn again, not skipped.
    gameplay::Play back;
    back.game.tick.mobys.records.resize(8);
    // Equal to the `last_tick` that leaving play has set back to 0. By the counter alone this
    // frame would be skipped; the cleared `had_play` is what gets it drawn.
    back.game.tick.frame = 0;
    back.game.game.deferred.calls = {{8, 0, 17, 0, 1}};
    w.insert_resource(std::move(back));
    frame();
    EXPECT_EQ(visibility(fx().list1, 0), platform::Visibility::Inherited);
}

TEST_F(DrawRig, WithoutACameraNothingHappens) {
    w.despawn(camera);
    frame();
    EXPECT_TRUE(log.calls().empty());
    // The frame ends before it notes that play was seen, so the same tick can still be drawn once
    // a camera is there.
    EXPECT_FALSE(fx().had_play);
    EXPECT_TRUE(fx().list1.entries.empty());
}

TEST_F(DrawRig, WithoutFxTexturesTheGroupsMakeNoEntities) {
    w.res_mut<LevelData>().particles.banks.reset();
    frame();
    EXPECT_EQ(log.calls().size(), 3u);
    ASSERT_EQ(fx().list1.entries.size(), 2u);
    // The hooks are asked and the groups counted as usual; a group without its texture leaves its
    // place empty, and the places of the others stay as they are.
    EXPECT_FALSE(fx().list1.entries[0].has_value());
}

// The hero's items as the attachment pass keeps them: kind 19's anchors
// resolve on the shown ones, in the items' own axes and positions.
TEST_F(DrawRig, KindNineteenAnchorsOnTheShownItemsOfTheAttachment) {
    const auto vec = [](float x, float y, float z) {
        return formats::Ps2Vec{Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}};
    };
    MobyAttach attach;
    // Comes first in the list and is of the right kind, so an anchor search that passed over
    // `shown` would settle on this one at (50, 50, 50).
    AttachedItem hidden;
    hidden.kind = ItemKind::Hand;
    hidden.position = vec(50, 50, 50);
    hidden.world = {vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)};
    AttachedItem hand;
    hand.kind = ItemKind::Hand;
    hand.shown = 1;
    hand.position = vec(10, 20, 30);
    // A quarter turn about z with z doubled. The offset (1, 2, 3) becomes 1 * (0, 1, 0) + 2 * (-1,
    // 0, 0) + 3 * (0, 0, 2) = (-2, 1, 6), which lands at (8, 21, 36) with the hand's position
    // added.
    hand.world = {vec(0, 1, 0), vec(-1, 0, 0), vec(0, 0, 2)};
    AttachedItem antenna;
    antenna.kind = ItemKind::Antenna;
    antenna.shown = 1;
    antenna.position = vec(7, 8, 9);
    attach.items.push_back(hidden);
    attach.items.push_back(hand);
    attach.items.push_back(antenna);
    w.insert_resource(std::move(attach));
    auto& game = play().game.game;
    game.flow_mode = 2;
    game::FxAttachedSprite in_hand;
    in_hand.anchor = 2;
    in_hand.position = {1, 2, 3};
    in_hand.size = 0.25f;
    in_hand.colour = 0x80808080u;
    game::FxAttachedSprite on_antenna = in_hand;
    on_antenna.anchor = 4;
    game.deferred.attached_sprites = {in_hand, on_antenna};
    game.deferred.calls = {{19, 0, 0, 0, 0}};
    // Leaves the one kind-19 call, so that the first list's only entry is the group under test.
    game.deferred.second.clear();
    frame();
    ASSERT_EQ(fx().list1.entries.size(), 1u);
    ASSERT_TRUE(fx().list1.entries[0]);
    const platform::Mesh* mesh = w.res<platform::Meshes>().get(fx().list1.entries[0]->mesh);
    ASSERT_NE(mesh, nullptr);
    MeshBuffers want;
    const FxPoint3 eye{0, -10, 0};  // the camera at render (0, 0, 10)
    fx_camera_square(want, {10 - 2, 20 + 1, 30 + 6}, 0.25f, 0, 0x80808080u, eye);
    // Anchor 4 adds only the offset's x, as height: 9 + 1. The 2 and 3 of the same offset have no
    // effect here.
    fx_camera_square(want, {7, 8, 9 + 1}, 0.25f, 0, 0x80808080u, eye);
    EXPECT_EQ(mesh->positions, want.positions);
}

// ---- A headless run -------------------------------------------------------------------

void digest_group(game::Digest& d, const FxPrimGroup& g) {
    // The mode goes in as its raw byte. The vertex loop runs over the positions and reads the
    // texture coordinates and colours at the same index, so a group needs all three to be of equal
    // length.
    d.add(g.texture, uint8_t(g.mode), g.subtract, g.buffers.indices);
    for (size_t i = 0; i < g.buffers.positions.size(); ++i) {
        const auto& p = g.buffers.positions[i];
        const auto& t = g.buffers.uvs[i];
        const auto& c = g.buffers.colours[i];
        d.add(p.x, p.y, p.z, t.x, t.y, c.x, c.y, c.z, c.w);
    }
}

// A ship flying past a moving camera with a glow sprite unit, a batch unit
// and the hologram: the digest of each tick's two group lists.
std::vector<uint64_t> run_fx_lists(int ticks) {
    // All state is local, so a second run starts from the same point. The reflections live outside
    // the loop, as each tick's freeze or refresh builds on the tick before.
    game::test::CallLog log;
    game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
    hooks.log = &log;
    RecordingSources sources;
    sources.ring = 0x7F20;
    GlassTables meshes;
    meshes.glass(2) = one_glass_quad();
    game::MobyArray mobys;
    mobys.records.resize(4);
    mobys.records[0].class_id = 532;
    game::GameState game;
    // Keeps the refresh by level and mode out of the run, so that after the first draw the
    // camera's distance alone decides.
    game.current_level = 0;
    game.hologram.colour = 0x40804020u;
    std::map<uint64_t, FxReflectionState> reflections;
    std::vector<uint64_t> digests;
    for (int t = 0; t < ticks; ++t) {
        // Quarter steps are exact in a float. The ship starts at x -20 and reaches 0 at tick 80.
        const float s = float(t) * 0.25f;
        // The ship moves along x; the camera comes near it and goes away again.
        FxMatrix ship = kIdentityAt;
        ship[12] = s - 20.0f;
        ship[0] = 1.0f + float(t % 7) * 0.125f;
        game.deferred.transforms[0] = ps2_matrix(ship);
        mobys.records[0].position = {Ps2Float::from_host(ship[12]), Ps2Float::from_host(ship[13]),
                                     Ps2Float::from_host(ship[14]), {}};
        // Row 1 serves the kind-5 call, whose ring is placed by the moby's own matrix and
        // position.
        for (size_t k = 0; k < 16; ++k) mobys.records[1].matrix[k] = Ps2Float::from_host(ship[k]);
        mobys.records[1].position = mobys.records[0].position;
        // The x jumps about between -30 and 30. The ship's y stays 4, so on every fifth tick, with
        // the camera at y -12, the distance is exactly 16 and the ship counts as far; on the
        // others the x decides.
        const FxPoint3 camera{float((t * 37) % 61) - 30.0f, -12.0f + float(t % 5), 6.0f};
        // The shift binds before the or, so the first sprite's alpha goes through 0x80, 0x81 and
        // 0x82.
        test_support::fx_sprites(hooks) = {sprite(s, 0x80808080u | uint32_t(t % 3) << 24, 0.3f, 0.1f), sprite(-s, 0x40FF0000u)};
        game::FxPrimBatch b;
        b.texture = 6;
        b.flag_a = uint8_t(t % 2);
        // On every fourth tick the second quad has alpha zero and is dropped, so the group's
        // vertex count changes during the run.
        b.prims = {prim(s, 0x80404040u), prim(-s, t % 4 == 0 ? 0u : 0x20808080u)};
        test_support::fx_batches(hooks) = {b};
        game.hologram.flag = uint8_t(t % 3 != 0);
        for (size_t i = 0; i < 3; ++i)
            game.hologram.points[i] = {Ps2Float::from_host(float(i) + s), Ps2Float::from_host(0.5f),
                                       Ps2Float::from_host(1.0f)};
        game.deferred.calls = {{2, 0, 0, 0, 0}, {8, 0, 17, 0, 2}, {5, 0, 0, 0, 1}};
        game.deferred.second = {{9, 0, 564, 0, 3}, {18, 0, 0, 0, 0}, {2, 0, 0, 0, 0}};
        const FxListContext c{mobys, game, hooks, sources, &meshes.tables, camera, reflections};
        std::vector<FxPrimGroup> g1, g2;
        // Both lists draw the ship of row 0 and share its reflection state, so the first list has
        // to be walked first: the other order could change the digests.
        append_fx_list_groups(c, game.deferred.calls, g1);
        append_fx_list_groups(c, game.deferred.second, g2);
        game::Digest d;
        // The counts go in first, so a group that moved from the end of one list to the start of
        // the other would still change the digest.
        d.add(uint64_t(g1.size()), uint64_t(g2.size()));
        for (const FxPrimGroup& g : g1) digest_group(d, g);
        for (const FxPrimGroup& g : g2) digest_group(d, g);
        digests.push_back(d.finish());
    }
    return digests;
}

TEST(FxListsHeadless, TwoRunsAgreeAndThePinnedTicksHold) {
    const auto a = run_fx_lists(240);
    const auto b = run_fx_lists(240);
    // Before the recorded values, so that a run that depends on anything outside its inputs is
    // told apart from a change in the drawing.
    ASSERT_EQ(a, b);
    const std::pair<size_t, uint64_t> pinned[] = {
        {0, 0x9722480dc8289a3full},   {59, 0x81d606a0459272b2ull},  {119, 0x4fed414f067a4997ull},
        {179, 0xfe13e81c28d618f9ull}, {239, 0x1c23af90fccf9668ull},
    };
    for (const auto& [tick, digest] : pinned)
        EXPECT_EQ(a.at(tick), digest) << "tick " << tick << ": " << fmt::format("{:#x}", a.at(tick));
}

}  // namespace
}  // namespace qz::engine::fx_lists_tests
