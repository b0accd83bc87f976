// The Dadudedurerevu (item 22), the water pump: while it holds water it
// drips from its nozzle every 5 to 15 ticks. Host single precision with
// sanitised reads and flushed stores; the generator is the console's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

inline constexpr uint32_t kDadudedurerevuItem = 22;

// A drip for the hero's effect requests: kind 8, sub-kind 2, its lifetime
// in ticks, the generator word it was made with, the nozzle point and its
// velocity.
struct PumpDrip {
    uint8_t kind = 8;
    uint8_t sub_kind = 2;
    int32_t lifetime = 0;
    uint32_t seed_word = 0;
    std::array<Ps2Float, 3> point{};
    std::array<Ps2Float, 3> velocity{};
    friend bool operator==(const PumpDrip&, const PumpDrip&) = default;
};

// The drip countdown of a full pump: it counts down, and once it was 0 or 1
// a drip leaves the nozzle against the nozzle axis (the held model's second
// row) at 1/60 to 1/20 a tick, carried by 0.8 of the ground's motion across
// and all of it upward, plus a drawn rise; it lives 90 to 120 ticks and the
// next comes in 5 to 15.
std::optional<PumpDrip> dadudedurerevu_drip(int32_t& drip_wait, const std::array<Ps2Float, 3>& nozzle,
                                            const std::array<Ps2Float, 3>& axis,
                                            const std::array<Ps2Float, 3>& carried, uint32_t& seed);

}  // namespace qz::game
