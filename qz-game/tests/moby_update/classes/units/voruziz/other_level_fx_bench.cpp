// The fighters' contrails: eight visible fighters of one group with their
// full long trails (16 segments of two rings each) drawn by the trails hook
// (target: under 20 us a tick).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/other_level_fx.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_ShipFighterTrailsOfEight(benchmark::State& state) {
    namespace sp = ship_fighter_pvar;
    // All set-up stays outside the timed loop, so the measurement covers building the trails and
    // not filling the records.
    test::MobyRunLevel level = test::MobyRunLevel::plain(12, 0);
    std::vector<uint16_t> members;
    for (uint16_t r = 1; r <= 8; ++r) {
        MobyRecord& m = level.table.records[r];
        m.class_id = kShipFighterClass;
        m.group = 2;
        m.always_active = 1;
        m.pvars.assign(sp::kBlock, 0);
        // Fills both rings up to the end of ring B's 256 bytes with values that differ by fighter
        // and by offset, so no trail is made of equal points.
        for (size_t k = sp::kRingA; k + 4 <= sp::kRingB + 256; k += 4) {
            const float v = static_cast<float>(k) * 0.01f + static_cast<float>(r);
            std::memcpy(m.pvars.data() + k, &v, 4);
        }
        // A full count of 16 gives the longest trail, and the ring index runs from 1 to 8, so the
        // fighters do not all start at the same place in the ring.
        const int32_t count = 16, head = r, phase = 7;
        std::memcpy(m.pvars.data() + sp::kSamples, &count, 4);
        std::memcpy(m.pvars.data() + sp::kRingIndex, &head, 4);
        std::memcpy(m.pvars.data() + sp::kHookFrame, &phase, 4);
        members.push_back(r);
    }
    // Three groups are needed for index 2, the group set on each record, to exist.
    level.game.groups.groups.resize(3);
    level.game.groups.groups[2] = members;
    level.game.trail_length_switch = 1;
    for (auto _ : state) {
        auto batch = ship_fighter_trails_fx_hook(level.table, level.game, 1);
        // Keeps the otherwise unused batch from being optimised away along with the work that
        // built it.
        benchmark::DoNotOptimize(batch);
    }
}
BENCHMARK(BM_ShipFighterTrailsOfEight)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
