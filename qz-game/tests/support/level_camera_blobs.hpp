// Level camera records for the camera tests: a raw record of a class with a
// parameter block whose activation header and class fields are set by name.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "qz-game/src/cameras/level/level_cameras.hpp"

namespace qz::game::test {

struct CameraBlob {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(96, 0);

    CameraBlob& word(size_t at, uint32_t v) {
        if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
        for (size_t i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
        return *this;
    }
    CameraBlob& index(size_t at, int32_t v) { return word(at, static_cast<uint32_t>(v)); }
    CameraBlob& real(size_t at, float v) { return word(at, std::bit_cast<uint32_t>(v)); }
    CameraBlob& half(size_t at, int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        return byte(at, uint8_t(u & 0xFF)).byte(at + 1, uint8_t(u >> 8));
    }
    CameraBlob& byte(size_t at, uint8_t v) {
        if (bytes.size() <= at) bytes.resize(at + 1, 0);
        bytes[at] = v;
        return *this;
    }
    // The header's volumes: sphere, cuboid, cylinder, area (-1 none).
    CameraBlob& volumes(int32_t sphere, int32_t cuboid, int32_t cylinder, int32_t area) {
        return index(8, sphere).index(12, cuboid).index(16, cylinder).index(20, area);
    }
    CameraBlob& priority(uint8_t p) { return byte(28, p); }
    CameraBlob& transition(uint8_t t) { return byte(29, t); }
    CameraBlob& activation(uint8_t a) { return byte(31, a); }
    CameraBlob& size(size_t n) {
        bytes.resize(n, 0);
        return *this;
    }
};

// A blob with no volumes (every index -1) and the given priority and activation.
inline CameraBlob camera_blob(uint8_t priority, uint8_t activation) {
    CameraBlob b;
    b.volumes(-1, -1, -1, -1).priority(priority).activation(activation);
    return b;
}

inline RawLevelCamera raw_camera(uint32_t class_id, const CameraBlob& blob, std::array<float, 3> at = {}) {
    RawLevelCamera raw;
    raw.words = {class_id, std::bit_cast<uint32_t>(at[0]), std::bit_cast<uint32_t>(at[1]),
                 std::bit_cast<uint32_t>(at[2]), 0, 0, 0, 0};
    raw.pvar = blob.bytes;
    return raw;
}

}  // namespace qz::game::test
