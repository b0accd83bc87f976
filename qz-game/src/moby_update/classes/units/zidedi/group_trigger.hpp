// The group-cleared trigger of level 13 ("U426 1271", class 1271): an
// invisible object that waits until each of its listed moby groups has no
// fighting member left, the hero is not riding the controlled moby (state
// 50 with the controlled-moby block set) and the hero stands in its
// optional cuboid; then, on every tick this holds, it writes its configured
// state byte and group-control byte into itself.
//
// Block (level data, i32 words; nothing while shorter than 44 bytes): 0..28
// up to eight group indices (the first -1 ends the list), 32 the state to
// set (its low byte; -1 none), 36 the group-control byte to set (its low
// byte; -1 none), 40 the cuboid the hero must stand in (-1 none).
#pragma once

#include <cstdint>
#include <span>

namespace qz::game {

struct ServicesContext;

namespace zidedi_group_trigger_pvar {
inline constexpr uint64_t kGroups = 0;
inline constexpr uint64_t kGroupSlots = 8;
inline constexpr uint64_t kState = 32;
inline constexpr uint64_t kControl = 36;
inline constexpr uint64_t kVolume = 40;
inline constexpr uint64_t kBlock = 44;
}  // namespace zidedi_group_trigger_pvar

inline constexpr uint16_t kZidediGroupTriggerClass = 1271;
// The hero's state while riding the controlled moby.
inline constexpr uint32_t kZidediGroupTriggerRiding = 50;

// `start` plus the members of a group's list that still fight: each entry's
// low 15 bits are a row (rows past the moby array are skipped); a member
// counts while its state is below 128 and its capture record (the creature
// rig target) reports no value above 3, and, with `filter` other than -1,
// only when its state differs from the filter.
int32_t group_count_live(const ServicesContext& ctx, std::span<const uint16_t> members, int32_t start,
                         int32_t filter);

// "U426 1271".
void zidedi_group_trigger_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
