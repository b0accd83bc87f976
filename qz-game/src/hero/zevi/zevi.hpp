// The Z.E.V.I. (item 23): a rocket salvo launcher. While ready it keeps a
// lock on the best homing target in front of the hero and draws its
// reticle; a press of the fire button launches seven homing rockets, one
// every 9 ticks from its nine barrels in turn, each after the first at a
// target not yet used in the salvo when one is found; a rest of 60 ticks
// follows. Aiming is host single precision.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero_state/zevi_block.hpp"

namespace qz::game {

struct CollisionWorld;

inline constexpr uint32_t kZeviItem = 23;

using ZeviPoint = std::array<float, 3>;

// The rockets' class, which spawns one homing rocket; `height` is the aim
// point's height above the target (its block's aim height).
class ZeviRockets {
public:
    virtual ~ZeviRockets() = default;
    virtual void spawn(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                       uint32_t& seed, uint64_t lock_flag, uint64_t target, float height, const Ps2Vec& muzzle,
                       float yaw, float pitch) = 0;
};

// No rockets' class handed down: no rocket leaves (the game hands in
// ZeviMissileRockets).
class NoZeviRockets final : public ZeviRockets {
public:
    void spawn(HeroRecord&, MobyArray&, const ItemTickInfo&, GameServices&, uint32_t&, uint64_t, uint64_t, float,
               const Ps2Vec&, float, float) override {}
};

struct HomingPick {
    bool found = false;
    uint64_t moby = 0;
    friend bool operator==(const HomingPick&, const HomingPick&) = default;
};

// The best homing target among the candidates: drawn, a live target block,
// a homing class (its class entry (1, 5)), nearer than the maximum distance
// and inside the yaw and pitch differences from the aim; the score is the
// distance grown by the angles. Without exclusions only lock-allowed mobys
// count; with them, none of the locked entries. With a world, a winner
// needs a clear line of sight from the origin.
HomingPick homing_target_pick(const MobyArray& mobys, std::span<const uint64_t> candidates, float max_yaw,
                              float max_pitch, float max_distance, const ZeviPoint& origin, float yaw, float pitch,
                              const ZeviSalvo* exclusions, std::span<const TargetClassEntry> classes,
                              const CollisionWorld* world);

// Where a salvo rocket goes when the search found nothing: with z earlier
// entries, one step of the seed s1 and, when s1 & (z + 1) is 0, a second
// step s2 choosing entry (s2 & 0x7fffffff) mod z whatever its flag; none
// before the first entry or when the first step says so.
std::optional<ZeviSalvoEntry> zevi_random_retarget(const ZeviSalvo& salvo, int16_t z, uint32_t& seed);

void zevi_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, uint32_t& seed,
                  ZeviRockets& rockets);

}  // namespace qz::game
