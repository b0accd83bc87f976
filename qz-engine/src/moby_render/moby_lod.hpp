// The 64-byte per-slot record the moby shaders read beside the instance
// record: alpha, LOD tint, metal strength, glow word and the three metal
// vectors.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::engine {

struct MobyLodRecord {
    uint8_t alpha = 128;
    uint32_t lod_tint = 0;
    uint32_t metal = 0;
    uint32_t glow = 0;
    std::array<float, 9> metal_vectors{};
};

// Words 0 to 3, then three vec3 each followed by a zero word; a shorter
// buffer is filled up to its end.
void encode_moby_lod_record(std::span<uint8_t> out, const MobyLodRecord& r);
// Truncated towards zero, saturated at the ends of i32; NaN gives 0.
int32_t saturate_i32(float v);
// max(count, 1) default records (alpha 128, the rest zero).
std::vector<uint8_t> default_lod_buffer(size_t count);

// One slot as the classification sees it: the view-space centre (x, y and
// the depth z) and radius in 1/1024 game units, and the slot's distances in
// game units.
struct MobyLodInput {
    float x = 0, y = 0, z = 0, r = 0;
    uint32_t draw_distance = 0;
    uint8_t lod_distance = 0;
    uint8_t metal_distance = 0;
    uint8_t alpha = 128;
};
// The two process-wide values: the draw-distance cap (144 units instead of
// 500) and the LOD scale of the detail setting.
struct MobyLodScale {
    bool draw_cap = false;
    float lod_scale = 1.0f;
};
inline constexpr uint32_t kLodBeyondDrawDistance = 2, kLodNear = 0x102, kLodOutsideFrustum = 0x202;
// kLodBeyondDrawDistance, kLodNear or kLodOutsideFrustum, else bit 0 the low
// level, bit 8 the far fade (the last 16 units), bits 16-23 the faded alpha
// and bits 24-31 the metal strength. The metal difference is taken in 64
// bits, so a huge sphere near the camera cannot wrap it.
uint32_t lod_fade_distance(const MobyLodInput& in, float tan_x, float tan_y, const MobyLodScale& scale);

}  // namespace qz::engine
