/*
 * Checks the audio export from single ADPCM blocks up to whole folders of WAV and JSON files. The
 * decoder tests work on blocks built in memory, while the level tests share one runner that writes
 * a fixture level, optionally alters it, exports it and hands back the output folder, the result
 * and the notes on skipped items. Expected sample counts all follow from 28 samples per 16-byte
 * block. Unreadable files must give an error result, whereas damaged contents must leave the
 * result good.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qz-extract/src/export/audio.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_audio_folder.hpp"
#include "qz-formats/src/sound/vag.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"

namespace qz::extract {
namespace {

using testing::fresh_dir;
using testing::read_file;
using testing::write_file;

// The JSON text without its blanks, for checking members and values.
std::string audio_test_squeezed(const fs::path& p) {
    std::string s = read_file(p);
    // Blanks inside string values go too, so a value that contains spaces has to be looked up in
    // the raw file text instead.
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
    return s;
}

// Paths are relative to the root, with forward slashes, and sorted by bytes, since directory
// iteration has no fixed order. A dot sorts before a slash or a digit, so sound_bank.json precedes
// sound_bank/000.json, and 1.wav precedes 10.json. A missing root gives an empty list, not an
// exception.
std::vector<std::string> audio_test_tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Reads a little-endian number, as RIFF stores them. Each char passes through uint8_t because a
// negative char would otherwise smear its sign over the higher bytes. Reading past the end throws
// from at(), which fails the test.
uint32_t audio_test_u32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= uint32_t{static_cast<uint8_t>(b.at(at + k))} << (8 * k);
    return v;
}

std::string audio_test_bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(AudioDecode, RoundedPredictionAndHistoryAcrossBlocks) {
    // Block 0: no filter, shift 12, every nibble 1: 28 samples of 1. Block 1:
    // filter 1 (60/64 of the last sample), nibbles 0: (60 * 1 + 32) >> 6 = 1
    // with the rounding and the history of block 0; 0 without either.
    std::array<uint8_t, 28> ones{};
    ones.fill(1);
    const auto b0 = formats::testing::adpcm_block(12, 0, 0, ones);
    const auto b1 = formats::testing::adpcm_block(12, 1, 0, {});
    std::vector<uint8_t> adpcm(b0.begin(), b0.end());
    adpcm.insert(adpcm.end(), b1.begin(), b1.end());
    adpcm.insert(adpcm.end(), 15, 0x77);  // a partial block: left out
    const auto pcm = decode_vag_blocks(adpcm);
    ASSERT_EQ(pcm.size(), 56u);
    for (size_t i = 0; i < pcm.size(); ++i) EXPECT_EQ(pcm[i], 1) << i;
    // Less than one whole block decodes to no samples at all.
    EXPECT_TRUE(decode_vag_blocks(std::vector<uint8_t>(15, 0x12)).empty());
}

TEST(AudioDecode, MatchesTheBlockDecoderOverAStream) {
    const auto adpcm = formats::testing::adpcm_sample(std::vector<uint8_t>(40, 0));
    const auto pcm = decode_vag_blocks(adpcm);
    ASSERT_EQ(pcm.size(), 40u * 28);
    // One history serves all 40 blocks, because each block's prediction starts from the last
    // samples of the one before. Creating it inside the loop would compare against a decoder that
    // restarts at every block.
    formats::AdpcmHistory h;
    for (size_t b = 0; b < 40; ++b) {
        const auto want = formats::decode_adpcm_block(Bytes(adpcm).subspan(16 * b, 16), h);
        for (size_t i = 0; i < 28; ++i) ASSERT_EQ(pcm[28 * b + i], want[i]) << b << " " << i;
    }
}

// Only the exact start of a sample counts. Offset 192 lies between the starts 176 and 208 and
// finds nothing, rather than the sample before it; 224 is past the last start, and an empty list
// has no match for 0.
TEST(AudioExport, SampleIndexForOffset) {
    std::vector<formats::SampleInfo> s(3);
    s[0].offset = 0;
    s[1].offset = 176;
    s[2].offset = 208;
    EXPECT_EQ(sample_index_for_offset(s, 0), 0u);
    EXPECT_EQ(sample_index_for_offset(s, 176), 1u);
    EXPECT_EQ(sample_index_for_offset(s, 208), 2u);
    EXPECT_EQ(sample_index_for_offset(s, 192), std::nullopt);
    EXPECT_EQ(sample_index_for_offset(s, 224), std::nullopt);
    EXPECT_EQ(sample_index_for_offset({}, 0), std::nullopt);
}

struct AudioLevelRun {
    fs::path out;
    XResult<void> result;
    // Messages the export context collected for items it left out; a good result can still come
    // with notes.
    std::vector<std::string> notes;
};

// The change gets the level's own folder, not the data root, and runs after the fixture is written
// and before the export, so it can remove, damage or add files. An empty function means an
// unaltered level; it is tested first because calling an empty std::function throws.
AudioLevelRun audio_test_run_level(const std::string& test, const std::function<void(const fs::path&)>& change = {}) {
    const fs::path root = fresh_dir(test);
    testing::write_audio_fixture_level(root / "data", 5);
    if (change) change(root / "data/levels/05");
    ExportContext ctx(root / "out");
    auto r = export_level_audio(root / "data", ctx, 5);
    return {root / "out", std::move(r), ctx.skipped()};
}

TEST(AudioExport, LevelTreeAndSamples) {
    const auto run = audio_test_run_level("audio-export-level");
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    EXPECT_TRUE(run.notes.empty());
    const std::vector<std::string> want{
        "audio/levels/05/music.json",         "audio/levels/05/music/1.json",       "audio/levels/05/music/1.wav",
        "audio/levels/05/music/10.json",      "audio/levels/05/music/10.wav",       "audio/levels/05/music/2.json",
        "audio/levels/05/music/2.wav",        "audio/levels/05/sound_bank.json",    "audio/levels/05/sound_bank/000.json",
        "audio/levels/05/sound_bank/000.wav", "audio/levels/05/sound_bank/001.json", "audio/levels/05/sound_bank/001.wav",
        "audio/levels/05/sound_bank/002.json", "audio/levels/05/sound_bank/002.wav", "audio/levels/05/speech/0.json",
        "audio/levels/05/speech/0.wav",
    };
    // The whole tree is compared, so an unexpected extra file fails as surely as a missing one.
    // The list above must stay in byte order.
    EXPECT_EQ(audio_test_tree(run.out), want);
    const fs::path a = run.out / "audio/levels/05";

    // Centre note -2: 48000 Hz; loop from block 3 to the end of block 10.
    const std::string s0 = audio_test_squeezed(a / "sound_bank/000.json");
    // 11 blocks of 28 samples make 308, and the loop start at block 3 is sample 3 * 28 = 84. The
    // end in the JSON is exclusive.
    EXPECT_NE(s0.find("\"sample_index\":0,\"offset\":0,\"frames\":11,\"samples\":308,\"sample_rate\":48000,"
                      "\"center_note\":-2,\"center_fine\":0,\"loop\":{\"start\":84,\"end\":308,"),
              std::string::npos)
        << s0;
    const std::string w0 = read_file(a / "sound_bank/000.wav");
    // 44 bytes of headers, 308 samples of two bytes, then a 68-byte smpl chunk: 8 for its header,
    // 36 of fixed fields and 24 for one loop.
    ASSERT_EQ(w0.size(), 44u + 308 * 2 + 68);
    // Offset 24 of a canonical WAV file is the sample rate in the fmt chunk.
    EXPECT_EQ(audio_test_u32(w0, 24), 48000u);
    // Within the smpl chunk, 8 + 36 bytes lead to the loop record, and its id and type take 8
    // more, so the start is at 52 and the end at 56. A smpl loop end names the last sample played,
    // hence 307 here against 308 in the JSON.
    EXPECT_EQ(audio_test_u32(w0, 44 + 616 + 52), 84u);
    EXPECT_EQ(audio_test_u32(w0, 44 + 616 + 56), 307u);
    // The first tone naming a sample decides its rate (60, not the later -5).
    const std::string s1 = audio_test_squeezed(a / "sound_bank/001.json");
    EXPECT_NE(s1.find("\"sample_rate\":44100,\"center_note\":60,\"center_fine\":7,\"loop\":null,"), std::string::npos)
        << s1;
    // Searched in the raw text because the value has blanks. The closing newline and brace also
    // pin it as the last member of the object.
    EXPECT_NE(read_file(a / "sound_bank/001.json")
                  .find("  \"rate_rule\": \"centre note < 0: PS2-rate 48000 Hz; else PS1-style 44100 Hz "
                        "(sceSdNote2Pitch at the centre note)\"\n}"),
              std::string::npos);
    EXPECT_NE(read_file(a / "music.json")
                  .find("  \"note\": \"track k is music/k.wav; 0 = no track; tracks come in (start, loop) pairs\"\n"),
              std::string::npos);
    EXPECT_NE(read_file(a / "speech/0.json").find("\"decoder\": \"SPU ADPCM, decoded by qz_formats::vag::decode "
                                                  "(prediction rounded)\"\n}"),
              std::string::npos);
    // Looped without a loop-start flag: from 0.
    const std::string s2 = audio_test_squeezed(a / "sound_bank/002.json");
    EXPECT_NE(s2.find("\"loop\":{\"start\":0,\"end\":84,"), std::string::npos) << s2;
    // Centre note 0 is not below 0: 44100 Hz.
    EXPECT_NE(s2.find("\"sample_rate\":44100,\"center_note\":0,"), std::string::npos) << s2;

    const std::string bank = audio_test_squeezed(a / "sound_bank.json");
    EXPECT_NE(bank.find("{\"index\":0,\"file\":\"sound_bank/000.wav\",\"offset\":0,\"frames\":11,"
                        "\"loop_start_frame\":3,\"looped\":true,\"sample_rate\":48000}"),
              std::string::npos)
        << bank;
    EXPECT_NE(bank.find("\"loop_start_frame\":null,\"looped\":false,\"sample_rate\":44100}"), std::string::npos);
    // A tone grain names its sample; another grain has no tone.
    EXPECT_NE(bank.find("\"sample_offset\":176,\"sample\":1}"), std::string::npos) << bank;
    EXPECT_NE(bank.find("{\"kind\":3,\"delay\":5,\"data\":\"" + std::string(64, '0') + "\"}"), std::string::npos);
    // Bit 0 of a sound's flags: sound 1 loops, sound 0 does not.
    EXPECT_NE(bank.find("{\"index\":0,\"vol\":100,\"vol_group\":0,\"pan\":0,\"instance_limit\":4,\"flags\":0,"
                        "\"looped\":false,"),
              std::string::npos);
    EXPECT_NE(bank.find("{\"index\":1,\"vol\":100,\"vol_group\":0,\"pan\":0,\"instance_limit\":4,\"flags\":1,"
                        "\"looped\":true,"),
              std::string::npos);

    // No end flag: the whole body, 62 blocks.
    const std::string sp = audio_test_squeezed(a / "speech/0.json");
    EXPECT_NE(sp.find("\"source\":\"levels/05/speech/0.bin\",\"name\":\"noend\","), std::string::npos) << sp;
    // 62 blocks * 28 = 1736 samples; without an end flag the played count equals the body count.
    EXPECT_NE(sp.find("\"sample_rate\":22050,\"channels\":1,\"samples\":1736,\"body_frames\":62,"
                      "\"played_frames\":62,\"end_flag\":false,\"loop\":null,"),
              std::string::npos)
        << sp;
    const std::string m1 = audio_test_squeezed(a / "music/1.json");
    // Four blocks give 112 samples, and a loop from block 1 starts at sample 28.
    EXPECT_NE(m1.find("\"samples\":112,\"body_frames\":4,\"played_frames\":4,\"end_flag\":true,"
                      "\"loop\":{\"start\":28,\"end\":112,"),
              std::string::npos)
        << m1;
    const std::string music = audio_test_squeezed(a / "music.json");
    // The second entry stays -1: sector numbers are written as signed values.
    EXPECT_NE(music.find("\"source\":\"levels/05/level_header.bin\",\"music_sectors\":[1,-1,3,4,5,6,7,8,9,10,11,"
                         "12,13,14,15],\"note\":"),
              std::string::npos)
        << music;
}

// An outside program reads the files, so an error shared by the writer and the test's own offsets
// would still show. The sox command has to be installed.
TEST(AudioExport, SoxReadsTheWavFilesBack) {
    const auto run = audio_test_run_level("audio-export-sox");
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    const fs::path a = run.out / "audio/levels/05";
    struct SoxCase {
        const char* file;
        // Both expected texts keep the newline that sox prints, since its output is compared
        // untrimmed.
        const char* rate;
        const char* samples;
        std::vector<uint8_t> adpcm;
    };
    const auto bank_data = [] {
        const auto b = testing::audio_fixture_bank();
        // The fixture's sample data is the last 16 blocks of the bank: 11 for sample 0, then 2 and
        // 3 for the others, matching the offsets 0, 176 and 208. Dropping the last 5 leaves sample
        // 0 alone. The bank is held in a local so that both iterators belong to the same vector.
        return std::vector<uint8_t>(b.end() - 16 * 16, b.end() - 5 * 16);  // sample 0 of the sample chunk
    }();
    const auto vag = testing::audio_fixture_vag_without_end();
    const std::vector<SoxCase> cases{
        {"sound_bank/000.wav", "48000\n", "308\n", bank_data},
        {"speech/0.wav", "22050\n", "1736\n", std::vector<uint8_t>(vag.begin() + 48, vag.begin() + 48 + 992)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string q = "'" + (a / c.file).string() + "'";
        EXPECT_EQ(testing::run_output("sox --i -r " + q), c.rate);
        EXPECT_EQ(testing::run_output("sox --i -s " + q), c.samples);
        const fs::path raw = a / "back.raw";
        // Raw signed 16-bit little-endian output has no header, so byte 2 * i is the low half of
        // sample i.
        testing::run("sox " + q + " -t raw -e signed -b 16 -L '" + raw.string() + "'");
        const std::string back = read_file(raw);
        const auto pcm = decode_vag_blocks(c.adpcm);
        ASSERT_EQ(back.size(), pcm.size() * 2);
        // The low byte must be widened without its sign: bytes FF 00 mean 255, but a signed char
        // would turn them into -1.
        for (size_t i = 0; i < pcm.size(); ++i)
            ASSERT_EQ(static_cast<int16_t>(static_cast<uint8_t>(back[2 * i]) | static_cast<uint8_t>(back[2 * i + 1]) << 8),
                      pcm[i])
                << i;
        fs::remove(raw);
    }
}

TEST(AudioExport, FolderOrderAndNames) {
    // Every stream damaged: the notes show which files were taken, in order.
    const auto run = audio_test_run_level("audio-export-order", [](const fs::path& l) {
        // Text order puts 10.bin before 2.bin. The upper-case x.BIN must not appear in the notes,
        // as the extension is matched by case.
        for (const char* n : {"1.bin", "10.bin", "2.bin", "x.BIN"}) write_file(l / "music" / n, "not a stream");
    });
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    EXPECT_EQ(run.notes, (std::vector<std::string>{"levels/05/music/1.bin: not a VAGp file",
                                                   "levels/05/music/10.bin: not a VAGp file",
                                                   "levels/05/music/2.bin: not a VAGp file"}));
    // With no stream decoded, not even an empty music folder is made.
    EXPECT_FALSE(fs::exists(run.out / "audio/levels/05/music"));
}

struct AudioFailureCase {
    const char* name;
    std::function<void(const fs::path&)> change;
    int code;  // 0: the item succeeds
    // Compared as a whole and in order, so an empty list demands that nothing was noted.
    std::vector<std::string> notes;
    std::vector<std::string> absent;
    std::vector<std::string> present;
};

// A missing bank stops the level before anything is written, while a missing header costs only
// music.json and the speech is still exported. A damaged header is passed over without a note,
// unlike a damaged bank. The unreadable stream is a directory with a .bin name, which is found
// like a file but cannot be read as one.
TEST(AudioExport, Failures) {
    const std::vector<AudioFailureCase> cases{
        {"bank missing", [](const fs::path& l) { fs::remove(l / "sound_bank.bin"); }, 10, {}, {"audio"}, {}},
        {"bank damaged",
         [](const fs::path& l) { write_file(l / "sound_bank.bin", std::string(8, '\x07')); },
         0,
         {"levels/05/sound_bank.bin: " +
          formats::parse_sound_bank(Bytes(reinterpret_cast<const uint8_t*>("\7\7\7\7\7\7\7\7"), 8)).error().message()},
         {"audio/levels/05/sound_bank.json", "audio/levels/05/sound_bank"},
         {"audio/levels/05/music.json", "audio/levels/05/speech/0.wav"}},
        {"header missing", [](const fs::path& l) { fs::remove(l / "level_header.bin"); }, 10, {},
         {"audio/levels/05/music.json"}, {"audio/levels/05/speech/0.wav"}},
        {"header damaged", [](const fs::path& l) { write_file(l / "level_header.bin", "short"); }, 0, {},
         {"audio/levels/05/music.json"}, {"audio/levels/05/speech/0.wav"}},
        {"no music folder", [](const fs::path& l) { fs::remove_all(l / "music"); }, 0, {},
         {"audio/levels/05/music"}, {"audio/levels/05/music.json"}},
        {"stream unreadable", [](const fs::path& l) { fs::create_directories(l / "speech/9.bin"); }, 10, {}, {},
         {"audio/levels/05/speech/0.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index, taken from its address, gives each case its own folder. The loop
        // variable must stay a reference: the address of a copy would not lie in the vector.
        const auto run = audio_test_run_level("audio-export-failure-" + std::to_string(&c - cases.data()), c.change);
        if (c.code == 0) {
            ASSERT_TRUE(run.result.ok()) << run.result.error();
        } else {
            ASSERT_FALSE(run.result.ok());
            EXPECT_EQ(run.result.error().code, c.code);
            EXPECT_TRUE(run.result.error().message.starts_with("cannot read ")) << run.result.error().message;
        }
        EXPECT_EQ(run.notes, c.notes);
        for (const auto& p : c.absent) EXPECT_FALSE(fs::exists(run.out / p)) << p;
        for (const auto& p : c.present) EXPECT_TRUE(fs::exists(run.out / p)) << p;
    }
}

TEST(AudioExport, GlobalAudio) {
    const fs::path root = fresh_dir("audio-export-global");
    const fs::path g = root / "data/global";
    write_file(g / "sound_bank.bin", audio_test_bytes(testing::audio_fixture_bank()));
    write_file(g / "music.bin", audio_test_bytes(testing::audio_fixture_vag_looped()));
    write_file(g / "help_audio/003.bin", audio_test_bytes(testing::audio_fixture_vag_without_end()));
    // The doubled extension shows that every .bin in the name is replaced, not just the last:
    // a.bin.bin becomes a.wav.wav and a.json.json.
    write_file(g / "post_credits_audio/a.bin.bin", audio_test_bytes(testing::audio_fixture_vag_looped()));
    ExportContext ctx(root / "out");
    const auto r = export_global_audio(root / "data", ctx);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(ctx.skipped().empty());
    const auto tree = audio_test_tree(root / "out");
    for (const char* p : {"audio/global/sound_bank.json", "audio/global/sound_bank/002.wav", "audio/global/music.wav",
                          "audio/global/music.json", "audio/global/help_audio/003.wav",
                          "audio/global/post_credits_audio/a.wav.wav", "audio/global/post_credits_audio/a.json.json"})
        EXPECT_NE(std::find(tree.begin(), tree.end(), p), tree.end()) << p;
    // Three bank samples with a WAV and a JSON each, one bank index, and two files for each of the
    // three streams: 13 in all.
    EXPECT_EQ(tree.size(), 3u * 2 + 1 + 2 + 2 + 2);
    // The second run writes to the same output folder, where the first run's files remain, so only
    // the error is checked.
    fs::remove(g / "music.bin");
    const auto missing = export_global_audio(root / "data", ctx);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, 10);
    EXPECT_TRUE(missing.error().message.starts_with("cannot read global/music.bin in "));
}

}  // namespace
}  // namespace qz::extract
