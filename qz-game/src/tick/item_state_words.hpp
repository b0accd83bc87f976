// The item-state words the engine hands the tick from the start state and
// the hero status, and takes back after it.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

// Without the hero status the requested item and the flag are 0; without
// the start state the value is 0 and the pair {0, 1}.
struct ItemStateWords {
    uint32_t requested_item = 0;
    uint32_t value = 0;
    std::array<uint32_t, 2> pair{0, 1};  // low word, high word
    uint8_t flag = 0;
    friend bool operator==(const ItemStateWords&, const ItemStateWords&) = default;
};

}  // namespace qz::game
