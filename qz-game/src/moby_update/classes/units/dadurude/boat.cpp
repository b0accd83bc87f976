// The dadurude boat's tick: the float, the spinning joints, the spray, the
// state's own work, then the bob, the wobble and the riders' motion record.
#include "qz-game/src/moby_update/classes/units/dadurude/boat.hpp"

#include <array>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace bp = dadurude_boat_pvar;
namespace bs = dadurude_boat_state;
namespace bh = creature_host;

// Bounds of the range boat_wrap keeps angles in, from minus to plus this value.
constexpr float kBoatPi = 3.1415927f;
constexpr float kBoatSixtieth = 0.016666668f;
constexpr uint16_t kBoatBiterClass = 1246;

float boat_wrap(float a) {
    if (a > kBoatPi) return a - (kBoatPi + kBoatPi);
    if (a < -kBoatPi) return a + (kBoatPi + kBoatPi);
    return a;
}

float boat_f(const MobyArray& t, uint64_t row, uint64_t at) { return bh::pvar_f32(t, row, at); }
void boat_setf(MobyArray& t, uint64_t row, uint64_t at, float v) { bh::set_pvar_f32(t, row, at, v); }
int32_t boat_i(const MobyArray& t, uint64_t row, uint64_t at) { return bh::pvar_i32(t, row, at); }
void boat_seti(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}

// The sign test comes first, so a negative index is refused before the cast to unsigned. Callers
// rely on this check before they index path_table directly.
bool boat_path_valid(const GameState& g, int32_t n) { return n >= 0 && uint64_t(n) < g.path_table.size(); }

float boat_rand(ServicesContext& ctx, float a, float b) {
    return ps2_rand_float(ctx.seed, bh::w(a), bh::w(b)).to_host();
}

// Whether the voice plays for the boat; without a sound provider any voice
// word but -1 counts as playing.
bool boat_voice_playing(ServicesContext& ctx, uint64_t row, int32_t v) {
    if (ctx.sound == nullptr) return v != -1;
    // Negative voice words are refused before the cast, and the voice must also be owned by this
    // row to count.
    return v >= 0 && ctx.sound->voice_owned(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(row));
}

// Releases the voice only when the query finds it and names this boat as its owner, so a voice
// held by another moby is left alone. The field is reset to -1 in every case, which
// boat_voice_playing reads as not playing.
void boat_stop_voice(ServicesContext& ctx, uint64_t row, uint64_t at) {
    const int32_t v = boat_i(ctx.table, row, at);
    const VoiceOwner o = sound_voice_query(ctx, v);
    if (ctx.sound != nullptr && o.found && o.owner == row)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(row));
    boat_seti(ctx.table, row, at, -1);
}

// Turns four joints by a fixed step a tick: 2.5 degrees while waiting, which is a full turn in 144
// ticks, and about 11.7 degrees in the other states. The angle of each joint is kept in kSpin, 4
// bytes apart, and its manipulator record in kJointRecord, 64 bytes apart.
void boat_spin_joints(ServicesContext& ctx, uint64_t row) {
    const float e = ctx.table[row].state == bs::kWaiting ? 0.04363323f : 0.20362175f;
    for (uint64_t j = 0; j < 4; ++j) {
        const uint64_t rec = bp::kJointRecord + 64 * j;
        // A zero in byte 1 of the record means the manipulator still has to be installed. That
        // takes up this tick for the joint, and its angle does not advance.
        if (bh::pvar_u8(ctx.table, row, rec + 1) == 0) {
            joint_manip_install(ctx, row, static_cast<uint32_t>(j), row, rec);
            continue;
        }
        const float a = boat_wrap(boat_f(ctx.table, row, bp::kSpin + 4 * j) + e);
        boat_setf(ctx.table, row, bp::kSpin + 4 * j, a);
        moby_set_joint_axis_rotation(ctx, row, row, rec, a, 0);
    }
}

// Emits particles from the four spinning joints, thrown out behind the boat. It runs before the
// state's own work, so it sees the state and heading the previous tick left.
void boat_spray(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    // The height test is a negated less-than, so a height that is not a number also ends the
    // spray.
    if (moby_hero_distance_xy(row, ctx.table, ctx.hero) > 38.0f || !(m.position.z.to_host() < 224.5f)) return;
    const bool waiting = m.state == bs::kWaiting;
    uint64_t per_joint = 2;
    // A waiting boat emits one particle per joint on even frames only, four every second tick,
    // against two per joint or eight a tick in the other states.
    if (waiting) per_joint = ctx.frame % 2 == 0 ? 1 : 0;
    for (uint32_t j = 0; j < 4; ++j) {
        const HostVec4 at = moby_joint_world(ctx, row, j);
        for (uint64_t k = 0; k < per_joint; ++k) {
            // Each draw has its own statement, which fixes the order in which they use the shared
            // seed. As arguments of one call their order would be unspecified in C++, and the
            // results could differ between builds.
            const float dx = ps2_rand_signed(ctx.seed, bh::w(0.0f), bh::w(0.3f)).to_host();
            const float dy = ps2_rand_signed(ctx.seed, bh::w(0.0f), bh::w(0.3f)).to_host();
            const float dz = ps2_rand_signed(ctx.seed, bh::w(0.0f), bh::w(0.3f)).to_host();
            const float a = ps2_rand_signed(ctx.seed, bh::w(0.0f), bh::w(0.12217305f)).to_host();
            float speed = boat_rand(ctx, 2.0f, 5.0f) * kBoatSixtieth;
            if (waiting) speed *= 0.4f;
            const float vz = boat_rand(ctx, -2.0f, 2.0f) * kBoatSixtieth;
            const Ps2Float size = ps2_rand_float(ctx.seed, bh::w(6300.0f), bh::w(14700.0f));
            // Adding half a turn points the particle against the boat's heading, and a spreads it
            // by a small angle scaled on 0.122 radians, about 7 degrees.
            const float heading = boat_wrap(a + kBoatPi + ctx.table[row].rotation.z.to_host());
            spawn_particle_type34(ctx, size, bh::w(222.5f),
                                  bh::point(at[0] + dx, at[1] + dy, at[2] + dz, at[3]),
                                  bh::point(host::cos_f32(heading) * speed, host::sin_f32(heading) * speed, vz));
        }
    }
}

std::array<float, 4> boat_row(const MobyRecord& m, uint64_t r) {
    return {qz::at(m.matrix, 4 * r).to_host(), qz::at(m.matrix, 4 * r + 1).to_host(),
            qz::at(m.matrix, 4 * r + 2).to_host(), qz::at(m.matrix, 4 * r + 3).to_host()};
}

// Converts the world deck points into the boat's own frame: subtract the position, then take the
// dot product with each matrix row. This undoes boat_deck_to_world only while the rows are
// perpendicular and of unit length. With unrotated rows and the boat at (10, 0, 0), the point (13,
// 2, 1) is stored as (3, 2, 1).
void boat_deck_to_local(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const int32_t world = boat_i(ctx.table, row, bp::kDeckWorld);
    const int32_t local = boat_i(ctx.table, row, bp::kDeckLocal);
    // If either path index is invalid, neither path is touched.
    if (!boat_path_valid(g, world) || !boat_path_valid(g, local)) return;
    const MobyRecord& m = ctx.table[row];
    const bh::Vec4 pos = bh::vec(m.position);
    const std::array<float, 4> r0 = boat_row(m, 0), r1 = boat_row(m, 1), r2 = boat_row(m, 2);
    const PathPoints& src = qz::at(g.path_table, uint64_t(world));
    PathPoints& dst = qz::at(g.path_table, uint64_t(local));
    // The shorter path sets the count, so points beyond it keep their old values.
    for (uint64_t i = 0; i < src.size() && i < dst.size(); ++i) {
        const bh::Vec4 p = bh::vec(qz::at(src, i));
        const bh::V3 d{p[0] - pos[0], p[1] - pos[1], p[2] - pos[2]};
        qz::at(dst, i) = bh::point(bh::dot3(d, {r0[0], r0[1], r0[2]}), bh::dot3(d, {r1[0], r1[1], r1[2]}),
                           bh::dot3(d, {r2[0], r2[1], r2[2]}), p[3]);
    }
}

// Rebuilds the world deck points from the local ones with the boat's current matrix and position.
// Only boat_travel calls it, so in the other states the world points stay where the last travel
// tick put them.
void boat_deck_to_world(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const int32_t world = boat_i(ctx.table, row, bp::kDeckWorld);
    const int32_t local = boat_i(ctx.table, row, bp::kDeckLocal);
    if (!boat_path_valid(g, world) || !boat_path_valid(g, local)) return;
    const MobyRecord& m = ctx.table[row];
    const bh::Vec4 pos = bh::vec(m.position);
    const std::array<float, 4> r0 = boat_row(m, 0), r1 = boat_row(m, 1), r2 = boat_row(m, 2);
    PathPoints& dst = qz::at(g.path_table, uint64_t(world));
    const PathPoints& src = qz::at(g.path_table, uint64_t(local));
    for (uint64_t i = 0; i < src.size() && i < dst.size(); ++i) {
        const bh::Vec4 p = bh::vec(qz::at(src, i));
        bh::Vec4 o{};
        // The loop covers w too, which sums the w parts of the rows and the position; the point's
        // own w is added afterwards.
        for (uint64_t l = 0; l < 4; ++l)
            qz::at(o, l) = qz::at(r0, l) * p[0] + qz::at(r1, l) * p[1] + qz::at(r2, l) * p[2] + qz::at(pos, l);
        o[3] += p[3];
        qz::at(dst, i) = bh::words(o);
    }
}

// One-time setup: records the deck in local form, puts the boat on the first point of its travel
// path and leaves it waiting.
void boat_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].spawn_mark = 255;
    if (t[row].anim.target_sequence != 1) moby_play_anim(ctx, row, 1, 0, 1);
    // Must come before the position changes below. The world deck points match the boat where the
    // level placed it, and measuring them after the move would store wrong offsets.
    boat_deck_to_local(ctx, row);
    const int32_t path = boat_i(t, row, bp::kTravelPath);
    boat_seti(t, row, bp::kPathInUse, path);
    t[row].position = path_point_or_zero(ctx.game, path, 0);
    // The boat already stands on point 0, so point 1 is the first one to head for.
    boat_seti(t, row, bp::kNextPoint, 1);
    t[row].state = bs::kWaiting;
    for (uint64_t j = 0; j < 4; ++j) pvar_write_f32(t, row, bp::kSpin + 4 * j, ps2_rand_angle(ctx.seed));
    // Marks both voices as absent, so that no leftover word is taken for a playing voice.
    boat_seti(t, row, bp::kRunVoice, -1);
    boat_seti(t, row, bp::kIdleVoice, -1);
    const uint8_t flags = bh::pvar_u8(t, row, bp::kFlags);
    pvar_write_u8(t, row, bp::kFlags, static_cast<uint8_t>(flags | 1u));
}

// Stays idle until kSkip is non-zero, then settles at once without travelling. With a valid path
// the boat is first put on the last point but one, facing the last; otherwise it settles where it
// is.
void boat_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (boat_i(t, row, bp::kSkip) == 0) return;
    const int32_t path = boat_i(t, row, bp::kTravelPath);
    if (boat_path_valid(ctx.game, path)) {
        boat_seti(t, row, bp::kPathInUse, path);
        // With fewer than two points the point before the last lies before
        // the path and reads as zero, like a point past its end.
        const int64_t n = static_cast<int64_t>(qz::at(ctx.game.path_table, uint64_t(path)).size());
        const bh::Vec4 p = bh::vec(path_point_or_zero(ctx.game, path, n - 2));
        const bh::Vec4 q = bh::vec(path_point_or_zero(ctx.game, path, n - 1));
        t[row].position = bh::words(p);
        const float dy = q[1] - p[1], dx = q[0] - p[0];
        // Two points at the same place in plan give no direction, so the heading is set to 0.
        const float heading = (dx == 0.0f && dy == 0.0f) ? 0.0f : host::atan2_f32(dy, dx);
        t[row].rotation.z = bh::w(heading);
    }
    t[row].state = bs::kSettled;
}

// One tick along the path: choose the wanted speed from where the hero stands, ease towards it,
// move at most that far to the next point, then handle arrival, turning and the deck points.
void boat_travel(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t path = boat_i(t, row, bp::kPathInUse);
    const int32_t u = boat_i(t, row, bp::kNextPoint);
    const bh::Vec4 target = bh::vec(path_point_or_zero(ctx.game, path, u));
    const HeroRecord& hero = ctx.hero;
    float wanted = 0.0f;
    // The boat is driven only while the hero's ground hit is this very boat. When the hero steps
    // off, wanted stays 0 and the boat slows to a stop. The run and idle voices swap with it, and
    // each is requested again whenever it is found not playing.
    if (hero.ground_hit_kind == 1 && hero.ground_hit_moby == row) {
        if (!boat_voice_playing(ctx, row, boat_i(t, row, bp::kRunVoice)))
            boat_seti(t, row, bp::kRunVoice, push_moby_event(ctx, 1, 4, row));
        if (boat_voice_playing(ctx, row, boat_i(t, row, bp::kIdleVoice))) boat_stop_voice(ctx, row, bp::kIdleVoice);
        wanted = 0.10000001f;
    } else {
        if (!boat_voice_playing(ctx, row, boat_i(t, row, bp::kIdleVoice)))
            boat_seti(t, row, bp::kIdleVoice, push_moby_event(ctx, 0, 4, row));
        if (boat_voice_playing(ctx, row, boat_i(t, row, bp::kRunVoice))) boat_stop_voice(ctx, row, bp::kRunVoice);
    }
    float speed = boat_f(t, row, bp::kSpeed);
    constexpr float kBoatSpeedStep = 0.0016666669f;
    // Moves by one step but lands exactly on wanted when the difference is no more than a step, so
    // the speed never overshoots. Going from 0 to 0.1 takes about 60 ticks.
    if (speed < wanted)
        speed = wanted - speed > kBoatSpeedStep ? speed + kBoatSpeedStep : wanted;
    else if (speed > wanted)
        speed = speed - wanted > kBoatSpeedStep ? speed - kBoatSpeedStep : wanted;
    boat_setf(t, row, bp::kSpeed, speed);

    const bh::Vec4 before = bh::vec(t[row].position);
    const float dx = target[0] - before[0], dy = target[1] - before[1], dz = target[2] - before[2];
    const float d = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    bh::Vec4 moved = before;
    // When the step would reach or pass the point the boat lands exactly on it, and the unused
    // part of the step is not carried into the next leg.
    if (speed >= d) {
        moved = {before[0] + dx, before[1] + dy, before[2] + dz, 0.0f};
    } else if (d != 0.0f) {
        const float s = speed / d;
        moved = {before[0] + dx * s, before[1] + dy * s, before[2] + dz * s, 0.0f};
    }
    moved[3] = target[3];
    t[row].position = bh::words(moved);

    const bool valid = boat_path_valid(ctx.game, path);
    const int64_t n = valid ? static_cast<int64_t>(qz::at(ctx.game.path_table, uint64_t(path)).size()) : 0;
    // While a further point follows, coming within about 0.1 of the target selects it. On the last
    // leg the end is judged by movement instead: a tick that moves the boat less than 0.001 in
    // plan ends the travel.
    if ((valid && int64_t{u} < n - 1) || (!valid && u < -1)) {
        if (bh::gap3(moved, target) <= 0.10000001f) {
            const int32_t next = strict_add(u, int32_t{1});
            boat_seti(t, row, bp::kNextPoint, next);
            // A w of 37 on the newly chosen point sets kMarked. Travel never clears it, so the two
            // scene requests below are made on each later travel tick as well.
            if (valid && path_point_or_zero(ctx.game, path, next).w.to_host() == 37.0f) boat_seti(t, row, bp::kMarked, 1);
        }
    } else if (bh::flat_gap(before, moved) < 0.001f) {
        // Both voices are stopped here because the later states do not manage them.
        boat_stop_voice(ctx, row, bp::kIdleVoice);
        boat_stop_voice(ctx, row, bp::kRunVoice);
        t[row].state = bs::kAtEnd;
    }

    // Still aims at the target read at the start of the tick, so a point selected above affects
    // the heading only from the next tick.
    const float hx = target[0] - moved[0], hy = target[1] - moved[1];
    const float aim = (hx == 0.0f && hy == 0.0f) ? 0.0f : host::atan2_f32(hy, hx);
    moby_seek_angle(ctx, row, aim, 0.00014544412f, 0.00014544412f, 0.05235988f, bp::kTurnSpeed);

    if (boat_i(t, row, bp::kMarked) != 0) {
        scene_request_10(ctx, bh::w(7.0f), bh::w(0.003f), 0);
        scene_request_11(ctx, bh::w(5.0f), bh::w(0.003f));
    }
    // Comes after the move, so the deck points follow this tick's position. The bob is added later
    // and is not part of them.
    boat_deck_to_world(ctx, row);
}

// A biter of the group still fighting: alive, of the biter class, and in a
// state above 20 or outside {11, 12, 18, 20}.
bool boat_biters_remain(ServicesContext& ctx, int16_t group) {
    for (const uint64_t m : group_members(ctx, group)) {
        // Group entries beyond the moby table are skipped rather than indexed.
        if (m >= ctx.table.size()) continue;
        const MobyRecord& b = ctx.table[m];
        if (b.state >= 128 || b.class_id != kBoatBiterClass) continue;
        const uint8_t s = b.state;
        // By the biter's state list these four are dying, riding, dying on the deck and the rig
        // state. A biter still hidden on its carrier therefore does not hold the boat at its end
        // point.
        if (s > 20 || (s != 11 && s != 12 && s != 18 && s != 20)) return true;
    }
    return false;
}

void boat_at_end(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t group = bh::pvar_i16(t, row, bp::kBiterGroup);
    // A group number outside the signed 8-bit range skips the check, so the boat moves on at once.
    if (group >= -128 && group <= 127 && boat_biters_remain(ctx, group)) return;
    if (boat_i(t, row, bp::kRise) != 0) {
        // kSpeed held the travel speed and is used from here on as the vertical speed, so it has
        // to be cleared or the rise would start with leftover forward speed.
        boat_setf(t, row, bp::kSpeed, 0.0f);
        t[row].state = bs::kRising;
    } else {
        t[row].state = bs::kSettled;
    }
}

// Height of the point kNextPoint names, the base for the rising and settled heights. It reads as 0
// when the path or point does not exist.
float boat_end_height(ServicesContext& ctx, uint64_t row) {
    return path_point_or_zero(ctx.game, boat_i(ctx.table, row, bp::kPathInUse), boat_i(ctx.table, row, bp::kNextPoint))
        .z.to_host();
}

// Moves the height towards target, keeping its speed in kSpeed between ticks. Rising and settling
// share that field, so the motion carries on smoothly when the state changes.
void boat_seek_height(ServicesContext& ctx, uint64_t row, float target) {
    MobyArray& t = ctx.table;
    float z = t[row].position.z.to_host();
    float speed = boat_f(t, row, bp::kSpeed);
    seek_with_braking(target, 0.00027777781f, 0.00027777781f, kBoatSixtieth, z, speed);
    t[row].position.z = bh::w(z);
    boat_setf(t, row, bp::kSpeed, speed);
}

void boat_rise(ServicesContext& ctx, uint64_t row) {
    const float g = boat_end_height(ctx, row);
    boat_seek_height(ctx, row, 6.0f + g);
    // The threshold lies 0.1 below the height sought, so the state ends without waiting for exact
    // arrival. With the end point at 220 the boat seeks 226 and settles from 225.9.
    if (ctx.table[row].position.z.to_host() >= g + 5.9f) ctx.table[row].state = bs::kSettled;
}

// With kRise at 0 the boat holds its height. Otherwise it acts as a lift: above the hero it sinks
// to 1 over the end point, and level with or below the hero it climbs to 8 over it. With the end
// point at 220 these are 221 and 228.
void boat_settle(ServicesContext& ctx, uint64_t row) {
    if (boat_i(ctx.table, row, bp::kRise) == 0) return;
    const float g = boat_end_height(ctx, row);
    const float target = ctx.table[row].position.z.to_host() > ctx.hero.position.z.to_host() ? g + 1.0f : g + 8.0f;
    boat_seek_height(ctx, row, target);
}

namespace ssp = straight_shot_pvar;

HitTemplate shot_hit_template(const ServicesContext& ctx, uint64_t row) {
    const bh::Vec4 n = bh::vec(ctx.table[row].position);
    const bh::Vec4 hero = bh::vec(ctx.hero.position);
    const float dx = n[0] - hero[0], dy = n[1] - hero[1], dz = n[2] - hero[2];
    const float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    // The flat direction from the hero to the shot is divided by the full 3D length, so a height
    // difference shortens it: an offset of (3, 0, 4) gives 0.6, not 1. A length of 0 gives 0 for
    // both parts.
    const float ux = len == 0.0f ? 0.0f : dx / len, uy = len == 0.0f ? 0.0f : dy / len;
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = bh::point(ux, uy, 1.0f, 5627.9248f);
    hit.hit_kind = 1 | (7 << 16);
    hit.strength = bh::w(3.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(ctx.table[row].class_id);
    hit.byte_a = 0x01;
    hit.byte_b = 0x03;
    return hit;
}

// Rescales v to the given length; a zero vector comes back unchanged, which avoids dividing by
// zero.
bh::V3 shot_scaled(const bh::V3& v, float length) {
    const float l = host::sqrt_f32(bh::dot3(v, v));
    if (l == 0.0f) return v;
    const float s = length / l;
    return {v[0] * s, v[1] * s, v[2] * s};
}

// Throws five sparks along the velocity reflected off the surface. Each gets a random vector half
// as long as the reflection, which bends it by at most 30 degrees, and is then rescaled to a
// length of 0.05 to 0.1.
void shot_sparks(ServicesContext& ctx, uint64_t row, const Ps2Vec& point, const Ps2Vec& normal) {
    const Ps2Vec velocity = pvar_read_vec4(ctx.table, row, ssp::kVelocity);
    for (int k = 0; k < 5; ++k) {
        bh::V3 r{};
        for (float& c : r) c = boat_rand(ctx, -1.0f, 1.0f);
        const Ps2Vec s = reflect_off_plane_ps2(velocity, normal);
        const bh::V3 sv{s.x.to_host(), s.y.to_host(), s.z.to_host()};
        if (r[0] != 0.0f || r[1] != 0.0f || r[2] != 0.0f)
            r = shot_scaled(r, 0.5f * host::sqrt_f32(bh::dot3(sv, sv)));
        bh::V3 t{sv[0] + r[0], sv[1] + r[1], sv[2] + r[2]};
        t = shot_scaled(t, boat_rand(ctx, 0.0500000045f, 0.100000009f));
        const int32_t life = ps2_rand_range(ctx.seed, bh::scaled_frames(ctx, 10), bh::scaled_frames(ctx, 15));
        spawn_particle_type27(ctx, bh::w(60000.0f), point, {bh::w(t[0]), bh::w(t[1]), bh::w(t[2]), s.w},
                              static_cast<int32_t>(0x7f2f4f6fu), life);
    }
}

const ExplosionRecord kStraightShotBurst{0.0f, 0.0f, 1.1f, 0.6f, 1.0f, 0.9f, 0.0f, 4, 3, 6, 1, -1, 0};

}  // namespace

// One tick of a shot: advance by the velocity, check the fly-by sound, the bounds and the
// remaining life, then test the stretch just covered for a hit. The new position is stored first,
// so the hit template is built from it.
void straight_shot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, ssp::kBlock);
    const bh::Vec4 p = bh::vec(t[row].position);
    const bh::Vec4 v = bh::pvar_vec(t, row, ssp::kVelocity);
    const bh::Vec4 n{p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]};
    t[row].position = bh::words(n);

    const float d = bh::gap3(p, bh::vec(ctx.hero.position));
    const float stored = boat_f(t, row, ssp::kHeroGap);
    // Sounds once, on the first tick the hero's distance grows after it had been shrinking, and
    // only within 3. With distances of 4, 2.5, 2.0 and 2.2 it sounds at 2.2.
    if (boat_i(t, row, ssp::kFlyBySounded) == 0 && d < 3.0f && d > stored && boat_i(t, row, ssp::kCameClose) != 0) {
        push_moby_event(ctx, 0, 0, row);
        boat_seti(t, row, ssp::kFlyBySounded, 1);
    }
    if (stored > d) boat_seti(t, row, ssp::kCameClose, 1);
    boat_setf(t, row, ssp::kHeroGap, d);

    // Written as a negated range test so that a coordinate that is not a number counts as outside
    // and removes the shot.
    const auto outside = [](float c) { return !(c >= 2.0f && c <= 1021.0f); };
    if (outside(n[0]) || outside(n[1]) || outside(n[2]) || bh::flat_gap(n, bh::vec(ctx.view_position)) > 255.0f) {
        despawn_moby(ctx, row);
        return;
    }

    // Read before the phase can change below, so the tick that ends the first phase still uses the
    // full ray and the hit template. The sparks test scene_state afresh and are already off on
    // that tick.
    const bool first_phase = t[row].scene_state == 0;
    int16_t life = bh::pvar_i16(t, row, ssp::kLife);
    bool ran_out = life == 0;
    if (life != 0) {
        life = life < 2 ? int16_t{0} : static_cast<int16_t>(life - 1);
        pvar_write_u16(t, row, ssp::kLife, static_cast<uint16_t>(life));
        ran_out = life == 0;
    }
    if (ran_out) {
        // Life runs out twice. The first time the shot enters its second phase with a quarter of
        // kSpawnLife, so 40 gives 10 more ticks; the second time it is removed.
        if (!first_phase) {
            despawn_moby(ctx, row);
            return;
        }
        t[row].scene_state = 1;
        pvar_write_u16(t, row, ssp::kLife,
                       static_cast<uint16_t>(static_cast<int16_t>(bh::pvar_i16(t, row, ssp::kSpawnLife) / 4)));
    }

    // The owner is stored as index + 1, with 0 for none, so 6 means row 5. A valid owner is left
    // out of the collision test, and one beyond the table counts as none.
    const int32_t owner = boat_i(t, row, ssp::kOwner);
    const bool ignore = owner > 0 && uint64_t(owner - 1) < t.size();
    const uint64_t ignore_index = ignore ? uint64_t(owner - 1) : 0;
    const Ps2Vec from = bh::words(p), to = bh::words(n);
    const HitTemplate hit = shot_hit_template(ctx, row);
    const CollisionResult r =
        first_phase ? collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, to, 0, ignore ? 1 : 0,
                                         ignore_index, hit)
                    : collision_segment_query(ctx, from, to, 0, ignore ? 1 : 0, ignore_index);
    if (r.kind == kHitNone) return;
    const Ps2Vec at{r.point.x, r.point.y, r.point.z, bh::w(n[3])};
    t[row].position = at;
    if (t[row].scene_state == 0) shot_sparks(ctx, row, at, r.normal);
    explode_at(ctx, kStraightShotBurst, row, at, 1);
    // Objects around the impact receive the hit template only in the first phase. The shot is
    // despawned last, because the explosion and this query still refer to its row.
    collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, bh::w(1.1f), at, 16, 1, row,
                            first_phase ? std::optional<HitTemplate>(hit) : std::nullopt);
    despawn_moby(ctx, row);
}

// Takes signed 64-bit indices so that callers can pass computed ones such as n - 2 without
// checking them first. A bad path or point gives a zero vector, w included.
Ps2Vec path_point_or_zero(const GameState& game, int64_t n, int64_t k) {
    if (n < 0 || uint64_t(n) >= game.path_table.size()) return {};
    const PathPoints& path = qz::at(game.path_table, uint64_t(n));
    if (k < 0 || uint64_t(k) >= path.size()) return {};
    return qz::at(path, uint64_t(k));
}

// Each tick works on the height without the bob: restore it, run the state, store it, then add the
// bob for display. p0 and r0 are taken before all this, so the motion record spans one displayed
// pose to the next.
void dadurude_boat_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < bp::kBlockSize) return;
    const Ps2Vec p0 = t[row].position;
    const std::array<Ps2Float, 3> r0{t[row].rotation.x, t[row].rotation.y, t[row].rotation.z};
    // Removes last tick's bob, which would otherwise add up in the height. The start state is left
    // out because no height has been stored yet.
    if (t[row].state != bs::kStart) t[row].position.z = pvar_read_word(t, row, bp::kFloatHeight);
    boat_spin_joints(ctx, row);
    boat_spray(ctx, row);
    switch (t[row].state) {
        case bs::kStart: boat_start(ctx, row); break;
        case bs::kWaiting: boat_wait(ctx, row); break;
        case bs::kTravelling: boat_travel(ctx, row); break;
        case bs::kAtEnd: boat_at_end(ctx, row); break;
        case bs::kRising: boat_rise(ctx, row); break;
        case bs::kSettled: boat_settle(ctx, row); break;
        default: break;
    }
    const float height = t[row].position.z.to_host();
    // Stored before the bob is added, so a height set by any state, the start included, is what
    // the next tick resumes from.
    boat_setf(t, row, bp::kFloatHeight, height);
    const float phase = boat_wrap(boat_f(t, row, bp::kBobPhase) + 0.026179941f);
    boat_setf(t, row, bp::kBobPhase, phase);
    // The phase advances 1.5 degrees a tick, so the boat sways 0.13 up and down once every 240
    // ticks.
    t[row].position.z = bh::w(height + host::sin_f32(phase) * 0.13f);
    moby_wobble_tilt(ctx, row, 0.0418879f, 0.007272206f, 0.010181088f, bp::kWobblePhase, bp::kWobbleDirection);
    const MobyRecord& m = t[row];
    const std::array<Ps2Float, 4> moved{bh::w(m.position.x.to_host() - p0.x.to_host()),
                                        bh::w(m.position.y.to_host() - p0.y.to_host()),
                                        bh::w(m.position.z.to_host() - p0.z.to_host()),
                                        bh::w(m.position.w.to_host() - p0.w.to_host())};
    // Comes last so that the record includes the travel, the bob and the tilt of this tick; riders
    // given an earlier position would drift from the deck.
    trigger_record_store(t[row].pvars, bp::kMotion, moved, r0, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
