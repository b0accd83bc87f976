/*
 * Runs the giant camera overlay through a simulated camera rig and checks its turn rate, counters
 * and effects on the shared camera state. A record is built as a blob, loaded into an OverlayRig
 * and driven by select() or tick(); the tests then read the rig's camera fields and, through a new
 * GiantOverlay, the counters kept in the record. The long-run test steps a small independent model
 * beside the overlay and compares them after each tick. The others check priority, the conditions
 * for rejection and the values requested of the main pose.
 */
#include "qz-game/src/cameras/giant/giant_overlay.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qz-game/tests/support/overlay_rig.hpp"

namespace qz::game {
namespace {

using test::camera_blob;
using test::CameraBlob;
using test::OverlayRig;
using test::raw_camera;

// Radians in one degree; the full rate of 4 degrees a tick is about 0.0698.
constexpr float kGotDegree = 0.017453292f;
Ps2Float got_f(float v) { return Ps2Float::from_host(v); }

// A giant overlay on cuboid 0 turning at 4 degrees a tick toward the centre
// of cuboid 1 (at x = 100: ahead of the camera), without an exclusion.
CameraBlob got_blob(uint8_t priority = 3, uint8_t activation = 2) {
    CameraBlob b = camera_blob(priority, activation).volumes(-1, 0, -1, -1);
    // Offset 0 holds the full turn rate in degrees, 40 the exclusion cylinder and 72 the cuboid to
    // turn toward. A size of 76 is accepted, while 75 is rejected as too short.
    b.real(0, 4.0f).index(40, -1).index(72, 1).size(76);
    return b;
}
// Wraps the record's own storage, so a new overlay made after each tick still sees the running
// counters. The row must have a kind22 with inline words, since both are dereferenced.
GiantOverlay got_block(OverlayRig& r, uint64_t row = 0) {
    LevelCamera& c = r.camera.level_cameras[row];
    return GiantOverlay(c.kind22->head, *c.kind22->inline_words);
}
OverlayRig got_rig(const CameraBlob& b) {
    OverlayRig r({raw_camera(22, b)});
    r.seen.body = 2;
    return r;
}

TEST(GiantOverlay, NeverTakesTheCameraOverEvenAtTheTopPriority) {
    OverlayRig r({raw_camera(22, got_blob(255, 0))});
    r.seen.body = 2;
    // Even 255, the largest uint8_t, yields no selection, yet this one call still advances the
    // counter and claims the overlay slot.
    EXPECT_EQ(r.select(), (CameraSelection{false, 0}));
    EXPECT_EQ(got_block(r).ticks(), 1);
    EXPECT_EQ(r.camera.overlay_tag, 1u);
    // Disabled: no opinion, so the generic test picks it.
    OverlayRig off({raw_camera(22, got_blob(255, 0))});
    off.seen.body = 2;
    off.camera.kind_enabled[10] = 0;
    EXPECT_EQ(off.select(), (CameraSelection{true, 22}));
    EXPECT_EQ(got_block(off).ticks(), 0);
}

// The plain model of the counter: the turn while it climbs to 200, the pause
// after the stick and its end at a hold of 400 in view or at 560.
struct GotModel {
    int ticks = 0, hold = 0;
    bool step(bool stick, bool in_view) {
        ticks += 1;
        // Jumping to 300 skips the climbing branch below, and a held stick pins the counter there,
        // so only the hold can end the pause.
        if (stick) ticks = 300;
        if (ticks <= 299) {
            // Once 200 is reached, each further step makes 201 and is put back, leaving hold at
            // 300. A pause after a full climb thus starts with 300 of its 400 already counted.
            if (ticks >= 201) {
                hold = 300;
                ticks = 200;
            }
            return true;
        }
        hold += 1;
        // With the stick at tick 250 after a full climb, hold goes to 301 and reaches 400 at tick
        // 349. Out of view, the pause lasts until ticks reaches 560, at tick 510.
        if ((hold >= 400 && in_view) || ticks >= 560) {
            hold = 0;
            ticks = 1;
            return true;
        }
        return false;
    }
};

TEST(GiantOverlay, TheCounterAndItsPauseAgainstAPlainModel) {
    struct Case {
        const char* what;
        std::function<bool(int)> stick;
        int32_t look_cuboid;  // 1 ahead, 2 missing
    };
    const Case cases[] = {
        {"still", [](int) { return false; }, 1},
        {"the stick once, in view", [](int t) { return t == 250; }, 1},
        {"the stick held, in view", [](int t) { return t >= 250 && t < 700; }, 1},
        {"the stick once, no such cuboid", [](int t) { return t == 250; }, 2},
    };
    for (const Case& c : cases) {
        CameraBlob b = got_blob();
        b.index(72, c.look_cuboid);
        OverlayRig r = got_rig(b);
        GotModel model;
        // With the stick held, the second pause ends at tick 749 and the climb is back at 200 by
        // tick 948, so 1000 ticks cover it.
        for (int t = 1; t <= 1000; ++t) {
            r.pad.sticks[0] = got_f(c.stick(t) ? 1.0f : 0.0f);
            const float got = r.tick();
            // The model must be stepped on the left of the &&; otherwise a missing cuboid would
            // short-circuit the call and freeze its counters.
            const bool turn = model.step(c.stick(t), c.look_cuboid == 1) && c.look_cuboid == 1;
            const float want = turn ? static_cast<float>(model.ticks) / 200.0f * 4.0f * kGotDegree : 0.0f;
            ASSERT_EQ(got, want) << c.what << " tick " << t;
            ASSERT_EQ(got_block(r).ticks(), model.ticks) << c.what << " tick " << t;
            ASSERT_EQ(got_block(r).hold(), model.hold) << c.what << " tick " << t;
            // The focus state is 2 on every tick, including during the pause and when the cuboid
            // is missing.
            ASSERT_EQ(r.camera.moby_focus_state, 2u);
        }
    }
}

TEST(GiantOverlay, WhenItRejectsWithoutShapingTheCamera) {
    struct Case {
        const char* what;
        // Edits the record before the rig is built from it; setup changes the rig afterwards.
        // Either may be empty, so each is tested before the call.
        std::function<void(CameraBlob&)> blob;
        std::function<void(OverlayRig&)> setup;
        // The -1 case expects the value its blob wrote at offset 32 to survive the tick.
        int16_t ticks;
        // Expected overlay_tag: 1 when row 0 takes the slot, 0 when it stays free.
        uint64_t slot;
    };
    const Case cases[] = {
        {"inside", nullptr, nullptr, 1, 1},
        {"not the giant body", nullptr, [](OverlayRig& r) { r.seen.body = 0; }, 0, 0},
        {"off for the level", [](CameraBlob& b) { b.half(32, -1); }, nullptr, -1, 0},
        {"a swing", nullptr, [](OverlayRig& r) { r.camera.swing_active = 1; }, 0, 0},
        {"a class camera", nullptr, [](OverlayRig& r) { r.camera.class_active = 1; }, 0, 0},
        {"inside the exclusion cylinder", [](CameraBlob& b) { b.index(40, 0); }, nullptr, 0, 0},
        {"outside the volume", nullptr, [](OverlayRig& r) { r.place_hero(50, 0, 0); }, 0, 0},
        {"no volume defined", [](CameraBlob& b) { b.index(12, -1); }, nullptr, 0, 0},
        {"the sphere when no cuboid", [](CameraBlob& b) { b.index(12, -1).index(8, 0); }, nullptr, 1, 1},
        {"a short block", [](CameraBlob& b) { b.size(75); }, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        CameraBlob b = got_blob();
        if (c.blob) c.blob(b);
        OverlayRig r = got_rig(b);
        r.camera.main.clearance_scale = got_f(3);
        r.camera.main.probe_count = got_f(0);
        if (c.setup) c.setup(r);
        const float rate = r.tick();
        EXPECT_EQ(r.camera.overlay_tag, c.slot) << c.what;
        // got_block dereferences the inline words, so the counter is read only if the row has
        // them.
        if (r.camera.level_cameras[0].kind22->inline_words) {
            EXPECT_EQ(got_block(r).ticks(), c.ticks) << c.what;
        }
        EXPECT_EQ(rate != 0.0f, c.ticks == 1 && !r.camera.swing_active && !r.camera.class_active) << c.what;
        // The clearance fields change only when it runs, and only when not 0.
        EXPECT_EQ(r.camera.main.clearance_scale.to_host(), c.ticks == 1 ? 1.0f : 3.0f) << c.what;
        EXPECT_EQ(r.camera.main.probe_count.to_host(), 0.0f) << c.what;
    }
    // The slot held by a stronger record: the counter clears.
    OverlayRig r({raw_camera(22, got_blob()), raw_camera(3, camera_blob(3, 2))});
    r.seen.body = 2;
    r.tick();
    // Handing the slot to row 1 after a first tick makes the next tick meet another holder, which
    // must keep it.
    r.camera.overlay_row = 1;
    r.tick();
    EXPECT_EQ(got_block(r).ticks(), 0);
    EXPECT_EQ(r.camera.overlay_row, 1u);
}

TEST(GiantOverlay, ItsRequests) {
    CameraBlob b = got_blob();
    // These three reals come back as the distance, eye height and focus height requests; the two
    // rates checked below are not set here.
    b.real(52, 9.0f).real(56, 2.5f).real(68, 1.0f);
    OverlayRig r = got_rig(b);
    r.tick();
    const MainPose& m = r.camera.main;
    EXPECT_EQ(m.distance_request.to_host(), 9.0f);
    EXPECT_EQ(m.distance_rate.to_host(), 0.003f);
    EXPECT_EQ(m.run_zoom_off, 1);
    EXPECT_EQ(m.eye_height_request.to_host(), 2.5f);
    EXPECT_EQ(m.focus_height_request.to_host(), 1.0f);
    EXPECT_EQ(m.focus_height_rate.to_host(), 0.005f);
}

}  // namespace
}  // namespace qz::game
