/*
 * Drives one amoeboid per tick as a state machine kept in its record and pvar block.
 * amoeboid_update_with initialises state 0, leaves state 12 parked, and otherwise settles the hit,
 * the fall-out, the range and the target before amoeb_states runs the handler for the current
 * state. A damaging hit goes to amoeb_split, which wakes parked members of the next smaller class
 * from the same group and throws them; they land through states 8 and 9 and join the chase in
 * state 4. The target kind and index in the pvars link the steps: the searches write them, the
 * handlers read them and may drop the kind.
 */
#include "qz-game/src/moby_update/classes/amoeboid.hpp"

#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace aof = amoeboid_field;
namespace aoh = creature_host;
using aoh::Vec4;

constexpr float kAmoebPi = 3.1415927f;
constexpr float kAmoebTwoPi = 6.2831855f;
constexpr uint32_t kAmoebLiveHit = 0x330000u;
constexpr const char* kAmoebFallOutNote = "amoeboid 572: fall-out rule without the level's ripple patch";

float amoeb_f(const MobyArray& t, uint64_t m, uint64_t at) { return aoh::pvar_f32(t, m, at); }
void amoeb_set(MobyArray& t, uint64_t m, uint64_t at, float v) { aoh::set_pvar_f32(t, m, at, v); }
int32_t amoeb_i(const MobyArray& t, uint64_t m, uint64_t at) { return aoh::pvar_i32(t, m, at); }
uint32_t amoeb_u(const MobyArray& t, uint64_t m, uint64_t at) { return pvar_read_u32(t, m, at); }

Vec4 amoeb_pos(const MobyArray& t, uint64_t m) { return aoh::vec(t[m].position); }
// Into -pi..pi by adding or subtracting 2 pi twice.
float amoeb_wrap(float x) {
    // Two passes bring an input within 5 pi of zero into range: 7.0 becomes about 0.717 in the
    // first pass and the second leaves it. Larger inputs stay out of range.
    for (int k = 0; k < 2; ++k) {
        if (x > kAmoebPi) x -= kAmoebTwoPi;
        else if (x < -kAmoebPi) x += kAmoebTwoPi;
    }
    return x;
}

bool amoeb_has_target(const MobyArray& t, uint64_t m) { return amoeb_u(t, m, aof::kTargetKind) != kNoTarget; }
// Clears the kind alone. The index stays, so amoeboid_target_position still yields a place after
// the target is dropped.
void amoeb_drop_target(MobyArray& t, uint64_t m) { pvar_write_u32(t, m, aof::kTargetKind, kNoTarget); }
// The clearance handed to the region tests grows with the body: scale 0.7 gives 0.56.
float amoeb_step(const MobyArray& t, uint64_t m) { return 0.8f * amoeb_f(t, m, aof::kScale); }
// Converts a speed per second to one per tick at 60 ticks: a base of 3.0 with times 2.0 stores
// 0.1.
void amoeb_walk_speed(MobyArray& t, uint64_t m, float times) {
    amoeb_set(t, m, aof::kWalkSpeed, amoeb_f(t, m, aof::kSpeedBase) * times / 60.0f);
}

// Sequence s (blend n scaled frames) unless it is the current one; and the
// same with n frames unscaled.
void amoeb_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) { anim_unless_current(ctx, m, s, n); }
void amoeb_play_raw(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) {
    if (ctx.table[m].anim.current_sequence != s) moby_play_anim(ctx, m, s, 0, n);
}
bool amoeb_sequence_ended(const MobyArray& t, uint64_t m) { return moby_anim_flag1(t, m) != 0; }

// One generator step with bits 0x30000 both clear.
bool amoeb_lucky(ServicesContext& ctx) { return (rand_next(ctx.seed) & 0x30000u) == 0; }

float amoeb_angle_to(const Vec4& from, const RegionPoint& to) { return creature_angle_to(from[0], from[1], to[0], to[1]); }
void amoeb_turn_slow(ServicesContext& ctx, uint64_t m, float angle) {
    moby_seek_angle(ctx, m, angle, 0.00029088825f, 0.00029088825f, 0.052359883f, aof::kTurnSpeed);
}
void amoeb_turn_fast(ServicesContext& ctx, uint64_t m, float angle) {
    moby_seek_angle(ctx, m, angle, 0.0034906589f, 0.0034906589f, 0.41887906f, aof::kTurnSpeed);
}

// Gives null for a negative number, a number past the list and a group slot without a list, so
// callers need one check.
const std::vector<uint16_t>* amoeb_group(const GameState& g, int64_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= g.groups.groups.size()) return nullptr;
    const auto& list = g.groups.groups[static_cast<uint64_t>(n)];
    return list ? &*list : nullptr;
}

// ---- The hit ----------------------------------------------------------------------

// Where a hit comes from, for the line test.
Vec4 amoeb_hit_source(const ServicesContext& ctx, const DamageRecord& rec, const Vec4& raised) {
    const MobyArray& t = ctx.table;
    // A hit from a moby is traced from that moby's position, with two exceptions by class: 71
    // starts at the hero's head, and 186 starts at the raised point itself, which makes the
    // distance 0. Other hits choose between the head and the hit point by bit 0 of the marker.
    if (rec.source_kind == 1 && rec.source < t.size()) {
        const uint16_t c = t[rec.source].class_id;
        if (c == 71) return aoh::vec(ctx.hero.head_point);
        if (c == 186) return raised;
        return amoeb_pos(t, rec.source);
    }
    return (rec.marker & 1u) != 0 ? aoh::vec(ctx.hero.head_point) : aoh::vec(rec.hit_point);
}

// The tick's hit: a live hit from within 24.0 counts only with a clear line.
DamageRecord amoeb_hit(ServicesContext& ctx, uint64_t m) {
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, m);
    if (!e) return none;
    const DamageRecord rec = at(ctx.game.damage_table.records, *e);
    // An entry with none of the live bits is released at once by setting the slot to 255, and the
    // tick goes on as if there were no hit.
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & kAmoebLiveHit) == 0) {
        ctx.table[m].damage_slot = 255;
        return none;
    }
    // The line ends half a unit above the origin of the body rather than at the origin itself.
    Vec4 raised = amoeb_pos(ctx.table, m);
    raised[2] += 0.5f;
    const Vec4 source = amoeb_hit_source(ctx, rec, raised);
    // The distance is tested first, so a source 24.0 or more away counts without a collision
    // query. Nearer than that, anything found between the two points cancels the hit.
    if (creature_host::gap3(source, raised) < 24.0f &&
        collision_segment_hit(ctx, aoh::words(raised), aoh::words(source), 2, 1, m).has_value())
        return none;
    return rec;
}

// ---- Split, landing, appearing ---------------------------------------------------

uint16_t amoeb_child_class(uint16_t c) {
    // Each split goes one size down. The smallest class, like an unlisted one, gives 0, which
    // amoeb_pool_member treats as no child.
    if (c == kAmoeboidLargeClass) return kAmoeboidMiddleClass;
    if (c == kAmoeboidMiddleClass) return kAmoeboidSmallClass;
    return 0;
}

std::optional<uint64_t> amoeb_pool_member(const ServicesContext& ctx, uint8_t group, uint16_t cls) {
    const std::vector<uint16_t>* list = amoeb_group(ctx.game, group);
    if (list == nullptr || cls == 0) return std::nullopt;
    for (uint16_t v : *list) {
        // The top bit of a group entry is not part of the index and must be masked off before the
        // table lookup.
        const uint64_t i = v & 0x7fffu;
        // State 12 marks a parked member. Throwing it sets state 8, so the next search in the same
        // split passes over it and finds another.
        if (i < ctx.table.size() && ctx.table[i].state == 12 && ctx.table[i].class_id == cls) return i;
    }
    return std::nullopt;
}

// Turns a parked pool member into a flying child. It takes over the parent's place, look, health
// and base range, gets its launch values, and leaves in state 8 for amoeb_landing to carry on. The
// parent must still be intact here, so amoeb_split despawns it afterwards.
void amoeb_throw_child(ServicesContext& ctx, uint64_t parent, uint64_t c, const Ps2Vec& dir, float side) {
    MobyArray& t = ctx.table;
    MobyRecord& k = t[c];
    const MobyRecord& p = t[parent];
    k.kept_in_grid = class_template_grid_byte(ctx, k.class_id);
    k.activation_distance = p.activation_distance;
    k.render_word = p.render_word;
    k.colour = p.colour;
    k.spawn_mark = p.spawn_mark;
    k.always_active = 1;
    k.position = p.position;
    k.rotation = p.rotation;
    // The child gets the health left after the parent's loss, replacing the value from
    // amoeboid_init. Counting that loss alone, a large one at 3.0 leaves middle ones at 2.0, those
    // leave small ones at 1.0, and the next split removes them.
    amoeb_set(t, c, aof::kHealth, amoeb_f(t, parent, aof::kHealth));
    amoeb_set(t, c, aof::kBaseRange, amoeb_f(t, parent, aof::kBaseRange));
    // Comes after the new position and grid byte are in place, so the refresh works from the
    // child's new values and not the parked ones.
    moby_refresh_grid(ctx.game, t, ctx.classes, c);
    const float parent_scale = amoeb_f(t, parent, aof::kScale);
    amoeb_set(t, c, 112, 0.008f);
    pvar_write_u8(t, c, 157, 3);
    pvar_write_u32(t, c, 132, 8);
    pvar_write_u32(t, c, 132, amoeb_u(t, c, 132) | 4u);
    pvar_write_u32(t, c, 128, amoeb_u(t, parent, aof::kMotion));
    amoeb_set(t, c, 136, 0.8f * parent_scale);
    amoeb_set(t, c, 120, 0.25f);
    amoeb_set(t, c, 176, 7.0f);
    amoeb_set(t, c, 180, 13.0f);
    amoeb_set(t, c, 124, 0.083333336f);
    const float dx = aoh::f(dir.x), dy = aoh::f(dir.y);
    // With the marker in w the direction also carries strength: its flat length scales the value
    // at 120 and its z the value at 124. A push of (3, 4) makes 0.25 into 1.25. Without the marker
    // it supplies the heading alone.
    if (dir.w.bits == kPlanarPushMarker) {
        amoeb_set(t, c, 120, amoeb_f(t, c, 120) * host::sqrt_f32(dx * dx + dy * dy));
        amoeb_set(t, c, 124, amoeb_f(t, c, 124) * aoh::f(dir.z));
    }
    // The two children part at 45 degrees to either side of the push. A push angle of 3.0 with
    // side 1 gives 3.785, which wraps to about -2.498.
    const float heading = amoeb_wrap(creature_angle_of(dx, dy) + 0.7853982f * side);
    creature_jump_start(ctx, c, aof::kLaunch, heading, 4, 8, 0);
    // Parked members have animation speed 0 from amoeboid_init, so the launch sequence needs it
    // set back to 1.
    t[c].anim.speed = aoh::w(1.0f);
    t[c].state = 8;
}

// Takes one health and then either ends the amoeboid or replaces it by up to two children. In both
// cases this slot is despawned, so the caller must stop its tick right after.
void amoeb_split(ServicesContext& ctx, uint64_t m, const HitReaction& r) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 0, 0, m);
    const float health = amoeb_f(t, m, aof::kHealth) - 1.0f;
    amoeb_set(t, m, aof::kHealth, health);
    const Ps2Vec dir = r.record.direction;
    amoeboid_burst(ctx, m, {aoh::f(dir.x), aoh::f(dir.y), aoh::f(dir.z)});
    if (health <= 0.0f) {
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        despawn_moby(ctx, m);
        return;
    }
    const uint16_t child_class = amoeb_child_class(t[m].class_id);
    for (float side : {-1.0f, 1.0f}) {
        // A pool with fewer than two parked members yields fewer children, and the parent is
        // removed all the same.
        if (const std::optional<uint64_t> c = amoeb_pool_member(ctx, t[m].group, child_class))
            amoeb_throw_child(ctx, m, *c, dir, side);
    }
    moby_on_destroyed(ctx, m, 0, -1);
    despawn_moby(ctx, m);
}

// Advances the flight begun by creature_jump_start on the same kLaunch block. Until the landed bit
// comes the state stays 8, and either bit of 0x120 removes the child without a burst.
void amoeb_landing(ServicesContext& ctx, uint64_t m, const Vec4& p) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, aof::kLaunch);
    if ((r & jump_bits::kLanded) == 0) {
        if ((r & 0x120u) != 0) despawn_moby(ctx, m);
        return;
    }
    // After touchdown the place must allow a move towards the stored home. If the region gives
    // none, the child bursts and is removed instead of being left where it cannot walk.
    const AmoeboidMove mv = amoeboid_region_move(ctx, m, amoeb_step(t, m), p, aoh::pvar_vec(t, m, aof::kHome));
    if (!mv) {
        amoeboid_burst(ctx, m, {0.0f, 0.0f, 0.0f});
        moby_on_destroyed(ctx, m, 0, -1);
        despawn_moby(ctx, m);
        return;
    }
    push_moby_event(ctx, 4, 0, m);
    amoeb_walk_speed(t, m, 1.0f);
    t[m].state = 9;
    if (t[m].anim.current_sequence != 5) moby_play_anim(ctx, m, 5, 4, aoh::scaled_frames(ctx, 10));
    // Home moves to the landing point, and must do so after the region check above, which still
    // uses the old home. From now on the child wanders and returns around this spot.
    pvar_write_vec4(t, m, aof::kHome, t[m].position);
}

// ---- The states of play -----------------------------------------------------------

struct AmoebTick {
    Vec4 p;        // the position before the handler
    Vec4 target;   // the target's position
    float step;
};

// Lasts one tick: it ends in state 15 when an alert is running without a target, and in state 2 at
// half speed otherwise.
void amoeb_idle(ServicesContext& ctx, uint64_t m, const AmoebTick& k) {
    MobyArray& t = ctx.table;
    // The test order matters to the generator: without a target the seed is not advanced. With
    // one, both bits are clear in one of their four combinations, so the reaction comes after a
    // varying delay.
    if (amoeb_has_target(t, m) && amoeb_lucky(ctx)) {
        if (amoeboid_region_move(ctx, m, k.step, k.p, k.target)) {
            amoeb_play(ctx, m, 1, 10);
            amoeboid_reset_walk(t, ctx.seed, m);
        } else {
            // A target the region cannot lead to is dropped, which lets the alert test below
            // choose the search in the same tick.
            amoeb_drop_target(t, m);
        }
    }
    if (amoeb_u(t, m, aof::kAlertCountdown) != 0 && !amoeb_has_target(t, m)) {
        t[m].state = 15;
        amoeb_play_raw(ctx, m, 1, 5);
    } else {
        amoeb_walk_speed(t, m, 0.5f);
        amoeb_play_raw(ctx, m, 1, 5);
        t[m].state = 2;
    }
}

void amoeb_wander(ServicesContext& ctx, uint64_t m, const AmoebTick& k) {
    MobyArray& t = ctx.table;
    // Wandering steers slowly towards home while walking, so the amoeboid circles near it instead
    // of drifting away.
    amoeb_turn_slow(ctx, m, amoeb_angle_to(k.p, aoh::pvar_vec(t, m, aof::kHome)));
    amoeboid_walk(ctx, m, 1.0f);
    if (amoeb_has_target(t, m) && amoeb_lucky(ctx)) {
        if (amoeboid_region_move(ctx, m, k.step, k.p, k.target)) {
            t[m].state = 3;
            amoeb_play(ctx, m, 0, 10);
            amoeboid_reset_walk(t, ctx.seed, m);
            amoeb_walk_speed(t, m, 1.0f);
        } else {
            amoeb_drop_target(t, m);
        }
    }
    // Cannot overwrite the state 3 set above, because that path keeps its target. It does catch a
    // target dropped just now.
    if (amoeb_u(t, m, aof::kAlertCountdown) != 0 && !amoeb_has_target(t, m)) {
        t[m].state = 15;
        amoeb_play_raw(ctx, m, 1, 5);
    }
    amoeboid_sparks(ctx, m);
}

void amoeb_chase(ServicesContext& ctx, uint64_t m, const AmoebTick& k) {
    MobyArray& t = ctx.table;
    // Within 2.5 on the flat the chase ends at once and the strike begins at double speed, without
    // a region test or sparks this tick.
    if (creature_host::flat_gap(k.p, k.target) < 2.5f) {
        t[m].state = 6;
        amoeb_walk_speed(t, m, 2.0f);
        amoeb_play(ctx, m, 2, 10);
        return;
    }
    // The move is first limited by the region and then clipped along the line to the target. An
    // empty result at the end means there is no way on.
    const AmoeboidMove mv =
        amoeboid_clip_segment(amoeboid_region_move(ctx, m, k.step, k.p, k.target), ctx, m, k.p, k.target);
    if (mv) {
        // The sidestep bends the course by up to 20 degrees to either side, so several amoeboids
        // after one target do not share one line.
        amoeb_turn_fast(ctx, m, amoeb_wrap(amoeb_angle_to(k.p, *mv) + amoeb_f(t, m, aof::kSidestep)));
        amoeboid_walk(ctx, m, 2.0f);
    } else {
        amoeb_drop_target(t, m);
    }
    // Covers both a target lost during this tick's search and one dropped just above. State 5 then
    // heads for home.
    if (!amoeb_has_target(t, m)) t[m].state = 5;
    amoeboid_sparks(ctx, m);
}

void amoeb_go_home(ServicesContext& ctx, uint64_t m, const AmoebTick& k) {
    MobyArray& t = ctx.table;
    const Vec4 home = aoh::pvar_vec(t, m, aof::kHome);
    // Arrival is judged on the flat, so a difference in height does not keep it from settling.
    if (creature_host::flat_gap(k.p, home) < 1.0f) {
        t[m].state = 1;
    } else {
        const AmoeboidMove mv = amoeboid_clip_point(amoeboid_region_move(ctx, m, k.step, k.p, home), ctx, m, home);
        if (mv) {
            amoeb_turn_fast(ctx, m, amoeb_wrap(amoeb_angle_to(k.p, *mv) + amoeb_f(t, m, aof::kSidestep)));
            amoeboid_walk(ctx, m, 2.0f);
        }
    }
    // Comes last on purpose of order: a target found this tick overrides the arrival in state 1
    // and resumes the chase.
    if (amoeb_has_target(t, m)) {
        t[m].state = 4;
        amoeb_play(ctx, m, 1, 3);
    }
    amoeboid_sparks(ctx, m);
}

void amoeb_strike(ServicesContext& ctx, uint64_t m, const AmoebTick& k) {
    MobyArray& t = ctx.table;
    amoeb_turn_fast(ctx, m, amoeb_angle_to(k.p, k.target));
    const float frame = moby_anim_frame(ctx, m);
    // The lunge moves the body in frames 10 to 16 alone, and not while the current and target
    // sequences still differ.
    if (t[m].anim.current_sequence == t[m].anim.target_sequence && frame >= 10.0f && frame <= 16.0f)
        amoeboid_walk(ctx, m, 2.0f);
    // The blow is dealt as frame 15.5 is reached, so one pass through the sequence submits at most
    // one attack.
    if (anim_frame_reached(ctx, m, 15.5f)) {
        const Vec4 p = amoeb_pos(t, m);
        const float scale = amoeb_f(t, m, aof::kScale);
        // Measured after the lunge. The allowed height difference follows the size: 2.0 for scale
        // 1.0, but 0.98 for scale 0.49.
        if (creature_host::flat_gap(p, k.target) < 2.0f && aoh::abs_by_compare(k.target[2] - p[2]) < 2.0f * scale) {
            const float h = aoh::f(t[m].rotation.z);
            const Ps2Vec vector = aoh::point(host::cos_f32(h), host::sin_f32(h), 0.0f, 5627.9248f);
            const Ps2Vec point = aoh::point(k.target[0], k.target[1], k.target[2] + 0.75f, k.target[3]);
            if (const std::optional<uint64_t> target = amoeboid_target_index(t, m))
                attack_submit(ctx, *target, m, aoh::w(1.0f), 0x00010001, point, vector);
        }
        // Leaves the end-of-sequence test to a later tick, whether the blow landed or not.
        return;
    }
    if (amoeb_sequence_ended(t, m)) {
        t[m].state = 7;
        amoeb_play(ctx, m, 3, 10);
        amoeb_walk_speed(t, m, 1.0f);
    }
}

// Walks towards the target position while the alert lasts. Its ends are state 5 when the countdown
// is out, state 16 at a region edge, and state 6 when close enough to strike.
void amoeb_search(ServicesContext& ctx, uint64_t m, const AmoebTick& k, AmoeboidEdgeQuery& edge) {
    MobyArray& t = ctx.table;
    // The target kind may be none here. The position is still usable because amoeboid_update_with
    // falls back to the hero's index when there is no other.
    amoeb_turn_slow(ctx, m, amoeb_angle_to(k.p, k.target));
    amoeboid_walk(ctx, m, 1.0f);
    const Vec4 q = amoeb_pos(t, m);
    const int32_t region = amoeb_i(t, m, amoeboid_pvar::kRegion);
    const AmoeboidEdge e = edge.push(ctx, region < 0 ? 0 : static_cast<uint64_t>(region), q, k.target);
    const uint32_t countdown = amoeb_u(t, m, aof::kAlertCountdown);
    if (e.flag || countdown == 0) {
        // The countdown is tested first, so an expired alert sends it home even if it also stands
        // at an edge.
        if (countdown == 0) {
            t[m].state = 5;
            return;
        }
        // An edge flag alone does not stop the walk. The edge point must be within 1.5, and then
        // state 16 waits there for the alert to run out.
        if (creature_host::gap3(q, e.point) < 1.5f) {
            t[m].state = 16;
            amoeb_play(ctx, m, 0, 10);
            return;
        }
    }
    if (creature_host::flat_gap(q, k.target) < 2.0f) {
        t[m].state = 6;
        if (t[m].anim.current_sequence != 2) moby_play_anim(ctx, m, 2, 5, aoh::scaled_frames(ctx, 10));
    }
}

// Maps the state to its handler. States 3, 7 and 9 wait for a sequence to end and then chase, 13
// waits to appear, 14 waits for the rig, and an unlisted state does nothing.
void amoeb_states(ServicesContext& ctx, uint64_t m, AmoeboidEdgeQuery& edge) {
    MobyArray& t = ctx.table;
    const AmoebTick k{amoeb_pos(t, m), aoh::vec(amoeboid_target_position(t, m)), amoeb_step(t, m)};
    switch (t[m].state) {
        case 1: amoeb_idle(ctx, m, k); break;
        case 2: amoeb_wander(ctx, m, k); break;
        case 3:
        case 7:
            if (amoeb_sequence_ended(t, m)) {
                t[m].state = 4;
                amoeb_play(ctx, m, 1, 10);
            }
            break;
        case 4: amoeb_chase(ctx, m, k); break;
        case 5: amoeb_go_home(ctx, m, k); break;
        case 6: amoeb_strike(ctx, m, k); break;
        case 8: amoeb_landing(ctx, m, k.p); break;
        case 9:
            if (amoeb_sequence_ended(t, m)) {
                t[m].state = 4;
                amoeb_play(ctx, m, 1, 10);
                amoeboid_reset_walk(t, ctx.seed, m);
                amoeb_walk_speed(t, m, 1.0f);
            }
            break;
        case 13:
            // Set again on each waiting tick, and cleared by amoeboid_appear once the hero's head
            // is inside the cuboid.
            t[m].flags |= moby_flag::kSimple;
            if (const Vec4 c = aoh::vec(ctx.hero.head_point);
                point_in_level_cuboid(ctx, amoeb_i(t, m, aof::kAppearCuboid), {c[0], c[1], c[2]})) {
                amoeboid_appear(ctx, m);
                t[m].state = 1;
            }
            break;
        case 14:
            if (creature_rig_update(ctx, m, aof::kLaunch) != 0) {
                t[m].state = 1;
                pvar_write_u16(t, m, aof::kDropIn, 0);
            }
            break;
        case 15: amoeb_search(ctx, m, k, edge); break;
        case 16:
            // Both conditions are needed: the sequence must have ended and the alert must be over
            // before it goes home.
            if (amoeb_sequence_ended(t, m) && amoeb_u(t, m, aof::kAlertCountdown) == 0) {
                t[m].state = 5;
                amoeb_play(ctx, m, 1, 20);
            }
            break;
        default: break;
    }
}

// ---- Every tick ------------------------------------------------------------------

// False when the amoeboid fell below its ripple patch (and is gone).
bool amoeb_fall_out(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t n = amoeb_u(t, m, aof::kRipplePatch);
    // Patch number 0 means the amoeboid is not tied to a patch, so it can never fall out this way.
    if (n == 0 || t[m].state == 0) return true;
    const std::optional<float> surface = amoeboid_patch_height(ctx.game, wrapping_cast<int32_t>(n));
    // With no height to compare against, the case is counted under a name and the amoeboid stays
    // in play.
    if (!surface) {
        bump_named_counter(ctx.game, kAmoebFallOutNote);
        return true;
    }
    // Being exactly level with the surface still counts as in play.
    if (!(aoh::f(t[m].position.z) < *surface)) return true;
    amoeboid_burst(ctx, m, {0.0f, 0.0f, 0.0f});
    despawn_moby(ctx, m);
    return false;
}

// Turns a pending alert request into a countdown and works out this tick's range. It must run
// before the searches, which take the range from kRange.
void amoeb_range(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (amoeb_u(t, m, aof::kAlertRequest) != 0) {
        pvar_write_u32(t, m, aof::kAlertCountdown, wrapping_cast<uint32_t>(aoh::scaled_frames(ctx, 240)));
        // Cleared once used, otherwise the countdown would start afresh every tick and the alert
        // would not end.
        pvar_write_u32(t, m, aof::kAlertRequest, 0);
    }
    float r = amoeb_f(t, m, aof::kBaseRange);
    if (uint32_t c = amoeb_u(t, m, aof::kAlertCountdown); c != 0) {
        pvar_write_u32(t, m, aof::kAlertCountdown, --c);
        // The bonus applies while ticks remain after the decrement. A base of 15 gives 35 during
        // the alert and drops back to 15 on the tick that takes the count from 1 to 0.
        if (c != 0) r += 20.0f;
    }
    amoeb_set(t, m, aof::kRange, r);
}

// A value below 1 means no leader, so slot 0 cannot be one. Unlike the target index, the leader is
// stored without an offset, and one past the table blocks the search.
bool amoeb_leader_lets_search(const ServicesContext& ctx, uint64_t m) {
    const int32_t leader = amoeb_i(ctx.table, m, aof::kLeader);
    if (leader < 1) return true;
    return static_cast<uint64_t>(leader) < ctx.table.size() && ctx.table[static_cast<uint64_t>(leader)].scene_state != 0;
}

void amoeb_search_target(ServicesContext& ctx, uint64_t m, float r) {
    MobyArray& t = ctx.table;
    const int32_t region = amoeb_i(t, m, aof::kTargetRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, m, r, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, m, aof::kTargetRecord, pick.position);
    pvar_write_vec4(t, m, aof::kTargetRecord + 16, pick.rotation);
    pvar_write_vec4(t, m, aof::kTargetRecord + 32, pick.aim_point);
    pvar_write_vec4(t, m, aof::kTargetRecord + 48, pick.aim_point_alt);
    // Stored as the slot plus one so that 0 can mean none: slot 41 is kept as 42, and
    // amoeboid_target_index takes the one off again.
    pvar_write_u32(t, m, aof::kTargetIndex, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
    pvar_write_u32(t, m, aof::kTargetKind, pick.mode);
    if (pick.mode == kNoTarget) return;
    const Vec4 q = aoh::vec(pick.position);
    // The search is made around the body, but the result must also lie within the range of home
    // and within 3.0 in height of the body. This keeps the amoeboid from being lured far off.
    if (creature_host::gap3(q, aoh::pvar_vec(t, m, aof::kHome)) > r ||
        aoh::abs_by_compare(q[2] - aoh::f(t[m].position.z)) > 3.0f)
        amoeb_drop_target(t, m);
}

// Lets a nearby attractor replace the target found by the search, so it has to run after it.
void amoeb_attraction(ServicesContext& ctx, uint64_t m, float r) {
    MobyArray& t = ctx.table;
    const std::vector<uint16_t>* list = amoeb_group(ctx.game, amoeb_i(t, m, aof::kAttractorGroup));
    if (list == nullptr) return;
    const Vec4 p = amoeb_pos(t, m);
    // Starts the search at 120.0, so farther attractors are ignored even with a larger range. On
    // equal distances the first in the group wins.
    float best = 120.0f;
    std::optional<uint64_t> pick;
    for (uint16_t v : *list) {
        const uint64_t i = v & 0x7fffu;
        if (i >= t.size()) continue;
        const MobyRecord& a = t[i];
        if ((a.flags & moby_flag::kCollected) == 0 || a.class_id != kAmoeboidAttractorClass || a.state > 126)
            continue;
        const float d = creature_host::gap3(p, amoeb_pos(t, i));
        if (d < best) best = d, pick = i;
    }
    if (!pick || !(best < r)) return;
    // An attractor has to be strictly nearer than a target already held. With no target held,
    // being in range is enough.
    if (amoeb_has_target(t, m) && !(best < creature_host::gap3(p, aoh::vec(amoeboid_target_position(t, m))))) return;
    pvar_write_u32(t, m, aof::kTargetIndex, narrow<uint32_t>(*pick + 1));
    pvar_write_u32(t, m, aof::kTargetKind, 1);
}

void amoeb_colour(MobyArray& t, uint64_t m) {
    // The step is pi / 20, so a full colour cycle takes 40 ticks. The sine is then mapped from
    // -1..1 to 0..1 as the blend weight, and the two end colours differ in the low byte alone.
    const float phase = amoeb_wrap(amoeb_f(t, m, aof::kColourPhase) + 0.15707964f);
    amoeb_set(t, m, aof::kColourPhase, phase);
    t[m].colour_override = rgba_lerp_ps2(aoh::w((host::sin_f32(phase) + 1.0f) * 0.5f), 0x80008080u, 0x80008040u);
}

}  // namespace

AmoeboidEdge AmoeboidRegionEdge::push(ServicesContext& ctx, uint64_t region, const RegionPoint& point,
                                      const RegionPoint& goal) {
    const RegionHit hit = region_edge_push(ctx, region, point, goal);
    return {hit.hit, hit.point};
}

// Prepares the block once, on the tick that finds state 0. Tied amoeboids start in play at state
// 1, while the others are sunk and hidden until a split or their cuboid brings them in.
void amoeboid_init(MobyArray& t, uint32_t& seed, uint64_t m) {
    // Saved before the position is lowered by 20 below, so home keeps the placed height.
    pvar_write_vec4(t, m, aof::kHome, t[m].position);
    const uint16_t c = t[m].class_id;
    if (c == kAmoeboidLargeClass || c == kAmoeboidMiddleClass || c == kAmoeboidSmallClass) {
        pvar_write_u8(t, m, 88, 14);
        pvar_write_u8(t, m, 90, c == kAmoeboidLargeClass ? 10 : c == kAmoeboidMiddleClass ? 5 : 4);
        // Each size is 0.7 times the one above it. Other classes keep the scale already in their
        // block.
        amoeb_set(t, m, aof::kScale, c == kAmoeboidLargeClass ? 1.0f : c == kAmoeboidMiddleClass ? 0.7f : 0.49f);
    }
    const float scale = amoeb_f(t, m, aof::kScale);
    amoeb_set(t, m, aof::kScaleCopy, scale);
    pvar_write_u32(t, m, aof::kColourPhase, ps2_rand_angle(seed).bits);
    pvar_write_u8(t, m, 41, 1);
    const bool tied = amoeb_u(t, m, aof::kRipplePatch) != 0;
    if (tied) pvar_write_u32(t, m, aof::kRippleTied, 1);
    // A tied amoeboid has health for a single split step, which removes it without children.
    amoeb_set(t, m, aof::kHealth, tied ? 1.0f : 3.0f);
    // Zero stands for an unset range and gets 15.0. Any other value in the block is kept.
    if (amoeb_f(t, m, aof::kBaseRange) == 0.0f) amoeb_set(t, m, aof::kBaseRange, 15.0f);
    const uint64_t b = aof::kMotion;
    amoeb_set(t, m, b + 4, 1.0f);
    amoeb_set(t, m, b + 8, 2.0f);
    amoeb_set(t, m, b + 12, 2.0f);
    for (uint64_t at : {b + 16, b + 20, b + 24}) pvar_write_u32(t, m, at, 0);
    amoeb_set(t, m, b + 28, 0.3f);
    amoeb_set(t, m, b + 32, 0.3f);
    amoeb_set(t, m, b + 40, 1.57f);
    amoeb_set(t, m, b + 44, 0.1f);
    // The first motion word holds the clearance as an integer in 1/1024 units: scale 1.0 gives
    // about 819. A thrown child receives its parent's word through amoeb_throw_child.
    pvar_write_u32(t, m, b, std::bit_cast<uint32_t>(saturating_cast<int32_t>(scale * 0.8f * 1024.0f)));
    amoeb_walk_speed(t, m, 1.0f);
    if (tied) {
        t[m].state = 1;
        t[m].flags |= moby_flag::kCollected;
        return;
    }
    // A cuboid number of -1 parks it in state 12 as stock for splits. Any other number makes it
    // wait in state 13 for the hero.
    t[m].state = amoeb_i(t, m, aof::kAppearCuboid) != -1 ? 13 : 12;
    t[m].kept_in_grid = 0;
    t[m].anim.speed = aoh::w(0.0f);
    t[m].always_active = 0;
    // The same 20.0 is added back by amoeboid_appear, so the two amounts must stay equal.
    t[m].position.z = aoh::w(aoh::f(t[m].position.z) - 20.0f);
    t[m].flags = static_cast<uint16_t>((t[m].flags & ~moby_flag::kCollected) | moby_flag::kSimple);
}

// Undoes the hiding done in amoeboid_init. It must run once per hidden amoeboid, because a second
// call would lift it by another 20.0; the change from state 13 to 1 sees to that.
void amoeboid_appear(ServicesContext& ctx, uint64_t m) {
    MobyRecord& r = ctx.table[m];
    r.kept_in_grid = class_template_grid_byte(ctx, r.class_id);
    r.anim.speed = aoh::w(1.0f);
    r.position.z = aoh::w(aoh::f(r.position.z) + 20.0f);
    r.always_active = 1;
    r.flags = static_cast<uint16_t>((r.flags & ~moby_flag::kSimple) | moby_flag::kCollected);
}

void amoeboid_burst(ServicesContext& ctx, uint64_t m, const std::array<float, 3>& velocity) {
    moby_emit_particle_burst(ctx, m, velocity, {amoeb_f(ctx.table, m, aof::kScale) * 0.5f, 1.0f, 0.2f, 0.0f});
}

std::optional<uint64_t> amoeboid_target_index(const MobyArray& t, uint64_t m) {
    const uint32_t v = amoeb_u(t, m, aof::kTargetIndex);
    // Rejects 0 for none and a stored number past the table, so callers may index with the result.
    if (v == 0 || v - 1u >= t.size()) return std::nullopt;
    return uint64_t{v - 1u};
}

Ps2Vec amoeboid_target_position(const MobyArray& t, uint64_t m) {
    const std::optional<uint64_t> i = amoeboid_target_index(t, m);
    // Without a valid index the result is a zero vector and not an error, so callers measure
    // distances to the origin in that case.
    return i ? t[*i].position : Ps2Vec{};
}

AmoeboidMove amoeboid_region_move(const ServicesContext& ctx, uint64_t m, float step, const RegionPoint& from,
                                  const RegionPoint& to) {
    const int32_t region = amoeb_i(ctx.table, m, amoeboid_pvar::kRegion);
    const int32_t limit = amoeb_i(ctx.table, m, amoeboid_pvar::kClipLimit);
    // A negative region or limit is read as 0.
    const std::array<uint64_t, 1> regions{region < 0 ? 0u : static_cast<uint64_t>(region)};
    return region_clip_move(ctx, step, regions, limit < 0 ? 0u : static_cast<uint64_t>(limit), from, to);
}

void amoeboid_walk(ServicesContext& ctx, uint64_t m, float factor) {
    // Walks along the current heading, so a turn made earlier in the same tick already takes
    // effect. The factor scales the direction's length.
    const float h = aoh::f(ctx.table[m].rotation.z);
    std::array<float, 4> made{};
    creature_walk_step(ctx, m, aof::kMotion, 1.0f, {host::cos_f32(h) * factor, host::sin_f32(h) * factor, 0.0f, 0.0f},
                       made);
    aoh::set_pvar_vec(ctx.table, m, aof::kWalkResult, made);
}

void amoeboid_sparks(ServicesContext& ctx, uint64_t m) { moby_emit_sparks(ctx, m, amoeb_f(ctx.table, m, aof::kScale)); }

void amoeboid_reset_walk(MobyArray& t, uint32_t& seed, uint64_t m) {
    aoh::set_pvar_vec(t, m, aof::kWalkResult, {0.0f, 0.0f, 0.0f, 0.0f});
    // Draws a new sidestep between -20 and 20 degrees, which holds until the next reset and gives
    // each chase its own slant.
    pvar_write_u32(t, m, aof::kSidestep, ps2_rand_float(seed, aoh::w(-0.34906584f), aoh::w(0.34906584f)).bits);
}

// Gives the surface height from whichever store is current: the seed records until the ripple
// module is initialised, the water bodies afterwards. A negative or too large number, or a missing
// store, gives nothing.
std::optional<float> amoeboid_patch_height(const GameState& g, int64_t n) {
    if (n < 0) return std::nullopt;
    const uint64_t i = static_cast<uint64_t>(n);
    const std::optional<RippleModule>& ripple = g.level_seed.ripple;
    if (!ripple || ripple->state == kRippleNotInitialised) {
        if (!ripple || i >= ripple->records.size()) return std::nullopt;
        const std::array<uint8_t, 36>& rec = ripple->records[i];
        uint32_t bits = 0;
        // The height is a little-endian float in bytes 16 to 19 of the record, put together byte
        // by byte so that the result does not depend on the host.
        for (size_t k = 0; k < 4; ++k) bits |= uint32_t{rec[16 + k]} << (8 * k);
        return std::bit_cast<float>(bits);
    }
    if (!g.water_state.water_bodies || i >= g.water_state.water_bodies->bodies.size()) return std::nullopt;
    return aoh::f(g.water_state.water_bodies->bodies[i].f32(water_word::kBaseHeightCopy));
}

void amoeboid_update_with(ServicesContext& ctx, uint64_t m, AmoeboidEdgeQuery& edge) {
    MobyArray& t = ctx.table;
    // Must come first, since everything below reads and writes fixed offsets in the block.
    if (t[m].pvars.size() < kAmoeboidBlock) return;
    if (t[m].state == 0) {
        amoeboid_init(t, ctx.seed, m);
        return;
    }
    // A parked member does nothing more until amoeb_throw_child changes its state, so it takes no
    // hits and looks for no target.
    if (t[m].state == 12) {
        t[m].flags |= moby_flag::kSimple;
        return;
    }
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.9f, m, 0, m, aof::kHeadScale);
    if (t[m].always_active != 0 && creature_distance_to_view(ctx, m) < 28.0f) {
        moby_ground_band(ctx, m);
        t[m].shadow_byte = 22;
    }
    const DamageRecord hit = amoeb_hit(ctx, m);
    HitReaction r;
    creature_hit_react(r, ctx, m, hit, aof::kHealth, 0, 4);
    const uint8_t state = t[m].state;
    // A hit with zero damage does not split it, and neither does one in states 8, 10 or 11. A
    // child in flight therefore cannot split again before it lands.
    if (r.record.source_kind != kNoHitKind && aoh::f(r.damage) != 0.0f && state != 8 && state != 10 && state != 11) {
        amoeb_split(ctx, m, r);
        return;
    }
    // Frees the slot after the hit has been judged, so a blocked or ineffective hit is not looked
    // at again next tick.
    t[m].damage_slot = 255;
    // On false the amoeboid has been despawned, and the rest of the tick must not touch it.
    if (!amoeb_fall_out(ctx, m)) return;
    amoeb_range(ctx, m);
    const float range = amoeb_f(t, m, aof::kRange);
    if (amoeb_leader_lets_search(ctx, m)) amoeb_search_target(ctx, m, range);
    amoeb_attraction(ctx, m, range);
    // Fills in the hero as a place to face when no step above left an index. The kind is not
    // changed, so the handlers still see no target.
    if (amoeb_u(t, m, aof::kTargetIndex) == 0)
        pvar_write_u32(t, m, aof::kTargetIndex, ctx.hero_found ? narrow<uint32_t>(ctx.hero_slot + 1) : 0u);
    amoeb_colour(t, m);
    amoeb_states(ctx, m, edge);
}

// Runs the update with the region-based edge query. It holds no state, so a new one per tick is
// enough.
void amoeboid_update(ServicesContext& ctx, uint64_t slot) {
    AmoeboidRegionEdge edge;
    amoeboid_update_with(ctx, slot, edge);
}

}  // namespace qz::game
