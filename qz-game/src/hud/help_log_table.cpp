/*
 * Reads the help log table from a level's overlay, moving the known address to this overlay when
 * the code match allows it and using it unchanged otherwise.
 */
#include "qz-game/src/hud/help_log_table.hpp"

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::game {

std::vector<uint16_t> read_help_log_table(std::span<const uint8_t> overlay,
                                          std::optional<std::span<const uint8_t>> reference) {
    auto level = formats::read_level_overlay(formats::Bytes(overlay.data(), overlay.size()));
    if (!level) return {};
    uint32_t address = kHelpLogTableAddress;
    if (reference) {
        auto ref = formats::load_level_overlay(formats::Bytes(reference->data(), reference->size()));
        const formats::LoadedOverlay loaded = formats::load_overlay(*level);
        if (ref) {
            formats::CodeMatch match = formats::code_match_new(*ref, loaded);
            if (const auto at = formats::code_match_translate(match, kHelpLogTableAddress)) address = *at;
        }
    }
    std::vector<uint16_t> words;
    for (uint64_t i = 0; i < kHelpLogTableEntries; ++i) {
        const uint64_t at = uint64_t{address} + 4 * i;
        // The address is summed in 64 bits, so an entry past the 32-bit range ends the loop
        // instead of wrapping to a low address.
        if (at > UINT32_MAX) break;
        const auto entry = formats::overlay_slice_at(level->sections, static_cast<uint32_t>(at), 4);
        if (!entry) break;
        // Both words go in together, so even a table cut short has an even length, with entry i at
        // words 2i and 2i + 1.
        words.push_back(formats::load_le16(entry->data()));
        words.push_back(formats::load_le16(entry->data() + 2));
    }
    return words;
}

}  // namespace qz::game
