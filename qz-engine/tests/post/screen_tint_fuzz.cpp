// QZ_SCREEN_TINT over any text: never a fault; a value that reads gives
// the same entry when written back in its plain form, and its record
// counts one tint with that colour's bytes and blend.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "qz-engine/src/post/screen_tint.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<qz::game::ScreenTintEntry> entry = qz::engine::parse_screen_tint(text);
    if (!entry) return 0;
    const std::string plain = fmt::format("{:X}:{:x}", entry->colour, entry->blend);
    if (qz::engine::parse_screen_tint(plain) != entry) std::abort();
    const qz::engine::ScreenTint record = qz::engine::screen_tint_record(std::span(&*entry, 1));
    if (record.words[20] != 1 || record.words[16] != entry->blend) std::abort();
    for (size_t k = 0; k < 4; ++k)
        if (record.words[k] != ((entry->colour >> (8 * k)) & 0xFFu)) std::abort();
    return 0;
}
