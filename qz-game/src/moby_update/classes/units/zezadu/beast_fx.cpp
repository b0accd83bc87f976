/*
 * Moves and draws the swamp beast's effects: the fire line, the beam, the shimmer, the tongue, the
 * flying globs and the shock rings. Step routines change the state, which lies in the private
 * blocks of the mobys and in the one BeastFxBlock of the game state; draw routines take both as
 * const and turn them into batches of textured quads. A draw therefore shows what the last step
 * left, so the step has to run first. The tongue and the ring queue their own drawing as deferred
 * calls, and the two switches at the end pick a step or a draw by hook address. Random numbers
 * come from the shared seed, so the order of the draws is part of the behaviour.
 */
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type58.hpp"
#include "qz-game/src/rng/field_angle.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
using V3 = std::array<float, 3>;
using host::kPi;
using host::kTwoPi;

constexpr float kHalfPi = 1.5707964f;

// Red goes into the lowest byte and alpha into the highest; each value is cut to eight bits, so a
// caller has to clamp first if it may exceed 255.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xffu) | (g & 0xffu) << 8 | (b & 0xffu) << 16 | (a & 0xffu) << 24;
}

V3 v3(const Ps2Vec& v) { return {ch::f(v.x), ch::f(v.y), ch::f(v.z)}; }
V3 v3(const std::array<Ps2Float, 3>& v) { return {ch::f(v[0]), ch::f(v[1]), ch::f(v[2])}; }

// The corners go in strip order, not around the rim: a and b are one edge, c and d the opposite
// one, with a facing c and b facing d. The uv pairs follow the same order. Passing the same point
// twice for one edge makes a triangle.
FxPrim quad(const V3& a, const V3& b, const V3& c, const V3& d, const std::array<std::array<float, 2>, 4>& uv,
            uint32_t colour) {
    FxPrim q;
    q.corners = {a, b, c, d};
    q.uv = uv;
    q.colours = {colour, colour, colour, colour};
    return q;
}

FxPrimBatch batch(uint64_t texture) {
    FxPrimBatch b;
    b.texture = texture;
    b.flag_a = 1;
    b.flag_b = 0;
    return b;
}

// The moby when it is in the table and its block holds `need` bytes.
const MobyRecord* guarded(const MobyArray& t, uint64_t moby, size_t need) {
    if (moby >= t.size() || t[moby].pvars.size() < need) return nullptr;
    return &t[moby];
}

// A vector of no length stays zero instead of dividing by zero, so callers may pass the difference
// of two equal points.
V3 scaled_to(const V3& v, float length) {
    const float n = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n == 0.0f) return {0, 0, 0};
    const float k = length / n;
    return {v[0] * k, v[1] * k, v[2] * k};
}

// v / |v| over x, y and z, zero when |v| is zero.
V3 unit_of(const V3& v) {
    const float n = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n == 0.0f) return {0, 0, 0};
    return {v[0] / n, v[1] / n, v[2] / n};
}

V3 sub3(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 add_scaled(const V3& a, const V3& d, float k) { return {a[0] + d[0] * k, a[1] + d[1] * k, a[2] + d[2] * k}; }
Ps2Vec words_of(const V3& v, float fourth) { return ch::point(v[0], v[1], v[2], fourth); }

// The segment from `from` to `to` against the world and the mobys but the
// beast (flags 2): the point it met, none when it met nothing.
std::optional<V3> fire_probe(ServicesContext& ctx, uint64_t moby, const Ps2Vec& from, const Ps2Vec& to) {
    const CollisionResult r = collision_segment_query(ctx, from, to, 2, 1, moby);
    if (r.kind == kHitNone) return std::nullopt;
    return v3(r.point);
}

// Fire lives from three fresh steps of the sequence, each from the low bits
// of its own raw value.
struct FireLives {
    uint8_t flash, emitter, drop_life;
};
// Three separate statements of the seed, in this order; before scaling the lives lie in 45 to 46,
// 55 to 62 and 13 to 16 frames. Moving a draw would change all numbers that follow it in the
// sequence.
FireLives fire_lives_drawn(ServicesContext& ctx) {
    const uint32_t s1 = rand_next(ctx.seed), s2 = rand_next(ctx.seed), s3 = rand_next(ctx.seed);
    return {wrapping_cast<uint8_t>(ch::scaled_frames(ctx, 45 + static_cast<int32_t>(s1 & 1u))),
            wrapping_cast<uint8_t>(ch::scaled_frames(ctx, 55 + static_cast<int32_t>(s2 & 7u))),
            wrapping_cast<uint8_t>(ch::scaled_frames(ctx, 13 + static_cast<int32_t>(s3 & 3u)))};
}

// One fire: a type-58 spray of a single drop per tick owned by the beast.
void fire_spawn(ServicesContext& ctx, uint64_t moby, const V3& at, uint8_t mode, const FireLives& lives) {
    // The type is counted before the particle system is looked at, so a fire counts even when
    // there is none; a refused spawn is reported on top of that.
    particle_type_count(ctx.game, 58);
    if (ctx.particles == nullptr) return;
    Type58Params p;
    p.position = words_of(at, 0.0f);
    p.word_a = std::bit_cast<uint32_t>(1.0f);
    p.speed = ch::w(1.0f);
    // The owner goes in as moby index plus one, the same form the glob's block uses at +16.
    p.word_b = wrapping_cast<uint32_t>(wrapping_add(moby, uint64_t{1}));
    p.mode = mode;
    p.flash = lives.flash;
    p.emitter = lives.emitter;
    p.drops = 1;
    p.drop_life = lives.drop_life;
    if (!particle_type58_spawn(*ctx.particles, ctx.seed, p)) particle_spawn_failed(ctx.game);
}

// ---- Tongue ----
using V4 = std::array<float, 4>;
constexpr float kLink = 2.8f;       // the length of a tongue segment
// This is 18 degrees, so twenty vertices close a ring. The same value caps how far a tongue
// segment may trail behind its wanted direction.
constexpr float kStep18 = 0.31415927f;  // a ring's vertex step, and a segment's lag

V4 v4(const Ps2Vec& v) { return {ch::f(v.x), ch::f(v.y), ch::f(v.z), ch::f(v.w)}; }
Ps2Vec w4(const V4& v) { return ch::point(v[0], v[1], v[2], v[3]); }
V3 beast_fx_xyz(const V4& v) { return {v[0], v[1], v[2]}; }
float dot3(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float norm3(const V3& v) { return host::sqrt_f32(dot3(v, v)); }
V3 cross3(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 add3(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 times(const V3& v, float k) { return {v[0] * k, v[1] * k, v[2] * k}; }
// Adds or takes off a single turn, so the argument must lie within three half turns of zero. For
// example 3.3 becomes 3.3 - 6.283 = -2.983.
float wrap_once(float a) {
    if (a < -kPi) return a + kTwoPi;
    if (a >= kPi) return a - kTwoPi;
    return a;
}

// A sideways push of length 0.1 in the beast's own axes, with no forward part: yaw 0 points it
// along the third matrix row, a quarter turn gives (0, -0.1, 0). The tongue step turns it into
// world space.
Ps2Vec wobble_of(float yaw) {
    if (ch::abs_f(yaw) < 1e-5f) return ch::point(0, 0, 0.1f, 1.0f);
    return ch::point(0, -0.1f * host::sin_f32(yaw), 0.1f * host::cos_f32(yaw), 1.0f);
}

// The crawler's particle when the system holds it live as a type-23 one.
Particle* crawler_particle(ServicesContext& ctx, const TongueCrawler& e) {
    // A handle is the pool slot plus one: 0 means no particle, and a handle equal to the pool size
    // still names the last slot. Both bounds are needed before the pool is indexed with handle -
    // 1.
    if (ctx.particles == nullptr || e.handle == 0 || e.handle > kParticlePoolSize) return nullptr;
    Particle& p = ctx.particles->particles[e.handle - 1];
    if (p.is_free() || p.type() != 23) return nullptr;
    return &p;
}

// The particle's position is three floats from +16; the velocity that particle_put_velocity writes
// begins at +48.
V3 particle_point(const Particle& p) { return {ch::f(p.f32(16)), ch::f(p.f32(20)), ch::f(p.f32(24))}; }
void particle_put_point(Particle& p, const V3& at) {
    for (uint32_t i = 0; i < 3; ++i) p.set_f32(16 + 4 * i, ch::w(at[i]));
}
void particle_put_velocity(Particle& p, const V3& v) {
    for (uint32_t i = 0; i < 3; ++i) p.set_f32(48 + 4 * i, ch::w(v[i]));
}

V3 point_of(const BeastFxBlock& fx, size_t k) { return beast_fx_xyz(v4(fx.points[k])); }

// The highest ring in 9..2 that is fully lit, else ring 1 when it is; none
// otherwise.
std::optional<int16_t> lit_ring(const BeastFxBlock& fx) {
    for (int16_t l = 9; l >= 2; --l)
        if (fx.brightness[static_cast<size_t>(l)] >= 64) return l;
    if (fx.brightness[1] >= 64) return int16_t{1};
    return std::nullopt;
}

// Crawlers are particles that creep over the tongue's skin from a lit ring toward the root. A free
// entry is started first and then moved in the same pass, so it needs the points, rings and
// brightness of this tick; the tongue step therefore calls this last.
void crawlers_start_and_move(ServicesContext& ctx, const V4& anchor) {
    BeastFxBlock& fx = ctx.game.beast_effects;
    const auto point = [&](size_t k) { return beast_fx_xyz(v4(fx.points[k])); };
    int started = 0, drips = 0;
    for (TongueCrawler& e : fx.crawlers) {
        if (e.handle == 0) {
            // At most five crawlers start in one call, which spreads the filling of the table over
            // several ticks. A failed spawn does not count, so the next free entry tries again.
            if (started >= 5) continue;
            const std::optional<int16_t> lit = lit_ring(fx);
            if (!lit) continue;
            const auto l = static_cast<size_t>(*lit);
            // Up to two loose drips a call come along with new crawlers, and only once ring 2 or a
            // farther one is lit. Each appears between the same vertex j of the root ring and of
            // the lit ring, at a random part t (0.2 to 1) of the way out.
            if (*lit >= 2 && drips <= 1) {
                const uint32_t j = rand_field15(rand_next(ctx.seed)) % 20u;
                const float t = ps2_rand_float(ctx.seed, ch::w(0.2f), ch::w(1.0f)).to_host();
                const V4 r0 = v4(fx.rings[0][j]), rl = v4(fx.rings[l][j]);
                const V4 at = {r0[0] + t * (rl[0] - r0[0]), r0[1] + t * (rl[1] - r0[1]), r0[2] + t * (rl[2] - r0[2]),
                               r0[3] + t * (rl[3] - r0[3])};
                const Ps2Float value = ps2_rand_float(ctx.seed, ch::w(60000.0f), ch::w(180000.0f));
                const uint32_t g = rand_field15(rand_next(ctx.seed));
                const auto [spawned, slot] =
                    spawn_particle_type23(ctx, {ch::w(0.0f), ch::w(1.0f), ch::w(1.03f), value}, w4(at),
                                          static_cast<int32_t>(g % 5u) + 1, {}, 0x00404040u);
                if (spawned && ctx.particles != nullptr) {
                    const V3 on_axis = add3(point(0), times(sub3(point(l), point(0)), t));
                    const V3 away = sub3(beast_fx_xyz(at), on_axis);
                    // The drip drifts away from the tongue's axis at 0.01 and rises at 0.02. When
                    // it lies exactly on the axis there is no outward direction and just the rise
                    // remains.
                    const V3 v = norm3(away) == 0.0f ? V3{0, 0, 0.02f}
                                                     : add3(times(unit_of(away), 0.01f), V3{0, 0, 0.02f});
                    particle_put_velocity(ctx.particles->particles[slot], v);
                    ++drips;
                }
            }
            const Ps2Float value = ps2_rand_float(ctx.seed, ch::w(60000.0f), ch::w(180000.0f));
            const auto [spawned, slot] = spawn_particle_type23(ctx, {ch::w(0.0f), ch::w(1.0f), ch::w(1.0f), value},
                                                               fx.points[l], 6, {}, 0x7f404040u);
            if (spawned && ctx.particles != nullptr) {
                Particle& p = ctx.particles->particles[slot];
                p.set_frames(200);
                p.set_puff_phase(2);
                p.set_u16(42, 0xc87f);
                ++started;
            }
            // The entry is filled in and these numbers are drawn even when the spawn failed; the
            // handle of 0 then leaves it free for a later try.
            const uint32_t s = rand_field15(rand_next(ctx.seed));
            e.phase_speed = ps2_rand_float(ctx.seed, ch::w(0.1f), ch::w(0.8f));
            e.crawl_speed = ps2_rand_float(ctx.seed, ch::w(0.1f), ch::w(0.4f));
            e.handle = spawned && ctx.particles != nullptr ? uint64_t{slot} + 1 : 0;
            e.travelled = ch::w(0.0f);
            e.ring_phase = ch::w(0.0f);
            e.segment = *lit;
            e.vertex = static_cast<uint16_t>(s % 20u);
        }
        if (e.handle == 0) continue;
        Particle* p = crawler_particle(ctx, e);
        if (p == nullptr) {
            // The slot no longer holds the crawler (the pool was rebuilt).
            e.handle = 0;
            continue;
        }
        // Segment n runs from point n at the crawler's back to point n - 1 nearer the root. The
        // clamp to 1..9 keeps both indices inside the ten points.
        auto n = static_cast<size_t>(std::clamp<int16_t>(e.segment, 1, 9));
        float travelled = ch::f(e.travelled) + ch::f(e.crawl_speed);
        // The frame count is renewed on each pass while the crawler is held, then lowered near the
        // root: 100 in segment 2, and from 100 down to 60 in segment 1.
        p->set_frames(200);
        // The length is measured rather than taken as kLink, because the tongue step blends the
        // outer segments with their old shape and their length can differ from 2.8.
        float len = norm3(sub3(point(n - 1), point(n)));
        if (travelled > len) {
            if (n > 1) {
                // The overshoot is carried into the next segment: with a length of 2.8, 2.9
                // travelled becomes 0.1 on segment n - 1. One change a pass is enough at crawl
                // speeds of at most 0.4 as long as segments are not shorter than that.
                travelled = travelled - len;
                --n;
                len = norm3(sub3(point(n - 1), point(n)));
            } else {
                // Past the end of segment 1 the crawler has arrived: its particle goes back to the
                // pool and the entry becomes free. The check of the handle below must come before
                // p is used again, since p is then released.
                particle_release(*ctx.particles, static_cast<uint32_t>(e.handle - 1));
                e.handle = 0;
            }
        }
        e.segment = static_cast<int16_t>(n);
        e.travelled = ch::w(travelled);
        if (e.handle == 0) continue;
        const float f = travelled / len;
        if (n == 1) {
            // In the last segment the crawler leaves the ring surface and heads from where it is
            // straight to the anchor at its crawl speed, while the float at +12 shrinks by 5% a
            // pass.
            p->set_frames(static_cast<int16_t>(std::max(60, saturating_cast<int32_t>((1.0f - f) * 100.0f))));
            const V3 at = particle_point(*p);
            particle_put_point(*p, add3(at, times(unit_of(sub3(beast_fx_xyz(anchor), at)), ch::f(e.crawl_speed))));
            p->set_f32(12, ch::w(ch::f(p->f32(12)) * 0.95f));
            continue;
        }
        if (n == 2) p->set_frames(100);
        // The crawler also circles the tongue, from vertex v toward the one before it; vertex 0 is
        // followed by 19.
        const size_t v = e.vertex, before = v == 0 ? 19 : v - 1;
        const float phase = ch::f(e.ring_phase);
        // Ring vertices are taken relative to their ring's centre, so the place along the axis and
        // the offset to the skin can be blended separately and then added. That keeps the crawler
        // on the surface while ring sizes change along the tongue.
        const auto offset = [&](size_t k, size_t m) { return sub3(beast_fx_xyz(v4(fx.rings[k][m])), point(k)); };
        const auto around = [&](size_t k) {
            const V3 a = offset(k, v), b = offset(k, before);
            return add3(a, times(sub3(b, a), phase));
        };
        const V3 here = around(n), there = around(n - 1);
        const V3 surface = add3(here, times(sub3(there, here), f));
        particle_put_point(*p, add3(add3(point(n), times(sub3(point(n - 1), point(n)), f)), surface));
        // The phase is the part of the way to the neighbouring vertex. With 0.7 and a speed of 0.5
        // it reaches 1.2, so the vertex steps down by one and 0.2 remains; speeds stay below 1, so
        // one step is enough.
        float next = phase + ch::f(e.phase_speed);
        if (next >= 1.0f) {
            next = next - 1.0f;
            e.vertex = static_cast<uint16_t>(before);
        }
        e.ring_phase = ch::w(next);
    }
}

// The beam's hit strength: just above 1, so that what it breaks knows it.
constexpr uint32_t kBeamStrengthBits = 0x3F800408u;

}  // namespace

float beast_fx_wrap(float x) {
    const float q = (x + kPi) / kTwoPi;
    return (q - host::trunc_f32(q)) * kTwoPi - kPi;
}

// Three nested double cones, each from the beam's start and from its end to a shared circle around
// the point at +320. It reads the points that the beam step left at +272, +288 and +320, and draws
// nothing from phase 5 on.
std::vector<FxPrimBatch> zezadu_beast_fx_beam_draw(const MobyArray& table, const GameState& game, uint64_t moby) {
    const MobyRecord* m = guarded(table, moby, 360);
    if (m == nullptr) return {};
    const int32_t phase = ch::pvar_i32(table, moby, 356);
    if (phase >= 5) return {};
    // The count at +352 against 20 scaled frames; it matters in phase 4 alone, where it dims the
    // cones. With 10 of 20 left, an alpha of 0x20 becomes 0x10.
    const float fade = static_cast<float>(ch::pvar_i32(table, moby, 352)) /
                       static_cast<float>(formats::ps2_scale_frames(game.frame_time_factor, 20));
    struct Cone {
        uint32_t offset;
        float radius, speed;
        uint32_t r, g, b, a;
    };
    constexpr std::array<Cone, 3> kCones{{{0, 1.0f, 1.0f, 0x80, 0x00, 0x00, 0x20},
                                          {10, 0.7f, 2.0f, 0x80, 0x80, 0x00, 0x28},
                                          {20, 0.4f, 3.0f, 0xff, 0xff, 0xb0, 0x30}}};
    const V3 a = v3(pvar_read_vec4(table, moby, 272)), b = v3(pvar_read_vec4(table, moby, 288));
    const V3 c = v3(pvar_read_vec4(table, moby, 320));
    const V3 row1 = {ch::f(m->matrix[4]), ch::f(m->matrix[5]), ch::f(m->matrix[6])};
    const V3 row2 = {ch::f(m->matrix[8]), ch::f(m->matrix[9]), ch::f(m->matrix[10])};
    constexpr std::array<std::array<float, 2>, 4> kUv{{{0, 0}, {1, 0}, {0, 0.5f}, {1, 0.5f}}};
    std::vector<FxPrimBatch> out;
    for (const Cone& cone : kCones) {
        uint32_t alpha = cone.a;
        if (phase == 4) alpha = saturating_cast<uint32_t>(std::clamp(static_cast<float>(cone.a) * fade, 0.0f, 255.0f));
        const uint32_t colour = rgba(cone.r, cone.g, cone.b, alpha);
        // The angle the cone has turned by, in radians. The narrower cones have higher speeds and
        // a head start in frames, so the three turn against each other instead of as one body.
        const float v =
            static_cast<float>(wrapping_add(uint64_t{cone.offset}, game.beast_effects.frame_copy)) * cone.speed * 0.02f;
        const auto at = [&](float angle) {
            const float ca = cone.radius * host::cos_f32(angle), sa = cone.radius * host::sin_f32(angle);
            return V3{c[0] + row1[0] * ca + row2[0] * sa, c[1] + row1[1] * ca + row2[1] * sa,
                      c[2] + row1[2] * ca + row2[2] * sa};
        };
        FxPrimBatch cone_batch = batch(61);
        float prev = beast_fx_wrap(v - kPi);
        // Starts 30 degrees after prev, which begins half a turn behind v, so the sides of 30
        // degrees join up around the circle.
        for (float step = -2.6179938f; step < 3.6651917f; step = step + 0.5235988f) {
            const float angle = beast_fx_wrap(v + step);
            const V3 p = at(prev), q = at(angle);
            // The cone's tip is passed as both corners of the first edge, so each quad is a
            // triangle; the second one closes the same side toward the far end.
            cone_batch.prims.push_back(quad(a, a, p, q, kUv, colour));
            cone_batch.prims.push_back(quad(b, b, p, q, kUv, colour));
            prev = angle;
        }
        out.push_back(std::move(cone_batch));
    }
    return out;
}

std::vector<FxPrimBatch> zezadu_beast_fx_fire_line_draw(const MobyArray& table, const GameState& game,
                                                        uint64_t moby) {
    if (moby >= table.size()) return {};
    const BeastFxBlock& fx = game.beast_effects;
    const V3 s = v3(fx.fire_start), e = v3(fx.fire_end), view = v3(fx.view_vector);
    const V3 d = {s[0] - e[0], s[1] - e[1], s[2] - e[2]};
    // The cross product of the view vector and the line gives a direction square to both, so the
    // strip 0.25 wide turns its face to the viewer. When the line runs along the view, the side is
    // zero and the strip has no width.
    const V3 side = scaled_to({view[1] * d[2] - view[2] * d[1], view[2] * d[0] - view[0] * d[2],
                               view[0] * d[1] - view[1] * d[0]},
                              0.25f);
    FxPrimBatch line = batch(59);
    line.prims.push_back(quad(s, {s[0] + side[0], s[1] + side[1], s[2] + side[2]}, e,
                              {e[0] + side[0], e[1] + side[1], e[2] + side[2]}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                              0x80808080u));
    return {std::move(line)};
}

// A sphere of radius 5.8 that is built up from the bottom, with the float at +456 telling how far.
// Its texture scrolls and it turns slowly with the frame number.
std::vector<FxPrimBatch> zezadu_beast_fx_shimmer_draw(const MobyArray& table, const GameState& game, uint64_t moby) {
    if (guarded(table, moby, 460) == nullptr) return {};
    const uint32_t g = ch::pvar_u8(table, moby, 454);
    const float s = ch::pvar_f32(table, moby, 456);
    // The covered angle from the lower pole grows from about 0.098 to pi as s goes from 0 to 0.8,
    // and stays full after that. At s = 0.4 it is 1.52 + 0.10 = 1.62, just past the equator.
    const float extent = s >= 0.8f ? kPi : std::min(s * 3.043418f / 0.8f + 0.09817477f, kPi);
    const float t = static_cast<float>(game.beast_effects.frame_copy);
    // Just the fraction of the scroll is kept, so the texture coordinates stay small however long
    // the frame count grows.
    const float us = -0.01f * t - host::trunc_f32(-0.01f * t);
    const float vs = -0.02f * t - host::trunc_f32(-0.02f * t);
    const float spin = 0.02f * t;
    const V3 c = v3(game.beast_effects.shimmer_centre);
    // The flash byte sets the grey, and the set bit 0x40 keeps it at 64 or more, so the sphere
    // stays visible without a flash.
    const uint32_t grey = g | 0x40u;
    const uint32_t colour = rgba(grey, grey, grey, 0x80);
    const std::array<std::array<float, 2>, 4> uv{{{us, vs}, {us + 1.0f, vs}, {us, vs + 1.0f}, {us + 1.0f, vs + 1.0f}}};
    FxPrimBatch sphere = batch(60);
    // The strip is divided into 16 bands whatever its extent, so a small cap has thin bands and
    // the full sphere has bands of 11.25 degrees.
    const float band = extent / 16.0f;
    const float top = extent - kHalfPi;
    if (band - kHalfPi <= top) {
        for (float lon = -2.7488937f; lon < kPi; lon = lon + 0.3926991f) {
            const float a0 = beast_fx_wrap(spin + lon);
            float a1 = a0 + 0.3926991f;
            if (a1 >= kPi) a1 = a1 - kTwoPi;
            else if (a1 < -kPi) a1 = a1 + kTwoPi;
            // Both corners start at one point 5 below the centre, which makes the first quad of
            // each strip a triangle that closes the bottom.
            V3 p0 = {c[0], c[1], c[2] - 5.0f}, p1 = p0;
            float lat = band - kHalfPi;
            // A strip has 16 bands at most: a band too thin to move the
            // latitude would never reach the top.
            int bands = 0;
            do {
                const float cl = host::cos_f32(lat), sl = host::sin_f32(lat);
                // The upper half is raised by 0.6 and the lower half dropped by 0.375, so the
                // shape is taller than a true sphere.
                const float lift = lat > 0.0f ? 0.6f : -0.375f;
                const auto at = [&](float a) {
                    return V3{c[0] + 5.8f * host::cos_f32(a) * cl, c[1] + 5.8f * host::sin_f32(a) * cl,
                              c[2] + 5.8f * sl + lift};
                };
                const V3 q0 = at(a0), q1 = at(a1);
                sphere.prims.push_back(quad(p0, p1, q0, q1, uv, colour));
                p0 = q0;
                p1 = q1;
                lat = lat + band;
                ++bands;
            } while (lat <= top && bands < 16);
        }
    }
    return {std::move(sphere)};
}

// Ten nested shells around the ring's centre, the outermost first. It takes the radius at +8, the
// height at +16 and the texture number at +24 from the ring's block; a negative number falls back
// to texture 0.
std::vector<FxPrimBatch> zezadu_beast_fx_ring_draw(const MobyArray& table, const GameState& game, uint64_t moby) {
    const MobyRecord* m = guarded(table, moby, 32);
    if (m == nullptr) return {};
    const int32_t texture = std::max(ch::pvar_i32(table, moby, 24), 0);
    const float r8 = ch::pvar_f32(table, moby, 8);
    const float height = ch::pvar_f32(table, moby, 16);
    const V3 p = v3(m->position);
    // Each shell carries a fifth of the moby's alpha, so a full 128 becomes 25 and the overlapping
    // shells add up.
    const uint32_t alpha = m->alpha / 5u;
    const float t = static_cast<float>(game.beast_effects.frame_copy);
    const formats::Ps2Float step = ch::w(0.31415927f);
    FxPrimBatch rings = batch(static_cast<uint64_t>(texture));
    float h = 0.0f;
    uint8_t k = 128;
    for (uint32_t g = 0; g < 10; ++g) {
        // Shells farther in scroll more slowly, and the even ones scroll the other way.
        const float q = t / (40.0f * h + 40.0f);
        float shift = q - host::trunc_f32(q);
        if (g % 2 == 0) shift = -shift;
        const float u1 = static_cast<float>(std::min(g + 1, 5u)) + shift;
        // Below a radius of 0.9 the shells spread from the centre to nine tenths of the radius;
        // from there on they trail behind the front, the last by 0.9 * 0.9 = 0.81. This keeps the
        // radii from going negative on a small ring.
        const float outer_r = r8 < 0.9f ? r8 * h : r8 - 0.9f * h;
        const float inner_r = (0.96f - 0.03f * h) * outer_r;
        const float rim = (1.0f - 0.5f * h) * height + p[2];
        const uint32_t colour = rgba(0x80, k, k, alpha);
        const std::array<std::array<float, 2>, 4> uv{{{shift, 0}, {u1, 0}, {shift, 1.0f}, {u1, 1.0f}}};
        std::array<float, 2> inner_prev = {p[0] - inner_r, p[1]}, outer_prev = {p[0] - outer_r, p[1]};
        // Starts at -162 degrees because the previous points already lie at -180. The twentieth
        // step, which closes the ring, lands on pi within rounding, so the console's addition
        // decides whether it is taken; plain float addition could change that.
        for (formats::Ps2Float theta = ch::w(-2.8274336f); ch::f(theta) < kPi; theta = formats::ps2_add(theta, step)) {
            const float ct = host::cos_f32(ch::f(theta)), st = host::sin_f32(ch::f(theta));
            const std::array<float, 2> inner = {p[0] + inner_r * ct, p[1] + inner_r * st};
            const std::array<float, 2> outer = {p[0] + outer_r * ct, p[1] + outer_r * st};
            // Two walls meet at the outer circle on the ground: one leans in to the rim above, the
            // other goes down to 5 below the centre.
            for (const float upper : {rim, p[2] - 5.0f})
                rings.prims.push_back(quad({inner_prev[0], inner_prev[1], upper}, {inner[0], inner[1], upper},
                                           {outer_prev[0], outer_prev[1], p[2]}, {outer[0], outer[1], p[2]}, uv,
                                           colour));
            inner_prev = inner;
            outer_prev = outer;
        }
        h = h + 0.1f;
        // Green and blue drop from 128 by 11 a shell to 29 in the tenth while red stays at 128, so
        // the shells redden inward.
        k = static_cast<uint8_t>(k - 11);
    }
    return {std::move(rings)};
}

// Moves the tongue by one tick from its ten stored points and returns the shortest distance from
// its segments to a point 0.6 above the hero's position, at most 1000. The shape lives in the
// shared effect block between calls, so each call bends the result of the last one and there is
// room for one tongue at a time. The moby index must be valid, as it is not checked here.
float zezadu_beast_fx_tongue_step(ServicesContext& ctx, uint64_t moby, const Ps2Vec& anchor_words) {
    BeastFxBlock& fx = ctx.game.beast_effects;
    const MobyRecord& m = ctx.table[moby];
    const std::array<V3, 3> rows = {V3{ch::f(m.matrix[0]), ch::f(m.matrix[1]), ch::f(m.matrix[2])},
                                    V3{ch::f(m.matrix[4]), ch::f(m.matrix[5]), ch::f(m.matrix[6])},
                                    V3{ch::f(m.matrix[8]), ch::f(m.matrix[9]), ch::f(m.matrix[10])}};
    const V4 anchor = v4(anchor_words);
    // 1. Rebuilt straight ahead.
    if (fx.reseed == 1) {
        // After a reset the points are laid out in a straight line along the first matrix row, 2.8
        // apart, so the tip starts 25.2 from the anchor.
        const V3 forward = scaled_to(rows[0], kLink);
        const float forward_w = ch::f(m.matrix[3]);
        const Ps2Float yaw = ps2_field_angle(rand_field12(rand_next(ctx.seed)), ch::w(kHalfPi));
        fx.reseed = 0;
        for (size_t k = 0; k < 10; ++k) {
            const float fk = static_cast<float>(k);
            fx.points[k] = ch::point(anchor[0] + fk * forward[0], anchor[1] + fk * forward[1],
                                     anchor[2] + fk * forward[2], anchor[3] + fk * forward_w);
        }
        fx.brightness = {};
        // The old wobble is zero, so the first sideways push grows in from nothing.
        fx.wobble_old = {};
        fx.wobble_new = wobble_of(ch::f(yaw));
        fx.twist = ch::w(0.006f);
        fx.wobble_count = 0;
        fx.pulse = ch::w(0.0f);
        fx.yaw = yaw;
        if (fx.clear == 1) {
            fx.clear = 0;
            for (TongueCrawler& e : fx.crawlers) e.handle = 0;
        }
    }
    // 2, 3.
    const V3 target = {ch::f(ctx.hero.position.x), ch::f(ctx.hero.position.y), ch::f(ctx.hero.position.z) + 0.6f};
    const int32_t period = ch::scaled_frames(ctx, 60);
    const int32_t count = wrapping_add(fx.wobble_count, 1);
    std::optional<float> new_yaw;
    // Once every 60 scaled frames the wobble gets a new direction 45 to 315 degrees from the last,
    // so it is never nearly the same one again.
    if (period <= count)
        new_yaw = wrap_once(ch::f(fx.yaw) + ps2_rand_float(ctx.seed, ch::w(45.0f), ch::w(315.0f)).to_host() *
                                                0.017453292f);
    // 4. The brightness wave from the root.
    const auto b0 = static_cast<int16_t>(fx.brightness[0] + 4);
    for (size_t k = 0; k < 10; ++k) fx.brightness[k] = static_cast<int16_t>(b0 - 32 * static_cast<int>(k));
    // 5.
    const V3 toward = scaled_to(sub3(target, beast_fx_xyz(anchor)), kLink);
    fx.points[0] = anchor_words;
    // 6.
    const float before = static_cast<float>(fx.wobble_count);
    // Both wobbles and the count are copied before the change below, so the tick that picks a new
    // direction still finishes the old blend. The next tick begins at t = 0 from what was the new
    // wobble, without a jump.
    const V3 wobble_old = v3(fx.wobble_old), wobble_new = v3(fx.wobble_new);
    fx.wobble_count = count;
    if (new_yaw) {
        fx.wobble_old = fx.wobble_new;
        fx.wobble_new = wobble_of(*new_yaw);
        fx.wobble_count = 0;
        fx.yaw = ch::w(*new_yaw);
    }
    // 7. The wanted step: toward the hero plus the wobble, blended across its change.
    const auto world = [&](const V3& l) {
        return add3(add3(times(rows[0], l[0]), times(rows[1], l[1])), times(rows[2], l[2]));
    };
    const float t = before / static_cast<float>(period);
    const V3 w_old = world(wobble_old), w_new = world(wobble_new);
    V3 want = add3(add3(toward, w_old), times(sub3(w_new, w_old), t));
    // 8, 9.
    fx.pulse = ch::w(wrap_once(ch::f(fx.pulse) + 0.1f));
    const V3 up = times(unit_of(v3(ctx.hero.gravity_direction)), -1.0f);
    // 10. The root ring.
    const auto lay_ring = [&](size_t k, const V3& a, const V3& b, float r) {
        const V4 c = v4(fx.points[k]);
        for (size_t i = 0; i < 20; ++i) {
            const float phi = static_cast<float>(i + 1) * kStep18;
            const V3 at = add3(add3(beast_fx_xyz(c), times(a, -r * host::cos_f32(phi))), times(b, -r * host::sin_f32(phi)));
            fx.rings[k][i] = ch::point(at[0], at[1], at[2], c[3] + r);
        }
    };
    // The root ring is almost a point, and it uses the first wanted step before the loop changes
    // it.
    lay_ring(0, unit_of(cross3(want, up)), up, 0.02f);
    // 11. The segments, each turned toward the wanted step with a lag.
    float best = 1000.0f;
    V3 axis_b = up;
    for (size_t k = 1; k < 10; ++k) {
        // The base is the new place of the point before, while the tip is still last tick's; their
        // difference is the old segment hung on its moved root.
        const V4 base = v4(fx.points[k - 1]);
        const V4 old = v4(fx.points[k]);
        const V4 v = {old[0] - base[0], old[1] - base[1], old[2] - base[2], old[3] - base[3]};
        const V3 v3k = beast_fx_xyz(v);
        const float span = norm3(v3k) * kLink;
        // A segment of no length has no angle to the wanted step.
        float c = span == 0.0f ? 1.0f : dot3(want, v3k) / span;
        c = std::clamp(c, -1.0f, 1.0f);
        float theta = kHalfPi - host::asin_f32(c);
        if (ch::abs_f(theta) < std::numeric_limits<float>::min()) theta = 0.0f;
        Ps2Float velocity = fx.spin[k];
        // The stored spin goes into the spring as its velocity, and the sprung result replaces it
        // for the next call.
        const Ps2Float sprung =
            camera_angle_spring_step(ch::w(0.0f), ch::w(theta), ch::w(0.06f), ch::w(0.2f), ch::w(0.0f), velocity);
        const float spin = std::clamp(sprung.to_host(), -std::numeric_limits<float>::max(),
                                      std::numeric_limits<float>::max());
        fx.spin[k] = ch::w(spin);
        const float delta = wrap_once(theta - spin);
        // Turns by the sprung angle, unless more than 18 degrees would remain; then it turns far
        // enough to leave exactly 18. With theta 40 and spin 10 degrees, 30 would remain, so the
        // turn is 10 + 12 = 22.
        const float rot = ch::abs_f(delta) <= kStep18
                              ? spin
                              : wrap_once(spin + wrap_once(delta - (delta < 0.0f ? -kStep18 : kStep18)));
        V3 turned = v3k;
        if (ch::abs_f(rot) >= 1e-5f) {
            // Rotation about the axis square to the old segment and the wanted step (Rodrigues'
            // formula). Tiny turns are skipped above, where that axis could have no length.
            const V3 a = unit_of(cross3(v3k, want));
            const float cr = host::cos_f32(rot), sr = host::sin_f32(rot);
            turned = add3(add3(times(v3k, cr), times(cross3(a, v3k), sr)), times(a, dot3(a, v3k) * (1.0f - cr)));
        }
        const V3 s3 = scaled_to(turned, kLink);
        V4 seg = {s3[0], s3[1], s3[2], v[3]};
        if (k > 5) {
            // The outer segments keep part of their old shape: 60% at k = 6 up to 90% at k = 9.
            // The tip therefore whips after the root instead of following at once.
            const float keep = static_cast<float>(k) / 10.0f;
            for (size_t i = 0; i < 4; ++i) seg[i] = seg[i] + keep * (v[i] - seg[i]);
        }
        const V4 tip = {base[0] + seg[0], base[1] + seg[1], base[2] + seg[2], base[3] + seg[3]};
        fx.points[k] = w4(tip);
        // The nearest point of the segment to the hero.
        const V3 sg = beast_fx_xyz(seg);
        const float sq = dot3(sg, sg);
        // The place along the segment nearest to the hero, 0 at the base and 1 at the tip; outside
        // that range the nearer end is used. A segment of no length counts as its base.
        const float u = sq == 0.0f ? 0.0f : -dot3(sub3(beast_fx_xyz(base), target), sg) / sq;
        const V3 near = u < 0.0f ? beast_fx_xyz(base) : u > 1.0f ? beast_fx_xyz(tip) : add3(beast_fx_xyz(base), times(sg, u));
        best = std::min(best, norm3(sub3(near, target)));
        // The ring's axes: across the wanted step, kept from the ring before
        // where the step is steep.
        V3 ref = up;
        // Past 2.1 of 2.8, about 49 degrees of slope, the up vector is too near the tongue's
        // direction to give steady axes. The axis of the ring before is taken instead and flipped
        // when the tongue folds back over it, which keeps neighbouring rings from twisting against
        // each other.
        if (ch::abs_f(want[2]) > 2.1f) {
            ref = axis_b;
            const V3 q = k == 1 ? V3{0, 0, 0} : sub3(point_of(fx, k - 2), beast_fx_xyz(base));
            if (dot3(cross3(q, ref), cross3(want, ref)) > 0.0f) ref = times(ref, -1.0f);
        }
        const V3 f = unit_of(want);
        const V3 a = unit_of(cross3(f, ref));
        const V3 b = cross3(a, f);
        axis_b = b;
        const float fk = static_cast<float>(k);
        const float rk = 0.2f * fk + 0.02f;
        // The radius grows from 0.22 at ring 1 to 1.82 at ring 9 and swells by up to a quarter.
        // The shift of 0.7 a ring against the rising pulse makes the bulge travel toward the root.
        lay_ring(k, a, b, rk + 0.25f * rk * host::sin_f32(wrap_once(ch::f(fx.pulse) + 0.7f * fk)));
        // The next segment aims along this one, so a turn at the root passes down the tongue link
        // by link. It must come after the ring, which still uses the old wanted step.
        want = scaled_to(sg, kLink);
    }
    // 12.
    if (const std::optional<uint16_t> tongue = unit_record_at(7, beast_fx_hook::kTongue))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*tongue} << 16 | deferred_kind::kBatches, moby));
    // 13.
    crawlers_start_and_move(ctx, anchor);
    return best;
}

// Ends the tongue's current shape: the two flags make the next tongue step lay it out afresh and
// forget the crawlers. Crawlers still alive are let go here as free particles.
void zezadu_beast_fx_tongue_reset(ServicesContext& ctx, uint64_t moby) {
    BeastFxBlock& fx = ctx.game.beast_effects;
    fx.twist = ch::w(ch::f(fx.twist) * 0.5f);
    fx.reseed = 1;
    fx.clear = 1;
    push_moby_event(ctx, 10, 0, moby);
    for (TongueCrawler& e : fx.crawlers) {
        if (e.handle == 0) continue;
        Particle* p = crawler_particle(ctx, e);
        // The entry is freed before the checks that may skip it, so no handle outlives the reset
        // even when the particle is gone or its segment has no length.
        e.handle = 0;
        const auto n = static_cast<size_t>(std::clamp<int16_t>(e.segment, 1, 9));
        const V3 d = sub3(point_of(fx, n - 1), point_of(fx, n));
        const float dl = norm3(d);
        if (dl == 0.0f || p == nullptr) continue;
        const V3 along = times(d, ch::f(e.travelled) / dl);
        const V3 on_axis = add3(point_of(fx, n), along);
        // The released particle moves toward the root at up to 0.1, in proportion to how far along
        // its segment it was, and away from the axis at 0.03. Its 70 frames replace the renewed
        // 200, as nothing renews them any more.
        particle_put_velocity(*p, add3(times(along, 0.1f / dl), times(unit_of(sub3(particle_point(*p), on_axis)), 0.03f)));
        p->set_frames(70);
    }
    push_deferred_unit_call(ctx, moby);
}

// A tube of nine segments with twenty quads each, 180 in all, between the rings the last step
// laid.
FxPrimBatch zezadu_beast_fx_tongue_draw(const BeastFxBlock& fx) {
    const auto lit = [](int16_t b) { return static_cast<uint32_t>(std::clamp<int16_t>(b, 0, 64)); };
    FxPrimBatch tube = batch(21);
    tube.prims.reserve(180);
    float start = ch::f(fx.tex_v);
    const float twist = ch::f(fx.twist);
    for (size_t k = 1; k < 10; ++k) {
        const float u = ch::f(fx.tex_u) + 0.3f * static_cast<float>(k);
        // The tip ring has alpha 0, so the open end of the tube fades out, and the root ring has a
        // fixed 0x20. The rings between take their brightness clamped to 0..64.
        const uint32_t near = rgba(0x40, 0x40, 0x40, k == 9 ? 0 : lit(fx.brightness[k]));
        const uint32_t far = rgba(0x40, 0x40, 0x40, k == 1 ? 0x20 : lit(fx.brightness[k - 1]));
        float v = start;
        for (size_t m = 0; m < 20; ++m) {
            const size_t next = m == 19 ? 0 : m + 1;
            FxPrim q;
            q.corners = {v3(fx.rings[k][m]), v3(fx.rings[k][next]), v3(fx.rings[k - 1][m]), v3(fx.rings[k - 1][next])};
            q.uv = {{{u, v}, {u, v + 0.05f}, {u - 0.3f, v}, {u - 0.3f, v + 0.05f}}};
            q.colours = {near, near, far, far};
            tube.prims.push_back(q);
            v = v + 0.05f;
        }
        // Each segment starts its texture a little farther around than the last, which winds the
        // pattern along the tongue; the steps of 0.05 cover the texture once per ring.
        start = start + twist;
        if (start > 7.0f) start = start - 7.0f;
    }
    return tube;
}

// Sweeps the fire from the mouth to where it lands, starts a fire there and fills the gap from the
// last landing point. The float at +348 tells whether +336 holds such a point, and the ends are
// also left in the effect block for the drawing.
void zezadu_beast_fx_fire_line_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // 1. The sway.
    const float frame = static_cast<float>(ctx.frame);
    const float a1 = beast_fx_wrap(frame / 11.0f);
    const float wiggle = host::sin_f32(beast_fx_wrap(host::cos_f32(a1) * kHalfPi + frame / 10.0f));
    // 2, 3. From the mouth through the aim, 30 beyond it.
    const Ps2Vec aim_words = pvar_read_vec4(t, moby, 320);
    V3 aim = v3(aim_words);
    // The sway moves the aim along world x alone, by at most 1 to either side. The beam step
    // writes its circle's centre to the same +320, so the two attacks share that field.
    aim[0] = aim[0] + wiggle;
    const HostVec4 joint = moby_joint_world(ctx, moby, 2);
    const V3 j = {joint[0], joint[1], joint[2]};
    const Ps2Vec j_words = ch::words(joint);
    const V3 far = add_scaled(aim, unit_of(sub3(aim, j)), 30.0f);
    // 4, 5.
    const std::optional<V3> met = fire_probe(ctx, moby, j_words, words_of(far, ch::f(aim_words.w)));
    const V3 end = met ? *met : far;
    BeastFxBlock& fx = ctx.game.beast_effects;
    fx.fire_start = j_words;
    fx.fire_end = words_of(end, 0.0f);
    // 6.
    if (!met) {
        // With nothing met the old landing point is dropped; otherwise the next hit would lay a
        // trail across the gap.
        ch::set_pvar_f32(t, moby, 348, 0.0f);
        return;
    }
    // 7.
    fire_spawn(ctx, moby, end, 0, fire_lives_drawn(ctx));
    // 8. The trail from the last end point toward this one.
    if (ch::pvar_f32(t, moby, 348) != 0.0f) {
        const V3 prev = v3(pvar_read_vec4(t, moby, 336));
        // The trail has four fires, each 0.2 on from the last, so it covers about 0.8 from the old
        // point however far the new one is.
        const V3 step = times(unit_of(sub3(end, prev)), 0.2f);
        const FireLives fixed = {wrapping_cast<uint8_t>(ch::scaled_frames(ctx, 45)),
                                 wrapping_cast<uint8_t>(ch::scaled_frames(ctx, 55)),
                                 wrapping_cast<uint8_t>(ch::scaled_frames(ctx, 13))};
        V3 current = prev;
        for (int i = 0; i < 4; ++i) {
            const V3 next = {current[0] + step[0], current[1] + step[1], current[2] + step[2]};
            // Each trail point is looked for along the line from the mouth, from 5 before it to 5
            // behind it, so the fire lies on the surface there. Without a hit it stays at the
            // calculated place, and the next one goes on from the result.
            const V3 probe = times(unit_of(sub3(next, j)), 5.0f);
            const std::optional<V3> ground =
                fire_probe(ctx, moby, words_of(sub3(next, probe), 0.0f), words_of(add_scaled(next, probe, 1.0f), 0.0f));
            current = ground ? *ground : next;
            // The third trail fire is a mode 0 one with random lives, like the one at the landing
            // point. The others are mode 1 with the lowest of each range, and draw nothing from
            // the sequence here.
            if (i == 2) fire_spawn(ctx, moby, current, 0, fire_lives_drawn(ctx));
            else fire_spawn(ctx, moby, current, 1, fixed);
        }
    }
    // 9.
    for (size_t i = 0; i < 3; ++i) ch::set_pvar_f32(t, moby, 336 + 4 * i, end[i]);
    ch::set_pvar_f32(t, moby, 348, 1.0f);
}

// Works out the beam from its start at +272, its direction at +304 and its length at +364, stores
// the points that the drawing uses, and sends a hit along it.
void zezadu_beast_fx_beam_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // 1.
    const ch::Vec4 a = ch::pvar_vec(t, moby, 272), d = ch::pvar_vec(t, moby, 304);
    const float length = ch::pvar_f32(t, moby, 364);
    const V3 a3 = {a[0], a[1], a[2]}, d3 = {d[0], d[1], d[2]};
    // 2. The ring centre, 0.8 of the way along the direction.
    const float dn = host::sqrt_f32(d3[0] * d3[0] + d3[1] * d3[1] + d3[2] * d3[2]);
    // With a length of 10 the widest circle lies 8 from the start and the end at 10. A zero
    // direction puts both on the start.
    const V3 c3 = dn == 0.0f ? a3 : add_scaled(a3, d3, 0.8f * length / dn);
    const float cw = d[3] + a[3];
    ch::set_pvar_vec(t, moby, 320, {c3[0], c3[1], c3[2], cw});
    // 3. The end, the beam's length from its start.
    const V3 b3 = add_scaled(a3, unit_of(sub3(c3, a3)), length);
    ch::set_pvar_vec(t, moby, 288, {b3[0], b3[1], b3[2], cw});
    // 4, 5.
    const V3 dir = unit_of(sub3(b3, a3));
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = moby;
    hit.direction = words_of(dir, cw - a[3]);
    hit.hit_kind = 0x30000;
    // Given as bits so that the small excess over 1, about 0.000123, is exact.
    hit.strength = Ps2Float::from_bits(kBeamStrengthBits);
    hit.direction_present = 1;
    // 6.
    const Ps2Vec from = ch::words(a), to = words_of(b3, cw);
    const CollisionResult r =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, to, 0, 1, moby, hit);
    // When the ray meets nothing, the end point itself is tried with a size of 0.5, which can
    // still catch what stands just beside or beyond the tip.
    if (r.kind == kHitNone) collision_query_ctx(ctx, ch::w(0.5f), to, 0, 1, moby, hit);
}

// One tick of a glob's flight. Its block holds the velocity at +0 and, at +16, the index plus one
// of a moby to pass through.
void zezadu_beast_fx_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < 20) return;
    // 1-3. The flight.
    const ch::Vec4 v = ch::pvar_vec(t, moby, 0);
    const Ps2Vec old = t[moby].position;
    const ch::Vec4 o = ch::vec(old);
    const Ps2Vec now = ch::point(o[0] + v[0], o[1] + v[1], o[2] + v[2], o[3] + v[3]);
    t[moby].position = now;
    // The position above uses the velocity from before this pull, so gravity takes effect from the
    // next tick; the turn below is 6 degrees a tick.
    ch::set_pvar_vec(t, moby, 0, {v[0], v[1], v[2] - 0.0027222226f, v[3]});
    t[moby].rotation.z = ch::w(ch::f(t[moby].rotation.z) + 0.104719765f);
    // 4. It grows up to 2.8 times its class's scale.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[moby].class_id);
    const float limit = tpl ? 2.8f * ch::f(tpl->scale) : 0.0f;
    // Growth is checked before the step, so the last one may pass the limit, to just under 1.2
    // times it. Without a class template the limit is 0 and a glob of positive scale does not
    // grow.
    if (ch::f(t[moby].scale) < limit) t[moby].scale = ch::w(ch::f(t[moby].scale) * 1.2f);
    // 5.
    if (ctx.frame % 3 == 0) spawn_particle_type61(ctx, ch::w(400000.0f), {ch::w(5.0f), ch::w(0.0f)}, moby, 0);
    // 6. What it met on the way.
    const int32_t through = wrapping_sub(ch::pvar_i32(t, moby, 16), 1);
    const uint64_t ignore_flag = through >= 0 ? 1 : 0;
    const uint64_t ignore = through >= 0 ? static_cast<uint64_t>(through) : 0;
    // The whole way from the old to the new place is tested, so that a fast glob does not jump
    // through a thin wall; the small probe afterwards catches what merely touches it at the end.
    CollisionResult r = collision_segment_query(ctx, old, now, 0, ignore_flag, ignore);
    if (r.kind == kHitNone) r = collision_probe_ctx(ctx, now, ch::w(0.1f), 0, ignore_flag, ignore);
    // 7.
    bool kin = false;
    if ((r.kind & 1u) != 0 && r.moby_index < t.size()) {
        const uint16_t c = t[r.moby_index].class_id;
        // Globs, the beast and class 1045 do not stop a glob: such a hit is treated like none and
        // it flies on.
        kin = c == 1045 || c == 1049 || c == kSwampBeastClass;
    }
    if (r.kind == kHitNone || kin) {
        const ch::Vec4 p = ch::vec(t[moby].position);
        // A glob that nothing stops is removed once a coordinate leaves 2..1021. Written as a
        // negated test, this also removes one whose position is not a number.
        const auto inside = [](float x) { return x >= 2.0f && x <= 1021.0f; };
        if (!(inside(p[0]) && inside(p[1]) && inside(p[2]))) despawn_moby(ctx, moby);
        return;
    }
    // An always active glob makes its explosion here, while another pushes an event instead. Both
    // need the moby's data, so the despawn comes last.
    if (t[moby].always_active != 0) {
        constexpr ExplosionRecord kGlobBurst = {2.0f, 1.0f, 0.0f, 0.0f, 1000.0f, 1.2f, 10.0f, 0, 3, 5, 1, -1, 0};
        explode_at(ctx, kGlobBurst, moby, t[moby].position, 0);
    } else {
        push_moby_event(ctx, 0, 0, moby);
    }
    despawn_moby(ctx, moby);
}

// The share of the growth done, t, fades the ring in over the first fifth and out over the last:
// 0.1 and 0.9 both give about 63, and the middle holds 128.
uint8_t beast_ring_opacity(float t) {
    if (t < 0.2f) return wrapping_cast<uint8_t>(saturating_cast<int32_t>(5.0f * t * 127.0f));
    if (t >= 0.2f && t <= 0.8f) return 128;
    return wrapping_cast<uint8_t>(saturating_cast<int32_t>((1.0f - t) * 5.0f * 127.0f));
}

void zezadu_beast_fx_ring_hit(ServicesContext& ctx, uint64_t target, uint64_t ring) {
    const MobyArray& t = ctx.table;
    const ch::Vec4 q = ch::vec(t[target].position), c = ch::vec(t[ring].position);
    const float radius = ch::pvar_f32(t, ring, 8);
    const float dx = q[0] - c[0], dy = q[1] - c[1], dz = q[2] - c[2];
    // The target must be lower than 0.3 of the ring's height above its centre, so with a height of
    // 2 a jump of 0.6 clears it. There is no lower limit.
    if (!(q[2] < c[2] + 0.3f * ch::pvar_f32(t, ring, 16))) return;
    // The reach is a band 0.3 to each side of the front, measured flat; standing well inside or
    // outside the circle is no hit.
    if (!(ch::abs_f(host::sqrt_f32(dx * dx + dy * dy) - radius) < 0.3f)) return;
    const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    V3 at = {0, 0, 0};
    std::array<float, 2> out = {0, 0};
    if (n > 0.0f) {
        at = times({dx, dy, dz}, (radius - 0.05f) / n);
        out = {dx / n, dy / n};
    }
    const float dw = q[3] - c[3];
    attack_submit(ctx, target, ring, Ps2Float::from_bits(pvar_read_u32(t, ring, 28)), 0x10001, ch::point(at[0], at[1], at[2], dw),
                  ch::point(out[0], out[1], 1.0f, dw));
}

// Grows the ring by the step at +12 from the radius at +0 to the one at +4, then draws it and hits
// what its front passes. With the beast's own parameters that is 1 to 25 at 0.1333 a tick, about
// 180 ticks.
void zezadu_beast_fx_ring_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < 32) return;
    // 1-4. The growth and the fades.
    const float radius = ch::pvar_f32(t, moby, 8) + ch::pvar_f32(t, moby, 12);
    ch::set_pvar_f32(t, moby, 8, radius);
    t[moby].scale = ch::w(radius);
    const float start = ch::pvar_f32(t, moby, 0);
    // The share of the way done: from 1 to 25, a radius of 13 gives 12 / 24 = 0.5.
    const float grown = (radius - start) / (ch::pvar_f32(t, moby, 4) - start);
    t[moby].alpha = beast_ring_opacity(grown);
    if (grown >= 1.0f) {
        // A finished ring leaves at once, so it is neither queued for drawing nor tested for hits
        // after its removal.
        despawn_moby(ctx, moby);
        return;
    }
    // 5, 6.
    ctx.game.beast_effects.frame_copy = ctx.frame;
    if (const std::optional<uint16_t> draw = unit_record_at(7, beast_fx_hook::kRing))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*draw} << 16 | deferred_kind::kBatches, moby));
    // 7, 8. What stands in its band.
    if (ctx.hero_found) zezadu_beast_fx_ring_hit(ctx, ctx.hero_slot, moby);
    for (const uint64_t other : moby_update_order(t, ctx.view_position, ctx.game.groups).order)
        zezadu_beast_fx_ring_hit(ctx, other, moby);
}

// The fire line and the beam are the effects stepped through a hook; other addresses do nothing.
void zezadu_beast_fx_frame_hook(ServicesContext& ctx, uint32_t address, uint64_t moby) {
    switch (address) {
        case beast_fx_hook::kFireLine: return zezadu_beast_fx_fire_line_step(ctx, moby);
        case beast_fx_hook::kBeam: return zezadu_beast_fx_beam_step(ctx, moby);
        default: return;
    }
}

std::vector<FxPrimBatch> zezadu_beast_fx_hook_draw(const MobyArray& table, const GameState& game, uint32_t address,
                                                   uint64_t moby) {
    switch (address) {
        case beast_fx_hook::kRing: return zezadu_beast_fx_ring_draw(table, game, moby);
        case beast_fx_hook::kFireLine: return zezadu_beast_fx_fire_line_draw(table, game, moby);
        case beast_fx_hook::kShimmer: return zezadu_beast_fx_shimmer_draw(table, game, moby);
        case beast_fx_hook::kBeam: return zezadu_beast_fx_beam_draw(table, game, moby);
        // The tongue's drawing needs no moby, because its whole shape is in the effect block. An
        // unknown address gives an empty list, which draws nothing.
        case beast_fx_hook::kTongue: return {zezadu_beast_fx_tongue_draw(game.beast_effects)};
        default: return {};
    }
}

}  // namespace qz::game
