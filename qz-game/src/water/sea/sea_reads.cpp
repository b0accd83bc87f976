/*
 * Each read here first moves its address into the loaded image through sea_translate, then leaves
 * the decoding to the formats library. QZ_TRY passes the first failure straight up, so a caller
 * gets either a whole result or an error and no partial list.
 */
#include "qz-game/src/water/sea/sea_reads.hpp"

#include <fmt/format.h>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

FResult<uint32_t> sea_translate(formats::CodeMatch& match, uint32_t address) {
    const std::optional<uint32_t> loaded = formats::code_match_translate(match, address);
    if (!loaded) return formats::FormatError::msg(fmt::format("label {:#x} not found", address));
    return *loaded;
}

FResult<formats::Ps2Float> sea_read_f32(const formats::EeImage& image, formats::CodeMatch& match, uint32_t address) {
    QZ_TRY(const uint32_t loaded, sea_translate(match, address));
    return formats::ee_read_f32(image, loaded);
}

FResult<std::vector<formats::LiquidStrip>> sea_read_strips(const formats::EeImage& image, formats::CodeMatch& match,
                                                           const StripSetDescriptor& set) {
    std::array<uint32_t, 4> loaded{};
    // All four tables are translated before any strip is read, so a missing table fails before
    // read_liquid_strips runs.
    for (size_t i = 0; i < loaded.size(); ++i) {
        QZ_TRY(const uint32_t a, sea_translate(match, set.tables[i]));
        loaded[i] = a;
    }
    return formats::read_liquid_strips(image, loaded[0], loaded[1], loaded[2], loaded[3], set.count);
}

FResult<std::array<formats::Ps2Float, 2>> sea_read_f32_pair(const formats::EeImage& image, formats::CodeMatch& match,
                                                            uint32_t a, uint32_t j) {
    // Pairs lie 8 bytes apart: a = 0x1000 and j = 3 read 0x1018 and 0x101c. The second address is
    // translated afresh, so the two floats need not be neighbours in the loaded image.
    const uint32_t first = strict_add(a, strict_mul(j, 8u));
    QZ_TRY(const formats::Ps2Float x, sea_read_f32(image, match, first));
    QZ_TRY(const formats::Ps2Float y, sea_read_f32(image, match, strict_add(first, 4u)));
    return std::array<formats::Ps2Float, 2>{x, y};
}

FResult<std::vector<std::pair<formats::LiquidGrid, uint32_t>>> sea_collect_records(
    std::span<const std::pair<uint32_t, uint32_t>> addresses, const formats::EeImage& image,
    formats::CodeMatch& match) {
    std::vector<std::pair<formats::LiquidGrid, uint32_t>> out;
    for (const auto& [address, tag] : addresses) {
        QZ_TRY(const uint32_t loaded, sea_translate(match, address));
        QZ_TRY(formats::LiquidGrid grid, formats::read_liquid_grid(image, loaded));
        // The tag is carried along unread. An empty span gives an empty list, not an error.
        out.emplace_back(std::move(grid), tag);
    }
    return out;
}

}  // namespace qz::game
