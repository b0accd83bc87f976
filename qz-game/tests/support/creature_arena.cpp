#include "qz-game/tests/support/creature_arena.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game::test {

namespace {

constexpr uint8_t kGround = 1, kWater = 0, kWall = 2;

bool in_water(int16_t x, int16_t y) { return x >= 32 && x <= 35 && y >= 32 && y <= 35; }

}  // namespace

formats::LevelCollision creature_arena_collision() {
    LevelBuilder b;
    for (int16_t y = 20; y <= 39; ++y) {
        for (int16_t x = 20; x <= 39; ++x) {
            if (!in_water(x, y)) {
                b.floor(x, x, y, y, 8, kGround);
                continue;
            }
            b.floor(x, x, y, y, 8, kWater);
            b.floor(x, x, y, y, 4, kGround);
        }
        for (int16_t x = 40; x <= 43; ++x) {
            const double x0 = 4.0 * x, y0 = 4.0 * y, z0 = 8 + (x - 40), z1 = z0 + 1;
            b.quad({x, y, 2}, {x0, y0, z0}, {x0, y0 + 4, z0}, {x0 + 4, y0 + 4, z1}, {x0 + 4, y0, z1}, kGround);
        }
        b.floor(44, 49, y, y, 12, kGround);
    }
    // The wall: per column a lower quad in z-cell 2 (z 8..12) and an upper
    // one in z-cell 3 (z 12..16), both facing -y, neither listed in the
    // other's cell. A level segment at exactly z = 12 lies on the boundary of
    // the two cells and enters cell 3 alone: it never meets the lower quad,
    // and it grazes the upper quad's lower edge, whose edge test comes out a
    // negative zero, which counts as outside. So a segment along z = 12
    // passes through the wall, while one a quarter unit above or below it
    // is stopped at y = 160 (as one on a seam between columns is).
    for (int16_t x = 20; x <= 49; ++x) {
        const double x0 = 4.0 * x;
        b.quad({x, 39, 2}, {x0 + 4, 160, 8}, {x0, 160, 8}, {x0, 160, 12}, {x0 + 4, 160, 12}, kWall);
        b.quad({x, 39, 3}, {x0 + 4, 160, 12}, {x0, 160, 12}, {x0, 160, 16}, {x0 + 4, 160, 16}, kWall);
    }
    return b.build();
}

WaterBodies creature_arena_water() {
    WaterBodySource s;
    s.origin_x = f32(136);
    s.origin_y = f32(136);
    s.base_height = f32(8);
    s.block_mask = 0xFFFF;
    return water_bodies_new(std::vector{s}, formats::RippleTables{}, {f32(1), f32(0)});
}

ArenaRig::ArenaRig(int statics, SyntheticLevelBuilder builder) : CreatureRig(statics, std::move(builder)) {
    level.world->level = creature_arena_collision();
    game().water_state.water_bodies = creature_arena_water();
}

void ArenaRig::place(uint64_t row, float x, float y, float z) { moby(row).position = vec(x, y, z); }

void ArenaRig::solid(uint64_t row, float radius) {
    MobyRecord& m = moby(row);
    ClassCollisionMap map = *game().class_collisions;
    ClassCollisionSpec spec;
    spec.primitives = {fixed_sphere({0, 0, 0}, radius * 1024.0f)};
    map[m.class_id] = read_class_collision(spec);
    game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
    m.bounds = scale_to_query_units(m.position);
    m.bounds.w = scale_to_query_units(f32(radius));
    m.scale = formats::ps2::kOne;
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
    m.kept_in_grid = 1;
    m.flags |= moby_flag::kTakesHits;
    grid_enter(game().spatial_grid->cells, static_cast<uint16_t>(row), m.bounds);
    m.grid_rect = grid_cell_rect(m.bounds);
}

void ArenaRig::follow(uint64_t row) {
    MobyRecord& m = moby(row);
    const Ps2Float radius = m.bounds.w;
    m.bounds = scale_to_query_units(m.position);
    m.bounds.w = radius;
    moby_grid_upkeep(game(), m, row);
}

}  // namespace qz::game::test
