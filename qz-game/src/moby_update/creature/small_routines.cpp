/*
 * Moves, tilts and silences mobys through a few independent routines that keep their state in the
 * private block between calls. The bobbing and rocking routines take the offsets of their words
 * from the caller, while the tilt easing, the two voices and the tumble use fixed ones. The camera
 * anchor is the exception: it lives in the game state, shared by all callers, and stays as it is
 * while its set byte is nonzero.
 */
#include "qz-game/src/moby_update/creature/small_routines.hpp"

#include <bit>
#include <limits>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using namespace creature_host;

constexpr uint64_t kTiltTargetX = 76, kTiltTargetY = 80;
constexpr uint64_t kVoiceA = 264, kVoiceB = 268;
constexpr uint32_t kNoVoice = 0xFFFFFFFFu;

// A word of the block, each byte tested in turn.
float small_block_word(const std::vector<uint8_t>& block, uint64_t offset) {
    // The lowest address gives the lowest byte, and the assembled bits are then read as a float.
    uint32_t w = 0;
    for (uint64_t i = 0; i < 4; ++i) w |= uint32_t{at(block, offset + i)} << (8 * i);
    return std::bit_cast<float>(w);
}

}  // namespace

float moby_bob_z(ServicesContext& ctx, uint64_t row, float amplitude, float step, uint64_t phase_offset,
                 uint64_t height_offset) {
    MobyArray& t = ctx.table;
    const float phase = wrap_angle(step + pvar_f32(t, row, phase_offset));
    set_pvar_f32(t, row, phase_offset, phase);
    const float old = pvar_f32(t, row, height_offset);
    const float now = amplitude * host::sin_f32(phase);
    set_pvar_f32(t, row, height_offset, now);
    MobyRecord& m = t[row];
    // Taking off the height added last time recovers the base, so moves made elsewhere between
    // calls are kept. With z 10.5, old 0.5 and now -0.2 the base is 10 and z becomes 9.8. The
    // height word has to match what z already contains on the first call too, or the base is off
    // by the difference.
    const float base = m.position.z.to_host() - old;
    m.position.z = w(now + base);
    return base;
}

void moby_wobble_tilt(ServicesContext& ctx, uint64_t row, float amplitude, float phase_step, float direction_step,
                      uint64_t phase_offset, uint64_t direction_offset) {
    MobyArray& t = ctx.table;
    const float d = pvar_f32(t, row, direction_offset);
    const float p = pvar_f32(t, row, phase_offset);
    // The tilt uses the phase and direction as stored, and both advance only afterwards. A
    // direction of 0 puts the whole lean into the y rotation, a quarter turn puts it into x.
    const float m = amplitude * host::sin_f32(p);
    t[row].rotation.x = w(host::sin_f32(d) * m);
    t[row].rotation.y = w(m * host::cos_f32(d));
    set_pvar_f32(t, row, phase_offset, wrap_angle(phase_step + p));
    set_pvar_f32(t, row, direction_offset, wrap_angle(direction_step + d));
}

void moby_smooth_tilt(MobyRecord& moby) {
    const float tx = small_block_word(moby.pvars, kTiltTargetX);
    const float ty = small_block_word(moby.pvars, kTiltTargetY);
    const float x = moby.rotation.x.to_host();
    // Wrapping the difference first takes the short way round: from 3.0 to -3.0 it is -6.0, which
    // wraps to about 0.283, so x moves on to 3.028 rather than back through 0. Each call covers a
    // tenth of what is left, so the approach slows near the target.
    moby.rotation.x = w(wrap_angle(x + wrap_angle(tx - x) * 0.1f));
    const float y = moby.rotation.y.to_host();
    moby.rotation.y = w(wrap_angle(y + wrap_angle(ty - y) * 0.1f));
}

void camera_anchor_on_ground(ServicesContext& ctx, uint64_t row, float distance, float height) {
    FrontPoint& anchor = ctx.game.front_point;
    if ((anchor.set & 0xFF) != 0) return;
    const MobyRecord& m = ctx.table[row];
    float ax = m.matrix[0].to_host(), ay = m.matrix[1].to_host(), az = m.matrix[2].to_host();
    const float mag = (ax * ax + ay * ay) + az * az;
    // The first matrix row is brought to the length `distance`; a zero row cannot be scaled and
    // leaves the anchor straight above or below the moby.
    if (mag != 0.0f) {
        const float k = distance / host::sqrt_f32(mag);
        ax *= k, ay *= k, az *= k;
    } else {
        ax = ay = az = 0.0f;
    }
    const Vec4 p = vec(m.position);
    const float x = flushed(p[0] + ax);
    const float y = flushed(p[1] + ay);
    const float z = flushed((az + p[2]) + height);
    const float fourth = flushed(p[3]);
    // The search runs down from half a unit above the raised point to z 0.01. Without a hit the
    // ground counts as 0.
    const Ps2Vec top{w(x), w(y), formats::ps2_add(w(z), w(0.5f)), w(fourth)};
    const Ps2Vec bottom{w(x), w(y), w(0.01f), w(fourth)};
    const CollisionResult hit = collision_segment_query(ctx, top, bottom, 0x2, 0, 0);
    const float ground = hit.kind == kHitNone ? 0.0f : finite_or_limit(hit.point.z.to_host());
    anchor.set = 1;
    anchor.position = {x, y, ground};
    // The added constant is about 3.14159, half a turn, so the anchor looks back along the moby's
    // heading.
    anchor.heading = wrap_angle(m.rotation.z.to_host() + std::bit_cast<float>(0x40490FD0u));
}

void moby_stop_two_sounds(ServicesContext& ctx, uint64_t row) {
    for (const uint64_t offset : {kVoiceA, kVoiceB}) {
        const uint32_t voice = pvar_read_u32(ctx.table, row, offset);
        // The row goes along with the voice as its owner. Both words are reset even without a
        // sound service, so a second call finds nothing to release.
        if (voice != kNoVoice && ctx.sound != nullptr) ctx.sound->release_voice(voice, wrapping_cast<uint32_t>(row));
        pvar_write_u32(ctx.table, row, offset, kNoVoice);
    }
}

void tumble_init(ServicesContext& ctx, uint64_t row, const Ps2Vec& a, const Ps2Vec& b, int32_t frames) {
    pvar_ensure_len(ctx, row, 64);
    MobyArray& t = ctx.table;
    t[row].state = 1;
    pvar_write_vec4(t, row, 48, a);
    pvar_write_vec4(t, row, 16, b);
    pvar_write_u32(t, row, 0, wrapping_cast<uint32_t>(scaled_frames(ctx, frames)));
    // The two bounds differ only in the sign bit, so the spin can go either way; the three draws
    // follow the order of the offsets.
    const Ps2Float lo{0xBD8EFA36u}, hi{0x3D8EFA36u};
    for (const uint64_t offset : {32u, 36u, 40u}) pvar_write_f32(t, row, offset, ps2_rand_float(ctx.seed, lo, hi));
}

}  // namespace qz::game
