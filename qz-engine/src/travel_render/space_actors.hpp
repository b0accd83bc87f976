// The space actors of a travel scene: the mobys the scene's key frames pose
// (the ship between the planets, the demo scenes' weapons), drawn by render
// entities of their own over one shared render state. Their classes come
// from the loaded level, from the spaceship files (the player's ship classes
// 530 to 537) or from the level's gadget classes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_anim/scene_mobys.hpp"
#include "qz-engine/src/travel_render/travel_tables.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"

namespace qz::engine::travel_render {

using gameplay::SpaceActor;
using gameplay::SpaceActorBlock;
using gameplay::SpaceActorTint;

inline constexpr uint32_t kSpaceActorLayer = 26;

// Where a ship class comes from: its spaceship file, which of the file's two
// class textures it wears and that texture's side.
struct SpaceShipSource {
    uint32_t file = 0;
    uint8_t blob = 0;  // 0 first (256 x 256), 1 second (128 x 128)
    uint32_t texture_side = 256;
    friend bool operator==(const SpaceShipSource&, const SpaceShipSource&) = default;
};
// Classes 530 to 533 are ships 0 to 3 with the first texture, 535 to 537
// ships 1 to 3 with the second; none for any other class. 534 is an error.
Res<std::optional<SpaceShipSource>> space_ship_source(uint32_t class_id);

// Whether a gadget class is shown in its variant (gold) form.
using SpaceActorVariant = std::function<bool(uint32_t class_id)>;

// What a class load takes besides the level: the data folder (the spaceship
// files and the level's gadget classes) and where its lines go.
struct SpaceActorLoad {
    std::filesystem::path data_dir;
    TravelWarn warn = travel_warn_stderr;
};

// Loads the class of every actor of `actors` (override k replaces actor k's
// class when there are enough overrides) and spawns the render entities of
// each resolved one ("space actor {k}", hidden, on `layers` when given):
// the level's own class first, then a ship class (its texture added to the
// level's moby textures), then a gadget class; a class found nowhere is
// warned of and its slot kept undrawn. Returns the number of actors drawn.
// On an error (a ship file that cannot be read or parsed, class 534, a full
// texture table) the block is left empty and no entity of this build
// remains. The render entities need the moby renderer's stores in `world`;
// without them the actors are recorded with none.
Res<uint64_t> load_ship_class(platform::World& world, SpaceActorBlock& block, LevelData& level,
                              std::span<const formats::SceneActor> actors, std::span<const uint32_t> overrides,
                              std::optional<platform::RenderLayers> layers, std::optional<SpaceActorTint> tint,
                              const SpaceActorVariant& variant, const SpaceActorLoad& load = {});

// Every entity of every actor despawned, the render state dropped and the
// block reset (its tint's colour bytes cleared).
void despawn_space_actors(platform::World& world, SpaceActorBlock& block);

// The scene moby set that draws a block's actors: one entry per actor (its
// entities, its joints in the block's shared palette, its class's size as
// the default scale), the block's render buffers and its tint as the
// default light. Kept by the caller across posings and made again by
// space_actor_set_follow when the block was built anew.
SceneMobySet space_actor_scene_set(const SpaceActorBlock& block);
void space_actor_set_follow(SceneMobySet& set, const SpaceActorBlock& block);

// The set the travel's actors are drawn by.
struct TravelActorSet {
    SceneMobySet set;
};

// Every entity of every actor hidden.
void hide_space_actors(platform::World& world, const SpaceActorBlock& block);

// The level unload's clearing: the actors and their render state dropped
// without despawning (the unload removes the entities), the key frames
// emptied.
void clear_space_actors(gameplay::TravelState& travel);

// Once a frame: the actors follow the travel scene (built on the first frame
// of a scene, again when the scene or the flight's layer changes, despawned
// when the scene is dropped) and are posed from the last key frames; with
// none, every actor entity is hidden. Each posing hands the key frames to
// the scene moby animation as actor states: actor k's entry at its key
// frame's place and heading, its moby's scale, sequence and frame, the
// step's pose of its moby (else its class's) as its class, its moby's
// manipulators, and the glow of its moby's colour word while the step says
// it is manipulated.
void travel_actors_system(platform::World& world);

// The level cameras onto the travel scene's layer 26 with a black clear and
// the level's entities off every layer while the travel screen's background
// is shown (`flight_overlay`), back to the default layer when it is not.
// Acts only when the flag changed since it was last applied.
void travel_layer_switch(platform::World& world);

// Marker of the entities the layer switch took off layer 1.
struct TravelLayerHidden {};

inline constexpr platform::SystemLabel kTravelActorsSystem{"travel_actors_system"};
inline constexpr platform::SystemLabel kTravelLayerSwitch{"travel_layer_switch"};

}  // namespace qz::engine::travel_render
