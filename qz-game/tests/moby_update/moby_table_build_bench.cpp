// The moby table of a level with 2,000 placed instances, built as level start
// builds it (target: under 2 ms).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/tests/support/placed_mobys.hpp"

namespace qz::game {
namespace {

// Synthetic instances are turned into records and then gameplay bytes once, outside the timed
// loop, so an iteration pays only for copying the templates and building the table.
void BM_BuildMobyTable2000(benchmark::State& state) {
    std::vector<test::Placed> placed;
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < 2000; ++i) {
        test::Placed p;
        p.class_id = i % 40;
        p.spawn_id = i;
        p.placement = i % 7 == 0 ? 4 : 0;
        // Lays the instances on a grid 50 wide and 40 deep: i = 123 lands at (23, 2, 1).
        p.position = {float(i % 50), float(i / 50), 1.0f};
        p.mode_bits = i % 11 == 0 ? 0x8000 : 0;
        if (i % 3 == 0) {
            // The index is taken before the push, so it names the block about to be added: i = 6
            // gets pvar 2.
            p.pvar = int32_t(blocks.size());
            blocks.push_back(std::vector<uint8_t>(64, uint8_t(i)));
        }
        placed.push_back(p);
    }
    const auto instances = test::records_of(placed);
    const auto gameplay = test::gameplay_of(instances, 256, blocks);
    ClassTemplateTable base;
    // Must cover the i % 40 class ids above, so that each instance has a template.
    for (uint16_t id = 0; id < 40; ++id) {
        ClassTemplate t;
        t.class_id = id;
        t.spawn.has_update = id % 2;
        t.spawn.scale = formats::Ps2Float::from_host(1.5f);
        t.spawn.anim_mode = uint8_t(id % 3);
        t.spawn.simple = id % 9 == 0;
        base.emplace(id, t);
    }
    std::vector<std::vector<uint8_t>> levels(2, std::vector<uint8_t>(kLevelSaveSectionSize));
    for (auto _ : state) {
        // A fresh copy per iteration keeps changes made by one build out of the next.
        ClassTemplateTable templates = base;
        auto r = build_moby_table({instances, gameplay}, templates, std::nullopt,
                                  std::span<const std::vector<uint8_t>>(levels), 1, nullptr, std::nullopt);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_BuildMobyTable2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
