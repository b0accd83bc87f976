// The level-16 trooper: its frame block, life cycle, patrols and attacks,
// the grenade throw and the glow (see trooper.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/flame_jet.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vtr_p = vazida_trooper_pvar;
namespace vtr_s = vazida_trooper_state;
namespace vtr_h = creature_host;

constexpr float kTrooperPi = 3.1415927f;
// A full turn of the phase takes 60 steps, since 6.2831853 / 0.104719765 is 60. The step is added
// as it stands, without the scaling that vtr_frames gives the countdowns.
constexpr float kTrooperPhaseStep = 0.104719765f;
constexpr float kTrooperTurnAccel = 0.003490659f;
constexpr float kTrooperTurnTop = 0.41887906f;
constexpr float kTrooperWalkAccel = 0.0033333339f;
constexpr float kTrooperWalkTop = 0.10000001f;
// The longest move of one rolling tick, in world units; a shorter remainder is covered in full.
constexpr float kTrooperRollStep = 0.33333334f;
// The horizontal speed of a thrown grenade. vtr_throw divides the distance by it to get the flight
// time, so changing it reshapes the whole arc and not just the pace.
constexpr float kTrooperThrowSpeed = 0.10000001f;
constexpr float kTrooperGravity = 0.002777778f;
constexpr float kTrooperPadReach = 37.0f;
constexpr float kTrooperHealth = 2.0f;
// Height per tick left on the countdown: a drop with a countdown of 60 starts about 3 units over
// the home position.
constexpr float kTrooperDropRate = 0.050000004f;
// The push's fourth lane when its length is the push's size (5627.925).
constexpr uint32_t kTrooperPushMarker = 0x45afdf66u;
// The glow's colours at the phase's low and high points.
constexpr uint32_t kTrooperGlowLow = 0x80804040u;
constexpr uint32_t kTrooperGlowHigh = 0x40802020u;
// Indexed directly by the trooper's kind, so the order matters and a kind outside 0 to 2 must be
// turned away before the lookup.
constexpr uint16_t kTrooperItemClasses[3] = {863, 884, 876};
constexpr uint16_t kTrooperWreckClasses[3] = {1621, 1622, 1623};

float vtr_f(const MobyArray& t, uint64_t m, uint64_t at) { return vtr_h::pvar_f32(t, m, at); }
void vtr_set(MobyArray& t, uint64_t m, uint64_t at, float v) { vtr_h::set_pvar_f32(t, m, at, v); }
int32_t vtr_i(const MobyArray& t, uint64_t m, uint64_t at) { return vtr_h::pvar_i32(t, m, at); }
void vtr_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
int32_t vtr_frames(const ServicesContext& ctx, int32_t n) { return vtr_h::scaled_frames(ctx, n); }

// The moby a link word (index + 1) names, when it lies in the table.
std::optional<uint64_t> vtr_link(const MobyArray& t, uint64_t m, uint64_t at) {
    // Links hold row + 1 so that a zeroed block links to nothing: 5 names row 4, 0 names none. The
    // check covers the table's bounds alone, not whether the row still holds the moby that was
    // linked.
    const int32_t v = vtr_i(t, m, at);
    if (v <= 0 || static_cast<uint64_t>(v - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(v - 1);
}

// The member list of group n (0 up to the table's length, in use).
const std::vector<uint16_t>* vtr_group(const GameState& game, int32_t n) {
    // Returns a pointer into the game's own group table, to be used at once and not kept. A
    // negative, too large or unused number gives null, which callers treat as a group without
    // members.
    const auto& groups = game.groups.groups;
    if (n < 0 || static_cast<uint64_t>(n) >= groups.size() || !groups[static_cast<uint64_t>(n)]) return nullptr;
    return &*groups[static_cast<uint64_t>(n)];
}

float vtr_angle_to(const Ps2Vec& from, const Ps2Vec& to) {
    return creature_angle_to(vtr_h::f(from.x), vtr_h::f(from.y), vtr_h::f(to.x), vtr_h::f(to.y));
}

// At pi and above (or NaN) pi off twice, below -pi pi on twice.
float vtr_wrap(float a) {
    // Pi comes off in two steps, so the rounding is that of two single-precision subtractions. 3.2
    // becomes about -3.083. One turn at most is removed, so the input must lie within a turn of
    // the range, as a phase moved by one small step does; NaN stays NaN.
    if (a >= kTrooperPi || std::isnan(a)) return (a - kTrooperPi) - kTrooperPi;
    if (a < -kTrooperPi) return (a + kTrooperPi) + kTrooperPi;
    return a;
}

bool vtr_ended(const MobyRecord& m) { return (m.anim.advance_flags & 2u) != 0; }

void vtr_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t blend) { anim_unless_current(ctx, m, s, blend); }

// The first pass of the frame over the group: every trooper member's phase
// moves on, then one glow call for the group.
void vtr_group_pass(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t frame = static_cast<uint32_t>(ctx.frame);
    // The stamp makes the pass run once a frame: the first trooper to update stamps its fellow
    // members, and they return here when their own turn comes. Without it a group of five would
    // advance each phase five times a frame.
    if (pvar_read_u32(t, m, vtr_p::kStamp) == frame || t[m].group == 255) return;
    if (t[m].group < 128) {
        if (const std::vector<uint16_t>* members = vtr_group(ctx.game, t[m].group)) {
            for (const uint16_t s : *members) {
                if (s >= t.size()) continue;
                const MobyRecord& r = t[s];
                // Members that have not yet grown their block to full size are passed over, as the
                // writes below would fall outside it.
                if (r.state >= 128 || r.class_id != kVazidaTrooperClass || r.pvars.size() < vtr_p::kBlock) continue;
                pvar_write_u32(t, s, vtr_p::kStamp, frame);
                vtr_set(t, s, vtr_p::kPhase, vtr_wrap(vtr_f(t, s, vtr_p::kPhase) + kTrooperPhaseStep));
            }
        }
    }
    // The call's key packs the record row into the high 16 bits and the kind of call into the low
    // ones. The push sits outside the member loop, so the group gets one call and not one per
    // trooper.
    if (const std::optional<uint16_t> row = unit_record_at(16, kVazidaTrooperGlowAddress))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*row} << 16 | deferred_kind::kBillboards, m));
}

// The hit of this tick: health, the dying state or the hit reaction.
void vtr_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, m);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, vtr_p::kHealth, 0, 4);
    // The reaction has already been worked out at this point, but health and state stay as they
    // are for response 1 and for a trooper that is dying or dropping in. That keeps a respawning
    // trooper from being killed before it lands.
    if (r.response == 1 || t[m].state == vtr_s::kDying || t[m].state == vtr_s::kDrop) return;
    // Starting from 2.0, damage of 1.5 leaves 0.5 and leads to the hit state; a further 0.5 gives
    // exactly 0, which counts as dead.
    const float health = vtr_f(t, m, vtr_p::kHealth) - vtr_h::f(r.damage);
    vtr_set(t, m, vtr_p::kHealth, health);
    if (health <= 0.0f) {
        t[m].state = vtr_s::kDying;
        return;
    }
    // A second hit during the reaction must not overwrite the saved pair: it would store the hit
    // state as the one to go back to, and the trooper could not resume its patrol.
    if (t[m].state != vtr_s::kHit) {
        pvar_write_u32(t, m, vtr_p::kSavedState, t[m].state);
        pvar_write_u32(t, m, vtr_p::kSavedSequence, t[m].anim.current_sequence);
    }
    const Ps2Vec& hero = ctx.hero.position;
    // The direction of the hero is fixed at the moment of the hit, and the reaction keeps turning
    // towards it even if the hero moves on. The hero's coordinates are passed through
    // finite_or_limit before the angle is taken.
    vtr_set(t, m, vtr_p::kHitAngle,
            creature_angle_to(vtr_h::f(t[m].position.x), vtr_h::f(t[m].position.y),
                              vtr_h::finite_or_limit(vtr_h::f(hero.x)), vtr_h::finite_or_limit(vtr_h::f(hero.y))));
    t[m].state = vtr_s::kHit;
    // A reaction already playing is not restarted, so rapid hits cannot hold the trooper in it by
    // rewinding the sequence.
    if (t[m].anim.current_sequence != 8) moby_play_anim(ctx, m, 8, 2, vtr_frames(ctx, 1));
    pvar_write_u8(t, m, vtr_p::kFlashRed, 120);
    creature_flash_start(ctx, m, vtr_p::kFlash);
}

// The held item at joint 0, turned as the joint is.
void vtr_carry(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> item = vtr_link(t, m, vtr_p::kItem);
    if (!item) return;
    const HostVec4 at = moby_joint_world(ctx, m, 0);
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, m, 0, nullptr);
    MobyRecord& it = t[*item];
    it.position = vtr_h::words(at);
    // Each of the three joint rows is brought to unit length, which drops the joint's scale: (0,
    // 3, 4) has length 5 and becomes (0, 0.6, 0.8). A row of zeros stays zero instead of being
    // divided by its length. The fourth lane is copied untouched.
    for (size_t row = 0; row < 3; ++row) {
        const Ps2Vec& r = pose[row];
        const float x = vtr_h::f(r.x), y = vtr_h::f(r.y), z = vtr_h::f(r.z);
        const float len = host::sqrt_f32((x * x + y * y) + z * z);
        const bool zero = x == 0.0f && y == 0.0f && z == 0.0f;
        it.matrix[4 * row + 0] = vtr_h::w(zero ? 0.0f : x / len);
        it.matrix[4 * row + 1] = vtr_h::w(zero ? 0.0f : y / len);
        it.matrix[4 * row + 2] = vtr_h::w(zero ? 0.0f : z / len);
        it.matrix[4 * row + 3] = r.w;
    }
    // The grid has to follow after the position is written, because the item is moved from here
    // and not by its own update.
    moby_refresh_grid(ctx.game, t, ctx.classes, *item);
}

// What runs every tick but in the dormant state: a forced death, the group
// pass, the hit, the flash and the held item; a forced death ends it early.
void vtr_frame_block(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A life byte of 2 is a request to die from outside the damage path. It is set back to 1 first
    // so that one request causes one death, and no wreck or explosion is spawned, unlike in
    // vtr_dying.
    if (t[m].pvars[vtr_p::kLife] == 2) {
        pvar_write_u8(t, m, vtr_p::kLife, 1);
        vtr_set(t, m, vtr_p::kHealth, kTrooperHealth);
        vtr_seti(t, m, vtr_p::kCountdown, vtr_frames(ctx, 60));
        moby_on_destroyed(ctx, m, 0, -1);
        // Cleared for the time of the drop; vtr_drop sets the flag again on landing.
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        // This may despawn the trooper, so nothing below may touch it: the return skips the rest
        // of the block, and the update then checks the state before going on.
        vazida_trooper_respawn_or_remove(ctx, m);
        return;
    }
    vtr_group_pass(ctx, m);
    vtr_take_hit(ctx, m);
    // Reset only once the hit has been dealt with; placed before vtr_take_hit it would change the
    // slot ahead of the hit handling.
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, vtr_p::kFlash);
    vtr_carry(ctx, m);
    creature_flash_tick(ctx, m, vtr_p::kFlash);
}

void vtr_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, m, vtr_p::kLife, 1);
    const int32_t lives = vtr_i(t, m, vtr_p::kLives);
    // The reward is divided among the lives with the fraction cut off: 100 over 3 lives gives 33.
    // A count of zero or below keeps the full reward and avoids dividing by zero.
    if (lives > 0) t[m].base_reward = static_cast<int16_t>(int32_t{t[m].base_reward} / lives);
    // The update has no case for the dormant state and skips the frame block for it, so the
    // trooper stands idle until its state is changed from elsewhere.
    t[m].state = vtr_s::kDormant;
    t[m].always_active = 0;
    t[m].flags |= moby_flag::kSimple;
    // This draw and the one for the phase share the game's seed. Their order, and the fact that
    // both are made for each trooper, shape the random numbers that come later.
    if (rand_bit16(rand_next(ctx.seed))) t[m].flags |= moby_flag::kMirrorMiddleRow;
    pvar_write_u8(t, m, vtr_p::kReactByte, 1);
    pvar_write_u16(t, m, vtr_p::kReactWord, 2);
    vtr_set(t, m, vtr_p::kHealth, kTrooperHealth);
    // A random starting phase keeps the glows of a group from pulsing in step, since
    // vtr_group_pass moves them on by equal amounts.
    pvar_write_f32(t, m, vtr_p::kPhase, ps2_rand_angle(ctx.seed));
    // The nearest lift platform of the group, strictly within 37 units.
    int32_t pad = 0;
    if (const std::vector<uint16_t>* members = vtr_group(ctx.game, vtr_i(t, m, vtr_p::kPadGroup))) {
        float best = kTrooperPadReach;
        const vtr_h::Vec4 here = vtr_h::vec(t[m].position);
        for (const uint16_t s : *members) {
            if (s >= t.size() || t[s].class_id != kVazidaTrooperPadClass) continue;
            const float d = vtr_h::gap3(here, vtr_h::vec(t[s].position));
            // The strict comparison keeps the earlier member on a tie and rejects a platform at
            // exactly the reach. With distances 40, 20 and 25 the second one is stored, as row +
            // 1; with none in reach the link stays 0.
            if (d < best) {
                best = d;
                pad = int32_t{s} + 1;
            }
        }
    }
    vtr_seti(t, m, vtr_p::kPad, pad);
    pvar_write_vec4(t, m, vtr_p::kHome, t[m].position);
    const int32_t kind = vtr_i(t, m, vtr_p::kKind);
    int32_t item = 0;
    if (kind >= 0 && kind <= 2) {
        const SlotSpawn s = spawn_moby(ctx, kTrooperItemClasses[kind]);
        if (kind == 2) flame_jet_reset(ctx, m, vtr_p::kFlame);
        // With no free slot the link stays 0, and the trooper patrols empty-handed: its attack
        // sequences still play, but the parts that need the item are skipped.
        if (s.taken) {
            item = static_cast<int32_t>(s.slot) + 1;
            MobyRecord& it = t[s.slot];
            // The item is posed through the matrix that vtr_carry writes each tick, so it needs
            // the flag that makes the stored matrix count instead of the rotation.
            it.flags |= moby_flag::kStoredMatrix;
            it.spawn_mark = 64;
            it.activation_distance = 0;
            it.always_active = 1;
        }
    }
    vtr_seti(t, m, vtr_p::kItem, item);
}

void vtr_wake(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (const std::optional<uint64_t> pad = vtr_link(t, m, vtr_p::kPad); pad && t[*pad].pvars.size() >= 12) {
        // The platform's word at byte 8 is a short timer that is rearmed on each waking tick. The
        // sound is asked for only when it has run out, so a continuous ride starts it once; the
        // claim also thins out sounds from several platforms. The order of the test matters, as a
        // claim uses up the shared word.
        if (pvar_read_u32(t, *pad, 8) == 0 && vazida_lift_sound_claim(ctx)) push_moby_event(ctx, 0, 0, *pad);
        vtr_seti(t, *pad, 8, vtr_frames(ctx, 5));
    }
    const Ps2Vec point = vazida_trooper_path_point(ctx, m, 0);
    // Passing the current heading as the wanted angle moves the trooper to path point 0 without
    // asking for a turn.
    if (!vazida_trooper_step_toward(ctx, m, vtr_h::f(t[m].rotation.z), point)) return;
    vtr_seti(t, m, vtr_p::kCountdown, vtr_frames(ctx, 30));
    vtr_seti(t, m, vtr_p::kPoint, 1);
    vtr_seti(t, m, vtr_p::kDirection, 1);
    const int32_t kind = vtr_i(t, m, vtr_p::kKind);
    // Kinds other than 0 and 1 all take the flame patrol, including those for which vtr_start
    // spawned no item.
    t[m].state = kind == 0 ? vtr_s::kWalkThrow : kind == 1 ? vtr_s::kRoll : vtr_s::kWalkFlame;
}

void vtr_hit_reaction(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const Ps2Vec point = vazida_trooper_path_point(ctx, m, vtr_i(t, m, vtr_p::kPoint));
    // The walk towards the current path point goes on during the reaction, while the body turns to
    // the hit angle.
    vazida_trooper_step_toward(ctx, m, vtr_f(t, m, vtr_p::kHitAngle), point);
    if (!vtr_ended(t[m])) return;
    // The pair saved by vtr_take_hit is restored together, because states such as the roll and the
    // throw decide what to do from the sequence being played.
    t[m].state = static_cast<uint8_t>(pvar_read_u32(t, m, vtr_p::kSavedState));
    const uint8_t seq = static_cast<uint8_t>(pvar_read_u32(t, m, vtr_p::kSavedSequence));
    if (t[m].anim.current_sequence != seq) moby_play_anim_if_new(ctx, m, seq, 0, vtr_frames(ctx, 20));
}

void vtr_dying(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    vtr_set(t, m, vtr_p::kHealth, kTrooperHealth);
    vtr_seti(t, m, vtr_p::kCountdown, vtr_frames(ctx, 60));
    // The wreck pieces and the explosion are placed from the trooper's position, so they must come
    // before the respawn call, which moves it back to its home or despawns it.
    for (const uint16_t c : kTrooperWreckClasses) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, m, c, t[m].position, t[m].rotation, 0, 0, velocity, spin, Ps2Vec{});
    }
    const vtr_h::Vec4 p = vtr_h::vec(t[m].position);
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 10.0f, m, vtr_h::point(p[0], p[1], p[2] + 1.2f, p[3]),
                       -1);
    moby_on_destroyed(ctx, m, 0, -1);
    push_moby_event(ctx, 7, 0, m);
    vazida_trooper_respawn_or_remove(ctx, m);
}

void vtr_drop(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    int32_t n = vtr_i(t, m, vtr_p::kCountdown);
    if (n > 1) {
        --n;
        vtr_seti(t, m, vtr_p::kCountdown, n);
    } else {
        n = 0;
        vtr_seti(t, m, vtr_p::kCountdown, 0);
        vtr_set(t, m, vtr_p::kSpeed, 0.0f);
        t[m].state = vtr_s::kWake;
        vtr_play(ctx, m, 9, 10);
        vtr_set(t, m, vtr_p::kHealth, kTrooperHealth);
        t[m].flags |= moby_flag::kCollected;
    }
    // The height follows straight from the countdown, not from a running speed: with 59 ticks left
    // it is home + 2.95, with 1 left home + 0.05, and at 0 exactly home, so no error builds up.
    // Offset 8 is the z lane of the home vector.
    t[m].position.z = vtr_h::w(vtr_f(t, m, vtr_p::kHome + 8) + static_cast<float>(n) * kTrooperDropRate);
}

// The countdown of the walking states: true while it still runs.
bool vtr_waiting(MobyArray& t, uint64_t m) {
    const int32_t n = vtr_i(t, m, vtr_p::kCountdown);
    // A count of 3 gives true, true, false: the tick that finds 1 already proceeds. At 0 it keeps
    // returning false, so callers may ask every tick.
    if (n > 1) {
        vtr_seti(t, m, vtr_p::kCountdown, n - 1);
        return true;
    }
    vtr_seti(t, m, vtr_p::kCountdown, 0);
    return false;
}

void vtr_walk(ServicesContext& ctx, uint64_t m, bool facing) {
    MobyArray& t = ctx.table;
    if (vtr_waiting(t, m)) return;
    const Ps2Vec point = vazida_trooper_path_point(ctx, m, vtr_i(t, m, vtr_p::kPoint));
    // The thrower turns to face where it walks; the flame trooper keeps its heading and slides
    // between its posts.
    const float angle = facing ? vtr_angle_to(t[m].position, point) : vtr_h::f(t[m].rotation.z);
    if (!vazida_trooper_step_toward(ctx, m, angle, point)) return;
    if (facing) vazida_trooper_begin_attack(ctx, m, vtr_s::kThrow, 21);
    else vazida_trooper_begin_attack(ctx, m, vtr_s::kFlame, 1);
}

// Swaps the two posts: 0 gives ~0 & 1 = 1, and 1 gives ~1 & 1 = 0. Only the lowest bit counts, so
// the result is always 0 or 1.
int32_t vtr_other_post(const MobyArray& t, uint64_t m) { return ~vtr_i(t, m, vtr_p::kPoint) & 1; }

void vtr_turn_in_place(ServicesContext& ctx, uint64_t m, const Ps2Vec& toward) {
    // With its own position as the destination the distance is 0, so the shared step turns the
    // body and brakes the walking speed but moves nothing. The copy matters, because the step
    // writes to the position while still holding a reference to its destination.
    const Ps2Vec here = ctx.table[m].position;
    vazida_trooper_step_toward(ctx, m, vtr_angle_to(here, toward), here);
}

// The aim of a throw: the target, or without one the post's aim cuboid.
Ps2Vec vtr_aim(const ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    if (pvar_read_u32(t, m, vtr_p::kTargetResult) != kNoTarget) return pvar_read_vec4(t, m, vtr_p::kTarget);
    const int32_t post = vtr_i(t, m, vtr_p::kPoint);
    // One cuboid index per post, 4 bytes apart; a negative post uses the first. If the index names
    // no cuboid, the throw is aimed at the trooper's own position.
    const uint64_t at = post < 0 ? vtr_p::kAimCuboids : vtr_p::kAimCuboids + 4 * static_cast<uint64_t>(post);
    const int32_t n = vtr_i(t, m, at);
    const formats::LevelShape* c = formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    if (c == nullptr) return t[m].position;
    const std::array<float, 3> centre = formats::shape_centre(*c);
    return vtr_h::point(centre[0], centre[1], centre[2], formats::shape_float(*c, 60));
}

void vtr_throw(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const Ps2Vec aim = vtr_aim(ctx, m);
    bool thrown = false;
    if (const std::optional<uint64_t> item = vtr_link(t, m, vtr_p::kItem)) {
        // The release is tied to frame 15 of the sequence. Without an item nothing is released,
        // yet the sequence still runs to its end and the patrol goes on.
        if (anim_frame_reached(ctx, m, 15.0f)) {
            thrown = true;
            // The arc must end on the ground under the aim and not at the aim's own height, so the
            // ground is probed there first.
            const float ground = std::bit_cast<float>(probe_ground_height(ctx, vtr_h::w(0.5f), aim, 0));
            const HostVec4 start = moby_joint_world(ctx, *item, 0);
            const float dx = vtr_h::f(aim.x) - start[0], dy = vtr_h::f(aim.y) - start[1];
            const float h = host::sqrt_f32(dx * dx + dy * dy);
            const float vx = h == 0.0f ? 0.0f : dx * kTrooperThrowSpeed / h;
            const float vy = h == 0.0f ? 0.0f : dy * kTrooperThrowSpeed / h;
            const float time = h / kTrooperThrowSpeed;
            // Solves start + vz * t - g * t * t / 2 = ground for vz. With 6 units to cover, t is
            // 60; the fall is 0.0027778 * 3600 / 2 = 5, and a start 1 unit above the ground gives
            // vz = -(-5 + 1) / 60 = 0.0667. A target straight below has t = 0 and gets no velocity
            // at all, so the grenade just falls.
            const float vz =
                time == 0.0f ? 0.0f : -((-kTrooperGravity * time * time * 0.5f) + (start[2] - ground)) / time;
            const Ps2Vec velocity = vtr_h::point(vx, vy, vz, vtr_h::f(aim.w) - start[3]);
            // The gravity handed over must be the one used to solve the arc, or the grenade would
            // land short or long.
            vazida_trooper_throw_grenade(ctx, kTrooperGravity, m, vtr_h::words(start), velocity, vtr_frames(ctx, 300));
        }
    }
    if (!thrown && vtr_ended(t[m])) {
        vtr_seti(t, m, vtr_p::kPoint, vtr_other_post(t, m));
        t[m].state = vtr_s::kWalkThrow;
        vtr_play(ctx, m, 23, 30);
    }
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
    // Up to the release frame the body turns to the aim, afterwards already towards the other
    // post, so the walk back starts with part of the turn done.
    if (cls == nullptr || anim_frame_of(*cls, t[m].anim) < 15.0f) vtr_turn_in_place(ctx, m, aim);
    else vtr_turn_in_place(ctx, m, vazida_trooper_path_point(ctx, m, vtr_other_post(t, m)));
}

void vtr_roll(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Sequence 10 has to play out before any movement; 11 then takes over, and the rolling below
    // starts on the next tick.
    if (t[m].anim.current_sequence == 10) {
        if (vtr_ended(t[m])) vtr_play(ctx, m, 11, 1);
        return;
    }
    const int32_t index = vtr_i(t, m, vtr_p::kPoint);
    const Ps2Vec point = vazida_trooper_path_point(ctx, m, index);
    float dx = vtr_h::f(point.x) - vtr_h::f(t[m].position.x);
    float dy = vtr_h::f(point.y) - vtr_h::f(t[m].position.y);
    float dz = vtr_h::f(point.z) - vtr_h::f(t[m].position.z);
    float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    if (len > kTrooperRollStep) {
        const float k = kTrooperRollStep / len;
        dx *= k, dy *= k, dz *= k;
        // The length is measured again after the cut, so below it stands for the distance moved
        // this tick. From 5 units away the step is 1/3; within 1/3 the step lands on the point
        // itself.
        len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    }
    MobyRecord& r = t[m];
    r.position = vtr_h::point(vtr_h::f(r.position.x) + dx, vtr_h::f(r.position.y) + dy, vtr_h::f(r.position.z) + dz, 0.0f);
    r.position.w = point.w;
    // Ramming what stands at joint 0.
    const HostVec4 centre = moby_joint_world(ctx, m, 0);
    // The push direction comes from the matrix's first row when the stored matrix is in use, since
    // the heading then need not match the pose.
    const bool rows = (t[m].flags & moby_flag::kStoredMatrix) != 0;
    const float heading = vtr_h::f(t[m].rotation.z);
    const float px = rows ? vtr_h::f(t[m].matrix[0]) : host::cos_f32(heading);
    const float py = rows ? vtr_h::f(t[m].matrix[1]) : host::sin_f32(heading);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = {vtr_h::w(px), vtr_h::w(py), vtr_h::w(1.0f), Ps2Float{kTrooperPushMarker}};
    hit.hit_kind = 1;
    hit.strength = vtr_h::w(1.0f);
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(t[m].class_id);
    hit.byte_a = 0;
    hit.byte_b = 1;
    const std::vector<uint64_t> found =
        vtr_h::objects_near(ctx, vtr_h::w(0.333f), vtr_h::words(centre), 0, 1, m, hit);
    // The event is raised only if the hero is the first object found and has no immunity left;
    // other objects struck raise none here.
    if (!found.empty() && ctx.hero_found && found.front() == ctx.hero_slot && ctx.hero.damage_immunity == 0)
        push_moby_event(ctx, 6, 0, m);
    // Arrival is noticed on a tick that hardly moves, so normally the one after the trooper has
    // landed on the point. Until then the roll goes on, and the ram test above has been made in
    // either case.
    if (!(len < 0.0001f)) return;
    vtr_play(ctx, m, 9, 20);
    t[m].state = vtr_s::kPause;
    vtr_seti(t, m, vtr_p::kCountdown, vtr_frames(ctx, 60));
    const int32_t path = vtr_i(t, m, vtr_p::kPath);
    const int32_t last = region_index_valid(ctx.game, path)
                             ? static_cast<int32_t>(at(ctx.game.path_table, static_cast<uint64_t>(path)).size()) - 1
                             : -1;
    // The direction turns round at the ends and is kept in between: a path of four points is
    // visited as 1, 2, 3, 2, 1, 0, 1. With no valid path the last index is -1, which no point
    // reached here matches.
    if (index == 0) vtr_seti(t, m, vtr_p::kDirection, 1);
    else if (index == last) vtr_seti(t, m, vtr_p::kDirection, -1);
}

void vtr_pause(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The next point is only aimed at during the pause; it is stored when the countdown ends, so a
    // hit in between resumes with the same point.
    const int32_t next = vtr_i(t, m, vtr_p::kPoint) + vtr_i(t, m, vtr_p::kDirection);
    const Ps2Vec point = vazida_trooper_path_point(ctx, m, next);
    float heading = vtr_h::f(t[m].rotation.z);
    // The turning rate of the pause lives in the walking-speed word, not in the turn-speed word
    // that the step function uses. Rolling does not read that word, so the two uses do not meet
    // within this patrol.
    float rate = vtr_f(t, m, vtr_p::kSpeed);
    angle_seek_accel(vtr_angle_to(t[m].position, point), kTrooperTurnAccel, kTrooperTurnAccel, kTrooperTurnTop, heading,
                     rate);
    t[m].rotation.z = vtr_h::w(heading);
    vtr_set(t, m, vtr_p::kSpeed, rate);
    if (vtr_waiting(t, m)) return;
    vtr_seti(t, m, vtr_p::kPoint, next);
    vtr_play(ctx, m, 10, 10);
    t[m].state = vtr_s::kRoll;
}

void vtr_flame(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Without a target the trooper holds its heading, and the flame simply follows the item.
    if (pvar_read_u32(t, m, vtr_p::kTargetResult) != kNoTarget) vtr_turn_in_place(ctx, m, pvar_read_vec4(t, m, vtr_p::kTarget));
    if (const std::optional<uint64_t> item = vtr_link(t, m, vtr_p::kItem)) {
        const HostVec4 nozzle = moby_joint_world(ctx, *item, 0);
        // The jet points from the trooper's position through the nozzle and is kept level, so it
        // follows the animated arm and not the body's heading.
        const float a = creature_angle_of(nozzle[0] - vtr_h::f(t[m].position.x), nozzle[1] - vtr_h::f(t[m].position.y));
        const float c = host::cos_f32(a), s = host::sin_f32(a);
        flame_jet_emit(ctx, m, vtr_p::kFlame, vtr_h::w(3.0f), vtr_h::words(nozzle), vtr_h::point(c, s, 0.0f, 0.0f));
        HitTemplate hit;
        hit.source_kind = 1;
        hit.source = m;
        hit.direction = {vtr_h::w(vtr_h::flushed(c)), vtr_h::w(vtr_h::flushed(s)), vtr_h::w(1.0f),
                         Ps2Float{kTrooperPushMarker}};
        hit.hit_kind = 0x10001;
        hit.strength = vtr_h::w(1.0f);
        hit.direction_present = 1;
        hit.hit_value = static_cast<int16_t>(kVazidaTrooperClass);
        hit.byte_a = 5;
        hit.byte_b = 1;
        flame_jet_track(ctx, m, vtr_p::kFlame, hit);
    }
    // The jet is fed every tick until the sequence ends; then the other post is chosen and the
    // walk resumes.
    if (!vtr_ended(t[m])) return;
    vtr_seti(t, m, vtr_p::kPoint, vtr_other_post(t, m));
    t[m].state = vtr_s::kWalkFlame;
    vtr_play(ctx, m, 3, 30);
}

}  // namespace

Ps2Vec vazida_trooper_path_point(const ServicesContext& ctx, uint64_t slot, int32_t n) {
    const int32_t path = vtr_i(ctx.table, slot, vtr_p::kPath);
    if (n < 0) n = 0;
    // Without a usable point the trooper's own position is returned. A walker then counts as
    // arrived once it has slowed down, and so goes on attacking where it stands.
    if (!region_index_valid(ctx.game, path)) return ctx.table[slot].position;
    const PathPoints& points = at(ctx.game.path_table, static_cast<uint64_t>(path));
    if (static_cast<uint64_t>(n) >= points.size()) return ctx.table[slot].position;
    return at(points, static_cast<uint64_t>(n));
}

bool vazida_trooper_step_toward(ServicesContext& ctx, uint64_t slot, float angle, const Ps2Vec& point) {
    MobyArray& t = ctx.table;
    float heading = vtr_h::f(t[slot].rotation.z);
    float rate = vtr_f(t, slot, vtr_p::kTurnSpeed);
    angle_seek_accel(angle, kTrooperTurnAccel, kTrooperTurnAccel, kTrooperTurnTop, heading, rate);
    t[slot].rotation.z = vtr_h::w(heading);
    vtr_set(t, slot, vtr_p::kTurnSpeed, rate);
    const vtr_h::Vec4 p = vtr_h::vec(t[slot].position);
    const float dx = vtr_h::f(point.x) - p[0], dy = vtr_h::f(point.y) - p[1], dz = vtr_h::f(point.z) - p[2];
    const float dist = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    float value = 0.0f;
    float speed = vtr_f(t, slot, vtr_p::kSpeed);
    // The distance is treated as a line from 0 to dist: only the adjusted speed is kept and the
    // moved value is dropped, because the step is applied along the 3D direction below.
    seek_with_braking(dist, kTrooperWalkAccel, kTrooperWalkAccel, kTrooperWalkTop, value, speed);
    vtr_set(t, slot, vtr_p::kSpeed, speed);
    if (dist != 0.0f) {
        // Scales the offset to the length of the speed: 2 units away at speed 0.1, k is 0.05 and
        // the move is 0.1. At distance 0 there is no direction, so the position stays as it is.
        const float k = speed / dist;
        t[slot].position.x = vtr_h::w(p[0] + dx * k);
        t[slot].position.y = vtr_h::w(p[1] + dy * k);
        t[slot].position.z = vtr_h::w(p[2] + dz * k);
    }
    t[slot].position.w = point.w;
    // The distance is the one before this tick's move. Both limits must hold, so passing the point
    // at speed does not count as arriving.
    return dist < 0.05f && speed < 0.005f;
}

void vazida_trooper_begin_attack(ServicesContext& ctx, uint64_t slot, uint8_t state, uint8_t sequence) {
    MobyArray& t = ctx.table;
    // The attack states do not count this down. It is still there when the walk resumes, and
    // vtr_walk then waits it out before the trooper leaves its post.
    vtr_seti(t, slot, vtr_p::kCountdown, vtr_frames(ctx, 30));
    t[slot].state = state;
    if (t[slot].anim.current_sequence != sequence) moby_play_anim(ctx, slot, sequence, 0, vtr_frames(ctx, 30));
    // About half of the attacks go without a target: a throw then goes to the post's cuboid, and a
    // flame keeps its heading.
    if (!rand_bit16(rand_next(ctx.seed))) {
        pvar_write_u32(t, slot, vtr_p::kTargetResult, kNoTarget);
        return;
    }
    const int32_t region = vtr_i(t, slot, vtr_p::kRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, slot, 12.0f, {}, region_is_valid(ctx.game, region) ? 1u : 0u, region);
    pvar_write_vec4(t, slot, vtr_p::kTarget, pick.position);
    pvar_write_vec4(t, slot, vtr_p::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, slot, vtr_p::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, slot, vtr_p::kTarget + 48, pick.aim_point_alt);
    vtr_seti(t, slot, vtr_p::kTargetIndex, pick.found != 0 ? static_cast<int32_t>(pick.index) + 1 : 0);
    // The attack states test this word against kNoTarget and do not look at the index, so it must
    // be written on both ways out of this function.
    pvar_write_u32(t, slot, vtr_p::kTargetResult, pick.mode);
}

bool vazida_trooper_throw_grenade(ServicesContext& ctx, float gravity, uint64_t thrower, const Ps2Vec& start,
                                  const Ps2Vec& velocity, int32_t fuse) {
    const SlotSpawn s = spawn_moby(ctx, kVazidaGrenadeClass);
    // With no free slot the function leaves before drawing a random number, so a failed throw does
    // not advance the seed.
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    MobyRecord& g = t[s.slot];
    g.spawn_mark = 255;
    g.state = 1;
    g.activation_distance = 255;
    g.always_active = 1;
    // The last word written below starts at byte 40, so 44 bytes are the least that hold it.
    if (g.pvars.size() < 44) g.pvars.resize(44, 0);
    g.position = start;
    vtr_seti(t, s.slot, 32, static_cast<int32_t>(thrower) + 1);
    vtr_set(t, s.slot, 36, gravity);
    vtr_seti(t, s.slot, 40, fuse);
    pvar_write_u16(t, s.slot, 12, 5);
    pvar_write_u16(t, s.slot, 14, 15);
    pvar_write_vec4(t, s.slot, 16, velocity);
    const float spin = vtr_h::f(ps2_rand_float(ctx.seed, vtr_h::w(-180.0f), vtr_h::w(180.0f)));
    t[s.slot].rotation.x = vtr_h::w(spin * 0.017453292f);
    const float vx = vtr_h::f(velocity.x), vy = vtr_h::f(velocity.y);
    // The model's heading lies a quarter turn ahead of the flight: moving along +x it is
    // 1.5707964. A grenade with no horizontal speed gets that same value without calling atan2.
    const float heading = vx == 0.0f && vy == 0.0f ? 1.5707964f : host::atan2_f32(vy, vx) + 1.5707964f;
    t[s.slot].rotation.z = vtr_h::w(heading);
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return true;
}

void vazida_trooper_respawn_or_remove(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t lives = vtr_i(t, slot, vtr_p::kLives);
    vtr_seti(t, slot, vtr_p::kLives, wrapping_sub(lives, 1));
    // The count is tested before the decrement: with 2 lives the first two deaths respawn and the
    // third removes the trooper. A negative count just keeps falling, so in practice such a
    // trooper returns every time.
    if (lives != 0) {
        t[slot].state = vtr_s::kDrop;
        t[slot].position = pvar_read_vec4(t, slot, vtr_p::kHome);
        vtr_seti(t, slot, vtr_p::kCountdown, vtr_frames(ctx, 60));
        return;
    }
    // The item goes first, because its link is read from the trooper's own block.
    if (const std::optional<uint64_t> item = vtr_link(t, slot, vtr_p::kItem)) despawn_moby(ctx, *item);
    despawn_moby(ctx, slot);
}

void vazida_trooper_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vtr_p::kBlock) t[slot].pvars.resize(vtr_p::kBlock, 0);
    if (t[slot].state != vtr_s::kDormant) vtr_frame_block(ctx, slot);
    // The frame block may have removed the trooper a moment ago; states from 128 up must not reach
    // the code below.
    if ((t[slot].state & 0x80u) != 0) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, slot, 2, slot, vtr_p::kHead);
    // The state is read again after the frame block, so a hit or a death found there is acted on
    // in the same tick.
    switch (t[slot].state) {
        case vtr_s::kStart: vtr_start(ctx, slot); return;
        case vtr_s::kWake: vtr_wake(ctx, slot); return;
        case vtr_s::kWalkThrow: vtr_walk(ctx, slot, true); return;
        case vtr_s::kThrow: vtr_throw(ctx, slot); return;
        case vtr_s::kRoll: vtr_roll(ctx, slot); return;
        case vtr_s::kPause: vtr_pause(ctx, slot); return;
        case vtr_s::kWalkFlame: vtr_walk(ctx, slot, false); return;
        case vtr_s::kFlame: vtr_flame(ctx, slot); return;
        case vtr_s::kHit: vtr_hit_reaction(ctx, slot); return;
        case vtr_s::kDying: vtr_dying(ctx, slot); return;
        case vtr_s::kDrop: vtr_drop(ctx, slot); return;
        default: return;
    }
}

std::vector<FxBillboard> vazida_trooper_glow_items(std::span<const uint16_t> members, const MobyArray& table) {
    std::vector<FxBillboard> out;
    for (const uint16_t raw : members) {
        // The top bit of a member entry is not part of the row number and is masked off before the
        // lookup.
        const uint64_t s = raw & 0x7fffu;
        if (s >= table.size()) continue;
        const MobyRecord& m = table.records[s];
        if (m.class_id != kVazidaTrooperClass || m.state == 253 || m.state == 254 || m.pvars.size() <= 351) continue;
        const float phase = vtr_h::f(pvar_read_word(table, s, vtr_p::kPhase));
        // Maps the sine from -1..1 to 0..1: phase 0 gives 0.5, a quarter turn 1, and minus a
        // quarter turn 0.
        const float weight = (host::sin_f32(phase) + 1.0f) * 0.5f;
        FxBillboard b;
        b.half_size = 0.2f;
        b.camera_offset = 0.0f;
        b.position = {vtr_h::f(m.position.x), vtr_h::f(m.position.y), vtr_h::f(m.position.z) + 0.2f};
        b.colour = rgba_lerp_ps2(vtr_h::w(weight), kTrooperGlowLow, kTrooperGlowHigh);
        out.push_back(b);
    }
    return out;
}

bool vazida_lift_sound_claim(ServicesContext& ctx) {
    const uint32_t frame = static_cast<uint32_t>(ctx.frame);
    const uint32_t last = ps2_global_read(ctx.game.console_globals, kVazidaLiftSoundWord);
    // A claim at frame 100 blocks frames 101 to 103, and 104 succeeds. Refused claims leave the
    // word alone, so they do not prolong the wait. The 64-bit difference keeps a frame counter
    // lower than the stored one from wrapping to a huge value.
    if (std::llabs(int64_t{frame} - int64_t{last}) < 4) return false;
    ctx.game.console_globals[kVazidaLiftSoundWord] = frame;
    return true;
}

}  // namespace qz::game
