/*
 * Feeds the equipment record and its parts to a Digest, field by field. The overload for
 * HeroEquipment first adds a fixed group of fields, then walks the blocks of the single items and
 * adds a block only while it differs from its default value. Larger blocks have overloads of their
 * own, which it calls once their test has passed. The order of the values and the tests themselves
 * must stay as they are for recorded digests to keep matching, so a new field needs its own test
 * and has to stay out while at its default.
 */
#include "qz-game/src/hero_state/hero_equipment.hpp"

namespace qz::game {

void digest_fields(Digest& d, const EquipmentSlotRest& s) {
    // Both slots are written in the same form, including the restore fields that slot A leaves
    // unused.
    d.add(s.target, s.restore_item, s.restore_flag, s.pending, s.removing_ticks);
}

void digest_fields(Digest& d, const JointManipulator& m) {
    // The reserved field counts too, so a change there alters the digest.
    d.add(m.rotation, m.mode, m.scale, m.reserved, m.offset, m.joint, m.extra);
}

// All four values and the radius are written whatever the kind, although kind 2 needs just three
// of the values.
void digest_fields(Digest& d, const ItemLight& l) { d.add(l.kind, l.values, l.radius, l.colour); }

void digest_fields(Digest& d, const HeldGlow& g) { d.add(g.item, g.state, g.angle, g.colour, g.on); }

void digest_fields(Digest& d, const Reticle& r) { d.add(r.in_world, r.texture, r.size, r.colour); }

// Every field is written for every kind, so stale words in a command that does not use them still
// count.
void digest_fields(Digest& d, const GadgetSoundCommand& c) { d.add(c.kind, c.sub, c.word, c.a, c.b, c.c, c.d); }

void digest_fields(Digest& d, const HeroEquipment& e) {
    // This group has no test: it is written even for an untouched record, so a field added here
    // would change every recorded digest.
    d.add(e.draw_not_before, e.held_frames, e.hand_point, e.model_thrown, e.put_away_count, e.switch_mode,
          e.switch_delay, e.next_item, e.class_flags, e.drone_launch_pending, e.disguise_blocked,
          e.deferred_tick, e.ammo_limited, e.shots, e.trigger_sounds,
          e.loop2_sound_playing, e.loop2_sound, e.attach_slots, e.attachments, e.item_lights, e.pulse_angle, e.glow_colour,
          e.held_glow, e.slot_a, e.slot_b, e.grind_boots);
    d.add(e.swing_hit, e.wrench_hits, e.reach_grip, e.reach_end, e.prev_grip, e.prev_end, e.rebound_heading,
          e.reticles, e.reticles_tick);
    // Added later: only when set, so that digests recorded before it stay valid.
    if (e.hold_pose != 0) d.add(e.hold_pose);
    // Left out while untouched, so that digests recorded before they existed stay valid.
    if (!e.gadget_sound_queue.empty() || e.blaster != BlasterBlock{} || e.aim != HeroAimInputs{}) {
        // The sound queue, the blaster and the aim inputs share one test. A single queued command
        // therefore writes all three, with an idle blaster giving its defaults, such as -1 for
        // hum_voice.
        const BlasterBlock& b = e.blaster;
        const HeroAimInputs& a = e.aim;
        d.add(e.gadget_sound_queue, b.cooldown, b.lock_timer, b.hum_voice, b.hum_ticks, b.locked, b.target,
              a.aim_vector, a.item_upgrade, a.stance_ticks, a.aim_assist, a.cinematic_aim, a.board_lock, a.aim_pitch,
              a.pitch_offset);
        // Added later: only when set, so that digests recorded before it stay valid.
        if (a.fire_suppressed != 0) d.add(a.fire_suppressed);
        // Either value brings in both, so a pitch left over after the aim has ended still counts.
        // The inner tests cannot be hidden by the outer one, because each of these fields also
        // makes aim differ from its default.
        if (a.torso_aim_active != 0 || a.torso_aim_pitch != Ps2Float{}) d.add(a.torso_aim_active, a.torso_aim_pitch);
        if (a.aim_rows != std::array<Ps2Vec, 3>{}) d.add(a.aim_rows);
    }
    if (!e.late_trigger_sounds.empty() || e.gadget_loops != std::array<GadgetLoop, 6>{} ||
        e.gadget_loop_playing != std::array<uint8_t, 6>{} || e.trespasser != 0) {
        // Once one of the four parts is set, all of them are written, the six loops last. An idle
        // loop has voice -1, which is why the test compares with GadgetLoop{} and not with zero.
        d.add(e.late_trigger_sounds, e.gadget_loop_playing, e.trespasser);
        for (const GadgetLoop& l : e.gadget_loops) d.add(l.active, l.voice);
    }
    if (e.comet != CometThrow{}) {
        // The test looks at the present values and not at the past: a throw whose fields have all
        // returned to their defaults drops out of the digest again.
        const CometThrow& c = e.comet;
        d.add(c.comet_dir, c.comet_speed, c.comet_accel, c.comet_spin, c.comet_bounce, c.comet_hit_timer);
    }
    if (e.gloves != GloveBlock{}) digest_fields(d, e.gloves);
    if (e.vivavezev != VivavezevBlock{}) digest_fields(d, e.vivavezev);
    if (e.tesla != TeslaBeam{} || e.tesla_use != TeslaUse{} || !e.hero_requests.empty()) {
        // The beam, its use counters and the queued hero requests go together, so one waiting
        // request is enough to write the whole idle beam.
        digest_fields(d, e.tesla);
        d.add(e.tesla_use.weapon_active, e.tesla_use.tesla_bursts, e.tesla_use.model_aim);
        for (const HeroRequest& r : e.hero_requests) d.add(r.kind, r.value, r.argument);
    }
    if (e.vortex != SuckVortex{}) digest_fields(d, e.vortex);
    if (e.rovudedevu != RovudedevuState{}) {
        // light_slot is 0xffffffff at rest, so a light in slot 0 counts as a change and opens this
        // block.
        const RovudedevuState& r = e.rovudedevu;
        d.add(r.lock_kind, r.lock_moby, r.fire_delay, r.lock_timer, r.lock_height, r.light_slot, r.light_countdown,
              r.smoke_ticks);
    }
    if (e.dodirudid != DodirudidState{} || e.dodirudid_use != DodirudidUse{}) {
        // One burning flame or one use counter writes both structs and all 15 flame slots, free
        // ones included, so the part before the use fields keeps a constant form.
        const DodirudidState& f = e.dodirudid;
        d.add(f.flame_moby_present, f.flame_moby, f.light_slot, f.fire_hold, f.smoke_timer, f.use_ticks);
        for (const FlameSlot& s : f.flame_slots)
            d.add(s.position, s.velocity, s.travel, s.size, s.life, s.flags, s.life_max, s.state);
        const DodirudidUse& u = e.dodirudid_use;
        d.add(u.bursts, u.hold_pose_request, u.request_gate_a, u.request_gate_b);
    }
    if (e.dora != DoraBlock{}) {
        // The defaulted comparison sees each member of the block, but only members named here are
        // written. A new member would open the block by itself and still has to be listed behind
        // its own test.
        const DoraBlock& b = e.dora;
        d.add(b.lock_present, b.lock_moby, b.pulled, b.timer, b.hold, b.lock_timer, b.lock_height, b.shots, b.swept,
              b.pose, b.camera_request, b.pad_release_bits);
    }
    if (e.zevi != ZeviState{}) {
        // The lock and firing fields come first, then each salvo entry in array order, whether its
        // flag is set or not.
        const ZeviState& z = e.zevi;
        d.add(z.locked, z.target, z.lock_timer, z.target_height, z.target_life, z.fire_timer, z.reticle_timer,
              z.salvo_index, z.rockets_fired, z.barrel);
        for (const ZeviSalvoEntry& s : z.salvo_targets) d.add(s.flag, s.moby);
    }
    if (e.zazaroz != ZazarozState{}) {
        // The rings follow the scalar fields and are written whether active or not, so the fields
        // of a finished ring still count.
        const ZazarozState& z = e.zazaroz;
        d.add(z.taunt_rings_on, z.taunt_rings_tick, z.ring_wait, z.ring_life, z.ring_rate, z.ring_center, z.ring_axis,
              z.ring_back, z.rings_reset, z.rings_off, z.taunted, z.taunt_radius, z.taunt_hold_ticks, z.taunt_delay,
              z.taunt_count, z.taunt_long_hold, z.taunt_calls, z.taunt_playing);
        for (const TauntRing& r : z.taunt_rings) d.add(r.radius, r.life, r.ring_word, r.active);
    }
    if (e.morph != MorphState{}) {
        // The beam is a member of the morph state, so a change in the beam alone also opens this
        // block; its pulses come last.
        const MorphState& m = e.morph;
        const MorphBeam& b = m.morph_beam;
        d.add(m.target_held, m.target_index, m.morph_results, m.beam_origin, m.target_toughness, m.morph_left,
              m.retarget_timer, m.morph_progress, m.beam_yaw, m.beam_pitch, m.morph_light_slot, m.morph_light_timer,
              m.beam_pulse, m.beam_on, m.target_taken, m.morph_firing);
        d.add(b.active, b.frame, b.rings, b.strands, b.strand_scroll, b.tube_u, b.tube_v, b.flare_point,
              b.gravity_dir, b.ended, b.gold_beam);
        for (const MorphPulse& p : b.pulses)
            d.add(p.life, p.alpha, p.travelled, p.size, p.position, p.direction, p.active);
    }
    if (e.dodovovi != DodovoviBlock{}) {
        // The recorded hits and the wall's arcs are written after the counters, in the order in
        // which they are stored.
        const DodovoviBlock& b = e.dodovovi;
        d.add(b.wall_drawn, b.wall_tick, b.fist_position, b.fist_axis, b.strike_count, b.hit_count, b.spark_count,
              b.hit_sound_count, b.glow_in, b.glow_out, b.glow);
        for (const FistHit& h : b.strike_hits) d.add(h.moby, h.class_id);
        for (const WallArc& a : b.arcs) d.add(a.points, a.life, a.brightness);
    }
    if (e.board_race != BoardRaceState{}) {
        // The bonus record is nested in the race state and is covered by the same test.
        const BoardRaceState& r = e.board_race;
        d.add(r.racer_laps, r.racer_checkpoints, r.racer_ranks, r.race_result_tag, r.race_result_id, r.race_rank,
              r.trick_score, r.laps, r.wrong_way_ticks, r.fade_pending, r.result_sent, r.scoring_seen, r.result_route);
        const BoardBonus& b = r.bonus;
        d.add(b.grab_flags, b.history, b.best_tier, b.grab_kind, b.bonus, b.mode, b.counter, b.display, b.enabled);
    }
    if (e.board_weapon != BoardWeaponState{} || !e.engine_requests.empty()) {
        // At rest the request's tag is 2, so a request with tag 0 counts as a change. Queued
        // engine requests share the test and are written even when the weapon is idle.
        const BoardWeaponState& w = e.board_weapon;
        // The zero byte keeps the block's layout: the charges are digested
        // with the hero record.
        d.add(w.request.tag, w.request.target, w.request.yaw, w.request.pitch, w.hint_ticks, w.shots, uint8_t{0},
              w.cooldown);
        for (const EngineRequest& r : e.engine_requests) d.add(r.kind, r.word, r.byte);
    }
    // Added later: only while lit, so that digests recorded before it stay valid.
    if (e.hero_light != HeroLight{}) {
        // The whole struct is compared, not just the type: a light back at type 255 with an old
        // radius or colour is still written.
        const HeroLight& l = e.hero_light;
        d.add(l.type, l.radius, l.values, l.colour);
    }
    if (e.pump != PumpState{}) {
        // The move is spelled out field by field, so a member added to it has to be added here as
        // well.
        const PumpState& p = e.pump;
        d.add(p.hydro_wait, p.drip_wait, p.move.stage, p.move.blend, p.move.blend_speed, p.move.from, p.move.to);
    }
    // Added later: only when set, so that digests recorded before it stay valid.
    if (e.pda_notice_pending != 0) d.add(e.pda_notice_pending);
    if (e.zadazeru != ZadazeruState{}) {
        const ZadazeruState& z = e.zadazeru;
        d.add(z.zadazeru_out, z.zadazeru_moby, z.zadazeru_wait);
    }
}

void digest_fields(Digest& d, const GloveBlock& g) {
    // Called directly once the gloves differ from their defaults; the test is the caller's, so
    // this writes without one.
    d.add(g.hold, g.object, g.placed, g.placed_object, g.placed_point, g.frame, g.warm_up, g.cooldown,
          g.launch_point, g.mine_cooldown, g.throws, g.bomb_locked, g.bomb_target, g.bomb_target_position);
}

void digest_fields(Digest& d, const VivavezevBlock& v) {
    // Hook and rope are flattened into one call, and the pull and swing results follow them.
    d.add(v.hook.rows, v.hook.position, v.hook.speed, v.hook.anim_state, v.rope.on, v.rope.start, v.rope.end,
          v.rope.phase, v.rope.width, v.rope.amplitude, v.pull_kind, v.pull_param, v.pull_score, v.swing_score,
          v.grind_fire, v.pull_ok, v.swing_ok);
}

void digest_fields(Digest& d, const TeslaBeam& b) {
    // The target slots go in ahead of the beam's own fields, empty slots included.
    for (const TeslaTargetSlot& t : b.targets) d.add(t.present, t.moby);
    d.add(b.drawn, b.drawn_frame, b.points, b.draw_points, b.noise, b.offsets, b.zoff, b.phase_a, b.phase_b, b.phase_c,
          b.arcs, b.arc_timer, b.arc_glow, b.scroll, b.colour, b.rebuild, b.start, b.end, b.length, b.hold_ticks,
          b.cooldown, b.light, b.light_level, b.unhurtable, b.hit_wait, b.ammo_clock, b.point_count, b.firing);
}

void digest_fields(Digest& d, const SuckVortex& v) {
    // Particles that are not live are written too, so their leftover values are part of the
    // digest.
    for (const VortexParticle& p : v.particles)
        d.add(p.live, p.particle, p.along, p.twist, p.twist_speed, p.speed, p.segment, p.ring_point);
    d.add(v.valid, v.frame, v.spine, v.rings, v.bend, v.ring_phase, v.ring_light, v.wobble, v.wobble_target,
          v.wobble_angle, v.wobble_clock, v.spin, v.scroll_a, v.scroll_b, v.speed, v.scroll_a_prev, v.reset,
          v.clear_particles);
}

}  // namespace qz::game
