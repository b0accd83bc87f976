// Full-screen passes on SDL's offscreen driver with Mesa's llvmpipe: their
// order within and across the two places around the sprites, the write
// pair (each pass reads the one before it), records per camera and frame,
// the viewport, multisampling, a resized window and a pass whose shader
// does not build.
#include "qz_build_paths.hpp"
#include "platform/src/fullscreen_pass.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/src/default_plugins.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"
#include "platform/tests/flat_world_shader.hpp"
#include "platform/tests/render_world_fixture.hpp"

namespace qz::platform {
namespace {

namespace fs = std::filesystem;
using PassRgba = test::Rgba8;

// A flat colour from the defines, for the world.
const char* kPassTestFlatVert = test::kFlatWorldVert;
// A material that carries no defines takes the #else branch and draws green, so the RED define is
// the one switch between the two colours the meshes of these tests can have.
const char* kPassTestFlatFrag = R"(#version 450
layout(location = 0) out vec4 colour;
void main() {
#if defined(RED)
    colour = vec4(1.0, 0.0, 0.0, 1.0);
#else
    colour = vec4(0.0, 1.0, 0.0, 1.0);
#endif
}
)";
// Passes: add the record, multiply by it.
const char* kPassAddFrag = R"(#version 450
layout(binding = 0) uniform sampler2D picture;
layout(std140, binding = 2) uniform Record { vec4 value; };
layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;
void main() { colour = clamp(texture(picture, source_uv) + value, 0.0, 1.0); }
)";
// All four channels are scaled, alpha too: a record of 0.5 throughout turns an opaque 255 into
// 128, which is why many expected pixels below have alpha 128. The add records hold 0 in their
// last component and leave alpha alone.
const char* kPassMulFrag = R"(#version 450
layout(binding = 0) uniform sampler2D picture;
layout(std140, binding = 2) uniform Record { vec4 value; };
layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;
void main() { colour = texture(picture, source_uv) * value; }
)";

// The records: one component per pass kind, on the camera.
struct AddRecord {
    // Sixteen bytes, laid out as the single vec4 of the shader's std140 Record block. The bytes
    // reach the pass uninterpreted, so a change here has to keep to the std140 layout and be
    // matched in the shader source.
    std::array<float, 4> value{};
};
// Has the same layout as AddRecord but is a type of its own, since the component type is what
// tells the two passes' records apart and lets one camera hold both. A default value is all zeros,
// which would multiply the picture to black.
struct MulRecord {
    std::array<float, 4> value{};
};

// Builds a pass whose settings are the camera's T component. The shader name without its
// ".frag.glsl" ending doubles as the label, which is the name the error messages are searched for.
// T has to be trivially copyable, because its bytes are copied as they lie in memory.
template <typename T>
FullscreenPassKind pass_kind(std::string shader, PassPlace place, uint32_t order) {
    FullscreenPassKind k;
    // The label must be copied before the next statement moves the string away.
    k.label = shader;
    k.shader = std::move(shader);
    k.place = place;
    k.order = order;
    // Returning nullopt for a camera without a T is how a pass is switched off for that camera.
    // The component is looked up on each call, so a test can change or remove a record between two
    // captures without registering the pass again. Nothing is captured, so the kind can be copied
    // and stored freely.
    k.record = [](const World& w, Entity camera) -> std::optional<std::vector<uint8_t>> {
        const T* t = w.get<T>(camera);
        if (!t) return std::nullopt;
        std::vector<uint8_t> bytes(sizeof(T));
        std::memcpy(bytes.data(), t, sizeof(T));
        return bytes;
    };
    return k;
}

class FullscreenPassTest : public test::RenderWorldTest {
protected:
    void SetUp() override {
        open_render_world("fullscreen-pass-",
                          {{"flat.vert.glsl", kPassTestFlatVert},
                           {"flat.frag.glsl", kPassTestFlatFrag},
                           {"pass_add.frag.glsl", kPassAddFrag},
                           {"pass_mul.frag.glsl", kPassMulFrag}},
                          {"sprite.vert.glsl", "sprite.frag.glsl", "view.inc.glsl", "fullscreen.vert.glsl"});
        // Has to be in the world before a test calls passes(), which dereferences the resource
        // pointer without checking it.
        world.insert_resource(FullscreenPasses{});
    }

    FullscreenPasses& passes() { return *world.resource_mut<FullscreenPasses>(); }

    // Cameras made here all have order 0; a test that needs one camera drawn ahead of another
    // builds the Camera itself.
    Entity camera(RenderTarget target, ClearColor clear, std::optional<Viewport> vp = {}) {
        Entity e = world.spawn();
        world.insert(e, Camera{0, target, vp, ClearColorConfig::custom(clear), true});
        return e;
    }

    // A quad over the clip square's x from x0 to x1 and y from y0 to y1.
    void cover(float x0, float x1, bool red, float y0 = -1, float y1 = 1) {
        Mesh m;
        m.topology = Mesh::Topology::TriangleStrip;
        // Left edge first, then right, each from y0 to y1: as a strip this gives two triangles
        // sharing the diagonal from (x0, y1) to (x1, y0), which together fill the rectangle.
        m.positions = {{x0, y0, 0.5f}, {x0, y1, 0.5f}, {x1, y0, 0.5f}, {x1, y1, 0.5f}};
        Material mat;
        mat.shader = "flat";
        if (red) mat.defines = {"RED"};
        Entity e = world.spawn();
        world.insert(e, MeshDraw{world.resource_mut<Meshes>()->add(m), world.resource_mut<Materials>()->add(mat)});
    }

    // Draws one frame of `w` x `h` drawable pixels and returns the capture of `source`.
    Picture capture(RenderTarget source, uint32_t w = 1024, uint32_t h = 768) {
        return capture_frame(source, std::array<uint32_t, 2>{w, h});
    }

    // One step of tolerance per channel absorbs rounding to bytes: halving 51 gives 25.5, which
    // may be stored as 25 or 26 where a test expects 26.
    static bool near(PassRgba a, PassRgba b) {
        for (size_t k = 0; k < 4; ++k)
            if (std::abs(int(a[k]) - int(b[k])) > 1) return false;
        return true;
    }

};

// A macro, so that a failure is reported at the line of the test that used it; the do/while makes
// it one statement, usable as the body of an unbraced for. A colour written in place needs
// parentheses around it, since the preprocessor would split its braces at the commas.
#define EXPECT_PIXEL(picture, x, y, want)                                                                    \
    do {                                                                                                     \
        const PassRgba got_ = at(picture, x, y);                                                             \
        EXPECT_TRUE(near(got_, want)) << "at " << (x) << "," << (y) << ": " << int(got_[0]) << " "           \
                                      << int(got_[1]) << " " << int(got_[2]) << " " << int(got_[3]);       \
    } while (0)

TEST_F(FullscreenPassTest, PassesRunInTheirOrderEachReadingTheOneBefore) {
    const auto target = RenderTarget::to_image(world.resource_mut<Images>()->add(Image::target(16, 8)));
    const Entity cam = camera(target, {0.2f, 0.4f, 0.6f, 1.0f});
    // Added out of order: the order decides.
    passes().add(pass_kind<MulRecord>("pass_mul", PassPlace::BeforeUi, 5));
    // With both records present red goes 51 + 51 = 102 and is halved to 51. Run in the order of
    // adding, it would be 26 + 51 = 77, well outside the tolerance, so the red channel shows which
    // pass came first.
    passes().add(pass_kind<AddRecord>("pass_add", PassPlace::BeforeUi, 1));
    struct Case {
        const char* what;
        bool add, mul;
        PassRgba want;
    };
    // Clear (51, 102, 153); add 0.2 to red, then halve everything.
    const Case cases[] = {
        {"no pass", false, false, {51, 102, 153, 255}},
        {"the add alone", true, false, {102, 102, 153, 255}},
        {"the multiply alone (one pass: the picture is copied back)", false, true, {26, 51, 77, 128}},
        {"both: add first, then multiply", true, true, {51, 51, 77, 128}},
        {"gone again", false, false, {51, 102, 153, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One camera serves all the cases, so a record that is not wanted must be removed or it
        // would carry over from the case before. The last case returns to no records and checks
        // that the plain picture comes back.
        if (c.add) world.insert(cam, AddRecord{{0.2f, 0, 0, 0}});
        else world.remove<AddRecord>(cam);
        if (c.mul) world.insert(cam, MulRecord{{0.5f, 0.5f, 0.5f, 0.5f}});
        else world.remove<MulRecord>(cam);
        const Picture p = capture(target);
        EXPECT_PIXEL(p, 0, 0, c.want);
        EXPECT_PIXEL(p, 15, 7, c.want);
    }
}

TEST_F(FullscreenPassTest, TheUserInterfaceLayerComesBetweenTheTwoPlaces) {
    // A white 2x2 sprite in the middle of an 8x8 target over a black clear.
    Image white;
    white.width = 2;
    white.height = 2;
    // Two by two pixels of four bytes each.
    white.pixels.assign(16, 255);
    const ImageHandle picture = world.resource_mut<Images>()->add(white);
    const auto target = RenderTarget::to_image(world.resource_mut<Images>()->add(Image::target(8, 8)));
    const Entity cam = camera(target, {0, 0, 0, 1});
    world.insert(cam, Camera2d{});
    const Entity s = world.spawn();
    world.insert(s, Sprite{picture, std::nullopt});
    world.insert(s, Transform{});
    struct Case {
        const char* what;
        // Over the black clear, both before gives red 128, then 64, with alpha 128, and the white
        // sprite hides it. With the multiply after, the sprite is halved as well. With the add
        // after, red is 128 around the sprite, while on it 255 + 128 clamps to 255.
        PassPlace add_place, mul_place;
        PassRgba sprite, around;
    };
    // The add gives red 0.5; the multiply halves.
    const Case cases[] = {
        {"both before: the sprite covers them", PassPlace::BeforeUi, PassPlace::BeforeUi, {255, 255, 255, 255},
         {64, 0, 0, 128}},
        {"add before, multiply after", PassPlace::BeforeUi, PassPlace::AfterUi, {128, 128, 128, 128}, {64, 0, 0, 128}},
        {"multiply before, add after", PassPlace::AfterUi, PassPlace::BeforeUi, {255, 255, 255, 255},
         {128, 0, 0, 128}},
    };
    world.insert(cam, AddRecord{{0.5f, 0, 0, 0}});
    world.insert(cam, MulRecord{{0.5f, 0.5f, 0.5f, 0.5f}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the kinds of the previous case would stay registered and run along with the
        // new ones.
        passes().kinds.clear();
        // The add has the lower order in every case, yet in the last one the multiply runs first:
        // the place decides before the order does, and the order only sorts passes within one
        // place.
        passes().add(pass_kind<AddRecord>("pass_add", c.add_place, 0));
        passes().add(pass_kind<MulRecord>("pass_mul", c.mul_place, 1));
        const Picture p = capture(target);
        EXPECT_PIXEL(p, 4, 4, c.sprite);
        EXPECT_PIXEL(p, 0, 0, c.around);
    }
}

TEST_F(FullscreenPassTest, EachCameraRunsItsOwnPassesInItsViewport) {
    const auto target = RenderTarget::to_image(world.resource_mut<Images>()->add(Image::target(16, 8)));
    // Left half red, right half green; the camera draws only its right half.
    cover(-1, 0, true);
    cover(0, 1, false);
    // The clip square is fitted to the viewport, so the two quads land on columns 8 to 11 and 12
    // to 15 of the target, not on its left and right halves.
    const Entity right = camera(target, {0, 0, 0, 1}, Viewport{8, 0, 8, 8});
    world.insert(right, MulRecord{{0.5f, 0.5f, 0.5f, 1.0f}});
    // A second camera before it leaves the left half blue, without passes.
    Entity left = world.spawn();
    world.insert(left, Camera{-1, target, Viewport{0, 0, 8, 8}, ClearColorConfig::custom({0, 0, 1, 1}), true});
    // The quads carry no layer of their own, so this camera does not see them and its half shows
    // nothing but the blue clear.
    world.insert(left, RenderLayers::layer(5));
    passes().add(pass_kind<MulRecord>("pass_mul", PassPlace::AfterUi, 0));
    const Picture p = capture(target);
    // The right camera's picture is its own clip square: red then green,
    // each halved; the pass reads its own pixels, not the left half's.
    EXPECT_PIXEL(p, 8, 4, (PassRgba{128, 0, 0, 255}));
    EXPECT_PIXEL(p, 15, 4, (PassRgba{0, 128, 0, 255}));
    EXPECT_PIXEL(p, 0, 4, (PassRgba{0, 0, 255, 255}));
    // Column 7 touches the other camera's viewport, so a pass that wrote one column too far would
    // show here as a halved blue.
    EXPECT_PIXEL(p, 7, 7, (PassRgba{0, 0, 255, 255}));
}

TEST_F(FullscreenPassTest, AMultisampledCameraAndAResizedWindow) {
    const auto& counts = window->renderer().limits().msaa_sample_counts;
    // Where four samples are not offered the camera stays single-sampled, and the same pixels are
    // expected either way.
    const bool four = std::find(counts.begin(), counts.end(), 4u) != counts.end();
    const Entity cam = camera(RenderTarget::window(), {0.2f, 0.4f, 0.6f, 1.0f});
    if (four) world.insert(cam, Msaa{4});
    world.insert(cam, AddRecord{{0.2f, 0, 0, 0}});
    world.insert(cam, MulRecord{{0.5f, 0.5f, 0.5f, 0.5f}});
    // Both before the sprites: the second reads the second texture.
    passes().add(pass_kind<AddRecord>("pass_add", PassPlace::BeforeUi, 0));
    passes().add(pass_kind<MulRecord>("pass_mul", PassPlace::BeforeUi, 1));
    cover(-1, 1, true, 0, 1);  // red over the upper half
    struct Case {
        uint32_t w, h;
    };
    // Both sides, one side, the other side.
    for (const Case& c : {Case{64, 48}, Case{100, 30}, Case{100, 48}, Case{64, 48}, Case{20, 90}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const Picture p = capture(RenderTarget::window(), c.w, c.h);
        // These are assertions because the loops below read up to the last column and row, which a
        // picture of the wrong size might not have.
        ASSERT_EQ(p.width, c.w);
        ASSERT_EQ(p.height, c.h);
        for (uint32_t x : {0u, c.w / 2, c.w - 1}) {
            // The quad ends at the middle of the height; for 48 rows the checks use rows 22 and
            // 25, one row clear of the edge on both sides. In the red half 255 + 51 clamps to 255
            // before it is halved to 128; multiplying first would give 179.
            for (uint32_t y : {0u, c.h / 2 - 2}) EXPECT_PIXEL(p, x, y, (PassRgba{128, 0, 0, 128}));
            for (uint32_t y : {c.h / 2 + 1, c.h - 1}) EXPECT_PIXEL(p, x, y, (PassRgba{51, 51, 77, 128}));
        }
    }
}

TEST_F(FullscreenPassTest, APassWhoseRecordLeavesThePictureIsNotDrawnAndTheOthersStillChain) {
    const auto target = RenderTarget::to_image(world.resource_mut<Images>()->add(Image::target(16, 8)));
    const Entity cam = camera(target, {0.2f, 0.4f, 0.6f, 1.0f});
    // Adding zero and multiplying by one leave the picture as it is.
    FullscreenPassKind add = pass_kind<AddRecord>("pass_add", PassPlace::BeforeUi, 0);
    // Receives the bytes the record callback returned and copies them back into the type, so the
    // comparison does not depend on how the buffer is aligned. The match is exact: a tiny value
    // other than zero still gets its pass drawn.
    add.leaves_picture = [](const std::vector<uint8_t>& bytes) {
        AddRecord r;
        std::memcpy(&r, bytes.data(), sizeof r);
        return r.value == std::array<float, 4>{};
    };
    FullscreenPassKind mul = pass_kind<MulRecord>("pass_mul", PassPlace::BeforeUi, 1);
    mul.leaves_picture = [](const std::vector<uint8_t>& bytes) {
        MulRecord r;
        std::memcpy(&r, bytes.data(), sizeof r);
        return r.value == std::array<float, 4>{1, 1, 1, 1};
    };
    passes().add(add);
    passes().add(mul);
    capture(target);
    // Taken with both kinds registered but no record on the camera, so the differences below count
    // the passes alone. A lone pass is expected to add 1 although its result is copied back, so
    // that copy is not a draw call.
    const uint64_t plain = world.resource<RenderStats>()->draw_calls;  // no record: no pass
    struct Case {
        const char* what;
        float add_red, mul_by;
        PassRgba want;
        uint64_t drawn;
    };
    // Clear (51, 102, 153); the add gives red 0.2 more, the multiply halves.
    const Case cases[] = {
        {"both draw", 0.2f, 0.5f, {51, 51, 77, 128}, 2},
        {"the add leaves it: the multiply reads the picture", 0.0f, 0.5f, {26, 51, 77, 128}, 1},
        {"the multiply leaves it: the add's result is copied back", 0.2f, 1.0f, {102, 102, 153, 255}, 1},
        {"both leave it", 0.0f, 1.0f, {51, 102, 153, 255}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.insert(cam, AddRecord{{c.add_red, 0, 0, 0}});
        world.insert(cam, MulRecord{{c.mul_by, c.mul_by, c.mul_by, c.mul_by}});
        const Picture p = capture(target);
        EXPECT_PIXEL(p, 0, 0, c.want);
        EXPECT_PIXEL(p, 15, 7, c.want);
        EXPECT_EQ(world.resource<RenderStats>()->draw_calls, plain + c.drawn);
    }
}

TEST_F(FullscreenPassTest, APassWhoseShaderDoesNotBuildIsSkippedAndTheOthersRun) {
    const auto target = RenderTarget::to_image(world.resource_mut<Images>()->add(Image::target(4, 4)));
    const Entity cam = camera(target, {0.2f, 0.4f, 0.6f, 1.0f});
    world.insert(cam, AddRecord{{0.2f, 0, 0, 0}});
    world.insert(cam, MulRecord{{0.5f, 0.5f, 0.5f, 0.5f}});
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first capture looks for it.
    std::ofstream(assets / "shaders/broken.frag.glsl") << "#version 450\nthis is not glsl\n";
    // The kinds that cannot run all use MulRecord, which the camera has. If one of them did draw,
    // the picture would be halved and the expected 102, 102, 153 would not appear.
    passes().add(pass_kind<MulRecord>("missing", PassPlace::BeforeUi, 0));
    passes().add(pass_kind<MulRecord>("broken", PassPlace::BeforeUi, 1));
    passes().add(pass_kind<AddRecord>("pass_add", PassPlace::AfterUi, 0));
    // An empty shader name is a further case of a pass that must leave the picture untouched.
    FullscreenPassKind none = pass_kind<MulRecord>("", PassPlace::AfterUi, 1);
    passes().add(none);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const Picture p = capture(target);
        EXPECT_PIXEL(p, 1, 1, (PassRgba{102, 102, 153, 255}));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Reported once each, however many frames skip them.
    EXPECT_EQ(err.find("render: full-screen pass missing: cannot read"), err.rfind("render: full-screen pass missing"))
        << err;
    // Needed beside the comparison above: if the message were absent both searches would return
    // npos and compare equal. Together they establish that it was printed exactly once.
    EXPECT_NE(err.find("render: full-screen pass missing: cannot read"), std::string::npos) << err;
    EXPECT_NE(err.find("render: full-screen pass broken: "), std::string::npos) << err;
    EXPECT_EQ(err.find("render: full-screen pass broken: "), err.rfind("render: full-screen pass broken: ")) << err;
}

}  // namespace
}  // namespace qz::platform
