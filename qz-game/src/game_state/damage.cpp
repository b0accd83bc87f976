/*
 * Files hits on mobys into a ring of damage records, where a moby's damage_slot names its newest
 * entry. Each submit path looks up the target's current entry and drops a weaker hit; otherwise it
 * fills a DamageRecord, which write_head stores and links to the target. damage_submit and
 * attack_submit compare strengths as console numbers, while the ray and sphere paths compare bit
 * patterns and also require the target to take hits. A hit of equal strength replaces the current
 * entry.
 */
#include "qz-game/src/game_state/damage.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

using formats::ps2_flush_zero;

std::optional<uint8_t> damage_current_entry(const MobyArray& table, const DamageTable& damage, uint64_t slot) {
    // The ring reuses entries without updating their former target, so damage_slot may name a
    // record that now belongs to another moby. The target test catches this, and the next hit then
    // enters whatever its strength.
    const uint8_t entry = table[slot].damage_slot;
    if (entry == 255 || entry >= damage.records.size()) return std::nullopt;
    if (at(damage.records, entry).target != slot) return std::nullopt;
    return entry;
}

namespace {

// The rule of damage_submit and attack_submit: the new strength is weaker as
// a console number (an exponent of 255 is a large finite value there, never
// an infinity or a NaN), and the two are not both zero or subnormal.
bool weaker_as_number(Ps2Float fresh, Ps2Float stored) {
    if (fresh.is_zero() && stored.is_zero()) return false;
    return fresh < stored;
}

// The rule of the collision submissions: the stored pattern, as a signed
// 32-bit integer, exceeds the new one.
bool weaker_as_pattern(Ps2Float fresh, Ps2Float stored) {
    // For positive strengths this agrees with the numeric order, but negative ones sort in
    // reverse: a stored -2 (0xC0000000) exceeds a new -1 (0xBF800000) and drops it.
    return wrapping_cast<int32_t>(stored.bits) > wrapping_cast<int32_t>(fresh.bits);
}

// Writes the head entry for `target` and moves the head on.
void write_head(MobyArray& table, DamageTable& damage, uint64_t target, const DamageRecord& r) {
    // The mask takes entry 63 back to 0, so a record lasts until 64 more writes. An earlier record
    // of the same target stays in the ring; only damage_slot moves on.
    const uint8_t head = damage.head;
    at(damage.records, head) = r;
    table[target].damage_slot = head;
    damage.head = static_cast<uint8_t>((head + 1) & 63);
}

DamageRecord from_template(uint64_t target, const HitTemplate& h) {
    // hit_point and extra_index keep their defaults here. The ray path fills both afterwards, the
    // sphere path only hit_point.
    DamageRecord r;
    r.source_kind = h.source_kind;
    r.source = h.source;
    r.direction = h.direction;
    r.target = target;
    r.hit_kind = h.hit_kind;
    r.strength = h.strength;
    r.direction_present = h.direction_present;
    r.hit_value = h.hit_value;
    r.byte_a = h.byte_a;
    r.byte_b = h.byte_b;
    return r;
}

// Whether a hit of the collision queries on `target` is dropped.
bool query_hit_dropped(const MobyArray& table, const DamageTable& damage, uint64_t target, const HitTemplate& h) {
    if ((table[target].flags & moby_flag::kTakesHits) == 0) return true;
    const auto current = damage_current_entry(table, damage, target);
    return current && weaker_as_pattern(h.strength, damage.records[*current].strength);
}

}  // namespace

void damage_submit(MobyArray& table, DamageTable& damage, uint64_t target, const HitTemplate& hit) {
    if (const auto current = damage_current_entry(table, damage, target)) {
        if (weaker_as_number(hit.strength, damage.records[*current].strength)) return;
    }
    write_head(table, damage, target, from_template(target, hit));
}

void engine_hit_submit(ServicesContext& ctx, uint64_t target, const HitTemplate& hit) {
    damage_submit(ctx.table, ctx.game.damage_table, target, hit);
}

void ray_hit_submit(MobyArray& table, DamageTable& damage, uint64_t target, const HitTemplate& hit,
                    const Ps2Vec& position, int32_t extra_index) {
    if (query_hit_dropped(table, damage, target, hit)) return;
    DamageRecord r = from_template(target, hit);
    r.hit_point = {position.x, position.y, position.z, ps2::kZero};
    r.extra_index = extra_index;
    write_head(table, damage, target, r);
}

void sphere_hit_submit(MobyArray& table, DamageTable& damage, uint64_t target, const HitTemplate& hit) {
    if (query_hit_dropped(table, damage, target, hit)) return;
    DamageRecord r = from_template(target, hit);
    // No position is passed in, so the point is zero with w = 1, whereas a ray record has w = 0.
    r.hit_point = {ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne};
    write_head(table, damage, target, r);
}

void attack_submit(ServicesContext& ctx, uint64_t target, uint64_t source, Ps2Float strength, int32_t hit_kind,
                   Ps2Vec point, Ps2Vec direction) {
    DamageTable& damage = ctx.game.damage_table;
    if (const auto current = damage_current_entry(ctx.table, damage, target)) {
        if (weaker_as_number(strength, damage.records[*current].strength)) return;
    }
    auto flushed = [](Ps2Vec v) {
        return Ps2Vec{ps2_flush_zero(v.x), ps2_flush_zero(v.y), ps2_flush_zero(v.z), ps2_flush_zero(v.w)};
    };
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
    // The direction is stored at its given length, not normalised, and w plays no part in the
    // test. A direction of (0.00005, 0, 0) is still recorded but marked as not present.
    r.direction_present = length > 0.0001f ? 1 : 0;
    write_head(ctx.table, damage, target, r);
}

}  // namespace qz::game
