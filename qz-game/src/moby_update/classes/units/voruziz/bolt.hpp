// Level 14's electric bolt hazard (class 1224, "U512 1224"): a wavering bolt
// of light, a rope of 32 points with four short side branches, spanning a
// placed frame of the level (the anchor: a level cuboid named by private
// word 0). It switches on and off on a timer; while on it is laid anew every
// 10 to 40 frames, its upper points drift, its colour fades in and out, it
// throws particles, it hurts the hero who touches it (four sweeps fencing the
// bolt at the hit half-width), and it is drawn as thin ribbons facing the
// viewpoint. The record "U512 1224 bolt" keys its two hooks: the frame hook
// stores the viewpoint, the effect hook builds the ribbons at draw time.
//
// The bolt's points live in anchor-local coordinates (the rope along local
// y from +|side| to -|side|); world = rot(R) x local + T, rot(R) the console
// Euler matrix of the anchor's rotation. Everything else is plain single
// precision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVoruzizBoltClass = 1224;
inline constexpr uint32_t kVoruzizBoltHookAddress = 0x301FA8;  // "U512 1224 bolt", level 14
inline constexpr uint64_t kVoruzizBoltBlockBytes = 1632;
inline constexpr uint64_t kVoruzizBoltRopePoints = 32;
inline constexpr uint64_t kVoruzizBoltBranches = 4;
inline constexpr uint64_t kVoruzizBoltBranchSteps = 4;
inline constexpr uint64_t kVoruzizBoltTexture = 14;

namespace voruziz_bolt_pvar {
inline constexpr uint64_t kAnchor = 0;          // i32 level cuboid of the bolt's frame (level)
inline constexpr uint64_t kOnTime = 4;          // u16 frames (level)
inline constexpr uint64_t kOffTime = 6;         // u16 frames; 0 = never off (level)
inline constexpr uint64_t kSeekPlus = 8;        // u16 1: the end at +side is still to be found
inline constexpr uint64_t kSeekMinus = 10;      // u16 1: the end at -side is still to be found
inline constexpr uint64_t kDelay = 12;          // u16 frames before the first switch-on (level)
inline constexpr uint64_t kTimer = 16;          // u16 state timer
inline constexpr uint64_t kFlash = 18;          // i16 frames left of the flash; its low byte: running
inline constexpr uint64_t kColour = 20;         // u32 RGBA, red in the low byte
inline constexpr uint64_t kRoots = 24;          // 4 x u8: rope index of each branch's root
inline constexpr uint64_t kHalfWidth = 28;      // f32 hit half-width (level); 0 = harmless
inline constexpr uint64_t kRope = 32;           // 32 x vec4 rope points (w 1.0)
inline constexpr uint64_t kRopeVelocity = 544;  // 32 x vec4 (w 0)
inline constexpr uint64_t kBranch = 1056;       // step m of branch k at + 64 m + 16 k
inline constexpr uint64_t kBranchVelocity = 1312;
inline constexpr uint64_t kFlashLength = 1568;  // i32 frames
inline constexpr uint64_t kRadius = 1572;       // f32 |side|: the view sphere's radius
inline constexpr uint64_t kEndPlus = 1584;      // vec4 world end at +side
inline constexpr uint64_t kEndMinus = 1600;     // vec4 world end at -side
inline constexpr uint64_t kViewPoint = 1616;    // vec4 viewpoint of the frame hook (w 1.0)
}  // namespace voruziz_bolt_pvar

namespace voruziz_bolt_state {
inline constexpr uint8_t kStart = 0, kOff = 2, kOn = 3;
}

using BoltPoint = std::array<float, 3>;

// One ribbon quad: corners 0..3 as (x, y, z, u, v), anchor-local.
struct BoltRibbonQuad {
    std::array<std::array<float, 5>, 4> corners{};
    friend bool operator==(const BoltRibbonQuad&, const BoltRibbonQuad&) = default;
};

void voruziz_bolt_hazard_update(ServicesContext& ctx, uint64_t row);
// A new flash: its length, the rope, the branches and the particles; nothing
// without the anchor.
void voruziz_bolt_hazard_flash(ServicesContext& ctx, uint64_t row);
// One tick of a running flash: the count down, the drift of the upper rope
// and the branches, the roots re-attached, and the colour of the count.
void voruziz_bolt_hazard_drift(ServicesContext& ctx, uint64_t row);
// The ends found by rays, then the four sweeps carrying the hit.
void voruziz_bolt_hazard_hit(ServicesContext& ctx, uint64_t row);
// The hooks of "U512 1224 bolt": the viewpoint stored, and the ribbons.
void voruziz_bolt_hazard_frame_hook(ServicesContext& ctx, uint64_t row);
std::optional<FxPrimBatch> voruziz_bolt_hazard_fx(const MobyArray& table, const GameState& game, uint64_t row);

// The eye-facing ribbon along the points: one quad a segment, the first
// `widened` segments 0.2 wide across (P(i) - P(i+2)) x (P(i+1) - eye), the
// others closing to a line; a pointed ribbon starts at a point. A segment
// whose side direction has no length (or has no point two ahead) is a line.
std::vector<BoltRibbonQuad> bolt_ribbon_quads(const std::vector<BoltPoint>& points, const BoltPoint& eye,
                                              uint64_t widened, bool pointed);
// The rope's 32 points and branch k's four steps from the private block (x,
// y, z of each); empty when the block is too short.
std::vector<BoltPoint> bolt_points_list(const MobyArray& table, uint64_t row);
std::vector<BoltPoint> bolt_branch_points(const MobyArray& table, uint64_t row, uint64_t branch);
// The quad through the anchor's rotation rows and position, its four
// corners in the colour.
FxPrim bolt_quad_to_prim(const BoltRibbonQuad& quad, const std::array<BoltPoint, 3>& rows, const BoltPoint& origin,
                         uint32_t colour);

}  // namespace qz::game
