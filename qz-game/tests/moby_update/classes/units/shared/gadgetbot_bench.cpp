// The gadgetbots' share of a tick: sixteen bots with one assignment over 40
// candidates (12 of them targets) and their glows, the same sixteen through
// their whole update (target: under 150 us each), and the bubble's mesh near
// the eye (target: under 10 us).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_targets.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

void BM_GadgetbotsAssignAndGlow16(benchmark::State& state) {
    // The 40 mobys split into bots at 1 to 16, targets at 17 to 28 and fillers at 29 to 40. A
    // change to one group's size has to move the first handle of the next.
    test::BotRoom r(40);
    // A four by four square with 2 units between bots: k 5 has remainder 1 and quotient 1, so it
    // stands at (98, 98).
    for (int k = 0; k < 16; ++k) r.bot(1 + k, 96.0f + float(k % 4) * 2.0f, 96.0f + float(k / 4) * 2.0f);
    for (int k = 0; k < 12; ++k)
        r.target(17 + k, 1015, 95.0f + float(k % 4) * 3.0f, 104.0f + float(k / 4) * 2.0f, int16_t(k % 3 + 1));
    for (int k = 0; k < 12; ++k) {
        MobyRecord& m = r.moby(29 + k);
        m.class_id = 400;
        m.state = 1;
        m.flags = 0x1000;
        m.always_active = 1;
        m.position = test::vec(90.0f + float(k), 90.0f, 8.0f);
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        r.ctx.frame = frame++;
        // The links are cleared every round, otherwise later rounds would start with bots that
        // already hold a target and measure less work than the first.
        for (int k = 1; k <= 16; ++k) r.set_u32(k, gadgetbot_pvar::kTargetLink, 0);
        gadgetbot_assign_targets(r.ctx);
        for (uint64_t k = 1; k <= 16; ++k) gadgetbot_glow_update(r.ctx, k);
        // Emptied inside the loop so that the deferred calls do not pile up and slow later rounds.
        r.game().deferred.calls.clear();
        benchmark::DoNotOptimize(r.moby(1).pvars.data());
    }
}
BENCHMARK(BM_GadgetbotsAssignAndGlow16)->Unit(benchmark::kMicrosecond);

// Sixteen working bots through their whole tick, the first due assigning
// the free ones.
void BM_GadgetbotsUpdate16(benchmark::State& state) {
    test::BotRoom r(40);
    for (int k = 0; k < 16; ++k) {
        r.bot(1 + k, 96.0f + float(k % 4) * 2.0f, 96.0f + float(k / 4) * 2.0f);
        // All bits set, which is -1 when read as signed; every region slot below gets the same
        // word, at steps of 4 bytes.
        r.set_u32(1 + k, gadgetbot_pvar::kCandidateGroup, 0xffffffffu);
        for (uint32_t n = 0; n < kGadgetbotRegionSlots; ++n)
            r.set_u32(1 + k, gadgetbot_pvar::kRegionIds + 4 * n, 0xffffffffu);
    }
    for (int k = 0; k < 12; ++k)
        r.target(17 + k, 1015, 95.0f + float(k % 4) * 3.0f, 104.0f + float(k / 4) * 2.0f, int16_t(k % 3 + 1));
    for (int k = 0; k < 12; ++k) {
        MobyRecord& m = r.moby(29 + k);
        m.class_id = 400;
        m.state = 1;
        m.flags = 0x1000;
        m.always_active = 1;
        m.position = test::vec(90.0f + float(k), 90.0f, 8.0f);
    }
    r.ctx.hero.position = test::vec(100, 100, 8);
    uint64_t frame = 1;
    for (auto _ : state) {
        r.ctx.frame = frame++;
        // The time shown covers all sixteen bots, so the target of 150 us each corresponds to 2400
        // us here. Links are not reset between rounds, so state the bots build up carries over
        // into the next one.
        for (uint64_t k = 1; k <= 16; ++k) ririz_gadgetbot_update(r.ctx, k);
        r.game().deferred.calls.clear();
        benchmark::DoNotOptimize(r.moby(1).pvars.data());
    }
}
BENCHMARK(BM_GadgetbotsUpdate16)->Unit(benchmark::kMicrosecond);

void BM_GadgetbotBubbleMesh(benchmark::State& state) {
    test::BotRoom r(1);
    MobyRecord& m = r.moby(1);
    m.state = 1;
    m.pvars.assign(kGadgetbotBubbleBlock, 0);
    m.position = test::vec(100, 100, 8);
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = test::f32(1);
    // This point lies (-4, -3, 1) from the bubble's centre, a distance of about 5.1.
    pvar_write_vec4(r.ctx.table, 1, 0, {test::f32(96), test::f32(97), test::f32(9), test::f32(1)});
    // 57 points about the unit sphere, 42 quads over them.
    BubbleMesh mesh;
    for (int k = 0; k < 57; ++k) {
        // Each point has length 1 for any pair of angles, because the squares of the cosine and
        // sine of b add up to 1 once a is summed out.
        const float a = 0.37f * float(k), b = 0.11f * float(k) - 3.0f;
        const std::array<Ps2Float, 4> p{test::f32(std::cos(a) * std::cos(b)), test::f32(std::sin(a) * std::cos(b)),
                                        test::f32(std::sin(b)), test::f32(1)};
        mesh.positions.push_back(p);
        mesh.second_positions.push_back(p);
        mesh.uvs.push_back({test::f32(float(k) / 57.0f), test::f32(0.5f)});
    }
    for (int q = 0; q < 42; ++q) {
        BubbleQuad quad;
        // Quad q takes four points in a row, so the last one, 41, uses 41 to 44 and stays within
        // the 57. Both index members of a corner get the same number.
        for (int c = 0; c < 4; ++c) quad[c] = {uint16_t(q + c), uint16_t(q + c)};
        mesh.quads.push_back(quad);
        mesh.quad_vectors_a.push_back(mesh.positions[q]);
        mesh.quad_vectors_b.push_back(mesh.positions[q]);
    }
    // The mesh is built once outside the loop; the batch is created and destroyed in every round,
    // so its memory handling is part of the measured time.
    for (auto _ : state) {
        std::optional<FxPrimBatch> batch = gadgetbot_bubble_batch(r.ctx.table, 1, &mesh);
        benchmark::DoNotOptimize(batch);
    }
}
BENCHMARK(BM_GadgetbotBubbleMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
