// The gloves' three routines per thrown object: the spawn that creates it in
// the hand, the aim that works out every tick where a throw would go and
// writes the launch velocity into the object, and the release that hands
// it over to its class at the throw. Also the pieces they share: the throw
// arc, the aim point along the view, the Vure Redar's target search, the
// release probe and the bounce off a wall. Plain single precision with the
// host maths; values read from the hero record or the tick are sanitised.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/gloves/glove_objects.hpp"

namespace qz::game {

struct CollisionWorld;
struct MobyRecord;

inline constexpr uint16_t kBombClass = 121;
inline constexpr uint16_t kMineClass = 74;
inline constexpr uint16_t kDecoyClass = 203;
inline constexpr uint16_t kGoldDecoyClass = 1900;
inline constexpr uint16_t kCanisterClass = 230;

// Gravity of each glove's throw, per tick squared.
inline constexpr float kBombGravity = 0.0030555560f;
inline constexpr float kMineGravity = 0.0027222226f;
inline constexpr float kShortThrowGravity = 0.0025000004f;
// The fixed horizontal speed of an arc throw, per tick.
inline constexpr float kThrowSpeed = 0.14166668f;

struct GloveAim {
    bool found = false;
    GlovePoint point{};
    friend bool operator==(const GloveAim&, const GloveAim&) = default;
};

struct GloveHit {
    bool found = false;
    GlovePoint point{};
    GlovePoint normal{};
    friend bool operator==(const GloveHit&, const GloveHit&) = default;
};

struct GloveTarget {
    bool found = false;
    uint64_t moby = 0;
    GlovePoint aim_point{};
    float heading = 0.0f;
    friend bool operator==(const GloveTarget&, const GloveTarget&) = default;
};

// The bounds of the Vure Redar's search: the best distance to begin with,
// the wide cone, the near distance with its wider cone, the largest
// elevation and the largest rise.
struct GloveSearchLimits {
    float best = 15.0f;
    float wide_cone = 0.7853982f;
    float near_distance = 4.0f;
    float near_cone = 1.5707964f;
    float max_elevation = 0.9599127f;
    float max_rise = 2.0f;
};

// The sight line test of the search: from the camera when there is both a
// world and a camera.
struct GloveSight {
    const CollisionWorld* world = nullptr;
    bool camera = false;
    GlovePoint camera_position{};
};

// The aim start point and the launch point of a throw.
struct GloveLaunch {
    GlovePoint aim_start{};
    GlovePoint launch_point{};
};

// The velocity of a throw from `start` toward `target` at the fixed
// horizontal speed: a target past the range is pulled in to range - 0.01;
// one more than 50 degrees off the facing or nearer than 1.5 horizontally
// turns into a throw 1.5 straight ahead at the start height.
GlovePoint throw_arc(float gravity, float range, float facing, const GlovePoint& start, GlovePoint target);

// The point along the camera's view that a throw of the range and gravity
// reaches, found by the world's segment test (five times the probe without
// a hit).
GloveAim glove_view_target(const ItemTickInfo& tick, float range, float gravity);

// The hand point a glove throws from (the hero's aim start).
GlovePoint glove_aim_start(const HeroRecord& hero);

struct GloveShortAim {
    GlovePoint start{};
    GlovePoint target{};
    float range = 0.0f;
};
// The start, target and range of the short throws (decoy and canister).
GloveShortAim glove_short_aim(HeroRecord& hero, const ItemTickInfo& tick);

// The nearest target of the list inside the cones that the sight line
// reaches; of two at equal distance the earlier stays.
GloveTarget bomb_target_search(const GloveSearchLimits& limits, const MobyArray& mobys,
                               std::span<const uint64_t> targets, const GlovePoint& start, float facing,
                               const GloveSight& sight);

// The release probe: the moby segment query (skipping one moby), falling
// back to the world when it answers the whole-world kind.
GloveHit glove_probe(MobyArray& mobys, uint64_t skip, const CollisionWorld* world, GameServices& game,
                     const GlovePoint& from, const GlovePoint& to);

// Puts the object off the wall by `push` along the normal and reflects its
// velocity (private bytes 0..15) with a loss of 0.4.
void glove_bounce(MobyRecord& object, const GlovePoint& hit, const GlovePoint& normal, float push);

// The velocity of the ground the hero is carried by, when it counts.
std::optional<GlovePoint> glove_carried_velocity(const HeroRecord& hero, const MobyArray& mobys, bool bomb);

// The flag byte the decoy and canister set-ups take from the hero.
uint8_t glove_flag_byte(const HeroRecord& hero);

// What every glove routine needs besides the hero and the moby table.
struct GloveCall {
    const ItemTickInfo& tick;
    GameServices& game;
    uint32_t& seed;
    GloveObjects& objects;
};

using GloveSpawn = std::pair<bool, uint64_t>;

GloveSpawn bomb_glove_spawn(HeroRecord& hero, MobyArray& mobys, const GloveCall& call);
GlovePoint bomb_glove_aim(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, uint64_t object);
void bomb_glove_release(HeroRecord& hero, MobyArray& mobys, const GloveCall& call, uint64_t object,
                        const GloveLaunch& launch);

GloveSpawn mine_glove_spawn(HeroRecord& hero, MobyArray& mobys, const GloveCall& call);
GlovePoint mine_glove_aim(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, uint64_t object);
void mine_glove_release(HeroRecord& hero, MobyArray& mobys, const GloveCall& call, uint64_t object,
                        const GloveLaunch& launch);

GloveSpawn decoy_glove_spawn(HeroRecord& hero, MobyArray& mobys, const GloveCall& call);
GlovePoint decoy_glove_aim(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, uint64_t object);
void decoy_glove_release(HeroRecord& hero, MobyArray& mobys, const GloveCall& call, uint64_t object,
                         const GloveLaunch& launch);

GloveSpawn doom_glove_spawn(HeroRecord& hero, MobyArray& mobys, const GloveCall& call);
GlovePoint doom_glove_aim(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, uint64_t object);
void doom_glove_release(HeroRecord& hero, MobyArray& mobys, const GloveCall& call, uint64_t object,
                        const GloveLaunch& launch);

// Private-variable words of a thrown object (little-endian, checked).
float glove_pvar_f32(const MobyRecord& m, size_t offset);
uint32_t glove_pvar_u32(const MobyRecord& m, size_t offset);
uint16_t glove_pvar_u16(const MobyRecord& m, size_t offset);

}  // namespace qz::game
