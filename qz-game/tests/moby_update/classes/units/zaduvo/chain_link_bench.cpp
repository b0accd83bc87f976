// One tick of a hanging chain of 30 links (every link working: active near
// the camera) over the platform's hub and seven pieces riding on it
// (target: under 40 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/chain_link.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/platform.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_ZaduvoChain30WithPlatform(benchmark::State& state) {
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    // Links take rows 2 to 31 and the hub row 32, so the first link's previous row is the anchor
    // in row 1 and the last link's next row is the hub, with no special case in the loop below.
    constexpr uint64_t kLinks = 30;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kLinks + 9, 4);
    level.with_providers = false;
    level.game.current_level = 9;
    level.game.level_bytes.assign(128, 0);
    // The lowest link hangs at z 41, about 29 from this camera. A longer chain or a higher camera
    // would leave some links beyond the working range of 32, and the bench would time skipped
    // ticks.
    level.view_position = {w(121.0f), w(120.0f), w(70.0f), w(1.0f)};
    const uint64_t anchor = 1, hub = kLinks + 2;
    auto& r = level.table.records;
    r[anchor].class_id = kZaduvoChainAnchorClass;
    r[anchor].state = 1;
    r[anchor].position = {w(120.0f), w(120.0f), w(80.0f), w(1.0f)};
    r[anchor].pvars.assign(zaduvo_chain_anchor_pvar::kBlock, 0);
    for (uint64_t k = 0; k < kLinks; ++k) {
        const uint64_t s = 2 + k;
        MobyRecord& m = r[s];
        m.class_id = kZaduvoChainLinkClass;
        // Starting in state 1 skips the placement tick, so the neighbour rows have to be written
        // here by hand.
        m.state = 1;
        m.always_active = 1;
        m.position = {w(120.0f + 0.01f * float(k)), w(120.0f), w(80.0f - 1.3f * float(k + 1)), w(1.0f)};
        m.pvars.assign(zaduvo_chain_link_pvar::kBlock, 0);
        pvar_write_u32(level.table, s, zaduvo_chain_link_pvar::kPrevious, uint32_t(s - 1));
        pvar_write_u32(level.table, s, zaduvo_chain_link_pvar::kNext, uint32_t(s + 1));
        pvar_write_u32(level.table, s, zaduvo_chain_link_pvar::kPasses, uint32_t(-1));
    }
    for (uint64_t k = 0; k < 8; ++k) {
        const uint64_t s = hub + k;
        MobyRecord& m = r[s];
        // Leaves out the hub's own class 1184: k = 1 and 2 give 1182 and 1183, k = 3 to 7 give
        // 1185 to 1189.
        m.class_id = k == 0 ? kZaduvoPlatformHubClass : uint16_t(k < 3 ? 1181 + k : 1182 + k);
        m.state = 1;
        m.position = {w(120.0f + float(k)), w(120.0f), w(80.0f - 1.3f * float(kLinks + 1)), w(1.0f)};
        m.pvars.assign(144, 0);
        // Stored as the row plus one, 33 for hub row 32, while the links hold plain rows.
        if (k != 0) pvar_write_u32(level.table, s, zaduvo_platform_pvar::kHub, uint32_t(hub + 1));
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        // The level is never rebuilt, so each iteration continues from the chain the last one
        // left.
        ServicesContext ctx = level.context(++frame);
        zaduvo_chain_anchor_update(ctx, anchor);
        for (uint64_t k = 0; k < kLinks; ++k) zaduvo_chain_link_update(ctx, 2 + k);
        for (uint64_t k = 0; k < 8; ++k) zaduvo_platform_update(ctx, hub + k);
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_ZaduvoChain30WithPlatform)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
