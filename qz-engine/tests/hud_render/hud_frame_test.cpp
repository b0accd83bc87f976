// The HUD's frame: the sequence lookup, the ticks caught up, the world
// sprites, the draw requests, the memory-card icon and the palettised
// images, then the whole build over a world with the feed, the game's
// requests and the renderer's record, and a 240-frame headless run whose
// per-frame digests are pinned.
#include "qz-engine/src/hud_render/hud_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/src/window.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_materials.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-engine/tests/support/hud_source_fakes.hpp"
#include "qz-formats/src/ui/hud_banks.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/menus/freeze/freeze_draw.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using game::HudCommand;
using game::HudSequence;

TEST(HudSequenceFrame, TheRecordItStopsAtAndItsFrames) {
    const std::vector<HudSequence> table = {{10, 3, 5, 0}, {20, 2, 0, 0}, {30, 4, 0xFFFF, 0x7FFF}, {-1, 9, 40, 0},
                                            {50, 9, 60, 0}};
    struct Case {
        int16_t id;
        int32_t n, frame;
    };
    const Case cases[] = {
        {10, 0, 5},  {10, 2, 7},   {10, 3, 0},           // n below the count
        {10, -5, 0}, {10, -4, 1},                        // first + n at least 1
        {20, 0, 0},  {20, 1, 1},                         // first + n of 0 is no frame
        {30, 1, 0},                                      // the i32 first of both halves would pass 2^31
        {30, 0, 0x7FFFFFFF},                             // first: low half 0xFFFF, high half 0x7FFF
        {50, 0, 0},  {77, 0, 0},                         // the end record stops the search
    };
    for (const Case& c : cases) EXPECT_EQ(hud_sequence_frame(table, c.id, c.n), c.frame) << c.id << " " << c.n;
    // Without an end record the last one is taken.
    const std::vector<HudSequence> open = {{10, 3, 5, 0}, {20, 4, 8, 0}};
    EXPECT_EQ(hud_sequence_frame(open, 99, 1), 9);
    EXPECT_EQ(hud_sequence_frame(open, 10, 1), 6);
    EXPECT_EQ(hud_sequence_frame({}, 10, 1), 0);
}

TEST(HudTicks, AtMostSixtyCaughtUpAndTheFrameNumberOfEach) {
    struct Case {
        uint64_t last, now;
        bool held;
        uint64_t first_last, count;
    };
    const Case cases[] = {
        {0, 0, false, 0, 0},     {0, 1, false, 0, 1},     {0, 60, false, 0, 60},  {0, 61, false, 1, 60},
        {10, 210, false, 150, 60}, {5, 5, false, 5, 0},   {9, 4, false, 9, 0},    {3, 200, true, 200, 0},
    };
    for (const Case& c : cases) {
        const HudTickRange r = hud_tick_range(c.last, c.now, c.held);
        EXPECT_EQ(std::make_pair(r.first_last, r.count), std::make_pair(c.first_last, c.count)) << c.last << " " << c.now;
    }
    // After a stall of 200 ticks the 60 that run are numbered by the game's
    // frame counter less the ticks still ahead of each.
    const HudTickRange stall = hud_tick_range(1000, 1200, false);
    EXPECT_EQ(stall.count, 60u);
    EXPECT_EQ(hud_tick_frame(5000, 1200, stall.first_last + 1), 4941u);
    EXPECT_EQ(hud_tick_frame(5000, 1200, 1200), 5000u);
    EXPECT_EQ(hud_tick_frame(30, 1200, 1141), 0u) << "at least 0";
}

// A camera at the origin looking along +x, +y across and +z up.
game::CameraOutput hud_frame_camera() {
    game::CameraOutput view;
    view.rows[0] = {Ps2Float::from_host(1), {}, {}, {}};
    view.rows[1] = {{}, Ps2Float::from_host(1), {}, {}};
    view.rows[2] = {{}, {}, Ps2Float::from_host(1), {}};
    return view;
}

gameplay::Play hud_frame_play() {
    gameplay::Play play;
    play.game.tick.camera.view = hud_frame_camera();
    play.game.game.hud_projection_factor = Ps2Float::from_host(0.5f);
    play.game.tick.frame = 10;
    play.hero_moby = 0;
    play.game.tick.mobys.records.resize(4);
    return play;
}

TEST(HudWorldSprites, ProjectedAroundTheCentreInTheFrameAfterTheirs) {
    // The plain model: (256, 208) + (across / depth x 256 / f, -up / depth x 208 / (0.775 f)).
    const auto p = hud_project_point(hud_frame_camera(), 0.5f, {10, 2, 1});
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ((*p)[0], 256.0f + 0.2f * 512.0f);
    EXPECT_FLOAT_EQ((*p)[1], 208.0f - 0.1f * (208.0f / (0.775f * 0.5f)));
    EXPECT_FALSE(hud_project_point(hud_frame_camera(), 0.5f, {-1, 0, 0})) << "behind";
    EXPECT_FALSE(hud_project_point(hud_frame_camera(), 0.5f, {0, 5, 0})) << "at depth 0";

    gameplay::Play play = hud_frame_play();
    HudGameRequests r;
    r.sprites = {{0, {}, 1.0f, 0.0f, 7, 0x80112233u}, {1, {-3, 0, 0}, 1, 0, 8, 1}, {1, {10, 0, 0}, 0.5f, 0, 9, 2}};
    r.sprites_frame = 9;
    r.quads = {{{{{1.5f, 2.0f}, {62.9f, 2}, {1, 60}, {60, 60}}}, {10, 2, 1}, 4.0f, 12, 0x80808080u}};
    r.quads_frame = 9;
    std::vector<HudPrim> prims = project_world_sprites(play, r);
    ASSERT_EQ(prims.size(), 3u) << "the sprite behind the camera is skipped";
    EXPECT_EQ(prims[0].kind, 2u);
    EXPECT_EQ(prims[0].index, 7u);
    EXPECT_EQ(prims[0].corners, (HudCorners{{{236, 188}, {276, 188}, {236, 228}, {276, 228}}})) << "side 40 at the centre";
    EXPECT_EQ(prims[0].uvs, (HudCorners{{{1, 1}, {63, 1}, {1, 63}, {63, 63}}}));
    EXPECT_EQ(prims[0].colour, 0x80112233u);
    EXPECT_EQ(prims[1].corners, (HudCorners{{{246, 198}, {266, 198}, {246, 218}, {266, 218}}}));
    const float qx = 256.0f + 0.2f * 512.0f, qy = 208.0f - 0.1f * (208.0f / 0.3875f);
    const int32_t l = int32_t(std::round(qx - 4)), rr = int32_t(std::round(qx + 4)), t = int32_t(std::round(qy - 4)),
                  b = int32_t(std::round(qy + 4));
    EXPECT_EQ(prims[2].corners, (HudCorners{{{l, t}, {rr, t}, {l, b}, {rr, b}}}));
    EXPECT_EQ(prims[2].uvs, (HudCorners{{{1, 2}, {62, 2}, {1, 60}, {60, 60}}}));
    EXPECT_EQ(prims[2].index, 12u);

    // A turned sprite: a quarter turn moves the top-left corner to the top right.
    r.sprites = {{0, {}, 1.0f, float(M_PI / 2), 7, 1}};
    prims = project_world_sprites(play, r);
    EXPECT_EQ(prims[0].corners[0], (std::array<int32_t, 2>{276, 188}));

    // Lists of another frame, and the hero in state 114, give nothing.
    r.sprites_frame = 10;
    r.quads_frame = 8;
    EXPECT_TRUE(project_world_sprites(play, r).empty());
    r.sprites_frame = r.quads_frame = 9;
    play.game.tick.hero.state = 114;
    EXPECT_TRUE(project_world_sprites(play, r).empty());
}

TEST(HudDrawRequests, ExactCornersAsAnOverrideWholePixelsOnThePrimitive) {
    HudPrimList list;
    list.scissor = {5, 100, 6, 200};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    push_draw_request_prim(list, 2, 9, {{{10.03f, 20.5f}, {-0.5f, -1.04f}, {1.0f / 32, 0}, {300, 400}}},
                           {{{1.9f, -2.9f}, {nan, 1e10f}, {-1e10f, 0}, {63, 63}}}, 0x80FFFFFFu, 0);
    push_draw_request_prim(list, 0, 0, {}, {}, 5, 1);
    ASSERT_EQ(list.prims.size(), 2u);
    ASSERT_EQ(list.overrides.size(), 2u);
    EXPECT_EQ(list.overrides[0].prim, 0u);
    EXPECT_EQ(list.overrides[0].corners, (HudCorners{{{160, 328}, {-8, -17}, {1, 0}, {4800, 6400}}}))
        << "x 16, rounded half away from zero";
    EXPECT_EQ(list.prims[0].corners, (HudCorners{{{10, 20}, {-1, -2}, {0, 0}, {300, 400}}})) << "shifted right by 4";
    EXPECT_EQ(list.prims[0].uvs, (HudCorners{{{1, -2}, {0, INT32_MAX}, {INT32_MIN, 0}, {63, 63}}}))
        << "truncated, saturating, NaN 0";
    EXPECT_EQ(list.prims[0].scissor, (std::array<int32_t, 4>{5, 100, 6, 200}));
    EXPECT_EQ(std::make_tuple(list.prims[0].kind, list.prims[0].index, list.prims[0].colour),
              std::make_tuple(uint64_t{2}, uint64_t{9}, 0x80FFFFFFu));
    EXPECT_EQ(list.additive, (std::vector<uint64_t>{1})) << "only the additive one";
    EXPECT_EQ(list.overrides[1].prim, 1u);
}

TEST(MemcardBusyIcons, TheCardAndTheTurningSquare) {
    // The plain model: the square's corners about (82, 332), truncated.
    // The busy screen's spinner: s = 17 sin q, k = 17 cos q, the corners
    // (X - s + k, Y - k - s), (X + s + k, Y + k - s), (X - s - k, Y - k + s),
    // (X + s - k, Y + k + s), rounded.
    const auto model = [](uint64_t frame) {
        const double a = double(float(frame % 55)) * (-2.0 * M_PI / 55.0);
        const double s = 17.0 * std::sin(a), k = 17.0 * std::cos(a);
        const double xs[4] = {-s + k, s + k, -s - k, s - k}, ys[4] = {-k - s, k - s, -k + s, k + s};
        HudCorners c{};
        for (int j = 0; j < 4; ++j) c[j] = {int32_t(std::lround(82.0 + xs[j])), int32_t(std::lround(332.0 + ys[j]))};
        return c;
    };
    for (const uint64_t frame : {0u, 1u, 13u, 27u, 54u, 55u, 56u, 1000u}) {
        const game::MemcardBusyIcons icons = game::memcard_busy_icons(4, 5, frame);
        const HudCorners want = model(frame);
        for (size_t k = 0; k < 4; ++k)
            for (size_t j = 0; j < 2; ++j)
                EXPECT_NEAR(icons.arrows.corners[k][j], want[k][j], 1) << "frame " << frame << " corner " << k;
        EXPECT_EQ(icons.arrows.colour, 0x80808080u);
        EXPECT_EQ(icons.arrows.image, 5u);
    }
    EXPECT_EQ(game::memcard_busy_icons(4, 5, 0).arrows.corners, (HudCorners{{{99, 315}, {99, 349}, {65, 315}, {65, 349}}}));
    // The same items as the busy screen's.
    for (const uint64_t frame : {0u, 7u, 54u}) {
        const game::BusySpinner spinner = game::busy_spinner_items(4, 5, frame);
        const game::MemcardBusyIcons icons = game::memcard_busy_icons(4, 5, frame);
        EXPECT_EQ(icons.card, spinner.icon);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(icons.arrows.corners[k], (std::array<int32_t, 2>{spinner.square.corners[k].x,
                                                                      spinner.square.corners[k].y}));
            EXPECT_EQ(icons.arrows.uvs[k], (std::array<int32_t, 2>{spinner.square.uv[k].x, spinner.square.uv[k].y}));
        }
    }
    EXPECT_EQ(game::memcard_busy_icons(4, 5, 55), game::memcard_busy_icons(4, 5, 0)) << "55 frames a turn";
    EXPECT_NE(game::memcard_busy_icons(4, 5, 1), game::memcard_busy_icons(4, 5, 0));
    const game::MemcardBusyIcons third = game::memcard_busy_icons(4, 5, 3);
    const auto& card = std::get<game::hud_item::Sprite>(third.card);
    EXPECT_EQ(std::make_tuple(card.frame, card.x, card.y, card.width, card.height, card.alpha, card.orientation),
              std::make_tuple(int64_t{4}, 50, 300, 64, 64, 128, uint8_t{0}));

    // As primitives: the card by its image size and alpha, the square as it is.
    HudPrimList list;
    list.image_sizes = {{}, {}, {}, {}, {24, 40}};
    push_memcard_busy_prims(list, game::memcard_busy_icons(4, 5, 0));
    ASSERT_EQ(list.prims.size(), 2u);
    EXPECT_EQ(list.prims[0].kind, 1u);
    EXPECT_EQ(list.prims[0].corners, (HudCorners{{{50, 300}, {114, 300}, {50, 364}, {114, 364}}}));
    EXPECT_EQ(list.prims[0].uvs, (HudCorners{{{0, 0}, {24, 0}, {0, 40}, {24, 40}}}));
    EXPECT_EQ(list.prims[0].colour, 0x807F7F7Fu);
    EXPECT_EQ(list.prims[1].corners, game::memcard_busy_icons(4, 5, 0).arrows.corners);
    EXPECT_EQ(list.prims[1].uvs, (HudCorners{{{0, 0}, {64, 0}, {0, 64}, {64, 64}}}));
    EXPECT_EQ(list.prims[1].colour, 0x80808080u);
}

TEST(HudRequestImages, OnlyTheRowsAndEntriesPresent) {
    // An atlas of 8 x 4 pixels, a slot of 3 x 2 at (4, 1).
    const auto fresh = [] { return std::vector<uint8_t>(8 * 4 * 4, 0xEE); };
    const auto pixel = [](const std::vector<uint8_t>& a, uint32_t x, uint32_t y) {
        const size_t at = (size_t{y} * 8 + x) * 4;
        return uint32_t(a[at]) | uint32_t(a[at + 1]) << 8 | uint32_t(a[at + 2]) << 16 | uint32_t(a[at + 3]) << 24;
    };
    HudIndexedImage img;
    img.width = 4;
    img.height = 3;
    img.indices = {0, 8, 16, 1, 2, 24, 3, 0};  // two whole rows of the three
    img.palette.resize(32);
    for (uint32_t k = 0; k < 32; ++k) img.palette[k] = 0x01000000u * k + k;
    img.palette.resize(20);  // a palette shorter than its colour count
    std::vector<uint8_t> atlas = fresh();
    copy_request_image(atlas, 8, img, 25, {4, 1, 3, 2});
    struct Case {
        uint32_t x, y, rgba;
    };
    const Case cases[] = {
        {4, 1, img.palette[0]}, {5, 1, img.palette[16]} /* 8: bits 3 and 4 exchanged */, {6, 1, img.palette[8]},
        {7, 1, 0xEEEEEEEEu} /* past the slot's width */, {4, 2, img.palette[2]},
        {5, 2, 0x80000000u} /* 24 stays 24: past the short palette */, {6, 2, img.palette[3]},
        {4, 3, 0xEEEEEEEEu} /* past the slot's height */, {3, 1, 0xEEEEEEEEu},
    };
    for (const Case& c : cases) EXPECT_EQ(pixel(atlas, c.x, c.y), c.rgba) << c.x << "," << c.y;
    // An index at or past the colour count is 0x80000000; a short picture
    // gives only its whole rows.
    atlas = fresh();
    copy_request_image(atlas, 8, img, 2, {0, 0, 4, 3});
    EXPECT_EQ(pixel(atlas, 0, 0), img.palette[0]);
    EXPECT_EQ(pixel(atlas, 1, 0), 0x80000000u);
    EXPECT_EQ(pixel(atlas, 3, 0), img.palette[1]);
    EXPECT_EQ(pixel(atlas, 0, 2), 0xEEEEEEEEu) << "the third row is not there";
    // Index 12 exchanges to 20, the short palette's length: past it too.
    HudIndexedImage edge = img;
    edge.width = edge.height = 1;
    edge.indices = {12};
    atlas = fresh();
    copy_request_image(atlas, 8, edge, 25, {0, 0, 1, 1});
    EXPECT_EQ(pixel(atlas, 0, 0), 0x80000000u) << "the entry at the palette's length";
    // A slot past the atlas writes nothing outside it.
    atlas = fresh();
    copy_request_image(atlas, 8, img, 25, {6, 3, 4, 4});
    EXPECT_EQ(atlas.size(), 8u * 4 * 4);
    EXPECT_EQ(pixel(atlas, 6, 3), img.palette[0]);
    EXPECT_EQ(pixel(atlas, 0, 3), 0xEEEEEEEEu) << "no wrap into the next row";
}

HudLevelData hud_frame_level_data() {
    HudLevelData d;
    d.hud = formats::read_hud_banks(test_support::hud_level_header(), {}).value();
    for (size_t t = 0; t < 3; ++t)
        for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts.tables[t][4 * c + 3] = test_support::kHudGlyphAdvances[t];
    d.messages.push_back({{'H', 'i', ' ', '%', 'd'}, 101, 0});
    return d;
}

struct HudFrameWorld {
    platform::World w;
    std::shared_ptr<RecordingHudSource> source = std::make_shared<RecordingHudSource>();

    explicit HudFrameWorld(bool with_scene = true) {
        HudRender hud;
        hud.sound = nullptr;
        w.insert_resource(std::move(hud));
        HudFrameRuntime rt;
        rt.game = source;
        w.insert_resource(std::move(rt));
        w.insert_resource(GameTicks{});
        w.insert_resource(FrameNumber{});
        w.insert_resource(gameplay::HudFeed{});
        w.insert_resource(Hud2dHook{});
        w.insert_resource(SceneLayer{});
        LevelData level;
        level.hud = hud_frame_level_data();
        w.insert_resource(std::move(level));
        w.insert_resource(hud_frame_play());
        hud_state_system(w);
        if (!with_scene) return;
        w.insert_resource(platform::Meshes{});
        HudScene scene;
        for (auto& m : scene.meshes) m = w.res_mut<platform::Meshes>().add(hud_platform_mesh(empty_hud_mesh()));
        for (size_t f = 0; f < 3; ++f) scene.fonts[f] = w.res<LevelData>().hud->fonts.tables[f];
        w.insert_resource(std::move(scene));
    }
    game::HudState& state() { return *w.res_mut<HudRender>().state; }
    HudFrameRuntime& rt() { return w.res_mut<HudFrameRuntime>(); }
    HudScene& scene() { return w.res_mut<HudScene>(); }
    gameplay::HudFeed& feed() { return w.res_mut<gameplay::HudFeed>(); }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    void frame(uint64_t ticks = 1) {
        play().game.tick.frame += ticks;
        w.res_mut<GameTicks>().value += ticks;
        w.res_mut<FrameNumber>().value += 1;
        hud_build_system(w);
    }
};

TEST(HudBuildFrame, TheFeedsEventsModeMessageAndSerials) {
    HudFrameWorld h;
    h.frame();
    // Two {kind 4, 180} events of one frame are applied in order at the next
    // HUD tick: the health and bolt meters open; the list is emptied.
    HudCommand show;
    show.number = game::hud_command::kShowHealthAndBolts;
    show.value = 180;
    h.feed().events = {show, show};
    h.frame(0);
    EXPECT_TRUE(h.feed().events.empty());
    EXPECT_EQ(h.rt().pending.size(), 2u) << "waiting for a HUD tick";
    h.frame();
    EXPECT_TRUE(h.rt().pending.empty());
    EXPECT_EQ(h.state().slots[1].requested_key.kind, game::meter_kind::kHealth);
    EXPECT_EQ(h.state().slots[2].requested_key.kind, game::meter_kind::kBolts);

    // The mode: tags 0 and 2 as they are, any other as tag 1 with its payload.
    struct ModeCase {
        gameplay::HudFeedMode mode;
        uint32_t tag;
        int32_t item, cap;
    };
    for (const ModeCase& c : {ModeCase{{2, 7, 9}, 2, 0, 0}, ModeCase{{0, 7, 9}, 0, 0, 0}, ModeCase{{5, 0xFFFF, -3}, 1, 0xFFFF, -3},
                              ModeCase{{1, 4, 30}, 1, 4, 30}}) {
        h.feed().mode = c.mode;
        h.frame(0);
        EXPECT_EQ(std::make_tuple(h.rt().input.select_mode, h.rt().input.select_item, h.rt().input.select_cap),
                  std::make_tuple(c.tag, c.item, c.cap))
            << c.mode.tag;
    }
    // The message text and the show flag reach the HUD state; the second
    // flag holds the bolt meter.
    h.feed().message_text = {'A', 'B'};
    h.feed().show_flag = 1;
    h.feed().second_flag = 1;
    h.frame(0);
    EXPECT_EQ(h.state().banner_text, (std::vector<uint8_t>{'A', 'B'}));
    EXPECT_EQ(h.state().banner_flag, 1);
    EXPECT_EQ(h.state().bolt_hold, 1);
    h.feed().second_flag = 0;
    h.frame(0);
    EXPECT_EQ(h.state().bolt_hold, 0);
    // The game serial closes the banner; the HUD state's show flag is clear.
    h.feed().game_serial = 3;
    h.frame(0);
    EXPECT_EQ(h.state().banner_flag, 0);
    EXPECT_EQ(h.rt().game_serial, 3);
}

TEST(HudBuildFrame, TheGamesEventsAfterTheCursorAndItsNumberedMessage) {
    HudFrameWorld h;
    HudCommand show;
    show.number = game::hud_command::kShowHealthAndBolts;
    show.value = 30;
    HudCommand counter;
    counter.number = game::hud_command::kSetCounter;
    counter.id = 7;
    counter.value = 5;
    h.source->requests.events = {{4, show}, {5, counter}};
    h.frame(0);
    EXPECT_EQ(h.rt().event_cursor, std::optional<uint64_t>(5));
    EXPECT_EQ(h.rt().pending.size(), 2u);
    h.source->requests.events.push_back({6, counter});
    h.frame(0);
    EXPECT_EQ(h.rt().pending.size(), 3u) << "only the event after the cursor";
    h.source->requests.events.clear();
    h.frame(1);
    EXPECT_FALSE(h.rt().event_cursor) << "no cursor for an empty queue";
    EXPECT_EQ(h.state().counters.at(7), 5);

    // The numbered message: the first serial is taken as it stands, a change
    // shows the message with its number.
    h.source->requests.number_serial = 2;
    h.source->requests.number_message = 101;
    h.source->requests.number_value = 42;
    h.frame(0);
    EXPECT_EQ(std::string(h.state().message_text.begin(), h.state().message_text.end()), "Hi 42");
}

TEST(HudBuildFrame, TheDemoTheTestTextAndTheHideFlags) {
    HudFrameWorld h;
    h.scene().switches.demo = true;
    h.scene().switches.text = "WELCOME";
    h.play().game.tick.hero.health = 1;
    h.play().game.game.bolts = 7;
    h.frame();
    EXPECT_EQ(std::string(h.state().message_text.begin(), h.state().message_text.end()), "WELCOME")
        << "the test text at the first HUD tick";
    EXPECT_EQ(h.rt().input.health, 4) << "the demo keeps the inputs from the game";
    EXPECT_EQ(h.rt().input.bolts, 0);
    h.frame(58);
    EXPECT_EQ(h.rt().input.bolts, 0) << "HUD tick 59";
    h.frame();
    EXPECT_EQ(h.rt().input.bolts, 1234) << "from HUD tick 60";
    EXPECT_EQ(h.rt().input.health, 4);
    h.frame(60);
    h.frame(60);
    EXPECT_EQ(h.rt().input.health, 3) << "from HUD tick 180";

    // The scene layer's hide flag: no HUD tick, no items drawn; the HUD picks
    // up at the tick it was released at.
    const uint32_t count = h.state().frame_count;
    h.w.res_mut<SceneLayer>().hide = 1;
    h.frame(5);
    EXPECT_EQ(h.state().frame_count, count);
    EXPECT_TRUE(h.scene().prims.prims.empty());
    h.w.res_mut<SceneLayer>().hide = 0;
    h.frame(2);
    EXPECT_EQ(h.state().frame_count, count + 2);
    EXPECT_FALSE(h.scene().prims.prims.empty());
}

// With the text window the test text is not a timed text: it is drawn after
// the items at every frame with HUD ticks, in a pill box centred at
// (256, 100) 20 wider and 10 taller than the wrapped text, in 0x80f0f0f0.
TEST(HudBuildFrame, TheTestTextInItsWindow) {
    HudFrameWorld h;
    h.scene().switches.text = "HI";
    h.scene().switches.text_window = true;
    h.frame(0);
    EXPECT_TRUE(h.scene().prims.prims.empty()) << "not before the first HUD tick";
    h.frame();
    h.frame(0);
    EXPECT_TRUE(h.state().message_text.empty()) << "not as a timed text";
    const std::vector<HudPrim>& prims = h.scene().prims.prims;
    ASSERT_EQ(prims.size(), 9u) << "the box's seven pieces and two glyphs, kept in a frame without a HUD tick";
    const HudPrim& box = prims[0];
    EXPECT_EQ(box.corners, (HudCorners{{{238, 87}, {274, 87}, {238, 113}, {274, 113}}}));
    EXPECT_EQ(box.colour, (96u << 24) + 0x040404u);
    for (const size_t g : {size_t{7}, size_t{8}}) {
        EXPECT_EQ(prims[g].colour, 0x80f0f0f0u) << g;
        EXPECT_EQ(prims[g].corners[0][0], 248 + 8 * int32_t(g - 7)) << g;
        EXPECT_EQ(prims[g].corners[0][1], 92) << g;
        EXPECT_EQ(prims[g].scissor, (std::array<int32_t, 4>{44, 467, 0, 415})) << g << ": the box x 44 to 468";
    }
}

TEST(HudBuildFrame, DrawRequestsTextsHiddenRequestAndTheCardIcon) {
    HudFrameWorld h;
    h.frame();
    const size_t items_only = h.scene().prims.prims.size();
    HudDrawRequest req;
    req.kind = 1;
    req.image = 3;
    req.corners = {{{1, 1}, {2, 1}, {1, 2}, {2, 2}}};
    req.additive = 1;
    h.source->requests.draws = {req};
    HudTextRequest text;
    text.text = {'A', 'B', 'C', 'D'};
    text.x = 100;
    text.y = 50;
    text.font = 0;
    h.source->requests.texts = {text};
    h.frame(0);
    const HudPrimList& list = h.scene().prims;
    ASSERT_GE(list.prims.size(), 5u);
    EXPECT_EQ(list.prims[0].kind, 2u) << "a textured request draws from its slot";
    EXPECT_EQ(list.additive, (std::vector<uint64_t>{0}));
    EXPECT_EQ(list.prims[1].corners[0][0], 100 - 20) << "centred: half of four advances of 10";
    text.no_centring = 1;
    h.source->requests.texts = {text};
    h.frame(0);
    EXPECT_EQ(h.scene().prims.prims[1].corners[0][0], 100);
    // The 2D layer's hide: no request, no item.
    h.w.res_mut<Hud2dHook>().state = 1;
    h.frame(0);
    EXPECT_TRUE(h.scene().prims.prims.empty());
    h.w.res_mut<Hud2dHook>().state = 0;
    // The game's hidden-for-this-frame request hides the items only, in the
    // frame after its stamp; the meters are opened to have items to hide.
    h.source->requests.draws.clear();
    h.source->requests.texts.clear();
    HudCommand show;
    show.number = game::hud_command::kShowHealthAndBolts;
    show.value = 180;
    h.feed().events = {show};
    h.frame();
    const size_t with_meters = h.scene().prims.prims.size();
    ASSERT_GT(with_meters, items_only);
    h.source->requests.hidden_mode = 1;
    h.source->requests.hidden_frame = h.play().game.tick.frame - 1;
    h.frame(0);
    EXPECT_TRUE(h.scene().prims.prims.empty());
    h.source->requests.hidden_frame = h.play().game.tick.frame - 2;
    h.frame(0);
    EXPECT_EQ(h.scene().prims.prims.size(), with_meters) << "an older stamp hides nothing";
    h.source->requests.hidden_frame = h.play().game.tick.frame;
    h.frame(0);
    EXPECT_EQ(h.scene().prims.prims.size(), with_meters) << "nor does this frame's own";
    h.source->requests.hidden_mode = 2;
    h.source->requests.hidden_frame = h.play().game.tick.frame - 1;
    h.frame(0);
    EXPECT_EQ(h.scene().prims.prims.size(), with_meters);
    h.source->requests.hidden_mode = 0;

    // The memory card: busy while its task state is 3 or more or a request
    // waits; the slot is left as it was found.
    saves::MemcardSlot& slot = saves::memcard_slot();
    std::optional<game::memcard::MemcardState> kept;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        kept = std::exchange(slot.state, game::memcard::memcard_state_new());
    }
    struct Case {
        int32_t state, request;
        bool busy;
    };
    // The card's two pictures are frames 0 and 1 of sequence 30045.
    h.state().data.sequences.insert(h.state().data.sequences.begin(), game::HudSequence{30045, 2, 40, 0});
    for (const Case& c : {Case{0, -1, false}, Case{2, -1, false}, Case{3, -1, true}, Case{0, 0, true}, Case{1, 5, true}}) {
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            slot.state->task_state = c.state;
            slot.state->task_request = c.request;
        }
        h.frame(0);
        const std::vector<HudPrim>& shown = h.scene().prims.prims;
        ASSERT_EQ(shown.size(), with_meters + (c.busy ? 2 : 0)) << c.state << " " << c.request;
        if (!c.busy) continue;
        std::vector<uint64_t> card = {shown[shown.size() - 2].index, shown.back().index};
        std::sort(card.begin(), card.end());
        EXPECT_EQ(card, (std::vector<uint64_t>{40, 41})) << c.state << " " << c.request;
    }
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.state = std::move(kept);
}

TEST(HudBuildFrame, WithoutTheRuntimeNothingAndWithoutPlayTheHudStillTicks) {
    HudFrameWorld h(false);
    h.w.remove_resource<HudFrameRuntime>();
    h.frame();
    EXPECT_EQ(h.state().frame_count, 0u);
    HudFrameWorld g(false);
    g.w.remove_resource<gameplay::Play>();
    g.w.res_mut<GameTicks>().value = 3;
    hud_build_system(g.w);
    EXPECT_EQ(g.state().frame_count, 3u);
    EXPECT_EQ(g.rt().input.alert_clock, 3u) << "the HUD tick itself without the game's frame counter";
    EXPECT_EQ(g.source->asked, 0u);
}

// Table C: the four slots of the atlas's dynamic area, left and right, the
// lower two 512 rows under the first; a slot not in use is zero.
TEST(HudBuildFrame, TableCHoldsTheFourImageSlotsUnderTheAtlasRows) {
    HudFrameWorld h;
    HudImages images;
    images.base_row = 1136;
    for (const size_t k : {size_t{0}, size_t{2}, size_t{3}}) images.slots[k].occupied = true;
    h.w.insert_resource(std::move(images));
    h.frame();
    const HudTableC& c = h.scene().caches[0].table_c;
    const std::array<HudSlotRect, 4> want = {{{1, {0, 1136, 512, 512}},
                                              {0, {0, 0, 0, 0}},
                                              {1, {0, 1648, 512, 512}},
                                              {1, {512, 1648, 512, 512}}}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k].present, want[k].present) << "slot " << k;
        EXPECT_EQ(c[k].rect.x, want[k].rect.x) << "slot " << k;
        EXPECT_EQ(c[k].rect.y, want[k].rect.y) << "slot " << k;
        EXPECT_EQ(c[k].rect.w, want[k].rect.w) << "slot " << k;
        EXPECT_EQ(c[k].rect.h, want[k].rect.h) << "slot " << k;
    }
}

TEST(HudUploadRequestImages, IntoTheirSlotsOncePerColourCount) {
    HudFrameWorld h;
    platform::Images images;
    platform::Image atlas;
    atlas.width = 8;
    atlas.height = 4;
    atlas.pixels.assign(8 * 4 * 4, 0);
    h.scene().atlas = images.add(std::move(atlas));
    h.w.insert_resource(std::move(images));
    h.scene().table_b = {{0, {}}, {1, {2, 1, 2, 2}}};
    HudIndexedImage img;
    img.width = img.height = 2;
    img.indices = {1, 1, 1, 1};
    img.palette = {0, 0x11223344u};
    h.source->requests.images[1] = img;
    h.source->requests.images[0] = img;
    HudDrawRequest req;
    req.kind = 2;
    req.image = 1;
    req.colour_count = 2;
    HudDrawRequest absent_slot = req;
    absent_slot.image = 0;
    HudDrawRequest no_picture = req;
    no_picture.image = 5;
    HudDrawRequest flat = req;
    flat.kind = 1;
    // A picture whose index is just past table B has no slot.
    HudDrawRequest past_table = req;
    past_table.image = 2;
    h.source->requests.images[2] = img;
    h.source->requests.draws = {absent_slot, no_picture, flat, past_table, req};
    const auto version = [&] { return *h.w.res<platform::Images>().version(h.scene().atlas); };
    const uint64_t before = version();
    upload_request_images(h.w);
    EXPECT_EQ(h.rt().upload_cache, (std::map<uint64_t, uint8_t>{{1, 2}}));
    EXPECT_GT(version(), before);
    const platform::Image& a = *h.w.res<platform::Images>().get(h.scene().atlas);
    EXPECT_EQ(a.pixels[(1 * 8 + 2) * 4], 0x44);
    EXPECT_EQ(a.pixels[(0 * 8 + 2) * 4], 0x00);
    const uint64_t uploaded = version();
    upload_request_images(h.w);
    EXPECT_EQ(version(), uploaded) << "the same colour count again: no upload";
    h.source->requests.draws[4].colour_count = 1;
    upload_request_images(h.w);
    EXPECT_GT(version(), uploaded);
    EXPECT_EQ(h.w.res<platform::Images>().get(h.scene().atlas)->pixels[(1 * 8 + 2) * 4 + 3], 0x80) << "index 1 of 1";
}

// ---- the headless run ---------------------------------------------------------

void hud_frame_digest_prims(game::Digest& d, const std::vector<HudPrim>& prims) {
    d.add(uint64_t{prims.size()});
    for (const HudPrim& p : prims)
        d.add(p.kind, p.index, p.corners, p.uvs, p.scissor, p.colour, p.flag_a, p.flag_b, p.keep_scissor, p.fine_uv);
}

void hud_frame_digest_events(game::Digest& d, const std::vector<HudCommand>& events) {
    d.add(uint64_t{events.size()});
    for (const HudCommand& c : events)
        d.add(c.number, c.value, c.id, c.request.key.kind, c.request.key.index, c.request.key.id, c.request.flags,
              c.request.cap, c.request.tag, c.request.slot);
}

uint64_t hud_frame_digest(HudFrameWorld& h) {
    game::Digest d;
    const HudRender& hud = h.w.res<HudRender>();
    d.add(*hud.state, hud.items);
    const HudFrameRuntime& rt = h.rt();
    hud_frame_digest_events(d, rt.pending);
    d.add(rt.last_tick, rt.event_cursor.value_or(UINT64_MAX), rt.ticks_stepped);
    for (const HudMeshCache& c : h.scene().caches) {
        hud_frame_digest_prims(d, c.prims);
        for (const HudOverride& o : c.overrides) d.add(o.prim, o.corners);
        d.add(c.additive);
        for (const HudSlotRect& r : c.table_c) d.add(r.present, r.rect.x, r.rect.y, r.rect.w, r.rect.h);
        d.add(c.pad, c.filled);
    }
    const gameplay::HudFeed& f = h.feed();
    hud_frame_digest_events(d, f.events);
    d.add(f.message_text, f.mode.tag, f.mode.item, f.mode.value, f.restart_serial, f.reload_serial,
          f.game_serial, f.show_flag, f.second_flag);
    return d.finish();
}

std::vector<uint64_t> hud_frame_run() {
    HudFrameWorld h;
    h.w.insert_resource(platform::PrimaryWindow{});
    HudCommand show;
    show.number = game::hud_command::kShowHealthAndBolts;
    show.value = 180;
    std::vector<uint64_t> digests;
    for (uint64_t f = 0; f < 240; ++f) {
        gameplay::Play& play = h.play();
        if (f == 10) h.feed().events = {show, show};
        if (f == 20) play.game.game.bolts = 300;
        if (f == 35) play.game.tick.hero.health = 2;
        if (f == 50) h.feed().game_serial += 1;
        if (f == 70) {
            h.feed().message_text = {'G', 'O'};
            h.feed().show_flag = 1;
        }
        if (f == 80) h.feed().mode = {3, 12, 40};
        if (f == 90) h.feed().reload_serial += 1;
        if (f == 110) {
            h.source->requests.sprites = {{0, {}, 0.5f, 0.25f, 2, 0x80FFFFFFu}};
            h.source->requests.sprites_frame = play.game.tick.frame;
        }
        if (f == 130) h.feed().second_flag = 1;
        if (f == 150) h.feed().restart_serial += 1;
        if (f == 170) {
            h.w.res_mut<platform::PrimaryWindow>().physical_width = 1920;
            h.w.res_mut<platform::PrimaryWindow>().physical_height = 1080;
        }
        if (f == 200) h.feed().mode = {2, 0, 0};
        // Mostly one tick a frame; a frame of none, one of two and a stall of 200.
        const uint64_t ticks = f == 40 ? 0 : f == 60 ? 2 : f == 100 ? 200 : 1;
        h.frame(ticks);
        digests.push_back(hud_frame_digest(h));
    }
    return digests;
}

// 240 HUD frames on an injected clock: two runs give the same digests, and
// the pins hold the first frame, every 60th and the last.
TEST(HudBuildHeadless, TwoRunsGiveThePinnedDigests) {
    const std::vector<uint64_t> a = hud_frame_run(), b = hud_frame_run();
    ASSERT_EQ(a.size(), 240u);
    EXPECT_EQ(a, b);
    const std::vector<std::pair<size_t, uint64_t>> pins = {
        {0, 0x44a99f90f4b00796ull},   {60, 0x457cb4b0798decf7ull},  {120, 0xa8bc795ddb1123edull},
        {180, 0xdc735af266fe3684ull}, {239, 0xfcd45d404fc49239ull},
    };
    for (const auto& [frame, digest] : pins) EXPECT_EQ(a[frame], digest) << "frame " << frame << std::hex << " 0x" << a[frame];
}

// A 40-byte countdown record as the game writes it: the eight characters,
// then the box's top, bottom, left and right, its alpha, the text's x and y
// and its colour.
std::vector<uint8_t> countdown_record(const std::string& text, std::array<int32_t, 8> words) {
    std::vector<uint8_t> r(text.begin(), text.end());
    for (int32_t w : words)
        for (size_t k = 0; k < 4; ++k) r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * k)));
    return r;
}

// The game state as the HUD reads it: each queue of its requests as it
// stands, the lock's quads as textured draw requests (mode 1 additive), the
// countdown texts as their boxes and centred texts; a short record is
// dropped. Nothing of the game state is changed by the reading.
TEST(GameStateHudSource, ReadsEachQueueOfTheGameState) {
    gameplay::Play play = hud_frame_play();
    game::GameState& g = play.game.game;
    game::push_hud_event(g.hud_asks, HudCommand{game::hud_command::kUnhideItem});
    game::push_hud_event(g.hud_asks, game::hud_item_obtained_event(16, 300));
    HudDrawRequest draw;
    draw.image = 9;
    g.hud_asks.draws = {draw};
    HudTextRequest text;
    text.text = {'H', 'i'};
    g.hud_asks.texts = {text};
    g.hud_asks.sprites = {{1, {1, 2, 3}, 1, 0, 5, 7}};
    g.hud_asks.sprites_frame = 9;
    g.hud_asks.quads = {{{}, {4, 5, 6}, 2, 3, 8}};
    g.hud_asks.quads_frame = 8;
    g.hud_asks.block.progress = 4;
    g.hud_asks.number = {3, 101, 42};
    g.hud_asks.hidden = {1, 9};
    game::HudQuad band;
    band.texture = 16;
    band.corners = {{{394, 208}, {388, 208}, {393.5f, 172.25f}, {387.5f, 173}}};
    band.uv = {{{32, 16}, {0, 16}, {32, 16}, {0, 16}}};
    band.colour = 0x6000d0ffu;
    game::HudQuad beam = band;
    beam.texture = 7;
    beam.mode = 1;
    beam.colour = 0x2000c0ffu;
    g.hud_quads = {band, beam};
    g.countdown_texts = {countdown_record("01:30:57", {345, 370, 200, 302, 96, 250, 350, int32_t(0x80C0C0C0u)}),
                         std::vector<uint8_t>(39, '0')};
    const game::GameState before = g;

    GameStateHudSource source;
    const HudGameRequests& r = source.hud_requests(play);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].first, 1u);
    EXPECT_EQ(r.events[0].second.number, game::hud_command::kUnhideItem);
    EXPECT_EQ(r.events[1].first, 2u);
    EXPECT_EQ(r.events[1].second.request, game::hud_requests::held_item(16, 300));
    ASSERT_EQ(r.draws.size(), 3u) << "the game's request, then the lock's two quads";
    EXPECT_EQ(r.draws[0], draw);
    struct Row {
        const game::HudQuad& quad;
        uint8_t additive;
    };
    for (size_t k = 0; k < 2; ++k) {
        const Row row = k == 0 ? Row{band, 0} : Row{beam, 1};
        const HudDrawRequest& d = r.draws[1 + k];
        EXPECT_NE(d.kind, 0u) << "textured: " << k;
        EXPECT_EQ(d.image, row.quad.texture) << k;
        EXPECT_EQ(d.corners, row.quad.corners) << k;
        EXPECT_EQ(d.uvs, row.quad.uv) << k;
        EXPECT_EQ(d.colour, row.quad.colour) << k;
        EXPECT_EQ(d.additive, row.additive) << k;
    }
    ASSERT_EQ(r.texts.size(), 2u) << "the game's text, then the countdown's; the short record dropped";
    EXPECT_EQ(r.texts[0], text);
    EXPECT_EQ(r.texts[1].text, (std::vector<uint8_t>{'0', '1', ':', '3', '0', ':', '5', '7'}));
    EXPECT_EQ(r.texts[1].x, 250);
    EXPECT_EQ(r.texts[1].y, 350);
    EXPECT_EQ(r.texts[1].colour, 0x80C0C0C0u);
    EXPECT_EQ(r.texts[1].no_centring, 0u) << "centred on its x";
    EXPECT_EQ(r.texts[1].font, 0u);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0], (game::hud_item::Rect{345, 370, 200, 302, 96}));
    EXPECT_EQ(r.sprites, g.hud_asks.sprites);
    EXPECT_EQ(r.sprites_frame, 9u);
    EXPECT_EQ(r.quads, g.hud_asks.quads);
    EXPECT_EQ(r.quads_frame, 8u);
    ASSERT_TRUE(r.block);
    EXPECT_EQ(r.block->progress, 4);
    EXPECT_EQ(r.number_serial, 3);
    EXPECT_EQ(r.number_message, 101u);
    EXPECT_EQ(r.number_value, 42);
    EXPECT_EQ(r.hidden_mode, 1u);
    EXPECT_EQ(r.hidden_frame, 9u);
    EXPECT_EQ(g.hud_asks, before.hud_asks);
    EXPECT_EQ(g.countdown_texts, before.countdown_texts);
    // Read again once the game has emptied its lists: nothing is left over.
    game::hud_asks_new_frame(g);
    g.hud_quads.clear();
    const HudGameRequests& again = source.hud_requests(play);
    EXPECT_TRUE(again.draws.empty());
    EXPECT_TRUE(again.texts.empty());
    EXPECT_TRUE(again.boxes.empty());
    EXPECT_EQ(again.events.size(), 2u) << "the ring stays for the cursor";
}

// The program's HUD reads the game state: the lock's quads are drawn from
// their texture slots (the beam additively, with its exact corners), and a
// countdown as its pill box (seven flat quads of alpha 96) and its eight
// glyphs centred on its x.
TEST(GameStateHudSource, TheBuildDrawsTheLocksQuadsAndTheCountdown) {
    HudFrameWorld h;
    h.rt().game = std::make_shared<GameStateHudSource>();
    h.frame();
    const size_t items_only = h.scene().prims.prims.size();
    game::GameState& g = h.play().game.game;
    game::HudQuad beam;
    beam.texture = 7;
    beam.mode = 1;
    beam.corners = {{{258.5f, 70}, {254.5f, 70}, {258.5f, 48}, {254.5f, 48}}};
    beam.uv = {{{32, 3}, {0, 35}, {32, 3}, {0, 3}}};
    beam.colour = 0x2000c0ffu;
    g.hud_quads = {beam};
    g.countdown_texts = {countdown_record("01:30:57", {345, 370, 200, 302, 96, 250, 350, int32_t(0x80C0C0C0u)})};
    h.frame(0);
    const HudPrimList& list = h.scene().prims;
    ASSERT_EQ(list.prims.size(), 1 + 7 + 8 + items_only);
    EXPECT_EQ(list.prims[0].kind, 2u) << "a texture slot";
    EXPECT_EQ(list.prims[0].index, 7u);
    EXPECT_EQ(list.prims[0].colour, 0x2000c0ffu);
    EXPECT_EQ(list.additive, (std::vector<uint64_t>{0}));
    ASSERT_FALSE(list.overrides.empty());
    EXPECT_EQ(list.overrides[0].corners[0], (std::array<int32_t, 2>{258 * 16 + 8, 70 * 16}));
    for (size_t k = 1; k <= 7; ++k) {
        EXPECT_EQ(list.prims[k].kind, 0u) << k;
        EXPECT_EQ(list.prims[k].colour, (96u << 24) + 0x040404u) << k;
    }
    EXPECT_EQ(list.prims[1].corners[0], (std::array<int32_t, 2>{200, 345})) << "the box's body";
    EXPECT_EQ(list.prims[1].corners[3], (std::array<int32_t, 2>{302, 370}));
    EXPECT_EQ(list.prims[8].corners[0][0], 250 - 40) << "centred: half of eight advances of 10";
    EXPECT_EQ(list.prims[8].corners[0][1], 350);
    EXPECT_EQ(list.prims[8].colour, 0x80C0C0C0u);
    // The next tick's moby run empties the lists: only the HUD's own items.
    game::hud_asks_new_frame(g);
    g.hud_quads.clear();
    h.frame();
    EXPECT_EQ(h.scene().prims.prims.size(), items_only);
}

TEST(GameStateHudSource, AFlatQuadDrawsUntexturedALevelledOneTextured) {
    HudFrameWorld h;
    h.rt().game = std::make_shared<GameStateHudSource>();
    h.frame();
    const size_t items_only = h.scene().prims.prims.size();
    game::GameState& g = h.play().game.game;
    game::HudQuad quad;
    quad.texture = 9;
    quad.corners = {{{100, 100}, {120, 100}, {100, 120}, {120, 120}}};
    quad.colour = 0x80204060u;
    struct Case {
        uint8_t kind;
        uint32_t prim_kind;
    };
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{2, 2}}) {
        SCOPED_TRACE(int{c.kind});
        quad.kind = c.kind;
        quad.level = c.kind == 2 ? 77 : 0;
        g.hud_quads = {quad};
        h.frame(0);
        const HudPrimList& list = h.scene().prims;
        ASSERT_EQ(list.prims.size(), 1 + items_only);
        EXPECT_EQ(list.prims[0].kind, c.prim_kind);
        EXPECT_EQ(list.prims[0].colour, 0x80204060u);
        if (c.prim_kind != 0) {
            EXPECT_EQ(list.prims[0].index, 9u);
        }
        game::hud_asks_new_frame(g);
    }
}


}  // namespace
}  // namespace qz::engine
