// The spawns of the projectiles the hero's weapons fire, which belong to the
// projectile classes themselves.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct HeroRecord;
struct MobyArray;
struct ItemTickInfo;
class GameServices;

// The direction of one Roridev shot: the shot's yaw and pitch and the aim's.
struct BlasterShotAngles {
    float shot_yaw = 0.0f;
    float shot_pitch = 0.0f;
    float aim_yaw = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(const BlasterShotAngles&, const BlasterShotAngles&) = default;
};

struct BlasterShot {
    BlasterShotAngles angles{};
    std::array<Ps2Float, 3> muzzle{};
    std::array<Ps2Float, 3> aim_origin{};
    uint64_t locked = 0;
    uint64_t target = 0;
    uint8_t upgrade = 0;
    friend bool operator==(const BlasterShot&, const BlasterShot&) = default;
};

class ShotSpawns {
public:
    virtual ~ShotSpawns() = default;
    // Spawns one Roridev shot.
    virtual void blaster_shot_spawn(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                                    uint32_t& seed, const BlasterShot& shot) = 0;
};

// No shot class: nothing is spawned and no number is drawn (the game's
// shots are BlasterShotSpawns; this serves runs of the other items).
class NoShotSpawns final : public ShotSpawns {
public:
    void blaster_shot_spawn(HeroRecord&, MobyArray&, const ItemTickInfo&, GameServices&, uint32_t&,
                            const BlasterShot&) override {}
};

}  // namespace qz::game
