/*
 * Decides from cuboid numbers in a moby's private block whether a liquid is drawn, and computes
 * its reflection coordinates. The tests check that an entry fits in the block before reading it,
 * and skip the number -1. What an empty block means differs: the sea test then allows drawing,
 * while the overlay test, once it depends on cuboids, refuses it.
 */
#include "qz-game/src/water/sea/liquid_tests.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"

namespace qz::game {

namespace {

// Entry k of the private variables as a cuboid number; the caller has
// checked that the block holds it.
int32_t liquid_pvar_cuboid(std::span<const uint8_t> pvars, uint64_t k) {
    return wrapping_cast<int32_t>(formats::load_le32(pvars.subspan(4 * k, 4).data()));
}

bool liquid_pvar_holds(std::span<const uint8_t> pvars, uint64_t k) {
    // Dividing the size avoids the overflow that 4 * k + 4 could have for a huge k. A block of 11
    // bytes holds entries 0 and 1 only.
    return pvars.size() / 4 > k;  // at least 4 k + 4 bytes
}

}  // namespace

bool sea_exclusion_test(uint64_t row, std::span<const uint8_t> pvars, const formats::SharedLevelShapes& shapes,
                        const std::array<float, 3>& point) {
    if (row > 5) return false;
    if (row != 1) return true;
    // A -1 entry is passed over and doesn't end the list; a short block does.
    for (uint64_t k = 0; k < 8 && liquid_pvar_holds(pvars, k); ++k) {
        const int32_t n = liquid_pvar_cuboid(pvars, k);
        if (n != -1 && point_in_level_cuboid(shapes, point, n)) return false;
    }
    return true;
}

bool overlay_inclusion_test(uint8_t volume_mode, std::span<const uint8_t> pvars,
                            const formats::SharedLevelShapes& shapes, const std::array<float, 3>& point) {
    // A NaN height fails this comparison, so in mode 1 it goes on to the cuboids.
    if (volume_mode != 1 || point[2] > 255.0f) return true;
    if (pvars.size() < 4) return false;
    for (uint64_t k = 0; k < 3 && liquid_pvar_holds(pvars, k); ++k) {
        const int32_t n = liquid_pvar_cuboid(pvars, k);
        if (n != -1 && point_in_level_cuboid(shapes, point, n)) return true;
    }
    return false;
}

bool grid_cuboid_test(uint64_t k, std::span<const uint8_t> pvars, const formats::SharedLevelShapes& shapes,
                      const std::array<float, 3>& point, bool force) {
    // Comes before the size check, so a forced test passes even with an empty block.
    if (force) return true;
    if (!liquid_pvar_holds(pvars, k)) return false;
    const int32_t n = liquid_pvar_cuboid(pvars, k);
    if (n == -1) return false;
    return point_in_level_cuboid(shapes, point, n);
}

bool first_cuboid_test(std::span<const uint8_t> pvars, const formats::SharedLevelShapes& shapes,
                       const std::array<float, 3>& point) {
    if (pvars.size() <= 3) return false;
    const int32_t n = liquid_pvar_cuboid(pvars, 0);
    if (n == -1) return false;
    return point_in_level_cuboid(shapes, point, n);
}

const SeaRecord* find_sea_entry(const std::vector<SeaRecord>* records, uint64_t row) {
    if (records == nullptr) return nullptr;
    // With duplicate rows the first wins. The pointer refers into the caller's vector and lasts
    // only as long as that element.
    for (const SeaRecord& r : *records)
        if (r.kind_index == row) return &r;
    return nullptr;
}

std::array<float, 2> liquid_env_uv(const std::array<float, 3>& p, const std::array<float, 3>& n,
                                   const std::array<float, 3>& eye) {
    const float dx = eye[0] - p[0], dy = eye[1] - p[1], dz = eye[2] - p[2];
    const float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    const float s = 0.45f / len;
    const float ix = 0.0f - dx * s, iy = 0.0f - dy * s, iz = 0.0f - dz * s;
    const float dot = iz * n[2] + (n[1] * iy + n[0] * ix);
    float u = 0.0f, v = 0.0f;
    // The bits read as a signed integer are positive for a positive dot, and also for a NaN with a
    // clear sign bit.
    if (std::bit_cast<int32_t>(dot) > 0) {
        u = -ix;
        v = -iy;
    } else {
        // Gives the negated mirror direction. With p at the origin, n = (0, 0, 1) and eye (3, 0,
        // 4), s is 0.09, ix -0.27 and dot -0.36, so u is 0.27 and the result (0.77, 0.5). A unit
        // normal keeps the length at 0.45, so coordinates stay within about 0.05 to 0.95.
        u = (n[0] * dot - ix) * 2.0f + ix;
        v = (n[1] * dot - iy) * 2.0f + iy;
    }
    return {u + 0.5f, v + 0.5f};
}

}  // namespace qz::game
