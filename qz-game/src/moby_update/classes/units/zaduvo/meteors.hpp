// The meteor shower of level 9: a controller that fills the sky with meteors
// flying along its path around the hero and drops meteors that land, burst
// and break up; the debris of the sinking ones; and the shatter that other
// units call directly, which breaks a linked moby into twelve pieces about
// the caller.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The offset of the caller's link word (the linked moby's index + 1, an i32);
// the caller's block holds at least 528 bytes.
inline constexpr uint64_t kMeteorShatterLink = 524;

// When the caller's link names a moby: the shatter sound on the caller,
// twelve pieces (four of class 357, the rest 358 or 359) thrown from the
// caller's position as children of the linked moby, the linked moby removed
// and the link word set to 0.0. Nothing otherwise.
void zaduvo_meteors_shatter(ServicesContext& ctx, uint64_t row);

// Private variables of the shower's mobys (a 96-byte block; the debris
// pieces keep a 16-byte block with their velocity at 0).
namespace zaduvo_meteors_pvar {
// Controller and sky meteor.
inline constexpr uint64_t kOffset = 0;    // a sky meteor's sideways offset (x, y, z)
inline constexpr uint64_t kSpeed = 12;    // along the path per tick
inline constexpr uint64_t kPath = 16;     // i32 index in the game state's path table
inline constexpr uint64_t kSegment = 20;  // i32
inline constexpr uint64_t kLive = 24;     // i32, the controller's live sky meteors
inline constexpr uint64_t kTimer = 28;    // u32, the controller's launch timer
inline constexpr uint64_t kPoint = 32;    // vec4, the current point on the path
inline constexpr uint64_t kCentre = 48;   // vec4, the path's centre
inline constexpr uint64_t kSpinX = 64, kSpinY = 68;
inline constexpr uint64_t kStarted = 72;     // 1 once the controller's first run is done
inline constexpr uint64_t kKind = 76;        // 1 falling meteor, 2 chunk, else controller or sky meteor
inline constexpr uint64_t kController = 80;  // a sky meteor's controller index + 1
// Falling meteor: true position at 0, landing point at 32.
inline constexpr uint64_t kTrue = 0;
inline constexpr uint64_t kLanding = 32;
inline constexpr uint64_t kBaseScale = 80;
inline constexpr uint64_t kFallSpeed = 84;
inline constexpr uint64_t kVoice = 88;  // i32, -1 none
// Chunk: velocity at 0, true position at 32, base scale at 80.
inline constexpr uint64_t kChunkVelocity = 0;
inline constexpr uint64_t kChunkTrue = 32;
inline constexpr uint64_t kBlock = 96;
inline constexpr uint64_t kDebrisBlock = 16;
}  // namespace zaduvo_meteors_pvar

// The meteor kinds at byte 76.
inline constexpr uint32_t kMeteorFalling = 1, kMeteorChunk = 2;

// The registry routine of the controller and the three meteor kinds.
void zaduvo_meteors_update(ServicesContext& ctx, uint64_t row);
// The registry routine of the debris pieces (class 417).
void zaduvo_meteors_debris_update(ServicesContext& ctx, uint64_t row);

struct ZaduvoMeteorSpawn {
    bool spawned = false;
    uint64_t row = 0;
    friend bool operator==(const ZaduvoMeteorSpawn&, const ZaduvoMeteorSpawn&) = default;
};
// A falling meteor bound for a random landing point within 250 of (256, 256).
ZaduvoMeteorSpawn zaduvo_meteors_drop(ServicesContext& ctx);
// A sky meteor at the start of the controller's path, counted as live by it.
ZaduvoMeteorSpawn zaduvo_meteors_launch_sky(ServicesContext& ctx, uint64_t controller);

}  // namespace qz::game
