// The layers laid over the hero's base animation while he holds an item:
// the two upper-body hold layers, the two item-use layers (the item pose's,
// on joint lists 12 and 13) and the hand-pose layer (joint list 24). Each is
// a small sequence player that fades in and out and walks the frames of its
// sequence with the frame counts and durations of the hero's animation.
// Ordinary single precision throughout.
#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct MobyArray;
class HeroAnimServices;

// Walks a layer's frames while its phase is at 1 or more (a phase within
// 0.01 of 1 counts as 1), at most 256 frames: `advanced` 1, or 3 once the
// sequence wrapped; 0 when no frame advanced.
void item_layer_advance(ItemLayer& layer, uint8_t sequence, HeroAnimServices& anim);

struct HoldPoseRule {
    bool applies = false;
    float neck_angle = 0.0f;
    friend bool operator==(const HoldPoseRule&, const HoldPoseRule&) = default;
};

// Whether a base sequence (at a base frame) lays the hold layers' own pose
// over the arms, and the neck angle it asks for.
HoldPoseRule hold_layer_pose_rule(const HeroRecord& hero, uint8_t sequence, uint8_t frame);

// The two hold layers, wanted by the held model's slot flags (the first when
// they are not 0, the second when they are 2), following the base animation.
void hold_layers_step(HeroRecord& hero, HeroAnimServices& anim);

// The two item-use layers on the item's use sequence for the posture, and
// their fade by the resume-layer byte; an emptied limited item ends its use.
// Then the upper-body aim frame, unless a layer was switched off this tick.
void item_use_layers_step(HeroRecord& hero, HeroAnimServices& anim);

// The hand pose: the grip of a carried moby, the heavy guns' hold, the last
// point of health, the breath held under water, the guns in use.
void hand_pose_step(HeroRecord& hero, HeroAnimServices& anim, const MobyArray& mobys);

}  // namespace qz::game
