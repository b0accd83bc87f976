/*
 * Finds the parts of two kinds of lump through the offset words in their headers. For a transition
 * lump, read_transition_lump unpacks the file and checks its data base first, and the other
 * readers then take that buffer; most of their offsets count from the base. Readers that return
 * Bytes hand out views into the caller's buffer, which must outlive them. Boot pictures are found
 * through an IRX lump's (offset, size) pairs and unpacked one by one.
 */
#include "qz-formats/src/level/transition.hpp"

#include <fmt/format.h>

#include "qz-formats/src/containers/wad.hpp"

namespace qz::formats {
namespace {

// A word of the lump's header, as an offset from the data base.
FResult<uint64_t> from_base(Bytes lump, uint64_t word_at) {
    QZ_TRY(uint32_t word, read_u32_at(lump, word_at));
    QZ_TRY(uint32_t base, read_u32_at(lump, 4));
    // Added in 64 bits, so two large words cannot wrap round to a small offset. The range check is
    // left to the callers.
    return uint64_t{base} + word;
}

// [base + word at `start_at`, base + word at `end_at`), empty when reversed.
FResult<Bytes> based_range(Bytes lump, uint64_t start_at, uint64_t end_at, const char* label) {
    QZ_TRY(uint64_t start, from_base(lump, start_at));
    QZ_TRY(uint64_t end, from_base(lump, end_at));
    return sub_slice(lump, start, end < start ? 0 : end - start, label);
}

}  // namespace

FResult<ByteBuffer> read_transition_lump(Bytes file) {
    QZ_TRY(auto lump, wad_decompress_if_packed(file));
    QZ_TRY(uint32_t base, read_u32_at(lump, 4));
    if (base == 0 || base > lump.size()) return FormatError::msg(fmt::format("transition lump: data base {:#x}", base));
    return lump;
}

FResult<Pif2Image> transition_picture_at(Bytes lump, uint64_t index) {
    QZ_TRY(uint64_t table, from_base(lump, 76));
    QZ_TRY(uint32_t count, read_u32_at(lump, table));
    if (index >= count) return FormatError::msg(fmt::format("transition lump: picture {} of {}", index, count));
    // The count word comes first, then one offset per picture, counted from the table itself: the
    // offset of picture 2 is read at table + 12.
    QZ_TRY(uint32_t offset, read_u32_at(lump, table + 4 + 4 * index));
    return read_pif2(lump, table + offset);
}

FResult<Pif2Image> transition_picture(Bytes lump, uint32_t level) {
    if (level >= kTransitionLevels) return FormatError::msg(fmt::format("transition lump: no picture for level {}", level));
    return transition_picture_at(lump, level);
}

FResult<Pif2Image> transition_caption(Bytes lump, uint32_t language, uint32_t level) {
    if (level >= kTransitionLevels) return FormatError::msg(fmt::format("transition lump: no caption for level {}", level));
    // Languages 0 and 1 share the first caption set. The sets follow the 19 level pictures, so
    // language 3 with level 5 uses set 2 and picture 19 * 3 + 5 = 62.
    const uint64_t set = language >= 2 ? language - 1 : 0;
    return transition_picture_at(lump, kTransitionLevels * (set + 1) + level);
}

FResult<Bytes> transition_flight_variant(Bytes lump, uint32_t index) {
    if (index >= kFlightVariants) return FormatError::msg(fmt::format("transition lump: no flight variant {}", index));
    // Each variant ends where the next word points. Variant 4 runs from the word at 96 to the one
    // at 100, which is also the start of the sound bank.
    return based_range(lump, 80 + 4 * uint64_t{index}, 84 + 4 * uint64_t{index}, "flight variant");
}

// The sky ends at the word at 76, the same word that locates the picture table.
FResult<Bytes> transition_flight_sky(Bytes lump) { return based_range(lump, 72, 76, "flight sky"); }

FResult<Bytes> transition_sound_bank(Bytes lump) {
    QZ_TRY(uint64_t start, from_base(lump, 100));
    // The bank has no end word and runs to the end of the lump, so a start equal to the lump's
    // size gives an empty bank.
    if (start > lump.size()) return FormatError::range("flight sound bank", start, 0, lump.size());
    return lump.subspan(start);
}

FResult<std::vector<std::optional<RgbaPicture>>> read_transition_fx_textures(Bytes lump) {
    QZ_TRY(uint32_t count, read_u32_at(lump, 40));
    QZ_TRY(uint32_t table, read_u32_at(lump, 44));
    if (count > kMaxTransitionFxTextures) return FormatError::msg(fmt::format("transition lump: {} FX textures", count));
    QZ_TRY(uint64_t data_at, from_base(lump, 56));
    // A data start past the end becomes an empty view instead of an error, and the texture table
    // is still read.
    const Bytes data = data_at < lump.size() ? lump.subspan(data_at) : Bytes{};
    return read_bank_texture_table(lump, table, count, data);
}

FResult<ByteBuffer> read_irx_lump(Bytes file) {
    QZ_TRY(auto lump, wad_decompress_if_packed(file));
    QZ_CHECK(check_range(lump, 0, kIrxHeaderSize, "IRX lump header"));
    return lump;
}

FResult<RgbaPicture> read_boot_picture(Bytes irx, BootPictureSelector selector) {
    // Byte position of the chosen pair in the header: Third with value 3 gives 64 + 24 = 88, so
    // the offset is read at 88 and the size at 92.
    uint64_t pair = 0;
    switch (selector.kind) {
        case BootPictureKind::First: pair = selector.value ? 8 : 0; break;
        case BootPictureKind::Second: pair = 16 + 8 * uint64_t{selector.value}; break;
        case BootPictureKind::Third: pair = 64 + 8 * uint64_t{selector.value}; break;
    }
    QZ_TRY(uint32_t offset, read_u32_at(irx, pair));
    QZ_TRY(uint32_t size, read_u32_at(irx, pair + 4));
    QZ_TRY(Bytes packed, sub_slice(irx, offset, size, "boot picture"));
    QZ_TRY(auto plain, wad_decompress(packed));
    // Too few bytes is an error, while bytes beyond kBootPictureSize are dropped by the copy
    // below.
    if (plain.size() < kBootPictureSize) return FormatError::msg(fmt::format("boot picture: {} bytes", plain.size()));
    return RgbaPicture{std::vector<uint8_t>(plain.begin(), plain.begin() + kBootPictureSize), kBootPictureWidth,
                       kBootPictureHeight};
}

}  // namespace qz::formats
