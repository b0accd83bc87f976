// The hoverboard's crash and landing checks, its race along the track's
// checkpoints (laps, the wrong-way respawn, the ranks, the finish) and the
// bonus of each board jump.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/race_info.hpp"

namespace qz::game {

// What a hit ahead of the board means: a wall (steeper than 70 degrees from
// the vertical), the heading into it, and whether the board meets it within
// 45 degrees of its travel.
struct BoardWallVerdict {
    bool wall = false;
    bool hit = false;
    Ps2Float heading{};
    friend bool operator==(const BoardWallVerdict&, const BoardWallVerdict&) = default;
};
BoardWallVerdict board_wall_verdict(const Ps2Vec& normal, const Ps2Vec& velocity);

// Whether the point (x, y) has passed checkpoint `index` (it lies less than
// 90 degrees off the track's direction there, seen from the checkpoint), and
// the checkpoint after it.
struct CheckpointStep {
    bool advance = false;
    uint32_t next = 0;
    friend bool operator==(const CheckpointStep&, const CheckpointStep&) = default;
};
CheckpointStep checkpoint_advance(std::span<const Ps2Vec> points, int32_t index, Ps2Float x, Ps2Float y);

// The race runs while the board's moby is there and the race record names a
// race owner and has a track.
bool board_race_runs(const HeroRecord& hero, const RaceInfo* race);
// One riding tick of the race (the caller has checked board_race_runs).
void board_race_step(HeroRecord& hero, const HeroFrameArgs& args, const RaceInfo& race);

// The jump bonus, once a tick after the hero step.
void board_jump_bonus(HeroRecord& hero);

}  // namespace qz::game
