// The engine resources that the gameplay bridge reads and writes but that
// other subsystems own: the moby renderer's instance store and animation
// cache, the particle simulation, the menus, the audio state, travel and the
// HUD. Each holds the fields the bridge uses; its own subsystem grows it.
// Every one is optional: where one is absent the tick skips the steps that use it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/src/labels.hpp"
#include "qz-engine/src/gameplay/moby_anim_entry.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/hud/hud_state.hpp"
#include "qz-game/src/particles/emitter_step.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"
#include "qz-game/src/travel/fades.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"
#include "qz-formats/src/level/space_transition.hpp"
#include "qz-engine/src/gameplay/space_actor_block.hpp"

namespace qz::engine::gameplay {

// The placed instance that the moby-table build adopts, inserted with each
// loaded level (start-up and level switch).
struct AdoptedInstance {
    uint64_t present = 0;
    uint64_t index = 0;
};

// The level's moby render state (moby_render/moby_occlusion.hpp). Level
// start waits for it.
using MobyOcclusion = engine::MobyOcclusion;

// The moby animation table (moby_anim/moby_anim.hpp): one instance per
// animated placed moby.
using MobyAnim = engine::MobyAnim;

// The hero's attached items (moby_attach/hero_items_attach.hpp); the tick
// gives it the hero moby's axes and position after each tick.
using MobyAttach = engine::MobyAttach;

// The game's particle system and what the tick and level start read of it.
struct ParticleSim {
    game::ParticleSystem system;
    float tan_x = 0.63f;
    float tan_y = 0.48825f;
    uint32_t live = 0;
    std::vector<std::pair<uint64_t, uint64_t>> routine_list;  // (moby row, record index)
    uint8_t load_pass_done = 0;
    std::vector<std::array<uint8_t, 64>> entries;
    uint64_t marker = 0;  // a death reload sets 0xFFFFFFFF00000000
    uint32_t count = 0;
    std::array<uint8_t, 512> block{};
    std::array<std::vector<uint64_t>, 3> asset_handles;
    // The particle tick's own counters (load_pass_done: the game tick drives
    // the particles this level, and the engine's per-frame step stands down).
    uint64_t tick_count = 0;
    uint64_t drawn_count = 0;
    uint64_t culled_count = 0;
    uint64_t kinds23_drawn_total = 0;
    int64_t alive_sum = 0;
    uint32_t rng_seed = 0;
    bool emitters_started = false;
    bool stats = false;  // QZ_PART_STATS
    // The update radius of each level emitter, in emitter order (255: always
    // updated), and the mode handed to every emitter step.
    std::vector<uint8_t> emitter_radius;
    int32_t emitter_mode = 0;
    // The level emitters' step (the engine's own particle step runs it).
    std::shared_ptr<game::EmitterStep> emitter_step = std::make_shared<game::GameEmitterStep>();
};

// The play camera's view: the follow camera's view record and two view
// values; then the cut-scene's share, which the scene frame system writes
// while a scene plays and resets at its end.
struct PlayView {
    game::CameraOutput view{};
    float value_a = 0.63f;
    float value_b = 745472.0f;

    // The scene player's last output, its camera (tag 2: none), its fade
    // (0 clear .. 1 black) and the white level.
    std::optional<game::SceneFrame> scene_output;
    game::SceneCamera scene_camera{};
    uint8_t scene_camera_tag = 2;
    float scene_fade = 0.0f;
    float scene_white = 0.0f;
    uint8_t scene_active = 0;
    // The game still shows through (the fade towards the scene has begun).
    uint8_t scene_view_clear = 0;
    // While a scene is active the game tick runs only when this is not 0.
    uint32_t game_tick_allowed = 0;
    // The scene actors' entities (key, entity bits).
    std::vector<std::pair<uint64_t, uint64_t>> scene_actor_entities;

    // The scene's centred prompt: drawn while a scene is active and both
    // fields are there; the second is the text shown.
    std::optional<std::vector<uint8_t>> prompt_owner;
    std::optional<std::vector<uint8_t>> prompt_text;

    // The travel step's actor list: each placed actor's moby with the pose
    // the game side built for it (shared with the game side).
    std::vector<game::ActorPoseOut> space_actor_poses;
};

// The menus' state machine. Modes: 0 game, 1 movie, 2 cut scene, 3 pause,
// 4 freeze, 5 vendor, 6 travel, 7 slideshow, 8 none. The game tick runs in
// modes 0 and 2 (the two values with none of the bits 0x0D set); in any
// other mode a tick request lets one tick through and the tick sets
// `tick_ran`.
struct MenuMode {
    uint64_t frame = 0;          // menus frame counter; the play script's time base
    uint32_t replay_mode = 0;    // skip mode of the next movie: 2 any button, 1 Start, 0 default
    uint32_t frames_in_mode = 0; // runs spent in the current mode
    uint8_t mode = 0;
    uint8_t previous_mode = 0;   // `mode` at the start of the current run
    uint8_t tick_request = 0;
    uint8_t tick_ran = 0;

    bool holds_game() const { return (mode & 0x0d) != 0; }
};

// The system set of the menu frame; the step counter runs after it.
inline constexpr platform::SetLabel MenuFrameSet{"MenuFrameSet"};

// One of the 30 voice slots of the game-side audio state.
using AudioVoice = game::VoiceSlot;
inline constexpr size_t kAudioVoices = game::kVoiceSlots;

// The game-side audio state of the running level. The 56-byte records with
// a kind word at byte 48 (the mask pair's source) ride beside it.
struct AudioState : game::AudioState {
    std::vector<std::array<uint8_t, 56>> entries;  // kind at byte 48
};

// The run state of a transition's current step: not begun; a fade of n
// ticks with k done; the story cards with their picture sequence; a movie
// playing; the flight in space; the loaded level handed over (the
// transition waits for its removal).
namespace travel_step {
struct New {};
struct Fade {
    uint32_t n = 0;
    uint32_t k = 0;
};
struct Card {
    game::TravelPictures pictures;
};
struct Movie {};
struct Flight {};
struct Swapped {};
}  // namespace travel_step
using TravelStepState = std::variant<travel_step::New, travel_step::Fade, travel_step::Card, travel_step::Movie,
                                     travel_step::Flight, travel_step::Swapped>;

// The ordered steps that lead from one level to the next, and where they are.
struct TravelTransition {
    std::vector<formats::TransitionStep> steps;
    int32_t destination = 0;  // -1: the front end
    int32_t from_level = 0;
    int16_t ship = 0;          // ship variant 0, 1 or 2
    bool story_flight = false;  // the flight plays the story flight
    TravelStepState state;
    uint64_t index = 0;      // the current step
    bool presented = false;  // a presentation step has begun
};

// Travel between planets: the pending transition, the game side's space
// travel and what the travel screen shows. `arrival` and the landing latch
// belong to the level start and are left alone here.
struct TravelState {
    std::optional<TravelTransition> transition;  // the pending level entry
    uint8_t arrival = 0;
    uint8_t landing = 0;  // QZ_LANDING=1: the boot's level is entered with its landing; cleared when used
    // A ship flight is being shown (its flight record is present), and the
    // step of its transition.
    bool flight = false;
    uint32_t transition_step = 0;

    game::SpaceTravel space;
    uint8_t space_loaded = 0;  // the destination's data is ready; written before each flight step
    std::optional<std::vector<game::TravelPictureLayer>> story_strips;  // the story cards' layers
    float fade = 0.0f;                                                  // the story cards' black fade
    std::optional<game::SharedScene> scene;  // the space scene shown
    uint64_t scene_id = 0;
    bool unload_marker = false;  // a level was unloaded: the next request run enters the new one
    bool hud_claimed = false;
    bool hiding = false;
    uint8_t flight_overlay = 0;
    uint8_t flight_overlay_seen = 0;
    bool trace = false;  // QZ_TRAVEL_TRACE=1

    // The space actors drawn for `scene`, and the last step's key frames
    // (one draw record per actor placed).
    SpaceActorBlock actors;
    std::vector<game::SpaceActorDraw> key_frames;
};

// The HUD mode the menus hand the HUD: tags 0 and 2 carry no payload; any
// other tag reaches the HUD as tag 1 with the two payload values.
struct HudFeedMode {
    uint32_t tag = 2;
    uint16_t item = 0;
    int32_t value = 0;
    friend bool operator==(const HudFeedMode&, const HudFeedMode&) = default;
};

// The engine's channel into the HUD: the systems that run the game write
// it, the HUD build reads it each frame and empties its event list. A
// serial counts by changing: the HUD compares it with the value it saw last.
struct HudFeed {
    std::vector<uint8_t> message_text;    // game text of the HUD's message line
    std::vector<game::HudCommand> events; // taken by the next HUD build
    HudFeedMode mode;
    int32_t restart_serial = 0;  // a change restarts the HUD
    int32_t reload_serial = 0;   // raised by each completed death reload; a change resets the meters
    int32_t game_serial = 0;     // a change makes the HUD re-evaluate its window at once
    uint8_t show_flag = 0;       // handed with the message text
    uint8_t second_flag = 0;     // keeps the bolt meter open while set
    uint32_t menu_opens = 0;     // raised at every opening of the vendor menu or a gold-upgrade offer
};

// The HUD's held-item record: the item in hand, its ammunition and its
// value while shown (1); when not shown (0) only the item number carries
// meaning. Level start inserts it not refreshed yet (2), which the first
// refresh always rewrites.
struct HeldWeapon {
    uint8_t shown = 2;
    uint32_t ammo = 0;
    uint16_t item = 0;
    uint32_t value = 0;
    friend bool operator==(const HeldWeapon&, const HeldWeapon&) = default;
};
// One item of the HUD's item table: whether the level has it, a byte and its
// 16-bit value.
struct AmmoEntry {
    uint8_t present = 0;
    uint8_t byte = 0;
    uint16_t value = 0;
    friend bool operator==(const AmmoEntry&, const AmmoEntry&) = default;
};
struct AmmoTable {
    std::vector<AmmoEntry> entries;  // by item number
    std::array<int32_t, 37> counts{};
    std::array<int32_t, 37> maximums{};
    // The level's per-item records (five definition words each), as level start read them.
    std::vector<std::array<uint32_t, 5>> records;
};

}  // namespace qz::engine::gameplay
