// Rerer arcs on a small level 12, in world units:
//   arc      slot 1 at (100, 100, 10), class 1259, drawn (active byte 1)
//   target   slot 2 at (112, 105, 14)
//   path 0   (100, 100, 10), (100, 108, 10): the arc's slide
//   path 1   the single point (96, 100, 10)
//   cuboid 0 around (200, 200, 10), half-size 6: the exclusion box
//   victim   slot 3, class 900 (a 0.4 sphere that takes hits) on the beam
// The hero and the camera stand at (104, 96, 10). The arc has 70 points a
// bolt, bolts on, no path, no exclusion box and no slide speed until a test
// gives them.
#pragma once

#include <cstdint>
#include <memory>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

inline constexpr uint64_t kArcSlot = 1, kArcTargetSlot = 2, kArcVictimSlot = 3;
inline constexpr uint16_t kArcVictimClass = 900;
inline constexpr int32_t kArcSlidePath = 0, kArcSinglePath = 1, kArcExclusionCuboid = 0;

struct RererArcLevel {
    MobyRunLevel level = MobyRunLevel::plain(6, 4);
    uint64_t frame = 1;
    RererArcLevel() {
        const auto w = [](float v) { return Ps2Float::from_host(v); };
        GameState& g = level.game;
        g.current_level = 12;
        g.path_table.push_back({{w(100), w(100), w(10), w(0)}, {w(100), w(108), w(10), w(0)}});
        g.path_table.push_back({{w(96), w(100), w(10), w(0)}});
        auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
        auto shapes = record->shapes ? std::make_shared<formats::LevelShapes>(*record->shapes)
                                     : std::make_shared<formats::LevelShapes>();
        formats::ShapeRecord box = cuboid_at(200, 200, 10);
        for (size_t at : {64u, 84u, 104u}) put_shape_float(box, at, 1.0f / 6.0f);
        shapes->cuboids.push_back(box);
        record->shapes = shapes;
        g.shared_level_record = record;
        auto map = std::make_shared<ClassCollisionMap>();
        ClassCollisionSpec spec;
        spec.primitives = {fixed_sphere({0, 0, 0}, 0.4f * 1024.0f)};
        (*map)[kArcVictimClass] = read_class_collision(spec);
        g.class_collisions = map;

        MobyRecord& a = m(kArcSlot);
        a.class_id = kRererArcClass;
        a.state = 0;
        a.always_active = 1;
        a.position = {w(100), w(100), w(10), w(1)};
        a.pvars.assign(rerer_arc_pvar::kBlock, 0);
        put(rerer_arc_pvar::kPath, -1);
        put(rerer_arc_pvar::kTarget, int32_t(kArcTargetSlot));
        put(rerer_arc_pvar::kEnabled, 1);
        put(rerer_arc_pvar::kPoints, 70);
        put(rerer_arc_pvar::kExclusion, -1);
        MobyRecord& t = m(kArcTargetSlot);
        t.class_id = 901;
        t.state = 1;
        t.position = {w(112), w(105), w(14), w(1)};
        level.hero.position = {w(104), w(96), w(10), w(1)};
        level.view_position = level.hero.position;
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    void put(uint64_t at, int32_t v, uint64_t s = kArcSlot) { pvar_write_u32(level.table, s, at, uint32_t(v)); }
    void put_f(uint64_t at, float v, uint64_t s = kArcSlot) {
        pvar_write_f32(level.table, s, at, Ps2Float::from_host(v));
    }
    int32_t get(uint64_t at, uint64_t s = kArcSlot) { return int32_t(pvar_read_u32(level.table, s, at)); }
    float get_f(uint64_t at, uint64_t s = kArcSlot) { return pvar_read_word(level.table, s, at).to_host(); }
    // A moby that takes hits at the middle of the beam.
    void add_victim() {
        const auto w = [](float v) { return Ps2Float::from_host(v); };
        MobyRecord& v = m(kArcVictimSlot);
        v.class_id = kArcVictimClass;
        v.state = 1;
        v.flags = moby_flag::kTakesHits;
        v.position = {w(106), w(102.5f), w(12), w(1)};
        v.scale = formats::ps2::kOne;
        v.kept_in_grid = 1;
        v.bounds = {w(106 * 1024.0f), w(102.5f * 1024.0f), w(12 * 1024.0f), w(1024.0f)};
        v.matrix = {formats::ps2::kOne, {}, {}, {}, {}, formats::ps2::kOne, {}, {}, {},
                    {}, formats::ps2::kOne, {}, {}, {}, {}, {}};
        level.build_grid();
    }
    void tick(uint64_t s = kArcSlot) {
        ServicesContext ctx = level.context(frame++);
        rerer_arc_update(ctx, s);
    }
};

}  // namespace qz::game::test
