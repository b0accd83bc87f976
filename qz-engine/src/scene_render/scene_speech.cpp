/*
 * Turns the audio commands of one step into scene events and passes them on in command order.
 * load_scene_speech walks the commands and scene_speech_event maps each to an event or to nothing.
 * For a speech line it goes through the slot's code and the file name to the bytes in the level
 * folder. Nothing is kept between calls; a line that fails leaves only its warning, in the log and
 * in the returned list.
 */
#include "qz-engine/src/scene_render/scene_speech.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/src/log.hpp"
#include "qz-engine/src/data/data_files.hpp"

namespace qz::engine {

namespace {

// The index is the language slot a command carries, so a change of order would send each moved
// slot to another language's files.
constexpr std::array<std::string_view, 6> kSceneSpeechCodes = {"en", "l1", "fr", "de", "es", "it"};

// The event of one command; none for a line without its speech (the warning
// then goes to `warnings`) and for a kind outside 0 .. 3.
std::optional<game::SceneEvent> scene_speech_event(const SceneSpeechContext& ctx, const game::SceneAudioCommand& c,
                                                   std::vector<std::string>& warnings) {
    switch (c.kind) {
        case 0: return game::SceneEvent{0, 0, nullptr};
        case game::kSceneAudioSpeech: {
            std::optional<std::vector<uint8_t>> bytes;
            if (const std::optional<std::string> name = scene_speech_file(c.c, c.d)) {
                // A failed read leaves bytes empty, just as a slot without a code does, so both
                // end in the one warning below.
                if (auto read = read_level_file(ctx.data_dir, ctx.level, *name)) bytes = std::move(read).value();
            }
            if (!bytes) {
                warnings.push_back(fmt::format("no speech for scene {} language {} ({})", ctx.scene, c.d, ctx.language));
                return std::nullopt;
            }
            // Taken before the return moves the vector away; a size past the int32_t range is cut
            // to its maximum.
            const auto length = static_cast<int32_t>(
                std::min<size_t>(bytes->size(), size_t{std::numeric_limits<int32_t>::max()}));
            return game::SceneEvent{1, length, std::make_shared<const std::vector<uint8_t>>(std::move(*bytes))};
        }
        case game::kSceneAudioStopSpeech: return game::SceneEvent{2, 0, nullptr};
        case game::kSceneAudioEnd: return game::SceneEvent{3, c.a, nullptr};
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::string_view> scene_speech_language_code(uint64_t slot) {
    if (slot >= kSceneSpeechCodes.size()) return std::nullopt;
    return kSceneSpeechCodes[static_cast<size_t>(slot)];
}

std::optional<std::string> scene_speech_file(uint64_t speech, uint64_t slot) {
    const std::optional<std::string_view> code = scene_speech_language_code(slot);
    if (!code) return std::nullopt;
    // Speech 7 in slot 2 gives "speech/07_fr.bin"; a number of three digits keeps them all.
    return fmt::format("speech/{:02}_{}.bin", speech, *code);
}

std::vector<std::string> load_scene_speech(const SceneSpeechContext& ctx,
                                           std::span<const game::SceneAudioCommand> commands,
                                           const SceneEventSink& push) {
    std::vector<std::string> warnings;
    for (const game::SceneAudioCommand& c : commands) {
        // The list grows over the whole call, so only what this command added is logged and no
        // warning is logged twice.
        const size_t before = warnings.size();
        std::optional<game::SceneEvent> event = scene_speech_event(ctx, c, warnings);
        for (size_t k = before; k < warnings.size(); ++k) log_warn("scene", "{}", warnings[k]);
        // An empty sink is skipped, since calling an empty std::function throws.
        if (event && push) push(std::move(*event));
    }
    return warnings;
}

}  // namespace qz::engine
