// Two level-10 units:
//
// - the spark emitter ("U341 1240", class 1240): every tick it throws its
//   level-set number of type-64 sparks along its facing, three in ten small
//   and slower, each with a drawn spread, speed, size and colour;
// - the help trigger ("U341 help", class 1344): keeps the game state's word
//   0x161F38 saying whether the hero is inside its cuboid at 28, and asks for
//   the level's help messages 10000 to 10008 (slots 53 to 56, 92, 106, 107)
//   when the hero is in their cuboids or near their mobys.
//
// Emitter block (set by the level, not grown; shorter than 24 bytes: the
// unit does nothing): 0 i32 the particles' floor word, 4 size factor,
// 8 life in seconds, 12 i32 particles per tick, 16 sideways spread, 20
// height spread. Help block (a word past the end reads 0; a cuboid of -1 is
// never entered): 0 cuboid of slot 53, 4 of slots 55 and 56, 8 of slot 92,
// 16 and 20 the two mobys of slot 106, 24 cuboid of the slot-107 timer,
// 28 the cuboid reported in the word, 32 the timer's moby (class 1015).
// Console floats.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::game {

struct ServicesContext;

namespace dodiv_sparks_pvar {
inline constexpr uint64_t kFloorWord = 0;
inline constexpr uint64_t kSizeFactor = 4;
inline constexpr uint64_t kLifeSeconds = 8;
inline constexpr uint64_t kPerTick = 12;
inline constexpr uint64_t kSideSpread = 16;
inline constexpr uint64_t kHeightSpread = 20;
inline constexpr uint64_t kBlock = 24;
}  // namespace dodiv_sparks_pvar

namespace dodiv_help_pvar {
inline constexpr uint64_t kFirstCuboid = 0;
inline constexpr uint64_t kSecondCuboid = 4;
inline constexpr uint64_t kThirdCuboid = 8;
inline constexpr uint64_t kNearMobyA = 16;
inline constexpr uint64_t kNearMobyB = 20;
inline constexpr uint64_t kTimerCuboid = 24;
inline constexpr uint64_t kReportCuboid = 28;
inline constexpr uint64_t kTimerMoby = 32;
}  // namespace dodiv_help_pvar

// A damaged level word would make the emitter loop without end: at most
// this many sparks a tick, each cut counted under the named counter below.
inline constexpr int32_t kDodivSparksMaxPerTick = 4096;
inline constexpr std::string_view kDodivSparksCountCut = "spark emitter: particle count cut to 4096";

// The game-state word that says whether the hero is inside the help
// trigger's reported cuboid.
inline constexpr uint32_t kDodivHelpInsideWord = 0x161F38;

void dodiv_sparks_update(ServicesContext& ctx, uint64_t row);
void dodiv_help_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
