// Which mobys cast a volume shadow this frame, and their volumes: every
// frame, after the game ticks, the mobys that have a slab, a shadow class and
// a light direction pointing down are culled against the view, taken in slot
// order within a cost budget, posed and turned into the frame's triangles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qz-engine/src/shadows/shadow_render.hpp"

namespace qz::engine {

inline constexpr uint64_t kShadowBudget = 8064;

struct ShadowCandidate {
    uint64_t moby = 0;
    uint64_t cost = 0;
    uint16_t size = 0;  // 0 to 4096
    friend bool operator==(const ShadowCandidate&, const ShadowCandidate&) = default;
};

// min(4096, ((draw distance * 1024 - near) as u32) >> 1).
uint16_t shadow_fade_size(uint8_t draw_distance, int32_t near);
// 32, plus 16 * kind + 32 for every primitive.
uint64_t shadow_class_cost(std::span<const ShadowPrimitiveDef> defs);
// How many of the candidates, in order, the budget takes: each one whose
// predecessors cost at most the budget together.
size_t shadow_budget_take(std::span<const ShadowCandidate> candidates, uint64_t budget = kShadowBudget);
// The joints posed for a class: 1 + the highest joint any primitive names
// (as unsigned, without wrapping), capped by the class's joint count, at least 1.
uint64_t shadow_pose_joint_count(std::span<const ShadowPrimitiveDef> defs, uint32_t class_joints);
// depth - radius truncated toward zero into i32, saturating (NaN gives 0).
int32_t shadow_near(float depth, float radius);

// The camera as the caster selection sees it: the frame's unit vectors in
// the renderer's axes, the position in 1/1024 game units, the tangents.
struct ShadowView {
    std::array<float, 3> right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, -1};
    std::array<float, 3> position{};
    float tan_x = 0.63f, tan_y = 0.48825f;
};

// What the system keeps between its runs.
struct ShadowVolumeLocals {
    uint64_t frame = 0;
    uint64_t perf_seconds = 0;
    uint32_t perf_nanos = 0;
    uint32_t perf_frames = 0;
    uint64_t perf_triangles = 0;
};

// "shadows: collect 12.3 µs per frame, 84 triangles per frame (mean of 600)".
std::string shadow_perf_line(uint64_t seconds, uint32_t nanos, uint64_t triangles);
// "shadows: frame 1 moby 0 class 0 size 0x1000 slab [9.880, 10.240] dir 1 28 triangles".
std::string shadow_trace_line(uint64_t frame, uint64_t moby, uint16_t class_id, uint16_t size, const ShadowSlab& slab,
                              uint64_t triangles);

// Last: the frame's volumes into ShadowVolumes.
void update_shadow_volumes(platform::World& world);

}  // namespace qz::engine
