// The hero's entry in the moby animation cache: after every tick (and once
// at level start) it takes the hero's own animation state, which the game
// logic advances through the animation services, so the renderer poses his
// placed instance's entry as the hero stands.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"

namespace qz::engine::gameplay {

// Without the cache or without a hero entry, nothing. Otherwise the entry
// (which must lie inside the cache's entries) takes the animation core of
// the hero's state, the hero mark 1, the state's byte after its core and a
// copy of its blend snapshot (none when the state has none).
void hero_anim_entry_refresh(const Play& play, MobyAnim* anim);

// The hero's entry: his placed instance's, when the cache has one for it.
std::optional<uint64_t> hero_anim_entry_of(uint64_t hero_instance, const MobyAnim* anim);

// The hero's animation state for a level or a new life: the fresh state of
// his class record with the kept joint lists, the two holding classes and
// the kept animation byte.
game::HeroAnimState hero_anim_state_for_level(const formats::MobyBindPose* class_record,
                                              const std::array<std::vector<uint8_t>, 3>& kept_sequences,
                                              const game::HoldingClasses& holding, uint8_t kept_anim_byte);

}  // namespace qz::engine::gameplay
