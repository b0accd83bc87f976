/*
 * Parses a sound bank into flat lists of sounds, grains and samples, and decodes grain parameters
 * on request. The parser checks the file header, then the SBlk header, then walks the sound
 * records and gathers their grains, and last scans the samples those grains refer to. Sounds refer
 * to grains by index range in the shared list, so that list must keep its order after parsing. The
 * parameter readers work on the raw 32 bytes kept in each grain.
 */
#include "qz-formats/src/sound/sound_bank.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/src/checked.hpp"

namespace qz::formats {

namespace {

constexpr uint64_t kBankSoundSize = 12;
constexpr uint64_t kBankGrainSize = 40;

int8_t bank_i8(Bytes b, uint64_t at) { return static_cast<int8_t>(b[at]); }

}  // namespace

FResult<SoundBank> parse_sound_bank(Bytes bytes) {
    SoundBank bank;
    QZ_TRY(bank.file_type, read_u32_at(bytes, 0));
    QZ_TRY(uint32_t chunks, read_u32_at(bytes, 4));
    if (bank.file_type != 3 || chunks != 2)
        return FormatError::msg(
            fmt::format("sound bank: type {}, {} chunks (expected 3, 2)", bank.file_type, chunks));
    QZ_TRY(bank.sfx_offset, read_u32_at(bytes, 8));
    QZ_TRY(bank.sfx_size, read_u32_at(bytes, 12));
    QZ_TRY(bank.sample_offset, read_u32_at(bytes, 16));
    QZ_TRY(bank.sample_size, read_u32_at(bytes, 20));
    // Both chunk offsets count from the start of the file, whereas the offsets read from the block
    // further down count from the start of the block.
    QZ_TRY(Bytes block, sub_slice(bytes, bank.sfx_offset, bank.sfx_size, "SFX block"));
    QZ_TRY(Bytes samples, sub_slice(bytes, bank.sample_offset, bank.sample_size, "sample chunk"));
    // The bank keeps its own copy, and the sample offsets index into it.
    bank.sample_data.assign(samples.begin(), samples.end());

    if (block.size() < 4 || std::memcmp(block.data(), "SBlk", 4) != 0)
        return FormatError::msg("sound bank: chunk 0 is not an SBlk block");
    QZ_TRY(bank.version, read_u32_at(block, 4));
    QZ_TRY(bank.flags, read_u32_at(block, 8));
    QZ_TRY(bank.bank_id, read_u32_at(block, 12));
    QZ_TRY(uint8_t num, read_u8_at(block, 16));
    bank.bank_num = static_cast<int8_t>(num);
    QZ_TRY(bank.n_sounds, read_i16_at(block, 22));
    QZ_TRY(bank.n_grains, read_i16_at(block, 24));
    QZ_TRY(bank.n_vags, read_i16_at(block, 26));
    QZ_TRY(bank.first_sound, read_u32_at(block, 28));
    QZ_TRY(bank.first_grain, read_u32_at(block, 32));
    QZ_TRY(bank.vags_in_sr, read_u32_at(block, 36));
    QZ_TRY(bank.vag_data_size, read_u32_at(block, 40));
    QZ_TRY(bank.sram_alloc_size, read_u32_at(block, 44));
    QZ_TRY(bank.next_block, read_u32_at(block, 48));
    if (bank.version != 1)
        return FormatError::msg(
            fmt::format("SBlk version {} (only the v1 0x28-byte grains are supported)", bank.version));
    // Without this check a negative count would skip the loop and pass as a bank with no sounds.
    if (bank.n_sounds < 0) return FormatError::msg("negative sound count");

    // Offsets add up in 64 bits: a sum past 32 bits is a range error, never a wrap.
    for (int16_t i = 0; i < bank.n_sounds; ++i) {
        // With first_sound 0x40, record 2 starts at 0x40 + 12 * 2 = 0x58.
        const uint64_t e = uint64_t{bank.first_sound} + kBankSoundSize * static_cast<uint64_t>(i);
        QZ_TRY(uint8_t grain_count, read_u8_at(block, e + 4));
        QZ_TRY(uint32_t first_grain, read_u32_at(block, e + 8));
        // The record's grain offset is in bytes and relative to the bank's grain area, not to the
        // block.
        const uint64_t base = uint64_t{bank.first_grain} + first_grain;
        BankSound sound;
        // The range indexes bank.grains, not the file. Two sounds with the same stored offset each
        // get their own copies, and a sound without grains gets an empty range.
        sound.grain_start = bank.grains.size();
        sound.first_grain = first_grain;
        for (uint64_t j = 0; j < grain_count; ++j) {
            const uint64_t g = base + kBankGrainSize * j;
            // A grain is stored as kind, delay and then 32 parameter bytes, 40 in all.
            QZ_TRY(Bytes params, sub_slice(block, g + 8, 32, "grain data"));
            Grain grain;
            std::memcpy(grain.params.data(), params.data(), grain.params.size());
            QZ_TRY(grain.kind, read_u32_at(block, g));
            QZ_TRY(grain.delay, read_u32_at(block, g + 4));
            bank.grains.push_back(grain);
        }
        sound.grain_end = bank.grains.size();
        QZ_CHECK(check_range(block, e + 5, 1, "u8"));
        if (!in_bounds(block.size(), e + 6, 2)) return FormatError::range("u16", e + 6, 2, block.size());
        // The read at e + 8 has already shown that the whole 12-byte record lies in the block, so
        // these unchecked loads stay inside it.
        sound.vol = bank_i8(block, e);
        sound.vol_group = bank_i8(block, e + 1);
        sound.pan = static_cast<int16_t>(load_le16(block.data() + e + 2));
        sound.instance_limit = bank_i8(block, e + 5);
        sound.flags = load_le16(block.data() + e + 6);
        bank.sounds.push_back(sound);
    }

    // Several tones may share a sample, so the offsets are sorted and reduced to one each: 32, 0,
    // 32 becomes 0, 32. A sample that is misaligned or has no end flag fails the whole bank.
    std::vector<uint32_t> offsets;
    for (const Grain& g : bank.grains)
        if (is_tone_grain(g.kind)) offsets.push_back(load_le32(g.params.data() + 16));
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (uint32_t off : offsets) {
        QZ_TRY(SampleInfo info, scan_sample(bank.sample_data, off));
        bank.samples.push_back(info);
    }
    return bank;
}

// The span borrows from bank.grains and is invalid once that vector is changed or destroyed. The
// two range checks catch a bank whose lists no longer match before subspan is called, which does
// not check for itself.
std::span<const Grain> sound_grains(const SoundBank& bank, uint64_t index) {
    const BankSound& s = at(bank.sounds, index);
    if (s.grain_end > bank.grains.size()) index_out_of_bounds(bank.grains.size(), s.grain_end);
    if (s.grain_start > s.grain_end) index_out_of_bounds(s.grain_end, s.grain_start);
    return std::span<const Grain>(bank.grains).subspan(s.grain_start, s.grain_end - s.grain_start);
}

// Bytes 01 00 02 00 03 00 04 00 give 0x0004000300020001.
uint64_t grain_words(const Grain& grain) {
    return uint64_t{load_le32(grain.params.data())} | (uint64_t{load_le32(grain.params.data() + 4)} << 32);
}

// Stored words 1, 2, 3, 4 come back as 4, 2, 3, 1.
std::array<uint32_t, 4> grain_words_swapped(const Grain& grain) {
    const uint8_t* p = grain.params.data();
    return {load_le32(p + 12), load_le32(p + 4), load_le32(p + 8), load_le32(p)};
}

// Does not look at the grain's kind, so the caller tests is_tone_grain first; for other kinds the
// fields would be meaningless.
Tone tone_params(const Grain& grain) {
    const uint8_t* p = grain.params.data();
    Tone t;
    // The same position that parse_sound_bank reads when it collects the sample offsets; the two
    // must stay in step.
    t.sample_offset = load_le32(p + 16);
    t.sample_extra = load_le32(p + 20);
    t.pan = static_cast<int16_t>(load_le16(p + 4));
    t.adsr1 = load_le16(p + 10);
    t.adsr2 = load_le16(p + 12);
    t.flags = load_le16(p + 14);
    t.priority = static_cast<int8_t>(p[0]);
    t.vol = static_cast<int8_t>(p[1]);
    // The sign matters: byte 0xC4 becomes -60, which tone_pitch turns back into note 60 without
    // the 44100 to 48000 scaling.
    t.center_note = static_cast<int8_t>(p[2]);
    t.center_fine = static_cast<int8_t>(p[3]);
    t.map_low = static_cast<int8_t>(p[6]);
    t.map_high = static_cast<int8_t>(p[7]);
    t.pb_low = static_cast<int8_t>(p[8]);
    t.pb_high = static_cast<int8_t>(p[9]);
    return t;
}

}  // namespace qz::formats
