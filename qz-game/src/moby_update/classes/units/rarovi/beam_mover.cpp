/*
 * Each tick moves the object along its path and then casts its ray, so the ray starts from the
 * position and matrix written in that same tick. State 0 only fills in the block (centre, radian
 * phase, heading) and picks the next state; from then on one of three movers advances the phase,
 * places the object relative to the stored centre and, for two of them, rewrites the matrix. The
 * ray code reads that matrix, stores the ray end in the block and queues a call, and the ribbon
 * function builds its quad from the block, the position and the saved view words.
 */
#include "qz-game/src/moby_update/classes/units/rarovi/beam_mover.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace bmp = beam_mover_pvar;
namespace bmg = beam_mover_global;

constexpr float kBeamMoverPi = 3.1415927f;
constexpr float kBeamMoverHalfPi = 1.5707964f;
constexpr float kBeamMoverDegree = 0.017453292f;
constexpr uint32_t kBeamMoverLevel = 15;
constexpr uint32_t kBeamMoverAddress = 0x2a6e68;
constexpr uint16_t kBeamMoverExplicitMatrix = 0x100;

float bm_f(const MobyArray& t, uint64_t row, uint64_t offset) { return hv::load(pvar_read_word(t, row, offset)); }
void bm_set(MobyArray& t, uint64_t row, uint64_t offset, float v) { pvar_write_f32(t, row, offset, hv::word(v)); }

// One wrap step into [-pi, pi): NaN and pi or more lose 2 pi, below -pi gains it.
float bm_wrap(float a) {
    if (a >= kBeamMoverPi || std::isnan(a)) return a - kBeamMoverPi - kBeamMoverPi;
    if (a < -kBeamMoverPi) return a + kBeamMoverPi + kBeamMoverPi;
    return a;
}

// Radians a tick along a path of the radius at the speed. A radius of 0
// would make the step 360 / 0 (or 0 / 0 standing still) and turn the
// position into NaN for good: it stands still instead, as at a speed of 0.
float bm_step(float radius, float speed) {
    if (radius == 0.0f) return 0.0f;
    // The inner quotient is the seconds for one lap, so 360 over it is degrees a second, then
    // radians a second, then a 60th of that. Radius 2 at speed 6: a lap takes about 2.094 s, which
    // is 171.9 degrees or 3 radians a second, so 0.05 a tick. A speed of 0 makes the lap infinite
    // and the step 0.
    return ((360.0f / ((6.2831855f * radius) / speed)) * kBeamMoverDegree) * 0.016666668f;
}

// (cos h, sin h) made unit, (0, 0) when its length is 0.
std::array<float, 2> bm_axis(float h) {
    const float a = host::cos_f32(h), b = host::sin_f32(h);
    const float l = host::sqrt_f32(a * a + b * b);
    if (l == 0.0f) return {0.0f, 0.0f};
    return {a / l, b / l};
}

// Works from the fixed centre and not from the last position, so rounding errors do not add up in
// the position. The w lane is the centre's own.
void bm_place(MobyArray& t, uint64_t row, const Ps2Vec& c, const hv::Vec3& offset) {
    t[row].position = {hv::word(hv::load(c.x) + offset[0]), hv::word(hv::load(c.y) + offset[1]),
                       hv::word(hv::load(c.z) + offset[2]), c.w};
}

// Turns an infinity or a NaN into the largest finite float of the same sign. The spark lifetimes
// are multiplied by the result, and a NaN would carry through that product.
float bm_finite(Ps2Float k) {
    const float v = std::bit_cast<float>(k.bits);
    if (std::isfinite(v)) return v;
    return std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
}

// A word that has not been written yet reads as 0, so without a first ray the ribbon would see the
// view at the origin.
uint32_t bm_global(const GameState& g, uint32_t address) {
    const auto it = g.console_globals.find(address);
    return it == g.console_globals.end() ? 0u : it->second;
}

// A zero vector has no direction to scale, so it stays zero instead of becoming NaN in the
// division.
hv::Vec3 bm_scaled(const hv::Vec3& v, float length) {
    const float l = hv::length(v);
    return l == 0.0f ? hv::Vec3{} : hv::scale(v, length / l);
}

// Must run once only: a second run would take a moved position for the centre and shrink the phase
// by another degree-to-radian factor. The new state, which is never 0, ensures that. The object is
// not moved here, so the ray of this tick uses the matrix as it stands.
void bm_init(MobyArray& t, uint64_t row) {
    MobyRecord& m = t[row];
    pvar_write_f32(t, row, bmp::kCentre, m.position.x);
    pvar_write_f32(t, row, bmp::kCentre + 4, m.position.y);
    pvar_write_f32(t, row, bmp::kCentre + 8, m.position.z);
    pvar_write_f32(t, row, bmp::kCentre + 12, m.position.w);
    t[row].anim.speed = hv::word(bm_f(t, row, bmp::kSpeed) / 1.5f);
    bm_set(t, row, bmp::kPhase, bm_f(t, row, bmp::kPhase) * kBeamMoverDegree);
    const int32_t kind = std::bit_cast<int32_t>(pvar_read_u32(t, row, bmp::kKind));
    // Kind 0 gives the wheel (state 1), 1 and 2 the slide (3), 3 and above the pendulum (2). The
    // comparison is signed, so a negative kind also lands on the slide.
    const uint8_t next = kind == 0 ? 1 : kind < 3 ? 3 : 2;
    // The wheel and the pendulum take their heading from the placed rotation, which replaces what
    // the block held. The horizontal slide reads rotation.z itself.
    if (next != 3) pvar_write_f32(t, row, bmp::kHeading, t[row].rotation.z);
    t[row].state = next;
}

// Phase 0 is the top of the circle, which stands in the vertical plane at right angles to the
// heading: heading 0 and phase pi / 2 give the offset (0, -radius, 0). The angles handed to
// beam_mover_orient make the third matrix row the opposite of the offset, so with a positive
// radius the ray points at the centre. Change the offset and the angles together, or the ray no
// longer meets the centre.
void bm_wheel(MobyArray& t, uint64_t row, const Ps2Vec& c) {
    const float radius = bm_f(t, row, bmp::kRadius), speed = bm_f(t, row, bmp::kSpeed);
    const float p = bm_wrap(bm_f(t, row, bmp::kPhase) + bm_step(radius, speed));
    bm_set(t, row, bmp::kPhase, p);
    t[row].anim.speed = hv::word(speed / 1.5f);
    const float h = bm_f(t, row, bmp::kHeading);
    const std::array<float, 2> ab = bm_axis(h);
    hv::Vec3 offset{0.0f, 0.0f, radius};
    if (!(std::fabs(p) < 0.00001f)) {
        const float s = host::sin_f32(p);
        offset = {radius * s * ab[1], -radius * s * ab[0], radius * host::cos_f32(p)};
    }
    bm_place(t, row, c, offset);
    beam_mover_orient(t, row, 0.0f, bm_wrap(kBeamMoverPi - p), bm_wrap(h + kBeamMoverHalfPi));
}

// The phase is not the swing angle: that is base + pi / 2 * cos(phase), so the swing covers 90
// degrees to either side of base, or 0 to 180 degrees for kind 4. The phase advances by speed /
// radius a second, so the peak speed is pi / 2 times the block's speed. Angle 0 hangs straight
// below the centre, and the third row again points at the centre.
void bm_pendulum(MobyArray& t, uint64_t row, const Ps2Vec& c) {
    const int32_t kind = std::bit_cast<int32_t>(pvar_read_u32(t, row, bmp::kKind));
    const float base = kind == 4 ? kBeamMoverHalfPi : 0.0f;
    const float radius = bm_f(t, row, bmp::kRadius), speed = bm_f(t, row, bmp::kSpeed);
    const float phase = bm_f(t, row, bmp::kPhase);
    const float d = bm_wrap(base + kBeamMoverHalfPi * host::cos_f32(phase));
    const float p = bm_wrap(phase + bm_step(radius, speed));
    bm_set(t, row, bmp::kPhase, p);
    const float s = bm_wrap(base + kBeamMoverHalfPi * host::cos_f32(p));
    // 0.025 is 1.5 / 60, so the arc covered this tick becomes units a second divided by 1.5, the
    // scale bm_wheel uses. The difference is wrapped because for kind 4 the angle can go from just
    // under pi to -pi, which would otherwise count as a whole turn.
    t[row].anim.speed = hv::word(bm_wrap(s - d) * radius / 0.025000002f);
    const float h = bm_f(t, row, bmp::kHeading);
    const std::array<float, 2> ab = bm_axis(h);
    hv::Vec3 offset{0.0f, 0.0f, -radius};
    if (!(std::fabs(s) < 0.00001f)) {
        const float sn = host::sin_f32(s);
        offset = {-radius * sn * ab[1], radius * sn * ab[0], -radius * host::cos_f32(s)};
    }
    bm_place(t, row, c, offset);
    beam_mover_orient(t, row, 0.0f, bm_wrap(0.0f - s), bm_wrap(h + kBeamMoverHalfPi));
}

// The offset follows the cosine of the phase: 0 is the end at +radius, pi / 2 the centre, pi the
// other end. The matrix is left alone, so this motion does not turn the ray.
void bm_slide(MobyArray& t, uint64_t row, const Ps2Vec& c) {
    const int32_t kind = std::bit_cast<int32_t>(pvar_read_u32(t, row, bmp::kKind));
    const float radius = bm_f(t, row, bmp::kRadius), speed = bm_f(t, row, bmp::kSpeed);
    const float phase = bm_f(t, row, bmp::kPhase);
    const float f = host::cos_f32(phase);
    const float p = bm_wrap(phase + bm_step(radius, speed));
    bm_set(t, row, bmp::kPhase, p);
    const float g = host::cos_f32(p) * radius;
    t[row].anim.speed = hv::word((g - f * radius) / 0.025000002f);
    // Kind 2 pitches the direction up by 90 degrees, which puts the travel into z; the cosine of
    // the rounded half pi leaves only a negligible remainder in x.
    const float yaw = kind == 2 ? 0.0f : hv::load(t[row].rotation.z);
    const float pitch = kind == 2 ? kBeamMoverHalfPi : 0.0f;
    const float cp = host::cos_f32(pitch);
    bm_place(t, row, c, {host::cos_f32(yaw) * g * cp, host::sin_f32(yaw) * g * cp, g * host::sin_f32(pitch)});
}

}  // namespace

// With ax = 0, as the wheel and the pendulum pass it, the third row is (sin ay cos az, sin ay sin
// az, cos ay), the direction beam_mover_ray fires along. The position is not touched.
void beam_mover_orient(MobyArray& table, uint64_t slot, float ax, float ay, float az) {
    const float sx = host::sin_f32(ax), cx = host::cos_f32(ax);
    const float sy = host::sin_f32(ay), cy = host::cos_f32(ay);
    const float sz = host::sin_f32(az), cz = host::cos_f32(az);
    const std::array<hv::Vec3, 3> rows = {{
        {cy * cz, cy * sz, -sy},
        {sx * sy * cz - cx * sz, cx * cz + sx * sy * sz, sx * cy},
        {sx * sz + sy * cx * cz, sy * cx * sz - sx * cz, cx * cy},
    }};
    // The normalisation scales the columns of its matrix: the rows go in
    // transposed.
    formats::Ps2Mat34 columns{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) at(columns, k)[r] = hv::word(at(at(rows, r), k));
    formats::ps2_normalize_axes(columns);
    MobyRecord& m = table[slot];
    for (size_t r = 0; r < 3; ++r) {
        for (size_t k = 0; k < 3; ++k) at(m.matrix, 4 * r + k) = at(columns, k)[r];
        at(m.matrix, 4 * r + 3) = formats::ps2::kZero;
    }
    m.flags = static_cast<uint16_t>(m.flags | kBeamMoverExplicitMatrix);
}

void beam_mover_ray(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // 1. The ray along the third row.
    const Ps2Vec start = t[slot].position;
    const hv::Vec3 s = hv::point(start);
    // Elements 8 to 10 are the third row in the 4 * r + k layout that beam_mover_orient writes.
    // The ray is 12 units long as long as that row has unit length.
    const hv::Vec3 r{hv::load(at(t[slot].matrix, 8)), hv::load(at(t[slot].matrix, 9)), hv::load(at(t[slot].matrix, 10))};
    hv::Vec3 e = hv::add(s, hv::scale(r, 12.0f));
    Ps2Vec end{hv::word(e[0]), hv::word(e[1]), hv::word(e[2]), start.w};
    // 2. What it strikes is hurt.
    const hv::Vec3 push = hv::unit_divided(hv::sub(e, s));
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = slot;
    // The third lane is a fixed 1.0 and not the ray's own z, so this is not a unit vector.
    hit.direction = {hv::word(push[0]), hv::word(push[1]), formats::ps2::kOne, hv::word(5627.925f)};
    hit.hit_kind = 0x00010001;
    hit.strength = formats::ps2::kOne;
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(t[slot].class_id);
    hit.byte_a = 1;
    hit.byte_b = 1;
    (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, start, end, 9, 1, slot, hit);
    // 3. The level stops it.
    const CollisionResult level = collision_segment_query(ctx, start, end, 2, 0, 0);
    // The hit test above was given the full 12 units; the stored end, the sparks and the ribbon
    // use the shortened ray. Both end and e have to change, since the block takes the one and the
    // sparks the other.
    if (level.kind != kHitNone) {
        end = {level.point.x, level.point.y, level.point.z, formats::ps2::kZero};
        e = hv::point(end);
    }
    pvar_write_f32(t, slot, bmp::kRayEnd, end.x);
    pvar_write_f32(t, slot, bmp::kRayEnd + 4, end.y);
    pvar_write_f32(t, slot, bmp::kRayEnd + 8, end.z);
    pvar_write_f32(t, slot, bmp::kRayEnd + 12, end.w);
    // 4. Forty sparks along it, from either end.
    const float k = bm_finite(ctx.game.frame_time_factor);
    const float s_w = hv::load(start.w), e_w = hv::load(end.w);
    // The seed is shared, so the order of the draws is part of the result: side, life, place,
    // speed, then the last value passed to the particle. Moving, adding or dropping one changes
    // the sparks that follow.
    for (int i = 0; i < 40; ++i) {
        const bool from_start = (rand_next(ctx.seed) & 1u) != 0;
        const int32_t life = saturating_cast<int32_t>(
            hv::load(ps2_rand_float(ctx.seed, hv::word(2.5f), hv::word(5.0f))) * k);
        const hv::Vec3 base = from_start ? s : e;
        const float base_w = from_start ? s_w : e_w;
        const float sign = from_start ? 1.0f : -1.0f;
        // From the far end the vector is reversed, so d leads from base to the opposite end. On a
        // 12 unit ray, j = 0.25 starts the spark 3 units from its own end, moving towards the
        // other.
        const hv::Vec3 d = hv::scale(hv::sub(e, s), sign);
        const float d_w = sign * (e_w - s_w);
        const float len = hv::length(d);
        const float j = hv::load(ps2_rand_float(ctx.seed, formats::ps2::kZero, hv::word(0.9f)));
        const hv::Vec3 at_point = hv::add(base, hv::scale(d, j));
        // A longer life lowers the upper bound: 12 units and a life of 4 give 12 / 16 = 0.75.
        const float v = hv::load(ps2_rand_float(ctx.seed, hv::word(0.16666667f),
                                                hv::word(len / (static_cast<float>(life) * 4.0f))));
        // A draw of j = 0 makes this vector zero, and bm_scaled then gives a zero velocity.
        const hv::Vec3 vel = bm_scaled(hv::scale(d, j), v);
        const uint32_t c = rand_field15(rand_next(ctx.seed)) % 255u;
        (void)spawn_particle_type60(
            ctx, hv::word(0.75f),
            {hv::word(at_point[0]), hv::word(at_point[1]), hv::word(at_point[2]), hv::word(base_w + j * d_w)},
            {hv::word(vel[0]), hv::word(vel[1]), hv::word(vel[2]), hv::word(j * d_w)},
            {wrapping_cast<int32_t>(0x604040FFu), life & 0xFF, static_cast<int32_t>(c), 0});
    }
    // 5. The view position for the ribbon.
    ctx.game.console_globals[bmg::kViewX] = ctx.view_position.x.bits;
    ctx.game.console_globals[bmg::kViewY] = ctx.view_position.y.bits;
    ctx.game.console_globals[bmg::kViewZ] = ctx.view_position.z.bits;
    // 6. The ribbon's call; a full queue drops it.
    const std::optional<uint16_t> record = unit_record_at(kBeamMoverLevel, kBeamMoverAddress);
    // The record index fills the upper 16 bits and the kind the lower ones, so index 5 gives
    // 0x00050000 | kBatches. Without a record no ribbon is queued, but the ray has already done
    // its work.
    if (record)
        (void)deferred_push(ctx.game.deferred,
                            deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
}

// The size test also covers beam_mover_ray, which has no test of its own. The centre read before
// the switch is not yet set in state 0, and bm_init does not take it. The ray is cast in every
// state, even one the switch does not know.
void rarovi_beam_mover_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < bmp::kBlock) return;
    const Ps2Vec centre = pvar_read_vec4(t, slot, bmp::kCentre);
    switch (t[slot].state) {
        case 0: bm_init(t, slot); break;
        case 1: bm_wheel(t, slot, centre); break;
        case 2: bm_pendulum(t, slot, centre); break;
        case 3: bm_slide(t, slot, centre); break;
        default: break;
    }
    beam_mover_ray(ctx, slot);
}

FxBatch beam_mover_ribbon_fx(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size() || table[slot].pvars.size() < bmp::kBlock) return std::nullopt;
    const hv::Vec3 e{bm_f(table, slot, bmp::kRayEnd), bm_f(table, slot, bmp::kRayEnd + 4),
                     bm_f(table, slot, bmp::kRayEnd + 8)};
    hv::Vec3 s = hv::point(table[slot].position);
    const hv::Vec3 along = hv::sub(e, s);
    const float l = hv::length(along);
    if (l != 0.0f) s = hv::add(s, hv::scale(hv::unit_divided(along), 0.5f));
    const hv::Vec3 view{std::bit_cast<float>(bm_global(game, bmg::kViewX)),
                        std::bit_cast<float>(bm_global(game, bmg::kViewY)),
                        std::bit_cast<float>(bm_global(game, bmg::kViewZ))};
    const hv::Vec3 back = hv::sub(s, e);
    // The cross product is at right angles to the ray and to the line of sight, which turns the
    // strip to the viewer; 0.1 to each side makes it 0.2 wide. Since s and e differ only along
    // back, both products agree up to rounding and the edges run parallel. A view point on the
    // ray's own line gives zero width.
    const hv::Vec3 w1 = bm_scaled(hv::cross(back, hv::sub(s, view)), 0.1f);
    const hv::Vec3 w2 = bm_scaled(hv::cross(back, hv::sub(e, view)), 0.1f);
    FxPrim quad;
    quad.uv = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    // The corners pair with the uv entries by index: the first coordinate runs from start to end,
    // the second across the strip.
    quad.corners = {hv::sub(s, w1), hv::add(s, w1), hv::sub(e, w2), hv::add(e, w2)};
    quad.colours = {0x80243278u, 0x80243278u, 0x80243278u, 0x80243278u};
    FxPrimBatch batch;
    batch.prims.push_back(quad);
    batch.texture = 14;
    batch.flag_a = 1;
    batch.flag_b = 0;
    return batch;
}

}  // namespace qz::game
