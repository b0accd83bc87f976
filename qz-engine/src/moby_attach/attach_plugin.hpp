// The hero's items in the frame: the set-up once per level, the placement
// after every game tick, their poses and records once per new pass, the
// guard that keeps unshown items hidden, and the clean-up when the level is
// left. Also the spawning of the menu frame's mobys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/moby_attach/hero_items_pass.hpp"
#include "qz-engine/src/moby_attach/vivavezev_rope.hpp"
#include "qz-engine/src/moby_render/moby_lod_inputs.hpp"

namespace qz::engine {

struct ActiveScene;

namespace gameplay {
struct Play;
}

inline constexpr platform::SystemLabel kAnimateHeroItems{"animate_hero_items"};
inline constexpr platform::SystemLabel kHideUnshownItems{"hide_unshown_items"};
inline constexpr platform::SystemLabel kVivavezevRope{"vivavezev_rope"};

// The word an item's colour override puts into its LOD record: the colour
// with the glow bit when glows are on, else 0.
uint32_t attached_item_colour_word(uint32_t rgba, bool glow);

// The 208-byte instance record of an item: its render matrix, its lighting
// from the level's directional lights with the hero's light word and
// colour (the tinted form for an item in its variant; unlit without
// lights), its palette base, and the sum of the frame's point lights that
// reach its position.
std::array<uint8_t, kMobyInstanceBytes> attached_item_record(const AttachedItem& item, const LevelLights* lights,
                                                             uint32_t light_word, const std::array<uint8_t, 3>& colour,
                                                             std::span<const PointLight> point_lights);

// What the pass reads of the game's hero after a tick.
HeroItemInputs hero_item_inputs(const gameplay::Play& play);

// The cut-scene actor of the scene states 2 and 6 (the scene's first list
// for 2, its second for 6): the listed rows of the hero's class that are
// alive (state below 253) are counted and the last one is followed; rows
// past the table are skipped.
inline constexpr uint8_t kSceneActorGone = 253;
void scene_actor_inputs(const gameplay::Play& play, const ActiveScene& scene, HeroItemInputs& in);

// Where the pass gets the game's side from: none outside play (with a
// running scene, its actor too).
class HeroItemSource {
public:
    virtual ~HeroItemSource() = default;
    virtual std::optional<HeroItemInputs> inputs(const platform::World& world) = 0;
};
// The game's Play resource.
class PlayHeroItemSource final : public HeroItemSource {
public:
    std::optional<HeroItemInputs> inputs(const platform::World& world) override;
};

// One fixed step's placement: nothing without MobyAttach, MobyAnim or the
// level's data.
void update_hero_items(platform::World& world, HeroItemSource& game, ItemPoseBuilder& poses);
// Once per new pass: the items' visibility, colour overrides and material
// variants when they changed, poses into the shared palette, lit instance
// records and transforms.
void animate_hero_items(platform::World& world);
// Every render entity of an item that is not shown is hidden.
void hide_unshown_items(platform::World& world);
void remove_moby_attach(platform::World& world);

// The menu frame's mobys: one entity list per instance number of
// [first, end), each entity on render layer 27 and hidden, appended to `out`.
void spawn_menu_frame_mobys(uint32_t first, uint32_t end, MobyGroupRenderState& group, MobySpawnAssets& assets,
                            const MobyLevelData& level, const formats::LevelMobyClass& cls,
                            std::vector<std::vector<platform::Entity>>& out);

// What the plug-in's systems read through (tests replace them).
struct MobyAttachParts {
    AttachSetupRun setup;
    std::shared_ptr<HeroItemSource> game = std::make_shared<PlayHeroItemSource>();
    std::shared_ptr<ItemPoseBuilder> poses = std::make_shared<ItemPoseFrameBuilder>();
    std::shared_ptr<VivavezevRopeSource> rope = std::make_shared<PlayVivavezevRopeSource>();
};

class MobyAttachPlugin : public platform::Plugin {
public:
    MobyAttachPlugin() = default;
    explicit MobyAttachPlugin(MobyAttachParts parts) : parts_(std::move(parts)) {}
    std::string name() const override { return "MobyAttachPlugin"; }
    void build(platform::App& app) override;

private:
    MobyAttachParts parts_;
};

}  // namespace qz::engine
