// The help units' readings set by the test: the hero's leave mark and the
// byte that switches hint slot 118 off.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"

namespace qz::game::test {

struct ScriptedHelpUnitReadings final : HelpUnitReadings {
    uint8_t mark = 0, off = 0;
    uint8_t hero_leave_mark(const ServicesContext&) const override { return mark; }
    uint8_t slot118_off(const ServicesContext&) const override { return off; }
};

}  // namespace qz::game::test
