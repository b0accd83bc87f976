// The dedaza gunner (class 427, unit "U164 427"): a legged enemy that guards
// one of two areas, keeps its distance from the hero, fires bursts of three
// shots from the gun it carries (a class-499 child at its joint 1), strikes
// when the hero comes close, flinches, slides back or is knocked down when
// hit, and bursts into debris along its body's outline when it dies. Plain
// single precision with the host maths; frame counts and the death burst's
// draws through the console operations.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct DamageRecord;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kDedazaGunnerClass = 427;

// The gunner's private block (528 bytes; a shorter one does nothing).
namespace dedaza_gunner_field {
inline constexpr uint64_t kHealth = 32;        // f32; the defence block starts here
inline constexpr uint64_t kAlive = 46;         // u8, 1 while it lives
inline constexpr uint64_t kHitNotice = 56;     // u32, set by other objects
inline constexpr uint64_t kFlash = 96;         // the colour-flash record
inline constexpr uint64_t kFlashLength = 103;  // u8
inline constexpr uint64_t kKnockDown = 112;    // the flight record of a fatal hit
inline constexpr uint64_t kFallSpeed = 208;
inline constexpr uint64_t kHome = 212;         // f32, the height at the first tick
inline constexpr uint64_t kLastFrame = 216;
inline constexpr uint64_t kSight = 220;
inline constexpr uint64_t kAreaA = 224, kAreaB = 228;  // i32 path indices
inline constexpr uint64_t kAreaSelect = 232;   // u16, nonzero: area A
inline constexpr uint64_t kTurnRate = 236;
inline constexpr uint64_t kHitLock = 240;      // u16
inline constexpr uint64_t kFireCooldown = 242; // u16
inline constexpr uint64_t kSlide = 244;        // f32
inline constexpr uint64_t kGun = 248;          // u32, the gun's index + 1
inline constexpr uint64_t kStartAlerted = 252; // u8
inline constexpr uint64_t kShotsLeft = 253;    // u8
inline constexpr uint64_t kAggravation = 254;  // u8
inline constexpr uint64_t kRunHold = 255;      // u8
inline constexpr uint64_t kRetreatCooldown = 264;  // i32
inline constexpr uint64_t kHeadManip = 272, kHeadYaw = 376;
inline constexpr uint64_t kBodyManip = 400, kBodyYaw = 504;
inline constexpr uint64_t kSize = 528;
}  // namespace dedaza_gunner_field

// The gunner's states: 0 first tick, 1 idle, 2 walking to the retreat
// point, 3 running, 4 a hop, 5 aiming, 6 a burst, 7 a strike, 8 to 10
// knocked back, 11 knocked down.
namespace dedaza_gunner_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kWalk = 2, kRun = 3, kHop = 4, kAim = 5, kBurst = 6, kStrike = 7,
                         kLight = 8, kSlideBack = 9, kHeavy = 10, kDown = 11;
}

// The per-tick view of the target the retreat decision reads.
struct GunnerSense {
    std::array<float, 4> retreat_point{};
    float target_distance = 0;
    float retreat_distance = 0;
    bool aggravated = false;
};

// Starts a walk (state 2, far target) or a run (state 3, near target, no
// retreat cooldown) to the retreat point; false when aggravated, too close
// to the target or already at the point.
bool gunner_try_retreat(ServicesContext& ctx, uint64_t moby, const GunnerSense& sense, int32_t far_blend,
                        int32_t near_blend);

int16_t gunner_fire_cooldown(const MobyArray& t, uint64_t moby);
// The cooldown set to n scaled frames (its low 16 bits), which it returns.
int32_t gunner_set_fire_cooldown(ServicesContext& ctx, uint64_t moby, int32_t n);
// The direction to (x, y) within 15 degrees of the heading.
bool gunner_facing_point(const MobyArray& t, uint64_t moby, float x, float y);

// The death burst: the gun removed, 172 debris particles along fourteen
// segments of the body's outline with two sparks at each, and the gunner
// removed.
void gunner_explode(ServicesContext& ctx, uint64_t moby);

// The entry the moby's damage slot names when it is the moby's own and
// carries a hit bit (0x210000); an entry of its own without one frees the
// slot. No hit is a record of source kind 2. The brawler reads its hits so
// too.
DamageRecord gunner_hit_record(ServicesContext& ctx, uint64_t moby);

// The gunner's update ("U164 427").
void dedaza_gunner_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
