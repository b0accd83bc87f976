/*
 * Turns FX texture records into RGBA pictures, keeping one result per record so that positions
 * still match the table's slots. hud_fx_textures reads the records, finds the bank at most once
 * and passes each record to hud_fx_texture, which checks the offsets before decoding. Both rely on
 * the same test for whether a slot holds a texture.
 */
#include "qz-formats/src/ui/hud_fx.hpp"

#include "qz-formats/src/world/effect_banks.hpp"

namespace qz::formats {

namespace {

bool hud_fx_slot_holds_texture(const Record16& r) {
    return r.i32(8) > 0 && r.i32(12) > 0 && r.i32(0) >= 0 && r.i32(4) >= 0;
}

}  // namespace

FResult<std::optional<RgbaPicture>> hud_fx_texture(const Record16& record, Bytes data) {
    const int32_t palette = record.i32(0), pixels = record.i32(4), width = record.i32(8), height = record.i32(12);
    // This test comes before the casts below, which need non-negative values.
    if (!hud_fx_slot_holds_texture(record)) return std::optional<RgbaPicture>{};
    const uint64_t n = data.size();
    const uint64_t pixel_at = static_cast<uint64_t>(pixels), palette_at = static_cast<uint64_t>(palette);
    // An offset equal to the size passes and leaves an empty view for the decoder.
    if (pixel_at > n) return FormatError::range("fx pixels", pixel_at, 0, n);
    if (palette_at > n) return FormatError::range("fx palette", palette_at, 0, n);
    QZ_TRY(RgbaPicture picture, indexed_texture_rgba(data.subspan(pixel_at), static_cast<uint32_t>(width),
                                                     static_cast<uint32_t>(height), data.subspan(palette_at)));
    return std::optional<RgbaPicture>{std::move(picture)};
}

FResult<std::vector<std::optional<RgbaPicture>>> hud_fx_textures(const CoreHeader& header, Bytes tables, Bytes banks) {
    QZ_TRY(std::vector<Record16> records, read_fx_texture_records(header, tables));
    std::vector<std::optional<RgbaPicture>> out;
    out.reserve(records.size());
    Bytes bank;
    bool bank_found = false;
    for (const Record16& r : records) {
        // Until a textured slot turns up, `bank` stays empty; hud_fx_texture returns none for the
        // earlier slots without reading it. A failed lookup therefore matters only to levels that
        // have such a slot.
        if (!bank_found && hud_fx_slot_holds_texture(r)) {
            QZ_TRY(auto block, find_core_block(header.blocks, banks, "fx_bank"));
            bank = *block;
            bank_found = true;
        }
        QZ_TRY(std::optional<RgbaPicture> picture, hud_fx_texture(r, bank));
        out.push_back(std::move(picture));
    }
    return out;
}

}  // namespace qz::formats
