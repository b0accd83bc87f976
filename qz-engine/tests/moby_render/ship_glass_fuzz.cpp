// The ships' glass tables over fuzzed overlay memory: the input fills the
// six tables (their counts, and addresses that mostly point into a data
// section, else any word) and the data, and picks the ships asked for. The
// read gives one entry per ship asked for, never a fault, and every entry
// it gives keeps the limits: at most 256 points and quads, as many second
// points as points, and no quad index at or past the points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qz-engine/src/moby_render/ship_glass.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

constexpr uint32_t kFuzzTables = 0x10000, kFuzzData = 0x20000, kFuzzDataSize = 0x6000, kFuzzShips = 4;

struct GlassInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t{byte()} << (8 * k);
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GlassInput in{data, size};
    formats::world_test::ConsoleMemory m;
    m.section(kFuzzTables, 6 * 4 * kFuzzShips);
    m.section(kFuzzData, kFuzzDataSize);
    const uint32_t first = in.byte() % 8;
    const uint32_t last = first + in.byte() % 6;
    for (uint32_t ship = 0; ship < kFuzzShips; ++ship) {
        const uint8_t how = in.byte();
        // Counts: small, near the limits, or any word.
        for (uint32_t table = 0; table < 2; ++table) {
            const uint8_t c = in.byte();
            const uint32_t count = (how & (1u << table)) ? in.word() : (c >= 250 ? 256u + (c - 250) - 3 : c % 40u);
            m.put_u32(kFuzzTables + 0x10 * table + 4 * ship, count);
        }
        // Addresses: into the data section, or any word.
        for (uint32_t table = 2; table < 5; ++table) {
            const uint32_t address =
                (how & (1u << table)) ? in.word() : kFuzzData + 16u * (in.byte() | uint32_t{in.byte() & 3u} << 8);
            m.put_u32(kFuzzTables + 0x10 * table + 4 * ship, address);
        }
        m.put_u32(kFuzzTables + 0x50 + 4 * ship, in.word());
    }
    std::vector<uint8_t> rest;
    while (in.at < in.size && rest.size() < kFuzzDataSize) rest.push_back(in.byte());
    m.put_bytes(kFuzzData, rest);

    const std::vector<uint8_t> bytes = m.overlay();
    auto image = formats::parse_overlay_image(bytes);
    if (!image.ok()) std::abort();
    ShipGlassTables tables{kFuzzTables,        kFuzzTables + 0x10, kFuzzTables + 0x20,
                           kFuzzTables + 0x30, kFuzzTables + 0x40, kFuzzTables + 0x50};
    const std::vector<std::optional<ShipGlass>> glass = moby_class_fx_mesh(tables, *image, first, last);
    if (glass.size() != last - first + 1) std::abort();
    for (const std::optional<ShipGlass>& g : glass) {
        if (!g) continue;
        if (g->points.size() > kShipGlassMaxPoints || g->quads.size() > kShipGlassMaxQuads) std::abort();
        if (g->second_points.size() != g->points.size()) std::abort();
        for (const auto& quad : g->quads)
            for (uint16_t index : quad)
                if (index >= g->points.size()) std::abort();
    }
    return 0;
}
