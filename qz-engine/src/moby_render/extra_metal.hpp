// Metal entities drawn from a slot's records outside the per-slot LOD pass
// carry `ExtraMetal`; once a frame, last of all, update_extra_metal_lod
// recomputes each such slot's metal strength and metal vectors from the
// world camera and the slot's instance record, keeps the LOD record's alpha
// and glow word, and writes the record only when its bytes changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"

namespace qz::engine {

struct ExtraMetal {
    platform::Handle<platform::StorageBuffer> instance_buffer;  // slot n at byte n × 208
    platform::Handle<platform::StorageBuffer> lod_buffer;       // slot n at byte n × 64
    std::array<float, 4> sphere{};                              // centre and radius, the moby's own units
    uint32_t slot = 0;
    bool flag = false;  // false when the spawn inserts it
};

// The camera in game axes: the position times 1024, right, up and forward.
struct ExtraMetalCamera {
    std::array<float, 3> position{}, right{}, up{}, forward{};
};

// The reflection strength of a sphere whose near side lies `view_z − radius`
// (1/1024 units) in front of the camera: 128 at 8 units or nearer, falling
// to 0 at 24 units. The difference from 24 units is taken in 64 bits, so a
// sphere far behind the camera gives 128 rather than wrapping.
uint32_t extra_metal_strength(float view_z, float radius);

// The slot's new 64-byte LOD record from its 64 leading instance-record
// bytes (three rows and the position, render axes), the entity's sphere,
// the camera and the slot's current LOD record (alpha and glow kept; none:
// alpha 128, glow 0). None for an empty record (a first row of length 0).
std::optional<std::array<uint8_t, 64>> extra_metal_record(std::span<const uint8_t> instance_rows,
                                                          const std::array<float, 4>& sphere,
                                                          const ExtraMetalCamera& camera,
                                                          std::span<const uint8_t> current_lod);

// Last: every ExtraMetal slot once (per LOD buffer and slot), the records
// that changed written and their buffers marked modified.
void update_extra_metal_lod(platform::World& world);

}  // namespace qz::engine
