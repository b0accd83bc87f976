#include "qz-engine/src/gameplay/moby_pose.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"

namespace qz::engine::gameplay {

bool store_joint_pose_if_changed(MobyAnim& anim, uint64_t index, const formats::MobyAnimState& state) {
    if (index >= anim.entries.size())
        fatal_line(fmt::format("{}:{}: animation entry {} is past the {} entries", __FILE__, __LINE__, index,
                               anim.entries.size()));
    if (anim.entries[index] == state) return false;
    anim.entries[index] = state;
    return true;
}

void store_refreshed_poses(const Play& play, MobyAnim& anim) {
    const game::MobyArray& table = play.game.tick.mobys;
    for (const RefreshedMoby& e : play.refresh.dynamic)
        if (e.animated != 0 && e.anim_index < anim.entries.size() && e.slot < table.size())
            store_joint_pose_if_changed(anim, e.anim_index, table[e.slot].anim);
}

std::vector<uint8_t> pose_palette_bytes(const formats::MobyBindPose& pose, const formats::MobyAnimState& state,
                                        uint32_t size) {
    const std::vector<formats::Ps2Mat4> posed = formats::evaluate_pose_default(pose, state, nullptr);
    const size_t n = std::min<size_t>(posed.size(), size);
    std::vector<uint8_t> out(n * 64);
    for (size_t j = 0; j < n; ++j)
        for (size_t r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                const float v = posed[j][r][k].to_host();
                std::memcpy(out.data() + 64 * j + 16 * r + 4 * size_t(k), &v, 4);
            }
    return out;
}

uint64_t pose_level_mobys(platform::World& w, LevelPoseCache& cache) {
    const Play* play = w.resource<Play>();
    if (!play) return 0;
    if (cache.tick && *cache.tick == play->tick()) return 0;
    cache.tick = play->tick();
    const MobyOcclusion* store = w.resource<MobyOcclusion>();
    const MobyAnim* anim = w.resource<MobyAnim>();
    const LevelData* level = w.resource<LevelData>();
    platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>();
    if (!store || !anim || !level || !buffers) return 0;
    const platform::StorageBuffer* palette = buffers->get(store->palette_buffer);
    if (!palette) return 0;
    if (cache.palette != store->palette_buffer) {
        cache.palette = store->palette_buffer;
        cache.posed.clear();
    }
    platform::StorageBuffer* written = nullptr;  // taken (and marked changed) at the first changed byte
    uint64_t posed = 0;
    for (const RefreshedMoby& e : play->refresh.dynamic) {
        if (e.animated == 0 || e.anim_index >= anim->entries.size()) continue;
        const uint64_t slot = e.instance;
        if (slot >= store->slots.size() || !store->slots[slot].occupied) continue;
        if (slot < store->hidden.size() && store->hidden[slot] != 0) continue;
        const formats::MobyAnimState& state = anim->entries[e.anim_index];
        if (cache.posed.size() <= e.anim_index) cache.posed.resize(e.anim_index + 1);
        if (cache.posed[e.anim_index] == state) continue;
        const uint64_t ci = store->slots[slot].class_index;
        const auto meshes = store->class_meshes.find(ci);
        if (ci >= level->class_data.size() || !level->class_data[ci] || ci >= level->mobys.classes.size() ||
            meshes == store->class_meshes.end())
            continue;
        cache.posed[e.anim_index] = state;
        ++posed;
        const uint32_t base = formats::load_le32(store->instance_bytes.data() + slot * kMobyInstanceBytes + 192);
        const std::vector<uint8_t> bytes = pose_palette_bytes(
            *level->class_data[ci], state, moby_joint_palette_size(meshes->second, level->mobys.classes[ci]));
        const std::vector<uint8_t>& now = written ? written->bytes : palette->bytes;
        const size_t at = size_t{base} * 64;
        if (at + bytes.size() > now.size())
            fatal_line(fmt::format("{}:{}: slot {}'s palette range {}..{} is past the palette's {} bytes", __FILE__,
                                   __LINE__, slot, at, at + bytes.size(), now.size()));
        if (std::equal(bytes.begin(), bytes.end(), now.begin() + static_cast<std::ptrdiff_t>(at))) continue;
        if (!written) written = buffers->get_mut(store->palette_buffer);
        std::memcpy(written->bytes.data() + at, bytes.data(), bytes.size());
    }
    return posed;
}

platform::System pose_level_mobys_system() {
    return platform::make_system(kPoseLevelMobys, [cache = LevelPoseCache{}](platform::World& w) mutable {
        pose_level_mobys(w, cache);
    });
}

}  // namespace qz::engine::gameplay
