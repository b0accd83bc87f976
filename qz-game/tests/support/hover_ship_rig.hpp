// A hover ship on the unit arena, its splines and cuboids, in world units:
//   entry spline  path 2: twelve points from (40, 120, 40) down to (95, 120, 20)
//   attack A      path 3: five points along y = 130 from x 90 to 130, z 20
//   attack B      path 4: four points along y = 90 from x 130 to 100, z 22
//   exit A        path 5: five points from (130, 130, 20) round to (130, 90, 22)
//   exit B        path 6: three points from (100, 90, 22) away to (60, 60, 40)
//   wake cuboid   5 around (120, 110, 8), half-size 6
//   fire cuboid   6 around (115, 110, 8), half-size 20
//   exit cuboid A 7 around (100, 150, 8), B 8 around (140, 85, 8), half-size 4
// The passenger is a class-574 moby with a 672-byte block.
#pragma once

#include <cstdint>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr uint64_t kHoverShip = 1, kHoverPassenger = 2;
inline constexpr int32_t kHoverEntry = 2, kHoverAttackA = 3, kHoverAttackB = 4, kHoverExitA = 5, kHoverExitB = 6;
inline constexpr int32_t kHoverWake = 5, kHoverFire = 6, kHoverExitCuboidA = 7, kHoverExitCuboidB = 8;

// A cuboid of the given half-size about the centre.
inline formats::ShapeRecord hover_cuboid(float cx, float cy, float cz, float half) {
    formats::ShapeRecord r = cuboid_at(cx, cy, cz);
    for (size_t at : {64u, 84u, 104u}) put_shape_float(r, at, 1.0f / half);
    return r;
}

struct HoverShipRig : UnitArena {
    LevelGroupRecords groups;
    explicit HoverShipRig(int statics = 4) : UnitArena(statics) {
        using creature_host::point;
        GameState& g = game();
        PathPoints entry;
        for (int k = 0; k < 12; ++k)
            entry.push_back(point(40.0f + 5.0f * k, 120.0f, 40.0f - 20.0f * static_cast<float>(k) / 11.0f, 0));
        entry.back() = point(95, 120, 20, 0);
        g.path_table.push_back(entry);
        g.path_table.push_back(
            {point(90, 130, 20, 0), point(100, 130, 20, 0), point(110, 130, 20, 0), point(120, 130, 20, 0),
             point(130, 130, 20, 0)});
        g.path_table.push_back({point(130, 90, 22, 0), point(120, 90, 22, 0), point(110, 90, 22, 0),
                                point(100, 90, 22, 0)});
        g.path_table.push_back({point(130, 130, 20, 0), point(140, 122, 21, 0), point(144, 110, 22, 0),
                                point(140, 98, 22, 0), point(130, 90, 22, 0)});
        g.path_table.push_back({point(100, 90, 22, 0), point(80, 75, 30, 0), point(60, 60, 40, 0)});
        auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->cuboids.push_back(hover_cuboid(120, 110, 8, 6));
        shapes->cuboids.push_back(hover_cuboid(115, 110, 8, 20));
        shapes->cuboids.push_back(hover_cuboid(100, 150, 8, 4));
        shapes->cuboids.push_back(hover_cuboid(140, 85, 8, 4));
        record->shapes = shapes;
        g.shared_level_record = record;
        animated(kHoverShipClass, 4, 8);
        ctx.level_groups = &groups;
        hero_at(150, 150);
        ctx.seed = 0x6310c5u;
    }
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, static_cast<uint32_t>(v)); }
    int32_t i(uint64_t r, uint64_t at) { return creature_host::pvar_i32(ctx.table, r, at); }
    float f(uint64_t r, uint64_t at) { return creature_host::pvar_f32(ctx.table, r, at); }
    // The ship in state 0 with every link of the table above; its passenger.
    void ship(uint64_t r = kHoverShip, uint64_t passenger = kHoverPassenger) {
        namespace hf = hover_ship_field;
        MobyRecord& m = moby(r);
        m.class_id = kHoverShipClass;
        m.state = 0;
        m.spawn_id = 31;
        m.respawn_group = 2;
        m.always_active = 1;
        m.pvars.assign(hf::kSize, 0);
        place(r, 0, 0, 0);
        m.matrix = {};
        for (size_t k : {0u, 5u, 10u, 15u}) m.matrix[k] = formats::ps2::kOne;
        set_i(r, hf::kAttackA, kHoverAttackA);
        set_i(r, hf::kAttackB, kHoverAttackB);
        set_i(r, hf::kExitSplineA, kHoverExitA);
        set_i(r, hf::kExitSplineB, kHoverExitB);
        set_i(r, hf::kEntrySpline, kHoverEntry);
        set_i(r, hf::kWakeCuboid, kHoverWake);
        set_i(r, hf::kFireCuboid, kHoverFire);
        set_i(r, hf::kExitCuboidA, kHoverExitCuboidA);
        set_i(r, hf::kExitCuboidB, kHoverExitCuboidB);
        set_i(r, hf::kPassenger, static_cast<int32_t>(passenger));
        MobyRecord& p = moby(passenger);
        p.class_id = 574;
        p.state = 1;
        p.flags = 0x0041;
        p.activation_distance = 40;
        p.pvars.assign(672, 0);
        place(passenger, 0, 0, 0);
    }
};

}  // namespace qz::game::test
