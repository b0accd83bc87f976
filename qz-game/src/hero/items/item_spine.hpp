// The equipment spine of each tick: which item the hero holds, drawing its
// model into his hand, keeping it posed on the hand joint, the lights and
// glow of the held item, and running the held item's handler.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/item_step.hpp"
#include "qz-game/src/hero/items/items.hpp"

namespace qz::game {

struct ItemModel;
struct MobyArray;
class GameServices;
class HeroAnimServices;

// What the item code sees of the tick: the sanitised camera vectors, the
// item model set, the pad, the targets, the hero's moby row, the world, and
// the tick counter.
struct ItemTickInfo {
    ItemEnv env{};
    int32_t frame = 0;
};

// The handlers of the rows other than the wrench and the neighbours the
// spine and the wrench call: the per-tick steps before drawing (the Dodovovi
// strikes, the hold, item-use and hand-pose layers), the stop of what
// belongs to items not held, the drone closure, the deferred handler of a
// kind-2 row, the comet strike and the hit-spark burst.
class ItemHandlers {
public:
    virtual ~ItemHandlers() = default;
    virtual void run_handler(uint32_t item, HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim,
                             const ItemTickInfo& tick, GameServices& game, uint32_t& seed) = 0;
    // The item model set is none when the tick has none.
    virtual void run_deferred(uint32_t item, HeroRecord& hero, const HeroFrameArgs& args,
                              const ItemModel* model) = 0;
    virtual void steps_before_draw(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim,
                                   const ItemTickInfo& tick, GameServices& game, uint32_t& seed) = 0;
    virtual void stop_items_not_held(HeroRecord& hero, GameServices& game) = 0;
    // Whether the drones of item 24 were launched (the hero's yaw given).
    virtual bool drone_launch(HeroRecord& hero, Ps2Float yaw, GameServices& game) = 0;
    virtual void comet_strike(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                              GameServices& game, uint32_t& seed) = 0;
    virtual void hit_spark_burst(HeroRecord& hero, const Ps2Vec& point, const Ps2Vec& facing, uint32_t& seed) = 0;
};

// No handlers: what an item without a row of its own gets (every item row
// of the table has its handler in GunItemHandlers). Nothing happens; the
// last handler call (item, tick) and the number of calls are kept.
class NoItemHandlers final : public ItemHandlers {
public:
    void run_handler(uint32_t item, HeroRecord&, MobyArray&, HeroAnimServices&, const ItemTickInfo& tick,
                     GameServices&, uint32_t&) override {
        last_call = {item, tick.frame};
        ++calls;
    }
    void run_deferred(uint32_t item, HeroRecord&, const HeroFrameArgs&, const ItemModel*) override {
        last_call = {item, -1};
        ++calls;
    }
    void steps_before_draw(HeroRecord&, MobyArray&, HeroAnimServices&, const ItemTickInfo&, GameServices&,
                           uint32_t&) override {}
    void stop_items_not_held(HeroRecord&, GameServices&) override {}
    bool drone_launch(HeroRecord&, Ps2Float, GameServices&) override { return false; }
    void comet_strike(HeroRecord&, MobyArray&, HeroAnimServices&, const ItemTickInfo&, GameServices&,
                      uint32_t&) override {}
    void hit_spark_burst(HeroRecord&, const Ps2Vec&, const Ps2Vec&, uint32_t&) override {}
    std::pair<uint32_t, int32_t> last_call{0, 0};
    uint64_t calls = 0;
};

// The item table's side of the hero core's item step: a row's kind as its
// tag, and the deferred handler of a kind-2 row through the handlers, with
// the tick's item model set.
class TableItemHandlers final : public HeroItemHandlers {
public:
    explicit TableItemHandlers(ItemHandlers& handlers, const ItemModel* model = nullptr)
        : handlers_(handlers), model_(model) {}
    uint8_t item_tag(uint32_t item) override;
    void run_item_handler(uint32_t item, HeroRecord& hero, const HeroFrameArgs& args) override;

private:
    ItemHandlers& handlers_;
    const ItemModel* model_;
};

// The switching logic; the result is not used by any caller (always 0).
uint32_t item_select(HeroRecord& hero, ItemSelection& selection, uint32_t& seed, const ItemTickInfo& tick);

// Stops the effects of items not held, runs the selection, completes a
// put-away and runs the held item's handler.
void item_dispatch(HeroRecord& hero, ItemSelection& selection, MobyArray& mobys, HeroAnimServices& anim,
                   uint32_t& seed, const ItemTickInfo& tick, GameServices& game, ItemHandlers& handlers);

// The per-tick item presentation, ending with item_dispatch.
void items_update(HeroRecord& hero, ItemSelection& selection, MobyArray& mobys, HeroAnimServices& anim,
                  uint32_t& seed, const ItemTickInfo& tick, GameServices& game, ItemHandlers& handlers);

// Rebuilds the attachment poses from the slots on, through the joint map.
void attachments_rebuild(HeroRecord& hero, std::span<const uint8_t> joint_map);

// The world matrix of the last joint of a hero joint list (with the item
// layers), composed with the hero moby's rows, position and scale; none when
// the list is empty or the animation gives no matrix.
std::optional<Ps2Mat4> hero_joint_world(const HeroRecord& hero, const MobyArray& mobys, HeroAnimServices& anim,
                                        uint64_t hero_row, std::span<const uint8_t> joints);

// The world position of attach point `index` of the held model: the
// point's joint list posed on the model's sequence player, its matrix's
// translation carried through the model's rows and position at the class's
// scale (in 1024ths); none when the class has no such point or it names no
// joint.
std::optional<Ps2Vec> held_attach_point(const HeldItem& held, const ItemClassRecord& cls, size_t index);

// The same point of the model the hero holds, each lane with the exponent
// 255 as the largest finite float of its sign; none while no model is held,
// without the item model, when the model's class is not in it or has no
// such point.
std::optional<std::array<float, 3>> hero_weapon_joint(const HeroRecord& hero, const ItemModel* model, uint32_t point);

// The item lights and the shared glow of one tick.
void item_lights_step(HeroRecord& hero, bool slot_b_occupied, bool held_visible);

// The hero's light of one tick (none unless a glider or thruster pack is
// worn and not busy); while it or an item light is lit, the
// light hook's call for the hero's moby is queued through the services.
void hero_light_step(HeroRecord& hero, uint64_t hero_moby, GameServices& game);

}  // namespace qz::game
