/*
 * Turns a bolt amount range into flying bolt mobys. drop_bolts refreshes the group flag, has
 * bolt_drop_amount draw and scale the amount, splits the result into pieces, then draws an arc for
 * each piece and passes it to spawn_bolt, bending it toward a path first if one is given. The
 * draws advance the shared seed in ctx, so adding, skipping or reordering one changes the rolls
 * that follow. The group flag must be set before the amount is drawn, because the collection-rate
 * rule reads it. A piece that finds no free moby slot is credited straight to the bolt count, so
 * its value is kept.
 */
#include "qz-game/src/moby_update/classes/crate_.hpp"

#include <algorithm>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/services/numeric_helpers.hpp"
#include "qz-game/src/moby_update/services/hits.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

Ps2Float drop_f(float v) { return Ps2Float::from_host(v); }

// Private block size requested for a new piece before its fields, at offsets 32 to 111, are
// written.
constexpr uint64_t kDropBlock = 128;
const Ps2Float kDropDegree = Ps2Float::from_host(0.017453292f);

// One piece size: its worth in bolts, the moby class that shows it, and the factor applied to that
// class's template scale.
struct DropDenomination {
    int32_t value;
    uint16_t class_id;
    float factor;
};
constexpr std::array<DropDenomination, 4> kDropDenominations{
    {{50, 16, 0.6f}, {20, 15, 0.75f}, {5, 14, 0.7f}, {1, 13, 0.65f}}};

DropDenomination drop_denomination(int32_t value) {
    for (const DropDenomination& d : kDropDenominations)
        if (d.value == value) return d;
    // A value outside the table gets the 1-bolt entry, so the lookup cannot fail.
    return kDropDenominations[3];
}

// One piece turned into the next smaller (or larger) denomination.
void drop_step_down(BoltPieces& p) {
    if (p.fifties > 0) {
        --p.fifties;
        ++p.twenties;
    } else if (p.twenties > 0) {
        --p.twenties;
        ++p.fives;
    } else if (p.fives > 0) {
        --p.fives;
        ++p.ones;
    }
}
// Works from the smallest piece present. Three ones climb through totals of 7, 11, 15, 30, 45, 60,
// 90, 120 and 150, where three fifties cannot grow further.
void drop_step_up(BoltPieces& p) {
    if (p.ones > 0) {
        --p.ones;
        ++p.fives;
    } else if (p.fives > 0) {
        --p.fives;
        ++p.twenties;
    } else if (p.twenties > 0) {
        --p.twenties;
        ++p.fifties;
    }
}

Ps2Float drop_finite(Ps2Float x) { return console_form(x); }

// Word 0 of the private block is the offset of a header whose velocity lies at +32, +36 and +40. A
// missing flag, a non-target moby, a negative offset or a block too short for 48 header bytes
// gives a zero velocity.
Ps2Vec drop_header_velocity(const MobyRecord& m, int32_t flags) {
    if ((flags & bolt_drop::kHeaderVelocity) == 0 || (m.flags & moby_flag::kTarget) == 0 || m.pvars.size() < 4)
        return {};
    const int32_t h = static_cast<int32_t>(formats::load_le32(m.pvars.data()));
    if (h < 0 || m.pvars.size() < static_cast<uint64_t>(h) + 48) return {};
    const auto word = [&](uint64_t at_byte) {
        return Ps2Float::from_bits(formats::load_le32(m.pvars.data() + at_byte));
    };
    const uint64_t b = static_cast<uint64_t>(h);
    return {word(b + 32), word(b + 36), word(b + 40), ps2::kZero};
}

}  // namespace

int32_t BoltPieces::total() const {
    return strict_add(strict_add(strict_mul(fifties, 50), strict_mul(twenties, 20)),
                      strict_add(strict_mul(fives, 5), ones));
}
int32_t BoltPieces::count() const { return strict_add(strict_add(fifties, twenties), strict_add(fives, ones)); }

// Each stage stops early so that smaller pieces remain for a fuller shower. 300 gives one 50 (250
// left), three 20s (190 left), seven pairs of 20 and 5 (15 left), two more 5s (5 left) and five
// 1s: 25 pieces in total.
BoltPieces bolt_pieces_split(int32_t amount) {
    BoltPieces p;
    int32_t r = amount;
    if (r >= 300) {
        p.fifties = (r - 300) / 50 + 1;
        r = strict_sub(r, strict_mul(50, p.fifties));
    }
    // Leaves 180 to 199: 219 gives up one 20, 220 gives up two.
    if (r >= 200) {
        const int32_t t = (std::max(r - 219, 0) + 19) / 20 + 1;
        p.twenties = t;
        r -= 20 * t;
    }
    // Takes a 20 and a 5 together, 25 at a time, until 5 to 29 is left.
    if (r >= 30) {
        const int32_t q = (r - 30) / 25;
        p.twenties += q + 1;
        p.fives = q + 1;
        r -= 25 * (q + 1);
    }
    // Leaves 2 to 6 for the ones; an amount already below 7 is thrown entirely as ones.
    if (r >= 7) {
        const int32_t k = (r - 7) / 5 + 1;
        p.fives += k;
        r -= 5 * k;
    }
    p.ones = r;
    return p;
}

BoltPieces bolt_pieces_three(int32_t amount) {
    BoltPieces down{3, 0, 0, 0};
    if (amount < 150) {
        // Steps down at least once, until the total no longer exceeds the amount. The test against
        // 3 ends the loop for amounts below 3, since three ones cannot shrink.
        do drop_step_down(down);
        while (down.total() > amount && down.total() > 3);
    }
    BoltPieces up{0, 0, 0, 3};
    // Capped at 150, the most three pieces can hold; a higher goal would keep the loop below
    // running forever.
    const int32_t goal = std::min(amount, 150);
    do drop_step_up(up);
    while (up.total() < goal);
    return strict_sub(down.total(), amount) < strict_sub(amount, up.total()) ? down : up;
}

BoltDropAmount bolt_drop_amount(ServicesContext& ctx, int32_t min, int32_t max, int32_t flags) {
    GameState& g = ctx.game;
    // A minimum below 2 counts as 1, so the lower bound is never zero or negative.
    const int32_t lo = min < 2 ? 1 : min;
    BoltDropAmount out;
    out.amount = strict_add(lo, ps2_randi(ctx.seed, strict_add(strict_sub(max, lo), 1)));
    const bool doubled = g.bolt_bonus != 0 || g.times_completed != 0;
    if (doubled) out.amount = strict_mul(out.amount, 2);
    out.counted = (flags & bolt_drop::kUncounted) == 0 && g.group_unlisted != 0;
    // Uncounted drops and amounts of 500 or more skip the rate rule, and so does a zero frame
    // count, which would otherwise be divided by below.
    if (!out.counted || out.amount >= 500 || g.rate_frames == 0) return out;
    const int32_t frames = formats::ps2_scale_frames(g.frame_time_factor, 60);
    const int32_t minute = formats::ps2_float_to_int(drop_f(60.0f) * ps2_int_to_float(frames));
    // The product is the console's 32-bit word: a large bolt count wraps it
    // (the rate then reads low or negative) rather than stopping the game.
    int32_t rate = strict_div(wrapping_mul(minute, g.rate_bolts), g.rate_frames);
    // Doubled drops also double what is collected, so the rate is halved before it meets the same
    // thresholds.
    if (doubled) rate /= 2;
    if (rate < 150) {
        // A slow collection rate multiplies the drop: 5 up to 90, 4 up to 110, 3 up to 130, then 2
        // up to 149. At rate 100, (190 - 100) / 20 is 4, so a draw of 10 becomes 40. The remainder
        // by 256 has no effect here, as the difference is 41 to 99.
        const int32_t factor = rate <= 90 ? 5 : (wrapping_cast<int32_t>(static_cast<uint32_t>(190 - rate) % 256u)) / 20;
        const int32_t cap = g.bolt_bonus != 0 ? 1000 : 500;
        out.amount = std::min(strict_mul(out.amount, factor), cap);
    } else if (rate > 300 && rate <= 351) {
        out.single = true;
    } else if (rate > 351) {
        out.amount = std::max(out.amount / 10, 1);
    }
    return out;
}

void drop_bolts(ServicesContext& ctx, uint64_t slot, int32_t min, int32_t max, int32_t flags, int32_t path) {
    GameState& g = ctx.game;
    {
        const MobyRecord& m = ctx.table[slot];
        // Classes 500 to 540, group 255 and uncounted drops leave the flag at its earlier value,
        // which the amount rule then uses.
        if ((flags & bolt_drop::kUncounted) == 0 && m.respawn_group != 255 && (m.class_id < 500 || m.class_id > 540)) {
            const uint8_t byte = (ctx.level_groups != nullptr ? *ctx.level_groups : neutral_level_group_table())
                                     .entry_byte(m.respawn_group);
            g.group_unlisted = byte == 255 ? 1 : 0;
        }
    }
    // Zero flags means no bolts at all, but the group flag above has already been updated.
    if (flags == 0 || (min == 0 && max == 0)) return;
    const Ps2Vec header = drop_header_velocity(ctx.table[slot], flags);
    const BoltDropAmount amount = bolt_drop_amount(ctx, min, max, flags);
    BoltPieces pieces{0, 0, 0, 1};
    if (!amount.single) {
        pieces = bolt_pieces_split(amount.amount);
        if ((flags & bolt_drop::kThreePieces) != 0 && pieces.count() > 3) pieces = bolt_pieces_three(amount.amount);
    }
    const std::array<std::pair<int32_t, int32_t>, 4> order{
        {{50, pieces.fifties}, {20, pieces.twenties}, {5, pieces.fives}, {1, pieces.ones}}};
    for (const auto& [value, n] : order) {
        for (int32_t k = 0; k < n; ++k) {
            const Ps2Vec at = ctx.table[slot].position;
            // The piece starts half a unit above the dropper and, below, half a unit out along its
            // horizontal throw, so pieces do not start at one point.
            Ps2Vec point{at.x, at.y, at.z + ps2::kHalf, at.w};
            const Ps2Float angle = ps2_rand_angle(ctx.seed);
            const formats::Ps2SinCos sc = formats::ps2_sincos(angle);
            const Ps2Float vx = sc.cos * ps2_rand_float(ctx.seed, ps2::kZero, drop_f(3.0f)) / drop_f(60.0f);
            const Ps2Float vy = sc.sin * ps2_rand_float(ctx.seed, ps2::kZero, drop_f(3.0f)) / drop_f(60.0f);
            const Ps2Float vz = ps2_rand_float(ctx.seed, drop_f(3.7f), drop_f(6.0f)) / drop_f(60.0f);
            const Ps2Vec out = formats::vec3_set_length({vx, vy, ps2::kZero, ps2::kZero}, ps2::kHalf);
            point.x = point.x + out.x;
            point.y = point.y + out.y;
            Ps2Vec aimed{vx, vy, vz, ps2::kZero};
            if (path >= 0) aim_bolt_at_path(ctx, path, aimed, ctx.table[slot].position, point, point.z);
            // The dropper's own velocity is added after aiming, so the path correction does not
            // account for it.
            const Ps2Vec velocity{aimed.x + header.x, aimed.y + header.y, aimed.z + header.z, ps2::kZero};
            spawn_bolt(ctx, slot, point, velocity, flags, value, amount.counted);
        }
    }
}

void aim_bolt_at_path(ServicesContext& ctx, int32_t path, Ps2Vec& velocity, const Ps2Vec& source,
                      const Ps2Vec& spawn_point, Ps2Float spawn_height) {
    const std::vector<PathPoints>& paths = ctx.game.path_table;
    if (path < 0 || static_cast<uint64_t>(path) >= paths.size()) return;
    const PathPoints& points = paths[static_cast<size_t>(path)];
    const Ps2Float pz = points.empty() ? ps2::kZero : drop_finite(points.front().z);
    const Ps2Float g = drop_f(0.0015f);
    // Solves for the tick t at which the piece falls to the height of the path's first point, with
    // the upward speed dropping by 0.003 after each tick. A speed of 0.1 from 0.5 above that point
    // gives t of about 72.
    const formats::Ps2Roots roots =
        ps2_quadratic_larger_root(formats::ps2_neg(g), velocity.z + g, drop_finite(spawn_height) - pz);
    Ps2Float t = roots.root;
    const Ps2Float top = drop_f(120.0f);
    // No usable root, or one of 120 or more, becomes 120, which also keeps the division by t below
    // away from zero.
    if (roots.count == 0 || t <= ps2::kZero || !(t < top) || t.exponent() == 0) t = top;
    const Ps2Vec from = console_form(source);
    const Ps2Vec landing{from.x + velocity.x * t, from.y + velocity.y * t, from.z + velocity.z * t, from.w};
    const PathStep step = path_step_from_point(ctx, static_cast<uint64_t>(path), from, landing);
    Ps2Vec d{step.point.x - spawn_point.x, step.point.y - spawn_point.y, ps2::kZero, ps2::kZero};
    const Ps2Vec short_of = formats::vec3_set_length(d, drop_f(0.25f));
    // Shortens the horizontal way by 0.25 and spreads it over t: 3.25 units in 60 ticks gives 0.05
    // per tick. The z speed stays, because t was worked out from it.
    d = {d.x - short_of.x, d.y - short_of.y, ps2::kZero, ps2::kZero};
    const Ps2Float inverse = ps2::kOne / t;
    velocity.x = d.x * inverse;
    velocity.y = d.y * inverse;
}

bool spawn_bolt(ServicesContext& ctx, uint64_t dropper, const Ps2Vec& point, const Ps2Vec& velocity, int32_t flags,
                int32_t value, bool counted) {
    const DropDenomination denom = drop_denomination(value);
    const SlotSpawn s = spawn_moby(ctx, denom.class_id);
    if (!s.taken) {
        ctx.game.bolts = saturating_add(ctx.game.bolts, value);
        return false;
    }
    const uint64_t row = s.slot;
    MobyArray& t = ctx.table;
    pvar_extend(t, row, kDropBlock);
    // The source is the end of the dropper's chain of links; a chain that
    // comes back on itself ends after one walk over the table.
    uint64_t source = dropper;
    for (uint64_t steps = 0; steps < t.size(); ++steps) {
        const MobyRecord& cur = t[source];
        if (cur.reserved_pair[0] != 1 || cur.reserved_pair[1] >= t.size()) break;
        source = cur.reserved_pair[1];
    }
    {
        MobyRecord& b = t[row];
        // Links the piece directly to the end of the chain rather than to the dropper.
        b.reserved_pair = {1, source};
        b.flags |= moby_flag::kStoredMatrix;
        b.reserved_byte = 20;
        b.activation_distance = 64;
        b.always_active = 1;
        b.spawn_mark = 64;
        b.state = 1;
        const auto tpl = ctx.classes.class_spawn_template(denom.class_id);
        b.scale = (tpl ? tpl->scale : ps2::kZero) * drop_f(denom.factor);
    }
    pvar_write_u8(t, row, 64, counted ? 1 : 0);
    const MobyRecord& from = t[dropper];
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(drop_finite(from.rotation.x), drop_finite(from.rotation.y),
                                                            drop_finite(from.rotation.z));
    const std::array<uint8_t, 4> colour_from = from.colour;
    const uint32_t prefix_from = from.render_word;
    std::optional<std::array<uint8_t, 4>> header_colour;
    // A target's header colour, found through the offset at byte 12, wins over the moby's own
    // colour. The sum is done in 64 bits so that a huge offset cannot wrap past the size check.
    if ((from.flags & moby_flag::kTarget) != 0 && from.pvars.size() >= 16) {
        const uint32_t c = formats::load_le32(from.pvars.data() + 12);
        if (c != 0 && from.pvars.size() >= uint64_t{c} + 7)
            header_colour = std::array<uint8_t, 4>{from.pvars[c + 4], from.pvars[c + 5], from.pvars[c + 6], 0};
    }
    const Ps2Vec from_position = from.position;
    MobyRecord& b = t[row];
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 4; ++k) b.matrix[4 * i + k] = rows[i][static_cast<int>(k)];
    if (header_colour) {
        b.colour = *header_colour;
    } else {
        b.colour = colour_from;
        b.render_word = prefix_from;
    }
    const int32_t span = formats::ps2_scale_frames(ctx.game.frame_time_factor, 600);
    pvar_write_u16(t, row, 110, wrapping_cast<uint16_t>(ps2_rand_range(ctx.seed, 0, span)));
    pvar_write_u16(t, row, 108, 0xffff);
    t[row].position = point;
    pvar_write_vec4(t, row, 32, velocity);
    if (rand_bit16(rand_next(ctx.seed))) pvar_write_u8(t, row, 85, static_cast<uint8_t>(at(t[row].pvars, 85) | 1));
    pvar_write_f32(t, row, 80, ps2_rand_angle(ctx.seed));
    pvar_write_f32(t, row, 88, ps2_rand_angle(ctx.seed));
    pvar_write_f32(t, row, 104, point.z);

    const Ps2Vec d{from_position.x - point.x, from_position.y - point.y, from_position.z - point.z, ps2::kZero};
    const Ps2Vec axis = formats::vec3_set_length(formats::ps2_cross(d, velocity), ps2::kOne);
    // Spin per tick: a draw in degrees, turned to radians and divided by 60. A draw of 180 gives 3
    // degrees per tick, stored as a quaternion built from the half angle, 1.5 degrees.
    const Ps2Float w = ps2_rand_float(ctx.seed, ps2::kZero, ctx.game.hit_scale) * kDropDegree / drop_f(60.0f);
    const formats::Ps2SinCos sc = formats::ps2_sincos(ps2_scale_down<1>(w));
    pvar_write_vec4(t, row, 48, {axis.x * sc.sin, axis.y * sc.sin, axis.z * sc.sin, sc.cos});

    if ((flags & bolt_drop::kFlyToHero) != 0) {
        Ps2Float yaw = ps2::kZero;
        if ((flags & bolt_drop::kBentFlight) != 0)
            yaw = ps2_rand_float(ctx.seed, drop_f(-30.0f), drop_f(30.0f)) * kDropDegree;
        moby_apply_hit(ctx, row, yaw, ps2::kZero, ctx.hero_found ? 1 : 0, ctx.hero_slot);
    }
    // Comes last, once the piece has its final position and scale.
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    return true;
}

}  // namespace qz::game
