// The level's HUD art and texts as the game-side HUD reads them: the icon
// sequences, the size of every frame, the messages and the three fonts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-formats/src/ui/hud_banks.hpp"
#include "qz-formats/src/ui/text_block.hpp"

namespace qz::game {

struct HudSequence {
    int16_t id = 0;  // 0xFFFF (-1) ends the table
    uint16_t count = 0;
    uint16_t first = 0;
    uint16_t spare = 0;
};

struct HudFrameSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Fonts by their number: 0 the ordinary HUD text, 1 captions, 2 framed texts.
inline constexpr size_t kHudFontA = 0;
inline constexpr size_t kHudFontCaption = 1;
inline constexpr size_t kHudFontB = 2;

struct HudData {
    std::vector<HudSequence> sequences;
    std::vector<HudFrameSize> frame_sizes;
    std::vector<formats::TextMessage> messages;
    std::array<formats::GlyphTable, 3> fonts{};
};

// The sequence table copied, one size per frame (from its texture's two
// exponents; (0, 0) for a texture index outside the table), the messages
// taken over and the fonts copied.
HudData hud_data_new(const formats::HudBanks& header, const formats::GlyphTables& fonts,
                     std::vector<formats::TextMessage> messages);

// The entry with this id, else the end entry (id -1), else the last one; none
// in an empty table.
const HudSequence* hud_sequence(const HudData& data, int16_t id);
// Frame k of the sequence: first + k when the entry has more than k frames,
// else frame 0.
int64_t hud_frame(const HudData& data, int16_t id, int32_t k);
// The size of a frame; (0, 0) for a frame the table does not hold.
HudFrameSize hud_frame_size(const HudData& data, int64_t frame);

std::span<const uint8_t> hud_message(const HudData& data, uint32_t id);

}  // namespace qz::game
