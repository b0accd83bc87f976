/*
 * Runs an electric arc in two halves that meet in the moby's pvar block. rerer_arc_update aims the
 * arc, slides it along its path, then passes a chain of early returns before it scrolls the
 * texture, ages the bolts, queues a draw and casts the damaging ray; a failed test skips whatever
 * follows it. rerer_arc_bolts gets a const table and game state and turns the stored points,
 * timers and rotation into textured quads, so it shows what the last step left there. The scroll
 * phase sits in one console word shared between arcs, and the bolt shapes draw on the common
 * random seed.
 */
#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/platform.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rap = rerer_arc_pvar;
using host_words::f;
using host_words::h;

using RererArcRows = std::array<std::array<float, 3>, 3>;
using RererArcXyz = std::array<float, 3>;

// Staggers the first rebuilds: rerer_arc_step_bolts rebuilds a bolt whose timer is below 2, so
// these starts rebuild the four on active ticks 1, 11, 23 and 34, and the equal 45-tick life keeps
// them apart from then on.
constexpr std::array<int32_t, 4> kRererArcTimerStarts{0, 11, 23, 34};
constexpr float kRererArcHeroReach = 64.0f;
constexpr float kRererArcDrawReach = 48.0f;
constexpr float kRererArcScrollStep = 0.033333335f;
constexpr float kRererArcDriftSpread = 0.0066666673f;
constexpr float kRererArcRibbonHalf = 0.05f;

int32_t rerer_arc_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void rerer_arc_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}
float rerer_arc_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void rerer_arc_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }

bool rerer_arc_valid(const MobyArray& t, int32_t index) { return index >= 0 && uint64_t(index) < t.size(); }

RererArcXyz rerer_arc_xyz(const Ps2Vec& v) {
    const Ps2Vec c = to_ieee_lanes(v);
    return {h(c.x), h(c.y), h(c.z)};
}

// The clamp keeps point and drift indices inside a bolt's 1,120 bytes (70 points of 16) and inside
// the local array of rerer_arc_rebuild. A negative stored count becomes 0 and yields no points.
int32_t rerer_arc_point_count(const MobyArray& t, uint64_t slot) {
    return std::clamp(rerer_arc_i32(t, slot, rap::kPoints), int32_t{0}, int32_t{rap::kMaxPoints});
}

// The shared scroll phase, 0.0 while the word was never written.
float rerer_arc_scroll(const GameState& game) {
    return h(formats::ps2_to_ieee(Ps2Float::from_bits(ps2_global_read(game.console_globals, kRererArcScrollWord))));
}

// The bolt laid anew: points evenly along x, fresh drifts for the inner
// points, each the mean of three random directions (the 0.333 of the rule).
void rerer_arc_rebuild(ServicesContext& ctx, uint64_t slot, uint64_t b, int32_t n, float distance) {
    MobyArray& t = ctx.table;
    rerer_arc_put_i32(t, slot, rap::timer(b), 0);
    // Dividing by the point count leaves the last point one step before the full distance: 10
    // points over a distance of 20 give steps of 2 and a last x of 18. With n 0 no loop below runs
    // and the quotient goes unused.
    const float seg = distance / static_cast<float>(n);
    for (int32_t j = 0; j < n; ++j)
        pvar_write_vec4(t, slot, rap::point(b, uint64_t(j)),
                        {f(static_cast<float>(j) * seg), ps2::kZero, ps2::kZero, ps2::kOne});
    std::array<RererArcXyz, rap::kMaxPoints> r{};
    for (int32_t j = 0; j < n; ++j) {
        Ps2Vec v{};
        ps2_rand_direction(ctx.seed, ps2::kZero, f(kRererArcDriftSpread), v);
        at(r, uint64_t(j)) = rerer_arc_xyz(v);
    }
    // Neighbouring drifts share two of their three directions, so nearby points move alike and the
    // bolt bends rather than scatters. With 4 points, point 1 averages r[0] to r[2] and point 2
    // averages r[1] to r[3]. The two end points get no drift, and fewer than 3 points give none at
    // all.
    for (int32_t k = 0; k + 2 < n; ++k) {
        const uint64_t uk = uint64_t(k);
        RererArcXyz d{};
        for (uint64_t l = 0; l < 3; ++l) d[l] = (at(r, uk)[l] + at(r, uk + 1)[l] + at(r, uk + 2)[l]) * 0.333f;
        pvar_write_vec4(t, slot, rap::drift(b, uk + 1), {f(d[0]), f(d[1]), f(d[2]), ps2::kZero});
    }
    rerer_arc_put_i32(t, slot, rap::timer(b), kRererArcBoltLife);
}

void rerer_arc_drift(MobyArray& t, uint64_t slot, uint64_t b, int32_t n) {
    for (int32_t i = 1; i + 1 < n; ++i)
        for (uint64_t l = 0; l < 4; ++l) {
            // The fourth lane goes through the same sum; rerer_arc_rebuild stores a drift of 0
            // there, which leaves the point's 1 intact.
            const uint64_t p = rap::point(b, uint64_t(i)) + 4 * l;
            rerer_arc_put(t, slot, p, rerer_arc_f32(t, slot, p) + rerer_arc_f32(t, slot, rap::drift(b, uint64_t(i)) + 4 * l));
        }
}

void rerer_arc_step_bolts(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t n = rerer_arc_point_count(t, slot);
    const float distance = rerer_arc_f32(t, slot, rap::kDistance);
    for (uint64_t b = 0; b < rap::kBolts; ++b) {
        const int32_t timer = rerer_arc_i32(t, slot, rap::timer(b));
        // A rebuilt bolt starts at 45, drifts for 44 ticks down to 1 and is rebuilt on the next
        // one. A timer of 1, 0 or less means rebuild.
        if (timer >= 2) {
            rerer_arc_put_i32(t, slot, rap::timer(b), timer - 1);
            rerer_arc_drift(t, slot, b, n);
        } else {
            rerer_arc_rebuild(ctx, slot, b, n, distance);
        }
    }
}

void rerer_arc_slide(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The phase is advanced and stored before the path is checked, so it runs on even without a
    // usable path. Folding it on each tick keeps the sum from growing until small steps are lost
    // to rounding.
    const float phase = wrap_angle(rerer_arc_f32(t, slot, rap::kSpeed) * host::kPi180 * host_words::kSixtieth +
                                   rerer_arc_f32(t, slot, rap::kPhase));
    rerer_arc_put(t, slot, rap::kPhase, phase);
    const int32_t path = rerer_arc_i32(t, slot, rap::kPath);
    if (path < 0 || uint64_t(path) >= ctx.game.path_table.size()) return;
    const Ps2Vec p0 = rerer_platform_path_point(ctx.game, path, 0), p1 = rerer_platform_path_point(ctx.game, path, 1);
    const float s = rerer_platform_swing_factor(phase);
    // Blends one lane between the path's first two points: s 0 gives the first, s 1 the second,
    // and 0.25 between 8 and 16 gives 10.
    const auto lane = [s](Ps2Float a, Ps2Float b) { return f(h(a) + s * (h(b) - h(a))); };
    t[slot].position = {lane(p0.x, p1.x), lane(p0.y, p1.y), lane(p0.z, p1.z), lane(p0.w, p1.w)};
}

// Whether the arc may be skipped as unseen: neither it nor its target was
// drawn, and the sphere between them lies outside the view (or there is no
// view).
bool rerer_arc_unseen(const ServicesContext& ctx, uint64_t slot, uint64_t target) {
    const MobyRecord& m = ctx.table[slot];
    const MobyRecord& tg = ctx.table[target];
    if (m.always_active != 0 || tg.always_active != 0) return false;
    if (ctx.view == nullptr) return true;
    const RererArcXyz a = rerer_arc_xyz(m.position), b = rerer_arc_xyz(tg.position);
    // The centre lies halfway between the two mobys (x 10 and 20 give 15), and the fourth lane
    // stays 16 however far apart they are.
    const Ps2Vec sphere{f((a[0] + b[0]) * 0.5f), f((a[1] + b[1]) * 0.5f), f((a[2] + b[2]) * 0.5f), f(16.0f)};
    return sphere_outside_view(*ctx.view, f(32.0f), sphere);
}

void rerer_arc_scroll_advance(GameState& game) {
    float g = rerer_arc_scroll(game) + kRererArcScrollStep;
    // Takes 1.0133 to 0.0133 but leaves exactly 1.0 as it is. Each arc that gets this far in its
    // update adds a step to the same word, so several active arcs scroll the texture faster.
    if (g > 1.0f) g = g - 1.0f;
    game.console_globals[kRererArcScrollWord] = f(g).bits;
}

void rerer_arc_request_draw(ServicesContext& ctx, uint64_t slot) {
    const RererArcXyz p = rerer_arc_xyz(ctx.table[slot].position), c = rerer_arc_xyz(ctx.view_position);
    const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    // Written as a negated less-than so that a distance that is not a number also ends here.
    if (!(host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kRererArcDrawReach)) return;
    const std::optional<uint16_t> row = unit_record_at(kRererArcLevel, kRererArcBoltsAddress);
    if (!row) return;
    // The row goes into the upper 16 bits and the kind into the lower. Widening to uint32_t first
    // matters: a row of 0x8000 or more, promoted to int, would be shifted into the sign bit.
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*row} << 16 | deferred_kind::kBatches, slot));
}

void rerer_arc_beam(ServicesContext& ctx, uint64_t slot, uint64_t target) {
    // The ray's own result is discarded below; whatever it strikes is dealt with through this
    // template, which names the arc as the source.
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = slot;
    hit.hit_kind = 0x10001;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    hit.hit_value = 0;
    const Ps2Vec from = ctx.table[slot].position, to = ctx.table[target].position;
    (void)collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, from, to, 0, 0, 0, hit);
}

}  // namespace

void rerer_arc_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The block must reach 9,024 bytes before offsets near its end, such as kTarget at 8980, are
    // read.
    pvar_extend(t, slot, rap::kBlock);
    const int32_t target = rerer_arc_i32(t, slot, rap::kTarget);
    if (target == -1) return;
    // The arming tick sets up the marker, timers and state and stops; the first aim, slide and
    // bolt step come on the next tick.
    if (t[slot].state == 0) {
        rerer_arc_put_i32(t, slot, rap::kMarker, -1);
        for (uint64_t b = 0; b < rap::kBolts; ++b) rerer_arc_put_i32(t, slot, rap::timer(b), at(kRererArcTimerStarts, b));
        t[slot].state = 1;
        return;
    }
    if (t[slot].state != 1 || !rerer_arc_valid(t, target)) return;
    const uint64_t tg = uint64_t(target);
    {
        const RererArcXyz a = rerer_arc_xyz(t[slot].position), b = rerer_arc_xyz(t[tg].position);
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        // Heading and length come from the position before this tick's slide. The rotation takes
        // just the flat heading, while the stored length is three-dimensional.
        t[slot].rotation.z = f(host::angle_of(dy, dx));
        rerer_arc_put(t, slot, rap::kDistance, host::sqrt_f32(dx * dx + dy * dy + dz * dz));
    }
    // Runs before the distance and view tests, so the arc keeps moving along its path while the
    // hero is far away.
    rerer_arc_slide(ctx, slot);
    // A return from here on leaves out the beam as well as the bolts, so an arc that is too far
    // away or unseen does no damage.
    if (moby_hero_distance_xy(slot, t, ctx.hero) > kRererArcHeroReach) return;
    if (rerer_arc_unseen(ctx, slot, tg)) return;
    const int32_t exclusion = rerer_arc_i32(t, slot, rap::kExclusion);
    if (exclusion != -1 && point_in_level_cuboid(ctx, exclusion, rerer_arc_xyz(ctx.view_position))) return;
    if (rerer_arc_i32(t, slot, rap::kEnabled) == 0) return;
    rerer_arc_scroll_advance(ctx.game);
    rerer_arc_step_bolts(ctx, slot);
    rerer_arc_request_draw(ctx, slot);
    rerer_arc_beam(ctx, slot, tg);
}

// ---- The draw hook ------------------------------------------------------------------

namespace {

RererArcRows rerer_arc_rows(Ps2Float x, Ps2Float y, Ps2Float z) {
    const Ps2Mat34 m = formats::euler_to_matrix(x, y, z);
    RererArcRows rows{};
    for (uint64_t i = 0; i < 3; ++i) {
        const Ps2Vec& v = at(m, i);
        rows[i] = {h(formats::ps2_to_ieee(v.x)), h(formats::ps2_to_ieee(v.y)), h(formats::ps2_to_ieee(v.z))};
    }
    return rows;
}

// origin + x row0 + y row1 + z row2, summed left to right.
RererArcXyz rerer_arc_corner(const RererArcXyz& o, const RererArcRows& r, float x, float y, float z) {
    RererArcXyz out{};
    for (uint64_t i = 0; i < 3; ++i) out[i] = o[i] + x * r[0][i] + y * r[1][i] + z * r[2][i];
    return out;
}

}  // namespace

std::optional<FxPrimBatch> rerer_arc_bolts(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size()) return std::nullopt;
    const MobyRecord& m = table[slot];
    if (m.pvars.size() < rap::kBlock) return std::nullopt;
    const float g = rerer_arc_scroll(game);
    const int32_t target = rerer_arc_i32(table, slot, rap::kTarget);
    const RererArcXyz near = rerer_arc_xyz(m.position);
    // Without a valid target both ends fall on the arc itself, so the hook still returns a batch.
    const RererArcXyz far = rerer_arc_valid(table, target) ? rerer_arc_xyz(table[uint64_t(target)].position) : near;
    const Ps2Vec rot = to_ieee_lanes(m.rotation);
    // Adding pi to the heading turns local x back toward the arc, so the same stored points can be
    // laid from the target's end.
    const RererArcRows from_far = rerer_arc_rows(rot.x, rot.y, f(wrap_angle(h(rot.z) + host::kPi)));
    const RererArcRows from_near = rerer_arc_rows(rot.x, rot.y, rot.z);
    const int32_t n = rerer_arc_point_count(table, slot);
    // Tests n before subtracting, because 0 - 1 would become a huge unsigned count. At most 69
    // segments give 4 * 69 * 2 = 552 quads.
    const uint64_t segments = n >= 1 ? uint64_t(n - 1) : 0;

    FxPrimBatch batch;
    batch.texture = kRererArcTexture;
    batch.flag_a = 1;
    batch.flag_b = 0;
    batch.prims.reserve(rap::kBolts * segments * 2);
    for (uint64_t b = 0; b < rap::kBolts; ++b) {
        const int32_t timer = rerer_arc_i32(table, slot, rap::timer(b));
        const float tf = static_cast<float>(timer);
        // Falls from 1 at timer 45 through 1/23 at 23 to 0 at 22, then climbs again: 0.5 at 11 and
        // about 0.95 at 1. The colour is therefore near the same end of the blend just before and
        // just after a rebuild.
        const float q = timer < 23 ? 1.0f - tf / 22.0f : (tf - 22.0f) / 23.0f;
        const uint32_t colour = rgba_lerp_ps2(f(q), 0x80C04070u, 0x00FF0000u);
        float o = 0.0f;
        for (uint64_t k = 0; k < segments; ++k) {
            // Runs 0.25, 0.5, 0.75, 1.0 and back to 0.25. Each quad is 0.25 wide in u, so it
            // starts where the one before it ended, give or take a whole texture width.
            o = o + 0.25f;
            if (o > 1.0f) o = o - 1.0f;
            const float u = g + o;
            const uint64_t pp = rap::point(b, k), qq = rap::point(b, k + 1);
            const float px = rerer_arc_f32(table, slot, pp), py = rerer_arc_f32(table, slot, pp + 4),
                        pz = rerer_arc_f32(table, slot, pp + 8);
            const float qx = rerer_arc_f32(table, slot, qq), qy = rerer_arc_f32(table, slot, qq + 4),
                        qz = rerer_arc_f32(table, slot, qq + 8);
            for (int side = 0; side < 2; ++side) {
                const RererArcXyz& origin = side == 0 ? far : near;
                const RererArcRows& r = side == 0 ? from_far : from_near;
                FxPrim prim;
                prim.uv = {{{u, 0.0f}, {u, 1.0f}, {u + 0.25f, 0.0f}, {u + 0.25f, 1.0f}}};
                // The corners follow the uv order: start low, start high, end low, end high. One
                // segment's end is the next one's start, so the ribbon, 0.1 wide in local z, has
                // no gaps.
                prim.corners = {rerer_arc_corner(origin, r, px, py, pz - kRererArcRibbonHalf),
                                rerer_arc_corner(origin, r, px, py, pz + kRererArcRibbonHalf),
                                rerer_arc_corner(origin, r, qx, qy, qz - kRererArcRibbonHalf),
                                rerer_arc_corner(origin, r, qx, qy, qz + kRererArcRibbonHalf)};
                prim.colours = {colour, colour, colour, colour};
                batch.prims.push_back(prim);
            }
        }
    }
    return batch;
}

}  // namespace qz::game
