// The activation header of a level camera: the first 32 bytes of its
// parameter block, the same for every class. It names the volumes the
// record's rules test, its priority, the transition the camera takes when it
// switches to the record, and the activation kind.
#pragma once

#include <cstdint>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::game {

struct ActivationHeader {
    uint32_t word_0 = 0;  // also the turn rate of the view, focus and giant overlays
    int32_t sphere_index = 0;
    int32_t cuboid_index = 0;
    int32_t cylinder_index = 0;
    int32_t area_index = 0;
    uint32_t word_24 = 0;
    uint8_t priority = 0;  // 0: never activates by the generic test
    uint8_t transition = 0;
    uint8_t byte_30 = 0;
    uint8_t activation = 0;  // 0 always, 4 hero in the cuboid, 7 the hero's camera request
    friend bool operator==(const ActivationHeader&, const ActivationHeader&) = default;
};

// Bytes 0, 8, 12, 16, 20, 24 and 28 to 31 of the block; all zero when the
// block is shorter than 32 bytes.
ActivationHeader activation_header_of(formats::Bytes block);

}  // namespace qz::game
