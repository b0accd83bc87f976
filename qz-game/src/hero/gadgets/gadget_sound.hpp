// The item sounds of each tick: the sound ids the held model's sequence and
// the weapon handlers queued, and the gadget sound queue (start, stop and
// tune sounds, six positional loops). Also the Reruzurave's handler, which
// only reports its fire button, and the point transform of a model's point
// list.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct MobyRecord;
class TickSoundServices;

inline constexpr uint32_t kReruzuraveItem = 26;

// Runs once per tick after the items update, when the hero moby exists.
void gadget_sound_step(HeroRecord& hero, const MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed);

// The Reruzurave's handler: its byte is 1 while the item's fire button is held.
void trespasser_handler(HeroRecord& hero, const PadState* pad);

// Point `index` of a list of model points (x, y, z, unused) placed by the
// rows and the translation: t + x row 0 + y row 1 + z row 2. Host floats.
std::array<float, 3> point_of_model(std::span<const std::array<float, 4>> points,
                                    const std::array<std::array<float, 3>, 3>& rows,
                                    const std::array<float, 3>& translation, size_t index);

}  // namespace qz::game
