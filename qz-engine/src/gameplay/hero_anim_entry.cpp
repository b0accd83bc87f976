#include "qz-engine/src/gameplay/hero_anim_entry.hpp"

#include "core/src/checked.hpp"

namespace qz::engine::gameplay {

void hero_anim_entry_refresh(const Play& play, MobyAnim* anim) {
    if (!anim || !play.hero_anim_entry) return;
    const uint64_t index = *play.hero_anim_entry;
    const game::HeroAnimState& state = play.hero_anim;
    at(anim->entries, index) = game::hero_anim_core(state);
    // A cache built without its per-entry records gets them here.
    if (anim->entry_data.size() < anim->entries.size()) anim->entry_data.resize(anim->entries.size());
    MobyAnimEntryData& data = anim->entry_data[index];
    data.hero = 1;
    data.hero_extra = state.override_bytes[1];
    data.pose = state.blend_snapshot;
}

std::optional<uint64_t> hero_anim_entry_of(uint64_t hero_instance, const MobyAnim* anim) {
    if (!anim || hero_instance >= anim->entries.size()) return std::nullopt;
    return hero_instance;
}

game::HeroAnimState hero_anim_state_for_level(const formats::MobyBindPose* class_record,
                                              const std::array<std::vector<uint8_t>, 3>& kept_sequences,
                                              const game::HoldingClasses& holding, uint8_t kept_anim_byte) {
    game::HeroAnimState s = game::hero_anim_state_new(class_record);
    s.kept_sequences = kept_sequences;
    s.holding = holding;
    s.kept_anim_byte = kept_anim_byte;
    return s;
}

}  // namespace qz::engine::gameplay
