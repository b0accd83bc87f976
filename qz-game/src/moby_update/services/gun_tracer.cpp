/*
 * Produces what one shot shows and then tests what it meets. Flipping a stored toggle picks the
 * muzzle side, and the direction d from the muzzle joint to that side's offset point drives the
 * sparks, the flash and the barrel segment. The tracer particle follows its own line q, worked out
 * from the stored aim. The barrel segment decides whether the rest runs: without a hit the
 * function ends, with one it throws impact sparks, probes around the hit point and may set the
 * firing moby's state to 2. Random draws share one seed, so their order matters.
 */
#include "qz-game/src/moby_update/services/gun_tracer.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type49.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using TracerVec = std::array<float, 4>;

constexpr float kTracerPi = 3.1415927f;
constexpr float kTracerHalfPi = 1.5707964f;
constexpr uint16_t kTracerTargetClass = 479;

// A console value whose exponent is 255 becomes the largest magnitude of its
// sign; any other value is kept.
Ps2Float tracer_saturated(Ps2Float v) { return formats::ps2_to_ieee(v); }

// The fourth component takes no part in the length, so rescaling by it leaves w alone.
float tracer_length(const TracerVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// x, y, z scaled by k, w kept.
TracerVec tracer_scaled(const TracerVec& v, float k) { return {v[0] * k, v[1] * k, v[2] * k, v[3]}; }

// x, y, z rescaled to the length; zero (w kept) when the vector is zero.
TracerVec tracer_rescaled(const TracerVec& v, float length) {
    const float l = tracer_length(v);
    // A zero vector has no direction to stretch; without this test the division by l would turn
    // its components into NaN.
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f, v[3]};
    return tracer_scaled(v, length / l);
}

Ps2Vec tracer_console(const TracerVec& v) {
    return {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2]), Ps2Float::from_host(v[3])};
}

TracerVec tracer_host(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }

// The seed advances through the reference, so a call added, dropped or moved changes the numbers
// that later draws receive.
float tracer_draw(uint32_t& seed, float lo, float hi) {
    return ps2_rand_float(seed, Ps2Float::from_host(lo), Ps2Float::from_host(hi)).to_host();
}

// A life from the scaled frames lo to hi: one generator step.
int32_t tracer_life(ServicesContext& ctx, int32_t lo, int32_t hi) {
    // Both bounds are scaled before the draw, so the random step picks among scaled frame counts
    // instead of scaling its result.
    const Ps2Float factor = ctx.game.frame_time_factor;
    return ps2_rand_range(ctx.seed, formats::ps2_scale_frames(factor, lo), formats::ps2_scale_frames(factor, hi));
}

// The heading turned a quarter turn toward the side, kept in [-pi, pi); a
// zero-exponent result keeps only its sign.
float tracer_side_heading(float heading, uint32_t toggle) {
    // One correction by a full turn is enough for a heading already in [-pi, pi). Heading 3.0 with
    // toggle 1 gives 4.5708, which wraps to -1.7124; heading -3.0 with toggle 0 gives -4.5708,
    // which wraps to 1.7124.
    float h = toggle == 0 ? heading - kTracerHalfPi : heading + kTracerHalfPi;
    if (!(h < kTracerPi)) h = h - kTracerPi - kTracerPi;
    else if (h < -kTracerPi) h = h + kTracerPi + kTracerPi;
    // Console arithmetic takes a zero exponent as zero, so a tiny host value is flushed here
    // before it reaches the sine.
    const Ps2Float c = Ps2Float::from_host(h);
    if (c.exponent() == 0) return Ps2Float::from_bits(c.bits & ps2::kSign).to_host();
    return h;
}

// Whether a ray's hit is on the hero's moby or on a moby of the target class.
bool tracer_marks(const ServicesContext& ctx, const CollisionResult& hit) {
    // The moby index is used as a slot only for a moby hit, and the size test below comes before
    // the table is indexed with it.
    if (hit.kind != kHitMoby) return false;
    if (ctx.hero_found && hit.moby_index == ctx.hero_slot) return true;
    return hit.moby_index < ctx.table.records.size() && ctx.table[hit.moby_index].class_id == kTracerTargetClass;
}

}  // namespace

void particle_type49_spawn(ServicesContext& ctx, uint64_t a, uint64_t b, float heading, const HitTemplate& hit) {
    // 1: the side toggle.
    const MobyRecord& shooter = at(ctx.table.records, a);
    // Byte 27 is the last byte of the toggle word at 24, so this checks the block's size before
    // anything is written or drawn.
    static_cast<void>(at(shooter.pvars, 27));
    // The flipped value is stored at once, so successive shots swap sides: a stored 0 becomes 1,
    // giving joint 2 and plus a quarter turn, and the next shot returns to 0, giving joint 3 and
    // minus a quarter turn.
    const uint32_t toggle = pvar_read_u32(ctx.table, a, 24) ^ 1u;
    pvar_write_u32(ctx.table, a, 24, toggle);
    // 2, 3: the side offset.
    const formats::Ps2SinCos sc = formats::ps2_sincos(Ps2Float::from_host(tracer_side_heading(heading, toggle)));
    const float sine = tracer_saturated(sc.sin).to_host(), cosine = tracer_saturated(sc.cos).to_host();
    const float ox = 0.25f * cosine, oy = 0.25f * sine;
    // 4: the muzzle and the shot's direction.
    const TracerVec pa = tracer_host(ctx.table[a].position);
    const TracerVec s{pa[0] + ox, pa[1] + oy, pa[2], pa[3]};
    const HostVec4 joint = moby_joint_world(ctx, b, toggle == 0 ? 3u : 2u);
    const TracerVec j{joint[0], joint[1], joint[2], joint[3]};
    const TracerVec d{s[0] - j[0], s[1] - j[1], s[2] - j[2], s[3] - j[3]};
    // The segment's end lies as far beyond s as s lies from the joint: with j at 0 and s at 3
    // along an axis, d is 3 and e is 6.
    const TracerVec e{j[0] + 2.0f * d[0], j[1] + 2.0f * d[1], j[2] + 2.0f * d[2], j[3] + 2.0f * d[3]};
    const float d_length = tracer_length(d);
    // The random part is shorter than d, so adding it cannot turn a spark backwards; the spread
    // stays within about 40 degrees of d.
    const float r = 0.65f * d_length;
    // 5: the muzzle sparks.
    for (int i = 0; i < 5; ++i) {
        // Braced initialisers are evaluated left to right, which fixes the draws as x, y, z,
        // followed by the speed and the life.
        TracerVec rv{tracer_draw(ctx.seed, -1.0f, 1.0f), tracer_draw(ctx.seed, -1.0f, 1.0f),
                     tracer_draw(ctx.seed, -1.0f, 1.0f), 0.0f};
        if (rv[0] * rv[0] + rv[1] * rv[1] + rv[2] * rv[2] != 0.0f) rv = tracer_rescaled(rv, r);
        const float k = tracer_draw(ctx.seed, 0.083333336f, 0.25f);
        const TracerVec v = tracer_rescaled({d[0] + rv[0], d[1] + rv[1], d[2] + rv[2], d[3]}, k);
        const int32_t life = tracer_life(ctx, 5, 10);
        spawn_particle_type27(ctx, Ps2Float::from_host(50000.0f), tracer_console(j), tracer_console(v),
                              static_cast<int32_t>(0x5F2F4F6F), life);
    }
    // 6: the flash.
    const TracerVec flash = d_length == 0.0f ? TracerVec{0.0f, 0.0f, 0.0f, d[3]}
                                             : tracer_scaled(d, 0.008333334f / d_length);
    // This call contains a single draw, so the unspecified order of argument evaluation cannot
    // change the random sequence.
    spawn_particle_type27(ctx, Ps2Float::from_host(400000.0f), tracer_console(j), tracer_console(flash),
                          static_cast<int32_t>(0x2F4F7F7F), tracer_life(ctx, 4, 7));
    // 7: the tracer.
    const float f6 = (ctx.game.frame_time_factor * Ps2Float::from_host(6.0f)).to_host();
    const TracerVec aim = tracer_host(pvar_read_vec4(ctx.table, a, 0));
    // The side offset is subtracted here, whereas s above adds it, so q is not parallel to d in
    // general.
    const TracerVec q{pa[0] + aim[0] * f6 - ox - j[0], pa[1] + aim[1] * f6 - oy - j[1],
                      aim[2] * f6 + pa[2] - j[2], 0.0f};
    const float q_length = tracer_length(q);
    // For q = (0, 4, 0) to_tail is 0.5 and x is (0, 2, 0), while speed is 0.41666667 and the
    // velocity (0, 1.6666667, 0). A zero q gives a tracer with no length in x, y, z and no motion.
    const float to_tail = q_length == 0.0f ? 0.0f : 2.0f / q_length;
    const float speed = q_length == 0.0f ? 0.0f : 1.6666667f / q_length;
    const TracerVec x{q[0] * to_tail, q[1] * to_tail, q[2] * to_tail, pa[3] + aim[3] * f6 - j[3]};
    // Without a particle store only the tracer is left out; the collision tests below still run
    // and can still mark the moby. The type is counted before a slot is sought, so a failed spawn
    // is counted too.
    if (ctx.particles != nullptr) {
        particle_type_count(ctx.game, 49);
        const std::optional<uint32_t> slot = particle_spawn_slot(*ctx.particles, 49);
        if (!slot) {
            particle_spawn_failed(ctx.game);
        } else {
            Tracer49 t;
            for (uint32_t k = 0; k < 4; ++k) {
                // Apart from float rounding the head is the joint itself, and the tail lies two
                // units behind it against the direction of q.
                at(t.head, k) = at(x, k) + (at(j, k) - at(x, k));
                at(t.tail, k) = at(j, k) - at(x, k);
            }
            t.velocity = {q[0] * speed, q[1] * speed, q[2] * speed};
            t.life = formats::ps2_scale_frames(ctx.game.frame_time_factor, 45);
            t.moby = b;
            particle_type49_fill(*ctx.particles, *slot, t);
        }
    }
    // 8: the barrel.
    const CollisionResult barrel = collision_segment_query(ctx, tracer_console(j), tracer_console(e), 0, 1, b);
    // With nothing hit there are no impact sparks and no probes, and the state of moby a stays as
    // it was, even if the hero stands next to it.
    if (barrel.kind == kHitNone) return;
    // 9: the impact sparks.
    const Ps2Vec normal = barrel.normal;
    const TracerVec hit_point = tracer_host(barrel.point);
    // The flash supplies only the direction of the shot here. When d was zero, f is zero as well,
    // and so is the step back used by the first probe.
    const TracerVec f = tracer_rescaled(flash, 0.16666667f);
    for (int i = 0; i < 10; ++i) {
        TracerVec rv{tracer_draw(ctx.seed, -1.0f, 1.0f), tracer_draw(ctx.seed, -1.0f, 1.0f),
                     tracer_draw(ctx.seed, -1.0f, 1.0f), 0.0f};
        Ps2Vec turned = reflect_off_plane_ps2(tracer_console(f), normal);
        // The reflection yields console values, and an exponent of 255 would read as infinity or
        // NaN once converted to a host float.
        for (int c = 0; c < 3; ++c) turned[c] = tracer_saturated(turned[c]);
        const TracerVec n = tracer_host(turned);
        // Half the reflected length keeps each impact spark within 30 degrees of the mirrored
        // direction.
        rv = tracer_rescaled(rv, tracer_length(n) * 0.5f);
        const float k = tracer_draw(ctx.seed, 0.05f, 0.1f);
        const TracerVec v = tracer_rescaled({n[0] + rv[0], n[1] + rv[1], n[2] + rv[2], n[3]}, k);
        const int32_t life = tracer_life(ctx, 15, 20);
        spawn_particle_type27(ctx, Ps2Float::from_host(30000.0f), tracer_console(hit_point), tracer_console(v),
                              static_cast<int32_t>(0x7F2F4F6F), life);
    }
    // 10: the probes.
    const TracerVec back = tracer_rescaled({-f[0], -f[1], -f[2], 0.0f}, 1.0f);
    const CollisionWorld* world = ctx.collision_world;
    const Ps2Vec from = tracer_console(hit_point);
    const Ps2Vec behind = tracer_console(
        {hit_point[0] + back[0], hit_point[1] + back[1], hit_point[2] + back[2], hit_point[3]});
    const Ps2Vec above = tracer_console({hit_point[0], hit_point[1], hit_point[2] + 2.0f, hit_point[3]});
    bool marked = tracer_marks(ctx, collision_ray_full(ctx.table, ctx.game, ctx.classes, world, from, behind, 16, 0,
                                                       0, hit));
    // The upward probe runs even when the first one has already marked, and it can add a mark but
    // not remove one.
    if (tracer_marks(ctx, collision_ray_full(ctx.table, ctx.game, ctx.classes, world, from, above, 16, 0, 0, hit)))
        marked = true;
    const std::vector<uint64_t> near =
        collision_query_objects_with(moby_routines(ctx), ctx.table, ctx.game, ctx.classes, world,
                                     Ps2Float::from_host(0.5f), ctx.table[a].position, 0, 0, 0, hit);
    bool sets = marked;
    if (!near.empty()) {
        // The list is searched around the firing moby, not around the hit point, and only its
        // first entry is examined; a hero further down the list has no effect.
        const uint64_t m = near.front();
        const bool hero = ctx.hero_found && m == ctx.hero_slot;
        sets = hero || marked || (m < ctx.table.records.size() && ctx.table[m].class_id == kTracerTargetClass);
    }
    // State 2 is written after the queries, which therefore see the firing moby in its earlier
    // state.
    if (sets) ctx.table[a].state = 2;
}

}  // namespace qz::game
