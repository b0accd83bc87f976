// A placement pass and its animation for 20 items on the hero.
#include <benchmark/benchmark.h>

#include "platform/src/world.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_attach/attach_plugin.hpp"
#include "qz-engine/tests/support/attach_level.hpp"

namespace qz::engine {
namespace {

using test_support::attach_class_block;

// Gives the pass the same worn set on each call, while the frame counter moves on and the hand's
// frame alternates between 0 and 1, so successive passes do not get identical input.
struct BenchGame final : HeroItemSource {
    uint32_t step = 0;
    std::optional<HeroItemInputs> inputs(const platform::World&) override {
        HeroItemInputs in;
        ItemBlock hand;
        hand.class_id = 71;
        hand.state.current_frame = static_cast<uint8_t>(step % 2);
        in.hand = hand;
        in.back = BackBlock{1, 0x10203040, 607, ItemBlock{}};
        in.zinko = ItemBlock{};
        in.boots_item = 28;
        in.frame_counter = step++;
        return in;
    }
};

void BM_HeroItemsPassAndAnimation(benchmark::State& state) {
    test_support::AttachLevel level;
    level.add_worn_classes();
    // Ids 300 to 312 are 13 gadgets; with the seven items the other classes give, that makes 20.
    for (uint32_t id = 300; id < 313; ++id) level.add_gadget(id, attach_class_block(1, 2));
    auto setup = build_attached_items(level.view());
    // SkipWithError does not leave the function, so the return is needed before `setup` is used
    // further.
    if (!setup || setup->attach.items.size() != 20) {
        state.SkipWithError("the set-up did not give 20 items");
        return;
    }
    platform::World w;
    platform::StorageBuffers buffers;
    setup->attach.group = std::make_shared<MobyGroupRenderState>();
    // The handles are taken before `buffers` is moved into the world, and the group is filled
    // before `attach` is.
    setup->attach.group->palette_buffer = buffers.add({{}, "palette"});
    setup->attach.group->instance_buffer = buffers.add({{}, "instances"});
    w.insert_resource(std::move(buffers));
    w.insert_resource(std::move(setup->attach));
    LevelData data;
    data.class_data = level.data;
    w.insert_resource(std::move(data));
    w.insert_resource(level.anim);
    BenchGame game;
    ItemPoseFrameBuilder poses;
    for (auto _ : state) {
        update_hero_items(w, game, poses);
        animate_hero_items(w);
        // Applying the commands inside the loop counts their cost in the measured time.
        w.apply_commands();
    }
}
BENCHMARK(BM_HeroItemsPassAndAnimation)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
