// The hero's animation services over the two animation states of the play
// state: the hero's own and the override that lets another moby class's
// sequences animate him (a vehicle, a turret, a disguise). Every operation
// but the override's own works on the override while it is set and its
// class is in the level, else on the hero's own state. The joints are posed
// from the target class's keyframes, blended from the state's snapshot.
#pragma once

#include <functional>
#include <optional>

#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero/anim/render_entries.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

// The animation layers that the hero's item layers lay over a joint list,
// as the render side collects its entries; while the override is posed its
// fixed entries take the place of the caller's.
class HeroLayerSource {
public:
    virtual ~HeroLayerSource() = default;
    virtual std::vector<formats::AnimLayer> layers(const HeroAnimState& state, std::span<const uint8_t> joints,
                                                   std::span<const ItemLayer> items, bool override_posed) = 0;
};

// The layers of the given slots over the level's joint lists and holding
// classes. While the override is posed the fixed entries that replace the
// caller's name no joint list, so no layer results.
class HeroLayerTableSource final : public HeroLayerSource {
public:
    explicit HeroLayerTableSource(const HeroLayerTables& tables) : tables_(tables) {}
    std::vector<formats::AnimLayer> layers(const HeroAnimState&, std::span<const uint8_t>,
                                           std::span<const ItemLayer> items, bool override_posed) override {
        if (override_posed) return {};
        return collect_render_entries(items, tables_);
    }

private:
    HeroLayerTables tables_;
};

// A class's sequences by class id; none when the class is not in the level.
using SequenceSetLookup = std::function<const HeroSequenceSet*(uint16_t class_id)>;

class HeroAnimTable final : public HeroAnimServices {
public:
    HeroAnimTable(HeroAnimState& hero, const HeroSequenceSet& hero_set, std::optional<HeroAnimState>& override_state,
                  SequenceSetLookup lookup, HeroLayerSource& layers)
        : hero_(hero), hero_set_(hero_set), override_(override_state), lookup_(std::move(lookup)), layers_(layers) {}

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
    std::vector<Ps2Mat4> anim_pose(std::span<const formats::PoseJointList> joint_lists) override;
    std::vector<Ps2Mat4> anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                 std::span<const ItemLayer> layers) override;
    std::optional<formats::MobyFrame> anim_pose_snapshot(std::span<const uint8_t> joints,
                                                         std::span<const ItemLayer> layers) override;
    Ps2Float anim_frame_scale(uint8_t sequence, uint8_t frame) override;
    void anim_set_override(uint64_t owner, uint16_t class_id, const formats::MobyAnimState& state, uint8_t kind,
                           uint8_t byte) override;
    std::optional<uint64_t> anim_override_owner() override;
    std::optional<formats::MobyFrame> anim_override_snapshot() override;
    bool anim_play_and_advance(uint8_t sequence, int32_t start_value) override;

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
    HeroLayerSource& layers_;
};

}  // namespace qz::game
