// The recording fake of space travel's kind steps, for every test that runs
// the space travel tick. Each step is kept in words, in order ("scene(64) ",
// "fly-away(64) ", "flight ", "prepare(mode 1) "). A running step leaves
// `frame_fade` in the frame when it is set; `scene` runs as the scene step
// where a test needs a scene kind that plays (its chunks advanced, its
// actors placed and removed).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "qz-game/src/travel/space/space_step.hpp"

namespace qz::game::test {

class RecordingSpaceKindSteps final : public SpaceKindSteps {
public:
    using SceneStep = std::function<void(SpaceTravel&, ServicesContext&, uint32_t pad, SpaceTravelFrame&)>;
    RecordingSpaceKindSteps() = default;
    explicit RecordingSpaceKindSteps(SceneStep scene) : scene(std::move(scene)) {}

    std::string calls;
    std::optional<float> frame_fade;
    SceneStep scene;

    void scene_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame) override {
        calls += "scene(" + std::to_string(pad) + ") ";
        leave_fade(frame);
        if (scene) scene(travel, ctx, pad, frame);
    }
    void fly_away_step(SpaceTravel&, ServicesContext&, uint32_t pad, SpaceTravelFrame& frame) override {
        calls += "fly-away(" + std::to_string(pad) + ") ";
        leave_fade(frame);
    }
    void flight_step(SpaceTravel&, ServicesContext&, SpaceTravelFrame& frame) override {
        calls += "flight ";
        leave_fade(frame);
    }
    void fly_away_prepare(SpaceTravel& travel, ServicesContext&, SpaceTravelFrame&) override {
        calls += "prepare(mode " + std::to_string(travel.mode) + ") ";
    }

private:
    void leave_fade(SpaceTravelFrame& frame) const {
        if (frame_fade) frame.fade = *frame_fade;
    }
};

}  // namespace qz::game::test
