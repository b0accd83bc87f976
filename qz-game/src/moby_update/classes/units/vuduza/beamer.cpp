/*
 * Runs a creature that guards a spot and fires a sweeping beam, as a state machine whose memory is
 * the moby's pvar block. Each tick past set-up first senses (alert, hits, target), then updates
 * the head, steps the current state and lastly runs the eye effects; the tail is skipped once a
 * step has removed the moby. A beamer with a valid path waits at its start for a target and walks
 * to the end before guarding. Guarding leads through wind-up, fire and recovery back to guarding.
 * The beam slot ties these together: it is claimed before wind-up, refreshed while firing, and
 * released by a hit, a stopped beam or the last loop.
 */
#include "qz-game/src/moby_update/classes/units/vuduza/beamer.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_spark.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beams.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kEyeSparkMode = 3;  // stuck to the beamer's private point at 224

float host_of(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
Ps2Float word(float v) { return Ps2Float::from_host(v); }

// Joins four pvar bytes, lowest first, into a float's bits without any number conversion. The
// caller must have checked that the block reaches offset + 3.
float eye_word(const MobyRecord& m, uint64_t offset) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(m.pvars, offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

namespace ch = creature_host;
namespace bp = beamer_pvar;
namespace bs = beamer_state;

constexpr float kFacingRate = 12.566371f;  // 4 pi
constexpr float kFiringRate = 1.5707964f;  // pi / 2
// This is 1/3600, so a rate of 4 pi becomes about 0.00349 and pi / 2 about 0.00044 in
// vuduza_beamer_turn.
constexpr float kTurnPerRate = 0.00027777781f;
constexpr float kTurnTop = 0.20943953f;
constexpr float kFiringOffset = 0.15f;
constexpr uint32_t kKnockMarker = 0x45AFDF66u;  // 5627.925, the knock-back vector's mark
// Two bits, 0x100 and 0x40; either one in the result of creature_jump_step ends the flight.
constexpr uint32_t kEndOfReaction = 0x140;

// Height is left out, so a range tested with this is an upright cylinder around the beamer, not a
// sphere.
float dist2(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = ch::f(b.x) - ch::f(a.x), dy = ch::f(b.y) - ch::f(a.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

float dist3(const Ps2Vec& a, const ch::Vec4& b) {
    const float dx = b[0] - ch::f(a.x), dy = b[1] - ch::f(a.y), dz = b[2] - ch::f(a.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// The moby named by an index + 1 word; none for 0, a negative word or one past the table.
std::optional<uint64_t> named_moby(const MobyArray& t, int32_t ref) {
    // The test for ref < 1 must come first, because the unsigned conversion would turn a negative
    // word into a huge index. With 10 rows, 10 names row 9 and 11 names none.
    if (ref < 1 || uint64_t(ref) - 1 >= t.size()) return std::nullopt;
    return uint64_t(ref) - 1;
}

// Unless the sequence plays already: s from frame 0 with the blend (scaled when asked).
void start_sequence(ServicesContext& ctx, uint64_t row, uint8_t s, int32_t blend, bool scaled = true) {
    moby_play_anim_if_new(ctx, row, s, 0, scaled ? ch::scaled_frames(ctx, blend) : blend);
}

bool loop_end(const ServicesContext& ctx, uint64_t row) { return moby_anim_flag1(ctx.table, row) != 0; }

// Turns toward where the named moby stands now, unlike fire, which uses the stored target
// position. With no moby named, the point faced is the world origin.
void face_target(ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    float x = 0.0f, y = 0.0f;
    if (const auto m = named_moby(t, ch::pvar_i32(t, row, bp::kTargetRef))) {
        x = ch::f(t[*m].position.x);
        y = ch::f(t[*m].position.y);
    }
    const Ps2Vec& p = t[row].position;
    vuduza_beamer_turn(ctx, row, creature_angle_to(ch::f(p.x), ch::f(p.y), x, y), kFacingRate);
}

// Set-up; false when the beamer was removed.
bool set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Home must be saved before the path branch below moves the beamer to the path's first point.
    pvar_write_vec4(t, row, bp::kHome, t[row].position);
    pvar_write_u8(t, row, 41, 0);
    ch::set_pvar_f32(t, row, bp::kHealth, 2.0f);
    pvar_write_u8(t, row, 40, 1);
    pvar_write_u16(t, row, 36, 2);
    pvar_write_u8(t, row, 88, 14);
    pvar_write_u8(t, row, 90, 8);
    // Walking begins with point 1, since a beamer with a path is placed on point 0.
    pvar_write_u32(t, row, bp::kPathPoint, 1);
    // One random bit settles which side of the target the beam aims for; fire reads the flag to
    // choose the sign of its offset.
    if (rand_bit16(rand_next(ctx.seed))) t[row].flags |= 0x8000u;
    const int32_t path = ch::pvar_i32(t, row, bp::kPath);
    if (path >= 0 && region_index_valid(ctx.game, path)) {
        // A beamer with a valid path also needs a region word other than -1. Without one it is
        // removed, and the false result keeps the rest of the tick off the row.
        if (ch::pvar_i32(t, row, bp::kRegion) == -1) {
            despawn_moby(ctx, row);
            return false;
        }
        const PathPoints& pts = at(ctx.game.path_table, uint64_t(path));
        // An empty path puts the beamer at the origin, as there is no first point to read.
        t[row].position = pts.empty() ? Ps2Vec{} : pts.front();
        t[row].state = bs::kWaitAtStart;
    } else {
        t[row].state = bs::kGuard;
    }
    start_sequence(ctx, row, 1, 5, false);
    return true;
}

// Subtracts the damage, then starts either the dying flight or a survivable knock-back. Both run
// on the motion record, which state_step advances from the same tick on, because sensing comes
// before the state's step.
void take_hit(ServicesContext& ctx, uint64_t row, const HitReaction& r) {
    MobyArray& t = ctx.table;
    // The motion words are filled before the branch: the lethal case multiplies 136 and 140 in
    // place, while the other case overwrites them.
    pvar_write_u8(t, row, 173, 0);
    pvar_write_u32(t, row, 144, 512);
    ch::set_pvar_f32(t, row, 128, 0.0077777780f);
    ch::set_pvar_f32(t, row, 132, 0.0013888890f);
    ch::set_pvar_f32(t, row, 136, 0.16666667f);
    ch::set_pvar_f32(t, row, 140, 0.15833335f);
    pvar_write_u32(t, row, 148, 9);
    ch::set_pvar_f32(t, row, 188, 0.033333335f);
    const float health = ch::pvar_f32(t, row, bp::kHealth) - ch::f(r.damage);
    ch::set_pvar_f32(t, row, bp::kHealth, health);
    ch::set_pvar_f32(t, row, 152, 0.5f);
    const CreatureKnock k = creature_knock_of(r);
    const float h = host::sqrt_f32(k.x * k.x + k.y * k.y);
    const float angle = creature_angle_of(k.x, k.y);
    // Exactly zero health is already lethal: two hits of 1.0 use up the starting 2.0.
    if (health <= 0.0f) {
        pvar_write_u32(t, row, 148, 41);
        t[row].flags &= static_cast<uint16_t>(~moby_flag::kCollected);
        // Only a marked knock scales the launch: its horizontal length scales word 136 and its z
        // word 140. A length of 3 turns 0.1667 into 0.5; an unmarked knock keeps the base values.
        if (k.marked) {
            ch::set_pvar_f32(t, row, 136, ch::pvar_f32(t, row, 136) * h);
            ch::set_pvar_f32(t, row, 140, ch::pvar_f32(t, row, 140) * k.z);
        }
        creature_jump_start(ctx, row, bp::kMotion, angle, 11, 1, 0);
        ch::set_pvar_f32(t, row, 192, 7.0f);
        ch::set_pvar_f32(t, row, 196, 16.0f);
        t[row].kept_in_grid = 0;
        t[row].state = bs::kDying;
        pvar_write_u8(t, row, 103, 120);
        creature_flash_start(ctx, row, bp::kTimers);
        moby_on_destroyed(ctx, row, 0, -1);
    } else {
        // The survivable throw uses smaller bases with the same scaling, so a marked length of 3
        // gives 0.175 here against 0.5 in the lethal case.
        ch::set_pvar_f32(t, row, 136, k.marked ? 0.058333334f * h : 0.058333334f);
        ch::set_pvar_f32(t, row, 140, k.marked ? 0.079166673f * k.z : 0.079166673f);
        creature_jump_start(ctx, row, bp::kMotion, angle, 8, 1, 0);
        ch::set_pvar_f32(t, row, 192, -1.0f);
        ch::set_pvar_f32(t, row, 196, -1.0f);
        t[row].state = bs::kHitReaction;
        pvar_write_u8(t, row, 103, 250);
        pvar_write_u16(t, row, 38, wrapping_cast<uint16_t>(ch::scaled_frames(ctx, 60)));
        creature_flash_start(ctx, row, bp::kTimers);
    }
    // Released on both branches, since a hit can interrupt wind-up or fire, and neither reaction
    // state would give the slot back later.
    beam_slot_release(ctx, row);
}

// Stores the search result as four vectors 16 bytes apart, then the reference as index + 1, so
// that 0 can mean nothing found. That 0 is what sends choose_target to the hero.
void write_target(MobyArray& t, uint64_t row, const TargetPick& pick) {
    pvar_write_vec4(t, row, bp::kTarget, pick.position);
    pvar_write_vec4(t, row, bp::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, row, bp::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, row, bp::kTarget + 48, pick.aim_point_alt);
    pvar_write_u32(t, row, bp::kTargetRef, pick.found != 0 ? narrow<uint32_t>(strict_add(pick.index, uint64_t{1})) : 0u);
    pvar_write_u32(t, row, bp::kTargetKind, pick.mode);
}

// Searches by state, falls back on the hero, and finally lets a nearer rival take over. While
// firing no search is made, so unless the fallback or the rival rule rewrites it, the beam keeps
// sweeping across the spot stored before the fire state began.
void choose_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t st = t[row].state;
    if (st == bs::kWaitAtStart) {
        const int32_t region = ch::pvar_i32(t, row, bp::kRegion);
        // An invalid region switches the region test off and leaves the plain 64 range.
        const bool valid = region_index_valid(ctx.game, region);
        TargetPick pick;
        creature_find_target(pick, ctx, row, 64.0f, {}, valid ? 1u : 0u, region);
        write_target(t, row, pick);
    } else if (st != bs::kFire) {
        // A running alert timer widens the search from 24 to 37.
        const float range = pvar_read_u16(t, row, bp::kAlertTimer) == 0 ? 24.0f : 37.0f;
        TargetPick pick;
        creature_find_target(pick, ctx, row, range, {}, 0, 0);
        write_target(t, row, pick);
        // A pick that is horizontally out of range loses only its kind. Its reference and position
        // stay, so the beamer can still face it but will not wind up for it.
        if (pick.mode != kNoTarget && dist2(t[row].position, pick.position) > range)
            pvar_write_u32(t, row, bp::kTargetKind, kNoTarget);
    }
    // The hero is filled in without touching the kind word. A guard with nothing found therefore
    // turns toward the hero, yet still counts as having no target.
    if (ch::pvar_i32(t, row, bp::kTargetRef) == 0) {
        pvar_write_u32(t, row, bp::kTargetRef, ctx.hero_found ? narrow<uint32_t>(strict_add(ctx.hero_slot, uint64_t{1})) : 0u);
        pvar_write_vec4(t, row, bp::kTarget, ctx.hero.position);
    }
    // Unlike the target reference, this word is a plain row with negative meaning none, which is
    // why 1 is added when it becomes the target below.
    const int32_t rival = ch::pvar_i32(t, row, bp::kRival);
    if (rival < 0) return;
    // A row past the table or a removed moby clears the word, so the stale rival is dropped before
    // its position is read.
    if (uint64_t(rival) >= t.size() || moby_state::is_removed(t[uint64_t(rival)].state)) {
        pvar_write_u32(t, row, bp::kRival, 0xFFFFFFFFu);
        return;
    }
    const auto target = named_moby(t, ch::pvar_i32(t, row, bp::kTargetRef));
    const Ps2Vec origin{};
    const Ps2Vec& tp = target ? t[*target].position : origin;
    const Ps2Vec& rp = t[uint64_t(rival)].position;
    // The rival must be strictly nearer: with the target at 10 and the rival at 8 it wins, at
    // equal distance it does not. It also sets the kind, so a rival alone can set off an attack.
    if (dist2(t[row].position, tp) > dist2(t[row].position, rp)) {
        pvar_write_u32(t, row, bp::kTargetRef, wrapping_cast<uint32_t>(rival + 1));
        pvar_write_vec4(t, row, bp::kTarget, rp);
        pvar_write_u32(t, row, bp::kTargetKind, 1);
    }
}

// Every state but the set-up: the alert, the hit, the flash and the target.
void sense(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The alert word is a one-shot request: it is cleared here and restarts the timer, even one
    // that is still running.
    if (pvar_read_u32(t, row, bp::kAlerted) != 0) {
        pvar_write_u32(t, row, bp::kAlerted, 0);
        const uint32_t r = rand_next(ctx.seed);
        // The remainder runs from 0 to 120, giving 180 to 300 frames before scaling.
        const int32_t frames = narrow<int32_t>(rand_field15(r) % 121u + 180u);
        pvar_write_u16(t, row, bp::kAlertTimer, wrapping_cast<uint16_t>(ch::scaled_frames(ctx, frames)));
    }
    const uint16_t left = pvar_read_u16(t, row, bp::kAlertTimer);
    // Testing for less than 2 stops the unsigned countdown at zero: 2 becomes 1, while 1 and 0
    // both become 0.
    pvar_write_u16(t, row, bp::kAlertTimer, left < 2 ? uint16_t{0} : static_cast<uint16_t>(left - 1));

    HitReaction r;
    creature_hit_react(r, ctx, row, creature_hit_record(ctx, row), bp::kHealth, 0, 4);
    // A dying beamer takes no further hits, so its flight is not restarted and moby_on_destroyed
    // is not called again from here.
    if (r.response != 1 && t[row].state != bs::kDying && ch::f(r.damage) != 0.0f) take_hit(ctx, row, r);
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, bp::kTimers);
    choose_target(ctx, row);
}

// Level hits stand for the hero without one (no moby on either side).
bool hits_hero(const ServicesContext& ctx, const CollisionResult& r) {
    if (r.kind == kHitNone) return false;
    if (r.kind == 1) return ctx.hero_found && r.moby_index == ctx.hero_slot;
    return !ctx.hero_found;
}

Ps2Vec flushed_vec(const Ps2Vec& v) {
    return {ch::w(ch::flushed(ch::f(v.x))), ch::w(ch::flushed(ch::f(v.y))), ch::w(ch::flushed(ch::f(v.z))),
            ch::w(ch::flushed(ch::f(v.w)))};
}

BeamVec beam_vec(const Ps2Vec& v) { return {ch::f(v.x), ch::f(v.y), ch::f(v.z), ch::f(v.w)}; }

// Turns slowly past the target, casts two rays from joint 0 and updates the drawn beam until
// enough animation loops have ended.
void fire(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec target = pvar_read_vec4(t, row, bp::kTarget);
    {
        const Ps2Vec& p = t[row].position;
        float a = creature_angle_to(ch::f(p.x), ch::f(p.y), ch::f(target.x), ch::f(target.y));
        // Aiming 0.15 radians, about 8.6 degrees, to one side while turning at the slow rate
        // carries the beam across the target instead of stopping on it.
        a = (t[row].flags & 0x8000u) != 0 ? a - kFiringOffset : a + kFiringOffset;
        vuduza_beamer_turn(ctx, row, wrap_angle(a), kFiringRate);
    }
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, row, 0, nullptr);
    const Ps2Vec& emitter = pose[3];
    const MobyRecord& m = t[row];
    // Uses the body's horizontal facing stretched to 5 units: (0.6, 0) becomes (5, 0). A zero
    // length is left alone to avoid the division, and the ray then ends at the emitter.
    float fx = ch::f(m.matrix[0]), fy = ch::f(m.matrix[1]);
    const float length = host::sqrt_f32(fx * fx + fy * fy);
    if (length != 0.0f) {
        const float k = 5.0f / length;
        fx = fx * k;
        fy = fy * k;
    }
    const formats::MobyBindPose* cls = ctx.classes.class_data(m.class_id);
    // True once the blend into the sequence is over and its frame has passed 1. Before that the
    // rays are still cast, but with the other hit kind and without stopping the beam.
    const bool firing = m.anim.target_sequence == m.anim.current_sequence && cls != nullptr &&
                        anim_frame_of(*cls, m.anim) > 1.0f;
    const float heading = ch::f(m.rotation.z);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {ch::w(host::cos_f32(heading)), ch::w(host::sin_f32(heading)), ch::w(1.0f), Ps2Float{kKnockMarker}};
    hit.hit_kind = firing ? 0x10001 : 0x10000;
    hit.strength = ch::w(1.0f);
    hit.direction_present = 1;
    hit.hit_value = wrapping_cast<int16_t>(m.class_id);
    hit.byte_a = 0;
    hit.byte_b = 1;  // the 16-bit word 256

    const Ps2Vec from = flushed_vec(emitter);
    // The first ray runs back from the emitter to the body, reaching a hero who stands too close
    // for the outward ray. It does not shorten the drawn beam.
    const Ps2Vec body = ch::point(ch::f(m.position.x), ch::f(m.position.y), ch::f(m.position.z) + 0.5f, ch::f(m.position.w));
    const CollisionResult r1 =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, flushed_vec(body), 0, 1, row, hit);
    // Stopping the beam frees the slot and changes the sequence, but the state stays kFire; the
    // loop count below is what ends it.
    if (r1.kind != kHitNone && firing && hits_hero(ctx, r1)) vuduza_beamer_stop_beam(ctx, row);
    Ps2Vec end = ch::point(ch::f(emitter.x) + fx, ch::f(emitter.y) + fy, ch::f(emitter.z), ch::f(emitter.w));
    const CollisionResult r2 =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, flushed_vec(end), 0, 1, row, hit);
    if (r2.kind != kHitNone) {
        // The drawn beam ends at whatever the outward ray met, not at its full length.
        end = r2.point;
        if (firing && hits_hero(ctx, r2)) vuduza_beamer_stop_beam(ctx, row);
    }
    // Ownership is asked again here because either ray may just have released the slot.
    if (beam_slot_owned(ctx.game, row))
        beam_slot_refresh(ctx, row, {beam_vec(pose[0]), beam_vec(pose[1]), beam_vec(pose[2]), beam_vec(pose[3])},
                          beam_vec(end));
    if (loop_end(ctx, row)) {
        const uint16_t loops = pvar_read_u16(t, row, bp::kBeamLoops);
        pvar_write_u16(t, row, bp::kBeamLoops, static_cast<uint16_t>(loops + 1));
        // The count is compared before its increment, so from the 0 set at wind-up the values 0, 1
        // and 2 go on and the fourth loop end leaves the state.
        if (loops == 3) {
            beam_slot_release(ctx, row);
            t[row].state = bs::kRecover;
            start_sequence(ctx, row, 12, 10);
        }
    }
}

// Moves straight toward the current path point, height included, and switches to guarding when the
// index passes the last point.
void walk_path(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t path = ch::pvar_i32(t, row, bp::kPath);
    if (!region_index_valid(ctx.game, path)) return;
    const PathPoints& pts = at(ctx.game.path_table, uint64_t(path));
    const uint64_t n = pts.size();
    // A negative index is raised to 0, and one past the end reads as the origin below rather than
    // outside the path.
    const uint64_t i = uint64_t(std::max(ch::pvar_i32(t, row, bp::kPathPoint), 0));
    const ch::Vec4 p = i < n ? ch::vec(at(pts, i)) : ch::Vec4{};
    const uint64_t last = n >= 2 ? n - 1 : 0;
    const ch::Vec4 e = last < n ? ch::vec(at(pts, last)) : ch::Vec4{};
    {
        const Ps2Vec& q = t[row].position;
        vuduza_beamer_turn(ctx, row, creature_angle_to(ch::f(q.x), ch::f(q.y), p[0], p[1]), kFacingRate);
    }
    float value = 0.0f;
    float speed = ch::pvar_f32(t, row, bp::kWalkSpeed);
    // The speed is sought against the straight distance to the path's last point, so the beamer
    // does not brake for the points between.
    seek_with_braking(dist3(t[row].position, e), 0.0022222225f, 0.0044444450f, 0.20000002f, value, speed);
    ch::set_pvar_f32(t, row, bp::kWalkSpeed, speed);
    const float d = dist3(t[row].position, p);
    // A point counts as reached within two steps: at speed 0.2 the index advances once d is below
    // 0.4. This tick's move still goes toward the old point, as p was read earlier.
    if (2.0f * speed > d) {
        const int32_t next = strict_add(ch::pvar_i32(t, row, bp::kPathPoint), int32_t{1});
        pvar_write_u32(t, row, bp::kPathPoint, wrapping_cast<uint32_t>(next));
        // With 4 points the walk visits 1, 2 and 3, and the step to 4 begins guarding.
        if (next >= 0 && uint64_t(next) == n) {
            t[row].state = bs::kGuard;
            start_sequence(ctx, row, 1, 10);
        }
    }
    const ch::Vec4 q = ch::vec(t[row].position);
    // The step is the share speed / d of the way: 0.2 of a distance of 2 moves a tenth. A zero
    // distance would divide by zero, so it has its own case.
    const float k = d == 0.0f ? 1.0f : speed / d;
    const auto step = [&](int j) { return d == 0.0f ? q[j] + (p[j] - q[j]) : q[j] + (p[j] - q[j]) * k; };
    t[row].position = ch::point(step(0), step(1), step(2), q[3]);
}

// The burst at the end of the dying flight; the beamer is gone afterwards.
void death_burst(ServicesContext& ctx, uint64_t row) {
    // Position and rotation are copied first so that all pieces get the same ones, and the row is
    // removed last because the spawns still refer to it.
    const Ps2Vec p = ctx.table[row].position;
    const Ps2Vec q = ctx.table[row].rotation;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.75f, 13.0f, row, p, -1);
    spawn_debris_set(ctx, row, kBeamerDebrisClass, 1, kBeamerDebrisClass, 1, 4, false);
    for (uint16_t c : kBeamerPieceClasses) spawn_moby_at_spread(ctx, row, c, p, q, 0, 0);
    despawn_moby(ctx, row);
}

// The state's step; false when the beamer is gone and the tail must not run.
bool state_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const bool no_target = pvar_read_u32(t, row, bp::kTargetKind) == kNoTarget;
    switch (t[row].state) {
        case bs::kSetUp: return set_up(ctx, row);
        case bs::kWaitAtStart:
            if (loop_end(ctx, row)) {
                if (t[row].anim.target_sequence == 1) {
                    // Two random bits must both be clear, so the other idle sequence follows one
                    // loop in four; when it ends, sequence 1 returns.
                    if ((rand_next(ctx.seed) & 0x30000u) == 0) start_sequence(ctx, row, 2, 20);
                } else {
                    moby_play_anim(ctx, row, 1, 0, ch::scaled_frames(ctx, 20));
                }
            }
            if (!no_target) {
                t[row].state = bs::kWalk;
                start_sequence(ctx, row, 9, 10);
            }
            break;
        case bs::kWalk: walk_path(ctx, row); break;
        case bs::kGuard:
            face_target(ctx, row);
            // This tests the distance to the hero, not to the target, so the sequence can play
            // with no target at all.
            if (dist2(t[row].position, ctx.hero.position) < 20.0f) {
                start_sequence(ctx, row, 4, 20);
            } else if (loop_end(ctx, row)) {
                const uint32_t r1 = rand_next(ctx.seed);
                // The first draw decides whether to change and the second what to play. From
                // sequence 1 or 2 a real switch therefore comes one time in four; from sequence 4
                // the first test always passes.
                if ((rand_bit16(r1) ? 2u : 1u) != t[row].anim.target_sequence) {
                    const uint32_t r2 = rand_next(ctx.seed);
                    play_anim_scaled_b(ctx, row, rand_bit16(r2) ? 2 : 1, 20);
                }
            }
            // The slot is claimed only when there is a target, so an idle guard does not hold one.
            // If the claim fails, the guard tries again next tick.
            if (!no_target && beam_slot_claim(ctx, row)) {
                t[row].state = bs::kWindUp;
                start_sequence(ctx, row, 5, 10);
            }
            break;
        case bs::kWindUp:
            face_target(ctx, row);
            if (loop_end(ctx, row)) {
                // fire counts its loops up from this value, so it must be cleared before each
                // attack.
                pvar_write_u16(t, row, bp::kBeamLoops, 0);
                t[row].state = bs::kFire;
                start_sequence(ctx, row, 6, 10);
            }
            break;
        case bs::kFire: fire(ctx, row); break;
        case bs::kRecover:
            face_target(ctx, row);
            if (loop_end(ctx, row)) {
                t[row].state = bs::kGuard;
                start_sequence(ctx, row, 1, 10);
            }
            break;
        case bs::kHitReaction:
            if ((creature_jump_step(ctx, row, bp::kMotion) & kEndOfReaction) != 0) {
                t[row].state = bs::kGuard;
                start_sequence(ctx, row, 1, 10);
            }
            break;
        case bs::kDying:
            if ((creature_jump_step(ctx, row, bp::kMotion) & kEndOfReaction) != 0) {
                death_burst(ctx, row);
                // The row was just removed, so the tail must not emit sparks from it.
                return false;
            }
            break;
        default: break;
    }
    return true;
}

}  // namespace

// The scaled rate is passed for both rate arguments, and kTurnTop, 12 degrees, stays the same for
// fast facing and slow firing.
void vuduza_beamer_turn(ServicesContext& ctx, uint64_t row, float angle, float rate) {
    const float a = rate * kTurnPerRate;
    moby_seek_angle(ctx, row, angle, a, a, kTurnTop, bp::kTurnSpeed);
}

void vuduza_beamer_stop_beam(ServicesContext& ctx, uint64_t row) {
    beam_slot_release(ctx, row);
    start_sequence(ctx, row, 7, 10);
}

void vuduza_beamer_update(ServicesContext& ctx, uint64_t row) {
    // The block is brought to full length before anything reads or writes its words.
    pvar_ensure_len(ctx, row, bp::kBlock);
    // Skipped on the set-up tick, because health and the other words it depends on are written
    // only by set_up.
    if (ctx.table[row].state != bs::kSetUp) sense(ctx, row);
    pvar_ensure_write_f32(ctx, ch::w(2.5f), row, bp::kHeadManip);
    if (ctx.game.manipulators_enabled != 0)
        joint_manip_update(ctx, row, row, bp::kHeadManip, 2, ch::w(0.03f), ch::w(0.3f));
    if (ctx.table[row].always_active != 0 && creature_distance_to_view(ctx, row) < 27.0f) {
        moby_ground_band(ctx, row);
        ctx.table[row].shadow_byte = 21;
    }
    if (!state_step(ctx, row)) return;
    vuduza_beamer_tail(ctx, row);
}

// Places the eye, throws off one moving spark and up to three still ones, and queues the eye's
// drawing. It runs after the state's step.
void vuduza_beamer_tail(ServicesContext& ctx, uint64_t row) {
    HostVec4 eye = moby_joint_world(ctx, row, 1);
    eye[2] = eye[2] - 0.333f;
    const Ps2Vec eye_words{word(eye[0]), word(eye[1]), word(eye[2]), word(eye[3])};
    // This stored point is what vuduza_beamer_eye_hook reads when it draws.
    pvar_write_vec4(ctx.table, row, beamer_pvar::kEye, eye_words);

    uint32_t& seed = ctx.seed;
    // The draws share the game's seed, so their order is part of the result; moving one changes
    // the random values that follow.
    const float a1 = host_of(ps2_rand_angle(seed));
    const float a2 = host_of(ps2_rand_angle(seed));
    const float m = host_of(ps2_rand_float(seed, word(0.005f), word(0.03f)));
    const float c2 = host::cos_f32(a2);
    // Two angles give a direction of length 1, so the speed is exactly m, between 0.005 and 0.03.
    const Ps2Vec velocity{word(host::cos_f32(a1) * m * c2), word(host::sin_f32(a1) * m * c2),
                          word(host::sin_f32(a2) * m), ps2::kZero};

    if (const std::optional<uint32_t> s = unit_spark(ctx, eye_words, velocity, row)) {
        const float size = host_of(ps2_rand_float(seed, word(6000.0f), word(32000.0f)));
        at(ctx.particles->particles, *s).set_u32(12, std::bit_cast<uint32_t>(size));
    }
    for (int spark = 2; spark <= 4; ++spark) {
        const std::optional<uint32_t> s = unit_spark(ctx, eye_words, {}, row);
        if (!s) continue;
        float size = 180000.0f;
        // Only the last spark draws this extra number. When its three bits are all clear, one time
        // in eight, it keeps the large 180000 size.
        if (spark < 4 || (rand_next(seed) & 0x70000u) != 0)
            size = host_of(ps2_rand_float(seed, word(20000.0f), word(120000.0f)));
        ParticleSystem& ps = *ctx.particles;
        Particle& p = at(ps.particles, *s);
        const int32_t life = scaled_frame_count(ps, 2);
        p.set_u32(12, std::bit_cast<uint32_t>(size));
        p.set_frames(wrapping_cast<int16_t>(life));
        // The inverse has to match the life set just above, so change both together.
        p.set_u32(spark69::kInverseLife, std::bit_cast<uint32_t>(1.0f / static_cast<float>(life)));
        p.set_u16(spark69::kMode, kEyeSparkMode);
        p.set_u32(spark69::kRgb, 0x7F7F7Fu);
    }

    const std::optional<uint16_t> record = unit_record_at(0, kBeamerEyeAddress);
    // The record number goes in the upper 16 bits and the kind in the lower ones. With no record
    // found, nothing is queued.
    if (record) deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBillboards, row));
}

FxBillboards vuduza_beamer_eye_hook(const MobyArray& table, uint64_t row) {
    if (row >= table.size()) return {};
    const MobyRecord& m = at(table.records, row);
    // A block that is too short gives no billboard, which keeps the eye_word reads below in
    // bounds.
    if (m.pvars.size() < beamer_pvar::kBlock) return {};
    FxBillboard b;
    b.half_size = 0.2f;
    b.camera_offset = 0.0f;
    b.position = {eye_word(m, beamer_pvar::kEye), eye_word(m, beamer_pvar::kEye + 4), eye_word(m, beamer_pvar::kEye + 8)};
    b.colour = 0x80FFFFFFu;
    return {b};
}

}  // namespace qz::game
