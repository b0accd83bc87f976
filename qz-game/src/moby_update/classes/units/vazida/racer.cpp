// The level-16 hoverboard racer (see racer.hpp): placement, the wait for the
// ride, the racing tick and the knock-out.
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vrc_p = vazida_racer_pvar;
namespace vrc_s = vazida_racer_state;
namespace vrc_h = creature_host;

constexpr uint16_t kVrcHiddenFlags = 0x41;
constexpr uint16_t kVrcMirroredFlag = 0x8000;
constexpr int16_t kVrcNoTrick = -1;
constexpr float kVrcGravity = 0.0058333334f;
constexpr float kVrcLeanLimit = 0.043633234f;
// Both ends of this class range count as obstacles.
constexpr uint16_t kVrcFirstObstacle = 500;
constexpr uint16_t kVrcLastObstacle = 540;
constexpr uint8_t kVrcKnockOverride = 9;
constexpr uint8_t kVrcKnockOverrideValue = 250;

float vrc_f32(const MobyArray& t, uint64_t m, uint64_t at) { return vrc_h::pvar_f32(t, m, at); }
void vrc_set_f32(MobyArray& t, uint64_t m, uint64_t at, float v) { vrc_h::set_pvar_f32(t, m, at, v); }
int32_t vrc_i32(const MobyArray& t, uint64_t m, uint64_t at) { return vrc_h::pvar_i32(t, m, at); }
int16_t vrc_i16(const MobyArray& t, uint64_t m, uint64_t at) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, m, at));
}
void vrc_set_i16(MobyArray& t, uint64_t m, uint64_t at, int16_t v) {
    pvar_write_u16(t, m, at, wrapping_cast<uint16_t>(v));
}
// Frame counts in this file pass through this scaling before they are compared or stored, so a
// literal such as 180 is not always 180 ticks.
int32_t vrc_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
uint16_t vrc_frames_u16(const ServicesContext& ctx, int32_t n) {
    // The clamp comes before the narrowing, so a negative or oversized count cannot wrap into an
    // unrelated 16-bit value.
    return static_cast<uint16_t>(std::clamp<int32_t>(vrc_frames(ctx, n), 0, 0xffff));
}
// This one test drives the whole life of a racer: waiting ends when it becomes true, and racing or
// knocked-out racers go back to placing when it becomes false.
bool vrc_riding(const ServicesContext& ctx) { return ctx.hero.state_kind == kVazidaRacerRideKind; }

// Brings an angle into the range from -pi up to but not including pi by at most one full turn, so
// callers must pass a value less than one turn outside it. For example 3.2 becomes about -3.083. A
// value that is not a number stays one.
float vrc_wrap(float a) {
    if (a >= host::kPi || a != a) return a - host::kPi - host::kPi;
    if (a < -host::kPi) return a + host::kPi + host::kPi;
    return a;
}

uint8_t vrc_kept_in_grid(const ServicesContext& ctx) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kVazidaRacerClass);
    return tpl ? tpl->kept_in_grid : uint8_t{0};
}

// The angle through the console turn, its inputs flushed, the stored angle
// and rate kept finite.
void vrc_turn(float target, float gain, float limit, Ps2Float& angle, MobyArray& t, uint64_t m, uint64_t rate_at) {
    // The turn works on local copies of the angle and the rate, and both are written back
    // afterwards. The rate carries over from tick to tick, so each angle needs its own rate field
    // in the block.
    Ps2Float a{vrc_h::w(vrc_h::flushed(angle.to_host()))};
    Ps2Float rate{vrc_h::w(vrc_h::flushed(vrc_f32(t, m, rate_at)))};
    formats::ps2_turn_toward(vrc_h::w(vrc_h::flushed(target)), vrc_h::w(gain), vrc_h::w(0.3f), vrc_h::w(limit), a,
                             rate, 0);
    angle = vrc_h::w(vrc_h::finite_or_limit(a.to_host()));
    vrc_set_f32(t, m, rate_at, vrc_h::finite_or_limit(rate.to_host()));
}

// The cruise and boost targets of the racer's number: a faster racer for
// every number; without the item, slower the more the race counter shows.
void vrc_pace(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Number 2 gives about 0.0517 here, so a boost of about 0.4517 and a cruise of 0.335 units a
    // tick before any slowing.
    const float k = static_cast<float>(vrc_i32(t, m, vrc_p::kNumber)) * 0.016666668f * 1.55f;
    float boost = 0.40000004f + k;
    float cruise = k + 0.28333336f;
    const auto& owned = ctx.hero.owned_items;
    // The length is checked first, so a short item list counts as not owning the item.
    const bool fast = kVazidaRacerFastItem < owned.size() && owned[kVazidaRacerFastItem] != 0;
    if (!fast) {
        // Up to a count of 5 nothing changes. A count of 15 gives a factor of 0.92, and from 30 on
        // the factor stays at its floor of 0.8. The 64-bit subtraction cannot overflow.
        const int64_t over = int64_t{ctx.game.race_count[1]} - 5;
        const float slow = std::max(0.8f, 1.0f + std::max(0.0f, static_cast<float>(over)) * -0.008f);
        boost *= slow;
        cruise *= slow;
    }
    vrc_set_f32(t, m, vrc_p::kCruise, cruise);
    vrc_set_f32(t, m, vrc_p::kBoost, boost);
}

// Puts the racer hidden at the start of its path and hands over to the waiting state in the same
// tick. It runs again after each ride, since the racing and knocked-out states return here when
// the hero stops riding.
void vrc_place(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const RacerPathLayout& L = kVazidaRacerLayout;
    t[m].activation_distance = 24;
    t[m].flags = static_cast<uint16_t>(t[m].flags | kVrcHiddenFlags);
    // The current path is set back to the start path before the first two path points are asked
    // for.
    pvar_write_u32(t, m, vrc_p::kPath, pvar_read_u32(t, m, vrc_p::kStartPath));
    const Ps2Vec p0 = pvar_path_point(ctx, m, L, 0);
    const Ps2Vec p1 = pvar_path_point(ctx, m, L, 1);
    t[m].position = p0;
    racer_set_track_position(ctx, m, L, p0);
    t[m].rotation.x = vrc_h::w(0.0f);
    // The racer faces from the first path point toward the second.
    t[m].rotation.z = vrc_h::w(host::angle_of(p1.y.to_host() - p0.y.to_host(), p1.x.to_host() - p0.x.to_host()));
    pvar_write_u8(t, m, vrc_p::kPlacedMark, 1);
    // The pace is worked out at each placing, so a newly owned item or a higher race count takes
    // effect at the next placing, not during a race.
    vrc_pace(ctx, m);
    // A random starting phase keeps racers from bobbing in step.
    pvar_write_f32(t, m, vrc_p::kBobPhase, ps2_rand_angle(ctx.seed));
    pvar_write_u8(t, m, vrc_p::kPlacedByte, 0);
    t[m].state = vrc_s::kWait;
}

void vrc_wait(ServicesContext& ctx, uint64_t m) {
    // Until the ride starts the racer stays hidden and its block is left alone.
    if (!vrc_riding(ctx)) return;
    MobyArray& t = ctx.table;
    t[m].kept_in_grid = vrc_kept_in_grid(ctx);
    t[m].activation_distance = 255;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~kVrcHiddenFlags);
    // From here on the values left by an earlier ride are cleared: waypoint, vertical speed, turn
    // rate, jump, pad cooldown and speed. Without this a second race would begin with the end of
    // the first.
    pvar_write_u16(t, m, vrc_p::kWaypoint, 0);
    // Every racer starts with three seconds of boost.
    pvar_write_u16(t, m, vrc_p::kBoostFrames, vrc_frames_u16(ctx, 180));
    vrc_set_f32(t, m, vrc_p::kVertical, 0.0f);
    vrc_set_f32(t, m, vrc_p::kTurnRate, 0.0f);
    pvar_write_u32(t, m, vrc_p::kJump, 0);
    pvar_write_u32(t, m, vrc_p::kPadCooldown, 0);
    vrc_set_f32(t, m, vrc_p::kSpeed, 0.0f);
    const int32_t number = vrc_i32(t, m, vrc_p::kNumber);
    // Odd numbers get the flag that the racing tick reads to reverse the lean; the sign test
    // leaves negative numbers unmirrored.
    if (number >= 0 && (number & 1) != 0) t[m].flags = static_cast<uint16_t>(t[m].flags | kVrcMirroredFlag);
    // This is the same value the racing tick writes after a hit that does not knock the racer out.
    t[m].damage_slot = 255;
    t[m].state = vrc_s::kRace;
}

// A hit of the knock-out kinds ends the racer's run: the blast, the debris,
// the hero told; hidden until it may come back.
bool vrc_knocked_out(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, m);
    if (e) {
        const DamageRecord& rec = ctx.game.damage_table.records[*e];
        // The hit must share at least one bit with the knock-out kinds, and a source kind of 2
        // never counts, whatever its bits.
        if ((wrapping_cast<uint32_t>(rec.hit_kind) & kVazidaRacerKnockBits) != 0 && rec.source_kind != 2) {
            const Ps2Vec& p = t[m].position;
            explode_at(ctx, kVazidaRacerBlast, m, {p.x, p.y, vrc_h::w(p.z.to_host() + 0.5f), p.w}, 0);
            spawn_debris_set(ctx, m, 1621, 1, 1622, 2, 2, false);
            spawn_debris_set(ctx, m, 1786, 1, 1787, 1, 1, false);
            // This counter is the one vrc_knocked counts up, so it must start from zero for each
            // knock-out.
            vrc_set_i16(t, m, vrc_p::kKnockedFrames, 0);
            HeroOverride o;
            o.kind = kVrcKnockOverride;
            o.byte_arg = kVrcKnockOverrideValue;
            hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
            // The racer drops out of the grid as well as out of sight; vrc_knocked restores both
            // from the class template and the flags.
            t[m].kept_in_grid = 0;
            t[m].state = vrc_s::kKnockedOut;
            t[m].flags = static_cast<uint16_t>(t[m].flags | kVrcHiddenFlags);
            // The true result makes the caller end its tick at once. The damage slot stays as it
            // is until the racer comes back.
            return true;
        }
    }
    // A hit that does not count is dropped here, so it is not looked at again next tick.
    t[m].damage_slot = 255;
    return false;
}

// The target pitch: up or down the step from the waypoint to the next one;
// level while in the air.
float vrc_pitch_target(ServicesContext& ctx, uint64_t m, int32_t jump) {
    // A jump value other than zero means the racer is in the air.
    if (jump != 0) return 0.0f;
    const std::vector<Ps2Vec> points = racer_path_copy(ctx, m, kVazidaRacerLayout);
    const uint64_t w = pvar_read_u16(ctx.table, m, vrc_p::kWaypoint);
    const uint64_t n = points.size();
    // The path is treated as a loop: with 8 points, waypoint 7 looks on to point 0. The test for
    // an empty path avoids a remainder by zero.
    const uint64_t next = n == 0 ? 0 : (w + 1) % n;
    // An index past the end yields a zero point instead of reading outside the copy.
    const auto at = [&](uint64_t k) { return k < n ? vrc_h::vec(points[k]) : vrc_h::Vec4{}; };
    const vrc_h::Vec4 a = at(w), b = at(next);
    // The angle is that of the rise over the flat distance, so a climb of 1 over 4 gives about
    // 0.245 radians.
    return host::angle_of(b[2] - a[2], vrc_h::flat_gap(a, b));
}

bool vrc_sequence_ended(const MobyRecord& r) { return (r.anim.advance_flags & 2u) != 0; }

// The jump and trick animations, timed by the frames left to the landing.
void vrc_air_animation(ServicesContext& ctx, uint64_t m, int32_t jump) {
    // A jump starts in sequence 5, may switch to a trick if there is time, and returns to sequence
    // 5 for the landing. kTrick holds the trick being played or -1, and the blocks below rely on
    // that order.
    MobyArray& t = ctx.table;
    const Ps2Vec track = pvar_read_vec4(t, m, vrc_p::kTrack);
    const Ps2Vec landing = pvar_read_vec4(t, m, vrc_p::kLanding);
    const float n = static_cast<float>(
        racer_landing_frames(vrc_f32(t, m, vrc_p::kVertical), track.z.to_host(), landing.z.to_host()));
    // Only the first ticks of a jump pass this test, and once sequence 5 is the target it is not
    // started again.
    if (t[m].anim.target_sequence != 5 && jump < vrc_frames(ctx, 3)) {
        moby_play_anim(ctx, m, 5, 4, vrc_frames(ctx, 5));
        vrc_set_i16(t, m, vrc_p::kTrick, kVrcNoTrick);
    }
    // A trick is chosen only early in the jump, and only with more than 27 frames left to land.
    // Choosing one changes the target sequence, so the same window cannot choose a second.
    if (vrc_frames(ctx, 7) < jump && jump < vrc_frames(ctx, 11) && t[m].anim.target_sequence == 5 &&
        static_cast<float>(vrc_frames(ctx, 27)) < n) {
        const uint32_t r = rand_next(ctx.seed);
        // Two bits of the draw give 0 to 3, and the added 1 makes it a trick from 1 to 4, which
        // never collides with sequence 5.
        const int16_t trick = static_cast<int16_t>(((r >> 16) & 3u) + 1u);
        vrc_set_i16(t, m, vrc_p::kTrick, trick);
        moby_play_anim(ctx, m, static_cast<uint8_t>(trick), 3, vrc_frames(ctx, 7));
    }
    if (vrc_i16(t, m, vrc_p::kTrick) != kVrcNoTrick) {
        const float frame = moby_anim_frame(ctx, m);
        // Between frames 7 and 20 the trick is stretched or squeezed to the time left: 60 frames
        // to landing gives a speed of 0.5, while 10 frames would give 3 and is held at 1.7. The
        // test of n avoids a division by zero.
        if (t[m].anim.current_sequence == t[m].anim.target_sequence && frame > 7.0f && frame < 20.0f && n != 0.0f)
            t[m].anim.speed = vrc_h::w(std::min(1.7f, std::max(0.3f, 30.0f / n)));
        // With fewer than 5 frames left the trick is cut off for the landing, while the other
        // branch handles one that has played to its end. Both clear kTrick, so this part is
        // skipped until another trick is chosen.
        if (static_cast<float>(vrc_frames(ctx, 5)) > n) {
            moby_play_anim(ctx, m, 5, 51, vrc_frames(ctx, 5));
            vrc_set_i16(t, m, vrc_p::kTrick, kVrcNoTrick);
        } else if (vrc_sequence_ended(t[m])) {
            moby_play_anim(ctx, m, 5, 28, vrc_frames(ctx, 7));
            vrc_set_i16(t, m, vrc_p::kTrick, kVrcNoTrick);
        }
    }
    // The speed is chosen so that sequence 5 reaches frame 50 at touchdown: at frame 20 with 60
    // frames left it is 0.5. It is worked out afresh each tick, so a changed landing estimate is
    // followed.
    if (t[m].anim.current_sequence == 5 && t[m].anim.target_sequence == 5 && n != 0.0f) {
        const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
        const float frame = cls != nullptr ? anim_frame_of(*cls, t[m].anim) : 0.0f;
        t[m].anim.speed = vrc_h::w((50.0f - frame) / n);
    }
}

void vrc_ground_animation(ServicesContext& ctx, uint64_t m) {
    MobyRecord& r = ctx.table[m];
    // The air animation leaves its own playing speed behind, so it is set back to normal on each
    // ground tick.
    r.anim.speed = vrc_h::w(1.0f);
    // The landing sequence plays out before the switch to sequence 0, and a racer already headed
    // for sequence 0 is not restarted.
    if (vrc_sequence_ended(r) && r.anim.target_sequence != 0) moby_play_anim(ctx, m, 0, 0, vrc_frames(ctx, 8));
}

// Every obstacle of classes 500 to 540 in the sphere ahead gets a push.
void vrc_shove(ServicesContext& ctx, uint64_t m, float x, float y, float z, float dx, float dy, Ps2Float w) {
    MobyArray& t = ctx.table;
    // dx and dy are one tick's move, so the sphere sits three ticks ahead: at a speed of 0.4 that
    // is 1.2 units. It is also raised 0.7 above the track.
    const Ps2Vec centre{vrc_h::w(vrc_h::flushed(x + 3.0f * dx)), vrc_h::w(vrc_h::flushed(y + 3.0f * dy)),
                        vrc_h::w(vrc_h::flushed(z + 0.7f)), w};
    const std::vector<uint64_t> found = collision_query_objects_with(
        moby_routines(ctx), t, ctx.game, ctx.classes, ctx.collision_world, vrc_h::w(0.7f), centre, 0, 1, m,
        std::nullopt);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    // The push is flat and grows with speed: at 0.4 units a tick its length is 2.8.
    hit.direction = {vrc_h::w(7.0f * dx), vrc_h::w(7.0f * dy), vrc_h::w(0.0f), vrc_h::w(0.0f)};
    hit.hit_kind = static_cast<int32_t>(kVazidaRacerKnockBits);
    hit.strength = vrc_h::w(1.0f);
    hit.direction_present = 1;
    for (const uint64_t o : found) {
        if (o >= t.size()) continue;
        const uint16_t c = t[o].class_id;
        // Other objects in the sphere are passed over, so this push does not knock out other
        // classes even though it carries the knock-out bits.
        if (c < kVrcFirstObstacle || c > kVrcLastObstacle) continue;
        damage_submit(t, ctx.game.damage_table, o, hit);
    }
}

// s moved toward the goal by at most `up` (rising) or `down` (falling); onto
// it once within the step.
float vrc_approach(float s, float goal, float up, float down) {
    const float step = s > goal ? down : up;
    // Landing exactly on the goal stops the speed from swinging around it. With a step of
    // 0.004166667, a speed of 0.3 and a goal of 0.302 gives 0.302.
    if (vrc_h::abs_f(goal - s) <= step) return goal;
    return s > goal ? s - down : s + up;
}

// The racer's new speed: the boost while its frames last, else the cruise
// (a set pace while airborne), a little faster early in the race, easing off
// ahead of the hero and pushing behind.
float vrc_speed(ServicesContext& ctx, uint64_t m, float g, float z) {
    MobyArray& t = ctx.table;
    const float s = vrc_f32(t, m, vrc_p::kSpeed);
    const uint16_t b = pvar_read_u16(t, m, vrc_p::kBoostFrames);
    // The count is used down to 2 and then cleared, so a count of 180 gives 179 boosted ticks.
    // While boosting, the place, the early bonus and the airborne pace have no effect.
    if (b >= 2) {
        pvar_write_u16(t, m, vrc_p::kBoostFrames, static_cast<uint16_t>(b - 1));
        return vrc_approach(s, vrc_f32(t, m, vrc_p::kBoost), 0.0055555557f, 0.0055555557f);
    }
    pvar_write_u16(t, m, vrc_p::kBoostFrames, 0);
    // Ground below the racer's height means it is airborne, and the set pace then replaces the
    // cruise of its number.
    float goal = g < z ? 0.3166667f : vrc_f32(t, m, vrc_p::kCruise);
    // The race timer is compared in scaled frames, so this bonus ends after the first 700 frames.
    if (wrapping_cast<int32_t>(ctx.hero.board_race_timer.values[0]) < vrc_frames(ctx, 700)) goal += 0.050000004f;
    // The hero record keeps one place word for the racers (the slot of
    // min(number, 7) reads it) beside the hero's own place.
    const int32_t hero_place = int32_t{ctx.hero.board_race_flag};
    const int32_t racer_place = ctx.hero.board_race_mark;
    // A larger place number is further back, so a racer ahead of the hero slows and one behind or
    // level gains. With a cruise of 0.335 early in the race, hero third and racer second, the goal
    // is about 0.3683.
    goal += hero_place > racer_place ? -0.016666668f : 0.016666668f;
    // Speed is gained more than twice as fast as it is lost, so a racer coasts down slowly once
    // its boost ends.
    return vrc_approach(s, goal, 0.004166667f, 0.0019444445f);
}

void vrc_trail(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const Ps2Vec now = t[m].position;
    // kDrawn still holds the position drawn last tick, so it must be read before it is overwritten
    // below. The difference is the racer's real move including bob and climb.
    const vrc_h::Vec4 before = vrc_h::vec(pvar_read_vec4(t, m, vrc_p::kDrawn));
    const vrc_h::Vec4 p = vrc_h::vec(now);
    const vrc_h::Vec4 q{p[0] - before[0], p[1] - before[1], p[2] - before[2], p[3] - before[3]};
    pvar_write_vec4(t, m, vrc_p::kDrawn, now);
    // Even frames use joint 4 and odd frames joint 5, so the two joints share the trail at one
    // joint a tick.
    const HostVec4 j = moby_joint_world(ctx, m, (ctx.frame & 1u) == 0 ? 4u : 5u);
    const Ps2Vec at = vrc_h::words({j[0], j[1], j[2], j[3]});
    (void)rand_next(ctx.seed);
    // The result of the draw just above is unused, but it still advances the shared seed; removing
    // it would change the random values that follow.
    const Ps2Vec v = vrc_h::words({q[0], q[1], q[2], 120000.0f});
    // vrc_speed has already lowered the count this tick. A count just lowered to 1 still shows the
    // flame, and the next tick clears it and shows the puff.
    if (pvar_read_u16(t, m, vrc_p::kBoostFrames) != 0) {
        Type04Params flame;
        flame.position = at;
        // The flame moves with 0.92 of the racer's own move, so it falls slowly behind.
        flame.velocity = vrc_h::words({0.92f * q[0], 0.92f * q[1], 0.92f * q[2], 0.92f * q[3]});
        flame.colour_a = 0x5032F0D2u;
        flame.colour_b = 0x4F0000F0u;
        flame.frames = ps2_rand_range(ctx.seed, vrc_frames(ctx, 15), vrc_frames(ctx, 18));
        flame.start_size = 30;
        flame.growth = 20;
        flame.blend_index = 1;
        spawn_particle_type04(ctx, flame);
        // This draw comes after the one for the flame's frames; swapping them would give each
        // particle the other's random value.
        const int32_t life = ps2_rand_range(ctx.seed, vrc_frames(ctx, 8), vrc_frames(ctx, 17));
        spawn_particle_type21(ctx, vrc_h::w(15000.0f), at, v, 0x4F0090F0u, 0x4F0000F0u, life, 1);
        return;
    }
    Type04Params puff;
    puff.position = at;
    puff.velocity = v;
    puff.colour_a = 0x4F0090F0u;
    puff.colour_b = 0x4F0000F0u;
    puff.frames = ps2_rand_range(ctx.seed, vrc_frames(ctx, 10), vrc_frames(ctx, 13));
    puff.start_size = 15;
    puff.growth = 15;
    puff.blend_index = 1;
    spawn_particle_type04(ctx, puff);
}

void vrc_race(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The ride ending sends the racer back to placing, which hides it and moves it to the path
    // start on the next tick.
    if (!vrc_riding(ctx)) {
        t[m].state = vrc_s::kPlace;
        return;
    }
    // The hit is handled before any movement, so a racer knocked out this tick stays where it was
    // last drawn.
    if (vrc_knocked_out(ctx, m)) return;
    const RacerPathLayout& L = kVazidaRacerLayout;
    // These four calls work on the racer's block and come before the waypoint, jump and track
    // position are read back below. Reading any of those earlier would use last tick's values.
    racer_follow_path(ctx, m, L);
    racer_boost_pads(ctx, m, L);
    racer_jump_start(ctx, m, L);
    racer_jump_arc(ctx, m, L);

    const int32_t jump = vrc_i32(t, m, vrc_p::kJump);
    // The pitch and the heading keep separate rates, because vrc_turn stores its rate between
    // ticks.
    vrc_turn(vrc_pitch_target(ctx, m, jump), 0.02f, 0.052359883f, t[m].rotation.y, t, m, vrc_p::kPitchRate);
    if (jump != 0) vrc_air_animation(ctx, m, jump);
    else vrc_ground_animation(ctx, m);

    // Steering toward the waypoint.
    const Ps2Vec p = pvar_path_point(ctx, m, L, int32_t{pvar_read_u16(t, m, vrc_p::kWaypoint)});
    // The bearing is taken from the drawn position, which shares its x and y with the track
    // position; only the height differs by the bob.
    const float bearing = host::angle_of(p.y.to_host() - t[m].position.y.to_host(),
                                         p.x.to_host() - t[m].position.x.to_host());
    vrc_turn(bearing, 0.035f, 0.11635529f, t[m].rotation.z, t, m, vrc_p::kTurnRate);

    // The move; a racer far below its waypoint is lifted to it.
    const Ps2Vec track = pvar_read_vec4(t, m, vrc_p::kTrack);
    // Movement works on the track position, not the drawn one. With a waypoint at height 20, a
    // racer at 14 is lifted to 20 while one at 15.5 is left alone.
    float x = track.x.to_host(), y = track.y.to_host(), z = track.z.to_host();
    if (z < p.z.to_host() - 5.0f) z = p.z.to_host();
    const float heading = t[m].rotation.z.to_host();
    const float s = vrc_f32(t, m, vrc_p::kSpeed);
    // The heading used here has already been turned this tick, while the speed is the one stored
    // by the tick before.
    const float dx = host::cos_f32(heading) * s, dy = host::sin_f32(heading) * s;
    x += dx;
    y += dy;
    vrc_shove(ctx, m, x, y, z, dx, dy, track.w);

    // The ground, gravity and the landing.
    const Ps2Vec top{vrc_h::w(vrc_h::flushed(x)), vrc_h::w(vrc_h::flushed(y)),
                     vrc_h::w(vrc_h::flushed(formats::ps2_add(vrc_h::w(z), vrc_h::w(0.5f)).to_host())), track.w};
    // The search runs from half a unit above the racer down to a height of 0.01, so ground
    // slightly above its feet is still found. When nothing is hit the ground counts as 0.
    const CollisionResult below = collision_segment_query(ctx, top, {top.x, top.y, vrc_h::w(0.01f), track.w}, 2, 0, 0);
    const float g = vrc_h::finite_or_limit(below.kind == kHitNone ? 0.0f : below.point.z.to_host());
    float v = vrc_f32(t, m, vrc_p::kVertical);
    const float d = z - g;
    // Gravity applies above the ground or while still rising, which lets a jump leave the ground
    // when d is 0. At less than half a unit below it the racer snaps up: height 10 over ground
    // 10.2 becomes 10.2 and any jump ends. Further below, neither branch runs.
    if (d > 0.0f || v > 0.0f) {
        v += -kVrcGravity;
    } else if (vrc_h::abs_f(d) < 0.5f) {
        pvar_write_u32(t, m, vrc_p::kJump, 0);
        v = 0.0f;
        z = g;
    }
    z += v;
    vrc_set_f32(t, m, vrc_p::kVertical, v);
    // This uses the new height but comes before the landing snap below, so a tick that ends by
    // touching down can still count as airborne for the speed.
    vrc_set_f32(t, m, vrc_p::kSpeed, vrc_speed(ctx, m, g, z));
    // A falling racer that was less than 0.2 above the ground lands now instead of sinking over
    // several ticks. The downward speed is already stored; the snap branch above clears it on a
    // tick that finds the racer level with the ground.
    if (d < 0.2f && v < 0.0f) {
        z = g;
        pvar_write_u32(t, m, vrc_p::kJump, 0);
    }
    // The height is stored without the bob, so the bob never feeds into gravity or landing.
    racer_set_track_position(ctx, m, L, {vrc_h::w(x), vrc_h::w(y), vrc_h::w(z), track.w});

    // The lean into the turn, mirrored on odd racers.
    float lean = std::clamp(vrc_f32(t, m, vrc_p::kTurnRate), -kVrcLeanLimit, kVrcLeanLimit);
    // The mirrored flag reverses the sign, so the joints of odd racers turn the opposite way for
    // the same turn.
    if ((t[m].flags & kVrcMirroredFlag) != 0) lean = -lean;
    // The four angles are written before the joint updates that follow. At the lean limit joint 3
    // is asked for about 1.31 radians and joint 1 for about 2.18.
    vrc_set_f32(t, m, vrc_p::kJoint3Angle, 30.0f * lean);
    vrc_set_f32(t, m, vrc_p::kJoint0Angle, 20.0f * lean);
    vrc_set_f32(t, m, vrc_p::kJoint1Angle, 50.0f * lean);
    vrc_set_f32(t, m, vrc_p::kJoint2Angle, 40.0f * lean);
    joint_manip_update(ctx, m, m, vrc_p::kJoint3, 3, vrc_h::w(0.02f), vrc_h::w(0.3f));
    joint_manip_update(ctx, m, m, vrc_p::kJoint0, 0, vrc_h::w(0.02f), vrc_h::w(0.3f));
    joint_manip_update(ctx, m, m, vrc_p::kJoint1, 1, vrc_h::w(0.02f), vrc_h::w(0.3f));
    joint_manip_update(ctx, m, m, vrc_p::kJoint2, 2, vrc_h::w(0.015f), vrc_h::w(0.3f));

    // The bob.
    const float phase = vrc_wrap(vrc_f32(t, m, vrc_p::kBobPhase) + 0.10181087f);
    // The phase grows by about 0.102 a tick, so one bob takes about 62 ticks; wrapping keeps it
    // small however long the race lasts.
    vrc_set_f32(t, m, vrc_p::kBobPhase, phase);
    // The racer is drawn 0.17 to 0.33 above its track height.
    t[m].position = {vrc_h::w(x), vrc_h::w(y), vrc_h::w(z + 0.25f + 0.08f * host::sin_f32(phase)), track.w};

    // The trail comes last because it measures the move from the position just set.
    vrc_trail(ctx, m);
}

// Out of the race until the hero looks away: more than 240 frames, then
// back once the racer lies behind the viewer.
void vrc_knocked(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // This test comes first, so a ride that ends during the knock-out restarts the racer without
    // waiting for the count.
    if (!vrc_riding(ctx)) {
        t[m].state = vrc_s::kPlace;
        return;
    }
    const int16_t waited = vrc_i16(t, m, vrc_p::kKnockedFrames);
    // Held at its largest: a racer kept in view for ever does not wrap round.
    const int16_t now = waited == INT16_MAX ? waited : static_cast<int16_t>(waited + 1);
    vrc_set_i16(t, m, vrc_p::kKnockedFrames, now);
    if (!(int32_t{now} > vrc_frames(ctx, 240))) return;
    const Ps2Vec& r = t[m].position;
    const Ps2Vec& eye = ctx.view_position;
    // The bearing runs from the viewer to the racer, which has stayed where it was knocked out.
    const float bearing = host::angle_of(r.y.to_host() - vrc_h::finite_or_limit(eye.y.to_host()),
                                         r.x.to_host() - vrc_h::finite_or_limit(eye.x.to_host()));
    // Wrapping the difference matters near the half turn: a bearing of 3 and a yaw of -3 differ by
    // 6, which wraps to about 0.28, so the racer counts as in front and stays out.
    const float off = vrc_h::abs_f(vrc_wrap(bearing - vrc_h::finite_or_limit(ctx.camera_yaw.to_host())));
    if (!(off > host::kPi * 0.5f)) return;
    // The racer goes straight back to racing without being placed, so it carries on with the
    // waypoint, speed and path it had when hit.
    t[m].state = vrc_s::kRace;
    t[m].kept_in_grid = vrc_kept_in_grid(ctx);
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~kVrcHiddenFlags);
    // The hit that knocked the racer out is still in the slot; it is cleared here so that the next
    // racing tick does not act on it again.
    t[m].damage_slot = 255;
}

}  // namespace

void vazida_racer_update(ServicesContext& ctx, uint64_t row) {
    // The block is brought to its full length before any state reads or writes it.
    pvar_ensure_len(ctx, row, vrc_p::kBlock);
    pvar_ensure_write_f32(ctx, vrc_h::w(2.5f), row, vrc_p::kJoint3);
    // A racer runs from placing to waiting to racing, and from there between racing and knocked
    // out. Each call runs one state, so a change takes effect on the next tick, and an unknown
    // state does nothing.
    switch (ctx.table[row].state) {
        case vrc_s::kPlace: vrc_place(ctx, row); return;
        case vrc_s::kWait: vrc_wait(ctx, row); return;
        case vrc_s::kRace: vrc_race(ctx, row); return;
        case vrc_s::kKnockedOut: vrc_knocked(ctx, row); return;
        default: return;
    }
}

}  // namespace qz::game
