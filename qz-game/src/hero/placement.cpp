/*
 * Places the hero, switches his body, eases his collision shape and copies the hero record onto
 * his moby. A placement or body switch first clears leftover motion and poses, then changes state
 * through hero_set_state. Both edit the HeroRecord directly, but changes to mobys during a switch
 * are only queued in moby_commands. hero_collision_shape_update picks targets from body and state
 * and moves the live shape toward them; hero_reset calls it once the new body is set.
 * hero_sync_moby is the outward step: it writes the transform to the moby and builds its
 * manipulators from the active spring list.
 */
#include "qz-game/src/hero/placement.hpp"

#include <utility>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"
#include "qz-game/src/hero/sound_queue.hpp"
#include "qz-game/src/hero/items/attachment_pose.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_to_ieee;

// Rows are picked by the index of an active entry of kind 1. The joint numbers 15 to 21 are keys
// into the hero's joint map, not model joints themselves.
const std::array<FixedJointPose, 7> FIXED_JOINT_POSES = {{
    {{1.0f, 1.0f, 1.0f}, 15, {210.88184f, 85.62652f, 652.4599f}},
    {{1.0f, 1.0f, 1.0f}, 16, {210.88184f, -85.62652f, 652.4599f}},
    {{1.0f, 1.0f, 0.91f}, 17, {782.6689f, 518.00507f, -520.8357f}},
    {{1.0f, 1.0f, 0.91f}, 18, {782.6689f, -513.7591f, -520.8357f}},
    {{1.0f, 1.0f, 1.0f}, 19, {985.0588f, 564.71045f, 78.54995f}},
    {{1.0f, 1.0f, 1.0f}, 20, {985.0588f, -560.4645f, 78.54995f}},
    {{0.98f, 1.0f, 1.0f}, 21, {312.78448f, 2.1229715f, 486.16046f}},
}};

// Weight by step of a 12-step cycle: up by 0.25 to full at step 4, held through step 6, then down
// by 0.2 to zero at step 11. Both ends are zero, so the cycle repeats without a jump.
const std::array<float, 12> FIXED_POSE_WEIGHTS = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f,
                                                  1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f};

namespace {

// Raw float bits rather than decimals, which keeps the targets bit exact.
struct ShapeTargets {
    uint32_t top, bottom, radius;
};
// Capsule top, capsule bottom and radius by body.
constexpr std::array<ShapeTargets, 4> kBodyShape = {{
    {0x3F4CCCCDu, 0x3F333333u, 0x3EE66666u},  // 0.8, 0.7, 0.45
    {0x3F199999u, 0x3EE66667u, 0x3E99999Au},  // 0.6, 0.45, 0.3
    {0x40A80000u, 0x408E6666u, 0x40700000u},  // 5.25, 4.45, 3.75
    {0x3F4CCCCDu, 0x3F19999Au, 0x3EE66666u},  // 0.8, 0.6, 0.45
}};

constexpr Ps2Float word(uint32_t bits) { return Ps2Float::from_bits(bits); }

// The w lane is flushed as well, because hero_sync_moby copies it to the moby with the others.
Ps2Vec flushed_lanes(const Ps2Vec& v) {
    return {ps2_flush_zero(v.x), ps2_flush_zero(v.y), ps2_flush_zero(v.z), ps2_flush_zero(v.w)};
}

void empty_afterimages(HeroRecord& hero) {
    if (hero.afterimages_active != 1) return;
    hero.afterimages.clear();
    hero.afterimages_active = 0;
}

// The value moved toward the target by at most 0.02.
Ps2Float relax(Ps2Float value, Ps2Float target) {
    // From 0.45 toward 0.8 the difference of 0.35 is cut to 0.02, giving 0.47, so the way takes
    // about 18 calls. A smaller difference is added whole, which keeps the value from
    // overshooting.
    Ps2Float step = target - value;
    if (step < word(0xBCA3D70Au)) step = word(0xBCA3D70Au);
    if (word(0x3CA3D70Au) < step) step = word(0x3CA3D70Au);
    return value + step;
}

}  // namespace

std::array<Ps2Float, 3> hero_position(const HeroRecord& hero) {
    return {ps2_to_ieee(hero.position.x), ps2_to_ieee(hero.position.y), ps2_to_ieee(hero.position.z)};
}

void hero_set_transform(HeroRecord& hero, const HeroFrameArgs& args, const Ps2Vec& position, const Ps2Vec& rotation,
                        uint32_t state, bool camera_reset) {
    // Stored before the matrix is built, because the matrix is computed from the flushed rotation
    // in the record and not from the argument.
    hero.position = flushed_lanes(position);
    hero.rotation = flushed_lanes(rotation);
    const Ps2Mat34 rows = formats::euler_to_matrix(ps2_to_ieee(hero.rotation.x), ps2_to_ieee(hero.rotation.y),
                                                   ps2_to_ieee(hero.rotation.z));
    // The conversion yields three rows; the fourth is fixed to 0, 0, 0, 1. The base frame and
    // angles take the same values, so no difference from the old orientation remains.
    hero.rotation_matrix = {rows[0], rows[1], rows[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    hero.base_frame = hero.rotation_matrix;
    hero.base_angles = hero.rotation;
    hero.target_speed = ps2::kZero;
    hero.ground_speed = ps2::kZero;
    empty_afterimages(hero);
    hero.airborne_frames = 1;
    // Clears the two low bits only; the other ride flags survive a placement.
    hero.ride_flags &= ~3u;
    hero.riding = 0;
    hero.push_velocity = {};
    hero.roll_speed = ps2::kZero;
    hero.pitch_speed = ps2::kZero;
    hero.yaw_speed = ps2::kZero;
    hero.hover_request = 0;
    hero.velocity = {};
    hero.extra_displacement = {};
    hero.frame_displacement = {};
    hero.effective_velocity = {};
    hero.effective_velocity_z = {};
    hero_end_item_hold_pose(hero);
    for (JointSpring& s : hero.spring_bank) joint_spring_put_at_rest(s);
    // Runs after the motion fields are cleared, so whatever the state change writes to them is not
    // wiped again.
    if (state != 0xFFFFFFFFu) hero_set_state(hero, args, state, true);
    hero_ground_probe(hero, args.ctx());
    if (camera_reset) hero.camera_reset_request = 1;
}

bool hero_reset(HeroRecord& hero, const HeroFrameArgs& args, uint8_t body, uint32_t state,
                const BodySwitchRequest& request, const ItemCallback* item_step) {
    hero_end_item_hold_pose(hero);
    // Set before the item callback runs, so the callback can see that a reset is under way.
    hero.reset_mark = 1;
    if (item_step && *item_step) (*item_step)(hero, args.anim(), args.rng());
    empty_afterimages(hero);
    hero.moby_commands.push_back(HeroMobyLinkCommand{0xFFFFFFFFu});
    hero.moby_commands.push_back(HeroMobyHideCommand{1});
    hero_release_loop_slots(hero);
    hero_reset_layer_bank(hero);
    for (JointSpring& s : hero.body_spring_bank) joint_spring_put_at_rest(s);
    hero.body_spring_active_list.clear();
    hero.active_body = body;
    hero.body_moby = request.body_switch_moby;
    hero.body_moby_class = request.body_switch_class;
    // Needs active_body set above, since the body selects the target row. The state is still the
    // one from before the switch, because hero_set_state runs last.
    hero_collision_shape_update(hero);
    // The capsule ends jump straight to their targets. Going from body 0 to body 2 the top rises
    // from 0.8 to 5.25, which would take over 220 calls at 0.02 each. The radius is not set here
    // and keeps easing.
    hero.capsule_top = hero.capsule_top_target;
    hero.capsule_bottom = hero.capsule_bottom_target;
    hero.moby_commands.push_back(MobyFlagsCommand{request.body_switch_moby, 6, 0});
    hero.anim_speed = ps2::kOne;
    args.anim().anim_set_override(request.body_switch_moby, request.body_switch_class, request.body_switch_anim, 0,
                                  0);
    args.anim().anim_clear_loop();
    hero.body_entry_state = state;
    // Body 1 swaps in its own health after putting the hero's aside as 16 bits, and body 2 starts
    // with 200 energy. Bodies 0 and 3 leave these fields alone here.
    if (body == 1) {
        hero.saved_hero_health = wrapping_cast<int16_t>(hero.health);
        hero.health = hero.zinko_health;
    } else if (body == 2) {
        hero.giant_energy = 200;
    }
    return hero_set_state(hero, args, state, true);
}

void body_switch_request_from_moby(HeroRecord& hero, const MobyArray& mobys, uint8_t body, uint32_t state) {
    uint16_t sought = 0;
    if (body == 1)
        sought = 87;
    else if (body == 2)
        sought = 419;
    else
        return;
    for (uint64_t slot = 0; slot < mobys.size(); ++slot) {
        const MobyRecord& m = mobys[slot];
        // The first free slot ends the scan, so a moby placed behind a gap is not found. With no
        // match a request already pending stays as it was.
        if (m.state == moby_state::kFree) return;
        if (m.class_id != sought) continue;
        BodySwitchRequest r;
        r.body_switch_state = state;
        r.body_switch_body = body;
        r.body_switch_moby = slot;
        r.body_switch_anim = m.anim;
        r.body_switch_class = m.class_id;
        hero.body_switch = r;
        return;
    }
}

void hero_collision_shape_update(HeroRecord& hero) {
    // A body number outside the table keeps the previous targets.
    if (hero.active_body < kBodyShape.size()) {
        const ShapeTargets& t = kBodyShape[hero.active_body];
        hero.capsule_top_target = word(t.top);
        hero.capsule_bottom_target = word(t.bottom);
        hero.radius_target = word(t.radius);
    }
    // The first matching branch wins and the rest are not looked at. A hero in state kind 4 keeps
    // the body's row even when the low capsule test below fails, and state 127 widens the radius
    // only off a slippery floor.
    if (hero.state_kind == 4) {
        if (hero.jump_low_capsule_frame < hero.state_frames && hero.jump_capsule_hold == 0)
            hero.capsule_bottom_target = hero.jump_low_capsule_bottom;
    } else if (hero.state == 4) {
        hero.capsule_top_target = word(0x3EB33334u);
    } else if (hero.state == 6) {
        hero.capsule_bottom_target = ps2::kHalf;
    } else if (hero.state_kind == 17 || hero.state_kind == 18) {
        hero.capsule_top_target = ps2::kZero;
        hero.capsule_bottom_target = ps2::kZero;
    } else if (hero.on_slippery_floor != 0 && hero.grounded_frames != 0) {
        hero.capsule_top_target = word(0x3F4CCCCDu);
        hero.capsule_bottom_target = word(0x3F666666u);
    } else if (hero.state == 127) {
        hero.radius_target = word(0x3F4CCCCDu);
    }
    // A contact horizontally within half the radius freezes the shape for this call, though the
    // new targets stay stored. With a radius of 0.45 a contact 0.2 away freezes it and one 0.3
    // away does not. State kind 17, a previous kind 18 and water skip the test.
    if (hero.state_kind != 17 && hero.collided != 0 && hero.prev_state_kind != 18 && hero.in_water == 0) {
        const Ps2Float half = ps2_scale_down<1>(hero.collision_radius);
        const Ps2Float distance = formats::vec_distance_xy(hero.collision_point, hero.position);
        // Two values with a zero exponent count as equal zeros, whatever their other bits.
        if ((half.exponent() == 0 && distance.exponent() == 0) || distance <= half) return;
    }
    hero.capsule_top = relax(hero.capsule_top, hero.capsule_top_target);
    hero.capsule_bottom = relax(hero.capsule_bottom, hero.capsule_bottom_target);
    // The radius moves by a damped speed kept in radius_speed between calls, unlike the capsule
    // ends with their fixed limit.
    formats::ps2_damped_step(hero.radius_target - hero.collision_radius, word(0x3CA3D70Au), word(0x3E99999Au),
                             word(0x3D888889u), hero.radius_speed);
    const Ps2Float radius = hero.collision_radius + hero.radius_speed;
    // Dropping the sign and lowest bit leaves a magnitude whose bits order like the floats they
    // encode. Below about 0.00067 the radius lands on the target and its speed is cleared, which
    // ends the approach.
    const uint32_t gap = (hero.radius_target - radius).bits & 0x7FFFFFFEu;
    if (gap < 0x3A2EC33Eu) {
        hero.collision_radius = hero.radius_target;
        hero.radius_speed = ps2::kZero;
    } else {
        hero.collision_radius = radius;
    }
}

std::optional<JointManipulator> joint_manipulator_for_entry(const HeroRecord& hero, const SpringActiveEntry& entry) {
    // joint_map must be set here. It maps a joint number to a model joint, with 255 for none.
    const std::vector<uint8_t>& map = *hero.joint_map;
    if (entry.kind == 1) {
        const FixedJointPose& row = at(FIXED_JOINT_POSES, entry.index);
        if (row.joint >= map.size() || map[row.joint] == 255) return std::nullopt;
        // Counter 7 gives weight 0.8; counter 16 wraps to step 4 and gives 1.0.
        const int32_t phase = strict_rem(hero.fixed_pose_counter, 12);
        const float weight = hero.fixed_pose_counter == 0 ? 0.0f : at(FIXED_POSE_WEIGHTS, narrow<size_t>(phase));
        JointManipulator m;
        m.rotation = {ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne};
        // For a fixed pose the mode field carries the weight's float bits.
        m.mode = Ps2Float::from_host(weight).bits;
        m.scale = {Ps2Float::from_host(row.scale[0]), Ps2Float::from_host(row.scale[1]),
                   Ps2Float::from_host(row.scale[2])};
        m.offset = {Ps2Float::from_host(row.offset[0]), Ps2Float::from_host(row.offset[1]),
                    Ps2Float::from_host(row.offset[2])};
        m.joint = map[row.joint];
        m.extra = 1;  // a fixed pose
        return m;
    }
    const JointSpring& spring = at(hero.spring_bank, entry.index);
    // The low 16 bits are read as signed, so codes from 0x8000 up turn negative and are rejected.
    const int16_t joint = static_cast<int16_t>(spring.code & 0xFFFFu);
    if (joint < 0 || static_cast<size_t>(joint) >= map.size() || map[static_cast<size_t>(joint)] == 255)
        return std::nullopt;
    return hero_attachment_pose(spring, map[static_cast<size_t>(joint)]);
}

void hero_sync_moby(HeroRecord& hero, MobyRecord& moby) {
    moby.position = {ps2_to_ieee(hero.position.x), ps2_to_ieee(hero.position.y), ps2_to_ieee(hero.position.z),
                     ps2_to_ieee(hero.position.w)};
    moby.rotation = {ps2_to_ieee(hero.rotation.x), ps2_to_ieee(hero.rotation.y), ps2_to_ieee(hero.rotation.z),
                     ps2_to_ieee(hero.rotation.w)};
    // Three rows of four, so row 2 fills elements 8 to 11; the constant fourth row is not copied.
    for (size_t row = 0; row < 3; ++row) {
        const Ps2Vec& r = hero.rotation_matrix[row];
        moby.matrix[4 * row + 0] = ps2_to_ieee(r.x);
        moby.matrix[4 * row + 1] = ps2_to_ieee(r.y);
        moby.matrix[4 * row + 2] = ps2_to_ieee(r.z);
        moby.matrix[4 * row + 3] = ps2_to_ieee(r.w);
    }
    hero.base_frame = hero.rotation_matrix;
    hero.base_angles = hero.rotation;
    if (hero.moby_flag_request != 0)
        moby.flags |= 1u;
    else
        moby.flags &= static_cast<uint16_t>(~1u);
    // Either hide_request alone hides the item, or item 8 together with its own hidden state.
    hero.held_item_hidden = hero.hide_request != 0 || (hero.held_item_id == 8 && hero.item_hidden_state != 0) ? 1 : 0;
    // Without a joint map the moby keeps its old manipulators. Otherwise the list is replaced
    // whole, so an entry that is no longer active disappears.
    if (hero.joint_map->empty()) return;
    std::vector<JointManipulator> list;
    for (const SpringActiveEntry& e : hero.spring_active_list)
        if (std::optional<JointManipulator> m = joint_manipulator_for_entry(hero, e)) list.push_back(*m);
    moby.manipulators = std::move(list);
}

}  // namespace qz::game
