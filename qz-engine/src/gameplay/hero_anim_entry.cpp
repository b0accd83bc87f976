/*
 * Copies the hero's animation state from the play state into his entry of the animation table,
 * finds that entry, and builds the state a level starts with.
 */
#include "qz-engine/src/gameplay/hero_anim_entry.hpp"

#include "core/src/checked.hpp"

namespace qz::engine::gameplay {

void hero_anim_entry_refresh(const Play& play, MobyAnim* anim) {
    // Does nothing without a table or while the hero has no entry in it.
    if (!anim || !play.hero_anim_entry) return;
    const uint64_t index = *play.hero_anim_entry;
    const game::HeroAnimState& state = play.hero_anim;
    // The element is not used; the lookup is there to check the index before the plain indexing
    // below.
    at(anim->instances, index);
    store_joint_pose_if_changed(*anim, index, game::hero_anim_core(state),
                                state.blend_snapshot ? &*state.blend_snapshot : nullptr, {});
    // A table built without its per-instance records gets them here.
    if (anim->entry_data.size() < anim->instances.size()) anim->entry_data.resize(anim->instances.size());
    // Taken after the resize, which may move the records and would leave an earlier reference
    // dangling.
    MobyAnimEntryData& data = anim->entry_data[index];
    data.hero = 1;
    data.hero_extra = state.override_bytes[1];
    data.pose = state.blend_snapshot;
}

std::optional<uint64_t> hero_anim_entry_of(uint64_t hero_instance, const MobyAnim* anim) {
    if (!anim) return std::nullopt;
    const std::optional<uint64_t> k = anim->instance_of(hero_instance);
    // An index beyond the instances counts as no entry.
    if (!k || *k >= anim->instances.size()) return std::nullopt;
    return k;
}

game::HeroAnimState hero_anim_state_for_level(const formats::MobyBindPose* class_record,
                                              const std::array<std::vector<uint8_t>, 3>& kept_sequences,
                                              const game::HoldingClasses& holding, uint8_t kept_anim_byte) {
    // Starts from a new state for the class record, then puts the kept values over it.
    game::HeroAnimState s = game::hero_anim_state_new(class_record);
    s.kept_sequences = kept_sequences;
    s.holding = holding;
    s.kept_anim_byte = kept_anim_byte;
    return s;
}

}  // namespace qz::engine::gameplay
