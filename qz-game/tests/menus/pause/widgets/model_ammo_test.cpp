/*
 * Checks two parts of the pause menu: the reset of the tracks that animate menu models, and the
 * caption that shows how much ammunition the selected item has. The reset tests start from tracks
 * that are dirty in every field, so a field wrongly kept shows up as clearly as one wrongly
 * cleared. The drawing tests share a small menu in which the widget finds its item through the
 * current page, that page's focus and the grid cell; drawing answers 2 with one caption in the
 * list, or 0 with none. The last test reaches the same drawing through the widget_draw hub.
 */
#include "qz-game/src/menus/pause/widgets/model_ammo.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game::test {
namespace {

// ---- the model tracks ----------------------------------------------------------

MenuModelSlot model_slot(uint8_t count, uint8_t flags, uint8_t byte, std::vector<float> rates) {
    return {count, flags, byte, std::move(rates)};
}

// Tracks with every field set to something a reset must clear or keep.
MenuModelTracks dirty_tracks() {
    MenuModelTracks tracks;
    for (MenuModelTrack& t : tracks) {
        // No value here matches what the tests expect after a reset: blend 0.25 and rate 3 must
        // become other numbers, and hold 5 must become 0 or 1. The four model and sequence fields
        // differ from one another, so swapped assignments would show.
        t.anim.fill(0x5A);
        t.word = 77;
        t.blend = 0.25f;
        t.rate = 3.0f;
        t.model = 9, t.sequence = 8, t.model_again = 7, t.start_sequence = 6;
        t.track_flags = 0xFF, t.model_flags = 0x11;
        t.half = 0x1234;
        t.hold = 5;
    }
    return tracks;
}

TEST(ResetModelTracks, EveryTrackIsResetAndTheModelsOfTheIdsTakeTheirLastSequence) {
    MenuModelList models(4);
    // Three sequences make index 2 the last one, so the track should play at rates[2], which is
    // 1.5. Slot 1 is never assigned and stays empty.
    models[0] = model_slot(3, 0x80, 0x21, {0.5f, 0.75f, 1.5f});
    models[2] = model_slot(1, 0x00, 0x42, {2.5f});
    models[3] = model_slot(4, 0x00, 0x63, {1.0f, 1.0f});  // fewer rates than sequences
    std::array<uint32_t, kWidgetSlots> ids{};
    ids.fill(0xFFFFFFFF);
    // Track 1 asks for model 2, which keeps the track index and the model id apart. The other four
    // miss for different reasons: slot 1 is empty, model 3 needs rates[3] but has two rates, 4
    // equals the list size, and 256 does not fit a byte.
    ids[0] = 0, ids[1] = 2, ids[2] = 1, ids[3] = 3, ids[4] = 4, ids[5] = 256;
    MenuModelTracks tracks = dirty_tracks();
    reset_model_tracks(tracks, models, ids);
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        const MenuModelTrack& t = tracks[i];
        EXPECT_EQ(t.anim, (std::array<uint8_t, 85>{}));
        EXPECT_EQ(t.word, 0);
        EXPECT_EQ(t.blend, 1.0f);
        EXPECT_EQ(t.half, 0);
        EXPECT_EQ(t.hold, 0);
    }
    // A track that takes a model gets the id in both model fields and count - 1 in both sequence
    // fields, here 3 - 1 = 2.
    EXPECT_EQ(tracks[0].model, 0);
    EXPECT_EQ(tracks[0].sequence, 2);
    EXPECT_EQ(tracks[0].model_again, 0);
    EXPECT_EQ(tracks[0].start_sequence, 2);
    EXPECT_EQ(tracks[0].rate, 1.5f);
    EXPECT_EQ(tracks[0].track_flags, 0xFD) << "bit 0x2 cleared, the others kept";
    EXPECT_EQ(tracks[0].model_flags, 0x21);
    EXPECT_EQ(tracks[1].model, 2);
    EXPECT_EQ(tracks[1].sequence, 0);
    EXPECT_EQ(tracks[1].rate, 2.5f);
    EXPECT_EQ(tracks[1].model_flags, 0x42);
    // An empty slot, a missing sequence, ids past the list or above 255:
    // only the reset.
    for (size_t i = 2; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        // The rate goes back to 1 even when no model is taken, while the ids, sequences and both
        // flag fields keep their dirty values. Bit 0x2 of track_flags is therefore cleared only
        // together with a model being assigned.
        EXPECT_EQ(tracks[i].rate, 1.0f);
        EXPECT_EQ(tracks[i].model, 9);
        EXPECT_EQ(tracks[i].sequence, 8);
        EXPECT_EQ(tracks[i].model_again, 7);
        EXPECT_EQ(tracks[i].start_sequence, 6);
        EXPECT_EQ(tracks[i].track_flags, 0xFF);
        EXPECT_EQ(tracks[i].model_flags, 0x11);
    }
}

// Blend and hold follow from the model list, not from a track's id. When the list has exactly one
// slot, filled with a model of fewer than two sequences, blend becomes 0 and hold takes bit 0x80
// of the model's flags; otherwise they are 1 and 0.
TEST(ResetModelTracks, ALoneModelOfOneSequenceHoldsItsPoseWithoutBlend) {
    struct Case {
        const char* name;
        MenuModelList models;
        float blend;
        uint8_t hold;
    };
    const Case cases[] = {
        {"held", {model_slot(1, 0x80, 0, {1.0f})}, 0.0f, 1},
        {"not held", {model_slot(1, 0x7F, 0, {1.0f})}, 0.0f, 0},
        {"no sequence", {model_slot(0, 0xFF, 0, {})}, 0.0f, 1},
        {"two sequences", {model_slot(2, 0x80, 0, {1.0f, 1.0f})}, 1.0f, 0},
        {"an empty slot", {std::nullopt}, 1.0f, 0},
        {"two models", {model_slot(1, 0x80, 0, {1.0f}), model_slot(1, 0x80, 0, {1.0f})}, 1.0f, 0},
        {"no models", {}, 1.0f, 0},
    };
    std::array<uint32_t, kWidgetSlots> ids{};
    // Id 300 is above 255, so no track takes a model, yet blend and hold must still be written on
    // every track.
    ids.fill(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuModelTracks tracks = dirty_tracks();
        reset_model_tracks(tracks, c.models, ids);
        for (const MenuModelTrack& t : tracks) {
            EXPECT_EQ(t.blend, c.blend);
            EXPECT_EQ(t.hold, c.hold);
        }
    }
}

TEST(ResetModelTracks, IdsAbove255TakeNoModelEvenWhenTheListIsLonger) {
    // With 258 slots, ids 256 and 257 lie inside the list, so only the byte limit can turn 256
    // away. Slot 257, which the remaining tracks ask for, is empty.
    MenuModelList models(258);
    models[255] = model_slot(2, 0, 0x55, {0.5f, 2.0f});
    models[256] = model_slot(2, 0, 0x56, {0.5f, 3.0f});
    std::array<uint32_t, kWidgetSlots> ids{};
    ids.fill(257);
    ids[0] = 255, ids[1] = 256;
    MenuModelTracks tracks = dirty_tracks();
    reset_model_tracks(tracks, models, ids);
    EXPECT_EQ(tracks[0].model, 255);
    EXPECT_EQ(tracks[0].rate, 2.0f);
    EXPECT_EQ(tracks[0].model_flags, 0x55);
    EXPECT_EQ(tracks[1].model, 9) << "id 256 is no byte";
    EXPECT_EQ(tracks[1].rate, 1.0f);
}

TEST(ResetModelTracks, AModelWithoutSequencesStartsAtZeroWhenItHasTheLastRate) {
    MenuModelList models(1);
    // A count of 0 less one wraps to 255 as a byte, so the model is usable only because its list
    // has 256 rates. The rate at 255 differs from the rest to prove which one was read. The start
    // sequence does not wrap and stays 0.
    models[0] = model_slot(0, 0, 0x33, std::vector<float>(256, 0.5f));
    models[0]->rates[255] = 4.0f;
    std::array<uint32_t, kWidgetSlots> ids{};
    MenuModelTracks tracks = dirty_tracks();
    reset_model_tracks(tracks, models, ids);
    EXPECT_EQ(tracks[0].sequence, 255);
    EXPECT_EQ(tracks[0].start_sequence, 0);
    EXPECT_EQ(tracks[0].rate, 4.0f);
}

// ---- the ammunition count ---------------------------------------------------------

constexpr uint32_t kAmmoWidget = 0x1D0100, kAmmoGrid = 0x1D0200, kAmmoPage = 0x1D0300;

std::string ammo_str(const HudText& t) { return std::string(t.begin(), t.end()); }

// At most one comma is placed, so 1500000 reads 1500,000 and not 1,500,000. Negative numbers get
// none, however large.
TEST(AmmoNumberText, ThousandsTakeACommaBeforeTheirLastThreeDigits) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},         {7, "7"},           {999, "999"},           {1000, "1,000"},
        {1500, "1,500"},  {2000, "2,000"},    {10001, "10,001"},      {1500000, "1500,000"},
        {-5, "-5"},       {-1500, "-1500"},   {2147483647, "2147483,647"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(ammo_str(ammo_number_text(n)), want) << n;
}

// A page whose focus is a grid of one cell holding `item`; the count widget
// is 120 x 30.
struct AmmoRig {
    explicit AmmoRig(uint16_t item) {
        WidgetEntry grid;
        grid.kind = 13;
        formats::OverlayRow10 cell{};
        // The drawing reads the item id from word 3 of the focused grid's cell.
        cell[3] = static_cast<int16_t>(item);
        grid.cells = {cell};
        menu.widget_map[kAmmoGrid] = grid;
        WidgetEntry count;
        count.kind = 1;
        set_widget_word(count, kPayloadRect + 2, 120);
        set_widget_word(count, kPayloadRect + 3, 30);
        menu.widget_map[kAmmoWidget] = count;
        PageEntry page;
        page.focus = kAmmoGrid;
        menu.page_map[kAmmoPage] = page;
        menu.current_page = kAmmoPage;
        game.owned.fill(1);
        // Item k has 10 * k rounds and a most of 100 + k, so a caption shows which index was read:
        // item 3 gives 30/103. The first table field is 1 for odd items, which use ammunition, and
        // 0 for even ones.
        for (size_t k = 0; k < 37; ++k) ammunition.push_back(static_cast<int32_t>(10 * k));
        table.resize(37);
        for (size_t k = 0; k < 37; ++k) table[k] = {uint16_t(k % 2), uint16_t(100 + k)};
    }
    int32_t draw(MenuDrawList& list) {
        // The sources are built anew for each draw, so a test may resize or edit the vectors
        // between draws.
        const AmmoCountSources sources{ammunition, table};
        return draw_ammo_count(menu, kAmmoWidget, game, sources, text, list);
    }
    PauseMenu menu;
    MenuGameView game;
    std::vector<int32_t> ammunition;
    std::vector<MenuAmmoEntry> table;
    HudData text = menu_fixture_data({menu_message(kNoAmmoMessage, "no ammo")});
};

// The list must hold a text caption first: at() throws on an empty list and std::get on another
// kind of item. Callers assert the size before they come here.
const hud_item::CaptionText& ammo_caption(const MenuDrawList& list) {
    return std::get<hud_item::CaptionText>(std::get<HudItem>(list.at(0)));
}

TEST(DrawAmmoCount, TheCountAndItsMostCentredInTheBox) {
    AmmoRig rig(5);
    rig.ammunition[5] = 1500;
    rig.table[5] = {1, 2000};
    MenuDrawList list;
    EXPECT_EQ(rig.draw(list), 2);
    ASSERT_EQ(list.size(), 1u);
    const hud_item::CaptionText& c = ammo_caption(list);
    EXPECT_EQ(ammo_str(c.text), "1,500/2,000");
    // The 60 and 15 are half of the 120 x 30 box, the point on which the text is centred.
    EXPECT_EQ(c.layout, (std::array<int16_t, 8>{0, 30, 0, 120, 60, 15, 0, 0}));
    EXPECT_EQ(c.style, 3) << "centred across and down";
    EXPECT_EQ(c.colour, 0x80FFA888u);
    EXPECT_EQ(c.font, 1);
}

TEST(DrawAmmoCount, WhatIsDrawnForEachItem) {
    struct Case {
        const char* name;
        uint16_t item;
        bool owned;
        size_t table_size;
        const char* want;  // none: nothing drawn
    };
    // An owned item up to 36 always draws something: its count if the table marks it as using
    // ammunition, else the message. With a table of 3 entries, item 3 is past the end and gets the
    // message too. Item 37 or an item not owned draws nothing.
    const Case cases[] = {
        {"uses ammunition", 3, true, 37, "30/103"},
        {"no ammunition", 4, true, 37, "no ammo"},
        {"past the table", 3, true, 3, "no ammo"},
        {"the last item", 35, true, 37, "350/135"},
        {"item 36", 36, true, 37, "no ammo"},
        {"item 37", 37, true, 37, nullptr},
        {"not owned", 3, false, 37, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AmmoRig rig(c.item);
        if (!c.owned) rig.game.owned[c.item] = 0;
        rig.table.resize(c.table_size);
        MenuDrawList list;
        const int32_t result = rig.draw(list);
        if (c.want == nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(list.empty());
        } else {
            EXPECT_EQ(result, 2);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(ammo_str(ammo_caption(list).text), c.want);
        }
    }
}

TEST(DrawAmmoCount, NoFocusedGridOrIconColumnDrawsNothing) {
    AmmoRig rig(3);
    rig.menu.widget_map.at(kAmmoGrid).kind = 0;
    MenuDrawList list;
    EXPECT_EQ(rig.draw(list), 0);
    // No page is stored under 0, so the search for the focus ends at its first step.
    rig.menu.current_page = 0;
    EXPECT_EQ(rig.draw(list), 0);
    EXPECT_TRUE(list.empty());
}

TEST(DrawAmmoCount, TheDrawHubMergesItWithTheSavesDrawing) {
    AmmoRig rig(3);
    rig.menu.widget_map.at(kAmmoWidget).on_draw = kAmmoCountDraw;
    SavesPageWithoutGame saves;
    MenuFrameContext context{rig.game, saves};
    MenuDrawList list;
    // Without the ammunition sources the hub skips the caption but still runs the saves drawing.
    EXPECT_EQ(widget_draw(rig.menu, kAmmoWidget, context, list), 1) << "no sources: the saves drawing's answer";
    EXPECT_TRUE(list.empty());
    const AmmoCountSources sources{rig.ammunition, rig.table};
    context.pages.ammo = &sources;
    context.pages.text = &rig.text;
    EXPECT_EQ(widget_draw(rig.menu, kAmmoWidget, context, list), 2);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(ammo_str(ammo_caption(list).text), "30/103");
    // The saves drawing ran on both calls, so the caption is added beside it and does not replace
    // it, although the hub's answer is then the caption's 2.
    EXPECT_EQ(saves.calls.size(), 2u);
}

}  // namespace
}  // namespace qz::game::test
