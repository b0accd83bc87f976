/*
 * Flies a homing missile one tick at a time and plays out its explosions. The update eases the
 * speed, steers towards a target or a stored course, moves the moby and casts a ray along the step
 * just made; a hit, a nonzero scene state or the end of its life or range leads to the explosion
 * or a plain despawn. An upgraded missile can outlive an explosion: it bounces, looks for a new
 * target and flies on. All state between ticks lives in the missile's record and private
 * variables, where moby links are stored as row + 1 so that 0 means none.
 */
#include "qz-game/src/moby_update/classes/props_missile.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

// Falls back to one function-local static set when the context carries no enemy routines, so
// contexts without their own set share the same object. The returned reference is never
// null-backed.
EnemyRoutines& enemy_routines(const ServicesContext& ctx) {
    static GameEnemyRoutines built;
    EnemyRoutines* set = moby_routines(ctx).enemy;
    return set != nullptr ? *set : built;
}

namespace {

namespace mf = missile_field;
namespace mh = creature_host;
using V3 = std::array<float, 3>;

constexpr float kMissilePi = 3.1415927f;
constexpr uint32_t kHitMarker = 0x45afdf66u;  // 5627.9248: a hit that carries its strength
constexpr EffectMobyTemplate kMissileShell{4, kBlastShellClass};
constexpr ScatterTemplate kMissileDebris{0, 0, 0, 0, 0.0f, 0.0f, kExplosionDebrisClass, 1, {127, 127, 127}};

// The glow mobys' templates as their 19 words: the upgraded one, and the
// standard one's words 4 to 6.
constexpr std::array<uint32_t, 19> kGlowUpgraded{0,          0,          0x3f800000, 0,          0x00800000,
                                                 0xff000c80, 0x00098000, 0x0d800064, 0x41a00000, 0x41a00000,
                                                 0x41a00000, 0x3c23d70a, 0x3c23d70a, 0x46,       0x00080000,
                                                 0,          0,          0xff,       0x300};
constexpr std::array<uint32_t, 3> kGlowStandardColours{0x00ff0000, 0xff000980, 0x000c8000};

V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 mul(const V3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(const V3& a, const V3& b) { return mh::dot3(a, b); }
float length(const V3& a) { return host::sqrt_f32(dot(a, a)); }
float flat_length(const V3& a) { return host::sqrt_f32(a[0] * a[0] + a[1] * a[1]); }
// v scaled to length k; zero when v is zero.
V3 scaled_to(const V3& v, float k) {
    const float n = length(v);
    if (n == 0.0f) return {};
    return mul(v, k / n);
}
// The explicit zero case gives a vector without direction the angle 0, so callers need no test of
// their own before turning a difference of positions into a heading.
float angle_of(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : host::atan2_f32(y, x); }
V3 v3(const Ps2Vec& p) { return {mh::f(p.x), mh::f(p.y), mh::f(p.z)}; }
// Like v3, but each component also goes through finite_or_limit. It is used for the view position
// and the hero's motion, whose values feed lengths and velocities here.
V3 safe_v3(const Ps2Vec& p) {
    return {mh::finite_or_limit(mh::f(p.x)), mh::finite_or_limit(mh::f(p.y)), mh::finite_or_limit(mh::f(p.z))};
}
// Flushes the three coordinates on the way back to console words but passes the fourth through
// untouched. Callers that move a moby hand in its old w, which would otherwise become 0.
Ps2Vec words(const V3& p, float fourth = 0.0f) {
    return mh::point(mh::flushed(p[0]), mh::flushed(p[1]), mh::flushed(p[2]), fourth);
}
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Positive pitch points down: z is minus the sine, so a pitch of -1.5707964 gives a direction of
// about (0, 0, 1). Every pitch computed from a vector in this code is therefore the negated
// angle_of its z over its flat length.
V3 flight_direction(float heading, float pitch) {
    const float cp = host::cos_f32(pitch);
    return {host::cos_f32(heading) * cp, host::sin_f32(heading) * cp, -host::sin_f32(pitch)};
}

// This helper and the ones below it draw from ctx.seed, so the number and order of calls decide
// all later random values. Callers put draws in separate statements or in braced lists, which C++
// evaluates left to right; as plain function arguments their order would be unspecified.
float rf(ServicesContext& ctx, float a, float b) {
    return ps2_rand_float(ctx.seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}
float ra(ServicesContext& ctx) { return ps2_rand_angle(ctx.seed).to_host(); }
int32_t rr(ServicesContext& ctx, int32_t a, int32_t b) { return ps2_rand_range(ctx.seed, a, b); }
int32_t sc(const ServicesContext& ctx, int32_t n) { return mh::scaled_frames(ctx, n); }
uint32_t fire_colour(ServicesContext& ctx, size_t row, uint8_t variant) {
    const int32_t k = ps2_randi(ctx.seed, 6);
    return fire_variant_colour(at(at(kFireColours, row), static_cast<size_t>(k)), variant);
}

float pf(const ServicesContext& ctx, uint64_t row, uint64_t at) { return mh::pvar_f32(ctx.table, row, at); }
int32_t pi(const ServicesContext& ctx, uint64_t row, uint64_t at) { return mh::pvar_i32(ctx.table, row, at); }
void set_f(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { mh::set_pvar_f32(ctx.table, row, at, v); }
void set_i(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}

// Starts from the upgraded words and swaps in words 4 to 6 for the standard glow, then cuts the 19
// words into the fields of the template. The offsets below are byte offsets into those 76 bytes.
CreatureFxTemplate glow_template(bool upgraded) {
    std::array<uint32_t, 19> w = kGlowUpgraded;
    if (!upgraded)
        for (size_t k = 0; k < 3; ++k) at(w, 4 + k) = at(kGlowStandardColours, k);
    // Reads the words as little-endian bytes: offset 61 is word 15 shifted right by 8. Shifting
    // keeps the result independent of the host's byte order.
    const auto byte_of = [&](size_t offset) { return static_cast<uint8_t>(at(w, offset / 4) >> (8 * (offset % 4))); };
    CreatureFxTemplate t;
    for (size_t k = 0; k < 4; ++k) at(t.head, k) = at(w, k);
    for (size_t k = 0; k < 16; ++k) at(t.block, k) = byte_of(16 + k);
    for (size_t k = 0; k < 7; ++k) at(t.words, k) = at(w, 8 + k);
    for (size_t k = 0; k < 4; ++k)
        at(t.halves, k) = static_cast<uint16_t>(byte_of(60 + 2 * k) | (uint16_t{byte_of(61 + 2 * k)} << 8));
    t.class_byte = byte_of(68);
    for (size_t k = 0; k < 4; ++k) at(t.bytes, k) = byte_of(69 + k);
    t.last = byte_of(73);
    return t;
}

// Builds the hit for both uses: the ray along the flight path passes a direction, while the area
// hit of the explosion passes a zero vector. direction_present is 1 in both cases.
HitTemplate missile_hit(uint64_t row, const Ps2Vec& direction) {
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = direction;
    hit.hit_kind = 0x00830000;
    hit.strength = Ps2Float::from_host(3.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kRovudedevuMissileClass);
    hit.byte_a = 3;
    hit.byte_b = 1;
    return hit;
}

// Free is a burst in the air, from a scene state or from the end of life or range. Only Moby
// changes the spark pattern and is remembered as the moby to pass over; Free and Level share the
// flat fan of sparks.
enum class Impact { Free, Level, Moby };

// The defaults are a surface facing up with an edge lying in it, so a burst in the air, or a hit
// whose normal or edge has no length, still has a usable plane to bounce off and to spread sparks
// in.
struct Blast {
    Impact kind = Impact::Free;
    V3 point{};
    V3 normal{0.0f, 0.0f, 1.0f};
    V3 edge{1.0f, 0.0f, 0.0f};
    uint64_t moby = 0;
};

// The aimed height of a candidate: its target header's, else 0.5.
float aim_height_of(const MobyRecord& m) {
    // The first private word is the offset of the target header, and the height is the f32 at 16
    // bytes into it. With a header at 32 the float sits in bytes 48 to 51, so at least 52 bytes
    // must exist; a zero or too large offset gives 0.5. The sum is taken in 64 bits so that a huge
    // offset cannot wrap past the size test.
    if ((m.flags & 0x20) == 0 || m.pvars.size() < 4) return 0.5f;
    const uint32_t header = uint32_t{m.pvars[0]} | uint32_t{m.pvars[1]} << 8 | uint32_t{m.pvars[2]} << 16 |
                            uint32_t{m.pvars[3]} << 24;
    if (header == 0 || uint64_t{header} + 20 > m.pvars.size()) return 0.5f;
    const uint64_t at = uint64_t{header} + 16;
    const uint32_t bits = uint32_t{m.pvars[at]} | uint32_t{m.pvars[at + 1]} << 8 | uint32_t{m.pvars[at + 2]} << 16 |
                          uint32_t{m.pvars[at + 3]} << 24;
    return std::bit_cast<float>(bits);
}

// Whether the moby at k is a live missile whose target word counts.
bool chasing_missile(const MobyRecord& m) {
    return (m.class_id == kRovudedevuMissileClass || m.class_id == kSecondMissileClass) && m.state <= 252 &&
           m.pvars.size() >= 32;
}

// The target words of the live missiles, taken once per retarget: nothing the
// retarget does changes another missile's word, and the missile's own word,
// which it rewrites as it goes, is read each time it is asked.
struct ChasedTargets {
    std::vector<uint32_t> others;
    bool own_counts = false;
};

ChasedTargets chased_targets(const ServicesContext& ctx, uint64_t row) {
    ChasedTargets out;
    for (uint64_t k = 0; k < ctx.table.size(); ++k) {
        const MobyRecord& m = ctx.table[k];
        if (!chasing_missile(m)) continue;
        if (k == row) {
            out.own_counts = true;
            continue;
        }
        out.others.push_back(std::bit_cast<uint32_t>(mh::pvar_i32(ctx.table, k, mf::kTarget)));
    }
    return out;
}

// Whether a live missile (this one included) already homes on the row.
bool already_chased(const ServicesContext& ctx, uint64_t row, const ChasedTargets& chased, uint64_t candidate) {
    // Target words hold row + 1, so a word of 0 never equals a mark. The missile's own word is
    // read from the table here because take_target may have changed it since the list was built.
    const uint64_t mark = candidate + 1;
    if (chased.own_counts && uint64_t{std::bit_cast<uint32_t>(mh::pvar_i32(ctx.table, row, mf::kTarget))} == mark)
        return true;
    for (const uint32_t word : chased.others)
        if (uint64_t{word} == mark) return true;
    return false;
}

// A target the retarget may take: its row, its place in the flagged list,
// the aim point, the way to it from the missile and its length.
struct RetargetCandidate {
    uint64_t row;
    size_t order;
    float height;
    V3 aim;
    V3 q;
    float d;
};

// Commits the missile to the candidate. The stored yaw and pitch point straight at it and serve as
// the course if the target later drops out. Turn steps and speed restart from 0, so the missile
// gathers speed again, and the aim point gives the next update a position to measure the target's
// motion from.
void take_target(ServicesContext& ctx, uint64_t row, const MobyRecord& m, const RetargetCandidate& c) {
    set_i(ctx, row, mf::kTarget, narrow<int32_t>(c.row + 1));
    set_f(ctx, row, mf::kYaw, angle_of(c.q[1], c.q[0]));
    set_f(ctx, row, mf::kPitch, -angle_of(c.q[2], flat_length(c.q)));
    set_i(ctx, row, mf::kAimKnown, 1);
    set_f(ctx, row, mf::kYawStep, 0.0f);
    set_f(ctx, row, mf::kPitchStep, 0.0f);
    set_f(ctx, row, mf::kSpeed, 0.0f);
    const V3 p = v3(m.position);
    mh::set_pvar_vec(ctx.table, row, mf::kAimPoint, {p[0], p[1], p[2], 0.0f});
    set_f(ctx, row, mf::kAimHeight, c.height);
}

// The flagged mobys in list order: each one in sight that no missile chases
// and no farther than the last one taken is taken, so the last taken is the
// nearest such (the later of equal ones); a kind-5 moby close in front of
// the hero ends the search where it stands.
void retarget(ServicesContext& ctx, uint64_t row, std::optional<uint64_t> just_hit) {
    // A copy of the list, so the indexes kept as the order of the candidates stay fixed for the
    // whole search.
    const std::vector<uint64_t> flagged = ctx.game.flagged_mobys;
    const V3 from = safe_v3(ctx.view_position);
    std::vector<RetargetCandidate> candidates;
    for (size_t i = 0; i < flagged.size(); ++i) {
        const uint64_t c = flagged[i];
        if (just_hit && c == *just_hit) continue;
        // Listed rows may lie outside the table, so the bound is tested before the record is read.
        // States of 128 and up are passed over, the same limit the update uses to drop a target.
        if (c >= ctx.table.size() || ctx.table[c].state >= 128) continue;
        const MobyRecord& m = ctx.table[c];
        const float h = aim_height_of(m);
        const V3 aim = add(v3(m.position), {0.0f, 0.0f, h});
        const V3 q = sub(aim, v3(ctx.table[row].position));
        const float d = length(q);
        // A distance that is not a number fails this comparison and so stays in the list; the
        // choice of walk further down allows for it.
        if (d > 40.0f) continue;
        const std::optional<MobySpawnTemplate> kind = ctx.classes.class_spawn_template(m.class_id);
        if (!kind || (kind->kind_word & 0xffu) != 5) continue;
        if (ctx.hero_found && d < 2.5f) {
            const MobyRecord& hero = ctx.table[ctx.hero_slot];
            const float elevation = angle_of(q[2], flat_length(q));
            const V3 hp = v3(hero.position), cp = v3(m.position);
            // Both angles are headings, so their difference can go the long way round. Headings of
            // 3.0 and -3.0 differ by 6.0, which the next line turns into about 0.283.
            float off = std::fabs(angle_of(cp[1] - hp[1], cp[0] - hp[0]) - mh::f(hero.rotation.z));
            if (off >= kMissilePi) off = 6.2831855f - off;
            // Leaving the loop ends the gathering only: the candidates found so far still compete,
            // but this moby and those after it do not. It takes a moby within 2.5 units of the
            // missile, less than 45 degrees above or below it and less than 60 degrees off the
            // hero's facing.
            if (std::fabs(elevation) < 0.7853982f && off < 1.0471976f) break;
        }
        candidates.push_back({c, i, h, aim, q, d});
    }
    // The sight line runs from the view position, not from the missile, so a target hidden from
    // the view is refused even if the missile has a clear way to it.
    const auto in_sight = [&](const RetargetCandidate& c) {
        HitTemplate none;
        return collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, words(from), words(c.aim), 6,
                                  1, row, none)
                   .kind == kHitNone;
    };
    std::optional<ChasedTargets> chased;
    const auto free_to_take = [&](const RetargetCandidate& c) {
        // The scan over the whole table waits until a candidate has passed the sight test, and is
        // then shared by the remaining ones.
        if (!chased) chased = chased_targets(ctx, row);
        return !already_chased(ctx, row, *chased, c.row);
    };
    // The missile's own word is 0 when the retarget starts and a take never
    // changes what a later candidate is, so the last one the walk in list
    // order takes is the nearest in sight and free (the later of equal ones):
    // sorted by distance, the sight lines stop at the first such. A distance
    // that is not a number has no place in that order and keeps the walk.
    bool in_order = false;
    for (const RetargetCandidate& c : candidates) in_order = in_order || std::isnan(c.d);
    if (in_order) {
        float best = 10000.0f;
        for (const RetargetCandidate& c : candidates) {
            // Once a distance that is not a number has been taken, best is not a number either and
            // no later distance compares greater, so any later candidate in sight and free
            // replaces it.
            if (c.d > best || !in_sight(c) || !free_to_take(c)) continue;
            take_target(ctx, row, ctx.table[c.row], c);
            best = c.d;
        }
        return;
    }
    std::sort(candidates.begin(), candidates.end(), [](const RetargetCandidate& a, const RetargetCandidate& b) {
        // Equal distances put the later list entry first: of two at 12.0 with orders 1 and 4,
        // order 4 is tried first, as the plain walk would end on it. Orders are unique, so no two
        // candidates compare equal. std::sort needs a strict weak ordering, which values that are
        // not numbers would break.
        return a.d < b.d || (a.d == b.d && a.order > b.order);
    });
    for (const RetargetCandidate& c : candidates) {
        if (!in_sight(c) || !free_to_take(c)) continue;
        take_target(ctx, row, ctx.table[c.row], c);
        return;
    }
}

// A moby hit throws sparks in all directions; any other burst fans them around the surface normal.
// The two branches draw speed and angles in a different order, which matters to the shared seed.
void sparks(ServicesContext& ctx, const Blast& b, const V3& drift, float s, uint8_t u, int32_t n, bool heavy) {
    const uint32_t ca = fire_variant_colour(0x4f007fffu, u), cb = fire_variant_colour(0x1f00007fu, u);
    const Ps2Vec at = words(b.point);
    for (int32_t k = 0; k < n; ++k) {
        V3 dir{};
        float speed = 0.0f;
        if (b.kind == Impact::Moby) {
            speed = rf(ctx, 8.5f, 16.5f);
            const float yaw = ra(ctx), pitch = ra(ctx);
            const float cp = host::cos_f32(pitch);
            dir = {host::cos_f32(yaw) * cp, host::sin_f32(yaw) * cp, host::sin_f32(pitch)};
        } else {
            const float a = ra(ctx);
            dir = b.edge;
            if (std::fabs(a) >= 1e-5f) {
                // Rodrigues' turn of the edge about the normal.
                const float ca_ = host::cos_f32(a), sa = host::sin_f32(a);
                // The cross product is the edge turned a quarter within the surface. When edge and
                // normal are perpendicular, along is 0 and the spark direction stays in the
                // surface plane.
                const V3 ax = cross(b.normal, b.edge);
                const float along = dot(b.normal, b.edge) * (1.0f - ca_);
                dir = add(add(mul(b.edge, ca_), mul(ax, sa)), mul(b.normal, along));
            }
            speed = rf(ctx, 8.5f, 16.5f);
        }
        // Speeds are per second and become per tick through the 60: 16.5 at s = 1 is 0.275. The
        // blast's drift and a constant upward push are added after the scaling, so neither grows
        // with s.
        V3 v = add(add(scaled_to(dir, speed / 60.0f * s), drift), {0.0f, 0.0f, 0.083333336f});
        // A velocity above 1 unit a tick is not trimmed to 1 but cut to about 0.133, keeping its
        // direction.
        if (length(v) > 1.0f) v = scaled_to(v, 0.13333334f);
        const int32_t life = strict_sub(rr(ctx, sc(ctx, 60), sc(ctx, 120)), heavy ? 35 : 0);
        const Ps2Vec vel = words(v);
        spawn_particle_type15(ctx, {at.x.bits, at.y.bits, at.z.bits, at.w.bits, vel.x.bits, vel.y.bits, vel.z.bits,
                                    vel.w.bits, std::bit_cast<uint32_t>(40000.0f * s), ca, cb,
                                    std::bit_cast<uint32_t>(life), 0xffffffffu, 0xffffffffu, 1u, 0u});
    }
}

// Throws one piece from the blast towards the view position, aimed higher the farther away it is,
// with a random part that also grows with distance. At t = 3 the aimed part is 0.1 a tick; at t =
// 10 it would be 0.333, and the sum is held to 0.1667.
void debris(ServicesContext& ctx, const Blast& b, const V3& hero, float t, float s) {
    const V3 r{rf(ctx, -1.0f, 1.0f), rf(ctx, -1.0f, 1.0f), rf(ctx, -1.0f, 1.0f)};
    const V3 random = scaled_to(r, t / 5.0f / 60.0f * s);
    const V3 toward{hero[0] - b.point[0], hero[1] - b.point[1], hero[2] - b.point[2] + t / 2.0f};
    V3 v = add(random, scaled_to(toward, 2.0f * t / 60.0f));
    if (length(v) > 0.16666667f) v = scaled_to(v, 0.16666667f);
    const int32_t life = rr(ctx, sc(ctx, 60), sc(ctx, 90));
    spawn_moby_scattered(ctx, kMissileDebris, words(b.point), words(v), wrapping_cast<int16_t>(life), 0, 0);
}

void fire_pairs(ServicesContext& ctx, const Blast& b, const V3& drift, float t, float s, uint8_t u, bool heavy) {
    // Close blasts get fewer pairs: t = 5.9 gives 5 / 2 = 2, and below 2 there are none. Under
    // heavy load 3 and 2 both become 1, and 1 becomes 0.
    int32_t n = t >= 6.0f ? 3 : saturating_cast<int32_t>(t) / 2;
    if (heavy) n /= 2;
    // Shrinks the flames when the blast is within 7 units of the view. At t = 4 with s = 1 and a =
    // 9 the size is 0.15 - 0.05 = 0.1.
    const float r = t < 7.0f ? (7.0f - t) / 60.0f : 0.0f;
    const Ps2Vec at = words(b.point), vel = words(drift);
    for (int32_t k = 0; k < n; ++k) {
        const float a = rf(ctx, 8.0f, 10.0f);
        const uint32_t c1 = fire_colour(ctx, 0, u);
        const uint32_t c2 = fire_colour(ctx, 1, u);
        const int32_t l1 = rr(ctx, sc(ctx, 15), sc(ctx, 20));
        const int32_t l2 = rr(ctx, sc(ctx, 25), sc(ctx, 30));
        const float size = a * s / 60.0f - r;
        spawn_particle_type11(ctx, Ps2Float::from_host(400000.0f), Ps2Float::from_host(mh::flushed(size)), at, vel,
                              {std::bit_cast<int32_t>(c1), std::bit_cast<int32_t>(c2),
                               strict_sub(l1, heavy ? 7 : 0), strict_sub(l2, heavy ? 10 : 0), 0, 0});
        // The second particle of the pair sits at the same point with half the size, fixed colours
        // and shorter lives. Its draws come after the first spawn, and that order is part of the
        // random sequence.
        const int32_t l3 = rr(ctx, sc(ctx, 5), sc(ctx, 10));
        const int32_t l4 = rr(ctx, sc(ctx, 15), sc(ctx, 20));
        spawn_particle_type11(ctx, Ps2Float::from_host(400000.0f), Ps2Float::from_host(mh::flushed(size * 0.5f)), at,
                              vel,
                              {0x7fffffff, 0x00ffffff, strict_sub(l3, heavy ? 5 : 0), strict_sub(l4, heavy ? 7 : 0), 0,
                               0});
    }
}

// Scatters slow particles from the point itself, without the drift of the blast. A random vector
// of zero length gives a still ember, since scaled_to returns zero for it.
void embers(ServicesContext& ctx, const Blast& b, float s, uint8_t u, int32_t n, bool heavy) {
    const Ps2Vec at = words(b.point);
    for (int32_t k = 0; k < n; ++k) {
        const V3 r{rf(ctx, -1.0f, 1.0f), rf(ctx, -1.0f, 1.0f), rf(ctx, -1.0f, 1.0f)};
        const float speed = rf(ctx, 0.0f, 3.0f);
        const V3 v = scaled_to(r, speed / 60.0f * s);
        const uint32_t c1 = fire_colour(ctx, 0, u);
        const uint32_t c2 = fire_colour(ctx, 1, u);
        const int32_t life = strict_sub(rr(ctx, sc(ctx, 20), sc(ctx, 35)), heavy ? 10 : 0);
        spawn_particle_type08(ctx, Ps2Float::from_host(200000.0f * s), at, words(v), c1, c2, life);
    }
}

void shells(ServicesContext& ctx, uint64_t row, const Blast& b, const V3& drift, float t, float s, uint8_t u,
            bool heavy) {
    const Ps2Vec at = words(b.point), vel = words(drift);
    const float size = 4.0f * s;
    // This limit is separate from heavy, which already holds above 0.9. At a load factor of 0.92
    // and t = 12 these two shells still appear while the last one below is left out, making three;
    // at low load the same distance gives four.
    if (t > 9.0f && mh::f(ctx.game.load_factor) < 0.95f) {
        const uint8_t v = u != 0 ? 60 : 127;
        spawn_effect_moby(ctx, kMissileShell, size, row, at, vel, sc(ctx, 15), v, 127, v, 32);
        spawn_effect_moby(ctx, kMissileShell, size, row, at, vel, sc(ctx, 24), v, 127, v, 32);
    }
    spawn_effect_moby(ctx, kMissileShell, size, row, at, vel, sc(ctx, 20), u != 0 ? 32 : 127, 127, 0, 48);
    if (!heavy) spawn_effect_moby(ctx, kMissileShell, 2.0f * s, row, at, vel, sc(ctx, 19), 255, 255, 255, 32);
}

// The explosion and what follows it: false when the missile is gone.
bool explode(ServicesContext& ctx, uint64_t row, const Blast& b, const V3& velocity, bool heavy) {
    const uint8_t u = at(ctx.hero.equipment.aim.item_upgrade, kMissileUpgradeItem);
    // The scale of the whole blast: upgrade 0 gives 1 and an area of 2 units, upgrade 1 gives 2
    // and 4 units.
    const float s = static_cast<float>(u) + 1.0f;
    MobyRecord& m = ctx.table[row];
    // The missile is moved to the impact point before the area hit and the effects, which all name
    // it as their source.
    m.position = words(b.point, mh::f(m.position.w));
    const V3 n = b.normal;
    // Mirrors the velocity only when it runs into the surface. With an upward normal (1, 0, -1)
    // has a dot product of -1 and becomes (1, 0, 1), while a velocity already leaving the surface
    // is kept.
    const V3 bounced = dot(velocity, n) <= 0.0f ? sub(velocity, mul(n, 2.0f * dot(velocity, n))) : velocity;
    const V3 drift = scaled_to(bounced, 1.0f / 30.0f);
    const V3 hero = safe_v3(ctx.view_position);
    const float t = length(sub(b.point, hero));

    mh::objects_near(ctx, Ps2Float::from_host(2.0f * s), words(b.point), 16, 1, row, missile_hit(row, Ps2Vec{}));
    const int32_t count = heavy ? 3 : 10;
    sparks(ctx, b, drift, s, u, count, heavy);
    debris(ctx, b, hero, t, s);
    fire_pairs(ctx, b, drift, t, s, u, heavy);
    embers(ctx, b, s, u, count, heavy);
    shells(ctx, row, b, drift, t, s, u, heavy);
    // Falls in a straight line with distance and meets the floor without a jump: t = 8 gives 0.26,
    // and t = 20 gives 0.05.
    const float strength = t < 20.0f ? 0.4f - 0.0175f * t : 0.050000012f;
    ctx.game.shake_requests.push_back({Ps2Float::from_host(strength), std::bit_cast<uint32_t>(sc(ctx, 25)), 0});
    push_moby_event(ctx, 0, 0, row);
    if (!heavy) spawn_creature_fx_moby(ctx, glow_template(u != 0), words(b.point));

    // before counts the impacts already made in the current bounce window. An upgraded missile
    // survives with 0 or 1 behind it and is removed at the third; a plain one is removed at the
    // first.
    const int32_t before = pi(ctx, row, mf::kImpacts);
    set_i(ctx, row, mf::kImpacts, strict_add(before, 1));
    if (u == 0 || before == 2) {
        despawn_moby(ctx, row);
        return false;
    }

    // The record is looked up again instead of reusing m, because the effects in between have
    // spawned mobys.
    MobyRecord& bm = ctx.table[row];
    // Must be cleared for a surviving missile: the update explodes whenever the scene state is
    // nonzero, so it would burst again on the next tick.
    bm.scene_state = 0;
    // Cleared before the retarget, or the missile's own word would count its old target as already
    // chased. If nothing is found the word stays 0.
    set_i(ctx, row, mf::kTarget, 0);
    bm.rotation.z = Ps2Float::from_host(angle_of(bounced[1], bounced[0]));
    bm.rotation.y = Ps2Float::from_host(-angle_of(bounced[2], flat_length(bounced)));
    set_f(ctx, row, mf::kYawStep, 0.0f);
    set_f(ctx, row, mf::kPitchStep, 0.0f);
    // Lifts the missile 0.05 off the surface, so that the next tick's ray does not start on the
    // spot it has just hit.
    bm.position = words(add(v3(bm.position), mul(n, 0.05f)), mh::f(bm.position.w));
    std::optional<uint64_t> hit_moby;
    if (b.kind == Impact::Moby) {
        hit_moby = b.moby;
        // The update lets the missile fly through this moby from now on. A bounce off the level
        // leaves the earlier entry in place.
        set_i(ctx, row, mf::kPassed, narrow<int32_t>(b.moby + 1));
    }
    // Starts the window at the first bounce and does not renew it later. It has to be set before
    // the tick below, which at 0 would wipe the impact just counted.
    if (pi(ctx, row, mf::kBounceWindow) == 0) set_i(ctx, row, mf::kBounceWindow, sc(ctx, 90));
    retarget(ctx, row, hit_moby);
    push_moby_event(ctx, 1, 0, row);
    // The update returns straight after an explosion and skips its own tick, so the window is
    // counted down here.
    missile_bounce_window_tick(ctx, row);
    return true;
}

}  // namespace

// Turns an angle towards the wanted one with a step that builds up over ticks and is handed back
// through the reference. The pull is proportional within 0.157 radians and constant beyond: an
// error of 0.05 from rest gives 0.318 * 0.001745, about 0.00056. The step is then held to the turn
// limit and to the error itself, so that it does not swing past the goal.
float missile_turn_step(float current, float wanted, float limit, float& step) {
    const float e = wrap_angle(wanted - current);
    float g = e / 0.15707964f;
    if (g < -1.0f) g = -1.0f;
    if (g > 1.0f) g = 1.0f;
    float next = (-0.00087266474f * step + g * 0.0017453295f) + step;
    next = limited_clamp(next, limit);
    next = limited_clamp(next, std::fabs(e));
    step = next;
    return wrap_angle(current + next);
}

// Positions and velocities are per tick, so the result is in ticks; 0 means no positive time was
// found, and the update then aims at the target's present place. When both speeds are equal, a is
// 0: a quotient that is not a number fails the comparisons, and an infinite one is turned down by
// the caller's upper bound.
float missile_lead_time(const V3& p, const V3& v, float speed) {
    const float a = speed * speed - dot(v, v);
    const float pv2 = 2.0f * dot(p, v);
    const float root = host::sqrt_f32(std::fabs(4.0f * a * dot(p, p) + pv2 * pv2));
    const float t1 = (root + pv2) / (2.0f * a), t2 = (root - pv2) / (2.0f * a);
    float best = 0.0f;
    if (t1 > best) best = t1;
    if (t2 > best) best = t2;
    return best;
}

// Values of 2 and more count down; 1 and 0 both end in the reset, so outside a window the impact
// count is cleared on every call. Explosions spread wider than the window therefore never add up
// to three.
void missile_bounce_window_tick(ServicesContext& ctx, uint64_t row) {
    const int32_t window = pi(ctx, row, mf::kBounceWindow);
    if (window >= 2) {
        set_i(ctx, row, mf::kBounceWindow, window - 1);
        return;
    }
    set_i(ctx, row, mf::kBounceWindow, 0);
    set_i(ctx, row, mf::kImpacts, 0);
}

// Runs one tick in a fixed order: speed, inherited motion, steering, move, ray, then the outcome.
// The ray needs both the old and the new position, so the move comes first. Each explosion or
// despawn is followed by a return, since the row may no longer hold the missile.
void rovudedevu_missile_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, mf::kSize);
    float speed = pf(ctx, row, mf::kSpeed);
    // Closes a tenth of the gap each tick: from 0 with a top speed of 1 it goes 0.1, 0.19, 0.271.
    // After a retarget has zeroed the speed, the same line brings it back.
    speed = speed + (pf(ctx, row, mf::kTopSpeed) - speed) / 10.0f;
    set_f(ctx, row, mf::kSpeed, speed);

    // The hero's velocity, inherited in full at launch and less each tick.
    uint16_t carry = pvar_read_u16(ctx.table, row, mf::kCarryLeft);
    if (carry > 0) {
        carry = static_cast<uint16_t>(carry - 1);
        pvar_write_u16(ctx.table, row, mf::kCarryLeft, carry);
    }
    const uint16_t total = pvar_read_u16(ctx.table, row, mf::kCarryTotal);
    // The counter has already dropped, so 10 left of 10 carries 0.9 this tick. The lower bound of
    // 1 avoids dividing by a total of 0. The fraction applies to the hero's motion as it is now,
    // read anew each tick.
    const float f = static_cast<float>(carry) / static_cast<float>(total > 1 ? total : 1);
    const V3 hero_motion = add(safe_v3(ctx.hero.velocity), safe_v3(ctx.hero.extra_displacement));
    const V3 c = mul(hero_motion, f);

    const bool heavy = mh::f(ctx.game.load_factor) > 0.9f || mh::f(ctx.game.load_extra) > 0.9f;

    MobyRecord& m = ctx.table[row];
    const float heading = mh::f(m.rotation.z), pitch = mh::f(m.rotation.y);
    const int32_t life = pi(ctx, row, mf::kLife);
    // Until life falls below this mark the wanted angles stay equal to the present ones, so the
    // missile does not seek a target or a stored course.
    const bool steering = int64_t{life} < int64_t{sc(ctx, 300)} - int64_t{sc(ctx, 5)};
    const int32_t target_word = pi(ctx, row, mf::kTarget);
    const int64_t target = int64_t{target_word} - 1;
    float wanted_heading = heading, wanted_pitch = pitch, limit = kMissileFreeTurn;
    // A target that has left the table or reached state 128 is ignored but its word is kept; the
    // missile then follows the stored yaw and pitch with the smaller-case limit set above.
    if (target_word != 0 && steering && target >= 0 && static_cast<uint64_t>(target) < ctx.table.size() &&
        ctx.table[static_cast<uint64_t>(target)].state < 128) {
        const V3 tp = add(v3(ctx.table[static_cast<uint64_t>(target)].position),
                          {0.0f, 0.0f, pf(ctx, row, mf::kAimHeight)});
        const V3 p = sub(tp, v3(ctx.table[row].position));
        V3 aim = p;
        if (pi(ctx, row, mf::kAimKnown) != 0) {
            const mh::Vec4 last = mh::pvar_vec(ctx.table, row, mf::kAimPoint);
            // The target's movement since the last tick, less the inherited motion, because the
            // missile is carried along by c as well and only its own speed has to close the gap.
            const V3 v = sub(sub(tp, {last[0], last[1], last[2]}), c);
            mh::set_pvar_vec(ctx.table, row, mf::kAimPoint, {tp[0], tp[1], tp[2], 0.0f});
            const float t = missile_lead_time(p, v, speed);
            // Leads the target only for a time under the scaled 300 ticks; otherwise the aim
            // remains its present position.
            if (t > 0.0f && saturating_cast<int32_t>(t) < sc(ctx, 300)) aim = add(p, mul(v, t));
        }
        wanted_heading = angle_of(aim[1], aim[0]);
        wanted_pitch = -angle_of(aim[2], flat_length(aim));
        limit = kMissileHomingTurn;
    } else if (steering) {
        wanted_heading = pf(ctx, row, mf::kYaw);
        wanted_pitch = pf(ctx, row, mf::kPitch);
    }
    float yaw_step = pf(ctx, row, mf::kYawStep), pitch_step = pf(ctx, row, mf::kPitchStep);
    const float new_heading = missile_turn_step(heading, wanted_heading, limit, yaw_step);
    const float new_pitch = missile_turn_step(pitch, wanted_pitch, limit, pitch_step);
    set_f(ctx, row, mf::kYawStep, yaw_step);
    set_f(ctx, row, mf::kPitchStep, pitch_step);
    MobyRecord& mm = ctx.table[row];
    mm.rotation.z = Ps2Float::from_host(new_heading);
    mm.rotation.y = Ps2Float::from_host(new_pitch);

    const V3 own = mul(flight_direction(new_heading, new_pitch), speed);
    if (!heavy || ctx.frame % 2 == 0)
        enemy_routines(ctx).missile_smoke_puff(ctx, row, {own[0], own[1], own[2], 0.0f}, speed, kMissileSmoke);

    const V3 velocity = add(c, own);
    const V3 old = v3(ctx.table[row].position);
    const V3 now = add(old, velocity);
    const float fourth = mh::f(ctx.table[row].position.w);
    ctx.table[row].position = words(now, fourth);
    // Leaving the level's positive coordinates removes the missile at once, without a blast and
    // before any ray is cast.
    if (now[0] < 0.0f || now[1] < 0.0f || now[2] < 0.0f) {
        despawn_moby(ctx, row);
        return;
    }

    const V3 unit = scaled_to(velocity, 1.0f);
    const HitTemplate direct = missile_hit(row, mh::point(unit[0], unit[1], 1.0f, std::bit_cast<float>(kHitMarker)));
    const CollisionResult r = collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world,
                                                 words(old, fourth), words(now, fourth), 0, ctx.hero_found ? 1 : 0,
                                                 ctx.hero_slot, direct);
    Blast blast;
    bool blows = false;
    if (r.kind == kHitMoby) {
        // Hits on the hero and on the moby last bounced off do not set off the missile.
        const bool hero = ctx.hero_found && r.moby_index == ctx.hero_slot;
        const int32_t passed = pi(ctx, row, mf::kPassed);
        const bool passed_over = passed != 0 && r.moby_index == static_cast<uint64_t>(int64_t{passed} - 1);
        if (!hero && !passed_over) {
            blast.kind = Impact::Moby;
            blast.moby = r.moby_index;
            blows = true;
        }
    } else if (r.kind == kHitLevel) {
        // Read as a signed number, so a surface word of 0 or one with its top bit set lets the
        // missile through.
        if (std::bit_cast<int32_t>(r.surface_word) > 0) {
            blast.kind = Impact::Level;
            blows = true;
        }
    }
    if (blows) {
        blast.point = v3(r.point);
        const V3 normal = scaled_to(v3(r.normal), 1.0f);
        if (length(normal) != 0.0f) blast.normal = normal;
        const V3 edge = scaled_to(sub(v3(r.b), v3(r.a)), 1.0f);
        if (length(edge) != 0.0f) blast.edge = edge;
        explode(ctx, row, blast, velocity, heavy);
        return;
    }
    // Tested after the ray, so a real hit in the same tick wins and supplies its own point and
    // surface.
    if (ctx.table[row].scene_state != 0) {
        blast.point = now;
        explode(ctx, row, blast, velocity, heavy);
        return;
    }
    // Life and range are checked only on ticks whose ray met nothing; passing through an ignored
    // moby or surface costs no life.
    if (r.kind == kHitNone) {
        const int32_t left = pi(ctx, row, mf::kLife);
        set_i(ctx, row, mf::kLife, (left > 1 ? left : 1) - 1);
        const V3 from = ctx.hero_found ? v3(ctx.table[ctx.hero_slot].position) : old;
        const float away = flat_length(sub(now, from));
        // The range is measured flat from where the hero stands now, or from the previous position
        // when there is no hero. With left at 1 the stored life becomes 0 and the missile ends on
        // this tick: upgraded ones explode, and may bounce on, while plain ones just vanish.
        if (left <= 1 || away > pf(ctx, row, mf::kRange)) {
            if (at(ctx.hero.equipment.aim.item_upgrade, kMissileUpgradeItem) != 0) {
                blast.point = now;
                explode(ctx, row, blast, velocity, heavy);
            } else {
                despawn_moby(ctx, row);
            }
            return;
        }
    }
    missile_bounce_window_tick(ctx, row);
}

}  // namespace qz::game
