/*
 * Builds the hand-made levels that tests of the level 18 boss fight run on, writing moby records,
 * their blocks, group lists, cuboids, paths and ground directly into a plain run level. The arena
 * constructors lay down the boss, its two children, the drones and the scenery first, and a crowd
 * of orbs and mines goes on top of the group table they leave. Launching drones then works from
 * that group list and each drone's state. The finale stage is a separate, smaller level with its
 * own targets, scene actors and camera.
 */
#include "qz-game/tests/support/zideva2_arena.hpp"

#include <memory>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drones.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

namespace vbp = vuduza_boss_pvar;

Ps2Vec zideva2_point(float x, float y, float z, float w) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

formats::ShapeRecord zideva2_box(float x, float y, float z) {
    formats::ShapeRecord r = cuboid_at(x, y, z);
    put_shape_float(r, 60, 1.0f);
    return r;
}

// Where the crowd stands and what it is doing: the fight's crowd at rest
// before the boss wakes it, or the one the boss has set loose.
struct Zideva2CrowdLayout {
    uint8_t orb_state, mine_state;
    // Orb i stands at orb_x + i * orb_step, so at rest the orbs are at x 150, 152, 154 and so on;
    // the mines are spaced the same way from mine_x.
    float orb_x, orb_step, orb_y, orb_z;
    float mine_x, mine_step, mine_y;
    bool sequences;  // the creature classes' sequence tables
    bool deck;       // the orbs' deck beside the ground
};

// The values are positional and must follow the field order. Orbs start one unit above their deck,
// which begins at cell 36 (x 144), so x 150 is over it.
constexpr Zideva2CrowdLayout kZideva2AtRest{0, 0, 150, 2, 100, kZideva2OrbDeck + 1.0f, 100, 3, 90, true, true};
// Loose orbs hang at z 40 over the plain ground: x 96 and y 90 fall in cells 24 and 22, inside the
// 20..35 floor.
constexpr Zideva2CrowdLayout kZideva2Loose{8, 5, 96, 2, 90, 40, 96, 2, 110, false, false};

// The ground at z 20 (cells of four units), with the orbs' deck at z 120.
formats::LevelCollision zideva2_ground(bool deck) {
    LevelBuilder b;
    if (deck) {
        b.floor(15, 35, 15, 35, kZideva2Ground);
        b.floor(36, 45, 15, 35, kZideva2OrbDeck);
    } else {
        b.floor(20, 35, 20, 35, kZideva2Ground);
    }
    return b.build();
}

void zideva2_crowd(MobyRunLevel& level, const Zideva2CrowdLayout& at) {
    MobyArray& t = level.table;
    // Growing to five entries keeps the drone and scenery lists already in the first three, so
    // this has to run after the constructor has reset the table.
    level.game.groups.groups.resize(5);
    std::vector<uint16_t> orbs, mines;
    for (uint64_t i = 0; i < kZideva2OrbCount; ++i) {
        const uint64_t row = kZideva2FirstOrb + i;
        MobyRecord& o = t.records[row];
        o.class_id = 1906;
        o.state = at.orb_state;
        o.group = kZideva2OrbGroup;
        o.pvars.assign(508, 0);
        o.position = zideva2_point(at.orb_x + at.orb_step * static_cast<float>(i), at.orb_y, at.orb_z, 1);
        // At rest an orb has no region yet.
        if (at.orb_state == 0) pvar_write_u32(t, row, 480, 0xFFFFFFFFu);
        orbs.push_back(static_cast<uint16_t>(row));
    }
    for (uint64_t i = 0; i < kZideva2MineCount; ++i) {
        const uint64_t row = kZideva2FirstMine + i;
        MobyRecord& m = t.records[row];
        m.class_id = 568;
        m.state = at.mine_state;
        m.group = kZideva2MineGroup;
        m.pvars.assign(416, 0);
        m.position = zideva2_point(at.mine_x + at.mine_step * static_cast<float>(i), at.mine_y, kZideva2Ground, 1);
        mines.push_back(static_cast<uint16_t>(row));
    }
    // Membership is held twice, in each record's group field and in these row lists, and the two
    // must agree.
    level.game.groups.groups[kZideva2OrbGroup] = orbs;
    level.game.groups.groups[kZideva2MineGroup] = mines;
    if (at.sequences) {
        level.classes->data[1906] = creature_class_data({20, 20, 20, 20});
        level.classes->data[568] = creature_class_data({12, 12, 12});
    }
    // Replaces the level's whole collision, so any ground set earlier is lost.
    level.world->level = zideva2_ground(at.deck);
}

}  // namespace

Zideva2Arena::Zideva2Arena(bool crowd)
    : Zideva2Arena(crowd ? 12 + kZideva2OrbCount + kZideva2MineCount : 12, 8, crowd) {}

// Places no crowd even when the row count leaves room for one; the launch arena relies on this to
// add its own.
Zideva2Arena::Zideva2Arena(uint64_t statics, uint64_t dynamic) : Zideva2Arena(statics, dynamic, false) {}

Zideva2Arena::Zideva2Arena(uint64_t statics, uint64_t dynamic, bool crowd)
    : level(MobyRunLevel::plain(statics, dynamic)) {
    level.game.current_level = 18;
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    // The order matters: the boss block refers to these cuboids by index, 0 for its arena and 1
    // for the second stage entry.
    shapes->cuboids = {zideva2_box(100, 100, 30), zideva2_box(200, 100, 40), zideva2_box(120, 100, 25),
                       zideva2_box(90, 90, 20)};
    record->shapes = shapes;
    level.game.shared_level_record = record;
    // Stage s uses path s. Path 2 exists but has no points, which gives the third stage an empty
    // path.
    level.game.path_table = {
        {zideva2_point(110, 100, 30, 1), zideva2_point(120, 110, 32, 2), zideva2_point(130, 100, 34, 3)},
        {zideva2_point(200, 100, 40, 5), zideva2_point(210, 100, 40, 6)},
        {}};

    // Child B's joint 0 is in its class's manipulator map.
    level.game.class_map_c[1249] = {0};
    MobyArray& t = level.table;
    const uint16_t classes[] = {1422, 1423, 1249};
    for (uint64_t i = 0; i < 3; ++i) {
        MobyRecord& c = t.records[kZideva2BossRow + i];
        c.class_id = classes[i];
        c.state = 0;
        c.always_active = 1;
        c.activation_distance = 255;
    }
    MobyRecord& boss = t.records[kZideva2BossRow];
    boss.pvars.assign(vbp::kMinBlock, 0);
    boss.pvars.resize(vbp::kBlock, 0);
    boss.spawn_id = 40;
    // Overrides the state 0 that the loop above gave all three rows.
    boss.state = 12;
    const Ps2Vec base = zideva2_point(110, 100, 30, 1);
    boss.position = base;
    pvar_write_vec4(t, kZideva2BossRow, vbp::kBasePos, base);
    pvar_write_u32(t, kZideva2BossRow, vbp::kArenaCuboid, 0);
    pvar_write_u32(t, kZideva2BossRow, vbp::kPathIndex, 0);
    // Links are stored as row + 1, which leaves 0 free to mean no link, as for an unowned drone in
    // launch_drones.
    pvar_write_u32(t, kZideva2BossRow, vbp::kChildARef, kZideva2ChildARow + 1);
    pvar_write_u32(t, kZideva2BossRow, vbp::kChildBRef, kZideva2ChildBRow + 1);
    pvar_write_u32(t, kZideva2BossRow, vbp::kLoopSound, 0xFFFFFFFFu);
    pvar_write_f32(t, kZideva2BossRow, vbp::kBobAmplitude, Ps2Float::from_host(0.75f));
    // Health is kept both as a float and as an integer; change the two together.
    pvar_write_f32(t, kZideva2BossRow, vbp::kHealth, Ps2Float::from_host(350.0f));
    pvar_write_u32(t, kZideva2BossRow, vbp::kHealthInt, 350);
    for (uint32_t s = 0; s < 3; ++s)
        pvar_write_u32(t, kZideva2BossRow, vbp::kStagePaths + 4 * s, s);
    // Only the second entry is written; the first keeps the 0 of the cleared block and so names
    // cuboid 0.
    pvar_write_u32(t, kZideva2BossRow, vbp::kStageCuboids + 4, 1);

    // Drops any lists already present and leaves three empty slots, so the crowd's larger table
    // can only be made afterwards.
    level.game.groups.groups.assign(3, std::nullopt);
    std::vector<uint16_t> drones, scenery;
    for (uint64_t i = 0; i < 6; ++i) {
        MobyRecord& d = t.records[kZideva2FirstDrone + i];
        d.class_id = 1355;
        // In state 0 and with no block assigned here, these drones are passed over by
        // launch_drones until a test calls drones_ready and sets state 1.
        d.state = 0;
        d.group = kZideva2DroneGroup;
        drones.push_back(static_cast<uint16_t>(kZideva2FirstDrone + i));
    }
    for (uint64_t i = 0; i < 3; ++i) {
        MobyRecord& s = t.records[kZideva2FirstScenery + i];
        s.class_id = kZideva2SceneryClass;
        s.state = i == 2 ? 253 : 0;
        s.group = kZideva2SceneryGroup;
        scenery.push_back(static_cast<uint16_t>(kZideva2FirstScenery + i));
    }
    level.game.groups.groups[kZideva2DroneGroup] = drones;
    level.game.groups.groups[kZideva2SceneryGroup] = scenery;
    if (crowd) zideva2_crowd(level, kZideva2AtRest);
    hero_at(100, 130, 20);
}

// The hero's position lives in three places, the hero, table row 0 and the view, and all are moved
// together.
void Zideva2Arena::hero_at(float x, float y, float z) {
    level.hero.position = zideva2_point(x, y, z, 1);
    level.table.records[0].position = level.hero.position;
    level.view_position = level.hero.position;
}

Zideva2LaunchArena::Zideva2LaunchArena()
    : Zideva2Arena(12 + kZideva2OrbCount + kZideva2MineCount, 24) {
    MobyArray& t = level.table;
    MobyRecord& boss = t.records[kZideva2BossRow];
    // Clears the matrix, then sets the diagonal of the three axis rows to 1, giving an unrotated
    // boss at scale 1.
    boss.matrix = {};
    boss.matrix[0] = Ps2Float::from_host(1.0f);
    boss.matrix[5] = Ps2Float::from_host(1.0f);
    boss.matrix[10] = Ps2Float::from_host(1.0f);
    for (uint64_t i = 0; i < 6; ++i) {
        MobyRecord& d = t.records[kZideva2FirstDrone + i];
        d.state = 1;
        d.pvars.assign(368, 0);
    }
    zideva2_crowd(level, kZideva2Loose);
}

// Gives each drone a fresh zeroed block and a place in a row, drone 3 at x 106 for example. The
// state is left alone.
void Zideva2Arena::drones_ready() {
    for (uint64_t i = 0; i < kZideva2DroneCount; ++i) {
        MobyRecord& d = level.table.records[kZideva2FirstDrone + i];
        d.pvars.assign(vuduza_drone_pvar::kBlock, 0);
        d.position = zideva2_point(100.0f + 2.0f * static_cast<float>(i), 100, 25, 1);
    }
}

// Launches every waiting drone of the group from the point and returns true when none was
// launched, including when the group has no list. Launched drones move to state 2, so a second
// call straight after finds none and returns true.
bool Zideva2Arena::launch_drones(const Ps2Vec& point, bool owned) {
    namespace vdrp = vuduza_drone_pvar;
    MobyArray& t = level.table;
    bool none = true;
    const auto& members = level.game.groups.groups[kZideva2DroneGroup];
    if (!members) return none;
    for (uint16_t row : *members) {
        MobyRecord& d = t.records[row];
        // The size test guards the block writes below, and only state 1 counts as waiting.
        if (d.class_id != kVuduzaDroneClass || d.pvars.size() < vdrp::kBlock || d.state != 1) continue;
        d.position = point;
        // Fills all four trail points with the launch point, so no older position remains in the
        // trail.
        for (uint64_t k = 0; k < 4; ++k) pvar_write_vec4(t, row, vdrp::kTrail + 16 * k, point);
        pvar_write_u32(t, row, vdrp::kOwner, owned ? static_cast<uint32_t>(kZideva2BossRow + 1) : 0u);
        const std::optional<MobySpawnTemplate> tpl = level.classes->class_spawn_template(kVuduzaDroneClass);
        d.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        d.always_active = 1;
        d.flags = static_cast<uint16_t>(d.flags & ~1u);
        d.state = 2;
        none = false;
    }
    return none;
}

void Zideva2Arena::ground_at(double z) { level.world->level = LevelBuilder().floor(16, 40, 16, 40, z).build(); }

Zideva2FinaleStage::Zideva2FinaleStage() : level(MobyRunLevel::plain(11, 40)) {
    level.game.current_level = 18;
    MobyArray& t = level.table;
    MobyRecord& unit = t.records[kZideva2FinaleRow];
    unit.class_id = 1563;
    unit.state = 0;
    for (uint64_t row : {kZideva2DeadTargetRow, kZideva2TargetRow}) t.records[row].class_id = 1435;
    t.records[kZideva2DeadTargetRow].state = 200;
    MobyRecord& target = t.records[kZideva2TargetRow];
    target.state = 1;
    target.position = zideva2_point(50, 60, 20, 1);
    target.matrix = {};
    // A quarter turn about z: the target's first axis points along world +y and its second along
    // -x.
    const float rows[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) target.matrix[4 * r + c] = Ps2Float::from_host(rows[r][c]);
    // Eight actor rows are prepared, so scenes should ask for at most eight actors.
    for (uint64_t i = 0; i < 8; ++i) {
        MobyRecord& a = t.records[kZideva2FirstActorRow + i];
        a.class_id = kZideva2SceneryClass;
        a.state = 1;
    }
}

// Actor i stands at x 10 * i + shift: with shift 0.5, actor 2 is at 20.5. Changing only the shift
// moves the whole cast along x.
std::vector<SceneActor> Zideva2FinaleStage::actors(size_t n, bool posed, float shift) {
    std::vector<SceneActor> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(scene_test_actor(kZideva2SceneryClass, kZideva2FirstActorRow + i,
                                       {10.0f * static_cast<float>(i) + shift, 5.0f, 2.0f}, posed ? 11 : 0));
    return out;
}

void Zideva2FinaleStage::play(int64_t scene, int32_t scene_frame, size_t n, bool posed, float shift) {
    level.play_scene(scene, scene_frame, actors(n, posed, shift));
}

ServicesContext Zideva2FinaleStage::context() {
    // Set before the context is built, so the level and the context share one viewpoint; a view
    // position set earlier by a test is overwritten.
    level.view_position = zideva2_point(0, -20, 10, 1);
    ServicesContext ctx = level.context(frame);
    ctx.view_position = level.view_position;
    // The view along +y: rows forward (0, 1, 0), right (1, 0, 0), up (0, 0, 1).
    const float rows[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    for (size_t i = 0; i < 9; ++i) ctx.camera_rotation[i] = Ps2Float::from_host(rows[i]);
    return ctx;
}

}  // namespace qz::game::test
