// The damage table: hits on mobys are written as records into a ring of 64
// in the game state, and each moby's damage-slot byte names the entry of its
// latest hit. The victim's class code reads that entry during its update.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr size_t kDamageRingSize = 64;

struct DamageRecord {
    uint64_t source_kind = 0;  // 1 attacks of class code; otherwise from the hit template
    uint64_t source = 0;       // the attacking moby or another source value
    formats::Ps2Vec hit_point{};
    formats::Ps2Vec direction{};
    uint64_t target = 0;  // the hit moby's slot
    int32_t hit_kind = 0;
    formats::Ps2Float strength{};
    uint32_t direction_present = 0;
    int32_t extra_index = 0;
    int16_t hit_value = 0;
    uint8_t marker = 0;
    uint8_t byte_a = 0;
    uint8_t byte_b = 0;
    friend bool operator==(const DamageRecord&, const DamageRecord&) = default;
};

struct DamageTable {
    std::vector<DamageRecord> records = std::vector<DamageRecord>(kDamageRingSize);
    uint8_t head = 0;  // the ring position written next
    friend bool operator==(const DamageTable&, const DamageTable&) = default;
};

struct HitTemplate {
    uint64_t source_kind = 0;
    uint64_t source = 0;
    formats::Ps2Vec direction{};
    int32_t hit_kind = 0;
    formats::Ps2Float strength{};
    uint32_t direction_present = 0;
    int16_t hit_value = 0;
    uint8_t byte_a = 0;
    uint8_t byte_b = 0;
    friend bool operator==(const HitTemplate&, const HitTemplate&) = default;
};

// The moby's current entry: its damage slot names an entry of the ring whose
// target is the moby; none otherwise. A slot past the table stops the program.
std::optional<uint8_t> damage_current_entry(const MobyArray& table, const DamageTable& damage, uint64_t slot);

// Writes one hit on `target` by the replacement rule: nothing when the
// target has a current entry whose strength is larger, compared as numbers
// (two strengths that are both zero or subnormal never block each other);
// otherwise the ring's head entry takes the template (hit point zero, extra
// index 0), the target's damage slot names it and the head moves on.
void damage_submit(MobyArray& table, DamageTable& damage, uint64_t target, const HitTemplate& hit);
// A hit the engine side reports, on the context's ring.
void engine_hit_submit(ServicesContext& ctx, uint64_t target, const HitTemplate& hit);

// The submissions of the collision services: only a moby whose flags carry
// 0x4000 is hit, and a weaker hit is the one whose strength word, read as a
// signed 32-bit integer, is below the stored one. A ray hit records the hit
// position (w 0) and the query's extra index (-1 without one); a sphere hit
// records (0, 0, 0, 1.0) and extra index 0.
void ray_hit_submit(MobyArray& table, DamageTable& damage, uint64_t target, const HitTemplate& hit,
                    const formats::Ps2Vec& position, int32_t extra_index);
void sphere_hit_submit(MobyArray& table, DamageTable& damage, uint64_t target, const HitTemplate& hit);

// A direct hit of class code on `target`: writes a source-kind-1 record at the
// ring's head unless the target's current entry is stronger; the target's
// damage slot then names the record.
void attack_submit(ServicesContext& ctx, uint64_t target, uint64_t source, formats::Ps2Float strength,
                   int32_t hit_kind, formats::Ps2Vec point, formats::Ps2Vec direction);

}  // namespace qz::game
