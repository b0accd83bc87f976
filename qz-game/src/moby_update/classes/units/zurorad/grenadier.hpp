// The zurorad grenadier (class 333): a soldier that fights from cover. It
// picks a cover moby among the members of its moby group, walks to it,
// settles in, and steps out to throw at its target when the target is 8 to
// 20 away and it is in the camera's view, or at once when alerted. Hits knock
// it back and send it to a new cover; killed, it is thrown back and bursts.
// Its block is grown to 368 bytes. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kGrenadierClass = 333;
inline constexpr uint64_t kGrenadierBlock = 368;

namespace grenadier_pv {
inline constexpr uint64_t kHealth = 32, kAlert = 56, kWalkOut = 64, kFlash = 96, kFlashValue = 103, kMotion = 112;
inline constexpr uint64_t kWalker = 208, kCover = 288, kLastGrenade = 292, kThrowCountdown = 296, kTurnSpeed = 300;
inline constexpr uint64_t kCoverCountdown = 308, kHeadManip = 352;
}  // namespace grenadier_pv

namespace grenadier_state {
inline constexpr uint8_t kStart = 0, kToCover = 1, kInCover = 3, kStepOut = 4, kThrowing = 5, kSettling = 6;
inline constexpr uint8_t kKnocked = 90, kAwaitSequence = 91, kKnockedB = 92, kKnockedC = 93, kDying = 99;
inline constexpr uint8_t kBurstDone = 100;
}  // namespace grenadier_state

// The target of the tick (x, y and the fourth lane) and its flat distance.
struct GrenadierSense {
    float x = 0, y = 0, w = 0;
    float distance = 0;
};

// The update routine of "U294 333": the throw (state 5) is the grenade's
// (grenade.hpp), the death burst (state 99) grenadier_burst.hpp's.
void zurorad_grenadier_update(ServicesContext& ctx, uint64_t moby);

struct CoverPick {
    bool found = false;
    uint64_t index = 0;
};
// The cover among the grenadier's group: toward the hero when one lies
// within a right angle of it, else by distance (16 the preferred reach);
// members of class 333 and claimed ones (unit byte non-zero) are skipped.
CoverPick grenadier_pick_cover(ServicesContext& ctx, uint64_t moby);
// A new pick claimed and the old cover released; the old one kept when
// nothing is found.
void grenadier_repick_cover(ServicesContext& ctx, uint64_t moby);
// Whether the direction from the camera to the grenadier lies within 32
// degrees of the camera's heading.
bool grenadier_in_camera_view(const ServicesContext& ctx, uint64_t moby);
// The sequence from frame 0, unless it is the last started one.
void grenadier_play_sequence(ServicesContext& ctx, uint64_t moby, uint8_t sequence, int32_t blend);
// Sequence 4, state 1 and a cover countdown of 240 frames.
void grenadier_back_to_cover(ServicesContext& ctx, uint64_t moby, int32_t blend);
// The knock-back away from the hero with the two launch factors.
void grenadier_knockback_setup(ServicesContext& ctx, uint64_t moby, float horizontal, float vertical,
                               uint8_t sequence);

}  // namespace qz::game
