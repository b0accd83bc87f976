// The level-18 fan barrier ("U519 1890", class 1890): a disc of thirty
// coloured blades that spins and pulses, with four translucent hub squares
// turning at their own speeds, drawn by its effect hook ("U519 1890 fan").
// While on it stands solid and hums; once every member of its moby group
// carries the template flag byte it switches off (out of the grid, not
// drawn, a sound at the member nearest the hero), and on again when the
// group is no longer complete.
//
// Block (grown to 44 bytes every tick): 8 blade angle; 12 colour phase 0..1;
// 16, 20, 24, 28 the hub squares' angles; 32 switching group (i32, -1 none,
// level data); 36 hum voice (i32, -1 none); 40 size factor (the moby's scale
// over its class template's). States: 0 set-up, 1 on, 2 off. Plain single
// precision with the host maths; the blades' and the hub's rows through the
// console's Euler matrix.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVuduzaFanClass = 1890;
// Group members of this class are never where the switch-off sound plays.
inline constexpr uint16_t kVuduzaFanQuietClass = 1443;

namespace vuduza_fan_pvar {
inline constexpr uint64_t kBlade = 8, kColour = 12, kHub = 16, kGroup = 32, kVoice = 36, kSize = 40;
inline constexpr uint64_t kBlock = 44;
}  // namespace vuduza_fan_pvar

namespace vuduza_fan_state {
inline constexpr uint8_t kSetup = 0, kOn = 1, kOff = 2;
}  // namespace vuduza_fan_state

// "U519 1890".
void vuduza_fan_update(ServicesContext& ctx, uint64_t slot);

// "U519 1890 fan": the blades (texture 16) and the hub (texture 20), or
// nothing for a slot past the table or a block of 43 bytes or fewer.
FxBatches vuduza_fan_fx_hook(const MobyArray& table, uint64_t slot);

}  // namespace qz::game
