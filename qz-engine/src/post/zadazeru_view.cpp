/*
 * Carries the missile view's state from the play state to the picture by separate routes. One
 * system publishes the distance cap, one turns the view's sprites into HUD primitives, one keeps
 * the overlay record on the cameras, and one takes over the cameras' clear colour and render
 * layers and later gives them back. They share no state of their own beyond the play state, but
 * the camera system must remember the original settings between frames, in a stash it owns.
 */
#include "qz-engine/src/post/zadazeru_view.hpp"

#include <algorithm>
#include <vector>

#include "core/src/checked.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/hud_render/hud_draw_lists.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::engine {

int32_t missile_view_mode(uint32_t level) {
    switch (level) {
        case 2:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10: return 15;
        default: return 23;
    }
}

void update_missile_view_flag(platform::World& world) {
    const gameplay::Play* play = world.resource<gameplay::Play>();
    // Relaxed order is enough for the byte by itself; a reader may not infer from it that any
    // other data has been written.
    missile_view_active.store(play ? play->zadazeru_view.distance_cap : 0, std::memory_order_relaxed);
}

HudPrim missile_hud_prim(const gameplay::MissileHudElement& e) {
    HudPrim p;
    // Reverses the element's kind: 0 becomes 2, 1 stays 1 and 2 becomes 0. A kind above 2 has no
    // unsigned result.
    p.kind = game::strict_sub(uint64_t{2}, e.kind);
    p.index = e.image;
    const int32_t right = game::strict_add(e.x, e.width), bottom = game::strict_add(e.y, e.height);
    // Corners run top left, top right, bottom left, bottom right, and the texture coordinates
    // below must keep the same order. An element at (10, 20) sized 30 by 40 gives (10, 20), (40,
    // 20), (10, 60), (40, 60).
    p.corners = {{{e.x, e.y}, {right, e.y}, {e.x, bottom}, {right, bottom}}};
    const int32_t u_right = game::strict_add(e.u, e.uv_width), v_bottom = game::strict_add(e.v, e.uv_height);
    p.uvs = {{{e.u, e.v}, {u_right, e.v}, {e.u, v_bottom}, {u_right, v_bottom}}};
    p.scissor = {0, 511, 0, 415};
    p.colour = e.colour;
    p.keep_scissor = 1;  // the primitive's last word
    return p;
}

void push_missile_hud_sprites(platform::World& world) {
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (play == nullptr) return;
    const gameplay::ZadazeruViewState& view = play->zadazeru_view;
    // A view stamped at tick 99 is drawn only while the counter reads 100, so sprites vanish by
    // themselves once the view is no longer rewritten.
    if (view.active != 1 || game::strict_add(view.stamp, uint64_t{1}) != play->tick()) return;
    if (!world.has_resource<HudDrawLists>()) world.insert_resource(HudDrawLists{});
    std::vector<HudPrim> prims;
    prims.reserve(view.hud.size());
    for (const gameplay::MissileHudElement& e : view.hud) prims.push_back(missile_hud_prim(e));
    HudDrawLists& lists = world.res_mut<HudDrawLists>();
    // prims[k] was built from view.hud[k], so the same index finds the element's layer; layer 5,
    // for example, goes to list 2.
    for (size_t k = 0; k < prims.size(); ++k)
        qz::at(lists.layers, std::min<size_t>(qz::at(view.hud, k).layer, 2)).push_back(prims[k]);
}

namespace {

// The camera's viewport, else its whole target, else the console frame
// size while the target's size is not known.
std::array<float, 4> missile_view_rect(const platform::World& world, const platform::Camera& camera) {
    if (camera.viewport)
        return {static_cast<float>(camera.viewport->x), static_cast<float>(camera.viewport->y),
                static_cast<float>(camera.viewport->width), static_cast<float>(camera.viewport->height)};
    if (camera.target.is_window()) {
        if (const platform::PrimaryWindow* window = world.resource<platform::PrimaryWindow>())
            return {0.0f, 0.0f, static_cast<float>(window->physical_width),
                    static_cast<float>(window->physical_height)};
    } else if (const platform::Images* images = world.resource<platform::Images>()) {
        if (const platform::Image* image = images->get(camera.target.image))
            return {0.0f, 0.0f, static_cast<float>(image->width), static_cast<float>(image->height)};
    }
    // Also reached when the window resource, the image store or the target image is missing, so
    // the rectangle never comes out empty for lack of a target.
    return {0.0f, 0.0f, 1024.0f, 832.0f};
}

}  // namespace

void update_missile_view_overlay(platform::World& world) {
    const gameplay::Play* play = world.resource<gameplay::Play>();
    // Without a play state the overlay is off, so its level is never read.
    const bool on = play != nullptr && play->zadazeru_view.overlay != 0;
    for (platform::Entity e : post_pass_cameras(world)) {
        const MissileViewOverlay* shown = world.get<MissileViewOverlay>(e);
        if (!on) {
            if (shown) world.commands().remove<MissileViewOverlay>(e);
            continue;
        }
        const platform::Camera* camera = world.get<platform::Camera>(e);
        // Built anew every frame, so a resized target or a change of level shows up as a
        // difference from the record on the camera and replaces it.
        const MissileViewOverlay wanted{camera ? missile_view_rect(world, *camera)
                                               : std::array<float, 4>{0.0f, 0.0f, 1024.0f, 832.0f},
                                        missile_view_mode(play->level), 416, 5, 2};
        if (shown == nullptr || !(*shown == wanted)) world.commands().insert(e, wanted);
    }
}

platform::ClearColor missile_view_clear_colour(uint8_t mode, uint8_t red, uint8_t green, uint8_t blue) {
    // These two modes ignore the colour bytes passed in; the fixed colour comes out as about
    // (0.251, 0.376, 0.251).
    if (mode == 0 || mode == 2) {
        red = 64;
        green = 96;
        blue = 64;
    }
    return {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f, static_cast<float>(blue) / 255.0f,
            1.0f};
}

namespace {

// Exact float comparison works here because the stored colour came from the same division of the
// same bytes. A camera whose mode is not Custom never matches, whatever its colour.
bool missile_view_clears_to(const platform::ClearColorConfig& c, const platform::ClearColor& colour) {
    return c.mode == platform::ClearColorConfig::Mode::Custom && c.colour.r == colour.r && c.colour.g == colour.g &&
           c.colour.b == colour.b && c.colour.a == colour.a;
}

}  // namespace

void missile_view_cameras(platform::World& world, MissileViewCameraStash& stash) {
    const gameplay::Play* play = world.resource<gameplay::Play>();
    const game::ViewOverlayBlock none{.mode = 2};
    const game::ViewOverlayBlock& view = play ? play->game.game.view_overlay : none;
    // Includes the sky camera, unlike post_pass_cameras, because its clear and layers must be
    // taken over as well.
    const std::vector<platform::Entity> cameras = world.entities_with<WorldCamera, platform::Camera>();
    if ((view.on & 1) == 0) {
        // Every camera the view took gets its own settings back, not only
        // the first: the sky camera is a world camera too.
        for (const MissileViewCameraStash::Kept& k : stash.kept) {
            platform::Camera* camera = world.get_mut<platform::Camera>(k.camera);
            if (camera == nullptr) continue;  // gone while the view ran
            camera->clear = k.clear;
            // Three cases: the camera had no layer component, so the one the view added goes; it
            // had one that is still there and is overwritten; or it had one that has since been
            // removed and is inserted again.
            if (!k.layers)
                world.commands().remove<platform::RenderLayers>(k.camera);
            else if (platform::RenderLayers* layers = world.get_mut<platform::RenderLayers>(k.camera))
                *layers = *k.layers;
            else
                world.commands().insert(k.camera, *k.layers);
        }
        // Emptying the stash makes later frames with the view off do nothing, and lets the next
        // view record the settings of its own time.
        stash.kept.clear();
        return;
    }
    const platform::ClearColor colour = missile_view_clear_colour(view.mode, view.red, view.green, view.blue);
    for (platform::Entity e : cameras) {
        const platform::Camera* camera = world.get<platform::Camera>(e);
        const platform::RenderLayers* layers = world.get<platform::RenderLayers>(e);
        // Settings must be stashed before the changes below and only once per camera: a second
        // stash would record the view's own colour and empty mask as the originals. Checking every
        // frame also catches cameras that appear while the view is on.
        const bool kept = std::any_of(stash.kept.begin(), stash.kept.end(),
                                      [&](const MissileViewCameraStash::Kept& k) { return k.camera == e; });
        if (!kept)
            stash.kept.push_back({e, camera->clear,
                                  layers ? std::optional<platform::RenderLayers>(*layers) : std::nullopt});
        if (!missile_view_clears_to(camera->clear, colour))
            world.get_mut<platform::Camera>(e)->clear = platform::ClearColorConfig::custom(colour);
        // A mask of 0 selects no layer; a camera without the component needs one inserted to say
        // so.
        if (layers == nullptr)
            world.commands().insert(e, platform::RenderLayers{0});
        else if (layers->mask != 0)
            world.get_mut<platform::RenderLayers>(e)->mask = 0;
    }
}

platform::System missile_view_camera_system() {
    return platform::make_system("missile_view_camera_system",
                                 [stash = MissileViewCameraStash{}](platform::World& world) mutable {
                                     missile_view_cameras(world, stash);
                                 });
}

void ZadazeruViewPlugin::build(platform::App& app) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    app.add_plugin<GsPostPlugin<MissileViewOverlay>>();
    if (!app.world().has_resource<HudDrawLists>()) app.insert_resource(HudDrawLists{});
    // Clearing is placed in First, ahead of the Update system that appends to the same lists.
    app.add_system(schedule::First, make_system("clear_hud_draw_lists", clear_hud_draw_lists));
    app.add_system(schedule::First, make_system("update_missile_view_flag", update_missile_view_flag));
    // Where those sets exist, the sprites are appended after the menu's primitives and before the
    // HUD is built from the lists.
    app.add_system(schedule::Update, make_system("push_missile_hud_sprites", push_missile_hud_sprites)
                                         .after_if_present(kMenuPrimsSet)
                                         .before_if_present(kHudBuildSet));
    app.add_system(schedule::Update, missile_view_camera_system());
    app.add_system(schedule::PostUpdate, make_system("update_missile_view_overlay", update_missile_view_overlay));
}

}  // namespace qz::engine
