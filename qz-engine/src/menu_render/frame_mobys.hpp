// The frame mobys behind the menu pages: the frame class's corner joint
// lists (named by four words of the level program), the pose record the
// pause menu animates its 14 panel frames with, the size of their joint
// palette, the menu light the frames are lit by, and the two matrices that
// place them in the menu layer (the frame matrix F and the view matrix V).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-game/src/menus/pause/frame/pause_frame.hpp"

namespace qz::engine::menu_render {

inline constexpr uint32_t kFrameCornerListWords = 0x161FE0;  // four list indices
inline constexpr uint32_t kMenuLightDirectionWords = 0x160280;
inline constexpr uint32_t kMenuLightColourWords = 0x160290;
inline constexpr uint32_t kMenuLightWord = 0x0E0E;  // record 14 alone
inline constexpr uint8_t kMenuLightRecord = 14;
inline constexpr uint32_t kMenuLightAmbient = 0x202020;
inline constexpr uint8_t kMenuLightFactor = 128;
inline constexpr size_t kFrameMobySlots = 14;

// What the set-up reads of the frame class.
struct FrameMobyRead {
    game::FrameModel model;                // the pose, the four corner lists, the class scale
    std::array<int32_t, 4> corner_lists{};  // the list indices the program names
    std::array<uint8_t, 4> corner_joints{};  // the joint each corner list ends on
    uint32_t joints = 0;
    uint32_t sequences = 0;
    uint32_t palette_slots = 0;  // joint matrices per frame moby
};

// The frame class's corner lists from its class block: list k is the one the
// i32 at the translated kFrameCornerListWords + 4k names. Errors: "0x161fe0
// not in the overlay", "joint list N: ..." (a negative index among them).
Res<FrameMobyRead> frame_moby_read(const formats::LevelMobyClass& cls, const formats::MobyBindPose& pose,
                                   formats::Bytes block, const formats::OverlayImage& overlay);

// The four words at the translated kMenuLightDirectionWords (the first three
// with denormals made zeros of their sign) and at kMenuLightColourWords; a
// word that cannot be read is 0.
struct MenuLightWords {
    std::array<uint32_t, 4> direction{};
    std::array<uint32_t, 4> colour{};
    friend bool operator==(const MenuLightWords&, const MenuLightWords&) = default;
};
MenuLightWords menu_light_words(const formats::OverlayImage& overlay);

// The level's lights with record kMenuLightRecord replaced by the menu's
// (colour row, direction row, two zero rows), lit through the identity
// rotation with the menu's light word, ambient colour and factor.
formats::MobyLightMatrices menu_light(const formats::DirectionalLights& lights, const MenuLightWords& words);

// F: a model point (x, y, z) of the frame class at (256 + kx, 64 + kz,
// -256 - ky), k = scale / 1024. V: looking along +x from (256, 64, -256).
platform::Mat4 menu_frame_matrix(formats::Ps2Float class_scale);
platform::Mat4 menu_view_matrix();

// "menus: frame mobys: class C (J joints, S sequences, corner joints [..]),
// N palette slots each; menu light R / D"; the light as its colour and its
// direction in the frame (none without the level's lights).
std::string frame_mobys_line(uint32_t class_id, const FrameMobyRead& read,
                             const std::optional<formats::MobyLightMatrices>& light);

// What the set-up keeps for drawing the frame mobys: their joint palette
// (kFrameMobySlots x palette_slots matrices) and instance records (one per
// slot) with the renderer's resources for them, and each slot's entities.
struct FrameMobySetup {
    uint32_t class_index = 0;  // in the level's classes
    uint32_t palette_slots = 0;
    std::optional<formats::MobyLightMatrices> light;
    platform::Mat4 frame;
    platform::Mat4 view;
    std::shared_ptr<MobyGroupRenderState> group;  // none without the renderer's buffers
    std::vector<std::vector<platform::Entity>> groups;  // per slot; empty without the renderer's assets
};

// The 208 bytes of one instance record: the world matrix column by column,
// the light block (its seven rows, then its four accumulators' low 16 bits
// as floats) or zeros and light mode 2 without one, and the joint base.
std::array<uint8_t, kMobyInstanceBytes> moby_instance_record_bytes(const platform::Mat4& world,
                                                                   const formats::MobyLightMatrices* light,
                                                                   uint32_t joint_base);

// The base matrix of the frame mobys: B = C x V^-1 x F, C the world
// camera's transform.
platform::Mat4 frame_moby_base(const platform::Mat4& camera, const FrameMobySetup& setup);

// The frame mobys' buffers (identity joint matrices, zeroed instance
// records) and, with `assets`, one entity group per slot, each on render
// layer 27 and hidden.
void prepare_frame_mobys(FrameMobySetup& setup, const MobyLevelData& level, const formats::LevelMobyClass& cls,
                         platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> fog,
                         MobySpawnAssets* assets);

}  // namespace qz::engine::menu_render
