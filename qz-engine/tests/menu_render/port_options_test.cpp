// The Port Options page read entry by entry: the rows filled from the
// settings, the chosen values applied once with their lines, and a page
// that is not there changing nothing.
#include "qz-engine/src/menu_render/port_options.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/port/port_options.hpp"

namespace qz::engine::menu_render {
namespace {

// Kind 12 marks the widget as a choice list, without which port_option_get finds no entry. A mask
// word of -1 has all 32 bits set, and the sync then narrows the masks of rows 0 and 1.
game::PauseMenu port_page_menu() {
    game::PauseMenu m;
    game::WidgetEntry w;
    w.kind = 12;
    w.address = game::kPortChoicesWidget;
    for (size_t row = 0; row < game::kPortOptionCount; ++row) game::set_widget_word(w, game::kPortMasksWord + row, -1);
    m.widget_map[game::kPortChoicesWidget] = w;
    return m;
}

// Dereferences each result unchecked, so the menu must hold the page. Entries count as preset,
// anti-aliasing, shadows, resolution, fullscreen, aspect, HUD, textures, detail, which is not the
// order of the rows on the page, where detail is row 2.
std::array<uint8_t, 9> port_page_entries(const game::PauseMenu& m) {
    std::array<uint8_t, 9> v{};
    for (uint32_t e = 0; e < 9; ++e) v[e] = *port_option_get(m, e);
    return v;
}

// Takes a row, not an entry; the two numberings agree for 0 and 1.
uint32_t port_page_mask(const game::PauseMenu& m, size_t row) {
    return m.widget_map.at(game::kPortChoicesWidget).payload[game::kPortMasksWord + row];
}

constexpr GraphicsSettings kCustom{AntiAliasing::X2, HudStyle::SharpPixels, TextureFilter::Sharp, DetailLevel::Maximum};

TEST(PortOptionsPage, SyncFillsEachEntry) {
    struct Case {
        std::optional<bool> shadows;
        GraphicsSettings g;
        DisplaySettings d;
        // No list and an empty list differ: without a list the mask is 0b1011, which offers 4x,
        // while an empty list leaves 0b11.
        std::optional<std::vector<uint32_t>> samples;
        std::array<uint8_t, 9> entries;  // by entry
        // Bit n allows anti-aliasing value n: 0 Original, 1 Off, 2 2x, 3 4x, 4 8x. Samples {1, 8}
        // therefore set bits 0, 1 and 4, which is 0b10011.
        uint32_t aa_mask;
    };
    // The listed heights 416, 720, 1080, 1440 and 2160 show as 1 to 5; the unlisted 900 shows as
    // 0.
    const Case cases[] = {
        {true, {}, {}, std::nullopt, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0b1011},
        {false, kPortPresets[1], {RenderResolution::of_height(416), true, DisplayAspect::Wide16x10}, std::vector<uint32_t>{1, 2, 4, 8},
         {1, 3, 1, 1, 1, 1, 0, 1, 1}, 0b11111},
        {false, kCustom, {RenderResolution::of_height(1440), true, DisplayAspect::Fill}, std::vector<uint32_t>{1, 2},
         {2, 2, 1, 4, 1, 3, 1, 2, 3}, 0b111},
        {true, {AntiAliasing::Off, HudStyle::Original, TextureFilter::Original, DetailLevel::Farther},
         {RenderResolution::of_height(900), false, DisplayAspect::Wide16x9}, std::vector<uint32_t>{1, 8},
         {2, 1, 0, 0, 0, 2, 0, 0, 2}, 0b10011},
        {true, {}, {RenderResolution::of_height(2160), false, {}}, std::vector<uint32_t>{}, {0, 0, 0, 5, 0, 0, 0, 0, 0}, 0b11},
        {true, {}, {RenderResolution::of_height(720), false, {}}, std::nullopt, {0, 0, 0, 2, 0, 0, 0, 0, 0}, 0b1011},
        {true, {}, {RenderResolution::of_height(1080), false, {}}, std::nullopt, {0, 0, 0, 3, 0, 0, 0, 0, 0}, 0b1011},
    };
    for (const Case& c : cases) {
        game::PauseMenu m = port_page_menu();
        sync_port_options_page(m, c.shadows, c.d, c.g, c.samples);
        EXPECT_EQ(port_page_entries(m), c.entries) << debug_string(c.g);
        EXPECT_EQ(port_page_mask(m, 1), c.aa_mask) << debug_string(c.g);
        // The preset mask stays at bits 0 and 1 even in the cases where the entry shows 2, so
        // Custom can be displayed without being an allowed choice.
        EXPECT_EQ(port_page_mask(m, 0), 3u);
    }
    // Without the flag the shadows entry keeps its choice.
    game::PauseMenu m = port_page_menu();
    // Set to 1 first, since a sync that took the missing flag as shadows on would bring it to 0.
    port_option_set(m, kPortEntryShadows, 1);
    sync_port_options_page(m, std::nullopt, {}, {}, std::nullopt);
    EXPECT_EQ(*port_option_get(m, kPortEntryShadows), 1);
}

TEST(PortOptionsPage, EntriesAreClampedAndFoundOnlyOnThePage) {
    game::PauseMenu m = port_page_menu();
    const uint32_t last[] = {2, 4, 1, 5, 1, 3, 1, 2, 3};
    for (uint32_t e = 0; e < 9; ++e) {
        // 200 fits in a byte but lies past each entry's last value, so reading back that last
        // value shows a clamp and not a cut to eight bits.
        port_option_set(m, e, 200);
        EXPECT_EQ(*port_option_get(m, e), last[e]) << e;
    }
    EXPECT_FALSE(port_option_get(m, 9));
    port_option_set(m, 9, 1);  // past the page: nothing
    game::PauseMenu none;
    EXPECT_FALSE(port_option_get(none, 0));
    port_option_set(none, 0, 1);
    game::PauseMenu other = port_page_menu();
    // The address still matches, so the kind alone must rule the widget out.
    other.widget_map[game::kPortChoicesWidget].kind = 11;  // not a choice list
    EXPECT_FALSE(port_option_get(other, 0));
}

// Holds the settings that apply_port_options_page updates in place, so a test can compare them
// with the returned write. The graphics in force go in apart, as `current`, and `graphics`
// receives the result.
struct PortApply {
    std::optional<bool> shadows = true;
    DisplaySettings display;
    GraphicsSettings graphics;
    PortSettingsWrite run(const game::PauseMenu& m, const GraphicsSettings& current, uint64_t frame = 7) {
        return apply_port_options_page(m, shadows, display, graphics, current, frame);
    }
};

TEST(PortOptionsPage, ThePresetEntryWritesItsValuesOnce) {
    game::PauseMenu m = port_page_menu();
    sync_port_options_page(m, true, {}, {}, std::nullopt);
    port_option_set(m, kPortEntryPreset, 1);
    PortApply a;
    const PortSettingsWrite w = a.run(m, {});
    EXPECT_EQ(a.graphics, kPortPresets[1]);
    EXPECT_EQ(w.graphics, kPortPresets[1]);
    EXPECT_EQ(w.lines, (std::vector<std::string>{"menus: frame 7: Port Options: graphics " +
                                                 std::string(variant_name(GraphicsPreset::Enhanced)) + " (" +
                                                 debug_string(kPortPresets[1]) + ")\n"}));
    EXPECT_FALSE(w.shadows_on);
    EXPECT_FALSE(w.display);
    // Synced again, nothing is left to write; back to preset 0 writes the zeros.
    sync_port_options_page(m, true, {}, a.graphics, std::nullopt);
    EXPECT_TRUE(a.run(m, kPortPresets[1]).lines.empty());
    port_option_set(m, kPortEntryPreset, 0);
    EXPECT_EQ(a.run(m, kPortPresets[1]).graphics, GraphicsSettings{});
    // The preset it already is: the rows are read instead.
    m = port_page_menu();
    sync_port_options_page(m, true, {}, kPortPresets[1], std::nullopt);
    // Preset 1 on the page equals the preset of `current`, so the changed row counts:
    // anti-aliasing 4 is 8x, and textures stay Smooth from the sync.
    port_option_set(m, kPortEntryAa, 4);
    const PortSettingsWrite rows = a.run(m, kPortPresets[1]);
    ASSERT_TRUE(rows.graphics);
    EXPECT_EQ(rows.graphics->aa, AntiAliasing::X8);
    EXPECT_EQ(rows.graphics->textures, TextureFilter::Smooth);
    // Custom (2) never picks values of its own.
    port_option_set(m, kPortEntryPreset, 2);
    // The page's preset 2 differs from the current 1, yet it has no values to write, so the rows
    // still decide.
    EXPECT_EQ(a.run(m, kPortPresets[1]).graphics->aa, AntiAliasing::X8);
}

TEST(PortOptionsPage, ShadowsAndDisplayEachAsAGroup) {
    game::PauseMenu m = port_page_menu();
    const DisplaySettings d{RenderResolution::of_height(720), false, DisplayAspect::Original};
    sync_port_options_page(m, true, d, {}, std::nullopt);
    PortApply a;
    a.display = d;
    EXPECT_TRUE(a.run(m, {}).lines.empty());
    port_option_set(m, kPortEntryShadows, 1);
    port_option_set(m, kPortEntryResolution, 0);
    port_option_set(m, kPortEntryFullscreen, 1);
    port_option_set(m, kPortEntryAspect, 2);
    const PortSettingsWrite w = a.run(m, {}, 12);
    // The optional must hold false; an empty one would mean that shadows were not written.
    EXPECT_EQ(w.shadows_on, false);
    EXPECT_EQ(a.shadows, false);
    const DisplaySettings want{RenderResolution::window(), true, DisplayAspect::Wide16x9};
    EXPECT_EQ(w.display, want);
    EXPECT_EQ(a.display, want);
    EXPECT_EQ(w.lines, (std::vector<std::string>{
                           "menus: frame 12: Port Options: shadows off\n",
                           "menus: frame 12: Port Options: aspect " + std::string(aspect_text(DisplayAspect::Wide16x9)) +
                               ", resolution window, fullscreen on\n"}));
    // Without the shadows flag the entry changes nothing, whichever it shows.
    a.shadows.reset();
    EXPECT_TRUE(a.run(m, {}).lines.empty());
    EXPECT_FALSE(a.shadows);
    port_option_set(m, kPortEntryShadows, 0);
    EXPECT_TRUE(a.run(m, {}).lines.empty());
    EXPECT_FALSE(a.shadows);
}

// Choices the game left past an entry's values (the page's bytes written
// without the clamp) read as the entry's first value.
TEST(PortOptionsPage, ChoicesPastTheValuesReadAsTheFirst) {
    game::PauseMenu m = port_page_menu();
    sync_port_options_page(m, true, {RenderResolution::of_height(720), true, DisplayAspect::Fill}, kCustom, std::nullopt);
    // Rows 1 (anti-aliasing), 2 (detail), 3 (textures), 4 (HUD), 6 (aspect), 7 (resolution) one past their last choice.
    const std::pair<size_t, uint32_t> rows[] = {{1, 5}, {2, 4}, {3, 3}, {4, 2}, {6, 4}, {7, 6}};
    game::WidgetEntry& w = m.widget_map.at(game::kPortChoicesWidget);
    for (const auto& [row, value] : rows) {
        // Choices are packed four to a word with the lowest row in the low byte. Row 6 lies in
        // word 1 at shift 16, so its 4 replaces that byte and the mask keeps the other three rows.
        uint32_t& word = w.payload[game::kPortValuesWord + row / 4];
        const uint32_t shift = 8 * static_cast<uint32_t>(row % 4);
        word = (word & ~(0xFFu << shift)) | value << shift;
    }
    PortApply a;
    a.display = {RenderResolution::of_height(720), true, DisplayAspect::Fill};
    // Row 0 keeps the 2 that kCustom gave it, so the graphics rows are read rather than a preset's
    // values.
    const PortSettingsWrite got = a.run(m, kCustom);
    EXPECT_EQ(got.graphics, GraphicsSettings{});
    EXPECT_EQ(got.display, (DisplaySettings{RenderResolution::window(), true, DisplayAspect::Original}));
}

TEST(PortOptionsPage, WithoutThePageNothingChanges) {
    game::PauseMenu none;
    PortApply a;
    a.display = {RenderResolution::of_height(1080), true, DisplayAspect::Fill};
    const DisplaySettings before = a.display;
    const PortSettingsWrite w = a.run(none, kCustom);
    EXPECT_EQ(w, PortSettingsWrite{});
    // a.graphics started with default values, so this shows that `current` is copied into it even
    // when no page is found, while the returned write stays empty.
    EXPECT_EQ(a.graphics, kCustom);
    EXPECT_EQ(a.display, before);
    EXPECT_EQ(a.shadows, true);
    sync_port_options_page(none, true, {}, {}, std::nullopt);  // nothing to fill
    // A lookup that inserted the missing widget would leave an entry here.
    EXPECT_TRUE(none.widget_map.empty());
}

}  // namespace
}  // namespace qz::engine::menu_render
