/*
 * Prepares an arena of animated classes, paths, cuboids and a hero, then turns existing table rows
 * into particular creatures for unit tests. Each creature method sets the class and state,
 * replaces the row's pvar block with zeros, places the row and writes the words that must not be
 * zero. Anything a test adds to a block therefore has to come after that method. The methods all
 * work on the same table in `ctx` and the same game state, and the burrowers also need
 * rerer_field() for their class animations.
 */
#include "qz-game/tests/support/unit_creatures.hpp"

#include <memory>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/burrower.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/horny_toad.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/trespasser_lock.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/fire_guard.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/sandshark.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

using creature_host::point;
using creature_host::set_pvar_f32;

// Keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
void unit_write_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, static_cast<uint32_t>(v));
}

}  // namespace

UnitArena::UnitArena(int statics) : ArenaRig(statics, SyntheticLevelBuilder().dynamic_slots(32)) {
    animated(kHornyToadClass, 14, 40);
    animated(kSandSharkClass, 14, 20);
    animated(kSandNestClass, 4, 20);
    animated(kFireGuardClass, 17, 16);
    animated(kTrespasserLockClass, 1, 4);
    GameState& g = game();
    // This local builds a path point with w 1; it hides the member solid(), which takes a row and
    // a size.
    const auto solid = [](float x, float y) { return point(x, y, 8, 1); };
    // The first path is a closed square from 96 to 124, with its first corner repeated at the end;
    // the second is open and its points have w 0.
    g.path_table = {
        {solid(96, 96), solid(124, 96), solid(124, 124), solid(96, 124), solid(96, 96)},
        {point(100, 100, 8, 0), point(106, 100, 8, 0), point(110, 104, 8, 0)},
    };
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    // Cuboids are referred to by index, as with kUnitLockCameraCuboid below, so reordering this
    // list changes what those constants select.
    shapes->cuboids = {cuboid_at(140, 140, 8), cuboid_at(90, 90, 8), cuboid_at(100, 146, 8), cuboid_at(108, 146, 8),
                       cuboid_at(112, 132, 11)};
    put_shape_float(shapes->cuboids[kUnitLockCameraCuboid], 116, 0.3f);
    put_shape_float(shapes->cuboids[kUnitLockCameraCuboid], 120, 0.5f);
    record->shapes = shapes;
    g.shared_level_record = record;
    // Places the hero outside the square path, whose corners end at 124.
    hero_at(150, 150);
}

void UnitArena::toad(uint64_t row, float x, float y) {
    MobyRecord& m = moby(row);
    m.class_id = kHornyToadClass;
    m.state = 0;
    m.pvars.assign(kHornyToadBlock, 0);
    place(row, x, y, 8);
    MobyArray& t = ctx.table;
    unit_write_i32(t, row, 480, kUnitTerritory);
    // The fill left these words at 0, so -1 has to be written explicitly.
    for (uint64_t at : {484, 488, 492, 496}) unit_write_i32(t, row, at, -1);
    solid(row, 0.5f);
}

void UnitArena::shark(uint64_t row, float x, float y) {
    MobyRecord& m = moby(row);
    m.class_id = kSandSharkClass;
    m.state = 0;
    m.pvars.assign(720, 0);
    place(row, x, y, 8);
    MobyArray& t = ctx.table;
    set_pvar_f32(t, row, 584, 30.0f);
    set_pvar_f32(t, row, 588, 12.0f);
    set_pvar_f32(t, row, 596, 3.0f);
    for (uint64_t at : {600, 620, 624, 628, 632, 648, 652}) unit_write_i32(t, row, at, -1);
    unit_write_i32(t, row, 656, kUnitTerritory);
    solid(row, 0.6f);
}

// Replaces the arena's level collision with a floor at 30, the height burrower() uses, and
// registers the burrower's class, which the constructor leaves out.
void UnitArena::rerer_field() {
    LevelBuilder b;
    b.floor(20, 39, 20, 39, 30, 1);
    level.world->level = b.build();
    game().current_level = 12;
    animated(kRererBurrowerClass, 18, 40);
}

void UnitArena::burrower(uint64_t row, float x, float y, bool buried) {
    namespace p = rerer_burrower_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kRererBurrowerClass;
    m.state = 0;
    m.pvars.assign(p::kSize, 0);
    place(row, x, y, 30);
    MobyArray& t = ctx.table;
    unit_write_i32(t, row, p::kTerritory, kUnitTerritory);
    set_pvar_f32(t, row, p::kWeaveDegrees, 25.0f);
    set_pvar_f32(t, row, p::kRange, 12.0f);
    // The wander record: body radius 0.5, turn rate 0.05, leash 3, no shy
    // radius, turns of 20 to 60 ticks.
    set_pvar_f32(t, row, p::kWander + 16, 0.5f);
    set_pvar_f32(t, row, p::kWander + 24, 0.05f);
    set_pvar_f32(t, row, p::kWander + 28, 3.0f);
    // The two turn limits share one 32-bit word, so they need 16-bit writes; a 32-bit write at 44
    // would overwrite the one at 46.
    pvar_write_u16(t, row, p::kWander + 44, 20);
    pvar_write_u16(t, row, p::kWander + 46, 60);
    // Nothing is needed in the other case, because the fill already left both words at 0.
    if (buried) {
        pvar_write_u32(t, row, p::kStartBuried, 1);
        pvar_write_u32(t, row, p::kPackWait, 1);
    }
}

// Takes six consecutive rows starting at `first`. The first four start above ground and the last
// two buried, so with first 10 the buried ones are rows 14 and 15.
void UnitArena::burrower_pack(uint64_t first, uint8_t g) {
    constexpr std::array<std::array<float, 2>, 6> kAt = {
        {{106, 106}, {112, 104}, {116, 110}, {110, 116}, {104, 114}, {118, 118}}};
    for (uint64_t i = 0; i < kAt.size(); ++i) burrower(first + i, kAt[i][0], kAt[i][1], i >= 4);
    group(g, {first, first + 1, first + 2, first + 3, first + 4, first + 5});
}

// Unlike the toad and the shark, a nest starts in state 1, keeps its block all zero and isn't made
// solid.
void UnitArena::nest(uint64_t row, float x, float y) {
    MobyRecord& m = moby(row);
    m.class_id = kSandNestClass;
    m.state = 1;
    m.pvars.assign(228, 0);
    place(row, x, y, 8);
}

void UnitArena::guard(uint64_t row, float x, float y, float z, int32_t mode) {
    MobyRecord& m = moby(row);
    m.class_id = kFireGuardClass;
    m.state = 0;
    m.pvars.assign(kFireGuardBlock, 0);
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    set_pvar_f32(t, row, 384, 6.0f);
    set_pvar_f32(t, row, 388, 10.0f);
    unit_write_i32(t, row, 392, kUnitPostCuboid);
    unit_write_i32(t, row, 396, -1);
    unit_write_i32(t, row, 404, mode);
    set_pvar_f32(t, row, 492, 8.0f);
    solid(row, 0.6f);
    m.always_active = 1;
    // Comes after class_id is set, since animations are registered per class.
    moby_play_anim(ctx, row, 1, 0, 0);  // as the level starts it
}

void UnitArena::lock(uint64_t row, float x, float y) {
    MobyRecord& m = moby(row);
    m.class_id = kTrespasserLockClass;
    m.state = 0;
    m.pvars.assign(kTrespasserLockBlock, 0);
    place(row, x, y, 8);
    // Half a radian turned by half a circle, about -2.64, which keeps the angle between -pi and
    // pi.
    m.rotation.z = creature_host::w(0.5f - 3.14159f);
    m.respawn_group = 3;
    m.spawn_id = kUnitLockSpawnId;
    MobyArray& t = ctx.table;
    // Each ring is 12 words, or 48 bytes. Cell 6 of ring 2 is at 32 + 96 + 24 = 152, and the three
    // rings end at 176, where the next run of words begins.
    const auto cell = [&](uint64_t ring, uint64_t c, int32_t v) { unit_write_i32(t, row, 32 + 48 * ring + 4 * c, v); };
    unit_write_i32(t, row, 20, 2);
    unit_write_i32(t, row, 24, 11);
    unit_write_i32(t, row, 28, 0);
    cell(0, 0, 2);
    cell(1, 3, 2);
    cell(2, 6, 5);
    // These land at bytes 200 and 212, inside the 12 words between the rings and the word at 224.
    unit_write_i32(t, row, 176 + 4 * 6, 1);
    unit_write_i32(t, row, 176 + 4 * 9, 1);
    unit_write_i32(t, row, 224, 1);
    unit_write_i32(t, row, 232, kUnitLockCameraCuboid);
    pvar_write_u32(t, row, 236, kUnitLockDial);
}

// Doesn't place the row, so it keeps the position it had.
void UnitArena::counter(uint64_t row) {
    MobyRecord& m = moby(row);
    m.class_id = 1;
    m.state = 1;
    m.pvars.assign(340, 0);
}

// Writes the membership on both sides, the group's list and each moby's own group number. The list
// is replaced, not extended, so name all members in one call.
void UnitArena::group(uint8_t g, std::initializer_list<uint64_t> rows) {
    auto& groups = game().groups.groups;
    // Grows the table only when needed: with 6 groups, g 7 resizes it to 8.
    if (groups.size() <= g) groups.resize(size_t{g} + 1);
    std::vector<uint16_t> list;
    for (uint64_t r : rows) {
        list.push_back(static_cast<uint16_t>(r));
        moby(r).group = g;
    }
    list.push_back(0xFFFF);  // the end mark
    groups[g] = list;
}

// Moves every copy of the hero's position together: the hero record, the view position and, when
// the hero has a moby, that moby. At z 8 the head point is at 9 and the look point at 8.5.
void UnitArena::hero_at(float x, float y, float z) {
    ctx.hero.position = point(x, y, z, 1);
    ctx.hero.head_point = point(x, y, z + 1, 1);
    ctx.hero.look_point = point(x, y, z + 0.5f, 1);
    ctx.view_position = ctx.hero.position;
    if (ctx.hero_found) moby(ctx.hero_slot).position = ctx.hero.position;
}

void UnitArena::hit(uint64_t row, float strength, bool marked, float dx, float dz) {
    HitTemplate h;
    h.source_kind = 0;
    h.source = 0;
    h.hit_kind = 0x10000;
    h.strength = creature_host::w(strength);
    h.direction_present = 1;
    // The marker is a bit pattern carried in the direction's w, so it goes through from_bits and
    // to_host to pass as a float; an unmarked hit has 0 there.
    h.direction = point(dx, 0, dz, marked ? Ps2Float::from_bits(kPlanarPushMarker).to_host() : 0.0f);
    damage_submit(ctx.table, game().damage_table, row, h);
}

void UnitArena::stand(uint64_t row, float x, float y, float z) {
    place(row, x, y, z);
    solid(row, 0.4f);
    follow(row);
}

void UnitArena::talker(uint64_t row, uint64_t block) {
    // The tables are shared, so a copy is edited and then swapped in. level_tables must already be
    // set, because it is dereferenced here.
    GameState& g = game();
    auto tables = std::make_shared<TalkTables>(*g.level_tables);
    // At level 12, entries 0 to 12 are 0 and entries 13 and 14 are 1, so the step to 1 comes right
    // after the current level.
    tables->level_ranges.assign(g.current_level + 1, 0);
    tables->level_ranges.push_back(1);
    tables->level_ranges.push_back(1);
    tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1}}};
    g.level_tables = tables;
    g.interaction_slots[row] = 0;
    // Call this after the method that fills the row's block, which would wipe the value.
    set_pvar_f32(ctx.table, row, block + 12, 2.5f);
}

bool UnitArena::gone(uint64_t s) const { return ctx.table[s].state >= moby_state::kRemovedStatic; }

// Snapshot to take before a step and pass to made_since() afterwards.
std::vector<bool> UnitArena::live() const {
    std::vector<bool> v;
    for (uint64_t s = 0; s < ctx.table.size(); ++s) v.push_back(ctx.table[s].state < moby_state::kRemovedStatic);
    return v;
}

// Returns the lowest row that wasn't live in the snapshot and is now, or the table's size if there
// is none. `before` must cover every current row. A row that was live in the snapshot is never
// reported, even if it was reused since.
uint64_t UnitArena::made_since(const std::vector<bool>& before) const {
    for (uint64_t s = 0; s < ctx.table.size(); ++s)
        if (!before[s] && ctx.table[s].state < moby_state::kRemovedStatic) return s;
    return ctx.table.size();
}

void UnitArena::mesh_moby(uint64_t row, uint16_t class_id, float x, float y, float z,
                            const std::vector<std::array<int16_t, 3>>& vertices) {
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 1;
    place(row, x, y, z);
    ClassCollisionSpec spec;
    spec.vertices = vertices;
    // Two triangles sharing the edge between vertices 1 and 2, so `vertices` needs at least four
    // entries.
    spec.faces = {{0, 1, 2, 6}, {1, 3, 2, 6}};
    // The class map is shared and const, so the new shape goes into a copy that replaces it; an
    // existing entry for this class is overwritten.
    ClassCollisionMap map = *game().class_collisions;
    map[class_id] = read_class_collision(spec);
    game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
    // Derived from the position, so it has to follow place().
    m.bounds = scale_to_query_units(m.position);
    m.bounds.w = scale_to_query_units(formats::Ps2Float::from_host(3.0f));
    m.scale = formats::ps2::kOne;
    m.matrix = {};
    // With the rest zeroed, ones on the diagonal make an identity matrix, so the mesh isn't
    // rotated.
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
    m.kept_in_grid = 1;
    // The grid entry and grid_rect must come from the same finished bounds, or the stored
    // rectangle wouldn't match the cells the row was entered in.
    grid_enter(game().spatial_grid->cells, static_cast<uint16_t>(row), m.bounds);
    m.grid_rect = grid_cell_rect(m.bounds);
}

void UnitArena::upright_wall(uint64_t row, uint16_t class_id, float x, float y, float z) {
    // Every vertex has x 0, so the wall is a flat square across x, reaching 2048 raw units each
    // way in y and z.
    mesh_moby(row, class_id, x, y, z, {{0, -2048, -2048}, {0, 2048, -2048}, {0, -2048, 2048}, {0, 2048, 2048}});
}

}  // namespace qz::game::test
