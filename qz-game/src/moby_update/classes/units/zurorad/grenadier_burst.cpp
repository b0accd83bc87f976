// The grenadier's death burst: the smoke along its body and the puffs.
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier_burst.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace gbh = creature_host;

// The body points in the grenadier's frame: (a, b, c) along its three rows
// and the point's radius.
constexpr std::array<std::array<float, 4>, kGrenadierBurstPoints> kBurstPoints{{
    {0.0f, 0.0f, 0.187f, 0.172f},      {-0.545f, 0.0f, 0.3f, 0.2f},       {-0.583f, 0.0f, 0.599f, 0.115f},
    {-0.865f, 0.0f, 0.295f, 0.115f},   {0.0f, -0.095f, 0.176f, 0.099f},   {0.207f, -0.144f, 0.175f, 0.117f},
    {0.524f, -0.211f, 0.193f, 0.19f},  {0.628f, -0.236f, 0.412f, 0.117f}, {0.0f, 0.095f, 0.176f, 0.099f},
    {0.207f, 0.122f, 0.175f, 0.117f},  {0.524f, 0.174f, 0.193f, 0.19f},   {0.588f, 0.195f, 0.452f, 0.117f},
    {-0.525f, -0.233f, 0.308f, 0.128f}, {0.0f, -0.664f, 0.062f, 0.21f},   {-0.525f, 0.256f, 0.308f, 0.128f},
    {0.078f, 0.528f, 0.062f, 0.21f},   {-0.499f, -0.215f, 0.088f, 0.142f}, {-0.844f, -0.183f, 0.088f, 0.142f},
    {-0.869f, -0.198f, 0.128f, 0.066f}, {-1.39f, -0.2f, 0.087f, 0.066f},  {-0.499f, 0.155f, 0.088f, 0.142f},
    {-0.786f, 0.183f, 0.088f, 0.142f}, {-0.886f, 0.215f, 0.128f, 0.066f}, {-1.757f, 0.266f, 0.048f, 0.066f},
}};

// A line between two entries of kBurstPoints, with n smoke particles along it. Points may be
// shared: 5, 6, 9 and 10 end one segment and begin the next, so they get two puffs.
struct BurstSegment {
    uint64_t a, b;
    int32_t n;
};
// The counts add up to 172 smoke particles, and the fourteen pairs of ends to 28 puffs. The order
// of the entries fixes the order of the random draws, so moving one changes the look of the burst
// for a given seed.
constexpr std::array<BurstSegment, kGrenadierBurstSegments> kBurstSegments{{
    {0, 1, 10}, {2, 3, 10}, {4, 5, 10}, {5, 6, 10}, {6, 7, 8}, {8, 9, 10}, {9, 10, 10},
    {10, 11, 8}, {12, 13, 20}, {14, 15, 20}, {16, 17, 8}, {20, 21, 8}, {18, 19, 20}, {22, 23, 20},
}};

using BurstFrame = std::array<std::array<float, 3>, 4>;  // three rows, then the position

// Copies the three axes and the position out of the record. The matrix has four words to a row,
// hence 4 * r + i, and the fourth is skipped. As a copy, the frame stays the same while the
// particles are spawned.
BurstFrame frame_of(const MobyRecord& m) {
    BurstFrame f{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < 3; ++i) qz::at(qz::at(f, r), i) = gbh::f(qz::at(m.matrix, 4 * r + i));
    const gbh::Vec4 p = gbh::vec(m.position);
    f[3] = {p[0], p[1], p[2]};
    return f;
}

std::array<float, 4> point_in(const BurstFrame& f, uint64_t k) {
    const std::array<float, 4>& q = qz::at(kBurstPoints, k);
    std::array<float, 4> out{0.0f, 0.0f, 0.0f, 1.0f};
    // With unit axes and the position (10, 20, 5), point 1 (-0.545, 0, 0.3) lands at (9.455, 20,
    // 5.3). The brackets fix the order of the additions, and another order can change the last bit
    // of the result.
    for (size_t i = 0; i < 3; ++i) out[i] = ((q[2] * f[2][i]) + ((q[1] * f[1][i]) + (q[0] * f[0][i]))) + f[3][i];
    return out;
}

float burst_rand(ServicesContext& ctx, float a, float b) { return gbh::f(ps2_rand_float(ctx.seed, gbh::w(a), gbh::w(b))); }

// Spawns one smoke particle with a small random drift and shade. The draws share ctx.seed, so
// their order is part of the result: a draw added or moved shifts all that follow.
void burst_particle(ServicesContext& ctx, const std::array<float, 4>& p, float size) {
    const float vx = gbh::f(ps2_rand_signed(ctx.seed, gbh::w(0.0f), gbh::w(0.005f)));
    const float vy = gbh::f(ps2_rand_signed(ctx.seed, gbh::w(0.0f), gbh::w(0.005f)));
    const float vz = burst_rand(ctx, 0.0005f, 0.005f);
    // Two steps are taken by hand and the seed is stored afterwards; the next draw must come after
    // that store or it would repeat these numbers.
    const uint32_t first = rand_step(ctx.seed), second = rand_step(first);
    ctx.seed = second;
    // Alpha falls in 48 to 112 and grey in 48 to 127, so both fit a byte and can be packed without
    // spilling into their neighbours.
    const uint32_t alpha = rand_field15(first) % 65u + 48u, grey = rand_field15(second) % 80u + 48u;
    const float growth = burst_rand(ctx, 1.0f, 1.02f);
    // The remainder 0 to 4 less 2 gives a spin from -2 to 2.
    const int32_t spin = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 5u) - 2;
    const Type23Words shape{gbh::w(0.1f), gbh::w(1.0f), gbh::w(growth), gbh::w(size)};
    // Alpha sits in the top byte and the grey is repeated in the three below: alpha 48 and grey 64
    // give 0x30404040.
    const uint32_t colour = alpha << 24 | grey << 16 | grey << 8 | grey;
    const auto [spawned, index] = spawn_particle_type23(ctx, shape, gbh::point(p[0], p[1], p[2], 1.0f), spin,
                                                        gbh::point(vx, vy, vz, 1.0f), colour);
    // A refused spawn ends here with the draws above already spent, and the two possible draws
    // below are not made.
    if (!spawned) {
        // The wrapper counts a refusal; without a particle system it is counted here.
        if (ctx.particles == nullptr) particle_spawn_failed(ctx.game);
        return;
    }
    Particle& made = qz::at(ctx.particles->particles, index);
    // One random bit decides whether the particle gets the other blend and a lighter range of
    // grey.
    if (rand_bit16(rand_next(ctx.seed))) {
        // k is 96 to 224; the product with 0x010101 copies it into three bytes without a carry, so
        // 96 becomes 0x606060. The alpha stays the one drawn before.
        const uint32_t k = rand_field15(rand_next(ctx.seed)) % 129u + 96u;
        made.set_blend(68);
        made.set_u32(4, alpha << 24 | k * 0x010101u);
    }
    made.set_frames_u16(0);
    made.set_puff_phase(2);
    made.set_puff_peak_alpha(static_cast<uint8_t>(alpha));
    made.set_puff_fade_frames(0);
}

// Spawns one puff that drifts upwards at 0.01 to 0.03 and lives 10 to 20 scaled frames.
void burst_puff(ServicesContext& ctx, const std::array<float, 4>& p, float parameter) {
    const float first = gbh::f(ps2_rand_angle(ctx.seed));
    const float second = gbh::f(ps2_rand_angle(ctx.seed));
    const float vz = burst_rand(ctx, 0.01f, 0.03f);
    const int32_t life = ps2_rand_range(ctx.seed, gbh::scaled_frames(ctx, 10), gbh::scaled_frames(ctx, 20));
    spawn_particle_type21(ctx, gbh::w(parameter), gbh::point(p[0], p[1], p[2], 1.0f),
                          gbh::point(host::cos_f32(first) * 0.05f, host::sin_f32(second) * 0.05f, vz, 0.0f),
                          0x4F007FFFu, 0x1FFFFFFFu, life, 1);
}

}  // namespace

// Builds the frame anew on each call from the record's present matrix and position; k must be
// below kGrenadierBurstPoints.
std::array<float, 4> grenadier_burst_point(const ServicesContext& ctx, uint64_t moby, uint64_t k) {
    return point_in(frame_of(ctx.table[moby]), k);
}

bool grenadier_death_burst(ServicesContext& ctx, uint64_t moby) {
    // While the knock-back still runs, the tick ends with true and the grenadier lives on in state
    // 99.
    if ((creature_jump_step(ctx, moby, grenadier_pv::kMotion) & jump_bits::kAnimEnded) == 0) return true;
    grenadier_burst_now(ctx, moby);
    return false;
}

void grenadier_burst_now(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    t[moby].anim.speed = gbh::w(0.0f);
    t[moby].state = grenadier_state::kBurstDone;
    t[moby].kept_in_grid = 0;
    // One frame serves all segments, so the whole burst comes from a single pose.
    const BurstFrame f = frame_of(t[moby]);
    for (const BurstSegment& s : kBurstSegments) {
        const std::array<float, 4> pa = point_in(f, s.a), pb = point_in(f, s.b);
        if (s.n > 0) {
            // The step is a fraction 1/n of the segment, so the smoke starts at point a and stops
            // one step short of b: with n = 10 it lies at 0 to 9 tenths. The test on n above keeps
            // the division from meeting 0.
            const float inv = 1.0f / static_cast<float>(s.n);
            const std::array<float, 3> step{(pb[0] - pa[0]) * inv, (pb[1] - pa[1]) * inv, (pb[2] - pa[2]) * inv};
            const float ra = qz::at(kBurstPoints, s.a)[3] * 1.75f, rb = qz::at(kBurstPoints, s.b)[3] * 1.75f;
            const float size = ra * 210000.0f + (rb - ra) / static_cast<float>(s.n);
            for (int32_t j = 0; j < s.n; ++j) {
                const float fj = static_cast<float>(j);
                burst_particle(ctx, {pa[0] + fj * step[0], pa[1] + fj * step[1], pa[2] + fj * step[2], 1.0f}, size);
            }
        }
        burst_puff(ctx, pa, 10000.0f);
        burst_puff(ctx, pb, 20000.0f);
    }
    // Last, since the loop needs the grenadier's slot for nothing more; callers must not go on
    // with it afterwards.
    despawn_moby(ctx, moby);
}

}  // namespace qz::game
