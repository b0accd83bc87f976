// The sky's star field on the engine side: the sprite mesh and the count
// prefix, the star textures of each texture set, the generation with its
// statistics line (the title world's level printed unsigned, one batch per
// decoded star texture, the depth bias per slot and batch), the switch, the
// overlay errors of levels 6 and 17, the view test by sign bit, the batch
// capacity, the GPU record, the step's lines and seed, and the upload's
// visibility and buffers.
#include "qz-engine/src/world/sky_stars.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/tests/support/linked_game_play.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using test_support::ScopedEnv;

formats::SkyTexture texture(uint32_t index) {
    formats::SkyTexture t;
    t.index = index;
    t.width = t.height = 1;
    t.picture.rgba = {200, 100, 50, 255};
    return t;
}

// Textures keep the order given, which lets a test list them out of order. Star records and
// overlay stay unset, and a test that needs them fills them in afterwards.
SkyLevelData sky_of(int32_t level, std::vector<uint32_t> textures) {
    SkyLevelData s;
    s.level = level;
    for (uint32_t t : textures) s.textures.push_back(texture(t));
    return s;
}

// An app with the stores the star generator writes to: meshes, images, star materials and storage
// buffers. As in any class, app must be declared before w, which refers to its world.
struct Stores {
    App app;
    World& w = app.world();
    Stores() {
        app.add_plugin<MaterialPlugin<SkyStarMaterial>>("MaterialPlugin<SkyStarMaterial>");
        w.insert_resource(Images{});
        w.insert_resource(Meshes{});
        w.insert_resource(StorageBuffers{});
    }
    struct Run {
        // Empty when no star field was made, whether through the level, the switch or an overlay
        // error. The captured text tells which.
        std::optional<StarSim> sim;
        std::string out, err;
    };
    // Both output streams are captured around the call alone, and the queued spawns are applied
    // afterwards. Tests can therefore compare the text exactly and then look up the star entities.
    // The slot is the place in the sky's drawing order that the stars take.
    Run generate(const SkyLevelData& sky, uint32_t slot) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Run r;
        r.sim = generate_sky_stars(w.commands(), sky, slot, RenderLayers::layer(1), w.res_mut<Meshes>(),
                                   w.res_mut<Images>(), w.res_mut<SkyStarMaterials>(), w.res_mut<StorageBuffers>());
        r.err = ::testing::internal::GetCapturedStderr();
        r.out = ::testing::internal::GetCapturedStdout();
        w.apply_commands();
        return r;
    }
};

TEST(SkyStars, SpriteMeshAndCountPrefix) {
    const Mesh m = sprite_corner_mesh(2);
    ASSERT_EQ(m.attributes.size(), 1u);
    EXPECT_EQ(m.attributes[0].id, kSpriteCornerAttribute);
    EXPECT_EQ(m.attributes[0].format, VertexFormat::U32);
    // Four corners per sprite are numbered straight on, so corner k belongs to sprite k / 4. The
    // second sprite's indices are the first's plus 4, and both triangles of a sprite share the
    // edge from corner 1 to corner 2.
    EXPECT_EQ(m.attributes[0].words, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m.positions.size(), 8u);
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    EXPECT_TRUE(sprite_corner_mesh(0).indices.empty());

    // A 16-byte head is followed by one 48-byte record. The count goes into the first four bytes,
    // low byte first, and is written into the caller's own bytes. The fifth byte keeps 0xaa, so
    // nothing beyond the count is touched.
    std::vector<uint8_t> bytes(16 + 48, 0xaa);
    const StorageBuffer b = make_count_prefixed_buffer(bytes, 0x01020304);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5)), (std::vector<uint8_t>{4, 3, 2, 1, 0xaa}));
    EXPECT_EQ(b.bytes, bytes);
}

TEST(SkyStars, StarTexturesOfEachSet) {
    struct Case {
        uint8_t set;
        std::vector<uint32_t> decoded;
        std::vector<uint8_t> want;
    };
    // Each set has its wanted textures, and those that did not decode drop out: set 4 wants 0 and
    // 1, and with 3 and 1 decoded only 1 is left. The result follows the set's order and not the
    // decoded one, as set 9 with 1, 0 shows. It may be empty.
    const Case cases[] = {
        {1, {0, 1, 2, 3}, {2, 3}}, {2, {0, 1, 2, 3}, {0, 1, 2}}, {0, {0, 1, 2, 3}, {0, 1}}, {4, {3, 1}, {1}},
        {1, {3}, {3}},             {2, {5}, {}},                 {9, {1, 0}, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(star_texture_ids(c.set, sky_of(0, c.decoded)), c.want) << int(c.set);
}

TEST(SkyStars, TheTitleWorldAndItsBatches) {
    ScopedEnv env({{"QZ_SKY_STARS", std::nullopt}, {"QZ_STAR_STATS", std::nullopt}});
    Stores s;
    SkyLevelData sky = sky_of(-1, {1, 0});
    // 70 bytes are two whole 32-byte entries and 6 bytes over. One non-zero byte lies in the first
    // entry and one, at 65, in the tail. The printed line counts both, although the tail does not
    // reach the field.
    sky.star_records.assign(70, 0);
    sky.star_records[3] = 9;
    sky.star_records[65] = 1;
    const auto r = s.generate(sky, 3);
    ASSERT_TRUE(r.sim);
    // Level -1 is printed as a 32-bit unsigned number, 4294967295. The textures were given as 1, 0
    // and are listed as 0, 1. The three kinds add up to the 256 records: 246 + 0 + 10.
    EXPECT_EQ(r.out,
              "sky stars: level 4294967295, 256 records (246 twinkle, 0 fixed, 10 moving), drawn before shell 2 (sky "
              "order slot 3), textures [0, 1], scratch 70 bytes (2 non-zero)\n");
    EXPECT_EQ(r.sim->field.scratch.size(), 2u) << "the partial entry is dropped";
    EXPECT_EQ(r.sim->field.scratch[0][3], 9);
    // Generation prepares the field but leaves the records empty. They come from the routine that
    // the step calls, so nothing can be drawn before the first step.
    EXPECT_TRUE(r.sim->field.records.empty());
    EXPECT_EQ(r.sim->seed, 1234u);
    EXPECT_FALSE(r.sim->stats);
    ASSERT_EQ(r.sim->batches.size(), 2u);
    std::vector<std::tuple<std::string, uint64_t, float>> seen;
    s.w.each<const StarDraw, const Name>([&](Entity e, const StarDraw& d, const Name& n) {
        const SkyStarMaterial* m = s.w.res<SkyStarMaterials>().get(s.w.get<MeshMaterial3d<SkyStarMaterial>>(e)->handle);
        seen.push_back({n.value, d.batch, m->depth_bias});
        // A batch starts hidden because it holds no stars yet; the upload shows it once it has
        // some. Its buffer already has full size, 16 + 48 × 256 = 12304 bytes.
        EXPECT_EQ(*s.w.get<Visibility>(e), Visibility::Hidden);
        EXPECT_TRUE(s.w.has<NoFrustumCulling>(e));
        EXPECT_EQ(s.w.res<StorageBuffers>().get(m->stars)->bytes.size(), 16u + 48 * 256);
    });
    // The bias is slot × 1,000,000 plus the batch number. Floats hold whole numbers exactly up to
    // 2^24, about 16.7 million, so 3,000,000 and 3,000,001 stay apart and the batches keep their
    // order.
    EXPECT_EQ(seen, (std::vector<std::tuple<std::string, uint64_t, float>>{{"sky stars tex 0", 0, 3'000'000.0f},
                                                                          {"sky stars tex 1", 1, 3'000'001.0f}}));
    // The scratch takes each whole 32-byte entry, the last one too.
    for (const auto& [bytes, entries] : {std::pair<size_t, size_t>{64, 2}, {63, 1}, {32, 1}, {31, 0}}) {
        Stores whole;
        SkyLevelData exact = sky_of(-1, {1, 0});
        exact.star_records.assign(bytes, 0);
        const auto rw = whole.generate(exact, 3);
        ASSERT_TRUE(rw.sim) << bytes;
        EXPECT_EQ(rw.sim->field.scratch.size(), entries) << bytes << " bytes";
    }
    // Only texture 1 decoded: one batch, index 0, bias slot × 1,000,000.
    Stores one;
    const auto r1 = one.generate(sky_of(-1, {1}), 2);
    ASSERT_TRUE(r1.sim);
    ASSERT_EQ(r1.sim->batches.size(), 1u);
    // The batch number counts the batches made and is not the texture number. With texture 0
    // missing, texture 1 gets batch 0, and its bias is exactly 2 × 1,000,000.
    EXPECT_EQ(r1.sim->batches[0].texture, 1);
    one.w.each<const StarDraw, const MeshMaterial3d<SkyStarMaterial>>(
        [&](Entity, const StarDraw& d, const MeshMaterial3d<SkyStarMaterial>& m) {
            EXPECT_EQ(d.batch, 0u);
            EXPECT_EQ(one.w.res<SkyStarMaterials>().get(m.handle)->depth_bias, 2'000'000.0f);
        });
}

TEST(SkyStars, LevelsWithoutStarsAndTheSwitch) {
    {
        ScopedEnv env({{"QZ_SKY_STARS", std::nullopt}});
        Stores s;
        // Level 1 has no star shell in the level table. That is a normal case, so nothing is
        // printed, unlike the switch and the overlay errors, which each report themselves.
        const auto r = s.generate(sky_of(1, {0, 1}), 1);
        EXPECT_FALSE(r.sim);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    struct Case {
        const char* value;
        bool off;
    };
    // The value is trimmed and then compared as text, not as a number: 0 with spaces or a newline
    // around it switches the stars off, while 00 leaves them on.
    for (const Case& c : {Case{"0", true}, Case{" 0\n", true}, Case{"00", false}, Case{"1", false}}) {
        ScopedEnv env({{"QZ_SKY_STARS", c.value}});
        Stores s;
        const auto r = s.generate(sky_of(0, {0, 1}), 1);
        EXPECT_EQ(r.sim.has_value(), !c.off) << c.value;
        if (c.off) {
            EXPECT_EQ(r.out,
                      "sky stars: QZ_SKY_STARS=0, not generated or drawn (the rand stream then differs from the "
                      "game's)\n");
        }
    }
}

TEST(SkyStars, TheOverlayOfLevelsSixAndSeventeen) {
    ScopedEnv env({{"QZ_SKY_STARS", std::nullopt}});
    // Unreadable.
    {
        Stores s;
        SkyLevelData sky = sky_of(6, {0, 1, 2});
        // The fresh directory holds no overlay file. Reading does not fail the load; it stores the
        // error in the sky data, and the generator reports it later and makes no field.
        read_sky_overlay(sky, test_support::fresh_dir("sky-stars-none"), 6);
        ASSERT_TRUE(sky.overlay_error);
        const auto r = s.generate(sky, 1);
        EXPECT_FALSE(r.sim);
        // A result of 0 from rfind with start 0 means the text begins with this prefix. The cause
        // in the middle can differ between systems, so only the start and the ending are compared.
        EXPECT_EQ(r.err.rfind("sky stars: reading overlay.bin: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("; stars disabled\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Read, but without the tables.
    {
        Stores s;
        SkyLevelData sky = sky_of(17, {0, 1});
        // The overlay is well formed, but its one section covers 16 bytes at 0x1000, where neither
        // star table lies. This is a different error from an unreadable file and names the level.
        sky.overlay = formats::testing::overlay_file(
            std::vector<formats::testing::OverlaySectionSpec>{{0x1000, std::vector<uint8_t>(16), 1}});
        const auto r = s.generate(sky, 1);
        EXPECT_FALSE(r.sim);
        EXPECT_EQ(r.err, "sky stars: level 17: star tables outside the overlay's data sections; stars disabled\n");
    }
    // With the tables.
    {
        Stores s;
        SkyLevelData sky = sky_of(6, {0, 1, 2});
        std::vector<uint32_t> fixed(12, 0xf);
        // Words 1, 2, 3 become the fixed colours, the fourth word is skipped, and 4, 5, 6, ff
        // become the moving colours. The second section supplies the twelve position words. The
        // line prints them all in hexadecimal and the level with two digits.
        sky.overlay = formats::testing::overlay_file(std::vector<formats::testing::OverlaySectionSpec>{
            {0x1604f0, formats::testing::word_bytes(std::vector<uint32_t>{1, 2, 3, 0, 4, 5, 6, 0xff}), 1},
            {0x1bdf30, formats::testing::word_bytes(fixed), 1}});
        const auto r = s.generate(sky, 1);
        ASSERT_TRUE(r.sim) << r.err;
        EXPECT_EQ(r.sim->field.tables.moving_rgba[3], 0xffu);
        EXPECT_EQ(r.out,
                  "sky stars: level 06, 256 records (234 twinkle, 6 fixed, 16 moving), drawn before shell 1 (sky order "
                  "slot 1), textures [0, 1, 2], scratch 0 bytes (0 non-zero), overlay tables OverlayTables { "
                  "fixed_pos: [f, f, f, f, f, f, f, f, f, f, f, f], fixed_rgba: [1, 2, 3], moving_rgba: [4, 5, 6, ff] "
                  "}\n");
    }
    // Other levels read no overlay.
    SkyLevelData other = sky_of(5, {});
    read_sky_overlay(other, test_support::fresh_dir("sky-stars-none"), 5);
    EXPECT_FALSE(other.overlay);
    // The directory is as empty as in the first case, so a missing error proves that no read was
    // tried for level 5.
    EXPECT_FALSE(other.overlay_error);
}

// Writes a record byte by byte at the offsets the code under test reads: texture at 2, colour at
// 4, angle at 8, position at 16, 20 and 24, size at 28. The texture is signed, so -1 is stored as
// 0xff. Arguments are in console axes.
game::SkyStarRecord star(int8_t texture, float x, float y, float z, float size, float angle = 0.0f,
                         uint32_t rgba = 0x80808080) {
    game::SkyStarRecord r;
    r.bytes[2] = static_cast<uint8_t>(texture);
    formats::store_le32(&r.bytes[4], rgba);
    formats::store_le32(&r.bytes[8], std::bit_cast<uint32_t>(angle));
    formats::store_le32(&r.bytes[16], std::bit_cast<uint32_t>(x));
    formats::store_le32(&r.bytes[20], std::bit_cast<uint32_t>(y));
    formats::store_le32(&r.bytes[24], std::bit_cast<uint32_t>(z));
    formats::store_le32(&r.bytes[28], std::bit_cast<uint32_t>(size));
    return r;
}

// Batches with their bytes laid out but no GPU buffer, which is enough for culling. The byte size
// must match the capacity: a 16-byte head and 48 bytes per star.
StarSim sim_with(std::vector<uint8_t> textures, uint32_t capacity) {
    StarSim s;
    for (uint8_t t : textures) {
        StarBatch b;
        b.texture = t;
        b.capacity = capacity;
        b.bytes.assign(16 + 48 * capacity, 0);
        s.batches.push_back(b);
    }
    return s;
}

TEST(SkyStars, TheViewTestBySignBit) {
    // An identity camera looks along −z (render), that is +y (console); a
    // console star (x, y, z) lies at depth y, x across and z up.
    struct Case {
        const char* what;
        game::SkyStarRecord r;
        bool passes;
    };
    // With both tangents 0.5, a star at depth y is inside while 0.5 × y minus its sideways
    // distance, widened by its size, has a clear sign bit. For (1, 2) that is 1 - 1 = +0.0 and
    // passes; 1.001 gives -0.001 and fails. At the eye the result is -0.0, which an ordinary
    // comparison with 0 would let in but the sign bit keeps out.
    const Case cases[] = {
        {"ahead", star(0, 0, 100, 0, 1), true},
        {"on the edge, +0.0", star(0, 1, 2, 0, 0), true},
        {"at the eye, -0.0", star(0, 0, 0, 0, 0), false},
        {"just outside", star(0, 1.001f, 2, 0, 0), false},
        {"on the top edge, +0.0", star(0, 0, 10, 5, 0), true},
        {"above the top", star(0, 0, 10, 5.01f, 0), false},
        {"behind, small", star(0, 0, -10, 0, 0.5f), false},
        {"behind, large enough to reach in", star(0, 0, -10, 0, 100), true},
        {"negative texture", star(-1, 0, 100, 0, 1), false},
        {"texture without batch", star(7, 0, 100, 0, 1), false},
    };
    for (const Case& c : cases) {
        StarSim s = sim_with({0}, 4);
        s.field.records = {c.r};
        cull_sky_stars(s, Quat{}, 0.5f, 0.5f);
        // A star whose texture is negative or has no batch is left out of the drawn count as well
        // as the batch, even when it lies in view.
        EXPECT_EQ(s.drawn, c.passes ? 1u : 0u) << c.what;
        EXPECT_EQ(s.batches[0].count, c.passes ? 1u : 0u) << c.what;
    }
    // A camera turned a quarter about the vertical sees what lay to its side.
    StarSim turned = sim_with({0}, 4);
    // A quarter turn about the vertical swings the view from render -z to -x. The star at console
    // x = -100 is then 100 straight ahead.
    turned.field.records = {star(0, -100, 0, 0, 1)};
    cull_sky_stars(turned, Quat::from_axis_angle({0, 1, 0}, std::numbers::pi_v<float> / 2), 0.5f, 0.5f);
    EXPECT_EQ(turned.drawn, 1u);
}

TEST(SkyStars, BatchesFillToTheirCapacityAndDrawnCountsAll) {
    StarSim s = sim_with({0, 1}, 2);
    // Three stars go to a batch that holds two, and the colours 0x11, 0x12, 0x13 tell them apart.
    // The third is in view, so it counts as drawn, but it gets no place in the batch.
    for (int k = 0; k < 3; ++k) s.field.records.push_back(star(1, 0, 100 + k, 0, 1, 0, 0x11 + k));
    s.field.records.push_back(star(0, 0, 50, 0, 1));
    cull_sky_stars(s, Quat{}, 0.63f, 0.48825f);
    EXPECT_EQ(s.drawn, 4u);
    EXPECT_EQ(s.batches[1].count, 2u);
    EXPECT_EQ(s.batches[0].count, 1u);
    // The offset is the 16-byte head, one 48-byte record and 32 bytes to the colour word: the
    // second star's colour. Finding 0x12 there shows that the batch keeps the first stars and
    // their order.
    EXPECT_EQ(formats::load_le32(&s.batches[1].bytes[16 + 48 + 32]), 0x12u) << "in record order";
    // A second frame starts the counts again.
    s.field.records.resize(1);
    // The one star left belongs to texture 1. Batch 0 must fall back to 0 although nothing is
    // added to it in this pass, so the counts are cleared for all batches before filling.
    cull_sky_stars(s, Quat{}, 0.63f, 0.48825f);
    EXPECT_EQ(s.batches[1].count, 1u);
    EXPECT_EQ(s.batches[0].count, 0u);
    EXPECT_EQ(s.drawn, 1u);
}

TEST(SkyStars, TheGpuRecord) {
    for (float angle : {0.0f, 0.5f, -2.0f}) {
        game::SkyStarRecord r = star(0, 3, 40, 5, 2, angle, 0x80402010);
        r.bytes[3] = 0x48;
        const auto g = star_gpu_record(r, 40.0f);
        auto f = [&](size_t at) { return std::bit_cast<float>(formats::load_le32(&g[at])); };
        // Sine and cosine come from the same console arithmetic as the code under test. Host
        // functions could differ in the last bits and break the exact comparisons below.
        const formats::Ps2SinCos sc = formats::ps2_sincos(formats::Ps2Float::from_host(angle));
        // The scale is size × 832 / depth, here 2 × 832 / 40 = 41.6. At angle 0 the two axes come
        // to 41.6 and 44.2, since the second part of each axis is stretched by 1.0625.
        const float s = 2.0f * 832.0f / 40.0f;
        // The console position (3, 40, 5) is stored in render axes as (3, 5, -40), the same swap
        // as for the shell meshes.
        EXPECT_EQ(f(0), 3.0f);
        EXPECT_EQ(f(4), 5.0f);
        EXPECT_EQ(f(8), -40.0f);
        EXPECT_EQ(f(12), s * sc.cos.to_host()) << angle;
        EXPECT_EQ(f(16), 1.0625f * s * sc.sin.to_host()) << angle;
        EXPECT_EQ(f(20), -s * sc.sin.to_host()) << angle;
        EXPECT_EQ(f(24), 1.0625f * s * sc.cos.to_host()) << angle;
        EXPECT_EQ(formats::load_le32(&g[28]), 0u);
        EXPECT_EQ(formats::load_le32(&g[32]), 0x80402010u);
        // This word is a flag that is 1 when the record's byte 3 is 0x48, as set above. The check
        // after the loop covers a record without that value.
        EXPECT_EQ(formats::load_le32(&g[36]), 1u);
        EXPECT_EQ(formats::load_le32(&g[40]) | formats::load_le32(&g[44]), 0u);
    }
    EXPECT_EQ(formats::load_le32(&star_gpu_record(star(0, 0, 1, 0, 1), 1.0f)[36]), 0u) << "no 0x48, no flag";
}

// Makes one record on its first call and draws from the seed each call.
class RecordingRoutine final : public game::StarRecordRoutine {
public:
    std::vector<uint32_t> seeds;
    void advance_star_records(game::StarField& field, uint32_t& seed) override {
        // The seed is noted before it is advanced, so the first entry is the seed the step handed
        // in. The unsigned multiplication wraps at 2^32, and the result goes back through the
        // reference.
        seeds.push_back(seed);
        if (field.records.empty()) field.records.push_back(star(0, 0, 10, 0, 1, 0, 0xabcdef01));
        seed = seed * 1103515245u + 12345u;
    }
};

TEST(SkyStars, TheStepsLinesAndSeed) {
    for (bool stats : {false, true}) {
        World w;
        StarSim s;
        s.stats = stats;
        auto routine = std::make_shared<RecordingRoutine>();
        // The test keeps its own share of the routine. The simulation is moved into the world in
        // the next line, and the recorded seeds must stay readable after that.
        s.routine = routine;
        w.insert_resource(std::move(s));
        ::testing::internal::CaptureStdout();
        for (int k = 0; k < 120; ++k) step_sky_stars(w);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const uint32_t after = 1234u * 1103515245u + 12345u;
        // The hash is taken after 120 steps but compared with the line for frame 1. That works
        // because the routine adds its one record on the first call and leaves it unchanged
        // afterwards.
        const uint64_t hash = game::star_records_hash(w.res<StarSim>().field.records);
        std::string want = fmt::format(
            "sky stars: frame 1 rng 0x000004d2 -> {:#010x}, records hash {:016x}, star 0 rgba abcdef01, drawn 0 "
            "(last frame)\n",
            after, hash);
        EXPECT_EQ(out.substr(0, want.size()), want);
        const size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
        // Without statistics only frame 1 prints a line. With them frames 60 and 120 print too,
        // which makes three lines in 120 steps.
        EXPECT_EQ(lines, stats ? 3u : 1u) << out;
        if (stats) {
            EXPECT_NE(out.find("sky stars: frame 60 rng "), std::string::npos) << out;
            EXPECT_NE(out.find("sky stars: frame 120 rng "), std::string::npos) << out;
        }
        EXPECT_EQ(w.res<StarSim>().steps, 120u);
        EXPECT_EQ(routine->seeds[1], after) << "the field's own seed advances in place";
    }
    // With the play state, its seed is the one drawn from.
    World w;
    StarSim s;
    auto routine = std::make_shared<RecordingRoutine>();
    s.routine = routine;
    w.insert_resource(std::move(s));
    test_support::link_game_play(w).tick.seed = 77;
    ::testing::internal::CaptureStdout();
    step_sky_stars(w);
    ::testing::internal::GetCapturedStdout();
    // The play state's seed 77 is handed to the routine and the advanced value is written back
    // there. The field's own seed stays at 1234, so it serves only when there is no play state.
    EXPECT_EQ(routine->seeds, (std::vector<uint32_t>{77}));
    EXPECT_EQ(w.res<game::Play>().tick.seed, 77u * 1103515245u + 12345u);
    EXPECT_EQ(w.res<StarSim>().seed, 1234u);
    // No field: nothing.
    World none;
    step_sky_stars(none);
}

TEST(SkyStars, UploadShowsFilledBatchesAndWritesTheirBuffers) {
    World w;
    w.insert_resource(StorageBuffers{});
    StarSim s = sim_with({0, 1}, 4);
    // The buffers start as copies of the zeroed batch bytes. A count that is still 0 later
    // therefore means that nothing was written to that buffer.
    for (StarBatch& b : s.batches) b.buffer = w.res_mut<StorageBuffers>().add(StorageBuffer{b.bytes, "stars"});
    s.field.records = {star(1, 0, 100, 0, 1), star(1, 0, 90, 0, 1)};
    w.insert_resource(std::move(s));
    std::array<Entity, 2> batch{};
    for (uint64_t k = 0; k < 2; ++k) {
        batch[k] = w.spawn();
        w.insert(batch[k], StarDraw{k});
        w.insert(batch[k], Visibility::Hidden);
    }
    // Without a sky camera nothing happens.
    upload_sky_stars(w);
    EXPECT_EQ(*w.get<Visibility>(batch[1]), Visibility::Hidden);
    const Entity cam = w.spawn();
    w.insert(cam, SkyCamera{});
    w.insert(cam, Transform{});
    w.insert(cam, Projection::of(GameProjection{0.63f, 0.48825f, 32.0f, 745472.0f}));
    upload_sky_stars(w);
    EXPECT_EQ(*w.get<Visibility>(batch[0]), Visibility::Hidden);
    EXPECT_EQ(*w.get<Visibility>(batch[1]), Visibility::Inherited);
    const StarSim& after = w.res<StarSim>();
    EXPECT_EQ(after.drawn, 2u);
    const StorageBuffer* b1 = w.res<StorageBuffers>().get(after.batches[1].buffer);
    EXPECT_EQ(formats::load_le32(b1->bytes.data()), 2u);
    // The first record follows the 16-byte head, and its third float is the render z. The star at
    // console y = 100 comes out as -100, so it is the first one in record order.
    EXPECT_EQ(std::bit_cast<float>(formats::load_le32(&b1->bytes[16 + 8])), -100.0f);
    const StorageBuffer* b0 = w.res<StorageBuffers>().get(after.batches[0].buffer);
    EXPECT_EQ(formats::load_le32(b0->bytes.data()), 0u) << "an empty batch is not uploaded";
    // The stars leave the view: the batch hides again, its buffer keeps the last stars.
    w.res_mut<StarSim>().field.records = {star(1, 0, -100, 0, 1)};
    upload_sky_stars(w);
    EXPECT_EQ(*w.get<Visibility>(batch[1]), Visibility::Hidden);
    EXPECT_EQ(formats::load_le32(w.res<StorageBuffers>().get(after.batches[1].buffer)->bytes.data()), 2u);
}

// The upload runs after this frame's sky camera and projections are set and
// before the visibility is propagated: a stand-in of each camera or
// projection system, added after the plug-in (each in an app of its own, so
// that no other order puts it first), sees the batch as the last frame left
// it, and the shown batch is visible in the very frame it fills.
TEST(SkyStars, TheUploadFollowsThisFramesViewAndPrecedesThePropagation) {
    for (const platform::SystemLabel label :
         {kFollowWorldCameraSystem, kGameProjectionAspectSystem, system_labels::kFlightProjectionSystem}) {
        SCOPED_TRACE(std::string(label.name()));
        App app;
        World& w = app.world();
        app.add_plugin<SkyStarsPlugin>();
        w.insert_resource(StorageBuffers{});
        StarSim s = sim_with({0, 1}, 4);
        for (StarBatch& b : s.batches) b.buffer = w.res_mut<StorageBuffers>().add(StorageBuffer{b.bytes, "stars"});
        s.field.records = {star(1, 0, 100, 0, 1), star(1, 0, 90, 0, 1)};
        w.insert_resource(std::move(s));
        const Entity shown = w.spawn();
        w.insert(shown, StarDraw{1});
        w.insert(shown, Visibility::Hidden);
        // Starts as not visible, so the final check can only hold if the propagation ran in this
        // update and after the upload.
        w.insert(shown, InheritedVisibility{false});
        const Entity cam = w.spawn();
        w.insert(cam, SkyCamera{});
        w.insert(cam, Transform{});
        w.insert(cam, Projection::of(GameProjection{0.63f, 0.48825f, 32.0f, 745472.0f}));
        std::optional<Visibility> seen;
        app.add_system(schedule::PostUpdate, make_system(label, [&seen, shown](World& world) {
                           seen = *world.get<Visibility>(shown);
                       }));
        app.update();
        EXPECT_EQ(seen, Visibility::Hidden);
        EXPECT_EQ(*w.get<Visibility>(shown), Visibility::Inherited);
        ASSERT_NE(w.get<InheritedVisibility>(shown), nullptr);
        // Visibility is what the upload sets, and this is what the propagation derives from it. If
        // the propagation came first, the stars would appear one frame late.
        EXPECT_TRUE(w.get<InheritedVisibility>(shown)->visible);
    }
}

}  // namespace
}  // namespace qz::engine
