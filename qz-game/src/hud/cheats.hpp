// The cheat input state machine as the tick calls it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz::game {

struct CheatRecord;

struct CheatEntry {
    std::vector<uint32_t> buttons;  // the input sequence
    uint32_t event = 0;
    friend bool operator==(const CheatEntry&, const CheatEntry&) = default;
};

using CheatList = std::shared_ptr<const std::vector<CheatEntry>>;

struct CheatInputs {
    std::array<uint32_t, 5> hero_words{};  // one of them the hero state
    bool cheat_flag = false;

    // The hero's action of the tick, which the move codes turn into symbols:
    // the frames in the current state, the state's movement kind, the state,
    // the jump's direction and the wrench combo's step.
    uint32_t event_word = 0;
    uint32_t phase = 0;
    uint32_t state = 0;
    uint32_t sub_state = 0;
    uint8_t further = 0;
};

struct CheatEvent {
    uint64_t value = 0;
    uint8_t kind = 2;  // 2 = none
    friend bool operator==(const CheatEvent&, const CheatEvent&) = default;
};

class CheatRoutines {
public:
    virtual ~CheatRoutines() = default;
    virtual CheatEvent cheat_step(CheatRecord& record, uint8_t enabled, const CheatInputs& inputs,
                                  const std::vector<CheatEntry>& cheats, std::array<uint8_t, 12>& progress) = 0;
};

// The real routine is the move codes' (cheats/cheat_codes.hpp).

}  // namespace qz::game
