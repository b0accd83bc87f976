// The draw statistics and the frame log, headless: what is printed at frame
// 300 and not before, the change reports' counts and their cap, the camera
// listing, and the frame log's threshold, counts and tick differences.
#include "qz-engine/src/app/draw_stats.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/level/bank_textures.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"
#include "qz-engine/src/view/play_view.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/world/shrub_billboard.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/sky_stars.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;

// Splits at each newline and leaves the newline out. Text after the last newline is dropped, so
// the last element is the last finished line.
std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(out.substr(at, end - at));
    return lines;
}

TEST(DrawStats, TheLineOfAMaterialKind) {
    // The four counts are given in the order they are printed: entities, visible, materials,
    // meshes.
    EXPECT_EQ(material_stats_line("TfragMaterial", {4, 3, 2, 1}),
              "draws: TfragMaterial        entities      4  visible      3  materials     2  meshes     1");
    EXPECT_EQ(material_stats_line("WaterMaterial", {}),
              "draws: WaterMaterial        entities      0  visible      0  materials     0  meshes     0");
}

TEST(DrawStats, NothingWithoutTheSwitch) {
    // Neither "yes" nor "11" turns the switch on, so it is no test for a non-empty value or a
    // leading 1. The next test shows that blanks around the 1 are accepted.
    for (const char* value : {"0", "yes", "11"}) {
        test_support::ScopedEnv env({{"QZ_DRAW_STATS", value}, {"QZ_FRAME_LOG", value}});
        App app;
        app.add_plugin<DrawStatsPlugin>();
        app.add_plugin<FrameLogPlugin>();
        ::testing::internal::CaptureStdout();
        app.update();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << value;
        // With the switch off the report system is not even registered, so it costs nothing per
        // frame.
        EXPECT_FALSE(app.world().schedules().find(schedule::Last)->contains("camera_report")) << value;
    }
}

TEST(DrawStats, FrameThreeHundredPrintsEveryKindTheCamerasAndTheChanges) {
    test_support::ScopedEnv env({{"QZ_DRAW_STATS", " 1 "}});
    App app;
    World& w = app.world();
    w.insert_resource(Meshes{});
    w.insert_resource(StorageBuffers{});
    app.add_plugin<MaterialPlugin<TfragMaterial>>("MaterialPlugin<TfragMaterial>");
    app.add_plugin<DrawStatsPlugin>();
    // Cameras: one named, of order 2, on layers 0 and 1; one of order -1 without layers; one inactive.
    const Entity named = w.spawn();
    // The first field is the order and the last one the active flag. This camera is spawned first
    // but has the higher order, so the listing has to sort to put the -1 camera ahead of it.
    w.insert(named, Camera{2, RenderTarget::window(), std::nullopt, {}, true});
    w.insert(named, Name{"game camera"});
    w.insert(named, RenderLayers::layer(0).with(1));
    const Entity plain = w.spawn();
    // Without a Name or RenderLayers this camera is listed with "-" and "None".
    w.insert(plain, Camera{-1, RenderTarget::window(), std::nullopt, {}, true});
    const Entity off = w.spawn();
    w.insert(off, Camera{5, RenderTarget::window(), std::nullopt, {}, false});
    // Tfrag entities: three visible sharing one mesh and two materials, one hidden.
    Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<Handle<Mesh>> meshes;
    // Mesh 0 is the one most entities draw and is never changed. Meshes 1 to 30 are left for the
    // change counts.
    for (int i = 0; i < 31; ++i) meshes.push_back(w.res_mut<Meshes>().add(m));
    auto& tfrag_materials = w.res_mut<TfragMaterials>();
    const auto ma = tfrag_materials.add({}), mb = tfrag_materials.add({});
    // Gives the counts {4, 3, 2, 1}: four entities, three of them not hidden, materials ma and mb,
    // and one mesh.
    for (auto [mat, vis] : std::vector<std::pair<Handle<TfragMaterial>, Visibility>>{
             {ma, Visibility::Inherited}, {mb, Visibility::Inherited}, {mb, Visibility::Inherited}, {ma, Visibility::Hidden}}) {
        const Entity e = w.spawn();
        w.insert(e, Mesh3d{meshes[0]});
        w.insert(e, MeshMaterial3d<TfragMaterial>{mat});
        w.insert(e, vis);
        // Takes the camera's view out of the matter, so that Visibility alone decides whether the
        // entity counts as visible.
        w.insert(e, NoFrustumCulling{});
    }
    // The built moby and world kinds: n visible entities of one mesh, each
    // with its own material, n differing from kind to kind.
    auto drawn = [&]<class M>(M*, uint32_t n) {
        // The handles are made straight from the numbers 1 to n, with no material added to a
        // store. The counts therefore have to come from the handles on the entities.
        for (uint32_t i = 1; i <= n; ++i) {
            const Entity e = w.spawn();
            w.insert(e, Mesh3d{meshes[0]});
            w.insert(e, MeshMaterial3d<M>{Handle<M>{i}});
            w.insert(e, Visibility::Inherited);
            w.insert(e, NoFrustumCulling{});
        }
    };
    // The null pointer just lets the compiler deduce M; it is never dereferenced.
    drawn(static_cast<ShrubMaterial*>(nullptr), 1);
    drawn(static_cast<BillboardMaterial*>(nullptr), 2);
    drawn(static_cast<MobyMaterial*>(nullptr), 3);
    drawn(static_cast<MobyMetalMaterial*>(nullptr), 4);
    drawn(static_cast<SkyMaterial*>(nullptr), 5);
    drawn(static_cast<SkyStarMaterial*>(nullptr), 6);
    drawn(static_cast<FxPrimMaterial*>(nullptr), 7);
    drawn(static_cast<ParticleMaterial*>(nullptr), 8);
    drawn(static_cast<WaterMaterial*>(nullptr), 9);
    // A hidden water surface is counted but not drawn.
    const Entity hidden_water = w.spawn();
    w.insert(hidden_water, Mesh3d{meshes[0]});
    // Handle 1 is already used by the first visible water entity, so this one raises the entities
    // to 10 and leaves 9 visible, 9 materials and 1 mesh.
    w.insert(hidden_water, MeshMaterial3d<WaterMaterial>{Handle<WaterMaterial>{1}});
    w.insert(hidden_water, Visibility::Hidden);
    w.insert(hidden_water, NoFrustumCulling{});
    // One entity drawn with a platform material of its own.
    const Entity own = w.spawn();
    // MeshDraw holds mesh and material in one component, and is counted under the kind "Material".
    w.insert(own, MeshDraw{meshes[1], w.res_mut<Materials>().add(Material{})});
    w.insert(own, Visibility::Visible);
    const auto buffer = w.res_mut<StorageBuffers>().add(StorageBuffer{{1, 2, 3, 4}, "a buffer"});
    // Mesh 1 changes 400 times in 300 frames; meshes 2 to 30 once or twice each; the buffer 3 times.
    uint64_t frame = 0;
    app.add_system(schedule::Update, make_system("churn", [&](World& world) {
                       // Each get_mut counts as a change, even twice in one frame and with the
                       // result unused. Mesh 1 gets 300 + 100 = 400. Frames 1 to 29 touch meshes 2
                       // to 30 once, and frames 1 to 9 touch meshes 2 to 10 again, so nine meshes
                       // end with two changes and twenty with one.
                       ++frame;
                       auto& ms = world.res_mut<Meshes>();
                       ms.get_mut(meshes[1]);
                       if (frame % 3 == 0) ms.get_mut(meshes[1]);
                       if (frame < 30) ms.get_mut(meshes[frame + 1]);
                       if (frame < 10) ms.get_mut(meshes[frame + 1]);
                       if (frame <= 3) world.res_mut<StorageBuffers>().get_mut(buffer);
                   }));
    ::testing::internal::CaptureStdout();
    for (int f = 0; f < 299; ++f) app.update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "frames 1 to 299 print nothing";
    ::testing::internal::CaptureStdout();
    app.update();
    const std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStdout());
    // Twelve kinds, three camera lines, 25 meshes and one buffer. The test stops here if there are
    // fewer, since the checks below index into the lines.
    ASSERT_GE(lines.size(), 12u + 3 + 25 + 1);
    const std::vector<std::string> kinds = {"TfragMaterial", "TieMaterial", "ShrubMaterial", "BillboardMaterial",
                                            "MobyMaterial", "MobyMetalMaterial", "FxPrimMaterial", "ParticleMaterial",
                                            "SkyMaterial", "SkyStarMaterial", "WaterMaterial", "Material"};
    // A kind without entities still gets its line: TieMaterial, at index 1, keeps the default
    // zeros.
    for (size_t k = 0; k < kinds.size(); ++k) {
        MaterialDrawCounts want;
        if (k == 0) want = {4, 3, 2, 1};
        // The keys are positions in kinds, whose order differs from the order of the drawn calls:
        // FxPrimMaterial is at 6 with 7 entities, SkyMaterial at 8 with 5.
        const std::map<size_t, uint64_t> built = {{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 7}, {7, 8}, {8, 5}, {9, 6}};
        if (const auto n = built.find(k); n != built.end()) want = {n->second, n->second, n->second, 1};
        if (k == 10) want = {10, 9, 9, 1};
        if (k == 11) want = {1, 1, 1, 1};
        EXPECT_EQ(lines[k], material_stats_line(kinds[k], want));
    }
    EXPECT_EQ(lines[12], "draws: 2 active cameras");
    EXPECT_EQ(lines[13], fmt::format("draws:   order  -1 {} - layers None", to_string(plain)));
    EXPECT_EQ(lines[14], fmt::format("draws:   order   2 {} game camera layers Some([0, 1])", to_string(named)));
    EXPECT_EQ(lines[15], fmt::format("draws: mesh {}  400 changes / 300 frames, 3 vertices, attributes [\"Vertex_Position\"]",
                                     meshes[1].id));
    EXPECT_TRUE(lines[16].starts_with(fmt::format("draws: mesh {}    2 changes / 300 frames, ", meshes[2].id)))
        << lines[16] << ": the meshes of two changes come next, in the order of their ids";
    size_t mesh_lines = 0, buffer_lines = 0;
    for (const auto& l : lines) {
        mesh_lines += l.starts_with("draws: mesh ");
        buffer_lines += l.starts_with("draws: buffer ");
    }
    // The 25 are mesh 1, the nine with two changes and fifteen of the twenty with one. Mesh 0 was
    // added but never changed, so it is not among the 30.
    EXPECT_EQ(mesh_lines, 25u) << "30 meshes changed, the 25 that changed most are listed";
    EXPECT_EQ(buffer_lines, 1u);
    EXPECT_EQ(lines.back(), fmt::format("draws: buffer {}    3 changes / 300 frames, 4 bytes, label a buffer", buffer.id));

    // The next report starts from nothing again.
    ::testing::internal::CaptureStdout();
    // The churn system's frame runs on from 301 to 600. Mesh 1 again gets 300 + 100 changes, while
    // the buffer, touched up to frame 3, gets none. Counts kept from the first report would show
    // 800 and a buffer line.
    for (int f = 0; f < 300; ++f) app.update();
    const std::string next = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(next.find(fmt::format("draws: mesh {}  400 changes", meshes[1].id)), std::string::npos);
    EXPECT_EQ(next.find("draws: buffer"), std::string::npos) << next;
}

TEST(FrameLog, FramesOverTwentyFiveMillisecondsWithTheirCounts) {
    test_support::ScopedEnv env({{"QZ_FRAME_LOG", "1"}});
    App app;
    World& w = app.world();
    ManualClock clock;
    // The frame time comes from this clock, so the steps set exact durations and the test does not
    // depend on the machine's speed.
    app.set_clock(clock.clock());
    w.insert_resource(Meshes{});
    w.insert_resource(Images{});
    ::testing::internal::CaptureStdout();
    // The capture has to start before this call, because the plugin prints its notice while being
    // added.
    app.add_plugin<FrameLogPlugin>();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "frame log: frames over 25 ms are printed (QZ_FRAME_LOG=1)\n");
    struct Step {
        std::chrono::nanoseconds dt;
        std::function<void()> before;
        std::string want;  // empty: nothing printed
    };
    const auto base = w.entity_count();
    // The steps share one app and build on each other, so their order matters. PlayFrameView and
    // MobyMaterials are missing at first and are logged as zeros.
    const std::vector<Step> steps = {
        {std::chrono::milliseconds(100), [] {}, ""},  // the first frame never prints
        {std::chrono::milliseconds(25), [] {}, ""},    // exactly 25.0 ms
        {std::chrono::microseconds(25100),
         [&] {
             w.spawn();
             w.res_mut<Meshes>().add(Mesh{});
         },
         fmt::format("frame log: 25.1 ms, 0 ticks (tick 0), Brannik at 0.0, 0.0, 0.0; entities {} (+1), meshes 1 "
                     "(+1), moby materials 0 (+0), images 0 (+0)",
                     base + 1)},
        // Play appears: its first logged frame counts no ticks.
        {std::chrono::milliseconds(40), [&] { w.insert_resource(PlayFrameView{500, {1.25f, -2, 3.96f}}); },
         fmt::format("frame log: 40.0 ms, 0 ticks (tick 500), Brannik at 1.2, -2.0, 4.0; entities {} (+0), meshes 1 "
                     "(+0), moby materials 0 (+0), images 0 (+0)",
                     base + 1)},
        {std::chrono::milliseconds(10), [&] { w.res_mut<PlayFrameView>().tick = 501; }, ""},
        {std::chrono::milliseconds(50),
         [&] {
             // The difference is taken from the frame before, logged or not: the unprinted 10 ms
             // step set tick 501, so this one reports 504 - 501 = 3 ticks, not 4 from the last
             // printed tick 500.
             w.res_mut<PlayFrameView>().tick = 504;
             MobyMaterials materials;
             materials.add(MobyMaterial{});
             materials.add(MobyMaterial{});
             // The resource is new in this step, and its absence before counts as 0, hence 2 (+2).
             w.insert_resource(std::move(materials));
         },
         fmt::format("frame log: 50.0 ms, 3 ticks (tick 504), Brannik at 1.2, -2.0, 4.0; entities {} (+0), meshes 1 "
                     "(+0), moby materials 2 (+2), images 0 (+0)",
                     base + 1)},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].before();
        // The clock moves before the update, so this step's own update sees the whole dt as its
        // frame time.
        clock.advance(steps[i].dt);
        ::testing::internal::CaptureStdout();
        app.update();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, steps[i].want.empty() ? "" : steps[i].want + "\n") << "step " << i;
    }
}

}  // namespace
}  // namespace qz::engine
