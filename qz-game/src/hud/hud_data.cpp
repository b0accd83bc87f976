/*
 * Flattens the loaded HUD banks into plain tables and answers lookups on them. A sequence id
 * resolves to an entry, the entry to a frame number, and that number to a pixel size. A miss
 * yields frame 0 or an empty size instead of an error.
 */
#include "qz-game/src/hud/hud_data.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

HudData hud_data_new(const formats::HudBanks& header, const formats::GlyphTables& fonts,
                     std::vector<formats::TextMessage> messages) {
    HudData data;
    data.sequences.reserve(header.icons.size());
    for (const auto& r : header.icons)
        data.sequences.push_back({r.i16(0), r.u16(2), r.u16(4), r.u16(6)});
    data.frame_sizes.reserve(header.frames.size());
    for (const auto& f : header.frames) {
        const int16_t t = f.i16(2);
        HudFrameSize size;
        if (t >= 0 && static_cast<size_t>(t) < header.textures.size()) {
            const auto& tex = at(header.textures, static_cast<size_t>(t));
            // An exponent of 31 gives the sign bit, as the console's shift does.
            size.width = wrapping_cast<int32_t>(uint32_t{1} << (tex.u8(6) & 31));
            size.height = wrapping_cast<int32_t>(uint32_t{1} << (tex.u8(7) & 31));
        }
        // Pushed even when the texture index is out of range: a frame's position here is its
        // number, so skipping one would shift the sizes of later frames.
        data.frame_sizes.push_back(size);
    }
    data.messages = std::move(messages);
    data.fonts = fonts.tables;
    return data;
}

// One pass tests for both matches, so an entry placed behind the end entry is not found.
const HudSequence* hud_sequence(const HudData& data, int16_t id) {
    for (const auto& s : data.sequences)
        if (s.id == id || s.id == -1) return &s;
    return data.sequences.empty() ? nullptr : &data.sequences.back();
}

int64_t hud_frame(const HudData& data, int16_t id, int32_t k) {
    const HudSequence* s = hud_sequence(data, id);
    // With first 12 and count 3, k = 2 gives frame 14 and k = 3 gives 0.
    if (s == nullptr || s->id == -1 || int32_t{s->count} <= k) return 0;
    return int64_t{s->first} + k;
}

HudFrameSize hud_frame_size(const HudData& data, int64_t frame) {
    if (frame < 0 || static_cast<uint64_t>(frame) >= data.frame_sizes.size()) return {};
    return at(data.frame_sizes, static_cast<size_t>(frame));
}

std::span<const uint8_t> hud_message(const HudData& data, uint32_t id) {
    return formats::message_text(data.messages, id);
}

}  // namespace qz::game
