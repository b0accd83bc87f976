/*
 * Turns the page's focused item into requests for a rotating model, in two widget kinds that each
 * have an update and a draw. The updates advance an angle and settle the model class in the
 * widget's payload. The draws read that payload and fill menu.item_preview or menu.model_preview,
 * so what they show depends on the last update. Items that are not owned produce no request.
 */
#include "qz-game/src/menus/pause/item_preview.hpp"

#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

constexpr float kPreviewPi = std::numbers::pi_v<float>;
// Radians added per update; a full turn takes about 628 updates.
constexpr float kPreviewTurn = 0.01f;

// Null without a table or for an item outside it, so callers must test the result.
const MenuItemRecord* preview_record(const PauseMenu& menu, int64_t item) {
    if (!menu.item_table || item < 0 || static_cast<uint64_t>(item) >= menu.item_table->size()) return nullptr;
    return &(*menu.item_table)[static_cast<size_t>(item)];
}

// Gives item 0 when no focused item is found, so callers treat that case just like a focus on item
// 0.
int64_t preview_focused(const PauseMenu& menu) {
    const FocusedItem f = focused_item(menu);
    return f.found ? f.item : 0;
}

bool preview_owned(const MenuGameView& game, int64_t item) {
    return item >= 0 && item <= 36 && at(game.owned, static_cast<size_t>(item)) != 0;
}

// Payload words are 32-bit integers; the angle is kept in one as its float bit pattern, not as a
// converted number.
float preview_angle(const WidgetEntry& e, size_t word) { return std::bit_cast<float>(at(e.payload, word)); }

std::array<int32_t, 4> preview_rect(const WidgetEntry& e) {
    return {widget_x(e), widget_y(e), widget_width(e), widget_height(e)};
}

}  // namespace

void item_preview_update(PauseMenu& menu, uint32_t widget) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != 14) return;
    WidgetEntry& e = it->second;
    // (1) The focused item's model.
    const int64_t t = preview_focused(menu);
    // -1 means that there is no model. The fixed item gets its class without any look at the
    // table; the others use the record word at +16.
    int32_t c = -1;
    if (t == kPreviewFixedItem) c = kPreviewFixedClass;
    else if (const MenuItemRecord* r = preview_record(menu, t)) c = std::bit_cast<int32_t>(menu_item_word(*r, 16));
    // (2) The turn, kept in (-pi, pi].
    const float two_pi = 2.0f * kPreviewPi;
    // The angle advances in every state, even while no model is known. From 3.14 the sum 3.15 lies
    // past pi and becomes about -3.133.
    float a = host::fmod_f32(preview_angle(e, kPreviewAngle) + kPreviewTurn, two_pi);
    if (a > kPreviewPi) a -= two_pi;
    else if (a < -kPreviewPi) a += two_pi;
    at(e.payload, kPreviewAngle) = std::bit_cast<uint32_t>(a);
    // (3)
    switch (widget_word(e, kPreviewState)) {
        case 0: set_widget_word(e, kPreviewState, 1); break;
        case 1:
            if (c != -1) set_widget_word(e, kPreviewState, 2);
            break;
        case 2:
            if (c == -1) {
                set_widget_word(e, kPreviewState, 1);
            } else {
                // Class and item are stored together just before state 3, so the draw, which makes
                // a request in that state alone, finds both filled in.
                set_widget_word(e, kPreviewClass, c);
                set_widget_word(e, kPreviewItem, narrow<int32_t>(t));
                set_widget_word(e, kPreviewState, 3);
            }
            break;
        case 3:
            // A changed class goes back through state 2, so the new one is stored on the following
            // update and the draw makes no request in between.
            if (c != widget_word(e, kPreviewClass)) set_widget_word(e, kPreviewState, 2);
            break;
        default: break;
    }
}

int32_t item_preview_draw(PauseMenu& menu, uint32_t widget, const MenuGameView& game,
                          const formats::OverlayImage* image) {
    const auto it = menu.widget_map.find(widget);
    const int64_t t = preview_focused(menu);
    if (it == menu.widget_map.end() || it->second.kind != 14 || !preview_owned(game, t)) return 0;
    const WidgetEntry& e = it->second;
    if (widget_word(e, kPreviewState) != 3) return 8;
    const int32_t item = widget_word(e, kPreviewItem);
    // The item's placement record; an unreadable word is 0.
    std::array<uint32_t, 8> w{};
    if (image != nullptr) {
        // Records are 32 bytes apart, so item 5 starts 160 bytes in. The sum is done in 64 bits so
        // that an address outside the 32-bit range is skipped and leaves its word 0 instead of
        // wrapping round.
        const int64_t base = int64_t{formats::overlay_lookup(*image, kItemPlacements)} + 32 * int64_t{item};
        for (size_t k = 0; k < w.size(); ++k) {
            const int64_t address = base + 4 * static_cast<int64_t>(k);
            if (address >= 0 && address <= int64_t{0xFFFFFFFF})
                w[k] = formats::overlay_u32(*image, static_cast<uint32_t>(address)).value_or(0);
        }
    }
    const auto f = [&](size_t k) { return std::bit_cast<float>(w[k]); };
    const float theta = preview_angle(e, kPreviewAngle);
    const float a = f(6), b = f(7);
    // Bit 0 of the placement word chooses which of the record's first two words is the centre's x;
    // y has a single source.
    const float x0 = (at(e.payload, kPreviewPlacement) & 1u) != 0 ? f(0) : f(1), y0 = f(2);
    const float cos_t = host::cos_f32(theta), sin_t = host::sin_f32(theta);
    ItemPreviewRequest& r = menu.item_preview;
    r.wanted = true;
    r.rect = preview_rect(e);
    r.item = item;
    r.model_class = widget_word(e, kPreviewClass);
    // Rotates the offset (a, b) by theta about the centre (x0, y0). At 0 the result is (x0 + a, y0
    // + b), and after a quarter turn (x0 - b, y0 + a).
    r.x = cos_t * a - sin_t * b + x0;
    r.y = sin_t * a + cos_t * b + y0;
    r.words = {w[3], w[4], w[5]};
    r.angle = theta;
    r.sequence = item == 2 ? 6 : 1;
    const MenuItemRecord* record = preview_record(menu, item);
    // The conjunction binds tighter than the conditional, so a missing record gives 0 without
    // being read.
    r.flag = record != nullptr && menu_item_word(*record, kMenuItemSlot) == 3 ? 1 : 0;
    return 8;
}

void model_preview_update(PauseMenu& menu, uint32_t widget) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != 20) return;
    WidgetEntry& e = it->second;
    // (1)
    const MenuItemRecord* r = preview_record(menu, preview_focused(menu));
    // The half at +26 is sign-extended, so a stored 0xFFFF reads as -1 and counts as no model,
    // just like a missing record.
    const int32_t c = r != nullptr ? int32_t{static_cast<int16_t>(r->at(26) | r->at(27) << 8)} : -1;
    // (2)
    if (c == -1) {
        // The angle is not touched here; the stored -1 is what makes the next model start from pi
        // again.
        set_widget_word(e, kModelPreviewClass, -1);
        return;
    }
    // (3) The first model starts at pi; a new one keeps the angle going.
    float a = preview_angle(e, kModelPreviewAngle);
    if (widget_word(e, kModelPreviewClass) == -1) a = kPreviewPi;
    set_widget_word(e, kModelPreviewClass, c);
    // (4)
    a += kPreviewTurn;
    // One correction is enough because the step is small. A fresh start at pi crosses the limit at
    // once and is stored as about -3.13.
    if (a >= kPreviewPi || std::isnan(a)) a -= 2.0f * kPreviewPi;
    else if (a < -kPreviewPi) a += 2.0f * kPreviewPi;
    at(e.payload, kModelPreviewAngle) = std::bit_cast<uint32_t>(a);
}

int32_t model_preview_draw(PauseMenu& menu, uint32_t widget, const MenuGameView& game, const HudData& source,
                           MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    const int64_t t = preview_focused(menu);
    if (it == menu.widget_map.end() || it->second.kind != 20 || !preview_owned(game, t)) return 0;
    const WidgetEntry& e = it->second;
    // The class is the one the last update stored, while the item number comes from the focus at
    // the time of drawing.
    if (widget_word(e, kModelPreviewClass) != -1) {
        ModelPreviewRequest& r = menu.model_preview;
        r.wanted = true;
        r.rect = preview_rect(e);
        r.item = narrow<int32_t>(t);
        r.model_class = widget_word(e, kModelPreviewClass);
        r.distance = 6.0f;
        r.height = -0.3f;
        r.zeros = {};
        r.angle = preview_angle(e, kModelPreviewAngle);
        r.zero = 0;
        return 8;
    }
    const int32_t w = widget_width(e), h = widget_height(e);
    hud_item::CaptionText c;
    c.text = port_menu_text(source, kNoModelText);
    // The box runs from 0 to the widget's width and height with its middle as the anchor, to go
    // with the two centring style bits.
    c.layout = {0, narrow<int16_t>(h), 0, narrow<int16_t>(w), narrow<int16_t>(w / 2), narrow<int16_t>(h / 2), 0, 0};
    c.size = 16;
    c.style = kTextBoxCentreX | kTextBoxCentreY;
    c.zero = 0;
    c.colour = kMenuTextColour;
    c.font = 1;
    list.emplace_back(HudItem{std::move(c)});
    return 2;
}

}  // namespace qz::game
