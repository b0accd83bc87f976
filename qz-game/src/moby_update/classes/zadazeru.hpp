// The Zadazeru's guided bomb (class 172) and the flight zones (class 832)
// that keep it in bounds.
//
// The hero's launcher hands the bomb its heading, pitch and start point; the
// player then flies it with the left stick (the cross button boosts, the
// circle button detonates once the first second is over) while the view
// follows it through camera commands of kind 8, a green overlay is on and
// the help texts are held back. An exhaust glow (class 179) rides on its
// tail. It detonates on touching the level or a moby; afterwards the view
// lingers on the blast before it returns to the hero. A flight zone ends the
// flight when the bomb stays outside all of its zones for too long.
//
// Plain single precision with the host maths; the console operations are
// only the random draws and the frame scaling.
//
// Bomb private block (128 bytes at launch, grown to 208): 4 speed (f32);
// 16 life (i32); 20 camera on (i32); 24, 28 smoothed stick x and y (f32);
// 32 glow slot + 1 (i32, 0 none); 44 flight voice (i32, -1 none); 68 hover
// height (f32); 72 target speed (f32); 80 and 144 the joint manipulators of
// the two fins (64 bytes each).
//
// Flight zone block (more than 323 bytes, from the level): 20 zones of 16
// bytes {i32 outline (-1 none), f32 z low, f32 z high, i32 cuboid (-1
// none)}; 320 the ticks the bomb has spent outside all of them (i32).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/hero/gadgets/zadazeru.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint16_t kZadazeruGlowClass = 179;
inline constexpr uint16_t kFlightZoneClass = 832;

namespace zadazeru_pvar {
inline constexpr uint64_t kSpeed = 4, kLife = 16, kCameraOn = 20, kSteerX = 24, kSteerY = 28, kGlow = 32,
                          kVoice = 44, kHover = 68, kTargetSpeed = 72, kFin0 = 80, kFin1 = 144;
inline constexpr uint64_t kLaunchBlock = 128, kBlock = 208;
// The glow's block: the bomb's state (253: go), the bomb's hidden bit, the
// hero count and the glow's size.
inline constexpr uint64_t kGlowParentState = 8, kGlowParentFlag = 9, kGlowHeroCount = 10, kGlowSize = 12,
                          kGlowBlock = 16;
}  // namespace zadazeru_pvar

namespace flight_zone_pvar {
inline constexpr uint64_t kZones = 0, kZoneCount = 20, kZoneSize = 16, kOutside = 320, kMinBlock = 324;
}  // namespace flight_zone_pvar

// The bomb's starting life in ticks: 3000 scaled.
int32_t zadazeru_start_life(const ServicesContext& ctx);

struct ZadazeruLaunchRecord {
    float heading = 0;
    float pitch = 0;
    ZadazeruPoint from{};
    ZadazeruPoint start{};
};

// Holds the help texts back (unless they are held already), then launches.
ZadazeruLaunchReport zadazeru_launch_hook(const ZadazeruLaunchRecord& record, ServicesContext& ctx);

// Spawns the bomb and its glow at the start point, starts its view,
// overlay, camera and flight sound; a bomb whose start point lies behind a
// wall seen from `from` is put at the wall and detonates on its first tick.
// Not launched without a free slot.
ZadazeruLaunchReport zadazeru_launch(ServicesContext& ctx, float heading, float pitch, const ZadazeruPoint& from,
                                     const ZadazeruPoint& start);

// Kind 57.
void zadazeru_update(ServicesContext& ctx, uint64_t row);
// Ends the flight: the view back to the hero (who returns to standing), the
// overlay and the help hold off, the glow told to go and the bomb removed.
void zadazeru_end_view(ServicesContext& ctx, uint64_t row);
// The blast (none on the hero), five blast effects around the point, and
// the lingering, slowed bomb; `life` the life counter of this tick.
void zadazeru_detonate(ServicesContext& ctx, uint64_t row, bool hit_hero, int32_t life);
void zadazeru_blast_fx(ServicesContext& ctx, uint64_t row);
void zadazeru_sync_linked(ServicesContext& ctx, uint64_t row);
void zadazeru_fins(ServicesContext& ctx, uint64_t row);
void zadazeru_stop_voice(ServicesContext& ctx, uint64_t row);
void zadazeru_camera_command(ServicesContext& ctx, uint64_t row);
void zadazeru_overlay_off(ServicesContext& ctx, uint8_t mode, uint8_t argument);

// Kind 56.
void flight_zone_update(ServicesContext& ctx, uint64_t row);

struct FlightZone {
    int32_t outline = -1;
    float z_low = 0, z_high = 0;
    int32_t cuboid = -1;
};
// The zones of a flight zone's block.
std::vector<FlightZone> flight_zones_of(std::span<const uint8_t> block);
// Whether the point lies in any zone: in an outline (in x and y) strictly
// between its heights, or in a level cuboid.
bool flight_zone_contains(const GameState& game, std::span<const FlightZone> zones, const std::array<float, 3>& p);

// The bomb's class as the hero's launcher reaches it.
class ZadazeruClassLauncher final : public ZadazeruLauncher {
public:
    ZadazeruLaunchReport launch(ServicesContext& ctx, float heading, float pitch, const ZadazeruPoint& origin,
                                const ZadazeruPoint& point) override {
        return zadazeru_launch_hook({heading, pitch, origin, point}, ctx);
    }
};

}  // namespace qz::game
