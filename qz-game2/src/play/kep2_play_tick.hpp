// One running tick of the second game's play mode and its start: the pad
// fed with the tick's frame, the hero's step, the camera after him.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/hero/anim/hero_anim_services.hpp"
#include "qz-game2/src/hero/hero_step.hpp"
#include "qz-game2/src/play/kep2_play_state.hpp"

namespace qz::game2 {

// The hero's step as the tick calls it.
class Kep2HeroStep {
public:
    virtual ~Kep2HeroStep() = default;
    virtual void step(Kep2Hero& hero, const Kep2StepInput& input, game::HeroAnimServices& anim) = 0;
};

// The hero's own step (kep2_hero_step).
class Kep2HeroOwnStep final : public Kep2HeroStep {
public:
    void step(Kep2Hero& hero, const Kep2StepInput& input, game::HeroAnimServices& anim) override {
        kep2_hero_step(hero, input, anim);
    }
};

// Where the hero was placed and what the play state starts from.
struct Kep2PlayPlacement {
    Kep2Vec3 position{};
    float yaw = 0.0f;  // the instance's z rotation
    float scale = 1.0f;
    uint64_t class_index = 0;
    uint64_t instance_index = 0;
    bool trace = false;
};

// The play state on its start tick: the hero at the placement, the camera
// made behind him (no stick, both inverts set), the animation record from
// the class record (none: a class without sequences), the new pad, tick 0.
// `collision` may be empty: then no running tick does anything.
Kep2PlayState kep2_play_state_new(const Kep2PlayPlacement& placement,
                                  std::shared_ptr<const game::CollisionWorld> collision,
                                  const formats::MobyBindPose* class_record);

// One running tick with this tick's pad frame: the pad state fed with the
// frame's console report, the hero's step (the camera's yaw and rows of the
// tick before), the camera (right stick bounded, both inverts set), then the
// tick counted. Without a collision world nothing happens.
struct Kep2TickOutcome {
    bool ran = false;
    std::optional<std::string> trace;  // with the trace on: the tick's line, no line end
};
Kep2TickOutcome kep2_play_tick(Kep2PlayState& state, const game::PadFrame& frame, const game::HeroSequenceSet& set,
                               Kep2HeroStep& hero_step);

}  // namespace qz::game2
