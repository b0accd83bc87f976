// The pause frame's boxes on a frame model built in code: the camera, the
// start of a box's sequence, the step and pose, the projection (against a
// plainly written console model) and the sprites with their glint (the
// draws counted on the seed).
#include <gtest/gtest.h>

#include <bit>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/menus/pause/frame/pause_frame.hpp"
#include "qz-game/tests/support/console_model.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::MobyBindPose;
using formats::MobySequence;
using formats::Ps2Vec;
namespace cm = test::console_model;

// Every constant goes through from_host, so the tests compare console numbers with console numbers
// and need no tolerance.
Ps2Float frame_test_f(float v) { return Ps2Float::from_host(v); }
Ps2Vec frame_test_v(float x, float y, float z) { return {frame_test_f(x), frame_test_f(y), frame_test_f(z), frame_test_f(1)}; }

// Four root joints moved by each frame's translations; sequence 0 has two
// frames (steps 0.5 and 0.25), sequence 1 is empty, sequence 2 claims five
// frames but holds two, sequence 3 has none, sequence 4 claims three.
FrameModel frame_test_model() {
    // The tests address the sequences by position, 0 to 4, so the order in which they are listed
    // near the end matters. Appending a sequence is harmless until it reaches index 9, which one
    // start case uses as a number past the table.
    FrameModel m;
    MobyBindPose& c = m.pose;
    c.joint_count = 4;
    for (uint32_t j = 0; j < 4; ++j) {
        Ps2Mat4 id{};
        // The comparisons turn into 1 or 0, which puts ones on the diagonal: each bind matrix is
        // the identity and adds no movement of its own.
        for (size_t k = 0; k < 4; ++k) id[k] = Ps2Vec{frame_test_f(k == 0), frame_test_f(k == 1), frame_test_f(k == 2), frame_test_f(k == 3)};
        c.bind.push_back(id);
        c.joint_records.push_back({frame_test_f(1), frame_test_f(0), frame_test_f(0)});
        c.joint_words.push_back(0);
    }
    // Builds one frame by encoding a spec and reading it back, so the data has the form the real
    // reader produces. The shift moves only x and is the same for all four joints: with shift 0
    // the x values are 0, 10, 20 and 30, with shift 40 they are 40, 50, 60 and 70. The last number
    // of a translation is the joint it belongs to.
    const auto frame = [](float step, int16_t shift) {
        formats::test::FrameSpec s;
        s.step = step;
        s.quats.assign(4, {0, 0, 0, 32767});
        for (int16_t j = 0; j < 4; ++j) s.translations.push_back({int16_t(10 * j + shift), int16_t(3 * j), 0, j});
        return *formats::read_moby_frame(formats::test::encode_frame(s), 0);
    };
    MobySequence s;
    s.frames = {frame(0.5f, 0), frame(0.25f, 40)};
    // Byte 16 is the frame count the sequence claims, which the variants below set apart from the
    // real length of the list. Byte 18 is the value the start test expects back as the trigger
    // count.
    s.header[16] = 2;
    s.header[18] = 9;
    // Copied after the header is filled in, so the variant differs from sequence 0 in its claimed
    // count alone.
    MobySequence claims = s;
    claims.header[16] = 5;
    MobySequence none;
    none.header[16] = 0;
    MobySequence one_more = s;
    one_more.header[16] = 3;
    c.sequences = {s, std::nullopt, claims, none, one_more};
    m.pose_inputs = {{{0}, {1}, {2}, {3}}};
    m.point_scale = frame_test_f(2048);
    return m;
}

// Compares bits, since a constant that is off by one in the last place could still print the same.
// The projection shows their use: the first two scale sideways and upward offsets, the third
// scales depth, the next two scale the result (1024 and 832) and the last two are the screen
// centre (256, 208).
TEST(PauseFrame, TheCameraConstantsAndTheAlternateC1) {
    const PauseFrame f = pause_frame_new(frame_test_model(), false);
    const std::array<uint32_t, 7> bits = {0xBD4B2CB2, 0xBD831494, 0x3D000000, 0x44800000,
                                          0x44500000, 0x43800000, 0x43500000};
    for (size_t k = 0; k < 7; ++k) EXPECT_EQ(f.camera.c[k].bits, bits[k]) << k;
    EXPECT_EQ(pause_frame_new(frame_test_model(), true).camera.c[1].bits, 0xBD865FEEu);
    EXPECT_EQ(f.camera.c[2], frame_test_f(0.03125f));
    EXPECT_EQ(f.camera.c[4], frame_test_f(832));
    EXPECT_FALSE(f.boxes);
    EXPECT_EQ(f.rotation, formats::euler_to_matrix(ps2::kZero, ps2::kZero, ps2::kZero));
    EXPECT_EQ(f.rotation[0].x, ps2::kOne);
    EXPECT_EQ(f.rotation[1].y, ps2::kOne);
}

// Gives each box values that a start does not write: speed 0.5, sequence 7 and flags 3. A test can
// then tell a box left alone from one that was written. The boxes do not exist until emplace is
// called.
PauseFrame frame_test_filled() {
    PauseFrame f = pause_frame_new(frame_test_model(), false);
    f.boxes.emplace();
    for (auto& b : *f.boxes) {
        b.anim.speed = frame_test_f(0.5f);
        b.anim.current_sequence = 7;
        b.anim.advance_flags = 3;
    }
    return f;
}

// A start sets the direction first and checks the sequence afterwards, so a refused start still
// changes the speed to 1 or -1 and leaves the sequence and flags as they were.
TEST(PauseFrame, StartingABoxSequence) {
    struct Case {
        const char* what;
        uint32_t sequence;
        bool backward;
        bool started;
        uint8_t frame, next;
        float step;
    };
    // A backward run begins at the claimed last frame, so it needs that frame in the list: a claim
    // of 5 asks for frame 4 and a claim of 3 for frame 2, while the list ends at frame 1. Forward
    // needs only frames 0 and 1, so the same claim of 5 starts. 256 would become 0 if cut to a
    // byte and would then start sequence 0; it must be refused instead.
    const Case cases[] = {
        {"forward", 0, false, true, 0, 1, 0.5f},
        {"backward", 0, true, true, 1, 1, 0.25f},
        {"absent", 1, false, false, 0, 0, 0},
        {"past the table", 9, false, false, 0, 0, 0},
        {"count past the frame list, backward", 2, true, false, 0, 0, 0},
        {"count past the frame list, forward", 2, false, true, 0, 1, 0.5f},
        {"no frames, forward (frame 255)", 3, false, false, 0, 0, 0},
        {"no frames, backward", 3, true, false, 0, 0, 0},
        {"one frame more than the list, backward", 4, true, false, 0, 0, 0},
        {"256 only turns", 256, true, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PauseFrame f = frame_test_filled();
        pause_frame_box_start(f, 13, c.sequence, c.backward);
        const FrameBox& b = (*f.boxes)[13];
        EXPECT_EQ(b.anim.speed, c.backward ? frame_test_f(-1) : frame_test_f(1)) << c.what;
        if (!c.started) {
            EXPECT_EQ(b.anim.current_sequence, 7) << c.what;
            EXPECT_EQ(b.anim.advance_flags, 3) << c.what;
            continue;
        }
        EXPECT_EQ(b.anim.current_sequence, c.sequence) << c.what;
        EXPECT_EQ(b.anim.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(b.anim.current_frame, c.frame) << c.what;
        // Going backward, the current and the next frame are both the last one, frame 1, and the
        // step 0.25 is that frame's own.
        EXPECT_EQ(b.anim.next_frame, c.next) << c.what;
        EXPECT_EQ(b.anim.step, frame_test_f(c.step)) << c.what;
        // The flags are replaced, not merged: the 3 set beforehand becomes 1, which clears the bit
        // that marks the end of a sequence.
        EXPECT_EQ(b.anim.advance_flags, 1) << c.what;
        EXPECT_EQ(b.anim.trigger_count, 9) << c.what;
        EXPECT_EQ((*f.boxes)[12].anim.speed, frame_test_f(0.5f)) << "other boxes keep theirs";
    }
    // Starting a box before the boxes exist does nothing and does not create them.
    PauseFrame empty = pause_frame_new(frame_test_model(), false);
    pause_frame_box_start(empty, 0, 0, false);
    EXPECT_FALSE(empty.boxes);
}

// Runs a copy of box 0's state beside the real one. The copy uses the library's own advance, so
// the test pins what the step adds to it: settling at the end, skipping held boxes and writing the
// corners.
TEST(PauseFrame, TheStepPosesTheCornersAndStopsAtTheEnd) {
    PauseFrame f = frame_test_filled();
    for (size_t k = 0; k < kPauseFrameBoxes; ++k) pause_frame_box_start(f, k, 0, false);
    (*f.boxes)[5].anim.hold = 1;
    formats::MobyAnimState model = (*f.boxes)[0].anim;
    const formats::MobyAnimState held = (*f.boxes)[5].anim;
    for (int tick = 0; tick < 6; ++tick) {
        pause_frame_step(f);
        formats::anim_advance(model, f.model.pose);
        // Bit 2 says the sequence has ended. The step then fixes the blend and zeroes the speed in
        // the same tick, before posing, so the copy has to do so here too.
        if ((model.advance_flags & 2u) != 0) {
            model.phase = model.speed > ps2::kZero ? ps2::kZero : ps2::kOne;
            model.speed = ps2::kZero;
        }
        EXPECT_EQ((*f.boxes)[0].anim, model) << tick;
        EXPECT_EQ((*f.boxes)[5].anim, held) << "a held box is not advanced";
        // Posed from the state after advancing and settling; the corners must belong to the same
        // tick as the animation state, not to the one before.
        const auto joints = formats::pose_joints_vec(f.model.pose, model, nullptr, f.model.pose_inputs);
        for (size_t k = 0; k < 4; ++k) {
            // Each joint point x 2 (the point scale 2048 / 1024) plus (256, 256, 64).
            const Ps2Vec& c = (*f.boxes)[0].corners[k];
            // Multiply first, then add, each rounded as the console does it; a fused or reordered
            // form could differ in the last bit.
            EXPECT_EQ(c.x, cm::add(cm::mul(joints[k].x, frame_test_f(2)), frame_test_f(256))) << tick << " " << k;
            EXPECT_EQ(c.y, cm::add(cm::mul(joints[k].y, frame_test_f(2)), frame_test_f(256))) << tick << " " << k;
            EXPECT_EQ(c.z, cm::add(cm::mul(joints[k].z, frame_test_f(2)), frame_test_f(64))) << tick << " " << k;
        }
    }
    EXPECT_EQ((*f.boxes)[0].anim.speed, ps2::kZero) << "the sequence ended";
    // Guards against a pose that puts all corners on one point, which the comparisons above would
    // accept if both sides did it.
    EXPECT_NE((*f.boxes)[0].corners[1].x, (*f.boxes)[0].corners[0].x);
}

// A held box whose sequence end is flagged still settles: the blend ends at
// 0 after a forward run, at 1 after a backward or a stopped one; the speed
// becomes 0.
TEST(PauseFrame, ASettledBoxBlendsByItsSpeed) {
    struct Case {
        uint32_t speed_bits;
        Ps2Float blend;
    };
    // The bits are 1, 0, -1 and negative zero. Both zeros must count as not forward and end at 1.
    const Case cases[] = {{0x3F800000u, ps2::kZero}, {0x00000000u, ps2::kOne}, {0xBF800000u, ps2::kOne},
                          {0x80000000u, ps2::kOne}};
    for (const Case& c : cases) {
        PauseFrame f = frame_test_filled();
        pause_frame_box_start(f, 2, 0, false);
        FrameBox& b = (*f.boxes)[2];
        b.anim.hold = 1;
        // Set after the start, because starting resets the flags to 1 and would wipe the end bit.
        b.anim.advance_flags = static_cast<uint8_t>(b.anim.advance_flags | 2u);
        b.anim.speed = Ps2Float::from_bits(c.speed_bits);
        // Halfway between the two possible results, so either answer proves that the blend was
        // written.
        b.anim.phase = frame_test_f(0.5f);
        pause_frame_step(f);
        EXPECT_EQ(b.anim.phase, c.blend) << std::hex << c.speed_bits;
        EXPECT_EQ(b.anim.speed, ps2::kZero) << std::hex << c.speed_bits;
    }
}

// The projection written out one console operation at a time.
std::array<int32_t, 4> frame_test_model_rect(const FrameCamera& cam, const Ps2Vec& p0, const Ps2Vec& p3) {
    const auto& c = cam.c;
    const auto proj = [&](const Ps2Vec& p) {
        const Ps2Float dx = cm::mul(cm::sub(p.x, frame_test_f(256)), frame_test_f(1024));
        const Ps2Float dy = cm::mul(cm::sub(p.y, frame_test_f(256)), frame_test_f(1024));
        const Ps2Float dz = cm::mul(cm::sub(p.z, frame_test_f(64)), frame_test_f(1024));
        const Ps2Float s = cm::div(frame_test_f(1), cm::mul(dx, c[2]));
        return std::array<Ps2Float, 2>{cm::mul(cm::mul(cm::mul(dy, c[0]), s), c[3]),
                                       cm::mul(cm::mul(cm::mul(dz, c[1]), s), c[4])};
    };
    // Divides by 4 by taking 2 off the exponent. Below exponent 3 the result would no longer be a
    // normal number, so it becomes zero with its sign kept.
    const auto q = [](Ps2Float v) {
        return v.exponent() >= 3 ? Ps2Float::from_bits(v.bits - (2u << 23)) : Ps2Float::from_bits(v.bits & 0x80000000u);
    };
    // Cuts toward zero and clamps before the cast, because casting a double outside the int32
    // range is undefined in C++. Exponent 255 is handled by sign: the console treats it as a large
    // ordinary number, but the host reads it as infinity or NaN.
    const auto to_int = [](Ps2Float v) {
        const double d = double(std::bit_cast<float>(v.bits & 0x7FFFFFFFu)) * (v.negative() ? -1 : 1);
        if (v.exponent() == 255) return v.negative() ? INT32_MIN : INT32_MAX;
        if (d >= 2147483648.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return int32_t(d);
    };
    const auto a = proj(p0), b = proj(p3);
    // The position is quartered and then moved to the screen centre. The size is the difference of
    // the two projected points, quartered after the subtraction and without the centre, so it is
    // negative when the second point lies left of or above the first.
    return {to_int(cm::add(q(a[0]), c[5])), to_int(cm::add(q(a[1]), c[6])), to_int(q(cm::sub(b[0], a[0]))),
            to_int(q(cm::sub(b[1], a[1])))};
}

TEST(PauseFrameRect, ProjectsLikeThePlainConsoleModel) {
    const FrameCamera cam = pause_frame_new(frame_test_model(), false).camera;
    // A box straight ahead sits at the centre (256, 208).
    EXPECT_EQ(pause_frame_box_rect(cam, frame_test_v(288, 256, 64), frame_test_v(288, 256, 64)), (std::array<int32_t, 4>{256, 208, 0, 0}));
    // Depth 0: the reciprocal saturates and so do the conversions.
    const auto flat = pause_frame_box_rect(cam, frame_test_v(256, 300, 100), frame_test_v(256, 200, 20));
    EXPECT_EQ(flat, frame_test_model_rect(cam, frame_test_v(256, 300, 100), frame_test_v(256, 200, 20)));
    // The point's y of 300 is 44 to the positive side and the constant is negative, so the
    // saturated reciprocal drives x to the lowest integer. Adding 256 does not change that.
    EXPECT_EQ(flat[0], INT32_MIN);
    // Besides ordinary points, the list has one at depth 0, one just beyond it (256.0001), one
    // behind the camera (x 200) and one with huge coordinates. Eleven points in every ordered pair
    // on two cameras make 242 comparisons.
    const std::vector<Ps2Vec> points = {frame_test_v(288, 256, 64),   frame_test_v(300, 200, 100), frame_test_v(320, 400, 0),   frame_test_v(256, 256, 64),
                                        frame_test_v(257, 300, 70),   frame_test_v(1000, -50, 500), frame_test_v(200, 250, 60),  frame_test_v(288.5f, 256.25f, 64.75f),
                                        frame_test_v(600, 1e20f, -1e20f), frame_test_v(290, 256, 64), frame_test_v(256.0001f, 256, 64)};
    for (const FrameCamera& c : {cam, pause_frame_new(frame_test_model(), true).camera})
        for (const Ps2Vec& a : points)
            for (const Ps2Vec& b : points)
                EXPECT_EQ(pause_frame_box_rect(c, a, b), frame_test_model_rect(c, a, b))
                    << a.x.to_host() << "," << a.y.to_host() << "," << a.z.to_host() << " / " << b.x.to_host() << ","
                    << b.y.to_host() << "," << b.z.to_host();
}

TEST(PauseFramePicture, TheArtSequencesEighthFrameOrFrameZero) {
    HudData d = test::menu_fixture_data();
    d.frame_sizes[47] = {64, 32};
    const FramePicture p = pause_frame_picture(d);
    EXPECT_EQ(p.frame, 47);
    EXPECT_EQ(p.size.width, 64);
    EXPECT_EQ(p.size.height, 32);
    // With 7 frames the last index is 6, so there is no eighth frame and the picture falls back to
    // frame 0.
    d.sequences[0].count = 7;
    EXPECT_EQ(pause_frame_picture(d).frame, 0);
}

struct FrameTestDrawn {
    std::vector<menu_draw::LayerQuad> sprites;
    uint32_t phase = 0;
    uint8_t active = 0;
    uint32_t seed = 0;
};
// The sprite call changes the phase, the active flag and the seed in place. Working on copies in
// the returned struct lets a test check what came out against what it passed in.
FrameTestDrawn frame_test_draw_box(std::array<int32_t, 4> rect, uint8_t extra_rows, uint32_t phase, uint8_t active, uint32_t seed) {
    FrameTestDrawn d;
    d.phase = phase;
    d.active = active;
    d.seed = seed;
    pause_frame_box_sprites(d.phase, d.active, rect, extra_rows, FramePicture{47, {64, 32}}, d.seed, d.sprites);
    return d;
}

TEST(PauseFrameSprites, VisibleBoxesOnly) {
    struct Case {
        std::array<int32_t, 4> rect;
        uint8_t extra_rows;
        bool drawn;
    };
    // The limits are inclusive: a box whose right or bottom edge is exactly 0 is still drawn, as
    // is one at x 511 or y 416. Each extra row lowers the bottom limit by 32, so 1 row gives 448
    // and 255 rows give 416 + 8160 = 8576. The integer extremes stand for what the projection
    // returns when it saturates.
    const Case cases[] = {
        {{-40, 10, 40, 20}, 0, true},  {{-41, 10, 40, 20}, 0, false}, {{511, 10, 40, 20}, 0, true},
        {{512, 10, 40, 20}, 0, false}, {{10, -20, 40, 20}, 0, true},  {{10, -21, 40, 20}, 0, false},
        {{10, 416, 40, 20}, 0, true},  {{10, 417, 40, 20}, 0, false}, {{10, 448, 40, 20}, 1, true},
        {{10, 449, 40, 20}, 1, false}, {{10, 8576, 40, 20}, 255, true}, {{INT32_MAX, 0, INT32_MAX, 5}, 0, false},
        {{INT32_MIN, 0, INT32_MAX, 5}, 0, false},
    };
    for (const Case& c : cases) {
        // The glint is active at phase 10, so a drawn box would use the seed and move the phase.
        // That makes the unchanged values below meaningful for a hidden box.
        const FrameTestDrawn d = frame_test_draw_box(c.rect, c.extra_rows, 10, 1, 1234);
        EXPECT_EQ(!d.sprites.empty(), c.drawn) << c.rect[0] << "," << c.rect[1] << " rows " << int(c.extra_rows);
        if (!c.drawn) {
            EXPECT_EQ(d.seed, 1234u);
            EXPECT_EQ(d.phase, 10u);
            EXPECT_EQ(d.active, 1);
        }
    }
}

TEST(PauseFrameSprites, PictureShadeAndPanel) {
    struct Case {
        int32_t w, h;
        int32_t panel_w, panel_h;
    };
    // The panel starts one pixel in, and its size loses 2 up to 75, 1 from 76 to 150 and nothing
    // from 151; the pairs 75/76 and 150/151 sit on either side of those steps. Size 0 therefore
    // gives -2, while the negative size -5 passes through unchanged.
    const Case cases[] = {{75, 76, 73, 75}, {150, 151, 149, 151}, {0, 1, -2, -1}, {-5, 300, -5, 300}};
    for (const Case& c : cases) {
        const FrameTestDrawn d = frame_test_draw_box({20, 30, c.w, c.h}, 0, 0, 0, 1);
        ASSERT_EQ(d.sprites.size(), 3u);
        EXPECT_EQ(d.sprites[0], (menu_draw::LayerQuad{1, 47, 20, 30, c.w, c.h, 0, 0, 64, 32, 0x807F7F7F, 0}));
        EXPECT_EQ(d.sprites[1],
                  (menu_draw::LayerQuad{0, 28, 20, 30, c.w, c.h, 0, 0, c.w, (3 * c.h) >> 1, 0x50606060, 2}));
        EXPECT_EQ(d.sprites[2],
                  (menu_draw::LayerQuad{0, 25, 21, 31, c.panel_w, c.panel_h, 1, 1, 62, 62, 0x80808080, 2}))
            << c.w << " x " << c.h;
    }
}

// The test's own copy of the random step. The seed wraps at 32 bits and the field is bits 16 to
// 30, so it ranges from 0 to 32767.
uint32_t frame_test_glint_field(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
}

TEST(PauseFrameSprites, AGlintStartsOneTimeIn2000AndRuns128Frames) {
    // An inactive box draws once from the seed and starts its glint when
    // the field is a multiple of 2000.
    uint32_t start_seed = 0;
    for (uint32_t s = 1;; ++s) {
        uint32_t probe = s;
        if (frame_test_glint_field(probe) % 2000 == 0) {
            start_seed = s;
            break;
        }
    }
    // The next seed cannot start a glint as well: adding 1 moves the field by 16838 or 16839
    // modulo 32768, and no such move leads from one multiple of 2000 to another.
    FrameTestDrawn d = frame_test_draw_box({20, 30, 40, 50}, 0, 77, 0, start_seed + 1);
    EXPECT_EQ(test::lcg_steps(start_seed + 1, d.seed), 1u);
    EXPECT_EQ(d.active, 0);
    EXPECT_EQ(d.phase, 77u);
    d = frame_test_draw_box({20, 30, 40, 50}, 0, 77, 0, start_seed);
    EXPECT_EQ(d.active, 1);
    EXPECT_EQ(d.phase, 0u);
    EXPECT_EQ(d.sprites.size(), 3u) << "first drawn on the next frame";

    // Then 128 drawn frames, two draws each.
    uint32_t seed = d.seed, model = d.seed;
    uint32_t phase = 0;
    uint8_t active = 1;
    std::vector<uint32_t> alphas;
    for (int n = 0; n < 128; ++n) {
        ASSERT_EQ(active, 1) << n;
        std::vector<menu_draw::LayerQuad> sprites;
        const uint32_t e = phase;
        pause_frame_box_sprites(phase, active, {20, 30, 40, 50}, 0, FramePicture{47, {64, 32}}, seed, sprites);
        ASSERT_EQ(sprites.size(), 4u);
        // The order matters: the first draw is u, the second v, both from 0 to 199.
        const int32_t u = int32_t(frame_test_glint_field(model) % 200), v = int32_t(frame_test_glint_field(model) % 200);
        EXPECT_EQ(seed, model);
        EXPECT_EQ((std::array<int32_t, 2>{sprites[1].u, sprites[1].v}), (std::array<int32_t, 2>{u, v}));
        // The glint is the second sprite, between the picture and the shade, so an active box has
        // four sprites, not three.
        EXPECT_EQ(sprites[1].image, 26u);
        EXPECT_EQ(sprites[1].layer, 1);
        EXPECT_EQ((std::array<int32_t, 2>{sprites[1].texture_width, sprites[1].texture_height}),
                  (std::array<int32_t, 2>{40, 50}));
        EXPECT_EQ(sprites[1].colour & 0xFFFFFF, 0x808080u);
        EXPECT_EQ(phase, e + 2);
        alphas.push_back(sprites[1].colour >> 24);
    }
    EXPECT_EQ(active, 0) << "it stops after the draw of phase 254";
    EXPECT_EQ(phase, 256u);
    std::vector<uint32_t> want;
    // The alpha rises by 4 a frame, is held at 128 and falls again. Phase 0 gives 2 * 2 = 4, phase
    // 62 gives 2 * 64 = 128, phase 190 gives 2 * (254 - 190) = 128, phase 192 gives 124 and phase
    // 254 gives 0.
    for (uint32_t e = 0; e <= 254; e += 2) want.push_back(std::min<uint32_t>(2 * (e < 126 ? e + 2 : 254 - e), 128));
    EXPECT_EQ(alphas, want);
    EXPECT_EQ(alphas[0], 4u);
    EXPECT_EQ(alphas[31], 128u) << "phase 62";
    EXPECT_EQ(alphas[95], 128u) << "phase 190";
    EXPECT_EQ(alphas[96], 124u);
    EXPECT_EQ(alphas[127], 0u);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// Fourteen boxes on screen (corners 0 and 3 ahead of the camera, up and to
// the left of each other), started forward and backward in turn and
// restarted every 40 frames; per frame the step, the rectangles and the
// sprites from one seed.
struct FrameTestRun {
    PauseFrame frame;
    uint32_t seed = 0x2468ACE1;
    std::vector<menu_draw::LayerQuad> sprites;
};

FrameTestRun frame_test_run_level() {
    FrameModel model = frame_test_model();
    const auto frame = [](float step, int16_t shift) {
        formats::test::FrameSpec s;
        s.step = step;
        s.quats.assign(4, {0, 0, 0, 32767});
        // Only joints 0 and 3 take the shift, the two that the rectangle is made from. It moves
        // them in depth, so the boxes grow and shrink as the sequence plays.
        s.translations = {{int16_t(100 + shift), 20, 10, 0}, {100, 0, 0, 1}, {100, 0, 0, 2},
                          {int16_t(100 + shift), -20, -10, 3}};
        return *formats::read_moby_frame(formats::test::encode_frame(s), 0);
    };
    formats::MobySequence s;
    s.frames = {frame(0.125f, 0), frame(0.25f, 60), frame(0.5f, -30)};
    s.header[16] = 3;
    // Replaces all five sequences, so index 0 is now the three-frame one.
    model.pose.sequences = {s};
    FrameTestRun r;
    r.frame = pause_frame_new(model, false);
    r.frame.boxes.emplace();
    return r;
}

void frame_test_run_tick(FrameTestRun& r, uint64_t t) {
    // Box number plus restart count decides the direction: at tick 0 the odd boxes run backward,
    // at tick 40 the even ones, so each box alternates.
    if (t % 40 == 0)
        for (size_t k = 0; k < kPauseFrameBoxes; ++k) pause_frame_box_start(r.frame, k, 0, (k + t / 40) % 2 == 1);
    pause_frame_step(r.frame);
    // The sprite call appends, so the list is emptied once per tick and then collects all the
    // boxes.
    r.sprites.clear();
    // All boxes draw from one seed, so their order is part of the result: one more draw in an
    // early box changes every later one.
    for (FrameBox& b : *r.frame.boxes) {
        const auto rect = pause_frame_box_rect(r.frame.camera, b.corners[0], b.corners[3]);
        // The stored rectangle is the projected one moved one pixel right and down, with its size
        // kept.
        b.rect = {rect[0] + 1, rect[1] + 1, rect[2], rect[3]};
        pause_frame_box_sprites(b.glint_phase, b.glint_active, b.rect, 0, FramePicture{47, {64, 32}}, r.seed, r.sprites);
    }
}

// Adds the raw bits of the console numbers, so the smallest rounding change shows. The order of
// the values is part of the digest; reordering them makes the stored values below fail.
void frame_test_run_digest(Digest& d, const FrameTestRun& r) {
    for (const FrameBox& b : *r.frame.boxes) {
        for (const Ps2Vec& c : b.corners) d.add(c.x.bits, c.y.bits, c.z.bits, c.w.bits);
        d.add(b.rect[0], b.rect[1], b.rect[2], b.rect[3], b.glint_phase, b.glint_active, b.anim.phase.bits,
              b.anim.speed.bits, b.anim.current_frame, b.anim.next_frame, b.anim.advance_flags);
    }
    d.add(r.seed, uint64_t(r.sprites.size()));
    for (const menu_draw::LayerQuad& s : r.sprites)
        d.add(s.source, s.image, s.x, s.y, s.width, s.height, s.u, s.v, s.texture_width, s.texture_height, s.colour,
              s.layer);
}

const test::GoldenDigests kFrameTestGoldens[] = {
    {"frame boxes", 240, 0x7e14f7ca6ec57fce,
     {0x23d5e8be0e5e36b6, 0x91252d0ec64f7c96, 0xfd45f0c6d3b42a46, 0x27e990d092da35c5, 0xa0606ddd10da5c4c}},
};

TEST(PauseFrameHeadless, FourteenBoxesAnimateAndGlint) {
    EXPECT_TRUE(test::runs_repeatably(frame_test_run_level, frame_test_run_tick, frame_test_run_digest, 240));
    const auto digests = test::run_headless(frame_test_run_level, frame_test_run_tick, frame_test_run_digest, 240);
    // A run that stood still would repeat perfectly and pass the check above; this one demands
    // that most of the 240 ticks differ.
    EXPECT_GT(test::distinct_digests(digests), 200u);
    EXPECT_TRUE(test::matches_golden(kFrameTestGoldens, "frame boxes", digests));
    FrameTestRun r = frame_test_run_level();
    size_t drawn = 0, glints = 0;
    for (uint64_t t = 0; t < 240; ++t) {
        frame_test_run_tick(r, t);
        drawn += r.sprites.size();
        // Image 26 counts only with source 0, because the box picture comes from source 1, which
        // has its own image numbers.
        for (const menu_draw::LayerQuad& s : r.sprites) glints += s.image == 26 && s.source == 0;
    }
    // 240 ticks * 14 boxes * 3 sprites is 10080, plus one more for each glint frame.
    EXPECT_EQ(drawn, 240u * 14u * 3u + glints) << "every box is drawn every frame";
    EXPECT_GT(glints, 0u);
}

}  // namespace
}  // namespace qz::game
