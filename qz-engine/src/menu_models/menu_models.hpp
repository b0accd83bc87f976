// The menus' 3D models, set up once per level: the five menu canvases, the
// roster of parts taken from the level's classes (the hero, the items he
// holds and the level's gadget classes, ammunition, gold bolt, Helpdesk
// girl) with their places in the shared joint palette, their meshes on the
// canvases' layers, the hero's menu animation sequences and attachment
// points, the level's lights and the hero page's model script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include "platform/src/app.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-game/src/menus/pause/model_anim.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/menu_models/roster.hpp"
#include "qz-engine/src/menu_models/sequence_sets.hpp"

namespace qz::engine::menu_models {

// What the posing keeps of one roster entry besides its palette layout.
struct PreviewPart {
    // The class's bind matrices, joint records and words, and its sequence
    // list (a copy of its own: the hero page's tracks swap sequences in).
    std::shared_ptr<formats::MobyBindPose> pose;
    std::vector<platform::Entity> entities;  // its meshes, on its canvas's layer
    std::optional<formats::MobyFrame> blend;  // the pose a new sequence blends from
    formats::MobyAnimState anim;
    bool hold = false;
    int32_t anim_key = -1;  // the request that last started the animation
    int32_t class_id = 0;
    bool shown = false;
    uint8_t variant = 2;  // 2: not known yet
    uint8_t role = 0;
    uint8_t canvas = 0;
    uint8_t loops = 0;  // the held item's loop count of its sequence 6 (class 607)
};

// The start of a part's animation: phase 0, blend step 1, sequence
// `sequence` current and next; speed 1, or 0 with the hold flag from the
// sequence's flag bit 7 when the class has exactly one sequence of at most
// one frame (a still pose).
void preview_part_anim_start(PreviewPart& part, uint8_t sequence);

// Of a hero joint list: whether it reads and is not empty, and its first joint.
struct HeroJointFirst {
    bool present = false;
    uint8_t joint = 0;
    friend bool operator==(const HeroJointFirst&, const HeroJointFirst&) = default;
};
HeroJointFirst first_joint_of_list(formats::Bytes hero_block, int64_t list);

// A point the hero's held items hang on: its id (its place in
// kHeroAttachmentLists) and the joint list it is posed over.
struct HeroAttachment {
    uint8_t id = 0;
    formats::PoseJointList joints;
    friend bool operator==(const HeroAttachment&, const HeroAttachment&) = default;
};
inline constexpr std::array<int64_t, 9> kHeroAttachmentLists{0, 1, 2, 3, 4, 5, 6, 29, 30};
inline constexpr std::array<int64_t, 3> kHeroFirstJointLists{22, 23, 24};
// The lists that read, in order; a list that does not read is left out and
// its id not given to another.
std::vector<HeroAttachment> hero_attachments(formats::Bytes hero_block);

// The menu scene: a model point (x, y, z) of the canvases' scene at
// (256, 64, -256) + (-z, y, x) / 128, the view along +x.
platform::Mat4 menu_scene_matrix();

inline constexpr uint32_t kPreviewLightWordsA = 0x160290, kPreviewLightWordsB = 0x160280;
// The four words at the translated address (0 where one does not read).
std::array<uint32_t, 4> preview_light_words(const formats::OverlayImage& overlay, uint32_t address);

struct PreviewExtraSlot {
    bool used = false;
    size_t part = 0;
    friend bool operator==(const PreviewExtraSlot&, const PreviewExtraSlot&) = default;
};

// What the set-up made for the level (absent: no hero class, or the gadget
// classes could not be read).
struct PreviewRt {
    std::vector<uint64_t> canvases;  // the five canvas indexes, in canvas order
    std::vector<MenuModelEntry> roster;
    std::vector<MenuModelPartLayout> parts;  // in roster order
    std::vector<PreviewPart> models;         // in roster order
    uint32_t palette_total = 0;
    uint8_t hero_seq_base = 0;  // the hero class's own sequence count
    MenuSequenceList hero_seqs;  // his own, then the 28 menu sequences from hero_seq_base
    // The level's lights (none: the parts are unlit) and the menu light's
    // words: a its colour, b its direction.
    std::optional<formats::DirectionalLights> lights;
    std::array<uint32_t, 4> light_words_a{}, light_words_b{};
    game::PreviewSlot slot;     // over the hero page's model script
    MenuSequenceList hud_seqs;  // "hud_seqs" 000 to 019
    // The instance records (one per part) and the joint palette, with the
    // renderer's buffers for them (none without the renderer).
    std::vector<uint8_t> instance_bytes, palette_bytes;
    std::shared_ptr<MobyGroupRenderState> group;
    std::array<HeroJointFirst, 3> hero_joints{};  // lists 22, 23, 24
    std::vector<HeroAttachment> attachments;
    platform::Mat4 scene = menu_scene_matrix();
    // The posing's state from frame to frame.
    uint64_t last_frame = 0;
    std::array<int32_t, 3> held_classes{-1, -1, -1};  // roles 3, 4, 5
    int32_t role2_class = -1;                          // the held item of role 2
    std::array<PreviewExtraSlot, 3> extras{};
    float joint_scale = 1.0f;
    bool hero_first_frame = true;
    // The hero's item table, one 16-byte record per item id: the item
    // definition's equipment slot, attachment and model class (the fourth
    // word, which nothing reads, 0); empty when the definitions could not be
    // read.
    std::vector<std::array<uint32_t, 4>> item_table;
};

// The hero's item table from the item definitions of the boot program and
// the level's overlay; empty (with a line saying why) when they cannot be
// read.
std::vector<std::array<uint32_t, 4>> menu_models_item_table(const std::filesystem::path& root, uint32_t level,
                                                            std::vector<std::string>& lines);

inline constexpr uint32_t kHeroMenuSequences = 28;  // "brannik_seqs" 000 to 027
inline constexpr uint32_t kHudSequences = 20;       // "hud_seqs" 000 to 019

// The menu sequences put into the hero's list from slot `base` on (the list
// grown with empty slots to reach them); a sequence that did not load
// leaves its slot as it was.
void menu_hero_sequences(MenuSequenceList& hero, size_t base, MenuSequenceList menu);

// What the renderer lends the set-up: the buffers' store and the fog
// buffer, and, to spawn the parts' meshes, the asset stores.
struct MenuModelsRender {
    platform::StorageBuffers& buffers;
    platform::Handle<platform::StorageBuffer> fog;
    MobySpawnAssets* assets = nullptr;
};

// The set-up over the level's classes and its gadget classes: the five
// canvases are made first in any case; none without the gadget classes
// (with "menu models: no classes (ERROR): no 3D widgets") or without the
// hero's class. `overlay` is the level's menu record (none: every read of
// it fails). What it prints goes to `lines`, the menu models line among them.
std::optional<PreviewRt> menu_models_setup(const LevelData& level, const Res<GadgetClassSet>& gadgets,
                                           const std::filesystem::path& root, screen_canvas::Canvases& canvases,
                                           platform::Commands& commands, platform::Images& images,
                                           std::vector<std::string>& lines,
                                           const formats::OverlayImage* overlay = nullptr,
                                           MenuModelsRender* render = nullptr);
// The level's menu record: its overlay over level 1's, or its own alone
// when level 1's cannot be read; none when neither builds.
std::optional<formats::OverlayImage> menu_models_overlay(const std::filesystem::path& root, uint32_t level);

// The system's own record: the level generation it last set up.
struct MenuModelsRun {
    std::optional<uint64_t> done_for;
};

// PreUpdate, once per level generation once the canvas list exists.
void menu_models_system(platform::World& world);
// Once a menu tick: the pause menu's item preview and hero page into
// GadgetsPreview, its frame counted.
void gadgets_preview_system(platform::World& world);

class MenuModelsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "MenuModelsPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::menu_models
