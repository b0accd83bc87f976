/*
 * Draws the vendor screen through systems that share two resources: VendorRt holds what the vendor
 * shows, VendorGfx the renderer's own record of the level. Setup builds VendorGfx once per level
 * generation, and unloading the level removes it. In Update the feed fills VendorRt first; the
 * canvas system then turns it into 2D primitives for the HUD hook, the cone mesh and the canvas
 * placements. In PostUpdate the hide system takes the hero and attached entities out of view while
 * the screen is open.
 */
#include "qz-engine/src/vendor_render/vendor_render.hpp"

#include <cstdio>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/gameplay/engine_feedback.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_render/hud_draw_lists.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/interact_render/interact_world.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/interact_render/vendor_moby.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/vendor_render/vendor_panel_items.hpp"
#include "qz-engine/src/vendor_render/vendor_world_screens.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "core/src/checked.hpp"

namespace qz::engine::vendor_render {

namespace {

using platform::Entity;
using platform::Visibility;
using platform::World;

// Indexed by the same k as VendorGfx's canvases and the panels from vendor_canvas_panels, so the
// three orders have to agree.
constexpr std::string_view kVendorCanvasNames[kVendorCanvases] = {"vendor item panel", "vendor salesman",
                                                                  "vendor popup"};
constexpr std::string_view kVendorHeroPrefix = "Brannik (play)";
// The private block must hold the link word at offset 12.
constexpr uint64_t kConeLinkBlock = 16;

void vendor_say(std::FILE* to, const std::string& line) {
    std::fputs(line.c_str(), to);
    std::fflush(to);
}

// The match is on the start of the name, so a name with more text after the prefix counts too; an
// entity without a name does not.
bool vendor_hides_by_name(const World& w, Entity e) {
    const platform::Name* name = w.get<platform::Name>(e);
    return name && std::string_view(name->value).starts_with(kVendorHeroPrefix);
}

// An entity with no Visibility counts as not hidden, which makes the hide system give it one.
bool vendor_is_hidden(const World& w, Entity e) {
    const Visibility* v = w.get<Visibility>(e);
    return v && *v == Visibility::Hidden;
}

// The light cones of the frame as the "vendor cone" mesh.
void vendor_cone_frame(World& w, VendorGfx& gfx, const VendorRt& rt) {
    // Play is read without a check here: screen_canvas_system, the caller, returns early when
    // there is none.
    const gameplay::Play& play = *w.resource<gameplay::Play>();
    const VendorFeed* feed = w.resource<VendorFeed>();
    static const MobyLinkCones kVendorLinkCones;
    // Cone sizes come from the feed when it supplies them, otherwise from each moby's link.
    const ConeParams& params = feed && feed->cones ? *feed->cones : kVendorLinkCones;
    const std::vector<ConeItem> items = vendor_cone_items(play.game.tick.mobys, params);
    const bool advancing = cone_frame_advances(gfx.cone_tick, play.tick(), !items.empty());
    std::optional<ConeRecord> copy;
    // The live record wins over the stored one. The copy is held in a local because `record`
    // points into it until the groups are built.
    if (!rt.live_cone && rt.stored_cone) copy = clone_canvas_mesh(*rt.stored_cone);
    const ConeRecord* record = rt.live_cone ? &*rt.live_cone : copy ? &*copy : nullptr;
    std::optional<VendorConeSource> own;
    // The vendor's own cone needs both bit 0 of the flags and a nonzero switch.
    if ((rt.flags & 1) != 0 && rt.cone_switch != 0) own = VendorConeSource{rt.matrix, rt.cone_scroll};
    ConeFrame frame = vendor_cone_groups(record, own, items, play.game.tick.camera.yaw.to_host(), advancing,
                                         gfx.cone_scroll, gfx.ring_scroll);
    // The flag lives in VendorGfx, so the message appears at most once per level record instead of
    // in each frame.
    if (frame.skipped != 0 && !gfx.cone_faces_said) {
        gfx.cone_faces_said = true;
        vendor_say(stderr, cone_skipped_line(frame.skipped) + "\n");
    }
    // The builder may add stores to the world: it works on a cache of its own.
    FxPrimCache cache = std::move(gfx.cone_mesh);
    build_fx_prim_mesh(cache, w, fx_effect_inputs(w), std::move(frame.groups), kConeSortValue, "vendor cone");
    // VendorGfx is looked up anew, since `gfx` may not have stayed valid while the builder changed
    // the world. The cache has to be put back, or the next frame would start from the moved-out
    // one.
    w.resource_bypass_change<VendorGfx>()->cone_mesh = std::move(cache);
}

}  // namespace

// The default size is used in three cases: the level has no HUD, its texture list is too short, or
// the entry is empty.
std::array<uint32_t, 2> vendor_glass_size(const LevelData& level) {
    if (level.hud && level.hud->fx_textures.size() > kVendorGlassFxTexture)
        if (const auto& t = at(level.hud->fx_textures, kVendorGlassFxTexture)) return {t->width, t->height};
    return {kVendorGlassDefault, kVendorGlassDefault};
}

std::string vendor_setup_line(size_t gadget_classes, uint32_t width, uint32_t height) {
    return fmt::format("vendor render: {} gadget classes, glass FX ({}, {})", gadget_classes, width, height);
}

// Messages are collected for the caller to print. Unread gadget classes are no reason to stop: the
// record then gets an empty list, so its pointer is set either way.
VendorGfx vendor_gfx_new(const LevelData& level, const Res<GadgetClassSet>& gadgets,
                         screen_canvas::Canvases& canvases, platform::Commands& commands, platform::Images& images,
                         std::vector<std::string>& lines, std::vector<std::string>& errors) {
    VendorGfx gfx;
    if (gadgets) {
        gfx.gadget_classes = std::make_shared<const std::vector<formats::GadgetClass>>(gadgets->gadgets);
    } else {
        errors.push_back(fmt::format("vendor render: no gadget classes ({})", gadgets.error().message()));
        gfx.gadget_classes = std::make_shared<const std::vector<formats::GadgetClass>>();
    }
    for (size_t k = 0; k < kVendorCanvases; ++k)
        at(gfx.canvases, k) = screen_canvas::create_canvas(canvases, commands, images, at(kVendorCanvasNames, k), false);
    const std::array<uint32_t, 2> glass = vendor_glass_size(level);
    gfx.glass_width = glass[0];
    gfx.glass_height = glass[1];
    lines.push_back(vendor_setup_line(gfx.gadget_classes->size(), gfx.glass_width, gfx.glass_height));
    return gfx;
}

std::vector<ConeItem> vendor_cone_items(const game::MobyArray& mobys, const ConeParams& params) {
    std::vector<ConeItem> items;
    for (uint64_t row = 0; row < mobys.size(); ++row) {
        const game::MobyRecord& m = mobys[row];
        // State 127 can still cast a cone, 128 cannot. A moby of the right class is also left out
        // when it has no cone size.
        if (m.class_id != kConeMobyClass || m.state >= 128) continue;
        if (const std::optional<float> size = params.cone_size(mobys, row))
            items.push_back({{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()}, *size});
    }
    return items;
}

std::optional<float> MobyLinkCones::cone_size(const game::MobyArray& mobys, uint64_t row) const {
    // The block size is checked before the link is followed: the word at offset 12 needs all 16
    // bytes, so a block of 15 gives no cone.
    if (row >= mobys.size() || mobys[row].pvars.size() < kConeLinkBlock) return std::nullopt;
    const std::optional<game::MobyLink> link = game::moby_link_target(mobys, row);
    if (!link || link->active != 1) return std::nullopt;
    return link->width.to_host();
}

// Several frames within one tick step the scroll once: with items present, ticks 7, 7, 8 give
// true, false, true. A frame without items leaves the stored tick alone, and an empty one differs
// from every tick, so the first frame with items advances.
bool cone_frame_advances(std::optional<uint64_t>& last_tick, uint64_t tick, bool any_items) {
    if (!any_items || last_tick == tick) return false;
    last_tick = tick;
    return true;
}

void vendor_canvas_setup(World& w) {
    const LevelGeneration* generation = w.resource<LevelGeneration>();
    const uint64_t current = generation ? generation->value : 0;
    VendorSetupRun& run = w.res_mut<VendorSetupRun>();
    // The system runs in every PreUpdate, and this makes the work happen once per generation. A
    // missing LevelGeneration counts as generation 0.
    if (run.done_for == current) return;
    const LevelData* level = w.resource<LevelData>();
    // Returning before the generation is marked done means setup is tried again next frame, until
    // both the level and the canvases exist.
    if (!level || !w.resource<screen_canvas::Canvases>()) return;
    run.done_for = current;
    std::vector<std::string> lines, errors;
    VendorGfx gfx = vendor_gfx_new(*level, level_gadget_classes(data_root(), level->level),
                                   w.res_mut<screen_canvas::Canvases>(), w.commands(), w.res_mut<platform::Images>(),
                                   lines, errors);
    for (const std::string& line : errors) vendor_say(stderr, line + "\n");
    for (const std::string& line : lines) vendor_say(stdout, line + "\n");
    w.insert_resource(std::move(gfx));
}

// The in-world screens' corners from the vendor machine's class lists as
// its moby stands, projected by the camera the world is drawn from; none
// without the moby, its class data or the view.
// The view's vertical half-angle tangent over its base tangent.
constexpr float kVendorViewTanY = 0.775f;

static void vendor_feed_world_screens(World& w, VendorRt& rt, const interact_render::VendorInteract& interact) {
    const gameplay::Play* play = w.resource<gameplay::Play>();
    const gameplay::PlayView* view = w.resource<gameplay::PlayView>();
    if (!play || !view || !interact.vendor_moby) return;
    const game::MobyArray& mobys = play->game.tick.mobys;
    // The stored moby is a row number and may lie past the present table, so it is checked before
    // use.
    if (*interact.vendor_moby >= mobys.size()) return;
    const formats::MobyBindPose* cls =
        interact_render::class_data_lookup(play->class_templates.get(), interact_render::kVendorMobyClass);
    if (!cls) return;
    rt.screen_joints = interact_render::vendor_screen_joints(mobys[*interact.vendor_moby], *cls,
                                                             interact.vendor_joint_lists);
    const platform::PrimaryWindow* window = w.resource<platform::PrimaryWindow>();
    const float aspect =
        window ? gameplay::camera_aspect_factor(window->physical_width, window->physical_height) : 1.0f;
    // The window's shape widens or narrows only the horizontal tangent. With value_a 0.8 and an
    // aspect factor of 1.25, the horizontal one is 1.0 and the vertical one 0.62.
    rt.screen_camera = vendor_view_camera(view->view, view->value_a * aspect, view->value_a * kVendorViewTanY);
}

void vendor_feed_system(World& w) {
    VendorFeed* feed = w.resource_bypass_change<VendorFeed>();
    if (!feed || !feed->screens) return;
    if (!w.has_resource<VendorRt>()) w.insert_resource(VendorRt{});
    VendorRt& rt = w.res_mut<VendorRt>();
    // The source goes first because the panels it leaves in VendorRt are the ones given their
    // items below.
    feed->screens->fill(rt);
    // The open vendor menu's panels, drawn from the menu and the game; the
    // screen counts as open (the hero hidden) once it has panels to show.
    interact_render::VendorInteract* interact = rt.interact.get();
    if (!interact || !interact->menu || interact->opened == 0) return;
    const game::vendor::VendorMenu& menu = *interact->menu;
    const menu_render::MenuRt* menus = w.resource<menu_render::MenuRt>();
    // Stands in when there is no StartState, so the panels read default progress. It is static
    // because `progress` refers into it.
    static const StartState kVendorNoGame{};
    const StartState* start = w.resource<StartState>();
    const game::StartState& progress = (start ? *start : kVendorNoGame).progress;
    if (menus && menus->menu_context)
        fill_vendor_panel_items(rt, vendor_panel_state(menu), vendor_panel_game(progress), *menus->menu_context,
                                game::wrapping_cast<uint32_t>(menu.frame_counter), vendor_purchase_shown(menu));
    // The purchase panel's ammunition line, printed when it changes.
    const std::optional<game::vendor::VendorAmmoInfo> ammo = vendor_purchase_ammo(menu, progress);
    if (ammo && ammo != interact->ammo_shown) vendor_say(stdout, vendor_ammo_line(*ammo));
    // This is stored even when it is none, so closing the pop-up and opening it again prints the
    // same line once more.
    interact->ammo_shown = ammo;
    if (!rt.panels.empty()) rt.screen_open = true;
    vendor_feed_world_screens(w, rt, *interact);
}

void screen_canvas_system(World& w) {
    VendorGfx* gfx = w.resource_bypass_change<VendorGfx>();
    if (!gfx || !w.resource<gameplay::Play>()) return;
    // Without a VendorRt the frame still runs on default values, which lets the primitives of the
    // last frame be taken back.
    static const VendorRt kNoVendor;
    const VendorRt* found = w.resource<VendorRt>();
    const VendorRt& rt = found ? *found : kNoVendor;
    const LevelData* level = w.resource<LevelData>();
    VendorPrims prims;
    if (level && level->hud) {
        VendorDrawInputs inputs;
        if (const HudScene* scene = w.resource<HudScene>()) {
            inputs.image_sizes = scene->image_sizes;
            inputs.fonts = scene->fonts;
        }
        // Panels are appended first, then the glass, then the screens in the world.
        for (const VendorPanel& panel : rt.panels) vendor_panel_prims(prims, panel, rt.popup_moby, inputs);
        if (rt.glass != 0) vendor_glass_prims(prims, rt, gfx->glass_width, gfx->glass_height);
        const interact_render::VendorInteract* interact = rt.interact.get();
        if (interact && interact->menu && interact->opened != 0 && interact->menu->tables.layout &&
            !rt.screen_joints.empty())
            vendor_world_screen_prims(prims, *interact->menu->tables.layout, rt.screen_joints, rt.screen_camera,
                                      interact->screens);
    }
    if (Hud2dHook* hook = w.resource_bypass_change<Hud2dHook>()) {
        // What this renderer added last frame and nobody rewrote since goes
        // first, so a frame without a menu does not pile up primitives.
        const VendorHookLists lists{hook->main, hook->passes};
        const bool took = vendor_take_back(lists, gfx->handed);
        // The hook was fetched without marking a change; it is marked only when something was
        // taken out or there is something to add.
        if (took || prims != VendorPrims{}) {
            Hud2dHook& out = w.res_mut<Hud2dHook>();
            vendor_hand_over({out.main, out.passes}, prims);
        }
        // The list is kept after the hand-over, as the next frame needs it to find what to take
        // back.
        gfx->handed = std::move(prims);
    }
    vendor_cone_frame(w, *gfx, rt);
    // Fetched again because drawing the cones may have added stores to the world since the first
    // lookup.
    gfx = w.resource_bypass_change<VendorGfx>();
    if (screen_canvas::Canvases* canvases = w.resource_bypass_change<screen_canvas::Canvases>()) {
        const std::array<const VendorPanel*, kVendorCanvases> panels = vendor_canvas_panels(rt);
        for (size_t k = 0; k < kVendorCanvases; ++k) {
            const uint64_t index = at(gfx->canvases, k);
            if (index >= canvases->list.size()) continue;
            // The placement is worked out on a copy and written back only if it differs, so a
            // canvas that stays put does not mark the canvases as changed.
            screen_canvas::CanvasView view = at(canvases->list, index).view;
            place_vendor_canvas(view, at(panels, k));
            if (!(view == at(canvases->list, index).view))
                at(w.res_mut<screen_canvas::Canvases>().list, index).view = view;
        }
    }
}

void vendor_hide_system(World& w) {
    const VendorRt* rt = w.resource<VendorRt>();
    const bool open = rt && rt->screen_open && !rt->suspended;
    platform::Commands& commands = w.commands();
    if (open) {
        const auto hide = [&](Entity e) {
            commands.insert(e, VendorHidden{});
            commands.insert(e, Visibility::Hidden);
        };
        // Meshes with AttachedTo are left to the next loop, which hides them whatever their name.
        // VendorHidden keeps both loops from marking an entity twice.
        for (const Entity e : w.entities_with<platform::MeshMaterial3d<MobyMaterial>>(
                 platform::Without<AttachedTo, VendorHidden>{}))
            if (vendor_hides_by_name(w, e)) hide(e);
        for (const Entity e : w.entities_with<AttachedTo>(platform::Without<VendorHidden>{})) hide(e);
        // Entities that already carry the marker are hidden again if something else has made them
        // visible in the meantime.
        for (const Entity e : w.entities_with<VendorHidden>())
            if (!vendor_is_hidden(w, e)) {
                if (Visibility* v = w.get_mut<Visibility>(e)) {
                    *v = Visibility::Hidden;
                } else {
                    commands.insert(e, Visibility::Hidden);
                }
            }
        return;
    }
    for (const Entity e : w.entities_with<VendorHidden>()) {
        commands.remove<VendorHidden>(e);
        // The hero's mesh loses its marker but its visibility is not touched here; the rest go
        // back to Inherited, whatever they had before.
        if (!w.has<gameplay::BrannikMesh>(e)) commands.insert(e, Visibility::Inherited);
    }
}

void VendorRenderPlugin::build(platform::App& app) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    // Placed before the play mode check, so it is done in either case.
    interact_render::install_world_vendor_screens(app.world());
    if (!play_mode_enabled()) return;
    app.insert_resource(VendorSetupRun{});
    // Resources that are already there are kept, so a VendorRt or VendorFeed inserted before this
    // plugin is built stays in force.
    if (!app.world().has_resource<VendorRt>()) app.insert_resource(VendorRt{});
    if (!app.world().has_resource<VendorFeed>()) app.insert_resource(VendorFeed{std::make_shared<NoVendorPanels>()});
    app.add_system(level_schedule::LevelUnload, make_system("vendor_unload_system", [](World& w) {
        // VendorSetupRun is not reset here, so setup builds a new record once the level generation
        // has changed.
        w.remove_resource<VendorGfx>();
    }));
    app.add_system(schedule::PreUpdate, make_system("vendor_canvas_setup", vendor_canvas_setup));
    // Running ahead of the canvas system means the panels filled here are drawn in the same frame.
    app.add_system(schedule::Update, make_system("vendor_feed_system", vendor_feed_system)
                                         .after_if_present(kMenuPrimsSet)
                                         .before(kScreenCanvasSystem));
    // Has to finish before the HUD is built, so that the hook's lists already hold this frame's
    // primitives.
    app.add_system(schedule::Update, make_system(kScreenCanvasSystem, screen_canvas_system)
                                         .after_if_present(kMenuPrimsSet)
                                         .before_if_present(kHudBuildSet));
    // Ordered before visibility is propagated, so that hiding and showing take effect in the same
    // frame.
    app.add_system(schedule::PostUpdate, make_system("vendor_hide_system", vendor_hide_system)
                                             .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine::vendor_render
