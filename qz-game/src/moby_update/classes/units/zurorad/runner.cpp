// The zurorad path runner (see runner.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/runner.hpp"

#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hits.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rnh = creature_host;
namespace rnp = runner_pvar;
namespace rns = runner_state;

constexpr float kRunnerStride = 0.16666667f;  // a sixth of a unit a tick
constexpr float kRunnerPull = 0.06666667f;    // the load's pull a tick
// Half the pull, compared with the step a load has just made in runner_gather. A load 0.05 away is
// set on the joint with a step of 0.05, which is still too long, so it counts as arrived on a
// later tick.
constexpr float kRunnerPullArrived = 0.033333335f;

float runner_gap(const Ps2Vec& a, const Ps2Vec& b) { return rnh::gap3(rnh::vec(a), rnh::vec(b)); }

// The moby a plain index names, when it lies inside the table.
std::optional<uint64_t> runner_row(const MobyArray& t, int32_t index) {
    // The sign is tested first, because a negative index cast to unsigned would become a huge row
    // number.
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

// The live moby of carried slot k (index + 1, below state 128).
std::optional<uint64_t> runner_carried(const MobyArray& t, uint64_t moby, uint64_t k) {
    const int32_t entry = rnh::pvar_i32(t, moby, rnp::kCarried + 4 * k);
    // Entries hold index + 1, so 0 is the empty slot and entry 8 names row 7.
    if (entry <= 0) return std::nullopt;
    const std::optional<uint64_t> row = runner_row(t, entry - 1);
    // A load that has gone dormant reads as no load at all, so it can't hold up gathering or
    // dropping. Its slot isn't cleared here.
    if (!row || t[*row].state >= moby_state::kDormant) return std::nullopt;
    return row;
}

void runner_clear_carried(MobyArray& t, uint64_t moby, uint64_t k) { pvar_write_u32(t, moby, rnp::kCarried + 4 * k, 0); }

// The candidates of class 633, index + 1 each, written from the first slot.
void runner_take_load(MobyArray& t, uint64_t moby) {
    // Counts matches apart from k so the carried list has no gaps. Candidates 7, 12 and 9, of
    // which 12 is of another class, give entries 8 and 10 in the first two slots. Slots past the
    // last match keep what they held.
    uint64_t slot = 0;
    for (uint64_t k = 0; k < kRunnerCandidates; ++k) {
        const std::optional<uint64_t> row = runner_row(t, rnh::pvar_i32(t, moby, rnp::kCandidate + 4 * k));
        if (!row || t[*row].class_id != kRunnerLoadClass) continue;
        pvar_write_u32(t, moby, rnp::kCarried + 4 * slot, wrapping_cast<uint32_t>(*row + 1));
        ++slot;
    }
}

// Turns the runner toward the point using x and y only, so a height difference has no effect. The
// turn's working state stays in the runner's block at kTurn.
void runner_face(ServicesContext& ctx, uint64_t moby, const Ps2Vec& point) {
    const rnh::Vec4 p = rnh::vec(ctx.table[moby].position), q = rnh::vec(point);
    moby_turn_damped(ctx, moby, creature_angle_to(p[0], p[1], q[0], q[1]), 0.01f, 0.3f, 0.1f, rnp::kTurn);
}

void runner_set_point(MobyArray& t, uint64_t moby, uint64_t index_offset, int32_t next) {
    pvar_write_u32(t, moby, index_offset, wrapping_cast<uint32_t>(next));
}

// The first damaging hit: the load is let go and the runner is thrown back
// from the hero.
void runner_die(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    for (uint64_t k = 0; k < kRunnerCarrySlots; ++k) {
        const int32_t entry = rnh::pvar_i32(t, moby, rnp::kCarried + 4 * k);
        if (entry <= 0) continue;
        const std::optional<uint64_t> row = runner_row(t, entry - 1);
        // State 3 is what runner_stopped gives a load that is being pulled in. Loads in another
        // state, such as 4 after arriving, are left as they are.
        if (row && t[*row].state == 3) t[*row].state = 1;
    }
    rnh::set_pvar_f32(t, moby, 128, 0.008f);
    pvar_write_u32(t, moby, 148, 1);
    rnh::set_pvar_f32(t, moby, 140, 0.16666667f);
    rnh::set_pvar_f32(t, moby, 132, 0.0005f);
    rnh::set_pvar_f32(t, moby, 136, 0.13333334f);
    pvar_write_u8(t, moby, 173, 0);
    const rnh::Vec4 p = rnh::vec(t[moby].position), hero = rnh::vec(ctx.hero.position);
    // The heading is that of the vector from hero to runner. With the hero at (10, 0) and the
    // runner at (13, 4) it is the angle of (3, 4), which points away from him.
    creature_jump_start(ctx, moby, rnp::kFlight, creature_angle_of(p[0] - hero[0], p[1] - hero[1]), 4, 1, 0);
    pvar_write_u8(t, moby, rnp::kFlashValue, 120);
    moby_on_destroyed(ctx, moby, 0, -1);
    t[moby].state = rns::kDying;
}

// Looks up the damage record that hit the runner this tick and decides whether it kills. There is
// no health count: one accepted hit is enough.
void runner_take_hit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, moby);
    if (!e) return;
    const DamageRecord& rec = qz::at(ctx.game.damage_table.records, *e);
    // A hit with neither of these two bits set is dropped. The cast to unsigned lets the bits be
    // tested whatever the sign of hit_kind.
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & 0x210000u) == 0) {
        t[moby].damage_slot = 255;
        return;
    }
    // The state test keeps a second hit during the death flight from starting the flight over.
    if (rec.source_kind != kNoHitKind && t[moby].state != rns::kDying) runner_die(ctx, moby);
}

// Runs once, from kStart: puts the runner on point 0 of its first path, sets both path cursors and
// leaves it waiting for the hero.
void runner_start(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t first = rnh::pvar_i32(t, moby, rnp::kFirstPathLevel);
    pvar_write_u32(t, moby, rnp::kFirstPath, wrapping_cast<uint32_t>(first));
    t[moby].position = runner_path_fetch(ctx.game, true, first, 0);
    // This is the point that stepping counts from, not the target. With a step byte of 1 on a path
    // of more than two points, the first target is point 2.
    pvar_write_u32(t, moby, rnp::kFirstPoint, 1);
    const int32_t second = rnh::pvar_i32(t, moby, rnp::kSecondPathLevel);
    // A negative value means there is no second path. runner_drop tests the same field to choose
    // between patrolling and leaving.
    if (second >= 0) {
        pvar_write_u32(t, moby, rnp::kSecondPoint, 1);
        pvar_write_u32(t, moby, rnp::kSecondPath, wrapping_cast<uint32_t>(second));
    }
    t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kCollected);
    pvar_write_u8(t, moby, rnp::kByte41, 0);
    // The runner takes over the hero's render word and colour. Both tests are needed before the
    // hero's row may be read.
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[moby].render_word = t[ctx.hero_slot].render_word;
        t[moby].colour = t[ctx.hero_slot].colour;
    }
    for (uint64_t k = 0; k < 4; ++k) pvar_write_u32(t, moby, rnp::kCleared + 4 * k, 0);
    t[moby].state = rns::kWaiting;
    moby_play_anim_if_new(ctx, moby, 1, 0, 0);
}

// Holds the runner until the hero is less than 24 units from point 0 of the trigger path. The
// distance is measured from that point, not from the runner.
void runner_wait(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t path = rnh::pvar_i32(t, moby, rnp::kTriggerPath);
    const Ps2Vec trigger = runner_path_fetch(ctx.game, true, path, 0);
    if (!(runner_gap(ctx.hero.position, trigger) < 24.0f)) return;
    // runner_drop reads the carried slots and not the candidates, so the list has to be filled
    // before the drop state's first tick.
    runner_take_load(t, moby);
    runner_start_drop(ctx, moby);
}

// Walks the first path until the next target is marked as a stop.
void runner_to_stop(ServicesContext& ctx, uint64_t moby, const RunnerPathPoint& next) {
    MobyArray& t = ctx.table;
    const Ps2Vec point = runner_path_fetch(ctx.game, next.valid, next.path, next.next);
    runner_face(ctx, moby, point);
    // The point's w is a mark, not a coordinate. If point 3 has w 0, the runner comes within half
    // a unit of point 2, takes 2 as its index, and on the next tick stops there without walking to
    // point 3.
    if (point.w.to_host() != 0.0f) {
        if (runner_step_toward(t, moby, point)) runner_set_point(t, moby, rnp::kFirstPoint, next.next);
        return;
    }
    t[moby].state = rns::kStopped;
    moby_play_anim_if_new(ctx, moby, 2, 0, 6);
}

// Waits for moby_anim_flag1 at triple animation speed, then rebuilds the load list and starts
// gathering.
void runner_stopped(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    t[moby].anim.speed = rnh::w(3.0f);
    if (moby_anim_flag1(t, moby) == 0) return;
    runner_take_load(t, moby);
    // State 3 marks a load as being pulled in; runner_die looks for this value when it lets the
    // loads go.
    for (uint64_t k = 0; k < kRunnerCarrySlots; ++k)
        if (const std::optional<uint64_t> row = runner_carried(t, moby, k)) t[*row].state = 3;
    t[moby].state = rns::kGathering;
    moby_play_anim_if_new(ctx, moby, 6, 0, 6);
    t[moby].anim.speed = rnh::w(1.0f);
}

// Pulls each live load toward the runner's joint 0, frees its slot on arrival, and starts the drop
// once a tick finds no live load.
void runner_gather(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    bool any = false;
    for (uint64_t k = 0; k < kRunnerCarrySlots; ++k) {
        const std::optional<uint64_t> row = runner_carried(t, moby, k);
        if (!row) continue;
        any = true;
        const rnh::Vec4 joint = moby_joint_world(ctx, moby, 0);
        const rnh::Vec4 p = rnh::vec(t[*row].position);
        float dx = joint[0] - p[0], dy = joint[1] - p[1], dz = joint[2] - p[2];
        const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        float step = length;
        // Longer distances are cut to one pull. Shorter ones are covered in full, so the load
        // doesn't overshoot, and a length of 0 never reaches the division.
        if (length > kRunnerPull) {
            const float k6 = kRunnerPull / length;
            dx *= k6, dy *= k6, dz *= k6;
            step = kRunnerPull;
        }
        t[*row].position = rnh::point(p[0] + dx, p[1] + dy, p[2] + dz, joint[3]);
        if (step < kRunnerPullArrived) {
            t[*row].state = 4;
            runner_clear_carried(t, moby, k);
            pvar_write_u32(t, moby, rnp::kArrived, pvar_read_u32(t, moby, rnp::kArrived) + 1u);
        }
    }
    // The flag is set before a slot is cleared, so the drop begins on the tick after the last load
    // has arrived.
    if (!any) runner_start_drop(ctx, moby);
}

// False when the runner left at the end of its only path.
bool runner_drop(ServicesContext& ctx, uint64_t moby, const RunnerPathPoint& next) {
    MobyArray& t = ctx.table;
    const Ps2Vec point = runner_path_fetch(ctx.game, next.valid, next.path, next.next);
    runner_face(ctx, moby, point);
    bool any = false;
    for (uint64_t k = 0; k < kRunnerCarrySlots; ++k) {
        const std::optional<uint64_t> row = runner_carried(t, moby, k);
        if (!row) continue;
        any = true;
        // Loads 6 units or more away keep their slot and are tried again on later ticks.
        if (!(runner_gap(t[*row].position, t[moby].position) < 6.0f)) continue;
        moby_play_anim_if_new(ctx, moby, 6, 0, rnh::scaled_frames(ctx, 20));
        moby_apply_hit(ctx, *row, rnh::w(0.0f), rnh::w(0.0f), 1, moby);
        // Clearing the slot makes sure the load is hit only once.
        runner_clear_carried(t, moby, k);
    }
    if (!any) moby_play_anim(ctx, moby, 3, 0, rnh::scaled_frames(ctx, 20));
    // Equal when the target is the last point: on a path of 5 points, next 4 gives 5 == 5. The
    // runner then ends this path without walking to that point.
    if (next.count != next.next + 1) {
        if (runner_step_toward(t, moby, point)) runner_set_point(t, moby, rnp::kFirstPoint, next.next);
        return true;
    }
    if (rnh::pvar_i32(t, moby, rnp::kSecondPathLevel) >= 0) {
        t[moby].state = rns::kPatrolling;
        return true;
    }
    despawn_moby(ctx, moby);
    return false;
}

// Walks the second path round and round, since runner_path_point wraps the index, and goes over to
// watching when the hero is more than 19 units away.
void runner_patrol(ServicesContext& ctx, uint64_t moby, const RunnerPathPoint& next) {
    MobyArray& t = ctx.table;
    const Ps2Vec point = runner_path_fetch(ctx.game, next.valid, next.path, next.next);
    runner_face(ctx, moby, point);
    if (runner_step_toward(t, moby, point)) runner_set_point(t, moby, rnp::kSecondPoint, next.next);
    if (runner_gap(ctx.hero.position, t[moby].position) > 19.0f) t[moby].state = rns::kWatching;
}

// A class-153 or class-256 moby in state 252 or below whose block of 32 bytes
// or more names the runner (index + 1 at 24).
bool runner_linked(const MobyArray& t, uint64_t moby) {
    for (uint64_t s = 0; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        if (m.class_id != 153 && m.class_id != 256) continue;
        // The size test must come before the read at offset 24, as other blocks may be shorter.
        if (m.state > 252 || m.pvars.size() < 32) continue;
        // Compared in 64 bits so that adding 1 can't overflow. An entry of 0 never matches,
        // because index + 1 is at least 1.
        if (static_cast<int64_t>(rnh::pvar_i32(t, s, 24)) == static_cast<int64_t>(moby) + 1) return true;
    }
    return false;
}

void runner_watch(ServicesContext& ctx, uint64_t moby, const RunnerPathPoint& next) {
    MobyArray& t = ctx.table;
    runner_face(ctx, moby, ctx.hero.position);
    const float hero_gap = runner_gap(ctx.hero.position, t[moby].position);
    // Resuming below 17 while patrol gives up above 19 keeps the state from flickering when the
    // hero stands at about 18. The table scan runs only when he isn't close enough.
    if (!(hero_gap < 17.0f) && !runner_linked(t, moby)) return;
    t[moby].state = rns::kPatrolling;
    const Ps2Vec point = runner_path_fetch(ctx.game, next.valid, next.path, next.next);
    // If the next point is nearer to the hero than the runner is, the patrol direction is
    // reversed. With the runner 15 away and the point 11 away, a step of 1 becomes -1, stored as
    // 255. It counts from the next tick's lookup.
    if (runner_gap(ctx.hero.position, point) < hero_gap) {
        const int8_t step = wrapping_cast<int8_t>(runner_step_byte(t, moby));
        pvar_write_u8(t, moby, rnp::kSecondStep, wrapping_cast<uint8_t>(-static_cast<int32_t>(step)));
    }
}

// False when the runner burst or fell out of the level.
bool runner_dying(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if ((creature_jump_step(ctx, moby, rnp::kFlight) & (jump_bits::kLanded | jump_bits::kTouched)) != 0) {
        // The explosion uses the runner's position, so it is spawned before the despawn.
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 1.0f, 13.0f, moby, t[moby].position, -1);
        despawn_moby(ctx, moby);
        return false;
    }
    // Ends a flight that hits nothing; here the runner goes without an explosion.
    if (t[moby].position.z.to_host() < 5.0f) {
        despawn_moby(ctx, moby);
        return false;
    }
    return true;
}

}  // namespace

// Works out the target from the path, index and step fields at the given offsets, without changing
// them. A bad path number or an empty path gives a default record.
RunnerPathPoint runner_path_point(const MobyArray& table, const GameState& game, uint64_t moby, uint64_t path_offset,
                                  uint64_t index_offset, uint64_t step_offset) {
    const int32_t path = rnh::pvar_i32(table, moby, path_offset);
    if (path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return {};
    const PathPoints& points = game.path_table[static_cast<size_t>(path)];
    if (points.empty()) return {};
    const int64_t n = static_cast<int64_t>(points.size());
    const int64_t current = rnh::pvar_i32(table, moby, index_offset);
    const int64_t step = wrapping_cast<int8_t>(rnh::pvar_u8(table, moby, step_offset));
    // Adding n wraps small negative steps. With 5 points, index 4 and step 1 give 0, while index 0
    // and step -1 give 4.
    int64_t next = (n + step + current) % n;
    // Needed when a step goes back by more than the whole path: with 5 points, index 0 and step -8
    // leave -3, which becomes 2.
    if (next < 0) next += n;
    return {1, true, path, narrow<int32_t>(n), narrow<int32_t>(next)};
}

// Checks path and index again, because runner_start and runner_wait pass path numbers straight
// from the block with valid set to true.
Ps2Vec runner_path_fetch(const GameState& game, bool valid, int32_t path, int32_t index) {
    if (!valid || path < 0 || static_cast<uint64_t>(path) >= game.path_table.size() || index < 0) return {};
    const PathPoints& points = game.path_table[static_cast<size_t>(path)];
    if (static_cast<uint64_t>(index) >= points.size()) return {};
    return points[static_cast<size_t>(index)];
}

// Moves the runner one stride toward the point and returns true once it is within half a unit,
// which tells the caller to advance its index.
bool runner_step_toward(MobyArray& table, uint64_t moby, const Ps2Vec& point) {
    const rnh::Vec4 p = rnh::vec(table[moby].position), q = rnh::vec(point);
    float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    rnh::Vec4 now = p;
    if (length != 0.0f) {
        // The stride isn't shortened near the point. From 0.1 away the runner passes it by about
        // 0.067, which is still well inside the 0.5 that counts as reached.
        const float k = kRunnerStride / length;
        dx *= k, dy *= k, dz *= k;
        now = {p[0] + dx, p[1] + dy, p[2] + dz, p[3]};
    }
    // The position takes the target's w even when the runner didn't move.
    now[3] = q[3];
    table[moby].position = rnh::words(now);
    return rnh::gap3(now, q) < 0.5f;
}

void runner_start_drop(ServicesContext& ctx, uint64_t moby) {
    ctx.table[moby].state = rns::kDropping;
    moby_play_anim_if_new(ctx, moby, 3, 0, 6);
}

uint8_t runner_step_byte(const MobyArray& table, uint64_t moby) { return rnh::pvar_u8(table, moby, rnp::kSecondStep); }

// One tick of the runner: handle a hit, look up the path target if the state needs one, then run
// that state's handler. A state set by a handler takes effect on the next tick.
void zurorad_runner_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The handlers read and write fixed offsets in the block, so a shorter one ends the tick here.
    if (t[moby].pvars.size() < kRunnerBlock) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, moby, 1, moby, rnp::kHeadManip);
    if (t[moby].always_active != 0 && runner_gap(ctx.view_position, t[moby].position) < 29.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 23;
    }
    runner_take_hit(ctx, moby);
    // Cleared after runner_take_hit has read it, so one hit isn't handled again on the next tick.
    t[moby].damage_slot = 255;
    // Read after the hit, so a runner killed this tick already makes its first flight step in
    // runner_dying.
    const uint8_t state = t[moby].state;
    RunnerPathPoint next;
    if (state == rns::kToStop || state == rns::kDropping || state == rns::kPatrolling || state == rns::kWatching) {
        // Watching looks up the second path too, because runner_watch compares the next patrol
        // point with the hero's position.
        const bool second = state == rns::kPatrolling || state == rns::kWatching;
        next = second ? runner_path_point(t, ctx.game, moby, rnp::kSecondPath, rnp::kSecondPoint, rnp::kSecondStep)
                      : runner_path_point(t, ctx.game, moby, rnp::kFirstPath, rnp::kFirstPoint, rnp::kFirstStep);
        if (next.kind == 2) return;
    }
    switch (state) {
        case rns::kStart: runner_start(ctx, moby); break;
        case rns::kWaiting: runner_wait(ctx, moby); break;
        case rns::kToStop: runner_to_stop(ctx, moby, next); break;
        case rns::kStopped: runner_stopped(ctx, moby); break;
        case rns::kGathering: runner_gather(ctx, moby); break;
        case rns::kDropping:
            // False means the runner has been despawned, so the flash tick below must not touch
            // it. The same holds for runner_dying.
            if (!runner_drop(ctx, moby, next)) return;
            break;
        case rns::kPatrolling: runner_patrol(ctx, moby, next); break;
        case rns::kWatching: runner_watch(ctx, moby, next); break;
        case rns::kDying:
            if (!runner_dying(ctx, moby)) return;
            break;
        default: break;
    }
    creature_flash_tick(ctx, moby, rnp::kFlash);
}

}  // namespace qz::game
