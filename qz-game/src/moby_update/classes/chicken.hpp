// The chickens (class 270, update kind 67): a moby turned into a chicken by
// the morph beam, and the chicken's own update. A transformed chicken takes
// the place of the moby it replaces, facing away from the hero; the game
// state keeps the rows of the last 20 made this way and tells the one pushed
// out of that ring to leave. Level chickens start in state 0.
//
// A chicken pecks about, turns away from the hero when he comes near, walks
// or runs from him, falls, clucks, takes damage and dies in feathers (or, one
// made in a non-zero mode, in an explosion). Plain single precision with the
// host maths; console operations only in the frame scaling and the draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/hero/morph_ray/morph_ray.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kChickenClass = 270;

// The chicken's private block (400 bytes).
namespace chicken_pvar {
inline constexpr uint64_t kCluckTimer = 100;  // i16 frames to the next cluck
inline constexpr uint64_t kIdleTimer = 102;   // u16 frames of the idle pause, 0 none
inline constexpr uint64_t kTurnSpeed = 104;   // f32 the damped turn's angular speed
inline constexpr uint64_t kFallSpeed = 108;   // f32 downward speed per tick
inline constexpr uint64_t kLifetime = 112;    // i32 frames left, -1 unlimited, 1 leave
inline constexpr uint64_t kMorphMode = 116;   // u32 the mode it was made in (0 normal)
inline constexpr uint64_t kHealth = 120;      // f32 dies below 1
inline constexpr uint64_t kHitCooldown = 124; // i32 frames without damage
inline constexpr uint64_t kHeadManip = 32;    // the head joint's scale record
inline constexpr uint64_t kRig = 128;         // the rigged-creature record of state 5
inline constexpr uint64_t kTargetBlock = 224; // what the targeting routines read
inline constexpr uint64_t kRigMark = 328;     // u16 cleared when state 5 ends
inline constexpr uint64_t kShortest = 128;    // a shorter block: the update does nothing
inline constexpr uint64_t kSize = 400;
}  // namespace chicken_pvar

// The chicken's states.
namespace chicken_state {
inline constexpr uint8_t kPlaced = 0;
inline constexpr uint8_t kIdle = 1;
inline constexpr uint8_t kTurning = 2;
inline constexpr uint8_t kWalking = 3;
inline constexpr uint8_t kRunning = 4;
inline constexpr uint8_t kRigged = 5;
inline constexpr uint8_t kLying = 6;
}  // namespace chicken_state

// Turns the moby in `row` into a chicken made in `mode`: the new chicken's
// row, or none (nothing changed) when no moby could be spawned.
std::optional<uint64_t> chicken_transform(ServicesContext& ctx, uint64_t row, uint8_t mode);

// What the morph beam hands to the game's services: the moby it worked on
// and the chicken made of it.
struct ChickenTransformRequest {
    uint64_t target = 0;
    std::optional<uint64_t> result;
};
// On level 5 a class-625 target raises story flag 8 first; then the
// transformation in the game state's morph mode.
void chicken_transform_call(ChickenTransformRequest& request, ServicesContext& ctx);

// The kind-67 update.
void chicken_update(ServicesContext& ctx, uint64_t row);

// The planar distance from the moby to (x, y).
float chicken_hero_distance(uint64_t row, float x, float y, const MobyArray& mobys);
// origin + (cos h, sin h, 0, 0) x d, h the moby's heading.
std::array<float, 4> chicken_point_ahead(uint64_t row, const MobyArray& mobys, float d,
                                         const std::array<float, 4>& origin);
// Whether the point lies within 90 degrees of the moby's heading and farther
// from it (in 3D) than d x 0.01.
bool chicken_moved_forward(uint64_t row, float d, const MobyArray& mobys, const std::array<float, 4>& point);
// Back to pecking: state 1, an idle pause of 60 to 180 scaled frames and one
// of the two pecking sequences.
void chicken_start_idle(uint64_t row, ServicesContext& ctx);

// The morph beam's neighbours as the game has them: the chain restart is
// the built one and the morph makes a chicken; the beam's own step is still
// the stand-in's.
class MorphRayChickens final : public MorphRayNeighbours {
public:
    void beam_step(MorphBeam& beam, const MorphVec& origin, const MorphVec& row1, float yaw, float pitch,
                   const BeamTarget& target, float length, const MorphVec& gravity, uint32_t& seed,
                   std::vector<EffectRequest>& sprites) override {
        beam_.beam_step(beam, origin, row1, yaw, pitch, target, length, gravity, seed, sprites);
    }
    std::optional<uint64_t> morph(ServicesContext& ctx, uint64_t moby, int32_t frame) override;

private:
    NoMorphBeamStep beam_;
};

}  // namespace qz::game
