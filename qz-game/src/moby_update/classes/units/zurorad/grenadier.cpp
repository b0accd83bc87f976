// The zurorad grenadier's tick: the hit, the target, its cover and the
// states around the throw.
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier.hpp"

#include <optional>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/groups.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenade.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier_burst.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace grh = creature_host;
namespace gpv = grenadier_pv;
namespace gst = grenadier_state;

// Turns the cover index kept in the block into a usable slot. The index is stored as an unsigned
// word but read back signed, so the 0xFFFFFFFF written when no cover was found comes out as -1 and
// gives nullopt, as does an index past the moby table. Callers must test the result before
// indexing with it.
std::optional<uint64_t> grenadier_cover(const MobyArray& t, uint64_t moby) {
    const int32_t c = grh::pvar_i32(t, moby, gpv::kCover);
    if (c < 0 || static_cast<uint64_t>(c) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(c);
}

// The first three lanes go through finite_or_limit before they enter angle and distance sums; the
// fourth lane is passed on as it is.
grh::Vec4 grenadier_camera(const ServicesContext& ctx) {
    const grh::Vec4 c = grh::vec(ctx.view_position);
    return {grh::finite_or_limit(c[0]), grh::finite_or_limit(c[1]), grh::finite_or_limit(c[2]), c[3]};
}

// Distance across the ground: height is left out, so a target straight above or below counts as 0
// away.
float grenadier_flat(const grh::Vec4& a, float x, float y) {
    const float dx = x - a[0], dy = y - a[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Steps the walker towards the goal for one tick and keeps its output vector in the block. The
// walker words that grenadier_first_tick writes must be in place before the first call.
void grenadier_walk(ServicesContext& ctx, uint64_t moby, const grh::Vec4& goal) {
    std::array<float, 4> made{};
    creature_goto_point(ctx, moby, gpv::kWalker, goal, made);
    grh::set_pvar_vec(ctx.table, moby, gpv::kWalkOut, made);
}

// The walker's block of the first tick: (offset, word) pairs after the word 640.
struct GrenadierWalkerWord {
    // Offset from the start of the whole block, not from kWalker: 212 is the word right after the
    // walker's first word at 208.
    uint64_t at;
    float value;
};
// The run is not continuous: offsets 256 to 264 are left out, so those words keep what the block
// already holds.
constexpr GrenadierWalkerWord kGrenadierWalker[] = {
    {212, 1.0f}, {216, 2.0f},  {220, 2.0f}, {224, 0.0f},  {228, 0.0f}, {232, 0.0f},  {236, 0.3f},
    {240, 0.3f}, {244, 0.10000001f}, {248, 1.57f}, {252, 0.1f}, {268, 0.03f}, {272, 0.3f}, {276, 0.25f},
};

// Runs before the state switch, so a state set here is already acted on in the same tick: a
// knocked or dying grenadier takes its first jump step at once.
void grenadier_take_hit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, moby);
    HitReaction r;
    creature_hit_react(r, ctx, moby, rec, gpv::kHealth, 0, 4);
    // A dying grenadier ignores further hits; otherwise a second hit would restart the fatal
    // knock-back and report the destruction again.
    if (r.record.source_kind != kNoHitKind && r.response != 1 && t[moby].state != gst::kDying) {
        t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kCollected);
        const float damage = grh::f(r.damage);
        const float health = grh::pvar_f32(t, moby, gpv::kHealth) - damage;
        grh::set_pvar_f32(t, moby, gpv::kHealth, health);
        // Three outcomes. From a health of 2, damage 0.5 leaves 1.5 and gives just a flash, the
        // current state going on; damage 1 leaves 1 and knocks it back; damage 2 leaves 0 and
        // kills it.
        if (health > 0.0f) {
            if (damage < 1.0f) {
                pvar_write_u8(t, moby, gpv::kFlashValue, 100);
            } else {
                grenadier_knockback_setup(ctx, moby, 0.083333336f, 0.116666675f, 6);
                pvar_write_u8(t, moby, gpv::kFlashValue, 120);
                t[moby].state = gst::kKnocked;
            }
        } else {
            grenadier_knockback_setup(ctx, moby, 0.13333334f, 0.16666667f, 9);
            moby_on_destroyed(ctx, moby, 0, -1);
            pvar_write_u8(t, moby, gpv::kFlashValue, 250);
            t[moby].state = gst::kDying;
            // Takes back the flag set at the top of this branch, so a dying grenadier does not
            // keep it.
            t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~moby_flag::kCollected);
            // Death gives up the claim on the cover, so that another grenadier's pick can take it.
            // The non-fatal branch keeps the claim; grenadier_knocked swaps it later.
            if (const std::optional<uint64_t> c = grenadier_cover(t, moby)) t[*c].scene_state = 0;
        }
        creature_flash_start(ctx, moby, gpv::kFlash);
    }
    // The slot is emptied on each tick, hit or no hit, so one entry is not counted again on the
    // next.
    t[moby].damage_slot = 255;
}

// Chooses the tick's target in three steps: the creature target search, then the position of the
// hero's own moby, then the position in the hero record. The last one is the starting value, so
// there is a target even when the other two give none.
GrenadierSense grenadier_sense(ServicesContext& ctx, uint64_t moby) {
    TargetPick pick;
    creature_find_target(pick, ctx, moby, 16.0f, {}, 0, 0);
    Ps2Vec target = ctx.hero.position;
    if (pick.found != 0) target = pick.position;
    else if (ctx.hero_found && ctx.hero_slot < ctx.table.size()) target = ctx.table[ctx.hero_slot].position;
    GrenadierSense s;
    s.x = grh::f(target.x), s.y = grh::f(target.y), s.w = grh::f(target.w);
    s.distance = grenadier_flat(grh::vec(ctx.table[moby].position), s.x, s.y);
    return s;
}

// Fills the block, claims a cover and starts the walk to it. The cover index must be written
// before grenadier_back_to_cover sets the state, since the next tick reads it.
void grenadier_first_tick(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kCollected);
    pvar_write_u8(t, moby, 41, 1);
    grh::set_pvar_f32(t, moby, gpv::kHealth, 2.0f);
    pvar_write_u32(t, moby, gpv::kWalker, 640);
    for (const GrenadierWalkerWord& w : kGrenadierWalker) grh::set_pvar_f32(t, moby, w.at, w.value);
    pvar_write_u8(t, moby, 88, 17);
    pvar_write_u8(t, moby, 90, 10);
    grh::set_pvar_vec(t, moby, gpv::kWalkOut, {0, 0, 0, 0});
    const CoverPick c = grenadier_pick_cover(ctx, moby);
    pvar_write_u32(t, moby, gpv::kCover, c.found ? narrow<uint32_t>(c.index) : 0xFFFFFFFFu);
    // A non-zero scene_state marks a cover as claimed, and other grenadiers of the group skip it
    // from here on.
    if (c.found) t[c.index].scene_state = 1;
    pvar_write_u32(t, moby, gpv::kThrowCountdown, wrapping_cast<uint32_t>(grh::scaled_frames(ctx, 180)));
    grenadier_back_to_cover(ctx, moby, 0);
}

// State 1: walks to the claimed cover until it is close and faces it, then settles in or looks for
// another.
void grenadier_to_cover(ServicesContext& ctx, uint64_t moby, const GrenadierSense& sense) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> cover = grenadier_cover(t, moby);
    // Without a cover it stands still in this state and the countdown does not run. A later
    // knock-back makes a fresh pick and can get it moving again.
    if (!cover) return;
    const grh::Vec4 c = grh::vec(t[*cover].position);
    grenadier_walk(ctx, moby, c);
    // Read after the walk call, so that the arrival test sees this tick's movement.
    const grh::Vec4 p = grh::vec(t[moby].position);
    const float dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
    const float turn = host::one_turn_wrap(creature_angle_of(dx, dy) - grh::f(t[moby].rotation.z));
    // Arrival needs both less than 3 units in three dimensions and a heading within 15 degrees
    // (0.2618 rad) of the cover. Standing near it but facing away is not enough.
    if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 3.0f && grh::abs_by_compare(turn) < 0.2617994f) {
        // With the target 6 or nearer the cover is given up for another; the state stays at 1, so
        // the walk goes on to the new pick next tick.
        if (sense.distance > 6.0f) {
            grenadier_play_sequence(ctx, moby, 5, 10);
            t[moby].state = gst::kSettling;
        } else {
            pvar_write_u32(t, moby, gpv::kCoverCountdown, wrapping_cast<uint32_t>(grh::scaled_frames(ctx, 240)));
            grenadier_repick_cover(ctx, moby);
        }
        return;
    }
    // A walk that takes too long ends in a new pick, and the countdown starts over for the new
    // route.
    if (pvar_countdown_u32(t, moby, gpv::kCoverCountdown) != 0) {
        grenadier_repick_cover(ctx, moby);
        pvar_write_u32(t, moby, gpv::kCoverCountdown, wrapping_cast<uint32_t>(grh::scaled_frames(ctx, 240)));
    }
}

// State 6: goes on walking at the cover while sequence 5 plays, and does the rest in the one tick
// where the animation flag comes up.
void grenadier_settle(ServicesContext& ctx, uint64_t moby, const GrenadierSense& sense) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> cover = grenadier_cover(t, moby);
    if (!cover) return;
    const grh::Vec4 c = grh::vec(t[*cover].position);
    grenadier_walk(ctx, moby, c);
    if (moby_anim_flag1(t, moby) == 0) return;
    moby_play_anim_if_new(ctx, *cover, 1, 0, grh::scaled_frames(ctx, 6));
    // Puts the grenadier exactly on the cover, 0.1 lower, which removes the up to 3 units of slack
    // that the arrival test allows.
    t[moby].position = grh::point(c[0], c[1], c[2] - 0.1f, c[3]);
    if (t[moby].anim.target_sequence != 1) moby_play_anim_if_new(ctx, moby, 1, 0, 10);
    t[moby].state = gst::kInCover;
    t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~moby_flag::kCollected);
    // The heading is taken from the cover's position, which the grenadier now shares, so it starts
    // out facing the target and grenadier_aim has just small turns to make.
    t[moby].rotation.z = grh::w(creature_angle_to(c[0], c[1], sense.x, sense.y));
    pvar_write_u32(t, moby, gpv::kThrowCountdown, wrapping_cast<uint32_t>(grh::scaled_frames(ctx, 120)));
    // Cleared while it sits in cover; grenadier_step_out puts the class's own value back.
    t[moby].kept_in_grid = 0;
}

// Leaves cover and undoes what settling changed: the kCollected flag is set again and kept_in_grid
// comes from the class's spawn template, or is 0 if the class has none.
void grenadier_step_out(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (const std::optional<uint64_t> cover = grenadier_cover(t, moby))
        moby_play_anim_if_new(ctx, *cover, 1, 0, grh::scaled_frames(ctx, 6));
    const int32_t s = grh::scaled_frames(ctx, 7);
    grenadier_play_sequence(ctx, moby, 2, s);
    t[moby].state = gst::kStepOut;
    t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kCollected);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[moby].class_id);
    t[moby].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

// State 3: turns towards the target and decides when to step out.
void grenadier_aim(ServicesContext& ctx, uint64_t moby, const GrenadierSense& sense) {
    MobyArray& t = ctx.table;
    const grh::Vec4 p = grh::vec(t[moby].position);
    moby_turn_damped(ctx, moby, creature_angle_to(p[0], p[1], sense.x, sense.y), 0.02f, 0.3f, 0.2f, gpv::kTurnSpeed);
    // The alert word is cleared at the end of each tick, so an alert counts for one tick and must
    // be raised anew to hold. At 0.5 or nearer it is ignored.
    const bool alert = sense.distance > 0.5f && pvar_read_u32(t, moby, gpv::kAlert) != 0;
    // The countdown runs just while the target is between 8 and 20 away, both ends excluded;
    // outside that band it stands still and does not restart.
    if (sense.distance > 8.0f && sense.distance < 20.0f) {
        const uint32_t left = pvar_read_u32(t, moby, gpv::kThrowCountdown);
        // Read before it is lowered: a count of 3 becomes 2, then 1, and the third tick tries to
        // step out. At 0 it stays there and the try is repeated until the camera sees the
        // grenadier or an alert comes.
        if (left <= 1) {
            pvar_write_u32(t, moby, gpv::kThrowCountdown, 0);
            if (alert || grenadier_in_camera_view(ctx, moby)) grenadier_step_out(ctx, moby);
            return;
        }
        pvar_write_u32(t, moby, gpv::kThrowCountdown, left - 1);
    }
    if (alert) grenadier_step_out(ctx, moby);
}

// State 4: moves out from the cover, then throws or goes back.
void grenadier_stepping_out(ServicesContext& ctx, uint64_t moby, const GrenadierSense& sense) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> cover = grenadier_cover(t, moby);
    if (!cover) return;
    const grh::Vec4 c = grh::vec(t[*cover].position);
    const float h = grh::f(t[moby].rotation.z);
    // Two units from the cover along the grenadier's heading: with the cover at (10, 20) and
    // heading 0 the goal is (12, 20). Within 0.2 of it the walk stops.
    const grh::Vec4 goal{c[0] + 2.0f * host::cos_f32(h), c[1] + 2.0f * host::sin_f32(h), c[2], c[3]};
    if (grenadier_flat(grh::vec(t[moby].position), goal[0], goal[1]) > 0.2f) grenadier_walk(ctx, moby, goal);
    if (moby_anim_flag1(t, moby) == 0) return;
    // The conditions are tested again, since the target may have moved during the step. The limit
    // here is 6, not the 8 needed to start, so a target that came a little nearer is still thrown
    // at.
    if (sense.distance >= 6.0f && grenadier_in_camera_view(ctx, moby)) {
        grenadier_play_sequence(ctx, moby, 3, grh::scaled_frames(ctx, 6));
        t[moby].state = gst::kThrowing;
        return;
    }
    // The pick comes before the return, so that state 1 begins with the new cover.
    grenadier_repick_cover(ctx, moby);
    grenadier_back_to_cover(ctx, moby, grh::scaled_frames(ctx, 7));
}

// The knock-back flown; a new cover when it ends. False when the grenadier
// fell below 5 and was removed.
bool grenadier_knocked(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Until the jump step reports the end of the animation, the grenadier just flies and no cover
    // changes hands.
    if ((creature_jump_step(ctx, moby, gpv::kMotion) & jump_bits::kAnimEnded) != 0) {
        const CoverPick c = grenadier_pick_cover(ctx, moby);
        // The pick skips claimed covers, its own included, so a found one differs from the old.
        // When none is found, the old claim stands and it walks back there.
        if (c.found) {
            if (const std::optional<uint64_t> old = grenadier_cover(t, moby)) t[*old].scene_state = 0;
            pvar_write_u32(t, moby, gpv::kCover, narrow<uint32_t>(c.index));
            t[c.index].scene_state = 1;
        }
        grenadier_back_to_cover(ctx, moby, 10);
    }
    // Tested on each knocked tick, also the one that ended the flight. After the removal the
    // caller must leave the tick without touching the grenadier again, hence the false.
    if (grh::f(t[moby].position.z) < 5.0f) {
        despawn_moby(ctx, moby);
        return false;
    }
    return true;
}

}  // namespace

// Reads the group's member list and gives back a candidate without claiming it: the caller must
// set scene_state and the stored index. A high group bit, a missing list or an empty one gives
// found = false.
CoverPick grenadier_pick_cover(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const uint8_t g = t[moby].group;
    const auto& groups = ctx.game.groups.groups;
    CoverPick best;
    if ((g & 0x80u) != 0 || g >= groups.size() || !groups[g] || groups[g]->empty() || groups[g]->front() == 0xFFFF)
        return best;
    const grh::Vec4 p = grh::vec(t[moby].position), hero = grh::vec(ctx.hero.position);
    // Measured against the hero record's position, not the target that grenadier_sense chose.
    const float a = creature_angle_to(p[0], p[1], hero[0], hero[1]);
    float best_angle = 0.0f, best_distance = 0.0f;
    for (const uint16_t member : *groups[g]) {
        // 0xFFFF ends the list early; entries after it are not looked at.
        if (member == 0xFFFF) break;
        if (member >= t.size() || t[member].class_id == kGrenadierClass || t[member].scene_state != 0) continue;
        const grh::Vec4 q = grh::vec(t[member].position);
        const float u = grh::abs_by_compare(host::one_turn_wrap(a - creature_angle_to(p[0], p[1], q[0], q[1])));
        const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        const float v = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        constexpr float kRightAngle = 1.5707964f;
        // Members are compared with the last one taken, so list order matters. After one at 0.5
        // rad, one at 1.2 rad is taken, as the wider angle below a right angle wins. The negated
        // tests are not the same as >= for a NaN angle, which goes on to the distance tests.
        const bool take = (u < kRightAngle && u > best_angle) || (!(u < kRightAngle) && v < 16.0f && v > best_distance) ||
                          (!(u < kRightAngle) && !(v < 16.0f) && (best_distance < 16.0f || v < best_distance));
        if (!take) continue;
        best_angle = u, best_distance = v;
        best = {true, member};
    }
    return best;
}

// The pick runs while the old cover is still claimed, so it cannot return the one being left.
void grenadier_repick_cover(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> old = grenadier_cover(t, moby);
    const CoverPick c = grenadier_pick_cover(ctx, moby);
    int64_t now = -1;
    if (c.found) now = static_cast<int64_t>(c.index);
    else if (old) now = static_cast<int64_t>(*old);
    pvar_write_u32(t, moby, gpv::kCover, wrapping_cast<uint32_t>(now));
    // Release first, claim second: when nothing was found, old and now are the same slot, and the
    // reverse order would leave the kept cover marked as free.
    if (old) t[*old].scene_state = 0;
    if (now >= 0) t[static_cast<uint64_t>(now)].scene_state = 1;
}

bool grenadier_in_camera_view(const ServicesContext& ctx, uint64_t moby) {
    const grh::Vec4 c = grenadier_camera(ctx), p = grh::vec(ctx.table[moby].position);
    // The wrap makes headings on both sides of the half turn compare well: direction -3.1 with yaw
    // 3.1 gives -6.2, which wraps to about 0.08 and counts as in view.
    const float d = host::one_turn_wrap(creature_angle_to(c[0], c[1], p[0], p[1]) - grh::f(ctx.camera_yaw));
    return grh::abs_by_compare(d) <= 0.55850536f;
}

// Guards against a restart: asking again for the running sequence would throw it back to frame 0.
void grenadier_play_sequence(ServicesContext& ctx, uint64_t moby, uint8_t sequence, int32_t blend) {
    if (ctx.table[moby].anim.target_sequence != sequence) moby_play_anim(ctx, moby, sequence, 0, blend);
}

// Leaves the stored cover alone, so callers change it beforehand. The blend is used as given; a
// caller that wants it scaled to the frame rate does so itself.
void grenadier_back_to_cover(ServicesContext& ctx, uint64_t moby, int32_t blend) {
    grenadier_play_sequence(ctx, moby, 4, blend);
    ctx.table[moby].state = gst::kToCover;
    pvar_write_u32(ctx.table, moby, gpv::kCoverCountdown, wrapping_cast<uint32_t>(grh::scaled_frames(ctx, 240)));
}

// Fills the jump's words in the motion block (from 112) and starts it. The launch factors have to
// be in place before creature_jump_start is called.
void grenadier_knockback_setup(ServicesContext& ctx, uint64_t moby, float horizontal, float vertical,
                               uint8_t sequence) {
    MobyArray& t = ctx.table;
    pvar_write_u32(t, moby, 148, 9);
    grh::set_pvar_f32(t, moby, 136, horizontal);
    grh::set_pvar_f32(t, moby, 140, vertical);
    grh::set_pvar_f32(t, moby, 128, 0.008333335f);
    grh::set_pvar_f32(t, moby, 132, 0.0005f);
    pvar_write_u8(t, moby, 173, 0);
    const grh::Vec4 p = grh::vec(t[moby].position), hero = grh::vec(ctx.hero.position);
    // The vector runs from the hero to the grenadier: hero at (0, 0) and grenadier at (3, 0) give
    // (3, 0), angle 0, straight away from him.
    creature_jump_start(ctx, moby, gpv::kMotion, creature_angle_of(p[0] - hero[0], p[1] - hero[1]), sequence, 1, 0);
    // Written after the start, so these two values stand whatever the start put there.
    grh::set_pvar_f32(t, moby, 192, 6.0f);
    grh::set_pvar_f32(t, moby, 196, 10.0f);
}

// One tick in a fixed order: grow the block, take the hit, find the target, run the state, then
// fade the flash and drop the alert.
void zurorad_grenadier_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Comes first because the offsets used below reach up to 352, and a smaller block would not
    // hold them.
    pvar_extend(t, moby, kGrenadierBlock);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 3.0f, moby, 10, moby, gpv::kHeadManip);
    if (t[moby].always_active != 0) {
        const grh::Vec4 c = grenadier_camera(ctx), p = grh::vec(t[moby].position);
        const float dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
        // The camera range is taken in three dimensions, unlike the flat target distance; at 29 or
        // more the ground and shadow work is skipped.
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 29.0f) {
            moby_ground_band(ctx, moby);
            t[moby].shadow_byte = 23;
        }
    }
    // Uses the state from before the hit, so a grenadier knocked out of cover gets the flag back
    // one tick later.
    if (t[moby].state == gst::kInCover) t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~moby_flag::kWidthB);
    else t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kWidthB);
    grenadier_take_hit(ctx, moby);
    const GrenadierSense sense = grenadier_sense(ctx, moby);
    switch (t[moby].state) {
        case gst::kStart: grenadier_first_tick(ctx, moby); break;
        case gst::kToCover: grenadier_to_cover(ctx, moby, sense); break;
        case gst::kInCover: grenadier_aim(ctx, moby, sense); break;
        case gst::kStepOut: grenadier_stepping_out(ctx, moby, sense); break;
        case gst::kThrowing: grenadier_throw(ctx, moby, sense); break;
        case gst::kSettling: grenadier_settle(ctx, moby, sense); break;
        case gst::kKnocked:
        case gst::kKnockedB:
        case gst::kKnockedC:
            // False means the moby was despawned, so the flash and alert writes below must be
            // skipped; the dying case does the same.
            if (!grenadier_knocked(ctx, moby)) return;
            break;
        case gst::kAwaitSequence:
            // Holds until the animation flag comes up, then plays sequence 7 and joins the knocked
            // states, which send it to a cover.
            if (moby_anim_flag1(t, moby) != 0) {
                grenadier_play_sequence(ctx, moby, 7, 3);
                t[moby].state = gst::kKnockedC;
            }
            break;
        case gst::kDying:
            if (!grenadier_death_burst(ctx, moby)) return;
            break;
        default: break;
    }
    if (t[moby].state >= moby_state::kRemovedStatic) return;
    creature_flash_tick(ctx, moby, gpv::kFlash);
    pvar_write_u32(t, moby, gpv::kAlert, 0);
}

}  // namespace qz::game
