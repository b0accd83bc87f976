/*
 * Keeps the shrub state buffer's CPU bytes and refreshes their sway part from the fixed-step count
 * and the camera. The system finds both inputs, the update recomputes the offsets unless neither
 * input changed, and the upload follows only after a recomputation. Point lights are packed
 * separately into a block of the size reserved at the buffer's end.
 */
#include "qz-engine/src/world/shrub_sway.hpp"

#include <cstring>

#include "platform/src/camera.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {


}  // namespace

// Two slots give offsets at bytes 0 to 15, light words at 16 and 24, and point lights from 32 to
// 287. Each light word is followed by four zero bytes.
std::vector<uint8_t> shrub_state_bytes(uint64_t slots) {
    std::vector<uint8_t> out(slots * 16 + kPointLightBlockSize, 0);
    for (uint64_t s = 0; s < slots; ++s) formats::store_le32(&out[slots * 8 + s * 8], 0x0000FFFFu);
    return out;
}

// Needs bytes sized by shrub_state_bytes for the same slots.
bool shrub_sway_update(ShrubSway& sway, uint32_t tick, const std::array<float, 3>& camera) {
    if (sway.cache_valid == 1 && sway.cache_tick == tick && sway.cache_camera[0] == camera[0] &&
        sway.cache_camera[1] == camera[1] && sway.cache_camera[2] == camera[2])
        return false;
    sway.cache_valid = 1;
    sway.cache_tick = tick;
    sway.cache_camera = camera;
    const size_t offsets = static_cast<size_t>(sway.slots) * 8;
    // Cleared first, so an entry that gets no offset this time does not keep its previous one.
    std::memset(sway.bytes.data(), 0, std::min(offsets, sway.bytes.size()));
    for (const ShrubSwayEntry& e : sway.entries) {
        if (uint64_t{e.slot} >= sway.slots) continue;
        const std::array<float, 3> d = {e.position[0] - camera[0], e.position[1] - camera[1],
                                        e.position[2] - camera[2]};
        const auto offset = formats::shrub_sway(static_cast<int16_t>(e.kind), e.slot * 64u, tick, d);
        if (!offset) continue;
        store_le_f32(&sway.bytes[size_t{e.slot} * 8], offset->first);
        store_le_f32(&sway.bytes[size_t{e.slot} * 8 + 4], offset->second);
    }
    return true;
}

void shrub_sway_system(World& world) {
    ShrubSway* sway = world.resource_bypass_change<ShrubSway>();
    if (!sway || !sway->enabled || sway->entries.empty()) return;
    std::optional<Vec3> camera;
    world.each<const Camera, const Camera3d, const Transform>(
        [&](Entity, const Camera&, const Camera3d&, const Transform& t) {
            if (!camera) camera = t.translation;
        });
    if (!camera) return;
    uint32_t tick = 0;
    if (const FixedTime* ft = world.resource<FixedTime>()) {
        // At least 1, to avoid a division by zero. An elapsed time of 100 ms with 16 ms steps
        // gives tick 6.
        const int64_t step = std::max<int64_t>(ft->step.count(), 1);
        tick = static_cast<uint32_t>(static_cast<uint64_t>(ft->elapsed.count() / step));
    }
    // The camera goes from render axes back to console axes: (1, 3, −2) becomes (1, 2, 3), the
    // inverse of the order pack_point_lights writes.
    if (!shrub_sway_update(*sway, tick, {camera->x, -camera->z, camera->y})) return;
    world.resource_mut<ShrubSway>();  // marks it changed
    if (StorageBuffers* buffers = world.resource_bypass_change<StorageBuffers>())
        write_storage_buffer_if_changed(*buffers, sway->buffer, sway->bytes);
}

std::array<uint8_t, kPointLightBlockSize> pack_point_lights(std::span<const PointLightRecord, 8> lights) {
    std::array<uint8_t, kPointLightBlockSize> out{};
    for (size_t k = 0; k < 8; ++k) {
        const PointLightRecord& r = lights[k];
        // An inactive light leaves its 32 bytes zero and the others are not moved up, so light k
        // stays at byte 32 × k.
        if ((r.active & 0xff) == 0) continue;
        const float values[8] = {r.position[0], r.position[2], -r.position[1], r.radius,
                                 r.colour[0],   r.colour[1],   r.colour[2],    r.colour[3]};
        for (size_t v = 0; v < 8; ++v) store_le_f32(&out[32 * k + 4 * v], values[v]);
    }
    return out;
}

}  // namespace qz::engine
