// The audio side of a death reload: the audio state starts again for the
// level and, when the hero comes back at a checkpoint, the music kept there
// returns. The audio system provides it; until it does, the stand-in leaves
// the state as it is.
#pragma once

#include "qz-engine/src/gameplay/seams.hpp"

namespace qz::engine::gameplay {

class AudioReload {
public:
    virtual ~AudioReload() = default;
    virtual void audio_reload(AudioState& audio, bool checkpoint) = 0;
};

class AudioReloadStandIn final : public AudioReload {
public:
    void audio_reload(AudioState&, bool) override {}
};

}  // namespace qz::engine::gameplay
