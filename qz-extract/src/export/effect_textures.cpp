/*
 * Turns a level's effect images and the HUD frames into PNG files with JSON sidecars, plus two
 * JSON tables. For a level, the core is read first and its particle banks parsed from it; the
 * particle and fx steps then share that core and those banks, and the HUD step works from its own
 * header and bank files. Pixels of particle and fx textures come ready decoded with the banks,
 * while HUD frames are decoded here. A texture that fails to read is noted in the export context
 * and the loop goes on, but a file that cannot be read or written ends the step with an error.
 */
#include "qz-extract/src/export/effect_textures.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "qz-extract/src/export/textures.hpp"
#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::extract {

namespace {

using formats::FResult;
using formats::RawTexture;
using formats::Record16;

// The level number is padded to two digits, so level 3 gives textures/levels/03 and level 12 gives
// textures/levels/12.
std::string effect_textures_folder(uint32_t level) { return fmt::format("textures/levels/{:02}", level); }

// offset - base when it fits in 32 signed bits.
std::optional<int32_t> part_def_start(uint32_t offset, uint32_t base) {
    // Both words are taken as signed before they are widened, so the subtraction itself cannot
    // overflow. Offset 0x120 with base 0x100 gives 32; offset 0x80000000 with base 1 gives
    // -2147483649, which does not fit and returns none.
    const int64_t d = int64_t{static_cast<int32_t>(offset)} - int64_t{static_cast<int32_t>(base)};
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(d);
}

// Finds the first bank whose running total lies above the index. With totals 3, 3, 7 the index 2
// falls in bank 0 and the index 3 in bank 2: bank 1 adds nothing to the total, so it can never be
// chosen. The totals must not decrease from bank to bank for this to hold.
template <class Total>
std::optional<uint32_t> hud_bank_by_totals(uint32_t index, Total total) {
    for (uint32_t b = 0; b < formats::kHudBankCount; ++b)
        if (total(b) > index) return b;
    return std::nullopt;
}

// The word at 12 is the one side length of a square texture; export_particle_textures passes it as
// both width and height.
JsonValue part_entry_json(const Record16& r) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_i32(std::move(o), "palette", r.i32(0));
    o = json_obj_with_i32(std::move(o), "unk4", r.i32(4));
    o = json_obj_with_i32(std::move(o), "texture", r.i32(8));
    return json_obj_with_i32(std::move(o), "side", r.i32(12));
}

// Unlike a particle record, this one has the texture at 4 and separate width and height words at 8
// and 12, so the two layouts cannot share a reader.
JsonValue fx_entry_json(const Record16& r) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_i32(std::move(o), "palette", r.i32(0));
    o = json_obj_with_i32(std::move(o), "texture", r.i32(4));
    o = json_obj_with_i32(std::move(o), "width", r.i32(8));
    return json_obj_with_i32(std::move(o), "height", r.i32(12));
}

JsonValue int_array_json(std::span<const int64_t> values) {
    JsonArray a;
    a.reserve(values.size());
    for (const int64_t v : values) a.emplace_back(v);
    return JsonValue(std::move(a));
}

// Bytes are written as numbers from 0 to 255, not as a string, so the JSON stays valid whatever
// the bytes are.
JsonValue byte_array_json(std::span<const uint8_t> bytes) {
    JsonArray a;
    a.reserve(bytes.size());
    for (const uint8_t b : bytes) a.emplace_back(int64_t{b});
    return JsonValue(std::move(a));
}

// The unsigned words are written as signed 32-bit numbers, so 0xFFFFFFFF appears as -1. The blob
// is written twice on purpose of use: once whole, and once cut up by part_def_bytes with one array
// per offset, in offset-table order.
JsonValue part_defs_json(const formats::PartDefs& d) {
    const std::array<int64_t, 4> header{static_cast<int32_t>(d.count), static_cast<int32_t>(d.word4),
                                        static_cast<int32_t>(d.blob_offset), d.blob_length};
    std::vector<int64_t> offsets;
    for (const uint32_t o : d.offsets) offsets.push_back(static_cast<int32_t>(o));
    JsonArray frames;
    for (size_t i = 0; i < d.offsets.size(); ++i) frames.push_back(byte_array_json(part_def_bytes(d, i)));
    JsonValue o = JsonValue::object();
    o = json_obj_with_value(std::move(o), "header", int_array_json(header));
    o = json_obj_with_value(std::move(o), "offsets", int_array_json(offsets));
    o = json_obj_with_value(std::move(o), "blob", byte_array_json(d.blob));
    return json_obj_with_value(std::move(o), "frames_by_type", JsonValue(std::move(frames)));
}

XResult<void> export_particle_textures(ExportContext& ctx, const LevelCore& core, const formats::ParticleBanks& banks) {
    const std::string folder = effect_textures_folder(core.level);
    const std::string source = level_file_path(core, "core_data.bin");
    // This starting error is not reported: it stays only when there are no records, and then count
    // is 0 and the loop does not run.
    FResult<std::optional<Bytes>> bank = formats::FormatError::msg("no particle textures");
    if (!banks.part_records.empty()) bank = formats::find_core_block(core.header.blocks, core.core, "part_bank");
    // The loop indexes the records and the decoded textures with the same j, so it stops at the
    // shorter of the two.
    const size_t count = std::min(banks.part_records.size(), banks.part_textures.size());
    for (size_t j = 0; j < count; ++j) {
        const auto skip = [&](const formats::FormatError& e) {
            note_skipped(ctx, fmt::format("level {:02} particle texture {}: {}", core.level, j, e.message()));
        };
        // The lookup is done once, but its failure is noted for each texture, so the skipped list
        // names them one by one.
        if (!bank.ok()) {
            skip(bank.error());
            continue;
        }
        const Record16& r = banks.part_records[j];
        // A lookup that succeeds without finding the block passes empty bytes on, which leaves the
        // verdict to read_bank_texture. The side goes in twice because the texture is square.
        const FResult<RawTexture> raw =
            formats::read_bank_texture(bank->value_or(Bytes{}), r.i32(0), r.i32(8), r.i32(12), r.i32(12));
        if (!raw.ok()) {
            skip(raw.error());
            continue;
        }
        // Index 7 with side 32 gives particle/007_32x32.png; the index keeps names apart when
        // sizes repeat.
        const std::string path = fmt::format("{}/particle/{:03}_{}x{}.png", folder, j, r.i32(12), r.i32(12));
        JsonValue sidecar = texture_sidecar_json(*raw, source);
        json_obj_push_str(sidecar, "table", "part_textures");
        sidecar = json_obj_with_u64(std::move(sidecar), "index", j);
        json_obj_push_object(sidecar, "entry", part_entry_json(r));
        // The sidecar describes the raw texture, but the pixels are the ones decoded when the
        // banks were parsed, so both must come from the same j.
        QZ_CHECK(write_texture_png(ctx, path, *raw, banks.part_textures[j].rgba, sidecar));
    }
    // The definitions do not depend on the textures: they are written even when the loop had
    // nothing to do or skipped its entries.
    return write_json_file(ctx, folder + "/particle/part_defs.json", part_defs_json(banks.part_defs));
}

XResult<void> export_fx_textures(ExportContext& ctx, const LevelCore& core, const formats::ParticleBanks& banks) {
    // Only a whole entry has a decode, and the loader refuses the banks when
    // one has and the block is missing.
    if (banks.fx_records.empty()) return {};
    const FResult<std::optional<Bytes>> bank = formats::find_core_block(core.header.blocks, core.core, "fx_bank");
    // Here a failed lookup and an absent block both end the step as a success, without a note.
    if (!bank.ok() || !*bank) return {};
    const std::string folder = effect_textures_folder(core.level);
    const size_t count = std::min(banks.fx_records.size(), banks.fx_textures.size());
    for (size_t j = 0; j < count; ++j) {
        // An entry without a decode is passed over without a note. j still counts it, so file
        // numbers match table positions and can have gaps.
        if (!banks.fx_textures[j]) continue;
        const Record16& r = banks.fx_records[j];
        const FResult<RawTexture> raw = formats::read_bank_texture(**bank, r.i32(0), r.i32(4), r.i32(8), r.i32(12));
        if (!raw.ok()) {
            note_skipped(ctx, fmt::format("level {:02} fx texture {}: {}", core.level, j, raw.error().message()));
            continue;
        }
        const std::string path = fmt::format("{}/fx/{:03}_{}x{}.png", folder, j, r.i32(8), r.i32(12));
        JsonValue sidecar = texture_sidecar_json(*raw, level_file_path(core, "core_data.bin"));
        json_obj_push_str(sidecar, "table", "fx_textures");
        sidecar = json_obj_with_u64(std::move(sidecar), "index", j);
        json_obj_push_object(sidecar, "entry", fx_entry_json(r));
        QZ_CHECK(write_texture_png(ctx, path, *raw, banks.fx_textures[j]->rgba, sidecar));
    }
    return {};
}

// A HUD bank file, unpacked when it is a WAD stream (the game reads plain
// ones as they stand).
XResult<ByteBuffer> read_hud_bank_file(const fs::path& data, std::string_view rel) {
    // Errors here are returned, not noted, so one HUD bank file that cannot be read or unpacked
    // ends the whole HUD set.
    QZ_TRY(ByteBuffer stored, read_archive_file(data, rel));
    auto unpacked = formats::wad_decompress_if_packed(Bytes(stored.data(), stored.size()));
    if (!unpacked.ok()) return archive_format_error(rel, unpacked.error());
    return std::move(unpacked).value();
}

// The list ends at the first record with id 0xFFFF, and records after it are not written. In the
// record the frame count (at 2) comes before the first frame (at 4); the JSON has them the other
// way round.
JsonValue hud_icons_json(const formats::HudBanks& hud) {
    JsonArray icons;
    for (const formats::Record8& r : hud.icons) {
        if (r.u16(0) == 0xFFFF) break;
        JsonValue o = JsonValue::object();
        o = json_obj_with_u16(std::move(o), "id", r.u16(0));
        o = json_obj_with_u16(std::move(o), "first_frame", r.u16(4));
        icons.push_back(json_obj_with_u16(std::move(o), "frame_count", r.u16(2)));
    }
    return JsonValue(std::move(icons));
}

// No bank becomes a JSON null, which keeps it distinct from bank 0.
JsonValue opt_bank_json(std::optional<uint32_t> bank) {
    return bank ? JsonValue(int64_t{*bank}) : JsonValue();
}

}  // namespace

// Works out the entry's end by scanning the whole table, so the offsets need not be sorted. With
// blob_offset 100, a 50-byte blob and offsets 100, 120, 0, entry 0 is bytes 0 to 19, entry 1 is
// bytes 20 to 49, and entry 2 is the same as entry 0.
std::vector<uint8_t> part_def_bytes(const formats::PartDefs& defs, size_t entry) {
    if (entry >= defs.offsets.size()) return {};
    const int64_t length = static_cast<int64_t>(defs.blob.size());
    int64_t start = 0;
    // An offset of 0 stands for the blob's start and is not rebased; subtracting a positive
    // blob_offset would make it negative and the entry empty.
    if (defs.offsets[entry] != 0) {
        const std::optional<int32_t> s = part_def_start(defs.offsets[entry], defs.blob_offset);
        if (!s) return {};
        start = *s;
    }
    // This check must come before the iterators are formed below, since a start outside the blob
    // would make them invalid.
    if (start < 0 || start >= length) return {};
    int64_t end = length;
    for (const uint32_t o : defs.offsets) {
        if (o == 0) continue;
        const std::optional<int32_t> s = part_def_start(o, defs.blob_offset);
        // The comparison is strict, so entries that share one offset each get the full run of
        // bytes instead of an empty one.
        if (s && *s > start && *s < end) end = *s;
    }
    return {defs.blob.begin() + start, defs.blob.begin() + end};
}

std::optional<uint32_t> hud_palette_bank(const formats::HudBanks& hud, uint32_t index) {
    return hud_bank_by_totals(index, [&](uint32_t b) { return hud.palette_end(b); });
}

std::optional<uint32_t> hud_texture_bank(const formats::HudBanks& hud, uint32_t index) {
    return hud_bank_by_totals(index, [&](uint32_t b) { return hud.texture_end(b); });
}

// Runs in the order header, bank files, parsed banks, frames, icon list. A header or bank set that
// does not parse is noted and ends the set as a success, with no frames and no icons.json.
XResult<void> export_hud_set(const fs::path& data, ExportContext& ctx, std::string_view header_path,
                             std::string_view out, const std::function<std::string(size_t)>& bank_path) {
    QZ_TRY(ByteBuffer header_bytes, read_archive_file(data, header_path));
    const Bytes header_view(header_bytes.data(), header_bytes.size());
    const FResult<formats::HudHeader> header = formats::read_hud_header(header_view);
    if (!header.ok()) {
        note_skipped(ctx, fmt::format("{}: {}", header_path, header.error().message()));
        return {};
    }
    // bank_bytes owns the data behind the entries of banks, so it has to stay in place while hud
    // is in use.
    std::array<ByteBuffer, formats::kHudBankCount> bank_bytes;
    std::array<Bytes, formats::kHudBankCount> banks;
    for (size_t j = 0; j < formats::kHudBankCount; ++j) {
        // The header word for bank j sits at 84 + 4 * j, so bank 2 is at 92. When it is 0 the file
        // is not opened and banks[j] stays empty.
        if (formats::load_le32(header->data() + 84 + 4 * j) == 0) continue;
        QZ_TRY(bank_bytes[j], read_hud_bank_file(data, bank_path(j)));
        banks[j] = Bytes(bank_bytes[j].data(), bank_bytes[j].size());
    }
    const FResult<formats::HudBanks> hud = formats::read_hud_banks(header_view, banks);
    if (!hud.ok()) {
        note_skipped(ctx, fmt::format("{}: {}", header_path, hud.error().message()));
        return {};
    }
    // The icons are gathered before the frames but written last, so a frame that fails to write
    // leaves no new icons.json.
    JsonValue icons = hud_icons_json(*hud);
    for (size_t k = 0; k < hud->frames.size(); ++k) {
        const auto skip = [&](const formats::FormatError& e) {
            note_skipped(ctx, fmt::format("{} frame {}: {}", header_path, k, e.message()));
        };
        const FResult<RawTexture> raw = formats::hud_frame_texture(*hud, static_cast<int32_t>(k));
        if (!raw.ok()) {
            skip(raw.error());
            continue;
        }
        const FResult<formats::RgbaPicture> rgba = decode_raw_texture(*raw);
        if (!rgba.ok()) {
            skip(rgba.error());
            continue;
        }
        const int16_t palette = hud->frames[k].i16(0), texture = hud->frames[k].i16(2);
        const std::string path = fmt::format("{}/frame_{:04}_{}x{}.png", out, k, raw->width, raw->height);
        JsonValue sidecar = texture_sidecar_json(*raw, header_path);
        json_obj_push_str(sidecar, "table", "hud_frames");
        sidecar = json_obj_with_u64(std::move(sidecar), "index", k);
        sidecar = json_obj_with_i16(std::move(sidecar), "palette", palette);
        sidecar = json_obj_with_i16(std::move(sidecar), "texture", texture);
        // A negative index is raised to 0 before it becomes unsigned; -1 would otherwise turn into
        // 4294967295 and match no bank. The "palette" and "texture" fields above keep the number
        // as stored.
        json_obj_push_value(sidecar, "palette_bank",
                            opt_bank_json(hud_palette_bank(*hud, static_cast<uint32_t>(std::max<int16_t>(palette, 0)))));
        json_obj_push_value(sidecar, "texture_bank",
                            opt_bank_json(hud_texture_bank(*hud, static_cast<uint32_t>(std::max<int16_t>(texture, 0)))));
        QZ_CHECK(write_texture_png(ctx, path, *raw, rgba->rgba, sidecar));
    }
    JsonValue doc = JsonValue::object();
    doc = json_obj_with_str(std::move(doc), "source", header_path);
    doc = json_obj_with_value(std::move(doc), "icons", std::move(icons));
    return write_json_file(ctx, std::string(out) + "/icons.json", doc);
}

// Global banks have three-digit names in their own folder, so bank 3 is global/hud_banks/003.bin,
// whereas a level's bank 3 is hud_bank_3.bin beside its header.
XResult<void> export_hud_textures(const fs::path& data, ExportContext& ctx) {
    return export_hud_set(data, ctx, "global/hud_header.bin", "textures/global/hud",
                          [](size_t n) { return fmt::format("global/hud_banks/{:03}.bin", n); });
}

XResult<void> export_level_effect_textures(const fs::path& data, ExportContext& ctx, uint32_t level) {
    QZ_TRY(LevelCore core, read_level_core(data, level));
    const FResult<formats::ParticleBanks> banks = formats::parse_particle_banks(
        core.header, Bytes(core.index.data(), core.index.size()), Bytes(core.core.data(), core.core.size()));
    // Banks that do not parse cost the level only its particle and fx output, part_defs.json
    // included; the HUD has files of its own and is still exported.
    if (!banks.ok()) {
        note_skipped(ctx, fmt::format("level {:02} particle textures: {}", level, banks.error().message()));
    } else {
        QZ_CHECK(export_particle_textures(ctx, core, *banks));
        QZ_CHECK(export_fx_textures(ctx, core, *banks));
    }
    return export_hud_set(data, ctx, fmt::format("levels/{:02}/hud_header.bin", level),
                          fmt::format("textures/levels/{:02}/hud", level),
                          [level](size_t n) { return fmt::format("levels/{:02}/hud_bank_{}.bin", level, n); });
}

}  // namespace qz::extract
