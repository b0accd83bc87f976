// Random bytes as a level overlay and a reference overlay for the help log
// table, and as a voice-line file for its duration: nothing may crash, hang
// or trip a sanitizer; the table never has more than 150 entries, and a
// duration agrees with plainly written arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "qz-game/src/hud/help_log_table.hpp"
#include "qz-game/src/hud/help_machine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> all(data, size);
    const std::optional<uint64_t> ticks = qz::game::vag_duration_ticks(all);
    if (size >= 48 && data[0] == 'V' && data[1] == 'A' && data[2] == 'G' && data[3] == 'p') {
        const auto be = [&](size_t at) {
            return uint64_t{data[at]} << 24 | uint64_t{data[at + 1]} << 16 | uint64_t{data[at + 2]} << 8 | data[at + 3];
        };
        const uint64_t rate = be(16), samples = be(12) / 16 * 28;
        if (rate == 0 ? ticks.has_value() : ticks != (samples * 60 + rate - 1) / rate) std::abort();
    } else if (ticks) {
        std::abort();
    }
    if (size == 0) return 0;
    // The first byte splits the rest: the level's overlay, then the reference.
    const size_t cut = 1 + (size - 1) * data[0] / 255;
    const std::span<const uint8_t> level = all.subspan(1, cut - 1), reference = all.subspan(cut);
    const auto with = qz::game::read_help_log_table(level, reference);
    const auto without = qz::game::read_help_log_table(level, std::nullopt);
    if (with.size() > 300 || with.size() % 2 != 0 || without.size() > 300) std::abort();
    return 0;
}
