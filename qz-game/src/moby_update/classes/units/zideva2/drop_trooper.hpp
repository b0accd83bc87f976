// The flying drop trooper of the second vuduza visit (class 638) and its
// shot (class 49, unit "U504 49"). The shot flies straight at a constant
// velocity, spinning, warns the hero once with a fly-by sound when it passes
// within 15.0, hits the first moby other than its shooter along its path,
// and on impact or at the end of its life plays its impact sound, leaves a
// small green-yellow blast shell and is removed. The trooper's own update
// belongs to the level-18 units; the support routines here are the ones it
// calls: facing a point, its sound word, and the per-tick hover, hum, aim
// and exhaust. Plain single precision with the host maths; the frame-time
// products of the particle timers are console multiplies.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kTrooperShotClass = 49;
inline constexpr uint16_t kDropTrooperClass = 638;

// The shot's private block (28 bytes).
namespace trooper_shot_pvar {
inline constexpr uint64_t kVelocity = 0;  // f32 x 4, the displacement per tick
inline constexpr uint64_t kWarned = 16;   // u32, 1 once the fly-by sound played
inline constexpr uint64_t kLife = 20;     // i32 ticks left
inline constexpr uint64_t kShooter = 24;  // i32 index + 1 of the moby that fired it
inline constexpr uint64_t kBlock = 28;
}  // namespace trooper_shot_pvar

// The trooper's private variables these routines touch.
namespace drop_trooper_pvar {
inline constexpr uint64_t kRig = 112;  // the creature flight record
inline constexpr uint64_t kStrideSpeed = 136, kStrideRate = 140;
inline constexpr uint64_t kWalkTarget = 192;  // f32 x 2
inline constexpr uint64_t kAimPoint = 208;    // f32 x 4
inline constexpr uint64_t kAimTarget = 272;   // i32 index + 1
inline constexpr uint64_t kAimMode = 276;     // i32, 2 = do not aim
inline constexpr std::array<uint64_t, 3> kManips = {304, 432, 560};
inline constexpr uint64_t kPitch1 = 404, kHeading1 = 408, kPitch2 = 532, kHeading2 = 536;
inline constexpr uint64_t kPitch3 = 660, kHeading3 = 664;
inline constexpr uint64_t kHoverBaseZ = 700;
inline constexpr uint64_t kHoverAnchor = 704;  // f32 x 4
inline constexpr uint64_t kSoundWord = 734;    // u16
inline constexpr uint64_t kRateZ = 740, kPhaseZ = 744, kAmplitude = 748, kRateX = 752, kPhaseX = 756,
                          kRateY = 760, kPhaseY = 764;
inline constexpr uint64_t kHumVoice = 772;  // i32, -1 none
inline constexpr uint64_t kBlock = 776;
}  // namespace drop_trooper_pvar

// Spawns a shot of the shooter at the point flying with the velocity; false
// (and nothing else) when no moby could be spawned.
bool trooper_shot_spawn(ServicesContext& ctx, uint64_t shooter, const std::array<float, 4>& velocity,
                        const std::array<float, 4>& point);

// The shot's update ("U504 49").
void trooper_shot_update(ServicesContext& ctx, uint64_t row);

// Turns the trooper toward (x, y), or along the motion vector when it has
// one; a motion carrying the strength marker scales the two stride factors.
void trooper_face_point(ServicesContext& ctx, uint64_t row, float x, float y, const std::array<float, 4>& motion,
                        uint8_t blend);

// The trooper's 16-bit word at +734.
uint16_t trooper_sound_word(const MobyArray& mobys, uint64_t row);

// The trooper's per-tick hover about its anchor, its hum near the hero, the
// aim of its three manipulators, its two exhaust jets, and its leaving with
// the level-18 scene.
void trooper_hover_and_aim(ServicesContext& ctx, uint64_t row);

// (row i0 . v, row i1 . v, row i2 . v): the vector in the frame of the rows.
// A row index of 4 or more stops the program.
std::array<float, 3> matrix_rows_dot(const std::array<uint32_t, 3>& rows, const std::array<float, 3>& v,
                                     const std::array<std::array<float, 4>, 4>& matrix);

}  // namespace qz::game
