/*
 * Pins which level camera level_camera_select picks and what it changes in the follow camera on
 * the way. A rig holds a hero, a pad and a camera with two cuboids; the table cases build a fresh
 * rig, adjust it, select once and compare both the result and the fields left in the camera. The
 * longer tests call the selection several times on one rig, because the look request ticks, the
 * recentring ticks and the arming of a record carry over from call to call. The look request check
 * and the view cone test are also called directly, without a list.
 */
#include "qz-game/src/cameras/level/level_camera_select.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using test::camera_blob;
using test::CameraBlob;
using test::raw_camera;

Ps2Float lst_f(float v) { return Ps2Float::from_host(v); }
Ps2Vec lst_v(float x, float y, float z) { return {lst_f(x), lst_f(y), lst_f(z), {}}; }

// A camera made behind a hero at the origin (facing +x), with the given
// level cameras, cuboid 0 around the origin (half-size 2) and cuboid 1 at
// x = 100; the hero's fields the selection reads are scripted in `hero`.
struct LstRig {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    CameraHero hero;

    // The order matters: the assignment from follow_camera_new replaces the whole camera, so the
    // level cameras and the shapes can only be set after it. The hero's fields are filled once at
    // the end, and tests then script them in `hero` directly.
    explicit LstRig(const std::vector<RawLevelCamera>& raws = {}) {
        record.position = {lst_f(0), lst_f(0), lst_f(0), lst_f(1)};
        camera = follow_camera_new(context(0), settings);
        camera.level_cameras = level_camera_list_build(raws);
        auto t = std::make_shared<formats::LevelShapes>();
        t->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(100, 0, 0)};
        camera.level_views = t;
        hero = camera_hero_of(record);
    }
    // The context points into this rig's own record and pad, so the rig must outlive it, and a
    // copied rig needs a context of its own.
    CameraContext context(uint64_t tag = 1) {
        CameraContext c;
        c.tag = tag;
        c.hero = &record;
        c.pad = &pad;
        return c;
    }
    // Passes `hero` explicitly, so that the selection sees the scripted fields. The tag is 1 here,
    // while the camera was made with tag 0.
    CameraSelection select() { return level_camera_select(camera, context(), hero); }
};

struct LstCase {
    const char* what;
    std::vector<RawLevelCamera> records;
    std::function<void(LstRig&)> setup;
    // The class id in here is compared only if a camera was found or the case expects a class
    // other than 0.
    CameraSelection want;
    uint8_t found;  // level_camera_found after the call
    uint64_t row;   // level_camera_row when found
};

// Runs each case on a rig of its own, so that ticks, exit bytes and armed records from one case
// cannot reach the next.
void lst_run(const std::vector<LstCase>& cases) {
    for (const LstCase& c : cases) {
        LstRig rig(c.records);
        // The pending class and the found flag start non-zero, so a call that returns early
        // without clearing them shows up, even for the empty list.
        rig.camera.pending_class = {1, 77};
        rig.camera.level_camera_found = 1;
        // The setup comes after the seeded values and just before the call, so a case may override
        // anything in the rig.
        if (c.setup) c.setup(rig);
        const CameraSelection got = rig.select();
        EXPECT_EQ(got.found, c.want.found) << c.what;
        if (got.found || c.want.class_id != 0) {
            EXPECT_EQ(got.class_id, c.want.class_id) << c.what;
        }
        EXPECT_EQ(rig.camera.level_camera_found, c.found) << c.what;
        // With no record found the row is not compared; the 0 in those cases is only a filler.
        if (c.found) {
            EXPECT_EQ(rig.camera.level_camera_row, c.row) << c.what;
        }
        EXPECT_EQ(rig.camera.pending_class.flag, 0u) << c.what;
    }
}

// A class-21 record that is armed: its rule says choose.
RawLevelCamera lst_armed21(uint8_t priority) {
    // Activation 9 gives the generic test no reason to choose, so a win comes from the class rule
    // alone. Word 32 holds 1 for armed, and the block must have its full 64 bytes, or the record
    // has no class-21 part.
    CameraBlob b = camera_blob(priority, 9);
    b.word(32, 1).size(64);
    return raw_camera(21, b);
}
// A class-19 fly-by that starts wherever the hero stands.
RawLevelCamera lst_standing19(uint8_t priority) {
    // Byte 56 is the standing trigger, which needs no volume. The block must reach 80 bytes: at 79
    // the record has no fly-by part and is rejected.
    CameraBlob b = camera_blob(priority, 9);
    b.byte(56, 1).size(80);
    return raw_camera(19, b);
}
// With the default activation 0 a record is eligible without any condition, so the priority cases
// depend on the priorities alone.
RawLevelCamera lst_plain(uint32_t class_id, uint8_t priority, uint8_t activation = 0) {
    return raw_camera(class_id, camera_blob(priority, activation));
}

// A record must be strictly above the bar: 5 in the plain mode, 6 under a mode flag with no
// current record, otherwise the current record's priority. An exit byte drops the bar, so priority
// 1 can win, but priority 0 still cannot. Among the candidates only a strictly higher one replaces
// an earlier one: priorities 1 and 1 give row 0, while 1 and 2 give row 1.
TEST(LevelCameraSelect, PrioritiesAndForce) {
    // The inner lambda captures the byte by value, because it runs long after this outer call has
    // returned.
    auto fallback = [](uint8_t t) { return [t](LstRig& r) { r.camera.fallback_transition = t; }; };
    lst_run({
        {"an empty list", {}, nullptr, {false, 0}, 0, 0},
        {"priority above the base 5", {lst_plain(3, 6)}, nullptr, {true, 3}, 1, 0},
        {"priority equal to the base 5", {lst_plain(3, 5)}, nullptr, {false, 0}, 0, 0},
        {"a short block: zero header, priority 0", {raw_camera(3, camera_blob(9, 0).size(31))}, nullptr, {false, 0}, 0, 0},
        {"priority 0 even when the rule chooses (21)", {lst_armed21(0)}, nullptr, {false, 0}, 0, 0},
        {"priority 0 even when the rule chooses (19)", {lst_standing19(0)}, nullptr, {false, 0}, 0, 0},
        {"priority 0 with force", {lst_plain(3, 0)}, fallback(4), {false, 0}, 0, 0},
        {"equal priorities: the lower row", {lst_plain(3, 7), lst_plain(8, 7)}, nullptr, {true, 3}, 1, 0},
        {"a later strictly higher priority", {lst_plain(3, 7), lst_plain(8, 8)}, nullptr, {true, 8}, 1, 1},
        {"a later lower priority", {lst_plain(3, 8), lst_plain(8, 7)}, nullptr, {true, 3}, 1, 0},
        {"force: the first eligible record, any priority", {lst_plain(3, 1), lst_plain(8, 1)}, fallback(3), {true, 3}, 1, 0},
        {"force, then a higher one beats it", {lst_plain(3, 1), lst_plain(8, 2)}, fallback(3), {true, 8}, 1, 1},
        {"the current record of mode 0 sets the base", {lst_plain(0, 9), lst_plain(3, 9)}, nullptr, {false, 0}, 0, 0},
        {"the current record beaten", {lst_plain(0, 9), lst_plain(3, 10)}, nullptr, {true, 3}, 1, 1},
        {"a mode flag without a current record: base 6",
         {lst_plain(3, 6)}, [](LstRig& r) { r.camera.swing_active = 1; }, {false, 0}, 0, 0},
        {"swing: base 6 beaten",
         {lst_plain(3, 7)}, [](LstRig& r) { r.camera.swing_active = 1; }, {true, 3}, 1, 0},
        {"swing exit byte forces", {lst_plain(3, 1)},
         [](LstRig& r) {
             // The swing alone raises the bar to 6, which priority 1 would miss. Its own exit
             // byte, not the fallback transition, is what forces the choice here.
             r.camera.swing_active = 1;
             r.camera.swing_exit = 3;
         },
         {true, 3}, 1, 0},
        {"orbit over class camera 1: its row is the current record", {lst_plain(3, 8), lst_plain(3, 9)},
         [](LstRig& r) {
             // With class_active at 1 under the orbit, row 1 is still the current record. It sets
             // the bar at 9 and is itself skipped, so row 0 with priority 8 loses.
             r.camera.orbit_active = 1;
             r.camera.class_active = 1;
             r.camera.class_id = 3;
             r.camera.class_row = 1;
         },
         {false, 0}, 0, 0},
        {"orbit over a class camera not 1: no current record, base 6", {lst_plain(3, 8), lst_plain(3, 9)},
         [](LstRig& r) {
             // With class_active at 2 row 1 is no longer the current record. The bar falls to 6,
             // both rows pass it, and row 1 wins with 9 over 8.
             r.camera.orbit_active = 1;
             r.camera.class_active = 2;
             r.camera.class_id = 3;
             r.camera.class_row = 1;
         },
         {true, 3}, 1, 1},
        {"scripted without a class camera: no exit byte, no force", {lst_plain(3, 1)},
         [](LstRig& r) {
             // The fallback transition forces a choice only in a mode that uses it as its exit
             // byte. The scripted mode does not, so the 4 has no effect and priority 1 stays under
             // the bar.
             r.camera.scripted_active = 1;
             r.camera.fallback_transition = 4;
         },
         {false, 0}, 0, 0},
        {"activation kind unknown", {lst_plain(3, 9, 5)}, nullptr, {false, 0}, 0, 0},
        {"activation 7: the hero's request is the class", {lst_plain(8, 9, 7)},
         [](LstRig& r) { r.hero.camera_request = 8; }, {true, 8}, 1, 0},
        {"activation 7: another request", {lst_plain(8, 9, 7)}, [](LstRig& r) { r.hero.camera_request = 3; },
         {false, 0}, 0, 0},
        {"activation 4: the hero in the cuboid", {raw_camera(3, camera_blob(9, 4).index(12, 0))}, nullptr,
         {true, 3}, 1, 0},
        {"activation 4: the hero outside it", {raw_camera(3, camera_blob(9, 4).index(12, 1))}, nullptr, {false, 0}, 0, 0},
        {"activation 4: no cuboid", {raw_camera(3, camera_blob(9, 4))}, nullptr, {false, 0}, 0, 0},
        {"activation 4: no volume table", {raw_camera(3, camera_blob(9, 4).index(12, 0))},
         [](LstRig& r) { r.camera.level_views = nullptr; }, {false, 0}, 0, 0},
    });
}

TEST(LevelCameraSelect, TheCurrentRecordIsNeverItsOwnCandidate) {
    // A class camera of class 3 on row 1: row 1 is skipped, the equal row 2
    // does not beat it, the higher row 3 does.
    auto on_row_1 = [](LstRig& r) {
        // Shared by the cases below: row 1 becomes the running camera, and its priority 9 is the
        // bar for the others.
        r.camera.class_active = 1;
        r.camera.class_id = 3;
        r.camera.class_row = 1;
    };
    lst_run({
        {"only the current row", {lst_plain(8, 1), lst_plain(3, 9)}, on_row_1, {false, 0}, 0, 0},
        {"an equal row after it", {lst_plain(8, 1), lst_plain(3, 9), lst_plain(3, 9)}, on_row_1, {false, 0}, 0, 0},
        {"a higher row of the same class", {lst_plain(8, 1), lst_plain(3, 9), lst_plain(3, 10)}, on_row_1,
         {true, 3}, 1, 2},
        {"an exit byte: any other row, even of the same class", {lst_plain(3, 1), lst_plain(3, 9)},
         [&](LstRig& r) {
             // The exit byte takes away the bar of 9, so row 0 wins with priority 1. Row 1 stays
             // out although its priority is higher; otherwise it would be picked again.
             on_row_1(r);
             r.camera.class_exit = 4;
         },
         {true, 3}, 1, 0},
    });
    // The class row names the current record whatever its class: it is
    // skipped even when no record has the mode's class.
    LstRig rig({lst_plain(3, 9)});
    // The only record has priority 9, above both base values, and would win if it were offered as
    // a candidate. The empty result shows that class_row alone takes it out, without a match
    // between class 8 and the record's class 3.
    rig.camera.class_active = 1;
    rig.camera.class_id = 8;  // a class camera whose mode has no record of its own
    rig.camera.class_row = 0;
    EXPECT_EQ(rig.select(), (CameraSelection{false, 0}));
}

// Each class may add a rule of its own to the generic activation test. The records here have
// priority 9 unless a case says otherwise, so a rejection comes from the rule or the volume and
// not from the bar.
TEST(LevelCameraSelect, ClassRules) {
    auto kind = [](uint32_t k) { return [k](LstRig& r) { r.hero.kind = k; }; };
    const RawLevelCamera class1_inside = raw_camera(1, camera_blob(9, 4).index(12, 0));
    // A fly-by with its required state and kind (bytes 48, 52) in cuboid 0.
    auto flyby = [](uint32_t c, int32_t state, int32_t k, uint8_t standing, uint8_t disabled) {
        // Offset 12 names cuboid 0, where the hero stands. In the state and kind fields -1 accepts
        // any value, while 0 is a real requirement, as two of the cases below show.
        CameraBlob b = camera_blob(9, 9);
        b.index(12, 0).index(48, state).index(52, k).byte(56, standing).byte(57, disabled).size(80);
        return raw_camera(c, b);
    };
    auto armed = [](uint32_t a) {
        CameraBlob b = camera_blob(9, 9);
        // Of the three values tried, 0 is not armed, 1 is armed and 2 is started; only 1 lets the
        // record be chosen.
        b.word(32, a).size(64);
        return raw_camera(21, b);
    };
    // Clearing an entry of kind_enabled removes the class's own rule and leaves the generic test.
    // Class 22 with activation 0 is then chosen, while with activation 9 it is not; classes 19 to
    // 21 drop out for the same reason. The index is not the class: 5 goes with class 1, 6 with 14,
    // 8 with 19, 9 with both 20 and 21, and 10 with 22.
    auto disable = [](size_t k) { return [k](LstRig& r) { r.camera.kind_enabled[k] = 0; }; };
    lst_run({
        {"1: the hero and the camera in the cuboid", {class1_inside}, nullptr, {true, 1}, 1, 0},
        {"1: disabled: the generic test alone", {class1_inside}, disable(5), {true, 1}, 1, 0},
        {"1: the hero outside", {raw_camera(1, camera_blob(9, 4).index(12, 1))}, nullptr, {false, 0}, 0, 0},
        {"1: not beating the bar", {raw_camera(1, camera_blob(5, 4).index(12, 0))}, nullptr, {false, 0}, 0, 0},
        {"14: request 80 out of water rejects", {lst_plain(14, 9)},
         [](LstRig& r) { r.hero.camera_request = 80; }, {false, 0}, 0, 0},
        {"14: request 80 under water", {lst_plain(14, 9)},
         [](LstRig& r) {
             // Request 80 rejects class 14 in the case before; the hero's kind 17 lifts that
             // rejection, so both fields have to be set together.
             r.hero.camera_request = 80;
             r.hero.kind = 17;
         },
         {true, 14}, 1, 0},
        {"14: attacking rejects", {lst_plain(14, 9)}, kind(6), {false, 0}, 0, 0},
        {"14: attacking, disabled: generic test", {lst_plain(14, 9)},
         [](LstRig& r) {
             // Kind 6 would reject the record through the rule. With entry 6 cleared the rule is
             // not asked, and activation 0 passes the generic test.
             r.hero.kind = 6;
             r.camera.kind_enabled[6] = 0;
         },
         {true, 14}, 1, 0},
        {"19: in the cuboid, any state", {flyby(19, -1, -1, 0, 0)}, nullptr, {true, 19}, 1, 0},
        {"19: disabled rejects", {flyby(19, -1, -1, 1, 1)}, nullptr, {false, 0}, 0, 0},
        {"19: standing trigger outside every volume",
         {raw_camera(19, camera_blob(1, 9).index(12, 1).byte(56, 1).size(80))}, nullptr, {true, 19}, 1, 0},
        {"19: the required state", {flyby(19, 40, -1, 0, 0)}, [](LstRig& r) { r.hero.state = 40; }, {true, 19}, 1, 0},
        {"19: another state", {flyby(19, 40, -1, 0, 0)}, [](LstRig& r) { r.hero.state = 41; }, {false, 0}, 0, 0},
        {"19: the required kind", {flyby(19, -1, 15, 0, 0)}, kind(15), {true, 19}, 1, 0},
        {"19: another kind", {flyby(19, -1, 15, 0, 0)}, kind(14), {false, 0}, 0, 0},
        {"19: kind 0 is a required kind", {flyby(19, -1, 0, 0, 0)}, kind(1), {false, 0}, 0, 0},
        {"19: state 0 is a required state", {flyby(19, 0, -1, 0, 0)}, [](LstRig& r) { r.hero.state = 1; },
         {false, 0}, 0, 0},
        {"19: no fly-by block", {raw_camera(19, camera_blob(9, 9).index(12, 0).size(79))}, nullptr, {false, 0}, 0, 0},
        {"20: grinding in the cuboid", {flyby(20, -1, -1, 0, 0)}, kind(15), {true, 20}, 1, 0},
        {"20: not grinding", {flyby(20, -1, -1, 0, 0)}, kind(1), {false, 0}, 0, 0},
        {"20: not grinding, forced", {flyby(20, -1, -1, 0, 0)},
         [](LstRig& r) { r.camera.fallback_transition = 1; }, {true, 20}, 1, 0},
        {"20: a standing trigger rejects", {flyby(20, -1, -1, 1, 0)}, kind(15), {false, 0}, 0, 0},
        {"21: armed", {armed(1)}, nullptr, {true, 21}, 1, 0},
        {"21: not armed", {armed(0)}, nullptr, {false, 0}, 0, 0},
        {"21: started", {armed(2)}, nullptr, {false, 0}, 0, 0},
        {"22: rejects", {lst_plain(22, 9)}, nullptr, {false, 0}, 0, 0},
        {"22: disabled: generic test", {lst_plain(22, 9)}, disable(10), {true, 22}, 1, 0},
        {"22: disabled: no opinion", {lst_plain(22, 9, 9)}, disable(10), {false, 0}, 0, 0},
        {"19: its kind disabled", {raw_camera(19, camera_blob(9, 9).byte(56, 1).size(80))}, disable(8), {false, 0}, 0, 0},
        {"20: its kind disabled", {flyby(20, -1, -1, 0, 0)},
         [](LstRig& r) {
             // Kind 15 satisfies the rule of class 20, so the cleared entry is the only thing left
             // that can reject the record.
             r.hero.kind = 15;
             r.camera.kind_enabled[9] = 0;
         },
         {false, 0}, 0, 0},
        {"21: its kind disabled", {armed(1)}, disable(9), {false, 0}, 0, 0},
        {"17, 18, 23: generic test", {lst_plain(17, 9), lst_plain(18, 10), lst_plain(23, 11)}, nullptr, {true, 23}, 1, 2},
    });
}

TEST(LevelCameraSelect, SideEffectsOfTheRules) {
    // Class 1 with the camera outside the cuboid: blend kind 0, exit byte 2
    // and rates 0.018; with the camera inside, none of them.
    for (const bool camera_inside : {true, false}) {
        LstRig rig({raw_camera(1, camera_blob(9, 4).index(12, 0))});
        // The rates start at zero, so that a written 0.018 can be told from a value that was
        // already there.
        rig.camera.blend.rate_a = rig.camera.blend.rate_b = {};
        // Cuboid 0 reaches 2 to each side of the origin: an eye at (1, 1, 1) is inside it, one at
        // x = 5 outside.
        rig.camera.view.eye = camera_inside ? std::array<Ps2Float, 3>{lst_f(1), lst_f(1), lst_f(1)}
                                            : std::array<Ps2Float, 3>{lst_f(5), lst_f(0), lst_f(0)};
        // Starts at 2, so that both outcomes are visible: kept when the eye is inside, cleared to
        // 0 when it is outside.
        rig.camera.blend.blend_kind = 2;
        EXPECT_EQ(rig.select(), (CameraSelection{true, 1}));
        EXPECT_EQ(rig.camera.blend.blend_kind, camera_inside ? 2 : 0);
        EXPECT_EQ(rig.camera.fallback_transition, camera_inside ? 0 : 2);
        EXPECT_EQ(rig.camera.blend.rate_a, camera_inside ? Ps2Float{} : lst_f(0.018f));
        EXPECT_EQ(rig.camera.blend.rate_b, camera_inside ? Ps2Float{} : lst_f(0.018f));
    }
    // Disabled, the record is chosen by the generic test alone: nothing else changes.
    {
        LstRig rig({raw_camera(1, camera_blob(9, 4).index(12, 0))});
        // The eye is outside the cuboid, the very position that sets the exit byte and the rates
        // when the rule is enabled.
        rig.camera.view.eye = {lst_f(5), lst_f(0), lst_f(0)};
        rig.camera.kind_enabled[5] = 0;
        rig.camera.blend.rate_a = {};
        EXPECT_EQ(rig.select(), (CameraSelection{true, 1}));
        EXPECT_EQ(rig.camera.fallback_transition, 0);
        EXPECT_EQ(rig.camera.blend.rate_a, Ps2Float{});
    }
    // In the scripted mode without a class camera there is no exit byte to set.
    {
        LstRig rig({raw_camera(1, camera_blob(9, 4).index(12, 0))});
        rig.camera.view.eye = {lst_f(5), lst_f(0), lst_f(0)};
        rig.camera.scripted_active = 1;
        EXPECT_EQ(rig.select(), (CameraSelection{true, 1}));
        // Both possible exit bytes are checked, so the value 2 has not simply gone into the other
        // one.
        EXPECT_EQ(rig.camera.class_exit, 0);
        EXPECT_EQ(rig.camera.fallback_transition, 0);
        EXPECT_EQ(rig.camera.blend.rate_a, lst_f(0.018f));
    }
    // Class 21 arms itself while a class-20 fly-by runs, and is chosen once
    // that fly-by is no longer running.
    {
        CameraBlob b = camera_blob(9, 9);
        b.word(32, 0).size(64);
        LstRig rig({raw_camera(20, camera_blob(1, 9).size(80)), raw_camera(21, b)});
        // Row 0 is the running fly-by with priority 1, and row 1 is the class-21 record, not yet
        // armed.
        rig.camera.class_active = 1;
        rig.camera.class_id = 20;
        rig.camera.class_row = 0;
        EXPECT_EQ(rig.select().found, false);
        // The selection writes into the list held by the camera, so the arming survives the call.
        // Building the list again would lose it.
        EXPECT_EQ(rig.camera.level_cameras[1].kind21->first_word, 1u);
        // Priority 9 is above the running row's 1, so it is the running fly-by that holds the
        // record back and not the bar.
        EXPECT_EQ(rig.select().found, false);  // armed but busy
        rig.camera.class_exit = 4;             // forced: chosen although busy
        EXPECT_EQ(rig.select(), (CameraSelection{true, 21}));
        rig.camera.class_exit = 0;
        rig.camera.class_active = 0;
        // The word set by the first call still counts: being chosen once did not use up the
        // arming, and nothing had to arm the record again.
        EXPECT_EQ(rig.select(), (CameraSelection{true, 21}));
    }
}

// Follows a look request from hold to release. While it is held a counter rises until it fires; if
// it is let go earlier, the angle between the view and the hero's facing decides between a reset
// at once and a slow recentring.
TEST(LevelCameraSelect, LookRequest) {
    // Held: the first six ticks turn toward the hero's heading at 4 degrees;
    // the seventh fires (true, 4) without setting level_camera_found.
    {
        LstRig rig;
        rig.hero.camera_request = 4;
        for (int t = 1; t <= 6; ++t) {
            // Cleared before each call, so that the value below must come from this tick and not
            // from an earlier one.
            rig.camera.main.look_turn_rate = {};
            EXPECT_EQ(rig.select(), (CameraSelection{false, 0})) << t;
            EXPECT_EQ(rig.camera.look_request_ticks, t);
            // 4 degrees in radians: 4 * 0.017453292 is about 0.069813.
            EXPECT_EQ(rig.camera.main.look_turn_rate, lst_f(0.06981317f)) << t;
        }
        // Switching from code 4 to 81 in the middle of a hold does not restart the count. Both
        // feed the same counter, which stands at 6, so this is the seventh tick.
        rig.hero.camera_request = 81;
        EXPECT_EQ(rig.select(), (CameraSelection{true, 4}));
        EXPECT_EQ(rig.camera.level_camera_found, 0);
        EXPECT_EQ(rig.camera.look_request_ticks, 0);
        EXPECT_EQ(rig.camera.look_request_seen, 0);
    }
    // Released after three ticks: 90 degrees off resets the camera behind the
    // hero at once; 45 degrees off turns it 8 degrees a tick for 30 ticks.
    for (const float off_deg : {90.0f, 45.0f}) {
        LstRig rig;
        rig.hero.camera_request = 4;
        for (int t = 0; t < 3; ++t) rig.select();
        const float a = off_deg * 0.017453292f;
        // The hero faces +x, so (cos a, sin a) is a view exactly a off his facing. It is set after
        // the held ticks, so that the release tick sees this very angle.
        rig.camera.main.view_forward = lst_v(std::cos(a), std::sin(a), 0);
        // A position that is not behind the hero, and below a non-zero exit byte: a reset has to
        // replace the one and clear the other.
        rig.camera.main.position = lst_v(3, -7, 1);
        rig.camera.class_exit = 3;
        const uint32_t resets = rig.camera.reset_count;
        // The release is a request that is no longer 4 or 81 while look_request_seen is still set
        // from the ticks before.
        rig.hero.camera_request = 0;
        rig.camera.main.look_turn_rate = {};
        EXPECT_EQ(rig.select().found, false);
        EXPECT_EQ(rig.camera.look_request_seen, 0);
        if (off_deg == 90.0f) {
            EXPECT_EQ(rig.camera.reset_count, resets + 1);
            EXPECT_EQ(rig.camera.class_exit, 0);
            EXPECT_EQ(rig.camera.look_recentre_ticks, 0);
            EXPECT_NEAR(rig.camera.main.position.x.to_host(), -4.64f, 1e-4f);  // behind the hero again
            EXPECT_EQ(rig.camera.view.eye[0], rig.camera.main.position.x);
            EXPECT_EQ(rig.camera.main_saved, rig.camera.main);
            continue;
        }
        EXPECT_EQ(rig.camera.reset_count, resets);
        // The release tick is already the first of the 30 turns, so 29 are left after it.
        EXPECT_EQ(rig.camera.look_recentre_ticks, 29);
        // 8 degrees in radians, twice the rate used while the request is held.
        EXPECT_EQ(rig.camera.main.look_turn_rate, lst_f(0.13962634f));
        for (int t = 0; t < 29; ++t) rig.select();
        EXPECT_EQ(rig.camera.look_recentre_ticks, 0);
        // Cleared once the 30 turns are done, so that one turn too many would leave a rate behind.
        rig.camera.main.look_turn_rate = {};
        rig.select();
        EXPECT_EQ(rig.camera.main.look_turn_rate, Ps2Float{});  // the 31st tick turns no more
    }
    // Released at 79.5 and 80.5 degrees off: 80 degrees is the bar.
    for (const auto& [off_deg, reset] : {std::pair{79.5f, false}, std::pair{80.5f, true}}) {
        LstRig rig;
        rig.hero.camera_request = 4;
        // One held tick is enough to set look_request_seen, which the release needs.
        rig.select();
        const float a = off_deg * 0.017453292f;
        // The sine is negated here, so the bar is also tested with the view on the other side of
        // the hero's facing than in the loop above.
        rig.camera.main.view_forward = lst_v(std::cos(a), -std::sin(a), 0);
        rig.hero.camera_request = 0;
        const uint32_t resets = rig.camera.reset_count;
        rig.select();
        EXPECT_EQ(rig.camera.reset_count, resets + (reset ? 1 : 0)) << off_deg;
        EXPECT_EQ(rig.camera.look_recentre_ticks, reset ? 0 : 29) << off_deg;
    }
    // The turn goes toward the hero's heading; a heading whose exponent is
    // all ones reads as the largest float, its cosine as 0.853021.
    for (const uint32_t yaw_bits : {0x3F000000u, 0x7F800000u, 0xFFC00000u}) {
        // The three bit patterns are 0.5, positive infinity and a negative NaN as IEEE floats. The
        // last two have an exponent of all ones and stand for the largest float with their sign.
        LstRig rig;
        rig.record.rotation.z = Ps2Float::from_bits(yaw_bits);
        rig.hero.camera_request = 81;
        // The copy must be taken before the selection turns the camera. It is then turned by the
        // expected rate and direction and serves as the reference.
        FollowCamera model = rig.camera;
        rig.select();
        const bool wild = (yaw_bits & 0x7F800000u) == 0x7F800000u;
        const float a = wild ? ((yaw_bits >> 31) ? -3.4028235e38f : 3.4028235e38f) : 0.5f;
        // The cosine is even, so one constant serves both signs of the largest float, while the
        // sine takes its sign from a.
        camera_turn_toward_direction(model, lst_f(0.06981317f), lst_v(wild ? 0.853021f : std::cos(a), std::sin(a), 0),
                                     {});
        EXPECT_EQ(rig.camera.main.yaw_auto, model.main.yaw_auto) << std::hex << yaw_bits;
        // Without this check two cameras that had both failed to turn would also compare equal.
        EXPECT_NE(rig.camera.main.yaw_auto, Ps2Float{}) << std::hex << yaw_bits;
    }
    // A level with a class-4 record runs the check only through its rule:
    // priority 0 never takes the request; an override skips it.
    {
        LstRig rig({lst_plain(4, 0)});
        rig.hero.camera_request = 4;
        // Seven calls, because the seventh is the one that would fire if the request were counted
        // outside the rule.
        for (int t = 0; t < 7; ++t) EXPECT_EQ(rig.select().found, false);
        LstRig chosen({lst_plain(4, 9)});
        chosen.hero.camera_request = 4;
        for (int t = 0; t < 6; ++t) chosen.select();
        EXPECT_EQ(chosen.select(), (CameraSelection{true, 4}));
        // The same result (true, 4) now comes from row 0 of the list, so the found flag is set;
        // with the empty list at the top of this test it stayed 0.
        EXPECT_EQ(chosen.camera.level_camera_found, 1);
        LstRig look;
        look.camera.look_active = 1;
        look.hero.camera_request = 4;
        // Eight calls are more than the seven a request needs, and the counter below shows that
        // not one of them was counted.
        for (int t = 0; t < 8; ++t) EXPECT_EQ(look.select().found, false);
        EXPECT_EQ(look.camera.look_request_ticks, 0);
    }
}

// The check on its own: the request codes that count, the seventh tick, and
// what the reset behind the hero clears when a request ends 80 degrees or
// more off the hero's facing.
TEST(LookRequestCheck, TheCodesTheSeventhTickAndTheReset) {
    struct Case {
        const char* what;
        uint32_t code;
        uint16_t ticks_before;  // look_request_ticks on entry
        bool fires;
        uint16_t ticks_after;
        uint8_t seen_after;
    };
    // The counter goes up before it is compared: 5 becomes 6 and does not fire, 6 becomes 7 and
    // does. A count of 40 fires as well, so the test is for seven or more, not for exactly seven.
    // Firing sets both the counter and the seen flag back to 0.
    const Case cases[] = {
        {"4, first tick", 4, 0, false, 1, 1},
        {"4, sixth tick", 4, 5, false, 6, 1},
        {"4, seventh tick", 4, 6, true, 0, 0},
        {"81, seventh tick", 81, 6, true, 0, 0},
        {"81, past the seventh", 81, 40, true, 0, 0},
        {"3 counts nothing", 3, 6, false, 0, 0},
        {"80 counts nothing", 80, 6, false, 0, 0},
        {"0 counts nothing", 0, 6, false, 0, 0},
    };
    for (const Case& k : cases) {
        LstRig rig;
        rig.hero.camera_request = k.code;
        // Setting the counter directly reaches any tick with a single call. The seen flag is not
        // set, so the codes that do not count are not taken for the end of a request.
        rig.camera.look_request_ticks = k.ticks_before;
        // Any value above 1 would do: it has to tell a stop at 0 from one step down, 12 to 11.
        rig.camera.look_recentre_ticks = 12;
        const CameraContext ctx = rig.context();
        EXPECT_EQ(look_request_check(rig.camera, ctx, rig.hero), k.fires) << k.what;
        EXPECT_EQ(rig.camera.look_request_ticks, k.ticks_after) << k.what;
        EXPECT_EQ(rig.camera.look_request_seen, k.seen_after) << k.what;
        const bool counted = k.code == 4 || k.code == 81;
        // A counted tick stops the recentring; an uncounted one goes on with it.
        EXPECT_EQ(rig.camera.look_recentre_ticks, counted ? 0 : 11) << k.what;
    }
    // The reset: the class and swing cameras, the fallback transition and the
    // blend are cleared; the camera stands behind the hero, the tracking at
    // his position; the counter the tick reads goes up by one.
    LstRig rig;
    rig.hero.camera_request = 0;
    // Stands in for an earlier held tick; together with request 0 it makes the next call a
    // release.
    rig.camera.look_request_seen = 1;
    rig.camera.main.view_forward = lst_v(-1, 0, 0);  // 180 degrees off the facing (+x)
    // Every field the reset should clear starts non-zero, so that a skipped one is caught below.
    rig.camera.class_active = 1;
    rig.camera.class_exit = 5;
    rig.camera.swing_active = 1;
    rig.camera.swing_exit = 3;
    rig.camera.fallback_transition = 6;
    rig.camera.blend.blend_state = 3;
    // Far from the hero at the origin, so the tracking has to be moved to match his position
    // afterwards.
    rig.camera.track.hero = lst_v(50, 50, 50);
    const uint32_t resets = rig.camera.reset_count;
    const CameraContext ctx = rig.context();
    EXPECT_FALSE(look_request_check(rig.camera, ctx, rig.hero));
    EXPECT_EQ(rig.camera.class_active, 0);
    EXPECT_EQ(rig.camera.class_exit, 0);
    EXPECT_EQ(rig.camera.swing_active, 0);
    EXPECT_EQ(rig.camera.swing_exit, 0);
    EXPECT_EQ(rig.camera.fallback_transition, 0);
    EXPECT_EQ(rig.camera.blend.blend_state, 0);
    EXPECT_EQ(rig.camera.reset_count, resets + 1);
    EXPECT_EQ(rig.camera.track.hero, rig.hero.position);
    // The saved copies have to be taken after the camera has moved; one taken before would still
    // hold the old position.
    EXPECT_EQ(rig.camera.main.saved_position, rig.camera.main.position);
    EXPECT_EQ(rig.camera.main_saved, rig.camera.main);
    EXPECT_EQ(rig.camera.look_recentre_ticks, 0);
    EXPECT_LT(rig.camera.main.position.x.to_host(), 0.0f) << "behind the hero";
}

TEST(LevelCameraSelect, ViewCone) {
    LstRig rig;
    // Up is +z and the view runs from the origin along +x, so the angles of a point follow
    // directly from its coordinates.
    rig.camera.track.up_target = lst_v(0, 0, 1);
    rig.camera.main.view_forward = lst_v(1, 0, 0);
    rig.camera.main.position = lst_v(0, 0, 0);
    // The leading 1 marks the point as present; with 0 it fails as soon as a limit applies, but
    // passes when there is none.
    auto at = [](float x, float y, float z) { return ConePoint{1, lst_v(x, y, z)}; };
    struct Case {
        const char* what;
        // The horizontal and the vertical limit in degrees, where 0 means no limit in that
        // direction.
        float h, v;
        ConePoint p;
        bool inside;
    };
    // The angles in the points are radians: 0.506 is 29 degrees, 0.541 is 31, 0.3316 is 19 and
    // 0.3665 is 21. Each limit is tested on its own and both must hold: (1, 1, 0.1) is only about
    // 4 degrees up but 45 aside, so the limit of 10 rejects it. A point straight up is 90 degrees
    // up, within 100, but has no horizontal direction, so it fails once a horizontal limit is set.
    const Case cases[] = {
        {"no limits", 0, 0, ConePoint{0, {}}, true},
        {"not present", 10, 0, ConePoint{0, lst_v(10, 0, 0)}, false},
        {"ahead", 10, 10, at(10, 0, 0), true},
        {"29 degrees aside, limit 30", 30, 0, at(std::cos(0.506f), std::sin(0.506f), 0), true},
        {"31 degrees aside, limit 30", 30, 0, at(std::cos(0.541f), std::sin(0.541f), 0), false},
        {"behind", 170, 0, at(-10, 0.1f, 0), false},
        {"19 degrees up, limit 20", 0, 20, at(std::cos(0.3316f), 0, std::sin(0.3316f)), true},
        {"21 degrees up, limit 20", 0, 20, at(std::cos(0.3665f), 0, std::sin(0.3665f)), false},
        {"up within, aside beyond", 10, 20, at(1, 1, 0.1f), false},
        {"straight up: no horizontal part", 10, 100, at(0, 0, 5), false},
        {"straight up, vertical limit only", 0, 100, at(0, 0, 5), true},
    };
    for (const Case& c : cases) EXPECT_EQ(point_in_view_cone(rig.camera, lst_f(c.h), lst_f(c.v), c.p), c.inside) << c.what;
}

}  // namespace
}  // namespace qz::game
