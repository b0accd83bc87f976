/*
 * Sets up the level-17 scene for the hero ship's tests and gives tests the means to drive it. The
 * constructor builds the five cuboids, the spawn templates, the ship's row with its parameter
 * block, the flight group and the loose objects, and finally places the hero. Between ticks a test
 * moves the hero with hero_at(), feeds input with pad() and shifts a volume with move_cuboid().
 * The ship's block refers to cuboids and the group by index, so their order in the level data
 * matters.
 */
#include "qz-game/tests/support/fleet_arena.hpp"

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

using formats::Ps2Float;

// Offsets are in bytes: 0, 20 and 40 are the diagonal of the axis rows, 48..60 the centre with w
// 1, and 64, 84 and 104 the reciprocals of the half-sizes. A half-size of 2 thus stores 2 and 0.5,
// and none may be zero. The angles are stored on their own and do not turn the axes, which stay
// the world's.
formats::ShapeRecord fleet_box(float cx, float cy, float cz, float hx, float hy, float hz, float yaw,
                               float roll = 0.0f) {
    formats::ShapeRecord r{};
    auto put = [&](size_t at, float v) { put_shape_float(r, at, v); };
    put(0, hx);
    put(20, hy);
    put(40, hz);
    put(48, cx);
    put(52, cy);
    put(56, cz);
    put(60, 1.0f);
    put(64, 1.0f / hx);
    put(84, 1.0f / hy);
    put(104, 1.0f / hz);
    put(112, roll);
    put(120, yaw);
    return r;
}

Ps2Vec fleet_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}
// Bounding spheres are kept at 1024 to the world unit, unlike positions: a radius of 0.5 becomes
// 512.
Ps2Vec fleet_sphere(float x, float y, float z, float r) {
    return {Ps2Float::from_host(x * 1024.0f), Ps2Float::from_host(y * 1024.0f), Ps2Float::from_host(z * 1024.0f),
            Ps2Float::from_host(r * 1024.0f)};
}

}  // namespace

FleetArena::FleetArena(int statics) : ArenaRig(statics, SyntheticLevelBuilder().dynamic_slots(48)) {
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    // The position in this list is the cuboid's number, so the order must match the
    // kFleet...Cuboid constants.
    shapes->cuboids = {fleet_box(300, 300, 200, 2, 2, 2, 1.0f, 0.1f), fleet_box(700, 700, 20, 2, 2, 2, -0.5f),
                       fleet_box(512, 512, 320, 300, 300, 200, 0), fleet_box(320, 300, 210, 2, 2, 2, 0.25f),
                       fleet_box(512, 512, 320, 400, 400, 250, 0)};
    record->shapes = shapes;
    game().shared_level_record = record;
    game().current_level = 17;
    groups.level = 17;
    ctx.level_groups = &groups;
    MobySpawnTemplate ship;
    ship.scale = Ps2Float::from_host(2.0f);
    level.level.classes->templates[kFleetHeroShipClass] = ship;
    MobySpawnTemplate plain;
    plain.scale = Ps2Float::from_host(1.0f);
    level.level.classes->templates[uint16_t{1009}] = plain;
    level.level.classes->templates[kFleetHeroShipMissileClass] = plain;

    MobyRecord& m = moby(kFleetShipRow);
    m.class_id = kFleetHeroShipClass;
    m.state = 0;
    m.respawn_group = 255;
    m.position = fleet_point(330, 300, 210);
    m.bounds = fleet_sphere(330, 300, 210, 1.5f);
    m.scale = Ps2Float::from_host(2.0f);
    m.pvars.assign(fleet_ship_pvar::kBlock, 0);
    // Signed values go in as their 32-bit pattern, so -1 is stored as 0xFFFFFFFF.
    const auto put = [&](uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kFleetShipRow, offset, uint32_t(v)); };
    put(fleet_ship_pvar::kExitCuboid, kFleetExitCuboid);
    put(fleet_ship_pvar::kReturnCuboid, kFleetReturnCuboid);
    put(fleet_ship_pvar::kCentringCuboid, kFleetCentringCuboid);
    put(fleet_ship_pvar::kStartCuboid, kFleetStartCuboid);
    put(fleet_ship_pvar::kCombatCuboid, kFleetCombatCuboid);
    put(fleet_ship_pvar::kFlightGroup, kFleetFlightGroup);
    put(fleet_ship_pvar::kEngineVoice, -1);
    put(fleet_ship_pvar::kBoostVoice, -1);

    auto& table = game().groups.groups;
    // Four entries make index 2 valid; the group's list must be emplaced before rows are pushed
    // into it.
    table.resize(4);
    table[kFleetFlightGroup].emplace();
    for (const uint64_t r : kFleetGroupRows) {
        MobyRecord& g = moby(r);
        g.class_id = kFleetGroupClass;
        g.state = 1;
        g.flags = 0x3;
        g.position = fleet_point(400.0f + float(r), 400, 300);
        table[kFleetFlightGroup]->push_back(static_cast<uint16_t>(r));
    }
    for (const uint64_t r : kFleetObjectRows) {
        MobyRecord& o = moby(r);
        o.class_id = kFleetHeroShipObjectClass;
        o.state = 1;
        o.flags = 0;
        o.always_active = 1;
        o.position = fleet_point(200.0f + float(r), 200, 100);
    }
    hero_at(100, 100, 9);
}

void FleetArena::hero_at(float x, float y, float z) {
    ctx.hero.position = fleet_point(x, y, z);
    ctx.view_position = ctx.hero.position;
    // Without a hero moby in the table, just the hero's record and the view position move.
    if (ctx.hero_found) {
        moby(ctx.hero_slot).position = ctx.hero.position;
        moby(ctx.hero_slot).bounds = fleet_sphere(x, y, z, 0.5f);
    }
}

// The edges come from the previous tick's raw buttons, so they must be worked out before raw is
// overwritten. With raw 0x3 and held 0x6, pressed is 0x4 and released 0x1; a second call with 0x6
// gives no edges.
void FleetArena::pad(uint32_t held, float x, float y) {
    PadState& p = ctx.hero.input.pad;
    p.raw_pressed = held & ~p.raw;
    p.raw_released = p.raw & ~held;
    p.pressed = p.raw_pressed;
    p.released = p.raw_released;
    p.raw = held;
    p.buttons = held;
    ctx.hero.stick = {Ps2Float::from_host(x), Ps2Float::from_host(y)};
}

// Edits copies of the record and its shapes and then swaps them in, so a holder of the old record
// still sees the old centre. An index out of range throws from at() before the swap and leaves the
// level as it was.
void FleetArena::move_cuboid(size_t n, float cx, float cy, float cz) {
    auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
    put_shape_float(shapes->cuboids.at(n), 48, cx);
    put_shape_float(shapes->cuboids.at(n), 52, cy);
    put_shape_float(shapes->cuboids.at(n), 56, cz);
    record->shapes = shapes;
    game().shared_level_record = record;
}

}  // namespace qz::game::test
