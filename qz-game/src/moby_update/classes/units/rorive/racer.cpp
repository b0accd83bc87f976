// The level-5 hover racer (see racer.hpp): its start, the wait for the ride,
// and the racing tick (track routines, jump and trick animations, steering,
// the move, obstacles, ground and gravity, speed, lean, bob, the rider).
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"

#include <algorithm>
#include <limits>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rrp = rorive_racer_pvar;
using host_words::f;
using host_words::h;

// Vertical speed lost per airborne tick. racer_landing_frames holds the same value, its half and
// its double as literals, so a change here must be carried over there.
constexpr float kRacerGravity = 0.0058333334f;
// Limits the turn rate before the joint factors multiply it: 2.5 degrees in radians, so the
// strongest factor, 50, gives an angle of at most about 2.18.
constexpr float kRacerLeanLimit = 0.043633234f;
// Marks that no trick is running; the tricks themselves are sequences 1 to 4, so the two can't
// collide.
constexpr uint16_t kRacerNoTrick = 0xffff;

float racer_f32(const MobyArray& t, uint64_t m, uint64_t at) { return h(pvar_read_word(t, m, at)); }
void racer_set_f32(MobyArray& t, uint64_t m, uint64_t at, float v) { pvar_write_f32(t, m, at, f(v)); }
int32_t racer_i32(const MobyArray& t, uint64_t m, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, m, at)); }
int32_t racer_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The rider's row, when the racer keeps one inside the table.
bool racer_rider(const MobyArray& t, uint64_t m, uint64_t& rider) {
    const uint32_t kept = pvar_read_u32(t, m, rrp::kRider);
    // The block keeps the slot plus one, so 0 means no rider. On false the caller's `rider` is
    // left untouched and must not be used.
    if (kept == 0 || kept - 1u >= t.size()) return false;
    rider = kept - 1u;
    return true;
}

// The hero's standing words of the board race: the race timer, the word
// kept for racer n (the hero record keeps one for all of them) and the
// hero's own race word.
int32_t racer_race_timer(const HeroRecord& hero) { return wrapping_cast<int32_t>(hero.board_race_timer.values[0]); }
int32_t racer_race_entry(const HeroRecord& hero, int32_t) { return hero.board_race_mark; }
int32_t racer_race_word(const HeroRecord& hero) { return int32_t{hero.board_race_flag}; }

// v moved toward goal by at most `up` when rising and `down` when falling.
float racer_ease(float v, float goal, float up, float down) {
    // The min and max stop the step at the goal, so the value never swings around it. From 0.30
    // toward 0.45 with `up` 0.1 the results are 0.40, then 0.45.
    if (goal > v) return std::min(v + up, goal);
    if (goal < v) return std::max(v - down, goal);
    return v;
}

// Brings an angle back into -pi up to but not including pi with a single turn, enough for the
// small per-tick step of the bob: 3.20 becomes about -3.08. A NaN stays NaN.
float racer_wrap_phase(float a) {
    if (a >= host::kPi || a != a) return a - host::kPi - host::kPi;
    if (a < -host::kPi) return a + host::kPi + host::kPi;
    return a;
}

Ps2Float racer_finite(Ps2Float v) { return formats::ps2_to_ieee(v); }

// State 0: puts the racer at the head of its start path and works out its two speeds. racer_race
// also comes back here when the ride ends, so this has to reset a racer that has already raced,
// not only a new one.
void racer_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    MobyRecord& r = t[m];
    // These two bits and the short activation distance hold only while the racer waits; racer_wait
    // undoes both when the ride begins.
    r.flags = static_cast<uint16_t>(r.flags | 0x41u);
    r.activation_distance = 24;
    pvar_write_u32(t, m, rrp::kPath, pvar_read_u32(t, m, rrp::kStartPath));
    const Ps2Vec p0 = pvar_path_point(ctx, m, kRoriveRacerLayout, 0);
    const Ps2Vec p1 = pvar_path_point(ctx, m, kRoriveRacerLayout, 1);
    r.position = p0;
    racer_set_track_position(ctx, m, kRoriveRacerLayout, p0);
    // The racer faces from path point 0 toward point 1, so steering starts with no turn to make
    // up.
    r.rotation.z = f(host::angle_of(h(p1.y) - h(p0.y), h(p1.x) - h(p0.x)));
    r.rotation.x = f(0.0f);
    r.rotation.y = f(0.0f);
    // Higher numbers are faster by about 0.0258 a tick each. Number 2 gets a cruise of 0.335 and a
    // boost of about 0.452 before any slow-down.
    const float v = static_cast<float>(racer_i32(t, m, rrp::kNumber)) * 0.016666668f * 1.55f;
    float cruise = v + 0.28333336f;
    float boost = 0.40000004f + v;
    const bool slow_off = !ctx.game.race_options.empty() && ctx.game.race_options[0] != 0;
    if (!slow_off) {
        // Each count of the slow-down counter above 4 takes one percent off both speeds, down to
        // 77 percent: a counter of 10 gives 0.94, and 27 or more gives 0.77. The 64-bit
        // subtraction can't overflow for a very low counter.
        const int64_t over = std::max<int64_t>(int64_t{ctx.game.slow_down_counter} - 4, 0);
        const float k = std::max(1.0f - 0.01f * static_cast<float>(over), 0.77f);
        cruise *= k;
        boost *= k;
    }
    racer_set_f32(t, m, rrp::kCruise, cruise);
    racer_set_f32(t, m, rrp::kBoost, boost);
    // A random starting phase keeps racers from bobbing in step. It draws from the shared seed, so
    // moving it changes the random numbers that follow.
    pvar_write_f32(t, m, rrp::kBobPhase, ps2_rand_angle(ctx.seed));
    r.state = 1;
}

// State 1: does nothing until the hero is in the ride state, then clears the motion left from an
// earlier race, makes sure there is a rider and hands over to racer_race from the next tick.
void racer_wait(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (ctx.hero.state_kind != kRoriveRacerRideKind) return;
    t[m].activation_distance = 255;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~0x41u);
    pvar_write_u16(t, m, rrp::kPoint, 0);
    // The race opens with a boost of 180 scaled frames, clamped because the field is 16 bits wide.
    // From a standing start the boost easing needs about 72 ticks to reach 0.4.
    pvar_write_u16(t, m, rrp::kBoostFrames,
                   static_cast<uint16_t>(std::clamp<int32_t>(racer_frames(ctx, 180), 0, 0xffff)));
    racer_set_f32(t, m, rrp::kVertical, 0.0f);
    racer_set_f32(t, m, rrp::kTurnRate, 0.0f);
    pvar_write_u32(t, m, rrp::kJumpTimer, 0);
    pvar_write_u32(t, m, rrp::kPadCooldown, 0);
    racer_set_f32(t, m, rrp::kSpeed, 0.0f);
    uint64_t rider = 0;
    // A rider kept from an earlier race is used again. If no moby can be spawned the link stays
    // empty and the racer runs alone, which the later code allows for by testing racer_rider.
    if (!racer_rider(t, m, rider)) {
        const SlotSpawn s = spawn_moby(ctx, kRoriveRacerRiderClass);
        if (s.taken && s.slot < t.size()) {
            MobyRecord& c = t[s.slot];
            c.activation_distance = 255;
            c.always_active = 1;
            c.spawn_mark = 255;
            c.state = 2;
            c.position = t[m].position;
            c.rotation = t[m].rotation;
            c.colour = t[m].colour;
            // The grid is refreshed only after the position has been copied, so the rider is filed
            // where it stands.
            moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
            pvar_write_u32(t, m, rrp::kRider, wrapping_cast<uint32_t>(s.slot + 1));
            pvar_ensure_len(ctx, s.slot, kRoriveRacerRiderBlock);
            pvar_write_u32(t, s.slot, kRoriveRacerRiderMark, 1);
        }
    }
    // Odd-numbered racers and their riders carry bit 0x8000; racer_race reads it to reverse the
    // lean.
    if ((racer_i32(t, m, rrp::kNumber) & 1) != 0) {
        t[m].flags = static_cast<uint16_t>(t[m].flags | 0x8000u);
        if (racer_rider(t, m, rider)) t[rider].flags = static_cast<uint16_t>(t[rider].flags | 0x8000u);
    }
    t[m].state = 2;
}

bool racer_cycle_done(const MobyRecord& r) { return (r.anim.advance_flags & 2u) != 0; }

// The jump and trick animations while the jump timer runs; cruise on the ground.
void racer_jump_anims(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t j = pvar_read_u32(t, m, rrp::kJumpTimer);
    // On the ground a jump or trick sequence is allowed to finish its cycle before sequence 0
    // blends in.
    if (j == 0) {
        t[m].anim.speed = f(1.0f);
        if (racer_cycle_done(t[m]) && t[m].anim.target_sequence != 0) racer_play_anim(ctx, m, 0, 0, racer_frames(ctx, 8));
        return;
    }
    const int64_t jt = j;
    // Sequence 5 is the basic jump, started in the first few frames of the timer. Clearing the
    // trick here keeps one from an earlier jump from being carried over.
    if (t[m].anim.target_sequence != 5 && jt <= racer_frames(ctx, 3)) {
        racer_play_anim(ctx, m, 5, 1, racer_frames(ctx, 5));
        pvar_write_u16(t, m, rrp::kTrick, kRacerNoTrick);
    }
    const Ps2Vec track = pvar_read_vec4(t, m, rrp::kTrack);
    const Ps2Vec landing = pvar_read_vec4(t, m, rrp::kLanding);
    const int32_t e = racer_landing_frames(racer_f32(t, m, rrp::kVertical), h(track.z), h(landing.z));
    // A trick can begin only in a short window after take-off, from the basic jump, and with
    // enough time left before landing. Once it starts, the target sequence is no longer 5, so the
    // test can't pick another over it.
    if (jt > racer_frames(ctx, 7) && jt < racer_frames(ctx, 11) && t[m].anim.target_sequence == 5 &&
        e > racer_frames(ctx, 27)) {
        const uint32_t s = rand_next(ctx.seed);
        // Two bits of the draw choose sequence 1 to 4: bits of value 2 give trick 3.
        const uint8_t trick = static_cast<uint8_t>(((s >> 16) & 3u) + 1u);
        pvar_write_u16(t, m, rrp::kTrick, trick);
        racer_play_anim(ctx, m, trick, 1, racer_frames(ctx, 7));
    }
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
    const float frame = cls != nullptr ? anim_frame_of(*cls, t[m].anim) : 0.0f;
    if (pvar_read_u16(t, m, rrp::kTrick) != kRacerNoTrick) {
        // Once the blend is over, the middle of the trick is stretched or squeezed to fit the time
        // left: 60 ticks give speed 0.5, while 10 would give 3.0 and are held to 1.7. A landing
        // count of 0 is possible and would divide by zero, so the last speed then stays.
        if (t[m].anim.current_sequence == t[m].anim.target_sequence && cls != nullptr && frame > 7.0f &&
            frame < 20.0f && e != 0) {
            t[m].anim.speed = f(std::min(1.7f, std::max(0.3f, 30.0f / static_cast<float>(e))));
        }
        int32_t end = -1;
        // Returns to the basic jump when landing is near, or when the trick has played out. The
        // nearness test comes first and decides the start frame, 3 rather than 2, if both hold.
        if (e < racer_frames(ctx, 9)) end = 3;
        else if (racer_cycle_done(t[m])) end = 2;
        if (end >= 0) {
            racer_play_anim(ctx, m, 5, end, racer_frames(ctx, 7));
            pvar_write_u16(t, m, rrp::kTrick, kRacerNoTrick);
        }
    }
    // Sets the pace from the frames left up to 25 and half the ticks to landing: at frame 5 with
    // 20 ticks left the speed is 20 / 10 = 2.0.
    if (t[m].anim.current_sequence == 5 && t[m].anim.target_sequence == 5 && e != 0) {
        const float now = cls != nullptr ? anim_frame_of(*cls, t[m].anim) : 0.0f;
        t[m].anim.speed = f((25.0f - now) / (static_cast<float>(e) * 0.5f));
    }
}

// Every obstacle of classes 500..540 in the sphere ahead gets one push.
void racer_shove(ServicesContext& ctx, uint64_t m, const Ps2Vec& centre, float c, float s, float speed) {
    MobyArray& t = ctx.table;
    const std::vector<uint64_t> found = collision_query_objects_with(
        moby_routines(ctx), t, ctx.game, ctx.classes, ctx.collision_world, f(1.0f), centre, 0, 1, m, std::nullopt);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    // The push is level and seven times the racer's movement per tick, so a faster racer shoves
    // harder.
    hit.direction = {f(7.0f * c * speed), f(7.0f * s * speed), f(0.0f), f(0.0f)};
    hit.hit_kind = 0x30000;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    std::vector<uint64_t> done;
    for (const uint64_t o : found) {
        // The query may name an object more than once; `done` keeps it from being hit twice in one
        // tick.
        if (o >= t.size() || std::find(done.begin(), done.end(), o) != done.end()) continue;
        const uint16_t k = t[o].class_id;
        if (k < kRoriveRacerFirstObstacle || k > kRoriveRacerLastObstacle) continue;
        done.push_back(o);
        damage_submit(t, ctx.game.damage_table, o, hit);
    }
}

// State 2, one racing tick. The track routines and animations run first, then steering sets the
// heading, the move uses that heading with last tick's speed, and the ground test settles the
// height. The speed worked out afterwards counts from the next tick. The track position in the
// block is the true course; the moby's own position is that plus the hover and bob.
void racer_race(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (ctx.hero.state_kind != kRoriveRacerRideKind) {
        t[m].state = 0;
        return;
    }
    const RacerPathLayout& L = kRoriveRacerLayout;
    racer_follow_path(ctx, m, L);
    racer_boost_pads(ctx, m, L);
    racer_jump_start(ctx, m, L);
    racer_jump_arc(ctx, m, L);
    racer_jump_anims(ctx, m);
    uint64_t rider = 0;
    const bool has_rider = racer_rider(t, m, rider);
    // Copied after racer_jump_anims, which may just have changed the speed, so racer and rider
    // stay in time.
    if (has_rider) t[rider].anim.speed = t[m].anim.speed;

    // Steering toward the point ahead.
    const Ps2Vec p = pvar_path_point(ctx, m, L, int32_t{pvar_read_u16(t, m, rrp::kPoint)});
    const float bearing = host::angle_of(h(p.y) - h(t[m].position.y), h(p.x) - h(t[m].position.x));
    Ps2Float heading = t[m].rotation.z;
    Ps2Float rate = pvar_read_word(t, m, rrp::kTurnRate);
    // Heading and turn rate are both carried on and stored: the rate is needed by the next tick's
    // turn and by the lean below.
    formats::ps2_turn_toward(f(bearing), f(0.035f), f(0.3f), f(0.11635529f), heading, rate, 0);
    t[m].rotation.z = racer_finite(heading);
    pvar_write_f32(t, m, rrp::kTurnRate, racer_finite(rate));

    // The move.
    const Ps2Vec track = pvar_read_vec4(t, m, rrp::kTrack);
    const float s = racer_f32(t, m, rrp::kSpeed);
    const float hd = h(t[m].rotation.z);
    const float c = host::cos_f32(hd), sn = host::sin_f32(hd);
    const float ex = h(track.x) + c * s, fy = h(track.y) + sn * s;
    // A racer more than 5.0 below the next path point is lifted to that point's height: with the
    // point at 50, a track height of 44 becomes 50 but 46 stays.
    const float z = h(track.z) < h(p.z) - 5.0f ? h(p.z) : h(track.z);
    // The sphere sits four ticks of travel beyond the new position, so obstacles are pushed before
    // the racer reaches them.
    racer_shove(ctx, m, {f(ex + 4.0f * c * s), f(fy + 4.0f * sn * s), f(z), track.w}, c, sn, s);

    // The ground under the racer, and gravity.
    const CollisionResult below = collision_segment_query(
        ctx, {f(ex), f(fy), formats::ps2_add(f(z), f(0.5f)), track.w}, {f(ex), f(fy), f(0.01f), track.w}, 2, 0, 0);
    const float g = below.kind == kHitNone ? 0.0f : h(below.point.z);
    float v = racer_f32(t, m, rrp::kVertical);
    float height = z;
    // Gravity also applies at ground level while the speed is upward, so a take-off isn't
    // cancelled by the branch below. A racer at rest goes through that branch each tick, which
    // holds it on the ground and clears the jump timer.
    if (z - g > 0.0f || v > 0.0f) {
        v -= kRacerGravity;
    } else if (creature_host::abs_f(z - g) < 0.5f) {
        pvar_write_u32(t, m, rrp::kJumpTimer, 0);
        height = g;
        v = 0.0f;
    }
    racer_set_f32(t, m, rrp::kVertical, v);
    height += v;

    // The speed: the boost, else the cruise adapted to the race.
    const uint16_t boost_left = pvar_read_u16(t, m, rrp::kBoostFrames);
    float speed = s;
    // The last boost tick is dropped: a count of 1 goes straight to 0 and to the race speed.
    if (boost_left > 1) {
        pvar_write_u16(t, m, rrp::kBoostFrames, static_cast<uint16_t>(boost_left - 1));
        speed = racer_ease(speed, racer_f32(t, m, rrp::kBoost), 0.0055555557f, 0.0055555557f);
    } else {
        pvar_write_u16(t, m, rrp::kBoostFrames, 0);
        // Off the ground a fixed base replaces the cruise. With a cruise of 0.335, the early bonus
        // and the better standing, the goal is about 0.402; the racer gains speed about twice as
        // fast as it loses it.
        const float base = g < height ? 0.3166667f : racer_f32(t, m, rrp::kCruise);
        const float early = racer_race_timer(ctx.hero) < racer_frames(ctx, 700) ? 0.050000004f : 0.0f;
        const int32_t n = std::min(racer_i32(t, m, rrp::kNumber), int32_t{7});
        const float standing =
            racer_race_entry(ctx.hero, n) < racer_race_word(ctx.hero) ? -0.025000002f : 0.016666668f;
        speed = racer_ease(speed, base + early + standing, 0.0041666669f, 0.0019444445f);
    }
    racer_set_f32(t, m, rrp::kSpeed, speed);

    // The landing.
    if (z - g < 0.2f && v < 0.0f) {
        pvar_write_u32(t, m, rrp::kJumpTimer, 0);
        height = g;
    }
    // Stores the height without the bob; otherwise the next tick's ground test would take the bob
    // for real movement.
    racer_set_track_position(ctx, m, L, {f(ex), f(fy), f(height), track.w});

    // The big head, the lean into the turn.
    pvar_ensure_write_f32(ctx, f(3.0f), m, rrp::kJoint3);
    // The lean follows the turn rate, not the heading, so it fades as the racer straightens. The
    // angles must be written before the joint updates that use the same blocks.
    float lean = std::clamp(h(pvar_read_word(t, m, rrp::kTurnRate)), -kRacerLeanLimit, kRacerLeanLimit);
    if ((t[m].flags & 0x8000u) != 0) lean = -lean;
    racer_set_f32(t, m, rrp::kJoint3Angle, 30.0f * lean);
    racer_set_f32(t, m, rrp::kJoint0Angle, 20.0f * lean);
    racer_set_f32(t, m, rrp::kJoint1Angle, 50.0f * lean);
    racer_set_f32(t, m, rrp::kJoint2Angle, 40.0f * lean);
    joint_manip_update(ctx, m, m, rrp::kJoint3, 3, f(0.02f), f(0.3f));
    joint_manip_update(ctx, m, m, rrp::kJoint0, 0, f(0.02f), f(0.3f));
    joint_manip_update(ctx, m, m, rrp::kJoint1, 1, f(0.02f), f(0.3f));
    joint_manip_update(ctx, m, m, rrp::kJoint2, 2, f(0.015f), f(0.3f));

    // The bob.
    const float phase = racer_wrap_phase(racer_f32(t, m, rrp::kBobPhase) + 0.10181087f);
    racer_set_f32(t, m, rrp::kBobPhase, phase);
    // Hovers between 0.17 and 0.33 above the track height; one bob takes about 62 ticks.
    t[m].position = {f(ex), f(fy), f(height + 0.25f + 0.08f * host::sin_f32(phase)), track.w};

    // The rider rides along.
    if (racer_rider(t, m, rider)) {
        t[rider].colour = t[m].colour;
        t[rider].position = t[m].position;
        t[rider].rotation = t[m].rotation;
        // The count was already lowered in this tick, so the mark is set only while boost remains
        // after it.
        if (pvar_read_u16(t, m, rrp::kBoostFrames) != 0) t[rider].scene_state = 1;
    }
}

}  // namespace

// Solves the fall under gravity for whole ticks, rounding down, so a result below one tick is 0
// and callers must test before dividing. 30 stands in when there is no positive solution.
int32_t racer_landing_frames(float vertical_speed, float track_z, float landing_z) {
    const float d = vertical_speed + 0.0029166667f;
    const float k = (track_z - landing_z) * 0.011666667f + d * d;
    float e = 0.0f;
    bool valid = false;
    if (k != 0.0f) {
        // The absolute value keeps the root from producing a NaN when `k` is negative; the next
        // line then rejects that case.
        e = (host::sqrt_f32(creature_host::abs_f(k)) - d) / -0.0058333334f;
        valid = k > 0.0f && e > 0.0f;
    } else {
        e = d / 0.0058333334f;
        valid = e > 0.0f;
    }
    return valid ? saturating_cast<int32_t>(e) : 30;
}

// Starts a sequence on the racer and its counterpart on the rider, if there is one. Animation
// changes should go through here, or the two fall out of step.
void racer_play_anim(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame, int32_t blend) {
    MobyArray& t = ctx.table;
    moby_play_anim(ctx, slot, sequence, start_frame, blend);
    uint64_t rider = 0;
    if (!racer_rider(t, slot, rider)) return;
    // The rider's counterpart of the basic jump is sequence 6; all other sequences share their
    // number.
    const uint8_t own = sequence == 5 ? 6 : sequence;
    // The start frame is scaled by the ratio of the two speeds and held between 0 and the
    // sequence's frame count: frame 3 at half the racer's speed gives 1.5, cut to 1. A missing
    // class or sequence counts as 0 frames, and a NaN from two zero speeds also starts at 0.
    const float scaled = static_cast<float>(start_frame) * (h(t[rider].anim.speed) / h(t[slot].anim.speed));
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[rider].class_id);
    const formats::MobySequence* seq = cls != nullptr ? cls->sequence(own) : nullptr;
    const int32_t count = seq != nullptr ? int32_t{seq->frame_count()} : 0;
    int32_t start = 0;
    if (scaled > 0.0f && scaled <= static_cast<float>(count)) start = saturating_cast<int32_t>(scaled);
    else if (scaled > static_cast<float>(count)) start = count;
    moby_play_anim(ctx, rider, own, start, blend);
}

// Entry for each tick. The block is grown to full length first because every state reads it. A
// state set during a tick takes effect at the next one, and a state above 2 does nothing.
void rorive_racer_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_ensure_len(ctx, slot, rrp::kBlock);
    // The ground band and shadow value are refreshed only within 29.0 of the camera, measured in
    // three dimensions from the position the last tick left.
    if (t[slot].always_active != 0) {
        const Ps2Vec& p = t[slot].position;
        const Ps2Vec& cam = ctx.view_position;
        const float dx = h(cam.x) - h(p.x), dy = h(cam.y) - h(p.y), dz = h(cam.z) - h(p.z);
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 29.0f) {
            moby_ground_band(ctx, slot);
            t[slot].shadow_byte = 23;
        }
    }
    switch (t[slot].state) {
        case 0: racer_start(ctx, slot); break;
        case 1: racer_wait(ctx, slot); break;
        case 2: racer_race(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
