// The hero drawn by his own meshes, posed by the hero mesh system, on SDL's
// offscreen driver and llvmpipe: a level of one class (a square on joint 0,
// with a low list) placed once, taken over by a hero at the origin whose
// class's first frame moves joint 0 two units along x. Near, the high set
// shows (grey); far, past the class's LOD distance, the low set (half the
// red); in both the square stands two units off the middle, where the bind
// pose centres it. Each run happens in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/default_plugins.hpp"
#include "platform/src/png_file.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/display/timed_screenshot.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using formats::Ps2Float;

constexpr std::array<uint8_t, 3> kHeroBackground{20, 90, 160};

// One unlit class (LOD distance 10, sphere radius 6; the low list with half
// the main list's red) placed once at the
// origin; its bind pose and first frame (joint 0 moved `shift` units along x).
LevelData hero_level(int16_t shift) {
    LevelData level;
    level.background = kHeroBackground;
    MobyLevelData& d = level.mobys;
    formats::LevelMobyClass c;
    c.class_id = 0;
    c.entry.bytes.fill(255);
    c.cls.header[8] = 1;
    c.cls.header[14] = 10;
    const float sphere[4] = {0, 0, 0, 6};
    std::memcpy(&c.cls.header[48], sphere, sizeof sphere);
    c.cls.packets0 = {moby_capture_square(0x80808080u)};
    c.cls.packets1 = {moby_capture_square(0x80808040u)};  // the low list: half the red
    d.classes = {c};
    formats::MobyInstanceRecord inst;
    const int16_t draw = 100;
    std::memcpy(&inst.bytes[32], &draw, 2);
    d.instances = {inst};
    MobyLightRecord r;
    r.rotation = {formats::Ps2Vec{Ps2Float::from_host(1), {}, {}, {}}, formats::Ps2Vec{{}, Ps2Float::from_host(1), {}, {}},
                  formats::Ps2Vec{{}, {}, Ps2Float::from_host(1), {}}};
    r.scale = Ps2Float::from_host(1024.0f);
    d.light_records = {r};
    d.class_count = 1;
    d.instance_count = 1;

    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->joint_count = 1;
    pose->bind = {formats::identity_matrix()};
    pose->joint_records = {{}};
    pose->joint_words = {0};
    formats::test::FrameSpec f;
    f.quats = {{0, 0, 0, 32767}};
    f.translations = {{shift, 0, 0, 0}};
    formats::MobySequence seq;
    seq.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(f), 0));
    pose->sequences = {seq};
    level.class_data = {pose};
    return level;
}

// The hero's play state once the level's moby render state exists: his moby
// at the origin, his own meshes, his placed slot hidden; one tick counted.
void start_hero(World& w) {
    if (w.has_resource<Play>() || !w.has_resource<MobyOcclusion>()) return;
    const LevelData& level = w.res<LevelData>();
    Play play;
    game::MobyRecord m;
    m.state = 0;
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = Ps2Float::from_host(rows[k]);
    play.game.tick.mobys.records = {m};
    play.game.tick.mobys.first_dynamic = 1;
    play.game.tick.frame = 1;
    play.hero_scale = 1024.0f;
    play.joint_palette_size = 1;
    make_hero_render_assets(w, play.hero_mesh, 1);
    MobySpawnAssets assets{w.commands(), w.res_mut<Meshes>(), w.res_mut<Images>(), w.res_mut<MobyMaterials>(),
                           w.res_mut<MobyMetalMaterials>(), level.textures};
    spawn_hero_meshes(play.hero_mesh, w.res_mut<MobyOcclusion>(), level.mobys, level.mobys.classes[0], assets,
                      Transform{});
    hide_instance_entities(w.res_mut<MobyOcclusion>(), 0, w.commands());
    w.commands().insert_resource(std::move(play));
}

[[noreturn]] void run_hero_app(float distance, int16_t shift) {
    App app;
    add_moby_capture_world(app, hero_level(shift));
    app.add_system(schedule::PreUpdate, make_system("start_hero", start_hero));
    app.add_system(schedule::PostUpdate, make_system(kHeroMeshSystem, hero_mesh_system)
                                             .before(visibility_set::Propagate)
                                             .before_if_present(kUpdateMobyLod));
    add_capture_camera(app, distance);
    run_capture_app(app);
}

struct HeroCapture : MobyCaptureFixture {
    HeroCapture() : MobyCaptureFixture("hero-capture-") {}

    // The covered pixels (not the background): count, first and last column.
    struct Covered {
        size_t count = 0, left = SIZE_MAX, right = 0, width = 0;
        std::array<uint8_t, 3> colour{};  // in the middle of the covered columns, on the centre row
        double middle() const { return (double(left) + double(right)) / 2.0; }
    };
    Covered capture(float distance, int16_t shift) {
        const fs::path file = dir / fmt::format("hero-{}-{}.png", distance, shift);
        ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
        EXPECT_EXIT(run_hero_app(distance, shift), ::testing::ExitedWithCode(0), "");
        auto picture = read_png(file);
        Covered c;
        EXPECT_TRUE(picture.ok()) << (picture.ok() ? "" : picture.error().alternate());
        if (!picture.ok()) return c;
        c.width = picture->width;
        for (size_t y = 0; y < picture->height; ++y)
            for (size_t x = 0; x < picture->width; ++x) {
                const uint8_t* px = &picture->pixels[(y * picture->width + x) * 3];
                if (std::array<uint8_t, 3>{px[0], px[1], px[2]} == kHeroBackground) continue;
                ++c.count;
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
            }
        if (c.count != 0) {
            const uint8_t* px = &picture->pixels[(picture->height / 2 * picture->width + (c.left + c.right) / 2) * 3];
            c.colour = {px[0], px[1], px[2]};
        }
        return c;
    }
};

// The bind pose centres the square; the posed one stands off the middle by
// the two units of the frame, a quarter of the square's width, at the same
// size. Near (12 units) the high set shows, far (40 units, past the LOD
// distance of 10) the low set.
void expect_posed(HeroCapture& t, float distance, bool low) {
    const HeroCapture::Covered bind = t.capture(distance, 0), posed = t.capture(distance, 2);
    ASSERT_GT(bind.count, 0u);
    ASSERT_GT(posed.count, 0u);
    const double centre = (double(bind.width) - 1.0) / 2.0;
    const double square = double(bind.right - bind.left + 1);
    EXPECT_EQ(posed.colour, bind.colour);
    EXPECT_EQ(2 * int{posed.colour[0]}, (low ? 1 : 2) * int{posed.colour[1]}) << "the set shown: red as green, or half";
    EXPECT_NEAR(bind.middle(), centre, 2.0) << "the bind pose centres him";
    EXPECT_NEAR(double(posed.right - posed.left + 1), square, 3.0) << "the same size";
    EXPECT_NEAR(std::abs(posed.middle() - centre), square / 4.0, 3.0) << "two units of eight off the middle";
}

TEST_F(HeroCapture, NearTheHighSetInHisPose) { expect_posed(*this, 12.0f, false); }
TEST_F(HeroCapture, FarTheLowSetInHisPose) { expect_posed(*this, 40.0f, true); }

}  // namespace
}  // namespace qz::engine::gameplay
