// The Rovudedevu (item 11): a homing missile launcher. Each tick it trails
// the smoke of the last shot, keeps its lock on one enemy, draws its two
// sights in the first-person view and, while the fire button is held and
// the launcher is ready, spends a missile, picks the launch point, the
// direction and (outside the first-person view) a target, spawns the
// missile, recoils, and lights and smokes the muzzle. Aiming is host single
// precision; the sights' angles wrap in console arithmetic; the draws come
// from the tick's seed in a fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/small_services.hpp"

namespace qz::game {

inline constexpr uint32_t kRovudedevuItem = 11;

using RvVec = std::array<float, 3>;

// The muzzle light's level on a tick with `countdown` ticks left (15 after a
// shot): rising by 0.2 over the first five ticks, then falling by 0.1 from 1.0.
float rovudedevu_light_level(int32_t countdown);

// What the target search chose: the aim angles, the target, the lock
// candidate (with its aim height), the best distance.
struct RovudedevuAim {
    float yaw = 0, pitch = 0;
    std::optional<uint64_t> target;
    std::optional<uint64_t> lock;
    float lock_height = 0;
    float best = 10000.0f;
};

// The search over the targets from launch point L with the aim angles, the
// facing yaw and point, the cone and the ground pitch; `clear` answers
// whether the line of sight to a point is clear.
RovudedevuAim rovudedevu_target_search(const MobyArray& mobys, std::span<const uint64_t> targets,
                                       std::span<const TargetClassEntry> classes, const RvVec& launch, float yaw,
                                       float pitch, float facing, const RvVec& facing_point, float cone,
                                       float ground_pitch, const std::function<bool(const RvVec&)>& clear);

// The item's handler.
void rovudedevu_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                        uint32_t& seed);

// Another item drawn: the muzzle light goes out and its countdown and the
// trailing smoke end.
void rovudedevu_stop(HeroRecord& hero, GameServices& game);

}  // namespace qz::game
