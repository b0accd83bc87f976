// The map's per-level visibility tests: each is one of the console game's
// predicate routines, known by its address, over the hero's place on the map
// and a few words of the game.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/map/map_reveal.hpp"

namespace qz::game {

// What one test is asked with.
struct MapConditionInput {
    std::span<const uint8_t> event_flags;  // B[n]: byte n exists and is non-zero
    std::array<int32_t, 16> map_words{};   // W[n]: the map state's first words
    std::array<float, 2> point{};          // the hero's map-plane position
    float height = 0;                      // the hero's height
    std::array<int32_t, 2> cell{};         // the hero's map pixel (plus one, as the map step hands it)
    uint32_t mode = 0;                     // the hero's movement mode
    int32_t word = 0;                      // the map state's condition word
    uint8_t mode_flag = 0;
};

// Whether the test at `address` holds; an address without a test holds.
bool map_condition(uint32_t address, const MapConditionInput& input);

// The game's map predicates over the map step's context.
class GameMapConditions final : public MapConditions {
public:
    bool map_condition(uint32_t address, const MapConditionQuery& query) override;
};

// The test's input made from the map step's context.
MapConditionInput map_condition_input(const MapConditionQuery& query);

}  // namespace qz::game
