// Copies of the finished frame on SDL's offscreen driver with Mesa's
// llvmpipe, through the menu snapshot's darkening program: the copy reads
// what every camera drew (a target image or the window), keeps the picture's
// orientation, replaces the destination and is made only in the frame that
// asks for it; a missing source, a destination that is no target and a
// program that does not build are reported in request order.
#include "qz_build_paths.hpp"
#include "platform/src/frame_copy.hpp"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "platform/src/renderer.hpp"
#include "platform/tests/flat_world_shader.hpp"
#include "platform/tests/render_world_fixture.hpp"

namespace qz::platform {
namespace {

using CopyRgba = test::Rgba8;

const char* kCopyTestFlatFrag = R"(#version 450
layout(location = 0) out vec4 colour;
void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); }
)";

class FrameCopyTest : public test::RenderWorldTest {
protected:
    void SetUp() override {
        open_render_world("frame-copy-", {{"flat.vert.glsl", test::kFlatWorldVert}, {"flat.frag.glsl", kCopyTestFlatFrag}},
                          {"fullscreen.vert.glsl", "menu_snapshot.frag.glsl"});
        world.insert_resource(FrameCopies{});
    }

    Entity camera(RenderTarget target, ClearColor clear, int32_t order = 0) {
        Entity e = world.spawn();
        world.insert(e, Camera{order, target, std::nullopt, ClearColorConfig::custom(clear), true});
        return e;
    }
    // A red quad over the clip square's left half, upper half (the clip's y
    // points up; the picture's row 0 is its top row).
    void red_corner() {
        Mesh m;
        m.topology = Mesh::Topology::TriangleStrip;
        m.positions = {{-1, 0, 0.5f}, {-1, 1, 0.5f}, {0, 0, 0.5f}, {0, 1, 0.5f}};
        Material mat;
        mat.shader = "flat";
        Entity e = world.spawn();
        world.insert(e, MeshDraw{world.resource_mut<Meshes>()->add(m), world.resource_mut<Materials>()->add(mat)});
    }
    void ask(RenderTarget source, ImageHandle destination, std::string shader = "menu_snapshot") {
        world.resource_mut<FrameCopies>()->copies.push_back({source, destination, std::move(shader), {"DARKEN=48"}});
    }
    ImageHandle target_image(uint32_t w, uint32_t h) { return world.resource_mut<Images>()->add(Image::target(w, h)); }

    static bool near(CopyRgba a, CopyRgba b) {
        for (size_t k = 0; k < 4; ++k)
            if (std::abs(int(a[k]) - int(b[k])) > 1) return false;
        return true;
    }
};

#define EXPECT_COPY_PIXEL(picture, x, y, want)                                                                \
    do {                                                                                                     \
        const CopyRgba got_ = at(picture, x, y);                                                             \
        EXPECT_TRUE(near(got_, want)) << "at " << (x) << "," << (y) << ": " << int(got_[0]) << " "           \
                                      << int(got_[1]) << " " << int(got_[2]) << " " << int(got_[3]);       \
    } while (0)

// The frame as every camera left it, darkened to 80/128 and opaque, the red
// corner where it was; a later frame without a request leaves the copy
// alone, and the next request replaces it.
TEST_F(FrameCopyTest, TheCopyHoldsTheFinishedFrameDarkenedInItsOwnFrameOnly) {
    const ImageHandle frame = target_image(32, 16);
    const ImageHandle snapshot = target_image(32, 16);
    const Entity world_camera = camera(RenderTarget::to_image(frame), {0.4f, 0.8f, 0.2f, 0.5f});
    red_corner();
    ask(RenderTarget::to_image(frame), snapshot);
    const Picture first = capture_frame(RenderTarget::to_image(snapshot), std::array<uint32_t, 2>{64, 64});
    EXPECT_TRUE(world.resource<FrameCopies>()->copies.empty()) << "taken";
    ASSERT_NE(world.resource<FrameCopyResults>(), nullptr);
    EXPECT_EQ(world.resource<FrameCopyResults>()->outcomes, std::vector<FrameCopyOutcome>{FrameCopyOutcome::Done});
    EXPECT_EQ(world.resource<FrameCopyResults>()->frame, world.resource<RenderStats>()->frames);
    // Clear (102, 204, 51) x 0.625; the red quad 255 x 0.625.
    EXPECT_COPY_PIXEL(first, 0, 0, (CopyRgba{159, 0, 0, 255}));
    EXPECT_COPY_PIXEL(first, 15, 7, (CopyRgba{159, 0, 0, 255}));
    EXPECT_COPY_PIXEL(first, 16, 0, (CopyRgba{64, 128, 32, 255}));
    EXPECT_COPY_PIXEL(first, 0, 8, (CopyRgba{64, 128, 32, 255}));
    EXPECT_COPY_PIXEL(first, 31, 15, (CopyRgba{64, 128, 32, 255}));

    // No request: the game goes on, the copy stays.
    world.get_mut<Camera>(world_camera)->clear = ClearColorConfig::custom({0.0f, 0.0f, 1.0f, 1.0f});
    const Picture kept = capture_frame(RenderTarget::to_image(snapshot), std::array<uint32_t, 2>{64, 64});
    EXPECT_EQ(kept.rgba, first.rgba);
    EXPECT_LT(world.resource<FrameCopyResults>()->frame, world.resource<RenderStats>()->frames);
    ask(RenderTarget::to_image(frame), snapshot);
    const Picture again = capture_frame(RenderTarget::to_image(snapshot), std::array<uint32_t, 2>{64, 64});
    EXPECT_COPY_PIXEL(again, 31, 15, (CopyRgba{0, 0, 159, 255}));
}

// The window's picture, drawn by its camera, is a source like an image.
TEST_F(FrameCopyTest, TheWindowsPictureIsCopiedToo) {
    const ImageHandle snapshot = target_image(40, 30);
    camera(RenderTarget::window(), {0.0f, 0.4f, 0.8f, 1.0f});
    ask(RenderTarget::window(), snapshot);
    const Picture p = capture_frame(RenderTarget::to_image(snapshot), std::array<uint32_t, 2>{40, 30});
    EXPECT_COPY_PIXEL(p, 0, 0, (CopyRgba{0, 64, 128, 255}));
    EXPECT_COPY_PIXEL(p, 39, 29, (CopyRgba{0, 64, 128, 255}));
}

// A one-pixel picture is copied like any other.
TEST_F(FrameCopyTest, FailuresAreReportedInRequestOrderAndTheOthersAreMade) {
    const ImageHandle frame = target_image(8, 8);
    const ImageHandle snapshot = target_image(8, 8);
    Image plain;
    plain.width = plain.height = 8;
    plain.pixels.assign(8 * 8 * 4, 7);
    const ImageHandle not_target = world.resource_mut<Images>()->add(plain);
    const ImageHandle dot = target_image(1, 1);
    const ImageHandle dot_copy = target_image(1, 1);
    camera(RenderTarget::to_image(frame), {1.0f, 1.0f, 1.0f, 1.0f});
    camera(RenderTarget::to_image(dot), {0.0f, 0.0f, 0.0f, 1.0f});
    ask(RenderTarget::to_image(dot), dot_copy);
    ask(RenderTarget::to_image(ImageHandle{999}), snapshot);
    ask(RenderTarget::to_image(frame), not_target);
    ask(RenderTarget::to_image(frame), ImageHandle{998});
    testing::internal::CaptureStderr();
    ask(RenderTarget::to_image(frame), snapshot, "no_such_shader");
    ask(RenderTarget::to_image(frame), snapshot);
    const Picture p = capture_frame(RenderTarget::to_image(snapshot), std::array<uint32_t, 2>{8, 8});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("render: frame copy no_such_shader: "), std::string::npos) << said;
    EXPECT_EQ(world.resource<FrameCopyResults>()->outcomes,
              (std::vector<FrameCopyOutcome>{FrameCopyOutcome::Done, FrameCopyOutcome::NoSource, FrameCopyOutcome::NoDestination,
                                             FrameCopyOutcome::NoDestination, FrameCopyOutcome::NoProgram,
                                             FrameCopyOutcome::Done}));
    EXPECT_COPY_PIXEL(p, 3, 3, (CopyRgba{159, 159, 159, 255}));
}

// Each variant of the snapshot program over a grey of 0.2 (byte 51): the
// darkening keeps 80/128 of the bytes; SRC_SRGB takes the reads for linear
// light and encodes them again (0.2 -> 0.4845); COPY keeps the picture.
TEST_F(FrameCopyTest, EachVariantOfTheSnapshotProgramWritesItsBytes) {
    struct Case {
        std::vector<std::string> defines;
        uint8_t grey;
    };
    const Case cases[] = {
        {{"DARKEN=48"}, 32},
        {{"DARKEN=48", "SRC_SRGB"}, 77},
        {{"DARKEN=48", "COPY"}, 51},
        {{"DARKEN=48", "SRC_SRGB", "COPY"}, 124},
    };
    const ImageHandle frame = target_image(4, 4);
    camera(RenderTarget::to_image(frame), {0.2f, 0.2f, 0.2f, 1.0f});
    for (const Case& c : cases) {
        const ImageHandle snapshot = target_image(4, 4);
        world.resource_mut<FrameCopies>()->copies.push_back(
            {RenderTarget::to_image(frame), snapshot, "menu_snapshot", c.defines});
        const Picture p = capture_frame(RenderTarget::to_image(snapshot), std::array<uint32_t, 2>{8, 8});
        SCOPED_TRACE(std::to_string(c.defines.size()) + " " + c.defines.back());
        EXPECT_COPY_PIXEL(p, 1, 2, (CopyRgba{c.grey, c.grey, c.grey, 255}));
    }
}

// The window's back buffer, bottom row first.
std::vector<uint8_t> frame_copy_back_buffer(uint32_t w, uint32_t h) {
    std::vector<uint8_t> out(size_t(w) * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

void frame_copy_clear_back_buffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Through the copy program the window shows the very picture of the plain
// copy (orientation included); a present program that does not build, or a
// withheld frame, leaves the window's old picture; the outcome is reported.
TEST_F(FrameCopyTest, TheWindowShowsItsPictureThroughThePresentProgramOrNotAtAll) {
    camera(RenderTarget::window(), {0.4f, 0.8f, 0.2f, 1.0f});
    red_corner();
    const std::array<uint32_t, 2> size{40, 30};
    capture_frame(RenderTarget::window(), size);
    const std::vector<uint8_t> plain = frame_copy_back_buffer(40, 30);
    EXPECT_EQ(world.resource<FrameCopyResults>(), nullptr) << "no copies, no present: nothing to report";
    // The red quad is on the picture's top left: the back buffer's last rows.
    EXPECT_EQ(plain[(size_t(29) * 40) * 4], 255);
    EXPECT_EQ(plain[0], 102);

    frame_copy_clear_back_buffer();
    world.resource_mut<FrameCopies>()->present = FrameCopyProgram{"menu_snapshot", {"DARKEN=48", "COPY"}};
    capture_frame(RenderTarget::window(), size);
    EXPECT_EQ(frame_copy_back_buffer(40, 30), plain);
    ASSERT_NE(world.resource<FrameCopyResults>(), nullptr);
    EXPECT_EQ(world.resource<FrameCopyResults>()->present, FrameCopyOutcome::Done);
    EXPECT_TRUE(world.resource<FrameCopyResults>()->outcomes.empty());
    EXPECT_FALSE(world.resource<FrameCopies>()->present) << "taken";

    struct Case {
        std::optional<FrameCopyProgram> present;
        bool withhold;
        std::optional<FrameCopyOutcome> outcome;
    };
    const Case cases[] = {
        {FrameCopyProgram{"no_such_shader", {}}, false, FrameCopyOutcome::NoProgram},
        {std::nullopt, true, std::nullopt},
        {FrameCopyProgram{"menu_snapshot", {"DARKEN=48", "COPY"}}, true, FrameCopyOutcome::Done},
    };
    for (const Case& c : cases) {
        frame_copy_clear_back_buffer();
        const std::vector<uint8_t> old = frame_copy_back_buffer(40, 30);
        world.remove_resource<FrameCopyResults>();
        world.resource_mut<FrameCopies>()->present = c.present;
        world.resource_mut<FrameCopies>()->withhold = c.withhold;
        testing::internal::CaptureStderr();
        capture_frame(RenderTarget::window(), size);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(frame_copy_back_buffer(40, 30), old) << "not presented";
        const FrameCopyResults* results = world.resource<FrameCopyResults>();
        EXPECT_EQ(results ? results->present : std::nullopt, c.outcome);
        EXPECT_FALSE(world.resource<FrameCopies>()->withhold) << "for one frame";
    }
    // The next frame is presented plainly again.
    capture_frame(RenderTarget::window(), size);
    EXPECT_EQ(frame_copy_back_buffer(40, 30), plain);
}

// Programs asked for ahead of use are built once each and their outcomes
// are added in order; a copy with a prepared program uses it.
TEST_F(FrameCopyTest, PreparedProgramsAreBuiltAheadAndReported) {
    const FrameCopyProgram darken{"menu_snapshot", {"DARKEN=48"}};
    const FrameCopyProgram broken{"no_such_shader", {}};
    world.resource_mut<FrameCopies>()->prepare = {darken, broken};
    testing::internal::CaptureStderr();
    capture_frame(RenderTarget::window(), std::array<uint32_t, 2>{8, 8});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("render: frame copy no_such_shader: "), std::string::npos) << said;
    EXPECT_TRUE(world.resource<FrameCopies>()->prepare.empty()) << "taken";
    ASSERT_NE(world.resource<FrameCopyProgramsBuilt>(), nullptr);
    using Built = std::vector<std::pair<FrameCopyProgram, bool>>;
    EXPECT_EQ(world.resource<FrameCopyProgramsBuilt>()->programs, (Built{{darken, true}, {broken, false}}));
    const FrameCopyProgram copy{"menu_snapshot", {"DARKEN=48", "SRC_SRGB", "COPY"}};
    world.resource_mut<FrameCopies>()->prepare = {copy};
    capture_frame(RenderTarget::window(), std::array<uint32_t, 2>{8, 8});
    EXPECT_EQ(world.resource<FrameCopyProgramsBuilt>()->programs, (Built{{darken, true}, {broken, false}, {copy, true}}));
    // A frame without preparations leaves the record alone.
    capture_frame(RenderTarget::window(), std::array<uint32_t, 2>{8, 8});
    EXPECT_EQ(world.resource<FrameCopyProgramsBuilt>()->programs.size(), 3u);
}

}  // namespace
}  // namespace qz::platform
