// The doom-bot dispenser (class 230, update kind 72): held in the hero's
// hand while the held-item class is 229, thrown along an arc that bounces,
// then, at rest, it lets out up to four doom bots (class 186) at quarter
// turns around itself and shrinks and fades away. Held and flying, it leaves
// a trail of type-32 particles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qz::game {

struct HeroRecord;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kBotDispenserClass = 230;
inline constexpr uint16_t kBotDispenserHeldClass = 229;
inline constexpr uint16_t kDoomBotClass = 186;

// The dispenser's private block (64 bytes).
namespace bot_dispenser_pvar {
inline constexpr uint64_t kBlockSize = 64;
inline constexpr uint64_t kThrowVelocity = 0;  // vec4, per tick
inline constexpr uint64_t kLobPoint = 16;      // vec4, the landing's first point
inline constexpr uint64_t kLobPoint2 = 32;     // vec4, its second point
inline constexpr uint64_t kBotFlags = 48;      // u32 handed to every bot
inline constexpr uint64_t kTrailTimer = 52;    // i32 ticks to the next trail particle
inline constexpr uint64_t kPhaseCount = 56;    // i16 rest ticks, then the release countdown
inline constexpr uint64_t kAimDone = 58;       // u16 non-zero: no more aiming
inline constexpr uint64_t kBotsReleased = 60;  // i32
}  // namespace bot_dispenser_pvar

// States of the dispenser.
namespace bot_dispenser_state {
inline constexpr uint8_t kNew = 0;
inline constexpr uint8_t kHeld = 1;
inline constexpr uint8_t kFlying = 2;
inline constexpr uint8_t kReleasing = 3;
inline constexpr uint8_t kVanishing = 4;
}  // namespace bot_dispenser_state

// The kind-72 update, once per tick.
void bot_dispenser_update(ServicesContext& ctx, uint64_t row);

// One type-32 trail particle at the dispenser (counted; a refusal counted as
// a miss). Without a particle system the spawn's two draws are still made.
void bot_dispenser_trail(ServicesContext& ctx, uint64_t row);

// A dispenser standing on a moby with a trigger record is carried with it.
void bot_dispenser_ground(ServicesContext& ctx, uint64_t row);

// The hero's platform motion while he stands on a moby with a trigger
// record (an infinity or NaN lane becomes the largest finite value of its
// sign); none otherwise.
std::optional<std::array<float, 3>> hero_platform_motion(const HeroRecord& hero, const MobyArray& mobys);

// A doom bot at `position` with the velocity and the flag word; nothing when
// no moby could be made.
void spawn_doom_bot(ServicesContext& ctx, uint32_t flags, const std::array<float, 4>& position,
                    const std::array<float, 4>& velocity);

}  // namespace qz::game
