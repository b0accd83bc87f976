// The menus' 3D models frame by frame: the request of the menus switches
// the five canvases on and off and places them; every part that answers a
// request is animated, posed at its place in the canvases' scene (the held
// items at the hero's attachment points), lit by the menu light, written
// into the shared joint palette and instance records, and its meshes moved
// and shown; the others are hidden.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/menu_models/gadgets_preview.hpp"
#include "qz-engine/src/menu_models/menu_models.hpp"
#include "qz-engine/src/screen_canvas/canvas_layout.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::engine::menu_models {

// Where a posed part goes this frame: its joint matrices, its rotation
// rows, its place on the canvas's console screen and its depth.
struct PoseSlot {
    std::vector<formats::Ps2Mat4> joints;
    formats::Ps2Mat34 rows{};
    std::array<float, 2> pos{};
    float depth = 0;
};

inline constexpr uint32_t kMaxPreviewSteps = 8;
// Frames since the last request seen: 0 when the counter went back, at most 8.
uint32_t preview_elapsed(uint64_t frame, uint64_t last);

// The canvas records for a request (hero, item, ammunition, gold bolt,
// girl): on with its rectangle, the console's focal pair and tangents and
// the rectangle's centre, or off with the dark clear colour.
std::array<screen_canvas::CanvasView, 5> preview_canvas_views(const GadgetsPreview& request);

// A record of the hero's item table (16 bytes), or zeros past its end.
std::array<uint32_t, 4> vec16_get_or_zero(const std::vector<std::array<uint32_t, 4>>* table, int32_t index);
// Rows i, j and k of a joint matrix.
formats::Ps2Mat34 pick_matrix_rows(const formats::Ps2Mat4& m, size_t i, size_t j, size_t k);

// A held item posed over a range of the hero's joints (the gloves' fingers
// over his hand): the seam the posing calls, so that tests can record it.
class ItemJointPose {
public:
    virtual ~ItemJointPose() = default;
    virtual std::vector<formats::Ps2Mat4> pose(const formats::MobyBindPose& item, const formats::MobyAnimState& state,
                                               const formats::MobyFrame* blend, const formats::MobyBindPose& hero,
                                               const formats::MobyAnimState& hero_state,
                                               const formats::MobyFrame* hero_blend, uint8_t first_joint,
                                               uint8_t last_joint) = 0;
};
// The item's joints 1 to n take the rotations of the hero's joints
// `first_joint` to `last_joint` of his current pose (joint 0 stays at rest),
// shown as the item's pose from its start, as the hand does with a held
// glove; the item's rest translations stay. When the hero's pose cannot be
// captured (a frame is missing) the item is posed whole.
class ItemPoseFromHeroJoints final : public ItemJointPose {
public:
    std::vector<formats::Ps2Mat4> pose(const formats::MobyBindPose& item, const formats::MobyAnimState& state,
                                       const formats::MobyFrame* blend, const formats::MobyBindPose& hero,
                                       const formats::MobyAnimState& hero_state, const formats::MobyFrame* hero_blend,
                                       uint8_t first_joint, uint8_t last_joint) override;
};

// What the posing takes from the game: the hero's item table (none
// outside play), his joint scale factor, an item's flag byte by class.
struct PreviewGameView {
    const std::vector<std::array<uint32_t, 4>>* items = nullptr;
    float joint_scale = 1.0f;
    std::function<uint8_t(int32_t)> item_flag;  // none: 0
};

// The flag byte of the item whose class is `class_id`: its place among the
// first 36 entries of the item-class list picks the byte of the per-item
// flags; 0 when no entry has the class.
uint8_t item_flag_of_class(const std::optional<game::ItemClassTable>& classes, const std::array<uint8_t, 37>& flags,
                           int32_t class_id);
// What the posing takes from Play: the hero's item table (the one the
// set-up read), his head joint's scale and the item flags of his
// equipment; the view points into `play` and `rt`.
PreviewGameView preview_game_view(const gameplay::Play& play, const PreviewRt& rt);

// Steps 3 to 7 of a frame: the parts animated and posed, one slot per part
// (none: hidden this frame). `request` is already gated by the menu mode.
std::vector<std::optional<PoseSlot>> preview_pose_frame(PreviewRt& rt, const GadgetsPreview& request,
                                                        const PreviewGameView& game, ItemJointPose& joints);

// A part's placement in the canvases' scene: its rows scaled by
// scale / 1024 at (x, y, depth), turned into render axes as for every moby
// ((x, y, z) becomes (x, z, -y)), through `basis`.
platform::Mat4 preview_placement(const platform::Mat4& basis, const PoseSlot& slot, float scale);
// The basis the parts are placed through: the scene matrix is where the
// console's menu camera stands in the render axes of the console's screen
// space (at (256, 64, -256), looking along +x, 1/128 of its units), so its
// inverse takes a placement into the camera's own axes, and the world
// camera's transform (the canvas cameras stand there) into the world.
platform::Mat4 preview_scene_basis(const platform::Transform& anchor, const platform::Mat4& scene);

// Step 8 over the main-memory copies: per part its palette matrices, light
// and instance record; what the entities get is returned (per part the
// placement when shown).
// A part whose variant changed this frame: its index, class and new variant.
struct PreviewMaterialChange {
    size_t part = 0;
    int32_t class_id = 0;
    uint8_t variant = 0;
    friend bool operator==(const PreviewMaterialChange&, const PreviewMaterialChange&) = default;
};
struct PreviewWrite {
    std::vector<std::optional<platform::Transform>> placed;  // per part; none: hidden
    std::vector<PreviewMaterialChange> materials;            // in part order
};

// A part's meshes take its class's variant material (variant 1) or its
// normal material (any other value): the alternate metal set the spawn kept
// for (part index, class id), when the class has one.
void set_part_material(platform::Commands& commands, MobyGroupRenderState& group, const PreviewMaterialChange& change);
PreviewWrite preview_write_out(PreviewRt& rt, std::span<const std::optional<PoseSlot>> slots,
                               const platform::Transform& anchor, const PreviewGameView& game);

// PostUpdate, before the canvases are drawn: nothing without PreviewRt.
void menu_models_pose_system(platform::World& world, ItemJointPose& joints);
inline constexpr platform::SystemLabel kMenuModelsPoseSystem{"menu_models_pose_system"};

}  // namespace qz::engine::menu_models
