/*
 * Parses sound banks built in memory and compares the results, or the one expected error, with
 * exact values. A bank opens with a 24-byte header that locates two chunks: the SFX block, with
 * its sounds and grains, and the sample data. parse_sound_bank turns them into flat lists, in
 * which a sound owns a range of grains and tone grains lead to samples. The error tests patch a
 * copy of the valid fixture, so a change to the fixture's layout moves the offsets they write to.
 * The grain accessors work on parsed or hand-filled grains, and an index out of range must end the
 * process.
 */
#include "qz-formats/src/sound/sound_bank.hpp"

#include <gtest/gtest.h>

#include "core/src/checked.hpp"
#include "qz-formats/tests/support/byte_builder.hpp"
#include <functional>
#include "qz-formats/tests/support/sound_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

TEST(SoundBank, TheFixtureBankSoundsGrainsAndSamples) {
    const auto file = fixture_sound_bank();
    auto r = parse_sound_bank(file);
    ASSERT_TRUE(r.ok()) << r.error();
    const SoundBank& b = *r;
    EXPECT_EQ(b.file_type, 3u);
    EXPECT_EQ(b.sfx_offset, kBankSfxOffset);
    EXPECT_EQ(b.version, 1u);
    EXPECT_EQ(b.flags, 0x11u);
    EXPECT_EQ(b.bank_id, 0x2222u);
    // The negative value shows that this number is read as signed.
    EXPECT_EQ(b.bank_num, -2);
    EXPECT_EQ(b.n_sounds, 5);
    EXPECT_EQ(b.n_vags, 3);
    EXPECT_EQ(b.first_sound, kBankSoundTable);
    EXPECT_EQ(b.vags_in_sr, 7u);
    EXPECT_EQ(b.sram_alloc_size, 0x3000u);
    EXPECT_EQ(b.next_block, 0xffffffffu);
    EXPECT_EQ(b.sample_data, fixture_sample_data());
    EXPECT_EQ(b.sample_size, fixture_sample_data().size());

    ASSERT_EQ(b.sounds.size(), 5u);
    // start and end index b.grains, with end excluded, while first_grain is a byte offset into the
    // bank's grain data.
    struct Want {
        uint64_t start, end;
        uint32_t first_grain;
        uint16_t flags;
        int8_t vol_group;
        int16_t pan;
    };
    // A grain takes 40 bytes, so the offsets follow from the starts: 3 * 40 = 120, 13 * 40 = 520
    // and 14 * 40 = 560. Sound 3 has no grains, so its range is empty and it shares offset 560
    // with sound 4.
    const Want want[] = {{0, 3, 0, 0, 0, 0}, {3, 13, 120, 1, 2, 0}, {13, 14, 520, 0, 0, 0},
                         {14, 14, 560, 0, 0, 0}, {14, 16, 560, 0, 0, -90}};
    for (size_t i = 0; i < 5; ++i) {
        const BankSound& s = b.sounds[i];
        EXPECT_EQ(s.grain_start, want[i].start) << i;
        EXPECT_EQ(s.grain_end, want[i].end) << i;
        EXPECT_EQ(s.first_grain, want[i].first_grain) << i;
        EXPECT_EQ(s.flags, want[i].flags) << i;
        EXPECT_EQ(s.vol_group, want[i].vol_group) << i;
        EXPECT_EQ(s.pan, want[i].pan) << i;
        EXPECT_EQ(s.vol, 100) << i;
        EXPECT_EQ(s.instance_limit, 4) << i;
        EXPECT_EQ(sound_grains(b, i).size(), want[i].end - want[i].start) << i;
    }
    ASSERT_EQ(b.grains.size(), 16u);
    EXPECT_EQ(b.grains[1].kind, 0u);
    EXPECT_EQ(b.grains[1].delay, 10u);
    for (uint32_t k = 0; k < 10; ++k) {  // sound 1: kinds 2..12 but 9
        // Kind 9 is a tone kind and is not part of this run: k = 6 gives 8, k = 7 skips to 10 and
        // k = 9 ends at 12.
        const uint32_t kind = k + 2 + (k + 2 >= 9 ? 1 : 0);
        EXPECT_EQ(b.grains[3 + k].kind, kind);
        EXPECT_EQ(b.grains[3 + k].delay, kind * 3);
        EXPECT_EQ(b.grains[3 + k].params[0], kind);
    }
    // Samples in offset order, one for the offset named three times; the
    // kind-3..12 grains whose bytes 16..19 read 0x30 add none.
    ASSERT_EQ(b.samples.size(), 3u);
    // The third value times 16 leads to the next offset: 3 * 16 = 48, then 48 + 3 * 16 = 96.
    EXPECT_EQ(b.samples[0], (SampleInfo{std::nullopt, 0, 3, uint8_t{0}, false}));
    EXPECT_EQ(b.samples[1], (SampleInfo{uint64_t{1}, 48, 3, uint8_t{1}, true}));
    EXPECT_EQ(b.samples[2], (SampleInfo{std::nullopt, 96, 1, uint8_t{6}, false}));
}

TEST(SoundBank, GrainAccessors) {
    const SoundBank b = parse_sound_bank(fixture_sound_bank()).value();
    const Tone t = tone_params(b.grains[0]);
    // The values are matched to the members of Tone by position, so reordering its members changes
    // what this line checks even where it still compiles.
    EXPECT_EQ(t, (Tone{48, 0xabcd, -30, 0x80ff, 0x1fc0, 5, 20, 90, 60, 0, 10, 100, 2, 3}));
    EXPECT_EQ(tone_params(b.grains[2]).center_note, -60);
    EXPECT_EQ(tone_params(b.grains[13]).center_fine, 40);
    Grain g;
    for (size_t i = 0; i < 32; ++i) g.params[i] = static_cast<uint8_t>(0x10 + i);
    // The first 8 parameter bytes are read as little-endian, which puts 0x10 lowest.
    EXPECT_EQ(grain_words(g), 0x1716151413121110ull);
    // The first 16 bytes form four little-endian words, w0 to w3, returned as w3, w1, w2, w0: the
    // outer two trade places and the middle two stay.
    EXPECT_EQ(grain_words_swapped(g), (std::array<uint32_t, 4>{0x1f1e1d1c, 0x17161514, 0x1b1a1918, 0x13121110}));
    EXPECT_TRUE(is_tone_grain(1));
    EXPECT_TRUE(is_tone_grain(9));
    EXPECT_FALSE(is_tone_grain(0));
    EXPECT_FALSE(is_tone_grain(3));
    // 17 has the same low three bits as 1 and 9, so a test on those bits alone would wrongly
    // accept it.
    EXPECT_FALSE(is_tone_grain(17));
}

TEST(SoundBank, EmptyTablesAndCountsThatDoNotMatter) {
    const auto samples = fixture_sample_data();
    // Samples are found through tone grains. A bank without sounds therefore lists none, though
    // its sample bytes are still kept whole.
    auto none = parse_sound_bank(sound_bank_bytes({}, samples));
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_TRUE(none->sounds.empty());
    EXPECT_TRUE(none->grains.empty());
    EXPECT_TRUE(none->samples.empty());
    EXPECT_EQ(none->sample_data, samples);
    // n_grains and n_vags are not followed.
    auto file = fixture_sound_bank();
    // These are the low bytes of the two counts. Still 16 grains come out, because the parser goes
    // by the grain count in each sound's entry.
    file[kBankSfxOffset + 24] = 0x7f;
    file[kBankSfxOffset + 26] = 0x80;
    auto r = parse_sound_bank(file);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->grains.size(), 16u);
}

// The bank file with one edit.
std::vector<uint8_t> bank_edited(const std::function<void(ByteBuilder&)>& edit) {
    // Each call starts from a new fixture, so no case sees another's edit. The edits overwrite
    // bytes in place, which keeps the file size that the expected errors rely on.
    ByteBuilder b;
    b.bytes() = fixture_sound_bank();
    edit(b);
    return b.take();
}

TEST(SoundBank, ErrorsInTheOrderTheyAreMet) {
    // Edits use file offsets, so a field of the block is written at sfx plus its place there.
    // Errors met inside the block count from its start and have sfx_size as their limit.
    const uint32_t sfx = kBankSfxOffset;
    const size_t file_size = fixture_sound_bank().size();
    const uint32_t sfx_size = parse_sound_bank(fixture_sound_bank())->sfx_size;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError want;
    };
    std::vector<uint8_t> short23(23, 0);
    // The type and chunk count must be valid here, or the type check would fail before the read at
    // 20 is reached.
    short23[0] = 3, short23[4] = 2;
    std::vector<uint8_t> type4(8, 0);
    // Eight bytes hold just the type and the count. The expected message shows that both are
    // judged before the rest of the header is read.
    type4[0] = 4, type4[4] = 2;
    // Two rows guard against 32-bit wrap: 0xffffffff + 2 would become 1 and 0xfffffffc + 4 would
    // become 0, both seemingly within bounds. The first read of a sound entry is its grain count
    // at entry + 4, so a table placed at sfx_size fails at sfx_size + 4.
    const Case cases[] = {
        {"23 bytes", short23, FormatError::range("u32", 20, 4, 23)},
        {"3 bytes", std::vector<uint8_t>(3, 3), FormatError::range("u32", 0, 4, 3)},
        {"type 4 in 8 bytes", type4, FormatError::msg("sound bank: type 4, 2 chunks (expected 3, 2)")},
        {"3 chunks", bank_edited([](ByteBuilder& b) { b.put_u32(4, 3); }),
         FormatError::msg("sound bank: type 3, 3 chunks (expected 3, 2)")},
        {"SFX block past the file", bank_edited([&](ByteBuilder& b) { b.put_u32(12, uint32_t(file_size)); }),
         FormatError::range("SFX block", sfx, file_size, file_size)},
        {"a block offset past 32 bits is no wrap", bank_edited([&](ByteBuilder& b) { b.put_u32(8, 0xffffffff).put_u32(12, 2); }),
         FormatError::range("SFX block", 0xffffffff, 2, file_size)},
        {"sample chunk past the file", bank_edited([&](ByteBuilder& b) { b.put_u32(20, 0x10000); }),
         FormatError::range("sample chunk", parse_sound_bank(fixture_sound_bank())->sample_offset, 0x10000, file_size)},
        {"not SBlk", bank_edited([&](ByteBuilder& b) { b.put_u8(sfx + 3, 'K'); }),
         FormatError::msg("sound bank: chunk 0 is not an SBlk block")},
        {"an SFX block of 3 bytes", bank_edited([&](ByteBuilder& b) { b.put_u32(12, 3); }),
         FormatError::msg("sound bank: chunk 0 is not an SBlk block")},
        {"an SFX block of 16 bytes", bank_edited([&](ByteBuilder& b) { b.put_u32(12, 16); }),
         FormatError::range("u8", 16, 1, 16)},
        {"an SFX block of 23 bytes", bank_edited([&](ByteBuilder& b) { b.put_u32(12, 23); }),
         FormatError::range("u16", 22, 2, 23)},
        {"an SFX block of 50 bytes", bank_edited([&](ByteBuilder& b) { b.put_u32(12, 50); }),
         FormatError::range("u32", 48, 4, 50)},
        {"version 2", bank_edited([&](ByteBuilder& b) { b.put_u32(sfx + 4, 2); }),
         FormatError::msg("SBlk version 2 (only the v1 0x28-byte grains are supported)")},
        {"negative sound count", bank_edited([&](ByteBuilder& b) { b.put_i16(sfx + 22, -1); }),
         FormatError::msg("negative sound count")},
        {"the sound table past the block", bank_edited([&](ByteBuilder& b) { b.put_u32(sfx + 28, sfx_size); }),
         FormatError::range("u8", uint64_t{sfx_size} + 4, 1, sfx_size)},
        {"a sound table offset past 32 bits is no wrap", bank_edited([&](ByteBuilder& b) { b.put_u32(sfx + 28, 0xfffffffc); }),
         FormatError::range("u8", 0x100000000ull, 1, sfx_size)},
        {"a grain past the block", bank_edited([&](ByteBuilder& b) { b.put_u32(sfx + kBankSoundTable + 8, 0x1000); }),
         FormatError::range("grain data", kBankSoundTable + 60 + 0x1000 + 8, 32, sfx_size)},
        {"grain offsets past 32 bits", bank_edited([&](ByteBuilder& b) {
             // The word at 32 is the start of the grain data and the one at entry + 8 the sound's
             // offset within it. Their sum, 0x1ffffffe0, needs 64 bits. The extra 8 in the error
             // skips the grain's own header to its 32 parameter bytes.
             b.put_u32(sfx + 32, 0xfffffff0).put_u32(sfx + kBankSoundTable + 8, 0xfffffff0);
         }),
         FormatError::range("grain data", 0x1ffffffe0ull + 8, 32, sfx_size)},
        {"a tone sample not aligned", bank_edited([&](ByteBuilder& b) {
             // Five entries of 12 bytes make the 60, then 8 skips the first grain's header and 16
             // leads to the sample offset in its parameters. 0x13 is 19, not a multiple of 16.
             b.put_u32(sfx + kBankSoundTable + 60 + 8 + 16, 0x13);
         }),
         FormatError::msg("sample offset 0x13 is not frame aligned")},
        {"a tone sample without an end", bank_edited([&](ByteBuilder& b) {
             // 0x70 is a multiple of 16 and passes the alignment check, so the search for an end
             // flag is what fails.
             b.put_u32(sfx + kBankSoundTable + 60 + 8 + 16, 0x70);
         }),
         FormatError::msg("sample at 0x70 runs past the data without an end flag")},
    };
    for (const auto& c : cases) {
        auto r = parse_sound_bank(c.file);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.want) << c.what << ": " << r.error();
    }
}

TEST(SoundBank, AnEntryCutAfterItsGrainCount) {
    // The last sound's entry cut after its grain count: the byte at e + 5 is
    // the first read after the grains.
    auto file = sound_bank_bytes({SoundSpec{}}, fixture_sample_data());
    ByteBuilder b;
    b.bytes() = file;
    // Point the table so that entry 0 begins 5 bytes before the block's end;
    // its grain offset word then reads past it.
    const uint32_t sfx_size = parse_sound_bank(file)->sfx_size;
    // With the entry at sfx_size - 5, its grain count at + 4 is the last byte of the block and can
    // be read. The offset word at + 8 starts at sfx_size + 3, as the error says.
    b.put_u32(kBankSfxOffset + 28, sfx_size - 5);
    EXPECT_EQ(parse_sound_bank(b.bytes()).error(), FormatError::range("u32", sfx_size + 3, 4, sfx_size));
}

// googletest runs suites whose names end in DeathTest before the others, and each EXPECT_DEATH
// statement runs in a child process, so the test itself goes on.
TEST(SoundBankDeathTest, AGrainRangeOfASoundPastTheTableStops) {
    const SoundBank b = parse_sound_bank(fixture_sound_bank()).value();
    EXPECT_DEATH(sound_grains(b, 5), "index out of bounds: the len is 5 but the index is 5");
    SoundBank bad = b;
    // The bank has 16 grains, so 16 is the largest valid end. The sound index is fine here; it is
    // the grain range that must be caught.
    bad.sounds[0].grain_end = 17;
    EXPECT_DEATH(sound_grains(bad, 0), "index out of bounds");
}

}  // namespace
}  // namespace qz::formats
