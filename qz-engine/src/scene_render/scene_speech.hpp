// The scene's audio commands of one step turned into scene events for the
// game-side audio. A speech command names the speech number and a language
// slot: the level folder keeps one file per line and language,
// "speech/NN_<code>.bin", read whole and handed over as a shared block. A
// line whose file is missing, or a slot past the table, plays without its
// speech: a warning, no event, and the other commands still run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qz-game/src/scene_player/scene_player.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::engine {

// The file codes of the language slots 0 .. 5; none past the table.
std::optional<std::string_view> scene_speech_language_code(uint64_t slot);

// "speech/{:02}_{}.bin" of the speech number and the slot's code (below the
// level folder); none for a slot past the table.
std::optional<std::string> scene_speech_file(uint64_t speech, uint64_t slot);

// What the commands are served against: the data folder and the level whose
// folder holds the speech, and the scene's number and language for the
// warning.
struct SceneSpeechContext {
    std::filesystem::path data_dir;
    uint32_t level = 0;
    uint64_t scene = 0;
    uint64_t language = 0;
};

using SceneEventSink = std::function<void(game::SceneEvent)>;

// For each command in order at most one event goes to `push` (kinds 0 and 2
// as they are, kind 3 with its value, kind 1 with the speech file's bytes
// and their length; any other kind none). Returns the warnings, one line
// each, which are also logged.
std::vector<std::string> load_scene_speech(const SceneSpeechContext& ctx,
                                           std::span<const game::SceneAudioCommand> commands,
                                           const SceneEventSink& push = game::push_scene_event);

}  // namespace qz::engine
