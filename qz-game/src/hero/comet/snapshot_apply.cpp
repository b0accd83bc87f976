#include "qz-game/src/hero/comet/snapshot_apply.hpp"

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game {

namespace {

int32_t snap_word(const std::array<uint8_t, 148>& block, size_t item) {
    return wrapping_cast<int32_t>(formats::load_le32(block.data() + 4 * item));
}

// The placement: position and yaw, and with a kind-1 override slot the
// rotation rebuilt from the angles with the new yaw.
void snap_place(const HeroSnapshot& s, HeroRecord& hero) {
    hero.position.x = s.pose_position[0];
    hero.position.y = s.pose_position[1];
    hero.position.z = s.pose_position[2];
    hero.rotation.z = s.pose_heading[0];
    bool rebuild = false;
    for (const HeroOverride& o : s.overrides) rebuild = rebuild || o.kind == hero_override::kPose;
    if (!rebuild) return;
    const Ps2Float x = ps2_to_ieee(hero.rotation.x), y = ps2_to_ieee(hero.rotation.y), z = ps2_to_ieee(hero.rotation.z);
    const Ps2Mat34 rows = formats::euler_to_matrix(x, y, z);
    hero.rotation_matrix = {rows[0], rows[1], rows[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    hero.rotation = {x, y, z, hero.rotation.w};
}

}  // namespace

void hero_snapshot_apply(const HeroSnapshot& s, HeroRecord& hero) {
    // Mirrored values.
    hero.health = wrapping_cast<int32_t>(s.health);
    for (size_t i = 0; i < hero.item_counts.size(); ++i) hero.item_counts[i] = snap_word(s.copied_block, i);
    // Ammunition picked up, added to the per-item counters.
    for (size_t i = 0; i < hero.progress.item_counters_first.size(); ++i)
        hero.progress.item_counters_first[i] =
            wrapping_add(hero.progress.item_counters_first[i], wrapping_cast<uint32_t>(snap_word(s.second_block, i)));
    // The HUD sprite: at most three under one key; a new key starts afresh.
    if (s.hud_sprite.in_world != 2) {
        HeroEquipment& e = hero.equipment;
        if (e.reticles_tick != s.hud_sprite_key) {
            e.reticles.clear();
            e.reticles_tick = s.hud_sprite_key;
        }
        if (e.reticles.size() <= 2)
            e.reticles.push_back(Reticle{s.hud_sprite.in_world, s.hud_sprite.texture, s.hud_sprite.size,
                                         s.hud_sprite.colour});
    }
    if (s.immunity_override_flag != 0) hero.damage_immunity = s.immunity_override;
    hero.currents = s.currents;
    if (s.posed == 1) snap_place(s, hero);
}

}  // namespace qz::game
