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

// StandIn: no cheat ever fires (kind 2).
class CheatRoutinesStandIn final : public CheatRoutines {
public:
    CheatEvent cheat_step(CheatRecord&, uint8_t, const CheatInputs&, const std::vector<CheatEntry>&,
                          std::array<uint8_t, 12>&) override {
        return CheatEvent{};
    }
};

}  // namespace qz::game
