// The boss ship of level 13 ("U434 388", class 388): a large flying ship
// that waits hidden until the player has boarded the combat ship, flies an
// introductory lap and then fights along the level's paths in phases, and
// at the end falls spinning along a last path. This module holds its
// private block, its ten states, its health meter (the value, and the
// records that show and withdraw it on the HUD), the reset of the player's
// ship's attack words, and its flight: the copy of a path slot's points,
// the choice of a start point when it changes paths, one tick of flight
// along a path and the turn. Plain single precision (the host maths),
// except the share of a segment already flown, which is a console division.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_attacks.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_effects.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;
struct MobyArray;
struct MobyRecord;

inline constexpr uint16_t kVizodShipClass = 388;

// The private block (368 bytes; the gameplay file fills the maximum health,
// the path slots, the scene id, the death joint and the ship's row).
namespace vizod_ship_pvar {
inline constexpr uint64_t kHealth = 32;         // f32
inline constexpr uint64_t kMaxHealth = 36;      // i16
inline constexpr uint64_t kHitFlash = 96;       // the hit-flash record (16 bytes)
inline constexpr uint64_t kVelocity = 112;      // 4 x f32
inline constexpr uint64_t kBeamEnd = 128;       // 4 x f32
inline constexpr uint64_t kTarget = 156;        // i16, the point flown to
inline constexpr uint64_t kPrevious = 158;      // i16, the point flown from
inline constexpr uint64_t kCleared160 = 160;    // i32
inline constexpr uint64_t kPitchRate = 164;     // f32
inline constexpr uint64_t kYawRate = 168;       // f32
inline constexpr uint64_t kSpeed = 172;         // f32, world units a tick
inline constexpr uint64_t kPathSlots = 176;     // 5 x i32 indices of level paths
inline constexpr uint64_t kPieces = 196;        // 10 links
inline constexpr uint64_t kSelf = 236;          // link
inline constexpr uint64_t kWeakPoint = 240;     // link
inline constexpr uint64_t kCleared244 = 244;    // i32
inline constexpr uint64_t kTimer = 248;         // i32
inline constexpr uint64_t kLauncher = 252;      // byte, bit 0 the next launcher
inline constexpr uint64_t kBurstLeft = 253;     // byte
inline constexpr uint64_t kWeapon = 254;        // byte: 0 missiles, 1 mines
inline constexpr uint64_t kBeamLocked = 255;    // byte
inline constexpr uint64_t kBeamTimer = 256;     // i32
inline constexpr uint64_t kMeterShown = 260;    // i32: 1 shown, -1 withdrawn
inline constexpr uint64_t kMeterValue = 264;    // u32, 12.4 fixed point
inline constexpr uint64_t kDirection = 268;     // i8, +1 or -1
inline constexpr uint64_t kCleared269 = 269;    // byte
inline constexpr uint64_t kEscorts = 270;       // byte
inline constexpr uint64_t kEscortsAttacking = 271;
inline constexpr uint64_t kShield = 272;        // link
inline constexpr uint64_t kEngineVoice = 276;   // i32, -1 none
inline constexpr uint64_t kShieldVoice = 280;   // i32, -1 none
inline constexpr uint64_t kBeamVoice = 284;     // i32, -1 none
inline constexpr uint64_t kLightSlot = 288;     // i32, -1 none
inline constexpr uint64_t kShotCooldown = 292;  // i32
inline constexpr uint64_t kSceneId = 300;       // i32, negative none
inline constexpr uint64_t kDeathJoint = 304;    // i32
inline constexpr uint64_t kShipRow = 308;       // i32
inline constexpr uint64_t kSaidLines = 312;     // u16
inline constexpr uint64_t kLineAsked = 314;     // byte, a line awaits its start
inline constexpr uint64_t kPathSlot = 315;      // byte, the current slot
inline constexpr uint64_t kUsedLines = 316;     // u32
inline constexpr uint64_t kGeneralPause = 324;  // i16
inline constexpr uint64_t kPhasePause = 326;    // i16
inline constexpr uint64_t kNearPhase = 328;     // byte
inline constexpr uint64_t kBlock = 368;
}  // namespace vizod_ship_pvar

inline constexpr uint64_t kVizodShipPathSlots = 5;
inline constexpr uint64_t kVizodShipPieces = 10;
inline constexpr uint16_t kVizodShipPlayerShipClass = 69;

namespace vizod_ship_state {
inline constexpr uint8_t kSetUp = 0, kWait = 1, kIntroLap = 2, kCruise = 3, kAttack = 4, kBeam = 5, kGloat = 6,
                         kDying = 7, kFalling = 8, kReset = 9;
}

// The steps of the fight that the boss's states call and that come with
// its attacks and its effects.
class VizodShipFight {
public:
    virtual ~VizodShipFight() = default;
    // The piece of `class_id` held at `joint`: its link, 0 when it failed.
    virtual int32_t spawn_piece(ServicesContext& ctx, uint64_t row, uint16_t class_id, uint32_t joint) = 0;
    virtual void detach_piece(ServicesContext& ctx, uint64_t row, uint64_t slot) = 0;
    // The attack scheduler of the cruise, attack and beam states.
    virtual void attack_step(ServicesContext& ctx, uint64_t row) = 0;
    // The whole work of the beam state.
    virtual void beam(ServicesContext& ctx, uint64_t row) = 0;
    // The dying state's explosions and smoke.
    virtual void dying_effects(ServicesContext& ctx, uint64_t row) = 0;
    virtual void final_explosion(ServicesContext& ctx, uint64_t row) = 0;
    virtual void smoke(ServicesContext& ctx, uint64_t row) = 0;
    virtual void release_light(ServicesContext& ctx, uint64_t row) = 0;
    // The tail of every tick: the shield and the escort; from the intro lap
    // on the linked mobys placed, their sparks, the engine sound and the
    // light.
    virtual void shield_and_escort(ServicesContext& ctx, uint64_t row) = 0;
    virtual void place_linked(ServicesContext& ctx, uint64_t row) = 0;
};

// The fight's own steps: the attack scheduler, the beam, the pieces, the
// weak point, the shield and the effects.
class VizodShipFightRoutines final : public VizodShipFight {
public:
    int32_t spawn_piece(ServicesContext& ctx, uint64_t row, uint16_t class_id, uint32_t joint) override {
        return vizod_ship_spawn_piece(ctx, row, joint, class_id);
    }
    void detach_piece(ServicesContext& ctx, uint64_t row, uint64_t slot) override {
        vizod_ship_detach_piece(ctx, row, slot);
    }
    void attack_step(ServicesContext& ctx, uint64_t row) override { vizod_ship_attack_step(ctx, row); }
    void beam(ServicesContext& ctx, uint64_t row) override { vizod_ship_beam(ctx, row, *this); }
    void dying_effects(ServicesContext& ctx, uint64_t row) override { vizod_ship_dying_effects(ctx, row); }
    void final_explosion(ServicesContext& ctx, uint64_t row) override { vizod_ship_final_explosion(ctx, row); }
    void smoke(ServicesContext& ctx, uint64_t row) override { vizod_ship_smoke(ctx, row); }
    void release_light(ServicesContext& ctx, uint64_t row) override { vizod_ship_release_light(ctx, row); }
    void shield_and_escort(ServicesContext& ctx, uint64_t row) override;
    void place_linked(ServicesContext& ctx, uint64_t row) override;
};

// The update of "U434 388": the block grown, the meter's value, the state's
// work and the common tail. A row past the table stops the program.
void vizod_ship_update(ServicesContext& ctx, uint64_t row);
void vizod_ship_update_with(ServicesContext& ctx, uint64_t row, VizodShipFight& fight);

// The player's ship: the controlled moby, when it is one of class 69 in the
// table; none otherwise.
MobyRecord* vizod_ship_player_ship(ServicesContext& ctx);

// The damage step of the cruise, attack and beam states outside phase 4
// (the flash alone past the beam state): of the weak point, the ten pieces
// and the boss, in that order, the first entry struck by a hit that counts
// takes it; the health falls (or the killing hit starts the dying state),
// a fall below the phase's threshold raises the phase by one (one step a
// hit, however far it fell) and breaks its piece off, and the phase's line
// is asked for.
void vizod_ship_take_damage(ServicesContext& ctx, uint64_t row, VizodShipFight& fight);
// Asks for one line of the group of `count` entries from `base` of the line
// table: true when it was. The gloat lines (29 on) always are; the others
// wait for the dialogue and their pauses, and a line used already gives way
// to the group's next.
bool vizod_ship_say_line(ServicesContext& ctx, uint64_t row, uint32_t base, uint32_t count);
// The next of the four gloat lines, kept in turn across fights.
bool vizod_ship_gloat_line(ServicesContext& ctx, uint64_t row);
// The tail's dialogue step: a taken request starts the pauses; else a hit on
// the player's ship may draw a taunt.
void vizod_ship_dialogue_upkeep(ServicesContext& ctx, uint64_t row);
// The two last lines of the dying state, at their times.
void vizod_ship_dying_lines(ServicesContext& ctx, uint64_t row);

// The piece slot that breaks off as `phase` ends (the phase less one, 0
// staying 0, capped at 5); -1 for phase 4's none.
int8_t vizod_ship_phase_piece(uint8_t phase);

// On a target point whose fourth lane is above 0, the path slot of the
// current phase is taken when it is another (with a new start point).
void vizod_ship_path_switch(ServicesContext& ctx, uint64_t row);

// The health meter's value for health h of maximum m: 12.4 fixed point, the
// whole part the health's (rounded up to the next whole where it falls
// short of the maximum's), the fraction the health's progress through a
// sixth of the maximum; 0 once the health is 0.5 or less.
uint32_t vizod_ship_meter_value(float health, int16_t maximum);

// The meter's key: the spawn id (or, when the id has bit 15 set, the row
// with bit 15 set) in the high half, the value's offset 264 in the low one.
uint32_t vizod_ship_meter_key(const MobyArray& table, uint64_t row);
// The meter shown, stated again every tick: a kind-5 event {key, value},
// then a kind-0 event with the meter record {10, key, 16, 16 m + 15,
// 0xffff | 1 << 16} (m the maximum health); the shown word := 1.
void vizod_ship_meter_show(ServicesContext& ctx, uint64_t row);
// The meter withdrawn, once: a kind-2 event with the meter record and the
// shown word := -1; nothing while it is withdrawn already.
void vizod_ship_meter_hide(MobyArray& table, GameState& game, uint64_t row);

// The player's ship's attack words (its private 136, 140, 236 and 280, the
// block grown to 320 bytes) cleared, when a moby is controlled and its row
// is in the table.
void vizod_ship_reset_controlled(MobyArray& table, GameState& game);

// The points of the path that the slot (0 .. 4) names; empty when its index
// is negative or past the level's paths. A slot past 4 stops the program
// with the bounds message.
std::vector<Ps2Vec> vizod_ship_path_copy(const MobyArray& table, const GameState& game, uint64_t row,
                                         uint64_t slot);

// The target and previous point on the slot's path: a few points past the
// one nearest to the ship, by one draw (drawn also for an empty path).
void vizod_ship_path_pick_start(ServicesContext& ctx, uint64_t row, uint64_t slot);

// One tick of flight along the slot's path at the cruise speed: the
// velocity turns toward the target point the more, the farther the ship
// has come along its segment; on reaching it the next point in the ship's
// direction becomes the target. True when the target wrapped past either
// end. With `turn`, the ship turns toward its course (in the beam state,
// toward the hero).
bool vizod_ship_path_follow(ServicesContext& ctx, uint64_t row, uint64_t slot, bool turn);

// The damped turn toward the heading and the pitch, and the bank that the
// heading's turn rate leans the ship into.
void vizod_ship_turn(ServicesContext& ctx, uint64_t row, float yaw, float pitch);

}  // namespace qz::game
