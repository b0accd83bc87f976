// The recording fake of the level's group table: every entry answers `byte`,
// `state` and `word`, or its own word from `words`; each question is kept,
// in order (the table's reads are const, so the record is mutable).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game::test {

struct RecordingLevelGroups final : LevelGroupTable {
    uint8_t byte = 0;
    uint8_t state = 0;
    uint32_t word = 0;
    std::map<uint32_t, uint32_t> words;  // by entry
    mutable std::vector<std::string> asked;  // "byte 5", "state 5 on 3", "word 5"
    uint8_t entry_byte(uint32_t n) const override {
        asked.push_back("byte " + std::to_string(n));
        return byte;
    }
    uint8_t entry_state(uint32_t n, uint32_t level) const override {
        asked.push_back("state " + std::to_string(n) + " on " + std::to_string(level));
        return state;
    }
    uint32_t entry_word(uint32_t n) const override {
        asked.push_back("word " + std::to_string(n));
        const auto it = words.find(n);
        return it == words.end() ? word : it->second;
    }
};

}  // namespace qz::game::test
