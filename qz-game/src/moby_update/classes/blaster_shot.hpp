// The Roridev's shot (class 305, update kind 63): launched by the gun, it
// flies at a fixed speed along its yaw and pitch, steers toward its target
// point or its aim, cuts a ray through the world and the mobys every tick,
// ricochets while the hero's ricochet level allows it and drags a trail of
// seventeen linked particles. Plain single precision throughout; every draw
// comes from the context's (or the caller's) seed in the order written.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero/guns/shot_spawns.hpp"

namespace qz::game {

struct HeroRecord;
struct MobyArray;
struct ItemTickInfo;
struct ServicesContext;
class GameServices;

inline constexpr uint16_t kBlasterShotClass = 305;

// Byte offsets of the shot's private block (128 bytes).
namespace shot_field {
inline constexpr uint64_t kTarget = 0;      // 3 x f32 the target point, all zero without a target
inline constexpr uint64_t kYawStep = 16;    // f32 the yaw step of the last update
inline constexpr uint64_t kPitchStep = 20;  // f32 the pitch step of the last update
inline constexpr uint64_t kAimYaw = 24;     // f32
inline constexpr uint64_t kAimPitch = 28;   // f32
inline constexpr uint64_t kFirer = 32;      // i32 the firer's row + 1 (0 none): the ray passes it by
inline constexpr uint64_t kTicksLeft = 36;  // i16
inline constexpr uint64_t kTicksTotal = 38; // i16 the ticks it was launched with
inline constexpr uint64_t kBounces = 40;    // i32
inline constexpr uint64_t kLinks = 44;      // 17 x i32 particle slot + 1 (0 none): the head, then the trail
inline constexpr uint64_t kSize = 128;
}  // namespace shot_field

inline constexpr uint32_t kShotLinks = 17;
inline constexpr float kShotSpeed = 0.6666667f;  // units a tick

// The direction, start and aim of one launch.
struct ShotLaunch {
    float aim_yaw = 0.0f;
    float aim_pitch = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;  // downward positive: the velocity's z is -sin(pitch)
    std::array<float, 3> spawn{};
    std::array<float, 3> muzzle{};
    bool has_target = false;
    uint64_t target = 0;
    uint8_t range_level = 0;
};

// Spawns a shot for the hero (the firer is the tick's hero row) and queues
// its glow and trail in the hero's effect requests: 1 when it flies; 0 when
// no moby could be spawned (nothing queued) or when the way from the muzzle
// to the spawn point is blocked, where the shot bursts at the wall (sparks
// and smoke queued) and is removed at once.
int32_t blaster_shot_launch(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                            uint32_t& seed, const ShotLaunch& launch);

// The camera's view axis the shot's sparks turn about.
class ShotViewAxis {
public:
    virtual ~ShotViewAxis() = default;
    virtual std::array<float, 3> camera_view_axis(const ServicesContext& ctx) = 0;
};

// The camera's up axis: the negated second column of the services' camera
// view rotation, zero when there is no camera.
std::array<float, 3> camera_view_axis(const ServicesContext& ctx);

// The view axis of the services' camera.
class ShotCameraAxis final : public ShotViewAxis {
public:
    std::array<float, 3> camera_view_axis(const ServicesContext& ctx) override;
};

// The update of one shot with the given view axis; the dispatched
// blaster_shot_update takes the camera's.
void blaster_shot_update_with(ServicesContext& ctx, uint64_t row, ShotViewAxis& view);

// The end effect: the linked particles freed (counted as freed by their
// owner) and every link cleared; with sparks five sparks; three smoke puffs.
void blaster_shot_burst(ServicesContext& ctx, uint64_t row, bool sparks);
// The burst without sparks, then the shot despawned.
void blaster_shot_finish(ServicesContext& ctx, uint64_t row);

// The Roridev's spawn seam made real: each shot the gun asks for launched.
class BlasterShotSpawns final : public ShotSpawns {
public:
    void blaster_shot_spawn(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                            uint32_t& seed, const BlasterShot& shot) override;
    uint64_t launched = 0;  // shots that flew
};

// The launch the gun's shot record stands for: the shot's yaw and pitch,
// the aim's, the aim origin as the spawn point, the muzzle, the lock and
// the upgrade as the range level.
ShotLaunch shot_launch_of(const BlasterShot& shot);

}  // namespace qz::game
