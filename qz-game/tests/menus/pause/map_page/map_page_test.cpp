// The map page on a menu state and map files built in code: the picture's
// rebuild (against a plain composition), the markers' places and shown
// flags, the view's zoom and scroll, and the draw items.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>

#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-game/tests/support/map_file_fakes.hpp"
#include "qz-game/tests/support/map_fixtures.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/widget_overlay.hpp"

namespace qz::game {
namespace {

// A map quad as drawn: on a HUD frame (`frame`) or on the map picture
// (`key`, the picture's cache key).
struct MenuQuad {
    // Set for HUD frames and empty for the map picture, so a check on this field tells the two
    // kinds of quad apart.
    std::optional<uint64_t> frame;
    uint64_t key = 0;
    std::array<MenuPoint, 4> corners{};
    std::array<MenuPoint, 4> uv{};
    // Copied from the draw item's flag_a. It is 1 on the tiled background.
    uint8_t wrap = 0;
};

constexpr uint32_t kMapPageWidget = 0x1B8000;

// Records for planets 0 to 18, all without map data or fog. A case that needs markers or saved fog
// has to fill in its planet first.
MapPageProgress map_page_test_progress() {
    MapPageProgress p;
    p.planets.resize(19);
    return p;
}

// The current level 3 (transform offset 0, scale 1 on both axes), its map
// file live, with a 512 x 512 map widget.
PauseMenu map_page_test_menu() {
    PauseMenu m;
    // The four numbers are x offset, x scale, y offset and y scale. With 0 and 1, world positions
    // are map pixels, which keeps the expected values simple.
    const auto block = test::map_tables_block_for(3, {0, 1, 0, 1});
    MapState live = map_load(block, 3, 0, test::map_page_file(1), {});
    m.page_data.map_state = live;
    // The rectangle starts at (40, 50). Draw positions in the cases below do not include that
    // origin.
    m.widget_map[kMapPageWidget] = test::drawn_widget_from_overlay({.update = kMapPageUpdate, .draw = kDrawMap}, 40, 50, 512, 512);
    return m;
}

// The picture a plain composition gives.
formats::RgbaPicture map_page_model_picture(const MapFileView& file, std::span<const uint8_t> fog,
                                   std::span<const uint8_t> palette) {
    // The reference works pixel by pixel, so it shares no shortcut with the routine it is compared
    // to.
    std::vector<uint8_t> indices(kMapPixelCount);
    const auto& b = *file.bytes;
    for (size_t i = 0; i < kMapPixelCount; ++i) {
        // One bit per pixel, lowest bit first: a first byte of 0xA5 marks pixels 0, 2, 5 and 7 as
        // fogged, and those take their colour index from the picture at offsets[2].
        const bool fogged = (fog[i / 8] >> (i % 8)) & 1;
        indices[i] = fogged ? b[file.offsets[2] + i] : b[file.offsets[3] + i];
    }
    return *formats::indexed_texture_rgba(indices, 512, 512, palette);
}

std::span<const uint8_t> map_page_first_palette(const MapFileView& f) {
    // Skips 32 bytes and takes 256 colours of 4 bytes. The span points into the file's bytes, so
    // the file has to outlive it.
    return std::span(*f.bytes).subspan(f.offsets[4] + 32, 1024);
}

TEST(MapFileFor, LoadsOnceAndKeepsMissesToo) {
    test::RecordingMapFiles loader;
    loader.files[4] = test::map_page_file(0);
    MapFileCache cache;
    EXPECT_TRUE(map_file_for(cache, loader, 4));
    EXPECT_TRUE(map_file_for(cache, loader, 4));
    EXPECT_FALSE(map_file_for(cache, loader, 9));
    EXPECT_FALSE(map_file_for(cache, loader, 9));
    // One request for each number, although both were looked up twice. A miss is remembered too,
    // so a planet without a file does not go to the loader again.
    EXPECT_EQ(loader.asked, (std::vector<uint32_t>{4, 9}));
}

TEST(MapPageRefresh, TheCurrentLevelUsesItsLiveFog) {
    PauseMenu m = map_page_test_menu();
    test::RecordingMapFiles loader;
    loader.files[3] = test::map_page_file(1);
    // A reference, so the bytes set below are the live fog that the refresh reads.
    auto& fog = m.page_data.map_state.fog;
    std::fill(fog.begin(), fog.end(), 0);
    // Marks pixels in the first byte and, with 0x80 in the last, the very last pixel. This covers
    // the bit order and the end of the picture.
    fog[0] = 0xA5;
    fog[kMapFogBytes - 1] = 0x80;
    m.map_page.selected_planet = 3;
    // The progress has no map data for planet 3, which would mean class fog for any other planet.
    // The current level has to take the live fog instead.
    map_page_refresh(m, loader, map_page_test_progress());
    EXPECT_EQ(loader.asked, (std::vector<uint32_t>{3}));
    EXPECT_EQ(m.map_page.shown_planet, 3);
    // The generation counts rebuilds. The drawn picture's key is made from it, so it must rise
    // when the pixels change.
    EXPECT_EQ(m.map_page.generation, 1u);
    ASSERT_TRUE(m.map_page.picture);
    EXPECT_EQ(*m.map_page.picture, map_page_model_picture(loader.files[3], fog, map_page_first_palette(loader.files[3])));
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(m.map_page.images[k]) << k;
        EXPECT_EQ(m.map_page.images[k]->width, 16u);
        // The second byte of the first pixel is 1, 2 and 3 for the three images, so a palette
        // shared between them would show.
        EXPECT_EQ(m.map_page.images[k]->rgba[1], 1 + k) << "each image with its own palette";
    }
    // The same planet again: nothing is rebuilt.
    map_page_refresh(m, loader, map_page_test_progress());
    // The shown planet already equals the selected one, so the refresh returns before it loads or
    // composes anything.
    EXPECT_EQ(m.map_page.generation, 1u);
    EXPECT_EQ(loader.asked.size(), 1u);
}

TEST(MapPageRefresh, OtherPlanetsTakeTheSavedFogOrTheClassPicture) {
    struct Case {
        const char* what;
        uint8_t has_map_data;
        uint8_t first_byte;
        size_t planets = 19;  // records in the progress
    };
    const Case cases[] = {
        {"blocks", 1, 0x02}, {"runs", 1, 0x01}, {"classes", 0, 0x02}, {"no record of the planet: classes", 1, 0x02, 5}};
    for (const Case& c : cases) {
        PauseMenu m = map_page_test_menu();
        test::RecordingMapFiles loader;
        loader.files[5] = test::map_page_file(2);
        MapPageProgress progress = map_page_test_progress();
        // Planet 5 is not the current level, so its fog comes from the saved record and not from
        // the live map state.
        progress.planets[5].has_map_data = c.has_map_data;
        // The lowest bit of the first byte chooses the encoding: 0x01 is read as runs, 0x02 as
        // blocks.
        progress.planets[5].fog[0] = c.first_byte;
        progress.planets[5].fog[1] = 0x0F;
        progress.planets[5].fog[700] = 0xF0;
        const bool recorded = c.planets > 5;
        // Comes after the writes above, which need record 5 to exist. Cut to 5 records, the
        // progress ends at planet 4 and planet 5 falls back to class fog.
        progress.planets.resize(c.planets);
        m.map_page.selected_planet = 5;
        map_page_refresh(m, loader, progress);
        const MapFileView& f = loader.files[5];
        // Picks the decoder by the same rule the page has to follow: no record or no map data
        // means classes, otherwise the first byte decides.
        std::vector<uint8_t> fog;
        if (c.has_map_data == 0 || !recorded)
            fog = map_fog_from_classes(decode_map_classes(f));
        else if ((c.first_byte & 1) != 0)
            fog = map_fog_decode_runs(f, progress.planets[5].fog);
        else
            fog = map_fog_decode_blocks(progress.planets[5].fog);
        ASSERT_TRUE(m.map_page.picture) << c.what;
        EXPECT_EQ(*m.map_page.picture, map_page_model_picture(f, fog, map_page_first_palette(f))) << c.what;
    }
}

TEST(MapPageProgressFrom, EachPlanetsFogSpecialsAndMapDataTheSecondMapAndTheTrackedObjects) {
    StartState start;
    // An odd first byte, so the page treats this fog as runs when it is decoded at the end of the
    // case.
    start.levels[5].area_3002[0] = 0x01;
    // The last of the 2048 fog bytes, so a copy that stops early would be noticed.
    start.levels[5].area_3002[2047] = 0xA5;
    start.levels[5].gold_bolts = {1, 0, 1, 1};
    start.levels[5].state = 2;  // left: it was entered
    start.levels[6].area_3002[9] = 0x40;  // never entered: fog kept, no map data
    start.levels[19].state = 1;
    start.misc_bytes_4[2] = 1;
    start.misc_bytes_4[1] = 7;  // not the second-map byte
    // The records keep floats as their 32-bit patterns in integer fields. They must be moved bit
    // for bit: a numeric conversion would turn 12.5 into 12 or into a huge number.
    start.interaction_records[0] = {std::bit_cast<int32_t>(12.5f), std::bit_cast<int32_t>(-3.0f),
                                    std::bit_cast<int32_t>(1.25f), 3};
    // Record 120 is the last tracked object; with record 0 it covers both ends of the copy.
    start.interaction_records[120] = {std::bit_cast<int32_t>(400.0f), 0, std::bit_cast<int32_t>(-0.5f), -1};
    const MapPageProgress p = map_page_progress_from(start);
    // Twenty records here, one more than the hand-made progress of the other cases.
    ASSERT_EQ(p.planets.size(), 20u);
    EXPECT_EQ(p.planets[5].fog, start.levels[5].area_3002);
    EXPECT_EQ(p.planets[5].special, (std::array<uint8_t, 4>{1, 0, 1, 1}));
    EXPECT_EQ(p.planets[5].has_map_data, 1);
    EXPECT_EQ(p.planets[6].fog[9], 0x40);
    EXPECT_EQ(p.planets[6].has_map_data, 0);
    EXPECT_EQ(p.planets[19].has_map_data, 1) << "the last planet record";
    EXPECT_EQ(p.second_map, 1);
    // Compares field by field. The floats were copied as bits, so exact equality is right.
    const auto same = [](const MapTrackedObject& a, const MapTrackedObject& b) {
        return a.x == b.x && a.y == b.y && a.heading == b.heading && a.state == b.state;
    };
    EXPECT_TRUE(same(p.tracked[0], {12.5f, -3.0f, 1.25f, 3}));
    EXPECT_TRUE(same(p.tracked[120], {400.0f, 0.0f, -0.5f, -1}));
    EXPECT_TRUE(same(p.tracked[60], {0, 0, 0, 0}));

    // The planet's saved run-length fog is what the page then decodes, on
    // the planet's second map.
    PauseMenu m = map_page_test_menu();
    test::RecordingMapFiles loader;
    // Second maps are numbered 19 above the first ones: planet 5 with second_map set reads file 5
    // + 19 = 24. No other file is supplied, so a wrong number would leave no picture.
    loader.files[24] = test::map_page_file(2);
    m.map_page.selected_planet = 5;
    map_page_refresh(m, loader, p);
    ASSERT_TRUE(m.map_page.picture);
    const MapFileView& f = loader.files[24];
    EXPECT_EQ(*m.map_page.picture,
              map_page_model_picture(f, map_fog_decode_runs(f, start.levels[5].area_3002), map_page_first_palette(f)));
}

TEST(MapPageRefresh, SecondMapsStoredPalettesAndMissingFiles) {
    PauseMenu m = map_page_test_menu();
    test::RecordingMapFiles loader;
    // The second argument makes one of the three images malformed.
    loader.files[3 + 19] = test::map_page_file(3, true);
    loader.files[6 + 19] = test::map_page_file(4);
    // The current level takes its second-map choice from the live state. The progress passed below
    // leaves its own flag clear, so file 22 can come only from this line.
    m.page_data.map_state.alternate_map = 1;
    m.map_page.selected_planet = 3;
    map_page_refresh(m, loader, map_page_test_progress());
    EXPECT_EQ(loader.asked.back(), 22u) << "the live state shows its second map";
    EXPECT_TRUE(m.map_page.images[0]);
    // A bad image is skipped by itself: the images before and after it are still read, and the
    // picture is still built.
    EXPECT_FALSE(m.map_page.images[1]) << "a malformed image is left out";
    EXPECT_TRUE(m.map_page.images[2]);

    MapPageProgress progress = map_page_test_progress();
    // Planets other than the current level take the choice from the progress instead, which gives
    // file 6 + 19 = 25.
    progress.second_map = 1;
    std::vector<uint8_t> palette(1024, 0);
    palette[4 * 8] = 0x33;  // index 8, read where the fog covers
    // A palette stored for the planet is used in place of the file's first palette.
    m.map_page.palettes[6] = palette;
    m.map_page.selected_planet = 6;
    map_page_refresh(m, loader, progress);
    EXPECT_EQ(loader.asked.back(), 25u);
    EXPECT_EQ(*m.map_page.picture,
              map_page_model_picture(loader.files[25], map_fog_from_classes(decode_map_classes(loader.files[25])), palette));

    // Planet 7 has no map file: the picture and the shown planet stay.
    const auto before = m.map_page.picture;
    m.map_page.selected_planet = 7;
    map_page_refresh(m, loader, progress);
    // The lookup for 7 + 19 = 26 happens and fails. Nothing may change after that: the shown
    // planet stays 6, and the generation stays at the 2 successful rebuilds.
    EXPECT_EQ(loader.asked.back(), 26u);
    EXPECT_EQ(m.map_page.shown_planet, 6);
    EXPECT_EQ(m.map_page.picture, before);
    EXPECT_EQ(m.map_page.generation, 2u);
    for (int32_t p : {19, 40, -1}) {
        m.map_page.selected_planet = p;
        map_page_refresh(m, loader, progress);
    }
    // The three requests are 22, 25 and 26. Values outside 0 to 18, negative ones included, are
    // turned away before the loader is asked.
    EXPECT_EQ(loader.asked.size(), 3u) << "no planet past 18 is looked up";
}

// Builds a table entry at (0.5, 0.25) with z 1. These values show up again whenever the update
// leaves a marker's place alone.
MapMarkerEntry map_page_test_marker(int16_t object, int16_t goal, uint16_t flags, uint16_t icon = 0, uint16_t text = 0) {
    MapMarkerEntry e;
    // Object and goal are signed numbers kept in unsigned words, so the bits are copied: -1 is
    // stored as 0xFFFF.
    e.word_a = std::bit_cast<uint16_t>(object);
    e.word_b = std::bit_cast<uint16_t>(goal);
    e.flags = flags;
    e.words_c_to_i[0] = icon;
    e.words_c_to_i[2] = text;
    e.x = std::bit_cast<uint32_t>(0.5f);
    e.y = std::bit_cast<uint32_t>(0.25f);
    e.z = std::bit_cast<uint32_t>(1.0f);
    return e;
}

// Marker coordinates are stored as the bits of a float, and this reads them back.
float map_page_fx(uint32_t w) { return std::bit_cast<float>(w); }

// Every fixed place of the table, as map fractions, on any planet.
TEST(MapMarkers, TheFixedPlaces) {
    struct Case {
        int16_t object;
        float x, y;
    };
    // The list has no entry for -6. Each fraction is a whole number of 512ths, such as 0.625 = 320
    // / 512, so floats hold it exactly and can be compared with ==.
    const Case cases[] = {
        {-9, 0.625f, 0.72265625f},        {-8, 0.48046875f, 0.5703125f},    {-7, 0.8671875f, 0.23046875f},
        {-5, 0.384765625f, 0.396484375f}, {-4, 0.720703125f, 0.728515625f}, {-3, 0.58203125f, 0.6875f},
        {-2, 0.5390625f, 0.365234375f},   {-1, 0.234375f, 0.30078125f},
    };
    PauseMenu m = map_page_test_menu();
    MapPageProgress progress = map_page_test_progress();
    // Planet 3 is the current level and 8 is not. The two take other objects' places from
    // different sources, but fixed places must not depend on that.
    for (uint32_t planet : {3u, 8u}) {
        // Without map data the planet would get no markers at all.
        progress.planets[planet].has_map_data = 1;
        m.page_data.tables.map_markers[planet].clear();
        for (const Case& c : cases) m.page_data.tables.map_markers[planet].push_back(map_page_test_marker(c.object, -1, 0));
        update_map_markers(m, progress, planet, false);
        const auto& s = m.page_data.current_map_markers;
        ASSERT_EQ(s.size(), std::size(cases)) << planet;
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(map_page_fx(s[i].x), cases[i].x) << planet << " " << cases[i].object;
            EXPECT_EQ(map_page_fx(s[i].y), cases[i].y) << planet << " " << cases[i].object;
        }
    }
}

TEST(MapMarkers, PlacesShownFlagsAndLabels) {
    PauseMenu m = map_page_test_menu();
    // Offset 64 and scale 2 for x, offset 32 and scale 4 for y: four different numbers, so swapped
    // axes would show.
    auto block = test::map_tables_block_for(3, {64, 2, 32, 4});
    test::map_put_transform(block, 8, {0, 0.5f, 512, -1});
    m.page_data.map_state = map_load(block, 3, 0, test::map_page_file(1), {});
    MapPageProgress progress = map_page_test_progress();
    progress.planets[3].has_map_data = 1;
    progress.planets[8].has_map_data = 1;
    // The fields are x, y, heading and state. Bit 0 of the state decides whether a marker with
    // flag bit 12 is shown.
    progress.tracked[7] = {100, 200, 2.5f, 1};
    progress.tracked[9] = {0, 0, 0, 2};
    progress.tracked[120] = {0, 0, 0, 1};
    // Goal 0 keeps its default state, goal 1 is open with 1 and goal 2 is completed with 2. Of
    // these, only state 1 lets a marker be shown.
    m.page_data.current_goals.resize(3);
    m.page_data.current_goals[1].state = 1;
    m.page_data.current_goals[2].state = 2;
    // On the current level the offset is subtracted from the object number: object 12 uses
    // position 12 - 10 = 2, and object 40 would need position 30, which does not exist.
    m.map_page.marker_offsets[3] = 10;
    m.map_page.marker_positions[2] = {16, 8, -1.5f};
    m.page_data.tables.map_markers[3] = {
        map_page_test_marker(-9, -1, 0x10),        // a fixed place; bit 4 cleared without a text
        map_page_test_marker(-6, 1, 0, 0, 77),     // no fixed place: unchanged; goal 1 open; labelled
        map_page_test_marker(12, 2, 0),            // entry 2 of the positions; goal 2 completed
        map_page_test_marker(40, 0, 0),            // no entry; goal 0 not open
        map_page_test_marker(3, 5, 0),             // goal past the list
        map_page_test_marker(7, -1, 0x1000),       // bit 12 on the current level reads the tracked state
        map_page_test_marker(9, -1, 0x1000),       // state bit 0 clear
        map_page_test_marker(121, -1, 0x1000),     // past the tracked objects
        map_page_test_marker(-2, -3, 0),           // a negative goal other than -1
        map_page_test_marker(120, -1, 0x1000),     // the last tracked object
    };
    update_map_markers(m, progress, 3, false);
    // A reference to the menu's own list, so after the later updates it shows the new markers.
    const auto& s = m.page_data.current_map_markers;
    ASSERT_EQ(s.size(), 10u);
    EXPECT_EQ(map_page_fx(s[0].x), 0.625f);
    EXPECT_EQ(map_page_fx(s[0].y), 0.72265625f);
    // Flag bit 4 follows the text word: cleared on marker 0, which has no text, and set on marker
    // 1, which has text 77.
    EXPECT_EQ(s[0].flags, 0);
    EXPECT_EQ(map_page_fx(s[1].x), 0.5f);
    EXPECT_EQ(s[1].flags, 0x10);
    // Position (16, 8) becomes (64 + 2 * 16) / 512 = 0.1875 and (32 + 4 * 8) / 512 = 0.125. The
    // third number is passed on as z.
    EXPECT_EQ(map_page_fx(s[2].x), (64.0f + 2.0f * 16.0f) / 512.0f);
    EXPECT_EQ(map_page_fx(s[2].y), (32.0f + 4.0f * 8.0f) / 512.0f);
    EXPECT_EQ(map_page_fx(s[2].z), -1.5f);
    // Object 40 has no position, so the marker keeps the place from its table entry.
    EXPECT_EQ(map_page_fx(s[3].x), 0.5f);
    EXPECT_EQ(map_page_fx(s[3].z), 1.0f);
    // Markers 0, 1, 5 and 9 pass: no goal, an open goal, and two tracked objects with state bit 0
    // set. A goal number past the list or below -1 hides its marker.
    const std::vector<uint8_t> shown = {1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].shown, shown[i]) << i;

    // Another planet: the tracked objects' stored places, its own transform.
    m.page_data.tables.map_markers[8] = {map_page_test_marker(7, -1, 0), map_page_test_marker(130, -1, 0),
                                         map_page_test_marker(-10, -1, 0), map_page_test_marker(120, -1, 0)};
    // Away from the current level the object number picks a tracked object directly, without the
    // level's marker offset.
    update_map_markers(m, progress, 8, false);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(map_page_fx(s[3].x), 0.0f) << "tracked object 120, the last, is placed";
    // Object 120 is at y 0, so its place is the offset alone: 512 / 512 = 1.
    EXPECT_EQ(map_page_fx(s[3].y), 1.0f);
    // Object 7 at (100, 200) gives 50 / 512 and (512 - 200) / 512. The negative y scale turns the
    // axis round.
    EXPECT_EQ(map_page_fx(s[0].x), (0.0f + 0.5f * 100.0f) / 512.0f);
    EXPECT_EQ(map_page_fx(s[0].y), (512.0f + -1.0f * 200.0f) / 512.0f);
    EXPECT_EQ(map_page_fx(s[0].z), 2.5f);
    EXPECT_EQ(map_page_fx(s[1].x), 0.5f) << "no tracked object 130";
    EXPECT_EQ(map_page_fx(s[2].x), 0.5f);

    // No map data, or no planet: no markers.
    progress.planets[8].has_map_data = 0;
    update_map_markers(m, progress, 8, false);
    EXPECT_TRUE(s.empty());
    // Planet 19 is past the 19 records in the progress, so the list is emptied instead of a record
    // being read.
    update_map_markers(m, progress, 19, false);
    EXPECT_TRUE(s.empty());
}

TEST(MapMarkers, CentringScrollsTheCurrentLevelOntoTheHero) {
    PauseMenu m = map_page_test_menu();
    MapPageProgress progress = map_page_test_progress();
    // A copy of all views, so a change to any planet's view would be noticed.
    const auto views = m.page_data.map_state.views;
    // The third number is 0, which counts as "no position known", so the view stays although x and
    // y are filled in.
    m.map_page.hero = {200.0f, 100.0f, 0.0f, 0.0f};
    update_map_markers(m, progress, 3, true);
    EXPECT_EQ(m.page_data.map_state.views, views) << "no hero position known";
    m.map_page.hero.third = 1.0f;
    update_map_markers(m, progress, 4, true);
    EXPECT_EQ(m.page_data.map_state.views, views) << "not the current level";
    update_map_markers(m, progress, 3, false);
    EXPECT_EQ(m.page_data.map_state.views, views) << "not asked";
    update_map_markers(m, progress, 3, true);
    // A scroll unit is 1/32768 of a sixteenth of a pixel. Hero x 200 becomes 200 * 16 * 32768,
    // which equals 1600 * 65536.
    EXPECT_EQ(m.page_data.map_state.views[3].scroll_x, 1600 * 65536);
    EXPECT_EQ(m.page_data.map_state.views[3].scroll_y, 800 * 65536);
    // Centring moves the view but must not touch the zoom the player chose.
    EXPECT_EQ(m.page_data.map_state.views[3].zoom, views[3].zoom);
    // A hero far off the map: the scroll saturates.
    m.map_page.hero.x = 1e30f;
    update_map_markers(m, progress, 3, true);
    // Converting so large a float to an integer is undefined in C++, so the routine has to limit
    // it first. The limit is the integer's range, not the edge of the map.
    EXPECT_EQ(m.page_data.map_state.views[3].scroll_x, INT32_MAX);
}

TEST(MapPageViewPrepare, ShowsTheMapOfTheSelectionRebuiltWithItsMarkersAndCentred) {
    struct Case {
        uint32_t selection;
        uint8_t second_map;
        bool centred;      // the current level 3: its view onto the hero
        size_t markers;    // planet 3 lists two markers, planets 0 and 5 one
    };
    // Planet 3 is the current level, so it alone is centred. 19 and 0xFFFFFFFF are no planets with
    // a map and end up without markers.
    const Case cases[] = {{3, 1, true, 2}, {5, 0, false, 1}, {0, 0, false, 1}, {19, 1, false, 0}, {0xFFFFFFFF, 0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        PauseMenu m = map_page_test_menu();
        // Set to the planet of the first case: without the rebuild mark, a refresh would take
        // selection 3 as already shown and skip it.
        m.map_page.shown_planet = 3;
        m.map_page.hero = {200.0f, 100.0f, 1.0f, 0.0f};
        m.page_data.tables.map_markers[3] = {map_page_test_marker(-9, -1, 0), map_page_test_marker(-8, -1, 0)};
        m.page_data.tables.map_markers[5] = {map_page_test_marker(-7, -1, 0)};
        m.page_data.tables.map_markers[0] = {map_page_test_marker(-5, -1, 0)};
        m.selection = c.selection;
        const auto views = m.page_data.map_state.views;
        MapPageViewPrepare prepare;
        prepare.progress = map_page_test_progress();
        prepare.progress.planets[3].has_map_data = 1;
        prepare.progress.planets[5].has_map_data = 1;
        prepare.progress.planets[0].has_map_data = 1;
        prepare.progress.second_map = c.second_map;
        MenuGameView game;
        prepare.prepare(m, game);
        EXPECT_EQ(m.map_page.map_visible, 1);
        EXPECT_EQ(m.page_data.map_state.alternate_map, c.second_map);
        EXPECT_EQ(m.map_page.shown_planet, kMapPageRebuild) << "the next refresh rebuilds the picture";
        // The selection is unsigned and selected_planet is signed, so 0xFFFFFFFF arrives as -1,
        // which the refresh ignores.
        EXPECT_EQ(m.map_page.selected_planet, static_cast<int32_t>(c.selection));
        EXPECT_EQ(m.page_data.current_map_markers.size(), c.markers);
        // The list is empty for the last two selections, so its first element may be read only
        // behind this check.
        if (c.markers > 0) {
            EXPECT_EQ(m.page_data.current_map_markers[0].shown, 1);
        }
        // The hero at (200, 100) gives the same scroll values as direct centring does. For the
        // other selections the view must be unchanged.
        EXPECT_EQ(m.page_data.map_state.views[3].scroll_x, c.centred ? 1600 * 65536 : views[3].scroll_x);
        EXPECT_EQ(m.page_data.map_state.views[3].scroll_y, c.centred ? 800 * 65536 : views[3].scroll_y);
    }
}

PauseMenu map_page_shown_menu() {
    PauseMenu m = map_page_test_menu();
    m.map_page.shown_planet = 3;
    m.map_page.map_visible = 1;
    // 0x4000000 is a quarter of the full scroll range 0x10000000, so there is room to move both
    // ways.
    m.page_data.map_state.views[3] = {0x4000000, 0x4000000, 1.0f};
    return m;
}

TEST(MapViewInput, ZoomAndScrollStopAtTheirLimits) {
    PauseMenu m = map_page_shown_menu();
    // A reference, so it follows the view through all the calls below.
    MapView& v = m.page_data.map_state.views[3];
    // A full stick changes the zoom by 2 percent a frame. Going from 1 to 4 takes about 70 frames,
    // so 300 are sure to hit the limit.
    for (int i = 0; i < 300; ++i) map_view_input(m, {-1.0f, 0, 0}, 0);
    EXPECT_EQ(v.zoom, 4.0f);
    for (int i = 0; i < 300; ++i) map_view_input(m, {1.0f, 0, 0}, 0);
    // The limits are exact values: the zoom is set to the bound, not left at the last step before
    // it.
    EXPECT_EQ(v.zoom, 0.65f);
    // At zoom 0.65 a full stick moves 3000000 / 0.65 a frame.
    const int32_t m_y = int32_t(1280.0f / 0.65f) * 32768;
    for (int i = 0; i < 300; ++i) map_view_input(m, {0, 1.0f, 1.0f}, 0);
    // 0x10000000 is 8192 * 32768, the map's whole extent of 512 pixels in sixteenths. Horizontally
    // there is no margin, so x runs from 0 to this value.
    EXPECT_EQ(v.scroll_x, 0x10000000);
    EXPECT_EQ(v.scroll_y, 0x10000000 - m_y);
    for (int i = 0; i < 300; ++i) map_view_input(m, {0, -1.0f, -1.0f}, 0);
    EXPECT_EQ(v.scroll_x, 0);
    EXPECT_EQ(v.scroll_y, m_y);
}

TEST(MapViewInput, OneStepTruncatesAndSaturates) {
    // One zoom step at half stick, about 0.99, written with the same float operations so that the
    // comparison can be exact.
    const float kZoomOnce = (1.0f - 0.5f * 0.02f) * 1.0f;
    struct Case {
        float z, sx, sy;
        float zoom;
        int32_t scroll_x, scroll_y;
    };
    // Infinite and NaN sticks must still end inside the limits, because an unchecked one would
    // spoil the zoom or the scroll for good.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // In the first case the scroll uses the zoom after its own step: 0.001 * 3000000 / 0.99 is
    // about 3030.3. It is cut to 3030, and to -3030 the other way, so both directions move equally
    // far.
    const Case cases[] = {
        {0.5f, 0.001f, -0.001f, kZoomOnce, 0x4000000 + int32_t(0.001f * (3000000.0f / kZoomOnce)),
         0x4000000 + int32_t(-0.001f * (3000000.0f / kZoomOnce))},
        {inf, 0, 0, 0.65f, 0x4000000, 0x4000000},   // the largest float x 0.02
        {-inf, 0, 0, 4.0f, 0x4000000, 0x4000000},
        {nan, 0, 0, 0.65f, 0x4000000, 0x4000000},   // a NaN counts by its sign bit
        {0, inf, -inf, 1.0f, 0x10000000, int32_t(1280.0f) * 32768},
        {0, nan, 0, 1.0f, 0x10000000, 0x4000000},
    };
    for (const Case& c : cases) {
        PauseMenu m = map_page_shown_menu();
        // 0 means the input was handled here; the held-button case below gets 1.
        EXPECT_EQ(map_view_input(m, {c.z, c.sx, c.sy}, 0), 0);
        const MapView& v = m.page_data.map_state.views[3];
        EXPECT_EQ(v.zoom, c.zoom) << c.z;
        EXPECT_EQ(v.scroll_x, c.scroll_x) << c.sx;
        EXPECT_EQ(v.scroll_y, c.scroll_y) << c.sy;
    }
    // Compares bits, so a difference in the last place counts as well.
    EXPECT_EQ(std::bit_cast<uint32_t>(std::numeric_limits<float>::max() * 0.02f),
              std::bit_cast<uint32_t>(6.8056466e36f));
}

TEST(MapViewInput, HeldInputOrNoShownMapChangesNothing) {
    struct Case {
        uint32_t input;
        int32_t shown;
        uint8_t visible;
        int32_t result;
    };
    // Input bits 0x100 and 0x400 hold the view and return 1. A hidden map or a shown planet
    // outside the valid range returns 0. The view stays the same either way.
    const Case cases[] = {{0x100, 3, 1, 1}, {0x400, 3, 1, 1}, {0x500, 3, 1, 1}, {0, 19, 1, 0}, {0, 3, 0, 0}, {0, -2, 1, 0}};
    for (const Case& c : cases) {
        PauseMenu m = map_page_shown_menu();
        m.map_page.shown_planet = c.shown;
        m.map_page.map_visible = c.visible;
        const auto before = m.page_data.map_state.views;
        EXPECT_EQ(map_view_input(m, {1.0f, 1.0f, 1.0f}, c.input), c.result);
        EXPECT_EQ(m.page_data.map_state.views, before);
    }
}

// Keeps the two quad types in drawing order and skips texts and rectangles. Indexes into the
// result therefore count quads, not draw items.
std::vector<MenuQuad> map_page_quads(const MenuDrawList& list) {
    std::vector<MenuQuad> out;
    for (const auto& i : list) {
        if (const auto* q = std::get_if<menu_draw::LevelQuad>(&i))
            out.push_back({q->image, 0, q->corners, q->uv, q->flag_a});
        else if (const auto* p = std::get_if<menu_draw::HudImageQuad>(&i))
            out.push_back({std::nullopt, p->image.set == -1 ? p->image.entry : 0, p->corners, p->uv, p->flag_a});
    }
    return out;
}

TEST(DrawMap, BackgroundAndPictureAtZoomOne) {
    const HudData source = test::menu_fixture_data();
    PauseMenu m = map_page_shown_menu();
    m.page_data.map_state.views[3] = {0, 0, 1.0f};
    // An empty picture is enough: drawing needs the pointer and the generation, not the pixels.
    m.map_page.picture = std::make_shared<const formats::RgbaPicture>();
    m.map_page.generation = 7;
    // The arrow is drawn when the shown planet is the current level. 19 differs from the shown 3,
    // so just the background and the picture remain.
    m.page_data.map_state.level = 19;  // no hero arrow
    MenuDrawList list;
    EXPECT_EQ(draw_map(m, kMapPageWidget, source, map_page_test_progress(), list), 8);
    const auto q = map_page_quads(list);
    ASSERT_EQ(q.size(), 2u);
    // The widget's frame is 512 x 256: origin (0, 128). Map: X0 4096, Y0
    // 2048, extent 8192; cells of 512; 8 cells left and 4 above.
    EXPECT_EQ(q[0].frame, std::optional<uint64_t>(33)) << "frame first + planet of group 59801";
    // Tiles start at 4096 - 8 * 512 = 0. Half a pixel is taken off and the result rounded down: (0
    // - 8) >> 4 = -1. 16 cells further it is (8192 - 8) >> 4 = 511, and the y values add the frame
    // origin 128.
    EXPECT_EQ(q[0].corners, (std::array<MenuPoint, 4>{{{-1, 127}, {511, 127}, {-1, 639}, {511, 639}}}));
    // 16 cells of 16 texture pixels each. The coordinates run past the frame's own size, so the
    // quad relies on the wrap flag.
    EXPECT_EQ(q[0].uv[3], (MenuPoint{16 * 16, 16 * 16}));
    EXPECT_EQ(q[0].wrap, 1);
    EXPECT_FALSE(q[1].frame);
    // The generation is part of the key, so a rebuilt picture is not mistaken for the one before
    // it.
    EXPECT_EQ(q[1].key, 7u | uint64_t{0x6d6170} << 40);
    // The left edge is (4096 - 8) >> 4 = 255 and the right one (12288 - 8) >> 4 = 767, so the map
    // is 512 pixels wide at zoom 1.
    EXPECT_EQ(q[1].corners, (std::array<MenuPoint, 4>{{{255, 255}, {767, 255}, {255, 767}, {767, 767}}}));
    EXPECT_EQ(q[1].uv[3], (MenuPoint{512, 512}));
    // A box 300 wide keeps the 512-wide frame: both quads move by its x
    // origin, (300 - 512) / 2 = -106.
    {
        // Works on a copy, so the cases after this block still have the 512-wide box.
        PauseMenu narrow = m;
        set_widget_word(narrow.widget_map.at(kMapPageWidget), kPayloadRect + 2, 300);
        MenuDrawList moved;
        draw_map(narrow, kMapPageWidget, source, map_page_test_progress(), moved);
        const auto nq = map_page_quads(moved);
        ASSERT_EQ(nq.size(), 2u);
        EXPECT_EQ(nq[0].corners, (std::array<MenuPoint, 4>{{{-107, 127}, {405, 127}, {-107, 639}, {405, 639}}}));
        EXPECT_EQ(nq[1].corners, (std::array<MenuPoint, 4>{{{149, 255}, {661, 255}, {149, 767}, {661, 767}}}));
    }

    // Scrolled 8/16 pixel: the background's right edge lies on a half.
    m.page_data.map_state.views[3].scroll_x = 8 << 15;
    list.clear();
    draw_map(m, kMapPageWidget, source, map_page_test_progress(), list);
    // The map now starts at 4088, so a 17th column is needed to fill the frame. The right edge
    // moves by one cell of 32 pixels, from 511 to 543.
    EXPECT_EQ(map_page_quads(list).at(0).corners, (std::array<MenuPoint, 4>{{{-1, 127}, {543, 127}, {-1, 639}, {543, 639}}}));
    // The picture's edges (4088 and 12280 sixteenths) both round down: it keeps its place.
    EXPECT_EQ(map_page_quads(list).at(1).corners, (std::array<MenuPoint, 4>{{{255, 255}, {767, 255}, {255, 767}, {767, 767}}}));
    m.page_data.map_state.views[3].scroll_x = 0;

    // Mirrored: no background, the map runs to the left.
    m.map_page.mirrored = 1;
    list.clear();
    draw_map(m, kMapPageWidget, source, map_page_test_progress(), list);
    const auto mq = map_page_quads(list);
    ASSERT_EQ(mq.size(), 1u);
    EXPECT_EQ(mq[0].corners[0], (MenuPoint{255, 255}));
    // The far edge is 4096 - 8192 = -4096. The shift rounds down for negative values too, which
    // gives -257, where a division would give -256.
    EXPECT_EQ(mq[0].corners[1], (MenuPoint{(-4096 - 8) >> 4, 255}));

    // A box beyond 2^30 draws as an absent widget (its frame would not fit
    // in 32 bits); so does no widget.
    m.map_page.mirrored = 0;
    // The first pair spoils the width of a real widget, the second asks for an address that is not
    // in the map. Both must be handled alike by the map and its header.
    for (const auto& [w, key] : {std::pair{(1 << 30) + 1, kMapPageWidget}, std::pair{512, kMapPageWidget + 4}}) {
        set_widget_word(m.widget_map.at(kMapPageWidget), kPayloadRect + 2, w);
        list.clear();
        EXPECT_EQ(draw_map(m, key, source, map_page_test_progress(), list), 8);
        EXPECT_TRUE(list.empty()) << w;
        EXPECT_EQ(draw_map_header(m, key, source, map_page_test_progress(), list), 8);
        EXPECT_TRUE(list.empty()) << w;
    }
    set_widget_word(m.widget_map.at(kMapPageWidget), kPayloadRect + 2, 1 << 30);
    list.clear();
    draw_map(m, kMapPageWidget, source, map_page_test_progress(), list);
    EXPECT_EQ(map_page_quads(list).at(1).corners[0].x, 255 + ((1 << 30) - (1 << 30)) / 2) << "a frame of 2^30 still draws";

    // Nothing while the map is hidden or no planet is shown.
    for (const auto& [visible, shown] : {std::pair{0, 3}, std::pair{1, 19}, std::pair{1, -2}}) {
        m.map_page.map_visible = uint8_t(visible);
        m.map_page.shown_planet = shown;
        list.clear();
        EXPECT_EQ(draw_map(m, kMapPageWidget, source, map_page_test_progress(), list), 8);
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// Object -20 has no fixed place. The default frame 1 is an icon of 32 x 8, and frame 0 is one of
// 16 x 16.
MapMarkerEntry map_page_drawn_marker(float u, float v, uint16_t flags, uint16_t frame = 1) {
    MapMarkerEntry e = map_page_test_marker(-20, -1, flags, 59806, 0);
    e.words_c_to_i[1] = frame;
    e.x = std::bit_cast<uint32_t>(u);
    e.y = std::bit_cast<uint32_t>(v);
    e.z = std::bit_cast<uint32_t>(0.0f);
    // The list goes straight to drawing without the marker update, so the shown flag has to be set
    // by hand.
    e.shown = 1;
    return e;
}

PauseMenu map_page_marker_menu(std::vector<MapMarkerEntry> markers) {
    PauseMenu m = map_page_shown_menu();
    m.page_data.map_state.views[3] = {0, 0, 1.0f};
    m.page_data.map_state.level = 19;
    // Mirroring drops the background, and the menu has no picture either, so the quads left are
    // the markers alone.
    m.map_page.mirrored = 1;  // no background
    m.page_data.current_map_markers = std::move(markers);
    return m;
}

MenuDrawList map_page_drawn(const PauseMenu& m, const HudData& source, const MapPageProgress& progress = map_page_test_progress()) {
    MenuDrawList list;
    draw_map(m, kMapPageWidget, source, progress, list);
    return list;
}

// Corner order is top left, top right, bottom left, bottom right, the same as in the draw items.
std::array<MenuPoint, 4> map_page_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}}; }

TEST(DrawMap, MarkerIconsByTheirScale) {
    const HudData source = test::menu_fixture_data();
    struct Case {
        uint16_t flags;
        std::array<MenuPoint, 4> corners;
    };
    // Mirrored at zoom 1: u = -0.5 puts the marker at x 0 of the map's 8192.
    const Case cases[] = {
        {0x200, map_page_box(-16, 380, 16, 388)},        // the zoom: 32 x 8
        {0x280, map_page_box(-24, 378, 24, 390)},        // x 1.5
        {0x000, map_page_box(-9, 381, 8, 386)},          // (2z + 5) / 13 of the frame's size
    };
    for (const Case& c : cases) {
        const PauseMenu m = map_page_marker_menu({map_page_drawn_marker(0.5f, 0.25f, c.flags)});
        const auto q = map_page_quads(map_page_drawn(m, source));
        ASSERT_EQ(q.size(), 1u) << c.flags;
        EXPECT_EQ(q[0].corners, c.corners) << c.flags;
        EXPECT_EQ(q[0].frame, std::optional<uint64_t>(41));
        EXPECT_EQ(q[0].uv[3], (MenuPoint{32, 8}));
    }
    // Not shown, flag bit 0 or no icon: not drawn.
    MapMarkerEntry hidden = map_page_drawn_marker(0.5f, 0.25f, 0x200);
    hidden.shown = 0;
    MapMarkerEntry skipped = map_page_drawn_marker(0.5f, 0.25f, 0x201);
    MapMarkerEntry plain = map_page_drawn_marker(0.5f, 0.25f, 0x200);
    plain.words_c_to_i[0] = 0;
    EXPECT_TRUE(map_page_drawn(map_page_marker_menu({hidden, skipped, plain}), source).empty());
}

TEST(DrawMap, OverlappingMarkersMoveApartAlongTheSmallestOverlap) {
    const HudData source = test::menu_fixture_data();
    // Two 32 x 8 icons at one place: the vertical overlap (128) is smallest.
    auto q = map_page_quads(map_page_drawn(map_page_marker_menu({map_page_drawn_marker(0.5f, 0.25f, 0x200), map_page_drawn_marker(0.5f, 0.25f, 0x200),
                                          map_page_drawn_marker(0.5f, 0.25f, 0x202)}),
                             source));
    ASSERT_EQ(q.size(), 3u);
    // The overlap of 128 sixteenths is 8 pixels and is shared: one icon moves up 4 and the other
    // down 4, so they touch at 384.
    EXPECT_EQ(q[0].corners, map_page_box(-16, 376, 16, 384));
    EXPECT_EQ(q[1].corners, map_page_box(-16, 384, 16, 392));
    EXPECT_EQ(q[2].corners, map_page_box(-16, 380, 16, 388)) << "flag bit 1: never moved";
    // 16 x 16 icons 100/16 pixel apart: the horizontal overlap (156) is smallest.
    q = map_page_quads(map_page_drawn(map_page_marker_menu({map_page_drawn_marker(0.5f, 0.25f, 0x200, 0), map_page_drawn_marker(0.48779296875f, 0.25f, 0x200, 0)}),
                        source));
    ASSERT_EQ(q.size(), 2u);
    // Mirrored: u = 0.5 lies at x 0, the second marker 100 units right of it.
    EXPECT_EQ(q[0].corners[0].x, (-128 - 78) >> 4);
    EXPECT_EQ(q[1].corners[0].x, (-28 + 78) >> 4);
    // Both edges move: each box keeps its 16 pixels.
    EXPECT_EQ(q[0].corners[1].x, (-128 - 78 + 256) >> 4);
    EXPECT_EQ(q[1].corners[1].x, (-28 + 78 + 256) >> 4);
    // Overlapping by one sixteenth of a pixel: the upper one moves up by it.
    q = map_page_quads(map_page_drawn(map_page_marker_menu({map_page_drawn_marker(0.5f, 0.25f, 0x200),
                                                            map_page_drawn_marker(0.5f, 0.25f + 127.0f / 8192.0f, 0x200)}),
                                      source));
    ASSERT_EQ(q.size(), 2u);
    // An overlap of 1 cannot be split in halves of whole sixteenths. The upper icon takes all of
    // it, and rounding down then moves its edge a full pixel, from 380 to 379.
    EXPECT_EQ(q[0].corners, map_page_box(-16, 379, 16, 387));
    EXPECT_EQ(q[1].corners, map_page_box(-16, 387, 16, 395));
}

TEST(DrawMap, DarkBoxesTurnedIconsAndShapes) {
    const HudData source = test::menu_fixture_data();
    MenuDrawList list = map_page_drawn(map_page_marker_menu({map_page_drawn_marker(0.5f, 0.25f, 0x240)}), source);
    ASSERT_EQ(list.size(), 2u);
    // The box comes first in the list so that the icon covers it. It reaches 1 pixel beyond the
    // icon at the left and top and 3 at the right and bottom, which looks like a shadow.
    EXPECT_EQ(std::get<menu_draw::FilledRect>(list[0]), (menu_draw::FilledRect{-17, 379, 19, 391, 0x80000000}));
    MapMarkerEntry turned = map_page_drawn_marker(0.5f, 0.25f, 0x300);
    turned.z = std::bit_cast<uint32_t>(std::numbers::pi_v<float> / 2);
    auto q = map_page_quads(map_page_drawn(map_page_marker_menu({turned}), source));
    // Turned by a quarter, the 32 x 8 icon is 8 wide and 32 high around the same centre (0, 384).
    // The first corner moves from the top left to the top right.
    EXPECT_EQ(q.at(0).corners, (std::array<MenuPoint, 4>{{{4, 368}, {4, 400}, {-4, 368}, {-4, 400}}}));
    // A shape of bit 10: header words 2 and 3 as its size, a quarter turn
    // more, and the tracked object's state bit 1 on the frame.
    MapMarkerEntry shape = map_page_drawn_marker(0.5f, 0.25f, 0x700);
    // The shape looks up tracked object 7 for its state, so the marker needs a real object number
    // here.
    shape.word_a = 7;
    PauseMenu m = map_page_marker_menu({shape});
    m.page_data.tables.header = {0, 0, 20, 10, 0, 0};
    MapPageProgress progress = map_page_test_progress();
    progress.tracked[7].state = 2;
    q = map_page_quads(map_page_drawn(m, source, progress));
    EXPECT_EQ(q.at(0).corners, (std::array<MenuPoint, 4>{{{5, 374}, {5, 394}, {-5, 374}, {-5, 394}}}));
    // State 2 has bit 1 set, which moves the icon one frame on, from 41 to 42.
    EXPECT_EQ(q.at(0).frame, std::optional<uint64_t>(42));
}

TEST(DrawMap, LabelsFillTheirCounterAndNarrowTheirBox) {
    HudData source = test::menu_fixture_data({test::menu_message(30, "Go"), test::menu_message(40, "Got %b now"),
                                              test::menu_message(41, "Got %q now"), test::menu_message(42, "end %"),
                                              test::menu_message(43, "a")});
    struct Case {
        uint16_t text;
        uint16_t width;
        std::string shown;
        int32_t box_width;
        uint16_t counter = 3;
    };
    // Glyphs are 8 pixels wide, so a box shrinks to its text: "Got 42 now" has 10 characters and
    // needs 80 of the 200 allowed. An unknown letter after %, or a % at the very end, prints
    // "error" instead of reading on.
    const Case cases[] = {{30, 40, "Go", 16},         {40, 200, "Got 42 now", 80}, {41, 200, "Got error now", 104},
                          {42, 200, "end error", 72}, {43, 12, "a", 8},
                          {40, 200, "Got 0 now", 72, 64}};  // a counter past the 64 words
    for (const Case& c : cases) {
        MapMarkerEntry e = map_page_drawn_marker(0.5f, 0.25f, 0x210);
        // Words 2 to 5 are the text id, the counter's index, the box width and the box height.
        e.words_c_to_i[2] = c.text;
        e.words_c_to_i[3] = c.counter;
        e.words_c_to_i[4] = c.width;
        e.words_c_to_i[5] = 16;
        PauseMenu m = map_page_marker_menu({e});
        // Counter indexes run from 0 to 63. Index 64 is not read and prints 0.
        m.page_data.tables.words64[3] = 42;
        const MenuDrawList list = map_page_drawn(m, source);
        // Icon, box, text, in that order, so the text lies on top.
        ASSERT_EQ(list.size(), 3u);
        const auto& r = std::get<hud_item::Rect>(std::get<HudItem>(list[1]));
        EXPECT_EQ(r.right - r.left, c.box_width) << c.shown;
        EXPECT_EQ(r.left, -c.box_width / 2) << "centred on the icon";
        EXPECT_EQ(r.top, 384 - 8);
        const auto& t = std::get<hud_item::Text>(std::get<HudItem>(list[2]));
        EXPECT_EQ(std::string(t.text.begin(), t.text.end()), c.shown);
        // The text starts at the edge of the narrowed box, which centres it on the icon without a
        // separate calculation.
        EXPECT_EQ(t.x, r.left);
        EXPECT_EQ(t.font, 1);
        EXPECT_EQ(t.colour, 0x80FFA888u);
    }
}

TEST(DrawMap, TheHeroArrowTurnsWithTheHero) {
    const HudData source = test::menu_fixture_data();
    struct Case {
        uint32_t state_kind;
        uint8_t mirrored;
        MenuPoint first;
    };
    // The hero is drawn at (512, 384), with the arrow reaching 13 pixels each way. State 15 brings
    // its first corner to the top right, a quarter turn. Mirroring puts the centre at x 0 and the
    // first corner at the bottom right, a half turn.
    const Case cases[] = {{0, 0, {499, 371}}, {15, 0, {525, 371}}, {0, 1, {13, 397}}};
    for (const Case& c : cases) {
        PauseMenu m = map_page_shown_menu();
        m.page_data.map_state.views[3] = {0, 0, 1.0f};
        m.map_page.hero = {256.0f, 128.0f, 1.0f, 0.0f};
        m.map_page.hero_state_kind = c.state_kind;
        m.map_page.mirrored = c.mirrored;
        const auto q = map_page_quads(map_page_drawn(m, source));
        ASSERT_FALSE(q.empty());
        // The arrow is the last quad, so it is drawn over the background and the markers.
        EXPECT_EQ(q.back().frame, std::optional<uint64_t>(65));
        EXPECT_EQ(q.back().corners[0], c.first) << c.state_kind << " " << int(c.mirrored);
        if (c.state_kind == 0 && c.mirrored == 0) {
            EXPECT_EQ(q.back().corners, map_page_box(499, 371, 525, 397));
        }
        // The texture corners do not change. The turn is done entirely with the screen corners.
        EXPECT_EQ(q.back().uv[0], (MenuPoint{0, 0}));
        EXPECT_EQ(q.back().uv[1].y, 0);
        EXPECT_EQ(q.back().uv[2].x, 0);
    }
}

// On a rotated map the arrow turns a quarter more, like a hero of state 15:
// both together turn it half round. Compared by the arrow's edges (corner 1
// and corner 2 from corner 0), a pixel of rounding allowed.
TEST(DrawMap, TheHeroArrowTurnsAQuarterMoreOnARotatedMap) {
    const HudData source = test::menu_fixture_data();
    const auto edges = [&](uint32_t state_kind, uint8_t rotated) {
        PauseMenu m = map_page_shown_menu();
        m.page_data.map_state.views[3] = {0, 0, 1.0f};
        m.page_data.map_state.rotated = rotated;
        m.map_page.hero = {256.0f, 128.0f, 1.0f, 0.0f};
        m.map_page.hero_state_kind = state_kind;
        const auto q = map_page_quads(map_page_drawn(m, source));
        std::array<int32_t, 4> e{};
        if (q.empty()) {
            // ASSERT macros return without a value and cannot be used in a function that returns
            // one, so the failure is recorded by hand and zero edges are returned.
            ADD_FAILURE() << "no arrow";
            return e;
        }
        const auto& c = q.back().corners;
        // Differences from corner 0 do not depend on where the arrow lies. An unturned arrow gives
        // (26, 0, 0, 26).
        e = {c[1].x - c[0].x, c[1].y - c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
        return e;
    };
    const auto plain = edges(0, 0), quarter = edges(15, 0), rotated = edges(0, 1), half = edges(15, 1);
    EXPECT_NE(plain, quarter);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(rotated[k], quarter[k], 1) << k;
        // Two quarter turns reverse both edges, so each number must be the negative of the
        // unturned one, give or take a pixel.
        EXPECT_NEAR(half[k], -plain[k], 1) << k;
    }
}

TEST(DrawMapHeader, PlanetCountsRightAlignedWithTheirShadow) {
    HudData source = test::menu_fixture_data({test::menu_message(20303, "Bolts"), test::menu_message(20307, "of")});
    PauseMenu m = map_page_shown_menu();
    m.map_page.selected_planet = 3;
    m.page_data.tables.words20[3] = 17;
    MapPageProgress progress = map_page_test_progress();
    // Each value other than 0 counts once, so 1 and 9 make 2 and the 9 is not added up.
    progress.planets[3].special = {1, 0, 9, 0};
    MenuDrawList list;
    EXPECT_EQ(draw_map_header(m, kMapPageWidget, source, progress, list), 8);
    const std::string text = "Bolts 2 of 17";
    const HudText t(text.begin(), text.end());
    // The text has 13 glyphs of 8 pixels, 104 in all, and ends at 391 + 104 = 495. The shadow is
    // added first, one pixel right and down, so that the coloured text covers it.
    EXPECT_EQ(list, (MenuDrawList{HudItem{hud_item::Text{t, 392, 248, 0x80000000, 1}},
                                  HudItem{hud_item::Text{t, 391, 247, 0x80FFA888, 1}}}));
    EXPECT_EQ(m.header_animation, MapHeaderAnimation{}) << "the animation flag is clear";
    m.header_animation_flag = 1;
    m.animation_value = 0.75f;
    list.clear();
    draw_map_header(m, kMapPageWidget, source, progress, list);
    // With the flag set, the header's animation takes the widget's rectangle with its origin (40,
    // 50), and the menu's animation_value becomes the fourth of the six numbers.
    EXPECT_EQ(m.header_animation,
              (MapHeaderAnimation{{40, 50}, 512, 512, 1134, {8.0f, 1.3f, -0.1f, 0.75f, -1.9f, 0.0f}, 0}));
    list.clear();
    // An address without a widget returns the same 8, so the result does not tell whether anything
    // was drawn; the empty list does.
    EXPECT_EQ(draw_map_header(m, kMapPageWidget + 4, source, progress, list), 8);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace qz::game
