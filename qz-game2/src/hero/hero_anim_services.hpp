// The second game's hero animation services: the first game's slot order
// over one animation record and the hero class's sequences, with no
// override of another class (slots 15 to 18 do nothing and answer none).
// Console floats throughout, as the first game's.
#pragma once

#include <optional>

#include "qz-game/src/hero/anim/hero_anim_services.hpp"

namespace qz::game2 {

class Kep2HeroAnimServices final : public game::HeroAnimServices {
public:
    // Both are held for the length of one hero step.
    Kep2HeroAnimServices(game::HeroAnimState& record, const game::HeroSequenceSet& set)
        : record_(record), table_(record, set, no_override_, {}, no_layers_) {}
    // The table refers to this object's own members.
    Kep2HeroAnimServices(const Kep2HeroAnimServices&) = delete;
    Kep2HeroAnimServices& operator=(const Kep2HeroAnimServices&) = delete;

    void anim_start(formats::Ps2Float blend, uint8_t sequence, int32_t start_frame) override;
    void anim_advance(formats::Ps2Float speed) override;
    void anim_sequence_sound(const game::MobyRecord& hero_moby, uint32_t& seed,
                             game::TickSoundServices& sound) override;
    game::HeroAnimQuery anim_query() override;
    uint32_t anim_frame_count(uint8_t sequence) override;
    void anim_set_loop(int32_t start, int32_t end) override;
    void anim_clear_loop() override;
    void anim_jump_at_boundary(uint32_t frame) override;
    std::pair<int32_t, uint32_t> anim_jump_state() override;
    int32_t anim_loop_start() override;
    void anim_curve_step() override;
    std::vector<formats::Ps2Mat4> anim_pose(std::span<const formats::PoseJointList> joint_lists) override;
    std::vector<formats::Ps2Mat4> anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                 std::span<const game::ItemLayer> layers) override;
    std::optional<formats::MobyFrame> anim_pose_snapshot(std::span<const uint8_t> joints,
                                                         std::span<const game::ItemLayer> layers) override;
    formats::Ps2Float anim_frame_scale(uint8_t sequence, uint8_t frame) override;
    void anim_set_override(uint64_t owner, uint16_t class_id, const formats::MobyAnimState& state, uint8_t kind,
                           uint8_t byte) override;
    std::optional<uint64_t> anim_override_owner() override;
    std::optional<formats::MobyFrame> anim_override_snapshot() override;
    bool anim_play_and_advance(uint8_t sequence, int32_t start_value) override;

private:
    // The second game's hero carries no item layers: the record's adjustment
    // lists stay empty.
    class NoLayers final : public game::HeroLayerSource {
    public:
        std::vector<formats::AnimLayer> layers(const game::HeroAnimState&, std::span<const uint8_t>,
                                               std::span<const game::ItemLayer>, bool) override {
            return {};
        }
    };

    game::HeroAnimState& record_;
    std::optional<game::HeroAnimState> no_override_;
    NoLayers no_layers_;
    game::HeroAnimTable table_;
};

}  // namespace qz::game2
