// The short forms the hero's state steps share: the frame's pad, its held
// buttons and recent presses, a state change, and a segment against the
// level. A step brings in the ones it uses with using-declarations.
#pragma once

#include <cstdint>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game::step_helpers {

// The shoulder buttons (R1 or R2).
inline constexpr uint32_t kShoulder = pad::kR1 | pad::kR2;

// The frame's pad; none in a frame without input.
inline const PadState* pad_of(const HeroFrameArgs& args) { return args.ctx().pad; }
// The held buttons, after the game's remapping; 0 without a pad.
inline uint32_t held(const HeroFrameArgs& args) { return pad_of(args) ? pad_of(args)->buttons : 0; }
// The held buttons as the pad reports them; 0 without a pad.
inline uint32_t raw_held(const HeroFrameArgs& args) { return pad_of(args) ? pad_of(args)->raw : 0; }
// Whether a button of the mask went down within the last n frames.
inline bool pressed(const HeroFrameArgs& args, uint32_t mask, int32_t n) {
    return pad_of(args) && pad_history_any(*pad_of(args), mask, n);
}
// The state change, starting the state's animation unless told otherwise.
inline bool enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool anim = true) {
    return hero_set_state(hero, args, state, anim);
}
// An enter action that refuses the change (a jump while jumps are blocked,
// say): the hero back in the previous state with its frame count and the
// phase he had before the change.
inline EnterOutcome enter_refused(HeroRecord& hero, uint32_t previous_phase) {
    hero.state = hero.prev_state;
    hero.state_frames = hero.prev_state_frames;
    hero.state_phase = previous_phase;
    return EnterOutcome::Abort;
}
// The state's animation with its blend given as a host float.
inline void start(HeroRecord& hero, const HeroFrameArgs& args, float blend, uint8_t sequence, int32_t frame = 0) {
    hero_start_anim(hero, args, host_words::f(blend), sequence, frame);
}
// The value moved toward the target by at most `step`.
inline Ps2Float toward(Ps2Float value, Ps2Float target, Ps2Float step) {
    Ps2Float d = target - value;
    if (step < d) d = step;
    const Ps2Float low = formats::ps2_neg(step);
    if (d < low) d = low;
    return value + d;
}

// The level's segment query from a to b (no moby part); no hit without a level.
CollisionResult segment(const HeroTickContext& ctx, const Ps2Vec& a, const Ps2Vec& b, uint32_t flags);

}  // namespace qz::game::step_helpers
