/*
 * Predicts where a throw will land and works out what a mine does when it touches something. The
 * prediction walks the arc in segments of ten ticks and sweeps each one for collisions, giving
 * back a surface, a moby or no landing, and leaves the world as it is. Mine contact changes the
 * moby itself: a slow hit bounces or comes to rest, other contacts set it off and hand the blast's
 * velocity and normal to the caller. The last two functions give the hero's throwing point and
 * collect line effects for a frame.
 */
#include "qz-game/src/moby_update/classes/thrown_weapons.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/enemy_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

namespace thrown_hv = creature_host;
using TwV4 = std::array<float, 4>;

constexpr uint32_t kThrownQueryFlags = 18;
constexpr float kThrownPushOff = 0.0026944447f;
constexpr float kThrownStickSpeed = 0.008333334f;
constexpr float kThrownBounceLimit = -0.16333334f;
constexpr float kThrownBlastSpeed = 0.033333335f;

Ps2Vec thrown_query_point(const ThrowVec& p) {
    return thrown_hv::point(thrown_hv::flushed(p[0]), thrown_hv::flushed(p[1]), thrown_hv::flushed(p[2]));
}
ThrowVec thrown_v3(const Ps2Vec& p) { return {thrown_hv::f(p.x), thrown_hv::f(p.y), thrown_hv::f(p.z)}; }
int32_t thrown_signed(uint32_t word) { return std::bit_cast<int32_t>(word); }

// The surface kind of a hit: its low five bits, -1 for a negative word or 31.
int32_t thrown_surface_kind(uint32_t word) {
    // A word of 0x25 gives kind 5, while 0x1F and 0x80000003 both give -1.
    const int32_t w = thrown_signed(word);
    if (w < 0 || (w & 31) == 31) return -1;
    return w & 31;
}

ThrowLanding thrown_on_surface(const CollisionResult& hit) {
    ThrowLanding out;
    out.tag = kThrowOnSurface;
    out.hit_kind = hit.kind;
    out.hit_row = hit.moby_index;
    out.point = thrown_v3(hit.point);
    out.normal = thrown_v3(hit.normal);
    return out;
}

float thrown_length(const ThrowVec& v) { return host::sqrt_f32(thrown_hv::dot3(v, v)); }

// The unit vector of n; zero stays zero.
ThrowVec thrown_unit(const ThrowVec& n) {
    const float l = thrown_length(n);
    if (l == 0.0f) return {};
    return {n[0] / l, n[1] / l, n[2] / l};
}

// v - 2 (v . n) n for a unit n.
ThrowVec thrown_reflect(const ThrowVec& v, const ThrowVec& n) {
    // With n = (0, 0, 1), v = (1, 0, -1) gives d = -2 and comes back as (1, 0, 1). A zero n
    // returns v unchanged.
    const float d = thrown_hv::dot3(v, n) * 2.0f;
    return {v[0] - d * n[0], v[1] - d * n[1], v[2] - d * n[2]};
}

}  // namespace

ThrowArcStep throw_arc_step(const ThrowVec& p, const ThrowVec& v, float u, float g) {
    // Each tick's z speed is u less k gravities (the product k g, not k
    // subtractions), summed in tick order before it is added to the height.
    float fall = u;
    // Nine passes on top of the starting u make ten ticks, 10u - 45g in all: u = 0.5 and g = 0.01
    // climb 4.55 and leave a speed of 0.4.
    for (int k = 1; k < 10; ++k) fall += u - static_cast<float>(k) * g;
    return {{p[0] + 10.0f * v[0], p[1] + 10.0f * v[1], p[2] + fall}, u - 10.0f * g};
}

ThrowLanding landing_on_moby(const MobyArray& mobys, uint64_t row, const ThrowVec& hit_normal) {
    ThrowLanding out;
    out.tag = kThrowOnMoby;
    out.moby_row = row;
    out.hit_kind = kHitMoby;
    out.hit_row = row;
    // The landing is put at the moby's own position, not where the segment touched it; the touch
    // survives in the normal alone.
    out.point = thrown_v3(mobys[row].position);
    out.normal = hit_normal;
    return out;
}

ThrowLanding predict_throw_landing(const ThrowPrediction& rq, ServicesContext& ctx) {
    // The segment from the origin to the start: a typed surface or a moby in
    // the way decides at once, unless the throw is still rising over a kind-0
    // surface.
    if (rq.test_first == 1) {
        const CollisionResult hit =
            collision_segment_query(ctx, thrown_query_point(rq.origin), thrown_query_point(rq.start),
                                    kThrownQueryFlags, rq.first_exclusion.present ? 1 : 0, rq.first_exclusion.row);
        if (hit.kind != kHitNone) {
            const int32_t k = thrown_surface_kind(hit.surface_word);
            if (k != 0 || rq.velocity[2] > 0.0f) {
                // A word of zero or below is not taken as a surface and goes on to the moby test.
                if (thrown_signed(hit.surface_word) > 0) {
                    ThrowLanding out = thrown_on_surface(hit);
                    // With no steps to fly the hit is still filled in, but tagged as no landing.
                    if (rq.steps == 0) out.tag = kThrowNoLanding;
                    return out;
                }
                if (hit.kind == kHitMoby) {
                    // The two named mobys do not block a throw that has 290 steps or more; with
                    // fewer they count like any other.
                    const bool own = rq.own_flag && hit.moby_index == rq.own_row && rq.steps >= 290;
                    const bool other = rq.other_flag && hit.moby_index == rq.other_row && rq.steps > 289;
                    if (!own && !other) return landing_on_moby(ctx.table, hit.moby_index, thrown_v3(hit.normal));
                }
            }
        }
    }
    // The sweep runs steps - 1 rounds of ten ticks: 5 steps cover 40 ticks, and 1 step covers
    // none.
    if (rq.steps <= 1) return {};
    ThrowVec v = rq.velocity;
    // A fast throw is flatter: (3, 0, 3) becomes (4.5, 0, 2).
    if (rq.fast) {
        v[0] *= 1.5f;
        v[1] *= 1.5f;
        v[2] /= 1.5f;
    }
    // From here the vertical speed lives in u; v supplies just its horizontal part, which stays
    // constant over the arc.
    float u = v[2];
    const float g = rq.gravity;
    ThrowVec p = rq.start;
    for (int32_t round = 0; round < rq.steps - 1; ++round) {
        // The rounds left, this one included.
        const int32_t left = rq.steps - 1 - round;
        const ThrowArcStep step = throw_arc_step(p, v, u, g);
        const ThrowVec q = step.next;
        u = step.speed;
        const CollisionResult hit =
            collision_segment_query(ctx, thrown_query_point(p), thrown_query_point(q), kThrownQueryFlags,
                                    rq.sweep_exclusion.present ? 1 : 0, rq.sweep_exclusion.row);
        // A hit on kind 0 with the sign bit clear is flown through while the throw still rises at
        // the end of the segment; other hits count at once.
        if (hit.kind != kHitNone && ((hit.surface_word & 0x8000001Fu) != 0 || !(u > 0.0f))) {
            if (thrown_signed(hit.surface_word) > 0) return thrown_on_surface(hit);
            if ((hit.kind & 1u) != 0) {
                bool allowed = true;
                // Mode 2 refuses mobys altogether and mode 0 takes them at any height. Other modes
                // want the hit less than rise_limit above the start: from z 10 with a limit of 4,
                // a hit at 13 counts and one at 14 does not.
                if (rq.mode == 2) allowed = false;
                if (rq.mode != 0 && rq.mode != 2) allowed = thrown_hv::f(hit.point.z) - rq.start[2] < rq.rise_limit;
                const bool listed = (rq.own_flag && hit.moby_index == rq.own_row) ||
                                    (rq.other_flag && hit.moby_index == rq.other_row);
                // The named mobys are ignored while 291 or more rounds are left. With 300 steps
                // that is the first nine rounds, and from the tenth on they can be landed on. A
                // refused moby does not stop the sweep.
                if (allowed && (!listed || left < 291))
                    return landing_on_moby(ctx.table, hit.moby_index, thrown_v3(hit.normal));
            }
        }
        p = q;
    }
    return {};
}

void mine_contact(const MineContactInput& c, ServicesContext& ctx, uint64_t row, std::array<float, 4>& out_velocity,
                  std::array<float, 4>& out_normal) {
    MobyArray& t = ctx.table;
    const ThrowVec n{c.hit_normal[0], c.hit_normal[1], c.hit_normal[2]};
    const ThrowVec unit = thrown_unit(n);
    // The bounce needs a free mine, a hit and a fall no faster than 0.1633; otherwise the mine
    // goes off below. The bounce leaves out_velocity and out_normal unwritten.
    if (!c.stuck && c.hit && c.hit_velocity[2] >= kThrownBounceLimit) {
        // Pushed off the surface a little, so the next step starts clear of it.
        ThrowVec at = c.point;
        const float nl = thrown_length(n);
        // Dividing by the length makes the push 0.0026944 whatever the normal's scale; a zero
        // normal gives no push.
        if (nl != 0.0f)
            for (size_t i = 0; i < 3; ++i) qz::at(at, i) += qz::at(n, i) * kThrownPushOff / nl;
        t[row].position = thrown_hv::point(at[0], at[1], at[2], thrown_hv::f(t[row].position.w));
        const ThrowVec v{c.hit_velocity[0], c.hit_velocity[1], c.hit_velocity[2]};
        const ThrowVec r = thrown_reflect(v, unit);
        // Set while the amplitude is still 0, so later bounces keep the first one's bob. A z speed
        // of -0.1 gives amplitude 0.2 and angle -2.3561945.
        if (thrown_hv::pvar_f32(t, row, thrown_field::kBobAmplitude) == 0.0f) {
            thrown_hv::set_pvar_f32(t, row, thrown_field::kBobAmplitude, 2.0f * thrown_hv::abs_f(v[2]));
            thrown_hv::set_pvar_f32(t, row, thrown_field::kBobAngle, v[2] > 0.0f ? 0.7853982f : -2.3561945f);
            pvar_write_u32(t, row, thrown_field::kBobStart, wrapping_cast<uint32_t>(ctx.frame));
        }
        TwV4 w{0.6f * r[0], 0.6f * r[1], 0.3f * r[2], 0.6f * c.hit_velocity[3]};
        // Counts as a floor when the mine was falling and the surface is tilted by less than about
        // 45 degrees.
        if (c.hit_velocity[2] < 0.0f && unit[2] > 0.707f) {
            // A floor: lifted onto the ground below when it lies higher.
            const Ps2Vec pos = t[row].position;
            const Ps2Vec from{pos.x, pos.y, formats::ps2_add(pos.z, Ps2Float::from_host(0.5f)), ps2::kZero};
            const Ps2Vec to{pos.x, pos.y, Ps2Float::from_host(0.01f), ps2::kZero};
            const CollisionResult ground = collision_segment_query(ctx, from, to, 2, 0, 0);
            // The height is raised, never lowered, so a mine above the ground is not pulled down
            // to it.
            if (ground.kind != kHitNone && thrown_hv::f(ground.point.z) > thrown_hv::f(pos.z)) t[row].position.z = ground.point.z;
            const float speed = host::sqrt_f32(thrown_hv::dot3({w[0], w[1], w[2]}, {w[0], w[1], w[2]}));
            const bool on_trigger = c.moby_present && moby_has_trigger_record(t[c.moby_row]);
            // Comes to rest when too slow to go on, or at any speed on a moby with a trigger
            // record. The bit is or-ed in, so the other state bits survive.
            if (speed < kThrownStickSpeed || on_trigger) {
                t[row].state = static_cast<uint8_t>(t[row].state | 4u);
                const auto tmpl = ctx.classes.class_spawn_template(kThrownMineClass);
                t[row].kept_in_grid = tmpl ? tmpl->kept_in_grid : 0;
                w = {};
            } else {
                w[2] = -w[2];
            }
        }
        thrown_hv::set_pvar_vec(t, row, thrown_field::kVelocity, w);
        enemy_routines(ctx).turn_toward_clamped(t, row, n);
        return;
    }
    // Stuck on contact: it goes off, blown back along the reflected path.
    t[row].scene_state = 1;
    // Placed right on the contact point, without the push the bounce gets; w is kept.
    t[row].position = thrown_hv::point(c.point[0], c.point[1], c.point[2], thrown_hv::f(t[row].position.w));
    const ThrowVec r = thrown_reflect({c.velocity[0], c.velocity[1], c.velocity[2]}, unit);
    const float rl = thrown_length(r);
    if (rl == 0.0f) {
        out_velocity = {};
    } else {
        // Scales the reflected path to one fixed speed however hard the impact was: (0, 0, 0.5)
        // becomes (0, 0, 0.0333). A zero path is caught above, before the division.
        const float k = kThrownBlastSpeed / rl;
        out_velocity = {r[0] * k, r[1] * k, r[2] * k, 0.0f};
    }
    out_normal = {unit[0], unit[1], unit[2], c.hit_normal[3]};
}

void mine_settle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Replaces the whole state, so the bit that mine_contact or-ed in is dropped.
    t[row].state = 1;
    const int32_t handle = thrown_hv::pvar_i32(t, row, thrown_field::kSoundHandle);
    if (handle != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(handle), wrapping_cast<uint32_t>(row));
    // Cleared even without a sound service, so a later call does not release the same voice again.
    pvar_write_u32(t, row, thrown_field::kSoundHandle, 0xFFFFFFFFu);
    TwV4 v = thrown_hv::pvar_vec(t, row, thrown_field::kVelocity);
    // Just the fall is stopped; the horizontal velocity stays in the block.
    v[2] = 0.0f;
    thrown_hv::set_pvar_vec(t, row, thrown_field::kVelocity, v);
    pvar_write_u16(t, row, thrown_field::kArmDelay, 120);
    pvar_write_u32(t, row, thrown_field::kSupport, 0);
}

ThrowVec hero_hand_point(const HeroRecord& hero, float lift) {
    const float dx = thrown_hv::finite_or_limit(thrown_hv::f(hero.equipment.aim.aim_vector[0]));
    const float dy = thrown_hv::finite_or_limit(thrown_hv::f(hero.equipment.aim.aim_vector[1]));
    const float x = thrown_hv::finite_or_limit(thrown_hv::f(hero.position.x));
    const float y = thrown_hv::finite_or_limit(thrown_hv::f(hero.position.y));
    const float z = thrown_hv::finite_or_limit(thrown_hv::f(hero.position.z));
    // The point lies 0.859 from the hero, turned about 20.7 degrees clockwise from his aim: aiming
    // along +x from the origin it is near (0.803, -0.304). The height comes to z + lift, and the
    // grouping of its terms fixes the rounding.
    const float angle = host::atan2_f32(dy, dx) - 0.361968f;
    return {x + host::cos_f32(angle) * 0.859039f, y + host::sin_f32(angle) * 0.859039f,
            (lift - 0.49082f) + (z + 0.49082f)};
}

void push_line_effect(LineEffects& list, uint64_t frame, const LineEffect& record) {
    // The first push of a new frame throws away the lines of the earlier one, so the list holds a
    // single frame's lines.
    if (list.frame != frame) {
        list.lines.clear();
        list.frame = frame;
    }
    // A full list drops the new line and keeps those already there.
    if (list.lines.size() >= kLineEffectsPerFrame) return;
    list.lines.push_back(record);
}

}  // namespace qz::game
