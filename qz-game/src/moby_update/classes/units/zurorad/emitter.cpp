// The zurorad particle emitter (see emitter.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/emitter.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zep = zurorad_emitter_pvar;
using host_words::f;
using host_words::h;
using ZuroradEmitterAxis = std::array<float, 3>;

// Smoke rising slowly, greyish to pale, once a second.
constexpr ZuroradEmitterRecord kZuroradEmitterBuiltIn{
    0x20706060u, 0x20F0D0D0u, 60, 120, 120, 60, 0.0f, 0.4f, 0.3f, 0.4f, 45.0f, 12.0f, 0.0f, 0.3f, true};
// Half-width of the random shift of the particle's position on each axis it is applied to.
constexpr float kZuroradEmitterJitter = 0.05f;
// Range of a draw whose result is thrown away. The draw still advances the shared seed, so
// removing it would change the random numbers that follow.
constexpr float kZuroradEmitterIdleSpan = 0.34906584f;

float zurorad_emitter_axis_length(const ZuroradEmitterAxis& v) {
    return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// speed / 60 / |axis| along the axis; nothing for an axis of no length.
ZuroradEmitterAxis zurorad_emitter_term(const ZuroradEmitterAxis& axis, float speed) {
    const float n = zurorad_emitter_axis_length(axis);
    // Without this test a zero axis would divide by 0 and put values that are not numbers into the
    // velocity.
    if (n == 0.0f) return {};
    const float k = speed / 60.0f / n;
    return {axis[0] * k, axis[1] * k, axis[2] * k};
}

// Forward and sideways follow the moby's rotation, but up goes straight onto the world z, so a
// tilted emitter still sends its smoke upward. An up speed of 0.4 adds 0.4 / 60, about 0.0067.
ZuroradEmitterAxis zurorad_emitter_vector(const ZuroradEmitterAxis& fwd, const ZuroradEmitterAxis& side,
                                          float forward, float sideways, float up) {
    const ZuroradEmitterAxis a = zurorad_emitter_term(fwd, forward), b = zurorad_emitter_term(side, sideways);
    return {a[0] + b[0], a[1] + b[1], (a[2] + b[2]) + up / 60.0f};
}

// Frames of the particle: the drawn time times the frame-time factor (an
// infinite factor as the largest finite one of its sign), truncated,
// saturating; a factor that is not a number gives 0.
int32_t zurorad_emitter_frames(const ServicesContext& ctx, float time) {
    const Ps2Float factor = ctx.game.frame_time_factor;
    if (factor.exponent() == 255 && (factor.bits & 0x7FFFFFu) != 0) return 0;
    // A drawn time of 70.5 with a factor of 1 gives 70 frames.
    return formats::ps2_float_to_int(formats::ps2_mul(f(time), formats::ps2_to_ieee(factor)));
}

}  // namespace

// The flag byte is looked at on every call, so a change to it or to the record shows with the next
// particle.
ZuroradEmitterRecord zurorad_emitter_record(const ServicesContext& ctx, uint64_t slot) {
    const MobyArray& t = ctx.table;
    if (at(t[slot].pvars, zep::kBuiltIn) != 0) return kZuroradEmitterBuiltIn;
    // Word k lies at byte 4 * k, fourteen words in the order of the struct's members. The list
    // returned below relies on that order, so a member moved in the struct has to move here as
    // well.
    const auto word = [&](uint64_t k) { return pvar_read_u32(t, slot, zep::kRecord + 4 * k); };
    const auto i32 = [&](uint64_t k) { return wrapping_cast<int32_t>(word(k)); };
    const auto f32 = [&](uint64_t k) { return h(pvar_read_word(t, slot, zep::kRecord + 4 * k)); };
    return {word(0), word(1), i32(2), i32(3), i32(4), i32(5), f32(6), f32(7), f32(8), f32(9),
            f32(10), f32(11), f32(12), f32(13), false};
}

// Everything random comes from the one seed in the context, and each draw advances it. The order
// and the number of draws are therefore part of the behaviour: swapping two of them changes this
// particle and whatever draws from the seed afterwards.
void zurorad_emitter_emit(ServicesContext& ctx, uint64_t row, const ZuroradEmitterRecord& r) {
    const MobyRecord& m = ctx.table[row];
    const float rx = h(m.rotation.x), ry = h(m.rotation.y), rz = h(m.rotation.z);
    const float sx = host::sin_f32(rx), cx = host::cos_f32(rx), sy = host::sin_f32(ry), cy = host::cos_f32(ry);
    const float sz = host::sin_f32(rz), cz = host::cos_f32(rz);
    // The first two rows of the rotation matrix for turns about x, y and z, both of unit length.
    // The third is not needed because up uses the world axis.
    const ZuroradEmitterAxis fwd{cy * cz, cy * sz, -sy};
    const ZuroradEmitterAxis side{sx * sy * cz - cx * sz, cx * cz + sx * sy * sz, sx * cy};
    uint32_t& s = ctx.seed;
    // Three position shifts are drawn first; where the third one goes is decided only once the
    // position is built.
    const float j1 = rand_float_host(s, -kZuroradEmitterJitter, kZuroradEmitterJitter);
    const float j2 = rand_float_host(s, -kZuroradEmitterJitter, kZuroradEmitterJitter);
    const float j3 = rand_float_host(s, -kZuroradEmitterJitter, kZuroradEmitterJitter);
    (void)rand_float_host(s, -kZuroradEmitterIdleSpan, kZuroradEmitterIdleSpan);
    // Forward and up speeds start at the record's value and reach 1.2 times it, while the sideways
    // speed is spread evenly to both sides of 0.
    const float a = rand_float_host(s, r.forward1, 1.2f * r.forward1);
    const float b = rand_float_host(s, -r.side1, r.side1);
    const float c = rand_float_host(s, r.up1, 1.2f * r.up1);
    // The end velocity has its own draws with a wider range, up to 1.5 times, so a particle's path
    // can bend over its life.
    const float d = rand_float_host(s, r.forward2, 1.5f * r.forward2);
    const float e = rand_float_host(s, -r.side2, r.side2);
    const float g = rand_float_host(s, r.up2, 1.5f * r.up2);
    const std::array<int32_t, 3> times{r.time1, r.time2, r.time3};
    std::array<float, 3> drawn{};
    for (size_t k = 0; k < 3; ++k) {
        const float base = static_cast<float>(at(times, k));
        // A time of 60 is drawn between 60 and 72, before the frame-time factor is applied.
        at(drawn, k) = rand_float_host(s, base, 1.2f * base);
    }
    const ZuroradEmitterAxis v1 = zurorad_emitter_vector(fwd, side, a, b, c);
    const ZuroradEmitterAxis v2 = zurorad_emitter_vector(fwd, side, d, e, g);
    const MobyRecord& n = ctx.table[row];
    float x = h(n.position.x) + j1, z = h(n.position.z);
    // The built-in record puts the third shift on x as well, so its x can stray by 0.1 in total
    // and its height stays exact. A record from the block spreads the height instead.
    if (r.built_in) {
        x = x + j3;
    } else {
        z = z + j3;
    }
    Type02Params p;
    p.position = {f(x), f(h(n.position.y) + j2), f(z), n.position.w};
    p.velocity = {f(v1[0]), f(v1[1]), f(v1[2])};
    p.start_size = f(r.lane1);
    p.end_velocity = {f(v2[0]), f(v2[1]), f(v2[2])};
    p.end_size = f(r.lane2);
    p.start_colour = r.colour1;
    p.end_colour = r.colour2;
    p.time_a = zurorad_emitter_frames(ctx, drawn[0]);
    p.time_b = zurorad_emitter_frames(ctx, drawn[1]);
    p.time_c = zurorad_emitter_frames(ctx, drawn[2]);
    p.options = -1;
    spawn_particle_type02(ctx, p);
}

// Each tick either counts down or emits, never both.
void zurorad_emitter_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < zep::kBlock) return;
    const int32_t countdown = wrapping_cast<int32_t>(pvar_read_u32(t, slot, zep::kCountdown));
    // An interval of 60 is written on the emitting tick, the next 59 ticks bring it down to 1, and
    // the 60th emits again. A countdown of 1, 0 or below emits now, so an interval of 1 or less
    // gives a particle every tick.
    if (countdown >= 2) {
        pvar_write_u32(t, slot, zep::kCountdown, wrapping_cast<uint32_t>(countdown - 1));
        return;
    }
    const ZuroradEmitterRecord r = zurorad_emitter_record(ctx, slot);
    // The interval is stored as it is, without the frame-time factor that the particle's own times
    // get.
    pvar_write_u32(t, slot, zep::kCountdown, wrapping_cast<uint32_t>(r.interval));
    zurorad_emitter_emit(ctx, slot, r);
}

}  // namespace qz::game
