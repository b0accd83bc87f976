// The homing missile the Giant Zinko body fires in the giant-robot battle of
// level 15 ("Giant Zinko 0x100", class 256). Every tick it eases its speed
// toward its cruise speed, drifts with the hero's own motion during its
// first second, steers (at most 6 degrees a tick with a target, 4.5 without)
// toward its target with a lead on the target's motion or toward its stored
// launch goals, leaves two smoke puffs and a flash, moves, and sweeps the
// segment it travelled. It passes through the hero's current moby and its
// owner; a level hit counts only on a positive surface word. An accepted hit
// explodes it in the same tick; it goes without a blast when it leaves the
// positive octant, when its life runs out (counted only on ticks whose sweep
// struck nothing) or when it is more than 260 units from the hero across.
//
// Block (grown to 128 bytes): 0 last sampled target point (3 x f32, z with
// the aim height), 12 cleared with it; 16 owner + 1; 20 life (i32); 24
// target + 1; 28 aim height; 32 speed; 36, 40 yaw and pitch turn rates; 44,
// 48 stored yaw and pitch goals; 52 cruise speed; 56 lead flag; 60 drift
// countdown, 62 drift length (u16). The unit byte holds the impact kind (0
// none, 1 level, 2 a moby). Plain single precision with the host's sin, cos
// and atan2; the console's generator and frame scaling.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kGiantMissileClass = 256;

namespace giant_missile_pvar {
inline constexpr uint64_t kTargetPoint = 0;
inline constexpr uint64_t kTargetPointWord = 12;
inline constexpr uint64_t kOwner = 16;
inline constexpr uint64_t kLife = 20;
inline constexpr uint64_t kTarget = 24;
inline constexpr uint64_t kAimHeight = 28;
inline constexpr uint64_t kSpeed = 32;
inline constexpr uint64_t kYawRate = 36;
inline constexpr uint64_t kPitchRate = 40;
inline constexpr uint64_t kYawGoal = 44;
inline constexpr uint64_t kPitchGoal = 48;
inline constexpr uint64_t kCruise = 52;
inline constexpr uint64_t kLead = 56;
inline constexpr uint64_t kDriftLeft = 60;
inline constexpr uint64_t kDriftLength = 62;
inline constexpr uint64_t kBlock = 128;
}  // namespace giant_missile_pvar

// What the sweep hands the explosion: where the surface runs (tangent), its
// normal, the rebound (1/30 of a unit along the reflected motion) and
// whether the area hit leaves the missile out (a moby hit).
struct GiantMissileImpact {
    hv::Vec3 tangent{1.0f, 0.0f, 0.0f};
    hv::Vec3 normal{0.0f, 0.0f, 1.0f};
    hv::Vec3 rebound{0.0f, 0.0f, 0.13333334f};
    bool leave_out_self = false;
};

// "Giant Zinko 0x100".
void giant_missile_update(ServicesContext& ctx, uint64_t slot);

// The hero's current moby: the context's hero moby when the hero is present,
// else the active body's moby; none otherwise.
std::optional<uint64_t> giant_missile_hero_moby(const ServicesContext& ctx);

// The lead time on a target moving by v a tick at the offset d for a missile
// of speed s: the chosen root of (s^2 - |v|^2) t^2 - 2 (d.v) t ... (see the
// flight); none when it is not positive or not below `limit` ticks.
std::optional<float> giant_missile_lead_time(const hv::Vec3& d, const hv::Vec3& v, float speed, float limit);

// One turn step toward `goal` with the turn rate `rate` (updated) limited to
// `limit`: the new angle.
float giant_missile_turn(float current, float goal, float& rate, float limit);

// The explosion where the missile stopped; the missile is removed.
void giant_missile_explode(ServicesContext& ctx, uint64_t slot, const GiantMissileImpact& impact);

// What the target pick found: the target and the goals to fly it with (the
// aim direction's goals and the default height when nothing was found).
struct GiantMissilePick {
    bool found = false;
    uint64_t target = 0;
    float yaw_goal = 0.0f;
    float pitch_goal = 0.0f;
    float aim_height = 0.0f;
};

// The nearest lockable moby (flag 0x1000, class data present, class kind 5)
// within the cone of the half-angle around the aim direction, bent by half
// the hero's ground slope, that the viewer sees; one within 7.5 units in
// front of the hero and not steeper than 60 degrees is taken at once. Of
// equals the later in the frame's list wins.
GiantMissilePick giant_missile_pick_target(ServicesContext& ctx, float cone, bool line_of_sight, uint64_t owner,
                                           const hv::Vec3& from, const hv::Vec3& aim, float default_height);

// Fires a giant missile from the point: (spawned, its row). Without a given
// target it picks one in a 20-degree cone along the heading and pitch; a
// target's block marks it locked on and may refuse the lead or set the
// cruise speed. A launch point that the way from the owner cannot reach
// makes the missile burst there on its first tick.
std::pair<bool, uint64_t> giant_missile_launch(ServicesContext& ctx, float yaw_goal, float pitch_goal,
                                               float aim_height, float heading, float pitch, uint64_t owner,
                                               const hv::Vec3& point, std::optional<uint64_t> target);

// The giant body's missile requests, launched as above with the heading as
// yaw goal and heading and the elevation as pitch goal and pitch.
class GiantMissileLauncher final : public BodyNeighbours {
public:
    std::pair<bool, uint64_t> giant_missile_launch(ServicesContext& ctx, Ps2Float heading, Ps2Float elevation,
                                                  Ps2Float aim_height, uint64_t source, const HeroVec3& point,
                                                  std::optional<uint64_t> target) override;
};

}  // namespace qz::game
