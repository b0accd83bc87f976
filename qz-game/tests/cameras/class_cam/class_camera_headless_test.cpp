// The class cameras through the follow camera step, one run per behaviour: a
// hero walks through a cuboid around the origin (or stands in it) while the
// level's records of one class take the camera and give it back. Each tick's
// digest covers the class camera's state and pose, the blend, the output and
// the requests to the tick; two runs agree and the digests are pinned.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

using test::camera_blob;
using test::CameraBlob;
using test::raw_camera;


struct CchRun {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    OtherClassCameras others;
    ClassCameraBehaviours behaviours{others};
    LevelCameraSelection classes{behaviours};
    CameraRequestBlock sent{};  // the requests of the last tick, before the tick takes them
    bool walk = true;

    CchRun(const std::vector<RawLevelCamera>& raws, bool walking) : walk(walking) {
        record.position = v4(-4, 0, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        camera = follow_camera_new(context(), settings);
        camera.level_cameras = level_camera_list_build(raws);
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(0, 0, 0)};
        auto p = [](float x, float y, float z) { return v4(x, y, z); };
        shapes->paths = {{p(-8, -8, 6), p(0, -10, 6), p(8, -8, 6), p(10, 0, 4)}, {p(0, 0, 0), p(0, 0, 1)}};
        camera.level_views = shapes;
    }
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        return c;
    }
    // One tick: the hero moves, the camera steps, and what the tick does with
    // the fade requests is played back into the camera.
    void tick(uint64_t n) {
        if (walk) record.position = v4(-4.0f + 0.04f * static_cast<float>(n), 0.3f, 0, 1);
        follow_camera_step(camera, context(), classes);
        sent = std::exchange(camera.requests, CameraRequestBlock{});
        if (sent.fade_flag == 1) camera.fade_pair[0] = sent.fade;
        if (sent.countdown_flag == 1) countdown = sent.countdown.to_host();
        if (countdown != 0.0f) {
            const float d = camera.fade_pair[0].to_host() - countdown;
            camera.fade_pair[0] = f(d > 0.0f ? d : 0.0f);
            if (d <= 0.0f) countdown = 0.0f;
        }
        if (sent.hud_flag == 1) camera.fade_pair[1] = sent.hud;
    }
    float countdown = 0;
};

void cch_digest(Digest& d, const std::unique_ptr<CchRun>& r) {
    const FollowCamera& c = r->camera;
    d.add(c.class_state, c.class_pose.rows, c.class_pose.position, c.class_active, c.class_id, c.class_row,
          c.class_exit, c.class_extra, c.blend, c.view.eye, c.view.rows, c.view.mode_id, c.view.mode_extra);
    const CameraRequestBlock& q = r->sent;
    d.add(q.fade_flag, q.fade, q.countdown_flag, q.countdown, q.hud_flag, q.hud, q.camera_word, q.scene_flag, q.scene);
}

RawLevelCamera cch_main() { return raw_camera(0, camera_blob(1, 0).size(32)); }

RawLevelCamera cch_fixed() {
    RawLevelCamera r = raw_camera(1, camera_blob(6, 4).volumes(-1, 0, -1, -1).size(32), {-6, 1, 3});
    return r;
}
RawLevelCamera cch_follow() {
    RawLevelCamera r = raw_camera(14, camera_blob(6, 4).volumes(-1, 0, -1, -1).transition(1).size(32));
    r.words[5] = std::bit_cast<uint32_t>(0.6f);
    return r;
}
RawLevelCamera cch_flyby(uint32_t class_id) {
    CameraBlob b = camera_blob(6, 0).volumes(-1, 0, -1, -1);
    b.word(32, 1).index(36, 0).index(40, -1).index(44, 1).index(48, -1).index(52, -1).real(60, 24.0f);
    b.index(80, -1).size(88);
    return raw_camera(class_id, b);
}

const test::GoldenDigests kClassCameraGoldens[] = {
    {"ClassCameraHeadless.Fixed", 240, 0xba0608df87898145,
     {0x22fcdbc70c0a4bc0, 0x762655ab810cd0d7, 0x0d30163cbc7527e2, 0xee2bdf37d818b652, 0x4547abc01f27e2bd}},
    {"ClassCameraHeadless.Follow", 240, 0x7631a0a43f1993a5,
     {0x22fcdbc70c0a4bc0, 0x0e0a640b6df3ea39, 0x3250cae05883a190, 0xd635facfc281ecb0, 0x208a4dbe1acff0fc}},
    {"ClassCameraHeadless.Flyby19", 240, 0x5be45cc689d78a3e,
     {0x8aef02453e728edc, 0x050a94394f4737a5, 0xb40cb3681bc18fa8, 0xb40cb3681bc18fa8, 0xb40cb3681bc18fa8}},
    {"ClassCameraHeadless.Flyby20", 240, 0x6a8e20c39190d913,
     {0x2502bd5485959501, 0x6fe0f23ecf7ced62, 0xd5ef486a675c5711, 0xd7f890d9ca1b4892, 0x0b0383082962168e}},
};

struct CchCase {
    const char* name;
    std::vector<RawLevelCamera> records;
    bool walking;
    uint32_t mode;  // the output's mode some time in the run
};

TEST(ClassCameraHeadless, EachBehaviourRunsTwiceTheSame) {
    const CchCase cases[] = {
        {"ClassCameraHeadless.Fixed", {cch_main(), cch_fixed()}, true, 1},
        {"ClassCameraHeadless.Follow", {cch_main(), cch_follow()}, true, 14},
        {"ClassCameraHeadless.Flyby19", {cch_main(), cch_flyby(19)}, false, 19},
        {"ClassCameraHeadless.Flyby20", {cch_main(), cch_flyby(20)}, false, 20},
    };
    for (const CchCase& c : cases) {
        auto build = [&] { return std::make_unique<CchRun>(c.records, c.walking); };
        auto tick = [](std::unique_ptr<CchRun>& r, uint64_t n) { r->tick(n); };
        const auto pinned = test::run_headless(build, tick, cch_digest, 240);
        EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build, tick, cch_digest, 240))) << c.name;
        EXPECT_TRUE(test::matches_golden(kClassCameraGoldens, c.name, pinned));
        // The class takes the camera and gives it back to the main camera.
        auto r = build();
        bool taken = false, back = false;
        for (uint64_t n = 0; n < 240; ++n) {
            r->tick(n);
            if (r->camera.view.mode_id == c.mode) taken = true;
            else if (taken && r->camera.view.mode_id == 0) back = true;
            for (const Ps2Vec& row : r->camera.view.rows)
                for (int k = 0; k < 3; ++k) ASSERT_FALSE(std::isnan(row[k].to_host())) << c.name << " " << n;
        }
        EXPECT_TRUE(taken) << c.name;
        EXPECT_TRUE(back) << c.name;
    }
}

}  // namespace
}  // namespace qz::game
