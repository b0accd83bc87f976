// The folding structure of level 6 ("U227 1028", class 1028). At its first
// tick it builds 60 pieces around itself: 20 pairs of class 1029 and 10 pairs
// of class 1030, one piece of each pair on either side of its forward axis.
// Three console words drive them: the extension W0 (0..20) slides the pieces
// out along the forward axis one after another, and the tilts W1 and W2
// (degrees, 0..1000) turn them one after another up to a quarter turn.
//
// When the hero arrives in the robot body the screen goes black, the camera
// cuts to the first cuboid and the screen clears; then the words ramp up
// while the camera pans along the three cuboids and a looping sound plays on
// one piece; each class-1030 piece sounds as it starts to tilt. At the end
// the screen fades out and in again, the camera returns to the hero, a help
// message and a notice show and a level-flow request of kind 5 is queued.
// A structure whose group is already done is built fully unfolded.
//
// Block (grown to 352 bytes every tick): 0x60, 0x64, 0x68 the three camera
// cuboids; 0x6c the scene ramp; from 0x70 the pieces' rows + 1 (0 none).
#pragma once

#include <cstdint>
#include <utility>

namespace qz::game {

struct ServicesContext;

namespace folding_structure_pvar {
inline constexpr uint64_t kCuboidA = 0x60;
inline constexpr uint64_t kCuboidB = 0x64;
inline constexpr uint64_t kCuboidC = 0x68;
inline constexpr uint64_t kRamp = 0x6c;
inline constexpr uint64_t kFirst1029 = 0x70;   // 20 rows + 1
inline constexpr uint64_t kSecond1029 = 0xc0;  // 20
inline constexpr uint64_t kFirst1030 = 0x110;  // 10
inline constexpr uint64_t kSecond1030 = 0x138; // 10
inline constexpr uint64_t kSoundPiece = 0x134; // the first piece of the last class-1030 pair
inline constexpr uint64_t kBlock = 0x160;
}  // namespace folding_structure_pvar

namespace folding_structure_word {
inline constexpr uint32_t kExtension = 0x161d78;
inline constexpr uint32_t kTiltA = 0x161d7c;
inline constexpr uint32_t kTiltB = 0x161d80;
inline constexpr uint32_t kExtensionSpeed = 0x161d9c;
inline constexpr uint32_t kTiltASpeed = 0x161da0;
inline constexpr uint32_t kTiltBSpeed = 0x161da4;
}  // namespace folding_structure_word

namespace folding_structure_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kOpening = 3, kUnfolding = 4, kClosing = 5, kDone = 6;
}  // namespace folding_structure_state

inline constexpr uint16_t kFoldingPieceA = 1029, kFoldingPieceB = 1030;

void folding_structure_update(ServicesContext& ctx, uint64_t row);

// A piece of the class with the hero moby's lighting and the structure's
// flags, place and rotation; its row + 1 in the structure's word at `offset`.
std::pair<bool, uint64_t> folding_structure_spawn_piece(ServicesContext& ctx, uint64_t row, uint16_t class_id,
                                                        uint64_t offset);

// Places every piece from the three words (read once for all of them) and
// plays the class-1030 pieces' tilt sounds.
void folding_structure_arrange(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
