// The overlay level cameras through the follow camera step, one run per
// overlay kind and sub-kind: the hero walks through a cuboid around the
// origin (or stands in it, pushing the right stick for a few ticks) while a
// record of one overlay shapes the main camera. Each tick's digest covers
// the main pose, the overlay slot, the overlay's counters and the output;
// two runs agree and the digests are pinned.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/focus/focus_overlay.hpp"
#include "qz-game/src/cameras/giant/giant_overlay.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/cameras/level/view_overlays.hpp"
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


// One small world for a run: hero, pad, settings and camera. Members are initialised in the order
// they are declared, and behaviours is built from others and classes from behaviours, so that
// order has to stay. context() hands out the addresses of record and pad, which stay fixed because
// the runs are held through unique_ptr.
struct OhlRun {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    OtherClassCameras others;
    ClassCameraBehaviours behaviours{others};
    LevelCameraSelection classes{behaviours};
    bool walk = true;
    float start = -4.0f;

    OhlRun(const std::vector<RawLevelCamera>& raws, bool walking, uint8_t body, float from)
        : walk(walking), start(from) {
        record.position = v4(walking ? start : 0.0f, 0.3f, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        record.active_body = body;
        // The hero record is filled before this call, which gets a pointer to it through
        // context().
        camera = follow_camera_new(context(), settings);
        camera.level_cameras = level_camera_list_build(raws);
        auto shapes = std::make_shared<formats::LevelShapes>();
        // Cuboid 0, at the origin, is the volume that the overlay records below name.
        shapes->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(12, 4, 1)};
        shapes->cylinders = {test::cuboid_at(30, 0, 0)};
        camera.level_views = shapes;
    }
    // Built anew for each call; it owns nothing, and its pointers are good only as long as this
    // run lives.
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        return c;
    }
    // One tick: the hero walks along +x from `start` (or stands and pushes the right stick
    // on ticks 150 to 154), the tick's watched moby 7 stands ahead of him,
    // the camera steps.
    void tick(uint64_t n) {
        // The position comes from the tick number and not from a running sum, so rounding does not
        // pile up. From -4 the hero is at the origin on tick 100 and at 19.96 on tick 599. He is
        // moved before the camera steps, so the step sees this tick's position.
        if (walk) record.position = v4(start + 0.04f * static_cast<float>(n), 0.3f, 0, 1);
        pad.sticks[0] = f(!walk && n >= 150 && n < 155 ? 0.6f : 0.0f);
        // The point is fixed in the world; a walk from -4 reaches its x of 10 on tick 350.
        camera.watch_positions[7] = {f(10), f(3), f(1)};
        follow_camera_step(camera, context(), classes);
    }
};

// The counters of the overlay in row 0, by its class.
void ohl_counters(Digest& d, FollowCamera& c) {
    // Row 0 has to exist, so a run built from no records must not come here; the bare run in the
    // test is stepped but not digested.
    LevelCamera& r = c.level_cameras[0];
    if (r.kind17) {
        ViewOverlay b(*r.kind17);
        d.add(b.ticks(), b.ended(), b.stiffness_start(), b.damping_start(), b.turn_rate());
    }
    if (r.kind23) {
        FixedOverlay f(*r.kind23);
        d.add(f.ticks(), f.done(), f.distance(), f.eye_height(), f.focus_height());
    }
    if (r.kind18) {
        FocusOverlay f(*r.kind18);
        d.add(f.ticks(), f.hold(), f.yaw(), f.suspend());
    }
    // Kind 22 can decode without its inline words, when the block is shorter than 76 bytes, so
    // both are tested before the overlay is built over them.
    if (r.kind22 && r.kind22->inline_words) {
        GiantOverlay g(r.kind22->head, *r.kind22->inline_words);
        d.add(g.ticks(), g.hold());
    }
}

void ohl_digest(Digest& d, const std::unique_ptr<OhlRun>& r) {
    FollowCamera& c = r->camera;
    // The pinned digests depend on which values are added and in what order, so adding, dropping
    // or moving one here means pinning all the rows again.
    d.add(c.main, c.overlay_tag, c.overlay_row, c.moby_focus_state, c.view.eye, c.view.rows, c.view.mode_id);
    ohl_counters(d, c);
}

CameraBlob ohl_view(int16_t sub) {
    CameraBlob b = camera_blob(3, 2).volumes(-1, 0, -1, -1);
    // Offset 0 is the turn rate in degrees a tick, 36 the distance, 40 the eye height, 48 the
    // focus height, and 56 and 60 the wanted focus stiffness and damping. The sub-kind is at 44,
    // and the -1 at 76 means no second cuboid. Kind 17 decodes from 88 bytes on.
    b.real(0, 2.5f).real(36, 6.0f).real(40, 2.0f).real(48, 0.8f).real(56, 0.03f).real(60, 0.25f);
    b.index(76, -1).half(44, sub).size(88);
    return b;
}
RawLevelCamera ohl_view_record(int16_t sub) {
    RawLevelCamera r = raw_camera(17, ohl_view(sub));
    // The record words are raw bits, so the yaw of 2.2 radians, about 126 degrees, is stored as
    // its float pattern.
    r.words[6] = std::bit_cast<uint32_t>(2.2f);
    return r;
}
RawLevelCamera ohl_fixed_record() {
    CameraBlob b = camera_blob(3, 2).volumes(-1, 0, -1, -1);
    // Offset 44 is the pitch angle in radians, and 72 bytes is the least with which kind 23
    // decodes. The point given with the record is where the overlay puts the camera.
    b.real(44, 0.35f).size(72);
    return raw_camera(23, b, {-3, 5, 3});
}
RawLevelCamera ohl_focus_record(int16_t sub) {
    CameraBlob b = camera_blob(3, 2).volumes(-1, 0, -1, -1);
    // The watched row at 40 is 7, the moby whose position tick() sets, and the group at 68 is -1.
    // The sub-kind of this class is at 60, not at 44 as in the view overlay.
    b.real(0, 3.0f).index(40, 7).index(68, -1).half(60, sub).real(52, 5.0f).size(84);
    RawLevelCamera r = raw_camera(18, b);
    r.words[6] = std::bit_cast<uint32_t>(-2.5f);
    return r;
}
RawLevelCamera ohl_giant_record() {
    CameraBlob b = camera_blob(3, 2).volumes(-1, 0, -1, -1);
    // The size of 76 matters: at 75 the record would still decode, but without the inline words
    // that the giant overlay needs.
    b.real(0, 4.0f).index(40, 0).index(72, 1).real(52, 7.0f).size(76);
    return raw_camera(22, b);
}

// Rows are found by name, so a case's name and its row here have to be the same text. The tick
// count of 600 is also the length the test runs.
const test::GoldenDigests kOverlayGoldens[] = {
    {"OverlayHeadless.View1", 600, 0x228d7c3e61e1af5e,
     {0x148bd151da709a2a, 0x840e7aadfd2f6614, 0x2f9c366504d38df3, 0x6e06e2af98588010, 0x77f4ba292552d684,
      0x083987f5da9b8467, 0x21c5223a26cb947d, 0x5f305cc7ebe16152, 0x254b4a87f56e1b6a, 0xd9dd34361e5dce55,
      0xeffea07ead9eb22a}},
    {"OverlayHeadless.View3", 600, 0x8ed4416a5ecb86f4,
     {0x06a65815e26390bd, 0x6a909f14d5676452, 0xf68f55af0754881d, 0x2b0e12ae1142cd6b, 0xd25ab9e6913a93f4,
      0xd06102f3ef4ad4de, 0x7f18f967c9fd73f7, 0xc062ee0d0a406780, 0xf3126e08878d1f3b, 0x1429a713721037f2,
      0x9e24632350bbb31b}},
    {"OverlayHeadless.View5", 600, 0x39d8524a87b1ff36,
     {0x06a65815e26390bd, 0x01a30c1a394277ec, 0xd2197176621cec51, 0x99fe2bade2684e8a, 0x0cf672e257618fda,
      0x8b0a0662dfb2dba6, 0xc6ad31098c725411, 0xa34e3a89d48491f9, 0x2ad18cde754bfd04, 0x659176ab528d06d3,
      0x3222831450818038}},
    {"OverlayHeadless.View10", 600, 0x0cb772dd6b483795,
     {0x148bd151da709a2a, 0x840e7aadfd2f6614, 0x2f9c366504d38df3, 0x9c9d8bb7d1508a2c, 0xac3fe7debc598749,
      0x2ba25fbe7f21ab4e, 0x82593036b62167dd, 0x47c0f190c7ad2114, 0xcd67de883ba05747, 0xaeb2f35ab29b5dca,
      0x1d220af61f53e722}},
    {"OverlayHeadless.Fixed", 600, 0xe83d0bc6088b8b42,
     {0x1ac55bd6fac48ba0, 0xda8335d7ad7378d4, 0x7c5204c3734e8a90, 0x7d683d2cb41edde3, 0xaa55c1cf5adc7f0b,
      0x421290e2465b9c0c, 0x547480a7a1343cd1, 0x1ddc2e545ef59d45, 0xca91ede15072f45f, 0xd98716ef60152b81,
      0xc7ad252af59672e3}},
    {"OverlayHeadless.Focus1", 600, 0x2b7d1b4812e6b186,
     {0x928174f4cc41969a, 0x1e297ed544c32473, 0xe251433b8d788f3e, 0x28d02fdac7f6e72b, 0x994dd275e3a45906,
      0x68c41edef62c6028, 0x443afd936b5dfe52, 0x8ed9588ef2159f26, 0xf894f1f00572f600, 0xc0427f1efb56d390,
      0xa31f326fa32ae560}},
    {"OverlayHeadless.Focus3", 600, 0x7bff32d9595f65e3,
     {0xa2edaca468cfef71, 0xe8ccd09224785eb7, 0x66044810a4e0799c, 0x325b54d20bc46c55, 0x71222905df444df0,
      0xfc68c299f6b174bf, 0x7ae5022c9f4cfa14, 0x6be0de746efa4f03, 0xc1f8a9454171443d, 0xaec944a4ae4a98c5,
      0x9d632d92bfbcf2b6}},
    {"OverlayHeadless.Focus4", 600, 0x6821a36b852fc1d9,
     {0xa2edaca468cfef71, 0x967a24eea4d5aa8e, 0x919677969bf6baf4, 0xce9f53c256f9fa48, 0x94fb9cd3116a0e6f,
      0x6c4ee2e341a5fb6e, 0xb8b69fadf746019d, 0x1452ac1f08a27dcb, 0x845d809018aeb227, 0xe8f2be3de92872fb,
      0xf4c385be84096240}},
    {"OverlayHeadless.Focus5", 600, 0x6eb20129c0d5d183,
     {0xec776564b684292a, 0x63784bea5ee0fe95, 0x0b0f9f92fd897390, 0x298b035d2c87ad9e, 0xb6776b6c5ebd049c,
      0xb24140eb92416419, 0x80e23cecb69835bd, 0x68d9d860ad3bf347, 0x5457defc029ad255, 0xf67bc5bec476615a,
      0x08b906724150c12d}},
    {"OverlayHeadless.Giant", 600, 0x93d91f81dae171d2,
     {0x8a25f4116147f0ef, 0xed778d562f41b361, 0x97adc7ab71f35f2e, 0xeced363fb45414e6, 0x46b62da33ff0f069,
      0x0333b0710108a089, 0xf27761682561eb7d, 0xd570ec1b73ef729c, 0x98bb5581c656dbbb, 0x8e3b197bf83dd44b,
      0x835725ad0ea53686}},
};

struct OhlCase {
    const char* name;
    RawLevelCamera record;
    bool walking;
    uint8_t body;
    float start = -4.0f;  // where a walk starts
};

TEST(OverlayHeadless, EachOverlayRunsTwiceTheSame) {
    // The fixed-point case walks from -1.5 and not from -4, because that overlay is done for the
    // whole level if its first look finds the hero outside the volume. The giant case runs on body
    // 2.
    const OhlCase cases[] = {
        {"OverlayHeadless.View1", ohl_view_record(1), false, 0},
        {"OverlayHeadless.View3", ohl_view_record(3), true, 0},
        {"OverlayHeadless.View5", ohl_view_record(5), true, 0},
        {"OverlayHeadless.View10", ohl_view_record(10), false, 0},
        {"OverlayHeadless.Fixed", ohl_fixed_record(), true, 0, -1.5f},
        {"OverlayHeadless.Focus1", ohl_focus_record(1), false, 0},
        {"OverlayHeadless.Focus3", ohl_focus_record(3), true, 0},
        {"OverlayHeadless.Focus4", ohl_focus_record(4), true, 0},
        {"OverlayHeadless.Focus5", ohl_focus_record(5), false, 0},
        {"OverlayHeadless.Giant", ohl_giant_record(), false, 2},
    };
    for (const OhlCase& c : cases) {
        // Each call makes a fresh run from the case's record. The overlay's counters live in the
        // run's own camera list, so nothing carries over from one run to the next.
        auto build = [&] { return std::make_unique<OhlRun>(std::vector<RawLevelCamera>{c.record}, c.walking, c.body, c.start);
        };
        auto tick = [](std::unique_ptr<OhlRun>& r, uint64_t n) { r->tick(n); };
        const auto pinned = test::run_headless(build, tick, ohl_digest, 600);
        EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build, tick, ohl_digest, 600))) << c.name;
        EXPECT_TRUE(test::matches_golden(kOverlayGoldens, c.name, pinned));
        // The overlay holds the slot some of the run and shapes the main
        // camera: the same run without it differs; rows stay numbers.
        auto r = build();
        // The same hero path and pad input without a record, so a difference between the two eyes
        // comes from the overlay.
        auto bare = std::make_unique<OhlRun>(std::vector<RawLevelCamera>{}, c.walking, c.body, c.start);
        bool held = false, differs = false;
        for (uint64_t n = 0; n < 600; ++n) {
            r->tick(n);
            bare->tick(n);
            // A tag of 1 means that a level camera row holds the overlay slot; 0 is an empty slot.
            // One tick of holding and one differing eye in the 600 are enough for the checks after
            // the loop.
            held = held || r->camera.overlay_tag == 1;
            differs = differs || !(r->camera.view.eye == bare->camera.view.eye);
            ASSERT_EQ(r->camera.view.mode_id, 0u) << c.name;
            for (const Ps2Vec& row : r->camera.view.rows)
                for (int k = 0; k < 3; ++k) ASSERT_FALSE(std::isnan(row[k].to_host())) << c.name << " " << n;
        }
        EXPECT_TRUE(held) << c.name;
        EXPECT_TRUE(differs) << c.name;
    }
}

}  // namespace
}  // namespace qz::game
