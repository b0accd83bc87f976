// The level-18 boss's beam and its core (see shots.hpp).
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tesla_bolt.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/lightning_beam.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vbeam = vuduza_beam_pvar;
using host_words::f;
using host_words::h;

// The beam's move per frame and also its burst distance. Because they are the same, a beam that
// still moves is at least one step away, so it never passes its target and never divides by a zero
// distance.
constexpr float kVuduzaBeamStep = 1.1666667f;
constexpr uint16_t kVuduzaBeamBossClass = 1422;
constexpr uint32_t kVuduzaBeamWord = 53;
constexpr EffectMobyTemplate kVuduzaBeamDebris{4, kBlastShellClass};
constexpr std::array<uint32_t, 6> kVuduzaBeamEmberFirst{0x4fff8f00u, 0x4fff8f00u, 0x4fff7f00u,
                                                        0x4fff6f00u, 0x2fffffffu, 0x2fffffffu};
constexpr std::array<uint32_t, 6> kVuduzaBeamEmberSecond{0x2f7f5f00u, 0x2f7f4f00u, 0x2f7f3f00u,
                                                         0x2f4f4f4fu, 0x2fc0c0c0u, 0x3fc0c0c0u};

float beam_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void beam_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
// Each call advances the shared seed, so the number and order of draws decide every later random
// value. Adding, dropping or swapping a draw changes what follows it.
float beam_draw(ServicesContext& ctx, float a, float b) { return h(ps2_rand_float(ctx.seed, f(a), f(b))); }
// Cuts off the fraction and keeps the low byte; it does not clamp to 255. 56.9 gives 56, while 300
// gives 44.
uint8_t beam_byte(float v) { return wrapping_cast<uint8_t>(saturating_cast<int32_t>(v)); }
uint32_t beam_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}
int32_t beam_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
// An infinite or NaN lane becomes the largest finite value of its sign.
float beam_finite(float v) {
    if (std::isfinite(v)) return v;
    const float big = std::numeric_limits<float>::max();
    return std::signbit(v) ? -big : big;
}

// Queues one effect call for the row, on the second queue when asked. As with the aura's request,
// an address without a record at this level queues nothing.
void beam_request(ServicesContext& ctx, uint32_t address, uint8_t kind, uint64_t row, bool second) {
    const std::optional<uint16_t> record = unit_record_at(18, address);
    if (!record) return;
    const DeferredCall call = deferred_call_of(uint32_t{*record} << 16 | kind, row);
    if (second)
        deferred_push_second(ctx.game.deferred, call);
    else
        deferred_push(ctx.game.deferred, call);
}

// A flight spark a random way along the step direction.
void beam_flight_spark(ServicesContext& ctx, const Ps2Vec& p, const std::array<float, 3>& u) {
    // The draws go into named values one after another instead of straight into the fields, which
    // fixes their order whatever the layout of the record below.
    Ps2Vec k{};
    ps2_rand_direction(ctx.seed, f(0.1f), f(0.2f), k);
    const float m = beam_draw(ctx, 0.0333f, 0.0667f);
    const float n = beam_draw(ctx, 1.0f, 5.0f);
    const float a = beam_draw(ctx, 20.0f, 30.0f);
    const float b = beam_draw(ctx, 30.0f, 45.0f);
    const float s1 = beam_draw(ctx, 0.333f, 0.5f);
    const float s2 = beam_draw(ctx, 0.2f, 0.333f);
    const float t = beam_draw(ctx, 0.0f, 1.0f);
    const float c = beam_draw(ctx, 0.0f, 1.0f);
    const float e = beam_draw(ctx, 0.0f, 1.0f);
    const float scale = h(ctx.game.frame_time_factor);
    Type02Params spark;
    // Starts the spark at a random point within one unit ahead of the beam, less than the step it
    // is about to make. With the beam right on its target u is zero and the spark starts at p.
    spark.position = {f(h(p.x) + t * u[0]), f(h(p.y) + t * u[1]), f(h(p.z) + t * u[2]), p.w};
    spark.velocity = {k.x, k.y, k.z};
    spark.start_size = f(s1);
    // The spark ends at a tenth of its starting velocity, with m taken off the height so that it
    // sinks.
    spark.end_velocity = {f(0.1f * h(k.x)), f(0.1f * h(k.y)), f(0.1f * h(k.z) - m)};
    spark.end_size = f(s2);
    // The random parts touch single channels: c 0.25 gives a starting red of 72, and e 0.5 gives
    // an ending red of 24 and green of 56. These ranges stay inside a byte.
    spark.start_colour = beam_rgba(beam_byte(96.0f * (1.0f - c)), 112, 128, 128);
    spark.end_colour = beam_rgba(beam_byte(32.0f - 16.0f * e), beam_byte(80.0f - 48.0f * e), 128, 128);
    spark.time_a = saturating_cast<int32_t>(n * scale);
    spark.time_b = saturating_cast<int32_t>(a * scale);
    spark.time_c = saturating_cast<int32_t>(b * scale);
    spark.options = kVuduzaBeamWord;
    spawn_particle_type02(ctx, spark);
}

// Everything is thrown from p, the position before this frame's move. The removal comes last
// because the event and the debris still name the row as their source.
void beam_burst(ServicesContext& ctx, uint64_t row, VuduzaBeamNeighbours& neighbours) {
    const Ps2Vec p = ctx.table[row].position;
    spawn_class1898(ctx, p, beam_scaled(ctx, 30), wrapping_cast<int32_t>(0x80806060u),
                    wrapping_cast<int32_t>(0x00801010u));
    push_moby_event_ex(ctx, 16, 0, row, kVuduzaBeamBossClass);
    const int32_t thirty = beam_scaled(ctx, 30), long_life = beam_scaled(ctx, 240);
    for (int i = 0; i < 100; ++i) {
        // Elevation stays within 20 degrees of level and the heading is free, so the sparks spread
        // as a flat disc. The speed of 10 to 30 is divided by 60 to give the move per frame.
        const float el = beam_draw(ctx, -0.34906584f, 0.34906584f);
        const float az = h(ps2_rand_angle(ctx.seed));
        const float v = beam_draw(ctx, 10.0f, 30.0f) / 60.0f;
        const float g1 = beam_draw(ctx, 0.8f, 1.2f);
        const float g2 = beam_draw(ctx, 0.8f, 1.2f);
        // The cosine of the elevation shortens the ground part, so the whole vector keeps length
        // v.
        const float vx = host::cos_f32(az) * v * host::cos_f32(el);
        const float vy = host::sin_f32(az) * v * host::cos_f32(el);
        const float vz = host::sin_f32(el) * v;
        Type02Params spark;
        spark.position = p;
        spark.velocity = {f(vx), f(vy), f(vz)};
        spark.start_size = f(0.25f);
        // Nearly all of the speed is lost, down to 2%, while a lift of g1 / 30 is added to the
        // height; at g1 1.2 that is 0.04 a frame.
        spark.end_velocity = {f(0.02f * vx), f(0.02f * vy), f(g1 * 2.0f / 60.0f + 0.02f * vz)};
        spark.end_size = f(0.25f);
        spark.start_colour = 0x60c08010u;
        spark.end_colour = 0x50c08010u;
        // One factor stretches all three times, so their proportions hold. With base times of 30
        // and 240, g2 1.125 gives 33, 33 and 270 after the fraction is cut off.
        spark.time_a = saturating_cast<int32_t>(static_cast<float>(thirty) * g2);
        spark.time_b = saturating_cast<int32_t>(static_cast<float>(thirty) * g2);
        spark.time_c = saturating_cast<int32_t>(static_cast<float>(long_life) * g2);
        spark.options = kVuduzaBeamWord;
        spawn_particle_type02(ctx, spark);
    }
    for (int i = 0; i < 50; ++i) {
        const float v = beam_draw(ctx, 20.0f, 50.0f) / 60.0f;
        // Embers leave steeply, 60 to 80 degrees above level, at a third to five sixths of a unit
        // a frame.
        const float el = beam_draw(ctx, 1.0471976f, 1.3962634f);
        const float az1 = h(ps2_rand_angle(ctx.seed));
        const float az2 = h(ps2_rand_angle(ctx.seed));
        const float r1 = beam_draw(ctx, 0.0f, 10.0f);
        const float r2 = beam_draw(ctx, 0.0f, 10.0f);
        // The 6 is the length of both colour tables and must change with them. The two draws are
        // separate, so any first colour can meet any second one.
        const uint32_t c1 = kVuduzaBeamEmberFirst[rand_field15(rand_next(ctx.seed)) % 6];
        const uint32_t c2 = kVuduzaBeamEmberSecond[rand_field15(rand_next(ctx.seed)) % 6];
        // The remainder gives 0 to 30, so each life is 30 to 60 frames before scaling, drawn on
        // its own.
        const int32_t life1 = beam_scaled(ctx, static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 31) + 30);
        const int32_t life2 = beam_scaled(ctx, static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 31) + 30);
        // The starting point uses its own angle az2, apart from the flight heading az1, and a
        // separate reach for each axis. It lies at most 10 units from p on the ground plane, at
        // the beam's height.
        const Ps2Vec at{f(h(p.x) + host::cos_f32(az2) * r1), f(h(p.y) + host::sin_f32(az2) * r2), p.z, p.w};
        const Ps2Vec vel{f(host::cos_f32(az1) * v * host::cos_f32(el)), f(host::sin_f32(az1) * v * host::cos_f32(el)),
                         f(host::sin_f32(el) * v), f(0.0f)};
        const float speed = std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v;
        spawn_particle_type11(ctx, f(1200000.0f), f(speed), at, vel,
                              {wrapping_cast<int32_t>(c1), wrapping_cast<int32_t>(c2), life1, life2, 0, 0});
    }
    // Three pieces at the same spot with rising values; the largest has half the last byte of the
    // others.
    neighbours.debris(ctx, row, 10.0f, p, thirty, {16, 64, 192, 64});
    neighbours.debris(ctx, row, 15.0f, p, thirty, {16, 64, 192, 64});
    neighbours.debris(ctx, row, 25.0f, p, thirty, {16, 64, 192, 32});
    ctx.game.shake_requests.push_back({f(0.35f), wrapping_cast<uint32_t>(beam_scaled(ctx, 45)), 0});
    despawn_moby(ctx, row);
}

// State 1: true when the beam burst (nothing more this frame).
bool beam_fly(ServicesContext& ctx, uint64_t row, VuduzaBeamNeighbours& neighbours) {
    MobyArray& t = ctx.table;
    const Ps2Vec p = t[row].position;
    const Ps2Vec target = pvar_read_vec4(t, row, vbeam::kTarget);
    const float dx = h(target.x) - h(p.x), dy = h(target.y) - h(p.y), dz = h(target.z) - h(p.z);
    const float dw = h(target.w) - h(p.w);
    const float dist = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    std::array<float, 3> u{0.0f, 0.0f, 0.0f};
    // Normalises the way to the target. At zero distance the vector stays zero, which keeps NaN
    // out of the sparks.
    if (dist != 0.0f) u = {dx / dist, dy / dist, dz / dist};
    for (int i = 0; i < 3; ++i) beam_flight_spark(ctx, p, u);

    // Both bounds of the draw are equal, so the bolt's length is fixed at twice the size and only
    // its direction is random. The bolt shortens with the beam as it shrinks.
    const float reach = 2.0f * beam_f32(t, row, vbeam::kSize);
    Ps2Vec arm{};
    ps2_rand_direction(ctx.seed, f(reach), f(reach), arm);
    const Ps2Vec end{f(h(p.x) + h(arm.x)), f(h(p.y) + h(arm.y)), f(h(p.z) + h(arm.z)), p.w};
    pvar_write_vec4(t, row, vbeam::kBoltEnd, end);
    neighbours.bolt_step(ctx, p, end);
    beam_request(ctx, kVuduzaBeamStrandsAddress, deferred_kind::kFrameHook, row, true);
    beam_request(ctx, kVuduzaBeamStrandsAddress, deferred_kind::kBatches, row, true);

    // Tested before the move but after the sparks and the bolt, so those appear on the burst frame
    // as well. From 3 units away the beam moves to about 1.83, then 0.67, and bursts on the third
    // frame without moving again.
    if (dist < kVuduzaBeamStep) {
        beam_burst(ctx, row, neighbours);
        return true;
    }
    // The share of the remaining way covered this frame: at 3.5 units it is a third, so each axis
    // moves by a third of its difference. The w lane takes its whole difference at once and so
    // matches the target after the first step.
    const float k = kVuduzaBeamStep / dist;
    MobyRecord& m = t[row];
    m.position = {f(h(p.x) + k * dx), f(h(p.y) + k * dy), f(h(p.z) + k * dz), f(h(p.w) + dw)};
    const Ps2Vec q = m.position;
    // Looks for the ground from half a unit above the new position down to height 0.01; starting
    // above lets a beam level with the floor still find it. With no hit the ground height is taken
    // as 0.
    const CollisionResult ground =
        collision_segment_query(ctx, {q.x, q.y, f(h(q.z) + 0.5f), q.w}, {q.x, q.y, f(0.01f), q.w}, 2, 0, 0);
    const float g = ground.kind == kHitNone ? 0.0f : h(ground.point.z);
    const uint32_t owner = pvar_read_u32(t, row, vbeam::kOwner);
    const uint64_t o = uint64_t{owner} - 1u;
    // The same owner rule as the aura's. One area hit is made at the beam and one at the ground
    // below it, so a high beam still burns what stands under it. Without a valid owner the beam
    // flies on and hits nothing.
    if (owner != 0 && o < t.size() && t[o].state < 253) {
        collision_query_objects_ctx(ctx, f(2.0f), f(5.0f), 1.0f, o, q, 0x00010001, 0, 1, 0);
        collision_query_objects_ctx(ctx, f(2.0f), f(5.0f), 1.0f, o, {q.x, q.y, f(g), q.w}, 0x00010001, 0, 1, 0);
    }
    const int32_t left = wrapping_cast<int32_t>(pvar_read_u32(t, row, vbeam::kFlight));
    // The running out of the count does not stop the beam. From then on each frame still moves,
    // hits and may burst, and also takes a step off the size.
    if (left > 1) {
        pvar_write_u32(t, row, vbeam::kFlight, wrapping_cast<uint32_t>(left - 1));
        return false;
    }
    pvar_write_u32(t, row, vbeam::kFlight, 0);
    float size = beam_f32(t, row, vbeam::kSize);
    // Steps towards zero from either sign and lands on exactly 0, which the equality test below
    // relies on. A size of 0.5 goes to 0.3, then 0.1, then 0, and the beam is removed on that
    // third frame.
    if (size > 0.2f)
        size -= 0.2f;
    else if (size < -0.2f)
        size += 0.2f;
    else
        size = 0.0f;
    beam_set_f32(t, row, vbeam::kSize, size);
    if (size == 0.0f) despawn_moby(ctx, row);
    // Also returned after a shrunken beam was removed: only a burst makes the caller skip the rest
    // of its frame.
    return false;
}

// Turns a point of the plane x = 0, which is why there is no x argument. Unturned, that plane
// faces along x; the pitch is negated so that it tips towards the eye. At pitch 90 degrees a point
// with z 1 lands at x -1, z 0, so the square lies flat for an eye straight above.
std::array<float, 3> beam_rotate(double yaw, double pitch, double roll, double y, double z) {
    // The roll about x first, then the pitch about y (turned over), then the yaw about z.
    const double y1 = y * host::cos_f64(roll) - z * host::sin_f64(roll);
    const double z1 = y * host::sin_f64(roll) + z * host::cos_f64(roll);
    const double th = -pitch;
    const double x2 = z1 * host::sin_f64(th);
    const double z2 = z1 * host::cos_f64(th);
    const double x3 = x2 * host::cos_f64(yaw) - y1 * host::sin_f64(yaw);
    const double y3 = x2 * host::sin_f64(yaw) + y1 * host::cos_f64(yaw);
    return {static_cast<float>(x3), static_cast<float>(y3), static_cast<float>(z2)};
}

}  // namespace

void VuduzaBeamLiveNeighbours::bolt_step(ServicesContext& ctx, const Ps2Vec& start, const Ps2Vec& end) {
    ParticleBeamSparks sparks;
    tesla_bolt_step(ctx, sparks, {h(start.x), h(start.y), h(start.z)}, {h(end.x), h(end.y), h(end.z)});
}

void VuduzaBeamLiveNeighbours::debris(ServicesContext& ctx, uint64_t row, float value, const Ps2Vec& at,
                                      int32_t frames, std::array<int32_t, 4> words) {
    spawn_effect_moby(ctx, kVuduzaBeamDebris, value, row, at, Ps2Vec{}, frames, wrapping_cast<uint8_t>(words[0]),
                      wrapping_cast<uint8_t>(words[1]), wrapping_cast<uint8_t>(words[2]),
                      wrapping_cast<uint8_t>(words[3]));
}

void vuduza_shots_beam_frame(ServicesContext& ctx, uint64_t row, VuduzaBeamNeighbours& neighbours) {
    MobyArray& t = ctx.table;
    // Two block sizes matter here: from 56 bytes the beam counts, flies and hits, but only from 80
    // does it store a facing point and ask for its core.
    if (t[row].pvars.size() < vbeam::kUpdateBlock) return;
    // The rolls turn opposite ways, 12 and 9 degrees a frame, so they come round in 30 and 40
    // frames. They advance in every state, and wrapping keeps the stored angles from growing
    // without end.
    beam_set_f32(t, row, vbeam::kRollA, wrap_angle(beam_f32(t, row, vbeam::kRollA) + 0.20943953f));
    beam_set_f32(t, row, vbeam::kRollB, wrap_angle(beam_f32(t, row, vbeam::kRollB) - 0.15707964f));
    const uint8_t state = t[row].state;
    if (state == 0) {
        const int32_t hold = wrapping_cast<int32_t>(pvar_read_u32(t, row, vbeam::kHold));
        // A hold of 1 or less ends the beam on this frame, so a hold of 3 lasts two frames and the
        // third removes it.
        if (hold > 1) {
            pvar_write_u32(t, row, vbeam::kHold, wrapping_cast<uint32_t>(hold - 1));
        } else {
            pvar_write_u32(t, row, vbeam::kHold, 0);
            despawn_moby(ctx, row);
        }
    } else if (state == 1) {
        // After a burst the row has been despawned, so nothing more is written to its block and no
        // core is asked for.
        if (beam_fly(ctx, row, neighbours)) return;
    }
    if (t[row].pvars.size() < vbeam::kBlock) return;
    const Ps2Vec& eye = ctx.view_position;
    // The core hook receives only the table and the game state, so the view position is left in
    // the block for it. Infinite or NaN lanes are replaced first, as they would spread through the
    // angles into every corner.
    beam_set_f32(t, row, vbeam::kFacing, beam_finite(h(eye.x)));
    beam_set_f32(t, row, vbeam::kFacing + 4, beam_finite(h(eye.y)));
    beam_set_f32(t, row, vbeam::kFacing + 8, beam_finite(h(eye.z)));
    pvar_write_u32(t, row, vbeam::kFacingPad, 0);
    beam_request(ctx, kVuduzaBeamCoreAddress, deferred_kind::kBatches, row, false);
}

// Runs the frame with the game's own bolt and debris. The object has no fields, so building it
// anew on each call loses nothing.
void vuduza_shots_beam_update(ServicesContext& ctx, uint64_t row) {
    VuduzaBeamLiveNeighbours neighbours;
    vuduza_shots_beam_frame(ctx, row, neighbours);
}

std::vector<FxPrimBatch> vuduza_shots_beam_core_hook(const MobyArray& table, const GameState&, uint64_t row) {
    if (row >= table.size()) return {};
    const MobyRecord& m = table[row];
    if (m.class_id != kVuduzaBeamClass || m.pvars.size() < vbeam::kBlock) return {};
    const double px = h(m.position.x), py = h(m.position.y), pz = h(m.position.z);
    // The direction from the beam to the stored eye, as yaw and pitch. For a difference of 3, 4, 5
    // the ground length is 5, the yaw about 53 degrees and the pitch 45. An eye right at the beam
    // gives 0 for both.
    const double ex = beam_f32(table, row, vbeam::kFacing) - px;
    const double ey = beam_f32(table, row, vbeam::kFacing + 4) - py;
    const double ez = beam_f32(table, row, vbeam::kFacing + 8) - pz;
    const double flat = host::sqrt_f64(ex * ex + ey * ey);
    const double yaw = ex == 0.0 && ey == 0.0 ? 0.0 : host::atan2_f64(ey, ex);
    const double pitch = ez == 0.0 && flat == 0.0 ? 0.0 : host::atan2_f64(ez, flat);
    const float size = beam_f32(table, row, vbeam::kSize);
    struct Layer {
        float roll;
        float scale;
        uint32_t colour;
        uint64_t texture;
    };
    // The first layer's alpha follows the size, so 0.5 gives 56; the others keep 112 and only
    // shrink. The last two differ just in their roll, which makes them turn against each other.
    const std::array<Layer, 4> layers{{
        {0.0f, 2.0f, beam_rgba(0, 32, 64, beam_byte(112.0f * size)), 8},
        {0.0f, 1.0f, beam_rgba(16, 96, 96, 112), 11},
        {beam_f32(table, row, vbeam::kRollA), 3.0f, beam_rgba(16, 64, 128, 112), 20},
        {beam_f32(table, row, vbeam::kRollB), 3.0f, beam_rgba(16, 64, 128, 112), 20},
    }};
    std::vector<FxPrimBatch> out;
    out.reserve(4);
    for (const Layer& layer : layers) {
        // This is half a side: size 0.5 at scale 3 gives 1.5, a square 3 units across.
        const double half = static_cast<double>(size * layer.scale);
        const double roll = layer.roll;
        const std::array<float, 3> b = beam_rotate(yaw, pitch, roll, half, 0.0);
        const std::array<float, 3> a = beam_rotate(yaw, pitch, roll, 0.0, half);
        const std::array<float, 3> c{static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz)};
        FxPrim q;
        // b and a are the half sides along the turned y and z axes. The corners go in a zigzag,
        // two on the -a side and then two on the +a side, and the uv list follows the same order,
        // so both must be changed together.
        q.corners = {{{c[0] + b[0] - a[0], c[1] + b[1] - a[1], c[2] + b[2] - a[2]},
                      {c[0] - b[0] - a[0], c[1] - b[1] - a[1], c[2] - b[2] - a[2]},
                      {c[0] + b[0] + a[0], c[1] + b[1] + a[1], c[2] + b[2] + a[2]},
                      {c[0] - b[0] + a[0], c[1] - b[1] + a[1], c[2] - b[2] + a[2]}}};
        q.uv = {{{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}}};
        q.colours = {layer.colour, layer.colour, layer.colour, layer.colour};
        out.push_back(FxPrimBatch{{q}, layer.texture, 1, 0});
    }
    return out;
}

}  // namespace qz::game
