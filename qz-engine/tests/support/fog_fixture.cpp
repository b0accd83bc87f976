/*
 * Builds a small fog test world in memory: two fog zones, one point light, a collision floor and
 * one water body. Zone circles and boxes are packed field by field into raw records, written with
 * the light into gameplay file bytes, then parsed by the format readers, so tests get data that
 * has been through the real parsing. The collision block takes the same round trip on its own,
 * while the water is built straight from a source struct.
 */
#include "qz-engine/tests/support/fog_fixture.hpp"

#include <bit>
#include <cstring>

#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::engine::test_support {

using namespace qz::formats::testing;

namespace {

// Copies the float's bit pattern, not a converted integer. The caller keeps at + 4 within N, as
// nothing here checks it.
template <size_t N>
void fog_fixture_put_f32(formats::RawRecord<N>& r, size_t at, float v) {
    const uint32_t w = std::bit_cast<uint32_t>(v);
    std::memcpy(r.bytes.data() + at, &w, 4);
}
template <size_t N>
void fog_fixture_put_u32(formats::RawRecord<N>& r, size_t at, uint32_t w) {
    std::memcpy(r.bytes.data() + at, &w, 4);
}

}  // namespace

formats::Record16 fog_zone_circle(float x, float y, float radius2) {
    formats::Record16 c;
    fog_fixture_put_f32(c, 0, x);
    fog_fixture_put_f32(c, 4, y);
    fog_fixture_put_f32(c, 12, radius2);
    return c;
}

// The matrix maps the box to -1..1 on each axis, as local = (world - centre) / half, so no half
// extent may be zero. With centre 4 and half 4, x = 0 gives -1 and x = 8 gives 1.
formats::Record128 fog_zone_box(const std::array<float, 3>& centre, const std::array<float, 3>& half, uint32_t flags,
                                uint32_t colour_p, uint32_t colour_q, const std::array<float, 4>& at_minus_x,
                                const std::array<float, 4>& at_plus_x) {
    formats::Record128 z;
    // Row-major M: local i = M[0][i] x + M[1][i] y + M[2][i] z + M[3][i].
    for (size_t i = 0; i < 3; ++i) {
        fog_fixture_put_f32(z, 4 * (4 * i + i), 1.0f / half[i]);
        fog_fixture_put_f32(z, 4 * (12 + i), -centre[i] / half[i]);
    }
    fog_fixture_put_u32(z, 64, 0x20406080);  // tint A
    fog_fixture_put_u32(z, 68, 0x80604020);  // tint B
    fog_fixture_put_u32(z, 72, 7);           // tint byte C
    fog_fixture_put_u32(z, 76, 9);           // tint byte D
    fog_fixture_put_u32(z, 80, flags);
    fog_fixture_put_u32(z, 84, colour_p);
    fog_fixture_put_u32(z, 88, colour_q);
    // The two sets lie back to back, at bytes 92 to 107 and 108 to 123.
    for (size_t k = 0; k < 4; ++k) {
        fog_fixture_put_f32(z, 92 + 4 * k, at_minus_x[k]);
        fog_fixture_put_f32(z, 108 + 4 * k, at_plus_x[k]);
    }
    return z;
}

std::vector<uint8_t> fog_fixture_collision_block() {
    // x 0..8, y 0..4 at z 2, quads clockwise from above, of surface 0 (the
    // surface the under-water probe stops at; the others it passes through).
    std::vector<CollisionCellSpec> cells;
    // Corners are relative to the cell's middle, 16 steps to a unit: -32 to 32 spans 4 units, so
    // cells 0 and 1 join at x = 4.
    for (int16_t x : {0, 1})
        cells.push_back({x, 0, 0,
                         {pack_collision_vertex(-32, -32, 0), pack_collision_vertex(-32, 32, 0),
                          pack_collision_vertex(32, 32, 0), pack_collision_vertex(32, -32, 0)},
                         {{0, 1, 2, 0}},
                         {3}});
    return collision_block(collision_mesh(cells));
}

FogWorld fog_fixture_world() {
    // Circle and box share an index and a centre. A box corner is at squared distance 4 * 4 + 8 *
    // 8 = 80, within the circle's 100.
    const std::vector<formats::Record16> circles = {fog_zone_circle(4, 40, 100), fog_zone_circle(4, 70, 100)};
    const std::vector<formats::Record128> records = {
        fog_zone_box({4, 40, 2}, {4, 8, 4}, 2, 0x003264C8, 0x00FA6400, {2, 0, 40, 0.5f}, {4, 0, 80, 0.7f}),
        fog_zone_box({4, 70, 2}, {4, 8, 4}, 1, 0x00FFFFFF, 0x00000000, {1, 0, 10, 0}, {1, 0, 10, 0}),
    };
    // One glow circle; the cell table: word 0 points at the list in words 1 and 2.
    const std::vector<std::array<uint32_t, 5>> lights = {
        {std::bit_cast<uint32_t>(4.0f), std::bit_cast<uint32_t>(2.0f), 0, std::bit_cast<uint32_t>(16.0f),
         0x00204080}};
    // The 4 is a byte offset, so it lands on word 1: a count of 1, then light index 0.
    const std::vector<uint32_t> grid = {4, 1, 0};
    GameplayWriter g;
    g.set_section("env_transitions", fog_zones_section(circles, records));
    g.set_section("point_lights", point_lights_section(lights));
    g.set_section("point_light_grid", point_light_grid_section(grid));
    const std::vector<uint8_t> file = g.bytes();

    const std::vector<uint8_t> block = fog_fixture_collision_block();

    FogWorld world;
    world.zones = formats::read_fog_zones(file).value();
    world.point_lights = formats::read_point_lights(file).value();
    world.collision = formats::read_collision_block(block).value();
    return world;
}

game::WaterBodies fog_fixture_water() {
    game::WaterBodySource s;
    s.origin_x = formats::Ps2Float::from_host(4.0f);
    s.origin_y = formats::Ps2Float::from_host(8.0f);
    s.base_height = formats::Ps2Float::from_host(kFixtureWaterSurface);
    s.block_mask = 0xFFFF;
    const std::vector<game::WaterBodySource> sources = {s};
    return game::water_bodies_new(sources, formats::RippleTables{},
                                  {formats::Ps2Float::from_host(1.0f), formats::Ps2Float::from_host(0.0f)});
}

}  // namespace qz::engine::test_support
