/*
 * Command records go through follow_camera_apply_commands and the resulting FollowCamera is
 * compared with a copy that was edited by hand. A CctRig owns the hero, the pad, the camera and a
 * recorder that stands in for the scripted and orbit cameras. State is poked into the rig first,
 * the "before" or "expected" copy is taken next, and only then are the commands applied, so setup
 * values cancel out of the comparison. Since whole cameras are compared, a command that touches a
 * field beyond its own also fails. The last tests cover the obstruction probe, through kind 9
 * records and by direct calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qz-game/src/cameras/camera_commands.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/focus/focus_overlay.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;


// Which scripted and orbit command calls arrived, by kind.
class CctScripted final : public ScriptedCameraCommands {
public:
    // Each call appends its name, the kind and a space, so the string checks order and count as
    // well as which calls arrived. Nothing clears it; a test that wants an empty log builds a new
    // rig.
    std::string calls;
    // The recorder leaves the camera untouched. A start therefore does not set scripted_active,
    // and later commands in the same list still see the value the test put there.
    void scripted_camera_start(FollowCamera&, const CameraContext&, const CameraCommand& k) override {
        calls += "start" + std::to_string(k.kind) + " ";
    }
    void scripted_camera_set(FollowCamera&, const CameraContext&, const CameraCommand& k) override {
        calls += "set" + std::to_string(k.kind) + " ";
    }
    void scripted_camera_end_request(FollowCamera&, const CameraCommand& k) override {
        calls += "end" + std::to_string(k.kind) + " ";
    }
    void orbit_camera_command(FollowCamera&, const CameraContext&, const CameraCommand& k) override {
        calls += "orbit" + std::to_string(k.kind) + " ";
    }
};

// A hero at the origin facing +x, the camera behind him (no probes).
struct CctRig {
    HeroRecord hero;
    PadState pad;
    CctScripted scripted;
    FollowCamera camera;

    // The hero is placed before the context goes to follow_camera_new, because the camera's
    // starting place depends on where he stands: the tests below rely on the eye being 4.64 behind
    // him.
    CctRig() {
        hero.position = v4(0, 0, 0, 1);
        camera = follow_camera_new(context(0), CameraSettings{});
    }
    // The context carries plain pointers into this rig, so it must not outlive the rig. Tag 0 is
    // used once, for building the camera; commands run under the default tag 1.
    CameraContext context(uint64_t tag = 1) {
        CameraContext c;
        c.tag = tag;
        c.hero = &hero;
        c.pad = &pad;
        return c;
    }
    // The list goes in as one call with a fresh context, so changes a test made to the hero or the
    // pad since construction are seen.
    void apply(const std::vector<CameraCommand>& list) {
        follow_camera_apply_commands(camera, list, context(), scripted);
    }
};

CameraCommand cct_command(uint8_t kind, uint8_t option = 0) { return CameraCommand{.kind = kind, .option = option}; }

// The five behaviours that override the main camera.
void cct_set_override(FollowCamera& c, int which) {
    // Only the active flag is set, with none of the state that a running camera of that sort would
    // hold. The indices 0 to 4 are shared by the override loop and by CctReport::override_which.
    switch (which) {
        case 0: c.orbit_active = 1; break;
        case 1: c.scripted_active = 1; break;
        case 2: c.look_active = 1; break;
        case 3: c.swing_active = 1; break;
        // Index 4 lands here, as would a number outside the range.
        default: c.class_active = 1; break;
    }
}

TEST(CameraCommandRecord, ValuesSitAtTheirByteOffsets) {
    // Offsets given to the put and at calls count from the start of the 48-byte record. The head
    // takes bytes 0 to 3 and payload starts at byte 4, so record byte n is payload[n - 4].
    static_assert(sizeof(CameraCommand) == 48);
    CameraCommand k = cct_command(19, 4);
    // The 16-bit value shares bytes 2 and 3 with option2 and option3: -2 is 0xFFFE, stored low
    // byte first as 0xFE then 0xFF.
    k.put_i16_at_2(-2).put_u32(4, 0x04030201u).put_u64(40, 0x1122334455667788ull).put_f32(8, ps2::kOne);
    EXPECT_EQ(k.option2, 0xFE);
    EXPECT_EQ(k.option3, 0xFF);
    EXPECT_EQ(k.i16_at_2(), -2);
    EXPECT_EQ(k.payload[0], 0x01);
    EXPECT_EQ(k.payload[3], 0x04);
    EXPECT_EQ(k.u32_at(4), 0x04030201u);
    EXPECT_EQ(k.f32_at(8), ps2::kOne);
    EXPECT_EQ(k.u64_at(40), 0x1122334455667788ull);
    // The 8-byte value at 40 fills bytes 40 to 47, the last of the record. Its top byte 0x11 is at
    // byte 47, which is payload[43].
    EXPECT_EQ(k.payload[43], 0x11);
    // Past the end or into the head.
    EXPECT_DEATH((void)k.u32_at(45), "camera command: a 4-byte value at byte 45");
    // 41 + 8 is 49, one byte more than the record holds. The last case fails at the other end,
    // because byte 2 still belongs to the head.
    EXPECT_DEATH((void)k.u64_at(41), "camera command: a 8-byte value at byte 41");
    EXPECT_DEATH((void)k.u32_at(2), "camera command: a 4-byte value at byte 2");
}

// Every kind once on a camera without an override and once under each of
// the five overrides: what it changes, and whether an override stops it.
struct CctRow {
    const char* name;
    // The record is kept by value, so the chained put calls on a temporary in cct_rows are
    // finished and copied before that temporary goes away.
    CameraCommand command;
    bool under_override;  // acts while an override is active
    // Receives the untouched camera for values the command derives from existing state, and edits
    // the expected copy. A field left alone here is thereby required to stay unchanged.
    std::function<void(const FollowCamera& before, FollowCamera& expected)> effect;
};

std::vector<CctRow> cct_rows() {
    std::vector<CctRow> rows;
    // With an empty effect, under_override makes no difference: the expected camera equals the one
    // before on both paths.
    rows.push_back({"7 does nothing", cct_command(7), true, [](const FollowCamera&, FollowCamera&) {}});
    // Distance is read from byte 4 and its rate from byte 8. With option 0 this is only a request,
    // and base_distance must keep its value.
    rows.push_back({"10 distance", cct_command(10).put_f32(4, f(7.5f)).put_f32(8, f(0.1f)), false,
                    [](const FollowCamera&, FollowCamera& e) {
                        e.main.distance_request = f(7.5f);
                        e.main.distance_rate = f(0.1f);
                        e.main.distance_requested = 1;
                    }});
    // Option 1 makes the same request and also writes 7.5 to base_distance at once.
    rows.push_back({"10 distance and base", cct_command(10, 1).put_f32(4, f(7.5f)).put_f32(8, f(0.1f)),
                    false, [](const FollowCamera&, FollowCamera& e) {
                        e.main.distance_request = f(7.5f);
                        e.main.distance_rate = f(0.1f);
                        e.main.distance_requested = 1;
                        e.main.base_distance = f(7.5f);
                    }});
    rows.push_back({"11 eye height", cct_command(11).put_f32(4, f(3.25f)).put_f32(8, f(0.2f)), false,
                    [](const FollowCamera&, FollowCamera& e) {
                        e.main.eye_height_request = f(3.25f);
                        e.main.eye_height_rate = f(0.2f);
                        e.main.eye_height_requested = 1;
                    }});
    // The main camera's reference is its arm, from the hero back to the eye.
    rows.push_back({"12 at right angles", cct_command(12).put_f32(4, f(0.05f)).put_f32(16, ps2::kOne), false,
                    [](const FollowCamera&, FollowCamera& e) {
                        // The direction sits at bytes 12, 16 and 20, here (0, 1, 0), and the arm
                        // points along -x on the ground plane. They are a quarter turn apart,
                        // which signed_turn_fraction maps to a size of 1; the side gives the sign.
                        e.main.look_turn_rate = f(0.05f);
                        e.main.yaw_auto = ps2::kOne;
                    }});
    rows.push_back({"12 at right angles the other way",
                    cct_command(12).put_f32(4, f(0.05f)).put_f32(16, -ps2::kOne), false,
                    [](const FollowCamera&, FollowCamera& e) {
                        e.main.look_turn_rate = f(0.05f);
                        e.main.yaw_auto = -ps2::kOne;
                    }});
    // The direction (-1, 0, 0) equals the arm's flat direction. The turn comes out as pi, wraps to
    // -pi and is -2 in quarter turns, and 2v - v*v gives -4 - 4 = -8. A limit of 0 at byte 8 means
    // no limit, so this value is accepted.
    rows.push_back({"12 along the arm, limit 0", cct_command(12).put_f32(4, f(0.05f)).put_f32(12, -ps2::kOne),
                    false, [](const FollowCamera&, FollowCamera& e) {
                        e.main.look_turn_rate = f(0.05f);
                        e.main.yaw_auto = f(-8.0f);
                    }});
    // The same direction with limit 1 is refused, because a turn of size pi is beyond it. Only
    // yaw_auto is skipped; the turn rate is still stored.
    rows.push_back({"12 along the arm, beyond the limit",
                    cct_command(12).put_f32(4, f(0.05f)).put_f32(8, ps2::kOne).put_f32(12, -ps2::kOne), false,
                    [](const FollowCamera&, FollowCamera& e) { e.main.look_turn_rate = f(0.05f); }});
    // A rate of 0 drops the whole command, so even the valid direction in it leaves yaw_auto
    // alone.
    rows.push_back({"12 rate 0", cct_command(12).put_f32(16, ps2::kOne), true,
                    [](const FollowCamera&, FollowCamera&) {}});
    // A point to the hero's left: the direction from the eye turns left.
    rows.push_back({"13 a point", cct_command(13).put_f32(4, f(0.04f)).put_f32(12, f(-4.64f)).put_f32(16, ps2::kOne),
                    false, [](const FollowCamera&, FollowCamera& e) {
                        // The point is (-4.64, 1, 0) and the eye is at (-4.64, 0, 2), so the
                        // direction between them is (0, 1, -2). Its vertical part does not count,
                        // which leaves a quarter turn from the arm and the value 1.
                        e.main.look_turn_rate = f(0.04f);
                        e.main.yaw_auto = ps2::kOne;
                    }});
    rows.push_back({"14 focus height", cct_command(14).put_f32(4, f(0.5f)).put_f32(8, f(0.3f)), false,
                    [](const FollowCamera&, FollowCamera& e) {
                        e.main.focus_height_requested = 1;
                        e.main.focus_height_rate = f(0.3f);
                        e.main.focus_height_request = f(0.5f);
                    }});
    // With option 1 the height is relative: 0.5 is added to the focus height in main_saved, not to
    // the one in main. That is why the effect needs the camera from before.
    rows.push_back({"14 over the saved height", cct_command(14, 1).put_f32(4, f(0.5f)).put_f32(8, f(0.3f)),
                    false, [](const FollowCamera& b, FollowCamera& e) {
                        e.main.focus_height_requested = 1;
                        e.main.focus_height_rate = f(0.3f);
                        e.main.focus_height_request = b.main_saved.focus_height + f(0.5f);
                    }});
    // The tag is read from byte 8 and the row from byte 16, both as 8-byte values. The command
    // also takes effect under an override.
    rows.push_back({"15 look at", cct_command(15).put_u64(8, 1).put_u64(16, 77), true,
                    [](const FollowCamera&, FollowCamera& e) {
                        e.watched_tag = 1;
                        e.watched_row = 77;
                    }});
    rows.push_back({"16 both springs", cct_command(16).put_f32(4, f(0.04f)).put_f32(8, f(0.3f)), false,
                    [](const FollowCamera&, FollowCamera& e) {
                        e.main.focus_stiffness = f(0.04f);
                        e.main.focus_damping = f(0.3f);
                    }});
    // The stiffness at byte 4 is 0 here, which keeps the current stiffness instead of setting it
    // to 0.
    rows.push_back({"16 damping only", cct_command(16).put_f32(8, f(0.3f)), false,
                    [](const FollowCamera&, FollowCamera& e) { e.main.focus_damping = f(0.3f); }});
    // The two low bits are added to the lock and the others stay. The test starts from a lock of
    // 4, so the result must be 7; a plain assignment of 3 would fail.
    rows.push_back({"17 lock", cct_command(17), false,
                    [](const FollowCamera&, FollowCamera& e) { e.main.look_lock |= 3u; }});
    rows.push_back({"18 smooth", cct_command(18), false,
                    [](const FollowCamera&, FollowCamera& e) { e.main.smooth_look = 1; }});
    // The value is signed and sits in the head at bytes 2 and 3. -300 is 0xFED4, so a reader that
    // took one byte or dropped the sign would not match.
    rows.push_back({"19 arm follow", cct_command(19).put_i16_at_2(-300), false,
                    [](const FollowCamera&, FollowCamera& e) { e.main.arm_follow = -300; }});
    // The forward direction is copied as it is when the command runs, together with a count of 90
    // ticks.
    rows.push_back({"20 keep forward", cct_command(20), false, [](const FollowCamera& b, FollowCamera& e) {
                        e.main.saved_forward_ticks = 90;
                        e.main.saved_forward = b.main.view_forward;
                    }});
    rows.push_back({"21 idle ticks", cct_command(21).put_u32(4, 123), true,
                    [](const FollowCamera&, FollowCamera& e) { e.look_idle_ticks = 123; }});
    // The rig fills in no level camera records, so row 0 is already past the list and the command
    // must leave the camera as it was.
    rows.push_back({"22 no record", cct_command(22).put_u64(16, 0), true, [](const FollowCamera&, FollowCamera&) {}});
    rows.push_back({"25 no record", cct_command(25).put_u64(8, 3), true, [](const FollowCamera&, FollowCamera&) {}});
    return rows;
}

TEST(CameraCommands, EachKindWithAndWithoutAnOverride) {
    for (const CctRow& row : cct_rows()) {
        SCOPED_TRACE(row.name);
        {
            CctRig rig;
            // A nonzero starting lock makes kind 17 show that it merges its bits. It is set before
            // the copy below, so it belongs to the state before the command.
            rig.camera.main.look_lock = 4;
            const FollowCamera before = rig.camera;
            FollowCamera expected = before;
            row.effect(before, expected);
            rig.apply({row.command});
            EXPECT_TRUE(rig.camera == expected);
            // Already covered by the comparison above, but on a failure this one reports the main
            // cameras themselves and not just a false condition.
            EXPECT_EQ(rig.camera.main, expected.main);
            // None of the kinds in the table may reach the scripted or orbit interface.
            EXPECT_EQ(rig.scripted.calls, "");
        }
        for (int which = 0; which < 5; ++which) {
            SCOPED_TRACE(which);
            CctRig rig;
            // The flag has to be set before the copy is taken, or it would show up as a change
            // made by the command.
            cct_set_override(rig.camera, which);
            const FollowCamera before = rig.camera;
            FollowCamera expected = before;
            // For a kind that an override stops, the expected camera stays equal to the one
            // before, so the command must have no effect at all.
            if (row.under_override) row.effect(before, expected);
            rig.apply({row.command});
            EXPECT_TRUE(rig.camera == expected);
            EXPECT_EQ(rig.camera.main, expected.main);
        }
    }
}

TEST(CameraCommands, AnEmptyListAndTheOrderOfAList) {
    CctRig rig;
    const FollowCamera before = rig.camera;
    rig.apply({});
    EXPECT_TRUE(rig.camera == before);
    // In list order: the later request wins.
    rig.apply({cct_command(21).put_u32(4, 5), cct_command(21).put_u32(4, 9)});
    // Both records write the same field. Handling the list backwards would leave 5 here.
    EXPECT_EQ(rig.camera.look_idle_ticks, 9u);
}

// Kind 26 acts only while the swing camera runs.
// Kinds 22 to 25 adjust the blocks of a level camera record: the focus
// overlay's distance and eye height (22) and its suspend word (23), the
// fly-by's standing trigger (24, which also clears disabled) and disabled
// (25, only while class camera 19 runs alone). A row past the list or a
// record without the block is left alone.
TEST(CameraCommands, LevelCameraRecordAdjustments) {
    enum class Block { kFocus, kFlyBy };
    struct Case {
        const char* what;
        CameraCommand command;
        Block block;
        bool has_block;
        int state;  // 0 idle, 1 class 19 alone, 2 class 19 with the look, 3 class 20
        bool acts;
    };
    // The row's place in the record depends on the kind: byte 16 for kind 22, whose bytes 4 and 8
    // hold its two values, and byte 8 for kinds 23 to 25.
    auto row_at = [](uint8_t kind, size_t offset, uint64_t row) { return cct_command(kind).put_u64(offset, row); };
    const CameraCommand k22 = row_at(22, 16, 1).put_f32(4, f(6.5f)).put_f32(8, f(1.75f));
    const Case cases[] = {
        {"22", k22, Block::kFocus, true, 0, true},
        {"22 under an override", k22, Block::kFocus, true, 2, true},
        {"22 without the block", k22, Block::kFocus, false, 0, false},
        {"22 past the list", row_at(22, 16, 2).put_f32(4, f(6.5f)), Block::kFocus, true, 0, false},
        {"23", row_at(23, 8, 1), Block::kFocus, true, 0, true},
        {"23 without the block", row_at(23, 8, 1), Block::kFocus, false, 0, false},
        {"23 past the list", row_at(23, 8, 9), Block::kFocus, true, 0, false},
        {"24", row_at(24, 8, 1), Block::kFlyBy, true, 0, true},
        {"24 without the block", row_at(24, 8, 1), Block::kFlyBy, false, 0, false},
        {"24 past the list", row_at(24, 8, 2), Block::kFlyBy, true, 0, false},
        {"25 idle", row_at(25, 8, 1), Block::kFlyBy, true, 0, false},
        {"25 class 19 alone", row_at(25, 8, 1), Block::kFlyBy, true, 1, true},
        {"25 class 19 with the look", row_at(25, 8, 1), Block::kFlyBy, true, 2, false},
        {"25 class 20", row_at(25, 8, 1), Block::kFlyBy, true, 3, false},
        {"25 without the block", row_at(25, 8, 1), Block::kFlyBy, false, 1, false},
        {"25 past the list", row_at(25, 8, 2), Block::kFlyBy, true, 1, false},
    };
    for (const Case& k : cases) {
        CctRig rig;
        FollowCamera& c = rig.camera;
        LevelCamera r;
        // Only the block named by the case is filled in. Where has_block is false both stay empty,
        // and the command must neither create one nor write elsewhere.
        if (k.has_block && k.block == Block::kFocus) r.kind18 = formats::CameraParams18{};
        if (k.has_block && k.block == Block::kFlyBy) {
            r.kind19_20 = CameraKind19Part{};
            // 24 clears it, 25 sets it.
            r.kind19_20->disabled() = k.command.kind == 24 ? 1 : 0;
        }
        // The record under test is row 1, behind an empty row 0, so a wrong index shows up as a
        // difference. With two records, rows 2 and 9 are past the list.
        c.level_cameras = {LevelCamera{}, r};
        c.class_active = k.state != 0 ? 1 : 0;
        // State 0 also gets class_id 19 while class_active is 0. The case "25 idle" thus shows
        // that the id alone is not enough for kind 25.
        c.class_id = k.state == 3 ? 20 : 19;
        c.look_active = k.state == 2 ? 1 : 0;
        // Taken after the block and the flags are in place, so that only the command's own writes
        // have to be added below.
        FollowCamera expected = c;
        rig.apply({k.command});
        if (k.acts) {
            LevelCamera& e = expected.level_cameras[1];
            switch (k.command.kind) {
                case 22:
                    // FocusOverlay is a view over the block: assigning through its accessors
                    // changes the expected record itself, even though the view is a temporary.
                    FocusOverlay(*e.kind18).distance() = f(6.5f);
                    FocusOverlay(*e.kind18).eye_height() = f(1.75f);
                    break;
                case 23: FocusOverlay(*e.kind18).suspend() = 1; break;
                case 24:
                    e.kind19_20->standing_trigger() = 1;
                    e.kind19_20->disabled() = 0;
                    break;
                default: e.kind19_20->disabled() = 1; break;
            }
        }
        EXPECT_EQ(c.level_cameras, expected.level_cameras) << k.what;
        // The full comparison also proves that the flags and row 0 were left alone.
        EXPECT_TRUE(c == expected) << k.what;
    }
}

TEST(CameraCommands, TheSwingOverrideOnlyWhileSwinging) {
    const CameraCommand k = cct_command(26).put_f32(4, f(1.25f));
    CctRig idle;
    const FollowCamera before = idle.camera;
    // Without a running swing camera the command is dropped, and no heading is kept for a later
    // swing.
    idle.apply({k});
    EXPECT_TRUE(idle.camera == before);
    CctRig swinging;
    swinging.camera.swing_active = 1;
    swinging.apply({k});
    EXPECT_EQ(swinging.camera.swing_heading_override, 1);
    EXPECT_EQ(swinging.camera.swing_override_heading, f(1.25f));
    // The record supplies only the heading, at byte 4. Look height, distance and height are set to
    // the fixed figures 2, 7 and 2.
    EXPECT_EQ(swinging.camera.swing_look_height, ps2::kTwo);
    EXPECT_EQ(swinging.camera.swing_distance, f(7.0f));
    EXPECT_EQ(swinging.camera.swing_height, ps2::kTwo);
    // The camera's digest carries the override and its heading.
    auto digest_of = [](const FollowCamera& c) { return Digest{}.add(c).finish(); };
    CctRig other;
    other.camera.swing_active = 1;
    other.apply({cct_command(26).put_f32(4, f(-0.5f))});
    // This copy differs from the swinging camera in the flag alone, while `other` ran the same
    // command with heading -0.5 instead of 1.25. Two unequal digests therefore show that the flag
    // and the heading each count.
    FollowCamera flag_only = swinging.camera;
    flag_only.swing_heading_override = 0;
    EXPECT_NE(digest_of(swinging.camera), digest_of(flag_only));
    EXPECT_NE(digest_of(swinging.camera), digest_of(other.camera));
}

// The scripted and orbit kinds go to their cameras: 5 only while the
// scripted camera runs, 27 only while it does not.
TEST(CameraCommands, ScriptedAndOrbitKindsReachTheirCameras) {
    struct Case {
        uint8_t scripted_active;
        const char* calls;
    };
    // One list holds both conditional kinds, so the three cases below differ only in whether
    // "end5" and "start27" appear.
    const std::vector<CameraCommand> list = {cct_command(0), cct_command(1), cct_command(2), cct_command(3),
                                             cct_command(4), cct_command(5), cct_command(8), cct_command(27)};
    for (const Case& c : {Case{0, "start0 set1 set2 set3 set4 orbit8 start27 "},
                          Case{1, "start0 set1 set2 set3 set4 end5 orbit8 "},
                          Case{2, "start0 set1 set2 set3 set4 orbit8 "}}) {
        CctRig rig;
        // Kind 5 needs exactly 1 and kind 27 exactly 0. With the value 2 neither gets through, so
        // testing for nonzero would not be the same rule.
        rig.camera.scripted_active = c.scripted_active;
        rig.apply(list);
        EXPECT_EQ(rig.scripted.calls, c.calls) << int(c.scripted_active);
    }
}

// Kind 6 puts the main camera back behind the hero: the class and swing
// cameras and the blend end; an orbit, scripted or look camera stays.
TEST(CameraCommands, TheResetToTheMainCamera) {
    CctRig rig;
    rig.camera.class_active = rig.camera.class_exit = 1;
    rig.camera.swing_active = rig.camera.swing_exit = 1;
    rig.camera.fallback_transition = 3;
    rig.camera.blend.blend_state = 3;
    rig.camera.orbit_active = rig.camera.scripted_active = rig.camera.look_active = 1;
    // The hero moves after the camera was built at the origin, so a reset that reused the old
    // place would fail the position checks below.
    rig.hero.position = v4(10, 2, 0, 1);
    rig.apply({cct_command(6)});
    const FollowCamera& c = rig.camera;
    EXPECT_EQ(c.class_active + c.class_exit + c.swing_active + c.swing_exit + c.fallback_transition, 0);
    EXPECT_EQ(c.blend.blend_state, 0);
    // All three flags were set to 1, so a sum of 3 means that none was cleared.
    EXPECT_EQ(c.orbit_active + c.scripted_active + c.look_active, 3);
    // Behind the hero where he stands now.
    EXPECT_EQ(c.main.position.x, f(10.0f - 4.64f));
    EXPECT_EQ(c.main.position.y, f(2.0f));
    // The saved copy and the view's eye must follow the reset too, otherwise they would still
    // describe the place the camera left.
    EXPECT_EQ(c.main_saved, c.main);
    EXPECT_EQ(c.view.eye, (std::array<Ps2Float, 3>{c.main.position.x, c.main.position.y, c.main.position.z}));
    EXPECT_EQ(c.main.saved_position, c.main.position);
    EXPECT_EQ(c.track.hero, rig.hero.position);
}

// Kind 9: a reset arms the reports; a report of an obstruction in view
// raises the fade and takes the distance; the figures' edges.
struct CctReport {
    const char* name;
    Ps2Vec a, b;
    // Written to sticks[1] of the pad. Its size decides, not its sign: 0.05 still lets a report
    // through and 0.06 does not.
    float stick;
    int override_which;  // -1 none
    bool taken;
};

TEST(CameraCommands, ObstructionReports) {
    // The camera at (-4.64, 0, 2) looks along +x and a little down at the
    // hero; the reports' segments rise ahead of it.
    const Ps2Vec top = v4(2, 0, 2.5f), foot = v4(0, 0, 2.0f);
    // Each refused case breaks one rule. The segment of the "22 long" case measures about 22.6,
    // the accepted one beside it about 21.8. The steep segment rises 2 over 0.5, about 76 degrees.
    // Seen from the eye, A at y = 6 lies about 42 degrees off +x and A at y = 4 about 31.
    const std::vector<CctReport> cases = {
        {"in view, A above B", top, foot, 0.0f, -1, true},
        {"the stick held up", top, foot, 0.06f, -1, false},
        {"the stick held down", top, foot, -0.06f, -1, false},
        {"the stick inside its dead zone", top, foot, -0.05f, -1, true},
        {"under the class camera", top, foot, 0.0f, 4, false},
        {"under the scripted camera", top, foot, 0.0f, 1, false},
        {"A below B", foot, top, 0.0f, -1, false},
        {"A on B", top, top, 0.0f, -1, false},
        {"22 long", v4(22, 0, 7), v4(0, 0, 2), 0.0f, -1, false},
        {"just under 22 long", v4(21.3f, 0, 6.8f), v4(0, 0, 2), 0.0f, -1, true},
        {"steeper than 64 degrees from the view", v4(0.5f, 0, 4.0f), foot, 0.0f, -1, false},
        {"A outside the 36-degree cone", v4(2, 6, 2.5f), v4(0, 6, 2.0f), 0.0f, -1, false},
        {"A inside the 36-degree cone", v4(2, 4, 2.5f), v4(0, 4, 2.0f), 0.0f, -1, true},
    };
    for (const CctReport& t : cases) {
        SCOPED_TRACE(t.name);
        CctRig rig;
        rig.pad.sticks[1] = f(t.stick);
        if (t.override_which >= 0) cct_set_override(rig.camera, t.override_which);
        // The word at byte 8 chooses between the two uses of kind 9: 0 resets the probe and 1
        // reports an obstruction. The reported object is at byte 40.
        const CameraCommand reset = cct_command(9).put_u32(8, 0);
        CameraCommand report = cct_command(9).put_u32(8, 1).put_u64(40, 0xABCD);
        for (size_t i = 0; i < 3; ++i) {
            // A fills bytes 12 to 23 and B bytes 24 to 35, three floats each; w is not sent.
            report.put_f32(12 + 4 * i, t.a[int(i)]);
            report.put_f32(24 + 4 * i, t.b[int(i)]);
        }
        // A fade left over from earlier shows that the reset clears it.
        rig.camera.probe.probe_fade = f(0.5f);
        rig.apply({reset});
        EXPECT_EQ(rig.camera.probe.probe_enabled, 1);
        EXPECT_EQ(rig.camera.probe.probe_fade, ps2::kZero);
        EXPECT_EQ(rig.camera.probe.probe_distance, f(10000.0f));
        rig.apply({report});
        const CameraProbeState& p = rig.camera.probe;
        if (t.taken) {
            EXPECT_EQ(p.probe_hit, 1u);
            EXPECT_EQ(p.probe_object, 0xABCDu);
            EXPECT_EQ(p.probe_fade, f(0.03f));
            // The stored distance runs from the camera to A and is not the segment's length: for
            // `top` it is about 6.66, while the segment is about 2.06 long.
            EXPECT_EQ(p.probe_distance, vec3_length(vec3_sub(t.a, rig.camera.main.position)));
        } else {
            // A refused report leaves the probe just as the reset set it up.
            EXPECT_EQ(p.probe_hit, 0u);
            EXPECT_EQ(p.probe_fade, ps2::kZero);
            EXPECT_EQ(p.probe_distance, f(10000.0f));
        }
    }
}

// A report's segment must be shorter than the probe distance; the fade
// rises by 0.03 a report and stops at 1.0.
TEST(CameraCommands, ObstructionReportsAgainstTheDistanceAndTheFadesTop) {
    CctRig rig;
    // The record's payload is zero, so the word at byte 8 is 0 and this is a reset.
    rig.apply({cct_command(9)});
    auto report = [&] { camera_obstruction_report(rig.camera, 1, v4(2, 0, 2.5f), v4(0, 0, 2.0f), 7, ps2::kZero); };
    rig.camera.probe.probe_distance = f(2.0f);  // the segment is 2.06 long
    report();
    EXPECT_EQ(rig.camera.probe.probe_hit, 0u);
    // 2.06 is now below the limit. Taking the report replaces this figure with the distance from
    // the camera to A, about 6.66, so the next report passes without setting it again.
    rig.camera.probe.probe_distance = f(2.1f);
    report();
    EXPECT_EQ(rig.camera.probe.probe_hit, 1u);
    EXPECT_EQ(rig.camera.probe.probe_fade, f(0.03f));
    report();
    // The expected value is built by the same console addition, since a rounded literal 0.06 need
    // not have the same bits.
    EXPECT_EQ(rig.camera.probe.probe_fade, f(0.03f) + f(0.03f));
    // 0.99 + 0.03 would be 1.02, so the next report has to stop at 1.0.
    rig.camera.probe.probe_fade = f(0.99f);
    report();
    EXPECT_EQ(rig.camera.probe.probe_fade, ps2::kOne);
}

}  // namespace
}  // namespace qz::game
