// The models of the vendor's screens as the vendor logic leaves them each
// frame: the models on offer, the salesman, two models drawn in the world
// and the quantity pop-up's model. Here is decided which slot each model
// takes, which sequence it shows when it asks for a still first frame, and
// the animation state that shows it; the engine poses and draws them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/menus/vendor/scene_models.hpp"

namespace qz::game::vendor {

// The frame word's modes; any other value: the frame record is present.
inline constexpr int32_t kScreenNoFrame = -1, kScreenFirstFrame = -2, kScreenAbsent = -3;
// Listed models of this class go to slot 1, the others to slot 0.
inline constexpr uint16_t kScreenSecondSlotClass = 13;
inline constexpr uint32_t kScreenSlots = 6;
inline constexpr uint32_t kScreenSalesmanSlot = 2, kScreenWorldSlotA = 3, kScreenWorldSlotB = 4, kScreenPopupSlot = 5;

struct ScreenMobyRecord {
    formats::MobyAnimState anim;
    int32_t frame_mode = kScreenAbsent;
    std::optional<formats::MobyFrame> frame;  // read in the modes other than -1 and -2
    std::array<formats::Ps2Float, 3> position{};  // game axes
    formats::Ps2Mat3 rotation{};                  // rows
    uint32_t colour = 0;                          // 0x00RRGGBB
    uint16_t class_id = 0;
    friend bool operator==(const ScreenMobyRecord&, const ScreenMobyRecord&) = default;
};

struct VendorScreenModels {
    std::vector<ScreenMobyRecord> listed;  // the models on offer
    // Each absent while its frame word is -3.
    ScreenMobyRecord salesman, world_a, world_b, popup;
    friend bool operator==(const VendorScreenModels&, const VendorScreenModels&) = default;
};

// One model to draw this frame.
struct ScreenModelEntry {
    uint32_t slot = 0;
    const ScreenMobyRecord* record = nullptr;
    uint8_t sequence = 0;  // shown in the first-frame mode
};

// The frame's models in drawing order: the listed ones (slot 1 for class
// 13, else 0; sequence 1 for the first, 0 for the others), then the present
// salesman (slot 2), first world model (3, sequence 1), second (4) and the
// pop-up model (5).
std::vector<ScreenModelEntry> screen_model_entries(const VendorScreenModels& models);

// The state that shows the first frame of sequence `sequence` of the class
// (0 when the class has no such sequence), or, without that frame, a still
// state of blend step 1. A class of one sequence of fewer than two frames
// holds with its flag byte's top bit.
formats::MobyAnimState screen_first_frame_state(const formats::MobyBindPose& pose, uint8_t sequence);

// The pose of the record through the class: its own state without a frame
// record (mode -1), the first-frame state (mode -2), or its own state with
// its frame record.
std::vector<formats::Ps2Mat4> screen_moby_pose(const formats::MobyBindPose& pose, const ScreenMobyRecord& record,
                                               uint8_t sequence);

// The scene's models as the screens' records: the display model and the
// emblem listed, the salesman, the item close-up and the ammunition emblem
// as the two world models, the pop-up; an absent one has frame word -3. A
// model with its own animation shows its state (-1), one without shows the
// first frame (-2).
ScreenMobyRecord screen_moby_record(const VendorModel& model);
VendorScreenModels vendor_screen_models(const VendorSceneModels& scene);

// The record's colour as red, green, blue bytes.
std::array<uint8_t, 3> screen_moby_colour(uint32_t colour);

}  // namespace qz::game::vendor
