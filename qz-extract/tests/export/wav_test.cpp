/*
 * Checks write_wav byte by byte against the RIFF layout, then lets sox decode its output as an
 * independent reader. Small little-endian readers pick fields out of the returned bytes, and one
 * sample ramp feeds all the tests that write audio. Separate tests cover the 32-bit size limit of
 * wav_fits and the abort on sample counts that do not divide into channels.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "qz-extract/src/export/wav.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

// Widening each byte before the shift keeps a top byte of 0x80 or more out of the sign bit of an
// int. at() throws on a short buffer instead of reading past it.
uint32_t wav_test_u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
           uint32_t{b.at(at + 3)} << 24;
}
uint16_t wav_test_u16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// Unlike the readers above, this does no bounds check; the caller must know that four bytes exist
// at `at`.
std::string wav_test_tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// Steps of 7919 from -30000 wrap round in 16 bits: sample 7 is 25433, and sample 8 would be 33352
// and becomes -32184. Both signs occur, and a swapped or dropped byte shows up.
std::vector<int16_t> wav_test_ramp(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(static_cast<int>(i) * 7919 - 30000);
    return s;
}

struct WavCase {
    const char* name;
    // Counts samples over all channels, so 6 in stereo are three frames.
    size_t samples;
    uint16_t channels;
    uint32_t rate;
    std::optional<WavLoop> loop;
    // 44 header bytes plus two per sample, plus 68 for the sampler chunk when there is a loop: 44
    // + 20 + 68 = 132. The riff field is always 8 less.
    size_t size;
    uint32_t riff;
    uint32_t byte_rate;
    // Nanoseconds per sample, rounded down: 1000000000 / 44100 gives 22675. Rate 0 gives
    // 1000000000, as if the rate were 1.
    uint32_t period;  // sampler chunk only
    // The file stores the last sample played, while WavLoop gives the one after it: 10 becomes 9.
    // An end of 0 stays 0 instead of wrapping below zero.
    uint32_t loop_start, loop_end;
};

TEST(Wav, LayoutOfEachCase) {
    const WavCase cases[] = {
        {"mono, no loop", 10, 1, 44100, std::nullopt, 64, 56, 88200, 0, 0, 0},
        {"mono, loop 0..10", 10, 1, 44100, WavLoop{0, 10}, 132, 124, 88200, 22675, 0, 9},
        {"loop end 0 stays 0", 10, 1, 22050, WavLoop{3, 0}, 132, 124, 44100, 45351, 3, 0},
        {"rate 0", 4, 1, 0, WavLoop{1, 3}, 120, 112, 0, 1000000000, 1, 2},
        {"stereo", 6, 2, 8000, std::nullopt, 56, 48, 32000, 0, 0, 0},
        {"empty", 0, 1, 11025, std::nullopt, 44, 36, 22050, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pcm = wav_test_ramp(c.samples);
        const auto b = write_wav(pcm, c.channels, c.rate, c.loop);
        // Stops the case on a wrong size, since the tag reads below rely on it. With no loop, it
        // also proves that nothing follows the samples.
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(wav_test_tag(b, 0), "RIFF");
        EXPECT_EQ(wav_test_u32(b, 4), c.riff);
        EXPECT_EQ(wav_test_tag(b, 8), "WAVE");
        EXPECT_EQ(wav_test_tag(b, 12), "fmt ");
        EXPECT_EQ(wav_test_u32(b, 16), 16u);
        EXPECT_EQ(wav_test_u16(b, 20), 1u);
        EXPECT_EQ(wav_test_u16(b, 22), c.channels);
        EXPECT_EQ(wav_test_u32(b, 24), c.rate);
        EXPECT_EQ(wav_test_u32(b, 28), c.byte_rate);
        EXPECT_EQ(wav_test_u16(b, 32), c.channels * 2u);
        EXPECT_EQ(wav_test_u16(b, 34), 16u);
        EXPECT_EQ(wav_test_tag(b, 36), "data");
        EXPECT_EQ(wav_test_u32(b, 40), c.samples * 2);
        for (size_t i = 0; i < c.samples; ++i) EXPECT_EQ(static_cast<int16_t>(wav_test_u16(b, 44 + 2 * i)), pcm[i]);
        if (!c.loop) continue;
        const size_t s = 44 + c.samples * 2;
        EXPECT_EQ(wav_test_tag(b, s), "smpl");
        // Every word of the sampler body: 60, then the fixed and given fields.
        const uint32_t body[] = {60, 0, 0, c.period, 60, 0, 0, 0, 1, 0, 0, 0, c.loop_start, c.loop_end, 0, 0};
        // s + 4 skips the tag. The first 60 is the chunk's byte size, fifteen words of four; the
        // second is the MIDI note for unplayed pitch, and the 1 is the number of loops.
        for (size_t w = 0; w < std::size(body); ++w) EXPECT_EQ(wav_test_u32(b, s + 4 + 4 * w), body[w]) << "word " << w;
    }
}

TEST(Wav, SizeFieldsLimit) {
    // D + S + 36 must stay a 32-bit value, D = samples x 2.
    EXPECT_TRUE(wav_fits(0, true));
    // The largest count that fits: 2147483629 samples are 4294967258 bytes, and adding 36 gives
    // 4294967294. One sample more reaches 4294967296, just over 32 bits. The looped pair below
    // also leaves room for the 68-byte sampler chunk.
    EXPECT_TRUE(wav_fits((UINT32_MAX - 36) / 2, false));
    EXPECT_FALSE(wav_fits((UINT32_MAX - 36) / 2 + 1, false));
    EXPECT_TRUE(wav_fits((UINT32_MAX - 36 - 68) / 2, true));
    EXPECT_FALSE(wav_fits((UINT32_MAX - 36 - 68) / 2 + 1, true));
    // Twice this count has its low 32 bits all zero, so a sum cut to 32 bits would wrongly accept
    // it.
    EXPECT_FALSE(wav_fits(uint64_t{1} << 33, false));
}

TEST(WavDeathTest, SampleCountNotAMultipleOfTheChannels) {
    const auto pcm = wav_test_ramp(5);
    EXPECT_DEATH(write_wav(pcm, 2, 8000, std::nullopt), "wav: interleaved sample count");
    // Zero channels must end in the same message, not in a division by zero.
    EXPECT_DEATH(write_wav(pcm, 0, 8000, std::nullopt), "wav: interleaved sample count");
}

// sox reads the file back: its rate, channels and length, and the samples as decoded.
TEST(Wav, SoxReadsItBack) {
    const auto dir = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const auto pcm = wav_test_ramp(1000);
    for (const bool looped : {false, true}) {
        SCOPED_TRACE(looped);
        const auto file = write_wav(pcm, 1, 22050, looped ? std::optional(WavLoop{100, 900}) : std::nullopt);
        const auto path = dir / (looped ? "looped.wav" : "plain.wav");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before sox opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        const std::string q = "'" + path.string() + "'";
        EXPECT_EQ(testing::run_output("sox --i -r " + q), "22050\n");
        EXPECT_EQ(testing::run_output("sox --i -c " + q), "1\n");
        EXPECT_EQ(testing::run_output("sox --i -s " + q), "1000\n");
        const auto raw = dir / "back.raw";
        // Raw output has no header, so the size must be exactly two bytes per sample. It is the
        // same with a loop, which must not change the decoded audio.
        testing::run("sox " + q + " -t raw -e signed -b 16 -L '" + raw.string() + "'");
        const std::string back = testing::read_file(raw);
        ASSERT_EQ(back.size(), pcm.size() * 2);
        for (size_t i = 0; i < pcm.size(); ++i) {
            // char may be signed, so each byte goes through uint8_t first. The first sample,
            // -30000, is 0x8AD0, and a sign-extended 0xD0 would overwrite the high byte.
            const auto v = static_cast<int16_t>(static_cast<uint8_t>(back[2 * i]) | static_cast<uint8_t>(back[2 * i + 1]) << 8);
            ASSERT_EQ(v, pcm[i]) << i;
        }
    }
}

}  // namespace
}  // namespace qz::extract
