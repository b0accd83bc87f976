/*
 * Turns the game's deferred sea calls into entities once per game frame. draw_sea gathers the
 * camera, the fog and the two notices, sea_requests filters and keys the calls, build_sea_items
 * appends draw items for each one, and ds_draw_item shows item i through slot i. Slots, texture
 * images and the last drawn frame live in the SeaDraw resource, which is replaced when a level
 * unloads. A slot belongs to a list position and not to a particular sea, so its contents are
 * compared again on each refresh.
 */
#include "qz-engine/src/sea_render/draw_sea.hpp"

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/switches.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/math.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_input.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-game/src/water/sea/liquid_tests.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace qz::engine {

using platform::Visibility;

namespace {

// Platform axes have y up, game axes z up: (1, 2, 3) becomes (1, -3, 2). Heights therefore sit in
// component 2, where the builders compare them with the eye.
std::array<float, 3> ds_game_axes(platform::Vec3 v) { return {v.x, -v.z, v.y}; }

// A NaN never equals itself, so a material holding one counts as changed on each refresh; -0 and 0
// count as equal.
bool ds_same_floats(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    for (size_t k = 0; k < 4; ++k)
        if (!(a[k] == b[k])) return false;
    return true;
}
bool ds_same_fog(const FogUniform& a, const FogUniform& b) {
    return ds_same_floats(a.colour, b.colour) && ds_same_floats(a.ramp, b.ramp);
}

void ds_hide(platform::World& world, SeaDrawSlot& slot) {
    if (!slot.mesh || !slot.shown) return;
    slot.shown = false;
    if (Visibility* v = world.get_mut<Visibility>(slot.entity)) *v = Visibility::Hidden;
}

// The image of a level FX texture, made once per (number, opaque) pair; the
// opaque form is a copy whose every alpha is 128.
std::optional<platform::ImageHandle> ds_level_texture(SeaDraw& sea, platform::Images& images, const LevelData* level,
                                                      uint64_t number, bool opaque) {
    // A cached image is returned even when there is no level. Failures below are not stored, so a
    // number that gives no image now is tried again at its next request.
    if (auto it = sea.level_textures.find({number, opaque}); it != sea.level_textures.end()) return it->second;
    if (level == nullptr || !level->particles.banks) return std::nullopt;
    const FxTextureList& list = level->particles.banks->fx_textures;
    if (number >= list.size()) return std::nullopt;
    const FxTextureRecord& record = list[static_cast<size_t>(number)];
    if (!record || !fx_texture_fits(*record)) return std::nullopt;
    platform::ImageHandle handle = texture_from_bank_rgba(images, record);
    if (!handle) return std::nullopt;
    if (opaque) {
        const platform::Image* made = images.get(handle);
        if (made == nullptr) return std::nullopt;
        platform::Image copy = *made;
        for (size_t i = 3; i < copy.pixels.size(); i += 4) copy.pixels[i] = 128;
        handle = images.add(std::move(copy));
    }
    sea.level_textures.emplace(std::make_pair(number, opaque), handle);
    return handle;
}

// Item i into slot i: spawned the first time, refreshed in place after.
void ds_draw_item(platform::World& world, SeaDraw& sea, size_t i, SeaDrawItem&& item, const LevelData* level) {
    platform::Meshes& meshes = world.res_mut<platform::Meshes>();
    platform::Images& images = world.res_mut<platform::Images>();
    FxPrimMaterials& materials = world.res_mut<FxPrimMaterials>();
    platform::Commands& commands = world.commands();
    std::optional<platform::ImageHandle> texture;
    if (item.animated) {
        if (auto it = sea.fx.fx_images.find(item.fx_key); it != sea.fx.fx_images.end()) texture = it->second;
    } else {
        texture = ds_level_texture(sea, images, level, item.texture, item.opaque_texture);
    }
    // Growing the vector can move the slots, so the reference is taken only after the resize.
    if (sea.slots.size() < i + 1) sea.slots.resize(i + 1);
    SeaDrawSlot& slot = qz::at(sea.slots, i);
    // An item can arrive with no geometry, for example when the blocks of a grid are all out of
    // range. It still uses up its position, and the slot keeps its old mesh for later.
    if (!texture || item.buffers.indices.empty()) {
        ds_hide(world, slot);
        return;
    }
    const std::array<float, 4> params = sea_mode_params(item.mode);
    if (!slot.mesh) {
        slot.mesh = meshes.add(effect_mesh(std::move(item.buffers)));
        slot.material = materials.add(FxPrimMaterial{item.fog, params, *texture, item.order});
        slot.entity = commands.spawn();
        commands.insert(slot.entity, platform::Mesh3d{*slot.mesh});
        commands.insert(slot.entity, platform::MeshMaterial3d<FxPrimMaterial>{slot.material});
        commands.insert(slot.entity, platform::Transform{});
        commands.insert(slot.entity, platform::NoFrustumCulling{});
        commands.insert(slot.entity, Visibility::Inherited);
        commands.insert(slot.entity, platform::Name{fmt::format("sea draw {}", i)});
        if (item.mode != -1) commands.insert(slot.entity, DisplayEffect{0});
        slot.shown = true;
        return;
    }
    refresh_mesh_if_changed(std::move(item.buffers), meshes, *slot.mesh);
    if (const FxPrimMaterial* now = materials.get(slot.material)) {
        const bool same = now->texture == *texture && ds_same_floats(now->params, params) &&
                          ds_same_fog(now->fog, item.fog) && now->depth_bias == item.order;
        // get_mut is reached only when something differs, so an unchanged material is not opened
        // for writing.
        if (!same) {
            FxPrimMaterial& m = *materials.get_mut(slot.material);
            m.fog = item.fog;
            m.params = params;
            m.texture = *texture;
            m.depth_bias = item.order;
        }
    }
    // The position may hold an opaque item (mode -1) in one frame and a blended one in the next,
    // so the marker is set or removed each time.
    if (item.mode != -1)
        commands.insert(slot.entity, DisplayEffect{0});
    else
        commands.remove<DisplayEffect>(slot.entity);
    if (!slot.shown) {
        slot.shown = true;
        if (Visibility* v = world.get_mut<Visibility>(slot.entity)) *v = Visibility::Inherited;
    }
}

}  // namespace

// Steps of 4 leave room for the fractions the builders add to a key. With base -2000000 and k = 3
// the key is -1999988; floats of that size are 0.125 apart, so quarter steps stay distinct.
float sea_order_key(float base, uint64_t k) { return base + 4.0f * static_cast<float>(k); }

std::array<float, 4> sea_mode_params(int8_t mode) {
    switch (mode) {
        case -1: return {0.0f, 0.0f, 0.0f, 1.0f};
        case 1: return {1.0f, 0.0f, 0.0f, 0.0f};
        case 2: return {0.0f, 1.0f, 0.0f, 0.0f};
        default: return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

std::vector<SeaRequestEntry> sea_requests(const std::vector<game::DeferredCall>& third,
                                          const std::vector<game::DeferredCall>& first, uint64_t moby_count) {
    std::vector<SeaRequestEntry> out;
    uint64_t k = 0;
    for (const auto* list : {&third, &first}) {
        // The base is chosen by address, so the two arguments must be different vectors.
        const float base = list == &third ? kSeaThirdListBase : kSeaFirstListBase;
        for (const game::DeferredCall& call : *list) {
            // Counted before the filter, so a skipped call still uses up a key. With a sea call
            // and another kind in the third list and a sea call in the first, the keys are
            // -2000000 and 899008.
            const uint64_t index = k++;
            if (call.kind != 6 || call.argument >= moby_count) continue;
            out.push_back({call.argument, call.byte, sea_order_key(base, index)});
        }
    }
    return out;
}

void draw_sea(platform::World& world) {
    SeaDraw* sea = world.resource_mut<SeaDraw>();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (sea == nullptr || play == nullptr) return;
    std::optional<platform::Transform> camera;
    world.each<const platform::Camera, const platform::Camera3d, const platform::Transform>(
        [&](platform::Entity e, const platform::Camera&, const platform::Camera3d&, const platform::Transform& t) {
            // Sky cameras are passed over and the first other 3D camera wins.
            if (!camera && world.get<SkyCamera>(e) == nullptr) camera = t;
        });
    if (!camera) return;
    const uint64_t frame = play->tick();
    // The frame is marked as drawn only once a camera is found, so a run without one does not use
    // it up. A repeated run leaves the slots as they are.
    if (sea->last_frame == frame) return;
    sea->last_frame = frame;

    const LevelData* level = world.resource<LevelData>();
    FogUniform fog;
    if (const GameFog* g = world.resource<GameFog>())
        fog = g->uniform;
    else if (level)
        fog = fog_uniform_from_level(level->fog);
    const game::GameState& game = play->game.game;
    // A notice counts in the frame after the one it records: raised in frame 99, it acts in frame
    // 100 and is stale in 101. The cut notice also needs a non-zero kind.
    const bool fog_notice = game.fog_notice.flag != 0 && game.fog_notice.frame + 1 == frame;
    const bool cut_notice =
        game.cut_notice.flag != 0 && game.cut_notice.frame + 1 == frame && game.cut_notice.kind != 0;

    const gameplay::ParticleSim* particles = world.resource<gameplay::ParticleSim>();
    const game::ViewRecord view =
        gameplay::camera_view_record(*camera, particles ? particles->tan_x : 0.63f, particles ? particles->tan_y : 0.48825f);
    const std::array<float, 3> eye = ds_game_axes(camera->translation);
    // The camera looks along its own -z. Unrotated, forward is (0, 1, 0) in game axes and side is
    // (1, 0, 0).
    const std::array<float, 3> forward = ds_game_axes(-camera->rotation.rotate(platform::Vec3{0, 0, 1}));
    const std::array<float, 3> side = ds_game_axes(camera->rotation.rotate(platform::Vec3{1, 0, 0}));

    ensure_world_build_stores<FxPrimMaterial>(world);
    std::vector<SeaDrawItem> items;
    const game::WaterWorld* water = game.water_state.water_world.get();
    const game::MobyArray& mobys = play->game.tick.mobys;
    static const SeaSphereMapUv sphere_uv;
    SeaFxRun run{{}, level ? &level->sea_fx : nullptr, frame};
    SeaBuildContext context{run, sea->fx, world.res_mut<platform::Images>(), sphere_uv};
    for (const SeaRequestEntry& e : sea_requests(game.deferred.third, game.deferred.calls, mobys.size())) {
        const game::SeaRecord* entry = game::find_sea_entry(water ? &water->sea_records : nullptr, e.row);
        // A row without a record or a slot draws nothing; the bound check must come before
        // sea_slots is indexed below.
        if (entry == nullptr || e.row >= game.water_state.sea_slots.size()) continue;
        SeaRequest r;
        r.row = e.row;
        // In range, since sea_requests has refused slots at or past mobys.size().
        r.pvars = mobys[e.slot].pvars;
        r.entry = entry;
        r.state = &game.water_state.sea_slots[e.row];
        r.shapes = game.shared_level_record ? &game.shared_level_record->shapes : nullptr;
        r.eye = eye;
        r.view = &view;
        r.ocean = ocean_view(eye, forward, side);
        r.frame_fog = fog;
        r.fog_notice = fog_notice;
        r.cut_notice = cut_notice;
        r.order = e.order;
        r.frame = frame;
        build_sea_items(r, context, items);
    }
    for (size_t i = 0; i < items.size(); ++i) ds_draw_item(world, *sea, i, std::move(items[i]), level);
    for (size_t i = items.size(); i < sea->slots.size(); ++i) ds_hide(world, qz::at(sea->slots, i));
}

bool sea_enabled() { return switch_raw("QZ_SEA") != std::optional<std::string>("0"); }

void SeaRenderPlugin::build(platform::App& app) {
    if (!sea_enabled()) return;
    app.insert_resource(SeaDraw{});
    // The texture cache is keyed by number and flag, not by level, and the same number can mean
    // another image in the next level, so the state starts afresh.
    app.add_system(level_schedule::LevelUnload, platform::make_system("reset_sea_draw", [](platform::World& w) {
                       w.commands().insert_resource(SeaDraw{});
                   }));
    app.add_system(platform::schedule::PostUpdate, platform::make_system("draw_sea", draw_sea));
}

}  // namespace qz::engine
