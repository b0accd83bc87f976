// The blast of the glove's bomb (class 121, update kind 16): once the bomb
// has gone off near where it was thrown (state 2), it stays hidden and hits
// everything around it for 16 ticks in a growing ring, from radius 0.5 to
// 2.5 (5.5 with the bomb upgrade), then goes. Its unit byte counts the
// blast ticks from 0. No random draws. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/bomb.hpp"

namespace qz::game {

struct HeroRecord;
struct ServicesContext;

// Blast ticks: the bomb hits on unit byte values 0 to kBombBlastLastTick.
inline constexpr uint8_t kBombBlastLastTick = 15;

// The radius of the blast on the tick its unit byte reads `tick`.
float bomb_blast_radius(uint8_t tick, bool upgraded);

// True when the hero's bomb glove carries its upgrade (the wider blast).
bool bomb_blast_upgraded(const HeroRecord& hero);

// One blast tick of the bomb at `row`.
void bomb_blast_step(ServicesContext& ctx, uint64_t row);

// The blast every thrown bomb uses.
class GrowingBombBlast final : public BombBlast {
public:
    void bomb_blast_step(ServicesContext& ctx, uint64_t row) override;
};

}  // namespace qz::game
