// The debug HUD: the switch, the keys, the three pages' producers, the
// labels over the mobys, the repro line and the overlay as HUD primitives.
#include "qz-engine/src/debug_hud/debug_hud.hpp"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "platform/src/input.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

formats::Ps2Vec debug_vec(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}};
}

// The hero at the origin, the camera at (-10, 0, 0) looking along +x (+y
// across, +z up), five mobys.
gameplay::Play debug_play() {
    gameplay::Play play;
    play.level = 3;
    play.game.tick.frame = 77;
    play.hero_moby = 0;
    game::CameraOutput& view = play.game.tick.camera.view;
    view.eye = {Ps2Float::from_host(-10), {}, {}};
    view.rows[0] = debug_vec(1, 0, 0);
    view.rows[1] = debug_vec(0, 1, 0);
    view.rows[2] = debug_vec(0, 0, 1);
    play.game.game.hud_projection_factor = Ps2Float::from_host(0.63f);
    auto& rows = play.game.tick.mobys.records;
    rows.resize(6);
    for (auto& m : rows) m.state = 1;
    rows[1].position = debug_vec(0, 15, 0);      // exactly 15 from the hero, off the view's axis
    rows[1].class_id = 500;
    rows[2].position = debug_vec(0, 15.01f, 0);  // just past
    rows[3].position = debug_vec(-12, 0, 0);     // behind the camera
    rows[4].position = debug_vec(5, 0.5f, 0);    // the one looked at
    rows[4].class_id = 77;
    rows[4].spawn_id = 12;
    rows[4].state = 0x2a;
    rows[5].state = 253;                          // not alive
    return play;
}

TEST(DebugHudSwitch, ValuesAndPages) {
    struct Case {
        std::optional<std::string> value;
        bool present, visible;
        uint8_t page;
    };
    const Case cases[] = {
        {"show", true, true, kDebugPagePlayer}, {" mobys ", true, true, kDebugPageMobys},
        {"sound", true, true, kDebugPageSound}, {"1", true, false, kDebugPagePlayer},
        {"0", false, false, 0},                 {"SHOW", false, false, 0},
        {"", false, false, 0},                  {std::nullopt, false, false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<DebugHud> hud = debug_hud_from_switch(c.value);
        ASSERT_EQ(hud.has_value(), c.present) << c.value.value_or("unset");
        if (!hud) continue;
        EXPECT_EQ(std::make_pair(hud->visible, hud->page), std::make_pair(c.visible, c.page)) << *c.value;
        EXPECT_FALSE(hud->message);
    }
    EXPECT_EQ(debug_hud_title(kDebugPagePlayer), "DEBUG PLAYER  (F3 hide  F4 page  F8 repro)");
    EXPECT_EQ(debug_hud_title(kDebugPageMobys), "DEBUG MOBYS  (F3 hide  F4 page  F8 repro)");
    EXPECT_EQ(debug_hud_title(kDebugPageSound), "DEBUG SOUND  (F3 hide  F4 page  F8 repro)");
}

// A clipboard that takes what it is given, or refuses.
struct DebugRecordingClipboard final : Clipboard {
    bool works = true;
    std::vector<std::string> copied;
    bool copy(const std::string& text) override {
        copied.push_back(text);
        return works;
    }
};

TEST(DebugHudPlugin, KeysToggleTurnAndCopy) {
    auto clip = std::make_shared<DebugRecordingClipboard>();
    platform::App none;
    none.add_plugin<DebugHudPlugin>(std::optional<std::string>("nope"), clip);
    EXPECT_FALSE(none.world().has_resource<DebugHud>());
    // The moby dump gets the PLAYER page's lines also with the HUD off.
    const gameplay::DebugHudLinesSlot* slot = none.world().resource<gameplay::DebugHudLinesSlot>();
    ASSERT_TRUE(slot && slot->lines);
    EXPECT_NE(dynamic_cast<DebugHudPlayerLines*>(slot->lines.get()), nullptr);

    platform::App app;
    app.add_plugin<DebugHudPlugin>(std::optional<std::string>("1"), clip);
    platform::World& w = app.world();
    w.insert_resource(platform::Keyboard{});
    w.insert_resource(FrameNumber{40});
    ASSERT_TRUE(w.has_resource<DebugHud>());
    EXPECT_FALSE(w.res<DebugHud>().visible) << "1 starts hidden";
    // A key goes down and up again as the window hands it over: through
    // the input events the frame's input step applies.
    const auto press = [&](int32_t key) {
        auto& pending = w.res_mut<platform::InputEvents>().pending;
        pending.push_back({platform::InputEvent::Kind::KeyDown, key});
        app.update();
        w.res_mut<platform::InputEvents>().pending.push_back({platform::InputEvent::Kind::KeyUp, key});
    };
    press(SDL_SCANCODE_F3);
    EXPECT_TRUE(w.res<DebugHud>().visible);
    for (const uint8_t page : {kDebugPageMobys, kDebugPageSound, kDebugPagePlayer}) {
        press(SDL_SCANCODE_F4);
        EXPECT_EQ(w.res<DebugHud>().page, page);
    }
    // F8 without play does nothing; with it the line is copied.
    press(SDL_SCANCODE_F8);
    EXPECT_TRUE(clip->copied.empty());
    w.insert_resource(debug_play());
    ::testing::internal::CaptureStdout();
    press(SDL_SCANCODE_F8);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(clip->copied.size(), 1u);
    EXPECT_EQ(out, "repro: " + clip->copied[0] + "\n");
    EXPECT_EQ(w.res<DebugHud>().message, "COPIED: " + clip->copied[0]);
    EXPECT_EQ(w.res<DebugHud>().message_end, w.res<FrameNumber>().value + 300);
    clip->works = false;
    ::testing::internal::CaptureStdout();
    press(SDL_SCANCODE_F8);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.res<DebugHud>().message, clip->copied[1]) << "a failed copy shows the line itself";
    press(SDL_SCANCODE_F3);
    EXPECT_FALSE(w.res<DebugHud>().visible);
}

TEST(DebugHudRepro, TheLineAndTheItemsInHandLast) {
    gameplay::Play play = debug_play();
    game::HeroRecord& hero = play.game.tick.hero;
    hero.position = debug_vec(1.005f, -2.5f, 3);
    hero.rotation = debug_vec(0, 0, 1.5f);
    EXPECT_EQ(debug_hud_repro_line(play), "QZ_LEVEL=3 QZ_SCENE=0 QZ_HERO_AT=1.00,-2.50,3.00,1.500");
    hero.owned_items[3] = hero.owned_items[12] = hero.owned_items[20] = 1;
    hero.current_item_id = 12;
    EXPECT_EQ(debug_hud_repro_line(play), "QZ_LEVEL=3 QZ_SCENE=0 QZ_HERO_AT=1.00,-2.50,3.00,1.500 QZ_GIVE_ITEMS=3,20,12");
    hero.owned_items[12] = 0;
    EXPECT_EQ(debug_hud_repro_line(play), "QZ_LEVEL=3 QZ_SCENE=0 QZ_HERO_AT=1.00,-2.50,3.00,1.500 QZ_GIVE_ITEMS=3,20")
        << "an item in hand not owned is left out";
    hero.owned_items = {};
    hero.owned_items[0] = 1;
    hero.current_item_id = 0;
    EXPECT_EQ(debug_hud_repro_line(play), "QZ_LEVEL=3 QZ_SCENE=0 QZ_HERO_AT=1.00,-2.50,3.00,1.500")
        << "item 0 in hand is neither before nor after";
    hero.position.x = Ps2Float::from_bits(0x7F800000u);  // an infinity as the console's float never holds
    EXPECT_NE(debug_hud_repro_line(play).find("QZ_HERO_AT=340282346638528859811704183484516925440.00,"), std::string::npos);
}

TEST(DebugHudMobys, LabelsWithinFifteenInFrontOfTheCamera) {
    const gameplay::Play play = debug_play();
    const std::vector<DebugHudLabel> labels = debug_hud_labels(play);
    ASSERT_EQ(labels.size(), 2u) << "15 is in, 15.01 and the one behind the camera are out";
    EXPECT_EQ(labels[0].text, "1 c500 s1");
    EXPECT_EQ(labels[1].text, "4 c77 s2a");
    // The plain projection of each point raised by one unit: moby 1 at depth
    // 10, 15 across; moby 4 at depth 15, 0.5 across. Sorted by y.
    const float sx = 256.0f / 0.63f, sy = 208.0f / (0.775f * 0.63f);
    EXPECT_FLOAT_EQ(labels[0].x, 256.0f + 15.0f / 10.0f * sx);
    EXPECT_FLOAT_EQ(labels[0].y, 208.0f - 1.0f / 10.0f * sy);
    EXPECT_FLOAT_EQ(labels[1].x, 256.0f + 0.5f / 15.0f * sx);
    EXPECT_FLOAT_EQ(labels[1].y, 208.0f - 1.0f / 15.0f * sy);

    // Spreading: equal heights with overlapping spans end 10 apart, the
    // first in order keeps its place; apart spans stay.
    struct Case {
        std::vector<DebugHudLabel> in;
        std::vector<DebugHudLabel> out;
    };
    const Case cases[] = {
        {{{100, 50, "abc"}, {90, 50, "abc"}}, {{90, 50, "abc"}, {100, 60, "abc"}}},
        {{{0, 50, "ab"}, {16, 50, "ab"}}, {{0, 50, "ab"}, {16, 50, "ab"}}},
        {{{0, 50, "ab"}, {0, 60, "ab"}}, {{0, 50, "ab"}, {0, 60, "ab"}}},
        // The third moves past the first, then past the second: 54, 64, 74.
        {{{0, 50, "a"}, {0, 52, "a"}, {0, 54, "a"}}, {{0, 50, "a"}, {0, 62, "a"}, {0, 74, "a"}}},
        // A moby at the camera's plane projects so far off that 10 pixels
        // change nothing: the label stays rather than moving for ever.
        {{{0, 1e9f, "a"}, {0, 1e9f, "a"}}, {{0, 1e9f, "a"}, {0, 1e9f, "a"}}},
        // Where a float's step is 32, 10 pixels still change nothing.
        {{{0, 3e8f, "a"}, {0, 3e8f, "a"}}, {{0, 3e8f, "a"}, {0, 3e8f, "a"}}},
        {{{0, 1e9f, "a"}, {0, 1e9f, "ab"}}, {{0, 1e9f, "a"}, {0, 1e9f, "ab"}}},
    };
    for (const Case& c : cases) {
        std::vector<DebugHudLabel> l = c.in;
        debug_hud_spread_labels(l);
        EXPECT_EQ(l, c.out) << c.in[0].text;
    }
}

TEST(DebugHudMobys, TheLookedAtMobyItsLinesAndHealth) {
    gameplay::Play play = debug_play();
    DebugHudLook look = debug_hud_look(play);
    ASSERT_TRUE(look.found);
    EXPECT_EQ(look.moby, 4u);
    EXPECT_FLOAT_EQ(look.distance, std::sqrt(15.0f * 15.0f + 0.25f));
    game::MobyRecord& m = play.game.tick.mobys.records[4];
    m.flags = 0x21;
    m.pvars.assign(40, 0);
    const uint32_t at = 8, word = 0xdeadbeef;
    std::memcpy(m.pvars.data(), &at, 4);
    const float health = 12.5f;
    std::memcpy(m.pvars.data() + 8, &health, 4);
    std::memcpy(m.pvars.data() + 16, &word, 4);
    const std::vector<std::string> lines = debug_hud_mobys(play, 2);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "2 MOBYS WITHIN 15  (id class state)");
    EXPECT_EQ(lines[1], "LOOK 4 class 77 uid 12 state 0x2a dist 15.0");
    EXPECT_EQ(lines[2].substr(0, 20), "POS 5.00 0.50 0.00  ") << lines[2];
    EXPECT_EQ(lines[3], "MODE 0x0021  CMD 0x0  COLL false  UPDATE 0  DRAW 0  VISIBLE 0");
    EXPECT_EQ(lines[4], "HEALTH 12.50");
    EXPECT_EQ(lines[5], "+00 00000008 00000000 41480000 00000000");
    EXPECT_EQ(lines[6], "+10 deadbeef 00000000 00000000 00000000");
    EXPECT_EQ(lines[7], "+20 00000000 00000000");

    // The target header: flag 0x20, a block of 4 or more, w not 0, w + 20 inside.
    struct Case {
        uint16_t flags;
        size_t size;
        uint32_t w;
        bool has;
    };
    for (const Case& c : {Case{0x20, 40, 8, true}, Case{0x00, 40, 8, false}, Case{0x20, 3, 8, false},
                          Case{0x20, 40, 0, false}, Case{0x20, 28, 8, true}, Case{0x20, 27, 8, false}}) {
        game::MobyRecord r;
        r.flags = c.flags;
        r.pvars.assign(c.size, 0);
        if (c.size >= 4) std::memcpy(r.pvars.data(), &c.w, 4);
        EXPECT_EQ(moby_target_health(r).first, c.has) << c.size << " " << c.w;
    }

    // The camera's own height counts: camera and moby raised together, the
    // moby is still looked at. Of two straight ahead the first in the table
    // wins the tie.
    {
        gameplay::Play raised = debug_play();
        raised.game.tick.camera.view.eye[1] = Ps2Float::from_host(3);
        raised.game.tick.mobys.records[4].position = debug_vec(5, 3.5f, 0);
        const DebugHudLook seen = debug_hud_look(raised);
        EXPECT_TRUE(seen.found && seen.moby == 4u) << seen.found << " " << seen.moby;
        gameplay::Play tie = debug_play();
        tie.game.tick.mobys.records[1].position = debug_vec(10, 0, 0);
        tie.game.tick.mobys.records[4].position = debug_vec(5, 0, 0);
        const DebugHudLook first = debug_hud_look(tie);
        EXPECT_TRUE(first.found && first.moby == 1u) << first.found << " " << first.moby;
        // A forward direction off the x axis, (0.8, 0.6, 0): every moby lies
        // more than 10 degrees from it until one is moved onto it.
        gameplay::Play turned = debug_play();
        turned.game.tick.camera.view.rows[0] = debug_vec(0.8f, 0.6f, 0);
        EXPECT_FALSE(debug_hud_look(turned).found);
        turned.game.tick.mobys.records[4].position = debug_vec(-2, 6, 0);
        const DebugHudLook ahead = debug_hud_look(turned);
        EXPECT_TRUE(ahead.found && ahead.moby == 4u) << ahead.found << " " << ahead.moby;
    }

    // Nothing within 10 degrees, or too near, or too far: "LOOK -".
    for (const float y : {3.0f, 0.0f}) {
        gameplay::Play other = debug_play();
        other.game.tick.mobys.records[4].position = debug_vec(5, y, 0);
        other.game.tick.mobys.records[1].position = debug_vec(44.9f, 0, 0);  // past 40 from either camera
        if (y == 0.0f) other.game.tick.camera.view.eye = {Ps2Float::from_host(4.8f), {}, {}};  // 0.2 away
        EXPECT_FALSE(debug_hud_look(other).found) << y;
        EXPECT_EQ(debug_hud_mobys(other, 0).back(), "LOOK -");
    }
}

// The repro line goes to the program "clip" on PATH through its input; a
// clip that fails, that ends before reading a long text, or none at all
// leaves the line uncopied, and this program goes on.
TEST(DebugHudClipProgram, HandsTheTextToClipOnItsInput) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("debug-hud-clip-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path got = dir / "got.txt";
    const auto write_clip = [&](const std::string& body) {
        std::ofstream(dir / "clip") << "#!/bin/sh\n" << body << "\n";
        fs::permissions(dir / "clip", fs::perms::owner_all);
    };
    const char* path = std::getenv("PATH");
    const std::string kept = path != nullptr ? path : "";
    setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);
    ClipProgram clip;
    write_clip("cat > '" + got.string() + "'");
    const std::string line = "QZ_LEVEL=3 QZ_SCENE=0 QZ_HERO_AT=1.00,-2.50,3.00,1.500";
    EXPECT_TRUE(clip.copy(line));
    std::ifstream in(got);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), line);
    write_clip("cat > /dev/null; exit 1");
    EXPECT_FALSE(clip.copy(line)) << "clip failed";
    write_clip("exit 0");
    EXPECT_FALSE(clip.copy(std::string(size_t{1} << 20, 'x'))) << "clip ended before reading";
    fs::remove(dir / "clip");
    EXPECT_FALSE(clip.copy(line)) << "no clip";
    setenv("PATH", kept.c_str(), 1);
    fs::remove_all(dir);
}

TEST(DebugHudPlayer, TheLinesInOrder) {
    gameplay::Play play = debug_play();
    game::HeroRecord& hero = play.game.tick.hero;
    hero.position = debug_vec(1, 2, 3);
    hero.rotation.z = Ps2Float::from_host(0.5f);
    hero.velocity = debug_vec(0.25f, -0.5f, 0.75f);
    hero.frame_speed = Ps2Float::from_host(0.1f);
    hero.target_speed = Ps2Float::from_host(0.2f);
    hero.frame_displacement = debug_vec(0.3f, 0.4f, 1.2f);
    hero.state = 0x1c;
    hero.ground_hit_kind = game::kHitMoby;
    hero.ground_hit_moby = 4;
    const std::vector<std::string> lines = debug_hud_lines(play);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "LEVEL 3  TICK 77  GAME MODE 0");
    EXPECT_EQ(lines[1], "POS 1.00 2.00 3.00");
    EXPECT_EQ(lines[2], "YAW 0.500 RAD  28.6 DEG");
    EXPECT_EQ(lines[3].substr(0, 15), "STATE 0x1c  GRO");
    EXPECT_EQ(lines[4], "VEL 0.250 -0.500 0.750");
    EXPECT_EQ(lines[5], "SPEED 0.100/TICK 6.00 U/S  TARGET 12.00 U/S");
    EXPECT_EQ(lines[6], "MOVED 30.00 U/S  3D 78.00 U/S") << "x and y, then x, y and z, per second";
    EXPECT_EQ(lines[7], "GROUND 4 class 77 uid 12 state 0x2a");
    EXPECT_EQ(lines[8], "CAM -10.00 0.00 0.00  YAW 0.000  PITCH 0.000");
    EXPECT_EQ(lines[9], "LOOK 4 class 77 uid 12 state 0x2a dist 15.0");
    // A camera looking up and across: yaw from x and y, pitch over the
    // length in x and y (0.6).
    gameplay::Play tilted = play;
    tilted.game.tick.camera.view.rows[0] = debug_vec(0.48f, 0.36f, 0.8f);
    EXPECT_EQ(debug_hud_lines(tilted)[8], "CAM -10.00 0.00 0.00  YAW 0.644  PITCH 0.927");
    hero.ground_hit_moby = 99;
    EXPECT_EQ(debug_hud_lines(play)[7], "GROUND 99") << "past the table: the bare index";
    hero.ground_hit_kind = 0;
    EXPECT_EQ(debug_hud_lines(play)[7], "GROUND world");
    // The dump prints the same lines.
    DebugHudPlayerLines dump;
    const auto dumped = dump.debug_hud_lines(play);
    ASSERT_EQ(dumped.size(), 10u);
    EXPECT_EQ(*dumped[1], "POS 1.00 2.00 3.00");
}

TEST(DebugHudSound, TheBusyVoices) {
    const gameplay::Play play = debug_play();
    gameplay::AudioState audio;
    EXPECT_EQ(debug_hud_sound(audio, play), (std::vector<std::string>{"0 SOUND SLOTS BUSY", "no sound slot busy"}));
    auto& slots = audio.voice_table.slots;
    slots[2] = {};
    slots[2].state = 2;
    slots[2].owner_kind = 0;
    slots[2].owner = 4;
    slots[2].bank_sound = 17;
    slots[2].volume = 0x3fff;
    slots[2].emitter = 6;
    slots[11].state = 7;
    slots[11].owner_kind = 2;
    slots[11].bank_sound = 3;
    slots[12].state = 1;
    slots[12].owner_kind = 0;
    slots[12].owner = 0;
    slots[13].state = 1;
    slots[13].owner_kind = 0;
    slots[13].owner = 50;
    slots[13].volume = -2;  // the word as it stands, not a signed number
    gameplay::Play looping = play;
    looping.game.tick.mobys.records[4].looping_voice = 2;
    EXPECT_EQ(debug_hud_sound(audio, looping),
              (std::vector<std::string>{"4 SOUND SLOTS BUSY", " 2: 4 c77  snd 17 loop  vol 0x3fff  st 2  inst 6",
                                        "11: -  snd 3  vol 0x0  st 7", "12: Brannik  snd 0  vol 0x0  st 1",
                                        "13: moby 50  snd 0  vol 0xfffffffe  st 1"}));
}

// Glyph quads of a text: one per character but the spaces.
size_t debug_glyphs(const std::string& text) { return size_t(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; })); }

TEST(DebugHudDraw, TitleLinesLabelsAndTheNotice) {
    const gameplay::Play play = debug_play();
    HudFont font{};
    for (size_t c = 0; c < formats::kGlyphCount; ++c) font[4 * c + 3] = 8;
    DebugHud hud;
    hud.visible = true;
    hud.page = kDebugPageSound;
    HudPrimList list;
    ColourState colours;
    draw_debug_hud(list, colours, font, hud, play, nullptr, 0);
    const DebugHudPage page = debug_hud_page(hud, play, nullptr);
    EXPECT_EQ(page.lines, (std::vector<std::string>{"DEBUG SOUND  (F3 hide  F4 page  F8 repro)", "no audio (QZ_AUDIO=0)"}));
    ASSERT_FALSE(list.prims.empty());
    // The title's shadow first at (13, 25), then its text at (12, 24).
    EXPECT_EQ(list.prims.front().colour, 0x80000000u);
    EXPECT_EQ(list.prims.front().corners[0][0], 13);
    const size_t title = debug_glyphs(page.lines[0]);
    EXPECT_EQ(list.prims[title].corners[0][0], 12);
    EXPECT_EQ(list.prims[title].colour, 0x8080FFFFu);
    EXPECT_EQ(list.prims.back().colour, 0x80FFFFFFu);
    const size_t plain = list.prims.size();
    // The notice while the frame is below its end.
    hud.message = "COPIED: x";
    hud.message_end = 10;
    for (const uint64_t frame : {9u, 10u}) {
        HudPrimList l;
        draw_debug_hud(l, colours, font, hud, play, nullptr, frame);
        EXPECT_EQ(l.prims.size(), plain + (frame < 10 ? 2 * debug_glyphs(*hud.message) : 0)) << frame;
        if (frame < 10) {
            EXPECT_EQ(l.prims.back().colour, 0x8060FF60u);
        }
    }
    // MOBYS: each label's shadow and text before the lines.
    hud.page = kDebugPageMobys;
    HudPrimList m;
    draw_debug_hud(m, colours, font, hud, play, nullptr, 0);
    const std::vector<DebugHudLabel> labels = debug_hud_labels(play);
    EXPECT_EQ(m.prims[0].colour, 0x80000000u);
    EXPECT_EQ(m.prims[0].corners[0][0], int32_t(labels[0].x) - 11);
    EXPECT_EQ(m.prims[debug_glyphs(labels[0].text)].colour, 0x8060FFFFu);
}

}  // namespace
}  // namespace qz::engine
