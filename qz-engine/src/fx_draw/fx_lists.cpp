#include "qz-engine/src/fx_draw/fx_lists.hpp"

#include <bit>
#include <utility>

#include "platform/src/camera.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

namespace {

// Kinds the list walk draws.
constexpr uint8_t kFxKindShipGlass = 2;
constexpr uint8_t kFxKindGlassQuads = 3;
constexpr uint8_t kFxKindGlowRing = 5;
constexpr uint8_t kFxKindThruster = 7;
constexpr uint8_t kFxKindSprites = 8;
constexpr uint8_t kFxKindBatches = 9;
constexpr uint8_t kFxKindHologram = 18;

constexpr uint16_t kFxFirstShipClass = 530;
// Console units within which a reflective moby keeps refreshing.
constexpr float kFxReflectionNear = 16.0f;
constexpr float kFxHologramSize = 0.2f;
constexpr float kFxHologramPush = 0.08f;

constexpr float kFxList1Base = 900000.0f;
constexpr float kFxList2Base = 3000000.0f;

float fx_list_host(formats::Ps2Float f) { return formats::ps2_to_ieee(f).to_host(); }

FxPoint3 fx_list_position(const game::MobyRecord& m) {
    return {fx_list_host(m.position.x), fx_list_host(m.position.y), fx_list_host(m.position.z)};
}

FxMatrix fx_list_matrix(const std::array<formats::Ps2Float, 16>& words) {
    FxMatrix out{};
    for (size_t k = 0; k < 16; ++k) out[k] = fx_list_host(words[k]);
    return out;
}

FxPrimGroup fx_list_glow_group() {
    FxPrimGroup g;
    g.texture = kFxGlowTexture;
    g.mode = 1;
    return g;
}

// The world matrix of kinds 2 and 3: the moby renderer's when it has the
// row (live), else the one the game logic stored with the call.
std::optional<std::pair<FxMatrix, bool>> fx_list_world_matrix(const FxListContext& c, uint64_t row) {
    if (std::optional<FxMatrix> live = c.sources.live_matrix(row)) return std::pair{*live, true};
    const auto it = c.game.deferred.transforms.find(row);
    if (it == c.game.deferred.transforms.end()) return std::nullopt;
    return std::pair{fx_list_matrix(it->second), false};
}

void fx_list_ship_glass(const FxListContext& c, uint64_t row, std::vector<FxPrimGroup>& groups) {
    if (row >= c.mobys.size()) return;
    const game::MobyRecord& m = c.mobys[row];
    if (m.class_id < kFxFirstShipClass) return;
    const ShipGlass* glass = c.meshes.ship_glass(uint64_t{m.class_id} - kFxFirstShipClass);
    if (glass == nullptr) return;
    const auto matrix = fx_list_world_matrix(c, row);
    if (!matrix) return;
    const FxPoint3 at_moby = fx_list_position(m);
    const float dx = c.camera[0] - at_moby[0];
    const float dy = c.camera[1] - at_moby[1];
    const bool near = dx < kFxReflectionNear && dx > -kFxReflectionNear && dy < kFxReflectionNear &&
                      dy > -kFxReflectionNear;
    const bool refresh = matrix->second || near || (c.game.current_level != 0 && c.game.flow_mode != 0);
    groups.push_back(fx_list_mesh(*glass, matrix->first, c.camera, refresh, c.reflections[row]));
}

void fx_list_sprites(const FxListContext& c, const game::DeferredCall& call, std::vector<FxPrimGroup>& groups) {
    const game::FxBillboards sprites = game::unit_fx_hooks_a_with(c.hooks, c.mobys, c.game, call.value, call.argument);
    if (sprites.empty()) return;
    FxPrimGroup g = fx_list_glow_group();
    for (const game::FxBillboard& s : sprites)
        fx_camera_square(g.buffers, s.position, s.half_size, s.camera_offset, s.colour, c.camera);
    groups.push_back(std::move(g));
}

void fx_list_hologram(const FxListContext& c, std::vector<FxPrimGroup>& groups) {
    const game::HologramRecord& h = c.game.hologram;
    if (h.flag == 0) return;
    FxPrimGroup g = fx_list_glow_group();
    for (const auto& p : h.points)
        fx_camera_square(g.buffers, {fx_list_host(p[0]), fx_list_host(p[1]), fx_list_host(p[2])}, kFxHologramSize,
                         kFxHologramPush, h.colour, c.camera);
    groups.push_back(std::move(g));
}

}  // namespace

FxPrimGroup fx_batch_group(const game::FxPrimBatch& batch) {
    FxPrimGroup g;
    g.texture = batch.texture;
    g.mode = std::bit_cast<int8_t>(batch.flag_a);
    g.subtract = batch.flag_b;
    for (const game::FxPrim& p : batch.prims) push_quad(g.buffers, p.corners, p.uv, p.colours);
    return g;
}

void append_fx_list_groups(const FxListContext& c, std::span<const game::DeferredCall> list,
                           std::vector<FxPrimGroup>& groups) {
    for (const game::DeferredCall& call : list) {
        const uint64_t row = call.argument;
        switch (call.kind) {
        case kFxKindShipGlass:
            fx_list_ship_glass(c, row, groups);
            break;
        case kFxKindGlassQuads:
            if (const auto matrix = fx_list_world_matrix(c, row))
                if (const auto batch = c.sources.moby_glass_quads(matrix->first))
                    groups.push_back(fx_batch_group(*batch));
            break;
        case kFxKindGlowRing:
            if (row < c.mobys.size()) {
                const game::MobyRecord& m = c.mobys[row];
                if (const auto colour = c.sources.glow_ring_colour(m))
                    groups.push_back(fx_glow_ring(fx_list_matrix(m.matrix), fx_list_position(m), *colour, c.camera));
            }
            break;
        case kFxKindThruster:
            for (FxPrimGroup& g : c.sources.thruster_flame_prims(c.mobys, row, c.camera)) groups.push_back(std::move(g));
            break;
        case kFxKindSprites:
            fx_list_sprites(c, call, groups);
            break;
        case kFxKindBatches:
            for (const game::FxPrimBatch& b : game::unit_fx_hooks_b_with(c.hooks, c.mobys, c.game, call.value, row))
                if (!b.prims.empty()) groups.push_back(fx_batch_group(b));
            break;
        case kFxKindHologram:
            fx_list_hologram(c, groups);
            break;
        default:
            break;
        }
    }
}

void draw_fx(platform::World& world) {
    std::optional<FxPoint3> camera;
    world.each<const platform::Camera, const platform::Camera3d, const platform::Transform>(
        [&](platform::Entity, const platform::Camera&, const platform::Camera3d&, const platform::Transform& t) {
            if (!camera) camera = FxPoint3{t.translation.x, -t.translation.z, t.translation.y};
        });
    if (!camera) return;
    if (world.resource<FxDraw>() == nullptr) world.insert_resource(FxDraw{});
    FxDraw& fx = world.res_mut<FxDraw>();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (play && fx.had_play && play->tick() == fx.last_tick) return;
    fx.had_play = play != nullptr;
    fx.last_tick = play ? play->tick() : 0;

    const LevelData* level = world.resource<LevelData>();
    FxPrimInputs inputs;
    if (const GameFog* fog = world.resource<GameFog>())
        inputs.fog = fog->uniform;
    else if (level)
        inputs.fog = fog_uniform_from_level(level->fog);
    if (level && level->particles.banks) inputs.textures = &level->particles.banks->fx_textures;

    std::vector<FxPrimGroup> g1, g2;
    if (play) {
        static FxListSourcesStandIn no_sources;
        static FxLevelMeshSourceStandIn no_meshes;
        const FxDrawSources* given = world.resource<FxDrawSources>();
        FxListSources& sources = given && given->lists ? *given->lists : no_sources;
        const FxLevelMeshSource& meshes = given && given->meshes ? *given->meshes : no_meshes;
        game::UnitHooks* hooks = gameplay::engine_moby_routines(world).unit_hooks;
        const FxListContext context{play->game.tick.mobys, play->game.game,
                                    hooks ? *hooks : game::default_unit_hooks(), sources, meshes, *camera,
                                    fx.reflections};
        append_fx_list_groups(context, play->game.game.deferred.calls, g1);
        append_fx_list_groups(context, play->game.game.deferred.second, g2);
    }
    build_fx_prim_mesh(fx.list1, world, inputs, std::move(g1), kFxList1Base, "list-1 callback");
    build_fx_prim_mesh(fx.list2, world, inputs, std::move(g2), kFxList2Base, "list-2 callback");
}

void FxDrawPlugin::build(platform::App& app) {
    if (!app.has_plugin("FxPrimPlugin")) app.add_plugin<FxPrimPlugin>();
    app.insert_resource(FxDraw{});
    // A new level starts with new caches: the old level's entities went
    // with it.
    app.add_system(level_schedule::LevelUnload, platform::make_system("reset_fx_draw", [](platform::World& world) {
                       world.insert_resource(FxDraw{});
                   }));
    app.add_system(platform::schedule::Update, platform::make_system(kDrawFxSystem, draw_fx));
}

}  // namespace qz::engine
