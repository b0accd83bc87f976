// The hero's equipment as the tick sees it: the item state and item model in
// the play state, and the item, weapon and gadget routines the tick calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

struct ItemState {
    // Word 0 the current item id (36 after the second select).
    std::array<uint32_t, 2> words{};
    std::array<uint8_t, 32> rest{};
    friend bool operator==(const ItemState&, const ItemState&) = default;
};

// The tick's item model: present once the level's item classes are loaded
// (level start and the rebuild after a death or respawn give it with the
// item-to-class table); the item steps run only while it is present. What
// it carries besides belongs to the item code.
struct ItemModel {
    uint32_t item = 0;
    std::vector<uint8_t> bytes;
    friend bool operator==(const ItemModel&, const ItemModel&) = default;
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
};

// What the hero reset and the override slots hand to item_resync: the tick's
// data, and the hero record, animation services and seed of the call.
struct ItemResyncData {
    Play* play = nullptr;
    ItemState* items = nullptr;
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
    virtual void item_select(Play& play, ItemState& items, uint32_t& seed, const ItemEnv& env) = 0;
    virtual void items_step(Play& play, ItemState& items, MobyArray& table, HeroAnimServices& anim, uint32_t& seed,
                            const ItemEnv& env, GameServices& services) = 0;
    virtual void gadget_step(Play& play, MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed) = 0;
    virtual void item_step(Play& play, MobyRecord& hero_moby, HeroAnimServices& anim, const CollisionWorld& world,
                           const MobyAnimSnapshot* snapshot, TickSoundServices& sound, uint32_t& seed) = 0;
    virtual void item_resync(const ItemResyncData& data) = 0;
};

// StandIn: no item is ever held; every routine leaves the play state alone.
class ItemRoutinesStandIn final : public ItemRoutines {
public:
    void hero_snapshot_apply(const HeroSnapshot&, Play&) override {}
    void hoverboard_step(Play&) override {}
    void item_select(Play&, ItemState&, uint32_t&, const ItemEnv&) override {}
    void items_step(Play&, ItemState&, MobyArray&, HeroAnimServices&, uint32_t&, const ItemEnv&,
                    GameServices&) override {}
    void gadget_step(Play&, MobyRecord&, TickSoundServices&, uint32_t&) override {}
    void item_step(Play&, MobyRecord&, HeroAnimServices&, const CollisionWorld&, const MobyAnimSnapshot*,
                   TickSoundServices&, uint32_t&) override {}
    void item_resync(const ItemResyncData&) override {}
};

}  // namespace qz::game
