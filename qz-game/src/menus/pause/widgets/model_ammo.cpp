/*
 * Resets the menu's model tracks for a set of model ids, and draws the focused item's ammunition
 * as a caption. The two jobs share no state: the reset writes only the tracks it is given, and the
 * count reads the menu and the ammunition tables and appends at most one item to the draw list.
 */
#include "qz-game/src/menus/pause/widgets/model_ammo.hpp"

#include <fmt/format.h>

#include <string>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kModelHeldPose = 0x80;
constexpr uint8_t kModelTrackLooped = 0x2;
constexpr int32_t kAmmoLastItem = 36;
constexpr int16_t kAmmoLineHeight = 16;

// The lone model's blend and hold, when the list holds one used model of at
// most one sequence.
bool model_lone_pose(const MenuModelList& models, uint8_t& hold) {
    // A model with no sequences passes too. `hold` is written only on success, so the caller sets
    // it beforehand.
    if (models.size() != 1 || !models[0] || models[0]->sequence_count > 1) return false;
    hold = (models[0]->flags & kModelHeldPose) != 0 ? 1 : 0;
    return true;
}

HudText ammo_text_of(const std::string& s) { return HudText(s.begin(), s.end()); }

}  // namespace

void reset_model_tracks(MenuModelTracks& tracks, const MenuModelList& models,
                        const std::array<uint32_t, kWidgetSlots>& ids) {
    uint8_t hold = 0;
    const bool lone = model_lone_pose(models, hold);
    for (size_t i = 0; i < tracks.size(); ++i) {
        MenuModelTrack& t = tracks[i];
        t.anim = {};
        t.word = 0;
        t.blend = lone ? 0.0f : 1.0f;
        t.rate = 1.0f;
        t.half = 0;
        t.hold = lone ? hold : 0;
        const uint32_t v = ids[i];
        // The track keeps its model index in one byte, so larger ids are refused before the
        // lookup. A skipped track has the values reset above but keeps its earlier model, sequence
        // and flags.
        if (v > 255 || v >= models.size() || !models[v]) continue;
        const MenuModelSlot& model = *models[v];
        const uint8_t c = model.sequence_count;
        // The last sequence is the count less one: 3 gives 2 and needs at least three rates. A
        // count of 0 wraps to 255, which the size check below skips unless there are 256 rates.
        const auto s = wrapping_cast<uint8_t>(wrapping_sub(c, uint8_t{1}));
        if (s >= model.rates.size()) continue;
        const auto id = narrow<uint8_t>(v);
        t.model = id;
        t.sequence = s;
        t.model_again = id;
        t.start_sequence = c == 0 ? 0 : s;
        t.rate = model.rates[s];
        // Only the looped bit is cleared; the track's other flag bits carry over.
        t.track_flags = static_cast<uint8_t>(t.track_flags & ~kModelTrackLooped);
        t.model_flags = model.track_byte;
    }
}

HudText ammo_number_text(int32_t n) {
    // The padding keeps zeros after the comma: 1005 becomes 1,005.
    if (n > 999) return ammo_text_of(fmt::format("{},{:03}", n / 1000, n % 1000));
    return ammo_text_of(fmt::format("{}", n));
}

int32_t draw_ammo_count(const PauseMenu& menu, uint32_t widget, const MenuGameView& game,
                        const AmmoCountSources& ammo, const HudData& source, MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end()) return 0;
    const FocusedItem focused = focused_item(menu);
    // The upper bound is tested before the item indexes `owned`.
    if (!focused.found || focused.item > kAmmoLastItem || at(game.owned, focused.item) == 0) return 0;
    const size_t item = focused.item;
    HudText text;
    if (item < ammo.table.size() && ammo.table[item].uses_ammo != 0) {
        // An item past the end of the ammunition span counts as 0, so its maximum is still shown.
        const int32_t count = item < ammo.ammunition.size() ? ammo.ammunition[item] : 0;
        text = ammo_number_text(count);
        text.push_back('/');
        const HudText most = ammo_number_text(ammo.table[item].maximum);
        text.insert(text.end(), most.begin(), most.end());
    } else {
        text = port_menu_text(source, kNoAmmoMessage);
    }
    const WidgetEntry& w = it->second;
    const int16_t width = narrow<int16_t>(widget_width(w)), height = narrow<int16_t>(widget_height(w));
    hud_item::CaptionText caption;
    caption.text = std::move(text);
    // The box runs from 0 to the widget's height and width, and the text is anchored at half of
    // both to match the two centring style bits.
    caption.layout = {0, height, 0, width, narrow<int16_t>(width / 2), narrow<int16_t>(height / 2), 0, 0};
    caption.size = kAmmoLineHeight;
    caption.style = kTextBoxCentreX | kTextBoxCentreY;
    caption.colour = kAmmoCountColour;
    caption.font = static_cast<uint8_t>(kHudFontCaption);
    list.emplace_back(HudItem{std::move(caption)});
    return 2;
}

}  // namespace qz::game
