// The 2D layer: its atlas, target, camera, mesh and composite node; pictures
// replaced in place (whole rows only); its removal; and the layer drawn over
// a window camera on llvmpipe. Offscreen image copies at new sizes.
#include "qz-engine/src/hud_render/layer2d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/src/camera.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/hud_render/hud_materials.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/hud_render/image_copy.hpp"

namespace qz::engine {
namespace {

using platform::Entity;
using platform::World;

// Tests a standalone 2D layer through its life: spawned with its pictures packed into an atlas,
// updated in place, drawn over a caller's camera and despawned. The fixture spawns a layer with
// two small pictures of counting bytes, so any byte in the atlas can be traced back to its picture
// and place. Most tests compare the atlas bytes, versions and live entities after one call, while
// the capture test renders to a window and counts pixels. The last test covers the resized image
// copy, which works on the image collection alone.
std::vector<uint8_t> layer2d_fill(uint32_t w, uint32_t h, uint8_t first) {
    std::vector<uint8_t> out(size_t{w} * h * 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

// The order of the members matters: the World comes first because ui_camera is spawned from it
// while the members are being initialised. Pictures a and b are numbers 0 and 1 for the layer.
struct Layer2dFixture {
    World w;
    Entity ui_camera = w.spawn();
    std::vector<uint8_t> a = layer2d_fill(4, 2, 1), b = layer2d_fill(3, 3, 100);
    Layer2d layer;

    Layer2dFixture() {
        w.insert(ui_camera, platform::Camera{});
        // The 0.5 in the params is passed through to the composite's material, where the spawn
        // test looks for it.
        layer = spawn_2d_layer(w, {{&a, 4, 2}, {&b, 3, 3}}, {0.5f, 0, 0, 0}, ui_camera);
    }
    platform::Image& atlas() { return *w.res_mut<platform::Images>().get_mut(layer.atlas); }
    // Atlas bytes of a rectangle's rows, in order.
    std::vector<uint8_t> rect_bytes(const HudRect& r) {
        const platform::Image& img = *w.res<platform::Images>().get(layer.atlas);
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < r.h; ++y) {
            // Byte offset of a row: (y * atlas width + x) * 4. For picture 0, placed at x 3, row 1
            // starts at (1024 + 3) * 4 = 4108.
            const size_t at = (size_t(r.y + y) * img.width + size_t(r.x)) * 4;
            out.insert(out.end(), img.pixels.begin() + std::ptrdiff_t(at),
                       img.pixels.begin() + std::ptrdiff_t(at + size_t(r.w) * 4));
        }
        return out;
    }
};

TEST(Layer2d, SpawnPacksThePicturesAndMakesTheCameraMeshAndComposite) {
    Layer2dFixture f;
    World& w = f.w;
    // Tallest first: the 3 x 3 picture at the left, then the 4 x 2.
    ASSERT_EQ(f.layer.placements.size(), 2u);
    // Placements are listed in the order the pictures were given, not the order they were packed.
    // The 4 x 2 picture is number 0 although it sits to the right of the taller one.
    EXPECT_EQ(f.layer.placements[0], (HudRect{3, 0, 4, 2}));
    EXPECT_EQ(f.layer.placements[1], (HudRect{0, 0, 3, 3}));
    const platform::Image& atlas = *w.res<platform::Images>().get(f.layer.atlas);
    EXPECT_EQ(atlas.width, 1024u);
    EXPECT_EQ(atlas.height, 3u) << "as tall as the pictures, no dynamic rows";
    EXPECT_EQ(atlas.format, platform::ImageFormat::Rgba8);
    EXPECT_EQ(f.rect_bytes(f.layer.placements[0]), f.a);
    EXPECT_EQ(f.rect_bytes(f.layer.placements[1]), f.b);
    const platform::Image& target = *w.res<platform::Images>().get(f.layer.target);
    EXPECT_EQ(target.width, 512u);
    EXPECT_EQ(target.height, 416u);
    EXPECT_EQ(target.format, platform::ImageFormat::Rgba16Float);
    EXPECT_TRUE(target.render_target);

    // The three entities are optional, so they are checked here before being dereferenced below.
    ASSERT_TRUE(f.layer.camera && f.layer.primitives && f.layer.composite);
    const Entity cam = *f.layer.camera;
    EXPECT_EQ(w.get<platform::Name>(cam)->value, "2d layer camera (512x416 offscreen)");
    const platform::Camera& c = *w.get<platform::Camera>(cam);
    EXPECT_EQ(c.order, -10);
    EXPECT_TRUE(c.active);
    EXPECT_EQ(c.target, platform::RenderTarget::to_image(f.layer.target, 1.0f));
    EXPECT_EQ(c.clear.mode, platform::ClearColorConfig::Mode::Custom);
    EXPECT_EQ(c.clear.colour.r, 0.0f);
    EXPECT_EQ(c.clear.colour.a, 0.0f);
    EXPECT_TRUE(w.has<platform::Hdr>(cam));
    EXPECT_TRUE(w.has<platform::Camera2d>(cam));
    EXPECT_EQ(w.get<platform::Msaa>(cam)->samples, 1u);
    EXPECT_EQ(*w.get<platform::RenderLayers>(cam), platform::RenderLayers::layer(29));

    const Entity prims = *f.layer.primitives;
    EXPECT_EQ(w.get<platform::Name>(prims)->value, "2d layer primitives");
    EXPECT_EQ(*w.get<platform::RenderLayers>(prims), platform::RenderLayers::layer(29));
    EXPECT_TRUE(w.has<platform::NoFrustumCulling>(prims));
    EXPECT_EQ(w.get<platform::Transform>(prims)->translation.z, 0.0f);
    const platform::MeshDraw& draw = *w.get<platform::MeshDraw>(prims);
    EXPECT_EQ(draw.mesh, f.layer.mesh);
    // Before the caller fills it the mesh is the HUD's empty one with three positions, not a mesh
    // without vertices.
    EXPECT_EQ(w.res<platform::Meshes>().get(draw.mesh)->positions.size(), 3u) << "the empty HUD mesh";
    const platform::Material& m = *w.res<platform::Materials>().get(draw.material);
    EXPECT_EQ(m.textures.at(0).second, f.layer.atlas);
    // The layer's primitives use the plain material; the additive define must not be set.
    EXPECT_EQ(std::count(m.defines.begin(), m.defines.end(), "HUD_ADD"), 0);

    const Entity node = *f.layer.composite;
    EXPECT_EQ(w.get<platform::Name>(node)->value, "2d layer composite");
    EXPECT_EQ(*w.get<platform::Node>(node), platform::Node{}) << "the default layout";
    EXPECT_TRUE(w.has<UiBoxed>(node));
    EXPECT_EQ(w.get<platform::UiTargetCamera>(node)->camera, f.ui_camera);
    const platform::Material& comp = *w.res<platform::Materials>().get(w.get<platform::UiMaterialNode>(node)->material);
    EXPECT_EQ(comp.textures.at(0).second, f.layer.target);
    // The expected material is made by the same function with the same params. Comparing defines
    // and uniform blocks then shows that spawn passed the caller's values on.
    platform::Material want = hud_composite_material(HudCompositeKind::Composite, f.layer.target, {0.5f, 0, 0, 0});
    EXPECT_EQ(comp.defines, want.defines);
    EXPECT_EQ(comp.uniform_blocks, want.uniform_blocks) << "the caller's params";
    // The node is drawn by the caller's camera.
    const auto draws = platform::ui_draws_for_camera(w, f.ui_camera, {640, 480});
    // One draw, because the composite is the only node in this World. It has no parent, and
    // reaches the camera through its UiTargetCamera.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].node, node);
}

TEST(Layer2d, NoPicturesGiveTheMinimalAtlasAndStillAllThreeEntities) {
    World w;
    const Entity ui = w.spawn();
    w.insert(ui, platform::Camera{});
    const Layer2d layer = spawn_2d_layer(w, {}, {1, 0, 0, 0}, ui);
    EXPECT_TRUE(layer.placements.empty());
    const platform::Image& atlas = *w.res<platform::Images>().get(layer.atlas);
    EXPECT_EQ(atlas.width, 1024u);
    EXPECT_EQ(atlas.height, 1u);
    // The atlas is never empty: one row of 1024 pixels, 4096 zero bytes, stands in when there are
    // no pictures, so the material still has a texture to bind.
    EXPECT_EQ(atlas.pixels, std::vector<uint8_t>(4096, 0));
    EXPECT_TRUE(layer.camera && layer.primitives && layer.composite);
    for (const auto& e : {layer.camera, layer.primitives, layer.composite}) EXPECT_TRUE(w.alive(*e));
}

TEST(Layer2d, UpdatingAPictureCopiesOnlyTheWholeRowsGiven) {
    struct Case {
        const char* what;
        size_t picture;
        size_t bytes;        // of the 3 x 3 replacement's 36 (or more)
        size_t rows_copied;  // of picture 1's 3
    };
    // A row of the 3 x 3 picture is 12 bytes. 30 bytes hold two whole rows and the last 6 are
    // ignored, 11 bytes hold none, and of 60 bytes only the first 36 fit the rectangle.
    const Case cases[] = {
        {"exactly w x 4 x h bytes", 1, 36, 3},
        {"more bytes than the rectangle", 1, 60, 3},
        {"two rows and a half", 1, 30, 2},
        {"less than a row", 1, 11, 0},
        {"no bytes", 1, 0, 0},
        {"a picture number past the list", 2, 36, 0},
    };
    for (const Case& c : cases) {
        Layer2dFixture f;
        const std::vector<uint8_t> before = f.atlas().pixels;
        // Read after the call to atlas(), which takes the image for writing, so a later change can
        // only come from the update.
        const uint64_t version = *f.w.res<platform::Images>().version(f.layer.atlas);
        const std::vector<uint8_t> bytes(c.bytes, 0xEE);
        update_2d_layer_image(f.layer, f.w.res_mut<platform::Images>(), c.picture, bytes);
        std::vector<uint8_t> want = before;
        // Picture 1 sits at the atlas's top left, so its row r begins at r * 4096, one full atlas
        // row apart, and covers 12 bytes.
        for (size_t r = 0; r < c.rows_copied; ++r) std::memset(want.data() + r * 4096, 0xEE, 12);
        EXPECT_EQ(f.w.res<platform::Images>().get(f.layer.atlas)->pixels, want) << c.what;
        const bool marked = *f.w.res<platform::Images>().version(f.layer.atlas) != version;
        // The version goes up even when no row was copied. Only the number past the list returns
        // before the atlas is touched.
        EXPECT_EQ(marked, c.picture < 2) << c.what << ": marked changed whenever the atlas is found";
    }
    // Picture 0 sits at x 3: its rows go there, the left picture is kept.
    Layer2dFixture f;
    const std::vector<uint8_t> b_before = f.rect_bytes(f.layer.placements[1]);
    // 32 bytes are the whole 4 x 2 picture. It shares its rows with picture 1, so a copy at the
    // wrong x would show up in the neighbour's bytes.
    update_2d_layer_image(f.layer, f.w.res_mut<platform::Images>(), 0, std::vector<uint8_t>(32, 0x11));
    EXPECT_EQ(f.rect_bytes(f.layer.placements[0]), std::vector<uint8_t>(32, 0x11));
    EXPECT_EQ(f.rect_bytes(f.layer.placements[1]), b_before);

    // An atlas whose bytes end with picture 1's last row takes that row; one
    // byte shorter, the row is left out.
    for (const size_t cut : {size_t{0}, size_t{1}}) {
        Layer2dFixture g;
        // Picture 1's last row ends at byte 2 * 4096 + 12. With cut 1 that row lacks its last
        // byte, and it has to be skipped whole, not written in part.
        g.atlas().pixels.resize(2 * 4096 + 12 - cut);
        update_2d_layer_image(g.layer, g.w.res_mut<platform::Images>(), 1, std::vector<uint8_t>(36, 0xEE));
        const std::vector<uint8_t>& px = g.w.res<platform::Images>().get(g.layer.atlas)->pixels;
        EXPECT_EQ(px[4096], 0xEE) << cut;
        // The old value is the first byte of row 2 in a picture that counts up from 100: two rows
        // of 12 bytes come before it, so it is 124.
        EXPECT_EQ(px[2 * 4096], cut == 0 ? 0xEE : 100 + 24) << cut << ": picture 1 as packed";
    }
}

TEST(Layer2d, AnAtlasWithoutPixelsIsOnlyMarkedAndAGoneAtlasIsLeftAlone) {
    Layer2dFixture f;
    f.atlas().pixels.clear();
    // Read after the pixels were cleared, so the new version found below comes from the update
    // itself.
    const uint64_t version = *f.w.res<platform::Images>().version(f.layer.atlas);
    update_2d_layer_image(f.layer, f.w.res_mut<platform::Images>(), 1, std::vector<uint8_t>(36, 1));
    EXPECT_TRUE(f.w.res<platform::Images>().get(f.layer.atlas)->pixels.empty());
    EXPECT_NE(*f.w.res<platform::Images>().version(f.layer.atlas), version);
    // An atlas cut shorter than its placements: the rows past its bytes are not written.
    f.atlas().pixels.assign(4096 + 8, 0);
    update_2d_layer_image(f.layer, f.w.res_mut<platform::Images>(), 1, std::vector<uint8_t>(36, 2));
    // The atlas now has 4096 + 8 bytes. Row 0 of the picture fits, row 1 would need 12 bytes where
    // 8 are left, and row 2 lies past the end, so just the first 12 bytes change.
    std::vector<uint8_t> want(4096 + 8, 0);
    std::memset(want.data(), 2, 12);
    EXPECT_EQ(f.w.res<platform::Images>().get(f.layer.atlas)->pixels, want);
    f.w.res_mut<platform::Images>().remove(f.layer.atlas);
    // The layer still holds the handle of the removed atlas. The call must do nothing, and must
    // not put an image back under that handle.
    update_2d_layer_image(f.layer, f.w.res_mut<platform::Images>(), 1, std::vector<uint8_t>(36, 1));
    EXPECT_FALSE(f.w.res<platform::Images>().contains(f.layer.atlas));
}

TEST(Layer2d, DespawnRemovesTheEntitiesInOrderUpToTheFirstUnsetAndDropsTheAssets) {
    struct Case {
        const char* what;
        bool camera, primitives, composite;  // which are set before the call
        bool camera_gone, primitives_gone, composite_gone;
    };
    // Removal goes camera, primitives, composite and stops at the first one unset, so an entity
    // after the gap stays alive even though it is set. The assets are dropped in all four cases,
    // whichever entities were set.
    const Case cases[] = {
        {"all set", true, true, true, true, true, true},
        {"no camera: nothing despawned", false, true, true, false, false, false},
        {"no primitives: the camera only", true, false, true, true, false, false},
        {"no composite", true, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        Layer2dFixture f;
        // The entity ids are kept here because the resets below empty the layer's own fields, and
        // the test still has to ask whether those entities are alive.
        const Entity cam = *f.layer.camera, prims = *f.layer.primitives, node = *f.layer.composite;
        if (!c.camera) f.layer.camera.reset();
        if (!c.primitives) f.layer.primitives.reset();
        if (!c.composite) f.layer.composite.reset();
        // A copy of the layer, so the handles can be looked up after the call whatever it does to
        // the layer passed in.
        const Layer2d before = f.layer;
        despawn_2d_layer(f.w, f.layer);
        EXPECT_EQ(!f.w.alive(cam), c.camera_gone) << c.what;
        EXPECT_EQ(!f.w.alive(prims), c.primitives_gone) << c.what;
        EXPECT_EQ(!f.w.alive(node), c.composite_gone) << c.what;
        EXPECT_FALSE(f.w.res<platform::Images>().contains(before.atlas)) << c.what;
        EXPECT_FALSE(f.w.res<platform::Images>().contains(before.target)) << c.what;
        EXPECT_FALSE(f.w.res<platform::Meshes>().contains(before.mesh)) << c.what;
        EXPECT_FALSE(f.w.res<platform::Materials>().contains(before.material)) << c.what;
        EXPECT_FALSE(f.w.res<platform::Materials>().contains(before.composite_material)) << c.what;
        // The camera belongs to the caller. The layer's composite pointed at it, but removing the
        // layer must leave it in place.
        EXPECT_TRUE(f.w.alive(f.ui_camera)) << c.what;
    }
}

// The layer over a window camera: one picture drawn over part of the
// target, composited over the window's grey.
TEST(Layer2dCapture, TheLayersPrimitivesShowOverTheCallersCamera) {
    auto opened = platform::GlWindow::open(platform::WindowSettings{});
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    auto window = std::move(opened).value();
    World w;
    w.insert_resource(platform::StorageBuffers{});
    const Entity ui = w.spawn();
    // Level 100 of 255, which the pixel checks below expect wherever the layer is transparent.
    const float grey = 100.0f / 255.0f;
    w.insert(ui, platform::Camera{0, platform::RenderTarget::window(), std::nullopt,
                                  platform::ClearColorConfig::custom({grey, grey, grey, 1}), true});
    w.insert(ui, platform::Camera3d{});
    w.insert(ui, platform::RenderLayers::layer(3));
    // A 4 x 4 picture: left half red, right half green (0xFF is twice the
    // console's full intensity, drawn as 1), opaque (alpha 0x80).
    std::vector<uint8_t> pic;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pic.insert(pic.end(), {uint8_t(x < 2 ? 0xFF : 0), uint8_t(x < 2 ? 0 : 0xFF), 0, 0x80});
    Layer2d layer = spawn_2d_layer(w, {{&pic, 4, 4}}, hud_composite_params(false), ui);
    HudPrim p;
    p.kind = uint64_t(HudPrimKind::Image);
    p.index = 0;
    // Corners go top left, top right, bottom left, bottom right in the 512 x 416 space. The quad
    // is 256 x 208 and centred, and the uvs in the same order span the 4 x 4 picture.
    p.corners = {{{128, 104}, {384, 104}, {128, 312}, {384, 312}}};
    p.uvs = {{{0, 0}, {4, 0}, {0, 4}, {4, 4}}};
    p.colour = 0x80808080u;
    // The picture table is the layer's placements, so index 0 finds the picture just packed. The
    // pad is 0 because the layer's target is 512 wide.
    const HudMeshData data = build_hud_mesh({p}, {}, {}, layer.placements, {}, HudTableC{}, 0);
    *w.res_mut<platform::Meshes>().get_mut(layer.mesh) = hud_platform_mesh(data);
    platform::Picture picture;
    const Entity shot = w.spawn();
    // The callback runs during render and writes to picture by reference, so picture has to
    // outlive that call. The ASSERT inside leaves only the lambda, not the test.
    w.insert(shot, platform::Screenshot{platform::RenderTarget::window(), [&](World&, Res<platform::Picture> got) {
                                            ASSERT_TRUE(got.ok()) << got.error().debug();
                                            picture = std::move(got).value();
                                        }});
    // The window is rendered at the target's own 512 x 416, so one HUD unit is one pixel and the
    // quad's corners can be used directly as picture coordinates.
    window->renderer().render(w, 512, 416);
    // Checked before any pixel is read, since the reads below index the bytes without a bounds
    // check.
    ASSERT_EQ(picture.width, 512u);
    auto at = [&](uint32_t x, uint32_t y) {
        const size_t i = (size_t{y} * picture.width + x) * 4;
        return std::array<int, 3>{picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]};
    };
    auto near = [](std::array<int, 3> got, std::array<int, 3> want, const char* what) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 3) << what << " channel " << k;
    };
    // The colour changes at x = 256, the middle of the quad, so 180 and 330 lie well inside the
    // two halves, away from blended edges.
    near(at(180, 200), {255, 0, 0}, "the picture's red half");
    near(at(330, 200), {0, 255, 0}, "its green half");
    near(at(60, 200), {100, 100, 100}, "outside the quad: the window");
    near(at(256, 380), {100, 100, 100}, "below it");
    // Pixel statistics: the quad's 256 x 208 pixels, nothing else.
    size_t red = 0, green = 0, other = 0;
    for (uint32_t y = 0; y < 416; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            const auto c = at(x, y);
            // The grey must match exactly to be skipped here. A pixel off by a single level counts
            // as other.
            if (c == std::array<int, 3>{100, 100, 100}) continue;
            if (c[0] > 240 && c[1] < 16) ++red;
            else if (c[1] > 240 && c[0] < 16) ++green;
            else ++other;
        }
    // Each half is 128 x 208 = 26624 pixels. The margins leave room for blended pixels where the
    // halves meet and along the quad's border.
    EXPECT_NEAR(double(red), 128.0 * 208, 300.0);
    EXPECT_NEAR(double(green), 128.0 * 208, 300.0);
    EXPECT_LT(other, 600u);
    despawn_2d_layer(w, layer);
}

TEST(ResizedImageCopy, TheSizeTheBytesAndTheDescription) {
    platform::Images images;
    platform::Image big = platform::Image::target(1280, 720);
    big.format = platform::ImageFormat::Rgba16Float;
    big.filter = platform::ImageFilter::Nearest;
    big.sampler = platform::Sampler{};
    big.sampler->address_u = platform::AddressMode::Repeat;
    // The bytes are counted at 4 per pixel although the format is Rgba16Float. The copy is
    // expected to use the same w * h * 4 size for this source.
    big.pixels = layer2d_fill(1280, 720, 3);
    const platform::ImageHandle src = images.add(big);
    platform::Image plain;
    plain.width = 4;
    plain.height = 2;
    plain.pixels = layer2d_fill(4, 2, 9);
    // A 4 x 2 image has a second level of 2 x 1, hence the 8 extra bytes. The copy is expected to
    // have one level, whatever the source had.
    plain.mip_levels = 2;
    plain.pixels.resize(plain.pixels.size() + 2 * 4, 7);  // the second level
    const platform::ImageHandle small = images.add(plain);
    // This target has no pixel bytes on the CPU side. Its copy must stay without them and not gain
    // a block of zeros.
    const platform::ImageHandle bare = images.add(platform::Image::float_target(64, 32));
    struct Case {
        const char* what;
        platform::ImageHandle source;
        uint32_t w, h, want_w, want_h;
    };
    const Case cases[] = {
        {"larger", src, 1920, 1080, 1920, 1080},
        {"smaller", src, 640, 360, 640, 360},
        {"w 0 is one pixel wide", small, 0, 3, 1, 3},
        {"h 0 is one pixel high", small, 5, 0, 5, 1},
        {"no pixel bytes stay none", bare, 100, 50, 100, 50},
    };
    for (const Case& c : cases) {
        // Taken by value, so the source can be compared with its former state after the call has
        // added another image to the collection.
        const platform::Image before = *images.get(c.source);
        const std::optional<platform::ImageHandle> copy = resized_image_copy(images, c.source, c.w, c.h);
        ASSERT_TRUE(copy) << c.what;
        EXPECT_NE(*copy, c.source) << c.what;
        const platform::Image& got = *images.get(*copy);
        EXPECT_EQ(got.width, c.want_w) << c.what;
        EXPECT_EQ(got.height, c.want_h) << c.what;
        EXPECT_EQ(got.mip_levels, 1u) << c.what;
        EXPECT_EQ(got.format, before.format) << c.what;
        EXPECT_EQ(got.render_target, before.render_target) << c.what;
        EXPECT_EQ(got.copy_source, before.copy_source) << c.what;
        EXPECT_EQ(got.filter, before.filter) << c.what;
        EXPECT_EQ(got.sampler, before.sampler) << c.what;
        // The old bytes, then zeros; the rows are not moved.
        std::vector<uint8_t> want;
        if (!before.pixels.empty()) {
            want = before.pixels;
            // The resize cuts or fills at the end and takes no account of the new width. In the
            // 1920-wide copy a row is 7680 bytes, so the source's second row, at byte 5120, ends
            // up inside the first row.
            want.resize(size_t{c.want_w} * c.want_h * 4, 0);
        }
        EXPECT_EQ(got.pixels, want) << c.what;
        const platform::Image& after = *images.get(c.source);
        EXPECT_EQ(after.width, before.width) << c.what << ": the source is kept";
        EXPECT_EQ(after.pixels, before.pixels) << c.what;
    }
    EXPECT_FALSE(resized_image_copy(images, platform::ImageHandle{999}, 8, 8)) << "a source not in the collection";
    // A handle that was once valid must be refused in the same way as one that never existed: no
    // copy is returned.
    images.remove(small);
    EXPECT_FALSE(resized_image_copy(images, small, 8, 8)) << "a removed source";
}

}  // namespace
}  // namespace qz::engine
