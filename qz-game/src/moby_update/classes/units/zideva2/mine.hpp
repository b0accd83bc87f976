// The level-18 boss's mine ("U553 mine", class 568): inert and hidden until
// the boss throws it (state 1 with a floor height, a fall velocity and a
// fuse). It falls to the floor height, rolls to a stop along its heading,
// arms and creeps toward the nearest target within 6. It blows up when its
// fuse runs out, when it is hit, when the hero touches it (the heavy blast),
// when it falls to within 2 of the hero, or on the tick after it crept up to
// a target other than the hero (the heavy blast); afterwards it is inert and
// hidden again, ready to be thrown anew. A scripted hold of the hero (state
// 114) makes every live mine inert without a blast.
//
// Block: nothing under 416 bytes. Plain single precision; no draws of its
// own (the blasts draw for their effects).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vuduza_mine_pvar {
constexpr uint64_t kInertValue = 48;  // f32 0.05 once made inert at the start
constexpr uint64_t kCreep = 64;       // vec4: the last creeping tick's displacement
constexpr uint64_t kRigCleared = 200;  // u16
constexpr uint64_t kRig = 272;         // rig hold record
constexpr uint64_t kLanding = 368;     // vec4, the thrower's landing point
constexpr uint64_t kFloor = 376;       // f32, its z
constexpr uint64_t kFall = 384;        // vec4 fall velocity; its z also the rolling speed
constexpr uint64_t kRoll = 392;
constexpr uint64_t kFuse = 404;        // u32 frames
constexpr uint64_t kOwner = 408;       // row + 1
constexpr uint64_t kHeavy = 412;       // nonzero: the next blast is the heavy one
constexpr uint64_t kBlock = 416;
}  // namespace vuduza_mine_pvar

namespace vuduza_mine_state {
inline constexpr uint8_t kFresh = 0, kFalling = 1, kRolling = 2, kArmed = 3, kRigWait = 4, kInert = 5;
}

inline constexpr uint16_t kVuduzaMineClass = 568;

void vuduza_mine_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
