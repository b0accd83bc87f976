/*
 * Makes sea records and the mobys that go with them, tied together by row number. A row picks the
 * record's kind and payload, a world collects the records in the order asked for, and the level
 * gives all 27 rows a moby before it installs the full world. Contexts are then drawn from that
 * level with the hero already placed.
 */
#include "qz-game/tests/support/sea_world.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game::test {

namespace {

Ps2Float sea_f(float v) { return Ps2Float::from_host(v); }

// Stores the float low byte first, so 2.0 becomes 00 00 00 40. The block must already reach at +
// 4, as at() throws past its end.
void sea_put_f32(std::vector<uint8_t>& b, size_t at, float v) {
    const uint32_t w = sea_f(v).bits;
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(w >> (8 * i));
}

}  // namespace

float sea_grid_height(uint64_t row) { return 40.0f + static_cast<float>(row); }

// The payload type must match the kind number set beside it. Rows outside 0..8 and 12, 13, 19, 20
// fall through to an empty strip mesh, even rows past 26.
SeaRecord sea_test_record(uint64_t row) {
    SeaRecord r;
    r.kind_index = row;
    if (row <= 5) {
        SeaGrid g;
        g.state.float_8 = sea_f(sea_grid_height(row));
        r.kind = 0;
        r.payload = std::move(g);
    } else if (row == 6) {
        SeaOcean o;
        const float words[6] = {0.3f, -0.2f, 0.5f, 0.1f, 8.0f, 12.0f};
        for (size_t i = 0; i < 6; ++i) o.words[i] = sea_f(words[i]).bits;
        r.kind = 1;
        r.payload = o;
    } else if (row == 7) {
        SeaRererLiquid l;
        const float values[6] = {0.6f, -0.4f, 0.2f, 0.3f, -0.5f, 0.9f};
        for (size_t i = 0; i < 6; ++i) l.values[i] = sea_f(values[i]);
        r.kind = 2;
        r.payload = std::move(l);
    } else if (row == 8) {
        r.kind = 3;
        r.payload = SeaVazeraLiquids{};
    } else if (row == 12 || row == 13 || row == 19 || row == 20) {
        SeaPoolOverlay p;
        p.sphere = {sea_f(100.0f), sea_f(100.0f), sea_f(190.0f), sea_f(5.0f)};
        const float pairs[6][2] = {{1, 2}, {3, 4}, {-1.5f, 0.5f}, {0.25f, 0.5f}, {-0.75f, 1}, {2, -2}};
        for (size_t i = 0; i < 6; ++i) p.pairs[i] = {sea_f(pairs[i][0]), sea_f(pairs[i][1])};
        r.kind = 5;
        r.payload = std::move(p);
    } else {
        r.kind = 4;
        r.payload = StripMesh{};
    }
    return r;
}

// Records sit at their place in the list, not at their row: for rows {6, 12} the pool is at index
// 1, while its kind_index stays 12.
std::shared_ptr<const WaterWorld> sea_test_world(const std::vector<uint64_t>& rows) {
    auto world = std::make_shared<WaterWorld>();
    for (uint64_t row : rows) world->sea_records.push_back(sea_test_record(row));
    return world;
}

std::shared_ptr<const WaterWorld> sea_test_world_all() {
    std::vector<uint64_t> rows;
    for (uint64_t r = 0; r < 27; ++r) rows.push_back(r);
    return sea_test_world(rows);
}

SeaLevel::SeaLevel() {
    for (uint64_t row = 0; row < 27; ++row) {
        MobyRecord& m = level.moby(sea_moby_slot(row));
        m.state = 0;
        m.pvars.assign(128, 0);
    }
    // Must follow the loop above, whose assign would zero these values again.
    std::vector<uint8_t>& ocean = level.moby(sea_moby_slot(6)).pvars;
    sea_put_f32(ocean, 20, 2.0f);
    sea_put_f32(ocean, 24, 4.0f);
    sea_put_f32(ocean, 32, 10.0f);
    // The first strips kind names no cuboid: drawn wherever the hero is.
    std::vector<uint8_t>& strips = level.moby(sea_moby_slot(9)).pvars;
    for (size_t i = 0; i < 4; ++i) strips.at(12 + i) = 0xFF;
    level.game().water_state.water_world = sea_test_world_all();
}

// Each call puts the hero back at the start, 10 above the pool spheres' centre and so outside
// their radius of 5. To move him, call hero_at on the context that will be used.
ServicesContext SeaLevel::ctx() {
    ServicesContext c = level.ctx();
    hero_at(c, 100.0f, 100.0f, 200.0f);
    return c;
}

void SeaLevel::hero_at(ServicesContext& c, float x, float y, float z) {
    c.hero.position = {sea_f(x), sea_f(y), sea_f(z), sea_f(1.0f)};
    c.view_position = c.hero.position;
}

}  // namespace qz::game::test
