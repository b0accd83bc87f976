// The water's per-frame systems: frame gating, the wave levels, the draw
// records of the strips, the culling of ripple patches and the water
// pipeline, over WaterState records made by hand in a bare world.
#include "qz-engine/src/water_render/water_buffers.hpp"

#include <gtest/gtest.h>

#include "platform/src/visibility.hpp"
#include "qz-engine/src/level_load.hpp"

namespace qz::engine {
namespace {

Ps2Float f(float v) { return Ps2Float::from_host(v); }

TEST(WaterBuffersRecord, LevelScrollAndRingInOrder) {
    std::array<std::array<Ps2Float, 2>, 8> ring{};
    for (uint32_t k = 0; k < 8; ++k) ring[k] = {Ps2Float::from_bits(100 + 2 * k), Ps2Float::from_bits(101 + 2 * k)};
    const std::array<Ps2Float, 4> params = {f(0.5f), Ps2Float::from_bits(0x7F800000u), f(-0.25f),
                                            Ps2Float::from_bits(0xFFC00000u)};
    const auto r0 = water_draw_record(Ps2Float::from_bits(0x7F800001u), params, 0, ring);
    EXPECT_EQ(r0[0], 0x7F7FFFFFu);
    EXPECT_EQ(r0[1], f(0.5f).bits);
    EXPECT_EQ(r0[2], 0x7F7FFFFFu);
    EXPECT_EQ(r0[3], 0u);
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(r0[4 + k], 100 + k) << k;
    const auto r1 = water_draw_record(f(2.0f), params, 1, ring);
    EXPECT_EQ(r1[0], f(2.0f).bits);
    EXPECT_EQ(r1[1], f(-0.25f).bits);
    EXPECT_EQ(r1[2], 0xFF7FFFFFu);
}

TEST(WaterBuffersCulling, SquaresAgainstTheView) {
    // A camera at the origin looking along render -z (console +y).
    const platform::Transform camera{};
    const platform::Mat4 clip = water_clip_matrix(camera, 640, 480, 0.63f);
    struct Case {
        const char* name;
        float x, y, z;
        bool culled;
    };
    const std::vector<Case> cases = {
        {"ahead", 0, 50, 0, false},
        {"straight behind", 0, -50, 0, true},
        {"far left", -500, 50, 0, true},
        {"far right", 500, 50, 0, true},
        {"straddling the left edge", -40, 50, 0, false},
        {"far above", 0, 50, 500, true},
        {"far below", 0, 50, -500, true},
    };
    for (const Case& c : cases) EXPECT_EQ(water_patch_culled(clip, f(c.x), f(c.y), f(c.z)), c.culled) << c.name;
    // Non-finite centres are taken as the largest finite floats: far off.
    EXPECT_TRUE(water_patch_culled(clip, Ps2Float::from_bits(0x7F800000u), f(50), f(0)));
}

TEST(WaterBuffersCulling, ProjectionWidensPastFourByThree) {
    const platform::Transform camera{};
    const struct {
        uint32_t w, h;
        float x_scale;
    } cases[] = {
        {640, 480, 1.0f / 0.63f},
        {320, 480, 1.0f / 0.63f},  // narrower than 4:3: k = 1
        {1280, 480, 1.0f / ((1280.0f / 480.0f) / 1.3333334f * 0.63f)},
        {640, 0, 1.0f / ((640.0f / 1.0f) / 1.3333334f * 0.63f)},  // height 0 counts as 1
        {0, 0, 1.0f / 0.63f},
    };
    for (const auto& c : cases) {
        const platform::Mat4 clip = water_clip_matrix(camera, c.w, c.h, 0.63f);
        EXPECT_FLOAT_EQ(clip.m[0][0], c.x_scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(clip.m[1][1], 1.0f / (0.775f * 0.63f)) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(clip.m[2][3], -1.0f);
    }
}

// A state with groups of waves 0, 1 and 2, one strip draw in the last.
WaterState wave_state() {
    WaterState s;
    for (uint8_t wave : {0, 1, 2}) {
        WaterGroupDraw g;
        g.wave = wave;
        g.level = f(7.0f);
        s.groups.push_back(g);
    }
    WaterStripDraw sd;
    sd.draws = {0, 3};
    sd.params = {f(0.25f), f(0.0f), f(0.0f), f(0.0f)};
    sd.colour = 5;
    sd.strip.block = {f(0.5f), f(0.0f), f(0.0f), f(0.0f)};  // speed a u
    sd.strip.float_32 = f(1.0f);                           // scale a
    sd.strip.float_36 = f(1.0f);
    sd.strip.word_40 = 2;                                  // counter step
    sd.strip.float_24 = f(3.0f);                           // ring radius
    s.groups[2].strips.push_back(sd);
    s.draw_bytes.assign(3 * 80, 0);  // draw 3 lies past the records
    return s;
}

uint32_t word_of(const std::vector<uint8_t>& b, size_t word) {
    return uint32_t(b.at(4 * word)) | uint32_t(b.at(4 * word + 1)) << 8 | uint32_t(b.at(4 * word + 2)) << 16 |
           uint32_t(b.at(4 * word + 3)) << 24;
}

TEST(WaterBuffersSystems, WaveLevelsMoveInTheirOwnSystem) {
    platform::World w;
    w.insert_resource(wave_state());
    step_water_simulation(w);
    const WaterState* s = w.resource<WaterState>();
    EXPECT_EQ(s->tick, 1u);
    EXPECT_EQ(s->frame, 1u);
    EXPECT_EQ(s->groups[0].level, f(7.0f));
    EXPECT_EQ(s->groups[1].level, game::water_level_value(1));
    EXPECT_EQ(s->groups[2].level, f(7.0f));
    std::vector<std::string> lines;
    update_water_buffers(w, [&](const std::string& l) { lines.push_back(l); });
    s = w.resource<WaterState>();
    EXPECT_EQ(s->last_frame, 1u);
    EXPECT_EQ(s->groups[2].level, game::water_level_value(1));
    EXPECT_EQ(s->groups[0].level, f(7.0f));
    // The strip draw scrolled once and its record written with the level it had.
    const WaterStripDraw& sd = s->groups[2].strips[0];
    EXPECT_EQ(sd.params[0], f(0.75f));
    EXPECT_EQ(sd.colour, 7u);
    EXPECT_EQ(word_of(s->draw_bytes, 0), f(7.0f).bits);
    EXPECT_EQ(word_of(s->draw_bytes, 1), f(0.75f).bits);
    const auto ring = game::water_strip_colours(7, f(3.0f));
    EXPECT_EQ(word_of(s->draw_bytes, 4), ring[0][0].bits);
    EXPECT_EQ(word_of(s->draw_bytes, 19), ring[7][1].bits);
    EXPECT_TRUE(lines.empty());

    // A frame without a simulation step leaves everything as it was.
    const std::vector<uint8_t> before = s->draw_bytes;
    update_water_buffers(w, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(w.resource<WaterState>()->draw_bytes, before);
    EXPECT_EQ(w.resource<WaterState>()->groups[2].strips[0].params[0], f(0.75f));
}

TEST(WaterBuffersSystems, NothingWithoutAWaterState) {
    platform::World w;
    step_water_simulation(w);
    update_water_buffers(w, [](const std::string&) { FAIL(); });
    EXPECT_FALSE(w.resource<WaterState>());
}

TEST(WaterBuffersPipeline, TheWaterMaterialsDrawState) {
    WaterMaterial m;
    m.params = water_params(0.5f, 2.0f, 7, 1830);
    m.draw_buffer = platform::Handle<platform::StorageBuffer>{3};
    m.ripple_buffer = platform::Handle<platform::StorageBuffer>{4};
    const platform::Material p = m.as_material();
    EXPECT_EQ(p.shader, "water");
    EXPECT_TRUE(p.double_sided);
    EXPECT_FALSE(p.depth_write);
    EXPECT_EQ(p.required_attributes,
              (std::vector<uint32_t>{platform::kPositionAttribute, kWaterZ1Attribute, kWaterUvAttribute, kWaterTagAttribute}));
    ASSERT_EQ(p.storage_buffers.size(), 2u);
    EXPECT_EQ(p.storage_buffers[0].first, 4u);
    EXPECT_EQ(p.storage_buffers[0].second.id, 3u);
    EXPECT_EQ(p.storage_buffers[1].first, 5u);
    ASSERT_EQ(p.uniform_blocks.size(), 2u);
    EXPECT_EQ(p.uniform_blocks[1].first, 3u);
    EXPECT_EQ(p.uniform_blocks[1].second.size(), 32u);
    EXPECT_EQ(word_of(p.uniform_blocks[1].second, 4), 7u);
    EXPECT_EQ(word_of(p.uniform_blocks[1].second, 5), 1830u);
    EXPECT_EQ(word_of(p.uniform_blocks[1].second, 6), 1738u);
    EXPECT_EQ(p.uniform_blocks[0].second.size(), 32u);
}

}  // namespace
}  // namespace qz::engine
