// The tick's access to the game state outside the moby run: 25 operations,
// each borrowing the game state for one call. The engine builds the object
// for every tick from its game-state cell and the class provider.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/core/borrow_cell.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/anim_snapshot.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/held_moby.hpp"

namespace qz::game {

class HeldMobyQueryContext;

// A view of the game state's water block.
class WaterQuery {
public:
    virtual ~WaterQuery() = default;
    virtual bool in_water_fog_zone(const std::array<Ps2Float, 3>& position) const = 0;
    // The hero's water view: (found, height of the water surface at the point).
    virtual std::pair<bool, Ps2Float> water_view_height(const Ps2Vec& point) const = 0;
};

class TickStateServices {
public:
    virtual ~TickStateServices() = default;
    virtual std::shared_ptr<const MobyAnimSnapshot> anim_snapshot(const MobyArray& table) = 0;  // 0
    virtual void refresh_moby(MobyArray& table, uint64_t slot) = 0;                           // 1
    virtual void submit_damage(MobyArray& table, uint64_t slot, const HitTemplate& hit) = 0;  // 2
    virtual std::shared_ptr<const WaterQuery> water_query() = 0;                              // 3
    virtual std::optional<DamageRecord> damage_of(const MobyArray& table, uint64_t slot) = 0;  // 4
    virtual std::optional<HeroSnapshot> take_hero_snapshot() = 0;                             // 5
    virtual std::optional<PathPoints> path_copy(uint64_t index) = 0;                          // 6
    virtual std::vector<CameraOverride> take_camera_overrides() = 0;                          // 7
    virtual std::vector<CameraCommand> take_camera_commands() = 0;                            // 8
    virtual std::optional<std::vector<uint64_t>> active_mobys_near(const MobyArray& table,
                                                                   const Ps2Vec& position) = 0;  // 9
    virtual std::shared_ptr<const SharedLevelRecord> shared_level_record() = 0;                  // 10
    virtual std::vector<uint64_t> group_members(uint8_t group) = 0;                              // 11
    virtual SlotSpawn spawn_moby(MobyArray& table, uint16_t class_id, uint64_t frame) = 0;       // 12
    virtual void despawn_moby(MobyArray& table, uint64_t slot, uint64_t frame) = 0;              // 13
    virtual uint32_t flow_mode() = 0;                                                            // 14
    virtual std::optional<HeldMobyRecord> held_moby_record(const MobyArray& table, uint64_t slot) = 0;  // 15
    virtual void queue_moby_commands(std::vector<MobyCommand> commands) = 0;                     // 16
    virtual Ps2Float fade_level() = 0;                                                           // 17
    virtual void set_fade_level(Ps2Float level) = 0;                                             // 18
    virtual Ps2Float hud_projection_factor() = 0;                                                // 19
    virtual void set_hud_projection_factor(Ps2Float factor) = 0;                                 // 20
    virtual void set_camera_word(uint8_t word) = 0;                                              // 21
    virtual void push_scene_request_263(uint32_t value) = 0;                                     // 22
    virtual void push_camera_request(const CameraRequest& request) = 0;                          // 23
    // The race camera's event and turn and the class-20 fly-by's path place,
    // passed on in one record when any of their tags is set.
    virtual void push_race_requests(const RaceEventRequest& event, const RaceTurnRequest& turn,
                                    const PathPlaceRequest& place) = 0;
    // The moby part of the hero's collision queries over the table, for the
    // length of one of his steps (the mobys as they stand when it is asked).
    virtual std::shared_ptr<const HeldMobyQueryContext> moby_collision(const MobyArray& table) = 0;  // 24
};

// The frame request the next moby run reads from the race event (its talk
// part: the three mobys with their flags, the event number as the speaker
// count, the rider as the mode) and the path place (its actor part: the kind,
// the segment, the distance 0, the point, the yaw, the override word 40, the
// moby), or none when both tags are 2. The turn has no reader in the moby
// run and is not carried.
std::optional<FrameRequest> race_frame_request(const RaceEventRequest& event, const PathPlaceRequest& place);

class MobyClassProvider;

// The cell the engine keeps the game state in.
using GameStateCell = BorrowCell<GameState>;

// The tick's services over the game state cell and the class provider: each
// operation borrows the game state for its own length (a reader shares it, a
// writer takes it alone).
class GameStateTickServices final : public TickStateServices {
public:
    GameStateTickServices(GameStateCell& cell, std::shared_ptr<const MobyClassProvider> classes)
        : cell_(cell), classes_(std::move(classes)) {}
    std::shared_ptr<const MobyAnimSnapshot> anim_snapshot(const MobyArray& table) override;
    void refresh_moby(MobyArray& table, uint64_t slot) override;
    void submit_damage(MobyArray& table, uint64_t slot, const HitTemplate& hit) override;
    std::shared_ptr<const WaterQuery> water_query() override;
    std::optional<DamageRecord> damage_of(const MobyArray& table, uint64_t slot) override;
    std::optional<HeroSnapshot> take_hero_snapshot() override;
    std::optional<PathPoints> path_copy(uint64_t index) override;
    std::vector<CameraOverride> take_camera_overrides() override;
    std::vector<CameraCommand> take_camera_commands() override;
    std::optional<std::vector<uint64_t>> active_mobys_near(const MobyArray& table, const Ps2Vec& position) override;
    std::shared_ptr<const SharedLevelRecord> shared_level_record() override;
    std::vector<uint64_t> group_members(uint8_t group) override;
    SlotSpawn spawn_moby(MobyArray& table, uint16_t class_id, uint64_t frame) override;
    void despawn_moby(MobyArray& table, uint64_t slot, uint64_t frame) override;
    uint32_t flow_mode() override;
    std::optional<HeldMobyRecord> held_moby_record(const MobyArray& table, uint64_t slot) override;
    void queue_moby_commands(std::vector<MobyCommand> commands) override;
    Ps2Float fade_level() override;
    void set_fade_level(Ps2Float level) override;
    Ps2Float hud_projection_factor() override;
    void set_hud_projection_factor(Ps2Float factor) override;
    void set_camera_word(uint8_t word) override;
    void push_scene_request_263(uint32_t value) override;
    void push_camera_request(const CameraRequest& request) override;
    void push_race_requests(const RaceEventRequest& event, const RaceTurnRequest& turn,
                            const PathPlaceRequest& place) override;
    std::shared_ptr<const HeldMobyQueryContext> moby_collision(const MobyArray& table) override;

private:
    GameStateCell& cell_;
    std::shared_ptr<const MobyClassProvider> classes_;
};

// Empties the scene request queue, with the two requests of each pending
// scene command behind it (scene_commands_drain), into camera commands (kind
// the request code's low byte, flag its high byte, the state word its
// argument, then its word and its extra value as the first ten payload bytes)
// and keeps the drained requests in the history of 64.
std::vector<CameraCommand> hero_requests_drain(GameState& game);

}  // namespace qz::game
