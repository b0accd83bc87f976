/*
 * Sets up a fight around a ship: cuboids, class templates, the ship's own variable block, two
 * targets and a group of fighters, all written straight into the rows of a synthetic level. A
 * convoy with its two paths and its own fighters can be added afterwards, and it relies on the
 * group table made by the constructor. The remaining helpers move the hero and feed the pad
 * between ticks. Rows are reached through a checked lookup, so the arena needs enough statics for
 * the highest row used.
 */
#include "qz-game/tests/support/dadurude_arena.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/combat_ship.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

using formats::Ps2Float;

// Fills a matrix with the extents on its diagonal and the centre in its fourth row, then the
// reciprocals from byte 64: an hx of 2 stores 2 at byte 0 and 0.5 at byte 64. Extents must not be
// zero. The yaw is only stored at byte 120; the rows stay unrotated whatever its value.
formats::ShapeRecord dad_box(float cx, float cy, float cz, float hx, float hy, float hz, float yaw) {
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
    put(120, yaw);
    return r;
}

Ps2Vec dad_at(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}
// Bounds are kept in 1/1024 units with the radius in w, so a radius of 1.5 becomes 1536, while
// positions stay in world units.
Ps2Vec dad_sphere(float x, float y, float z, float r) {
    return {Ps2Float::from_host(x * 1024.0f), Ps2Float::from_host(y * 1024.0f), Ps2Float::from_host(z * 1024.0f),
            Ps2Float::from_host(r * 1024.0f)};
}

}  // namespace

DadurudeArena::DadurudeArena(int dynamic_slots, int statics)
    : ArenaRig(statics, SyntheticLevelBuilder().dynamic_slots(uint64_t(dynamic_slots))) {
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {dad_box(300, 300, 200, 2, 2, 2, 1.0f), dad_box(700, 700, 300, 2, 2, 2, -0.5f),
                       dad_box(512, 512, 400, 300, 300, 200, 0)};
    record->shapes = shapes;
    game().shared_level_record = record;
    game().current_level = 11;
    groups.level = 11;
    // The context keeps only the address, here and for the inventory below, so both objects must
    // stay in place as long as it is used.
    ctx.level_groups = &groups;
    MobySpawnTemplate ship;
    ship.scale = Ps2Float::from_host(2.0f);
    level.level.classes->templates[kDadurudeShipClass] = ship;
    MobySpawnTemplate plain;
    plain.scale = Ps2Float::from_host(1.0f);
    plain.kept_in_grid = 1;
    for (const uint16_t c : {uint16_t{1009}, uint16_t{1034}, kDadurudeShipFighterClass})
        level.level.classes->templates[c] = plain;
    items.bytes[kDadurudeShipItem] = 1;
    ctx.inventory = &items;

    MobyRecord& m = moby(kDadShipRow);
    m.class_id = kDadurudeShipClass;
    m.state = 0;
    m.respawn_group = 255;
    m.position = dad_at(330, 300, 300);
    m.bounds = dad_sphere(330, 300, 300, 1.5f);
    m.scale = Ps2Float::from_host(2.0f);
    // The block must have its full size before the offsets below are written.
    m.pvars.assign(dadurude_ship_pvar::kBlock, 0);
    namespace sp = dadurude_ship_pvar;
    const auto put = [&](uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kDadShipRow, offset, uint32_t(v)); };
    put(sp::kExitCuboid, kDadExitCuboid);
    put(sp::kLeaveCuboid, kDadLeaveCuboid);
    put(sp::kArenaCuboid, kDadArenaCuboid);
    pvar_write_u16(ctx.table, kDadShipRow, sp::kTargetGroup, uint16_t(kDadTargetGroup));
    put(sp::kFighterGroup, kDadFighterGroup);
    pvar_write_u16(ctx.table, kDadShipRow, sp::kEngineVoice, 0xFFFF);
    pvar_write_u16(ctx.table, kDadShipRow, sp::kSecondVoice, 0xFFFF);

    auto& table = game().groups.groups;
    // The group numbers used here and in add_convoy must be below 8, since indexing does not grow
    // the table.
    table.resize(8);
    table[kDadTargetGroup] = std::vector<uint16_t>{uint16_t(kDadFirstTarget), uint16_t(kDadFirstTarget + 1)};
    std::vector<uint16_t> fighters;
    for (uint64_t k = 0; k < 2; ++k) {
        MobyRecord& t = moby(kDadFirstTarget + k);
        t.class_id = 500;
        t.state = 1;
        t.position = dad_at(600.0f + 20.0f * float(k), 500, 400);
        t.bounds = dad_sphere(600.0f + 20.0f * float(k), 500, 400, 2.0f);
        t.always_active = 1;
        t.pvars.assign(160, 0);
    }
    for (uint64_t k = 0; k < kDadFighters; ++k) {
        const uint64_t r = kDadFirstFighter + k;
        MobyRecord& f = moby(r);
        f.class_id = kDadurudeShipFighterClass;
        f.state = 4;
        f.flags = moby_flag::kSimple;
        f.position = dad_at(500, 500, 300);
        f.pvars.assign(160, 0);
        // The fighters share one position; the index stored here, 0, 1, 2 and so on, is what tells
        // their blocks apart.
        pvar_write_f32(ctx.table, r, 136, Ps2Float::from_host(float(k)));
        fighters.push_back(uint16_t(r));
    }
    table[kDadFighterGroup] = fighters;
    hero_at(100, 100, 9);
}

// Call at most once per arena setup step that needs it: it replaces the whole path table, and
// resets the head's block and the path fighters' blocks.
void DadurudeArena::add_convoy() {
    std::vector<Ps2Vec> attack, idle;
    // A circle of radius 150 around (512, 512) in 100 points, its height swinging by 4 around 60
    // four times a lap. The fourth component is no constant 1 here: it is 42 on points 20 to 29
    // and 60 to 69, otherwise 0. Point 25 comes out near (512, 662, 60) with 42.
    for (int k = 0; k < 100; ++k) {
        const float a = 6.2831855f * float(k) / 100.0f;
        const bool drip = (k >= 20 && k < 30) || (k >= 60 && k < 70);
        attack.push_back({Ps2Float::from_host(512.0f + 150.0f * std::cos(a)),
                          Ps2Float::from_host(512.0f + 150.0f * std::sin(a)),
                          Ps2Float::from_host(60.0f + 4.0f * std::sin(6.2831855f * float(k) / 25.0f)),
                          Ps2Float::from_host(drip ? 42.0f : 0.0f)});
    }
    for (int k = 0; k < 40; ++k) {
        const float a = 6.2831855f * float(k) / 40.0f;
        idle.push_back(dad_at(512.0f + 90.0f * std::cos(a), 512.0f + 90.0f * std::sin(a), 50.0f));
    }
    // The order sets the path numbers: attack is 0, idle is 1.
    game().path_table = {attack, idle};
    game().water_state.water_plane.height = kDadLiquid;
    MobySpawnTemplate plain;
    plain.scale = Ps2Float::from_host(1.0f);
    plain.kept_in_grid = 1;
    for (const uint16_t c : {1264, 1524, 1218, 1220, 1017, 1538, 1539, 1924, 1925, 1926, 1927})
        level.level.classes->templates[c] = plain;
    MobySpawnTemplate car = plain;
    car.scale = Ps2Float::from_host(2.0f);
    level.level.classes->templates[1265] = car;

    MobyRecord& head = moby(kDadConvoyRow);
    head.class_id = 1264;
    head.state = 0;
    head.respawn_group = 255;
    head.pvars.assign(248, 0);
    pvar_write_u32(ctx.table, kDadConvoyRow, 96, 0);
    pvar_write_u16(ctx.table, kDadConvoyRow, 228, uint16_t(kDadPathFighterGroup));
    pvar_write_u32(ctx.table, kDadConvoyRow, 236, 1);
    std::vector<uint16_t> fighters;
    for (uint64_t k = 0; k < kDadPathFighters; ++k) {
        const uint64_t r = kDadFirstPathFighter + k;
        MobyRecord& f = moby(r);
        f.class_id = kDadurudeShipFighterClass;
        f.state = 0;
        f.position = dad_at(500, 500, 60);
        f.pvars.assign(720, 0);
        fighters.push_back(uint16_t(r));
    }
    game().groups.groups[kDadPathFighterGroup] = fighters;
}

// The hero's place is held by the hero, the view and his moby, and they must agree. The moby is
// skipped when the level has none for him. At (100, 100, 9) its bounds become (102400, 102400,
// 9216) with radius 512.
void DadurudeArena::hero_at(float x, float y, float z) {
    ctx.hero.position = dad_at(x, y, z);
    ctx.view_position = ctx.hero.position;
    if (ctx.hero_found) {
        moby(ctx.hero_slot).position = ctx.hero.position;
        moby(ctx.hero_slot).bounds = dad_sphere(x, y, z, 0.5f);
    }
}

void DadurudeArena::pad(uint32_t held, float x, float y) {
    PadState& p = ctx.hero.input.pad;
    // Both edges compare with the buttons of the previous call, so they must be taken before raw
    // is overwritten. Going from 0x3 to 0x6 gives pressed 0x4 and released 0x1; a second call with
    // 0x6 clears both, so call once per tick.
    p.raw_pressed = held & ~p.raw;
    p.raw_released = p.raw & ~held;
    p.pressed = p.raw_pressed;
    p.released = p.raw_released;
    p.raw = held;
    p.buttons = held;
    ctx.hero.stick = {Ps2Float::from_host(x), Ps2Float::from_host(y)};
}

}  // namespace qz::game::test
