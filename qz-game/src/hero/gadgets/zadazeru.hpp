// The Zadazeru (item 13): a launcher of a guided bomb the player then steers
// from the bomb's own view. A press launches one when the last has ended,
// the 60-tick wait after a launch is over and the hero stands free; the
// bomb starts 0.6 ahead of the held model along the hero's heading (tilted
// with the model when the hero core asks for it), or in the first-person
// view just ahead of the camera. Host single precision throughout.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kZadazeruItem = 13;
inline constexpr uint16_t kZadazeruMissileClass = 172;
inline constexpr int32_t kZadazeruWait = 60;
// The hero's state while he steers the bomb.
inline constexpr uint32_t kZadazeruSteerState = 29;

using ZadazeruPoint = std::array<float, 3>;

// Where and how the bomb leaves: heading (radians), pitch (radians, positive
// down) and the launch point.
struct ZadazeruPose {
    float heading = 0;
    float pitch = 0;
    ZadazeruPoint point{};
    friend bool operator==(const ZadazeruPose&, const ZadazeruPose&) = default;
};

struct ZadazeruLaunchReport {
    bool launched = false;
    uint64_t moby = 0;
    friend bool operator==(const ZadazeruLaunchReport&, const ZadazeruLaunchReport&) = default;
};

// The bomb's class: spawns the bomb (class 172) at the launch point, seen
// from the origin, and starts its view.
class ZadazeruLauncher {
public:
    virtual ~ZadazeruLauncher() = default;
    virtual ZadazeruLaunchReport launch(ServicesContext& ctx, float heading, float pitch, const ZadazeruPoint& origin,
                                        const ZadazeruPoint& point) = 0;
};

// No bomb's class handed down: no bomb leaves (the game hands in
// ZadazeruClassLauncher).
class NoZadazeruLauncher final : public ZadazeruLauncher {
public:
    ZadazeruLaunchReport launch(ServicesContext&, float, float, const ZadazeruPoint&, const ZadazeruPoint&) override {
        return {};
    }
};

ZadazeruPose zadazeru_launch_pose(const HeroRecord& hero, const ItemTickInfo& tick);

// Launches through the class: the model's firing sequence, the report kept,
// the steering state asked for when a bomb left, and the wait started.
void zadazeru_fire(HeroRecord& hero, const ItemTickInfo& tick, GameServices& game, const ItemClassRecord& cls,
                   ZadazeruLauncher& launcher);

void zadazeru_handler(HeroRecord& hero, const MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                      ZadazeruLauncher& launcher);

}  // namespace qz::game
