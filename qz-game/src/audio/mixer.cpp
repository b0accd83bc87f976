/*
 * Drains the sound commands and then the handle commands, lets the hold act on the music, and
 * renders frame by frame with the driver ticks in between. All commands therefore take effect
 * before the first frame of the call. The output frame count lives in the audio state and runs on
 * across calls, which keeps the tick spacing even whatever number of frames a call asks for.
 */
#include "qz-game/src/audio/mixer.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "qz-game/src/audio/grain_vm.hpp"
#include "qz-game/src/audio/grains.hpp"
#include "qz-game/src/audio/music.hpp"
#include "qz-game/src/audio/voices.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

// Carries out one sound command; false at the end record.
bool mixer_sound_command(AudioState& state, const formats::SoundBank& bank, GrainRunner& grains,
                         const SoundCommand& command) {
    SoundPlayer& player = state.player;
    SpuState& spu = state.spu;
    if (const auto* c = std::get_if<SetGroupVolumeCommand>(&command)) {
        set_group_volume(player, c->group, c->volume, spu);
    } else if (const auto* c = std::get_if<PlaySoundCommand>(&command)) {
        const int32_t h = sound_start(player, bank, spu, grains, c->sound, c->volume, c->pan, c->note, c->bend);
        // The tag goes back with the result so that the sender can match the two. The last field
        // is 1 for a start and 0 for an update or a query.
        state.sound_replies.push_back(SoundReply{c->tag, h, 1});
    } else if (const auto* c = std::get_if<UpdateSoundCommand>(&command)) {
        const int32_t h = sound_update(player, bank, spu, c->handle, c->flags, c->volume, c->pan, c->note, c->bend);
        state.sound_replies.push_back(SoundReply{c->tag, h, 0});
    } else if (const auto* c = std::get_if<StopSoundCommand>(&command)) {
        sound_stop(player, spu, c->handle);
    } else if (const auto* c = std::get_if<QuerySoundCommand>(&command)) {
        state.sound_replies.push_back(SoundReply{c->tag, sound_is_playing(player, c->handle), 0});
    } else if (const auto* c = std::get_if<SetReverbCommand>(&command)) {
        reverb_configure(spu.reverb_unit, c->reverb_type, c->depth, c->delay, c->feedback);
    } else if (const auto* c = std::get_if<FadeReverbCommand>(&command)) {
        fade_reverb_depth(spu.reverb_unit, c->duration, c->target);
    } else {
        return false;
    }
    return true;
}

// Stands in when no level bank is loaded, so the driver still ticks and frames are still produced.
// It is static because callers keep a reference to it.
const formats::SoundBank& mixer_empty_bank() {
    static const formats::SoundBank empty;
    return empty;
}

}  // namespace

void fade_reverb_depth(ReverbUnit& unit, uint16_t duration, int32_t target) {
    const int32_t d = std::clamp(target, 0, 0x7fff);
    // Converts driver ticks to output frames, with at least 1 so that the division below is
    // defined. From depth 0 to target 6000 over 3 ticks, this gives 600 frames at a step of 10; a
    // lower target gives a negative step.
    const int32_t f = duration == 0 ? 1 : int32_t{duration} * 200;
    unit.depth_target = static_cast<float>(d);
    unit.depth_step = (static_cast<float>(d) - unit.depth) / static_cast<float>(f);
    unit.depth_frames = f;
}

void mix_audio_frame(AudioState& state, uint64_t frames, std::vector<StereoFrame>& out, MusicHold& hold) {
    // One reference to the bank for the whole call.
    const std::shared_ptr<const formats::SoundBank> bank_ref = state.level.bank;
    const formats::SoundBank& bank = bank_ref ? *bank_ref : mixer_empty_bank();
    GrainInterpreter grains;

    // Takes the whole queue and leaves it empty, so commands behind an end record are dropped and
    // not kept for the next call.
    const std::vector<SoundCommand> sounds = std::exchange(state.sound_commands, {});
    for (const SoundCommand& c : sounds)
        if (!mixer_sound_command(state, bank, grains, c)) break;

    const std::vector<HandleCommand> handles = std::exchange(state.handle_commands, {});
    for (const HandleCommand& c : handles) {
        if (std::holds_alternative<EndCommand>(c)) break;
        std::optional<HandleReply> reply = sound_handle_command(
            MusicHandles{state.music_handles, state.next_music_handle}, state.level.music, state.player, state.spu, c);
        if (reply) state.handle_replies.push_back(*reply);
    }

    // Comes after the handle commands so that music opened or started in this very call is held
    // before any of it is mixed.
    if (state.music_held != 0) hold.hold_music(state);

    out.reserve(out.size() + narrow<size_t>(frames));
    for (uint64_t k = 0; k < frames; ++k) {
        // The tick runs before its frame is mixed. If a first call asks for 100 frames and the
        // next for 300, the ticks fall on counts 0 and 200, not at the start of the second call.
        if (state.output_frames % kFramesPerDriverTick == 0) sound_driver_tick(state.player, bank, state.spu, grains);
        const uint32_t w = spu_mix_frame(state.spu);
        // The low half of the word is left and the high half right, both signed: 0x0001ffff gives
        // left -1 and right 1.
        out.push_back(StereoFrame{wrapping_cast<int16_t>(w & 0xffffu), wrapping_cast<int16_t>(w >> 16)});
        state.output_frames = strict_add(state.output_frames, uint64_t{1});
    }

    // Counted once, after the last frame, so a voice that starts and ends within the call does not
    // raise the peak.
    const auto sounding = std::count_if(state.spu.voices.begin(), state.spu.voices.end(),
                                        [](const SpuVoice& v) { return v.envelope.phase != kEnvOff; });
    state.peak_voices = std::max(state.peak_voices, narrow<uint64_t>(sounding));
}

}  // namespace qz::game
