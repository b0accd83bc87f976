// The engine's side of the help machine: once per tick after the game logic
// it drains the help events, runs the machine, plays the queued sounds and
// serves the voice commands, loading voice-line files from the data folder;
// the help logs go back to the start state. Level start installs the
// level's help log table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_steps.hpp"
#include "qz-engine/src/level/level_seed_data.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"

namespace qz::engine::gameplay {

// What the voice lines need of the audio: a queued sound played by its
// index, and the stream voice started with a loaded line or stopped.
class VoiceAudio {
public:
    virtual ~VoiceAudio() = default;
    virtual void play_indexed_sound(AudioState& audio, const game::SoundRequest& request) = 0;
    virtual void stream_start(AudioState& audio, std::span<const uint8_t> line) = 0;
    virtual void stream_stop(AudioState& audio) = 0;
};

// The audio state's own: a sound is the level's sound entry of the request's
// number (0 or 1; any other plays nothing), heard from where the voices last
// heard and drawn from the voices' generator; the stream voice is the scene
// voice, started with the whole line file as a speech and stopped as one.
class SceneVoiceAudio final : public VoiceAudio {
public:
    void play_indexed_sound(AudioState& audio, const game::SoundRequest& request) override;
    void stream_start(AudioState& audio, std::span<const uint8_t> line) override;
    void stream_stop(AudioState& audio) override;
};

// The voice line loaded for the help machine (whose state is the game
// state's), the voice bank, the data folder the lines are read from and the
// audio they play through; a resource for the whole run.
struct HelpVoice {
    std::optional<std::vector<uint8_t>> loaded_line;
    int32_t voice_bank = 0;
    std::filesystem::path data_dir;
    std::shared_ptr<VoiceAudio> audio = std::make_shared<SceneVoiceAudio>();
};

// The machine's input of this tick: the play time (the start state's tick
// counter, 0 without one), the level, the pad's decoded-tick count as the
// warm-up byte and its newly pressed buttons as the dismiss word, the option
// bytes from the start state's options (show texts, speak them; both on
// without a start state).
game::HelpTickInput help_tick_input(const Play& play, const StartState* start);

// The scene flag the help step reads (the game state's): set while a scene
// holds the game, when only the voice player runs and no hint is offered.
uint8_t help_scene_flag(const Play& play);

// One tick's help and voice work (see the header comment): the hint
// requests only after a normal tick that was not a single step, outside a
// scene, with the hero in his own body; a single step or a scene runs only
// the voice player. Returns the lines printed.
std::string serve_help_and_voice(Play& play, HelpVoice& help, AudioState* audio, const StartState* start,
                                 const TickResult& result);

// The help logs into the start state; true when something changed.
bool save_help_logs(const Play& play, StartState& start);

// Takes the level block into the game state when the level carries one,
// then replaces the game state's help table with the level's; a level whose
// overlay cannot be read keeps the table it had
// ("gameplay: overlay not read: no help log table" on standard error).
void install_help_log_table(game::GameState& state, const std::filesystem::path& data_dir, uint32_t level,
                            const std::optional<LevelBlock>& block = std::nullopt);

}  // namespace qz::engine::gameplay
