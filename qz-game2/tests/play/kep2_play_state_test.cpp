/*
 * Checks the play state's conversions and text output against exact expected values: a new pad,
 * the camera's yaw and pitch, the floats handed to the shared view, and the start and trace lines.
 * The float tests build on each other: single values are checked first, then three rows of them,
 * then a whole camera view that combines the rows with the two angles. Most of these compare bit
 * patterns, since the sign of a zero and the result for a NaN are part of what is expected. The
 * two line tests compare text, so field order, rounding and spacing are fixed too.
 */
#include "qz-game2/src/play/kep2_play_state.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace qz::game2 {
namespace {

// Float equality can't tell -0 from +0 and fails for NaN against itself. As bits, -0.0f is
// 0x80000000 and 0.0f is 0, so a lost sign shows.
uint32_t kep2_play_bits(float v) { return std::bit_cast<uint32_t>(v); }

// The two "no" flags are 1 on a new pad, so a default pad needs both set before it stands for the
// same state. The stick and history arrays are compared whole against such a pad.
TEST(Kep2PlayState, NewPadSaysNothingHeld) {
    const game::PadState pad = kep2_pad_state_new();
    EXPECT_EQ(pad.no_buttons, 1);
    EXPECT_EQ(pad.no_direction, 1);
    game::PadState zero;
    zero.no_buttons = 1;
    zero.no_direction = 1;
    EXPECT_EQ(pad.buttons, 0u);
    EXPECT_EQ(pad.frames_seen, 0u);
    EXPECT_EQ(pad.ring_pos, 0);
    EXPECT_EQ(pad.game_sticks, zero.game_sticks);
    EXPECT_EQ(pad.pressed_history, zero.pressed_history);
    const Kep2PlayState state{};
    EXPECT_EQ(state.tick, 0u);
    EXPECT_EQ(state.hero_scale, 1.0f);
    EXPECT_EQ(state.trace, 0);
}

TEST(Kep2PlayState, ForwardRowAngles) {
    struct Case {
        const char* what;
        Kep2Vec3 forward;
        uint32_t yaw, pitch;
    };
    // The expected yaws equal atan2(y, x) and the pitches atan2(-z, horizontal length). For (0.6,
    // 0, -0.8) that is atan2(0.8, 0.6) = 0.9273. A level row has z = +0, and negating it gives the
    // -0 pitch expected here. Straight down has no horizontal part, and its yaw is +0.
    const Case cases[] = {
        {"along +x, level", {1.0f, 0.0f, 0.0f}, kep2_play_bits(0.0f), kep2_play_bits(-0.0f)},
        {"along +y", {0.0f, 1.0f, 0.0f}, kep2_play_bits(1.57079637f), kep2_play_bits(-0.0f)},
        {"along -x", {-1.0f, 0.0f, 0.0f}, kep2_play_bits(3.14159274f), kep2_play_bits(-0.0f)},
        // Looking down: a negative z gives a positive pitch.
        {"down and forward", {0.6f, 0.0f, -0.8f}, kep2_play_bits(0.0f), kep2_play_bits(0.927295208f)},
        {"up and to -y", {0.0f, -0.6f, 0.8f}, kep2_play_bits(-1.57079637f), kep2_play_bits(-0.927295208f)},
        {"straight down", {0.0f, 0.0f, -1.0f}, kep2_play_bits(0.0f), kep2_play_bits(1.57079637f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kep2_play_bits(camera_forward_yaw(c.forward)), c.yaw);
        EXPECT_EQ(kep2_play_bits(camera_forward_pitch(c.forward)), c.pitch);
    }
}

TEST(Kep2PlayState, HandoverFloats) {
    const float max = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        float in;
        uint32_t want;
    };
    // The rows sit on both sides of the exponent limits. An exponent of 0 keeps only the sign, so
    // 0x807fffff becomes 0x80000000, while 0x00800000, one step above the denormals, passes
    // unchanged. An exponent of 255, infinity or NaN alike, becomes the largest finite float with
    // the input's sign.
    const Case cases[] = {
        {"a normal value passes", 0.75f, kep2_play_bits(0.75f)},
        {"the smallest normal passes", std::numeric_limits<float>::min(), 0x00800000u},
        {"a denormal becomes +0", std::bit_cast<float>(0x00000123u), 0x00000000u},
        {"a negative denormal becomes -0", std::bit_cast<float>(0x807fffffu), 0x80000000u},
        {"-0 stays -0", -0.0f, 0x80000000u},
        {"+inf becomes the largest float", std::numeric_limits<float>::infinity(), kep2_play_bits(max)},
        {"-inf becomes the most negative float", -std::numeric_limits<float>::infinity(), kep2_play_bits(-max)},
        {"NaN becomes the largest float", std::bit_cast<float>(0x7fc00000u), kep2_play_bits(max)},
        {"a negative NaN the most negative", std::bit_cast<float>(0xffc00001u), kep2_play_bits(-max)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The plain float and the view word must give the same bits for each input, so a change to
        // one conversion has to be made in the other.
        EXPECT_EQ(kep2_play_bits(kep2_handover_float(c.in)), c.want);
        EXPECT_EQ(kep2_view_word(c.in).bits, c.want);
    }
}

TEST(Kep2PlayState, RowsBecomeFourWideWithZeroW) {
    // Each row carries one value that must change on the way: a negative denormal to -0, a
    // positive denormal to +0, and infinity to 0x7f7fffff. The added fourth word is +0 in all
    // three rows.
    const Kep2Rows rows = {Kep2Vec3{0.0f, 1.0f, std::bit_cast<float>(0x80000001u)},
                           Kep2Vec3{-1.0f, std::bit_cast<float>(0x00400000u), 0.0f},
                           Kep2Vec3{0.5f, -0.25f, std::numeric_limits<float>::infinity()}};
    const auto out = matrix_rows_to_vec4(rows);
    const uint32_t want[3][4] = {{0x00000000u, kep2_play_bits(1.0f), 0x80000000u, 0u},
                                 {kep2_play_bits(-1.0f), 0x00000000u, 0x00000000u, 0u},
                                 {kep2_play_bits(0.5f), kep2_play_bits(-0.25f), 0x7f7fffffu, 0u}};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 4; ++i) {
            // The trace number is the flat index, so 6 means row 1, column 2.
            SCOPED_TRACE(r * 4 + i);
            EXPECT_EQ(out[r][i].bits, want[r][i]);
        }
}

TEST(Kep2PlayState, CameraViewFromThePose) {
    Kep2Camera camera;
    // This forward row points along +y and down, which gives yaw atan2(0.6, 0) = 1.5708 and pitch
    // atan2(0.8, 0.6) = 0.9273, the two angles expected below.
    camera.axis_forward = {0.0f, 0.6f, -0.8f};
    camera.axis_left = {-1.0f, 0.0f, 0.0f};
    camera.axis_up = {0.0f, 0.8f, 0.6f};
    // The y value is a negative denormal, so the eye is also shown to go through the float
    // conversion: it comes out as -0.
    camera.position = {12.5f, std::bit_cast<float>(0x80000010u), 3.0f};
    // Set far from the position, so that an eye taken from the desired position would fail the
    // checks.
    camera.desired_position = {99.0f, 99.0f, 99.0f};
    const game::CameraOutput view = kep2_camera_view(camera);
    EXPECT_EQ(view.eye[0].bits, kep2_play_bits(12.5f));
    EXPECT_EQ(view.eye[1].bits, 0x80000000u);
    EXPECT_EQ(view.eye[2].bits, kep2_play_bits(3.0f));
    // The second vector holds zero, pitch and yaw in that order; swapping the two angles would
    // fail here.
    EXPECT_EQ(view.second[0].bits, 0u);
    EXPECT_EQ(view.second[1].bits, kep2_play_bits(0.927295208f));
    EXPECT_EQ(view.second[2].bits, kep2_play_bits(1.57079637f));
    // One nonzero component per row is enough to fix the row order: forward, left, up.
    EXPECT_EQ(view.rows[0].y.bits, kep2_play_bits(0.6f));
    EXPECT_EQ(view.rows[1].x.bits, kep2_play_bits(-1.0f));
    EXPECT_EQ(view.rows[2].z.bits, kep2_play_bits(0.6f));
    for (const auto& row : view.rows) EXPECT_EQ(row.w.bits, 0u);
    EXPECT_EQ(view.mode_id, 0u);
    EXPECT_EQ(view.mode_extra, 0);
}

TEST(Kep2PlayState, StartLine) {
    // Positions are rounded to one decimal and the yaw to two: 1.26 prints as 1.3 and 0.04 as 0.0.
    EXPECT_EQ(kep2_start_line({1.26f, -3.0f, 0.04f}, 1.5707964f),
              "kep2: Brannik at (1.3, -3.0, 0.0), yaw 1.57: game tick on");
    EXPECT_EQ(kep2_start_line({-120.44f, 7.06f, 2048.0f}, -3.14159274f),
              "kep2: Brannik at (-120.4, 7.1, 2048.0), yaw -3.14: game tick on");
}

TEST(Kep2PlayState, TraceLine) {
    // The fields hold different values so that a swapped pair changes the text. The state prints
    // in hex and the sub-state in decimal. Velocity has three decimals, which keeps -0.0006
    // visible as -0.001, and the animation time has one, so 4.36 prints as 4.4.
    Kep2Hero hero;
    hero.state = 0x29;
    hero.sub_state = 3;
    hero.position = {10.004f, -2.5f, 7.126f};
    hero.velocity = {0.1234f, -0.0006f, 1.5f};
    hero.airborne_ticks = 14;
    hero.height_above_ground = 32.0f;
    hero.slope_angle = 0.3333f;
    hero.slope_ratio = -0.5f;  // not the slope the line shows
    hero.anim_speed = 1.25f;
    hero.contact = 1;
    hero.contact_point = {1.0f, 2.0f, 3.0f};
    hero.contact_normal = {0.0f, -0.6f, 0.8f};
    hero.capsule_lift = 0.2f;
    hero.capsule_height = 1.7f;
    hero.capsule_radius = 0.45f;
    game::HeroAnimQuery anim;
    anim.active_seq = 255;
    anim.target_seq = 12;
    anim.time = formats::Ps2Float::from_host(4.36f);
    Kep2Camera camera;
    camera.position = {-4.0f, 0.5f, 9.875f};
    camera.axis_forward = {0.0f, 0.6f, -0.8f};
    EXPECT_EQ(kep2_trace_line(61, hero, anim, camera),
              "kep2 tick 61: state 0x29/3 pos (10.00, -2.50, 7.13) vel (0.123, -0.001, 1.500) air 14 h 32.00 "
              "slope 0.33 seq 255/12 f 4.4 spd 1.25 cap 1 at (1.00, 2.00, 3.00) n (0.00, -0.60, 0.80) "
              "capsule 0.20/1.70/0.45 cam (-4.00, 0.50, 9.88) yaw 1.57 pitch 0.93");
    const Kep2Hero start = kep2_hero_new({0.0f, 0.0f, 0.0f}, 0.0f);
    const std::string first = kep2_trace_line(0, start, game::HeroAnimQuery{}, camera);
    // A search backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after "vel" is left open.
    EXPECT_EQ(first.rfind("kep2 tick 0: state 0x0/0 pos (0.00, 0.00, 0.00) vel ", 0), 0u) << first;
}

}  // namespace
}  // namespace qz::game2
