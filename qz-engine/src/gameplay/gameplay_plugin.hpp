// The first game's play mode in the application: the plug-in carries the
// start state into the world, reads the play-mode switches, prints the play
// controls and places every gameplay system in its schedule.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"

namespace qz::engine::gameplay {

// Game ticks the current frame may still run.
struct TickBudget {
    uint32_t count = 0;
};

// One step of the scripted pad: ticks first..=last (last never below first).
struct PadScriptStep {
    enum Kind : uint32_t { LeftStick = 0, RightStick = 1, Buttons = 2 };
    uint64_t first = 0;
    uint64_t last = 0;
    uint32_t kind = Buttons;
    uint32_t a = 0;  // the stick x as float bits, or the button mask
    uint32_t b = 0;  // the stick y as float bits
    friend bool operator==(const PadScriptStep&, const PadScriptStep&) = default;
};

// The parsed QZ_PLAY_SCRIPT; no list without the switch.
struct PadScript {
    std::optional<std::vector<PadScriptStep>> steps;
};

// The set that holds the game tick.
using system_labels::GameTick;

// The play controls, eight lines without the last line feed.
extern const char* const kPlayControlsHelp;

// "QZ_PLAY_SCRIPT: {the parser's message}" when the switch is set and does
// not read: not UTF-8 text, malformed, or no step at all. The program then
// ends before any window with the usage status.
std::optional<std::string> malformed_play_script();

// LevelUnload: takes out the level's play state, item table, held item and
// play view, and leaves no tick budget.
void add_level_unload_systems(platform::App& app);

class GameplayPlugin : public platform::Plugin {
public:
    explicit GameplayPlugin(std::optional<StartProgress> start = std::nullopt) : start_(std::move(start)) {}
    std::string name() const override { return "GameplayPlugin"; }
    void build(platform::App& app) override;

private:
    // Taken out by the first build: a second build inserts no start state.
    std::mutex mutex_;
    std::optional<StartProgress> start_;
};

}  // namespace qz::engine::gameplay
