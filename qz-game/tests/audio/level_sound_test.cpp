/*
 * Builds a small level in memory with the format writers, loads it through audio_load_level and
 * checks the record, the one-line summary and the error text. SoundLevel holds the input files in
 * editable form; a test changes them first and then calls load(), which reads the core header
 * again and builds the level header from the music words. Tests that need other arguments than
 * load() passes, such as a collision or a level header of their own, call audio_load_level
 * directly.
 */
#include "qz-game/src/audio/level_sound.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"

namespace qz::game {
namespace {

using namespace formats::testing;

// A level's sound files: the fixture bank, a core with a sound block of two
// level definitions and one class, a gameplay file with three instances and
// two sample points.
struct SoundLevel {
    std::vector<uint8_t> bank = fixture_sound_bank();
    CoreWriter core;
    std::vector<uint8_t> gameplay;
    // One word per music track, 0 to 14. A track is loaded when its word is nonzero and its file
    // is present; the tests below leave out one of each kind. The words reach the level header
    // only inside load(), so they can be changed until then.
    std::array<uint32_t, 15> words{};
    TrackFiles tracks;

    SoundLevel() {
        core.add_moby_class(300, class_header_with_sound_defs({numbered_sound_def(0, 1)}));
        LevelSoundBlockSpec spec;
        // A definition's number is an index into its remap, which gives the bank sound. Level
        // definition 0 has number 1, so it takes level_remap[1] = 2; the class definition has
        // number 0 and takes the 3 of its own remap. The values differ from the indices so that a
        // skipped remap shows.
        spec.level_remap = {4, 2};
        spec.level_defs = {numbered_sound_def(1, 1), numbered_sound_def(0, 2)};
        spec.class_remaps = {{3}};
        core.set_word(formats::kCoreSoundBlockWord, core.add_data(level_sound_block(spec)));
        GameplayWriter w;
        // The third value of an instance is its pvar index: -1 means none, while 0 and 1 pick the
        // 8-byte and the 16-byte entry set below.
        w.set_section("sound_instances", sound_instances_section({{0, 0, -1}, {3, 0, 0}, {6, 0, 1}}));
        w.set_section("env_sample_points", env_sample_points_section({{{1, 2, 3}, 100, 2, 1, 2, 3, 1}, {}}));
        set_pvar_sections(w, std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(8, 1), std::vector<uint8_t>(16, 2)});
        gameplay = w.bytes();
    }
    Res<LevelSoundData> load() const {
        const auto header = formats::read_core_header(core.index(), core.data().size()).value();
        return audio_load_level(bank, core.data(), header, core.data(), gameplay, level_header_with_music(words),
                                tracks, std::nullopt);
    }
};

// Two more blocks follow the flagged one, so a load that ran to the end of the file would keep too
// much. With end_block 4 there are 7 blocks of 16 bytes, 112 in all, of which 5 * 16 = 80 belong
// to the track.
std::vector<uint8_t> track_file(const std::string& name, size_t end_block, uint32_t size_field) {
    std::vector<uint8_t> flags(end_block + 3, 0);
    flags[end_block] = 1;
    return vagp_bytes(name, 44100, adpcm_sample(flags), size_field);
}

TEST(AudioLoadLevel, EveryPartOfTheLevelsSound) {
    SoundLevel level;
    level.words[0] = 1;
    level.words[4] = 7;
    level.words[3] = 1;  // no file: the track is left out
    level.tracks[0] = track_file("intro", 4, 999);
    level.tracks[4] = track_file("caves", 0, 16);
    level.tracks[9] = track_file("unused", 0, 16);  // its word is 0
    auto r = level.load();
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    EXPECT_EQ(r->bank->sounds.size(), 5u);
    EXPECT_EQ(r->bank->samples.size(), 3u);
    ASSERT_EQ(r->defs.level_defs.size(), 2u);
    EXPECT_EQ(r->defs.level_defs[0].bank_sound, 2);
    EXPECT_EQ(r->defs.class_sounds.at(0).defs.at(0).bank_sound, 3);
    ASSERT_EQ(r->instances.size(), 3u);
    ASSERT_EQ(r->instance_pvars.size(), 3u);
    EXPECT_EQ(r->instance_pvars[0], std::nullopt);
    EXPECT_EQ(r->instance_pvars[2], std::vector<uint8_t>(16, 2));
    ASSERT_EQ(r->env_points.size(), 2u);
    EXPECT_EQ(r->env_points[0].music_track, 2);
    // The end flag in the fifth block keeps 80 bytes, whatever the size field says.
    ASSERT_TRUE(r->music[0]);
    EXPECT_EQ(r->music[0]->name, "intro");
    EXPECT_EQ(r->music[0]->length, 80u);
    // The sample data starts after the 48-byte VAGp header, so the 80 kept bytes are 48 to 127 of
    // the file.
    EXPECT_EQ(*r->music[0]->data, std::vector<uint8_t>(level.tracks[0]->begin() + 48, level.tracks[0]->begin() + 128));
    EXPECT_EQ(r->music[0]->sample_rate, 44100u);
    EXPECT_EQ(r->music[4]->length, 16u);
    EXPECT_FALSE(r->music[3]);
    EXPECT_FALSE(r->music[9]);
    EXPECT_FALSE(r->collision);
    // The summary names just the tracks that were loaded, in track order, and rounds 12.34 to one
    // decimal.
    EXPECT_EQ(audio_load_summary(*r, 12.34),
              "audio: 5 sounds, 3 samples, 2 level defs, 3 sound instances, music [\"intro\", \"caves\"]; load 12.3 ms "
              "(QZ_AUDIO=0 disables, QZ_AUDIO_WAV=path records 10 s)");
}

TEST(AudioLoadLevel, NoTracksNoInstancesAndACollisionKept) {
    SoundLevel level;
    // A gameplay file in which no section was set is valid input: it gives empty lists, not an
    // error.
    level.gameplay = GameplayWriter().bytes();
    const auto header = formats::read_core_header(level.core.index(), level.core.data().size()).value();
    auto r = audio_load_level(level.bank, level.core.data(), header, level.core.data(), level.gameplay,
                              level_header_with_music({}), level.tracks, formats::LevelCollision{});
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    EXPECT_TRUE(r->instances.empty());
    EXPECT_TRUE(r->env_points.empty());
    EXPECT_TRUE(r->collision);
    EXPECT_NE(audio_load_summary(*r, 0.04).find("0 sound instances, music []; load 0.0 ms"), std::string::npos);
}

TEST(AudioLoadLevel, ErrorsNameTheFile) {
    struct Case {
        const char* what;
        std::function<void(SoundLevel&)> edit;
        std::string want;
    };
    const Case cases[] = {
        {"a broken bank", [](SoundLevel& l) { l.bank[0] = 4; },
         "sound_bank.bin: sound bank: type 4, 2 chunks (expected 3, 2)"},
        {"a damaged sound block", [](SoundLevel& l) { l.core.set_word(formats::kCoreSoundBlockWord, 0x7fffff00); },
         "core_data.bin: level sound definitions: read out of bounds"},
        {"a damaged instance section", [](SoundLevel& l) { l.gameplay[15] = 0x7f; },
         "gameplay_ntsc.bin: sound instances: read out of bounds"},
        {"a track that is no VAGp file", [](SoundLevel& l) {
             // The word has to be set as well, because a track whose word is 0 is skipped and its
             // bad file would go unnoticed. The 60 zero bytes are long enough for a whole header
             // but lack its magic.
             l.words[3] = 1;
             l.tracks[3] = std::vector<uint8_t>(60, 0);
         },
         "music/003.bin: not a VAGp file"},
        {"a track without an end flag", [](SoundLevel& l) {
             l.words[14] = 1;
             l.tracks[14] = vagp_bytes("x", 1, adpcm_sample({0, 0}));
         },
         "music/014.bin: sample at 0x0 runs past the data without an end flag"},
    };
    for (const auto& c : cases) {
        // A fresh level per case keeps one case's damage out of the next.
        SoundLevel level;
        c.edit(level);
        auto r = level.load();
        ASSERT_FALSE(r.ok()) << c.what;
        // Only the start is compared, so the message may go on with details after the expected
        // text.
        EXPECT_EQ(r.error().alternate().substr(0, c.want.size()), c.want) << c.what << ": " << r.error().alternate();
    }
    SoundLevel level;
    const auto header = formats::read_core_header(level.core.index(), level.core.data().size()).value();
    // This case can't be a row of the table: load() builds the level header itself, and an edit of
    // SoundLevel can't replace it.
    std::vector<uint8_t> short_header(100, 0);
    auto r = audio_load_level(level.bank, level.core.data(), header, level.core.data(), level.gameplay, short_header,
                              level.tracks, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().alternate().substr(0, 18), "level_header.bin: ");
}

TEST(AudioLoadLevel, TheSummaryOfAnEmptyRecord) {
    // The default record was given no bank, and the summary still has to report 0 sounds and 0
    // samples.
    EXPECT_EQ(audio_load_summary(LevelSoundData{}, 0.0),
              "audio: 0 sounds, 0 samples, 0 level defs, 0 sound instances, music []; load 0.0 ms (QZ_AUDIO=0 "
              "disables, QZ_AUDIO_WAV=path records 10 s)");
}

TEST(AudioLoadLevel, MusicFileNames) {
    EXPECT_EQ(music_track_file_name(0), "music/000.bin");
    EXPECT_EQ(music_track_file_name(14), "music/014.bin");
}

}  // namespace
}  // namespace qz::game
