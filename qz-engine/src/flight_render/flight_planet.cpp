/*
 * Gathers the flight's planet and ship primitives each frame and hands both sets to the mesh
 * builder. flight_planet_system first fills two group lists from FlightRender, the game camera and
 * the level, then moves the caches and textures out of the resource, builds, and puts them back. A
 * group names its texture by an index into the one list that flight_textures makes, so the order
 * of that list must match the texture constants. When there is nothing to draw, the builder still
 * runs, with empty sets.
 */
#include "qz-engine/src/flight_render/flight_planet.hpp"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-formats/src/level/transition.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/travel/ship/ship.hpp"

namespace qz::engine::flight_render {

namespace {

void flight_planet_say(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Subtracted from the ship class to index the effect lists: class 533 gives list 3.
constexpr int32_t kFlightFirstListClass = 530;
constexpr uint32_t kFlightShipListTexture = 1;

// The game camera the flight view draws through: a level camera that is
// not the sky's.
std::optional<platform::Entity> flight_planet_camera(platform::World& w) {
    // Asking for Transform in the query lets the caller read the camera's translation without a
    // null test. The first match is used.
    for (const platform::Entity e : w.entities_with<FlyCam, platform::Transform>())
        if (!w.has<SkyCamera>(e)) return e;
    return std::nullopt;
}

}  // namespace

std::vector<FxPrimGroup> flight_ship_groups(const FlightRender& flight, const game::GameState& game,
                                            const LevelFxMeshes* meshes, const std::array<float, 3>& eye,
                                            FxReflectionState& list_state) {
    std::vector<FxPrimGroup> out;
    if (flight.trails_on) {
        // The low 16 bits are read as signed before the clamp: 0xffff becomes -1 and so variant 0,
        // where an unsigned reading would end at 2.
        const auto variant = game::wrapping_cast<int16_t>(game::wrapping_cast<uint16_t>(game.ship.ship_number));
        const game::FxPrimBatch trails =
            game::ship_trail_mesh(game.space_scene.trail_ring, game.space_scene.trail_colours,
                                  game::narrow<uint32_t>(clamp_0_2(variant)), true);
        out.push_back(fx_batch_group(trails));
    }
    if (meshes != nullptr && meshes->ship_glass && (flight.mode & 1u) != 0) {
        // The class is widened to a signed type first, so a class below 530 gives a negative index
        // that the range test rejects: class 0 gives -530. The last part of that test skips a list
        // that is in range but has no entry.
        const int32_t index = int32_t{flight.ship_class} - kFlightFirstListClass;
        const auto& lists = *meshes->ship_glass;
        if (index >= 0 && static_cast<size_t>(index) < lists.size() && qz::at(lists, static_cast<size_t>(index))) {
            FxPrimGroup list = fx_list_mesh(*qz::at(lists, static_cast<size_t>(index)), flight.ship_matrix, eye,
                                            false, list_state);
            // Set after the list is built, so it replaces any texture the builder chose.
            list.texture = kFlightShipListTexture;
            out.push_back(std::move(list));
        }
    }
    return out;
}

std::vector<FxPrimGroup> FlightShipPrimsLevel::ship_groups(const FlightRender& flight, const gameplay::Play& play,
                                                           const LevelFxMeshes* meshes,
                                                           const std::array<float, 3>& eye) {
    // The list state is a member so that it lasts from frame to frame; flight_planet_system clears
    // it while the view is inactive.
    return flight_ship_groups(flight, play.game.game, meshes, eye, list_state_);
}

// The result has five entries whatever fails: indices 0 to 3 for the table and 4 for the planet. A
// table that does not read leaves four empty entries, and the planet picture is still tried.
FxTextureList flight_textures(const std::vector<uint8_t>* lump, int32_t level) {
    FxTextureList list;
    if (lump) {
        auto table = formats::read_transition_fx_textures(*lump);
        if (table.ok()) {
            list = std::move(table).value();
        } else {
            flight_planet_say(fmt::format("flight: FX textures: {}\n", table.error().message()));
        }
    }
    // Pads or cuts to four, so the push at the end lands on index kFlightPlanetTexture: a table of
    // two gains two empty entries, a table of six loses its last two.
    list.resize(kFlightPlanetTexture);
    std::string error;
    std::optional<formats::RgbaPicture> planet;
    if (!lump) {
        error = "no transition lump";
    } else if (level < 0) {
        // Tested before the cast below, which would turn level -1 into picture 4294967295.
        error = fmt::format("transition lump: no picture for level {}", level);
    } else {
        auto image = formats::transition_picture(*lump, static_cast<uint32_t>(level));
        if (!image.ok()) {
            error = image.error().message();
        } else if (auto rgba = formats::texture_record_rgba(*image); rgba.ok()) {
            planet = std::move(rgba).value();
        } else {
            error = rgba.error().message();
        }
    }
    // Without a lump nothing is printed; a message appears only when a lump is there and its
    // picture fails.
    if (!planet && lump) flight_planet_say(fmt::format("flight: planet picture {}: {}\n", level, error));
    list.push_back(std::move(planet));
    return list;
}

FxPrimGroup flight_planet_group(const std::array<std::array<float, 3>, 4>& corners) {
    FxPrimGroup group;
    // Corners pair with the texture coordinates by position, row by row: corners 0 and 1 share one
    // texture edge, 2 and 3 the opposite one. Corners given in order around the outline would
    // twist the picture.
    push_quad(group.buffers, corners, {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}},
              {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u});
    group.texture = kFlightPlanetTexture;
    group.mode = 0;
    return group;
}

void flight_planet_system(platform::World& w) {
    FlightRender* flight = w.resource_mut<FlightRender>();
    if (!flight) return;
    const platform::RenderLayers layer = platform::RenderLayers::layer(kFlightViewLayer);
    flight->planet_prims.render_layers = layer;
    flight->ship_prims.render_layers = layer;
    FogUniform fog;
    if (const FlightFogOverride* o = w.resource<FlightFogOverride>()) {
        fog = o->uniform;
    } else if (const LevelData* level = w.resource<LevelData>()) {
        fog = fog_uniform_from_level(level->fog);
    }
    std::vector<FxPrimGroup> planet, ship;
    FlightShipPrimsSlot* ship_slot = w.resource_bypass_change<FlightShipPrimsSlot>();
    // Both group lists stay empty here, and the effect lists start from a fresh state at the next
    // flight. An active flight without a camera or in mode 2 also draws nothing, but keeps that
    // state.
    if (flight->active == 0) {
        if (ship_slot) ship_slot->prims->clear_list_state();
    } else {
        const std::optional<platform::Entity> camera = flight_planet_camera(w);
        if (camera && flight->mode != 2) {
            const platform::Vec3 t = w.get<platform::Transform>(*camera)->translation;
            // World axes to console axes: (1, 2, 3) becomes (1, -3, 2). This is the inverse of the
            // mapping draw_flight_sky applies to the camera position.
            const std::array<float, 3> eye{t.x, -t.z, t.y};
            // Reads the textures on first use and again when the flight's level changes. A failed
            // read is marked as loaded too, so its message is printed once for a level and not
            // every frame.
            if (flight->textures_loaded != 1 || flight->textures_transition != flight->transition) {
                const TransitionLumpSlot* slot = w.resource<TransitionLumpSlot>();
                flight->textures = flight_textures(slot && slot->lump ? slot->lump.get() : nullptr, flight->transition);
                flight->textures_loaded = 1;
                flight->textures_transition = flight->transition;
                // The planet's cache starts over because its picture has changed. The layer is
                // passed again since the new cache replaces the one set above.
                flight->planet_prims = FxPrimCache{layer, {}, {}};
            }
            if (flight->planet_prim_present) planet.push_back(flight_planet_group(flight->planet_prim));
            if (const gameplay::Play* play = w.resource<gameplay::Play>(); play && ship_slot) {
                const LevelData* level = w.resource<LevelData>();
                const LevelFxMeshes* meshes = level && level->water.fx_meshes ? &*level->water.fx_meshes : nullptr;
                ship = ship_slot->prims->ship_groups(*flight, *play, meshes, eye);
            }
        }
    }
    FogUniform planet_fog = fog;
    // Only the planet's copy loses its fog; the ship's set below is built with the unchanged
    // uniform.
    planet_fog.colour[3] = 0.0f;
    // The builder takes the world: the caches and textures are moved out for the call.
    FxPrimCache planet_cache = std::move(flight->planet_prims);
    FxPrimCache ship_cache = std::move(flight->ship_prims);
    FxTextureList textures = std::move(flight->textures);
    build_fx_prim_mesh(planet_cache, w, {planet_fog, &textures}, std::move(planet), 800000.0f, "flight planet");
    build_fx_prim_mesh(ship_cache, w, {fog, &textures}, std::move(ship), 900000.0f, "flight");
    // Fetched again because the builds had mutable access to the world, so the earlier pointer may
    // be stale. FlightRender must still exist at this point. Until the three moves back are done,
    // its caches and textures are in a moved-from state.
    flight = w.resource_mut<FlightRender>();
    flight->planet_prims = std::move(planet_cache);
    flight->ship_prims = std::move(ship_cache);
    flight->textures = std::move(textures);
}

}  // namespace qz::engine::flight_render
