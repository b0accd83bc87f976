/*
 * Runs the help machine for one tick and carries out what it asks of the audio. Events, hints and
 * a forced request go in first, then the machine takes its step, and only then are the queued
 * sounds and voice commands taken out and served. The machine lives in the game state, while the
 * bytes of the current voice line are kept in HelpVoice between ticks. A load command reads a line
 * and reports its length back to the machine, and a play command can start only a line that is
 * loaded.
 */
#include "qz-engine/src/gameplay/help_voice.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/gameplay/level_state_seed.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/audio/class_sounds.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/hud/help_hints.hpp"
#include "qz-game/src/hud/help_log_table.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"

namespace qz::engine::gameplay {

game::HelpTickInput help_tick_input(const Play& play, const StartState* start) {
    game::HelpTickInput in;
    const game::PadState& pad = play.game.tick.pad;
    // Clamped so that the count stays at its top once it no longer fits a byte: 300 becomes 255,
    // where a plain cast would wrap to 44.
    in.pad[1] = static_cast<uint8_t>(std::min<uint32_t>(pad.frames_seen, 255));
    const uint32_t pressed = pad.pressed;
    // Spreads the button word over bytes 4 to 7, lowest byte first: 0x4010 puts 0x10 in byte 4 and
    // 0x40 in byte 5.
    for (size_t k = 0; k < 4; ++k) in.pad[4 + k] = static_cast<uint8_t>(pressed >> (8 * k));
    in.level = play.level;
    in.blocked = play.game.game.help_blocked;
    in.options = {1, 1};
    if (start) {
        in.play_time = start->tick_counter;
        const Options options = options_of(start->progress);
        in.options = {uint8_t{options.helpdesk_text}, uint8_t{options.helpdesk_voice}};
    }
    return in;
}

namespace {

// The load command: the line's file read and checked, logged, kept when it
// is a VAG stream, and the machine told.
std::string help_voice_load(Play& play, HelpVoice& help, int32_t id) {
    // No path, an unreadable file and a file without a VAG duration all end the same way, with
    // ticks empty.
    game::GameState& game = play.game.game;
    const std::optional<std::string> path = game::voice_line_path(id, help.voice_bank, play.level);
    std::optional<uint64_t> ticks;
    std::vector<uint8_t> bytes;
    if (path) {
        if (auto read = read_data_file(help.data_dir, help.data_dir / *path)) {
            bytes = std::move(read).value();
            ticks = game::vag_duration_ticks(bytes);
        }
    }
    const std::string line = fmt::format("help: tick {}: voice line {} ({}): {}\n", play.tick(), id,
                                         path ? *path : std::string("no stream"),
                                         ticks ? fmt::format("{} ticks", *ticks) : std::string("missing"));
    // A failed load also drops the line held before, so a later play command cannot start the old
    // one.
    if (ticks) {
        help.loaded_line = std::move(bytes);
    } else {
        help.loaded_line.reset();
    }
    // The machine is told of a failure too, with a length of 0 ticks.
    game::help_voice_loaded(game, game.help_machine, ticks.has_value(), ticks.value_or(0));
    return line;
}

}  // namespace

void SceneVoiceAudio::play_indexed_sound(AudioState& audio, const game::SoundRequest& request) {
    const game::VoiceTable& table = audio.voice_table;
    // The history is a ring of four points: index 6 reads slot 2.
    const game::SlotPoint heard = qz::at(table.listener_history, game::narrow<size_t>(table.history_index % 4));
    // Capped before the narrowing, so a number too large for 32 bits becomes INT32_MAX and cannot
    // wrap round to a valid sound.
    const int32_t index = game::narrow<int32_t>(std::min<uint64_t>(request.sound, INT32_MAX));
    game::play_indexed_sound(audio, index, 0, game::SoundSource{}, game::SoundHero{}, heard, audio.voice_seed, 0);
}

void SceneVoiceAudio::stream_start(AudioState& audio, std::span<const uint8_t> line) {
    // The speech gets its own shared copy of the bytes, because loaded_line may be reset or
    // replaced by a later command while the speech still uses them.
    game::scene_speech_start(audio, std::make_shared<const std::vector<uint8_t>>(line.begin(), line.end()));
}

void SceneVoiceAudio::stream_stop(AudioState& audio) { game::scene_speech_stop(audio); }

uint8_t help_scene_flag(const Play& play) { return play.game.game.scene_flag; }

std::string serve_help_and_voice(Play& play, HelpVoice& help, AudioState* audio, const StartState* start,
                                 const TickResult& result) {
    game::GameState& game = play.game.game;
    game::HelpMachine& machine = game.help_machine;
    // Emptied before the events are applied, so entries from the previous tick do not carry over.
    machine.opened.clear();
    game::help_events_apply(game, machine);
    const bool scene = help_scene_flag(play) != 0;
    const game::HeroRecord& hero = play.game.tick.hero;
    if (!result.single_step && !scene && hero.active_body == 0 && result.outcome.kind == 0) {
        const game::HelpHintInput hints{hero.state, hero.state_kind, hero.owned_items, play.inventory_snapshot.values,
                                        play.tick()};
        for (const auto& [id, index] : game::help_hint_requests(hints, game.help_state))
            game::help_request(game, id, index);
    }
    // The forced request of the first tick.
    if (play.hud_help.present != 0) {
        // Cleared as it is taken, so the request is made once. It stands outside the hint
        // conditions and so also goes through in a scene or a single step.
        play.hud_help.present = 0;
        game.help_forced = 1;
        game.help_forced_word = -1;
        const std::optional<uint32_t> found = game::help_table_find(game.help_state, play.hud_help.id);
        // An id that is not in the help table is still requested, with index 0.
        game::help_request(game, play.hud_help.id, found.value_or(0));
    }
    if (result.single_step || scene) {
        game::help_voice_step(game, machine);
    } else {
        game::help_frame_step(game, machine, help_tick_input(play, start));
    }

    // Both queues are emptied even without audio, so sounds do not pile up and play late. Anything
    // queued while the commands are being served waits for the next call.
    const std::vector<game::SoundRequest> sounds = std::exchange(game.sound_requests, {});
    const std::vector<uint64_t> commands = std::exchange(machine.voice_commands, {});
    if (audio) {
        for (const game::SoundRequest& s : sounds) help.audio->play_indexed_sound(*audio, s);
    }
    std::string lines;
    for (const uint64_t command : commands) {
        switch (game::voice_command_kind(command)) {
        case game::kVoiceCommandPlay:
            // Starts the stream only when a line is loaded, bit 0x100 of the command is set and
            // there is audio; otherwise the command does nothing.
            if (help.loaded_line && (command & 0x100) != 0 && audio) help.audio->stream_start(*audio, *help.loaded_line);
            break;
        case game::kVoiceCommandStop: {
            // Noted before the reset, because the stream is stopped only if a line was loaded. The
            // line itself is dropped in either case.
            const bool had = help.loaded_line.has_value();
            help.loaded_line.reset();
            // While the game keeps help texts away the stream is its own: not stopped.
            if (had && audio && game.help_blocked == 0) help.audio->stream_stop(*audio);
            break;
        }
        case game::kVoiceCommandLoad:
            // Served in queue order, so a play command later in the same list already finds the
            // new line.
            lines += help_voice_load(play, help, game::voice_command_id(command));
            break;
        default:
            break;
        }
    }
    if (!lines.empty()) {
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);
    }
    return lines;
}

bool save_help_logs(const Play& play, StartState& start) { return game::help_log_save(play.game.game, start.progress); }

void install_help_log_table(game::GameState& state, const std::filesystem::path& data_dir, uint32_t level,
                            const std::optional<LevelBlock>& block) {
    // Done before the overlay is read, so the level block is taken in even when the function
    // returns early below.
    install_level_block(state, block);
    auto overlay = read_level_file(data_dir, level, "overlay.bin");
    // Level 1's overlay serves as a reference for the table reader. It is optional: if it cannot
    // be read, the reader gets none.
    auto reference = read_level_file(data_dir, 1, "overlay.bin");
    if (!overlay) {
        std::fputs("gameplay: overlay not read: no help log table\n", stderr);
        std::fflush(stderr);
        return;
    }
    // Only a view of the reference buffer, which must stay alive until the table has been read
    // below.
    std::optional<std::span<const uint8_t>> ref;
    if (reference) ref = std::span<const uint8_t>(*reference);
    state.help_state.help_table =
        std::make_shared<const std::vector<uint16_t>>(game::read_help_log_table(*overlay, ref));
}

}  // namespace qz::engine::gameplay
