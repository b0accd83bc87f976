// The zurorad gunships: three classes (444 with three rotor hubs and a
// turret that tracks the hero, 462 and 463 with one hub each) that share one
// update. A gunship spawns its part mobys on its first tick and pins each
// part's joint to a joint of the gunship or of another part every tick; it
// patrols a looping path dropping bombs, flies its combat path once the
// manned turret takes it over, counts the hits on all its parts, breaks off
// its outer parts and finally breaks apart. Detached parts fall, smoke and
// splash under their own update. Plain single precision throughout; the
// random draws are the console's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kGunshipLargeClass = 444;
inline constexpr uint16_t kGunshipMidClass = 462;
inline constexpr uint16_t kGunshipSmallClass = 463;
// The class the gunships launch as bombs and attack drones.
inline constexpr uint16_t kGunshipBomberClass = 435;

// The gunship's states (its state byte).
namespace gunship_state {
inline constexpr uint8_t kSetUp = 0, kCombat = 1, kPatrol = 2, kEnterCombat = 3, kBreakApart = 99;
}

// Private offsets of the gunship's block shared by the three classes; the
// rest sit at the configuration's offsets.
namespace gunship_pvar {
inline constexpr uint64_t kCombatPoint = 0, kCombatStep = 4, kCombatPath = 20;
inline constexpr uint64_t kPatrolPoint = 48, kPatrolPath = 68;
inline constexpr uint64_t kParts = 96;       // one 16-byte record per parts-table row
inline constexpr uint64_t kPartRecord = 16;  // part moby + 1, owner moby + 1, child joint, parent joint
inline constexpr uint64_t kSceneJump = 312;  // class 462: nonzero lets a scene move it along its path
}  // namespace gunship_pvar

// A falling part's block: its velocity, roll and pitch rates and a timer.
namespace gunship_part_pvar {
inline constexpr uint64_t kVelocity = 0, kRollRate = 16, kPitchRate = 20, kTimer = 24, kBlock = 32;
}

// The attack drone's block as a launch fills it.
namespace gunship_bomber_pvar {
inline constexpr uint64_t kVelocity = 32, kElevation = 64, kAzimuth = 68, kRadius = 72, kTarget = 76, kBlock = 160;
}

// The turret's attacker slots: eight words (attacker + 1, 0 free) in a block
// of at least kAttackerBlock bytes.
inline constexpr uint64_t kAttackerSlots = 96, kAttackerSlotCount = 8, kAttackerBlock = 176;

// Row k of a parts table describes part k (row 0 is the gunship itself).
struct GunshipPartRow {
    uint64_t owner = 0;   // the part followed (0: the gunship)
    uint64_t anchor = 0;  // the part placed against at spawn (0: the gunship)
    uint64_t child_joint = 0;
    uint64_t parent_joint = 0;
    int16_t class_id = 0;
    uint8_t mirror = 0;
    uint8_t size = 0;
};

struct GunshipConfig {
    uint64_t core_limit = 0;  // parts below it are core parts
    uint64_t mid_limit = 0;   // parts from the core limit below it are mid parts; the rest outer
    std::span<const GunshipPartRow> parts;
    std::span<const uint64_t> spawn_order;
    uint64_t first_breakable = 0;
    int32_t break_tries = 0;
    int32_t breakable_count = 0;
    uint64_t target_offset = 0;
    uint64_t turn_speed_offset = 0;
    uint64_t launch_timer_offset = 0;
    uint64_t damage_offset = 0;
    uint64_t voice_offset = 0;
    uint64_t block_size = 0;
    int32_t damage_threshold = 0;
    uint8_t mode = 0;         // 0: class 444, 1: class 462, 2: the rest
    uint8_t short_timer = 0;  // 1: a 16-bit launch timer
};

// 444 and 462 select their own configuration, every other class the third.
const GunshipConfig& gunship_config(uint16_t class_id);

// The routine of the three gunship classes.
void zurorad_gunship_update(ServicesContext& ctx, uint64_t slot);
// The routine of the detached parts.
void gunship_part_update(ServicesContext& ctx, uint64_t slot);

// Pins every attached part to its owner's joint, spins the rotors, turns the
// large gunship's turret toward the hero and refreshes the parts.
void gunship_parts_follow(ServicesContext& ctx, uint64_t gunship, uint64_t part_count, uint8_t mode);

// The moby part k's record names, when it names one in the table.
std::optional<uint64_t> gunship_part_moby(const ServicesContext& ctx, uint64_t gunship, uint64_t k);

// The flight states.
void gunship_enter_combat(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& config);
void gunship_combat(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& config);
void gunship_patrol(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& config);
void gunship_break_apart(ServicesContext& ctx, uint64_t gunship, const GunshipConfig& config);

// Detaches part k: it flies off its owner at 1/6 a tick and falls.
void gunship_break_part(ServicesContext& ctx, uint64_t gunship, uint64_t k);

struct GunshipLaunch {
    bool spawned = false;
    uint64_t slot = 0;
};
// A class-435 moby at the point (four lanes) facing the camera, with the
// attack's elevation, azimuth, target and initial velocity in its block.
GunshipLaunch gunship_launch_bomber(ServicesContext& ctx, float elevation, float azimuth,
                                    const std::array<float, 4>& point, bool has_target, int32_t target,
                                    const std::array<float, 4>& velocity);

// Enters the attacker in the first free slot of the target's block (nothing
// when the block is too short or every slot is taken).
void register_attacker(ServicesContext& ctx, uint64_t target, uint64_t attacker);

}  // namespace qz::game
