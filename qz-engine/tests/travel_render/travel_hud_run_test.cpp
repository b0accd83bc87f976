// The travel HUD through the front end's New Game end, headless: the leave
// request for level 1 from level 0 runs its fade, story cards, movies,
// background load and entry while the travel HUD builds its layer every
// step over the HUD's overlay. One digest per step of the layer (the claim
// and every primitive); two runs agree and are pinned.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_overlay.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/travel_render/travel_hud.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/travel_new_game.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine::travel_render {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// A story-card file: a 16 x 16 backdrop and eight 8 x 8 cards, each picture's
// pixels a colour index of its own.
std::vector<uint8_t> hud_run_plates() {
    std::vector<formats::testing::Rgba> colours;
    // The green value wraps at 256: entry 86 gives 258, stored as 2.
    for (uint32_t i = 0; i < 256; ++i) colours.push_back({uint8_t(i), uint8_t(3 * i), uint8_t(255 - i), 128});
    const std::vector<uint8_t> palette = formats::testing::console_palette(colours);
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t p = 0; p < 9; ++p) {
        const uint32_t side = p == 0 ? 16 : 8;
        std::vector<uint8_t> indices(size_t(side) * side);
        // Picture p starts at index 17 * p, so card 1 begins at 17 and card 8 at 136. The 256
        // pixels of the backdrop run through the whole palette once.
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(p * 17 + i);
        pictures.push_back(formats::testing::pif2_image(side, side, palette, indices));
    }
    std::vector<uint8_t> out(4 + 4 * pictures.size(), 0);
    const auto put = [&](size_t at, uint32_t v) {
        // Writes the value with its lowest byte first, whatever the byte order of the machine.
        for (size_t k = 0; k < 4; ++k) out[at + k] = uint8_t(v >> (8 * k));
    };
    put(0, uint32_t(pictures.size()));
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Offsets count from the start of the file. Nine pictures make a header of 4 + 4 * 9 = 40
        // bytes, so the backdrop is at 40 and each later picture begins where the one before it
        // ended.
        put(4 + 4 * i, uint32_t(out.size()));
        out.insert(out.end(), pictures[i].begin(), pictures[i].end());
    }
    return out;
}

// Sums up what the layer would draw, in drawing order: two runs that emit the same primitives in
// another order do not agree. The pixels of the images are not part of it. A world without an
// overlay gives the digest of no input, while an empty overlay still adds its two flags and a
// count of zero.
uint64_t hud_run_digest(const platform::World& w) {
    game::Digest d;
    const SceneHudOverlay* o = w.resource<SceneHudOverlay>();
    if (!o) return d.finish();
    d.add(o->cover_hud, o->clock_jump, uint64_t(o->prims.size()));
    for (const HudPrim& p : o->prims) {
        d.add(p.kind, p.index, p.colour);
        for (const auto& c : p.corners) d.add(c[0], c[1]);
        for (const auto& c : p.uvs) d.add(c[0], c[1]);
    }
    return d.finish();
}

struct HudRunResult {
    std::vector<uint64_t> digests;
    uint64_t claimed_steps = 0;
    uint64_t most_prims = 0;
    std::string err;
};

// Plays the whole leave from level 0 to level 1 in an app of its own and records every step. The
// current level, the load flag and the ship number live outside the app, so they are put back at
// the end; a second run in the same process would otherwise start from what the first one left.
HudRunResult travel_hud_new_game_run(const fs::path& root) {
    set_current_level(kNoLevel);
    ScopedEnv env({{"QZ_DATA_DIR", root.string()}, {"QZ_LEVEL", "0"}, {"QZ_LANG", "en"}});
    platform::App app;
    travel_new_game_app(app);
    app.insert_resource(TravelHudCache{});
    app.insert_resource(FlightRender{});
    platform::Images assets;
    platform::Image atlas;
    atlas.width = kHudAtlasWidth;
    atlas.height = 1024;
    atlas.pixels.assign(size_t(atlas.width) * atlas.height * 4, 0);
    HudImages images;
    images.atlas = assets.add(std::move(atlas));
    images.data_dir = root;
    app.insert_resource(std::move(assets));
    app.insert_resource(std::move(images));
    app.add_system(level_schedule::LevelUnload, platform::make_system("travel_hud_run_unload", travel_unload_system));
    app.add_system(level_schedule::LevelStartup, platform::make_system("travel_hud_run_level", [](platform::World& w) {
                       w.res_mut<gameplay::Play>().game.game.current_level = start_level_from_env();
                   }));
    // The order within a step matters: requests are taken before the tick, and the HUD is built
    // last so that it shows the state the tick has just produced. The overlay is replaced in
    // between, which keeps the primitives of the step before out of this step's digest.
    app.add_system(platform::schedule::Update, platform::make_system("travel_hud_run_step", [](platform::World& w) {
                       travel_request_system(w);
                       travel_tick_system(w);
                       // Takes the movie requests off the queue and drops them, so none pile up
                       // from step to step.
                       while (movie_render::movie_request_pop()) {
                       }
                       // The cut-scene overlay of the frame: none, rebuilt empty.
                       w.insert_resource(SceneHudOverlay{});
                       w.res_mut<HudImages>().stamp += 1;
                       travel_hud_system(w);
                   }));

    HudRunResult r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    menu_render::queue_leave_level(1);
    app.world().res_mut<gameplay::MenuMode>().mode = 6;
    // A fixed number of steps, not a wait for the entry, gives both runs digest lists of the same
    // length. With 676 claimed steps, 84 of the 760 are left without a claim.
    for (int step = 0; step < 760; ++step) {
        app.update();
        // The load runs in the background, so without this wait the speed of the machine could
        // decide at which step it is seen to finish, and the digests of two runs could differ.
        travel_wait_for_load(app.world().res_mut<LevelChange>());
        r.digests.push_back(hud_run_digest(app.world()));
        const SceneHudOverlay& o = app.world().res<SceneHudOverlay>();
        if (o.cover_hud != 0) ++r.claimed_steps;
        r.most_prims = std::max<uint64_t>(r.most_prims, o.prims.size());
    }
    ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    travel_load_started.store(0);
    travel_ship_number.store(-1);
    set_current_level(kNoLevel);
    return r;
}

TEST(TravelHudRun, NewGamesStoryCardsThroughTheTravelHud) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "travel_hud_new_game";
    write_first_game_folder(root, {{0, {}}, {1, {}}});
    fs::create_directories(root / "global" / "space_plates");
    const std::vector<uint8_t> plates = hud_run_plates();
    std::ofstream(root / "global" / "space_plates" / "000.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(plates.data()), std::streamsize(plates.size()));
    // Both runs read the same folder, but each has a new app and an empty TravelHudCache, so the
    // second cannot lean on plates cached by the first.
    const HudRunResult a = travel_hud_new_game_run(root);
    const HudRunResult b = travel_hud_new_game_run(root);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_EQ(a.err.find("space_plates"), std::string::npos) << a.err;
    EXPECT_GT(a.claimed_steps, 0u);
    EXPECT_GE(a.most_prims, 3u) << "the black screen with at least one band and its card";
    // The last two steps must match, which shows that the layer has come to rest before the run
    // ends.
    EXPECT_EQ(a.digests.back(), a.digests[a.digests.size() - 2]);
    // Folds the step digests in order into one number, so a change in any step, or the same change
    // one step later, moves the pinned value. The looser checks above help to tell a layer that is
    // missing altogether from one that has merely changed.
    game::Digest all;
    for (uint64_t d : a.digests) all.add(d);
    EXPECT_EQ(all.finish(), 10612646073576754684u) << "the pinned digest of the run";
    EXPECT_EQ(a.claimed_steps, 676u) << "the pinned count of the claimed steps: up to the entry";
    EXPECT_EQ(a.most_prims, 6u) << "the pinned most primitives of a step";
}

}  // namespace
}  // namespace qz::engine::travel_render
