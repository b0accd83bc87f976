// The second game's front end as a plug-in: the pad from the devices (first
// gamepad only), the tick with a script (logos, intro, attract, menu, "New
// Game"), the draw into the layer and its teardown, the movie pacing and
// reading, and the program on the second-game demo folder.
#include "qz-engine/src/kep2/front_end_plugin.hpp"

#include <sstream>

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <gtest/gtest.h>

#include "qz_build_paths.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-formats/tests/support/pss_writers.hpp"
#include "qz-video/tests/support/mpeg2_writer.hpp"

namespace qz::engine::kep2 {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;

// ---- the pad ----

struct FrontEndPadCase {
    const char* what;
    std::vector<int32_t> keys;
    std::vector<int32_t> mouse_buttons;
    float motion_x = 0, motion_y = 0;
    std::optional<std::pair<float, float>> pad_left;
    uint8_t left_x, left_y, right_x, right_y;
    uint16_t buttons;
};

TEST(Kep2FrontEndPad, KeysMouseAndTheFirstGamepad) {
    const std::vector<FrontEndPadCase> cases = {
        {"nothing held", {}, {}, 0, 0, {}, 127, 127, 127, 127, 0},
        {"W and S together: centred", {SDL_SCANCODE_W, SDL_SCANCODE_S}, {}, 0, 0, {}, 127, 127, 127, 127, 0},
        {"W with Shift: up at half", {SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT}, {}, 0, 0, {}, 127, 41, 127, 127, 0},
        {"D and Up arrow", {SDL_SCANCODE_D, SDL_SCANCODE_UP}, {}, 0, 0, {}, 255, 0, 127, 127, 0},
        {"right button without motion keeps Period", {SDL_SCANCODE_PERIOD}, {SDL_BUTTON_RIGHT}, 0, 0, {}, 127, 127,
         255, 127, 0},
        {"right button with motion", {SDL_SCANCODE_COMMA}, {SDL_BUTTON_RIGHT}, 12, 6, {}, 127, 127, 255, 64, 0},
        {"Space, Enter and the middle button", {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN}, {SDL_BUTTON_MIDDLE}, 0, 0,
         {}, 127, 127, 127, 127, 0x0040 | 0x0800 | 0x0400},
        {"a stick past 1/1.33 reaches the full byte", {}, {}, 0, 0, std::pair{0.76f, -0.76f}, 255, 0, 127, 127, 0},
        {"a stick at half (its y at rest: 128)", {}, {}, 0, 0, std::pair{0.5f, 0.0f}, 212, 128, 127, 127, 0},
    };
    for (const FrontEndPadCase& c : cases) {
        platform::Keyboard k;
        for (int32_t key : c.keys) k.keys.press(key);
        platform::Mouse m;
        for (int32_t b : c.mouse_buttons) m.buttons.press(b);
        m.motion_x = c.motion_x;
        m.motion_y = c.motion_y;
        platform::Gamepad pad;
        if (c.pad_left) {
            pad.axes[SDL_CONTROLLER_AXIS_LEFTX] = c.pad_left->first;
            pad.axes[SDL_CONTROLLER_AXIS_LEFTY] = c.pad_left->second;
        }
        const game::PadFrame f = pad_frame_from_input(&k, &m, c.pad_left ? &pad : nullptr);
        EXPECT_EQ(f.left_x, c.left_x) << c.what;
        EXPECT_EQ(f.left_y, c.left_y) << c.what;
        EXPECT_EQ(f.right_x, c.right_x) << c.what;
        EXPECT_EQ(f.right_y, c.right_y) << c.what;
        EXPECT_EQ(f.buttons, c.buttons) << c.what;
    }
}

// Only the first gamepad the world holds drives the front end.
TEST(Kep2FrontEndPad, TheTickReadsTheFirstGamepadOnly) {
    const ScopedEnv env{{"QZ_PLAY_SCRIPT", std::nullopt}};
    const fs::path dir = test_support::fresh_dir("kep2-front-end-first-pad");
    test_support::write_kep2_front_end_files(dir);
    auto loaded = load_kep2_front_end(dir);
    ASSERT_TRUE(loaded.ok());
    platform::World w;
    w.insert_resource(kep2_front_end_new(*loaded->take_data(), std::nullopt, 1, false));
    platform::Gamepads pads;
    pads.pads[1].buttons.press(SDL_CONTROLLER_BUTTON_A);       // none
    pads.pads[7].buttons.press(SDL_CONTROLLER_BUTTON_START);  // a later pad
    w.insert_resource(pads);
    kep2_front_end_tick(w);
    EXPECT_EQ(w.res<Kep2FrontEnd>().menu.previous_buttons, 0x0040) << "Cross of the first pad, not Start of the second";
}

// The build takes the loaded data once and reads the trace switch trimmed.
TEST(Kep2FrontEndPlugin, TheBuildTakesTheDataOnceAndReadsTheTraceSwitch) {
    const fs::path dir = test_support::fresh_dir("kep2-front-end-build");
    test_support::write_kep2_front_end_files(dir);
    for (const auto& [value, trace] : std::vector<std::pair<std::optional<std::string>, uint8_t>>{
             {" 1 ", 1}, {"2", 0}, {"11", 0}, {std::nullopt, 0}}) {
        const ScopedEnv env{{"QZ_PLAY_SCRIPT", "5:press cross"}, {"QZ_KEP2_TRACE", value},
                            {"QZ_DETERMINISTIC", "1"}};
        auto loaded = load_kep2_front_end(dir);
        ASSERT_TRUE(loaded.ok());
        platform::App app;
        Kep2FrontEndPlugin plugin(std::move(*loaded));
        plugin.build(app);
        const Kep2FrontEnd* fe = app.world().resource<Kep2FrontEnd>();
        ASSERT_NE(fe, nullptr);
        EXPECT_EQ(fe->trace, trace) << value.value_or("unset");
        EXPECT_EQ(fe->menu.seed, 1u) << "the frame-exact seed";
        ASSERT_TRUE(fe->script.has_value());
        EXPECT_EQ(fe->script->size(), 1u);
        EXPECT_EQ(fe->data.menu_rows.size(), 3u);
        app.world().res_mut<Kep2FrontEnd>().tick = 9;
        plugin.build(app);
        EXPECT_EQ(app.world().res<Kep2FrontEnd>().tick, 9u) << "a second build finds no data and does nothing";
    }
}

// ---- the tick ----

struct Kep2FrontEndRig {
    fs::path dir;
    platform::World w;

    explicit Kep2FrontEndRig(const std::string& name, const std::string& script) {
        const ScopedEnv env{{"QZ_PLAY_SCRIPT", script}};
        dir = test_support::fresh_dir("kep2-front-end-" + name);
        test_support::write_kep2_front_end_files(dir);
        auto loaded = load_kep2_front_end(dir);
        if (!loaded.ok()) throw std::runtime_error(loaded.error().debug());
        w.insert_resource(kep2_front_end_new(*loaded->take_data(), loaded->script, 1, true));
    }
    Kep2FrontEnd& fe() { return w.res_mut<Kep2FrontEnd>(); }
};

uint64_t front_end_digest(const Kep2FrontEnd& fe) {
    game::Digest d;
    digest_fields(d, fe.menu);
    d.add(fe.tick, fe.finished, fe.movie_finished, uint64_t(fe.movie.state), fe.movie.code);
    return d.finish();
}

// A whole scripted front end: logos, black, the intro (no movie in the
// fixture: it ends at once), the attract loop, Start into the menu, Down,
// then Up and Cross on "New Game". The keyboard is never read.
TEST(Kep2FrontEndTick, AScriptedRunFromTheLogosToNewGame) {
    auto run = [](const std::string& name) {
        Kep2FrontEndRig rig(name, "310:press start,320:press down,324:press up,330:press cross");
        platform::Keyboard k;
        k.keys.press(SDL_SCANCODE_SPACE);  // ignored with a script
        rig.w.insert_resource(k);
        std::vector<uint64_t> digests;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int t = 0; t < 340; ++t) {
            kep2_front_end_tick(rig.w);
            digests.push_back(front_end_digest(rig.fe()));
        }
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        return std::tuple{digests, out, err, rig.fe().tick, rig.fe().finished, rig.fe().menu.state};
    };
    const auto [digests, out, err, tick, finished, state] = run("scripted-a");
    EXPECT_EQ(std::get<0>(run("scripted-b")), digests) << "two runs, the same ticks";
    EXPECT_NE(out.find("kep2: frame 294: movie 0xb2\n"), std::string::npos) << out;
    EXPECT_NE(err.find("kep2: movie 0xb2: no movie 0xb2; it ends here\n"), std::string::npos) << err;
    EXPECT_NE(out.find("kep2: frame 320: sound 3 (not played)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("kep2: frame 324: sound 3 (not played)\n"), std::string::npos) << out;
    EXPECT_NE(out.find(fmt::format("kep2: New Game: level {:02}\n", start_level_from_env())), std::string::npos) << out;
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(tick, 331u) << "the tick stops counting once finished";
    EXPECT_EQ(state, game2::Kep2MenuState::MainMenu);
    EXPECT_EQ(digests[293], 4297456788137519363u) << std::hex << digests[293];
    EXPECT_EQ(digests[339], 16464019966751675372u) << std::hex << digests[339];
}

// Other rows say they are not in this version; the front end goes on.
TEST(Kep2FrontEndTick, AnotherRowIsNotInThisVersion) {
    Kep2FrontEndRig rig("other-row", "310:press start,320:press down,330:press cross");
    testing::internal::CaptureStdout();
    for (int t = 0; t < 335; ++t) kep2_front_end_tick(rig.w);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kep2: main menu row (kind 2, target 0x1): not in this version yet\n"), std::string::npos)
        << out;
    EXPECT_EQ(rig.fe().finished, 0);
}

// ---- the draw and the teardown ----

TEST(Kep2FrontEndDraw, ItemsBecomeLayerPrimitivesInSixteenths) {
    using game2::Kep2DrawKind;
    game2::Kep2DrawItem logo{Kep2DrawKind::Logo, 1, game2::kep2_rect(0, 0, 512, 416), game2::kep2_rect(0, 0, 512, 416),
                             0x80808080u};
    game2::Kep2DrawItem glyph{Kep2DrawKind::Glyph, 2, game2::kep2_rect(10.5f, 3.25f, 26.5f, 19.25f),
                              game2::kep2_rect(16, 32, 32, 48), 0x70FFFEEDu};
    game2::Kep2DrawItem flat{Kep2DrawKind::Flat, 9, game2::kep2_rect(0, 0, 512, 416), {}, 0x38000000u};
    game2::Kep2DrawItem movie{Kep2DrawKind::MoviePicture, 0, game2::kep2_rect(0, 0, 1, 1), {}, 0};
    game2::Kep2DrawItem back{Kep2DrawKind::Background, 0, game2::kep2_rect(0, 0, 1, 1), {}, 0};
    const auto prims = kep2_front_end_prims({logo, glyph, flat, movie, back});
    ASSERT_EQ(prims.size(), 5u);
    EXPECT_EQ(prims[0].kind, uint64_t(HudPrimKind::Image));
    EXPECT_EQ(prims[0].index, 4u) << "logo 1 is texture 4";
    EXPECT_EQ(prims[0].corners[3], (std::array<int32_t, 2>{512 * 16, 416 * 16}));
    EXPECT_EQ(prims[0].flag_a, 1);
    EXPECT_EQ(prims[1].index, 2u) << "a glyph's texture is its font's";
    EXPECT_EQ(prims[1].corners[0], (std::array<int32_t, 2>{168, 52}));
    EXPECT_EQ(prims[1].uvs[3], (std::array<int32_t, 2>{512, 768}));
    EXPECT_EQ(prims[1].flag_a, 0);
    EXPECT_EQ(prims[1].colour, 0x70FFFEEDu);
    EXPECT_EQ(prims[2].kind, uint64_t(HudPrimKind::Flat));
    EXPECT_EQ(prims[2].flag_a, 0);
    EXPECT_EQ(prims[3].index, kMoviePictureTexture);
    EXPECT_EQ(prims[4].index, 6u);
    for (const HudPrim& p : prims) EXPECT_EQ(p.scissor, (std::array<int32_t, 4>{0, 511, 0, 415}));
}

// The layer is spawned at start-up, drawn while the front end runs, and on
// the tick that chooses "New Game" the same frame's draw does nothing; the
// teardown then removes the layer and the camera.
TEST(Kep2FrontEndDraw, TheLayerGoesWithNewGame) {
    Kep2FrontEndRig rig("teardown", "310:press start,330:press cross");
    testing::internal::CaptureStdout();
    spawn_kep2_front_end_camera(rig.w);
    ASSERT_TRUE(rig.fe().layer.has_value());
    ASSERT_TRUE(rig.fe().camera.has_value());
    const platform::Entity camera = *rig.fe().camera;
    const auto mesh = rig.fe().layer->mesh;
    const auto vertices = [&] { return rig.w.res<platform::Meshes>().get(mesh)->positions.size(); };
    for (int t = 0; t < 330; ++t) {
        kep2_front_end_tick(rig.w);
        kep2_front_end_draw(rig.w);
        kep2_front_end_teardown(rig.w);
    }
    EXPECT_GT(vertices(), 8u) << "the menu: background, dimming, sprites and labels";
    kep2_front_end_tick(rig.w);  // Cross: New Game
    ASSERT_EQ(rig.fe().finished, 1);
    const size_t before = vertices();
    rig.fe().menu.state = game2::Kep2MenuState::Logos;  // a draw now would change the mesh
    kep2_front_end_draw(rig.w);
    EXPECT_EQ(vertices(), before) << "nothing drawn once finished";
    kep2_front_end_teardown(rig.w);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(rig.fe().layer.has_value());
    EXPECT_FALSE(rig.fe().camera.has_value());
    EXPECT_FALSE(rig.w.alive(camera));
    kep2_front_end_teardown(rig.w);  // nothing left to do
}

// ---- movies ----

TEST(Kep2FrontEndMovies, PicturesDueAtThirtyAndTwentyFive) {
    std::vector<uint64_t> new_at_30, new_at_25;
    for (uint64_t t = 1; t < 16; ++t) {
        if (movie_pictures_due(t, 30.0) != movie_pictures_due(t - 1, 30.0)) new_at_30.push_back(t);
        if (movie_pictures_due(t, 25.0) != movie_pictures_due(t - 1, 25.0)) new_at_25.push_back(t);
    }
    EXPECT_EQ(new_at_30, (std::vector<uint64_t>{2, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(new_at_25, (std::vector<uint64_t>{3, 5, 8, 10, 12, 15}));
    EXPECT_EQ(movie_pictures_due(0, 30.0), 1u);
    EXPECT_EQ(movie_pictures_due(10, -6.0), 0u) << "negative";
    EXPECT_EQ(movie_pictures_due(0, std::numeric_limits<double>::infinity()), 0u) << "NaN";
    EXPECT_EQ(movie_pictures_due(UINT64_MAX, 1e30), UINT64_MAX) << "saturated";
}

TEST(Kep2FrontEndMovies, BytesAcrossArchivesAndPastTheLast) {
    const fs::path dir = test_support::fresh_dir("kep2-front-end-movie-bytes");
    std::vector<uint8_t> a(4096), b(3000), c(10);
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(200 + i);
    test_support::put_file(dir / "G/MPEG.WAD", a);
    test_support::put_file(dir / "G/MPEG1.WAD", b);
    test_support::put_file(dir / "G/MPEG2.WAD", c);
    const std::vector<uint64_t> sizes = {a.size(), b.size(), c.size()};
    // Sector 1 of MPEG.WAD, 2048 bytes there and 100 in MPEG1.WAD.
    auto two = read_movie_bytes(dir, sizes, 1, 2148);
    ASSERT_TRUE(two.ok()) << two.error().debug();
    std::vector<uint8_t> want(a.begin() + 2048, a.end());
    want.insert(want.end(), b.begin(), b.begin() + 100);
    EXPECT_EQ(*two, want);
    // Sector 2 lies in MPEG1.WAD (offset 0).
    auto second = read_movie_bytes(dir, sizes, 2, 4);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, (std::vector<uint8_t>{200, 201, 202, 203}));
    auto past = read_movie_bytes(dir, sizes, 3, 0xFFFFFFFFu);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().message(), fmt::format("the movie runs {} bytes past G/MPEG2.WAD",
                                                  0xFFFFFFFFull - (3000 - 2048) - 10));
    // A file shorter than the size recorded at load.
    auto short_file = read_movie_bytes(dir, std::vector<uint64_t>{a.size(), 5000, 10}, 2, 4000);
    ASSERT_FALSE(short_file.ok());
    EXPECT_NE(short_file.error().message().find("G/MPEG1.WAD"), std::string::npos) << short_file.error().debug();
    fs::remove(dir / "G/MPEG.WAD");
    auto gone = read_movie_bytes(dir, sizes, 0, 4);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().message(), "G/MPEG.WAD");
}

// Pressing a button in the attract loop stops its movie without the
// movie-finished byte; entering the attract loop starts playlist[1].
TEST(Kep2FrontEndMovies, TheMenuStopsTheAttractMovie) {
    Kep2FrontEndRig rig("attract-stop", "310:press start");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int t = 0; t < 296; ++t) kep2_front_end_tick(rig.w);
    EXPECT_EQ(rig.fe().menu.state, game2::Kep2MenuState::Attract);
    for (int t = 296; t < 311; ++t) kep2_front_end_tick(rig.w);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.fe().menu.state, game2::Kep2MenuState::MainMenu);
    EXPECT_EQ(rig.fe().movie.state, Kep2MovieState::None);
    EXPECT_EQ(rig.fe().movie_finished, 0);
    EXPECT_NE(out.find(fmt::format("kep2: frame 295: movie {:#x}\n", rig.fe().menu.playlist[1])), std::string::npos)
        << out;
}

// Codes below 177 have no directory entry, even where code - 145 would
// name one.
TEST(Kep2FrontEndMovies, ACodeBelowTheDirectoryHasNoMovie) {
    game2::Kep2FrontEndData data;
    data.movie_directory.assign(64, formats::kep2::Kep2MovieSlot{0, 16});
    data.movie_archive_sizes = {0, 0, 0};
    Kep2FrontEnd fe = kep2_front_end_new(std::move(data), std::nullopt, 1, false);
    start_front_end_movie(fe, 150);
    ASSERT_TRUE(fe.movie.receiver.has_value());
    const auto message = fe.movie.receiver->receive();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->kind, movie_render::MovieMessage::Kind::Failed);
    EXPECT_EQ(message->text, "no movie 0x96");
    EXPECT_FALSE(fe.movie.receiver->receive().has_value()) << "no thread: the channel closes";
}

// A real two-picture movie (59.94 a second) inside G/MPEG1.WAD, as the
// introduction: read across the archives,
// decoded on its thread, its pictures handed over as the pacing wants them
// (alpha 128), then its end sets the movie-finished byte.
std::vector<uint8_t> front_end_two_picture_movie() {
    using namespace qz::video::test;
    SequenceSpec s;
    s.width = 32;
    s.height = 16;
    s.frame_rate_n = 1;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(true);
    for (uint32_t t = 0; t < 2; ++t) {
        PictureSpec p;
        p.temporal_reference = t;
        w.picture(p, flat_intra_slices(s.width, s.height, [t](uint32_t, int b) { return 40 + 60 * int(t) + b; }));
    }
    return formats::testing::pss_file_bytes(w.bytes(), {});
}

TEST(Kep2FrontEndMovies, ARealMovieThroughItsThreadAndThePacing) {
    const fs::path dir = test_support::fresh_dir("kep2-front-end-real-movie");
    const std::vector<uint8_t> movie = front_end_two_picture_movie();
    // MPEG.WAD holds 2148 bytes, so sector 2 is offset 1948 of MPEG1.WAD.
    test_support::put_file(dir / "G/MPEG.WAD", std::vector<uint8_t>(2148, 0xEE));
    std::vector<uint8_t> second(1948, 0xDD);
    second.insert(second.end(), movie.begin(), movie.end());
    test_support::put_file(dir / "G/MPEG1.WAD", second);
    test_support::put_file(dir / "G/MPEG2.WAD", {});
    game2::Kep2FrontEndData data;
    data.data_folder = dir;
    data.movie_directory.resize(64);
    data.movie_archive_sizes = {2148, second.size(), 0};
    data.movie_directory[0xB2 - 145] = formats::kep2::Kep2MovieSlot{2, uint32_t(movie.size())};
    Kep2FrontEnd fe = kep2_front_end_new(std::move(data), std::nullopt, 1, false);
    fe.menu.state = game2::Kep2MenuState::Intro;
    std::vector<uint64_t> picture_ticks;
    uint64_t finished_at = 0;
    for (uint64_t t = 0; t < 20 && finished_at == 0; ++t) {
        fe.tick = t;
        serve_front_end_movie(fe);
        if (fe.pending_movie_picture) {
            picture_ticks.push_back(t);
            const auto& rgba = *fe.pending_movie_picture;
            ASSERT_EQ(rgba.size(), 32u * 16 * 4);
            for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 128) << "alpha";
            fe.pending_movie_picture.reset();
        }
        if (fe.movie_finished) finished_at = t;
    }
    EXPECT_EQ(fe.movie.frame_rate, 60000.0 / 1001.0);
    EXPECT_EQ(fe.movie.pictures_received, 2u);
    EXPECT_EQ(picture_ticks, (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(finished_at, 3u);
    EXPECT_EQ(fe.movie.state, Kep2MovieState::None);
}

// ---- the program ----

class Kep2FrontEndProgram : public test_support::DemoProgramTest {
protected:
    Kep2FrontEndProgram() : DemoProgramTest("kep2-front-end-program-") {
        test_support::DemoVariant v;
        v.second_game = true;
        test_support::write_demo_folder(data, v);
    }
};

TEST_F(Kep2FrontEndProgram, FromTheLogosToNewGame) {
    const test_support::ProgramRun run = play(345, {{"QZ_DETERMINISTIC", "1"},
                                      {"QZ_KEP2_TRACE", "1"},
                                      {"QZ_PLAY_SCRIPT", "310:press start,330:press cross"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("kep2: front end loaded: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("kep2: frame 294: movie 0xb2\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("kep2: movie 0xb2:"), std::string::npos) << "the introduction plays: " << run.err;
    EXPECT_NE(run.out.find("kep2: New Game: level 00\n"), std::string::npos) << run.out;
    // The level holds the hero, placed and in his armour.
    EXPECT_NE(run.out.find(" moby classes / 1 instances, "), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("armour not attached"), std::string::npos) << run.err;
}

// The frames at which the trace starts each movie, in order.
std::vector<std::pair<uint64_t, std::string>> kep2_traced_movie_starts(const std::string& out) {
    std::vector<std::pair<uint64_t, std::string>> starts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::string head = "kep2: frame ", mid = ": movie ";
        const size_t at = line.find(mid);
        if (line.rfind(head, 0) != 0 || at == std::string::npos) continue;
        starts.emplace_back(std::stoull(line.substr(head.size(), at - head.size())), line.substr(at + mid.size()));
    }
    return starts;
}

// With no press the introduction gives way to the attract loop: its first
// movie, ten pictures at 25 a second, then its second, ten pictures at 30 a
// second whose bytes begin in G/MPEG.WAD and end in G/MPEG1.WAD, each played
// to its last picture. A movie of n pictures at r a second lasts
// ceil(60 n / r) ticks (the introduction's two at 59.94: 3), plus the one
// tick the menu takes to start the next.
TEST_F(Kep2FrontEndProgram, TheAttractLoopPlaysEachMovieToItsEndAtItsOwnPace) {
    {
        // The folder as the loader reads it: 0xb4 inside G/MPEG.WAD, 0xb8
        // running from there to the end of G/MPEG1.WAD.
        auto loaded = load_kep2_front_end(data);
        ASSERT_TRUE(loaded.ok()) << loaded.error().message();
        const auto folder = *loaded->take_data();
        const auto& sizes = folder.movie_archive_sizes;
        ASSERT_EQ(sizes.size(), 3u);
        const auto at_25 = folder.movie_directory.at(0xB4 - kMovieCodeToEntry);
        const auto split = folder.movie_directory.at(0xB8 - kMovieCodeToEntry);
        ASSERT_TRUE(at_25 && split);
        EXPECT_LE(uint64_t{at_25->start} * 2048 + at_25->size, sizes[0]);
        EXPECT_LT(uint64_t{split->start} * 2048, sizes[0]);
        EXPECT_EQ(uint64_t{split->start} * 2048 + split->size, sizes[0] + sizes[1]);
        EXPECT_GT(sizes[1], 0u);
    }
    const test_support::ProgramRun run = play(350, {{"QZ_DETERMINISTIC", "1"}, {"QZ_KEP2_TRACE", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto starts = kep2_traced_movie_starts(run.out);
    ASSERT_GE(starts.size(), 4u) << run.out;
    const std::vector<std::pair<uint64_t, std::string>> want = {
        {294, "0xb2"}, {294 + 3 + 1, "0xb4"}, {298 + 24 + 1, "0xb8"}, {323 + 20 + 1, "0xb5"}};
    EXPECT_EQ(std::vector(starts.begin(), starts.begin() + 4), want) << run.out;
    for (const char* code : {"0xb2", "0xb4", "0xb8"}) {
        EXPECT_EQ(run.err.find(fmt::format("kep2: movie {}:", code)), std::string::npos) << code << ": " << run.err;
    }
    // The directory has no third movie: it ends at once and the loop goes on.
    EXPECT_NE(run.err.find("kep2: movie 0xb5: no movie 0xb5; it ends here\n"), std::string::npos) << run.err;
}

// A logo (frame 100), the introduction's picture (frame 297) and the menu
// (frame 325) over the level, each against the level alone at that frame.
TEST_F(Kep2FrontEndProgram, TheLogoTheIntroAndTheMenuShowOverTheLevel) {
    for (const uint64_t frame : {uint64_t{100}, uint64_t{297}, uint64_t{325}}) {
        const std::map<std::string, std::string> env = {{"QZ_DETERMINISTIC", "1"},
                                                        {"QZ_PLAY_SCRIPT", "310:press start"}};
        ASSERT_EQ(play(frame, env).status, 0);
        const auto shown = platform::read_png(dir / "last.png");
        ASSERT_TRUE(shown.ok());
        auto level_env = env;
        level_env["QZ_FRONTEND"] = "0";
        ASSERT_EQ(play(frame, level_env).status, 0);
        const auto level = platform::read_png(dir / "last.png");
        ASSERT_TRUE(level.ok());
        ASSERT_EQ(shown->pixels.size(), level->pixels.size());
        size_t differ = 0;
        for (size_t i = 0; i < shown->pixels.size(); ++i) differ += shown->pixels[i] != level->pixels[i];
        EXPECT_GT(differ, shown->pixels.size() / 4) << "frame " << frame << ": the front end covers the level";
        if (frame == 297) {
            // The movie's picture: magenta, unlike the yellow logo and the blue menu.
            const size_t at = (size_t{shown->height / 2} * shown->width + shown->width / 2) * shown->channels;
            const int r = shown->pixels[at], g = shown->pixels[at + 1], b = shown->pixels[at + 2];
            EXPECT_GT(r, g + 50) << r << " " << g << " " << b;
            EXPECT_GT(b, g + 50) << r << " " << g << " " << b;
        }
    }
}

}  // namespace
}  // namespace qz::engine::kep2
