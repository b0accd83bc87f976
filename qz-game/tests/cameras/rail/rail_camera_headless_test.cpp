// The rail, chase and race cameras through the follow camera step: one run
// per rail placing mode (the hero rides a rail for 180 ticks, asking for the
// rail camera while he does, then steps off it and the camera goes back
// behind him), one of the chase camera (he walks a curve and jumps) and one
// of the race camera (he rides a 1000-point race path through its marks).
// Each tick's digest covers the class camera's state and pose, the record's
// rail, the blend, the output and the race requests; two runs agree and the
// digests are pinned.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

using test::camera_blob;
using test::CameraBlob;
using test::raw_camera;


// A winding rail: the hero's path (rails' list 0) and the camera's rail
// beside it, 4 to the left and 2.5 up (first list 0); section marks for the
// sectioned mode (first list 1 on the rail, 2 on the hero's path).
std::shared_ptr<formats::LevelShapes> rch_level() {
    auto shapes = std::make_shared<formats::LevelShapes>();
    formats::PathPoints hero, rail;
    for (int i = 0; i < 12; ++i) {
        const float x = 6.0f * static_cast<float>(i), y = 3.0f * static_cast<float>((i * i) % 5);
        hero.push_back(v4(x, y, 0.2f * static_cast<float>(i)));
        rail.push_back(v4(x, y + 4.0f, 2.5f + 0.2f * static_cast<float>(i)));
    }
    shapes->paths = {rail,
                     {v4(0, 4, 2.5f, 2), v4(24, 7, 3.3f, 0.5f), v4(48, 7, 4.1f, 3)},
                     {v4(0, 0, 0, 0), v4(24, 3, 0.8f, 6), v4(48, 3, 1.6f, 0)}};
    shapes->grind_paths.resize(1);
    shapes->grind_paths[0].points = hero;
    return shapes;
}

RawLevelCamera rch_rail(uint32_t mode) {
    CameraBlob b = camera_blob(6, 7);
    b.word(32, mode).index(36, -1).index(40, 0).index(44, mode == 7 ? -1 : 0).index(48, 1);
    b.word(52, 2u << 16).real(56, 5.0f).real(60, 1.5f).size(64);
    return raw_camera(3, b);
}

RawLevelCamera rch_chase() {
    CameraBlob b = camera_blob(6, 0);
    b.word(32, 1).real(36, 5.0f).real(40, 1.5f).real(44, 0.8f).real(48, 8.0f).real(52, 3.0f).real(56, 0.4f);
    b.real(60, 0.04f).real(64, 0.25f).real(68, 0.3f).real(72, 0.0f).size(76);
    return raw_camera(8, b);
}
RawLevelCamera rch_race() {
    CameraBlob b = camera_blob(6, 0);
    b.word(32, 1).index(36, 3).index(40, -1).index(44, -1).index(52, 1).index(56, 2).index(60, 3).size(64);
    return raw_camera(21, b);
}

enum class RchKind { Rail, Chase, Race };

struct RchRun {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    OtherClassCameras others;
    ClassCameraBehaviours behaviours{others};
    LevelCameraSelection classes{behaviours};
    std::vector<SplinePoint> path;

    RchKind kind = RchKind::Rail;
    std::vector<SplinePoint> race;

    RchRun(RchKind k, uint32_t mode) : kind(k) {
        record.position = v4(0, 0, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        record.rotation_matrix[0] = v4(1, 0, 0);
        record.rotation_matrix[1] = v4(0, 1, 0);
        record.rotation_matrix[2] = v4(0, 0, 1);
        camera = follow_camera_new(context(), settings);
        const RawLevelCamera second = k == RchKind::Rail ? rch_rail(mode) : (k == RchKind::Chase ? rch_chase() : rch_race());
        camera.level_cameras =
            level_camera_list_build(std::vector<RawLevelCamera>{raw_camera(0, camera_blob(1, 0).size(32)), second});
        if (k == RchKind::Race) camera.level_cameras[1].kind21->first_word = 1;
        auto shapes = rch_level();
        // Race path 1: 1000 points 0.1 apart, curving gently; 2 and 3 short.
        shapes->grind_paths.resize(4);
        std::vector<SplineVec> rp;
        for (int i = 0; i < 1000; ++i) {
            const float t = 0.1f * static_cast<float>(i);
            shapes->grind_paths[1].points.push_back(v4(t, 0.002f * t * t, 0));
            rp.push_back({t, 0.002f * t * t, 0});
        }
        race = spline_segment_lengths(rp);
        // The rails' points carry their segment's length.
        for (size_t i = 0; i < race.size(); ++i) shapes->grind_paths[1].points[i].w = f(race[i].length);
        shapes->grind_paths[2].points = {v4(0, 0, 0), v4(1, 0, 0)};
        shapes->grind_paths[3].points = {v4(0, 0, 0), v4(0, 1, 0)};
        camera.level_views = shapes;
        std::vector<SplineVec> pts;
        for (const Ps2Vec& p : camera.level_views->grind_paths[0].points)
            pts.push_back({p.x.to_host(), p.y.to_host(), p.z.to_host()});
        path = spline_segment_lengths(pts);
    }
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        return c;
    }
    // The hero rides 0.3 a tick for 180 ticks, then stands where he got off;
    // or walks a curve and jumps from tick 100 to 140 (chase); or rides the
    // race path 0.43 a tick (race).
    void tick(uint64_t n) {
        const float t = static_cast<float>(n);
        if (kind == RchKind::Chase) {
            record.position = v4(0.08f * t, 0.0004f * t * t, n >= 100 && n < 140 ? 3.0f : 0.0f, 1);
            record.rotation_matrix[0] = v4(1, 0.008f * t, 0);
            record.airborne_frames = n >= 100 && n < 140 ? static_cast<int16_t>(n - 99) : int16_t{0};
            record.ground_height = f(n >= 100 && n < 140 ? 3.0f : 0.0f);
        } else if (kind == RchKind::Race) {
            SplineCursor cursor{};
            const SplineVec p = spline_point_at(race, race.size(), false, 0.43f * t, cursor).point;
            record.position = v4(p.x, p.y, p.z, 1);
            record.grind_path = 1;
            record.grind_path_position = cursor;
            record.state_kind = 15;
            camera.path_riders[3] = PathRider{1, record.position, 1};
        } else if (n < 180) {
            SplineCursor cursor{};
            const SplineVec p = spline_point_at(path, path.size(), false, 0.3f * static_cast<float>(n), cursor).point;
            record.position = v4(p.x, p.y, p.z, 1);
            record.grind_path = 0;
            record.grind_path_position = cursor;
            record.activity_code = 3;
        } else {
            record.grind_path.reset();
            record.activity_code = 0;
        }
        follow_camera_step(camera, context(), classes);
        sent = std::exchange(camera.requests, CameraRequestBlock{});
    }
    CameraRequestBlock sent{};
};

void rch_digest(Digest& d, const std::unique_ptr<RchRun>& r) {
    const FollowCamera& c = r->camera;
    d.add(c.class_state, c.class_pose.rows, c.class_pose.position, c.class_active, c.class_id, c.class_row,
          c.class_exit, c.blend, c.view.eye, c.view.rows, c.view.mode_id);
    if (c.level_cameras[1].kind3) {
        const CameraRail& rail = c.level_cameras[1].kind3->rail;
        d.add(static_cast<uint64_t>(rail.points.size()), static_cast<uint64_t>(rail.sections.size()),
              static_cast<uint64_t>(rail.ref_sections.size()), rail.tables_built, rail.camera_ahead);
    }
    if (c.level_cameras[1].kind8) d.add(c.level_cameras[1].kind8->word_72);
    if (c.level_cameras[1].kind21) d.add(c.level_cameras[1].kind21->half_48, c.level_cameras[1].kind21->half_50);
    const CameraRequestBlock& q = r->sent;
    d.add(q.race_event.tag, q.race_event.moby_a, q.race_event.event, q.race_event.rider, q.turn.tag);
}

const test::GoldenDigests kRailGoldens[] = {
    {"RailCameraHeadless.Parallel", 240, 0x4dd8efec32645410,
     {0x7e71b414f9c2a96f, 0xd12004e291d2fd19, 0x352b505108b3c947, 0x6d8dd2b54a2ca901, 0x13efdfb1df8877b8}},
    {"RailCameraHeadless.Sectioned", 240, 0xbcfe5a921c3827b5,
     {0xa41dfd7a49c999c9, 0x3f33e9eb9905beb4, 0xc6176fb1da83b762, 0xa3b488e3e419634a, 0x621edc7096ce50a2}},
    {"RailCameraHeadless.Nearest", 240, 0xa423ffeb2e58183e,
     {0xe2987a24f97238bc, 0x39b76c87e79589d8, 0xc12b02c59238ecdf, 0x9b2763113fcc9f9b, 0xc89d9ebfa3186fb6}},
    {"RailCameraHeadless.Chase", 240, 0x91e0c33ccbe52fa4,
     {0x064cf892860e5b58, 0xe5296822594ab395, 0x8ac882060b1f3197, 0x62c47aa23f85a1a2, 0xafbb80a6cb6e60e7}},
    {"RailCameraHeadless.Race", 240, 0x34fbdf6f3b72ad45,
     {0xd666503e52c2f3ab, 0x8f9ee9d84d8a9155, 0xa5e7a3a3b6344124, 0xb481d640d6bc9da5, 0xfae1e9656b199c24}},
};

TEST(RailCameraHeadless, EachModeRunsTwiceTheSame) {
    struct Case {
        const char* name;
        uint32_t mode;
    };
    for (const Case c : {Case{"RailCameraHeadless.Parallel", 0}, Case{"RailCameraHeadless.Sectioned", 2},
                         Case{"RailCameraHeadless.Nearest", 7}}) {
        auto build = [&] { return std::make_unique<RchRun>(RchKind::Rail, c.mode); };
        auto tick = [](std::unique_ptr<RchRun>& r, uint64_t n) { r->tick(n); };
        const auto pinned = test::run_headless(build, tick, rch_digest, 240);
        EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build, tick, rch_digest, 240))) << c.name;
        EXPECT_TRUE(test::matches_golden(kRailGoldens, c.name, pinned));
        // The rail camera takes the camera while he rides, moves with him, and
        // hands back when he steps off.
        auto r = build();
        bool taken = false;
        Ps2Vec first{};
        for (uint64_t n = 0; n < 170; ++n) {
            r->tick(n);
            if (r->camera.view.mode_id == 3 && !taken) {
                taken = true;
                first = r->camera.class_pose.position;
            }
        }
        ASSERT_TRUE(taken) << c.name;
        const float moved = r->camera.class_pose.position.x.to_host() - first.x.to_host();
        EXPECT_GT(moved, 10.0f) << c.name;
        for (uint64_t n = 170; n < 240; ++n) r->tick(n);
        EXPECT_EQ(r->camera.class_active, 0) << c.name;
        EXPECT_EQ(r->camera.view.mode_id, 0u) << c.name;
    }
}

TEST(RailCameraHeadless, TheChaseAndRaceCamerasRunTwiceTheSame) {
    struct Case {
        const char* name;
        RchKind kind;
        uint32_t mode;
    };
    for (const Case c : {Case{"RailCameraHeadless.Chase", RchKind::Chase, 8},
                         Case{"RailCameraHeadless.Race", RchKind::Race, 21}}) {
        auto build = [&] { return std::make_unique<RchRun>(c.kind, 0); };
        auto tick = [](std::unique_ptr<RchRun>& r, uint64_t n) { r->tick(n); };
        const auto pinned = test::run_headless(build, tick, rch_digest, 240);
        EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build, tick, rch_digest, 240))) << c.name;
        EXPECT_TRUE(test::matches_golden(kRailGoldens, c.name, pinned));
        EXPECT_GT(test::distinct_digests(pinned), 200u) << c.name;
        auto r = build();
        uint32_t turns = 0, events = 0;
        for (uint64_t n = 0; n < 240; ++n) {
            r->tick(n);
            if (n > 2) {
                EXPECT_EQ(r->camera.view.mode_id, c.mode) << c.name << " " << n;
            }
            turns += r->sent.turn.tag == 1 ? 1 : 0;
            events += r->sent.race_event.tag != 2 ? 1 : 0;
        }
        if (c.kind == RchKind::Race) {
            EXPECT_EQ(turns, 1u);
            EXPECT_EQ(events, 3u);
            EXPECT_EQ(r->camera.class_state.race_key, 26u);  // held at keyframe 27
        }
    }
}

}  // namespace
}  // namespace qz::game
