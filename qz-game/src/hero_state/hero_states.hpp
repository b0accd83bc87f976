// The hero's state table: 131 states, each with its display name, the
// movement kind its enter action writes, the group that selects its enter
// action, logic and motion handlers, and whether it has a behaviour. Numbers,
// names and the three bytes are those other code requests states by and that
// saves keep.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qz::game {

struct HeroStateInfo {
    std::string_view name;
    uint8_t kind = 255;   // 255: the state never sets one
    uint8_t group = 18;   // 0..18
    uint8_t ported = 0;   // 1: the state has a behaviour
};

inline constexpr uint32_t kHeroStateCount = 131;

extern const std::array<HeroStateInfo, kHeroStateCount> HERO_STATES;

// The entry of a state, or null above 130.
inline const HeroStateInfo* hero_state_info(uint32_t state) {
    return state < kHeroStateCount ? &HERO_STATES[state] : nullptr;
}

// Movement kinds (the state_kind values).
namespace hero_kind {
inline constexpr uint32_t kIdle = 0, kWalk = 1, kFall = 2, kLedge = 3, kJump = 4, kGlide = 5, kAttack = 6;
inline constexpr uint32_t kHurt = 7, kWeaponStance = 8, kHeld = 9, kRebound = 10, kStomp = 11, kCrouch = 12;
inline constexpr uint32_t kVivavezev = 13, kSwing = 14, kGrind = 15, kSinkingFloor = 16, kUnderwater = 17;
inline constexpr uint32_t kSurfaceSwim = 18, kPose = 19, kDeath = 20, kLevel16 = 21, kHoverboard = 22;
inline constexpr uint32_t kCutscene = 24, kSinkingLiquid = 25, kCable = 26, kNone = 255;
}  // namespace hero_kind

}  // namespace qz::game
