/*
 * Holds a borrowed pointer to the readings in use, whose object must outlive that use; null
 * selects the static zero readings.
 */
#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"

namespace qz::game {

namespace {

const HelpUnitReadings* g_readings = nullptr;

}  // namespace

const HelpUnitReadings& help_unit_readings() {
    static const ZeroHelpUnitReadings zero;
    return g_readings != nullptr ? *g_readings : zero;
}

void set_help_unit_readings(const HelpUnitReadings* readings) { g_readings = readings; }

}  // namespace qz::game
