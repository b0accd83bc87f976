/*
 * Flies one turret shell for a tick and decides whether it lives on. turret_shell_update moves the
 * moby by its stored velocity, drops the trail, rolls it and lets turret_shell_home bend the
 * velocity; the bent velocity goes back into the private block and moves the shell only on the
 * next tick. The segment tested for a hit is therefore the one already flown, from the old
 * position to the new one. Leaving the box, running out of life and hitting something each despawn
 * the moby and return at once.
 */
#include "qz-game/src/moby_update/classes/units/rerer/turret_shell.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace tsp = turret_shell_pvar;
namespace tsh = creature_host;
using TurretShellV3 = std::array<float, 3>;

constexpr float kTurretShellBoxLow = 10.0f;
constexpr float kTurretShellBoxHigh = 500.0f;
constexpr float kTurretShellBlastInside = 15.0f;
constexpr float kTurretShellRollStep = 0.09308423f;
// The longest change of the velocity vector in one tick, in velocity units and not an angle. At a
// speed of 1 it lets the shell turn by about 0.06 rad, or 3.5 degrees; a faster shell turns less.
constexpr float kTurretShellTurnLimit = 0.06166667f;

float turret_shell_length(const TurretShellV3& v) { return host::sqrt_f32(tsh::dot3(v, v)); }
// v scaled to length len; zero when v is zero.
TurretShellV3 turret_shell_scaled(const TurretShellV3& v, float len) {
    const float l = turret_shell_length(v);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = len / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}
TurretShellV3 turret_shell_row(const MobyRecord& m, size_t r) {
    return {tsh::f(m.matrix.at(4 * r)), tsh::f(m.matrix.at(4 * r + 1)), tsh::f(m.matrix.at(4 * r + 2))};
}
// Red goes into the lowest byte and alpha into the highest: 255, 255, 224, 48 gives 0x30E0FFFF.
uint32_t turret_shell_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

// One trail particle at `at`: a random angle round the flight axis and a
// random spread of up to a sixtieth.
void turret_shell_trail(ServicesContext& ctx, const TurretShellV3& r1, const TurretShellV3& r2, const Ps2Vec& at,
                        float fourth) {
    // The angle, the spread and then the timers draw from the same seed, so the order of these
    // calls decides which draw each one gets.
    const float a = ps2_rand_angle(ctx.seed).to_host();
    const float s = ps2_rand_float(ctx.seed, tsh::w(0.0f), tsh::w(1.0f)).to_host() * 0.016666668f;
    const float l1 = turret_shell_length(r1), l2 = turret_shell_length(r2);
    TurretShellV3 side{}, up{};
    // A matrix row of length zero adds nothing, which avoids a division by zero. Dividing by the
    // length also cancels any scale in the matrix, so the spread stays within its sixtieth.
    if (l1 != 0.0f) {
        const float k = (s * host::sin_f32(a)) / l1;
        side = {r1[0] * k, r1[1] * k, r1[2] * k};
    }
    if (l2 != 0.0f) {
        const float k = (s * host::cos_f32(a)) / l2;
        up = {r2[0] * k, r2[1] * k, r2[2] * k};
    }
    ShellTimers timers;
    random_timers3(timers, ctx.seed, ctx.game);
    Type02Params p;
    p.position = {at.x, at.y, at.z, tsh::w(fourth)};
    p.velocity = {tsh::w(up[0] + side[0]), tsh::w(up[1] + side[1]), tsh::w(up[2] + side[2])};
    p.start_size = tsh::w(0.5f);
    p.end_velocity = {tsh::w(side[0]), tsh::w(side[1]), tsh::w(side[2])};
    p.end_size = tsh::w(0.5f);
    p.start_colour = turret_shell_rgba(255, 255, 224, 48);
    p.end_colour = turret_shell_rgba(192, 192, 128, 16);
    p.time_a = timers.ticks[0], p.time_b = timers.ticks[1], p.time_c = timers.ticks[2];
    p.options = -1;
    spawn_particle_type02(ctx, p);
}

struct TurretShellSteer {
    // homed tells the caller that a target was followed this tick. desired_z is the vertical part
    // of the wanted velocity, taken before the turn limit, and ends up in the hit's value bytes.
    bool homed = false;
    float desired_z = 0.0f;
};

// The homing step on the velocity v (speed kept).
TurretShellSteer turret_shell_home(ServicesContext& ctx, uint64_t row, const TurretShellV3& p, TurretShellV3& v) {
    MobyArray& t = ctx.table;
    const int32_t word = std::bit_cast<int32_t>(pvar_read_u32(t, row, tsp::kTarget));
    if (word == 0) return {};
    // The stored word is the index plus one, so 8 means row 7. A row outside the table, a state of
    // 253 or 254 or another class clears the word, and the shell flies straight on.
    const int64_t target = int64_t{word} - 1;
    if (target < 0 || static_cast<uint64_t>(target) >= t.size() || t[static_cast<uint64_t>(target)].state == 253 ||
        t[static_cast<uint64_t>(target)].state == 254 ||
        t[static_cast<uint64_t>(target)].class_id != kTurretShellHomingClass) {
        pvar_write_u32(t, row, tsp::kTarget, 0);
        return {};
    }
    const MobyRecord& m = t[static_cast<uint64_t>(target)];
    const float q = turret_shell_length(v);
    const TurretShellV3 tpos{tsh::f(m.position.x), tsh::f(m.position.y), tsh::f(m.position.z)};
    TurretShellV3 tvel{};
    // The target's motion per tick sits in bytes 32 to 47 of its block; a target with a shorter
    // block is taken as standing still.
    if (m.pvars.size() >= 48) {
        const Ps2Vec moved = pvar_read_vec4(t, static_cast<uint64_t>(target), 32);
        tvel = {tsh::f(moved.x), tsh::f(moved.y), tsh::f(pvar_read_word(t, static_cast<uint64_t>(target), 40))};
    }
    const TurretShellV3 gap{tpos[0] - p[0], tpos[1] - p[1], tpos[2] - p[2]};
    // k is the number of ticks the shell needs to cover the present gap, used to lead the target.
    // With a gap of 20 and a speed of 2, k is 10, so a target moving 0.1 a tick is aimed at 1 unit
    // ahead.
    const float k = turret_shell_length(gap) / q;
    const TurretShellV3 aim{(tpos[0] + k * tvel[0]) - p[0], (tpos[1] + k * tvel[1]) - p[1],
                            (tpos[2] + k * tvel[2]) - p[2]};
    const TurretShellV3 desired = turret_shell_scaled(aim, q);
    TurretShellV3 change{desired[0] - v[0], desired[1] - v[1], desired[2] - v[2]};
    // The change is cut to the limit first and the sum is scaled back to q afterwards; without the
    // second scaling each turn would alter the speed.
    if (turret_shell_length(change) > kTurretShellTurnLimit) change = turret_shell_scaled(change, kTurretShellTurnLimit);
    v = turret_shell_scaled({v[0] + change[0], v[1] + change[1], v[2] + change[2]}, q);
    pvar_write_vec4(t, row, tsp::kVelocity, tsh::point(v[0], v[1], v[2], 0.0f));
    return {true, desired[2]};
}

}  // namespace

void turret_shell_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < tsp::kBlock) {
        despawn_moby(ctx, slot);
        return;
    }
    const Ps2Vec old = t[slot].position;
    const Ps2Vec vel = pvar_read_vec4(t, slot, tsp::kVelocity);
    const Ps2Vec moved{tsh::w(tsh::f(old.x) + tsh::f(vel.x)), tsh::w(tsh::f(old.y) + tsh::f(vel.y)),
                       tsh::w(tsh::f(old.z) + tsh::f(vel.z)), tsh::w(tsh::f(old.w) + tsh::f(vel.w))};
    t[slot].position = moved;
    const TurretShellV3 p{tsh::f(moved.x), tsh::f(moved.y), tsh::f(moved.z)};
    for (float c : p)
        if (c < kTurretShellBoxLow || c > kTurretShellBoxHigh) {
            despawn_moby(ctx, slot);
            return;
        }
    TurretShellV3 v{tsh::f(vel.x), tsh::f(vel.y), tsh::f(vel.z)};
    {
        const TurretShellV3 r1 = turret_shell_row(t[slot], 1), r2 = turret_shell_row(t[slot], 2);
        // The two particles sit half a step and a whole step behind the new position, so the trail
        // has no gap as wide as a full step.
        const Ps2Vec half = tsh::point(p[0] - 0.5f * v[0], p[1] - 0.5f * v[1], p[2] - 0.5f * v[2]);
        turret_shell_trail(ctx, r1, r2, half, tsh::f(moved.w));
        const Ps2Vec back = tsh::point(p[0] - v[0], p[1] - v[1], p[2] - v[2]);
        turret_shell_trail(ctx, r1, r2, back, tsh::f(moved.w));
    }
    {
        const int32_t roll = std::bit_cast<int32_t>(pvar_read_u32(t, slot, tsp::kRoll));
        MobyRecord& m = t[slot];
        m.rotation.x =
            tsh::w(wrap_angle(tsh::f(m.rotation.x) + static_cast<float>(roll) * kTurretShellRollStep));
    }
    const TurretShellSteer steer = turret_shell_home(ctx, slot, p, v);
    const float fourth = steer.homed ? 0.0f : tsh::f(vel.w);
    // The float's bits are split over three fields of the hit: the upper half into hit_value, the
    // lowest byte into byte_a and the next into byte_b. Without homing, a vertical speed of -2
    // gives 1.0, or 0x3F800000: hit_value 0x3F80 and both bytes 0.
    const uint32_t zbits = std::bit_cast<uint32_t>(steer.homed ? steer.desired_z : -0.5f * v[2]);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = slot;
    hit.direction = tsh::point(v[0], v[1], v[2], fourth);
    hit.hit_kind = 0x50001;
    hit.strength = tsh::w(2.0f);
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(static_cast<uint16_t>(zbits >> 16));
    hit.byte_a = static_cast<uint8_t>(zbits & 0xFFu);
    hit.byte_b = static_cast<uint8_t>((zbits >> 8) & 0xFFu);

    const int32_t life = std::bit_cast<int32_t>(pvar_read_u32(t, slot, tsp::kLife));
    // A life of 1 ends here before the collision test. A shell with a life of 3 is tested on two
    // ticks and removed on the third.
    if (life == 0 || life == 1) {
        pvar_write_u32(t, slot, tsp::kLife, 0);
        despawn_moby(ctx, slot);
        return;
    }
    pvar_write_u32(t, slot, tsp::kLife, std::bit_cast<uint32_t>(wrapping_sub(life, 1)));
    const CollisionResult r =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, old, moved, 0, 1, slot, hit);
    if (r.kind == kHitNone) return;
    t[slot].position = {r.point.x, r.point.y, r.point.z, moved.w};
    const float hx = tsh::f(r.point.x), hy = tsh::f(r.point.y), hz = tsh::f(r.point.z);
    if (hx > kTurretShellBlastInside && hy > kTurretShellBlastInside && hz > kTurretShellBlastInside) {
        ExplosionRecord rec;
        rec.blast_radius = 3.0f;
        rec.blast_damage = 3.0f;
        rec.shell_size = 5.0f;
        rec.flash_size = 3.0f;
        rec.far_distance = 9.0f;
        rec.effect_scale = 1.0f;
        // The glow is kept 2 units short of the lowest coordinate and never above 24: a hit at
        // (20, 100, 30) gives 18.
        rec.glow_size = std::min(std::min(std::min(hx - 2.0f, 24.0f), hy - 2.0f), hz - 2.0f);
        rec.spark_count = 0;
        rec.fire_count = 10;
        rec.ember_count = 20;
        rec.debris_count = 1;
        rec.blast_sound = -1;
        rec.shake = 1;
        explode_at(ctx, rec, slot, Ps2Vec{r.point.x, r.point.y, r.point.z, moved.w}, 0);
    }
    despawn_moby(ctx, slot);
}

}  // namespace qz::game
