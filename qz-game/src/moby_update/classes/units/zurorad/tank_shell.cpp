#include "qz-game/src/moby_update/classes/units/zurorad/tank_shell.hpp"

#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace tsh = creature_host;
namespace spv = tank_shell_pv;

constexpr float kShellPi = 3.14159265f, kShellTwoPi = 6.28318531f;
constexpr float kShellGravity = 0.0030000005f;
// The burst's upward speed tops by iteration mod 4.
constexpr std::array<float, 4> kShellLiftTop = {0.23333335f, 0.36666667f, 0.20000002f, 0.0f};

HitTemplate tank_shell_hit(uint64_t shell, int32_t flags) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = shell;
    h.hit_kind = flags;
    h.strength = tsh::w(1.0f);
    return h;
}

std::optional<uint64_t> tank_shell_owner(const MobyArray& t, uint64_t shell) {
    const uint32_t n = pvar_read_u32(t, shell, spv::kOwner);
    if (n == 0) return std::nullopt;
    return uint64_t{n} - 1;
}

float shell_rand(ServicesContext& ctx, float a, float b) { return tsh::f(ps2_rand_float(ctx.seed, tsh::w(a), tsh::w(b))); }

std::vector<uint64_t> tank_shell_query(ServicesContext& ctx, uint64_t shell, float radius, uint32_t flags,
                                       const std::optional<HitTemplate>& hit) {
    return collision_query_objects_with(moby_routines(ctx), ctx.table, ctx.game, ctx.classes, ctx.collision_world,
                                        tsh::w(radius), ctx.table[shell].position, flags, 1, shell, hit);
}

// One particle of the burst (none on iterations 1, 5, 9, ...).
void tank_shell_spark(ServicesContext& ctx, uint64_t shell, int i) {
    const int kind = i % 4;
    const float a = shell_rand(ctx, -0.008333334f, 0.008333334f);
    const float b = shell_rand(ctx, -0.008333334f, 0.008333334f);
    const float c = shell_rand(ctx, 0.06666667f, kShellLiftTop[static_cast<size_t>(kind)]);
    const float u = shell_rand(ctx, 0.0f, 0.25f);
    const float theta = tsh::f(ps2_rand_angle(ctx.seed));
    if (kind == 1) return;
    std::array<float, 3> v{a, b, c - 8.0f * u / 60.0f};
    float size = 150000.0f;
    uint32_t first = 0, second = 0;
    int32_t lo = 60, hi = 120;
    if (kind == 0) {
        size = shell_rand(ctx, 200000.0f, 300000.0f);
        first = 0x1F101820u;
        second = 0x00101010u;
    } else if (kind == 2) {
        first = rand_field15(rand_next(ctx.seed)) % 100u < 40u ? 0x5FF8F8F8u : 0x2F486078u;
        second = 0x0F000020u;
        lo = 30, hi = 45;
    } else {
        const float g = shell_rand(ctx, 0.25f, 1.0f), f = shell_rand(ctx, 0.5f, 1.0f);
        const float s = shell_rand(ctx, 0.0f, 1.0f) / 60.0f;
        const float phi = tsh::f(ps2_rand_angle(ctx.seed));
        size = shell_rand(ctx, 150000.0f, 200000.0f);
        first = 0x7F000000u | saturating_cast<uint32_t>(24.0f * g) << 16 | saturating_cast<uint32_t>(32.0f * g) << 8 |
                saturating_cast<uint32_t>(48.0f * g);
        const uint32_t grey = saturating_cast<uint32_t>(95.0f * f);
        second = grey << 16 | grey << 8 | grey;
        const float cp = host::cos_f32(phi);
        v = {host::cos_f32(theta) * s * cp, host::sin_f32(theta) * s * cp, host::sin_f32(phi) * s};
    }
    const int32_t life = ps2_rand_range(ctx.seed, tsh::scaled_frames(ctx, lo), tsh::scaled_frames(ctx, hi));
    const tsh::Vec4 p = tsh::vec(ctx.table[shell].position);
    Type16Request q;
    const auto put = [&q](size_t k, float value) { qz::at(q.words, k) = std::bit_cast<uint32_t>(value); };
    put(0, p[0] + u * host::cos_f32(theta));
    put(1, p[1] + u * host::sin_f32(theta));
    put(2, p[2] - 0.717f * u);
    qz::at(q.words, 3) = ctx.table[shell].position.w.bits;
    put(4, v[0]);
    put(5, v[1]);
    put(6, v[2]);
    put(8, size);
    qz::at(q.words, 9) = first;
    qz::at(q.words, 10) = second;
    qz::at(q.words, 11) = std::bit_cast<uint32_t>(life);
    qz::at(q.words, 12) = static_cast<uint32_t>(kind);
    spawn_load_limited_particle(ctx, q);
}

void tank_shell_fly(ServicesContext& ctx, uint64_t shell) {
    MobyArray& t = ctx.table;
    const Ps2Vec from = t[shell].position;
    tsh::Vec4 v = tsh::pvar_vec(t, shell, spv::kVelocity);
    const tsh::Vec4 a = tsh::vec(from);
    const Ps2Vec to = tsh::point(a[0] + v[0], a[1] + v[1], a[2] + v[2], a[3] + v[3]);
    t[shell].position = to;
    v[2] = v[2] - kShellGravity;
    tsh::set_pvar_vec(t, shell, spv::kVelocity, v);
    HitTemplate flight = tank_shell_hit(shell, 0x810000);
    flight.direction_present = 1;
    const CollisionResult r =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, to, 0, 1, shell, flight);
    if (r.kind == kHitNone) {
        const int32_t left = tsh::pvar_i32(t, shell, spv::kFlight);
        if (left > 1) {
            pvar_write_u32(t, shell, spv::kFlight, wrapping_cast<uint32_t>(left - 1));
        } else {
            pvar_write_u32(t, shell, spv::kFlight, 0);
            t[shell].state = tank_shell_state::kExploding;
        }
        return;
    }
    const std::optional<uint64_t> owner = tank_shell_owner(t, shell);
    if (owner && r.kind == kHitMoby && r.moby_index == *owner) return;
    t[shell].state = tank_shell_state::kExploding;
    t[shell].position = {r.point.x, r.point.y, r.point.z, to.w};
}

void tank_shell_explode(ServicesContext& ctx, uint64_t shell) {
    tank_shell_query(ctx, shell, 1.0f, 9, tank_shell_hit(shell, 0x810001));
    push_moby_event(ctx, 0, 0, shell);
    for (int i = 0; i < 50; ++i) tank_shell_spark(ctx, shell, i);
    despawn_moby(ctx, shell);
}

}  // namespace

void zurorad_tank_fire(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (!anim_frame_reached(ctx, moby, 4.0f) && !anim_frame_reached(ctx, moby, 10.0f)) return;
    const formats::MobyBindPose* cls = ctx.classes.class_data(kTankClass);
    const uint32_t joint = cls != nullptr && anim_frame_of(*cls, t[moby].anim) == 4.0f ? 1 : 2;
    const HostVec4 muzzle = moby_joint_world(ctx, moby, joint);
    float yaw = tsh::pvar_f32(t, moby, tank_pv::kYaw) + tsh::f(t[moby].rotation.z);
    if (!(yaw < kShellPi)) yaw = yaw - kShellTwoPi;
    else if (yaw < -kShellPi) yaw = yaw + kShellTwoPi;
    const float pitch = tsh::pvar_f32(t, moby, tank_pv::kPitch);
    const SlotSpawn s = spawn_moby(ctx, kTankShellClass);
    if (!s.taken) return;
    const uint64_t shell = s.slot;
    pvar_extend(t, shell, kTankShellBlock);
    MobyRecord& m = t[shell];
    m.spawn_mark = 255;
    m.activation_distance = 255;  // the 16-bit word 511 with the always-active byte
    m.always_active = 1;
    m.state = tank_shell_state::kFlying;
    m.position = tsh::point(muzzle[0], muzzle[1], muzzle[2], muzzle[3]);
    pvar_write_u32(t, shell, spv::kOwner, narrow<uint32_t>(moby + 1));
    pvar_write_u32(t, shell, spv::kFlight, wrapping_cast<uint32_t>(tsh::scaled_frames(ctx, 300)));
    tsh::set_pvar_f32(t, shell, spv::kScale, 1.0f);
    pvar_write_u32(t, shell, spv::kOwnStop, 0);
    const float cp = host::cos_f32(pitch);
    const tsh::Vec4 v{cp * host::cos_f32(yaw) / 3.0f, cp * host::sin_f32(yaw) / 3.0f, -host::sin_f32(pitch) / 3.0f, 0.0f};
    tsh::set_pvar_vec(t, shell, spv::kVelocity, v);
    t[shell].rotation.x = tsh::w(shell_rand(ctx, -180.0f, 180.0f) * 0.017453292f);
    const float heading = v[0] == 0.0f && v[1] == 0.0f ? 0.0f : host::atan2_f32(v[1], v[0]);
    t[shell].rotation.z = tsh::w(heading + 1.5707964f);
    moby_refresh_grid(ctx.game, t, ctx.classes, shell);
    t[shell].state = tank_shell_state::kFlying;
}

void zurorad_tank_shell_update(ServicesContext& ctx, uint64_t shell) {
    MobyArray& t = ctx.table;
    pvar_extend(t, shell, kTankShellBlock);
    const std::vector<uint64_t> touching = tank_shell_query(ctx, shell, 0.5f, 0, std::nullopt);
    if (!touching.empty()) {
        const std::optional<uint64_t> owner = tank_shell_owner(t, shell);
        const bool own = owner && touching.front() == *owner && tsh::pvar_i32(t, shell, spv::kOwnStop) == 0;
        if (!own) t[shell].state = tank_shell_state::kExploding;
    }
    // A shell stopped in its flight bursts on the next tick.
    if (t[shell].state == tank_shell_state::kFlying) tank_shell_fly(ctx, shell);
    else if (t[shell].state == tank_shell_state::kExploding) tank_shell_explode(ctx, shell);
}

}  // namespace qz::game
