/*
 * Queues the hero's sound requests as commands and later runs them, in queue order, against the
 * tick's sound services. A looping sound belongs to a slot: loop_voices holds the voice its start
 * returned, with -1 for none, and loop_sound_slots remembers how that voice must be stopped. The
 * start and stop functions touch only the hero record, so a queued start gets its voice at the
 * next flush.
 */
#include "qz-game/src/hero/sound_queue.hpp"

#include <utility>
#include <vector>

#include "core/src/checked.hpp"

namespace qz::game {

void hero_flush_sound_queue(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed) {
    // Walking a local batch keeps the loop's references valid even if hero.sound_commands grows
    // meanwhile.
    const std::vector<HeroSoundCommand> batch = std::exchange(hero.sound_commands, {});
    for (const HeroSoundCommand& c : batch) {
        switch (c.kind) {
            case sound_command::kStartLoop:
                at(hero.loop_voices, c.slot) = sound.sound_play_for_moby(moby, c.sound, 4, seed);
                break;
            case sound_command::kPlayOnce:
                sound.sound_play_for_moby(moby, c.sound, c.flags, seed);
                break;
            case sound_command::kStopOwn:
                sound.sound_stop_own(c.voice);
                break;
            case sound_command::kStartLoopAt:
                at(hero.loop_voices, c.slot) = sound.sound_play_at(c.owner, c.class_id, c.position, c.sound, 4, seed);
                break;
            case sound_command::kStopOwnedBy:
                sound.sound_stop_owned_by(c.owner, c.voice);
                break;
            default:
                break;
        }
    }
}

namespace {

// Covers the gap between queueing and flushing, while loop_voices still reads -1. Without it a
// start repeated before the flush would queue twice, and the second voice would overwrite the
// first in the slot.
bool start_waiting(const HeroRecord& hero, uint64_t slot) {
    for (const HeroSoundCommand& c : hero.sound_commands)
        if ((c.kind == sound_command::kStartLoop || c.kind == sound_command::kStartLoopAt) && c.slot == slot)
            return true;
    return false;
}

}  // namespace

void hero_loop_sound_start(HeroRecord& hero, uint64_t slot, uint32_t sound) {
    LoopSoundSlot& s = at(hero.loop_sound_slots, slot);
    s.stop_mode = 0;
    if (at(hero.loop_voices, slot) != -1 || start_waiting(hero, slot)) return;
    HeroSoundCommand c;
    c.kind = sound_command::kStartLoop;
    c.sound = sound;
    c.slot = slot;
    hero.sound_commands.push_back(c);
}

void hero_loop_sound_start_at(HeroRecord& hero, uint64_t slot, uint16_t class_id, const HeroVec3& position,
                              uint32_t sound, uint64_t owner) {
    LoopSoundSlot& s = at(hero.loop_sound_slots, slot);
    s.stop_mode = 1;
    s.owner = owner;
    if (at(hero.loop_voices, slot) != -1 || start_waiting(hero, slot)) return;
    HeroSoundCommand c;
    c.kind = sound_command::kStartLoopAt;
    c.class_id = class_id;
    c.position = position;
    c.sound = sound;
    c.slot = slot;
    c.owner = owner;
    hero.sound_commands.push_back(c);
}

void hero_loop_sound_stop(HeroRecord& hero, uint64_t slot) {
    // The slot is freed at once, so a second stop does nothing, and a start made right after it
    // queues behind this stop and runs after it.
    const int32_t voice = std::exchange(at(hero.loop_voices, slot), -1);
    if (voice == -1) return;
    const LoopSoundSlot& s = at(hero.loop_sound_slots, slot);
    HeroSoundCommand c;
    c.voice = voice;
    if (s.stop_mode == 1) {
        c.kind = sound_command::kStopOwnedBy;
        c.owner = s.owner;
    } else {
        c.kind = sound_command::kStopOwn;
    }
    hero.sound_commands.push_back(c);
}

void hero_release_loop_slots(HeroRecord& hero) {
    for (uint64_t slot = 0; slot < hero.loop_voices.size(); ++slot) hero_loop_sound_stop(hero, slot);
}

}  // namespace qz::game
