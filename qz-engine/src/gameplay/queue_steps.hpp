// The game logic's queues that the tick serves after the progress writes:
// the hits it counts, the current level's counter kept with the level's saved
// progress, the engine requests (water ripples and checkpoint marks), the
// death events, and the HUD's held-item record refreshed at the tick's end.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::engine::gameplay {

// The hits counted per (class value, value).
using HitCounts = std::map<std::pair<uint16_t, uint32_t>, uint64_t>;
// Drains the game state's hit records into the counts.
void count_hits(game::GameState& game, HitCounts& counts);

// The current level's entry of the game state's per-level counters (index
// level mod 20) into the level's saved value, when the level has a record
// and the value differs; true when it was written.
bool copy_level_counter(const game::GameState& game, uint32_t level, game::StartState& state);

// The progress record's two death counters and, per level, its saved value
// and its two death counters, by role.
namespace progress_counter {
template <class S> auto& first(S& s) { return s.word_1004; }
template <class S> auto& second(S& s) { return s.word_1005; }
template <class L> auto& level_value(L& l) { return l.words_4000[0]; }
template <class L> auto& level_first(L& l) { return l.words_4000[1]; }
template <class L> auto& level_second(L& l) { return l.words_4000[2]; }
}  // namespace progress_counter

// Drains the engine requests of the tick (the hero record's command
// records): kind 0 ripples the level's water at the point with the fourth
// value (each value whose exponent bits are zero taken as a zero of its
// sign), kind 6 marks the checkpoint tick (the tick counter minus 1) and
// clears the value after it; the other kinds were served in the tick or are
// not the engine's.
void serve_engine_requests(game::HeroRecord& hero, game::GameState& game, uint64_t tick);

// A death event: tag 0 a death without killer class, 1 one with, 2 an event
// that is only counted.
struct DeathEvent {
    uint16_t tag = 0;
    uint16_t killer_class = 0;
    uint8_t mission_present = 0;
    uint8_t mission = 0;
    friend bool operator==(const DeathEvent&, const DeathEvent&) = default;
};
// Drains the tick's death events: those of the hero's checkpoint requests
// (posted first, while the hero's overrides run), then the hero's own.
std::vector<DeathEvent> take_death_events(game::HeroRecord& hero);

// The death events served: with a start state tag 2 raises the first death
// counters (the record's and the level's) and does nothing else; another tag
// raises the second ones instead and clears the
// recorded bit (31) of every entry of the start state's help log. Without a
// start state tag 2 is skipped. Every other tag clears the same bit in the
// help state's log, counts the death of its mission (below 16) and prints
// "gameplay: tick {}: Brannik died in state {} (killer class {}, mission {})".
struct DeathEventsDone {
    std::string lines;
    bool start_changed = false;
};
DeathEventsDone serve_death_events(std::span<const DeathEvent> events, game::StartState* start,
                                   game::GameState& game, std::array<uint32_t, 16>& mission_deaths, uint32_t level,
                                   uint64_t tick, uint32_t hero_state);

// The held-item record after the tick: true when it was rewritten.
bool refresh_held_weapon(HeldWeapon& held, const AmmoTable* table, const game::StartState* start,
                         const game::HeroRecord& hero);

}  // namespace qz::engine::gameplay
