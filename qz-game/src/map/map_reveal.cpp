/*
 * Clears the fog bits in a disc around the hero, limited to the pixel classes that are open at
 * this moment. map_reveal gets the pixel from map_hero_pixel, then the sixteen open or closed
 * answers from map_colour_gate, and only then walks the fog. The gate reads one rule record per
 * class and passes the level's own tests, listed by map_predicates, to the MapConditions object.
 * The fog is the only map state written here.
 */
#include "qz-game/src/map/map_reveal.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// Position in these lists is meaningful: entry k is asked for by rule bit 8 + k. On level 1, bit
// 10 asks for entry 2, 0x25cc40, so reordering a list would change which test a rule runs.
constexpr uint32_t kMapPred1[] = {0x25cc08, 0x25cc30, 0x25cc40, 0x25cc60, 0x25cd20, 0x25cda0};
constexpr uint32_t kMapPred2[] = {0x25cc50};
constexpr uint32_t kMapPred3[] = {0x25ce08};
constexpr uint32_t kMapPred4[] = {0x25ce18, 0x25ce28, 0x25ce38, 0x25ce48};
constexpr uint32_t kMapPred6[] = {0x25ce58};
// Entries 6 and 7 of the eight-entry lists are reached through rule bits 14 and 15.
constexpr uint32_t kMapPred7[] = {0x25ce68, 0x25d0a8, 0x25d1e0, 0x25d390, 0x25d450, 0x25d4e0, 0x25d590, 0x25d648};
constexpr uint32_t kMapPred8[] = {0x25d710, 0x25d740, 0x25d798, 0x25d810, 0x25d888, 0x25d8c0, 0x25d8d0, 0x25d8e0};
constexpr uint32_t kMapPred9[] = {0x25d8f0, 0x25d900, 0x25d910};
constexpr uint32_t kMapPred10[] = {0x25d920, 0x25d960, 0x25d970, 0x25d980, 0x25d990, 0x25d9a0};
constexpr uint32_t kMapPred11[] = {0x25d9b0, 0x25da30, 0x25da90, 0x25db10, 0x25dbc0, 0x25dc58};
constexpr uint32_t kMapPred12[] = {0x25dc68, 0x25dc98, 0x25dca0};
constexpr uint32_t kMapPred15[] = {0x25dca8};
constexpr uint32_t kMapPred16[] = {0x25dd48, 0x25dd58, 0x25dd68, 0x25dd78};
constexpr uint32_t kMapPred18[] = {0x25dd88};

// Puts the word together lowest byte first, whatever the host's byte order. The bytes 00 00 80 3F
// give 0x3F800000, which map_rule_float reads as 1.0.
uint32_t map_rule_word(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w |= uint32_t{at(bytes, offset + k)} << (8 * k);
    return w;
}

float map_rule_float(std::span<const uint8_t> bytes, size_t offset) {
    return std::bit_cast<float>(map_rule_word(bytes, offset));
}

// The hero is in water: under water, swimming at the surface, or so marked.
bool map_hero_in_water(const MapHeroRecord& hero) {
    return hero.state_kind == 17 || hero.state_kind == 18 || hero.map_flag == 1;
}

}  // namespace

// The spans view constant arrays, so they stay valid after the return.
std::span<const uint32_t> map_predicates(uint32_t level) {
    switch (level) {
        case 1: return kMapPred1;
        case 2: return kMapPred2;
        case 3: return kMapPred3;
        case 4: return kMapPred4;
        case 6: return kMapPred6;
        case 7: return kMapPred7;
        case 8: return kMapPred8;
        case 9: return kMapPred9;
        case 10: return kMapPred10;
        case 11: return kMapPred11;
        case 12: return kMapPred12;
        case 15: return kMapPred15;
        case 16: return kMapPred16;
        case 18: return kMapPred18;
        default: return {};
    }
}

std::array<bool, 16> map_colour_gate(const MapState& state, const MapHeroRecord& hero, MapConditions& conditions,
                                     int32_t pixel_x1, int32_t pixel_y1, std::span<const uint8_t> event_flags) {
    std::array<bool, 16> open{};
    open[0] = true;
    // A level outside 1 to 18 uses the rule records of row 0, and its predicate list is empty.
    const uint32_t level = state.level >= 1 && state.level <= 18 ? state.level : 0;
    const std::span<const uint32_t> predicates = map_predicates(state.level);
    const MapConditionQuery query{hero, state, pixel_x1, pixel_y1, hero.state_kind, state.condition_word,
                                  hero.map_flag, event_flags};
    const std::span<const uint8_t> rules(*state.colour_rules);
    const float z = hero.z.to_host();
    const auto predicate = [&](size_t k) {
        // A rule bit that points past the level's list does not close the class.
        if (k >= predicates.size()) return true;
        return conditions.map_condition(predicates[k], query);
    };
    for (uint32_t c = 1; c < 16; ++c) {
        // Sixteen records of 16 bytes per level: class 3 of level 7 starts at (7 * 16 + 3) * 16 =
        // 1840. A record holds the low height, the high height, the rule bits and an index word.
        const size_t base = (size_t{level} * 16 + c) * 16;
        const float z_low = map_rule_float(rules, base), z_high = map_rule_float(rules, base + 4);
        const uint32_t rule = map_rule_word(rules, base + 8);
        const int32_t word = std::bit_cast<int32_t>(map_rule_word(rules, base + 12));
        // Equal bounds mean no height limit; otherwise both ends belong to the band.
        bool ok = z_low == z_high || (z_low <= z && z <= z_high);
        const auto has = [rule](uint32_t bit) { return ((rule >> bit) & 1u) != 0; };
        const bool water = map_hero_in_water(hero);
        // Each set bit adds a demand, and once one fails the rest are skipped. A rule with both
        // bits 0 and 1 therefore keeps its class closed.
        if (ok && has(0)) ok = water;
        if (ok && has(1)) ok = !water;
        if (ok && has(2)) ok = hero.state_kind == 16;
        if (ok && has(3)) ok = hero.state_kind != 16;
        if (ok && has(4)) ok = hero.state_kind == 15;
        if (ok && has(5)) ok = hero.state_kind != 15;
        if (ok && has(6)) ok = hero.map_field != 0;
        // An index of 16 or more fails, while a negative one is read as 0, so -3 looks at the
        // first map flag.
        if (ok && has(7)) ok = word < 16 && at(state.map_flags, static_cast<size_t>(std::max(word, 0))) != 0;
        for (uint32_t bit = 8; ok && bit <= 13; ++bit)
            if (has(bit)) ok = predicate(bit - 8);
        // On other levels bits 14 and 15 have no effect.
        if (level == 7 || level == 8) {
            if (ok && has(14)) ok = predicate(6);
            if (ok && has(15)) ok = predicate(7);
        }
        open[c] = ok;
    }
    return open;
}

std::array<int32_t, 2> map_hero_pixel(const MapState& state, const MapHeroRecord& hero) {
    const std::span<const uint8_t> t(*state.transforms);
    const uint32_t level = hero.level <= 18 ? hero.level : 0;
    // Each level has 16 bytes: x offset, x scale, y offset, y scale.
    const size_t e = size_t{level} * 16;
    const float offset_x = map_rule_float(t, e), scale_x = map_rule_float(t, e + 4);
    const float offset_y = map_rule_float(t, e + 8), scale_y = map_rule_float(t, e + 12);
    const float hx = hero.x.to_host(), hy = hero.y.to_host();
    float px = hx * scale_x + offset_x;
    float py = hy * scale_y + offset_y;
    // The axes are swapped here: the hero's y gives the column and the negated x gives the row,
    // with fixed offsets in place of the table's. With hy = -400 and scale_y = 2, px is 253.
    if (level == 6 && hero.rotated != 0) {
        px = hy * scale_y + 1053.0f;
        py = 740.0f - hx * scale_x;
    }
    constexpr float kStep = 1.0f / 512.0f;
    px = px * kStep;
    py = py * kStep;
    px = px * 512.0f;
    py = py * 512.0f;
    return {saturating_cast<int32_t>(px), saturating_cast<int32_t>(py)};
}

uint32_t map_reveal(MapState& state, const MapHeroRecord& hero, MapConditions& conditions,
                    std::span<const uint8_t> event_flags) {
    if (!state.map_file) return 0;
    const auto [px, py] = map_hero_pixel(state, hero);
    // This check comes before the sums below, so px + 1 and px + 17 cannot overflow.
    if (px < -1 || px > 510 || py < -1 || py > 510) return 0;
    const std::array<bool, 16> open = map_colour_gate(state, hero, conditions, px + 1, py + 1, event_flags);
    const std::vector<uint8_t>& classes = *state.classes;
    uint32_t cleared = 0;
    // The ends are exclusive. At px = 100 the columns are 85 to 116; at px = 505 they are 490 to
    // 510, so column and row 511 are not touched.
    const int32_t y_end = std::min(py + 17, 511), x_end = std::min(px + 17, 511);
    for (int32_t y = std::max(py - 15, 0); y < y_end; ++y) {
        for (int32_t x = std::max(px - 15, 0); x < x_end; ++x) {
            // Fog is packed eight pixels to a byte, lowest bit first: pixel 10 is byte 1, mask 4.
            const size_t pixel = static_cast<size_t>(y) * kMapSide + static_cast<size_t>(x);
            uint8_t& byte = at(state.fog, pixel / 8);
            const uint8_t mask = static_cast<uint8_t>(1u << (pixel % 8));
            // Bits already clear are not counted, so repeating a call with nothing changed returns
            // 0.
            if ((byte & mask) == 0) continue;
            // The disc's centre is half a pixel past the hero's pixel, which makes the 32 offsets
            // run evenly from 15.5 to -15.5. Offsets (15.5, 3.5) give 252.5 and are kept; (15.5,
            // 4.5) give 260.5 and are skipped.
            const float dx = 15.5f - static_cast<float>(x - px + 15);
            const float dy = 15.5f - static_cast<float>(y - py + 15);
            if (dx * dx + dy * dy > 256.0f) continue;
            // A pixel beyond the class map falls into class 0, which is open at all times. Only
            // the low four bits select a class, so 0x13 means class 3.
            const uint8_t cls = pixel < classes.size() ? at(classes, pixel) : 0;
            if (!at(open, cls & 0x0fu)) continue;
            byte = static_cast<uint8_t>(byte & ~mask);
            ++cleared;
        }
    }
    return cleared;
}

}  // namespace qz::game
