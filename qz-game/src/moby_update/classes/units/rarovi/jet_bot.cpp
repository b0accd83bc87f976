// The jet bot's states and movement (see jet_bot.hpp): hidden until woken,
// the flight along its approach path, the leaps between its jump points, the
// salvos, the rest, the walk up to its target and the strike, the knock-back,
// its end and its return. Plain single precision; frame counts through the
// frame-time factor, its products console-exact.
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace rjb_p = rarovi_jet_bot_pvar;
namespace rjb_s = rarovi_jet_bot_state;
namespace rjb_h = creature_host;
using RjbVec = rjb_h::Vec4;

// Hiding clears the wider mask, which is these bits plus 0x1000, and then sets these again, so
// 0x1000 ends up off and the others on.
constexpr uint16_t kRjbHideFlags = 0x0041;
constexpr uint16_t kRjbHiddenFlags = 0x1041;
// Level speed of a leap per tick, and also the longest step along the approach path.
constexpr float kRjbLeapSpeed = 0.20000002f;
// Taken off the upward speed on each leap tick. rarovi_jet_bot_leap solves its arc with the same
// value, so the two have to stay equal in size.
constexpr float kRjbLeapGravity = 0.002777778f;
constexpr float kRjbWalkStep = 0.10833334f;

float rjb_f(const MobyArray& t, uint64_t m, uint64_t at) { return rjb_h::pvar_f32(t, m, at); }
void rjb_set(MobyArray& t, uint64_t m, uint64_t at, float v) { rjb_h::set_pvar_f32(t, m, at, v); }
int32_t rjb_i(const MobyArray& t, uint64_t m, uint64_t at) { return rjb_h::pvar_i32(t, m, at); }
// Stored by bit pattern, so -1, which marks several of these fields as unset, reads back as -1.
void rjb_set_i(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
RjbVec rjb_pos(const MobyArray& t, uint64_t m) { return rjb_h::vec(t[m].position); }
float rjb_heading(const MobyArray& t, uint64_t m) { return rjb_h::f(t[m].rotation.z); }
bool rjb_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
// Compares the target sequence, so a sequence counts as playing as soon as it has been asked for.
bool rjb_playing(const MobyArray& t, uint64_t m, uint8_t s) { return t[m].anim.target_sequence == s; }

// The target link's moby when it names one of the table.
std::optional<uint64_t> rjb_target_slot(const MobyArray& t, uint64_t m) {
    // The link holds slot plus one, so 0 becomes -1 and means no target. Numbers past the end of
    // the table are rejected too.
    const int64_t k = static_cast<int64_t>(rjb_i(t, m, rjb_p::kTargetLink)) - 1;
    if (k < 0 || static_cast<uint64_t>(k) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(k);
}

// L: the linked moby's position, else the stored target T.
RjbVec rjb_live(const MobyArray& t, uint64_t m) {
    if (const std::optional<uint64_t> k = rjb_target_slot(t, m)) return rjb_pos(t, *k);
    return rjb_h::pvar_vec(t, m, rjb_p::kTarget);
}

float rjb_flat(const RjbVec& a, const RjbVec& b) { return rjb_h::flat_gap(a, b); }
bool rjb_no_target(const MobyArray& t, uint64_t m) { return pvar_read_u32(t, m, rjb_p::kTargetStatus) == kNoTarget; }

// Gives null for an index the level does not have, such as -1. The pointer leads into the level's
// own table, so code that needs stable points takes a copy.
const PathPoints* rjb_path(const ServicesContext& ctx, int32_t n) {
    if (!region_index_valid(ctx.game, n)) return nullptr;
    return &ctx.game.path_table[static_cast<size_t>(n)];
}

// frame-time factor x 26, console-exact, an infinity held at the largest float.
float rjb_tick_span(const ServicesContext& ctx) {
    return rjb_h::finite_or_limit(formats::ps2_mul(ctx.game.frame_time_factor, rjb_h::w(26.0f)).to_host());
}

void rjb_hide(MobyRecord& b) {
    b.kept_in_grid = 0;
    b.flags = static_cast<uint16_t>((b.flags & ~kRjbHiddenFlags) | kRjbHideFlags);
}

// Shared end of path flight and leaps. The 15-frame countdown set here is what rjb_landed runs
// down before the bot walks or attacks.
void rjb_land(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = rjb_s::kLanded;
    pvar_write_u32(ctx.table, m, rjb_p::kCountdown, static_cast<uint32_t>(rjb_h::scaled_frames(ctx, 15)));
}

// ---- Setup and waking -------------------------------------------------------------

void rjb_setup(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    rjb_set(t, m, rjb_p::kHitPoints, 12.0f);
    pvar_write_u16(t, m, rjb_p::kHitShort, 12);
    pvar_write_u8(t, m, rjb_p::kHitByte, 3);
    pvar_write_u8(t, m, rjb_p::kHitFlags, static_cast<uint8_t>(t[m].pvars[rjb_p::kHitFlags] | 0x2u));
    rjb_set(t, m, rjb_p::kHitFloat, 6.0f);
    pvar_write_u8(t, m, rjb_p::kHitByteB, 0);
    t[m].activation_distance = 255;
    t[m].spawn_mark = 255;
    rjb_set_i(t, m, rjb_p::kJetVoice, -1);
    rjb_set(t, m, rjb_p::kTurnRate, 0.0f);
    rjb_set(t, m, rjb_p::kHiddenSight, 90.0f);
    // One draw from the shared random seed sets this flag on about half of the bots. Adding or
    // removing a draw here would shift the random numbers that follow.
    if ((rand_next(ctx.seed) & 1u) != 0) t[m].flags = static_cast<uint16_t>(t[m].flags | 0x8000u);
    rjb_hide(t[m]);
    // Leaping needs both jump sets. If either is missing, this switch stops
    // rarovi_jet_bot_next_leap and the set changes in the salvo and knock-back states.
    if (rjb_i(t, m, rjb_p::kJumpSetA) == -1 || rjb_i(t, m, rjb_p::kJumpSetB) == -1) rjb_set_i(t, m, rjb_p::kNoLeap, 1);
    if (const PathPoints* p = rjb_path(ctx, rjb_i(t, m, rjb_p::kApproach)); p != nullptr && !p->empty()) {
        t[m].position = p->front();
    }
    t[m].state = rjb_s::kHidden;
    if (!rjb_playing(t, m, 0)) moby_play_anim(ctx, m, 0, 0, 5);
}

// An area of -1 means no restriction and passes. Other negative numbers fail before the cast to
// unsigned could turn them into huge indices. The test uses the hero's x and y, so height does not
// matter.
bool rjb_hero_in_area(ServicesContext& ctx, int32_t area) {
    if (area == -1) return true;
    if (area < 0) return false;
    return region_contains(ctx, static_cast<uint64_t>(area), rjb_h::f(ctx.hero.position.x), rjb_h::f(ctx.hero.position.y));
}

// Waking has two stages. First the bot is made visible, by its group being finished or by the hero
// standing in the wake volume; then it takes off once it also has a target, a path and the hero in
// its guard area.
void rjb_hidden(ServicesContext& ctx, uint64_t m, uint8_t body) {
    MobyArray& t = ctx.table;
    const int32_t group = rjb_i(t, m, rjb_p::kWakeGroup);
    bool awake = false;
    if (group != -1) {
        // While members of the wake group are still counted, nothing else in this state runs.
        // Without a group the level volume decides instead.
        if (group_count_alive(ctx, group, rjb_s::kGone) != 0) return;
        awake = true;
    } else {
        const Ps2Vec& h = ctx.hero.position;
        awake = point_in_level_cuboid(ctx, rjb_i(t, m, rjb_p::kWakeView),
                                      {rjb_h::f(h.x), rjb_h::f(h.y), rjb_h::f(h.z)});
    }
    if (awake && body == 2) {
        t[m].flags = static_cast<uint16_t>((t[m].flags & ~kRjbHiddenFlags) | moby_flag::kCollected);
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[m].class_id);
        // Restores the class's own grid setting, which hiding had cleared. A class without a
        // template leaves it at 0.
        t[m].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    }
    const int32_t path = rjb_i(t, m, rjb_p::kApproach);
    // The collected flag stays set between ticks, so a bot shown earlier can take off even if the
    // hero has since left the wake volume.
    if (rjb_no_target(t, m) || path == -1 || body != 2 || (t[m].flags & moby_flag::kCollected) == 0) return;
    // Being shown is undone when the hero is outside the guard area, so the bot has to wake again.
    if (!rjb_hero_in_area(ctx, rjb_i(t, m, rjb_p::kGuardArea))) {
        rjb_hide(t[m]);
        return;
    }
    t[m].state = rjb_s::kPathFlight;
    rarovi_jet_bot_play(ctx, m, 4, 20);
    // The segment lengths go into the level's own list, all but the last two.
    if (PathPoints* level = region_index_valid(ctx.game, path) ? &ctx.game.path_table[static_cast<size_t>(path)] : nullptr) {
        const PathPoints copy = *level;
        // Written as i + 2 rather than size - 2 because the size is unsigned and would wrap on
        // lists of fewer than two points. Five points give lengths to points 0, 1 and 2.
        for (size_t i = 0; i + 2 < copy.size(); ++i) {
            (*level)[i].w = rjb_h::w(rjb_h::gap3(rjb_h::vec(copy[i]), rjb_h::vec(copy[i + 1])));
        }
        if (!copy.empty()) t[m].position = copy.front();
    }
}

// ---- Flight and leaps -----------------------------------------------------------------

// True while the jets burn on this tick.
bool rjb_path_flight(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const PathPoints* level = rjb_path(ctx, rjb_i(t, m, rjb_p::kApproach));
    if (level == nullptr || level->size() < 2) return false;
    const PathPoints copy = *level;
    const int64_t n = static_cast<int64_t>(copy.size());
    std::vector<SplinePoint> points;
    points.reserve(copy.size());
    for (const Ps2Vec& p : copy) points.push_back({rjb_h::f(p.x), rjb_h::f(p.y), rjb_h::f(p.z), rjb_h::f(p.w)});
    const RjbVec here = rjb_pos(t, m);
    const std::optional<SplineNearest> near =
        spline_nearest(points, copy.size(), false, 1000.0f, 5.0f, 0.0f, SplineVec{here[0], here[1], here[2]});
    const int32_t i = near ? near->index : 0;
    const float d = near ? near->distance : 0.0f;
    // The look-ahead measures every segment by the first one's length.
    const float length = points[0].length;
    // With a first length of 10, nearest index 3 and a distance of 4, ahead is 36, k is 3, and the
    // goal lies 60 percent of the way from point 3 to point 4.
    const float ahead = (static_cast<float>(i) * length + d) + 2.0f;
    int64_t k = saturating_cast<int32_t>(ahead / length);
    // A negative first length (level data the take-off does not overwrite)
    // would name a point before the first: held at the first.
    if (k < 0) k = 0;
    if (k < n - 1) {
        const RjbVec last = rjb_h::vec(copy.back());
        if (kRjbLeapSpeed / rjb_tick_span(ctx) > rjb_h::gap3(here, last)) rarovi_jet_bot_play(ctx, m, 5, 6);
        const RjbVec goal = vec4_lerp(rjb_h::vec(copy[static_cast<size_t>(k)]), rjb_h::vec(copy[static_cast<size_t>(k + 1)]),
                                      (ahead - static_cast<float>(k) * length) / length);
        // The heading is left alone near the end of the path. With 20 points it steers up to k =
        // 10, and a path of nine points or fewer is flown without turning.
        if (k + 1 < n - 8) {
            const RjbVec facing = rjb_h::vec(copy[static_cast<size_t>(k + 1)]);
            const float a = creature_angle_to(here[0], here[1], facing[0], facing[1]);
            moby_turn_damped(ctx, m, a, 0.01f, 0.3f, 0.1f, rjb_p::kTurnRate);
        }
        const std::array<float, 3> delta{goal[0] - here[0], goal[1] - here[1], goal[2] - here[2]};
        const float dist = host::sqrt_f32(rjb_h::dot3(delta, delta));
        if (dist != 0.0f) {
            // The step is cut to the remaining distance, so the bot does not shoot past its goal
            // point.
            const float s = (dist < kRjbLeapSpeed ? dist : kRjbLeapSpeed) / dist;
            t[m].position = rjb_h::point(here[0] + delta[0] * s, here[1] + delta[1] * s, here[2] + delta[2] * s,
                                         here[3]);
        }
        return true;
    }
    const float ground = rarovi_jet_bot_ground_below(ctx, {here[0], here[1], here[2]});
    // Raises the bot when it has ended up under the ground but does not pull it down when it is
    // above.
    if (ground > here[2]) t[m].position.z = rjb_h::w(ground);
    rjb_land(ctx, m);
    return false;
}

// One tick of the arc set up by rarovi_jet_bot_leap. The position moves with the current velocity
// first and gravity is applied afterwards, for the next tick.
void rjb_leap_step(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (rjb_playing(t, m, 3) && rjb_ended(t, m)) rarovi_jet_bot_play(ctx, m, 4, 6);
    RjbVec v = rjb_h::pvar_vec(t, m, rjb_p::kLeapVelocity);
    const RjbVec p = rjb_pos(t, m);
    const float z = p[2] + v[2];
    t[m].position = rjb_h::point(p[0] + v[0], p[1] + v[1], z, p[3]);
    v[2] = v[2] - kRjbLeapGravity;
    rjb_h::set_pvar_vec(t, m, rjb_p::kLeapVelocity, v);
    // Ground is looked for on the way down alone, otherwise the ground the bot has just left could
    // end the leap at once.
    if (!(v[2] < 0.0f)) return;
    // The search starts one unit above the new position, so ground the bot has already sunk into a
    // little is still found.
    const float ground = rarovi_jet_bot_ground_below(ctx, {p[0] + v[0], p[1] + v[1], z + 1.0f});
    const float span = rjb_tick_span(ctx);
    if ((0.001388889f * span) * span + v[2] * span > z - ground) rarovi_jet_bot_play(ctx, m, 5, 6);
    if (ground > z) {
        t[m].position.z = rjb_h::w(ground);
        rjb_land(ctx, m);
    }
}

// ---- On foot -------------------------------------------------------------------------

void rjb_landed(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (!rjb_playing(t, m, 0) && rjb_ended(t, m)) rarovi_jet_bot_play(ctx, m, 0, 20);
    // Comes before the countdown, so the landing delay does not run while there is no target.
    if (rjb_no_target(t, m)) return;
    rarovi_jet_bot_face_target(ctx, m);
    if (pvar_countdown_u32(t, m, rjb_p::kCountdown) != 0) rarovi_jet_bot_try_walk(ctx, m, true);
}

// Sends one shot from joint 0 toward the target and counts it. The aim point is half a unit above
// the target's position.
void rjb_fire(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const RjbVec live = rjb_live(t, m);
    const HostVec4 j = moby_joint_world(ctx, m, 0);
    const std::array<float, 3> d{live[0] - j[0], live[1] - j[1], (live[2] - j[2]) + 0.5f};
    const float len = host::sqrt_f32(rjb_h::dot3(d, d));
    std::array<float, 2> v{};
    // The scale uses the full three-dimensional length, but the vertical part is then dropped. An
    // offset of (3, 0, 4) has length 5 and gives a level velocity of 0.3 instead of 0.5, so a shot
    // at a much higher or lower target is slower.
    if (len != 0.0f) v = {d[0] * 0.5f / len, d[1] * 0.5f / len};
    const std::optional<uint64_t> target = rjb_target_slot(t, m);
    // The flag tells a real target in slot 0 from no target, since both pass 0 as the slot.
    spawn_class819(ctx, rjb_h::w(3.0f), rjb_h::point(v[0], v[1], 0.0f), rjb_h::words(j), m, target.has_value(),
                   target.value_or(0), rjb_h::scaled_frames(ctx, 180));
    const float flat = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    std::array<float, 2> ahead{};
    // Puts the burst three units in front of the joint along the shot's level direction. With no
    // level direction it stays at the joint.
    if (flat != 0.0f) ahead = {v[0] / flat * 3.0f, v[1] / flat * 3.0f};
    spawn_particle_type44_burst2(ctx, m, {rjb_h::w(j[0] + ahead[0]), rjb_h::w(j[1] + ahead[1]), rjb_h::w(j[2])});
    pvar_write_u32(t, m, rjb_p::kShots, pvar_read_u32(t, m, rjb_p::kShots) + 1);
}

// Turns seconds into ticks at 60 per second times the frame-time factor, so 2 seconds at a factor
// of 1 is 120. Written as not at least 1, the test turns both short times and a NaN into 0.
int32_t rjb_rest_frames(const ServicesContext& ctx, float seconds) {
    const float v = formats::ps2_mul(rjb_h::w(seconds * 60.0f), ctx.game.frame_time_factor).to_host();
    if (!(v >= 1.0f)) return 0;
    return saturating_cast<int32_t>(v);
}

// Sequence 6 leads into sequence 7, which fires when its frame 0 is reached. The order matters: a
// firing tick returns early, so ending the salvo, walking and leaping are considered on the ticks
// between shots.
void rjb_salvo(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (rjb_playing(t, m, 6) && rjb_ended(t, m)) {
        rarovi_jet_bot_play(ctx, m, 7, 5);
        t[m].anim.speed = rjb_h::w(1.0f);
    }
    if (rjb_no_target(t, m)) {
        t[m].state = rjb_s::kLanded;
        rarovi_jet_bot_play(ctx, m, 0, 20);
        return;
    }
    rarovi_jet_bot_face_target(ctx, m);
    if (rjb_playing(t, m, 7) && anim_frame_reached(ctx, m, 0.0f)) {
        rjb_fire(ctx, m);
        return;
    }
    // The count has to pass 5, so at least six shots are fired, and the running animation is
    // allowed to end before the rest begins.
    if (pvar_read_u32(t, m, rjb_p::kShots) > 5 && rjb_ended(t, m)) {
        t[m].state = rjb_s::kRest;
        rarovi_jet_bot_play(ctx, m, 0, 10);
        pvar_write_u32(t, m, rjb_p::kCountdown,
                       static_cast<uint32_t>(rjb_rest_frames(ctx, rjb_f(t, m, rjb_p::kRestSeconds))));
        return;
    }
    // A target within 20 units interrupts the salvo for a walk. The shot count does not need
    // clearing here because rarovi_jet_bot_to_attack resets it for the next salvo.
    if (rarovi_jet_bot_try_walk(ctx, m, false) || rjb_i(t, m, rjb_p::kStandStill) != 0) return;
    // A bot that has been hit while its target is more than 10 units away moves to its other jump
    // set, if leaping is allowed.
    if (rjb_flat(rjb_pos(t, m), rjb_live(t, m)) > 10.0f && rjb_i(t, m, rjb_p::kHitThisTick) != 0 &&
        rjb_i(t, m, rjb_p::kNoLeap) == 0) {
        rarovi_jet_bot_switch_set(ctx, m, false);
    }
}

void rjb_rest(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (rjb_no_target(t, m)) {
        rarovi_jet_bot_to_idle(ctx, m);
        return;
    }
    rarovi_jet_bot_face_target(ctx, m);
    // The leap call has to stay last in this condition, because it starts the leap when it
    // succeeds. If no jump point is left it returns false and the rest simply goes on.
    if (rjb_i(t, m, rjb_p::kStandStill) == 0 && rjb_flat(rjb_pos(t, m), rjb_live(t, m)) < 8.0f &&
        rarovi_jet_bot_next_leap(ctx, m)) {
        return;
    }
    if (pvar_countdown_u32(t, m, rjb_p::kCountdown) != 0) rarovi_jet_bot_to_attack(ctx, m);
}

// Turns and takes one ground step toward the approach point, even on the tick where the target is
// lost or the strike begins, because those cases set the state and carry on.
void rjb_walk(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const RjbVec here = rjb_pos(t, m);
    const RjbVec live = rjb_live(t, m);
    float angle = creature_angle_to(here[0], here[1], live[0], live[1]);
    RjbVec dest = live;
    if (rjb_no_target(t, m)) {
        t[m].state = rjb_s::kLanded;
        rarovi_jet_bot_play(ctx, m, 0, 20);
    } else {
        const RaroviJetBotApproach a = rarovi_jet_bot_approach_point(ctx, m);
        angle = a.angle;
        dest = a.destination;
        // Uses the target's live position, while the approach point is built from the stored one.
        if (rjb_flat(here, live) < 12.0f) {
            t[m].state = rjb_s::kStrike;
            rarovi_jet_bot_play(ctx, m, 2, 10);
        }
    }
    moby_turn_damped(ctx, m, angle, 0.00029088825f, 0.00087266474f, 0.052359883f, rjb_p::kTurnRate);
    const std::array<float, 3> delta{dest[0] - here[0], dest[1] - here[1], dest[2] - here[2]};
    const float dist = host::sqrt_f32(rjb_h::dot3(delta, delta));
    HostPoint4 current = here;
    HostPoint4 wanted = here;
    if (dist != 0.0f) {
        // The step has a fixed length. With a target this does not overshoot, because the approach
        // point is either the bot's own position, giving no step, or at least one unit away.
        for (size_t k = 0; k < 3; ++k) wanted[k] = here[k] + delta[k] * kRjbWalkStep / dist;
    }
    const uint32_t ok = creature_ground_step(ctx, m, {2.25f, 1.75f, 0.5f, 0.5235988f}, current, &wanted, 1);
    // Taken after creature_ground_step, which gets wanted by pointer and can correct it. The
    // fourth component is kept from the old position.
    t[m].position = rjb_h::point(wanted[0], wanted[1], wanted[2], here[3]);
    const int32_t region = rjb_i(t, m, rjb_p::kJumpSet);
    const bool inside = ok != 0 && region >= 0 && region_contains(ctx, static_cast<uint64_t>(region), wanted[0], wanted[1]);
    // Comes after the strike check, so a bot that is stopped on the tick it would begin a strike
    // ends up in the landed state instead.
    if (ok == 0 || inside) {
        t[m].state = rjb_s::kLanded;
        rarovi_jet_bot_play(ctx, m, 0, 12);
    }
}

// Keeps facing the target through the whole swing. When the animation ends, a target still within
// 12 units makes the bot leap on to its next jump point; otherwise it goes back to the landed
// state.
void rjb_strike(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    rarovi_jet_bot_face_target(ctx, m);
    if (rjb_ended(t, m)) {
        if (rjb_flat(rjb_pos(t, m), rjb_live(t, m)) < 12.0f) {
            (void)rarovi_jet_bot_next_leap(ctx, m);
        } else {
            t[m].state = rjb_s::kLanded;
            rarovi_jet_bot_play(ctx, m, 0, 20);
        }
        return;
    }
    const uint8_t frame = t[m].anim.current_frame;
    // The swing does harm on frames 17 to 24, both included.
    if (frame < 17 || frame > 24) return;
    const float h = rjb_heading(t, m);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    // The hit pushes along the bot's heading, level with the ground, whatever the joint is doing.
    hit.direction = rjb_h::point(host::cos_f32(h), host::sin_f32(h), 0.0f);
    hit.direction_present = 1;
    hit.hit_kind = 0x10007;
    hit.strength = rjb_h::w(4.0f);
    hit.hit_value = static_cast<int16_t>(t[m].class_id);
    const HostVec4 joint = moby_joint_world(ctx, m, 1);
    const Ps2Vec j = rjb_h::words(joint);
    (void)collision_query_ctx(ctx, rjb_h::w(2.5f), j, 9, 1, m, hit);
    const RjbVec p = rjb_pos(t, m);
    (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, rjb_h::point(p[0], p[1], p[2] + 0.5f, p[3]),
                             j, 0, 1, m, hit);
    const Ps2Vec before = pvar_read_vec4(t, m, rjb_p::kStrikeJoint);
    collision_sweep_steps(ctx, before, j, before, before, m, hit, 5);
    // Stored after the sweep, so the next tick's sweep starts where this one ended. Stored
    // earlier, the sweep would have no length.
    pvar_write_vec4(t, m, rjb_p::kStrikeJoint, j);
}

// A bot that stands still just plays its animation out, while others are also moved by the jump
// step. Afterwards the bot leaps to its other set, or goes idle if it may not leap.
void rjb_knocked_back(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    bool over = false;
    if (rjb_i(t, m, rjb_p::kStandStill) != 0) {
        t[m].anim.speed = rjb_h::w(1.0f);
        over = rjb_ended(t, m);
    } else {
        over = (creature_jump_step(ctx, m, rjb_p::kMotion) & jump_bits::kAnimEnded) != 0;
    }
    if (!over) return;
    if (rjb_i(t, m, rjb_p::kNoLeap) != 0) {
        rarovi_jet_bot_to_idle(ctx, m);
    } else {
        rarovi_jet_bot_switch_set(ctx, m, true);
    }
}

void rjb_destroyed(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const MobyRecord& b = t[m];
    const Ps2Vec at = b.position, turn = b.rotation;
    // Thrown backward along the first matrix row and upward. A row of (1, 0, 0) gives (-0.045, 0,
    // 0.18).
    const Ps2Vec v = rjb_h::point(-0.045f * rjb_h::f(b.matrix[0]), -0.045f * rjb_h::f(b.matrix[1]),
                                  -0.045f * rjb_h::f(b.matrix[2]) + 0.18f);
    const int32_t life = rjb_h::scaled_frames(ctx, 90);
    for (const uint16_t c : {uint16_t{1610}, uint16_t{1611}}) {
        // Fresh copies for each piece keep the second throw independent of anything the first call
        // does to its arguments.
        Ps2Vec velocity = v, spin{};
        (void)spawn_moby_spread(ctx, m, c, at, turn, life, 0, velocity, spin, Ps2Vec{});
    }
    Ps2Vec still{}, spin{};
    (void)spawn_moby_spread(ctx, m, 1612, at, turn, 0, 0, still, spin, Ps2Vec{});
    spawn_debris_set(ctx, m, 1961, 1, 2, 4, 2, false);
    // The bot's slot is kept rather than freed here, so rjb_gone can later bring it back.
    t[m].state = rjb_s::kGone;
}

// Repeats on each update while the bot is gone. Taking its spawn id out of both respawn lists more
// than once does no harm, since erasing an absent entry changes nothing.
void rjb_gone(ServicesContext& ctx, uint64_t m, uint8_t body) {
    MobyArray& t = ctx.table;
    t[m].kept_in_grid = 0;
    t[m].flags = static_cast<uint16_t>((t[m].flags & ~moby_flag::kCollected) | kRjbHideFlags);
    pvar_write_u8(t, m, rjb_p::kShown, 0);
    moby_forget_spawn_id(ctx, m);
    ctx.game.respawn_ids.erase(t[m].spawn_id);
    ctx.game.pending_respawn_ids.erase(t[m].spawn_id);
    // The one way back from this state. The general check in rarovi_jet_bot_update skips gone
    // bots, so this handler watches the body value itself and restarts them at setup.
    if (body != 2) t[m].state = rjb_s::kSetup;
}

}  // namespace

// Asking again for the sequence already in use does nothing, so state handlers can call this on
// each tick without restarting the animation. The blend is given in frames and scaled to the frame
// time here.
void rarovi_jet_bot_play(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t blend) {
    if (rjb_playing(ctx.table, slot, sequence)) return;
    moby_play_anim(ctx, slot, sequence, 0, rjb_h::scaled_frames(ctx, blend));
}

void rarovi_jet_bot_face_target(ServicesContext& ctx, uint64_t slot) {
    const RjbVec here = rjb_pos(ctx.table, slot);
    const RjbVec live = rjb_live(ctx.table, slot);
    const float a = creature_angle_to(here[0], here[1], live[0], live[1]);
    // Works on the same stored turn rate as the damped turns of the path flight and the walk, so
    // turning speed carries over from one state to the next.
    moby_seek_angle(ctx, slot, a, 0.0024240687f, 0.0024240687f, 0.20943953f, rjb_p::kTurnRate);
}

// Solves an arc that reaches the point at a fixed level speed. A point 10 units away takes 10 /
// 0.2 = 50 ticks and needs an upward speed of 0.002777778 * 50 / 2, about 0.069. If it is also 5
// units higher, 5 / 50 = 0.1 is added.
void rarovi_jet_bot_leap(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& point) {
    MobyArray& t = ctx.table;
    t[slot].state = rjb_s::kLeap;
    pvar_write_u32(t, slot, rjb_p::kCountdown, 0);
    rarovi_jet_bot_play(ctx, slot, 3, 20);
    const RjbVec p = rjb_pos(t, slot);
    const float dx = point[0] - p[0], dy = point[1] - p[1];
    const float h = host::sqrt_f32(dx * dx + dy * dy);
    const float n = h / kRjbLeapSpeed;
    RjbVec v{};
    if (h != 0.0f) {
        v[0] = dx / h * kRjbLeapSpeed;
        v[1] = dy / h * kRjbLeapSpeed;
    }
    // With no level distance there is no flight time to divide by, so the velocity stays zero and
    // the bot simply drops under gravity.
    if (n != 0.0f) v[2] = -(((-kRjbLeapGravity * n) * n) * 0.5f + (p[2] - point[2])) / n;
    rjb_h::set_pvar_vec(t, slot, rjb_p::kLeapVelocity, v);
}

// Set numbers below 1 choose set A and others set B. A negative index is read as 0. A missing set
// or an index past its end gives the bot's own position, so a leap there goes straight down.
std::array<float, 3> rarovi_jet_bot_jump_point(const ServicesContext& ctx, uint64_t slot, int32_t set, int32_t index) {
    const MobyArray& t = ctx.table;
    const int32_t region = rjb_i(t, slot, set < 1 ? rjb_p::kJumpSetA : rjb_p::kJumpSetB);
    const size_t k = index < 0 ? 0 : static_cast<size_t>(index);
    const PathPoints* points = rjb_path(ctx, region);
    const RjbVec p = (points != nullptr && k < points->size()) ? rjb_h::vec((*points)[k]) : rjb_pos(t, slot);
    return {p[0], p[1], p[2]};
}

bool rarovi_jet_bot_next_leap(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (rjb_i(t, slot, rjb_p::kNoLeap) != 0) return false;
    const int32_t set = rjb_i(t, slot, rjb_p::kJumpSet);
    const PathPoints* points = rjb_path(ctx, rjb_i(t, slot, set < 1 ? rjb_p::kJumpSetA : rjb_p::kJumpSetB));
    const int64_t count = points != nullptr ? static_cast<int64_t>(points->size()) : 0;
    const int32_t index = rjb_i(t, slot, rjb_p::kJumpPoint);
    // With four points the last leap is from index 2 to 3; at 3 it returns false and changes
    // nothing. Signed 64-bit values let an empty set give -1 here instead of wrapping.
    if (!(int64_t{index} < count - 1)) return false;
    rjb_set_i(t, slot, rjb_p::kJumpPoint, index + 1);
    rarovi_jet_bot_leap(ctx, slot, rarovi_jet_bot_jump_point(ctx, slot, set, index + 1));
    return true;
}

// Swaps to the other set but keeps the point index, so the bot goes to the matching point there.
// With snap the target height comes from the ground below that point rather than from the point
// itself.
void rarovi_jet_bot_switch_set(ServicesContext& ctx, uint64_t slot, bool snap) {
    MobyArray& t = ctx.table;
    const int32_t set = rjb_i(t, slot, rjb_p::kJumpSet) == 0 ? 1 : 0;
    rjb_set_i(t, slot, rjb_p::kJumpSet, set);
    std::array<float, 3> p = rarovi_jet_bot_jump_point(ctx, slot, set, rjb_i(t, slot, rjb_p::kJumpPoint));
    if (snap) p[2] = rarovi_jet_bot_ground_below(ctx, p);
    rarovi_jet_bot_leap(ctx, slot, p);
}

// The bot closest to the target walks straight to it while the others keep a ring of about 10
// units and spread out, so they do not all crowd in together.
RaroviJetBotApproach rarovi_jet_bot_approach_point(ServicesContext& ctx, uint64_t slot) {
    const MobyArray& t = ctx.table;
    const RjbVec here = rjb_pos(t, slot);
    const RjbVec target = rjb_h::pvar_vec(t, slot, rjb_p::kTarget);
    const float mine = rjb_flat(here, target);
    std::array<float, 3> push{};
    float weight = 0.0f;
    bool closest = true;
    for (uint64_t s = 0; s < t.size(); ++s) {
        if (s == slot || t[s].class_id != t[slot].class_id || t[s].state >= 253) continue;
        const RjbVec other = rjb_pos(t, s);
        // Each neighbour within 3 units pushes with weight 6, and the weight is also added to the
        // divisor so that several neighbours are averaged.
        if (rjb_flat(here, other) < 3.0f) {
            for (size_t k = 0; k < 3; ++k) push[k] += 6.0f * (here[k] - other[k]);
            weight += 6.0f;
        }
        if (rjb_flat(other, target) < mine) closest = false;
    }
    RjbVec dest = here;
    if (closest) {
        if (!(mine < 1.0f)) dest = target;
    } else {
        float factor = 0.0f;
        if (mine < 9.5f) factor = 100.0f;
        else if (mine > 10.5f) factor = -100.0f;
        // The divisor is above zero here, because this branch needs another bot strictly nearer to
        // the target. At 20 units on level ground without neighbours the factor is -100 / 20 = -5,
        // the pull is 100 long, and dividing by 10 moves the point 10 units inward, onto the ring.
        factor = factor / rjb_h::gap3(here, target);
        RjbVec d = here;
        for (size_t k = 0; k < 3; ++k) d[k] = here[k] + (push[k] + (here[k] - target[k]) * factor) / (weight + 10.0f);
        // Moves of less than one unit are dropped, so a bot that is already well placed stands
        // still.
        if (!(rjb_flat(here, d) < 1.0f)) dest = d;
    }
    // A bot that stays where it is has no direction of travel, so it faces the target instead.
    const RjbVec toward = rjb_flat(here, dest) < 1.0f ? target : dest;
    return {creature_angle_to(here[0], here[1], toward[0], toward[1]), dest};
}

void rarovi_jet_bot_to_attack(ServicesContext& ctx, uint64_t slot) {
    ctx.table[slot].state = rjb_s::kSalvo;
    rarovi_jet_bot_play(ctx, slot, 6, 20);
    pvar_write_u32(ctx.table, slot, rjb_p::kShots, 0);
}

// Unlike rjb_land this sets no countdown, so the landed state continues with whatever the field
// already holds.
void rarovi_jet_bot_to_idle(ServicesContext& ctx, uint64_t slot) {
    ctx.table[slot].state = rjb_s::kLanded;
    rarovi_jet_bot_play(ctx, slot, 0, 20);
}

// Returns true when a walk was started. With fallback set it may start an attack instead and still
// return false, so false does not mean that the state is unchanged.
bool rarovi_jet_bot_try_walk(ServicesContext& ctx, uint64_t slot, bool fallback) {
    MobyArray& t = ctx.table;
    if (rjb_i(t, slot, rjb_p::kStandStill) == 0 && rjb_flat(rjb_pos(t, slot), rjb_live(t, slot)) < 20.0f) {
        t[slot].state = rjb_s::kWalk;
        rarovi_jet_bot_play(ctx, slot, 1, 10);
        return true;
    }
    if (fallback) rarovi_jet_bot_to_attack(ctx, slot);
    return false;
}

void rarovi_jet_bot_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Comes first because the calls after it read and write the bot's own variables.
    pvar_extend(t, slot, rjb_p::kBlock);
    rarovi_jet_bot_sense(ctx, slot);
    // Read after the sensing call, so a state set there is handled in this same update. A state
    // set by a handler below waits for the next one.
    const uint8_t state = t[slot].state;
    if (state > 252) return;
    const uint8_t body = hero_body_override(ctx);
    // A body value other than 2 sends the bot back to hidden from any state but setup and gone,
    // and stops its jet sound, which would otherwise have nothing left to end it on this path.
    if (state != rjb_s::kSetup && state != rjb_s::kGone && body != 2) {
        t[slot].kept_in_grid = 0;
        t[slot].flags = static_cast<uint16_t>(t[slot].flags | kRjbHideFlags);
        rarovi_jet_bot_stop_jet_sound(ctx, slot);
        t[slot].flags = static_cast<uint16_t>(t[slot].flags & ~moby_flag::kCollected);
        t[slot].state = rjb_s::kHidden;
        pvar_write_u8(t, slot, rjb_p::kShown, 0);
        return;
    }
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, slot, 6, slot, rjb_p::kHeadManip);
    bool jets = false;
    switch (state) {
    case rjb_s::kSetup: rjb_setup(ctx, slot); break;
    case rjb_s::kHidden: rjb_hidden(ctx, slot, body); break;
    case rjb_s::kPathFlight: jets = rjb_path_flight(ctx, slot); break;
    case rjb_s::kLeap:
        rjb_leap_step(ctx, slot);
        // The jets burn on the landing tick too, since the state may change inside the step but
        // the argument is fixed.
        rarovi_jet_bot_jets(ctx, slot, true);
        return;
    case rjb_s::kLanded: rjb_landed(ctx, slot); break;
    case rjb_s::kSalvo: rjb_salvo(ctx, slot); break;
    case rjb_s::kRest: rjb_rest(ctx, slot); break;
    case rjb_s::kWalk: rjb_walk(ctx, slot); break;
    case rjb_s::kStrike: rjb_strike(ctx, slot); break;
    case rjb_s::kKnockedBack: rjb_knocked_back(ctx, slot); break;
    case rjb_s::kDestroyed: rjb_destroyed(ctx, slot); return;
    case rjb_s::kGone: rjb_gone(ctx, slot, body); return;
    default: break;
    }
    // Also runs with jets off, so the states on foot reach the jet handling and can shut it down.
    // Destroyed and gone return before this.
    rarovi_jet_bot_jets(ctx, slot, jets);
}

}  // namespace qz::game
