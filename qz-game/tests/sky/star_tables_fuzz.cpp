// Random bytes as a level overlay read for its star tables, then as raw
// star tables and sky records for the star routine: nothing may crash, hang
// or trip a sanitizer; a list has its sky's star count and every pulsing
// star's slot stays in range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "qz-game/src/sky/star_sim.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> all(data, size);
    (void)qz::game::load_sky_stars(all);
    if (size < 80) return 0;
    qz::game::OverlayTables tables;
    std::memcpy(tables.fixed_pos.data(), data, 48);
    std::memcpy(tables.moving_rgba.data(), data + 48, 16);
    std::memcpy(tables.fixed_rgba.data(), data + 64, 12);
    uint32_t seed = 0;
    std::memcpy(&seed, data + 76, 4);
    std::vector<std::array<uint8_t, 32>> existing((size - 80) / 32);
    for (size_t k = 0; k < existing.size(); ++k) std::memcpy(existing[k].data(), data + 80 + 32 * k, 32);
    static constexpr int32_t kSkies[] = {-1, 0, 1, 2, 5, 6, 7, 13, 15, 17};
    const int32_t sky = kSkies[data[0] % std::size(kSkies)];
    qz::game::StarField field;
    field.level = sky;
    field.tables = tables;
    field.scratch = existing;
    for (int frame = 0; frame < 60; ++frame) qz::game::star_sim_step(field, seed);
    const auto row = qz::game::star_level(sky);
    if (field.records.size() != (row ? row->stars : 0u)) std::abort();
    for (const qz::game::SkyStarRecord& r : field.records)
        if (r.bytes[0] == 2 && r.bytes[12] > 2) std::abort();
    return 0;
}
