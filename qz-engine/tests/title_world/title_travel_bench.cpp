// One title frame without its mix (target: under 30 us): the movie hold, the
// five ambient sound windows, the scene step over a chunk of 96 camera keys
// and twelve actors, and their draw records, on page 3 where the menus mix.
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/title_world/title_travel.hpp"
#include "qz-engine/src/title_world/title_world.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::engine {
namespace {

using formats::test::f;

std::shared_ptr<formats::CutScene> title_bench_scene() {
    auto scene = std::make_shared<formats::CutScene>();
    for (int chunk = 0; chunk < 4; ++chunk) {
        formats::SceneChunk c;
        for (int k = 0; k < 96; ++k) {
            formats::SceneCameraFrame key;
            key.x = f(float(k));
            key.y = f(2.0f);
            key.z = f(-float(k));
            key.rot_z = f(0.01f * float(k));
            key.value = f(1.0f).bits;
            c.cameras.push_back(key);
        }
        for (uint32_t a = 0; a < 12; ++a) {
            formats::SceneActor actor;
            actor.class_id = 600 + a;
            for (int k = 0; k < 49; ++k)
                actor.track.push_back({f(float(k + a)).bits, f(0.5f * float(k)).bits, f(float(a)).bits, 0});
            c.actors.push_back(actor);
        }
        c.end_tick = 384;
        scene->chunks.push_back(c);
    }
    return scene;
}

void BM_TitleTravelFrameWithoutMix(benchmark::State& state) {
    platform::World w;
    // The main menu: the menus mix the step.
    w.insert_resource(menu_render::FrontEndRt{.active = true, .state = menu_render::kFrontEndMainMenu});
    w.insert_resource(gameplay::MenuMode{.mode = kTitleMenuMode});
    w.insert_resource(movie_render::MoviePlayback{});
    TitleWorldRt rt;
    rt.data = std::make_shared<TitleWorldData>();
    rt.data->scene = title_bench_scene();
    rt.data->sound.emplace();
    for (int16_t i = 0; i < 7; ++i) {
        formats::SoundDef d;
        d.near_distance = 10.0f;
        d.far_distance = 500.0f;
        d.volume_near = 1000;
        d.bank_sound = static_cast<int16_t>(200 + i);
        rt.data->sound->defs.level_defs.push_back(d);
    }
    rt.scene = rt.data->scene;
    rt.scene_state.player.scene = rt.scene;
    w.insert_resource(std::move(rt));
    w.insert_resource(gameplay::AudioState{});
    for (auto _ : state) {
        title_travel_system(w);
        // The voices take the starts, as the mixing pages' update would.
        for (game::VoiceSlot& s : w.resource_bypass_change<gameplay::AudioState>()->voice_table.slots)
            if (s.state == 7) s.state = 2;
        benchmark::DoNotOptimize(w.resource<TitleWorldRt>()->scene_state.draws.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TitleTravelFrameWithoutMix);

}  // namespace
}  // namespace qz::engine
