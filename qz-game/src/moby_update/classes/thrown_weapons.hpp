// The routines the thrown weapons (the mine and the bomb) share: where a
// throw will land, the flying mine's contact response and its settling, the
// point beside the hero from which the aim preview starts, and the frame's
// aim lines. Plain single precision with the host maths, except the
// half-unit lift of the contact's ground probe (a console add); coordinates
// with a zero exponent become signed zeros before they go to a query.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct HeroRecord;
struct MobyArray;
struct ServicesContext;

using ThrowVec = std::array<float, 3>;

// A moby left out of a query: present, and its row.
struct ThrowExclusion {
    bool present = false;
    uint64_t row = 0;
};

// What predict_throw_landing is asked.
struct ThrowPrediction {
    ThrowExclusion first_exclusion;  // left out of the segment origin -> start
    ThrowExclusion sweep_exclusion;  // left out of the arc's segments
    // A hit on the own row counts only while fewer than 290 steps are left
    // (first segment) or 291 (arc); the other row likewise (first segment:
    // refused while more than 289 are left).
    bool own_flag = false;
    uint64_t own_row = 0;
    bool other_flag = false;
    uint64_t other_row = 0;
    // 0: every moby hit counts; 2: none does; any other: one counts while the
    // hit lies less than rise_limit above the start height.
    uint32_t mode = 0;
    float rise_limit = 0.0f;
    ThrowVec start{};
    ThrowVec velocity{};  // per tick
    int32_t steps = 0;    // 10-tick steps of the arc plus 1; 0 or 1: no arc
    float gravity = 0.0f;
    ThrowVec origin{};
    bool fast = false;       // x, y velocity x 1.5, z velocity / 1.5
    uint8_t test_first = 0;  // 1: the segment origin -> start is tested first
};

inline constexpr uint32_t kThrowOnSurface = 0;
inline constexpr uint32_t kThrowOnMoby = 1;
inline constexpr uint32_t kThrowNoLanding = 2;

// Where it lands.
struct ThrowLanding {
    uint32_t tag = kThrowNoLanding;
    uint64_t moby_row = 0;
    uint64_t hit_kind = 0;
    uint64_t hit_row = 0;
    ThrowVec point{};
    ThrowVec normal{};
    friend bool operator==(const ThrowLanding&, const ThrowLanding&) = default;
};

// The style of the thrown weapons' aim lines.
inline constexpr LineStyle kThrowLineStyle{17, 18, 180, 1.0f, 0x80808080u, 1};

// One ten-tick step of the arc from p: x and y by 10 v, z by the sum of
// the ten ticks' z speeds u, u - g, u - 2 g, ... u - 9 g (each k g one
// product); the z speed after it is u - 10 g.
struct ThrowArcStep {
    ThrowVec next{};
    float speed = 0.0f;
};
ThrowArcStep throw_arc_step(const ThrowVec& p, const ThrowVec& v, float u, float g);

// The arc as a chain of ten-tick collision segments (query flags 18); see
// the header of each case in the source.
ThrowLanding predict_throw_landing(const ThrowPrediction& request, ServicesContext& ctx);

// Landed on the moby at `row`: its position, the hit's normal.
ThrowLanding landing_on_moby(const MobyArray& mobys, uint64_t row, const ThrowVec& hit_normal);

// What the flying mine met.
struct MineContactInput {
    bool stuck = false;  // already stuck: the stick-on-contact answer
    bool hit = false;
    std::array<float, 4> hit_velocity{};  // the velocity at the hit
    std::array<float, 4> hit_normal{};
    ThrowVec point{};  // the contact point
    std::array<float, 4> velocity{};
    bool moby_present = false;
    uint64_t moby_row = 0;
};

// Private-block offsets the contact and the settling write (the mine's
// layout).
namespace thrown_field {
inline constexpr uint64_t kVelocity = 0;        // f32 x4
inline constexpr uint64_t kArmDelay = 52;       // i16
inline constexpr uint64_t kSupport = 76;        // i32 row + 1
inline constexpr uint64_t kSoundHandle = 104;   // i32, -1 none
inline constexpr uint64_t kBobAmplitude = 108;  // f32
inline constexpr uint64_t kBobAngle = 112;      // f32
inline constexpr uint64_t kBobStart = 116;      // i32 frame
}  // namespace thrown_field

inline constexpr uint16_t kThrownMineClass = 74;

// A bounce (not stuck, a hit no steeper than -0.16333334 in z): pushed off
// the surface, reflected and damped, sticking on a floor when slow or on a
// moby with a trigger record; else stuck on contact: the explode byte set,
// the reflected velocity at length 0.033333335 and the unit normal handed
// back.
void mine_contact(const MineContactInput& contact, ServicesContext& ctx, uint64_t row,
                  std::array<float, 4>& out_velocity, std::array<float, 4>& out_normal);

// The mine comes to rest: state 1, its chase sound stopped, no z velocity,
// arming delay 120, no support.
void mine_settle(ServicesContext& ctx, uint64_t row);

// The point beside the hero's hand, `lift` above the hero (the mine passes
// 0.49082).
ThrowVec hero_hand_point(const HeroRecord& hero, float lift);

// Appends a line to this frame's list: a new frame empties it first; a
// 65th line of one frame is dropped.
void push_line_effect(LineEffects& list, uint64_t frame, const LineEffect& record);

}  // namespace qz::game
