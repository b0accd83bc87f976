// A mixer that records the frames each call asks for and whether the
// buffer came empty, and appends that many frames carrying the call's
// number (1 for the first) on the left.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-engine/src/audio_out/audio_out.hpp"

namespace qz::engine::audio_out {

class RecordingFrameMixer final : public FrameMixer {
public:
    std::vector<uint64_t> asked;
    std::vector<bool> came_empty;
    void mix_audio_frame(game::AudioState&, uint64_t frames, std::vector<StereoFrame>& out) override {
        asked.push_back(frames);
        came_empty.push_back(out.empty());
        out.resize(out.size() + frames, StereoFrame{static_cast<int16_t>(asked.size()), 0});
    }
    int calls() const { return static_cast<int>(asked.size()); }
};

}  // namespace qz::engine::audio_out
