// The tick's sound services: the class sounds that the hero and the game
// logic start, query and stop on the audio state's 30 voices, the sound
// triggers of animation sequences among them. Without an audio state every
// operation does nothing and answers -1 or false.
#pragma once

#include <cstdint>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/class_records.hpp"
#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-game/src/core/borrow_cell.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::engine::gameplay {

// The data of the tick's sound services, in slot-table order.
struct TickSoundData {
    const ClassRecordLookup* classes = nullptr;          // the class records; absent: none found
    uint64_t owner = 0;                                  // the sound owner id
    uint64_t tick = 0;
    game::BorrowCell<AudioState>* audio = nullptr;       // absent without an audio state
    const formats::MobyBindPose* hero_class = nullptr;   // the record of class 0
    SoundListener listener;
};

class EngineTickSoundServices final : public game::TickSoundServices {
public:
    EngineTickSoundServices(TickSoundData data, SoundStarts& starts) : data_(data), starts_(starts) {}

    void sound_play_anim_steps(const game::MobyRecord& moby, const game::HeroAnimQuery& before,
                               const game::HeroAnimQuery& after, uint32_t& seed) override;
    int32_t sound_play_for_moby(const game::MobyRecord& moby, uint32_t sound, uint32_t flags,
                                uint32_t& seed) override;
    void sound_stop_own(int32_t voice) override;
    void sound_stop_owned_by(uint64_t owner, int32_t voice) override;
    int32_t sound_play_class_at(uint16_t class_id, const game::HeroVec3& point, uint32_t sound, uint32_t value,
                                uint32_t& seed) override;
    void sound_play_level_class(const game::MobyRecord& moby, uint32_t level, uint8_t sound, uint8_t variant,
                                bool flag, uint32_t& seed) override;
    bool sound_voice_active(int32_t voice) override;
    int32_t sound_play_at(uint64_t owner, uint16_t class_id, const game::HeroVec3& point, uint32_t sound,
                          uint32_t flags, uint32_t& seed) override;
    // Stores the voice's pitch word.
    void sound_set_pitch(int32_t voice, int32_t value) override;
    void sound_stop_if_playing(int32_t voice, uint32_t sound) override;

private:
    int32_t play(const SoundRequest& request, uint32_t& seed);
    void stop_if_owned(uint64_t owner, int32_t voice);

    TickSoundData data_;
    SoundStarts& starts_;
};

}  // namespace qz::engine::gameplay
