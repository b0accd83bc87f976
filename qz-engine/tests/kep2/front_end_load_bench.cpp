// The second game's front end: loading it from the fixture folder (budget:
// 50 ms), the movie pacing on the tick with the pictures already decoded
// (budget: 5 us), and one plug-in tick with its draw in the main menu
// (budget: 20 us, a tenth of a percent of the frame).
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-engine/src/kep2/front_end_load.hpp"
#include "qz-engine/src/kep2/front_end_plugin.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::kep2 {
namespace {

std::filesystem::path kep2_bench_fixture(const char* name) {
    const auto dir = std::filesystem::path(QZ_TEST_TMP) / "bench" / name;
    std::filesystem::remove_all(dir);
    test_support::write_kep2_front_end_files(dir);
    return dir;
}

void BM_LoadKep2FrontEnd(benchmark::State& state) {
    const auto dir = kep2_bench_fixture("kep2_front_end_load");
    const test_support::ScopedEnv env{{"QZ_PLAY_SCRIPT", std::nullopt}};
    const test_support::QuietOutput quiet;
    for (auto _ : state) {
        auto loaded = load_kep2_front_end(dir);
        if (!loaded.ok()) state.SkipWithError("the fixture did not load");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadKep2FrontEnd)->Unit(benchmark::kMillisecond);

// The introduction at 30 pictures a second: each tick asks whether a picture
// is due and, every second tick, takes the one waiting in the channel (a
// one-pixel picture, so that the decoder's share stays out).
void BM_Kep2MoviePacing(benchmark::State& state) {
    Kep2FrontEnd fe = kep2_front_end_new(game2::Kep2FrontEndData{}, std::nullopt, 1, false);
    fe.menu.state = game2::Kep2MenuState::Intro;
    auto channel = std::make_shared<movie_render::MovieChannel>();
    movie_render::MovieSender sender(channel);
    fe.movie.receiver.emplace(channel);
    fe.movie.state = Kep2MovieState::Playing;
    fe.movie.code = game2::front_end_movie_code(fe.menu);
    fe.movie.frame_rate = 30.0;
    for (auto _ : state) {
        if (fe.movie.pictures_received < movie_pictures_due(fe.movie.ticks_shown, fe.movie.frame_rate)) {
            movie_render::MovieMessage m;
            m.kind = movie_render::MovieMessage::Kind::Picture;
            m.rgba = {0, 0, 0, 128};
            sender.send(std::move(m));
        }
        serve_front_end_movie(fe);
        fe.pending_movie_picture.reset();
        ++fe.tick;
    }
    if (fe.movie.state != Kep2MovieState::Playing || fe.movie.pictures_received * 2 < fe.movie.ticks_shown)
        state.SkipWithError("the movie did not keep playing");
    state.counters["pictures"] = double(fe.movie.pictures_received);
}
BENCHMARK(BM_Kep2MoviePacing)->Unit(benchmark::kMicrosecond);

// The plug-in's tick and draw on the fixture's main menu, reached by the
// script's Start after the logos, the intro and the attract loop.
void BM_Kep2FrontEndTickInTheMenu(benchmark::State& state) {
    const auto dir = kep2_bench_fixture("kep2_front_end_tick");
    const test_support::ScopedEnv env{{"QZ_PLAY_SCRIPT", "310:press start"}};
    const test_support::QuietOutput quiet;
    auto loaded = load_kep2_front_end(dir);
    if (!loaded.ok()) {
        state.SkipWithError("the fixture did not load");
        return;
    }
    platform::World w;
    w.insert_resource(kep2_front_end_new(*loaded->take_data(), loaded->script, 1, false));
    spawn_kep2_front_end_camera(w);
    const auto one_tick = [&w] {
        kep2_front_end_tick(w);
        kep2_front_end_draw(w);
        kep2_front_end_teardown(w);
    };
    for (int t = 0; t < 320; ++t) one_tick();
    if (w.res<Kep2FrontEnd>().menu.state != game2::Kep2MenuState::MainMenu) {
        state.SkipWithError("the script did not reach the main menu");
        return;
    }
    // The menu falls back to the attract loop after a while without input: the
    // idle count is held at zero, as a held button would.
    for (auto _ : state) {
        w.res_mut<Kep2FrontEnd>().menu.idle = 0;
        one_tick();
    }
    if (w.res<Kep2FrontEnd>().menu.state != game2::Kep2MenuState::MainMenu)
        state.SkipWithError("the menu left the main menu while timed");
}
BENCHMARK(BM_Kep2FrontEndTickInTheMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::kep2
