// Teleport booths (class 1135, update kind 4): booths come in linked pairs.
// The hero at an active booth presses the interaction input; the booth shows
// its help text, walks him in, opens its two doors, beams and moves him to
// its partner, whose doors open and close behind him. A booth may be
// switched on by the hero entering a cuboid, and the game state remembers
// that. Arithmetic is host single precision.
//
// Private variables (at least 72 bytes, else the update does nothing):
//   0  i32  partner booth's row, -1 none
//   4  i32  activation cuboid, -1 none
//   8  i32  level group consulted before use, -1 none
//   16 u32  help-text variant
//   20, 24, 28 i32  linked mobys, row + 1 (0 none)
//   32, 36 f32  door A and door B opening (0 closed .. 1 open)
//   40, 44 f32  the door seeks' speeds
//   48 i32  -1 once the hero starts to enter
//   52 f32  beam level (0 .. 1.95)
//   56 i32  starts active when non-zero
//   60 i32  non-zero: exists only while the booth-enable word is set
//   64, 68 i32  two voices stopped on transfer, -1 none
#pragma once

#include <cstdint>
#include <optional>

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace booth_pvar {
inline constexpr uint64_t kPartner = 0, kCuboid = 4, kLevelGroup = 8, kVariant = 16, kLinked = 20, kDoorA = 32,
                          kDoorB = 36, kSpeedA = 40, kSpeedB = 44, kEntering = 48, kBeam = 52, kStartActive = 56,
                          kEnableGated = 60, kVoices = 64, kSize = 72;
}  // namespace booth_pvar

namespace booth_state {
inline constexpr uint8_t kInitial = 0, kIdle = 1, kWalkIn = 2, kBeamOut = 3, kBeamIn = 4, kInactive = 5,
                         kBecomingActive = 6, kArrivalOpen = 7, kClosing = 8;
}  // namespace booth_state

inline constexpr float kBoothBeamFull = 1.95f;
inline constexpr float kBoothBeamStep = 0.06666667f;

// The help text of (level, variant): levels 1, 7, 13 read table A at v;
// 8, 12, 16 table B at v, v + 2, v + 4; 17 table A at v + 6; 18 table B at
// v + 6. None on other levels or at an index of 12 or more.
std::optional<int32_t> teleporter_help_text(uint32_t level, uint32_t variant);

// The beam level one tick nearer the goal: a step of at most 0.06666667,
// the goal itself once within one step.
float teleporter_beam_toward(float level, float goal);

void teleporter_update(ServicesContext& ctx, uint64_t slot);
// Moves the hero to the partner booth; nothing for a partner row that is
// negative, past the table or whose block is shorter than 72 bytes.
void teleporter_transfer(ServicesContext& ctx, uint64_t slot);
// Shows the booth's help text in message slot 4.
void teleporter_prompt(const MobyArray& table, GameState& game, uint64_t slot);

}  // namespace qz::game
