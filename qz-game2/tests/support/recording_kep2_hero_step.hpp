// The recording fake of the play tick's hero step.
#pragma once

#include <vector>

#include "qz-game2/src/play/kep2_play_tick.hpp"

namespace qz::game2::test {

// What the tick handed the hero's step, one entry per call.
struct Kep2StepCall {
    Kep2Vec3 hero_position{};
    float camera_yaw = 0.0f;
    Kep2Rows camera_rows{};
    uint8_t flag = 0;
    uint32_t held = 0;
    uint32_t pressed = 0;
    float left_x = 0.0f, left_y = 0.0f;
    uint32_t frames_seen = 0;
    bool same_world = false;
};

// Records every call; when `walk` is not 0 the hero goes `walk` along +x a
// tick and his animation advances at speed 1, as a step would leave them.
class RecordingKep2HeroStep final : public Kep2HeroStep {
public:
    explicit RecordingKep2HeroStep(const game::CollisionWorld* world, float walk = 0.0f) : world_(world), walk_(walk) {}
    void step(Kep2Hero& hero, const Kep2StepInput& input, game::HeroAnimServices& anim) override;
    std::vector<Kep2StepCall> calls;

private:
    const game::CollisionWorld* world_;
    float walk_;
};

}  // namespace qz::game2::test
