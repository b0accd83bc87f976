// The second game's play mode: the hero of the loaded level under the pad
// (or the pad script), his step, the orbit camera and the hand-over to the
// renderer, one fixed tick at a time once the front end has handed over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-game2/src/play/kep2_play_tick.hpp"

namespace qz::engine::kep2 {

// Play: the pad drives the hero. Fly: the fly camera takes the keys and the
// hero gets the neutral pad.
struct Kep2CameraMode {
    enum Mode : uint8_t { Fly = 0, Play = 1 };
    Mode mode = Play;
};
const char* kep2_camera_mode_name(Kep2CameraMode::Mode mode);

// The parsed QZ_PLAY_SCRIPT; no list without the switch (or with a blank one).
struct Kep2PadScript {
    std::optional<std::vector<gameplay::PadScriptStep>> steps;
};

// The script of QZ_PLAY_SCRIPT, or "QZ_PLAY_SCRIPT: {the parser's message}".
// A script of only commas and blanks is an empty list.
std::variant<Kep2PadScript, std::string> kep2_pad_script_from_env();

// The hero's step the tick calls (his own unless a test sets another).
struct Kep2HeroStepSlot {
    std::shared_ptr<game2::Kep2HeroStep> step = std::make_shared<game2::Kep2HeroOwnStep>();
};

// The hero class's sequences, made once from its class record.
struct Kep2HeroSequences {
    const formats::MobyBindPose* record = nullptr;
    game::HeroSequenceSet set;
};

// PreUpdate: Tab flips the camera mode and prints "kep2: camera: {mode}";
// the engine's game-camera switch follows the mode.
void kep2_camera_toggle_system(platform::World& w);

// FixedUpdate: the play tick (its start-up on the first tick that finds
// the hero).
void kep2_tick(platform::World& w);

class Kep2PlayPlugin : public platform::Plugin {
public:
    std::string name() const override { return "Kep2PlayPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::kep2
