/*
 * Edits a joint manipulator's block in the carrier's private variables and then rebuilds the
 * owner's list entry from it. Each writer first grows the block far enough, writes its words, and
 * refreshes last, because the entry would otherwise keep the old values.
 */
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"

#include <vector>

#include "core/src/checked.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

// Enough for the words written here: the quaternion at 16 to 31 and the scale at 32 to 43.
constexpr uint64_t kManipOpsHead = 64;

// The carrier's block grown to offset + 64 (new bytes 0).
void manip_ops_grow(ServicesContext& ctx, uint64_t carrier, uint64_t offset) {
    // Growing can move the block's storage, so byte pointers taken before this call must not be
    // used after it.
    std::vector<uint8_t>& b = ctx.table[carrier].pvars;
    if (b.size() < offset + kManipOpsHead) b.resize(offset + kManipOpsHead, 0);
}

}  // namespace

void joint_manip_refresh(ServicesContext& ctx, uint64_t owner, uint64_t carrier, uint64_t offset) {
    (void)ctx.table[carrier];
    joint_manip_find(ctx, owner, carrier, offset);
}

void moby_set_joint_axis_rotation(ServicesContext& ctx, uint64_t owner, uint64_t carrier, uint64_t offset, float angle,
                                  uint32_t axis) {
    (void)ctx.table[owner];
    manip_ops_grow(ctx, carrier, offset);
    // Half-angle form. At 90 degrees c is 0, h is 1.414, w is 0.707 and the component is -0.707.
    // For a negative cosine the other half is taken from the root, which may negate the whole
    // quaternion but keeps the rotation. As h is at least 1.414, neither division meets zero.
    const float c = 2.0f * host::cos_f32(angle);
    const float s = host::sin_f32(angle);
    const float h = host::sqrt_f32((c < 0.0f ? -c : c) + 2.0f);
    float w = 0.0f, component = 0.0f;
    if (c >= 0.0f) {
        w = h * 0.5f;
        component = -s / h;
    } else {
        w = -s / h;
        component = h * 0.5f;
    }
    std::array<float, 4> q = {0.0f, 0.0f, 0.0f, w};
    qz::at(q, axis) = component;
    for (uint64_t i = 0; i < 4; ++i)
        pvar_write_f32(ctx.table, carrier, offset + 16 + 4 * i, Ps2Float::from_host(qz::at(q, i)));
    joint_manip_refresh(ctx, owner, carrier, offset);
}

void joint_manip_store(ServicesContext& ctx, uint64_t owner, uint64_t carrier, uint64_t offset,
                       const std::array<uint32_t, 4>& quaternion) {
    (void)ctx.table[owner];
    manip_ops_grow(ctx, carrier, offset);
    for (uint64_t i = 0; i < 4; ++i) pvar_write_u32(ctx.table, carrier, offset + 16 + 4 * i, qz::at(quaternion, i));
    joint_manip_refresh(ctx, owner, carrier, offset);
}

void joint_manip_set_scale(ServicesContext& ctx, bool on, float scale, uint64_t owner, uint8_t joint_id,
                           uint64_t carrier, uint64_t offset) {
    (void)ctx.table[owner];
    const std::vector<uint8_t>& block = ctx.table[carrier].pvars;
    // The byte at offset + 1 marks an installed manipulator; a block too short to hold it counts
    // as not installed.
    const bool installed = block.size() >= offset + 2 && block[offset + 1] != 0;
    if (!on) {
        if (installed) joint_manip_remove(ctx, owner, carrier, offset);
        return;
    }
    if (!installed) joint_manip_install(ctx, owner, joint_id, carrier, offset);
    manip_ops_grow(ctx, carrier, offset);
    for (uint64_t i = 0; i < 3; ++i) pvar_write_f32(ctx.table, carrier, offset + 32 + 4 * i, Ps2Float::from_host(scale));
    joint_manip_refresh(ctx, owner, carrier, offset);
}

}  // namespace qz::game
