// The hero's equipment as the tick sees it: the item state and item model in
// the play state, and the item, weapon and gadget routines the tick calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

struct CollisionWorld;
struct HeroRecord;
struct HeroSnapshot;
struct MobyAnimSnapshot;
struct MobyArray;
struct MobyRecord;
struct PadState;
struct Play;
class GameServices;
class HeroAnimServices;
class TickSoundServices;

// The item state of the play state: what the menus ask of the hand.
struct ItemSelection {
    uint32_t requested = 0;  // item asked for this tick: 0 none, 38 empty hands, 31 Zuvovuzaz, 36 board weapon
    uint32_t selected = 0;   // the weapon or gadget on the circle button
    uint32_t previous = 0;   // the selected item before the last change
    uint32_t wrench_drawn = 0;  // 1 while the item being drawn is the wrench
    uint8_t drone_launch = 0;   // the menus ask to launch the drones of item 24
    friend bool operator==(const ItemSelection&, const ItemSelection&) = default;
};

// The tick's item model set: present once the level's item classes are
// loaded (level start and the rebuild after a death or respawn give it); the
// item steps run only while it is present. The slot table by item id (the
// attach slot, the model class and its flags), the attach joint lists of the
// hero, the loaded item classes and, per model class, the hero joints its
// attachments hang on.
struct ItemSlotEntry {
    int32_t attach_slot = 0;
    uint16_t model_class = 0;
    uint8_t class_flags = 0;
    friend bool operator==(const ItemSlotEntry&, const ItemSlotEntry&) = default;
};

struct ItemClassRecord {
    uint16_t class_id = 0;
    formats::MobyBindPose pose;  // joints and sequences
    // The class's joint lists: attach point n is list n, the joints to pose
    // for it (its last joint is the point); an empty list is no point.
    std::vector<std::vector<uint8_t>> attach_points;
    Ps2Float scale = formats::ps2::kOne;
};

struct ItemModel {
    std::vector<ItemSlotEntry> slots;
    std::vector<std::vector<uint8_t>> attach_joints;
    std::shared_ptr<const std::vector<ItemClassRecord>> classes;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> class_attach_map;
    const ItemClassRecord* class_record(uint16_t class_id) const {
        if (!classes) return nullptr;
        for (const ItemClassRecord& c : *classes)
            if (c.class_id == class_id) return &c;
        return nullptr;
    }
    friend bool operator==(const ItemModel& a, const ItemModel& b) {
        return a.slots == b.slots && a.attach_joints == b.attach_joints && a.classes == b.classes &&
               a.class_attach_map == b.class_attach_map;
    }
};

// What the item steps see of the frame.
struct ItemEnv {
    std::array<Ps2Float, 3> camera_eye{};  // sanitised
    std::array<Ps2Vec, 3> camera_rows{};   // sanitised
    uint64_t hero_row = 0;
    const ItemModel* model = nullptr;
    const PadState* pad = nullptr;
    const CollisionWorld* world = nullptr;
    std::optional<std::vector<uint64_t>> target_rows;
    const MobyAnimSnapshot* snapshot = nullptr;
    // Whether the tick carries the camera's position with its first and
    // second rows, and its third row.
    bool camera_present = true;
    bool camera_row_c_present = true;
};

// What the hero reset and the override slots hand to item_resync: the tick's
// data, and the hero record, animation services and seed of the call.
struct ItemResyncData {
    Play* play = nullptr;
    ItemSelection* items = nullptr;
    MobyArray* table = nullptr;
    GameServices* services = nullptr;
    ItemEnv env{};
    uint64_t frame = 0;
    HeroRecord* hero = nullptr;
    HeroAnimServices* anim = nullptr;
    uint32_t* seed = nullptr;
};

// The tick's item callback: brings the held item back in line with the hero.
// Called with the hero record and the animation services and seed of the
// caller's frame arguments.
using ItemCallback = std::function<void(HeroRecord&, HeroAnimServices&, uint32_t&)>;

class ItemRoutines {
public:
    virtual ~ItemRoutines() = default;
    virtual void hero_snapshot_apply(const HeroSnapshot& snapshot, Play& play) = 0;
    virtual void hoverboard_step(Play& play) = 0;
    virtual void item_select(Play& play, ItemSelection& items, uint32_t& seed, const ItemEnv& env) = 0;
    virtual void items_step(Play& play, ItemSelection& items, MobyArray& table, HeroAnimServices& anim, uint32_t& seed,
                            const ItemEnv& env, GameServices& services) = 0;
    virtual void gadget_step(Play& play, MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed) = 0;
    virtual void item_step(Play& play, MobyRecord& hero_moby, HeroAnimServices& anim, const CollisionWorld& world,
                           const MobyAnimSnapshot* snapshot, TickSoundServices& sound, uint32_t& seed) = 0;
    virtual void item_resync(const ItemResyncData& data) = 0;
};

}  // namespace qz::game
