// One tick of the thrown wrench: its trail, whirr, spin, height above the
// ground, its flight out (slowing) and back to the hand (speeding up), the
// sweep on the way back, the wall reaction and the damage it deals.
#include <algorithm>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/comet/comet_strike.hpp"
#include "qz-game/src/hero/comet/comet_sweep.hpp"
#include "qz-game/src/hero/comet/snapshot_apply.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/melee/wrench_swing.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

using CfVec = std::array<float, 3>;

constexpr uint64_t kCometMobyHit = 1;  // a hit on a moby

float cf_host(Ps2Float v) { return ps2_to_ieee(v).to_host(); }
CfVec cf_point(const HeroVec3& v) { return {cf_host(v[0]), cf_host(v[1]), cf_host(v[2])}; }
CfVec cf_point(const Ps2Vec& v) { return {cf_host(v.x), cf_host(v.y), cf_host(v.z)}; }
HeroVec3 cf_store(const CfVec& v) {
    return {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2])};
}
Ps2Vec cf_vec(const CfVec& v) {
    return {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2]), ps2::kZero};
}
float cf_length(const CfVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// A denormal as a zero of its sign.
float cf_flush(float v) {
    const Ps2Float x = Ps2Float::from_host(v);
    return x.exponent() == 0 ? Ps2Float::from_bits(x.bits & ps2::kSign).to_host() : v;
}

// Denormal to a signed zero, exponent all ones to the largest finite float.
Ps2Float cf_angle(Ps2Float v) {
    if (v.exponent() == 0) return Ps2Float::from_bits(v.bits & ps2::kSign);
    return ps2_to_ieee(v);
}

// A start that still waits in the queue has no voice number yet, so the whirr step asks here as
// well as at loop_voices[1] to avoid queuing it twice.
bool cf_whirr_queued(const HeroEquipment& e) {
    return std::any_of(e.gadget_sound_queue.begin(), e.gadget_sound_queue.end(),
                       [](const GadgetSoundCommand& c) { return c.kind == 0 && c.a == 1; });
}

// Stops a running whirr and drops a start still waiting in the queue. The voice is swapped for -1,
// so a second call in the same tick, when the wrench is both close and back in the hand, queues no
// second stop.
void cf_release_whirr(HeroRecord& hero) {
    HeroEquipment& e = hero.equipment;
    const int32_t voice = std::exchange(hero.loop_voices[1], -1);
    if (voice != -1) e.gadget_sound_queue.push_back(GadgetSoundCommand{2, 0, wrapping_cast<uint32_t>(voice), 0, 0, 0, 0});
    std::erase_if(e.gadget_sound_queue, [](const GadgetSoundCommand& c) { return c.kind == 0 && c.a == 1; });
}

// The pose just reached goes into the ring; each image whose delay the ring
// now covers shows the pose of delay - 1 ticks before, with the model's
// animation as it stands.
void cf_trail(HeroRecord& hero, const HeldItem& held) {
    if (hero.trail_active != 1) return;
    const uint64_t i = hero.trail_index;
    const HeroVec3& p = held.held_item_position;
    qz::at(hero.trail_ring, narrow<size_t>(i)) = {held.held_item_rows[0], held.held_item_rows[1],
                                                  held.held_item_rows[2], Ps2Vec{p[0], p[1], p[2], ps2::kOne}};
    // The ring holds eight poses and the index wraps with the mask. The count stops at 8, so an
    // image with a longer delay would never be shown.
    hero.trail_index = (i + 1) & 7;
    hero.trail_count = std::min(strict_add(hero.trail_count, 1), 8);
    const formats::MobyAnimState& a = held.layer.anim;
    for (TrailEntry& r : hero.trail_entries) {
        // With delay 3 an image first appears on the third tick: the pose went into slot 2, the
        // count is 3, and slot (2 + 1 - 3) & 7 = 0 holds the pose of the first tick.
        if (r.delay > hero.trail_count) continue;
        r.visible = 1;
        // The slot as the console's wrapping sum gives it, for any delay.
        const uint64_t slot = wrapping_sub(i + 1, wrapping_cast<uint64_t>(int64_t{r.delay})) & 7;
        // Past the wrap it works the same: with i = 1 on the tenth tick, delay 5 gives -3 & 7 = 5,
        // the slot written four ticks earlier.
        r.pose = qz::at(hero.trail_ring, narrow<size_t>(slot));
        r.anim_word = a.phase.bits;
        r.anim_bytes = {a.current_sequence, a.target_sequence, a.current_frame, a.next_frame};
    }
}

}  // namespace

// Moves the wrench by one tick in a fixed order: ground correction, sweep, motion, catch, wall,
// damage. Mode 10 is the flight out and any other mode flies to the hand. Without a held item, a
// model or its class record nothing is touched.
void comet_flight_step(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                       GameServices& game, uint32_t& seed) {
    // 1.
    if (!hero.held_item || !tick.env.model) return;
    const ItemClassRecord* found = tick.env.model->class_record(hero.held_item->held_item_class);
    if (!found) return;
    const ItemClassRecord cls = item_class_clone(*found);
    HeldItem& held = *hero.held_item;
    HeroEquipment& e = hero.equipment;
    CometThrow& c = e.comet;
    // 2, 3.
    e.switch_mode = 2;
    // Runs before the motion, so the ring receives the pose the wrench had when this step began.
    cf_trail(hero, held);
    // 4. The whirr.
    if (held.held_item_mode == 10 && hero.loop_voices[1] == -1 && !cf_whirr_queued(e))
        e.gadget_sound_queue.push_back(GadgetSoundCommand{0, 0, 14, 1, 0, 0, 0});
    // 5.
    if (e.swing_hit != 0) {
        // A hit sets the timer to 30 and swing_hit to 1, and the thirtieth step after it clears
        // both. Until then further hits bring no new sound or count. A swing_hit left over from
        // before the throw goes on the first step, as the throw sets the timer to 0.
        if (c.comet_hit_timer > 0) c.comet_hit_timer -= 1;
        if (c.comet_hit_timer == 0) e.swing_hit = 0;
    }
    // 6.
    const CfVec displacement = cf_point(hero.frame_displacement);
    const bool v_flag = anim.anim_jump_state().first != 0;
    // 7.
    c.comet_spin = comet_spin_step(c.comet_spin, {ps2::kZero, ps2::kZero, Ps2Float::from_host(kCometSpinStep)});
    // 8. Ground clearance.
    CfVec s = cf_point(held.held_item_position);
    const uint64_t hero_row = tick.env.hero_row;
    if (hero.magnet_ground == 0 && tick.env.world) {
        // Looks straight down from 0.5 above the wrench to height 0.01. If nothing is hit the
        // ground counts as 0.
        const SegmentQueryHit g = game.query_segment_full(mobys, cf_vec({s[0], s[1], s[2] + 0.5f}),
                                                          cf_vec({s[0], s[1], 0.01f}), 2, 1, hero_row);
        const float ground = g.kind != kHitNone ? cf_host(g.point.z) : 0.0f;
        // Below 0.8 of clearance the wrench is eased toward 0.55 over the ground, rising by at
        // most 1/15 a tick and sinking by at most 1/60. Over ground at 10.0, a height of 10.2
        // becomes about 10.267 and 10.7 becomes about 10.683. Higher up it is left alone.
        if (s[2] - ground < 0.8f) {
            const float t = ground + 0.55f;
            s[2] = t > s[2] ? std::min(s[2] + 1.0f / 15.0f, t) : std::max(s[2] - 1.0f / 60.0f, t);
        }
    }
    // 9. The sweep on the way back.
    const uint8_t mode = held.held_item_mode;
    if (mode == 11) {
        // The corrected position is stored before the sweep runs. The motion below starts from the
        // local s again, so whatever the snapshot changes in the hero does not move its starting
        // point.
        held.held_item_position = cf_store(s);
        std::optional<HeroSnapshot> taken;
        const HeroVec3 view = tick.env.camera_present ? tick.env.camera_eye : HeroVec3{};
        const HeroVec3 strike = cf_store(s);
        game.run_with_services([&](ServicesContext& ctx) { taken = comet_sweep(ctx, view, strike); });
        if (taken) hero_snapshot_apply(*taken, hero);
    }
    // 10. Motion.
    float accel = cf_host(c.comet_accel), speed = cf_host(c.comet_speed);
    CfVec n = s;
    bool close = false, arrived = false;
    if (mode == 10) {
        const CfVec d = cf_point(c.comet_dir);
        const float dl = cf_length(d);
        // The step uses the speed from before this tick's slowing. A zero direction gives a zero
        // step, which avoids dividing by its length.
        const CfVec step = dl == 0.0f ? CfVec{} : CfVec{d[0] * (speed / dl), d[1] * (speed / dl), d[2] * (speed / dl)};
        accel = accel + kCometOutboundSlowing;
        // The speed is brought toward zero from either side and clamped there, so it ends at
        // exactly 0 and the equality test that turns the wrench round is reliable.
        speed = speed >= 0.0f ? std::max(speed - accel, 0.0f) : std::min(speed + accel, 0.0f);
        // Going out, the wrench also takes 0.7 of the hero's own displacement, so a throw on the
        // run keeps part of his movement.
        for (size_t k = 0; k < 3; ++k) n[k] = s[k] + 0.7f * displacement[k] + step[k];
        if (speed == 0.0f) held.held_item_mode = 11;
    } else {
        const CfVec hand = cf_point(e.hand_point);
        const CfVec t{hand[0] - s[0], hand[1] - s[1], hand[2] - s[2]};
        const float d = cf_length(t);
        // The acceleration is not reset at the turn: the return builds on the value that the
        // flight out left.
        accel = accel + 0.00025f;
        speed = speed + accel;
        // Distance over speed is the number of ticks left at the present speed. Under five,
        // sequence 1 is started, once, as the target test holds it off afterwards.
        if (d / speed < 5.0f && held.layer.anim.target_sequence != 1)
            formats::anim_play(held.layer.anim, cls.pose, 1, 0, 5, &held.layer.snapshot);
        // The hand is within this tick's reach. Cutting the speed to the distance makes the step
        // end exactly there: with 0.4 to go and speed 0.5, the wrench moves 0.4 and does not
        // overshoot.
        if (speed >= d) {
            arrived = true;
            speed = d;
        }
        // Already at the hand there is no direction to move in, so the position stays at s.
        if (d != 0.0f)
            for (size_t k = 0; k < 3; ++k) n[k] = s[k] + t[k] * (speed / d);
        close = d / speed < 4.0f && v_flag;
    }
    // The mode the damage direction follows: this tick's turn counts, a wall's does not.
    const uint8_t moved_mode = held.held_item_mode;
    c.comet_speed = Ps2Float::from_host(speed);
    c.comet_accel = Ps2Float::from_host(accel);
    // Position and rows are stored before the damage step, because held_attach_point works from
    // the held item.
    held.held_item_position = cf_store(n);
    const Ps2Mat34 rows =
        formats::euler_to_matrix(cf_angle(c.comet_spin[0]), cf_angle(c.comet_spin[1]), cf_angle(c.comet_spin[2]));
    held.held_item_rows = rows;
    // 11. Close to the hand: the hero catches; the hero's next frame jumps
    // its animation to the catch frame.
    if (close) {
        hero.anim_restart_request = 1;
        cf_release_whirr(hero);
    }
    // 12. Back in the hand.
    if (arrived) {
        e.gadget_sound_queue.push_back(GadgetSoundCommand{1, 0, 5, 0, 0, 0, 0});
        cf_release_whirr(hero);
        // Undoes what wrench_throw_request set: the model is no longer thrown, and the trail goes
        // with it if it was running.
        e.model_thrown = 0;
        held.held_item_mode = 0;
        if (hero.trail_active == 1) {
            hero.trail_entries.clear();
            hero.trail_active = 0;
        }
    }
    // 13. The wall test.
    bool react = std::exchange(c.comet_bounce, uint8_t{0}) != 0;
    // Sparks appear at the new position when only comet_bounce asked for the reaction, and at the
    // point of contact when the segment test hit something.
    Ps2Vec burst = cf_vec(n);
    if (tick.env.world) {
        // Tests the path from the corrected start to the new position. A hit whose surface is 0
        // moves the spark point but does not cause a reaction by itself.
        const SegmentQueryHit w = game.query_segment_full(mobys, cf_vec(s), cf_vec(n), 2, 1, hero_row);
        if (w.kind != kHitNone) {
            burst = w.point;
            if (w.surface != 0) react = true;
        }
    }
    if (react) {
        // Only the timer and the sound wait for swing_hit; the sparks and the turn below happen on
        // every outbound reaction.
        if (e.swing_hit == 0) {
            c.comet_hit_timer = 30;
            e.swing_hit = 1;
            e.trigger_sounds.push_back(2);
        }
        // An outbound wrench loses half its speed and flies back from the next tick. Arrival
        // happens only in the other modes, so this never overwrites the mode 0 set on arrival.
        if (mode == 10) {
            if (tick.env.camera_present) hit_spark_burst(hero, seed, {burst.x, burst.y, burst.z}, tick.env.camera_eye);
            c.comet_speed = Ps2Float::from_host(0.5f * cf_host(c.comet_speed));
            held.held_item_mode = 11;
        }
    }
    // 14.
    if (arrived) return;
    // 15. Damage along the way, pushed along the throw going out and back
    // toward the hero on the way home.
    const CfVec dvec = cf_point(c.comet_dir);
    const float dlen = cf_length(dvec);
    // For a throw along (0.6, 0.8, 0) the push is (0.72, 0.96) going out and (-0.222, -0.296)
    // coming back. The upward part is always one.
    const float k = moved_mode == 10 ? 1.2f : -0.37f;
    const float hx = dlen == 0.0f ? 0.0f : cf_flush(dvec[0] * (k / dlen));
    const float hy = dlen == 0.0f ? 0.0f : cf_flush(dvec[1] * (k / dlen));
    HitParameters hit;
    hit.hit.source_kind = 0;
    hit.hit.direction = {Ps2Float::from_host(hx), Ps2Float::from_host(hy), ps2::kOne, Ps2Float::from_bits(0x45AFDF66u)};
    hit.hit.hit_kind = 0x10000;
    hit.hit.strength = ps2::kOne;
    hit.hit.direction_present = 1;
    hit.hit.hit_value = wrapping_cast<int16_t>(wrapping_cast<uint16_t>(hero.comet_strike_side + 1));
    hit.hit.byte_a = 0;
    hit.hit.byte_b = 1;
    // Attach point 1 is tried before point 0 and the first that strikes ends the loop, so at most
    // one of them scores in a tick.
    for (const size_t point : {size_t{1}, size_t{0}}) {
        const std::optional<Ps2Vec> at = held_attach_point(held, cls, point);
        const Ps2Vec centre = at ? *at : cf_vec(cf_point(held.held_item_position));
        // The hit is handed to the query even while swing_hit is set; the sparks, the count and
        // the sound below are what wait for it.
        const auto [struck, moby] = game.query_objects(mobys, Ps2Float::from_host(0.4f), centre, 0, 1, hero_row, &hit);
        if (!struck) continue;
        if (e.swing_hit == 0) {
            // The index can lie outside the list although something was struck. Then the sparks
            // are left out, as there is no position to take the midpoint with, but the hit is
            // still counted.
            if (moby < mobys.size()) {
                const CfVec cp = cf_point(centre), mp = cf_point(mobys.records[moby].position);
                comet_hit_sparks(hero, seed,
                                 cf_store({(cp[0] + mp[0]) * 0.5f, (cp[1] + mp[1]) * 0.5f, (cp[2] + mp[2]) * 0.5f}), 5);
            }
            c.comet_hit_timer = 30;
            e.swing_hit = 1;
            e.wrench_hits = wrapping_add(e.wrench_hits, 1u);
            e.trigger_sounds.push_back(moby_target_byte9_is_one(mobys, kCometMobyHit, moby) ? 1 : 0);
        }
        break;
    }
}

}  // namespace qz::game
