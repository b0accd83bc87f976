// The dodiv drones and their shots on the unit arena, in world units:
//   start path   path 2: one point (110, 120, 10)
//   patrol path  path 3: (110, 120, 10.2), (116, 120, 12), (116, 126, 12)
//   target area  path 4: the square x, y 82..158
//   wake cuboid  5 around (110, 100, 8), half-size 6
//   retreat      6 around (150, 90, 8), half-size 4
// A drone is class 1229 with its 496-byte block naming them, firing for 1.0
// second and pausing for 0.5; a shot is class 819 with its 64-byte block.
#pragma once

#include <cstdint>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/drone.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/drone_shot.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kDroneStartPath = 2, kDronePatrolPath = 3, kDroneArea = 4;
inline constexpr int32_t kDroneWakeCuboid = 5, kDroneRetreatCuboid = 6;

inline formats::ShapeRecord drone_cuboid(float cx, float cy, float cz, float half) {
    formats::ShapeRecord r = cuboid_at(cx, cy, cz);
    for (size_t at : {64u, 84u, 104u}) put_shape_float(r, at, 1.0f / half);
    return r;
}

struct DroneArena : UnitArena {
    LevelGroupRecords groups;
    ParticleSystem particles;
    explicit DroneArena(bool with_particles = false, int statics = 8) : UnitArena(statics) {
        using creature_host::point;
        if (with_particles) run.install(ctx, &particles);
        animated(kDodivDroneClass, 5, 20);
        GameState& g = game();
        g.current_level = 10;
        g.path_table.push_back({point(110, 120, 10, 0)});
        g.path_table.push_back({point(110, 120, 10.2f, 0), point(116, 120, 12, 0), point(116, 126, 12, 0)});
        g.path_table.push_back({point(82, 82, 8, 0), point(158, 82, 8, 0), point(158, 158, 8, 0), point(82, 158, 8, 0)});
        auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->cuboids.push_back(drone_cuboid(110, 100, 8, 6));
        shapes->cuboids.push_back(drone_cuboid(150, 90, 8, 4));
        record->shapes = shapes;
        g.shared_level_record = record;
        ctx.level_groups = &groups;
        ctx.seed = 0x1229u;
    }
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, static_cast<uint32_t>(v)); }
    void set_f(uint64_t r, uint64_t at, float v) { pvar_write_f32(ctx.table, r, at, creature_host::w(v)); }
    int32_t i(uint64_t r, uint64_t at) { return creature_host::pvar_i32(ctx.table, r, at); }
    float f(uint64_t r, uint64_t at) { return creature_host::pvar_f32(ctx.table, r, at); }
    // A drone in state 0 at the origin with every link above.
    void drone(uint64_t r) {
        namespace dp = dodiv_drone_pvar;
        MobyRecord& m = moby(r);
        m.class_id = kDodivDroneClass;
        m.state = 0;
        m.always_active = 1;
        m.scale = creature_host::w(1.0f);
        m.pvars.assign(dp::kBlock, 0);
        place(r, 0, 0, 0);
        set_i(r, dp::kStartPath, kDroneStartPath);
        set_i(r, dp::kPatrolPath, kDronePatrolPath);
        set_i(r, dp::kWakeCuboid, kDroneWakeCuboid);
        set_i(r, dp::kRetreatCuboid, kDroneRetreatCuboid);
        set_i(r, dp::kArea, -1);
        set_f(r, dp::kFireSeconds, 1.0f);
        set_f(r, dp::kPauseSeconds, 0.5f);
    }
    // A flying shot at the point with its velocity, shooter and target
    // (rows, -1 none) and life.
    void shot(uint64_t r, float x, float y, float z, float vx, float vy, float vz, int64_t shooter, int64_t target,
              int32_t life = 300) {
        namespace sp = dodiv_drone_shot_pvar;
        MobyRecord& m = moby(r);
        m.class_id = kDodivDroneShotClass;
        m.state = 1;
        m.always_active = 1;
        m.pvars.assign(sp::kBlock, 0);
        place(r, x, y, z);
        pvar_write_vec4(ctx.table, r, sp::kVelocity, creature_host::point(vx, vy, vz, 0));
        set_i(r, sp::kShooter, static_cast<int32_t>(shooter + 1));
        set_i(r, sp::kTarget, static_cast<int32_t>(target + 1));
        set_i(r, sp::kLife, life);
        set_f(r, sp::kLastGap, 1000.0f);
    }
};

}  // namespace qz::game::test
