// The hero record: everything the hero core knows of the hero between two
// ticks, in one plain record read and written field by field (there are no
// accessors). It is the first member of the level's play state; the tick,
// the moby runtime and the item code read and write it as well.
//
// Member kinds: plain values; owned lists (std::vector, copied element by
// element with the record); shared boxes (SharedBox, shared by a copy, the
// count raised); optional records and values (std::optional; an absent
// value's payload has no meaning). Fields are in the record's order; runs of
// values that no hero routine uses are grouped under "kept for" comments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero_state/hero_lists.hpp"
#include "qz-game/src/hero_state/hero_progress.hpp"
#include "qz-game/src/hero_state/hero_equipment.hpp"
#include "qz-game/src/hero_state/shared_box.hpp"
#include "qz-game/src/moby_runtime/hero_currents.hpp"
#include "qz-game/src/moby_runtime/hero_mirrors.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/joint_manipulator.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

// ---- Records inside the hero record ----------------------------------------

struct JointSpring {
    HeroVec3 angle{};
    HeroVec3 angle_speed{};
    HeroVec3 angle_impulse{};
    HeroVec3 offset{};
    HeroVec3 offset_speed{};
    HeroVec3 offset_impulse{};
    Ps2Float stiffness{};
    Ps2Float damping{};
    Ps2Float scale_request{};
    Ps2Float scale{};
    uint32_t code = 0;  // bits 0-15 model joint (0xFFFF none), 16-23 spring id, 24-31 group
    uint8_t active = 0;
    // The step limit of the angle turn (0: none); the foot routine sets 0.01
    // on the leg springs while the legs are softened.
    Ps2Float rate3{};
    friend bool operator==(const JointSpring&, const JointSpring&) = default;
};

// Angle, angle impulse and offset impulse zeroed, scale request 1.0, not active.
void joint_spring_put_at_rest(JointSpring& spring);

std::array<JointSpring, 17> hero_spring_bank();
std::array<JointSpring, 7> hero_body_spring_bank();
std::array<JointSpring, 3> hero_item_spring_bank();

struct HitRecord {
    uint64_t tag = 0;
    uint64_t source_moby = 0;
    HeroVec3 source_position{};
    uint16_t source_class = 0;
    uint8_t source_byte = 0;
    friend bool operator==(const HitRecord&, const HitRecord&) = default;
};

// The hit to react to, written by the game tick from the engine's hit report.
struct PendingHit {
    uint64_t tag = 0;  // bit 0: the hit comes from a source position
    uint64_t source_moby = 0;
    HeroVec3 source_position{};
    uint16_t source_class = 0;
    uint8_t source_byte = 0;
    Ps2Vec knock_vector{};
    uint32_t mask = 0;
    Ps2Float damage{};
    uint32_t explicit_flag = 0;
    uint8_t strength = 0;
    friend bool operator==(const PendingHit&, const PendingHit&) = default;
};

struct LoopSoundSlot {
    int32_t stop_mode = 0;  // 1: stop with the owner-checked stop
    uint64_t owner = 0;
    friend bool operator==(const LoopSoundSlot&, const LoopSoundSlot&) = default;
};

struct BodySwitchRequest {
    uint32_t body_switch_state = 0;
    uint8_t body_switch_body = 0;
    uint64_t body_switch_moby = 0;
    formats::MobyAnimState body_switch_anim{};
    uint16_t body_switch_class = 0;
    friend bool operator==(const BodySwitchRequest&, const BodySwitchRequest&) = default;
};

struct BoardRaceTimer {
    std::array<uint64_t, 4> values{};  // a race start sets 0, 0, -1, -1
    uint8_t board_race_running = 0;
    friend bool operator==(const BoardRaceTimer&, const BoardRaceTimer&) = default;
};

// The board's own ride values beside the hero core's: the tilt spring's
// speed, the slewed sticks {y, x} of the steering and the grab spins, the
// unit ground normal the board tilts toward and the motion direction taken
// with it, the speeds (cruise, boost, the air heading's spring), the boost
// energy, its free ticks, the ticks it goes on after a press and whether it
// is on, the ticks ridden, the heading into a wall that was hit, and whether
// a grab is held in a jump.
// A joint controller of the rider's body lean: its target and its spring
// pair (stiffness, damping).
struct BoardLean {
    std::array<Ps2Float, 4> target{};
    Ps2Float stiffness{};
    Ps2Float damping{};
    friend bool operator==(const BoardLean&, const BoardLean&) = default;
};

struct BoardRide {
    Ps2Float tilt_speed{};
    std::array<Ps2Float, 2> spin_stick{};
    std::array<Ps2Float, 2> steer_stick{};
    Ps2Vec board_normal{};
    Ps2Vec board_motion_dir{};
    Ps2Float cruise_speed{};
    int32_t boost_meter = 0;
    Ps2Float boost_speed{};
    Ps2Float heading_speed{};
    int32_t boost_timer = 0;
    int32_t ride_ticks = 0;
    Ps2Float wall_heading{};
    uint16_t boosting = 0;
    int16_t boost_hold = 0;
    uint8_t grab_held = 0;
    // The three lean controllers A, B and C.
    std::array<BoardLean, 3> leans{};
    friend bool operator==(const BoardRide&, const BoardRide&) = default;
};

struct IdleSway {
    std::array<uint32_t, 4> timers{};
    std::array<std::array<Ps2Float, 2>, 4> pairs{};  // {base, value}
    friend bool operator==(const IdleSway&, const IdleSway&) = default;
};

struct LandingDust {
    Ps2Float size{};
    Ps2Float size_spread{};
    int32_t ticks_left = 0;
    uint16_t puffs = 0;
    uint8_t flags = 0;  // bit 0 coloured puffs, bit 7 none
    std::array<uint8_t, 16> colour_a{};
    std::array<uint8_t, 16> colour_b{};
    Ps2Float last{};
    friend bool operator==(const LandingDust&, const LandingDust&) = default;
};

struct DelayedSoundSlot {
    uint16_t sound = 0;
    uint16_t delay = 0;
    uint16_t parameter = 0;
    uint8_t active = 0;
    friend bool operator==(const DelayedSoundSlot&, const DelayedSoundSlot&) = default;
};

// The glow sprite of a body's light: kind 255 none, 0 a point (a
// camera-facing quad of half-size `size` moved `lift` toward the camera).
struct BodyGlow {
    uint8_t kind = 255;
    Ps2Float x{}, y{}, z{};
    Ps2Float size{};
    Ps2Float lift{};
    uint32_t colour = 0;  // a zero alpha byte is not drawn
    static BodyGlow none() { return BodyGlow{}; }
    static BodyGlow point(Ps2Float x, Ps2Float y, Ps2Float z, Ps2Float size, Ps2Float lift, uint32_t colour) {
        return BodyGlow{0, x, y, z, size, lift, colour};
    }
    friend bool operator==(const BodyGlow&, const BodyGlow&) = default;
};

struct HeldItem {
    ModelLayer layer;
    Ps2Mat34 held_item_rows{};
    HeroVec3 held_item_position{};
    uint16_t held_item_class = 0;  // class of the hand model (71 the wrench model)
    uint8_t held_item_mode = 0;
    friend bool operator==(const HeldItem&, const HeldItem&) = default;
};

// The back item's class: its sequence entries (the id first; the model class
// at +4) for part A, and the second sequence set for part B.
struct BackItemEntry {
    uint32_t id = 0;
    uint16_t model_class = 0;
    formats::MobyBindPose sequences;
};
struct BackItemClass {
    std::vector<BackItemEntry> entries;
    formats::MobyBindPose second_set;
    const BackItemEntry* find(uint32_t id) const {
        for (const BackItemEntry& e : entries)
            if (e.id == id) return &e;
        return nullptr;
    }
};
inline bool operator==(const BackItemClass& a, const BackItemClass& b) { return &a == &b; }

struct BackItem {
    ModelLayer part_a;
    ModelLayer part_b;
    SharedBox<BackItemClass> back_item_class;
    uint32_t back_item_kind = 0;     // 2 a pack (or Zinko) with pose tables
    uint32_t back_item_variant = 0;  // 2, 3, 4
    uint32_t back_item_class_id = 0;
    uint32_t back_item_colour = 0;
    uint16_t back_item_model_class = 0;
    friend bool operator==(const BackItem&, const BackItem&) = default;
};

struct HeadAnimLayer {
    ModelLayer layer;
    uint16_t item_id = 0;
    friend bool operator==(const HeadAnimLayer&, const HeadAnimLayer&) = default;
};

// ---- Values the tick and the item code keep in the record ------------------

// The hero's view of the frame, filled by the tick before the moby run.
struct HeroInputBlock {
    std::array<Ps2Float, 3> camera_vector{};    // the camera view's second vector, sanitised
    HeroAnimQuery anim{};
    std::array<Ps2Float, 3> camera_position{};  // the follow camera's position, sanitised
    PadState pad{};
    friend bool operator==(const HeroInputBlock&, const HeroInputBlock&) = default;
};

// The state and animation requests the item handlers queued on the hero.
struct HeroItemRequests {
    uint8_t request = 0;
    std::vector<uint32_t> list;
    std::array<uint8_t, 5> bytes{};
    std::array<uint32_t, 5> words{};
    bool any() const {
        if (request != 0 || !list.empty()) return true;
        for (uint8_t b : bytes)
            if (b != 0) return true;
        for (uint32_t w : words)
            if (w != 0) return true;
        return false;
    }
    friend bool operator==(const HeroItemRequests&, const HeroItemRequests&) = default;
};

// The cheat input state machine's record.
struct CheatRecord {
    std::array<uint8_t, 32> bytes{};
    friend bool operator==(const CheatRecord&, const CheatRecord&) = default;
};

struct HeroCheckpointEvent {
    uint32_t word = 0;
    uint16_t half = 0;
    friend bool operator==(const HeroCheckpointEvent&, const HeroCheckpointEvent&) = default;
};

struct HeroCheckpoint {
    uint64_t tag = 2;  // 1 present
    uint16_t id = 0;
    uint8_t byte = 0;
    std::vector<HeroCheckpointEvent> events;
    friend bool operator==(const HeroCheckpoint&, const HeroCheckpoint&) = default;
};

// What a launch override gives the hero: 8 bytes (a word and four bytes),
// a word and 8 bytes.
struct HeroLaunch {
    uint32_t word = 0;
    std::array<uint8_t, 4> first{};
    uint32_t second = 0;
    std::array<uint8_t, 8> half{};
    friend bool operator==(const HeroLaunch&, const HeroLaunch&) = default;
};

// A moby reference kept by the tick: tag 1 present.
struct HeroSlotRef {
    uint64_t tag = 0;
    uint64_t row = 0;
    friend bool operator==(const HeroSlotRef&, const HeroSlotRef&) = default;
};

// ---- The record --------------------------------------------------------------

// A placement the hero may return to: the flag (1 once saved), the
// position and the three rotation angles.
struct HeroSavedPlacement {
    uint32_t flag = 0;
    std::array<Ps2Float, 3> position{};
    std::array<Ps2Float, 3> rotation{};
    friend bool operator==(const HeroSavedPlacement&, const HeroSavedPlacement&) = default;
};

struct HeroRecord {
    // Recent hits, wall and ledge probe.
    uint64_t collision_hit_kind = 0;
    uint64_t collision_hit_moby = 0;
    uint64_t wall_hit_kind = 0;
    uint64_t wall_hit_moby = 0;
    uint64_t ground_hit_kind = 0;
    uint64_t ground_hit_moby = 0;
    uint64_t ledge_hit_kind = 0;
    uint64_t ledge_hit_moby = 0;
    HeroVec3 wall_candidate_normal{};
    Ps2Float wall_candidate_heading{};
    HeroVec3 wall_jump_normal{};
    Ps2Float wall_jump_heading{};
    HeroVec3 ledge_hang_position{};
    Ps2Float ledge_top_height{};
    Ps2Float ledge_heading{};
    Ps2Float ledge_grab_gravity{};
    Ps2Float ledge_follow_height{};
    uint32_t ledge_flags = 0;
    uint8_t wall_jumped = 0;
    // Read by level objects, written by no hero step yet: the two ledge bytes
    // and the ledge height the thruster effect compares in the ledge climb,
    // the alternative point with its link (-2 none) and kind that the
    // dispenser takes for the hero's place, and the alternate-item byte.
    uint8_t ledge_a = 0;
    uint8_t ledge_b = 0;
    int32_t ledge_height = 0;
    Ps2Vec alt_point{};
    int64_t alt_link = -2;
    uint32_t alt_kind = 0;
    uint8_t alternate_item = 0;
    // A byte per item (0..36) that picks the item's other voice line, the
    // entry 37 places on in the voice table (the talker's item 30, the
    // prizes' 26 and 22); none of the hero's code sets them yet.
    std::array<uint8_t, 37> item_other_line{};

    // Hit source, event lists and requests.
    std::optional<HitRecord> last_hit;
    std::optional<uint64_t> effect_follow_moby;
    std::optional<PendingHit> pending_hit;
    std::vector<HeroEvent> hero_events;
    std::vector<VoiceRequest> voice_requests;
    Ps2Float tumble_roll_rate{};
    Ps2Float tumble_pitch_rate{};
    Ps2Float look_angle_a{};
    Ps2Float look_angle_b{};
    int32_t voice_23_handle = 0;
    uint32_t burn_bounce_count = 0;
    Ps2Float burn_floor_height{};
    uint16_t burn_smoke_countdown = 0;
    uint16_t burn_flame_countdown = 0;
    uint8_t reroll_look_angles = 0;
    uint8_t grind_hit = 0;

    // Auto-aim and attack counters.
    uint64_t aim_target_kind = 0;
    uint64_t aim_target_moby = 0;
    int32_t aim_heading_valid = 0;
    Ps2Float aim_heading{};
    int32_t wrench_combo_step = 0;
    Ps2Float attack_reserved{};
    Ps2Float wrench_lunge_scale{};
    Ps2Float jump_attack_falling{};
    uint32_t comet_strike_side = 0;
    uint16_t wrench_swing_count = 0;
    uint16_t jump_attack_count = 0;
    uint16_t comet_strike_count = 0;

    // Carrying mover.
    uint64_t riding = 0;
    uint64_t ride_mover = 0;
    Ps2Vec ride_carry{};
    uint32_t ride_flags = 0;
    HeroVec3 ride_anchor{};
    HeroVec3 ride_anchor_angles{};
    HeroVec3 ride_ledge_anchor{};

    // Looping sound slots, sound and moby queues, pack and hover values.
    std::array<LoopSoundSlot, 8> loop_sound_slots{};
    std::vector<HeroSoundCommand> sound_commands;
    std::vector<MobyRequest> moby_requests;
    std::array<int32_t, 8> loop_voices{-1, -1, -1, -1, -1, -1, -1, -1};
    Ps2Float pack_fall_accel{};
    int32_t stomp_land_ticks = 0;
    Ps2Float stomp_anim_target{};
    int32_t stomp_shake_count = 0;
    Ps2Float rebound_heading{};
    int32_t hover_retrigger_frames = 0;
    int32_t hover_exit_window = 0;
    uint8_t stomp_descending = 0;
    uint8_t hover_request = 0;

    // Grind and cable values.
    std::optional<uint64_t> grind_path;
    std::optional<uint64_t> cable_path;
    SplineCursor grind_path_position{};
    SplineCursor cable_path_position{};
    std::array<Ps2Float, 2> grind_switch_to{};  // x, y: where a rail switch jump heads
    int32_t grind_rail_frames = 0;
    Ps2Float grind_speed{};
    int32_t grind_direction = 0;
    Ps2Float grind_angle_offset{};
    std::array<Ps2Float, 2> grind_switch_from{};  // x, y: where it starts
    int32_t grind_switch_side = 0;
    Ps2Float grind_slope_speed{};
    Ps2Float grind_entry_speed{};
    std::array<uint32_t, 2> grind_requests{};
    int32_t grind_jump_flag = 0;
    Ps2Float grind_hurt_speed{};
    int32_t cable_end_frames = 0;
    Ps2Float cable_speed{};
    Ps2Float cable_follow_speed{};
    uint16_t grind_step_count = 0;
    uint8_t grind_path_mode = 0;
    uint8_t grind_request = 0;
    uint8_t cable_request = 0;
    uint8_t cable_path_mode = 0;
    // The moby row he grinds on while the flag is 1. The rides on the
    // level's grind paths keep it at 0; ribbon zones read it.
    uint32_t grind_target_flag = 0;
    uint64_t grind_target_row = 0;
    // The boots' own words beside those above: the rail and cable points
    // the searches found, the rail a switch left, the ride's direction and
    // lean, the pulls onto the path and the slide's direction.
    struct Boots {
        std::array<Ps2Float, 3> rail_point{};
        std::array<Ps2Float, 3> catch_point{};
        std::optional<uint64_t> prev_path;
        SplineCursor prev_position{};
        std::array<Ps2Float, 3> prev_point{};
        Ps2Float grind_yaw{};
        Ps2Float grind_pitch{};
        Ps2Float lean_angle{};
        Ps2Float lean_rate{};
        Ps2Float pull_rate{};
        Ps2Float slide_yaw{};
        Ps2Float slide_pitch{};
        uint64_t sound_mode = 0;
        uint64_t sound_arg = 0;
        int32_t switch_ticks = 0;
        uint32_t swing_flags = 0;
        uint32_t landing_phase = 0;
        uint32_t history = 0;       // 2 or more: a stall with the way clear hurts
        uint16_t landing_ticks = 0;  // ticks on the rail since the grind began
        int16_t fall_timer = 0;     // 70 when a grind ends in a fall
        int16_t stop_timer = 0;     // 100 at the level-8 stop
        int16_t descending = 0;
        uint8_t prev_kind = 0;
        uint8_t grind_side = 0;
        uint8_t switching = 0;
        uint8_t stall_flag = 0;
        // Set each ride tick while he holds an item other than the
        // Vivavezev with an attachment on and his item pose runs: the stick
        // then leans him instead of asking for a side lean.
        uint8_t item_use_block = 0;
        friend bool operator==(const Boots&, const Boots&) = default;
    } boots;
    // The magnetic walk's words: its two hold timers (40 while he walks, the
    // second only while he is tilted past 45 degrees), the carry word and
    // the position it carries him to, and the landing vector it clears when
    // he stops.
    uint16_t magnet_timer = 0;
    uint16_t tilt_timer = 0;
    uint32_t carry_word = 0;
    Ps2Vec carried_position{};
    Ps2Vec landing_vector{};

    // Vivavezev.
    uint64_t pull_target_kind = 0;
    uint64_t pull_target_handle = 0;
    uint64_t swing_target_kind = 0;
    uint64_t swing_target_handle = 0;
    uint64_t swing_anchor_kind = 0;
    uint64_t swing_anchor_handle = 0;
    VivavezevState vivavezev_state{};

    // Equipment group. Kept for the tick and the item code: the owned-item
    // flags, the button word, the input block, the cheat record, the flow
    // word, the held moby and its transform, the item words and requests.
    std::array<uint8_t, 37> owned_items{};
    // A hero tally the level-16 host compares with 4499 and keeps its best
    // of; hero requests add to it (nothing of the hero writes it yet).
    int32_t host_tally = 0;
    // A hero byte the level-3 talkers test: while it is set the carrier
    // pauses its talk states and the ferry keeper shows the second form of
    // its hand-over message. Nothing of the hero writes it yet.
    uint8_t hero_gate_c = 0;
    // Two bytes and a flag of the hero core's that the warp triggers read: byte
    // M at 2 and byte N at 1 hand the warp the normal body; flag F gives the
    // normal body back.
    uint8_t hero_byte_m = 0;
    uint8_t hero_byte_n = 0;
    uint8_t hero_flag_f = 0;
    // A hero value the swamp creature tests: while it is 0 the creature
    // gives up closing in or swallowing. Nothing of the hero writes it yet.
    uint16_t swallow_guard = 0;
    std::array<int32_t, 37> item_counts{};  // the per-item counts (ammunition) the start state hands in
    HeroProgress progress;  // the rest of what the engine hands in before each tick and takes back
    uint32_t button_word = 0;
    HeroInputBlock input{};
    CheatRecord cheat{};
    std::array<uint8_t, 12> cheat_progress{};
    uint32_t flow_word = 0;
    HeroSlotRef reference{};
    HeroSlotRef second_reference{};
    std::array<Ps2Float, 3> followed_position{};
    uint8_t held_flag = 0;
    uint64_t held_row = 0;
    Ps2Vec held_position{};
    std::array<Ps2Vec, 3> held_rows{};
    uint32_t transform_ready = 0;
    uint8_t select_flag = 0;
    uint8_t second_select_flag = 0;
    uint8_t item_ready = 0;
    int32_t item_target = -2;  // -2 = none
    uint8_t item_snapshot = 0;
    uint32_t item_mode = 0;
    uint32_t injected_buttons = 0;
    HeroItemRequests item_requests{};
    uint16_t snapshot_short = 0;
    HeroCheckpoint checkpoint{};
    // Kept for the tick's override slots and camera stage: the camera flag
    // and hold, and what a launch override gave.
    uint8_t camera_flag = 0;
    uint8_t camera_hold = 0;
    HeroLaunch launch{};
    // The moby the hero would interact with (tag 1: `row` names it), and the
    // byte that keeps him from starting an interaction while non-zero.
    HeroSlotRef interaction_target{};
    uint8_t interaction_busy = 0;
    int32_t slot_counter = 0;
    uint8_t scale_mode = 0;
    Ps2Float head_scale = ps2::kOne;
    Ps2Float second_head_scale = ps2::kOne;
    uint8_t candidate_switch = 0;
    uint32_t glove_target_set = 0;
    std::vector<uint8_t> taunt_mask;
    uint32_t taunt_index = 0;
    std::vector<ItemPoseEntry> item_pose_table;
    std::vector<HitListEntry> hit_list;
    int64_t hit_list_tick = 0;
    uint32_t state_request = 0;
    uint32_t state_request_state = 0;
    uint32_t anim_request = 0;
    int32_t anim_request_blend = 0;
    uint8_t anim_request_seq = 0;
    int32_t anim_request_start = 0;
    // The item pose's layers, on joint lists 12 and 13: the item-use layers
    // (item_layer_release fades them).
    std::array<ItemLayer, 2> item_layers{};
    // The equipment's other layers: the two upper-body hold layers (sequence
    // bytes 12 and 13) and the hand-pose layer (joint list 24). With the
    // item-use layers they are the five layers the render side lays over the
    // hero's pose.
    std::array<ItemLayer, 2> hold_layers{};
    ItemLayer hand_pose_layer{};
    uint32_t board_pickup_count = 0;
    int32_t item_layer_serial = 0;
    int32_t item_pose_seq = 0;
    int32_t item_pose_item = 0;
    std::array<Ps2Float, 2> glove_target_point{};
    uint8_t item_pose_begin_request = 0;
    uint8_t idle_restart_request = 0;
    uint8_t item_layer_release = 0;

    // Strike points.
    std::vector<StrikePoint> dodovovi_strike_points;

    // Body group.
    std::optional<uint64_t> body_moby;
    std::optional<uint64_t> zinko_gear_moby;
    std::optional<uint64_t> zinko_light_moby;
    std::optional<uint64_t> spawned_body_moby;
    std::vector<uint8_t> body_spring_active_list;
    std::vector<HeroMobyCommand> moby_commands;
    std::vector<BodySound> body_sounds;
    std::vector<BodyHitRequest> body_hits;
    std::vector<GiantRequest> giant_requests;
    uint32_t body_tint_pending = 0;
    uint32_t body_tint = 0;
    std::array<JointSpring, 7> body_spring_bank = hero_body_spring_bank();
    std::optional<BodySwitchRequest> body_switch;
    int32_t zinko_health = 4;
    int32_t giant_energy = 0;
    Ps2Float zinko_light_phase{};
    uint32_t zinko_flash_request = 0;
    uint32_t zinko_light_colour = 0;
    uint32_t body_entry_state = 0;
    Ps2Float body_glow_scale = ps2::kOne;
    uint16_t body_moby_class = 0;
    int16_t saved_hero_health = 4;
    int16_t giant_beam_cooldown = 0;
    int16_t zinko_flash_frames = 0;
    uint16_t zinko_flash_kind = 0;

    // Hoverboard, tick fade, hoverboard flag.
    uint8_t board_active = 0;
    uint64_t board_moby = 0;
    std::optional<int32_t> board_track_id;
    std::optional<uint64_t> board_target;
    std::vector<BoardCommand> board_commands;
    BoardRaceTimer board_race_timer{};
    std::array<int32_t, 4> board_trick_held{};
    std::array<Ps2Float, 32> board_height_history{};
    uint16_t board_height_count = 0;
    uint16_t board_height_index = 0;
    uint32_t board_pose_valid = 0;
    std::array<Ps2Float, 16> board_pose{};
    Ps2Float fade_rate{};
    uint32_t fade_stage = 0;
    uint8_t fade_active = 0;
    std::array<Ps2Float, 3> board_spin_angles{};
    int32_t board_tricks_count = 0;
    Ps2Float board_trick_factor{};
    int32_t board_trick_frames = 0;
    int32_t board_trick_score = 0;
    std::array<int32_t, 3> board_spin_counts{};
    int32_t board_max_spins = 0;
    int32_t board_spin_score = 0;
    int32_t board_jump_score = 0;
    Ps2Float board_tilt_speed{};
    Ps2Float board_tilt{};
    Ps2Float board_gravity{};
    Ps2Float board_heading{};
    int32_t board_race_mark = -1;
    Ps2Float board_water_level{};
    uint32_t board_fx_count = 0;
    Ps2Float board_last_ground_height{};
    int32_t board_combo_points = 0;
    int16_t board_turn_pose = 0;
    int16_t board_land_frames = 0;
    int16_t board_course_index = 0;
    uint16_t board_jump_frames = 0;
    uint16_t board_jump_lock = 0;
    uint16_t board_ramp_frames = 0;
    uint16_t board_in_air = 0;
    uint16_t board_water_frames = 0;
    int16_t board_nearest_index = 0;
    uint8_t board_tricks_enabled = 0;
    uint8_t board_off_course = 0;
    uint8_t board_on_course = 0;
    uint16_t board_race_flag = 0;
    uint8_t board_trick = 0;
    uint8_t board_weapon_charges = 0;
    uint8_t hoverboard_flag = 0;
    BoardRide board_ride{};

    // Spring group.
    std::vector<uint32_t> unported_states;
    std::vector<SpringActiveEntry> spring_active_list;
    std::array<JointSpring, 17> spring_bank = hero_spring_bank();
    IdleSway idle_sway{};
    std::array<Ps2Float, 2> side_ground_dz{};
    uint32_t leg_soften = 0;  // nonzero: the leg springs turn at most 0.01 a step
    // What the effects read of his view: the angles of the HUD projection,
    // the axis the lightning beam turns about, and the beam's tint switch.
    std::array<Ps2Float, 3> view_angles{};
    std::array<Ps2Float, 3> view_axis{};
    uint8_t beam_tint = 0;
    std::array<Ps2Float, 2> side_ground_pitch{};
    std::array<Ps2Float, 2> side_ground_roll{};
    LandingDust landing_dust{};
    int32_t step_count = 1;
    uint32_t level = 0xFFFFFFFFu;
    uint32_t last_fidget = 0;
    std::array<uint32_t, 5> fidget_cooldown{};
    std::array<Ps2Float, 4> idle_look{ps2::kZero, ps2::kZero, Ps2Float::from_host(0.007f), Ps2Float::from_host(0.3f)};
    int32_t look_at_active = 0;
    int32_t fixed_pose_counter = 0;
    int32_t next_blink_tick = 0;
    uint32_t state_fx_code = 0;
    uint32_t back_fidget_timer = 0;
    Ps2Float spring15_scale = Ps2Float::from_host(0.92f);
    Ps2Float spring_group_one = ps2::kOne;
    uint16_t fidget_pause = 0;
    uint16_t back_blink_timer = 0;
    uint16_t back_blink_step = 0;

    // Command records, water values, state sounds.
    std::vector<CommandRecord> command_records;
    Ps2Float roll_speed{};
    Ps2Float pitch_speed{};
    int32_t air_timer = 10000;
    Ps2Float tread_bob_depth{};
    Ps2Float tread_bob_speed{};
    int32_t surface_frames = 0;
    Ps2Float tread_water_level{};
    Ps2Float tread_bob_phase{};
    int32_t underwater_counter = 0;
    Ps2Float swim_roll_speed{};
    Ps2Float swim_pitch_speed{};
    Ps2Float swim_turn_speed{};
    int32_t dive_frames = 0;
    Ps2Float drown_sink_speed{};
    int32_t drown_fx_timer = 0;
    uint16_t splash_cooldown = 0;
    int16_t tread_countdown_a = 0;
    int16_t tread_countdown_b = 0;
    uint16_t ripple_counter = 0;
    uint16_t wake_counter = 0;
    uint16_t splash_counter = 0;
    uint16_t jet_bubble_countdown = 0;
    std::vector<StateSoundRequest> state_sound_requests;
    Ps2Float sink_roll_speed{};
    Ps2Float sink_pitch_speed{};
    Ps2Float liquid_surface_height{};
    int32_t sink_escape_count = 0;
    Ps2Float slide_forward_ratio{};
    Ps2Float slide_last_pitch{};
    std::array<Ps2Float, 5> sink_params{};  // the second word is the sink tilt
    int32_t held_voice = -1;
    std::array<uint8_t, 8> surface_flags{};

    // Item spring group.
    std::vector<DeferredAction> deferred_actions;
    uint32_t item_trigger_request = 0;
    uint32_t item_trigger_item = 0;
    std::array<JointSpring, 3> item_spring_bank = hero_item_spring_bank();
    uint32_t switch_pulse_follow = 0;
    Ps2Float switch_pulse_scale{};
    uint32_t hologram_colour = 0;
    std::array<HeroVec3, 3> hologram_points{};
    uint32_t hologram_tint = 0;
    uint16_t switch_pulse_frame = 0;
    uint16_t switch_timer = 0;
    uint16_t hologram_pulse_kind = 0;
    uint8_t zuvovuzaz_stage = 255;
    uint32_t body_end_reason = 0;
    uint32_t current_item_id = 0;
    uint32_t requested_item = 0;
    uint8_t camera_record_request = 0;
    uint8_t requested_item_flag = 0;
    // The Roridev's ricochet upgrade: 0 lets no shot bounce; a level L lets a
    // shot bounce until its bounce count passes L + 5.
    uint8_t ricochet_level = 0;

    // Effects group.
    std::vector<CameraShakeRequest> camera_shake_requests;
    std::vector<EffectRequest> effect_requests;
    std::vector<ClassSoundRequest> class_sound_requests;
    std::vector<EngineEvent> engine_events;
    MobySnapshot moby_snapshot{};
    std::vector<AfterImageRecord> afterimages;
    std::array<Ps2Mat4, 8> afterimage_history{};
    uint64_t afterimage_history_pos = 0;
    int32_t afterimage_history_count = 0;
    uint8_t afterimages_active = 0;
    std::array<DelayedSoundSlot, 8> delayed_sound_slots{};
    SharedBox<JointGroups> joint_groups = SharedBox<JointGroups>::make({});
    SharedBox<std::vector<ModelJointGroups>> model_joint_groups = SharedBox<std::vector<ModelJointGroups>>::make({});
    SharedBox<std::vector<BodyJointGroups>> body_joint_groups = SharedBox<std::vector<BodyJointGroups>>::make({});
    SharedBox<JointGroups> equipment_joint_groups = SharedBox<JointGroups>::make({});
    SharedBox<std::vector<ClassSequences>> class_sequences = SharedBox<std::vector<ClassSequences>>::make({});
    uint64_t command_cursor = 0;
    Ps2Mat34 joint_frame_axes{};
    Ps2Vec joint_frame_point{};
    HeroAnimQuery anim_state_copy{};
    uint8_t camera_reset_request = 0;

    // Help events and a plain block.
    std::vector<HelpEvent> help_events;
    int32_t look_help_timer = 0;
    int32_t look_help_count = 0;
    int32_t look_stance_timer = 0;

    // Body glow.
    BodyGlow body_glow{};
    Ps2Float zinko_glow_size{};
    // The glow squares hung on his attached items (effect call 19).
    std::vector<FxAttachedSprite> attached_sprites;

    // Held item.
    std::optional<HeldItem> held_item;
    uint32_t attack_button_mask = 0;
    uint32_t held_item_tag = 0;
    uint32_t held_item_id = 0;
    uint16_t item_switch_lockout = 0;
    uint32_t held_model_anim_request = 0;
    uint32_t held_model_anim_start_frame = 0;
    uint8_t held_model_anim_seq = 0;
    uint32_t held_model_anim_blend = 0;
    uint32_t item_return_id = 0;
    uint32_t item_redraw_request = 0;
    int16_t item_select_countdown_a = 0;
    int16_t item_select_countdown_b = 0;
    uint8_t reset_mark = 0;
    uint8_t item_stowed = 0;
    uint8_t attack_block = 0;
    uint8_t item_hidden_state = 0;
    // The held model's slot flags, written at each draw: 0 lets a short hold
    // pose end in a throw, 2 lays the pose on both item layers.
    uint8_t held_item_layer_mode = 0;
    // The equipment code's own fields.
    HeroEquipment equipment{};

    // Back item and the pack animation set beside it.
    std::optional<BackItem> back_item;
    SharedBox<EquipmentAnimSet> pack_anim_set;
    // The companion's scale, from his class header when the level has it
    // (0: not set).
    Ps2Float companion_scale{};

    // Head-gear layer, the head-gear set and the joint map.
    std::optional<HeadAnimLayer> head_anim_layer;
    SharedBox<EquipmentAnimSet> head_anim_set;
    SharedBox<std::vector<uint8_t>> joint_map = SharedBox<std::vector<uint8_t>>::make({});

    // Transform and motion.
    Ps2Mat4 rotation_matrix{Ps2Vec{ps2::kOne, {}, {}, {}}, Ps2Vec{{}, ps2::kOne, {}, {}},
                            Ps2Vec{{}, {}, ps2::kOne, {}}, Ps2Vec{{}, {}, {}, ps2::kOne}};
    Ps2Vec position{};
    Ps2Vec rotation{};  // x roll, y pitch, z yaw
    Ps2Vec velocity{};
    Ps2Vec extra_displacement{};  // w: the mover's yaw change inside the integration
    Ps2Vec frame_displacement{};
    Ps2Vec effective_velocity{};
    Ps2Vec effective_velocity_z{};
    Ps2Vec effective_velocity_xy{};
    Ps2Vec extra_displacement_applied{};
    Ps2Vec push_velocity{};
    Ps2Vec input_direction{};
    Ps2Vec collision_normal{};
    Ps2Vec collision_point{};
    Ps2Vec ground_normal{ps2::kZero, ps2::kZero, ps2::kOne, ps2::kZero};
    Ps2Vec gravity_direction{ps2::kZero, ps2::kZero, -ps2::kOne, ps2::kZero};
    Ps2Vec ground_point{};
    Ps2Vec walk_target{};
    Ps2Float walk_target_heading{};
    uint32_t walk_target_done = 0;
    Ps2Vec external_displacement{};

    // Position and yaw histories, stick, base frame.
    std::array<Ps2Vec, 32> position_history{};
    std::array<Ps2Float, 32> yaw_history{};
    std::array<Ps2Float, 2> stick{};
    Ps2Mat4 base_frame{Ps2Vec{ps2::kOne, {}, {}, {}}, Ps2Vec{{}, ps2::kOne, {}, {}}, Ps2Vec{{}, {}, ps2::kOne, {}},
                       Ps2Vec{{}, {}, {}, ps2::kOne}};
    Ps2Vec base_angles{};

    // Ground, look points and probes.
    Ps2Mat34 equipment_rows{Ps2Vec{ps2::kOne, {}, {}, {}}, Ps2Vec{{}, ps2::kOne, {}, {}},
                            Ps2Vec{{}, {}, ps2::kOne, {}}};
    Ps2Vec last_ground_point{};
    // The hero's position raised along his up axis (0.7, Zinko 0.4, Giant
    // Zinko 4.0), kept by the step tail: what others aim or look at on him,
    // and the body centre the flame thrower and the board probe from.
    Ps2Vec head_point{};
    Ps2Vec look_point{};
    // The point the hero core probes the level's collision from; the shimmer
    // panels tell the hero's side of them by it.
    Ps2Vec collision_probe{};
    Ps2Float wall_ahead_distance{};
    Ps2Float wall_ahead_slope{};
    uint32_t wrench_slam_request = 0;
    WrenchSlam wrench_slam{};
    Ps2Float drop_ahead_depth{};
    uint8_t drop_ahead = 0;
    Ps2Float drop_ahead_reach{};

    // Motion values, counters and countdowns.
    Ps2Float frame_speed{};
    Ps2Float along_speed_xy{};
    Ps2Float forward_speed{};
    Ps2Float slope_factor{};
    Ps2Float target_heading{};
    Ps2Float yaw_speed{};
    Ps2Float turn_remaining{};
    Ps2Float target_speed{};
    Ps2Float ground_speed{};
    int32_t state_frames = 0;
    int32_t phase_frames = 0;
    int32_t anim_frames = 0;
    int32_t wall_jump_window = 0;
    int32_t crouch_countdown = 0;
    int32_t hurt_countdown = 0;
    int32_t jump_window_short = 0;
    int32_t ground_input_lock = 0;
    int32_t no_collide_frames = 0;
    uint32_t activity_code = 0;
    uint32_t prev_prev_state = 0;

    // Collision shape and ground values.
    Ps2Float capsule_top = Ps2Float::from_host(0.8f);
    Ps2Float capsule_bottom = Ps2Float::from_host(0.7f);
    Ps2Float capsule_top_target = Ps2Float::from_host(0.8f);
    Ps2Float capsule_bottom_target = Ps2Float::from_host(0.7f);
    Ps2Float radius_target = Ps2Float::from_host(0.45f);
    Ps2Float collision_radius = Ps2Float::from_host(0.45f);
    Ps2Float ground_height{};
    Ps2Float ground_distance{};
    Ps2Float ground_slope{};
    Ps2Float ground_pitch{};
    Ps2Float ground_roll{};
    Ps2Float ground_slope_heading{};
    int32_t grounded_frames = 0;
    Ps2Float ground_snap_speed{};

    // Jump and air values.
    Ps2Vec jump_launch_point{};
    int32_t pack_boost_start = 0;
    int32_t pack_boost_end = 0;
    Ps2Float pack_boost_anim_time{};
    int32_t pack_boost_apex_frame = 0;
    int32_t pack_boost_entry = 0;
    int32_t pack_boost_entry_frames = 0;
    Ps2Float pack_boost_accel{};
    Ps2Float thruster_jump_speed{};
    Ps2Float jump_descent_gravity{};
    Ps2Float jump_ref_height{};
    Ps2Float air_turn_max = Ps2Float::from_bits(0x3E80157Au);
    int32_t jump_landed_frames = 0;
    int32_t jump_low_capsule_frame = 0;
    Ps2Float jump_low_capsule_bottom{};
    Ps2Float jump_air_speed{};
    Ps2Float jump_pending_speed{};
    Ps2Float jump_given_speed{};
    Ps2Float jump_height{};
    Ps2Float jump_drift_heading{};
    Ps2Float jump_heading{};
    int32_t jump_variant = 0;
    uint32_t jump_mode = 0;
    Ps2Float jump_speed{};
    Ps2Float jump_drift_speed{};
    Ps2Float climb_push_speed{};
    Ps2Float jump_apex_anim_time{};
    Ps2Float jump_land_anim_time{};
    Ps2Float jump_land_anim_frame{};
    Ps2Float jump_fall_distance{};
    Ps2Float jump_anim_factor{};
    Ps2Float jump_speed_up{};
    Ps2Float jump_speed_down{};
    Ps2Float jump_base_height{};
    Ps2Float jump_max_height{};
    Ps2Float jump_gravity{};
    uint16_t pack_boost_active = 0;
    int16_t jump_capsule_hold = 0;
    int16_t glide_after = 0;
    int16_t jump_fall_check_frame = 0;
    uint16_t jump_item_use = 0;
    uint16_t jump_hold_steps = 0;
    int16_t jump_fall_timeout = 0;
    int16_t jump_wall_brake = 0;
    int16_t slippery_jump = 0;
    uint8_t jump_can_flip = 0;
    uint8_t double_jump_ok = 0;
    uint32_t ledge_found = 0;
    Ps2Float walk_push_active{};
    Ps2Float fall_gravity{};
    Ps2Float air_brake{};

    // Animation speed, history indexes, state and its history.
    Ps2Float anim_speed = ps2::kOne;
    int32_t position_history_index = 0;
    int32_t position_history_count = 0;
    int32_t yaw_history_index = 0;
    int32_t yaw_history_count = 0;
    uint32_t state = 0;
    uint32_t state_phase = 0;
    uint32_t state_kind = 0;
    uint32_t prev_state = 0;
    uint32_t prev_state_kind = 0;
    int32_t prev_state_frames = 0;
    uint32_t prev_prev_state_kind = 0;

    // Look timer, skid, stick, water, health, push.
    int32_t look_timer = 0;
    Ps2Float skid_decel{};
    Ps2Float stick_magnitude{};
    Ps2Float water_depth{};
    int32_t health = 4;
    int32_t damage_immunity = 0;  // frames of immunity after a hit
    Ps2Float push_speed{};
    Ps2Float push_elevation{};
    Ps2Float push_heading{};
    HeroCurrents currents{};  // what the level's currents last handed the movement
    Ps2Float radius_speed{};
    Ps2Float corner_nudge_speed{};
    Ps2Float water_level{};
    int32_t water_frames = 0;
    int32_t kind_frames = 0;
    int32_t button_clear_frames = 0;
    int32_t button_set_frames = 0;
    int32_t hold_pose_frames = 0;

    // Equipment channels: pack, boots, head gear.
    uint32_t pack_channel_state = 0;
    uint32_t pack_item = 0;
    uint32_t pack_request = 0;
    uint32_t pack_return_item = 0;
    uint32_t pack_return_request = 0;
    uint32_t pack_next = 0;
    uint32_t pack_base_request = 0;
    uint32_t pack_channel_frames = 0;
    uint8_t pack_end_frames = 0;
    uint32_t thruster_pack_worn = 0;
    uint16_t pack_busy = 0;
    uint32_t boots_channel_state = 0;
    uint32_t boots_item = 0;
    uint32_t boots_pending_item = 0;
    uint32_t boots_recheck = 0;
    uint32_t boots_request = 0;
    uint32_t boots_channel_frames = 0;
    uint32_t head_channel_state = 0;
    uint32_t head_item = 0;
    uint32_t head_request = 0;
    uint32_t head_base_request = 0;
    uint32_t head_channel_frames = 0;

    // Countdowns and flags.
    uint8_t zuvovuzaz_fast_anim = 0;
    uint8_t zinko_light_boost = 0;
    int16_t ledge_regrab_block = 0;
    int16_t menu_countdown = 0;
    int16_t grind_countdown_a = 0;
    int16_t grind_request_countdown = 0;
    int16_t request_countdown = 0;
    int16_t grind_countdown_b = 0;
    int16_t vivavezev_countdown = 0;
    int16_t hurt_flash_countdown = 0;
    int16_t fence_push_frames = 0;
    uint16_t fence_path_id = 0;
    uint16_t jump_block = 0;
    uint16_t landing_anim = 0;
    uint16_t still_frames = 0;
    int16_t ledge_probe_pause = 0;
    int16_t ledge_stop_frames = 0;
    int16_t gravity_mode_request = 0;
    uint16_t special_ground = 0;
    int16_t airborne_frames = 0;
    uint16_t start_turn = 0;
    uint16_t quick_turn = 0;
    int16_t align_frames = 0;
    int16_t corner_nudge_frames = 0;
    int16_t contact_frames = 0;
    int16_t ground_surface = 0;
    uint8_t item_pose_blocked = 0;
    uint8_t held_item_hidden = 0;
    uint8_t anim_restart_request = 0;
    uint8_t wall_ahead_special = 0;
    uint8_t wall_ahead_moby = 0;
    uint8_t collided = 0;
    uint8_t pit_floor = 0;
    uint8_t active_body = 0;
    // Set while the worn body is in use (the folding structure waits for it
    // with body 1). Nothing of the hero writes it yet.
    uint8_t body_flag = 0;
    // The body-setup word: the control lift takes the worn robot body at 87
    // as already handed over. Nothing of the hero writes it yet.
    uint16_t body_setup = 0;
    uint8_t item_pose_active = 0;
    uint8_t in_shallow_water = 0;
    uint8_t item_pose_release = 0;
    uint8_t gravity_mode = 0;
    uint8_t on_slippery_floor = 0;
    uint8_t in_water = 0;
    uint8_t magnet_ground = 0;
    uint8_t ground_sound_class = 0;
    uint8_t motion_frozen = 0;
    uint8_t position_invalid = 0;
    uint8_t glide_enabled = 0;
    uint8_t has_hydro_pack = 0;
    uint8_t has_o2_mask = 0;
    uint8_t has_reradazozi = 0;
    uint8_t help_tracking = 0;
    uint8_t moby_flag_request = 0;
    uint8_t hide_request = 0;
    // Read by the creature toolkit.
    uint8_t spark_tint = 0;      // 0: the jump sparks' first colour pair, else the second
    uint8_t explosion_size = 0;  // the size byte a moby's explosion hands on
    // Read by the destruction and restart bookkeeping of class code.
    uint8_t reward_flag = 0;       // non-zero: the rewards of destroyed mobys fly to the hero
    uint8_t restart_mode = 0;      // 2: a restart takes the body from the snapshot's overrides
    uint8_t restart_body = 0;      // the body a restart gives otherwise
    int32_t restart_word = 0;
    int32_t second_restart_word = 0;  // the restart word with restart_mode 2
    uint16_t ground_hold = 0;      // non-zero: the ground moby does not count as stood on
    uint8_t ride_force = 0;        // non-zero: a waiting lift leaves as though he stood on it
    // Handed to the engine every tick: the status-flags word that the game
    // state publishes, and the particles' inputs: three vectors, the effect
    // mode and, while the effect-target word is 1, the effect key with the
    // two words its entry takes.
    uint32_t status_flags = 0;
    std::array<Ps2Vec, 3> fx_vectors{};
    uint8_t fx_mode = 0;
    uint32_t fx_target = 0;
    uint32_t fx_key = 0;
    uint32_t fx_word_a = 0;
    uint64_t fx_word_b = 0;
    // The hero moby's own colour, remembered the first time the fog zones and
    // the level's glow circles light him (flag 1 once remembered).
    uint8_t light_colour_kept = 0;
    uint32_t light_colour = 0;
    // Read by the level map's colour rules: a 16-bit map field, and a byte
    // that counts the hero as in water when it is 1.
    uint16_t map_field = 0;
    uint8_t map_flag = 0;
    // The prop flag (the level-10 take-off and landing show the hero prop
    // while it is set) and the byte that asks for the ship's first boarding
    // help.
    uint8_t prop_flag = 0;
    uint8_t boarding_help = 0;
    // What moby code reaches only through the hero snapshot: the mirrored
    // words, the push carry, the values it may ask for and the saved
    // placement. (The owner moby it names is the board pair above,
    // `board_active` and `board_moby`; the boost time adds to the ride's
    // boost timer.)
    HeroMirrors mirrors{};
    Ps2Vec push_carry{};
    Ps2Vec motion_extra{};
    uint32_t placement_word = 0;
    HeroSavedPlacement saved_placement{};
    uint32_t value_request_a = 0;
    uint32_t value_request_b = 0;
    uint32_t value_request_c = 0;
    uint16_t value_request_d = 0;
    uint32_t value_request_e = 0;
    uint16_t value_request_f = 0;
    uint16_t value_request_g = 0;
    uint32_t pair_request_word = 0;
    Ps2Float pair_request_value{};
    std::array<uint8_t, 8> pair_request_b{};
    uint8_t byte_request = 0;
    int32_t link_slot = -1;
    uint8_t hydro_full = 0;  // the hydro gadget holds water
    // Non-zero while the hero may launch the guided bomb. Nothing in the hero
    // core clears it yet, so it stays set.
    uint32_t standing_word = 1;
    // Non-zero: the aim of a thrown object is locked (a held doom-bot
    // dispenser stops aiming once it flies).
    uint32_t aim_lock = 0;
    // Non-zero while the hero is in the level's alternate mode: the fleet's
    // turrets then shell their target volumes, and their shots count his hits.
    uint16_t alternate_mode = 0;

    // The thrown wrench's trail: the after-images to draw (at most 4), the
    // ring of its last eight poses with the slot written next and the number
    // of poses held (at most 8), the class its images show (71, the wrench
    // model) and 1 while the trail runs. Started by the throw, filled by each
    // flight tick, ended when the wrench is back in the hand.
    std::vector<TrailEntry> trail_entries;
    std::array<TrailPose, 8> trail_ring{};
    uint64_t trail_index = 0;
    int32_t trail_count = 0;
    uint16_t trail_class = 0;
    uint8_t trail_active = 0;

    friend bool operator==(const HeroRecord&, const HeroRecord&) = default;
};

// Fields that are lanes of other fields.
inline Ps2Float& head_look_yaw(HeroRecord& h) { return h.spring_bank[3].angle[1]; }
inline Ps2Float& head_look_pitch(HeroRecord& h) { return h.spring_bank[3].angle[2]; }
inline Ps2Float head_look_yaw(const HeroRecord& h) { return h.spring_bank[3].angle[1]; }
inline Ps2Float head_look_pitch(const HeroRecord& h) { return h.spring_bank[3].angle[2]; }
inline Ps2Float sink_tilt(const HeroRecord& h) { return h.sink_params[1]; }

// The hand's model is attached: its instance is present and the held-item
// word (held_item_tag: 2 from the items' draw, 3 while it is put away, 0
// once it is gone) is not 0. The thruster's effect object, its alignment
// and its flame ask this before they look at the model's class.
inline bool hero_held_model_attached(const HeroRecord& h) { return h.held_item.has_value() && h.held_item_tag != 0; }

// Every field at its construction default (before the steps that build the
// record from the hero's moby).
HeroRecord hero_record_default();
// A whole copy: owned lists copied, shared boxes shared.
HeroRecord hero_record_copy(const HeroRecord& hero);
// Releases a record (its lists, optional records and its holds on boxes).
void hero_record_drop(HeroRecord&& hero);

void digest_fields(Digest& d, const HeroRecord& hero);

}  // namespace qz::game
