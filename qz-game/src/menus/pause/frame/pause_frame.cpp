/*
 * Animates the boxes around the pause menu, finds where they fall on the screen and builds the
 * sprites that show them. A new frame has its model, rotation and camera but no boxes, and until
 * these are filled in, starting and stepping return without effect. Starting a box selects a
 * sequence and a direction; the step then advances and poses the boxes and stores four joint
 * points as corners. Corners 0 and 3 are projected into a rectangle, from which the sprites are
 * made. The glint's phase and active byte and the random seed belong to the caller and are changed
 * in place.
 */
#include "qz-game/src/menus/pause/frame/pause_frame.hpp"

#include <algorithm>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

Ps2Float pause_frame_f(uint32_t bits) { return Ps2Float::from_bits(bits); }

// The console's seed step and its 15-bit field.
uint32_t pause_frame_rand(uint32_t& seed) {
    // The arithmetic wraps at 32 bits. A seed of 1 becomes 1103527590, whose upper half gives
    // 16838.
    seed = wrapping_add(wrapping_mul(seed, 1103515245u), 12345u);
    return (seed >> 16) & 0x7FFFu;
}

// Saturates, so sums of extreme rectangle values stop at the 32-bit limits and do not change sign.
int32_t pause_frame_clamp_i32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The panel's shrink for a side: -2 up to 75, -1 up to 150, else 0 (the
// side compared unsigned).
int32_t pause_frame_panel_inset(int32_t side) {
    // A negative side turns into a large unsigned number and so gets no shrink.
    const uint32_t u = std::bit_cast<uint32_t>(side);
    if (u <= 75) return -2;
    if (u <= 150) return -1;
    return 0;
}

}  // namespace

PauseFrame pause_frame_new(const FrameModel& model, bool alternate_camera) {
    PauseFrame f;
    f.model = model;
    f.rotation = formats::euler_to_matrix(ps2::kZero, ps2::kZero, ps2::kZero);
    // The first three constants scale the view axes, the next two scale the result of the
    // perspective divide, and the last two move it to the centre (256, 208). pause_frame_box_rect
    // relies on this order.
    f.camera.c = {pause_frame_f(kFrameCameraC0),
                  pause_frame_f(alternate_camera ? kFrameCameraC1Alternate : kFrameCameraC1),
                  pause_frame_f(0x3D000000),   // 0.03125
                  pause_frame_f(0x44800000),   // 1024
                  pause_frame_f(0x44500000),   // 832
                  pause_frame_f(0x43800000),   // 256
                  pause_frame_f(0x43500000)};  // 208
    return f;
}

void pause_frame_box_start(PauseFrame& frame, size_t box, uint32_t sequence, bool backward) {
    if (!frame.boxes) return;
    FrameBox& b = at(*frame.boxes, box);
    const Ps2Float speed = backward ? pause_frame_f(0xBF800000) : ps2::kOne;
    // Set before the sequence is checked, so a sequence that can't be started still changes the
    // direction while the frames stay as they were.
    b.anim.speed = speed;
    if (sequence >= 256) return;
    const formats::MobySequence* seq = frame.model.pose.sequence(sequence);
    if (seq == nullptr) return;
    const uint32_t n = seq->frame_count();
    // With no frames the start is 255 forward, or the wrapped 4294967295 backward; the size check
    // that follows turns both away.
    const uint32_t start = backward ? n - 1 : (n > 0 ? 0 : 255);
    if (start >= seq->frames.size()) return;
    b.anim.current_sequence = static_cast<uint8_t>(sequence);
    b.anim.target_sequence = static_cast<uint8_t>(sequence);
    b.anim.current_frame = narrow<uint8_t>(start);
    // The next frame is the one after the start in both directions, held at the last: with 5
    // frames, forward gives 0 and 1, backward gives 4 and 4.
    b.anim.next_frame = wrapping_cast<uint8_t>(std::min<int64_t>(int64_t{start} + 1, int64_t{n} - 1));
    b.anim.step = at(seq->frames, start).step();
    // Clears the end mark of the previous run, which would otherwise make pause_frame_step stop
    // the new one.
    b.anim.advance_flags = static_cast<uint8_t>(b.anim.advance_flags & ~2u);
    b.anim.trigger_count = seq->trigger_count();
}

void pause_frame_step(PauseFrame& frame) {
    if (!frame.boxes) return;
    // The same point (256, 256, 64) that pause_frame_box_rect subtracts again; the two must change
    // together.
    const formats::Ps2Vec offset{pause_frame_f(0x43800000), pause_frame_f(0x43800000), pause_frame_f(0x42800000), ps2::kZero};
    for (FrameBox& b : *frame.boxes) {
        // A held box does not advance, but it is still posed below, so its corners stay current.
        if (b.anim.hold == 0) formats::anim_advance(b.anim, frame.model.pose);
        if ((b.anim.advance_flags & 2u) != 0) {
            // The phase depends on the direction, so it has to be chosen before the speed is
            // cleared on the next line.
            b.anim.phase = b.anim.speed > ps2::kZero ? ps2::kZero : ps2::kOne;
            b.anim.speed = ps2::kZero;
        }
        const std::vector<formats::Ps2Vec> joints =
            formats::pose_joints_vec(frame.model.pose, b.anim, nullptr, frame.model.pose_inputs);
        const std::vector<formats::Ps2Vec> points =
            formats::transform_points_scaled(joints, frame.rotation, offset, frame.model.point_scale);
        if (points.size() < 4) continue;  // too few joints: the corners stay
        for (size_t k = 0; k < 4; ++k) b.corners[k] = points[k];
    }
}

std::array<int32_t, 4> pause_frame_box_rect(const FrameCamera& camera, const formats::Ps2Vec& c0,
                                            const formats::Ps2Vec& c3) {
    const auto& c = camera.c;
    const Ps2Float k1024 = pause_frame_f(0x44800000), k256 = pause_frame_f(0x43800000), k64 = pause_frame_f(0x42800000);
    // Depth runs along the model's x axis: y becomes the horizontal screen position and z the
    // vertical one, each divided by the scaled x.
    const auto project = [&](const formats::Ps2Vec& p) {
        const Ps2Float dx = (p.x - k256) * k1024;
        const Ps2Float dy = (p.y - k256) * k1024;
        const Ps2Float dz = (p.z - k64) * k1024;
        const Ps2Float vx = dy * c[0], vy = dz * c[1], vz = dx * c[2];
        const Ps2Float s = ps2::kOne / vz;
        return std::array<Ps2Float, 2>{vx * s * c[3], vy * s * c[4]};
    };
    const auto a = project(c0), b = project(c3);
    // Width and height are differences taken before the centre is added, so c[5] and c[6] only
    // move the box. They are negative when corner 3 lies left of or above corner 0.
    return {ps2_float_to_int(ps2_scale_down<2>(a[0]) + c[5]), ps2_float_to_int(ps2_scale_down<2>(a[1]) + c[6]),
            ps2_float_to_int(ps2_scale_down<2>(b[0] - a[0])), ps2_float_to_int(ps2_scale_down<2>(b[1] - a[1]))};
}

FramePicture pause_frame_picture(const HudData& data) {
    FramePicture p;
    p.frame = hud_frame(data, wrapping_cast<int16_t>(kMenuArtSequence), 7);
    p.size = hud_frame_size(data, p.frame);
    return p;
}

void pause_frame_box_sprites(uint32_t& glint_phase, uint8_t& glint_active, const std::array<int32_t, 4>& rect,
                             uint8_t extra_rows, const FramePicture& picture, uint32_t& seed,
                             std::vector<menus::menu_draw::LayerQuad>& sprites) {
    const auto [x, y, w, h] = rect;
    // Returns before the seed is used, so a box off the screen neither advances its glint nor uses
    // up random numbers. Two extra rows move the lower limit from 417 to 481.
    if (int64_t{x} + w < 0 || int64_t{y} + h < 0 || x >= 512 || int64_t{y} >= 417 + 32 * int64_t{extra_rows}) return;
    // Layer list 0 for the frame, 1 for the glint, 2 for the shade and the panel.
    sprites.push_back({1, static_cast<uint64_t>(picture.frame), x, y, w, h, 0, 0, picture.size.width,
                       picture.size.height, 0x807F7F7F, 0});
    if (glint_active != 0) {
        const uint32_t e = glint_phase;
        glint_phase = wrapping_add(e, 2u);
        const auto u = static_cast<int32_t>(pause_frame_rand(seed) % 200);
        const auto v = static_cast<int32_t>(pause_frame_rand(seed) % 200);
        // The opacity rises, holds and falls: phase 0 gives alpha 4, phases 62 to 190 give 128,
        // and 254 gives 0. At 2 a call from phase 0, a glint lasts 128 calls.
        const int64_t level = e < 126 ? int64_t{e} + 2 : 254 - int64_t{e};
        const int64_t alpha = std::min<int64_t>(2 * level, 128);
        sprites.push_back({0, 26, x, y, w, h, u, v, w, h, wrapping_cast<uint32_t>(alpha) << 24 | 0x808080u, 1});
        if (glint_phase > 255) glint_active = 0;
    } else if (pause_frame_rand(seed) % 2000 == 0) {
        // Only arms the glint; its first sprite comes with the next call that finds the box
        // visible.
        glint_active = 1;
        glint_phase = 0;
    }
    sprites.push_back({0, 28, x, y, w, h, 0, 0, w, pause_frame_clamp_i32((3 * int64_t{h}) >> 1), 0x50606060, 2});
    // The panel starts one pixel in, and the shrink sets the far margin: a width of 60 becomes 58
    // and leaves a pixel on both sides, 100 becomes 99, and 200 stays 200.
    sprites.push_back({0, 25, pause_frame_clamp_i32(int64_t{x} + 1), pause_frame_clamp_i32(int64_t{y} + 1),
                       pause_frame_clamp_i32(int64_t{w} + pause_frame_panel_inset(w)),
                       pause_frame_clamp_i32(int64_t{h} + pause_frame_panel_inset(h)), 1, 1, 62, 62, 0x80808080, 2});
}

}  // namespace qz::game
