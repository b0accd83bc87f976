// The hero's equipment as mobys of their own: every item he can carry or
// wear (the wrench and the other hand items, the packs, Zinko and his
// antenna, head items, boots, the Vivavezev and its hook, the gadgets) hangs
// on one of nine slots of his skeleton. The set-up builds the items once per
// level from the level's classes and its gadget table; place_hero_items
// moves them to the current matrices of their slot joints.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::engine {

// The hero joint list each of the nine slots hangs on.
inline constexpr std::array<int64_t, 9> kSlotJointLists = {0, 1, 2, 3, 4, 5, 6, 29, 30};

// What an item is, for the placement and the visibility rules.
enum class ItemKind : uint8_t { Hand = 0, Back = 1, Boot = 2, Head = 3, Hook = 4, Antenna = 5, Gadget = 6 };

// The worn head items and boots: item id, class, kind.
struct WornItemClass {
    uint32_t item_id = 0;
    uint32_t class_id = 0;
    ItemKind kind = ItemKind::Head;
};
inline constexpr std::array<WornItemClass, 5> kWornItemClasses = {{
    {5, 433, ItemKind::Head},
    {6, 1289, ItemKind::Head},
    {7, 1290, ItemKind::Head},
    {28, 173, ItemKind::Boot},
    {29, 195, ItemKind::Boot},
}};

inline constexpr int16_t kWrenchClass = 71;
inline constexpr int16_t kZinkoClass = 601;

struct AttachedItem {
    std::shared_ptr<const MobyClassAnim> anim;  // the item's class animation data
    std::vector<platform::Entity> entities;
    std::vector<JointManipulatorRecord> manipulators;
    std::vector<uint8_t> joint_list0, joint_list1;  // the item class's own lists (first parts)
    std::optional<formats::MobyFrame> snapshot;
    uint32_t colour_on = 0, colour = 0;  // the colour override
    std::optional<uint32_t> applied_colour;
    uint64_t hero_instance = 0;  // the hero's placed instance
    uint64_t slot = 0;
    ItemKind kind = ItemKind::Hand;
    uint8_t normalise = 0;
    std::string label;
    formats::Ps2Mat34 world{};  // the item's axes in game space
    formats::MobyAnimState state;
    uint32_t gadget = 0;
    formats::Ps2Float scale;  // 1024: unit size
    uint32_t joint_offset = 0, joint_count = 0;  // its range in the shared palette
    formats::Ps2Vec position{};
    uint32_t glow_word = 0;
    float glow_phase = 0;
    uint8_t pivot = 0, pivot_joint = 0;
    int16_t class_id = 0;
    uint8_t shown = 0, first_time = 0, variant = 0;
    uint8_t applied_shown = 2, applied_variant = 2;  // 2: nothing applied yet
};

// On every render entity of an item.
struct AttachedTo {
    uint64_t hero_instance = 0;
    uint64_t slot = 0;
    ItemKind kind = ItemKind::Hand;
    uint8_t normalise = 0;
};

// A slot whose hero joint list has joints.
struct SlotJoints {
    uint64_t slot = 0;
    std::vector<uint8_t> joints;
};

// The hero's items of a level and what their placement needs of him.
struct MobyAttach {
    std::optional<uint64_t> last_tick;
    std::optional<uint64_t> last_pass;
    std::vector<SlotJoints> slot_joints;
    std::vector<AttachedItem> items;
    std::vector<uint8_t> zinko_remap;   // per console joint of Zinko: his class's joint (255: none)
    std::vector<uint8_t> zinko_joints;  // Zinko's joint list 6
    std::shared_ptr<MobyGroupRenderState> group;  // the buffers all items share
    uint64_t hero_anim = 0;   // his animation instance
    uint64_t hero_class = 0;  // his class index
    formats::Ps2Mat34 hero_matrix{};
    uint64_t pass = 0;
    formats::Ps2Vec hero_position{};
    formats::Ps2Float hero_scale;
    uint32_t hero_light = 0;
    std::array<uint8_t, 3> hero_colour{};
    uint32_t joint_total = 0;
};

// The level's gadget classes and the hero class's core block.
struct GadgetClassSet {
    std::vector<uint8_t> hero_block;
    std::vector<formats::GadgetClass> gadgets;
};
// From the level's core files; the error names the step ("no moby_class/0000
// block", "moby_class/0000 out of range", "parsing gadget classes", or the
// core readers' own).
Res<GadgetClassSet> level_gadget_classes(const std::filesystem::path& root, uint32_t level);

// A level class and its animation data; "class N not on this level".
struct LevelClassFound {
    const formats::LevelMobyClass* cls = nullptr;
    std::shared_ptr<const MobyClassAnim> anim;
    uint64_t index = 0;
};
Res<LevelClassFound> find_level_class(std::span<const formats::LevelMobyClass> classes,
                                      std::span<const std::shared_ptr<const MobyClassAnim>> class_data,
                                      uint32_t class_id);

// What the set-up reads of the level.
struct AttachLevelView {
    std::span<const formats::MobyInstanceRecord> placed;
    std::span<const MobyLightRecord> render;  // per placed instance
    std::span<const formats::LevelMobyClass> classes;
    std::span<const std::shared_ptr<const MobyClassAnim>> class_data;
    std::span<const std::optional<uint64_t>> anim_links;  // per placed instance
    const MobyAnim* anim = nullptr;
    std::function<Res<GadgetClassSet>()> gadget_classes;
    // A class's core block, none when it cannot be read.
    std::function<std::optional<std::vector<uint8_t>>(uint32_t class_id)> class_block;
};

// The items built, with the class record each is drawn with, and the hero
// placed instance.
struct AttachSetup {
    MobyAttach attach;
    std::vector<formats::LevelMobyClass> records;  // one per item
    uint64_t hero = 0;
};
// Every step of the set-up but the GPU buffers and the spawning; the error
// chain is what the warning prints.
Res<AttachSetup> build_attached_items(const AttachLevelView& level);

// "wrench (list 0 -> joint 5)", one per item in item order.
std::vector<std::string> describe_attached_items(std::span<const AttachedItem> items,
                                                 std::span<const SlotJoints> slots);

// The squash of the hero's axes during placement.
struct ItemSquash {
    bool on = false;
    float factor = 1.0f;
};
// Moves every item but the hook and the antenna to its slot joint's world
// matrix: the hero's slot joints posed (with `layers` and `manipulators`),
// composed with his axes (squashed when asked), position and scale. Back
// items and the wrench advance their own animation when asked.
void place_hero_items(MobyAttach& attach, const MobyClassAnim& hero, const formats::MobyAnimState& state,
                      const formats::MobyFrame* snapshot, bool advance_back, bool advance_wrench,
                      std::span<const formats::AnimLayer> layers,
                      std::span<const formats::JointManipulator> manipulators, const ItemSquash& squash);

// The render matrix of an item (column-major, render axes): its axes and
// position carried to render axes, the axes scaled by scale / 1024.
std::array<float, 16> item_render_matrix(const formats::Ps2Mat34& world, const formats::Ps2Vec& position,
                                         formats::Ps2Float scale);
platform::Transform item_transform(const formats::Ps2Mat34& world, const formats::Ps2Vec& position,
                                   formats::Ps2Float scale);

// QZ_ATTACH: "0" (blanks around it allowed) puts no items on the hero.
bool attach_switch_off();

// The set-up system's run: once per level (again after every change of
// LevelGeneration), as soon as the moby render state and the animation table
// exist; prints the report line or the warning and inserts MobyAttach. The
// readers of the level's core files can be replaced (tests); by default they
// read the data folder.
struct AttachSetupRun {
    bool done = false;
    std::optional<uint64_t> seen;  // the LevelGeneration of the last run
    std::function<Res<GadgetClassSet>()> gadget_classes;
    std::function<std::optional<std::vector<uint8_t>>(uint32_t class_id)> class_block;
    void run(platform::World& world);
};

}  // namespace qz::engine
