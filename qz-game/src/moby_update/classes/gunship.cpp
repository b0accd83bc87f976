// The support gunship (kind 59): its states from the wait at the dock to the
// return home, the escort's homing shots, the engine sound, the glows and
// smoke; its goal points, flight step, animations and target choice.
#include <algorithm>
#include <bit>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace sgf = gunship_field;
namespace sgh = creature_host;
using SgVec = sgh::Vec4;

constexpr float kSgPi = 3.1415927f;
constexpr float kSgTwoPi = 6.2831855f;
constexpr uint32_t kSgGlowAddress = 0x30de68;
constexpr uint32_t kSgHeroItemMode = 5;
// Commands written to the dock's scene_state: 1 while the hero is outside the cuboid or the
// gunship is home, 3 while he is inside it, 5 from launch and again when the gunship leaves.
constexpr uint8_t kSgDockRest = 1, kSgDockNear = 3, kSgDockMoving = 5;

int32_t sg_frames(const ServicesContext& ctx, int32_t n) { return sgh::scaled_frames(ctx, n); }

// atan2, 0 when both differences are exactly 0.
float sg_bearing(float dy, float dx) { return dy == 0.0f && dx == 0.0f ? 0.0f : host::atan2_f32(dy, dx); }

// An angle difference folded into 0..pi.
float sg_fold(float e) {
    // Takes the difference of two angles that each lie within one turn. Headings 3.0 and -3.0
    // differ by 6.0, which folds to about 0.283, the short way round. A difference beyond 2 pi
    // would come out negative, so callers must pass wrapped angles.
    e = sgh::abs_by_compare(e);
    return e >= kSgPi ? kSgTwoPi - e : e;
}

float sg_flat(float dx, float dy) { return host::sqrt_f32(dx * dx + dy * dy); }
float sg_length3(const SgVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool sg_valid(const MobyArray& t, int32_t index) { return index >= 0 && static_cast<uint64_t>(index) < t.size(); }

// The dock's slot from the block, or nothing when the word is negative or past the table. Callers
// look it up again on each use, so a dock word that goes bad mid-flight turns into the no-dock
// path instead of a bad index.
std::optional<uint64_t> sg_dock(const MobyArray& t, uint64_t m) {
    const int32_t d = sgh::pvar_i32(t, m, sgf::kDock);
    if (!sg_valid(t, d)) return std::nullopt;
    return static_cast<uint64_t>(d);
}

bool sg_hero_mode(const HeroRecord& hero) { return hero.item_snapshot != 0 && hero.item_mode == kSgHeroItemMode; }
bool sg_ended(const MobyRecord& m) { return (m.anim.advance_flags & 2u) != 0; }
uint8_t sg_sequence(const MobyRecord& m) { return m.anim.target_sequence; }

// The check on the target sequence keeps a call made on every update from restarting the animation
// from its first frame.
void sg_play_unless_current(ServicesContext& ctx, uint64_t m, uint8_t sequence, int32_t blend) {
    if (sg_sequence(ctx.table[m]) != sequence) moby_play_anim(ctx, m, sequence, 0, sg_frames(ctx, blend));
}

// The yaw toward a point with the block's turn words.
void sg_yaw_toward(ServicesContext& ctx, uint64_t m, float x, float y) {
    // Gain, damping and limit come from the block. The turn speed lives at kTurnSpeed, and
    // gunship_fly_step reads that same word to bank the hull, so turning here also decides the
    // roll.
    MobyArray& t = ctx.table;
    const float target = sg_bearing(y - sgh::f(t[m].position.y), x - sgh::f(t[m].position.x));
    moby_turn_damped(ctx, m, target, sgh::pvar_f32(t, m, sgf::kTurnGain), sgh::pvar_f32(t, m, sgf::kTurnDamping),
                     sgh::pvar_f32(t, m, sgf::kTurnLimit), sgf::kTurnSpeed);
}

// The vector's x, y, z at the length (zero when its squared length is 0).
SgVec sg_rescaled(SgVec v, float length) {
    // A zero vector stays zero instead of dividing by 0. The w lane passes through unscaled, and
    // the goal points below carry it on.
    const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float k = sq == 0.0f ? 0.0f : length / host::sqrt_f32(sq);
    for (size_t i = 0; i < 3; ++i) v[i] = v[i] * k;
    return v;
}

// The hero's forward and up axes (rows 1 and 2 of his moby's matrix, w lanes
// included, or made from his heading).
std::pair<SgVec, SgVec> sg_hero_axes(const ServicesContext& ctx) {
    if (ctx.hero_found && ctx.hero_slot < ctx.table.size()) {
        const std::array<Ps2Float, 16>& r = ctx.table[ctx.hero_slot].matrix;
        return {{sgh::f(r[4]), sgh::f(r[5]), sgh::f(r[6]), sgh::f(r[7])},
                {sgh::f(r[8]), sgh::f(r[9]), sgh::f(r[10]), sgh::f(r[11])}};
    }
    // Without a hero moby the axes describe an upright hero: heading 0 faces +y, as row 1 of a
    // plain yaw matrix does, and up is world z.
    const float h = sgh::f(ctx.hero.rotation.z);
    return {{-host::sin_f32(h), host::cos_f32(h), 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
}

void sg_setup_motion(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The shared defaults go in first and the writes below then replace some of them, so this call
    // must stay ahead of them. The bare offsets count from the start of the private block, not
    // from kMotion.
    pvar_init_motion_params(t[m].pvars, sgf::kMotion);
    const auto bits = [&](uint64_t at, uint32_t b) { pvar_write_u32(t, m, at, b); };
    const auto put = [&](uint64_t at, float v) { sgh::set_pvar_f32(t, m, at, v); };
    bits(272, 0x3a64c38au);
    put(228, 0.4f);
    put(244, 0.045f);
    put(224, 0.01f);
    bits(268, 0x3ae4c38au);
    bits(276, 0x3e449809u);
    // Ors one bit in, so the other flags in this byte keep the values they had.
    pvar_write_u8(t, m, 264, static_cast<uint8_t>(sgh::pvar_u8(t, m, 264) | 0x08u));
    bits(208, 500);
    put(220, 0.15f);
    put(212, 0.3f);
    put(256, 0.005f);
    put(216, 0.15f);
    put(236, 0.01f);
    bits(280, static_cast<uint32_t>(sg_frames(ctx, 4)));
    bits(248, 0x40490fdbu);
}

void sg_engine_on(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t voice = sgh::pvar_i32(t, m, sgf::kVoice);
    // With a sound system the test is whether this moby still owns the voice, so a stored handle
    // that has gone to something else gets a new engine sound. Without one, any handle other than
    // -1 counts as playing.
    const bool playing = ctx.sound != nullptr
                             ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(m))
                             : voice != -1;
    if (playing) return;
    // The event's return value is kept as the voice handle; sg_engine_off needs it to release the
    // sound.
    pvar_write_u32(t, m, sgf::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 1, 4, m)));
}

void sg_engine_off(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t voice = sgh::pvar_i32(t, m, sgf::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(m));
    // Storing -1 even when nothing was released lets the leaving and home states call this on
    // every update without releasing a voice twice.
    pvar_write_u32(t, m, sgf::kVoice, 0xffffffffu);
}

void sg_dock_command(ServicesContext& ctx, uint64_t m, uint8_t c) {
    if (const std::optional<uint64_t> d = sg_dock(ctx.table, m)) ctx.table[*d].scene_state = c;
}

void sg_hero_override(ServicesContext& ctx, const HeroOverride& o) {
    // The override goes onto the snapshot that the refresh returns, so the refresh has to come
    // first.
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
}

HeroOverride sg_state_override(uint8_t flag, uint32_t state) {
    HeroOverride o;
    o.kind = flow_override::kState;
    o.byte_arg = flag;
    o.word_arg = state;
    return o;
}

void sg_stop(MobyArray& t, uint64_t m) { sgh::set_pvar_vec(t, m, sgf::kVelocity, {0, 0, 0, 0}); }

// ---- States ----

void sg_first_run(ServicesContext& ctx, uint64_t m) {
    // State 0, run once. It clears the flight words, seats the gunship on its dock and moves on to
    // the wait. Without a valid dock, or when the game already lists this spawn as destroyed, the
    // moby is despawned and nothing after that point is set up.
    MobyArray& t = ctx.table;
    sgh::set_pvar_vec(t, m, sgf::kGoal, {0, 0, 0, 0});
    sg_stop(t, m);
    pvar_write_u16(t, m, sgf::kStuck, 0);
    pvar_write_u16(t, m, sgf::kPause, 0);
    if (sg_sequence(t[m]) != 0) moby_play_anim(ctx, m, 0, 0, sg_frames(ctx, 10));
    t[m].activation_distance = 255;
    t[m].spawn_mark = 255;
    const std::optional<uint64_t> dock = sg_dock(t, m);
    if (!dock) {
        despawn_moby(ctx, m);
        return;
    }
    Ps2Vec p = t[*dock].position;
    // The seat is 0.02 above the dock's own position.
    p.z = sgh::w(sgh::f(p.z) + 0.02f);
    t[m].position = p;
    if (gunship_spawn_destroyed(ctx.game, t[m].spawn_id)) {
        despawn_moby(ctx, m);
        return;
    }
    pvar_write_vec4(t, m, sgf::kStart, t[m].position);
    // Start and home both record the seat, so they must be written after the position is set.
    // sg_approach measures its distance from home, and sg_leaving puts the gunship back there.
    pvar_write_vec4(t, m, sgf::kHome, t[m].position);
    sg_setup_motion(ctx, m);
    t[m].state = 1;
    // A mark of 0 goes with the docked wait; the launch raises it to 255 and sg_home lowers it
    // again.
    t[m].spawn_mark = 0;
}

// Whether the hero is in view from the dock (nothing between, or only his moby).
bool sg_dock_sees_hero(ServicesContext& ctx, uint64_t m, uint64_t dock) {
    const SgVec d = sgh::vec(ctx.table[dock].position);
    const SgVec h = sgh::vec(ctx.hero.position);
    // The segment runs from 0.5 above the dock to 0.2 above the hero's position, so neither end
    // lies exactly at the base point.
    const CollisionResult r = collision_segment_query(ctx, sgh::point(d[0], d[1], d[2] + 0.5f, 0.0f),
                                                      sgh::point(h[0], h[1], h[2] + 0.2f, 0.0f), 0, 1, m);
    if (r.kind == kHitNone) return true;
    return r.kind == kHitMoby && ctx.hero_found && r.moby_index == ctx.hero_slot;
}

// State 1. Until the hero is in the right item mode nothing here runs, not even the dock command.
// After that the dock command, the turn toward him, and the cuboid and sight tests follow in
// order, each return leaving the earlier effects in place.
void sg_wait(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (!sg_hero_mode(ctx.hero)) return;
    // The shot count and the stay are reset on each waiting update, so an escort starts with 0
    // shots and the full 5400 scaled frames however long the wait was.
    pvar_write_u32(t, m, sgf::kShots, 0);
    pvar_write_u32(t, m, sgf::kStay, static_cast<uint32_t>(sg_frames(ctx, 5400)));
    if (t[m].always_active != 0 && sg_ended(t[m])) moby_play_anim_if_new(ctx, m, 2, 0, sg_frames(ctx, 10));
    const SgVec hero = sgh::vec(ctx.hero.position);
    const bool inside = point_in_level_cuboid(ctx, sgh::pvar_i32(t, m, sgf::kCuboid), {hero[0], hero[1], hero[2]});
    const std::optional<uint64_t> dock = sg_dock(t, m);
    if (dock) t[*dock].scene_state = inside ? kSgDockNear : kSgDockRest;
    // This return comes after the dock command, so the dock still reacts to the cuboid while the
    // hero's item target is -2, but the gunship neither turns nor launches.
    if (ctx.hero.item_target == -2) return;
    sg_yaw_toward(ctx, m, hero[0], hero[1]);
    if (!inside) return;
    // The line of sight is asked for only when there is a dock to look from.
    if (dock && !sg_dock_sees_hero(ctx, m, *dock)) return;
    gunship_goal_before_hero(ctx, m);
    // Word 0 marks the gunship as out until sg_home clears it; word 1 holds its slot.
    ctx.game.gunship_words[0] = 1;
    ctx.game.gunship_words[1] = m;
    const int32_t n = sg_frames(ctx, 6);
    sg_hero_override(ctx, sg_state_override(0, 31));
    HeroOverride hold;
    hold.kind = 2;
    // The hold time travels as the bits of a float, not as an integer.
    hold.word_arg = std::bit_cast<uint32_t>(static_cast<float>(n));
    hold.word2_arg = 0;
    sg_hero_override(ctx, hold);
    if (dock) {
        // With a dock the gunship waits in state 2 for the dock to finish. Without one it goes
        // straight to state 3, so the mark and the rest animation that sg_launch would have set
        // are set here.
        t[*dock].scene_state = kSgDockMoving;
        t[m].state = 2;
    } else {
        t[m].spawn_mark = 255;
        moby_play_anim_if_new(ctx, m, 0, 0, sg_frames(ctx, 10));
        t[m].state = 3;
    }
}

void sg_launch(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (const std::optional<uint64_t> dock = sg_dock(t, m)) {
        // Nothing happens until the dock's own state reports the launch, so the dock's update
        // paces this state.
        if (t[*dock].state != kGunshipDockLaunched) return;
        gunship_rest_anim(ctx, m);
        t[m].state = 3;
        pvar_write_u16(t, m, sgf::kPause, 0);
        t[m].spawn_mark = 255;
        return;
    }
    // State 2 is entered only with a dock, so this path covers a dock word that became invalid in
    // the meantime. It starts the engine sound itself if no voice is stored.
    pvar_write_u16(t, m, sgf::kPause, 0);
    t[m].spawn_mark = 255;
    if (sg_sequence(t[m]) != 0) moby_play_anim(ctx, m, 0, 0, sg_frames(ctx, 20));
    if (sgh::pvar_i32(t, m, sgf::kVoice) == -1)
        pvar_write_u32(t, m, sgf::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 1, 4, m)));
    t[m].state = 3;
}

// State 3, in two legs. Within 0.6 of home the gunship moves out toward the point before the hero
// with the walking step; farther away it flies to the point above him. Either leg can end in state
// 4.
void sg_approach(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    sg_engine_on(ctx, m);
    const SgVec p = sgh::vec(t[m].position), home = sgh::pvar_vec(t, m, sgf::kHome);
    bool arrived = false;
    // The negated comparison sends a NaN distance to the flying leg. The flying leg also needs
    // kPause at 0, which the launch sets.
    if (!(sg_flat(p[0] - home[0], p[1] - home[1]) <= 0.6f) && sgh::pvar_i16(t, m, sgf::kPause) == 0) {
        sgh::set_pvar_f32(t, m, sgf::kEscortWord, 0.7f);
        gunship_goal_above_hero(ctx, m);
        gunship_fly_step(ctx, m);
        // A gunship that cannot get closer counts as arrived after more than 20 stuck updates.
        // This limit is not scaled, while the one in gunship_fly_step is. If that step snaps the
        // gunship onto the goal first, it clears the counter, and the 0.25 distance test below
        // ends the approach instead.
        arrived = pvar_read_u16(t, m, sgf::kStuck) > 20;
    } else {
        gunship_goal_before_hero(ctx, m);
        const SgVec goal = sgh::pvar_vec(t, m, sgf::kGoal);
        sg_yaw_toward(ctx, m, goal[0], goal[1]);
        std::array<float, 4> made{};
        const uint32_t flags = creature_goto_point(ctx, m, sgf::kMotion, goal, made);
        sgh::set_pvar_vec(t, m, sgf::kVelocity, made);
        // Being blocked ends the approach just as arriving does, so an obstacle between dock and
        // hero cannot hold the gunship in this state.
        arrived = (flags & (walk_bits::kBlocked | walk_bits::kArrived)) != 0;
    }
    if (!arrived) {
        const SgVec q = sgh::vec(t[m].position), goal = sgh::pvar_vec(t, m, sgf::kGoal);
        arrived = sg_length3({q[0] - goal[0], q[1] - goal[1], q[2] - goal[2], 0.0f}) < 0.25f;
    }
    if (arrived) {
        sg_play_unless_current(ctx, m, 2, 10);
        sg_stop(t, m);
        t[m].state = 4;
        pvar_write_u16(t, m, sgf::kPause, static_cast<uint16_t>(sg_frames(ctx, 120)));
        return;
    }
    if (sg_ended(t[m])) gunship_idle_anim(ctx, m);
}

// State 4 lasts a single update. It posts the second hero override, after the one from sg_wait,
// and clears flag bits 0x40 and 0x01 on the gunship and its dock: flags 0x61 become 0x20.
void sg_arrived(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    sg_engine_on(ctx, m);
    sg_hero_override(ctx, sg_state_override(1, 0));
    // The complement is computed as an int, so it is cast back to 16 bits, giving 0xffbe.
    const uint16_t clear = static_cast<uint16_t>(~uint16_t{0x41});
    t[m].flags = static_cast<uint16_t>(t[m].flags & clear);
    if (const std::optional<uint64_t> dock = sg_dock(t, m)) t[*dock].flags = static_cast<uint16_t>(t[*dock].flags & clear);
    t[m].state = 5;
}

// True when the escort must end: the hero lost his target or mode, entered one of the listed
// conditions, the stay ran out, or 100 shots were counted. The stay test is a countdown and not a
// plain read, so call this once per update.
bool sg_leave_now(ServicesContext& ctx, uint64_t m) {
    const HeroRecord& hero = ctx.hero;
    if (hero.item_target == -2 || hero.item_mode != kSgHeroItemMode) return true;
    if (hero.state_kind == 20 || hero.state_kind == 22 || hero.active_body != 0) return true;
    if (pvar_countdown_u32(ctx.table, m, sgf::kStay) != 0) return true;
    return static_cast<int32_t>(pvar_read_u32(ctx.table, m, sgf::kShots)) > 99;
}

void sg_fire_shot(ServicesContext& ctx, uint64_t m, const SgVec& start, float yaw, float pitch) {
    MobyArray& t = ctx.table;
    const SlotSpawn s = spawn_moby(ctx, kGunshipShotClass);
    // With no free slot no shot appears, and the caller is not told: it still plays its event,
    // restarts the cooldown and counts the shot.
    if (!s.taken) return;
    MobyRecord& shot = t[s.slot];
    // Only a block too small for the shot's fields is grown, with zeros; a larger one keeps its
    // size.
    if (shot.pvars.size() < gunship_shot_field::kSize) shot.pvars.resize(128, 0);
    pvar_write_u32(t, s.slot, gunship_shot_field::kOwner, wrapping_cast<uint32_t>(m));
    shot.activation_distance = 255;
    shot.always_active = 1;
    shot.spawn_mark = 127;
    shot.colour = t[m].colour;
    shot.render_word = t[m].render_word;
    // The pitch is positive for a target above, while the rotation and the aim word store it
    // negated. The two must keep the same sign, or the shot would start out turned away from its
    // own aim.
    shot.rotation = sgh::point(0.0f, -pitch, yaw, sgh::f(shot.rotation.w));
    shot.position = sgh::words(start);
    sgh::set_pvar_f32(t, s.slot, gunship_shot_field::kAimYaw, yaw);
    sgh::set_pvar_f32(t, s.slot, gunship_shot_field::kAimPitch, -pitch);
    sgh::set_pvar_f32(t, s.slot, gunship_shot_field::kYawSpeed, 0.0f);
    sgh::set_pvar_f32(t, s.slot, gunship_shot_field::kPitchSpeed, 0.0f);
    const uint16_t life = static_cast<uint16_t>(sg_frames(ctx, 35));
    // Both life words start equal at 35 scaled frames.
    pvar_write_u16(t, s.slot, gunship_shot_field::kLife, life);
    pvar_write_u16(t, s.slot, gunship_shot_field::kLaunchLife, life);
    shot.alpha = 64;
    shot.scale = sgh::w(sgh::f(shot.scale) * 0.5f);
}

void sg_fire_control(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int16_t c = sgh::pvar_i16(t, m, sgf::kCooldown);
    // With a cooldown of 8, seven updates count it down to 1 and the eighth goes on to fire. So
    // the stored number is the spacing between shots in updates, and 0 and 1 both mean ready.
    if (c > 1) {
        pvar_write_u16(t, m, sgf::kCooldown, static_cast<uint16_t>(c - 1));
        return;
    }
    pvar_write_u16(t, m, sgf::kCooldown, 0);
    // 1.
    const uint8_t toggle = sgh::pvar_u8(t, m, sgf::kMuzzle);
    // The low bit picks joint 1 or joint 2. It flips on each ready update, even when no shot
    // follows, so a gunship without a target alternates its search point.
    const SgVec muzzle = moby_joint_world(ctx, m, (toggle & 1u) != 0 ? 2 : 1);
    pvar_write_u8(t, m, sgf::kMuzzle, static_cast<uint8_t>(toggle ^ 1u));
    // 2.
    const GunshipTarget pick = gunship_pick_target(ctx, m, muzzle);
    if (!pick.found) {
        pvar_write_u32(t, m, sgf::kTarget, 0);
        return;
    }
    // The slot is stored plus one so that 0 can mean no target. It is written before the firing
    // tests, so gunship_fly_step turns toward the target even while shots are held back.
    pvar_write_u32(t, m, sgf::kTarget, wrapping_cast<uint32_t>(pick.index + 1));
    // 3, 4.
    const SgVec p = sgh::vec(t[m].position), target = sgh::vec(t[pick.index].position);
    // No shot unless the gunship is more than 1.1 above the hero. The escort goal lies 2.0 above
    // an upright hero, so normal flight passes this.
    if (!(p[2] > sgh::f(ctx.hero.position.z) + 1.1f)) return;
    const float e = sg_fold(sgh::f(t[m].rotation.z) - sg_bearing(target[1] - p[1], target[0] - p[0]));
    // The heading must be within 30 degrees (pi / 6) of the target.
    if (e >= 0.5235988f || ctx.game.flow_mode == 2) return;
    // 5.
    float up = 0.3f;
    // Aims 0.3 above the target's position unless its target block gives its own height, the float
    // 16 bytes in.
    if (const std::optional<uint32_t> b = moby_target_block_offset(t[pick.index]))
        up = sgh::pvar_f32(t, pick.index, uint64_t{*b} + 16);
    const SgVec aim{target[0], target[1], target[2] + up, 0.0f};
    // 6.
    SgVec start{muzzle[0], muzzle[1], muzzle[2], 0.0f};
    const float dx = aim[0] - start[0], dy = aim[1] - start[1], dz = aim[2] - start[2];
    const float l = sg_length3({dx, dy, dz, 0.0f});
    // Moves the start 0.3 along the line to the aim point. When the two coincide it stays at the
    // muzzle, which avoids dividing by 0.
    if (l != 0.0f) {
        const float k = 0.3f / l;
        start = {start[0] + dx * k, start[1] + dy * k, start[2] + dz * k, 0.0f};
    }
    const float yaw = sg_bearing(aim[1] - start[1], aim[0] - start[0]);
    const float pitch = sg_bearing(aim[2] - start[2], sg_flat(aim[0] - start[0], aim[1] - start[1]));
    // 7.
    sg_fire_shot(ctx, m, start, yaw, pitch);
    // 8.
    push_moby_event(ctx, 0, 0, m);
    pvar_write_u16(t, m, sgf::kCooldown, static_cast<uint16_t>(sg_frames(ctx, 8)));
    pvar_write_u32(t, m, sgf::kShots, pvar_read_u32(t, m, sgf::kShots) + 1);
}

void sg_escort(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    sg_engine_on(ctx, m);
    // 2.
    const int16_t pause = sgh::pvar_i16(t, m, sgf::kPause);
    const int32_t twenty = sg_frames(ctx, 20);
    // From the 96th shot on sequence 2 is held, a few shots before sg_leave_now ends the escort at
    // 100.
    if (pause == twenty || static_cast<int32_t>(pvar_read_u32(t, m, sgf::kShots)) > 95) {
        if (sg_sequence(t[m]) != 2) moby_play_anim(ctx, m, 2, 0, sg_frames(ctx, 5));
    } else if (twenty < pause && sg_ended(t[m])) {
        gunship_idle_anim(ctx, m);
    }
    // 3.
    if (sg_leave_now(ctx, m)) {
        sg_stop(t, m);
        // sg_leaving reads this as its fade timer, so it must be set before state 6 begins.
        pvar_write_u16(t, m, sgf::kPause, 30);
        sg_engine_off(ctx, m);
        push_moby_event(ctx, 2, 0, m);
        t[m].state = 6;
        sg_dock_command(ctx, m, kSgDockMoving);
    } else {
        gunship_goal_above_hero(ctx, m);
        gunship_fly_step(ctx, m);
    }
    // 4.
    sg_fire_control(ctx, m);
}

void sg_leaving(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    sg_engine_off(ctx, m);
    const int16_t timer = sgh::pvar_i16(t, m, sgf::kPause);
    // A timer of 30 gives 29 fading updates. Each turns the hull 24 degrees and takes 4 from the
    // alpha, so 128 ends at 12. The next update falls through and puts the gunship home.
    if (timer > 1) {
        const uint16_t now = static_cast<uint16_t>(timer - 1);
        pvar_write_u16(t, m, sgf::kPause, now);
        const auto jitter = [&] { return sgh::f(ps2_rand_float(ctx.seed, sgh::w(-0.3f), sgh::w(0.3f))); };
        // Each draw advances the shared seed. The three offsets, the five raw words and the size
        // must keep this order, or the particles and every later user of the seed change.
        const float r1 = jitter(), r2 = jitter(), r3 = jitter();
        std::array<uint32_t, 5> s{};
        for (uint32_t& v : s) v = rand_next(ctx.seed);
        const Ps2Float size = ps2_rand_float(ctx.seed, sgh::w(0.5f), sgh::w(3.0f));
        const SgVec p = sgh::vec(t[m].position);
        // The life is 20 to 40 frames.
        const int32_t life = static_cast<int32_t>(rand_field15(s[4]) % 21u + 20u);
        // The unsigned wrap below 16 does no harm because 64 divides 2^32, so red and green stay
        // within 0 to 63. The mask leaves blue at 0 to 15 or 32 to 47.
        const uint32_t red = (s[0] - 16u) % 64u, green = (s[1] + 32u) % 64u, blue = s[2] & 0x2fu;
        const uint32_t colour = red | green << 8 | blue << 16 | 0xffu << 24;
        // On even timer values this is 0 or 1, on odd ones 0 or 255.
        const uint32_t sign = (now & 1u) == 0 ? (s[3] & 1u) : 255u * (s[3] & 1u);
        spawn_particle_type53(ctx, size, sgh::w(0.001f), sgh::w(-0.0012500002f),
                              sgh::point(p[0] + r1, p[1] + r2, p[2] + r3, 0.0f), formats::ps2_int_to_float(life),
                              colour, 2, sign, {sgh::w(0.0f), sgh::w(0.0f), sgh::w(0.0f)});
        t[m].rotation.z = sgh::w(wrap_angle(sgh::f(t[m].rotation.z) + 0.41887906f));
        t[m].alpha = static_cast<uint8_t>(t[m].alpha - 4u);
        return;
    }
    pvar_write_u16(t, m, sgf::kPause, 0);
    const Ps2Vec home = pvar_read_vec4(t, m, sgf::kHome);
    t[m].position = home;
    // Restores the alpha that the fade used up, so the next flight starts opaque again.
    t[m].alpha = 128;
    t[m].state = 7;
    pvar_write_vec4(t, m, sgf::kGoal, home);
    sg_stop(t, m);
}

// State 7, a single update that makes the gunship ready for another launch: the out mark is
// cleared, the dock told to rest, and the wait state entered again.
void sg_home(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    sg_engine_off(ctx, m);
    sg_stop(t, m);
    const std::optional<uint64_t> dock = sg_dock(t, m);
    const Ps2Vec goal = dock ? t[*dock].position : pvar_read_vec4(t, m, sgf::kHome);
    pvar_write_vec4(t, m, sgf::kGoal, goal);
    ctx.game.gunship_words[0] = 0;
    // If the dock has not moved since the first run, both differences are exactly 0 and sg_bearing
    // gives heading 0.
    sg_yaw_toward(ctx, m, sgh::f(goal.x), sgh::f(goal.y));
    if (sg_sequence(t[m]) != 0) moby_play_anim(ctx, m, 0, 0, sg_frames(ctx, 6));
    if (dock) t[*dock].scene_state = kSgDockRest;
    t[m].state = 1;
    t[m].spawn_mark = 0;
}

// The engine smoke's three colour ramps.
const std::array<Type74Template, 3> kSgSmoke = {{
    {{0xff, 0x00, 0x00, 0xcf}, {0xcf, 0x00, 0x00, 0x00}, 11, -10, 20},
    {{0xff, 0xff, 0x00, 0x60}, {0x80, 0x00, 0x00, 0x00}, 12, -10, 30},
    {{0x4f, 0x7f, 0xff, 0xef}, {0x00, 0x00, 0xff, 0x00}, 7, -12, 12},
}};

void sg_effects(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    joint_manip_set_scale(ctx, ctx.game.option_bytes[0] != 0, 2.1f, m, 5, m, sgf::kHeadManip);
    // The glow points are stored before the draw is queued, since the deferred call carries only
    // the record and the slot.
    sgh::set_pvar_vec(t, m, sgf::kGlowA, moby_joint_world(ctx, m, 3));
    sgh::set_pvar_vec(t, m, sgf::kGlowB, moby_joint_world(ctx, m, 4));
    if (const std::optional<uint16_t> record = unit_record_at(1, kSgGlowAddress))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBillboards, m));
}

void sg_smoke(ServicesContext& ctx, uint64_t m) {
    // One draw serves all three ramps, so the layers sink together. The value is per second: 1.5
    // becomes -0.025 per frame.
    const float r = sgh::f(ps2_rand_float(ctx.seed, sgh::w(1.0f), sgh::w(2.0f)));
    const SgVec p = moby_joint_world(ctx, m, 0);
    for (const Type74Template& ramp : kSgSmoke)
        spawn_particle_type74(ctx, m, {sgh::w(p[0]), sgh::w(p[1]), sgh::w(p[2]), sgh::w(0.0f), sgh::w(0.0f)},
                              {sgh::w(0.0f), sgh::w(0.0f), sgh::w(-r / 60.0f)}, ramp, 1);
}

}  // namespace

// ---- Goal points, flight, animations, targets ----

void gunship_goal_above_hero(ServicesContext& ctx, uint64_t m) {
    // Adds 1.1 along the hero's forward axis, 1.0 along his own up axis and 1.0 along world z. For
    // an upright hero at the origin facing +y the goal is (0, 1.1, 2). When he stands tilted, only
    // the first two parts tilt with him.
    auto [fwd, up] = sg_hero_axes(ctx);
    fwd = sg_rescaled(fwd, 1.1f);
    up = sg_rescaled(up, 1.0f);
    const SgVec h = sgh::vec(ctx.hero.position);
    sgh::set_pvar_vec(ctx.table, m, sgf::kGoal,
                      {h[0] + fwd[0] + up[0], h[1] + fwd[1] + up[1], h[2] + fwd[2] + up[2] + 1.0f, fwd[3] + up[3]});
}

void gunship_goal_before_hero(ServicesContext& ctx, uint64_t m) {
    // One unit ahead at the hero's own height, with no lift.
    const SgVec fwd = sg_rescaled(sg_hero_axes(ctx).first, 1.0f);
    const SgVec h = sgh::vec(ctx.hero.position);
    sgh::set_pvar_vec(ctx.table, m, sgf::kGoal, {h[0] + fwd[0], h[1] + fwd[1], h[2] + fwd[2], fwd[3]});
}

// One flight update toward kGoal, which the caller must set first. scene_state holds the mode:
// hover only turns, chase steers and moves, and any other value picks one of them by distance
// without moving on that update. Roll and pitch are eased in all modes.
void gunship_fly_step(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    const SgVec g = sgh::pvar_vec(t, m, sgf::kGoal), p = sgh::vec(t[m].position);
    const SgVec hero = sgh::vec(ctx.hero.position);
    const SgVec ref = t[m].state == 6 ? sgh::pvar_vec(t, m, sgf::kHome) : hero;
    const float d = sg_flat(p[0] - ref[0], p[1] - ref[1]);
    const uint8_t mode = t[m].scene_state;
    if (mode == gunship_mode::kHover) {
        // 2.
        sg_yaw_toward(ctx, m, g[0], g[1]);
        // Chase starts beyond 1.3 from the reference, measured flat. The chase branch itself never
        // goes back to hover.
        if (d > 1.3f) t[m].scene_state = gunship_mode::kChase;
    } else if (mode != gunship_mode::kChase) {
        // 3.
        t[m].scene_state = d > 1.3f ? gunship_mode::kChase : gunship_mode::kHover;
    } else {
        // 4.
        const int32_t target = sgh::pvar_i32(t, m, sgf::kTarget);
        // Undoes the plus one from sg_fire_control. Only the index is checked here. With a target
        // the hull faces it while still flying to the goal; otherwise it faces the goal.
        if (target >= 1 && sg_valid(t, target - 1)) {
            const SgVec q = sgh::vec(t[static_cast<uint64_t>(target - 1)].position);
            moby_turn_damped(ctx, m, sg_bearing(q[1] - p[1], q[0] - p[0]), std::bit_cast<float>(0x3bc1d055u),
                             std::bit_cast<float>(0x39e4c38au), std::bit_cast<float>(0x3eb5b34eu), sgf::kTurnSpeed);
        } else {
            sg_yaw_toward(ctx, m, g[0], g[1]);
        }
        // 5.
        SgVec v = sgh::pvar_vec(t, m, sgf::kVelocity);
        const float k = d > 1.3f ? 0.13f : 0.25f;
        // The wanted velocity is 0.04 of the remaining offset, and k closes part of the gap to it.
        // From rest, 2 units away on x and beyond 1.3, the first step is 0.13 * 0.08 = 0.0104.
        // Height reacts a tenth more slowly.
        v[0] += k * (0.04f * (g[0] - p[0]) - v[0]);
        v[1] += k * (0.04f * (g[1] - p[1]) - v[1]);
        v[2] += 0.9f * k * (0.04f * (g[2] - p[2]) - v[2]);
        v[3] += k * (0.04f * (g[3] - p[3]) - v[3]);
        if (t[m].state == 6) {
            const float l = sg_length3(v);
            if (l > 0.045f) {
                const float s = 0.045f / l;
                for (size_t i = 0; i < 3; ++i) v[i] = v[i] * s;
            }
        }
        // 6.
        const uint32_t moved = moby_move_collide(ctx, m, 1.0f, 0.48828125f, sgh::pvar_f32(t, m, sgf::kProbe), v, 0);
        if (moved == 0) {
            pvar_write_u16(t, m, sgf::kStuck, 0);
        } else if (sg_length3(v) < 0.005f) {
            const uint16_t stuck = static_cast<uint16_t>(pvar_read_u16(t, m, sgf::kStuck) + 1u);
            pvar_write_u16(t, m, sgf::kStuck, stuck);
            // After more than 20 scaled stuck updates the gunship is placed directly on its goal,
            // but only while always_active is 0.
            if (stuck > sg_frames(ctx, 20) && t[m].always_active == 0) {
                t[m].position = sgh::words(g);
                pvar_write_u16(t, m, sgf::kStuck, 0);
            }
        }
        // 7.
        if (d < 1.1f) {
            const float a = sg_bearing(hero[1] - sgh::f(t[m].position.y), hero[0] - sgh::f(t[m].position.x));
            v[0] -= host::cos_f32(a) * (1.1f - d) * 0.1f;
            v[1] -= host::sin_f32(a) * (1.1f - d) * 0.1f;
        }
        // 8.
        sgh::set_pvar_vec(t, m, sgf::kVelocity, v);
    }
    // 9, 10.
    const auto wrapped = [](float x) {
        // Wraps into [-pi, pi). The floor makes this right for negative angles too, where
        // truncation would not be.
        const float u = (x + kSgPi) / kSgTwoPi;
        return (u - host::floor_f32(u)) * kSgTwoPi - kSgPi;
    };
    // Roll leans with five times the turn speed and closes a tenth of the gap per update. Pitch
    // follows twice the flight speed at a twentieth, so a speed of 0.1 settles at 0.2 radians.
    const float roll_to = wrapped(5.0f * sgh::pvar_f32(t, m, sgf::kTurnSpeed));
    t[m].rotation.x = sgh::w(sgh::f(t[m].rotation.x) + 0.1f * (roll_to - sgh::f(t[m].rotation.x)));
    const float pitch_to = wrapped(2.0f * sg_length3(sgh::pvar_vec(t, m, sgf::kVelocity)));
    t[m].rotation.y = sgh::w(sgh::f(t[m].rotation.y) + 0.05f * (pitch_to - sgh::f(t[m].rotation.y)));
}

// Starts sequence 1 with a random blend of 7 to 12 scaled frames if it is not current. The
// playback speed is drawn again on each call, so repeated idles differ slightly.
void gunship_idle_anim(ServicesContext& ctx, uint64_t m) {
    if (sg_sequence(ctx.table[m]) != 1) {
        const int32_t n = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 6u + 7u);
        moby_play_anim(ctx, m, 1, 0, sg_frames(ctx, n));
    }
    ctx.table[m].anim.speed = ps2_rand_float(ctx.seed, sgh::w(0.95f), sgh::w(1.05f));
}

void gunship_rest_anim(ServicesContext& ctx, uint64_t m) {
    const int32_t blend = sg_frames(ctx, 10);
    if (sg_sequence(ctx.table[m]) != 0) moby_play_anim(ctx, m, 0, 0, blend);
}

// Picks the visible target with the lowest score as seen from the muzzle. It goes through the
// mobys in update order and replaces the best only on a strictly lower score, so the earlier one
// wins a tie.
GunshipTarget gunship_pick_target(ServicesContext& ctx, uint64_t m, const std::array<float, 4>& muzzle) {
    MobyArray& t = ctx.table;
    const float pitch = sgh::f(t[m].rotation.y), heading = sgh::f(t[m].rotation.z);
    const std::vector<uint64_t> order = moby_update_order(t, ctx.view_position, ctx.game.groups).order;
    const auto kind5 = [&](uint16_t class_id) {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
        return tpl.has_value() && (tpl->kind_word & 0xffu) == 5;
    };
    float best = 1e9f;
    GunshipTarget out;
    for (const uint64_t c : order) {
        const MobyRecord& r = t[c];
        // 2.
        if (r.spawn_mark == 0 || (r.flags & 0x20u) == 0 || r.pvars.size() < 4) continue;
        const uint64_t b = pvar_read_u32(t, c, 0);
        // Word 0 of a target's private data is the offset of its target block, 0 for none. The
        // block needs 20 bytes because the float at its start must be positive and the one at byte
        // 16 may be read later as the aim height.
        if (b == 0 || b + 20 > r.pvars.size() || r.has_update != 1 || !kind5(r.class_id)) continue;
        if (!(sgh::pvar_f32(t, c, b) > 0.0f)) continue;
        // 3.
        const SgVec q = sgh::vec(r.position);
        const float dx = q[0] - muzzle[0], dy = q[1] - muzzle[1];
        const float d = sg_length3({dx, dy, q[2] - muzzle[2], 0.0f});
        if (d >= 20.0f) continue;
        // 4.
        const float e1 = sg_fold(heading - sg_bearing(dy, dx));
        // The limit is pi squared, so in yaw this drops only a target exactly behind.
        if (!(e1 * e1 < 9.869605f)) continue;
        // 5.
        const float z = q[2] + 0.4f;
        const float e2 = sg_fold(pitch - sg_bearing(z - muzzle[2], d));
        const float e1s = e1 * e1, e2s = e2 * e2;
        // The pitch error must be under a quarter turn, or under half a turn for a target closer
        // than 2 units.
        if (!(e2s < 2.4674013f) && !(d < 2.0f && e2s < 9.869605f)) continue;
        // 6.
        const float dz = muzzle[2] - z;
        // The double root of the squared distance is the root of the distance, so angles weigh far
        // more. At distance 4 with errors 0.5 and 0.2 the score is 2 * 0.25 * 0.04 = 0.02; at 16
        // with 0.2 and 0.2 it is 0.0064 and wins.
        const float score = host::sqrt_f32(host::sqrt_f32(dx * dx + dy * dy + dz * dz)) * e1s * e2s;
        if (!(score < best)) continue;
        // 7.
        const CollisionResult hit =
            collision_segment_query(ctx, sgh::words(muzzle), sgh::point(q[0], q[1], z, 0.0f), 0, 1, m);
        if (hit.kind != kHitNone) {
            if (hit.kind != kHitMoby || hit.moby_index >= t.size()) continue;
            if (ctx.hero_found && hit.moby_index == ctx.hero_slot) continue;
            // The moby that was hit need not be the candidate: another updated moby of kind 5 in
            // the way is accepted as well.
            if (t[hit.moby_index].has_update == 0 || !kind5(t[hit.moby_index].class_id)) continue;
        }
        // 8.
        best = score;
        out = {true, c};
    }
    return out;
}

// ---- Kind 59 ----

void gunship_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[m].pvars.size() < sgf::kMinBlock) return;
    // A block between the two sizes is grown with zeros before any state reads its later fields.
    if (t[m].pvars.size() < sgf::kBlock) t[m].pvars.resize(sgf::kBlock, 0);
    // 2.
    const std::optional<uint64_t> dock = sg_dock(t, m);
    if (dock) {
        // The dock is given the bearing to the hero before state 5 and to the gunship from then
        // on.
        const SgVec ref = sgh::vec(t[m].state < 5 ? ctx.hero.position : t[m].position);
        const SgVec at = sgh::vec(t[*dock].position);
        if (t[*dock].pvars.size() >= 4)
            sgh::set_pvar_f32(t, *dock, gunship_dock_field::kBearing, sg_bearing(ref[1] - at[1], ref[0] - at[0]));
        // Cleared while the state code runs, which includes the sight and target queries, and set
        // again from the dock's class template at the end.
        t[*dock].kept_in_grid = 0;
    }
    // 3.
    if (t[m].state >= 3 && t[m].state <= 7) sg_effects(ctx, m);
    // 4.
    switch (t[m].state) {
        case 0: sg_first_run(ctx, m); break;
        case 1: sg_wait(ctx, m); break;
        case 2: sg_launch(ctx, m); break;
        case 3: sg_approach(ctx, m); break;
        case 4: sg_arrived(ctx, m); break;
        case 5: sg_escort(ctx, m); break;
        case 6: sg_leaving(ctx, m); break;
        case 7: sg_home(ctx, m); break;
        default: break;
    }
    // 5.
    if ((t[m].state & 0x80u) != 0) return;
    if (t[m].state > 1) {
        moby_blob_shadow(ctx, 0.3f, m);
        if (t[m].always_active != 0) sg_smoke(ctx, m);
    }
    // 6.
    if (dock) {
        // Uses the slot looked up before the state ran, so the dock whose flag was cleared is the
        // one that gets it back. A class without a template leaves it at 0.
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[*dock].class_id);
        t[*dock].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    }
}

}  // namespace qz::game
