// The vendor's table search over a 2 MB executable whose patterns sit at
// its end (once per run; under 50 ms), and one vendor frame: the step, the
// screens and the scene models (under 30 us), with the animations standing
// in and with the salesman's and the pop-up's sequences played.
#include <benchmark/benchmark.h>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/menus/vendor/scene_models.hpp"
#include "qz-game/src/menus/vendor/screens/screens.hpp"
#include "qz-game/src/menus/vendor/tables.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace {

namespace fx = qz::formats::testing;

// Times two separate costs: the search through an executable image, and a menu frame made of step,
// screens and scene models in that order. The search runs repeatedly over one image built
// beforehand. The frame benchmarks share one body, which opens a menu once and then carries the
// menu, game state and seed from iteration to iteration, so successive frames differ in work. They
// differ from each other in whether the class cell is filled and whether purchases are pressed.
qz::formats::OverlayImage vendor_bench_executable() {
    std::vector<fx::OverlaySectionSpec> sections;
    // 2 MB of code-like words that never complete a pattern, then the tables.
    std::vector<uint8_t> code(2u << 20);
    // Every seventh word starts with 0x5B 0x52, the low bytes of 21083, with which the ticker-text
    // pattern begins. The third byte is 0x52 instead of 0, so the search meets many partial
    // matches and has to reject each one.
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i % 4 == 0 ? 0x5B + i / 4 % 7 : 0x52);
    // Placed first in the list and at a lower address than the patterns, so the filler is scanned
    // before the match is reached.
    sections.push_back({0x400000, std::move(code), 1});
    std::vector<uint8_t> defs(76 * 37);
    sections.push_back({0x1F8010, std::move(defs), 1});
    sections.push_back(fx::vendor_pattern_section({0x620400, 0x620800, 0x620C00}, 0x620000));
    for (auto& s : fx::vendor_layout_sections()) sections.push_back(std::move(s));
    auto overlay = qz::formats::read_level_overlay(fx::overlay_file(sections));
    return qz::formats::overlay_image_new(std::move(*overlay));
}

void BM_FindVendorTables(benchmark::State& state) {
    // Built outside the timed loop, so the encoding and reading of the overlay do not count.
    const auto image = vendor_bench_executable();
    for (auto _ : state) {
        auto t = qz::game::vendor::find_vendor_tables(image, 0x1F8010, {});
        if (!t) state.SkipWithError("no tables");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_FindVendorTables)->Unit(benchmark::kMillisecond);

// Ten sequences of eight frames at a quarter frame a tick.
qz::game::vendor::VendorClassAnim vendor_bench_class() {
    // At a quarter frame a tick, eight frames last 32 ticks. The pose's sequences and the class's
    // own list are filled in step, so index k means the same sequence in both.
    qz::game::vendor::VendorClassAnim cls;
    auto pose = std::make_shared<qz::formats::MobyBindPose>();
    for (int k = 0; k < 10; ++k) {
        qz::formats::MobySequence s;
        for (int i = 0; i < 8; ++i) {
            qz::formats::test::FrameSpec fs;
            fs.step = 0.25f;
            fs.quats = {{0, 0, 0, -32768}};
            s.frames.push_back(*qz::formats::read_moby_frame(qz::formats::test::encode_frame(fs), 0));
        }
        // The header's count must agree with the eight frames pushed above and with the 8 in the
        // class's entry below.
        s.header[16] = 8;
        pose->sequences.emplace_back(std::move(s));
        cls.sequences.push_back({8, 0.25f, {0, 16, 32, 48, 64, 80, 96, 112}});
    }
    cls.pose = std::move(pose);
    return cls;
}

// Setup has to finish before the menu is opened, because opening takes the tables by move. With
// animation off the class cell is still created but left empty.
void vendor_bench_frame(benchmark::State& state, qz::game::vendor::VendorAnimator& animator, bool animated) {
    namespace v = qz::game::vendor;
    v::VendorTables tables;
    for (int32_t i = 0; i < 37; ++i) {
        v::ItemPriceRecord r;
        r.price = 10 * i;
        r.ammo_unit_price = {1, 1, 0};
        r.max_ammo = 50;
        tables.prices.push_back(r);
        tables.item_ticker_texts.push_back(30000 + i);
        tables.item_model_class.push_back(static_cast<uint16_t>(100 + i));
    }
    tables.ticker_lines.assign(24, 20321);
    tables.layout = v::VendorLayout{};
    tables.classes = v::new_vendor_class_cell();
    if (animated) {
        tables.classes->salesman = vendor_bench_class();
        tables.classes->popup = vendor_bench_class();
    }
    qz::game::StartState game;
    // With a million bolts against prices of at most 360, purchases can go on for many frames
    // before money runs short.
    game.bolts = 1000000;
    // Even slots carry the 0x40 bit and odd ones do not: slot 2 holds 0x42 and slot 3 holds 3, so
    // both forms are present.
    for (uint8_t k = 0; k < 12; ++k) game.quick_select[k] = static_cast<uint8_t>(k % 2 == 0 ? k | 0x40 : k);
    for (size_t k = 0; k < 37; ++k) game.owned_items[k] = 1;
    v::VendorFrameOut opened;
    v::VendorMenu menu = v::vendor_menu_open(std::move(tables), game, 0, opened);
    const qz::game::ProgressItemTables items;
    qz::game::ProgressReport give;
    const qz::game::HudData texts = qz::game::test::menu_fixture_data();
    uint32_t seed = 1;
    v::VendorCanvasSizes sizes{};
    for (auto& s : sizes) s = {128, 64};
    v::VendorTransform vendor;
    vendor.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    uint32_t frame = 0;
    for (auto _ : state) {
        // Right now and then; with the pop-up, a purchase opened and confirmed.
        ++frame;
        uint32_t pressed = frame % 16 == 0 ? v::kVendorRight : 0;
        // Frames 8 and 40 of each 64 are not multiples of 16, so a cross press never replaces a
        // right press. The 32 frames between them leave the pop-up time to play.
        if (animated && frame % 64 == 8) pressed = v::kVendorCross;
        if (animated && frame % 64 == 40) pressed = v::kVendorCross;
        // The step comes first because the screens and the models are built from the menu it has
        // just changed.
        auto out = v::vendor_menu_step(menu, {0, pressed}, {game, items, give, texts, seed, animator});
        auto screens = v::vendor_screens_build(menu, sizes, seed, texts);
        auto models = v::vendor_scene_models(menu, vendor, game);
        // Keeps the results alive, so the optimiser cannot drop the work being timed.
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(screens);
        benchmark::DoNotOptimize(models);
    }
}
void BM_VendorFrame(benchmark::State& state) {
    qz::game::vendor::VendorSequenceAnimator animator;
    vendor_bench_frame(state, animator, false);
}
BENCHMARK(BM_VendorFrame)->Unit(benchmark::kMicrosecond);

// Uses the same kind of animator as the plain frame benchmark, so the difference in time comes
// from the filled classes and the cross presses.
void BM_VendorFramePlayingTheClassSequences(benchmark::State& state) {
    qz::game::vendor::VendorSequenceAnimator animator;
    vendor_bench_frame(state, animator, true);
}
BENCHMARK(BM_VendorFramePlayingTheClassSequences)->Unit(benchmark::kMicrosecond);

}  // namespace
