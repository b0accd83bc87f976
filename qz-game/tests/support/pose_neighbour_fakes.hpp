// The hero's pose neighbours, recorded: each call in order ("foot",
// "look_at <sequence> <step>", "lean"), passed on to `through` when given
// (the real routines), with the spring bank as each call left it, the bank
// and the seed as the gravity lean found them, and whether the lean changed
// the bank.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qz-game/src/hero/anim/pose_neighbours.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game::test {

struct RecordingPoseNeighbours final : HeroPoseNeighbours {
    HeroPoseNeighbours* through = nullptr;
    std::vector<std::string> calls;
    std::array<JointSpring, 17> after_feet{}, after_look{}, after_lean{};
    std::array<JointSpring, 17> targets{};  // the bank the lean found
    uint32_t seed_at_lean = 0;
    bool leaned = false;

    void hero_foot_ground_update(HeroRecord& hero, const HeroFrameArgs& args) override {
        calls.push_back("foot");
        if (through) through->hero_foot_ground_update(hero, args);
        after_feet = hero.spring_bank;
    }
    void hero_look_at_update(HeroRecord& hero, const HeroFrameArgs& args, uint8_t sequence, int32_t step) override {
        calls.push_back("look_at " + std::to_string(sequence) + " " + std::to_string(step));
        if (through) through->hero_look_at_update(hero, args, sequence, step);
        after_look = hero.spring_bank;
    }
    void hero_lean_update(HeroRecord& hero, const HeroFrameArgs& args) override {
        calls.push_back("lean");
        targets = hero.spring_bank;
        seed_at_lean = args.rng();
        if (through) through->hero_lean_update(hero, args);
        after_lean = hero.spring_bank;
        leaned = targets != after_lean;
    }
};

}  // namespace qz::game::test
