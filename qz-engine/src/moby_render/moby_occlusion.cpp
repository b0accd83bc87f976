/*
 * Packs a moby's placement and light into the fixed record layout and keeps the CPU copy of the
 * instance buffer current. Each write updates the slot's LOD data and flags first, then compares
 * the new record with the stored bytes, so that the dirty flag is set only by a real change.
 */
#include "qz-engine/src/moby_render/moby_occlusion.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace qz::engine {

namespace {

void put_f32(uint8_t* at, float v) {
    const auto bits = std::bit_cast<uint32_t>(v);
    std::memcpy(at, &bits, 4);
}
void put_vec(uint8_t* at, const formats::Ps2Vec& v) {
    for (int lane = 0; lane < 4; ++lane) {
        const uint32_t bits = v[lane].bits;
        std::memcpy(at + 4 * lane, &bits, 4);
    }
}

// Different when any component differs, a NaN included.
bool same(float a, float b) { return a == b; }

}  // namespace

const char* moby_blend_name(MobyBlend b) {
    switch (b) {
        case MobyBlend::Plain: return "Plain";
        case MobyBlend::Translucent: return "Translucent";
        case MobyBlend::Fading: return "Fading";
        case MobyBlend::Additive: return "Additive";
    }
    return "Plain";
}

// Game axes (x, y, z) become render axes (x, z, -y): position (1, 2, 3) is stored as (1, 3, -2).
// Each row's components are swapped in the same way.
std::array<uint8_t, 192> encode_moby_instance(const std::array<float, 3>& p, const std::array<float, 9>& r, float scale,
                                              const formats::MobyLightMatrices* lights) {
    std::array<uint8_t, 192> out{};
    const float s = scale / 1024.0f;
    for (size_t row = 0; row < 3; ++row) {
        uint8_t* at = out.data() + 16 * row;
        put_f32(at, r[3 * row] * s);
        put_f32(at + 4, r[3 * row + 2] * s);
        put_f32(at + 8, -r[3 * row + 1] * s);
        put_f32(at + 12, 0.0f);
    }
    put_f32(out.data() + 48, p[0]);
    put_f32(out.data() + 52, p[2]);
    put_f32(out.data() + 56, -p[1]);
    put_f32(out.data() + 60, 1.0f);
    if (lights) {
        for (size_t row = 0; row < 7; ++row) put_vec(out.data() + 64 + 16 * row, lights->rows[row]);
        // The eighth row holds integers in the low 16 bits, converted here to float by value.
        for (int lane = 0; lane < 4; ++lane)
            put_f32(out.data() + 176 + 4 * lane, static_cast<float>(lights->rows[7][lane].bits & 0xffff));
    }
    return out;
}

void MobyOcclusion::write_moby_instance(uint64_t slot, const std::array<float, 3>& position,
                                        const std::array<float, 9>& rotation, float scale,
                                        const formats::MobyLightMatrices* lights, uint8_t hide) {
    if (slot >= slots.size()) return;
    MobySlot& entry = slots[slot];
    if (entry.occupied) {
        entry.lod.position = position;
        entry.lod.rotation = rotation;
        entry.lod.scale = scale;
    }
    const std::array<float, 3> q = {position[0], position[2], -position[1]};
    // NaN compares unequal to itself, so a NaN coordinate marks the slot as moved on each write.
    if (!same(q[0], entry.world_translation[0]) || !same(q[1], entry.world_translation[1]) ||
        !same(q[2], entry.world_translation[2])) {
        entry.world_translation = q;
        if (slot < moved.size()) moved[slot] = 1;
    }
    if (slot < hidden.size()) hidden[slot] = hide;
    const std::array<uint8_t, 192> record = encode_moby_instance(position, rotation, scale, lights);
    // Without lights the light part is neither compared nor overwritten. The bytes from 192 on,
    // holding palette base, light mode and colour offset, are not touched in either case.
    const size_t length = lights ? 192 : 64;
    const uint64_t at = slot * kMobyInstanceBytes;
    if (at + length > instance_bytes.size()) return;
    uint8_t* copy = instance_bytes.data() + at;
    if (std::memcmp(copy, record.data(), length) == 0) return;
    std::memcpy(copy, record.data(), length);
    dirty = true;
}

}  // namespace qz::engine
