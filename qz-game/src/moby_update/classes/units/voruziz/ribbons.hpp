// Level 14's ribbon kill zone ("U496 386", class 386): two animated ribbons
// that turn their faces toward the viewpoint, and a level cuboid in which the
// hero is struck with a lethal hit. While the hero grinds on one of its three
// rails, or stands within 16 of it in x and y, it keeps its loop sound, tests
// its kill zone and, when its ribbons would be in view, animates them and
// asks for the hooks of "U496 386 ribbons": the frame hook scrolls the white
// layers and stores the viewpoint, the effect hook draws the ribbons from
// the two point chains kept in the block (in the unit's local frame).
//
// Plain single precision throughout, the generator's signed draws and the
// console Euler matrix of the unit's rotation excepted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct MobyRecord;
struct ServicesContext;

inline constexpr uint16_t kVoruzizRibbonsClass = 386;
inline constexpr uint32_t kVoruzizRibbonsHookAddress = 0x2DF458;  // "U496 386 ribbons", level 14
inline constexpr uint64_t kVoruzizRibbonsBlockBytes = 544;
inline constexpr uint64_t kVoruzizRibbonAPoints = 10, kVoruzizRibbonBPoints = 20;

namespace voruziz_ribbons_pvar {
inline constexpr uint64_t kRibbonA = 0;      // 10 x (x, y, z, w) local points
inline constexpr uint64_t kRibbonB = 160;    // 20 x (x, y, z, w); the last only set at the start
inline constexpr uint64_t kPhaseA = 480;     // f32 radians (level)
inline constexpr uint64_t kPhaseB1 = 484;    // f32 radians (level)
inline constexpr uint64_t kPhaseB2 = 488;    // f32 radians (level)
inline constexpr uint64_t kScroll = 492;     // f32 texture scroll of the white layers
inline constexpr uint64_t kSpacing = 496;    // f32 point spacing of ribbon A (level)
inline constexpr uint64_t kRails = 500;      // 3 x i32 rail moby rows (level; -1 not allowed)
inline constexpr uint64_t kKillZone = 512;   // i32 level cuboid (level)
inline constexpr uint64_t kVoice = 516;      // i32 loop voice, -1 none
inline constexpr uint64_t kViewPoint = 528;  // x, y, z, 1.0: the viewpoint of the frame hook
}  // namespace voruziz_ribbons_pvar

// "U496 386": the update entry.
// The hero is near while he grinds (movement mode 15) with his grind-target
// flag at 1 on one of the three rail rows, or within 16 of it in x and y.
void voruziz_ribbons_update(ServicesContext& ctx, uint64_t row);

// The chains at rest along local x (ribbon A at its spacing, ribbon B 0.39
// apart) and the scroll at 0.
void voruziz_ribbons_init_points(ServicesContext& ctx, uint64_t row);
// The phases turned on (10, -46 and 3 degrees), then the chains of this
// tick: 4 draws for ribbon A, 19 for ribbon B.
void voruziz_ribbons_animate(ServicesContext& ctx, uint64_t row);

// The hooks of "U496 386 ribbons": the scroll moved on by -0.2 (kept above
// -8) and the viewpoint stored; the four ribbon lists (A white, A blue, B
// white, B blue). A short block or a row past the array: nothing.
void voruziz_ribbons_frame_hook(ServicesContext& ctx, uint64_t row);
std::vector<FxPrimBatch> voruziz_ribbons_fx_hook(const MobyArray& table, uint64_t row);

// One ribbon of `count` points from the chain at `offset`: its white and its
// blue quads, count - 1 of each, facing the stored viewpoint; an alpha of 16
// for blue fades the first and the second-to-last segments' outer ends.
struct RibbonStrip {
    std::vector<FxPrim> white;
    std::vector<FxPrim> blue;
};
RibbonStrip voruziz_ribbons_strip(const MobyRecord& moby, uint64_t offset, uint8_t alpha_white, uint8_t alpha_blue,
                                  uint64_t count);

// The angle brought into one turn for sine and cosine:
// (t - trunc t) 2pi - pi with t = (a + pi) / 2pi.
float voruziz_ribbons_turn(float a);

}  // namespace qz::game
