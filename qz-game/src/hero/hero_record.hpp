// The hero record: the first member of the level's play state. The tick, the
// moby runtime and the item code read and write the fields below; the hero
// core owns their meaning and fills the rest of its own state here as well.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

// A moby reference of the hero record: tag 1 present.
struct HeroSlotRef {
    uint64_t tag = 0;
    uint64_t row = 0;
    friend bool operator==(const HeroSlotRef&, const HeroSlotRef&) = default;
};

// What the hero animation services report of the hero's animation.
struct HeroAnimSummary {
    uint32_t first_word = 0;
    std::array<Ps2Float, 2> frame_values{};
    std::array<int16_t, 4> sequences{};  // current, target and two more sequence values
    friend bool operator==(const HeroAnimSummary&, const HeroAnimSummary&) = default;
};

// The hero's view of the frame, filled by the tick before the moby run.
struct HeroInputBlock {
    std::array<Ps2Float, 3> camera_vector{};    // the camera view's second vector, sanitised
    HeroAnimSummary anim{};
    std::array<Ps2Float, 3> camera_position{};  // the follow camera's position, sanitised
    PadState pad{};
    friend bool operator==(const HeroInputBlock&, const HeroInputBlock&) = default;
};

// The hit the hero took this tick.
struct HeroDamageBlock {
    uint64_t tag = 2;  // 2 none, 0 a record without a valid source, 1 a record with its source
    uint64_t source_row = 0;
    std::array<Ps2Float, 3> source_position{};
    uint16_t source_class = 0;
    uint8_t source_group = 0;
    Ps2Vec direction{};
    int32_t hit_kind = 0;
    Ps2Float strength{};
    uint32_t direction_present = 0;
    uint8_t byte_a = 0;
    friend bool operator==(const HeroDamageBlock&, const HeroDamageBlock&) = default;
};

// One edit of a moby that the hero queued (kind 255 ends the list).
struct HeroMobyEdit {
    uint8_t kind = 255;
    uint8_t byte = 0;
    uint16_t short_value = 0;
    uint32_t value = 0;
    uint64_t slot = 0;
    friend bool operator==(const HeroMobyEdit&, const HeroMobyEdit&) = default;
};

struct HeroEffect {
    uint8_t kind = 0;
    std::array<uint8_t, 31> bytes{};
    friend bool operator==(const HeroEffect&, const HeroEffect&) = default;
};

struct HeroSpawnRequest {
    uint16_t class_id = 0;
    Ps2Vec position{};
    uint32_t word = 0;
    friend bool operator==(const HeroSpawnRequest&, const HeroSpawnRequest&) = default;
};

struct HeroSound {
    uint32_t sound = 0;
    uint32_t second = 0;
    friend bool operator==(const HeroSound&, const HeroSound&) = default;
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

struct HeroFadeRecord {
    std::array<uint8_t, 32> bytes{};
    friend bool operator==(const HeroFadeRecord&, const HeroFadeRecord&) = default;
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

// What a respawn or warp of the hero carries.
struct HeroResetRequest {
    uint64_t reference = 0;
    std::array<uint8_t, 16> block{};
    uint32_t word = 0;
    uint16_t short_value = 0;
    friend bool operator==(const HeroResetRequest&, const HeroResetRequest&) = default;
};

struct HeroIdleFields {
    uint8_t idle_mode = 0;
    std::array<Ps2Float, 2> idle_vector{};
    Ps2Float idle_speed{};
    Ps2Float tilt_angle{};
    int32_t idle_frames = 0;
    Ps2Float speed_input_a{};
    Ps2Float speed_input_b{};
    friend bool operator==(const HeroIdleFields&, const HeroIdleFields&) = default;
};

struct HeroRecord {
    Ps2Vec position{};
    Ps2Vec rotation{};  // the third value is the heading
    std::array<Ps2Float, 2> velocity{};
    std::array<Ps2Vec, 3> matrix_rows{};
    uint32_t current_state = 0;  // 0..130
    uint32_t health = 0;
    Ps2Float anim_speed = formats::ps2::kOne;
    uint8_t active_body = 0;  // 0 the hero; 1, 2, 3 other bodies
    HeroSlotRef alt_body{};   // the body moby slot while another body is active
    uint8_t position_invalid = 0;
    std::array<uint8_t, 37> owned_items{};
    uint32_t button_word = 0;
    HeroInputBlock input{};
    CheatRecord cheat{};
    std::array<uint8_t, 12> cheat_progress{};
    uint32_t flow_word = 0;
    HeroDamageBlock damage{};
    HeroSlotRef reference{};
    HeroSlotRef second_reference{};
    std::array<Ps2Float, 3> followed_position{};
    uint8_t held_flag = 0;
    uint64_t held_row = 0;
    Ps2Vec held_position{};
    std::array<Ps2Vec, 3> held_rows{};
    uint32_t transform_ready = 0;
    uint16_t path_index = 0;
    uint32_t pending_reset = 2;  // 2 none
    uint8_t reset_byte = 0;
    uint32_t reset_word = 0;
    HeroResetRequest reset_request{};
    std::vector<HeroMobyEdit> moby_edits;
    std::vector<HeroEffect> effects;
    std::vector<HeroSpawnRequest> spawn_requests;
    std::vector<MobyCommand> moby_commands;
    std::vector<CameraOverride> camera_overrides;
    std::vector<HeroSound> sounds;
    uint8_t select_flag = 0;
    uint8_t second_select_flag = 0;
    uint8_t item_ready = 0;
    std::array<uint32_t, 2> item_words{};
    uint32_t current_item = 0;
    int32_t item_target = -2;  // -2 = none
    uint8_t item_snapshot = 0;
    uint32_t item_mode = 0;
    uint32_t injected_buttons = 0;
    HeroItemRequests item_requests{};
    uint8_t fade_active = 0;
    HeroFadeRecord fade{};
    uint16_t squash_counter = 0;
    uint8_t squash_flag = 0;
    Ps2Float squash_factor{};
    uint8_t ride_flag = 0;
    uint64_t ride_row = 0;
    uint8_t camera_flag = 0;
    uint8_t camera_hold = 0;
    uint8_t camera_reset = 0;  // a kind-6 camera command at the front of the second commands
    uint16_t snapshot_short = 0;
    HeroCheckpoint checkpoint{};
    HeroLaunch launch{};
    int32_t slot_counter = 0;
    HeroIdleFields idle{};
    uint8_t scale_mode = 0;
    Ps2Float head_scale = formats::ps2::kOne;
    Ps2Float second_head_scale = formats::ps2::kOne;
    uint8_t candidate_switch = 0;
    uint32_t weapon_class = 0;  // class id of the held weapon model, 0 = none
    std::vector<uint32_t> unported_states;
    // Read by the creature toolkit.
    uint32_t state_phase = 0;  // the step within the current state
    uint32_t state_kind = 0;   // the current state's movement category (24 a cut-scene)
    Ps2Vec head_point{};       // what creatures aim at when the hero is their target
    Ps2Vec look_point{};       // what onlookers watch, a creature's second aim point
    // Rows 0 and 1 steer a creature the Dora Dezeri draws in.
    std::array<Ps2Vec, 3> equipment_rows{Ps2Vec{formats::ps2::kOne, {}, {}, {}}, Ps2Vec{{}, formats::ps2::kOne, {}, {}},
                                         Ps2Vec{{}, {}, formats::ps2::kOne, {}}};
    uint8_t spark_tint = 0;      // 0: the jump sparks' first colour pair, else the second
    uint8_t explosion_size = 0;  // the size byte a moby's explosion hands on
    friend bool operator==(const HeroRecord&, const HeroRecord&) = default;
};

}  // namespace qz::game
