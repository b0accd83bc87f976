// The game's eight point lights on the level's static objects: every tfrag,
// tie instance and shrub instance carries a 16-bit light word naming up to
// four light slots whose sphere reaches it, and the three renderers get the
// words and one 256-byte table of the lights. update_world_lights keeps
// them current each frame and writes the GPU copies only when something
// changed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/world/shrub_sway.hpp"
#include "qz-game/src/point_lights/point_lights.hpp"

namespace qz::engine {

struct LevelData;
struct TfragLodState;
struct TieLodState;

// The spheres lights are tested against, in the assignment's list order:
// tie instances (world units; radius −1.0e30 without a class), tfrags
// (their stored spheres, 1024 to the unit), shrub instances (as ties).
std::array<std::vector<game::ElementSphere>, game::kPointLightElementLists> world_light_spheres(
    const LevelData& level);

// The 256-byte table of a light bank (pack_point_lights of its records).
std::array<uint8_t, kPointLightBlockSize> world_light_table(const game::LightSlots& bank);

// Tfrag words as 32-bit values and the table into the state's light part,
// then over the LOD buffer's last bytes when they differ.
void write_tfrag_light_words(TfragLodState& state, std::span<const uint16_t> words, std::span<const uint8_t> table,
                             platform::StorageBuffers& buffers);
// Shrub words at s × 8 + 8 i of the state bytes, the table at s × 16, then
// the buffer when its bytes differ.
void write_shrub_light_words(ShrubSway& sway, std::span<const uint16_t> words, std::span<const uint8_t> table,
                             platform::StorageBuffers& buffers);

struct WorldLightsState {
    std::array<std::vector<game::ElementSphere>, game::kPointLightElementLists> spheres;
    game::PointLightAssignment assignment;
    std::array<uint8_t, kPointLightBlockSize> last_table{};
    std::chrono::steady_clock::time_point clock;
    bool enabled = true;  // QZ_WORLD_LIGHTS is not "0"
    bool trace = false;   // QZ_WORLD_LIGHTS_TRACE is "1"
};
WorldLightsState world_lights_state_new(const LevelData& level);

// One frame with a bank: the assignment, the table, and (when either
// changed) the receivers that exist. True when the receivers were written.
bool world_lights_frame(WorldLightsState& state, const game::LightSlots& bank, platform::World& world);

// "world lights: tick {}: frame {:.2} ms; listed tfrags {} ties {} shrubs {}; bank [...]"
std::string world_lights_trace_line(const WorldLightsState& state, const game::LightSlots& bank, uint64_t tick,
                                    double frame_ms);

// PostUpdate: the play state's light bank and frame counter; without the
// play state (or with QZ_WORLD_LIGHTS=0) the bank is dark and the tick 0.
platform::System update_world_lights();

class WorldLightsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "WorldLightsPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
