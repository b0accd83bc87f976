#include <gtest/gtest.h>

#include <cmath>

#include "qz-game2/src/gui/gui_sprite.hpp"

namespace qz::game2 {
namespace {

formats::GuiJoint sprite_test_joint(std::array<float, 4> q, std::array<float, 3> s, std::array<float, 3> t,
                                    int64_t parent = -1) {
    formats::GuiJoint j;
    j.has_parent = parent >= 0 ? 1 : 0;
    j.parent = parent;
    j.rotation = q;
    j.scaled = {s[0], s[1]};
    j.scaled2 = s[2];
    j.plain = {t[0], t[1]};
    j.last = t[2];
    return j;
}

void expect_joint(const Kep2Joint34& m, const Kep2Joint34& want, const char* what) {
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(m[i], want[i], 1e-5f) << what << " [" << i << "]";
}

TEST(Kep2GuiSprite, PoseFramesAndParents) {
    formats::GuiSprite s;
    const std::array<float, 4> identity{0, 0, 0, 1};
    // Frame 0: joint 0 moved by (10, 20, 0); joint 1 scaled by 2, child of joint 0.
    // Frame 1: joint 0 moved by (30, 40, 0), turned a quarter about z; joint 1 as before.
    const float h = std::sqrt(0.5f);
    s.frames = {
        {sprite_test_joint(identity, {1, 1, 1}, {10, 20, 0}), sprite_test_joint(identity, {2, 2, 2}, {1, 0, 0}, 0)},
        {sprite_test_joint({0, 0, h, h}, {1, 1, 1}, {30, 40, 0}), sprite_test_joint(identity, {2, 2, 2}, {1, 0, 0}, 0)},
    };
    EXPECT_TRUE(gui_sprite_pose(formats::GuiSprite{}, 0.5f).empty());

    auto pose = gui_sprite_pose(s, 0.0f);
    ASSERT_EQ(pose.size(), 2u);
    expect_joint(pose[0], {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 0}, "frame 0 joint 0");
    expect_joint(pose[1], {2, 0, 0, 11, 0, 2, 0, 20, 0, 0, 2, 0}, "frame 0 joint 1 through its parent");

    // t = 1 is frame 1 whole; t = 3 wraps to frame 1; negative times take frame 0.
    for (const float t : {1.0f, 3.0f}) {
        pose = gui_sprite_pose(s, t);
        ASSERT_EQ(pose.size(), 2u);
        expect_joint(pose[0], {0, -1, 0, 30, 1, 0, 0, 40, 0, 0, 1, 0}, "frame 1 joint 0");
        expect_joint(pose[1], {0, -2, 0, 30, 2, 0, 0, 41, 0, 0, 2, 0}, "frame 1 joint 1");
    }
    pose = gui_sprite_pose(s, -0.5f);
    EXPECT_FLOAT_EQ(pose[0][3], 10.0f + 0.5f * 20.0f) << "floor(max(t, 0)) is frame 0, u = t - floor(t) = 0.5";

    // Halfway: every pose number blended, the quaternion left unnormalised.
    pose = gui_sprite_pose(s, 0.5f);
    const float z = 0.5f * h, w = 0.5f + 0.5f * h;
    EXPECT_FLOAT_EQ(pose[0][0], 1.0f - 2.0f * z * z);
    EXPECT_FLOAT_EQ(pose[0][1], -2.0f * z * w);
    EXPECT_FLOAT_EQ(pose[0][3], 20.0f);
    EXPECT_FLOAT_EQ(pose[0][7], 30.0f);
    // Within 0.001 of a whole frame there is no blend.
    pose = gui_sprite_pose(s, 0.0005f);
    EXPECT_FLOAT_EQ(pose[0][3], 10.0f);

    // A parent index not below the joint's own is ignored.
    s.frames[0][0] = sprite_test_joint(identity, {1, 1, 1}, {10, 20, 0}, 1);
    s.frames[0][1] = sprite_test_joint(identity, {2, 2, 2}, {1, 0, 0}, 1);
    pose = gui_sprite_pose(s, 0.0f);
    expect_joint(pose[0], {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 0}, "parent after the joint");
    expect_joint(pose[1], {2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0}, "its own parent");
}

// v + 2w (q × v) + 2 q × (q × v): the quaternion's turn written with cross
// products, with no normalising either.
std::array<float, 3> sprite_test_turn(std::array<float, 4> q, std::array<float, 3> v) {
    auto cross = [](std::array<float, 3> a, std::array<float, 3> b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const std::array<float, 3> u{q[0], q[1], q[2]};
    const auto c1 = cross(u, v);
    const auto c2 = cross(u, c1);
    return {v[0] + 2 * q[3] * c1[0] + 2 * c2[0], v[1] + 2 * q[3] * c1[1] + 2 * c2[1], v[2] + 2 * q[3] * c1[2] + 2 * c2[2]};
}

TEST(Kep2GuiSprite, PoseRotationOfAnyQuaternion) {
    for (const auto& q : {std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.9f}, std::array<float, 4>{-0.7f, 0.4f, 1.1f, 0.2f}}) {
        formats::GuiSprite s;
        s.frames = {{sprite_test_joint(q, {2, 3, 5}, {7, 8, 9})}};
        const auto pose = gui_sprite_pose(s, 0.0f);
        ASSERT_EQ(pose.size(), 1u);
        const std::array<float, 3> scale{2, 3, 5};
        for (size_t c = 0; c < 3; ++c) {
            std::array<float, 3> axis{};
            axis[c] = 1;
            const auto col = sprite_test_turn(q, axis);
            for (size_t r = 0; r < 3; ++r) EXPECT_NEAR(pose[0][4 * r + c], col[r] * scale[c], 1e-5f) << r << c;
        }
        EXPECT_EQ(pose[0][3], 7);
        EXPECT_EQ(pose[0][7], 8);
        EXPECT_EQ(pose[0][11], 9);
    }
}

formats::GuiVertex sprite_test_vertex(uint64_t joint, float x, float y, uint32_t colour) {
    formats::GuiVertex v;
    v.g = joint;
    v.x = x;
    v.y = y;
    v.c = colour;
    return v;
}

TEST(Kep2GuiSprite, QuadsMarkersAndTints) {
    formats::GuiSprite s;
    s.scale = 0.5f;
    s.value6 = 10;  // visibility threshold
    s.frames = {{sprite_test_joint({0, 0, 0, 1}, {1, 1, 1}, {16, 8, 0})}};
    s.vertices = {sprite_test_vertex(0, 0, 0, 0xFF102030), sprite_test_vertex(0, 16, 0, 0x80808080),
                  sprite_test_vertex(9, 0, 16, 0xFFFFFFFF), sprite_test_vertex(9, 16, 16, 0x40404040)};
    s.quads = {
        {0, {0, 1, 2, 3}},   // drawn
        {1, {9, 0, 0, 0}},   // marker below the threshold: skip what follows
        {0, {3, 2, 1, 0}},   // skipped
        {1, {10, 0, 0, 0}},  // marker at the threshold: draw again
        {0, {0, 1, 2, 4}},   // names a vertex the sprite lacks: left out
        {0, {3, 2, 1, 0}},   // drawn
    };
    std::vector<Kep2DrawItem> items;
    draw_gui_sprite(items, s, 100.0f, 200.0f, 0.0f, 2.0f, 1.0f, kep2_rgba(128, 128, 128, 128));
    ASSERT_EQ(items.size(), 2u);
    // Screen: X + k × 412.90323 × sx × x / 16 + 0.5, Y - k × 432.88242 × sy × y / 16 + 0.5.
    auto screen = [](float x, float y) {
        return Kep2Point{100.0f + 0.5f * 412.90323f * 2.0f * x / 16.0f + 0.5f, 200.0f - 0.5f * 432.88242f * 1.0f * y / 16.0f + 0.5f};
    };
    const Kep2Point p0 = screen(16, 8), p1 = screen(32, 8), p2 = screen(0, 16), p3 = screen(16, 16);
    EXPECT_EQ(items[0].kind, Kep2DrawKind::Flat);
    EXPECT_EQ(items[0].corners, (std::array<Kep2Point, 4>{p0, p1, p3, p2}));  // vertices 1, 2, 4, 3
    EXPECT_EQ(items[0].colour, 0xFFFFFFFFu) << "vertex 3's colour";
    EXPECT_EQ(items[1].corners, (std::array<Kep2Point, 4>{p3, p2, p0, p1}));
    EXPECT_EQ(items[1].colour, 0x80808080u);
    EXPECT_EQ(items[0].texels, (std::array<Kep2Point, 4>{}));

    // Tint: min(255, v × c / 128) per channel; alpha 0 draws nothing.
    struct Case {
        uint32_t colour;
        uint32_t want;
    };
    for (const auto& c : {Case{kep2_rgba(255, 64, 0, 1), kep2_rgba(255, 127, 0, 1)},
                          Case{kep2_rgba(200, 129, 127, 255), kep2_rgba(255, 255, 253, 255)}}) {
        items.clear();
        s.quads = {{0, {3, 1, 2, 0}}};
        draw_gui_sprite(items, s, 0, 0, 0, 1, 1, c.colour);
        ASSERT_EQ(items.size(), 1u);
        // Vertex 3 of this quad is vertex 2: white.
        EXPECT_EQ(items[0].colour, c.want) << std::hex << c.colour;
    }
    items.clear();
    draw_gui_sprite(items, s, 0, 0, 0, 1, 1, kep2_rgba(255, 255, 255, 0));
    EXPECT_TRUE(items.empty());

    const std::map<uint32_t, formats::GuiSprite> sprites{{116, s}};
    EXPECT_EQ(gui_sprite_lookup(sprites, 116), &sprites.at(116));
    EXPECT_EQ(gui_sprite_lookup(sprites, 115), nullptr);
}

}  // namespace
}  // namespace qz::game2
