// The hints offered unasked: the swimming hint and the every-128-ticks hint
// for owned items left unused.
#include "qz-game/src/hud/help_hints.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hud/help_machine.hpp"

namespace qz::game {
namespace {

using Hints = std::vector<std::pair<int32_t, uint32_t>>;

// The defaults describe a hero on land at a tick where the unused-items hint is not due, so a case
// changes just what it tests.
struct HintCase {
    const char* name;
    uint32_t state = 0;
    uint32_t kind = hero_kind::kIdle;
    std::vector<int> owned;        // items owned with value 0
    std::vector<int> owned_used;   // items owned with a value set
    // The items hint is due when tick - 1 is a non-zero multiple of 128: 129 and 257 qualify, 1
    // and 128 do not. At 5 a swimming case cannot pick up the second hint by accident.
    uint64_t tick = 5;
    uint16_t count120 = 0, count80 = 0, second21 = 0;
    // The second number of each pair is also the log entry whose count holds that hint back.
    Hints want;
};

TEST(HelpHints, TheSwimmingHintAndTheUnusedItemsHint) {
    // Nine is the smallest number of unused items that brings the hint. Items 4 and 8 are left
    // out: 4 belongs to the swimming hint, and 8 does not count.
    const std::vector<int> nine = {0, 1, 2, 3, 5, 6, 7, 9, 10};
    std::vector<int> nine_and_4 = nine;
    nine_and_4.push_back(4);
    // Near misses stand beside the hits: state 105 against 106, eight items against nine. In the
    // case with items 8 and 24, nine are owned but seven count.
    const HintCase cases[] = {
        {"under water with item 4", 0, hero_kind::kUnderwater, {4}, {}, 5, 0, 0, 0, {{20014, 120}}},
        {"at the surface", 0, hero_kind::kSurfaceSwim, {}, {4}, 5, 0, 0, 0, {{20014, 120}}},
        {"state 106", 106, hero_kind::kIdle, {4}, {}, 5, 0, 0, 0, {{20014, 120}}},
        {"state 117", 117, hero_kind::kIdle, {4}, {}, 5, 0, 0, 0, {{20014, 120}}},
        {"state 118", 118, hero_kind::kIdle, {4}, {}, 5, 0, 0, 0, {{20014, 120}}},
        {"state 130", 130, hero_kind::kIdle, {4}, {}, 5, 0, 0, 0, {{20014, 120}}},
        {"state 105 on land", 105, hero_kind::kWalk, {4}, {}, 5, 0, 0, 0, {}},
        {"the hoverboard kind is no swim", 0, hero_kind::kHoverboard, {4}, {}, 5, 0, 0, 0, {}},
        {"without item 4", 0, hero_kind::kUnderwater, {3}, {}, 5, 0, 0, 0, {}},
        {"entry 120 shown once", 0, hero_kind::kUnderwater, {4}, {}, 5, 1, 0, 0, {}},
        {"entry 120 disabled", 0, hero_kind::kUnderwater, {4}, {}, 5, 0xFFFF, 0, 0, {}},
        {"nine unused at tick 129", 0, hero_kind::kIdle, nine, {}, 129, 0, 0, 0, {{20006, 80}}},
        {"nine unused at tick 257", 0, hero_kind::kIdle, nine, {}, 257, 0, 0, 0, {{20006, 80}}},
        {"tick 128 is off the beat", 0, hero_kind::kIdle, nine, {}, 128, 0, 0, 0, {}},
        {"tick 1: the count before it is 0", 0, hero_kind::kIdle, nine, {}, 1, 0, 0, 0, {}},
        {"tick 0", 0, hero_kind::kIdle, nine, {}, 0, 0, 0, 0, {}},
        {"eight unused", 0, hero_kind::kIdle, {0, 1, 2, 3, 5, 6, 7, 9}, {10}, 129, 0, 0, 0, {}},
        {"items 8 and 24 do not count", 0, hero_kind::kIdle, {0, 1, 2, 3, 5, 6, 7, 8, 24}, {}, 129, 0, 0, 0, {}},
        {"item 36 counts", 0, hero_kind::kIdle, {0, 1, 2, 3, 5, 6, 7, 9, 36}, {}, 129, 0, 0, 0, {{20006, 80}}},
        {"entry 80 shown", 0, hero_kind::kIdle, nine, {}, 129, 0, 1, 0, {}},
        {"second log entry 21 shown", 0, hero_kind::kIdle, nine, {}, 129, 0, 0, 1, {}},
        {"both, the swimming hint first", 0, hero_kind::kUnderwater, nine_and_4, {}, 129, 0, 0, 0,
         {{20014, 120}, {20006, 80}}},
    };
    for (const HintCase& c : cases) {
        // With 37 slots, item 36 is the last valid index. Items a case does not name stay unowned
        // with value -1.
        std::array<uint8_t, 37> owned{};
        std::array<int32_t, 37> values;
        values.fill(-1);  // all-ones until the HUD's table sets them
        for (const int j : c.owned) {
            owned[j] = 1;
            values[j] = 0;
        }
        for (const int j : c.owned_used) {
            owned[j] = 1;
            // A non-zero value marks the item as used: with item 10 set this way, "eight unused"
            // stays one short.
            values[j] = 0x3f800000;
        }
        HelpState help = help_state_new();
        // The cast turns 0xFFFF into -1, the count of a disabled entry, so a negative count must
        // hold the hint back just as 1 does.
        set_help_log_entry(help, 120, {0, static_cast<int16_t>(c.count120), 0});
        set_help_log_entry(help, 80, {0, static_cast<int16_t>(c.count80), 0});
        // The items hint depends on two logs: entry 80 of the first and entry 21 of the second,
        // and either one suppresses it.
        set_second_log_entry(help, 21, {0, static_cast<int16_t>(c.second21), 0});
        const HelpHintInput in{c.state, c.kind, owned, values, c.tick};
        // Vectors compare in order, so the case with both hints also fixes which comes first.
        EXPECT_EQ(help_hint_requests(in, help), c.want) << c.name;
    }
}

TEST(HelpHints, ShortListsOwnNothingPastTheirEnd) {
    HelpState help = help_state_new();
    // Four entries end at index 3, so item 4 lies past the end and must read as not owned, even
    // under water.
    const std::array<uint8_t, 4> owned = {0, 0, 0, 0};
    const std::array<int32_t, 0> values{};
    EXPECT_TRUE(help_hint_requests({0, hero_kind::kUnderwater, owned, values, 129}, help).empty());
    const std::array<uint8_t, 5> with_4 = {0, 0, 0, 0, 1};
    // Item 4 is now the last entry and the value list is empty, so the swimming hint must not need
    // a value. Tick 129 makes the items count due as well, over lists far shorter than 37.
    EXPECT_EQ(help_hint_requests({0, hero_kind::kUnderwater, with_4, values, 129}, help), (Hints{{20014, 120}}));
}

}  // namespace
}  // namespace qz::game
