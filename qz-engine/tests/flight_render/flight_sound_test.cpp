// The flight's sounds: the queue served in order within a frame, the bank
// swap with its group volumes, sounds from the level's bank before any
// flight bank, the bank's faults, and requests lost without an audio state.
#include "qz-engine/src/flight_render/flight_sound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-formats/src/sound/sound_bank.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/grain_vm.hpp"
#include "qz-game/src/audio/grains.hpp"

namespace qz::engine::flight_render {
namespace {

namespace ft = formats::testing;

// A bank of `count` sounds, sound i at volume `vol0` + i, each one tone.
std::vector<uint8_t> flight_sound_bank(int count, int vol0) {
    std::vector<ft::SoundSpec> sounds;
    for (int i = 0; i < count; ++i) {
        ft::SoundSpec s;
        s.vol = static_cast<int8_t>(vol0 + i);
        s.grains = {ft::tone_grain(1, 0)};
        sounds.push_back(s);
    }
    return ft::sound_bank_bytes(sounds, ft::fixture_sample_data());
}

std::vector<uint8_t> flight_sound_lump(std::vector<uint8_t> bank) {
    ft::TransitionSpec spec;
    spec.sound_bank = std::move(bank);
    return ft::transition_lump_bytes(spec);
}

// The level's audio state over a bank of two sounds at volume 100 and 101.
gameplay::AudioState flight_level_audio(int32_t effects, int32_t music) {
    game::LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>(
        formats::parse_sound_bank(flight_sound_bank(2, 100)).value());
    gameplay::AudioState audio;
    static_cast<game::AudioState&>(audio) = game::audio_state_new(std::move(level));
    audio.effects_volume = effects;
    audio.music_volume = music;
    return audio;
}

struct FlightSoundLines {
    std::string out, err;
    FlightSoundSay say() {
        return [this](std::FILE* f, const std::string& l) { (f == stdout ? out : err) += l; };
    }
};

int32_t flight_sound_volume_of(const gameplay::AudioState& audio, int32_t handle) {
    const auto it = audio.player.playing.find(handle);
    return it == audio.player.playing.end() ? -1 : it->second.volume;
}

TEST(FlightSound, TheGroupVolumesOfTheFlightsBank) {
    const struct {
        int32_t effects, music;
        std::array<int32_t, 6> volumes;
    } cases[] = {
        {1024, 716, {819, 716, 819, 716, 716, 1024}},
        {1001, 5, {800, 5, 800, 700, 700, 1001}},  // truncated toward zero
        {9, 3, {7, 3, 7, 6, 6, 9}},
        {0, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(flight_group_volumes(c.effects, c.music), c.volumes) << c.effects;
}

// Load the bank, play 3, play 7: served in that order in one frame, the
// two sounds from the bank just loaded.
TEST(FlightSound, ABankAndTwoSoundsInOneFrame) {
    gameplay::AudioState audio = flight_level_audio(1001, 500);
    game::GrainInterpreter grains;
    audio.sound_commands.push_back(game::EndCommand{});
    const int32_t old = game::sound_start(audio.player, *audio.level.bank, audio.spu, grains, 0, 1024, 0, 0, 0);
    ASSERT_NE(old, 0);
    audio.entries.push_back({});
    const std::vector<uint8_t> lump = flight_sound_lump(flight_sound_bank(8, 40));
    const std::vector<FlightRequest> requests{{0, 0}, {1, 3}, {0x101, 7}};
    FlightSoundLines lines;
    serve_flight_requests(requests, &audio, &lump, lines.say());

    ASSERT_TRUE(audio.level.bank);
    EXPECT_EQ(audio.level.bank->sounds.size(), 8u);
    EXPECT_TRUE(audio.level.instances.empty());
    EXPECT_TRUE(audio.sound_commands.empty());
    EXPECT_EQ(audio.entries.size(), 1u);  // the level's records are not the audio state's
    EXPECT_EQ(audio.effects_volume, 1001);
    EXPECT_EQ(audio.music_volume, 500);
    for (size_t g = 0; g < 6; ++g) EXPECT_EQ(audio.player.group_volumes[g], flight_group_volumes(1001, 500)[g]) << g;
    // The old voices went with the old state: the new sounds take fresh handles.
    ASSERT_EQ(audio.player.playing.size(), 2u);
    const int32_t h3 = audio.player.playing.begin()->first;
    const int32_t h7 = std::next(audio.player.playing.begin())->first;
    EXPECT_EQ(flight_sound_volume_of(audio, h3), 43);
    EXPECT_EQ(flight_sound_volume_of(audio, h7), 47);
    // At volume 1024, the three other play parameters 0.
    for (const int32_t h : {h3, h7}) {
        const game::PlayingSound& p = audio.player.playing.at(h);
        EXPECT_EQ(p.volume_scale, 1024);
        EXPECT_EQ(std::make_tuple(p.pan, p.note, p.bend), std::make_tuple(0, 0, 0));
    }
    EXPECT_EQ(lines.out, fmt::format("flight: the flight's sound bank loaded\n"
                                     "flight: sound 3 of the flight's bank (handle {})\n"
                                     "flight: sound 7 of the flight's bank (handle {})\n",
                                     h3, h7));
    EXPECT_EQ(lines.err, "");
}

// Before any flight bank the level's bank plays; a sound it does not hold
// gives handle 0.
TEST(FlightSound, APlayBeforeAnyFlightBankUsesTheLevelsBank) {
    const struct {
        int32_t sound;
        int32_t volume;  // of the sound started, -1 none
    } cases[] = {{1, 101}, {0, 100}, {2, -1}, {-1, -1}, {0x10001, -1}};
    for (const auto& c : cases) {
        gameplay::AudioState audio = flight_level_audio(1024, 716);
        const std::vector<FlightRequest> requests{{1, c.sound}};
        FlightSoundLines lines;
        serve_flight_requests(requests, &audio, nullptr, lines.say());
        const int32_t handle = audio.player.playing.empty() ? 0 : audio.player.playing.begin()->first;
        EXPECT_EQ(handle != 0, c.volume >= 0) << c.sound;
        if (c.volume >= 0) {
            EXPECT_EQ(flight_sound_volume_of(audio, handle), c.volume);
        }
        EXPECT_EQ(audio.level.bank->sounds.size(), 2u);
        EXPECT_EQ(lines.out, fmt::format("flight: sound {} of the flight's bank (handle {})\n", c.sound, handle));
    }
}

// A bank that cannot be cut out or parsed keeps the previous one; without
// a lump a bank request is ignored without a line.
TEST(FlightSound, ABadBankKeepsThePreviousOne) {
    std::vector<uint8_t> past_end = flight_sound_lump(flight_sound_bank(1, 40));
    past_end[100] = 0xff;
    past_end[101] = 0xff;
    std::vector<uint8_t> bad_bank = flight_sound_lump({1, 2, 3, 4});
    const struct {
        const char* name;
        std::optional<std::vector<uint8_t>> lump;
        const char* error;  // a substring of the line, or none
    } cases[] = {
        {"no lump", std::nullopt, nullptr},
        {"short", std::vector<uint8_t>(100, 0), "flight: sound bank: "},
        {"past the end", past_end, "flight sound bank"},
        {"not a bank", bad_bank, "flight: sound bank: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gameplay::AudioState audio = flight_level_audio(1024, 716);
        audio.player.group_volumes[0] = 3;
        const auto bank = audio.level.bank;
        const std::vector<FlightRequest> requests{{0, 0}};
        FlightSoundLines lines;
        serve_flight_requests(requests, &audio, c.lump ? &*c.lump : nullptr, lines.say());
        EXPECT_EQ(audio.level.bank, bank);
        EXPECT_EQ(audio.player.group_volumes[0], 3);
        EXPECT_EQ(lines.out, "");
        if (c.error) {
            EXPECT_NE(lines.err.find(c.error), std::string::npos) << lines.err;
            EXPECT_EQ(lines.err.rfind("flight: sound bank: ", 0), 0u) << lines.err;
            EXPECT_EQ(std::count(lines.err.begin(), lines.err.end(), '\n'), 1);
        } else {
            EXPECT_EQ(lines.err, "");
        }
    }
}

// The system takes the whole queue each frame: without an audio state the
// requests are lost, not kept for a later one; the lump comes from its slot.
TEST(FlightSound, TheSystemTakesTheQueueEveryFrame) {
    take_flight_requests();
    platform::World w;
    queue_flight_request(1, 0);
    ::testing::internal::CaptureStdout();
    flight_sound_system(w);
    EXPECT_TRUE(take_flight_requests().empty());
    w.insert_resource(flight_level_audio(1024, 716));
    flight_sound_system(w);
    EXPECT_TRUE(w.res<gameplay::AudioState>().player.playing.empty());

    w.insert_resource(TransitionLumpSlot{
        std::make_shared<const std::vector<uint8_t>>(flight_sound_lump(flight_sound_bank(5, 40)))});
    queue_flight_request(0, 0);
    queue_flight_request(1, 4);
    flight_sound_system(w);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const auto& audio = w.res<gameplay::AudioState>();
    EXPECT_EQ(audio.level.bank->sounds.size(), 5u);
    ASSERT_EQ(audio.player.playing.size(), 1u);
    EXPECT_EQ(audio.player.playing.begin()->second.volume, 44);
    EXPECT_EQ(out.find("flight: the flight's sound bank loaded\n"), 0u) << out;
    EXPECT_TRUE(take_flight_requests().empty());
}

}  // namespace
}  // namespace qz::engine::flight_render
