/*
 * Builds the hero's joint spring banks, offers plain create, copy and release functions for the
 * hero record, and feeds the record into a Digest that can be checked against digests recorded
 * earlier. The spring banks go through one helper that packs joint, id and group into a code word.
 * The digest side is a set of overloads: the small ones list the fields of the nested records, and
 * the one for the whole record walks its groups in a fixed order. That order is a contract,
 * because moving, adding or dropping a value changes the digest of the same state. Fields that
 * joined late therefore enter only once they leave their resting value, and some larger data
 * enters only as a presence flag or a count.
 */
#include "qz-game/src/hero_state/hero_record.hpp"

#include <utility>

namespace qz::game {

namespace {

// The spring constants are written as host floats and pass through here, because the spring fields
// hold Ps2Float.
Ps2Float h(float v) { return Ps2Float::from_host(v); }

// Builds a spring with its constants and code filled in. Angles, offsets, speeds, impulses and the
// active mark are not set here and keep the defaults of JointSpring.
JointSpring spring(float stiffness, float damping, float scale, uint32_t joint, uint32_t id, uint32_t group) {
    JointSpring s;
    s.stiffness = h(stiffness);
    s.damping = h(damping);
    // The requested and the current scale start equal, so a new spring has no scale change
    // pending.
    s.scale_request = h(scale);
    s.scale = h(scale);
    // The joint takes the low 16 bits, the id the next 8 and the group the top 8. Joint 10 with id
    // 1 and group 0 gives 0x0001000A. A joint above 0xFFFF or an id above 0xFF would run into its
    // neighbour's bits, as nothing is masked here.
    s.code = joint | id << 16 | group << 24;
    return s;
}

// Digests the presence flag before the value, so an empty optional and one that holds a zero value
// feed different data. The empty one adds just the flag.
template <class T>
void add_opt(Digest& d, const std::optional<T>& o) {
    d.add(o.has_value());
    if (o) d.add(*o);
}

// Lists the animation fields that count as state. The held item, the back item, the head layer and
// the body switch all go through here, so a field added to this list changes the digest of each of
// them that is present.
void add_anim(Digest& d, const formats::MobyAnimState& a) {
    d.add(a.phase, a.speed, a.step, a.current_sequence, a.current_frame, a.target_sequence, a.next_frame,
          a.advance_flags, a.trigger_count, a.hold);
}

// Of the snapshot only its presence enters, not what it holds; the animation state is digested in
// full. Two layers with different snapshots and equal animation states digest alike.
void add_layer(Digest& d, const ModelLayer& l) {
    d.add(l.snapshot.has_value());
    add_anim(d, l.anim);
}

// For shared data whose contents stay out of the digest: a box that appears or disappears shows,
// while a change inside it does not.
template <class T>
void add_box_presence(Digest& d, const SharedBox<T>& b) {
    d.add(b.present());
}

}  // namespace

// Clears the angle and both impulses, requests the scale ps2::kOne and marks the spring inactive.
// The angle speed, the offset and its speed, the current scale, the constants and the code keep
// their values, so this is not the same as assigning a fresh JointSpring.
void joint_spring_put_at_rest(JointSpring& s) {
    s.angle = {};
    s.angle_impulse = {};
    s.offset_impulse = {};
    s.scale_request = ps2::kOne;
    s.active = 0;
}

// The ids leave out 10 and 11, so a place in the bank equals the id only for the first ten
// springs. The spring at index 10 has id 12, and the one at index 16 has id 18. Code that holds an
// id must not use it directly as an index here.
std::array<JointSpring, 17> hero_spring_bank() {
    struct Row {
        float stiffness, damping;
        uint32_t joint, id;
    };
    // The row order fixes the index of each spring, and the whole bank is digested in that order,
    // so reordering rows changes digests even when the set of springs stays the same. Rows with
    // zero stiffness and damping still take a place and an id.
    static constexpr Row rows[17] = {
        {0, 0, 9, 0},          {0.008f, 0.3f, 10, 1}, {0, 0, 11, 2},         {0.007f, 0.3f, 4, 3},
        {0.1f, 0.3f, 22, 4},   {0.1f, 0.3f, 23, 5},   {0.1f, 0.3f, 7, 6},    {0.1f, 0.3f, 8, 7},
        {0, 0, 13, 8},         {0, 0, 12, 9},         {0.12f, 0.3f, 21, 12}, {0.015f, 0.3f, 25, 13},
        {0.015f, 0.3f, 26, 14}, {0.013f, 0.25f, 27, 15}, {0.017f, 0.21f, 28, 16}, {0.03f, 0.2f, 24, 17},
        {0, 0, 0, 18},
    };
    std::array<JointSpring, 17> bank;
    // The last row alone goes into group 1, the others into group 0. Its code is joint 0, id 18
    // and group 1, which packs to 0x01120000.
    for (size_t i = 0; i < bank.size(); ++i)
        bank[i] = spring(rows[i].stiffness, rows[i].damping, 1.0f, rows[i].joint, rows[i].id, i == 16 ? 1 : 0);
    return bank;
}

// The seven springs share one stiffness and damping and differ in joint and group. Their ids run
// from 24 to 30, above the highest id of the hero bank (18), so the ids of the two banks do not
// overlap.
std::array<JointSpring, 7> hero_body_spring_bank() {
    static constexpr uint32_t joints[7] = {4, 5, 6, 2, 1, 0, 3};
    static constexpr uint32_t groups[7] = {2, 2, 2, 3, 3, 3, 4};
    std::array<JointSpring, 7> bank;
    // The two tables are read in step: index 0 gives joint 4, id 24, group 2 and the code
    // 0x02180004, and index 6 gives joint 3, id 30, group 4 and the code 0x041E0003. A new entry
    // needs a row in both tables.
    for (uint32_t i = 0; i < 7; ++i) bank[i] = spring(0.02f, 0.2f, 1.0f, joints[i], 24 + i, groups[i]);
    return bank;
}

// These springs start with zero stiffness, damping and scale and with joint 0xFFFF, which is no
// joint of the other two banks.
std::array<JointSpring, 3> hero_item_spring_bank() {
    std::array<JointSpring, 3> bank;
    // The ids 0xF0 to 0xF2 fit the 8 bits the code word has for them. The first spring gets the
    // code 0x05F0FFFF.
    for (uint32_t i = 0; i < 3; ++i) bank[i] = spring(0, 0, 0, 0xFFFF, 0xF0 + i, 5);
    return bank;
}

// Value-initialises the record, so members with a default initialiser take it and plain ones
// without one become zero. The digest relies on such resting values, some of which are not zero:
// link_slot rests at -1 and standing_word at 1.
HeroRecord hero_record_default() { return HeroRecord{}; }

// Copies member by member through the record's copy constructor and leaves the source untouched.
// How a box or another owning member is shared or duplicated follows from that member's own copy
// rules.
HeroRecord hero_record_copy(const HeroRecord& hero) {
    HeroRecord copy = hero;
    return copy;
}

// Binding an rvalue reference moves nothing by itself, so the contents are moved into a local here
// and destroyed when it goes out of scope. The caller's object still exists afterwards in a
// moved-from state and should be assigned again before its values are read.
void hero_record_drop(HeroRecord&& hero) {
    HeroRecord released = std::move(hero);
    (void)released;
}

// In this and the following overloads the argument order is the order in which the values enter
// the digest. Rearranging the members of a struct is harmless, but rearranging an argument list is
// not.
void digest_fields(Digest& d, const HeroCheckpointEvent& e) { d.add(e.word, e.half); }
void digest_fields(Digest& d, const HeroLaunch& l) { d.add(l.word, l.first, l.second, l.half); }
void digest_fields(Digest& d, const HeroEvent& e) { d.add(e.kind, e.class_id, e.valid, e.source); }
void digest_fields(Digest& d, const VoiceRequest& r) { d.add(r.sound, r.parameter); }
void digest_fields(Digest& d, const SpringActiveEntry& e) { d.add(e.kind, e.index); }
void digest_fields(Digest& d, const CommandRecord& r) { d.add(r.kind, r.flag, r.sound, r.delay, r.count, r.values); }
void digest_fields(Digest& d, const StateSoundRequest& r) { d.add(r.kind, r.sound); }
void digest_fields(Digest& d, const HeroSoundCommand& c) {
    d.add(c.kind, c.sound, c.slot, c.flags, c.voice, c.class_id, c.position, c.owner);
}
// The flag for the knock goes in whether or not there is one, so a request without a knock differs
// from one whose knock values are all zero.
void digest_fields(Digest& d, const MobyRequest& r) {
    d.add(r.kind, r.payload, r.word_a, r.word_b, r.value_a, r.value_b, r.knock.has_value());
    // The references are not part of the state: only the values are.
    if (r.knock) d.add(r.knock->push, r.knock->value, r.knock->scale);
    // Only the presence of a source counts, and an absent source adds nothing at all, unlike the
    // knock above, whose flag enters either way.
    if (r.source) d.add(true);
}
void digest_fields(Digest& d, const DeferredAction& a) { d.add(a.kind, a.arg, a.value, a.start_frame); }
void digest_fields(Digest& d, const CameraShakeRequest& r) { d.add(r.strength, r.frames, r.channel); }
// The index of the held alternative goes in before its fields, so two kinds of effect with equal
// values still differ. Each test below gives a pointer just for its own alternative, so one branch
// runs for a request. An alternative without a branch would be digested by its kind and index
// alone, so a new one needs a line here.
void digest_fields(Digest& d, const EffectRequest& r) {
    d.add(r.kind, r.fields.index());
    if (const auto* x = r.as<RippleRingRequest>()) d.add(x->size, x->rate, x->word, x->point);
    if (const auto* x = r.as<WakeDropRequest>()) d.add(x->variant, x->life, x->word, x->start, x->velocity);
    if (const auto* x = r.as<SmokePuffRequest>()) d.add(x->position, x->vx, x->vy, x->zero, x->rise, x->life);
    if (const auto* x = r.as<SparkRequest>())
        d.add(x->flag, x->size, x->length, x->rate, x->frames, x->colour, x->velocity, x->point, x->zero);
    if (const auto* x = r.as<FlameRequest>())
        d.add(x->random, x->position, x->velocity, x->zero, x->colour, x->word_a, x->word_b, x->life_a, x->life_b,
              x->last);
    // The nested spark is written out field by field here, so a field added to it must be added to
    // this list to count.
    if (const auto* x = r.as<BubbleRequest>())
        d.add(x->life, x->surface, x->velocity, x->spark.size, x->spark.shade, x->spark.life, x->spark.angle,
              x->spark.turn, x->spark.rate, x->point);
    if (const auto* x = r.as<SplashWaveRequest>()) d.add(x->size, x->side, x->word, x->point, x->velocity, x->zero);
    if (const auto* x = r.as<SinkParticleRequest>()) d.add(x->variant, x->random, x->value, x->point, x->velocity);
    if (const auto* x = r.as<DustPuffRequest>())
        d.add(x->size, x->point, x->seed, x->coloured, x->colour_a, x->colour_b, x->last);
    if (const auto* x = r.as<MuzzleSparkRequest>()) d.add(x->origin, x->velocity, x->count, x->life, x->colour, x->seed);
    if (const auto* x = r.as<FootprintRequest>()) d.add(x->yaw, x->other_foot, x->point, x->zero);
    if (const auto* x = r.as<StreakRequest>()) d.add(x->seed_word, x->point, x->w, x->velocity, x->zero);
    if (const auto* x = r.as<ImpactSparkRequest>())
        d.add(x->seed_byte, x->param, x->size, x->colour, x->colour_mask, x->lifetime, x->point, x->w, x->velocity,
              x->zero);
    if (const auto* x = r.as<MissileSmokeRequest>())
        d.add(x->spin_seed, x->size, x->growth, x->damping, x->rise, x->fade, x->position, x->velocity, x->lifetime,
              x->colour, x->spin, x->alpha);
    if (const auto* x = r.as<FlameJetRequest>())
        d.add(x->flags, x->reach, x->params.size, x->params.unit_a, x->params.unit_b, x->params.variant, x->params.spin,
              x->params.tone, x->position, x->velocity);
    if (const auto* x = r.as<FlameSmokeRequest>()) d.add(x->gold_flag, x->position, x->velocity, x->size);
    if (const auto* x = r.as<FlameGlowRequest>())
        d.add(x->seed_word, x->position, x->velocity, x->drift, x->colour_a, x->colour_b, x->life_a, x->life_b);
    // The image request is digested by its bytes as a whole, so every byte of it counts, including
    // any its reader does not use.
    if (const auto* x = r.as<ImageRequest>()) d.add(x->bytes);
}
void digest_fields(Digest& d, const ClassSoundRequest& r) { d.add(r.sound, r.variant); }
void digest_fields(Digest& d, const EngineEvent& e) { d.add(e.kind, e.values); }
void digest_fields(Digest& d, const AfterImageRecord& r) { d.add(r.visible, r.pose, r.anim_a, r.anim_b, r.delay, r.alpha); }
void digest_fields(Digest& d, const TrailEntry& e) {
    d.add(e.visible, e.pose, e.anim_word, e.anim_bytes, e.delay, e.draw_param);
}
void digest_fields(Digest& d, const ItemPoseEntry& e) {
    d.add(e.quick_blend, e.hold_seq, e.layer_seq, e.layer_seq_crouch, e.release_to_idle);
}
void digest_fields(Digest& d, const HitListEntry& e) { d.add(e.kind, e.point, e.marker, e.scale, e.reserved, e.colour); }
// The item layers of the hero, the two hold layers and the hand pose layer share this list, so a
// change here reaches all of them.
void digest_fields(Digest& d, const ItemLayer& l) {
    // Four small values share one word, with source in the low 8 bits and blend_started in the top
    // 8. Source 2 with blend_flag 1, blend_in 0 and blend_started 1 gives 0x01000102. Each is
    // widened to 32 bits before the shift, so the one moved by 24 cannot run into the sign bit of
    // an int.
    d.add(l.weight, l.phase, l.speed, l.rate, l.serial, l.joint_list, l.flags, l.from_frame, l.to_frame, l.from_seq,
          l.to_seq,
          uint32_t{l.source} | uint32_t{l.blend_flag} << 8 | uint32_t{l.blend_in} << 16 |
              uint32_t{l.blend_started} << 24,
          l.state);
}
void digest_fields(Digest& d, const HelpEvent& e) { d.add(e.kind, e.value); }
void digest_fields(Digest& d, const StrikePoint& p) { d.add(p.x, p.y, p.z, p.dir_x, p.dir_y, p.flag); }
// The index goes in first because alternatives can carry the same kind of data: the flags command
// and the remove command both begin with a moby index.
void digest_fields(Digest& d, const HeroMobyCommand& c) {
    d.add(c.kind, c.fields.index());
    if (const auto* x = c.as<MobyFlagsCommand>()) d.add(x->moby_index, x->set_mask, x->clear_mask);
    if (const auto* x = c.as<HeroMobyHideCommand>()) d.add(x->hidden);
    if (const auto* x = c.as<HeroMobyLinkCommand>()) d.add(x->link);
    if (const auto* x = c.as<HeroMobyPlaceCommand>()) d.add(x->position);
    if (const auto* x = c.as<MobyRemoveCommand>()) d.add(x->moby_index);
}
void digest_fields(Digest& d, const BodySound& s) { d.add(s.sound, s.argument); }
// Both the form and the index of the alternative are digested, since the form is a value of its
// own and need not tell which of the two field lists follows.
void digest_fields(Digest& d, const BodyHitRequest& r) {
    d.add(r.form, r.fields.index());
    if (const auto* x = r.as<BodyStrike>())
        d.add(x->option_a, x->option_b, x->radius, x->amount, x->push, x->centre, x->damage_word, x->query_word);
    if (const auto* x = r.as<BodyDirectedHit>())
        d.add(x->radius, x->amount, x->centre, x->dir_x, x->dir_y, x->push, x->damage_word);
}
// The shockwave and the beam aim both add a single point, so with equal kinds only the index keeps
// them apart in the digest.
void digest_fields(Digest& d, const GiantRequest& r) {
    d.add(r.kind, r.fields.index());
    if (const auto* x = r.as<GiantMissileRequest>()) d.add(x->point, x->heading);
    if (const auto* x = r.as<GiantShockwaveRequest>()) d.add(x->point);
    if (const auto* x = r.as<GiantBeamAimRequest>()) d.add(x->point);
}
// The kind goes in first and also decides how many values follow: six for kind 3 and ten for the
// others. A value, handle, flag or routine left over in a command of kind 3 does not affect the
// digest.
void digest_fields(Digest& d, const BoardCommand& c) {
    d.add(c.kind, c.sequence_present, c.board_sequence, c.start_frame, c.blend, c.board_moby);
    // The animation commands (kind 3) carry no flag or name.
    if (c.kind != 3) d.add(c.value, c.handle, c.flag, c.routine);
}
// Every spring bank is digested through this list, so the speeds and impulses count even for a
// spring whose active mark is 0.
void digest_fields(Digest& d, const JointSpring& s) {
    d.add(s.angle, s.angle_speed, s.angle_impulse, s.offset, s.offset_speed, s.offset_impulse, s.stiffness, s.damping,
          s.scale_request, s.scale, s.code, s.active);
    // Left out while zero, so that digests recorded before the limit existed stay valid.
    if (s.rate3.bits != 0) d.add(s.rate3);
}
// Holds the same five leading fields as a pending hit, which adds the knock vector, mask, damage,
// flag and strength after them.
void digest_fields(Digest& d, const HitRecord& r) {
    d.add(r.tag, r.source_moby, r.source_position, r.source_class, r.source_byte);
}
void digest_fields(Digest& d, const PendingHit& p) {
    d.add(p.tag, p.source_moby, p.source_position, p.source_class, p.source_byte, p.knock_vector, p.mask, p.damage,
          p.explicit_flag, p.strength);
}
void digest_fields(Digest& d, const LoopSoundSlot& s) { d.add(s.stop_mode, s.owner); }
void digest_fields(Digest& d, const DelayedSoundSlot& s) { d.add(s.sound, s.delay, s.parameter, s.active); }
void digest_fields(Digest& d, const HeroSlotRef& r) { d.add(r.tag, r.row); }

// Walks the record in a fixed order that is part of the digest. A new field must enter only when
// it differs from its resting value, or each digest recorded before it would change. Fields that
// belong together share one condition and then go in together, so that the place of each within
// its group stays fixed.
void digest_fields(Digest& d, const HeroRecord& h) {
    d.add(h.collision_hit_kind, h.collision_hit_moby, h.wall_hit_kind, h.wall_hit_moby, h.ground_hit_kind,
          h.ground_hit_moby, h.ledge_hit_kind, h.ledge_hit_moby, h.wall_candidate_normal, h.wall_candidate_heading,
          h.wall_jump_normal, h.wall_jump_heading, h.ledge_hang_position, h.ledge_top_height, h.ledge_heading,
          h.ledge_grab_gravity, h.ledge_follow_height, h.ledge_flags, h.wall_jumped);
    // Each optional brings its own flag, so a hit that moves from last_hit to pending_hit changes
    // the digest even if the shared values are equal.
    add_opt(d, h.last_hit);
    add_opt(d, h.effect_follow_moby);
    add_opt(d, h.pending_hit);
    d.add(h.hero_events, h.voice_requests, h.tumble_roll_rate, h.tumble_pitch_rate, h.look_angle_a, h.look_angle_b,
          h.voice_23_handle, h.burn_bounce_count, h.burn_floor_height, h.burn_smoke_countdown, h.burn_flame_countdown,
          h.reroll_look_angles, h.grind_hit);
    d.add(h.aim_target_kind, h.aim_target_moby, h.aim_heading_valid, h.aim_heading, h.wrench_combo_step,
          h.attack_reserved, h.wrench_lunge_scale, h.jump_attack_falling, h.comet_strike_side, h.wrench_swing_count,
          h.jump_attack_count, h.comet_strike_count);
    d.add(h.riding, h.ride_mover, h.ride_carry, h.ride_flags, h.ride_anchor, h.ride_anchor_angles,
          h.ride_ledge_anchor);
    d.add(h.loop_sound_slots, h.sound_commands, h.moby_requests, h.loop_voices, h.pack_fall_accel, h.stomp_land_ticks,
          h.stomp_anim_target, h.stomp_shake_count, h.rebound_heading, h.hover_retrigger_frames, h.hover_exit_window,
          h.stomp_descending, h.hover_request);
    add_opt(d, h.grind_path);
    add_opt(d, h.cable_path);
    // The path positions and speeds go in whether or not a path is held, so values left over from
    // an earlier grind or cable ride still count.
    d.add(h.grind_path_position.index, h.grind_path_position.distance, h.cable_path_position.index,
          h.cable_path_position.distance, h.grind_switch_to, h.grind_rail_frames, h.grind_speed, h.grind_direction,
          h.grind_angle_offset, h.grind_switch_from, h.grind_switch_side, h.grind_slope_speed, h.grind_entry_speed,
          h.grind_requests, h.grind_jump_flag, h.grind_hurt_speed, h.cable_end_frames, h.cable_speed,
          h.cable_follow_speed, h.grind_step_count, h.grind_path_mode, h.grind_request, h.cable_request,
          h.cable_path_mode);
    const VivavezevState& v = h.vivavezev_state;
    // Of the rope pose only its presence is digested, while the rope lengths, the speeds and the
    // swing values enter in full.
    d.add(h.pull_target_kind, h.pull_target_handle, h.swing_target_kind, h.swing_target_handle, h.swing_anchor_kind,
          h.swing_anchor_handle, v.targets, v.rope_pose.has_value(), v.byte, v.values, v.flags, v.pull_speed,
          v.pull_point, v.pull_frames_left, v.pull_distance, v.pull_lean_done, v.arrive_distance,
          v.arrive_target_distance, v.vivavezev_released, v.swing_point, v.swing_pivot, v.rope_rest_length,
          v.rope_length, v.rope_length_speed, v.swing_heading, v.swing_gravity, v.swing_kick, v.swing_heading_speed,
          v.rope_stiffness, v.rope_damping, v.rope_max_rate, v.swing_anim_stage, v.swing_control,
          v.swing_first_half);
    // The two item words the tick hands the hero (the current and the
    // requested item) enter here as well, where a copy of them always did,
    // so that digests recorded before stay valid.
    d.add(h.owned_items, h.button_word, h.input.camera_vector, h.input.anim, h.input.camera_position,
          h.input.pad.buttons, h.input.pad.pressed, h.input.pad.released, h.cheat.bytes, h.cheat_progress,
          h.flow_word, h.reference, h.second_reference, h.followed_position, h.held_flag, h.held_row,
          h.held_position, h.held_rows, h.transform_ready, h.select_flag, h.second_select_flag, h.item_ready,
          std::array<uint32_t, 2>{h.current_item_id, h.requested_item}, h.item_target, h.item_snapshot,
          h.item_mode, h.injected_buttons, h.item_requests.request,
          h.item_requests.list, h.item_requests.bytes, h.item_requests.words, h.snapshot_short, h.checkpoint.tag,
          h.checkpoint.id, h.checkpoint.byte, h.checkpoint.events, h.camera_flag, h.camera_hold, h.launch, h.slot_counter, h.scale_mode, h.head_scale,
          h.second_head_scale, h.candidate_switch, h.spark_tint, h.explosion_size);
    d.add(h.glove_target_set, h.taunt_mask, h.taunt_index, h.item_pose_table, h.hit_list, h.hit_list_tick,
          h.state_request, h.state_request_state, h.anim_request, h.anim_request_blend, h.anim_request_seq,
          h.anim_request_start, h.item_layers, h.board_pickup_count, h.item_layer_serial, h.item_pose_seq,
          h.item_pose_item, h.glove_target_point, h.item_pose_begin_request, h.idle_restart_request,
          h.item_layer_release, h.dodovovi_strike_points);
    // Left out while untouched, so that digests recorded before stay valid.
    if (!(h.interaction_target == HeroSlotRef{}) || h.interaction_busy != 0)
        d.add(h.interaction_target.tag, h.interaction_target.row, h.interaction_busy);
    add_opt(d, h.body_moby);
    add_opt(d, h.zinko_gear_moby);
    add_opt(d, h.zinko_light_moby);
    add_opt(d, h.spawned_body_moby);
    d.add(h.body_spring_active_list, h.moby_commands, h.body_sounds, h.body_hits, h.giant_requests,
          h.body_tint_pending, h.body_tint, h.body_spring_bank);
    // The flag enters on every call; the request and its animation follow only while a switch is
    // waiting.
    d.add(h.body_switch.has_value());
    if (h.body_switch) {
        const BodySwitchRequest& s = *h.body_switch;
        d.add(s.body_switch_state, s.body_switch_body, s.body_switch_moby, s.body_switch_class);
        add_anim(d, s.body_switch_anim);
    }
    d.add(h.zinko_health, h.giant_energy, h.zinko_light_phase, h.zinko_flash_request, h.zinko_light_colour,
          h.body_entry_state, h.body_glow_scale, h.body_moby_class, h.saved_hero_health, h.giant_beam_cooldown,
          h.zinko_flash_frames, h.zinko_flash_kind);
    d.add(h.board_active, h.board_moby);
    add_opt(d, h.board_track_id);
    add_opt(d, h.board_target);
    d.add(h.board_commands, h.board_race_timer.values, h.board_race_timer.board_race_running, h.board_trick_held,
          h.board_height_history, h.board_height_count, h.board_height_index, h.board_pose_valid, h.board_pose,
          h.fade_rate, h.fade_stage, h.fade_active, h.board_spin_angles, h.board_tricks_count, h.board_trick_factor,
          h.board_trick_frames, h.board_trick_score, h.board_spin_counts, h.board_max_spins, h.board_spin_score,
          h.board_jump_score, h.board_tilt_speed, h.board_tilt, h.board_gravity, h.board_heading, h.board_race_mark,
          h.board_water_level, h.board_fx_count, h.board_last_ground_height, h.board_combo_points);
    d.add(h.board_turn_pose, h.board_land_frames, h.board_course_index, h.board_jump_frames, h.board_jump_lock,
          h.board_ramp_frames, h.board_in_air, h.board_water_frames, h.board_nearest_index, h.board_tricks_enabled,
          h.board_off_course, h.board_on_course, h.board_race_flag, h.board_trick, h.board_weapon_charges,
          h.hoverboard_flag);
    // The whole spring bank enters together with the list of active springs, so a change in a
    // spring that is not on the list still shows.
    d.add(h.unported_states, h.spring_active_list, h.spring_bank, h.idle_sway.timers, h.idle_sway.pairs,
          h.side_ground_dz, h.side_ground_pitch, h.side_ground_roll, h.landing_dust.size, h.landing_dust.size_spread,
          h.landing_dust.ticks_left, h.landing_dust.puffs, h.landing_dust.flags, h.step_count, h.level,
          h.last_fidget, h.fidget_cooldown, h.idle_look, h.look_at_active, h.fixed_pose_counter, h.next_blink_tick,
          h.state_fx_code, h.back_fidget_timer, h.spring15_scale, h.spring_group_one, h.fidget_pause,
          h.back_blink_timer, h.back_blink_step);
    // Zero is the resting value and adds nothing, which keeps the digest of a record that never
    // used this field unchanged.
    if (h.leg_soften != 0) d.add(h.leg_soften);
    // If either part is off its default, both go in. With only the hand pose layer set, the two
    // default hold layers are digested in front of it, so the layer keeps its place.
    if (h.hold_layers != std::array<ItemLayer, 2>{} || h.hand_pose_layer != ItemLayer{})
        d.add(h.hold_layers, h.hand_pose_layer);
    // Left out while untouched, so that digests recorded before they existed stay valid.
    if (h.view_angles != std::array<Ps2Float, 3>{} || h.view_axis != std::array<Ps2Float, 3>{} || h.beam_tint != 0)
        d.add(h.view_angles, h.view_axis, h.beam_tint);
    // Both values enter when either is set. The pair 1 and 0 then feeds other data than 0 and 1,
    // whereas adding just the non-zero one would leave a single 1 in both cases.
    if (h.prop_flag != 0 || h.boarding_help != 0) d.add(h.prop_flag, h.boarding_help);
    // This must test each field that the block below digests, against that field's own resting
    // value. A field digested there but not tested here would go unnoticed while the rest of the
    // group is at rest. For link_slot the resting value is -1, so a slot of 0 alone brings in the
    // whole group.
    const bool snapshot_words_set =
        h.mirrors != HeroMirrors{} || h.push_carry != Ps2Vec{} || h.motion_extra != Ps2Vec{} ||
        h.placement_word != 0 || h.saved_placement != HeroSavedPlacement{} || h.value_request_a != 0 ||
        h.value_request_b != 0 || h.value_request_c != 0 || h.value_request_d != 0 || h.value_request_e != 0 ||
        h.value_request_f != 0 || h.value_request_g != 0 || h.pair_request_word != 0 ||
        h.pair_request_value != Ps2Float{} || h.pair_request_b != std::array<uint8_t, 8>{} || h.byte_request != 0 ||
        h.link_slot != -1 || h.hydro_full != 0;
    if (snapshot_words_set) {
        const HeroMirrors& m = h.mirrors;
        // The false and the zero keep the place of an owner-moby copy the
        // record no longer has (the board pair is digested above).
        d.add(m.mirror_a, m.mirror_b, m.mirror_c, m.mirror_d, m.mirror_e, m.mirror_f, m.mirror_g, m.mirror_h,
              m.mirror_i, h.push_carry, h.motion_extra, false, uint64_t{0},
              h.placement_word, h.saved_placement.flag, h.saved_placement.position, h.saved_placement.rotation);
        d.add(h.value_request_a, h.value_request_b, h.value_request_c, h.value_request_d, h.value_request_e,
              h.value_request_f, h.value_request_g, h.pair_request_word, h.pair_request_value, h.pair_request_b,
              h.byte_request, h.link_slot, h.hydro_full);
    }
    // Added later: only when cleared, so that digests recorded before it stay valid.
    if (h.standing_word != 1) d.add(h.standing_word);
    // Kept apart from standing_word because the two rest at different values: this one at 0,
    // standing_word at 1.
    if (h.aim_lock != 0) d.add(h.aim_lock);
    // The wrench's trail, from its first throw on (its class is 0 before).
    if (h.trail_class != 0)
        d.add(h.trail_entries, h.trail_ring, h.trail_index, h.trail_count, h.trail_class, h.trail_active);
    d.add(h.status_flags, h.fx_vectors, h.fx_mode, h.fx_target, h.fx_key, h.fx_word_a, h.fx_word_b);
    d.add(h.command_records, h.roll_speed, h.pitch_speed, h.air_timer, h.tread_bob_depth, h.tread_bob_speed,
          h.surface_frames, h.tread_water_level, h.tread_bob_phase, h.underwater_counter, h.swim_roll_speed,
          h.swim_pitch_speed, h.swim_turn_speed, h.dive_frames, h.drown_sink_speed, h.drown_fx_timer,
          h.splash_cooldown, h.tread_countdown_a, h.tread_countdown_b, h.ripple_counter, h.wake_counter,
          h.splash_counter, h.jet_bubble_countdown, h.state_sound_requests, h.sink_roll_speed, h.sink_pitch_speed,
          h.liquid_surface_height, h.sink_escape_count, h.slide_forward_ratio, h.slide_last_pitch, h.sink_params,
          h.held_voice, h.surface_flags);
    // The current and the requested item enter here a second time, after the pair in the input
    // group above. Dropping either place changes every digest.
    d.add(h.deferred_actions, h.item_trigger_request, h.item_trigger_item, h.item_spring_bank, h.switch_pulse_follow,
          h.switch_pulse_scale, h.hologram_colour, h.hologram_points, h.hologram_tint, h.switch_pulse_frame,
          h.switch_timer, h.hologram_pulse_kind, h.zuvovuzaz_stage, h.body_end_reason, h.current_item_id,
          h.requested_item, h.camera_record_request, h.requested_item_flag);
    // The number of manipulators goes in before the entries, because the loop below adds them one
    // after another with nothing to mark where the list ends.
    d.add(h.camera_shake_requests, h.effect_requests, h.class_sound_requests, h.engine_events,
          h.moby_snapshot.manipulators.size());
    for (const JointManipulator& m : h.moby_snapshot.manipulators)
        d.add(m.rotation, m.mode, m.scale, m.reserved, m.offset, m.joint, m.extra);
    d.add(h.moby_snapshot.rows, h.moby_snapshot.position, h.moby_snapshot.scale,
          h.afterimages, h.afterimage_history, h.afterimage_history_pos, h.afterimage_history_count,
          h.afterimages_active, h.delayed_sound_slots);
    // The hero's own joint groups are digested by presence and contents. The three sets after them
    // (model, body and equipment) count by presence alone.
    add_box_presence(d, h.joint_groups);
    if (h.joint_groups) d.add(*h.joint_groups);
    add_box_presence(d, h.model_joint_groups);
    add_box_presence(d, h.body_joint_groups);
    add_box_presence(d, h.equipment_joint_groups);
    // A missing list and an empty one both add nothing, so the digest cannot tell them apart.
    if (h.class_sequences && !h.class_sequences->empty()) {
        d.add(h.class_sequences->size());
        // Each class enters with its id and its number of sequences. A class whose three sequences
        // are replaced by three others digests the same; adding a fourth changes it.
        for (const ClassSequences& c : *h.class_sequences) d.add(c.class_id, c.sequences.size());
    }
    d.add(h.command_cursor, h.joint_frame_axes, h.joint_frame_point, h.anim_state_copy, h.camera_reset_request,
          h.help_events, h.look_help_timer, h.look_help_count, h.look_stance_timer, h.body_glow.kind, h.body_glow.x,
          h.body_glow.y, h.body_glow.z, h.body_glow.size, h.body_glow.lift, h.body_glow.colour, h.zinko_glow_size);
    // The flag keeps a record without a held item apart from one that holds a default item. The
    // layer's snapshot counts by presence only, through add_layer.
    d.add(h.held_item.has_value());
    if (h.held_item) {
        add_layer(d, h.held_item->layer);
        d.add(h.held_item->held_item_rows, h.held_item->held_item_position, h.held_item->held_item_class,
              h.held_item->held_item_mode);
    }
    d.add(h.attack_button_mask, h.held_item_tag, h.held_item_id, h.item_switch_lockout, h.held_model_anim_request,
          h.held_model_anim_start_frame, h.held_model_anim_seq, h.held_model_anim_blend, h.item_return_id,
          h.item_redraw_request, h.item_select_countdown_a, h.item_select_countdown_b, h.reset_mark, h.item_stowed,
          h.attack_block, h.item_hidden_state, h.held_item_layer_mode);
    d.add(h.back_item.has_value());
    if (h.back_item) {
        const BackItem& b = *h.back_item;
        add_layer(d, b.part_a);
        add_layer(d, b.part_b);
        // The class data of the back item counts by presence, while its ids, variant and colour
        // count by value.
        d.add(b.back_item_class.present(), b.back_item_kind, b.back_item_variant, b.back_item_class_id,
              b.back_item_colour, b.back_item_model_class);
    }
    add_box_presence(d, h.pack_anim_set);
    if (h.companion_scale.bits != 0) d.add(h.companion_scale);
    d.add(h.head_anim_layer.has_value());
    if (h.head_anim_layer) {
        add_layer(d, h.head_anim_layer->layer);
        d.add(h.head_anim_layer->item_id);
    }
    add_box_presence(d, h.head_anim_set);
    // An absent map adds nothing, not even a flag, unlike the optionals that go through add_opt.
    if (h.joint_map) d.add(*h.joint_map);
    d.add(h.rotation_matrix, h.position, h.rotation, h.velocity, h.extra_displacement, h.frame_displacement,
          h.effective_velocity, h.effective_velocity_z, h.effective_velocity_xy, h.extra_displacement_applied,
          h.push_velocity, h.input_direction, h.collision_normal, h.collision_point, h.ground_normal,
          h.gravity_direction, h.ground_point, h.walk_target, h.walk_target_heading, h.walk_target_done,
          h.external_displacement);
    // The histories are digested whole here and their index and count further down with
    // anim_speed, so entries outside the current count matter too.
    d.add(h.position_history, h.yaw_history, h.stick, h.base_frame, h.base_angles, h.equipment_rows,
          h.last_ground_point, h.head_point, h.look_point, h.wall_ahead_distance, h.wall_ahead_slope,
          h.wrench_slam_request, h.wrench_slam.values, h.drop_ahead_depth, h.drop_ahead, h.drop_ahead_reach);
    d.add(h.frame_speed, h.along_speed_xy, h.forward_speed, h.slope_factor, h.target_heading, h.yaw_speed,
          h.turn_remaining, h.target_speed, h.ground_speed, h.state_frames, h.phase_frames, h.anim_frames,
          h.wall_jump_window, h.crouch_countdown, h.hurt_countdown, h.jump_window_short, h.ground_input_lock,
          h.no_collide_frames, h.activity_code, h.prev_prev_state);
    d.add(h.capsule_top, h.capsule_bottom, h.capsule_top_target, h.capsule_bottom_target, h.radius_target,
          h.collision_radius, h.ground_height, h.ground_distance, h.ground_slope, h.ground_pitch, h.ground_roll,
          h.ground_slope_heading, h.grounded_frames, h.ground_snap_speed);
    d.add(h.jump_launch_point, h.pack_boost_start, h.pack_boost_end, h.pack_boost_anim_time, h.pack_boost_apex_frame,
          h.pack_boost_entry, h.pack_boost_entry_frames, h.pack_boost_accel, h.thruster_jump_speed,
          h.jump_descent_gravity, h.jump_ref_height, h.air_turn_max, h.jump_landed_frames,
          h.jump_low_capsule_frame, h.jump_low_capsule_bottom, h.jump_air_speed, h.jump_pending_speed,
          h.jump_given_speed, h.jump_height, h.jump_drift_heading, h.jump_heading, h.jump_variant, h.jump_mode,
          h.jump_speed, h.jump_drift_speed, h.climb_push_speed, h.jump_apex_anim_time, h.jump_land_anim_time,
          h.jump_land_anim_frame, h.jump_fall_distance, h.jump_anim_factor, h.jump_speed_up, h.jump_speed_down);
    d.add(h.jump_base_height, h.jump_max_height, h.jump_gravity, h.pack_boost_active, h.jump_capsule_hold,
          h.glide_after, h.jump_fall_check_frame, h.jump_item_use, h.jump_hold_steps, h.jump_fall_timeout,
          h.jump_wall_brake, h.slippery_jump, h.jump_can_flip, h.double_jump_ok, h.ledge_found, h.walk_push_active,
          h.fall_gravity, h.air_brake);
    d.add(h.anim_speed, h.position_history_index, h.position_history_count, h.yaw_history_index,
          h.yaw_history_count, h.state, h.state_phase, h.state_kind, h.prev_state, h.prev_state_kind,
          h.prev_state_frames, h.prev_prev_state_kind);
    d.add(h.look_timer, h.skid_decel, h.stick_magnitude, h.water_depth, h.health, h.push_speed, h.push_elevation,
          h.push_heading, h.radius_speed, h.corner_nudge_speed, h.water_level, h.water_frames, h.kind_frames,
          h.button_clear_frames, h.button_set_frames, h.hold_pose_frames);
    d.add(h.pack_channel_state, h.pack_item, h.pack_request, h.pack_return_item, h.pack_return_request, h.pack_next,
          h.pack_base_request, h.pack_channel_frames, h.pack_end_frames, h.thruster_pack_worn, h.pack_busy,
          h.boots_channel_state, h.boots_item, h.boots_pending_item, h.boots_recheck, h.boots_request,
          h.boots_channel_frames, h.head_channel_state, h.head_item, h.head_request, h.head_base_request,
          h.head_channel_frames);
    d.add(h.zuvovuzaz_fast_anim, h.zinko_light_boost, h.ledge_regrab_block, h.menu_countdown, h.grind_countdown_a,
          h.grind_request_countdown, h.request_countdown, h.grind_countdown_b, h.vivavezev_countdown,
          h.hurt_flash_countdown, h.fence_push_frames, h.fence_path_id, h.jump_block, h.landing_anim, h.still_frames,
          h.ledge_probe_pause, h.ledge_stop_frames, h.gravity_mode_request, h.special_ground, h.airborne_frames,
          h.start_turn, h.quick_turn, h.align_frames, h.corner_nudge_frames, h.contact_frames, h.ground_surface);
    d.add(h.item_pose_blocked, h.held_item_hidden, h.anim_restart_request, h.wall_ahead_special, h.wall_ahead_moby,
          h.collided, h.pit_floor, h.active_body, h.item_pose_active, h.in_shallow_water, h.item_pose_release,
          h.gravity_mode, h.on_slippery_floor, h.in_water, h.magnet_ground, h.ground_sound_class, h.motion_frozen,
          h.position_invalid, h.glide_enabled, h.has_hydro_pack, h.has_o2_mask, h.has_reradazozi, h.help_tracking,
          h.moby_flag_request, h.hide_request);
    // The equipment's fields enter only once they hold something, so that
    // digests recorded before them stay valid.
    if (h.equipment != HeroEquipment{}) d.add(uint8_t{3}, h.equipment);
    // The board's ride values likewise.
    if (h.board_ride != BoardRide{}) {
        const BoardRide& r = h.board_ride;
        // The leading 4 marks this group as the 3 marks the equipment. Both groups are optional
        // and stand at the end, so the mark shows which of them follows when only one is present.
        d.add(uint8_t{4}, r.tilt_speed, r.spin_stick, r.steer_stick, r.board_normal, r.board_motion_dir,
              r.cruise_speed, r.boost_meter, r.boost_speed, r.heading_speed, r.boost_timer, r.ride_ticks,
              r.wall_heading, r.boosting, r.boost_hold, r.grab_held);
        // No count is needed in front of the leans as long as their number is fixed; a list of
        // varying length would need its size first, as the manipulators have.
        for (const BoardLean& l : r.leans) d.add(l.target, l.stiffness, l.damping);
    }
}

}  // namespace qz::game
