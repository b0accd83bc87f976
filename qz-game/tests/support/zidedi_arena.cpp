/*
 * Builds the combat ship's arena and, on request, the boss fight's cast, a mounted hero or
 * drifting rocks. The constructor makes the cuboids, class templates and parked ship, and the
 * other methods change that state before or between ticks. Blocks refer to cuboids by their index
 * and to mobys by their row, so the order of the cuboid list and the row constants must agree.
 * boss_arena() takes over rows 2 to 5 and regroups the ship in row 1, so rocks belong in other
 * rows when it is used.
 */
#include "qz-game/tests/support/zidedi_arena.hpp"

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/arena_director.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/rocks.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

using formats::Ps2Float;

// A box of the given half-sizes along the world axes, with rotation angles.
formats::ShapeRecord box(float cx, float cy, float cz, float hx, float hy, float hz, float yaw) {
    // Writes the box both ways: half-sizes on the diagonal at bytes 0, 20 and 40, their
    // reciprocals at 64, 84 and 104. A half-size of 400 gives 400 and 0.0025, so none may be zero.
    // The yaw goes into the angle at byte 120 and does not turn the axes.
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

Ps2Vec zidedi_arena_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}
// Bounds are kept at 1024 to the world unit, radius included: a radius of 0.5 becomes 512, and x
// 330 becomes 337920.
Ps2Vec sphere(float x, float y, float z, float r) {
    return {Ps2Float::from_host(x * 1024.0f), Ps2Float::from_host(y * 1024.0f), Ps2Float::from_host(z * 1024.0f),
            Ps2Float::from_host(r * 1024.0f)};
}

}  // namespace

ZidediArena::ZidediArena(int statics) : ArenaRig(statics, SyntheticLevelBuilder().dynamic_slots(48)) {
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    // The position in this list is the cuboid's index, so it must follow the kShip...Cuboid
    // constants: the third box, for one, is kShipArenaCuboid, 2. New boxes go at the end.
    shapes->cuboids = {box(300, 300, 200, 2, 2, 2, 1.0f),   box(700, 700, 300, 2, 2, 2, -0.5f),
                       box(512, 512, 320, 400, 400, 200, 0), box(320, 300, 210, 2, 2, 2, 0.25f),
                       box(340, 300, 210, 2, 2, 2, 0),       box(310, 310, 205, 2, 2, 2, 2.0f)};
    record->shapes = shapes;
    game().shared_level_record = record;
    game().current_level = 13;
    groups.level = 13;
    ctx.level_groups = &groups;
    MobySpawnTemplate ship;
    ship.scale = Ps2Float::from_host(2.0f);
    level.level.classes->templates[kCombatShipClass] = ship;
    MobySpawnTemplate plain;
    plain.scale = Ps2Float::from_host(1.0f);
    level.level.classes->templates[uint16_t{1009}] = plain;
    level.level.classes->templates[kCombatShipMissileClass] = plain;
    MobySpawnTemplate rock;
    rock.scale = Ps2Float::from_host(kRockClassScale);
    rock.kept_in_grid = 1;
    level.level.classes->templates[kZidediRockClass] = rock;
    level.level.classes->templates[kZidediRockFragmentClass] = rock;

    MobyRecord& m = moby(kShipRow);
    m.class_id = kCombatShipClass;
    m.state = 0;
    m.respawn_group = 255;
    m.position = zidedi_arena_point(330, 300, 210);
    m.bounds = sphere(330, 300, 210, 1.5f);
    m.scale = Ps2Float::from_host(2.0f);
    // Zeroing comes before the writes below. Zero would name cuboid 0 or row 0, which is why the
    // fields that name nothing are then set to -1.
    m.pvars.assign(combat_ship_pvar::kBlock, 0);
    const auto put = [&](uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kShipRow, offset, uint32_t(v)); };
    put(combat_ship_pvar::kExitCuboid, kShipExitCuboid);
    put(combat_ship_pvar::kLeaveCuboid, kShipLeaveCuboid);
    put(combat_ship_pvar::kArenaCuboid, kShipArenaCuboid);
    put(combat_ship_pvar::kSeatCuboid, kShipSeatCuboid);
    put(combat_ship_pvar::kTriggerCuboid, -1);
    put(combat_ship_pvar::kLandCuboid, -1);
    put(combat_ship_pvar::kEngineVoice, -1);
    put(combat_ship_pvar::kBoostVoice, -1);
    hero_at(100, 100, 9);
}

void ZidediArena::hero_at(float x, float y, float z) {
    ctx.hero.position = zidedi_arena_point(x, y, z);
    ctx.view_position = ctx.hero.position;
    // Without a hero moby just the record and the view move; with one, its position and bounds
    // must follow, or code that looks at the moby would find the hero at the old place.
    if (ctx.hero_found) {
        moby(ctx.hero_slot).position = ctx.hero.position;
        moby(ctx.hero_slot).bounds = sphere(x, y, z, 0.5f);
    }
}

void ZidediArena::boss_arena() {
    namespace zad = zidedi_arena_director_pvar;
    game().level_bytes.assign(128, 0);
    MobyRecord& d = moby(kArenaDirectorRow);
    d.class_id = kZidediArenaDirectorClass;
    d.state = 0;
    // Filled with 0xFF, so a word not written below reads as -1 and names nothing.
    d.pvars.assign(zad::kBlock, 0xFF);
    const auto put = [&](uint64_t offset, int32_t v) {
        pvar_write_u32(ctx.table, kArenaDirectorRow, offset, uint32_t(v));
    };
    put(zad::kArena, kShipArenaCuboid);
    put(zad::kMarker, kShipSeatCuboid);
    put(zad::kBlocker, int32_t{kArenaBlockerRow});
    put(zad::kEscort, int32_t{kShipRow});
    put(zad::kBoss, int32_t{kArenaBossRow});
    put(zad::kShip, int32_t{kArenaHeroShipRow});
    MobyRecord& boss = moby(kArenaBossRow);
    boss.class_id = kZidediArenaBossClass;
    boss.state = 1;
    MobyRecord& blocker = moby(kArenaBlockerRow);
    blocker.class_id = 50;
    blocker.state = 1;
    // The ship already exists from the constructor; here it gets the group that makes it the
    // escort.
    moby(kShipRow).respawn_group = kArenaEscortGroup;
    MobyRecord& ship = moby(kArenaHeroShipRow);
    ship.class_id = kArenaHeroShipClass;
    ship.state = 1;
    ship.flags = 0x3;
    ship.kept_in_grid = 0;
    ship.pvars.assign(12, 0);
    // Writes 7, 8 and 9 into the three words, values a test can tell from zero and from each
    // other.
    for (uint32_t i = 0; i < 3; ++i) pvar_write_u32(ctx.table, kArenaHeroShipRow, 4 * i, 7 + i);
    MobySpawnTemplate kept;
    kept.scale = Ps2Float::from_host(1.0f);
    kept.kept_in_grid = 1;
    level.level.classes->templates[kArenaHeroShipClass] = kept;
    animated(kArenaHeroShipClass, 2, 4);
}

void ZidediArena::pad(uint32_t held, float x, float y) {
    PadState& p = ctx.hero.input.pad;
    // The edges are worked out against the last tick's buttons, so p.raw must be replaced after
    // them. With 0x3 held before and 0x6 now, pressed is 0x4 and released is 0x1. Calling this
    // twice in a tick with the same buttons would wipe the edges.
    p.raw_pressed = held & ~p.raw;
    p.raw_released = p.raw & ~held;
    p.pressed = p.raw_pressed;
    p.released = p.raw_released;
    p.raw = held;
    p.buttons = held;
    ctx.hero.stick = {Ps2Float::from_host(x), Ps2Float::from_host(y)};
}

void ZidediArena::fly_ship() {
    ctx.hero.state = 50;
    // Cleared first, so nothing from an earlier controlled moby remains beside the three fields
    // set here.
    game().controlled = {};
    game().controlled.flag = 1;
    game().controlled.row = kShipRow;
    game().controlled.class_id = kCombatShipClass;
}

void ZidediArena::rock(uint64_t row, float x, float y, float z, float scale, float dx, float dy, float dz) {
    MobyRecord& m = moby(row);
    m.class_id = kZidediRockClass;
    m.state = 0;
    m.pvars.assign(zidedi_rocks_pvar::kBlock, 0);
    m.spawn_mark = 255;
    m.position = zidedi_arena_point(x, y, z);
    solid(row, 1.0f);
    MobyRecord& r = moby(row);
    r.scale = Ps2Float::from_host(scale);
    // The first three matrix values are the launch direction. They are stored as given, without
    // being brought to unit length.
    r.matrix[0] = Ps2Float::from_host(dx);
    r.matrix[1] = Ps2Float::from_host(dy);
    r.matrix[2] = Ps2Float::from_host(dz);
}

}  // namespace qz::game::test
