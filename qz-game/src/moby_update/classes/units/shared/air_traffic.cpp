/*
 * Handles damage to three kinds of air traffic and throws out the particles and debris of their
 * destruction. Each update reads the moby's damage entry through one shared filter, which knows
 * the hit by flag bits chosen per kind, then plays its effects, records the destruction and
 * removes the moby last, because the effects take their position from its record. The two burst
 * spawners serve kinds 39 and 41, while kind 40 has a debris ring of its own. All random values
 * come from the context's one seed, so the order of the draws is part of the result.
 */
#include "qz-game/src/moby_update/classes/units/shared/air_traffic.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// Three draws in -1..1 scaled to length `speed` (left as drawn when zero).
std::array<float, 3> burst_direction(uint32_t& seed) {
    std::array<float, 3> d{};
    for (float& v : d) v = rand_float_host(seed, -1.0f, 1.0f);
    return d;
}

// Works in place. A zero vector has no direction and would divide by zero, so it stays as it is.
void burst_scale(std::array<float, 3>& d, float length) {
    const float n = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (n == 0.0f) return;
    const float k = length / n;
    for (float& v : d) v = v * k;
}

// The entry of the moby's damage slot when it names the moby, and whether
// its flags have one of the bits of `live`; an entry that is not live
// clears the slot.
struct TrafficHit {
    bool live = false;
    uint64_t kind = 0;
    uint64_t source = 0;
    Ps2Float damage{};
};

// The result is a copy, so a caller may clear the damage slot and still use it. No entry and an
// entry without a live bit both come back as not live; a live entry stays in the slot for the
// caller to deal with.
TrafficHit traffic_hit(ServicesContext& ctx, uint64_t slot, uint32_t live) {
    TrafficHit hit;
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!entry) return hit;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    if ((wrapping_cast<uint32_t>(r.hit_kind) & live) == 0) {
        ctx.table[slot].damage_slot = 255;
        return hit;
    }
    hit.live = true;
    hit.kind = r.source_kind;
    hit.source = r.source;
    hit.damage = r.strength;
    return hit;
}

// How the kinds combine these: a hit with bit 16 counts for kinds 39 and 40, one with bit 17 for
// kind 40 alone, one with bit 23 for kinds 40 and 41.
constexpr uint32_t kTrafficBit16 = 0x10000u, kTrafficBit17 = 0x20000u, kTrafficBit23 = 0x800000u;
constexpr uint16_t kTrafficSourceClass = 686;

// The ranges in the order the bursts take them; the colour 5F787878 and the
// type word 181818.
ParticleBurstRanges traffic_sparkles(float x, float y, float up, float speed_lo, float speed_hi, float size_lo,
                                     float size_hi, int32_t life_lo, int32_t life_hi) {
    ParticleBurstRanges r;
    r.x = x;
    r.y = y;
    r.up = up;
    r.speed_lo = speed_lo;
    r.speed_hi = speed_hi;
    r.size_lo = size_lo;
    r.size_hi = size_hi;
    r.life_lo = life_lo;
    r.life_hi = life_hi;
    r.colour = 0x5F787878u;
    r.type_word = 0x181818u;
    return r;
}

// Kind 40's twenty pieces flung round the moby.
void traffic_debris_ring(ServicesContext& ctx, uint64_t slot) {
    static constexpr std::array<uint16_t, 3> kClasses = {696, 697, 698};
    for (int32_t i = 0; i < 20; ++i) {
        std::array<float, 3> d{};
        for (float& v : d) v = rand_float_host(ctx.seed, -0.016666668f, 0.016666668f);
        const float radius = rand_float_host(ctx.seed, 2.0f, 3.0f);
        const float angle = ps2_rand_angle(ctx.seed).to_host();
        // The three draws give just the direction; the speed is drawn here, after radius and
        // angle, and replaces their length.
        burst_scale(d, rand_float_host(ctx.seed, 0.0833333358f, 0.333333343f));
        const int32_t pick = ps2_randi(ctx.seed, 3);
        // The draw is below 121, so a piece gets a value from 180 to 300.
        const int32_t life = 180 + ps2_randi(ctx.seed, 121);
        // Looked up anew for each piece, so no reference to the record is held across a spawn.
        const MobyRecord& m = ctx.table[slot];
        DebrisSpin piece;
        piece.scale = 0.05f;
        piece.gravity = 1.0f;
        piece.spin = 1.0f;
        piece.life_seconds = 0.75f;
        // The pieces start on a ring 2 to 3 units from the moby, at its own height.
        piece.position = {h(m.position.x) + radius * host::cos_f32(angle),
                          h(m.position.y) + radius * host::sin_f32(angle), h(m.position.z), h(m.position.w)};
        piece.velocity = {d[0], d[1], d[2], 0.0f};
        piece.class_id = at(kClasses, static_cast<size_t>(pick));
        piece.value = life;
        piece.extra = 0;
        spawn_debris_spin(ctx, piece);
    }
}

}  // namespace

void air_traffic_kind39_update(ServicesContext& ctx, uint64_t slot) {
    const TrafficHit hit = traffic_hit(ctx, slot, kTrafficBit16);
    // Cleared whatever the hit was, so one entry is judged on one tick and a refused hit does not
    // come back.
    ctx.table[slot].damage_slot = 255;
    // An exponent of 0 is the console's zero, so together with the sign test this lets through
    // only damage above zero. Hits of source kind 2 are ignored by all three updates.
    if (!hit.live || hit.kind == 2 || hit.damage.negative() || hit.damage.exponent() == 0) return;
    push_moby_event(ctx, 0, 16, slot);
    spawn_particle_burst_ranges(ctx, slot, 200, traffic_sparkles(1.0f, 0.3f, 2.0f, 0.5f, 1.5f, 0.5f, 1.0f, 30, 90));
    spawn_debris_burst(ctx, slot, 40, 1.2f, 0.4f, 0.5f, 2.0f, 0.04f, 0.09f);
    moby_on_destroyed(ctx, slot, 0, -1);
    despawn_moby(ctx, slot);
}

void air_traffic_kind40_update(ServicesContext& ctx, uint64_t slot) {
    const TrafficHit hit = traffic_hit(ctx, slot, kTrafficBit16 | kTrafficBit17 | kTrafficBit23);
    if (class_property_flag(ctx.game, ctx.table[slot])) despawn_moby(ctx, slot);
    // Damage alone is not enough here: the source must be a moby of class 686. Its index is
    // checked against the table before it is used to read the class.
    if (hit.live && hit.kind != 0 && hit.kind != 2 && hit.source < ctx.table.size() &&
        ctx.table[hit.source].class_id == kTrafficSourceClass) {
        // The ring reads the moby's position, so it has to come before the removal.
        traffic_debris_ring(ctx, slot);
        moby_record_destroyed(ctx, slot);
        despawn_moby(ctx, slot);
        return;
    }
    ctx.table[slot].damage_slot = 255;
}

void air_traffic_kind41_update(ServicesContext& ctx, uint64_t slot) {
    // A moby with the class property set goes without effects and without being recorded as
    // destroyed, and its damage entry is not looked at.
    if (class_property_flag(ctx.game, ctx.table[slot])) {
        despawn_moby(ctx, slot);
        return;
    }
    const TrafficHit hit = traffic_hit(ctx, slot, kTrafficBit23);
    // Unlike kind 39 there is no test of the damage amount: a live hit of any strength destroys
    // this kind.
    if (!hit.live || hit.kind == 2) return;
    push_moby_event(ctx, 0, 0, slot);
    spawn_particle_burst_ranges(ctx, slot, 500, traffic_sparkles(4.0f, 1.0f, 8.0f, 1.5f, 3.5f, 1.5f, 3.5f, 120, 240));
    spawn_debris_burst(ctx, slot, 100, 4.0f, 1.0f, 1.0f, 8.0f, 0.05f, 0.15f);
    moby_record_destroyed(ctx, slot);
    despawn_moby(ctx, slot);
}

// For each particle the draws run direction, two side offsets, height, speed, size, life. Moving
// one changes every value drawn after it, in this burst and in whatever uses the seed next.
void spawn_particle_burst_ranges(ServicesContext& ctx, uint64_t moby, int32_t n, const ParticleBurstRanges& r) {
    for (int32_t i = 0; i < n; ++i) {
        std::array<float, 3> d = burst_direction(ctx.seed);
        const float a = rand_float_host(ctx.seed, -r.x, r.x);
        const float b = rand_float_host(ctx.seed, -r.y, r.y);
        const float c = rand_float_host(ctx.seed, 0.0f, r.up);
        const float s = rand_float_host(ctx.seed, r.speed_lo, r.speed_hi);
        // The factor is a sixtieth, so a drawn speed of 1.5 becomes a step of 0.025.
        burst_scale(d, s * 0.016666668f);
        const float q = rand_float_host(ctx.seed, r.size_lo, r.size_hi);
        // The drawn life is scaled by the game's frame time factor before it goes into the
        // request.
        const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor,
                                                       ps2_rand_range(ctx.seed, r.life_lo, r.life_hi));
        const MobyRecord& m = ctx.table[moby];
        const float heading = h(m.rotation.z);
        Type22Request p;
        // The request is made of raw words: floats go in as their bit patterns, with position in 0
        // to 3, velocity in 4 to 6 and life in 11.
        p.words[0] = f(h(m.position.x) + host::cos_f32(heading) * a).bits;
        p.words[1] = f(h(m.position.y) + host::sin_f32(heading) * b).bits;
        p.words[2] = f(h(m.position.z) + c).bits;
        p.words[3] = m.position.w.bits;
        for (size_t k = 0; k < 3; ++k) p.words[4 + k] = f(d[k]).bits;
        p.words[7] = 0;
        // The size is stored 210000 times larger, so a drawn 0.5 goes in as 105000.
        p.words[8] = f(q * 210000.0f).bits;
        p.words[9] = r.colour;
        p.words[10] = r.type_word;
        p.words[11] = wrapping_cast<uint32_t>(life);
        spawn_particle_type22(ctx, p);
    }
}

SlotSpawn spawn_debris_burst(ServicesContext& ctx, uint64_t moby, int32_t n, float x, float y, float height_lo,
                             float height_hi, float scale_lo, float scale_hi) {
    static constexpr std::array<uint16_t, 3> kClasses = {696, 697, 698};
    // What the caller gets when n is 0 or less: no spawn, and an index one past the table's last
    // row. Otherwise the result of the last piece is returned and those of the earlier ones are
    // dropped.
    SlotSpawn last{false, ctx.table.size()};
    for (int32_t i = 0; i < n; ++i) {
        std::array<float, 3> d = burst_direction(ctx.seed);
        const float a = rand_float_host(ctx.seed, -x, x);
        const float b = rand_float_host(ctx.seed, -y, y);
        const float height = rand_float_host(ctx.seed, height_lo, height_hi);
        const float speed = rand_float_host(ctx.seed, 1.0f, 5.0f);
        // Speeds of 1 to 5 become steps of about 0.017 to 0.083.
        burst_scale(d, speed * 0.016666668f);
        const int32_t pick = ps2_randi(ctx.seed, 3);
        const float scale = rand_float_host(ctx.seed, scale_lo, scale_hi);
        // Gives 60 to 180, shorter than the 180 to 300 of kind 40's ring.
        const int32_t life = 60 + ps2_randi(ctx.seed, 121);
        const MobyRecord& m = ctx.table[moby];
        const float heading = h(m.rotation.z);
        DebrisSpin piece;
        piece.scale = scale;
        piece.gravity = 1.0f;
        piece.spin = 1.0f;
        piece.life_seconds = 0.75f;
        piece.position = {h(m.position.x) + host::cos_f32(heading) * a, h(m.position.y) + host::sin_f32(heading) * b,
                          h(m.position.z) + height, h(m.position.w)};
        piece.velocity = {d[0], d[1], d[2], 0.0f};
        piece.class_id = at(kClasses, static_cast<size_t>(pick));
        piece.value = life;
        piece.extra = 0;
        last = spawn_debris_spin(ctx, piece);
    }
    return last;
}

}  // namespace qz::game
