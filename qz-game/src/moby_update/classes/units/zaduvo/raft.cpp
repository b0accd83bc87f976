// The zaduvo raft (see raft.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/raft.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zrp = zaduvo_raft_pvar;
namespace zrs = zaduvo_raft_state;
using host_words::f;
using host_words::h;

constexpr float kZaduvoRaftPi = 3.1415927f;
// Serves two tests in the cruise, both on flat distance: within this range of either end a call
// cannot reverse the raft, and no splash is made.
constexpr float kZaduvoRaftNearEnd = 8.0f;
// At this gain a tick the top speed below is 200 ticks from rest (0.16666667 / 0.00083333),
// covering about 16.7 units. The same figure is passed for braking.
constexpr float kZaduvoRaftAcceleration = 0.00083333f;
constexpr float kZaduvoRaftTopSpeed = 0.16666667f;

float zaduvo_raft_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void zaduvo_raft_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
// The block stores raw words, so a signed field goes through a bit-for-bit cast: 0xFFFFFFFF reads
// back as -1, which kVoice and the cuboid fields use for none.
int32_t zaduvo_raft_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void zaduvo_raft_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}
int16_t zaduvo_raft_i16(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, slot, at));
}
// Takes a wider value and keeps its low 16 bits; -1 is stored as 0xFFFF and the signed read above
// gives -1 again.
void zaduvo_raft_put_i16(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u16(t, slot, at, wrapping_cast<uint16_t>(v));
}

// Leaves z out, so bobbing and the height gained with speed do not change how near an end the raft
// counts as.
float zaduvo_raft_flat(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Angle of the line running from `from` to `to`, 0 along +x; a step of (3, 3) gives pi/4. Points
// that coincide in x and y give 0.
float zaduvo_raft_heading_to(const Ps2Vec& to, const Ps2Vec& from) {
    const float dx = h(to.x) - h(from.x), dy = h(to.y) - h(from.y);
    return (dx == 0.0f && dy == 0.0f) ? 0.0f : host::atan2_f32(dy, dx);
}

bool zaduvo_raft_hero_in(const ServicesContext& ctx, int32_t cuboid) {
    const Ps2Vec& p = ctx.hero.position;
    return point_in_level_cuboid(ctx, cuboid, {h(p.x), h(p.y), h(p.z)});
}

// Boarding needs contact with this very slot and no ground hold. The kArrived state uses a
// different test, on contact kind 1 alone.
bool zaduvo_raft_stood_on(const HeroRecord& hero, uint64_t slot) {
    return hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot && hero.ground_hold == 0;
}

// Runs while the state is kStart. It leaves that state only inside the branch below, so without
// two points or the enable word it runs again on the next tick.
void zaduvo_raft_start(ServicesContext& ctx, uint64_t slot, const PathPoints& p) {
    MobyArray& t = ctx.table;
    t[slot].activation_distance = 255;
    zaduvo_raft_put(t, slot, zrp::kHeadingOffset, kZaduvoRaftPi);
    zaduvo_raft_put_i32(t, slot, zrp::kVoice, -1);
    pvar_write_u32(t, slot, zrp::kRidden, 0);
    zaduvo_raft_put(t, slot, zrp::kRockWeight, 0.0f);
    const uint64_t n = p.size();
    if (n >= 2 && pvar_read_u32(t, slot, zrp::kEnable) != 0) {
        // Installed once, on the tick the raft leaves kStart; the cruise later turns joint 0
        // through this same record.
        joint_manip_install(ctx, slot, 0, slot, zrp::kJoint);
        t[slot].state = zrs::kWaiting;
        uint64_t target = 1;
        // A pending request for the group puts the raft at the far end, facing back. With five
        // points it sits on p[4], aims at index 3 and has direction -1; otherwise it sits on p[0],
        // aims at index 1 and has direction +1.
        if (level_request_pending(ctx, t[slot].respawn_group)) {
            zaduvo_raft_put_i16(t, slot, zrp::kDirection, -1);
            target = n - 2;
            t[slot].position = p[n - 1];
        } else {
            zaduvo_raft_put_i16(t, slot, zrp::kDirection, 1);
            t[slot].position = p[0];
        }
        zaduvo_raft_put_i16(t, slot, zrp::kTarget, wrapping_cast<int32_t>(target));
        // Must follow the placement above, since the heading is measured from the new position to
        // the target.
        t[slot].rotation.z = f(zaduvo_raft_heading_to(p[target], t[slot].position));
    }
    // Half a turn on top of the heading makes the stern lead, matching the pi just stored in
    // kHeadingOffset.
    t[slot].rotation.z = f(wrap_angle(h(t[slot].rotation.z) + kZaduvoRaftPi));
}

// Closes 1% of the gap to full weight each tick, so the motion swells from stillness: 0, 0.01,
// 0.0199, and about half after 69 ticks. The weight scales both amplitudes, up to 0.14 units of
// bob and 0.08726646 radians (5 degrees) of tilt.
void zaduvo_raft_float(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float w0 = zaduvo_raft_f32(t, slot, zrp::kRockWeight);
    const float w = w0 + (1.0f - w0) * 0.01f;
    zaduvo_raft_put(t, slot, zrp::kRockWeight, w);
    moby_bob_z(ctx, slot, 0.14f * w, 0.008726647f, zrp::kBobPhase, zrp::kBobOffset);
    moby_wobble_tilt(ctx, slot, 0.08726646f * w, 0.0052359881f, 0.00814487f, zrp::kRockPhase, zrp::kRockDirection);
}

// kDirection already holds the way of the next trip, so the zone tested is the one at the end the
// raft would sail to. After arriving at the last point it is -1 and kCallFirst is the zone that
// fetches the raft.
void zaduvo_raft_wait(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, slot, zrp::kRidden) != 0) {
        const int16_t dir = zaduvo_raft_i16(t, slot, zrp::kDirection);
        if (dir == -1 && zaduvo_raft_hero_in(ctx, zaduvo_raft_i32(t, slot, zrp::kCallFirst))) t[slot].state = zrs::kCruising;
        if (dir >= 1 && zaduvo_raft_hero_in(ctx, zaduvo_raft_i32(t, slot, zrp::kCallLast))) t[slot].state = zrs::kCruising;
    }
    // Boarding starts the trip whatever the zones say. kRidden then stays 1, since the start state
    // is the one place that clears it, and the zones work from here on.
    if (zaduvo_raft_stood_on(ctx.hero, slot)) {
        pvar_write_u32(t, slot, zrp::kRidden, 1);
        t[slot].state = zrs::kCruising;
    }
}

// Checks the voice one tick in eight, on a phase taken from the slot so that neighbours take
// turns: slot 10 checks on frames 1, 9, 17.
void zaduvo_raft_engine(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if ((ctx.frame & 7u) != ((slot - 1) & 7u)) return;
    const int32_t voice = zaduvo_raft_i32(t, slot, zrp::kVoice);
    const VoiceOwner owner = sound_voice_query(ctx, voice);
    // A voice number alone is not proof that the engine still sounds, as another owner may hold it
    // by now; the owner must match too.
    if (voice != -1 && owner.found && owner.owner == slot) return;
    zaduvo_raft_put_i32(t, slot, zrp::kVoice, push_moby_event(ctx, 0, 4, slot));
}

void zaduvo_raft_cruise(ServicesContext& ctx, uint64_t slot, const PathPoints& p) {
    MobyArray& t = ctx.table;
    const int64_t n = static_cast<int64_t>(p.size());
    // Guards front(), back() and the target clamp, which all need points to work on.
    if (n < 2) return;
    zaduvo_raft_engine(ctx, slot);
    const Ps2Vec first = p.front(), last = p.back();
    int16_t dir = zaduvo_raft_i16(t, slot, zrp::kDirection);
    // Calls while under way, only while running bow first.
    if (zaduvo_raft_f32(t, slot, zrp::kHeadingOffset) == 0.0f) {
        const Ps2Vec& at_now = t[slot].position;
        const bool near =
            zaduvo_raft_flat(at_now, last) < kZaduvoRaftNearEnd || zaduvo_raft_flat(at_now, first) < kZaduvoRaftNearEnd;
        // A reversal changes direction and heading offset but not kTarget, so the raft still runs
        // to the point it was approaching and steps the other way from there. The offset of pi
        // also closes this block until a point marked 42 resets it to 0.
        if (!near && dir == -1 && zaduvo_raft_hero_in(ctx, zaduvo_raft_i32(t, slot, zrp::kCallLast))) {
            dir = 1;
            zaduvo_raft_put(t, slot, zrp::kHeadingOffset, kZaduvoRaftPi);
        } else if (!near && dir == 1 && zaduvo_raft_hero_in(ctx, zaduvo_raft_i32(t, slot, zrp::kCallFirst))) {
            dir = -1;
            zaduvo_raft_put(t, slot, zrp::kHeadingOffset, kZaduvoRaftPi);
        }
        zaduvo_raft_put_i16(t, slot, zrp::kDirection, dir);
    }
    // The opposite of floating: the weight fades by 0.5% a tick, halving in about 138 ticks. It
    // also holds back the turning further down, so a raft that has just set off swings round
    // gently.
    const float w0 = zaduvo_raft_f32(t, slot, zrp::kRockWeight);
    const float w = w0 + (0.0f - w0) * 0.005f;
    zaduvo_raft_put(t, slot, zrp::kRockWeight, w);
    const float speed = zaduvo_raft_f32(t, slot, zrp::kSpeed);
    int64_t k = zaduvo_raft_i16(t, slot, zrp::kTarget);
    // Keeps a stored index outside the path from reading past the point list.
    if (k < 0) k = 0;
    if (k > n - 1) k = n - 1;
    const Ps2Vec& pk = p[static_cast<uint64_t>(k)];
    // The aim lies above the point by seven times the speed, so the raft rises as it gathers way:
    // about 1.17 units at top speed, nothing at rest.
    const Ps2Vec aim{pk.x, pk.y, f(h(pk.z) + 7.0f * speed), pk.w};
    MobyRecord& m = t[slot];
    {
        const float dx = h(aim.x) - h(m.position.x), dy = h(aim.y) - h(m.position.y), dz = h(aim.z) - h(m.position.z);
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // Standing exactly on the aim would divide by zero. Otherwise the step is the full speed
        // even if less is left, so it can pass the aim slightly: at speed 0.15 and distance 0.1 it
        // ends 0.05 beyond.
        if (d != 0.0f) {
            m.position.x = f(h(m.position.x) + dx * speed / d);
            m.position.y = f(h(m.position.y) + dy * speed / d);
            m.position.z = f(h(m.position.z) + dz * speed / d);
        }
        m.position.w = aim.w;
    }
    const float course = wrap_angle(zaduvo_raft_heading_to(aim, m.position) + zaduvo_raft_f32(t, slot, zrp::kHeadingOffset));
    const float heading = h(m.rotation.z);
    // Turns by at most 2% of the difference each tick, less while the rock weight is high. The
    // difference is wrapped before scaling so that crossing the angle seam does not cause a long
    // turn the other way.
    m.rotation.z = f(wrap_angle(heading + (1.0f - w) * 0.02f * wrap_angle(course - heading)));
    // Cruising does not wobble the raft, so the tilt left over from floating is eased back to
    // level here, 2% a tick on each axis.
    m.rotation.x = f(wrap_angle(h(m.rotation.x) + wrap_angle(0.0f - h(m.rotation.x)) * 0.02f));
    m.rotation.y = f(wrap_angle(h(m.rotation.y) + wrap_angle(0.0f - h(m.rotation.y)) * 0.02f));
    // Reaching the point aimed at.
    const float rx = h(aim.x) - h(m.position.x), ry = h(aim.y) - h(m.position.y), rz = h(aim.z) - h(m.position.z);
    int64_t index = k;
    // The radius of two steps catches the overshoot possible above. The comparison is strict, so
    // at speed 0 the target does not advance, even on top of the point.
    if (host::sqrt_f32(rx * rx + ry * ry + rz * rz) < 2.0f * speed) index = k + dir;
    // Ended means the index stepped off the list: with five points, 5 going up or -1 going down.
    // That index is stored for a moment, and the arrival code at the bottom replaces it in the
    // same tick.
    const bool ended = (dir == -1 && index == -1) || (dir == 1 && index == n);
    zaduvo_raft_put_i16(t, slot, zrp::kTarget, wrapping_cast<int32_t>(index));
    // The speed: accelerate and brake over the way left to the end.
    const Ps2Vec& end = dir == -1 ? first : last;
    // Straight-line distance to the end point, not a sum along the path.
    const float ex = h(end.x) - h(m.position.x), ey = h(end.y) - h(m.position.y), ez = h(end.z) - h(m.position.z);
    const float left = host::sqrt_f32(ex * ex + ey * ey + ez * ez);
    float travelled = 0.0f, seek_speed = speed;
    const float next_speed = seek_with_braking(left, kZaduvoRaftAcceleration, kZaduvoRaftAcceleration,
                                               kZaduvoRaftTopSpeed, travelled, seek_speed);
    // This tick's move used the old speed; the new one drives the next tick's move, and below it
    // the joint and the splash size.
    zaduvo_raft_put(t, slot, zrp::kSpeed, next_speed);
    // The index can be -1 or n here, so the range is checked before the point is read. The mark
    // takes effect as soon as the point becomes the target, not when it is reached.
    if (index >= 0 && index < n && h(p[static_cast<uint64_t>(index)].w) == 42.0f)
        zaduvo_raft_put(t, slot, zrp::kHeadingOffset, 0.0f);
    // One radian of joint turn for each unit of speed, so the joint slows and stops with the raft.
    const float angle = wrap_angle(zaduvo_raft_f32(t, slot, zrp::kJointAngle) + next_speed);
    zaduvo_raft_put(t, slot, zrp::kJointAngle, angle);
    moby_set_joint_axis_rotation(ctx, slot, slot, zrp::kJoint, angle, 0);
    // The splash, away from both ends: the chance's step is taken without
    // particles too.
    const Ps2Vec& now = t[slot].position;
    if (zaduvo_raft_flat(now, last) > kZaduvoRaftNearEnd && zaduvo_raft_flat(now, first) > kZaduvoRaftNearEnd) {
        // One tick in seven on average. The draw stands outside the particle check so that the
        // shared seed advances alike with and without a particle system.
        if ((rand_field15(rand_next(ctx.seed)) % 7u) == 0) {
            Ps2Vec point = now;
            jitter_point(ctx, 0.5f, point);
            // Set after the jitter, so the splash keeps a fixed height whatever the jitter did to
            // z. Its size below follows the speed: 3.0 at top speed, 1.5 at half.
            point.z = f(25.01f);
            if (ctx.particles != nullptr)
                particle_type45_spawn(*ctx.particles, ctx.seed, f(next_speed * 3.0f / kZaduvoRaftTopSpeed),
                                      f(12600.0f), point, 0, f(2.2529602f).bits);
        }
    }
    if (!ended) return;
    const int32_t voice = zaduvo_raft_i32(t, slot, zrp::kVoice);
    // The stored number is reset to -1 even without a sound system, so the next trip's engine
    // check asks for a new voice.
    if (voice != -1 && ctx.sound != nullptr) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    zaduvo_raft_put_i32(t, slot, zrp::kVoice, -1);
    // Zero weight and bob offset let the floating motion grow from nothing instead of jumping to
    // full swing.
    zaduvo_raft_put(t, slot, zrp::kRockWeight, 0.0f);
    zaduvo_raft_put(t, slot, zrp::kBobOffset, 0.0f);
    t[slot].state = zrs::kArrived;
    zaduvo_raft_put(t, slot, zrp::kHeadingOffset, kZaduvoRaftPi);
    const int32_t back = -dir;
    zaduvo_raft_put_i16(t, slot, zrp::kDirection, back);
    // The next trip first aims at the end just reached: with five points, arriving upward gives
    // direction -1 and target 4.
    zaduvo_raft_put_i16(t, slot, zrp::kTarget, back <= -1 ? wrapping_cast<int32_t>(n - 1) : 0);
}

}  // namespace

void zaduvo_raft_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, zrp::kBlock);
    // Position and rotation are taken before the state runs, because the motion record at the end
    // is built from the difference.
    const Ps2Vec start = t[slot].position;
    const std::array<Ps2Float, 3> turned_from{t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z};
    const int32_t path = zaduvo_raft_i32(t, slot, zrp::kPath);
    PathPoints points;
    // A path index outside the table leaves the list empty; the start state then stays put and the
    // cruise returns at once.
    if (path >= 0 && static_cast<uint64_t>(path) < ctx.game.path_table.size())
        points = ctx.game.path_table[static_cast<uint64_t>(path)];
    switch (t[slot].state) {
        case zrs::kStart: zaduvo_raft_start(ctx, slot, points); break;
        case zrs::kWaiting:
            zaduvo_raft_float(ctx, slot);
            zaduvo_raft_wait(ctx, slot);
            break;
        case zrs::kArrived:
            zaduvo_raft_float(ctx, slot);
            // Waiting starts a trip for a hero who stands on the raft, so this state holds until
            // he has stepped off; otherwise he would be carried straight back.
            if (!(ctx.hero.ground_hit_kind == 1 && ctx.hero.ground_hit_moby == slot)) t[slot].state = zrs::kWaiting;
            break;
        case zrs::kCruising: zaduvo_raft_cruise(ctx, slot, points); break;
        default: break;
    }
    const MobyRecord& m = t[slot];
    // Published in each state, even when nothing moved. The first three lanes are the tick's
    // displacement, while the fourth is the position's own w, not a difference.
    const std::array<Ps2Float, 4> moved{f(h(m.position.x) - h(start.x)), f(h(m.position.y) - h(start.y)),
                                        f(h(m.position.z) - h(start.z)), m.position.w};
    trigger_record_store(t[slot].pvars, zrp::kMotion, moved, turned_from, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
