// The recording fake of the audio state's tick steps, for every test that
// hands the tick its audio side. Each step is kept in order with what it was
// handed and the music track of channel A as the step found it. With
// `marks_track` the frame update and the mix each move that track on by
// one, so a test sees that every step had the state itself; `on_mix` runs
// inside the mix (a step that reaches for something while the hook holds
// the audio state).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qz-engine/src/gameplay/services/tick_audio.hpp"
#include "qz-game/src/audio/audio_state.hpp"

namespace qz::engine::gameplay {

class RecordingAudioTickSteps final : public AudioTickSteps {
public:
    enum class Kind { kFrameUpdate, kMix, kSubmit };
    struct Step {
        Kind kind = Kind::kFrameUpdate;
        uint16_t track = 0;  // channel A's track as the step found it
        // The frame update's.
        AudioListenerRecord listener;
        uint64_t tick = 0;
        uint32_t seed = 0;
        const game::MobyArray* table = nullptr;
        size_t mobys = 0;
        std::vector<game::SceneEvent> scene_events;
        uint32_t samples = 0;  // the mix's
    };

    bool marks_track = false;
    std::function<void(AudioState&)> on_mix;
    std::vector<Step> steps;

    // The frame updates only, in order.
    std::vector<Step> frame_updates() const {
        std::vector<Step> out;
        for (const Step& s : steps) {
            if (s.kind == Kind::kFrameUpdate) out.push_back(s);
        }
        return out;
    }

    void audio_frame_update(AudioState& audio, const AudioListenerRecord& listener, uint64_t tick, uint32_t seed,
                            const game::MobyArray& table,
                            const std::vector<game::SceneEvent>& scene_events) override {
        Step& s = keep(Kind::kFrameUpdate, audio);
        s.listener = listener;
        s.tick = tick;
        s.seed = seed;
        s.table = &table;
        s.mobys = table.size();
        s.scene_events = scene_events;
        if (marks_track) audio.music.a.track += 1;
    }
    void mix_audio_frame(AudioState& audio, uint32_t samples) override {
        keep(Kind::kMix, audio).samples = samples;
        if (marks_track) audio.music.a.track += 1;
        if (on_mix) on_mix(audio);
    }
    void audio_submit_frame(AudioState& audio) override { keep(Kind::kSubmit, audio); }

private:
    Step& keep(Kind kind, const AudioState& audio) {
        Step& s = steps.emplace_back();
        s.kind = kind;
        s.track = audio.music.a.track;
        return s;
    }
};

}  // namespace qz::engine::gameplay
