/*
 * A call runs in three stages: it turns the facing toward the wander heading or draws a new
 * heading, steps one stride along the facing, then adjusts the heading from the place reached. The
 * private-variable block carries the heading, the turning flag and the remaining ticks from call
 * to call. The last stage can replace a turn the first has just begun, and its heading shows in
 * the facing from the next call on.
 */
#include "qz-game/src/moby_update/creature/wander.hpp"

#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using namespace creature_host;

namespace {

// Named here too, so that it overloads any other f in reach.
using creature_host::f;
using host::angle_of;

const float kQuarterPi = std::bit_cast<float>(0x3F490FDBu);    // 0.7853982
const float kFiveSixthsPi = std::bit_cast<float>(0x40278D36u); // 2.6179938
const float kSixthPi = std::bit_cast<float>(0x3F060A92u);      // 0.5235988

// The tick range comes with the level's moby data. A least length one more
// than the greatest leaves the console's range draw nothing to divide by; the
// draw still steps the generator and the turn takes the least length, so the
// random sequence and every valid range stay as they are.
int32_t wander_turn_ticks(uint32_t& seed, int16_t least, int16_t most) {
    // The sum is taken in 32 bits, so a greatest length of 32767 does not wrap to -32768.
    if (int32_t{least} == int32_t{most} + 1) {
        rand_next(seed);
        return least;
    }
    return ps2_rand_range(seed, least, most);
}

}  // namespace

void creature_wander_step(ServicesContext& ctx, uint64_t row, float step_height, float max_climb, uint64_t base) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const uint16_t turning = pvar_read_u16(t, row, base + 40);
    if (turning != 0) {
        const float heading = f(m.rotation.z);
        // The difference is wrapped because the heading drawn below is stored as a plain sum.
        const float e = wrap_angle(pvar_f32(t, row, base + 36) - heading);
        m.rotation.z = w(wrap_angle(heading + limited_clamp(e, pvar_f32(t, row, base + 24))));
        const int16_t ticks = pvar_i16(t, row, base + 42);
        // A turn of 3 ticks turns on three calls, leaving 2, 1 and then 0 with the flag cleared. A
        // length of 0 or less still gives one turning call.
        if (ticks >= 2) {
            pvar_write_u16(t, row, base + 42, static_cast<uint16_t>(ticks - 1));
        } else {
            pvar_write_u16(t, row, base + 42, 0);
            pvar_write_u16(t, row, base + 40, 0);
        }
    } else {
        const float turn = f(ps2_rand_signed(ctx.seed, w(kQuarterPi), w(kFiveSixthsPi)));
        set_pvar_f32(t, row, base + 36, turn + pvar_f32(t, row, base + 36));
        const int32_t ticks = wander_turn_ticks(ctx.seed, pvar_i16(t, row, base + 44), pvar_i16(t, row, base + 46));
        pvar_write_u16(t, row, base + 42, static_cast<uint16_t>(ticks));
        pvar_write_u16(t, row, base + 40, 1);
    }

    const Vec4 p = vec(m.position);
    // The stride follows the facing, not the wander heading, so the path curves while a turn is
    // under way.
    const float h = f(m.rotation.z), stride = pvar_f32(t, row, base + 20);
    HostPoint4 proposed = {p[0] + host::cos_f32(h) * stride, p[1] + host::sin_f32(h) * stride, p[2], p[3]};
    HostPoint4 c = p;
    GroundStepParams params;
    params.step_height = step_height;
    params.radius = pvar_f32(t, row, base + 16);
    params.max_climb = max_climb;
    params.max_slope = kSixthPi;
    const uint32_t r = creature_ground_step(ctx, row, params, c, &proposed, 0);

    // The height comes from a segment that starts 0.5 above the place reached and ends at z 0.01;
    // with no hit the creature stands at z 0.
    const CollisionResult below =
        collision_segment_query(ctx, point(c[0], c[1], c[2] + 0.5f), point(c[0], c[1], 0.01f), 0x2, 0, 0);
    c[2] = below.kind == kHitNone ? 0.0f : f(below.point.z);
    t[row].position = words(c);
    const Vec4 home = pvar_vec(t, row, base);

    // Any step result but 1 sends the creature home without the distance tests.
    bool go_home = r != 1;
    if (!go_home) {
        const float hx = c[0] - home[0], hy = c[1] - home[1];
        if (host::sqrt_f32(hy * hy + hx * hx) > pvar_f32(t, row, base + 28)) {
            go_home = true;
        } else {
            const float ex = c[0] - f(ctx.hero.position.x), ey = c[1] - f(ctx.hero.position.y);
            const float s = host::sqrt_f32(ey * ey + ex * ex);
            const float shy = pvar_f32(t, row, base + 32);
            // The strict test also keeps the division from a zero radius. The pull away weakens
            // close to the hero: with a radius of 4 and a distance of 1, k is 0.25 and the heading
            // moves a quarter of the way.
            if (shy > s) {
                const float a = angle_of(ey, ex);
                const float k = s / shy;
                const float wh = pvar_f32(t, row, base + 36);
                set_pvar_f32(t, row, base + 36, wrap_angle(wh + k * wrap_angle(a - wh)));
            }
        }
    }
    // This overwrites the ticks of a turn already running or drawn in this call.
    if (go_home) {
        set_pvar_f32(t, row, base + 36, angle_of(home[1] - c[1], home[0] - c[0]));
        const int32_t ticks = ps2_rand_range(ctx.seed, scaled_frames(ctx, 30), scaled_frames(ctx, 90));
        pvar_write_u16(t, row, base + 42, static_cast<uint16_t>(ticks));
        pvar_write_u16(t, row, base + 40, 1);
    }
}

}  // namespace qz::game
