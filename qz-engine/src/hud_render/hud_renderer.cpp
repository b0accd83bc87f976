/*
 * Builds the HUD's drawing objects at level start and keeps them in step with the window size and
 * the graphics settings afterwards. The start pass packs the level's pictures into one atlas, sets
 * up two offscreen targets with their cameras and meshes, and hangs the composite nodes under one
 * root node. The handles needed later end up in the HudScene resource. Its list of composite
 * materials links the later steps: widening a target and changing the look both edit materials
 * through that list. The unload step removes the scene, so the next level builds its own.
 */
#include "qz-engine/src/hud_render/hud_renderer.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_materials.hpp"
#include "qz-engine/src/hud_render/image_copy.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

using platform::Entity;
using platform::Val;
using platform::World;

HudSwitches hud_switches_from(const std::optional<std::string>& demo, const std::optional<std::string>& text,
                              const std::optional<std::string>& text_window, const std::optional<std::string>& help) {
    HudSwitches s;
    // The raw value is compared untrimmed, so "1 " with a trailing space leaves the switch off,
    // unlike QZ_HUD, which is trimmed before its test.
    s.demo = demo && *demo == "1";
    if (text && !text->empty()) s.text = *text;
    s.text_window = text_window && *text_window == "1";
    if (help) s.help = parse_i32_value(*help);
    return s;
}

HudSwitches read_hud_switches() {
    return hud_switches_from(env_raw("QZ_HUD_DEMO"), env_raw("QZ_HUD_TEXT"), env_raw("QZ_HUD_TEXT_WINDOW"),
                             env_text("QZ_HUD_HELP"));
}

// An unset value gives false, so the HUD stays on by default. After trimming, " 0 " switches it
// off but "00" does not.
bool hud_switched_off(const std::optional<std::string>& value) { return value && trim_ws(*value) == "0"; }

int32_t hud_pad(uint32_t width, uint32_t height, uint32_t max_texture_size) {
    const int32_t pad = hud_side_inset(width, height);
    // A target of 512 + 2P pixels must fit the GPU's largest texture.
    const int64_t most = (int64_t{max_texture_size} - int64_t{kHudScreenWidth}) / 2;
    // The upper bound is raised to 0 first, because std::clamp needs its low bound not above its
    // high one. A largest texture of 400 gives (400 - 512) / 2 = -56, so the pad becomes 0; one of
    // 8192 allows up to 3840. The 64-bit signed arithmetic keeps that subtraction from wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(pad, 0, std::max<int64_t>(most, 0)));
}

std::string hud_summary_line(const HudLevelData& level, uint32_t atlas_height, const HudSwitches& switches) {
    size_t fx = 0;
    // Slots without a texture stay in the list as empty entries, so the list's size would
    // overstate the count.
    for (const auto& t : level.fx_textures) fx += t.has_value() ? 1 : 0;
    // One entry of the count is left out of the printed figure. The value is widened to signed
    // before the subtraction, so a count of 0 would print -1 and not a huge number.
    const int64_t icons = int64_t{level.hud.icon_count()} - 1;
    std::string line = fmt::format("hud: {} icons, {} frames, {} fx textures, glyph tables {:#x}/{:#x}/{:#x}, {} messages "
                                   "(language {}), atlas {}x{}",
                                   icons, level.frame_images.size(), fx, level.fonts.addresses[0],
                                   level.fonts.addresses[1], level.fonts.addresses[2], level.messages.size(),
                                   level.language, kHudAtlasWidth, atlas_height);
    if (switches.demo) line += "; QZ_HUD_DEMO: bolts 1234 at tick 60, HP 3 at tick 180";
    if (switches.text)
        line += fmt::format("; QZ_HUD_TEXT {}{}", utf8_lossy(*switches.text), switches.text_window ? " (window)" : "");
    // The number is printed signed but looked up unsigned, so -1 asks for message 4294967295.
    if (switches.help)
        line += fmt::format("; QZ_HUD_HELP {}: {}", *switches.help,
                            formats::escape_text(formats::message_text(level.messages, static_cast<uint32_t>(*switches.help))));
    return line;
}

namespace {

Entity hud_spawn_camera(World& w, const char* name, platform::ImageHandle target, int32_t order, unsigned layer) {
    const Entity e = w.spawn();
    platform::Camera cam;
    cam.order = order;
    cam.target = platform::RenderTarget::to_image(target, 1.0f);
    // Cleared to zero alpha, so the parts of the target the HUD leaves undrawn carry no colour
    // into the composite.
    cam.clear = platform::ClearColorConfig::custom({0, 0, 0, 0});
    w.insert(e, cam);
    w.insert(e, platform::Camera2d{});
    w.insert(e, platform::Hdr{});
    w.insert(e, platform::Msaa{1});
    // The camera and the meshes meant for its target must share this layer; that is what keeps the
    // primitives and the static passes in separate images.
    w.insert(e, platform::RenderLayers::layer(layer));
    w.insert(e, HudCameraMarker{});
    w.insert(e, platform::Name{name});
    return e;
}

Entity hud_spawn_mesh(World& w, const std::string& name, platform::Handle<platform::Mesh> mesh,
                      platform::Handle<platform::Material> material, unsigned layer, float z) {
    const Entity e = w.spawn();
    w.insert(e, platform::MeshDraw{mesh, material});
    w.insert(e, platform::Transform::from_translation({0, 0, z}));
    // The meshes are spawned empty and get their vertices later, so visibility must not hang on
    // bounds taken from the mesh.
    w.insert(e, platform::NoFrustumCulling{});
    w.insert(e, platform::RenderLayers::layer(layer));
    w.insert(e, platform::Name{name});
    return e;
}

constexpr platform::Node kHudFullNode{Val::px(0), Val::px(0), Val::percent(100), Val::percent(100)};

// Without a material the node only takes part in layout, and without a parent it is a root of the
// UI tree. Its size is a percentage, so it follows its parent's.
Entity hud_spawn_node(World& w, const char* name, std::optional<platform::Handle<platform::Material>> material,
                      std::optional<Entity> parent) {
    const Entity e = w.spawn();
    w.insert(e, kHudFullNode);
    if (material) w.insert(e, platform::UiMaterialNode{*material});
    w.insert(e, platform::Name{name});
    if (parent) w.set_parent(e, *parent);
    return e;
}

// Points the HUD cameras and composite materials that show `old` at `now`.
void hud_point_at_target(World& w, const HudScene& scene, platform::ImageHandle old, platform::ImageHandle now) {
    // The marker filter leaves the cameras of other offscreen images alone, and comparing with
    // `old` separates the two HUD cameras, since each target is replaced on its own.
    w.each<platform::Camera>(
        [&](Entity, platform::Camera& cam) {
            if (!cam.target.is_window() && cam.target.image == old) cam.target.image = now;
        },
        platform::With<HudCameraMarker>{});
    platform::Materials* materials = w.resource_mut<platform::Materials>();
    if (materials == nullptr) return;
    for (const auto h : scene.composites) {
        const platform::Material* shown = materials->get(h);
        if (shown == nullptr) continue;
        // Materials are inspected through the read-only get, and get_mut is reached only for one
        // that really shows `old`. The composites of the other target are therefore not touched.
        const bool uses = std::any_of(shown->textures.begin(), shown->textures.end(),
                                      [&](const auto& t) { return t.second == old; });
        if (!uses) continue;
        platform::Material edited = *shown;
        // A material may bind the same image in several texture slots, so the loop does not stop
        // at the first match.
        for (auto& t : edited.textures)
            if (t.second == old) t.second = now;
        *materials->get_mut(h) = std::move(edited);
    }
}

bool hud_sharp(const World& w) {
    const GraphicsSettings* g = w.resource<GraphicsSettings>();
    // With no graphics settings in the world the look counts as not sharp.
    return g != nullptr && g->hud == HudStyle::SharpPixels;
}

}  // namespace

// Both targets as copies (512 + 2 pad) x 416 wide, shown wherever the old
// ones were, which are dropped. False when a target could not be copied:
// the pad is then asked for again on the next frame, and only a target not
// yet of that width is copied then.
bool hud_widen_targets(World& w, HudScene& scene, int32_t pad) {
    platform::Images* images = w.resource_mut<platform::Images>();
    if (images == nullptr) return false;
    // A pad of 85 gives 512 + 170 = 682 pixels. The pad must not be negative, which hud_pad
    // ensures by clamping at 0.
    const uint32_t width = kHudScreenWidth + 2 * static_cast<uint32_t>(pad);
    bool all = true;
    for (platform::ImageHandle* target : {&scene.target, &scene.static_target}) {
        // Already widened on an earlier try.
        if (const platform::Image* img = images->get(*target); img != nullptr && img->width == width) continue;
        // The copy fails only when the handle is no longer in the collection. The loop still goes
        // on to the other target, so one failure does not hold both back.
        const std::optional<platform::ImageHandle> copy = resized_image_copy(*images, *target, width, kHudScreenHeight);
        if (!copy) {
            all = false;
            continue;
        }
        // The order matters: the cameras and materials are found by the old handle and moved to
        // the copy first, then the old image is removed, and the scene's own handle is replaced
        // last.
        hud_point_at_target(w, scene, *target, *copy);
        images->remove(*target);
        *target = *copy;
    }
    return all;
}

void hud_render_system(World& w) {
    // (1)
    const bool sharp = hud_sharp(w);
    const std::array<float, 4> params = hud_composite_params(sharp);
    // (2)
    const LevelData* level = w.resource<LevelData>();
    // Leaving here means no HudScene is inserted, and apply_hud_look does nothing without one. The
    // collections are not created either.
    if (level == nullptr || !level->hud) {
        std::fprintf(stderr, "hud: no HUD data for this level\n");
        return;
    }
    const HudLevelData& data = *level->hud;
    if (!w.has_resource<platform::Images>()) w.insert_resource(platform::Images{});
    if (!w.has_resource<platform::Meshes>()) w.insert_resource(platform::Meshes{});
    if (!w.has_resource<platform::Materials>()) w.insert_resource(platform::Materials{});
    HudScene scene;
    scene.sharp = sharp;
    // (3) The atlas: the packed images, then the dynamic rows.
    std::vector<HudAtlasImage> images;
    images.reserve(data.frame_images.size() + data.fx_textures.size());
    // Only the address of the pixels is stored, so the level data must stay in place until
    // pack_hud_atlas has returned.
    for (const auto& f : data.frame_images) images.push_back({&f.rgba, f.width, f.height});
    std::vector<std::optional<uint64_t>> fx;
    for (const auto& t : data.fx_textures) {
        if (!t) {
            fx.emplace_back();
            continue;
        }
        // Each present fx texture records its index in the joint picture list, and an empty slot
        // keeps its place. With 4 frames and the slots present, empty, present, `fx` becomes 4,
        // none, 5.
        fx.emplace_back(images.size());
        images.push_back({&t->rgba, t->width, t->height});
    }
    HudAtlas atlas = pack_hud_atlas(images, fx);
    // Blank rows are added below the packed pictures: a packed height of 300 gives an atlas 1324
    // rows tall whose dynamic part starts at row 300. Rows are stored top to bottom, so growing
    // the byte vector leaves the packed pixels where they are.
    const uint32_t height = game::strict_add(atlas.height, kHudAtlasDynamicRows);
    atlas.rgba.resize(size_t{height} * kHudAtlasWidth * 4, 0);
    platform::Image atlas_image;
    atlas_image.width = kHudAtlasWidth;
    atlas_image.height = height;
    atlas_image.pixels = std::move(atlas.rgba);
    // Nearest sampling also keeps pictures packed side by side from blending into each other at
    // their edges.
    atlas_image.filter = platform::ImageFilter::Nearest;
    platform::Images& image_assets = w.res_mut<platform::Images>();
    scene.atlas = image_assets.add(std::move(atlas_image));
    // The frames were pushed before the fx textures, so the first entries of the packer's result
    // are theirs, under the same indices as image_sizes. The fx rectangles go to table_b instead.
    scene.table_a.assign(atlas.images.begin(), atlas.images.begin() + std::min(atlas.images.size(), data.frame_images.size()));
    scene.table_b = atlas.fx;
    for (const auto& f : data.frame_images) scene.image_sizes.push_back({f.width, f.height});
    // (4)
    HudImages hud_images;
    hud_images.atlas = scene.atlas;
    // This is the packed height, not the full one: it marks the first of the dynamic rows.
    hud_images.base_row = atlas.height;
    w.insert_resource(std::move(hud_images));
    // (5) to (7)
    scene.target = image_assets.add(platform::Image::float_target(kHudScreenWidth, kHudScreenHeight));
    hud_spawn_camera(w, "hud camera (512x416 offscreen)", scene.target, kHudCameraOrder, kHudRenderLayer);
    platform::Meshes& meshes = w.res_mut<platform::Meshes>();
    platform::Materials& materials = w.res_mut<platform::Materials>();
    scene.meshes[0] = meshes.add(hud_platform_mesh(empty_hud_mesh()));
    const auto plain = materials.add(hud_material({scene.atlas, false}));
    const Entity prims = hud_spawn_mesh(w, "hud primitives", scene.meshes[0], plain, kHudRenderLayer, 0.0f);
    w.insert(prims, HudMesh{});
    const auto composite = materials.add(hud_composite_material(HudCompositeKind::Composite, scene.target, params));
    // A composite material must be listed here, or it would go on showing the dropped target after
    // a widening and miss changes of look.
    scene.composites.push_back(composite);
    const Entity top = hud_spawn_node(w, "hud composite", composite, std::nullopt);
    w.insert(top, platform::GlobalZIndex{kHudCompositeZ});
    w.insert(top, HudCompositeNode{});
    // The z indices order the children of `top`: OverSub at -2, OverOut at -1, the box with none
    // set, and the static composite at 1.
    for (const bool out : {false, true}) {
        const auto over = materials.add(hud_composite_material(out ? HudCompositeKind::OverOut : HudCompositeKind::OverSub,
                                                               scene.target, params));
        scene.composites.push_back(over);
        const Entity e = hud_spawn_node(w, "hud composite (alpha above 1)", over, top);
        w.insert(e, platform::ZIndex{out ? -1 : -2});
    }
    const Entity box = hud_spawn_node(w, "hud box", std::nullopt, top);
    w.insert(box, UiBoxed{});
    w.insert(box, HudBoxNode{});
    // (8) to (10)
    scene.static_target = image_assets.add(platform::Image::float_target(kHudScreenWidth, kHudScreenHeight));
    hud_spawn_camera(w, "hud static camera (512x416 offscreen)", scene.static_target, kHudStaticCameraOrder,
                     kHudStaticRenderLayer);
    const auto static_plain = materials.add(hud_material({scene.atlas, false}));
    const auto static_add = materials.add(hud_material({scene.atlas, true}));
    // Pass n draws mesh n + 1 at depth n, since mesh 0 belongs to the primitives. Passes 0 and 2
    // share one material and pass 1 has the other, so pass 2 uses meshes[3] at z 2 with
    // static_plain.
    for (size_t n = 0; n < kHudStaticPasses; ++n) {
        scene.meshes[n + 1] = meshes.add(hud_platform_mesh(empty_hud_mesh()));
        hud_spawn_mesh(w, fmt::format("hud static pass {}", n), scene.meshes[n + 1], n == 1 ? static_add : static_plain,
                       kHudStaticRenderLayer, static_cast<float>(n));
    }
    const auto static_composite =
        materials.add(hud_composite_material(HudCompositeKind::Static, scene.static_target, params));
    scene.composites.push_back(static_composite);
    const Entity st = hud_spawn_node(w, "hud static composite", static_composite, top);
    w.insert(st, platform::ZIndex{1});
    // (11) to (13)
    scene.switches = read_hud_switches();
    for (size_t f = 0; f < scene.fonts.size(); ++f) scene.fonts[f] = data.fonts.tables[f];
    std::printf("%s\n", hud_summary_line(data, height, scene.switches).c_str());
    // Flushed so that the line appears at once even when standard output is buffered, as it is
    // when sent to a file.
    std::fflush(stdout);
    // (14) The game-side state is made by the HUD's own state system.
    w.insert_resource(std::move(scene));
}

void apply_hud_look(World& w) {
    HudScene* scene = w.resource_bypass_change<HudScene>();
    if (scene == nullptr) return;
    const bool sharp = hud_sharp(w);
    // The flag in the scene remembers which look the materials were last given, so frames without
    // a change stop here.
    if (sharp == scene->sharp) return;
    scene->sharp = sharp;
    platform::Materials* materials = w.resource_mut<platform::Materials>();
    if (materials == nullptr) return;
    for (const auto h : scene->composites) {
        const platform::Material* now = materials->get(h);
        if (now == nullptr) continue;
        platform::Material edited = *now;
        // The edit is made on a copy and written back only when the setter returns true, so a
        // material it declines stays untouched.
        if (set_hud_composite_params(edited, hud_composite_params(sharp))) *materials->get_mut(h) = std::move(edited);
    }
}

void hud_level_unload_system(World& w) {
    // These two are replaced by default values, not removed, so a hide flag set in this level is
    // back at 0 for the next one.
    w.insert_resource(Hud2dHook{});
    w.insert_resource(SceneLayer{});
    w.remove_resource<HudScene>();
    w.remove_resource<HudImages>();
}

}  // namespace qz::engine
