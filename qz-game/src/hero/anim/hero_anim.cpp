/*
 * Starts hero sequences and sets how fast they play. A start goes to the animation services first,
 * then resets the speed, and then passes the same blend, sequence and start frame to the back item
 * and the hoverboard, each of which translates them by its own rules or ignores them. The speed
 * routine works apart from this, from an animation query, and writes only the hero's speed.
 */
#include "qz-game/src/hero/anim/hero_anim.hpp"

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/hero/idle/back_item_poses.hpp"

namespace qz::game {

using formats::ps2_float_to_int;
using formats::ps2_flush_zero;

int32_t back_item_blend_frames(Ps2Float blend) {
    if (ps2::kZero < blend) return ps2_float_to_int(blend);
    int32_t k = ps2_float_to_int(-blend) - 1;
    if (k < 0) k = 0;
    switch (k) {
        case 0: return 11;
        case 1: return 16;
        // The bit pattern of the float 48.0 taken as an integer.
        case 2: return 1111490560;
        default: return 0;
    }
}

namespace {

void back_item_follow(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float blend, uint8_t sequence,
                      int32_t start_frame) {
    BackItem& item = *hero.back_item;
    const int32_t d = back_item_blend_frames(blend);
    const BackItemPosePick pick = back_item_pose_pick(item, sequence, args.rng());
    const BackItemClass* cls = item.back_item_class.get();
    const BackItemEntry* entry = cls ? cls->find(item.back_item_class_id) : nullptr;
    if (sequence != 0 && pick.found) {
        // Both parts are started together, so part A's target alone tells that the pose is already
        // set; starting again would restart the blend.
        if (item.part_a.anim.target_sequence == pick.seq_a) return;
        if (entry) formats::anim_play(item.part_a.anim, entry->sequences, pick.seq_a, start_frame, d, &item.part_a.snapshot);
        if (cls) formats::anim_play(item.part_b.anim, cls->second_set, pick.seq_b, start_frame, d, &item.part_b.snapshot);
        return;
    }
    if (hero.state_kind == 0 && item.back_item_variant >= 2 && item.back_item_variant <= 4) {
        // In state kind 0, variants 2 to 4 may keep the pose they have: the first table row with
        // part A's target sequence decides, and a key of 0 leaves both parts alone. Otherwise the
        // item falls through to sequence 1.
        for (const BackItemPose& p : back_item_pose_table(item.back_item_variant)) {
            if (p.seq_a != item.part_a.anim.target_sequence) continue;
            if (p.key == 0) return;
            break;
        }
    }
    const int32_t e = hero.prev_state == 8 && item.back_item_variant == 2 ? 19 : 7;
    if (item.part_a.anim.target_sequence != 1 && entry)
        formats::anim_play(item.part_a.anim, entry->sequences, 1, 0, e, &item.part_a.snapshot);
    if (item.part_b.anim.target_sequence != 1 && cls)
        formats::anim_play(item.part_b.anim, cls->second_set, 1, 0, e, &item.part_b.snapshot);
}

}  // namespace

void hero_start_anim(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float blend, uint8_t sequence,
                     int32_t start_frame) {
    args.anim().anim_start(blend, sequence, start_frame);
    // A speed left by hero_anim_speed_from_motion must not carry over into the new sequence.
    hero.anim_speed = ps2::kOne;
    if (hero.active_body == 0 && hero.back_item && hero.back_item->back_item_kind == 2)
        back_item_follow(hero, args, blend, sequence, start_frame);
    board_anim_mirror(hero, blend, sequence, start_frame);
}

// Queues a command only in state kinds 21 and 22 with an active board. Hero sequences 105 to 108
// become board sequences 1 to 4, and 85 and 127 become 5; any other start still queues a command,
// with no sequence and a blend of 7.
void board_anim_mirror(HeroRecord& hero, Ps2Float blend, uint8_t sequence, int32_t start_frame) {
    if ((hero.state_kind != 21 && hero.state_kind != 22) || hero.board_active == 0) return;
    BoardCommand c;
    c.kind = 3;
    c.board_moby = hero.board_moby;
    uint8_t board = 0;
    if (sequence == 85 || sequence == 127) board = 5;
    if (sequence >= 105 && sequence <= 108) board = static_cast<uint8_t>(sequence - 104);
    if (board != 0) {
        c.sequence_present = 1;
        c.board_sequence = board;
        c.start_frame = wrapping_cast<uint32_t>(start_frame);
        c.blend = ps2_float_to_int(blend);
    } else {
        c.sequence_present = 0;
        c.start_frame = 0;
        c.blend = 7;
    }
    hero.board_commands.push_back(c);
}

void hero_anim_speed_from_motion(HeroRecord& hero, Ps2Float target_time, Ps2Float ticks, Ps2Float factor,
                                 Ps2Float max_step, const HeroAnimQuery& q) {
    const Ps2Float now = ps2_flush_zero(q.time);
    const bool settled = q.active_seq == q.target_seq;
    Ps2Float dist{};
    const bool both_zero = now.is_zero() && target_time.is_zero();
    if (!both_zero && now < target_time) {
        dist = target_time - now;
    } else {
        // The target is not ahead, so the way runs through the end of the sequence. Settled at
        // rate 0.5, h is 1: with 20 frames, now 18 and target 3 the distance is 3 + (20 - 18) = 5.
        // Equal times give a whole round.
        const Ps2Float h = settled ? ps2::kHalf / q.rate : ps2::kTwo;
        dist = target_time + (ps2_int_to_float(q.frame_count) * h - now);
    }
    // No time left means no speed can be computed; the old one stays, and the division below never
    // sees zero ticks.
    if (ticks.is_zero() || ticks < ps2::kZero) return;
    const Ps2Float k = settled ? q.rate : q.target_rate;
    const Ps2Float s = (factor * dist) / (ticks * k);
    if (max_step == Ps2Float::from_bits(0xBF800000u)) {
        hero.anim_speed = s;
        return;
    }
    Ps2Float step = s - hero.anim_speed;
    if (step > max_step) step = max_step;
    if (step < -max_step) step = -max_step;
    hero.anim_speed = hero.anim_speed + step;
}

}  // namespace qz::game
