/*
 * Turns the particle and effect tables of a level core into records, pictures and definition
 * bytes. Header words give counts and offsets into the tables buffer, and the records found there
 * address palettes and pixels inside a named block of the banks buffer. A bank block is looked up
 * only when a record needs it, so empty texture tables parse without one. The particle definitions
 * are required: an offset below 1 fails the whole parse.
 */
#include "qz-formats/src/world/effect_banks.hpp"

#include <cstring>

#include <fmt/format.h>

namespace qz::formats {

namespace {

FResult<std::vector<Record16>> texture_records(Bytes tables, int32_t count, int32_t offset, const char* label) {
    std::vector<Record16> out;
    // A count or offset below 1 means an absent table, not an error. Passing this test also makes
    // the unsigned casts below keep their values.
    if (count < 1 || offset < 1) return out;
    if (count > 4096) return FormatError::msg(fmt::format("implausible count for {}", label));
    QZ_TRY(Bytes b, sub_slice(tables, static_cast<uint64_t>(offset), 16 * uint64_t(count), label));
    out.resize(static_cast<size_t>(count));
    for (size_t k = 0; k < out.size(); ++k) std::memcpy(out[k].bytes.data(), b.data() + 16 * k, 16);
    return out;
}

// Palette and pixel offsets may be 0, the first byte of the bank, but a width or height of 0 marks
// an unused record.
bool fx_present(const Record16& r) { return r.i32(0) >= 0 && r.i32(4) >= 0 && r.i32(8) > 0 && r.i32(12) > 0; }

FResult<RgbaPicture> bank_picture(Bytes bank, int32_t palette, int32_t pixels, int32_t width, int32_t height) {
    QZ_TRY(RawTexture t, read_bank_texture(bank, palette, pixels, width, height));
    return indexed_to_rgba(t.pixels, t.width, t.height, t.palette);
}

FResult<Bytes> bank_block(const CoreHeader& header, Bytes banks, const char* name) {
    QZ_TRY(auto block, find_core_block(header.blocks, banks, name));
    return *block;
}

}  // namespace

ParticleBankTables particle_bank_tables(const CoreHeader& h) {
    auto i32 = [&](size_t at) { return static_cast<int32_t>(h.word(at)); };
    return {i32(80), i32(84), i32(88), i32(92), i32(108)};
}

FResult<PartDefs> read_part_defs(Bytes data, int32_t o) {
    if (o < 1) return FormatError::msg("level has no part_defs");
    const uint64_t at = static_cast<uint64_t>(o);
    QZ_TRY(auto head, read_bytes_at<16>(data, at, "part_defs header"));
    Record16 h;
    h.bytes = head;
    PartDefs d;
    d.count = h.u32(0);
    d.word4 = h.u32(4);
    d.blob_offset = h.u32(8);
    d.blob_length = h.i32(12);
    if (d.count > 256) return FormatError::msg("implausible part_defs count");
    if ((d.blob_offset & 0x80000000u) || d.blob_length < 0) return FormatError::msg("negative part_defs blob range");
    QZ_TRY(Bytes offsets, sub_slice(data, at + 16, 4 * uint64_t{d.count}, "part_defs offsets"));
    // The blob offset counts from the part_defs header, not from the start of the data: a header
    // at 1000 with blob_offset 64 puts the blob at 1064.
    QZ_TRY(Bytes blob, sub_slice(data, at + d.blob_offset, static_cast<uint64_t>(d.blob_length), "part_defs blob"));
    for (uint32_t k = 0; k < d.count; ++k) d.offsets.push_back(*read_u32_at(offsets, 4 * k));
    d.blob.assign(blob.begin(), blob.end());
    return d;
}

FResult<std::vector<Record16>> read_fx_texture_records(const CoreHeader& header, Bytes tables) {
    const ParticleBankTables t = particle_bank_tables(header);
    return texture_records(tables, t.fx_count, t.fx_offset, "fx_textures");
}

FResult<ParticleBanks> parse_particle_banks(const CoreHeader& header, Bytes tables, Bytes banks) {
    const ParticleBankTables t = particle_bank_tables(header);
    ParticleBanks out;
    QZ_TRY(out.part_records, texture_records(tables, t.part_count, t.part_offset, "part_textures"));
    QZ_TRY(out.fx_records, texture_records(tables, t.fx_count, t.fx_offset, "fx_textures"));
    QZ_TRY(out.part_defs, read_part_defs(tables, t.part_defs_offset));

    Bytes part_bank;
    if (!out.part_records.empty()) {
        QZ_TRY(part_bank, bank_block(header, banks, "part_bank"));
    }
    for (const Record16& r : out.part_records) {
        // Part textures are square, so the one size word at byte 12 is passed as both width and
        // height.
        QZ_TRY(RgbaPicture p, bank_picture(part_bank, r.i32(0), r.i32(8), r.i32(12), r.i32(12)));
        out.part_textures.push_back(std::move(p));
    }

    Bytes fx_bank;
    bool any_fx = false;
    for (const Record16& r : out.fx_records) any_fx = any_fx || fx_present(r);
    if (any_fx) {
        QZ_TRY(fx_bank, bank_block(header, banks, "fx_bank"));
    }
    // With records but none present, the table is still read, against an empty bank.
    if (!out.fx_records.empty()) {
        QZ_TRY(out.fx_textures, read_bank_texture_table(tables, static_cast<uint64_t>(t.fx_offset),
                                                         out.fx_records.size(), fx_bank));
    }
    return out;
}

}  // namespace qz::formats
