// The plume jet (see plume_jet.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/plume_jet.hpp"

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace pjp = plume_jet_pvar;
namespace pjs = plume_jet_state;
using host_words::f;
using host_words::h;

// Degrees to radians; the private block holds the start phase and the amplitude in degrees, while
// the trigonometry works in radians.
constexpr float kPlumeJetDegree = 0.017453292f;
// One tick of a sixtieth of a second, turning a rate per second into a step per tick.
constexpr float kPlumeJetSixtieth = 0.016666668f;
constexpr float kPlumeJetNearReach = 10.0f;
constexpr float kPlumeJetFarReach = 24.0f;
constexpr float kPlumeJetMaxReach = 4.0f;

// Fields are kept as raw 32-bit words: h gives the host float of a word and f the word of a float,
// so a value must pass through one of them whenever it crosses between the record and the
// arithmetic here.
float plume_jet_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
int32_t plume_jet_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void plume_jet_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}
void plume_jet_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }

// A point of the damage queries (w 1.0).
Ps2Vec plume_jet_point(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }

// Whole seconds-or-ticks as ticks at the frame-time factor.
int32_t plume_jet_scaled(const ServicesContext& ctx, float ticks) {
    // The tick count becomes a whole number before the frame-time factor is applied;
    // plume_jet_frames below multiplies first and converts afterwards, so the two are not
    // interchangeable for fractional input.
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, saturating_cast<int32_t>(ticks));
}

// a x the frame-time factor with the console multiply, truncated.
int32_t plume_jet_frames(const ServicesContext& ctx, float a) {
    return formats::ps2_float_to_int(formats::ps2_mul(f(a), ctx.game.frame_time_factor));
}

// Builds the hit that the rays of one tick share. It names this row as the source and carries its
// class id as the value, so it has to be built for the row that casts the rays.
HitTemplate plume_jet_hit(const ServicesContext& ctx, uint64_t row) {
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {f(0.0f), f(0.0f), f(1.0f), f(5627.9248f)};
    // The lowest bit of the hit kind is left out while the hero's item mode is 6; in the other
    // modes it is set.
    hit.hit_kind = ctx.hero.item_mode == 6 ? 0x10000 : 0x10001;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    hit.hit_value = wrapping_cast<int16_t>(ctx.table[row].class_id);
    hit.byte_a = 0x03;  // the 16-bit word 0x103
    hit.byte_b = 0x01;
    return hit;
}

void plume_jet_ray(ServicesContext& ctx, uint64_t row, const Ps2Vec& from, const Ps2Vec& to, const HitTemplate& hit) {
    (void)collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, from, to, 0, 1, row, hit);
}

// Whether the plume is worth drawing: the hero near, or the nozzle in sight.
bool plume_jet_seen(const ServicesContext& ctx, uint64_t row) {
    // Distance is measured from the hero, not from the camera. Up to 10 units the answer is yes
    // without a view test, beyond 24 it is no, and between them the view decides: a hero 15 units
    // away sees the plume only if the sphere round the nozzle is not outside the view.
    const Ps2Vec& p = ctx.table[row].position;
    const float dx = h(ctx.hero.position.x) - h(p.x), dy = h(ctx.hero.position.y) - h(p.y),
                dz = h(ctx.hero.position.z) - h(p.z);
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    if (d <= kPlumeJetNearReach) return true;
    // The null test has to come before the view is dereferenced below; without a view only the
    // near distance counts.
    if (ctx.view == nullptr || d > kPlumeJetFarReach) return false;
    return !sphere_outside_view(*ctx.view, f(kPlumeJetFarReach), {p.x, p.y, p.z, f(4.0f)});
}

void plume_jet_zone(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t cuboid = plume_jet_i32(t, row, pjp::kCuboid);
    // A negative index means no cuboid is bound, and both zone values then keep whatever they
    // held.
    if (cuboid < 0) return;
    const bool inside = hero_in_cuboid(ctx, cuboid);
    // Both values are rewritten on each update in either direction, so they fall back to 0 on the
    // first tick that the hero is outside.
    plume_jet_set_f32(t, row, pjp::kZoneA, inside ? 4.0f : 0.0f);
    plume_jet_set_f32(t, row, pjp::kZoneB, inside ? 6.0f : 0.0f);
}

void plume_jet_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, row, pjp::kSweepMode) != 0) {
        t[row].state = pjs::kSweep;
        plume_jet_set_f32(t, row, pjp::kPhase, plume_jet_f32(t, row, pjp::kStartPhase) * kPlumeJetDegree);
        // A period of 0 would make an infinite step and a NaN heading: the
        // jet then keeps still.
        const float period = plume_jet_f32(t, row, pjp::kPeriod);
        // Period is in seconds a cycle, the step in radians a tick. A period of 4 gives 90 degrees
        // a second, 1.5 degrees a tick, or about 0.026 radians.
        const float step = period == 0.0f ? 0.0f : 360.0f / period * kPlumeJetDegree * kPlumeJetSixtieth;
        plume_jet_set_f32(t, row, pjp::kStep, step);
        // The placed heading must be saved here, because plume_jet_sweep_turn overwrites
        // rotation.z each tick and swings round this base.
        pvar_write_f32(t, row, pjp::kBase, t[row].rotation.z);
    } else {
        t[row].state = pjs::kPause;
        const float first = plume_jet_f32(t, row, pjp::kFirstDelay) * 60.0f + plume_jet_f32(t, row, pjp::kPauseLength);
        plume_jet_set_i32(t, row, pjp::kTimer, plume_jet_scaled(ctx, first));
    }
    // -1 stands for no voice held; plume_jet_keep_sound then asks for one when the jet first runs.
    plume_jet_set_i32(t, row, pjp::kVoice, -1);
}

void plume_jet_sweep_turn(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float p = plume_jet_f32(t, row, pjp::kPhase);
    // The heading below is taken from p, the phase before this step, so the stored phase is one
    // step ahead of rotation.z once this returns. Wrapping keeps the phase from growing without
    // limit.
    plume_jet_set_f32(t, row, pjp::kPhase, host::one_turn_wrap(p + plume_jet_f32(t, row, pjp::kStep)));
    const float amplitude = plume_jet_f32(t, row, pjp::kAmplitude) * kPlumeJetDegree;
    t[row].rotation.z = f(host::one_turn_wrap(host::sin_f32(p) * amplitude + plume_jet_f32(t, row, pjp::kBase)));
}

// The timer's step: true when it ran out this tick.
bool plume_jet_timer_out(MobyArray& t, uint64_t row) {
    const int32_t timer = plume_jet_i32(t, row, pjp::kTimer);
    // A timer of N runs out on the Nth call: 3 goes to 2, then 1, and the third call stores 0 and
    // returns true. Zero and negative values run out at once.
    if (timer > 1) {
        plume_jet_set_i32(t, row, pjp::kTimer, timer - 1);
        return false;
    }
    plume_jet_set_i32(t, row, pjp::kTimer, 0);
    return true;
}

void plume_jet_burst_end(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = pjs::kPause;
    plume_jet_set_i32(t, row, pjp::kTimer, plume_jet_scaled(ctx, plume_jet_f32(t, row, pjp::kPauseLength) * 60.0f));
    const int32_t voice = plume_jet_i32(t, row, pjp::kVoice);
    if (voice >= 0 && ctx.sound != nullptr) {
        const VoiceQuery q = ctx.sound->query_voice(wrapping_cast<uint32_t>(voice));
        // The voice number may meanwhile belong to another row, so it is released only if it is
        // still active and owned by this one. The number is forgotten below in either case.
        if (q.active && q.owner == row) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    }
    plume_jet_set_i32(t, row, pjp::kVoice, -1);
}

}  // namespace

// Called on each tick that the jet runs. While the row still owns its voice nothing happens; once
// it has lost it, or never had one, event 4 is pushed and the result kept as the new voice.
void plume_jet_keep_sound(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = plume_jet_i32(t, row, pjp::kVoice);
    if (ctx.sound != nullptr) {
        if (ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))) return;
    } else if (voice != -1) {
        return;
    }
    plume_jet_set_i32(t, row, pjp::kVoice, push_moby_event(ctx, 0, 4, row));
}

void plume_jet_emit(ServicesContext& ctx, uint64_t row) {
    // Leaving here draws nothing from the generator, so the shared seed advances only on ticks
    // when the plume is seen.
    if (!plume_jet_seen(ctx, row)) return;
    const MobyRecord& m = ctx.table[row];
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
    const float vx = 0.100000009f * h(rows[0].x), vy = 0.100000009f * h(rows[0].y), vz = 0.100000009f * h(rows[0].z);
    for (int particle = 0; particle < 2; ++particle) {
        // The draws share one seed, so their order is part of the result: moving, adding or
        // dropping one changes the numbers that follow.
        const float a1 = rand_float_host(ctx.seed, 1.0f, 20.0f);
        const float a2 = rand_float_host(ctx.seed, 20.0f, 40.0f);
        int32_t first = plume_jet_frames(ctx, a1), second = plume_jet_frames(ctx, a2);
        // The first particle takes the larger of two draws for each of its first two times, so it
        // tends to last longer in them than the second.
        if (particle == 0) {
            const float a3 = rand_float_host(ctx.seed, 1.0f, 20.0f);
            const float a4 = rand_float_host(ctx.seed, 20.0f, 20.0f);
            const int32_t third = plume_jet_frames(ctx, a3), fourth = plume_jet_frames(ctx, a4);
            if (third > first) first = third;
            if (fourth > second) second = fourth;
        }
        const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, 30);
        const float c = rand_float_host(ctx.seed, 0.0f, 1.0f);
        Ps2Vec d{};
        ps2_rand_direction(ctx.seed, f(0.0f), f(0.012500001f), d);
        const MobyRecord& now = ctx.table[row];
        Type02Params p;
        // The start is shifted by a random part of the velocity vector, from none to the whole of
        // it, which spreads the particles along the jet instead of stacking them at the nozzle.
        p.position = {f(h(now.position.x) + c * vx), f(h(now.position.y) + c * vy), f(h(now.position.z) + c * vz),
                      now.position.w};
        p.velocity = {f(vx), f(vy), f(vz)};
        p.start_size = f(0.33f);
        // The particle ends at an eighth of its starting velocity, plus a small random drift and a
        // constant 1/60 on z.
        p.end_velocity = {f(0.125f * vx + h(d.x)), f(0.125f * vy + h(d.y)), f(h(d.z) + kPlumeJetSixtieth)};
        p.end_size = f(1.01f);
        p.start_colour = 0x6070ff90u;
        p.end_colour = 0x10b0ffc0u;
        p.time_a = first;
        p.time_b = second;
        p.time_c = life;
        p.options = 48;
        spawn_particle_type02(ctx, p);
    }
}

// Models a plume that lags behind the turning nozzle: the farther out a point is, the older the
// heading it uses. Each unit of distance stands for 9 steps of phase, so the tip at 4 units lies
// where the jet pointed 36 ticks ago.
std::array<PlumeJetSegment, 4> plume_jet_sweep_segments(const MobyArray& t, uint64_t row) {
    const float s = 9.0f * plume_jet_f32(t, row, pjp::kStep);
    float phase = host::one_turn_wrap(plume_jet_f32(t, row, pjp::kPhase) - 4.0f * s);
    const float amplitude = plume_jet_f32(t, row, pjp::kAmplitude) * kPlumeJetDegree;
    const float base = plume_jet_f32(t, row, pjp::kBase);
    const float x = h(t[row].position.x), y = h(t[row].position.y), z = h(t[row].position.z);
    std::array<PlumeJetSegment, 4> out{};
    for (size_t k = 0; k < out.size(); ++k) {
        const float h1 = host::one_turn_wrap(host::sin_f32(phase) * amplitude + base);
        // The phase carries over to the next pass, so the inner end of one segment is the outer
        // end of the next. The radii run 4 to 3, 3 to 2, 2 to 1 and 1 to 0, forming one joined
        // line that ends at the nozzle.
        phase = host::one_turn_wrap(phase + s);
        const float h2 = host::one_turn_wrap(host::sin_f32(phase) * amplitude + base);
        const float outer = static_cast<float>(4 - k), inner = static_cast<float>(3 - k);
        out[k] = {plume_jet_point(x + outer * host::cos_f32(h1), y + outer * host::sin_f32(h1), z),
                  plume_jet_point(x + inner * host::cos_f32(h2), y + inner * host::sin_f32(h2), z)};
    }
    return out;
}

std::array<PlumeJetSegment, 2> plume_jet_beam_rays(const MobyArray& t, uint64_t row) {
    // The beam grows by 0.1 units for each tick elapsed since the burst began. With a burst of 2
    // seconds and an unscaled timer at 100, 20 of 120 ticks have gone and the reach is 2; the
    // limit of 4 is met after 40.
    const float grown = (plume_jet_f32(t, row, pjp::kBurstLength) * 60.0f -
                         static_cast<float>(plume_jet_i32(t, row, pjp::kTimer))) * 6.0f * kPlumeJetSixtieth;
    const float reach = grown < kPlumeJetMaxReach ? grown : kPlumeJetMaxReach;
    const MobyRecord& m = t[row];
    const float rx = h(m.matrix[4]), ry = h(m.matrix[5]), rz = h(m.matrix[6]);
    const float len = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    // A zero row can't be normalised; the offsets then stay 0 and the two rays coincide. Otherwise
    // they run parallel, 0.125 to either side of the nozzle along this matrix row.
    if (len != 0.0f) {
        ox = 0.125f * rx / len;
        oy = 0.125f * ry / len;
        oz = 0.125f * rz / len;
    }
    const float x = h(m.position.x), y = h(m.position.y), z = h(m.position.z);
    const float heading = h(m.rotation.z);
    // Only the heading sets the direction, so each ray stays level at its own height even if the
    // jet is tilted.
    const float ex = reach * host::cos_f32(heading), ey = reach * host::sin_f32(heading);
    const float z1 = z + oz + 0.125f, z2 = z - oz + 0.125f;
    return {{{plume_jet_point(x + ox, y + oy, z1), plume_jet_point(x + ox + ex, y + oy + ey, z1)},
             {plume_jet_point(x - ox, y - oy, z2), plume_jet_point(x - ox + ex, y - oy + ey, z2)}}};
}

void plume_jet_sweep_damage(ServicesContext& ctx, uint64_t row) {
    const HitTemplate hit = plume_jet_hit(ctx, row);
    // The four segments are computed in full before the first ray is cast, so nothing a hit does
    // to the row can bend the later ones.
    for (const PlumeJetSegment& s : plume_jet_sweep_segments(ctx.table, row)) plume_jet_ray(ctx, row, s.from, s.to, hit);
}

void plume_jet_beam_damage(ServicesContext& ctx, uint64_t row) {
    const HitTemplate hit = plume_jet_hit(ctx, row);
    for (const PlumeJetSegment& s : plume_jet_beam_rays(ctx.table, row)) plume_jet_ray(ctx, row, s.from, s.to, hit);
}

void plume_jet_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The accessors below use fixed offsets into the block, so a row whose block is too short is
    // left alone entirely.
    if (t[row].pvars.size() < pjp::kBlock) return;
    plume_jet_zone(ctx, row);
    switch (t[row].state) {
        case pjs::kSetup:
            // Setup takes the whole tick; the chosen state first acts on the next update.
            plume_jet_setup(ctx, row);
            return;
        case pjs::kSweep:
            plume_jet_keep_sound(ctx, row);
            plume_jet_emit(ctx, row);
            // Damage comes before the turn, so the rays are built from the phase stored by the
            // previous tick, and the particles use the heading that belongs with it.
            plume_jet_sweep_damage(ctx, row);
            plume_jet_sweep_turn(ctx, row);
            return;
        case pjs::kBurst:
            plume_jet_keep_sound(ctx, row);
            plume_jet_emit(ctx, row);
            plume_jet_beam_damage(ctx, row);
            // The timer steps after the damage: on the first burst tick it still holds its full
            // count, and the last tick still casts its rays before the pause begins.
            if (plume_jet_timer_out(t, row)) plume_jet_burst_end(ctx, row);
            return;
        case pjs::kPause:
            if (plume_jet_timer_out(t, row)) {
                t[row].state = pjs::kBurst;
                // The timer is loaded together with the state change because plume_jet_beam_rays
                // derives the reach from it; a stale value would start the beam at the wrong
                // length. Sound, particles and damage start on the next update.
                plume_jet_set_i32(t, row, pjp::kTimer,
                                  plume_jet_scaled(ctx, plume_jet_f32(t, row, pjp::kBurstLength) * 60.0f));
            }
            return;
        default:
            return;
    }
}

}  // namespace qz::game
