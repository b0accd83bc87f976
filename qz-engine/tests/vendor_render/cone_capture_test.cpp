// The vendor's light cones drawn on SDL's offscreen driver and llvmpipe over
// a grey clear colour: the vendor's own cone through its matrix on the left,
// and on the right the cone of a class-11 moby that the moby link names (its
// word 12 naming another moby, its size at 144, awake), whose upper right
// face has a vertex index of 9 and is left out with one line. A second
// class-11 moby with the same link but used (state 3) casts none. Each cone
// is a flat 3 x 3 grid of vertices facing the camera, textured in orange; the
// rings are blue. The run happens in a child process, which ends with the
// status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/display_blend.hpp"
#include "qz-engine/src/fog_state.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::engine::vendor_render {
namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

constexpr std::array<uint8_t, 3> kConeClear{100, 100, 100};
constexpr std::array<uint8_t, 4> kConeOrange{200, 80, 40, 255}, kConeRingBlue{40, 80, 200, 255};

formats::RgbaPicture cone_capture_texture(const std::array<uint8_t, 4>& texel) {
    formats::RgbaPicture p{std::vector<uint8_t>(4 * 4 * 4), 4, 4};
    for (size_t i = 0; i < 16; ++i) std::copy(texel.begin(), texel.end(), p.rgba.begin() + std::ptrdiff_t(4 * i));
    return p;
}

// Nine vertices 0.4 apart in x and z, row by row from the bottom; the four
// faces lower left, lower right, upper left, upper right.
ConeShape cone_capture_shape() {
    ConeShape s;
    for (size_t i = 0; i < kConeVertices; ++i) {
        s.vertices[i] = {(float(i % 3) - 1) * 0.4f, 0, (float(i / 3) - 1) * 0.4f};
        s.uvs[i] = {float(i % 3) * 0.5f, float(i / 3) * 0.5f};
        s.colours[i] = 0x80808080;
    }
    s.faces = {{{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}}};
    return s;
}

game::MobyRecord cone_capture_moby(uint8_t state, float x, float z) {
    game::MobyRecord m;
    m.class_id = kConeMobyClass;
    m.state = state;
    m.position.x = formats::Ps2Float::from_host(x);
    m.position.z = formats::Ps2Float::from_host(z);
    m.pvars.assign(148, 0);
    return m;
}

[[noreturn]] void run_cone_capture_app() {
    platform::App app;
    ts::add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    LevelData level;
    level.particles.banks.emplace();
    level.particles.banks->fx_textures.resize(28);
    level.particles.banks->fx_textures[kConeTexture] = cone_capture_texture(kConeOrange);
    level.particles.banks->fx_textures[kConeRingTexture] = cone_capture_texture(kConeRingBlue);
    app.insert_resource(std::move(level));
    // No fog: its colour's fourth word (the switch) is 0.
    app.insert_resource(GameFog{});
    app.insert_resource(VendorGfx{});
    // The feed as the program has it: the moby link names the cone mobys.
    app.insert_resource(VendorFeed{});
    gameplay::Play play;
    play.game.tick.frame = 3;
    // Row 0 casts the cone, row 1 is what it names, row 2 is used.
    play.game.tick.mobys.records = {cone_capture_moby(2, 0.5f, 0), game::MobyRecord{}, cone_capture_moby(3, 0, 1.0f)};
    for (const uint64_t row : {0u, 2u}) {
        game::pvar_write_u32(play.game.tick.mobys, row, 12, 2);
        game::pvar_write_f32(play.game.tick.mobys, row, 144, formats::Ps2Float::from_host(1.0f));
    }
    app.insert_resource(std::move(play));
    VendorRt rt;
    ConeRecord cone{cone_capture_shape(), cone_capture_shape()};
    cone.b.faces[3] = {4, 5, 7, 9};
    rt.live_cone = cone;
    rt.flags = 1;
    rt.cone_switch = 1;
    rt.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-0.5f, 0, 0}}};
    app.insert_resource(std::move(rt));
    app.insert_resource(platform::ClearColor{kConeClear[0] / 255.0f, kConeClear[1] / 255.0f, kConeClear[2] / 255.0f, 1.0f});
    ts::add_capture_camera(app, 2.0f);
    app.add_system(platform::schedule::Update, platform::make_system(kScreenCanvasSystem, screen_canvas_system));
    ts::run_capture_app(app);
}

struct ConeCapture : ts::CaptureFixture {
    ConeCapture() : CaptureFixture("cone-capture-") {}
};

struct ConeCaptureBox {
    uint32_t left = ~0u, right = 0, top = ~0u, bottom = 0;
};

TEST_F(ConeCapture, TheVendorsConeAndALinkedMobysConeWithoutItsUnsoundFace) {
    const fs::path file = dir / "cones.png";
    ts::ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_cone_capture_app(), ::testing::ExitedWithCode(0),
                "vendor render: 1 cone face\\(s\\) with a vertex index past 8 left out");
    auto picture = platform::read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    const uint32_t width = picture->width, height = picture->height;
    ASSERT_EQ(height, 416u);
    const auto orange = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &picture->pixels[3 * (size_t{y} * width + x)];
        return std::abs(p[0] - kConeOrange[0]) <= 2 && std::abs(p[1] - kConeOrange[1]) <= 2 &&
               std::abs(p[2] - kConeOrange[2]) <= 2;
    };
    // Each half of the picture holds one cone: find its box.
    std::array<ConeCaptureBox, 2> boxes{};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (!orange(x, y)) continue;
            ConeCaptureBox& b = boxes[x < width / 2 ? 0 : 1];
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    // The orange pixels of each box's quarters: upper left, upper right,
    // lower left, lower right.
    std::array<std::array<size_t, 4>, 2> quarters{};
    for (size_t k = 0; k < 2; ++k) {
        const ConeCaptureBox& b = boxes[k];
        ASSERT_LT(b.left + 40, b.right) << "cone " << k;
        ASSERT_LT(b.top + 40, b.bottom) << "cone " << k;
        const uint32_t mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
        for (uint32_t y = b.top; y <= b.bottom; ++y)
            for (uint32_t x = b.left; x <= b.right; ++x)
                if (x != mx && y != my && orange(x, y)) ++quarters[k][(y > my ? 2 : 0) + (x > mx ? 1 : 0)];
    }
    // The vendor's cone is whole; the moby's lacks its upper right face.
    for (size_t q = 0; q < 4; ++q) EXPECT_GT(quarters[0][q], 800u) << "the vendor's cone, quarter " << q;
    for (const size_t q : {0u, 2u, 3u}) EXPECT_GT(quarters[1][q], 800u) << "the moby's cone, quarter " << q;
    EXPECT_LT(quarters[1][1], quarters[1][0] / 50) << "the left-out face";
    // Both are the same size: the moby's cone is scaled by its size 1.
    EXPECT_NEAR(double(boxes[1].right - boxes[1].left), double(boxes[0].right - boxes[0].left), 3.0);
    EXPECT_NEAR(double(boxes[1].bottom - boxes[1].top), double(boxes[0].bottom - boxes[0].top), 3.0);
    const auto digest = ts::png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the cones' drawing moves it.
    EXPECT_EQ(*digest, 0x2687c14d01754649u) << fmt::format("digest {:#018x}", *digest);
}

}  // namespace
}  // namespace qz::engine::vendor_render
