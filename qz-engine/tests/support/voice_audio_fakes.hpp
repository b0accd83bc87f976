// What the help machine asked of the audio, in order: "sound <sound> <row>",
// "start <n> bytes" and "stop", into `log` (its own `calls` unless pointed
// at a test's list).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/gameplay/help_voice.hpp"

namespace qz::engine::gameplay {

class RecordingVoiceAudio final : public VoiceAudio {
public:
    std::vector<std::string> calls;
    std::vector<std::string>* log = &calls;
    RecordingVoiceAudio() = default;
    RecordingVoiceAudio(const RecordingVoiceAudio&) = delete;
    RecordingVoiceAudio& operator=(const RecordingVoiceAudio&) = delete;
    void play_indexed_sound(AudioState&, const game::SoundRequest& r) override {
        log->push_back(fmt::format("sound {} {}", r.sound, r.moby_row));
    }
    void stream_start(AudioState&, std::span<const uint8_t> line) override {
        log->push_back(fmt::format("start {} bytes", line.size()));
    }
    void stream_stop(AudioState&) override { log->push_back("stop"); }
};

}  // namespace qz::engine::gameplay
