// The scene actors' joint manipulators, recorded: the moby and the pair
// count of each apply, the moby of each pulse and whether it came with its
// class's pose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qz-game/src/travel/space/space_scenes.hpp"

namespace qz::game::test {

struct RecordingSceneActorManips final : SceneActorManips {
    std::vector<uint64_t> applied;
    std::vector<size_t> applied_pairs;
    std::vector<uint64_t> pulsed;
    std::vector<bool> pulse_had_class;
    void apply(ServicesContext&, uint64_t moby, std::span<const std::pair<uint64_t, uint64_t>> pairs) override {
        applied.push_back(moby);
        applied_pairs.push_back(pairs.size());
    }
    void pulse(ServicesContext&, uint64_t moby, const formats::MobyBindPose* cls) override {
        pulsed.push_back(moby);
        pulse_had_class.push_back(cls != nullptr);
    }
};

}  // namespace qz::game::test
