/*
 * Moves the level's water and writes what the water shader reads. step_water_simulation runs on
 * the fixed schedule, advancing the tick, the wave levels and, outside play, the ripple bodies.
 * update_water_buffers runs before the visibility pass and, once per new frame count, scrolls the
 * strips and fills two byte arrays kept in WaterState: one record per strip layer and one per
 * ripple patch. The arrays are then copied whole into the storage buffers that WaterMaterial
 * binds. During play the ripple bodies come from the game state instead. WaterPlugin registers
 * these systems together with those of the fire field.
 */
#include "qz-engine/src/water_render/water_buffers.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-game/src/water/manager_tick.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"
#include "qz-game/src/water/surface_mesh.hpp"
#include "qz-game/src/water/world/water_world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/water_render/fire_field.hpp"
#include "qz-engine/src/world/draw_layer.hpp"

namespace qz::engine {

namespace {

constexpr float kWaterDefaultFov = 0.63f;
// The kind of deferred game call whose presence makes the ripple patches show during play.
constexpr uint32_t kWaterDrawDeferredKind = 4;
constexpr size_t kRippleGridWord = 4;  // the grid's first word in a ripple record
// Six words per grid vertex: three of position, two of environment uv and one of colour.
constexpr size_t kRippleGridStride = 6;
constexpr uint32_t kWaterStatsEvery = 60;

void water_buffers_stdout(const std::string& line) { std::printf("%s\n", line.c_str()); }

uint32_t water_float_bits(float v) {
    uint32_t w = 0;
    std::memcpy(&w, &v, 4);
    return w;
}

// One check of the word's last byte covers the whole word.
void put_buffer_word(std::vector<uint8_t>& bytes, size_t word, uint32_t v) {
    // Word 2 checks byte 11 and then writes bytes 8 to 11.
    formats::store_le32(&qz::at(bytes, 4 * word + 3) - 3, v);
}

// Prefers an entity marked WorldCamera and falls back to any camera. Entities without a transform
// are passed over, and the result is null when none is left, so callers need a default.
const platform::Transform* water_first_camera(platform::World& world) {
    for (platform::Entity e : world.entities_with<WorldCamera>())
        if (const platform::Transform* t = world.get<platform::Transform>(e)) return t;
    for (platform::Entity e : world.entities_with<platform::Camera>())
        if (const platform::Transform* t = world.get<platform::Transform>(e)) return t;
    return nullptr;
}

// Render axes (x, y up, z) back to console axes (x, -z, y).
std::array<Ps2Float, 3> water_console_point(const platform::Vec3& r) {
    // The reverse mapping, console (x, y, z) to render (x, z, -y), is written out in
    // water_patch_culled; the two must stay in step.
    return {Ps2Float::from_host(r.x), Ps2Float::from_host(-r.z), Ps2Float::from_host(r.y)};
}

// A NaN word never matches, so such a fog is handed on every frame.
bool water_same_fog(const FogUniform& a, const FogUniform& b) { return a.colour == b.colour && a.ramp == b.ramp; }

void water_show(platform::World& world, platform::Entity e, bool shown) {
    // An entity without a Visibility component is left as it is.
    if (platform::Visibility* v = world.get_mut<platform::Visibility>(e))
        *v = shown ? platform::Visibility::Inherited : platform::Visibility::Hidden;
}

}  // namespace

platform::Material WaterMaterial::as_material() const {
    platform::Material m;
    m.shader = "water";
    m.textures = {{0, texture}};
    // The fog block is eight words, the colour in words 0 to 3 and the ramp in words 4 to 7.
    std::vector<uint8_t> fog_bytes(32), params_bytes(32);
    for (size_t k = 0; k < 4; ++k) {
        put_buffer_word(fog_bytes, k, water_float_bits(qz::at(fog.colour, k)));
        put_buffer_word(fog_bytes, 4 + k, water_float_bits(qz::at(fog.ramp, k)));
    }
    // The parameter block has room for eight words; a longer params array would fail the bounds
    // check in put_buffer_word.
    for (size_t k = 0; k < params.size(); ++k) put_buffer_word(params_bytes, k, params[k]);
    m.uniform_blocks = {{2, std::move(fog_bytes)}, {3, std::move(params_bytes)}};
    m.storage_buffers = {{4, draw_buffer}, {5, ripple_buffer}};
    m.double_sided = true;
    // Surfaces at one view depth draw in the order of their draw indices.
    m.depth_bias = kWaterDepthBiasBase + static_cast<float>(draw_index);
    apply_gs_blend(DrawLayer::blend_no_z(), m);
    // Set after apply_gs_blend, so this value stands whatever alpha mode the helper leaves.
    m.alpha_mode = platform::AlphaMode::Blend;
    m.required_attributes = {platform::kPositionAttribute, kWaterZ1Attribute, kWaterUvAttribute, kWaterTagAttribute};
    return m;
}

WaterStripScroll water_strip_scroll(const formats::WaterStrip& s) {
    WaterStripScroll out;
    out.def.speed_a_u = s.block[0];
    out.def.speed_a_v = s.block[1];
    out.def.speed_b_u = s.block[2];
    out.def.speed_b_v = s.block[3];
    out.def.scale_a = s.float_32;
    out.def.scale_b = s.float_36;
    out.def.counter_step = s.word_40;
    out.colour_radius = s.float_24;
    return out;
}

// Word 0 is the water level, words 1 and 2 are the layer's scroll offsets, word 3 is zero, and
// words 4 to 19 hold the eight pairs of the ring. The layer must be 0 or 1: layer 1 takes params 2
// and 3, and a layer of 2 would index past the four params. The level and the offsets are
// saturated, while the ring is copied bit for bit.
std::array<uint32_t, 20> water_draw_record(Ps2Float level, const std::array<Ps2Float, 4>& params, uint32_t layer,
                                           const std::array<std::array<Ps2Float, 2>, 8>& ring) {
    std::array<uint32_t, 20> r{};
    r[0] = game::water_saturate(level).bits;
    r[1] = game::water_saturate(qz::at(params, 2 * layer)).bits;
    r[2] = game::water_saturate(qz::at(params, 2 * layer + 1)).bits;
    r[3] = 0;
    for (size_t k = 0; k < 8; ++k) {
        qz::at(r, 4 + 2 * k) = qz::at(ring, k)[0].bits;
        qz::at(r, 5 + 2 * k) = qz::at(ring, k)[1].bits;
    }
    return r;
}

// Used for culling, which reads just x, y and w of the result. A window of 4:3 or narrower keeps
// the horizontal scale at 1 / fov, and a wider one sees more to the sides: 1920 by 1080 gives k =
// 1.333, so with fov 0.63 the x scale is about 1.19 and the y scale about 2.05.
platform::Mat4 water_clip_matrix(const platform::Transform& camera, uint32_t width, uint32_t height, float fov) {
    const platform::Mat4 view = camera.matrix().inverse();
    // The lower bound of 1 keeps a window of zero height from dividing by zero.
    const float aspect = float(std::max<uint32_t>(width, 1)) / float(std::max<uint32_t>(height, 1));
    const float k = std::max(aspect, 1.3333334f) / 1.3333334f;
    platform::Mat4 p{};
    p.m[0][0] = 1.0f / (k * fov);
    p.m[1][1] = 1.0f / (0.775f * fov);
    p.m[2][3] = -1.0f;  // clip w = -view z
    return p * view;
}

// Tests the four corners of a square of 16 units a side centred on (x, y), all at height z. The
// patch is culled only if all four corners lie beyond the same edge, so a patch that spans the
// view with its corners outside different edges is still drawn. Waves above or below z are not
// considered.
bool water_patch_culled(const platform::Mat4& clip, Ps2Float x, Ps2Float y, Ps2Float z) {
    const float cx = game::water_saturate(x).to_host(), cy = game::water_saturate(y).to_host();
    const float cz = game::water_saturate(z).to_host();
    // Starts with all five bits set and keeps those that every corner shares. Corner bits 1, 5, 1
    // and 9 leave 1, which culls; 1, 0, 1 and 0 leave 0, which keeps the patch.
    uint32_t all = 0x1F;
    for (const auto& [dx, dy] : {std::pair{-8.0f, -8.0f}, {8.0f, -8.0f}, {-8.0f, 8.0f}, {8.0f, 8.0f}}) {
        const platform::Vec4 c = clip * platform::Vec4{cx + dx, cz, -(cy + dy), 1.0f};
        uint32_t bits = 0;
        if (c.x < -c.w) bits |= 1;
        if (c.x > c.w) bits |= 2;
        if (c.y < -c.w) bits |= 4;
        if (c.y > c.w) bits |= 8;
        // Culls a patch that lies wholly behind the eye.
        if (c.w <= 0.0f) bits |= 16;
        all &= bits;
    }
    return all != 0;
}

// The tick rises before the wave 1 groups take their level, so they use the new value. The ripple
// bodies are stepped here only without a Play resource; in play, update_water_buffers reads the
// game's own bodies.
void step_water_simulation(platform::World& world) {
    WaterState* state = world.resource_mut<WaterState>();
    if (!state) return;
    state->tick += 1;  // wraps
    for (WaterGroupDraw& g : state->groups)
        if (g.wave == 1) g.level = game::water_level_value(state->tick);
    const bool play = world.has_resource<gameplay::Play>();
    if (!play && state->ripple_world && state->ripple_world->ripple_zone_data) {
        const game::WaterWorld& w = *state->ripple_world;
        const platform::Transform* camera = water_first_camera(world);
        // Without a camera the viewer is taken to be at the origin.
        const std::array<Ps2Float, 3> viewer =
            camera ? water_console_point(camera->translation) : std::array<Ps2Float, 3>{};
        if (!state->bodies) {
            // The first step with a ripple world just builds the bodies; their first tick comes
            // with the next step.
            state->bodies = game::ripple_zones_build(*w.ripple_zone_data, w.zone_cuboids, w.light_direction,
                                                     state->start_word);
        } else {
            std::vector<game::WaterCuboidVolume> cuboids;
            for (const formats::WaterCuboid& c : w.cuboids) cuboids.push_back(game::cuboid_volume_of(c));
            // A new pool for each tick, dropped at the end of the branch, so nothing in it carries
            // over to the next one.
            game::FountainParticlesPool fountain;
            const game::WaterLastResult r = game::water_manager_tick(*state->bodies, viewer, cuboids, state->start_word,
                                                                     state->frame, nullptr, fountain);
            state->selector = r.active_zone;
        }
    }
    // Raised even when there are no ripples, because update_water_buffers does nothing until this
    // count changes.
    state->frame += 1;
}

void update_water_buffers(platform::World& world) { update_water_buffers(world, water_buffers_stdout); }

void update_water_buffers(platform::World& world, const WaterStatsLog& out) {
    WaterState* state = world.resource_mut<WaterState>();
    // Rendered frames between two fixed steps stop here, so the strips don't scroll faster at a
    // high frame rate. Several steps before one rendered frame still give one update and one
    // scroll step.
    if (!state || state->frame == state->last_frame) return;
    state->last_frame = state->frame;
    const LevelData* level = world.resource<LevelData>();
    WaterMaterials* materials = world.resource_mut<WaterMaterials>();
    platform::StorageBuffers* buffers = world.resource_mut<platform::StorageBuffers>();

    // The game's fog comes first, then the level's own; with neither, the last fog is kept.
    FogUniform fog = state->fog;
    if (const GameFog* g = world.resource<GameFog>()) fog = g->uniform;
    else if (level) fog = fog_uniform_from_level(level->fog);
    // The materials are touched only when the fog differs, so an unchanged fog doesn't fetch each
    // of them for writing.
    if (!water_same_fog(fog, state->fog)) {
        state->fog = fog;
        if (materials)
            for (const auto& h : state->materials)
                if (WaterMaterial* m = materials->get_mut(h)) m->fog = fog;
    }

    const platform::Transform* camera = water_first_camera(world);
    const platform::Transform view = camera ? *camera : platform::Transform{};
    // A missing window counts as 1 by 1, which falls under the 4:3 limit of water_clip_matrix.
    const platform::PrimaryWindow* window = world.resource<platform::PrimaryWindow>();
    const platform::Mat4 clip = water_clip_matrix(view, window ? window->physical_width : 1,
                                                  window ? window->physical_height : 1, kWaterDefaultFov);
    const std::array<Ps2Float, 3> camera_point = water_console_point(view.translation);

    // Stays null when there are no bodies to draw, and the patch pass then hides whatever patches
    // were visible.
    game::WaterBodies* source = nullptr;
    // Mutable access is needed because source points into the game state; this form of it does not
    // mark Play as changed.
    if (gameplay::Play* play = world.resource_bypass_change<gameplay::Play>()) {
        game::GameState& game = play->game.game;
        // The bodies are used only if the game has queued its water draw call, so a tick without
        // that call shows no ripple patches.
        const bool drawn = std::any_of(game.deferred.calls.begin(), game.deferred.calls.end(),
                                       [](const game::DeferredCall& c) { return c.kind == kWaterDrawDeferredKind; });
        if (drawn && game.water_state.water_bodies) source = &*game.water_state.water_bodies;
    } else if (state->bodies) {
        source = &*state->bodies;
    }
    const FxTextureList* fx =
        level && level->particles.banks ? &level->particles.banks->fx_textures : nullptr;
    platform::Images* images = world.resource_mut<platform::Images>();

    // Patches, bodies and surfaces share one index: entry i of each describes the same patch. The
    // list is left empty when there are no patches to draw.
    std::vector<game::WaterBodySource> surfaces;
    if (level && level->water.water_world && !state->patches.empty())
        surfaces = game::water_world_surfaces(*level->water.water_world);
    // Handles all ripple patches in one go. It is a lambda because it has to run at one given
    // place within the group loop below.
    const auto patch_pass = [&] {
        size_t active = 0;
        bool written = false;
        for (size_t i = 0; i < state->patches.size(); ++i) {
            RipplePatchDraw& p = qz::at(state->patches, i);
            bool shown = false;
            // A patch without a body, or whose body has an empty block mask, ends up hidden.
            if (source && i < source->bodies.size() && qz::at(source->bodies, i).block_mask() != 0) {
                // Counted before culling, so the statistics line includes active patches that are
                // out of view.
                ++active;
                const game::WaterBody& body = qz::at(source->bodies, i);
                const Ps2Float x = body.f32(game::water_word::kOriginX), y = body.f32(game::water_word::kOriginY);
                const Ps2Float z = body.f32(game::water_word::kBaseHeight);
                if (!water_patch_culled(clip, x, y, z)) {
                    // Where the patch's record begins, counted in words rather than bytes; the
                    // shader parameters carry it.
                    const auto offset = static_cast<uint32_t>(i * kRippleRecordWords);
                    const WaterSurfaceFields s =
                        i < surfaces.size() ? water_surface_fields(qz::at(surfaces, i)) : WaterSurfaceFields{};
                    // Brings one layer's material up to date if its texture or alpha has changed.
                    // The early returns for a missing resource or texture leave the kept index
                    // alone, so the same change is tried again at the next update.
                    const auto layer = [&](uint32_t z_layer, uint32_t index, uint8_t alpha, uint32_t& kept,
                                           std::optional<platform::Handle<WaterMaterial>>& material) {
                        // Both alphas share 16 bits, layer 0 in the low byte and layer 1 in the
                        // high byte.
                        const uint8_t kept_alpha = static_cast<uint8_t>(p.alpha >> (8 * z_layer));
                        if (kept == index && kept_alpha == alpha) return;
                        if (!fx || !images || !materials || !material) return;
                        const auto tex = water_texture_cached(state->textures, *images, *fx, static_cast<int32_t>(index));
                        if (!tex) return;
                        if (WaterMaterial* m = materials->get_mut(*material)) {
                            m->texture = *tex;
                            // An alpha of 128 counts as full strength: 128 gives 1.0 and 64 gives
                            // 0.5.
                            m->params = water_params(float(alpha) / 128.0f, 2.0f + float(z_layer),
                                                     qz::at(p.draws, z_layer), offset);
                        }
                        kept = index;
                        // Replaces this layer's byte and keeps the other: 0x4080 with alpha 0x20
                        // on layer 1 becomes 0x2080.
                        p.alpha = static_cast<uint16_t>((p.alpha & ~(0xFFu << (8 * z_layer))) | uint32_t{alpha} << (8 * z_layer));
                    };
                    layer(0, s.water_texture, s.water_alpha, p.water_texture, p.water_material);
                    layer(1, s.env_texture, s.env_alpha, p.env_texture, p.env_material);
                    // Both layers must hold the wanted textures. If either could not be fetched,
                    // the patch is hidden rather than drawn with an old texture.
                    if (p.water_texture == s.water_texture && p.env_texture == s.env_texture) {
                        const size_t base = i * kRippleRecordWords;
                        put_buffer_word(state->ripple_bytes, base, body.block_mask());
                        // Built from the current camera point, so a visible patch is rebuilt at
                        // each update even when its water is still.
                        const game::WaterSurfaceMesh mesh = game::water_body_surface_mesh(*source, i, camera_point);
                        for (size_t v = 0; v < game::kWaterMeshVertices; ++v) {
                            // Vertex 2 starts at base + 4 + 12, which is word 16 of the record.
                            const size_t w = base + kRippleGridWord + kRippleGridStride * v;
                            const auto& pos = qz::at(mesh.positions, v);
                            const auto& env = qz::at(mesh.env_uvs, v);
                            put_buffer_word(state->ripple_bytes, w, pos[0].bits);
                            put_buffer_word(state->ripple_bytes, w + 1, pos[1].bits);
                            put_buffer_word(state->ripple_bytes, w + 2, pos[2].bits);
                            put_buffer_word(state->ripple_bytes, w + 3, env[0].bits);
                            put_buffer_word(state->ripple_bytes, w + 4, env[1].bits);
                            put_buffer_word(state->ripple_bytes, w + 5, qz::at(mesh.colours, v));
                        }
                        // Reached only by patches that are drawn in this update; culled and
                        // inactive ones skip it.
                        const auto waves = game::water_body_uv_step(*source, i);
                        for (size_t k = 0; k < waves.size(); ++k) {
                            put_buffer_word(state->ripple_bytes, base + kRippleWaveWord + 2 * k, qz::at(waves, k)[0].bits);
                            put_buffer_word(state->ripple_bytes, base + kRippleWaveWord + 2 * k + 1, qz::at(waves, k)[1].bits);
                        }
                        written = true;
                        shown = true;
                    }
                }
            }
            // Visibility is written only when it changes, and for both layers together, so one is
            // never shown without the other.
            if (shown != (p.visible != 0)) {
                p.visible = shown ? 1 : 0;
                water_show(world, p.water_entity, shown);
                water_show(world, p.env_entity, shown);
            }
        }
        // With no patch written the buffer is left alone. Records of hidden patches may hold old
        // values, which does no harm while their entities are hidden.
        if (written && buffers)
            if (platform::StorageBuffer* b = buffers->get_mut(state->ripple_buffer)) b->bytes = state->ripple_bytes;
        if (state->stats && source && state->frame % kWaterStatsEvery == 0)
            out(fmt::format("water: tick {} active patches {} clock {} render buffer {}", state->frame, active,
                            source->step_accumulator.to_host(), source->shown));
    };

    // The number of whole records the byte array has room for; it bounds the draw indices below.
    const size_t records = state->draw_bytes.size() / kWaterDrawRecordBytes;
    // Runs one turn past the last group so that a patch slot equal to the group count still gets
    // its pass; the break then ends the loop before a group is indexed.
    for (size_t i = 0; i <= state->groups.size(); ++i) {
        if (state->patch_slot && i == *state->patch_slot) patch_pass();
        if (i == state->groups.size()) break;
        WaterGroupDraw& g = qz::at(state->groups, i);
        for (WaterStripDraw& sd : g.strips) {
            const WaterStripScroll scroll = water_strip_scroll(sd.strip);
            // The scroll state is a copy, so the stepped offsets and counter must be stored back
            // below or the strip would stand still. The offsets keep the order a u, a v, b u, b v,
            // from which water_draw_record picks its pair.
            game::WaterScrollState s{sd.params[0], sd.params[1], sd.params[2], sd.params[3], sd.colour};
            game::water_strip_scroll_step(s, scroll.def);
            sd.params = {s.offset_a_u, s.offset_a_v, s.offset_b_u, s.offset_b_v};
            sd.colour = s.counter;
            // Taken from the counter just stepped, and shared by both layers of the strip.
            const auto ring = game::water_strip_colours(sd.colour, scroll.colour_radius);
            for (uint32_t layer = 0; layer < 2; ++layer) {
                const uint32_t d = qz::at(sd.draws, layer);
                // A layer whose draw index has no record in the buffer is skipped.
                if (d >= records) continue;
                const std::array<uint32_t, 20> r = water_draw_record(g.level, sd.params, layer, ring);
                // A record is 20 words, so draw 3 starts at word 60.
                for (size_t k = 0; k < r.size(); ++k) put_buffer_word(state->draw_bytes, size_t{d} * 20 + k, qz::at(r, k));
            }
        }
        // Comes after the group's records are written, so a wave 2 group is drawn with the level
        // from the previous update. A wave 1 group already got its level in step_water_simulation.
        // Moving this above the loop would take away that delay.
        if (g.wave == 2) g.level = game::water_level_value(state->tick);
    }
    // Copied without a change test, since the strips have scrolled by the time this runs.
    if (buffers)
        if (platform::StorageBuffer* b = buffers->get_mut(state->draw_buffer)) b->bytes = state->draw_bytes;
}

// With the water switched off nothing is registered, and the fire field goes with it.
void WaterPlugin::build(platform::App& app) {
    if (!water_enabled()) return;
    // An existing FixedTime is kept, and in deterministic mode none is added here.
    if (!deterministic_mode() && !app.world().has_resource<platform::FixedTime>())
        app.insert_resource(platform::FixedTime{});
    app.add_plugin<platform::MaterialPlugin<WaterMaterial>>("MaterialPlugin<WaterMaterial>");
    app.add_system(level_schedule::LevelStartup,
                   platform::make_system("draw_water", [](platform::World& w) { draw_water(w); }));
    app.add_system(level_schedule::LevelStartup, platform::make_system("setup_fire_field", setup_fire_field));
    app.add_system(level_schedule::LevelUnload, platform::make_system("remove_water_state", [](platform::World& w) {
                       // Once the state is gone, the step and the buffer update return at their
                       // first check until a level sets it up again.
                       w.commands().remove_resource<WaterState>();
                   }));
    app.add_system(level_schedule::LevelUnload, platform::make_system("remove_fire_field_draw", [](platform::World& w) {
                       w.commands().remove_resource<FireFieldDraw>();
                   }));
    // The fixed schedule may run this several times or not at all in one rendered frame; the frame
    // count in WaterState tells the buffer update whether there is anything new.
    app.add_system(platform::schedule::FixedUpdate,
                   platform::make_system(kStepWaterSimulationSystem, step_water_simulation));
    // Before the visibility pass: a ripple patch shown or hidden here is
    // drawn so in this frame.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(kUpdateWaterBuffersSystem, [](platform::World& w) { update_water_buffers(w); })
                       .before(platform::visibility_set::Propagate));
    // Once a frame, also before the visibility pass: the fire fields' meshes
    // rebuilt from the game state, shown or hidden in this frame.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("update_fire_field_meshes", update_fire_field_meshes)
                       .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine
