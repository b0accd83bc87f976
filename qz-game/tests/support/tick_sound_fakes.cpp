/*
 * Notes each sound call in the log, if there is one, and gives scripted answers in place of real
 * voices. Plays that return a voice go through answer_voice(), so with voice 10 and voice_step 2
 * they answer 10, then 12. The plays also advance the caller's seed by seed_steps, while stops,
 * pitch changes and queries leave it alone.
 */
#include "qz-game/tests/support/tick_sound_fakes.hpp"

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game::test {

// Only the slot is noted; the two animation queries and the seed go unused.
void RecordingTickSound::sound_play_anim_steps(const MobyRecord& moby, const HeroAnimQuery&, const HeroAnimQuery&,
                                               uint32_t&) {
    note("sound.anim_steps", moby.slot_index);
}
int32_t RecordingTickSound::sound_play_for_moby(const MobyRecord& moby, uint32_t sound, uint32_t flags,
                                                uint32_t& seed) {
    note("sound.play", moby.slot_index, sound, flags);
    seed += seed_steps;
    return answer_voice();
}
void RecordingTickSound::sound_stop_own(int32_t v) { note("sound.stop", v); }
void RecordingTickSound::sound_stop_owned_by(uint64_t owner, int32_t v) { note("sound.stop_owned", owner, v); }
int32_t RecordingTickSound::sound_play_class_at(uint16_t class_id, const HeroVec3& point, uint32_t sound,
                                                uint32_t value, uint32_t& seed) {
    note("sound.play_class_at", class_id, sound, value);
    // The point isn't in the log entry; it is kept here, in the same order as those entries.
    class_at_points.push_back(point);
    seed += seed_steps;
    return answer_voice();
}
// Moves the seed but returns nothing, so `voice` doesn't advance.
void RecordingTickSound::sound_play_level_class(const MobyRecord& moby, uint32_t level, uint8_t sound,
                                                uint8_t variant, bool flag, uint32_t& seed) {
    note("sound.level_class", moby.slot_index, level, sound, variant, flag);
    seed += seed_steps;
}
bool RecordingTickSound::sound_voice_active(int32_t v) {
    note("sound.active", v);
    return active || live.contains(v);
}
// The point is dropped here, unlike in the class plays.
int32_t RecordingTickSound::sound_play_at(uint64_t owner, uint16_t class_id, const HeroVec3&, uint32_t sound,
                                          uint32_t flags, uint32_t& seed) {
    note("sound.play_at", owner, class_id, sound, flags);
    seed += seed_steps;
    return answer_voice();
}
void RecordingTickSound::sound_set_pitch(int32_t v, int32_t value) { note("sound.pitch", v, value); }
void RecordingTickSound::sound_stop_if_playing(int32_t v, uint32_t sound) { note("sound.stop_if", v, sound); }

}  // namespace qz::game::test
