/*
 * Sets up a small, repeatable field of mines, conveyors and a hero on top of the creature arena,
 * and steps it frame by frame. The constructor fills the path and group tables first and then the
 * rows that refer to them by index. A test moves the hero or submits a hit, calls tick to run the
 * mine updates, and then reads single block values or a digest of the result. Rows, group lists
 * and path numbers are tied together by plain numbers, so a change to one needs the others changed
 * too.
 */
#include "qz-game/tests/support/mine_field.hpp"

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game::test {

namespace {

using creature_host::point;
namespace mcv = mine_conveyor_pv;

void mine_field_conveyor(MineField& f, uint64_t row, float x, float y, int32_t path, int32_t group, float spacing,
                         int32_t delay) {
    MobyRecord& m = f.moby(row);
    m.class_id = kMineConveyorClass;
    m.state = 0;
    m.always_active = 1;
    f.place(row, x, y, 9);
    // The block must have its full size before the writes below, which go to offsets inside it.
    m.pvars.assign(mcv::kBlock, 0);
    MobyArray& t = f.ctx.table;
    creature_host::set_pvar_f32(t, row, mcv::kHealth, 1.0f);
    pvar_write_u32(t, row, mcv::kPath, static_cast<uint32_t>(path));
    pvar_write_u32(t, row, mcv::kGroup, static_cast<uint32_t>(group));
    pvar_write_u32(t, row, mcv::kCount, 3);
    creature_host::set_pvar_f32(t, row, mcv::kSpeed, 6.0f);
    creature_host::set_pvar_f32(t, row, mcv::kSpacing, spacing);
    pvar_write_u32(t, row, mcv::kRespawnDelay, static_cast<uint32_t>(delay));
    creature_host::set_pvar_f32(t, row, mcv::kHalfAngle, 30.0f);
    creature_host::set_pvar_f32(t, row, mcv::kRange, 10.0f);
    pvar_write_u8(t, row, mcv::kVulnerable, 1);
    pvar_write_u8(t, row, mcv::kSolid, 1);
}

void mine_field_mine(MineField& f, uint64_t row, uint16_t class_id, float x, float y, uint8_t group) {
    MobyRecord& m = f.moby(row);
    m.class_id = class_id;
    m.state = 0;
    m.always_active = 1;
    m.group = group;
    f.place(row, x, y, 9);
    // Mines start with an empty block; the constructor gives the two hunters theirs afterwards.
    m.pvars.clear();
}

// The corners are not closed by repeating the first: the triangle of loop 0 has three points, and
// its third edge runs from the last back to the first.
PathPoints mine_field_loop(std::initializer_list<std::array<float, 2>> corners) {
    PathPoints out;
    for (const auto& c : corners) out.push_back(point(c[0], c[1], 9, 0));
    return out;
}

}  // namespace

MineField::MineField() : ArenaRig(10, SyntheticLevelBuilder().dynamic_slots(24)) {
    for (const uint16_t c : {kConveyorMineClass, kHunterMineClass, kMineConveyorClass}) animated(c, 3, 8);
    ctx.hero_found = true;
    ctx.hero_slot = 0;
    solid(0, 0.5f);
    hero_at(150, 96);
    game().path_table = {mine_field_loop({{90, 90}, {114, 90}, {90, 122}}),
                         mine_field_loop({{146, 90}, {158, 90}, {146, 106}}), PathPoints{}};
    game().groups.groups.resize(6);
    // The lists name the same rows that are given these group numbers below; groups 0 to 2 stay
    // empty.
    game().groups.groups[3] = std::vector<uint16_t>{2, 3, 4};
    game().groups.groups[4] = std::vector<uint16_t>{8, 9};
    game().groups.groups[5] = std::vector<uint16_t>{6, 7};
    mine_field_conveyor(*this, kConveyorA, 88, 124, 0, 3, 7.0f, 120);
    mine_field_conveyor(*this, kConveyorB, 146, 88, 1, 5, 5.0f, -1);
    for (uint64_t r = 2; r <= 4; ++r) mine_field_mine(*this, r, kConveyorMineClass, 100, 100, 3);
    for (uint64_t r = 6; r <= 7; ++r) mine_field_mine(*this, r, kConveyorMineClass, 150, 95, 5);
    mine_field_mine(*this, kHunterA, kHunterMineClass, 100, 150, 4);
    mine_field_mine(*this, kHunterB, kHunterMineClass, 106, 152, 4);
    for (const uint64_t r : {kHunterA, kHunterB}) {
        // This has to come after mine_field_mine, which clears the block. The group number in it
        // matches the one in the record and the list at index 4.
        moby(r).pvars.assign(hunter_mine_pv::kBlock, 0);
        pvar_write_u32(ctx.table, r, hunter_mine_pv::kGroup, 4);
    }
}

// The hero's position is held in several places, and they must move together: the hero record, the
// camera and the moby in row 0. At z 8 the head point is at 9 and the look point at 8.5.
void MineField::hero_at(float x, float y, float z) {
    ctx.hero.position = point(x, y, z, 1);
    ctx.hero.head_point = point(x, y, z + 1, 1);
    ctx.hero.look_point = point(x, y, z + 0.5f, 1);
    ctx.view_position = ctx.hero.position;
    moby(0).position = ctx.hero.position;
    follow(0);
}

// The hit is only submitted to the damage table here; calling this does not run any update. Its
// direction is along +x wherever the two rows stand.
void MineField::hit(uint64_t row, uint64_t from, float strength) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = from;
    h.hit_kind = 0x10000;
    h.strength = creature_host::w(strength);
    h.direction_present = 1;
    h.direction = point(1, 0, 0, 0);
    damage_submit(ctx.table, game().damage_table, row, h);
}

void MineField::tick() {
    // Rows run in rising order, so each conveyor is updated before the mines it carries: row 1
    // before 2 to 4, row 5 before 6 and 7.
    for (uint64_t r = 1; r <= 9; ++r) {
        if (moby(r).state >= 128) continue;
        const uint16_t c = moby(r).class_id;
        if (c == kMineConveyorClass) zezadu_mines_update(ctx, r);
        if (c == kConveyorMineClass) conveyor_mine_update(ctx, r);
        if (c == kHunterMineClass) hunter_mine_update(ctx, r);
        // The state is read again because the update above may have removed the row, and a removed
        // one must not be animated.
        if (moby(r).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, r);
    }
    // The frame moves on after the last row, so all rows of one tick see the same number.
    ++ctx.frame;
}

float MineField::pv(uint64_t row, uint64_t at) const { return creature_host::pvar_f32(ctx.table, row, at); }
int32_t MineField::pvi(uint64_t row, uint64_t at) const { return creature_host::pvar_i32(ctx.table, row, at); }

// The value depends on which fields are added and in what order, so a change to either gives
// another digest for the same run. The damage table and the group lists are not covered.
uint64_t MineField::digest() const {
    Digest d;
    for (uint64_t r = 1; r <= 9; ++r) {
        const MobyRecord& m = ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.scene_state, m.flags, m.anim.target_sequence,
              m.anim.current_sequence, m.shadow_byte);
    }
    d.add(ctx.table[0].position);
    d.add(ctx.seed, ctx.frame);
    return d.finish();
}

}  // namespace qz::game::test
