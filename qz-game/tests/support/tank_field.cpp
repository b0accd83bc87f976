/*
 * Puts one tank in an arena with its paths and a rubble cuboid, and steps it with a combat handler
 * that records calls instead of doing the work. The constructor leaves the tank without a trigger
 * or barrier and the hero far away; trigger(), barrier() and hero_at() change that before the
 * ticks that need it. A tick runs the tank's update and then its animation, and live_of() and
 * digest() read the table afterwards without changing it.
 */
#include "qz-game/tests/support/tank_field.hpp"

#include <memory>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {
using creature_host::point;
}  // namespace

// The answer is the test's `destroy` flag, whatever hits the tank has taken; without a log the
// call is not recorded but the answer is the same.
bool RecordingTankCombat::take_hits(ServicesContext&, uint64_t moby) {
    if (log != nullptr) log->add("take_hits", moby);
    return destroy;
}
void RecordingTankCombat::fire(ServicesContext&, uint64_t moby) {
    if (log != nullptr) log->add("fire", moby);
}
void RecordingTankCombat::smoke(ServicesContext&, uint64_t moby) {
    if (log != nullptr) log->add("smoke", moby);
}

TankField::TankField(uint64_t dynamic, int statics)
    : ArenaRig(statics, SyntheticLevelBuilder().dynamic_slots(dynamic)) {
    combat.log = &log();
    animated(kTankClass, 3, 20);
    animated(kTankPartClass, 1, 4);
    GameState& g = game();
    g.path_table = {
        {point(100, 100, 8, 0), point(106, 100, 8, 0), point(106, 106, 8, 0), point(100, 106, 8, 0)},
        {point(130, 130, 8, 0)},
        {point(90, 90, 8, 0), point(150, 90, 8, 0), point(150, 150, 8, 0), point(90, 150, 8, 0)},
    };
    // The rubble cuboid: half-size 2 both ways (its local-to-world rows too).
    formats::ShapeRecord box = cuboid_at(140, 140, 8);
    // Bytes 0, 20 and 40 are the diagonal of a matrix with rows of four floats: 16 bytes to the
    // next row and 4 to the next column.
    for (size_t at : {0u, 20u, 40u}) put_shape_float(box, at, 2.0f);
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {box};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    g.shared_level_record = record;
    MobyRecord& m = moby(kTankRow);
    m.class_id = kTankClass;
    m.state = tank_state::kStart;
    m.pvars.assign(kTankBlock, 0);
    place(kTankRow, 100, 100, 8);
    m.rotation.z = creature_host::w(0.0f);
    MobyArray& t = ctx.table;
    // These fields start as -1, because the zeros of the fresh block would name row 0, path 0 or
    // cuboid 0, which exist. trigger() and barrier() later fill in the ones they set up.
    for (uint64_t at : {tank_pv::kTrigger, tank_pv::kBarrier, tank_pv::kTriggerPath, tank_pv::kVoice,
                        tank_pv::kRubbleCuboid})
        pvar_write_u32(t, kTankRow, at, 0xffffffffu);
    pvar_write_u32(t, kTankRow, tank_pv::kPatrolPath, static_cast<uint32_t>(kTankPatrolPath));
    pvar_write_u32(t, kTankRow, tank_pv::kRegion, static_cast<uint32_t>(kTankRegion));
    // About 424 units from the tank in x and y, so a test that wants the hero near has to move
    // him.
    hero_at(400, 400);
}

void TankField::trigger(int32_t path) {
    MobyRecord& m = moby(kTankTriggerRow);
    m.class_id = 60;
    m.state = 1;
    m.pvars.assign(16, 0);
    pvar_write_u32(ctx.table, kTankRow, tank_pv::kTrigger, static_cast<uint32_t>(kTankTriggerRow));
    pvar_write_u32(ctx.table, kTankRow, tank_pv::kTriggerPath, static_cast<uint32_t>(path));
}

void TankField::barrier() {
    const std::array<uint16_t, 4> classes{472, 588, 593, 598};
    auto& groups = game().groups.groups;
    // Lower groups are created empty if they are missing, while any above the barrier's group are
    // dropped.
    groups.resize(kTankBarrierGroup + 1);
    std::vector<uint16_t> list;
    for (size_t k = 0; k < kTankBarrierRows.size(); ++k) {
        MobyRecord& m = moby(kTankBarrierRows[k]);
        m.class_id = classes[k];
        m.state = 1;
        m.group = kTankBarrierGroup;
        // The parts stand in a row at y 140, 2 units apart from x 110.
        place(kTankBarrierRows[k], 110.0f + 2.0f * static_cast<float>(k), 140, 8);
        list.push_back(static_cast<uint16_t>(kTankBarrierRows[k]));
    }
    list.push_back(static_cast<uint16_t>(kTankRow));  // the tank itself is left alone
    // 0xFFFF ends the member list, after the barrier's rows and the tank's own.
    list.push_back(0xFFFF);
    groups[kTankBarrierGroup] = list;
    moby(kTankRow).group = kTankBarrierGroup;
    // The tank's block names just the first part; the others are tied to it by the group.
    pvar_write_u32(ctx.table, kTankRow, tank_pv::kBarrier, static_cast<uint32_t>(kTankBarrierRows[0]));
    pvar_write_u32(ctx.table, kTankRow, tank_pv::kRubbleCuboid, static_cast<uint32_t>(kTankRubbleCuboid));
}

void TankField::hero_at(float x, float y, float z) {
    ctx.hero.position = point(x, y, z, 1);
    ctx.hero.head_point = point(x, y, z + 1, 1);
    ctx.hero.look_point = point(x, y, z + 0.5f, 1);
    // The view moves with the hero, so distances taken from either one agree.
    ctx.view_position = ctx.hero.position;
    if (ctx.hero_found) moby(ctx.hero_slot).position = ctx.hero.position;
}

void TankField::tick() {
    zurorad_tank_tick(ctx, kTankRow, combat);
    // The update can remove the tank, and a removed row is not animated.
    if (moby(kTankRow).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kTankRow);
}

std::vector<uint64_t> TankField::live_of(uint16_t c) const {
    std::vector<uint64_t> out;
    const MobyArray& t = ctx.table;
    for (uint64_t s = 0; s < t.size(); ++s)
        if (t[s].state < moby_state::kRemovedStatic && t[s].class_id == c) out.push_back(s);
    return out;
}

uint64_t TankField::digest() const {
    Digest d;
    const MobyArray& t = ctx.table;
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        // Row 0, the hero's moby, and free rows are left out, but a removed row that is not yet
        // free still counts, unlike in live_of(). The row number is added too, so the same moby in
        // another slot changes the digest.
        if (m.state == moby_state::kFree) continue;
        d.add(s, m.position, m.rotation, m.pvars, m.state, m.flags, m.kept_in_grid, m.anim.target_sequence,
              m.anim.speed, m.colour, m.class_id);
    }
    d.add(ctx.seed, ctx.frame);
    return d.finish();
}

}  // namespace qz::game::test
