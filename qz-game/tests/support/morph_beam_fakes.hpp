// The morph beam's steps, recorded: each restart of the chain (origin and
// direction) and each beam step (origin, direction, angles, target and
// length), the step handing back `requests` as its effect requests.
#pragma once

#include <vector>

#include "qz-game/src/hero/morph_ray/morph_ray.hpp"

namespace qz::game::test {

struct RecordingMorphBeamSteps final : MorphRayNeighbours {
    struct Step {
        MorphVec origin{}, row1{};
        float yaw = 0, pitch = 0;
        BeamTarget target;
        float length = 0;
        MorphVec gravity{};
    };
    std::vector<std::pair<MorphVec, MorphVec>> restarts;
    std::vector<Step> steps;
    std::vector<EffectRequest> requests;
    void chain_restart(MorphBeam& beam, const MorphVec& origin, const MorphVec& row1) override {
        restarts.emplace_back(origin, row1);
        MorphRayNeighbours::chain_restart(beam, origin, row1);
    }
    void beam_step(MorphBeam&, const MorphVec& origin, const MorphVec& row1, float yaw, float pitch,
                   const BeamTarget& target, float length, const MorphVec& gravity, uint32_t&,
                   std::vector<EffectRequest>& out) override {
        steps.push_back({origin, row1, yaw, pitch, target, length, gravity});
        out.insert(out.end(), requests.begin(), requests.end());
    }
    std::optional<uint64_t> morph(ServicesContext&, uint64_t, int32_t) override { return std::nullopt; }
};

}  // namespace qz::game::test
