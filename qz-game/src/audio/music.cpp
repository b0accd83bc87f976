/*
 * Carries out commands on music handles, each of which ties a number to one voice playing a
 * stream. A handle records its voice's key-on count, and that count is used to tell whether the
 * voice is still its own. The player's claim for the voice repeats the handle's levels, group and
 * count, so opening, starting and volume changes update both. A handle opened as held keeps its
 * track in pending until a start command moves it to the voice, and it counts as live meanwhile.
 */
#include "qz-game/src/audio/music.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-formats/src/sound/vag.hpp"
#include "qz-game/src/audio/voices.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

constexpr int8_t kMusicPriority = 127;

std::optional<HandleReply> handles_reply(uint8_t channel, int32_t value, uint8_t label) {
    // Only channels 0 and 1 are answered; for others the command is still carried out, but
    // silently.
    if (channel > 1) return std::nullopt;
    return HandleReply{value, label, channel};
}

bool handles_alive(const SpuState& spu, const MusicHandle& h) {
    return voice_alive(qz::at(spu.voices, h.voice), h.voice_id);
}

// The handle plays or waits to be started.
bool handles_live(const SpuState& spu, const MusicHandle& h) { return h.pending.has_value() || handles_alive(spu, h); }

// Keys the voice on a stream of the track and claims it for the handle.
void handles_key_on(SoundPlayer& player, SpuState& spu, int32_t handle, MusicHandle& h, HeldTrack track) {
    SpuVoice& voice = qz::at(spu.voices, h.voice);
    spu_key_on(voice, StreamSource{{}, std::move(track.data), track.loop_chunk}, 0, h.pitch, kMusicAdsr1,
               kMusicAdsr2);
    voice.volume = h.volume_register;
    // Read after the key-on, so that the handle and the claim below carry the count of this stream
    // and not of what the voice played before.
    h.voice_id = voice.key_on_count;
    qz::at(player.claims, h.voice) =
        VoiceClaim{kClaimHeld, handle, 0, h.left, h.right, h.voice_id, kMusicPriority, h.group};
}

// Takes a handle out of the map, freeing its voice's claim when the claim
// is still the handle's.
void handles_remove(MusicHandles handles, SoundPlayer& player, int32_t handle) {
    const auto it = handles.handles.find(handle);
    if (it == handles.handles.end()) return;
    VoiceClaim& claim = qz::at(player.claims, it->second.voice);
    // All three must match: the voice may since have been claimed by another owner or keyed again,
    // and that claim must not be freed with this handle.
    if (claim.state == kClaimHeld && claim.owner == handle && claim.voice_id == it->second.voice_id)
        claim.state = kClaimFree;
    handles.handles.erase(it);
}

std::optional<HandleReply> handles_open(MusicHandles handles, const MusicTracks& tracks, SoundPlayer& player,
                                      SpuState& spu, const OpenHandleCommand& c) {
    // The index is checked before the lookup. A reply value of 0 means that no handle was opened.
    if (c.track_index >= kMusicTracks || !qz::at(tracks, narrow<size_t>(c.track_index)))
        return handles_reply(c.channel, 0, c.label);
    const MusicTrack& track = *qz::at(tracks, narrow<size_t>(c.track_index));
    HeldTrack data{track.data, (c.flags & 0x04) != 0 ? uint8_t{1} : uint8_t{0}};
    // A target below 1 asks for a new handle; otherwise the track is queued behind what the target
    // is playing.
    if (c.target < 1) {
        const VoicePick pick = voice_allocate(player, spu, c.group, kMusicPriority);
        // Tested before a number is taken, so a failed open does not use one up.
        if (!pick.found) return handles_reply(c.channel, 0, c.label);
        const int32_t handle = strict_add(handles.next_handle, 1);
        handles.next_handle = handle;
        MusicHandle h;
        h.voice = pick.voice;
        h.pitch = narrow<uint16_t>(formats::rate_to_pitch(track.sample_rate));
        const MusicVolume mv = music_volume(player, c.volume, c.group);
        h.volume_register = mv.volume_register;
        h.left = mv.left;
        h.right = mv.right;
        h.group = c.group;
        // Reserves the voice without keying it: volume and claim are set, and the present key-on
        // count is recorded. The start command later keys it and replaces that count.
        if ((c.flags & 0x01) != 0) {
            h.pending = std::move(data);
            SpuVoice& voice = qz::at(spu.voices, h.voice);
            voice.volume = h.volume_register;
            h.voice_id = voice.key_on_count;
            qz::at(player.claims, h.voice) =
                VoiceClaim{kClaimHeld, handle, 0, h.left, h.right, h.voice_id, kMusicPriority, h.group};
        } else {
            handles_key_on(player, spu, handle, h, std::move(data));
        }
        // Stored last, because both branches above still fill in the handle's voice_id.
        handles.handles.insert_or_assign(handle, std::move(h));
        return handles_reply(c.channel, handle, c.label);
    }
    const auto it = handles.handles.find(c.target);
    if (it != handles.handles.end() && handles_live(spu, it->second)) {
        // A held handle keeps only the data it was opened with.
        if (!it->second.pending) spu_queue_chunk(qz::at(spu.voices, it->second.voice), {data.data, data.loop_chunk});
        return handles_reply(c.channel, c.target, c.label);
    }
    // The target is dead or unknown, so its entry is dropped and the answer is 0; the track is not
    // opened on a new voice instead.
    handles_remove(handles, player, c.target);
    return handles_reply(c.channel, 0, c.label);
}

// The output frames left in the chunk the voice plays; 0 once its blocks
// are played, whatever the pitch counter holds.
uint64_t handles_frames_left(const SpuVoice& voice, uint16_t pitch) {
    const auto* stream = std::get_if<StreamSource>(&voice.source);
    const uint64_t length = stream != nullptr && stream->current ? stream->current->size() : 0;
    const uint64_t b = length / 16;
    // The comparison keeps the unsigned subtraction from wrapping when more blocks have been
    // played than the chunk holds.
    const uint64_t blocks = voice.blocks_played >= b ? 0 : b - voice.blocks_played;
    const uint64_t samples = strict_mul(blocks, uint64_t{28});
    const uint64_t played = voice.pitch_counter / 4096;
    if (played >= samples) return 0;
    // A pitch of 4096 uses one sample per frame. With 1600 bytes, 40 blocks played, a counter of
    // 8192 and a pitch of 2048, 60 blocks give 1680 samples, 2 are gone, and 1678 * 4096 / 2048
    // leaves 3356 frames. A pitch of 0 counts as 1.
    return strict_mul(samples - played, uint64_t{4096}) / std::max<uint64_t>(pitch, 1);
}

}  // namespace

MusicVolume music_volume(const SoundPlayer& player, int32_t volume, uint8_t group) {
    // Scales 1024 to 127 in 64 bits, so large volumes cannot overflow; 512 gives 63. Zero and
    // negative results leave both sides silent.
    const int64_t v = (int64_t{volume} * 127) >> 10;
    int16_t left = 0;
    int16_t right = 0;
    if (v > 0) {
        // The cap at 127 gives at most 127 * 258 = 32766, which still fits the signed 16-bit
        // levels.
        const int32_t e = narrow<int32_t>(std::min<int64_t>(v, 127) * 258);
        if (player.mono != 0) {
            left = right = narrow<int16_t>(e);
        } else {
            const PanEntry& centre = qz::at(player.pan_table, 90);
            left = narrow<int16_t>(e * centre.cos / 16383);
            right = narrow<int16_t>(e * centre.sin / 16383);
        }
    }
    return MusicVolume{voice_volume_register(player, left, right, group), left, right};
}

std::optional<HandleReply> sound_handle_command(MusicHandles handles, const MusicTracks& tracks,
                                                SoundPlayer& player, SpuState& spu, const HandleCommand& command) {
    if (const auto* c = std::get_if<OpenHandleCommand>(&command)) return handles_open(handles, tracks, player, spu, *c);
    if (const auto* c = std::get_if<StopHandleCommand>(&command)) {
        const auto it = handles.handles.find(c->handle);
        if (it == handles.handles.end()) return std::nullopt;
        const MusicHandle& h = it->second;
        // The voice is keyed off only while it still plays for this handle; otherwise the command
        // would cut off a sound that took the voice over.
        if (handles_alive(spu, h)) spu_key_off(qz::at(spu.voices, h.voice));
        VoiceClaim& claim = qz::at(player.claims, h.voice);
        if (claim.state == kClaimHeld && claim.owner == c->handle) claim.state = kClaimFree;
        handles.handles.erase(it);
        return std::nullopt;
    }
    if (const auto* c = std::get_if<StartHeldCommand>(&command)) {
        const auto it = handles.handles.find(c->handle);
        // An unknown handle or one already started is ignored, so a repeated start does not
        // restart the track.
        if (it == handles.handles.end() || !it->second.pending) return std::nullopt;
        HeldTrack data = std::move(*it->second.pending);
        // Moving the track out leaves the optional set, and a set pending would make the handle
        // count as live for good and be treated as held.
        it->second.pending.reset();
        handles_key_on(player, spu, c->handle, it->second, std::move(data));
        return std::nullopt;
    }
    if (const auto* c = std::get_if<HandleVolumeCommand>(&command)) {
        const auto it = handles.handles.find(c->handle);
        if (it == handles.handles.end() || !handles_live(spu, it->second))
            return handles_reply(c->channel, 0, kVolumeReplyLabel);
        MusicHandle& h = it->second;
        const MusicVolume mv = music_volume(player, c->volume, h.group);
        h.volume_register = mv.volume_register;
        h.left = mv.left;
        h.right = mv.right;
        // Also applies to a held handle: the register stored above is used again at key-on, so a
        // volume set while waiting is kept.
        qz::at(spu.voices, h.voice).volume = mv.volume_register;
        VoiceClaim& claim = qz::at(player.claims, h.voice);
        claim.left = mv.left;
        claim.right = mv.right;
        return handles_reply(c->channel, c->handle, kVolumeReplyLabel);
    }
    if (const auto* c = std::get_if<QueryHandleCommand>(&command)) {
        const auto it = handles.handles.find(c->handle);
        if (it == handles.handles.end() || !handles_live(spu, it->second)) {
            // A query also clears up: a handle whose voice has ended leaves the map here, and its
            // claim is freed if it is still its own.
            handles_remove(handles, player, c->handle);
            return handles_reply(c->channel, 0, c->label);
        }
        if (c->label != kFramesLeftLabel) return handles_reply(c->channel, c->handle, c->label);
        const MusicHandle& h = it->second;
        // A held track has not reached the voice yet, so it reports 0 frames, the same value a
        // dead handle gives.
        const uint64_t left = h.pending ? 0 : handles_frames_left(qz::at(spu.voices, h.voice), h.pitch);
        // Capped because the reply holds a signed 32-bit value, which the 64-bit frame count can
        // exceed.
        return handles_reply(c->channel, narrow<int32_t>(std::min<uint64_t>(left, INT32_MAX)), c->label);
    }
    return std::nullopt;
}

}  // namespace qz::game
