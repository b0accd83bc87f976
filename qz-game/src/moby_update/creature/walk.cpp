/*
 * Walks a creature toward a goal, one tick per call, with its tuning and running state in a block
 * of private variables at `base`. creature_goto_point turns the heading, decides whether the
 * creature faces the goal well enough to step, and passes a factor to creature_walk_step. That
 * function updates the walking and falling speeds, probes the ground ahead, makes the move with
 * collision and takes it back if the ground's height differs too much. pvar_init_motion_params
 * fills only the first 48 bytes; the flags, turning values and step countdown lie beyond and must
 * be set separately.
 */
#include "qz-game/src/moby_update/creature/walk.hpp"

#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

using namespace creature_host;

namespace {

// Named here too, so that it overloads any other f in reach.
using creature_host::f;

const float kFallStep = std::bit_cast<float>(0xBB23D70Cu);     // -0.0025000004
// Falling speed after touching ground or being refused a step: still slightly downward, so that
// the next move presses onto the ground again.
const float kLandedFall = std::bit_cast<float>(0xBC23D70Au);   // -0.01
using host::kTwoPi;

void store_le32(std::vector<uint8_t>& block, uint64_t at, uint32_t v) {
    for (uint64_t i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The ground a vertical probe finds, if it counts as ground.
struct FloorProbe {
    bool ground = false;
    float height = 0.0f;
    float slope = 0.0f;
    // Tested by the walk step ahead of `slope`: ground whose normal has no direction is accepted
    // whatever the slope says.
    bool zero_normal = false;
};
FloorProbe probe_down(ServicesContext& ctx, uint64_t row, float x, float y, float top, float bottom, uint32_t flags) {
    const CollisionResult r = collision_segment_query(ctx, point(x, y, top), point(x, y, bottom), 0x22, 1, row);
    FloorProbe p;
    // A hit does not count as ground when the top bit of its surface word is set, or when it is a
    // moby and the flags rule mobys out. Height and slope then stay 0 and must not be read as a
    // floor at 0.
    p.ground = !(r.kind == kHitNone || static_cast<int32_t>(r.surface_word) < 0 ||
                 (r.kind == kHitMoby && (flags & walk_flags::kMobyNoGround) != 0));
    if (!p.ground) return p;
    p.height = f(r.point.z);
    const float nx = f(r.normal.x), ny = f(r.normal.y), nz = f(r.normal.z);
    p.zero_normal = nx == 0.0f && ny == 0.0f && nz == 0.0f;
    p.slope = surface_slope(nx, ny, nz);
    return p;
}

}  // namespace

void pvar_init_motion_params(std::vector<uint8_t>& block, uint64_t base) {
    const uint64_t len = block.size();
    if (strict_add(base, uint64_t{4}) > len)
        fatal("range end index {} out of range for slice of length {}", base + 4, len);
    // The one integer in the block, in units of 1/1024: 640 is a collision radius of 0.625.
    store_le32(block, base, 640);
    const uint64_t end = strict_add(base, uint64_t{48});
    if (end > len) fatal("range end index {} out of range for slice of length {}", end, len);
    // Entry i lands at base + 4 + 4 * i, so the order is the layout: the three zeros are the
    // walking, turning and falling speeds at 16, 20 and 24, and 2.7 at 36 is the top speed.
    const float defaults[] = {1.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 2.7f, 1.57f, 0.1f};
    for (uint64_t i = 0; i < 11; ++i) store_le32(block, base + 4 + 4 * i, std::bit_cast<uint32_t>(defaults[i]));
}

// `factor` scales both the acceleration and the top speed. A refused step returns without writing
// `made`, so the caller has to give it a starting value.
uint32_t creature_walk_step(ServicesContext& ctx, uint64_t row, uint64_t base, float factor,
                            const std::array<float, 4>& goal, std::array<float, 4>& made) {
    MobyArray& t = ctx.table;
    const float accel = pvar_f32(t, row, base + 28);
    const float top = pvar_f32(t, row, base + 36);
    const uint32_t flags = pvar_read_u32(t, row, base + 56);
    const float old_speed = pvar_f32(t, row, base + 16);
    const Vec4 p = vec(t[row].position);

    const float dx = goal[0] - p[0], dy = goal[1] - p[1];
    const float dist = host::sqrt_f32(dy * dy + dx * dx);
    const float a = accel * factor, v = factor * top;
    const float ad = a * dist;
    // Within a distance of 1 the push shrinks with the distance. Once ten such steps would pass
    // the goal, a share of the speed is taken off: with a push of 0.3, an old speed of 0.5, a
    // distance of 2 and a share of 0.3, 0.8 becomes 0.56.
    float s = (a < ad ? a : ad) + old_speed;
    if (10.0f * s > dist) s = s - pvar_f32(t, row, base + 32) * s;
    if (s > v) s = v;
    else if (-v > s) s = -v;
    // Stored before the ground is probed, so a refused step still keeps the new speed.
    set_pvar_f32(t, row, base + 16, s);

    // The step follows the heading and not the line to the goal; steering comes only from turning
    // the heading.
    const float h = (flags & walk_flags::kOwnHeading) != 0 ? pvar_f32(t, row, base + 76) : f(t[row].rotation.z);
    HostPoint4 d = {host::cos_f32(h) * s, host::sin_f32(h) * s, 0.0f, 0.0f};
    if ((flags & walk_flags::kNoGravity) == 0) {
        const float fall = pvar_f32(t, row, base + 24);
        // This tick uses the old falling speed and the increase counts from the next: after a
        // landing the falls are 0.01, then 0.0125, and so on.
        d[2] = fall;
        set_pvar_f32(t, row, base + 24, fall + kFallStep);
    }

    const uint32_t arrived = dist < pvar_f32(t, row, base + 44) ? walk_bits::kArrived : 0;
    const float feet = p[2] - pvar_f32(t, row, base + 48);
    const float probe_top = feet + pvar_f32(t, row, base + 8);
    const float low = feet - pvar_f32(t, row, base + 12);
    // The probe does not go below height 0. With feet at 0.2 and 0.5 allowed each way it runs from
    // 0.7 down to 0.
    const float probe_bottom = low > 0.0f ? low : 0.0f;
    const bool may_drop = (flags & walk_flags::kMayDrop) != 0;
    const float step2 = d[0] * d[0] + d[1] * d[1];

    uint32_t c = 0;
    bool refused = false;
    const FloorProbe pa = probe_down(ctx, row, p[0] + d[0], p[1] + d[1], probe_top, probe_bottom, flags);
    if (!pa.ground) {
        if (may_drop) c = walk_bits::kDropped;
        else refused = true;
    } else if (pa.zero_normal || pa.slope <= 0.5f || host::sqrt_f32(step2) <= 0.1f) {
        c = 0;
    } else {
        // The planned spot is steep, so a second probe looks 0.57 along the step's direction, less
        // whatever share of that length is vertical. Gentle ground there lets the step through;
        // ground steep at both spots is refused unless the creature may drop and both heights lie
        // below its own plus 0.04.
        const float len = host::sqrt_f32(step2 + d[2] * d[2]);
        const float k = len == 0.0f ? 0.0f : 0.57f / len;
        const FloorProbe pb = probe_down(ctx, row, p[0] + d[0] * k, p[1] + d[1] * k, probe_top, probe_bottom, flags);
        const float high = p[2] + 0.04f;
        if (!pb.ground) {
            if (may_drop && pa.height < high) c = walk_bits::kDropped;
            else refused = true;
        } else if (pb.zero_normal || pb.slope < 0.5f) {
            c = 0;
        } else if (may_drop && !(pb.height >= high) && !(pa.height >= high)) {
            c = walk_bits::kDropped;
        } else {
            refused = true;
        }
    }
    // Nothing has moved yet, so returning here leaves the position as it was.
    if (refused) {
        if ((flags & walk_flags::kNoGravity) == 0) set_pvar_f32(t, row, base + 24, kLandedFall);
        return walk_bits::kRefusedOrUndone | walk_bits::kBlocked | arrived;
    }

    const float planned = host::sqrt_f32(step2);
    const float ux = planned == 0.0f ? 0.0f : d[0] / planned, uy = planned == 0.0f ? 0.0f : d[1] / planned;
    const float radius = static_cast<float>(pvar_i32(t, row, base)) * 0.0009765625f;
    HostPoint4 moved = d;
    const uint32_t m = moby_move_collide(ctx, row, pvar_f32(t, row, base + 4), radius, pvar_f32(t, row, base + 48),
                                         moved, flags);
    // Without this reset the falling speed would keep growing while the creature stands.
    if ((m & move_bits::kGround) != 0) set_pvar_f32(t, row, base + 24, kLandedFall);
    if ((m & move_bits::kCorrected) != 0) {
        // Blocked means that less than a fifth of the planned length was made in the planned
        // direction: of 0.3 planned, 0.05 is blocked and 0.07 is not.
        const bool blocked = 0.2f * planned > ux * moved[0] + uy * moved[1];
        const Vec4 now = vec(t[row].position);
        const CollisionResult below =
            collision_segment_query(ctx, point(now[0], now[1], now[2] + 0.5f), point(now[0], now[1], 0.01f), 0x2, 0, 0);
        const float g = below.kind == kHitNone ? 0.0f : f(below.point.z);
        // Compares the height before the move with the ground under the new place. With 0.5
        // allowed, an old height of 3 over ground at 2.4 puts the position back; the speeds in the
        // block are not restored.
        if (p[2] - g > pvar_f32(t, row, base + 8) || g - p[2] > pvar_f32(t, row, base + 12)) {
            t[row].position = words(p);
            c |= 0x23;
        } else {
            c |= walk_bits::kCorrected;
            if (blocked) c |= walk_bits::kBlocked;
        }
    }
    made = moved;
    return c | arrived;
}

uint32_t creature_goto_point(ServicesContext& ctx, uint64_t row, uint64_t base, const std::array<float, 4>& goal,
                             std::array<float, 4>& made) {
    MobyArray& t = ctx.table;
    made = {0.0f, 0.0f, 0.0f, 0.0f};
    const Vec4 p = vec(t[row].position);
    const float dz = p[2] - goal[2], dy = p[1] - goal[1], dx = p[0] - goal[0];
    // This distance includes height, while the walk step measures arrival on the ground plane
    // only. Either one sets the arrived bit, so a goal straight overhead can count as reached once
    // a step is taken.
    const bool near = pvar_f32(t, row, base + 44) > host::sqrt_f32(dz * dz + (dy * dy + dx * dx));
    const float gy = goal[1] - p[1], gx = goal[0] - p[0];
    const float a = gy == 0.0f && gx == 0.0f ? 0.0f : host::atan2_f32(gy, gx);
    const float heading = moby_turn_damped(ctx, row, a, pvar_f32(t, row, base + 60), pvar_f32(t, row, base + 64),
                                           pvar_f32(t, row, base + 68), base + 20);
    float e = a - heading;
    e = e < 0.0f ? -e : e;
    // Folds the difference back into 0 to pi: a target of 3 and a heading of -3 differ by 6, which
    // becomes about 0.28.
    if (e >= creature_pi()) e = kTwoPi - e;
    const float walk_angle = pvar_f32(t, row, base + 40);
    uint32_t bits = near ? walk_bits::kArrived : 0;
    if (e >= walk_angle) bits |= walk_bits::kFacingAway;

    const int32_t n = scaled_frames(ctx, 4);
    const int32_t ticks = pvar_i32(t, row, base + 72);
    int32_t left = (ticks > 1 ? ticks : 1) - 1;
    // Facing the goal refills the countdown, so stepping goes on briefly after the facing is lost.
    // With n = 4 three more calls still step; the one that brings the count to 0 returns, and from
    // then on the creature only turns.
    if (e < walk_angle && n > left) left = n;
    pvar_write_u32(t, row, base + 72, static_cast<uint32_t>(left));
    if (left == 0) return bits;

    // The factor is 1 when facing the goal exactly, 0.5 at half the walk angle and 0 at the walk
    // angle itself.
    uint32_t r = creature_walk_step(ctx, row, base, (walk_angle - e) / walk_angle, goal, made);
    // Being blocked is reported only when the creature faces the goal to within 0.1 radians; while
    // it is still turning, a wall may simply lie off the way to the goal.
    if (e > 0.1f) r &= ~walk_bits::kBlocked;
    return bits | r;
}

}  // namespace qz::game
