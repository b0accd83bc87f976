/*
 * Carries state both ways between the tick's moby table and the engine's entities. The link is
 * play.instance_map, which gives a placed slot its table row; slots and rows are bounds-checked
 * because the map, the table and the occlusion lists can differ in length. What the engine shows
 * flows back into the records after the level-of-detail pass, while twin selectors, hidden slots,
 * the hero's visibility and the camera views flow out. The twin, hero and camera passes compare
 * before they write, so an unchanged value causes no change mark.
 */
#include "qz-engine/src/gameplay/engine_feedback.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/src/camera.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/shadows/shadow_volumes.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

// Inverts instance_map: the map {1, none, 0} over three rows gives {2, 0, none}. Slots are visited
// in ascending order, so when two of them name one row the higher slot stays.
std::vector<std::optional<uint64_t>> slots_of_rows(const Play& play) {
    std::vector<std::optional<uint64_t>> slots(play.game.tick.mobys.size());
    for (uint64_t slot = 0; slot < play.instance_map.size(); ++slot)
        if (const auto row = play.instance_map[slot]; row && *row < slots.size()) slots[*row] = slot;
    return slots;
}

// A slot beyond either list counts as not shown. Level 2 is also what instance_hide writes, so a
// slot it took away reads as not shown until its level is set anew.
bool slot_shown(const MobyOcclusion& occlusion, uint64_t slot) {
    if (slot >= occlusion.anim_links.size() || !occlusion.anim_links[slot]) return false;
    return slot < occlusion.lod_states.size() && occlusion.lod_states[slot].level != 2;
}

// The passes overlap and the last write wins: static rows, then the hero, then the item run, then
// the adopted moby. Moving one changes the result for a row that two of them cover.
void moby_visible_feedback(Play& play, const MobyOcclusion& occlusion) {
    game::MobyArray& table = play.game.tick.mobys;
    const auto slots = slots_of_rows(play);
    // Capped at the table size, so a first_dynamic beyond the end makes every row static instead
    // of running past the records.
    const uint64_t statics = std::min<uint64_t>(table.first_dynamic, table.size());
    for (uint64_t row = 0; row < statics; ++row)
        table.records[row].always_active = slots[row] && slot_shown(occlusion, *slots[row]) ? 1 : 0;
    if (play.hero_moby < table.size()) table.records[play.hero_moby].always_active = 1;
    // The dynamic rows the hero mesh system drew as items, as far as its
    // list reaches; the hero's own row (which that system skips) stays shown.
    const HeroItemRun& items = play.items;
    for (uint64_t i = 0; i < items.visible.size(); ++i) {
        // The base is the item run's own first_dynamic, not the table's: with a base of 40,
        // visible[3] lands on row 43. Rows only ascend, so the first one past the table ends the
        // loop.
        const uint64_t row = items.first_dynamic + i;
        if (row >= table.size()) break;
        if (row != play.hero_moby) table.records[row].always_active = items.visible[i];
    }
    if (play.adopted.present == 1 && play.adopted.moby < table.size())
        table.records[play.adopted.moby].always_active = slot_shown(occlusion, play.adopted.instance) ? 1 : 0;
}

// With a null twin_set only the flag bit decides. The caller uses the result to mark the occlusion
// resource as changed, so every write to a selector has to set it.
bool twin_selector_sync(const Play& play, MobyOcclusion& occlusion, const std::set<uint64_t>* twin_set) {
    const game::MobyArray& table = play.game.tick.mobys;
    bool changed = false;
    for (uint64_t slot = 0; slot < play.instance_map.size(); ++slot) {
        const auto row = play.instance_map[slot];
        if (!row || *row >= table.size() || slot >= occlusion.settings.size()) continue;
        const bool in_set = twin_set && twin_set->count(*row) != 0;
        // The conditional applies to the whole || expression: a row in the set gets 1 even with
        // flags 0, and flags 0x0801 give 1 without the set.
        const uint8_t twin = in_set || (table.records[*row].flags & 0x800) != 0 ? 1 : 0;
        if (occlusion.settings[slot].twin != twin) {
            occlusion.settings[slot].twin = twin;
            changed = true;
        }
    }
    return changed;
}

void hero_hidden_sync(World& w) {
    // The cached byte is the sync's own note, not a change of the play state.
    Play* play = w.resource_bypass_change<Play>();
    // An index outside the table leaves both the cached byte and the entities as they were.
    if (!play || play->hero_moby >= play->game.tick.mobys.size()) return;
    const bool hidden = (play->game.tick.mobys.records[play->hero_moby].flags & 1) != 0;
    play->hero_hidden = hidden ? 1 : 0;
    const Visibility want = hidden ? Visibility::Hidden : Visibility::Inherited;
    for (const Entity e : play->hero_mesh.entities)
        if (const Visibility* v = w.get<Visibility>(e); v && *v != want) *w.get_mut<Visibility>(e) = want;
}

namespace {

// An infinity or NaN here would spread through the cross products and the rotation, so each
// component is made finite first.
float camera_sync_float(formats::Ps2Float v) { return finite_or_largest(formats::ps2_to_ieee(v).to_host()); }

// A game vector in render axes: (x, y, z) -> (x, z, -y).
Vec3 camera_sync_render(formats::Ps2Float x, formats::Ps2Float y, formats::Ps2Float z) {
    // For example, (1, 2, 3) becomes (1, 3, -2). The mapping is a rotation without mirroring, so
    // cross products keep their sense.
    return {camera_sync_float(x), camera_sync_float(z), -camera_sync_float(y)};
}

// Asks for the mutable transform only once a difference is found; a camera at rest is not touched.
void camera_sync_store(World& w, const Transform& want) {
    for (const Entity e : w.entities_with<WorldCamera, Transform>()) {
        const Transform* t = w.get<Transform>(e);
        if (t->translation != want.translation || t->rotation != want.rotation || t->scale != want.scale)
            *w.get_mut<Transform>(e) = want;
    }
}

}  // namespace

std::optional<Transform> camera_view_transform(const game::CameraOutput& view) {
    const Vec3 eye = camera_sync_render(view.eye[0], view.eye[1], view.eye[2]);
    const Vec3 forward = camera_sync_render(view.rows[0].x, view.rows[0].y, view.rows[0].z);
    const Vec3 up = camera_sync_render(view.rows[2].x, view.rows[2].y, view.rows[2].z);
    // The second test also catches an up row of zero length, since its cross product is zero as
    // well. Both must pass before look_to, which needs two independent directions.
    if (normalize_or_zero(forward) == Vec3{} || normalize_or_zero(cross(up, forward)) == Vec3{}) return std::nullopt;
    return Transform{eye, Quat::look_to(forward, up), Vec3{1, 1, 1}};
}

// 1920 x 1080 gives 1.778 / 1.333 = 1.333; 1024 x 768 gives 1, and so does anything narrower,
// because of the floor at 4/3.
float camera_aspect_factor(uint32_t width, uint32_t height) {
    constexpr float kFourThirds = 4.0f / 3.0f;
    const float a = float(std::max(width, 1u)) / float(std::max(height, 1u));
    return std::max(a, kFourThirds) / kFourThirds;
}

void game_camera_sync(World& w) {
    const PlayView* view = w.resource<PlayView>();
    const GameCameraActive* mode = w.resource<GameCameraActive>();
    if (!view || !mode || !mode->active) return;
    // A view without an orientation keeps the old transform, but the projection below is still
    // updated.
    if (const std::optional<Transform> want = camera_view_transform(view->view)) camera_sync_store(w, *want);
    const PrimaryWindow* window = w.resource<PrimaryWindow>();
    const float aspect = window ? camera_aspect_factor(window->physical_width, window->physical_height) : 1.0f;
    const float tangent = view->value_a;
    // The window widens only the horizontal tangent. With a tangent of 0.5 at 1920 x 1080, tan_x
    // is 0.667 and tan_y stays 0.3875.
    const float tan_x = tangent * aspect, tan_y = tangent * 0.775f, far = view->value_b;
    for (const Entity e : w.entities_with<WorldCamera, Projection>()) {
        const GameProjection* g = w.get<Projection>(e)->as<GameProjection>();
        if (!g) continue;
        const bool tangents = g->tan_x != tan_x || g->tan_y != tan_y;
        const bool distance = g->far_units != far;
        if (!tangents && !distance) continue;
        GameProjection* p = w.get_mut<Projection>(e)->as<GameProjection>();
        if (tangents) {
            p->tan_x = tan_x;
            p->tan_y = tan_y;
        }
        if (distance) p->far_units = far;
    }
}

// Replaces only the transform; the projection stays the one taken from the play view. Unlike
// game_camera_sync, it still runs when the GameCameraActive resource is absent.
void scene_camera_sync(World& w) {
    const SceneCamera* scene = w.resource<SceneCamera>();
    if (!scene || scene->present != 1 || scene->enabled == 0) return;
    if (const GameCameraActive* mode = w.resource<GameCameraActive>(); mode && !mode->active) return;
    if (const std::optional<Transform> want = camera_view_transform(scene->view)) camera_sync_store(w, *want);
}

void instance_hide(World& w) {
    Play* play = w.resource_bypass_change<Play>();
    if (!play || play->slots_to_hide.empty()) return;
    // The list was looked at without a change mark, so idle frames leave none. Now that it will be
    // emptied, this call marks the play state as changed.
    w.resource_mut<Play>();
    const std::vector<uint64_t> slots = std::exchange(play->slots_to_hide, {});
    const std::set<uint64_t> listed(slots.begin(), slots.end());
    Commands& commands = w.commands();
    // The hero's own mesh entities are left out, so a tag of theirs that equals a listed slot
    // hides nothing.
    for (const Entity e : w.entities_with<MeshTag, MeshMaterial3d<MobyMaterial>>(Without<BrannikMesh>{})) {
        // Hidden as the level of detail hides: a moby that a later reload
        // brings back is shown again by the level-of-detail pass.
        if (listed.count(w.get<MeshTag>(e)->value) != 0) commands.insert(e, Visibility::Hidden);
    }
    MobyOcclusion* occlusion = w.resource_mut<MobyOcclusion>();
    if (!occlusion) return;
    for (const uint64_t slot : slots)
        if (slot < occlusion->lod_states.size()) occlusion->lod_states[slot].level = 2;
}

// Finds the entities by their marker components and not through the play state, so it does not
// matter whether that has already been removed in the same schedule.
void unload_despawn(World& w) {
    Commands& commands = w.commands();
    for (const Entity e : w.entities_with<BrannikMesh>()) commands.despawn(e);
    for (const Entity e : w.entities_with<BrannikLod>()) commands.despawn(e);
}

void add_engine_feedback_systems(App& app) {
    app.add_system(schedule::Update, make_system("instance_hide_system", instance_hide));
    app.add_system(level_schedule::LevelUnload, make_system("unload_despawn_system", unload_despawn));
    app.add_system(schedule::AfterFixedMainLoop, make_system(kGameCameraSyncSystem, game_camera_sync));
    // Running second lets the scene's transform replace the one game_camera_sync has just stored.
    app.add_system(schedule::AfterFixedMainLoop,
                   make_system("scene_camera_sync_system", scene_camera_sync).after(kGameCameraSyncSystem));
    // Reads the levels of detail and the hero mesh system's item run, so it has to follow both to
    // report this frame's result and not the last one's.
    app.add_system(schedule::PostUpdate, make_system("moby_visible_feedback_system", [](World& w) {
                                             Play* play = w.resource_bypass_change<Play>();
                                             const MobyOcclusion* occlusion = w.resource<MobyOcclusion>();
                                             if (play && occlusion) moby_visible_feedback(*play, *occlusion);
                                         })
                                             .after_if_present(kUpdateMobyLod)
                                             .after_if_present(kHeroMeshSystem));
    // The twin set: the mobys that cast shadow volumes (none without the resource).
    app.add_system(schedule::PostUpdate, make_system("twin_selector_sync_system", [](World& w) {
                                             const Play* play = w.resource<Play>();
                                             MobyOcclusion* occlusion = w.resource_bypass_change<MobyOcclusion>();
                                             const ShadowVolumes* volumes = w.resource<ShadowVolumes>();
                                             // The selectors are edited without a change mark;
                                             // resource_mut is called only for that mark, and only
                                             // when one really changed.
                                             if (play && occlusion &&
                                                 twin_selector_sync(*play, *occlusion, volumes ? &volumes->casters : nullptr))
                                                 w.resource_mut<MobyOcclusion>();
                                         })
                                             .before_if_present(kUpdateMobyLod));
    app.add_system(schedule::PostUpdate, make_system("hero_hidden_sync_system", hero_hidden_sync)
                                             .before_if_present(visibility_set::Propagate));
}

}  // namespace qz::engine::gameplay
