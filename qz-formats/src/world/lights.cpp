/*
 * Reads the level's light records and a vertex-normal table, and takes a stored light word to a
 * blended light. A word is split into two record indices and an amount; light_record then finds
 * the record for each index and blend_weight gives the weight. The functions keep no state between
 * calls, and the arithmetic runs on Ps2Float values, not host floats.
 */
#include "qz-formats/src/world/lights.hpp"

#include <algorithm>
#include <cstring>

#include "qz-formats/src/containers/boot_elf.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

namespace {

// Has static lifetime so that light_record can return a reference to it.
const LightRecord kZeroRecord{};

LightRecord record_from_bytes(const uint8_t* p) {
    LightRecord r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

}  // namespace

FResult<DirectionalLights> read_directional_lights(Bytes gameplay) {
    QZ_TRY(uint32_t s, read_u32_at(gameplay, 4));
    QZ_TRY(int32_t n, read_i32_at(gameplay, s));
    if (n < 0) return FormatError::msg("negative directional light count");
    // The count is cut to 12 before the slice is sized, so a file that states 20 needs bytes for
    // only 12 and reports 12.
    const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), 12);
    QZ_TRY(Bytes recs, sub_slice(gameplay, uint64_t{s} + 16, k * 64, "directional lights"));
    DirectionalLights out;
    for (uint64_t i = 0; i < k; ++i) out.records[i] = record_from_bytes(recs.data() + 64 * i);
    out.count = k;
    return out;
}

FResult<NormalTable> normal_table_from_bytes(Bytes table) {
    if (table.size() < 2048) return FormatError::range("normal table", 0, 2048, table.size());
    NormalTable out;
    static_assert(sizeof(out.entries) == 2048);
    std::memcpy(out.entries.data(), table.data(), 2048);
    return out;
}

FResult<NormalTable> read_normal_table(Bytes boot_elf, uint32_t address) {
    QZ_TRY(Bytes table, read_elf_at(boot_elf, address, 2048));
    return normal_table_from_bytes(table);
}

LightChoice light_word16(uint32_t word) {
    // The mask holds amount to 8 bits: 0x8021 gives a = 1, b = 2, amount 0x80.
    word &= 0xffff;
    LightChoice c;
    c.a = static_cast<uint8_t>(word & 15);
    c.b = static_cast<uint8_t>((word >> 4) & 15);
    c.amount = word >> 8;
    c.blend = word > 255;
    return c;
}

LightChoice light_word32(uint32_t word) {
    LightChoice c;
    const uint32_t a = word & 0xff, b = (word >> 8) & 0xff;
    c.a = static_cast<uint8_t>(a > 15 ? 16 : a);
    c.b = static_cast<uint8_t>(b > 15 ? 16 : b);
    c.amount = (word >> 16) & 0xff;
    c.blend = c.amount != 0;
    return c;
}

const LightRecord& light_record(const DirectionalLights& lights, uint8_t index) {
    return index < 16 ? lights.records[index] : kZeroRecord;
}

Ps2Float fraction_4096(uint32_t n) {
    if (n == 0) return Ps2Float{0};
    // Lowering the exponent of zero would wrap the pattern, hence the early return. For 4096,
    // 0x45800000 becomes 0x3f800000, which is 1.0.
    return Ps2Float{ps2_int_to_float(static_cast<int32_t>(n)).bits - (12u << 23)};
}

Ps2Float blend_weight(uint32_t amount) { return fraction_4096(16 * amount); }

Ps2Float inverse_length(const Ps2Vec& v) { return ps2_rsqrt(ps2::kOne, ps2_dot3(v, v)); }

Ps2Vec normalise_direction(const Ps2Vec& v) {
    const Ps2Float s = inverse_length(v);
    return {ps2_mul(v.x, s), ps2_mul(v.y, s), ps2_mul(v.z, s), v.w};
}

Ps2Float ps2_max(Ps2Float a, Ps2Float b) { return ps2_order_value(a) < ps2_order_value(b) ? b : a; }

}  // namespace qz::formats
