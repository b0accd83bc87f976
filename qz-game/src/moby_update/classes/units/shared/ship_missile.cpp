/*
 * Runs one tick of a missile whose whole state lives in its moby record and its 64-byte block. The
 * tick eases the scale, lays smoke and sparks with the velocity stored by the previous tick,
 * steers, then builds and stores the new velocity and moves. After the move it tests the bounds,
 * the path flown and the fuel, and each of these can despawn the row and end the tick. Both the
 * effects and the steering branch on the class. The effects draw from the shared seed, so the
 * order and number of draws affect everything random that follows.
 */
#include "qz-game/src/moby_update/classes/units/shared/ship_missile.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace smp = ship_missile_pvar;

constexpr ExplosionRecord kShipMissileBlast{2.0f, 10.0f, 4.0f, 2.0f, 9.0f, 1.0f, 20.0f, 10, 3, 16, 0, 0, 0};
constexpr float kShipMissileSmokeSize = 40000.0f, kShipMissileSparkSize = 20000.0f;
constexpr uint8_t kShipMissileMode = 72;
constexpr float kShipMissileLock = 3.0f;
constexpr float kShipMissileBrake = 0.069813177f, kShipMissileTurnTop = 41.887905f;
constexpr float kShipMissileLow = 2.0f, kShipMissileHigh = 1021.0f;
// A target hidden (0x0001) while flagged 0x1000 and out of the grid drops out.
constexpr uint16_t kShipMissileGoneFlags = 0x1001;

float sm_draw(uint32_t& seed, float a, float b) { return hv::load(ps2_rand_float(seed, hv::word(a), hv::word(b))); }
std::array<Ps2Float, 3> sm_words3(const hv::Vec3& v) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2])}; }
Ps2Vec sm_vec(const hv::Vec3& v) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), hv::word(0.0f)}; }
float sm_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
int32_t sm_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}
int32_t sm_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
// Links are rows plus one, so 0 means none and link 1 is row 0. In a table of 10 rows link 10
// gives row 9 and link 11 gives nothing; negative links also give nothing.
std::optional<uint64_t> sm_valid(const MobyArray& t, int32_t link) {
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link - 1);
}

// The spark of a trail point; the player's zidedi rocket spawns its own
// into the particle system and gives it the rocket's mode.
void sm_spark(ServicesContext& ctx, uint64_t row, const hv::Vec3& at, bool zidedi) {
    const MobyRecord& m = ctx.table[row];
    // The two zero weights leave 0.02 along the third matrix row as the spark's velocity.
    const auto lane = [&](size_t i) {
        return 0.0f * hv::load(m.matrix[4 + i]) + 0.0f * hv::load(m.matrix[i]) + 0.02f * hv::load(m.matrix[8 + i]);
    };
    const hv::Vec3 v = ship_missile_spark_turn(ctx, {lane(0), lane(1), lane(2)}, m);
    const int32_t life = sm_frames(ctx, 5);
    const Ps2Vec p = sm_vec(at), velocity = sm_vec(v);
    // The direct path below needs a particle system and a non-zero life; everything else goes
    // through the shared wrapper, which gives no slot back to set a mode on.
    if (!zidedi || life == 0 || ctx.particles == nullptr) {
        spawn_particle_type21(ctx, hv::word(kShipMissileSparkSize), p, velocity, 0x4F007FFFu, 0x1FFFFFFFu, life, 1);
        return;
    }
    particle_type_count(ctx.game, 21);
    ParticleSystem& ps = *ctx.particles;
    const auto [spawned, slot] = particle_type21_spawn(ps, hv::word(kShipMissileSparkSize), p, velocity, 0x4F007FFFu,
                                                       0x1FFFFFFFu, life, 1, 0);
    if (!spawned) {
        particle_spawn_failed(ctx.game);
        return;
    }
    Particle& s = qz::at(ps.particles, slot);
    // The angle is drawn only once a slot is held, so a failed spawn leaves the seed where the
    // turn above put it.
    s.set_angle(wrapping_cast<uint8_t>(rand_next(ctx.seed)));
    s.set_blend(kShipMissileMode);
}

void sm_smoke(ServicesContext& ctx, uint64_t row, bool zidedi) {
    MobyArray& t = ctx.table;
    // This is still the previous tick's velocity, because the update calls this before it steers.
    // It is zero-length if nothing has been stored yet, which the divisions below have to allow
    // for.
    const hv::Vec3 v = hv::point(pvar_read_vec4(t, row, smp::kVelocity));
    const hv::Vec3 drift = ship_missile_exhaust(ctx, v);
    const hv::Vec3 p = hv::point(t[row].position);
    ship_missile_puff(ctx, ship_missile_smoke(kShipMissileSmokeSize, p, drift, -0.0004f, sm_frames(ctx, 6), 0xB0B0B0u),
                      zidedi, kShipMissileMode, false);
    const float speed = sm_f(t, row, smp::kSpeed), s = hv::length(v);
    constexpr float third = 1.0f / 3.0f;
    // Three passes: f is 0, 1/3 and 2/3, and the third addition rounds to exactly 1.0 in single
    // precision, which ends the loop. Each pass draws its point in its own third of the step, so
    // the trail has no large gaps at high speed.
    for (float f = 0.0f; f < 1.0f; f += third) {
        const float along = sm_draw(ctx.seed, f, f + third);
        // The velocity is scaled to length along * speed. At speed 3 the three points lie 0 to 1,
        // 1 to 2 and 2 to 3 ahead of the missile; with no velocity they all sit on it, avoiding a
        // division by zero.
        const hv::Vec3 at = s == 0.0f ? p : hv::add(p, hv::scale(v, along * speed / s));
        ship_missile_puff(ctx,
                          ship_missile_smoke(kShipMissileSmokeSize, at, drift, -0.0002f, sm_frames(ctx, 60), 0x606060u),
                          true, zidedi ? kShipMissileMode : kShipMissileTrailMode, true);
        sm_spark(ctx, row, at, zidedi);
    }
}

// The current angle is passed as its own target, so there is nothing to seek and the call only
// works on the turn rate kept at turn_at. Angle and rate are both written back.
void sm_brake(MobyArray& t, uint64_t row, Ps2Float& angle, uint64_t turn_at) {
    float a = hv::load(angle), turn = sm_f(t, row, turn_at);
    (void)angle_seek_accel(a, kShipMissileBrake, kShipMissileBrake, kShipMissileTurnTop, a, turn);
    angle = hv::word(a);
    pvar_write_f32(t, row, turn_at, hv::word(turn));
}

// Straight at the locked target; braking to rest once it is lost.
void sm_steer(ServicesContext& ctx, uint64_t row, bool zidedi) {
    MobyArray& t = ctx.table;
    std::optional<uint64_t> target = sm_valid(t, sm_i32(t, row, smp::kTarget));
    // Both flag bits must be set, not just one, for the target to drop out here.
    if (zidedi && target && (t[*target].flags & kShipMissileGoneFlags) == kShipMissileGoneFlags &&
        t[*target].kept_in_grid == 0) {
        pvar_write_u32(t, row, smp::kTarget, 0);
        target.reset();
    }
    bool held = false;
    if (target) {
        const MobyRecord& m = t[*target];
        // The link names a row, not a particular moby, so these tests check that the row still
        // holds the one that was locked. Its class must match for class 295, it must not be in a
        // removed state (253, 254), and it must be less than 3 units from where it was last seen.
        held = (!zidedi || m.class_id == pvar_read_u32(t, row, smp::kTargetClass)) && m.state != 253 &&
               m.state != 254 &&
               hv::length(hv::sub(hv::point(m.position), hv::point(pvar_read_vec4(t, row, smp::kSeen)))) <
                   kShipMissileLock;
    }
    if (held) {
        const hv::Vec3 to = hv::sub(hv::point(t[*target].position), hv::point(t[row].position));
        t[row].rotation.z = hv::word(hv::heading(to[1], to[0]));
        // Pitch is negative upwards, matching the negated sine in the update. A target at an
        // offset of (3, 0, 3) gives a pitch of -45 degrees and so a rising velocity.
        t[row].rotation.y = hv::word(-hv::heading(to[2], hv::flat(to)));
        // Refreshing the seen position each tick makes the 3-unit limit apply to one tick's
        // movement, not to the total since the lock.
        pvar_write_vec4(t, row, smp::kSeen, t[*target].position);
        return;
    }
    sm_brake(t, row, t[row].rotation.z, smp::kYawTurn);
    sm_brake(t, row, t[row].rotation.y, smp::kPitchTurn);
    // Clearing the link makes the loss final: later ticks find no target and only brake, even if
    // the old one comes back within range.
    pvar_write_u32(t, row, smp::kTarget, 0);
}

// The limits themselves count as inside. The test is negated so that a NaN coordinate, which fails
// both comparisons, counts as outside.
bool sm_outside(const Ps2Vec& p) {
    for (const Ps2Float w : {p.x, p.y, p.z}) {
        const float v = hv::load(w);
        if (!(v >= kShipMissileLow && v <= kShipMissileHigh)) return true;
    }
    return false;
}

}  // namespace

void ship_missile_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A block too short for the fields is rejected before any of them is read.
    if (t[row].pvars.size() < smp::kBlock) {
        despawn_moby(ctx, row);
        return;
    }
    const bool zidedi = t[row].class_id == kCombatShipMissileClass;
    const Ps2Vec from = t[row].position;
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(t[row].class_id);
    const float scale = hv::load(t[row].scale), target_scale = c ? hv::load(c->scale) : 0.0f;
    // Closes a tenth of the remaining gap each tick: from 0 toward 1 the scale goes 0.1, 0.19,
    // 0.271. Without a class template the target is 0 and the missile shrinks.
    t[row].scale = hv::word(scale + (target_scale - scale) * 0.1f);
    sm_smoke(ctx, row, zidedi);
    sm_steer(ctx, row, zidedi);
    const float speed = sm_f(t, row, smp::kSpeed);
    const float yaw = hv::load(t[row].rotation.z), pitch = hv::load(t[row].rotation.y);
    const float cp = host::cos_f32(pitch);
    // Yaw turns in the x-y plane and the pitch's cosine shortens that part, so the vector's length
    // stays equal to speed at any pitch.
    const Ps2Vec v{hv::word(speed * (host::cos_f32(yaw) * cp)), hv::word(speed * (host::sin_f32(yaw) * cp)),
                   hv::word(speed * -host::sin_f32(pitch)), hv::word(0.0f)};
    pvar_write_vec4(t, row, smp::kVelocity, v);
    MobyRecord& m = t[row];
    m.position = {hv::word(hv::load(m.position.x) + hv::load(v.x)), hv::word(hv::load(m.position.y) + hv::load(v.y)),
                  hv::word(hv::load(m.position.z) + hv::load(v.z)), hv::word(hv::load(m.position.w) + hv::load(v.w))};
    if (sm_outside(t[row].position)) {
        despawn_moby(ctx, row);
        return;
    }
    const HostVec4 j = moby_joint_world(ctx, row, 1);
    const Ps2Vec to{hv::word(j[0]), hv::word(j[1]), hv::word(j[2]), hv::word(j[3])};
    const std::optional<uint64_t> launcher = sm_valid(t, sm_i32(t, row, smp::kLauncher));
    // The segment runs from the position before the move to joint 1 after it, so a fast missile
    // can't skip over something thin. The 1 or 0 before the row tells a real launcher from none,
    // since value_or(0) alone would name row 0.
    const CollisionResult hit = collision_segment_query(ctx, from, to, 0, launcher ? 1 : 0, launcher.value_or(0));
    if (hit.kind != kHitNone) {
        // The constant is copied because the sound depends on the class. The explosion is given
        // the row, so it has to come before the despawn.
        ExplosionRecord blast = kShipMissileBlast;
        blast.blast_sound = zidedi ? 0 : -1;
        explode_at(ctx, blast, row, {hit.point.x, hit.point.y, hit.point.z, hv::word(0.0f)}, 0);
        despawn_moby(ctx, row);
        return;
    }
    const int32_t fuel = sm_i32(t, row, smp::kFuel);
    // Fuel is spent after the move and the contact test, so a missile with fuel 3 moves three
    // times and goes at the end of the third tick. Zero or negative fuel still gets one move.
    if (fuel > 1) {
        pvar_write_u32(t, row, smp::kFuel, std::bit_cast<uint32_t>(fuel - 1));
        return;
    }
    pvar_write_u32(t, row, smp::kFuel, 0);
    despawn_moby(ctx, row);
}

bool ship_missile_puff(ServicesContext& ctx, const Type44Params& params, bool set_mode, uint8_t mode,
                       bool set_texture) {
    particle_type_count(ctx.game, 44);
    if (ctx.particles == nullptr) {
        // One number is drawn here as well, so the seed advances just as it does for a puff that
        // spawns. A failed spawn draws none.
        rand_next(ctx.seed);
        return true;
    }
    ParticleSystem& ps = *ctx.particles;
    const auto [spawned, slot] = particle_type44_spawn(ps, params, 0);
    if (!spawned) {
        particle_spawn_failed(ctx.game);
        return false;
    }
    Particle& p = qz::at(ps.particles, slot);
    p.set_angle(narrow<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255));
    if (set_mode) p.set_blend(mode);
    if (set_texture) p.set_u8(2, particle_texture_slot(ps, kShipMissileSmokeTexture));
    return true;
}

hv::Vec3 ship_missile_exhaust(ServicesContext& ctx, const hv::Vec3& velocity) {
    hv::Vec3 c{};
    for (float& lane : c) lane = sm_draw(ctx.seed, -1.0f, 1.0f);
    // Drawn before the length test, so the number of draws stays the same even if the random
    // direction comes out zero.
    const float length = sm_draw(ctx.seed, 0.1f, 0.2f) / 60.0f;
    const float l = hv::length(c);
    hv::Vec3 drift = l == 0.0f ? hv::Vec3{} : hv::scale(c, length / l);
    const float b = sm_draw(ctx.seed, std::bit_cast<float>(0x3ADA740Fu), 1.0f / 60.0f);
    const float s = hv::length(velocity);
    // Dividing by s makes b the length of the backward push whatever the missile's speed; a
    // missile at rest keeps only the random part.
    if (s != 0.0f) drift = hv::sub(drift, hv::scale(velocity, b / s));
    return drift;
}

Type44Params ship_missile_smoke(float size, const hv::Vec3& at, const hv::Vec3& drift, float fade, int32_t frames,
                                uint32_t colour) {
    Type44Params p;
    p.size = hv::word(size);
    p.growth = hv::word(1000.0f);
    p.drag = hv::word(1.0f);
    // The names cross here: the fade argument fills the drift field, while the drift argument
    // becomes the velocity below.
    p.drift = hv::word(fade);
    p.fourth = hv::word(0.0f);
    p.position = sm_words3(at);
    p.velocity = sm_words3(drift);
    p.frames = wrapping_cast<int16_t>(frames);
    p.colour = colour;
    p.spin = 3;
    p.alpha = 127;
    return p;
}

hv::Vec3 ship_missile_spark_turn(ServicesContext& ctx, const hv::Vec3& v, const MobyRecord& m) {
    const float a = hv::load(ps2_rand_angle(ctx.seed));
    // The angle is drawn before this exit, so the seed advances by the same amount either way.
    if (creature_host::abs_f(a) < 1e-5f) return v;
    const hv::Vec3 axis = hv::unit({hv::load(m.matrix[0]), hv::load(m.matrix[1]), hv::load(m.matrix[2])});
    const float c = host::cos_f32(a), s = host::sin_f32(a);
    const float dot = hv::dot(axis, v);
    const hv::Vec3 x = hv::cross(axis, v);
    // Rotation about a unit axis: the part along the axis is kept and the rest turns. With axis
    // (1, 0, 0), v (0, 0, 0.02) and 90 degrees the cross product is (0, -0.02, 0), and that is the
    // result.
    return {v[0] * c + x[0] * s + axis[0] * dot * (1.0f - c), v[1] * c + x[1] * s + axis[1] * dot * (1.0f - c),
            v[2] * c + x[2] * s + axis[2] * dot * (1.0f - c)};
}

}  // namespace qz::game
