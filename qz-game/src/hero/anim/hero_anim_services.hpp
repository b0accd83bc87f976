// The hero's animation services over the two animation states of the play
// state: the hero's own and the override that lets another moby class's
// sequences animate him (a vehicle, a turret, a disguise). Every operation
// but the override's own works on the override while it is set and its
// class is in the level, else on the hero's own state.
#pragma once

#include <functional>
#include <optional>

#include "qz-game/src/hero/anim/hero_anim_state.hpp"
#include "qz-game/src/tick/engine_services.hpp"

namespace qz::game {

// The matrices of the named joints of a posed state. Posing belongs to the
// moby animation code that is not built yet.
class HeroPoseSource {
public:
    virtual ~HeroPoseSource() = default;
    virtual std::vector<Ps2Mat4> pose_joints(const HeroAnimState& state, const HeroSequenceSet& set,
                                             std::span<const uint8_t> joints, std::span<const ItemLayer> layers) = 0;
};

// One identity matrix per joint.
class HeroPoseStandIn final : public HeroPoseSource {
public:
    std::vector<Ps2Mat4> pose_joints(const HeroAnimState&, const HeroSequenceSet&, std::span<const uint8_t> joints,
                                     std::span<const ItemLayer>) override;
};

// A class's sequences by class id; none when the class is not in the level.
using SequenceSetLookup = std::function<const HeroSequenceSet*(uint16_t class_id)>;

class HeroAnimTable final : public HeroAnimServices {
public:
    HeroAnimTable(HeroAnimState& hero, const HeroSequenceSet& hero_set, std::optional<HeroAnimState>& override_state,
                  SequenceSetLookup lookup, HeroPoseSource& pose)
        : hero_(hero), hero_set_(hero_set), override_(override_state), lookup_(std::move(lookup)), pose_(pose) {}

    void anim_start(Ps2Float blend, uint8_t sequence, int32_t start_frame) override;
    void anim_advance(Ps2Float speed) override;
    void anim_sequence_sound(const MobyRecord& hero_moby, uint32_t& seed, TickSoundServices& sound) override;
    HeroAnimQuery anim_query() override;
    uint32_t anim_frame_count(uint8_t sequence) override;
    void anim_set_loop(int32_t start, int32_t end) override;
    void anim_clear_loop() override;
    void anim_jump_at_boundary(uint32_t frame) override;
    std::pair<int32_t, uint32_t> anim_jump_state() override;
    int32_t anim_loop_start() override;
    void anim_curve_step() override;
    std::vector<Ps2Mat4> anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                 std::span<const ItemLayer> layers) override;
    void anim_set_override(uint64_t owner, uint16_t class_id, const formats::MobyAnimState& state, uint8_t kind,
                           uint8_t byte) override;
    std::optional<uint64_t> anim_override_owner() override;
    std::optional<formats::MobyFrame> anim_override_snapshot() override;

private:
    struct Target {
        HeroAnimState& state;
        const HeroSequenceSet& set;
    };
    Target target();

    HeroAnimState& hero_;
    const HeroSequenceSet& hero_set_;
    std::optional<HeroAnimState>& override_;
    SequenceSetLookup lookup_;
    HeroPoseSource& pose_;
};

}  // namespace qz::game
