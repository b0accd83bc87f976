#pragma once

#include "qz-engine/src/gameplay/services/sound_provider.hpp"

namespace qz::engine::gameplay {

// A base for recording fakes of the sound starts: every start answers -1
// (nothing started) and no ambience applies, so a fake overrides only the
// starts its test looks at.
class SilentSoundStarts : public SoundStarts {
public:
    int32_t play_request(AudioState&, const SoundStartContext&, const SoundRequest&, uint32_t&) override {
        return -1;
    }
    int32_t play_request4(AudioState&, const SoundStartContext&, uint64_t, uint64_t,
                          const std::array<formats::Ps2Float, 3>&, const std::array<uint32_t, 4>&,
                          uint32_t&) override {
        return -1;
    }
    int32_t play_class_sound(AudioState&, const SoundStartContext&, const game::MobyEvent&, uint32_t&) override {
        return -1;
    }
    int32_t play_indexed_sound(AudioState&, const SoundStartContext&, uint32_t, uint32_t, uint32_t&) override {
        return -1;
    }
    int32_t play_listed_sound(AudioState&, const SoundStartContext&, uint32_t, uint32_t, const game::SoundSource&,
                              uint64_t, uint32_t&) override {
        return -1;
    }
    void ambience_at(AudioState&, const std::array<formats::Ps2Float, 3>&) override {}
};

}  // namespace qz::engine::gameplay
