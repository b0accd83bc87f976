// The recording fake of the fly-away camera's joint records: the records by
// index (none for an index without one), every index asked for kept in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "qz-game/src/travel/space/fly_away.hpp"

namespace qz::game::test {

struct RecordingCameraJoints final : FlyAwayCameraJoints {
    std::map<uint32_t, FlyAwayCameraJoint> joints;
    std::vector<uint32_t> asked;
    std::optional<FlyAwayCameraJoint> joint(const GameState&, uint32_t index) override {
        asked.push_back(index);
        const auto it = joints.find(index);
        if (it == joints.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace qz::game::test
