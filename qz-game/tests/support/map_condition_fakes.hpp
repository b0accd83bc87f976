// The recording fake of the map's reveal conditions: false for the
// addresses in `no`, true for every other; every query kept with its
// address, the hero's map pixel and the words it carried.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/map/map_reveal.hpp"

namespace qz::game::test {

class RecordingConditions final : public MapConditions {
public:
    struct Words {
        uint32_t condition_word = 0, state_kind = 0;
        uint8_t map_flag = 0;
    };
    std::vector<uint32_t> no;
    std::vector<uint32_t> asked;
    std::vector<std::array<int32_t, 2>> pixels;
    std::vector<Words> words;
    bool map_condition(uint32_t address, const MapConditionQuery& q) override {
        asked.push_back(address);
        pixels.push_back({q.pixel_x1, q.pixel_y1});
        words.push_back({q.condition_word, q.state_kind, q.map_flag});
        return std::find(no.begin(), no.end(), address) == no.end();
    }
};

}  // namespace qz::game::test
