#include "qz-formats/src/sound/vag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "qz-formats/tests/support/sound_writers.hpp"

namespace qz::formats {
namespace {

using testing::adpcm_block;
using testing::adpcm_sample;
using testing::vagp_bytes;

// The decoder written out as the published scheme reads: the nibble's signed
// value scaled by 2^(12 - shift) and floored, the prediction floored to 1/64.
struct PlainAdpcm {
    int64_t s1 = 0, s2 = 0;
    static int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    std::array<int16_t, 28> decode(const std::array<uint8_t, 16>& b) {
        static const int64_t c[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
        const int64_t shift = b[0] % 16;
        const int64_t f = b[0] / 16 > 4 ? 4 : b[0] / 16;
        std::array<int16_t, 28> out{};
        for (int i = 0; i < 28; ++i) {
            int64_t nib = i % 2 == 0 ? b[2 + i / 2] % 16 : b[2 + i / 2] / 16;
            if (nib >= 8) nib -= 16;
            const int64_t s = floor_div(nib * 4096, int64_t{1} << shift);
            int64_t x = s + floor_div(c[f][0] * s1 + c[f][1] * s2 + 32, 64);
            if (x > 32767) x = 32767;
            if (x < -32768) x = -32768;
            out[i] = static_cast<int16_t>(x);
            s2 = s1;
            s1 = x;
        }
        return out;
    }
};

TEST(AdpcmDecode, MatchesAPlainModelOverRandomBlocksAndCarriedHistory) {
    std::mt19937 rng(68);
    PlainAdpcm model;
    AdpcmHistory h;
    for (int n = 0; n < 20000; ++n) {
        std::array<uint8_t, 16> b;
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        // Mostly the filters and shifts real data uses, now and then any byte.
        if (n % 4 != 0) b[0] = static_cast<uint8_t>((rng() % 5) << 4 | (rng() % 13));
        const auto got = decode_adpcm_block(b, h);
        ASSERT_EQ(got, model.decode(b)) << "block " << n;
        ASSERT_EQ(h.s1, model.s1);
        ASSERT_EQ(h.s2, model.s2);
    }
}

TEST(AdpcmDecode, TheEdgesOfTheScheme) {
    std::array<uint8_t, 28> eights{}, sevens{};
    eights.fill(8);
    sevens.fill(7);
    AdpcmHistory h;
    // Shift 15 with nibble 8 (-8): -32768 >> 15 = -1; shift 0 with nibble 7: 28672.
    EXPECT_EQ(decode_adpcm_block(adpcm_block(15, 0, 0, eights), h)[0], -1);
    h = {};
    EXPECT_EQ(decode_adpcm_block(adpcm_block(0, 0, 0, sevens), h)[5], 28672);
    // Filter nibble 13 decodes as filter 4.
    AdpcmHistory a{1000, -2000}, b{1000, -2000};
    EXPECT_EQ(decode_adpcm_block(adpcm_block(4, 13, 0, sevens), a), decode_adpcm_block(adpcm_block(4, 4, 0, sevens), b));
    EXPECT_EQ(a, b);
    // Maximal positive predictions clamp at 32767, and the clamp is the history.
    h = {30000, 0};
    const auto s = decode_adpcm_block(adpcm_block(0, 1, 0, sevens), h);
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[27], 32767);
    EXPECT_EQ(h, (AdpcmHistory{32767, 32767}));
    // The flags byte changes nothing.
    AdpcmHistory c{5, 6}, d{5, 6};
    EXPECT_EQ(decode_adpcm_block(adpcm_block(3, 2, 0x07, sevens), c), decode_adpcm_block(adpcm_block(3, 2, 0, sevens), d));
}

TEST(ScanSample, LoopEndAndTheBlockAfter) {
    struct Case {
        const char* what;
        std::vector<uint8_t> flags;
        uint64_t offset;
        SampleInfo want;
    };
    const Case cases[] = {
        {"end on block 0, last block", {1}, 0, {std::nullopt, 0, 1, std::nullopt, false}},
        {"end then a block", {0, 1, 0x33}, 0, {std::nullopt, 0, 2, uint8_t{0x33}, false}},
        {"two loop starts: the later", {4, 0, 4, 0, 3}, 0, {uint64_t{2}, 0, 5, std::nullopt, true}},
        {"loop start on the end block", {0, 5}, 0, {uint64_t{1}, 0, 2, std::nullopt, false}},
        {"loop after the end is not seen", {1, 4}, 0, {std::nullopt, 0, 1, uint8_t{4}, false}},
        {"from an offset", {1, 0, 4, 3, 1}, 32, {uint64_t{0}, 32, 2, uint8_t{1}, true}},
    };
    for (const auto& c : cases) {
        const auto data = adpcm_sample(c.flags);
        auto r = scan_sample(data, c.offset);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
        EXPECT_EQ(*r, c.want) << c.what;
    }
    // A part of a block after the end block is no next block.
    auto part = adpcm_sample({1, 7});
    part.pop_back();
    EXPECT_EQ(scan_sample(part, 0)->next_flags, std::nullopt);
}

TEST(ScanSample, Errors) {
    const auto data = adpcm_sample({0, 0, 0});
    EXPECT_EQ(scan_sample(data, 0x13).error().message(), "sample offset 0x13 is not frame aligned");
    EXPECT_EQ(scan_sample(data, 0).error().message(), "sample at 0x0 runs past the data without an end flag");
    EXPECT_EQ(scan_sample(data, 0x20).error().message(), "sample at 0x20 runs past the data without an end flag");
    EXPECT_EQ(scan_sample(data, 0x40).error().message(), "sample at 0x40 runs past the data without an end flag");
    auto cut = adpcm_sample({0, 1});
    cut.pop_back();  // the end block is one byte short
    EXPECT_FALSE(scan_sample(cut, 0).ok());
}

TEST(ParseVagp, HeaderFieldsNameAndBody) {
    std::vector<uint8_t> body(100);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
    auto file = vagp_bytes("track-one", 44100, body, 64);
    auto v = parse_vagp(file);
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v->name, "track-one");
    EXPECT_EQ(v->version, 0x20u);
    EXPECT_EQ(v->size, 64u);
    EXPECT_EQ(v->sample_rate, 44100u);
    ASSERT_EQ(v->body.size(), 64u);
    EXPECT_EQ(v->body[0], 0);
    EXPECT_EQ(v->body[63], 63);
    // A size past the file: the body ends with the file.
    EXPECT_EQ(parse_vagp(vagp_bytes("x", 1, body, 5000))->body.size(), 100u);
    // A 16-byte name without a zero, and an invalid UTF-8 byte replaced.
    EXPECT_EQ(parse_vagp(vagp_bytes("abcdefghijklmnop", 1, {'Z', 0}))->name, "abcdefghijklmnop");
    auto bad = vagp_bytes("ab", 1, {});
    bad[33] = 0xff;
    EXPECT_EQ(parse_vagp(bad)->name, "a\xEF\xBF\xBD");
}

TEST(ParseVagp, BigEndianWordsWithEveryByteSet) {
    auto file = vagp_bytes("x", 0, std::vector<uint8_t>(16, 0));
    const uint8_t words[3][4] = {{0x81, 0x02, 0x03, 0x04}, {0x80, 0x00, 0x00, 0x10}, {0xfe, 0xdc, 0xba, 0x98}};
    const size_t at[3] = {4, 12, 16};
    for (size_t w = 0; w < 3; ++w)
        for (size_t k = 0; k < 4; ++k) file[at[w] + k] = words[w][k];
    auto v = parse_vagp(file);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->version, 0x81020304u);
    EXPECT_EQ(v->size, 0x80000010u);
    EXPECT_EQ(v->sample_rate, 0xfedcba98u);
    EXPECT_EQ(v->body.size(), 16u);
}

TEST(AdpcmDecodeDeathTest, AViewShorterThanABlockStops) {
    const std::vector<uint8_t> short_block(15, 0);
    AdpcmHistory h;
    EXPECT_DEATH(decode_adpcm_block(Bytes(short_block), h), "index out of bounds: the len is 15 but the index is 15");
    const std::vector<uint8_t> whole(16, 0x21);
    AdpcmHistory a, b;
    std::array<uint8_t, 16> copy;
    std::copy(whole.begin(), whole.end(), copy.begin());
    EXPECT_EQ(decode_adpcm_block(Bytes(whole), a), decode_adpcm_block(copy, b));
}

TEST(ParseVagp, NotAVagFile) {
    auto file = vagp_bytes("x", 1, {});
    EXPECT_TRUE(parse_vagp(file).ok());
    file.pop_back();  // 47 bytes
    EXPECT_EQ(parse_vagp(file).error().message(), "not a VAGp file");
    auto wrong = vagp_bytes("x", 1, {});
    wrong[3] = 'P';
    EXPECT_EQ(parse_vagp(wrong).error().message(), "not a VAGp file");
}

TEST(NoteToPitch, TheTableItsPinnedEntriesAndTheEqualTemperedScale) {
    EXPECT_EQ(kNotePitchTable[0], 0x8000);
    EXPECT_EQ(kNotePitchTable[12], 0x8000);
    EXPECT_EQ(kNotePitchTable[136], 0x875D);
    EXPECT_EQ(kNotePitchTable[137], 0x876D);
    EXPECT_EQ(kNotePitchTable[138], 0x877D);
    EXPECT_EQ(kNotePitchTable[139], 0x878C);
    for (int64_t i = 0; i < 140; ++i) {
        const long double e = i < 12 ? i / 12.0L : (i - 12) / 1536.0L;
        ASSERT_EQ(kNotePitchTable[i], static_cast<int64_t>(std::floor(32768.0L * std::exp2(e)))) << i;
    }
    // At the centre note the pitch is 4096; it doubles each octave up and
    // halves each octave down, a semitone a twelfth of an octave and a fine
    // step a 128th of a semitone (the fine values of the note and the centre
    // add), within the rounding of the table's entries. From two octaves up
    // the top octave's pitches repeat: the pitch never passes 4 x 4096.
    for (int cn : {0, 24, 36, 60, 84, 127})
        for (int cf : {0, 1, 64, 127})
            for (int note = 0; note <= 127; ++note)
                for (int fine = -127; fine <= 127; ++fine) {
                    const long double s = note - cn + (fine + cf) / 128.0L;  // semitones from the centre
                    const long double octave = std::floor(s / 12.0L), within = s - 12.0L * octave;
                    const long double want = 4096.0L * std::exp2(std::min(octave, 2.0L) + within / 12.0L);
                    const int32_t got = note_to_pitch(uint16_t(cn), uint16_t(cf), uint16_t(note), int16_t(fine));
                    ASSERT_LE(std::fabs(got - want), 3.0L) << cn << " " << cf << " " << note << " " << fine;
                }
}

TEST(NoteToPitch, FiguresAndTheIndicesHeldInTheTable) {
    struct Case {
        uint16_t cn, cf, note;
        int16_t fine;
        int32_t want;
    };
    const Case cases[] = {
        {60, 0, 60, 0, 4096}, {60, 0, 72, 0, 8192}, {60, 0, 48, 0, 2048}, {60, 0, 84, 0, 16384},
        {60, 0, 61, 0, 4340}, {60, 0, 60, 64, 4216},
        // A fine sum of 127 steps: the last in-table step, exactly.
        {60, 0, 60, 127, 4338},
        // Far notes and fines put the indices past the table: they are held in it.
        {127, 0, 0, -32768, 0},
        // A fine sum of -32768 puts the semitone index at -244: held at 0.
        {0, 0, 65535, -32768, 16384},
        {0, 255, 65535, -32768, 30928},
        // A fine sum of -141 puts the step index at -1: held at 0.
        {60, 0, 60, -141, 3866},
        {0, 0, 127, 32767, 30913},
        // A step index of 11 reads a semitone entry: 55108 x 61857 wraps to a
        // negative product, and the rounding shift keeps its sign.
        {60, 0, 70, -129, -3380},
    };
    for (const auto& c : cases)
        EXPECT_EQ(note_to_pitch(c.cn, c.cf, c.note, c.fine), c.want) << c.cn << " " << c.note << " " << c.fine;
    EXPECT_EQ(note_to_pitch(65535, 0, 0, 0), 0);  // an octave shift far past 31: rounded to 0
}

TEST(TonePitch, RecordingRatesAndStreamRates) {
    EXPECT_EQ(tone_pitch(60, 0, 60, 0), 3763);
    EXPECT_EQ(tone_pitch(-60, 0, 60, 0), 4096);
    EXPECT_EQ(tone_pitch(-60, 0, 72, 0), 8192);
    EXPECT_EQ(tone_pitch(60, 0, 72, 0), 8192 * 44100 / 48000);
    EXPECT_EQ(tone_pitch(60, 0, 40, 65), 1221);  // 1329 x 44100 / 48000 = 1221.02
    // The fine is read as unsigned: 200 is past a semitone and a half of steps.
    EXPECT_EQ(tone_pitch(-60, 200, 60, 0), note_to_pitch(60, 200, 60, 0));
    // Only the low 16 bits of a 44100 Hz tone's pitch count (note 108 + 24 is 65536).
    EXPECT_EQ(tone_pitch(0, 0, 84, 0), ((note_to_pitch(0, 0, 84, 0) & 0xffff) * 44100) / 48000);
    struct Rate {
        uint32_t hz, want;
    };
    for (const Rate& r : {Rate{48000, 4096}, Rate{44100, 3763}, Rate{22050, 1881}, Rate{0, 0}, Rate{191999, 16383},
                          Rate{200000, 16383}, Rate{191988, 16382}, Rate{0xffffffffu, 16383}})
        EXPECT_EQ(rate_to_pitch(r.hz), r.want) << r.hz;
}

}  // namespace
}  // namespace qz::formats
