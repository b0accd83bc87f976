/*
 * Sets up an arena with one gunner and a hero, steps it and boils the result down to a digest. The
 * constructor fills the path table and the gunner's block, which refers to those paths by index. A
 * test then places the hero or submits a hit, and calls tick to run the updates on the shared
 * context and moby table. The digest reads that same table, so two runs can be compared after
 * equal steps.
 */
#include "qz-game/tests/support/hop_field.hpp"

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game::test {

namespace {
using creature_host::point;
}  // namespace

HopField::HopField(uint64_t dynamic, int statics) : ArenaRig(statics, SyntheticLevelBuilder().dynamic_slots(dynamic)) {
    animated(kHopGunnerClass, 19, 30);
    animated(kHopGunClass, 1, 4);
    GameState& g = game();
    // This replaces the whole table, so a path's place in the list is the index that kHopPath,
    // kHopPatrolPath and kHopRegion store in the block below.
    g.path_table = {
        {point(110, 100, 8, 0), point(110, 106, 8, 0)},
        {point(100, 100, 8, 0), point(104, 100, 8, 0), point(104, 104, 8, 0), point(100, 104, 8, 0)},
        {point(90, 90, 8, 0), point(150, 90, 8, 0), point(150, 150, 8, 0), point(90, 150, 8, 0)},
    };
    ctx.hero_found = true;
    ctx.hero_slot = 0;
    place(0, 125, 103, 8);
    solid(0, 1.0f);
    hero_at(125, 103);
    MobyRecord& m = gunner();
    m.class_id = kHopGunnerClass;
    m.state = hop_state::kStart;
    // The block must have its size before the pvar writes below, and assigning it later would wipe
    // them.
    m.pvars.assign(kHopGunnerBlock, 0);
    m.always_active = 1;
    place(kHopGunnerRow, 102, 100, 8);
    MobyArray& t = ctx.table;
    pvar_write_u32(t, kHopGunnerRow, hop_pv::kHopPath, static_cast<uint32_t>(kHopPath));
    pvar_write_u32(t, kHopGunnerRow, hop_pv::kPatrolPath, static_cast<uint32_t>(kHopPatrolPath));
    pvar_write_u32(t, kHopGunnerRow, hop_pv::kRegion, static_cast<uint32_t>(kHopRegion));
    creature_host::set_pvar_f32(t, kHopGunnerRow, hop_pv::kBaseSight, 20.0f);
}

// The context's hero, the view position and the moby in row 0 must agree, so they move together.
void HopField::hero_at(float x, float y, float z) {
    ctx.hero.position = point(x, y, z, 1);
    ctx.hero.head_point = point(x, y, z + 1, 1);
    ctx.hero.look_point = point(x, y, z + 0.5f, 1);
    ctx.view_position = ctx.hero.position;
    moby(0).position = ctx.hero.position;
    follow(0);
}

void HopField::hit(float strength) {
    HitTemplate h;
    h.hit_kind = 0x10000;
    h.strength = creature_host::w(strength);
    h.direction_present = 1;
    h.direction = point(1, 0, 1, 0);
    damage_submit(ctx.table, game().damage_table, kHopGunnerRow, h);
}

void HopField::tick() {
    hop_gunner_update(ctx, kHopGunnerRow);
    // The list is taken once, after the gunner's update, so a shot spawned there runs in this same
    // tick, while one spawned inside the loop waits for the next.
    for (uint64_t s : live_of(kHopShotClass)) hop_gunner_shot_update(ctx, s);
    if (gunner().state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kHopGunnerRow);
    ++ctx.frame;
}

std::vector<uint64_t> HopField::live_of(uint16_t c) const {
    std::vector<uint64_t> out;
    const MobyArray& t = ctx.table;
    for (uint64_t s = 0; s < t.size(); ++s)
        if (t[s].state < moby_state::kRemovedStatic && t[s].class_id == c) out.push_back(s);
    return out;
}

uint64_t HopField::digest() const {
    Digest d;
    const MobyArray& t = ctx.table;
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        // The row number is hashed too, so it matters which slot a shot took.
        if (m.state == moby_state::kFree) continue;
        d.add(s, m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.anim.current_sequence,
              m.anim.current_frame, m.anim.next_frame, m.anim.phase, m.anim.step, m.scale, m.class_id, m.matrix,
              m.shadow_byte, m.damage_slot);
    }
    // The frame count goes in as well, so even an idle tick changes what is hashed.
    d.add(ctx.seed, ctx.frame);
    return d.finish();
}

}  // namespace qz::game::test
