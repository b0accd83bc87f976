// One front-end run on the main menu with hubs that answer at once (the
// widget update's action with two sounds, one layer drawn): the front end's
// own share of a menus run in mode 3, whose whole target is 20 us.
#include <benchmark/benchmark.h>

#include "qz-engine/src/menu_render/front_end.hpp"

namespace qz::engine::menu_render {
namespace {

// Every hub answers at once with a constant or an empty result, so almost none of the measured
// time is spent in them. The pause menu and the audio both report that they are there, because
// without them a run would leave out the page update and the sounds.
struct FrontEndBenchHubs final : FrontEndRoutines {
    FrontEndMenuAction action;
    saves::CardSaveDir card_make_save_dir() override { return {true, 0}; }
    std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen&, uint32_t, uint32_t) override {
        return std::nullopt;
    }
    saves::CardSaveImage card_save_image() override { return {}; }
    void saves_page_load(const std::optional<std::vector<uint8_t>>&) override {}
    bool card_freeze_menu_step(const game::FreezeScreen&, uint64_t) override { return false; }
    bool has_pause() override { return true; }
    void pull_card_state() override {}
    void return_card_state() override {}
    void open_pause_page(uint32_t) override {}
    FrontEndMenuAction menu_update() override { return action; }
    void menu_draw(game::MenuDrawList& layers) override { layers.push_back(game::menus::menu_draw::Dim{48}); }
    void pause_value(int32_t) override {}
    void movie_request_push(const MovieRequest&) override {}
    void queue_leave_level(int32_t) override {}
    std::vector<formats::TextMessage> load_all_text(uint32_t) override { return {}; }
    void language_chosen(uint32_t) override {}
    std::optional<std::string> skip_logos_switch() override { return std::nullopt; }
    bool has_audio() override { return true; }
    void end_scene_audio() override {}
    // Reading the size through DoNotOptimize gives the call a visible effect, so the compiler
    // can't drop it.
    void play_menu_sounds(const std::vector<uint8_t>& sounds) override { benchmark::DoNotOptimize(sounds.size()); }
    void mix_menu_audio_frame() override {}
    void stop_scene_voice() override {}
    void front_end_flags_clear() override {}
};

void BM_FrontEndMainMenuRun(benchmark::State& state) {
    // The record starts in the main menu with the scene audio marked as already ended, so no
    // iteration pays for that one-time step.
    FrontEndRt fe{.active = true, .sequence = 1, .state = kFrontEndMainMenu, .scene_audio_released = 1};
    uint8_t mode = 3;
    std::vector<formats::TextMessage> table, context;
    // The texts count as read for language 0, the record's language, so no text load falls inside
    // the loop.
    FrontEndTexts texts{0, &table, &context};
    FrontEndPlayBytes play;
    game::MenuDrawList layers;
    // Reserving ahead, with a clear() that keeps the capacity, keeps vector growth out of the
    // timing.
    layers.reserve(16);
    FrontEndBenchHubs hubs;
    hubs.action.sounds = {1, 3};
    BareFrontEndScreens screens;
    std::string out;
    uint64_t frame = 0;
    for (auto _ : state) {
        // Without the two clears, layers and text would pile up over the iterations and later runs
        // would cost more than early ones.
        layers.clear();
        out.clear();
        FrontEndFrame f{fe, mode, frame++, 0, 1, texts, play, layers};
        front_end_run(f, hubs, screens, out);
        benchmark::DoNotOptimize(layers.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrontEndMainMenuRun);

}  // namespace
}  // namespace qz::engine::menu_render
