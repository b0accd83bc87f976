// Readings the level help units take that no other part of the game keeps
// yet: a byte of the hero's, which the rozozuz bolt-crank rule wants 0 and
// the vazera swing rule 1 once he has left the crank or the swing; a byte of
// the game's whose being set switches the vazera hint slot 118 off; and the
// hero's two gate words and the first two words of his held record, which
// the ravazi and dedaza help units test. Neither the hero record nor the
// game state has a field of that meaning, and nothing in the game says what
// sets them, so the units read them through this interface and the program
// reads them all as 0: the crank rule never waits on the hero's byte, the
// swing counter never counts, slot 118 stays on, the ravazi help-3006
// counter never counts, the dedaza nearby counter never runs, and the ravazi
// held-item hint 1005 is never asked for. The zurorad help unit also reads
// a float of the hero's that switches its hint 8005 off once it is above
// -0.1; the program reads it as -1, so that hint stays on.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

class HelpUnitReadings {
public:
    virtual ~HelpUnitReadings() = default;
    virtual uint8_t hero_leave_mark(const ServicesContext& ctx) const = 0;
    virtual uint8_t slot118_off(const ServicesContext& ctx) const = 0;
    virtual int32_t hero_gate_a(const ServicesContext& ctx) const = 0;
    virtual int32_t hero_gate_b(const ServicesContext& ctx) const = 0;
    // Word k (0 or 1) of the hero's held record.
    virtual int32_t held_word(const ServicesContext& ctx, uint32_t k) const = 0;
    // The hero's hint-off float.
    virtual float hero_hint_off(const ServicesContext& ctx) const = 0;
};

// All read 0 but the hint-off float, which reads -1.
class ZeroHelpUnitReadings final : public HelpUnitReadings {
public:
    uint8_t hero_leave_mark(const ServicesContext&) const override { return 0; }
    uint8_t slot118_off(const ServicesContext&) const override { return 0; }
    int32_t hero_gate_a(const ServicesContext&) const override { return 0; }
    int32_t hero_gate_b(const ServicesContext&) const override { return 0; }
    int32_t held_word(const ServicesContext&, uint32_t) const override { return 0; }
    float hero_hint_off(const ServicesContext&) const override { return -1.0f; }
};

// The readings in use: ZeroHelpUnitReadings unless others were set.
const HelpUnitReadings& help_unit_readings();
// Sets the readings in use (none: ZeroHelpUnitReadings again).
void set_help_unit_readings(const HelpUnitReadings* readings);

}  // namespace qz::game
