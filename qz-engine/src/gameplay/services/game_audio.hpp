// The audio state's own routines behind the engine's sound seams: the four
// play routines and the sample-point selection behind `SoundStarts`, and the
// game audio step behind `AudioTickSteps`. Mixing and submitting the frame
// stay neutral until the mixer and the output stage exist.
#pragma once

#include <memory>

#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-engine/src/gameplay/services/tick_audio.hpp"
#include "qz-game/src/audio/audio_frame.hpp"
#include "qz-game/src/audio/scene.hpp"

namespace qz::engine::gameplay {

class GameSoundStarts final : public SoundStarts {
public:
    int32_t play_request(AudioState& audio, const SoundStartContext& ctx, const SoundRequest& request,
                         uint32_t& seed) override;
    // The footstep: surface and three selectors.
    int32_t play_request4(AudioState& audio, const SoundStartContext& ctx, uint64_t owner, uint64_t tick,
                          const std::array<formats::Ps2Float, 3>& position, const std::array<uint32_t, 4>& words,
                          uint32_t& seed) override;
    int32_t play_class_sound(AudioState& audio, const SoundStartContext& ctx, const game::MobyEvent& event,
                             uint32_t& seed) override;
    int32_t play_indexed_sound(AudioState& audio, const SoundStartContext& ctx, uint32_t entry, uint32_t sound,
                               uint32_t& seed) override;
    // `entry` counts from the list's start (the caller's entry + 2).
    int32_t play_listed_sound(AudioState& audio, const SoundStartContext& ctx, uint32_t entry, uint32_t sound,
                              const game::SoundSource& source, uint64_t frame, uint32_t& seed) override;
    void ambience_at(AudioState& audio, const std::array<formats::Ps2Float, 3>& position) override;
};

// The moby table as the voice players' owners: a slot's position while it
// is in the table and its state is at most 252.
class MobyTableOwners final : public game::VoiceOwners {
public:
    explicit MobyTableOwners(const game::MobyArray& table) : table_(table) {}
    std::optional<game::SlotPoint> moby_position(uint32_t owner) const override;

private:
    const game::MobyArray& table_;
};

game::ListenerFrame listener_frame_of(const AudioListenerRecord& record);

// The game audio step over the level's collision; the mixer and the output
// ring stay neutral (their parts are not built yet).
class GameAudioTickSteps final : public AudioTickSteps {
public:
    explicit GameAudioTickSteps(std::shared_ptr<game::AudioFrameNeighbours> neighbours =
                                    std::make_shared<game::GameAudioFrameNeighbours>())
        : neighbours_(std::move(neighbours)) {}
    void audio_frame_update(AudioState& audio, const AudioListenerRecord& listener, uint64_t tick, uint32_t seed,
                            const game::MobyArray& table, const std::vector<game::SceneEvent>& scene_events) override;
    void mix_audio_frame(AudioState&, uint32_t) override {}
    void audio_submit_frame(AudioState&) override {}

private:
    std::shared_ptr<game::AudioFrameNeighbours> neighbours_;
};

}  // namespace qz::engine::gameplay
