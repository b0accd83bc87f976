/*
 * Creates, aims and releases the four objects the gloves throw. Each spawn takes a moby from the
 * game and prepares its private bytes, directly or through GloveObjects; the matching aim turns
 * the hero's pose and the pad into a launch velocity kept in those bytes; the release reads it
 * back, adds the velocity of moving ground, tests for a wall near the hand and sets the object
 * going. The private bytes are thus the link between the three steps: bomb, mine and canister keep
 * the velocity at byte 0, the decoy at byte 16. Aim and release index the table with the row they
 * are given, so it must be a live one from the spawn.
 */
#include "qz-game/src/hero/gloves/glove_throw.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/hero/gloves/decoy_tilt.hpp"

namespace qz::game {

using formats::ps2_flush_zero;

namespace {

constexpr float kGlovePi = 3.14159274f;
constexpr float kGloveTwoPi = 6.28318548f;
constexpr float kGloveFifty = 0.87266463f;  // 50 degrees
// How far the short throws start below the common hand point.
constexpr float kGloveDrop = 0.099999994f;
// Either bit is enough for gl_look to answer true.
constexpr uint32_t kGloveLookButtons = 0x05;
// An offset into the bomb's private bytes, not a value: the release writes 1 there when a wall
// stands between hero and hand.
constexpr uint8_t kBombWallByte = 104;

// Record values come in through here, so the plain float maths below works on loaded and flushed
// numbers. gl_store goes the other way without a flush, which is why glove_probe flushes its own
// end points.
float gl_load(Ps2Float x) { return ps2_flush_zero(camera_load(x)).to_host(); }
GlovePoint gl_point(const std::array<Ps2Float, 3>& v) { return {gl_load(v[0]), gl_load(v[1]), gl_load(v[2])}; }
GlovePoint gl_point(const Ps2Vec& v) { return {gl_load(v.x), gl_load(v.y), gl_load(v.z)}; }
HeroVec3 gl_store(const GlovePoint& p) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2])};
}
Ps2Vec gl_vec(const GlovePoint& p, Ps2Float w = ps2::kZero) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2]), w};
}
float gl_flat(float x, float y) { return host::sqrt_f32(x * x + y * y); }

// The folded difference of two headings, in [0, pi].
float gl_heading_gap(float a, float b) {
    // The fold is right only while both headings lie in [-pi, pi], as atan2 gives them. Headings
    // 3.0 and -3.0 differ by 6.0, which folds to about 0.283.
    const float n = std::fabs(a - b);
    return n >= kGlovePi ? kGloveTwoPi - n : n;
}

// Writes byte by byte, lowest first, so the layout doesn't depend on the host: 300 becomes 2C 01
// 00 00. The access is checked, so the block must already reach offset + 4.
void gl_put_u32(MobyRecord& m, size_t offset, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) qz::at(m.pvars, offset + i) = wrapping_cast<uint8_t>(v >> (8 * i));
}
void gl_put_u16(MobyRecord& m, size_t offset, uint16_t v) {
    for (size_t i = 0; i < 2; ++i) qz::at(m.pvars, offset + i) = wrapping_cast<uint8_t>(v >> (8 * i));
}
void gl_put_f32(MobyRecord& m, size_t offset, float v) { gl_put_u32(m, offset, Ps2Float::from_host(v).bits); }
void gl_put_i32(MobyRecord& m, size_t offset, int32_t v) { gl_put_u32(m, offset, wrapping_cast<uint32_t>(v)); }

// Grows only: existing bytes stay and new ones are zero, so a class that made a larger block keeps
// it.
void gl_extend(MobyRecord& m, size_t size) {
    if (m.pvars.size() < size) m.pvars.resize(size, 0);
}

// Four floats from the private bytes at `offset`.
std::array<float, 4> gl_vel4(const MobyRecord& m, size_t offset) {
    return {glove_pvar_f32(m, offset), glove_pvar_f32(m, offset + 4), glove_pvar_f32(m, offset + 8),
            glove_pvar_f32(m, offset + 12)};
}
void gl_put_vel4(MobyRecord& m, size_t offset, const std::array<float, 4>& v) {
    for (size_t i = 0; i < 4; ++i) gl_put_f32(m, offset + 4 * i, qz::at(v, i));
}
// A velocity into bytes offset..offset+11 and zero into the w word, the
// block first grown to `size`.
void gl_put_velocity(MobyRecord& m, size_t size, size_t offset, const GlovePoint& v) {
    gl_extend(m, size);
    gl_put_vel4(m, offset, {v[0], v[1], v[2], 0.0f});
}

// Keeps the w word the moby already has.
void gl_set_position(MobyRecord& m, const GlovePoint& p) { m.position = gl_vec(p, m.position.w); }

GlovePoint gl_aim_direction(const HeroRecord& hero) { return gl_point(hero.equipment.aim.aim_vector); }
// Gives 0 for a direction with no horizontal part.
float gl_facing(const GlovePoint& d) { return host::atan2_f32(d[1], d[0]); }
float gl_yaw(const HeroRecord& hero) { return gl_load(hero.rotation.z); }
// Without a pad the answer is false, so the gloves fall back to their unaided aim.
bool gl_look(const ItemTickInfo& tick) { return tick.env.pad && (tick.env.pad->buttons & kGloveLookButtons) != 0; }
uint8_t gl_gold(const HeroRecord& hero, size_t item) { return qz::at(hero.equipment.aim.item_upgrade, item); }

GlovePoint gl_moby_position(const MobyArray& mobys, uint64_t row) { return gl_point(mobys[row].position); }

SpawnedMoby gl_spawn(MobyArray& mobys, const GloveCall& call, uint16_t class_id) {
    // A negative frame is raised to 0 first, as the spawn takes an unsigned number.
    return call.game.spawn_class_moby(mobys, class_id, narrow<uint64_t>(std::max(call.tick.frame, 0)));
}

// Two spin rates of 1 to 3 degrees a tick.
std::pair<float, float> gl_spin_rates(uint32_t& seed) {
    const Ps2Float lo = Ps2Float::from_host(0.017453294f);
    const Ps2Float hi = Ps2Float::from_host(0.05235988f);
    // Two separate statements fix the order of the draws; swapping them would change which rate
    // gets which number from the shared seed.
    const float a = ps2_rand_float(seed, lo, hi).to_host();
    const float b = ps2_rand_float(seed, lo, hi).to_host();
    return {a, b};
}

// The short throws' start, target and velocity into the object.
void gl_short_throw(HeroRecord& hero, MobyRecord& object, const ItemTickInfo& tick, size_t size, size_t offset,
                    GlovePoint& start) {
    // The arc is judged against the hero's yaw, while the target came from the aim vector or the
    // camera. When these differ by more than 50 degrees, throw_arc drops the target and throws
    // straight ahead.
    const GloveShortAim a = glove_short_aim(hero, tick);
    start = a.start;
    gl_put_velocity(object, size, offset, throw_arc(kShortThrowGravity, a.range, gl_yaw(hero), a.start, a.target));
}

GlovePoint gl_velocity3(const MobyRecord& m, size_t offset) {
    return {glove_pvar_f32(m, offset), glove_pvar_f32(m, offset + 4), glove_pvar_f32(m, offset + 8)};
}

}  // namespace

// ---- Private words ------------------------------------------------------------------

uint32_t glove_pvar_u32(const MobyRecord& m, size_t offset) {
    uint32_t v = 0;
    // Each byte is widened to unsigned before the shift; a plain int would overflow when a top
    // byte of 128 or more moves up by 24.
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{qz::at(m.pvars, offset + i)} << (8 * i);
    return v;
}
uint16_t glove_pvar_u16(const MobyRecord& m, size_t offset) {
    return wrapping_cast<uint16_t>(qz::at(m.pvars, offset) | uint32_t{qz::at(m.pvars, offset + 1)} << 8);
}
float glove_pvar_f32(const MobyRecord& m, size_t offset) { return Ps2Float::from_bits(glove_pvar_u32(m, offset)).to_host(); }

// ---- Shared routines ------------------------------------------------------------------

GlovePoint throw_arc(float g, float r, float facing, const GlovePoint& s, GlovePoint t) {
    // 1. Pull the target in to the range.
    const GlovePoint d = hv::sub(t, s);
    // The range is measured in three dimensions here, while the flight time further down uses the
    // horizontal distance only.
    const float distance = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (distance > r) t = distance != 0.0f ? hv::add(s, hv::scale(d, (r - 0.01f) / distance)) : s;
    // 2.
    float a = host::atan2_f32(t[1] - s[1], t[0] - s[0]);
    // The remainder lies within one full turn either way and the two folds bring it into [-pi,
    // pi]. Facing 3.0 with a target at -3.0 gives 6.0, then about -0.283: some 16 degrees, well
    // inside the limit.
    float m = host::fmod_f32(facing - a, kGloveTwoPi);
    if (m > kGlovePi) m -= kGloveTwoPi;
    if (m < -kGlovePi) m += kGloveTwoPi;
    // 3. Too far off the facing or too near: straight ahead.
    if (std::fabs(m) > kGloveFifty || gl_flat(t[0] - s[0], t[1] - s[1]) < 1.5f) {
        a = facing;
        t[0] = 1.5f * host::cos_f32(facing) + s[0];
        t[1] = 1.5f * host::sin_f32(facing) + s[1];
        t[2] = s[2];
    }
    // 4. Ticks of flight and the vertical speed that meets the target.
    const float n = gl_flat(t[0] - s[0], t[1] - s[1]) / kThrowSpeed;
    const float vz = n == 0.0f ? 0.0f : -(n * g * n * -0.5f + (s[2] - t[2])) / n;
    // 5.
    const float cap = g * (r / kThrowSpeed) * 0.5f;
    return {host::cos_f32(a) * kThrowSpeed, host::sin_f32(a) * kThrowSpeed, vz < cap ? vz : cap};
}

// Finds where a 45 degree throw with level range r would cross the line of view. Without a camera
// nothing is found and the callers keep their straight-ahead target.
GloveAim glove_view_target(const ItemTickInfo& tick, float r, float g) {
    if (!tick.env.camera_present) return {};
    const GlovePoint c = gl_point(tick.env.camera_eye);
    const GlovePoint v = gl_point(tick.env.camera_rows[0]);
    const float yaw = host::atan2_f32(v[1], v[0]);
    // Limits the view to 80 degrees down and 34 degrees up.
    const float pitch = std::clamp(host::atan2_f32(v[2], gl_flat(v[0], v[1])), -1.3962634f, 0.5934119f);
    float across = r * host::cos_f32(pitch);
    // Keeps the division below away from zero.
    if (across == 0.0f) across = 0.01f;
    // The slope of the view, rise per unit of horizontal distance.
    const float k = r * host::sin_f32(pitch) / across;
    const float s = host::sqrt_f32(r * g * 0.5f);
    // This comes to (1 - k) * r. A level view gives r, a view 45 degrees down (k = -1) gives 2r,
    // and one at the upper limit of 34 degrees only about 0.33r.
    const float distance = (1.0f - k) * (s + s) * s / g;
    if (distance <= 0.0f) return {};
    // The distance counts horizontally; the third component adds the rise that belongs to it, so
    // the whole vector is longer than the distance on a slope.
    const GlovePoint e = hv::scale({host::cos_f32(yaw), host::sin_f32(yaw), k}, distance);
    if (tick.env.world) {
        const CollisionResult hit = hero_ray_query(*tick.env.world, gl_store(c), gl_store(hv::add(c, e)), 2);
        if (hit.kind != kHitNone) return {true, gl_point(hit.point)};
    }
    // The far point mainly gives a direction, since throw_arc and the mine's aim pull a target
    // beyond the range back in.
    return {true, hv::add(c, hv::scale(e, 5.0f))};
}

GlovePoint glove_aim_start(const HeroRecord& hero) {
    const GlovePoint p = gl_point(hero.position);
    const GlovePoint d = gl_aim_direction(hero);
    // The hand lies to one side of the aim heading. For heading 0 the offset is about 0.80 along
    // x, -0.30 along y and 0.49 up.
    const float h = host::atan2_f32(d[1], d[0]) - 0.361968f;
    return {p[0] + host::cos_f32(h) * 0.859039f, p[1] + host::sin_f32(h) * 0.859039f, p[2] + 0.49082f};
}

// Works out the aim and also touches the hero: the bomb's lock is dropped, except while looking
// with no board lock, where it is left as it was.
GloveShortAim glove_short_aim(HeroRecord& hero, const ItemTickInfo& tick) {
    GlovePoint start = glove_aim_start(hero);
    start[2] = start[2] - kGloveDrop;
    const GlovePoint d = gl_aim_direction(hero);
    GloveBlock& g = hero.equipment.gloves;
    if (gl_look(tick)) {
        GloveShortAim a{start, hv::add(start, hv::scale(d, 3.5f)), 3.5f};
        if (hero.equipment.aim.board_lock == 0) {
            // The view target replaces the straight one only when found; the range stays 3.5
            // either way, so the arc still pulls a far point in.
            const GloveAim v = glove_view_target(tick, 3.5f, kShortThrowGravity);
            if (v.found) a.target = v.point;
        } else {
            g.bomb_locked = 0;
        }
        return a;
    }
    g.bomb_locked = 0;
    return {start, hv::add(start, hv::scale(d, 2.5f)), 2.5f};
}

// Walks the list once and keeps the nearest target that passes all tests. The cheap distance and
// rise tests come first and the ray query last, so a ray is cast only for a target that would
// become the new best.
GloveTarget bomb_target_search(const GloveSearchLimits& limits, const MobyArray& mobys,
                               std::span<const uint64_t> targets, const GlovePoint& start, float facing,
                               const GloveSight& sight) {
    GloveTarget result;
    float best = limits.best;
    for (const uint64_t row : targets) {
        if (row >= mobys.size()) continue;
        const MobyRecord& m = mobys[row];
        // Four bytes are needed because the first private word is read next.
        if (m.state >= 128 || (m.flags & 0x1000) == 0 || (m.flags & 0x20) == 0 || m.pvars.size() < 4) continue;
        // The first word is itself an offset into the private bytes. The block behind it must hold
        // at least 20 bytes, as its float at 16 is the height to aim at above the moby's position;
        // an offset of 0 means there is no such block.
        const uint64_t o = glove_pvar_u32(m, 0);
        if (o == 0 || m.pvars.size() < o + 20) continue;
        GlovePoint aim = gl_point(m.position);
        aim[2] += glove_pvar_f32(m, narrow<size_t>(o) + 16);
        const float dx = aim[0] - start[0];
        const float dy = aim[1] - start[1];
        const float h = gl_flat(dx, dy);
        const float rise = aim[2] - start[2];
        // Both cones ask for a distance below the best: the angles are only
        // worked out for a target that can still win.
        if (!(h < best) || !(rise < limits.max_rise)) continue;
        const float a = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
        const float n = gl_heading_gap(facing, a);
        // With the default limits a target 10 away must be within 45 degrees of the facing, while
        // one 3 away may be up to 90 degrees off.
        const bool in_cone =
            n < limits.wide_cone || (n >= limits.wide_cone && h < limits.near_distance && n < limits.near_cone);
        if (!in_cone) continue;
        const float elevation = rise == 0.0f && h == 0.0f ? 0.0f : host::atan2_f32(rise, h);
        if (!(elevation < limits.max_elevation)) continue;
        // A hit on the way from the camera to the aim point rules the target out. Without a world
        // or a camera the target counts as seen.
        if (sight.world && sight.camera &&
            hero_ray_query(*sight.world, gl_store(sight.camera_position), gl_store(aim), 6).kind != kHitNone)
            continue;
        result = {true, row, aim, a};
        // Lowered only here, after the last test, so a rejected near target can't shut out a
        // farther one that passes.
        best = h;
    }
    return result;
}

// The normal is passed on as the query gives it, without scaling; glove_bounce brings it to unit
// length itself.
GloveHit glove_probe(MobyArray& mobys, uint64_t skip, const CollisionWorld* world, GameServices& game,
                     const GlovePoint& from, const GlovePoint& to) {
    const auto flushed = [](const GlovePoint& p) {
        return Ps2Vec{ps2_flush_zero(Ps2Float::from_host(p[0])), ps2_flush_zero(Ps2Float::from_host(p[1])),
                      ps2_flush_zero(Ps2Float::from_host(p[2])), ps2::kZero};
    };
    const SegmentQueryHit q = game.query_segment_full(mobys, flushed(from), flushed(to), 0, 1, skip);
    if (q.kind == kHitNone) return {};
    // All ones in the low 32 bits stand for the world. The point and normal then come from a
    // second query against it, and with no world, or no hit there, the probe reports nothing.
    if ((q.kind & 0xFFFFFFFFu) == 0xFFFFFFFFu) {
        if (!world) return {};
        const CollisionResult w = hero_ray_query(*world, gl_store(from), gl_store(to), 0);
        if (w.kind == kHitNone) return {};
        return {true, gl_point(w.point), gl_point(w.normal)};
    }
    return {true, gl_point(q.point), gl_point(q.normal)};
}

void glove_bounce(MobyRecord& object, const GlovePoint& hit, const GlovePoint& n, float push) {
    const float length = host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    std::array<float, 4> v = gl_vel4(object, 0);
    // A zero normal gives no direction to reflect in or push along, so the object stops at the hit
    // point and is only slowed.
    if (length == 0.0f) {
        gl_set_position(object, hit);
        for (float& c : v) c *= 0.6f;
    } else {
        const GlovePoint u = hv::scale(n, 1.0f / length);
        gl_set_position(object, hv::add(hit, hv::scale(u, push)));
        const float dot = v[0] * u[0] + v[1] * u[1] + v[2] * u[2];
        // Reflects and damps in one step: speed 1 along x against a normal of -1 along x gives a
        // dot of -1, a reflected -1 and a final -0.6.
        for (size_t i = 0; i < 3; ++i) qz::at(v, i) = (qz::at(v, i) - 2.0f * dot * qz::at(u, i)) * 0.6f;
        v[3] *= 0.6f;
    }
    gl_put_vel4(object, 0, v);
}

// The mover's private block only decides whether the carry counts; the velocity itself comes from
// the hero's ride_carry. An empty result means there is nothing to add.
std::optional<GlovePoint> glove_carried_velocity(const HeroRecord& hero, const MobyArray& mobys, bool bomb) {
    bool carried = false;
    if (hero.riding == 1 && hero.ride_mover < mobys.size()) {
        const MobyRecord& g = mobys[hero.ride_mover];
        if ((g.flags & 0x20) != 0 && g.pvars.size() >= 12) {
            // The word at 8 is an offset to a block that must have 64 bytes inside the mover's
            // private bytes; 0 means none.
            const uint64_t v = glove_pvar_u32(g, 8);
            carried = v >= 1 && g.pvars.size() >= v + 64;
        }
    }
    // For the bomb alone, this hero state counts as carried even without a mover.
    if (bomb && hero.state_kind == 15) carried = true;
    if (!carried) return std::nullopt;
    return gl_point(hero.ride_carry);
}

uint8_t glove_flag_byte(const HeroRecord& hero) { return hero.light_colour_kept | hero.map_flag; }

// ---- Vure Redar -------------------------------------------------------------------------

GloveSpawn bomb_glove_spawn(HeroRecord& hero, MobyArray& mobys, const GloveCall& call) {
    // A failed spawn returns before any number is drawn, so the shared seed doesn't advance.
    const SpawnedMoby s = gl_spawn(mobys, call, kBombClass);
    if (s.found == 0) return {false, 0};
    MobyRecord& m = mobys[s.row];
    const Ps2Float lo = Ps2Float::from_host(-kGlovePi);
    const Ps2Float hi = Ps2Float::from_host(kGlovePi);
    // Three draws for the rotation, then two for the spin rates below. The order decides which
    // value each gets and what later users of the seed see.
    const Ps2Float rx = ps2_rand_float(call.seed, lo, hi);
    const Ps2Float ry = ps2_rand_float(call.seed, lo, hi);
    const Ps2Float rz = ps2_rand_float(call.seed, lo, hi);
    m.rotation = {rx, ry, rz, ps2::kZero};
    m.state = 0;
    m.reserved_word = 511;
    m.spawn_mark = 255;
    // Updated wherever it is: the bomb runs in the hand and in flight even
    // where no view draws it.
    m.activation_distance = 255;
    // Replaces the whole block, so nothing the spawn left there survives. The aim and release rely
    // on these 128 bytes, and the zero at 96 means no target is named yet.
    m.pvars.assign(128, 0);
    gl_put_u32(m, 80, 1);
    gl_put_u16(m, 86, 0);
    gl_put_i32(m, 96, 0);
    gl_put_u16(m, 106, 0);
    gl_put_f32(m, 108, gl_facing(gl_aim_direction(hero)));
    gl_set_position(m, gl_point(hero.equipment.gloves.launch_point));
    const auto [a, b] = gl_spin_rates(call.seed);
    gl_put_f32(m, 88, a);
    gl_put_f32(m, 92, b);
    return {true, s.row};
}

GlovePoint bomb_glove_aim(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, uint64_t object) {
    const GlovePoint start = glove_aim_start(hero);
    const GlovePoint d = gl_aim_direction(hero);
    GloveBlock& g = hero.equipment.gloves;
    float r = 8.5f;
    GlovePoint target{};
    // There are three ways to a target: the view target when looking without a board lock, the
    // target search otherwise, and a point straight ahead if the chosen one finds nothing.
    bool search = true;
    if (gl_look(tick)) {
        // The upgrade value works as a multiplier: 0 gives 8.5 and 1 gives 11.
        r = 8.5f + 2.5f * static_cast<float>(gl_gold(hero, 10));
        target = hv::add(start, hv::scale(d, r));
        if (hero.equipment.aim.board_lock == 0) {
            const GloveAim v = glove_view_target(tick, r, kBombGravity);
            if (v.found) target = v.point;
            // Also skips the clearing of the lock below, so bomb_locked keeps its earlier value on
            // this path.
            search = false;
        }
    } else {
        target = hv::add(start, hv::scale(d, 8.5f));
    }
    if (search) {
        g.bomb_locked = 0;
        const std::span<const uint64_t> rows =
            tick.env.target_rows ? std::span<const uint64_t>(*tick.env.target_rows) : std::span<const uint64_t>();
        const GloveSight sight{tick.env.world, tick.env.camera_present, gl_point(tick.env.camera_eye)};
        const GloveTarget t = bomb_target_search(GloveSearchLimits{}, mobys, rows, start, gl_facing(d), sight);
        if (t.found) {
            g.bomb_locked = 1;
            g.bomb_target = t.moby;
            // The hero record gets the moby's own position, while the throw goes for the raised
            // aim point.
            g.bomb_target_position = gl_store(gl_moby_position(mobys, t.moby));
            target = t.aim_point;
        }
    }
    // The search looks out to 15 by default, beyond the throw's range, so a locked target 12 away
    // is still pulled in to just under 8.5 without the look buttons.
    gl_put_velocity(mobys[object], 128, 0, throw_arc(kBombGravity, r, gl_yaw(hero), start, target));
    return start;
}

void bomb_glove_release(HeroRecord& hero, MobyArray& mobys, const GloveCall& call, uint64_t object,
                        const GloveLaunch& launch) {
    // (a)
    const std::optional<GlovePoint> carried = glove_carried_velocity(hero, mobys, true);
    MobyRecord& bomb = mobys[object];
    gl_extend(bomb, 128);
    // The velocity is worked on in this copy and written back only at the very end; a return added
    // before that would lose the changes.
    std::array<float, 4> v = gl_vel4(bomb, 0);
    // (b) Leading a moving target.
    const int32_t named = wrapping_cast<int32_t>(glove_pvar_u32(bomb, 96));
    if (named > 0 && narrow<uint64_t>(named - 1) < mobys.size()) {
        const uint64_t t = narrow<uint64_t>(named - 1);
        const MobyRecord& target = mobys[t];
        // Added to or blended into the throw as the target's velocity per tick.
        const std::array<float, 4> tv = gl_vel4(bomb, 64);
        // For these two classes the velocity is simply added, with no meeting point worked out.
        if (target.class_id == 1390 || target.class_id == 1422) {
            for (size_t i = 0; i < 4; ++i) qz::at(v, i) += qz::at(tv, i);
        } else if (glove_pvar_u32(bomb, 100) != 0) {
            const GlovePoint p = gl_point(hero.position);
            const GlovePoint tp = gl_point(target.position);
            const GlovePoint vt{tv[0], tv[1], tv[2]};
            const GlovePoint towards = hv::sub(p, tp);
            const float length = host::sqrt_f32(towards[0] * towards[0] + towards[1] * towards[1] +
                                                towards[2] * towards[2]);
            const GlovePoint u = length == 0.0f ? GlovePoint{} : hv::scale(towards, 1.0f / length);
            // The target's speed towards the hero: positive when it comes closer, negative when it
            // moves away.
            const float w = u[0] * vt[0] + u[1] * vt[1] + u[2] * vt[2];
            // Ticks until bomb and target meet, from the horizontal distance and the closing
            // speed. With 6 units between them, a bomb speed of about 0.142 and w of 0.058, that
            // is 30 ticks.
            const float k = gl_flat(tp[0] - launch.aim_start[0], tp[1] - launch.aim_start[1]) / (gl_flat(v[0], v[1]) + w);
            // A target receding at the bomb's own speed gives no time: the
            // aimed velocity stays.
            if (std::isfinite(k)) {
                // An approaching target is led along the line to the hero only, leaving out its
                // sideways motion; any other is led along its full velocity.
                GlovePoint point = w > 0.0f ? hv::add(tp, hv::scale(u, w * k)) : hv::add(tp, hv::scale(vt, k));
                const float aim_heading = gl_facing(gl_aim_direction(hero));
                const float heading = host::atan2_f32(point[1] - p[1], point[0] - p[0]);
                // A meeting point more than 90 degrees off the aim would send the bomb backwards.
                // It is replaced by one straight along the aim, half as far and at the hero's
                // height.
                if (gl_heading_gap(heading, aim_heading) > 1.5707964f) {
                    const float half = gl_flat(point[0] - p[0], point[1] - p[1]) * 0.5f;
                    point = {p[0] + host::cos_f32(aim_heading) * half, p[1] + host::sin_f32(aim_heading) * half, p[2]};
                }
                // The same range rule as in bomb_glove_aim; the two must change together.
                const float r = gl_look(call.tick) ? 8.5f + 2.5f * static_cast<float>(gl_gold(hero, 10)) : 8.5f;
                const GlovePoint nv = throw_arc(kBombGravity, r, gl_yaw(hero), launch.aim_start, point);
                // Mixes 65 percent of the led throw with 35 percent of the aimed one; the w word
                // is left alone.
                for (size_t i = 0; i < 3; ++i) qz::at(v, i) = qz::at(nv, i) * 0.65f + qz::at(v, i) * 0.35f;
            }
        }
    }
    // (c)
    gl_put_u16(bomb, 106, 30);
    gl_put_u32(bomb, 84, 300);
    bomb.state = 1;
    gl_set_position(bomb, launch.aim_start);
    // Comes after the lead, so the blend doesn't weaken the ground's velocity.
    if (carried)
        for (size_t i = 0; i < 3; ++i) qz::at(v, i) += qz::at(*carried, i);
    // (d) Against a wall at the hand.
    if (call.tick.env.world) {
        // The ray runs from the hero's moby to the hand. Without it a bomb released with the hand
        // through a wall would start on the far side.
        const GlovePoint from = gl_moby_position(mobys, call.tick.env.hero_row);
        const CollisionResult hit = hero_ray_query(*call.tick.env.world, gl_store(from), gl_store(launch.aim_start), 0);
        if (hit.kind != kHitNone) {
            gl_set_position(bomb, gl_point(hit.point));
            qz::at(bomb.pvars, kBombWallByte) = 1;
        }
    }
    // (e)
    if (gl_gold(hero, 10) != 0 && hero.state == 1) {
        // Faster but flatter: on level ground the distance, horizontal speed times flight time,
        // stays the same while the flight takes two thirds of the time. The carried velocity is
        // already in v and is scaled too.
        v[0] *= 1.5f;
        v[1] *= 1.5f;
        v[2] /= 1.5f;
    }
    gl_put_vel4(bomb, 0, v);
}

// ---- Zara Revur -------------------------------------------------------------------------

GloveSpawn mine_glove_spawn(HeroRecord& hero, MobyArray& mobys, const GloveCall& call) {
    const SpawnedMoby s = gl_spawn(mobys, call, kMineClass);
    if (s.found == 0) return {false, 0};
    MobyRecord& m = mobys[s.row];
    m.state = 0;
    m.reserved_word = 511;
    m.spawn_mark = 127;
    // Updated within 127 units of the view, as the setting says (the bomb's
    // 255 is everywhere): a thrown mine flies and settles where the hero is.
    m.activation_distance = 127;
    // Scales what the spawn set, so it must run once per mine; a second pass would halve it again.
    m.scale = Ps2Float::from_host(m.scale.to_host() * 0.5f);
    // Clears the block before the words below are set; those written later as non-zero depend on
    // this order.
    m.pvars.assign(128, 0);
    gl_put_u32(m, 48, 1);
    gl_put_u16(m, 54, 0);
    const auto [a, b] = gl_spin_rates(call.seed);
    gl_put_f32(m, 56, a);
    gl_put_f32(m, 60, b);
    gl_put_i32(m, 92, call.tick.frame);
    gl_put_u32(m, 96, 0);
    gl_put_i32(m, 104, -1);
    gl_put_u32(m, 112, 0);
    gl_put_u32(m, 120, 0);
    gl_set_position(m, gl_point(hero.equipment.gloves.launch_point));
    m.kept_in_grid = 0;
    return {true, s.row};
}

GlovePoint mine_glove_aim(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, uint64_t object) {
    const GlovePoint start = glove_aim_start(hero);
    // Leaves without writing a velocity, so the mine keeps the one it had from an earlier tick, or
    // the zeros of its spawn.
    if (hero.equipment.aim.board_lock != 0) return start;
    const GlovePoint d = gl_aim_direction(hero);
    float r = 4.0f;
    GlovePoint target = hv::add(start, hv::scale(d, 4.0f));
    if (gl_look(tick)) {
        r = gl_gold(hero, 17) != 0 ? 12.0f : 6.0f;
        const GloveAim v = glove_view_target(tick, r, kMineGravity);
        target = v.found ? v.point : hv::add(start, hv::scale(d, r));
    }
    GlovePoint delta = hv::sub(target, start);
    const float length = host::sqrt_f32(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
    // For a zero length this is infinite, but it is used only when the length exceeds the range.
    const float q = (r - 0.01f) / length;
    if (length > r) delta = hv::scale(delta, q);
    const float a = host::atan2_f32(delta[1], delta[0]);
    // At least 1, so a target at the hero's feet still gets a real throw.
    const float h = std::max(1.0f, gl_flat(delta[0], delta[1]));
    // Keeps the height below the distance. A 45 degree throw can't reach a point on or above its
    // own launch line, and the divisor below would become zero or negative.
    const float z = delta[2] >= h ? h - 0.01f : delta[2];
    // The speed at which a 45 degree throw passes through the target, capped at that of a level
    // throw over the full range. For h = 4 and z = 0 it is about 0.0738, used both horizontally
    // and upwards.
    const float speed = host::sqrt_f32(std::min(kMineGravity * h * h / ((h - z) * 2.0f), r * kMineGravity * 0.5f));
    gl_put_velocity(mobys[object], 128, 0, {host::cos_f32(a) * speed, host::sin_f32(a) * speed, speed});
    return start;
}

void mine_glove_release(HeroRecord& hero, MobyArray& mobys, const GloveCall& call, uint64_t object,
                        const GloveLaunch& launch) {
    const std::optional<GlovePoint> carried = glove_carried_velocity(hero, mobys, false);
    // Goes first, because the bounce below changes the position and velocity of a mine already
    // launched.
    call.objects.mine_launch(mobys, object, call.seed, launch.aim_start, carried);
    const GlovePoint h = gl_moby_position(mobys, call.tick.env.hero_row);
    // Probes level at hand height, from above the hero's own position out to the hand, and skips
    // the hero's moby so that it isn't hit itself.
    const GloveHit hit = glove_probe(mobys, call.tick.env.hero_row, call.tick.env.world, call.game,
                                     {h[0], h[1], launch.aim_start[2]}, launch.aim_start);
    if (hit.found) glove_bounce(mobys[object], hit.point, hit.normal, 0.0026944447f);
}

// ---- Vivid Orevi -------------------------------------------------------------------------

GloveSpawn decoy_glove_spawn(HeroRecord& hero, MobyArray& mobys, const GloveCall& call) {
    // Read at the spawn only, so an upgrade gained while a decoy is in the hand shows from the
    // next one on.
    const bool gold = gl_gold(hero, 25) != 0;
    const SpawnedMoby s = gl_spawn(mobys, call, gold ? kGoldDecoyClass : kDecoyClass);
    if (s.found == 0) return {false, 0};
    // The set-up comes before the limit, which is told the new row so that it can leave this decoy
    // out of its count.
    call.objects.decoy_setup(mobys, s.row, call.seed, gl_point(hero.equipment.gloves.launch_point), gold,
                             glove_flag_byte(hero));
    call.objects.decoy_limit(mobys, s.row);
    return {true, s.row};
}

GlovePoint decoy_glove_aim(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, uint64_t object) {
    GlovePoint start{};
    // The decoy's velocity sits at 16..31 of its 112 bytes; the release reads it from the same
    // place.
    gl_short_throw(hero, mobys[object], tick, 112, 16, start);
    return start;
}

void decoy_glove_release(HeroRecord& hero, MobyArray& mobys, const GloveCall& call, uint64_t object,
                         const GloveLaunch& launch) {
    const GlovePoint& l = launch.launch_point;
    const GlovePoint h = gl_moby_position(mobys, call.tick.env.hero_row);
    const GlovePoint from{h[0], h[1], l[2]};
    const float distance = gl_flat(l[0] - from[0], l[1] - from[1]);
    // Reaches 0.2 past the launch point so that a wall just beyond the hand counts: a point 0.8
    // out is probed to 1.0. With no horizontal distance there is no direction to extend, so the
    // point itself is used.
    const GlovePoint to = distance == 0.0f ? l : hv::add(from, hv::scale(hv::sub(l, from), (distance + 0.2f) / distance));
    const GloveHit hit = glove_probe(mobys, call.tick.env.hero_row, call.tick.env.world, call.game, from, to);
    const std::optional<GlovePoint> carried = glove_carried_velocity(hero, mobys, false);
    // Taken after the probe, which gets the whole table for writing.
    MobyRecord& decoy = mobys[object];
    gl_extend(decoy, 112);
    gl_set_position(decoy, l);
    // Adds to x, y and z only and leaves the w word as it is.
    if (carried) {
        const GlovePoint v = hv::add(gl_velocity3(decoy, 16), *carried);
        for (size_t i = 0; i < 3; ++i) gl_put_f32(decoy, 16 + 4 * i, qz::at(v, i));
    }
    if (!hit.found) {
        decoy.state = 2;
        return;
    }
    // Against a surface the decoy doesn't fly: it is put at the hit point, and its velocity, with
    // any carry just added, is cleared.
    gl_set_position(decoy, hit.point);
    gl_put_vel4(decoy, 16, {0.0f, 0.0f, 0.0f, 0.0f});
    decoy.state = 4;
    gl_put_u16(decoy, 68, 30);
    // The tilt targets come from the decoy's yaw and the surface normal. They must be stored
    // before moby_smooth_tilt is called on the decoy.
    const DecoyTilt tilt = decoy_tilt_targets(gl_load(decoy.rotation.z), hit.normal);
    gl_put_f32(decoy, 76, tilt.roll);
    gl_put_f32(decoy, 80, tilt.pitch);
    moby_smooth_tilt(decoy);
}

// ---- Zovod ov Orav ------------------------------------------------------------------------

GloveSpawn doom_glove_spawn(HeroRecord& hero, MobyArray& mobys, const GloveCall& call) {
    const SpawnedMoby s = gl_spawn(mobys, call, kCanisterClass);
    if (s.found == 0) return {false, 0};
    // The class fills in the private bytes itself; the aim then grows them to 64 if they are
    // shorter.
    call.objects.canister_setup(mobys, s.row, gl_point(hero.equipment.gloves.launch_point), glove_flag_byte(hero));
    return {true, s.row};
}

GlovePoint doom_glove_aim(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, uint64_t object) {
    GlovePoint start{};
    // Same short aim as the decoy, but with the velocity at byte 0, where glove_bounce expects it.
    gl_short_throw(hero, mobys[object], tick, 64, 0, start);
    return start;
}

void doom_glove_release(HeroRecord& hero, MobyArray& mobys, const GloveCall& call, uint64_t object,
                        const GloveLaunch& launch) {
    const GlovePoint& l = launch.launch_point;
    const GlovePoint h = gl_moby_position(mobys, call.tick.env.hero_row);
    const GloveHit hit =
        glove_probe(mobys, call.tick.env.hero_row, call.tick.env.world, call.game, {h[0], h[1], l[2]}, l);
    const std::optional<GlovePoint> carried = glove_carried_velocity(hero, mobys, false);
    MobyRecord& canister = mobys[object];
    gl_extend(canister, 64);
    gl_set_position(canister, l);
    // Added before the bounce, so the ground's velocity is reflected and damped along with the
    // throw.
    if (carried) {
        const GlovePoint v = hv::add(gl_velocity3(canister, 0), *carried);
        for (size_t i = 0; i < 3; ++i) gl_put_f32(canister, 4 * i, qz::at(v, i));
    }
    if (hit.found) glove_bounce(canister, hit.point, hit.normal, 0.0024722225f);
    // Set with or without a wall: unlike the decoy, a canister that meets one bounces and goes on.
    canister.state = 2;
}

}  // namespace qz::game
