// The ravazi mine layer: its tick frame (target, head, hits and knock-backs,
// alert), its states, the patrol with the turn-back rule, the laying of five
// mines, the ground step, the shadow and its death.
#include "qz-game/src/moby_update/classes/units/ravazi/layer.hpp"

#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/vector_sanitize.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace lyrf = ravazi_layer_field;
namespace ls = ravazi_layer_state;
namespace lh = creature_host;
using LyVec = std::array<float, 4>;

// The layer's blast: no blast hit, no class sound.
constexpr ExplosionRecord kLayerBlast{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, -1, 1};

float ly_f(const MobyArray& t, uint64_t m, uint64_t at) { return lh::pvar_f32(t, m, at); }
void ly_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { lh::set_pvar_f32(t, m, at, v); }
int32_t ly_i(const MobyArray& t, uint64_t m, uint64_t at) { return lh::pvar_i32(t, m, at); }
void ly_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
LyVec ly_pos(const MobyArray& t, uint64_t m) { return lh::vec(t[m].position); }
bool ly_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }

// Gives null for a negative or out-of-range path number and for an empty path, so callers may use
// front() and take a remainder by the size without further checks.
const PathPoints* ly_patrol(const ServicesContext& ctx, uint64_t m) {
    const int32_t s = ly_i(ctx.table, m, lyrf::kPatrol);
    if (s < 0 || static_cast<uint64_t>(s) >= ctx.game.path_table.size()) return nullptr;
    const PathPoints& l = ctx.game.path_table[static_cast<uint64_t>(s)];
    return l.empty() ? nullptr : &l;
}
// Clamps the index to the ends of the list: with four points, -1 gives point 0 and 9 gives point
// 3. The list must not be empty, which ly_patrol ensures.
LyVec ly_point(const PathPoints& l, int64_t i) {
    const int64_t n = static_cast<int64_t>(l.size());
    return lh::vec(l[static_cast<uint64_t>(i < 0 ? 0 : (i > n - 1 ? n - 1 : i))]);
}

void ly_set_up(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    ly_seti(t, m, lyrf::kWalker, 640);
    // These ten floats fill offsets 212 to 248, which includes the fall speed at 232, started at
    // zero. The writes to 216, 220 and 244 below replace three of them, so they must stay after
    // this loop.
    const float fill[] = {1.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 2.7f, 1.57f};
    for (uint64_t k = 0; k < 10; ++k) ly_setf(t, m, lyrf::kWalker + 4 + 4 * k, fill[k]);
    ly_setf(t, m, 216, 2.0f);
    ly_setf(t, m, 220, 2.0f);
    ly_setf(t, m, 244, 0.083333336f);
    ly_setf(t, m, 252, 0.1f);
    ly_setf(t, m, 268, 0.0017453295f);
    ly_setf(t, m, 272, 0.0052359886f);
    ly_setf(t, m, 276, 0.10471977f);
    ly_setf(t, m, lyrf::kHealth, 2.0f);
    pvar_write_u16(t, m, 36, 2);
    pvar_write_u8(t, m, 40, 1);
    pvar_write_u8(t, m, 41, 0);
    pvar_write_u8(t, m, 88, 8);
    pvar_write_u8(t, m, 90, 8);
    // A layer without a usable path keeps the position it already has.
    if (const PathPoints* l = ly_patrol(ctx, m)) t[m].position = l->front();
    // The layer has just been put on point 0, so its first walk heads for point 1. On a path of
    // one point ly_point clamps this back to 0.
    ly_seti(t, m, lyrf::kWaypoint, 1);
    t[m].state = ls::kGuard;
    if (t[m].anim.target_sequence != 0) moby_play_anim(ctx, m, 0, 0, 0);
}

// Works on its own copy of the hit record, takes the damage off the health and picks the next
// state from the reaction's step code. It runs before the state switch, so a knock or death begins
// moving in the same tick.
void ly_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    DamageRecord copy = creature_hit_record(ctx, m);
    copy.target = m;
    HitReaction r;
    creature_hit_react(r, ctx, m, copy, lyrf::kHealth, 0, 4);
    // A dying layer ignores further hits here, otherwise each one would start its death knock
    // again and put off the explosion.
    if (r.record.source_kind == kNoHitKind || r.response == 1 || t[m].state == ls::kDying) return;
    ly_setf(t, m, lyrf::kHealth, ly_f(t, m, lyrf::kHealth) - lh::f(r.damage));
    const LyVec d = lh::vec(r.record.direction);
    const uint32_t code = r.step;
    // Health of exactly zero counts as dead: starting from 2, two hits of 1 kill. Step code 1
    // kills whatever health is left.
    if (!(ly_f(t, m, lyrf::kHealth) > 0.0f) || code == 1) {
        layer_knock(ctx, m, d, 60.0f, 6.0f, 2.5f, 5, 8.0f, 15.0f);
        // Resting mines burst when a moby with flag 0x1000 touches them, so clearing it stops the
        // dying body from setting them off.
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~0x1000u);
        // This byte lies inside the flash record at 96, so it is set before creature_flash_start
        // is called on that record below. Hits that do not kill leave it as it was.
        pvar_write_u8(t, m, lyrf::kFlashStrength, 250);
        t[m].state = ls::kDying;
    } else if (code == 3 || code == 6) {
        layer_knock(ctx, m, d, 70.0f, 2.5f, 1.5f, 3, 5.0f, 10.0f);
        t[m].state = ls::kKnocked;
    } else if (code == 4 || code == 5) {
        layer_knock(ctx, m, d, 70.0f, 2.5f, 1.5f, 4, 7.5f, 15.0f);
        t[m].state = ls::kKnocked;
    }
    // Reached by each hit that got past the early return, including those whose step code causes
    // no knock and leaves the state alone.
    creature_flash_start(ctx, m, lyrf::kFlash);
}

// Walks towards the current waypoint, decides on arrival whether to go on, turn or stand guard,
// then runs the laying timer. Without a path it returns at once, so no mines are laid either.
void ly_patrol_step(ServicesContext& ctx, uint64_t m, const LyVec& target) {
    MobyArray& t = ctx.table;
    const PathPoints* l = ly_patrol(ctx, m);
    if (l == nullptr) return;
    const int32_t n = narrow<int32_t>(l->size());
    const int32_t index = ly_i(t, m, lyrf::kWaypoint);
    const LyVec w = ly_point(*l, index);
    // The walk's last step is carried from tick to tick in the private block: it is read here,
    // updated by the walk and stored again.
    LyVec made = lh::pvar_vec(t, m, lyrf::kWalkMade);
    creature_goto_point(ctx, m, lyrf::kWalker, w, made);
    lh::set_pvar_vec(t, m, lyrf::kWalkMade, made);
    t[m].anim.speed = ps2::kOne;
    const uint16_t lock = pvar_read_u16(t, m, lyrf::kTurnLock);
    // Counts down and stops at zero: 2 becomes 1, and both 1 and 0 become 0.
    const uint16_t left = lock >= 2 ? static_cast<uint16_t>(lock - 1) : uint16_t{0};
    pvar_write_u16(t, m, lyrf::kTurnLock, left);
    const LyVec here = ly_pos(t, m);
    if (creature_host::gap3(here, w) < 1.0f) {
        // Going back to guard needs an expired turn lock and a target more than 25 away. The
        // waypoint is left unchanged, so the next patrol begins by heading for the same point.
        if (left == 0 && creature_host::flat_gap(here, target) > 25.0f) {
            t[m].state = ls::kGuard;
            anim_unless_current(ctx, m, 0, 10);
        } else {
            int32_t dir = static_cast<int8_t>(lh::pvar_u8(t, m, lyrf::kDirection));
            if (left == 0) {
                // Adding n keeps the dividend from going negative: with four points, index 0 and
                // direction -1 give 3. The path is thus walked as a ring, from either end on to
                // the other.
                const LyVec next = ly_point(*l, (index + n + dir) % n);
                // Turns back when the next point is closer to the target than the layer is now.
                // With the target 10 away from the layer and 8 away from the next point, the
                // direction flips.
                if (creature_host::flat_gap(target, next) < creature_host::flat_gap(target, here)) {
                    dir = -dir;
                    pvar_write_u8(t, m, lyrf::kDirection, static_cast<uint8_t>(static_cast<int8_t>(dir)));
                    // For the next 120 frames the layer neither turns again nor returns to guard;
                    // it just moves on from waypoint to waypoint. Without this it could flip at
                    // one point after another.
                    pvar_write_u16(t, m, lyrf::kTurnLock, static_cast<uint16_t>(lh::scaled_frames(ctx, 120)));
                }
            }
            // Uses the direction as it stands after a possible turn, so the flip takes effect at
            // this waypoint and not at the next.
            ly_seti(t, m, lyrf::kWaypoint, (index + n + dir) % n);
        }
    }
    const uint16_t lay = pvar_read_u16(t, m, lyrf::kLayTimer);
    // A timer set to n fires on the nth patrol tick after it: 3 goes to 2, then 1, and the third
    // tick lays. It stands still outside the patrol state, and rearing up sets it anew.
    if (lay >= 2) {
        pvar_write_u16(t, m, lyrf::kLayTimer, static_cast<uint16_t>(lay - 1));
        return;
    }
    pvar_write_u16(t, m, lyrf::kLayTimer, 0);
    pvar_write_u16(t, m, lyrf::kLayTimer, static_cast<uint16_t>(lh::scaled_frames(ctx, 300)));
    layer_lay_mines(ctx, m);
}

// The fall onto the ground below; false when the layer fell too low and exploded.
bool ly_ground_step(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float v = ly_f(t, m, lyrf::kFallSpeed) + 0.0027222226f;
    ly_setf(t, m, lyrf::kFallSpeed, v);
    const LyVec p = ly_pos(t, m);
    // Height after this tick's fall, raised by 2 for the probe and lowered again after it. With
    // the further 0.5 the ray starts 2.5 above the fallen height, so rising ground up to that much
    // higher is still found and stepped onto.
    float z = p[2] - (v - 2.0f);
    const Ps2Vec from{lh::w(p[0]), lh::w(p[1]), ps2_add(lh::w(z), lh::w(0.5f)), t[m].position.w};
    const Ps2Vec to{lh::w(p[0]), lh::w(p[1]), lh::w(0.01f), t[m].position.w};
    const CollisionResult r = collision_segment_query(ctx, from, to, 2, 0, 0);
    // A miss counts as ground at height 0, which leaves a layer above that height falling.
    const float g = r.kind == kHitNone ? 0.0f : sanitize_lane(lh::f(r.point.z));
    z = z - 2.0f;
    // From height 10 with a fall of 0.003, z is 9.997 here; ground at 10 is higher, so the layer
    // is put back on it and its fall speed cleared. Otherwise the speed is kept and grows next
    // tick.
    const bool landed = g > z;
    if (landed) {
        z = g;
        ly_setf(t, m, lyrf::kFallSpeed, 0.0f);
    }
    t[m].position.z = lh::w(z);
    // A layer that has just found ground below 5 survives; one still falling there explodes. The
    // false result tells the caller that the moby is gone and the tick must end.
    if (!landed && z < 5.0f) {
        layer_explode(ctx, m);
        return false;
    }
    return true;
}

}  // namespace

// Fills the record at kKnock, which creature_jump_step then plays in the knocked and dying states.
// The caller sets the state itself.
void layer_knock(ServicesContext& ctx, uint64_t m, const std::array<float, 4>& d, float g, float distance,
                 float height, uint8_t mode, float a, float b) {
    MobyArray& t = ctx.table;
    // The factor is 1/3600, turning a value per second squared into one per tick squared at 60
    // ticks a second: 60 becomes about 0.0167.
    ly_setf(t, m, 128, g * 0.0002777778f);
    pvar_jump_velocity(ctx, m, distance, height, lyrf::kKnock);
    pvar_write_u8(t, m, 173, 0);
    ly_seti(t, m, 148, 9);
    // The fourth lane is compared as bits, not as a number. A marked direction also scales the
    // push: (0.6, 0.8, 0.5) has a flat length of 1, so the horizontal speed stays and the vertical
    // one is halved.
    if (std::bit_cast<uint32_t>(d[3]) == kPlanarPushMarker) {
        ly_setf(t, m, 136, ly_f(t, m, 136) * host::sqrt_f32(d[0] * d[0] + d[1] * d[1]));
        ly_setf(t, m, 140, ly_f(t, m, 140) * d[2]);
    }
    const LyVec here = ly_pos(t, m), hero = lh::vec(ctx.hero.position);
    // The angle runs from the hero to the layer, so the push goes away from the hero. The hit's
    // direction can change its strength above, but not its heading.
    creature_jump_start(ctx, m, lyrf::kKnock, creature_angle_to(hero[0], hero[1], here[0], here[1]), mode, 1, 0);
    ly_setf(t, m, 192, a);
    ly_setf(t, m, 196, b);
}

// The position is read and the destruction reported before the despawn. The layer's row must not
// be used afterwards, so ravazi_layer_update returns right after an explosion.
void layer_explode(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const LyVec p = ly_pos(t, m);
    explode_at(ctx, kLayerBlast, m, lh::point(p[0], p[1], p[2] + 0.5f, p[3]), 0);
    moby_on_destroyed(ctx, m, 0, -1);
    despawn_moby(ctx, m);
}

bool layer_lay_mine(ServicesContext& ctx, uint64_t layer, const std::array<float, 4>& position,
                    const std::array<float, 4>& velocity) {
    const SlotSpawn s = spawn_moby(ctx, kRavaziLayerMineClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    const uint64_t mine = s.slot;
    // The block must be grown before the writes below, which reach up to offset 108.
    pvar_ensure_len(ctx, mine, ravazi_layer_mine_field::kSize);
    t[mine].spawn_mark = t[layer].spawn_mark;
    t[mine].activation_distance = static_cast<uint8_t>(t[layer].spawn_mark & 0xFFu);
    t[mine].always_active = 1;
    t[mine].render_word = t[layer].render_word;
    t[mine].colour_override = t[layer].colour_override;
    t[mine].position = lh::words(position);
    ly_setf(t, mine, 16, 0.008f);
    ly_setf(t, mine, 20, 0.0005f);
    // The flight record keeps the flat speed and the vertical speed apart, so (0.03, 0.04) is
    // stored as 0.05. The heading is passed as an angle to creature_jump_start below.
    ly_setf(t, mine, 24, host::sqrt_f32(velocity[0] * velocity[0] + velocity[1] * velocity[1]));
    ly_setf(t, mine, 28, velocity[2]);
    ly_seti(t, mine, 32, 1024);
    ly_seti(t, mine, 36, 1);
    ly_setf(t, mine, 40, 1.0f);
    ly_setf(t, mine, 48, 0.75f);
    ly_setf(t, mine, 52, 0.5f);
    ly_setf(t, mine, 56, 0.65f);
    pvar_write_u8(t, mine, 61, 0);
    ly_setf(t, mine, 72, 0.2f);
    ly_setf(t, mine, 76, 0.01f);
    // Stored as row plus one, so that 0 can mean no layer; lm_owner takes the one off again.
    ly_seti(t, mine, ravazi_layer_mine_field::kLayer, narrow<int32_t>(layer + 1));
    ly_seti(t, mine, 108, 0);
    creature_jump_start(ctx, mine, 0, creature_angle_of(velocity[0], velocity[1]), 0, 1, 0);
    t[mine].state = 1;
    return true;
}

void layer_lay_mines(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    push_moby_event_ex(ctx, 1, 0, m, kRavaziLayerMineClass);
    const LyVec p = ly_pos(t, m);
    const auto& mx = t[m].matrix;
    const LyVec r0{lh::f(mx[0]), lh::f(mx[1]), lh::f(mx[2]), lh::f(mx[3])};
    const LyVec r1{lh::f(mx[4]), lh::f(mx[5]), lh::f(mx[6]), lh::f(mx[7])};
    constexpr float kOffsets[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    constexpr float kSides[] = {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f};
    for (int i = 0; i < 5; ++i) {
        // Each mine takes three draws in a fixed order: side speed, drift and lift. The middle
        // mine draws too although its side speed comes to zero, so a row uses fifteen draws;
        // moving one would change the random values that follow.
        float draw = rand_float_host(ctx.seed, 0.9f, 1.1f);
        if (i == 1) draw = -draw;
        if (i == 2) draw = draw * 0.0f;
        // For the last mine a draw of 1.1 gives 2.2, which the factor of 1/30 below turns into
        // about 0.073 per tick along r1.
        const float f = draw * kSides[i];
        const float c = kOffsets[i];
        LyVec at{p[0] + c * r1[0], p[1] + c * r1[1], p[2] + c * r1[2], p[3] + c * r1[3]};
        at[2] = at[2] + 2.0f;
        const float s = rand_float_host(ctx.seed, -1.0f, 1.0f) * 0.016666668f;
        LyVec v{};
        v[0] = f * (r1[0] * 0.033333335f) + s * r0[0];
        v[1] = f * (r1[1] * 0.033333335f) + s * r0[1];
        v[2] = rand_float_host(ctx.seed, 0.9f, 1.1f) * 0.10000001f - 0.0f;
        v[3] = f * (r1[3] * 0.033333335f) + s * r0[3];
        // The result is dropped on purpose of the loop alone: without a free slot that mine is
        // left out and the next one is still tried.
        layer_lay_mine(ctx, m, at, v);
    }
}

void ravazi_layer_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1, 2.
    pvar_ensure_len(ctx, m, lyrf::kSize);
    TargetPick tgt;
    creature_find_target(tgt, ctx, m, 100.0f, {}, 0, 0);
    const LyVec target = lh::vec(tgt.position);
    // 3.
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 4.5f, m, 0, m, lyrf::kHeadManip);
    // 4 to 6.
    ly_take_hit(ctx, m);
    // 255 means no hit. It is set after ly_take_hit has read the record, so that one hit is not
    // taken again next tick.
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, lyrf::kFlash);
    // 7, 8.
    if (pvar_read_u32(t, m, lyrf::kAlertNotice) != 0) {
        pvar_write_u32(t, m, lyrf::kAlertNotice, 0);
        ly_seti(t, m, lyrf::kAlertTimer, lh::scaled_frames(ctx, 240));
    }
    const int32_t alert = ly_i(t, m, lyrf::kAlertTimer);
    if (alert != 0) ly_seti(t, m, lyrf::kAlertTimer, alert >= 2 ? alert - 1 : 0);
    // Read after the countdown, so the reach drops from 28 to 14 in the very tick the alert runs
    // out. A target 20 away rouses the layer during an alert only.
    const float reach = ly_i(t, m, lyrf::kAlertTimer) != 0 ? 28.0f : 14.0f;
    // 9.
    const LyVec here = ly_pos(t, m);
    switch (t[m].state) {
    case ls::kSetUp: ly_set_up(ctx, m); break;
    case ls::kGuard:
        moby_turn_damped(ctx, m, creature_angle_to(here[0], here[1], target[0], target[1]), 0.01f, 0.3f, 0.1f,
                         lyrf::kTurnSpeed);
        if (creature_host::flat_gap(here, target) < reach && lh::abs_by_compare(target[2] - here[2]) <= 4.0f) {
            t[m].state = ls::kRearing;
            anim_unless_current(ctx, m, 1, 10);
        }
        break;
    case ls::kRearing:
        if (ly_ended(t, m)) {
            t[m].state = ls::kPatrol;
            // Both timers start at 120 frames, so the first row of mines comes sooner than the
            // later ones, and the layer cannot turn or go back to guard right after setting out.
            pvar_write_u16(t, m, lyrf::kTurnLock, static_cast<uint16_t>(lh::scaled_frames(ctx, 120)));
            anim_unless_current(ctx, m, 2, 10);
            t[m].anim.speed = ps2::kOne;
            pvar_write_u16(t, m, lyrf::kLayTimer, static_cast<uint16_t>(lh::scaled_frames(ctx, 120)));
        }
        break;
    case ls::kPatrol: ly_patrol_step(ctx, m, target); break;
    case ls::kKnocked: {
        const uint32_t r = creature_jump_step(ctx, m, lyrf::kKnock);
        // Either of the bits 0x60 ends the knock. The layer is then on guard again, so the ground
        // step below already runs for it in this tick.
        if ((r & 0x60u) != 0) {
            anim_unless_current(ctx, m, 0, 10);
            t[m].state = ls::kGuard;
        } else if (lh::f(t[m].position.z) < 5.0f) {
            layer_explode(ctx, m);
            return;
        }
        break;
    }
    case ls::kDying: {
        const uint32_t r = creature_jump_step(ctx, m, lyrf::kKnock);
        if ((r & 0x60u) != 0 || lh::f(t[m].position.z) < 5.0f) {
            layer_explode(ctx, m);
            return;
        }
        break;
    }
    default: break;
    }
    // 10.
    if (t[m].state <= ls::kPatrol && !ly_ground_step(ctx, m)) return;
    // 11.
    if (t[m].always_active != 0 && creature_host::gap3(ly_pos(t, m), lh::vec(ctx.view_position)) < 32.0f)
        moby_ground_band(ctx, m);
}

}  // namespace qz::game
