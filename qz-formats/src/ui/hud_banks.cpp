/*
 * Loads two unrelated picture formats, checking offsets and counts before the data is used. For
 * the HUD, read_hud_banks copies the header, tables and banks into a HudBanks; hud_icon_frame then
 * turns an icon id into a frame index, and hud_frame_texture follows that frame to its palette and
 * texture entries and on to the banks that hold their bytes. For the GUI block, read_gui_block
 * walks a key and offset table and has read_gui_sprite decode each sprite against one work budget
 * shared by the whole block.
 */
#include "qz-formats/src/ui/hud_banks.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include <fmt/format.h>

#include "core/src/text_format.hpp"

namespace qz::formats {
namespace {

template <size_t N>
FResult<std::vector<RawRecord<N>>> copy_table(Bytes header, uint32_t offset, uint64_t count, const char* label) {
    // The slice is taken before the vector is sized, so a count that runs past the header fails
    // without allocating the records.
    QZ_TRY(Bytes table, sub_slice(header, offset, N * count, label));
    std::vector<RawRecord<N>> out(count);
    for (uint64_t i = 0; i < count; ++i) std::copy_n(table.begin() + N * i, N, out[i].bytes.begin());
    return out;
}

// The bank that holds entry `index` of a table whose bank ends are `end(0..4)`.
template <class End>
std::optional<size_t> bank_of(uint32_t index, End end) {
    // The ends are running totals, so the first end above the index marks the owner. With ends 3,
    // 3, 7, 7, 9, entry 3 belongs to bank 2, and bank 1, whose end equals the one before, owns
    // nothing.
    for (size_t bank = 0; bank < kHudBankCount; ++bank)
        if (index < end(bank)) return bank;
    return std::nullopt;
}

// A damaged block can describe far more data than it holds (frames with a
// stride of 0, the same sprite under many keys); this bounds the work.
constexpr uint64_t kMaxGuiItems = uint64_t{1} << 21;

// All offsets in the sprite's header count from the start of `s`, which runs on to the end of the
// block. `items` is the caller's running total and must not be reset between sprites.
FResult<GuiSprite> read_gui_sprite(Bytes s, uint64_t& items) {
    QZ_TRY(uint16_t vertex_count, read_u16_at(s, 0));
    QZ_TRY(uint16_t quad_count, read_u16_at(s, 2));
    QZ_TRY(uint16_t joints, read_u16_at(s, 4));
    GuiSprite out;
    QZ_TRY(out.value6, read_u16_at(s, 6));
    QZ_TRY(uint16_t frame_count, read_u16_at(s, 8));
    QZ_TRY(uint16_t stride, read_u16_at(s, 10));
    QZ_TRY(uint32_t scale_bits, read_u32_at(s, 12));
    QZ_TRY(uint32_t vertex_at, read_u32_at(s, 16));
    QZ_TRY(uint32_t quad_at, read_u32_at(s, 20));
    QZ_TRY(uint32_t frame_at, read_u32_at(s, 32));
    QZ_TRY(uint32_t packed, read_u32_at(s, 36));
    QZ_TRY(uint32_t packed_c, read_u32_at(s, 40));
    out.scale = std::bit_cast<float>(scale_bits) * std::bit_cast<float>(0x3B5279BCu);

    // Counted from the header alone, before any of the loops below allocates. The 64-bit casts
    // keep frame_count * joints, up to 65535 * 65535, from overflowing.
    items += uint64_t{vertex_count} + quad_count + uint64_t{frame_count} * joints;
    if (items > kMaxGuiItems)
        return FormatError::msg(fmt::format("GUI block: more than {} vertices, quads and joints", kMaxGuiItems));

    for (uint64_t i = 0; i < vertex_count; ++i) {
        GuiVertex v;
        // A non-zero word at byte 36 selects 4-byte vertices instead of 16-byte ones. These have
        // no u and v of their own, which stay 0, and all share the word at byte 40 as c.
        if (packed != 0) {
            QZ_TRY(uint32_t l, read_u32_at(s, uint64_t{vertex_at} + 4 * i));
            // Sign-extends the low 14 bits: 0x3fff becomes 0x1fff - 0x2000 = -1, so x is -4, while
            // 0x0001 gives x = 4.
            const int32_t x14 = static_cast<int32_t>((l & 0x3FFF) ^ 0x2000) - 0x2000;
            v.x = static_cast<float>(x14 * 4);
            v.y = (l & 0x2000) ? -1.0f : 0.0f;
            v.z = static_cast<float>(static_cast<int16_t>((l >> 12) & 0xFFFF));
            v.g = l >> 28;
            v.c = packed_c;
        } else {
            const uint64_t at = uint64_t{vertex_at} + 16 * i;
            QZ_TRY(int16_t x, read_i16_at(s, at));
            QZ_TRY(int16_t y, read_i16_at(s, at + 2));
            QZ_TRY(int16_t z, read_i16_at(s, at + 4));
            QZ_TRY(uint16_t g, read_u16_at(s, at + 6));
            QZ_TRY(int16_t u, read_i16_at(s, at + 8));
            QZ_TRY(int16_t vv, read_i16_at(s, at + 10));
            QZ_TRY(v.c, read_u32_at(s, at + 12));
            v.x = x, v.y = y, v.z = z, v.g = g;
            v.u = static_cast<float>(u) / 4096.0f;
            v.v = static_cast<float>(vv) / 4096.0f;
        }
        out.vertices.push_back(v);
    }

    uint32_t carried = vertex_count;
    for (uint64_t i = 0; i < quad_count; ++i) {
        QZ_TRY(uint32_t e, read_u32_at(s, uint64_t{quad_at} + 4 * i));
        // When the upper 24 bits are all set, only the low byte is new and the other three indices
        // repeat. 0x03020100 gives 0, 1, 2, 3; 0xffffff04 after it gives 4, 1, 2, 3 with flag 1.
        const bool carry = e >= 0xFFFFFF00u;
        if (!carry) carried = e >> 8;
        out.quads.push_back({uint8_t(carry), {uint8_t(e), uint8_t(carried), uint8_t(carried >> 8),
                                              uint8_t(carried >> 16)}});
    }
    for (const auto& q : out.quads) {
        if (q.flag != 0) continue;
        for (uint8_t index : q.indices) {
            if (index < vertex_count) continue;
            const std::vector<int> shown(q.indices.begin(), q.indices.end());
            return FormatError::msg(
                fmt::format("GUI sprite: quad {} past its {} vertices", debug_list(shown), vertex_count));
        }
    }

    for (uint64_t k = 0; k < frame_count; ++k) {
        std::vector<GuiJoint> frame;
        for (uint64_t l = 0; l < joints; ++l) {
            // The stride is in bytes from frame to frame, and joints are 24 bytes apart within
            // one. With a stride of 48, joint 1 of frame 2 starts 2 * 48 + 24 = 120 bytes after
            // frame_at.
            const uint64_t at = uint64_t{frame_at} + k * stride + 24 * l;
            // This one test covers all 24 bytes, which is what allows the reads below to be
            // dereferenced unchecked. The error names the joint's last field, at byte 22.
            if (!in_bounds(s.size(), at, 24)) return FormatError::range("u16", at + 22, 2, s.size());
            GuiJoint j;
            for (uint64_t r = 0; r < 4; ++r) j.rotation.at(r) = static_cast<float>(*read_i16_at(s, at + 2 * r)) / 32768.0f;
            j.scaled[0] = static_cast<float>(*read_u16_at(s, at + 8)) / 4096.0f;
            j.scaled[1] = static_cast<float>(*read_u16_at(s, at + 10)) / 4096.0f;
            j.scaled2 = static_cast<float>(*read_u16_at(s, at + 12)) / 4096.0f;
            j.plain[0] = *read_i16_at(s, at + 16);
            j.plain[1] = *read_i16_at(s, at + 18);
            j.last = *read_i16_at(s, at + 20);
            j.parent = *read_i16_at(s, at + 22);
            j.has_parent = j.parent >= 0 ? 1 : 0;
            frame.push_back(j);
        }
        out.frames.push_back(std::move(frame));
    }
    return out;
}

}  // namespace

// Dereferenced without a test because the header array has a fixed 180 bytes; `at` must therefore
// be at most 176. The highest offset the bank accessors use is 84 + 4 * 4 = 100.
uint32_t HudBanks::header_u32(size_t at) const { return *read_u32_at(header, at); }
uint16_t HudBanks::icon_count() const { return *read_u16_at(header, 0); }
uint16_t HudBanks::frame_count() const { return *read_u16_at(header, 2); }

FResult<HudHeader> read_hud_header(Bytes header) {
    QZ_TRY(auto bytes, read_bytes_at<kHudHeaderSize>(header, 0, "hud header"));
    return bytes;
}

FResult<HudBanks> read_hud_banks(Bytes header, const std::array<Bytes, kHudBankCount>& banks) {
    HudBanks out;
    // Has to come first: the counts, table offsets and bank sizes below are all read from this
    // copy.
    QZ_TRY(out.header, read_hud_header(header));
    const uint16_t icons = out.icon_count(), frames = out.frame_count();
    const uint32_t palettes = out.palette_end(4), textures = out.texture_end(4);
    // At least one icon is required because back() is called on the table below. The upper limits
    // bound the copies.
    if (icons < 1 || icons > 4096 || frames > 16384 || palettes > 4096 || textures > 4096)
        return FormatError::msg("implausible hud header counts");
    QZ_TRY(out.icons, copy_table<8>(header, out.header_u32(4), icons, "hud icon table"));
    // With the last id known to be -1, the search in hud_icon_frame ends at a terminator for an
    // unknown icon.
    if (out.icons.back().i16(0) != -1) return FormatError::msg("hud icon table has no 0xffff terminator");
    QZ_TRY(out.frames, copy_table<4>(header, out.header_u32(8), frames, "hud frame table"));
    QZ_TRY(out.palettes, copy_table<8>(header, out.header_u32(12), palettes, "hud palette table"));
    QZ_TRY(out.textures, copy_table<8>(header, out.header_u32(16), textures, "hud texture table"));
    for (size_t i = 0; i < kHudBankCount; ++i) {
        // A bank may be longer than its header size, and is then copied whole.
        if (banks[i].size() < out.bank_size(i))
            return FormatError::msg(fmt::format("hud bank {} shorter than its header size", i));
    }
    for (size_t i = 0; i < kHudBankCount; ++i) out.banks[i].assign(banks[i].begin(), banks[i].end());
    return out;
}

int32_t hud_icon_frame(const HudBanks& hud, int16_t icon_id, int32_t n) {
    if (hud.icons.empty()) return 0;
    // The last record is the fallback, and the search stops at the first match or the first -1, so
    // records behind an earlier terminator are not reached.
    const Record8* found = &hud.icons.back();
    for (const auto& icon : hud.icons) {
        if (icon.i16(0) == -1 || icon.i16(0) == icon_id) {
            found = &icon;
            break;
        }
    }
    // For an icon with 3 frames starting at 40, n = 2 gives 42 and n = 3 gives 0.
    if (found->i16(0) == -1 || n >= int32_t{found->u16(2)}) return 0;
    const int64_t frame = int64_t{n} + found->u16(4);
    return frame < 1 ? 0 : static_cast<int32_t>(frame);
}

// The returned views point into hud.banks, so `hud` must outlive them and its banks must stay
// unchanged meanwhile.
FResult<RawTexture> hud_frame_texture(const HudBanks& hud, int32_t frame) {
    if (frame < 0 || static_cast<uint64_t>(frame) >= hud.frames.size())
        return FormatError::msg("hud frame index out of range");
    const uint16_t palette = hud.frames[frame].u16(0), texture = hud.frames[frame].u16(2);
    if ((palette & 0x8000) || (texture & 0x8000)) return FormatError::msg("hud frame with negative palette or texture");
    if (palette >= hud.palette_end(4) || texture >= hud.texture_end(4))
        return FormatError::msg("hud frame entry out of range");
    // Palette and texture are looked up separately, as a frame may take them from different banks.
    const auto palette_bank = bank_of(palette, [&](size_t b) { return hud.palette_end(b); });
    const auto texture_bank = bank_of(texture, [&](size_t b) { return hud.texture_end(b); });
    if (!palette_bank || !texture_bank) return FormatError::msg("hud entry owned by no bank");

    const Record8& t = hud.textures.at(texture);
    // The sides are stored as exponents, so 6 and 7 give 64 by 128. The remainder keeps the shift
    // below 32, where it is defined.
    const uint32_t width = uint32_t{1} << (t.u8(6) % 32), height = uint32_t{1} << (t.u8(7) % 32);
    // The offset's top bit is masked off before use. One byte per pixel makes the length width *
    // height, computed in 64 bits.
    QZ_TRY(Bytes pixels, sub_slice(hud.banks[*texture_bank], t.u32(0) & 0x7FFFFFFF, uint64_t{width} * height,
                                   "hud texture pixels"));
    QZ_TRY(Bytes colours,
           sub_slice(hud.banks[*palette_bank], hud.palettes.at(palette).u32(0) & 0x7FFFFFFF, kPaletteSize, "hud palette"));
    return RawTexture{pixels, colours, width, height};
}

FResult<RgbaPicture> hud_frame_rgba(const HudBanks& hud, int32_t frame) {
    QZ_TRY(RawTexture t, hud_frame_texture(hud, frame));
    return indexed_texture_rgba(t.pixels, t.width, t.height, t.palette);
}

FResult<std::map<uint32_t, GuiSprite>> read_gui_block(Bytes block) {
    // The magic is the bytes "BE_H" read as a little-endian word.
    const auto magic = read_u32_at(block, 0);
    if (!magic.ok() || *magic != 0x485F4542u) return FormatError::msg("GUI block: no BE_H magic");
    QZ_TRY(uint32_t count, read_u32_at(block, 24));
    std::map<uint32_t, GuiSprite> out;
    uint64_t items = 0;
    for (uint64_t h = 0; h < count; ++h) {
        // Entries are 8 bytes from byte 28, so entry 2 has its key at 44 and its offset at 48.
        QZ_TRY(uint32_t key, read_u32_at(block, 28 + 8 * h));
        QZ_TRY(uint32_t offset, read_u32_at(block, 32 + 8 * h));
        // The min keeps the length from wrapping around when the offset lies past the block's end.
        QZ_TRY(Bytes sprite, sub_slice(block, offset, block.size() - std::min<uint64_t>(offset, block.size()),
                                       "GUI sprite"));
        QZ_TRY(GuiSprite s, read_gui_sprite(sprite, items));
        out[key] = std::move(s);
    }
    return out;
}

}  // namespace qz::formats
