/*
 * Draws 3D canvases into images of their own and shows each through a UI node. create_canvas adds
 * the node, the image and a list entry whose view the user fills in; canvas_draw_system then
 * brings the camera, image size and node into line with that view on each run. The cameras stand
 * where the level's FlyCam stands, so without one nothing is updated. Components are compared
 * before they are written, so an unchanged canvas raises no change marks on them. Leaving the
 * level starts the list afresh.
 */
#include "qz-engine/src/screen_canvas/canvases.hpp"

#include <utility>

#include "platform/src/math.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/hud_render/image_copy.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/screen_canvas/same_transform.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine::screen_canvas {

namespace {

using platform::Entity;
using platform::Visibility;
using platform::World;

constexpr platform::Vec2 kCanvasScreen{512.0f, 416.0f};

// A linear channel sRGB-encoded (the form every image holds).
float canvas_srgb_channel(float c) {
    // The linear part also takes negative values, so the power never sees one; a linear 0.5
    // becomes about 0.735.
    return c <= 0.0031308f ? c * 12.92f : 1.055f * game::host::pow_f32(c, 1.0f / 2.4f) - 0.055f;
}

bool canvas_same_clear(const platform::ClearColorConfig& c, const platform::ClearColor& want) {
    // A clear that is not a custom colour counts as different whatever its colour holds, so it
    // gets replaced.
    return c.mode == platform::ClearColorConfig::Mode::Custom && c.colour.r == want.r && c.colour.g == want.g &&
           c.colour.b == want.b && c.colour.a == want.a;
}

// Written only when it differs; an entity without one counts as Inherited.
void canvas_set_visibility(World& w, Entity e, Visibility v) {
    const Visibility* now = w.get<Visibility>(e);
    if (now ? *now == v : v == Visibility::Inherited) return;
    if (now) {
        *w.get_mut<Visibility>(e) = v;
    } else {
        w.insert(e, v);
    }
}

void canvas_drop_camera(World& w, Canvas& canvas) {
    if (canvas.camera) w.despawn(*canvas.camera);
    // Cleared along with the despawn, so that the next run with the canvas on spawns a new camera
    // instead of updating a dead entity.
    canvas.camera.reset();
}

platform::SubCameraView canvas_sub_view(const CanvasView& view) {
    const std::array<float, 2> offset = canvas_view_offset(view);
    // Full size and view size are the same, so nothing is scaled and only the offset moves the
    // picture: a centre of (300, 208) gives (-44, 0).
    return {kCanvasScreen, {offset[0], offset[1]}, kCanvasScreen};
}

Entity canvas_spawn_camera(World& w, const Canvas& canvas, const platform::Transform& at,
                           const std::array<float, 2>& tangents) {
    const Entity e = w.spawn();
    platform::Camera cam;
    cam.order = kCanvasCameraOrder;
    // The target is set only here; canvas_update_camera leaves it alone, so a canvas whose image
    // is replaced needs a new camera.
    cam.target = platform::RenderTarget::to_image(canvas.image, 1.0f);
    cam.clear = platform::ClearColorConfig::custom(canvas_clear_colour(canvas.view));
    w.insert(e, cam);
    w.insert(e, platform::Camera3d{});
    w.insert(e, canvas_sub_view(canvas.view));
    w.insert(e, platform::Projection::of(GameProjection{tangents[0], tangents[1], kCanvasNear, kCanvasFar}));
    w.insert(e, platform::Msaa{1});
    // The camera sees only its canvas's layer, so what is to be drawn in the canvas must be on
    // that layer too.
    w.insert(e, platform::RenderLayers::layer(static_cast<unsigned>(canvas.layer)));
    w.insert(e, at);
    w.insert(e, platform::Name{"canvas camera (layer " + std::to_string(canvas.layer) + ")"});
    return e;
}

void canvas_update_camera(World& w, Entity e, const Canvas& canvas, const platform::Transform& at,
                          const std::array<float, 2>& tangents) {
    // The camera follows the reference view; a missing transform is put back, an equal one is left
    // untouched.
    if (const platform::Transform* t = w.get<platform::Transform>(e); !t || !same_transform(*t, at)) {
        if (t) {
            *w.get_mut<platform::Transform>(e) = at;
        } else {
            w.insert(e, at);
        }
    }
    const platform::SubCameraView sub = canvas_sub_view(canvas.view);
    if (const platform::SubCameraView* now = w.get<platform::SubCameraView>(e); !now || !(*now == sub)) {
        if (now) {
            *w.get_mut<platform::SubCameraView>(e) = sub;
        } else {
            w.insert(e, sub);
        }
    }
    const platform::ClearColor clear = canvas_clear_colour(canvas.view);
    // Only the clear colour of the camera is kept up to date; its order and target stay as they
    // were spawned.
    if (const platform::Camera* cam = w.get<platform::Camera>(e); cam && !canvas_same_clear(cam->clear, clear))
        w.get_mut<platform::Camera>(e)->clear = platform::ClearColorConfig::custom(clear);
    const platform::Projection* projection = w.get<platform::Projection>(e);
    const GameProjection* game = projection ? projection->as<GameProjection>() : nullptr;
    // A projection of another type gives a null pointer here and is replaced just like one with
    // other tangents. The comparison is exact, so even the smallest change is written.
    if (!game || game->tan_x != tangents[0] || game->tan_y != tangents[1]) {
        platform::Projection want =
            platform::Projection::of(GameProjection{tangents[0], tangents[1], kCanvasNear, kCanvasFar});
        if (projection) {
            *w.get_mut<platform::Projection>(e) = std::move(want);
        } else {
            w.insert(e, std::move(want));
        }
    }
}

void canvas_place_node(World& w, Entity node, const CanvasPlacement& p) {
    // A node that lacks one of these components keeps going without it; only the visibility is
    // inserted when absent.
    if (const platform::Node* n = w.get<platform::Node>(node)) {
        const platform::Node want{platform::Val::percent(p.left), platform::Val::percent(p.top),
                                  platform::Val::percent(p.width), platform::Val::percent(p.height)};
        if (!(*n == want)) *w.get_mut<platform::Node>(node) = want;
    }
    if (const platform::UiImageNode* image = w.get<platform::UiImageNode>(node)) {
        const std::array<float, 4> source{p.source_min[0], p.source_min[1], p.source_max[0], p.source_max[1]};
        if (image->source != source) w.get_mut<platform::UiImageNode>(node)->source = source;
    }
    // Inherited rather than forced visible, so a hidden parent still hides the canvas.
    canvas_set_visibility(w, node, p.visible ? Visibility::Inherited : Visibility::Hidden);
}

std::optional<platform::Transform> canvas_reference_view(World& w) {
    // The first FlyCam entity that has a transform decides; one without is passed over.
    for (const Entity e : w.entities_with<FlyCam>())
        if (const platform::Transform* t = w.get<platform::Transform>(e)) return *t;
    return std::nullopt;
}

}  // namespace

// Returns the canvas's index in the list, which is how the caller finds its view again. The index
// holds until the level is unloaded.
uint64_t create_canvas(Canvases& canvases, platform::Commands& commands, platform::Images& images,
                       std::string_view name, bool plain) {
    // Only a starting size: the first draw with the canvas on replaces the image if the window
    // calls for another one.
    platform::Image image = platform::Image::target(kCanvasImageWidth, kCanvasImageHeight);
    const platform::ImageHandle handle = images.add(std::move(image));
    const Entity node = commands.spawn();
    commands.insert(node, platform::Node{});
    commands.insert(node, platform::UiImageNode{handle, std::nullopt});
    commands.insert(node, platform::Name{"canvas " + std::string(name)});
    // A plain canvas gets no global z index and so stays in the normal order of its parent's
    // children.
    if (!plain) commands.insert(node, platform::GlobalZIndex{kCanvasTopZ});
    const uint64_t index = canvases.list.size();
    Canvas canvas;
    // The layer follows from the index, so no two canvases in the list share one: the third gets
    // kCanvasFirstLayer + 2.
    canvas.layer = kCanvasFirstLayer + index;
    canvas.node = node;
    canvas.image = handle;
    canvas.plain = plain ? 1 : 0;
    canvases.list.push_back(canvas);
    return index;
}

platform::ClearColor canvas_clear_colour(const CanvasView& view) {
    const std::array<float, 4>& c = view.clear_colour;
    // The canvas image holds sRGB-encoded bytes and a clear is written as it
    // stands: an sRGB colour as it is, a linear one encoded.
    if (view.state != 1) return {c[0], c[1], c[2], c[3]};
    // Alpha is not a colour channel and goes through unencoded.
    return {canvas_srgb_channel(c[0]), canvas_srgb_channel(c[1]), canvas_srgb_channel(c[2]), c[3]};
}

void canvas_draw_system(World& w) {
    // Taken without marking a change, since this runs often and writes the camera and image
    // handles back into the list.
    Canvases* canvases = w.resource_bypass_change<Canvases>();
    if (!canvases || canvases->list.empty()) return;
    const std::optional<platform::Transform> reference = canvas_reference_view(w);
    if (!reference) return;
    const platform::PrimaryWindow* window = w.resource<platform::PrimaryWindow>();
    // With no primary window the size is 0 x 0, which canvas_image_size raises to a 1 x 1 image.
    const CanvasImageSize size =
        canvas_image_size(window ? window->physical_width : 0, window ? window->physical_height : 0);
    std::optional<Entity> box;
    for (const Entity e : w.entities_with<HudBoxNode>()) {
        box = e;
        break;
    }
    for (Canvas& canvas : canvases->list) {
        const bool node_alive = w.alive(canvas.node);
        // The HUD box may appear after the canvas was created, so the parent is looked for on each
        // run until the node has one.
        if (node_alive && box && !w.has<platform::Parent>(canvas.node)) w.set_parent(canvas.node, *box);
        if (canvas.view.state == -1) {
            // A canvas that is off keeps its node and image but has no camera, so it costs no
            // render pass. It is not resized either; that waits until it is on again.
            canvas_drop_camera(w, canvas);
            if (node_alive) canvas_set_visibility(w, canvas.node, Visibility::Hidden);
            continue;
        }
        // The camera may have been despawned elsewhere; forgetting it here lets the spawn below
        // make a new one.
        if (canvas.camera && !w.alive(*canvas.camera)) canvas.camera.reset();
        if (platform::Images* images = w.resource_mut<platform::Images>()) {
            const platform::Image* now = images->get(canvas.image);
            if (!now || now->width != size.width || now->height != size.height) {
                // When no copy can be made, the old image and camera stay in use and the next run
                // tries again.
                if (const auto copy = resized_image_copy(*images, canvas.image, size.width, size.height)) {
                    if (node_alive)
                        if (platform::UiImageNode* image = w.get_mut<platform::UiImageNode>(canvas.node))
                            image->image = *copy;
                    // This camera still renders to the old image, so it goes before that image
                    // does, and the spawn below targets the copy.
                    canvas_drop_camera(w, canvas);
                    // The exchange stores the new handle and yields the old one for removal; by
                    // now a live node's image already points to the copy.
                    images->remove(std::exchange(canvas.image, *copy));
                }
            }
        }
        const std::array<float, 2> tangents = canvas_tangents(canvas.view);
        if (!canvas.camera) {
            canvas.camera = canvas_spawn_camera(w, canvas, *reference, tangents);
        } else {
            canvas_update_camera(w, *canvas.camera, canvas, *reference, tangents);
        }
        // Uses the same size as the resize above, so the source rectangle is in pixels of the
        // image being shown.
        if (node_alive) canvas_place_node(w, canvas.node, canvas_placement(canvas.view.rect, size));
    }
}

void CanvasPlugin::build(platform::App& app) {
    using platform::make_system;
    // A list that is already there is kept, along with any canvases created before the plug-in was
    // built.
    if (!app.world().has_resource<Canvases>()) app.insert_resource(Canvases{});
    // Added before the play mode test, so the list is emptied on leaving a level in either mode;
    // indices and layers then start from the beginning again.
    app.add_system(level_schedule::LevelUnload, make_system("canvas_unload_system", [](World& w) {
        w.insert_resource(Canvases{});
    }));
    if (!play_mode_enabled()) return;
    // Runs before visibility is propagated, so that a node hidden or shown here takes effect in
    // the same frame.
    app.add_system(platform::schedule::PostUpdate, make_system("canvas_draw_system", canvas_draw_system)
                                                        .in_set(kResizeTargets)
                                                        .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine::screen_canvas
