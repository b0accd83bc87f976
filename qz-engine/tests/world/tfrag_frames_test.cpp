// The tfrag renderer's frames, headless: the synthetic level built at level
// start, then a camera that moves with an injected clock through the cell
// that sees everything, the cell that hides fragment 1 and out of the grid.
// Each frame gives one digest of the LOD buffer, the occlusion mask and the
// counts; two runs give the same digests and the same lines.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <regex>

#include <xxhash.h>

#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
namespace fs = std::filesystem;

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kTfragGoldens[] = {
    {"TfragFrames.CameraThroughTheCells", 240, 0x5058d894607a9986,
     {0x04e50e01abe4d6b7, 0x6ce083441e46d65c, 0x6ce083441e46d65c, 0x04e50e01abe4d6b7, 0x04e50e01abe4d6b7}},
};

struct FrameRecord {
    uint64_t digest = 0;
    std::array<uint32_t, 3> modes{};
    OcclusionCounts tfrags;
    friend bool operator==(const FrameRecord&, const FrameRecord&) = default;
};

struct FramesRun {
    std::vector<FrameRecord> frames;
    std::string out;
};

// Game position of the camera in frame f, looking at (10, 40, 2).
platform::Vec3 camera_at(int f) {
    if (f < 60) return {10, 34.75f, 5.75f};            // cell (2, 8, 1): sees everything
    if (f < 120) return {10, 20, 20};                  // cell (2, 5, 5): hides fragment 1
    if (f < 180) return {10 + float(f - 120), 20, 20};  // out along x, past the grid
    return {10, 34.75f, 5.75f};
}

FramesRun run_frames(const LevelData& level, int frames) {
    App app;
    World& w = app.world();
    ManualClock clock;
    app.set_clock(clock.clock());
    app.add_plugin<LevelSwitchPlugin>();
    app.add_plugin<GameCameraPlugin>(level.fog);
    app.add_plugin<MaterialPlugin<TfragMaterial>>("MaterialPlugin<TfragMaterial>");
    app.add_plugin<OcclusionPlugin>();
    app.add_plugin<TfragLodPlugin>();
    app.add_system(level_schedule::LevelStartup, make_system("build_tfrag_meshes_system", build_tfrag_meshes_system));
    w.insert_resource(LevelData(level));
    w.insert_resource(Images{});
    w.insert_resource(Meshes{});
    const Entity cam = w.spawn();
    w.insert(cam, Camera{});
    w.insert(cam, Camera3d{});
    w.insert(cam, Projection::of(GameProjection{}));
    FramesRun run;
    ::testing::internal::CaptureStdout();
    for (int f = 0; f < frames; ++f) {
        const Vec3 eye = camera_at(f), target{10, 40, 2};
        auto render = [](Vec3 g) { return Vec3{g.x, g.z, -g.y}; };
        Transform t = Transform::from_translation(render(eye));
        t.rotation = Quat::look_to(render(target) - render(eye), {0, 1, 0});
        w.insert(cam, t);
        clock.advance(std::chrono::nanoseconds(16'666'667));
        app.update();
        const TfragLodState& s = w.res<TfragLodState>();
        const OcclusionFrame& o = w.res<OcclusionFrame>();
        const auto& lod = w.res<StorageBuffers>().get(s.lod_buffer)->bytes;
        XXH64_state_t* h = XXH64_createState();
        XXH64_reset(h, 0);
        XXH64_update(h, lod.data(), lod.size());
        XXH64_update(h, o.mask.data(), o.mask.size());
        const uint64_t counts[3] = {o.tfrags.occluded, o.tfrags.culled, o.tfrags.drawn};
        XXH64_update(h, counts, sizeof counts);
        FrameRecord r;
        r.digest = XXH64_digest(h);
        XXH64_freeState(h);
        std::memcpy(r.modes.data(), lod.data(), 12);
        r.tfrags = o.tfrags;
        run.frames.push_back(r);
    }
    run.out = ::testing::internal::GetCapturedStdout();
    return run;
}

TEST(TfragFrames, ACameraThroughTheCellsGivesTheSameFramesTwice) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "tfrag-frames";
    test_support::write_first_game_folder(root);
    test_support::ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}, {"QZ_LOD", std::nullopt}, {"QZ_OCCL", std::nullopt}});
    auto level = load_level_now(root, 1);
    ASSERT_TRUE(level.ok()) << level.error().debug();
    constexpr int kFrames = 240;
    const FramesRun a = run_frames(*level, kFrames), b = run_frames(*level, kFrames);
    ASSERT_EQ(a.frames.size(), size_t(kFrames));
    EXPECT_EQ(a.frames, b.frames);
    std::vector<uint64_t> frames;
    for (const FrameRecord& f : a.frames) frames.push_back(f.digest);
    EXPECT_TRUE(game::test::matches_golden(kTfragGoldens, "TfragFrames.CameraThroughTheCells", frames));
    // The build line's two durations aside.
    auto untimed = [](const std::string& out) {
        return std::regex_replace(out, std::regex(R"(mesh build [0-9.]+ ms, asset upload [0-9.]+ ms)"), "T");
    };
    EXPECT_EQ(untimed(a.out), untimed(b.out));

    // The level start said what it built.
    EXPECT_NE(a.out.find("occlusion: 2 cells, 2 masks; mapped tfrags 3/3, ties 0/0 (positional), mobys 0/0; mode "
                         "Active\n"),
              std::string::npos)
        << a.out;
    EXPECT_NE(a.out.find("tfrags: 3 tfrags, 6 LOD-0 triangles, 36 vertices, 3 meshes (1 with the GS alpha-test "
                         "split), 3 images; "),
              std::string::npos);
    // From the start camera fragment 1 (6.4 units ahead, radius 5) straddles
    // D1 (8 units); fragments 0 and 2 are beside the view.
    const FrameRecord& start = a.frames[30];
    EXPECT_EQ(start.modes, (std::array<uint32_t, 3>{0, 14, 0}));
    EXPECT_EQ(start.tfrags, (OcclusionCounts{0, 2, 1}));
    // From (10, 20, 20) all three are 27 units away, beyond D0 (12 units):
    // LOD 2, but the cell's mask hides fragment 1.
    const FrameRecord& hidden = a.frames[90];
    EXPECT_EQ(hidden.modes, (std::array<uint32_t, 3>{6, 0, 6}));
    EXPECT_EQ(hidden.tfrags, (OcclusionCounts{1, 0, 2}));
    // Just outside the grid (cell x 3) the x neighbour's mask is taken, which
    // hides fragment 1 as well; far outside the kept union stays.
    EXPECT_EQ(a.frames[125].modes[1], 0u);
    EXPECT_EQ(a.frames[175].modes[1], 0u);
    // Back at the start: as at first.
    EXPECT_EQ(a.frames[230], start);

    // The statistics line: only on a change, and at most once a second of
    // the frame clock (never in the first second).
    std::vector<std::string> lines;
    for (size_t at = 0; (at = a.out.find("tfrag modes: ", at)) != std::string::npos;) {
        const size_t end = a.out.find('\n', at);
        lines.push_back(a.out.substr(at, end - at));
        at = end;
    }
    // The first second shows the start camera's counts; the line of the first
    // frame after it already has the hiding cell's; the trip out of the grid
    // changes nothing; the way back does.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "tfrag modes: culled 1 (1 occluded), clip 0, LOD2 2, 0x8 0, 0xa 0, 0xe 0, 0x10 0, 0x14 0",
                         "tfrag modes: culled 2 (0 occluded), clip 0, LOD2 0, 0x8 0, 0xa 0, 0xe 1, 0x10 0, 0x14 0"}));
}

}  // namespace
}  // namespace qz::engine
