// The help units' readings set by the test: the hero's leave mark, the byte
// that switches hint slot 118 off, the hero's gate words and held words.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"

namespace qz::game::test {

struct ScriptedHelpUnitReadings final : HelpUnitReadings {
    uint8_t mark = 0, off = 0;
    uint8_t hero_leave_mark(const ServicesContext&) const override { return mark; }
    uint8_t slot118_off(const ServicesContext&) const override { return off; }
    int32_t gate_a = 0, gate_b = 0;
    std::array<int32_t, 2> held{};
    int32_t hero_gate_a(const ServicesContext&) const override { return gate_a; }
    int32_t hero_gate_b(const ServicesContext&) const override { return gate_b; }
    int32_t held_word(const ServicesContext&, uint32_t k) const override { return k < 2 ? held[k] : 0; }
    float hint_off = -1.0f;
    float hero_hint_off(const ServicesContext&) const override { return hint_off; }
};

}  // namespace qz::game::test
