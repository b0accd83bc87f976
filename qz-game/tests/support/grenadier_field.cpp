/*
 * Builds the grenadier's scene by writing rows, blocks and the group table straight into the
 * arena, then steps it by hand. Each tick runs the updates in a fixed order on the shared ctx and
 * raises ctx.frame last, so they all see one frame number. A hit goes into the damage table, and
 * digest folds the resulting rows into one number.
 */
#include "qz-game/tests/support/grenadier_field.hpp"

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game::test {

namespace {
using creature_host::point;
}  // namespace

GrenadierField::GrenadierField(uint64_t dynamic, int statics)
    : ArenaRig(statics, SyntheticLevelBuilder().dynamic_slots(dynamic)) {
    animated(kGrenadierClass, 10, 20);
    animated(kGrenadierCoverClass, 2, 8);
    ctx.hero_found = true;
    ctx.hero_slot = 0;
    hero_at(112, 104);
    ctx.camera_yaw = creature_host::w(3.14159265f);
    MobyRecord& m = grenadier();
    m.class_id = kGrenadierClass;
    m.state = grenadier_state::kStart;
    m.group = kGrenadierGroup;
    m.always_active = 1;
    place(kGrenadierRow, 100, 100, 8);
    // The level's knock-back body: radius 0.5 and height 0.5.
    m.pvars.assign(kGrenadierBlock, 0);
    // The block is sized and zeroed before these writes; assigning it afterwards would wipe them.
    pvar_write_u32(ctx.table, kGrenadierRow, 144, 512);
    creature_host::set_pvar_f32(ctx.table, kGrenadierRow, 152, 0.5f);
    const std::array<std::array<float, 2>, 3> at{{{106, 100}, {100, 110}, {92, 100}}};
    std::vector<uint16_t> members;
    for (size_t k = 0; k < kGrenadierCovers.size(); ++k) {
        MobyRecord& c = moby(kGrenadierCovers[k]);
        c.class_id = kGrenadierCoverClass;
        c.state = 1;
        c.group = kGrenadierGroup;
        place(kGrenadierCovers[k], at[k][0], at[k][1], 8.1f);
        members.push_back(static_cast<uint16_t>(kGrenadierCovers[k]));
    }
    // The list ends up as 2, 3, 4, 1, 0xFFFF: the covers in row order, the grenadier, then an
    // entry that is no row here.
    members.push_back(static_cast<uint16_t>(kGrenadierRow));
    members.push_back(0xFFFF);
    auto& groups = game().groups.groups;
    // Group 3 needs four entries before it can be indexed.
    groups.resize(kGrenadierGroup + 1);
    groups[kGrenadierGroup] = members;
}

void GrenadierField::hero_at(float x, float y, float z) {
    ctx.hero.position = point(x, y, z, 1);
    ctx.hero.head_point = point(x, y, z + 1, 1);
    ctx.hero.look_point = point(x, y, z + 0.5f, 1);
    // The camera and row 0 move with the hero, but the yaw stays as the constructor set it.
    ctx.view_position = ctx.hero.position;
    moby(0).position = ctx.hero.position;
}

void GrenadierField::hit(uint64_t row, float strength) {
    HitTemplate h;
    h.hit_kind = 0x10000;
    h.strength = creature_host::w(strength);
    h.direction_present = 1;
    h.direction = point(1, 0, 1, 0);
    damage_submit(ctx.table, game().damage_table, row, h);
}

void GrenadierField::tick(uint64_t row) {
    zurorad_grenadier_update(ctx, row);
    // The update may have removed the row, so its state is read again before the animation
    // advances.
    if (moby(row).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, row);
    for (uint64_t c : kGrenadierCovers) moby_anim_advance(ctx, c);
    // The list is taken after the grenadier's update, so a grenade it spawns is updated in the
    // same tick.
    for (uint64_t g : grenades()) zurorad_grenade_update(ctx, g);
    ++ctx.frame;
}

std::vector<uint64_t> GrenadierField::grenades() const {
    std::vector<uint64_t> out;
    for (uint64_t s = 0; s < ctx.table.size(); ++s)
        if (ctx.table[s].class_id == kGrenadeClass && ctx.table[s].state < moby_state::kRemovedStatic) out.push_back(s);
    return out;
}

int32_t GrenadierField::cover(uint64_t row) const {
    return creature_host::pvar_i32(ctx.table, row, grenadier_pv::kCover);
}

uint64_t GrenadierField::digest() const {
    Digest d;
    const MobyArray& t = ctx.table;
    // Starts past the hero's row 0. The row number is mixed in, so equal records in swapped rows
    // still change the result.
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        if (m.state == moby_state::kFree) continue;
        d.add(s, m.position, m.rotation, m.pvars, m.state, m.flags, m.kept_in_grid, m.anim.target_sequence,
              m.scene_state, m.class_id);
    }
    d.add(ctx.seed, ctx.frame);
    return d.finish();
}

}  // namespace qz::game::test
