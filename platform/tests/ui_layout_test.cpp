// UI nodes: rectangles from pixels and parent shares, the stacking order of
// global and local z-indices, hidden nodes, and which camera draws a node.
#include "platform/src/ui_layout.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/src/visibility.hpp"

namespace qz::platform {
namespace {

class UiLayoutTest : public ::testing::Test {
protected:
    Entity camera(int32_t order, bool window = true, bool active = true) {
        const Entity e = world.spawn();
        Camera c;
        c.order = order;
        c.active = active;
        if (!window) c.target = RenderTarget::to_image(ImageHandle{7});
        world.insert(e, c);
        return e;
    }
    Entity node(Node n, uint32_t material, std::optional<Entity> parent = std::nullopt) {
        const Entity e = world.spawn();
        world.insert(e, n);
        if (material != 0) world.insert(e, UiMaterialNode{Handle<Material>{material}});
        if (parent) world.set_parent(e, *parent);
        return e;
    }
    std::vector<uint32_t> order(Entity cam, Vec2 view = {800, 600}) {
        std::vector<uint32_t> out;
        for (const UiDraw& d : ui_draws_for_camera(world, cam, view)) out.push_back(d.material.id);
        return out;
    }
    static Node full() { return {Val::px(0), Val::px(0), Val::percent(100), Val::percent(100)}; }
    World world;
};

TEST_F(UiLayoutTest, RectanglesFromPixelsAndSharesOfTheParent) {
    const Entity cam = camera(0);
    world.insert(cam, DefaultUiCamera{});
    struct Case {
        Node parent, child;
        UiRect want;
    };
    const Case cases[] = {
        {full(), full(), {0, 0, 800, 600}},
        {{Val::percent(12.5f), Val::px(0), Val::percent(75), Val::percent(100)}, full(), {100, 0, 600, 600}},
        {{Val::px(10), Val::px(20), Val::px(200), Val::px(100)},
         {Val::percent(50), Val::percent(10), Val::percent(25), Val::percent(50)},
         {110, 30, 50, 50}},
        // Auto: no offset, and the rest of the parent from the offset.
        {full(), {Val::px(30), Val{}, Val{}, Val::px(40)}, {30, 0, 770, 40}},
        // A size below zero is none.
        {{Val::px(0), Val::px(0), Val::px(-5), Val::px(10)}, full(), {0, 0, 0, 10}},
        {{Val::px(0), Val::px(0), Val::px(10), Val::px(-5)}, full(), {0, 0, 10, 0}},
    };
    for (const Case& c : cases) {
        const Entity p = node(c.parent, 0);
        node(c.child, 3, p);
        const auto draws = ui_draws_for_camera(world, cam, {800, 600});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].rect, c.want) << c.want.x << "," << c.want.y << "," << c.want.w << "," << c.want.h;
        world.despawn(p);
    }
}

TEST_F(UiLayoutTest, GlobalIndexFirstThenLocalIndexAmongSiblingsParentsBeforeChildren) {
    const Entity cam = camera(0);
    world.insert(cam, DefaultUiCamera{});
    // A top node with the largest global index and children of local indices
    // -2, -1, none and 1, attached out of order.
    const Entity top = node(full(), 10);
    world.insert(top, GlobalZIndex{2147483647});
    const Entity z1 = node(full(), 14, top);
    world.insert(z1, ZIndex{1});
    const Entity zm1 = node(full(), 12, top);
    world.insert(zm1, ZIndex{-1});
    const Entity zm2 = node(full(), 11, top);
    world.insert(zm2, ZIndex{-2});
    node(full(), 13, top);
    // Equal local indices keep the order they were attached in.
    const Entity same_a = node(full(), 15, top);
    world.insert(same_a, ZIndex{3});
    const Entity same_b = node(full(), 16, top);
    world.insert(same_b, ZIndex{3});
    // Roots without a global index: local index, then entity order.
    const Entity late = node(full(), 2);
    node(full(), 3);
    world.insert(late, ZIndex{0});
    const Entity low = node(full(), 1);
    world.insert(low, ZIndex{-4});
    // A child lifted out by its own global index, between the roots and the top node.
    const Entity lifted = node(full(), 5, low);
    world.insert(lifted, GlobalZIndex{1});
    EXPECT_EQ(order(cam), (std::vector<uint32_t>{1, 2, 3, 5, 10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(UiLayoutTest, HiddenNodesAndTheirChildrenAreNotDrawnUnlessVisibleThemselves) {
    const Entity cam = camera(0);
    world.insert(cam, DefaultUiCamera{});
    const Entity hidden = node(full(), 1);
    world.insert(hidden, Visibility::Hidden);
    node(full(), 2, hidden);
    const Entity shown = node(full(), 3, hidden);
    world.insert(shown, Visibility::Visible);
    const Entity inherited = node(full(), 4);
    world.insert(inherited, Visibility::Inherited);
    node(full(), 5);
    EXPECT_EQ(order(cam), (std::vector<uint32_t>{3, 4, 5}));
}

TEST_F(UiLayoutTest, TheCameraOfANode) {
    const Entity low = camera(1);
    const Entity high = camera(5);
    const Entity offscreen = camera(9, false);
    const Entity off = camera(3, true, false);
    node(full(), 1);
    // Without a marked camera: the window camera of the highest order.
    EXPECT_EQ(default_ui_camera(world), high);
    EXPECT_EQ(order(high), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(order(low).empty());
    EXPECT_TRUE(order(offscreen).empty());
    // A node naming its own camera; an inactive one does not count.
    const Entity own = node(full(), 2);
    world.insert(own, UiTargetCamera{offscreen});
    const Entity to_off = node(full(), 3);
    world.insert(to_off, UiTargetCamera{off});
    EXPECT_EQ(order(offscreen), (std::vector<uint32_t>{2}));
    EXPECT_EQ(order(high), (std::vector<uint32_t>{1, 3}));
    // The marked camera wins.
    world.insert(low, DefaultUiCamera{});
    EXPECT_EQ(default_ui_camera(world), low);
    EXPECT_EQ(order(low), (std::vector<uint32_t>{1, 3}));
    // No camera at all.
    World empty;
    EXPECT_FALSE(default_ui_camera(empty).has_value());
}

TEST_F(UiLayoutTest, ImageNodesStackWithMaterialNodesAndAMaterialWinsOnANodeWithBoth) {
    const Entity cam = camera(0);
    world.insert(cam, DefaultUiCamera{});
    const Entity top = node(full(), 4);
    world.insert(top, GlobalZIndex{9});
    const Entity image = node({Val::percent(50), Val::px(10), Val::percent(25), Val::px(20)}, 0, top);
    world.insert(image, UiImageNode{ImageHandle{21}});
    world.insert(image, ZIndex{-1});
    const Entity both = node(full(), 6, top);
    world.insert(both, UiImageNode{ImageHandle{22}});
    const Entity hidden = node(full(), 0, top);
    world.insert(hidden, UiImageNode{ImageHandle{23}});
    world.insert(hidden, Visibility::Hidden);
    const Entity other = node(full(), 0);
    world.insert(other, UiImageNode{ImageHandle{24}});
    world.insert(other, UiTargetCamera{camera(2, false)});
    const std::vector<UiDraw> draws = ui_draws_for_camera(world, cam, {800, 600});
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].material.id, 4u);
    EXPECT_EQ(draws[1].material.id, 0u) << "the image node, by its local index under the top node";
    EXPECT_EQ(draws[1].image.id, 21u);
    EXPECT_EQ(draws[1].rect, (UiRect{400, 10, 200, 20})) << "shares of the parent";
    EXPECT_EQ(draws[2].material.id, 6u);
    EXPECT_EQ(draws[2].image.id, 0u);
}

TEST(UiViewMatrices, PixelsYDownMapToTheView) {
    const Mat4 clip = ui_clip_from_world({800, 600});
    const Vec3 tl = clip.transform_point({0, 0, 0});
    const Vec3 br = clip.transform_point({800, 600, 0});
    EXPECT_FLOAT_EQ(tl.x, -1);
    EXPECT_FLOAT_EQ(tl.y, 1);
    EXPECT_FLOAT_EQ(br.x, 1);
    EXPECT_FLOAT_EQ(br.y, -1);
    // The quad's top-left corner (-0.5, 0.5) lands on the rectangle's top left.
    const Mat4 t = ui_rect_transform({100, 50, 200, 40});
    const Vec3 a = t.transform_point({-0.5f, 0.5f, 0});
    const Vec3 b = t.transform_point({0.5f, -0.5f, 0});
    EXPECT_FLOAT_EQ(a.x, 100);
    EXPECT_FLOAT_EQ(a.y, 50);
    EXPECT_FLOAT_EQ(b.x, 300);
    EXPECT_FLOAT_EQ(b.y, 90);
}

// The flat quad through both matrices: every corner at the rectangle's
// corner in clip space, z 0 (inside the clip volume whatever the quad's
// size) and w 1, so nothing is clipped or divided.
TEST(UiViewMatrices, TheQuadsCornersLandOnTheRectanglesCornersAtDepthZero) {
    struct Case {
        Vec2 view;
        UiRect rect;
    };
    const Case cases[] = {
        {{800, 600}, {100, 50, 200, 40}},
        {{640, 480}, {-20, 400, 700, 120}},
        {{1, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Mat4 m = ui_clip_from_world(c.view) * ui_rect_transform(c.rect);
        for (const auto [u, v] : {std::array<float, 2>{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}}) {
            const Vec4 got = m * Vec4{u, v, 0, 1};
            const float x = c.rect.x + (u + 0.5f) * c.rect.w, y = c.rect.y + (0.5f - v) * c.rect.h;
            EXPECT_FLOAT_EQ(got.x, 2 * x / c.view.x - 1) << c.rect.x << " " << u << "," << v;
            EXPECT_FLOAT_EQ(got.y, 1 - 2 * y / c.view.y) << c.rect.y << " " << u << "," << v;
            EXPECT_EQ(got.z, 0.0f) << c.rect.w << " " << u << "," << v;
            EXPECT_EQ(got.w, 1.0f) << u << "," << v;
        }
    }
}

// An image node's source rectangle (in the image's pixels) is its quad's uv
// rectangle: offset and size as shares of the image; without a source, or
// without the image, the whole image.
TEST_F(UiLayoutTest, AnImageNodesSourceGivesItsUvRectangle) {
    const Entity cam = camera(0);
    world.insert(cam, DefaultUiCamera{});
    Images images;
    Image picture;
    picture.width = 40;
    picture.height = 80;
    picture.pixels.assign(40 * 80 * 4, 0);
    const ImageHandle known = images.add(std::move(picture));
    world.insert_resource(std::move(images));
    struct Case {
        ImageHandle image;
        std::optional<std::array<float, 4>> source;
        std::array<float, 4> want;
    };
    const Case cases[] = {
        {known, std::nullopt, {0, 0, 1, 1}},
        {known, std::array<float, 4>{10, 20, 30, 60}, {0.25f, 0.25f, 0.5f, 0.5f}},
        {known, std::array<float, 4>{0, 0, 40, 80}, {0, 0, 1, 1}},
        {ImageHandle{999}, std::array<float, 4>{10, 20, 30, 60}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Entity e = node(full(), 0);
        world.insert(e, UiImageNode{c.image, c.source});
        const std::vector<UiDraw> draws = ui_draws_for_camera(world, cam, {800, 600});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].uv, c.want) << c.source.has_value();
        world.despawn(e);
    }
}

}  // namespace
}  // namespace qz::platform
