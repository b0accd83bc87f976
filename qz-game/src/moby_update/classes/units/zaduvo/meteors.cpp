// The meteor module of level 9: the shower's controller, its sky, falling
// and chunk meteors, the debris pieces, and the shatter (see meteors.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr int32_t kShatterSound = 4;
// Of the twelve pieces, the first four take the small class and the other eight a random choice of
// the two larger ones.
constexpr int kShatterPieces = 12, kShatterSmallPieces = 4;
constexpr uint16_t kShatterSmallClass = 357, kShatterClassA = 358, kShatterClassB = 359;

// Every draw advances the shared ctx.seed, so the order and number of calls decide all later
// random results. Adding, dropping or reordering a draw changes everything that follows it.
float shatter_rand(ServicesContext& ctx, float a, float b) { return rand_float_host(ctx.seed, a, b); }

}  // namespace

// The link word holds a row plus one, so 1 means row 0 and zero means nothing is linked. The
// pieces are spawned while the linked moby still exists, because its row is handed to each spawn;
// it is removed afterwards.
void zaduvo_meteors_shatter(ServicesContext& ctx, uint64_t row) {
    const int32_t link = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, kMeteorShatterLink));
    if (link <= 0 || uint64_t(link) - 1 >= ctx.table.size()) return;
    const uint64_t linked = uint64_t(link) - 1;
    push_moby_event(ctx, kShatterSound, 0, row);
    for (int i = 0; i < kShatterPieces; ++i) {
        const float speed = shatter_rand(ctx, 1.0f, 4.0f);
        // Separate declarators are evaluated left to right, which fixes the order of the draws;
        // the arguments of a single call would give no such guarantee.
        const float dx = shatter_rand(ctx, -0.625f, 0.625f), dy = shatter_rand(ctx, -0.625f, 0.625f);
        const float dz = shatter_rand(ctx, 0.0f, 1.25f);
        // The same random offset serves as the start position and as the direction, so pieces fly
        // outward from the centre. dz is never negative, so none starts downward. Speeds of 1 to 4
        // become steps of about 0.017 to 0.067 a tick.
        const float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
        Ps2Vec velocity{};
        if (len != 0.0f) {
            velocity = {host_words::f(dx / len * speed / 60.0f), host_words::f(dy / len * speed / 60.0f),
                        host_words::f(dz / len * speed / 60.0f), host_words::f(0.0f)};
        }
        const Ps2Vec& from = ctx.table[row].position;
        const Ps2Vec position{host_words::f(host_words::h(from.x) + dx), host_words::f(host_words::h(from.y) + dy),
                              host_words::f(host_words::h(from.z) + (0.5f + dz)), from.w};
        uint16_t class_id = kShatterSmallClass;
        float low = 0.3f, high = 0.6f;
        if (i >= kShatterSmallPieces) {
            class_id = rand_bit16(rand_next(ctx.seed)) ? kShatterClassB : kShatterClassA;
            low = 0.5f;
            high = 0.7f;
        }
        spawn_child_moby(ctx, low, high, linked, velocity, position, Ps2Vec{}, class_id, 0);
    }
    despawn_moby(ctx, linked);
    // A float zero has all bits clear, so it reads back as the integer 0. A second call then stops
    // at the link check instead of removing the row again.
    pvar_write_f32(ctx.table, row, kMeteorShatterLink, host_words::f(0.0f));
}

}  // namespace qz::game

// ---- The shower -------------------------------------------------------------

namespace qz::game {

namespace {

namespace zmp = zaduvo_meteors_pvar;
namespace zmh = creature_host;
using ZmtVec = zmh::Vec4;

constexpr float kZmtSixtieth = 1.0f / 60.0f;
constexpr float kZmtDrawReach = 100.0f;
// This height doubles as a marker: zaduvo_meteors_drop stores exactly this value when the probe
// finds nothing higher, and zmt_falling compares for equality. That works because the same
// constant is stored and tested, with no arithmetic in between.
constexpr float kZmtNoGround = 25.0f;
constexpr uint16_t kZmtFirstClass = 263, kZmtDebrisClass = 417;
constexpr int kZmtFirstDrops = 23, kZmtFirstSky = 50, kZmtChunkTries = 10;
// The timed launches run while the live count is at most this, so they bring it to 50 and then
// wait.
constexpr int32_t kZmtSkyLimit = 49;
constexpr int32_t kZmtImpactSound = 6, kZmtImpactSoundId = 193;

float zmt_rand(ServicesContext& ctx, float a, float b) { return rand_float_host(ctx.seed, a, b); }

ZmtVec zmt_get(const MobyArray& t, uint64_t row, uint64_t offset) { return zmh::pvar_vec(t, row, offset); }
void zmt_put(MobyArray& t, uint64_t row, uint64_t offset, const ZmtVec& v) { zmh::set_pvar_vec(t, row, offset, v); }
float zmt_f(const MobyArray& t, uint64_t row, uint64_t offset) { return zmh::pvar_f32(t, row, offset); }
void zmt_setf(MobyArray& t, uint64_t row, uint64_t offset, float v) { zmh::set_pvar_f32(t, row, offset, v); }
int32_t zmt_i(const MobyArray& t, uint64_t row, uint64_t offset) { return zmh::pvar_i32(t, row, offset); }
void zmt_seti(MobyArray& t, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u32(t, row, offset, wrapping_cast<uint32_t>(v));
}

float zmt_len3(float x, float y, float z) { return host::sqrt_f32((x * x + y * y) + z * z); }
float zmt_len3(const ZmtVec& v) { return zmt_len3(v[0], v[1], v[2]); }
ZmtVec zmt_sub(const ZmtVec& a, const ZmtVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
// The unit vector along v in x, y and z; zero when v is.
ZmtVec zmt_unit(const ZmtVec& v) {
    const float l = zmt_len3(v);
    if (l == 0.0f) return {};
    return {v[0] / l, v[1] / l, v[2] / l, 0.0f};
}

// An angle brought back into -pi..pi by two additions of pi either way.
float zmt_wrap(float a) {
    // 3.5 becomes about -2.783, and exactly pi becomes -pi. One turn is taken off at most, which
    // is enough for the small spins added each tick. A NaN also goes through here and stays NaN.
    if (a >= host::kPi || a != a) return (a + -host::kPi) + -host::kPi;
    if (a < -host::kPi) return (a + host::kPi) + host::kPi;
    return a;
}

void zmt_spin(MobyArray& t, uint64_t row) {
    MobyRecord& m = t[row];
    m.rotation.x = zmh::w(zmt_wrap(zmh::f(m.rotation.x) + zmt_f(t, row, zmp::kSpinX)));
    m.rotation.y = zmh::w(zmt_wrap(zmh::f(m.rotation.y) + zmt_f(t, row, zmp::kSpinY)));
}

// Distances to the hero in this section are measured from the view position, not from a hero moby,
// so they need no check that one exists.
ZmtVec zmt_hero(const ServicesContext& ctx) { return zmh::vec(ctx.view_position); }

// A moby far from the hero is drawn on the line to the hero at distance 100,
// scaled down by 100 / distance; `high_only` limits that to points above 27.
void zmt_place(ServicesContext& ctx, uint64_t row, const ZmtVec& p, float base_scale, bool high_only) {
    // The true position stays in the caller's block; what is written here is just the drawn one.
    // Reading the moby's position back as the meteor's place would lose the real distance.
    const ZmtVec hero = zmt_hero(ctx);
    const ZmtVec d = zmt_sub(p, hero);
    const float dist = zmt_len3(d);
    MobyRecord& m = ctx.table[row];
    if ((!high_only || p[2] > 27.0f) && dist > kZmtDrawReach) {
        // At a distance of 400, k is 0.25: the moby is drawn at 100 with a quarter of its scale
        // and so looks the same size. The distance is above 100 here, so the division cannot meet
        // zero.
        const float k = kZmtDrawReach / dist;
        m.position.x = zmh::w(hero[0] + d[0] * k);
        m.position.y = zmh::w(hero[1] + d[1] * k);
        m.position.z = zmh::w(hero[2] + d[2] * k);
        m.scale = zmh::w(base_scale * k);
    } else {
        m.position.x = zmh::w(p[0]);
        m.position.y = zmh::w(p[1]);
        m.position.z = zmh::w(p[2]);
        m.scale = zmh::w(base_scale);
    }
}

// Two bits of the draw pick one of four consecutive classes, 263 to 266.
uint16_t zmt_pick_class(ServicesContext& ctx) {
    return static_cast<uint16_t>(kZmtFirstClass + ((rand_next(ctx.seed) >> 16) & 3u));
}

// The index comes from a block as a signed word, so negative and too large values both give null.
// Callers must test for null and also for the number of points they need.
const PathPoints* zmt_path(const ServicesContext& ctx, int32_t index) {
    if (index < 0 || uint64_t(index) >= ctx.game.path_table.size()) return nullptr;
    return &ctx.game.path_table[uint64_t(index)];
}

ZmtVec zmt_point(const PathPoints& pts, uint64_t i) { return zmh::vec(qz::at(pts, i)); }

void zmt_fire_burst(ServicesContext& ctx, int n, float size, const ZmtVec& p, bool jitter, float range,
                    const ZmtVec& velocity, float closeness) {
    for (int i = 0; i < n; ++i) {
        // The two parts of the speed cannot cancel: g is at least 8 and the closeness passed in is
        // at most 7, so at least 1/60 remains.
        const float g = zmt_rand(ctx, 8.0f, 10.0f);
        ZmtVec at = p;
        if (jitter) {
            at[0] += zmt_rand(ctx, -range, range);
            at[1] += zmt_rand(ctx, -range, range);
            at[2] += zmt_rand(ctx, -range, range);
        }
        const uint32_t s1 = rand_next(ctx.seed);
        const uint32_t first = kFireColours[0][rand_field15(s1) % 6];
        const uint32_t s2 = rand_next(ctx.seed);
        const uint32_t second = kFireColours[1][rand_field15(s2) % 6];
        const int32_t life1 = ps2_rand_range(ctx.seed, zmh::scaled_frames(ctx, 15), zmh::scaled_frames(ctx, 20));
        const int32_t life2 = ps2_rand_range(ctx.seed, zmh::scaled_frames(ctx, 25), zmh::scaled_frames(ctx, 30));
        spawn_particle_type11(ctx, zmh::w(size), zmh::w(g * kZmtSixtieth - closeness * kZmtSixtieth),
                              zmh::words(at), zmh::words(velocity),
                              {wrapping_cast<int32_t>(first), wrapping_cast<int32_t>(second), life1, life2, 0, 0});
    }
}

void zmt_spawn_debris(ServicesContext& ctx, float rmin, float rmax, const ZmtVec& p, const ZmtVec& velocity) {
    const SlotSpawn s = spawn_moby(ctx, kZmtDebrisClass);
    if (!s.taken) return;
    const uint64_t row = s.slot;
    pvar_extend(ctx.table, row, zmp::kDebrisBlock);
    // The debris lands on a ring around p: e is the angle on it and f the radius, between rmin and
    // rmax.
    const float e = zmt_rand(ctx, -host::kPi, host::kPi);
    const float f = zmt_rand(ctx, rmin, rmax);
    const float travel = velocity[0] == 0.0f && velocity[1] == 0.0f ? 0.0f : host::atan2_f32(velocity[1], velocity[0]);
    // o is the angle between the direction of travel and the debris's place on the ring, folded
    // into 0 to pi. Travel 3 and e -3 differ by 6, which folds to about 0.283.
    float o = travel - e;
    o = o < 0.0f ? -o : o;
    if (o >= host::kPi) o = host::kTwoPi - o;
    const float g = f * host::cos_f32(e), h = f * host::sin_f32(e);
    const float gh = host::sqrt_f32(g * g + h * h);
    float ox = 0.0f, oy = 0.0f;
    if (gh != 0.0f) {
        // The outward push grows with o and is strongest behind the meteor, while the push along
        // its travel below grows with pi - o and is strongest ahead. The guards keep a zero radius
        // or a zero velocity from dividing by zero.
        ox = g / gh * o / 60.0f;
        oy = h / gh * o / 60.0f;
    }
    const float vlen = zmt_len3(velocity);
    float fx = 0.0f, fy = 0.0f;
    if (vlen != 0.0f) {
        const float back = host::kPi - o;
        fx = velocity[0] * (back * back) * 0.25f * kZmtSixtieth / vlen;
        fy = velocity[1] * (back * back) * 0.25f * kZmtSixtieth / vlen;
    }
    const ZmtVec v{(ox + fx) * 0.35f, (oy + fy) * 0.35f, 0.0f, velocity[3] * 0.35f};
    // The velocity sits at offset 0 of the debris block, where zaduvo_meteors_debris_update reads
    // it on each tick.
    zmt_put(ctx.table, row, 0, v);
    MobyRecord& m = ctx.table[row];
    m.position.x = zmh::w(p[0] + v[0] + g);
    m.position.y = zmh::w(p[1] + v[1] + h);
    m.position.z = zmh::w(p[2] + v[2]);
    m.anim.speed = zmh::w(zmh::f(m.anim.speed) * 0.5f);
    m.rotation.z = zmh::w(v[0] == 0.0f && v[1] == 0.0f ? 0.0f : host::atan2_f32(v[1], v[0]));
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    // Debris straight ahead is about 7.28 times the class scale, and debris straight behind keeps
    // the class scale.
    m.scale = zmh::w(zmh::f(m.scale) * (2.0f * (host::kPi - o) + 1.0f));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
}

// The burst of a landing or early-hit meteor, its chunks, its sound and the
// hero's feedback; the impact counter starts.
void zmt_impact(ServicesContext& ctx, uint64_t row, const ZmtVec& p, float size, bool jitter, float range,
                const ZmtVec& velocity, const ZmtVec& v, float closeness) {
    zmt_fire_burst(ctx, 8, size, p, jitter, range, velocity, closeness);
    // These are ten tries, not ten promised chunks. A try without a free slot is skipped, though
    // it has already used up the draw for its class.
    for (int i = 0; i < kZmtChunkTries; ++i) {
        const SlotSpawn s = spawn_moby(ctx, zmt_pick_class(ctx));
        if (!s.taken) continue;
        const uint64_t c = s.slot;
        pvar_extend(ctx.table, c, zmp::kBlock);
        const float rx = zmt_rand(ctx, -2.0f, 2.0f), ry = zmt_rand(ctx, -2.0f, 2.0f), rz = zmt_rand(ctx, -2.0f, 2.0f);
        zmt_put(ctx.table, c, zmp::kChunkTrue, {p[0] + rx, p[1] + ry, p[2] + rz, p[3]});
        const ZmtVec n = zmt_unit({rx, ry, rz, 0.0f});
        // Each chunk flies away from the impact point through its own random offset, with the
        // meteor's step added, and the sum is cut to three tenths. If all three offsets are zero,
        // zmt_unit gives zero and just the meteor's share is left.
        zmt_put(ctx.table, c, zmp::kChunkVelocity,
                {(n[0] * 0.8333334f + v[0]) * 0.3f, (n[1] * 0.8333334f + v[1]) * 0.3f,
                 (n[2] * 0.8333334f + v[2]) * 0.3f, v[3] * 0.3f});
        MobyRecord& m = ctx.table[c];
        m.always_active = 1;
        m.spawn_mark = 255;
        m.alpha = 127;
        m.activation_distance = 255;
        // The kind sends the chunk to zmt_chunk on its updates; its true position, velocity, base
        // scale and spins are what that function works from.
        pvar_write_u32(ctx.table, c, zmp::kKind, kMeteorChunk);
        const float scale = zmt_rand(ctx, 0.125f, 0.25f) * zmh::f(ctx.table[row].scale);
        ctx.table[c].scale = zmh::w(scale);
        zmt_setf(ctx.table, c, zmp::kBaseScale, scale);
        zmt_setf(ctx.table, c, zmp::kSpinX, zmt_rand(ctx, -0.05235988f, 0.05235988f));
        zmt_setf(ctx.table, c, zmp::kSpinY, zmt_rand(ctx, -0.05235988f, 0.05235988f));
        zmt_place(ctx, c, zmt_get(ctx.table, c, zmp::kChunkTrue), scale, false);
    }
    const int32_t voice = push_moby_event_ex(ctx, kZmtImpactSound, 0, row, kZmtImpactSoundId);
    zmt_seti(ctx.table, row, zmp::kVoice, voice);
    // The voice is touched only when one was really started and a sound service is present.
    if (voice > 0 && ctx.sound != nullptr) ctx.sound->set_voice_first(wrapping_cast<uint32_t>(voice), 2048);
    const float to_hero = zmt_len3(zmt_sub(p, zmt_hero(ctx)));
    // The strength runs from 0.64 at no distance to 0.49 just short of 15, then drops to nothing
    // beyond. Hero state 50 gets no shake.
    if (to_hero < 15.0f && ctx.hero.state != 50) {
        ctx.game.shake_requests.push_back(
            {zmh::w((64.0f - to_hero) * 0.01f), wrapping_cast<uint32_t>(zmh::scaled_frames(ctx, 10)), 0});
    }
    // A nonzero state turns zmt_falling from flight to its after-impact branch on the next tick,
    // where this byte counts the ticks.
    ctx.table[row].state = 1;
}

void zmt_falling(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    ZmtVec p = zmt_get(t, row, zmp::kTrue);
    const ZmtVec l = zmt_get(t, row, zmp::kLanding);
    const ZmtVec d = zmt_sub(l, p);
    const float dl = zmt_len3(d);
    ZmtVec v{}, ahead{};
    if (dl != 0.0f) {
        // v is one tick's step towards the landing point, and ahead is a fixed 25 units along the
        // same line for the collision query. With no distance left both stay zero.
        const float k = zmt_f(t, row, zmp::kFallSpeed) / dl, a = 25.0f / dl;
        v = {d[0] * k, d[1] * k, d[2] * k, d[3] * k};
        ahead = {d[0] * a, d[1] * a, d[2] * a, d[3] * a};
    }
    // The step is not cut short at the landing point, so p can end below it; the height test near
    // the end of the function catches that.
    p = {p[0] + v[0], p[1] + v[1], p[2] + v[2], l[3]};
    zmt_put(t, row, zmp::kTrue, p);
    const float base = zmt_f(t, row, zmp::kBaseScale);
    zmt_place(ctx, row, p, base, true);
    zmt_spin(t, row);
    const float to_hero = zmt_len3(zmt_sub(p, zmt_hero(ctx)));
    // Closeness runs from 0 at 7 units or more up to 7 at the hero, and it slows the fire
    // particles by that much over 60.
    const float closeness = to_hero < 7.0f ? 7.0f - to_hero : 0.0f;
    const auto scaled = [&](float s) { return ZmtVec{v[0] * s, v[1] * s, v[2] * s, v[3] * s}; };

    if (t[row].state != 0) {
        // Impact leaves the state at 1. A meteor on ground then burns on the ticks where it
        // becomes 2 and 3 and is removed on the latter; one without ground throws debris until the
        // count passes ten scaled frames.
        t[row].state = static_cast<uint8_t>(t[row].state + 1);
        if (l[2] != kZmtNoGround) {
            zmt_fire_burst(ctx, 3, 1200000.0f, p, true, 1.0f, scaled(0.25f), closeness);
            if (t[row].state >= 3) despawn_moby(ctx, row);
        } else {
            t[row].spawn_mark = 0;
            t[row].always_active = 0;
            for (int i = 0; i < 2; ++i)
                zmt_spawn_debris(ctx, 4.0f * base, 12.0f * base, {p[0], p[1], kZmtNoGround, p[3]}, v);
            if (int32_t{t[row].state} > zmh::scaled_frames(ctx, 10)) despawn_moby(ctx, row);
        }
        return;
    }

    float debris_x = p[0], debris_y = p[1];
    // Upper bounds are enough for x and y: a meteor starts at least 900 beyond its landing point
    // in x and 400 in y, and landing points are no lower than about 6. High or distant meteors are
    // spared the collision query.
    if (p[0] < 500.0f && p[1] < 500.0f && p[2] < 100.0f) {
        // The query line is shifted by up to 5 on each axis and drawn again each tick, so
        // successive ticks sample different lines through the meteor's surroundings.
        const float rx = zmt_rand(ctx, -5.0f, 5.0f), ry = zmt_rand(ctx, -5.0f, 5.0f), rz = zmt_rand(ctx, -5.0f, 5.0f);
        const ZmtVec from{p[0] + rx, p[1] + ry, p[2] + rz, p[3]};
        const ZmtVec to{from[0] + ahead[0], from[1] + ahead[1], from[2] + ahead[2], from[3] + ahead[3]};
        const CollisionResult hit = collision_segment_query(ctx, zmh::words(from), zmh::words(to), 4, 1, row);
        // Hits at 26.5 or lower do not count as an early impact; the meteor flies on to the
        // landing rules below.
        if (hit.kind != kHitNone && zmh::f(hit.point.z) > 26.5f) {
            zmt_impact(ctx, row, p, 400000.0f, false, 0.0f, scaled(0.1f), v, closeness);
            return;
        }
        debris_x = p[0] + rx;
        debris_y = p[1] + ry;
    }
    if (l[2] == kZmtNoGround && p[2] < 27.0f) {
        for (int i = 0; i < 5; ++i)
            zmt_spawn_debris(ctx, 4.0f * base, 12.0f * base, {debris_x, debris_y, kZmtNoGround, p[3]}, v);
        // Slowing cannot strand the meteor above its landing height. The remaining steps still sum
        // to about nine times the speed, at least 16 units, on a line that falls at least 0.21 per
        // unit, and it has less than 2 to fall.
        zmt_setf(t, row, zmp::kFallSpeed, zmt_f(t, row, zmp::kFallSpeed) * 0.9f);
        // The voice word starts at -1, so the sound is requested on the first tick below 27 and
        // again later only if no positive voice came back.
        if (zmt_i(t, row, zmp::kVoice) < 1)
            zmt_seti(t, row, zmp::kVoice, push_moby_event_ex(ctx, 0, 0, row, kZmtFirstClass));
    }
    if (p[2] >= l[2]) return;
    // A low landing skips the impact with its chunks, sound and shake, and goes straight to the
    // after-impact ticks.
    if (l[2] <= 26.5f) {
        t[row].state = 1;
        return;
    }
    zmt_impact(ctx, row, p, 1200000.0f, true, 3.0f, scaled(0.5f), v, closeness);
}

void zmt_chunk(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Testing before subtracting keeps the byte from wrapping. From 127 a chunk moves for 63
    // ticks, ending at alpha 1, and is removed on the next.
    if (t[row].alpha <= 2) {
        despawn_moby(ctx, row);
        return;
    }
    t[row].alpha = static_cast<uint8_t>(t[row].alpha - 2);
    const ZmtVec v0 = zmt_get(t, row, zmp::kChunkVelocity);
    // Drag and the constant downward pull balance at a vertical speed of about -0.278, so a chunk
    // never falls faster than that unless it started faster.
    const ZmtVec v{0.98f * v0[0], 0.98f * v0[1], 0.98f * v0[2] - 0.005555556f, 0.98f * v0[3]};
    zmt_put(t, row, zmp::kChunkVelocity, v);
    const ZmtVec p0 = zmt_get(t, row, zmp::kChunkTrue);
    const ZmtVec p{p0[0] + v[0], p0[1] + v[1], p0[2] + v[2], p0[3] + v[3]};
    zmt_put(t, row, zmp::kChunkTrue, p);
    zmt_place(ctx, row, p, zmt_f(t, row, zmp::kBaseScale), false);
    zmt_spin(t, row);
}

// Where a meteor on the path is drawn: its path point plus its offset,
// carried with the hero about the path's centre.
void zmt_place_on_path(ServicesContext& ctx, uint64_t row, const ZmtVec& q) {
    MobyArray& t = ctx.table;
    // Adding the hero's position less the centre makes the whole path travel with the viewer, so
    // the sky meteors never come closer however far the hero goes. q itself stays in path
    // coordinates and must be stored separately.
    const ZmtVec off = zmt_get(t, row, zmp::kOffset), hero = zmt_hero(ctx), c = zmt_get(t, row, zmp::kCentre);
    t[row].position.x = zmh::w(((q[0] + off[0]) + hero[0]) - c[0]);
    t[row].position.y = zmh::w(((q[1] + off[1]) + hero[1]) - c[1]);
    t[row].position.z = zmh::w(((q[2] + off[2]) + hero[2]) - c[2]);
}

void zmt_first_run(ServicesContext& ctx, uint64_t row, const PathPoints* path) {
    MobyArray& t = ctx.table;
    zmt_setf(t, row, zmp::kSpeed, 0.16666667f);
    // The centre must be in place before any sky meteor is launched, because
    // zaduvo_meteors_launch_sky copies it from the controller. Without a path it stays zero.
    zmt_put(t, row, zmp::kCentre, {});
    if (path != nullptr && !path->empty()) {
        const uint64_t n = path->size();
        float sx = 0.0f, sy = 0.0f, sw = 0.0f;
        for (uint64_t i = 0; i < n; ++i) {
            const ZmtVec q = zmt_point(*path, i);
            sx += q[0];
            sy += q[1];
            sw += q[3];
        }
        const float count = static_cast<float>(n);
        // x, y and w are averages over the points, but z is the first point's height less 10.
        zmt_put(t, row, zmp::kCentre, {sx / count, sy / count, zmt_point(*path, 0)[2] - 10.0f, sw / count});
        for (int i = 0; i < kZmtFirstDrops; ++i) {
            const ZaduvoMeteorSpawn s = zaduvo_meteors_drop(ctx);
            if (!s.spawned) continue;
            const ZmtVec p = zmt_get(t, s.row, zmp::kTrue), l = zmt_get(t, s.row, zmp::kLanding);
            const ZmtVec d = zmt_sub(l, p);
            const float dl = zmt_len3(d);
            // The first drops are scattered along their falls so that the shower is already under
            // way. Every fall is over 1000 long, so the range is positive, and none begins closer
            // than 32 to its landing point.
            const float along = zmt_rand(ctx, 0.0f, dl - 32.0f);
            if (dl != 0.0f)
                zmt_put(t, s.row, zmp::kTrue,
                        {p[0] + d[0] * along / dl, p[1] + d[1] * along / dl, p[2] + d[2] * along / dl, p[3]});
        }
        // A one-point path has no segment to string sky meteors along.
        for (int i = 0; n >= 2 && i < kZmtFirstSky; ++i) {
            const ZaduvoMeteorSpawn s = zaduvo_meteors_launch_sky(ctx, row);
            if (!s.spawned) continue;
            // With two points the only segment is 0 (a draw over zero segments
            // would stop the program).
            const int32_t k = n == 2 ? 0 : ps2_randi(ctx.seed, wrapping_cast<int32_t>(n - 2));
            const float u = zmt_rand(ctx, 0.0f, 1.0f);
            const uint64_t ki = uint64_t(k);
            const ZmtVec a = zmt_point(*path, ki), b = zmt_point(*path, ki + 1);
            // Segment and point have to be set as a pair: zmt_on_path projects the stored point
            // onto the stored segment, and a mismatch would throw the meteor elsewhere on the
            // path.
            zmt_seti(t, s.row, zmp::kSegment, k);
            zmt_put(t, s.row, zmp::kPoint,
                    {a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u,
                     a[3] + (b[3] - a[3]) * u});
            zmt_place_on_path(ctx, s.row, zmt_point(*path, 0));
        }
    }
    // Set even when there was no path, so the first run is not repeated.
    pvar_write_u32(t, row, zmp::kStarted, 1);
}

void zmt_on_path(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const PathPoints* path = zmt_path(ctx, zmt_i(t, row, zmp::kPath));
    // Launched sky meteors get scene state 1, which is what tells them from the controller. The
    // controller itself also travels along the path as one of the meteors.
    const bool controller = t[row].scene_state == 0;
    if (controller) {
        if (pvar_read_u32(t, row, zmp::kStarted) == 0) zmt_first_run(ctx, row, path);
        if (ps2_randi(ctx.seed, zmh::scaled_frames(ctx, 40)) == 0) zaduvo_meteors_drop(ctx);
    }
    t[row].activation_distance = 255;
    t[row].spawn_mark = 255;
    // A controller without a usable path has still done its drops above; everything from here on
    // needs at least one segment.
    if (path == nullptr || path->size() < 2) return;
    const PathPoints& pts = *path;
    const uint64_t n = pts.size();
    // The position still holds last tick's drawn place, moved by hero, offset and centre. It is
    // put back to the bare path point first, since the projection below works in path coordinates.
    t[row].position = pvar_read_vec4(t, row, zmp::kPoint);
    // The order of the tests matters: the countdown is reached only while there is room for
    // another meteor, so the timer stands still when the sky is full.
    if (controller && zmt_i(t, row, zmp::kLive) <= kZmtSkyLimit && pvar_countdown_u32(t, row, zmp::kTimer) != 0) {
        const int32_t wait = zmh::scaled_frames(ctx, 15) + ps2_randi(ctx.seed, zmh::scaled_frames(ctx, 30));
        pvar_write_u32(t, row, zmp::kTimer, wrapping_cast<uint32_t>(wait));
        zaduvo_meteors_launch_sky(ctx, row);
    }
    zmt_spin(t, row);

    const int32_t j = std::max(zmt_i(t, row, zmp::kSegment), int32_t{0});
    // With four points, segment 1 runs from point 1 to 2 and segment 3 from point 3 back to 0. A
    // negative stored segment counts as 0 and a too large one as the last.
    const uint64_t a = std::min(uint64_t(j), n - 1);
    const uint64_t b = uint64_t(j) < n - 1 ? a + 1 : 0;
    const ZmtVec pa = zmt_point(pts, a), pb = zmt_point(pts, b);
    const ZmtVec ab = zmt_sub(pb, pa);
    const float span = zmt_len3(ab);
    ZmtVec u = zmt_unit(ab);
    const ZmtVec here = zmh::vec(t[row].position);
    // Progress is the projection onto the segment plus one tick's speed, so no separate distance
    // has to be stored.
    float along = ((here[0] - pa[0]) * u[0] + (here[1] - pa[1]) * u[1]) + (here[2] - pa[2]) * u[2];
    along += zmt_f(t, row, zmp::kSpeed);
    uint64_t base = a, toward = b;
    // What is left over carries into the next segment: 10.1 along a span of 10 goes on as 0.1. One
    // corner is passed per tick at most, and a segment of zero length is stepped over because the
    // speed is positive.
    if (along > span) {
        base = b;
        toward = b + 1 == n ? 0 : b + 1;
        u = zmt_unit(zmt_sub(zmt_point(pts, toward), pb));
        along -= span;
    }
    const ZmtVec from = zmt_point(pts, base);
    ZmtVec q{from[0] + u[0] * along, from[1] + u[1] * along, from[2] + u[2] * along, zmt_point(pts, toward)[3]};
    if (base == n - 1) {
        const uint32_t link = pvar_read_u32(t, row, zmp::kController);
        // Reaching the last point ends a launched meteor, and its controller's live count goes
        // down to make room for another. The controller starts again at point 0 instead.
        if (!controller && link != 0) {
            const uint64_t owner = uint64_t(link) - 1;
            // The link is a row plus one; the row and its block size are checked before the count
            // in it is changed.
            if (owner < t.size() && t[owner].pvars.size() > 95)
                zmt_seti(t, owner, zmp::kLive, zmt_i(t, owner, zmp::kLive) - 1);
            despawn_moby(ctx, row);
        } else {
            base = 0;
            q = zmt_point(pts, 0);
        }
    }
    zmt_seti(t, row, zmp::kSegment, wrapping_cast<int32_t>(base));

    // Alpha climbs from 0 to 128 over the first segment, 64 at its middle, and falls back over the
    // one leading to the last point. A path of two points has a single segment, which only fades
    // in.
    float fade = 128.0f;
    if (base == 0) {
        const ZmtVec p0 = zmt_point(pts, 0), p1 = zmt_point(pts, 1);
        const ZmtVec dir = zmt_unit(zmt_sub(p1, p0));
        const float s = std::max(((q[0] - p0[0]) * dir[0] + (q[1] - p0[1]) * dir[1]) + (q[2] - p0[2]) * dir[2], 0.0f);
        fade = s * 128.0f / zmt_len3(zmt_sub(p1, p0));
    } else if (n > 2 && base == n - 2) {
        const ZmtVec pl = zmt_point(pts, n - 1), pk = zmt_point(pts, n - 2);
        const ZmtVec dir = zmt_unit(zmt_sub(pk, pl));
        const float s = std::max(((q[0] - pl[0]) * dir[0] + (q[1] - pl[1]) * dir[1]) + (q[2] - pl[2]) * dir[2], 0.0f);
        fade = s * 128.0f / zmt_len3(zmt_sub(pk, pl));
    }
    t[row].alpha = static_cast<uint8_t>(std::min(saturating_cast<int32_t>(fade), int32_t{128}));
    // The bare path point is what the next tick starts from, so it is q that is kept and not the
    // drawn position.
    zmt_put(t, row, zmp::kPoint, q);
    zmt_place_on_path(ctx, row, q);
}

}  // namespace

ZaduvoMeteorSpawn zaduvo_meteors_drop(ServicesContext& ctx) {
    const SlotSpawn s = spawn_moby(ctx, zmt_pick_class(ctx));
    if (!s.taken) return {};
    const uint64_t row = s.slot;
    MobyArray& t = ctx.table;
    pvar_extend(t, row, zmp::kBlock);
    // e is the distance from the point (256, 256) and is drawn evenly, so landings crowd towards
    // the middle. With the angle it keeps x and y between about 6 and 506.
    const float e = zmt_rand(ctx, 0.0f, 250.0f);
    const float angle = zmt_rand(ctx, -host::kPi, host::kPi);
    const float height = zmt_rand(ctx, 200.0f, 250.0f);
    const float factor = zmt_rand(ctx, 0.5f, 1.0f);
    const float spin_x = zmt_rand(ctx, -0.015707964f, 0.015707964f);
    const float spin_y = zmt_rand(ctx, -0.015707964f, 0.015707964f);
    const float speed = zmt_rand(ctx, 110.0f, 130.0f);
    const float jx = zmt_rand(ctx, -100.0f, 100.0f), jy = zmt_rand(ctx, -100.0f, 100.0f);
    const float lx = 256.0f + e * host::cos_f32(angle), ly = 256.0f + e * host::sin_f32(angle);
    // The start lies about 1000 away in x and 500 in y, each give or take 100, and 300 to 350
    // high, so all meteors come from roughly the same side.
    const ZmtVec p{(1000.0f + lx) + jx, (500.0f + ly) + jy, height + 100.0f, 1.0f};
    zmt_put(t, row, zmp::kTrue, p);
    const float scale = factor * zmh::f(t[row].scale);
    zmt_setf(t, row, zmp::kBaseScale, scale);
    zmt_setf(t, row, zmp::kSpinX, spin_x);
    zmt_setf(t, row, zmp::kSpinY, spin_y);
    const uint32_t ground = probe_ground_height(ctx, zmh::w(0.5f), zmh::point(lx, ly, 100.0f, 0.0f), 0);
    const float gz = Ps2Float::from_bits(ground).to_host();
    // Ground at or below 25 is replaced by exactly 25, the value zmt_falling takes to mean that
    // there is none.
    zmt_put(t, row, zmp::kLanding, {lx, ly, gz > kZmtNoGround ? gz : kZmtNoGround, 0.0f});
    t[row].activation_distance = 255;
    t[row].always_active = 1;
    t[row].spawn_mark = 255;
    pvar_write_u32(t, row, zmp::kKind, kMeteorFalling);
    // 110 to 130 becomes a step of about 1.83 to 2.17 a tick.
    zmt_setf(t, row, zmp::kFallSpeed, speed * kZmtSixtieth);
    zmt_seti(t, row, zmp::kVoice, -1);
    zmt_place(ctx, row, p, scale, false);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    return {true, row};
}

ZaduvoMeteorSpawn zaduvo_meteors_launch_sky(ServicesContext& ctx, uint64_t controller) {
    const SlotSpawn s = spawn_moby(ctx, zmt_pick_class(ctx));
    if (!s.taken) return {};
    const uint64_t row = s.slot;
    MobyArray& t = ctx.table;
    pvar_extend(t, row, zmp::kBlock);
    t[row].position = t[controller].position;
    // This count goes up once per launch and comes down in zmt_on_path when the meteor reaches the
    // last point. The two must stay matched, or the controller would launch too many or stop
    // launching.
    zmt_seti(t, controller, zmp::kLive, zmt_i(t, controller, zmp::kLive) + 1);
    pvar_write_u32(t, row, zmp::kController, wrapping_cast<uint32_t>(controller + 1));
    pvar_write_u32(t, row, zmp::kStarted, 1);
    const int32_t path_index = zmt_i(t, controller, zmp::kPath);
    zmt_seti(t, row, zmp::kPath, path_index);
    zmt_seti(t, row, zmp::kSegment, 0);
    MobyRecord& m = t[row];
    m.always_active = 1;
    m.scene_state = 1;
    m.spawn_mark = 255;
    m.colour[0] = m.colour[1] = m.colour[2] = 128;
    // It starts invisible because the first segment fades it in from point 0.
    m.alpha = 0;
    m.activation_distance = 255;
    m.scale = zmh::w(zmh::f(m.scale) * zmt_rand(ctx, 0.4f, 0.85f));
    zmt_setf(t, row, zmp::kSpinX, zmt_rand(ctx, -0.0052359877f, 0.0052359877f));
    zmt_setf(t, row, zmp::kSpinY, zmt_rand(ctx, -0.0052359877f, 0.0052359877f));
    const PathPoints* path = zmt_path(ctx, path_index);
    if (path != nullptr && path->size() > 1) {
        const uint64_t n = path->size();
        const ZmtVec p0 = zmt_point(*path, 0), p1 = zmt_point(*path, 1);
        const ZmtVec pl = zmt_point(*path, n - 1), pk = zmt_point(*path, n - 2);
        const float k = zmt_rand(ctx, -30.0f, 30.0f);
        const ZmtVec a = zmt_sub(p1, p0), b = zmt_sub(pl, pk);
        // This is the horizontal part of the cross product of the first and last segments, which
        // gives the sideways direction for the spread. If the two are parallel in it, as on a path
        // of two points, it is zero and the meteor gets no offset at all.
        const float nx = a[1] * b[2] - a[2] * b[1], ny = a[2] * b[0] - a[0] * b[2];
        const float nl = zmt_len3(nx, ny, 0.0f);
        float ux = 0.0f, uy = 0.0f;
        if (nl != 0.0f) {
            ux = nx * k / nl;
            uy = ny * k / nl;
        }
        const ZmtVec c = zmt_sub(pl, p0);
        // (nx, ny, 0) x c
        const float xx = ny * c[2], xy = -(nx * c[2]), xz = nx * c[1] - ny * c[0];
        const float xl = zmt_len3(xx, xy, xz);
        const float reach = zmt_rand(ctx, 0.0f, 5.0f);
        ZmtVec side{};
        if (xl != 0.0f) side = {xx / xl * reach, xy / xl * reach, xz / xl * reach, 0.0f};
        zmt_setf(t, row, zmp::kOffset, ux + side[0]);
        zmt_setf(t, row, zmp::kOffset + 4, uy + side[1]);
        zmt_setf(t, row, zmp::kOffset + 8, side[2]);
        zmt_put(t, row, zmp::kPoint, p0);
        pvar_write_vec4(t, row, zmp::kCentre, pvar_read_vec4(t, controller, zmp::kCentre));
        zmt_place_on_path(ctx, row, p0);
        t[row].position.w = zmh::w(p0[3]);
        // The sideways draw k also sets speed and size: at 30 a meteor moves 11.5/60 a tick at 1.3
        // times its scale, at -30 8.5/60 at 0.7 times.
        zmt_setf(t, row, zmp::kSpeed, (k / 20.0f + 10.0f) * kZmtSixtieth);
        t[row].scale = zmh::w(zmh::f(t[row].scale) * (k / 100.0f + 1.0f));
    }
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    return {true, row};
}

void zaduvo_meteors_update(ServicesContext& ctx, uint64_t row) {
    // The block is lengthened before the kind is read, so a short block from the level can be used
    // too. Any kind other than falling or chunk is treated as a meteor on the path, which covers
    // the controller.
    pvar_extend(ctx.table, row, zmp::kBlock);
    const uint32_t kind = pvar_read_u32(ctx.table, row, zmp::kKind);
    if (kind == kMeteorFalling) {
        zmt_falling(ctx, row);
    } else if (kind == kMeteorChunk) {
        zmt_chunk(ctx, row);
    } else {
        zmt_on_path(ctx, row);
    }
}

void zaduvo_meteors_debris_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, zmp::kDebrisBlock);
    const ZmtVec v = zmt_get(t, row, 0);
    const ZmtVec p = zmh::vec(t[row].position);
    t[row].position = zmh::words({p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]});
    // The move uses the velocity before this slowing, so the whole drift approaches 50 times the
    // starting velocity. Removal does not depend on it but on the animation flag tested next.
    zmt_put(t, row, 0, {v[0] * 0.98f, v[1] * 0.98f, v[2] * 0.98f, v[3] * 0.98f});
    if ((t[row].anim.advance_flags & 2u) != 0) despawn_moby(ctx, row);
}

}  // namespace qz::game
