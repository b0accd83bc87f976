// The services context: what every class update, unit hook and moby service
// receives. It holds exclusive access to the moby table, the hero record, the
// console random seed and the game state for one moby run, a few values of
// the tick, and the providers through which the game logic asks the engine
// side for class data, level groups, the inventory, sound voices and the
// routines that have no port.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct CollisionWorld;
struct GameState;
struct HeroRecord;
struct ItemModel;
struct MobyEvent;
struct MobyRoutines;
struct ParticleSystem;
struct ViewRecord;

// ---- Providers (implemented by the engine side) ------------------------------

class MobyClassProvider {
public:
    virtual ~MobyClassProvider() = default;
    // 1: the class's spawn template; none when the class has none.
    virtual std::optional<MobySpawnTemplate> class_spawn_template(uint16_t class_id) const = 0;
    // The scale the class's spawn template gives, as a host float; 0 for a
    // class without a template.
    float template_scale(uint16_t class_id) const {
        const std::optional<MobySpawnTemplate> t = class_spawn_template(class_id);
        return t ? t->scale.to_host() : 0.0f;
    }
    // 2: the class's data (sequences, joints, collision, bounds); none when
    // the class is not loaded.
    virtual const formats::MobyBindPose* class_data(uint16_t class_id) const = 0;
    // 3: not called by the moby runtime.
    virtual uint64_t class_extra(uint16_t class_id) const = 0;
};

// The 16-entry table of a level's groups.
class LevelGroupTable {
public:
    virtual ~LevelGroupTable() = default;
    // 1: byte of entry n (n <= 15, else 0).
    virtual uint8_t entry_byte(uint32_t n) const = 0;
    // 2: state of entry n on level l.
    virtual uint8_t entry_state(uint32_t n, uint32_t level) const = 0;
    // 3: word of entry n (n <= 15, else 0).
    virtual uint32_t entry_word(uint32_t n) const = 0;
};

// The neutral table: 255, 255 and 0x7fffffff.
class NeutralLevelGroupTable final : public LevelGroupTable {
public:
    uint8_t entry_byte(uint32_t) const override { return 255; }
    uint8_t entry_state(uint32_t, uint32_t) const override { return 255; }
    uint32_t entry_word(uint32_t) const override { return 0x7fffffff; }
};

// A level's table: 16 words, 16 bytes, 16 states and the level number.
class LevelGroupRecords final : public LevelGroupTable {
public:
    std::array<uint32_t, 16> words{};
    std::array<uint8_t, 16> bytes{};
    std::array<uint8_t, 16> states{};
    uint32_t level = 0;

    uint8_t entry_byte(uint32_t n) const override { return n <= 15 ? bytes[n] : 0; }
    uint8_t entry_state(uint32_t n, uint32_t l) const override { return l == level && n <= 15 ? states[n] : 0; }
    uint32_t entry_word(uint32_t n) const override { return n <= 15 ? words[n] : 0; }
};

inline constexpr uint32_t kInventoryItems = 37;

// The fixed tables of the inventory, for the weapon items 10..25.
uint16_t inventory_pickup_class(uint32_t item);
// The item's message base plus `variant` for the items of mask 0xE6EB; else 0.
int32_t inventory_item_message(uint32_t item, uint8_t variant);

// A read-only copy of the hero's inventory taken for the moby run (items
// 0..36; beyond them 0, or -1 for the signed value).
class InventoryView {
public:
    virtual ~InventoryView() = default;
    virtual uint8_t item_byte(uint32_t item) const = 0;                 // 1
    virtual uint32_t item_amount(uint32_t item) const = 0;              // 2
    virtual uint16_t item_first_word(uint32_t item) const = 0;          // 3
    virtual uint16_t item_second_word(uint32_t item) const = 0;         // 4
    virtual int32_t item_value(uint32_t item) const = 0;                // 5
    virtual std::pair<uint64_t, uint32_t> item_pair() const = 0;        // 6
    // The weapon list (12 item bytes, 255 ends it): unless a view keeps its
    // own, the held weapon items 10..25 in item order.
    virtual std::array<uint8_t, 12> weapon_list() const;
    uint16_t pickup_class(uint32_t item) const { return inventory_pickup_class(item); }  // 7
    int32_t item_message(uint32_t item, uint8_t variant) const {                           // 8
        return inventory_item_message(item, variant);
    }
};

class NeutralInventoryView final : public InventoryView {
public:
    uint8_t item_byte(uint32_t) const override { return 0; }
    uint32_t item_amount(uint32_t) const override { return 0; }
    uint16_t item_first_word(uint32_t) const override { return 0; }
    uint16_t item_second_word(uint32_t) const override { return 0; }
    int32_t item_value(uint32_t) const override { return -1; }
    std::pair<uint64_t, uint32_t> item_pair() const override { return {~uint64_t{0}, ~uint32_t{0}}; }
};

// The copy the engine hands in.
class InventoryCopy final : public InventoryView {
public:
    std::array<uint8_t, kInventoryItems> bytes{};
    std::array<uint32_t, kInventoryItems> amounts{};
    std::array<uint16_t, kInventoryItems> first_words{};
    std::array<uint16_t, kInventoryItems> second_words{};
    std::array<int32_t, kInventoryItems> values{};
    std::pair<uint64_t, uint32_t> pair{};

    uint8_t item_byte(uint32_t item) const override { return item < kInventoryItems ? bytes[item] : 0; }
    uint32_t item_amount(uint32_t item) const override { return item < kInventoryItems ? amounts[item] : 0; }
    uint16_t item_first_word(uint32_t item) const override {
        return item < kInventoryItems ? first_words[item] : 0;
    }
    uint16_t item_second_word(uint32_t item) const override {
        return item < kInventoryItems ? second_words[item] : 0;
    }
    int32_t item_value(uint32_t item) const override { return item < kInventoryItems ? values[item] : -1; }
    std::pair<uint64_t, uint32_t> item_pair() const override { return pair; }
};

struct SoundSource {
    uint8_t present = 0;
    uint64_t moby_slot = 0;
    std::array<Ps2Float, 3> position{};
};

struct VoiceQuery {
    bool active = false;
    uint32_t owner = 0;
    uint32_t sound = 0;
};

// The engine's sound side: 30 voices numbered 0..29; a voice above 29 is
// ignored by every operation.
class SoundProvider {
public:
    virtual ~SoundProvider() = default;
    // 1: plays a class-sound request; its voice, negative when none started.
    virtual int32_t play_event(const MobyEvent& event, uint32_t& seed) = 0;
    // 2: whether voice v is playing for `owner`: active (state byte not 0),
    // not ended (mode byte not 2) and owned by it.
    virtual bool voice_owned(uint32_t voice, uint32_t owner) = 0;
    // 3: stops voice v when it is playing for `owner` and its state is not
    // 6: a voice in state 7 ends at once (state 0, mode 2, no owner), any
    // other goes into state 4.
    virtual void release_voice(uint32_t voice, uint32_t owner) = 0;
    // 4: active, owner and sound of voice v.
    virtual VoiceQuery query_voice(uint32_t voice) = 0;
    // 5: a sound without a source.
    virtual int32_t play_sound(uint32_t sound, uint32_t parameter, uint32_t& seed) = 0;
    // 6: a sound from a source, with the caller's parameter and the frame.
    virtual int32_t play_from(uint32_t sound, uint32_t parameter, const SoundSource& source, uint64_t frame,
                              uint32_t& seed) = 0;
    // 7: applies the settings of the nearest sound point within 8.0 of a position.
    virtual void apply_sound_point(const std::array<Ps2Float, 3>& position) = 0;
    // 8: stores a 16-byte value.
    virtual void store_value(const std::array<uint8_t, 16>& value) = 0;
    // 9: an id and a value.
    virtual void set_value(uint32_t id, uint32_t value) = 0;
    // 10, 11: the first and the second parameter of voice v.
    virtual void set_voice_first(uint32_t voice, uint32_t value) = 0;
    virtual void set_voice_second(uint32_t voice, uint32_t value) = 0;
    // 12: records the current state as the restart point's; a packed summary.
    virtual uint64_t mark_restart() = 0;
    // 13: voice v's owner and position.
    virtual void set_voice_owner(uint32_t voice, uint32_t owner, const std::array<Ps2Float, 3>& position) = 0;
    // 14: voice v follows a position.
    virtual void follow_position(uint32_t voice, const std::array<Ps2Float, 3>& position) = 0;
    // 15: voice v's pitch word.
    virtual void set_voice_pitch(uint32_t voice, int32_t pitch) = 0;
};

// The console routine that serves mobys without an update code.
inline constexpr uint32_t kUnportedEmitterRoutine = 0x2bd100;

// The engine's runner for console routines that have no update code.
class UnportedRoutineHook {
public:
    virtual ~UnportedRoutineHook() = default;
    // 1: whether the level's class-routine map gives the class 0x2bd100.
    virtual std::pair<bool, uint32_t> class_test(uint16_t class_id) = 0;
    // 2: runs the routine for a registered moby (only 0x2bd100 is served).
    virtual void run(uint32_t address, uint64_t slot, MobyArray& table, uint32_t& seed, const Ps2Vec& view_position,
                     uint64_t frame, ParticleSystem* particles) = 0;
};

// ---- The context ----------------------------------------------------------------

struct ServicesContext {
    bool hero_found = false;
    uint64_t hero_slot = 0;  // slots scanned when no hero was found
    MobyArray& table;
    HeroRecord& hero;
    uint32_t& seed;
    const MobyClassProvider& classes;
    const LevelGroupTable* level_groups;
    const InventoryView* inventory;
    GameState& game;
    Ps2Vec view_position{};
    const uint32_t* level_value = nullptr;
    const CollisionWorld* collision_world = nullptr;
    uint64_t frame = 0;
    ParticleSystem* particles = nullptr;
    SoundProvider* sound = nullptr;
    UnportedRoutineHook* unported = nullptr;
    Ps2Float camera_yaw{};
    std::array<Ps2Float, 9> camera_rotation{};
    std::array<Ps2Float, 3> view_vector{};  // the camera's look direction
    uint32_t camera_mode = 0;
    uint32_t camera_subject = 0;
    // The neighbouring routines the run and the services call (class updates,
    // unit hooks, particles, ...); none means the defaults.
    const MobyRoutines* routines = nullptr;
    const ViewRecord* view = nullptr;  // none: every sphere counts as out of view
    // The held items' classes of the tick (none: no held model has attach
    // points).
    const ItemModel* item_model = nullptr;
};

// The shared neutral providers.
const LevelGroupTable& neutral_level_group_table();
const InventoryView& neutral_inventory_view();

// Finds the hero's moby (the first class-0 hero candidate in state 252 or
// less, or the body the hero wears) and sets the defaults: the view position
// at the hero, the neutral table and view, no optional provider, camera
// rotation identity.
ServicesContext services_context_new(MobyArray& table, HeroRecord& hero, uint32_t& seed,
                                     const MobyClassProvider& classes, GameState& game, uint64_t frame);

}  // namespace qz::game
