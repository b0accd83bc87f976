/*
 * Drives the focus overlay, a level camera record of class 18 that turns the camera toward a
 * watched moby, tick by tick through a test rig, and checks the turn returned and the state left
 * behind. A test builds the record's bytes, gives watched rows a position, sets pad, hero and slot
 * as needed, then ticks and reads back the block's counters and the main camera's requests. The
 * block keeps its counters between ticks, so the ticks of one rig form a sequence and a fresh
 * start needs a new rig. Many turns are compared as exact floats, which makes the order of the
 * expected arithmetic matter.
 */
#include "qz-game/src/cameras/focus/focus_overlay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/tests/support/overlay_rig.hpp"

namespace qz::game {
namespace {

using test::camera_blob;
using test::CameraBlob;
using test::OverlayRig;
using test::raw_camera;

constexpr float kFotDegree = 0.017453292f;
Ps2Float fot_f(float v) { return Ps2Float::from_host(v); }

// A focus overlay on cuboid 0 following moby row 7 (no group), turning at 3
// degrees a tick, with no cone limits.
CameraBlob fot_blob(int16_t sub, uint8_t priority = 3) {
    CameraBlob b = camera_blob(priority, 2).volumes(-1, 0, -1, -1);
    // Offsets in the class block: turn rate at 0, moby at 40, group at 68, sub-kind at 60. The
    // size 84 just takes in the last field, the four-byte suspend word at 80.
    b.real(0, 3.0f).index(40, 7).index(68, -1).half(60, sub).size(84);
    return b;
}
RawLevelCamera fot_focus(int16_t sub, uint8_t priority = 3) { return raw_camera(18, fot_blob(sub, priority)); }
FocusOverlay fot_block(OverlayRig& r, uint64_t row = 0) {
    return focus_params_of(r.camera.level_cameras, r.camera.level_cameras.size(), row);
}
void fot_watch(OverlayRig& r, uint64_t row, float x, float y, float z) {
    r.camera.watch_positions[row] = {fot_f(x), fot_f(y), fot_f(z)};
}

TEST(FocusOverlay, TheNamesOfTheBlocksFields) {
    CameraBlob b = fot_blob(5);
    // The floats all differ, so a getter that reads another float's offset fails.
    b.real(36, 4.5f).real(44, 20.0f).real(48, 40.0f).real(52, 6.0f).real(56, 1.5f).real(64, 0.7f);
    b.index(68, 12).real(76, 0.9f).word(80, 1).half(32, 17).half(62, 33).byte(34, 1);
    OverlayRig r({raw_camera(18, b)});
    FocusOverlay f = fot_block(r);
    EXPECT_EQ(f.cuboid_index(), 0);
    EXPECT_EQ(f.sphere_index(), -1);
    EXPECT_EQ(f.turn_rate().to_host(), 3.0f);
    EXPECT_EQ(f.radius().to_host(), 4.5f);
    EXPECT_EQ(f.moby(), 7);
    EXPECT_EQ(f.vertical_cone().to_host(), 20.0f);
    EXPECT_EQ(f.horizontal_cone().to_host(), 40.0f);
    EXPECT_EQ(f.distance().to_host(), 6.0f);
    EXPECT_EQ(f.eye_height().to_host(), 1.5f);
    EXPECT_EQ(f.yaw().to_host(), 0.7f);
    EXPECT_EQ(f.group(), 12);
    EXPECT_EQ(f.focus_height().to_host(), 0.9f);
    EXPECT_EQ(f.suspend(), 1u);
    EXPECT_EQ(f.ticks(), 17);
    EXPECT_EQ(f.sub_kind(), 5);
    EXPECT_EQ(f.hold(), 33);
    EXPECT_EQ(f.radius_mode(), 1);
}

TEST(FocusOverlayDeathTest, TheBlockOfARowThatHasNone) {
    OverlayRig r({raw_camera(3, camera_blob(3, 0)), fot_focus(1)});
    // Row 0 exists but is of class 3; row 2 is past both records. In the last call row 1 is in the
    // list, yet the count passed is 1, and that count is what bounds the row.
    EXPECT_DEATH(focus_params_of(r.camera.level_cameras, 2, 0), "has no focus overlay");
    EXPECT_DEATH(focus_params_of(r.camera.level_cameras, 2, 2), "index out of bounds");
    EXPECT_DEATH(focus_params_of(r.camera.level_cameras, 1, 1), "index out of bounds");
}

// The plain model of sub-kinds 1 and 2: the counter, the pause and whether
// the camera turns, with the limit and pause of the sub-kind.
struct FotModel {
    int ticks = 0, hold = 0;
    int limit, pause;
    // Without the stick the counter climbs to 200 and stays there. A push sets it to 300, and the
    // camera stands still until the limit is reached or, with the moby in view, the pause is over.
    // In sub-kind 1 a single push at tick 10 reaches 560 at tick 270, when hold is 261 of 400. A
    // stick held from tick 10 pins the counter at 300, so hold has to reach 400, at tick 409.
    bool step(bool stick, bool in_view) {
        ticks += 1;
        if (stick) ticks = 300;
        bool go = true;
        if (ticks >= 300) {
            hold += 1;
            go = false;
            if (hold >= pause && in_view) {
                // Raising the counter to the limit makes the next block restart it at 1 within the
                // same tick, so the two blocks must stay in this order.
                ticks = limit;
                go = true;
            }
        }
        if (ticks >= limit) {
            hold = 0;
            ticks = 1;
            go = true;
        } else if (ticks >= 201 && ticks <= 299) {
            // Filling hold while the counter rests at 200 shortens a later pause: under a held
            // stick, with the moby in view, sub-kind 1 then waits 100 ticks for its 400.
            hold = 300;
            ticks = 200;
        }
        return go;
    }
};

TEST(FocusOverlay, ThePauseOfSubKindsOneAndTwoAgainstAPlainModel) {
    struct Case {
        const char* what;
        int16_t sub;
        std::function<bool(int)> stick;
        bool in_view;  // the moby ahead of the camera or behind it
        int limit, pause;
    };
    const auto held = [](int t) { return t >= 10; };
    const auto once = [](int t) { return t == 10; };
    const Case cases[] = {
        {"1, the stick held, the moby in view", 1, held, true, 560, 400},
        {"1, the stick held, the moby behind", 1, held, false, 560, 400},
        {"1, the stick once, the moby behind: at 560", 1, once, false, 560, 400},
        {"1, the stick once, the moby in view", 1, once, true, 560, 400},
        {"2, the stick held, the moby in view", 2, held, true, 400, 350},
        {"2, the stick once, the moby behind", 2, once, false, 400, 350},
    };
    for (const Case& c : cases) {
        OverlayRig r({fot_focus(c.sub)});
        fot_watch(r, 7, c.in_view ? 10.0f : -30.0f, 0.0f, 1.0f);
        FotModel model{0, 0, c.limit, c.pause};
        int turns = 0;
        for (int t = 1; t <= 1200; ++t) {
            r.pad.sticks[1] = fot_f(c.stick(t) ? -0.2f : 0.0f);
            const float got = r.tick();
            const bool go = model.step(c.stick(t), c.in_view);
            // The turn uses the counter as it stands after the step. At 200 it is the full 3
            // degrees; on the tick that ends a pause the counter is back at 1 and the turn is 3 /
            // 200 = 0.015 degrees.
            const float want = go ? 3.0f * kFotDegree * (static_cast<float>(model.ticks) / 200.0f) : 0.0f;
            ASSERT_EQ(got, want) << c.what << " tick " << t;
            ASSERT_EQ(fot_block(r).ticks(), model.ticks) << c.what << " tick " << t;
            ASSERT_EQ(fot_block(r).hold(), model.hold) << c.what << " tick " << t;
            turns += go ? 1 : 0;
        }
        EXPECT_GT(turns, 0) << c.what;
        EXPECT_EQ(r.camera.main.probe_mask, 176u) << c.what;
    }
}

TEST(FocusOverlay, SubKindSevenPausesThenCreepsAtATenth) {
    OverlayRig r({fot_focus(7)});
    fot_watch(r, 7, 10, 0, 1);
    std::vector<float> rates;
    for (int t = 1; t <= 80; ++t) {
        r.pad.sticks[0] = fot_f(t == 5 ? 0.1f : 0.0f);
        rates.push_back(r.tick());
    }
    EXPECT_EQ(rates[3], 3.0f * kFotDegree * (4.0f / 200.0f));
    EXPECT_EQ(rates[4], 0.0f);  // ticks 300, paused
    EXPECT_EQ(rates[5], 0.0f);  // 301 to 330 paused
    EXPECT_EQ(rates[34], 0.0f);  // 330
    // The push came on tick 5, so tick 36 has the counter at 300 + 31 = 331. It is not brought
    // back to 200 here: the factor is 1.655, and a tenth of 3 degrees times that is about 0.5
    // degrees.
    EXPECT_EQ(rates[35], 0.1f * 3.0f * kFotDegree * (331.0f / 200.0f));
    // Hold has counted from the push on, through pause and creep alike: 80 - 5 + 1 = 76.
    EXPECT_EQ(fot_block(r).hold(), 76);
}

TEST(FocusOverlay, FixedYawSubKinds) {
    // Sub-kind 4: a yaw facing away from the camera (more than 90 degrees)
    // turns toward the opposite one; the camera looks along +x.
    // The float just above pi/2 is away; pi/2 itself is not.
    const float past = std::nextafter(1.5707964f, 2.0f);
    // The expected yaw is brought back into the range from -pi to pi: 3.0 + pi is about 6.14, and
    // less 2 pi it is -0.14.
    for (const auto& [yaw, want] :
         {std::pair{3.0f, 3.0f + 3.1415927f - 6.2831855f}, std::pair{1.5f, 1.5f}, std::pair{-1.7f, -1.7f + 3.1415927f},
          std::pair{1.5707964f, 1.5707964f}, std::pair{past, past + 3.1415927f - 6.2831855f}}) {
        RawLevelCamera raw = fot_focus(4);
        // The record's own yaw is word 6 of the raw record; the yaw read back below is the class
        // block's, which the tick fills from it.
        raw.words[6] = std::bit_cast<uint32_t>(yaw);
        OverlayRig r({raw});
        r.camera.main.view_forward = {fot_f(1), fot_f(0), fot_f(0), {}};
        r.tick();
        EXPECT_EQ(fot_block(r).yaw().to_host(), want) << yaw;
    }
    // Sub-kind 5: the record's yaw on the first two ticks, then the camera's
    // heading whenever the stick passes 0.3.
    RawLevelCamera raw = fot_focus(5);
    raw.words[6] = std::bit_cast<uint32_t>(2.0f);
    OverlayRig r({raw});
    r.camera.main.view_forward = {fot_f(0), fot_f(1), fot_f(0), {}};
    r.tick();
    r.tick();
    EXPECT_EQ(fot_block(r).yaw().to_host(), 2.0f);
    r.pad.sticks[0] = fot_f(0.29f);
    r.tick();
    EXPECT_EQ(fot_block(r).yaw().to_host(), 2.0f);
    // The bound takes in 0.3 itself and goes by size, not sign: 0.29 left the yaw alone, while
    // -0.3 replaces it with the heading of (0, 1), which is pi / 2.
    r.pad.sticks[0] = fot_f(-0.3f);
    r.tick();
    EXPECT_EQ(fot_block(r).yaw().to_host(), 1.5707964f);
}

// The counter tells the outcomes apart: 1 means the overlay ran, 0 that it let go or was not
// triggered, -1 that it is off for the level. A single moby without a position still runs, without
// turning, but a group that yields no row, or a watched moby that has stopped, disables the
// record.
TEST(FocusOverlay, TargetsGroupsAndTriggers) {
    struct Case {
        const char* what;
        std::function<void(CameraBlob&)> blob;
        std::function<void(OverlayRig&)> setup;
        int16_t ticks;  // after one tick
        bool turned;
        uint64_t slot;  // overlay_tag after it
    };
    const auto group = [](int32_t g) { return [g](CameraBlob& b) { b.index(68, g); }; };
    const Case cases[] = {
        {"the moby watched", nullptr, [](OverlayRig& r) { fot_watch(r, 7, 10, 0, 1); }, 1, true, 1},
        {"the moby not watched: runs without a point", nullptr, nullptr, 1, false, 1},
        {"the moby watched but no longer running: disabled", nullptr,
         [](OverlayRig& r) {
             fot_watch(r, 7, 10, 0, 1);
             // Bit 0x80 alone marks a row as stopped: the next case sets all the other bits, 0x7f,
             // and still runs.
             r.camera.watch_states[7] = 0x80;
         },
         -1, false, 0},
        {"the moby watched with its state's other bits set", nullptr,
         [](OverlayRig& r) {
             fot_watch(r, 7, 10, 0, 1);
             r.camera.watch_states[7] = 0x7f;
         },
         1, true, 1},
        {"a group's first row no longer running: the next watched row", group(4),
         [](OverlayRig& r) {
             r.camera.watch_groups[4] = {2, 3};
             fot_watch(r, 2, -10, 0, 1);
             r.camera.watch_states[2] = 0x81;
             fot_watch(r, 3, 10, 0, 1);
         },
         1, true, 1},
        {"a group whose every watched row stopped: disabled", group(4),
         [](OverlayRig& r) {
             r.camera.watch_groups[4] = {3};
             fot_watch(r, 3, 10, 0, 1);
             r.camera.watch_states[3] = 0x80;
         },
         -1, false, 0},
        {"a group without a list: disabled", group(4), nullptr, -1, false, 0},
        {"a group with an empty list: disabled", group(4), [](OverlayRig& r) { r.camera.watch_groups[4] = {}; },
         -1, false, 0},
        {"a group none of whose rows is watched: disabled", group(4),
         [](OverlayRig& r) { r.camera.watch_groups[4] = {2, 3}; }, -1, false, 0},
        {"a group past the byte's range: no list", group(256),
         [](OverlayRig& r) {
             // Group 0 has a usable row on purpose: 256 cut down to a byte is 0, and the overlay
             // would then find row 3 and run.
             r.camera.watch_groups[0] = {3};
             fot_watch(r, 3, 10, 0, 1);
         },
         -1, false, 0},
        {"a group's first watched row", group(4),
         [](OverlayRig& r) {
             r.camera.watch_groups[4] = {2, 3};
             fot_watch(r, 3, 10, 0, 1);
         },
         1, true, 1},
        {"the hero outside the volume", nullptr,
         [](OverlayRig& r) {
             fot_watch(r, 7, 10, 0, 1);
             r.place_hero(50, 0, 0);
         },
         0, false, 0},
        {"outside, but the look-at request names the moby", nullptr,
         [](OverlayRig& r) {
             fot_watch(r, 7, 60, 0, 1);
             // He stands outside cuboid 0 here, so the request has to do the triggering: its row 7
             // is the block's moby.
             r.place_hero(50, 0, 0);
             r.camera.watched_tag = 1;
             r.camera.watched_row = 7;
         },
         1, true, 1},
        {"the look-at request naming another moby", nullptr,
         [](OverlayRig& r) {
             fot_watch(r, 7, 60, 0, 1);
             r.place_hero(50, 0, 0);
             r.camera.watched_tag = 1;
             r.camera.watched_row = 8;
         },
         0, false, 0},
        {"by radius, nearer than it", [](CameraBlob& b) { b.byte(34, 1).real(36, 5.0f).index(12, -1); },
         [](OverlayRig& r) {
             // The distance runs from hero to moby, 54 - 50 = 4 against a radius of 5, wherever
             // the cuboid is. The comparison is strict: the next case has 4 against 4 and does not
             // trigger.
             fot_watch(r, 7, 54, 0, 0);
             r.place_hero(50, 0, 0);
         },
         1, true, 1},
        {"by radius, exactly at it", [](CameraBlob& b) { b.byte(34, 1).real(36, 4.0f); },
         [](OverlayRig& r) { fot_watch(r, 7, 4, 0, 0); }, 0, false, 0},
        {"by radius, beyond it across and above", [](CameraBlob& b) { b.byte(34, 1).real(36, 4.0f).index(12, -1); },
         [](OverlayRig& r) {
             fot_watch(r, 7, 50, 4.5f, 1);
             r.place_hero(50, 0, 0);
         },
         0, false, 0},
        {"suspended: lets go, the flag cleared", [](CameraBlob& b) { b.word(80, 1); },
         [](OverlayRig& r) { fot_watch(r, 7, 10, 0, 1); }, 0, false, 0},
        {"off for the level", [](CameraBlob& b) { b.half(32, -1); },
         [](OverlayRig& r) { fot_watch(r, 7, 10, 0, 1); }, -1, false, 0},
        {"an override", nullptr,
         [](OverlayRig& r) {
             fot_watch(r, 7, 10, 0, 1);
             r.camera.orbit_active = 1;
         },
         0, false, 0},
        {"a stronger holder", nullptr,
         [](OverlayRig& r) {
             fot_watch(r, 7, 10, 0, 1);
             // Row 1 has the same priority number as the focus row, 3, and keeps the slot. The
             // expected slot of 1 is therefore the holder's, and the counter of 0 shows that the
             // overlay did not run.
             r.camera.overlay_tag = 1;
             r.camera.overlay_row = 1;
         },
         0, false, 1},
    };
    for (const Case& c : cases) {
        CameraBlob b = fot_blob(1);
        // A nullptr in the table gives an empty std::function, which would throw if called.
        if (c.blob) c.blob(b);
        OverlayRig r({raw_camera(18, b), raw_camera(3, camera_blob(3, 2))});
        if (c.setup) c.setup(r);
        const float rate = r.tick();
        EXPECT_EQ(fot_block(r).ticks(), c.ticks) << c.what;
        EXPECT_EQ(rate != 0.0f, c.turned) << c.what;
        EXPECT_EQ(r.camera.overlay_tag, c.slot) << c.what;
        EXPECT_EQ(fot_block(r).suspend(), 0u) << c.what;
    }
}

// This sub-kind triggers on what carries the hero, not on the volume, which he is outside of at x
// = 50. The counter starts once ride_mover is the block's moby 7 and ground_object is set, and a
// change of mover to 8 puts it back to 0.
TEST(FocusOverlay, SubKindSixFollowsTheMobyUnderTheHero) {
    OverlayRig r({fot_focus(6)});
    fot_watch(r, 7, 50, 0, 0);
    r.place_hero(50, 0, 0);
    r.tick();
    EXPECT_EQ(fot_block(r).ticks(), 0);
    r.hero.ride_mover = 7;
    r.seen.ground_object = 1;
    r.tick();
    EXPECT_EQ(fot_block(r).ticks(), 1);  // triggered wherever he is
    r.hero.ride_mover = 8;
    r.tick();
    EXPECT_EQ(fot_block(r).ticks(), 0);
}

TEST(FocusOverlay, RequestsAndTheSpringsOfEachSubKind) {
    // Sub-kind 3: the focus stiffness rises over 120 ticks; the turn ramps
    // over its first 90.
    {
        OverlayRig r({fot_focus(3)});
        fot_watch(r, 7, 10, 0, 1);
        for (int n = 1; n <= 130; ++n) {
            const float rate = r.tick();
            // At tick 60 this is 0.5 * 0.02 + 0.01 = 0.02. From tick 120 on the literal 0.03 is
            // used, since the sum could round differently and the comparison is exact.
            const float k = n < 120 ? static_cast<float>(n) / 120.0f * 0.02f + 0.01f : 0.03f;
            ASSERT_EQ(r.camera.main.focus_stiffness.to_host(), k) << n;
            const int t = n < 200 ? n : 200;
            float want = 3.0f * kFotDegree * (static_cast<float>(t) / 200.0f);
            // The two ramps multiply: at tick 45 the turn is 45 / 200 * 45 / 90 = 0.1125 of 3
            // degrees. From tick 90 on the first one acts alone.
            if (t < 90) want = want * (static_cast<float>(t) / 90.0f);
            ASSERT_EQ(rate, want) << n;
        }
        EXPECT_EQ(r.camera.main.focus_damping.to_host(), 0.2f);
        EXPECT_EQ(r.camera.main.vertical_stiffness.to_host(), 0.01f);
        EXPECT_EQ(r.camera.main.vertical_damping.to_host(), 0.2f);
        EXPECT_EQ(r.camera.main.smooth_look, 1);
        EXPECT_EQ(r.camera.main.arm_follow, 0);
    }
    // Sub-kinds 4 and 5 ask for 5.84, or for the block's distance + 3.36
    // (8.0 without one) when the moby lies more than 110 degrees off the yaw.
    struct Case {
        int16_t sub;
        float moby_x;
        float distance;
        float want;
    };
    // With a distance of 2.5 the far request is 5.86, just 0.02 above the near one, so the exact
    // comparison below is needed to tell them apart.
    for (const Case& c : {Case{4, 10, 0, 5.84f}, Case{4, -10, 0, 8.0f}, Case{5, -10, 2.5f, 2.5f + 3.36f},
                          Case{5, 10, 2.5f, 5.84f}}) {
        CameraBlob b = fot_blob(c.sub);
        b.real(52, c.distance).real(56, 1.25f).real(76, 0.5f);
        OverlayRig r({raw_camera(18, b)});
        fot_watch(r, 7, c.moby_x, 0, 1);
        r.tick();
        const MainPose& m = r.camera.main;
        EXPECT_EQ(m.distance_request.to_host(), c.want) << c.sub << " " << c.moby_x;
        EXPECT_EQ(m.distance_rate.to_host(), 0.003f);
        EXPECT_EQ(m.eye_height_request.to_host(), 1.25f);
        EXPECT_EQ(m.focus_height_request.to_host(), 0.5f);
        EXPECT_EQ(m.focus_height_rate.to_host(), 0.005f);
        EXPECT_EQ(m.vertical_stiffness.to_host(), 0.02f);
        EXPECT_EQ(m.vertical_damping.to_host(), 0.2f);
        EXPECT_EQ(m.probe_mask, 176u);
    }
    // Sub-kind 4 without a moby: no far request.
    OverlayRig r({fot_focus(4)});
    // No row has a position, so there is no angle to measure and the near distance is requested.
    r.tick();
    EXPECT_EQ(r.camera.main.distance_request.to_host(), 5.84f);
}

TEST(FocusOverlay, SubKindsOneAndTwoSetTheClearanceFieldsThatAreNotZero) {
    for (int16_t sub : {1, 2, 3}) {
        OverlayRig r({fot_focus(sub)});
        r.camera.main.clearance_scale = fot_f(3);
        // The zero has to survive: sub-kinds 1 and 2 turn 3 into 1 and 0.5 into 0.11 but leave 0
        // as it is, and sub-kind 3 touches none of the three. No moby is watched, so this does not
        // depend on having a point to look at.
        r.camera.main.probe_count = fot_f(0);
        r.camera.main.clearance_step = fot_f(0.5f);
        r.tick();
        const bool set = sub != 3;
        EXPECT_EQ(r.camera.main.clearance_scale.to_host(), set ? 1.0f : 3.0f) << sub;
        EXPECT_EQ(r.camera.main.probe_count.to_host(), 0.0f) << sub;
        EXPECT_EQ(r.camera.main.clearance_step.to_host(), set ? 0.11f : 0.5f) << sub;
    }
}

TEST(FocusOverlay, TheConeScalesTheTurnAndGatesIt) {
    CameraBlob b = fot_blob(1);
    b.real(48, 20.0f);  // horizontal half-angle
    OverlayRig r({raw_camera(18, b)});
    fot_watch(r, 7, 10, 0, 1);
    EXPECT_GT(r.tick(), 0.0f);
    fot_watch(r, 7, 0, 10, 1);  // 90 degrees off the view
    // The moby straight ahead gave a turn on the tick before; moving it outside the 20 degree
    // half-angle is the one change made, and the turn drops to exactly 0.
    EXPECT_EQ(r.tick(), 0.0f);
}

}  // namespace
}  // namespace qz::game
