// Moby groups as class code asks about them: the members of a group, how
// many are alive, the first dead one, and setting every member's state at
// once; beside them the state of a level group and the count of listed
// mobys near the hero.
//
// Member filters: 0 alive (state below 128), 1 present (any slot inside the
// table), 2 dead (state 128 and above); every query skips member values at
// or past the slot count, so a member with bit 15 set is never found.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace qz::game {

struct ServicesContext;

namespace group_filter {
inline constexpr uint32_t kAlive = 0;
inline constexpr uint32_t kPresent = 1;
inline constexpr uint32_t kDead = 2;
}  // namespace group_filter

// The member slots in list order; empty when the group lies beyond the table
// or is absent. Only the low byte of n counts, and bit 7 of it set is no group.
std::vector<uint64_t> group_members(const ServicesContext& ctx, int32_t n);
// The members that pass the filter, in list order; n must be 0..127.
std::vector<uint64_t> group_members_filtered(const ServicesContext& ctx, int32_t n, uint32_t filter);
// Alive members; with s other than -1, alive members whose state is not s.
uint32_t group_count_alive(const ServicesContext& ctx, int32_t n, int32_t s);
// The first member passing the filter; the slot is not meaningful when
// nothing was found.
std::pair<bool, uint64_t> group_find_first(const ServicesContext& ctx, int32_t n, uint32_t filter);
// Every alive member's state becomes v (low byte of n, as group_members).
void group_set_state(ServicesContext& ctx, int32_t n, uint8_t v);
// Every member's scene state byte becomes v, whatever its state.
void group_set_scene_state(ServicesContext& ctx, int32_t n, uint8_t v);

// The state of level group g on level l: 255 while a kind-2 level-flow
// request for group g is queued and l is the current level, else the level
// group table's answer.
uint8_t group_state_lookup(const ServicesContext& ctx, uint32_t level, uint32_t g);

// start + the number of listed mobys whose class has a spawn template with
// the kind word 5 and that lie less than 8.0 from the hero (host floats).
// A listed slot past the table stops the program.
uint64_t count_near_hero(std::vector<uint64_t> slots, uint64_t start, const ServicesContext& ctx);

}  // namespace qz::game
