// The shrub state buffer: per instance its wind-sway offset (two floats) and
// its world-light word, then the block of eight point lights. ShrubSway
// keeps the CPU copy; shrub_sway_system rewrites the sway part whenever the
// fixed-step count or the camera moved, and the buffer is uploaded only when
// its bytes change.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"

namespace qz::engine {

struct ShrubSwayEntry {
    uint32_t slot = 0;  // the instance index
    uint16_t kind = 0;  // 1 to 3
    std::array<float, 3> position{};  // console axes
};

struct ShrubSway {
    std::vector<ShrubSwayEntry> entries;
    std::vector<uint8_t> bytes;  // slots × 16 + 256
    platform::Handle<platform::StorageBuffer> buffer;
    uint64_t slots = 1;
    uint32_t cache_valid = 0;
    uint32_t cache_tick = 0;
    std::array<float, 3> cache_camera{};
    bool enabled = true;
};

// The initial bytes of a state buffer of `slots` slots: zero offsets, every
// light word 0x0000FFFF (no point light), a zero point-light block.
std::vector<uint8_t> shrub_state_bytes(uint64_t slots);
inline constexpr size_t kPointLightBlockSize = 256;

// One frame's sway: when the tick and camera (console axes) are those of the
// last computation, nothing (false); otherwise the offsets of every entry
// into the first slots × 8 bytes (zero where there is none), the cache
// updated (true). The light words and point lights are not touched.
bool shrub_sway_update(ShrubSway& sway, uint32_t tick, const std::array<float, 3>& camera);

// PostUpdate: shrub_sway_update with the fixed-step count and the first 3D
// camera, then the buffer rewritten when its bytes differ.
void shrub_sway_system(platform::World& world);

// One of the game's point lights: the first byte of `active` switches it on.
struct PointLightRecord {
    uint32_t active = 0;
    std::array<float, 4> colour{};
    std::array<float, 3> position{};  // console axes
    float radius = 0.0f;
};
// 32 bytes per record: (x, z, −y, radius, c0, c1, c2, c3) when active, else zeros.
std::array<uint8_t, kPointLightBlockSize> pack_point_lights(std::span<const PointLightRecord, 8> lights);

}  // namespace qz::engine
