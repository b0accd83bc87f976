// A screen canvas's sums: its image for the window's size, the camera's
// tangents and offset, and the node's placement (against a plainly written
// model in double precision over random rects).
#include "qz-engine/src/screen_canvas/canvas_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace qz::engine::screen_canvas {
namespace {

TEST(CanvasLayout, TheImageCoversTheConsoleScreenAtTheWindowsHeight) {
    struct Case {
        uint32_t w, h;
        uint32_t want_w, want_h;
    };
    const Case cases[] = {
        {1920, 1080, 1440, 1080}, {1024, 768, 1024, 768}, {1280, 1024, 1280, 1024},  // 5:4: the window limits it
        {1280, 720, 960, 720},    {640, 416, 555, 416},   {0, 0, 1, 1},
        {100, 0, 1, 1},           {1, 1000, 1, 1000},
    };
    for (const Case& c : cases) {
        const CanvasImageSize s = canvas_image_size(c.w, c.h);
        EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h;
        EXPECT_EQ(s.scale, static_cast<float>(c.want_h) / 416.0f) << c.w << "x" << c.h;
    }
}

TEST(CanvasLayout, TheTangentsComeFromTheProjectionUnlessFixed) {
    CanvasView v;
    v.projection = {406.34921f, 426.01126f};
    std::array<float, 2> t = canvas_tangents(v);
    EXPECT_NEAR(t[0], 0.63f, 1e-6f);
    EXPECT_NEAR(t[1], 0.48825f, 1e-5f);
    v.projection = {0.0f, -5.0f};
    EXPECT_EQ(canvas_tangents(v), (std::array<float, 2>{256.0f / 0.001f, 208.0f / 0.001f}));
    v.fixed_scale = 1;
    v.scale = {0.25f, 0.5f};
    EXPECT_EQ(canvas_tangents(v), v.scale);
    v.centre = {200.0f, 250.0f};
    EXPECT_EQ(canvas_view_offset(v), (std::array<float, 2>{56.0f, -42.0f}));
}

TEST(CanvasLayout, TheNodeShowsTheRectsPartOfTheImage) {
    const CanvasImageSize image = canvas_image_size(1920, 1080);
    // A table of edges: a rect, a negative width placed from x + w to x, a
    // width under half a pixel hidden, a NaN width kept at its start.
    struct Case {
        std::array<float, 4> rect;
        float left, width;
        bool visible;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{128, 104, 256, 208}, 25.0f, 50.0f, true},
        {{384, 104, -256, 208}, 25.0f, 50.0f, true},
        {{128, 104, 0.4f, 208}, 25.0f, ((128.0f + 0.4f) - 128.0f) * 100.0f / 512.0f, false},
        {{128, 104, 256, 0.4f}, 25.0f, 50.0f, false},
        {{128, 104, 0.5f, 0.5f}, 25.0f, 0.5f * 100.0f / 512.0f, true},  // half a pixel shows
        {{128, 104, nan, 208}, 25.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        const CanvasPlacement p = canvas_placement(c.rect, image);
        EXPECT_EQ(p.left, c.left) << c.rect[2];
        EXPECT_FLOAT_EQ(p.width, c.width) << c.rect[2];
        EXPECT_EQ(p.visible, c.visible) << c.rect[2];
    }
    const CanvasPlacement p = canvas_placement({128, 104, 256, 208}, image);
    EXPECT_EQ(p.top, 25.0f);
    EXPECT_EQ(p.height, 50.0f);
    // x by 1440 / 512, y by s = 1080 / 416.
    EXPECT_EQ(p.source_min[0], 360.0f);
    EXPECT_EQ(p.source_max[0], 1080.0f);
    EXPECT_NEAR(p.source_min[1], 270.0f, 1e-3f);
    EXPECT_NEAR(p.source_max[1], 810.0f, 1e-3f);

    // Random rects against the plain sums.
    std::mt19937 rng(66);
    std::uniform_real_distribution<float> pos(-100.0f, 600.0f), size(-300.0f, 300.0f);
    for (int k = 0; k < 2000; ++k) {
        const std::array<float, 4> r = {pos(rng), pos(rng), size(rng), size(rng)};
        const CanvasPlacement q = canvas_placement(r, image);
        const double x0 = std::min<double>(r[0], r[0] + r[2]), x1 = std::max<double>(r[0], r[0] + r[2]);
        const double y0 = std::min<double>(r[1], r[1] + r[3]), y1 = std::max<double>(r[1], r[1] + r[3]);
        const double tolerance = 1e-3;
        EXPECT_NEAR(q.left, x0 / 5.12, tolerance);
        EXPECT_NEAR(q.top, y0 / 4.16, tolerance);
        EXPECT_NEAR(q.width, (x1 - x0) / 5.12, tolerance);
        EXPECT_NEAR(q.height, (y1 - y0) / 4.16, tolerance);
        EXPECT_NEAR(q.source_min[0], x0 * 1440 / 512, 1e-2);
        EXPECT_NEAR(q.source_max[1], y1 * 1080 / 416, 1e-2);
        EXPECT_EQ(q.visible, float(x1 - x0) >= 0.5f && float(y1 - y0) >= 0.5f) << k;
    }
}

}  // namespace
}  // namespace qz::engine::screen_canvas
