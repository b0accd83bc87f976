// The 14 animated boxes that frame the pause menu's screen: each is a part
// of one animated model whose first four joints are the box's corners,
// projected with the console's camera constants into the 512 x 416 menu
// space and drawn as a picture, a glint that sweeps over it now and then,
// a shade and an inner panel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::game {

// The frame model the menus' set-up prepares from the level's model data:
// the skeleton and sequences, the four joint lists whose points are a box's
// corners, and the scale of those points (1024 = 1).
struct FrameModel {
    formats::MobyBindPose pose;
    std::array<formats::PoseJointList, 4> pose_inputs{};
    formats::Ps2Float point_scale{};
};

struct FrameCamera {
    std::array<formats::Ps2Float, 7> c{};
    friend bool operator==(const FrameCamera&, const FrameCamera&) = default;
};
inline constexpr uint32_t kFrameCameraC0 = 0xBD4B2CB2;
inline constexpr uint32_t kFrameCameraC1 = 0xBD831494;
inline constexpr uint32_t kFrameCameraC1Alternate = 0xBD865FEE;

inline constexpr size_t kPauseFrameBoxes = 14;

// The animation state's fields under the frame's names: blend = phase,
// frame value = step, the copied byte = trigger_count, flags =
// advance_flags (bit 1: the sequence's end was reached).
struct FrameBox {
    std::array<formats::Ps2Vec, 4> corners{};
    std::array<int32_t, 4> rect{};  // x, y, width, height
    uint32_t glint_phase = 0;
    uint8_t glint_active = 0;
    formats::MobyAnimState anim{};
    friend bool operator==(const FrameBox&, const FrameBox&) = default;
};

struct PauseFrame {
    FrameModel model;
    std::optional<std::array<FrameBox, kPauseFrameBoxes>> boxes;  // filled by the menu code
    formats::Ps2Mat34 rotation{};
    FrameCamera camera;
    uint8_t state = 0;  // 2: closed (set when the menu closes)
};

PauseFrame pause_frame_new(const FrameModel& model, bool alternate_camera);
// Starts a box's sequence (forward from its first frame, backward from its
// last); a sequence of 256 or more only sets the direction.
void pause_frame_box_start(PauseFrame& frame, size_t box, uint32_t sequence, bool backward);
// Advances and poses every box; once a frame.
void pause_frame_step(PauseFrame& frame);
// Corners 0 and 3 projected: x, y, width, height.
std::array<int32_t, 4> pause_frame_box_rect(const FrameCamera& camera, const formats::Ps2Vec& c0,
                                            const formats::Ps2Vec& c3);

// The picture a box is drawn with: frame first + 7 of the menu art sequence
// when it has 8 frames, else frame 0, with its size.
struct FramePicture {
    int64_t frame = 0;
    HudFrameSize size;
};
FramePicture pause_frame_picture(const HudData& data);

// The sprites of a visible box; the glint draws from the menu's seed.
void pause_frame_box_sprites(uint32_t& glint_phase, uint8_t& glint_active, const std::array<int32_t, 4>& rect,
                             uint8_t extra_rows, const FramePicture& picture, uint32_t& seed,
                             std::vector<menus::menu_draw::LayerQuad>& sprites);

}  // namespace qz::game
