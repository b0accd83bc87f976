// The quick-select ring's cost per frame: the open ring's tick with the
// stick sweeping round the eight slots, then its drawing (background,
// highlight, icons, ammunition line and a two-line name). Target: under
// 20 us per frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "qz-game/src/menus/quick_select/quick_select.hpp"
#include "qz-game/src/menus/quick_select/ring_draw.hpp"

namespace qz::game {
namespace {

std::vector<uint8_t> ring_bench_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The image and text ids here must match those of the ring below: icons 200 to 207 and names 300
// and 301.
menus::MenuContext ring_bench_context() {
    menus::MenuContext c;
    c.tables.sequences.push_back({kRingBackgroundImage, 2, 10, 0});
    // The eight icon rows that follow step their third value by 8, from 100 to 156. Runs of 8 from
    // there end at 163, within the 200 frame sizes.
    c.tables.sequences.push_back({kRingHighlightImage, 1, 20, 0});
    for (int16_t k = 0; k < 8; ++k)
        c.tables.sequences.push_back({static_cast<int16_t>(200 + k), 8, static_cast<uint16_t>(100 + 8 * k), 0});
    c.tables.sequences.push_back({-1, 0, 0, 0});
    c.tables.frame_sizes.assign(200, HudFrameSize{24, 21});
    for (auto& font : c.tables.fonts)
        for (size_t g = 0; g < formats::kGlyphCount; ++g) font[4 * g + 3] = 6;
    c.tables.messages.push_back({ring_bench_bytes("AB-CD"), 300, 0});
    c.tables.messages.push_back({ring_bench_bytes("one two"), 301, 0});
    return c;
}

// Eight filled slots, every other item using ammunition, Triangle held so
// the ring stays open and armed.
QuickSelect ring_bench_ring() {
    QuickSelect r;
    r.open = 1;
    r.width = 100;
    r.height = 161;
    r.centre_x = 100;
    r.centre_y = 80;
    r.anim_length = 8;
    r.edge_band = Ps2Float::from_host(0.25f);
    r.radius = Ps2Float::from_host(60.5f);
    r.horizontal_scale = Ps2Float::from_host(1.0f);
    r.dim_factor = Ps2Float::from_host(0.5f);
    r.pulse_period = 30;
    r.ammo_format = ring_bench_bytes("%d/%d");
    r.name_colour_b = 0x80402010;
    r.ammo_colour_b = 0x80008000;
    // The item tables have 40 entries. The maximum counts have 37, as many as the ammunition
    // counts passed to each tick.
    r.icon_table.assign(40, 1);
    r.name_table.assign(40, 300);
    for (size_t k = 1; k < 40; k += 2) r.name_table[k] = 301;
    r.upgraded_name_table.assign(40, 0);
    r.uses_ammo.assign(40, 0);
    for (size_t k = 0; k < 40; k += 2) r.uses_ammo[k] = 1;
    r.max_ammo.assign(37, 40);
    // Left and right lead one slot round the ring, up leads to slot 0 and down to slot 4. The
    // items are 10 to 17.
    for (int32_t k = 0; k < 8; ++k)
        r.slots[static_cast<size_t>(k)] = {200 + k, 0, (k + 7) % 8, (k + 1) % 8, 0, 4, 10 + k};
    r.weapon_entry = {6, 2, 0, 4};
    // With -1 and this arming value the ring starts armed on its centre, so no grace ticks are
    // measured.
    r.selection = -1;
    r.arming = 0x010000FF;
    return r;
}

void BM_QuickSelectRingFrame(benchmark::State& bench) {
    QuickSelect ring = ring_bench_ring();
    const menus::MenuContext context = ring_bench_context();
    // The pads are worked out before the loop, so the sines and cosines stay out of the measured
    // time. Each is 5.625 degrees on from the last.
    std::array<QuickSelectTickPad, 64> pads{};
    for (size_t k = 0; k < pads.size(); ++k) {
        const double a = static_cast<double>(k) * (2.0 * M_PI / 64.0);
        pads[k].held = kQuickSelectTriangle;
        // A length of 0.98 lies above the 0.9 a stick must pass to choose a slot. Up is negative
        // y, so pad 0 points to the top slot.
        pads[k].x = Ps2Float::from_host(static_cast<float>(0.98 * std::sin(a)));
        pads[k].y = Ps2Float::from_host(static_cast<float>(-0.98 * std::cos(a)));
        pads[k].deflected = 1;
    }
    QuickSelectUsage usage;
    std::array<int32_t, 37> ammo{};
    // Counts of 0 to 36 stay below the maximum of 40.
    for (size_t k = 0; k < ammo.size(); ++k) ammo[k] = static_cast<int32_t>(k);
    std::array<uint8_t, 40> upgraded{};
    HandRequest hand{10, 0};
    QuickSelectDrawGame game;
    for (int32_t k = 0; k < 8; ++k) game.slots[static_cast<size_t>(k)] = 10 + k;
    game.ammo = ammo;
    game.upgraded = upgraded;
    menus::MenuDrawList list;
    uint64_t frame = 0;
    size_t items = 0;
    for (auto _ : bench) {
        const QuickSelectResult r = quick_select_input(ring, pads[frame % pads.size()], 10, usage, ammo, hand, 0, 1);
        // Emptied each frame, or the list would grow and its size would count earlier frames
        // again.
        list.clear();
        quick_select_step(ring, context, game, frame, 1, list);
        items += list.size();
        // Keeps the compiler from dropping work whose result is not used.
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(list.data());
        ++frame;
    }
    // Checked after the loop: a ring that had closed or had no slot chosen would give a time for
    // less work than intended.
    if (ring.open != 1 || ring.selection < 0) bench.SkipWithError("the ring closed or chose nothing");
    // The divisor falls back to 1 when no frame ran.
    bench.counters["items/frame"] = static_cast<double>(items) / static_cast<double>(frame == 0 ? 1 : frame);
}
BENCHMARK(BM_QuickSelectRingFrame);

}  // namespace
}  // namespace qz::game
