// The draws before the shadows on SDL's offscreen driver with Mesa's
// llvmpipe: a blended surface that writes no depth, over an opaque floor
// that a shadow volume encloses, is darkened with the floor when its entity
// is in the pre-shadow pass and drawn over the darkened floor (so brighter)
// when it is not; a blended surface left out of the pass is never
// darkened; the items go back into the transparent phase every frame.
#include "platform/src/pre_shadow_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/src/renderer.hpp"
#include "platform/src/shadow_volume_pass.hpp"
#include "platform/tests/flat_world_shader.hpp"
#include "platform/tests/render_world_fixture.hpp"

namespace qz::platform {
namespace {

const char* kPreShadowFlatFrag = R"(#version 450
layout(std430, binding = 3) readonly buffer Tint { vec4 tint; };
layout(location = 0) out vec4 colour;
void main() { colour = tint; }
)";

constexpr BlendState kPreShadowOver{{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                                    {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};

// A closed box in clip space (the camera has no projection and sits at the
// origin), x and y over [lo, hi], z over [z0, z1].
std::vector<std::array<float, 3>> pre_shadow_box(float lo, float hi, float z0, float z1) {
    const std::array<std::array<float, 3>, 8> c = {{{lo, lo, z0}, {hi, lo, z0}, {hi, hi, z0}, {lo, hi, z0},
                                                    {lo, lo, z1}, {hi, lo, z1}, {hi, hi, z1}, {lo, hi, z1}}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    std::vector<std::array<float, 3>> out;
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(c[size_t(f[k])]);
    return out;
}

class PreShadowTest : public test::RenderWorldTest {
protected:
    void SetUp() override {
        open_render_world("pre-shadow-", {{"flat.vert.glsl", test::kFlatWorldVert}, {"flat.frag.glsl", kPreShadowFlatFrag}},
                          {"shadow_volume.vert.glsl", "shadow_volume.frag.glsl", "shadow_resolve.vert.glsl",
                           "shadow_resolve.frag.glsl", "view.inc.glsl"});
        world.insert_resource(PreShadowPass{});
        world.insert_resource(ShadowVolumePass{});
        target = RenderTarget::to_image(world.resource_mut<Images>()->add(Image::target(16, 16)));
        camera = world.spawn();
        world.insert(camera, Camera{0, target, std::nullopt, ClearColorConfig::custom({0, 0, 0, 1}), true});
        world.insert(camera, Camera3d{});
        world.insert(camera, ShadowVolumeView{});
        // Grey floor over everything; the volume encloses its middle.
        floor = rect({0.5f, 0.5f, 0.5f, 1}, -1, 1, 0.3f, std::nullopt);
        // Half-transparent green on the left, red on the right, in front of
        // the volume, writing no depth.
        green = rect({0, 1, 0, 0.5f}, -1, 0, 0.7f, kPreShadowOver);
        red = rect({1, 0, 0, 0.5f}, 0, 1, 0.7f, kPreShadowOver);
    }

    // A flat rectangle over x in [x0, x1] and every y, at clip depth z.
    Entity rect(std::array<float, 4> rgba, float x0, float x1, float z, std::optional<BlendState> blend,
                const char* shader = "flat") {
        Mesh m;
        m.positions = {{x0, -1, z}, {x1, -1, z}, {x1, 1, z}, {x0, -1, z}, {x1, 1, z}, {x0, 1, z}};
        StorageBuffer tint;
        tint.bytes.resize(sizeof rgba);
        std::memcpy(tint.bytes.data(), rgba.data(), sizeof rgba);
        Material mat;
        mat.shader = shader;
        mat.storage_buffers = {{3, world.resource_mut<StorageBuffers>()->add(tint)}};
        mat.target_blend = blend;
        mat.depth_test = true;
        mat.depth_compare = DepthCompare::GreaterEqual;
        mat.depth_write = !blend;
        mat.double_sided = true;
        mat.alpha_mode = blend ? AlphaMode::Blend : AlphaMode::Opaque;
        Entity e = world.spawn();
        world.insert(e, MeshDraw{world.resource_mut<Meshes>()->add(m), world.resource_mut<Materials>()->add(mat)});
        world.insert(e, Transform{});
        return e;
    }
    void tag(std::initializer_list<Entity> es) {
        PreShadowPass& pass = *world.resource_mut<PreShadowPass>();
        pass.clear();
        for (Entity e : es) pass.tag(e, {0, 0, 0, 0, 0});
    }
    void volumes(bool on) {
        world.resource_mut<ShadowVolumePass>()->vertices =
            on ? std::make_shared<const std::vector<std::array<float, 3>>>(pre_shadow_box(-0.5f, 0.5f, 0.1f, 0.5f))
               : nullptr;
    }
    // The mean of one channel over the pixels [x0, x1) x [4, 12).
    static double mean(const Picture& p, uint32_t x0, uint32_t x1, int channel) {
        double sum = 0;
        for (uint32_t y = 4; y < 12; ++y)
            for (uint32_t x = x0; x < x1; ++x) sum += at(p, x, y)[size_t(channel)];
        return sum / double((x1 - x0) * 8);
    }
    const PreShadowStats& stats() const { return *world.resource<PreShadowStats>(); }

    RenderTarget target;
    Entity camera, floor, green, red;
};

TEST_F(PreShadowTest, ATaggedBlendedSurfaceIsDarkenedWithTheWorldAnUntaggedOneIsNot) {
    // Floor 0.5 grey; inside the volume the picture is multiplied by 0.5.
    // Green tagged: (0.5 + 0.5 x 0.5) x 0.5 = 0.375 green; untagged: 0.5 +
    // 0.5 x 0.25 = 0.625. Red is never tagged: 0.625 red inside.
    struct Case {
        const char* what;
        bool tagged, shadows;
        uint32_t samples;
        double green_shadowed, green_lit, red_shadowed, red_lit;
        double floor_red;  // the red of the floor under the green surface, in the volume
        uint64_t views, items;
    };
    const Case cases[] = {
        {"tagged, with a volume", true, true, 1, 95.6, 191.25, 159.4, 191.25, 31.9, 1, 1},
        {"untagged, with a volume", false, true, 1, 159.4, 191.25, 159.4, 191.25, 31.9, 0, 0},
        {"tagged, no volume: drawn before the transparent items anyway", true, false, 1, 191.25, 191.25, 191.25,
         191.25, 63.75, 1, 1},
        {"tagged, two samples", true, true, 2, 95.6, 191.25, 159.4, 191.25, 31.9, 1, 1},
        {"tagged, four samples", true, true, 4, 95.6, 191.25, 159.4, 191.25, 31.9, 1, 1},
        {"untagged, four samples", false, true, 4, 159.4, 191.25, 159.4, 191.25, 31.9, 0, 0},
    };
    const auto& counts = window->renderer().limits().msaa_sample_counts;
    for (const Case& c : cases) {
        if (std::find(counts.begin(), counts.end(), c.samples) == counts.end()) continue;
        world.insert(camera, Msaa{c.samples});
        if (c.tagged) tag({green});
        else tag({});
        volumes(c.shadows);
        // Twice: what was taken out went back and comes out again.
        for (int frame = 0; frame < 2; ++frame) {
            testing::internal::CaptureStderr();
            const Picture p = capture_frame(target);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err.find("count target"), std::string::npos) << c.what << ": the count target is complete: " << err;
            // Shadowed: x 4..7 (green) and 8..11 (red); lit: x 0..3 and 12..15.
            EXPECT_NEAR(mean(p, 4, 8, 1), c.green_shadowed, 1.5) << c.what << " frame " << frame;
            EXPECT_NEAR(mean(p, 0, 4, 1), c.green_lit, 1.5) << c.what;
            EXPECT_NEAR(mean(p, 8, 12, 0), c.red_shadowed, 1.5) << c.what;
            EXPECT_NEAR(mean(p, 12, 16, 0), c.red_lit, 1.5) << c.what;
            EXPECT_NEAR(mean(p, 4, 8, 0), c.floor_red, 1.5) << c.what << ": the floor's share";
            EXPECT_EQ(stats().views_drawn, c.views) << c.what;
            EXPECT_EQ(stats().items_drawn, c.items) << c.what;
            EXPECT_EQ(stats().items_failed, 0u) << c.what;
            EXPECT_EQ(world.resource<ShadowPassStats>()->views_drawn, c.shadows ? 1u : 0u) << c.what;
        }
    }
}

TEST_F(PreShadowTest, TaggedItemsDrawInTheirOrderAndOpaqueOnesAreLeftWhereTheyAre) {
    volumes(true);
    // A second blended surface over the green one: which of the two is
    // drawn last decides the colour.
    const Entity blue = rect({0, 0, 1, 0.5f}, -1, 0, 0.6f, kPreShadowOver);
    PreShadowPass& pass = *world.resource_mut<PreShadowPass>();
    for (const bool blue_first : {true, false}) {
        pass.clear();
        pass.tag(green, {1, 0, 0, 0, 5});
        pass.tag(blue, blue_first ? DrawOrderWords{0, 9, 9, 9, 9} : kNoDrawOrder);
        const Picture p = capture_frame(target);
        // Blue then green: green over it has the larger share, and the other way round.
        const double g = mean(p, 0, 4, 1), b = mean(p, 0, 4, 2);
        if (blue_first) {
            EXPECT_GT(g, b + 40) << "blue (0, 9, 9, 9, 9) drawn first";
        } else {
            EXPECT_GT(b, g + 40) << "blue without an order drawn after green";
        }
        EXPECT_EQ(stats().items_drawn, 2u);
    }
    // The floor tagged: it is opaque, so nothing is taken out.
    tag({floor});
    const Picture p = capture_frame(target);
    EXPECT_EQ(stats().views_drawn, 0u);
    EXPECT_EQ(stats().items_drawn, 0u);
    // Green, then blue over the darkened floor: 0.5 + 0.5 x (0.5 x 0.25) blue.
    EXPECT_NEAR(mean(p, 4, 8, 2), 143.4, 1.5) << "drawn after the shadows, in the phase's order";
}

TEST_F(PreShadowTest, AFailedDrawIsReportedOnceAndTheFrameGoesOn) {
    volumes(true);
    const Entity broken = rect({1, 1, 1, 0.5f}, -1, 0, 0.65f, kPreShadowOver, "no_such_shader");
    // Not drawn either, but not among the draws before the shadows.
    rect({1, 1, 1, 0.5f}, 0, 1, 0.65f, kPreShadowOver, "no_such_other_shader");
    // A mesh without triangles draws nothing and fails nothing.
    const Entity empty = rect({1, 1, 1, 0.5f}, -1, 0, 0.65f, kPreShadowOver);
    world.resource_mut<Meshes>()->get_mut(world.get<MeshDraw>(empty)->mesh)->positions.clear();
    tag({green, broken, empty});
    testing::internal::CaptureStderr();
    const Picture p = capture_frame(target);
    capture_frame(target);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "pre-shadow draws: 1 of 3 items not drawn: pipeline ";
    ASSERT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << "said once: " << err;
    EXPECT_NE(err.find(": its program did not build\n"), std::string::npos) << err;
    EXPECT_EQ(stats().items_drawn, 3u);
    EXPECT_EQ(stats().items_failed, 1u);
    EXPECT_NEAR(mean(p, 4, 8, 1), 95.6, 1.5) << "the green surface is drawn and darkened all the same";
    EXPECT_EQ(world.resource<ShadowPassStats>()->views_drawn, 1u);
}

// When either shadow program does not build the camera draws no shadows
// that frame (counted as skipped) and its picture is left as it is.
TEST_F(PreShadowTest, AShadowProgramThatDoesNotBuildSkipsTheShadows) {
    volumes(true);
    tag({});
    for (const bool volume_missing : {true, false}) {
        ShadowVolumePass& pass = *world.resource_mut<ShadowVolumePass>();
        pass.volume_shader = volume_missing ? "no_such_volume" : "shadow_volume";
        pass.resolve_shader = volume_missing ? "shadow_resolve" : "no_such_resolve";
        testing::internal::CaptureStderr();
        const Picture p = capture_frame(target);
        testing::internal::GetCapturedStderr();
        const ShadowPassStats& s = *world.resource<ShadowPassStats>();
        EXPECT_EQ(s.views_drawn, 0u) << volume_missing;
        EXPECT_EQ(s.views_skipped, 1u) << volume_missing;
        EXPECT_NEAR(mean(p, 4, 8, 0), 63.75, 1.5) << "the floor under the volume, not darkened";
    }
}

TEST_F(PreShadowTest, OnlyThreeDimensionalCamerasAndWithoutThePassNothingIsReported) {
    volumes(true);
    tag({green});
    // Without shadows on the camera: drawn first, darkened by nothing.
    world.remove<ShadowVolumeView>(camera);
    Picture p = capture_frame(target);
    EXPECT_EQ(stats().views_drawn, 1u);
    EXPECT_EQ(world.resource<ShadowPassStats>()->views_drawn, 0u);
    EXPECT_NEAR(mean(p, 4, 8, 1), 191.25, 1.5);
    world.remove<Camera3d>(camera);
    p = capture_frame(target);
    EXPECT_EQ(stats().views_drawn, 0u);
    EXPECT_NEAR(mean(p, 4, 8, 1), 191.25, 1.5);
    world.remove_resource<PreShadowPass>();
    world.remove_resource<PreShadowStats>();
    capture_frame(target);
    EXPECT_FALSE(world.has_resource<PreShadowStats>());
}

}  // namespace
}  // namespace qz::platform
