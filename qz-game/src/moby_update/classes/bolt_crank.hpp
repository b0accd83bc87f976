// The bolt crank (class 280) and the parts it drives: the rotor (class 641)
// and the slider (class 665). The hero engages the crank with the wrench,
// walks round it in hero state 59, and every angle he travels turns it; its
// progress (0..1) turns the rotors and moves the sliders. A crank let go
// early unwinds to 0; one that reaches 1 sinks into its socket, is recorded
// for the rest of the game and may release its mission and set a respawn
// point. Plain single precision with the host maths; the one console add is
// the height of the ground probe under the circling hero.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct HeroRecord;
struct ServicesContext;

inline constexpr uint16_t kBoltCrankClass = 280;
inline constexpr uint16_t kCrankRotorClass = 641;
inline constexpr uint16_t kCrankSliderClass = 665;

// The crank's private variables; the level fills the view cuboid, the view
// values, the turns, the respawn cuboid and the repeat word.
namespace crank_pvar {
inline constexpr uint64_t kProgress = 0;        // f32 0..1, read by the driven parts
inline constexpr uint64_t kIdleTicks = 20;      // i32 ticks since the hero let go
inline constexpr uint64_t kTurned = 24;         // f32 angle travelled in this engagement
inline constexpr uint64_t kOrbitSpeed = 28;     // f32
inline constexpr uint64_t kViewCuboid = 32;     // i32, -1 none
inline constexpr uint64_t kFallSpeed = 36;      // f32
inline constexpr uint64_t kViewA = 40;          // f32
inline constexpr uint64_t kViewB = 44;          // f32
inline constexpr uint64_t kTurns = 48;          // f32 full turns for progress 1
inline constexpr uint64_t kRespawnCuboid = 52;  // i32, -1 none
inline constexpr uint64_t kRepeat = 56;         // i32: non-zero returns to idle at the end
inline constexpr uint64_t kRestHeight = 60;     // f32
inline constexpr uint64_t kSize = 64;
}  // namespace crank_pvar

namespace rotor_pvar {
inline constexpr uint64_t kCrank = 0;       // i32 the crank's slot
inline constexpr uint64_t kStartAngle = 4;  // f32
inline constexpr uint64_t kEndAngle = 8;    // f32 degrees in the level data, radians after the start
inline constexpr uint64_t kSize = 12;
}  // namespace rotor_pvar

namespace slider_pvar {
inline constexpr uint64_t kCrank = 0;   // i32 the crank's slot
inline constexpr uint64_t kStartX = 4;  // f32
inline constexpr uint64_t kStartY = 8;  // f32
inline constexpr uint64_t kEndX = 12;   // f32
inline constexpr uint64_t kEndY = 16;   // f32
inline constexpr uint64_t kVoice = 20;  // i32 the moving sound's voice, -1 none
inline constexpr uint64_t kLastProgress = 24;  // f32
inline constexpr uint64_t kSize = 28;
}  // namespace slider_pvar

// Crank states.
namespace crank_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kIdle = 1;
inline constexpr uint8_t kCranking = 3;
inline constexpr uint8_t kSinking = 4;
inline constexpr uint8_t kDone = 5;
}  // namespace crank_state

inline constexpr uint32_t kHeroCrankState = 59;

// What the crank reads of the hero each tick, infinities and NaNs made the
// largest finite value of their sign.
struct CrankInput {
    float stick_x = 0, stick_y = 0;
    float x = 0, y = 0, z = 0;
    float heading = 0;
    uint32_t held_item = 0;
    int32_t release_timer = 0;  // ticks in the current hero state
    float aim_heading = 0;
    uint8_t body = 0;
    uint8_t current_sequence = 0;
    uint8_t next_sequence = 0;
    uint8_t anim_flags = 0;
    bool anchor = false;
    bool sequences_differ = false;
    bool attack = false;  // Square pressed in one of the newest seven pad entries
};
CrankInput crank_input_snapshot(const HeroRecord& hero);

// The hero within 1.75 of the crank (horizontally), on foot, facing it
// (within pi/2), 0.3 above its height (by less than 0.2), the wrench in
// hand, the anchor present and attack pressed.
bool crank_engage_test(const CrankInput& in, float crank_x, float crank_y, float crank_z);

struct CrankSpeeds {
    float orbit = 0;
    float fall = 0;
    float radial = 0;
};

struct CrankOrbit {
    bool moved = true;
    uint8_t sequence = 63;
    int32_t blend = 7;
    float x = 0, y = 0, z = 0;
    float heading = 0;
    float tangent = 0;
    float bearing_before = 0;
    float bearing_after = 0;
    uint8_t anim_byte = 0;
};

// One tick of the hero's walk on the circle of radius 1.05 round the crank:
// the stick pushes him along it, the radial speed pulls him back onto it,
// his heading turns toward the tangent (clockwise with `clockwise`) and he
// falls onto the ground below. The speeds are updated.
CrankOrbit crank_orbit_step(ServicesContext& ctx, const CrankInput& in, float crank_x, float crank_y,
                            CrankSpeeds& speeds, bool clockwise);

// The crank's heading following the hero's bearing round it, 15 degrees ahead,
// at most 3 degrees a tick and never more than 60 degrees behind.
float crank_follow_heading(float heading, float bearing);

// A finished crank's mission and respawn point: nothing without a respawn
// cuboid or when the mission is open already.
void crank_complete(ServicesContext& ctx, uint64_t crank);

// Keeps `length` private bytes of the moby at `offset` in the visit records.
void crank_record_progress(ServicesContext& ctx, uint64_t viewer, uint64_t moby, uint16_t offset, uint8_t length);

// Kind 18.
void bolt_crank_update(ServicesContext& ctx, uint64_t slot);
// Kind 19: rotation x from the start angle to the end angle with the crank's progress.
void crank_rotor_update(ServicesContext& ctx, uint64_t slot);
// Kind 20: position x, y from the start point to the end point with the
// crank's progress, with the moving sound while it changes.
void crank_slider_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
