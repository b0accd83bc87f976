// What the hoverboard itself does each tick of the five board states: on the
// ride and the ramp jump it keeps the rider in the level, notes the
// take-off, keeps the boost's after-image and the loop sounds, runs the
// boost with its stance spring, tilts the board to the ground, sets the
// speed and the heading, steers, leans the body, spins the rider about the
// grab's pivot, drives the race, applies the board's gravity and tells the
// mobys it bumps into; in the crash, into the water and into a wall it
// brakes and straightens him. Boost ticks and the crash and water states
// ask the engine (kind 0) while the board's moby is there. Console arithmetic
// except where a step says native; board floats are sanitised when read
// and flushed when stored.
#pragma once

#include <array>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

inline constexpr uint32_t kBoardBoostButton = 0x80;  // square
inline constexpr int16_t kBoardBoostHold = 20;
inline constexpr int32_t kBoardMeterMax = 1020;

// The pivot of the grab spin in the rider's frame, by grab.
inline constexpr std::array<std::array<float, 3>, 4> kBoardGrabPivots = {{
    {0.0f, -0.1204f, 0.6053f},
    {0.0f, -0.019f, 0.5795f},
    {-0.2837f, -0.0207f, 0.6339f},
    {0.0f, -0.1446f, 0.6054f},
}};

// The pair {y, x} moved toward the stick (x toward the negated stick x) by
// at most `step` a lane, each kept in [-1, 1]; stored and returned as {x, y}.
std::array<Ps2Float, 2> stick_slew(std::array<Ps2Float, 2>& pair, const HeroRecord& hero, Ps2Float step);

// One tick of the boost: on while square is held or the hold after a press
// runs, with energy (the free ticks first, then the meter), or while free
// ticks remain; its stance spring and its speed.
void board_boost_step(HeroRecord& hero, uint32_t held);

// The body's lean into the turn (by the turn speed while the stick is
// pushed at least 0.2): the three lean controllers' pairs and targets.
void board_lean_step(HeroRecord& hero);

// The rider's pitch and then roll turned back toward 0 by at most
// 0.10181332 each.
void board_straighten(HeroRecord& hero);

// The hero turned by the Euler delta about a pivot of his frame: the pivot
// keeps its world position.
void hero_rotate_about(HeroRecord& hero, const std::array<Ps2Float, 3>& delta, const std::array<Ps2Float, 3>& pivot);

// The drift (the push that carries on) shrunk in its horizontal length by
// `amount` and added to the velocity; under 0.001 it stops.
void hero_drift_decay(HeroRecord& hero, Ps2Float amount);

// The riding animation again unless it already runs: 127 with charges
// left, else 85 (blend 7, flags 14).
void board_anim_start(HeroRecord& hero, const HeroFrameArgs& args, uint8_t current);

// The board's step of states 107 to 111; always true.
bool board_state_step(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
