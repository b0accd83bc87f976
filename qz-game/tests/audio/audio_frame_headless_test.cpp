// A headless run of the game audio step over a synthetic level: a class
// sound, footsteps, point and box sound instances, an under-water ambience
// and a reverb zone, with a mixer fake that answers the commands; then the
// same on the real driver with the level music, a music trigger and a scene
// hold. One digest per tick; two runs agree and the digests are pinned.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <memory>

#include "qz-game/src/audio/audio_frame.hpp"
#include "qz-game/src/audio/class_sounds.hpp"
#include "qz-game/src/audio/mixer.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/audio_fakes.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"

namespace qz::game {
namespace {

using audio_test::FakeOwners;
using audio_test::RecordingNeighbours;
using audio_test::WallCollision;
using audio_test::sound_def;

// Builds a box scaled by `half` on each axis and moved to `x`. The inverse holds only the scale
// part: with half = 2 its diagonal is 0.5, so an offset of 2 from the centre maps to 1. `half`
// must not be zero.
formats::SoundInstance afh_instance(int16_t o_class, float x, float range, float half) {
    formats::SoundInstance s;
    s.o_class = o_class;
    s.range = range;
    s.matrix = {half, 0, 0, 0, 0, half, 0, 0, 0, 0, half, 0, x, 0, 0, 1};
    s.inverse = {1 / half, 0, 0, 0, 0, 1 / half, 0, 0, 0, 0, 1 / half, 0};
    return s;
}

// Packs the signed values by their bits, as the heads are stored as unsigned words: afh_heads(3,
// 1, 3) gives 3, 1, 3, 0, 0xffffffff.
std::array<uint32_t, 5> afh_heads(int32_t def, int32_t dmin, int32_t dmax) {
    return {std::bit_cast<uint32_t>(def), std::bit_cast<uint32_t>(dmin), std::bit_cast<uint32_t>(dmax), 0,
            std::bit_cast<uint32_t>(-1)};
}

// Builds the state that both kinds of run start from. Its numbers feed the pinned digests, so a
// change to a position, a range or a sound definition here can change them.
AudioState afh_level() {
    AudioState a;
    for (int16_t k = 0; k < 20; ++k) {
        // The fields vary with k, so using the wrong entry shows up in the digest. Entry 3, for
        // example, gets 5, 36 and 903 here, then bends of -150 and 120 and a falloff of 1.
        formats::SoundDef d = sound_def(2.0f + k, 30.0f + 2 * k, 0, 900 + k, int16_t(k));
        d.bend_low = -50 * k;
        d.bend_high = 40 * k;
        d.falloff = uint8_t(k & 1);
        a.level.defs.level_defs.push_back(d);
    }
    formats::ClassSoundEntry e;
    e.class_id = 300;
    formats::SoundDef looping = sound_def(4, 40, 10, 1000, 40);
    // The two definitions of class 300 differ in their last number and in follows_owner, so a
    // one-off sound and one tied to its owner are both on hand.
    looping.follows_owner = 1;
    e.defs = {sound_def(4, 40, 10, 1000, 41), looping};
    a.level.defs.class_sounds = {e};
    a.level.env_points.push_back(formats::EnvSamplePoint{{1, 0, 0}, 2000, 3, 4, 20, 30, 1});
    // The centres at x = 10, 20 and 40 lie on the hero's path and are reached at ticks 100, 200
    // and 400.
    a.instances = {afh_instance(0, 20, 8, 1), afh_instance(1, 40, 6, 3), afh_instance(2, 10, 5, 2),
                   afh_instance(5, 0, 1, 1)};
    formats::SoundDef under = sound_def(1, 10, 0, 700, 50);
    under.follows_owner = 1;
    // This must come right after the loop of twenty: the last pvar head below names it by index
    // 20.
    a.level.defs.level_defs.push_back(under);  // entry 20
    // One head for each instance, matched by position in the two lists, so they must be changed
    // together.
    a.instance_pvar_heads = {afh_heads(3, 1, 3), afh_heads(4, 0, 0), afh_heads(5, 2, 4), afh_heads(20, 0, 0)};
    ReverbZone z;
    // A scale of 0.25 maps 4 units to 1 around x = 30, the hero's place at tick 300.
    z.inverse = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.25f, 0};
    z.position = {30, 0, 0};
    z.depth = 3000;
    z.reverb_type = 6;
    z.reverb_delay = 40;
    z.reverb_feedback = 50;
    z.instance = 7;
    a.reverb_zones = {z};
    return a;
}

void afh_digest_command(Digest& d, const SoundCommand& c) {
    // The variant index goes in first, so two command types with equal fields still give different
    // digests. A type without a branch below adds its index only.
    d.add(static_cast<uint64_t>(c.index()));
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, SetGroupVolumeCommand>) d.add(x.group, x.volume);
            if constexpr (std::is_same_v<T, PlaySoundCommand>) d.add(x.sound, x.volume, x.pan, x.note, x.bend, x.tag);
            if constexpr (std::is_same_v<T, UpdateSoundCommand>)
                d.add(x.handle, x.flags, x.volume, x.pan, x.note, x.bend, x.tag);
            if constexpr (std::is_same_v<T, StopSoundCommand>) d.add(x.handle);
            if constexpr (std::is_same_v<T, QuerySoundCommand>) d.add(x.handle, x.tag);
            if constexpr (std::is_same_v<T, SetReverbCommand>) d.add(x.reverb_type, x.delay, x.feedback, x.depth);
            if constexpr (std::is_same_v<T, FadeReverbCommand>) d.add(x.duration, x.target);
        },
        c);
}

// Folds the voice slots, histories, reverb request, pvar heads, counters and queued commands into
// one number. The order of the add calls is part of the result, so adding, dropping or moving a
// field changes the pinned values. Call it while the queue still holds the commands of the tick.
uint64_t afh_digest(const AudioState& a) {
    Digest d;
    const VoiceTable& t = a.voice_table;
    for (const VoiceSlot& s : t.slots) {
        d.add(s.owner, s.owner_kind, s.near_distance, s.far_distance, s.volume_far, s.volume_near, s.bend_low,
              s.bend_high, s.def_flags, s.def_extra, s.occlusion_pos, s.driver_handle, s.volume, s.bend, s.emitter);
        d.add(s.position[0], s.position[1], s.position[2], s.occlusion, s.bank_sound, s.request_id, s.state, s.flags);
    }
    for (const SlotPoint& p : t.listener_history) d.add(p[0], p[1], p[2]);
    for (const SlotPoint& p : t.probe_points) d.add(p[0], p[1], p[2]);
    d.add(t.probe_ready, t.probe_tick, t.history_index, t.history_ready);
    const ReverbRequest& r = a.reverb;
    d.add(r.zone_active, r.zone_value, r.reverb_depth, r.reverb_type, r.reverb_delay, r.reverb_feedback);
    for (const auto& h : a.instance_pvar_heads) d.add(h[0], h[1], h[2], h[3], h[4]);
    d.add(a.audio_frames, a.plays_sent, a.peak_busy_slots, a.class_requests, a.class_started, a.voice_seed);
    // The count goes in before the commands, so an empty queue also leaves its mark.
    d.add(static_cast<uint64_t>(a.sound_commands.size()));
    for (const SoundCommand& c : a.sound_commands) afh_digest_command(d, c);
    return d.finish();
}

// Answers plays with a new handle (started), updates and queries with the
// handle, and a stop's query with 0; then empties the queue.
struct AfhMixer {
    // Handles count up from 100 and are not reused within a run, so none is mistaken for the 0
    // that answers a stop.
    int32_t next_handle = 100;
    void answer(AudioState& a) {
        // Carries a stop over to the next query in the queue, which brings the tag to answer.
        // After a stop, a query for handle 105 is answered with 0; the flag is then cleared, so a
        // later query gets its own handle back.
        bool stopping = false;
        for (const SoundCommand& c : a.sound_commands) {
            if (const auto* p = std::get_if<PlaySoundCommand>(&c)) a.sound_replies.push_back({p->tag, next_handle++, 1});
            if (const auto* u = std::get_if<UpdateSoundCommand>(&c))
                a.sound_replies.push_back({u->tag, u->handle, 0});
            if (std::holds_alternative<StopSoundCommand>(c)) stopping = true;
            if (const auto* q = std::get_if<QuerySoundCommand>(&c)) {
                a.sound_replies.push_back({q->tag, stopping ? 0 : q->handle, 0});
                stopping = false;
            }
        }
        // Without this the next tick would answer and digest the same commands again.
        a.sound_commands.clear();
    }
};

// `sounding` counts frames with a non-zero left or right sample, `music_tracks` has one bit for
// each track seen, and `transitions` counts the ticks spent in a transition, not the changes
// themselves.
struct AfhStats {
    int plays = 0, instance_plays = 0, updates = 0, stops = 0, reverb_sets = 0, reverb_fades = 0;
    uint64_t sounding = 0;
    uint32_t music_tracks = 0;
    int transitions = 0;
};

// The same level on the real driver: the fixture bank, a looping music
// track 0, a music trigger at x = 45 that changes to track 1 through piece
// 2, the level's neighbours and the scene's hold.
AudioState afh_driver_level() {
    // Takes the level data of the fake run, adds a bank and music, and makes a new state from it.
    // The instances, heads and zones live outside the level data, so they are copied over
    // separately.
    AudioState fake = afh_level();
    LevelSoundData level = fake.level;
    auto parsed = formats::parse_sound_bank(formats::testing::fixture_sound_bank());
    EXPECT_TRUE(parsed.ok());
    level.bank = std::make_shared<const formats::SoundBank>(std::move(parsed).value());
    auto track = [](uint64_t blocks, uint8_t fill) {
        auto t = std::make_shared<MusicTrack>();
        // A track is made of 16-byte blocks filled with one value, after which the first byte of
        // each block and the second byte of the last block are overwritten. `blocks` must be at
        // least 1, or the last index wraps around.
        std::vector<uint8_t> bytes(blocks * 16, fill);
        for (uint64_t b = 0; b < blocks; ++b) bytes[b * 16] = 0x02;
        bytes[(blocks - 1) * 16 + 1] = 0x01;
        t->length = bytes.size();
        t->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        t->sample_rate = 44100;
        return t;
    };
    level.music[0] = track(900, 0x31);
    level.music[1] = track(700, 0x17);
    level.music[2] = track(80, 0x52);
    AudioState a = audio_state_new(std::move(level));
    a.instances = fake.instances;
    a.instance_pvar_heads = fake.instance_pvar_heads;
    a.reverb_zones = fake.reverb_zones;
    MusicTrigger trigger;
    // A scale of 0.5 maps 2 units to 1 around x = 45, which the hero reaches at tick 450.
    trigger.inverse = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0};
    trigger.position = {45, 0, 0};
    trigger.tracks = {0, 1};
    // Both directions go through piece 2, so the change takes the same way whichever side is
    // entered.
    trigger.next_negative = 2;
    trigger.next_positive = 2;
    trigger.instance = 9;
    a.music_triggers = {trigger};
    return a;
}

// Runs one loop for both modes: `driver` picks the starting state, the neighbours and whether
// commands go to the fake or are mixed into frames. Returns one digest per tick; `stats` is
// optional and does not affect them.
std::vector<uint64_t> afh_run(int ticks, AfhStats* stats = nullptr, bool driver = false) {
    AudioState a = driver ? afh_driver_level() : afh_level();
    FakeOwners owners;
    RecordingNeighbours recording;
    GameAudioFrameNeighbours built;
    // The cast gives both branches the common base type, so the reference binds to one of the two
    // objects and copies neither.
    AudioFrameNeighbours& neighbours = driver ? static_cast<AudioFrameNeighbours&>(built) : recording;
    WallCollision wall(25.0f);
    AfhMixer mixer;
    SceneMusicHold hold;
    std::vector<StereoFrame> frames;
    // A fixed starting seed, which repeatable digests need.
    uint32_t game_seed = 2024;
    std::vector<uint64_t> out;
    for (int t = 0; t < ticks; ++t) {
        // The hero walks from x = 0 to 59.9 in 600 ticks, past the sound instances, the reverb
        // zone and the music trigger.
        const float x = 0.1f * float(t);
        ListenerFrame l;
        l.hero_position = {x, 0, 0};
        l.camera_position = {x - 3, 1, 2};
        const float c = std::cos(0.01f * float(t)), s = std::sin(0.01f * float(t));
        // The camera turns about z by 0.01 radians a tick, nearly a full circle over the run, so
        // panning sees almost all directions.
        l.camera_rows = {SlotPoint{c, s, 0}, SlotPoint{-s, c, 0}, SlotPoint{0, 0, 1}};
        // Under water for ticks 300 to 399.
        l.underwater = (t >= 300 && t < 400) ? 1 : 0;
        l.water_height = 0.5f;
        a.view_mode = (t >= 450 && t < 470) ? 1 : 0;
        owners.at[1] = {x + 5, 2, 0};
        // Owner 2 disappears from tick 500 on, although the sound requested for it at tick 10
        // follows its owner.
        if (t < 500) owners.at[2] = {x + 1, -1, 0};
        else owners.at.erase(2);
        // Requests of the tick: a class sound, a looping one that follows its
        // owner, footsteps, and a listed level sound.
        if (t % 97 == 5)
            play_class_sound(a, ClassSoundPlayRequest{1, uint64_t(t), 0, 0, owners.at[1], 300, 300}, SoundHero{true, 9},
                             l.camera_position, game_seed);
        if (t == 10)
            play_class_sound(a, ClassSoundPlayRequest{2, uint64_t(t), 1, kVoiceStopWhenQuiet, owners.at[2], 300, 300},
                             SoundHero{true, 9}, l.camera_position, game_seed);
        // Thirty steps in a 600-tick run: the first number cycles through 0 to 11, and the second
        // changes after every two steps.
        if (t % 20 == 0)
            play_footstep_sound(a, uint32_t(t / 20) % 12, uint8_t(t / 40 % 2), 0, 1, 0, 9, {x, 0, 0},
                                l.camera_position, game_seed, uint64_t(t));
        if (t % 150 == 75)
            play_level_def_sound(a, 6, kVoiceStayPut, SoundSource{}, SoundHero{}, l.camera_position, game_seed,
                                 uint64_t(t));
        const AudioFrameInputs in{owners, &wall, neighbours};
        std::vector<SceneEvent> scene;
        // The scene lasts from tick 200 to 260, well before the music trigger is reached, so the
        // hold and the track change do not overlap.
        if (driver && t == 200) scene.push_back(SceneEvent{kSceneStarts, 0, nullptr});
        if (driver && t == 260) scene.push_back(SceneEvent{kSceneEnds, 20, nullptr});
        audio_frame_update(a, l, uint32_t(t), game_seed, scene, in);
        if (stats != nullptr) {
            // Counted here because the queue still holds the commands of this tick; the fake
            // empties it at the end of the loop body.
            for (const SoundCommand& cmd : a.sound_commands) {
                if (const auto* p = std::get_if<PlaySoundCommand>(&cmd)) {
                    stats->plays += 1;
                    // The tag of a play is its slot index, and an emitter of 0 or more marks a
                    // sound started by an instance.
                    if (a.voice_table.slots.at(p->tag).emitter >= 0) stats->instance_plays += 1;
                }
                stats->updates += std::holds_alternative<UpdateSoundCommand>(cmd) ? 1 : 0;
                stats->stops += std::holds_alternative<StopSoundCommand>(cmd) ? 1 : 0;
                stats->reverb_sets += std::holds_alternative<SetReverbCommand>(cmd) ? 1 : 0;
                stats->reverb_fades += std::holds_alternative<FadeReverbCommand>(cmd) ? 1 : 0;
            }
        }
        if (!driver) {
            out.push_back(afh_digest(a));
        } else {
            // The commands as sent, then the frames they gave.
            Digest d;
            d.add(afh_digest(a));
            // The buffer is reused between ticks, so it is emptied to keep earlier frames out of
            // this digest.
            frames.clear();
            mix_audio_frame(a, kMixFrames, frames, hold);
            for (const StereoFrame& f : frames) d.add(f.left, f.right);
            const MusicVoiceCounts c = music_voice_counts(a);
            d.add(c.playing, c.held, a.music.a.state, a.music.a.track, a.music.a.handle, a.music.b.state,
                  a.music.transition, a.music_held, uint64_t(a.player.playing.size()), a.player.tick_count);
            out.push_back(d.finish());
            if (stats != nullptr) {
                for (const StereoFrame& f : frames) stats->sounding += (f.left != 0 || f.right != 0) ? 1 : 0;
                // The mask keeps the shift within 32 bits; tracks 0 and 1 together give 0b11.
                stats->music_tracks |= 1u << (a.music.a.track & 31);
                stats->transitions += a.music.transition != 0 ? 1 : 0;
            }
        }
        // The replies are queued after the digest, so the state sees them no earlier than the
        // update of the next tick.
        if (!driver) mixer.answer(a);
    }
    return out;
}

TEST(AudioFrameHeadless, SixHundredTicksGiveThePinnedDigests) {
    const std::vector<uint64_t> first = afh_run(600);
    const std::vector<uint64_t> second = afh_run(600);
    // Stops the test if two runs differ, since pinned values mean nothing for a run that does not
    // repeat.
    ASSERT_EQ(first, second);
    Digest all;
    for (uint64_t d : first) all.add(d);
    std::printf("digests: first %016llx middle %016llx last %016llx all %016llx\n",
                static_cast<unsigned long long>(first.front()), static_cast<unsigned long long>(first[300]),
                static_cast<unsigned long long>(first.back()), static_cast<unsigned long long>(all.finish()));
    EXPECT_EQ(first.front(), 0x87c3d9e58eb3aa89ull);
    // Tick 300 is the first one under water.
    EXPECT_EQ(first[300], 0x036801d8ee8c0b59ull);
    EXPECT_EQ(first.back(), 0x6e68f7240f397f84ull);
    // Covers all 600 ticks, so a change between the three sampled ones is also caught.
    EXPECT_EQ(all.finish(), 0x572adfa7f5b6abdaull);
}

// The run exercises what it is meant to: plays of every kind, updates, stops
// and both reverb commands.
TEST(AudioFrameHeadless, TheRunReachesEveryPath) {
    AfhStats st;
    afh_run(600, &st);
    // The bounds are loose, so small shifts in timing still pass while a path that stops running
    // fails. The loop itself makes 42 requests: 8 class sounds, 30 footsteps and 4 level sounds.
    EXPECT_GT(st.plays, 20);
    EXPECT_GT(st.instance_plays, 3);
    EXPECT_GT(st.updates, 1000);
    EXPECT_GT(st.stops, 3);
    EXPECT_GT(st.reverb_sets, 1);
    EXPECT_GT(st.reverb_fades, 10);
}

// The same 600 ticks on the real driver, the level music and the scene
// hold: one digest per tick of the state, the commands and the 800 frames.
TEST(AudioFrameHeadless, SixHundredTicksOnTheDriverGiveThePinnedDigests) {
    // These values differ from those of the fake run because the digests also take in the mixed
    // frames and the music state.
    const std::vector<uint64_t> first = afh_run(600, nullptr, true);
    ASSERT_EQ(first, afh_run(600, nullptr, true));
    Digest all;
    for (uint64_t d : first) all.add(d);
    std::printf("driver digests: first %016llx middle %016llx last %016llx all %016llx\n",
                static_cast<unsigned long long>(first.front()), static_cast<unsigned long long>(first[300]),
                static_cast<unsigned long long>(first.back()), static_cast<unsigned long long>(all.finish()));
    EXPECT_EQ(first.front(), 0xa48b5cc87c7dae80ull);
    EXPECT_EQ(first[300], 0x3ee412f06f77857cull);
    EXPECT_EQ(first.back(), 0x8bc5a3bd65d98054ull);
    EXPECT_EQ(all.finish(), 0x7f9639faa5b6b219ull);
}

TEST(AudioFrameHeadless, TheDriverRunIsHeardAndChangesTheMusic) {
    AfhStats st;
    afh_run(600, &st, true);
    EXPECT_GT(st.plays, 20);
    // At 800 frames a tick the run gives 480,000 frames, and more than 180,000 of them must be
    // non-zero.
    EXPECT_GT(st.sounding, 600u * 300u) << "the sounds and the music are heard";
    // An exact match: the piece showing up as the current track would set bit 2 and fail here. It
    // is seen through the transition count instead.
    EXPECT_EQ(st.music_tracks, 0b11u) << "track 0, then track 1 by the trigger";
    EXPECT_GT(st.transitions, 0) << "through the piece";
}

}  // namespace
}  // namespace qz::game
