// The destructible object of level 13 (see destructible.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/destructible.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zdp = zidedi_destructible_pvar;
using host_words::f;
using host_words::h;

// The comparison is strict and covers only x and y, so height is ignored. With offsets of 3 and 4
// the distance is 5 and the hero counts as near, while 5 and 5 give about 7.07 and he does not.
constexpr float kZidediDestructibleBoltReach = 7.0f;
constexpr float kZidediDestructibleSpread = 1.5f;
constexpr float kZidediDestructibleRise = 1.7f;
// Four classes listed twice, so a break spawns eight pieces, two of each class.
constexpr std::array<uint16_t, 8> kZidediDestructibleWreckage{1801, 1802, 1803, 1804, 1801, 1802, 1803, 1804};

// The tick's hit: the slot's entry when it is aimed at this moby with the hit
// bit; an entry aimed at it without the bit frees the slot. None otherwise.
std::optional<DamageRecord> zidedi_destructible_hit(ServicesContext& ctx, uint64_t slot) {
    const DamageTable& damage = ctx.game.damage_table;
    const uint8_t entry = ctx.table[slot].damage_slot;
    // 255 means no entry. The size check keeps an index past the end of the table from being read.
    if (entry == 255 || entry >= damage.records.size()) return std::nullopt;
    const DamageRecord& r = damage.records[entry];
    // An entry aimed at another moby is ignored, and this moby's slot number stays as it was.
    if (r.target != slot) return std::nullopt;
    if ((wrapping_cast<uint32_t>(r.hit_kind) & kZidediDestructibleHitBit) == 0) {
        ctx.table[slot].damage_slot = 255;
        return std::nullopt;
    }
    // The record is returned as a copy, so the caller can still use it after the slot is reset to
    // 255.
    return r;
}

void zidedi_destructible_stand(ServicesContext& ctx, uint64_t slot, const DamageRecord& hit) {
    MobyArray& t = ctx.table;
    if (hit.source_kind != kNoHitKind) {
        const float damage = h(formats::ps2_to_ieee(hit.strength));
        const float health = h(pvar_read_word(t, slot, zdp::kHealth));
        // Damage equal to health does not break the object: 10 against 10 leaves it standing at 0,
        // and the next hit with positive strength breaks it. The breaking hit changes only the
        // state, so the break itself runs on the next update.
        if (damage > health) {
            t[slot].state = 2;
        } else {
            pvar_write_u8(t, slot, zdp::kFlashRed, 250);
            pvar_write_f32(t, slot, zdp::kHealth, f(health - damage));
            creature_flash_start(ctx, slot, zdp::kFlash);
        }
        // Freed on both branches, so the same entry is not subtracted again next tick.
        t[slot].damage_slot = 255;
    }
    // Runs without a hit too, so a flash begun on an earlier tick keeps advancing.
    creature_flash_tick(ctx, slot, zdp::kFlash);
}

void zidedi_destructible_break(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint8_t group = t[slot].group;
    // Counted before the despawn below, so a count of 1 is taken to mean that this is the last of
    // its group. Group 255 raises no flag.
    if (group != 255 && group_count_alive(ctx, group, -1) == 1) story_flag_raise(ctx, kZidediDestructibleStoryFlag);
    push_moby_event(ctx, 0, 0, slot);
    const Ps2Vec position = t[slot].position;
    const Ps2Vec hero = to_ieee_lanes(ctx.hero.position);
    const float dx = h(hero.x) - h(position.x);
    const float dy = h(hero.y) - h(position.y);
    const bool near = host::sqrt_f32(dx * dx + dy * dy) < kZidediDestructibleBoltReach;
    moby_routines(ctx).neighbours->drop_bolts(ctx, slot, 4, 7, near ? 2 : 0, -1);
    if (t[slot].spawn_id >= 0) moby_mark_destroyed(ctx, slot);
    for (const uint16_t piece : kZidediDestructibleWreckage) {
        // Each piece takes three draws from the shared seed in x, y, z order. Changing their
        // number or order shifts later random results.
        const float rx = rand_float_host(ctx.seed, -kZidediDestructibleSpread, kZidediDestructibleSpread);
        const float ry = rand_float_host(ctx.seed, -kZidediDestructibleSpread, kZidediDestructibleSpread);
        const float rz = rand_float_host(ctx.seed, -kZidediDestructibleSpread, kZidediDestructibleSpread);
        // With the rise added, the z offset runs from about 0.2 to 3.2, so pieces start above the
        // object's origin.
        const Ps2Vec at{f(h(position.x) + rx), f(h(position.y) + ry), f(h(position.z) + (rz + kZidediDestructibleRise)),
                        position.w};
        Ps2Vec velocity{};
        Ps2Vec spin{};
        spawn_moby_spread(ctx, slot, piece, at, t[slot].rotation, 0, 0, velocity, spin, Ps2Vec{});
    }
    explode_at(ctx, kZidediDestructibleBlast, slot, position, 0);
    // Kept last because the steps above still read the group, spawn id and rotation from this row.
    despawn_moby(ctx, slot);
}

}  // namespace

void zidedi_destructible_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const GameState& g = ctx.game;
    const int16_t id = t[slot].spawn_id;
    // An object already recorded as destroyed on this level goes away quietly, with no bolts,
    // wreckage or blast.
    if (id >= 0 && !g.destroyed_ids.empty() && key_set_find(g, wrapping_cast<int32_t>(g.current_level), id) != 0) {
        despawn_moby(ctx, slot);
        return;
    }
    // A private block that is too short would put the health and flash offsets out of range, so
    // such a moby does nothing.
    if (t[slot].pvars.size() < zdp::kBlock) return;
    DamageRecord hit{};
    // This marks the default record as no hit, so the standing state skips damage when nothing was
    // found.
    hit.source_kind = kNoHitKind;
    if (const std::optional<DamageRecord> r = zidedi_destructible_hit(ctx, slot)) hit = *r;
    HitReaction reaction;
    creature_hit_react(reaction, ctx, slot, hit, zdp::kHitBlock, 0, 4);
    switch (t[slot].state) {
        case 0: t[slot].state = 1; return;
        case 1: zidedi_destructible_stand(ctx, slot, hit); return;
        case 2: zidedi_destructible_break(ctx, slot); return;
        default: return;
    }
}

}  // namespace qz::game
