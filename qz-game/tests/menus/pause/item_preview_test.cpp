// The two item model previews on a page whose focus is a grid: the kind-14
// state machine, its turn and its placement on the circle of the level's
// placement record, and the kind-20 plain model with its no-model text.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <numbers>

#include "qz-game/src/menus/pause/item_preview.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/menu_overlay.hpp"

namespace qz::game {
namespace {

// Builds a small pause menu in memory and drives both previews through it. The focused grid's
// single cell names an item, the item table gives that item's model class, and the update function
// keeps class, state and angle as words in the preview widget's payload. The draw function then
// turns those words, the owned bytes and, for kind 14, a placement record into a request stored on
// the menu. Update and draw meet only in the payload, so the draw tests write the words by hand
// and run no update first.
constexpr uint32_t kPreviewPage = 0x1B9000, kPreviewGrid = 0x1B9100, kPreviewWidget = 0x1B9200;
constexpr float kPi = std::numbers::pi_v<float>;

// Items 2, 5 and 7 have model classes (kind 14: 600 + item, kind 20:
// 700 + item); item 2 takes equipment slot 3.
std::shared_ptr<const std::vector<MenuItemRecord>> preview_items() {
    // Ten records cover items 0 to 9. Items 24, 36, 37 and 40, used further down, lie past the end
    // of this table on purpose.
    std::vector<MenuItemRecord> items(10);
    for (const uint32_t k : {2u, 5u, 7u}) {
        const uint32_t c14 = 600 + k;
        const int16_t c20 = static_cast<int16_t>(700 + k);
        // The two classes differ in width: four bytes at offset 16 for kind 14 and a signed 16-bit
        // number at offset 26 for kind 20. Item 5 thus holds 605 and 705, which shows at once
        // which field a result was read from.
        std::memcpy(items[k].data() + 16, &c14, 4);
        std::memcpy(items[k].data() + 26, &c20, 2);
    }
    const uint32_t slot3 = 3;
    std::memcpy(items[2].data() + kMenuItemSlot, &slot3, 4);
    // The other items need an explicit -1, because a value-initialised record would otherwise name
    // class 0. The two-byte copy takes half of 0xFFFFFFFF, which is -1 as a 16-bit number too.
    for (const size_t k : {0u, 1u, 3u, 4u, 6u, 8u, 9u}) {
        const uint32_t none = 0xFFFFFFFF;
        std::memcpy(items[k].data() + 16, &none, 4);
        std::memcpy(items[k].data() + 26, &none, 2);
    }
    return std::make_shared<const std::vector<MenuItemRecord>>(std::move(items));
}

// The preview never stores which item it should show; it finds it through the page's focus and the
// grid's cell. A kind-14 widget starts at angle pi, while a kind-20 widget gets no angle here,
// only class -1 for "no model yet".
PauseMenu preview_menu(uint8_t kind, int16_t item) {
    PauseMenu m;
    m.current_page = kPreviewPage;
    m.page_map[kPreviewPage].focus = kPreviewGrid;
    WidgetEntry g;
    g.kind = kWidgetGrid;
    // The item is the fourth number of the cell, the same index preview_focus rewrites.
    g.cells = {{0, 0, 0, item, 0}};
    m.widget_map[kPreviewGrid] = g;
    WidgetEntry p;
    p.kind = kind;
    // The rectangle becomes 10, 20, 30, 40, four different values, so a swapped word would show in
    // the requests.
    for (size_t k = 0; k < 4; ++k) set_widget_word(p, kPayloadRect + k, 10 * static_cast<int32_t>(k + 1));
    if (kind == 14) {
        p.payload[kPreviewAngle] = std::bit_cast<uint32_t>(kPi);
        set_widget_word(p, kPreviewClass, -1);
    } else {
        set_widget_word(p, kModelPreviewClass, -1);
    }
    m.widget_map[kPreviewWidget] = p;
    m.item_table = preview_items();
    return m;
}
WidgetEntry& preview_of(PauseMenu& m) { return m.widget_map.at(kPreviewWidget); }
void preview_focus(PauseMenu& m, int16_t item) { m.widget_map.at(kPreviewGrid).cells[0][3] = item; }

TEST(ItemPreview, TheStatesWaitForAModelAndFollowTheFocusedItem) {
    struct Step {
        int16_t item;
        int32_t state, model_class, shown;
    };
    // The rows run in order on one menu, so each starts from the state the row before left. Class
    // and shown item change only on entering state 3: going from item 5 to 7 gives state 2 with
    // 605 still stored, then state 3 with 607. In states 1 and 2 both words may therefore describe
    // an earlier model.
    const Step steps[] = {
        {5, 1, -1, 0},    // start
        {4, 1, -1, 0},    // no model: waits
        {5, 2, -1, 0},    // a model
        {5, 3, 605, 5},   // shown
        {5, 3, 605, 5},
        {7, 2, 605, 5},   // another model: known again first
        {7, 3, 607, 7},
        {24, 2, 607, 7},  // item 24 is always class 479
        {24, 3, 479, 24},
        {3, 2, 479, 24},  // no model
        {3, 1, 479, 24},
    };
    PauseMenu m = preview_menu(14, 5);
    for (size_t k = 0; k < std::size(steps); ++k) {
        preview_focus(m, steps[k].item);
        item_preview_update(m, kPreviewWidget);
        EXPECT_EQ(widget_word(preview_of(m), kPreviewState), steps[k].state) << k;
        EXPECT_EQ(widget_word(preview_of(m), kPreviewClass), steps[k].model_class) << k;
        EXPECT_EQ(widget_word(preview_of(m), kPreviewItem), steps[k].shown) << k;
    }
    // Without an item table only item 24 has a model.
    m = preview_menu(14, 24);
    m.item_table.reset();
    // Three updates are needed to go through states 1, 2 and 3, and the class is written at the
    // last of them.
    for (int k = 0; k < 3; ++k) item_preview_update(m, kPreviewWidget);
    EXPECT_EQ(widget_word(preview_of(m), kPreviewClass), 479);
    m = preview_menu(14, 5);
    m.item_table.reset();
    for (int k = 0; k < 3; ++k) item_preview_update(m, kPreviewWidget);
    EXPECT_EQ(widget_word(preview_of(m), kPreviewState), 1);
}

// Both kinds turn 0.01 a frame and stay within a turn of 0: kind 14 in
// (-pi, pi], kind 20 in [-pi, pi).
TEST(ItemPreview, BothKindsTurnAndWrapAtPi) {
    for (const uint8_t kind : {uint8_t{14}, uint8_t{20}}) {
        PauseMenu m = preview_menu(kind, 5);
        const size_t word = kind == 14 ? kPreviewAngle : kModelPreviewAngle;
        // Both kinds are measured from pi. The kind-20 widget has no stored angle, yet its first
        // update from class -1 must land 0.01 past -pi, just as kind 14 does.
        float before = kPi;
        int wraps = 0;
        for (int f = 0; f < 700; ++f) {
            // The kind-14 angle moves from the first update on, while its state is still 1 or 2
            // and no model is shown.
            kind == 14 ? item_preview_update(m, kPreviewWidget) : model_preview_update(m, kPreviewWidget);
            const float a = std::bit_cast<float>(preview_of(m).payload[word]);
            if (kind == 14) {
                EXPECT_TRUE(a > -kPi && a <= kPi) << f << " " << a;
            } else {
                EXPECT_TRUE(a >= -kPi && a < kPi) << f << " " << a;
            }
            const float step = a - before;
            // A step is negative only when the angle wrapped; it then drops by 2 pi less the usual
            // 0.01, about -6.273. With 700 frames this happens at f = 0 and again at f = 628,
            // since 629 steps make 6.29, just over a full turn of 6.283.
            if (step < 0) {
                ++wraps;
                EXPECT_NEAR(step, 0.01f - 2 * kPi, 1e-4f) << f;
            } else {
                EXPECT_NEAR(step, 0.01f, 1e-4f) << f;
            }
            before = a;
        }
        EXPECT_EQ(wraps, 2) << int{kind} << ": at once from pi, then once round";
    }
    // An angle from before a turn below -pi comes back by one turn; -pi
    // itself is kept.
    for (const auto& [from, want] : {std::pair{-4.0f, -4.0f + 0.01f + 2 * kPi}, {-kPi - 0.01f, -kPi}}) {
        PauseMenu m = preview_menu(20, 5);
        // With class 705 already stored for item 5 the update turns the given angle instead of
        // starting afresh. From -4 it reaches -3.99, below -pi, and comes back as about 2.293.
        set_widget_word(preview_of(m), kModelPreviewClass, 705);
        preview_of(m).payload[kModelPreviewAngle] = std::bit_cast<uint32_t>(from);
        model_preview_update(m, kPreviewWidget);
        EXPECT_EQ(std::bit_cast<float>(preview_of(m).payload[kModelPreviewAngle]), want) << from;
    }
    // Either kind's update leaves a widget of the other kind as it is.
    for (const uint8_t kind : {uint8_t{14}, uint8_t{20}}) {
        PauseMenu m = preview_menu(kind, 5);
        const WidgetEntry before = preview_of(m);
        kind == 14 ? model_preview_update(m, kPreviewWidget) : item_preview_update(m, kPreviewWidget);
        // Comparing the whole entry catches a write to any payload word, not just to the angle.
        EXPECT_EQ(preview_of(m), before) << int{kind};
    }
    // Kind 20: a new model keeps the angle; no model stops it.
    PauseMenu m = preview_menu(20, 5);
    for (int f = 0; f < 10; ++f) model_preview_update(m, kPreviewWidget);
    const uint32_t angle = preview_of(m).payload[kModelPreviewAngle];
    preview_focus(m, 3);
    model_preview_update(m, kPreviewWidget);
    EXPECT_EQ(widget_word(preview_of(m), kModelPreviewClass), -1);
    // The raw bits are compared, so not even a rounding change is allowed while there is no model.
    EXPECT_EQ(preview_of(m).payload[kModelPreviewAngle], angle);
    preview_focus(m, 7);
    // The step before left class -1, and the first model after -1 starts the turn anew. Putting
    // 705 back makes this a change from one model to another, which must carry the angle on.
    set_widget_word(preview_of(m), kModelPreviewClass, 705);
    model_preview_update(m, kPreviewWidget);
    EXPECT_EQ(widget_word(preview_of(m), kModelPreviewClass), 707);
    EXPECT_NEAR(std::bit_cast<float>(preview_of(m).payload[kModelPreviewAngle]) - std::bit_cast<float>(angle), 0.01f,
                1e-5f)
        << "no restart";
}

// The placement table has 32-byte records indexed by item, and six of them reach item 5. A record
// holds two x offsets, one y offset, three words passed through unchanged, and the circle's two
// lengths a and b at offsets 24 and 28.
formats::OverlayImage preview_image() {
    test::MenuOverlay o;
    o.address_map[kItemPlacements] = 0x310000;
    test::MenuOverlaySection& s = o.section(0x310000, 32 * 6);
    const auto f32 = [&](uint32_t a, float v) { s.u32(a, std::bit_cast<uint32_t>(v)); };
    const uint32_t five = 0x310000 + 32 * 5;
    f32(five, 1.5f), f32(five + 4, 2.5f), f32(five + 8, 0.25f);
    s.u32(five + 12, 7), s.u32(five + 16, 8), s.u32(five + 20, 9);
    f32(five + 24, 2.0f), f32(five + 28, 3.0f);
    const uint32_t two = 0x310000 + 32 * 2;
    f32(two + 28, 4.0f);
    return o.image();
}

TEST(ItemPreview, TheKind14RequestPlacesTheModelOnItsCircle) {
    const formats::OverlayImage image = preview_image();
    MenuGameView game;
    game.owned[2] = game.owned[5] = 1;
    // Shown item 5 at angle 0: x = a + x0, y = b + y0.
    PauseMenu m = preview_menu(14, 5);
    // This reference points into the map of m, so it must not be used once m is assigned a new
    // menu below; later lines call preview_of again.
    WidgetEntry& p = preview_of(m);
    set_widget_word(p, kPreviewState, 3), set_widget_word(p, kPreviewClass, 605), set_widget_word(p, kPreviewItem, 5);
    p.payload[kPreviewAngle] = 0;
    EXPECT_EQ(item_preview_draw(m, kPreviewWidget, game, &image), 8);
    // The placement word is still 0 here, which picks the second x offset: x = 2.0 + 2.5 = 4.5 and
    // y = 3.0 + 0.25 = 3.25.
    ItemPreviewRequest want{true, {10, 20, 30, 40}, 5, 605, 2.0f + 2.5f, 3.0f + 0.25f, {7, 8, 9}, 0.0f, 1, 0};
    EXPECT_EQ(m.item_preview, want);
    p.payload[kPreviewPlacement] = 1;
    item_preview_draw(m, kPreviewWidget, game, &image);
    EXPECT_EQ(m.item_preview.x, 2.0f + 1.5f) << "the first x offset";
    // At a quarter turn: x = -b + x0, y = a + y0, by the host's cos and sin.
    p.payload[kPreviewAngle] = std::bit_cast<uint32_t>(kPi / 2);
    item_preview_draw(m, kPreviewWidget, game, &image);
    EXPECT_NEAR(m.item_preview.x, -3.0f + 1.5f, 1e-5f);
    EXPECT_NEAR(m.item_preview.y, 2.0f + 0.25f, 1e-5f);

    // Item 2: sequence 6, equipment slot 3; without the program every word is 0.
    m = preview_menu(14, 2);
    set_widget_word(preview_of(m), kPreviewState, 3), set_widget_word(preview_of(m), kPreviewItem, 2);
    preview_of(m).payload[kPreviewAngle] = 0;
    item_preview_draw(m, kPreviewWidget, game, &image);
    EXPECT_EQ(m.item_preview.sequence, 6);
    EXPECT_EQ(m.item_preview.flag, 1);
    EXPECT_EQ(m.item_preview.y, 4.0f);
    // The request before had y = 4.0, so the zeros prove that drawing without an image rewrites
    // the fields rather than leaving old ones.
    item_preview_draw(m, kPreviewWidget, game, nullptr);
    EXPECT_EQ(m.item_preview.x, 0.0f);
    EXPECT_EQ(m.item_preview.y, 0.0f);
    EXPECT_EQ(m.item_preview.words, (std::array<uint32_t, 3>{}));

    // Not owned, or not shown yet: no request.
    for (const auto& [item, state, result] : {std::tuple{7, 3, 0}, {5, 2, 8}, {40, 3, 0}}) {
        m = preview_menu(14, static_cast<int16_t>(item));
        set_widget_word(preview_of(m), kPreviewState, state);
        // The result and the request are separate: owned item 5 in state 2 still returns 8, though
        // it asks for no model yet.
        EXPECT_EQ(item_preview_draw(m, kPreviewWidget, game, &image), result) << item;
        EXPECT_FALSE(m.item_preview.wanted) << item;
    }
    // An address that is not in the widget map gives 0.
    EXPECT_EQ(item_preview_draw(m, 0x1234, game, &image), 0);
}

TEST(ItemPreview, TheKind20RequestOrItsNoModelText) {
    const HudData source = test::menu_fixture_data({test::menu_message(20301, "No model")});
    MenuGameView game;
    game.owned[5] = game.owned[3] = 1;
    PauseMenu m = preview_menu(20, 5);
    set_widget_word(preview_of(m), kModelPreviewClass, 705);
    preview_of(m).payload[kModelPreviewAngle] = std::bit_cast<uint32_t>(0.5f);
    // This value is set before the draw and must come through it, while the rest of the request is
    // filled in.
    m.model_preview.kept = 77;
    MenuDrawList list;
    EXPECT_EQ(model_preview_draw(m, kPreviewWidget, game, source, list), 8);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m.model_preview, (ModelPreviewRequest{true, {10, 20, 30, 40}, 5, 705, 6.0f, 77, -0.3f, {}, 0.5f, 0}));

    m = preview_menu(20, 3);
    // Item 3 is owned but its class is -1, so the text takes the model's place and the result is 2
    // instead of 8.
    EXPECT_EQ(model_preview_draw(m, kPreviewWidget, game, source, list), 2);
    EXPECT_FALSE(m.model_preview.wanted);
    ASSERT_EQ(list.size(), 1u);
    const auto& c = std::get<hud_item::CaptionText>(std::get<HudItem>(list[0]));
    EXPECT_EQ(std::string(c.text.begin(), c.text.end()), "No model");
    EXPECT_EQ(c.layout, (std::array<int16_t, 8>{0, 40, 0, 30, 15, 20, 0, 0}));
    EXPECT_EQ(c.style, 3);
    EXPECT_EQ(c.zero, 0);
    EXPECT_EQ(c.colour, kMenuTextColour);

    // Item 36 is the last that can be owned.
    game.owned[36] = 1;
    m = preview_menu(20, 36);
    // Item 36 is past the item table, yet the draw succeeds because it takes the class from the
    // widget word.
    set_widget_word(preview_of(m), kModelPreviewClass, 705);
    EXPECT_EQ(model_preview_draw(m, kPreviewWidget, game, source, list), 8);
    m = preview_menu(20, 37);
    set_widget_word(preview_of(m), kModelPreviewClass, 705);
    EXPECT_EQ(model_preview_draw(m, kPreviewWidget, game, source, list), 0) << "past the owned bytes";

    m = preview_menu(20, 7);
    list.clear();
    // Item 7 has class -1 here as well, but no text appears: ownership is decided before the
    // no-model text.
    EXPECT_EQ(model_preview_draw(m, kPreviewWidget, game, source, list), 0) << "not owned";
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace qz::game
