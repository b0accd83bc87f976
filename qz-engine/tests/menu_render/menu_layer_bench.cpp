// The menu layer's frame with the 14 frame-moby slots of a 48-joint class
// (target under 0.2 ms): every slot shown, posed from its box's animation
// state and placed; the boxes' phases move every frame, or stand still (a
// still menu uploads nothing).
#include <benchmark/benchmark.h>

#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/menu_render/frame_mobys.hpp"
#include "qz-engine/src/menu_render/menu_layer.hpp"
#include "qz-formats/tests/support/anim_random.hpp"

namespace qz::engine::menu_render {
namespace {

// Holds a world with the least the layer's step needs to draw an open pause menu, built in full by
// the constructor so the timed loop only changes box phases. The palette handle is kept so the
// benchmark can tell from the buffer's version whether poses were uploaded.
struct MenuLayerBenchWorld {
    platform::World w;
    platform::Handle<platform::StorageBuffer> palette;
    MenuLayerBenchWorld() {
        w.insert_resource(platform::Images{});
        w.insert_resource(platform::PrimaryWindow{});
        MenuRt rt;
        spawn_menu_layer(w, rt);
        spawn_menu_snapshot_node(w, rt);
        // The layer's step does nothing without a FlyCam camera, so one must exist before the
        // first run.
        const platform::Entity camera = w.spawn();
        w.insert(camera, FlyCam{});
        w.insert(camera, platform::Transform::from_translation({10, 20, 30}));
        platform::StorageBuffers& buffers = w.insert_resource(platform::StorageBuffers{});
        FrameMobySetup setup;
        setup.palette_slots = 48;
        setup.frame = menu_frame_matrix(formats::Ps2Float::from_host(2048.0f));
        setup.view = menu_view_matrix();
        setup.light = formats::MobyLightMatrices{};
        prepare_frame_mobys(setup, MobyLevelData{}, formats::LevelMobyClass{}, buffers, {}, nullptr);
        // One entity for each slot, pushed in slot order: groups[i] is what the step shows or
        // hides for slot i.
        for (size_t i = 0; i < kFrameMobySlots; ++i) {
            const platform::Entity e = w.spawn();
            w.insert(e, platform::Visibility::Hidden);
            setup.groups.push_back({e});
        }
        palette = setup.group->palette_buffer;
        // A pose is written only if it fits whole in the buffer, so there is room for 14 slots of
        // 48 matrices at 64 bytes each, 43008 bytes.
        buffers.get_mut(palette)->bytes.assign(kFrameMobySlots * 48 * 64, 0);
        buffers.get_mut(setup.group->instance_buffer)->bytes.assign(kFrameMobySlots * kMobyInstanceBytes, 0);
        rt.frame_mobys = std::move(setup);
        rt.mode = 3;
        w.insert_resource(std::move(rt));

        formats::test::AnimRandom random{66, true};
        game::FrameModel model;
        model.pose = random.pose_class(48);
        game::PauseFrame frame = game::pause_frame_new(model, false);
        std::array<game::FrameBox, game::kPauseFrameBoxes> boxes{};
        for (game::FrameBox& box : boxes) {
            box.anim = random.state(frame.model.pose);
            if (box.anim.current_sequence == formats::kSnapshotSequence) box.anim.current_sequence = 0;
        }
        frame.boxes = boxes;
        gameplay::Play play;
        play.pause = std::make_shared<gameplay::PauseRun>();
        play.pause->menu = game::PauseMenu{};
        play.pause->menu->frame = frame;
        // Slot 6 stays hidden without this, and only 13 slots would be posed.
        play.pause->menu->slot6_shown = 1;
        w.insert_resource(std::move(play));
    }
    game::PauseFrame& frame() { return *w.res_mut<gameplay::Play>().pause->menu->frame; }
};

void BM_MenuLayer14Slots48Joints(benchmark::State& state) {
    MenuLayerBenchWorld m;
    const bool moving = state.range(0) != 0;
    // An untimed first run poses every slot and creates the frame camera, so the version read next
    // already includes the first upload.
    menu_layer_system(m.w);
    const uint64_t before = m.w.resource<platform::StorageBuffers>()->version(m.palette).value();
    uint32_t tick = 0;
    for (auto _ : state) {
        if (moving) {
            ++tick;
            // The phase steps through sixteenths, 0.0625 at tick 1 up to 0.9375 at tick 15, then 0
            // at tick 16, so it differs from one frame to the next.
            for (game::FrameBox& box : *m.frame().boxes)
                box.anim.phase = formats::Ps2Float::from_host(static_cast<float>(tick % 16) / 16.0f);
        }
        menu_layer_system(m.w);
    }
    const uint64_t after = m.w.resource<platform::StorageBuffers>()->version(m.palette).value();
    // The versions span the whole run: one upload in any still frame fails it, while the moving
    // check only proves that at least one upload happened.
    if (!moving && after != before) state.SkipWithError("a still menu uploaded its palette");
    if (moving && after == before) state.SkipWithError("the moving boxes were not posed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrameMobySlots));
}
// In microseconds the 0.2 ms target reads as 200.
BENCHMARK(BM_MenuLayer14Slots48Joints)->Arg(1)->Arg(0)->ArgName("moving")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::menu_render
