// The zurorad manned anti-air turret ("U275 440", class 440): a twin-barrelled
// gun the hero sits in. While he is seated the stick turns and tilts it, the
// fire button shoots shells from the two barrels in turn, and the turret runs
// the gunship battle: it switches the patrolling gunships into combat, picks
// one gunship per attack wave to launch a drone at it, gives the drones their
// top speed and ends the battle once all four gunships are gone. Every seated
// tick it queues its HUD frame hook for the next moby run. The barrels are
// mobys of their own (class 566) that follow the turret in every state.
//
// Plain single precision through the host maths; the random draws are the
// console's.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kMannedTurretClass = 440;
inline constexpr uint16_t kMannedTurretBarrelClass = 566;
inline constexpr uint32_t kMannedTurretLevel = 8;
inline constexpr uint32_t kMannedTurretHudAddress = 0x2deee0;

namespace manned_turret_state {
inline constexpr uint8_t kSetUp = 0, kEmpty = 4, kSeated = 5, kRemove = 6;
}

// The turret's unit byte (the moby's scene-state byte).
namespace manned_turret_unit {
inline constexpr uint8_t kFree = 0, kSeated = 1, kLeft = 2;
}

namespace manned_turret_pvar {
inline constexpr uint64_t kReload = 64;        // u16
inline constexpr uint64_t kCooldown = 66;      // u16, re-entry
inline constexpr uint64_t kPitchSpeed = 72;    // f32
inline constexpr uint64_t kYawSpeed = 76;      // f32
inline constexpr uint64_t kCameraCount = 82;   // u16
inline constexpr uint64_t kBarrelSelect = 84;  // u16: 1 fires the first barrel next
inline constexpr uint64_t kHealth = 88;        // i32
inline constexpr uint64_t kWaveTimer = 92;     // u16
inline constexpr uint64_t kChosen = 94;        // u8, gunship slot 0..3, 255 none
inline constexpr uint64_t kWaveRepeat = 95;    // u8
inline constexpr uint64_t kAttackers = 96;     // 8 x i32, moby + 1
inline constexpr uint64_t kGunships = 128;     // 4 x i32, plain moby indices
inline constexpr uint64_t kFirstBarrel = 144;  // i32, moby + 1
inline constexpr uint64_t kSecondBarrel = 148;
inline constexpr uint64_t kDroneSpeed = 152;  // f32
inline constexpr uint64_t kLinked = 156;      // i32, plain moby index
inline constexpr uint64_t kLock = 160;        // i32
inline constexpr uint64_t kWon = 168;         // f32
inline constexpr uint64_t kBlock = 176;
}  // namespace manned_turret_pvar

struct MannedTurretLock {
    bool found = false;
    uint64_t moby = 0;
};

// The two game-state values the turret reads: a flag byte whose bit 0 forces
// its leaving test (cleared when the hero leaves) and an option word that
// keeps the stick's y sign when non-zero (y is turned over when it is 0).
class MannedTurretInputs {
public:
    virtual ~MannedTurretInputs() = default;
    virtual uint8_t flag_byte(const ServicesContext& ctx) const = 0;
    virtual void clear_flag_byte(ServicesContext& ctx) = 0;
    virtual uint32_t stick_option(const ServicesContext& ctx) const = 0;
};
// The game state's turret inputs.
class GameStateTurretInputs final : public MannedTurretInputs {
public:
    uint8_t flag_byte(const ServicesContext& ctx) const override;
    void clear_flag_byte(ServicesContext& ctx) override;
    uint32_t stick_option(const ServicesContext& ctx) const override;
};

// The routine of class 440 (the game state's inputs).
void zurorad_turret_update(ServicesContext& ctx, uint64_t slot);
void zurorad_turret_update(ServicesContext& ctx, uint64_t slot, MannedTurretInputs& inputs);

// The first registered drone that lies within the aiming cone of the
// turret's forward direction, seen from the context's camera position.
MannedTurretLock turret_lock_check(const ServicesContext& ctx, uint64_t turret);

// Puts the hero out of the turret (at the linked moby when there is one) and
// tells the linked moby the outcome.
void turret_release_hero(ServicesContext& ctx, uint64_t turret, bool won);

// The linked moby's state 1; with a block of at least 56 bytes its byte 8 = 1
// and its 16-bit word 54 = 3 when won, else 4.
void turret_notify_link(ServicesContext& ctx, uint64_t linked, bool won);

}  // namespace qz::game
