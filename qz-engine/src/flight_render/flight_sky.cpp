/*
 * Reads, builds, places and removes the sky shells of a ship flight. draw_flight_sky runs each
 * frame and follows the state in FlightRender: an inactive view takes the shells down and gives
 * the cameras their settings back, an active one builds the shells once, and the final loop moves
 * them to the flight camera. The decoded sky stays in sky_cache after the shells are gone, so
 * later flights build from it without reading the lump again.
 */
#include "qz-engine/src/flight_render/flight_sky.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-formats/src/level/transition.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {

namespace {

struct FlightShellRow {
    float pitch, yaw_offset, scale;
};
// Indexed by shell number, with angles in radians. Shells 0 and 1 follow the heading unchanged; 2
// to 5 are tilted, turned and made larger. At heading 0, shell 3 gets pitch 0.05, yaw 0.125 and
// scale 1.5.
constexpr std::array<FlightShellRow, 6> kFlightShellRows = {{{0.0f, 0.0f, 1.0f},
                                                             {0.0f, 0.0f, 1.0f},
                                                             {-0.075f, -0.15f, 1.25f},
                                                             {0.05f, 0.125f, 1.5f},
                                                             {0.1f, -0.05f, 1.75f},
                                                             {-0.15f, 0.1f, 2.0f}}};

void flight_say(std::FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

}  // namespace

// Each step needs the one before it, and the first failure returns. The textures are decoded from
// both the block and the parsed sky, so the sky may be moved into the result only afterwards.
Res<SkyLevelData> read_flight_sky(formats::Bytes lump) {
    auto block = formats::transition_flight_sky(lump);
    if (!block.ok()) return Err{Error(block.error()).context("sky")};
    auto sky = formats::read_sky(*block);
    if (!sky.ok()) return Err{Error(sky.error()).context("sky")};
    auto textures = formats::decode_sky_textures(*block, *sky);
    if (!textures.ok()) return Err{Error(textures.error()).context("sky textures")};
    SkyLevelData out;
    out.sky = std::move(sky).value();
    out.textures = std::move(textures).value();
    out.level = -1;
    return out;
}

FlightShellPlace flight_shell_place(uint64_t shell, float heading) {
    FlightShellPlace p;
    if (shell < kFlightShellRows.size()) {
        const FlightShellRow& row = kFlightShellRows[shell];
        p.pitch = row.pitch;
        p.scale = row.scale;
        constexpr float pi = std::numbers::pi_v<float>;
        float yaw = heading + row.yaw_offset;
        // Wraps by one full turn at most: heading 3.1 with offset 0.125 gives 3.225, which becomes
        // about -3.058. The sum must therefore lie within one turn of the range for the result to
        // fall inside it.
        if (yaw >= pi || std::isnan(yaw)) {
            yaw -= pi;
            yaw -= pi;
        } else if (yaw < -pi) {
            yaw += 2.0f * pi;
        }
        p.yaw = yaw;
    }
    namespace host = game::host;
    // Quaternions take half angles. A shell without a row keeps yaw and pitch 0, so both factors
    // are the identity and it does not turn with the heading.
    const platform::Quat ry{0.0f, host::sin_f32(p.yaw / 2.0f), 0.0f, host::cos_f32(p.yaw / 2.0f)};
    const platform::Quat rz{0.0f, 0.0f, host::sin_f32(-p.pitch / 2.0f), host::cos_f32(-p.pitch / 2.0f)};
    // The order matters: swapping the factors gives another rotation whenever both angles are
    // non-zero.
    p.rotation = rz * ry;
    return p;
}

void draw_flight_sky(platform::World& world) {
    FlightRender* flight = world.resource_mut<FlightRender>();
    if (!flight) return;
    const auto sky_cameras = world.entities_with<SkyCamera, platform::Camera>();
    std::vector<platform::Entity> game_cameras;
    for (const platform::Entity e : world.entities_with<FlyCam, platform::Camera>())
        if (!world.has<SkyCamera>(e)) game_cameras.push_back(e);
    const platform::ClearColorConfig black = platform::ClearColorConfig::custom(platform::ClearColor{0, 0, 0, 1});

    if (flight->active != 1) {
        // Cleared on each inactive frame so that the next flight may build its sky.
        flight->sky_built = 0;
        // The shell list doubles as the mark that there is something to undo, so the cameras are
        // reset once and not on every inactive frame.
        if (!flight->sky_shells.empty()) {
            // The list is emptied as it is taken, so the placement loop at the end finds no
            // despawned shells.
            const auto shells = std::exchange(flight->sky_shells, {});
            for (const auto& [e, shell] : shells) world.commands().despawn(e);
            for (const platform::Entity e : sky_cameras)
                if (platform::RenderLayers* layers = world.get_mut<platform::RenderLayers>(e)) *layers = {0};
            for (const platform::Entity e : game_cameras) world.get_mut<platform::Camera>(e)->clear = black;
        }
    } else if (flight->mode != 2 && flight->sky_built == 0 && flight->sky_shells.empty()) {
        // With no lump loaded yet the cache stays empty and sky_built stays 0, so the next active
        // frame tries again.
        if (!flight->sky_cache) {
            const TransitionLumpSlot* slot = world.resource<TransitionLumpSlot>();
            if (slot && slot->lump) {
                Res<SkyLevelData> read = read_flight_sky(*slot->lump);
                if (read.ok())
                    flight->sky_cache = std::make_shared<const SkyLevelData>(std::move(read).value());
                else
                    flight_say(stderr, fmt::format("flight: {}\n", read.error().alternate()));
            }
        }
        if (flight->sky_cache) {
            ensure_world_build_stores<SkyMaterial>(world);
            // Fetched again because the call above had mutable access to the world and may have
            // moved its resources.
            flight = world.resource_mut<FlightRender>();
            platform::Commands& commands = world.commands();
            const BuiltSky built = build_sky_shell_meshes(
                commands, *flight->sky_cache, false, 0, platform::RenderLayers::layer(kFlightSkyLayer),
                world.res_mut<platform::Meshes>(), world.res_mut<platform::Images>(), world.res_mut<SkyMaterials>());
            for (const auto& [e, shell] : built.entities) {
                commands.insert(e, platform::Transform{});
                // Records the shell's number on the entity; the identity transform beside it is a
                // placeholder that the loop at the end replaces.
                commands.insert(e, FlightShell{shell});
                commands.insert(e, platform::Visibility::Inherited);
            }
            flight->sky_shells = built.entities;
            flight->sky_built = 1;
            flight_say(stdout, fmt::format("flight: the flight's sky: {} shells, {} draws, {} triangles\n",
                                           flight->sky_cache->sky.shells.size(), built.meshes, built.triangles));
            for (const platform::Entity e : sky_cameras) {
                world.commands().insert(e, platform::RenderLayers::layer(kFlightSkyLayer));
                world.get_mut<platform::Camera>(e)->clear = black;
            }
            // The game cameras stop clearing, so the sky already drawn stays behind their picture.
            // The inactive branch sets them back to black.
            for (const platform::Entity e : game_cameras)
                world.get_mut<platform::Camera>(e)->clear = platform::ClearColorConfig::none();
        }
    }

    // Mode 2 leaves any shells where they are.
    if (flight->mode == 2) return;
    // Console axes to world axes: (1, 2, 3) becomes (1, 3, -2).
    const platform::Vec3 centre{flight->camera_position[0], flight->camera_position[2], -flight->camera_position[1]};
    for (const auto& [e, shell] : flight->sky_shells) {
        const FlightShellPlace p = flight_shell_place(shell, flight->heading);
        const platform::Vec3 scale{p.scale, p.scale, p.scale};
        const platform::Transform* t = world.get<platform::Transform>(e);
        // Compares through read access first, so that a camera that has not moved or turned causes
        // no write to the transform.
        if (t && t->translation == centre && t->rotation == p.rotation && t->scale == scale) continue;
        if (platform::Transform* m = world.get_mut<platform::Transform>(e)) {
            *m = platform::Transform{centre, p.rotation, scale};
        } else {
            // Covers a shell whose transform cannot be read yet. This insert is issued after the
            // placeholder's, so the real placement is the one that stays.
            world.commands().insert(e, platform::Transform{centre, p.rotation, scale});
        }
    }
}


}  // namespace qz::engine
