/*
 * Builds a small animation frame for an attachment by picking the listed joints out of a model's
 * frame and renumbering them. Record 0 is a fixed identity rotation, so the joint at list position
 * i becomes record i + 1. Rotations come first in the payload, then scale records, then
 * translation records, and the header is filled last because it stores their final sizes and
 * offsets.
 */
#include "qz-game/src/hero/items/joint_block.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kJointBlockIdentityScale = 0x100010001000ull;
constexpr uint64_t kJointBlockRotationBit = 1ull << 63;

uint64_t joint_block_value(const std::array<uint8_t, 8>& r) {
    uint64_t v = 0;
    // Reads bytes 0..5 as a little-endian number; bytes 6 and 7 hold the joint and flag and stay
    // out, so values compare across joints.
    for (int b = 5; b >= 0; --b) v = v << 8 | r[static_cast<size_t>(b)];
    return v;
}

std::array<uint8_t, 8> joint_block_entry(uint64_t e) {
    std::array<uint8_t, 8> r{};
    for (size_t b = 0; b < 8; ++b) r[b] = static_cast<uint8_t>(e >> (8 * b) & 0xFF);
    return r;
}

void joint_block_put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The class's rest translation of joint j as three i16 packed like a record's
// 48-bit value; a joint the class does not have reads as zero.
uint64_t joint_block_rest(const ItemClassRecord& cls, size_t j) {
    if (j >= cls.pose.joint_records.size()) return 0;
    const std::array<Ps2Float, 3>& t = qz::at(cls.pose.joint_records, j);
    uint64_t v = 0;
    for (int c = 2; c >= 0; --c) {
        // Clamped before the cast, so 40000 packs as 32767 instead of wrapping negative. Going
        // from c = 2 down leaves component 0 in the low 16 bits.
        const int32_t n = std::clamp(formats::ps2_float_to_int(t[static_cast<size_t>(c)]), -32768, 32767);
        v = v << 16 | wrapping_cast<uint16_t>(n);
    }
    return v;
}

}  // namespace

formats::MobyFrame joint_block_build(const formats::MobyFrame& model, const ItemClassRecord& cls,
                                     std::span<const uint8_t> joint_ids) {
    formats::MobyFrame f;
    std::vector<uint8_t>& buf = f.payload;
    for (const int16_t lane : {int16_t{0}, int16_t{0}, int16_t{0}, int16_t{32767}})
        joint_block_put16(buf, static_cast<uint16_t>(lane));
    for (const uint8_t id : joint_ids)
        for (size_t b = 0; b < 8; ++b) {
            // Rotations take 8 bytes per joint, so joint 3 starts at byte 24. Bytes past the end
            // of the model's payload read as zero.
            const size_t at = size_t{id} * 8 + b;
            buf.push_back(at < model.payload.size() ? model.payload[at] : uint8_t{0});
        }
    const size_t records = joint_ids.size() + 1;
    f.quaternions.resize(records);
    for (size_t i = 0; i < records; ++i)
        for (size_t c = 0; c < 4; ++c)
            f.quaternions[i][c] = wrapping_cast<int16_t>(buf[8 * i + 2 * c] | buf[8 * i + 2 * c + 1] << 8);

    for (size_t i = 0; i < joint_ids.size(); ++i)
        for (const std::array<uint8_t, 8>& r : model.scale_records) {
            if (r[6] != joint_ids[i] || (r[7] & 0x80) == 0) continue;
            const uint64_t value = joint_block_value(r);
            // A scale of 0x1000 on all three axes is left out, as it changes nothing.
            if (value == kJointBlockIdentityScale) continue;
            const uint64_t index = narrow<uint16_t>(i + 1);
            // The new index replaces the model's joint id in bytes 6 and 7, and bit 63 sets again
            // the 0x80 flag tested above.
            f.scale_records.push_back(joint_block_entry(index << 48 | value | kJointBlockRotationBit));
        }
    for (size_t j = 1; j <= joint_ids.size(); ++j)
        for (const std::array<uint8_t, 8>& r : model.translation_records) {
            if (r[6] != joint_ids[j - 1]) continue;
            const uint64_t value = joint_block_value(r);
            // The rest pose is looked up by the new index j, not by the model's joint id; a
            // translation equal to it needs no record.
            if (value == joint_block_rest(cls, j)) continue;
            const uint64_t index = narrow<uint16_t>(j);
            f.translation_records.push_back(joint_block_entry(index << 48 | value));
        }

    for (const auto& r : f.scale_records) buf.insert(buf.end(), r.begin(), r.end());
    for (const auto& r : f.translation_records) buf.insert(buf.end(), r.begin(), r.end());
    while (buf.size() % 16 != 0) buf.push_back(0);

    const size_t a = f.scale_records.size();
    // Offsets are in bytes, the total size in 16-byte units. Two joints with one scale record and
    // no translation give size 2, scale offset 24, count 1, translation offset 32, count 0.
    const std::array<uint16_t, 8> counts{0,
                                         0,
                                         0,
                                         narrow<uint16_t>(buf.size() / 16),
                                         narrow<uint16_t>(records * 8),
                                         narrow<uint16_t>(a),
                                         narrow<uint16_t>((a + records) * 8),
                                         narrow<uint16_t>(f.translation_records.size())};
    for (size_t k = 0; k < counts.size(); ++k) {
        f.header[2 * k] = static_cast<uint8_t>(counts[k] & 0xFF);
        f.header[2 * k + 1] = static_cast<uint8_t>(counts[k] >> 8);
    }
    return f;
}

}  // namespace qz::game
