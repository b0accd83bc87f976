// The Dadudedurerevu (item 22), the water pump: while it holds water it
// drips from its nozzle every 5 to 15 ticks. Host single precision with
// sanitised reads and flushed stores; the generator is the console's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/hero_state/pump_block.hpp"

namespace qz::game {

inline constexpr uint32_t kDadudedurerevuItem = 22;

// A drip for the hero's effect requests: kind 8, sub-kind 2, its lifetime
// in ticks, the generator word it was made with, the nozzle point and its
// velocity.
struct PumpDrip {
    uint8_t kind = 8;
    uint8_t sub_kind = 2;
    int32_t lifetime = 0;
    uint32_t seed_word = 0;
    std::array<Ps2Float, 3> point{};
    std::array<Ps2Float, 3> velocity{};
    friend bool operator==(const PumpDrip&, const PumpDrip&) = default;
};

// The drip countdown of a full pump: it counts down, and once it was 0 or 1
// a drip leaves the nozzle against the nozzle axis (the held model's second
// row) at 1/60 to 1/20 a tick, carried by 0.8 of the ground's motion across
// and all of it upward, plus a drawn rise; it lives 90 to 120 ticks and the
// next comes in 5 to 15.
std::optional<PumpDrip> dadudedurerevu_drip(int32_t& drip_wait, const std::array<Ps2Float, 3>& nozzle,
                                            const std::array<Ps2Float, 3>& axis,
                                            const std::array<Ps2Float, 3>& carried, uint32_t& seed);

struct ServicesContext;
struct HeroRecord;
struct MobyArray;
struct ItemTickInfo;
class GameServices;
class HeroAnimServices;
struct GameState;

// The moby class of the pump's panel: its private words are the linked
// control moby, then the two cuboids (-1: none).
inline constexpr uint16_t kPumpPanelClass = 341;

// The water move's two words: set while the surface is being moved, and the
// level (0..1) that rises and falls around the move.
struct WaterMoveWords {
    uint8_t flag = 0;
    Ps2Float level{};
    friend bool operator==(const WaterMoveWords&, const WaterMoveWords&) = default;
};

// What a tick of the move reports: the pump toggles (full or empty) and the
// move has ended.
struct HydroMoveReport {
    bool toggle = false;
    bool end = false;
    friend bool operator==(const HydroMoveReport&, const HydroMoveReport&) = default;
};

// One tick of the water move at `rate` a tick. Rising, the level climbs to
// 1; there the surface takes the from-cuboid's place (a records request),
// the pump toggles and the move flag is set. Moving, the level first falls
// to 0, then the surface eases over to the to-cuboid with braking (a records
// request each tick), then the level climbs back to 1; then the flag is
// cleared and the level asked for (value 3). Settling, the level falls to 0
// and the move ends. A cuboid index out of range reads as zeros.
HydroMoveReport hydro_move(ServicesContext& ctx, WaterMoveWords& water, HydroMove& move, float rate);

// The start of a move: the view asked for (points request, sub-kind 1,
// value 0) from the hero's position (sanitised) toward `target`, the target
// point the hero core keeps.
void hydro_start(ServicesContext& ctx, const std::array<Ps2Float, 3>& target);

// A move broken off: its words cleared and the level asked for (value 3).
void hydro_cancel(ServicesContext& ctx, WaterMoveWords& water);

// The game state's two water-move words, and their store.
WaterMoveWords water_move_words(const GameState& game);
void water_move_store(GameState& game, const WaterMoveWords& water);

// The pump in hand, one tick. While full it drips (not in the "in" and "use"
// poses) and swings its hose on the attachment slots. By the held model's
// mode: the draw's sound, the draw, ready (a press of the fire button within
// the last eight ticks, held, on a panel whose control allows it, item
// switching free and the hero standing or walking starts a use: the "in"
// pose), the "in" pose until its sequence ends (then the "use" pose, the
// pump's sound, and the water move when the panel names both cuboids, else a
// cancel that still toggles the pump), the water move, and the wait of a
// cancelled use. Stepping off the panel or putting the pump away breaks the
// move off.
void dadudedurerevu_handler(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                            GameServices& game, uint32_t& seed);

// One tick of the water move at 1/15 a tick, in the services: a toggle turns
// the pump full or empty and tells the control moby (4 empty, 8 full); the
// end readies the pump and asks for the "out" pose.
void hydro_pump_step(HeroRecord& hero, MobyArray& mobys, GameServices& game, uint64_t control);

}  // namespace qz::game
