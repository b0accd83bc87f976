/*
 * Drives the view overlay and the fixed-point overlay one tick at a time and compares the main
 * camera with small models written out in the tests. Blobs are patched by byte offset, turned into
 * records and given to an OverlayRig, whose hero, pad and camera state the tests set before each
 * tick. After a tick they read the counters in the row's block, the overlay slot (tag and row) and
 * the main pose. State lives on in the rig from tick to tick, so the order of setting, ticking and
 * checking is part of each test.
 */
#include "qz-game/src/cameras/level/view_overlays.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/overlay_rig.hpp"

namespace qz::game {
namespace {

using test::camera_blob;
using test::CameraBlob;
using test::OverlayRig;
using test::raw_camera;

// Radians in a degree, in single precision. Many checks below are exact, so expected values have
// to be worked out in float as well.
constexpr float kVotDegree = 0.017453292f;
Ps2Float vot_f(float v) { return Ps2Float::from_host(v); }

// A view overlay on cuboid 0 (activation 2: the generic test never picks
// it), turning at `turn_rate` degrees a tick toward yaw 0.
CameraBlob vot_view_blob(int16_t sub, uint8_t priority = 3, float turn_rate = 2.0f) {
    CameraBlob b = camera_blob(priority, 2).volumes(-1, 0, -1, -1);
    b.real(0, turn_rate).index(76, -1).half(44, sub).size(88);
    return b;
}
RawLevelCamera vot_view(int16_t sub, uint8_t priority = 3, float turn_rate = 2.0f) {
    return raw_camera(17, vot_view_blob(sub, priority, turn_rate));
}
// Made anew for each look at the block, so no wrapper is kept across a change to the camera list,
// such as the push_back in the slot test.
ViewOverlay vot_block(OverlayRig& r, uint64_t row) { return ViewOverlay(*r.camera.level_cameras[row].kind17); }

// The plain model of the timing of sub-kinds 1, 7 and 9: the counter and
// whether the camera turns, tick by tick.
struct VotModel {
    int n = 0;
    // The count goes 1 to 199 turning, 200 to 399 holding, and starts over at 1 instead of
    // reaching 400. The stick comes first and sets 200 from anywhere. Pushed on ticks 50 to 52, it
    // leaves 200 at tick 52; tick 53 counts 201, tick 251 counts 399, and tick 252 turns again
    // with 1.
    bool step(bool stick, bool moved) {
        n += 1;
        if (stick) {
            n = 200;
            return false;
        }
        if (n < 200) return true;
        // Movement matters only once the hold is reached: a running hero gets the first 199
        // turning ticks, and then the count is pinned at 200 and never restarts.
        if (moved) {
            n = 200;
            return false;
        }
        if (n > 399) {
            n = 1;
            return true;
        }
        return false;
    }
};

TEST(ViewOverlay, SubKindOneTurnsHoldsAndRestartsAgainstAPlainModel) {
    struct Case {
        const char* what;
        std::function<bool(int)> stick;  // by tick, from 1
        bool moved;
    };
    const Case cases[] = {
        {"standing still", [](int) { return false; }, false},
        {"the stick at ticks 50 to 52 and 700", [](int t) { return (t >= 50 && t <= 52) || t == 700; }, false},
        {"running", [](int) { return false; }, true},
    };
    for (const Case& c : cases) {
        OverlayRig r({vot_view(1)});
        VotModel model;
        for (int t = 1; t <= 900; ++t) {
            // Pad and motion are set before the tick, and the model is given the same two facts
            // for the same tick.
            r.pad.sticks[0] = vot_f(c.stick(t) ? 0.5f : 0.0f);
            r.camera.track.hero_motion_horizontal_length = vot_f(c.moved ? 0.1f : 0.0f);
            const float got = r.tick();
            const bool turn = model.step(c.stick(t), c.moved);
            // The ramp is the count over 200 times the full rate of 2 degrees: tick 50 gives a
            // quarter of it, half a degree. The comparison is exact, so the order of these float
            // operations matters.
            const float want = turn ? static_cast<float>(model.n) / 200.0f * 2.0f * kVotDegree : 0.0f;
            ASSERT_EQ(got, want) << c.what << " tick " << t;
            ASSERT_EQ(vot_block(r, 0).ticks(), model.n) << c.what << " tick " << t;
        }
    }
    // The figures themselves: 1/200 ... 199/200, the hold from 200 to 399,
    // the restart at 400.
    OverlayRig r({vot_view(1)});
    std::vector<float> rates;
    // Ticks count from 1 and the list from 0, so rates[198] is tick 199.
    for (int t = 1; t <= 401; ++t) rates.push_back(r.tick());
    const float full = 2.0f * kVotDegree;
    EXPECT_EQ(rates[0], 1.0f / 200.0f * full);
    EXPECT_EQ(rates[198], 199.0f / 200.0f * full);
    for (int t = 200; t <= 399; ++t) EXPECT_EQ(rates[t - 1], 0.0f) << t;
    EXPECT_EQ(rates[399], 1.0f / 200.0f * full);
    EXPECT_EQ(rates[400], 2.0f / 200.0f * full);
}

TEST(ViewOverlay, EachSubKindsCounterRateAndSideEffects) {
    struct Case {
        const char* what;
        int16_t sub;
        std::function<void(OverlayRig&)> setup;
        int ticks;            // run this many ticks
        int16_t counter;      // the block's ticks after them
        float rate_fraction;  // the last tick's rate over the full rate (0: no turn)
        uint32_t look_lock;
        uint32_t focus_state;
    };
    // The value is captured by copy, because the setup runs long after this call has returned.
    const auto kind = [](uint32_t k) { return [k](OverlayRig& r) { r.seen.kind = k; }; };
    // Mostly the rate is the counter over 200: 20 ticks give 0.1, and a counter capped at 200
    // gives 1. Sub-kind 10 is not capped there, so 300 ticks give 1.5. Sub-kind 3 stays at 1 and
    // turns at the full rate at once. A counter of 0 means that the overlay did not run.
    const Case cases[] = {
        {"3: the full rate every tick", 3, nullptr, 50, 1, 1.0f, 0, 0},
        {"5: capped at 200; its first tick cleared the turn rate", 5, nullptr, 250, 200, 0.0f, 0, 0},
        {"6: capped at 200", 6, nullptr, 250, 200, 1.0f, 0, 0},
        {"6 without a moby focus", 6, nullptr, 20, 20, 0.1f, 0, 0},
        {"6 skipped under a moby focus", 6, [](OverlayRig& r) { r.camera.moby_focus_state = 1; }, 20, 0, 0.0f, 0, 1},
        {"8 skipped without a moby focus", 8, nullptr, 20, 0, 0.0f, 0, 0},
        {"8 under a moby focus", 8, [](OverlayRig& r) { r.camera.moby_focus_state = 1; }, 20, 20, 0.1f, 0, 1},
        {"2 stops off movement kind 26", 2, nullptr, 20, 0, 0.0f, 0, 0},
        {"2 in movement kind 26", 2, kind(26), 210, 200, 1.0f, 3, 0},
        {"4", 4, nullptr, 10, 10, 0.05f, 3, 0},
        {"10 turns through the hold", 10, nullptr, 300, 300, 1.5f, 3, 333},
        {"11 off the giant body", 11, nullptr, 10, 0, 0.0f, 0, 0},
        {"11 on the giant body", 11, [](OverlayRig& r) { r.seen.body = 2; }, 10, 10, 0.05f, 3, 2},
        {"1 airborne: no start", 1, [](OverlayRig& r) { r.seen.airborne = 3; }, 10, 0, 0.0f, 0, 0},
        {"1 airborne in a hero-watching camera on a ledge", 1,
         [](OverlayRig& r) {
             // The same airborne state as in the row above, which does not start; the camera
             // request and the camera class set here are what let this one run.
             r.seen.airborne = 3;
             r.seen.camera_request = 13;
             r.camera.level_camera_class = 14;
         },
         10, 10, 0.05f, 0, 0},
        {"10 airborne: no start", 10, [](OverlayRig& r) { r.seen.airborne = 3; }, 10, 0, 0.0f, 0, 0},
        {"3 airborne: no hover test", 3, [](OverlayRig& r) { r.seen.airborne = 3; }, 10, 1, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        OverlayRig r({vot_view(c.sub)});
        // The setup comes before the first tick, so its condition holds for the whole run.
        if (c.setup) c.setup(r);
        float rate = 0;
        for (int t = 0; t < c.ticks; ++t) rate = r.tick();
        EXPECT_EQ(vot_block(r, 0).ticks(), c.counter) << c.what;
        // Not exact, since a fraction such as 0.1 multiplied out may round differently from the
        // counter divided by 200.
        EXPECT_FLOAT_EQ(rate, c.rate_fraction * 2.0f * kVotDegree) << c.what;
        EXPECT_EQ(r.camera.main.look_lock, c.look_lock) << c.what;
        EXPECT_EQ(r.camera.moby_focus_state, c.focus_state) << c.what;
        // The slot is held just when the overlay has counted, so an overlay that is skipped must
        // not take it.
        EXPECT_EQ(r.camera.overlay_tag, c.counter != 0 ? 1u : 0u) << c.what;
    }
}

TEST(ViewOverlay, TheTurnAimsAtTheRecordsYawWithItsPitchAsTheLimit) {
    // A limit of 30 degrees refuses the turn of about 69 degrees; 170 lets it.
    for (const auto& [pitch, turns] : {std::pair{30.0f, false}, std::pair{170.0f, true}}) {
        // Sub-kind 3 turns at the full rate from its first tick, so a single tick is enough to
        // compare.
        RawLevelCamera raw = vot_view(3);
        raw.words[6] = std::bit_cast<uint32_t>(1.2f);
        CameraBlob b = vot_view_blob(3);
        // Offset 32 is in degrees, while the yaw in record word 6 is in radians: 1.2 is about 69
        // degrees, which lies between the two limits.
        b.real(32, pitch);
        raw.pvar = b.bytes;
        OverlayRig r({raw});
        // Copied before the tick, so the direct call starts from the same pose as the overlay.
        FollowCamera direct = r.camera;
        r.tick();
        const formats::Ps2SinCos sc = ps2_sincos(vot_f(1.2f));
        // The aim is passed as a direction, the cosine and sine of the record's yaw, and both rate
        // and limit are turned into radians.
        camera_turn_toward_direction(direct, vot_f(2.0f * kVotDegree), {sc.cos, sc.sin, {}, {}},
                                     vot_f(pitch * kVotDegree));
        EXPECT_EQ(r.camera.main.yaw_auto, direct.main.yaw_auto) << pitch;
        EXPECT_EQ(r.camera.main.yaw_auto.is_zero(), !turns) << pitch;
    }
}

TEST(ViewOverlay, TheSlotLettingGoOnceAndTheYawGate) {
    // Equal priorities overlapping: the first that took the slot keeps it.
    {
        OverlayRig r({vot_view(5, 4), vot_view(5, 4)});
        // Sub-kind 5 adds one on each tick it runs, so its counter tells how long a row has held
        // the slot.
        for (int t = 0; t < 5; ++t) r.tick();
        EXPECT_EQ(r.camera.overlay_row, 0u);
        EXPECT_EQ(vot_block(r, 0).ticks(), 5);
        EXPECT_EQ(vot_block(r, 1).ticks(), 0);
        EXPECT_EQ(vot_block(r, 1).ended(), 0);
    }
    // A higher priority takes it from the holder, which ends.
    {
        OverlayRig r({vot_view(5, 4), vot_view(5, 5)});
        for (int t = 0; t < 5; ++t) r.tick();
        EXPECT_EQ(r.camera.overlay_row, 1u);
        // Five counts in five ticks: the stronger row runs from the first tick on, although the
        // weaker one stands before it in the list.
        EXPECT_EQ(vot_block(r, 1).ticks(), 5);
    }
    // A lower holder loses the slot on its next look, ended.
    {
        OverlayRig r({vot_view(5, 4)});
        r.tick();
        // Row 1 is added and made the holder by hand, so row 0 finds a stronger holder the next
        // time it looks. The tag is still 1 from the first tick.
        r.camera.level_cameras.push_back(level_camera_list_build(std::vector<RawLevelCamera>{vot_view(5, 6)})[0]);
        r.camera.overlay_row = 1;
        r.tick();
        EXPECT_EQ(vot_block(r, 0).ticks(), 0);
        EXPECT_EQ(vot_block(r, 0).ended(), 1);
    }
    // Leaving the volume lets go: ended, slot empty; `once` never starts again.
    for (int16_t once : {0, 1}) {
        CameraBlob b = vot_view_blob(5);
        // Offset 72 is the `once` flag.
        b.half(72, once);
        OverlayRig r({raw_camera(17, b)});
        for (int t = 0; t < 4; ++t) r.tick();
        // 50 units along x is outside cuboid 0, the one volume this record names.
        r.place_hero(50, 0, 0);
        r.tick();
        EXPECT_EQ(vot_block(r, 0).ended(), 1);
        EXPECT_EQ(vot_block(r, 0).ticks(), 0);
        EXPECT_EQ(r.camera.overlay_tag, 0u);
        r.place_hero(0, 0, 0);
        r.tick();
        // A new start counts from 1 again; the 4 ticks before leaving are not kept.
        EXPECT_EQ(vot_block(r, 0).ticks(), once ? 0 : 1) << once;
        EXPECT_EQ(r.camera.overlay_tag, once ? 0u : 1u) << once;
    }
    // Sub-kind 5 with `once`: L1 or L2 lets go at once; without it they do not.
    for (uint32_t button : {pad::kL1, pad::kL2}) {
        for (int16_t once : {0, 1}) {
            CameraBlob b = vot_view_blob(5);
            b.half(72, once);
            OverlayRig r({raw_camera(17, b)});
            r.tick();
            // The button goes down only after a first tick, so the test is about letting go of a
            // running overlay and not about refusing to start.
            r.pad.buttons = button;
            r.tick();
            EXPECT_EQ(vot_block(r, 0).ticks(), once ? 0 : 2);
            EXPECT_EQ(vot_block(r, 0).ended(), once ? 1 : 0);
        }
    }
    // The yaw gate: 80 degrees or more between the record's yaw and the output's.
    for (const auto& [yaw, holds] : {std::pair{1.3962f, true}, std::pair{1.3963f, false}}) {
        CameraBlob b = vot_view_blob(5);
        // Offset 54 turns the gate on. The record's yaw is 0, so the output's yaw is the whole
        // difference; 80 degrees is 1.39626 radians, which falls between the two values tried.
        b.half(54, 1);
        OverlayRig r({raw_camera(17, b)});
        r.camera.view.second[2] = vot_f(yaw);
        r.tick();
        EXPECT_EQ(vot_block(r, 0).ticks(), holds ? 1 : 0) << yaw;
        EXPECT_EQ(r.camera.overlay_tag, holds ? 1u : 0u) << yaw;
    }
    // An override lets go.
    {
        OverlayRig r({vot_view(5)});
        r.tick();
        r.camera.look_active = 1;
        // An override ends the overlay but leaves the slot alone, unlike leaving the volume, which
        // empties it.
        r.tick();
        EXPECT_EQ(vot_block(r, 0).ended(), 1);
        // Still held: with an override active only its holder's rule empties it.
        EXPECT_EQ(r.camera.overlay_tag, 1u);
    }
}

TEST(ViewOverlay, VolumesInTheirOrderAndTheHeldRuns) {
    struct Case {
        const char* what;
        // An index of -1 means no such volume. Index 1 is a shape that does not hold the hero, so
        // the later rows show that a miss in one volume still lets the next ones be tried.
        std::array<int32_t, 5> v;  // cuboid, second cuboid, cylinder, sphere, area
        bool inside;
    };
    const Case cases[] = {
        {"cuboid 0", {0, -1, -1, -1, -1}, true},         {"cuboid 1 far away", {1, -1, -1, -1, -1}, false},
        {"the second cuboid", {1, 0, -1, -1, -1}, true}, {"the cylinder", {1, 1, 0, -1, -1}, true},
        {"the sphere", {1, 1, -1, 0, -1}, true},         {"the area", {-1, -1, -1, -1, 0}, true},
        {"none", {-1, -1, -1, -1, -1}, false},
    };
    for (const Case& c : cases) {
        CameraBlob b = vot_view_blob(5);
        b.index(12, c.v[0]).index(76, c.v[1]).index(16, c.v[2]).index(8, c.v[3]).index(20, c.v[4]);
        OverlayRig r({raw_camera(17, b)});
        // The rig's table is copied, extended and put back as a whole. The area is a path, here a
        // square from -1 to 1 around the hero's starting place.
        auto t = std::make_shared<formats::LevelShapes>(*r.camera.level_views);
        auto p = [](float x, float y) { return Ps2Vec{vot_f(x), vot_f(y), {}, {}}; };
        t->paths = {{p(-1, -1), p(1, -1), p(1, 1), p(-1, 1)}};
        r.camera.level_views = t;
        r.tick();
        EXPECT_EQ(vot_block(r, 0).ticks(), c.inside ? 1 : 0) << c.what;
    }
    // No volume table: no volume holds the hero.
    OverlayRig bare({vot_view(5)});
    // With a null table even a valid cuboid index must not start the overlay.
    bare.camera.level_views = nullptr;
    bare.tick();
    EXPECT_EQ(vot_block(bare, 0).ticks(), 0);
    // Sub-kinds 2 (movement kind 26) and 4 (camera request 3) hold once
    // running wherever the hero goes, as long as one of the five volumes is
    // defined (index 0 of each kind holds the start).
    for (const size_t at : {size_t{12}, size_t{76}, size_t{16}, size_t{8}, size_t{20}}) {
        for (int16_t sub : {2, 4}) {
            CameraBlob b = vot_view_blob(sub);
            // Order matters: the cuboid that the blob names by default is cleared first, so the
            // index set after it is the only volume, also when that is offset 12 itself.
            b.index(12, -1).index(at, 0);
            OverlayRig r({raw_camera(17, b)});
            auto t = std::make_shared<formats::LevelShapes>(*r.camera.level_views);
            t->paths = {{Ps2Vec{vot_f(-1), vot_f(-1), {}, {}}, Ps2Vec{vot_f(1), vot_f(-1), {}, {}},
                         Ps2Vec{vot_f(0), vot_f(1), {}, {}}}};
            r.camera.level_views = t;
            // Sub-kind 2 looks at the movement kind and sub-kind 4 at the camera request; setting
            // both lets one loop serve the two.
            r.seen.kind = 26;
            r.seen.camera_request = 3;
            r.tick();
            // The hero leaves after one tick inside. The second count shows that the condition
            // alone keeps a running overlay going.
            r.place_hero(50, 0, 0);
            r.tick();
            EXPECT_EQ(vot_block(r, 0).ticks(), 2) << sub << " at " << at;
            // With the condition gone the volume decides again, and the hero is still outside it,
            // so the overlay ends.
            r.seen.kind = 0;
            r.seen.camera_request = 0;
            r.tick();
            EXPECT_EQ(vot_block(r, 0).ticks(), 0) << sub;
        }
    }
}

TEST(ViewOverlay, RequestsLocksAndSprings) {
    struct Case {
        int16_t sub;
        float distance_rate, eye_rate, focus_rate;
        int16_t zoom_off;
        float run_distance_max;
    };
    const Case cases[] = {{5, 0.003f, 0.003f, 0.005f, 1, 0.0f},
                          {6, 0.002f, 0.002f, 0.002f, 0, 7.36f},
                          {8, 0.002f, 0.002f, 0.002f, 0, 7.36f},
                          {1, 0.003f, 0.003f, 0.005f, 1, 0.0f}};
    for (const Case& c : cases) {
        CameraBlob b = vot_view_blob(c.sub);
        // Distance at 36, eye height at 40, focus height at 48, and a pitch in degrees at 80. The
        // halves at 84 and 52 turn on the pitch lock and keep the arm follow.
        b.real(36, 6.0f).real(40, 1.5f).real(48, 0.75f).real(80, 10.0f).half(84, 1).half(52, 1);
        OverlayRig r({raw_camera(17, b)});
        // Sub-kind 8 is skipped without a moby focus.
        if (c.sub == 8) r.camera.moby_focus_state = 1;
        r.camera.main.arm_follow = 5;
        // Zeroed first, so 7.36 afterwards has to come from the tick and 0 means that the sub-kind
        // left it alone.
        r.camera.main.run_distance_max = {};
        // Kept for the comparison below, as only sub-kind 1 of these four changes it.
        const Ps2Float vertical = r.camera.main.vertical_stiffness;
        r.tick();
        const MainPose& m = r.camera.main;
        EXPECT_EQ(m.distance_requested, 1) << c.sub;
        EXPECT_EQ(m.distance_request.to_host(), 6.0f);
        EXPECT_EQ(m.distance_rate.to_host(), c.distance_rate) << c.sub;
        EXPECT_EQ(m.eye_height_request.to_host(), 1.5f);
        EXPECT_EQ(m.eye_height_rate.to_host(), c.eye_rate) << c.sub;
        EXPECT_EQ(m.focus_height_request.to_host(), 0.75f);
        EXPECT_EQ(m.focus_height_rate.to_host(), c.focus_rate) << c.sub;
        EXPECT_EQ(m.run_zoom_off, c.zoom_off) << c.sub;
        EXPECT_EQ(m.run_distance_max.to_host(), c.run_distance_max) << c.sub;
        EXPECT_EQ(m.pitch_auto.to_host(), 10.0f * kVotDegree);
        EXPECT_EQ(m.look_lock, 2u);  // the pitch lock alone
        EXPECT_EQ(m.arm_follow, 5);  // kept
        EXPECT_EQ(m.smooth_look, c.sub == 1 ? 1 : 0);
        EXPECT_EQ(m.vertical_stiffness.to_host(), c.sub == 1 ? 0.01f : vertical.to_host());
    }
    // No requests for zero values; the yaw lock; the arm follow cleared.
    {
        CameraBlob b = vot_view_blob(5);
        // Offset 86 is the yaw lock, bit 1 of look_lock; the pitch lock is bit 2, and the 3 seen
        // in the sub-kind table is both. The half at 52 is not set here, so the arm follow goes to
        // 0.
        b.half(86, 1);
        OverlayRig r({raw_camera(17, b)});
        r.camera.main.arm_follow = 5;
        r.tick();
        EXPECT_EQ(r.camera.main.distance_requested, 0);
        EXPECT_EQ(r.camera.main.eye_height_requested, 0);
        EXPECT_EQ(r.camera.main.focus_height_requested, 0);
        EXPECT_EQ(r.camera.main.look_lock, 1u);
        EXPECT_EQ(r.camera.main.arm_follow, 0);
    }
    // The focus springs from the start values to the wanted ones over 120
    // ticks; a wanted 0 blends down too but is never written itself.
    {
        CameraBlob b = vot_view_blob(5);
        b.real(56, 0.5f).real(60, 0.0f);
        OverlayRig r({raw_camera(17, b)});
        r.camera.main.focus_stiffness = vot_f(0.1f);
        r.camera.main.focus_damping = vot_f(0.3f);
        for (int n = 1; n <= 130; ++n) {
            r.tick();
            // At tick 60 both springs are half way, stiffness 0.3 and damping 0.15. From tick 120
            // the stiffness is exactly the wanted 0.5. The damping keeps what tick 119 wrote,
            // 1/120 of 0.3 or about 0.0025, because a wanted 0 is not written.
            const float k = static_cast<float>(n < 120 ? n : 119) / 120.0f;
            const float stiffness = n >= 120 ? 0.5f : 0.1f + (0.5f - 0.1f) * k;
            const float damping = 0.3f + (0.0f - 0.3f) * k;
            ASSERT_EQ(r.camera.main.focus_stiffness.to_host(), stiffness) << n;
            ASSERT_EQ(r.camera.main.focus_damping.to_host(), damping) << n;
        }
    }
}

TEST(ViewOverlay, SubKindFivePlacesTheMainPoseOnItsFirstTick) {
    CameraBlob b = vot_view_blob(5);
    b.real(36, 6.0f).real(40, 1.5f).real(48, 0.75f);
    OverlayRig r({raw_camera(17, b)});
    MainPose& m = r.camera.main;
    // This arm has length 5 and the record asks for 6, so it is scaled by 1.2 to (3.6, 4.8, 0).
    m.arm = {vot_f(3), vot_f(4), vot_f(0), {}};
    m.eye_base = {vot_f(1), vot_f(2), vot_f(3), vot_f(1)};
    m.look_point = {vot_f(9), vot_f(8), vot_f(7), {}};
    // Not zero, so that the check below can see the first tick clear it.
    m.view_pitch = vot_f(0.4f);
    // Away from the origin but inside the cuboid, so the focus values are seen to follow the hero
    // and not to be zeros left from the start.
    r.place_hero(0.5f, 0.25f, 0);
    r.tick();
    // The arm set to the distance by the console's length routine, the eye
    // at the base plus the arm (console additions).
    const Ps2Vec arm = vec3_set_length(Ps2Vec{vot_f(3), vot_f(4), vot_f(0), {}}, vot_f(6));
    EXPECT_NEAR(arm.x.to_host(), 3.6f, 1e-6f);
    EXPECT_EQ(m.arm, arm);
    EXPECT_EQ(m.arm_smoothed, m.arm);
    EXPECT_EQ(m.position, (Ps2Vec{ps2_add(vot_f(1), arm.x), ps2_add(vot_f(2), arm.y), vot_f(3), vot_f(1)}));
    EXPECT_EQ(m.last_position, m.position);
    EXPECT_EQ(m.arm_end, m.position);
    EXPECT_EQ(m.look_anchor, m.look_point);
    EXPECT_EQ(m.focus_target, r.seen.position);
    EXPECT_EQ(m.focus_smoothed, r.seen.position);
    EXPECT_EQ(m.distance.to_host(), 6.0f);
    EXPECT_EQ(m.eye_height.to_host(), 1.5f);
    EXPECT_EQ(m.focus_height.to_host(), 0.75f);
    EXPECT_EQ(m.focus_height_view.to_host(), 0.75f);
    EXPECT_EQ(m.eye_height_view.to_host(), 1.5f);
    EXPECT_TRUE(m.view_pitch.is_zero());
    EXPECT_TRUE(vot_block(r, 0).turn_rate().is_zero());
    // Not again on the second tick.
    m.arm = {vot_f(1), vot_f(0), vot_f(0), {}};
    // A second placing would stretch this arm of length 1 to 6.
    r.tick();
    EXPECT_EQ(m.arm.x.to_host(), 1.0f);
}

TEST(ViewOverlayDeathTest, TheMainPoseFromARecordWithoutTheBlockStops) {
    // A kind 3 record has no kind 17 block, so row 0 exists but carries no view overlay, while row
    // 1 is past the end of a list of one. Each death check runs in a child process, so the first
    // leaves the rig usable for the second.
    OverlayRig r({raw_camera(3, camera_blob(3, 0))});
    EXPECT_DEATH(main_pose_from_level_camera(r.camera, 0, {}), "has no view overlay");
    EXPECT_DEATH(main_pose_from_level_camera(r.camera, 1, {}), "index out of bounds");
}

TEST(FocusSprings, OnlyValuesThatAreNotZeroAndOnlyWithoutAnOverride) {
    OverlayRig r;
    r.camera.main.focus_stiffness = vot_f(0.1f);
    r.camera.main.focus_damping = vot_f(0.3f);
    // The two values are judged one by one: the zero stiffness is skipped and the damping beside
    // it is still written.
    set_focus_springs(r.camera, vot_f(0.0f), vot_f(0.7f));
    EXPECT_EQ(r.camera.main.focus_stiffness.to_host(), 0.1f);
    EXPECT_EQ(r.camera.main.focus_damping.to_host(), 0.7f);
    // A denormal stiffness is a zero.
    set_focus_springs(r.camera, Ps2Float::from_bits(1), vot_f(0.0f));
    EXPECT_EQ(r.camera.main.focus_stiffness.to_host(), 0.1f);
    r.camera.class_active = 1;
    // With a class camera active neither value gets through, although both are different from
    // zero.
    set_focus_springs(r.camera, vot_f(0.9f), vot_f(0.9f));
    EXPECT_EQ(r.camera.main.focus_stiffness.to_host(), 0.1f);
}

// ---- the fixed-point overlay ----

CameraBlob vot_fixed_blob(float pitch_angle) {
    CameraBlob b = camera_blob(3, 2).volumes(-1, 0, -1, -1);
    // Offset 44 is the pitch angle in radians, unlike the degrees in the view overlay's block.
    b.real(44, pitch_angle).size(72);
    return b;
}
RawLevelCamera vot_fixed(float pitch_angle) { return raw_camera(23, vot_fixed_blob(pitch_angle), {-6, 1, 3}); }
FixedOverlay vot_fixed_block(OverlayRig& r, uint64_t row) { return FixedOverlay(*r.camera.level_cameras[row].kind23); }

TEST(FixedOverlay, PlacesTheMainCameraAtTheRecordsPointAgainstAPlainModel) {
    // The last two are plus and minus a quarter turn in float, where the tangent is of no use; the
    // focus height is then 0.
    for (float a : {0.3f, -0.2f, 1.5707964f, -1.5707964f}) {
        OverlayRig r({vot_fixed(a)});
        r.place_hero(0.5f, -0.25f, 0.125f);
        r.tick();
        // The plain model: s = D . (P - H), the horizontal distance, the
        // heights, with D = (0, 0, -1).
        const float px = -6.0f - 0.5f, py = 1.0f + 0.25f, pz = 3.0f - 0.125f;
        // The height of the point over the hero, with the sign turned because D points down: pz is
        // 2.875, so s is -2.875 and the eye height 2.875. The horizontal distance is about 6.62.
        // For 0.3 the focus height is 2.875 minus 0.309 times 6.62, about 0.83.
        const float s = -pz;
        const float dist = std::sqrt(px * px + py * py);
        const float focus = std::fabs(a) == 1.5707964f ? 0.0f : -s - std::sin(a) / std::cos(a) * dist;
        const MainPose& m = r.camera.main;
        EXPECT_EQ(m.distance.to_host(), dist) << a;
        EXPECT_EQ(m.eye_height.to_host(), -s) << a;
        // The model uses the host's sine and cosine, so this check has a tolerance while the
        // distance and the eye height are compared exactly.
        EXPECT_NEAR(m.focus_height.to_host(), focus, 1e-5f) << a;
        if (std::fabs(a) == 1.5707964f) {
            EXPECT_EQ(m.focus_height.to_host(), 0.0f) << a;
        }
        EXPECT_EQ(m.position.x.to_host(), -6.0f);
        EXPECT_EQ(m.position.y.to_host(), 1.0f);
        EXPECT_EQ(m.position.z.to_host(), 3.0f);
        EXPECT_EQ(m.eye_base.x.to_host(), 0.5f);
        // The eye base is the hero raised by the eye height, 0.125 + 2.875, so it is level with
        // the point and the arm from it to the point has no z.
        EXPECT_EQ(m.eye_base.z.to_host(), 3.0f);
        EXPECT_EQ(m.arm.x.to_host(), -6.5f);
        EXPECT_EQ(m.arm.y.to_host(), 1.25f);
        EXPECT_EQ(m.arm.z.to_host(), 0.0f);
        EXPECT_EQ(m.arm_smoothed, m.arm);
        EXPECT_EQ(m.look_point.z.to_host(), 0.125f + m.focus_height.to_host()) << a;
        EXPECT_EQ(m.look_anchor, m.look_point);
        EXPECT_EQ(m.focus_target, r.seen.position);
        EXPECT_EQ(m.focus_height_view, m.focus_height);
        EXPECT_EQ(m.eye_height_view, m.eye_height);
        // And the block keeps them, asking the main camera for them.
        EXPECT_EQ(vot_fixed_block(r, 0).distance(), m.distance);
        EXPECT_EQ(m.distance_request, m.distance);
        EXPECT_EQ(m.distance_rate.to_host(), 0.003f);
        EXPECT_EQ(m.eye_height_request, m.eye_height);
        // A height of 0, as at a quarter turn, is not requested.
        EXPECT_EQ(m.focus_height_requested, m.focus_height.is_zero() ? 0 : 1) << a;
        EXPECT_EQ(m.run_zoom_off, 1);
    }
}

TEST(FixedOverlay, TwoTicksOfPlacingThenRequestsOnceForTheLevel) {
    OverlayRig r({vot_fixed(0.3f)});
    r.tick();
    // The point is at z 3, so raising the hero to 1 must bring the eye height from 3 to 2 if the
    // second tick places again.
    r.place_hero(0, 0, 1);
    r.tick();
    // Placed again on the second tick.
    EXPECT_EQ(r.camera.main.eye_height.to_host(), 2.0f);
    // Placing on the third tick would give 2.5 here.
    r.place_hero(0, 0, 0.5f);
    r.tick();
    EXPECT_EQ(r.camera.main.eye_height.to_host(), 2.0f);  // not on the third
    for (int t = 0; t < 300; ++t) r.tick();
    // The counter stops at 200 however long the overlay runs.
    EXPECT_EQ(vot_fixed_block(r, 0).ticks(), 200);
    // Leaving ends it for the level.
    r.place_hero(50, 0, 0);
    r.tick();
    EXPECT_EQ(vot_fixed_block(r, 0).done(), 1);
    EXPECT_EQ(r.camera.overlay_tag, 0u);
    r.place_hero(0, 0, 0);
    r.tick();
    // Back inside the volume the overlay stays off, since `done` is not taken back.
    EXPECT_EQ(vot_fixed_block(r, 0).ticks(), 0);
}

TEST(FixedOverlay, OutsideAtTheFirstLookItIsDoneForTheLevel) {
    OverlayRig r({vot_fixed(0.3f)});
    r.place_hero(50, 0, 0);
    r.tick();
    // The overlay never ran, yet it is marked done, so coming into the volume later does not start
    // it.
    EXPECT_EQ(vot_fixed_block(r, 0).done(), 1);
    r.place_hero(0, 0, 0);
    r.tick();
    EXPECT_EQ(vot_fixed_block(r, 0).ticks(), 0);
    EXPECT_EQ(r.camera.overlay_tag, 0u);
}

TEST(FixedOverlay, WhatMakesItLeave) {
    struct Case {
        const char* what;
        std::function<void(CameraBlob&)> blob;
        std::function<void(OverlayRig&)> setup;
        bool runs;
        // Each case runs one tick that must count and only then applies its condition, so a
        // failing condition here ends an overlay that was running.
        int16_t done;  // after a first tick that ran, then this one
    };
    // Offset 70 allows only body 1 and 68 refuses it. Offset 52 asks for a still camera: a yaw
    // step of -0.02 ends the overlay and 0.01 does not, so the sign plays no part and the limit
    // lies between them. A pitch input that is not a number ends it too.
    const Case cases[] = {
        {"nothing", nullptr, nullptr, true, 0},
        {"only for body 1 on body 0", [](CameraBlob& b) { b.half(70, 1); }, nullptr, false, 1},
        {"only for body 1 on body 1", [](CameraBlob& b) { b.half(70, 1); }, [](OverlayRig& r) { r.seen.body = 1; },
         true, 0},
        {"not for body 1 on body 1", [](CameraBlob& b) { b.half(68, 1); }, [](OverlayRig& r) { r.seen.body = 1; },
         false, 1},
        {"still only, the yaw turned 0.02", [](CameraBlob& b) { b.word(52, 1); },
         [](OverlayRig& r) { r.camera.main.yaw_step = vot_f(-0.02f); }, false, 1},
        {"still only, the yaw turned 0.01", [](CameraBlob& b) { b.word(52, 1); },
         [](OverlayRig& r) { r.camera.main.yaw_step = vot_f(0.01f); }, true, 0},
        {"still only, the pitch input not a number", [](CameraBlob& b) { b.word(52, 1); },
         [](OverlayRig& r) { r.camera.main.pitch_input = Ps2Float::from_bits(0x7FC00000); }, false, 1},
        {"L1 held", nullptr, [](OverlayRig& r) { r.pad.buttons = pad::kL1; }, false, 1},
        {"an override", nullptr, [](OverlayRig& r) { r.camera.scripted_active = 1; }, false, 1},
    };
    for (const Case& c : cases) {
        CameraBlob b = vot_fixed_blob(0.3f);
        if (c.blob) c.blob(b);
        const bool body_filter = c.blob && (b.bytes[70] != 0 || b.bytes[68] != 0);
        OverlayRig r({raw_camera(23, b, {-6, 1, 3})});
        if (body_filter) {
            // A first tick that runs, on the body the record allows.
            r.seen.body = b.bytes[70] != 0 ? 1 : 0;
        }
        r.tick();
        ASSERT_EQ(vot_fixed_block(r, 0).ticks(), 1) << c.what;
        // The body goes back to 0 before the setup. That alone ends the case for body 1 only that
        // has no setup of its own.
        r.seen.body = 0;
        if (c.setup) c.setup(r);
        r.tick();
        EXPECT_EQ(vot_fixed_block(r, 0).ticks(), c.runs ? 2 : 0) << c.what;
        EXPECT_EQ(vot_fixed_block(r, 0).done(), c.done) << c.what;
        // Under an override the overlay ends but the slot is not emptied, so the tag is not
        // checked then.
        if (!c.runs && !r.camera.scripted_active) {
            EXPECT_EQ(r.camera.overlay_tag, 0u) << c.what;
        }
    }
}

TEST(FixedOverlay, AStrongerHolderKeepsTheSlot) {
    OverlayRig r({vot_view(5, 6), vot_fixed(0.3f)});
    r.tick();
    EXPECT_EQ(r.camera.overlay_row, 0u);
    EXPECT_EQ(vot_fixed_block(r, 1).ticks(), 0);
    // Losing the slot to priority 6 is not the same as leaving: the overlay, at priority 3, has
    // not run and is not marked done.
    EXPECT_EQ(vot_fixed_block(r, 1).done(), 0);
}

}  // namespace
}  // namespace qz::game
