// The water renderer's per-level state: what the level start made (the
// strip and ripple-patch draws, their materials and the two storage buffers
// every water material reads) and what the per-frame water systems keep
// (the engine's own water simulation, the frame and tick counters). The
// fog state also reads the simulation's bodies and the under-water look
// selector. A level start replaces it; on a level without water there is
// none and its readers take their no-water path.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/src/assets.hpp"
#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-formats/src/world/water.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-engine/src/level/bank_textures.hpp"

namespace qz::game {
struct WaterWorld;
}

namespace qz::engine {

using formats::Ps2Float;

// One strip of a drawn group whose two layers were both drawn.
struct WaterStripDraw {
    formats::WaterStrip strip;  // with the reshaped points of a wave group
    std::array<uint32_t, 2> draws{};  // draw indices of layers 0 and 1
    std::array<Ps2Float, 4> params{};  // the texture scroll, denormals as signed zeros
    uint32_t colour = 0;  // 24 bits
};

struct WaterGroupDraw {
    std::vector<WaterStripDraw> strips;
    Ps2Float level;
    uint16_t class_id = 0;
    uint8_t wave = 0;  // 1, 2: the level moves (see the water buffers), else fixed
};

// The two layers (water, environment) of one water surface's ripple patch.
struct RipplePatchDraw {
    std::optional<platform::Handle<WaterMaterial>> water_material, env_material;  // none: waiting for textures
    platform::Entity water_entity{}, env_entity{};
    uint32_t water_texture = 0, env_texture = 0;  // FX texture indices drawn with
    std::array<uint32_t, 2> draws{};
    uint16_t alpha = 0;  // water alpha in the low byte, environment in the high
    uint8_t visible = 0;
};

inline constexpr uint32_t kWaterDrawRecordBytes = 80;
inline constexpr uint32_t kRippleRecordWords = 1830;
inline constexpr uint32_t kRippleRecordBytes = 4 * kRippleRecordWords;
inline constexpr uint32_t kRippleWaveWord = 1738;  // the wave parameters' word in a ripple record
inline constexpr uint32_t kWaterStartWord = 1234;

struct WaterState {
    // The engine's own water simulation (no gameplay running).
    std::optional<game::WaterBodies> bodies;
    int32_t selector = -1;  // the under-water look; negative: none chosen

    BankTextureCache textures;
    std::vector<platform::Handle<WaterMaterial>> materials;
    FogUniform fog;
    platform::Handle<platform::StorageBuffer> draw_buffer;
    std::vector<uint8_t> draw_bytes;
    platform::Handle<platform::StorageBuffer> ripple_buffer;
    std::vector<uint8_t> ripple_bytes;
    std::vector<WaterGroupDraw> groups;
    std::vector<RipplePatchDraw> patches;
    std::optional<size_t> patch_slot;  // groups made before the ripple patches
    std::shared_ptr<const game::WaterWorld> ripple_world;
    uint64_t frame = 0;
    uint64_t last_frame = 0;
    uint32_t start_word = kWaterStartWord;
    uint32_t tick = 0;
    bool stats = false;
};

}  // namespace qz::engine
