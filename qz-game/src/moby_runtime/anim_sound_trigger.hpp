// The sound trigger an animation crossed in one tick: each sequence of a
// class may carry timed sound words, and a moby's animation fires the first
// one whose time lies after its previous position and at or before its
// current one.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"

namespace qz::game {

// The fired trigger word (time in the signed upper half, sixteenths of a
// frame; the sound index in the lower half), or none. Nothing fires while
// the previous position is blending (its two sequence bytes differ), for a
// sequence past the class's list or empty, or without triggers. A position
// is int(phase x 16) + frame x 16, the conversion saturating (NaN gives 0).
std::optional<uint32_t> anim_sound_trigger(const formats::MobyBindPose& cls, const HeroAnimQuery& previous,
                                           const HeroAnimQuery& current);

}  // namespace qz::game
