// The ravazi hover ship (class 631, unit "U139 631") and its sweep point
// (class 848, unit "U139 848"). The ship waits out of play until the hero
// enters its wake cuboid, flies in along an entry spline, then hovers along
// one of two attack paths keeping its distance from the hero, turns its
// two-joint turret toward the target and, while the hero is inside its fire
// cuboid, launches sweep points that its beam follows. The exit cuboid sends
// it along an exit spline (possibly onto its other path) or up and away. It
// carries a passenger, recoils when shot and explodes when its health is
// spent. Plain single precision with the host maths; the cosines and sines
// of the bob and the banking through the console's sine.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;
struct GameState;
struct HitTemplate;

inline constexpr uint16_t kHoverShipClass = 631;
inline constexpr uint16_t kHoverShipSweepClass = 848;

// The ship's private block (600 bytes; a shorter one does nothing).
namespace hover_ship_field {
inline constexpr uint64_t kHealth = 32;       // f32; the defence block starts here
inline constexpr uint64_t kAliveMarker = 46;  // u8, 1 while alive
inline constexpr uint64_t kAlertNotice = 56;  // u32, set by others
inline constexpr uint64_t kFlash = 96;        // the hit-flash record
inline constexpr uint64_t kFlashStrength = 103;
inline constexpr uint64_t kWaypointA = 288;   // u32
inline constexpr uint64_t kSplineA = 304;     // i32
inline constexpr uint64_t kAttackA = 308;     // i32, -1 removes the ship
inline constexpr uint64_t kWaypointB = 336;   // u32
inline constexpr uint64_t kSplineB = 352;     // i32
inline constexpr uint64_t kAttackB = 356;     // i32, -1 none
inline constexpr uint64_t kYawManip = 384, kPitchManip = 448;
inline constexpr uint64_t kTurnSpeed = 512;   // f32
inline constexpr uint64_t kFireCooldown = 516;  // i16
inline constexpr uint64_t kPause = 518;       // i16
inline constexpr uint64_t kFireCuboid = 520;  // i32
inline constexpr uint64_t kExitCuboidA = 524; // i32
inline constexpr uint64_t kBobPhase = 528;    // f32
inline constexpr uint64_t kSpeed = 532;       // f32 distance a tick
inline constexpr uint64_t kRollSpeed = 536, kPitchSpeed = 540;
inline constexpr uint64_t kTurretYaw = 544, kTurretYawSpeed = 548;
inline constexpr uint64_t kTurretPitch = 552, kTurretPitchSpeed = 556;
inline constexpr uint64_t kExitSplineA = 560, kExitSplineB = 564;  // i32
inline constexpr uint64_t kPassenger = 568;   // i32, -1 none
inline constexpr uint64_t kActivePath = 572;  // u32, 0 = A, 1 = B
inline constexpr uint64_t kSweepLink = 576;   // u32, sweep point + 1, 0 none
inline constexpr uint64_t kExitCuboidB = 580; // i32
inline constexpr uint64_t kWakeCuboid = 584;  // i32, -1 once woken
inline constexpr uint64_t kEntrySpline = 588; // i32
inline constexpr uint64_t kVoice = 592;       // i32, -1 none
inline constexpr uint64_t kAlertTimer = 596;  // i32 ticks
inline constexpr uint64_t kSize = 600;
}  // namespace hover_ship_field

namespace hover_ship_state {
inline constexpr uint8_t kSetUp = 0, kEntry = 1, kAttack = 2, kLeaving = 3, kPause = 4, kDestroyed = 5;
}

// The two ways of following a spline.
enum class HoverFollow : uint8_t { Entry = 0, Patrol = 1 };

// The console cosine and sine: an angle whose exponent field is 0 passes as
// a zero of its sign; an infinite or undefined result becomes the largest
// finite float of its sign.
float hover_ship_cos(float angle);
float hover_ship_sin(float angle);
// Both from one evaluation.
struct HoverSinCos {
    float cos = 0.0f, sin = 0.0f;
};
HoverSinCos hover_ship_sincos(float angle);
// Into [-pi, pi): pi taken off twice at pi or more (and from NaN), added
// twice below -pi.
float hover_ship_wrap(float angle);

// The first point of spline s (four lanes); false when it has none. The
// index must lie inside the spline table.
bool hover_ship_spline_start(const GameState& game, int32_t s, std::array<float, 4>& point);
// The w lane of each point but the last two becomes the length of the
// segment that starts there.
void hover_ship_spline_lengths(GameState& game, int32_t s);

// Moves rotation angle `axis` (0 about x, 1 about y, 2 about z) toward the
// target with a damped speed kept at `speed_at`; a step never passes the target.
void hover_ship_seek_tilt(MobyArray& t, uint64_t moby, uint32_t axis, float target, float gain, float damping,
                          float limit, uint64_t speed_at);
// Moves the ship by the step and banks it by its speed and the step's
// direction against the heading.
void hover_ship_move_and_bank(MobyArray& t, uint64_t moby, const std::array<float, 4>& step, float divisor);
// Turns the turret toward `aim` and returns the gun's world position.
std::array<float, 4> hover_ship_aim_turret(ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& aim);
// One tick of flight along spline s toward its end.
void hover_ship_follow_path(ServicesContext& ctx, uint64_t moby, int32_t s, const std::array<float, 4>& target,
                            HoverFollow mode);
// One tick of the attack run (state 2).
void hover_ship_attack_run(ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& target);
// Pauses 15 frames, then attacks.
void hover_ship_pause_then_attack(MobyArray& t, const GameState& game, uint64_t moby);

void hover_ship_init(ServicesContext& ctx, uint64_t moby);
void hover_ship_bob_and_carry(ServicesContext& ctx, uint64_t moby);

// The ship's update ("U139 631").
void hover_ship_update(ServicesContext& ctx, uint64_t moby);

// ---- The sweep point (class 848, unit "U139 848") -------------------------------------
//
// Launched from the ship's gun toward its target: it glides toward the
// target's height, curves toward the target while the target stays in front
// of it, and once it is farther from its owner than the owner hovers above
// the target the owner's beam bursts toward it every 6 frames and the
// owner's beam sound plays. It ends when its life runs out or its owner is
// gone (or, for an owner of class 233, enters state 1 or 64), stopping the
// owner's beam sound.

// The sweep point's private block (28 bytes; a shorter one does nothing).
namespace hover_sweep_field {
inline constexpr uint64_t kVelocityX = 0, kVelocityY = 4;  // f32 a tick
inline constexpr uint64_t kClimb = 8;                      // f32 vertical step a tick
inline constexpr uint64_t kAimHeight = 12;                 // f32
inline constexpr uint64_t kOwner = 16;                     // i32 owner + 1, 0 none
inline constexpr uint64_t kLife = 20;                      // i32 ticks
inline constexpr uint64_t kSide = 24;                      // u32, the beam's side toggle
inline constexpr uint64_t kSize = 28;
}  // namespace hover_sweep_field

inline constexpr uint8_t kHoverSweepFlying = 1, kHoverSweepEnding = 2;
// The other class whose sweep points carry its beam voice (at 440).
inline constexpr uint16_t kHoverSweepTurretOwnerClass = 233;

// The owner's beam: one burst of bolts from the owner's gun toward the
// sweep point along `heading`, the hit message handed to what they strike.
class BeamBursts {
public:
    virtual ~BeamBursts() = default;
    virtual void beam_burst(ServicesContext& ctx, uint64_t sweep, uint64_t owner, float heading,
                            const HitTemplate& message) = 0;
};

// The gun tracer's shot: the sweep point's side toggle picks the owner's
// joint 3 or 2 as the muzzle; sparks, the flash and the tracer fly from it,
// and what the barrel and the probes strike takes the message.
class GameBeamBursts final : public BeamBursts {
public:
    void beam_burst(ServicesContext& ctx, uint64_t sweep, uint64_t owner, float heading,
                    const HitTemplate& message) override;
};

// The sweep point's update ("U139 848").
void hover_ship_sweep_update(ServicesContext& ctx, uint64_t moby);
void hover_ship_sweep_update_with(ServicesContext& ctx, uint64_t moby, BeamBursts& beams);

}  // namespace qz::game
