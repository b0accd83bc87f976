// The two optional blocks of a moby class: the collision blob (reached
// through the class header's collision offset) and the shadow block that
// lies directly in front of the skeleton.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"

namespace qz::formats {

struct MobyCollision {
    uint16_t word0 = 0, word1 = 0;
    std::vector<std::array<uint8_t, 32>> primitives;  // the last one has a negative first i32
    std::vector<std::array<uint8_t, 8>> vertices;
    std::vector<std::array<uint8_t, 4>> faces;        // three vertex indexes and a kept byte
};

struct LevelMobyCollision {
    int32_t class_id = 0;
    MobyCollision collision;
};

// Type 0: 32 bytes, words at 4, 8, 16, 20, 24, 28. Type 1: 48 bytes, halves
// at 4 and 6, words at 8 to 44.
struct MobyShadowRecord {
    uint8_t type = 0;
    uint8_t last = 0;
    uint16_t size = 0;
    std::array<uint16_t, 2> halves{};
    std::vector<uint32_t> words;
    friend bool operator==(const MobyShadowRecord&, const MobyShadowRecord&) = default;
};

struct LevelMobyShadow {
    int32_t class_id = 0;
    uint8_t joint_count = 0;
    std::vector<MobyShadowRecord> records;
};

// Nothing when the class has no collision blob (offset 0).
FResult<std::optional<MobyCollision>> read_moby_collision(Bytes data);
FResult<std::vector<LevelMobyCollision>> load_moby_collisions(const CoreHeader& header, Bytes core);

// Nothing when the class has no shadow block (header byte 15 is 0).
FResult<std::optional<std::vector<MobyShadowRecord>>> read_moby_shadow(Bytes data);
FResult<std::vector<LevelMobyShadow>> load_moby_shadows(const CoreHeader& header, Bytes core);

// The record's index values (type 0: its word at 4; type 1: its halves).
std::vector<uint32_t> shadow_record_indexes(const MobyShadowRecord& record);

}  // namespace qz::formats
