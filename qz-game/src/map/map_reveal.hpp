// Uncovering the map around the hero, once per game tick, as the level's
// colour rules allow.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/game_state/map_state.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

// What the map reads of the hero.
struct MapHeroRecord {
    formats::Ps2Float x{}, y{}, z{};
    uint32_t level = 0;
    uint32_t state_kind = 0;
    uint16_t map_field = 0;
    uint8_t map_flag = 0;
    uint8_t rotated = 0;
};

// What a map predicate is asked with.
struct MapConditionQuery {
    const MapHeroRecord& hero;
    const MapState& map;
    int32_t pixel_x1 = 0;  // the hero's map pixel plus one
    int32_t pixel_y1 = 0;
    uint32_t state_kind = 0;
    uint32_t condition_word = 0;
    uint8_t map_flag = 0;
    std::span<const uint8_t> event_flags{};  // the start state's progress bytes
};

// The map predicates: console routines picked by address.
class MapConditions {
public:
    virtual ~MapConditions() = default;
    virtual bool map_condition(uint32_t address, const MapConditionQuery& query) = 0;
};

// The predicate addresses of a level (none for levels without any, or past 18).
std::span<const uint32_t> map_predicates(uint32_t level);

// Which of the 16 classes may be uncovered now (class 0 always).
std::array<bool, 16> map_colour_gate(const MapState& state, const MapHeroRecord& hero, MapConditions& conditions,
                                     int32_t pixel_x1, int32_t pixel_y1, std::span<const uint8_t> event_flags = {});

// The hero's map pixel (x, y).
std::array<int32_t, 2> map_hero_pixel(const MapState& state, const MapHeroRecord& hero);

// Clears the fog the hero uncovers this tick; the number of bits cleared.
// The event flags are handed through to the predicates.
uint32_t map_reveal(MapState& state, const MapHeroRecord& hero, MapConditions& conditions,
                    std::span<const uint8_t> event_flags = {});

}  // namespace qz::game
