/*
 * Keeps the metal strength and vectors in the LOD records of extra-metal entities in step with the
 * camera. An update takes the first camera found, turns each entity's instance matrix back to game
 * axes, and derives a 64-byte record from its bounding sphere and depth in view. All records are
 * worked out before the first is written, and the storage buffers are marked changed only when
 * some record's bytes differ.
 */
#include "qz-engine/src/moby_render/extra_metal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/src/camera.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_lod_inputs.hpp"
#include "qz-formats/src/containers/bytes.hpp"

namespace qz::engine {

namespace {

// Bytes per slot in the instance and LOD buffers: slot 3 starts at 624 in the one and at 192 in
// the other. Only the first 64 bytes of an instance, its matrix, are read here.
constexpr size_t kInstanceBytes = 208, kLodBytes = 64;

float metal_f32(std::span<const uint8_t> b, size_t at) {
    return std::bit_cast<float>(formats::load_le32(b.data() + at));
}

float metal_dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::optional<ExtraMetalCamera> extra_metal_camera(platform::World& world) {
    std::optional<ExtraMetalCamera> out;
    world.each<const WorldCamera, const platform::Transform>(
        [&](platform::Entity, const WorldCamera&, const platform::Transform& t) {
            if (out) return;
            const GameAxesCamera g = game_axes_camera(t);
            out = ExtraMetalCamera{g.position, g.right, g.up, g.forward};
        });
    return out;
}

}  // namespace

// Fades with the depth of the sphere's near side: 128 up to 8192, then falling to 0 by 0x6000
// (24576). A view_z of 20000 with radius 1000 gives m = 19000, a = 5576 and a strength of 43. The
// 64-bit subtraction cannot overflow for a large negative m.
uint32_t extra_metal_strength(float view_z, float radius) {
    const int64_t m = saturate_i32(view_z - radius);
    const int64_t a = 0x6000 - m;
    return a <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(a >> 7, 128));
}

std::optional<std::array<uint8_t, 64>> extra_metal_record(std::span<const uint8_t> b,
                                                          const std::array<float, 4>& sphere,
                                                          const ExtraMetalCamera& camera,
                                                          std::span<const uint8_t> current_lod) {
    if (b.size() < 64) return std::nullopt;
    std::array<std::array<float, 4>, 4> matrix{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < 4; ++k) matrix[r][k] = metal_f32(b, 16 * r + 4 * k);
    // The position back to game axes: render (x, y, z) is game (x, −z, y).
    const std::array<float, 3> position = {matrix[3][0], -matrix[3][2], matrix[3][1]};
    // The first row's squared length, summed in the record's own order.
    const float rx = matrix[0][0], ry = matrix[0][1], rz = matrix[0][2];
    const float s2 = rx * rx + ry * ry + rz * rz;
    // The scale is taken from the first row alone. A zero row has none to give, so no record is
    // made and the caller leaves the slot's bytes as they are.
    if (s2 == 0.0f) return std::nullopt;
    const float s = std::sqrt(s2);
    const std::array<float, 9> rotation = render_rows_to_game({0, 1, 2}, matrix, s);
    const float scale = s * 1024.0f;

    const std::array<float, 4> world = moby_bounds_to_world(position, rotation, scale, sphere);
    const std::array<float, 3> centre{world[0], world[1], world[2]};
    std::array<float, 3> view{};
    for (size_t k = 0; k < 3; ++k) view[k] = centre[k] - camera.position[k];
    const float radius = world[3];
    MobyLodRecord rec;
    rec.metal = extra_metal_strength(metal_dot(view, camera.forward), radius);
    rec.metal_vectors = lod_blend_params(centre, radius, camera.position, camera.right, camera.up, rotation);
    // Alpha and glow are not worked out here. They are carried over from the record in place,
    // which would otherwise lose them when all 64 bytes are replaced.
    if (current_lod.size() >= 16) {
        rec.alpha = current_lod[0];
        rec.glow = formats::load_le32(current_lod.data() + 12);
    }
    rec.lod_tint = 0;
    std::array<uint8_t, 64> out{};
    encode_moby_lod_record(out, rec);
    return out;
}

void update_extra_metal_lod(platform::World& world) {
    const std::optional<ExtraMetalCamera> camera = extra_metal_camera(world);
    if (!camera) return;
    // Fetched without a change mark, since most of the work is reading; the resource_mut call at
    // the end sets the mark when a record was written.
    platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>();
    if (!buffers) return;
    struct Entry {
        platform::Handle<platform::StorageBuffer> lod;
        uint32_t slot;
        std::array<uint8_t, 64> record;
    };
    std::vector<Entry> entries;
    std::set<std::pair<uint64_t, uint32_t>> seen;
    world.each<const ExtraMetal>([&](platform::Entity, const ExtraMetal& m) {
        // Entities that share a LOD slot get one record, from the first of them visited.
        if (!seen.insert({m.lod_buffer.id, m.slot}).second) return;
        const platform::StorageBuffer* instances = buffers->get(m.instance_buffer);
        const size_t at = size_t{m.slot} * kInstanceBytes;
        if (!instances || instances->bytes.size() < at + 64) return;
        std::span<const uint8_t> current;
        if (const platform::StorageBuffer* lod = buffers->get(m.lod_buffer);
            lod && lod->bytes.size() >= size_t{m.slot} * kLodBytes + 16)
            current = std::span<const uint8_t>(lod->bytes).subspan(size_t{m.slot} * kLodBytes, 16);
        const auto record =
            extra_metal_record(std::span<const uint8_t>(instances->bytes).subspan(at, 64), m.sphere, *camera, current);
        if (record) entries.push_back({m.lod_buffer, m.slot, *record});
    });
    bool changed = false;
    for (const Entry& e : entries) {
        const platform::StorageBuffer* lod = buffers->get(e.lod);
        const size_t at = size_t{e.slot} * kLodBytes;
        // Writing needs the full 64 bytes of the slot, where reading alpha and glow needed only
        // its first 16.
        if (!lod || lod->bytes.size() < at + kLodBytes) continue;
        if (std::memcmp(lod->bytes.data() + at, e.record.data(), kLodBytes) == 0) continue;
        std::memcpy(buffers->get_mut(e.lod)->bytes.data() + at, e.record.data(), kLodBytes);
        changed = true;
    }
    if (changed) world.resource_mut<platform::StorageBuffers>();
}

}  // namespace qz::engine
