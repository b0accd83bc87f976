// The glove objects, recorded: each call as "mine 3", "decoy 3", "limit" or
// "canister 3", and the last launch point, carried velocity, gold flag and
// flag byte it was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qz-game/src/hero/gloves/glove_objects.hpp"

namespace qz::game::test {

struct RecordingGloveObjects final : GloveObjects {
    std::vector<std::string> calls;
    std::optional<GlovePoint> carried;
    GlovePoint point{};
    uint8_t flag_byte = 0;
    bool gold = false;
    void mine_launch(MobyArray&, uint64_t row, uint32_t&, const GlovePoint& start,
                     const std::optional<GlovePoint>& c) override {
        calls.push_back("mine " + std::to_string(row));
        point = start;
        carried = c;
    }
    void decoy_setup(MobyArray&, uint64_t row, uint32_t&, const GlovePoint& launch, bool g, uint8_t f) override {
        calls.push_back("decoy " + std::to_string(row));
        point = launch;
        gold = g;
        flag_byte = f;
    }
    void decoy_limit(MobyArray&, uint64_t) override { calls.push_back("limit"); }
    void canister_setup(MobyArray&, uint64_t row, const GlovePoint& launch, uint8_t f) override {
        calls.push_back("canister " + std::to_string(row));
        point = launch;
        flag_byte = f;
    }
};

}  // namespace qz::game::test
