// Which behaviour the follow camera's step hands the tick to, and how a
// class or swing camera gives the camera back to the main camera.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/surface_flags.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/camera_rig.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;


// The level-camera selection answers what the test sets (and, on found,
// links the row the way the real selection does); every behaviour call is
// logged by name, the class start with its class and pose.
class FccClasses final : public ClassCameraRoutines {
public:
    CameraSelection answer{};
    uint8_t found_flag = 1;
    uint64_t row = 0;
    std::vector<std::string> log;
    std::optional<CameraPoseRows> entered_pose;

    CameraSelection level_camera_select(FollowCamera& c, const CameraContext&) override {
        log.push_back("select");
        if (answer.found) {
            c.level_camera_found = found_flag;
            c.level_camera_row = row;
        }
        return answer;
    }
    void class_camera_enter(FollowCamera&, const CameraContext&, uint32_t class_id, uint64_t,
                            const CameraPoseRows& pose) override {
        log.push_back("enter " + std::to_string(class_id));
        entered_pose = pose;
    }
    void class_camera_step(FollowCamera&, const CameraContext&) override { log.push_back("class step"); }
    void swing_camera_start(FollowCamera&, const CameraContext&, const CameraPoseRows&) override {
        log.push_back("swing start");
    }
    std::optional<CameraPoseRows> swing_camera_step(FollowCamera&, const CameraContext&) override {
        log.push_back("swing step");
        return std::nullopt;
    }
    std::optional<CameraPoseRows> scripted_camera_step(FollowCamera&, const CameraContext&) override {
        log.push_back("scripted step");
        return std::nullopt;
    }
    std::optional<CameraPoseRows> orbit_camera_step(FollowCamera&, const CameraContext&) override {
        log.push_back("orbit step");
        return std::nullopt;
    }
    void look_start(FollowCamera&, const CameraContext&, const CameraPoseRows&) override {
        log.push_back("look start");
    }
    void look_step(FollowCamera&, const CameraContext&) override { log.push_back("look step"); }
};

struct FccRig : test_support::CameraHeroRig {
    FccClasses classes;

    FollowCamera make() { return follow_camera_new(context(), CameraSettings{}); }
};

// A level camera of class `kind` with a fly-by block.
LevelCamera fcc_fly_by(uint32_t kind, uint8_t standing, uint8_t disabled) {
    LevelCamera r;
    r.record[0] = kind;
    r.kind19_20 = CameraKind19Part{};
    r.kind19_20->standing_trigger() = standing;
    r.kind19_20->disabled() = disabled;
    return r;
}

// A scripted camera hands over to fly-by class 19 only when every condition
// holds; otherwise its own tick runs.
TEST(FollowCameraChoice, ScriptedCameraHandsOverToAStandingFlyBy) {
    struct Case {
        const char* what;
        uint32_t selected;
        uint8_t found_flag, standing, disabled, enabled;
        bool has_block;
        uint64_t row;
        bool hands_over;
    };
    const Case cases[] = {
        {"all conditions", 19, 1, 1, 0, 1, true, 0, true},
        {"class 20", 20, 1, 1, 0, 1, true, 0, false},
        {"not linked", 19, 0, 1, 0, 1, true, 0, false},
        {"not standing", 19, 1, 0, 0, 1, true, 0, false},
        {"disabled", 19, 1, 1, 1, 1, true, 0, false},
        {"kind switched off", 19, 1, 1, 0, 0, true, 0, false},
        {"no fly-by block", 19, 1, 1, 0, 1, false, 0, false},
        {"row past the list", 19, 1, 1, 0, 1, true, 1, false},
    };
    for (const Case& k : cases) {
        FccRig rig;
        FollowCamera c = rig.make();
        c.level_cameras.push_back(fcc_fly_by(19, k.standing, k.disabled));
        if (!k.has_block) c.level_cameras.back().kind19_20.reset();
        c.kind_enabled[8] = k.enabled;
        c.scripted_active = 1;
        c.scripted.end_request = 1;
        c.scripted_pose = {{v4(0, 1, 0), v4(-1, 0, 0), v4(0, 0, 1)}, v4(3, 4, 5, 1)};
        rig.classes.answer = {true, k.selected};
        rig.classes.found_flag = k.found_flag;
        rig.classes.row = k.row;
        follow_camera_step(c, rig.context(), rig.classes);
        const std::vector<std::string> want =
            k.hands_over ? std::vector<std::string>{"select", "enter 19"}
                         : std::vector<std::string>{"select", "scripted step"};
        EXPECT_EQ(rig.classes.log, want) << k.what;
        EXPECT_EQ(c.scripted_active, k.hands_over ? 0 : 1) << k.what;
        // The hand-over drops a pending end; the scripted tick ends nothing
        // here (the fake's tick).
        EXPECT_EQ(c.scripted.end_request, k.hands_over ? 0u : 1u) << k.what;
        if (k.hands_over) {
            ASSERT_TRUE(rig.classes.entered_pose) << k.what;
            EXPECT_EQ(*rig.classes.entered_pose, c.scripted_pose) << k.what;
        }
    }
}

// An active class camera and what the selection offers it.
TEST(FollowCameraChoice, ClassCameraAndTheSelection) {
    enum class Then { kStep, kEnter, kSwing, kMain };
    struct Case {
        const char* what;
        CameraSelection offer;
        uint8_t found_flag, enabled_4, class_exit;
        Then then;
        PendingClass pending;
    };
    const Case cases[] = {
        {"nothing found", {false, 0}, 1, 1, 0, Then::kStep, {}},
        {"class 3 allowed", {true, 3}, 1, 1, 0, Then::kEnter, {}},
        {"class 3 switched off", {true, 3}, 1, 0, 0, Then::kStep, {1, 3}},
        {"class 3 not linked", {true, 3}, 0, 1, 0, Then::kStep, {1, 3}},
        {"class 5 stays pending", {true, 5}, 1, 1, 0, Then::kStep, {1, 5}},
        {"class 5 with an exit", {true, 5}, 1, 1, 3, Then::kMain, {1, 5}},
        {"class 0", {true, 0}, 1, 1, 0, Then::kMain, {}},
        {"class 7", {true, 7}, 1, 1, 0, Then::kSwing, {}},
    };
    for (const Case& k : cases) {
        FccRig rig;
        FollowCamera c = rig.make();
        c.class_active = 1;
        c.class_id = 1;
        c.class_exit = k.class_exit;
        c.kind_enabled[4] = k.enabled_4;
        rig.classes.answer = k.offer;
        rig.classes.found_flag = k.found_flag;
        follow_camera_step(c, rig.context(), rig.classes);
        std::vector<std::string> want{"select"};
        switch (k.then) {
            case Then::kStep: want.push_back("class step"); break;
            case Then::kEnter: want.push_back("enter 3"); break;
            case Then::kSwing: want.push_back("swing start"); break;
            case Then::kMain: break;
        }
        EXPECT_EQ(rig.classes.log, want) << k.what;
        EXPECT_EQ(c.pending_class, k.pending) << k.what;
        // Back at the main camera the class camera is off and its tick counts anew.
        const bool left = k.then == Then::kMain || k.then == Then::kSwing;
        EXPECT_EQ(c.class_active, left ? 0 : 1) << k.what;
        if (k.then == Then::kMain) {
            EXPECT_EQ(c.ticks_in_mode, 0u) << k.what;
        }
    }
}

// The return to the main camera: the exit kind of the ending behaviour and
// the transition byte of the level's class-0 camera choose between a cut
// (full placement behind the hero), a blend with a reset and a blend or no
// blend that keeps the given pose.
TEST(FollowCameraChoice, ReturnToTheMainCamera) {
    enum class End { kPlace, kKeep };
    struct Case {
        const char* what;
        // The behaviour that ends and its exit kinds.
        uint8_t look, swing, class_active;
        uint32_t class_id;
        uint8_t class_exit, swing_exit, fallback;
        std::optional<uint8_t> transition;  // of the class-0 level camera
        uint32_t level_class;
        uint8_t blend_before;
        End end;
        uint8_t blend_after, blend_kind;
        float rate;  // 0: the rates stay
        uint32_t length;
    };
    const Case cases[] = {
        {"cut", 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, End::kPlace, 0, 9, 0, 0},
        {"no transition: cut", 0, 0, 0, 0, 0, 0, 0, std::nullopt, 0, 0, End::kPlace, 0, 9, 0, 0},
        {"exit 2", 0, 0, 0, 0, 0, 0, 2, std::nullopt, 0, 0, End::kPlace, 1, 9, 0, 0},
        {"exit 2 restarts", 0, 0, 0, 0, 0, 0, 2, std::nullopt, 0, 3, End::kPlace, 2, 9, 0, 0},
        {"exit 2, byte 1", 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, End::kPlace, 1, 0, 0.018f, 0},
        {"exit 2, byte 5", 0, 0, 0, 0, 0, 0, 2, 5, 0, 0, End::kPlace, 1, 2, 0, 40},
        {"byte 1", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, End::kPlace, 1, 0, 0.018f, 0},
        {"byte 5", 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, End::kPlace, 1, 2, 0, 40},
        {"exit 3 keeps", 0, 0, 0, 0, 0, 0, 3, std::nullopt, 0, 0, End::kKeep, 0, 9, 0, 0},
        {"exit 3, byte 6", 0, 0, 0, 0, 0, 0, 3, 6, 0, 0, End::kKeep, 1, 0, 0.018f, 0},
        {"exit 5", 0, 0, 0, 0, 0, 0, 5, std::nullopt, 0, 0, End::kKeep, 1, 0, 0.018f, 0},
        {"exit 5, level class 1", 0, 0, 0, 0, 0, 0, 5, std::nullopt, 1, 0, End::kKeep, 1, 0, 0.01f, 0},
        {"byte 3 keeps", 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, End::kKeep, 0, 9, 0, 0},
        {"byte 6", 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, End::kKeep, 1, 0, 0.018f, 0},
        // Where the exit kind comes from.
        {"look over class 1: its exit", 1, 0, 1, 1, 4, 0, 0, 1, 0, 0, End::kPlace, 0, 9, 0, 0},
        {"look alone: none", 1, 0, 0, 1, 4, 0, 0, 1, 0, 0, End::kPlace, 1, 0, 0.018f, 0},
        {"swing: its exit", 0, 1, 0, 0, 0, 4, 0, 1, 0, 0, End::kPlace, 0, 9, 0, 0},
        {"class: its exit", 0, 0, 1, 3, 4, 0, 0, 1, 0, 0, End::kPlace, 0, 9, 0, 0},
        {"class 7: the swing's exit", 0, 0, 1, 7, 0, 4, 0, 1, 0, 0, End::kPlace, 0, 9, 0, 0},
        {"class 0: the fallback", 0, 0, 1, 0, 4, 0, 3, std::nullopt, 0, 0, End::kKeep, 0, 9, 0, 0},
    };
    for (const Case& k : cases) {
        FccRig rig;
        FollowCamera c = rig.make();
        const Ps2Vec placed = c.main.position;
        // The camera stands elsewhere now; a re-anchoring would keep it there.
        c.main.position = v4(3, 3, 2, 1);
        c.look_active = k.look;
        c.swing_active = k.swing;
        c.class_active = k.class_active;
        c.class_id = k.class_id;
        c.class_exit = k.class_exit;
        c.swing_exit = k.swing_exit;
        c.fallback_transition = k.fallback;
        c.level_camera_class = k.level_class;
        c.ticks_in_mode = 12;
        if (k.transition) {
            LevelCamera other;
            other.record[0] = 3;
            other.header.transition = 6;
            LevelCamera main;
            main.header.transition = *k.transition;
            c.level_cameras = {other, main};
        }
        c.blend.blend_state = k.blend_before;
        c.blend.blend_kind = 9;
        c.blend.rate_a = c.blend.rate_b = ps2::kZero;
        const CameraPoseRows pose{{v4(0, 1, 0), v4(-1, 0, 0), v4(0, 0, 1)}, v4(7, -2, 2, 1)};
        follow_camera_return_to_main(c, rig.context(), pose);
        if (k.end == End::kPlace) {
            EXPECT_EQ(c.main.position, placed) << k.what;
            EXPECT_EQ(c.main.saved_forward_ticks, 0) << k.what;
        } else {
            EXPECT_EQ(c.main.position, pose.position) << k.what;
            EXPECT_EQ(c.main.view_forward, pose.rows[0]) << k.what;
            EXPECT_EQ(c.main.view_side, pose.rows[1]) << k.what;
            EXPECT_EQ(c.main.view_up, pose.rows[2]) << k.what;
            EXPECT_EQ(c.main.saved_forward_ticks, 90) << k.what;  // the re-anchoring of kind 0
        }
        EXPECT_EQ(c.blend.blend_state, k.blend_after) << k.what;
        EXPECT_EQ(c.blend.blend_kind, k.blend_kind) << k.what;
        EXPECT_EQ(c.blend.rate_a, f(k.rate)) << k.what;
        EXPECT_EQ(c.blend.rate_b, f(k.rate)) << k.what;
        if (k.length != 0) {
            EXPECT_EQ(c.blend.blend_length, k.length) << k.what;
        }
        EXPECT_EQ(c.class_active, 0) << k.what;
        EXPECT_EQ(c.class_exit, 0) << k.what;
        EXPECT_EQ(c.fallback_transition, 0) << k.what;
        EXPECT_EQ(c.ticks_in_mode, 0u) << k.what;
        EXPECT_EQ(c.main_saved, c.main) << k.what;
    }
}

// With no override the selection's class starts the look (4), the swing
// camera (7, while its kind is on) or a class camera its kind flag allows;
// anything else stays pending.
TEST(FollowCameraChoice, MainCameraAndTheSelection) {
    struct Case {
        const char* what;
        CameraSelection offer;
        size_t flag;  // the kind flag switched off (11: none)
        uint8_t found_flag;
        const char* call;  // "" none
        PendingClass pending;
    };
    const Case cases[] = {
        {"nothing", {false, 0}, 11, 1, "", {}},
        {"class 4", {true, 4}, 11, 0, "look start", {}},
        {"class 7", {true, 7}, 11, 1, "swing start", {}},
        {"class 7 switched off", {true, 7}, 1, 1, "", {1, 7}},
        {"class 1", {true, 1}, 11, 1, "enter 1", {}},
        {"class 1 switched off", {true, 1}, 5, 1, "", {1, 1}},
        {"class 1 not linked", {true, 1}, 11, 0, "", {1, 1}},
        {"class 21", {true, 21}, 11, 1, "enter 21", {}},
        {"class 21 switched off", {true, 21}, 9, 1, "", {1, 21}},
        {"class 5", {true, 5}, 11, 1, "", {1, 5}},
        {"class 6", {true, 6}, 11, 1, "", {1, 6}},
    };
    for (const Case& k : cases) {
        FccRig rig;
        FollowCamera c = rig.make();
        c.fallback_transition = 2;
        if (k.flag < c.kind_enabled.size()) c.kind_enabled[k.flag] = 0;
        rig.classes.answer = k.offer;
        rig.classes.found_flag = k.found_flag;
        follow_camera_step(c, rig.context(), rig.classes);
        std::vector<std::string> want{"select"};
        if (std::string(k.call) != "") want.push_back(k.call);
        EXPECT_EQ(rig.classes.log, want) << k.what;
        EXPECT_EQ(c.pending_class, k.pending) << k.what;
        EXPECT_EQ(c.fallback_transition, std::string(k.call) == "swing start" ? 0 : 2) << k.what;
    }
}

// A running swing camera: the hero's request 7 or his fall keep its exit
// clear; the selection's class 0 ends it, an allowed class camera takes
// over, any other class ends it only once the exit is set.
TEST(FollowCameraChoice, SwingCameraAndTheSelection) {
    enum class Then { kSwing, kEnter, kLeave };
    struct Case {
        const char* what;
        uint32_t request, state;
        CameraSelection offer;
        uint8_t exit_after;
        Then then;
        PendingClass pending;
    };
    const Case cases[] = {
        {"request 7, nothing", 7, 0, {false, 0}, 0, Then::kSwing, {}},
        {"falling, nothing", 0, 6, {false, 0}, 0, Then::kSwing, {}},
        {"neither: the exit is set", 0, 0, {false, 0}, 3, Then::kSwing, {}},
        {"class 0 ends it", 7, 0, {true, 0}, 0, Then::kLeave, {}},
        {"class 1 takes over", 7, 0, {true, 1}, 0, Then::kEnter, {}},
        {"class 5 keeps swinging", 7, 0, {true, 5}, 0, Then::kSwing, {1, 5}},
        {"class 5 with the exit ends it", 0, 0, {true, 5}, 3, Then::kLeave, {1, 5}},
    };
    for (const Case& k : cases) {
        FccRig rig;
        rig.hero.activity_code = k.request;
        rig.hero.state = k.state;
        FollowCamera c = rig.make();
        c.swing_active = 1;
        c.ticks_in_mode = 7;
        rig.classes.answer = k.offer;
        follow_camera_step(c, rig.context(), rig.classes);
        std::vector<std::string> want{"select"};
        if (k.then == Then::kSwing) want.push_back("swing step");
        if (k.then == Then::kEnter) want.push_back("enter 1");
        EXPECT_EQ(rig.classes.log, want) << k.what;
        EXPECT_EQ(c.swing_exit, k.exit_after) << k.what;
        EXPECT_EQ(c.pending_class, k.pending) << k.what;
        EXPECT_EQ(c.swing_active, k.then == Then::kLeave ? 0 : 1) << k.what;
        if (k.then == Then::kLeave) {
            EXPECT_EQ(c.ticks_in_mode, 0u) << k.what;
        }
    }
}

// A class camera handing over to the swing camera (class 7) sets the blend
// by its exit kind and the chosen record's transition byte.
TEST(FollowCameraChoice, ClassCameraToTheSwingCameraBlends) {
    struct Case {
        const char* what;
        uint8_t class_exit;
        std::optional<uint8_t> transition;  // of the chosen record; none: no row
        uint32_t level_class;
        uint8_t blend_after, blend_kind;
        float rate;  // 0: the rates stay
        uint32_t length;  // after the blend stage: the asked 40, and one more of a started orbit blend
    };
    const Case cases[] = {
        {"exit 4: none", 4, 1, 0, 0, 9, 0, 0},
        {"exit 2", 2, 0, 0, 1, 9, 0, 0},
        {"exit 2, byte 5", 2, 5, 0, 1, 2, 0, 41},
        {"byte 1", 0, 1, 0, 1, 0, 0.018f, 0},
        {"byte 5", 0, 5, 0, 1, 2, 0, 41},
        {"exit 5", 5, 0, 0, 1, 0, 0.018f, 0},
        {"exit 5, level class 1", 5, 0, 1, 1, 0, 0.01f, 0},
        {"byte 6", 0, 6, 0, 1, 0, 0.018f, 0},
        {"byte 3: none", 0, 3, 0, 0, 9, 0, 0},
        {"no row counts as byte 3", 0, std::nullopt, 0, 0, 9, 0, 0},
        {"exit 3: none", 3, 0, 0, 0, 9, 0, 0},
    };
    for (const Case& k : cases) {
        FccRig rig;
        FollowCamera c = rig.make();
        c.class_active = 1;
        c.class_id = 1;
        c.class_exit = k.class_exit;
        c.level_camera_class = k.level_class;
        LevelCamera chosen;
        chosen.record[0] = 7;
        chosen.header.transition = k.transition.value_or(0);
        c.level_cameras = {chosen};
        c.blend.blend_state = 0;
        c.blend.blend_kind = 9;
        c.blend.rate_a = c.blend.rate_b = ps2::kZero;
        rig.classes.answer = {true, 7};
        rig.classes.found_flag = 1;
        rig.classes.row = k.transition ? 0 : 5;
        follow_camera_step(c, rig.context(), rig.classes);
        EXPECT_EQ(rig.classes.log, (std::vector<std::string>{"select", "swing start"})) << k.what;
        EXPECT_EQ(c.class_active, 0) << k.what;
        EXPECT_EQ(c.class_exit, 0) << k.what;
        // The blend stage turned a started blend into a running one.
        EXPECT_EQ(c.blend.blend_state, k.blend_after == 0 ? 0 : 3) << k.what;
        EXPECT_EQ(c.blend.blend_kind, k.blend_kind) << k.what;
        EXPECT_EQ(c.blend.rate_a, f(k.rate)) << k.what;
        if (k.length != 0) {
            EXPECT_EQ(c.blend.blend_length, k.length) << k.what;
        }
    }
}

// Leaving the look: a blend back, or a cut while the blend into the look
// still runs and the look points 80 degrees or more from the hero's facing.
TEST(FollowCameraChoice, LeavingTheLookCutsWhenItFacesAway) {
    struct Case {
        const char* what;
        uint32_t request;
        uint8_t blend_before;
        float degrees;  // the look's forward row from the hero's facing, about up
        bool leaves, cuts;
    };
    const Case cases[] = {
        {"request 4 stays", 4, 3, 90, false, false},
        {"request 81 stays", 81, 3, 90, false, false},
        {"no blend: blends back", 0, 0, 90, true, false},
        {"blend running, 79.9 degrees", 0, 3, 79.9f, true, false},
        {"blend running, 80.1 degrees", 0, 3, 80.1f, true, true},
        {"blend running, behind", 0, 3, 180, true, true},
        {"blend running, looking straight down", 0, 3, -1, true, false},
    };
    for (const Case& k : cases) {
        FccRig rig;
        rig.hero.rotation_matrix[0] = v4(1, 0, 0);
        rig.hero.activity_code = k.request;
        FollowCamera c = rig.make();
        c.look_active = 1;
        c.blend.blend_state = k.blend_before;
        const float a = k.degrees * 3.14159265f / 180.0f;
        c.look_pose.rows[0] = k.degrees < 0 ? v4(0, 0, -1) : v4(std::cos(a), std::sin(a), 0);
        follow_camera_step(c, rig.context(), rig.classes);
        EXPECT_EQ(c.look_active, k.leaves ? 0 : 1) << k.what;
        if (!k.leaves) continue;
        EXPECT_EQ(c.ticks_in_mode, 0u) << k.what;
        if (k.cuts) {
            EXPECT_EQ(c.blend.blend_state, 0) << k.what;
        } else {
            EXPECT_EQ(c.blend.blend_state, 3) << k.what;
            EXPECT_EQ(c.blend.rate_a, f(0.018f)) << k.what;
        }
    }
}

// The zone bits of the probes follow the surface the hero stands on: kinds
// 1, 11, 3 and 13 in that order, water clears them, anything else keeps them.
TEST(FollowCameraChoice, ZoneBitsOfTheSurfaceUnderTheHero) {
    struct Case {
        const char* what;
        std::vector<size_t> flags;
        bool water;
        uint32_t bits;
    };
    namespace sf = surface_flag;
    const Case cases[] = {
        {"kind 1", {sf::kBurn}, false, 0x100},
        {"kind 11", {sf::kSurface11}, false, 0xB00},
        {"kind 3", {sf::kLiquid}, false, 0x300},
        {"kind 13", {sf::kDeadlyLiquid}, false, 0xD00},
        {"kind 1 before 11", {sf::kSurface11, sf::kBurn}, false, 0x100},
        {"kind 11 before 3", {sf::kLiquid, sf::kSurface11}, false, 0xB00},
        {"kind 3 before 13", {sf::kDeadlyLiquid, sf::kLiquid}, false, 0x300},
        {"kind 13 before water", {sf::kDeadlyLiquid}, true, 0xD00},
        {"water", {}, true, 0},
        {"another surface keeps them", {sf::kSink}, false, 0x700},
    };
    for (const Case& k : cases) {
        FccRig rig;
        FollowCamera c = rig.make();
        c.zone_bits = 0x700;
        for (size_t f : k.flags) rig.hero.surface_flags[f] = 1;
        rig.hero.in_water = k.water ? 1 : 0;
        follow_camera_step(c, rig.context(), rig.classes);
        EXPECT_EQ(c.zone_bits, k.bits) << k.what;
        EXPECT_EQ(c.zone_query_mask, k.bits | 0xB4u) << k.what;
    }
}

// The probes' mask: 52 under water (kind 17) whatever the surface; 52 in the
// surface swim (kind 18) or the wade (state 115) unless the water's surface
// lies below the last output's height (compared as signed magnitudes, not
// at all when both are zeros); 20 otherwise. The extended mask adds 0x80.
TEST(FollowCameraChoice, TheProbeMaskUnderAndOnTheWater) {
    struct Case {
        const char* what;
        uint32_t kind, state;
        float water, eye;
        uint32_t mask;
    };
    const Case cases[] = {
        {"on foot", 0, 0, 10.0f, 5.0f, 20},
        {"under water, the surface below the eye", 17, 0, 1.0f, 5.0f, 52},
        {"swimming, the surface above the eye", 18, 0, 10.0f, 5.0f, 52},
        {"swimming, the surface below the eye", 18, 0, 1.0f, 5.0f, 20},
        {"swimming, the surface at the eye", 18, 0, 5.0f, 5.0f, 52},
        {"wading, the surface above the eye", 0, 115, 10.0f, 5.0f, 52},
        {"wading, the surface below the eye", 0, 115, -6.0f, -5.0f, 20},
        {"wading, both below zero, the surface above", 0, 115, -4.0f, -5.0f, 52},
        {"swimming, both zero", 18, 0, 0.0f, 0.0f, 52},
        {"swimming, minus zero against zero", 18, 0, -0.0f, 0.0f, 52},
        {"swimming, minus zero against a small height", 18, 0, -0.0f, 0.5f, 20},
    };
    for (const Case& k : cases) {
        FccRig rig;
        FollowCamera c = rig.make();
        rig.hero.state_kind = k.kind;
        rig.hero.state = k.state;
        rig.hero.water_level = f(k.water);
        c.view.eye[2] = f(k.eye);
        follow_camera_step(c, rig.context(), rig.classes);
        EXPECT_EQ(c.query_mask, k.mask) << k.what;
        EXPECT_EQ(c.query_mask_ext, k.mask | 0x80u) << k.what;
    }
}

}  // namespace
}  // namespace qz::game
