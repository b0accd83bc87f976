// The flying infobot's flight: turning toward a heading with a limited
// rate, levelling out, moving toward a point with a bank, and speeding up
// or braking toward the end of a path. Plain single-precision arithmetic
// with the host-maths sine, cosine and atan2; the rates and the speed live
// in the moby's private block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace infobot_flyer_pvar {
inline constexpr uint64_t kSpeed = 96, kPitchRate = 100, kRollRate = 104, kTurnRate = 108, kBlock = 208;
inline constexpr uint64_t kStartsVisible = 0, kPlanet = 4, kActiveEntry = 8, kRequestBytes = 12, kPulse = 16;
inline constexpr uint64_t kCarrierKey = 80, kCarrier = 84, kDropPath = 88, kOrbit = 92, kEscapePaths = 112;
inline constexpr uint64_t kRadius = 164, kSelector = 168, kHomeHeading = 172, kCatchable = 176, kHome = 192;
inline constexpr uint64_t kEscapePathCount = 8;
}  // namespace infobot_flyer_pvar

// Flight constants.
inline constexpr float kFlyerTurnGain = 0.01f, kFlyerTurnDamping = 0.3f, kFlyerTurnLimit = 0.1f;
inline constexpr float kFlyerCircleGain = 0.41887906f, kFlyerCircleDamping = 0.41887906f,
                       kFlyerCircleLimit = 0.20943953f;
inline constexpr float kFlyerSpeedStep = 0.004444445f, kFlyerTopSpeed = 0.26666668f, kFlyerBraking = 0.00888889f;

// Into −π..π: at or above π (or not a number) loses 2π, below −π gains 2π.
float infobot_wrap(float a);

// The heading turned toward `target`: the rate follows the wrapped error
// (gain g, damping c), limited to ±limit and to the error itself.
void flyer_turn(MobyArray& table, uint64_t slot, float target, float gain, float damping, float limit);
// Roll and pitch brought back toward 0 at their own rates.
void flyer_level_out(MobyArray& table, uint64_t slot);
// One move toward `target` at the current speed, banking into the turn.
void flyer_move(MobyArray& table, uint64_t slot, const Ps2Vec& target);
// Brakes when the end is within the braking distance (not below `floor`),
// else speeds up to the top speed.
void flyer_speed(MobyArray& table, uint64_t slot, const Ps2Vec& end, float floor);

struct ServicesContext;
struct GameState;

// The carrier's class, and the effect byte at which it lets a carried
// infobot drop.
inline constexpr uint16_t kFlyerCarrierClass = 822;
inline constexpr uint8_t kFlyerCarrierDropEffect = 6;

// What the infobot needs from the world around it. Its "joint entries" are
// the level's cuboids (the game state's shape list 0): the translation is a
// cuboid's centre, its angles the cuboid's rotation words.
class InfobotFlyerNeighbours {
public:
    virtual ~InfobotFlyerNeighbours() = default;
    // The translation of entry `entry`; none when there is no such entry.
    virtual std::optional<Ps2Vec> joint_entry_point(const ServicesContext& ctx, uint32_t entry) = 0;
    // The entry's rotation angles; none when there is no such entry.
    virtual std::optional<std::array<Ps2Float, 3>> joint_entry_angles(const ServicesContext& ctx, uint32_t entry) = 0;
    // Writes a translation back into the entry (the list made uniquely
    // owned first).
    virtual void joint_entry_store(ServicesContext& ctx, uint32_t entry, const Ps2Vec& point) = 0;
    // The point as the carrier's trigger volume places it; none when the
    // carrier has no volume.
    virtual std::optional<Ps2Vec> carrier_volume_place(const ServicesContext& ctx, uint64_t carrier,
                                                       const Ps2Vec& point) = 0;
    // Commits the restart point (position, then rotation) with the level's
    // removed mobys.
    virtual void moby_set_active_set(ServicesContext& ctx, const std::array<Ps2Float, 3>& position,
                                     const std::array<Ps2Float, 3>& rotation) = 0;
};

// The level's own: the shared cuboid list (copied before a write), the
// carrier's trigger frame and the checkpoint commit.
class InfobotFlyerLevel final : public InfobotFlyerNeighbours {
public:
    std::optional<Ps2Vec> joint_entry_point(const ServicesContext& ctx, uint32_t entry) override;
    std::optional<std::array<Ps2Float, 3>> joint_entry_angles(const ServicesContext& ctx, uint32_t entry) override;
    void joint_entry_store(ServicesContext& ctx, uint32_t entry, const Ps2Vec& point) override;
    std::optional<Ps2Vec> carrier_volume_place(const ServicesContext& ctx, uint64_t carrier,
                                               const Ps2Vec& point) override;
    void moby_set_active_set(ServicesContext& ctx, const std::array<Ps2Float, 3>& position,
                             const std::array<Ps2Float, 3>& rotation) override;
};

// The set the context runs with (its routines', else the level's own).
InfobotFlyerNeighbours& infobot_flyer_neighbours(const ServicesContext& ctx);

// The copy when it holds more than one point, else none.
std::optional<std::vector<Ps2Vec>> path_copy_if_long(std::vector<Ps2Vec> copy);

// A carried infobot placed on its carrier: the carrier point (joint-matrix
// entry of the key at 80, passed through the carrier's trigger volume and
// written back) plus `offset`. Nothing without a key, without a class-822
// carrier or without the entry.
void flyer_attach(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& offset);

// Kind 53: the flying infobot (states 0-11: start, hidden, hover, wait,
// escape, carried, drop, circle, caught and the three steps after it).
void infobot_flyer_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
