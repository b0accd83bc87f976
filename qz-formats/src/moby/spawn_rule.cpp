/*
 * Decides whether an instance spawns and with which two values. Without rule flags the answer is
 * immediate; otherwise a group slot is claimed if asked for, then the per-id flags, the key table
 * and the id records are consulted as the flags direct. Claimed slots stay in the progress record
 * and affect later calls.
 */
#include "qz-formats/src/moby/spawn_rule.hpp"

namespace qz::formats {
namespace {

// (x + 1) / 2 rounded toward zero, in 64 bits so no input overflows.
uint16_t halved(int32_t x) { return static_cast<uint16_t>((int64_t{x} + 1) / 2); }

bool id_bit(const SpawnProgress& p, int32_t d) {
    // The range check keeps the index inside the 256-byte array; id 10 is byte 1, bit 2.
    if (d < 0 || d > 2047) return false;
    return (p.id_bits[d / 8] >> (d % 8)) & 1;
}

}  // namespace

SpawnEntry spawn_rule(const MobyInstanceRecord& instance, SpawnProgress& progress) {
    const uint32_t f = instance.rule_flags();
    const int32_t d = instance.instance_id();
    const int32_t b = instance.first_value();
    const int32_t c = instance.second_value();
    const uint32_t k = instance.slot_key();
    const uint16_t b16 = static_cast<uint16_t>(b);

    if (f == 0) return {b16, b16, kNoRuleFlags, 1};

    uint8_t slot = kNoGroupSlot;
    if ((f & 0x10) && d >= 0) {
        // Adding 1 keeps id 0 apart from a free slot. Slots fill from 63 down, and the claim
        // stands even if the moby is then not spawned; when no slot fits, kNoGroupSlot remains.
        const uint16_t mark = static_cast<uint16_t>(int64_t{d} + 1);
        for (int s = 63; s >= 0; --s) {
            if (progress.group_slots[s] == 0 || progress.group_slots[s] == mark) {
                progress.group_slots[s] = mark;
                slot = static_cast<uint8_t>(s);
                break;
            }
        }
    }
    auto result = [&](uint16_t g, uint16_t v, uint8_t spawn) { return SpawnEntry{g, v, slot, spawn}; };

    if (d >= 0) {
        const auto flag = progress.id_flags.find(d);
        if (flag != progress.id_flags.end() && flag->second != 0) return result(b16, b16, 0);
    }
    if (f & 0x3) {
        if (k < 16 && progress.key_table[k] == 0xFF) {
            if (!(f & 0x2)) return result(b16, b16, 0);
            // With a second value of 7, an id in the set starts at 4 but keeps 7.
            const uint16_t g = progress.id_set.contains(d) ? halved(c) : static_cast<uint16_t>(c);
            return result(g, static_cast<uint16_t>(c), 1);
        }
        // Flag 0x2 alone does not spawn here; a negative id with 0x1 spawns with its value
        // unhalved.
        if (d < 0 || !(f & 0x1)) return result(b16, b16, static_cast<uint8_t>(f & 1));
        if (id_bit(progress, d)) return result(halved(b), b16, 1);
        return result(b16, b16, 1);
    }
    if (f & 0x8) return result(b16, b16, progress.id_set.contains(d) ? 0 : 1);
    if ((f & 0x4) && d >= 0 && d <= 2047) return result(b16, b16, id_bit(progress, d) ? 0 : 1);
    return result(b16, b16, 1);
}

std::vector<SpawnEntry> spawn_rule_entries(std::span<const MobyInstanceRecord> instances, SpawnProgress& progress) {
    std::vector<SpawnEntry> out;
    out.reserve(instances.size());
    for (const auto& m : instances) out.push_back(spawn_rule(m, progress));
    return out;
}

}  // namespace qz::formats
