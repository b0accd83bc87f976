/*
 * Writes a hero snapshot back over the hero record in one pass. Mirrored values are overwritten,
 * gathered amounts are added to what the hero has, and requests are copied only when their flag
 * marks them as present, which leaves the hero's old value standing otherwise. Because of the
 * additions the pass must run once per snapshot; a second run would count them again. The pose is
 * applied last, so the steps before it still read the hero's old position and rotation.
 */
#include "qz-game/src/hero/comet/snapshot_apply.hpp"

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game {

namespace {

// Takes the index of a little-endian word, not a byte offset; the 148 bytes hold 37 words, so
// `item` runs from 0 to 36.
int32_t snap_word(const std::array<uint8_t, 148>& block, size_t item) {
    return wrapping_cast<int32_t>(formats::load_le32(block.data() + 4 * item));
}

Ps2Float snap_lane(const std::array<uint8_t, 8>& bytes, size_t lane) {
    return Ps2Float{formats::load_le32(bytes.data() + 4 * lane)};
}

// The placement: position, yaw and the placement word, and with a kind-1
// override slot the rotation rebuilt from the angles with the new yaw.
void snap_place(const HeroSnapshot& s, HeroRecord& hero) {
    hero.position.x = s.pose_position[0];
    hero.position.y = s.pose_position[1];
    hero.position.z = s.pose_position[2];
    hero.rotation.z = s.pose_heading[0];
    hero.placement_word = s.pose_heading[1].bits;
    bool rebuild = false;
    for (const HeroOverride& o : s.overrides) rebuild = rebuild || o.kind == hero_override::kPose;
    if (!rebuild) return;
    // The z angle is already the new yaw here. The matrix and the stored angles come from the same
    // converted values, so the two agree; w keeps its old value.
    const Ps2Float x = ps2_to_ieee(hero.rotation.x), y = ps2_to_ieee(hero.rotation.y), z = ps2_to_ieee(hero.rotation.z);
    const Ps2Mat34 rows = formats::euler_to_matrix(x, y, z);
    hero.rotation_matrix = {rows[0], rows[1], rows[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    hero.rotation = {x, y, z, hero.rotation.w};
}

}  // namespace

void hero_snapshot_apply(const HeroSnapshot& s, HeroRecord& hero) {
    // Mirrored values, first group.
    hero.push_velocity = s.copied_vectors[0];
    hero.push_carry = s.copied_vectors[1];
    hero.mirrors.mirror_a = s.mirrors.mirror_a;
    hero.mirrors.mirror_b = s.mirrors.mirror_b;
    hero.mirrors.mirror_c = s.mirrors.mirror_c;
    hero.mirrors.mirror_d = s.mirrors.mirror_d;
    hero.mirrors.mirror_e = s.mirrors.mirror_e;
    hero.water_level = s.water_height;
    // Placed this frame: the motion restarts from rest.
    if (s.pose_mark != 0) {
        // The push velocity and push carry copied above are not cleared, so a push survives the
        // placement.
        hero.velocity = {};
        hero.extra_displacement = {};
        hero.frame_displacement = {};
        hero.effective_velocity = {};
        hero.effective_velocity_z = {};
        hero.effective_velocity_xy = {};
        hero.motion_extra = {};
    }
    hero.health = wrapping_cast<int32_t>(s.health);
    // Counts are replaced, while the counters further down are added to: with 5 on the hero and 7
    // in the snapshot, a count becomes 7 and a counter 12.
    for (size_t i = 0; i < hero.item_counts.size(); ++i) hero.item_counts[i] = snap_word(s.copied_block, i);
    hero.mirrors.mirror_f = s.mirrors.mirror_f;
    hero.mirrors.mirror_g = s.mirrors.mirror_g;
    if (s.clear_pull != 0) hero.vivavezev_state.vivavezev_released = 0;
    if (s.clear_link != 0) hero.link_slot = -1;
    hero.mirrors.mirror_h = s.mirrors.mirror_h;
    hero.mirrors.mirror_i = s.mirrors.mirror_i;
    // Ammunition picked up, added to the per-item counters.
    for (size_t i = 0; i < hero.progress.item_counters_first.size(); ++i)
        hero.progress.item_counters_first[i] =
            wrapping_add(hero.progress.item_counters_first[i], wrapping_cast<uint32_t>(snap_word(s.second_block, i)));
    // The byte request, then the placement to return to: the current one
    // when asked, then a carried one (which wins when both come).
    if (s.byte_request_flag != 0) hero.byte_request = s.byte_request;
    // The hero has not been moved yet, so this saves the place held before the snapshot's own pose
    // comes in at the end.
    if (s.save_here != 0)
        hero.saved_placement = {1,
                                {ps2_to_ieee(hero.position.x), ps2_to_ieee(hero.position.y),
                                 ps2_to_ieee(hero.position.z)},
                                {ps2_to_ieee(hero.rotation.x), ps2_to_ieee(hero.rotation.y),
                                 ps2_to_ieee(hero.rotation.z)}};
    // Only the low byte decides whether a placement is carried, but the whole word is stored. The
    // six floats are split over two fields: `flag_extra` holds x and y, `copied_vector` holds z
    // and then the three angles.
    if ((s.flag_word & 0xFFu) != 0)
        hero.saved_placement = {s.flag_word,
                                {snap_lane(s.flag_extra, 0), snap_lane(s.flag_extra, 1), s.copied_vector.x},
                                {s.copied_vector.y, s.copied_vector.z, s.copied_vector.w}};
    if (s.override_pair[0] == 1) hero.value_request_a = s.override_pair[1];
    if (s.value_request_b.present == 1) hero.value_request_b = s.value_request_b.value;
    // The HUD sprite: at most three under one key; a new key starts afresh.
    if (s.hud_sprite.in_world != 2) {
        // A sprite whose `in_world` is 2 does not get here; that value stands for no sprite.
        HeroEquipment& e = hero.equipment;
        if (e.reticles_tick != s.hud_sprite_key) {
            e.reticles.clear();
            e.reticles_tick = s.hud_sprite_key;
        }
        // A fourth sprite under the same key is dropped, and the three already listed stay.
        if (e.reticles.size() <= 2)
            e.reticles.push_back(Reticle{s.hud_sprite.in_world, s.hud_sprite.texture, s.hud_sprite.size,
                                         s.hud_sprite.colour});
    }
    if (s.value_request_c.present == 1) hero.value_request_c = s.value_request_c.value;
    if (s.value_request_d.present == 1) hero.value_request_d = s.value_request_d.value;
    if (s.value_request_e.present == 1) hero.value_request_e = s.value_request_e.value;
    if (s.value_request_f.present == 1) hero.value_request_f = s.value_request_f.value;
    // The value 2 leaves the pump as it is; another value becomes the full flag that the pump's
    // handler reads.
    if (s.hydro_state != 2) hero.hydro_full = s.hydro_state;
    if (s.value_request_g.present == 1) hero.value_request_g = s.value_request_g.value;
    if (s.rail_catch_request.present != 0)
        hero.grind_request_countdown = wrapping_cast<int16_t>(s.rail_catch_request.value);
    if (s.pair_request.present == 1) {
        hero.pair_request_word = s.pair_request.word;
        hero.pair_request_value = s.pair_request.value;
    }
    if (s.pair_request_b.present == 1) hero.pair_request_b = s.pair_request_b.bytes;
    // The owner moby is the board the hero rides: the board's steps read it
    // as the board pair.
    if (s.state_word == 1) {
        // A state word other than 1 leaves the board pair untouched; it does not clear it.
        hero.board_active = 1;
        hero.board_moby = s.owner_moby;
    }
    hero.board_ride.boost_timer = strict_add(hero.board_ride.boost_timer, s.boost_time);
    if (s.immunity_override_flag != 0) hero.damage_immunity = s.immunity_override;
    hero.currents = s.currents;
    // `posed` is a separate flag from the `pose_mark` tested above: this one moves the hero, the
    // other stops its motion.
    if (s.posed == 1) snap_place(s, hero);
}

}  // namespace qz::game
