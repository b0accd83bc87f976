// The hero core as the tick calls it: the environments of a hero step and
// the hero routines (state changes, the frame update, resets, bodies,
// effects and spawns).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/items/items.hpp"

namespace qz::game {

struct CollisionWorld;
struct MobyAnimSnapshot;
struct MobyArray;
struct MobyRecord;
struct PadState;
struct Play;
class TickView;
class GameServices;
class HeroAnimServices;
class TickSoundServices;
class WaterQuery;

// What the hero frame update sees of the frame.
struct HeroTickEnv {
    uint64_t tag = 1;
    uint64_t controlled_row = 0;
    const CollisionWorld* world = nullptr;
    const PadState* pad = nullptr;
    std::array<Ps2Vec, 3> camera_rows{};
    std::shared_ptr<const MobyAnimSnapshot> snapshot;
    std::shared_ptr<const WaterQuery> water;
    const TickView* view = nullptr;  // absent in the early environment of the forced states
    uint32_t camera_z_bits = 0;      // the third value of the camera view's second vector
    Ps2Float level_value{};
    uint8_t mirror = 0;
};

// What the state changes, the reset and the override slots receive.
struct HeroStepEnv {
    const HeroTickEnv* env = nullptr;
    HeroAnimServices* anim = nullptr;
    uint32_t* seed = nullptr;
    uint32_t zero = 0;
};

struct HeroFrameResult {
    uint32_t kind = 0;  // 0 ran, 1 position invalid, 2 unported state
    uint32_t value = 0;
    friend bool operator==(const HeroFrameResult&, const HeroFrameResult&) = default;
};

// What the engine gives the hero at level start.
struct HeroSource {
    std::vector<uint8_t> data;
};

class HeroCoreRoutines {
public:
    virtual ~HeroCoreRoutines() = default;
    virtual HeroRecord hero_init_from_moby(const MobyRecord& hero_moby, const HeroSource& source, uint32_t seed) = 0;
    virtual HeroFrameResult hero_frame_update(Play& play, MobyRecord& controlled, const HeroTickEnv& env,
                                              HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) = 0;
    virtual bool hero_set_state(Play& play, const HeroStepEnv& env, uint32_t state, uint8_t flag) = 0;
    virtual void hero_reset(Play& play, const HeroStepEnv& env, uint8_t reset_byte, uint32_t reset_word,
                            const HeroResetRequest& reset_request, const ItemCallback* item_callback) = 0;
    // Places the hero and rebuilds its rotation rows.
    virtual void hero_set_transform(Play& play, const HeroStepEnv& env, const Ps2Vec& position, const Ps2Vec& rotation,
                                    uint32_t word, uint32_t flag) = 0;
    // Starts a hero animation sequence with a blend time; the animation speed becomes 1.0.
    virtual void hero_start_anim(Play& play, HeroAnimServices& anim, uint32_t& seed, uint32_t sequence, uint8_t blend,
                                 int32_t value) = 0;
    // Switches the active body.
    virtual void hero_switch_body(Play& play, const HeroStepEnv& env, uint32_t body) = 0;
    virtual void hero_moby_edits_apply(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services,
                                       uint64_t frame) = 0;
    virtual std::vector<uint64_t> hero_fx_step(Play& play, MobyArray& table, uint64_t controlled_row,
                                               GameServices& services, TickSoundServices& sound, uint32_t& seed,
                                               uint64_t frame) = 0;
    virtual void body_step(Play& play, MobyArray& table, uint64_t hero_row, HeroAnimServices& anim,
                           GameServices& services, TickSoundServices& sound, uint32_t& seed, uint64_t frame) = 0;
    virtual void hero_spawns_apply(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services) = 0;
    virtual void hero_item_requests_apply(Play& play, const HeroStepEnv& env, const ItemModel* model) = 0;
    virtual void hero_scale_step(Play& play) = 0;
    virtual void fade_step(HeroFadeRecord& fade, Ps2Float& level) = 0;
};

// StandIn: the hero is placed at its moby and stands frozen. The frame update
// reports its current state as unported (kind 2); every other routine leaves
// the play state alone.
class HeroCoreRoutinesStandIn final : public HeroCoreRoutines {
public:
    HeroRecord hero_init_from_moby(const MobyRecord& hero_moby, const HeroSource& source, uint32_t seed) override;
    HeroFrameResult hero_frame_update(Play& play, MobyRecord& controlled, const HeroTickEnv& env,
                                      HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) override;
    bool hero_set_state(Play&, const HeroStepEnv&, uint32_t, uint8_t) override { return false; }
    void hero_reset(Play&, const HeroStepEnv&, uint8_t, uint32_t, const HeroResetRequest&, const ItemCallback*) override {}
    void hero_set_transform(Play&, const HeroStepEnv&, const Ps2Vec&, const Ps2Vec&, uint32_t, uint32_t) override {}
    void hero_start_anim(Play&, HeroAnimServices&, uint32_t&, uint32_t, uint8_t, int32_t) override {}
    void hero_switch_body(Play&, const HeroStepEnv&, uint32_t) override {}
    void hero_moby_edits_apply(Play&, MobyArray&, uint64_t, GameServices&, uint64_t) override {}
    std::vector<uint64_t> hero_fx_step(Play&, MobyArray&, uint64_t, GameServices&, TickSoundServices&, uint32_t&,
                                       uint64_t) override {
        return {};
    }
    void body_step(Play&, MobyArray&, uint64_t, HeroAnimServices&, GameServices&, TickSoundServices&, uint32_t&,
                   uint64_t) override {}
    void hero_spawns_apply(Play&, MobyArray&, uint64_t, GameServices&) override {}
    void hero_item_requests_apply(Play&, const HeroStepEnv&, const ItemModel*) override {}
    void hero_scale_step(Play&) override {}
    void fade_step(HeroFadeRecord&, Ps2Float&) override {}
};

}  // namespace qz::game
