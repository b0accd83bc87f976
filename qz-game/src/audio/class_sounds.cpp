/*
 * Resolves a sound request to a definition with find_sound_def, hands that to start_voice and
 * stamps the voice slot it gets back with the index used for the lookup. The two level-list calls
 * share cs_play_level_entry, while class sounds and footsteps do their own lookup. The result is
 * the voice slot, or a negative number when nothing started. With tracing on, a failed lookup is
 * recorded as well as a started voice.
 */
#include "qz-game/src/audio/class_sounds.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// The source value tells the callers apart: a class number from play_class_sound, -1 for
// footsteps, -2 for the level list.
void cs_trace(AudioState& audio, uint64_t tick, int32_t sound, uint32_t flags, int16_t source, int32_t slot) {
    if (!audio.class_sound_trace) return;
    audio.class_sound_trace->push_back(
        ClassSoundTrace{tick, static_cast<uint32_t>(sound), flags, source, slot < 0 ? -1 : slot});
}

SlotPoint cs_point(const std::array<Ps2Float, 3>& p) {
    return {formats::ps2_to_ieee(p[0]).to_host(), formats::ps2_to_ieee(p[1]).to_host(),
            formats::ps2_to_ieee(p[2]).to_host()};
}

// Entry `entry` of the level list with the request's source; request_id =
// entry on success.
int32_t cs_play_level_entry(AudioState& audio, uint64_t entry, uint32_t flags, const SoundSource& source,
                            const SoundHero& hero, const SlotPoint& listener, uint32_t& seed) {
    const std::optional<formats::SoundDef> def = find_sound_def(audio.level.defs, 0, 0, entry);
    if (!def) return -1;
    // Without a source the voice gets kind 2, owner 0 and a default position. With one, kind 1
    // marks the hero and kind 0 another moby.
    uint8_t kind = 2;
    uint32_t owner = 0;
    PositionSource a{};
    if (source.present == 1) {
        kind = hero.present && source.moby_slot == hero.id ? 1 : 0;
        owner = static_cast<uint32_t>(source.moby_slot & 0xffffffffu);
        a = PositionSource{1, cs_point(source.position)};
    }
    const int32_t slot = start_voice(audio.voice_table, *def, flags, owner, kind, a, PositionSource{}, 1024,
                                     listener, seed);
    if (slot >= 0) qz::at(audio.voice_table.slots, static_cast<size_t>(slot)).request_id = narrow<int16_t>(entry);
    return slot;
}

}  // namespace

int32_t play_class_sound(AudioState& audio, const ClassSoundPlayRequest& request, const SoundHero& hero,
                         const SlotPoint& listener, uint32_t& seed) {
    audio.class_requests += 1;
    int32_t slot = -1;
    // A negative sound looks nothing up, yet it is still counted in class_requests and traced with
    // slot -1.
    if (request.sound >= 0) {
        const std::optional<formats::SoundDef> def =
            find_sound_def(audio.level.defs, 1, request.sound_class, static_cast<uint64_t>(request.sound));
        if (def) {
            // The class test alone is enough, so it holds even while no hero is present.
            const bool heros = (hero.present && request.owner == hero.id) || request.class_id == kHeroSoundClass;
            slot = start_voice(audio.voice_table, *def, request.flags, static_cast<uint32_t>(request.owner & 0xffffffffu),
                               heros ? 1 : 0, PositionSource{1, request.position}, PositionSource{}, 1024, listener,
                               seed);
            if (slot >= 0) {
                qz::at(audio.voice_table.slots, static_cast<size_t>(slot)).request_id =
                    static_cast<int16_t>(request.sound);
                audio.class_started += 1;
            }
        }
    }
    cs_trace(audio, request.tick, request.sound, request.flags, request.sound_class, slot);
    return slot;
}

int32_t play_indexed_sound(AudioState& audio, int32_t index, uint32_t flags, const SoundSource& source,
                           const SoundHero& hero, const SlotPoint& listener, uint32_t& seed, uint64_t tick) {
    int32_t slot = -1;
    if ((index == 0 || index == 1) && static_cast<uint64_t>(index) < audio.level.defs.level_defs.size())
        slot = cs_play_level_entry(audio, static_cast<uint64_t>(index), flags, source, hero, listener, seed);
    cs_trace(audio, tick, index, flags, -2, slot);
    return slot;
}

int32_t play_level_def_sound(AudioState& audio, int32_t index, uint32_t flags, const SoundSource& source,
                             const SoundHero& hero, const SlotPoint& listener, uint32_t& seed, uint64_t tick) {
    int32_t slot = -1;
    // The bound keeps the shifted entry within the 16 bits of request_id: 0x7ffd + 2 is 32767. The
    // trace below records the index without the shift.
    if (index >= 0 && index <= 0x7ffd)
        slot = cs_play_level_entry(audio, static_cast<uint64_t>(index) + 2, flags, source, hero, listener, seed);
    cs_trace(audio, tick, index, flags, -2, slot);
    return slot;
}

int32_t play_footstep_sound(AudioState& audio, uint32_t surface, uint8_t s1, uint8_t s2, uint8_t s3, uint32_t flags,
                            uint32_t owner, const SlotPoint& position, const SlotPoint& listener, uint32_t& seed,
                            uint64_t tick) {
    // kFootstepBase covers surfaces 0 to 18. This exit comes before the trace, unlike a failed
    // lookup.
    if (surface > 18) return -1;
    // Skips the list's first two entries, then adds the surface base and the selectors weighted 4,
    // 2 and 1. Surface 2 with s1 = 1, s2 = 0, s3 = 1 gives 2 + 6 + 4 + 0 + 1 = 13.
    const uint64_t entry = 2 + uint64_t{qz::at(kFootstepBase, surface)} + 4 * uint64_t{s1} + 2 * uint64_t{s2} + s3;
    int32_t slot = -1;
    if (const std::optional<formats::SoundDef> def = find_sound_def(audio.level.defs, 0, 0, entry)) {
        slot = start_voice(audio.voice_table, *def, flags, owner, 1, PositionSource{1, position}, PositionSource{},
                           1024, listener, seed);
        if (slot >= 0) qz::at(audio.voice_table.slots, static_cast<size_t>(slot)).request_id = narrow<int16_t>(entry);
    }
    cs_trace(audio, tick, static_cast<int32_t>(entry), flags, -1, slot);
    return slot;
}

}  // namespace qz::game
