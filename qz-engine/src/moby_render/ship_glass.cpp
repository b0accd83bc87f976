/*
 * Reads each ship's glass geometry out of the level overlay through parallel u32 tables indexed by
 * ship number. For one ship the two counts come first and are bounded, then three table entries
 * are followed as addresses to the packed points and quads, and the plain word comes last. A
 * failed read or an exceeded bound gives up that ship alone, so the result still holds one entry
 * per requested ship, in order.
 */
#include "qz-engine/src/moby_render/ship_glass.hpp"

#include <cstring>

namespace qz::engine {

namespace {

// Takes a 64-bit address so that table + 4 * ship cannot wrap round to a low address; a sum past
// 32 bits yields none.
std::optional<uint32_t> glass_u32(const formats::EeImage& overlay, uint64_t address) {
    if (address > UINT32_MAX) return std::nullopt;
    auto v = formats::ee_read_u32(overlay, static_cast<uint32_t>(address));
    if (!v.ok()) return std::nullopt;
    return *v;
}

// A ship's entry of a table: the u32 at table + 4 i.
std::optional<uint32_t> glass_entry(const formats::EeImage& overlay, uint32_t table, uint32_t ship) {
    return glass_u32(overlay, uint64_t{table} + 4 * uint64_t{ship});
}

template <size_t N>
std::optional<std::vector<std::array<uint8_t, N>>> glass_records(const formats::EeImage& overlay, uint32_t address,
                                                                 uint32_t count) {
    std::vector<std::array<uint8_t, N>> out(count);
    // With no records the address is never looked at, so it may hold anything.
    if (count == 0) return out;
    auto bytes = formats::ee_slice(overlay, address, uint64_t{count} * N);
    if (!bytes.ok()) return std::nullopt;
    for (uint32_t k = 0; k < count; ++k) std::memcpy(out[k].data(), bytes->data() + size_t{k} * N, N);
    return out;
}

std::optional<ShipGlass> read_ship_glass(const ShipGlassTables& t, const formats::EeImage& overlay, uint32_t ship) {
    const std::optional<uint32_t> n = glass_entry(overlay, t.point_counts, ship);
    const std::optional<uint32_t> q = glass_entry(overlay, t.quad_counts, ship);
    // Checked before the counts size an allocation; 256 itself still passes.
    if (!n || !q || *n > kShipGlassMaxPoints || *q > kShipGlassMaxQuads) return std::nullopt;
    const std::optional<uint32_t> points_at = glass_entry(overlay, t.points, ship);
    const std::optional<uint32_t> second_at = glass_entry(overlay, t.second_points, ship);
    const std::optional<uint32_t> quads_at = glass_entry(overlay, t.quads, ship);
    if (!points_at || !second_at || !quads_at) return std::nullopt;
    auto points = glass_records<16>(overlay, *points_at, *n);
    auto second = glass_records<16>(overlay, *second_at, *n);
    auto quad_bytes = glass_records<8>(overlay, *quads_at, *q);
    if (!points || !second || !quad_bytes) return std::nullopt;
    ShipGlass g;
    g.quads.reserve(*q);
    for (const std::array<uint8_t, 8>& b : *quad_bytes) {
        std::array<uint16_t, 4> quad{};
        for (size_t k = 0; k < 4; ++k) {
            // Little-endian: the bytes 0x05 0x01 give 0x0105 = 261, which the next test refuses
            // because n is at most 256.
            quad[k] = static_cast<uint16_t>(b[2 * k] | b[2 * k + 1] << 8);
            if (quad[k] >= *n) return std::nullopt;
        }
        g.quads.push_back(quad);
    }
    const std::optional<uint32_t> word = glass_entry(overlay, t.words, ship);
    if (!word) return std::nullopt;
    g.points = std::move(*points);
    g.second_points = std::move(*second);
    g.word = *word;
    return g;
}

}  // namespace

std::vector<std::optional<ShipGlass>> moby_class_fx_mesh(const ShipGlassTables& tables,
                                                         const formats::EeImage& overlay, uint32_t first,
                                                         uint32_t last) {
    std::vector<std::optional<ShipGlass>> out;
    // The 64-bit counter lets the loop end even when last is UINT32_MAX; first > last gives an
    // empty list.
    for (uint64_t ship = first; ship <= last; ++ship) out.push_back(read_ship_glass(tables, overlay, static_cast<uint32_t>(ship)));
    return out;
}

}  // namespace qz::engine
