// The moby table: every game object of a level (a moby) lives in one slot of
// a growable list of fixed records. The level's own mobys take the first
// slots (the static slots); slots from the first dynamic slot on are taken
// and given back while the level runs. A slot index is a moby's identity for
// as long as it lives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/moby_runtime/joint_manipulator.hpp"

namespace qz::game {

struct GameState;

using formats::Ps2Float;
using formats::Ps2Vec;

// Slot states (the state byte).
namespace moby_state {
inline constexpr uint8_t kDormant = 128;      // 128..252: live, not updated
inline constexpr uint8_t kRemovedStatic = 253;  // never reused
inline constexpr uint8_t kRemoved = 254;        // reusable from its free-since frame on
inline constexpr uint8_t kFree = 255;           // the first one ends every scan

// A removed slot (253 or 254): what a unit that follows a linked moby checks.
constexpr bool is_removed(uint8_t state) { return state == kRemovedStatic || state == kRemoved; }
}  // namespace moby_state

// Flag bits (the flags word).
namespace moby_flag {
inline constexpr uint16_t kSimple = 0x0001;      // spawned from a simple template
inline constexpr uint16_t kNoUpdate = 0x0002;    // kept out of the update order
inline constexpr uint16_t kNoRefresh = 0x0004;   // no automatic bounds and grid refresh
inline constexpr uint16_t kColourOverride = 0x0010;
inline constexpr uint16_t kTarget = 0x0020;      // carries a target header in its private block
inline constexpr uint16_t kNoAnimAdvance = 0x0040;
inline constexpr uint16_t kAnimMode2 = 0x0080;
inline constexpr uint16_t kStoredMatrix = 0x0100;
inline constexpr uint16_t kWidthB = 0x0400;
inline constexpr uint16_t kCollected = 0x1000;   // collected into the game state's list each frame
inline constexpr uint16_t kTakesHits = 0x4000;
inline constexpr uint16_t kMirrorMiddleRow = 0x8000;  // the bounds update negates the middle row
}  // namespace moby_flag

// The grid cell rectangle of a moby that is in no cell.
inline constexpr uint32_t kNoGridCells = 0x80807f7f;

// The rotation rows the bounds update last built from a moby's Euler
// rotation, with the rotation's exact words: while they are unchanged the
// rows are taken from here instead of built again. A memo of a pure function,
// not part of the record's value: it takes part in no comparison and no digest.
struct RotationRowsMemo {
    bool filled = false;
    std::array<uint32_t, 3> rotation{};  // the words of x, y and z
    formats::Ps2Mat34 rows{};
    friend bool operator==(const RotationRowsMemo&, const RotationRowsMemo&) { return true; }
};

// One slot. A default record is a free slot (state 255) holding the values a
// spawn gives; `moby_slot_spawn` builds the fresh record explicitly.
struct MobyRecord {
    std::array<uint64_t, 2> reserved_pair{};
    std::vector<uint8_t> pvars;  // the class's private-variable block
    std::vector<JointManipulator> manipulators;
    std::vector<uint32_t> manipulator_keys;  // (owner slot << 16) | owner's offset, one per record
    uint32_t has_update = 0;
    uint32_t routine_address = 0;  // packed console address of the update routine
    Ps2Vec bounds{};               // sphere centre and radius, world units x 1024
    Ps2Vec position{};
    Ps2Vec rotation{};  // Euler x, y, z (z the heading)
    std::array<Ps2Float, 16> matrix{};  // row by row
    uint64_t free_since = 0;
    formats::MobyAnimState anim{};
    Ps2Float scale{};
    uint32_t render_word = 0;
    std::array<uint8_t, 4> colour{64, 64, 64, 0};
    // A fog zone's lighting parameters at the moby (the hero light writes it).
    uint32_t zone_light = 0;
    std::array<Ps2Float, 2> ground_band{};
    uint32_t colour_override = 0;
    uint32_t rig_word = 0;
    uint32_t grid_rect = kNoGridCells;  // first column, first row, last column, last row
    uint16_t change_counter = 0;
    uint16_t slot_tag = 0;
    uint32_t slot_index = 0;
    uint16_t spawn_mark = 0;
    uint16_t flags = 0;
    uint16_t reserved_7f80 = 0x7f80;
    uint16_t class_id = 0;
    int16_t spawn_id = 0;
    int16_t base_reward = 0;
    int16_t reward_pool_size = 0;
    uint16_t reserved_word = 0;
    uint8_t hero_candidate = 0;
    uint8_t kept_in_grid = 0;
    uint8_t state = moby_state::kFree;
    uint8_t group = 255;
    uint8_t priority = 0;
    uint8_t alpha = 0x80;
    uint8_t activation_distance = 0;  // 255 = always
    // Nonzero: updated whatever the distance (and given a blob shadow). The
    // engine rewrites it every frame with whether it drew the moby (always 1
    // for the hero); spawners and activation zones set it too. 0 at spawn.
    uint8_t always_active = 0;
    uint8_t applied_sequence = 255;
    uint8_t template_byte = 255;
    uint8_t template_width_a = 0;
    uint8_t looping_sound = 255;
    uint8_t looping_voice = 255;
    uint8_t template_width_b = 0;
    uint8_t damage_slot = 255;
    uint8_t respawn_group = 0;
    int8_t reward_slot = 0;  // -2 = no reward and no destroyed bookkeeping
    uint8_t scene_state = 0;
    uint8_t reserved_byte = 0;
    // Whether the rocket launcher may lock on to the moby outside a salvo,
    // and whether the moby counts as a live target (1); the creature classes
    // set them, 0 at spawn.
    uint8_t lock_allowed = 0;
    uint8_t target_active = 0;
    // An 8-bit countdown of the class's own (the crates' fuse and hit pause).
    uint8_t timer_byte = 0;
    // The blob shadow's size and its byte, set by the creature units.
    Ps2Float shadow_size{};
    uint8_t shadow_byte = 0;
    // The space scenes' and the ship's bytes: the scene layer a scene draws
    // the moby in (0 or 24), the effect byte (on a ship its effect level),
    // the effects-on byte that lets a ship pulse and draw its effects, and
    // the ship-effect spread its glow draws over.
    uint8_t scene_layer = 0;
    uint8_t effect_byte = 0;
    uint8_t effects_on = 0;
    int16_t ship_effect_spread = 0;
    RotationRowsMemo rotation_rows{};
    // 1 once a glove has held the object in the hero's hand; 0 at spawn.
    uint32_t held_marker = 0;
    // The fade byte of the fading panels: 20 shown in full, down to 0 as
    // they fade out; 0 at spawn.
    uint8_t fade_byte = 0;

    friend bool operator==(const MobyRecord&, const MobyRecord&) = default;
};

struct MobyArray {
    std::vector<MobyRecord> records;
    uint64_t first_dynamic = 0;  // slots below it belong to the level
    uint32_t free_count = 0;     // dynamic slots a spawn could take now

    uint64_t size() const { return records.size(); }
    // A slot past the table stops the program with the bounds message.
    MobyRecord& operator[](uint64_t slot);
    const MobyRecord& operator[](uint64_t slot) const;
    friend bool operator==(const MobyArray&, const MobyArray&) = default;
};

// A class's spawn template as the class provider gives it (a class without
// one gives none).
struct MobySpawnTemplate {
    uint32_t has_update = 0;  // 0 or 1
    uint32_t routine_address = 0;
    uint8_t colour_flag = 0;
    uint32_t colour = 0;
    Ps2Float scale{};
    uint8_t anim_mode = 0;
    uint8_t mode_limit = 0;
    uint16_t extra_flags = 0;  // ORed into the flags
    uint8_t simple = 0;
    uint8_t kept_in_grid = 0;
    uint8_t priority = 0;
    uint8_t width_a = 0;
    uint8_t class_driven = 0;
    uint8_t template_byte = 0;
    uint8_t width_b = 0;
    uint32_t kind_word = 0;  // the word after the template (5: counted near the hero)
    friend bool operator==(const MobySpawnTemplate&, const MobySpawnTemplate&) = default;
};

struct SlotSpawn {
    bool taken = false;
    uint64_t slot = 0;  // at or past the end when nothing was taken
    friend bool operator==(const SlotSpawn&, const SlotSpawn&) = default;
};

// Every field in order, for the per-tick digests.
void digest_fields(Digest& d, const MobyRecord& m);
void digest_fields(Digest& d, const MobyArray& table);

// Takes the first dynamic slot in state 254 or 255 whose free-since frame has
// come and builds a fresh record of `class_id` in it. The table never grows.
SlotSpawn moby_slot_spawn(MobyArray& table, uint16_t class_id, const std::optional<MobySpawnTemplate>& spawn_template,
                          uint64_t frame);

// Releases a slot: state 254 (dynamic) or 253 (static), free since frame + 2,
// taken out of the spatial grid. The record's contents stay until reuse.
void despawn_moby_at(MobyArray& table, GameState& state, uint64_t slot, uint64_t frame);

// Counts the dynamic slots a spawn at `frame` could take and stores the count.
void moby_free_slots_recount(MobyArray& table, uint64_t frame);

// The per-moby animation-slot list grown or cut to `length`, new entries
// copies of `entry`.
template <class T>
void anim_slots_resize(std::vector<T>& slots, uint64_t length, const T& entry) {
    slots.resize(length, entry);
}

}  // namespace qz::game
