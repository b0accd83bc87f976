// The Vivavezev (item 12) as an item: its input, which picks the best swing
// point (class 803) and pull point (class 758) in sight and puts the hero
// into "Vivavezev swing" (44) or "Vivavezev fire" (36), and its deferred
// handler, which flies the hook (class 209) out from the held model, grips,
// holds and reels it back, and keeps the rope the rope mesh is drawn from.
// The hero's own movement on the rope is the hero core's (states 36 to 45).
#pragma once

#include <cstdint>

#include "qz-game/src/cameras/swing/swing_camera.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/item_step.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

struct ItemModel;

inline constexpr uint32_t kVivavezevItem = 12;
inline constexpr uint16_t kVivavezevHookClass = 209;

// The Vivavezev's events of one handler tick.
namespace vivavezev_event {
inline constexpr uint32_t kFired = 0;
inline constexpr uint32_t kAttached = 1;
inline constexpr uint32_t kPullStarted = 2;
}  // namespace vivavezev_event

struct SwingScore {
    bool usable = false;
    float score = 0.0f;
    friend bool operator==(const SwingScore&, const SwingScore&) = default;
};

// Whether the hero can use target `t` with this yaw, reach, cone and tilt
// limit (a cone or tilt of 0 or below is no limit), and its score: the
// angle off the aim times the distance, plus the distance. The angle
// differences are the console's; the rest is host single precision.
SwingScore swing_target_score(const HeroRecord& hero, const SpecialRecordsView& list, const SpecialClassRecord& t,
                              float yaw, float reach, float cone, float tilt);

// The row-1 input of the hero's attack check.
void vivavezev_input(HeroRecord& hero, const HeroFrameArgs& args);

// The deferred handler, run by the hero core's item step with the item
// model set (none: no attach point and no hook animation).
void vivavezev_handler(HeroRecord& hero, const HeroFrameArgs& args, const ItemModel* model);

}  // namespace qz::game
