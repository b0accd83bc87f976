// The rarovi guard's state handlers: the setup, the wait for a start link
// and the two hit flights, with the release of a linked moby. Plain single
// precision.
#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rgstate_p = rarovi_guard_pvar;
namespace rgstate_s = rarovi_guard_state;
namespace rgstate_h = creature_host;

// Turns a link field into a slot of the moby table. A link is a signed index, so -1, another
// negative or an index at or past the table's size gives nullopt, and callers may index the table
// with the result without checking it again.
std::optional<uint64_t> raguard_states_link(const MobyArray& t, uint64_t m, uint64_t at) {
    const int32_t index = rgstate_h::pvar_i32(t, m, at);
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

// The negative test must come first: the casts after it would turn -1 into a huge index. A path
// that is in the table but has no points counts as empty too.
bool raguard_states_path_empty(const GameState& game, int32_t path) {
    return path < 0 || static_cast<uint64_t>(path) >= game.path_table.size() ||
           game.path_table[static_cast<size_t>(path)].empty();
}

// In radians: a half turn, 120 degrees, 45 degrees and one degree. The third is a quarter of the
// half turn, not a quarter of the circle.
constexpr float kRaguardStPi = 3.1415927f;
constexpr float kRaguardStTwoThirds = 2.0943952f;
constexpr float kRaguardStQuarter = 0.7853982f;
constexpr float kRaguardStDegree = 0.017453292f;

// The turn tables in degrees by animation frame: the right turn (its left
// twin is the same negated) and the turn around.
constexpr std::array<float, 32> kRaguardTurnRight = {
    0.0f,     -2.762f,  -5.358f,  -8.286f,  -12.045f, -16.585f, -21.484f, -26.678f, -32.105f, -37.7f,    -43.401f,
    -49.591f, -56.339f, -63.111f, -69.37f,  -75.628f, -81.953f, -87.144f, -90.0f,   -91.083f, -91.791f, -92.176f,
    -92.292f, -92.194f, -91.934f, -91.576f, -91.146f, -90.725f, -90.358f, -90.098f, -90.0f,   -90.0f};
// The swing overshoots to about -183.2 degrees and settles at -180. The last two entries are
// equal, so blending between them at the end of the turn holds the heading still.
constexpr std::array<float, 37> kRaguardTurnAround = {
    0.0f,      -1.606f,   -2.324f,   -3.754f,   -7.493f,   -14.978f,  -25.082f,  -36.804f,  -49.63f,   -63.042f,
    -76.527f,  -89.568f,  -101.76f,  -113.981f, -126.105f, -137.568f, -147.808f, -156.656f, -164.823f, -171.825f,
    -177.079f, -180.0f,   -181.346f, -182.293f, -182.891f, -183.185f, -183.225f, -183.058f, -182.731f, -182.293f,
    -181.792f, -181.274f, -180.788f, -180.382f, -180.104f, -180.0f,   -180.0f};

// Brings an angle into the range from -pi up to but not including pi by adding or taking one full
// turn, so the input may be at most about one turn outside. For example 4.0 becomes 4.0 - 6.2832 =
// -2.2832. The difference of two wrapped headings fits this.
float raguard_st_wrap(float e) {
    if (!(e < kRaguardStPi)) return (e - kRaguardStPi) - kRaguardStPi;
    if (e < -kRaguardStPi) return (e + kRaguardStPi) + kRaguardStPi;
    return e;
}
// The unsigned gap between two headings, taken the short way round. For 3.0 and -3.0 the plain
// difference is 6.0, which folds to 6.2832 - 6.0 = 0.2832.
float raguard_st_fold(float a, float b) {
    float d = rgstate_h::abs_by_compare(a - b);
    if (!(d < kRaguardStPi)) d = 2.0f * kRaguardStPi - d;
    return d;
}
int32_t raguard_st_frames(const ServicesContext& ctx, int32_t n) { return rgstate_h::scaled_frames(ctx, n); }
float raguard_st_heading(const MobyArray& t, uint64_t m) { return rgstate_h::f(t[m].rotation.z); }
void raguard_st_set_heading(MobyArray& t, uint64_t m, float h) { t[m].rotation.z = rgstate_h::w(h); }
float raguard_st_angle_to(const MobyArray& t, uint64_t m, const Ps2Vec& p) {
    return creature_angle_to(rgstate_h::f(t[m].position.x), rgstate_h::f(t[m].position.y), rgstate_h::f(p.x), rgstate_h::f(p.y));
}
void raguard_st_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t blend = 10) {
    play_anim_if_new_scaled(ctx, m, s, blend);
}
bool raguard_st_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
uint8_t raguard_st_b(const MobyArray& t, uint64_t m, uint64_t at) { return rgstate_h::pvar_u8(t, m, at); }
// Any value other than 2 counts as having a target, 0 included.
bool raguard_st_target(const MobyArray& t, uint64_t m) { return rgstate_h::pvar_i32(t, m, rgstate_p::kTargetResult) != 2; }
bool raguard_st_aware(const MobyArray& t, uint64_t m) { return raguard_st_b(t, m, rgstate_p::kUnaware) == 0; }
bool raguard_st_alert(const MobyArray& t, uint64_t m) { return pvar_read_u16(t, m, rgstate_p::kAlertTimer) != 0; }
bool raguard_st_has_patrol(const MobyArray& t, uint64_t m) { return rgstate_h::pvar_i32(t, m, rgstate_p::kPatrol) != -1; }
// Setup keeps the guard's rotation in the fourth component of the post. It is zeroed here so that
// the result is a plain point for walking and distance checks.
Ps2Vec raguard_st_post(const MobyArray& t, uint64_t m) {
    const Ps2Vec p = pvar_read_vec4(t, m, rgstate_p::kPost);
    return {p.x, p.y, p.z, Ps2Float{}};
}
float raguard_st_gap3(const Ps2Vec& a, const Ps2Vec& b) { return rgstate_h::gap3(rgstate_h::vec(a), rgstate_h::vec(b)); }

// The alarm the link names, and whether it is on.
std::optional<uint64_t> raguard_st_alarm(const MobyArray& t, uint64_t m) {
    return raguard_states_link(t, m, rgstate_p::kAlarm);
}
// The size test comes before the read because a link may name a moby whose block is too short. 28
// bytes also cover the word at 24 that rarovi_guard_poke_alarm writes.
bool raguard_st_alarm_on(const MobyArray& t, uint64_t alarm) {
    return t[alarm].pvars.size() >= 28 && pvar_read_u32(t, alarm, 8) != 0;
}

// The alarm's countdown. A link that names a moby without a group and with
// a block too short for the countdown words (level data that link a guard
// to something that is not an alarm) is left alone instead of stopping the
// program.
void raguard_st_alarm_countdown(ServicesContext& ctx, uint64_t alarm, int32_t frames) {
    if (ctx.table[alarm].group == 255 && ctx.table[alarm].pvars.size() < 28) return;
    moby_set_countdown(ctx, alarm, frames);
}

// Returns a pointer into the game's path table, or null when there is no usable path. A non-null
// result therefore has at least one point.
const PathPoints* raguard_st_path(const GameState& game, int32_t path) {
    if (raguard_states_path_empty(game, path)) return nullptr;
    return &game.path_table[static_cast<size_t>(path)];
}

// A negative index is read as 0. Without a path, or with an index past its end, the guard's own
// position is returned, so a walk to it starts at its goal instead of reading outside the path.
Ps2Vec raguard_st_waypoint(const ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    const PathPoints* path = raguard_st_path(ctx.game, rgstate_h::pvar_i32(t, m, rgstate_p::kPatrol));
    const int32_t k = std::max(rgstate_h::pvar_i32(t, m, rgstate_p::kWaypoint), 0);
    if (path == nullptr || static_cast<uint64_t>(k) >= path->size()) return t[m].position;
    return (*path)[static_cast<size_t>(k)];
}

// Moves on only when the current waypoint was reached; a guard that was interrupted on the way
// keeps the same goal. The flag is cleared at the end, so a second call before the next arrival
// does not skip a point.
void raguard_st_next_waypoint(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, m, rgstate_p::kAtWaypoint) != 0) {
        const PathPoints* path = raguard_st_path(ctx.game, rgstate_h::pvar_i32(t, m, rgstate_p::kPatrol));
        // A missing path counts as one point, and raguard_st_path rejects empty ones, so the
        // remainder never divides by zero. On a path of 5 points index 4 gives (4 + 1) % 5 = 0,
        // and the patrol starts over.
        const int64_t count = path == nullptr ? 1 : static_cast<int64_t>(path->size());
        const int64_t next = (int64_t{rgstate_h::pvar_i32(t, m, rgstate_p::kWaypoint)} + 1) % count;
        pvar_write_u32(t, m, rgstate_p::kWaypoint, wrapping_cast<uint32_t>(next));
    }
    pvar_write_u32(t, m, rgstate_p::kAtWaypoint, 0);
}

}  // namespace

// Picks a turn by the wrapped difference e between heading and target. Up to 45 degrees either way
// the guard enters the wanted state at once, with its heading unchanged; up to 120 degrees it
// plays a side turn, beyond that the turn around. With heading 1.0 and target 0.0, e is 1.0 and
// kTurnMinus is chosen. The wanted state and sequence are stored for raguard_st_turning to apply
// when the turn ends. Returns whether a turn began.
bool rarovi_guard_turn_to(ServicesContext& ctx, uint64_t m, float target, uint8_t state, uint8_t sequence) {
    MobyArray& t = ctx.table;
    const float heading = raguard_st_heading(t, m);
    const float e = raguard_st_wrap(heading - target);
    // This clears the mark that raguard_st_next_waypoint tests, so a caller that wants the next
    // point has to advance before it turns.
    pvar_write_u32(t, m, rgstate_p::kAtWaypoint, 0);
    rgstate_h::set_pvar_f32(t, m, rgstate_p::kTurnTarget, target);
    rgstate_h::set_pvar_f32(t, m, rgstate_p::kTurnStart, heading);
    rgstate_h::set_pvar_f32(t, m, rgstate_p::kTurnAmount, -e);
    pvar_write_u8(t, m, rgstate_p::kNextState, state);
    pvar_write_u8(t, m, rgstate_p::kNextSequence, sequence);
    uint8_t chosen_state = state, chosen_sequence = sequence;
    bool turning = true;
    if (rgstate_h::abs_by_compare(e) <= kRaguardStTwoThirds) {
        if (e > kRaguardStQuarter) {
            chosen_state = rgstate_s::kTurnMinus, chosen_sequence = 10;
        } else if (e < -kRaguardStQuarter) {
            chosen_state = rgstate_s::kTurnPlus, chosen_sequence = 11;
        } else {
            turning = false;
        }
    } else {
        chosen_state = rgstate_s::kTurnAround, chosen_sequence = 12;
        // The turn around runs in the negative direction only, as its table does. For a negative e
        // the amount is therefore taken the long way: e = -3.0 gives -6.2832 + 3.0 = -3.2832.
        if (e < 0.0f) rgstate_h::set_pvar_f32(t, m, rgstate_p::kTurnAmount, -2.0f * kRaguardStPi - e);
    }
    t[m].state = chosen_state;
    raguard_st_play(ctx, m, chosen_sequence);
    return turning;
}

bool rarovi_guard_face_point(ServicesContext& ctx, uint64_t m, const Ps2Vec& p, uint8_t state, uint8_t sequence) {
    return rarovi_guard_turn_to(ctx, m, raguard_st_angle_to(ctx.table, m, p), state, sequence);
}

// One step of walking: turn toward the point, adjust the speed, move with collision, then report
// whether the guard is within 0.2 of the point. That distance ignores height, so a goal above or
// below can count as reached.
bool rarovi_guard_walk_to(ServicesContext& ctx, uint64_t m, float speed, const Ps2Vec& p) {
    MobyArray& t = ctx.table;
    const float a = raguard_st_angle_to(t, m, p);
    moby_seek_angle(ctx, m, a, 0.0034906589f, 0.0034906589f, 0.11635529f, rgstate_p::kWalkTurnRate);
    const float heading = raguard_st_heading(t, m);
    // While the goal is 45 degrees or more off the heading the wanted speed is 0, so the guard
    // slows down and turns instead of circling the goal.
    const float wanted = raguard_st_fold(heading, a) < kRaguardStQuarter ? speed : 0.0f;
    float v = rgstate_h::pvar_f32(t, m, rgstate_p::kWalkSpeed);
    // The speed changes by at most 0.0025 per call and snaps to the wanted value once it is that
    // close, so it does not swing around it. From 0 to 0.0333 takes 13 steps to 0.0325 and a 14th
    // that lands on the goal speed.
    if (wanted - v > 0.0025f) v += 0.0025f;
    else if (v - wanted > 0.0025f) v -= 0.0025f;
    else v = wanted;
    rgstate_h::set_pvar_f32(t, m, rgstate_p::kWalkSpeed, v);
    HostPoint4 step{host::cos_f32(heading) * v, host::sin_f32(heading) * v, -0.008333334f, 0.0f};
    moby_move_collide(ctx, m, 0.5f, 0.5f, 0.0f, step, 0);
    return rgstate_h::flat_gap(rgstate_h::vec(t[m].position), rgstate_h::vec(p)) < 0.2f;
}

// Keeps a group's patrol together. The guard waits while a fellow guard, not on alert, is still
// walking to the same or a later waypoint index: with index 2, one under way to 3 holds it back
// and one under way to 1 does not. The caller asks this only when it stands at a waypoint itself,
// so its own entry does not block it. Group 255 means no group.
bool rarovi_guard_may_advance(ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    if (t[m].group == 255) return true;
    const int32_t mine = rgstate_h::pvar_i32(t, m, rgstate_p::kWaypoint);
    for (const uint64_t k : group_members(ctx, t[m].group)) {
        if (k >= t.size()) continue;
        const MobyRecord& o = t[k];
        // The size test must come before the reads below it, since a group can hold mobies with
        // shorter blocks.
        if (o.class_id != kRaroviGuardClass || o.state > 252 || o.scene_state != 0 || o.pvars.size() <= 735) continue;
        if (pvar_read_u32(t, k, rgstate_p::kAtWaypoint) == 0 && rgstate_h::pvar_i32(t, k, rgstate_p::kPatrol) != -1 &&
            rgstate_h::pvar_i32(t, k, rgstate_p::kWaypoint) >= mine)
            return false;
    }
    return true;
}

std::optional<uint64_t> rarovi_guard_find_watch(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t group = rgstate_h::pvar_i32(t, m, rgstate_p::kWatchGroup);
    if (group == -1) return std::nullopt;
    std::optional<uint64_t> kept;
    float best = 0.0f;
    const Ps2Vec here = t[m].position;
    const Ps2Vec raised_here = rgstate_h::point(rgstate_h::f(here.x), rgstate_h::f(here.y), rgstate_h::f(here.z) + 1.0f, 0.0f);
    for (const uint64_t k : group_members(ctx, group)) {
        if (k >= t.size()) continue;
        const MobyRecord& o = t[k];
        if (o.class_id != kRaroviGuardFellowClass || o.state < 6 || o.state > 15) continue;
        // The mark is set before the angle and line tests, so even a member that fails them lifts
        // the limits for the members after it. It stays set across calls until a glance ends.
        if (o.state == 7 || o.state == 15) pvar_write_u16(t, m, rgstate_p::kWatchedStrikes, 1);
        const bool striking = pvar_read_u16(t, m, rgstate_p::kWatchedStrikes) != 0;
        if (!striking && !(raguard_st_fold(raguard_st_heading(t, m), raguard_st_angle_to(t, m, o.position)) <
                           1.2217305f))
            continue;
        const Ps2Vec there = rgstate_h::point(rgstate_h::f(o.position.x), rgstate_h::f(o.position.y), rgstate_h::f(o.position.z) + 1.0f, 0);
        if (collision_segment_query(ctx, raised_here, there, 2, 0, 0).kind != kHitNone) continue;
        const float d = raguard_st_gap3(here, o.position);
        if (!kept || d < best) kept = k, best = d;
    }
    if (!kept) return std::nullopt;
    if (pvar_read_u16(t, m, rgstate_p::kWatchedStrikes) != 0 || best <= 8.0f) return kept;
    return std::nullopt;
}

// Sends the guard searching. The first time, with kReady still 0, it goes through the stance,
// which sets kReady and then leads on to kSearch; later calls start the search directly.
// scene_state 1 marks the guard as alerted, so rarovi_guard_may_advance no longer waits for it.
void rarovi_guard_start_search(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].scene_state = 1;
    if (t[m].pvars[rgstate_p::kReady] == 0) {
        rarovi_guard_stance(ctx, m, rgstate_s::kSearch, 14);
        return;
    }
    t[m].state = rgstate_s::kSearch;
    raguard_st_play(ctx, m, 14);
}

// Ends the alert: the guard walks back to its post, and an alarm that is still on gets a countdown
// of 30 scaled frames. An alarm that is off is left alone.
void rarovi_guard_stand_down(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = rgstate_s::kBackToPost;
    raguard_st_play(ctx, m, 13);
    const std::optional<uint64_t> alarm = raguard_st_alarm(ctx.table, m);
    if (alarm && raguard_st_alarm_on(ctx.table, *alarm)) moby_set_countdown(ctx, *alarm, raguard_st_frames(ctx, 30));
}

// Acts on the alarm by its state: from 1 it goes to 2 and plays sequence 1, and in 3, while its
// word at 8 is zero, the word at 24 is set to 120 scaled frames. Callers repeat this on each step,
// so it has to be harmless in the other states.
void rarovi_guard_poke_alarm(ServicesContext& ctx, uint64_t alarm) {
    MobyArray& t = ctx.table;
    if (t[alarm].pvars.size() < 28) return;
    if (t[alarm].state == 1) {
        t[alarm].state = 2;
        if (t[alarm].anim.target_sequence != 1) moby_play_anim(ctx, alarm, 1, 0, raguard_st_frames(ctx, 10));
    }
    if (t[alarm].state == 3 && pvar_read_u32(t, alarm, 8) == 0) {
        pvar_write_u32(t, alarm, 24, wrapping_cast<uint32_t>(raguard_st_frames(ctx, 120)));
    }
}

// Lets one guard of a group run for the alarm. It refuses when there is no alarm, when it is
// already on, when a member is already running, or when an alerted member is nearer to its own
// alarm. At 6.0 away, a fellow at 4.0 takes precedence.
bool rarovi_guard_run_to_alarm_due(ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    const std::optional<uint64_t> alarm = raguard_st_alarm(t, m);
    if (!alarm || raguard_st_alarm_on(t, *alarm)) return false;
    if (t[m].group == 255) return true;
    const float mine = rgstate_h::flat_gap(rgstate_h::vec(t[m].position), rgstate_h::vec(t[*alarm].position));
    for (const uint64_t k : group_members(ctx, t[m].group)) {
        if (k >= t.size()) continue;
        const MobyRecord& o = t[k];
        if (o.state == rgstate_s::kRunToAlarm) return false;
        if (o.scene_state != 1 || o.pvars.size() <= 735) continue;
        const std::optional<uint64_t> theirs = raguard_st_alarm(t, k);
        if (!theirs) continue;
        // The strict comparison matters: the guard meets itself in this loop at an equal distance
        // and must not rule itself out. Of two equally distant guards, the first to start running
        // stops the other through the state test above.
        if (rgstate_h::flat_gap(rgstate_h::vec(o.position), rgstate_h::vec(t[*theirs].position)) < mine) return false;
    }
    return true;
}

namespace {

void raguard_st_turn_toward(ServicesContext& ctx, uint64_t m, const Ps2Vec& p, uint8_t state, uint8_t sequence) {
    rarovi_guard_face_point(ctx, m, p, state, sequence);
}

// The squad-alert turn toward the guard that raised this one.
bool raguard_st_raised_turn(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (pvar_read_u16(t, m, rgstate_p::kSquadTimer) == 0) return false;
    // The raiser is stored as slot plus one, so 0 means nobody and 5 names slot 4. Even without a
    // valid raiser the result is true, and the callers do nothing else while the squad timer is
    // nonzero.
    const uint32_t by = pvar_read_u32(t, m, rgstate_p::kRaisedBy);
    if (by != 0 && uint64_t{by} - 1 < t.size()) raguard_st_turn_toward(ctx, m, t[uint64_t{by} - 1].position, 10, 15);
    return true;
}

bool raguard_st_disguise_action(const ServicesContext& ctx, uint64_t m) {
    return pvar_read_u16(ctx.table, m, rgstate_p::kDisguiseSeen) != 0 && ctx.hero.state == kRaroviGuardHeroDisguiseAction;
}
bool raguard_st_unlinked(const MobyArray& t, uint64_t m) {
    return rgstate_h::pvar_i32(t, m, rgstate_p::kLinkA) == -1 && rgstate_h::pvar_i32(t, m, rgstate_p::kLinkB) == -1;
}

// Plays the reaction and stores what follows it. The kDisguiseReaction state waits for the
// sequence to end, starts the cooldown, releases both linked mobies and then enters next_state.
void raguard_st_react(ServicesContext& ctx, uint64_t m, uint8_t next_state, uint8_t next_sequence) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, m, rgstate_p::kNextSequence, next_sequence);
    pvar_write_u8(t, m, rgstate_p::kNextState, next_state);
    t[m].state = rgstate_s::kDisguiseReaction;
    raguard_st_play(ctx, m, 2);
}

// Handles kPost and kPause in order of urgency: a target, an alert, a call from the squad, a
// fellow worth a glance, and last the routine. In the routine a patrolling guard goes from kPost
// to kPause to kWalk and back to kPost on arrival, while a guard without a patrol holds its post's
// heading.
void raguard_st_post_or_patrol(ServicesContext& ctx, uint64_t m, const Ps2Vec& focus) {
    MobyArray& t = ctx.table;
    if (raguard_st_target(t, m)) {
        rarovi_guard_engage(ctx, m);
        return;
    }
    if (raguard_st_alert(t, m) && raguard_st_aware(t, m)) {
        // On an alert without sight a patrolling guard searches from its next waypoint. With
        // sight, or with no patrol to follow, it turns to the focus and aims.
        if (raguard_st_b(t, m, rgstate_p::kSight) == 0 && raguard_st_has_patrol(t, m)) {
            raguard_st_next_waypoint(ctx, m);
            rarovi_guard_start_search(ctx, m);
            return;
        }
        raguard_st_turn_toward(ctx, m, focus, rgstate_s::kAimRight, 3);
        return;
    }
    if (raguard_st_raised_turn(ctx, m)) return;
    if (pvar_countdown_u16(t, m, rgstate_p::kGlanceCooldown) != 0) {
        const std::optional<uint64_t> watched = rarovi_guard_find_watch(ctx, m);
        // Stored as slot plus one, so that 0 can stand for no watched moby.
        pvar_write_u32(t, m, rgstate_p::kWatched, watched ? wrapping_cast<uint32_t>(*watched + 1) : 0u);
        if (watched) {
            // The random draw is made only when kWatchedStrikes is 0. Swapping the two tests would
            // use up a draw from the shared seed in other cases and change later random results.
            const bool glance = pvar_read_u16(t, m, rgstate_p::kWatchedStrikes) != 0 ||
                                ps2_randi(ctx.seed, raguard_st_frames(ctx, 150)) == 0;
            if (glance) {
                raguard_st_turn_toward(ctx, m, t[*watched].position, rgstate_s::kGlance, 15);
                return;
            }
        }
    }
    if (t[m].state == rgstate_s::kPause) {
        if (pvar_countdown_u32(t, m, rgstate_p::kCountdown) != 0) {
            // Advance first, then turn: the turn is aimed at the new waypoint, and it clears the
            // mark that allows the advance.
            raguard_st_next_waypoint(ctx, m);
            raguard_st_turn_toward(ctx, m, raguard_st_waypoint(ctx, m), rgstate_s::kWalk, 13);
        }
        return;
    }
    if (!raguard_st_has_patrol(t, m)) {
        // The reaction to the disguise's action, else the turn back to the
        // post's heading. An unlinked guard holds back while its cooldown
        // runs (no draw); otherwise one draw in 120 makes it react.
        bool reacts = false;
        if (raguard_st_disguise_action(ctx, m)) {
            const bool held =
                raguard_st_unlinked(t, m) && pvar_read_u16(t, m, rgstate_p::kDisguiseCooldown) != 0;
            reacts = !held && rand_field15(rand_next(ctx.seed)) % 120 == 0;
        }
        if (reacts) {
            raguard_st_react(ctx, m, rgstate_s::kPost, 0);
            return;
        }
        rarovi_guard_turn_to(ctx, m, rgstate_h::pvar_f32(t, m, rgstate_p::kPostHeading), rgstate_s::kPost, 0);
        return;
    }
    // At a waypoint the guard stays in kPost until its group lets it go on. If the mark is 0, as
    // after an interruption, it goes straight to the pause and then on to the same waypoint.
    if (pvar_read_u32(t, m, rgstate_p::kAtWaypoint) != 0 && !rarovi_guard_may_advance(ctx, m)) return;
    pvar_write_u32(t, m, rgstate_p::kCountdown,
                   wrapping_cast<uint32_t>(raguard_st_frames(
                       ctx, wrapping_cast<int32_t>(pvar_read_u32(t, m, rgstate_p::kPauseFrames)))));
    t[m].state = rgstate_s::kPause;
}

// The checks of a walking guard that has neither arrived nor found a target. Unlike at the post,
// the search keeps the current waypoint, and the disguise reaction comes without a random draw.
void raguard_st_idle_watch(ServicesContext& ctx, uint64_t m, const Ps2Vec& focus) {
    MobyArray& t = ctx.table;
    if (raguard_st_alert(t, m) && raguard_st_aware(t, m)) {
        if (raguard_st_b(t, m, rgstate_p::kSight) != 0) {
            raguard_st_turn_toward(ctx, m, focus, rgstate_s::kAimRight, 3);
        } else {
            pvar_write_u32(t, m, rgstate_p::kCountdown, wrapping_cast<uint32_t>(raguard_st_frames(ctx, 60)));
            rarovi_guard_start_search(ctx, m);
        }
        return;
    }
    if (raguard_st_raised_turn(ctx, m)) return;
    if (raguard_st_disguise_action(ctx, m)) {
        // An unlinked guard in its cooldown leaves here, so it neither reacts nor looks for a
        // fellow to watch while the hero's action lasts.
        if (raguard_st_unlinked(t, m) && pvar_read_u16(t, m, rgstate_p::kDisguiseCooldown) != 0) return;
        raguard_st_react(ctx, m, rgstate_s::kWalk, 13);
        return;
    }
    const uint16_t glance = pvar_read_u16(t, m, rgstate_p::kGlanceCooldown);
    // Counts down by hand and looks around on the call that finds 1 or 0. From 3, two calls leave
    // 2 and then 1, and the third clears it and searches for a fellow.
    if (glance > 1) {
        pvar_write_u16(t, m, rgstate_p::kGlanceCooldown, static_cast<uint16_t>(glance - 1));
        return;
    }
    pvar_write_u16(t, m, rgstate_p::kGlanceCooldown, 0);
    const std::optional<uint64_t> watched = rarovi_guard_find_watch(ctx, m);
    pvar_write_u32(t, m, rgstate_p::kWatched, watched ? wrapping_cast<uint32_t>(*watched + 1) : 0u);
    if (!watched) return;
    if (pvar_read_u16(t, m, rgstate_p::kWatchedStrikes) == 0 && ps2_randi(ctx.seed, raguard_st_frames(ctx, 150)) != 0) {
        return;
    }
    raguard_st_turn_toward(ctx, m, t[*watched].position, rgstate_s::kGlance, 15);
}

// Called from kLook when there is no target the guard is aware of. Once the alert has run out it
// stands down; with sight it turns to the focus; otherwise a patrolling guard searches at its next
// waypoint, and one without a patrol stays in kLook until the alert ends.
void raguard_st_search_or_face(ServicesContext& ctx, uint64_t m, const Ps2Vec& focus) {
    MobyArray& t = ctx.table;
    if (!raguard_st_alert(t, m)) {
        rarovi_guard_stand_down(ctx, m);
        return;
    }
    if (raguard_st_b(t, m, rgstate_p::kSight) != 0) {
        const bool engaged = raguard_st_target(t, m) && raguard_st_aware(t, m);
        raguard_st_turn_toward(ctx, m, focus, engaged ? rgstate_s::kAimRight : rgstate_s::kLook, engaged ? 3 : 0);
        return;
    }
    if (!raguard_st_has_patrol(t, m)) return;
    raguard_st_next_waypoint(ctx, m);
    pvar_write_u32(t, m, rgstate_p::kCountdown, wrapping_cast<uint32_t>(raguard_st_frames(ctx, 60)));
    rarovi_guard_start_search(ctx, m);
}

// States 6 to 8.
void raguard_st_turning(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (raguard_st_target(t, m)) {
        const Ps2Vec target = pvar_read_vec4(t, m, rgstate_p::kTargetPosition);
        if (raguard_st_fold(raguard_st_heading(t, m), raguard_st_angle_to(t, m, target)) < 0.5235988f) {
            rarovi_guard_engage(ctx, m);
            return;
        }
    }
    const uint8_t previous = t[m].anim.current_sequence;
    std::span<const float> table;
    float sign = 1.0f;
    if (previous == 10) table = kRaguardTurnRight;
    if (previous == 11) table = kRaguardTurnRight, sign = -1.0f;
    if (previous == 12) table = kRaguardTurnAround;
    const float start = rgstate_h::pvar_f32(t, m, rgstate_p::kTurnStart);
    const int32_t count = static_cast<int32_t>(table.size());
    if (raguard_st_ended(t, m)) {
        if (!table.empty()) {
            float length = 0.0f;
            const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
            const formats::MobySequence* seq = cls == nullptr ? nullptr : cls->sequence(previous);
            if (seq != nullptr && !seq->frames.empty()) {
                // The last frame's time is in sixteenths, so 480 gives index 30. Without sequence
                // data the length stays 0, and entry 0 puts the heading back to the start angle.
                length = static_cast<float>(anim_frame_time(seq->frames.back())) * 0.0625f;
            }
            const int32_t i = std::clamp(saturating_cast<int32_t>(length), 0, count - 1);
            raguard_st_set_heading(t, m, raguard_st_wrap(start + sign * table[static_cast<size_t>(i)] * kRaguardStDegree));
        }
        t[m].state = raguard_st_b(t, m, rgstate_p::kNextState);
        raguard_st_play(ctx, m, raguard_st_b(t, m, rgstate_p::kNextSequence));
        return;
    }
    // While one sequence blends into another the frame does not belong to this table alone, so the
    // heading waits. The empty test also keeps the clamp below valid, as an empty table would make
    // its upper bound negative.
    if (table.empty() || previous != t[m].anim.target_sequence) return;
    const float frame = moby_anim_frame(ctx, m);
    // The limit is count - 2 because the next entry is read too. In sequence 10, frame 10.5 lies
    // halfway between -43.401 and -49.591 and gives -46.496 degrees; sequence 11 negates it.
    const int32_t i = std::clamp(saturating_cast<int32_t>(frame), 0, count - 2);
    const float a = table[static_cast<size_t>(i)], b = table[static_cast<size_t>(i) + 1];
    const float value = a + (frame - static_cast<float>(i)) * (b - a);
    raguard_st_set_heading(t, m, raguard_st_wrap(start + sign * value * kRaguardStDegree));
}

// Puts a guard that is back at its post into its routine. For a patrolling guard scene_state 0
// makes rarovi_guard_may_advance count it again, and clearing the mark makes it resume at the
// stored waypoint instead of the one after it.
void raguard_st_at_post(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (!raguard_st_has_patrol(t, m)) {
        rarovi_guard_turn_to(ctx, m, rgstate_h::pvar_f32(t, m, rgstate_p::kPostHeading), rgstate_s::kPost, 0);
        return;
    }
    t[m].scene_state = 0;
    pvar_write_u32(t, m, rgstate_p::kAtWaypoint, 0);
    rarovi_guard_face_point(ctx, m, raguard_st_waypoint(ctx, m), rgstate_s::kPost, 0);
}

// Pokes the alarm throughout the stance, but decides what comes next only when the animation ends:
// look around if the hero is in the walk state, else alert the squad, run to the alarm if it is
// this guard's turn, or go on to the stored state.
void raguard_st_stance(ServicesContext& ctx, uint64_t m, const Ps2Vec& focus) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> alarm = raguard_st_alarm(t, m);
    if (alarm) rarovi_guard_poke_alarm(ctx, *alarm);
    if (!raguard_st_ended(t, m)) return;
    if (ctx.hero.state == kRaroviGuardHeroWalkState) {
        t[m].state = rgstate_s::kLook;
        raguard_st_play(ctx, m, 0);
        return;
    }
    rarovi_guard_alert_squad(ctx, m);
    if (alarm && !raguard_st_alarm_on(t, *alarm) && rarovi_guard_run_to_alarm_due(ctx, m)) {
        t[m].state = rgstate_s::kRunToAlarm;
        raguard_st_play(ctx, m, 14, 20);
        return;
    }
    // 255 in either stored byte means leave that part as it is. Aiming is the special case,
    // because it may need a turn to the focus first.
    const uint8_t next = raguard_st_b(t, m, rgstate_p::kNextState);
    if (next == rgstate_s::kAimRight) {
        rarovi_guard_face_point(ctx, m, focus, rgstate_s::kAimRight, 3);
        return;
    }
    if (next != 255) t[m].state = next;
    const uint8_t sequence = raguard_st_b(t, m, rgstate_p::kNextSequence);
    if (sequence != 255) raguard_st_play(ctx, m, sequence);
}

void raguard_st_run_to_alarm(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> alarm = raguard_st_alarm(t, m);
    if (!alarm) return;
    rarovi_guard_poke_alarm(ctx, *alarm);
    const rgstate_h::Vec4 g = rgstate_h::vec(t[m].position), a = rgstate_h::vec(t[*alarm].position);
    const float d = rgstate_h::gap3(g, a);
    Ps2Vec goal = t[m].position;
    if (d != 0.0f) {
        // The goal lies on the line to the alarm, 1.5 short of it: at distance 6.0, k is 4.5 / 6.0
        // = 0.75. The zero test around it prevents a division by zero when both stand on one spot.
        const float k = (d - 1.5f) / d;
        goal = rgstate_h::point(g[0] + (a[0] - g[0]) * k, g[1] + (a[1] - g[1]) * k, g[2] + (a[2] - g[2]) * k, a[3]);
    }
    if (rarovi_guard_walk_to(ctx, m, 0.06666667f, goal)) {
        t[m].state = rgstate_s::kWorkAlarm;
        raguard_st_play(ctx, m, 9);
    }
}

// From frame 12 on the countdown is set again on each call, and once more at the end, so it starts
// running down from the full value only after the guard has finished. Comparing the two sequences
// keeps a frame number from a blend out of the test.
void raguard_st_work_alarm(ServicesContext& ctx, uint64_t m, const Ps2Vec& focus) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> alarm = raguard_st_alarm(t, m);
    if (alarm && t[m].anim.current_sequence == t[m].anim.target_sequence && moby_anim_frame(ctx, m) >= 12.0f) {
        raguard_st_alarm_countdown(ctx, *alarm, 180);
    }
    if (!raguard_st_ended(t, m)) return;
    if (alarm) raguard_st_alarm_countdown(ctx, *alarm, 180);
    rarovi_guard_face_point(ctx, m, focus, rgstate_s::kAfterAlarm, 14);
}

void raguard_st_after_alarm(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const Ps2Vec post = raguard_st_post(t, m);
    // The guard returns to its post before it looks at the alert at all. This gap includes height,
    // unlike the arrival test in rarovi_guard_walk_to, whose result is ignored here.
    if (raguard_st_gap3(t[m].position, post) > 0.2f) {
        rarovi_guard_walk_to(ctx, m, 0.05f, post);
        return;
    }
    if (!raguard_st_alert(t, m)) {
        t[m].scene_state = 0;
        pvar_write_u32(t, m, rgstate_p::kAtWaypoint, 0);
        raguard_st_at_post(ctx, m);
        return;
    }
    const Ps2Vec target = pvar_read_vec4(t, m, rgstate_p::kTargetPosition);
    if (raguard_st_fold(raguard_st_heading(t, m), raguard_st_angle_to(t, m, target)) > kRaguardStQuarter &&
        raguard_st_aware(t, m)) {
        rarovi_guard_face_point(ctx, m, target, rgstate_s::kAimRight, 3);
        return;
    }
    t[m].state = rgstate_s::kLook;
    raguard_st_play(ctx, m, 0);
}

// Prepares the guard's fields and chooses its first state. Returns false after despawning a guard
// whose area path is missing or empty, and the slot must then not be used as this guard any more.
bool raguard_setup(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (raguard_states_path_empty(ctx.game, rgstate_h::pvar_i32(t, m, rgstate_p::kArea))) {
        despawn_moby(ctx, m);
        return false;
    }
    MobyRecord& g = t[m];
    pvar_write_u16(t, m, rgstate_p::kDamageShort, 3);
    rgstate_h::set_pvar_f32(t, m, rgstate_p::kHealth, 3.0f);
    pvar_write_u8(t, m, rgstate_p::kDamageByteA, 2);
    pvar_write_u8(t, m, rgstate_p::kDamageByteB, 0);
    pvar_write_vec4(t, m, rgstate_p::kPost, {g.position.x, g.position.y, g.position.z, g.rotation.z});
    // Keeps the pause at 5 frames or more before scaling: a stored 4 becomes 5, while 30 stays.
    if (pvar_read_u32(t, m, rgstate_p::kPauseFrames) <= 4) pvar_write_u32(t, m, rgstate_p::kPauseFrames, 5);
    // The guard starts as if it had just reached a waypoint, so its first pause ends with a step
    // to the next one, for example from index 0 to 1.
    pvar_write_u32(t, m, rgstate_p::kAtWaypoint, 1);
    g.state = rgstate_s::kPost;
    g.flags = static_cast<uint16_t>(g.flags | moby_flag::kCollected);
    for (uint64_t k = 0; k < 4; ++k) {
        if (rgstate_h::pvar_i32(t, m, rgstate_p::kStartLinks + 4 * k) != -1) g.state = rgstate_s::kWaitStart;
    }
    g.scene_state = 0;
    return true;
}

// One linked moby whose state is above 1 is enough to start the guard; the others need not follow.
void raguard_wait_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    for (uint64_t k = 0; k < 4; ++k) {
        const std::optional<uint64_t> link = raguard_states_link(t, m, rgstate_p::kStartLinks + 4 * k);
        if (link && t[*link].state > 1) {
            t[m].state = rgstate_s::kPost;
            return;
        }
    }
}

// The field is set to -1 even if the link was invalid, so releasing it twice does nothing more. -1
// is also what raguard_st_unlinked looks for.
void raguard_release_at(ServicesContext& ctx, uint64_t m, uint64_t at) {
    const std::optional<uint64_t> link = raguard_states_link(ctx.table, m, at);
    if (link) rarovi_release_linked_moby(ctx, *link);
    pvar_write_u32(ctx.table, m, at, 0xFFFFFFFFu);
}

// The despawn has to be last, because the event, the explosion and the destruction call before it
// still use the moby's slot, and the explosion its position.
void raguard_destroyed(ServicesContext& ctx, uint64_t m) {
    raguard_release_at(ctx, m, rgstate_p::kLinkA);
    raguard_release_at(ctx, m, rgstate_p::kLinkB);
    push_moby_event(ctx, 13, 0, m);
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, m, ctx.table[m].position, -1);
    moby_on_destroyed(ctx, m, 0, -1);
    despawn_moby(ctx, m);
}

// The flights: false when the guard is gone.
bool raguard_flight(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t flags = creature_jump_step(ctx, m, rgstate_p::kLaunch);
    if (t[m].state == rgstate_s::kDeathFlight) {
        // In a death flight any one of the bits 0x100, 0x40 and 0x20 ends in destruction. A thrown
        // guard is treated differently below: 0x20 alone removes it without effects, but 0x60
        // contains 0x40 and goes on to the surface test.
        if ((flags & 0x160u) == 0) return true;
        raguard_destroyed(ctx, m);
        return false;
    }
    if ((flags & 0x120u) != 0 && (flags & 0x40u) == 0) {
        despawn_moby(ctx, m);
        return false;
    }
    if ((flags & 0x40u) == 0) return true;
    const rgstate_h::Vec4 p = rgstate_h::vec(t[m].position);
    // Probes straight down from 0.5 above the guard to height 0.01, so a surface it has sunk into
    // slightly is still found.
    const CollisionResult r =
        collision_segment_query(ctx, rgstate_h::point(p[0], p[1], p[2] + 0.5f, p[3]), rgstate_h::point(p[0], p[1], 0.01f, p[3]),
                                2, 0, 0);
    const int32_t surface = wrapping_cast<int32_t>(r.surface_word);
    // A hit counts only if its surface word is not negative and the low five bits are not all set:
    // 0x20 counts, 0x3F does not. Despite the name, a hit that counts destroys the guard, as does
    // coming down 5.0 or more below its post, such as at 15 for a post at 20.
    const bool ground = r.kind != kHitNone && surface >= 0 && (surface & 0x1F) != 0x1F;
    const float post_height = rgstate_h::pvar_f32(t, m, rgstate_p::kPost + 8);
    if (ground || p[2] <= post_height - 5.0f) {
        raguard_destroyed(ctx, m);
        return false;
    }
    if (ctx.hero.state == kRaroviGuardHeroWalkState) {
        t[m].state = rgstate_s::kLook;
        play_anim_if_new_scaled(ctx, m, 0, 10);
    } else {
        rarovi_guard_engage(ctx, m);
    }
    return true;
}

}  // namespace

// Enters the stance and stores what follows it for raguard_st_stance. Setting kReady makes later
// searches and engagements skip this step.
void rarovi_guard_stance(ServicesContext& ctx, uint64_t slot, uint8_t state, uint8_t sequence) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, slot, rgstate_p::kReady, 1);
    t[slot].state = rgstate_s::kStance;
    pvar_write_u8(t, slot, rgstate_p::kNextState, state);
    pvar_write_u8(t, slot, rgstate_p::kNextSequence, sequence);
    play_anim_if_new_scaled(ctx, slot, 1, 10);
}

// Starts the fight, through the stance the first time and straight into aiming after that. It does
// not turn the guard, so callers that need it to face something use rarovi_guard_face_point
// instead.
void rarovi_guard_engage(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    t[slot].scene_state = 1;
    if (t[slot].pvars[rgstate_p::kReady] == 0) {
        rarovi_guard_stance(ctx, slot, rgstate_s::kAimRight, 3);
        return;
    }
    t[slot].state = rgstate_s::kAimRight;
    play_anim_if_new_scaled(ctx, slot, 3, 10);
}

// Lets go of a linked moby and leaves it in state 2. Its scene_state holds a sound voice, with 255
// for none, and is reset at the end so that the same voice is not released again.
void rarovi_release_linked_moby(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    MobyRecord& l = t[moby];
    l.kept_in_grid = 0;
    moby_mark_spawn_id(ctx, moby);
    if (l.scene_state != 255 && ctx.sound != nullptr) {
        const uint32_t voice = l.scene_state;
        const uint32_t owner = wrapping_cast<uint32_t>(moby);
        // The voice is released only if this moby still owns it, since the number may by then
        // belong to another sound.
        if (ctx.sound->voice_owned(voice, owner)) ctx.sound->release_voice(voice, owner);
    }
    t[moby].state = 2;
    t[moby].scene_state = 255;
}

// Runs one step of the guard's current state. A normal alert goes from the post or walk through
// the stance to aiming, searching or the alarm, then by way of kLook or kAfterAlarm back to the
// post. The result is false when setup or a flight has removed the guard, and the caller must then
// leave the slot alone.
bool rarovi_guard_run_state(ServicesContext& ctx, uint64_t slot, const formats::Ps2Vec& focus) {
    MobyArray& t = ctx.table;
    const uint64_t m = slot;
    switch (t[m].state) {
        case rgstate_s::kSetup: return raguard_setup(ctx, m);
        case rgstate_s::kWaitStart: raguard_wait_start(ctx, m); return true;
        case rgstate_s::kPost:
        case rgstate_s::kPause: raguard_st_post_or_patrol(ctx, m, focus); return true;
        case rgstate_s::kWalk:
            // Arrival is tested before the target, so a guard that reaches its waypoint enters
            // kPost first and engages from there on its next step.
            if (rarovi_guard_walk_to(ctx, m, 0.033333335f, raguard_st_waypoint(ctx, m))) {
                t[m].state = rgstate_s::kPost;
                pvar_write_u32(t, m, rgstate_p::kAtWaypoint, 1);
                raguard_st_play(ctx, m, 0);
            } else if (!raguard_st_target(t, m)) {
                raguard_st_idle_watch(ctx, m, focus);
            } else {
                rarovi_guard_engage(ctx, m);
            }
            return true;
        case rgstate_s::kDisguiseReaction: {
            if (!raguard_st_ended(t, m)) return true;
            // Once both links are released the guard counts as unlinked, and from then on this
            // cooldown holds back further reactions.
            pvar_write_u16(t, m, rgstate_p::kDisguiseCooldown, wrapping_cast<uint16_t>(raguard_st_frames(ctx, 240)));
            raguard_release_at(ctx, m, rgstate_p::kLinkB);
            raguard_release_at(ctx, m, rgstate_p::kLinkA);
            const uint8_t next = raguard_st_b(t, m, rgstate_p::kNextState);
            t[m].state = next;
            if (next == rgstate_s::kWalk) raguard_st_play(ctx, m, 13);
            if (next == rgstate_s::kPost) raguard_st_play(ctx, m, 0);
            return true;
        }
        case rgstate_s::kTurnMinus:
        case rgstate_s::kTurnPlus:
        case rgstate_s::kTurnAround: raguard_st_turning(ctx, m); return true;
        case rgstate_s::kBackToPost:
            if (raguard_st_gap3(t[m].position, raguard_st_post(t, m)) > 0.2f) {
                rarovi_guard_walk_to(ctx, m, 0.033333335f, raguard_st_post(t, m));
            } else {
                raguard_st_at_post(ctx, m);
            }
            return true;
        case rgstate_s::kGlance:
            if (raguard_st_target(t, m)) {
                rarovi_guard_engage(ctx, m);
            } else if (raguard_st_ended(t, m)) {
                t[m].state = rgstate_s::kPost;
                raguard_st_play(ctx, m, 0);
                pvar_write_u16(t, m, rgstate_p::kGlanceCooldown, wrapping_cast<uint16_t>(raguard_st_frames(ctx, 360)));
                // Clearing the mark brings back the angle and distance limits in
                // rarovi_guard_find_watch, which would otherwise stay lifted after the glance.
                pvar_write_u16(t, m, rgstate_p::kWatchedStrikes, 0);
            }
            return true;
        case rgstate_s::kStance: raguard_st_stance(ctx, m, focus); return true;
        case rgstate_s::kLook:
            if (ctx.hero.state == kRaroviGuardHeroWalkState) {
                t[m].state = rgstate_s::kBackToPost;
                raguard_st_play(ctx, m, 13);
                const std::optional<uint64_t> alarm = raguard_st_alarm(t, m);
                if (alarm && raguard_st_alarm_on(t, *alarm)) moby_set_countdown(ctx, *alarm, -1);
            } else if (!raguard_st_target(t, m) || !raguard_st_aware(t, m)) {
                raguard_st_search_or_face(ctx, m, focus);
            } else {
                rarovi_guard_face_point(ctx, m, pvar_read_vec4(t, m, rgstate_p::kTargetPosition), rgstate_s::kAimRight, 3);
            }
            return true;
        case rgstate_s::kSearch:
            // Reaching the waypoint ends the search in kLook, with the mark set so that the next
            // search moves on to another point. On the way a target is engaged, and the walk is
            // given up once the alert has run out.
            if (rarovi_guard_walk_to(ctx, m, 0.058333337f, raguard_st_waypoint(ctx, m))) {
                t[m].state = rgstate_s::kLook;
                pvar_write_u32(t, m, rgstate_p::kAtWaypoint, 1);
                raguard_st_play(ctx, m, 0);
            } else if (raguard_st_target(t, m) && raguard_st_aware(t, m)) {
                rarovi_guard_engage(ctx, m);
            } else if (raguard_st_alert(t, m)) {
                pvar_write_u32(t, m, rgstate_p::kCountdown, wrapping_cast<uint32_t>(raguard_st_frames(ctx, 60)));
            } else {
                rarovi_guard_stand_down(ctx, m);
            }
            return true;
        case rgstate_s::kRunToAlarm: raguard_st_run_to_alarm(ctx, m); return true;
        case rgstate_s::kWorkAlarm: raguard_st_work_alarm(ctx, m, focus); return true;
        case rgstate_s::kAfterAlarm: raguard_st_after_alarm(ctx, m); return true;
        case rgstate_s::kThrown:
        case rgstate_s::kDeathFlight: return raguard_flight(ctx, m);
        // States without a case of their own go to the fire handler, kAimRight among them.
        default: return rarovi_guard_fire_state(ctx, m, focus);
    }
}


}  // namespace qz::game
