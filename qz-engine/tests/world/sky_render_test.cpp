// The level sky: its load step (star records kept only when they lie in the
// block, also for an offset near 2^31), the shell meshes (runs of one
// texture, the order across shells, the star position, the fallbacks), the
// images' alphas, the per-level table (rotations, star shells, the clear
// rule), the rotations and their tick, the summary line, the clear yielded
// to the sky camera and handed back by a level without one, and the sky
// camera following the game camera.
#include "qz-engine/src/world/sky_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using test_support::ScopedEnv;
namespace wt = formats::world_test;

// The alpha argument goes into the red palette entry, while the green entry keeps 0x80. The four
// index bytes 0, 1, 1, 0 make a 2 × 2 checker of the two.
formats::world_test::SkyTextureSpec sky_texture(uint8_t alpha) {
    std::vector<formats::testing::Rgba> colours(2);
    colours[0] = {255, 0, 0, alpha};
    colours[1] = {0, 200, 0, 0x80};
    return {2, 2, {0, 1, 1, 0}, formats::testing::console_palette(colours)};
}

// Shell 0 textured: faces of textures 0, 0, 1, 0 over two clusters; shell 1
// gouraud; shell 2 textured without faces; shell 3 textured, texture 1.
wt::SkySpec sky_spec() {
    wt::SkySpec s;
    s.textures = {sky_texture(0x80), sky_texture(0x40)};
    // Cluster a is the template that the other clusters copy and then change. Its first vertex
    // (10, 20, 30, alpha 0x40) is the one the mesh test follows to its render position and colour.
    wt::SkyClusterSpec a;
    a.vertices = {{10, 20, 30, 0x40}, {-1, -2, -3, 0xff}, {7, 8, 9, 0}};
    a.entries = {0, 0, 0};
    // The fourth number of a face is its texture, so this cluster alone gives two runs: two faces
    // of texture 0, then one face of texture 1.
    a.faces = {{0, 1, 2, 0}, {2, 1, 0, 0}, {0, 2, 1, 1}};
    wt::SkyClusterSpec b = a;
    // One more face of texture 0 after a's texture 1. It must open a third run and not join the
    // first, since runs are made of neighbouring faces and keep the face order.
    b.faces = {{0, 1, 2, 0}};
    wt::SkyClusterSpec g = a;
    // Gouraud colours are words with red in the low byte: 0x80102030 is red 0x30, green 0x20, blue
    // 0x10. The mesh test reads 48 and 16 back from this entry.
    g.entries = {0x80102030, 0x80405060, 0x80708090};
    g.faces = {{0, 1, 2, 0}, {1, 2, 0, 0}};
    wt::SkyClusterSpec empty = a;
    empty.faces = {};
    wt::SkyClusterSpec missing = a;
    missing.faces = {{0, 1, 2, 1}};
    // The first number of a shell is 1 for gouraud and 0 for textured. The order of this list
    // gives the shell numbers used in the messages, names and orders below.
    s.shells = {{0, {a, b}}, {1, {g}}, {0, {empty}}, {0, {missing}}};
    return s;
}

// Takes the spec through the real load step, so the tests below start from parsed data. The checks
// are EXPECT because gtest's ASSERT cannot be used in a function that returns a value. The last
// line moves the data out of both the result and the optional inside it.
SkyLevelData sky_data(int32_t level = 6) {
    const std::vector<uint8_t> block = wt::build_sky(sky_spec());
    const std::vector<formats::CoreBlock> blocks = {{"sky", 0, block.size()}};
    auto r = load_sky_level_data(blocks, block, level);
    EXPECT_TRUE(r.ok()) << r.error().message();
    EXPECT_TRUE(r->has_value());
    return std::move(*std::move(r).value());
}

TEST(SkyLevel, LoadStepAndItsErrors) {
    const SkyLevelData d = sky_data(9);
    EXPECT_EQ(d.level, 9);
    EXPECT_EQ(d.sky.shells.size(), 4u);
    EXPECT_EQ(d.textures.size(), 2u);
    EXPECT_TRUE(d.star_records.empty());

    std::vector<uint8_t> block = wt::build_sky(sky_spec());
    // No sky block: absent.
    auto none = load_sky_level_data({}, block, 3);
    // There are two layers here: the result says whether loading failed, and the optional inside
    // says whether the level has a sky. A missing block is a success with an empty optional.
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    // A block past the core data, then a damaged header.
    const std::vector<formats::CoreBlock> outside = {{"sky", 8, block.size()}};
    // The block starts at 8 but keeps the full size, so it ends 8 bytes past the data. The top
    // message names the step that failed, and the chain must still hold the reason beneath it.
    auto r = load_sky_level_data(outside, block, 3);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "locating sky block") << r.error().alternate();
    EXPECT_GE(r.error().chain().size(), 2u) << "the cause stays below the step";
    // Bytes 6 and 7 hold the shell count, the upper half of the little-endian word at 4. The write
    // also zeroes the lower half. The block's place is valid this time, so the failure has to come
    // from parsing.
    formats::store_le32(&block[4], 9u << 16);  // shell count 9
    const std::vector<formats::CoreBlock> blocks = {{"sky", 0, block.size()}};
    r = load_sky_level_data(blocks, block, 3);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "parsing sky") << r.error().alternate();
    EXPECT_GE(r.error().chain().size(), 2u) << "the cause stays below the step";
}

TEST(SkyLevel, StarRecordsOnlyWhenTheyLieInTheBlock) {
    std::vector<uint8_t> block(200, 0);
    // Each byte holds its own position, and 200 positions fit in a byte without repeating. The
    // first kept byte therefore tells where the copy began.
    for (size_t k = 0; k < block.size(); ++k) block[k] = uint8_t(k);
    struct Case {
        int16_t count;
        int32_t offset;
        size_t kept;
    };
    // A record is 32 bytes and the block is 200. Four records at 72 end at exactly 200 and are
    // kept whole; five would end at 232 and give nothing, not a shortened copy. One record at 168
    // fits and at 169 misses by a byte. Counts and offsets of zero or below also give nothing. Two
    // records at 0x7fffffe0 end at 0x80000020, which no longer fits a signed 32-bit sum.
    const Case cases[] = {
        {2, 64, 64},          {4, 72, 128},  {5, 72, 0},    {0, 64, 0}, {-1, 64, 0},
        {2, 0, 0},            {2, -32, 0},   {1, 168, 32},  {1, 169, 0},
        // 32 × count added to an offset near 2^31 must not wrap into the block.
        {0x7fff, 0x7ff00000, 0}, {2, 0x7fffffe0, 0},
    };
    for (const Case& c : cases) {
        formats::SkyHeader h;
        // The count is the signed 16-bit value at bytes 10 and 11, hence the shift into the upper
        // half of the word at 8. The offset is the whole word at 28.
        formats::store_le32(&h.bytes[8], uint32_t(uint16_t(c.count)) << 16);
        formats::store_le32(&h.bytes[28], uint32_t(c.offset));
        const std::vector<uint8_t> r = sky_star_records(block, h);
        EXPECT_EQ(r.size(), c.kept) << c.count << " at " << c.offset;
        if (!r.empty()) {
            EXPECT_EQ(r[0], uint8_t(c.offset));
        }
    }
}

// The least a sky build needs: the material plug-in, and the image and mesh stores that the
// builder takes as resources. The app must stay declared before w, because w is bound to the app's
// world when the members are initialised in order.
struct SkyWorld {
    App app;
    World& w = app.world();
    SkyWorld() {
        app.add_plugin<MaterialPlugin<SkyMaterial>>("MaterialPlugin<SkyMaterial>");
        w.insert_resource(Images{});
        w.insert_resource(Meshes{});
    }
};

TEST(SkyRender, ShellMeshesInRunsOfOneTexture) {
    SkyWorld s;
    SkyLevelData d = sky_data();
    // Texture 1 did not decode: its runs draw white.
    ASSERT_EQ(d.textures.size(), 2u);
    // The faces still name texture 1 after this, so the builder meets a number with no picture
    // behind it in shells 0 and 3.
    d.textures.pop_back();
    ::testing::internal::CaptureStderr();
    const BuiltSky b = build_sky_shell_meshes(s.w.commands(), d, true, 2, RenderLayers::layer(33),
                                              s.w.res_mut<Meshes>(), s.w.res_mut<Images>(), s.w.res_mut<SkyMaterials>());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The builder only queues its spawns in the command list. Until the queue is applied, the
    // entities it returned have no components to read.
    s.w.apply_commands();
    EXPECT_NE(err.find("sky shell 0: texture 1 has no decoded texture; drawing white"), std::string::npos) << err;
    EXPECT_NE(err.find("sky shell 3: texture 1 has no decoded texture; drawing white"), std::string::npos) << err;
    // Shell 0: textures 0, 0, 1 | 0 give 0, 1, 0; shell 1 one gouraud mesh;
    // shell 2 none; shell 3 one.
    EXPECT_EQ(b.meshes, 5u);
    // Shell 0 has 3 + 1 faces over its two clusters, shell 1 has 2, shell 2 none and shell 3 one,
    // which makes 7.
    EXPECT_EQ(b.triangles, 4u + 2 + 1);
    EXPECT_EQ(b.star_present, 1u);
    // The star position is the number of meshes built before the star shell: three runs of shell 0
    // and one mesh of shell 1 give 4. Shell 2 adds no mesh, so shell 3's first mesh has order 4 as
    // well.
    EXPECT_EQ(b.star_position, 4u) << "the empty star shell sits where the next shell's first mesh does";
    std::vector<std::pair<uint32_t, uint64_t>> orders;
    for (const auto& [e, shell] : b.entities) {
        const SkyMaterial* m = s.w.res<SkyMaterials>().get(s.w.get<MeshMaterial3d<SkyMaterial>>(e)->handle);
        // The order runs on across shells and does not start again at each one. It is what places
        // a mesh among all the sky's draws, so a gap or a repeat here would change the layering.
        orders.push_back({m->order, shell});
        EXPECT_EQ(m->textured, shell != 1);
        EXPECT_EQ(*s.w.get<RenderLayers>(e), RenderLayers::layer(33));
        EXPECT_TRUE(s.w.has<NoFrustumCulling>(e));
    }
    EXPECT_EQ(orders, (std::vector<std::pair<uint32_t, uint64_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 3}}));
    std::vector<std::string> names;
    s.w.each<const Name, const MeshMaterial3d<SkyMaterial>>(
        [&](Entity, const Name& n, const MeshMaterial3d<SkyMaterial>&) { names.push_back(n.value); });
    // A run whose texture is missing keeps that texture's number in its name even though it draws
    // white. The gouraud mesh is named 255, whatever texture number its faces carry.
    EXPECT_EQ(names, (std::vector<std::string>{"sky shell 0 tex 0", "sky shell 0 tex 1", "sky shell 0 tex 0",
                                               "sky shell 1 tex 255", "sky shell 3 tex 1"}));
    // The first mesh: render axes, colours 0 to 255.
    const Mesh* m = s.w.res<Meshes>().get(s.w.get<Mesh3d>(b.entities[0].first)->handle);
    // Two faces give six positions, three per face with no sharing. The console point (x, y, z)
    // becomes (x, z, -y), so (10, 20, 30) turns into (10, 30, -20). Colours stay on the byte
    // scale: a textured corner has 128 for red, and the vertex alpha 0x40 arrives as 64.
    ASSERT_EQ(m->positions.size(), 6u);
    EXPECT_EQ(m->positions[0], (Vec3{10, 30, -20}));
    EXPECT_EQ(m->colours[0].x, 128.0f);
    EXPECT_EQ(m->colours[0].w, 64.0f);
    // Entity 3 is shell 1's mesh, after the three runs of shell 0. Its first colour word
    // 0x80102030 gives red 48 and blue 16, so a swapped byte order would show here.
    const Mesh* g = s.w.res<Meshes>().get(s.w.get<Mesh3d>(b.entities[3].first)->handle);
    EXPECT_EQ(g->colours[0].x, 48.0f);
    EXPECT_EQ(g->colours[0].z, 16.0f);

    // A star shell past the last gives the total; none wanted, no star.
    SkyWorld s2;
    // No mesh belongs to shell 9, so all five meshes count as lying before the stars and the
    // position is 5.
    const BuiltSky past = build_sky_shell_meshes(s2.w.commands(), d, true, 9, RenderLayers::layer(1),
                                                 s2.w.res_mut<Meshes>(), s2.w.res_mut<Images>(),
                                                 s2.w.res_mut<SkyMaterials>());
    EXPECT_EQ(past.star_position, 5u);
    SkyWorld s3;
    const BuiltSky unwanted = build_sky_shell_meshes(s3.w.commands(), d, false, 0, RenderLayers::layer(1),
                                                     s3.w.res_mut<Meshes>(), s3.w.res_mut<Images>(),
                                                     s3.w.res_mut<SkyMaterials>());
    EXPECT_EQ(unwanted.star_present, 0u);
}

TEST(SkyRender, ImagesAndMaterials) {
    formats::SkyTexture t;
    t.width = 2;
    t.height = 1;
    t.index = 7;
    // Alpha is rescaled so that 255 becomes 128, and the fraction is dropped: 254 × 128 / 255 is
    // 127.498 and gives 127. Colour bytes pass through unchanged.
    t.picture.rgba = {1, 2, 3, 255, 4, 5, 6, 254};
    SkyLevelData d;
    d.textures = {t};
    const auto chains = sky_texture_chains(d);
    // The chains are keyed by the texture's own index, here 7, and not by its place in the list,
    // which is 0.
    ASSERT_EQ(chains.count(7), 1u);
    const WorldImage img = world_image_from_mips(chains.at(7), sky_sampler());
    EXPECT_EQ(img.image.width, 2u);
    EXPECT_EQ(img.image.height, 1u);
    EXPECT_EQ(img.image.pixels, (std::vector<uint8_t>{1, 2, 3, 128, 4, 5, 6, 127}));
    ASSERT_TRUE(img.image.sampler.has_value());
    EXPECT_EQ(img.image.sampler->mip_filter, ImageFilter::Nearest);
    EXPECT_EQ(img.image.sampler->address_u, AddressMode::ClampToEdge);
    EXPECT_EQ(img.image.sampler->anisotropy_clamp, 1);
    // 1 × 128 / 255 is 0.502. Rounding to nearest would give 1, so the expected 0 pins the
    // rounding down at the low end too.
    d.textures[0].picture.rgba[3] = 1;
    EXPECT_EQ(world_image_from_mips(sky_texture_chains(d).at(7), sky_sampler()).image.pixels[3], 0);

    // With a depth test that lets everything through, what shows is decided by drawing order, and
    // the bias carries that order: order 3 gives 3 × 1,000,000. The star materials use the same
    // scale, so both have to change together. Gouraud shells write depth and textured ones do not.
    for (bool textured : {false, true}) {
        const Material m = SkyMaterial{{}, 3, textured}.as_material();
        EXPECT_EQ(m.shader, "sky");
        EXPECT_EQ(m.depth_compare, DepthCompare::Always);
        EXPECT_EQ(m.depth_write, !textured);
        EXPECT_EQ(m.depth_bias, 3'000'000.0f);
        EXPECT_EQ(std::find(m.defines.begin(), m.defines.end(), "SKY_TEXTURED") != m.defines.end(), textured);
        ASSERT_TRUE(m.target_blend.has_value());
        EXPECT_EQ(m.target_blend->colour.src, BlendFactor::SrcAlpha);
        // With these factors the source adds nothing to the target's alpha. What is stored there
        // is scaled by one minus the source alpha, so it falls as the sky covers it.
        EXPECT_EQ(m.target_blend->alpha.src, BlendFactor::Zero);
        EXPECT_EQ(m.target_blend->alpha.dst, BlendFactor::OneMinusSrcAlpha);
        EXPECT_TRUE(m.double_sided);
    }
}

TEST(SkyRender, LevelTable) {
    struct Case {
        int32_t level;
        size_t rotations;
        // Empty means a level without a star shell. The optional keeps that apart from shell 0,
        // which a plain number could not do.
        std::optional<uint64_t> star;
        bool first_only;
    };
    const Case cases[] = {{-1, 0, 2, true},  {0, 1, 2, true},  {1, 3, {}, true},  {5, 1, 1, false},
                          {6, 0, 1, true},   {7, 1, 1, false}, {9, 1, {}, true},  {10, 4, {}, false},
                          {13, 0, 2, false}, {14, 2, {}, false}, {15, 0, 1, false}, {16, 3, {}, true},
                          {17, 0, 1, true},  {18, 2, {}, true},  {19, 0, {}, true},  {40, 0, {}, true}};
    for (const Case& c : cases) {
        // The row is looked up for numbers outside the normal range too. Level -1 has a star shell
        // but no rotations, while 19 and 40 both get no rotation, no stars and a first-frame
        // clear.
        const SkyLevelRow r = sky_level_row(c.level);
        EXPECT_EQ(r.rotations.size(), c.rotations) << c.level;
        EXPECT_EQ(r.star_shell, c.star) << c.level;
        EXPECT_EQ(r.first_frame_clear, c.first_only) << c.level;
    }
    // The fields are shell, multiplier, period and tilt. The text prints the tilt as Ry and leaves
    // it out when it is 0. The console's y axis is the render's -z axis, which is why the model
    // below applies the same tilt as Rz(-tilt).
    EXPECT_EQ(sky_level_row(9).rotations[0], (SkyRotation{3, 1, 25000, 0.3f}));
    EXPECT_EQ(sky_level_row(10).rotations[2], (SkyRotation{2, 10, 262144, 0.0f}));
    EXPECT_EQ(format_sky_rotations(sky_level_row(9).rotations),
              (std::vector<std::string>{"shell 3 period 25000 \u00d71 Ry 0.3"}));
    EXPECT_EQ(format_sky_rotations(sky_level_row(10).rotations)[1], "shell 1 period 131072 \u00d75");
}

// A plain model: the angle, then the quaternion of Rz(-tilt) · Ry(phi) written out.
std::array<double, 4> model_rotation(const SkyRotation& r, uint64_t t) {
    // The remainder is taken on integers, so a huge tick loses no precision: 2^40 ticks over a
    // period of 25000 leave 2776. Tick 26214 with multiplier 10 gives 262140, four steps short of
    // a whole turn of 262144.
    const uint64_t c = (r.multiplier * t) % r.period;
    // The angle runs from -pi up to just under pi. The turn and pi are each narrowed to float
    // before the subtraction, so the model carries the same size of rounding as a float
    // computation.
    const double phi = double(float(2.0 * std::numbers::pi / double(r.period) * double(c)) - float(std::numbers::pi));
    const double a = phi / 2, b = -double(r.tilt) / 2;
    // (0, 0, sin b, cos b) × (0, sin a, 0, cos a)
    return {-std::sin(b) * std::sin(a), std::cos(b) * std::sin(a), std::sin(b) * std::cos(a),
            std::cos(b) * std::cos(a)};
}

TEST(SkyRender, RotationsAgainstAPlainModel) {
    const SkyRotation cases[] = {{3, 1, 25000, 0.3f}, {2, 10, 262144, 0.0f}, {0, 2, 131072, 0.0f}};
    for (const SkyRotation& r : cases)
        for (uint64_t t : {uint64_t{0}, uint64_t{1}, uint64_t{12345}, uint64_t{26214}, uint64_t{1} << 40}) {
            const Quat q = sky_shell_rotation(r, t);
            const auto m = model_rotation(r, t);
            // All four components are compared with their signs. A quaternion and its negative are
            // the same rotation, but the negative would fail here.
            EXPECT_NEAR(q.x, m[0], 1e-6) << r.period << " " << t;
            EXPECT_NEAR(q.y, m[1], 1e-6) << r.period << " " << t;
            EXPECT_NEAR(q.z, m[2], 1e-6) << r.period << " " << t;
            EXPECT_NEAR(q.w, m[3], 1e-6) << r.period << " " << t;
        }
    // Multiplier 10 over 262144 ticks: one whole turn in 26214.4 ticks.
    const SkyRotation ten{2, 10, 262144, 0};
    EXPECT_NEAR(sky_shell_rotation(ten, 0).y, -1.0f, 1e-6f) << "a turn starts at -pi";
    // 262144 / 20 is 13107 in integers, and ten times that is 131070, two steps short of half the
    // period. The angle is then about -0.00005 and not exactly 0, hence the wider tolerance.
    EXPECT_NEAR(std::fabs(sky_shell_rotation(ten, 262144 / 20).y), 0.0f, 1e-4f) << "half a turn later, at 0";
}

TEST(SkyRender, SpeedAndTick) {
    struct Case {
        std::optional<std::string> value;
        double speed;
    };
    // Spaces around the number are allowed, but the rest must be one finite number. Trailing
    // letters, inf, nan and an overflow such as 1e309 fall back to 1. Zero and negative speeds are
    // accepted as given.
    for (const Case& c : {Case{std::nullopt, 1.0}, Case{"2", 2.0}, Case{" 0.5 ", 0.5}, Case{"abc", 1.0},
                          Case{"2x", 1.0}, Case{"", 1.0}, Case{"-3", -3.0}, Case{"0", 0.0}, Case{"inf", 1.0},
                          Case{"nan", 1.0}, Case{"1e309", 1.0}})
        EXPECT_EQ(sky_rotation_speed(c.value), c.speed) << c.value.value_or("unset");
    // The tick is ticks × speed, limited to the range of a 64-bit unsigned number, plus one: 100 ×
    // 0.25 + 1 is 26. A negative product or NaN counts as 0 and gives 1.
    EXPECT_EQ(sky_rotation_tick(100, 1.0), 101u);
    EXPECT_EQ(sky_rotation_tick(100, 2.0), 201u);
    EXPECT_EQ(sky_rotation_tick(100, -2.0), 1u);
    EXPECT_EQ(sky_rotation_tick(100, std::nan("")), 1u);
    EXPECT_EQ(sky_rotation_tick(100, 0.25), 26u);
    EXPECT_EQ(sky_rotation_tick(UINT64_MAX / 2, 4.0), 0u) << "saturated, then one more wraps";
}

TEST(SkyRender, DrawSkyLineCameraAndResources) {
    struct Case {
        int32_t level;
        std::optional<std::string> speed;
        std::string tail;
        bool star;
    };
    // The two levels differ in every part of the line: level 9 has a tilt, no stars and a single
    // clear, level 5 has no tilt, stars and a clear each frame. The speed is printed in the case
    // that sets the variable and left out in the one that does not.
    const Case cases[] = {
        {9, std::nullopt, "rotating: [shell 3 period 25000 \u00d71 Ry 0.3]; frame clear: first frame only (the "
                          "gouraud dome is the clear)\n", false},
        {5, "2", "rotating: [shell 1 period 50000 \u00d71] (QZ_SKY_ROT speed 2); frame clear: every frame\n", true},
    };
    for (const Case& c : cases) {
        ScopedEnv env({{"QZ_SKY_ROT", c.speed}});
        SkyWorld s;
        LevelData level;
        level.sky = sky_data(c.level);
        s.w.insert_resource(std::move(level));
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        draw_sky(s.w);
        s.w.apply_commands();
        ::testing::internal::GetCapturedStderr();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "sky: 4 shells (1 gouraud), 5 draws, 7 triangles, 2 textures; " + c.tail);
        // The star order is a resource that exists only when the level has a star shell. Its value
        // 3 comes from the three runs of shell 0 that precede shell 1.
        EXPECT_EQ(s.w.has_resource<SkyStarOrder>(), c.star);
        if (c.star) {
            EXPECT_EQ(s.w.res<SkyStarOrder>().value, 3u) << "shell 1's first mesh";
        }
        ASSERT_TRUE(s.w.has_resource<SkyAnim>());
        size_t cams = 0;
        s.w.each<const SkyCamera, const Camera, const RenderLayers>(
            [&](Entity, const SkyCamera&, const Camera& cam, const RenderLayers& l) {
                ++cams;
                EXPECT_EQ(cam.order, -1);
                EXPECT_EQ(l, RenderLayers::layer(1));
            });
        // The visitor above checks nothing if no entity matches, so the count is what proves that
        // one sky camera was spawned.
        EXPECT_EQ(cams, 1u);
        // The rotating shell starts at its rotation at t = 1, the others at rest.
        const SkyRotation r = sky_level_row(c.level).rotations[0];
        // Even with speed 2 the start is t = 1, because zero elapsed ticks times any speed, plus
        // one, is 1.
        s.w.each<const SkyShellEntity, const Transform>([&](Entity, const SkyShellEntity& e, const Transform& t) {
            if (e.shell == r.shell)
                EXPECT_EQ(t.rotation, sky_shell_rotation(r, 1));
            else
                EXPECT_EQ(t.rotation, Quat{});
        });
    }
    SkyWorld none;
    none.w.insert_resource(LevelData{});
    ::testing::internal::CaptureStdout();
    draw_sky(none.w);
    none.w.apply_commands();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "sky: none in this level; the frame is cleared to the level background\n");
    EXPECT_FALSE(none.w.has_resource<SkyAnim>());
}

TEST(SkyRender, RotateFollowsTheTicksAndTheSpeed) {
    for (double speed : {1.0, 2.0, 0.0}) {
        World w;
        const SkyRotation r{1, 1, 50000, 0};
        // At 777 ticks, speed 1 gives tick 778 and speed 2 gives 1555. Speed 0 is a case of its
        // own: the formula would give tick 1, yet the transform must stay untouched.
        w.insert_resource(SkyAnim{{r}, speed, true});
        w.insert_resource(GameTicks{777});
        const Entity turning = w.spawn(), still = w.spawn();
        w.insert(turning, SkyShellEntity{1});
        w.insert(turning, Transform{});
        w.insert(still, SkyShellEntity{2});
        w.insert(still, Transform{});
        rotate_sky_shells(w);
        const Quat want = speed == 0.0 ? Quat{} : sky_shell_rotation(r, sky_rotation_tick(777, speed));
        EXPECT_EQ(w.get<Transform>(turning)->rotation, want) << speed;
        EXPECT_EQ(w.get<Transform>(still)->rotation, Quat{}) << speed;
    }
}

TEST(SkyRender, ClearYieldedToTheSkyCameraAndHandedBack) {
    World w;
    const Entity game = w.spawn();
    w.insert(game, Camera{});
    w.insert(game, Camera3d{});
    const Entity sky = w.spawn();
    Camera sc;
    sc.order = -1;
    w.insert(sky, sc);
    w.insert(sky, Camera3d{});
    w.insert(sky, SkyCamera{});
    // The sky camera has order -1 and draws first. The game camera must then load colour and depth
    // instead of clearing them, or it would wipe the sky, and the sky camera takes over the
    // clearing of both.
    yield_clear_to_sky_camera(w);
    EXPECT_EQ(w.get<Camera>(game)->clear.mode, ClearColorConfig::Mode::None);
    EXPECT_EQ(w.get<Camera>(game)->depth, DepthLoad::Load);
    EXPECT_EQ(w.get<Camera>(sky)->clear.mode, ClearColorConfig::Mode::Default);
    EXPECT_EQ(w.get<Camera>(sky)->depth, DepthLoad::Clear);
    // The next level has no sky: the game camera clears to the background again.
    w.despawn(sky);
    // The same call has to undo its own earlier change. If the game camera kept None and Load with
    // no sky camera left, nothing would clear the frame.
    yield_clear_to_sky_camera(w);
    EXPECT_EQ(w.get<Camera>(game)->clear.mode, ClearColorConfig::Mode::Default);
    EXPECT_EQ(w.get<Camera>(game)->depth, DepthLoad::Clear);
}

TEST(SkyRender, TheFirstFrameOnlyClear) {
    for (bool first_only : {true, false}) {
        // A fresh app per case makes the first update a true first frame. The second update is
        // where the two modes part.
        App app;
        app.add_system(schedule::Update, apply_sky_clear_mode());
        World& w = app.world();
        const Entity sky = w.spawn();
        w.insert(sky, Camera{});
        w.insert(sky, SkyCamera{});
        w.insert_resource(SkyAnim{{}, 1.0, first_only});
        app.update();
        EXPECT_EQ(w.get<Camera>(sky)->clear.mode, ClearColorConfig::Mode::Default) << "the first frame clears";
        app.update();
        EXPECT_EQ(w.get<Camera>(sky)->clear.mode,
                  first_only ? ClearColorConfig::Mode::None : ClearColorConfig::Mode::Default);
    }
}

TEST(SkyRender, TheSkyCameraFollowsTheGameCamera) {
    World w;
    const Entity game = w.spawn();
    w.insert(game, Camera{});
    w.insert(game, FlyCam{});
    Transform t;
    t.translation = {1, 2, 3};
    t.rotation = Quat::from_axis_angle({0, 1, 0}, 0.5f);
    w.insert(game, t);
    w.insert(game, Projection::of(GameProjection{0.7f, 0.5f, 10.0f, 1000.0f}));
    const Entity sky = w.spawn();
    w.insert(sky, Camera{});
    w.insert(sky, SkyCamera{});
    w.insert(sky, Transform{});
    // The sky starts with its own opening and its own depth range. After the call the two tangents
    // come from the game camera, but near 32 and far 745472 must survive, since the game camera's
    // far of 1000 would cut the sky away.
    w.insert(sky, Projection::of(GameProjection{0.63f, 0.48825f, 32.0f, 745472.0f}));
    follow_world_camera(w);
    EXPECT_EQ(w.get<Transform>(sky)->translation, t.translation);
    EXPECT_EQ(w.get<Transform>(sky)->rotation, t.rotation);
    const GameProjection* g = w.get<Projection>(sky)->as<GameProjection>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->tan_x, 0.7f);
    EXPECT_EQ(g->tan_y, 0.5f);
    EXPECT_EQ(g->near, 32.0f);
    EXPECT_EQ(g->far_units, 745472.0f);
}

}  // namespace
}  // namespace qz::engine
