// The routines of neighbouring parts of the game logic that the moby run and
// the moby services call: the class updates (through the dispatcher), the
// unit hooks, the particle subsystem, the collision queries that are not
// built yet, and the few single routines of other subsystems named below.
// A services context names the set it runs with; without one it runs with
// the defaults (the built routines and the stand-ins of the others).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

class CreatureNeighbours;
class EnemyRoutines;
class InfobotFlyerNeighbours;
struct DispatchTable;
struct FrameRequest;
struct HeroRecord;
struct ItemModel;
struct MobyCollisionContext;
struct ServicesContext;
class ParticleRoutines;
class RingBurstSparks;
class ShockRings;
class UnitHooks;
class WaterFxParticles;

// Single routines of other subsystems.
class MobyRunNeighbours {
public:
    virtual ~MobyRunNeighbours() = default;
    // Step 6 of the moby run: the game state's moby command queue.
    virtual void moby_commands_drain(ServicesContext& ctx) = 0;
    // A frame request's actor part, for the rail-bot actors of level 14; it
    // poses the hero snapshot itself.
    virtual void rail_bot_actor_request(ServicesContext& ctx, const FrameRequest& request) = 0;
    // Step 4 of the moby run: the scene actors' deferred entries.
    virtual void scene_actor_step(ServicesContext& ctx) = 0;
    // Deferred kinds 0, 17 and 14: the fire field, the trespasser lock and
    // the ship routine of travel, for one moby.
    virtual void fire_field_deferred(ServicesContext& ctx, uint64_t slot) = 0;
    virtual void trespasser_lock_deferred(ServicesContext& ctx, uint64_t slot) = 0;
    virtual void ship_deferred(ServicesContext& ctx, uint64_t slot) = 0;
    // The world position of attach point 0..3 of the weapon model the hero
    // holds, its class looked up in the tick's item classes; none while no
    // model is held or the class has no such point.
    virtual std::optional<std::array<float, 3>> hero_weapon_joint(const HeroRecord& hero, const ItemModel* model,
                                                                  uint32_t point) = 0;
    // The sphere query over the mobys: the slots whose collision shapes meet
    // the sphere.
    virtual std::vector<uint64_t> collision_query_mobys_sphere(const MobyCollisionContext& mobys,
                                                               const Ps2Vec& centre, Ps2Float radius,
                                                               uint32_t flags, uint64_t ignore_flag,
                                                               uint64_t ignore_index) = 0;
    // The currency drop of a destroyed moby: an amount in [min, max] thrown
    // out as bolt pickups, shaped by the drop flags.
    virtual void drop_bolts(ServicesContext& ctx, uint64_t slot, int32_t min, int32_t max, int32_t flags,
                            int32_t path) = 0;
    // Moves the timing of level path `path` (none when negative) for the
    // time value, in the path table and the shared level record.
    virtual void floor_switch_path_time(ServicesContext& ctx, int32_t path, Ps2Float time) = 0;
};

// The built routines: the sphere query is the moby sphere query of the
// collision queries, the scene actor step the creature effects' own, the
// bolt drop the bolt class's, the attach points the held items' own, the
// drain applies the engine's game commands, and the floor switch's path
// marks, the trespasser lock's drawing, the fire field's cell step and the
// ship's engine glow are their classes' own, and the rail-bot actors'
// request level 14's rail bots' own.
class GameMobyRunNeighbours : public MobyRunNeighbours {
public:
    void rail_bot_actor_request(ServicesContext& ctx, const FrameRequest& request) override;
    void moby_commands_drain(ServicesContext& ctx) override;
    void scene_actor_step(ServicesContext& ctx) override;
    void fire_field_deferred(ServicesContext& ctx, uint64_t slot) override;
    void trespasser_lock_deferred(ServicesContext& ctx, uint64_t slot) override;
    void ship_deferred(ServicesContext& ctx, uint64_t slot) override;
    std::optional<std::array<float, 3>> hero_weapon_joint(const HeroRecord& hero, const ItemModel* model,
                                                          uint32_t point) override;
    std::vector<uint64_t> collision_query_mobys_sphere(const MobyCollisionContext& mobys, const Ps2Vec& centre,
                                                       Ps2Float radius, uint32_t flags, uint64_t ignore_flag,
                                                       uint64_t ignore_index) override;
    void drop_bolts(ServicesContext& ctx, uint64_t slot, int32_t min, int32_t max, int32_t flags,
                    int32_t path) override;
    void floor_switch_path_time(ServicesContext& ctx, int32_t path, Ps2Float time) override;
};

struct MobyRoutines {
    const DispatchTable* dispatch = nullptr;
    UnitHooks* unit_hooks = nullptr;
    ParticleRoutines* particles = nullptr;
    MobyRunNeighbours* neighbours = nullptr;
    CreatureNeighbours* creature = nullptr;  // none: the creature toolkit's stand-in
    WaterFxParticles* water_fx = nullptr;    // none: the pool's own water-effect spawns
    RingBurstSparks* ring_sparks = nullptr;  // none: the services' own type-21 spawn
    EnemyRoutines* enemy = nullptr;          // none: the enemy classes' stand-in
    // The flying infobot's joint entries, carrier volumes and active set.
    InfobotFlyerNeighbours* infobot_flyer = nullptr;  // none: the level's own
    ShockRings* shock_rings = nullptr;  // none: the explosions' blast shells
};

// The built routines and the stand-ins of the rest.
const MobyRoutines& default_moby_routines();

// The set the context runs with.
const MobyRoutines& moby_routines(const ServicesContext& ctx);

}  // namespace qz::game
