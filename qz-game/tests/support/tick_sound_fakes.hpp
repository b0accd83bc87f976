// The recording fake of the sound services the tick hands the hero code:
// each operation is logged when a log is given, every play answers `voice`
// (which then moves on by `voice_step`) and takes `seed_steps` steps of the
// seed (as a voice's draws would), and the voice query answers `active`, or
// true for a voice in `live`.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::game::test {

struct RecordingTickSound final : TickSoundServices {
    RecordingTickSound() = default;
    explicit RecordingTickSound(CallLog& l) : log(&l) {}
    CallLog* log = nullptr;
    int32_t voice = 0;        // what the play operations answer
    uint32_t seed_steps = 0;  // how far each play moves the seed
    bool active = false;      // what the voice query answers
    int32_t voice_step = 0;   // how far `voice` moves after each play that answers it
    std::set<int32_t> live;   // the voices that still play whatever `active` says
    std::vector<HeroVec3> class_at_points;  // the points of the class plays, in order
    void sound_play_anim_steps(const MobyRecord& moby, const HeroAnimQuery& before, const HeroAnimQuery& after,
                               uint32_t& seed) override;
    int32_t sound_play_for_moby(const MobyRecord& moby, uint32_t sound, uint32_t flags, uint32_t& seed) override;
    void sound_stop_own(int32_t voice) override;
    void sound_stop_owned_by(uint64_t owner, int32_t voice) override;
    int32_t sound_play_class_at(uint16_t class_id, const HeroVec3& point, uint32_t sound, uint32_t value,
                                uint32_t& seed) override;
    void sound_play_level_class(const MobyRecord& moby, uint32_t level, uint8_t sound, uint8_t variant, bool flag,
                                uint32_t& seed) override;
    bool sound_voice_active(int32_t voice) override;
    int32_t sound_play_at(uint64_t owner, uint16_t class_id, const HeroVec3& point, uint32_t sound, uint32_t flags,
                          uint32_t& seed) override;
    void sound_set_pitch(int32_t voice, int32_t value) override;
    void sound_stop_if_playing(int32_t voice, uint32_t sound) override;

private:
    int32_t answer_voice() { return std::exchange(voice, voice + voice_step); }
    template <class... Args>
    void note(std::string_view name, const Args&... args) {
        if (log) log->add(name, args...);
    }
};

// No voice for anything: every play answers -1.
inline RecordingTickSound quiet_tick_sound() {
    RecordingTickSound s;
    s.voice = -1;
    return s;
}

}  // namespace qz::game::test
