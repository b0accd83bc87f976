/*
 * Checks the sound operations a moby update can call during a tick: playing sounds, firing those
 * attached to animation frames, and stopping or retuning voices. The services object is built from
 * a TickSoundData holding the owner, the tick, the class records and a pointer to the audio cell.
 * It turns each play call into a request for the recording starts, while voice operations change
 * slots of the AudioState directly. When the audio pointer is null the play calls answer -1 and
 * nothing is started.
 */
#include "qz-engine/src/gameplay/services/tick_sound.hpp"
#include "qz-engine/tests/support/sound_starts_fakes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>


namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

// What reached the starts, in words, in order.
std::vector<std::string> start_lines(const RecordingSoundStarts& starts) {
    std::vector<std::string> out;
    for (const RecordingSoundStarts::Start& s : starts.starts) {
        const SoundRequest& r = s.request;
        const std::array<uint32_t, 4>& w = s.words;
        switch (s.kind) {
            case RecordingSoundStarts::Kind::kRequest:
                out.push_back(fmt::format("owner {} tick {} sound {} variant {} class {}/{} at {} active {} seed {}",
                                          r.owner, r.tick, r.sound, r.variant, r.class_id, r.class_again,
                                          r.position[0].to_host(), s.active, s.seed));
                break;
            case RecordingSoundStarts::Kind::kRequest4:
                out.push_back(
                    fmt::format("four owner {} tick {} words {} {} {} {}", s.owner, s.tick, w[0], w[1], w[2], w[3]));
                break;
            default:
                out.push_back("another start");
        }
    }
    return out;
}

// The time goes into the upper sixteen bits and the sound into the lower sixteen, so time 32 with
// sound 7 gives 0x00200007.
uint32_t trigger(int16_t time, uint16_t sound) { return uint32_t(uint16_t(time)) << 16 | sound; }

// Class 9 and the hero's class 0 each carry one sequence (index 0) with a
// trigger at frame 2 (sound 7 for class 9, 12 for the hero).
formats::MobyBindPose class_with_trigger(uint16_t sound) {
    formats::MobyBindPose cls;
    formats::MobySequence s;
    // Trigger times count sixteenths of a frame, so 32 is the start of frame 2.
    s.triggers = {trigger(32, sound)};
    s.header[18] = 1;
    cls.sequences.push_back(s);
    return cls;
}

// The services hold pointers into this fixture, so it has to outlive them. The hero's class is
// kept apart from the lookup: class 0 is missing from class_ids and is served from hero_class.
struct TickSoundFixture {
    AudioState audio;
    game::BorrowCell<AudioState> cell{audio};
    formats::MobyBindPose hero_class = class_with_trigger(12);
    // Class 9 has a record; class 11 is listed without one (no model).
    std::vector<uint32_t> class_ids = {11, 9};
    // Records are matched to class_ids by position: 11 has the null record and 9 the one with a
    // trigger.
    std::vector<std::shared_ptr<const formats::MobyBindPose>> records = {
        nullptr, std::make_shared<const formats::MobyBindPose>(class_with_trigger(7))};
    ClassRecordLookup classes{class_ids, records};
    RecordingSoundStarts starts{4};  // every start answers voice 4
    uint32_t seed = 99;

    EngineTickSoundServices services(bool with_audio = true) {
        TickSoundData d;
        d.classes = &classes;
        d.owner = 21;
        d.tick = 300;
        d.audio = with_audio ? &cell : nullptr;
        d.hero_class = &hero_class;
        return EngineTickSoundServices(d, starts);
    }
};

// Builds a position inside sequence 0. A nonzero second makes the target sequence differ from the
// active one, which describes an animation that is blending.
game::HeroAnimQuery at(uint8_t frame, float phase, uint8_t second = 0) {
    game::HeroAnimQuery q;
    q.active_seq = 0;
    q.target_seq = second;
    q.from_frame = frame;
    q.phase = Ps2Float::from_host(phase);
    return q;
}

// The x of 5.5 differs from the -1 used for explicit points, so a logged request shows which of
// the two positions it took.
game::MobyRecord moby_of(uint16_t class_id) {
    game::MobyRecord m;
    m.class_id = class_id;
    m.position.x = Ps2Float::from_host(5.5f);
    return m;
}

TEST(TickSoundAnim, TriggersCrossedPlayTheirSoundOnceForTheOwner) {
    struct Case {
        const char* name;
        uint16_t class_id;
        game::HeroAnimQuery before, after;
        std::vector<std::string> want;
    };
    // In sixteenths of a frame, frame 1 with phase 0.9 is 30.4 and frame 2 is 32, so the step
    // reaches the trigger at 32 and plays it. The next step, from 32 to 34 (2 × 16 + 0.125 × 16),
    // starts on the trigger and must stay silent: the end of a step counts, its start does not.
    // Otherwise one trigger would sound in two ticks. A blend before the step, or a class with no
    // usable record, also plays nothing.
    const Case cases[] = {
        {"class 9 crosses frame 2", 9, at(1, 0.9f), at(2, 0), {"owner 21 tick 300 sound 7 variant 0 class 9/9 at 5.5 active 1 seed 99"}},
        {"the hero's own class record", 0, at(1, 0.9f), at(2, 0), {"owner 21 tick 300 sound 12 variant 0 class 0/0 at 5.5 active 1 seed 99"}},
        {"32 to 34 does not fire again", 9, at(2, 0), at(2, 0.125f), {}},
        {"blending before", 9, at(1, 0.9f, 1), at(2, 0), {}},
        {"class not listed", 10, at(1, 0.9f), at(2, 0), {}},
        {"class listed without a record", 11, at(1, 0.9f), at(2, 0), {}},
    };
    for (const Case& c : cases) {
        TickSoundFixture f;
        EngineTickSoundServices s = f.services();
        s.sound_play_anim_steps(moby_of(c.class_id), c.before, c.after, f.seed);
        EXPECT_EQ(start_lines(f.starts), c.want) << c.name;
    }
}

TEST(TickSoundPlays, RequestsCarryTheOwnerTickSoundAndClass) {
    TickSoundFixture f;
    EngineTickSoundServices s = f.services();
    const game::HeroVec3 point = {Ps2Float::from_host(-1), {}, {}};
    // The calls differ in where their data comes from. The first takes class and position from the
    // moby, the second takes both from its arguments, and the third takes the owner (70) as well.
    // The first two fall back on the services' own owner, 21. The 4 returned is the voice answered
    // by the starts.
    EXPECT_EQ(s.sound_play_for_moby(moby_of(9), 3, 4, f.seed), 4);
    EXPECT_EQ(s.sound_play_class_at(44, point, 5, 1, f.seed), 4);
    EXPECT_EQ(s.sound_play_at(70, 45, point, 6, 2, f.seed), 4);
    // The level class sound takes a separate path: three numbers and the flag are passed on as
    // four words, with true becoming 1.
    s.sound_play_level_class(moby_of(9), 2, 8, 1, true, f.seed);
    EXPECT_EQ(start_lines(f.starts), (std::vector<std::string>{
                                "owner 21 tick 300 sound 3 variant 4 class 9/9 at 5.5 active 1 seed 99",
                                "owner 21 tick 300 sound 5 variant 1 class 44/44 at -1 active 1 seed 99",
                                "owner 70 tick 300 sound 6 variant 2 class 45/45 at -1 active 1 seed 99",
                                "four owner 21 tick 300 words 2 8 1 1",
                            }));
}

TEST(TickSoundVoices, StopsAndTheOwnVoiceTest) {
    struct Case {
        const char* name;
        uint32_t owner;
        uint8_t state, mode;
        bool own_playing;
        uint8_t mode_after, state_after;
        int32_t sample_after;
    };
    // In these rows state is written to owner_kind and mode to the voice's state. An own voice in
    // state 7 is freed on the spot, one in state 1 moves to 4, and one in state 6 ignores the stop
    // although it still counts as active. A different owner, owner_kind 2 or state 0 makes the
    // stop do nothing.
    const Case cases[] = {
        {"not yet started: freed at once", 21, 0, 7, true, 0, 2, -1},
        {"left alone by stops", 21, 0, 6, true, 6, 0, 12},
        {"playing: stop requested", 21, 0, 1, true, 4, 0, 12},
        {"another owner", 22, 0, 1, false, 1, 0, 12},
        {"free voice", 21, 2, 1, false, 1, 2, 12},
        {"idle voice", 21, 0, 0, false, 0, 0, 12},
    };
    for (const Case& c : cases) {
        TickSoundFixture f;
        // This is a reference into the fixture's table, so the checks after the stop read the live
        // slot and not a copy.
        AudioVoice& v = f.audio.voice_table.slots[3];
        v.owner = c.owner;
        v.owner_kind = c.state;
        v.state = c.mode;
        v.emitter = 12;
        EngineTickSoundServices s = f.services();
        EXPECT_EQ(s.sound_voice_active(3), c.own_playing) << c.name;
        s.sound_stop_own(3);
        EXPECT_EQ(v.state, c.mode_after) << c.name;
        EXPECT_EQ(v.owner_kind, c.state_after) << c.name;
        EXPECT_EQ(v.emitter, c.sample_after) << c.name;
    }
    TickSoundFixture f;
    f.audio.voice_table.slots[6].owner = 77;
    f.audio.voice_table.slots[6].owner_kind = 0;
    f.audio.voice_table.slots[6].state = 1;
    EngineTickSoundServices s = f.services();
    // Voice 6 belongs to 77 while the services act for 21, so stopping it as their own has no
    // effect. The call that names the owner explicitly does stop it and moves it to state 4.
    s.sound_stop_own(6);
    EXPECT_EQ(f.audio.voice_table.slots[6].state, 1);
    s.sound_stop_owned_by(77, 6);
    EXPECT_EQ(f.audio.voice_table.slots[6].state, 4);
    // Voice numbers are signed here, and -1 is what a failed play call returns. Callers can
    // therefore pass such a result straight on to these operations, which ignore it just like 30,
    // one past the last voice.
    for (int32_t voice : {30, -1}) {
        EXPECT_FALSE(s.sound_voice_active(voice));
        s.sound_stop_own(voice);
        s.sound_set_pitch(voice, 5);
    }
    s.sound_set_pitch(29, 640);
    EXPECT_EQ(f.audio.voice_table.slots[29].bend, 640);
}

TEST(TickSoundAbsent, WithoutAudioEveryOperationIsANoOp) {
    TickSoundFixture f;
    EngineTickSoundServices s = f.services(false);
    const game::HeroVec3 point{};
    // The fake would answer 4 to any start that reached it, so -1 comes from the services
    // themselves, before the starts are involved.
    EXPECT_EQ(s.sound_play_for_moby(moby_of(9), 3, 0, f.seed), -1);
    EXPECT_EQ(s.sound_play_class_at(9, point, 3, 0, f.seed), -1);
    EXPECT_EQ(s.sound_play_at(1, 9, point, 3, 0, f.seed), -1);
    // The same step fires a sound for class 9 when audio is present, so the silence here is due to
    // the missing audio alone.
    s.sound_play_anim_steps(moby_of(9), at(1, 0.9f), at(2, 0), f.seed);
    s.sound_play_level_class(moby_of(9), 0, 0, 0, false, f.seed);
    EXPECT_FALSE(s.sound_voice_active(0));
    EXPECT_TRUE(f.starts.starts.empty());
}

}  // namespace
}  // namespace qz::engine::gameplay
