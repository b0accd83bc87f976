/*
 * Plays what the item code queued during the tick and records which gadget loops still sound.
 * gadget_sound_step empties the queues in the hero's equipment, plays the plain ids at the held
 * item and hands each queued command to gs_run. That function keeps started voices in
 * hero.loop_voices or equipment.gadget_loops, where later stop and pitch commands find them. Two
 * small helpers apart from the sounds report a held button and place a model point.
 */
#include "qz-game/src/hero/gadgets/gadget_sound.hpp"

#include <utility>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

uint32_t gs_low(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFFFFFFu); }
uint32_t gs_high(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

// The point whose x is `word` and whose y and z are the two halves of `pair`.
HeroVec3 gs_point(uint32_t word, uint64_t pair) {
    // The words are taken as float bit patterns, not converted as numbers: the pair
    // 0x3F80000040000000 gives y 2.0 and z 1.0.
    return {Ps2Float::from_bits(word), Ps2Float::from_bits(gs_low(pair)), Ps2Float::from_bits(gs_high(pair))};
}

int32_t& gs_loop_slot(HeroRecord& hero, uint64_t slot) { return qz::at(hero.loop_voices, narrow<size_t>(slot)); }
GadgetLoop& gs_loop(HeroRecord& hero, uint64_t loop) {
    return qz::at(hero.equipment.gadget_loops, narrow<size_t>(loop));
}

// The meaning of the command's fields depends on its kind: word is a sound for some, and a voice,
// a pitch or the bits of an x coordinate for others. Kinds 0 and 3 overwrite a loop_voices slot
// without stopping what it held, while 5, 6 and 7 work on a gadget loop entry. Kinds without a
// case of their own reach the default.
void gs_run(HeroRecord& hero, const MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed,
            const GadgetSoundCommand& c) {
    const int32_t voice_word = wrapping_cast<int32_t>(c.word);
    switch (c.kind) {
        case 0: gs_loop_slot(hero, c.a) = sound.sound_play_for_moby(hero_moby, c.word, 4, seed); break;
        case 1: sound.sound_play_for_moby(hero_moby, c.word, gs_low(c.a), seed); break;
        case 2: sound.sound_stop_own(voice_word); break;
        case 3: {
            const int32_t v = sound.sound_play_class_at(narrow<uint16_t>(c.d), gs_point(c.word, c.a), c.sub,
                                                        gs_low(c.b), seed);
            gs_loop_slot(hero, c.c) = v;
            break;
        }
        case 5: {
            GadgetLoop& loop = gs_loop(hero, c.b);
            // A start may be queued every tick while a loop should sound. This test lets the
            // running voice go on instead of starting another over it, and restarts a loop whose
            // voice has ended.
            if (loop.active != 0 && sound.sound_voice_active(loop.voice)) break;
            if (!hero.held_item) break;
            const int32_t v = sound.sound_play_class_at(hero.held_item->held_item_class,
                                                        hero.held_item->held_item_position, c.word, gs_low(c.a), seed);
            // A negative voice leaves the loop inactive, so the next start command tries again.
            loop.active = v >= 0 ? 1 : 0;
            loop.voice = v;
            break;
        }
        case 6: {
            GadgetLoop& loop = gs_loop(hero, c.a);
            // The voice number stays in the entry after a stop, so the active flag alone tells
            // whether it still belongs to this loop. A second stop therefore does nothing.
            const bool was_active = loop.active != 0;
            loop.active = 0;
            if (was_active) sound.sound_stop_own(loop.voice);
            break;
        }
        case 7: {
            const GadgetLoop& loop = gs_loop(hero, c.a);
            if (loop.active != 0) sound.sound_set_pitch(loop.voice, voice_word);
            break;
        }
        case 8:
            // The sound request carries one parameter: the low half of b.
            sound.sound_play_class_at(narrow<uint16_t>(c.c), gs_point(c.word, c.a), c.sub, gs_low(c.b), seed);
            break;
        default: sound.sound_stop_if_playing(voice_word, gs_low(c.a)); break;
    }
}

}  // namespace

void gadget_sound_step(HeroRecord& hero, const MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed) {
    HeroEquipment& e = hero.equipment;
    // 1, 2. The held model's sound ids.
    std::vector<int32_t> ids = std::exchange(e.trigger_sounds, {});
    // Both lists are emptied even when nothing is held, so ids queued without an item are dropped,
    // not played later.
    const std::vector<int32_t> late = std::exchange(e.late_trigger_sounds, {});
    ids.insert(ids.end(), late.begin(), late.end());
    if (hero.held_item)
        for (const int32_t id : ids)
            sound.sound_play_class_at(hero.held_item->held_item_class, hero.held_item->held_item_position,
                                      wrapping_cast<uint32_t>(id), 0, seed);
    // 3. The queue, up to its end mark.
    const std::vector<GadgetSoundCommand> queue = std::exchange(e.gadget_sound_queue, {});
    for (const GadgetSoundCommand& c : queue) {
        // Commands after the mark are dropped too, since the whole queue has already been taken
        // out of the equipment.
        if (c.kind == -1) break;
        gs_run(hero, hero_moby, sound, seed, c);
    }
    // 4. Which loops still play.
    for (size_t i = 0; i < e.gadget_loops.size(); ++i) {
        const GadgetLoop& loop = e.gadget_loops[i];
        // Asked after the queue has run, so starts and stops of this tick count. A voice that
        // ended by itself clears only this byte; the loop's active flag stays set.
        e.gadget_loop_playing[i] = loop.active != 0 && sound.sound_voice_active(loop.voice) ? 1 : 0;
    }
}

void trespasser_handler(HeroRecord& hero, const PadState* pad) {
    // Without a pad the byte is 0; otherwise one matching bit of the mask is enough.
    hero.equipment.trespasser = pad && (pad->buttons & hero.attack_button_mask) != 0 ? 1 : 0;
}

std::array<float, 3> point_of_model(std::span<const std::array<float, 4>> points,
                                    const std::array<std::array<float, 3>, 3>& rows,
                                    const std::array<float, 3>& translation, size_t index) {
    const std::array<float, 4>& p = qz::at(points, index);
    std::array<float, 3> out{};
    // The point (1, 2, 0) with identity rows and translation (10, 0, 0) becomes (11, 2, 0).
    for (size_t k = 0; k < 3; ++k) out[k] = translation[k] + p[0] * rows[0][k] + p[1] * rows[1][k] + p[2] * rows[2][k];
    return out;
}

}  // namespace qz::game
