// The ravazi hound: its tick frame (target, head, alert, the hit), its
// states and its burst.
#include "qz-game/src/moby_update/classes/units/ravazi/hound.hpp"

#include <bit>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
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
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace hdf = ravazi_hound_field;
namespace hds = ravazi_hound_state;
namespace hdh = creature_host;
using HdVec = hdh::Vec4;

// Folds heading differences in hd_fold, whose only use is the facing test of the bite.
constexpr float kHdPi = 3.1415927f;
// Turns kRunSpeed, a speed per second of 60 ticks, into a step per tick: a run speed of 6 gives
// 0.1.
constexpr float kHdSixtieth = 0.016666668f;

float hd_f(const MobyArray& t, uint64_t m, uint64_t at) { return hdh::pvar_f32(t, m, at); }
void hd_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { hdh::set_pvar_f32(t, m, at, v); }
int32_t hd_i(const MobyArray& t, uint64_t m, uint64_t at) { return hdh::pvar_i32(t, m, at); }
void hd_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
int32_t hd_frames(const ServicesContext& ctx, int32_t n) { return hdh::scaled_frames(ctx, n); }

HdVec hd_pos(const MobyArray& t, uint64_t m) { return hdh::vec(t[m].position); }
float hd_heading(const MobyArray& t, uint64_t m) { return hdh::f(t[m].rotation.z); }
float hd_angle_to(const HdVec& a, const HdVec& b) { return creature_angle_to(a[0], a[1], b[0], b[1]); }
// A difference folded into 0..pi.
float hd_fold(float d) {
    // The input must lie within two pi of zero, which holds for the difference of two headings in
    // -pi..pi. A difference of 6.0 is nearly a full turn and comes out as 6.2832 - 6.0 = 0.283, so
    // two headings on either side of the pi seam still count as close.
    const float a = hdh::abs_by_compare(d);
    return a < kHdPi ? a : 2.0f * kHdPi - a;
}
// The frame-time factor times k in console floats.
float hd_frame_product(const ServicesContext& ctx, float k) {
    return ps2_mul(ctx.game.frame_time_factor, hdh::w(k)).to_host();
}

// True for about one draw in 14. The states use it to spread their costlier checks over the ticks.
// A call draws from the shared seed, so moving one in or out of a short-circuited condition shifts
// the random numbers that follow.
bool hd_chance14(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)) % 14u == 0; }
// The states that wait for a sequence to play through, kSpotted and kLunge, leave on this bit.
bool hd_wrapped(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
// Plays n with the blend unless n is already the sequence asked for.
void hd_play(ServicesContext& ctx, uint64_t m, uint8_t n, int32_t blend) {
    // The test is on the target sequence, not the current one, so a state may ask for the same
    // sequence again while the blend towards it is still running without starting it over.
    if (ctx.table[m].anim.target_sequence != n) moby_play_anim(ctx, m, n, 0, blend);
}
void hd_play10(ServicesContext& ctx, uint64_t m, uint8_t n) { hd_play(ctx, m, n, hd_frames(ctx, 10)); }

// Rejects -1 (no handler) and rows past the table before reading the state, so callers may pass
// the raw pvar word and cast it to a row once this is true.
bool hd_live(const MobyArray& t, int32_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return false;
    const uint8_t s = t[static_cast<uint64_t>(index)].state;
    return !moby_state::is_removed(s);
}

// ---- The run path --------------------------------------------------------------------

const PathPoints* hd_run_path(const ServicesContext& ctx, uint64_t m) {
    // Null stands for both -1 and an index outside the table. hd_state_home then falls back to
    // waiting at its home point, and hd_state_run skips the path steps.
    const int32_t p = hd_i(ctx.table, m, hdf::kRunPath);
    if (p < 0 || static_cast<uint64_t>(p) >= ctx.game.path_table.size()) return nullptr;
    return &ctx.game.path_table[static_cast<uint64_t>(p)];
}
// Point i, the zero vector when the path has none.
HdVec hd_path_point(const PathPoints& l, int64_t i) {
    if (i < 0 || static_cast<uint64_t>(i) >= l.size()) return {0, 0, 0, 0};
    return hdh::vec(l[static_cast<uint64_t>(i)]);
}

void hd_start_run(ServicesContext& ctx, uint64_t m) {
    // hd_state_run raises the counter but never lowers it, so it has to be back at 0 here for a
    // run to begin at the first point.
    hd_seti(ctx.table, m, hdf::kRunCounter, 0);
    ctx.table[m].state = hds::kRun;
    hd_play10(ctx, m, 3);
}

// ---- Shared steps ------------------------------------------------------------------------

void hd_start_chase(ServicesContext& ctx, uint64_t m) {
    // Draws a length between 30 and 90 frames, drops the fraction and scales it to the current
    // frame time.
    const float t = hdh::f(ps2_rand_float(ctx.seed, hdh::w(30.0f), hdh::w(90.0f)));
    hd_seti(ctx.table, m, hdf::kChaseTimer, hd_frames(ctx, saturating_cast<int32_t>(t)));
    ctx.table[m].state = hds::kChase;
    hd_play10(ctx, m, 3);
}

void hd_start_lunge(ServicesContext& ctx, uint64_t m) {
    // The blend of 10 frames into sequence 5 is the stretch that hound_jump_reach counts at full
    // speed. hd_state_lunge starts braking once the blend is over, so the three must change
    // together.
    ctx.table[m].state = hds::kLunge;
    if (ctx.table[m].anim.target_sequence != 5)
        moby_play_anim(ctx, m, 5, 0, saturating_cast<int32_t>(hd_frame_product(ctx, 10.0f)));
}

void hd_turn(ServicesContext& ctx, uint64_t m, const HdVec& toward, bool quick) {
    // Chase and lunge take the quick set of factors, the way home the gentler one. The turning
    // speed is carried from tick to tick in kTurnRate.
    const float a = hd_angle_to(hd_pos(ctx.table, m), toward);
    if (quick) moby_turn_damped(ctx, m, a, 0.05f, 0.3f, 0.2f, hdf::kTurnRate);
    else moby_turn_damped(ctx, m, a, 0.02f, 0.3f, 0.1f, hdf::kTurnRate);
}

std::array<float, 4> hd_walk(ServicesContext& ctx, uint64_t m) {
    // The walk's goal is a point 2 units straight ahead, so the hound goes where it faces and is
    // steered by hd_turn alone, which callers run first. At (10, 5) with heading 0 the goal is
    // (12, 5).
    const HdVec p = hd_pos(ctx.table, m);
    const float h = hd_heading(ctx.table, m);
    std::array<float, 4> made{};
    creature_walk_step(ctx, m, hdf::kWalk, 1.0f,
                       {p[0] + 2.0f * host::cos_f32(h), p[1] + 2.0f * host::sin_f32(h), p[2], p[3]}, made);
    return made;
}

void hd_remove(ServicesContext& ctx, uint64_t m) {
    // The destruction is reported while the row still holds the hound, then the row is given up.
    // Callers must not touch the hound after this, which is why the states that can end here
    // return false.
    moby_on_destroyed(ctx, m, 0, -1);
    despawn_moby(ctx, m);
}

// ---- The tick frame -------------------------------------------------------------------------

void hd_init(ServicesContext& ctx, uint64_t m) {
    // Runs on the first tick and again after a scripted jump, which ends in kInit. The home point
    // is then the place where the jump ended, and health, walk settings and timers start afresh.
    MobyArray& t = ctx.table;
    t[m].flags |= moby_flag::kCollected;
    pvar_write_vec4(t, m, hdf::kHome, t[m].position);
    t[m].shadow_byte = 24;
    t[m].state = hds::kHome;
    hd_setf(t, m, hdf::kHealth, 1.0f);
    pvar_write_u8(t, m, 41, 0);
    hd_seti(t, m, hdf::kAlertTimer, 0);
    pvar_write_u16(t, m, hdf::kMaxHealth, 1);
    pvar_write_u32(t, m, hdf::kWalk, 909);
    // The eight words go to offsets 388 to 416, right behind the first word of the walking record
    // and just short of kWalkSpeed at 420, which is derived from the run speed below.
    constexpr std::array<float, 8> kHdWalkWords{1.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f};
    for (uint64_t k = 0; k < kHdWalkWords.size(); ++k) hd_setf(t, m, hdf::kWalk + 4 + 4 * k, qz::at(kHdWalkWords, k));
    const float speed = hd_f(t, m, hdf::kRunSpeed) * kHdSixtieth;
    hd_setf(t, m, hdf::kWalkSpeed, speed);
    pvar_write_u32(t, m, 424, 0x40061bbau);
    hd_setf(t, m, 428, hd_frame_product(ctx, 6.0f) * speed);
    pvar_write_u8(t, m, 440, static_cast<uint8_t>(hdh::pvar_u8(t, m, 440) | 0x20u));
    hd_setf(t, m, 444, 0.0017453295f);
    hd_setf(t, m, 448, 0.003490659f);
    hd_setf(t, m, 452, 0.052359883f);
    hd_setf(t, m, 612, 1.0f);
    hd_seti(t, m, hdf::kLungeCooldown, 0);
    hd_seti(t, m, 620, 0);
    hd_seti(t, m, 608, 0);
    pvar_write_u8(t, m, 88, 8);
    pvar_write_u8(t, m, 90, 7);
    // One random bit decides the mirror flag, so about half of the hounds carry it.
    if ((rand_next(ctx.seed) & 1u) != 0) t[m].flags |= moby_flag::kMirrorMiddleRow;
    // A hound with a handler waits on the leash only if it has no run path. With a path it stays
    // in kHome, where hd_state_home holds it at the path's first point until something rouses it.
    if (hd_i(t, m, hdf::kHandler) != -1 && hd_i(t, m, hdf::kRunPath) == -1) {
        hd_play(ctx, m, 0, 0);
        t[m].state = hds::kHeld;
    } else {
        hd_play(ctx, m, 1, 0);
    }
}

void hd_alert(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t handler = hd_i(t, m, hdf::kHandler);
    // The row is checked before the cast, since a handler of -1 would otherwise become a huge
    // index.
    const bool released =
        handler >= 0 && static_cast<uint64_t>(handler) < t.size() &&
        hound_handler_released(ctx, static_cast<uint64_t>(handler));
    // The timer is set afresh on each tick that the cause lasts, so the alert runs for 240 scaled
    // frames after the last such tick. The step below counts towards zero from either side and
    // stops there.
    if (released || hd_i(t, m, hdf::kAlertRequest) != 0) hd_seti(t, m, hdf::kAlertTimer, hd_frames(ctx, 240));
    int32_t timer = hd_i(t, m, hdf::kAlertTimer);
    if (timer > 0) --timer;
    else if (timer < 0) ++timer;
    hd_seti(t, m, hdf::kAlertTimer, timer);
    // The range is worked out from the base range each tick, so the doubling cannot build up. The
    // target search in ravazi_hound_update has already run by now and sees a changed range one
    // tick later, while the states see it at once.
    const float base = hd_f(t, m, hdf::kBaseRange);
    hd_setf(t, m, hdf::kRange, timer != 0 ? base * 2.0f : base);
}

void hd_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, m, creature_hit_record(ctx, m), hdf::kHealth, 0, 4);
    // A hound already in the air ignores further hits, so a second blow cannot restart the throw.
    // Past this line the hound is thrown whatever health is left.
    if (r.record.source_kind == kNoHitKind || r.response == 1 || t[m].state == hds::kThrown) return;
    // Group 255 means no group; otherwise the hit is passed on to the whole group as scene state
    // 1.
    if (t[m].group != 255) group_set_scene_state(ctx, t[m].group, 1);
    pvar_write_u32(t, m, hdf::kMotion + 36, 9);
    pvar_write_u8(t, m, hdf::kMotion + 61, 0);
    hd_setf(t, m, hdf::kHealth, hd_f(t, m, hdf::kHealth) - hdh::f(r.damage));
    hd_setf(t, m, hdf::kMotion + 16, 0.013888891f);
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
    pvar_jump_velocity(ctx, m, 4.5f, 2.0f, hdf::kMotion);
    hd_setf(t, m, 368, 5.0f);
    hd_setf(t, m, 372, 12.0f);
    const CreatureKnock k = creature_knock_of(r);
    const float angle = creature_angle_of(k.x, k.y);
    // A marked blow scales the launch by its own strength: word +24 by the flat length of the
    // knock, word +28 by its height part. A knock of (3, 4) multiplies +24 by 5. This reads the
    // launch record back, so it belongs after pvar_jump_velocity and before creature_jump_start.
    if (k.marked) {
        hd_setf(t, m, hdf::kMotion + 24, hd_f(t, m, hdf::kMotion + 24) * host::sqrt_f32(k.x * k.x + k.y * k.y));
        hd_setf(t, m, hdf::kMotion + 28, hd_f(t, m, hdf::kMotion + 28) * k.z);
    }
    creature_jump_start(ctx, m, hdf::kMotion, angle, 4, 1, 0);
    t[m].state = hds::kThrown;
    // The length byte lies inside the flash record and is set before the flash starts.
    pvar_write_u8(t, m, hdf::kFlashLength, 240);
    creature_flash_start(ctx, m, hdf::kFlash);
}

// ---- The states -------------------------------------------------------------------------------

void hd_state_home(ServicesContext& ctx, uint64_t m, const HdVec& target) {
    MobyArray& t = ctx.table;
    // With a run path the hound is put back on the first point, facing the second, on each tick
    // that it waits. It skips the spotting test below and leaves this state by running.
    if (const PathPoints* path = hd_run_path(ctx, m)) {
        const HdVec first = hd_path_point(*path, 0), second = hd_path_point(*path, 1);
        t[m].position = hdh::words(first);
        t[m].rotation.z = hdh::w(hd_angle_to(first, second));
        // Three things start the run: a lucky roll while the group has an active member, the
        // target inside the trigger cuboid, or the target within 4 units of height and inside
        // kRunTrigger. The roll comes first, so the group is searched on few ticks.
        const bool pack = hd_chance14(ctx) && group_has_active_member(ctx, t[m].group);
        const int32_t cuboid = hd_i(t, m, hdf::kTriggerCuboid);
        const HdVec p = hd_pos(t, m);
        if (pack || (cuboid != -1 && point_in_level_cuboid(ctx, cuboid, {target[0], target[1], target[2]})) ||
            (hdh::abs_by_compare(target[2] - p[2]) < 4.0f && creature_host::gap3(p, target) < hd_f(t, m, hdf::kRunTrigger)))
            hd_start_run(ctx, m);
        return;
    }
    if (!hd_chance14(ctx)) return;
    // The range is measured from the home point, not from the hound, just as in the test that ends
    // a chase, so a target that gets the hound going is also one it may keep chasing.
    const HdVec home = hdh::pvar_vec(t, m, hdf::kHome);
    if (creature_host::gap3(home, target) < hd_f(t, m, hdf::kRange) &&
        hdh::abs_by_compare(target[2] - hdh::f(t[m].position.z)) < 3.0f) {
        t[m].state = hds::kSpotted;
        hd_play10(ctx, m, 2);
        t[m].anim.speed = Ps2Float::from_bits(0x3f60c7ceu);
    }
}

void hd_state_chase(ServicesContext& ctx, uint64_t m, const HdVec& target) {
    MobyArray& t = ctx.table;
    hd_turn(ctx, m, target, true);
    hd_walk(ctx, m);
    const int32_t chase = hd_i(t, m, hdf::kChaseTimer);
    if (chase >= 2) {
        hd_seti(t, m, hdf::kChaseTimer, chase - 1);
    } else {
        const float f = hdh::f(ps2_rand_float(ctx.seed, hdh::w(30.0f), hdh::w(90.0f)));
        hd_seti(t, m, hdf::kChaseTimer, hd_frames(ctx, saturating_cast<int32_t>(f)));
    }
    const HdVec p = hd_pos(t, m);
    // The lunge is tested before giving up, so a target within reach is attacked even if it has
    // left the range around the home point. The change to kReturn needs no new sequence, because
    // sequence 3 serves for both.
    if (creature_host::flat_gap(p, target) < hound_jump_reach(ctx, m)) {
        hd_start_lunge(ctx, m);
    } else if (creature_host::gap3(hdh::pvar_vec(t, m, hdf::kHome), target) > hd_f(t, m, hdf::kRange) ||
               hdh::abs_by_compare(target[2] - p[2]) > 3.0f) {
        t[m].state = hds::kReturn;
    }
}

void hd_state_run(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (const PathPoints* path = hd_run_path(ctx, m)) {
        std::vector<SplinePoint> pts;
        pts.reserve(path->size());
        for (const Ps2Vec& q : *path) pts.push_back({hdh::f(q.x), hdh::f(q.y), hdh::f(q.z), hdh::f(q.w)});
        const HdVec p = hd_pos(t, m);
        const std::optional<SplineNearest> n =
            spline_nearest(pts, pts.size(), false, 1000.0f, 5.0f, 0.0f, SplineVec{p[0], p[1], p[2]});
        // The nearest point may only push the counter forward. With the counter at 2, a nearest
        // index of 4 makes it 4 and a nearest index of 1 leaves it at 2, so the hound skips points
        // it has passed and does not turn back.
        if (n && hd_i(t, m, hdf::kRunCounter) < n->index) hd_seti(t, m, hdf::kRunCounter, n->index);
        const int32_t counter = hd_i(t, m, hdf::kRunCounter);
        std::array<float, 4> out{};
        const uint32_t r = creature_goto_point(ctx, m, hdf::kWalk, hd_path_point(*path, counter), out);
        hdh::set_pvar_vec(t, m, hdf::kWalkOut, out);
        // Facing away from the point counts as reaching it, so a hound that overshoots goes on to
        // the next point instead of circling. On a path of 5 points, counter 3 becomes 4, and at 4
        // the run is over.
        if ((r & (walk_bits::kArrived | walk_bits::kFacingAway)) != 0) {
            if (static_cast<int64_t>(counter) < static_cast<int64_t>(path->size()) - 1) {
                hd_seti(t, m, hdf::kRunCounter, counter + 1);
            } else {
                // Clearing the path makes hd_state_home treat the hound as an ordinary one instead
                // of moving it back to the path's start. A hound with a handler goes to kHeld
                // instead, which overrides the state and sequence just set.
                hd_seti(t, m, hdf::kRunPath, -1);
                t[m].state = hds::kHome;
                hd_play10(ctx, m, 1);
                if (hd_i(t, m, hdf::kHandler) != -1) {
                    hd_play10(ctx, m, 0);
                    t[m].state = hds::kHeld;
                }
            }
        }
    }
    if (!hd_chance14(ctx)) return;
    const int32_t handler = hd_i(t, m, hdf::kHandler);
    // A missing, dead or released handler frees the hound in mid-run, so one without a handler
    // leaves its path on the first lucky roll. hd_live has to come first because it makes the cast
    // of the handler valid.
    if (!hd_live(t, handler) || hound_handler_released(ctx, static_cast<uint64_t>(handler))) {
        hd_seti(t, m, hdf::kRunPath, -1);
        hd_start_chase(ctx, m);
    }
}

void hd_state_lunge(ServicesContext& ctx, uint64_t m, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    const HdVec target = hdh::vec(tgt.position);
    hd_turn(ctx, m, target, true);
    hdh::set_pvar_vec(t, m, hdf::kWalkOut, hd_walk(ctx, m));
    const float run = hd_f(t, m, hdf::kRunSpeed);
    // Braking waits until the blend is over and sequence 5 is both current and target. The speed
    // then falls to zero in about 40 scaled frames without crossing it: a run speed of 6 at a
    // frame factor of 1 loses 0.1 / 40 = 0.0025 a tick.
    if (t[m].anim.current_sequence == 5 && t[m].anim.target_sequence == 5) {
        const float v = run * kHdSixtieth / hd_frame_product(ctx, 40.0f);
        const float s = hd_f(t, m, hdf::kWalkSpeed);
        hd_setf(t, m, hdf::kWalkSpeed, v >= hdh::abs_by_compare(s) ? 0.0f : (s > 0.0f ? s - v : s + v));
    }
    const HdVec p = hd_pos(t, m);
    const float h = hd_heading(t, m);
    // The bite lands around frame 25 of the sequence, and needs a found target within 1 unit of
    // height, 15 degrees (0.2618 radians) of the heading and 2 units of flat distance.
    if (hdh::abs_by_compare(moby_anim_frame(ctx, m) - 25.0f) <= 0.25f &&
        hdh::abs_by_compare(target[2] - p[2]) < 1.0f && hd_fold(hd_angle_to(p, target) - h) < 0.2617994f &&
        tgt.found != 0 && creature_host::flat_gap(p, target) < 2.0f) {
        attack_submit(ctx, tgt.index, m, hdh::w(1.0f), 1, hdh::point(target[0], target[1], target[2] + 0.75f, target[3]),
                      hdh::point(0.2f * host::cos_f32(h), 0.2f * host::sin_f32(h), 0.0f));
        return;
    }
    if (!hd_wrapped(t, m)) return;
    // Restores the speed that the braking took away, since the walk home and the next chase use
    // the same word.
    hd_setf(t, m, hdf::kWalkSpeed, run / 60.0f);
    t[m].state = hds::kReturn;
    hd_play(ctx, m, 3, hd_frames(ctx, 3));
    hd_seti(t, m, hdf::kLungeCooldown, hd_frames(ctx, 120));
}

void hd_state_return(ServicesContext& ctx, uint64_t m, const HdVec& target) {
    MobyArray& t = ctx.table;
    const HdVec home = hdh::pvar_vec(t, m, hdf::kHome);
    hd_turn(ctx, m, home, false);
    hd_walk(ctx, m);
    const HdVec p = hd_pos(t, m);
    if (creature_host::flat_gap(p, home) < 1.0f) {
        t[m].state = hds::kHome;
        hd_play(ctx, m, 1, hd_frames(ctx, 3));
    } else if (hd_i(t, m, hdf::kLungeCooldown) == 0 && hound_jump_reach(ctx, m) > creature_host::flat_gap(p, target)) {
        hd_start_lunge(ctx, m);
    }
}

// False when the hound is gone.
bool hd_state_landing(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, hdf::kMotion);
    // Either of the two bits ends the jump. They are tested before the height, so a hound that has
    // come down resumes its chase, while one still falling below height 2 is removed.
    if ((r & 0x60u) != 0) {
        t[m].state = hds::kChase;
        hd_play10(ctx, m, 3);
        return true;
    }
    if (hdh::f(t[m].position.z) < 2.0f) {
        hd_remove(ctx, m);
        return false;
    }
    return true;
}

// False when the hound is gone.
bool hd_state_thrown(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
    const uint32_t r = creature_jump_step(ctx, m, hdf::kMotion);
    if ((r & 0x60u) != 0) {
        // The burst reads the hound's position and rotation, so the explosion, the pieces and the
        // debris are made before the row is given up.
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, m, t[m].position, -1);
        for (uint16_t c : {uint16_t{1742}, uint16_t{1743}})
            spawn_moby_at_spread(ctx, m, c, t[m].position, t[m].rotation, 0, 0);
        spawn_debris_set(ctx, m, 1917, 1, 1917, 0, 0, false);
        hd_remove(ctx, m);
        return false;
    }
    if (hdh::f(t[m].position.z) < 2.0f) {
        hd_remove(ctx, m);
        return false;
    }
    return true;
}

// False when the hound is gone.
bool hd_dispatch(ServicesContext& ctx, uint64_t m, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    const HdVec target = hdh::vec(tgt.position);
    switch (t[m].state) {
        // The tick that sets the hound up does nothing else; the state chosen there first acts on
        // the next tick.
        case hds::kInit: hd_init(ctx, m); break;
        case hds::kHome: hd_state_home(ctx, m, target); break;
        case hds::kHeld:
            if (hd_chance14(ctx) && !hound_is_held(ctx, m)) hd_start_chase(ctx, m);
            break;
        case hds::kSpotted:
            moby_turn_damped(ctx, m, hd_angle_to(hd_pos(t, m), target), 0.02f, 0.3f, 0.1f, hdf::kTurnRate);
            if (hd_wrapped(t, m)) hd_start_chase(ctx, m);
            break;
        case hds::kChase: hd_state_chase(ctx, m, target); break;
        case hds::kRun: hd_state_run(ctx, m); break;
        case hds::kLunge: hd_state_lunge(ctx, m, tgt); break;
        case hds::kReturn: hd_state_return(ctx, m, target); break;
        case hds::kLanding: return hd_state_landing(ctx, m);
        case hds::kScriptedJump:
            if (creature_rig_update(ctx, m, hdf::kMotion) != 0) {
                t[m].state = hds::kInit;
                pvar_write_u8(t, m, hdf::kJumpEnd, 0);
            }
            break;
        case hds::kThrown: return hd_state_thrown(ctx, m);
        default: break;
    }
    return true;
}

}  // namespace

bool hound_handler_released(const ServicesContext& ctx, uint64_t t) {
    const MobyArray& table = ctx.table;
    if (t >= table.size()) return false;
    const MobyRecord& r = table[t];
    if (r.class_id != kRavaziTrooperClass || !hd_live(table, narrow<int32_t>(t))) return false;
    // Both sequence fields must be 10, so the throw counts once the blend into it is done, and
    // from frame 10 on.
    if (r.anim.current_sequence == 10 && r.anim.target_sequence == 10 && moby_anim_frame(ctx, t) >= 10.0f) return true;
    if (r.state == ravazi_trooper_state::kKnocked || r.state == ravazi_trooper_state::kDying) return true;
    // The size is tested first, so the guard word is not read from a block too short to hold it.
    return r.pvars.size() >= 648 && hd_i(table, t, ravazi_trooper_field::kGuard) == -1;
}

bool hound_is_held(const ServicesContext& ctx, uint64_t moby) {
    const int32_t handler = hd_i(ctx.table, moby, hdf::kHandler);
    // A dead handler is neither live nor released, so both tests are needed. A live handler of
    // another class counts as holding the hound, because hound_handler_released is false for it.
    return hd_live(ctx.table, handler) && !hound_handler_released(ctx, static_cast<uint64_t>(handler));
}

float hound_jump_reach(const ServicesContext& ctx, uint64_t moby) {
    // Full speed over the 10-frame blend, half speed on average over the 40 frames of braking, and
    // 1.5 units to spare. A run speed of 6 at a frame factor of 1 gives 0.1 * 10 + 0.5 * 0.1 * 40
    // + 1.5 = 4.5.
    const float s = hd_f(ctx.table, moby, hdf::kRunSpeed) * kHdSixtieth;
    return s * hd_frame_product(ctx, 10.0f) + 0.5f * s * hd_frame_product(ctx, 40.0f) + 1.5f;
}

void ravazi_hound_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < hdf::kSize) return;
    TargetPick tgt;
    creature_find_target(tgt, ctx, m, hd_f(t, m, hdf::kRange), {}, 0, 0);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.1f, m, 0, m, hdf::kHeadScale);
    // The alert sets the range before the states read it, and the hit comes before the dispatch,
    // so a hound struck this tick already moves as thrown. The damage slot is cleared once the hit
    // has been read.
    hd_alert(ctx, m);
    hd_take_hit(ctx, m);
    t[m].damage_slot = 255;
    const int32_t cooldown = hd_i(t, m, hdf::kLungeCooldown);
    if (cooldown > 0) hd_seti(t, m, hdf::kLungeCooldown, cooldown - 1);
    else if (cooldown < 0) hd_seti(t, m, hdf::kLungeCooldown, cooldown + 1);
    // The hound's row is gone when this is false, so nothing below may run.
    if (!hd_dispatch(ctx, m, tgt)) return;
    if (t[m].always_active != 0 && creature_host::gap3(hd_pos(t, m), hdh::vec(ctx.hero.position)) < 32.0f)
        moby_ground_band(ctx, m);
    creature_flash_tick(ctx, m, hdf::kFlash);
    t[m].scene_state = 0;
}

}  // namespace qz::game
