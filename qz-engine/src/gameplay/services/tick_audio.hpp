// The tick's audio step: once per tick that advances the tick counter the
// game logic hands the audio side the moby table, the hero and the camera;
// the audio state then hears from there, mixes one tick of output (800
// samples at 48,000 a second) and submits it. The audio state's own steps are
// reached through `AudioTickSteps`.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/borrow_cell.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::engine::gameplay {

// One tick of output at 48,000 samples a second.
inline constexpr uint32_t kAudioTickSamples = 800;

// Where the audio side hears from in one tick; every float finite (a
// non-finite one becomes the largest finite float of its sign).
struct AudioListenerRecord {
    std::array<formats::Ps2Float, 3> hero_position{};
    std::array<formats::Ps2Float, 3> camera_position{};
    std::array<formats::Ps2Float, 9> camera_rows{};  // the camera view's three rows
    formats::Ps2Float hero_water_level{};            // the hero float the particles get as well
    uint8_t listener_byte = 0;                       // the audio state's underwater byte
    friend bool operator==(const AudioListenerRecord&, const AudioListenerRecord&) = default;
};

AudioListenerRecord audio_listener_record(const game::HeroRecord& hero, const game::CameraOutput& view,
                                          const AudioState& audio);

// The audio state's own steps of one tick, in the order the hook calls them.
class AudioTickSteps {
public:
    virtual ~AudioTickSteps() = default;
    // The game side's audio step; `scene_events` are the events the hook
    // drained from the process-wide scene event queue for it, oldest first,
    // which the step runs on its scene voice in that order.
    virtual void audio_frame_update(AudioState& audio, const AudioListenerRecord& listener, uint64_t tick,
                                    uint32_t seed, const game::MobyArray& table,
                                    const std::vector<game::SceneEvent>& scene_events) = 0;
    // Drains the queued sound commands and renders `samples` stereo samples.
    virtual void mix_audio_frame(AudioState& audio, uint32_t samples) = 0;
    // Pushes the mixed samples into the output ring.
    virtual void audio_submit_frame(AudioState& audio) = 0;
};

// The hook over the audio cell: borrows it for the length of the call,
// drains the scene event queue and runs the three steps.
class EngineTickAudioHook final : public game::TickAudioHook {
public:
    EngineTickAudioHook(game::BorrowCell<AudioState>& audio, AudioTickSteps& steps) : audio_(audio), steps_(steps) {}
    void tick_audio(const game::MobyArray& table, const game::HeroRecord& hero, const game::CameraOutput& view,
                    uint32_t seed, uint64_t frame) override;

private:
    game::BorrowCell<AudioState>& audio_;
    AudioTickSteps& steps_;
};

}  // namespace qz::engine::gameplay
