#include "qz-game/src/hud/help_hints.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hud/help_machine.hpp"

namespace qz::game {

namespace {

constexpr size_t kHintItems = 37;

bool hint_owned(const HelpHintInput& in, size_t item) { return item < in.owned.size() && in.owned[item] != 0; }
int32_t hint_value(const HelpHintInput& in, size_t item) { return item < in.values.size() ? in.values[item] : -1; }

bool hint_never_shown(ProgressRecord entry) { return entry.first == 0; }

// The hero swims (under water or at the surface) or is in one of the
// swimming item's own states.
bool hint_swimming(const HelpHintInput& in) {
    if (in.hero_kind == hero_kind::kUnderwater || in.hero_kind == hero_kind::kSurfaceSwim) return true;
    switch (in.hero_state) {
    case 106:
    case 117:
    case 118:
    case 130:
        return true;
    default:
        return false;
    }
}

// Owned items, but for items 8 and 24, whose per-item value is still 0.
size_t hint_unused_items(const HelpHintInput& in) {
    size_t n = 0;
    for (size_t j = 0; j < kHintItems; ++j)
        if (j != 8 && j != 24 && hint_owned(in, j) && hint_value(in, j) == 0) ++n;
    return n;
}

}  // namespace

std::vector<std::pair<int32_t, uint32_t>> help_hint_requests(const HelpHintInput& in, const HelpState& help) {
    std::vector<std::pair<int32_t, uint32_t>> out;
    if (hint_never_shown(help_log_entry(help, 120)) && hint_owned(in, 4) && hint_swimming(in))
        out.emplace_back(20014, 120);
    const bool every_128 = in.tick >= 2 && (in.tick - 1) % 128 == 0;
    if (every_128 && hint_never_shown(help_log_entry(help, 80)) && hint_never_shown(second_log_entry(help, 21)) &&
        hint_unused_items(in) >= 9)
        out.emplace_back(20006, 80);
    return out;
}

}  // namespace qz::game
