/*
 * Runs the level music as one state machine per channel that talks to the mixer through commands
 * and replies. Requests and replies edit MusicPlayer or queue opens in player.pending; music_step
 * empties that queue, then reopens or chains A, starts a due change on B, advances the transition
 * and polls both channels. A handle of 0 means none and -1 means an answer is outstanding, so
 * music_step sends a channel at -1 nothing more until music_reply fills the handle in. The label
 * of an open or query selects the case that handles its reply.
 */
#include "qz-game/src/audio/music_player.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kMusicGroup = 1;

// Strips the pause bit so that states compare the same paused or not: 0x8004 reads as
// kMusicPlaying (4).
uint16_t music_state(const MusicChannel& ch) { return ch.state & uint16_t{0x7fff}; }
bool music_paused(const MusicChannel& ch) { return (ch.state & kMusicPausedBit) != 0; }
// A new state keeps the channel's pause bit.
void music_set_state(MusicChannel& ch, uint16_t state) {
    // Direct writes to ch.state drop the pause bit; through here 0x8001 set to kMusicChainDue
    // becomes 0x8008.
    ch.state = narrow<uint16_t>((ch.state & kMusicPausedBit) | state);
}
// A driver handle: neither none (0) nor waiting for a reply (-1).
bool music_valid(const MusicChannel& ch) { return ch.handle != 0 && ch.handle != -1; }

bool music_present(const MusicPlayer& player, int32_t track) {
    return track >= 0 && track <= 14 && qz::at(player.track_present, narrow<size_t>(track)) != 0;
}

MusicChannel& music_channel(MusicPlayer& player, uint8_t channel) { return channel == 0 ? player.a : player.b; }

// The label says which open this is: 0 opens A, 1 chains onto A, 2 opens A held, 3 opens the piece
// on B. Chaining passes A's handle as the target, the others pass 0.
OpenHandleCommand music_open(uint8_t label, uint8_t channel, int32_t volume, int32_t target, int32_t flags,
                             int32_t track) {
    return OpenHandleCommand{kMusicGroup, label, channel, volume, target, flags, narrow<uint64_t>(track)};
}

void music_drop_change(MusicPlayer& player) {
    player.pending_track = -1;
    player.pending_next = 255;
}

void music_query_both(MusicChannel& ch, uint8_t channel, std::vector<HandleCommand>& commands) {
    // Both queries need the handle after the channel is marked as waiting, so it is copied first.
    // The label 6 reply gives it back; label 5 leaves it alone.
    const int32_t handle = ch.handle;
    ch.handle = -1;
    commands.push_back(QueryHandleCommand{5, channel, handle});
    commands.push_back(QueryHandleCommand{6, channel, handle});
}

}  // namespace

void start_level_music(MusicPlayer& player) {
    MusicChannel& a = player.a;
    if (a.handle != 0 || !music_present(player, 0)) return;
    a.handle = -1;
    a.track = 0;
    a.volume = 1024;
    // Bit 0 makes music_step reopen the track when the handle falls to 0, and adds 0x04 to the
    // chained open.
    a.flags = 1;
    a.state = kMusicOpening;
    player.pending.push_back(music_open(0, 0, 1024, 0, 0x20, 0));
}

void request_music_track(MusicPlayer& player, int32_t track, uint8_t next) {
    if (int32_t{player.a.track} == track && player.pending_track == -1) return;
    if (player.a.state != 0 || player.b.state != 0) {
        // The clamp makes any number fit int8_t: 200 becomes 127, and a negative track becomes -1,
        // which means that no change is pending.
        player.pending_track = narrow<int8_t>(std::clamp(track, -1, 127));
        player.pending_next = next;
    } else {
        player.a.track = wrapping_cast<uint16_t>(track);
    }
}

void start_track(MusicPlayer& player, int32_t track, uint16_t flags, int16_t volume) {
    MusicChannel& a = player.a;
    // Negative tracks fail in music_present, so the narrow below sees 0..14. A retry from
    // music_reply passes the handle test because the failed open has just stored 0.
    if (track > 14 || a.handle != 0 || !music_present(player, track)) return;
    a.handle = -1;
    a.track = narrow<uint16_t>(track);
    a.volume = volume;
    a.flags = flags;
    a.state = kMusicOpening;
    player.pending.push_back(music_open(2, 0, volume, 0, 0x21, track));
}

void music_reply(MusicPlayer& player, const HandleReply& reply) {
    if (reply.channel > 1) return;
    MusicChannel& ch = music_channel(player, reply.channel);
    const int32_t v = reply.value;
    switch (reply.label) {
    case 0:
        ch.handle = v;
        if (v == 0) {
            music_set_state(ch, kMusicIdle);
        } else if (music_state(ch) == kMusicOpening) {
            music_set_state(ch, kMusicChainDue);
        }
        break;
    case 1:
        // A positive answer leaves the handle as it is, since the chunk was appended to the one
        // the channel already had.
        if (v < 0) ch.handle = v;
        if (v == 0) {
            music_set_state(ch, kMusicIdle);
        } else if (music_state(ch) == kMusicChaining) {
            music_set_state(ch, kMusicPlaying);
            if (ch.chain != 0) player.transition = 1;
        }
        break;
    case 2:
        ch.handle = v;
        if (v == 0) {
            // A failed held open is queued again with the same settings instead of going idle.
            start_track(player, ch.track, ch.flags, ch.volume);
        } else if (music_state(ch) == kMusicOpening) {
            music_set_state(ch, kMusicOpenedHeld);
        }
        break;
    case 3:
        ch.handle = v;
        if (v == 0) {
            music_set_state(ch, kMusicIdle);
        } else if (music_state(ch) == kMusicOpening) {
            music_set_state(ch, kMusicPlaying);
            // For the piece on B chain is 1, so transition 1 now waits for its first frame count.
            if (ch.chain != 0) player.transition = 1;
        }
        break;
    case 4:
        if (v != 0 && music_state(ch) == kMusicOpenedHeld) music_set_state(ch, kMusicReady);
        break;
    case 5:
        ch.frames_left = v;
        // The first non-zero count fixes the fade: 48000 frames left give fade_total 48000 and
        // fade_steps 12000. Later counts just refresh frames_left, because transition is then past
        // 1.
        if (v != 0 && player.transition == 1 && ch.chain != 0) {
            player.transition = 2;
            player.fade_total = v;
            player.fade_steps = v / 4;
        }
        break;
    case 6:
        // An answer is ignored unless the channel still waits, so it can't replace a handle
        // already filled in.
        if (ch.handle == -1) {
            ch.handle = v;
            if (v == 0) music_set_state(ch, kMusicLost);
        }
        break;
    default:
        break;
    }
}

void poll_music_channel(MusicPlayer& player, uint8_t channel, std::vector<HandleCommand>& commands) {
    MusicChannel& ch = music_channel(player, channel);
    const uint16_t state = music_state(ch);
    if (ch.handle == 0) {
        ch.state = kMusicIdle;
        return;
    }
    if (ch.handle == -1) {
        if (state == kMusicLost) ch.state = kMusicIdle;
        return;
    }
    // Tested before the pause, so a stop goes out even while paused. The queries then wait until
    // the pause ends, when kMusicStopping reaches the default case below.
    if (state == kMusicToStop) {
        commands.push_back(StopHandleCommand{ch.handle});
        ch.state = kMusicStopping;
        if (player.paused != 0) {
            ch.state |= kMusicPausedBit;
        } else {
            music_query_both(ch, channel, commands);
        }
        return;
    }
    if (player.paused != 0) {
        ch.state |= kMusicPausedBit;
        return;
    }
    ch.state = state;
    // A query would set the handle to -1 and block the chained open or held start that
    // kMusicChainDue and kMusicReady wait for.
    switch (state) {
    case kMusicOpening:
    case kMusicReady:
    case kMusicChainDue:
    case kMusicChaining:
        break;
    case kMusicOpenedHeld:
        commands.push_back(QueryHandleCommand{4, channel, ch.handle});
        break;
    default:
        music_query_both(ch, channel, commands);
        break;
    }
}

std::vector<HandleCommand> music_step(MusicPlayer& player) {
    std::vector<HandleCommand> out = std::exchange(player.pending, {});
    MusicChannel& a = player.a;
    MusicChannel& b = player.b;
    // 2. Channel A keeps its music going.
    if (!music_paused(a)) {
        // A pending change blocks the reopening, because transition 3 needs A to stay idle before
        // it opens the new track.
        if (a.handle == 0 && (a.flags & 1) != 0 && player.pending_track == -1) {
            if (music_present(player, a.track)) {
                a.handle = -1;
                music_set_state(a, kMusicOpening);
                out.push_back(music_open(0, 0, a.volume, 0, 0x20, a.track));
            }
        } else if (music_valid(a) && music_state(a) == kMusicChainDue) {
            if (a.track <= 13 && music_present(player, a.track + 1)) {
                music_set_state(a, kMusicChaining);
                // With flags 1 the open flags are 0x24, with flags 0 they are 0x20.
                out.push_back(music_open(1, 0, a.volume, a.handle, 0x20 | ((a.flags & 1) != 0 ? 0x04 : 0),
                                         a.track + 1));
            }
        }
    }
    // 3. The change countdown.
    if (player.change_countdown != 0) player.change_countdown = std::max(player.change_countdown, 1) - 1;
    // A countdown of 1 has just become 0, so it expires in this same step.
    const bool expired = player.change_countdown == 0;
    // 4. A requested change starts its transition piece on B.
    if (player.pending_track != -1 && expired && player.transition == 0) {
        if (int32_t{a.track} == player.pending_track) {
            music_drop_change(player);
        } else if (player.pending_next == 255) {
            player.change_countdown = kMusicChangeFrames;
        } else if (player.pending_next <= 14 && b.handle == 0 && music_present(player, player.pending_next)) {
            b.handle = -1;
            b.frames_left = 48000;
            // B keeps the requested track; the number of the piece goes into the open command
            // alone.
            b.track = narrow<uint16_t>(player.pending_track);
            b.volume = a.volume;
            b.flags = a.flags;
            b.state = kMusicOpening;
            b.chain = 1;
            out.push_back(music_open(3, 1, a.volume, 0, 0x20, player.pending_next));
            player.change_countdown = kMusicChangeFrames;
        }
    }
    // 5. The transition.
    if (a.handle != -1 && music_state(a) != kMusicChaining && !music_paused(a) && !music_paused(b) &&
        player.transition >= 2 && player.transition <= 5) {
        switch (player.transition) {
        case 2: {
            const int64_t steps = std::max(player.fade_steps, 1);
            // A fades over the first quarter of the piece. With volume 1024, total 48000 and steps
            // 12000, 48000 frames left give 1024, 42000 give 512 and 36000 give 0. The 64-bit
            // product can't overflow.
            const int64_t v =
                int64_t{a.volume} * (int64_t{b.frames_left} - player.fade_total + steps) / steps;
            if (v <= 0 || a.handle == 0 || (b.handle == 0 && !(music_state(b) == kMusicPlaying && b.chain != 0))) {
                player.transition = 3;
                // The poll at the end of this step turns this into a stop command, or into idle if
                // the handle is already 0.
                music_set_state(a, kMusicToStop);
            } else {
                out.push_back(HandleVolumeCommand{0, a.handle, narrow<int32_t>(std::min<int64_t>(v, INT32_MAX))});
                // Holds back the next volume until a label 6 reply restores the handle.
                a.handle = -1;
            }
            break;
        }
        case 3:
            if (music_state(a) == kMusicIdle && !(b.chain == 0 && b.handle != 0)) {
                // Must run before music_drop_change, which resets pending_track to -1. The open it
                // queues goes out with the next step.
                start_track(player, player.pending_track, a.flags, a.volume);
                player.transition = 4;
                music_drop_change(player);
            }
            break;
        case 4:
            // A starts once B has fewer than fade_steps frames left, below 12000 for a piece of
            // 48000, or is no longer playing.
            if (music_state(a) == kMusicReady &&
                !(music_state(b) == kMusicPlaying && b.frames_left >= player.fade_steps &&
                  (b.chain != 0 || b.handle != 0))) {
                out.push_back(StartHeldCommand{a.handle});
                player.transition = 5;
                music_set_state(a, kMusicChainDue);
            }
            break;
        default:
            // Back at 0, the next pending change may start.
            if (music_state(b) != kMusicPlaying || b.chain == 0) player.transition = 0;
            break;
        }
    }
    // 6. Both channels follow their handles.
    poll_music_channel(player, 0, out);
    poll_music_channel(player, 1, out);
    return out;
}

}  // namespace qz::game
