/*
 * Runs the audio work of one fixed step and leaves its results as commands queued in AudioState.
 * audio_frame_update is the entry point: it applies the sample points once, passes scene events
 * on, steps the sound instances and reverb zones, and ends in update_voices. Zones and sample
 * points only edit the shared ReverbRequest and raise change bits; update_voices later turns those
 * bits into at most one reverb command. Mixer replies are applied before the voice players run, so
 * these work on current slots. Zones and triggers both remember that the hero was inside and act
 * on the step that finds him outside.
 */
#include "qz-game/src/audio/audio_frame.hpp"

#include <algorithm>

#include "qz-game/src/audio/level_instances.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr float kAfSamplePointReach = 8.0f;

// Rotates and scales an offset into box space by reading three rows of a stride-4 matrix. No
// translation is applied, so the caller must subtract the box position first.
std::array<float, 3> af_local(const std::array<float, 12>& inv, const SlotPoint& d) {
    std::array<float, 3> out{};
    for (size_t k = 0; k < 3; ++k) out[k] = d[0] * inv[k] + d[1] * inv[4 + k] + d[2] * inv[8 + k];
    return out;
}

// The box spans -1 to 1 on each axis, faces included. A NaN coordinate fails the comparisons and
// counts as outside.
bool af_in_box(const std::array<float, 3>& l) {
    return l[0] >= -1.0f && l[0] <= 1.0f && l[1] >= -1.0f && l[1] <= 1.0f && l[2] >= -1.0f && l[2] <= 1.0f;
}

// Compares before storing, so an unchanged setting raises no bit and causes no command. Bits are
// added to those already pending, and delay and feedback share one bit.
void af_write_reverb(ReverbRequest& r, uint8_t type, int32_t depth, uint8_t delay, uint8_t feedback) {
    if (r.reverb_type != type) r.reverb_changes |= kReverbTypeChanged;
    if (r.reverb_depth != depth) r.reverb_changes |= kReverbDepthChanged;
    if (r.reverb_delay != delay || r.reverb_feedback != feedback) r.reverb_changes |= kReverbDelayChanged;
    r.reverb_type = type;
    r.reverb_depth = depth;
    r.reverb_delay = delay;
    r.reverb_feedback = feedback;
}

}  // namespace

VoiceListener voice_listener_of(const ListenerFrame& listener) {
    return VoiceListener{listener.camera_position, listener.camera_rows, listener.water_height, listener.underwater};
}

void music_zone_at(AudioState& audio, const SlotPoint& position) {
    const formats::EnvSamplePoint* best = nullptr;
    float best_d = 0.0f;
    for (const formats::EnvSamplePoint& p : audio.level.env_points) {
        const float dx = p.position[0] - position[0];
        const float dy = p.position[1] - position[1];
        const float dz = p.position[2] - position[2];
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // A point at exactly 8.0 still counts.
        if (d > kAfSamplePointReach) continue;
        if (best == nullptr || d < best_d) {
            best = &p;
            best_d = d;
        }
    }
    if (best == nullptr) return;
    if (best->reverb_enable != 0) {
        ReverbRequest& r = audio.reverb;
        r.reverb_depth = best->reverb_depth;
        r.reverb_type = best->reverb_type;
        r.reverb_delay = best->reverb_delay;
        r.reverb_feedback = best->reverb_feedback;
        // The bits are raised without comparing, so the settings are sent even if they equal the
        // old ones.
        r.reverb_changes |= kReverbTypeChanged | kReverbDelayChanged | kReverbDepthChanged;
    }
    MusicPlayer& m = audio.music;
    // Only the track number is stored, and only while channel A is idle with no transition or
    // pending track. A negative music_track leaves it alone.
    if (best->music_track >= 0 && m.a.state == 0 && m.transition == 0 && m.pending_track == -1)
        m.a.track = static_cast<uint16_t>(best->music_track);
}

void reverb_zone_step(ReverbZone& zone, const SlotPoint& position, ReverbRequest& reverb) {
    const SlotPoint d{position[0] - zone.position[0], position[1] - zone.position[1], position[2] - zone.position[2]};
    const std::array<float, 3> l = af_local(zone.inverse, d);
    const float h = l[0];
    if (af_in_box(l)) {
        reverb.zone_active = 1;
        reverb.zone_value = zone.instance;
        // Depth ramps along the box's first axis, from 0 at h = -1 to full at h = 1. With depth
        // 1000 and h = 0.5 it is 1.5 * 1000 * 0.5 = 750. The min below stops float rounding from
        // exceeding a positive depth.
        const int32_t scaled = saturating_cast<int32_t>((h + 1.0f) * static_cast<float>(zone.depth) * 0.5f);
        af_write_reverb(reverb, zone.reverb_type, std::min(zone.depth, scaled), zone.reverb_delay,
                        zone.reverb_feedback);
        zone.inside = 1;
        return;
    }
    // A zone the hero has not just left must not touch the request, or it would overwrite what
    // another zone wrote.
    if (zone.inside == 0) return;
    // The side is judged by the first axis alone, even when the hero left through another face. On
    // the positive side the reverb stays at full depth; otherwise its settings go to zero.
    if (h > 0.0f) {
        reverb.zone_active = 0;
        af_write_reverb(reverb, zone.reverb_type, zone.depth, zone.reverb_delay, zone.reverb_feedback);
    } else {
        reverb.zone_active = 1;
        reverb.zone_value = zone.instance;
        af_write_reverb(reverb, 0, 0, 0, 0);
    }
    zone.inside = 0;
}

void music_trigger_step(MusicTrigger& trigger, const SlotPoint& position, MusicPlayer& music,
                        AudioFrameNeighbours& neighbours) {
    // With no track and no follow-up on either side there is nothing to request.
    if (trigger.tracks[0] == -1 && trigger.tracks[1] == -1 && trigger.next_negative == 0xffff &&
        trigger.next_positive == 0xffff)
        return;
    const SlotPoint d{position[0] - trigger.position[0], position[1] - trigger.position[1],
                      position[2] - trigger.position[2]};
    const std::array<float, 3> l = af_local(trigger.inverse, d);
    if (af_in_box(l)) {
        // Being inside only arms the trigger; the request is made on the first step outside. The
        // flag starts from level data, so a trigger can fire without a visit.
        trigger.armed = 1;
        return;
    }
    if (trigger.armed == 0) return;
    uint16_t next_negative = trigger.next_negative;
    uint16_t next_positive = trigger.next_positive;
    // A missing follow-up borrows the other side's: 0xffff and 4 become 4 and 4. If both are
    // missing, 0xffff is passed on.
    if (next_negative == 0xffff) next_negative = next_positive;
    if (next_positive == 0xffff) next_positive = next_negative;
    const bool positive = l[0] > 0.0f;
    // The track is passed as it stands, so -1 reaches the music player when that side has none.
    neighbours.request_music_track(music, positive ? trigger.tracks[1] : trigger.tracks[0],
                                   positive ? next_positive : next_negative);
    trigger.armed = 0;
}

void update_voices(AudioState& audio, const ListenerFrame& listener, uint32_t tick, const AudioFrameInputs& in) {
    // 1. The mixer's replies on the slots.
    for (const SoundReply& reply : audio.sound_replies) {
        // The reply's tag is the index of the voice slot. A value of 0 frees the slot; a started
        // reply moves it from state 1 to 2 and leaves other states alone.
        VoiceSlot& s = qz::at(audio.voice_table.slots, reply.tag);
        s.driver_handle = reply.value;
        if (reply.value == 0) {
            s.state = 0;
            s.owner_kind = 2;
            s.emitter = -1;
        } else if (reply.started == 1 && s.state == 1) {
            s.state = 2;
        }
    }
    audio.sound_replies.clear();

    // 2. The handle replies go to the music player.
    for (const HandleReply& reply : audio.handle_replies) in.neighbours.music_reply(audio.music, reply);
    audio.handle_replies.clear();

    // 3. The reverb command.
    ReverbRequest& r = audio.reverb;
    const uint8_t changes = r.reverb_changes;
    // Cleared once copied, so each change is handled once and bits raised later wait for the next
    // step.
    r.reverb_changes = 0;
    std::optional<DriverTrace> trace;
    // Silence wins, and other bits raised with it are dropped. The request keeps its settings, so
    // a later kReverbResend can send them.
    if ((changes & kReverbSilence) != 0) {
        audio.sound_commands.emplace_back(SetReverbCommand{0, 0, 0, 0});
        trace = DriverTrace{audio.audio_frames, 5, 0, 0, 0};
    } else if ((changes & (kReverbTypeChanged | kReverbDelayChanged | kReverbResend)) != 0) {
        // This command carries the depth too, so a depth change raised alongside needs no fade of
        // its own.
        audio.sound_commands.emplace_back(
            SetReverbCommand{r.reverb_type, r.reverb_delay, r.reverb_feedback, r.reverb_depth});
        // The trace packs delay in the low byte and feedback in the high byte: 0x20 and 0x40 give
        // 0x4020.
        trace = DriverTrace{audio.audio_frames, 5, r.reverb_type,
                            static_cast<uint16_t>(r.reverb_delay | uint16_t{r.reverb_feedback} << 8), r.reverb_depth};
    } else if ((changes & kReverbDepthChanged) != 0) {
        audio.sound_commands.emplace_back(FadeReverbCommand{12, r.reverb_depth});
        trace = DriverTrace{audio.audio_frames, 6, 3, 12, r.reverb_depth};
    }
    if (trace && audio.driver_trace) audio.driver_trace->push_back(*trace);

    // 4. The voice players.
    VoiceContext context{in.mobys,          in.collision,      voice_listener_of(listener),
                         audio.voice_seed,  tick,              audio.effects_volume,
                         audio.music_volume, audio.view_mode,  audio.menu_music,
                         audio.cutscene};
    std::vector<SoundCommand> commands = voice_players_step(audio.voice_table, context);
    // Appended after any reverb command of this step, in the players' order.
    for (SoundCommand& c : commands) {
        if (std::holds_alternative<PlaySoundCommand>(c)) audio.plays_sent += 1;
        audio.sound_commands.push_back(std::move(c));
    }

    // 5. The countdown that releases the held music.
    if (audio.resume_countdown) {
        // A countdown of 2 takes two steps to reach 0 and releases the music on the third. It is
        // emptied before the call so that the release runs once.
        if (*audio.resume_countdown < 1) {
            audio.resume_countdown.reset();
            in.neighbours.release_held_music(audio);
        } else {
            *audio.resume_countdown -= 1;
        }
    }

    // 6. The player pauses while the music is held.
    audio.music.paused = audio.music_held;

    // 7. The music triggers.
    for (MusicTrigger& t : audio.music_triggers) music_trigger_step(t, listener.hero_position, audio.music, in.neighbours);

    // 8. The music player's step.
    for (HandleCommand& c : in.neighbours.music_step(audio.music)) audio.handle_commands.push_back(std::move(c));

    // 9. The most slots ever busy at once.
    uint64_t busy = 0;
    for (const VoiceSlot& s : audio.voice_table.slots) busy += s.state != 0 ? 1 : 0;
    audio.peak_busy_slots = std::max(audio.peak_busy_slots, busy);
}

void audio_frame_update(AudioState& audio, const ListenerFrame& listener, uint32_t tick, uint32_t& seed,
                        std::span<const SceneEvent> scene_events, const AudioFrameInputs& in) {
    // 1.
    audio.audio_frames += 1;
    // 2. The first step of the level's audio state.
    if (!audio.first_frame_done) {
        audio.first_frame_done = true;
        if (!audio.music_autostart_done) {
            audio.music_autostart_done = true;
            in.neighbours.start_level_music(audio.music);
        }
        // Both flags are already set after clone_audio_state, so a reset level neither autostarts
        // its music nor applies the sample points again.
        music_zone_at(audio, listener.hero_position);
    }
    // 3. The scene events, in order.
    for (const SceneEvent& e : scene_events) in.neighbours.scene_audio_command(audio, e);
    // 4. The level's sound instances, heard from the camera.
    level_instances_step(audio, voice_listener_of(listener), seed);
    // 5. The reverb zones.
    for (ReverbZone& z : audio.reverb_zones) reverb_zone_step(z, listener.hero_position, audio.reverb);
    // 6.
    update_voices(audio, listener, tick, in);
}

}  // namespace qz::game
