// The 3D models of the vendor's screens: the model on offer in the item
// panel, the salesman, two models drawn in the world and the quantity
// pop-up's model. Each frame every model is posed through its class (the
// level's, else a gadget class), its joints and instance record written
// into the vendor's own joint palette and instance buffer (six slots), and
// its render entities, spawned once per slot and class, placed on the
// canvas of its slot; what is not drawn this frame is hidden. The level's
// lights light them, with the vendor's own light when it has one.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-game/src/menus/vendor/screen_models/screen_models.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::engine::vendor_models {

inline constexpr uint32_t kScreenJointsPerSlot = 128;
inline constexpr size_t kScreenPaletteMatrices = game::vendor::kScreenSlots * kScreenJointsPerSlot;
inline constexpr uint32_t kScreenLightWord = 0x0E0E;
inline constexpr uint8_t kScreenLightFactor = 128;
// The light record the light word names (both of its bytes).
inline constexpr size_t kScreenLightRecord = 14;
// Class 12 is posed through the vendor's own record of it.
inline constexpr uint16_t kScreenOverrideClass = 12;

// A gadget class a model can be drawn with: its entry and its pose record.
struct ScreenGadgetClass {
    formats::LevelMobyClass entry;
    std::shared_ptr<const formats::MobyBindPose> pose;
};
// The gadget classes with their sequences read (a class whose sequences do
// not read has none).
std::vector<ScreenGadgetClass> screen_gadget_classes(std::span<const formats::GadgetClass> gadgets);

// Where the models' classes are looked up.
struct ScreenMobyContext {
    std::span<const formats::LevelMobyClass> level_classes;
    std::span<const std::shared_ptr<const formats::MobyBindPose>> level_poses;  // parallel to the classes
    std::span<const ScreenGadgetClass> gadgets;
    std::shared_ptr<const formats::MobyBindPose> class12;  // the vendor's record of class 12, none
};

// One model to draw this frame.
struct ScreenMoby {
    uint32_t slot = 0;
    std::vector<formats::Ps2Mat4> joints;
    const formats::LevelMobyClass* cls = nullptr;
    formats::Ps2Mat3 rotation{};
    std::array<formats::Ps2Float, 3> position{};
    formats::Ps2Float scale;  // the class's, 1024 the unit
    uint32_t light_word = kScreenLightWord;
    std::array<uint8_t, 3> colour{};  // red, green, blue
};

// Appends the record's model posed through its class, or nothing when the
// class is found neither on the level nor among the gadget classes (or it
// is class 12 and the vendor has no record of it).
void push_screen_moby(std::vector<ScreenMoby>& out, const ScreenMobyContext& context, uint32_t slot,
                      const game::vendor::ScreenMobyRecord& record, uint8_t sequence);

// The vendor's light: its vector and the vendor's matrix (three axis
// columns and a translation); given while the live vendor state is there
// and its own cone and light are valid.
struct VendorModelLight {
    formats::HostVec3 vector{};
    std::array<std::array<float, 3>, 4> matrix{};
};
// The level's lights with, for the vendor's light, record 14's first
// direction turned by the vendor's matrix (w 0) and its second colour and
// direction cleared. None without the level's lights.
std::optional<formats::DirectionalLights> vendor_screen_lights(const std::optional<formats::DirectionalLights>& level,
                                                               const std::optional<VendorModelLight>& vendor);

// The model's matrix in render axes: each rotation row (x, y, z) times
// scale / 1024 becomes (x, z, -y), the position (px, pz, -py).
platform::Mat4 screen_moby_matrix(const ScreenMoby& moby);

// The model's joints into the palette bytes from matrix slot x 128 (what
// falls past the palette is left out) and its instance record into the
// instance bytes at slot x 208 when it fits, lit by `lights` (unlit
// without). Returns the matrix.
platform::Mat4 write_screen_moby(std::vector<uint8_t>& palette, std::vector<uint8_t>& instances,
                                 const ScreenMoby& moby, const formats::DirectionalLights* lights);

// The slot's canvas: 0 the item panel (slots 0 and 1), 1 the salesman
// (slot 2), 2 the pop-up (slot 5); none for the models in the world.
std::optional<size_t> screen_slot_canvas(uint32_t slot);

// What the vendor logic leaves for the models each frame.
struct VendorModelsInput {
    game::vendor::VendorScreenModels models;
    std::shared_ptr<const formats::MobyBindPose> class12;
    std::optional<VendorModelLight> light;
};

// Who fills the input each frame: the vendor logic, over the world.
class VendorModelsSource {
public:
    virtual ~VendorModelsSource() = default;
    virtual void fill(const platform::World& world, VendorModelsInput& input) = 0;
};
// The open vendor's scene models, placed at its moby: vendor_scene_models
// over the open menu, the vendor moby's position, matrix rows and angles and
// the game state, as the screens' records, with the salesman's sequences as
// class 12's. No models without an open menu, or with a vendor moby that is
// unknown or past the moby table.
class VendorSceneModelsSource final : public VendorModelsSource {
public:
    void fill(const platform::World& world, VendorModelsInput& input) override;
};
// The moby as the scene models read it (host floats of its words).
game::vendor::VendorTransform vendor_moby_transform(const game::MobyRecord& moby);
struct VendorModelsFeed {
    std::shared_ptr<VendorModelsSource> source;
};

// The models' record of one level.
struct VendorModelsGfx {
    uint64_t generation = 0;
    std::vector<ScreenGadgetClass> gadgets;
    // The vendor's buffers (six instance records, 768 joint matrices), made
    // with the first model drawn; none without the renderer's buffers.
    std::shared_ptr<MobyGroupRenderState> group;
    bool group_tried = false;
    std::map<std::pair<uint32_t, uint16_t>, std::vector<platform::Entity>> cache;  // (slot, class)
    std::map<uint32_t, uint16_t> previous;  // slot -> class drawn last frame
};

// The models' frame, after the vendor screen's 2D part and its cones: the
// entry point of the vendor screen's 3D models. Nothing before the vendor
// renderer's level record exists, or without Play.
void vendor_screen_models_frame(platform::World& world);

inline constexpr platform::SystemLabel kVendorModelsSystem{"vendor_models_system"};

class VendorModelsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "VendorModelsPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::vendor_models
