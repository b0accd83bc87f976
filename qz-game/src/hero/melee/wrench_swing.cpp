/*
 * Runs the wrench for one tick: picks the model's sequence, follows the head from grip to tip, and
 * turns its motion into hits, sounds, sparks and a possible rebound. wrench_handler drives the
 * rest, and its order matters: it saves the last reach before storing the new one, calls
 * wrench_strikes on the new reach, then sweeps between the two while the hit window is open. The
 * forward probe, the sweep and the tip query share swing_hit, so a swing is counted and sounded
 * once. melee_stats_flush stands apart and moves the hero's attack counters into progress records.
 */
#include "qz-game/src/hero/melee/wrench_swing.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

using formats::angle_add_wrap;
using formats::angle_diff_abs;
using formats::ps2_add;
using formats::ps2_mul;
using formats::ps2_sub;
using formats::ps2_to_ieee;
using formats::vec3_length;
using formats::vec3_set_length;

namespace {

constexpr uint16_t kWrenchModelClass = 71;
constexpr uint64_t kKindLevel = 0;
constexpr uint64_t kKindMoby = 1;

Ps2Float wf(float v) { return Ps2Float::from_host(v); }

// An unsigned word as a console float, truncated toward zero like the signed
// conversion: from 2^31 up, half the word (its low bit falls below the 24
// significant bits either way) doubled exactly.
Ps2Float wrench_u32_to_float(uint32_t n) {
    // The halved value is at most INT32_MAX, so the narrowing below fits: 0x80000000 becomes 2^30
    // and doubles to 2^31.
    if (n <= uint32_t{INT32_MAX}) return formats::ps2_int_to_float(narrow<int32_t>(n));
    return ps2_mul(formats::ps2_int_to_float(narrow<int32_t>(n >> 1)), wf(2.0f));
}

// These helpers work on x, y and z and keep the w of the first operand, so v3_lerp returns the w
// of its start point.
Ps2Vec v3_add(const Ps2Vec& a, const Ps2Vec& b) { return {ps2_add(a.x, b.x), ps2_add(a.y, b.y), ps2_add(a.z, b.z), a.w}; }
Ps2Vec v3_sub(const Ps2Vec& a, const Ps2Vec& b) { return {ps2_sub(a.x, b.x), ps2_sub(a.y, b.y), ps2_sub(a.z, b.z), a.w}; }
Ps2Vec v3_scale(const Ps2Vec& a, Ps2Float s) { return {ps2_mul(a.x, s), ps2_mul(a.y, s), ps2_mul(a.z, s), a.w}; }

// a + (b - a)·t.
Ps2Vec v3_lerp(const Ps2Vec& a, const Ps2Vec& b, Ps2Float t) { return v3_add(a, v3_scale(v3_sub(b, a), t)); }

Ps2Vec heading_unit(Ps2Float heading, Ps2Float length) {
    const formats::Ps2SinCos sc = formats::ps2_sincos(heading);
    return {ps2_mul(sc.cos, length), ps2_mul(sc.sin, length), ps2::kZero, ps2::kZero};
}

// The hit record of a wrench query.
HitParameters wrench_hit_record(const HeroRecord& hero, uint64_t hero_row, Ps2Float heading) {
    // State 20 hits harder and pushes further: at heading 0 its direction is (1.55, 0, 1) with
    // strength 2, against (1, 0, 1) with strength 1 otherwise.
    const bool jump_attack = hero.state == 20;
    HitParameters p;
    p.leave_unmarked = 0;
    const Ps2Vec d = heading_unit(heading, jump_attack ? wf(1.55f) : ps2::kOne);
    p.hit.source_kind = 1;
    p.hit.source = hero_row;
    p.hit.direction = {d.x, d.y, ps2::kOne, wf(5627.925f)};
    p.hit.hit_kind = 0x10000;
    p.hit.strength = jump_attack ? wf(2.0f) : ps2::kOne;
    p.hit.direction_present = 1;
    p.hit.hit_value = kWrenchModelClass;
    p.hit.byte_a = 0;
    p.hit.byte_b = 1;
    return p;
}

// The private-variable block of a moby's target header: its offset when the
// moby carries one (flag 0x20, more than 3 bytes of private variables, a
// block of 32 bytes that fits).
std::optional<size_t> target_block(const MobyArray& mobys, uint64_t moby) {
    // Queries can hand back a row past the end of the table, so this test must come before the
    // record is read.
    if (moby >= mobys.size()) return std::nullopt;
    const MobyRecord& m = qz::at(mobys.records, moby);
    if ((m.flags & 0x20) == 0 || m.pvars.size() <= 3) return std::nullopt;
    const uint32_t offset = uint32_t{qz::at(m.pvars, 0)} | uint32_t{qz::at(m.pvars, 1)} << 8 |
                            uint32_t{qz::at(m.pvars, 2)} << 16 | uint32_t{qz::at(m.pvars, 3)} << 24;
    // The sum is taken in 64 bits because an offset near 2^32 would wrap and pass. An offset of 64
    // needs at least 96 bytes of variables, which keeps the reads at +9 and +30 in range.
    if (uint64_t{offset} + 32 > m.pvars.size()) return std::nullopt;
    return offset;
}

void queue_sound(HeroRecord& hero, int32_t sound) { hero.equipment.trigger_sounds.push_back(sound); }

void moby_hit_sound(HeroRecord& hero, const MobyArray& mobys, uint64_t moby) {
    queue_sound(hero, moby_target_byte9_is_one(mobys, kKindMoby, moby) ? 1 : 0);
}

// Sequence e of the wrench model, kept in step with the hero's state.
void wrench_model_sequences(HeroRecord& hero, const ItemClassRecord& cls) {
    // Needs a held item; wrench_handler has returned by then if there is none. The sequence and
    // its finished flag are read once up front, so a call starts at most one new sequence.
    HeldItem& held = *hero.held_item;
    formats::MobyAnimState& a = held.layer.anim;
    const uint8_t e = a.target_sequence;
    const bool finished = (a.advance_flags & 0x2) != 0;
    const uint32_t s = hero.state;
    const auto play = [&](uint8_t seq, int32_t blend) {
        formats::anim_play(a, cls.pose, seq, 0, blend, &held.layer.snapshot);
    };
    // Sequence 14 plays to its end whatever the hero's state, then gives way to 1.
    if (e == 14) {
        if (finished) play(1, 5);
        return;
    }
    if ((e == 15 || e == 16) && hero.item_hidden_state == 0) {
        play(14, 2);
        return;
    }
    // A finished sequence falls back to 1, and 1 itself is not restarted. Sequences 3 to 5 are
    // also cut short once the hero is outside the listed states; state 59 is not among them, so
    // there they yield to 1 whether finished or not.
    if (finished && s != 59) {
        if (e != 1) play(1, 5);
    } else if ((finished && s == 59) || (!finished && s != 19 && s != 20 && s != 33 && s != 43 && s != 112)) {
        if (e == 3 || e == 4 || e == 5) play(1, 4);
    }
}

}  // namespace

Ps2Vec wrench_reach_scale(const Ps2Vec& v, Ps2Float yaw) {
    constexpr Ps2Float kLimit{0x3FEA92A4u};  // 1.8325957 (105 degrees)
    const Ps2Float a = angle_diff_abs(yaw, ps2_atan2(v.x, v.y));
    const Ps2Float m = a < kLimit ? a : kLimit;
    const Ps2Float f = ps2_add(wf(0.7f), ps2_mul(wf(0.6f), formats::ps2_div(ps2_sub(kLimit, m), kLimit)));
    return vec3_set_length(v, ps2_mul(vec3_length(v), f));
}

bool wrench_hit_counts(uint64_t kind, uint64_t moby, const MobyArray& mobys, GameServices& game) {
    if (kind != kKindMoby) return false;
    // A row beyond the table has no class to look up and counts as a hit.
    if (moby >= mobys.size()) return true;
    const auto [found, category] = game.class_lookup(mobys.records[moby].class_id);
    return !(found && category == 18);
}

bool moby_target_byte9_is_one(const MobyArray& mobys, uint64_t kind, uint64_t moby) {
    if (kind != kKindMoby) return false;
    const std::optional<size_t> block = target_block(mobys, moby);
    return block && qz::at(qz::at(mobys.records, moby).pvars, *block + 9) == 1;
}

bool moby_deflects(const MobyArray& mobys, uint64_t moby) {
    const std::optional<size_t> block = target_block(mobys, moby);
    // An offset of zero is refused here, though target_block accepts it and
    // moby_target_byte9_is_one reads through it.
    if (!block || *block == 0) return false;
    return (qz::at(qz::at(mobys.records, moby).pvars, *block + 30) & 0x2) != 0;
}

// Works from the reach_end just stored by wrench_handler and runs outside the hit window too. A
// forward probe catches what stands before the hero, and state 20 adds a downward probe as its
// animation passes frame 27.
void wrench_strikes(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                    uint32_t& seed, ItemHandlers& handlers, Ps2Float frame, Ps2Float frame_step, uint32_t state,
                    Ps2Float facing_difference, Ps2Float heading) {
    if (state == 43 || state == 112) return;
    HeroEquipment& e = hero.equipment;
    const uint64_t hero_row = tick.env.hero_row;
    // The sparks face the camera's position; a tick without a camera hands
    // them the origin.
    const Ps2Vec camera = tick.env.camera_present
                              ? Ps2Vec{tick.env.camera_eye[0], tick.env.camera_eye[1], tick.env.camera_eye[2], ps2::kZero}
                              : Ps2Vec{};
    // Within 70 degrees of the yaw, past the tenth frame of the state, and only while the swing
    // has not hit. In state 20 the caller passes a difference of zero, so the angle does not limit
    // it.
    if (!(facing_difference > wf(1.2217304f)) && hero.state_frames > 10 && e.swing_hit == 0) {
        const Ps2Vec from{hero.position.x, hero.position.y, ps2_add(hero.position.z, wf(0.5f)), ps2::kZero};
        // Only the direction of reach_end is used: the probe is 1.4 long before scaling, so 1.82
        // straight ahead.
        Ps2Vec reach = vec3_set_length(v3_sub(e.reach_end, from), wf(1.4f));
        reach = wrench_reach_scale(reach, ps2_to_ieee(hero.rotation.z));
        const SegmentQueryHit hit = game.query_segment_full(mobys, from, v3_add(from, reach), 2, 0, hero_row);
        if (hit.kind == kKindMoby) {
            const uint16_t cls = hit.moby < mobys.size() ? mobys.records[hit.moby].class_id : 0;
            // Classes 500 to 540 other than 502 are passed over without sound, sparks or
            // swing_hit, which leaves them to the sweep. A row beyond the table reads as class 0,
            // so it sparks but gets no submitted hit.
            if (cls < 500 || cls > 540 || cls == 502) {
                e.swing_hit = 1;
                queue_sound(hero, 2);
                handlers.hit_spark_burst(hero, hit.point, camera, seed);
                if (hit.moby < mobys.size()) {
                    HitTemplate t;
                    t.source_kind = 1;
                    t.source = hero_row;
                    const Ps2Vec d = heading_unit(heading, ps2::kOne);
                    t.direction = {d.x, d.y, ps2::kZero, ps2::kZero};
                    t.hit_kind = 0x10000;
                    t.strength = ps2::kOne;
                    t.direction_present = 1;
                    t.hit_value = kWrenchModelClass;
                    game.submit_hit(mobys, hit.moby, t);
                }
            }
        } else if (hit.kind == kKindLevel) {
            e.swing_hit = 1;
            queue_sound(hero, 2);
            handlers.hit_spark_burst(hero, hit.point, camera, seed);
        }
    }
    if (state == 20) {
        const Ps2Float k27 = wf(27.0f);
        // True on the one tick that carries the frame past 27. With a step of 1, frame 27.5 passes
        // since 0.5 is within the step, and 28.5 does not.
        if (frame > k27 && !(frame_step < ps2_sub(frame, k27))) {
            queue_sound(hero, 2);
            const Ps2Vec up{e.reach_end.x, e.reach_end.y, ps2_add(e.reach_end.z, wf(0.7f)), ps2::kZero};
            const Ps2Vec down{e.reach_end.x, e.reach_end.y, ps2_sub(e.reach_end.z, wf(0.9f)), ps2::kZero};
            // A vertical segment from 0.7 above the tip to 0.9 below it finds the spot for the
            // sparks. It submits no hit and leaves swing_hit alone, and the sound above is queued
            // even if nothing is found.
            const SegmentQueryHit hit = game.query_segment_full(mobys, up, down, 2, 0, hero_row);
            if (hit.kind == kKindMoby || hit.kind == kKindLevel) handlers.hit_spark_burst(hero, hit.point, camera, seed);
        }
    }
}

void wrench_handler(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                    GameServices& game, uint32_t& seed, ItemHandlers& handlers) {
    HeroEquipment& e = hero.equipment;
    // 1.
    e.switch_mode = 0;
    if (hero.held_item_tag == 3 || !hero.held_item || !tick.env.model) return;
    const ItemClassRecord* cls = tick.env.model->class_record(hero.held_item->held_item_class);
    if (!cls) return;
    // 2. The comet strike owns the model.
    const uint8_t mode = hero.held_item->held_item_mode;
    if (mode == 10 || mode == 11) {
        handlers.comet_strike(hero, mobys, anim, tick, game, seed);
        return;
    }
    // 3. The look stance's reticle.
    const uint32_t held_buttons = tick.env.pad ? tick.env.pad->buttons : 0;
    // Either of the two button bits is enough. This comes before the mode test below, so the
    // reticle does not depend on mode 0.
    if (hero.state == 1 && (held_buttons & 0x0A) != 0) {
        const uint64_t now = static_cast<uint64_t>(std::max(tick.frame, 0));
        // The list holds one tick's reticles: the first request of a new tick empties it, and
        // later ones in the same tick add up to three.
        if (e.reticles_tick != now) {
            e.reticles.clear();
            e.reticles_tick = now;
        }
        if (e.reticles.size() < 3) e.reticles.push_back(Reticle{0, 37, ps2::kOne, 0xFF917267u});
    }
    // 4.
    if (mode != 0) return;
    // 5, 6.
    wrench_model_sequences(hero, *cls);
    // Set after the sequence choice, so a sequence started this tick also runs at the hero's
    // speed.
    hero.held_item->layer.anim.speed = ps2_to_ieee(hero.anim_speed);
    // 7.
    const uint32_t state = hero.state;
    // State 43 passes whatever its kind, which is why the kGrind tests further down can matter.
    if (state != 43 && hero.state_kind != hero_kind::kAttack) return;
    // 8. The hit window.
    const HeroAnimQuery q = anim.anim_query();
    bool hits = false;
    // While the animation is still blending to another sequence its time does not fit the row, so
    // no hit is allowed. Both ends of the window are inclusive.
    if (q.active_seq == q.target_seq) {
        const WrenchSwingRow& row = wrench_swing_row(hero.wrench_combo_step);
        hits = !(q.time < formats::ps2_int_to_float(row.hit_start)) &&
               !(q.time > formats::ps2_int_to_float(row.hit_end));
    }
    // 9.
    const Ps2Vec prev_grip = e.reach_grip;
    const Ps2Vec prev_end = e.reach_end;
    // 10. The head and the grip.
    if (tick.env.model->attach_joints.empty()) return;
    const std::optional<Ps2Vec> head_point = held_attach_point(*hero.held_item, *cls, 1);
    if (!head_point) return;
    const std::optional<Ps2Mat4> hand =
        hero_joint_world(hero, mobys, anim, tick.env.hero_row, tick.env.model->attach_joints[0]);
    if (!hand) return;
    const Ps2Vec head = *head_point;
    const Ps2Vec grip{(*hand)[3].x, (*hand)[3].y, (*hand)[3].z, ps2::kZero};
    // 11. The swing heading.
    const Ps2Float yaw = ps2_to_ieee(hero.rotation.z);
    const Ps2Float to_head = ps2_atan2(ps2_sub(head.x, hero.position.x), ps2_sub(head.y, hero.position.y));
    Ps2Float heading = yaw;
    if (state == 19 || state == 112 || state == 43) {
        const bool back = hero.wrench_combo_step == 1 || hero.wrench_combo_step >= 6;
        // The blow goes at a right angle to the line from hero to head, on the side the combo step
        // swings toward. With the head at heading 0, step 2 gives +pi/2 and step 1 gives -pi/2.
        // States not listed keep the yaw.
        heading = angle_add_wrap(to_head, back ? formats::ps2_neg(ps2::kHalfPi) : ps2::kHalfPi);
    }
    // 12. The reach.
    Ps2Vec reach = v3_sub(head, grip);
    // The reach runs 0.17 past the head, so a head 1.0 from the grip gives 1.17 before scaling.
    reach = vec3_set_length(reach, ps2_add(vec3_length(reach), wf(0.17f)));
    Ps2Float facing = ps2::kZero;
    // The exempt cases hit all round at full reach, with facing left at zero. The others lose the
    // hit when the head is a quarter turn or more from the yaw.
    if (hero.state_kind != hero_kind::kGrind && state != 112 && state != 20) {
        facing = angle_diff_abs(yaw, to_head);
        reach = wrench_reach_scale(reach, yaw);
        hits = hits && facing < Ps2Float{0x3FC90FDCu};  // 1.5707965
    }
    // 13.
    const Ps2Vec end = v3_add(grip, reach);
    // Stored even with the window closed, so the first sweep of a window starts from the previous
    // attack tick's reach.
    e.prev_grip = prev_grip;
    e.prev_end = prev_end;
    e.reach_grip = grip;
    e.reach_end = end;
    // 14.
    wrench_strikes(hero, mobys, tick, game, seed, handlers, q.time, q.time_delta, state, facing, heading);
    // 15.
    if (!hits) return;
    const uint64_t hero_row = tick.env.hero_row;
    HitParameters record = wrench_hit_record(hero, hero_row, heading);
    bool rebound = false;
    std::optional<uint64_t> last_moby;
    // Five segments at about 0.2, 0.4, 0.6, 0.8 and 1.0 of the way from the old reach to the new,
    // so a fast swing does not skip over thin targets. Zero is left out because it is the old
    // reach itself.
    Ps2Float t = Ps2Float{0x3E4CCCCCu};  // 0.19999999
    for (int i = 0; i < 5; ++i) {
        const Ps2Vec from = v3_lerp(prev_grip, grip, t);
        const Ps2Vec to = v3_lerp(prev_end, end, t);
        const auto [kind, moby] = game.query_ray_hit(mobys, from, to, 0, 1, hero_row, record);
        t = ps2_add(t, Ps2Float{0x3E4CCCCCu});
        if (kind == kKindMoby) {
            if (i < 4) last_moby = moby;
            // A deflecting moby causes the rebound and is neither counted nor sounded. Otherwise
            // swing_hit limits the count and the sound, not the queries.
            if (moby_deflects(mobys, moby)) {
                rebound = true;
            } else if (e.swing_hit == 0) {
                const bool beyond = moby >= mobys.size();
                const auto [found, category] =
                    beyond ? std::pair<bool, uint8_t>{false, 0} : game.class_lookup(mobys.records[moby].class_id);
                // Category 20 leaves swing_hit clear, so a later contact in the same swing can
                // still count.
                if (!(found && category == 20)) {
                    e.swing_hit = 1;
                    e.wrench_hits = wrapping_add(e.wrench_hits, 1u);
                    moby_hit_sound(hero, mobys, moby);
                }
            }
            break;
        }
        // Level geometry ends the sweep, so the later segments cannot reach through a wall.
        if (kind == kKindLevel) break;
    }
    // The tip.
    const Ps2Vec d = v3_sub(end, grip);
    // The sphere sits 0.085 short of the end. This query runs even after the sweep has hit
    // something, and its moby replaces the sweep's as the source of the rebound heading.
    const Ps2Vec p = v3_add(grip, vec3_set_length(d, ps2_sub(vec3_length(d), wf(0.085f))));
    Ps2Float radius = state == 20 ? wf(0.47f) : wf(0.35f);
    if (hero.state_kind == hero_kind::kGrind) radius = ps2_add(radius, radius);
    const auto [found, moby] = game.query_objects(mobys, radius, p, 0, 1, hero_row, &record);
    if (found && wrench_hit_counts(kKindMoby, moby, mobys, game)) {
        last_moby = moby;
        if (moby_deflects(mobys, moby)) {
            rebound = true;
        } else if (e.swing_hit == 0) {
            e.swing_hit = 1;
            e.wrench_hits = wrapping_add(e.wrench_hits, 1u);
            moby_hit_sound(hero, mobys, moby);
        }
    }
    // The rebound.
    if (!rebound) return;
    hero.state_request = 1;
    hero.state_request_state = 33;
    if (last_moby && *last_moby < mobys.size()) {
        const Ps2Vec& m = mobys.records[*last_moby].position;
        // Points from the struck moby to the hero: with the hero at the origin and the moby at (1,
        // 0), the heading is pi. Without a usable row the hero is sent opposite to the yaw.
        e.rebound_heading = ps2_atan2(ps2_sub(hero.position.x, m.x), ps2_sub(hero.position.y, m.y));
    } else {
        e.rebound_heading = angle_add_wrap(yaw, formats::ps2::kPi);
    }
}

void melee_stats_flush(HeroRecord& hero, const MeleeStatsTarget& target) {
    const uint16_t combos = hero.wrench_swing_count;
    const uint16_t jumps = hero.jump_attack_count;
    const uint16_t comets = hero.comet_strike_count;
    if (combos == 0 && jumps == 0 && comets == 0) return;
    // The play time in units of 600 ticks.
    const Ps2Float scaled = ps2_add(ps2_mul(wrench_u32_to_float(target.play_time), target.time_factor), wf(0.5f));
    // The added 0.5 rounds to the nearest tick before truncation, and values below one stay at
    // zero. A rounded time of 1500 gives 1500 / 600 = 2.
    int32_t d = 0;
    if (!(scaled < ps2::kOne)) d = formats::ps2_float_to_int(scaled);
    const int32_t e = d / 600;
    // One bit for the level, its index taken modulo 32, plus the top bit each time: level 3 gives
    // 0x80000008.
    const uint32_t m = uint32_t{1} << (static_cast<uint32_t>(target.level_index) & 31) | 0x80000000u;
    const auto count = [&](ProgressRecord& r, uint16_t n) {
        // -1 marks a saturated count.
        for (uint16_t i = 0; i < n && r.first != -1; ++i)
            r.first = r.first == INT16_MAX ? int16_t{-1} : static_cast<int16_t>(r.first + 1);
        // The time only ever rises. It is compared as an unsigned 16-bit value, so a stored 40000
        // is negative in the field yet still ranks above 30000.
        if (static_cast<uint16_t>(r.second) < static_cast<uint32_t>(std::clamp(e, 0, 0xFFFF)))
            r.second = static_cast<int16_t>(static_cast<uint16_t>(std::clamp(e, 0, 0xFFFF)));
        r.word = static_cast<int32_t>(static_cast<uint32_t>(r.word) | m);
    };
    if (combos != 0 && target.item_list.size() > 8) count(qz::at(target.item_list, 8), combos);
    if (jumps != 0 && target.jump_attack) count(*target.jump_attack, jumps);
    if (comets != 0)
        for (ProgressRecord* r : target.comet_strike)
            if (r) count(*r, comets);
    // Cleared even when a target record was absent, so a second flush cannot add the same attacks
    // again.
    hero.wrench_swing_count = 0;
    hero.jump_attack_count = 0;
    hero.comet_strike_count = 0;
}

}  // namespace qz::game
