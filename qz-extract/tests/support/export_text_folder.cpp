/*
 * Builds message text blocks and a gameplay file whose eight language slots point at them. The
 * slots are eight consecutive section names, starting at index 4.
 */
#include "qz-extract/tests/support/export_text_folder.hpp"

#include <string>

#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::extract::testing {

std::vector<uint8_t> text_fixture_gameplay(
    const std::array<std::optional<std::vector<uint8_t>>, 8>& slot_blocks) {
    formats::testing::GameplayWriter w;
    const std::vector<uint8_t> empty = formats::testing::text_block_bytes({});
    // An empty text block is stored in place of real level settings to obtain its offset, which
    // the slots without a block of their own then share.
    const uint32_t empty_at = w.set_section("level_settings", empty);
    for (size_t slot = 0; slot < slot_blocks.size(); ++slot) {
        const std::string_view name = formats::kGameplaySectionNames.at(4 + slot);
        if (slot_blocks[slot]) {
            w.set_section(name, *slot_blocks[slot]);
        } else {
            w.set_word(name, empty_at);
        }
    }
    return w.bytes();
}

std::vector<uint8_t> text_fixture_block() {
    const std::vector<formats::testing::TextEntry> entries{
        {7, 0xFFFFFFFFu, std::string("Hi\n\\")},
        {0x10, 3, "Go!"},
    };
    return formats::testing::text_block_bytes(entries);
}

}  // namespace qz::extract::testing
