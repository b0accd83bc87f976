// The per-level play state of the engine: the game logic's play state at its
// head (the part every tick hands to the game logic) and the engine's working
// data of the tick, the respawn and the death reload behind it. Level start
// builds it whole and inserts it in one piece; leaving the level removes it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/free_fly.hpp"
#include "qz-engine/src/gameplay/game_overlay.hpp"
#include "qz-engine/src/gameplay/hand_off.hpp"
#include "qz-engine/src/gameplay/holding_class.hpp"
#include "qz-engine/src/gameplay/hero_item_run.hpp"
#include "qz-engine/src/gameplay/hero_sequences.hpp"
#include "qz-engine/src/gameplay/progress_copies.hpp"
#include "qz-engine/src/gameplay/reload_lists.hpp"
#include "qz-engine/src/gameplay/zadazeru_view_state.hpp"
#include "qz-game/src/cameras/camera_settings.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/effects/arc_quads.hpp"
#include "qz-game/src/effects/reticle_quads.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero/fx/effect_consumer.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"
#include "qz-game/src/inventory/inventory_view.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-engine/src/gameplay/instance_refresh.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine {
struct MobyRenderCache;
}
namespace qz::engine::gameplay {
struct PauseRun;
}

namespace qz::engine::gameplay {

// The moby the level took over from a placed instance.
struct AdoptedMoby {
    uint64_t present = 0;
    uint64_t moby = 0;      // its row in the moby table
    uint64_t instance = 0;  // the placed-instance index handed to the table build
    friend bool operator==(const AdoptedMoby&, const AdoptedMoby&) = default;
};

// One updatable moby of a slot range and its instance's animation link.
struct InstanceBinding {
    uint64_t slot = 0;
    uint64_t instance = 0;
    uint8_t anim_present = 0;
    uint64_t anim_index = 0;  // the instance index when no link is present
    friend bool operator==(const InstanceBinding&, const InstanceBinding&) = default;
};

// The free-fly mode: tag 0 is off.
struct FreeFlyState {
    uint32_t tag = 0;
    std::array<float, 3> point{};
    friend bool operator==(const FreeFlyState&, const FreeFlyState&) = default;
};

// A help message the first tick forces (QZ_HUD_HELP).
struct HudHelpRequest {
    uint32_t present = 0;
    int32_t id = 0;
    friend bool operator==(const HudHelpRequest&, const HudHelpRequest&) = default;
};

// A hit the engine's debug controls ask for: (moby row, frame stamp).
using PendingHit = std::pair<uint64_t, uint64_t>;

// The hero's own render entities and the joint palette they share, with
// what the hero mesh system keeps between its runs.
struct HeroMeshData {
    std::vector<platform::Entity> entities;  // the hero mesh list
    std::vector<std::array<float, 16>> joint_palette;
    // The hero's render assets: the joint matrices, one instance record and
    // one LOD record (none before level start made them).
    platform::Handle<platform::StorageBuffer> joint_buffer, instance_buffer, lod_buffer;
    // The materials, images and meshes of the hero's own entities.
    std::shared_ptr<MobyRenderCache> cache;
    // The parents of the high and the low mesh set.
    std::optional<platform::Entity> lod_high, lod_low;
    uint8_t lod_available = 0;  // the class has a low mesh set
    uint8_t level = 0;          // 0 high, 1 low
    uint8_t twin = 2;           // 2: not chosen yet
    // The last tick the system handled.
    uint8_t done = 0;
    uint64_t done_tick = 0;
    // Moby render entities hidden at level start: those of the hero's placed
    // instance, and those of the instances the moby table did not create.
    uint64_t hero_entities_hidden = 0;
    uint64_t not_created_hidden = 0;
};

// The data object behind the services context's unported-routine hook.
struct UnportedHookData {
    std::vector<uint32_t> met;  // routine addresses met so far, in order
};

// Hand items and back items of the hero, as level start found them.
using ItemClassTable = game::ItemClassTable;

// One of the HUD item table's per-item records (five words; the first is the
// item's value as a float), as the play state keeps its copy.
using ItemValueRecord = std::array<uint32_t, 5>;

// What the tick's input step keeps for after the tick: the pad's buttons
// and left stick for the free-fly move (present while free-fly mode was on
// before the tick). The view record and the inventory view it builds go to
// `view_record` and `inventory_snapshot`. Rebuilt before every tick.
struct TickInput {
    std::optional<FreeFlyInput> free_fly;
};
// What the line after the hero meshes says of the level's load pass.
struct LoadPassReport {
    uint64_t mobys_run = 0;
    uint32_t seed_before = 0;
    uint32_t seed_after = 0;
    uint64_t tick = 0;                         // the tick counter after the pass
    std::map<uint16_t, uint64_t> statics;     // scheduler-driven statics per class
    uint64_t groups = 0;                      // group lists present
    uint64_t class27_emitters = 0;
    bool ripple_initialised = false;
    uint32_t palette_matrices = 0;            // per dynamic slot drawn as an extra instance
    friend bool operator==(const LoadPassReport&, const LoadPassReport&) = default;
};

// A back pack or head item the level has the class of, with that class's
// record (shared: the level's class records are read-only).
struct BackItemEntry {
    uint32_t item = 0;
    uint16_t class_id = 0;
    std::shared_ptr<const formats::MobyBindPose> record;
    friend bool operator==(const BackItemEntry&, const BackItemEntry&) = default;
};
struct BackItemRecord {
    std::vector<BackItemEntry> back_packs;
    std::vector<BackItemEntry> head_items;
    uint16_t zinko_class = 601;
    std::shared_ptr<const formats::MobyBindPose> zinko_record;  // the companion class's record
    uint8_t zinko_found = 0;    // the companion's class is among the level's class headers
    uint32_t zinko_word = 0;    // that header's word at byte 180 (0 when not found)
    friend bool operator==(const BackItemRecord&, const BackItemRecord&) = default;
};

// The play trace's count of the hero's effect requests (those of the last
// tick and all of them); the particle tick runs them (hero_fx_drain).
struct EffectRequestCount final : game::EffectRequestConsumer {
    uint64_t last_tick = 0;
    uint64_t total = 0;
    void apply_fx_request(const game::EffectRequest&) override {
        ++last_tick;
        ++total;
    }
};

// The game's occlusion octant override: set for one tick (the tick it was
// set in), kind 1 shows everything, 2 takes the octant masks.
struct OctantOverride {
    uint8_t set = 0;
    uint64_t tick = 0;
    uint8_t kind = 0;
    friend bool operator==(const OctantOverride&, const OctantOverride&) = default;
};

struct Play {
    // What game_tick receives: the tick state (hero, follow camera, moby
    // table, hero row, seed, tick counter ...) and the game state.
    game::Play game;
    // The level's collision mesh, shared with the level data for the level's length.
    std::shared_ptr<const game::CollisionWorld> collision;
    uint64_t collision_word = 0;
    // The hero's moby as placed; a respawn restores it.
    game::MobyRecord saved_hero_moby;
    AdoptedMoby adopted;
    game::HeroAnimState hero_anim;

    // Working data of the tick, the death reload and the respawn.
    uint8_t checkpoint = 0;
    // What this visit adds to the level's saved progress; the death reload's
    // table build applies it.
    game::VisitProgress visit;
    std::vector<uint64_t> static_tracker;  // the static mobys whose instance records were written
    InstanceRefresh refresh;               // the instance records refreshed after each tick
    std::vector<InstanceBinding> instance_bindings;
    std::vector<std::pair<uint16_t, uint32_t>> class_counts;  // (class id, placed count)
    std::vector<uint64_t> adopted_list;                       // moby rows the hero meshes adopted
    std::vector<std::optional<uint64_t>> instance_map;        // per placed instance considered: its moby row
    std::vector<uint64_t> not_created;                        // placed instances the table did not create
    std::vector<uint64_t> slots_to_hide;  // slots of instances a death reload took away; hidden in the next Update
    std::vector<uint64_t> came_back;      // instances the last death reload's table placed and the one before did not
    ReloadLists reload_lists;
    // The arcs class code leaves for the effect lists (kind 3), by moby row.
    std::map<uint64_t, game::ArcRecord> arcs;
    // The aiming reticles the weapons placed in the world and the tick that
    // wrote them (drawn only the frame after that tick).
    std::vector<game::WorldReticle> world_reticles;
    uint64_t world_reticles_stamp = 0;

    UnportedHookData unported_hook;
    // What the tick's services read: the class templates the moby table was
    // built with, the level's group table (absent: the neutral one), the
    // tick's inventory snapshot and view record (absent without a camera),
    // the moby run's state and its last result, and whether this tick
    // leaves the bolt glints alone.
    std::shared_ptr<const game::ClassTemplateTable> class_templates;
    std::optional<game::LevelGroupRecords> level_groups;
    game::InventoryCopy inventory_snapshot;
    std::optional<std::array<uint8_t, 64>> view_record;
    game::MobyRunHolder moby_run;
    uint64_t moby_run_result = 0;
    uint8_t skip_glints = 0;
    std::vector<PendingHit> pending_hits;
    uint32_t pending_hit_flags = 0x10000;  // the flag word of the hits on mobys other than the hero
    std::unordered_map<uint64_t, uint64_t> unported_routines;  // moby row -> record index
    std::array<std::vector<uint8_t>, 3> pose_byte_lists;      // lists 12, 13 and 24
    std::optional<game::HeroAnimState> anim_override;
    // The hero's entry in the moby animation cache (his placed instance's),
    // refreshed from his animation state after each tick; none without one.
    std::optional<uint64_t> hero_anim_entry;
    std::optional<ItemClassTable> item_classes;
    std::optional<BackItemRecord> back_items;
    std::optional<LoadPassReport> load_pass;  // none until the load pass ran
    FreeFlyState free_fly;
    std::vector<ItemValueRecord> item_records;  // empty until the progress exchange copies the HUD's
    ProgressCopies progress;  // what the progress exchange keeps between the ticks
    TickInput input;
    HudHelpRequest hud_help;
    // The last cinematic request counter the presentation served (a level's
    // game state starts its count at 0).
    uint32_t cinematic_served = 0;
    // The hits the game logic reported, counted under (class value, value).
    std::map<std::pair<uint16_t, uint32_t>, uint64_t> hit_counts;
    // The hero's deaths in each of the 16 missions.
    std::array<uint32_t, 16> mission_deaths{};
    HeroMeshData hero_mesh;
    HeroItemRun items;  // the dynamic mobys drawn as the hero's items
    HeroSequenceSets sequences;  // what the hero animation services play
    uint64_t hero_instance = 0;  // the hero's placed instance
    uint64_t hero_moby = 0;
    uint64_t hero_class_slot = 0;
    float hero_scale = 1.0f;
    uint32_t joint_palette_size = 0;
    uint32_t level = 0;
    // The level's 16 mission bytes as this visit knows them (0xFF: the
    // mission is not under way); level start takes them from the saved
    // progress, a death reload builds the moby table with them.
    std::array<uint8_t, 16> missions{};
    // The hero moby's hidden bit as the hero-hidden sync last copied it to
    // the hero's render entities.
    uint8_t hero_hidden = 0;

    // The follow camera's settings from level start's camera start record
    // (turn speed, vertical sense, mirror), kept for every rebuild of the
    // camera; the byte the options summary ends with.
    game::CameraSettings camera_settings{};
    uint8_t kept_anim_byte = 0;
    uint8_t play_trace = 0;
    uint8_t respawn_request = 0;
    uint8_t death_reload = 0;
    uint8_t frozen_latch = 0;  // the frozen message was printed for this stay
    uint8_t menu_step = 0;     // a menu ran instead of the game in this fixed step
    // The level's pause menu with the watch's and the menu's counters (none
    // before level start builds it; pause_watch.hpp).
    std::shared_ptr<PauseRun> pause;
    // The tick counter's low word as the hero sees it: the hero record does
    // not hold it yet, so it waits here, beside it. (The hero's death flag is
    // the hero record's `position_invalid`.)
    uint32_t hero_tick = 0;
    // The Zadazeru missile's view: the game state's, as the missile's class
    // left it, copied here after each tick of the game logic.
    ZadazeruViewState zadazeru_view;
    // The consumer of the hero's effect requests, handed them after every tick.
    EffectRequestCount effect_requests;
    // Read by the occlusion each frame; nothing in the game logic sets it yet.
    OctantOverride octant_override;
    // The hand-offs to the interaction screens and the cut-scene
    // presentation, in the order given; no game code hands one over yet.
    std::vector<HandOff> hand_offs;
    // Bit 0: the player chose to quit in the quit prompt.
    uint32_t quit_flags = 0;
    // Set by the game logic (1) to open the freeze screen of kind 0; the
    // menus take it at the end of a run outside the freeze mode.
    uint8_t freeze_request = 0;
    // Set (1) when the game was taken from the card's save image.
    uint8_t saved_state = 0;
    // The menu mode as the game side mirrors it, and the continuation a
    // finished movie hands back (with its flag) for the game to take.
    uint8_t menu_mode_mirror = 0;
    std::optional<uint64_t> pending_continuation;
    uint8_t continuation_flag = 0;

    // ---- The race and quit prompts' fields. The race-quit request the quit
    // prompt raises (its flag, the tick before the prompt's and mode 2); the
    // hero's saved entry pose (x, y, z and heading) that "Quit Race" takes
    // him back to; the race's HUD handle (-1 none), time and stage; the two
    // finished counters; the race's and the giant's mobys (rows of the moby
    // table); the 48-byte requests (first byte the kind) the entry pose
    // appends.
    struct RaceQuitRequest {
        uint64_t flag = 0;
        uint64_t tick = 0;
        uint8_t mode = 0;
        friend bool operator==(const RaceQuitRequest&, const RaceQuitRequest&) = default;
    };
    RaceQuitRequest race_quit;
    std::optional<std::array<formats::Ps2Float, 4>> entry_pose;
    int32_t race_hud_handle = -1;
    uint32_t race_time = 0;
    int16_t race_stage = 0;
    std::array<uint32_t, 2> finished_counters{};
    std::optional<uint64_t> race_moby;
    std::optional<uint64_t> giant_moby;
    std::vector<std::array<uint8_t, 48>> pose_requests;

    // ---- The watch's: the game's menu-mode word (7 while the watch's
    // slideshow runs).
    uint32_t menu_mode_word = 0;

    // ---- The scene overlay's: the bars, text boxes and HUD primitives the
    // game draws over its view.
    GameOverlay overlay;

    // ---- The pause menu's: its help-shown byte, the codes entered (how
    // many, and the last one's value), the language word and the drones
    // shown. (The items it asks to equip go into the hero's status.)
    uint8_t help_shown = 0;
    uint32_t code_count = 0;
    uint64_t last_code = 0;
    uint32_t language_word = 0;
    uint8_t drones_shown = 0;

    // The tick counter shown in every message.
    uint64_t tick() const { return game.tick.frame; }

    // ---- Travel's: the ship variant a transition's start sets (0 to 2),
    // the game mode (6 while the ship travels) and the travel flag held
    // while a space scene needs the game tick. (The take-off request the
    // player's ship raises is the game state's second ship byte.)
    int16_t ship_variant = 0;
    uint32_t game_mode = 0;
    uint8_t travel_flag = 0;

    // ---- The menu's dialogue voice: the value a line word of 1 sets, the
    // dialogue mode and state (3 a line ready to start, 4 started, 5 asked
    // to stop; the pause state's dialogue word is the state), and the
    // queued dialogue commands (low byte 1 start, 2 release, 255 end of the
    // list, any other: load the line of the upper 32 bits).
    uint32_t dialogue_value = 0;
    uint32_t dialogue_mode = 0;
    uint32_t dialogue_state = 0;
    std::vector<uint64_t> dialogue_commands;

    // ---- The pause pages' reads of the game state that it does not hold:
    // the planets known, by level number (the star map blinks a known planet
    // not reached yet), and the flag word that starts the Helpdesk's talk
    // with her third line. Nothing writes them yet.
    std::array<uint8_t, 20> planet_known{};
    uint32_t helpdesk_third_line = 0;
};

}  // namespace qz::engine::gameplay
