/*
 * Turns one damage record into a creature's reaction for this tick. The record's two class bytes
 * or its source pick a reaction code, the code and the weight class pick the animation step, and
 * the cooldown word in the creature's private variables decides whether the hit lands in full or
 * is damped. The outcome goes to the caller's HitReaction, and the processed record also replaces
 * the creature's current entry in the shared damage table. Source ids and cooldown stay in the
 * reaction block between calls, so the function has to run on ticks without a hit too, or the
 * cooldown stands still.
 */
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

// Code 4 at weight 2, for example, gives step 8.
const std::array<std::array<uint8_t, 4>, 18> kHitReactionSteps = {{
    {1, 3, 7, 9}, {1, 3, 7, 9}, {1, 3, 7, 9}, {1, 3, 7, 9},   // 0..3
    {1, 4, 8, 9},                                             // 4
    {1, 5, 3, 9},                                             // 5
    {1, 1, 5, 9},                                             // 6
    {1, 1, 4, 9},                                             // 7
    {1, 1, 5, 8}, {1, 1, 5, 8},                               // 8, 9
    {1, 1, 1, 5},                                             // 10
    {2, 6, 6, 10},                                            // 11
    {1, 1, 1, 5}, {1, 1, 1, 5}, {1, 1, 1, 5},                 // 12..14
    {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},                 // 15..17
}};

// Code 7 holds 0 because its 45 or 60 frames are chosen in creature_hit_react; codes 12 to 17 are
// untimed there and get a flat 30.
const std::array<int32_t, 18> kHitCooldownFrames = {37, 15, 0, 0, 60, 30, 0, 0, 30, 30, 30, 60, 0, 0, 0, 0, 0, 0};

namespace {

float host_of(Ps2Float v) { return v.to_host(); }

// A product whose exponent field is 0 becomes a zero of its sign.
using creature_host::flushed;

uint8_t read_u8(const MobyArray& table, uint64_t row, uint64_t offset) { return at(table[row].pvars, offset); }
int16_t read_i16(const MobyArray& table, uint64_t row, uint64_t offset) {
    return wrapping_cast<int16_t>(pvar_read_u16(table, row, offset));
}
void write_i16(MobyArray& table, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u16(table, row, offset, wrapping_cast<uint16_t>(v));
}

// A cooldown word at 0x8000 or above counts as 1.
uint16_t cooldown_value(uint16_t n) { return n >= 0x8000 ? 1 : n; }

// The defaults are the full reaction to a hit without the planar marker: code 1, response 2, with
// a cooldown from the table.
struct Choice {
    uint32_t code = 1;
    uint32_t response = 2;
    bool timed = true;
    bool hard = false;
    bool light_form = false;    // reaction class 5, light
    bool keeps_damage = false;  // code 11 inside a cooldown
};

// L is the record's reaction class and S its strength within the class, where values below 2 take
// the lighter code. L = 3 with S = 2, for example, gives code 15, untimed and hard. Untimed codes
// skip the cooldown table, and hard ones force step 13 inside a running cooldown.
Choice choose(uint8_t L, uint8_t S, uint16_t source_class) {
    Choice c;
    switch (L) {
        case 0: c.code = (source_class == 1 || source_class == 2) ? 0 : 1; break;
        case 1:
            if (S < 2) c.code = 11, c.keeps_damage = true;
            else if (S == 2) c.code = 5;
            else c.code = 9;
            break;
        case 2:
            if (S < 2) c.code = 8;
            else c.code = 13, c.timed = false, c.hard = true;
            break;
        case 3:
            if (S < 2) c.code = 10;
            else if (S == 2) c.code = 15, c.timed = false, c.hard = true;
            else c.code = 16, c.timed = false, c.hard = true;
            break;
        case 4: c.code = 14, c.timed = false, c.hard = true; break;
        case 5:
            if (S < 2) c.code = 4, c.response = 3, c.light_form = true;
            else c.code = 7, c.response = 4;
            break;
        case 7:
            c.timed = false, c.hard = true;
            c.code = S < 2 ? 12 : 17;
            break;
        default: c.code = 1; break;  // 6 and 8 upward
    }
    return c;
}

// The planar push turned away from the hero (attacker class 71).
void turn_from_hero(ServicesContext& ctx, uint64_t row, std::array<float, 3>& p, float& w) {
    const Ps2Vec& me = ctx.table[row].position;
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = host_of(me.x) - host_of(hero.x), dy = host_of(me.y) - host_of(hero.y);
    // With creature and hero at the same planar position there is no direction to take, so angle 0
    // stands in.
    const float a = (dx == 0.0f && dy == 0.0f) ? 0.0f : host::atan2_f32(dy, dx);
    const float ca = host::cos_f32(a), sa = host::sin_f32(a);
    const float length = host::sqrt_f32(p[2] * p[2] + (p[1] * p[1] + p[0] * p[0]));
    // Direction (ca, sa, 1) is about √2 long, so scaling it by m gives a vector of 0.7 times the
    // old push length, rising at 45 degrees. A push of (10, 0, 0) with the hero on the -x side
    // gives m ≈ 4.95.
    const float m = 0.7f * length / host::sqrt_f32((sa * sa + ca * ca) + 1.0f);
    float gx = 0.3f * p[0] + m * ca, gy = 0.3f * p[1] + m * sa;
    const float g2 = gx * gx + gy * gy;
    if (g2 == 0.0f) {
        gx = 0.0f, gy = 0.0f;
    } else {
        const float g = host::sqrt_f32(g2);
        // The planar part is cut to unit length while the vertical part keeps its size; the push
        // of 10 above ends as (1, 0, 4.95).
        gx = gx / g, gy = gy / g;
    }
    p = {flushed(gx), flushed(gy), flushed(0.3f * p[2] + m)};
    // Clearing the fourth word takes the planar marker off the processed record.
    w = 0.0f;
}

}  // namespace

void creature_hit_react(HitReaction& out, ServicesContext& ctx, uint64_t row, const DamageRecord& record,
                        uint64_t base, uint32_t allow_mask, uint32_t weight_override) {
    MobyArray& table = ctx.table;
    // The result is cleared before record is read, so record must not refer to out.record.
    out = HitReaction{};
    out.record = record;
    out.processed = 0;
    out.damage = {};
    out.source_id = -1;
    const uint64_t cooldown_at = strict_add(base, uint64_t{28});

    if (record.source_kind == kNoHitKind) {
        // Without a hit the cooldown still runs down by one and stops at 0. The running source id
        // at B+20 is left alone, so a later hit from the same source still meets the remaining
        // cooldown.
        const uint16_t n = cooldown_value(pvar_read_u16(table, row, cooldown_at));
        pvar_write_u16(table, row, cooldown_at, n == 0 ? 0 : static_cast<uint16_t>(n - 1));
        write_i16(table, row, base + 22, -1);
        out.response = 1;
        out.step = 11;
        return;
    }

    const uint8_t W = read_u8(table, row, strict_add(base, uint64_t{8}));
    // The override is compared with 4 before masking, since 4 & 3 would read as weight 0. The mask
    // keeps w inside the four columns of the tables.
    const uint32_t w = (weight_override == 4 ? W : weight_override) & 3u;
    const bool from_moby = (record.source_kind & 1) != 0;
    uint16_t attacker_class = 0;
    // A record naming a row past the table (a moby long gone, or level data)
    // names no class: the hit is taken with class 0.
    if (from_moby && record.source < table.size()) attacker_class = table[record.source].class_id;
    float damage = host_of(record.strength);
    // These two classes deal damage by the creature's own weight byte, not by a forced weight: W =
    // 2 takes 0.5 whatever the override says.
    if (from_moby && (attacker_class == 168 || attacker_class == 305)) damage = kHitDamageByWeight[std::min<uint8_t>(W, 3)];

    DamageRecord processed = record;
    Choice choice;
    uint16_t h = 0;
    if (record.direction.w.bits == kPlanarPushMarker) {
        const uint8_t L = record.byte_a, S = record.byte_b;
        // For a planar push the record's hit value serves as the source class and later as the
        // source id; the class read from the moby table is used just for the damage above.
        h = wrapping_cast<uint16_t>(record.hit_value);
        // Classes above 7 share the last column. Weight 0 with class 3 multiplies the push by 1.4.
        const float factor = kHitPushFactor[w][std::min<uint8_t>(L, 7)];
        std::array<float, 3> p = {flushed(host_of(record.direction.x) * factor),
                                  flushed(host_of(record.direction.y) * factor),
                                  flushed(host_of(record.direction.z) * factor)};
        float fourth = host_of(record.direction.w);
        if (h == 71) turn_from_hero(ctx, row, p, fourth);
        processed.direction = {host_words::f(p[0]), host_words::f(p[1]), host_words::f(p[2]), host_words::f(fourth)};
        choice = choose(L, S, h);
        if (choice.code == 16) {
            // Code 16 drops the running reaction, so the hit takes the full path below even in the
            // middle of a cooldown.
            write_i16(table, row, base + 20, -1);
            pvar_write_u16(table, row, cooldown_at, 0);
        }
    } else {
        // Class 8 marks a hit without the planar form; it also keeps the class 5 cooldown below
        // from applying.
        processed.byte_a = 8;
        choice = Choice{};
        h = from_moby ? attacker_class : 71;
    }

    out.source_id = int32_t{h};
    const uint8_t s = kHitReactionSteps[choice.code][w];
    // A new source ends the old cooldown, so its hit reacts at once. Both ids are compared as
    // 16-bit patterns because the stored one is signed: 40000 is kept as -25536 and must still
    // match.
    if (wrapping_cast<uint16_t>(read_i16(table, row, base + 20)) != h) pvar_write_u16(table, row, cooldown_at, 0);

    uint8_t step = s;
    uint32_t response = choice.response;
    const uint16_t n = cooldown_value(pvar_read_u16(table, row, cooldown_at));
    // A cooldown of 1 is in its last tick and counts as over. The hit then keeps its damage and
    // starts a new cooldown.
    if (n <= 1) {
        int32_t frames = 30;
        if (choice.timed) {
            if (processed.byte_a == 5 && processed.byte_b >= 2) {
                const auto& owned = ctx.game.owned_items;
                // Item 19 shortens the cooldown of the heavy class 5 hit from 60 to 45 frames; a
                // list too short to hold it counts as not owned.
                frames = (owned.size() > 19 && owned[19] != 0) ? 45 : 60;
            } else {
                frames = kHitCooldownFrames[choice.code];
            }
        }
        pvar_write_u16(table, row, cooldown_at,
                       wrapping_cast<uint16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, frames)));
    } else {
        // A hit inside the cooldown counts it down like a tick without one, so a steady stream of
        // hits cannot prolong it.
        pvar_write_u16(table, row, cooldown_at, static_cast<uint16_t>(n - 1));
        bool keep_damage = false;
        if (choice.hard) {
            step = 13;
        } else {
            switch (choice.code) {
                case 0:
                case 1:
                    // The mask bits work in pairs: the lower one keeps the step, the higher one
                    // keeps the response. With just 0x10 set, code 1 plays its own step but
                    // answers 1.
                    step = (allow_mask & 0x10) != 0 ? s : 11;
                    if ((allow_mask & 0x20) == 0) response = 1;
                    break;
                case 4:
                    step = (allow_mask & 0x01) != 0 ? s : 11;
                    if ((allow_mask & 0x02) == 0) response = 1;
                    break;
                case 7:
                    step = (allow_mask & 0x04) != 0 ? s : 11;
                    if ((allow_mask & 0x08) == 0) response = 1;
                    break;
                case 11:
                    step = 12;
                    keep_damage = true;
                    break;
                // Codes 5, 8, 9 and 10 come here; their response stays as chosen.
                default: step = 13; break;
            }
        }
        if (!keep_damage) damage = 0.0f;
    }

    // The ids are stored after the source comparison above; stored earlier, they would match every
    // hit and a new source could not clear the cooldown.
    write_i16(table, row, base + 22, h);
    write_i16(table, row, base + 20, h);

    const PvarOffset third = moby_target_offsets(table, row)[2];
    // Written on every hit, so a later hit of another form clears the flag.
    if (third.present) pvar_write_u8(table, row, uint64_t{third.offset} + 46, choice.light_form ? 1 : 0);

    processed.strength = host_words::f(damage);
    out.record = processed;
    out.response = response;
    out.step = step;
    out.processed = 1;
    out.reaction_code = choice.code;
    out.damage = host_words::f(damage);

    // The table then holds the scaled push and the reduced damage in place of the raw hit. Without
    // a current entry the result is found in out alone.
    if (const auto entry = damage_current_entry(table, ctx.game.damage_table, row))
        ctx.game.damage_table.records[*entry] = processed;
}

}  // namespace qz::game
