// The first game's HUD pictures: a header file with icon, frame, palette and
// texture tables, and up to five bank files holding the 8-bit indexed
// textures and their palettes. And the second game's GUI sprite block
// ("BE_H"): sprites with vertices, quads and frames of joints.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/raw_record.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::formats {

inline constexpr uint64_t kHudHeaderSize = 180;
inline constexpr size_t kHudBankCount = 5;

using HudHeader = std::array<uint8_t, kHudHeaderSize>;

struct HudBanks {
    std::vector<Record8> icons;     // i16 id (-1 ends), u16 frame count, u16 first frame
    std::vector<Record4> frames;    // u16 palette index, u16 texture index
    std::vector<Record8> palettes;  // u32 offset in its bank
    std::vector<Record8> textures;  // u32 offset in its bank, width and height exponents at 6, 7
    std::array<std::vector<uint8_t>, kHudBankCount> banks;
    HudHeader header{};

    uint32_t header_u32(size_t at) const;
    uint16_t icon_count() const;
    uint16_t frame_count() const;
    // P0..P3 and the palette count P4; T0..T3 and the texture count T4.
    uint32_t palette_end(size_t bank) const { return header_u32(20 + 4 * bank); }
    uint32_t texture_end(size_t bank) const { return header_u32(52 + 4 * bank); }
    uint32_t bank_size(size_t bank) const { return header_u32(84 + 4 * bank); }
};

// The first 180 bytes; bank i is to be loaded when its size (at 84 + 4 i) is not 0.
FResult<HudHeader> read_hud_header(Bytes header);
// Banks whose header size is 0 may be empty buffers.
FResult<HudBanks> read_hud_banks(Bytes header, const std::array<Bytes, kHudBankCount>& banks);
// The frame index of an icon's frame n; 0 for none.
int32_t hud_icon_frame(const HudBanks& hud, int16_t icon_id, int32_t n);
// Views into the frame's bank: its pixels, palette and size.
FResult<RawTexture> hud_frame_texture(const HudBanks& hud, int32_t frame);
FResult<RgbaPicture> hud_frame_rgba(const HudBanks& hud, int32_t frame);

// ---- the second game's GUI sprite block

struct GuiVertex {
    uint64_t g = 0;
    float u = 0, v = 0, x = 0, y = 0, z = 0;
    uint32_t c = 0;
    bool operator==(const GuiVertex&) const = default;
};

struct GuiQuad {
    uint8_t flag = 0;  // 1: indices carried over from the quad before
    std::array<uint8_t, 4> indices{};
    bool operator==(const GuiQuad&) const = default;
};

struct GuiJoint {
    uint64_t has_parent = 0;
    int64_t parent = -1;
    std::array<float, 4> rotation{};  // each / 32768
    std::array<float, 2> scaled{};    // each / 4096
    float scaled2 = 0;                // / 4096
    std::array<float, 2> plain{};     // unscaled
    float last = 0;
    bool operator==(const GuiJoint&) const = default;
};

struct GuiSprite {
    std::vector<GuiVertex> vertices;
    std::vector<GuiQuad> quads;
    std::vector<std::vector<GuiJoint>> frames;
    uint16_t value6 = 0;
    float scale = 0;  // the stored float times 0.0032116016
};

// Sprites by key; a key given twice keeps the later sprite.
FResult<std::map<uint32_t, GuiSprite>> read_gui_block(Bytes block);

}  // namespace qz::formats
