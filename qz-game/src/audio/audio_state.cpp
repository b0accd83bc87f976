/*
 * Builds the audio state of a level from its sound data, and rebuilds it in place when sound must
 * stop. audio_state_new decodes private-variable blocks into music triggers and reverb zones and
 * hands the bank's samples to the sound processor. clone_audio_state calls it on a copy of the
 * level, carries chosen fields across and then replaces the old state. restart_level_audio goes
 * through the clone first and then queues the level music again.
 */
#include "qz-game/src/audio/audio_state.hpp"

#include <utility>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::game {

namespace {

uint32_t audio_state_u32_le(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{qz::at(b, at)} | uint32_t{qz::at(b, at + 1)} << 8 | uint32_t{qz::at(b, at + 2)} << 16 |
           uint32_t{qz::at(b, at + 3)} << 24;
}

uint16_t audio_state_u16_le(const std::vector<uint8_t>& b, size_t at) {
    return wrapping_cast<uint16_t>(uint32_t{qz::at(b, at)} | uint32_t{qz::at(b, at + 1)} << 8);
}

std::array<float, 3> audio_state_position(const formats::SoundInstance& inst) {
    return {qz::at(inst.matrix, 12), qz::at(inst.matrix, 13), qz::at(inst.matrix, 14)};
}

// Returns a reference, so the empty block is static to outlive the call. An index past the list
// counts as an instance without a block.
const formats::PvarBlock& audio_state_block(const LevelSoundData& level, size_t i) {
    static const formats::PvarBlock kNone;
    return i < level.instance_pvars.size() ? qz::at(level.instance_pvars, i) : kNone;
}

}  // namespace

std::array<uint32_t, 5> instance_pvar_head_words(const formats::PvarBlock& block) {
    std::array<uint32_t, 5> words{};
    if (!block) return words;
    for (size_t k = 0; k < words.size(); ++k) {
        // A word cut off by the end is not read: a block of 10 bytes fills words 0 and 1 and
        // leaves the other three 0.
        if (block->size() < 4 * k + 4) break;
        qz::at(words, k) = audio_state_u32_le(*block, 4 * k);
    }
    return words;
}

AudioState audio_state_new(LevelSoundData level) {
    AudioState s;
    s.instances = level.instances;
    s.instance_pvar_heads.reserve(s.instances.size());
    for (size_t i = 0; i < s.instances.size(); ++i) {
        const formats::SoundInstance& inst = qz::at(s.instances, i);
        const formats::PvarBlock& block = audio_state_block(level, i);
        // Pushed before the empty-block test, so that this list keeps the same indices as the
        // instances.
        s.instance_pvar_heads.push_back(instance_pvar_head_words(block));
        if (!block) continue;
        const std::vector<uint8_t>& b = *block;
        // A trigger needs 16 bytes: two track words, the armed word at 8, and two 16-bit
        // follow-ups at 12 and 14.
        if (inst.o_class == 6 && b.size() > 15) {
            MusicTrigger t;
            t.inverse = inst.inverse;
            t.instance = i;
            t.tracks = {wrapping_cast<int32_t>(audio_state_u32_le(b, 0)),
                        wrapping_cast<int32_t>(audio_state_u32_le(b, 4))};
            t.position = audio_state_position(inst);
            t.armed = audio_state_u32_le(b, 8);
            t.next_negative = audio_state_u16_le(b, 12);
            t.next_positive = audio_state_u16_le(b, 14);
            s.music_triggers.push_back(t);
        } else if (inst.o_class == 3 && b.size() > 7) {
            // A zone needs 8 bytes: type, delay, feedback and the inside flag in one byte each,
            // then the depth word.
            ReverbZone z;
            z.inverse = inst.inverse;
            z.instance = i;
            z.position = audio_state_position(inst);
            z.depth = wrapping_cast<int32_t>(audio_state_u32_le(b, 4));
            z.reverb_type = qz::at(b, 0);
            z.reverb_delay = qz::at(b, 1);
            z.reverb_feedback = qz::at(b, 2);
            z.inside = qz::at(b, 3) != 0 ? 1 : 0;
            s.reverb_zones.push_back(z);
        }
    }
    auto memory = std::make_shared<const std::vector<uint8_t>>(level.bank ? level.bank->sample_data
                                                                           : std::vector<uint8_t>{});
    // Read before the pointer is moved away in the next call.
    const uint64_t length = memory->size();
    s.spu = spu_state_new(std::move(memory), length);
    s.player = sound_player_new();
    for (size_t k = 0; k < kMusicTracks; ++k) qz::at(s.music.track_present, k) = qz::at(level.music, k) ? 1 : 0;
    for (VoiceSlot& slot : s.voice_table.slots) slot = VoiceSlot{};
    // Moved last, because the loop, the bank and the music list above still read from level.
    s.level = std::move(level);
    return s;
}

void clone_audio_state(AudioState& state) {
    // A track waiting to be played wins over the one on channel A, so a change under way is not
    // lost by the reset.
    const uint16_t keep_track =
        state.music.pending_track != -1 ? narrow<uint16_t>(state.music.pending_track) : state.music.a.track;
    // Whatever is not copied below starts afresh: command and reply queues, voice slots, music
    // handles and held or paused voices.
    AudioState fresh = audio_state_new(state.level);

    fresh.audio_frames = state.audio_frames;
    fresh.output_frames = state.output_frames;
    fresh.plays_sent = state.plays_sent;
    fresh.class_requests = state.class_requests;
    fresh.class_started = state.class_started;
    fresh.peak_voices = state.peak_voices;
    fresh.peak_busy_slots = state.peak_busy_slots;
    fresh.restore_track = state.restore_track;
    fresh.voice_seed = state.voice_seed;
    fresh.effects_volume = state.effects_volume;
    fresh.music_volume = state.music_volume;
    fresh.underwater = state.underwater;
    fresh.player.grain_seed = state.player.grain_seed;
    fresh.player.tick_count = state.player.tick_count;
    fresh.player.mono = state.player.mono;
    fresh.spu.reverb_unit.enabled = state.spu.reverb_unit.enabled;
    fresh.reverb = state.reverb;
    // The request keeps its settings, but the next update_voices sends zeros.
    fresh.reverb.reverb_changes |= kReverbSilence;
    // Zones keep their inside flags, so an exit is still noticed after the reset. Music triggers
    // are rebuilt from level data instead, with their original armed value. Moving is fine here
    // since the old state is replaced below.
    fresh.reverb_zones = std::move(state.reverb_zones);
    fresh.class_sound_trace = std::move(state.class_sound_trace);
    fresh.driver_trace = std::move(state.driver_trace);

    fresh.music.a.track = keep_track;
    // Keeps the next audio_frame_update from starting the level music or applying the sample
    // points.
    fresh.first_frame_done = true;
    fresh.music_autostart_done = true;
    state = std::move(fresh);
}

void restart_level_audio(AudioState& state, bool restore) {
    clone_audio_state(state);
    // Saved settings and track are each applied only if present; otherwise the values kept by the
    // clone stand.
    if (restore) {
        if (const std::optional<SavedReverb> saved = state.reverb.saved) {
            state.reverb.reverb_depth = saved->depth;
            state.reverb.reverb_type = saved->reverb_type;
            state.reverb.reverb_delay = saved->delay;
            state.reverb.reverb_feedback = saved->feedback;
            state.reverb.reverb_changes |= kReverbTypeChanged | kReverbDelayChanged | kReverbDepthChanged;
        }
        if (state.restore_track) state.music.a.track = *state.restore_track;
    }
    MusicChannel& a = state.music.a;
    // The range test comes first, since the track then indexes track_present. A level without this
    // track queues nothing.
    if (a.track > 14 || a.handle != 0 || qz::at(state.music.track_present, a.track) == 0) return;
    // The channel is marked busy before the mixer answers; with state 1, music_zone_at no longer
    // changes its track.
    a.handle = -1;
    a.volume = 1024;
    a.flags = 1;
    a.state = 1;
    // Target 0 asks for a new handle. Flags 0x20 set neither the hold bit nor the loop-chunk bit,
    // and the volume matches the channel's 1024.
    state.handle_commands.push_back(OpenHandleCommand{1, 0, 0, 1024, 0, 0x20, a.track});
}

}  // namespace qz::game
