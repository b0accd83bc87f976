// Random bytes as a button code table and a run of pad frames: nothing may
// crash or hang, the entry never holds more than 20 symbols, and a code is
// recognised only on the frame that completes the entry, with an effect of
// one of the five categories.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qz-game/src/cheats/cheat_codes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t cut = std::min<size_t>(size, 256 + data[0] % 4);
    const std::span<const uint8_t> table(data + 1, cut - 1);
    qz::game::ButtonCodeEntry entry;
    for (size_t at = cut; at + 3 < size; at += 4) {
        const uint16_t held = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        const uint16_t pressed = static_cast<uint16_t>(data[at + 2] | data[at + 3] << 8);
        const uint32_t before = entry.count;
        const auto code = qz::game::button_code_step(entry, held, pressed, table);
        if (entry.count > 20) std::abort();
        if (code && (before != 19 || entry.count != 20 || code->category > 4 || table.size() < 256)) std::abort();
    }
    return 0;
}
