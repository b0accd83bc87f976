// The vendor's screens: the static bursts and glitch bars by their counters
// (the alpha curves, the draws on the seed against a plain generator), the
// ticker's picks, the popup's screen, and each screen's quad on the model.
#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/vendor/screens/screens.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game::vendor {
namespace {

uint32_t screens_test_next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16 & 0x7FFF;
}

TEST(VendorScreenItems, ABurstIsDrawnOn127CallsWithItsAlphaCurve) {
    int32_t noise = 2, glitch = 0;
    uint32_t seed = 99;
    for (int32_t call = 1; call <= 127; ++call) {
        uint32_t model = seed;
        const int32_t t = 2 + 2 * call;
        const auto items = vendor_screen_items(noise, glitch, 100, 50, 3, seed);
        ASSERT_FALSE(items.empty()) << call;
        const VendorScreenItem& s = items[0];
        const int32_t d = t < 128 ? t : 256 - t;
        const auto r1 = static_cast<int32_t>(screens_test_next(model) % 200);
        const auto r2 = static_cast<int32_t>(screens_test_next(model) % 200);
        EXPECT_EQ(s, (VendorScreenItem{kVendorScreenStatic, 0, 0, 100, 50, {r1, r2, 100 + 2 * r1, 50 + 2 * r2},
                                       static_cast<uint32_t>(std::min(2 * d, 128)) << 24 | 0x808080u, 1}))
            << call;
    }
    EXPECT_EQ(noise, 0);  // 256 ended it; one draw tested for the next burst
    const auto after = vendor_screen_items(noise, glitch, 100, 50, 3, seed);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const auto& i) { return i.kind == kVendorScreenStatic; }));

    // Screen 0 shows faint static between bursts, and no glitch bars ever.
    noise = 0;
    glitch = 40;
    const auto faint = vendor_screen_items(noise, glitch, 64, 32, 0, seed);
    ASSERT_EQ(faint.size(), 1u);
    EXPECT_EQ(faint[0].colour >> 24, 48u);
    EXPECT_EQ(glitch, 40);
}

TEST(VendorScreenItems, AGlitchBarRollsFor255Calls) {
    struct Case {
        int32_t before;
        uint32_t alpha;
        float scroll;
    };
    const Case cases[] = {{2, 4, -15.875f}, {200, 80, -9.6875f}, {254, 80, -8.0f}, {500, 10, -0.3125f},
                          {510, 0, 0.0f}};
    for (const Case& c : cases) {
        int32_t noise = 0, glitch = c.before;
        uint32_t seed = 5;
        const auto items = vendor_screen_items(noise, glitch, 30, 10, 2, seed);
        ASSERT_EQ(items.size(), 1u) << c.before;
        EXPECT_EQ(items[0], (VendorScreenItem{kVendorScreenGlitch, 0, c.scroll, 30, 26, {0, 0, 30, 39}, c.alpha << 24 | 0x505050u, 0}))
            << c.before;
        EXPECT_EQ(glitch, c.before == 510 ? 0 : c.before + 2) << c.before;
    }
    int32_t noise = 0, glitch = 2;
    uint32_t seed = 77;
    int drawn = 0;
    while (glitch != 0 && drawn < 1000) {
        vendor_screen_items(noise, glitch, 30, 10, 4, seed);
        ++drawn;
    }
    EXPECT_EQ(drawn, 255);
}

// An idle screen draws once for a burst (1 in 700) and, from screen 1 on,
// once for a glitch bar (1 in 360); the seeds are found with a plain
// generator. Screen 1 rolls a bar like the others.
TEST(VendorScreenItems, BurstsAndBarsStartOnTheirDraws) {
    const auto find_seed = [](auto wanted) {
        for (uint32_t seed = 1;; ++seed) {
            uint32_t m = seed;
            const uint32_t first = screens_test_next(m);
            const uint32_t second = screens_test_next(m);
            if (wanted(first, second)) return seed;
        }
    };
    const uint32_t bar = find_seed([](uint32_t a, uint32_t b) { return a % 700 != 0 && b % 360 == 0; });
    const uint32_t near = find_seed([](uint32_t a, uint32_t b) { return a % 700 != 0 && b % 360 == 1; });
    const uint32_t burst = find_seed([](uint32_t a, uint32_t b) { return a % 700 == 0 && b % 360 != 0; });
    struct Case {
        const char* what;
        uint32_t seed;
        size_t screen;
        int32_t noise, glitch;
    };
    const Case cases[] = {
        {"a bar on screen 2", bar, 2, 0, 2},
        {"a bar on screen 1", bar, 1, 0, 2},
        {"no bar on screen 0", bar, 0, 0, 0},
        {"a near miss", near, 2, 0, 0},
        {"a burst", burst, 3, 2, 0},
    };
    for (const Case& c : cases) {
        int32_t noise = 0, glitch = 0;
        uint32_t seed = c.seed;
        vendor_screen_items(noise, glitch, 30, 10, c.screen, seed);
        EXPECT_EQ(noise, c.noise) << c.what;
        EXPECT_EQ(glitch, c.glitch) << c.what;
    }
    int32_t noise = 0, glitch = 40;
    uint32_t seed = 3;
    const auto items = vendor_screen_items(noise, glitch, 30, 10, 1, seed);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const auto& i) { return i.kind == kVendorScreenGlitch; }));
    EXPECT_EQ(glitch, 42);
}

TEST(VendorScreensBuild, TickerPicksPopupScreenAndTheGreeting) {
    const HudData texts = test::menu_fixture_data({test::menu_message(501, "HI")});
    VendorMenu m;
    m.tables.ticker_lines.assign(24, 0);
    m.tables.ticker_lines[7] = 501;
    m.tables.classes = new_vendor_class_cell();
    m.tables.classes->salesman = VendorClassAnim{};
    VendorCanvasSizes sizes{};
    uint32_t seed = 3;
    uint32_t model = seed;
    const uint32_t pick = screens_test_next(model) % 24;
    VendorScreens screens = vendor_screens_build(m, sizes, seed, texts);
    EXPECT_EQ(m.screens_started, 1);
    EXPECT_EQ(m.greeting_pending, 1);
    EXPECT_EQ(m.ticker.size(), pick == 7 ? 20u : 18u + port_menu_text(texts, 0).size());
    EXPECT_TRUE(screens[6].empty());
    // 18 spaces of an empty text: 180 frames before the next pick.
    m.tables.ticker_lines.assign(24, 9999);
    vendor_set_ticker(m, {});
    int frames = 0;
    while (!m.ticker.empty() && m.ticker.size() == 18 && frames < 400) {
        vendor_screens_build(m, sizes, seed, texts);
        ++frames;
        if (m.ticker_scroll == 0) break;
    }
    EXPECT_EQ(frames, 181);
    // Each screen gets its own canvas size.
    for (size_t c = 0; c < sizes.size(); ++c) sizes[c] = {10.0f + float(c), 20.0f + float(c)};
    m.static_counters[5] = 2;
    screens = vendor_screens_build(m, sizes, seed, texts);
    ASSERT_FALSE(screens[5].empty());
    EXPECT_EQ(screens[5][0].width, 15.0f);
    EXPECT_EQ(screens[5][0].height, 25.0f);
    EXPECT_TRUE(screens[6].empty());
    m.substate = 2;
    screens = vendor_screens_build(m, sizes, seed, texts);
    EXPECT_EQ(screens[6].back().height, 26.0f);
    ASSERT_FALSE(screens[6].empty());
    EXPECT_EQ(screens[6].back().kind, kVendorScreenPopup);
    EXPECT_EQ(screens[6].back().rect, (std::array<int32_t, 4>{0, 0, 64, 64}));
}

TEST(VendorScreenQuad, InsetEdgesAndADegenerateScreen) {
    VendorLayout l;
    l.screen_insets[1] = {1.0f, 2.0f, 0.5f, 1.0f};
    std::vector<VendorPoint> joints(8);
    joints[4] = {10, 0, 0};
    joints[5] = {14, 0, 0};  // first edge 4 long
    joints[6] = {10, 0, 8};  // second edge 8 long
    const VendorScreenQuad q = vendor_screen_quad(l, 1, joints);
    EXPECT_EQ(q.origin, (VendorPoint{11, 0, 2}));
    EXPECT_EQ(q.first, (VendorPoint{3, 0, 0}));
    EXPECT_EQ(q.second, (VendorPoint{0, 0, 6}));
    joints[5] = {13, 4, 0};  // 3, 4, 0: 5 long
    EXPECT_EQ(vendor_screen_quad(l, 1, joints).first, (VendorPoint{2.4f, 3.2f, 0}));
    joints[5] = {14, 0, 0};
    joints[6] = joints[4];
    const VendorScreenQuad flat = vendor_screen_quad(l, 1, joints);
    EXPECT_EQ(flat.second, (VendorPoint{0, 0, 0}));
    EXPECT_EQ(flat.origin, (VendorPoint{11, 0, 0}));
}

// Projected by its diagonal: at a scale of 1 or more the whole quad (both
// rectangles the same); below 1 the quad shrunk about its centre, projected
// again. Either projection failing gives nothing. The projection here is
// the screen of the x-z plane seen from y < 0 (x, z as they are).
TEST(VendorScreenQuad, ProjectedByItsDiagonalAndShrunkAboutItsCentre) {
    VendorLayout l;
    std::vector<VendorPoint> joints(4);
    joints[0] = {10, 0, 0};
    joints[1] = {14, 0, 0};
    joints[2] = {10, 0, 8};
    struct Case {
        float scale;
        int refuse;  // the call (1 or 2) the projection refuses, 0 none
        bool some;
        VendorScreenQuad quad;
        std::array<float, 4> full, scaled;
        int calls;
    };
    const std::array<float, 4> whole{10, 0, 4, 8};
    const Case cases[] = {
        {1.0f, 0, true, {{10, 0, 0}, {4, 0, 0}, {0, 0, 8}}, whole, whole, 1},
        {1.5f, 0, true, {{10, 0, 0}, {4, 0, 0}, {0, 0, 8}}, whole, whole, 1},
        {0.5f, 0, true, {{11, 0, 2}, {2, 0, 0}, {0, 0, 4}}, whole, {11, 2, 2, 4}, 2},
        {0.5f, 1, false, {}, {}, {}, 1},
        {0.5f, 2, false, {}, {}, {}, 2},
        {1.0f, 2, true, {{10, 0, 0}, {4, 0, 0}, {0, 0, 8}}, whole, whole, 1},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const VendorSegmentProjection project = [&](const VendorPoint& a,
                                                    const VendorPoint& b) -> std::optional<std::array<float, 4>> {
            ++calls;
            if (calls == c.refuse) return std::nullopt;
            return std::array<float, 4>{a[0], a[2], b[0] - a[0], b[2] - a[2]};
        };
        const std::optional<VendorProjectedQuad> p = vendor_screen_quad_projected(l, 0, joints, project, c.scale);
        EXPECT_EQ(calls, c.calls) << c.scale << " " << c.refuse;
        ASSERT_EQ(p.has_value(), c.some) << c.scale << " " << c.refuse;
        if (!p) continue;
        EXPECT_EQ(p->quad, c.quad) << c.scale;
        EXPECT_EQ(p->full, c.full) << c.scale;
        EXPECT_EQ(p->scaled, c.scaled) << c.scale;
    }
}

}  // namespace
}  // namespace qz::game::vendor
