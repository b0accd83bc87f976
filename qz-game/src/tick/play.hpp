// The per-level play state: the hero, the block the tick owns and the game
// state. The engine builds it at level start, hands it to every tick and
// reads the cheat event and the tick's outcome after the call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/cheats.hpp"
#include "qz-game/src/hero/items/items.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/tick/tick_context.hpp"
#include "qz-game/src/tick/tick_level_tables.hpp"

namespace qz::game {

class TickStateServices;

// Given by the engine at level start.
struct TickOptions {
    std::array<uint8_t, 12> cheat_progress{};
    uint8_t mirror = 0;
    uint8_t cheats_enabled = 0;
    uint8_t cheat_flag = 0;
    friend bool operator==(const TickOptions&, const TickOptions&) = default;
};

// A hero state change the engine asked for.
struct ForcedState {
    uint32_t state = 0;
    uint8_t flag = 0;
    friend bool operator==(const ForcedState&, const ForcedState&) = default;
};

// The block of the play state that tick_state_new builds.
struct TickState {
    HeroRecord hero;
    FollowCamera camera;
    MobyArray mobys;
    std::vector<ForcedState> forced_states;
    std::optional<ItemModel> item_model;
    TickOptions options;
    CameraSettings camera_settings{};  // handed to the follow camera again whenever it is rebuilt
    PadState pad;
    CheatEvent cheat_event;
    SharedRecordTable shared_records = std::make_shared<std::vector<SharedRecord>>();
    CheatList cheats = std::make_shared<const std::vector<CheatEntry>>();
    uint64_t hero_row = 0;
    uint64_t frame = 0;
    ItemSelection items;  // handed in from the start state and the hero status before each tick, taken back after
    uint32_t seed = 0;
    Ps2Float level_value{};
    Ps2Float fade_countdown{};
    uint8_t travel_hold = 0;
    TickLevelTables level_tables;
};

struct Play {
    TickState tick;
    GameState game = game_state_new();
};

struct TickOutcome {
    uint32_t kind = 0;  // 0 the hero frame update ran, 1 position invalid, 2 unported state
    uint32_t value = 0;  // kind 2: the state number
    CameraOutput view{};
    uint8_t cut = 0;  // the follow camera's cut word changed during the tick
    friend bool operator==(const TickOutcome&, const TickOutcome&) = default;
};

// For the per-tick digests: the hero's and the camera's fields the tick and
// the moby runtime use, the tick block and the game state.
void digest_fields(Digest& d, const HeroRecord& hero);
void digest_fields(Digest& d, const FollowCamera& camera);
void digest_fields(Digest& d, const TickState& tick);
void digest_fields(Digest& d, const Play& play);

// The three members passed with every tick.
struct TickHooks {
    // Runs every moby once (the engine builds the services context around these values).
    std::function<void(MobyArray& table, Play& play, uint32_t& seed, const CameraOutput& view,
                       const CollisionWorld& world, uint64_t frame)>
        moby_frame_hook;
    // Stores the hero's transform for the engine's effects and steps its particles.
    std::function<void(Play& play, const CameraOutput& view, uint32_t& seed, uint64_t frame)> hero_fx_hook;
    TickStateServices* state_services = nullptr;
};

}  // namespace qz::game
