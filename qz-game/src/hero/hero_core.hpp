// The hero core as the game tick calls it: building the record, the frame
// update, state changes, the pending body switch, and the steps the tick
// runs around the frame update (moby commands, the body step, effect
// spawns, moby requests, the item step, the fade).
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/items.hpp"

namespace qz::game {

class BodyNeighbours;
class ItemHandlers;
struct CollisionWorld;
struct MobyArray;
struct MobyRecord;
struct Play;

// What the engine gives the hero at level start.
struct HeroSource {
    std::vector<uint8_t> data;
    const CollisionWorld* world = nullptr;  // the level the hero's moby is dropped onto
};

class HeroCoreRoutines {
public:
    virtual ~HeroCoreRoutines() = default;
    virtual HeroRecord hero_init_from_moby(MobyRecord& hero_moby, const HeroSource& source, uint32_t& seed) = 0;
    virtual HeroFrameResult hero_frame_update(Play& play, MobyRecord& controlled, const HeroTickContext& ctx,
                                              HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) = 0;
    virtual bool hero_set_state(Play& play, const HeroFrameArgs& args, uint32_t state, uint8_t flag) = 0;
    // Into the body (0 back to the hero) with the state: the pending body
    // switch and the tick's switch command; the answer of the state change.
    virtual bool hero_reset(Play& play, const HeroFrameArgs& args, uint8_t body, uint32_t state,
                            const BodySwitchRequest& request, const ItemCallback* item_callback) = 0;
    // Places the hero and rebuilds its rotation rows; state 0xFFFFFFFF keeps
    // the state, a non-zero flag asks for a camera reset.
    virtual void hero_set_transform(Play& play, const HeroFrameArgs& args, const Ps2Vec& position,
                                    const Ps2Vec& rotation, uint32_t state, uint32_t flag) = 0;
    // Starts a hero animation sequence with a blend time in frames; the
    // animation speed becomes 1.0.
    virtual void hero_start_anim(Play& play, HeroAnimServices& anim, uint32_t& seed, uint32_t sequence, uint8_t blend,
                                 int32_t start_frame) = 0;
    // Leaves the active body for the hero (reason as the override gives it).
    virtual void hero_end_body(Play& play, const HeroFrameArgs& args, uint32_t reason) = 0;
    virtual void hero_moby_commands_apply(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services,
                                          uint64_t frame) = 0;
    virtual std::vector<uint64_t> hero_effect_spawns(Play& play, MobyArray& table, uint64_t controlled_row,
                                                     GameServices& services, TickSoundServices& sound, uint32_t& seed,
                                                     uint64_t frame) = 0;
    virtual void hero_body_tick(Play& play, MobyArray& table, uint64_t hero_row, HeroAnimServices& anim,
                                GameServices& services, TickSoundServices& sound, uint32_t& seed, uint64_t frame) = 0;
    virtual void hero_flush_moby_requests(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services) = 0;
    virtual void hero_item_step(Play& play, const HeroFrameArgs& args, const ItemModel* model) = 0;
    virtual void hero_scale_step(Play& play) = 0;
    virtual void hero_fade_step(HeroRecord& hero, Ps2Float& level) = 0;
};

// The hero core: the record, the frame update, the state machine, the
// animation start, the end of a body, the body switch, the placement, the
// moby commands, the body step, the effect spawns, the moby requests, the
// item step and the fade are built (without neighbours the body step
// launches no missile).
// StandIn for the rest still to come: the scale step leaves the play state
// alone.
class HeroCore final : public HeroCoreRoutines {
public:
    HeroCore() = default;
    // The item step runs the program's item handlers; without them, a set
    // with no shots, sounds or glove objects.
    explicit HeroCore(ItemHandlers& items) : items_(&items) {}
    // The body step launches Giant Zinko's missiles through the neighbours.
    HeroCore(ItemHandlers& items, BodyNeighbours& neighbours) : items_(&items), neighbours_(&neighbours) {}
    HeroRecord hero_init_from_moby(MobyRecord& hero_moby, const HeroSource& source, uint32_t& seed) override;
    HeroFrameResult hero_frame_update(Play& play, MobyRecord& controlled, const HeroTickContext& ctx,
                                      HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) override;
    bool hero_set_state(Play& play, const HeroFrameArgs& args, uint32_t state, uint8_t flag) override;
    bool hero_reset(Play& play, const HeroFrameArgs& args, uint8_t body, uint32_t state,
                    const BodySwitchRequest& request, const ItemCallback* item_callback) override;
    void hero_set_transform(Play& play, const HeroFrameArgs& args, const Ps2Vec& position, const Ps2Vec& rotation,
                            uint32_t state, uint32_t flag) override;
    void hero_start_anim(Play& play, HeroAnimServices& anim, uint32_t& seed, uint32_t sequence, uint8_t blend,
                         int32_t start_frame) override;
    void hero_end_body(Play& play, const HeroFrameArgs& args, uint32_t reason) override;
    void hero_moby_commands_apply(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services,
                                  uint64_t frame) override;
    std::vector<uint64_t> hero_effect_spawns(Play& play, MobyArray& table, uint64_t controlled_row,
                                             GameServices& services, TickSoundServices& sound, uint32_t& seed,
                                             uint64_t frame) override;
    void hero_body_tick(Play& play, MobyArray& table, uint64_t hero_row, HeroAnimServices& anim,
                        GameServices& services, TickSoundServices& sound, uint32_t& seed, uint64_t frame) override;
    void hero_flush_moby_requests(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services) override;
    void hero_item_step(Play& play, const HeroFrameArgs& args, const ItemModel* model) override;
    void hero_scale_step(Play&) override {}
    void hero_fade_step(HeroRecord& hero, Ps2Float& level) override;

private:
    ItemHandlers* items_ = nullptr;
    BodyNeighbours* neighbours_ = nullptr;
};

}  // namespace qz::game
