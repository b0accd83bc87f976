// The level-11 thrower and its orb (see thrower.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"

#include <algorithm>
#include <array>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dthrow_ch = creature_host;
namespace dtp = dadurude_thrower_pvar;
namespace dop = dadurude_thrower_orb_pvar;
using DthrowVec = creature_host::Vec4;

constexpr float kDthrowTurnRate = 0.0017453295f;
constexpr float kDthrowTurnTop = 0.10471976f;
constexpr float kDthrowSight = 24.0f;
constexpr uint32_t kDthrowNoTarget = 2;
constexpr uint32_t kDthrowHitBits = 0x330000u;
constexpr int32_t kDthrowOrbKeepAlive = 5;

DthrowVec dthrow_pos(const MobyArray& t, uint64_t row) { return dthrow_ch::vec(t[row].position); }

// The moby index held as index + 1 in the word, when it names a moby.
std::optional<uint64_t> dthrow_linked(const MobyArray& t, uint64_t row, uint64_t at) {
    const int32_t n = dthrow_ch::pvar_i32(t, row, at);
    if (n < 1 || static_cast<uint64_t>(n - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n - 1);
}

// x, y, z over their length; a zero vector stays zero.
std::array<float, 3> dthrow_unit(float x, float y, float z) {
    const float l = host::sqrt_f32((x * x + y * y) + z * z);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {x / l, y / l, z / l};
}

// The thrower's facing axis (its first matrix row) as a unit vector.
std::array<float, 3> dthrow_facing(const MobyRecord& m) {
    return dthrow_unit(m.matrix[0].to_host(), m.matrix[1].to_host(), m.matrix[2].to_host());
}

// Two units ahead and one up: where a held orb stays and where it is made.
Ps2Vec dthrow_throw_point(const MobyRecord& m) {
    const std::array<float, 3> u = dthrow_facing(m);
    const DthrowVec p = dthrow_ch::vec(m.position);
    return dthrow_ch::point(p[0] + 2.0f * u[0], p[1] + 2.0f * u[1], p[2] + 2.0f * u[2] + 1.0f, p[3]);
}

// 0.5 along the facing; the fourth lane is the axis's own.
Ps2Vec dthrow_throw_velocity(const MobyRecord& m) {
    const std::array<float, 3> u = dthrow_facing(m);
    return dthrow_ch::point(0.5f * u[0], 0.5f * u[1], 0.5f * u[2], m.matrix[3].to_host());
}

void dthrow_turn_to(ServicesContext& ctx, uint64_t row, const DthrowVec& p) {
    const DthrowVec me = dthrow_pos(ctx.table, row);
    const float a = creature_angle_to(me[0], me[1], p[0], p[1]);
    moby_seek_angle(ctx, row, a, kDthrowTurnRate, kDthrowTurnRate, kDthrowTurnTop, dtp::kTurnSpeed);
}

DthrowVec dthrow_hero_point(const ServicesContext& ctx) {
    if (!ctx.hero_found || ctx.hero_slot >= ctx.table.size()) return {};
    return dthrow_pos(ctx.table, ctx.hero_slot);
}

DthrowVec dthrow_target_point(const ServicesContext& ctx, uint64_t row) {
    const std::optional<uint64_t> target = dthrow_linked(ctx.table, row, dtp::kTargetIndex);
    return target ? dthrow_pos(ctx.table, *target) : DthrowVec{};
}

bool dthrow_wrapped(const MobyArray& t, uint64_t row) { return moby_anim_flag1(t, row) != 0; }

// ---- The hit -------------------------------------------------------------------

// The tick's hit: the entry the slot names when it is this moby's and carries
// one of the live-hit bits; otherwise the slot is cleared and nothing happened.
DamageRecord dthrow_hit_record(ServicesContext& ctx, uint64_t row) {
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, row);
    if (e) {
        const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
        if ((wrapping_cast<uint32_t>(rec.hit_kind) & kDthrowHitBits) != 0) return rec;
    }
    ctx.table[row].damage_slot = 255;
    return none;
}

struct DthrowKnock {
    float speed, mark_apex, mark_landing;
    uint8_t sequence;
};

// The knock-back's launch speeds, marks and heading, then its launch.
void dthrow_launch(ServicesContext& ctx, uint64_t row, const HitReaction& r, const DthrowKnock& k) {
    MobyArray& t = ctx.table;
    const CreatureKnock push = creature_knock_of(r);
    const bool vector = r.record.source_kind != kNoHitKind && r.record.direction_present != 0;
    const float flat = host::sqrt_f32(push.x * push.x + push.y * push.y);
    const bool marked = vector && push.marked;
    dthrow_ch::set_pvar_f32(t, row, dtp::kKnock + 24, marked ? flat * k.speed : k.speed);
    dthrow_ch::set_pvar_f32(t, row, dtp::kKnock + 28, marked ? push.z * k.speed : k.speed);
    dthrow_ch::set_pvar_f32(t, row, dtp::kKnock + 80, k.mark_apex);
    dthrow_ch::set_pvar_f32(t, row, dtp::kKnock + 84, k.mark_landing);
    const float heading = vector ? creature_angle_of(push.x, push.y) : 0.0f;
    creature_jump_start(ctx, row, dtp::kKnock, heading, k.sequence, 1, 0);
}

void dthrow_take_hit(ServicesContext& ctx, uint64_t row, const HitReaction& r) {
    MobyArray& t = ctx.table;
    const float health = dthrow_ch::pvar_f32(t, row, dtp::kHealth) - dthrow_ch::f(r.damage);
    dthrow_ch::set_pvar_f32(t, row, dtp::kHealth, health);
    pvar_write_u32(t, row, dtp::kKnock + 32, 512);
    dthrow_ch::set_pvar_f32(t, row, dtp::kKnock + 40, 0.5f);
    dthrow_ch::set_pvar_f32(t, row, dtp::kKnock + 16, 0.0055555557f);
    dthrow_ch::set_pvar_f32(t, row, dtp::kKnock + 20, 0.0005f);
    pvar_write_u32(t, row, dtp::kKnock + 36, 9);
    pvar_write_u8(t, row, dtp::kKnock + 61, 0);
    const uint32_t code = health <= 0.0f ? 1u : r.step;
    if (code == 1 || code == 2) {
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
        dthrow_launch(ctx, row, r, {0.13333334f, 4.0f, 10.0f, 6});
        t[row].state = 8;
        pvar_write_u8(t, row, dtp::kFlash + 7, 240);
        dadurude_thrower_drop_orb(ctx, row);  // nothing held: only the slot cleared
        moby_on_destroyed(ctx, row, 0, -1);
    } else if (code == 9 || code == 10) {
        pvar_write_u8(t, row, dtp::kFlash + 7, 250);
    } else if (code >= 3 && code <= 8) {
        dthrow_launch(ctx, row, r, {0.06666667f, 3.0f, 6.0f, 5});
        t[row].state = 7;
        pvar_write_u8(t, row, dtp::kFlash + 7, 120);
        dadurude_thrower_drop_orb(ctx, row);  // nothing held: only the slot cleared
        // Raised by 60 ticks; a countdown the level set near its top stays at
        // its largest value rather than overflowing.
        const uint32_t c = pvar_read_u32(t, row, dtp::kCountdown);
        pvar_write_u32(t, row, dtp::kCountdown,
                       saturating_add(c, wrapping_cast<uint32_t>(dthrow_ch::scaled_frames(ctx, 60))));
    }
    creature_flash_start(ctx, row, dtp::kFlash);
}

void dthrow_hits(ServicesContext& ctx, uint64_t row) {
    HitReaction r;
    creature_hit_react(r, ctx, row, dthrow_hit_record(ctx, row), dtp::kHealth, 0, 4);
    if (r.response != 1 && ctx.table[row].state != 8) dthrow_take_hit(ctx, row, r);
    ctx.table[row].damage_slot = 255;
    creature_flash_tick(ctx, row, dtp::kFlash);
}

// ---- The target ----------------------------------------------------------------

void dthrow_find_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    dthrow_ch::set_pvar_f32(t, row, dtp::kRange, kDthrowSight);
    const int32_t territory = dthrow_ch::pvar_i32(t, row, dtp::kTerritory);
    const bool valid = region_index_valid(ctx.game, territory);
    TargetPick pick;
    creature_find_target(pick, ctx, row, kDthrowSight, {}, valid ? 1u : 0u, territory);
    pvar_write_vec4(t, row, dtp::kTarget, pick.position);
    pvar_write_vec4(t, row, dtp::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, row, dtp::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, row, dtp::kTarget + 48, pick.aim_point_alt);
    pvar_write_u32(t, row, dtp::kTargetIndex, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    uint32_t code = pick.mode;
    if (code != kDthrowNoTarget) {
        const DthrowVec me = dthrow_pos(t, row), at_point = dthrow_ch::vec(pick.position);
        if (dthrow_ch::flat_gap(me, at_point) > kDthrowSight || dthrow_ch::abs_by_compare(me[2] - at_point[2]) > 3.0f)
            code = kDthrowNoTarget;
    }
    pvar_write_u32(t, row, dtp::kTargetCode, code);
    if (pvar_read_u32(t, row, dtp::kTargetIndex) == 0)
        pvar_write_u32(t, row, dtp::kTargetIndex, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
}

// ---- The states ----------------------------------------------------------------

void dthrow_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_write_u16(t, row, 36, 3);
    dthrow_ch::set_pvar_f32(t, row, dtp::kHealth, 3.0f);
    pvar_write_u8(t, row, 40, 2);
    pvar_write_u8(t, row, 42, 6);
    pvar_write_u8(t, row, 88, 8);
    pvar_write_u8(t, row, 90, 8);
    t[row].state = 3;
    dadurude_thrower_play(ctx, row, 0);
    if (pvar_read_u32(t, row, dtp::kParked) == 0) return;
    t[row].state = 1;
    const int32_t path = dthrow_ch::pvar_i32(t, row, dtp::kStartPath);
    Ps2Vec first{};
    if (region_index_valid(ctx.game, path)) {
        const PathPoints& points = at(ctx.game.path_table, static_cast<uint64_t>(path));
        if (!points.empty()) first = points.front();
    }
    t[row].position = first;
}

void dthrow_destroy(ServicesContext& ctx, uint64_t row, bool dying) {
    const Ps2Vec at_point = ctx.table[row].position;
    if (dying) {
        spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 1.0f, 10.0f, row, at_point, -1);
        moby_on_destroyed(ctx, row, 0, -1);
    } else {
        moby_on_destroyed(ctx, row, 0, -1);
        spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 0.5f, 10.0f, row, at_point, -1);
    }
    despawn_moby(ctx, row);
}

void dthrow_knocked_back(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, row, dtp::kKnock);
    if ((r & (jump_bits::kLanded | jump_bits::kAnimEnded)) != 0) {
        const int32_t territory = dthrow_ch::pvar_i32(t, row, dtp::kTerritory);
        const DthrowVec p = dthrow_pos(t, row);
        if (region_index_valid(ctx.game, territory) &&
            region_contains(ctx, static_cast<uint64_t>(territory), p[0], p[1])) {
            t[row].state = 3;
            dadurude_thrower_play(ctx, row, 0);
        } else {
            dthrow_destroy(ctx, row, false);
        }
    } else if ((r & (0x20u | jump_bits::kOutsideOrContact)) != 0) {
        dthrow_destroy(ctx, row, false);
    }
}

void dthrow_states(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case 0: dthrow_start(ctx, row); break;
        case 3:
            dthrow_turn_to(ctx, row, dthrow_hero_point(ctx));
            if (pvar_read_u32(t, row, dtp::kTargetCode) != kDthrowNoTarget) {
                t[row].state = 4;
                dadurude_thrower_play(ctx, row, 2);
            }
            break;
        case 4:
            dthrow_turn_to(ctx, row, dthrow_target_point(ctx, row));
            if (anim_frame_reached(ctx, row, 15.0f)) {
                const auto [spawned, orb] = dadurude_thrower_spawn_orb(ctx, row, dthrow_throw_point(t[row]), 5);
                pvar_write_u32(t, row, dtp::kHeldOrb, spawned ? wrapping_cast<uint32_t>(orb + 1) : 0u);
            } else if (dthrow_wrapped(t, row)) {
                t[row].state = 5;
                dadurude_thrower_play(ctx, row, 3);
            }
            break;
        case 5: {
            dthrow_turn_to(ctx, row, dthrow_target_point(ctx, row));
            const std::optional<uint64_t> orb = dthrow_linked(t, row, dtp::kHeldOrb);
            if (orb && anim_frame_reached(ctx, row, 33.0f)) {
                dadurude_thrower_launch_orb(ctx, *orb, dthrow_throw_velocity(t[row]));
                pvar_write_u32(t, row, dtp::kHeldOrb, 0);
            }
            if (dthrow_wrapped(t, row)) {
                t[row].state = 6;
                dadurude_thrower_play(ctx, row, 4);
            }
            break;
        }
        case 6:
            if (dthrow_wrapped(t, row)) {
                t[row].state = 3;
                dadurude_thrower_play(ctx, row, 0);
            }
            break;
        case 7: dthrow_knocked_back(ctx, row); break;
        case 8: {
            const uint32_t r = creature_jump_step(ctx, row, dtp::kKnock);
            if ((r & (0x20u | jump_bits::kAnimEnded | jump_bits::kOutsideOrContact)) != 0) dthrow_destroy(ctx, row, true);
            break;
        }
        default: break;  // 1 and 2 parked; 9 and above nothing
    }
}

// ---- The orb -------------------------------------------------------------------

// A glow of the orb: counted first; nothing more without a particle system;
// a refusal counted as a failed spawn.
void dorb_glow(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position, uint32_t colour, uint8_t spin) {
    particle_type_count(ctx.game, 59);
    if (ctx.particles == nullptr) return;
    const auto [spawned, slot] =
        moby_routines(ctx).particles->particle_type59_spawn(*ctx.particles, size, position, colour, spin, {53, 1, 2, 0});
    (void)slot;
    if (!spawned) particle_spawn_failed(ctx.game);
}

// The four glows on the side away from the camera, 0.3 to 0.6 from the centre.
void dorb_glows(ServicesContext& ctx, uint64_t orb) {
    MobyArray& t = ctx.table;
    const DthrowVec p = dthrow_pos(t, orb), eye = dthrow_ch::vec(ctx.view_position);
    const std::array<float, 3> u = dthrow_unit(eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]);
    const std::array<float, 3> d{-0.3f * u[0], -0.3f * u[1], -0.3f * u[2]};
    std::array<float, 3> q{p[0] + d[0], p[1] + d[1], p[2] + d[2]};
    const float factor = dthrow_ch::pvar_f32(t, orb, dop::kGlowFactor);
    for (uint64_t i = 0; i < 4; ++i) {
        const uint32_t colour =
            rgba_lerp_ps2(dthrow_ch::w(static_cast<float>(i) * 0.333f), 0x50000080u, 0x50007070u);
        const uint8_t spin = wrapping_cast<uint8_t>(dthrow_ch::pvar_u8(t, orb, dop::kGlowSpin + i) +
                                                    dthrow_ch::pvar_u8(t, orb, dop::kGlowStep + i));
        pvar_write_u8(t, orb, dop::kGlowSpin + i, spin);
        const float size = static_cast<float>(dthrow_ch::pvar_u8(t, orb, dop::kGlowSize + i)) * factor * 0.025f;
        dorb_glow(ctx, dthrow_ch::w(size), dthrow_ch::point(q[0], q[1], q[2], p[3]), colour, spin);
        for (size_t k = 0; k < 3; ++k) q[k] += d[k] / 3.0f;
    }
}

// v moves toward the target by target / n, taking it within one step.
float dorb_toward(float v, float target, int32_t n) {
    const float step = target / static_cast<float>(n);
    const float gap = target - v;
    if (dthrow_ch::abs_by_compare(gap) <= dthrow_ch::abs_by_compare(step)) return target;
    return gap > 0.0f ? v + dthrow_ch::abs_by_compare(step) : v - dthrow_ch::abs_by_compare(step);
}

void dorb_held(ServicesContext& ctx, uint64_t orb) {
    MobyArray& t = ctx.table;
    if (dthrow_ch::pvar_i32(t, orb, dop::kTimer) > 1) {
        pvar_write_u32(t, orb, dop::kTimer, wrapping_cast<uint32_t>(dthrow_ch::pvar_i32(t, orb, dop::kTimer) - 1));
    } else {
        pvar_write_u32(t, orb, dop::kTimer, 0);
        const int32_t n = dthrow_ch::scaled_frames(ctx, 20);
        const float target = ctx.classes.template_scale(kDadurudeThrowerOrbClass);
        t[orb].scale = dthrow_ch::w(dorb_toward(dthrow_ch::f(t[orb].scale), target, n));
        dthrow_ch::set_pvar_f32(t, orb, dop::kGlowFactor,
                                dorb_toward(dthrow_ch::pvar_f32(t, orb, dop::kGlowFactor), 2.0f, n));
    }
    if (dthrow_ch::pvar_i32(t, orb, dop::kKeepAlive) > 1) {
        pvar_write_u32(t, orb, dop::kKeepAlive,
                       wrapping_cast<uint32_t>(dthrow_ch::pvar_i32(t, orb, dop::kKeepAlive) - 1));
        return;
    }
    pvar_write_u32(t, orb, dop::kKeepAlive, 0);
    despawn_moby(ctx, orb);
}

void dorb_sparks(ServicesContext& ctx, uint64_t orb) {
    Ps2Vec a{}, b{};
    ps2_rand_direction(ctx.seed, dthrow_ch::w(0.016666668f), dthrow_ch::w(0.050000004f), a);
    ps2_rand_direction(ctx.seed, dthrow_ch::w(0.016666668f), dthrow_ch::w(0.050000004f), b);
    const uint32_t c1 = rgba_lerp_ps2(ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne), 0x8000ffffu, 0x800020ffu);
    const uint32_t c2 = rgba_lerp_ps2(ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne), 0x8000ffffu, 0x800020ffu);
    Type02Params s;
    s.position = ctx.table[orb].position;
    s.velocity = {a.x, a.y, a.z};
    s.start_size = dthrow_ch::w(0.2f);
    s.end_velocity = {b.x, b.y, b.z};
    s.end_size = dthrow_ch::w(0.1f);
    s.start_colour = c1;
    s.end_colour = c2;
    s.time_a = 10;
    s.time_b = 10;
    s.time_c = 10;
    s.options = 0x10008;
    spawn_particle_type02(ctx, s);
}

void dorb_fly(ServicesContext& ctx, uint64_t orb) {
    MobyArray& t = ctx.table;
    dorb_sparks(ctx, orb);
    const Ps2Vec from = t[orb].position;
    const DthrowVec p = dthrow_ch::vec(from), v = dthrow_ch::pvar_vec(t, orb, dop::kVelocity);
    const Ps2Vec to = dthrow_ch::words({p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]});
    t[orb].position = to;
    const int32_t left = dthrow_ch::pvar_i32(t, orb, dop::kTimer);
    if (left > 1) {
        pvar_write_u32(t, orb, dop::kTimer, wrapping_cast<uint32_t>(left - 1));
        if (!collision_segment_hit(ctx, from, to, 0, 1, orb)) {
            const std::optional<uint64_t> thrower = dthrow_linked(t, orb, dop::kThrower);
            const std::vector<uint64_t> met = dthrow_ch::objects_near(ctx, dthrow_ch::w(0.333f), to, 0,
                                                                      thrower ? 1u : 0u, thrower.value_or(0));
            if (met.empty()) return;
        }
    } else {
        pvar_write_u32(t, orb, dop::kTimer, 0);
    }
    explode_at(ctx, kDadurudeThrowerOrbBlast, orb, to, 0);
    despawn_moby(ctx, orb);
}

// The spawn's ring: fifty sparks that reach the orb's centre together.
void dorb_ring(ServicesContext& ctx, uint64_t orb) {
    const int32_t n = dthrow_ch::scaled_frames(ctx, 26);
    const float inverse = 1.0f / static_cast<float>(n);
    for (int k = 0; k < 50; ++k) {
        const float r = dthrow_ch::f(ps2_rand_float(ctx.seed, dthrow_ch::w(2.5f), dthrow_ch::w(3.0f)));
        const float a = dthrow_ch::f(ps2_rand_angle(ctx.seed));
        const MobyRecord& m = ctx.table[orb];
        const std::array<float, 3> r1{m.matrix[4].to_host(), m.matrix[5].to_host(), m.matrix[6].to_host()};
        const std::array<float, 3> r2{m.matrix[8].to_host(), m.matrix[9].to_host(), m.matrix[10].to_host()};
        const float l1 = host::sqrt_f32((r1[0] * r1[0] + r1[1] * r1[1]) + r1[2] * r1[2]);
        const float l2 = host::sqrt_f32((r2[0] * r2[0] + r2[1] * r2[1]) + r2[2] * r2[2]);
        const float k1 = l1 == 0.0f ? 0.0f : host::sin_f32(a) * r / l1;
        const float k2 = l2 == 0.0f ? 0.0f : host::cos_f32(a) * r / l2;
        std::array<float, 3> o{};
        for (size_t i = 0; i < 3; ++i) o[i] = r1[i] * k1 + r2[i] * k2;
        const DthrowVec p = dthrow_ch::vec(m.position);
        Type02Params s;
        s.position = dthrow_ch::point(p[0] - o[0], p[1] - o[1], p[2] - o[2], p[3]);
        s.velocity = {dthrow_ch::w(o[0] * inverse), dthrow_ch::w(o[1] * inverse), dthrow_ch::w(o[2] * inverse)};
        s.start_size = dthrow_ch::w(0.1f);
        s.end_velocity = s.velocity;
        s.end_size = dthrow_ch::w(0.5f);
        s.start_colour = 0x4000a0ffu;
        s.end_colour = 0x800040ffu;
        s.time_a = 5;
        s.time_b = 20;
        s.time_c = 1;
        s.options = 0x10008;
        spawn_particle_type02(ctx, s);
    }
}

}  // namespace

void dadurude_thrower_play(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    anim_unless_current(ctx, row, sequence, 10);
}

void dadurude_thrower_drop_orb(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint64_t> orb = dthrow_linked(ctx.table, row, dtp::kHeldOrb);
    if (orb) despawn_moby(ctx, *orb);
    pvar_write_u32(ctx.table, row, dtp::kHeldOrb, 0);
}

std::pair<bool, uint64_t> dadurude_thrower_spawn_orb(ServicesContext& ctx, uint64_t thrower, const Ps2Vec& point,
                                                     int32_t delay) {
    const SlotSpawn s = spawn_moby(ctx, kDadurudeThrowerOrbClass);
    if (!s.taken) return {false, 0};
    MobyArray& t = ctx.table;
    {
        const MobyRecord& from = t[thrower];
        MobyRecord& m = t[s.slot];
        m.spawn_mark = 64;
        m.activation_distance = 255;
        m.always_active = 1;
        m.scale = ps2::kZero;
        m.state = 1;
        m.render_word = from.render_word;
        m.colour = from.colour;
        m.position = point;
        m.rotation = from.rotation;
        // The block grown to 128 bytes, then every byte of it cleared.
        m.pvars.assign(std::max<size_t>(m.pvars.size(), dop::kBlock), 0);
    }
    pvar_write_u32(t, s.slot, dop::kThrower, wrapping_cast<uint32_t>(thrower + 1));
    pvar_write_u32(t, s.slot, dop::kTimer, wrapping_cast<uint32_t>(dthrow_ch::scaled_frames(ctx, delay)));
    pvar_write_u32(t, s.slot, dop::kKeepAlive, kDthrowOrbKeepAlive);
    {
        MobyRecord& m = t[s.slot];
        const auto angle = [](Ps2Float v) { return dthrow_ch::w(dthrow_ch::finite_or_limit(dthrow_ch::f(v))); };
        const Ps2Mat34 rows =
            formats::euler_to_matrix(angle(t[thrower].rotation.x), angle(t[thrower].rotation.y),
                                     angle(t[thrower].rotation.z));
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 4; ++c) m.matrix[4 * r + c] = rows[r][c];
    }
    static constexpr std::array<uint8_t, 4> kSteps{1, 255, 1, 255};
    for (uint64_t k = 0; k < 4; ++k) {
        const uint32_t seed = rand_next(ctx.seed);
        pvar_write_u8(t, s.slot, dop::kGlowSpin + k, static_cast<uint8_t>(rand_field15(seed) % 255u));
        pvar_write_u8(t, s.slot, dop::kGlowStep + k, kSteps[k]);
        pvar_write_u8(t, s.slot, dop::kGlowSize + k, static_cast<uint8_t>(10 * (k + 1)));
    }
    dorb_ring(ctx, s.slot);
    return {true, s.slot};
}

void dadurude_thrower_launch_orb(ServicesContext& ctx, uint64_t orb, const Ps2Vec& velocity) {
    MobyArray& t = ctx.table;
    t[orb].state = 2;
    pvar_write_vec4(t, orb, dop::kVelocity, velocity);
    pvar_write_u32(t, orb, dop::kTimer, wrapping_cast<uint32_t>(dthrow_ch::scaled_frames(ctx, 60)));
}

void dadurude_thrower_orb_update(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < dop::kMinimum) return;
    dorb_glows(ctx, row);
    switch (ctx.table[row].state) {
        case 1: dorb_held(ctx, row); break;
        case 2: dorb_fly(ctx, row); break;
        default: break;
    }
}

void dadurude_thrower_creature_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dtp::kBlock) return;
    const uint32_t countdown = pvar_read_u32(t, row, dtp::kCountdown);
    pvar_write_u32(t, row, dtp::kCountdown, countdown > 1 ? countdown - 1 : 0u);
    t[row].scale = dthrow_ch::w(2.0f * ctx.classes.template_scale(t[row].class_id));
    if (const std::optional<uint64_t> orb = dthrow_linked(t, row, dtp::kHeldOrb)) {
        t[*orb].position = dthrow_throw_point(t[row]);
        if (t[*orb].pvars.size() >= dop::kMinimum)
            pvar_write_u32(t, *orb, dop::kKeepAlive, kDthrowOrbKeepAlive);
    }
    dthrow_hits(ctx, row);
    dthrow_find_target(ctx, row);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, row, 0, row, dtp::kJoint);
    if (t[row].always_active != 0 && creature_distance_to_view(ctx, row) < 28.0f) {
        moby_ground_band(ctx, row);
        t[row].shadow_byte = 22;
    }
    dthrow_states(ctx, row);
}

}  // namespace qz::game
