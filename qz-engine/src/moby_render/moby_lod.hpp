// The 64-byte per-slot records the moby shaders read beside the instance
// record, the LOD test of a slot and its helpers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::engine {

// The 64-byte per-slot record the moby shaders read beside the instance
// record, as the moby renderer's systems fill it (the LOD pass, the extra
// metal records, the dynamic slots): alpha, LOD tint, metal strength (what
// the metal pass reads), glow word and the three metal vectors.
struct MobyLodRecord {
    uint8_t alpha = 128;
    uint32_t lod_tint = 0;
    uint32_t metal = 0;
    uint32_t glow = 0;
    std::array<float, 9> metal_vectors{};
};

// Words 0 to 3 (the metal strength's low byte), then three vec3 each
// followed by a zero word; a shorter destination is filled up to its end.
void encode_moby_lod_record(std::span<uint8_t> out, const MobyLodRecord& r);

// The same 64 bytes as the level writer of the LOD switches lays them out:
// the fade, the low-LOD flag, the near fade (its low byte, in the word where
// the record above has the metal strength), the tint word and the metal
// basis rows.
struct MobyLodLevel {
    uint32_t fade = 128;
    uint32_t low_lod = 0;
    uint32_t near_fade = 0;
    uint32_t tint = 0;
    std::array<float, 9> basis{};
};
// A destination shorter than 64 bytes stops with the bounds message.
void moby_lod_level(std::span<uint8_t> out, const MobyLodLevel& level);
// Rows i0, i1 and i2 (each below 4) of a render-space matrix taken back to
// game axes (render (x, y, z) is game (x, −z, y)) and divided by h.
std::array<float, 9> render_rows_to_game(const std::array<size_t, 3>& rows,
                                         const std::array<std::array<float, 4>, 4>& matrix, float h);
// A moby's bounding sphere in 1/1024 game units: the local centre p turned
// by the rotation rows and scaled, 1024 t + s (p.x r0 + p.y r1 + p.z r2), and
// the radius s ρ. `rows` are r0, r1, r2; `sphere` is p and ρ.
std::array<float, 4> moby_bounds_to_world(const std::array<float, 3>& t, const std::array<float, 9>& rows, float s,
                                          const std::array<float, 4>& sphere);
// Truncated towards zero, saturated at the ends of i32; NaN gives 0.
int32_t saturate_i32(float v);
// max(count, 1) default records (alpha 128, the rest zero).
std::vector<uint8_t> moby_lod_record_defaults(size_t count);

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
// and bits 24-31 the near fade of the input's fade byte (`metal_distance`:
// the LOD pass passes the slot's metal distance there and takes the near
// fade as its metal strength). The difference is taken in 64 bits, so a huge
// sphere near the camera cannot wrap it.
uint32_t lod_fade_distance(const MobyLodInput& in, float tan_x, float tan_y, const MobyLodScale& scale);

}  // namespace qz::engine
