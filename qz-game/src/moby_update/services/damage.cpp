/*
 * Records attacks on mobys in a ring of 64 damage records. A submitted attack is first weighed
 * against the target's current record, then written at the ring's head, and the target's
 * damage_slot is pointed at it. The link runs both ways, since a record counts as current only
 * while it names the same target.
 */
#include "qz-game/src/moby_update/services/damage.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

using formats::ps2_flush_zero;

std::optional<uint8_t> damage_current_entry(const MobyArray& table, const DamageTable& damage, uint64_t slot) {
    const uint8_t entry = table[slot].damage_slot;
    if (entry == 255 || entry >= damage.records.size()) return std::nullopt;
    // The ring reuses entries, so a moby's damage_slot may lead to a record since taken by another
    // target.
    if (damage.records[entry].target != slot) return std::nullopt;
    return entry;
}

void attack_submit(ServicesContext& ctx, uint64_t target, uint64_t source, Ps2Float strength, int32_t hit_kind,
                   Ps2Vec point, Ps2Vec direction) {
    DamageTable& damage = ctx.game.damage_table;
    if (const auto current = damage_current_entry(ctx.table, damage, target)) {
        const Ps2Float old = damage.records[*current].strength;
        // Zeros of either sign count as equal. Equal strength replaces the old record; a weaker
        // attack is dropped.
        const bool both_zero = old.is_zero() && strength.is_zero();
        if (!both_zero && formats::ps2_order_value(strength) < formats::ps2_order_value(old)) return;
    }
    auto flushed = [](Ps2Vec v) { return Ps2Vec{ps2_flush_zero(v.x), ps2_flush_zero(v.y), ps2_flush_zero(v.z), ps2_flush_zero(v.w)}; };
    DamageRecord r;
    r.source_kind = 1;
    r.source = source;
    r.hit_point = flushed(point);
    r.direction = flushed(direction);
    r.target = target;
    r.hit_kind = hit_kind;
    r.strength = ps2_flush_zero(strength);
    const float x = r.direction.x.to_host(), y = r.direction.y.to_host(), z = r.direction.z.to_host();
    const float length = host::sqrt_f32(x * x + y * y + z * z);
    r.direction_present = length > 0.0001f ? 1 : 0;
    const uint8_t head = damage.head;
    at(damage.records, head) = r;
    ctx.table[target].damage_slot = head;
    // The mask wraps the head: 63 + 1 = 64 becomes 0, overwriting the oldest entry.
    damage.head = static_cast<uint8_t>((head + 1) & 63);
}

}  // namespace qz::game
