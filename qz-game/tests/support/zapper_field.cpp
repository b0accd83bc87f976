/*
 * Sets up one hover zapper and a hero in the creature arena and steps the zapper alone, without
 * the full moby run. A test places the hero or submits a hit, calls tick() and then reads a block
 * value or the digest. The effect calls of a tick stay queued until the next tick clears them, so
 * the digest has to be taken in between.
 */
#include "qz-game/tests/support/zapper_field.hpp"

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game::test {

namespace {
using creature_host::point;
}  // namespace

ZapperField::ZapperField() : ArenaRig(8, SyntheticLevelBuilder().dynamic_slots(16)) {
    animated(kHoverZapperClass, 4, 20);
    ctx.hero_found = true;
    ctx.hero_slot = 0;
    hero_at(120, 100);
    MobyRecord& m = zapper();
    m.class_id = kHoverZapperClass;
    m.state = hover_zapper_state::kStart;
    m.always_active = 1;
    place(kZapperRow, 100, 100, 9);
    m.pvars.assign(kHoverZapperBlock, 0);
    // Health is written after the block is zeroed; the other way round it would be lost.
    creature_host::set_pvar_f32(ctx.table, kZapperRow, hover_zapper_pv::kHealth, 1.0f);
}

void ZapperField::hero_at(float x, float y, float z) {
    ctx.hero.position = point(x, y, z, 1);
    ctx.hero.head_point = point(x, y, z + 1, 1);
    ctx.hero.look_point = point(x, y, z + 0.5f, 1);
    ctx.view_position = ctx.hero.position;
    // Row 0 is the hero's slot set in the constructor, so the record and its moby stay at the same
    // point.
    moby(0).position = ctx.hero.position;
}

void ZapperField::hit(float strength, bool planar) {
    HitTemplate h;
    h.hit_kind = 0x10000;
    h.strength = creature_host::w(strength);
    h.direction_present = 1;
    h.direction = point(1, 0, 0, 0);
    if (planar) {
        // The marker is a bit pattern carried in w, so it is set from bits and not converted from
        // a number.
        h.direction.w = Ps2Float::from_bits(kPlanarPushMarker);
        h.byte_a = 7;
        h.byte_b = 0;
    }
    damage_submit(ctx.table, game().damage_table, kZapperRow, h);
}

void ZapperField::tick() {
    // The moby run's drain drops last tick's effect calls.
    game().deferred.calls.clear();
    game().deferred.second.clear();
    game().deferred.transforms.clear();
    zurorad_hover_zapper_update(ctx, kZapperRow);
    // An update may remove the zapper; its animation then stays where it was.
    if (zapper().state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kZapperRow);
    ++ctx.frame;
}

float ZapperField::pv(uint64_t at) const { return creature_host::pvar_f32(ctx.table, kZapperRow, at); }

uint64_t ZapperField::digest() const {
    Digest d;
    const MobyRecord& m = ctx.table[kZapperRow];
    d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.colour, m.anim.target_sequence, m.anim.current_frame,
          m.shadow_byte);
    d.add(ctx.table[0].position);
    // The two call queues are hashed one after the other, so a call that moves from one queue to
    // the other can change the digest. The order of the fields counts too: reordering them changes
    // digests a test has stored.
    for (const DeferredCall& c : ctx.game.deferred.second) d.add(c.kind, c.value, c.argument);
    for (const DeferredCall& c : ctx.game.deferred.calls) d.add(c.kind, c.value, c.argument);
    d.add(ctx.seed, ctx.frame);
    return d.finish();
}

}  // namespace qz::game::test
