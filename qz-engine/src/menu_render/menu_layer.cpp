/*
 * Composes an open menu in an off-screen image and puts that image on the screen through one UI
 * node. spawn_menu_layer has to come first: the snapshot node's set-up, the layer system and the
 * release do nothing until MenuRt holds the layer camera. Each run of menu_layer_system then fits
 * the images to the window, sets the camera, counts down a pending capture and updates the frame
 * mobys, whose 3D camera draws into the same image after the 2D one. What has to last between runs
 * is kept in MenuRt.
 */
#include "qz-engine/src/menu_render/menu_layer.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-engine/src/hud_render/image_copy.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/title_world/title_world.hpp"
#include "qz-engine/src/screen_canvas/same_transform.hpp"

namespace qz::engine::menu_render {

namespace {

using platform::Entity;
using platform::Visibility;
using platform::World;

constexpr platform::Node kMenuLayerFullNode{platform::Val::px(0), platform::Val::px(0), platform::Val::percent(100),
                                            platform::Val::percent(100)};

platform::ImageHandle menu_layer_image(World& w, std::array<uint32_t, 2> size) {
    platform::Image image = platform::Image::target(size[0], size[1]);
    // The cast comes first so that the product is worked out in size_t and not in 32 bits.
    image.pixels.assign(size_t{size[0]} * size[1] * 4, 0);
    image.filter = platform::ImageFilter::Nearest;
    return w.res_mut<platform::Images>().add(std::move(image));
}

// Written only when it differs; an entity without one is drawn as Inherited.
void menu_layer_set_visibility(World& w, Entity e, Visibility v) {
    const Visibility* now = w.get<Visibility>(e);
    if (now ? *now == v : v == Visibility::Inherited) return;
    if (now) {
        *w.get_mut<Visibility>(e) = v;
    } else {
        w.insert(e, v);
    }
}

bool menu_layer_same_clear(const platform::ClearColorConfig& c, const platform::ClearColor& want) {
    // A clear in another mode does not match, whatever its colour field holds, so the caller then
    // replaces it with a custom one.
    return c.mode == platform::ClearColorConfig::Mode::Custom && c.colour.r == want.r && c.colour.g == want.g &&
           c.colour.b == want.b && c.colour.a == want.a;
}

// The image at the window's size: a copy when it is not, every node and
// camera that showed the old one pointed at the copy, the old one let go.
void menu_layer_follow(World& w, platform::ImageHandle& image, std::array<uint32_t, 2> size) {
    platform::Images* images = w.resource_mut<platform::Images>();
    if (!images) return;
    const platform::Image* now = images->get(image);
    // An image already at the size is left alone, so its handle stays the same between resizes.
    if (now && now->width == size[0] && now->height == size[1]) return;
    const std::optional<platform::ImageHandle> copy = resized_image_copy(*images, image, size[0], size[1]);
    // Nothing has been repointed at this point, so when no copy can be made the old image stays in
    // use and the next run tries again.
    if (!copy) return;
    // Kept by value because `image` refers to the field in MenuRt that is overwritten below. The
    // nodes and cameras are compared with this handle, and the image is removed last, once they
    // have all moved to the copy.
    const platform::ImageHandle old = image;
    w.each<platform::UiImageNode>([&](Entity, platform::UiImageNode& node) {
        if (node.image == old) node.image = *copy;
    });
    w.each<platform::Camera>([&](Entity, platform::Camera& cam) {
        if (!cam.target.is_window() && cam.target.image == old) cam.target = platform::RenderTarget::to_image(*copy, 1.0f);
    });
    image = *copy;
    images->remove(old);
}

}  // namespace

std::array<uint32_t, 2> menu_layer_size(const platform::PrimaryWindow* window) {
    // A 1 by 1 image still gives menu_layer_follow a live handle to resize once a window has a
    // size.
    if (!window) return {1, 1};
    return {std::max<uint32_t>(window->physical_width, 1), std::max<uint32_t>(window->physical_height, 1)};
}

void spawn_menu_layer(World& w, MenuRt& rt) {
    const std::array<uint32_t, 2> size = menu_layer_size(w.resource<platform::PrimaryWindow>());
    rt.layer_image = menu_layer_image(w, size);
    rt.snapshot_image = menu_layer_image(w, size);
    const Entity camera = w.spawn();
    platform::Camera cam;
    cam.order = kMenuLayerCameraOrder;
    cam.target = platform::RenderTarget::to_image(rt.layer_image, 1.0f);
    cam.clear = platform::ClearColorConfig::custom(menu_layer_clear(false, false));
    cam.active = false;
    w.insert(camera, cam);
    w.insert(camera, platform::Camera2d{});
    w.insert(camera, platform::Msaa{1});
    w.insert(camera, platform::RenderLayers::layer(kMenuLayerRenderLayer));
    w.insert(camera, MenuLayerCamera{});
    w.insert(camera, platform::Name{kMenuLayerCameraName});
    const Entity node = w.spawn();
    w.insert(node, kMenuLayerFullNode);
    w.insert(node, platform::UiImageNode{rt.layer_image});
    w.insert(node, platform::GlobalZIndex{kMenuLayerZ});
    w.insert(node, Visibility::Hidden);
    w.insert(node, MenuLayerNode{});
    w.insert(node, platform::Name{kMenuLayerNodeName});
    rt.layer_camera = camera;
    rt.layer_node = node;
}

void spawn_menu_snapshot_node(World& w, MenuRt& rt) {
    if (!rt.layer_camera) return;
    const Entity node = w.spawn();
    w.insert(node, kMenuLayerFullNode);
    w.insert(node, platform::UiImageNode{rt.snapshot_image});
    // Ties the node to the layer camera, so the snapshot lands in the layer image over the clear
    // colour and reaches the screen as part of that image.
    w.insert(node, platform::UiTargetCamera{*rt.layer_camera});
    w.insert(node, Visibility::Hidden);
    w.insert(node, SnapshotNode{});
    w.insert(node, platform::Name{kMenuSnapshotNodeName});
    rt.snapshot_node = node;
}

void menu_layer_release(World& w, const MenuRt& rt) {
    // `rt` is const and keeps its entity ids and image handles, which name nothing after this
    // call. The caller has to drop or refill it before the layer system runs again.
    if (!rt.layer_camera) return;
    for (const auto& e : {rt.snapshot_node, rt.layer_node, rt.layer_camera})
        if (e) w.despawn(*e);
    // Set only while the layer is active and frame mobys are loaded, so a level left with no menu
    // open has no frame camera to despawn.
    if (rt.frame_camera) w.despawn(*rt.frame_camera);
    if (rt.frame_mobys)
        for (const auto& group : rt.frame_mobys->groups)
            for (const Entity e : group) w.despawn(e);
    if (platform::Images* images = w.resource_mut<platform::Images>()) {
        images->remove(rt.layer_image);
        images->remove(rt.snapshot_image);
    }
}

bool menu_layer_active(uint8_t mode, uint8_t mode4_state, uint32_t mode4_page) {
    // Mode 3 ignores the other two values: (3, 2, 0) is active, (4, 1, 3) is active, and (4, 2, 3)
    // is not.
    return mode == 3 || (mode == 4 && mode4_state != 2 && mode4_page == 3);
}

platform::ClearColor menu_layer_clear(bool front_end, bool title_world_shown) {
    if (front_end) return title_world_shown ? platform::ClearColor{0, 0, 0, 0} : platform::ClearColor{0, 0, 0, 1};
    return {0, 0, 0, 0.375f};
}

namespace {

std::optional<platform::Transform> menu_world_camera(World& w) {
    // The first fly camera that has a transform counts. It is returned by value, so later spawns
    // and despawns in the same run cannot invalidate it.
    for (const Entity e : w.entities_with<FlyCam>())
        if (const platform::Transform* t = w.get<platform::Transform>(e)) return *t;
    return std::nullopt;
}

void menu_set_transform(World& w, Entity e, const platform::Transform& t) {
    const platform::Transform* now = w.get<platform::Transform>(e);
    if (now && same_transform(*now, t)) return;
    if (now) {
        *w.get_mut<platform::Transform>(e) = t;
    } else {
        w.insert(e, t);
    }
}

Entity menu_spawn_frame_camera(World& w, const MenuRt& rt, const platform::Transform& at) {
    const Entity e = w.spawn();
    platform::Camera cam;
    cam.order = kMenuFrameCameraOrder;
    cam.target = platform::RenderTarget::to_image(rt.layer_image, 1.0f);
    // No colour clear: order -2 puts this camera after the 2D one at -3, and clearing here would
    // wipe the snapshot and the black already in the image. Depth is cleared on its own, so the
    // mobys are tested against one another and not against older depth.
    cam.clear = platform::ClearColorConfig::none();
    cam.depth = platform::DepthLoad::Clear;
    w.insert(e, cam);
    w.insert(e, platform::Camera3d{});
    w.insert(e, platform::Projection::of(GameProjection{0.63f, 0.48825f, 32.0f, 745472.0f}));
    w.insert(e, platform::Msaa{1});
    w.insert(e, platform::RenderLayers::layer(kMenuFrameRenderLayer));
    w.insert(e, at);
    w.insert(e, MenuLayerCam{});
    w.insert(e, BoxedView{});
    w.insert(e, platform::Name{kMenuFrameCameraName});
    return e;
}

// Steps 4 to 8: the frame mobys' camera, visibility, poses and places.
void menu_frame_mobys_step(World& w, MenuRt& rt, bool active, const platform::Transform& camera) {
    const bool groups = rt.frame_mobys && !rt.frame_mobys->groups.empty();
    if (!active || !groups) {
        if (rt.frame_camera) w.despawn(*rt.frame_camera);
        // The camera is destroyed on closing, not switched off. The reset has to go with the
        // despawn, or the next opening would move a dead entity instead of spawning a new camera.
        rt.frame_camera.reset();
    } else if (!rt.frame_camera) {
        rt.frame_camera = menu_spawn_frame_camera(w, rt, camera);
    } else {
        menu_set_transform(w, *rt.frame_camera, camera);
    }
    // Past this point the mobys exist but the layer may be closed. The loop below still has to run
    // then, as it is what hides them.
    if (!groups) return;
    const FrameMobySetup& setup = *rt.frame_mobys;
    // Built from the same transform that the frame camera gets above, so the frames keep pace with
    // the view as the world camera moves.
    const platform::Mat4 base = frame_moby_base(camera.matrix(), setup);
    const gameplay::Play* play = w.resource<gameplay::Play>();
    const game::PauseMenu* menu = play && play->pause && play->pause->menu ? &*play->pause->menu : nullptr;
    const game::PauseFrame* frame = menu && menu->frame ? &*menu->frame : nullptr;
    // True only when both `menu` and `frame` are non-null, which is what lets the loop read
    // menu->slot6_shown, the model and the boxes without further checks.
    const bool shown = active && frame && frame->boxes && frame->state != 2;
    // Fetched without marking the resource as changed; the compare-and-write calls at the end
    // settle whether a buffer is touched.
    platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>();
    // Working copies that start from the current bytes, so the slots skipped below keep their old
    // contents and each buffer can be compared as a whole.
    std::vector<uint8_t> instances, palette;
    if (buffers && setup.group) {
        if (const platform::StorageBuffer* b = buffers->get(setup.group->instance_buffer)) instances = b->bytes;
        if (const platform::StorageBuffer* b = buffers->get(setup.group->palette_buffer)) palette = b->bytes;
    }
    const size_t n = setup.palette_slots;
    for (size_t i = 0; i < kFrameMobySlots; ++i) {
        const Visibility vis = shown && !(i == 6 && menu->slot6_shown == 0) ? Visibility::Inherited : Visibility::Hidden;
        for (const Entity e : at(setup.groups, i)) menu_layer_set_visibility(w, e, vis);
        // A hidden slot is neither posed nor placed; it keeps its last bytes and transform until
        // it is shown again.
        if (vis != Visibility::Inherited) continue;
        const std::vector<formats::Ps2Mat4> pose =
            formats::evaluate_pose_default(frame->model.pose, at(*frame->boxes, i).anim, nullptr);
        // Cut to the slot's share of the palette, so a pose with more matrices than that cannot
        // run into the next slot.
        const size_t count = std::min(pose.size(), n);
        // Each slot owns n matrices of 64 bytes: with n = 20, slot 2 starts at byte 2 * 20 * 64 =
        // 2560. A pose that would pass the palette's end is not written at all.
        const size_t offset = i * n * 64;
        if (offset + count * 64 <= palette.size())
            for (size_t m = 0; m < count; ++m)
                for (size_t r = 0; r < 4; ++r)
                    for (size_t c = 0; c < 4; ++c) {
                        // The raw bits are copied, with no float conversion on the way. Matrix 1,
                        // row 2, column 3 lands 64 + 32 + 12 = 108 bytes past the slot's start.
                        const uint32_t bits = pose[m][r][static_cast<int>(c)].bits;
                        std::memcpy(palette.data() + offset + 64 * m + 16 * r + 4 * c, &bits, 4);
                    }
        // The last argument is the slot's first matrix in the palette, counted in matrices where
        // `offset` counts bytes, so the two have to change together.
        const std::array<uint8_t, kMobyInstanceBytes> record = moby_instance_record_bytes(
            base, setup.light ? &*setup.light : nullptr, game::narrow<uint32_t>(i * n));
        if ((i + 1) * kMobyInstanceBytes <= instances.size())
            std::copy(record.begin(), record.end(), instances.begin() + static_cast<std::ptrdiff_t>(i * kMobyInstanceBytes));
        // The entity's transform is read back from the record's first 64 bytes, so the entity and
        // the instance data agree on the place.
        const platform::Transform placed = moby_record_transform(std::span<const uint8_t>(record).subspan(0, 64));
        for (const Entity e : at(setup.groups, i)) menu_set_transform(w, e, placed);
    }
    if (buffers && setup.group) {
        write_storage_buffer_if_changed(*buffers, setup.group->instance_buffer, instances);
        write_storage_buffer_if_changed(*buffers, setup.group->palette_buffer, palette);
    }
}

}  // namespace

void menu_layer_system(World& w) {
    // Fetched without marking MenuRt as changed, since the countdown is stored on every run even
    // when it stays at 0.
    MenuRt* rt = w.resource_bypass_change<MenuRt>();
    if (!rt || !rt->layer_camera) return;
    const std::optional<platform::Transform> camera = menu_world_camera(w);
    if (!camera) return;
    const bool active = menu_layer_active(rt->mode, rt->mode4_state, rt->mode4_page);
    const bool front_end = front_end_flag();
    // 1. The images follow the window.
    if (const platform::PrimaryWindow* window = w.resource<platform::PrimaryWindow>();
        window && window->physical_width != 0 && window->physical_height != 0) {
        // Reached only when both sides are nonzero, so a window that reports 0 leaves the images
        // at their last size and the snapshot valid.
        const std::array<uint32_t, 2> size = {window->physical_width, window->physical_height};
        const platform::Images* images = w.resource<platform::Images>();
        const platform::Image* layer = images ? images->get(rt->layer_image) : nullptr;
        // Has to be tested before menu_layer_follow, which makes the sizes equal and would hide
        // that a resize took place.
        if (layer && (layer->width != size[0] || layer->height != size[1])) {
            rt->snapshot_valid = 0;
            if (active && !front_end) {
                rt->snapshot_wanted = 1;
                // Counted in this same run: c is 2 now and 1 in the next run, both hidden, and 0
                // in the third, when the layer shows again.
                rt->capture_countdown = 2;
            }
        }
        menu_layer_follow(w, rt->layer_image, size);
        menu_layer_follow(w, rt->snapshot_image, size);
    }
    // 2. The camera.
    if (platform::Camera* cam = w.get_mut<platform::Camera>(*rt->layer_camera)) {
        if (cam->active != active) cam->active = active;
        const platform::ClearColor clear = menu_layer_clear(front_end, title_world_shown_byte() != 0);
        if (!menu_layer_same_clear(cam->clear, clear)) cam->clear = platform::ClearColorConfig::custom(clear);
    }
    // 3. The capture countdown: the layer and the HUD composites are off the
    // screen while it runs.
    const uint8_t c = rt->capture_countdown;
    // Held at 0, as the byte would otherwise wrap to 255 and keep the layer hidden. The tests
    // below use the value from before the step.
    rt->capture_countdown = c > 0 ? static_cast<uint8_t>(c - 1) : 0;
    if (rt->layer_node)
        menu_layer_set_visibility(w, *rt->layer_node, c == 0 && active ? Visibility::Visible : Visibility::Hidden);
    // The HUD composites follow the countdown alone and not `active`: with no capture pending they
    // go back to Inherited, menu or no menu.
    for (const Entity e : w.entities_with<HudCompositeNode>())
        menu_layer_set_visibility(w, e, c != 0 ? Visibility::Hidden : Visibility::Inherited);
    // 4. to 8. The frame mobys.
    menu_frame_mobys_step(w, *rt, active, *camera);
}

}  // namespace qz::engine::menu_render
