// The path gunship's missile (class 686, update kind 25): a straight flight
// with a smoke trail to its target point, then the burst there: fire, smoke,
// shock rings and debris, a hit on the mobys beside it while the camera is
// held, and fresh timers for the markers the gunship handed it.
#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/path_enemy.hpp"
#include "qz-game/src/moby_update/classes/shock_rings.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace pmf = path_enemy_missile_field;
namespace pmh = creature_host;
using MsVec = pmh::Vec4;

// Every random helper here draws from the shared ctx.seed, so adding, dropping or reordering a
// draw changes every value drawn after it.
float ms_rf(ServicesContext& ctx, float a, float b) {
    return ps2_rand_float(ctx.seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}
uint32_t ms_field(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)); }
int32_t ms_frames(const ServicesContext& ctx, int32_t n) { return pmh::scaled_frames(ctx, n); }
// A ranged draw between a and b frames, divided by L.
int32_t ms_life(ServicesContext& ctx, int32_t a, int32_t b, int32_t l) {
    return ps2_rand_range(ctx.seed, ms_frames(ctx, a), ms_frames(ctx, b)) / l;
}
// Length of x, y and z only; w is ignored.
float ms_len(const MsVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// (x, y, z) brought to the length, zero for the zero vector.
MsVec ms_scaled(const MsVec& v, float length) {
    const float l = ms_len(v);
    // A random direction can come out as zero, and the division below would then give NaN.
    if (l == 0.0f) return {0, 0, 0, 0};
    const float k = length / l;
    return {v[0] * k, v[1] * k, v[2] * k, 0.0f};
}
// Each component is drawn on its own, x then y then z, so the result is not of unit length; the
// callers pass it through ms_scaled to set the speed.
MsVec ms_random_dir(ServicesContext& ctx) {
    const float d1 = ms_rf(ctx, -1.0f, 1.0f), d2 = ms_rf(ctx, -1.0f, 1.0f), d3 = ms_rf(ctx, -1.0f, 1.0f);
    return {d1, d2, d3, 0.0f};
}
Ps2Vec ms_words(const MsVec& v) { return pmh::words(v); }

// One round of the trail: two type 04 puffs, the second placed with its own random offset along v.
// The velocity adds a random jitter of 0.5/60 to 1/60 to a slow push against the flight.
void ms_trail_round(ServicesContext& ctx, const MsVec& p, const MsVec& v, uint32_t hold, int32_t l) {
    const MsVec dir = ms_random_dir(ctx);
    const float s = ms_rf(ctx, 0.5f, 1.0f);
    const MsVec jitter = ms_scaled(dir, s / 60.0f);
    // The bounds are 0.1/60 and 1/60, the speed of the backward push in units a tick.
    const float a = ms_rf(ctx, 0.0016666668f, 0.016666668f);
    const float vl = ms_len(v);
    const MsVec back = vl == 0.0f ? MsVec{0, 0, 0, 0} : MsVec{-a * v[0] / vl, -a * v[1] / vl, -a * v[2] / vl, 0};
    const float b = ms_rf(ctx, 0.0f, 1.0f);
    const float along = (b * vl) / vl;
    const MsVec p1{p[0] + v[0] * along, p[1] + v[1] * along, p[2] + v[2] * along, p[3] + v[3]};
    // The mask leaves 0 to 15, so the life is 30 to 45 frames before scaling and the division by
    // l.
    const int32_t life1 = ms_frames(ctx, static_cast<int32_t>(((rand_next(ctx.seed) >> 16) & 0xFu) + 30)) / l;
    // The shift halves the drawn 80 to 140 to 40 to 70, or quarters it to 20 to 35 while the
    // camera is held.
    const int32_t size1 = static_cast<int32_t>((ms_field(ctx) % 61 + 80) >> (hold + 1));
    const MsVec vel{jitter[0] + back[0], jitter[1] + back[1], jitter[2] + back[2], v[3]};
    Type04Params q;
    q.position = ms_words(p1);
    q.velocity = ms_words(vel);
    q.colour_a = 0x6F00AFFFu;
    q.colour_b = 0x000000FFu;
    q.frames = life1;
    q.start_size = 80;
    q.growth = narrow<int16_t>(size1);
    q.blend_index = 1;
    spawn_particle_type04(ctx, q);
    const float b2 = ms_rf(ctx, 0.0f, 1.0f);
    // p already includes this tick's step, so the puff lands between p and one further step along
    // v.
    const MsVec p2{p[0] + b2 * v[0], p[1] + b2 * v[1], p[2] + b2 * v[2], p[3] + v[3]};
    const int32_t life2 = ms_frames(ctx, static_cast<int32_t>(ms_field(ctx) % 61 + 60)) / l;
    const int32_t size2 = static_cast<int32_t>((ms_field(ctx) % 101 + 200) >> (hold + 1));
    // q is reused, so the second puff keeps the velocity and the start size of 80; whatever is not
    // set again here carries over from the first.
    q.position = ms_words(p2);
    q.colour_a = 0x1FFFFFFFu;
    q.colour_b = 0x004F4F4Fu;
    q.frames = life2;
    q.growth = narrow<int16_t>(size2);
    q.blend_index = 0;
    spawn_particle_type04(ctx, q);
}

// Queries the mobys around the burst with a hit that names the missile as source and carries its
// class id, then pushes one event for the missile. The event goes out even when nothing was
// reached.
void ms_hit_near(ServicesContext& ctx, uint64_t m, const Ps2Vec& at) {
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    hit.hit_kind = 0x00810001;
    hit.hit_value = std::bit_cast<int16_t>(ctx.table[m].class_id);
    const std::vector<uint64_t> reached =
        collision_query_objects(ctx.table, ctx.game, ctx.classes, ctx.collision_world, ps2::kOne, at, 9,
                                ctx.hero_found ? 1 : 0, ctx.hero_found ? ctx.hero_slot : 0, hit);
    int32_t kind = 1;
    // Only the last moby reached decides the event kind: 2 for classes 709 to 711, otherwise 1.
    // The size check guards the table lookup.
    if (!reached.empty() && reached.back() < ctx.table.size()) {
        const uint16_t c = ctx.table[reached.back()].class_id;
        if (c >= 709 && c <= 711) kind = 2;
    }
    push_moby_event(ctx, kind, 0, m);
}

void ms_fire(ServicesContext& ctx, const Ps2Vec& at, const Ps2Vec& drift, float d, uint32_t hold, int32_t l, float p) {
    const int32_t c = hold != 0 ? 2 : 5;
    int32_t rounds = c;
    // Close to the camera the rounds thin out to half the whole distance. With c = 5, d = 7 gives
    // 3 rounds, anything below 2 gives none, and from 10 on all 5 are made.
    if (d < static_cast<float>(2 * c)) {
        const int32_t whole = saturating_cast<int32_t>(d);
        rounds = whole < 2 ? 0 : whole / 2;
    }
    const Ps2Float size = Ps2Float::from_host(400000.0f * p);
    for (int32_t k = 0; k < rounds; ++k) {
        const float r = ms_rf(ctx, 8.0f, 10.0f);
        const uint32_t a = ms_field(ctx) % 6, b = ms_field(ctx) % 6;
        const int32_t la = ms_life(ctx, 30, 40, l), lb = ms_life(ctx, 60, 90, l);
        // Below 7 units the missing distance is taken off the speed: r = 9 and d = 5 give (9 - 2)
        // / 60 times p. As no round is made below 2 units, the slowest case is (8 - 5) / 60 times
        // p, which is still positive.
        const float speed = (r / 60.0f - (d < 7.0f ? (7.0f - d) / 60.0f : 0.0f)) * p;
        spawn_particle_type11(ctx, size, Ps2Float::from_host(speed), at, drift,
                              {std::bit_cast<int32_t>(qz::at(kFireColours[0], a)),
                               std::bit_cast<int32_t>(qz::at(kFireColours[1], b)), la, lb, 0, 8});
        // The second spawn of the round is a white one at half the speed and with shorter lives.
        const int32_t lc = ms_life(ctx, 10, 20, l), ld = ms_life(ctx, 30, 40, l);
        spawn_particle_type11(ctx, size, Ps2Float::from_host(speed * 0.5f), at, drift,
                              {0x7FFFFFFF, 0x00FFFFFF, lc, ld, 0, 8});
    }
}

// Five puffs in random directions at 0 to 3/60 times p, so at most 0.4 units a tick with p = 8 and
// 0.2 with p = 4. Unlike the fire and the debris, they do not take the drift.
void ms_smoke(ServicesContext& ctx, const Ps2Vec& at, int32_t l, float p) {
    for (int k = 0; k < 5; ++k) {
        const MsVec dir = ms_random_dir(ctx);
        const float s = ms_rf(ctx, 0.0f, 3.0f);
        const MsVec vel = ms_scaled(dir, s * p / 60.0f);
        const uint32_t a = ms_field(ctx) % 6, b = ms_field(ctx) % 6;
        const int32_t life = ms_life(ctx, 15, 20, l);
        spawn_particle_type08(ctx, Ps2Float::from_host(200000.0f), at, ms_words(vel), qz::at(kFireColours[0], a),
                              qz::at(kFireColours[1], b), life);
    }
}

void ms_debris(ServicesContext& ctx, const Ps2Vec& at, const MsVec& drift, uint32_t hold, int32_t l) {
    const int n = hold != 0 ? 10 : 40;
    // The particle takes raw words, so the float size is passed as its bits, as are the position,
    // the velocity and the life.
    const uint32_t size = std::bit_cast<uint32_t>(hold != 0 ? 21000.0f : 105000.0f);
    for (int k = 0; k < n; ++k) {
        const MsVec dir = ms_random_dir(ctx);
        const float s = ms_rf(ctx, 10.0f, 40.0f);
        MsVec vel = ms_scaled(dir, s / 60.0f);
        // While the camera is held the scatter falls to a fifth, like the size. The drift is added
        // afterwards and keeps its full strength.
        if (hold != 0) vel = {vel[0] * 0.2f, vel[1] * 0.2f, vel[2] * 0.2f, 0.0f};
        const Ps2Vec v = ms_words({vel[0] + drift[0], vel[1] + drift[1], vel[2] + drift[2], drift[3]});
        const int32_t life = ms_life(ctx, 90, 150, l);
        spawn_particle_type15(ctx, {at.x.bits, at.y.bits, at.z.bits, at.w.bits, v.x.bits, v.y.bits, v.z.bits, v.w.bits,
                                    size, 0x4F007FFFu, 0x1F00007Fu, std::bit_cast<uint32_t>(life), 0xFFFFFFFFu,
                                    0xFFFFFFFFu, 1u, 0u});
    }
}

void ms_markers(ServicesContext& ctx, uint64_t m, const Ps2Vec& camera) {
    MobyArray& t = ctx.table;
    const std::array<float, 3> hero{pmh::f(ctx.hero.position.x), pmh::f(ctx.hero.position.y),
                                    pmh::f(ctx.hero.position.z)};
    const std::array<float, 3> eye{pmh::f(camera.x), pmh::f(camera.y), pmh::f(camera.z)};
    for (uint64_t at : pmf::kMarkers) {
        const int32_t k = pmh::pvar_i32(t, m, at);
        // The four slots hold plain moby indices, so each is checked for range, then for class and
        // block size, before its block is read. More than 15 bytes covers the reads at 0, 4 and 8.
        if (k < 0 || static_cast<uint64_t>(k) >= t.size()) continue;
        const uint64_t r = static_cast<uint64_t>(k);
        if (t[r].class_id != kMissileMarkerClass || t[r].pvars.size() <= 15) continue;
        // A marker whose timer at 0 is still non-zero is left alone, so a second burst does not
        // restart it.
        if (pvar_read_u16(t, r, 4) != 0 || pvar_read_u32(t, r, 0) != 0) continue;
        const int32_t cuboid = pmh::pvar_i32(t, r, 8);
        if (cuboid == -1) continue;
        // The hero and the camera must both be inside the marker's cuboid. The random draw comes
        // after this test, so skipped markers use none.
        if (!point_in_level_cuboid(ctx, cuboid, hero) || !point_in_level_cuboid(ctx, cuboid, eye)) continue;
        // 60 to 180 frames before scaling; this time is not divided by l.
        pvar_write_u32(t, r, 0, static_cast<uint32_t>(ms_frames(ctx, static_cast<int32_t>(ms_field(ctx) % 121 + 60))));
    }
}

}  // namespace

// Gives the ring maker registered with the context's routines, or else one static default shared
// by all callers, which keeps the returned reference valid.
ShockRings& shock_rings_of(const ServicesContext& ctx) {
    static GameShockRings rings;
    ShockRings* set = moby_routines(ctx).shock_rings;
    return set != nullptr ? *set : rings;
}

bool path_enemy_missile_arrived(float distance, float radius) {
    // The first comparison is strict: at a distance equal to a non-zero radius the missile flies
    // on for another tick.
    return distance < radius || (radius == 0.0f && distance == 0.0f);
}

void path_enemy_missile_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[m].pvars.size() < pmf::kMinimum) return;
    // 2.
    const uint8_t flying = t[m].state == 0;
    // Reduced to 0 or 1 because it is also used as a number, in l and in the trail's shifts.
    const uint32_t hold = ctx.game.camera_hold != 0 ? 1 : 0;
    // l is 2, or 4 while the camera is held, and divides the particle lives, so they last about
    // half as long then.
    const int32_t l = static_cast<int32_t>(2 * hold + 2);
    const float p_factor = hold != 0 ? 4.0f : 8.0f;
    const MsVec v = pmh::pvar_vec(t, m, pmf::kVelocity);
    const MsVec old = pmh::vec(t[m].position);
    const MsVec p{old[0] + v[0], old[1] + v[1], old[2] + v[2], old[3] + v[3]};
    t[m].position = ms_words(p);
    // 3.
    for (uint32_t k = 0; k < (hold != 0 ? 2u : 4u); ++k) ms_trail_round(ctx, p, v, hold, l);
    // 4.
    if (p[0] < 0.0f || p[1] < 0.0f || p[2] < 0.0f) {
        despawn_moby(ctx, m);
        return;
    }
    // 5.
    const MsVec target = pmh::pvar_vec(t, m, pmf::kTarget);
    const float dx = target[0] - p[0], dy = target[1] - p[1], dz = target[2] - p[2];
    if (path_enemy_missile_arrived(host::sqrt_f32(dx * dx + dy * dy + dz * dz), pmh::pvar_f32(t, m, pmf::kRadius))) {
        t[m].position = ms_words(target);
        t[m].state = 1;
    }
    // 6. Still flying when it was at the start of the tick: the burst waits
    // for the next one.
    if (flying) return;
    // 7.
    const Ps2Vec at = t[m].position;
    // v was read before the block is overwritten, so the drift comes from the flight velocity: 0.4
    // a tick becomes -0.22.
    const MsVec drift{-0.55f * v[0], -0.55f * v[1], -0.55f * v[2], -0.55f * v[3]};
    pmh::set_pvar_vec(t, m, pmf::kVelocity, drift);
    // 8.
    if (hold != 0) ms_hit_near(ctx, m, at);
    // 9.
    const Ps2Vec camera = ctx.view_position;
    const MsVec here = pmh::vec(at);
    const float ex = here[0] - pmh::f(camera.x), ey = here[1] - pmh::f(camera.y), ez = here[2] - pmh::f(camera.z);
    // The distance to the camera sets the number and speed of the fire rounds and decides on the
    // second set of rings.
    const float d = host::sqrt_f32(ex * ex + ey * ey + ez * ez);
    ms_fire(ctx, at, ms_words(drift), d, hold, l, p_factor);
    // 10.
    ms_smoke(ctx, at, l, p_factor);
    // 11.
    const ShockRingsRecord rings{pmh::f(ctx.game.load_factor), d, m, at, ms_words(drift)};
    ShockRings& ring_maker = shock_rings_of(ctx);
    ring_maker.shock_rings(ctx, rings, p_factor * 4.0f, hold == 0 ? 16.0f : 8.0f);
    if (d > 100.0f) ring_maker.shock_rings(ctx, rings, 30.0f, 15.0f);
    // 12.
    ms_debris(ctx, at, drift, hold, l);
    // 13.
    if (hold == 0) ms_markers(ctx, m, camera);
    // 14.
    despawn_moby(ctx, m);
}

}  // namespace qz::game
