// The vendor screen's models in a busy frame (the target for the
// whole vendor screen is under 0.3 ms a frame): six models, one in each
// slot, lit with the vendor's light, every model moved each frame so the
// palette and the instance records are uploaded every time.
#include <benchmark/benchmark.h>

#include "qz-engine/tests/support/vendor_models_world.hpp"

namespace qz::engine::vendor_models {
namespace {

void BM_VendorScreenModelsSixSlots(benchmark::State& state) {
    uint64_t moved = 0;
    test_support::VendorModelsWorld run([&](uint64_t) {
        VendorModelsInput in;
        in.models.listed = {test_support::vendor_models_record(20), test_support::vendor_models_record(13)};
        in.models.salesman = test_support::vendor_models_record(21, game::vendor::kScreenNoFrame);
        in.models.world_a = test_support::vendor_models_record(20);
        in.models.world_b = test_support::vendor_models_record(21);
        in.models.popup = test_support::vendor_models_record(40);
        for (game::vendor::ScreenMobyRecord* r : {&in.models.listed[0], &in.models.listed[1], &in.models.salesman,
                                                  &in.models.world_a, &in.models.world_b, &in.models.popup})
            r->position[0] = formats::Ps2Float::from_host(float(moved % 1000) * 0.01f);
        in.light = VendorModelLight{{0.5f, 0.25f, 1.0f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}}}};
        return in;
    });
    for (auto _ : state) {
        ++moved;
        run.step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_VendorScreenModelsSixSlots)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::vendor_models
