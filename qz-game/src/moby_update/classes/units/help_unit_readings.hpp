// Two readings the level help units take that no other part of the game
// keeps yet: the hero's mark of how he left his last state (0 as he lets go
// of a bolt crank, 1 as he leaves a swing) and the game's switch that turns
// the vazera hint slot 118 off. The units read them through this interface;
// the program uses the stand-in until the hero core and the game state hold
// them.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

class HelpUnitReadings {
public:
    virtual ~HelpUnitReadings() = default;
    virtual uint8_t hero_leave_mark(const ServicesContext& ctx) const = 0;
    virtual uint8_t slot118_off(const ServicesContext& ctx) const = 0;
};

// StandIn: both read 0.
class HelpUnitReadingsStandIn final : public HelpUnitReadings {
public:
    uint8_t hero_leave_mark(const ServicesContext&) const override { return 0; }
    uint8_t slot118_off(const ServicesContext&) const override { return 0; }
};

// The readings in use: the stand-in unless others were set.
const HelpUnitReadings& help_unit_readings();
// Sets the readings in use (none: the stand-in again).
void set_help_unit_readings(const HelpUnitReadings* readings);

}  // namespace qz::game
