// The audio side of a death reload: the audio state starts again for the
// level and, when the hero comes back at a checkpoint, the reverb and music
// kept there return.
#pragma once

#include "qz-engine/src/gameplay/seams.hpp"

namespace qz::engine::gameplay {

class AudioReload {
public:
    virtual ~AudioReload() = default;
    virtual void audio_reload(AudioState& audio, bool checkpoint) = 0;
};

// restart_level_audio with the checkpoint as its restore flag.
class LevelAudioReload final : public AudioReload {
public:
    void audio_reload(AudioState& audio, bool checkpoint) override { game::restart_level_audio(audio, checkpoint); }
};

}  // namespace qz::engine::gameplay
