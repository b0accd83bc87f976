// The hero's sound commands: state handlers queue HeroSoundCommand records
// and keep up to eight looping sounds in numbered slots; the flush runs the
// queue through the tick's sound services and keeps the voices of started
// looping sounds in their slots.
#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

struct MobyRecord;

// Takes the whole queue and runs it in order (commands queued meanwhile wait
// for the next flush).
void hero_flush_sound_queue(HeroRecord& hero, const MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed);

// The producers' convention. Start: the slot's stop mode (and owner) set,
// then the start command queued only while the slot is free and no start
// for it waits. Stop: the slot's voice taken and, when there was one, a stop
// command queued in the slot's stop mode.
void hero_loop_sound_start(HeroRecord& hero, uint64_t slot, uint32_t sound);
void hero_loop_sound_start_at(HeroRecord& hero, uint64_t slot, uint16_t class_id, const HeroVec3& position,
                              uint32_t sound, uint64_t owner);
void hero_loop_sound_stop(HeroRecord& hero, uint64_t slot);
// Every slot stopped that way.
void hero_release_loop_slots(HeroRecord& hero);

}  // namespace qz::game
