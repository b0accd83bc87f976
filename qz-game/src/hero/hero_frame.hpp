// What the hero code receives with each tick: the tick's context for the
// hero (HeroTickContext, built by the game tick) and the record handed to
// every state handler, enter action and check (HeroFrameArgs).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::formats {
struct GrindPath;
}

namespace qz::game {

struct CollisionWorld;
class HeldMobyQueryContext;
class HeroPoseNeighbours;
struct MobyAnimSnapshot;
struct MobyArray;
struct MobyCollisionContext;
struct MobyRecord;
struct PadState;
class TickView;
class WaterQuery;

struct HeroTickContext {
    uint64_t tag = 1;
    uint64_t controlled_row = 0;
    const CollisionWorld* world = nullptr;         // the level collision queries
    const PadState* pad = nullptr;
    std::array<Ps2Vec, 3> camera_rows{};            // the follow camera's matrix rows
    std::shared_ptr<const MobyAnimSnapshot> snapshot;
    std::shared_ptr<const WaterQuery> water;        // the water view
    const TickView* view = nullptr;                 // absent in the early context of the forced states
    uint32_t camera_z_bits = 0;                     // the camera yaw
    Ps2Float level_value{};                         // the level's fall-out height
    uint8_t mirror = 0;                             // the stick mirror flag
    const MobyArray* mobys = nullptr;               // the moby table of the lookups
    const MobyCollisionContext* query = nullptr;    // the moby part of the collision queries
    std::shared_ptr<const HeldMobyQueryContext> query_holder;  // what `query` points into, kept alive
    uint8_t body_joint_set = 0;                     // the body's moby has a joint-animation set with
                                                    // a record for the body's model
    HeroPoseNeighbours* pose_neighbours = nullptr;  // the feet, look-at and gravity lean of the pose
                                                    // step (none: they write no targets)

    // The level's rails and cables (the grind path list, none without one)
    // and the index of the current level.
    const std::vector<formats::GrindPath>* rails = nullptr;
    uint32_t level_index = 0;

    Ps2Float camera_yaw() const { return Ps2Float::from_bits(camera_z_bits); }
};

// Plays a class sound on the hero's moby.
struct HeroSoundPlayer {
    TickSoundServices* sound = nullptr;
    const MobyRecord* moby = nullptr;
    int32_t play(uint32_t sound_id, uint32_t parameter, uint32_t& seed) const {
        return sound->sound_play_for_moby(*moby, sound_id, parameter, seed);
    }
};

struct HeroFrameArgs {
    const HeroTickContext* context = nullptr;
    HeroAnimServices* animation = nullptr;
    uint32_t* seed = nullptr;
    const HeroSoundPlayer* sound = nullptr;  // none in the motion handlers and the early steps

    const HeroTickContext& ctx() const { return *context; }
    HeroAnimServices& anim() const { return *animation; }
    uint32_t& rng() const { return *seed; }
};

// The frame update's answer: 0 a normal frame, 1 position invalid, 2 an
// unported state (its number in value).
struct HeroFrameResult {
    uint32_t kind = 0;
    uint32_t value = 0;
    friend bool operator==(const HeroFrameResult&, const HeroFrameResult&) = default;
};

}  // namespace qz::game
